// The simulated intensities of a magnetic phase (Fourier coefficients of
// the moments in P 4/m) with a set of two orientation domains: F2 is the
// population-weighted sum of the kernel's value for each domain, the
// magnetic part goes to the tail of bk, and in the first cycle with Hkl
// option 10 each reflection writes its record of the domains to unit 30.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "single_xtal/QM_Single_Xtal.h"
#include "magnetic/QM_Magnetic_Stf.h"
#include "refinement/magnetic_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qmag = qm_magnetic_stf;
namespace m3d = krsl_math_3d;
namespace ktr = krsl_text_records;

class SimMagnetic : public magnetic_test {};

TEST_F(SimMagnetic, DomainSumTailAndDomainRecords) {
    magnetic_phase("P 4/m", {5.1f, 5.1f, 6.3f}, {90.0f, 90.0f, 90.0f}, 1);
    qp::icet(1) = 1;
    j0_species();
    mag_atom at;
    at.x = 0.13f;
    at.y = 0.27f;
    at.z = 0.31f;
    at.re[0] = 2.0f;
    at.re[1] = 1.0f;
    at.re[2] = 0.5f;
    at.species = 1;
    add_atom(at);
    for (int k = 1; k <= qp::MPAR; ++k) qp::par(1, k, 1) = 0.0f;
    qp::par(1, 6, 1) = 1.0f / (5.1f * 5.1f);
    qp::par(1, 7, 1) = 1.0f / (5.1f * 5.1f);
    qp::par(1, 8, 1) = 1.0f / (6.3f * 6.3f);
    qp::icryg = 4;
    qp::nphase = 1;
    qi::cry_pat(1) = true;
    qp::irf(1, 1) = 4;
    qp::jtyp(1, 1) = 1;
    qp::r_lambda(1, 1) = 1.2f;
    qp::itypdata(1, 1) = 0;
    qp::iextinc(1) = 0;
    qp::chiral(1) = 0;
    // Two domains: the identity and the fourfold rotation, populations 0.7, 0.3.
    two_domains(0.7f, 0.3f);
    const qp::magdom_type& d = qp::magdom(1);
    const int hkl[3][3] = {{1, 0, 0}, {2, 1, 1}, {1, 2, 3}};
    qp::nobs(1, 1) = 3;
    const int top = qp::maxreflx;
    for (int k = 0; k < 3; ++k) {
        const int r = top - k;
        qp::irefs(r, 1) = (hkl[k][0] + 128) * 65536 + (hkl[k][1] + 128) * 256 + (hkl[k][2] + 128);
        qp::ihkl(r, 1) = 0;
        qp::icod(r, 1) = k == 1 ? 0 : 1; // a reflection without code is computed as well
        qp::refs(r, 5, 1) = 1.2f;
    }
    qp::jlkh(1) = 10;
    qp::icycle_c = 1;
    ASSERT_EQ(ktr::open_unit(30, path("t_mdom.hkl"), "replace"), 0);
    qm_single_xtal::calc_integ_intens_ndev(1);
    ktr::close_unit(30);
    const std::vector<std::string> rec = file_lines("t_mdom.hkl");
    ASSERT_EQ(rec.size(), 3u);
    const int tail = qp::maxpoint - qp::maxreflx;
    for (int k = 0; k < 3; ++k) {
        const int r = top - k;
        const m3d::vec3_sp h{static_cast<float>(hkl[k][0]), static_cast<float>(hkl[k][1]),
                             static_cast<float>(hkl[k][2])};
        float want = 0.0f;
        float part[2];
        for (int i = 1; i <= 2; ++i) {
            m3d::mat3_i m = d.domain_matrix(i);
            qmag::magnetic_options o;
            o.domain = &m;
            float f = 0.0f;
            qmag::calmag(1, r, 1, nops, 1, 0, 1, h, qm_single_xtal::s_squared(h), f, o);
            part[i - 1] = f;
            want += d.population(1, i) * f;
        }
        EXPECT_NEAR(qp::ff(r, 1), want, 1e-5f * want + 1e-7f) << k;
        EXPECT_EQ(qp::bk(tail + r, 1), qp::ff(r, 1)) << k;
        EXPECT_GT(qp::corr(r, 1), 0.0f) << k;
        // h (3F7.2), M and the two domain values (F10.4 each).
        const std::string want_line =
            ktr::format("(3f7.2,48f10.4)", std::vector<float>{h(1), h(2), h(3), qp::ff(r, 1), part[0], part[1]});
        EXPECT_EQ(rec[static_cast<std::size_t>(k)], want_line) << k;
    }
    EXPECT_NE(qp::ff(top, 1), qp::ff(top - 2, 1));
}

} // namespace
