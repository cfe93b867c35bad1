// Tests of the reflection-file reader reflections_mod::reflec: the fixtures
// of each layout (a named file holding two phases, the default file of a
// phase, kinds 1, 2 and 3, propagation vectors, the line a magnetic phase
// passes over), the user's d limit, and the files it refuses with the file,
// the line and what is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "final/QM_Final_Calc_Out.h"
#include "final/QM_Final_Calc_Out_Pass.h"
#include "refinement/powder_reflections_support.h"

namespace {

using namespace quelmark_test;

class Reflec : public powder_test {
protected:
    void SetUp() override {
        powder_test::SetUp();
        set_cell(1, 4.0f, 4.0f, 4.0f, 90, 90, 90);
        set_group(1, "P m -3 m");
        qp::irf(1, 1) = 1;
        qp::p_ph(1) = 1;
        qp::jsol(1) = 0;
        qp::atz(1) = 0.0f;
        qi::filenam = "run";
        qi::file_hkl(1, 1) = "";
        qi::file_error = false;
    }
    // Copies a fixture of the reflection files into the folder.
    std::string fixture(const std::string& name, const std::string& as = "") const {
        const std::string to = as.empty() ? name : as;
        std::filesystem::copy_file(std::filesystem::path(KRSL_FIXTURE_DIR) / "reflection_files" / name, dir / to,
                                   std::filesystem::copy_options::overwrite_existing);
        return to;
    }
    std::string file(const std::string& name, const std::string& text) const {
        krsl_test::spit(path(name), text);
        return name;
    }
    static std::vector<std::array<int, 3>> indices(int f = 1) {
        std::vector<std::array<int, 3>> v;
        for (const auto& r : block(f)) v.push_back({r.h, r.k, r.l});
        return v;
    }
    static void read_ok() {
        rmod::reflec(1, qp::maxreflx, 1);
        ASSERT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
    }
};

using hkl_list = std::vector<std::array<int, 3>>;

TEST_F(Reflec, NamedFileHoldingTwoPhases) {
    qi::file_hkl(1, 1) = fixture("two_phases.hkl");
    // Phase 2 of the file: after the comment line, the header gives ATZ;
    // 400 lies beyond 90 degrees; the block comes back sorted.
    qp::p_ph(1) = 2;
    read_ok();
    EXPECT_EQ(indices(), (hkl_list{{1, 0, 0}, {1, 1, 1}, {2, 2, 0}}));
    EXPECT_FLOAT_EQ(qp::atz(1), 245.3f);
    const auto lines = listing();
    EXPECT_NE(std::find(lines.begin(), lines.end(), " => Reflections file name: two_phases.hkl"), lines.end());
    const auto it = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("The Number of Reflections") != std::string::npos;
    });
    ASSERT_NE(it, lines.end());
    EXPECT_EQ(*it, " => The Number of Reflections read for phase     1 and pattern#   1 is:   3");
}

TEST_F(Reflec, ListOfTheFirstPhaseEndsAtTheNextMarker) {
    qi::file_hkl(1, 1) = fixture("two_phases.hkl");
    read_ok();
    EXPECT_EQ(indices(), (hkl_list{{1, 0, 0}, {1, 1, 0}, {2, 0, 0}}));
    const auto r = block(1);
    EXPECT_EQ(r[1].mult, 12);
    EXPECT_NEAR(r[1].position, 2 * std::asin(1.5406 / (2 * 4 / std::sqrt(2.0))) * 180 / 3.14159265358979, 2e-3);
    EXPECT_EQ(qp::atz(1), 0.0f) << "no ATZ in that header";
}

TEST_F(Reflec, DefaultFileOfKindTwo) {
    fixture("values_kind2.hkl", "run1.hkl");
    qp::irf(1, 1) = 2;
    // A nuclear phase: the value multiplies the Lorentz-polarisation factor.
    qp::jbt(1) = 0;
    read_ok();
    ASSERT_EQ(qp::num_refl(1, 1), 3);
    std::vector<float> lp0;
    for (const auto& r : block(1)) lp0.push_back(r.lp);
    // The same file for a profile-matching phase of constant scale given as -2: ff = X^2.
    qp::jbt(1) = -2;
    read_ok();
    const float x[3] = {4.0f, 3.0f, 2.5f}; // 100, 110, 200 in order of position
    for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(qp::ff(i, 1), x[i - 1] * x[i - 1]) << i;
    // And as 2: ff = X ratio / (M LP scale corr).
    qp::jbt(1) = 2;
    qp::par(1, 1, 1) = 0.5f;
    read_ok();
    const int mult[3] = {6, 12, 6};
    for (int i = 1; i <= 3; ++i) {
        const float lp = lp0[std::size_t(i - 1)] / x[i - 1];
        EXPECT_NEAR(qp::ff(i, 1), x[i - 1] / (mult[i - 1] * lp * 0.5f * qp::corr(i, 1)), 1e-4f * qp::ff(i, 1)) << i;
        EXPECT_FLOAT_EQ(qp::refs(i, 3, 1), lp) << "a profile-matching phase keeps the geometric factor";
    }
}

TEST_F(Reflec, KindThreeWithAPropagationVector) {
    fixture("structure_factors_k.hkl", "run1.hkl");
    qp::irf(1, 1) = 3;
    qp::nvk(1) = 1;
    qp::pvk(1, 1, 3) = 0.5f;
    read_ok();
    ASSERT_EQ(qp::num_refl(1, 1), 3);
    // 1 0 0.5 (d 3.578), 1 0 0 (d 4), 1 1 0.5 (d 2.667): sorted by position.
    const auto r = block(1);
    EXPECT_EQ(r[0].ihkl, 0);
    EXPECT_EQ(r[1].ihkl, 1);
    EXPECT_EQ(r[2].ihkl, 1);
    EXPECT_FLOAT_EQ(qp::asfa(1, 1), 1.5f);
    EXPECT_FLOAT_EQ(qp::bsfa(1, 1), -0.5f);
    EXPECT_FLOAT_EQ(qp::asfa(2, 1), 0.7f);
    EXPECT_FLOAT_EQ(qp::bsfa(3, 1), 0.3f);
    const double d = 1.0 / std::sqrt(1.0 / 16 + 0.25 / 16);
    EXPECT_NEAR(r[1].position, 2 * std::asin(1.5406 / (2 * d)) * 180 / 3.14159265358979, 2e-3);
}

TEST_F(Reflec, KVectorThatDiffersGivesAWarningOnly) {
    file("run1.hkl", "title\nheader\n" + std::string("count").append(26, ' ') + "  1\n 7 0.0 0.0 0.5002\n 1 0 0 0 6\n");
    qp::nvk(1) = 1;
    qp::pvk(1, 1, 3) = 0.5f;
    read_ok();
    EXPECT_EQ(qp::num_refl(1, 1), 1);
    const auto m = messages();
    ASSERT_FALSE(m.empty());
    EXPECT_NE(m.back().find("Warning! difference between read and supplied K-vectors:"), std::string::npos);
    EXPECT_NE(m.back().find("7"), std::string::npos);
}

TEST_F(Reflec, MagneticPhasePassesOverTheLineAfterTheHeader) {
    fixture("magnetic_kind1.hkl", "run1.hkl");
    qp::jbt(1) = 1;
    read_ok();
    EXPECT_EQ(indices(), (hkl_list{{1, 0, 0}, {1, 1, 0}}));
}

TEST_F(Reflec, UserDLimitIsReported) {
    qp::lamda(1, 1) = qp::lamda(2, 1) = 1.5f;
    qp::thmax(1) = 120.0f;
    qp::dlim(1, 1) = 2.0f;
    qi::file_hkl(1, 1) = fixture("two_phases.hkl");
    qp::p_ph(1) = 2;
    read_ok();
    // 111 (d 2.31) and 100 (4) are read; 220 (1.41) lies beyond s = 0.25.
    EXPECT_EQ(indices(), (hkl_list{{1, 0, 0}, {1, 1, 1}}));
    const auto lines = listing();
    const auto it = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.find("2Theta(max) =") != std::string::npos; });
    ASSERT_NE(it, lines.end());
    EXPECT_NE(it->find("44.048"), std::string::npos) << *it;
}

TEST_F(Reflec, TwoWavelengthsGiveTwoReflectionsALine) {
    qp::lamda(2, 1) = 1.5444f;
    fixture("magnetic_kind1.hkl", "run1.hkl");
    qp::jbt(1) = 1;
    read_ok();
    int w2 = 0;
    for (const auto& r : block(1)) w2 += r.wavelength == 2;
    EXPECT_EQ(qp::num_refl(1, 1), 4);
    EXPECT_EQ(w2, 2);
}

// The layouts not covered by the fixtures above: a kind-1 file with the
// phase of the structure factor (jsol 1), and a magnetic phase with a
// propagation vector, which passes over one line after the count and one
// after the vectors.
TEST_F(Reflec, LayoutsWithThePhaseOfTheStructureFactorAndMagneticSatellites) {
    const std::string count_line = std::string("count").append(26, ' ');
    const struct {
        const char* what;
        std::string text;
        int jbt, nvk, jsol;
        hkl_list hkl;
        std::vector<int> ihkl;
        std::vector<float> phases;
    } rows[] = {
        {"phases of the structure factor", "title\nheader\n 1 1 0 12 -30.0\n 1 0 0 6 45.0\n", 0, 0, 1,
         {{1, 0, 0}, {1, 1, 0}}, {0, 0}, {45.0f, -30.0f}},
        {"magnetic satellites",
         "title\nheader\n" + count_line + "  1\n passed over\n 1 0.0 0.0 0.5\n also passed over\n 1 0 0 1 6\n"
         " 1 1 0 0 12\n",
         1, 1, 0, {{1, 0, 0}, {1, 1, 0}}, {1, 0}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        file("run1.hkl", r.text);
        qp::jbt(1) = r.jbt;
        qp::nvk(1) = r.nvk;
        qp::pvk(1, 1, 3) = 0.5f;
        qp::jsol(1) = r.jsol;
        read_ok();
        EXPECT_EQ(indices(), r.hkl);
        const auto b = block(1);
        for (std::size_t i = 0; i < b.size() && i < r.ihkl.size(); ++i) EXPECT_EQ(b[i].ihkl, r.ihkl[i]) << i;
        for (std::size_t i = 0; i < r.phases.size(); ++i)
            EXPECT_FLOAT_EQ(qp::phasen(static_cast<int>(i) + 1, 1), r.phases[i]) << i;
    }
}

// Time of flight, profile 7: a list read from a file splits the strain
// between the Gaussian and the Lorentzian widths by the Lorentzian fraction
// xi as the generated list does: sigma^2 = (1 - xi)^2 S d^2 and
// gamma = xi sqrt(S) d when every other width term is 0.
TEST_F(Reflec, TimeOfFlightWidthsKeepTheLorentzianStrainFraction) {
    file("run1.hkl", "title\nheader\n 1 1 0 12\n 2 0 0 6\n");
    qp::ixunit(1) = 1;
    qp::dtt1(1) = 10000.0f;
    qp::thmin(1) = 6500.0f;
    qp::thmax(1) = 30000.0f;
    qp::npro(1, 1) = 7;
    qp::par(1, 33, 1) = 0.4f;
    // Strain along a: S = M (S1 2 h^2 / (a^2 q))^2.
    qp::istr(1) = 0;
    qp::ismo(1) = 2;
    qp::par(1, 18, 1) = 100.0f;
    qp::savec(1, 1, 1) = 4.0f;
    read_ok();
    ASSERT_EQ(qp::num_refl(1, 1), 2);
    for (int i = 1; i <= 2; ++i) {
        const auto c = rmod::decode_irefs(qp::irefs(i, 1));
        const double d = qp::refs(i, 4, 1);
        const double q = double(c.h * c.h + c.k * c.k + c.l * c.l) / 16.0;
        const double f = 100.0 * 2.0 * c.h * c.h / (16.0 * q);
        const double strain = 2.5e-9 * 1.0e8 * f * f;
        SCOPED_TRACE(testing::Message() << c.h << c.k << c.l);
        EXPECT_NEAR(qp::halfl(i, 1), 0.4 * std::sqrt(strain) * d, 1e-4 * qp::halfl(i, 1));
        EXPECT_NEAR(qp::halfg(i, 1), 0.36 * strain * d * d, 1e-4 * qp::halfg(i, 1));
    }
}

// Files the reader refuses: the error pair names the file and the line.
TEST_F(Reflec, FilesThatCannotBeUsedAreRefusedWithFileAndLine) {
    const std::string count_line = std::string("count").append(26, ' ');
    const struct {
        const char* what;
        std::string text;
        int nvk, p_ph;
        std::string expected;
    } rows[] = {
        {"index outside the code", "title\nheader\n 1 0 0 6\n 130 0 0 6\n", 0, 1,
         "run1.hkl, line 4: indices 130 0 0 outside -128..127"},
        {"satellite index without its vector", "title\nheader\n" + count_line + "  1\n 1 0 0 0.5\n 1 0 0 2 6\n", 1, 1,
         "run1.hkl, line 5: satellite index 2 outside 0..1"},
        {"multiplicity below 1", "title\nheader\n 1 0 0 0\n", 0, 1, "run1.hkl, line 3: multiplicity 0 below 1"},
        {"wrong number of vectors", "title\nheader\n" + count_line + "  2\n", 1, 1,
         "run1.hkl, line 3:  Wrong number of k-vectors!! (2 in the file, 1 in the phase)"},
        {"vector line that does not read", "title\nheader\n" + count_line + "  1\n 1 0 zero 0.5\n", 1, 1,
         "run1.hkl, line 4: propagation vector 1 of 1 does not read (index kx ky kz)"},
        {"no header", "title\n", 0, 1, "run1.hkl, line 1: the title or the header line is missing"},
        // A reflection written wrong ended the list there without a word,
        // and the reflections after it were lost.
        {"a word for an index", "title\nheader\n 1 0 0 6\n 1 0 x 2\n 2 0 0 6\n", 0, 1,
         "run1.hkl, line 4: the line does not read as a reflection (h k l M): the list would end here, without the "
         "reflections after it"},
        {"a real multiplicity", "title\nheader\n 1 0 0 6\n 1 1 0 12.5\n", 0, 1,
         "run1.hkl, line 4: the line does not read as a reflection (h k l M): the list would end here, without the "
         "reflections after it"},
        {"a multiplicity missing", "title\nheader\n 1 0 0 6\n 1 1 0\n", 0, 1,
         "run1.hkl, line 4: the line does not read as a reflection (h k l M): the list would end here, without the "
         "reflections after it"},
        {"a satellite without its multiplicity", "title\nheader\n" + count_line + "  1\n 1 0 0 0.5\n 1 0 0 1\n", 1,
         1,
         "run1.hkl, line 5: the line does not read as a reflection (h k l j M): the list would end here, without the "
         "reflections after it"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        file("run1.hkl", r.text);
        qp::nvk(1) = r.nvk;
        qp::pvk(1, 1, 3) = 0.5f;
        qp::num_refl(1, 1) = 0;
        rmod::reflec(1, qp::maxreflx, 1);
        EXPECT_TRUE(rmod::err_refmod);
        EXPECT_EQ(rmod::err_refmod_mess.trimmed(), r.expected);
        EXPECT_EQ(qp::num_refl(1, 1), 0);
    }
}

// The lines that end a list on purpose: the marker of the next phase (also
// after a number), a line of text, a comment, a blank line, a line of one
// number (the -100 after a block of extracted intensities), the end of the
// file.  None of them is refused, and the list holds what came before.
TEST_F(Reflec, ListsThatEndOnPurposeAreNotRefused) {
    const std::string head = "title\nheader\n 1 0 0 6\n 1 1 0 12\n";
    const std::string after = " 2 0 0 6\n";
    const struct {
        const char* what;
        std::string text;
    } rows[] = {
        {"the end of the file", head},
        {"a marker", head + " Pattern#  1 Phase No.:  2\n" + after},
        {"a marker after a number", head + "  2 Phase No.:  2\n" + after},
        {"a line of text", head + "end of the list\n" + after},
        {"a comment", head + "! the rest is phase 2\n" + after},
        {"a blank line", head + "\n" + after},
        {"a line of one number", head + " -100\n" + after},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        file("run1.hkl", r.text);
        qp::num_refl(1, 1) = 0;
        read_ok();
        EXPECT_EQ(indices(), (hkl_list{{1, 0, 0}, {1, 1, 0}}));
    }
}

// A list that ends before lines that read as reflections (a blank line or
// a reflection commented out left inside it, the end of a block of
// extracted intensities before the next block) dropped them without a word:
// the console and the listing now name the line that ends it and count
// them.  The list still ends there; the lines of the next phase after its
// marker, and lines that are no reflections, are not counted.
TEST_F(Reflec, AListThatEndsBeforeReflectionsSaysSo) {
    const std::string head = "title\nheader\n 1 0 0 6\n 1 1 0 12\n";
    const std::string word = "WARNING: the list of reflections ends at this line";
    const auto said = [&](int line, const std::string& count) {
        return " => run1.hkl, line " + std::to_string(line) + ": " + word + ", and the " + count + " not read";
    };
    const struct {
        const char* what;
        std::string text;
        std::string warning; // empty: none
    } rows[] = {
        {"a blank line", head + "\n 2 0 0 6\n", said(5, "1 line after it that reads as a reflection is")},
        {"a reflection commented out", head + "! 1 1 1 8\n 2 0 0 6\n\n 2 1 0 24\n",
         said(5, "2 lines after it that read as reflections are")},
        {"the end of a block before the next one",
         head + " -100\n second block\n       1       0    0.00\n   2   0   0   6      12.500\n -100\n",
         said(5, "1 line after it that reads as a reflection is")},
        {"the end of the file", head, ""},
        {"a blank line at the end of the file", head + "\n\n", ""},
        {"text after the list", head + "end of the list\nwritten by hand\n", ""},
        {"the marker of the next phase", head + "\n Pattern#  1 Phase No.:  2\n 2 0 0 6\n", ""},
        {"the marker itself", head + " Pattern#  1 Phase No.:  2\n 2 0 0 6\n", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        file("run1.hkl", r.text);
        qp::num_refl(1, 1) = 0;
        catch_messages();
        read_ok();
        EXPECT_EQ(indices(), (hkl_list{{1, 0, 0}, {1, 1, 0}}));
        const std::vector<std::string> m = messages();
        const auto warnings = std::count_if(m.begin(), m.end(), [&](const std::string& l) {
            return l.find(word) != std::string::npos;
        });
        if (r.warning.empty()) {
            EXPECT_EQ(warnings, 0);
        } else {
            EXPECT_EQ(warnings, 1);
            EXPECT_NE(std::find(m.begin(), m.end(), r.warning), m.end()) << r.warning;
        }
    }
    // The listing holds each warning as well.
    const std::vector<std::string> l = listing();
    std::vector<std::string> in_listing;
    for (const std::string& x : l)
        if (x.find(word) != std::string::npos) in_listing.push_back(x);
    EXPECT_EQ(in_listing, (std::vector<std::string>{rows[0].warning, rows[1].warning, rows[2].warning}));
}

TEST_F(Reflec, NamedFileWithoutThePhaseOrMissing) {
    qi::file_hkl(1, 1) = fixture("two_phases.hkl");
    qp::p_ph(1) = 3;
    rmod::reflec(1, qp::maxreflx, 1);
    EXPECT_TRUE(rmod::err_refmod);
    EXPECT_NE(rmod::err_refmod_mess.trimmed().find(" Error reading the phase number in file: two_phases.hkl"),
              std::string::npos)
        << rmod::err_refmod_mess.trimmed();
    qi::file_hkl(1, 1) = "no_such_file.hkl";
    rmod::reflec(1, qp::maxreflx, 1);
    EXPECT_TRUE(rmod::err_refmod);
    EXPECT_EQ(rmod::err_refmod_mess.trimmed(), " => Error opening the file no_such_file.hkl");
    qi::file_hkl(1, 1) = "";
    rmod::reflec(1, qp::maxreflx, 1); // no run1.hkl either
    EXPECT_TRUE(rmod::err_refmod);
    EXPECT_TRUE(qi::file_error);
}

TEST_F(Reflec, TooManyReflectionsIsReportedThroughTheErrorPair) {
    qp::deallocate_all();
    qp::maxreflx = 3;
    qp::allocate_arrays();
    set_cell(1, 4.0f, 4.0f, 4.0f, 90, 90, 90);
    qi::file_hkl(1, 1) = fixture("two_phases.hkl");
    qp::p_ph(1) = 2;
    rmod::reflec(1, qp::maxreflx, 1);
    EXPECT_TRUE(rmod::err_refmod);
    EXPECT_EQ(rmod::err_refmod_mess.trimmed(),
              "two_phases.hkl, line 13:  Too many reflections (at most 3 in a pattern)");
    EXPECT_EQ(qp::num_refl(1, 1), 0);
}

} // namespace

namespace {

using namespace quelmark_test;

// A profile-matching phase of constant scale with a file of kind 1: the
// starting intensity is estimated from the net count at the peak, its width
// and the density of reflections per step.
TEST_F(Reflec, StartingIntensityOfProfileMatchingFromThePattern) {
    qi::file_hkl(1, 1) = fixture("two_phases.hkl");
    qp::jbt(1) = 2;
    qp::par(1, 1, 1) = 0.25f;
    for (int j = 1; j <= 8; ++j) {
        qp::y(j, 1) = 150.0f;
        qp::bk(j, 1) = 50.0f;
    }
    read_ok();
    const double rho0 = 64.0 * 0.8772982 * 10.0 / std::pow(1.5406, 3);
    int i = 0;
    for (const auto& r : block(1)) {
        ++i;
        const double sin2 = r.col4, cos = std::sqrt(1 - sin2);
        const double v = 100.0 * r.fwhm / std::max(1.0, rho0 * sin2 * cos);
        EXPECT_NEAR(qp::ff(i, 1), v / (r.mult * r.lp * 0.25), 1e-4 * qp::ff(i, 1)) << i;
        EXPECT_GT(qp::ff(i, 1), 0.0f);
    }
}

// The reflection file that the final calculation writes for a
// profile-matching phase (Jbt -2: the extracted moduli) is read back as the
// list of that phase (Irf 2): the same indices and multiplicities, and
// F^2 the square of each modulus written.
TEST_F(Reflec, ProfileMatchingFileOfTheFinalCalculationReadsBack) {
    qp::jbt(1) = -2;
    qp::num_refl(1, 1) = 3;
    qp::phsnm(1) = "cubic test phase";
    qp::symb(1) = "P m -3 m";
    const int hkl[3][3] = {{1, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    const int mult[3] = {6, 12, 6};
    const float modulus[3] = {4.0f, 3.0f, 2.5f};
    ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
    qm_final_calc_out::matching_open(1, 1);
    for (int r = 1; r <= 3; ++r) {
        qp::mlt(r, 1) = mult[r - 1];
        qp::refs(r, 1, 1) = 0.1f;
        qm_final_calc_out::pass_reflection_type v;
        v.r = r;
        v.code = 1;
        v.h = hkl[r - 1][0];
        v.k = hkl[r - 1][1];
        v.l = hkl[r - 1][2];
        v.pos = 20.0f + 10.0f * static_cast<float>(r);
        v.pm_value = modulus[r - 1];
        v.pm_sigma = 0.05f;
        qm_final_calc_out::pass_rows.matching_row(1, 1, v);
    }
    qm_final_calc_out::matching_close(1, 1);
    qp::irf(1, 1) = 2;
    read_ok();
    EXPECT_EQ(indices(), (hkl_list{{1, 0, 0}, {1, 1, 0}, {2, 0, 0}}));
    const auto r = block(1);
    ASSERT_EQ(r.size(), 3u);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(r[static_cast<std::size_t>(i - 1)].mult, mult[i - 1]) << i;
        EXPECT_FLOAT_EQ(qp::ff(i, 1), modulus[i - 1] * modulus[i - 1]) << i;
    }
}

} // namespace
