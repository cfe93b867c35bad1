// Runs of control files with integrated-intensity data: a single-crystal F^2
// file and a flipping-ratio file pass the run set-up (the listing shows the
// file's header, counts and weighting scheme) and reach the refinement
// cycles of the integrated intensities: the F^2 run ends normally with its
// final report, and so does the flipping-ratio run (three ratios of a phase
// of nuclear and magnetic scattering, Jbt 10, the one kind that forms the
// ratio; nothing refined, a ratio carrying no scale) after its cycle report.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/Quelmark_Sub.h"
#include "pcr/QM_Pcr_Write.h"
#include "refinement/test_qm_pcr_support.h"

namespace {

using namespace quelmark_test;

class PcrIntegRun : public pcr_test {
protected:
    void SetUp() override {
        pcr_test::SetUp();
        quelmark_sub::run_stages = quelmark_sub::built_stages();
        read_pcr_mod::pcr_stages = read_pcr_mod::built_pcr_stages();
        // (the writers of the control file too: a test of other record
        // groups may leave them empty)
        read_pcr_mod::pcr_write_stages = read_pcr_mod::built_pcr_write_stages();
        quelmark_sub::install_stages(); // the members the program installs
    }
    // The control file and its data file of the fixtures as xx.pcr and xx.int.
    void use(const std::string& code) const {
        const auto from = std::filesystem::path(KRSL_FIXTURE_DIR) / "integ_files" / "runs";
        for (const char* ext : {".pcr", ".int"})
            std::filesystem::copy_file(from / (code + ext), dir / (std::string("xx") + ext),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    void run_ends(int status) {
        EXPECT_EXIT(
            {
                catch_messages();
                quelmark_sub::quelmark(0);
                std::exit(0);
            },
            ::testing::ExitedWithCode(status), "");
    }
    static bool holds(const std::vector<std::string>& lines, const std::vector<std::string>& block) {
        for (std::size_t k = 0; k + block.size() <= lines.size(); ++k) {
            bool all = true;
            for (std::size_t j = 0; j < block.size() && all; ++j) all = lines[k + j] == block[j];
            if (all) return true;
        }
        return false;
    }
};

TEST_F(PcrIntegRun, SquaredStructureFactorFileReachesTheIntensityCalculation) {
    use("sx");
    run_ends(0);
    const auto m = file_lines("messages.txt");
    ASSERT_GE(m.size(), 2u);
    EXPECT_TRUE(holds(m, {" => Normal end, final calculations and writing..."}));
    const auto out = file_lines("xx.out");
    EXPECT_TRUE(holds(out, {" => Header of the Integrated Intensity file:", " -> Title: NaCl F2 data, neutrons",
                            " -> Format of data: (3i4,2f10.2,i4)", " -> Wavelength (Angstr.):   0.8400"}));
    EXPECT_TRUE(holds(out, {" -> Reflection: (   1   0   0)  of domain  1 is forbidden (excluded)",
                            " -> Reflections included only when F2> 0.0* sF2",
                            " -> Nobserv (I>n*sigma):      5 -> Total Number of reflections:          6",
                            " -> SumF:        34.7 SumF2:       277.5 SumF2w:      6909.2", "",
                            " => Weighting Scheme:", " => Conventional weight: w(H)=1.0/Variance(GobsH)"}));
    EXPECT_TRUE(holds(out, {"     R-Factors and Chi2 for Integrated Intensity Pattern #  1", "     -----------------------------------------------------", " => Phase:  1"}));
}

TEST_F(PcrIntegRun, FlippingRatioFileReachesTheIntensityCalculation) {
    use("fr");
    run_ends(0);
    const auto m = file_lines("messages.txt");
    ASSERT_GE(m.size(), 2u);
    bool cycle_report = false;
    for (const auto& l : m) cycle_report = cycle_report || l.find("=>    R(Flip)   -factor : ") != std::string::npos;
    EXPECT_TRUE(cycle_report);
    const auto out = file_lines("xx.out");
    EXPECT_TRUE(holds(out, {" => Header of the Flipping Ratios file:", " -> Title: NaCl flipping ratios"}));
    EXPECT_TRUE(holds(out, {"   Polarization degree of beam +:   0.9500", "   Polarization degree of beam -:   0.9300",
                            " -> Orientation Matrix (UB):   0.17730  0.00000  0.00000"}));
    EXPECT_TRUE(holds(out, {" -> Nobserv (I>n*sigma):      3 -> Total Number of reflections:          3"}));
    EXPECT_TRUE(holds(out, {" => Weighting Scheme:", " => Conventional weight: w(H)=1.0/Variance(GobsH)"}));
}

} // namespace
