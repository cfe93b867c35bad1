// qm_output_cycles: the phase-and-pattern step of the cycle results (see
// QM_Output_Cycles_Phase.h): the update of the slots of one phase in one
// pattern with their clamps and range guards, the further parameters, the
// propagation vectors, the direct cell rebuilt from the refined metric, and
// the order of the report sections of the phase in that pattern.
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "math/KRSL_Math_General.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "cycles/QM_Output_Cycles_Phase.h"
#include "cycles/QM_Output_Cycles_Rpa.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "calc/QM_Profil.h"
#include "export/QM_Util_Out.h"

namespace qm_output_cycles {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace mg = krsl_math_general;

using detail::listing;
using detail::put;
using detail::put_line;
using detail::summary;

namespace {

// A guard's text: to the console and, as a line of its own, to the listing,
// in every cycle whatever the output flags.
void warn(std::string_view console, std::string_view line) {
    qi::mess_cons(console);
    put_line(listing, line);
}
void warn(std::string_view text) { warn(text, text); }

// The value of slot k set to `fixed` with its multiplier halved in place.
void fix_slot(int n, int iph, int k, float fixed) {
    qp::par(iph, k, n) = fixed;
    qp::apar(iph, k, n) *= 0.5f;
}

bool pseudo_voigt_asymmetric(int n, int iph) { return qp::npro(iph, n) == 7 || qp::npro(iph, n) == 4; }
bool tof_absorption(int n) { return qp::ixunit(n) == 1 && qp::iabscor(n) == 4; }

// The clamps of a slot whose shift was added directly (no box limits): a
// negative X, Y, L_Aniso_Strain (Npr 4, 7) or time-of-flight absorption.
void in_loop_clamp(int n, int iph, int k) {
    if (!(qp::par(iph, k, n) < 0.0f)) return;
    const char* text = nullptr;
    float fixed = 0.0001f;
    if (k == 15 && pseudo_voigt_asymmetric(n, iph)) {
        text = " WARNING, parameter X < 0, fixed to 0.0001: Multiplier divided by 2";
    } else if (k == 33 && pseudo_voigt_asymmetric(n, iph)) {
        text = " WARNING, parameter L_Aniso_Strain < 0, fixed to 0.00001: Multiplier divided by 2";
        fixed = 0.00001f;
    } else if (k == 16 && pseudo_voigt_asymmetric(n, iph)) {
        text = " WARNING, parameter Y < 0, fixed to 0.0001: Multiplier divided by 2";
    } else if (k == 41 && tof_absorption(n)) {
        text = " WARNING, Absorption parameter < 0, fixed to 0.0001: Multiplier divided by 2";
    }
    if (text == nullptr) return;
    warn(text);
    fix_slot(n, iph, k, fixed);
    sz(k) = 1.0f;
}

// The first pattern in use that phase iph reaches (the driver's first call
// of the step for the phase in a cycle), 0 when there is none.
int first_pattern_of(int iph) {
    for (int p = 1; p <= qp::n_patt; ++p)
        if (qp::affpat(p) != 0 && qp::jcontr(iph, p) != 0) return p;
    return 0;
}

bool hexagonal_axes(int iph) { return qp::numspg(iph) >= 8 && qp::numspg(iph) <= 12; }

void scale_guard(int n, int iph, int k, int number) {
    if (!(qp::par(iph, k, n) < 0.0f)) return;
    fix_slot(n, iph, k, qm_iterate_calc_cw::negative_scale_fixed);
    qi::message_cons(" WARNING, Negative Scale factor number:", number, 0.0f, 1);
    qi::mess_cons(" Program is fixing SCALE to 1.E-10 and dividing by 2 the multiplier of shifts");
    put_line(listing, " WARNING, Scale factor <0, fixed to 1.E-10: Multiplier divided by 2");
}

} // namespace

// ---- step 1 ------------------------------------------------------------------------------------

void phase_slots_update(int n, int iph, cycle_state_type& st) {
    for (int k = 1; k <= qp::MPAR; ++k) {
        const float m = qp::apar(iph, k, n);
        const int ip = qp::lpar(iph, k, n);
        compute_shift(m, ip, relax_class::profile, k);
        if (ip == 0) continue;
        float& v = qp::par(iph, k, n);
        if (qp::nrell == 0 || ip > qp::maxs) {
            v += sy(k);
            in_loop_clamp(n, iph, k);
        } else {
            qm_util_out::limite(v, sy(k), m, ip, st.nout);
        }
        record_value(v, m, ip, sz(k), sy(k), st);
    }
}

// ---- step 2 ------------------------------------------------------------------------------------

void further_parameters(int iph, cycle_state_type& st) {
    const int jb = std::abs(qp::jbt(iph));
    if (jb == 4) {
        if (st.print) {
            put_line(listing, "");
            put_line(listing, "");
            put_line(listing, " => TLS parameters ==>");
            put_line(listing, "     Name            Value         Shift         Sigma");
        }
        if (st.final_call) {
            put_line(summary, "");
            put_line(summary, " => TLS parameters  ==>");
            put_line(summary, "        Name               Value         Sigma");
        }
    } else if (jb == 6) {
        if (st.print) {
            put_line(listing, "");
            put_line(listing, "");
            put_line(listing, " => Amplitudes of symmetry modes ==>");
            put_line(listing, "        Name             Value         Shift         Sigma");
        }
        if (st.final_call) {
            put_line(summary, "");
            put_line(summary, " => Amplitudes of symmetry modes  ==>");
            put_line(summary, "          Name            Value         Sigma");
        }
    }
    const int modes = qp::n_modes(iph);
    for (int v = 1; v <= qp::ifurt(iph); ++v) {
        const int k = 109 + v;
        float& p = qp::par(iph, k, 1);
        // The amplitude bounds act on the shifted value; the record of the
        // update loop keeps the unbounded one.
        if (qp::amplitude_constraint(iph) && v <= modes)
            p = std::fmin(qp::max_amplitude(iph), std::fmax(-qp::max_amplitude(iph), p));
        if (qp::mamplitude_constraint(iph) && v > modes)
            p = std::fmin(qp::max_mamplitude(iph), std::fmax(-qp::max_mamplitude(iph), p));
        // The magnetic amplitudes (those of a phase of kind -6) follow the
        // displacive ones under a heading of their own; the parameters of a
        // rigid-body phase and the occupational amplitudes are not magnetic.
        if (v == modes + 1 && qp::jbt(iph) == -6 && qp::nm_modes(iph) > 0) {
            for (int unit : {listing, summary}) {
                if (unit == listing ? !st.print : !st.final_call) continue;
                put_line(unit, "");
                put_line(unit, " => Amplitudes of magnetic symmetry modes ==>");
                put_line(unit, "");
            }
        }
        if (st.print) put(listing, "(4x,a,3f14.6)", qp::namef(iph, v), p, sy(k), sz(k));
        if (st.final_call) {
            // sigma / |P| > 1.2, with P = 0 and a non-zero sigma counted as above.
            const float s = sz(k);
            const bool weak = p != 0.0f ? s / std::fabs(p) > 1.2f : s > 0.0f;
            brz = weak ? " => Amplitude candidate to be nullified" : " ";
            put(summary, "(5x,a,2f14.6,a)", qp::namef(iph, v), p, s, ktr::trim(brz));
        }
    }
    if (st.final_call) {
        put_line(summary, "");
        put_line(summary, " ");
    }
}

// ---- step 3 ------------------------------------------------------------------------------------

void phase_pattern_guards(int n, int iph, cycle_state_type& st) {
    const bool integrated = qi::cry_pat(n);
    const char* heading =
        integrated ? " ==> SCALE, EXTINCTION, CELL PARAMETERS FOR PATTERN#" : " ==> PROFILE PARAMETERS FOR PATTERN#";
    if (st.print) put(listing, "(/a,i3)", heading, n);
    if (st.final_call) put(summary, "(/a,i3)", heading, n);
    if (integrated) {
        // Scales 1-5, 6 (slot 12), 7-21 (slots 20-34), 22-24 (slots 36-38);
        // Lambda/2 (slot 35) and scales 25-36 (slots 98-109) are not guarded.
        for (int k = 1; k <= 5; ++k) scale_guard(n, iph, k, k);
        scale_guard(n, iph, 12, 6);
        for (int k = 20; k <= 34; ++k) scale_guard(n, iph, k, k);
        for (int k = 36; k <= 38; ++k) scale_guard(n, iph, k, k);
        return;
    }
    auto value = [&](int k) { return qp::par(iph, k, n); };
    if (value(1) < 0.0f) {
        fix_slot(n, iph, 1, qm_iterate_calc_cw::negative_scale_fixed);
        qi::message_cons(" WARNING, Negative Scale factor for phase:", iph, 0.0f, 1);
        warn(" Program is fixing SCALE to 1.E-10 and dividing by 2 the multiplier of shifts",
             " WARNING, Scale factor <0, fixed to 1.E-10: Multiplier divided by 2");
    }
    if (qp::ixunit(n) == 1 && value(17) < 0.0f) {
        fix_slot(n, iph, 17, 0.0001f);
        qi::message_cons(" WARNING, Negative Extinction for phase:", iph, 0.0f, 1);
        warn(" Program is fixing Extinction to 0.0001 and dividing by 2 the multiplier of shifts",
             " WARNING, Extinction <0, fixed to 0.0001: Multiplier divided by 2");
    }
    if (tof_absorption(n) && value(41) < 0.0f) {
        fix_slot(n, iph, 41, 0.0001f);
        warn(" WARNING, Absorption parameter < 0, fixed to 0.0001: Multiplier divided by 2",
             " WARNING, Absorption <0, fixed to 0.0001: Multiplier divided by 2");
    }
    if (value(13) < 0.0f) {
        fix_slot(n, iph, 13, 0.0f);
        warn(" WARNING, Pref. Or. parameter < 0, fixed to 0.0: Multiplier divided by 2");
    }
    if (value(13) > 1.0f) {
        fix_slot(n, iph, 13, 1.0f);
        warn(" WARNING, Fraction Pref. Or. parameter > 1, fixed to 1.0: Multiplier divided by 2");
    }
    if (qp::nori(n) == 1 && value(12) < 0.0f) {
        fix_slot(n, iph, 12, 1.0f);
        warn(" WARNING, M-D Pref. Or. parameter < 0, fixed to 1.0: Multiplier divided by 2");
    }
}

// ---- step 4 ------------------------------------------------------------------------------------

void propagation_vectors_update(int n, int iph, cycle_state_type& st) {
    // The vectors belong to the phase, not to the pattern: they take their
    // shift once per cycle, in the call for the phase's first pattern; the
    // later patterns of the cycle list the same shifts.
    if (n != first_pattern_of(iph)) return;
    for (int i = 1; i <= qp::nvk(iph); ++i) {
        for (int c = 1; c <= 3; ++c) {
            const int ip = qp::lvk(iph, i, c);
            const float m = qp::avk(iph, i, c);
            if (ip == 0) {
                sky(i, c) = 0.0f;
                skz(i, c) = 0.0f;
                continue;
            }
            // The component moves by the multiplier times its parameter's
            // shift, and so does its deviation.
            skz(i, c) = std::fabs(m) * std::sqrt(std::fabs(qp::rjac(ip, ip)));
            sky(i, c) = qp::vx(ip) * qp::relax(static_cast<int>(relax_class::profile)) * m;
            float& v = qp::pvk(iph, i, c);
            if (qp::nrell == 0 || ip > qp::maxs) v += sky(i, c);
            else qm_util_out::limite(v, sky(i, c), m, ip, st.nout);
            record_value(v, m, ip, skz(i, c), sky(i, c), st);
        }
    }
}

// ---- step 5 ------------------------------------------------------------------------------------

namespace {

// The six metric slots 6..11 of phase iph in pattern n, A B C D E F of
// 1/d^2 = A h^2 + B k^2 + C l^2 + D kl + E hl + F hk, make a reciprocal
// metric tensor with a real volume: finite and positive definite (its
// leading minors positive), in double precision.  The direct cell of
// qm_profil::direct takes absolute values of its squares, so that a
// negative A (a shift larger than the coefficient) still gives lengths and
// angles: a cell that is not the metric's.
bool metric_has_volume(int n, int iph) {
    double g[6];
    for (int k = 0; k < 6; ++k) {
        g[k] = qp::par(iph, 6 + k, n);
        if (!std::isfinite(g[k])) return false;
    }
    const double a = g[0], b = g[1], c = g[2], d = 0.5 * g[3], e = 0.5 * g[4], f = 0.5 * g[5];
    const double minor2 = a * b - f * f;
    const double det = a * (b * c - d * d) - f * (f * c - d * e) + e * (f * d - b * e);
    return a > 0.0 && minor2 > 0.0 && det > 0.0;
}

bool cell_refined(int n, int iph) {
    for (int k = 6; k <= 11; ++k)
        if (qp::lpar(iph, k, n) != 0) return true;
    return false;
}

// Which of a, b, c, alpha, beta, gamma the refined slots of the metric of
// phase iph in pattern n move.  The direct metric is the inverse of the
// reciprocal one (A B C on the diagonal; D ties b and c, E a and c, F a and
// b): axes tied by a cross term that is refined or not zero form a block,
// and the inverse keeps the blocks apart, so that a length moves only with a
// refined slot of its block, and an angle only when its two axes are of one
// block that moves (between two blocks it stays 90 degrees).  A cross term
// of at most 2e-5 sqrt(|G_ii G_jj|), a reciprocal angle whose cosine is at
// most 1e-5, ties nothing: it moves a length by its square, far below single
// precision, and an angle typed 90.0001 that no code refines keeps the
// value read beside a refined length of its block.  A slot whose code has
// the multiplier 0 (120.00: parameter 12, multiplier 0) is held: it takes
// none of its parameter's shift and moves nothing (corundum with the code
// 120.00 on c wrote c 12.994001, 12.993999, 12.993998 from rewrite to
// rewrite).
std::array<bool, 6> cell_constants_moved(int n, int iph) {
    auto refined = [&](int slot) { return qp::cell_parameter(iph, slot - 5, n) != 0; };
    constexpr int axes_of[3][2] = {{2, 3}, {1, 3}, {1, 2}}; // the axes of D, E, F (slots 9, 10, 11)
    int up[4] = {0, 1, 2, 3};                                 // the blocks of the axes 1..3, a forest
    auto root = [&](int x) {
        while (up[x] != x) x = up[x];
        return x;
    };
    for (int t = 0; t < 3; ++t) {
        const int p = axes_of[t][0], q = axes_of[t][1];
        const double gp = qp::par(iph, 5 + p, n), gq = qp::par(iph, 5 + q, n), g = qp::par(iph, 9 + t, n);
        if (refined(9 + t) || std::fabs(g) > 2.0e-5 * std::sqrt(std::fabs(gp * gq))) up[root(p)] = root(q);
    }
    bool moves[4] = {};
    for (int x = 1; x <= 3; ++x)
        if (refined(5 + x)) moves[root(x)] = true;
    for (int t = 0; t < 3; ++t)
        if (refined(9 + t)) moves[root(axes_of[t][0])] = true;
    std::array<bool, 6> moved{};
    for (int x = 1; x <= 3; ++x) moved[static_cast<std::size_t>(x - 1)] = moves[root(x)];
    for (int t = 0; t < 3; ++t) { // alpha (b, c), beta (a, c), gamma (a, b)
        const int p = axes_of[t][0], q = axes_of[t][1];
        moved[static_cast<std::size_t>(3 + t)] = root(p) == root(q) && moves[root(p)];
    }
    return moved;
}

// Shifts that leave phase iph in pattern n without a cell end the run as a
// divergence: the reflections of the next cycle would have no positions.
// The listing and the summary keep what the run wrote; the control file is
// not rewritten.
[[noreturn]] void cell_divergence(int cycle, int n, int iph, const std::string& why) {
    const std::string what = ktr::format("(a,i3,a,i0,a,i0,a)", " ==> DIVERGENCE!!, at cycle no.:", cycle,
                                         ": the refined cell of phase ", iph, " in pattern ", n, " is no cell");
    put_line(listing, what);
    put_line(listing, "  -> " + why);
    put_line(listing, "  -> Please, fix some parameters in order to determine the origin of divergence");
    put_line(listing, "  -> Check the relaxation factor of the profile parameters and the box constraints of the cell");
    qi::mess_cons(what);
    qi::mess_cons("==> " + why);
    qi::stop_cond(ktr::format("(a,i0,a)", " Divergence: the refined cell of phase ", iph, " is not a cell"), 1);
    std::abort(); // stop_cond with a non-zero flag does not return
}

} // namespace

void direct_cell_update(int n, int iph, cycle_state_type& st) {
    const bool refined = cell_refined(n, iph);
    if (refined && !metric_has_volume(n, iph))
        cell_divergence(st.icycle, n, iph,
                        ktr::format("(a,6(1x,g0.6),a)", "the reciprocal metric A B C D E F =", qp::par(iph, 6, n),
                                    qp::par(iph, 7, n), qp::par(iph, 8, n), qp::par(iph, 9, n), qp::par(iph, 10, n),
                                    qp::par(iph, 11, n), " is not positive definite: no real cell volume"));
    qm_profil::direct(n, dcsm, dcv, iph);
    for (int j = 4; j <= 6; ++j) {
        if (std::fabs(dcv(j) - 90.0f) < 2.0e-5f) dcv(j) = 90.0f;
        if (std::fabs(dcv(j) - 120.0f) < 2.0e-5f) dcv(j) = 120.0f;
    }
    // A constant that no refined slot moves keeps the value it holds, the
    // one the control-file reader took from the cell line: the direct cell
    // of the single-precision metric comes back a unit of the last place
    // or two beside it, and the rewritten control file would carry that
    // step into the next run's metric, a cell walking from run to run
    // (12.994000, 12.994001, 12.994002 ... for an unrefined c).
    const std::array<bool, 6> moved = cell_constants_moved(n, iph);
    for (int j = 1; j <= 6; ++j) {
        if (!moved[static_cast<std::size_t>(j - 1)]) dcv(j) = qp::savec(iph, j, n);
        sy(5 + j) = dcv(j) - qp::savec(iph, j, n);
        qp::savec(iph, j, n) = dcv(j);
    }
    // The refined cell parameters are recorded as direct constants, whatever
    // the done-flags and the signs of the multipliers; a held slot (the
    // multiplier 0) gives its parameter neither its value nor a deviation.
    auto store = [&](int slot, int j) {
        const int ip = qp::cell_parameter(iph, slot - 5, n);
        if (ip < 1 || ip > qp::maxs) return;
        qp::valx(ip) = dcv(j);
        qp::svalx(ip) = dcsm(j, j);
    };
    if (hexagonal_axes(iph)) {
        store(6, 1);
        store(8, 3);
    } else {
        for (int j = 1; j <= 6; ++j) store(5 + j, j);
    }
    const float a = qp::savec(iph, 1, n), b = qp::savec(iph, 2, n), c = qp::savec(iph, 3, n);
    const float ca = mg::cosd_sp(qp::savec(iph, 4, n)), cb = mg::cosd_sp(qp::savec(iph, 5, n)),
                cg = mg::cosd_sp(qp::savec(iph, 6, n));
    const float vol = a * b * c * std::sqrt(std::fmax(0.0f, 1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg));
    float rel = 0.0f; // (sigma(a)/a)^2 + ..., the angles left out; a zero length adds nothing
    const float len[3] = {a, b, c};
    for (int j = 1; j <= 3; ++j)
        if (len[j - 1] != 0.0f) rel += (dcsm(j, j) / len[j - 1]) * (dcsm(j, j) / len[j - 1]);
    qp::volum(1, iph, n) = vol;
    qp::volum(2, iph, n) = vol * vol * rel;
    qp::volum(3, iph, n) = sz(1) * sz(1);
    for (int j = 1; j <= 3; ++j) {
        cell(j) = dcv(j);
        celang(j) = dcv(3 + j);
        cells(j) = dcsm(j, j);
        celangs(j) = hexagonal_axes(iph) ? 0.0f : dcsm(3 + j, 3 + j);
    }
    auto& rec = qp::cellp(iph);
    krsl_crystal_metrics::set_crystal_cell({cell(1), cell(2), cell(3)}, {celang(1), celang(2), celang(3)}, rec, "AC");
    // A metric of a real volume whose cell passes single precision (a
    // coefficient near 0: an edge of 1e20 A) leaves the record's matrices
    // beside the new edges.
    if (refined && krsl_crystal_metrics::err_crys)
        cell_divergence(st.icycle, n, iph,
                        ktr::format("(a,6(1x,g0.6),a)", "the cell a b c alpha beta gamma =", cell(1), cell(2), cell(3),
                                    celang(1), celang(2), celang(3),
                                    ": " + ktr::trim(ktr::adjustl(krsl_crystal_metrics::err_crys_mess.view()))));
    for (int j = 1; j <= 3; ++j) {
        rec.cell_sig(j) = cells(j);
        rec.ang_sig(j) = celangs(j);
    }
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            qp::fmat(i, j, iph) = rec.Cr_Orth_cel(i, j);
            qp::cmat(i, j, iph) = rec.Orth_Cr_cel(i, j);
            qp::ctmat(i, j, iph) = rec.Orth_Cr_cel(j, i);
        }
}

// ---- steps 9 and 10 ----------------------------------------------------------------------------

namespace {
bool plain_vector_phase(int iph) { return std::abs(qp::jbt(iph)) == 5; }
} // namespace

void propagation_vectors_listing(int iph, cycle_state_type& st) {
    const int nv = qp::nvk(iph);
    if (nv <= 0 || !st.print) return;
    bool first = true;
    for (int i = 1; i <= nv; ++i) {
        if (plain_vector_phase(iph)) brz = " ";
        else brz = qp::ibz(iph, i) != 0 ? " -> K equivalent to -K " : " -> K non-equivalent to -K (1/2 * Fourier_C)";
        if (i > nv / 2 && qp::ibz(iph, i) == 1) continue;
        if (first) {
            put_line(listing, "");
            put_line(listing, std::string(35, ' ') + "Kx     dKx     sKx       Ky     dKy     sKy       Kz     dKz     sKz");
            first = false;
        }
        put(listing, "(a,i3,a,3(3f8.4,1x),a)", " => Propagation Vector", i, " [K]=", qp::pvk(iph, i, 1), sky(i, 1),
            skz(i, 1), qp::pvk(iph, i, 2), sky(i, 2), skz(i, 2), qp::pvk(iph, i, 3), sky(i, 3), skz(i, 3), brz);
    }
}

void cell_vectors_summary(int n, int iph, cycle_state_type& st) {
    if (!st.final_call || std::abs(qp::irf(iph, n)) == 4) return;
    put_line(summary, "");
    put_line(summary, " => Cell parameters      :");
    for (int j = 1; j <= 6; ++j) put(summary, "(27x,2f10.5)", dcv(j), dcsm(j, j));
    put_line(summary, " ");
    if (qp::jcil > 0) {
        std::array<float, 6> c{}, s{};
        for (int j = 1; j <= 6; ++j) {
            c[static_cast<std::size_t>(j - 1)] = dcv(j);
            s[static_cast<std::size_t>(j - 1)] = dcsm(j, j);
        }
        rpa_cell_records(c, s, qp::nvk(iph));
    }
    const int nv = qp::nvk(iph);
    if (nv == 0) return;
    put_line(summary, "");
    put_line(summary, " => Propagation vectors [K]:");
    put_line(summary, "");
    for (int i = 1; i <= nv; ++i) {
        const char* remark = plain_vector_phase(iph)  ? " "
                             : qp::ibz(iph, i) == 0 ? "K non-equivalent to -K (1/2 * Fourier_C)"
                                                    : " K equivalent to -K ";
        put(summary, "(i5,3f10.5,a,a)", i, qp::pvk(iph, i, 1), qp::pvk(iph, i, 2), qp::pvk(iph, i, 3), " ->", remark);
        put(summary, "(5x,3f10.5)", skz(i, 1), skz(i, 2), skz(i, 3));
        if (qp::jcil > 0)
            rpa_vector_records(i, {qp::pvk(iph, i, 1), qp::pvk(iph, i, 2), qp::pvk(iph, i, 3)},
                               {skz(i, 1), skz(i, 2), skz(i, 3)});
    }
}

// ---- the step ----------------------------------------------------------------------------------

void profilen_further_params(int n, int iph, cycle_state_type& st) {
    const bool integrated = qi::cry_pat(n);
    phase_slots_update(n, iph, st);
    if (n == 1 && qp::ifurt(iph) > 0) further_parameters(iph, st);
    phase_pattern_guards(n, iph, st);
    if (qp::nvk(iph) > 0) propagation_vectors_update(n, iph, st);
    direct_cell_update(n, iph, st);
    if (qp::istr(iph) != 0 || (st.print && !integrated)) profile_parameters_listing(n, iph, st);
    if (st.print && integrated) integrated_parameters_listing(n, iph, st);
    if (st.print && !integrated) second_wavelength_shape_listing(n, iph, st);
    if (qp::nvk(iph) != 0) propagation_vectors_listing(iph, st);
    if (st.final_call) cell_vectors_summary(n, iph, st);
    if (st.final_call && !integrated) phase_profile_summary(n, iph, st);
    if (st.final_call && integrated) integrated_overall_summary(n, iph, st);
    if ((st.final_call && !integrated) || qp::ph_shift(iph, n) != 0) shape_and_shift_summary(n, iph, st);
    multiaxial_preferred_orientation(n, iph, st);
    additional_shift_report(n, iph, st);
    additional_strain_report(n, iph, st);
    size_conditions_report(n, iph, st);
    strain_model_report(n, iph, st);
    general_size_report(n, iph, st);
    special_reflections_report(n, iph, st);
}

} // namespace qm_output_cycles
