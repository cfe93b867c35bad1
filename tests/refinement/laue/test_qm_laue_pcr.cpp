// The control-file block of a Uni = 10 pattern: the header and its step,
// the intensity-file names (comments skipped, a missing file refused with the
// pattern), the spectrum kinds (Chebyshev, histogram file, table of points),
// the absorption and efficiency records, the VARY and FIX keywords, the
// counts beyond the block's slots refused naming the line; and the block
// read, written and read again gives the same model, and the same text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "laue/QM_Laue.h"
#include "pcr/QM_Pcr_Write.h"
#include "refinement/pcr_write_support.h"
#include "refinement/test_qm_pcr_support.h"
#include "driver/Quelmark_Sub.h"

namespace {

using namespace quelmark_test;
namespace ktr = krsl_text_records;

// A one-phase NaCl file of Uni 10 with the given Laue block.
std::string laue_file(const std::string& block, int jobtyp = 1) {
    return "COMM NaCl Laue data\n"
           "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n"
           "   " + std::to_string(jobtyp) + "   0   1   0   0   0   0   0   0   0   0   0   0   0   1  10   0   0   0\n"
           "!\n"
           "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n"
           "   0   0   1   0   1   0   0   0   0   0   0   0   0   0   0   0   0\n"
           "!\n" +
           block +
           "!NCY  Eps  R_at  R_an  R_pr  R_gl\n"
           " 10  0.10  1.00  1.00  1.00  1.00\n"
           "!\n"
           "    0    !Number of refined parameters\n"
           "!-------------------------------------------------------------------------------\n"
           "NaCl\n"
           "!\n"
           "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n"
           "   2   0   0 0.0 0.0 0.0   0   4   0   0   0       233.770   0   0   0\n"
           "!\n"
           "F m -3 m                 <--Space group symbol\n"
           "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes\n"
           "Na     NA     0.00000  0.00000  0.00000  1.60000  0.02083   0   0   0    0\n"
           "                  0.00     0.00     0.00     0.00      0.00\n"
           "Cl     CL     0.50000  0.50000  0.50000  1.20000  0.02083   0   0   0    0\n"
           "                  0.00     0.00     0.00     0.00      0.00\n"
           "!-------> Profile Parameters for Pattern #  1\n"
           "! Scale Factors\n"
           "  1.0000  0.0000  0.0000  0.0000  0.0000  0.0000   1\n"
           "     0.000   0.000   0.000   0.000   0.000   0.000\n"
           "! Extinction Parameters\n"
           "  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000   1\n"
           "   0.000   0.000   0.000   0.000   0.000   0.000   0.000\n"
           "!     a          b         c        alpha      beta       gamma      #Cell Info\n"
           "   5.640200   5.640200   5.640200  90.000000  90.000000  90.000000\n"
           "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000\n"
           "! x-Lambda/2\n"
           "  0.00000\n"
           "  0.00\n";
}

const std::string chebyshev_block =
    "!   Information about Laue patterns\n"
    "    2    1    1    1  0.05  0.60  0.0\n"
    "# the two sets\n"
    "set1.int\n"
    "set2.int\n"
    "VARY flux_5 eff_12 abs_3 multiphase\n"
    "FIX abs_10\n"
    "   0.8 3.2 1.6\n"
    "  0.11 0.12 0.13 0.14 0.15 0.16\n  0.21 0.22 0.23 0.24 0.25 0.26\n"
    "  0 0 0 0 0 0\n  0 0 0 0 0 0\n  0 0 0 0 0 0\n  0 0 0 0 0 0\n"
    "  0 0 0 0 0 0\n  0 0 0 0 0 0\n  0 0 0 0 0 0\n  0 0 0 0 0 0\n"
    "  1.1 1.2 1.3 1.4\n  0 21 0 0\n"
    "  0.01 0.02 0.03 0.04 0.05 0.06\n  0.07 0.08 0.09 0.10 0.11 0.12\n"
    "  0.13 0.14 0.15 0.16 0.17 0.18\n  0.19 0.20 0.21 0.22 0.23 0.24\n"
    "  0.5 0.001 0 0 0 0\n  0 0 0 0 0 0.3\n";

class LaueBlock : public phase_test {
protected:
    void SetUp() override {
        phase_test::SetUp();
        rp::pcr_stages = rp::built_pcr_stages();
        rp::pcr_write_stages = rp::built_pcr_write_stages();
        quelmark_sub::install_stages(); // the members the program installs
        for (const char* f : {"set1.int", "set2.int", "flux.dat"}) write(f, "title\n");
    }
    void TearDown() override {
        rp::pcr_write_stages = rp::pcr_write_stages_type{};
        phase_test::TearDown();
    }
    std::string written() {
        rp::pcr_text out;
        EXPECT_TRUE(rp::missing_records().empty());
        EXPECT_TRUE(rp::build_pcr(out)) << out.refused;
        return out.joined();
    }
};

TEST_F(LaueBlock, ChebyshevSpectrumAbsorptionEfficiencyAndKeywords) {
    catch_messages();
    ASSERT_TRUE(read(laue_file(chebyshev_block))) << position();
    EXPECT_EQ(qp::n_lsets(1), 2);
    EXPECT_EQ(qp::n_lambd(1), 1);
    EXPECT_FLOAT_EQ(qp::delta_sintl(1), 0.01f); // 0 becomes 0.01
    EXPECT_EQ(qp::laue_files(1, 1).trimmed(), "set1.int");
    EXPECT_EQ(qp::laue_files(2, 1).trimmed(), "set2.int");
    EXPECT_FLOAT_EQ(qp::lambda_norm(1), 1.6f);
    EXPECT_FLOAT_EQ(qp::glb(41, 1), 0.11f);
    EXPECT_FLOAT_EQ(qp::glb(52, 1), 0.26f);
    EXPECT_FLOAT_EQ(qp::glb(40, 1), 0.24f);
    EXPECT_FLOAT_EQ(qp::glb(12, 1), 0.3f);
    EXPECT_TRUE(qp::multi_phase(1));
    // eff_12 marks 1 to 11 only; flux_5 slots 41 to 45.  The absorption
    // coefficients take no part in the intensities (no absorption factor is
    // calculated): abs_3 frees none of them (it would free 17-19 and 29-31,
    // parameters that change nothing, a singular normal matrix) and says so,
    // naming the file and the VARY line.
    for (int k = 1; k <= 11; ++k) EXPECT_FLOAT_EQ(qp::aglb(k, 1), 1.0f) << k;
    EXPECT_FLOAT_EQ(qp::aglb(12, 1), 0.0f);
    for (int k = 41; k <= 45; ++k) EXPECT_FLOAT_EQ(qp::aglb(k, 1), 1.0f) << k;
    EXPECT_FLOAT_EQ(qp::aglb(46, 1), 0.0f);
    for (int k = 17; k <= 40; ++k) EXPECT_FLOAT_EQ(qp::aglb(k, 1), 0.0f) << k;
    std::string out;
    for (const std::string& l : messages()) out += l + "\n";
    EXPECT_NE(out.find("The VARY keyword abs_ asks for 3 coefficients: the absorption of pattern 1 is not calculated "
                       "(transmission 1): its coefficients change nothing; it is ignored"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("xx.pcr: VARY line of pattern 1"), std::string::npos) << out;
}

TEST_F(LaueBlock, HistogramFileAndTableOfPoints) {
    const std::string hist = "!   Information about Laue patterns\n"
                             "    1    2    0    0  0.05  0.60  0.02\n"
                             "set1.int\n"
                             "! the spectrum\n"
                             "W_HISTOGRAM     flux.dat\n";
    ASSERT_TRUE(read(laue_file(hist))) << position();
    EXPECT_EQ(qp::laue_histogram(1).trimmed(), "flux.dat");
    const std::string table = "    1    5    2    0  0.05  0.60  0.02\n"
                              "set1.int\n"
                              "FIX flux_3\n"
                              " 0.7 1.0 0\n 1.0 2.0 21\n 1.5 3.0 31\n 2.0 2.5 41\n 2.6 1.0 51\n"
                              " 1 2 3 4 5 6\n 11 0 0 0 0 0\n";
    ASSERT_TRUE(read(laue_file(table))) << position();
    EXPECT_FLOAT_EQ(qp::lambda_min(1), 0.7f);
    EXPECT_FLOAT_EQ(qp::lambda_max(1), 2.6f);
    EXPECT_FLOAT_EQ(qp::glb(42, 1), 2.0f);
    // FIX flux_3 clears slots 43 to 400.
    EXPECT_FLOAT_EQ(qp::aglb(42, 1), 21.0f);
    EXPECT_FLOAT_EQ(qp::aglb(43, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::glb(18, 1), 6.0f);
    EXPECT_FALSE(qp::multi_phase(1));
}

// A later reading with more data sets than the first one stores them all.
TEST_F(LaueBlock, FileNamesSizedByEachReading) {
    ASSERT_TRUE(read(laue_file("    1    0    0    0  0.05  0.60  0.02\nset1.int\n"))) << position();
    write("set3.int", "title\n");
    ASSERT_TRUE(read(laue_file("    3    0    0    0  0.05  0.60  0.02\nset1.int\nset2.int\nset3.int\n")))
        << position();
    EXPECT_EQ(qp::laue_files(3, 1).trimmed(), "set3.int");
}

// Refusals name the pattern and the line of the file.
TEST_F(LaueBlock, RefusalsNameThePatternAndTheLine) {
    struct row {
        std::string block, message, where;
    } rows[] = {
        {"    2    0    0    0  0.05  0.60  0.01\nset1.int\n# gone\nmissing.int\n",
         " The LAUE reflection file: missing.int does not exist! -> Pattern#  1", "line 11"},
        {"    1    2    0    0  0.05  0.60  0.01\nset1.int\nW_HISTOGRAM nothere.dat\n",
         " The F(L) histogram file: nothere.dat does not exist! -> Pattern#  1", "line 10"},
        {"    1  361    0    0  0.05  0.60  0.01\nset1.int\n", "it must be 0, 1, 2 or a table of 3 to 360 points",
         "line 8"},
        {"    1   -3    0    0  0.05  0.60  0.01\nset1.int\n", "The incident-spectrum kind", "line 8"},
        {"   25    0    0    0  0.05  0.60  0.01\nset1.int\n", "it must be 1 to 24", "line 8"},
        {"    0    0    0    0  0.05  0.60  0.01\n", "it must be 1 to 24", "line 8"},
        // The wavelengths of a table increase (they are bisected).
        {"    1    3    0    0  0.05  0.60  0.01\nset1.int\n 0.7 1 0\n 0.7 2 0\n 1.5 1 0\n",
         " The wavelengths of the incident-spectrum table of pattern 1 must increase", "line 11"},
        // VARY flux_n beyond the coefficients of the spectrum: parameters
        // without effect, refused.
        {"    1    5    0    0  0.05  0.60  0.01\nset1.int\nVARY flux_6\n"
         " 0.7 1 0\n 1.0 2 0\n 1.5 3 0\n 2.0 2 0\n 2.6 1 0\n",
         " The VARY keyword flux_ asks for 6 coefficients; the incident spectrum of pattern 1 has 5",
         "xx.pcr: VARY line of pattern 1"},
        {"    1    1    0    0  0.05  0.60  0.01\nset1.int\nVARY flux_61\n 0.8 3.2 1.6\n"
         " 0 0 0 0 0 0\n 0 0 0 0 0 0\n 0 0 0 0 0 0\n 0 0 0 0 0 0\n 0 0 0 0 0 0\n"
         " 0 0 0 0 0 0\n 0 0 0 0 0 0\n 0 0 0 0 0 0\n 0 0 0 0 0 0\n 0 0 0 0 0 0\n",
         " The VARY keyword flux_ asks for 61 coefficients; the incident spectrum of pattern 1 has 60",
         "xx.pcr: VARY line of pattern 1"},
        {"    1    0    0    0  0.05  0.60  0.01\nset1.int\nVARY flux_2\n",
         "the incident spectrum of pattern 1 has none to refine", "xx.pcr: VARY line of pattern 1"},
        {"    1    2    0    0  0.05  0.60  0.01\nset1.int\nVARY flux_1\nW_HISTOGRAM flux.dat\n",
         "the incident spectrum of pattern 1 has none to refine", "xx.pcr: VARY line of pattern 1"},
        {"    1    0    1    0  0.05  0.60  0.01\nset1.int\nFIX abs_13\n 1 1 1 1\n 0 0 0 0\n"
         " 0 0 0 0 0 0\n 0 0 0 0 0 0\n 0 0 0 0 0 0\n 0 0 0 0 0 0\n",
         "The FIX keyword abs_ asks for 13 coefficients; it takes 1 to 12", "xx.pcr: FIX line of pattern 1"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.block);
        EXPECT_FALSE(read(laue_file(r.block)));
        const std::vector<std::string> lines = error_lines();
        ASSERT_FALSE(lines.empty());
        bool found = false;
        for (const std::string& l : lines) found = found || l.find(r.message) != std::string::npos;
        EXPECT_TRUE(found) << lines.front();
        EXPECT_NE(position().find("xx.pcr"), std::string::npos) << position();
        EXPECT_NE(position().find(r.where), std::string::npos) << position();
    }
}

// VARY eff_n and abs_n on a pattern without those coefficients (a
// monochromatic multiphase pattern, no efficiency model, absorption model
// 2): skipped with a message naming the file and the VARY line, no code
// freed; the reading goes on.
TEST_F(LaueBlock, KeywordsForCoefficientsThePatternLacksAreSkipped) {
    struct row {
        std::string block, message;
    } rows[] = {
        {"    1    0    0    0  0.05  0.60  0.01\nset1.int\nVARY eff_4 abs_2 multiphase\n",
         "pattern 1 is a monochromatic pattern without Laue corrections"},
        {"    1    5    0    0  0.05  0.60  0.01\nset1.int\nVARY eff_4\n"
         " 0.7 1 0\n 1.0 2 0\n 1.5 3 0\n 2.0 2 0\n 2.6 1 0\n",
         "The VARY keyword eff_ asks for 4 coefficients: the detector efficiency of pattern 1 has no coefficients"},
        {"    1    5    2    0  0.05  0.60  0.01\nset1.int\nVARY abs_3\n"
         " 0.7 1 0\n 1.0 2 0\n 1.5 3 0\n 2.0 2 0\n 2.6 1 0\n 1 2 3 4 5 6\n 0 0 0 0 0 0\n",
         "The VARY keyword abs_ asks for 3 coefficients: the absorption model of pattern 1 has no Chebyshev "
         "coefficients: it is 2; it is ignored"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.block);
        catch_messages();
        ASSERT_TRUE(read(laue_file(r.block))) << position();
        std::string out;
        for (const std::string& l : messages()) out += l + "\n";
        EXPECT_NE(out.find(r.message), std::string::npos) << out;
        EXPECT_NE(out.find("xx.pcr: VARY line of pattern 1"), std::string::npos) << out;
        for (int k = 1; k <= 40; ++k) EXPECT_FLOAT_EQ(qp::aglb(k, 1), 0.0f) << k;
        // The other keywords of the line keep their effect.
        EXPECT_EQ(static_cast<bool>(qp::multi_phase(1)), r.block.find("multiphase") != std::string::npos);
    }
}

// FIX abs_n on absorption model 2: slots 17 and 18 are its last two
// pseudo-spherical coefficients, whose codes the file gave; the keyword is
// skipped with a message naming the file and the FIX line, the codes kept
// for the rewritten file.
TEST_F(LaueBlock, FixOfChebyshevAbsorptionKeepsThePseudoSphericalCodes) {
    catch_messages();
    ASSERT_TRUE(read(laue_file("    1    5    2    0  0.05  0.60  0.01\nset1.int\nFIX abs_1\n"
                               " 0.7 1 0\n 1.0 2 0\n 1.5 3 0\n 2.0 2 0\n 2.6 1 0\n 1 2 3 4 5 6\n"
                               " 11 21 31 41 51 61\n")))
        << position();
    // The codes kept as the file gave them (for the rewritten file); the
    // intensities take no absorption factor, so none of them is refined.
    for (int k = 13; k <= 18; ++k) {
        EXPECT_FLOAT_EQ(qp::laue_abs_codes(k - 12, 1), 11.0f + 10.0f * (k - 13)) << k;
        EXPECT_FLOAT_EQ(qp::aglb(k, 1), 0.0f) << k;
    }
    std::string out;
    for (const std::string& l : messages()) out += l + "\n";
    EXPECT_NE(out.find("The FIX keyword abs_ asks for 1 coefficients: the absorption model of pattern 1 has no "
                       "Chebyshev coefficients: it is 2; it is ignored"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("xx.pcr: FIX line of pattern 1"), std::string::npos) << out;
}

// Read, write, read: the same model, and the second writing the same text.
TEST_F(LaueBlock, BlockReadWrittenAndReadAgainIsUnchanged) {
    const std::string table = "!   Information about Laue patterns\n"
                              "    1    4    2    1  0.05  0.60  0.02\n"
                              "set1.int\n"
                              " 0.7 1.0 0\n 1.0 2.0 21\n 1.5 3.0 31\n 2.6 1.0 0\n"
                              " 1 2 3 4 5 6\n 11 0 0 0 0 0\n"
                              " 0.1 0.2 0.3 0.4 0.5 0.6\n 0.7 0.8 0.9 1.0 1.1 1.2\n";
    const std::string mono = "    2    0    0    0  0.05  0.60  0.02\nset1.int\nset2.int\nFIX flux_60\n";
    for (const auto& [block, jobtyp] : std::vector<std::pair<std::string, int>>{
             {chebyshev_block, 1}, {chebyshev_block, 0}, {table, 1}, {mono, 1},
             {"    1    2    0    0  0.05  0.60  0.02\nset1.int\nVARY eff_3\nW_HISTOGRAM flux.dat\n", 1}}) {
        SCOPED_TRACE(block);
        ASSERT_TRUE(read(laue_file(block, jobtyp))) << position();
        const model_snapshot s1 = take_snapshot();
        const std::string t1 = written();
        ASSERT_TRUE(read(t1)) << position() << "\n" << t1;
        const model_snapshot s2 = take_snapshot();
        const std::string t2 = written();
        const std::vector<std::string> d = snapshot_differences(s1, s2);
        EXPECT_TRUE(d.empty()) << d.front() << "\n" << t1;
        EXPECT_EQ(t1, t2);
        EXPECT_EQ(qp::laue_files(1, 1).trimmed(), "set1.int");
        if (block == mono) {
            EXPECT_NE(t1.find("!   Information about Monochromatic multiphasic single crystals"), std::string::npos);
            EXPECT_NE(t1.find("FIX flux_60\n!\n"), std::string::npos) << t1;
        }
        if (jobtyp == 0 && block == chebyshev_block) {
            EXPECT_NE(t1.find("! The First coefficient is the synchrotron polarisation: rho "), std::string::npos);
        }
        if (jobtyp == 1) { EXPECT_EQ(t1.find("synchrotron polarisation"), std::string::npos); }
    }
}

} // namespace
