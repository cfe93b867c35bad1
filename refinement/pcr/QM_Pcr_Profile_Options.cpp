// read_pcr_mod: the lines and actions of the phase profile block that
// options switch on: the VARY and FIX keywords of the block's codes, the
// cell of the reflection file, the multi-axial preferred orientation, the
// hkl-dependent shifts, the size and strain models, the Lorentzian strain
// and the further parameters of rigid-body phases.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Profile.h"
#include "pcr/QM_Pcr_Sections.h"
#include "peaks/QM_Micro_Structure.h"

namespace read_pcr_mod {

namespace {

// n values from slot first on, in lines of at most per_line (the last line
// holding the rest).
std::vector<slot_line> lines_of(int first, int n, int per_line) {
    std::vector<slot_line> v;
    for (int k = 0; k < n; k += per_line) v.push_back({first + k, std::min(per_line, n - k)});
    return v;
}

} // namespace

std::vector<slot_line> strain_coefficient_lines(int istr, int ismo) {
    if (ismo == -1 || ismo < -2 || ismo > 14) return {};
    if (istr == 4) {
        // Spherical or cubic harmonics: a first line of five (six for mmm,
        // four for the axial classes), the rest on a second line.
        const int n = qm_micro_structure::harmonic_strain_term_count(ismo);
        const int first = ismo == 3 ? 6 : (ismo == -2 || ismo == 1 || ismo == 2 || ismo == 13) ? 5 : 4;
        return lines_of(18, n, first);
    }
    // S_HKL: lines of five for the triclinic and monoclinic classes, all on
    // one line otherwise.
    const int n = qm_micro_structure::quartic_term_count(ismo);
    return lines_of(18, n, ismo == -2 || ismo == 1 || ismo == 2 ? 5 : n);
}

std::vector<slot_line> size_coefficient_lines(int isi) {
    const int s = std::abs(isi);
    if (s < 15 || isi == 30) return {};
    const int n = qm_micro_structure::harmonic_size_term_count(s);
    return n > 0 ? lines_of(51, n, 6) : std::vector<slot_line>{{51, 6}};
}

std::vector<slot_line> anisotropic_shift_lines(int mods) {
    if (mods != -102 && (mods < 101 || mods > 114)) return {};
    const int laue = shift_laue_class(mods);
    std::vector<slot_line> v = {{64, qm_micro_structure::quadratic_term_count(laue)}};
    const int n4 = qm_micro_structure::quartic_term_count(laue);
    for (const slot_line& x : lines_of(70, n4, n4 > 6 ? 5 : n4)) v.push_back(x);
    return v;
}

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace qi = quelmark_inout;
using namespace quelmark_params;

void profile_keywords(const profile_lines& l) {
    const int ipat = l.ipat;
    const bool two_theta = ixunit(ipat) == 0;
    struct key_slots {
        std::string_view key;
        int first, last;
        bool applies;
    };
    const key_slots keys[] = {{"Scale_Factors", 1, 1, true}, {"Boveralls", 2, 2, true}, {"Ysize", 16, 16, two_theta},
                              {"Gsize", 34, 34, two_theta},  {"Xstrain", 15, 15, two_theta},
                              {"Ustrain", 3, 3, two_theta}};
    if (vary_comm(ipat)) {
        const std::string_view command = vary_command(ipat).view();
        for (const key_slots& k : keys)
            if (k.applies && contains(command, k.key))
                for (int s = k.first; s <= k.last; ++s) free_code(l.code(s), 1.0e-5f);
        if (automatic && contains(command, "Cells"))
            for (int s = 6; s <= 11; ++s) free_code(l.code(s), 1.0e-5f);
    }
    if (fix_comm(ipat)) {
        const std::string_view command = fix_command(ipat).view();
        for (const key_slots& k : keys)
            if (k.applies && contains(command, k.key))
                for (int s = k.first; s <= k.last; ++s) l.code(s) = 0.0f;
        if (contains(command, "Cells"))
            for (int s = 6; s <= 11; ++s) l.code(s) = 0.0f;
    }
}

bool cell_from_reflection_file(const profile_lines& l) {
    std::string line;
    if (!reflection_file_header(l.iph, l.ipat, "cell parameters", line)) return false;
    const int at = ktr::index(line, "CELL:");
    if (at == 0) return true;
    float cell[6] = {};
    if (!read_free_values(ktr::substr(line, at + 5, static_cast<int>(line.size())), cell[0], cell[1], cell[2], cell[3],
                          cell[4], cell[5]))
        return true;
    float difference = 0.0f;
    for (int k = 0; k < 6; ++k) difference += std::fabs(cell[k] - l.value(6 + k));
    if (difference > 4.0f)
        for (int k = 0; k < 6; ++k) l.value(6 + k) = cell[k];
    return true;
}

bool multi_axial_orientation(const profile_lines& l) {
    const int iph = l.iph, ipat = l.ipat;
    const std::string record = of_phase_pattern("preferred-orientation line", iph, ipat);
    if (!read_record(record, "ii", naxes(iph, ipat), norstp(iph, ipat))) return false;
    if (norstp(iph, ipat) == 0 && nori(ipat) == 3) norstp(iph, ipat) = 20;
    if (naxes(iph, ipat) > 5 || naxes(iph, ipat) < 0) {
        reader_error({"  Maximum 5 preferred orientation directions"},
                     "the " + record + " gives " + i0(naxes(iph, ipat)) + " axes; a phase has 0 to 5", -1,
                     -2);
        return false;
    }
    for (int j = 1; j <= naxes(iph, ipat); ++j) {
        item_list hkl;
        add_items(hkl, pref(iph, 4 * j - 3, ipat), pref(iph, 4 * j - 2, ipat), pref(iph, 4 * j - 1, ipat));
        if (!l.pairs("preferred-orientation axis " + i0(j), "fffffff", {83 + 2 * j, 84 + 2 * j}, hkl))
            return false;
        if (l.value(83 + 2 * j) < 1.0e-5f) l.value(83 + 2 * j) = 1.0f;
    }
    if (naxes(iph, ipat) > 0) l.code(84 + 2 * naxes(iph, ipat)) = 0.0f; // the fraction of the last axis
    return true;
}

namespace {

// The axes and reflection conditions of the shift and size models (psh,
// shft, psz, cod_hkl, sizt, pst) are held once per phase, and every block
// of the phase gives them: the first block the phase has (its first
// pattern) sets them, and a later block must give the same values, else
// the file is refused at that line (a block that differed would otherwise
// be dropped without a word).
int first_block(int iph) {
    for (int p = 1; p <= n_patt; ++p)
        if (jcontr(iph, p) != 0) return p;
    return 0;
}

using geometry = std::vector<double>;

bool geometry_kept(const profile_lines& l, std::string_view what, const geometry& before, const geometry& after) {
    const int first = first_block(l.iph);
    if (l.ipat == first || before == after) return true;
    reader_error({" The " + std::string(what) + " of a phase must be the same in all its patterns "},
                 "the " + of_phase_pattern(what, l.iph, l.ipat) + " differs from pattern " + i0(first) +
                     " (one per phase)");
    return false;
}

geometry axis_of(const array2<float>& v, int iph) { return {v(1, iph), v(2, iph), v(3, iph)}; }

geometry condition_of(const array3<int>& n, int count, const array3<float>* f, int j, int iph) {
    geometry g;
    for (int k = 1; k <= count; ++k) g.push_back(n(k, j, iph));
    if (f)
        for (int k = 1; k <= 5; ++k) g.push_back((*f)(k, j, iph));
    return g;
}

// The axis v of phase iph read from the next line, kept as the first block gave it.
bool axis_line(const profile_lines& l, std::string_view what, array2<float>& v) {
    const int iph = l.iph;
    const geometry before = axis_of(v, iph);
    return read_record(of_phase_pattern(what, iph, l.ipat), "fff", v(1, iph), v(2, iph), v(3, iph)) &&
           geometry_kept(l, what, before, axis_of(v, iph));
}

bool anisotropic_shift(const profile_lines& l, int mods) {
    for (const slot_line& x : anisotropic_shift_lines(mods))
        if (!l.range("anisotropic shift terms from slot " + i0(x.first), x.first, x.n)) return false;
    return true;
}

bool shift_lines(const profile_lines& l) {
    const int iph = l.iph;
    if (jsol(iph) != 1) return true;
    const std::string record = "shift line";
    const std::vector<int> shifts = {SLOT_SHIFT1, SLOT_SHIFT1 + 1, SLOT_SHIFT1 + 2};
    if (!l.values(record, "fffi", shifts, item_list{ktr::detail::in_of(ishif(iph))}) ||
        !count_within(ishif(iph), -999, 999, of_phase_pattern(record, iph, l.ipat), "Shift_Model",
                      "the shift model is -999 to 999"))
        return false;
    const int shift_line_number = current_line();
    if (!l.codes(record, "fff", shifts)) return false;
    const int mods = ishif(iph);
    if (std::abs(mods) == 1) return axis_line(l, "direction of the uniaxial shift", psh);
    if (mods == -102 || mods >= 101) return anisotropic_shift(l, mods);
    if (mods < -1) {
        if (-mods > N_HKL_COND) {
            reader_error({" Too many shift conditions! "},
                         "ModS = " + i0(mods) + " in the " + of_phase_pattern(record, iph, l.ipat) +
                             "; a phase has at most " + i0(N_HKL_COND) + " shift conditions",
                         shift_line_number);
            return false;
        }
        for (int i = 1; i <= -mods; ++i) {
            item_list n;
            for (int k = 1; k <= 5; ++k) add_items(n, shft(k, i, iph));
            const std::string what = "shift condition " + i0(i);
            const geometry before = condition_of(shft, 5, nullptr, i, iph);
            if (!l.pairs(what, "iiiiiff", {63 + i}, n) ||
                !geometry_kept(l, what, before, condition_of(shft, 5, nullptr, i, iph)))
                return false;
        }
    }
    return true;
}

// The strain lines chosen by a non-zero Strain-Model.
bool strain_model_lines(const profile_lines& l, int str, int strain) {
    for (const slot_line& x : strain_coefficient_lines(str, strain))
        if (!l.range("strain terms from slot " + i0(x.first), x.first, x.n)) return false;
    return true;
}

bool size_strain_lines(const profile_lines& l) {
    const int iph = l.iph, ipat = l.ipat;
    const int str = istr(iph), size = isi(iph), strain = ismo(iph);
    if (str <= 1 || str == 4) {
        if (std::abs(size) == 1) {
            if (!axis_line(l, "direction of the uniaxial size model", psz)) return false;
        } else if (size >= -9 && size <= -2) {
            nsizt(iph) = 0;
            for (int j = 1; j <= -size; ++j) {
                item_list c;
                for (int k = 1; k <= 3; ++k) add_items(c, cod_hkl(k, j, iph));
                for (int k = 1; k <= 5; ++k) add_items(c, sizt(k, j, iph));
                const std::string what = "size condition " + i0(j);
                const geometry before = condition_of(cod_hkl, 3, &sizt, j, iph);
                if (!l.pairs(what, "iiifffffff", {50 + j}, c) ||
                    !geometry_kept(l, what, before, condition_of(cod_hkl, 3, &sizt, j, iph)))
                    return false;
                if (sizt(1, j, iph) == 0.0f && sizt(2, j, iph) == 0.0f && sizt(3, j, iph) == 0.0f) ++nsizt(iph);
            }
        } else {
            for (const slot_line& x : size_coefficient_lines(size))
                if (!l.range("size terms from slot " + i0(x.first), x.first, x.n)) return false;
        }
        if (str == 0) {
            if (strain == 7) {
                if (!axis_line(l, "direction of the uniaxial strain model", pst)) return false;
            } else if (strain > 8 && !l.range("additional strain terms 21 to 25", 21, 5)) {
                return false;
            }
        }
    }
    if ((str == 2 || size == 30) && !l.range("size terms 51 to 56", 51, 6)) return false;
    if (std::abs(str) == 1 || str == 4) {
        if (strain == 0) {
            if (!l.range("strain terms 21 to 26", 21, 6) || !l.range("strain terms 27 to 32", 27, 6)) return false;
        } else {
            if (str == -1 && !l.range("size terms 51 to 56", 51, 6)) return false;
            if (!strain_model_lines(l, str, strain)) return false;
        }
    } else if (str == 3) {
        if (!l.range("size terms 51 to 56", 51, 6) || !l.range("strain terms 21 to 26", 21, 6) ||
            !l.range("strain terms 27 to 32", 27, 6))
            return false;
    }
    if (strain != 0 && npro(iph, ipat) > 6 && !l.pairs("Lorentzian strain line (LorStr code)", "ff", {33}))
        return false;
    return true;
}

// The further parameters of a rigid-body phase: a name, a value and a code each.
bool further_parameters(const profile_lines& l) {
    const int iph = l.iph;
    if (ifurt(iph) == 0 || std::abs(jbt(iph)) != 4) return true;
    for (int i = 1; i <= ifurt(iph); ++i) {
        fstring<9> name;
        item_list n;
        add_items(n, name);
        if (!l.pairs("further parameter " + i0(i), "9ff", {SLOT_LAST_FIXED + i}, n)) return false;
        namef(iph, i) = name.view();
    }
    lastused(iph) = SLOT_LAST_FIXED + ifurt(iph);
    return true;
}

} // namespace

bool option_lines(const profile_lines& l) { return shift_lines(l) && size_strain_lines(l) && further_parameters(l); }

} // namespace read_pcr_mod
