// krsl_io_formats: the molecular-crystal front end, the KRL molecule
// blocks and the KRL writers of a molecular crystal.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/KRSL_Geometry_Calc.h"
#include "io_formats/KRSL_IO_Formats_Internal.h"
#include "io_formats/KRSL_IO_Formats_Molecules.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_io_formats {

namespace mc = krsl_molecular_crystals;
namespace su = krsl_string_utilities;
namespace geo = krsl_geometry_calc;
using krsl_text_records::adjustl;
using krsl_text_records::len_trim;
using krsl_text_records::trim;
using krsl_text_records::write_fmt;

namespace {

// At most 21 phase lines: the first lines of 20 phases and the end of the last.
constexpr int max_phase_lines = 21;

// A line left-adjusted and cut to 180 characters.
std::string work_line(std::string_view line) {
    std::string s = adjustl(line);
    if (s.size() > 180) s.resize(180);
    return s;
}

bool begins_with(std::string_view line, std::string_view key) {
    return line.size() >= key.size() && su::u_case(line.substr(0, key.size())) == key;
}

std::string where(int line, std::optional<std::string_view> file_name) {
    std::string w = "line " + std::to_string(line);
    if (file_name && len_trim(*file_name) > 0) w += " of file " + trim(*file_name);
    return w;
}

// The error pair set unless an earlier failure already holds it.
void first_error(std::string_view message) {
    if (!err_form) set_err_form(message);
}

// The XYZ_FRAME line `line` (number k): nothing changes when its nine
// numbers do not read; otherwise the molecule is placed, or (false) the
// error pair is set when the points give no frame.
bool apply_frame(const std::string& line, int k, const crystal_cell_type& cell, molecule_type& mol,
                 std::optional<std::string_view> file_name) {
    vec3_sp x1, x2, x3;
    const std::string values = line.size() > 9 ? line.substr(9) : std::string();
    if (krsl_text_records::read_free(values, x1, x2, x3) != 0) return true;
    const bool geom_err = geo::err_geom;
    const krsl_text_records::message_text geom_mess = geo::err_geom_mess;
    geo::init_err_geom();
    float phi = 0.0f, theta = 0.0f, chi = 0.0f;
    geo::get_euler_from_fract(x1, x2, x3, cell.Cr_Orth_cel, phi, theta, chi, nullptr, "D");
    const bool failed = geo::err_geom;
    geo::err_geom = geom_err;
    geo::err_geom_mess = geom_mess;
    if (failed) {
        first_error("The points of XYZ_FRAME are coincident or collinear: " + where(k, file_name));
        return false;
    }
    // The frame is Rz(phi) Ry(theta) Rz(chi): polar angles; Euler angles
    // describe the same rotation as (phi - 90, theta, chi + 90).
    if (mol.angle_kind(1) == 'E') {
        phi -= 90.0f;
        chi += 90.0f;
    }
    mol.angles = vec3_sp{phi, theta, chi};
    mol.centre = x3;
    mc::set_euler_matrix(mol.angle_kind(1), phi, theta, chi, mol.euler_matrix);
    mol.positioned = true;
    mol.euler_set = true;
    return true;
}

} // namespace

void readn_set_xtal_krl_molec(ctext_array_view lines, int n_lines, molecular_crystal_type& mol_crys,
                              std::optional<int> n_phase, std::optional<std::string_view> file_name) {
    const int n = std::min<int>(n_lines, static_cast<int>(lines.size()));
    if (n < 1) return;
    krsl_text_records::fixed_array1<int, 1, max_phase_lines> block;
    for (int k = 1; k <= max_phase_lines; ++k) block(k) = n;
    block(1) = 1;
    int phases = 0;
    for (int k = 1; k <= n; ++k) {
        if (su::l_case(work_line(lines.get(k)).substr(0, 6)) != "phase_") continue;
        if (++phases > max_phase_lines) {
            first_error("More than " + std::to_string(max_phase_lines) + " phase lines for the molecule blocks: " +
                        where(k, file_name));
            return;
        }
        block(phases) = k;
    }
    const int p = n_phase.value_or(1);
    if (p < 1 || p + 1 > max_phase_lines) {
        first_error("Phase " + std::to_string(p) + " of the molecule blocks outside 1.." +
                    std::to_string(max_phase_lines - 1) +
                    (file_name && len_trim(*file_name) > 0 ? " in file " + trim(*file_name) : std::string()));
        return;
    }
    const int first = block(p), last = block(p + 1);
    if (last < first) return;
    // The molecules of the phase, each block read where its instruction
    // begins; the reader takes the block's lines, so that an atom line that
    // holds MOLE is never taken for an instruction.
    std::vector<molecule_type> read;
    bool failed = false;
    int current = first;
    while (current <= last) {
        int start = 0;
        for (int k = current; k <= last && start == 0; ++k) {
            const std::string l = work_line(lines.get(k));
            if (l.empty() || l[0] == '!' || l[0] == ' ') continue;
            if (begins_with(l, "MOLE")) start = k;
        }
        if (start == 0) break;
        molecule_type mol;
        current = start;
        mc::read_molecule_in_var(lines, current, last, mol);
        if (mc::err_molec) {
            first_error(trim(mc::err_molec_mess.view()) + " (" + where(std::min(current, last), file_name) + ")");
            failed = true;
            break;
        }
        // The first XYZ_FRAME line before the next instruction.
        bool placed = true;
        for (++current; current <= last; ++current) {
            const std::string l = work_line(lines.get(current));
            if (begins_with(l, "XYZ_FRAME")) {
                placed = apply_frame(l, current, mol_crys.cell, mol, file_name);
                ++current;
                break;
            }
            if (begins_with(l, "MOLE")) break;
        }
        read.push_back(std::move(mol));
        if (!placed) {
            // Points that give no frame: the molecules so far are kept.
            failed = true;
            break;
        }
    }
    if (read.empty() && !failed) return;
    mol_crys.molecules.deallocate();
    mol_crys.n_molecules = static_cast<int>(read.size());
    if (read.empty()) return;
    mol_crys.molecules.allocate(1, static_cast<long>(read.size()));
    for (std::size_t k = 0; k < read.size(); ++k) mol_crys.molecules(static_cast<long>(k) + 1) = std::move(read[k]);
}

void readn_set_xtal_structure_molcr(std::string_view file_name, molecular_crystal_type& mol_crys,
                                    std::optional<std::string_view> mode, std::optional<int> n_phase,
                                    job_info_type* job_info, file_list_type* file_list,
                                    std::optional<std::string_view> frame) {
    mc::init_mol_crys(mol_crys);
    if (job_info) reset_job_info(*job_info);
    init_err_form();
    file_list_type local;
    const file_list_type* source = nullptr;
    if (file_list && file_list->nlines != 0) {
        source = file_list;
    } else {
        // Lines longer than the store are refused, not cut.
        file_to_filelist(file_name, local);
        if (err_form) return;
        if (file_list) *file_list = local;
        source = &local;
    }
    const int n = std::min<int>(source->nlines, static_cast<int>(source->line.size()));
    const ctext_array_view lines(source->line);
    std::string m = mode ? su::l_case(mode->substr(0, std::min<std::size_t>(3, mode->size()))) : std::string("   ");
    atom_list_type atoms;
    if (m == "cif") {
        readn_set_xtal_cif(lines, n, mol_crys.cell, mol_crys.space_group, atoms, frame, n_phase);
    } else if (m == "pcr") {
        readn_set_xtal_pcr(lines, n, mol_crys.cell, mol_crys.space_group, atoms, frame, n_phase);
    } else if (m == "shx") {
        readn_set_xtal_shx(lines, n, mol_crys.cell, mol_crys.space_group, atoms, frame);
    } else {
        readn_set_xtal_krl(lines, n, mol_crys.cell, mol_crys.space_group, atoms, frame, n_phase, job_info);
        readn_set_xtal_krl_molec(lines, n, mol_crys, n_phase, file_name);
    }
    if (err_form) return;
    const int nf = atoms.atoms.allocated() ? std::min<int>(atoms.natoms, static_cast<int>(atoms.atoms.size())) : 0;
    mol_crys.n_free_atoms = nf;
    if (nf > 0) {
        mol_crys.free_atoms.allocate(1, nf);
        for (int k = 1; k <= nf; ++k) mol_crys.free_atoms(k) = atoms.atoms(k);
    }
    krsl_atom_typedef::deallocate_atom_list(atoms);
    if (mol_crys.cell.cell_par(1) > 0.0f && mol_crys.cell.cell_par(2) > 0.0f && mol_crys.cell.cell_par(3) > 0.0f &&
        mol_crys.molecules.allocated()) {
        const int nm = std::min<int>(mol_crys.n_molecules, static_cast<int>(mol_crys.molecules.size()));
        for (int k = 1; k <= nm; ++k) mol_crys.molecules(k).positioned = true;
    }
}

// ---- writers ---------------------------------------------------------------------------------

namespace {

atom_list_type free_atom_list(const molecular_crystal_type& mol_crys) {
    atom_list_type list;
    const int nf = mol_crys.free_atoms.allocated()
                       ? std::min<int>(mol_crys.n_free_atoms, static_cast<int>(mol_crys.free_atoms.size()))
                       : 0;
    if (nf < 1) return list;
    krsl_atom_typedef::allocate_atom_list(nf, list);
    if (!list.atoms.allocated()) return list;
    for (int k = 1; k <= nf; ++k) list.atoms(k) = mol_crys.free_atoms(k);
    return list;
}

// A name of one word, or quoted: the reader takes a quoted text as one word.
std::string name_word(std::string_view name) {
    const std::string t = trim(name);
    if (t.empty()) return "\"\"";
    return t.find(' ') == std::string::npos ? t : "\"" + t + "\"";
}

// The characters of an integer as the format i0 writes it.
int digits_of(int v) { return static_cast<int>(std::to_string(v).size()); }

void write_molecule_block(int lun, const molecule_type& mol) {
    const char kind = mol.coord_kind(1);
    // The atom count fills i3 and the links i4 up to 999 atoms; a larger
    // molecule widens the fields (one blank always parts two links), so that
    // the reader, which takes the numbers free form, reads what is written.
    int link_width = 4;
    for (int k = 1; k <= mol.n_atoms; ++k)
        for (int i = 1; i <= 3; ++i) link_width = std::max(link_width, digits_of(mol.atom_links(i, k)) + 1);
    const std::string count_field = "i" + std::to_string(std::max(3, digits_of(mol.n_atoms)));
    write_fmt(lun, "(/,a,tr2," + count_field + ",tr2,a,tr2,a)", "MOLEX", mol.n_atoms, name_word(mol.mol_name.view()),
              std::string(1, kind == '\0' ? ' ' : kind));
    write_fmt(lun, "(a)", "!    Xc         Yc          Zc        Phi        Theta      Chi     TypeAngles TypeThermal");
    // A blank convention or thermal word would leave the line short of its
    // eight words: polar angles and no tensors are written as "P" and "N".
    const std::string angle_kind = mol.angle_kind(1) == 'E' ? "E" : "P";
    std::string thermal = trim(mol.tls_kind.view());
    if (thermal.empty() || thermal[0] == '\0') thermal = "N";
    write_fmt(lun, "(6f11.5,tr6,a,tr10,a)", mol.centre, mol.angles, angle_kind, thermal);
    // The multipliers the reader takes back, in the columns of the codes.
    write_fmt(lun, "(t1,6f10.5,tr2,a)", mol.centre_mult, mol.angles_mult, " ! Refinemencodes");
    if (mol.tls_kind(1) == 'T') {
        write_fmt(lun, "(6f11.5,a)", mol.tls_t, "   ! T11 T22 T33 T12 T13 T23");
        write_fmt(lun, "(6f11.5,a)", mol.tls_t_mult, "   ! codes of T");
    }
    if (mol.tls_kind(2) == 'L') {
        write_fmt(lun, "(6f11.5,a)", mol.tls_l, "   ! L11 L22 L33 L12 L13 L23");
        write_fmt(lun, "(6f11.5,a)", mol.tls_l_mult, "   ! codes of L");
    }
    if (mol.tls_kind(3) == 'S') {
        for (int pass = 0; pass < 2; ++pass) {
            const mat3_sp& s = pass == 0 ? mol.tls_s : mol.tls_s_mult;
            write_fmt(lun, "(9f11.5,a)", s(1, 1), s(1, 2), s(1, 3), s(2, 1), s(2, 2), s(2, 3), s(3, 1), s(3, 2),
                      s(3, 3), pass == 0 ? "   ! S11 S12 S13 S21 S22 S23 S31 S32 S33" : "   ! codes of S");
        }
    }
    std::string columns = "  Coor1       Coor2       Coor3   ";
    switch (su::u_case(std::string(1, kind == '\0' ? ' ' : kind))[0]) {
    case 'C': columns = "    XC          YC          ZC    "; break;
    case 'F': columns = "    X           Y           Z     "; break;
    case 'S': columns = "distance      Theta       Phi     "; break;
    case 'Z': columns = "distance  Bond-Angle Torsion-Ang  "; break;
    default: break;
    }
    write_fmt(lun, "(a)", "!Atom   Type    " + columns + "N1  N2  N3      Biso        Occ ");
    for (int k = 1; k <= mol.n_atoms; ++k) {
        const float m1 = mol.atom_coords_mult(1, k), m2 = mol.atom_coords_mult(2, k), m3 = mol.atom_coords_mult(3, k);
        const float mb = mol.atom_biso_mult(k), mo = mol.atom_occ_mult(k);
        const bool vary = m1 != 0.0f || m2 != 0.0f || m3 != 0.0f || mb != 0.0f || mo != 0.0f;
        write_fmt(lun, "(a,tr2,a,3f12.5,3i" + std::to_string(link_width) + ",2f12.5,a)", mol.atom_label(k), mol.atom_species(k), mol.atom_coords(1, k),
                  mol.atom_coords(2, k), mol.atom_coords(3, k), mol.atom_links(1, k), mol.atom_links(2, k),
                  mol.atom_links(3, k), mol.atom_biso(k), mol.atom_occ(k), vary ? "  VARY" : "");
        if (vary) write_fmt(lun, "(tr26,3f12.5," + std::to_string(3 * link_width) + "x,2f12.5)", m1, m2, m3, mb, mo);
    }
}

} // namespace

void write_atoms_krl_molx(const molecular_crystal_type& mol_crys, std::optional<int> lun) {
    const int unit = lun.value_or(6);
    const atom_list_type list = free_atom_list(mol_crys);
    if (list.natoms > 0) write_atoms_krl_atm(list, unit, &mol_crys.cell, false);
    const int nm = mol_crys.molecules.allocated()
                       ? std::min<int>(mol_crys.n_molecules, static_cast<int>(mol_crys.molecules.size()))
                       : 0;
    for (int k = 1; k <= nm; ++k) write_molecule_block(unit, mol_crys.molecules(k));
}

void write_atoms_krl_molx_orig(const molecular_crystal_type& mol_crys, std::optional<int> lun) {
    const int unit = lun.value_or(6);
    write_atoms_krl_atm(free_atom_list(mol_crys), unit, &mol_crys.cell, false);
}

void write_krl_molcrys(int lun, const molecular_crystal_type& mol_crys, std::optional<std::string_view> title) {
    // The title, cell and group lines of the atom-list writer; then the free
    // atoms (none: no line) and the molecule blocks.
    detail::write_krl_head(lun, mol_crys.cell, mol_crys.space_group, title);
    write_atoms_krl_molx(mol_crys, lun);
}

} // namespace krsl_io_formats
