// The symmetry-mode report of a phase in the conditions of the run: the
// listing of a phase of kind -6 with a reference cell against the records
// gfortran writes with the same layouts (tests/fixtures/mode_report, made
// by tools/gen_mode_report_gfortran.f90): the coefficient of a magnetic
// mode (1, 0, 0) rescaled to 1/5 in a cell of a = 5, a zero mode kept, the
// warning of a label that is no atom (listing and console); without a
// reference cell no rescaling and no column of effective vectors; a phase
// of kind 6 has no magnetic block.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "setup/QM_Running_Output.h"
#include "refinement/mode_support.h"
#include "refinement/structure_factor_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qro = qm_running_output;
namespace ktr = krsl_text_records;

class ModeReport : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qp::jbt(1) = -6;
        qp::natom(1) = 2;
        qp::atext(1) = "Fe1";
        qp::atext(2) = "O1";
        set_mode_tables(1, {{1, "Fe1", "GM4-", {0.0f, 0.0f, 0.1f}, 1.0f}, {2, "Fe2", "GM5-", {0.05f, 0.0f, 0.0f}, 0.5f}},
                        2, {{1, "Fe1", "mGM1", {1.0f, 0.0f, 0.0f}, 1.0f}, {2, "Fe1", "mGM2", {0.0f, 0.0f, 0.0f}, 1.0f}},
                        2, {{1, "O1", "GM1+", 1.0f}}, 1);
        const char* names[5] = {"A1_GM4-", "A2_GM5-", "M1", "M2", "O1_GM1+"};
        const float values[5] = {0.12f, -0.05f, 1.5f, 0.0f, -0.1f}, codes[5] = {11, 0, 21, 0, 31};
        for (int k = 1; k <= 5; ++k) {
            qp::namef(1, k) = names[k - 1];
            qp::par(1, 109 + k, 1) = values[k - 1];
            qp::apar(1, 109 + k, 1) = codes[k - 1];
        }
        qp::refer_cell_given(1) = true;
        const float cell[6] = {5, 5, 5, 90, 90, 90};
        for (int k = 1; k <= 6; ++k) qp::refer_cell(k, 1) = cell[k - 1];
        catch_messages();
    }
    std::vector<std::string> report() {
        EXPECT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        qro::mode_report(1, 0);
        ktr::close_unit(7);
        return file_lines("listing.txt");
    }
    static std::vector<std::string> fixture() {
        std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/mode_report/mode_report_listing.txt");
        std::vector<std::string> v;
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
};

TEST_F(ModeReport, ListingWithAReferenceCell) {
    const std::vector<std::string> got = report();
    EXPECT_EQ(got, fixture()) << ::testing::PrintToString(got);
    EXPECT_FLOAT_EQ(qp::mvector_modes(1, 1).coeff, 0.2f); // kept for the refinement
    EXPECT_FLOAT_EQ(qp::mvector_modes(2, 1).coeff, 1.0f);
    bool warned = false;
    for (const std::string& m : messages())
        warned = warned || m.find("W A R N I N G! The atom label Fe2    is not in the asymmetric unit!") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(ModeReport, WithoutAReferenceCellAndForKindSix) {
    qp::refer_cell_given(1) = false;
    std::vector<std::string> got = report();
    EXPECT_FLOAT_EQ(qp::mvector_modes(1, 1).coeff, 1.0f);
    bool effective = false, recalculated = false, magnetic = false;
    for (const std::string& l : got) {
        effective = effective || l.find("Effective (unitary)") != std::string::npos;
        recalculated = recalculated || l.find("re-calculated") != std::string::npos;
        magnetic = magnetic || l.find("Magnetic Symmetry Modes") != std::string::npos;
    }
    EXPECT_FALSE(effective);
    EXPECT_FALSE(recalculated);
    EXPECT_TRUE(magnetic);
    qp::jbt(1) = 6;
    got = report();
    magnetic = false;
    for (const std::string& l : got) magnetic = magnetic || l.find("Magnetic Symmetry Modes") != std::string::npos;
    EXPECT_FALSE(magnetic);
}

} // namespace
