// reflections_mod: merging of equivalent reflections (see QM_Reflections_Merge.h).
#include "single_xtal/QM_Reflections_Merge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "reflections/KRSL_Reflections_Utilities.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "reflections/QM_Reflections.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "io/QM_InOut_Outputs.h"

namespace reflections_mod {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

// Sorts the usable entries by stl and groups each with the later ones that lie in its merge_window
// and satisfy the caller's test. Each group is then averaged and the agreement factors are taken
// over the groups. What counts as equivalent is left to the caller: merge_reflections passes a
// symmetry test on the indices, merge_mag_reflections a comparison of calculated values. The
// caller's list is not changed; all positions in the result refer to res.sorted.
merge_result_type merge_equivalents(const std::vector<merge_entry_type>& list,
                                    const std::function<bool(const merge_entry_type&, const merge_entry_type&)>& equivalent) {
    merge_result_type res;
    res.n_read = static_cast<int>(list.size());
    for (const merge_entry_type& e : list) {
        // The weights below are 1/sigma^2, so a zero, negative, infinite or NaN sigma would spoil
        // a whole group; a NaN already fails the first comparison. Such entries are only counted.
        if (e.sigma > 0.0f && std::isfinite(e.sigma)) res.sorted.push_back(e);
        else ++res.n_left_out;
    }
    // The scan over b stops at the first entry outside the window, which is right only in
    // ascending stl. Being stable, the sort keeps the input order among equal stl, and that order
    // decides which entry leads a group and lends it its indices.
    std::stable_sort(res.sorted.begin(), res.sorted.end(),
                     [](const merge_entry_type& a, const merge_entry_type& b) { return a.stl < b.stl; });
    const int n = static_cast<int>(res.sorted.size());
    // Positions count from 1, here and in ini, fin and members, so code that indexes res.sorted
    // directly has to subtract 1.
    const auto at = [&](int pos) -> const merge_entry_type& { return res.sorted[static_cast<std::size_t>(pos - 1)]; };
    // For each position, the position of its group's first member; 0 means not yet grouped.
    std::vector<int> group(static_cast<std::size_t>(n) + 1, 0);
    for (int a = 1; a <= n; ++a) {
        if (group[static_cast<std::size_t>(a)] != 0) continue;
        merge_group_type g;
        g.ini = g.fin = a;
        g.members.push_back(a);
        group[static_cast<std::size_t>(a)] = a;
        // Both the window and the test refer to the first member a, not to the member found last,
        // so a group cannot drift along a chain of near neighbours and the test need not be
        // transitive.
        for (int b = a + 1; b <= n && std::fabs(at(b).stl - at(a).stl) <= merge_window; ++b) {
            // An entry that is taken or not equivalent is passed over without ending the scan.
            // Groups may therefore interleave: with members 3 and 5, ini is 3 and fin is 5
            // although position 4 belongs to another group.
            if (group[static_cast<std::size_t>(b)] != 0 || !equivalent(at(a), at(b))) continue;
            group[static_cast<std::size_t>(b)] = a;
            g.members.push_back(b);
            g.fin = b;
        }
        // The weighted mean, its sigma and the scatter of the members.
        for (int i : g.members) g.u += 1.0f / (at(i).sigma * at(i).sigma);
        // g.u must be complete before this loop, as it normalises the weights. For fobs 10 and 15
        // with sigma 1 and 2, u is 1.25, the normalised weights are 0.8 and 0.2, and the mean is
        // 11.
        for (int i : g.members) g.mean += (1.0f / (at(i).sigma * at(i).sigma)) / g.u * at(i).fobs;
        float s2 = 0.0f;
        for (int i : g.members) {
            const float d = g.mean - at(i).fobs;
            s2 += (1.0f / (at(i).sigma * at(i).sigma)) / g.u * d * d;
        }
        // The larger of the error expected from the sigmas and the observed weighted scatter. In
        // the example of 10 and 15 these are 1/sqrt(1.25) = 0.894 and sqrt(0.8 * 1 + 0.2 * 16) =
        // 2, so sigma becomes 2. A single member has no scatter and keeps its own sigma.
        g.sigma = std::max(1.0f / std::sqrt(g.u), std::sqrt(s2));
        res.groups.push_back(std::move(g));
    }
    float a_sum = 0.0f, b_sum = 0.0f, c_sum = 0.0f, d_sum = 0.0f, sig_sum = 0.0f;
    for (const merge_group_type& g : res.groups) {
        sig_sum += g.sigma;
        // Single reflections say nothing about internal agreement and stay out of both R factors,
        // but their sigma has already entered the average.
        if (g.members.size() < 2) continue;
        for (int i : g.members) {
            const merge_entry_type& e = at(i);
            // Counts every member of a multiple group, its first included: a pair adds 2, not 1.
            ++res.n_equivalent;
            const float d = g.mean - e.fobs;
            a_sum += std::fabs(d);
            b_sum += e.fobs;
            // Dividing by g.u normalises the weights within the group, so a group adds its
            // weighted mean square deviation here and its weighted mean square fobs to d_sum,
            // however many members it has.
            c_sum += (1.0f / g.u) * d * d / (e.sigma * e.sigma);
            d_sum += (1.0f / g.u) * (e.fobs / e.sigma) * (e.fobs / e.sigma);
        }
    }
    // The floor of 1 avoids a division by zero when no group has two members; both factors are
    // then 0. For the single pair 10 and 15 with mean 11, the sums are 5 and 25, giving 20 %; the
    // weighted factor is 100 * sqrt(4 / 125) = 17.9 %.
    res.r_internal = 100.0f * a_sum / std::max(1.0f, b_sum);
    res.r_weighted = 100.0f * std::sqrt(c_sum / std::max(1.0f, d_sum));
    res.average_sigma = res.groups.empty() ? 0.0f : sig_sum / static_cast<float>(res.groups.size());
    return res;
}

namespace {

// Both merges write their report on this one unit, so each has to close it before it ends.
constexpr int report_unit = 201;
constexpr int merged_unit = 15;

void heading_lines(int u) {
    ktr::write_fmt(u, "(a)", "");
    ktr::write_fmt(u, "(a)", "    DETAILED TREATMENT OF REFLECTIONS");
    ktr::write_fmt(u, "(a)", "    =================================");
    ktr::write_fmt(u, "(a)", "");
}

void final_heading(int u) {
    ktr::write_fmt(u, "(a)", "");
    ktr::write_fmt(u, "(a)", "  FINAL LIST OF UNIQUE REFLECTIONS");
    ktr::write_fmt(u, "(a)", "  ================================");
    ktr::write_fmt(u, "(a)", "");
}

// The detailed treatment: per group the detail lines of its members, the
// summary line and an empty record.  own_position: the member's own sorted
// position on its line, otherwise that of the group's first member.
void detailed_treatment(int u, const merge_result_type& m, bool own_position, bool with_ivk) {
    // Members are listed by position in m.sorted. The summary line takes its indices from the
    // first member, the one at g.ini.
    for (const merge_group_type& g : m.groups) {
        const merge_entry_type& f = m.sorted[static_cast<std::size_t>(g.ini - 1)];
        for (int i : g.members) {
            const merge_entry_type& e = m.sorted[static_cast<std::size_t>(i - 1)];
            const int pos = own_position ? i : g.ini;
            if (with_ivk)
                ktr::write_fmt(u, "(i5,3i4,i3,18x,2f12.3,12x,f10.4)", pos, e.h, e.k, e.l, e.ivk, e.fobs, e.sigma, e.stl);
            else
                ktr::write_fmt(u, "(i5,3i4,18x,2f12.3,12x,f10.4)", pos, e.h, e.k, e.l, e.fobs, e.sigma, e.stl);
        }
        // The true number of members; fin - ini + 1 can be larger, since other groups may lie
        // between.
        const int neqv = static_cast<int>(g.members.size());
        if (with_ivk)
            ktr::write_fmt(u, "(a,3i4,i3,3i6,2f12.3)", "   =>", f.h, f.k, f.l, f.ivk, neqv, g.ini, g.fin, g.mean, g.sigma);
        else
            ktr::write_fmt(u, "(a,3i4,3i6,2f12.3)", "   =>", f.h, f.k, f.l, neqv, g.ini, g.fin, g.mean, g.sigma);
        ktr::write_fmt(u, "(a)", "");
    }
}

void summary(int u, const merge_result_type& m) {
    ktr::write_fmt(u, "(a)", "");
    ktr::write_fmt(u, "(a,i6)", " => Number of reflections read               : ", m.n_read);
    if (m.n_left_out > 0)
        ktr::write_fmt(u, "(a,i6)", " => Reflections left out (no weight or scale) : ", m.n_left_out);
    // Counts all groups, those of a single reflection included.
    ktr::write_fmt(u, "(a,i6)", " => Number of valid independent   reflections: ", static_cast<int>(m.groups.size()));
    ktr::write_fmt(u, "(a,i6)", " => Number of equivalent          reflections: ", m.n_equivalent);
    ktr::write_fmt(u, "(a,f6.2)", " => R-internal for equivalent reflections (%): ", m.r_internal);
    ktr::write_fmt(u, "(a,f6.2)", " => R-weighted for equivalent reflections (%): ", m.r_weighted);
    ktr::write_fmt(u, "(a,f6.2)", " => Average sigfob  equivalent reflections   : ", m.average_sigma);
}

// Opens the report and writes its title. On false the user has been told and the unit is not open,
// so the callers put every later write to it under this result.
bool open_report(const std::string& name) {
    if (ktr::open_unit(report_unit, name, "replace", "rewind", "formatted", "write") != 0) {
        qi::output_not_written(" => The data-reduction report " + name + " could not be opened: no merge");
        return false;
    }
    ktr::write_fmt(report_unit, "(a)", " DATA REDUCTION FILE ");
    ktr::write_fmt(report_unit, "(a)", "");
    return true;
}

} // namespace

// Replaces the contents of the Fourier file on unit lun by its merged list. The whole file is read
// into memory before anything is written, because the same unit is rewound and overwritten
// afterwards.
void merge_reflections(int lun, int iph) {
    const std::string file = ktr::unit_name(lun);
    std::vector<merge_entry_type> list;
    ktr::rewind_unit(lun);
    std::string line;
    for (int no = 1; ktr::read_line(lun, line) == 0; ++no) {
        merge_entry_type e;
        // The columns are fixed and the calculated value and phase come before the observed one;
        // no serves only to name the faulty line in the message.
        if (ktr::read_fmt(line, "(3i4,5f14.6)", e.h, e.k, e.l, e.fcalc, e.phase, e.fobs, e.sigma, e.stl) != 0)
            qi::stop_cond(" => The Fourier file " + ktr::trim(file) + " does not read at line " + std::to_string(no) +
                              ": " + ktr::last_io_message(),
                          1);
        list.push_back(e);
    }
    const bool friedel = qp::jobtyp(1) != 0;
    const auto& group = qp::spgr(iph);
    // The symmetry test runs only on pairs already within merge_window in stl, which spares
    // comparing every reflection with every other.
    const merge_result_type m = merge_equivalents(list, [&](const merge_entry_type& a, const merge_entry_type& b) {
        krsl_math_3d::vec3_i ha, hb;
        ha(1) = a.h, ha(2) = a.k, ha(3) = a.l;
        hb(1) = b.h, hb(2) = b.k, hb(3) = b.l;
        return krsl_reflections_utilities::hkl_equivi(ha, hb, group, friedel);
    });

    const std::string name = qi::output_name(qi::output_kind::merge_report);
    const bool report = open_report(name);
    if (report) {
        krsl_crystallographic_symmetry::write_spacegroup(group, report_unit, true);
        krsl_crystal_metrics::write_crystal_cell(qp::cellp(iph), report_unit);
        heading_lines(report_unit);
        ktr::write_fmt(report_unit, "(a)",
                       "  No    h   k   l  NEqv   Ini   Fin     <Fobs2>       Sigma       Sin(theta)/lambda");
        detailed_treatment(report_unit, m, true, false);
        final_heading(report_unit);
        ktr::write_fmt(report_unit, "(a)",
                       "   h   k   l       Fobs        SigmaFobs       Fcalc       Phase   Sin(Theta)/Lambda");
    }
    // The Fourier file holds the merged list only.
    ktr::rewind_unit(lun);
    // One record per group, in ascending stl of the first members. Observed values are averaged,
    // while indices, fcalc and phase are those of the first member.
    for (const merge_group_type& g : m.groups) {
        const merge_entry_type& f = m.sorted[static_cast<std::size_t>(g.ini - 1)];
        // The layout differs from the one read above: the mean comes first, followed by fcalc and
        // phase, and sigma and stl go to the report only.
        ktr::write_fmt(lun, "(3i4,2f14.8,f12.4)", f.h, f.k, f.l, g.mean, f.fcalc, f.phase);
        if (report)
            ktr::write_fmt(report_unit, "(3i4,5f14.8)", f.h, f.k, f.l, g.mean, g.sigma, f.fcalc, f.phase, f.stl);
    }
    if (report) {
        summary(report_unit, m);
        ktr::close_unit(report_unit);
    }
}

// Cuts the last four characters, so the report name has to end in a dot and three letters;
// merge_mag_reflections puts ".mrg" back on this stem.
std::string merged_magnetic_stem(int iph, int ipat) {
    const std::string report = qi::output_name(qi::output_kind::merged_magnetic_report, ipat, iph);
    return report.substr(0, report.size() - 4);
}

// Finds the slots of the phase and passes them to the overload below. Phases fill the reflection
// arrays from the top end downwards: with maxreflx 1000 and 100 and 50 reflections, phase 1 holds
// 1000 to 901 and phase 2 holds 900 to 851.
void merge_mag_reflections(int ipat, int iph, float& rf) {
    int s = 0;
    for (int p = 1; p <= iph; ++p) s += qp::nobs(p, ipat);
    const int nref = qp::nobs(iph, ipat);
    const int base = std::max(0, qp::maxreflx - s);
    const int top = std::min(base + nref, qp::maxreflx);
    std::vector<int> slots;
    // Runs downwards from the top slot; among equal stl the higher slot therefore leads its group.
    for (int r = top; r >= base + 1; --r) slots.push_back(r);
    merge_mag_reflections(ipat, iph, slots, rf);
}

void merge_mag_reflections(int ipat, int iph, const std::vector<int>& slots, float& rf) {
    rf = 0.0f;
    std::vector<merge_entry_type> list;
    int no_scale = 0;
    // The scale the calculation applied: with twin domains the phase scale
    // times the fraction of the reflection's domain, else its scale group.
    const bool with_domains = qp::domains && qp::n_domains(iph) > 0;
    const qm_single_xtal::domain_table dom =
        with_domains ? qm_single_xtal::domain_fractions(iph, ipat) : qm_single_xtal::domain_table{};
    for (int r : slots) {
        merge_entry_type e;
        const reflection_code_type c = decode_irefs(qp::irefs(r, ipat));
        e.h = c.h, e.k = c.k, e.l = c.l;
        e.ivk = qp::ihkl(r, ipat);
        e.cod = qp::icod(r, ipat);
        e.fobs = qp::fobs(r, ipat);
        e.sigma = qp::sigm(r, ipat);
        e.stl = qp::refs(r, 4, ipat);
        // Without a scale code no calculated value on the observed scale can be formed, and the
        // grouping below depends on that value.
        if (e.cod == 0) {
            ++no_scale;
            continue;
        }
        e.fcalc = qp::ff(r, ipat) * qm_single_xtal::code_scale(dom, with_domains, iph, ipat, e.cod) * qp::corr(r, ipat);
        list.push_back(e);
    }
    // Equivalence is judged by the calculated value and not by the indices: two reflections merge
    // when they are close in stl and their scaled fcalc differ by less than 0.0001. The tolerance
    // is absolute, so fcalc must be final before this call.
    merge_result_type m = merge_equivalents(list, [](const merge_entry_type& a, const merge_entry_type& b) {
        return std::fabs(a.fcalc - b.fcalc) < 1.0e-4f;
    });
    // merge_equivalents saw only the entries with a scale; adding the others makes n_read the
    // number of slots again.
    m.n_read += no_scale;
    m.n_left_out += no_scale;

    const bool vk = qp::nvk(iph) != 0;
    const std::string stem = merged_magnetic_stem(iph, ipat);
    const bool report = open_report(stem + ".mrg");
    if (report) {
        heading_lines(report_unit);
        ktr::write_fmt(report_unit, "(a)",
                       vk ? "  No    h   k   l  ivk NEqv   Ini   Fin     <Fobs2>       Sigma       Sin(theta)/lambda"
                          : "  No    h   k   l   NEqv   Ini   Fin     <Fobs2>       Sigma       Sin(theta)/lambda");
        detailed_treatment(report_unit, m, false, vk);
        final_heading(report_unit);
        ktr::write_fmt(report_unit, "(a)",
                       vk ? "   h   k   l ivk        Fobs     SigmaFobs cod    Fcalc    SinT/L     h1      h2      h3"
                          : "   h   k   l     Fobs        SigmaFobs cod      Fcalc     Sin(Theta)/Lambda");
    }
    // The merged integrated-intensity file.
    if (ktr::unit_opened(merged_unit)) {
        // The unit may still be connected to a file from earlier work, so its records are written
        // out before the unit is reused.
        ktr::flush_unit(merged_unit);
        ktr::close_unit(merged_unit);
    }
    const std::string merged = qi::output_name(qi::output_kind::merged_magnetic_intensities, ipat, iph);
    const bool file = ktr::open_unit(merged_unit, merged, "replace", "rewind", "formatted", "write") == 0;
    if (!file) qi::output_not_written(" => The merged file " + merged + " could not be opened");
    if (file) {
        ktr::write_fmt(merged_unit, "(a)", ktr::trim(qp::title));
        // The second record of the file is itself a format, with a fourth integer for the vector
        // number when the phase has propagation vectors.
        ktr::write_fmt(merged_unit, "(a)", vk ? "(4i4,2f13.4,i3,4f8.4)" : "(3i4,2f13.4,i3,4f8.4)");
        if (qp::ub_given(iph)) {
            ktr::write_fmt(merged_unit, "(a)", "!  Lambda  Itypdata  iPow  polarp  polarm  UB_mat ");
            // The closing 1 stands under the UB_mat heading, and the three rows of the matrix
            // follow it.
            ktr::write_fmt(merged_unit, "(f8.4,2i8,2f10.5,i5)", qp::r_lambda(iph, ipat), qp::itypdata(iph, ipat),
                           qp::ipow(iph, ipat), qp::polarp(ipat), qp::polarm(ipat), 1);
            for (int i = 1; i <= 3; ++i)
                ktr::write_fmt(merged_unit, "(3f9.4)", qp::ub_mat(i, 1, iph), qp::ub_mat(i, 2, iph), qp::ub_mat(i, 3, iph));
        } else {
            ktr::write_fmt(merged_unit, "(a)", "!  Lambda  Itypdata  iPow ");
            ktr::write_fmt(merged_unit, "(f8.4,2i8)", qp::r_lambda(iph, ipat), qp::itypdata(iph, ipat),
                           qp::ipow(iph, ipat));
        }
        if (vk) {
            ktr::write_fmt(merged_unit, "(i5)", qp::nvk(iph));
            for (int j = 1; j <= qp::nvk(iph); ++j)
                ktr::write_fmt(merged_unit, "(i5,3f10.5)", j, qp::pvk(iph, j, 1), qp::pvk(iph, j, 2), qp::pvk(iph, j, 3));
        }
    }
    float num = 0.0f, den = 0.0f;
    for (const merge_group_type& g : m.groups) {
        const merge_entry_type& f = m.sorted[static_cast<std::size_t>(g.ini - 1)];
        // These sums run over every group, including those that the fcalc limit below keeps out of
        // the merged file.
        num += std::fabs(g.mean - f.fcalc);
        den += g.mean;
        // The satellite's position; a vector number the phase lacks adds nothing.
        float hh[3] = {static_cast<float>(f.h), static_cast<float>(f.k), static_cast<float>(f.l)};
        // The index is checked against the number of vectors and the array bound. For example,
        // indices 1 0 1 with the vector (0, 0.5, 0) give the position 1 0.5 1.
        if (vk && f.ivk >= 1 && f.ivk <= std::min<long>(qp::nvk(iph), qp::pvk.ubound(2)))
            for (int j = 0; j < 3; ++j) hh[j] += qp::pvk(iph, f.ivk, j + 1);
        if (report) {
            if (vk)
                ktr::write_fmt(report_unit, "(4i4,2f13.4,i3,2f10.4,3f8.2)", f.h, f.k, f.l, f.ivk, g.mean, g.sigma, f.cod,
                               f.fcalc, f.stl, hh[0], hh[1], hh[2]);
            else
                ktr::write_fmt(report_unit, "(3i4,2f13.4,i3,2f8.4)", f.h, f.k, f.l, g.mean, g.sigma, f.cod, f.fcalc,
                               f.stl);
        }
        // Groups with a calculated value of 0.01 or less appear in the report but not in the
        // merged file.
        if (file && f.fcalc > 0.01f) {
            if (vk)
                ktr::write_fmt(merged_unit, "(4i4,2f13.4,i3,f8.2,f8.4,3f8.2)", f.h, f.k, f.l, f.ivk, g.mean, g.sigma,
                               f.cod, f.fcalc, f.stl, hh[0], hh[1], hh[2]);
            else
                ktr::write_fmt(merged_unit, "(3i4,2f13.4,i3,2f8.4)", f.h, f.k, f.l, g.mean, g.sigma, f.cod, f.fcalc,
                               f.stl);
        }
    }
    // In percent, with a floor against a zero sum; no groups give 0. Means of 10 and 20 against
    // calculated 9 and 22 give 100 * 3 / 30 = 10.
    rf = 100.0f * num / std::max(1.0e-4f, den);
    if (report) {
        summary(report_unit, m);
        ktr::write_fmt(report_unit, "(a,f6.2)", " => RF-factor (obs-calc) after averaging     : ", rf);
        ktr::close_unit(report_unit);
    }
}

} // namespace reflections_mod
