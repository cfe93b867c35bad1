// The phase profile block line by line: integrated-intensity patterns with
// their scale groups and extinction, the shape rules of the profile
// functions, widths that are all zero, the Lorentzian and time-of-flight
// lines, the cell comment, preferred orientation in one and in several
// axes, the VARY and FIX keywords of the block, the shift, size and strain
// models, the further parameters, the special reflections with their slots
// and the checks of all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "refinement/test_qm_pcr_support.h"

namespace {

using namespace quelmark_test;

class PcrProfile : public phase_test {
protected:
    // A single-crystal run (Cry = 4): one pattern of integrated intensities,
    // no shift or background lines, the single-crystal line at the end.
    bool read_integrated(const single_phase& ph, const std::string& single_crystal_line = "  0.8 1 0 0.9 0.1 0") {
        single_file f;
        f.job = {{"Job", "0"}, {"Npr", "5"}, {"Nph", "1"}, {"Cry", "4"}};
        f.instrument_record = false;
        f.phases = "!Number of refined parameters\n   0\n" + ph.text() + single_crystal_line + "\n";
        text = f.text();
        return read(text);
    }
    // The integrated phase with an extinction and a lambda/2 fraction refined.
    static single_phase extinction_phase() {
        single_phase ph = integrated_phase();
        ph.scale = " 1 2 3 4 5 6 0";
        ph.widths = " 0.1 0 0 0 0 0 0 0";
        ph.width_codes = " 11 0 0 0 0 0 0";
        ph.asymmetry = " 0.3";
        ph.asymmetry_codes = " 21";
        return ph;
    }
};

// A single-crystal line without a wavelength above 0 is refused where it
// is read, naming it: the sphere of reflection would have no bound, and
// the generation of the reflections would not end.
TEST_F(PcrProfile, SingleCrystalLineWithoutWavelengthIsRefused) {
    for (const std::string lambda : {"0.0000", "-0.84"}) {
        const std::string line = "  " + lambda + " 1 0 0.9 0.1 0";
        EXPECT_FALSE(read_integrated(integrated_phase(), line)) << lambda;
        EXPECT_EQ(position().rfind(at(line) + "the single-crystal line gives Lambda = ", 0), 0u) << position();
        EXPECT_NE(position().find("; the wavelength (angstroms) must be above 0"), std::string::npos) << position();
    }
    EXPECT_TRUE(read_integrated(integrated_phase(), "  0.84 1 0 0.9 0.1 0")) << position();
    EXPECT_FLOAT_EQ(qp::r_lambda(1, 1), 0.84f);
}

// The single-crystal line of a simulation gives what the intensity file
// written from it takes: a data type of the files (0, 1, 2), a crystal or
// a twinned one (ipow -1, 0 or 1; powder clusters made every intensity 0), for
// flipping ratios polarisations of 0 to 1 (0 taken as 1, as the file's
// reader takes it, so that the ratios written are those it computes) and a
// UB matrix that gives the reflections their angle to the field (one of
// zeros gave every reflection q^2 = 1).  Flipping ratios are those of a
// phase of nuclear and magnetic scattering (Jbt 10, the phase here): a
// nuclear phase (Jbt 0) would write its F^2 as ratios.  Each refusal names
// the line.
TEST_F(PcrProfile, SingleCrystalLineOfASimulationGivesWhatItsFileTakes) {
    const std::string ub = "\n 0.1 0 0\n 0 0.1 0\n 0 0 0.1";
    single_phase magnetic = integrated_phase();
    magnetic.control["Jbt"] = "10";
    struct row {
        std::string line, rows, says;
    };
    const row refused[] = {
        {"  0.84 5 0 0.9 0.9 0", "", "the single-crystal line gives itypd = 5, none of 0 (F2), 1 (F) and 2"},
        {"  0.84 -1 0 0.9 0.9 0", "", "the single-crystal line gives itypd = -1, none of 0 (F2)"},
        {"  0.84 0 2 0.9 0.9 0", "",
         "the single-crystal line gives ipow = 2: a simulation computes no powder clusters"},
        {"  0.84 0 -2 0.9 0.9 0", "", "the single-crystal line gives ipow = -2"},
        {"  0.84 2 0 1.5 0.9 0", "", "the polarisation Polarp = 1.50000 of the flipping ratios lies outside 0 to 1"},
        {"  0.84 2 0 0.9 -0.2 0", "", "the polarisation Polarm = -0.200000 of the flipping ratios lies outside 0 to 1"},
        {"  0.84 2 0 0.9 0.9 1", "\n 0 0 0\n 0 0 0\n 0 0 0", "the UB matrix is singular (determinant 0.000E+00)"},
        {"  0.84 2 0 0.9 0.9 1", "\n 0.1 0 0\n 0 0.1 0\n 0.1 0.1 0", "the UB matrix is singular"},
    };
    for (const row& r : refused) {
        EXPECT_FALSE(read_integrated(magnetic, r.line + r.rows)) << r.line << r.rows;
        // The line of the values, the last row for the matrix.
        const std::string where =
            " => xx.pcr, line " + std::to_string(line_of(r.line) + (r.rows.empty() ? 0 : 3)) + ": ";
        EXPECT_EQ(position().rfind(where + r.says, 0), 0u) << r.line << r.rows << "\n" << position();
    }
    // Kept: the values of every data type, a singular matrix of F^2 (whose
    // angles nothing takes), and polarisations of 0 read as 1.
    for (const auto& [line, ipow] : {std::pair<std::string, int>{"  0.84 0 0 0.9 0.9 0", 0},
                                      {"  0.84 1 1 0.9 0.9 0", 1}, {"  0.84 2 -1 1.0 0.0 0", -1}}) {
        EXPECT_TRUE(read_integrated(magnetic, line)) << line << ": " << position();
        EXPECT_EQ(qp::ipow(1, 1), ipow) << line;
    }
    EXPECT_FLOAT_EQ(qp::polarp(1), 1.0f);
    EXPECT_FLOAT_EQ(qp::polarm(1), 1.0f);
    EXPECT_TRUE(read_integrated(magnetic, "  0.84 0 0 0.9 0.9 1\n 0 0 0\n 0 0 0\n 0 0 0")) << position();
    EXPECT_TRUE(read_integrated(magnetic, "  0.84 2 0 0.9 0.0 1" + ub)) << position();
    EXPECT_FLOAT_EQ(qp::polarp(1), 0.9f);
    EXPECT_FLOAT_EQ(qp::polarm(1), 1.0f);
    EXPECT_TRUE(qp::ub_given(1));
    // A nuclear phase: its F^2 and F are simulated, its flipping ratios refused.
    EXPECT_TRUE(read_integrated(integrated_phase(), "  0.84 0 0 0.9 0.9 0")) << position();
    const std::string flipping = "  0.84 2 0 0.9 0.9 0";
    EXPECT_FALSE(read_integrated(integrated_phase(), flipping));
    EXPECT_EQ(position(), at(flipping) + "the single-crystal line gives itypd = 2, but flipping ratios need a phase of "
                                         "Jbt 10 or -10: phase 1 is of Jbt 0, which forms no ratio (its F^2 in its "
                                         "place)");
}

TEST_F(PcrProfile, IntegratedIntensityPatterns) {
    single_phase ph = extinction_phase();
    ASSERT_TRUE(read_integrated(ph)) << position();
    EXPECT_EQ(qp::icry, 1);
    EXPECT_FLOAT_EQ(qp::par(1, 12, 1), 6.0f); // Sc6
    EXPECT_FLOAT_EQ(qp::par(1, 13, 1), 0.1f); // Ext1
    EXPECT_EQ(qp::iextinc(1), 1);             // Ext1 refined without a model: model 1
    EXPECT_FLOAT_EQ(qp::par(1, 35, 1), 0.3f); // x-Lambda/2
    EXPECT_FLOAT_EQ(qp::apar(1, 35, 1), 21.0f);
    for (int k = 6; k <= 11; ++k) EXPECT_FLOAT_EQ(qp::apar(1, k, 1), 0.0f) << k; // no cell refined
    EXPECT_EQ(qp::ismo(1), 0);
    EXPECT_EQ(qp::isi(1), 0);
    // Num_ScaleFact 25: the groups Sc7 .. Sc30, the fourth into slots 32, 33, 34, 36, 37, 38.
    ph.scale = " 1 2 3 4 5 6 25";
    std::string groups;
    for (int g = 0; g < 4; ++g) groups += " " + std::to_string(10 * g + 7) + " 0 0 0 0 0\n 0 0 0 0 0 0\n";
    ph.scale_codes = "0 0 0 0 0 0\n" + groups;
    ph.scale_codes.pop_back();
    ASSERT_TRUE(read_integrated(ph)) << position();
    EXPECT_EQ(qp::num_scale(1, 1), 25);
    EXPECT_FLOAT_EQ(qp::par(1, 20, 1), 7.0f);
    EXPECT_FLOAT_EQ(qp::par(1, 26, 1), 17.0f);
    EXPECT_FLOAT_EQ(qp::par(1, 32, 1), 27.0f);
    EXPECT_FLOAT_EQ(qp::par(1, 98, 1), 37.0f);
    // A phase with domains: no Num_ScaleFact, and 8 domains read the Sc7 .. Sc12 group.
    ph = extinction_phase();
    ph.control["More"] = "1";
    ph.more = {{"N_Domains", "8"}};
    // (Sc2 .. Sc8 the fractions of domains 1 .. 7, the eighth the rest: 0.3)
    ph.scale = " 1 0.1 0.1 0.1 0.1 0.1";
    ph.scale_codes = "0 0 0 0 0 0\n 0.1 0.1 9 10 11 12\n 0 0 0 0 0 0";
    ASSERT_TRUE(read_integrated(ph)) << position();
    EXPECT_TRUE(qp::domains);
    EXPECT_FLOAT_EQ(qp::par(1, 21, 1), 0.1f);
    EXPECT_FLOAT_EQ(qp::par(1, 25, 1), 12.0f);
    // More scale factors than a phase has.
    ph = extinction_phase();
    ph.scale = " 1 2 3 4 5 6 37";
    EXPECT_FALSE(read_integrated(ph));
    EXPECT_EQ(position(), at(" 1 2 3 4 5 6 37") + "the scale line of phase 1 in pattern 1 gives Num_ScaleFact = 37; at "
                                                  "most 36 scale factors");
}

// The twin-domain fractions of a phase of integrated intensities, Sc2 ..
// of its scale lines, the last domain taking the rest to 1: a negative
// fraction, or fractions above 1 together, which leave the last domain a
// negative one, are said at their line and read as they are (a refinement
// that ends a little below 0 writes them back, and the next run starts from
// them); a last domain of fraction 0 is a partition still.
TEST_F(PcrProfile, TwinDomainFractionsOutsideAPartitionAreSaid) {
    const struct {
        std::string domains, scale, groups, warning; // (no warning: none said)
        int slot;                                    // of the value the warning names
        float value;
    } rows[] = {
        {"2", " 1 0.6 0 0 0 0", "", "", 2, 0.6f},
        {"2", " 1 1.0 0 0 0 0", "", "", 2, 1.0f},
        {"2", " 1 -0.2 0 0 0 0", "",
         "WARNING: the scale line of phase 1 in pattern 1 gives the fraction -0.200000 to domain 1 of 2: a domain "
         "fraction is 0 to 1; the value is used as it is",
         2, -0.2f},
        {"2", " 1 1.3 0 0 0 0", "",
         "WARNING: the scale line of phase 1 in pattern 1 gives fractions to domains 1 to 1 that sum to 1.30000, "
         "above 1: the last domain, 2, which takes the rest, has -0.300000; the fractions of the domains are 0 to 1 "
         "and sum to 1, and the values are used as they are",
         2, 1.3f},
        // Values after the last fraction are no fractions.
        {"3", " 1 0.5 0.5 -7 0 0", "", "", 4, -7.0f},
        {"4", " 1 0.5 0.3 0.4 0 0", "",
         "WARNING: the scale line of phase 1 in pattern 1 gives fractions to domains 1 to 3 that sum to 1.20000, "
         "above 1: the last domain, 4, which takes the rest, has -0.200000; the fractions of the domains are 0 to 1 "
         "and sum to 1, and the values are used as they are",
         4, 0.4f},
        // Domains 6 and 7 on the line Sc7 .. Sc12.
        {"8", " 1 0.1 0.1 0.1 0.1 0.1", " 0.1 -0.1 0 0 0 0\n 0 0 0 0 0 0",
         "WARNING: the scale line Sc7 .. Sc12 of phase 1 in pattern 1 gives the fraction -0.100000 to domain 7 of 8: "
         "a domain fraction is 0 to 1; the value is used as it is",
         21, -0.1f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.domains + ":" + r.scale + r.groups);
        single_phase ph = extinction_phase();
        ph.control["More"] = "1";
        ph.more = {{"N_Domains", r.domains}};
        ph.scale = r.scale;
        ph.scale_codes = "0 0 0 0 0 0" + (r.groups.empty() ? std::string() : "\n" + r.groups);
        catch_messages();
        ASSERT_TRUE(read_integrated(ph)) << position();
        EXPECT_FLOAT_EQ(qp::par(1, r.slot, 1), r.value);
        const std::vector<std::string> m = messages();
        const auto said = std::find_if(m.begin(), m.end(),
                                       [](const std::string& t) { return t.find("domain") != std::string::npos; });
        if (r.warning.empty()) {
            EXPECT_TRUE(said == m.end()) << *said;
            continue;
        }
        const std::string line = r.groups.empty() ? r.scale : r.groups.substr(0, r.groups.find('\n'));
        ASSERT_TRUE(said != m.end());
        EXPECT_EQ(*said, at(line) + r.warning);
    }
}

// The reflections of a simulation come from no intensity file and carry no
// factor of the Becker-Coppens extinction variable, so those models give
// y = 1 for each of them: said at the extinction line, on the console and
// in the listing, when the model acts (a parameter not 0 or refined); the
// Shelx-like models, which need no such factor, and no model at all, are
// read without a word.
TEST_F(PcrProfile, BeckerCoppensModelOfASimulationIsSaidNotToBeApplied) {
    const struct {
        std::string values, codes;
        int model;
        bool said;
    } rows[] = {
        {" 0.5 0.1 0 0 0 0 0 0", " 0 0 0 0 0 0 0", 0, false}, {" 0.5 0.1 0 0 0 0 0 1", " 0 0 0 0 0 0 0", 1, false},
        {" 0.5 0.1 0 0 0 0 0 2", " 0 0 0 0 0 0 0", 2, true},   {" 0.5 0.1 0 0 0 0 0 3", " 0 0 0 0 0 0 0", 3, true},
        {" 0.5 0.1 0 0 0 0 0 4", " 0 0 0 0 0 0 0", 4, false}, {" 0 0 0 0 0 0 0 2", " 0 0 0 0 0 0 0", 2, false},
        {" 0 0 0 0 0 0 0 3", " 0 11 0 0 0 0 0", 3, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.values);
        single_phase ph = integrated_phase();
        ph.widths = r.values;
        ph.width_codes = r.codes;
        catch_messages();
        ASSERT_TRUE(read_integrated(ph)) << position();
        EXPECT_EQ(qp::iextinc(1), r.model);
        const std::string warning =
            at(ph.widths) + "WARNING: the Becker-Coppens extinction model " + std::to_string(r.model) +
            " of phase 1 is not applied by a single-crystal simulation (Cry 4), whose reflections have no factor of the "
            "extinction variable (e1 of an intensity file): every simulated F2 is without extinction; the Shelx-like "
            "models 1 and 4 are applied";
        const std::vector<std::string> m = messages();
        EXPECT_EQ(std::find(m.begin(), m.end(), warning) != m.end(), r.said) << (m.empty() ? std::string() : m.front());
    }
}

TEST_F(PcrProfile, ShapeRulesOfTheProfileFunctions) {
    single_phase ph;
    ph.scale = "1.0 0.0 0 0 0 0 0";
    ASSERT_TRUE(read_phase(ph)) << position();
    EXPECT_FLOAT_EQ(qp::par(1, 17, 1), 1.0e-5f); // pseudo-Voigt: a mixing parameter of at least 1e-5
    ph.control["Npr"] = "2";
    ph.scale = "1.0 0.7 0 0.1 0.2 0.3 0";
    ph.scale_codes = "0 11 0 21 31 41";
    ASSERT_TRUE(read_phase(ph)) << position();
    EXPECT_FLOAT_EQ(qp::par(1, 17, 1), 0.0f); // a Gaussian has no shape parameter
    for (int k = 17; k <= 20; ++k) EXPECT_FLOAT_EQ(qp::apar(1, k, 1), 0.0f) << k;
    EXPECT_FLOAT_EQ(qp::par(1, 18, 1), 0.1f);
    // Npr 8 (as every function above 7) reads the shape line, Npr 5 in a
    // 2theta pattern does not.  (Npr 13, a time-of-flight shape, is refused
    // in a 2theta pattern.)
    ph = single_phase();
    ph.control["Npr"] = "8";
    ph.tail = "0.2 11 0.3 21  Shape: Shp1 CShp1 & Shp2 CShp2\n";
    ASSERT_TRUE(read_phase(ph)) << position();
    EXPECT_FLOAT_EQ(qp::par(1, 41, 1), 0.2f);
    EXPECT_FLOAT_EQ(qp::apar(1, 42, 1), 21.0f);
    EXPECT_FLOAT_EQ(qp::par(1, 42, 1), 0.3f); // a 2theta pattern keeps its second shape parameter
}

TEST_F(PcrProfile, WidthsThatAreAllZero) {
    single_phase ph;
    ph.widths = "0 0 0 0 0 0 0 0";
    EXPECT_FALSE(read_phase(ph));
    EXPECT_EQ(su::ierr_fmt, 100);
    EXPECT_EQ(error_lines(),
              (std::vector<std::string>{" Zero half-width parameters for phase 1 and NO resolution-file provided!",
                                        " Please provide a resolution file (Res/=0) or give appropriate values for "
                                        "U,V,W,X,Y ..",
                                        at("0 0 0 0 0 0 0 0") + "the width line of phase 1 in pattern 1 gives no width "
                                                                "and the pattern has no resolution file"}));
    // With a resolution file the widths come from it.
    write("inst.irf", "irf\n");
    rp::pcr_stages.read_irf = [](int) {};
    single_file f;
    f.job["Res"] = "1";
    f.after_job = "inst.irf\n";
    ASSERT_TRUE(read_phase(ph, f)) << position();
}

TEST_F(PcrProfile, CellCommentOfTheFirstPatternAndPreferredOrientation) {
    single_phase ph;
    ph.cell = "5 5 5 90 90 90   # from a single crystal";
    ph.asymmetry = "0.0 0 0 0 0 0";
    single_file f;
    f.job["Nor"] = "1";
    ASSERT_TRUE(read_phase(ph, f)) << position();
    EXPECT_EQ(qp::cel_info(1).trimmed(), "# from a single crystal");
    EXPECT_FLOAT_EQ(qp::par(1, 12, 1), 1.0f); // March-Dollase: a Pref1 of 0 becomes 1
    // Nor 0: a Pref1 other than 1 is kept, also when it is not refined.
    ph.asymmetry = "0.3 0 0 0 0 0";
    ASSERT_TRUE(read_phase(ph)) << position();
    EXPECT_FLOAT_EQ(qp::par(1, 12, 1), 0.3f);
    ph.asymmetry = "1.0 0 0 0 0 0";
    ASSERT_TRUE(read_phase(ph)) << position();
    EXPECT_FLOAT_EQ(qp::par(1, 12, 1), 0.0f);
    ph.asymmetry_codes = "11 0 0 0 0 0";
    ASSERT_TRUE(read_phase(ph)) << position();
    EXPECT_FLOAT_EQ(qp::par(1, 12, 1), 1.0f); // refined: kept
}

// A file of two patterns in 2theta (a.dat and b.dat, the job-line Npr of
// the second given, the first's 5) and its phase section.
std::string two_patterns(const std::string& npr2, const std::string& phases) {
    const std::string npr2_field = std::string(4 - std::min<std::size_t>(npr2.size(), 4), ' ') + npr2;
    return "COMM t\nNPATT 2 1 1\nW_PAT 1 1\n   1   0   0   0   0   0   0\n"
           "   0   5   0   0   0   0   0   0   0   0   0   0   0   0\n"
           "   0" + npr2_field + "   0   0   0   0   0   0   0   0   0   0   0   0\n"
           "a\nb\n   0   1   0   0   0   0\n"
           "   0   0   1   0   0   0   1   0   0   0   0\n   0   0   1   0   0   0   1   0   0   0   0\n"
           " 1.5406 1.5406 0 40 8 0.8 0 0 0 0\n 1.5406 1.5406 0 40 8 0.8 0 0 0 0\n"
           "   1 0.1 1 1 1 1\n  10 0.02 100 0 0\n  10 0.02 100 0 0\n   0\n"
           " 0 0 0 0 0 0 1.5406 0 0\n 100 0 0 0 0 0\n 0 0 0 0 0 0\n"
           " 0 0 0 0 0 0 1.5406 0 0\n 100 0 0 0 0 0\n 0 0 0 0 0 0\n" +
           phases;
}

TEST_F(PcrProfile, CellCommentOfALaterPatternIsNotKept) {
    for (const char* d : {"a.dat", "b.dat"}) write(d, "x\n");
    const std::string phase = "Phase\n   0   0   0   0   0   0   0     0.0   0   0\n 1 1\n"
                              "   0   5   0   0   0\n 0 0 1 1 0 0 0\n   0   5   0   0   0\n 0 0 1 1 0 0 0\n"
                              "P 1\n";
    std::string profile;
    for (const char* comment : {"# first", "# second"})
        profile += "1 0.5 0 0 0 0 0\n0 0 0 0 0 0\n0.01 0 0.01 0 0 0 0 0\n0 0 0 0 0 0 0\n5 5 5 90 90 90 " +
                   std::string(comment) + "\n0 0 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 0\n";
    ASSERT_TRUE(read(two_patterns("5", phase + profile))) << position();
    EXPECT_EQ(qp::cel_info(1).trimmed(), "# first");
    EXPECT_EQ(qp::f_pat(1), 1);
}

TEST_F(PcrProfile, KeywordsOfTheBlock) {
    struct row {
        std::string name, vary_fix, aut;
        float scale, cell_a, bov;
    };
    const row rows[] = {
        {"VARY without automatic codes", "VARY Scale_Factors Cells Boveralls\n", "0", 1, 0, 1},
        {"VARY with automatic codes", "VARY Scale_Factors Cells\n", "1", 1, 1, 0},
        {"FIX after VARY", "VARY Scale_Factors Cells\nFIX Cells\n", "1", 1, 0, 0},
        {"a set code is kept", "VARY Scale_Factors\n", "0", 31, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        single_phase ph;
        ph.scale_codes = r.name == "a set code is kept" ? "31 0 0 0 0 0" : "0 0 0 0 0 0";
        single_file f;
        f.job["Aut"] = r.aut;
        f.after_instrument = r.vary_fix;
        ASSERT_TRUE(read_phase(ph, f)) << position();
        EXPECT_FLOAT_EQ(qp::apar(1, 1, 1), r.scale);
        EXPECT_FLOAT_EQ(qp::apar(1, 6, 1), r.cell_a);
        EXPECT_FLOAT_EQ(qp::apar(1, 2, 1), r.bov);
    }
}

TEST_F(PcrProfile, MultiAxialPreferredOrientation) {
    single_phase ph;
    ph.tail = "  2 0\n  1 0 0  0.8 11 0.6 21\n  0 1 1  0.0 0  0.4 31\n";
    single_file f;
    f.job["Nor"] = "3";
    ASSERT_TRUE(read_phase(ph, f)) << position();
    EXPECT_EQ(qp::naxes(1, 1), 2);
    EXPECT_EQ(qp::norstp(1, 1), 20); // Nor 3 without a step count: 20
    EXPECT_FLOAT_EQ(qp::pref(1, 1, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::pref(1, 6, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::par(1, 85, 1), 0.8f);
    EXPECT_FLOAT_EQ(qp::apar(1, 86, 1), 21.0f);
    EXPECT_FLOAT_EQ(qp::par(1, 87, 1), 1.0f);  // an MD-r of 0 becomes 1
    EXPECT_FLOAT_EQ(qp::apar(1, 88, 1), 0.0f); // the fraction of the last axis is not refined
    EXPECT_NEAR(qp::pref(1, 4, 1), 1.0 / 25.0, 1.0e-7); // squared lengths: (1 0 0)
    EXPECT_NEAR(qp::pref(1, 8, 1), 2.0 / 25.0, 1.0e-7); // (0 1 1)
    f.job["Nor"] = "2";
    ASSERT_TRUE(read_phase(ph, f)) << position();
    EXPECT_EQ(qp::norstp(1, 1), 0);
    // No axis: no fraction to fix (slot 84 belongs to the shift terms).
    ph.control["More"] = "1";
    ph.more = {{"Sol", "1"}};
    ph.tail = "  0 0\n 0 0 0 101\n 0 0 0\n" + std::string(" 0 0 0 0 0 0\n 0 0 0 0 0 0\n") +
              " 0 0 0 0 0\n 0 0 0 0 0\n 0 0 0 0 0\n 0 0 0 0 0\n 0 0 0 0 0\n 0 0 0 0 91\n";
    ASSERT_TRUE(read_phase(ph, f)) << position();
    EXPECT_EQ(qp::naxes(1, 1), 0);
    EXPECT_FLOAT_EQ(qp::apar(1, 84, 1), 91.0f);
    ph.tail = "  6 0\n";
    EXPECT_FALSE(read_phase(ph, f));
    EXPECT_EQ(su::ierr_fmt, -2);
    EXPECT_EQ(error_lines(), (std::vector<std::string>{"  Maximum 5 preferred orientation directions",
                                                        at("  6 0") + "the preferred-orientation line of phase 1 in "
                                                                      "pattern 1 gives 6 axes; a phase has 0 to 5"}));
}

TEST_F(PcrProfile, ShiftModels) {
    struct row {
        std::string name, lines;
        std::vector<std::pair<int, float>> values;
    };
    const row rows[] = {
        {"ModS 2: nothing after the shift line", " 0.1 0.2 0.3 2\n 0 0 0\n", {{38, 0.1f}, {40, 0.3f}}},
        {"ModS 1: the direction", " 0 0 0 1\n 0 0 0\n 0 0 1\n", {}},
        {"ModS -3: three conditions", " 0 0 0 -3\n 0 0 0\n 1 0 0 2 0 0.01 11\n 0 1 0 2 1 0.02 0\n 0 0 1 2 0 0.03 0\n",
         {{64, 0.01f}, {65, 0.02f}, {66, 0.03f}}},
        {"ModS 103: quadratic and quartic terms", " 0 0 0 103\n 0 0 0\n 1 2 3\n 0 0 0\n 4 5 6 7 8 9\n 0 0 0 0 0 0\n",
         {{64, 1.0f}, {66, 3.0f}, {70, 4.0f}, {75, 9.0f}}},
        // 4/m: the fifth quartic term at the end of the line; a line of the
        // four common terms still reads, the fifth 0.
        {"ModS 104: five quartic terms", " 0 0 0 104\n 0 0 0\n 1 2\n 0 0\n 3 4 5 6 7\n 0 0 0 0 0\n",
         {{64, 1.0f}, {70, 3.0f}, {74, 7.0f}}},
        {"ModS 104: the four common terms", " 0 0 0 104\n 0 0 0\n 1 2\n 0 0\n 3 4 5 6\n 0 0 0 0\n",
         {{70, 3.0f}, {73, 6.0f}, {74, 0.0f}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        single_phase ph;
        ph.control["More"] = "1";
        ph.more = {{"Sol", "1"}};
        ph.tail = r.lines;
        ASSERT_TRUE(read_phase(ph)) << position();
        for (const auto& [slot, v] : r.values) EXPECT_FLOAT_EQ(qp::par(1, slot, 1), v) << slot;
    }
    EXPECT_FLOAT_EQ(qp::apar(1, 64, 1), 0.0f);
    single_phase ph;
    ph.control["More"] = "1";
    ph.more = {{"Sol", "1"}};
    ph.tail = " 0 0 0 -3\n 0 0 0\n 1 0 0 2 0 0.01 11\n 0 1 0 2 1 0.02 0\n 0 0 1 2 0 0.03 0\n";
    ASSERT_TRUE(read_phase(ph)) << position();
    EXPECT_EQ(qp::shft(4, 2, 1), 2);
    EXPECT_EQ(qp::shft(5, 2, 1), 1);
    EXPECT_FLOAT_EQ(qp::apar(1, 64, 1), 11.0f);
    ph.tail = " 0 0 0 1\n 0 0 0\n 0 0 1\n";
    ASSERT_TRUE(read_phase(ph)) << position();
    EXPECT_FLOAT_EQ(qp::psh(3, 1), 1.0f);
    EXPECT_NEAR(qp::psh(4, 1), 1.0 / 25.0, 1.0e-7);
    ph.tail = " 0 0 0 -11\n 0 0 0\n";
    EXPECT_FALSE(read_phase(ph));
    EXPECT_EQ(error_lines(), (std::vector<std::string>{" Too many shift conditions!",
                                                        at(" 0 0 0 -11") + "ModS = -11 in the shift line of phase 1 in "
                                                                           "pattern 1; a phase has at most 10 shift "
                                                                           "conditions"}));
}

TEST_F(PcrProfile, SizeAndStrainModels) {
    struct row {
        std::string name;
        std::map<std::string, std::string> control;
        std::string npr, scale_model, size_model, lines;
        std::vector<std::pair<int, float>> values;
    };
    const row rows[] = {
        {"Str 1, strain model 0: twelve strain terms", {{"Str", "1"}}, "5", "0", "0",
         " 1 2 3 4 5 6\n 0 0 0 0 0 0\n 7 8 9 10 11 12\n 0 0 0 0 0 0\n", {{21, 1.0f}, {32, 12.0f}}},
        // The six harmonic terms of the class -1: a second line of five
        // still reads, its first value the sixth term, the others unused.
        {"Str 4, strain model 1: five and one terms", {{"Str", "4"}}, "5", "1", "0",
         " 1 2 3 4 5\n 0 0 0 0 0\n 6 7 8 9 10\n 0 0 0 0 0\n", {{18, 1.0f}, {23, 6.0f}, {24, 0.0f}, {27, 0.0f}}},
        // 4/m in S_hkl form: the fifth quartic term at the end of the line;
        // a line of the four common terms still reads, the fifth 0 and fixed.
        {"Str 1, strain model 4: five terms", {{"Str", "1"}}, "5", "4", "0", " 1 2 3 4 5\n 0 0 0 0 51\n",
         {{18, 1.0f}, {22, 5.0f}}},
        {"Str 1, strain model 4: the four common terms", {{"Str", "1"}}, "5", "4", "0", " 1 2 3 4\n 0 0 0 0\n",
         {{18, 1.0f}, {21, 4.0f}, {22, 0.0f}}},
        {"Str 1, strain model 8: five terms, the line of three", {{"Str", "1"}}, "5", "8", "0", " 1 2 3\n 0 0 0\n",
         {{20, 3.0f}, {21, 0.0f}, {22, 0.0f}}},
        {"Str 1, strain model 12 with a TCH profile: the Lorentzian strain", {{"Str", "1"}}, "7", "12", "0",
         " 1 2 3\n 0 0 0\n 0.4 11\n", {{18, 1.0f}, {20, 3.0f}, {33, 0.4f}}},
        {"size conditions", {}, "5", "0", "-2", " 1 1 0  0 0 0 0 0  0.5 11\n 0 0 1  0 0 1 0 0  0.7 0\n",
         {{51, 0.5f}, {52, 0.7f}}},
        {"size model 15", {}, "5", "0", "15", " 1 2 3 4 5 6\n 0 0 0 0 0 0\n 7 8 9\n 0 0 0\n", {{51, 1.0f}, {59, 9.0f}}},
        {"Str 0, strain model 9: five more terms", {}, "5", "9", "0", " 1 2 3 4 5\n 0 0 0 0 0\n",
         {{21, 1.0f}, {25, 5.0f}}},
        {"Str 3: size and strain", {{"Str", "3"}}, "5", "0", "0",
         " 1 2 3 4 5 6\n 0 0 0 0 0 0\n 7 8 9 10 11 12\n 0 0 0 0 0 0\n 13 14 15 16 17 18\n 0 0 0 0 0 0\n",
         {{51, 1.0f}, {21, 7.0f}, {32, 18.0f}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        single_phase ph;
        for (const auto& [k, v] : r.control) ph.control[k] = v;
        ph.control["Npr"] = r.npr;
        ph.scale = "1.0 0.5 0 0 0 0 " + r.scale_model;
        ph.widths = "0.01 -0.01 0.01 0 0 0 0 " + r.size_model;
        ph.asymmetry = r.npr == "7" ? "0 0 0 0 0 0 0 0" : "0 0 0 0 0 0";
        ph.asymmetry_codes = ph.asymmetry;
        ph.tail = r.lines;
        ASSERT_TRUE(read_phase(ph)) << position();
        for (const auto& [slot, v] : r.values) EXPECT_FLOAT_EQ(qp::par(1, slot, 1), v) << slot;
        if (r.name == "Str 1, strain model 4: five terms") {
            EXPECT_FLOAT_EQ(qp::apar(1, 22, 1), 51.0f);
        }
        if (r.name.find("common terms") != std::string::npos) {
            EXPECT_FLOAT_EQ(qp::apar(1, 22, 1), 0.0f);
        }
        if (r.name == "size conditions") {
            EXPECT_EQ(qp::nsizt(1), 1); // the first condition has three zero reals
            EXPECT_EQ(qp::cod_hkl(3, 2, 1), 1);
            EXPECT_FLOAT_EQ(qp::sizt(3, 2, 1), 1.0f);
            EXPECT_FLOAT_EQ(qp::apar(1, 51, 1), 11.0f);
        }
    }
}

TEST_F(PcrProfile, SpecialReflectionsOfTwoPhasesInOnePattern) {
    const auto with_reflections = phase_with_special_reflections;
    single_file f;
    f.job["Nph"] = "2";
    single_section s;
    s.phases = {with_reflections(3).text(), with_reflections(2).text()};
    f.phases = s.text();
    ASSERT_TRUE(read(f.text())) << position();
    // The first phase uses slots 110 .. 124, the second 125 .. 134.
    EXPECT_FLOAT_EQ(qp::par(1, 110, 1), 1.1f);
    EXPECT_FLOAT_EQ(qp::par(1, 124, 1), 3.5f);
    EXPECT_FLOAT_EQ(qp::apar(1, 124, 1), 31.0f);
    EXPECT_FLOAT_EQ(qp::par(2, 125, 1), 1.1f);
    EXPECT_FLOAT_EQ(qp::par(2, 131, 1), 2.2f);
    EXPECT_FLOAT_EQ(qp::par(2, 134, 1), 2.5f);
    EXPECT_EQ(qp::hkl_sp(3, 3, 1, 1), 3);
    EXPECT_EQ(qp::hkl_sp(3, 2, 2, 1), 2);
    EXPECT_EQ(qp::hkl_sp.ubound(2), 200);
    // A list with more reflections than the first one allocated grows, keeping what it held.
    s.phases = {with_reflections(3).text(), with_reflections(201).text()};
    f.phases = s.text();
    ASSERT_TRUE(read(f.text())) << position();
    EXPECT_EQ(qp::hkl_sp.ubound(2), 201);
    EXPECT_EQ(qp::hkl_sp(3, 3, 1, 1), 3);
    EXPECT_EQ(qp::hkl_sp(3, 201, 2, 1), 201);
    // Special reflections past the slots of a phase are refused.
    single_phase many = with_reflections(0);
    many.more["Nsp_Ref"] = "339";
    EXPECT_FALSE(read_phase(many));
    EXPECT_EQ(position(), " => xx.pcr, line " +
                              std::to_string(lines_of(text).size()) +
                              ": Nsp_Ref = 339 of phase 1 in pattern 1 (after 0 of the phases before) needs slots 110 "
                              "to 1804; a phase has 1800");
}

// A cell line with an edge of 0, or with negative edges, is refused at its
// line.  Negative edges were read as a cell (of negative volume for one,
// positive for two) and the run stopped at its first cycle finding no
// reflections.
TEST_F(PcrProfile, CellThatIsNotACell) {
    struct bad_cell {
        const char* cell;
        const char* shown;
    };
    const bad_cell cases[] = {
        {"5 5 0 90 90 90", "   5.00000   5.00000   0.00000   90.000   90.000   90.000"},
        {"5 -5 5 90 90 90", "   5.00000  -5.00000   5.00000   90.000   90.000   90.000"},
        {"5 -5 -6 90 90 90", "   5.00000  -5.00000  -6.00000   90.000   90.000   90.000"},
    };
    for (const bad_cell& c : cases) {
        SCOPED_TRACE(c.cell);
        single_phase ph;
        ph.group = "P -1";
        ph.cell = c.cell;
        EXPECT_FALSE(read_phase(ph));
        EXPECT_EQ(su::ierr_fmt, 100);
        const std::vector<std::string> lines = error_lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().substr(0, 46), " Wrong cell parameters of phase 1 in pattern 1");
        EXPECT_EQ(position(), at(c.cell) + "the cell of phase 1 in pattern 1 (" + c.shown + ") is not a cell");
    }
}

// A cell length or angle beyond the range of a real (7.4e38, -1e39) is
// refused at its line: it became a cell of Infinity.  (The words NaN and
// Inf do not read as numbers of the line.)
TEST_F(PcrProfile, CellThatIsNotFiniteIsRefused) {
    for (const char* cell : {"5 7.4e38 5 90 90 90", "5 5 5 90 -1e39 90"}) {
        SCOPED_TRACE(cell);
        single_phase ph;
        ph.group = "P -1";
        ph.cell = cell;
        EXPECT_FALSE(read_phase(ph));
        EXPECT_EQ(su::ierr_fmt, 100);
        const std::string value = std::string(cell).find("-1e39") != std::string::npos ? "-Inf" : "Inf";
        EXPECT_EQ(position(), at(cell) + "the cell of phase 1 in pattern 1 holds " + value + ", which is not a finite number");
    }
    // Its neighbours read.
    single_phase ph;
    ph.group = "P -1";
    ph.cell = "5 3.4e3 5 90 90 90";
    EXPECT_TRUE(read_phase(ph)) << position();
}

// The profile function of a phase (its Npr, or the pattern's when it is 0)
// is one the calculation knows, 0 to 14 or -4; any other is refused at its
// line (it reached the profile calculation, on every thread at once).
TEST_F(PcrProfile, ProfileFunctionOutsideTheKnownOnesIsRefused) {
    for (const char* npr : {"99", "-1", "-5", "15", "-2147483648"}) {
        SCOPED_TRACE(npr);
        single_phase ph;
        ph.control["Npr"] = npr;
        EXPECT_FALSE(read_phase(ph));
        EXPECT_NE(position().find("gives Npr = " + std::string(npr) + ": no profile function (0 to 14, -4)"),
                  std::string::npos)
            << position();
    }
    for (const char* npr : {"-4", "0", "1", "5"}) {
        SCOPED_TRACE(npr);
        single_phase ph;
        ph.control["Npr"] = npr;
        EXPECT_TRUE(read_phase(ph)) << position();
    }
}

// Each kind of pattern computes its own profile functions: a time-of-flight
// pattern 7, 9, 10, 13 and 14 (under another a reflection added no peak and
// the refinement ended on a singular matrix), an energy-dispersive pattern
// 0 to 3, 5, 7, 8 and -4 (the Pearson VII stopped at its first point with
// m = 0 whatever Shape1 was, the three-part, split and asymmetric
// pseudo-Voigts came out as other shapes, the time-of-flight shapes as no
// number), a pattern in 2theta all but the time-of-flight shapes (which
// have no rise and decay there).  Any other is refused at the line of the
// phase that takes it, the pattern's Npr named where the phase gives 0.
TEST_F(PcrProfile, ProfileFunctionsAKindOfPatternDoesNotComputeAreRefused) {
    enum class kind { angle, tof, energy };
    struct row {
        kind k;
        std::string job_npr, phase_npr, says; // says: empty when the phase is read
    };
    const std::string tof_shapes = "a time-of-flight pattern (Uni = 1) computes the profile functions 7, 9, 10, 13 "
                                   "and 14, and no peak under another";
    const std::string energy_shapes =
        "an energy-dispersive pattern (Uni = 2) computes the profile functions 0 to 3, 5, 7, 8 and -4 (not the "
        "three-part pseudo-Voigt 4, the Pearson VII 6, the split pseudo-Voigt 11, the asymmetric pseudo-Voigt 12 "
        "nor the time-of-flight shapes 9, 10, 13 and 14)";
    const std::string angle_shapes = "a time-of-flight shape, which a pattern in 2theta (Uni = 0) does not compute "
                                     "(it takes the profile functions 0 to 8, 11, 12 and -4)";
    const row rows[] = {
        {kind::energy, "5", "6", "Npr = 6: " + energy_shapes},
        {kind::energy, "6", "0", "Npr = 0, the pattern's Npr = 6: " + energy_shapes},
        {kind::energy, "5", "4", "Npr = 4: " + energy_shapes},
        {kind::energy, "5", "11", "Npr = 11: " + energy_shapes},
        {kind::energy, "5", "12", "Npr = 12: " + energy_shapes},
        {kind::energy, "5", "9", "Npr = 9: " + energy_shapes},
        {kind::energy, "5", "13", "Npr = 13: " + energy_shapes},
        {kind::tof, "9", "6", "Npr = 6: " + tof_shapes},
        {kind::tof, "9", "5", "Npr = 5: " + tof_shapes},
        {kind::tof, "9", "0", ""}, // the pattern's 9
        {kind::tof, "6", "0", ""}, // the job line reads 6 as 9
        {kind::tof, "9", "8", "Npr = 8: " + tof_shapes},
        {kind::tof, "9", "11", "Npr = 11: " + tof_shapes},
        {kind::angle, "5", "9", "Npr = 9: " + angle_shapes},
        {kind::angle, "5", "10", "Npr = 10: " + angle_shapes},
        {kind::angle, "5", "13", "Npr = 13: " + angle_shapes},
        {kind::angle, "14", "0", "Npr = 0, the pattern's Npr = 14: " + angle_shapes},
        // Read: the shapes each kind computes.
        {kind::energy, "5", "5", ""},
        {kind::energy, "5", "7", ""},
        {kind::energy, "5", "3", ""},
        {kind::energy, "5", "-4", ""},
        {kind::tof, "9", "9", ""},
        {kind::tof, "9", "13", ""},
        {kind::tof, "9", "14", ""},
        {kind::tof, "9", "7", ""},
        {kind::angle, "5", "6", ""},
        {kind::angle, "5", "12", ""},
        {kind::angle, "5", "4", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(static_cast<int>(r.k)) + " job Npr " + r.job_npr + ", phase Npr " + r.phase_npr);
        single_file f;
        single_section s;
        single_phase ph;
        if (r.k == kind::tof) {
            f = tof_file(r.job_npr);
            s.shift = " 0 0  6000 0  0 0  0 0  150";
            ph = tof_phase();
        } else if (r.k == kind::energy) {
            f.job = {{"Job", "0"}, {"Npr", r.job_npr}, {"Nph", "1"}, {"Uni", "2"}};
            f.instrument = " 30 8 1";
            s.shift = "  0 0  0 0  0 0  10.0 0  0";
        } else {
            f.job["Npr"] = r.job_npr;
        }
        ph.control["Npr"] = r.phase_npr;
        const int npr = std::stoi(r.phase_npr == "0" ? r.job_npr : r.phase_npr);
        if (npr == 7 && r.k != kind::tof) {
            ph.asymmetry = "0 0 0 0 0 0 0 0"; // with S_L and D_L
            ph.asymmetry_codes = "0 0 0 0 0 0 0 0";
        }
        if ((npr == 4 || npr > 7) && r.k != kind::tof) ph.tail = "0 0 0 0\n"; // the shape line
        s.phases = {ph.text()};
        if (r.says.empty()) {
            EXPECT_TRUE(read_single(f, s)) << position();
            continue;
        }
        EXPECT_FALSE(read_single(f, s));
        EXPECT_EQ(su::ierr_fmt, 100);
        const std::string where = " => xx.pcr, line " + std::to_string(line_of("!Nat Dis Ang") + 1) + ": ";
        EXPECT_EQ(position(), where + "the control line of phase 1 gives " + r.says);
    }
}

// The multi-pattern layout gives the Npr of a phase in each pattern on its
// own line (Irf Npr Jtyp Nsp_Ref Ph_Shift): the function a pattern does not
// compute is refused there, naming the pattern, as in the single layout.
TEST_F(PcrProfile, ProfileFunctionOfAPhaseInALaterPatternIsHeldToItsKind) {
    for (const char* d : {"a.dat", "b.dat"}) write(d, "x\n");
    const struct {
        const char* job_npr; // of pattern 2
        const char* phase_npr;
        std::string says; // empty: read
    } rows[] = {
        {"5", "9", "Npr = 9"},
        {"13", "0", "Npr = 0, the pattern's Npr = 13"},
        {"5", "6", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string("pattern 2: job Npr ") + r.job_npr + ", phase Npr " + r.phase_npr);
        const std::string phase = "Phase\n   0   0   0   0   0   0   0     0.0   0   0\n 1 1\n"
                                  "   0   5   0   0   0\n 0 0 1 1 0 0 0\n   0 " +
                                  std::string(r.phase_npr) + "   0   0   0\n 0 0 1 1 0 0 0\nP 1\n";
        std::string profile;
        for (int p = 1; p <= 2; ++p)
            profile += "1 0.5 0 0 0 0 0\n0 0 0 0 0 0\n0.01 0 0.01 0 0 0 0 0\n0 0 0 0 0 0 0\n5 5 5 90 90 90\n"
                       "0 0 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 0\n";
        const std::string file = two_patterns(r.job_npr, phase + profile);
        if (r.says.empty()) {
            EXPECT_TRUE(read(file)) << position();
            EXPECT_EQ(qp::npro(1, 2), 6);
            continue;
        }
        EXPECT_FALSE(read(file));
        EXPECT_EQ(su::ierr_fmt, 100);
        EXPECT_NE(position().find("the line Irf Npr Jtyp Nsp_Ref Ph_Shift of phase 1 in pattern 2 gives " + r.says +
                                  ": a time-of-flight shape, which a pattern in 2theta (Uni = 0) does not compute (it "
                                  "takes the profile functions 0 to 8, 11, 12 and -4)"),
                  std::string::npos)
            << position();
    }
}

TEST_F(PcrProfile, TimeOfFlightProfileMatchingPhaseHasNoShape) {
    single_file f = tof_file("9", "2");
    single_section s;
    s.shift = " 0 0  6000 0  0 0  0 0  150";
    single_phase ph = tof_phase();
    ph.control["Jbt"] = "2";
    ph.scale = "1 0.3 0 0 0 0 0";
    ph.scale_codes = "0 11 0 0 0 0";
    ph.width_codes = "0 21 0 0 0 0 0";
    ph.between = "0 2 0 0 0\n0 41 0 51 0\n";
    ph.tail = "0.05 61 0.07 71\n";
    s.phases = {ph.text()};
    f.phases = s.text();
    ASSERT_TRUE(read(f.text())) << position();
    EXPECT_FLOAT_EQ(qp::par(1, 17, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::apar(1, 17, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::apar(1, 4, 1), 21.0f); // Iso-GStrain not refined: no conflict
    EXPECT_FLOAT_EQ(qp::par(1, 47, 1), 0.0f);  // gamma-1 and Iso-LStrain both refined: gamma-1 fixed
    EXPECT_FLOAT_EQ(qp::apar(1, 47, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::apar(1, 49, 1), 51.0f);
    EXPECT_FLOAT_EQ(qp::apar(1, 41, 1), 61.0f);
    EXPECT_FLOAT_EQ(qp::par(1, 42, 1), 0.0f); // absorption model 2 has one parameter
    EXPECT_FLOAT_EQ(qp::apar(1, 42, 1), 0.0f);
    const std::vector<std::string> m = messages();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back(), " => Warning! gamma_1 and Iso-LStrain cannot be simultaneously refined! fixing gamma_1 and code "
                        "to 0.0!");
}

// alphaQ and betaQ of a time-of-flight pattern and the hkl shifts of Sol = 1
// once shared slots 38 and 39: alone, each keeps its slots; together the
// shifts keep 38 to 40 and alphaQ, betaQ move to 98 and 99.
TEST_F(PcrProfile, TimeOfFlightShapeAndHklShiftsEachInSlotsOfTheirOwn) {
    struct row {
        std::string name;
        bool sol;
        std::vector<std::pair<int, float>> values, codes;
    };
    const row rows[] = {
        {"without shifts: alphaQ and betaQ in 38 and 39", false,
         {{38, 0.01f}, {39, 0.002f}, {40, 0.0f}, {98, 0.0f}, {99, 0.0f}}, {{38, 31.0f}, {39, 41.0f}}},
        {"with shifts: the shifts in 38 to 40, alphaQ and betaQ in 98 and 99", true,
         {{38, 0.5f}, {39, 0.6f}, {40, 0.7f}, {98, 0.01f}, {99, 0.002f}},
         {{38, 51.0f}, {39, 61.0f}, {40, 71.0f}, {98, 31.0f}, {99, 41.0f}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        single_file f = tof_file();
        single_section s;
        s.shift = " 0 0  6000 0  0 0  0 0  150";
        single_phase ph = tof_phase();
        ph.asymmetry_codes = "0 0 0 0 0 0 31 41";
        if (r.sol) {
            ph.control["More"] = "1";
            ph.more = {{"Sol", "1"}};
            ph.tail += " 0.5 0.6 0.7 0\n 51 61 71\n";
        }
        s.phases = {ph.text()};
        f.phases = s.text();
        ASSERT_TRUE(read(f.text())) << position();
        for (const auto& [slot, v] : r.values) EXPECT_FLOAT_EQ(qp::par(1, slot, 1), v) << slot;
        for (const auto& [slot, c] : r.codes) EXPECT_FLOAT_EQ(qp::apar(1, slot, 1), c) << slot;
    }
}

// The peaks of an energy-dispersive pattern take no asymmetry correction:
// Asy1 .. Asy4 (and S_L, D_L of profile 7) of its asymmetry line were read,
// kept and refined without a word, and changed nothing.  Said at the line
// when one of them is given a value or a code; the values read stay as
// they are.  Nothing is said of a line of zeros, nor of a 2theta pattern.
TEST_F(PcrProfile, AsymmetryOfAnEnergyDispersivePatternIsSaidNotToBeUsed) {
    const struct {
        bool energy;
        const char* npr;
        const char* values;
        const char* codes;
        const char* named; // the parameters named; nullptr: nothing said
    } rows[] = {
        {true, "5", "0 0 0.0123 0 0 0", "0 0 0 0 0 0", "Asy1 .. Asy4"},
        {true, "5", "0 0 0 0 0 0", "0 0 0 31.00 0 0", "Asy1 .. Asy4"},
        {true, "7", "0 0 0 0 0 0 0.0234 0", "0 0 0 0 0 0 0 0", "Asy1 .. Asy4, S_L or D_L"},
        {true, "5", "0 0 0 0 0 0", "0 0 0 0 0 0", nullptr},
        {false, "5", "0 0 0.0123 0 0 0", "0 0 0 31.00 0 0", nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.energy ? "energy " : "2theta ") + r.values + " / " + r.codes);
        single_file f;
        single_section s;
        single_phase ph;
        if (r.energy) {
            f.job = {{"Job", "0"}, {"Npr", r.npr}, {"Nph", "1"}, {"Uni", "2"}};
            f.instrument = " 30 8 1";
            s.shift = "  0 0  0 0  0 0  10.0 0  0";
        }
        ph.control["Npr"] = r.npr;
        ph.asymmetry = r.values;
        ph.asymmetry_codes = r.codes;
        s.phases = {ph.text()};
        catch_messages();
        ASSERT_TRUE(read_single(f, s)) << position();
        int said = 0;
        for (const std::string& l : messages()) {
            if (l.find("take no asymmetry correction") == std::string::npos) continue;
            ++said;
            // the values line: its own text, or the line just above the codes 31.00
            const int line = std::string(r.codes).find("31.00") != std::string::npos ? line_of("31.00") - 1
                                                                                      : line_of(r.values);
            EXPECT_EQ(l, " => xx.pcr, line " + std::to_string(line) + ": WARNING: the asymmetry line of phase 1 in pattern 1 " +
                             "gives " + std::string(r.named ? r.named : "") +
                             " a value or a code that is not used: the peaks of an energy-dispersive pattern (Uni = "
                             "2) take no asymmetry correction, and a code given them refines a parameter that moves "
                             "no point");
        }
        EXPECT_EQ(said, r.named ? 1 : 0);
        EXPECT_FLOAT_EQ(qp::par(1, 14, 1), std::string(r.values).find("0.0123") != std::string::npos ? 0.0123f : 0.0f);
    }
}

} // namespace
