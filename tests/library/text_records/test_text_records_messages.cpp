// Messages of the library's failures: the error pairs of the modules, each
// set by its set_err_ routine and cleared by its init_err_ routine.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "math/KRSL_Math_3D.h"
#include "math/KRSL_Math_General.h"
#include "math/KRSL_Random_Generators.h"
#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "math/KRSL_Spherical_Harmonics.h"
#include "strings/KRSL_String_Utilities.h"
#include "symmetry/KRSL_Symmetry_Tables.h"

namespace ktr = krsl_text_records;

namespace {

struct error_pair_case {
    const char* module;
    bool& flag;
    ktr::message_text& mess;
    void (*init)();
    void (*set)(std::string_view);
};

const error_pair_case error_pairs[] = {
    {"string", krsl_string_utilities::err_string, krsl_string_utilities::err_string_mess,
     krsl_string_utilities::init_err_string, krsl_string_utilities::set_err_string},
    {"mathgen", krsl_math_general::err_mathgen, krsl_math_general::err_mathgen_mess, krsl_math_general::init_err_mathgen,
     krsl_math_general::set_err_mathgen},
    {"math3d", krsl_math_3d::err_math3d, krsl_math_3d::err_math3d_mess, krsl_math_3d::init_err_math3d,
     krsl_math_3d::set_err_math3d},
    {"random", krsl_random_generators::err_random, krsl_random_generators::err_random_mess,
     krsl_random_generators::init_err_random, krsl_random_generators::set_err_random},
    {"spher", krsl_spherical_harmonics::err_spher, krsl_spherical_harmonics::err_spher_mess,
     krsl_spherical_harmonics::init_err_spher, krsl_spherical_harmonics::set_err_spher},
    {"scatt", krsl_scattering_chemical_tables::err_scatt, krsl_scattering_chemical_tables::err_scatt_mess,
     krsl_scattering_chemical_tables::init_err_scatt, krsl_scattering_chemical_tables::set_err_scatt},
    {"symtab", krsl_symmetry_tables::err_symtab, krsl_symmetry_tables::err_symtab_mess,
     krsl_symmetry_tables::init_err_symtab, krsl_symmetry_tables::set_err_symtab},
};

} // namespace

TEST(ErrorPairs, SetterAndInitOfEveryModule) {
    const std::string long_message = "Row " + std::string(200, 'x') + " end";
    for (const error_pair_case& c : error_pairs) {
        c.init();
        EXPECT_FALSE(c.flag) << c.module;
        EXPECT_TRUE(c.mess.blank()) << c.module;
        c.set("Singular matrix");
        EXPECT_TRUE(c.flag) << c.module;
        EXPECT_EQ(c.mess.str(), ktr::padded("Singular matrix", ktr::message_length)) << c.module;
        // A longer message is cut to the length of the pair.
        c.set(long_message);
        EXPECT_EQ(c.mess.str(), long_message.substr(0, ktr::message_length)) << c.module;
        // The pair's own message, given back with words in front: the source
        // is read before the message is written.
        c.set("Short");
        c.set("In the caller: " + c.mess.trimmed());
        EXPECT_EQ(c.mess.trimmed(), "In the caller: Short") << c.module;
        c.set(c.mess);
        EXPECT_EQ(c.mess.trimmed(), "In the caller: Short") << c.module;
        c.init();
        EXPECT_FALSE(c.flag) << c.module;
        EXPECT_TRUE(c.mess.blank()) << c.module;
    }
}

// ---- messages that name a file ------------------------------------------------------------

TEST(FileMessages, ANameThatDoesNotFitIsShortenedFromTheLeft) {
    const std::string path = "/data/" + std::string(200, 'd') + "/run_17/pattern.dat";
    struct fit_case {
        std::string before, name, after;
        std::size_t length;
        std::string expected;
    };
    const fit_case cases[] = {
        {"The file ", "a.dat", " holds only 2 lines", 150, "The file a.dat holds only 2 lines"},
        {"The file ", "a.dat   ", " is empty", 150, "The file a.dat is empty"},  // trailing blanks of a fixed text
        {"Line 2 of ", path, " is longer than 80 characters", 60,
         "Line 2 of ..." + path.substr(path.size() - 18) + " is longer than 80 characters"},
        // Exactly full: nothing shortened.
        {"ab", "cdef", "gh", 8, "abcdefgh"},
        {"ab", "cdefg", "hi", 8, "ab...ghi"},
        // No room for more than the ellipsis: the text is cut at its end.
        {"Line 7 ", path, " too long", 12, "Line 7 ... t"},
    };
    for (const fit_case& c : cases) {
        const std::string r = ktr::with_file_name(c.before, c.name, c.after, c.length);
        EXPECT_EQ(r, c.expected) << c.before << "|" << c.after;
        EXPECT_LE(r.size(), c.length);
    }
    // The default length is that of the error pairs.
    EXPECT_EQ(ktr::with_file_name("The file ", path, " does not exist ").size(), ktr::message_length);
}

// A count in a message takes the singular of its noun for 1 alone ("its 1
// patterns" was written where a count of 1 came).
TEST(Messages, ACountTakesTheSingularForOneAlone) {
    const std::pair<long long, const char*> cases[] = {
        {1, "1 pattern"}, {0, "0 patterns"}, {2, "2 patterns"}, {-1, "-1 patterns"}, {25000, "25000 patterns"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(ktr::counted(n, "pattern", "patterns"), text) << n;
}

TEST(FileMessages, PositionMessagesKeepTheLineAndTheMessage) {
    const ktr::input_position_type control{"quartz.pcr", 12};
    EXPECT_EQ(ktr::position_message(control, "7 phases, at most 5"), "quartz.pcr, line 12: 7 phases, at most 5");
    EXPECT_EQ(ktr::position_message({"quartz.pcr", 0}, "no title"), "quartz.pcr: no title");
    // A long path: the message and the line number whole, the name cut from
    // the left to fill the length.
    const std::string path = "/home/user/" + std::string(300, 'p') + "/Databases/magnetic_data.txt";
    const std::string message = "Number of operators 200 exceeds the limit 192";
    const std::string r = ktr::position_message({path, 123456}, message);
    EXPECT_EQ(r.size(), ktr::message_length);
    const std::string where = ", line 123456: " + message;
    EXPECT_EQ(r.substr(r.size() - where.size()), where);
    EXPECT_EQ(r.substr(0, 3), "...");
    EXPECT_EQ(r.substr(3, r.size() - 3 - where.size()), path.substr(path.size() - (r.size() - 3 - where.size())));
    // Into an error pair of 150 characters it goes whole.
    krsl_string_utilities::set_err_string(r);
    EXPECT_EQ(krsl_string_utilities::err_string_mess.trimmed(), r);
    krsl_string_utilities::init_err_string();
    // A message longer than the length itself: the line number is kept, the
    // message cut at its end.
    const std::string long_message(200, 'm');
    const std::string cut = ktr::position_message({path, 9}, long_message, 40);
    EXPECT_EQ(cut, "..., line 9: " + std::string(27, 'm'));
}
