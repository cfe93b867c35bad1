// read_pcr_mod: the atom records of a rigid-body phase (Jbt 4, -4) and the
// two label tests that tell free atoms, first atoms of a group and further
// atoms of a group apart.  The internal coordinates of a group atom given
// in one system and used in another (a negative KIND -(10 s + t)) are
// converted while reading; angles given in radians (DEG < 0) are turned into
// degrees.
#include <cmath>
#include <cstdlib>

#include "math/KRSL_Math_3D.h"
#include "model/QM_Globals.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Sections.h"
#include "rigid_body/QM_Rigid_Body.h"
#include "io/QM_InOut.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace m3d = krsl_math_3d;
using namespace quelmark_params;

namespace {

constexpr double to_degrees = 57.29577951308232;

bool digit19(char c) { return c >= '1' && c <= '9'; }

std::string record_of(std::string_view record, int j, int iph) {
    return std::string(record) + " of atom " + i0(j) + " of phase " + i0(iph);
}

void degrees(int i, int slot) { xl(i, slot) = static_cast<float>(xl(i, slot) * to_degrees); }

// The internal coordinates (slots 9-11) of atom i given in system s and
// stored in system t (KIND = -(10 s + t)); other negative kinds are kept.
void convert_internal(int i, int kind, bool deg) {
    const std::string_view unit = deg ? std::string_view("D") : std::string_view();
    m3d::vec3_sp v;
    const float a0 = xl(i, 9), b0 = xl(i, 10), c0 = xl(i, 11);
    float a1 = a0, b1 = b0, c1 = c0;
    switch (kind) {
    case -1: m3d::get_cart_from_spher_sp(a0, b0, c0, v, unit); a1 = v(1); b1 = v(2); c1 = v(3); break;
    case -2: m3d::get_cart_from_spher_sp(a0, b0, c0, v, unit); m3d::get_cylindr_coord_sp(v, a1, b1, c1, unit); break;
    case -10: v = {a0, b0, c0}; m3d::get_spheric_coord_sp(v, a1, b1, c1, unit); break;
    case -12: v = {a0, b0, c0}; m3d::get_cylindr_coord_sp(v, a1, b1, c1, unit); break;
    case -20: m3d::get_cart_from_cylin_sp(a0, b0, c0, v, unit); m3d::get_spheric_coord_sp(v, a1, b1, c1, unit); break;
    case -21: m3d::get_cart_from_cylin_sp(a0, b0, c0, v, unit); a1 = v(1); b1 = v(2); c1 = v(3); break;
    default: return;
    }
    xl(i, 9) = a1;
    xl(i, 10) = b1;
    xl(i, 11) = c1;
}

// The slots of a group atom that hold angles, by its KIND as read.
void radians_to_degrees(int i, int kind) {
    if (kind == -20 || kind == -10 || kind == 0 || kind == 3) {
        degrees(i, 10);
        degrees(i, 11);
    } else if (kind == -12 || kind == -2 || kind == 2) {
        degrees(i, 10);
    }
}

int normalised_kind(int kind) {
    switch (kind) {
    case -1: case -21: return 1;
    case -2: case -12: return 2;
    case -10: case -20: return 0;
    default: return kind;
    }
}

} // namespace

bool is_free(std::string_view label) {
    const int last = ktr::len_trim(label);
    for (int k = 0; k < last; ++k)
        if (digit19(label[static_cast<std::size_t>(k)])) return false;
    return true;
}

bool is_first(std::string_view label) {
    const int last = ktr::len_trim(label);
    int from = 0;
    if (last >= 2 && digit19(label[1])) from = 2;
    else if (last >= 3 && digit19(label[2])) from = 3;
    if (from == 0) return false;
    int n = 0;
    if (!read_free_values(label.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(last - from + 1)),
                          n))
        return false;
    return n == 1;
}

bool read_rigid_body(int iph, int nat) {
    int first_atom_index = 0;
    for (int k = 1; k < iph; ++k) first_atom_index += natom(k);
    int current_first = 0; // the first atom of the current group (run-wide index)
    int tls_groups = 0;    // TLS groups of the phase so far
    constexpr int tls_parameters = qm_rigid_body::TLS_BLOCK; // T, L and S of one TLS group
    for (int j = 1; j <= nat; ++j) {
        const int i = first_atom_index + j;
        n_t(i) = 0;
        const std::string record = record_of("atom line", j, iph);
        if (!read_record(record, "64ffffffffi", atext(i), ntyp(i), xl(i, 1), xl(i, 2), xl(i, 3), xl(i, 4), xl(i, 5),
                         xl(i, 6), xl(i, 7), xl(i, 8), sp_pointers(i)))
            return false;
        const int atom_line = current_line();
        const std::string label = atext(i).trimmed();
        const bool free_atom = is_free(label);
        const bool first = !free_atom && is_first(label);
        atom_lines::comment(i);
        if (free_atom) {
            n_t(i) = static_cast<int>(std::lround(xl(i, 6)));
            if (!count_within(n_t(i), -99, 99, record, "N_t (P6)", "the kind of atom is -99 to 99")) return false;
            if (!read_record(record_of("codes of X Y Z Biso Occ", j, iph), "ffffff", a(i, 1), a(i, 2), a(i, 3),
                             a(i, 4), a(i, 5)))
                return false;
            const int nt = n_t(i);
            const std::string betas = record_of("line of the anisotropic betas", j, iph);
            if (nt == 2 && !atom_lines::slot_lines(betas, i, 13, 6, true)) return false;
            if (std::abs(nt) == 4 || std::abs(nt) == 5) {
                if (!atom_lines::slot_lines(record_of("form-factor parameters 1 to 7", j, iph), i, 19, 7, false) ||
                    !atom_lines::slot_lines(record_of("form-factor parameters 8 to 14", j, iph), i, 26, 7, false))
                    return false;
                if (ntyp(i).trimmed() == "SASH" && !atom_lines::sash(iph, j, i)) return false;
                if (nt == 5 && !atom_lines::slot_lines(betas, i, 13, 6, true)) return false;
            }
            ikv(i) = 0;
            imagr(i) = 0;
        } else if (first) {
            item_list c8;
            for (int k = 1; k <= 8; ++k) add_items(c8, a(i, k));
            if (!read_record_list(record_of("codes of the group's first line", j, iph), "ffffffff", c8)) return false;
            item_list v;
            for (int k = 9; k <= 16; ++k) add_items(v, xl(i, k));
            add_items(v, ikv(i), imagr(i));
            if (!read_record_list(record_of("internal coordinates, origin, CHI, DEG and KIND", j, iph), "ffffffffii",
                                  v))
                return false;
            item_list c7;
            for (int k = 9; k <= 15; ++k) add_items(c7, a(i, k));
            if (!read_record_list(record_of("codes of the internal coordinates, origin and CHI", j, iph), "fffffff",
                                  c7))
                return false;
            // N(P6) of the first atom is the option of the group, 1 to 5 (0
            // reads as 1), its sign asking for the detailed listing.
            if (!(std::fabs(xl(i, 6)) < 5.5f)) {
                reader_error({" abs(P6) must be equal to: 1, 2, 3, 4 OR 5"},
                             record + ": group option P6 = " + ktr::trim(ktr::format("(g14.6)", xl(i, 6))) +
                                 ", not 1 to 5",
                             atom_line);
                return false;
            }
            current_first = i;
            // A TLS group (option 5) takes the next 21 further parameters of
            // the phase (its T, L and S tensors, the TLS records after the
            // profile block): without them its tensors would be zeros.
            if (std::lround(std::fabs(xl(i, 6))) == 5) {
                ++tls_groups;
                if (ifurt(iph) < tls_parameters * tls_groups) {
                    reader_error({}, ktr::format("(2a,i0,a,i0,a,i0,a,i0,a)", record, ": TLS group ", tls_groups,
                                                 " (P6 = 5) takes the further parameters ",
                                                 tls_parameters * (tls_groups - 1) + 1, " to ",
                                                 tls_parameters * tls_groups,
                                                 " (its T, L and S tensors), but the control line of the phase gives "
                                                 "Furth = ",
                                                 ifurt(iph), ""),
                                 atom_line);
                    return false;
                }
            }
        } else {
            // A further atom takes DEG and KIND from the first atom of its
            // group, which must come before it in the phase.
            if (current_first == 0) {
                reader_error({" The rigid-body atom " + label + " comes before the first atom of its group"},
                             record + ": a group opens with its first atom (label number 1)", atom_line);
                return false;
            }
            ikv(i) = ikv(current_first);
            imagr(i) = imagr(current_first);
            float c[8] = {}, v[8] = {};
            if (!read_record(record_of("codes of X Y Z Biso Occ", j, iph), "ffffffff", c[0], c[1], c[2], c[3], c[4],
                             c[5], c[6], c[7]))
                return false;
            for (int k = 1; k <= 5; ++k) a(i, k) = c[k - 1];
            if (!read_record(record_of("internal coordinates", j, iph), "ffffffff", v[0], v[1], v[2], v[3], v[4],
                             v[5], v[6], v[7]))
                return false;
            for (int k = 9; k <= 11; ++k) xl(i, k) = v[k - 9];
            float d[7] = {};
            if (!read_record(record_of("codes of the internal coordinates", j, iph), "fffffff", d[0], d[1], d[2], d[3],
                             d[4], d[5], d[6]))
                return false;
            for (int k = 9; k <= 11; ++k) a(i, k) = d[k - 9];
        }
        atom_lines::checks(iph, i);
        if (free_atom) continue;
        const int kind = imagr(i), deg = ikv(i);
        if (kind < 0) convert_internal(i, kind, deg > 0);
        if (deg < 0) {
            if (first) {
                degrees(i, 7);
                degrees(i, 8);
                degrees(i, 15);
            }
            radians_to_degrees(i, kind);
        }
    }
    for (int j = 1; j <= nat; ++j) {
        const int i = first_atom_index + j;
        ikv(i) = std::abs(ikv(i));
        imagr(i) = normalised_kind(imagr(i));
    }
    return true;
}

} // namespace read_pcr_mod
