// Flipping ratios against an independent calculation: the Fe3+ ferromagnet
// of tests/fixtures/flipping_ratios/fe_p212121_flip (P 21 21 21, so that
// F_N and F_M are complex; the field along a general direction of the
// crystal given by a UB matrix; polarisations 0.97 and 0.90 of the two
// states; two magnetic scale groups; the isotropic extinction of the three
// neutron channels), whose ratios, structure factors, q^2 and extinction
// factors tools/gen_fe_p212121_flipping_ratios.py computed with cctbx and the
// textbook formulas (Brown, Forsyth & Tasset 1993).  The listing, the
// profile list and the flipping-ratio reflection file give the same values,
// and the run writes the same files on one and on eight threads.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

namespace fs = std::filesystem;
namespace ktr = krsl_text_records;

struct expected_row {
    int code = 0;
    double ratio = 0, q2 = 0, fnr = 0, fni = 0, fmr = 0, fmi = 0, y1 = 0, y2 = 0, y3 = 0, stol = 0;
};

using hkl_key = std::vector<int>;

std::map<hkl_key, expected_row> expected_rows(const std::string& name = "fe_p212121_flip_expected.txt") {
    std::ifstream in(fs::path(KRSL_FIXTURE_DIR) / "flipping_ratios" / name);
    std::map<hkl_key, expected_row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        int h = 0, k = 0, l = 0;
        expected_row r;
        s >> h >> k >> l >> r.code >> r.ratio >> r.q2 >> r.fnr >> r.fni >> r.fmr >> r.fmi >> r.y1 >> r.y2 >> r.y3 >>
            r.stol;
        if (s) rows[{h, k, l}] = r;
    }
    return rows;
}

// The numbers of the lines of a table that begin with `indices` integers,
// from the line after the one that begins with `heading` on, up to the
// first line that does not.
std::map<hkl_key, std::vector<double>> table(const std::vector<std::string>& lines, const std::string& heading,
                                             int indices, int nth = 1) {
    std::map<hkl_key, std::vector<double>> rows;
    std::size_t i = 0;
    for (int seen = 0; i < lines.size(); ++i)
        if (lines[i].rfind(heading, 0) == 0 && ++seen == nth) break;
    for (i += 2; i < lines.size(); ++i) {
        std::istringstream s(lines[i]);
        hkl_key key(3);
        if (!(s >> key[0] >> key[1] >> key[2])) break;
        for (int skip = 3; skip < indices; ++skip) {
            int v = 0;
            s >> v;
        }
        std::vector<double> values;
        double v = 0;
        while (s >> v) values.push_back(v);
        rows[key] = values;
    }
    return rows;
}

class FlippingRatioReference : public krsl_test::folder_test {
protected:
    void SetUp() override {
        krsl_test::folder_test::SetUp();
        for (const char* f : {"fe_p212121_flip.pcr", "fe_p212121_flip.int", "fe_p212121_flip_half.int",
                              "fe_two_beams.pcr"})
            fs::copy_file(fs::path(KRSL_FIXTURE_DIR) / "flipping_ratios" / f, dir / f);
    }
    std::vector<std::string> file(const fs::path& folder, const char* name) const {
        return krsl_test::lines_of(krsl_test::slurp(folder / name));
    }
};

TEST_F(FlippingRatioReference, RatiosStructureFactorsAndFactorsAreThoseOfTheIndependentCalculation) {
    const std::map<hkl_key, expected_row> want = expected_rows();
    ASSERT_EQ(want.size(), 20u);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"fe_p212121_flip"}, "",
                                                                {"QUELMARK_THREADS=1"});
    ASSERT_EQ(o.status, 0) << end_to_end::console_text(o);

    // The listing: (I+/I-)obs, cal, Dif/sig, Nucl(A), Nucl(B), Mag(A),
    // Mag(B), Yp, Ym, Ypm, sin(theta)/lambda, q^2 after h k l ivk cod.
    const auto listed = table(file(dir, "fe_p212121_flip.out"), " => Flipping Ratios (I+/I-)", 5);
    ASSERT_EQ(listed.size(), want.size());
    // The flipping-ratio file (Hkl 2): the same columns after h k l cod,
    // then Mag(Obs) and Sig(Mag).
    const auto hkl = table(file(dir, "fe_p212121_flip.hkl"), " => Flipping Ratios (I+/I-):", 4);
    ASSERT_EQ(hkl.size(), want.size());
    for (const auto& [key, w] : want) {
        const std::string at = "reflection " + std::to_string(key[0]) + " " + std::to_string(key[1]) + " " +
                               std::to_string(key[2]);
        for (const auto* rows : {&listed, &hkl}) {
            ASSERT_TRUE(rows->count(key)) << at;
            const std::vector<double>& v = rows->at(key);
            ASSERT_GE(v.size(), 12u) << at;
            // Four decimals: half a unit of the last one, and the rounding
            // of single precision.
            const double tol = 6.0e-5;
            EXPECT_NEAR(v[1], w.ratio, tol + 2.0e-6 * w.ratio) << at;
            EXPECT_NEAR(v[3], w.fnr, tol) << at;
            EXPECT_NEAR(v[4], w.fni, tol) << at;
            EXPECT_NEAR(v[5], w.fmr, tol) << at;
            EXPECT_NEAR(v[6], w.fmi, tol) << at;
            EXPECT_NEAR(v[7], w.y1, tol) << at;
            EXPECT_NEAR(v[8], w.y2, tol) << at;
            EXPECT_NEAR(v[9], w.y3, tol) << at;
            EXPECT_NEAR(v[10], w.stol, 6.0e-6) << at;
            EXPECT_NEAR(v[11], w.q2, 6.0e-6 + 2.0e-6) << at;
        }
    }
    // The profile list gives the calculated ratio to six decimals: single
    // precision agrees to some parts in a million, ten where a small F_N
    // is the difference of larger terms (0 2 1, F_N = 0.098 of atoms of
    // 0.3 to 0.9).
    int checked = 0;
    for (const std::string& l : file(dir, "fe_p212121_flip.prf")) {
        std::istringstream s(l);
        double stl = 0, obs = 0, cal = 0, sig = 0, ds = 0;
        hkl_key key(3);
        if (!(s >> stl >> obs >> cal >> sig >> ds >> key[0] >> key[1] >> key[2])) continue;
        ASSERT_TRUE(want.count(key)) << l;
        EXPECT_NEAR(cal, want.at(key).ratio, 1.0e-5 * want.at(key).ratio + 1.0e-6) << l;
        ++checked;
    }
    EXPECT_EQ(checked, 20);
}

TEST_F(FlippingRatioReference, OneAndEightThreadsWriteTheSameFiles) {
    const fs::path eight = dir / "eight";
    fs::create_directory(eight);
    for (const char* f : {"fe_p212121_flip.pcr", "fe_p212121_flip.int"}) fs::copy_file(dir / f, eight / f);
    const auto one_run = krsl_test::run_program(QUELMARK_EXE, dir, {"fe_p212121_flip"}, "", {"QUELMARK_THREADS=1"});
    const auto eight_run =
        krsl_test::run_program(QUELMARK_EXE, eight, {"fe_p212121_flip"}, "", {"QUELMARK_THREADS=8"});
    ASSERT_EQ(one_run.status, 0) << end_to_end::console_text(one_run);
    ASSERT_EQ(eight_run.status, 0) << end_to_end::console_text(eight_run);
    for (const char* f : {"fe_p212121_flip.out", "fe_p212121_flip.sum", "fe_p212121_flip.hkl",
                          "fe_p212121_flip.prf", "fe_p212121_flip1.mcif"})
        EXPECT_EQ(end_to_end::clockless_lines(dir / f), end_to_end::clockless_lines(eight / f)) << f;
}

// The flipping ratios listed for one pattern of a run against the ratios of
// an expected-values file: every reflection of the file, to the four
// decimals of the listing.
void expect_listed_ratios(const std::vector<std::string>& out, int pattern, const char* expected_file) {
    const std::map<hkl_key, expected_row> want = expected_rows(expected_file);
    const auto listed = table(out, " => Flipping Ratios (I+/I-)", 5, pattern);
    ASSERT_EQ(listed.size(), want.size()) << "pattern " << pattern;
    for (const auto& [key, w] : want) {
        ASSERT_TRUE(listed.count(key));
        EXPECT_NEAR(listed.at(key)[1], w.ratio, 6.0e-5 + 2.0e-6 * w.ratio)
            << "pattern " << pattern << ", reflection " << key[0] << " " << key[1] << " " << key[2];
    }
}

// A joint refinement of two patterns of flipping ratios (fe_two_beams.pcr,
// the job above in the multi-pattern layout): the crystal measured in the
// beam of the first file (P+ 0.97, P- 0.90) and in a second beam polarised
// to 0.50 in both states (fe_p212121_flip_half.int).  Each pattern's ratios
// are those of its own beam; the polarisations of the last file read were
// taken for both, and the first pattern's ratios came out 2.2418 for 5.6137
// (Dif/sig 60) with the run ending normally.
TEST_F(FlippingRatioReference, EachPatternTakesThePolarisationsOfItsOwnFile) {
    const krsl_test::program_outcome o =
        krsl_test::run_program(QUELMARK_EXE, dir, {"fe_two_beams"}, "", {"QUELMARK_THREADS=1"});
    ASSERT_EQ(o.status, 0) << end_to_end::console_text(o);
    const std::vector<std::string> out = file(dir, "fe_two_beams.out");
    expect_listed_ratios(out, 1, "fe_p212121_flip_expected.txt");
    expect_listed_ratios(out, 2, "fe_p212121_flip_half_expected.txt");
}

// The same joint run with an intensity file as its second pattern (F^2 of
// the twenty reflections, Itypdata 0, whose header gives Polarp = Polarm =
// 0 as every intensity file of the examples does): the flipping ratios of
// pattern 1 keep the polarisations of their own file.  With one value for
// the run, the intensity file read last left them 0, and every ratio of
// pattern 1 was computed as 1.0000 (Dif/sig 82 for 5.6137) with the run
// ending normally.
TEST_F(FlippingRatioReference, AnIntensityPatternLeavesTheRatiosOfTheOtherPatternTheirPolarisations) {
    std::string intensities = "Fe3+ in P 21 21 21, F^2\n(3i4,2f10.2,i4,3f8.4)\n  0.8400   0   0  0.00  0.00   0   0   0\n";
    for (const auto& [key, w] : expected_rows())
        intensities += ktr::format("(3i4,2f10.2,i4,3f8.4)", key[0], key[1], key[2], 10.0f, 1.0f, 1, 0.0f, 0.0f, 0.0f) +
                       "\n";
    krsl_test::spit(dir / "fe_p212121_flip_half.int", intensities);
    const krsl_test::program_outcome o =
        krsl_test::run_program(QUELMARK_EXE, dir, {"fe_two_beams"}, "", {"QUELMARK_THREADS=1"});
    ASSERT_EQ(o.status, 0) << end_to_end::console_text(o);
    const std::vector<std::string> out = file(dir, "fe_two_beams.out");
    EXPECT_TRUE(end_to_end::says(out, " -> Type of data:  F2 and Sig(F2) have been input"));
    expect_listed_ratios(out, 1, "fe_p212121_flip_expected.txt");
}

// Reflections forbidden by the group (1 0 0 and 0 0 3 of P 21 21 21, their
// ratios 1.0 and 1.5 as a user who keeps them in the file gives them) are
// listed as excluded and left out of the fit; the list of the worst-fitted
// reflections names reflections of the fit alone.  It listed the two
// first, with Dif/sig 100 and 150 from a calculated ratio of 0 that is
// never computed, above the reflections fitted.
TEST_F(FlippingRatioReference, ReflectionsForbiddenByTheGroupAreNoBadlyFittedReflections) {
    {
        std::ofstream add(dir / "fe_p212121_flip.int", std::ios::app);
        add << "   1   0   0   1.00000   0.01000   1  0.0000  0.0000  0.0000  0.0000  0.0000\n"
               "   0   0   3   1.50000   0.01000   1  0.0000  0.0000  0.0000  0.0000  0.0000\n";
    }
    const krsl_test::program_outcome o =
        krsl_test::run_program(QUELMARK_EXE, dir, {"fe_p212121_flip"}, "", {"QUELMARK_THREADS=1"});
    ASSERT_EQ(o.status, 0) << end_to_end::console_text(o);
    const std::vector<std::string> out = file(dir, "fe_p212121_flip.out");
    EXPECT_TRUE(end_to_end::says(out, "-> Reflection: ( 1 0 0) of domain 1 is forbidden (excluded)"));
    EXPECT_TRUE(end_to_end::says(out, "-> Reflection: ( 0 0 3) of domain 1 is forbidden (excluded)"));
    EXPECT_EQ(table(out, " => Flipping Ratios (I+/I-)", 5).size(), 22u);
    // The bad-reflection file: its rows after the line of its column names.
    const auto bad = table(file(dir, "fe_p212121_flip_bad_refl.hkl"), "  => F2cal= scale*Corr*F2", 5);
    EXPECT_FALSE(bad.empty());
    for (const auto& [key, v] : bad) {
        EXPECT_FALSE((key == hkl_key{1, 0, 0}) || (key == hkl_key{0, 0, 3}))
            << key[0] << " " << key[1] << " " << key[2] << " listed with Dif/sig " << v.back();
    }
}

} // namespace

namespace {

// The control file of the fixture with one text replaced (it must be there).
void edit_control_file(const fs::path& pcr, const std::string& from, const std::string& to) {
    std::string text = krsl_test::slurp(pcr);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    krsl_test::spit(pcr, text);
}

// The independent magnetic amplitudes of fe_p212121_flip.int (Mag(Obs),
// Sig(Mag), the smaller and the larger solution, |F_M| calculated, by
// reflection), and R_Mag in *r_mag when asked.
std::map<hkl_key, std::vector<double>> magnetic_amplitudes(double* r_mag = nullptr) {
    std::ifstream in(fs::path(KRSL_FIXTURE_DIR) / "flipping_ratios" / "fe_p212121_flip_mag_obs_expected.txt");
    std::map<hkl_key, std::vector<double>> want;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        if (line.rfind("R_Mag", 0) == 0) {
            std::string word;
            double r = -1;
            s >> word >> r;
            if (r_mag) *r_mag = r;
            continue;
        }
        hkl_key key(3);
        std::vector<double> v(5);
        if (s >> key[0] >> key[1] >> key[2] >> v[0] >> v[1] >> v[2] >> v[3] >> v[4]) want[key] = v;
    }
    return want;
}

// With Fou 6 the listing gives, for each ratio, the magnetic amplitude that
// the observed ratio implies: Mag(Obs) (the chosen amplitude signed by the
// phase of the calculated F_M, |M| cos phi), Sig(Mag) and the two solutions
// Sol.(+) and Sol.(-) of the ratio's equation, against the independent
// values of tools/gen_fe_p212121_magnetic_amplitudes.py (F_M along the
// phase of the model, the roots of I+ - R I- by numpy), and their R-factor
// R_Mag.  In this acentric group the amplitudes were derived from the real
// part of F_N alone (1 2 0, whose F_N is imaginary, listed 0 for both
// solutions and for its sigma), the root kept was the one nearer to the
// real part of F_M (1 3 1 kept 1.27 for 4.68), and R_Mag compared the
// amplitudes with that real part.
TEST_F(FlippingRatioReference, ObservedMagneticAmplitudesOfAnAcentricGroupAreThoseOfTheIndependentCalculation) {
    edit_control_file(dir / "fe_p212121_flip.pcr", "   0   1   0   0   0   2   0   0   0",
                      "   0   1   0   0   0   2   6   0   0");
    const krsl_test::program_outcome o =
        krsl_test::run_program(QUELMARK_EXE, dir, {"fe_p212121_flip"}, "", {"QUELMARK_THREADS=1"});
    ASSERT_EQ(o.status, 0) << end_to_end::console_text(o);
    double r_mag = -1;
    const std::map<hkl_key, std::vector<double>> want = magnetic_amplitudes(&r_mag);
    ASSERT_EQ(want.size(), 20u);
    ASSERT_GE(r_mag, 0.0);
    const std::vector<std::string> out = file(dir, "fe_p212121_flip.out");
    const auto listed = table(out, " => Flipping Ratios (I+/I-)", 5);
    ASSERT_EQ(listed.size(), want.size());
    for (const auto& [key, w] : want) {
        const std::string at = "reflection " + std::to_string(key[0]) + " " + std::to_string(key[1]) + " " +
                               std::to_string(key[2]);
        ASSERT_TRUE(listed.count(key)) << at;
        const std::vector<double>& v = listed.at(key);
        ASSERT_EQ(v.size(), 16u) << at;
        // Single precision and the program's own F_N, F_M and y, which
        // agree with cctbx's to some parts in a million.
        auto tol = [](double x) { return 2.0e-4 + 1.0e-4 * std::abs(x); };
        EXPECT_NEAR(v[12], w[0], tol(w[0])) << at << " Mag(Obs)";
        EXPECT_NEAR(v[13], w[1], tol(w[1])) << at << " Sig(Mag)";
        EXPECT_NEAR(std::min(v[14], v[15]), w[2], tol(w[2])) << at << " smaller solution";
        EXPECT_NEAR(std::max(v[14], v[15]), w[3], tol(w[3])) << at << " larger solution";
    }
    // The magnetic R-factor of the amplitudes, on the modulus of the
    // calculated F_M.
    int seen = 0;
    for (const std::string& l : out) {
        if (l.find(" =>    R_Mag-factor      =") != 0) continue;
        ++seen;
        EXPECT_NEAR(std::stod(l.substr(l.rfind('=') + 1)), r_mag, 0.01) << l;
    }
    EXPECT_EQ(seen, 1);
}

// A ratio that no magnetic amplitude reaches (1 1 1 at 60, beyond the
// largest ratio that beams of P+ 0.97 and P- 0.90 give) has no real root:
// its Mag(Obs) is that of the vertex of its equation, not 0, with a
// Sig(Mag) of 0, and is no observation.  The note of the listing called
// the Mag(Obs) of every such row 0.
TEST_F(FlippingRatioReference, ARatioThatNoAmplitudeReachesIsListedWithItsVertex) {
    edit_control_file(dir / "fe_p212121_flip.pcr", "   0   1   0   0   0   2   0   0   0",
                      "   0   1   0   0   0   2   6   0   0");
    edit_control_file(dir / "fe_p212121_flip.int", "   1   1   1   5.61373", "   1   1   1  60.00000");
    const krsl_test::program_outcome o =
        krsl_test::run_program(QUELMARK_EXE, dir, {"fe_p212121_flip"}, "", {"QUELMARK_THREADS=1"});
    ASSERT_EQ(o.status, 0) << end_to_end::console_text(o);
    const std::vector<std::string> out = file(dir, "fe_p212121_flip.out");
    std::vector<double> v;
    for (const std::string& l : out)
        if (l.rfind("   1   1   1   0     1     60.0000", 0) == 0 && l.find("  no amplitude") != std::string::npos) {
            std::istringstream s(l.substr(0, l.find("  no amplitude")));
            for (double x = 0; s >> x;) v.push_back(x);
        }
    ASSERT_EQ(v.size(), 21u); // the indices, ivk, the code and 16 values
    EXPECT_GT(std::abs(v[17]), 0.5) << "Mag(Obs)";
    EXPECT_EQ(v[18], 0.0) << "Sig(Mag)";
    EXPECT_DOUBLE_EQ(v[19], v[20]) << "both solutions the vertex";
    EXPECT_TRUE(end_to_end::says(out, " => 1 flipping ratio gives no magnetic amplitude (q^2 = 0, F_N = 0, or a ratio "
                                      "that no amplitude gives): its Mag(Obs) and Sig(Mag), marked 'no amplitude', "
                                      "are no observation, left out of R_Mag and of the Fourier and maximum-entropy "
                                      "records"));
    const std::vector<std::string> msf = file(dir, "fe_p212121_flip.msf");
    for (const std::string& l : msf) EXPECT_NE(l.rfind("   1   1   1", 0), 0u) << l;
}

// A joint run of two patterns of flipping ratios with Fou 6 (fe_two_beams,
// the second beam's ratios brought halfway to 1): each pattern lists the
// two solutions of its own ratios' equation.  The solutions were kept per
// reflection alone, so that the second pattern's calculation overwrote the
// first's and pattern 1 listed Sol.(+) and Sol.(-) of pattern 2 (1 1 1:
// 35.20 and 3.48 for the 17.43 and 7.03 of its own ratio), neither of them
// the amplitude of its Mag(Obs).
TEST_F(FlippingRatioReference, EachPatternListsTheSolutionsOfItsOwnRatios) {
    const fs::path pcr = dir / "fe_two_beams.pcr";
    for (const char* p : {"1", "2"})
        edit_control_file(pcr, std::string("   0   0   1   0   0   0   0   0   0   0   0  !-> Patt#: ") + p,
                          std::string("   0   0   1   0   0   0   0   0   0   6   0  !-> Patt#: ") + p);
    // The second beam's file with every ratio R made 1 + (R - 1) / 2.
    const std::vector<std::string> half = file(dir, "fe_p212121_flip_half.int");
    std::string text;
    int changed = 0;
    for (std::size_t i = 0; i < half.size(); ++i) {
        std::istringstream s(half[i]);
        int h = 0, k = 0, l = 0, code = 0;
        double r = 0, sig = 0;
        if (i >= 6 && (s >> h >> k >> l >> r >> sig >> code)) {
            text += ktr::format("(3i4,2f10.5,i4,5f8.4)", h, k, l, static_cast<float>(1 + (r - 1) / 2),
                                static_cast<float>(sig), code, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f) +
                    "\n";
            ++changed;
        } else {
            text += half[i] + "\n";
        }
    }
    ASSERT_EQ(changed, 20);
    krsl_test::spit(dir / "fe_p212121_flip_half.int", text);
    const krsl_test::program_outcome o =
        krsl_test::run_program(QUELMARK_EXE, dir, {"fe_two_beams"}, "", {"QUELMARK_THREADS=1"});
    ASSERT_EQ(o.status, 0) << end_to_end::console_text(o);
    const std::vector<std::string> out = file(dir, "fe_two_beams.out");
    const std::map<hkl_key, std::vector<double>> want = magnetic_amplitudes();
    ASSERT_EQ(want.size(), 20u);
    const auto first = table(out, " => Flipping Ratios (I+/I-)", 5, 1);
    const auto second = table(out, " => Flipping Ratios (I+/I-)", 5, 2);
    ASSERT_EQ(first.size(), want.size());
    ASSERT_EQ(second.size(), want.size());
    int apart = 0; // reflections whose second-beam solutions differ from the first's
    for (const auto& [key, w] : want) {
        const std::string at = "reflection " + std::to_string(key[0]) + " " + std::to_string(key[1]) + " " +
                               std::to_string(key[2]);
        ASSERT_TRUE(first.count(key) && second.count(key)) << at;
        const std::vector<double>& v = first.at(key);
        const std::vector<double>& u = second.at(key);
        ASSERT_EQ(v.size(), 16u) << at;
        ASSERT_EQ(u.size(), 16u) << at;
        auto tol = [](double x) { return 2.0e-4 + 1.0e-4 * std::abs(x); };
        EXPECT_NEAR(v[12], w[0], tol(w[0])) << at << " Mag(Obs)";
        EXPECT_NEAR(std::min(v[14], v[15]), w[2], tol(w[2])) << at << " smaller solution";
        EXPECT_NEAR(std::max(v[14], v[15]), w[3], tol(w[3])) << at << " larger solution";
        if (std::abs(u[14] - v[14]) + std::abs(u[15] - v[15]) > 0.01) ++apart;
    }
    // The second beam's halved ratios give solutions of their own.
    EXPECT_GE(apart, 15);
}

} // namespace

namespace {

// The threshold Rmub = n of a flipping-ratio phase: a ratio is an
// observation when |R - 1| >= n sigma, its magnetic signal above n sigma,
// in the reader's count of the observations (Nobserv, the sums of the
// R-factors' denominators, the mean variance), in the fit and in the
// report.  The fit and the report took R >= n sigma, which every ratio of
// a sigma of 1 % passes below n = 100: with n = 50 they fitted and counted
// all 20 ratios (N_eff 20) where the reader counted the 13 of |R - 1| >= 50
// sigma, so that chi2 and the R-factors divided sums over one set by sums
// over another.
TEST_F(FlippingRatioReference, TheThresholdOfFlippingRatiosIsOnTheirDistanceFromOne) {
    const fs::path pcr = dir / "fe_p212121_flip.pcr";
    edit_control_file(pcr, "  10   4   0   0   0         0.000   0   0   0\n",
                      "  10   4   0   0   0         0.000   0   0   1\n"
                      "!Jvi Jdi Hel Sol Mom Ter  Brind   RMua    RMub    RMuc   Jtyp  Nsp_Ref Ph_Shift N_Domains\n"
                      "   0   0   0   0   0   0  1.0000  0.0000 50.0000  0.0000   0      0       0       0\n");
    // The ratios of the file above and below the threshold.
    std::map<hkl_key, bool> above;
    const std::vector<std::string> data = file(dir, "fe_p212121_flip.int");
    for (std::size_t i = 6; i < data.size(); ++i) {
        std::istringstream s(data[i]);
        hkl_key key(3);
        double r = 0, sig = 0;
        if (s >> key[0] >> key[1] >> key[2] >> r >> sig) above[key] = std::abs(r - 1.0) >= 50.0 * sig;
    }
    ASSERT_EQ(above.size(), 20u);
    long n_above = 0;
    for (const auto& [key, a] : above) n_above += a ? 1 : 0;
    ASSERT_GT(n_above, 0);
    ASSERT_LT(n_above, 20);
    const krsl_test::program_outcome o =
        krsl_test::run_program(QUELMARK_EXE, dir, {"fe_p212121_flip"}, "", {"QUELMARK_THREADS=1"});
    ASSERT_EQ(o.status, 0) << end_to_end::console_text(o);
    const std::vector<std::string> out = file(dir, "fe_p212121_flip.out");
    EXPECT_TRUE(end_to_end::says(out, ktr::format("(a,i6)", " -> Nobserv (I>n*sigma): ", static_cast<int>(n_above))));
    EXPECT_TRUE(end_to_end::says(out, ktr::format("(a,i6,a)", " =>  N_eff Reflect.: ", static_cast<int>(n_above),
                                                  " with Rflip > 50.00 sigma")));
    // Each listed ratio is excluded (the mark, which ends the numbers of
    // its line before sin(theta)/lambda and q^2) exactly when it lies
    // within n sigma of 1.
    const auto listed = table(out, " => Flipping Ratios (I+/I-)", 5);
    ASSERT_EQ(listed.size(), 20u);
    for (const auto& [key, a] : above) {
        ASSERT_TRUE(listed.count(key));
        EXPECT_EQ(listed.at(key).size(), a ? 12u : 10u) << key[0] << " " << key[1] << " " << key[2];
    }
}

} // namespace

namespace {

// Two phases in the one pattern of fe_p212121_flip (the second phase a copy
// of the first), each with a file of its own (fe21.int, fe22.int, the names
// of the phases' files when the pattern's own is missing).  The pattern's
// polarisations are those of its beam: a second file of flipping ratios
// that gives others is refused at its header, and a file of intensities of
// the other phase leaves the ratios of the first their polarisations.  The
// last file read set them for the pattern: phase 1's ratios were computed
// with the 0.50 of phase 2's file (2.2418 for 5.6137), or, after an
// intensity file, with its Polarp and Polarm of 0 (every ratio 1), and the
// run ended normally.
TEST_F(FlippingRatioReference, TwoPhasesOfOnePatternAreOfOneBeam) {
    std::string pcr = krsl_test::slurp(dir / "fe_p212121_flip.pcr");
    const std::string one = "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0";
    const std::size_t job = pcr.find(one);
    ASSERT_NE(job, std::string::npos);
    pcr.replace(job, one.size(), "   1   0   2   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0");
    const std::size_t phase = pcr.find("!  Data for PHASE number:   1");
    ASSERT_NE(phase, std::string::npos);
    const std::size_t block = pcr.rfind("!---", phase);
    std::string second = pcr.substr(block);
    second.replace(second.find("PHASE number:   1"), 17, "PHASE number:   2");
    krsl_test::spit(dir / "fe2.pcr", pcr + second);
    fs::copy_file(dir / "fe_p212121_flip.int", dir / "fe21.int");

    std::string intensities = "Fe3+ in P 21 21 21, F^2\n(3i4,2f10.2,i4,3f8.4)\n  0.8400   0   0  0.00  0.00   0   0   0\n";
    for (const auto& [key, w] : expected_rows())
        intensities += ktr::format("(3i4,2f10.2,i4,3f8.4)", key[0], key[1], key[2], 10.0f, 1.0f, 1, 0.0f, 0.0f, 0.0f) +
                       "\n";
    struct case_type {
        const char* what;
        std::string second_file;
        bool refused;
    };
    const case_type cases[] = {
        {"flipping ratios at 0.50", krsl_test::slurp(dir / "fe_p212121_flip_half.int"), true},
        {"intensities", intensities, false},
        // (files of one beam, as stored jobs of two phases give them, are
        // read as before)
        {"flipping ratios of the same beam", krsl_test::slurp(dir / "fe_p212121_flip.int"), false},
    };
    for (const case_type& c : cases) {
        krsl_test::spit(dir / "fe22.int", c.second_file);
        const krsl_test::program_outcome o =
            krsl_test::run_program(QUELMARK_EXE, dir, {"fe2"}, "", {"QUELMARK_THREADS=1"});
        if (c.refused) {
            EXPECT_NE(o.status, 0) << c.what << "\n" << end_to_end::console_text(o);
            EXPECT_TRUE(end_to_end::says(krsl_test::lines_of(end_to_end::console_text(o)),
                                         " => fe22.int, line 3: Polarp 0.5000, Polarm 0.5000, Read_strf 0 differ from "
                                         "the 0.9700, 0.9000, 0 of phase 1 in this pattern: its ratios are of one "
                                         "beam"))
                << c.what << "\n" << end_to_end::console_text(o);
            continue;
        }
        ASSERT_EQ(o.status, 0) << c.what << "\n" << end_to_end::console_text(o);
        expect_listed_ratios(file(dir, "fe2.out"), 1, "fe_p212121_flip_expected.txt");
    }
}

} // namespace

namespace {

// A ratio that is not calculated (code 0: 1 0 0 and 0 0 3, forbidden by the
// group, and 2 3 1, left out in the file) is listed, in the listing and in
// the flipping-ratio file, with its calculated ratio 0 for no value, a
// Dif/sig of 0 and the extinction factors 1 of no correction.  Its Dif/sig
// was obs / sigma (100, 150) against the calculated ratio never computed,
// and its factors of the two states 0, a reflection wholly extinguished.
TEST_F(FlippingRatioReference, RatiosNotCalculatedHaveNoDifferenceNorExtinction) {
    {
        std::ofstream add(dir / "fe_p212121_flip.int", std::ios::app);
        add << "   1   0   0   1.00000   0.01000   1  0.0000  0.0000  0.0000  0.0000  0.0000\n"
               "   0   0   3   1.50000   0.01000   1  0.0000  0.0000  0.0000  0.0000  0.0000\n"
               "   2   3   1   1.50000   0.01000   0  0.0000  0.0000  0.0000  0.0000  0.0000\n";
    }
    const krsl_test::program_outcome o =
        krsl_test::run_program(QUELMARK_EXE, dir, {"fe_p212121_flip"}, "", {"QUELMARK_THREADS=1"});
    ASSERT_EQ(o.status, 0) << end_to_end::console_text(o);
    const auto listed = table(file(dir, "fe_p212121_flip.out"), " => Flipping Ratios (I+/I-)", 5);
    const auto hkl = table(file(dir, "fe_p212121_flip.hkl"), " => Flipping Ratios (I+/I-):", 4);
    for (const auto* rows : {&listed, &hkl}) {
        ASSERT_EQ(rows->size(), 23u);
        for (const hkl_key& key : {hkl_key{1, 0, 0}, hkl_key{0, 0, 3}, hkl_key{2, 3, 1}}) {
            const std::string at = std::to_string(key[0]) + " " + std::to_string(key[1]) + " " + std::to_string(key[2]);
            ASSERT_TRUE(rows->count(key)) << at;
            // obs, cal, Dif/sig, four structure-factor parts, Yp, Ym, Ypm,
            // then the mark Excl.
            const std::vector<double>& v = rows->at(key);
            ASSERT_EQ(v.size(), 10u) << at;
            EXPECT_EQ(v[1], 0.0) << at;
            EXPECT_EQ(v[2], 0.0) << at << " Dif/sig";
            for (int k = 7; k <= 9; ++k) EXPECT_EQ(v[static_cast<std::size_t>(k)], 1.0) << at << " factor " << k - 6;
        }
    }
}

} // namespace
