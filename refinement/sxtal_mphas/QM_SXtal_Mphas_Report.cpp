// qm_sxtal_mphas: the report of a multiphase single-crystal pattern
// (integ_output_mp; see QM_SXtal_Mphas.h): the calculated intensity of
// every line and observation from the values the calculation left, the
// R-factors and chi2 of the pattern, the RF2 of every phase by its share of
// each observation, the line listing and the profile file; the merged
// magnetic reflections of a phase that asks for them (MAG_MERGE).
#include "sxtal_mphas/QM_SXtal_Mphas.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_Plot_Stop.h"
#include "reflections/QM_Reflections.h"
#include "single_xtal/QM_Reflections_Merge.h"

namespace qm_sxtal_mphas {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qsx = qm_single_xtal;

namespace {

constexpr int lst = 7;
constexpr int sum = 8;
constexpr int prf = 17;

void line(int u, const std::string& fmt, auto&&... args) {
    if (ktr::unit_opened(u)) ktr::write_fmt(u, fmt, args...);
}

struct profile_entry {
    float v[5];
    std::string text;
};

// The twelve magnetic columns of line i: the magnetic structure factor
// (x, y, z, real and imaginary parts) and the vector MP = (MC - (MC.ER) ED)
// scaled back by a, b, c, with MC the structure factor divided by a, b, c,
// ER = s h and ED = GR ER.
std::vector<float> magnetic_columns(int n, int i, int ph, const double hr[3]) {
    std::vector<float> v(12, 0.0f);
    if (qp::mhv.size() == 0 || i > qp::mhv.ubound(2)) return v;
    const auto& cell = qp::cellp(ph);
    double abc[3];
    for (int j = 0; j < 3; ++j) abc[j] = cell.cell_par(j + 1);
    std::complex<double> mc[3];
    for (int j = 1; j <= 3; ++j) {
        const std::complex<float> c = qp::mhv(j, i, n);
        v[static_cast<std::size_t>(2 * (j - 1))] = c.real();
        v[static_cast<std::size_t>(2 * (j - 1) + 1)] = c.imag();
        mc[j - 1] = abc[j - 1] > 0.0 ? std::complex<double>(c.real(), c.imag()) / abc[j - 1] : 0.0;
    }
    const double s = qp::refs(i, 4, n);
    double er[3], ed[3];
    for (int j = 0; j < 3; ++j) er[j] = s * hr[j];
    for (int j = 0; j < 3; ++j) {
        ed[j] = 0.0;
        for (int k = 0; k < 3; ++k) ed[j] += cell.GR(j + 1, k + 1) * er[k];
    }
    std::complex<double> q = 0.0;
    for (int j = 0; j < 3; ++j) q += mc[j] * er[j];
    for (int j = 0; j < 3; ++j) {
        const std::complex<double> mp = (mc[j] - q * ed[j]) * abc[j];
        v[static_cast<std::size_t>(6 + 2 * j)] = static_cast<float>(mp.real());
        v[static_cast<std::size_t>(7 + 2 * j)] = static_cast<float>(mp.imag());
    }
    return v;
}

void heading(int n) {
    line(lst, "(a)", " --------------------------------------------------");
    line(lst, "(a,i2)", " Multiphase integrated intensities for pattern #", n);
    line(lst, "(a)", " --------------------------------------------------");
    line(lst, "(a)", " => F2cal= scale*Corr*F2");
    bool vectors = false;
    for (int k = 1; k <= qp::NPHT; ++k) vectors = vectors || qp::nvk(k) != 0;
    const char* rest[3] = {"     Dif/sig   Extinction(y)      Sinthet/lamb  Lambda/2-Contr",
                           "    RMsFx       IMsFx       RMsFy       IMsFy       RMsFz       IMsFz",
                           "         RMiVx       IMiVx       RMiVy       IMiVy       RMiVz       IMiVz"};
    if (vectors) {
        line(lst, "(a,a,a,a)", "   h   k   l ivk   Phase  dom      F2obs         F2cal      F2cal(mag)", rest[0], rest[1],
             rest[2]);
    } else {
        line(lst, "(a)", " => Code=0 -> pure nuclear, Code=1 -> pure magnetic, Code=2 -> nuclear and magnetic ");
        line(lst, "(a,a,a,a)", "   h   k   l Code  Phase  dom      F2obs         F2cal      F2cal(mag)", rest[0], rest[1],
             rest[2]);
    }
}

void open_profile(int n) {
    qi::openfile(11, n, 1);
    if (qi::file_error) qi::stop_cond(ktr::trim(qi::file_error_mess), 1);
    std::string title = ktr::trim(qp::title);
    if (title.rfind("COMM", 0) == 0) title = title.substr(4);
    line(prf, "(a)", title);
    line(prf, "(a)", "sx_multiphase ");
    line(prf, "(a)",
         " Sinthet/lamb       Gobs        Gcal      Sigma     DIF/Sigma   Contributing Reflections (h k l Phase Domain)");
}

// The summary record of the pattern on unit u.
void factor_record(int u, int n, const mp_factors_type& f) {
    const std::string fmt = "(' => Pattern:',i3/' =>    RF2 -factor : ',g10.3/' =>    RF2w-factor : ',g10.3/ "
                            "' =>    RF  -factor : ',g10.3/' =>    Chi2(Intens): ',g10.3/' =>  N_eff Reflect.: ',i6,"
                            "' with I >',f6.2,' sigma',/,' => Total number of calculated reflections (Lambda)  : ',i8,"
                            "/,' => Total number of calculated reflections (Lambda/2): ',i8)";
    line(u, fmt, n, f.rf2, f.rf2w, f.rf, f.chi2, f.neff, f.threshold, n_calc, n_lamb);
    if (f.freedom <= 0)
        line(u, "(a,i6,a,i6,a)", " => Chi2 not defined: ", f.neff, " observations for ", qp::maxs,
             " refined parameters (shown as 0)");
}

} // namespace

void integ_output_mp(int n_pat, int ipr, int icyc) {
    const int n = n_pat;
    const int npts = qp::npts(n);
    const bool final_report = ipr == 1;
    const bool lists = final_report && qp::pl_prf(n) != 0 && qp::iot(n) != -2;
    // 1. The heading of the final report and the profile file.
    if (final_report) {
        heading(n);
        if (qp::pl_prf(n) != 0) open_profile(n);
    }
    // 2. The sums.
    double s_f = 0, s_i = 0, d_f = 0, d_i = 0, w_i = 0, w_d = 0, w_bare = 0;
    std::vector<double> icalc(static_cast<std::size_t>(qp::NPHT) + 1, 0.0), suma(icalc), deltak(icalc);
    std::vector<bool> present(icalc.size(), false);
    std::vector<profile_entry> entries;
    const bool plotting = qp::magnitude(qp::lst2(n)) == 4 && qp::iot(n) >= 0;
    int plotted = 0, neff = 0, obs_count = 0, m = 0;
    double gcal = 0.0;
    for (int i = 1; i <= npts; ++i) {
        // 3.1. The line's phase and its domains.
        const int ph = qp::phas_obs(i, n);
        present[static_cast<std::size_t>(ph)] = true;
        const bool with_domains = qp::domains && qp::n_domains(ph) > 0;
        const qsx::domain_table dom = with_domains ? qsx::domain_fractions(ph, n) : qsx::domain_table{};
        auto scale_of = [&](int code) { return qsx::code_scale(dom, with_domains, ph, n, code); };
        // 3.2. Indices: h k l and the fourth column (vector number or
        // contribution code), or the 3 + d indices of a superspace line; the
        // position of the reflection, of a superspace line h + m1 q1 + ...
        const int kv = qp::ihkl(i, n);
        const bool ssp = qp::sup_spc(ph);
        const int d = ssp ? std::clamp(qp::kinfo(ph).nk, 1, 3) : 1;
        std::vector<int> idx;
        for (int j = 1; j <= 3; ++j) idx.push_back(qp::hkl_obs(j, i, n));
        if (ssp)
            for (int j = 4; j <= 3 + d; ++j) idx.push_back(j <= qp::hkl_obs.ubound(1) ? qp::hkl_obs(j, i, n) : 0);
        else
            idx.push_back(kv);
        double hr[3];
        for (int j = 0; j < 3; ++j) {
            hr[j] = qp::hkl_obs(j + 1, i, n);
            if (!qp::gshubnikov(ph) && kv >= 1 && kv <= qp::pvk.ubound(2)) hr[j] += qp::pvk(ph, kv, j + 1);
        }
        if (ssp) {
            const krsl_math_3d::vec3_sp hnn = reflections_mod::harmonic_vector(i, n, ph);
            for (int j = 0; j < 3; ++j) hr[j] = hnn(j + 1);
        }
        // 3.3, 3.4. Scale and calculated values of the line.
        const int code = qp::icod(i, n);
        const bool active = qsx::half_active(ph, n);
        float s = scale_of(code);
        double f2cal = 0.0, f2mag = 0.0, half = 0.0;
        std::string exc = "     ";
        if (has_half(n, i)) ++m;
        if (code == 0 && !active) {
            exc = " Excl";
        } else {
            if (code == 0) s = scale_of(qp::iww(i, n));
            if (has_half(n, i)) {
                const int r = npts + m;
                if (r <= qp::maxreflx) half = static_cast<double>(qp::par(ph, 35, n)) * s * qp::corr(r, n) * qp::ff(r, n);
            }
            f2cal = static_cast<double>(s) * qp::corr(i, n) * qp::ff(i, n) + half;
            f2mag = static_cast<double>(s) * qp::corr(i, n) * qp::bk(qp::maxpoint - qp::maxreflx + i, n);
        }
        // 3.5. The group and the phase's share in it.
        gcal += f2cal;
        icalc[static_cast<std::size_t>(ph)] += qp::mag_only(ph) ? f2mag : f2cal;
        const float stl = qp::refs(i, 4, n);
        auto line_record = [&] {
            if (!final_report) return;
            const std::vector<float> mc = magnetic_columns(n, i, ph, hr);
            // A superspace line keeps its values in the columns of one
            // modulation vector: 4 blanks fewer per further index.
            const std::string fmt = "(" + std::to_string(idx.size()) + "i4,2i6," +
                                    std::to_string(13 - 4 * (static_cast<int>(idx.size()) - 4)) +
                                    "x,f13.4,f14.4,14x,f12.5,a,2f14.5,2x,6f12.5,2x,6f12.5)";
            line(lst, fmt, idx, ph, code, static_cast<float>(f2cal), static_cast<float>(f2mag), qp::corr(i, n), exc,
                 stl, static_cast<float>(half), mc);
        };
        // 3.7. A contributing line.
        const float fo = qp::fobs(i, n);
        if (fo < 0.0f) {
            line_record();
            continue;
        }
        // 3.8. A closing line.
        ++obs_count;
        const float sg = qp::sigm(i, n);
        double delta = fo - gcal;
        const double ratio = gcal >= 0.001 ? fo / gcal : 0.0;
        for (int k = 1; k <= qp::nphase; ++k) {
            deltak[static_cast<std::size_t>(k)] += std::fabs(1.0 - ratio) * icalc[static_cast<std::size_t>(k)];
            suma[static_cast<std::size_t>(k)] += ratio * icalc[static_cast<std::size_t>(k)];
        }
        exc = " Excl";
        double ds = 0.0;
        if (fo < qp::rmub(ph, n) * sg || code == 0) {
            delta = 0.0;
        } else {
            ++neff;
            if (plotting && plotted < qp::y.ubound(1)) {
                ++plotted;
                qp::y(plotted, n) = fo;
                qp::yc(plotted, n) = static_cast<float>(gcal);
                qp::txv(plotted, n) = stl;
            }
            s_f += std::sqrt(fo);
            s_i += fo;
            d_f += std::fabs(std::sqrt(fo) - std::sqrt(std::fabs(gcal)));
            d_i += std::fabs(delta);
            // The weight of the calculation (one rule for both), with the
            // variance factor that calculation applied; the chi2 kept as the
            // next factor is that of the variances without a factor, so that
            // a second report of the same calculation, or the next cycle,
            // does not divide by a factor this report stored.
            double bare = 0.0, vc = 0.0;
            float q = 1.0f;
            qsx::report_variance(n, ph, fo, static_cast<float>(gcal), sg, stl, bare, vc, q);
            w_i += q * static_cast<double>(fo) * fo / vc;
            w_d += q * delta * delta / vc;
            w_bare += q * delta * delta / bare;
            ds = delta * std::sqrt(q / vc);
            exc = "     ";
        }
        if (lists) {
            profile_entry e;
            e.v[0] = stl;
            e.v[1] = fo;
            e.v[2] = static_cast<float>(gcal);
            e.v[3] = sg;
            e.v[4] = static_cast<float>(ds);
            const std::string info = obs_count <= qp::extrasxinfo.ubound(1) ? std::string(qp::extrasxinfo(obs_count, n)) : "";
            e.text = ("  " + info).substr(0, 180);
            entries.push_back(e);
        }
        line_record();
        if (final_report) line(lst, "(28x,2f13.4,14x,f14.4)", fo, static_cast<float>(gcal), static_cast<float>(ds));
        std::fill(icalc.begin(), icalc.end(), 0.0);
        gcal = 0.0;
    }
    // 4. The profile file, the plot hook, the merged magnetic reflections.
    if (lists) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const profile_entry& a, const profile_entry& b) { return a.v[0] < b.v[0]; });
        for (const auto& e : entries)
            line(prf, "(f12.5,4f12.2,a)", e.v[0], e.v[1], e.v[2], e.v[3], e.v[4], "  " + ktr::trim(e.text));
    }
    if (plotting && n == qp::n_pat_plot) {
        qp::npts(n) = plotted;
        qm_plot_stop::plot_patterns(icyc);
        qp::npts(n) = npts;
    }
    if (final_report) {
        if (qp::pl_prf(n) != 0 && ktr::unit_opened(prf)) ktr::close_unit(prf);
        const int last = npts >= 1 ? static_cast<int>(qp::phas_obs(npts, n)) : 0;
        if (last >= 1 && (std::abs(qp::jbt(last)) == 1 || std::abs(qp::jbt(last)) == 5) && qp::merg_mag(last)) {
            // The lines of that phase, in line order: the phases of a
            // multiphase pattern share its lines 1 .. npts, in no blocks.
            std::vector<int> slots;
            for (int i = 1; i <= npts; ++i)
                if (qp::phas_obs(i, n) == last) slots.push_back(i);
            float rf = 0.0f;
            reflections_mod::merge_mag_reflections(n, last, slots, rf);
        }
    }
    // 5. The results; a sum without terms gives 0, and a chi2 without
    // degrees of freedom 0 with a line saying so.
    mp_factors_type f;
    f.neff = neff;
    f.freedom = neff - qp::maxs;
    f.threshold = npts >= 1 ? qp::rmub(qp::phas_obs(1, n), n) : 0.0f;
    f.chi2 = f.freedom > 0 ? static_cast<float>(w_d / f.freedom) : 0.0f;
    f.rf2w = w_i > 0.0 ? static_cast<float>(100.0 * std::sqrt(w_d / w_i)) : 0.0f;
    f.rf = s_f > 0.0 ? static_cast<float>(100.0 * d_f / s_f) : 0.0f;
    f.rf2 = s_i > 0.0 ? static_cast<float>(100.0 * d_i / s_i) : 0.0f;
    mp_factors = f;
    qp::chi2(n) = f.chi2;
    for (int k = 1; k <= qp::nphase; ++k) {
        const double share = suma[static_cast<std::size_t>(k)];
        qp::r_braggs(k, n) = share > 0.0 ? static_cast<float>(100.0 * deltak[static_cast<std::size_t>(k)] / share) : 0.0f;
        // The chi2 of the pattern (by the variances without a factor) is the
        // variance factor of its phases.
        if (present[static_cast<std::size_t>(k)])
            qsx::store_factor(k, n, f.freedom > 0 ? static_cast<float>(w_bare / f.freedom) : 0.0f, f.chi2);
    }
    // 6. The texts.
    auto phase_records = [&] {
        for (int k = 1; k <= qp::nphase; ++k) {
            if (qp::jcontr(k, n) == 0) continue;
            line(lst, "(a,i3,a,g10.3)", " => Phase:", k, ":  'RF2'-factor: ", qp::r_braggs(k, n));
            if (!(suma[static_cast<std::size_t>(k)] > 0.0))
                line(lst, "(a,i3,a)", " => Phase:", k, ": no observed share in this pattern, 'RF2' shown as 0");
        }
    };
    if (ipr == 0) {
        qi::message_cons(" => Pattern:", n, 0.0f, 1);
        qi::message_cons(" =>    RF2 -factor  : ", 0, f.rf2, 2);
        qi::message_cons(" =>    RF2w-factor  : ", 0, f.rf2w, 2);
        qi::message_cons(" =>    RF  -factor  : ", 0, f.rf, 2);
        qi::message_cons(" =>    Chi2(Intens) : ", 0, f.chi2, 2);
        qi::message_cons(" => Tot. Calc. Refl.: ", n_calc, 0.0f, 1);
        qi::message_cons(" => Num Observations: ", f.neff, f.threshold, 3, "* sigma < Int");
        factor_record(lst, n, f);
        for (int k = 1; k <= qp::nphase; ++k) {
            if (qp::jcontr(k, n) == 0) continue;
            qi::message_cons(" => Phase:", k, 0.0f, 1);
            qi::message_cons(" => 'RF2'-factor : ", 0, qp::r_braggs(k, n), 2);
        }
        phase_records();
    } else if (ipr == 1) {
        for (int u : {lst, sum}) {
            line(u, "(a)", "");
            line(u, "(a)", "     -----------------------------------------------------");
            line(u, "(a,i3)", "     R-Factors and Chi2 for Integrated Intensity Pattern #", n);
            line(u, "(a)", "     -----------------------------------------------------");
        }
        factor_record(sum, n, f);
        factor_record(lst, n, f);
        phase_records();
    }
}

} // namespace qm_sxtal_mphas
