// The time-of-flight resolution files written at the end of a run: named
// by the run code, and both read back by the resolution-file reader with
// the values written (the look-up table with its point count, one row per
// d-spacing more than 0.001 A above the last, the shift column of profile
// 10 and of a special reflection; the shape parameters of phase 1 added to
// the instrumental terms).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "peaks/QM_Irf.h"
#include "final/QM_Final_Calc_Out_Pass.h"
#include "text_records/KRSL_Text_Records.h"
#include "refinement/peaks/irf_support.h"

namespace {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ir = instrumental_resolution;
namespace fco = qm_final_calc_out;

class TofIrfFiles : public quelmark_test::irf_test {};

TEST_F(TofIrfFiles, BothFilesReadBackAsWritten) {
    qi::filenam = "bank_run";
    qp::title = "COMM MgO bank one";
    qp::ixunit(1) = 1;
    qp::thmin(1) = 5000.0f;
    qp::step(1) = 5.0f;
    qp::thmax(1) = 20000.0f;
    qp::dtt1(1) = 7000.0f;
    qp::dtt2(1) = -1.5f;
    qp::dtt_1overd(1) = 0.25f;
    qp::glb(1, 1) = -3.0f;
    qp::toftet(1) = 150.0f;
    qp::sig1_i(1) = 10.0f;
    const int slots[] = {3, 4, 5, 15, 46, 47, 48, 14, 35, 36, 37, 38, 39};
    for (int k = 0; k < 13; ++k) qp::par(1, slots[k], 1) = 0.5f + static_cast<float>(k);
    // Four reflections: d 2.1, 2.1005 (within 0.001 of the last row), 1.5
    // (below it: no row), 2.5 with profile 10 and a special shift.
    const float d[4] = {2.1f, 2.1005f, 1.5f, 2.5f};
    for (int r = 1; r <= 4; ++r) {
        qp::refs(r, 4, 1) = d[r - 1];
        qp::halfg(r, 1) = 30.0f + static_cast<float>(r);
        qp::halfl(r, 1) = 2.0f + static_cast<float>(r);
        qp::refs(r, 5, 1) = 0.1f * static_cast<float>(r);
        qp::refs(r, 6, 1) = 0.01f * static_cast<float>(r);
        qp::spec_ref(r, 1) = false;
    }
    qp::spec_ref(4, 1) = true;
    qp::icod(4, 1) = 90;
    qp::par(2, 92, 1) = 1.25f;
    fco::tof_irf_open();
    fco::tof_irf_bank(1);
    for (int r = 1; r <= 4; ++r) {
        fco::pass_reflection_type v;
        v.r = r;
        v.x = 7000.0f * d[r - 1] + 4.0f;
        qp::npro(2, 1) = r == 4 ? 10 : 9;
        fco::tof_irf_row(1, r == 4 ? 2 : 1, v);
    }
    fco::tof_irf_bank_end(1);
    fco::tof_irf_close();
    EXPECT_EQ(fco::tof_irf_name(true), "bank_run_TOF_irf_LookUpTable.irf");
    ASSERT_TRUE(std::filesystem::exists(path("bank_run_TOF_irf_LookUpTable.irf")));
    ASSERT_TRUE(std::filesystem::exists(path("bank_run_TOF_irf_ShapePar.irf")));
    const auto lines = file_lines("bank_run_TOF_irf_LookUpTable.irf");
    // Characters 5 to 150 of the title: the blank after COMM stays.
    EXPECT_EQ(lines[0], "  Instrumental Resolution Parameters for TOF (numerical look-up table) from:  MgO bank one");

    // The look-up table, read back as pattern 2 of Res 5.
    pattern(2, "bank_run_TOF_irf_LookUpTable.irf", 5, 1);
    read(2);
    ASSERT_FALSE(qi::file_error);
    ASSERT_EQ(ir::npoins(2), 2);
    EXPECT_FLOAT_EQ(ir::tins(1, 2), 2.1f);
    EXPECT_FLOAT_EQ(ir::gins(1, 2), 31.0f);
    EXPECT_FLOAT_EQ(ir::cins(1, 2), 3.0f);
    EXPECT_FLOAT_EQ(ir::alfins(1, 2), 0.1f);
    EXPECT_FLOAT_EQ(ir::betins(1, 2), 0.01f);
    EXPECT_FLOAT_EQ(ir::shiftins(1, 2), 0.0f);
    EXPECT_FLOAT_EQ(ir::tins(2, 2), 2.5f);
    EXPECT_NEAR(ir::shiftins(2, 2), 4.0f + 1.25f, 1.0e-4f); // x - Dtt1 d and the special shift
    EXPECT_FLOAT_EQ(qp::dtt1_i(2), 7000.0f);
    EXPECT_FLOAT_EQ(qp::dtt2_i(2), -1.5f);
    EXPECT_FLOAT_EQ(qp::toftet_i(2), 150.0f);

    // The shape parameters, read back as pattern 3.
    pattern(3, "bank_run_TOF_irf_ShapePar.irf", 5, 1);
    read(3);
    ASSERT_FALSE(qi::file_error);
    EXPECT_FLOAT_EQ(qp::sig2_i(3), 0.5f);
    EXPECT_FLOAT_EQ(qp::sig1_i(3), 11.5f); // instrumental 10 plus the refined 1.5
    EXPECT_FLOAT_EQ(qp::sig0_i(3), 2.5f);
    EXPECT_FLOAT_EQ(qp::sigq_i(3), 3.5f);
    EXPECT_FLOAT_EQ(qp::gamma2_i(3), 4.5f);
    EXPECT_FLOAT_EQ(qp::gamma0_i(3), 6.5f);
    EXPECT_FLOAT_EQ(qp::alfa0_i(3), 7.5f);
    EXPECT_FLOAT_EQ(qp::beta0_i(3), 8.5f);
    EXPECT_FLOAT_EQ(qp::betaq_i(3), 12.5f);
}

// The files stay open through the pattern loop, while the pattern opens
// its Fourier file on unit 9 and its reflection file on unit 10, closing
// what those units hold.  The look-up table took the first free unit, 9
// (the listing and summary hold 7 and 8), and the shape parameters 10:
// with Fou 2 the table of mgo_tof went to the end of mgo_tof.fou, after its
// reflections, and the resolution file was left without it.  Both files
// now keep their sections, and the Fourier file its own lines only.
TEST_F(TofIrfFiles, PatternFilesOnFixedUnitsLeaveBothFilesWhole) {
    qi::filenam = "bank_run";
    qp::title = "COMM MgO bank one";
    qp::ixunit(1) = 1;
    qp::refs(1, 4, 1) = 2.1f;
    qp::spec_ref(1, 1) = false;
    qp::npro(1, 1) = 9;
    namespace ktr = krsl_text_records;
    ASSERT_EQ(ktr::open_unit(8, path("summary.txt"), "replace"), 0); // the summary of the run
    fco::tof_irf_open();
    fco::tof_irf_bank(1);
    qp::jfou(1) = 2;
    fco::fourier_open(1);
    ASSERT_FALSE(qi::file_error) << qi::file_error_mess.view();
    ASSERT_TRUE(ktr::unit_opened(fco::fourier_unit));
    ktr::write_line(fco::fourier_unit, " Phase No.:   1 MgO");
    constexpr int hkl_unit = 10; // the reflection file of the pattern
    if (ktr::unit_opened(hkl_unit)) ktr::close_unit(hkl_unit);
    ASSERT_EQ(ktr::open_unit(hkl_unit, path("bank_run1.hkl"), "replace"), 0);
    fco::pass_reflection_type v;
    v.r = 1;
    fco::tof_irf_row(1, 1, v);
    fco::tof_irf_bank_end(1);
    fco::tof_irf_close();
    fco::fourier_close();
    ktr::close_unit(hkl_unit);
    const auto lookup = file_lines("bank_run_TOF_irf_LookUpTable.irf");
    ASSERT_GE(lookup.size(), 3u);
    EXPECT_EQ(lookup[lookup.size() - 3], "LIST_SIG_GAM_ALF_BET_SHIFT     1");
    EXPECT_EQ(lookup.back(), "END");
    const auto shape = file_lines("bank_run_TOF_irf_ShapePar.irf");
    ASSERT_FALSE(shape.empty());
    EXPECT_EQ(shape.back(), "END");
    EXPECT_EQ(file_lines("bank_run.fou"), std::vector<std::string>{" Phase No.:   1 MgO"});
    EXPECT_TRUE(file_lines("bank_run1.hkl").empty());
    pattern(2, "bank_run_TOF_irf_LookUpTable.irf", 5, 1);
    read(2);
    ASSERT_FALSE(qi::file_error);
    EXPECT_EQ(ir::npoins(2), 1);
}

} // namespace
