// Messages of the library's failures: the error pairs of the modules, each
// set by its set_err_ routine and cleared by its init_err_ routine.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "KRSL_Math_3D.h"
#include "KRSL_Math_General.h"
#include "KRSL_Random_Generators.h"
#include "KRSL_Scattering_Chemical_Tables.h"
#include "KRSL_Spherical_Harmonics.h"
#include "KRSL_String_Utilities.h"
#include "KRSL_Symmetry_Tables.h"

namespace tr = krsl_text_records;

namespace {

struct error_pair_case {
    const char* module;
    bool& flag;
    tr::message_text& mess;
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
        EXPECT_EQ(c.mess.str(), tr::padded("Singular matrix", tr::message_length)) << c.module;
        // A longer message is cut to the length of the pair.
        c.set(long_message);
        EXPECT_EQ(c.mess.str(), long_message.substr(0, tr::message_length)) << c.module;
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
