// quelmark_to_cif: the output file of the CIF writers and the fixed text of
// the submission template (not a public interface).
#pragma once

#include <string>
#include <string_view>

namespace quelmark_to_cif::detail {

// One CIF file.  open() closes the unit the file is connected to, if any,
// and opens the file on it again, else on unit 61 (on a free unit when 61
// serves another file); the file is replaced.  A file that cannot be opened
// stops the run naming it and why.  put() writes one record as it is.
class cif_file {
public:
    explicit cif_file(std::string_view file_name);
    ~cif_file();
    cif_file(const cif_file&) = delete;
    cif_file& operator=(const cif_file&) = delete;
    void put(std::string_view record);
    void blank() { put(" "); }
    void rule();
    int unit() const { return unit_; }

private:
    int unit_ = -1;
};

// The fixed blocks of the submission template, 1 to 27, in the order of
// the file; block 25 with single_crystal false leaves out its two
// single-crystal records.
void put_block(cif_file& f, int block, bool single_crystal = false);
// The trailer both writers end with (the character-set test lines).
void put_trailer(cif_file& f);
// "#" and 77 "=".
inline const std::string rule_record = "#" + std::string(77, '=');
// The audit records of a data block: "_audit_creation_date " and the date
// of the run ("?" when the run's date text holds none), and the creation
// method.
void put_audit(cif_file& f);

// The structure pieces of one phase block (phase i, pattern p).
void put_symmetry(cif_file& f, int i);
void put_cell(cif_file& f, int i, int p);
void put_atom_sites(cif_file& f, int i, int p, bool modes);
// The anisotropic U_ij of the phase's anisotropic atoms and of the atoms of its
// TLS groups (tls_adp of pattern p).
void put_aniso(cif_file& f, int i, int p);
// The first atom (in the sequence of all phases) of phase i, less one.
int atoms_before(int i);

} // namespace quelmark_to_cif::detail
