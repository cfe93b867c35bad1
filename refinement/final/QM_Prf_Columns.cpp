// qm_prf: the column profile file (Prf 3 and -3) and the special profile of
// an annealing run.  Tab-separated columns that spreadsheets and plotting
// programs reading column tables take as they stand: a header, one line per
// point (abscissa, observed, calculated, the difference lowered by a quarter
// of the scaled maximum, the background lowered by a quarter of the smallest
// background) and one line per reflection with its position, a tick height
// that tells its phase and its indices.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "final/QM_Prf.h"
#include "model/QM_Globals.h"
#include "reflections/QM_Reflections.h"
#include "calc/QM_Profil_Background.h"

namespace qm_prf {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

namespace {

const std::string blank8(8, ' ');

// The title part of the first record: a title that begins with "COMM" in
// upper case loses those four letters.
std::string title_part() {
    const std::string_view t = qp::title.view();
    return ktr::trim(t.substr(0, 4) == "COMM" ? t.substr(4) : t);
}

std::string point_layout(int decimals) {
    return "(f12.4,4(a,f8." + std::to_string(decimals) + "))";
}

// The counts record(s): reflections and vectors of each phase, then the
// number of excluded regions; width 6 (standard) or 5 (merged).
void counts(int l, int width) {
    const int n = qp::nphase;
    const std::string w = std::to_string(width);
    auto values = [&](int first, int last, bool regions) {
        std::vector<int> v;
        for (int p = first; p <= last; ++p) v.push_back(qp::num_refl(p, l));
        for (int p = first; p <= last; ++p) v.push_back(qp::nvk(p));
        if (regions) v.push_back(qp::nexcrg(l));
        return v;
    };
    if (n <= 8) {
        ktr::write_fmt(prf_unit, "(17i" + w + ")", values(1, n, true));
    } else {
        ktr::write_fmt(prf_unit, "(16i" + w + ")", values(1, 8, false));
        ktr::write_fmt(prf_unit, "(17i" + w + ")", values(9, n, true));
    }
}

// Header records 1 to 6.  merged: the layout of the merged variant.
void header(int l, int vectors, bool merged) {
    const auto& cell = qp::cellp(1);
    CELL_SP_STRING = "";
    const std::string spgr = "   SPGR: " + std::string(qp::symb(1).view()) + "   TEMP:  ";
    if (merged)
        ktr::write_text(CELL_SP_STRING, "(a,3f10.5,3f10.4,a,f8.2)", "  CELL: ", cell.cell_par, cell.cell_ang, spgr,
                        qp::tsamp(1));
    else
        // The chi2 in its eight columns with fewer decimals or an exponent
        // where F8.4 would give asterisks (a chi2 of 1000 or more).
        ktr::write_text(CELL_SP_STRING, "(a,a,a,3f10.5,3f10.4,a,f8.2)", " Chi2:", ktr::fixed_field(qp::chi2(l), 8, 4),
                        "  CELL: ", cell.cell_par, cell.cell_ang, spgr, qp::tsamp(1));
    ktr::write_line(prf_unit, title_part() + "  " + CELL_SP_STRING.trimmed());

    if (qp::ixunit(l) == 0)
        ktr::write_fmt(prf_unit, "(i3,i7,5f12.5,i5)", qp::nphase, qp::npts(l), qp::lamda(1, l), qp::lamda(2, l),
                       qp::glb(1, l), qp::glb(2, l), qp::glb(3, l), qp::ixunit(l));
    else
        ktr::write_fmt(prf_unit, "(i3,i7,5f12.5,i5)", qp::nphase, qp::npts(l), qp::lamda(1, l), qp::lamda(2, l),
                       qp::glb(1, l) + qp::zero_i(l), qp::dtt1(l), qp::dtt2(l), qp::ixunit(l));
    counts(l, merged ? 5 : 6);

    if (vectors != 0)
        for (int p = 1; p <= qp::nphase; ++p) {
            if (!merged && qp::sup_spc(p)) {
                for (int v = 1; v <= qp::kinfo(p).nk; ++v)
                    ktr::write_fmt(prf_unit, "(3f10.5,a)", qp::pvk(p, v, 1), qp::pvk(p, v, 2), qp::pvk(p, v, 3),
                                   "superspace   ");
                continue;
            }
            for (int v = 1; v <= qp::nvk(p); ++v) {
                if (merged)
                    ktr::write_fmt(prf_unit, "(3f10.5)", qp::pvk(p, v, 1), qp::pvk(p, v, 2), qp::pvk(p, v, 3));
                else
                    ktr::write_fmt(prf_unit, "(3f10.5,a)", qp::pvk(p, v, 1), qp::pvk(p, v, 2), qp::pvk(p, v, 3),
                                   "   ");
            }
        }
    for (int k = 1; k <= qp::nexcrg(l); ++k) ktr::write_fmt(prf_unit, "(2f14.5)", qp::alow(k, l), qp::ahigh(k, l));

    const char* x = qp::ixunit(l) == 0 ? " 2Theta" : qp::ixunit(l) == 1 ? " T.O.F." : qp::ixunit(l) == 2 ? " Energy" : nullptr;
    if (x == nullptr) return;
    std::vector<std::string> titles{x, "Yobs", "Ycal", "Yobs-Ycal", "Backg"};
    if (merged) {
        titles.insert(titles.end(), {"Bragg", "Posr", "(hkl)", "K"});
    } else {
        titles.push_back("Posr");
        if (qp::any_superspace_phase())
            titles.insert(titles.end(), {"(hkl...)", "Mag", "K"});
        else
            titles.insert(titles.end(), {"(hkl)", "K"});
    }
    std::string rec;
    for (std::size_t k = 0; k < titles.size(); ++k) {
        if (k) rec += TB.view();
        rec += titles[k];
    }
    ktr::write_line(prf_unit, rec);
}

// The five fields of point i: abscissa and the scaled intensities.
struct point_fields {
    float x, obs, calc, diff, back;
};
point_fields point_of(int i, int l, const column_scale_type& c, float ymin) {
    point_fields f;
    f.x = qp::txv(i, l);
    f.obs = c.e * qp::y(i, l);
    f.calc = c.e * qp::yc(i, l);
    float d = c.e * (qp::y(i, l) - qp::yc(i, l));
    if (excluded_point(l, f.x)) d = 0.0f;
    f.diff = d - c.b / 4.0f;
    f.back = c.e * qm_profil::backa(i, l) - c.e * ymin / 4.0f;
    return f;
}

void write_point(std::string_view layout, const point_fields& f) {
    const std::string tb(TB.view());
    ktr::write_fmt(prf_unit, layout, f.x, tb, f.obs, tb, f.calc, tb, f.diff, tb, f.back);
}

// The position of reflection r of phase p in the column file (standard and
// merged variants differ in the time-of-flight and energy terms).
float column_position(int r, int l, int p, bool merged) {
    const float pos = qp::refs(r, 2, l);
    const float d = qp::refs(r, 4, l);
    switch (qp::ixunit(l)) {
    case 1: {
        if (qp::nprof(l) == 10) return pos;
        float v = pos + qp::glb(1, l) + qp::zero_i(l) + qp::dtt2(l) * d * d;
        if (!merged && d != 0.0f) v += qp::dtt_1overd(l) / d;
        return v;
    }
    case 2: {
        const float q = d != 0.0f ? qp::dtt2(l) / (d * d) : 0.0f;
        return merged ? pos + qp::glb(1, l) + q : pos + q;
    }
    default: {
        const bool phase_ok = p >= 1 && p <= qp::NPHT;
        // The zeros with the instrumental one, as the summation places the peak.
        const float z = qp::glb(1, l) + qp::zero_i(l) + (phase_ok ? qp::par(p, 95, l) : 0.0f);
        const float cs = qp::glb(2, l) + (phase_ok ? qp::par(p, 96, l) : 0.0f);
        const float sn = qp::glb(3, l) + (phase_ok ? qp::par(p, 97, l) : 0.0f);
        const float t = pos / 57.2958f;
        const float shift = qp::disp_ds(l) ? cs * std::cos(t) + sn * std::sin(t) : cs * std::cos(t / 2.0f) + sn * std::sin(t);
        return pos + z + shift;
    }
    }
}

// The eight-blank columns of the intensities a reflection line leaves empty.
std::string empty_columns() {
    const std::string tb(TB.view());
    return tb + blank8 + tb + blank8 + tb + blank8 + tb + blank8 + tb;
}

// The line of a satellite-list entry of superspace phase p, without tabs:
// the position x, the tick height t, the 3 + d indices of the entry, its
// character and the integer s, and the phase.  The layout follows the
// phase's number d of modulation vectors; another count keeps the layout of
// the last superspace line (the first takes the index count of the entry).
void superspace_line(int p, const krsl_superspacegroups::sreflect_type& entry, float x, int t, int s) {
    static int layout_d = 0; // the d of the last superspace layout
    const int d = qp::kinfo(p).nk;
    if (d >= 1 && d <= 3) layout_d = d;
    else if (layout_d == 0) layout_d = std::clamp(static_cast<int>(entry.h.size()) - 3, 1, 3);
    FORMA2 = "(f12.4,i10,a," + std::to_string(3 + layout_d) + "i4,a,2i4,a,i3)";
    std::vector<int> idx(static_cast<std::size_t>(3 + layout_d), 0);
    for (int j = 1; j <= 3 + layout_d && j <= entry.h.size(); ++j) idx[static_cast<std::size_t>(j - 1)] = entry.h(j);
    ktr::write_fmt(prf_unit, FORMA2.trimmed(), x, t, "(", idx, ")", entry.character, s, " :", p);
}

// The line of reflection r of superspace phase p: its entry in the phase's
// satellite list at its position, with the s of its code.
void superspace_reflection(int l, int r, const reflection_code_type& rc, int t) {
    const int p = rc.phase;
    superspace_line(p, qp::supref(p, l).ref(qp::ihkl(r, l)), column_position(r, l, p, false), t, rc.s);
}

void standard_reflections(int l, int nrefl, const column_scale_type& c) {
    const std::string tb(TB.view());
    for (int r = 1; r <= nrefl; ++r) {
        const reflection_code_type rc = decode_reflection(qp::irefs(r, l));
        const int t = c.y * (1 - rc.phase);
        if (rc.phase >= 1 && rc.phase <= qp::NPHT && qp::sup_spc(rc.phase)) {
            superspace_reflection(l, r, rc, t);
            continue;
        }
        ktr::write_fmt(prf_unit, "(f12.4,a,i8,a,3i3,a,2i3,a,i3)", column_position(r, l, rc.phase, false),
                       empty_columns(), t, tb + "(", rc.h, rc.k, rc.l, ")" + tb, qp::ihkl(r, l), rc.s, " :",
                       rc.phase);
    }
}

void merged_lines(int l, int nrefl, const column_scale_type& c, float ymin) {
    const std::string tb(TB.view());
    const std::string d = std::to_string(c.decimals);
    FORMA1 = "(f12.4,4(a,f8." + d + "),a,f12.4,a,i8,a,3i3,a,2i3)";
    FORMA2 = "(f12.4,4(a,f8." + d + "))";
    const int both = std::min(qp::npts(l), nrefl);
    for (int i = 1; i <= both; ++i) {
        const point_fields f = point_of(i, l, c, ymin);
        const reflection_code_type rc = decode_reflection(qp::irefs(i, l));
        ktr::write_fmt(prf_unit, FORMA1.trimmed(), f.x, tb, f.obs, tb, f.calc, tb, f.diff, tb, f.back, tb,
                       column_position(i, l, rc.phase, true), tb, c.y * (1 - rc.phase), tb + "(", rc.h, rc.k, rc.l,
                       ")" + tb, reflections_mod::reflection_harmonics(i, l).column, rc.s);
    }
    for (int i = std::max(nrefl, 0) + 1; i <= qp::npts(l); ++i) write_point(FORMA2.trimmed(), point_of(i, l, c, ymin));
}

// Whether interior point i of a special profile lies beside a gap: more
// than three steps of the pattern from a neighbour, or where the run has
// no step (an annealing reads no pattern, only its selected points) more
// than three times as far from one neighbour as from the other (the points
// of a time-of-flight pattern, whose spacing grows along it, are no gap).
bool beside_gap(int l, int i) {
    const float before = std::abs(qp::sprof.points(i).xpos - qp::sprof.points(i - 1).xpos);
    const float after = std::abs(qp::sprof.points(i + 1).xpos - qp::sprof.points(i).xpos);
    if (qp::step(l) > 0.0f) return before > 3.0f * qp::step(l) || after > 3.0f * qp::step(l);
    return std::max(before, after) > 3.0f * std::min(before, after);
}

// The points and reflections of the special profile of an annealing run.
// The observed intensity of a point (as its profile run wrote it, the
// pattern's own) and its calculated one (the cost's, scale times its sum
// plus its background) both hold the background: they are written as they
// are, as the standard variant writes the pattern's points, not with the
// background added a second time.
void special_profile(int l, const column_scale_type& c, float ymin) {
    const int n = std::min(qp::sprof.npoints, static_cast<int>(qp::sprof.points.size()));
    const float em = c.e * ymin;
    auto fields = [&](int i) {
        const auto& pt = qp::sprof.points(i);
        point_fields f;
        f.x = pt.xpos;
        f.obs = c.e * pt.yobs;
        f.calc = c.e * pt.ycal;
        f.diff = c.e * (pt.yobs - pt.ycal) - c.b / 4.0f;
        f.back = c.e * pt.backg - em / 4.0f;
        return f;
    };
    const std::string layout = FORMA1.trimmed();
    for (int i = 1; i <= n; ++i) {
        point_fields f = fields(i);
        // A point beside a gap of more than three steps is drawn on the
        // baseline, so that no curve is drawn across the gap.  The first
        // and last points have only one side (a profile of one point is
        // that point alone).
        if (i > 1 && i < n && beside_gap(l, i)) {
            f.obs = f.calc = em;
            f.diff = -c.b / 4.0f;
        }
        write_point(layout, f);
    }
    if (qp::sup_spc(1)) {
        // The satellite list of phase 1, entry j at the j-th position of the
        // special profile's list (never more lines than either holds).
        const auto& list = qp::supref(1, l);
        const int nlist = std::min(list.nref, static_cast<int>(qp::sprof.refl_values.size()));
        for (int j = 1; j <= nlist; ++j) superspace_line(1, list.ref(j), qp::sprof.refl_values(j), 0, 1);
        return;
    }
    const std::string tb(TB.view());
    // The positions of the special reflections are the real list of the
    // special profile: never more lines than it holds.
    const int nlist = std::min({qp::nobs(1, l), static_cast<int>(qp::sprof.refl_values.size()), qp::maxreflx});
    for (int k = 1; k <= nlist; ++k) {
        const int j = qp::maxreflx - k + 1;
        const int code = qp::irefs(j, l);
        const int p = std::max(code / (1 << 27), 1);
        const reflection_code_type rc = decode_reflection(code);
        ktr::write_fmt(prf_unit, "(f12.4,a,i8,a,3i3,a,2i3)", qp::sprof.refl_values(k), empty_columns(), -c.y * (p - 1),
                       tb + "(", rc.h, rc.k, rc.l, ")" + tb, qp::ihkl(j, l), p);
    }
}

} // namespace

void kaleida(const int& l, const int& nrefl, const int& vectors, const float& ymin, const float& ymax) {
    TB = "\t";
    const column_scale_type c = column_scale(ymax);
    FORMA1 = point_layout(c.decimals);

    int r = 0;
    for (int p = 1; p <= qp::NPHT; ++p) r += qp::num_refl(p, l);
    const bool special = qp::iot(l) == -2 && qp::icryg == 3;
    if ((r > qp::npts(l) && qp::pl_prf(l) == -3) || special) qp::pl_prf(l) = 3;
    if (qp::pl_prf(l) == 3) {
        header(l, vectors, false);
        if (special) {
            special_profile(l, c, ymin);
            return;
        }
        for (int i = 1; i <= qp::npts(l); ++i) write_point(FORMA1.trimmed(), point_of(i, l, c, ymin));
        standard_reflections(l, nrefl, c);
    } else if (qp::pl_prf(l) == -3) {
        header(l, vectors, true);
        merged_lines(l, nrefl, c, ymin);
    }
}

} // namespace qm_prf
