// reflections_mod: the generation of the reflection list of a powder phase
// for a pattern (genera), and the error pair of the list builders.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "math/KRSL_Math_General.h"
#include "io_formats/KRSL_IO_Formats.h"
#include "reflections/KRSL_Reflections_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Cellx.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Session.h"
#include "reflections/QM_Reflections.h"
#include "reflections/QM_Reflections_Fill.h"
#include "peaks/QM_Voigt.h"

namespace reflections_mod {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace symm = krsl_crystallographic_symmetry;
namespace refl = krsl_reflections_utilities;
namespace mg = krsl_math_general;
namespace pvoigt = pseudo_voigt_mod;

void init_err_refmod() { ktr::clear_error_pair(err_refmod, err_refmod_mess); }
void set_err_refmod(std::string_view message) { ktr::set_error_pair(err_refmod, err_refmod_mess, message); }

namespace detail {
// A symbol read from the space-group line of the control file (line > 0),
// which the reader keeps unbuilt for a phase given by its operators, is a
// fault of that line: the line is named first, as a stop at a control line
// names it, and the library's reason (an error pair's message, whole) is
// the message the run stops with.  A symbol made here (line 0) is named
// with the phase and the reason.
void generating_symbol_refused(int f, std::string_view symbol, int line) {
    const std::string phase = std::to_string(f), why = symm::err_symm_mess.trimmed();
    if (line > 0) {
        quelmark_inout::mess_cons_and_listing(quelmark_inout::control_line_position(
            line, "the space-group line of phase " + phase + " gives the symbol \"" + ktr::trim(symbol) +
                      "\", from which the group generating its reflections does not build"));
        set_err_refmod(why);
    } else {
        set_err_refmod(" => The group generating the reflections of phase " + phase + " (" + ktr::trim(symbol) +
                       ") does not build: " + why);
    }
}

bool indices_beyond_code_type::fits(int h, int k, int l) {
    if (indices_fit_code(h, k, l)) return true;
    left_out(h, k, l);
    return false;
}

void indices_beyond_code_type::left_out(int h, int k, int l) {
    ++count;
    largest = std::max({largest, std::abs(h), std::abs(k), std::abs(l)});
}

void indices_beyond_code_type::say(int f, int p) const {
    if (count == 0) return;
    quelmark_inout::mess_cons_and_listing(quelmark_inout::control_line_warning(
        0, ktr::counted(count, "reflection", "reflections") +
               ktr::format("(a,i0,a,i0,a,i0,a)", " of phase ", f, " in the range of pattern ", p,
                           count == 1 ? " has an index beyond -128..127 (the largest " : " have an index beyond -128..127 (the largest ",
                           largest,
                           count == 1 ? "), which the reflection code cannot hold: it is left out; narrow the range"
                                      : "), which the reflection code cannot hold: they are left out; narrow the range")));
}
} // namespace detail

std::string laue_generating_symbol(std::string_view lattice_letter, std::string_view laue) {
    struct entry {
        std::string_view laue, symbol;
    };
    // The Laue classes of the settings table, with the blanks that separate
    // the symmetry directions of a Hermann-Mauguin symbol.
    static constexpr std::array<entry, 17> table{{{"-1", " -1"},
                                                  {"2/m", " 2/m"},
                                                  {"mmm", " m m m"},
                                                  {"4/m", " 4/m"},
                                                  {"4/mmm", " 4/m m m"},
                                                  {"-3", " -3"},
                                                  {"-3 R", " -3"},
                                                  {"-3m", " -3 m"},
                                                  {"-3m R", " -3 m"},
                                                  {"-3m1", " -3 m 1"},
                                                  {"-31m", " -3 1 m"},
                                                  {"6/m", " 6/m"},
                                                  {"6/mmm", " 6/m m m"},
                                                  {"m-3", " m -3"},
                                                  {"m3", " m -3"},
                                                  {"m-3m", " m -3 m"},
                                                  {"m3m", " m -3 m"}}};
    const std::string key = ktr::adjustl(laue);
    const std::string_view k = ktr::trim_view(key);
    std::string symbol = " -1";
    for (const auto& e : table)
        if (e.laue == k) symbol = std::string(e.symbol);
    return ktr::trim(ktr::adjustl(lattice_letter)) + symbol;
}

namespace {

// The generator's list, kept between calls and grown on demand, so that a
// run's lists (and a benchmark's rounds) allocate it once.
ktr::array1<refl::short_reflection_type> generator_list("list");

constexpr int lst = 7; // the listing
constexpr float half_deg_rad = 0.008726646f; // half a degree in radians: theta of 2theta in degrees
constexpr float four_pi = 12.566371f;

template <class... T>
void out(std::string_view format, const T&... xs) {
    ktr::write_fmt(lst, format, xs...);
}
void line(std::string_view text) { ktr::write_line(lst, text); }

} // namespace

namespace detail {

limits_type pattern_limits(int p, int f) {
    limits_type lim;
    const float vol = qp::cellp(f).cell_vol;
    const float step = detail::mean_step(p);
    const float ig = qp::par(f, 34, p);
    const float dlim = qp::dlim(f, p);
    const int last = qp::nexcrg(p);
    switch (qp::ixunit(p)) {
    case 0: {
        const float l1 = qp::lamda(1, p), l2 = qp::lamda(2, p);
        lim.x_lo = qp::thmin(p);
        lim.s_min = std::max(mg::sind_sp(qp::thmin(p) * 0.5f) / l1, 0.001f);
        const float th = qp::thmax(p) * 0.5f;
        const float t = mg::tand_sp(th), c = mg::cosd_sp(th);
        const float h2 = (qp::par(f, 3, p) * t + qp::par(f, 4, p)) * t + qp::par(f, 5, p) + ig / (c * c);
        float hh = h2 < 1.0e-20f ? 1.0e-10f : std::sqrt(h2);
        if (qp::npro(f, p) == 7) {
            float eta = 0.0f, htot = 0.0f;
            pvoigt::tch(hh, qp::par(f, 15, p) * t + qp::par(f, 16, p) / c, htot, eta);
            hh = htot;
        }
        float margin = hh * qp::wdt(p) * (qp::nvk(f) != 0 ? 6.0f : 3.0f);
        if (l1 < 0.5f) margin *= 0.5f;
        if (l1 > 2.5f) margin *= 3.0f;
        if (std::abs(qp::jbt(f)) == 2 && qp::natom(f) == 0) margin = 0.0f;
        lim.s_max = std::sin(std::min((qp::thmax(p) + margin) * half_deg_rad, 1.569051f)) / l1;
        lim.x_hi = std::min(qp::thmax(p) + margin, 179.0f);
        if (std::abs(qp::jbt(f)) == 2 && last > 0 && qp::thmax(p) <= qp::ahigh(last, p))
            lim.x_hi = qp::alow(last, p) + 0.5f;
        if (l1 < l2) lim.s_min *= l1 / l2;
        if (l2 > 0.0f && l2 < l1) lim.s_max *= l1 / l2;
        if (dlim > 0.001f) lim.s_max = std::min(lim.s_max, 0.5f / dlim);
        lim.rho0 = vol * 0.8772982f * step / (l1 * l1 * l1);
        break;
    }
    case 1: {
        float t_lo = qp::thmin(p);
        if (last > 0 && qp::alow(1, p) <= qp::thmin(p) && qp::thmin(p) < qp::ahigh(1, p)) t_lo = qp::ahigh(1, p);
        float dmin, dmax;
        if (qp::nprof(p) == 10) {
            dmax = qp::thmax(p) / qp::dtt1t(p);
            dmin = t_lo / qp::dtt1(p);
        } else {
            const float c = qp::dtt1(p) >= 1.0f ? qp::dtt1(p) : qp::dtt1(p) + qp::dtt1_i(p);
            dmax = qp::thmax(p) / c;
            dmin = t_lo / c;
        }
        // Without a linear term (Dtt1 0), or with one small against Dtt2,
        // the calibration t = Dtt1 d + Dtt2 d^2 gives d by its positive root
        // (t / Dtt1 gave an infinite d, or one far beyond the range); a
        // calibration that gives no finite d at all is refused by the
        // generation.
        const bool quadratic = reflections_mod::tof_without_linear_term(p, qp::nprof(p));
        if (quadratic) {
            dmax = krsl_io_formats::tof_d_spacing(qp::thmax(p), qp::dtt1(p), qp::dtt2(p));
            dmin = krsl_io_formats::tof_d_spacing(t_lo, qp::dtt1(p), qp::dtt2(p));
        }
        dmin = detail::tof_dmin(dmin, f, p);
        lim.s_min = 0.0f;
        lim.s_max = 0.5f / dmin;
        lim.x_lo = qp::dtt1(p) * dmin;
        lim.x_hi = qp::thmax(p);
        lim.rho0 = vol * four_pi * step / qp::dtt1(p);
        if (quadratic) {
            // (dt/dd = Dtt1 + 2 Dtt2 d at the lowest d, for the density of
            // reflections along the pattern)
            lim.x_lo = detail::tof_quadratic_time(p, dmin);
            lim.rho0 = vol * four_pi * step / detail::tof_quadratic_slope(p, dmin);
        }
        lim.d_max = dmax;
        lim.d_min = dmin;
        return lim;
    }
    case 2: {
        float e = qp::thmax(p);
        if (last > 0 && qp::alow(last, p) < qp::thmax(p) && qp::thmax(p) < qp::ahigh(last, p)) e = qp::alow(last, p);
        const float dmin = qp::dtt1(p) / e, dmax = qp::dtt1(p) / qp::thmin(p);
        lim.s_min = 0.5f / dmax;
        lim.s_max = 0.5f / dmin;
        if (dlim > 0.001f) lim.s_max = std::min(lim.s_max, 0.5f / dlim);
        lim.x_lo = qp::thmin(p);
        lim.x_hi = qp::thmax(p);
        lim.rho0 = vol * four_pi * step / qp::dtt1(p);
        break;
    }
    case 3:
        lim.s_min = qp::thmin(p) / four_pi;
        lim.s_max = qp::thmax(p) / four_pi;
        lim.x_lo = qp::thmin(p);
        lim.x_hi = qp::thmax(p);
        break;
    default:
        lim.s_min = qp::thmin(p) * 0.5f;
        lim.s_max = qp::thmax(p) * 0.5f;
        lim.x_lo = qp::thmin(p);
        lim.x_hi = qp::thmax(p);
        break;
    }
    lim.d_max = lim.s_min > 0.0f ? 0.5f / lim.s_min : 0.0f;
    lim.d_min = lim.s_max > 0.0f ? 0.5f / lim.s_max : 0.0f;
    return lim;
}

} // namespace detail

namespace {

using detail::limits_type;
using detail::pattern_limits;

void report_laue(const symm::space_group_type& g, int p) {
    line("");
    out("(a,a5,a,i3)", " => Laue symmetry ", g.laue, " will be used to generate HKL for pattern# ", p);
}

// The group that generates the reflections; false (error pair set) when it
// does not build.
bool generating_group(int p, int f, symm::space_group_type& g, bool& shubnikov) {
    shubnikov = false;
    const int jbt = std::abs(qp::jbt(f));
    auto build = [&](const std::string& symbol, int line) {
        symm::set_spacegroup(symbol, g);
        if (symm::err_symm) {
            detail::generating_symbol_refused(f, symbol, line);
            return false;
        }
        return true;
    };
    if (qp::isym(f) == 0 || qp::gshubnikov(f)) {
        // A Shubnikov phase generates with its magnetic group, whatever its
        // tag: the tag "Mag" is valid on its group line too, and its ordinary
        // record (copied from the magnetic group) has no lattice letter from
        // which a Laue group could be built.
        if (qp::gshubnikov(f)) {
            shubnikov = true;
            line("");
            out("(a,a,a,i3)", " => Full List of symmetry operators for the Shubnikov group ",
                qp::mspg(f).bns_symbol.trimmed(), " will be used to generate HKL for pattern# ", p);
        } else if ((jbt == 10 || jbt == 15) && qp::mag_grp(f)) {
            const auto& sg = qp::spgr(f);
            if (!build(laue_generating_symbol(sg.lattice_letter.view(), sg.laue.view()), 0)) return false;
            report_laue(g, p);
            line(" => Only Lattice reflection conditions are considered (magnetic phase)");
        } else {
            g = qp::spgr(f);
            report_laue(g, p);
        }
        return true;
    }
    std::string symbol = ktr::trim(ktr::adjustl(qp::symb(f).view()));
    if (jbt == 1 || jbt == 5 || jbt == 10) {
        static constexpr std::array<std::string_view, 7> p1{"P 1", "A 1", "B 1", "C 1", "I 1", "F 1", "R 1"};
        for (auto s : p1)
            if (symbol == s) symbol = std::string(s.substr(0, 1)) + " -1";
    }
    if (!build(symbol, quelmark_inout::space_group_line(f))) return false;
    report_laue(g, p);
    out("(a,a5,a,i3)", "  => Lattice symbol  ", g.lattice_letter, " will be used to generate HKL for pattern# ", p);
    return true;
}

} // namespace

void genera(int pattern, int n, int phase) {
    init_err_refmod();
    const int p = pattern, f = phase;
    const int unit = qp::ixunit(p);

    // Offsets of the phase's block and of its special reflections.
    int o = 0, nsp0 = 0;
    for (int g = 1; g < f; ++g) {
        o += qp::num_refl(g, p);
        nsp0 += qp::nref_sp(g, p);
    }
    const int nk = std::abs(qp::nvk(f));
    const bool star = qp::genk(f).view() == "Y" && qp::eff_mom(f);
    const float tol = star ? 0.00001f : 0.0001f;
    detail::fill_options opt;
    opt.star = star ? nk : 1;

    limits_type lim = pattern_limits(p, f);
    if (qp::ixunit(p) == 1 &&
        !(std::isfinite(lim.d_max) && std::isfinite(lim.d_min) && lim.d_min > 0.0f && lim.d_max > 0.0f)) {
        set_err_refmod(detail::tof_calibration_refusal(p));
        return;
    }

    // The generating group and the list of the library's generator.
    symm::space_group_type group;
    bool shubnikov = false;
    if (!generating_group(p, f, group, shubnikov)) return;
    // A group without operators (a magnetic group that was never built, an
    // empty record) would give the reflections of P 1: the phase is refused.
    if ((shubnikov ? qp::mspg(f).multiplicity : group.multiplicity) < 1) {
        set_err_refmod(" => Phase " + std::to_string(f) + " (" + ktr::trim(ktr::substr(qp::phsnm(f).view(), 1, 40)) +
                       "): its " + (shubnikov ? "magnetic space group" : "space group") +
                       " has no operators; no reflections are generated");
        return;
    }
    const auto& cell = qp::cellp(f);
    int count = 0;
    // The generator's list: as long as the estimate of the independent
    // reflections (twice the volume count over the group's multiplicity, with
    // a margin), at most n + 1; a list that the generator fills is made n + 1
    // long and filled again.
    const double estimate =
        refl::estimate_reflections(lim.s_max, cell.cell_vol, std::nullopt, std::max(group.multiplicity, 1)) * 1.1 + 100.0;
    // The estimate is an upper bound: it counts every lattice point of the
    // sphere (those of a centring included), twice over the group's order,
    // while an orbit of the Laue class holds up to twice the order of the
    // point group in an acentric group.  The list it estimates is thus at
    // most some 4.2 times (with the margin above, 4.7 times) the true one.
    // A list estimated beyond eight times the room cannot fit: it is refused
    // at once, before the generator walks the whole sphere of reflections
    // (a tiny wavelength or a huge cell); a smaller one is generated and
    // refused only when it is found not to fit.
    if (detail::list_cannot_fit(estimate, n)) {
        detail::too_many_reflections_report();
        detail::too_many_reflections_cause(p, f, lim.d_min);
        set_err_refmod(" Too many reflections ");
        return;
    }
    int capacity = std::min(std::max(n, 1) + 1, std::max(static_cast<int>(estimate), 1));
    // The generator writes the first capacity records of the kept list.
    auto room = [&](int c) {
        if (!generator_list.allocated() || generator_list.size() < c) generator_list.allocate(1, c);
        return ktr::vec_view<refl::short_reflection_type>(generator_list.data(), c, 1, "list");
    };
    ktr::vec_view<refl::short_reflection_type> list;
    float s_mag = lim.s_max;
    if (unit == 1) lim.s_min = 0.0f;
    if (shubnikov) {
        refl::hkl_gen_shub(cell, qp::mspg(f), lim.s_max, count, generator_list);
        list = ktr::vec_view<refl::short_reflection_type>(generator_list.data(), count, 1, "list");
        s_mag = lim.s_max + 0.1f;
        if (qp::dlimag(f, p) > 0.001f) {
            s_mag = std::min(s_mag, 0.5f / qp::dlimag(f, p));
            out("(a,f14.6,a)", " => Generation of magnetic reflections limited by user to d > dmin: ", qp::dlimag(f, p),
                " Angstroms");
        }
    } else if (group.hm_symbol.view().find(':') != std::string_view::npos) {
        refl::hkl_gen_general(cell, group, true, lim.s_max, count, generator_list);
        list = ktr::vec_view<refl::short_reflection_type>(generator_list.data(), count, 1, "list");
    } else {
        list = room(capacity);
        refl::hkl_gen(cell, group, true, lim.s_min, lim.s_max, count, list);
        if (count >= capacity && capacity <= n) {
            capacity = std::max(n, 1) + 1;
            list = room(capacity);
            refl::hkl_gen(cell, group, true, lim.s_min, lim.s_max, count, list);
        }
    }
    if (count > n) {
        detail::too_many_reflections_report();
        detail::too_many_reflections_cause(p, f, lim.d_min);
        set_err_refmod(" Too many reflections ");
        return;
    }
    out("(a,f8.4,a,f8.4,a)", " => Reflections generated between S(1/d)min:", 2.0f * lim.s_min, " A-1 and S(1/d)max:",
        2.0f * lim.s_max, " A-1");
    out("(a,f8.4,a,f8.4,a)", " =>                                    dmax:", lim.d_max, " A   and      dmin:",
        lim.d_min, " A");
    out("(a,i6)", " => The number of reflections generated is: ", count);
    out("(a,f14.4)", " => The max. scatt. variable (gen.ref.) is: ", lim.x_hi);

    // Notices and the user's d limit.
    if (qp::isym(f) != 0 && !qp::gshubnikov(f)) {
        if (qp::irf(f, p) == 0) {
            line(" => A new file with relevant HKLs for the present model will be written");
            line("    because isym/=0");
        } else if (qp::irf(f, p) < 0) {
            line(" => (hkl) progenitors generated from space group symbol");
            line("     a file with hkl-satellites relevant to the present model");
            line("     will be written");
        }
    }
    const float dlim = qp::dlim(f, p);
    if (dlim > 0.001f) {
        out("(a,f14.6,a)", " => Generation of reflections limited by user to d > dmin: ", dlim, " Angstroms");
        if (unit == 0) {
            const float arg = qp::lamda(1, p) / (2.0f * dlim);
            const float x = arg >= 1.0f ? 180.0f : 2.0f * mg::asind_sp(arg);
            lim.x_hi = std::min(lim.x_hi, x);
            out("(a,f14.6,a)", "                                         2Theta(max) = ", lim.x_hi, " degrees ");
        } else if (unit == 1) {
            lim.x_lo = std::max(lim.x_lo, qp::dtt1(p) * dlim);
            out("(a,f14.6,a)", "                                         T.O.F.(min) = ", lim.x_lo, " micro-seconds ");
        } else if (unit == 2) {
            lim.x_hi = std::min(lim.x_hi, qp::dtt1(p) / dlim);
            out("(a,f14.6,a)", "                                         Energy(max) = ", lim.x_hi, " KeV ");
        }
    }

    // The reflections.
    const bool two_waves =
        std::abs(qp::lamda(2, p)) >= 0.001f && std::abs(qp::lamda(2, p) - qp::lamda(1, p)) >= 0.000001f;
    // A second wavelength moves only a 2theta reflection; in the other units
    // it would list every reflection twice at the same place.
    const int nwave = (unit == 0 && two_waves) ? 2 : 1;
    std::vector<vec3_sp> stored;
    int i = o;          // last position filled
    bool origin_built = false;
    const bool satellites_only = qp::irf(f, p) == -1;

    struct candidate {
        vec3_sp h;
        int hi[3];
        int m;
        int j;
        bool origin;
    };
    std::vector<candidate> cands;
    // The reflections along the stacking of a layer phase (00l for LAYER_C)
    // that the order of the supercell keeps, and the largest index along it.
    struct {
        int kept = 0, highest = 0;
    } axial;
    auto too_many = [&]() {
        detail::too_many_reflections_report();
        detail::too_many_reflections_cause(p, f, lim.d_min);
        set_err_refmod(" Too many reflections ");
    };
    auto duplicate = [&](const vec3_sp& h, const std::vector<vec3_sp>& vectors) {
        for (const auto& v : vectors) {
            const bool same = std::abs(h(1) - v(1)) <= tol && std::abs(h(2) - v(2)) <= tol && std::abs(h(3) - v(3)) <= tol;
            const bool opposite =
                std::abs(h(1) + v(1)) <= tol && std::abs(h(2) + v(2)) <= tol && std::abs(h(3) + v(3)) <= tol;
            if (opposite || (!star && same)) return true;
        }
        return false;
    };

    // The reflection itself (j = 0, pass +1 only, not when the phase takes
    // satellites alone) and its satellites n_s h + k_j of both passes.
    auto progeny = [&](int h0, int k0, int l0, int m) {
        const int passes = nk > 0 ? 2 : 1;
        for (int pass = 1; pass <= passes; ++pass) {
            const int ns = pass == 1 ? 1 : -1;
            const int hi[3] = {ns * h0, ns * k0, ns * l0};
            vec3_sp hv;
            for (int c = 1; c <= 3; ++c) hv(c) = static_cast<float>(hi[c - 1]);
            if (pass == 1 && !satellites_only) cands.push_back({hv, {hi[0], hi[1], hi[2]}, m, 0, false});
            for (int j = 1; j <= nk; ++j) {
                vec3_sp hk;
                for (int c = 1; c <= 3; ++c) hk(c) = hv(c) + qp::pvk(f, j, c);
                cands.push_back({hk, {hi[0], hi[1], hi[2]}, m, j, false});
            }
        }
    };
    detail::indices_beyond_code_type beyond;
    // In a phase with propagation vectors a record beyond the code leaves
    // out the reflections it gives in the range, each vector once; one that
    // a record the code holds gives as well is in the list all the same, so
    // they are counted once the list is laid.
    std::vector<vec3_sp> beyond_vectors;
    std::vector<candidate> beyond_satellites;
    for (int r = 1; r <= count; ++r) {
        auto rec = list(r);
        if (qp::mag_only(f) && rec.contribution == 0) continue;
        if (shubnikov && rec.contribution > 0 && rec.stl > s_mag) rec.contribution = 0;
        const int h0 = rec.hkl(1), k0 = rec.hkl(2), l0 = rec.hkl(3);
        // The order of the supercell of a layer phase drops a reflection
        // along the stacking whatever its index: one beyond the code is
        // counted as left out only when that order keeps it.
        const bool held = indices_fit_code(h0, k0, l0);
        const int lt = qp::layert(f);
        if (lt >= 1 && lt <= 3) {
            const int idx[3] = {h0, k0, l0};
            const int a1 = idx[lt % 3], a2 = idx[(lt + 1) % 3], along = idx[lt - 1];
            const int sub = qp::lay_subcell(f);
            if (a1 == 0 && a2 == 0) {
                if (held) axial.highest = std::max(axial.highest, std::abs(along));
                if (sub != 0 && along % sub != 0) continue;
                if (held) ++axial.kept;
            }
        }
        if (!held) {
            if (nk == 0) {
                beyond.left_out(h0, k0, l0);
                continue;
            }
            cands.clear();
            progeny(h0, k0, l0, rec.mult);
            for (const auto& cd : cands) {
                if (duplicate(cd.h, stored) || duplicate(cd.h, beyond_vectors)) continue;
                const float s = refl::hs_r(cd.h, cell);
                if (s > lim.s_max || s < lim.s_min) continue;
                beyond_vectors.push_back(cd.h);
                beyond_satellites.push_back(cd);
            }
            continue;
        }
        cands.clear();
        if (nk > 0 && !origin_built) {
            origin_built = true;
            for (int j = 1; j <= nk; ++j) {
                vec3_sp k;
                for (int c = 1; c <= 3; ++c) k(c) = qp::pvk(f, j, c);
                if (std::abs(k(1)) + std::abs(k(2)) + std::abs(k(3)) < 0.00001f) continue;
                cands.push_back({k, {0, 0, 0}, qp::genk(f).view() == "Y" ? 1 : 2, j, true});
            }
        }
        progeny(h0, k0, l0, rec.mult);
        for (const auto& cd : cands) {
            if (nk > 0 && !cd.origin && duplicate(cd.h, stored)) continue;
            const float s = refl::hs_r(cd.h, cell);
            if (!cd.origin && (s > lim.s_max || s < lim.s_min)) continue;
            // Every placement is bounded: a candidate needs room for its two wavelengths.
            if (i > qp::maxreflx - 2) {
                too_many();
                return;
            }
            bool stored_once = false;
            for (int w = 1; w <= nwave; ++w) {
                detail::position_type pos;
                if (!detail::reflection_position(p, f, i + 1, w, cd.h, s, pos)) continue;
                if ((pos.full > lim.x_hi || pos.full < lim.x_lo) && nk == 0) continue;
                ++i;
                if (nk > 0 && !stored_once) {
                    if (static_cast<int>(stored.size()) >= n) {
                        too_many();
                        return;
                    }
                    stored.push_back(cd.h);
                    stored_once = true;
                }
                opt.magnetic = shubnikov ? rec.contribution : -1;
                const float lp = detail::fill_reflection(p, f, i, w, cd.h, s, cd.hi, cd.m, cd.j, pos, nsp0, opt);
                // Starting intensity of a profile-matching phase with constant scale.
                // A phase with atoms takes F^2 of its structure, once the run
                // set-up has the scattering data of its atoms.
                if (std::abs(qp::jbt(f)) == 2) {
                    if (qp::natom(f) != 0) {
                        qp::ff(i, p) = 0.0f;
                        continue;
                    }
                    float b = 0.0f;
                    const float s2 = s * s;
                    const ktr::cmat_view<float> al(cellx::al);
                    if (unit == 0)
                        corrections(p, w, i, f, 4.0f * s2, s2, cd.h, al, pos.sinth, b, 0);
                    else if (unit == 1)
                        correctof(p, i, f, 4.0f * s2, s2, cd.h, al, b, 0);
                    else if (unit == 2)
                        correct_en(p, i, f, 4.0f * s2, s2, cd.h, al, b, 0);
                    else
                        qp::corr(i, p) = 1.0f;
                    const float v = detail::pattern_estimate(p, i, pos.full, lim.rho0 * pos.rho);
                    const float den = lp * qp::par(f, 1, p) * qp::corr(i, p) * static_cast<float>(qp::mlt(i, p));
                    qp::ff(i, p) = den != 0.0f ? v / den : 0.0f;
                }
            }
        }
    }

    // An order above every index along the stacking leaves no reflection
    // there, and the phase's stacking is then seen through its broadening
    // alone: named on the console and in the listing.
    if (const int lt = qp::layert(f); lt >= 1 && lt <= 3 && axial.highest > 0 && axial.kept == 0) {
        const char axis = static_cast<char>('A' + lt - 1);
        static constexpr const char* indices[] = {"h00", "0k0", "00l"};
        static constexpr const char* index[] = {"h", "k", "l"};
        const std::string what = ktr::format("(a,a,a,i0,a,i0,a,a,a,i0,a,a,a,i0,a)", " => LAYER_", std::string(1, axis),
                                             " ", qp::lay_subcell(f), " of phase ", f, " leaves no ", indices[lt - 1],
                                             " reflection in pattern ", p, " (the largest ", index[lt - 1],
                                             " there is ", axial.highest, ")");
        line(what);
        quelmark_inout::mess_cons(what);
    }
    for (const auto& cd : beyond_satellites)
        if (!duplicate(cd.h, stored)) beyond.left_out(cd.hi[0], cd.hi[1], cd.hi[2]);
    beyond.say(f, p);
    qp::num_refl(f, p) = i - o;
    if (dlim > 0.001f) out("(a,i8)", " => The effective number of generated reflections is: ", i - o);
    sort_rhkl(p, qp::maxreflx, f);
}

} // namespace reflections_mod
