// The Fourier records of the final report of integrated intensities: the
// entries of a summation group of any size, the guards of an observation of
// 0 and of a group sum of 0, the rows of a phase through the final report,
// and with Fou 5 the records of every phase merged after the last one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "single_xtal/QM_Single_Xtal.h"
#include "cycles/QM_Output_Cycles_Integ.h"
#include "sxtal_mphas/QM_Output_Cycles_Integ_Report.h"
#include "refinement/engine_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace oc = qm_output_cycles;
namespace ktr = krsl_text_records;
namespace sx = qm_single_xtal;

int pack(int h, int k, int l) { return (h + 128) * 65536 + (k + 128) * 256 + (l + 128); }

class SxFourier : public engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        make_pattern(420, 10.0f, 0.1f, 10); // 400 reflection slots
        qi::cry_pat(1) = true;
        qi::cry_mphas(1) = false;
        qp::nphase = 2;
        qp::icryg = 0;
        qp::iwgt(1) = 0;
        qp::lst2(1) = 0;
        qp::pl_prf(1) = 0;
        qp::iot(1) = 0;
        qp::jfou(1) = 0;
        qp::jlkh(1) = 0;
        qp::jobtyp(1) = 1;
        qi::filenam = "xx";
        qp::title = "Fourier records";
        for (int ph = 1; ph <= 2; ++ph) {
            for (int k = 1; k <= qp::MPAR; ++k) {
                qp::par(ph, k, 1) = 0.0f;
                qp::lpar(ph, k, 1) = 0;
            }
            qp::par(ph, 1, 1) = 1.0f;
            qp::n_domains(ph) = qp::nvk(ph) = qp::ipow(ph, 1) = qp::itypdata(ph, 1) = 0;
            qp::gshubnikov(ph) = false;
            qp::jbt(ph) = 0;
            qp::merg_mag(ph) = false;
            qp::rmub(ph, 1) = 1.0f;
            qp::rmuc(ph, 1) = 0.0f;
            qp::npari(ph) = 0;
            qp::phsnm(ph) = ph == 1 ? "first" : "second";
        }
        krsl_crystallographic_symmetry::set_spacegroup("P m -3 m", qp::spgr(1));
        qp::nobs(1, 1) = 3;
        qp::nobs(2, 1) = 2;
        reflection(400, 1, 0, 1, 100.0f, 110.0f, 5.0f, 0.3f);
        reflection(399, 0, 1, 1, 64.0f, 60.0f, 4.0f, 0.1f);
        reflection(398, 2, 0, 0, 25.0f, 2.0f, 3.0f, 0.2f);
        reflection(397, 1, 1, 1, 50.0f, 30.0f, 2.0f, 0.25f);
        reflection(396, 2, 0, 1, 40.0f, 41.0f, 1.0f, 0.35f);
        ASSERT_EQ(ktr::open_unit(7, path("xx.out"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("xx.sum"), "replace"), 0);
        oc::integ_stages = oc::built_integ_stages();
    }
    static void reflection(int r, int h, int k, int l, float ff, float obs, float sigma, float stl) {
        qp::irefs(r, 1) = pack(h, k, l);
        qp::ff(r, 1) = ff;
        qp::corr(r, 1) = 1.0f;
        qp::fobs(r, 1) = obs;
        qp::sigm(r, 1) = sigma;
        qp::icod(r, 1) = 1;
        qp::iww(r, 1) = 0;
        qp::ihkl(r, 1) = 0;
        qp::refs(r, 4, 1) = stl;
        qp::asfa(r, 1) = std::sqrt(ff);
        qp::bsfa(r, 1) = 0.0f;
        qp::phasen(r, 1) = 0.0f;
        qp::extrasxinfo(r, 1) = "";
        qp::bk(qp::maxpoint - qp::maxreflx + r, 1) = 0.0f;
        for (int i = 1; i <= 3; ++i) qp::mhv(i, r, 1) = {0.0f, 0.0f};
    }
    static oc::integ_row_type row(int r, float scale, bool member, float group = 0.0f) {
        oc::integ_row_type x;
        x.r = r;
        x.scale = scale;
        x.member = member;
        x.group = group;
        return x;
    }
};

// A summation group of 300 members and its closing reflection: one entry
// per member of non-zero code, whatever the size of the group; k = sqrt(Io / G).
TEST_F(SxFourier, EntriesOfAGroupOfAnySize) {
    std::vector<oc::integ_row_type> group;
    for (int m = 0; m < 300; ++m) {
        const int r = 100 + m;
        reflection(r, 1, 0, 0, 4.0f, -1.0f, 1.0f, 0.125f);
        if (m == 7) qp::icod(r, 1) = 0; // no scale: no entry, no change to another
        group.push_back(row(r, 2.0f, true));
    }
    reflection(50, 1, 0, 0, 4.0f, 400.0f, 8.0f, 0.125f);
    group.push_back(row(50, 2.0f, false, 100.0f));
    const auto e = sx::fourier_entries(1, 1, group);
    ASSERT_EQ(e.size(), 300u);
    for (const auto& x : e) {
        EXPECT_FLOAT_EQ(x.foc, 2.0f);
        EXPECT_FLOAT_EQ(x.fob, 4.0f);                               // k = sqrt(400 / 100) = 2
        // sigma(F^2) = F^2 sigma / Io = 16 8 / 400; sigma(F) = sqrt(16.32) - 4,
        // to first order F sigma / (2 Io) = 0.04 (sigma(I) / I = 0.02).
        EXPECT_NEAR(x.sigfob, std::sqrt(16.32) - 4.0, 1.0e-5);
        EXPECT_NEAR(x.sigfob, 4.0f * 8.0f / 800.0f, 2.0e-4f);
    }
}

// An observation of 0 has no amplitude and a finite sigma; a group sum of
// 0 leaves the amplitude at the calculated one.
TEST_F(SxFourier, GuardsOfAnObservationAndAGroupSumOfZero) {
    // A single reflection: G = scale corr ff = 8.
    reflection(50, 1, 0, 0, 4.0f, 0.0f, 8.0f, 0.125f);
    auto e = sx::fourier_entries(1, 1, std::vector<oc::integ_row_type>{row(50, 2.0f, false, 8.0f)});
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].fob, 0.0f);
    EXPECT_FLOAT_EQ(e[0].sigfob, 2.0f); // sqrt(sigma / (scale corr))
    // A weak positive observation: a sigma close to that of no observation
    // (F^2 + sigma(F^2) = (Io + sigma) / (scale corr)), not one without bound.
    reflection(50, 1, 0, 0, 4.0f, 1.0e-3f, 8.0f, 0.125f);
    e = sx::fourier_entries(1, 1, std::vector<oc::integ_row_type>{row(50, 2.0f, false, 8.0f)});
    ASSERT_EQ(e.size(), 1u);
    EXPECT_NEAR(e[0].sigfob, std::sqrt(8.001 / 2.0) - std::sqrt(0.0005), 1.0e-4);
    // A member of a group without observation: its share ff / G of the sigma.
    reflection(51, 1, 0, 0, 4.0f, -1.0f, 8.0f, 0.125f);
    reflection(50, 1, 0, 0, 12.0f, 0.0f, 8.0f, 0.125f);
    e = sx::fourier_entries(1, 1, std::vector<oc::integ_row_type>{row(51, 2.0f, true), row(50, 2.0f, false, 32.0f)});
    ASSERT_EQ(e.size(), 2u);
    EXPECT_FLOAT_EQ(e[0].sigfob, std::sqrt(4.0f * 8.0f / 32.0f));
    EXPECT_FLOAT_EQ(e[1].sigfob, std::sqrt(12.0f * 8.0f / 32.0f));
    reflection(50, 1, 0, 0, 4.0f, 9.0f, 1.0f, 0.125f);
    e = sx::fourier_entries(1, 1, std::vector<oc::integ_row_type>{row(50, 1.0f, false, 0.0f)});
    ASSERT_EQ(e.size(), 1u);
    EXPECT_FLOAT_EQ(e[0].fob, e[0].foc);
    EXPECT_TRUE(std::isfinite(e[0].sigfob));
}

// The rows of phase 1 through its final report (Fou 4 and 2), with the
// mark of a reflection that does not count.
TEST_F(SxFourier, RowsOfTheFinalReport) {
    qp::rmub(1, 1) = 1.0f; // reflection 398 (2 / 3 < 1 sigma) is not counted
    for (int fou : {4, 2}) {
        SCOPED_TRACE(fou);
        qp::jfou(1) = fou;
        ASSERT_EQ(ktr::open_unit(9, path("xx.fou"), "replace"), 0);
        oc::integ_output(1, 1, 1, 1);
        ktr::close_unit(9);
        const float k1 = std::sqrt(110.0f / 100.0f), k2 = std::sqrt(60.0f / 64.0f), k3 = std::sqrt(2.0f / 25.0f);
        std::vector<std::string> want;
        if (fou == 4) {
            want = {ktr::format("(3i4,3f12.4,a)", 1, 0, 1, 10.0f * k1, 10.0f, 0.0f, "         "),
                    ktr::format("(3i4,3f12.4,a)", 0, 1, 1, 8.0f * k2, 8.0f, 0.0f, "         "),
                    ktr::format("(3i4,3f12.4,a)", 2, 0, 0, 5.0f * k3, 5.0f, 0.0f, "     Excl")};
        } else {
            // The name in its 30 columns, left-aligned as the name field holds it.
            // sigma(F) = sqrt(F^2 + F^2 sigma / Io) - F.
            const auto sf = [](float f, float sigma, float io) { return std::sqrt(f * f * (1.0f + sigma / io)) - f; };
            want = {" Phase No.:   1 first" + std::string(25, ' '),
                    ktr::format("(3i4,2f8.2)", 1, 0, 1, 10.0f * k1, sf(10.0f * k1, 5.0f, 110.0f)),
                    ktr::format("(3i4,2f8.2)", 0, 1, 1, 8.0f * k2, sf(8.0f * k2, 4.0f, 60.0f)),
                    ktr::format("(3i4,2f8.2)", 2, 0, 0, 5.0f * k3, sf(5.0f * k3, 3.0f, 2.0f))};
        }
        auto got = file_lines("xx.fou");
        EXPECT_EQ(got, want);
    }
}

// Fou 5: the records of both phases, merged after the last phase's report
// into one list by sin(theta)/lambda, with the data-reduction report.
TEST_F(SxFourier, FouFiveMergesTheRecordsOfEveryPhase) {
    qp::jfou(1) = 5;
    ASSERT_EQ(ktr::open_unit(9, path("xx.fou"), "replace", "rewind", "formatted", "readwrite"), 0);
    oc::integ_output(1, 1, 1, 1);
    oc::integ_output(1, 2, 1, 1);
    EXPECT_FALSE(ktr::unit_opened(9));
    const auto got = file_lines("xx.fou");
    ASSERT_EQ(got.size(), 5u);
    int h, k, l;
    float mean, fc, ph;
    ASSERT_EQ(ktr::read_fmt(got[0], "(3i4,2f14.8,f12.4)", h, k, l, mean, fc, ph), 0);
    EXPECT_EQ(h * 100 + k * 10 + l, 11); // the lowest sin(theta)/lambda, 0.1
    EXPECT_NEAR(mean, std::sqrt(60.0f), 1e-5);
    EXPECT_FLOAT_EQ(fc, 8.0f);
    const auto rep = file_lines("xx.mrg");
    ASSERT_FALSE(rep.empty());
    EXPECT_EQ(rep[0], " DATA REDUCTION FILE ");
    EXPECT_EQ(rep[rep.size() - 6], " => Number of reflections read               :      5");
}

} // namespace
