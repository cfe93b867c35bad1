// read_pcr_mod: the atom records of a phase described in superspace (Jbt 7
// and -7).  Each atom line carries the number of harmonics of its
// modulation (Max_Qcoeff); a magnetic atom (N_type 1, 3, -3) is followed by
// its homogeneous moment and the cosine and sine amplitudes of its moment
// modulation, harmonic by harmonic, and, when Max_Qcoeff is negative, by
// those of its displacement modulation; an anisotropic atom (N_type 2, 3)
// then by its betas.  Every value line is followed by the line of its codes.
// The values go to the slots of quelmark_params::moment_modulation_slot and
// displacement_modulation_slot; an atom with more harmonics than those
// slots hold is refused when its line is read.
#include <cmath>
#include <cstdlib>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Sections.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace qi = quelmark_inout;
using namespace quelmark_params;

namespace {

std::string modulated_record(std::string_view record, int j, int iph) {
    return std::string(record) + " of modulated atom " + i0(j) + " of phase " + i0(iph);
}

void modulated_warning(std::string_view prefix, int i, std::string_view suffix) {
    qi::mess_cons(std::string(prefix) + std::string(atext(i).view()) + std::string(suffix));
}

// A labelled line of n values into slots first .. first + n - 1 of atom i
// (its first word a label that is not kept), then the line of their codes;
// extra code fields beyond n are read and dropped.
bool labelled_slot_lines(std::string_view record, int i, int first, int n, int code_fields) {
    ktr::fstring<14> label;
    item_list values, codes;
    add_items(values, label);
    float dropped = 0.0f;
    for (int k = first; k < first + n; ++k) {
        add_items(values, xl(i, k));
        add_items(codes, a(i, k));
    }
    for (int k = n; k < code_fields; ++k) add_items(codes, dropped);
    if (!read_record_list(record, "e" + std::string(static_cast<std::size_t>(n), 'f'), values)) return false;
    return read_record_list(std::string(record) + " (codes)", std::string(static_cast<std::size_t>(code_fields), 'f'),
                            codes);
}

} // namespace

bool read_superspace_atoms(int iph, int nat) {
    int first = 0;
    for (int k = 1; k < iph; ++k) first += natom(k);
    for (int j = 1; j <= nat; ++j) {
        const int i = first + j;
        const std::string record = modulated_record("atom line", j, iph);
        if (!read_record(record, "64ifffffii", atext(i), ntyp(i), imagr(i), xl(i, 1), xl(i, 2), xl(i, 3), xl(i, 4),
                         xl(i, 5), n_t(i), sp_pointers(i)))
            return false;
        if (!atom_lines::values_within(iph, i, record)) return false;
        atom_lines::comment(i);
        for (int k = 1; k <= 3; ++k)
            if (std::fabs(xl(i, k)) > 1.2f)
                modulated_warning(" Warning!!, Fractional coordinate of atom ", i, " exceeds 1.2!");
        const long long harmonics = magnitude(imagr(i));
        if (harmonics > MAX_MODULATION_HARMONICS) {
            reader_error({" Error in the number of harmonics for atom: " + atext(i).trimmed() +
                          ", the maximum allowed is nharm=" + i0(MAX_MODULATION_HARMONICS) + " ! "},
                         "the " + record + " gives Max_Qcoeff = " + i0(imagr(i)) + "; an atom has at most " +
                             i0(MAX_MODULATION_HARMONICS) + " harmonics of each kind");
            return false;
        }
        if (xl(i, 4) < -1.0f)
            modulated_warning(" Warning!!, Isotropic temperature factor of atom ", i, " is strongly negative !");
        if (xl(i, 5) < 0.0f) modulated_warning(" Warning!!, Occupation factor of atom ", i, " is negative !");
        if (!read_record(modulated_record("codes of X Y Z Biso Occ", j, iph), "fffff", a(i, 1), a(i, 2), a(i, 3),
                         a(i, 4), a(i, 5)))
            return false;
        const int nt = n_t(i);
        if (nt == 1 || magnitude(nt) == 3) {
            mag_phase(iph) = 1;
            if (!labelled_slot_lines(modulated_record("homogeneous moment line", j, iph), i, 6, 3, 3)) return false;
            for (int h = 1; h <= harmonics; ++h)
                if (!labelled_slot_lines(modulated_record("moment-modulation line " + i0(h), j, iph), i,
                                         moment_modulation_slot(h, 1), 6, 6))
                    return false;
            if (imagr(i) < 0)
                for (int h = 1; h <= harmonics; ++h)
                    if (!labelled_slot_lines(modulated_record("displacement-modulation line " + i0(h), j, iph), i,
                                             displacement_modulation_slot(h, 1), 6, 6))
                        return false;
        }
        if (nt == 2 || nt == 3) {
            if (!labelled_slot_lines(modulated_record("line of the anisotropic betas", j, iph), i, 13, 6, 7))
                return false;
            for (int k = 13; k <= 18; ++k)
                if (std::fabs(xl(i, k)) > 0.5f)
                    modulated_warning(" Warning!!, Some anisotropic Beta of atom ", i, " exceeds 0.5!");
        }
    }
    return true;
}

} // namespace read_pcr_mod
