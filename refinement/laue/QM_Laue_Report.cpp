// qm_laue: the report of one phase of a Laue pattern: its R-factors and
// chi2 (after every cycle and at the end), the final reflection listing,
// the list of badly fitted reflections, the Fourier records, the profile
// list of the phase and the file of the correction factors of its
// measurements (see QM_Laue_Calc.h).
#include "laue/QM_Laue_Calc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "single_xtal/QM_Reflections_Merge.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "reflections/QM_Reflections.h"
#include "final/QM_Final_Calc_Out.h"
#include "final/QM_Final_Calc_Out_Pass.h"
#include "io/QM_Plot_Stop.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_laue {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qsx = qm_single_xtal;

namespace {

// Units by use: 7 takes the listing, 8 the closing results, 9 the Fourier records, 17 the profile
// list and 77 the badly fitted reflections.
constexpr int lst = 7;
constexpr int sum = 8;
constexpr int fou = 9;
constexpr int prf = 17;
constexpr int bad = 77;

// A record for a unit that is not open is dropped silently, so callers can write to the optional
// outputs without testing each one first.
void line(int u, std::string_view fmt, const auto&... args) {
    if (ktr::unit_opened(u)) ktr::write_fmt(u, fmt, args...);
}

// One reflection of the walk: its slot, own calculated and magnetic
// intensities, whether it is a member of a summation group (negative
// observation) and, for the one that closes an observation, the group's
// calculated sum, the difference over sigma and whether it counted.
struct laue_row_type {
    // Only the row that closes an observation gets gcal and ds; a member row keeps their zeros and
    // counted = false. ds keeps its sign, positive when the observation exceeds the calculated
    // sum.
    int r = 0;
    float ical = 0, imag = 0, gcal = 0, ds = 0;
    bool member = false, counted = false;
    int group_start = 0; // the first slot of the group (the walk goes downwards)
};

// The indices of slot r by the project's one decoder of the packed code.
reflections_mod::reflection_code_type code_of(int r, int n) { return reflections_mod::decode_irefs(qp::irefs(r, n)); }

std::string extra(int r, int n) { return "  " + ktr::trim(qp::extrasxinfo(r, n)); }

// Fourier records of one observation: the reflections of its group with a
// non-zero code, from its first slot down to the closing slot m.
void fourier_records(int n, int ph, int start, int m, float gobs, float gcal, float sigma,
                     const std::function<float(int)>& scale) {
    // Data of type 2 give no Fourier records at all, whatever the layout asked for.
    if (qp::itypdata(ph, n) == 2) return;
    // The observed intensity is shared among the overlapping reflections in proportion to their
    // calculated ones: with gobs 400 and gcal 100 the ratio is 2, and each fob is twice its foc. A
    // calculated sum of zero or less gives 1, so that fob equals foc.
    const float ratio = gcal > 0.0f ? std::sqrt(gobs / gcal) : 1.0f;
    const float sf = gobs != 0.0f ? sigma / (2.0f * gobs) * ratio : 0.0f;
    struct entry {
        reflections_mod::reflection_code_type c;
        float freal, fimag, foc, fob, phrd, sig, sintl;
    };
    // The entries are collected before anything is written, because a zero-code reflection met
    // later in the group still changes foc and sig of the entry before it.
    std::vector<entry> e;
    // Runs downwards like the walk of integ_output_laue, so start must not be below m.
    for (int j = start; j >= m; --j) {
        if (qp::icod(j, n) == 0) {
            if (!e.empty()) {
                e.back().foc = 0.0f;
                e.back().sig = 1.0f;
            }
            continue;
        }
        entry x;
        x.c = code_of(j, n);
        x.freal = qp::asfa(j, n);
        x.fimag = qp::bsfa(j, n);
        x.sintl = qp::refs(j, 4, n);
        // A negative squared amplitude is taken as zero, which keeps the root defined.
        x.foc = std::sqrt(std::max(qp::ff(j, n), 0.0f));
        x.fob = ratio * x.foc;
        // Radians to degrees: 1.5708 becomes 90.
        x.phrd = 57.29578f * qp::phasen(j, n);
        const float sc = scale(j) * qp::corr(j, n);
        // sig is never less than a thousandth of fob; a zero scale or correction leaves just that
        // floor instead of a division by zero.
        x.sig = std::max(0.001f * x.fob, sc != 0.0f ? sf / sc : 0.0f);
        e.push_back(x);
    }
    for (const auto& x : e) {
        // The magnitude of jfou selects the record layout; a value outside 1 to 5 writes nothing.
        switch (qp::magnitude(qp::jfou(n))) {
        case 1: line(fou, "(3i5,4f10.4)", x.c.h, x.c.k, x.c.l, x.foc, x.phrd, x.fob, x.sig); break;
        case 2: qm_final_calc_out::shelx_reflection_row(fou, x.c.h, x.c.k, x.c.l, x.fob, x.sig); break;
        case 3: line(fou, "(3i4,3f10.4,f8.5)", x.c.h, x.c.k, x.c.l, x.freal, x.fimag, x.fob, x.sintl); break;
        case 4: line(fou, "(3i4,3f12.4)", x.c.h, x.c.k, x.c.l, x.fob, x.foc, x.phrd); break;
        case 5: line(fou, "(3i4,5f14.6)", x.c.h, x.c.k, x.c.l, x.foc, x.phrd, x.fob, x.sig, x.sintl); break;
        default: break;
        }
    }
}

void write_correction_file(int n, int ph) {
    const std::string name = correction_file_name(n, ph);
    // The unit is searched for between 20 and 499, away from the fixed units of this report. A
    // negative result means none was found and is handled like a failed opening: a message, then
    // return without a file.
    const int u = ktr::find_free_unit(20, 499);
    if (u < 0 || ktr::open_unit(u, name, "replace", "rewind", "formatted", "write") != 0) {
        qi::output_not_written(" => The correction file " + name + " could not be opened" + qi::folder_in_the_way(name));
        return;
    }
    ktr::write_fmt(u, "(a)", "   h   k   l      Lambda        Flux   Absorption   Efficiency   Extinction");
    const auto& rows = measurement_factors(n, ph);
    // The measurements are held by constant reference, so an index list is sorted in their place.
    // Wavelengths 1.5, 0.9, 1.5 give the order 1, 0, 2: the stable sort keeps equal wavelengths in
    // their stored order.
    std::vector<int> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return rows[static_cast<std::size_t>(a)].wave < rows[static_cast<std::size_t>(b)].wave; });
    for (int i : order) {
        const auto& x = rows[static_cast<std::size_t>(i)];
        ktr::write_fmt(u, "(3i4,5f12.5)", x.h, x.k, x.l, x.wave, x.flux, x.abs, x.eff, x.ext);
    }
    ktr::close_unit(u);
}

} // namespace

// The name is built here alone, so that writing the file and any other reference to it agree.
std::string correction_file_name(int n, int ph) {
    return qi::output_name(qi::output_kind::laue_correction, n, ph);
}

// One walk over the slots of phase iph forms the sums and keeps a row per reflection; the listing
// and files are then written from those rows, and the factors come last. ipr 0 gives the short
// cycle report and ipr 1 the full final output; another value still updates the stored sums and
// factors but prints no results. The unweighted denominators sumif and sumif2, with their _f and
// _s parts, are only read here and must be filled beforehand.
void integ_output_laue(int n, int iph, int ipr, int icyc) {
    // 1. The scale of a reflection: with domains the phase scale times the
    // fraction of its domain (the last one the complement to 1).
    const qsx::domain_table dom = qsx::domain_fractions(iph, n);
    const int nd = dom.nd;
    auto scale = [&](int r) {
        // The sign of the code is ignored, so -3 and 3 both mean domain 3. With domains, a code
        // outside 1 to 24 gives scale zero, and the table is not read out of range.
        const int d = std::abs(qp::icod(r, n));
        if (nd != 0) return d >= 1 && d <= 24 ? dom.s0 * dom.x(d) : 0.0f;
        return qp::par(iph, laue_scale_slot(d), n);
    };
    // 2. The sums.
    qp::sumif2w(iph, n) = qp::sumif2w_f(iph, n) = qp::sumif2w_s(iph, n) = 0.0f;
    float d_f = 0, d_i = 0, w_d = 0, w_bare = 0, d_f_f = 0, d_i_f = 0, w_d_f = 0, d_f_s = 0, d_i_s = 0, w_d_s = 0;
    int first = 0, last = 0;
    qsx::phase_slots(n, iph, first, last);
    const bool simulation = qp::icryg == 4;
    const bool plotting = qp::lst2(n) == 4 && qp::iot(n) >= 0;
    int plotted = 0;
    // 4. The walk, from the last slot down to the first (reading order).
    std::vector<laue_row_type> rows;
    // A phase without slots may come with last below first; the clamp avoids a negative size
    // turning into a huge reservation.
    rows.reserve(static_cast<std::size_t>(std::max(last - first + 1, 0)));
    float gcal = 0.0f, maxds = 0.0f;
    int start = 0;
    // Example of a group: slots 5, 4, 3 with observations -1, -1, 50 and calculated 10, 15, 20.
    // Slots 5 and 4 become members; slot 3 closes the observation with gcal 45, delta 5 and
    // group_start 5.
    for (int m = last; m >= first; --m) {
        laue_row_type row;
        row.r = m;
        const float s = scale(m);
        // A zero code leaves both intensities at 0, so the reflection adds nothing to the sum of
        // its group.
        if (qp::icod(m, n) != 0) {
            row.ical = s * qp::corr(m, n) * qp::ff(m, n);
            // The magnetic part lies in the tail of bk, reflection m at maxpoint - maxreflx + m:
            // with 1000 and 200, reflection 3 is at 803.
            row.imag = s * qp::corr(m, n) * qp::bk(qp::maxpoint - qp::maxreflx + m, n);
            // This must come before the sign test below: in a simulation the calculated intensity
            // replaces the observation, including a negative group mark.
            if (simulation) qp::fobs(m, n) = row.ical;
        }
        gcal += row.ical;
        // Zero means that no group is open; the first slot after a closed observation starts the
        // next one.
        if (start == 0) start = m;
        row.group_start = start;
        if (qp::fobs(m, n) < 0.0f) {
            row.member = true;
            rows.push_back(row);
            continue;
        }
        const float gobs = qp::fobs(m, n), sigma = qp::sigm(m, n);
        const auto c = code_of(m, n);
        (void)c;
        const bool fundamental = !laue_satellite(m, n);
        // These defaults serve an excluded observation: with delta 0 and a finite v its ds comes
        // out as 0, and it cannot raise maxds.
        float delta = gobs - gcal, v = 1.0e20f, f = 1.0f;
        // With rmub 3 and sigma 10 an observation of 25 is left out and one of 30 counts. The code
        // tested is that of the closing slot, not those of the members.
        if (gobs < qp::rmub(iph, n) * sigma || qp::icod(m, n) == 0) {
            delta = 0.0f;
        } else {
            row.counted = true;
            // Points beyond the size of y are not plotted, but they still enter the sums.
            if (plotting && plotted < qp::y.ubound(1)) {
                ++plotted;
                qp::y(plotted, n) = gobs;
                qp::yc(plotted, n) = gcal;
                qp::txv(plotted, n) = qp::refs(m, 4, n);
            }
            // The RF difference is taken on amplitudes: gobs 100 and gcal 81 add 1 here, and 19 to
            // the intensity sum.
            const float df = std::fabs(std::sqrt(std::max(gobs, 0.0f)) - std::sqrt(std::fabs(gcal)));
            d_f += df;
            d_i += std::fabs(delta);
            (fundamental ? d_f_f : d_f_s) += df;
            (fundamental ? d_i_f : d_i_s) += std::fabs(delta);
            // With the chi2 variance factor of the calculation reported; the
            // next factor is the chi2 by the variances without a factor.
            double bare = 0.0, vc = 0.0;
            qsx::report_variance(n, iph, gobs, gcal, sigma, qp::refs(m, 4, n), bare, vc, f);
            v = static_cast<float>(vc);
            // With f 1, v 25, delta 10 and gobs 100, wd is 4 and wo is 400; alone they would give
            // an RF2w of 10 per cent.
            const float wd = f * delta * delta / v, wo = f * gobs * gobs / v;
            w_d += wd;
            w_bare += f * delta * delta / static_cast<float>(bare);
            qp::sumif2w(iph, n) += wo;
            if (fundamental) {
                w_d_f += wd;
                qp::sumif2w_f(iph, n) += wo;
            } else {
                w_d_s += wd;
                qp::sumif2w_s(iph, n) += wo;
            }
        }
        // The square of ds is the term wd of a counted observation, so large values in the listing
        // are the ones that dominate chi2.
        row.ds = delta * std::sqrt(f / v);
        row.gcal = gcal;
        maxds = std::max(maxds, std::fabs(row.ds));
        rows.push_back(row);
        // Sum and start are cleared together, otherwise the next observation would include this
        // group's reflections.
        gcal = 0.0f;
        start = 0;
    }
    // 3 and 4.4: the final listing and files, once the largest
    // difference over sigma is known.
    if (ipr == 1) {
        const bool profile = qp::pl_prf(n) != 0;
        if (profile) {
            // A profile list that cannot be opened stops the run, unlike the correction file,
            // whose failure is only reported.
            qi::openfile(11, n, -iph);
            if (qi::file_error) qi::stop_cond(ktr::trim(qi::file_error_mess), 1);
            std::string title = ktr::trim(qp::title);
            if (title.rfind("COMM", 0) == 0) title = title.substr(std::min<std::size_t>(4, title.size()));
            line(prf, "(a)", title);
            line(prf, "(2a)", " Sinthet/lamb       Gobs        Gcal      Sigma     DIF/Sigma  h   k   l   iv",
                 "        Additional information            ");
        }
        if (qp::magnitude(qp::jfou(n)) == 1 || qp::magnitude(qp::jfou(n)) == 2)
            line(fou, "(a,i3,1x,a30)", " Phase No.: ", iph, qp::phsnm(iph).view());
        line(lst, "(a,/,a,a)", " => Ical= scale*Corr*F2=scale*Lp*Flux*Abs*Eff*Ext*F2",
             "   h   k   l ivk   cod      Iobs         Ical       Ical(mag)",
             "     Dif/sig  Flux.Ext.Abs.Eff    Sinthet/lamb     Lambda ");
        // The order of the test matters: in a simulation the block of bad reflections is not even
        // opened.
        const bool with_bad = !simulation && qsx::open_bad_reflection_block(n, iph);
        if (with_bad) {
            line(bad, "(a,/,a)", "  => Ical= scale*Corr*F2=scale*Lp*Flux*Abs*Eff*Ext*F2",
                 "   h   k   l ivk   cod       Iobs          Ical       Dif/sig   ");
        }
        struct profile_entry {
            // In order: sin(theta)/lambda, observed, calculated sum, sigma and difference over
            // sigma. The sort below uses the first.
            float v[5];
            reflections_mod::reflection_code_type c;
            int ivk;
            std::string text;
        };
        std::vector<profile_entry> list;
        for (const auto& row : rows) {
            const int m = row.r;
            const auto c = code_of(m, n);
            // A member with a non-zero code is not marked even when its observation was left out;
            // the mark then stands on the closing row.
            const std::string exc = (qp::icod(m, n) == 0 || (!row.member && !row.counted)) ? " Excl" : "     ";
            // The vector column: the propagation vector of a satellite, or
            // the first non-zero harmonic index of a superspace entry.
            const int ivk = reflections_mod::reflection_harmonics(m, n, iph).column, cod = qp::icod(m, n);
            if (row.member) {
                line(lst, "(4i4,i6,13x,f13.4,f14.4,14x,f12.5,a,2f14.5,a)", c.h, c.k, c.l, ivk, cod, row.ical,
                     row.imag, qp::corr(m, n), exc, qp::refs(m, 4, n), qp::refs(m, 5, n), extra(m, n));
                continue;
            }
            const float gobs = qp::fobs(m, n);
            if (profile && row.counted) {
                profile_entry e{{qp::refs(m, 4, n), gobs, row.gcal, qp::sigm(m, n), row.ds}, c, ivk,
                                extra(m, n).substr(0, 60)};
                list.push_back(e);
            }
            // For this type two records are written, first the reflection's own intensities, then
            // the observation with its group sum. The list of bad reflections is filled in the
            // other branch only.
            if (qp::ipow(iph, n) == 1) {
                line(lst, "(4i4,i6,13x,f13.4,f14.4,14x,f12.5,a,2f14.5)", c.h, c.k, c.l, ivk, cod, row.ical, row.imag,
                     qp::corr(m, n), exc, qp::refs(m, 4, n), qp::refs(m, 5, n));
                line(lst, "(22x,2f13.4,14x,f14.4)", gobs, row.gcal, row.ds);
            } else {
                line(lst, "(4i4,i6,2f13.4,2f14.4,f12.5,a,2f14.5)", c.h, c.k, c.l, ivk, cod, gobs, row.ical, row.imag,
                     row.ds, qp::corr(m, n), exc, qp::refs(m, 4, n), qp::refs(m, 5, n));
                // The limit is relative to the worst fit of the phase: with maxds 5, rows above 3
                // in magnitude are listed. As the test is strict, a maxds of 0 lists none.
                if (with_bad && std::fabs(row.ds) > 0.60f * maxds)
                    line(bad, "(4i4,i6,2f13.4,f14.4)", c.h, c.k, c.l, ivk, cod, gobs, row.ical, row.ds);
            }
            // Member rows have already left the loop, so each group is written once, at its
            // closing row, with group_start leading back to its first slot.
            if (qp::jfou(n) != 0 && qp::icryg != 0)
                fourier_records(n, iph, row.group_start, m, gobs, row.gcal, qp::sigm(m, n), scale);
        }
        // 5.1 The profile list sorted by sin(theta)/lambda.
        if (profile) {
            std::stable_sort(list.begin(), list.end(),
                             [](const profile_entry& a, const profile_entry& b) { return a.v[0] < b.v[0]; });
            for (const auto& e : list)
                line(prf, "(f12.5,4f12.2,3i4,i5,a)", e.v[0], e.v[1], e.v[2], e.v[3], e.v[4], e.c.h, e.c.k, e.c.l,
                     e.ivk, ktr::trim(e.text));
        }
        if (with_bad && ktr::unit_opened(bad)) ktr::close_unit(bad);
        if (profile && ktr::unit_opened(prf)) ktr::close_unit(prf);
        // The merge waits for the last phase, when the records of the phases before it are already
        // on the unit.
        if (qp::jfou(n) == 5 && qp::icryg != 0 && iph == qp::nphase && ktr::unit_opened(fou)) {
            reflections_mod::merge_reflections(fou, 1);
            ktr::close_unit(fou);
        }
        if ((std::abs(qp::jbt(iph)) == 1 || std::abs(qp::jbt(iph)) == 5) && qp::merg_mag(iph)) {
            float rf = 0.0f;
            reflections_mod::merge_mag_reflections(n, iph, rf);
        }
    }
    // 5.2 The on-line plot.
    if (plotting && n == qp::n_pat_plot) {
        // The plot takes its number of points from npts, so the count of plotted observations
        // stands in for it during the call and the true value is put back.
        const int keep = qp::npts(n);
        qp::npts(n) = plotted;
        qm_plot_stop::plot_patterns(icyc);
        qp::npts(n) = keep;
    }
    // 5.4 The results (a zero denominator gives 0, as in the other
    // integrated-intensity reports).
    auto ratio = [](float num, float den) { return den != 0.0f ? 100.0f * num / den : 0.0f; };
    auto root_ratio = [](float num, float den) { return den > 0.0f ? 100.0f * std::sqrt(num / den) : 0.0f; };
    // With 120 observations, 20 parameters and a weighted sum of 150, chi2 is 1.5. Zero degrees of
    // freedom give 0 for both chi2 values.
    const int freedom = qp::nobserv(iph, n) - qp::npari(iph);
    const float chi = freedom != 0 ? w_d / static_cast<float>(freedom) : 0.0f;
    qsx::store_factor(iph, n, freedom != 0 ? w_bare / static_cast<float>(freedom) : 0.0f, chi);
    const float rf2w = root_ratio(w_d, qp::sumif2w(iph, n));
    const float rf = ratio(d_f, qp::sumif(iph, n));
    const float rf2 = ratio(d_i, qp::sumif2(iph, n));
    qp::r_braggs(iph, n) = rf2;
    float rf_f = 0, rf2_f = 0, rf2w_f = 0, rf_s = 0, rf2_s = 0, rf2w_s = 0;
    if (qp::nvk(iph) != 0) {
        // A subset whose amplitude sum does not exceed 1 keeps factors of 0, which avoids
        // meaningless percentages from an almost empty denominator.
        if (qp::sumif_f(iph, n) > 1.0f) {
            rf_f = ratio(d_f_f, qp::sumif_f(iph, n));
            rf2_f = ratio(d_i_f, qp::sumif2_f(iph, n));
            rf2w_f = root_ratio(w_d_f, qp::sumif2w_f(iph, n));
        }
        if (qp::sumif_s(iph, n) > 1.0f) {
            rf_s = ratio(d_f_s, qp::sumif_s(iph, n));
            rf2_s = ratio(d_i_s, qp::sumif2_s(iph, n));
            rf2w_s = root_ratio(w_d_s, qp::sumif2w_s(iph, n));
        }
    }
    // 7. The report texts.
    const bool single = std::abs(qp::ipow(iph, n)) < 2;
    const std::string fmtform =
        single ? "(' => Phase:',i3/' =>    RF2 -factor : ',g10.3/' =>    RF2w-factor : ',g10.3/ ' =>    RF  "
                 "-factor : ',g10.3/' =>    Chi2(Intens): ',g10.3)"
               : "(' => Phase:',i3/' =>    RF2 -factor : ',g10.3/' =>    RF2w-factor : ',g10.3/ ' =>    "
                 "Chi2(Intens): ',g10.3)";
    auto record = [&](int u) {
        if (single) line(u, fmtform, iph, rf2, rf2w, rf, chi);
        else line(u, fmtform, iph, rf2, rf2w, chi);
    };
    // During the cycles the factors go to the console and to the listing, while the satellite
    // factors go to the console alone.
    if (ipr == 0) {
        qi::message_cons(" => Phase:", iph, 0.0f, 1);
        qi::message_cons(" =>    RF2 -factor : ", 0, rf2, 2);
        qi::message_cons(" =>    RF2w-factor : ", 0, rf2w, 2);
        if (single) qi::message_cons(" =>    RF  -factor : ", 0, rf, 2);
        qi::message_cons(" =>    Chi2(Intens): ", 0, chi, 2);
        record(lst);
        if (single && qp::nvk(iph) != 0) {
            qi::message_cons(" => RF2-satellites : ", 0, rf2_s, 2);
            qi::message_cons(" => RF -satellites : ", 0, rf_s, 2);
        }
    } else if (ipr == 1) {
        line(lst, "(a)", "");
        for (int u : {lst, sum}) {
            line(u, "(a)", "     -----------------------------------------------------");
            line(u, "(a,i3)", "     R-Factors and Chi2 for Integrated Intensity Pattern #", n);
            line(u, "(a)", "     -----------------------------------------------------");
        }
        record(sum);
        record(lst);
        if (single && qp::nvk(iph) != 0) {
            const std::pair<const char*, float> fund[3] = {{" =>    RF2 - fundamental reflections: ", rf2_f},
                                                           {" =>    RF  - fundamental reflections: ", rf_f},
                                                           {" =>    RF2w- fundamental reflections: ", rf2w_f}};
            const std::pair<const char*, float> sat[3] = {{" =>    RF2 - satellite   reflections: ", rf2_s},
                                                          {" =>    RF  - satellite   reflections: ", rf_s},
                                                          {" =>    RF2w- satellite   reflections: ", rf2w_s}};
            // The arrays decay to pointers in this list and lose their length, so the inner loop
            // must state the 3 itself.
            for (const auto* set : {fund, sat})
                for (int u : {sum, lst})
                    for (int k = 0; k < 3; ++k) line(u, "(a,g10.3)", set[k].first, set[k].second);
        }
        // 8. The correction factors of the phase's measurements.
        write_correction_file(n, iph);
    }
}

} // namespace qm_laue
