// The resolution-file reader as the control-file reader calls it: the
// values of the file stand where it gives them, the control file's elsewhere.
#include <gtest/gtest.h>

#include "peaks/QM_Irf.h"
#include "refinement/test_qm_pcr_support.h"

namespace {

using quelmark_test::pcr_test;
using quelmark_test::single_file;
namespace qp = quelmark_params;
namespace rp = read_pcr_mod;
namespace ir = instrumental_resolution;

using IrfInControlFile = pcr_test;

TEST_F(IrfInControlFile, ResolutionFileOfAPattern) {
    ASSERT_TRUE(rp::built_pcr_stages().read_irf);
    rp::pcr_stages.read_irf = rp::built_pcr_stages().read_irf;
    ir::keep_open = false;
    write("inst.irf", "Instrument\nWAVE 1.2 1.2 0.0\nCTHM 0.5\nTHRG 20 0.01 80\nUVWXYZ 1 2 3 4 5 6\n");
    single_file f;
    f.job["Res"] = "1";
    f.after_job = "! the resolution file\ninst.irf\n";
    f.instrument = " 1.5406 1.5444 0.5 40 8 0.8 0 0 0.3 0";
    f.cycle = "   1 0.1 1 1 1 1   10 0.02 100 0 0";
    ASSERT_TRUE(read(f.text())) << position();
    EXPECT_EQ(ir::instru.trimmed(), "Instrument");
    EXPECT_TRUE(ir::wavel_g(1) && ir::cthm_g(1) && ir::range_g(1));
    EXPECT_FLOAT_EQ(qp::lamda(1, 1), 1.2f);     // from the file
    EXPECT_FLOAT_EQ(qp::ratio(2, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::cthm(1), 0.5f);
    EXPECT_FLOAT_EQ(qp::rkk(1), 0.3f);          // from the control file: the file gave none
    // The reader reads the file again after the cycle records: the range of
    // the file is what stays.
    EXPECT_FLOAT_EQ(qp::thmin(1), 20.0f);
    EXPECT_FLOAT_EQ(qp::step(1), 0.01f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 80.0f);
    EXPECT_FLOAT_EQ(ir::wins(2, 1), 3.0f);
    EXPECT_FALSE(krsl_text_records::unit_opened(ir::irf_unit));
}

} // namespace
