// Helpers of the tests of the symmetry-mode kernels and reports: the mode
// tables of a phase set line by line, its amplitudes with their parameter
// numbers and codes, and central finite differences by the amplitudes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "model/QM_Globals.h"

namespace quelmark_test {

struct mode_line {
    int nm = 1;
    std::string atom, irrep = "GM1";
    float v[3] = {0, 0, 0};
    float coeff = 1.0f;
};
struct occupation_line {
    int no = 1;
    std::string atom, irrep = "GM1+";
    float f = 1.0f;
};

// The mode tables of phase iph (sized for every phase) with nd displacive,
// nm magnetic and no occupational amplitudes, all 0 and fixed, in pattern 1.
inline void set_mode_tables(int iph, const std::vector<mode_line>& disp, int nd,
                            const std::vector<mode_line>& mag = {}, int nm = 0,
                            const std::vector<occupation_line>& occ = {}, int no = 0) {
    namespace qp = quelmark_params;
    auto fit = [](auto& table, std::size_t rows) {
        const long want = static_cast<long>(std::max<std::size_t>(rows, 8));
        if (!table.allocated() || table.ubound(1) < want) table.allocate(1, want, 1, qp::NPHT);
    };
    fit(qp::vector_modes, disp.size());
    fit(qp::mvector_modes, mag.size());
    fit(qp::occ_modes, occ.size());
    auto put = [](qp::vector_mode_type& m, const mode_line& l) {
        m.nm = l.nm;
        m.atm = l.atom;
        m.irrep = l.irrep;
        m.coeff = l.coeff;
        for (int c = 1; c <= 3; ++c) m.vec(c) = l.v[c - 1];
    };
    for (std::size_t r = 0; r < disp.size(); ++r) put(qp::vector_modes(static_cast<long>(r) + 1, iph), disp[r]);
    for (std::size_t r = 0; r < mag.size(); ++r) put(qp::mvector_modes(static_cast<long>(r) + 1, iph), mag[r]);
    for (std::size_t r = 0; r < occ.size(); ++r) {
        auto& m = qp::occ_modes(static_cast<long>(r) + 1, iph);
        m.no = occ[r].no;
        m.atm = occ[r].atom;
        m.irrep = occ[r].irrep;
        m.occ_funct = occ[r].f;
    }
    qp::n_vector_modes(iph) = static_cast<int>(disp.size());
    qp::nm_vector_modes(iph) = static_cast<int>(mag.size());
    qp::n_scalar_modes(iph) = static_cast<int>(occ.size());
    qp::n_modes(iph) = nd;
    qp::nm_modes(iph) = nm;
    qp::no_modes(iph) = no;
    qp::ifurt(iph) = nd + nm + no;
    qp::lastused(iph) = 109 + nd + nm + no;
    qp::f_pat(iph) = 1;
    for (int k = 1; k <= nd + nm + no; ++k) {
        qp::par(iph, 109 + k, 1) = 0.0f;
        qp::apar(iph, 109 + k, 1) = 0.0f;
        qp::lpar(iph, 109 + k, 1) = 0;
        qp::namef(iph, k) = "Amp" + std::to_string(k);
    }
    qp::ifirst(1, iph) = qp::ifirst(2, iph) = 0;
}

// Amplitude number k of the block at offset (0 displacive, n_modes
// magnetic, n_modes + nm_modes occupational) of phase iph.
inline void set_amplitude(int iph, int offset, int k, float value, int number = 0, float code = 1.0f) {
    namespace qp = quelmark_params;
    qp::par(iph, 109 + offset + k, 1) = value;
    qp::lpar(iph, 109 + offset + k, 1) = number;
    qp::apar(iph, 109 + offset + k, 1) = number != 0 ? code : 0.0f;
}

// The analytic derivative of every refined amplitude of phase iph (by the
// sign of its code) against central differences of the value, the mode
// tables rebuilt at every evaluation; the derivatives of the refined atom
// parameters (columns given) too, each the multiplier times the
// derivative by the value.
inline void check_mode_derivatives(int iph, const std::function<double()>& value, double rel, float step = 1.0e-3f,
                                   float amplitude_step = 1.0e-2f) {
    namespace qp = quelmark_params;
    for (int k = 1; k <= qp::maxparam; ++k) qp::deriv(k) = 0.0f;
    qp::ifirst(1, iph) = qp::ifirst(2, iph) = 0;
    value();
    std::vector<double> an(static_cast<std::size_t>(qp::maxs) + 1);
    double largest = 0.0;
    for (int k = 1; k <= qp::maxs; ++k) {
        an[static_cast<std::size_t>(k)] = qp::deriv(k);
        largest = std::max(largest, std::fabs(an[static_cast<std::size_t>(k)]));
    }
    ASSERT_GT(largest, 0.0);
    const int saved = qp::maxs;
    qp::maxs = 0;
    // Central differences at two steps, extrapolated (Richardson) so that
    // the cubic term drops out.
    auto central = [&](float& v, double factor, float h) {
        const float v0 = v;
        auto at = [&](float e) {
            v = v0 + e * static_cast<float>(factor);
            qp::ifirst(1, iph) = qp::ifirst(2, iph) = 0;
            const double up = value();
            v = v0 - e * static_cast<float>(factor);
            qp::ifirst(1, iph) = qp::ifirst(2, iph) = 0;
            const double dn = value();
            v = v0;
            return (up - dn) / (2.0 * static_cast<double>(e));
        };
        return (4.0 * at(0.5f * h) - at(h)) / 3.0;
    };
    for (int j = 110; j <= 109 + qp::ifurt(iph); ++j) {
        const int num = qp::lpar(iph, j, 1);
        if (num == 0) continue;
        const double m = qp::apar(iph, j, 1) < 0.0f ? -1.0 : 1.0;
        EXPECT_NEAR(an[static_cast<std::size_t>(num)], central(qp::par(iph, j, 1), m, amplitude_step), rel * largest + 1.0e-6)
            << "amplitude " << j - 109;
    }
    int offset = 0;
    for (int f = 1; f < iph; ++f) offset += qp::natom(f);
    for (int g = offset + 1; g <= offset + qp::natom(iph); ++g)
        for (int c = 1; c <= 18; ++c) {
            const int num = qp::lp(g, c);
            if (num == 0) continue;
            const double m = qp::a(g, c);
            EXPECT_NEAR(an[static_cast<std::size_t>(num)], central(qp::xl(g, c), m, step), rel * largest + 1.0e-6)
                << "atom " << g << ", column " << c;
        }
    qp::maxs = saved;
    qp::ifirst(1, iph) = qp::ifirst(2, iph) = 0;
}

} // namespace quelmark_test
