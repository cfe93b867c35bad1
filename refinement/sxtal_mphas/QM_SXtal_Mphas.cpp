// qm_sxtal_mphas: the calculated intensities of a multiphase single-crystal
// pattern with their derivatives and their contributions to the normal
// equations, and the set-up check of its lambda/2 slots (see
// QM_SXtal_Mphas.h).
#include "sxtal_mphas/QM_SXtal_Mphas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "model/QM_Cellx.h"
#include "io/QM_InOut.h"
#include "peaks/QM_Extinction_Correction.h"
#include "reflections/QM_Reflections.h"
#include "reflections/QM_Reflections_Integ.h"
#include "laue/QM_Laue_Calc.h"

namespace qm_sxtal_mphas {

namespace ktr = krsl_text_records;
namespace m3d = krsl_math_3d;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qsx = qm_single_xtal;

namespace {

using qsx::half_code;

// The phase's metric, s^2 and atom offset as the single-crystal
// calculation forms them.
using qsx::atom_offset;
using qsx::load_metric;
using qsx::s_squared;

// The calculation of pattern n: with `derivatives` the normal equations,
// with `out` the observations.
// `sums`, when given, receives for every phase the observed and calculated
// sums of the observations whose lines are all of that phase.
struct phase_sums {
    std::vector<double> obs, calc;
};

void calculate(int n, int nsize, bool derivatives, std::vector<qsx::observation_type>* out,
               phase_sums* sums = nullptr) {
    const int maxs = std::max(nsize, 0);
    std::vector<float> dy(static_cast<std::size_t>(maxs) + 1, 0.0f);
    float ycalc = 0.0f;
    qsx::record_factors(n);
    n_calc = 0;
    n_lamb = 0;
    int m = 0;
    int group_phase = 0; // the phase of the open group's lines, -1 when they mix phases
    const int npts = qp::npts(n);
    auto clear_deriv = [&] {
        for (int k = 1; k <= maxs; ++k) qp::deriv(k) = 0.0f;
    };
    for (int i = 1; i <= npts; ++i) {
        // 1. The line's phase.
        const int ph = qp::phas_obs(i, n);
        const int offset = atom_offset(ph);
        load_metric(ph, n);
        const bool active = qsx::half_active(ph, n);
        // 2. Its domains: only a phase that has them is scaled by fractions.
        const bool with_domains = qp::domains && qp::n_domains(ph) > 0;
        const qsx::domain_table dom = with_domains ? qsx::domain_fractions(ph, n) : qsx::domain_table{};
        // 4. Indices and scattering vector: the line's h k l, plus its
        // propagation vector, or the position of its entry in the satellite
        // list of a superspace phase.
        m3d::vec3_i ihh;
        m3d::vec3_sp hnn;
        const int kv = qp::ihkl(i, n);
        for (int j = 1; j <= 3; ++j) {
            ihh(j) = qp::hkl_obs(j, i, n);
            hnn(j) = static_cast<float>(ihh(j));
            if (!qp::gshubnikov(ph) && kv >= 1 && kv <= qp::pvk.ubound(2)) hnn(j) += qp::pvk(ph, kv, j);
        }
        if (qp::sup_spc(ph)) hnn = reflections_mod::harmonic_vector(i, n, ph);
        const float s2 = s_squared(hnn);
        clear_deriv();
        const float lambda = qp::jtyp(ph, n) == -1 ? qp::refs(i, 5, n) : qp::lamda(1, n);
        const int c = qp::icod(i, n);
        auto scale_of = [&](int code) { return qsx::code_scale(dom, with_domains, ph, n, code); };
        // 9. Scale and fraction derivatives of Fv for scale group (domain) g.
        auto scale_derivatives = [&](int g, float fv) {
            if (derivatives) qsx::scale_derivatives(dom, with_domains, ph, n, g, fv, maxs);
        };
        // 7. The line's own reflection.
        float s = 0.0f, t = 0.0f;
        bool half_term = false;
        int domain = 0;
        if (c != 0) {
            ++n_calc;
            float f2 = 0.0f;
            qsx::integ_seljbt(n, i, ph, qp::mltg(ph), qp::natom(ph), offset, qp::icet(ph), ihh, hnn, s2, f2);
            qp::ff(i, n) = f2;
            s = scale_of(c);
            domain = std::abs(c);
            reflections_mod::correct_int(n, i, ph, hnn, s2, lambda);
            for (int k = 1; k <= maxs; ++k) qp::deriv(k) *= s;
            scale_derivatives(std::abs(c), f2);
            if (derivatives)
                for (int k = 1; k <= maxs; ++k) dy[static_cast<std::size_t>(k)] += qp::deriv(k) * qp::corr(i, n);
            half_term = active;
        } else {
            qp::ff(i, n) = 0.0f;
            qp::corr(i, n) = 1.0f;
            if (active) {
                s = scale_of(half_code(i, n));
                domain = std::abs(half_code(i, n));
                half_term = true;
            }
        }
        // 8. The lambda/2 reflection 2h 2k 2l in the next slot after the lines.
        if (half_term && half_code(i, n) != 0) {
            ++m;
            ++n_lamb;
            const int r = npts + m;
            if (r > qp::maxreflx)
                qi::stop_cond(ktr::format("(a,i3,a,i8,a,i8,a)", " => Pattern #", n, ": no room for lambda/2 reflection",
                                          m, " after its ", npts, " lines: increase MaxREFLX"),
                              1);
            // The scale derivative of the code that scales the term: the
            // line's own, or its lambda/2 code when it has none (the term
            // depends on that scale as on any other).
            const qsx::half_term_type half{offset, lambda, s, false, domain};
            t = qsx::half_wavelength_term(n, ph, i, r, ihh, hnn, half, dom, with_domains, derivatives, maxs, dy);
        }
        // 10. The group sum.
        ycalc += s * (t + qp::ff(i, n) * qp::corr(i, n));
        group_phase = group_phase == 0 || group_phase == ph ? ph : -1;
        // 11. The closing test, by the threshold of the line's phase.
        const float fo = qp::fobs(i, n);
        const float sg = qp::sigm(i, n);
        auto drop = [&] {
            std::fill(dy.begin(), dy.end(), 0.0f);
            ycalc = 0.0f;
            group_phase = 0;
        };
        if (fo < qp::rmub(ph, n) * sg) {
            if (fo >= 0.0f) drop();
            continue;
        }
        if (c == 0) {
            // A closing line without scale code is not compared (as in the
            // report): the group ends with it.
            drop();
            continue;
        }
        float v = 0.0f, q = 1.0f;
        qsx::integ_variance(n, ph, fo, ycalc, sg, qp::refs(i, 4, n), v, q);
        const float wfac = qp::w_pat(n) * qp::rmua(ph, n) * q / v;
        if (out != nullptr) out->push_back({ph, i, fo, ycalc, wfac});
        if (sums != nullptr && group_phase == ph) {
            sums->obs[static_cast<std::size_t>(ph)] += fo;
            sums->calc[static_cast<std::size_t>(ph)] += ycalc;
        }
        if (derivatives && out == nullptr) {
            const float delta = fo - ycalc;
            for (int k = 1; k <= maxs; ++k) {
                const float tk = wfac * dy[static_cast<std::size_t>(k)];
                qp::vx(k) += delta * tk;
                for (int j = k; j <= maxs; ++j) qp::rjac(k, j) += tk * dy[static_cast<std::size_t>(j)];
            }
        }
        drop();
    }
    if (extinction_correction::extinc_error) qi::mess_cons(ktr::trim(extinction_correction::extinc_error_mess));
}

} // namespace

bool has_half(int n, int i) {
    const int ph = qp::phas_obs(i, n);
    return qsx::half_active(ph, n) && half_code(i, n) != 0;
}

int half_slots_needed(int n) {
    int m = 0;
    for (int i = 1; i <= qp::npts(n); ++i)
        if (has_half(n, i)) ++m;
    return m;
}

void calc_integ_intens_mp(int n, int nsize) { calculate(n, nsize, true, nullptr); }

std::vector<qsx::observation_type> mp_observations(int n) {
    std::vector<qsx::observation_type> out;
    calculate(n, 0, true, &out);
    return out;
}

void mp_scale_ratios(int n, krsl_text_records::array1<float>& ratio) {
    phase_sums sums;
    sums.obs.assign(static_cast<std::size_t>(qp::NPHT) + 1, 0.0);
    sums.calc = sums.obs;
    std::vector<qsx::observation_type> out;
    calculate(n, 0, true, &out, &sums);
    for (int ph = 1; ph <= qp::nphase && ph <= ratio.ubound(); ++ph) {
        const double c = sums.calc[static_cast<std::size_t>(ph)];
        if (c > 0.0 && ph >= ratio.lbound()) ratio(ph) = static_cast<float>(sums.obs[static_cast<std::size_t>(ph)] / c);
    }
}

void check_mp_setup(int n) {
    const int lines = qp::npts(n);
    const int halves = half_slots_needed(n);
    if (lines + halves <= qp::maxreflx) return;
    qi::stop_cond(ktr::format("(a,i3,a,i8,a,i8,a,i8,a)", " => Pattern #", n, ": no room for its ", halves,
                              " lambda/2 reflections after its ", lines, " lines (MaxREFLX =", qp::maxreflx,
                              "): increase MaxREFLX"),
                  1);
}

void set_up_ratios(int n, krsl_text_records::array1<float>& scales) {
    for (long ph = scales.lbound(); ph <= scales.ubound(); ++ph) scales(ph) = 1.0f;
    if (qi::cry_mphas(n)) {
        mp_scale_ratios(n, scales);
        return;
    }
    qsx::calc_integ_intens_nd(n, scales);
}

void calc_integ_intens_cycle(int n, int maxs) {
    if (qp::icryg == 4) {
        if (qp::itypdata(1, n) != 2) {
            qsx::calc_integ_intens_ndev(n);
            return;
        }
        ktr::array1<float> ratio("ratio", 1, qp::NPHT, 1.0f);
        qsx::calc_integ_intens_nd(n, ratio);
        return;
    }
    if (qp::ixunit(n) == 10) {
        qm_laue::calc_integ_intens_laue_cycle(n, maxs);
        return;
    }
    if (qi::cry_mphas(n)) {
        calc_integ_intens_mp(n, maxs);
        return;
    }
    if (qp::domains) qsx::calc_integ_intens_domains(n, maxs);
    else qsx::calc_integ_intens(n, maxs);
}

void check_integ_setup(int n) {
    // The set-up of a run (pattern 1 first): this run's file of badly fitted
    // reflections starts afresh, whatever an earlier run of the same process
    // wrote.
    if (n == 1) qsx::start_bad_reflections();
    if (qi::cry_pat(n) && qi::cry_mphas(n) && qp::ixunit(n) != 10) check_mp_setup(n);
    if (!qi::cry_pat(n) || qi::cry_mphas(n) || qp::ixunit(n) == 10) return;
    qsx::check_single_setup(n);
}

} // namespace qm_sxtal_mphas
