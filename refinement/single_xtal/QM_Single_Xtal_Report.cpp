// qm_single_xtal: the reports of one phase of an integrated-intensity
// pattern from the factors and reflection rows that
// qm_output_cycles::integ_output leaves: the factor report (console and
// listing after a cycle; listing and summary at the end), the final
// reflection listing, the profile list of the phase in its .prf file and
// the list of badly fitted reflections <code>_bad_refl.hkl, which keeps one
// block per phase and pattern of the run; for flipping ratios the
// reflection file <code>.hkl with the observed magnetic amplitudes (Hkl 2)
// and, with Fou 6, those amplitudes in the listing and their R-factor R_Mag.
#include "single_xtal/QM_Single_Xtal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "cycles/QM_Output_Cycles_Integ.h"
#include "final/QM_Final_Calc_Out.h"
#include "final/QM_Final_Calc_Out_Pass.h"
#include "magnetic/QM_Magnetic_Stf.h"
#include "reflections/QM_Reflections.h"
#include "single_xtal/QM_Reflections_Merge.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_single_xtal {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace oc = qm_output_cycles;

namespace {

constexpr int lst = 7;
constexpr int sum = 8;
constexpr int prf = 17;
constexpr int bad = 77;
constexpr int fourier_unit = 9;

// The bad-reflection file has been started in this run (later blocks are appended).
bool bad_refl_started = false;
std::string bad_refl_name;

void both(int first_unit, int second_unit, const std::string& fmt, auto&&... args) {
    for (int u : {first_unit, second_unit})
        if (ktr::unit_opened(u)) ktr::write_fmt(u, fmt, args...);
}
void line(int u, const std::string& fmt, auto&&... args) {
    if (ktr::unit_opened(u)) ktr::write_fmt(u, fmt, args...);
}

// The magnetic R-factor of the flipping ratios of the last final report
// (Fou 6), 100 sum ||M_obs| - |M_cal|| / sum |M_obs|, in percent.
float r_mag_flip = 0.0f;

// Layout S (single crystal, with the RF line) or P (powder, without).
void layout_sp(int u, int iph, int n, const oc::integ_factors_type& f, bool with_rf) {
    line(u, "(a,i3)", " => Phase:", iph);
    line(u, "(a,g10.3)", " =>    RF2 -factor : ", f.rf2);
    line(u, "(a,g10.3)", " =>    RF2w-factor : ", f.rf2w);
    if (with_rf) line(u, "(a,g10.3)", " =>    RF  -factor : ", f.rf);
    line(u, "(a,g10.3)", " =>    Chi2(Intens): ", f.chi2);
    line(u, "(a,i6,a,f6.2,a)", " =>  N_eff Reflect.: ", f.neff, " with I >", qp::rmub(iph, n), " sigma");
}

void layout_f(int u, int iph, int n, const oc::integ_factors_type& f) {
    line(u, "(a,i3)", " => Phase:", iph);
    line(u, "(a,e11.4)",
         " =>    RFlip-factor      = 100 x      Sum{ |Flipobs-Flipcalc|}   /Sum{ |Flipobs|}        = ", f.rflip);
    line(u, "(a,e11.4)",
         " =>    RFlipW-factor     = 100 x SQRT(Sum{w|Flipobs-Flipcalc|^2} /Sum{w|Flipobs|^2})     = ", f.rflipw);
    line(u, "(a,e11.4)",
         " =>    R(1-Flip)-factor  = 100 x      Sum{ |Flipobs-Flipcalc|}   /Sum{ |1.0-Flipobs|}    = ", f.rf2);
    line(u, "(a,e11.4)",
         " =>    R(1-Flip)W-factor = 100 x SQRT(Sum{w|Flipobs-Flipcalc|^2} /Sum{w|1.0-Flipobs|^2}) = ", f.rf2w);
    line(u, "(a,e11.4)",
         " =>    Chi2(I+/I-)       =           (Sum{w|Flipobs-Flipcalc|^2})/(N-P)                  = ", f.chi2);
    line(u, "(a,i6,a,f6.2,a)", " =>  N_eff Reflect.: ", f.neff, " with Rflip >", qp::rmub(iph, n), " sigma");
}

// The class lines of a magnetic-space-group phase: (text, value, denominator).
std::vector<std::pair<std::string, float>> class_lines(const oc::integ_factors_type& f) {
    std::vector<std::pair<std::string, float>> out;
    const char* names[3] = {"Nuclear       ", "pure magnetic ", "mixed Mag+Nuc "};
    const int order[3] = {0, 1, 2};
    for (int c : order) {
        if (f.di_class[c] > 0.01f) out.push_back({std::string(" =>    RF2-") + names[c] + ": ", f.rf2_class[c]});
        if (f.df_class[c] > 0.01f) out.push_back({std::string(" =>    RF -") + names[c] + ": ", f.rf_class[c]});
    }
    return out;
}

void console_neff(const oc::integ_factors_type& f, int iph, int n, const char* text) {
    qi::message_cons(text, f.neff, qp::rmub(iph, n), 3, "* sigma < Int");
}

void factor_report(int n, int iph, int mode) {
    const auto& f = oc::integ_factors;
    const bool powder = std::abs(qp::ipow(iph, n)) > 1;
    const bool flipping = !powder && qp::itypdata(iph, n) == 2;
    if (mode == 1) {
        for (int u : {lst, sum}) {
            line(u, "(a)", "");
            line(u, "(a)", "     -----------------------------------------------------");
            line(u, "(a,i3)", "     R-Factors and Chi2 for Integrated Intensity Pattern #", n);
            line(u, "(a)", "     -----------------------------------------------------");
        }
    }
    if (flipping) {
        if (mode == 0) {
            qi::message_cons(" => Phase:", iph, 0.0f, 1);
            qi::message_cons(" =>    R(Flip)   -factor : ", 0, f.rflip, 2);
            qi::message_cons(" =>    R(Flip)W  -factor : ", 0, f.rflipw, 2);
            qi::message_cons(" =>    R(1-Flip) -factor : ", 0, f.rf2, 2);
            qi::message_cons(" =>    R(1-Flip)W-factor : ", 0, f.rf2w, 2);
            qi::message_cons(" =>    Chi2(I+/I-)       : ", 0, f.chi2, 2);
            console_neff(f, iph, n, " =>    N_eff Reflections : ");
            layout_f(lst, iph, n, f);
        } else {
            layout_f(sum, iph, n, f);
            layout_f(lst, iph, n, f);
            if (std::abs(qp::jfou(n)) == 6) {
                for (int u : {sum, lst})
                    line(u, "(a,e11.4)",
                         " =>    R_Mag-factor      = 100 x      Sum(||Fmag(obs)|-|Fmag(cal)||)/Sum(|Fmag(obs)|)    =",
                         r_mag_flip);
                qi::message_cons(" =>    R_Mag-factor(%)   : ", 0, r_mag_flip, 2);
            }
        }
        return;
    }
    if (mode == 0) {
        qi::message_cons(" => Phase:", iph, 0.0f, 1);
        qi::message_cons(" =>    RF2 -factor : ", 0, f.rf2, 2);
        qi::message_cons(" =>    RF2w-factor : ", 0, f.rf2w, 2);
        if (!powder) qi::message_cons(" =>    RF  -factor : ", 0, f.rf, 2);
        qi::message_cons(" =>    Chi2(Intens): ", 0, f.chi2, 2);
        console_neff(f, iph, n, " =>  N_eff Reflect.: ");
        layout_sp(lst, iph, n, f, !powder);
        if (powder) return;
        if (qp::nvk(iph) != 0) {
            qi::message_cons(" =>    RF2-satellites : ", 0, f.rf2_s, 2);
            qi::message_cons(" =>    RF -satellites : ", 0, f.rf_s, 2);
        }
        if (qp::gshubnikov(iph))
            for (const auto& [text, value] : class_lines(f)) qi::message_cons(text, 0, value, 2);
        return;
    }
    layout_sp(sum, iph, n, f, !powder);
    layout_sp(lst, iph, n, f, !powder);
    if (powder) return;
    if (qp::nvk(iph) != 0) {
        const std::pair<const char*, float> fund[3] = {{" =>    RF2 - fundamental reflections: ", f.rf2_f},
                                                       {" =>    RF  - fundamental reflections: ", f.rf_f},
                                                       {" =>    RF2w- fundamental reflections: ", f.rf2w_f}};
        const std::pair<const char*, float> sat[3] = {{" =>    RF2 - satellite   reflections: ", f.rf2_s},
                                                      {" =>    RF  - satellite   reflections: ", f.rf_s},
                                                      {" =>    RF2w- satellite   reflections: ", f.rf2w_s}};
        for (const auto* set : {fund, sat})
            for (int u : {sum, lst})
                for (int k = 0; k < 3; ++k) line(u, "(a,e10.3)", set[k].first, set[k].second);
    }
    if (qp::gshubnikov(iph))
        for (const auto& [text, value] : class_lines(f)) both(lst, sum, "(a,e10.3)", text, value);
}

// ---- the final reflection listing --------------------------------------------------------

struct hkl_type {
    int h = 0, k = 0, l = 0;
};
hkl_type indices(int r, int n) {
    const int c = std::abs(qp::irefs(r, n));
    return {(c / 65536) % 256 - 128, (c / 256) % 256 - 128, c % 256 - 128};
}

// A superspace phase lists its reflections by the 3 + d indices h k l m1 ..
// md of their entries in its satellite list (d its modulation vectors, 1 to
// 3); the other phases by h k l and the vector number.
bool superspace_rows(int iph) { return qp::sup_spc(iph); }
int modulation_count(int iph) { return std::clamp(qp::kinfo(iph).nk, 1, 3); }
std::vector<int> superspace_indices(int iph, int r, int n) {
    const hkl_type hk = indices(r, n);
    std::vector<int> v{hk.h, hk.k, hk.l};
    const reflections_mod::harmonics_type hm = reflections_mod::reflection_harmonics(r, n, iph);
    for (int t = 1; t <= modulation_count(iph); ++t) v.push_back(t <= hm.count ? hm.m(t) : 0);
    return v;
}
// The index columns of a superspace heading: "   h   k   l   m" and "   n",
// "   p" for more vectors.
std::string superspace_heading(int iph) {
    static const char* const extra[3] = {"", "   n", "   n   p"};
    return std::string("   h   k   l   m") + extra[modulation_count(iph) - 1];
}
// The layout text of the 3 + d indices of phase iph.
std::string index_layout(int iph) { return std::to_string(3 + modulation_count(iph)) + "i4"; }

// The six parts of the magnetic structure factor and of the interaction
// vector of reflection r (unit scattering vector h / |h|, |h| = 2 sin(theta)/lambda).
std::vector<float> magnetic_columns(int r, int n, int iph) {
    std::vector<float> v(12, 0.0f);
    if (qp::mhv.size() == 0) return v;
    std::array<std::complex<double>, 3> m{};
    for (int i = 1; i <= 3; ++i) {
        const std::complex<float> c = qp::mhv(i, r, n);
        v[static_cast<std::size_t>(2 * (i - 1))] = c.real();
        v[static_cast<std::size_t>(2 * (i - 1) + 1)] = c.imag();
        m[static_cast<std::size_t>(i - 1)] = std::complex<double>(c.real(), c.imag());
    }
    const float stl = qp::refs(r, 4, n);
    bool magnetic = false;
    for (int i = 0; i < 6; ++i) magnetic = magnetic || v[static_cast<std::size_t>(i)] != 0.0f;
    const auto& cell = qp::cellp(iph);
    const bool has_cell = cell.cell_par(1) > 0.0f && cell.cell_par(2) > 0.0f && cell.cell_par(3) > 0.0f;
    if (!(stl > 0.0f) || !magnetic || !has_cell) return v;
    // The position of the reflection: h plus its propagation vector, or
    // plus the modulation vectors of its entry in a satellite list.
    krsl_math_3d::vec3_i ihh;
    krsl_math_3d::vec3_sp hnn;
    reflection_vector(n, iph, r, ihh, hnn);
    const std::array<double, 3> q{hnn(1), hnn(2), hnn(3)};
    const auto iv = qm_magnetic_stf::interaction_vector(iph, m, q, 0.5 / static_cast<double>(stl));
    for (std::size_t i = 0; i < 6; ++i) v[6 + i] = iv[i];
    return v;
}

std::string extra_text(int r, int n) { return ktr::trim(qp::extrasxinfo(r, n)); }

void listing_heading(int n, int iph) {
    const int ipow = qp::ipow(iph, n);
    const char* mag = "    RMsFx       IMsFx       RMsFy       IMsFy       RMsFz       IMsFz";
    const char* miv = "         RMiVx       IMiVx       RMiVy       IMiVy       RMiVz       IMiVz";
    const bool ssp = superspace_rows(iph);
    if (ipow == 2 || ipow == -2) {
        line(lst, "(a)", ipow == 2 ? " => Ical= scale*j*LP*Corr*F2  (C.W.)" : " => Ical=  j*F2  (T.O.F.)");
        const char* cont = ipow == 2 || ssp ? "      Dif/sig        F2cal(Nuc+Mag)        jLP     Sinthet/lamb"
                                            : "      Dif/sig        F2cal(Nuc+Mag)        j      Sinthet/lamb";
        if (ssp)
            line(lst, "(4a)", superspace_heading(iph) + "   Mult       Iobs         Ical       Ical(mag)", cont, mag,
                 miv);
        else
            line(lst, "(4a)", "   h   k   l ivk   Mult       Iobs         Ical       Ical(mag)", cont, mag, miv);
        return;
    }
    if (qp::itypdata(iph, n) == 2 && std::abs(qp::jfou(n)) == 6) {
        line(lst, "(a)", " => Flipping Ratios (I+/I-), Mag(A)&Mag(B) in 10^-12 cm, Mag(Obs) in uB:");
        line(lst, "(2a)",
             "   h   k   l ivk   cod  (I+/I-)obs  (I+/I-)cal    Dif/sig      Nucl(A)     Nucl(B)      Mag(A)      Mag(B)",
             "   Extinction(Yp)  (Ym)        (Ypm)       Sinthet/lamb  q2=sin^2(alpha)  Mag(Obs)     Sig(Mag)      "
             "Sol.(+)        Sol.(-)");
        return;
    }
    if (qp::itypdata(iph, n) == 2) {
        line(lst, "(a)", " => Flipping Ratios (I+/I-), Mag(A)&Mag(B) in 10^-12 cm:");
        line(lst, "(2a)", "   h   k   l ivk   cod  (I+/I-)obs  (I+/I-)cal    Dif/sig      Nucl(A)     Nucl(B)",
             "      Mag(A)      Mag(B)   Extinction(Yp)  (Ym)        (Ypm)       Sinthet/lamb    q2=sin^2(alpha)");
        return;
    }
    line(lst, "(a)", " => F2cal= scale*Corr*F2");
    const char* cont = "     Dif/sig   Extinction(y)      Sinthet/lamb  Lambda/2-Contr";
    if (qp::gshubnikov(iph)) {
        line(lst, "(a)", " => Code=0 -> pure nuclear, Code=1 -> pure magnetic, Code=2 -> nuclear and magnetic ");
        if (ssp)
            line(lst, "(4a)", superspace_heading(iph) + "   cod      F2obs         F2cal      F2cal(mag)", cont, mag, miv);
        else
            line(lst, "(4a)", "   h   k   l    cod      F2obs         F2cal      F2cal(mag)", cont, mag, miv);
    } else {
        line(lst, "(4a)", "   h   k   l ivk   cod      F2obs         F2cal      F2cal(mag)", cont, mag, miv);
    }
}

// The mark of a row: five blanks for a counted reflection, " Excl" for one
// that is not, "  Sum" for a member of a single-crystal summation group.
std::string mark_of(const oc::integ_row_type& row) {
    if (row.member) return "  Sum";
    return row.counted ? "     " : " Excl";
}

// Difference/sigma of a flipping ratio as listed and judged; 0 for a ratio
// that is not calculated (code 0: left out in the file or forbidden by the
// group), whose calculated column holds 0 for no value.
float flip_ds(int r, int n) {
    if (qp::icod(r, n) == 0) return 0.0f;
    return (qp::fobs(r, n) - qp::ff(r, n)) / std::max(qp::sigm(r, n), 1.0e-5f);
}

// The observed magnetic amplitude of flipping ratio r (Bohr magnetons):
// with Fou 6 the amplitude that the flipping-ratio calculation derived from
// the observed ratio (alfi, sigma beti), signed by the phase of the
// calculated magnetic structure factor, M = |M_obs| cos(phase), and the two
// roots of the ratio's equation it was chosen from (aux_arr 2 and 3).
// Without Fou 6 no amplitude is derived from the observation: the
// amplitude is the calculated one, |F_M| cos(phase) = Re F_M, sigma 0.
struct magnetic_obs_type {
    float mag = 0, sig = 0, sol_p = 0, sol_m = 0;
    bool observed = true; // the ratio gives the amplitude (fourier_entry_type)
};

// The text after the columns of a ratio whose magnetic amplitude is no
// observation: its Sig(Mag) of 0 is no exact amplitude, nor its Mag(Obs)
// (0, or the vertex of an equation without a real root).
std::string amplitude_note(const magnetic_obs_type& m) { return m.observed ? "" : "  no amplitude"; }
magnetic_obs_type magnetic_obs(int n, int iph, const oc::integ_row_type& row) {
    magnetic_obs_type m;
    const int r = row.r;
    if (std::abs(qp::jfou(n)) != 6) {
        m.mag = qp::asfa(r, n);
        return m;
    }
    const auto e = fourier_entries(n, iph, std::span<const oc::integ_row_type>(&row, 1));
    if (e.empty()) return m;
    m.mag = e[0].fob * std::cos(e[0].phrd / 57.29578f);
    m.sig = e[0].sigfob;
    m.observed = e[0].observed;
    if (r >= qp::aux_arr.lbound(2) && r <= qp::aux_arr.ubound(2) && n >= qp::aux_arr.lbound(3) &&
        n <= qp::aux_arr.ubound(3)) {
        m.sol_p = qp::aux_arr(2, r, n);
        m.sol_m = qp::aux_arr(3, r, n);
    }
    return m;
}

// R_Mag of the observed magnetic amplitudes of a flipping-ratio phase: 100
// sum ||M_obs| - |M_cal|| / sum |M_obs| over the reflections that close an
// observation, excluded ones too, but for those whose ratio gives no
// amplitude (0 without any observed amplitude); |M_cal| is the modulus of
// the calculated F_M (complex in an acentric group).
float magnetic_rfactor(int n) {
    double sm1 = 0.0, sm2 = 0.0;
    for (const auto& row : oc::integ_rows) {
        if (row.member || !magnetic_amplitude_observed(row.r, n)) continue;
        const double mo = std::fabs(qp::alfi(row.r, n));
        sm1 += std::fabs(mo - std::hypot(static_cast<double>(qp::asfa(row.r, n)), qp::bsfa(row.r, n)));
        sm2 += mo;
    }
    return sm2 > 0.0 ? static_cast<float>(100.0 * sm1 / sm2) : 0.0f;
}

void listing_row(int n, int iph, const oc::integ_row_type& row) {
    const int r = row.r;
    const hkl_type hk = indices(r, n);
    const int ivk = qp::ihkl(r, n);
    const int ipow = qp::ipow(iph, n);
    const std::vector<float> mc = magnetic_columns(r, n, iph);
    const float stl = qp::refs(r, 4, n);
    const std::string mark = mark_of(row);
    const bool msg = static_cast<bool>(qp::gshubnikov(iph));
    if (qp::itypdata(iph, n) == 2 && std::abs(ipow) <= 1) {
        if (std::abs(qp::jfou(n)) == 6) {
            const magnetic_obs_type m = magnetic_obs(n, iph, row);
            line(lst, "(4i4,i6,10f12.4,a,6f14.5,a)", hk.h, hk.k, hk.l, ivk, qp::icod(r, n), qp::fobs(r, n),
                 qp::ff(r, n), flip_ds(r, n), qp::ggi(r, n), qp::cci(r, n), 0.2695420086f * qp::asfa(r, n),
                 0.2695420086f * qp::bsfa(r, n), qp::halfl(r, n), qp::halfg(r, n), qp::corr(r, n), mark, stl,
                 qp::gam(r, n), m.mag, m.sig, m.sol_p, m.sol_m, amplitude_note(m));
            return;
        }
        line(lst, "(4i4,i6,10f12.4,a,2f14.5)", hk.h, hk.k, hk.l, ivk, qp::icod(r, n), qp::fobs(r, n), qp::ff(r, n),
             flip_ds(r, n), qp::ggi(r, n), qp::cci(r, n), 0.2695420086f * qp::asfa(r, n),
             0.2695420086f * qp::bsfa(r, n), qp::halfl(r, n), qp::halfg(r, n),
             qp::corr(r, n), mark, stl, qp::gam(r, n));
        return;
    }
    const bool ssp = superspace_rows(iph);
    const std::vector<int> hs = ssp ? superspace_indices(iph, r, n) : std::vector<int>{};
    if (ipow == 0) {
        const std::string tail = ",2f13.4,2f14.4,f12.5,a,2f14.5,2x,6f12.5,2x,6f12.5)";
        if (ssp)
            line(lst, "(" + index_layout(iph) + ",i6" + tail, hs, qp::icod(r, n), qp::fobs(r, n), row.ical, row.imag,
                 row.ds, qp::corr(r, n), mark, stl, row.half, mc);
        else if (msg)
            line(lst, "(3i4,i6" + tail, hk.h, hk.k, hk.l, ivk, qp::fobs(r, n), row.ical, row.imag, row.ds,
                 qp::corr(r, n), mark, stl, row.half, mc);
        else
            line(lst, "(4i4,i6" + tail, hk.h, hk.k, hk.l, ivk, qp::icod(r, n), qp::fobs(r, n), row.ical, row.imag,
                 row.ds, qp::corr(r, n), mark, stl, row.half, mc);
        return;
    }
    const bool cw = std::abs(ipow) == 2;
    const std::string head = "(4i4,i6,";
    if (ssp) {
        // The (13 - 4 (d - 1)) blanks keep the values in the columns of one
        // modulation vector whatever the number of index columns.
        const std::string gap = std::to_string(13 - 4 * (modulation_count(iph) - 1)) + "x,";
        const std::string ix = "(" + index_layout(iph) + ",i6,";
        if (row.member && cw)
            line(lst, ix + gap + "f13.4,f14.4,20x,2f14.4,f14.5,2x,6f12.5,2x,6f12.5,2x,a)", hs, qp::mlt(r, n),
                 row.ical, row.imag, qp::ff(r, n), qp::corr(r, n), stl, mc, extra_text(r, n));
        else if (row.member)
            line(lst, ix + "13x,f13.4,f14.4,14x,f12.5,a,2f14.5,2x,6f12.5,2x,6f12.5,2x,a)", hs, qp::icod(r, n),
                 row.ical, row.imag, qp::corr(r, n), mark, stl, row.half, mc, extra_text(r, n));
        else if (cw)
            line(lst, ix + "13x,f13.4,f14.4,20x,2f14.4,f14.5,2x,6f12.5,2x,6f12.5)", hs, qp::mlt(r, n), row.ical,
                 row.imag, qp::ff(r, n), qp::corr(r, n), stl, mc);
        else
            line(lst, ix + gap + "f13.4,f14.4,14x,f12.5,a,2f14.5,2x,6f12.5,2x,6f12.5)", hs, qp::icod(r, n), row.ical,
                 row.imag, qp::corr(r, n), mark, stl, row.half, mc);
        if (row.member) return;
        if (cw) line(lst, "(22x,2f13.4,14x,f14.4,a)", qp::fobs(r, n), row.group, row.ds, mark);
        else line(lst, "(22x,2f13.4,14x,f14.4)", qp::fobs(r, n), row.group, row.ds);
        return;
    }
    if (row.member) {
        // A member of a group of overlapping powder reflections.
        if (cw)
            line(lst, head + "13x,f13.4,f14.4,20x,2f14.4,f14.5,2x,6f12.5,2x,6f12.5,2x,a)", hk.h, hk.k, hk.l,
                 ivk, qp::mlt(r, n), row.ical, row.imag, qp::ff(r, n), qp::corr(r, n), stl, mc,
                 extra_text(r, n));
        else
            line(lst, head + "13x,f13.4,f14.4,14x,f12.5,a,2f14.5,2x,6f12.5,2x,6f12.5,2x,a)", hk.h, hk.k, hk.l,
                 ivk, qp::icod(r, n), row.ical, row.imag, qp::corr(r, n), mark, stl, row.half, mc,
                 extra_text(r, n));
        return;
    }
    if (cw && !msg) {
        line(lst, "(4i4,i6,13x,f13.4,f14.4,20x,2f14.4,f14.5,2x,6f12.5,2x,6f12.5)", hk.h, hk.k, hk.l, ivk,
             qp::mlt(r, n), row.ical, row.imag, qp::ff(r, n), qp::corr(r, n), stl, mc);
        line(lst, "(22x,2f13.4,14x,f14.4,a)", qp::fobs(r, n), row.group, row.ds, mark);
    } else if (cw) {
        line(lst, "(3i4,i6,13x,f13.4,f14.4,14x,f12.5,a,2f14.5,2x,6f12.5,2x,6f12.5)", hk.h, hk.k, hk.l, qp::mlt(r, n),
             row.ical, row.imag, qp::corr(r, n), mark, stl, row.half, mc);
        line(lst, "(22x,2f13.4,14x,f14.4)", qp::fobs(r, n), row.group, row.ds);
    } else if (msg) {
        line(lst, "(3i4,i6,16x,f13.4,f14.4,14x,f12.5,a,2f14.5,2x,6f12.5,2x,6f12.5)", hk.h, hk.k, hk.l, ivk, row.ical,
             row.imag, qp::corr(r, n), mark, stl, row.half, mc);
        line(lst, "(22x,2f13.4,14x,f14.4)", qp::fobs(r, n), row.group, row.ds);
    } else {
        line(lst, "(4i4,i6,13x,f13.4,f14.4,14x,f12.5,a,2f14.5,2x,6f12.5,2x,6f12.5)", hk.h, hk.k, hk.l, ivk,
             qp::icod(r, n), row.ical, row.imag, qp::corr(r, n), mark, stl, row.half, mc);
        line(lst, "(22x,2f13.4,14x,f14.4)", qp::fobs(r, n), row.group, row.ds);
    }
}

// ---- the final files -------------------------------------------------------------------------

void open_profile_list(int n, int iph) {
    qi::openfile(11, n, -iph);
    if (qi::file_error) qi::stop_cond(ktr::trim(qi::file_error_mess), 1);
    std::string title = ktr::trim(qp::title);
    if (title.rfind("COMM", 0) == 0) title = title.substr(std::min<std::size_t>(4, title.size()));
    if (!superspace_rows(iph)) {
        line(prf, "(a)", title);
        line(prf, "(2a)", " Sinthet/lamb       Gobs        Gcal      Sigma     DIF/Sigma  h   k   l   iv",
             "        Additional information            ");
        return;
    }
    // A superspace phase: its modulation vectors, and its index columns.
    line(prf, "(a,i4)", title + " superspace", qp::nvk(iph));
    const int d = modulation_count(iph);
    for (int i = 1; i <= d; ++i)
        line(prf, "(3f12.5,a,i2,a)", qp::pvk(iph, i, 1), qp::pvk(iph, i, 2), qp::pvk(iph, i, 3), "   #", i,
             " modulation vector");
    static const char* const extra[3] = {"", "   n", "   n   p"};
    line(prf, "(3a)", " Sinthet/lamb       Gobs        Gcal      Sigma     DIF/Sigma  h   k   l   m", extra[d - 1],
         "  Additional information            ");
}

// The flipping-ratio reflection file <code>.hkl on unit 10: opened here
// unless the final calculation has opened it for the pattern (each phase
// then adds its block), and left open for the caller to close.
constexpr int hkl = 10;
bool open_flipping_file(int n) {
    if (!ktr::unit_opened(hkl)) qi::openfile(8, n, 1);
    if (!ktr::unit_opened(hkl)) {
        qi::mess_cons(ktr::trim(qi::file_error_mess));
        return false;
    }
    line(hkl, "(a)", " => Flipping Ratios (I+/I-):");
    line(hkl, "(2a)", "   h   k   l   cod  (I+/I-)obs  (I+/I-)cal    Dif/sig      Nucl(A)     Nucl(B)",
         "      Mag(A)      Mag(B)   Extinction(Yp)  (Ym)        (Ypm)       Sinthet/lamb    q2=sin^2(alpha)    "
         "Mag(Obs)  Sig(Mag)");
    return true;
}

void flipping_file_row(int n, int iph, const oc::integ_row_type& row) {
    const int r = row.r;
    const hkl_type hk = indices(r, n);
    const magnetic_obs_type m = magnetic_obs(n, iph, row);
    // (without Fou 6 the amplitude is the calculated one, no observation)
    line(hkl, "(3i4,i6,10f12.4,a,4f14.5,a)", hk.h, hk.k, hk.l, qp::icod(r, n), qp::fobs(r, n), qp::ff(r, n),
         flip_ds(r, n), qp::ggi(r, n), qp::cci(r, n), 0.2695420086f * qp::asfa(r, n), 0.2695420086f * qp::bsfa(r, n),
         qp::halfl(r, n), qp::halfg(r, n), qp::corr(r, n), mark_of(row), qp::refs(r, 4, n), qp::gam(r, n), m.mag,
         m.sig, std::abs(qp::jfou(n)) == 6 ? amplitude_note(m) : std::string());
}

void open_bad_reflections(int n, int iph) {
    if (!open_bad_reflection_block(n, iph)) return;
    line(bad, "(a)", "  => F2cal= scale*Corr*F2");
    if (superspace_rows(iph))
        line(bad, "(a)", superspace_heading(iph) + "   cod      F2obs         F2cal       Dif/sig ");
    else
        line(bad, "(a)", "   h   k   l ivk   cod      F2obs         F2cal       Dif/sig   ");
}

// The index columns of reflection r of phase iph in the profile list and
// the list of badly fitted reflections.
std::vector<int> row_indices(int iph, int r, int n) {
    if (superspace_rows(iph)) return superspace_indices(iph, r, n);
    const hkl_type hk = indices(r, n);
    return {hk.h, hk.k, hk.l, qp::ihkl(r, n)};
}

struct profile_entry {
    float v[5];
    std::vector<int> idx; // h k l and the vector number, or the 3 + d superspace indices
    std::string text;
};

void final_files_and_listing(int n, int iph) {
    const bool flipping = qp::itypdata(iph, n) == 2;
    const bool powder = qp::ipow(iph, n) != 0;
    const bool profile = qp::pl_prf(n) != 0;
    const bool entries = profile && qp::iot(n) != -2;
    if (profile) open_profile_list(n, iph);
    if (qp::icryg != 4) open_bad_reflections(n, iph);
    const bool flip_file = flipping && qp::jlkh(n) == 2 && open_flipping_file(n);
    if (flipping) r_mag_flip = std::abs(qp::jfou(n)) == 6 ? magnetic_rfactor(n) : 0.0f;
    const int fou = std::abs(qp::jfou(n));
    const bool fourier = fou != 0 && ktr::unit_opened(fourier_unit);
    if (fourier && (fou == 1 || fou == 2))
        line(fourier_unit, "(a,i3,1x,a30)", " Phase No.: ", iph, qp::phsnm(iph).view());
    // Fou +-6: the maximum-entropy data set of the phase, opened here (with
    // its preference file) when the caller has not opened it, and closed
    // after the phase's last reflection.
    const bool own_mem = fou == 6 && !(qm_final_calc_out::fourier_mem_unit > 0 &&
                                       ktr::unit_opened(qm_final_calc_out::fourier_mem_unit));
    if (own_mem) qm_final_calc_out::dys_mem(iph, n);
    const int mem = fou == 6 ? qm_final_calc_out::fourier_mem_unit : 0;
    const bool records = fourier || mem > 0;
    std::vector<oc::integ_row_type> group;
    listing_heading(n, iph);
    std::vector<profile_entry> list;
    const float limit = 0.60f * oc::maxdelt(iph, n);
    int no_amplitude = 0; // ratios of Fou 6 that give no magnetic amplitude
    for (const auto& row : oc::integ_rows) {
        listing_row(n, iph, row);
        if (flipping && fou == 6 && !row.member && !magnetic_amplitude_observed(row.r, n)) ++no_amplitude;
        if (records) {
            // An observation closes its summation group: the records of the group.
            group.push_back(row);
            if (!row.member) {
                fourier_records(n, iph, fourier_entries(n, iph, group), mark_of(row), mem, fourier);
                group.clear();
            }
        }
        if (flip_file && !row.member) flipping_file_row(n, iph, row);
        const int r = row.r;
        const float ds = flipping ? flip_ds(r, n) : row.ds;
        if (entries && row.counted && !row.member) {
            profile_entry e;
            e.v[0] = qp::refs(r, 4, n);
            e.v[1] = qp::fobs(r, n);
            e.v[2] = flipping ? qp::ff(r, n) : row.group;
            e.v[3] = qp::sigm(r, n);
            e.v[4] = row.ds;
            e.idx = row_indices(iph, r, n);
            e.text = extra_text(r, n).substr(0, 60);
            list.push_back(e);
        }
        // Only a reflection of the fit can be badly fitted: one left out
        // (a code of 0, a reflection forbidden by the group, an observation
        // below its threshold) has no difference of its own, and a left-out
        // flipping ratio, whose ratio is not calculated (0 in the listing),
        // would head the list with a Dif/sig of obs / sigma.
        if (!powder && !row.member && row.counted && ktr::unit_opened(bad) && std::fabs(ds) > limit) {
            const std::vector<int> idx = row_indices(iph, r, n);
            line(bad, "(" + std::to_string(idx.size()) + "i4,i6,2f13.4,f14.4)", idx, qp::icod(r, n), qp::fobs(r, n),
                 flipping ? qp::ff(r, n) : row.group, ds);
        }
    }
    if (no_amplitude > 0)
        line(lst, "(a,i0,a)", " => ", no_amplitude,
             no_amplitude == 1
                 ? " flipping ratio gives no magnetic amplitude (q^2 = 0, F_N = 0, or a ratio that no amplitude "
                   "gives): its Mag(Obs) and Sig(Mag), marked 'no amplitude', are no observation, left out of R_Mag "
                   "and of the Fourier and maximum-entropy records"
                 : " flipping ratios give no magnetic amplitude (q^2 = 0, F_N = 0, or a ratio that no amplitude "
                   "gives): their Mag(Obs) and Sig(Mag), marked 'no amplitude', are no observations, left out of "
                   "R_Mag and of the Fourier and maximum-entropy records");
    if (entries) {
        std::stable_sort(list.begin(), list.end(),
                         [](const profile_entry& a, const profile_entry& b) { return a.v[0] < b.v[0]; });
        const std::string fmt = superspace_rows(iph) ? "(f12.5,4f12.2," + index_layout(iph) + ",a)"
                                : flipping          ? "(f12.5,4f12.6,3i4,i5,a)"
                                                    : "(f12.5,4f12.2,3i4,i5,a)";
        for (const auto& e : list) line(prf, fmt, e.v[0], e.v[1], e.v[2], e.v[3], e.v[4], e.idx, e.text);
    }
    if (own_mem) qm_final_calc_out::dys_mem_close();
    if (ktr::unit_opened(bad)) ktr::close_unit(bad);
    if (profile && ktr::unit_opened(prf)) ktr::close_unit(prf);
    // With Fou 5 the records of every phase are merged after the last phase.
    if (qp::jfou(n) == 5 && iph == qp::nphase && ktr::unit_opened(fourier_unit)) {
        reflections_mod::merge_reflections(fourier_unit, 1);
        ktr::close_unit(fourier_unit);
    }
    if ((std::abs(qp::jbt(iph)) == 1 || std::abs(qp::jbt(iph)) == 5) && qp::merg_mag(iph)) {
        float rf = 0.0f;
        reflections_mod::merge_mag_reflections(n, iph, rf);
    }
}

} // namespace

void start_bad_reflections() { bad_refl_started = false; }

bool open_bad_reflection_block(int n, int iph) {
    const std::string code = ktr::trim(qi::filenam);
    bad_refl_name = qi::output_name(qi::output_kind::bad_reflections);
    const bool append = bad_refl_started;
    if (const int st = ktr::open_unit(bad, bad_refl_name, append ? "unknown" : "replace", append ? "append" : "rewind",
                                      "formatted", "write");
        st != 0) {
        qi::output_not_written(" => The file of bad reflections " + bad_refl_name +
                               " cannot be written: " + ktr::iostat_message(st));
        return false;
    }
    bad_refl_started = true;
    line(bad, "(a)", "  LIST OF REFLECTIONS WITH DELTA/SIGMA > 0.60*max(DELTA/SIGMA)");
    line(bad, "(a)", "  ------------------------------------------------------------");
    line(bad, "(2a)", "  => PCR-file:", code + ".pcr");
    line(bad, "(a,i3,a,i3)", "  => Pattern:", n, "   Phase:", iph);
    return true;
}

void integ_report(int n, int iph, int mode, int icycle) {
    (void)icycle;
    if (mode == 1) final_files_and_listing(n, iph);
    if (mode == 0 || mode == 1) factor_report(n, iph, mode);
}

} // namespace qm_single_xtal
