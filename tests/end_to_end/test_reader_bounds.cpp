// Hostile values in the files a run reads, each refused where it is read
// with the file, the line and what is wrong, and the run ends with a
// non-zero status: the sin(theta)/lambda range of a Laue header (which sizes
// the independent reflections of the phases), the polarisations, ratios,
// sigmas and rows of a flipping-ratio file, the rotation axis and the
// population of an orbital atom, and an Hkl flag that names no layout of
// the reflection-list file.  Each case is a shipped example (the Laue list
// pbso4_laue, the flipping ratios ni_flip, the modulated single crystal
// fe_modulated_sx as a Laue list) with one change.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

namespace fs = std::filesystem;

class ReaderBounds : public krsl_test::folder_test {};

using end_to_end::console_text;

// The measurements of fe_modulated_sx.int as a Laue list at one wavelength
// (h k l m F2 sigma aux d aux beta lambda aux aux), d of h + m q in the
// monoclinic cell a = 4, b = 4.5, c = 5, beta = 100 degrees of the phase;
// its control file with the Laue block of a range sinTheta/Lambda 0.02 to smax.
void modulated_laue_files(const fs::path& d, const std::string& smax) {
    const fs::path example(QUELMARK_EXAMPLES);
    const std::vector<std::string> sx = krsl_test::lines_of(krsl_test::slurp(example / "fe_modulated_sx.int"));
    ASSERT_GT(sx.size(), 10u);
    auto spacing = [](double h, double k, double l) {
        const double a = 4.0, b = 4.5, c = 5.0, beta = 100.0 * 3.141592653589793 / 180.0;
        const double sb = std::sin(beta), cb = std::cos(beta);
        return 1.0 / std::sqrt((h * h / (a * a) + l * l / (c * c) - 2.0 * h * l * cb / (a * c)) / (sb * sb) +
                               k * k / (b * b));
    };
    std::string data = "Amplitude-modulated Fe3+ moment, Laue measurements at 0.84 A\n";
    for (std::size_t i = 3; i < sx.size(); ++i) {
        std::istringstream in(sx[i]);
        int h = 0, k = 0, l = 0, m = 0;
        double f2 = 0, sig = 0;
        if (!(in >> h >> k >> l >> m >> f2 >> sig)) continue;
        data += krsl_text_records::format("(4i4,2f12.4,a,f10.5,a)", h, k, l, m, f2, sig, "   0 ",
                                          spacing(h, k, l + 0.3 * m), "   0   0.000 0.84000   0   0") +
                "\n";
    }
    krsl_test::spit(d / "fe_laue.int", data);
    fs::copy_file(example / "fe_modulated_sx.pcr", d / "fe_laue.pcr");
    end_to_end::replace_in(d / "fe_laue.pcr",
                           "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0",
                           "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1  10   0   0   0");
    end_to_end::replace_in(d / "fe_laue.pcr", "!NCY",
                           "!   Information about Laue patterns\n"
                           "! Laue_Sets   Inc_Spect. Abs_Model  Det_Eff  SinTheta/L(min)   SinTheta/L(max)    "
                           "Delta(SinT/Lamb)\n"
                           "         1         0         0         0          0.02000          " +
                               smax + "          0.01000\n!   List of Intensity files:\n     fe_laue.int\n!\n!NCY");
}

// One hostile change of an example: the files it needs, the edits (file,
// text, replacement; an empty text cuts the file after the replacement's
// first occurrence, leaving the replacement as its last characters), or a
// function that makes the files; the job; the fragments the console must
// say (its message names the file and the line).
struct edit_type {
    const char* file;
    std::string from, to;
};
struct bound_case {
    const char* name;
    std::vector<std::string> files;
    std::vector<edit_type> edits;
    std::function<void(const fs::path&)> make;
    const char* job;
    std::vector<std::string> says;
};

const std::vector<std::string> laue{"pbso4_laue.pcr", "pbso4_laue.int"};
const std::vector<std::string> flip{"ni_flip.pcr", "ni_flip.int"};
const std::string laue_header = "0.08000          0.65000          0.01000";
const std::string flip_header = "  0.8400   2   0  0.96  0.93   0   0   0";
const std::string row_102 = "   1   0   2   1.11720   0.00672   1  0.1245  0.0000  0.0000  0.0000  0.0000";
const std::string last_row = "   7   2   0   1.44625   0.00868   1  1.0000  0.0000  0.0000  0.0000  0.0000";

TEST_F(ReaderBounds, HostileValuesAreRefusedAtTheirLine) {
    const std::vector<bound_case> cases = {
        // The Laue header: a limit that sized the independent reflections
        // past memory (std::bad_alloc) or took minutes.
        {"laue 1e30 superspace", {}, {}, [](const fs::path& d) { modulated_laue_files(d, "1.0e30"); }, "fe_laue",
         {"fe_laue.pcr, line 11:", "SinTheta/L(max) = 0.100000E+31 lies beyond 5.0 reciprocal"}},
        {"laue 1e30", laue, {{"pbso4_laue.pcr", laue_header, "0.08000          1.0e30          0.01000"}}, {},
         "pbso4_laue", {"pbso4_laue.pcr, line 10:", "SinTheta/L(max) = 0.100000E+31 lies beyond 5.0"}},
        {"laue 50", laue, {{"pbso4_laue.pcr", laue_header, "0.08000         50.00000          0.01000"}}, {},
         "pbso4_laue", {"pbso4_laue.pcr, line 10:", "SinTheta/L(max) = 50.0000 lies beyond 5.0"}},
        {"laue max below min", laue, {{"pbso4_laue.pcr", laue_header, "0.08000          0.05000          0.01000"}},
         {}, "pbso4_laue", {"pbso4_laue.pcr, line 10:", "SinTheta/L(max) = 0.500000E-1 must lie above SinTheta/L(min) = 0.800000E-1"}},
        // Within the limit, but more independent reflections than the
        // lists hold for a larger cell.
        {"laue list too long",
         laue,
         {{"pbso4_laue.pcr", laue_header, "0.08000          5.00000          0.01000"},
          {"pbso4_laue.pcr", "    8.480000   5.398000   6.959000", "   20.000000   5.398000   6.959000"}},
         {},
         "pbso4_laue",
         {"pbso4_laue.pcr, line 10: the range SinTheta/L 0.08000 to 5.00000 holds some 8.261E+05 independent reflections;",
          "the lists of a run hold at most 201000"}},
        // The flipping-ratio file.
        {"polarisation above 1", flip, {{"ni_flip.int", flip_header, "  0.8400   2   0  1.20  0.93   0   0   0"}}, {},
         "ni_flip", {"ni_flip.int, line 3:", "the polarisation Polarp = 1.20000 of the flipping ratios lies outside 0 to 1"}},
        {"polarisation below 0", flip, {{"ni_flip.int", flip_header, "  0.8400   2   0  0.96 -0.50   0   0   0"}}, {},
         "ni_flip", {"ni_flip.int, line 3:", "the polarisation Polarm = -0.500000 of the flipping ratios lies outside"}},
        {"ratio 0", flip, {{"ni_flip.int", row_102, "   1   0   2   0.00000   0.00672   1  0.1245  0.0000  0.0000  0.0000  0.0000"}},
         {}, "ni_flip", {"ni_flip.int, line 5:", "the flipping ratio R = 0.00000 is not positive"}},
        {"ratio below 0", flip, {{"ni_flip.int", row_102, "   1   0   2  -1.11720   0.00672   1  0.1245  0.0000  0.0000  0.0000  0.0000"}},
         {}, "ni_flip", {"ni_flip.int, line 5:", "the flipping ratio R = -1.11720 is not positive"}},
        {"sigma 0", flip, {{"ni_flip.int", row_102, "   1   0   2   1.11720   0.00000   1  0.1245  0.0000  0.0000  0.0000  0.0000"}},
         {}, "ni_flip", {"ni_flip.int, line 5:", "the sigma 0.00000 of the flipping ratio is not positive"}},
        {"sigma below 0", flip, {{"ni_flip.int", row_102, "   1   0   2   1.11720  -0.00672   1  0.1245  0.0000  0.0000  0.0000  0.0000"}},
         {}, "ni_flip", {"ni_flip.int, line 5:", "the sigma -0.672000E-2 of the flipping ratio is not positive"}},
        {"row missing its columns", flip, {{"ni_flip.int", row_102, "   1   0   2   1.11720   0.00672"}}, {}, "ni_flip",
         {"ni_flip.int, line 5:", "a field is missing: the line ends in column 32, inside the 44 columns of the 7 fields it must give of (3i4,2f10.5,i4,5f8.4)"}},
        // The same with the format's fields in groups.
        {"row missing its columns, grouped format", flip,
         {{"ni_flip.int", "(3i4,2f10.5,i4,5f8.4)", "(3(i4),2(f10.5),i4,5f8.4)"},
          {"ni_flip.int", row_102, "   1   0   2   1.11720   0.00672"}},
         {}, "ni_flip",
         {"ni_flip.int, line 5:", "a field is missing: the line ends in column 32, inside the 44 columns of the 7 fields it must give of (3(i4),2(f10.5),i4,5f8.4)"}},
        {"file cut inside a row", flip, {{"ni_flip.int", "", last_row.substr(0, 30)}}, {}, "ni_flip",
         {"ni_flip.int, line 161: a field is missing: the line ends in column 30, inside the 44 columns"}},
        // The orbital atom of the control file.
        {"zero rotation axis", flip, {{"ni_flip.pcr", " 30.0000   1.00000 0.00000 0.00000", " 30.0000   0.00000 0.00000 0.00000"}},
         {}, "ni_flip", {"ni_flip.pcr, line 34:", "the axis of the rotation to the local frame is (0, 0, 0)"}},
        {"negative population", flip, {{"ni_flip.pcr", "   1.20000   0.80000   0.00000", "  -1.20000   0.80000   0.00000"}},
         {}, "ni_flip", {"ni_flip.pcr, line 26:", "the population Occ = -1.20000 of the orbital is negative"}},
        // An Hkl flag of no layout.
        {"hkl flag", flip,
         {{"ni_flip.pcr", "   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0",
           "   0   0   1   0   0   0   0   0   0   0   0   0   0   7   0   0   0"}},
         {}, "ni_flip", {"ni_flip.pcr, line 6:", "gives Hkl = 7; Hkl is 0, 1, 2, -2, 3, -3, 4, 5 or 10"}},
    };
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    int n = 0;
    for (const bound_case& c : cases) {
        const fs::path d = end_to_end::example_folder(dir, "case" + std::to_string(++n), c.files);
        if (c.make) c.make(d);
        for (const edit_type& e : c.edits) {
            if (e.from.empty()) {
                // The file cut inside a row: it ends with the replacement,
                // without an end of line.
                std::string text = krsl_test::slurp(d / e.file);
                const std::size_t at = text.find(e.to);
                ASSERT_NE(at, std::string::npos) << c.name;
                krsl_test::spit(d / e.file, text.substr(0, at + e.to.size()));
            } else {
                end_to_end::replace_in(d / e.file, e.from, e.to);
            }
        }
        const auto start = std::chrono::steady_clock::now();
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {c.job});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GT(o.status, 0) << c.name << "\n" << console_text(o);
        for (const std::string& s : c.says) EXPECT_TRUE(end_to_end::says(o.console, s)) << c.name << ": " << s << "\n" << console_text(o);
        EXPECT_LT(seconds, 20.0) << c.name;
        // Refused while reading: no reflection list of the run.
        EXPECT_FALSE(fs::exists(d / (std::string(c.job) + ".hkl"))) << c.name;
    }
}

// A polarisation of 0 stands for one not given, a fully polarised beam: the
// run takes 1 and says so, naming the file and the line.
TEST_F(ReaderBounds, PolarisationZeroIsTakenAsOneWithAWord) {
    const fs::path d = end_to_end::example_folder(dir, "zero", flip);
    end_to_end::replace_in(d / "ni_flip.int", flip_header, "  0.8400   2   0  0.00  0.93   0   0   0");
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"ni_flip"});
    EXPECT_EQ(o.status, 0) << console_text(o);
    EXPECT_TRUE(end_to_end::says(o.console, "ni_flip.int, line 3: the polarisation Polarp 0 of the flipping ratios is taken as 1"))
        << console_text(o);
}

} // namespace

namespace {

// A row whose last required value ends before its field does (q^2 written
// left-aligned in its f8.4, the line ending there) gives every field it
// must: it is read, and the run ends normally.
TEST_F(ReaderBounds, ARowWhoseLastValueEndsBeforeItsFieldIsRead) {
    const fs::path d = end_to_end::example_folder(dir, "left", flip);
    end_to_end::replace_in(d / "ni_flip.int", row_102, "   1   0   2   1.11720   0.00672   10.1245");
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"ni_flip"});
    EXPECT_EQ(o.status, 0) << console_text(o);
    EXPECT_FALSE(end_to_end::says(o.console, "a field is missing")) << console_text(o);
}

} // namespace
