// read_pcr_mod: the lines and actions of the phase profile block that
// options switch on: the VARY and FIX keywords of the block's codes, the
// cell of the reflection file, the multi-axial preferred orientation, the
// hkl-dependent shifts, the size and strain models, the Lorentzian strain
// and the further parameters of rigid-body phases.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/QM_Globals.h"
#include "run/QM_InOut.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Profile.h"
#include "pcr/QM_Pcr_Sections.h"

namespace read_pcr_mod {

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

// The lines of an anisotropic shift model ModS = 101 .. 114: first group
// from slot 64 on, the others from slot 70 on.
bool anisotropic_shift(const profile_lines& l, int mods) {
    struct group {
        int first, n;
    };
    std::vector<group> g;
    switch (mods) {
    case 101: g = {{64, 6}, {70, 5}, {75, 5}, {80, 5}}; break;
    case 102:
    case -102: g = {{64, 4}, {70, 5}, {75, 4}}; break;
    case 103: g = {{64, 3}, {70, 6}}; break;
    case 104: case 105: case 106: case 107: g = {{64, 2}, {70, 4}}; break;
    case 108: case 109: case 110: case 111: case 112: g = {{64, 2}, {70, 3}}; break;
    case 113: case 114: g = {{64, 1}, {70, 2}}; break;
    default: return true;
    }
    for (const group& x : g)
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
    if (std::abs(mods) == 1)
        return read_record(of_phase_pattern("direction of the uniaxial shift", iph, l.ipat), "fff", psh(1, iph),
                           psh(2, iph), psh(3, iph));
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
            if (!l.pairs("shift condition " + i0(i), "iiiiiff", {63 + i}, n)) return false;
        }
    }
    return true;
}

// The strain lines chosen by a non-zero Strain-Model.
bool strain_model_lines(const profile_lines& l, int str, int strain) {
    struct group {
        int first, n;
    };
    std::vector<group> g;
    switch (strain) {
    case -2: case 2: g = {{18, 5}, {23, 4}}; break;
    case 1:
        g = {{18, 5}, {23, 5}};
        if (str != 4) g.push_back({28, 5});
        break;
    case 3: g = {{18, 6}}; break;
    case 4: case 5: case 6: case 7:
        g = str == 4 ? std::vector<group>{{18, 4}, {22, 4}} : std::vector<group>{{18, 4}};
        break;
    case 8: case 9: case 10: case 11: case 12:
        g = str == 4 ? std::vector<group>{{18, 4}, {22, 4}} : std::vector<group>{{18, 3}};
        break;
    case 13: case 14: g = {{18, 5}}; break;
    default: break; // -1, and models below -2 or above 14: no line
    }
    for (const group& x : g)
        if (!l.range("strain terms from slot " + i0(x.first), x.first, x.n)) return false;
    return true;
}

bool size_strain_lines(const profile_lines& l) {
    const int iph = l.iph, ipat = l.ipat;
    const int str = istr(iph), size = isi(iph), strain = ismo(iph);
    if (str <= 1 || str == 4) {
        if (std::abs(size) == 1) {
            if (!read_record(of_phase_pattern("direction of the uniaxial size model", iph, ipat), "fff", psz(1, iph),
                             psz(2, iph), psz(3, iph)))
                return false;
        } else if (size >= -9 && size <= -2) {
            nsizt(iph) = 0;
            for (int j = 1; j <= -size; ++j) {
                item_list c;
                for (int k = 1; k <= 3; ++k) add_items(c, cod_hkl(k, j, iph));
                for (int k = 1; k <= 5; ++k) add_items(c, sizt(k, j, iph));
                if (!l.pairs("size condition " + i0(j), "iiifffffff", {50 + j}, c)) return false;
                if (sizt(1, j, iph) == 0.0f && sizt(2, j, iph) == 0.0f && sizt(3, j, iph) == 0.0f) ++nsizt(iph);
            }
        } else if (size <= -15 || (size >= 15 && size != 30)) {
            if (!l.range("size terms 51 to 56", 51, 6)) return false;
            const int s = std::abs(size);
            if ((s == 15 || s == 16 || s == 21) && !l.range("size terms 57 to 59", 57, 3)) return false;
        }
        if (str == 0) {
            if (strain == 7) {
                if (!read_record(of_phase_pattern("direction of the uniaxial strain model", iph, ipat), "fff",
                                 pst(1, iph), pst(2, iph), pst(3, iph)))
                    return false;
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
