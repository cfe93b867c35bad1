// qm_magnetic_stf::sortmag: the magnetic structure-factor file (.mstf) and
// the sorted magnetic reflection list of one magnetic phase in one pattern,
// read from the reflection arrays the final calculation has filled.  The
// sorted list keeps its selection in a work list of its own: the counting
// weights of the profile points (iww) and the reflection slots are left as
// they are.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "magnetic/QM_Magnetic_Stf.h"
#include "magnetic/QM_Magnetic_Stf_Listing.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_magnetic_stf {

namespace {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;

constexpr int reflection_unit = 16;

// The phase number sits above the low 27 bits of the code. Division truncates toward zero, so 3 *
// 2^27 + 5 gives 3, and a negative quotient continues the numbering upwards from 9: -2 * 2^27
// gives q = -2 and phase 10. A plain right shift would round negative codes the other way and
// change the phase.
int phase_of_code(int v) {
    const int q = v / (1 << 27);
    return q >= 0 ? q : 8 - q;
}

// Q is the integer triple plus the propagation vector numbered kn, in reciprocal-lattice units. kn
// is also handed back to the caller; it stays 0 for a phase without propagation vectors, where
// ihkl is not consulted.
std::array<double, 3> scattering_vector(int iph, int r, int n, int& kn) {
    const auto hkl = reflection_indices(r, n);
    kn = qp::nvk(iph) == 0 ? 0 : qp::ihkl(r, n);
    std::array<double, 3> q{static_cast<double>(hkl(1)), static_cast<double>(hkl(2)), static_cast<double>(hkl(3))};
    // Number 0 marks a reflection without a propagation vector, so pvk is indexed only from 1
    // upwards.
    if (kn != 0)
        for (int i = 1; i <= 3; ++i) q[static_cast<std::size_t>(i - 1)] += qp::pvk(iph, kn, i);
    return q;
}

void structure_factor_file(int n, int nref, int iph) {
    const std::string name = qi::output_name(qi::output_kind::magnetic_factors, n, iph);
    const int unit = su::get_logunit();
    if (ktr::open_unit(unit, name, "replace", "rewind", "formatted", "write") != 0) {
        // The return keeps the writes below from reaching a unit that did not open, should
        // stop_cond come back.
        qi::stop_cond(" => Error opening file: " + name, 1);
        return;
    }
    ktr::write_line(unit, "   Magnetic structure factor and Magnetic Interaction vector from Quelmark  ");
    ktr::write_line(unit, "   They are calculated per a volume corresponding to the conventional crystallographic cell");
    ktr::write_line(unit, "");
    ktr::write_line(unit, std::string("                                                  Real-Magnetic Structure Factor  "
                                      "    Imag-Magnetic Structure Factor       Real-Magnetic Interaction Vector    ") +
                              "Imag-Magnetic Interaction Vector");
    ktr::write_line(unit, std::string("   h   k   l   n      Qx       Qy       Qz        MRx         MRy         MRz  "
                                      "       MIx         MIy         MIz           MpRx        MpRy        MpRz  "
                                      "      MpIx        MpIy") +
                              "        MpIz        d-spacing");
    for (int r = 1; r <= nref; ++r) {
        // The pattern's reflection arrays hold the phases together, so each entry is tested for
        // its phase.
        if (phase_of_code(qp::irefs(r, n)) != iph) continue;
        int kn = 0;
        const auto q = scattering_vector(iph, r, n, kn);
        const auto hkl = reflection_indices(r, n);
        const float d = qp::refs(r, 4, n);
        std::array<std::complex<double>, 3> m{};
        for (int i = 1; i <= 3; ++i) m[static_cast<std::size_t>(i - 1)] = qp::mhv(i, r, n);
        // The six values come interleaved, real and imaginary part for x, then y, then z. The
        // write below therefore takes the even indices first and the odd ones after, to match the
        // column heading.
        const auto mp = interaction_vector(iph, m, q, d);
        ktr::write_fmt(unit, "(4i4,2x,3f9.4,6f12.5,2x,6f12.5,2x,f12.5)", hkl(1), hkl(2), hkl(3), kn, q[0], q[1], q[2],
                       m[0].real(), m[1].real(), m[2].real(), m[0].imag(), m[1].imag(), m[2].imag(), mp[0], mp[2],
                       mp[4], mp[1], mp[3], mp[5], d);
    }
    ktr::close_unit(unit);
}

// The limits themselves count as outside the range, and the ends of an excluded region belong to
// that region.
bool excluded(int n, float x) {
    if (x >= qp::thmax(n) || x <= qp::thmin(n)) return true;
    for (int j = 1; j <= qp::nexcrg(n); ++j)
        if (qp::alow(j, n) <= x && x <= qp::ahigh(j, n)) return true;
    return false;
}

// One printed line, standing for one or more merged reflections. r is the last of them and
// supplies the indices, d-spacing and position; f2c and f2o are sums over all of them.
struct merged_line {
    int r = 0;
    float f2c = 0.0f, f2o = 0.0f;
    int mult = 0;
    bool excluded = false;
};

void sorted_list(int n, int nref, int iph) {
    qi::openfile(10, n, iph);
    if (qi::file_error) {
        qi::stop_cond(qi::file_error_mess.view(), 1);
        return;
    }
    auto pos = [&](int r) { return qp::refs(r, 2, n); };
    auto f2c = [&](int r) { return qp::ff(r, n); };
    // The selection and its position groups.
    std::vector<int> sel;
    // Half-open index ranges [lo, hi) into sel.
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    float ref_pos = 0.0f;
    for (int r = 1; r <= nref; ++r) {
        // Written as a negated >= so that a NaN intensity is dropped as well. The threshold also
        // keeps the sum used as divisor in the merging step above zero.
        if (phase_of_code(qp::irefs(r, n)) != iph || !(f2c(r) >= 0.001f)) continue;
        // The distance is taken from the first member of the group, not the previous one, so a
        // chain of close lines cannot drift: 20.0000, 20.0008 and 20.0016 make two groups, the
        // third starting its own.
        if (groups.empty() || std::fabs(pos(r) - ref_pos) > 0.001f) {
            groups.emplace_back(sel.size(), sel.size());
            ref_pos = pos(r);
        }
        sel.push_back(r);
        groups.back().second = sel.size();
    }
    // Decreasing F^2(calc) within a group, by exchanges.
    for (const auto& [lo, hi] : groups)
        for (std::size_t i = lo; i + 1 < hi; ++i)
            for (std::size_t j = i + 1; j < hi; ++j)
                if (f2c(sel[j]) > f2c(sel[i])) std::swap(sel[i], sel[j]);
    // Equivalent lines merged; the last reflection always ends its line.
    std::vector<merged_line> lines;
    double so = 0.0, sd = 0.0;
    // c counts the reflections in the open line, including the one that will close it, hence the
    // start at 1.
    int c = 1;
    float sc = 0.0f, sob = 0.0f;
    for (std::size_t i = 0; i < sel.size(); ++i) {
        const int r1 = sel[i];
        bool ends = i + 1 == sel.size();
        if (!ends) {
            const int r2 = sel[i + 1];
            const float sum = f2c(r1) + f2c(r2);
            // The intensity test is the difference in percent of the mean: 100.00 and 100.05 give
            // 0.05 and merge, 100.0 and 100.2 give 0.2 and stay apart. The position difference is
            // signed, so a step backwards caused by the exchanges does not end a line.
            ends = pos(r2) - pos(r1) >= 0.001f || std::fabs(f2c(r1) - f2c(r2)) * 200.0f / sum >= 0.1f;
        }
        if (!ends) {
            ++c;
            sc += f2c(r1);
            sob += qp::bsfa(r1, n);
            continue;
        }
        merged_line l;
        l.r = r1;
        l.f2c = sc + f2c(r1);
        l.f2o = sob + qp::bsfa(r1, n);
        // Three merged reflections of multiplicity 4 give 12; the multiplicity of the last one
        // stands for the others.
        l.mult = c * qp::mlt(r1, n);
        // The range test uses the position shifted by glb(1, n), whereas grouping and merging
        // compare unshifted ones. An excluded line stays in the list with a mark but adds nothing
        // to the RF2 sums.
        l.excluded = excluded(n, pos(r1) + qp::glb(1, n));
        if (!l.excluded) {
            so += l.f2o;
            sd += std::fabs(l.f2c - l.f2o);
        }
        lines.push_back(l);
        c = 1;
        sc = sob = 0.0f;
    }
    // With no observed intensity to divide by, the divisor becomes 1, so an empty selection gives
    // 0 rather than NaN. Otherwise, sums of 10 over 200 give 5 percent.
    const double rf2 = 100.0 * sd / (so < 1.0e-20 ? 1.0 : so);
    const int u = reflection_unit;
    ktr::write_fmt(u, "(a,i3,1x,a)", "! Phase No.: ", iph, ktr::trim(qp::phsnm(iph)));
    ktr::write_fmt(u, "(2i8,f8.2,a,f6.2)", static_cast<int>(lines.size()), qp::numor(n), qp::tsamp(n),
                   " RF2 = Sum{|F2obs-F2cal|}/Sum{F2obs} = ", static_cast<float>(rf2));
    const int nv = qp::nvk(iph);
    if (nv != 0) {
        ktr::write_fmt(u, "(a,i3)", " Number of propagation vectors:", nv);
        ktr::write_line(u, "          Kx        Ky        Kz ");
        // nv may be negative; its size is the number of vectors, while the heading above prints it
        // with its sign.
        for (int k = 1; k <= std::abs(nv); ++k)
            ktr::write_fmt(u, "(i3,2x,3f10.5)", k, qp::pvk(iph, k, 1), qp::pvk(iph, k, 2), qp::pvk(iph, k, 3));
        ktr::write_line(u, "   h   k   l   n  Mult      F2(obs)       F2(calc)      Qx     Qy      Qz     d-spacing");
    } else {
        ktr::write_line(u, "   h   k   l  Mult       F2(obs)      F2(calc)     d-spacing");
    }
    for (const merged_line& l : lines) {
        const auto hkl = reflection_indices(l.r, n);
        const std::string mark = l.excluded ? "Excluded from RF2" : std::string(17, ' ');
        if (nv == 0) {
            ktr::write_fmt(u, "(3i4,i5,2f14.3,f12.5,3x,a)", hkl(1), hkl(2), hkl(3), l.mult, l.f2o, l.f2c,
                           qp::refs(l.r, 4, n), mark);
        } else {
            int kn = 0;
            const auto q = scattering_vector(iph, l.r, n, kn);
            ktr::write_fmt(u, "(4i4,i5,2f14.3,2x,3f8.4,f12.5,3x,a)", hkl(1), hkl(2), hkl(3), qp::ihkl(l.r, n), l.mult,
                           l.f2o, l.f2c, q[0], q[1], q[2], qp::refs(l.r, 4, n), mark);
        }
    }
    ktr::close_unit(u);
}

} // namespace

// The two outputs depend on separate flags, so a phase may get both, one or neither. The
// reflection arrays must already hold the final values of this pattern.
void sortmag(int n, int nref, int iph) {
    if (qp::save_mag_strf(iph)) structure_factor_file(n, nref, iph);
    if (!qp::gshubnikov(iph)) sorted_list(n, nref, iph);
}

} // namespace qm_magnetic_stf
