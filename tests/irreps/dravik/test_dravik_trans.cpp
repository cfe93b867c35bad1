// Permutation and phase tables of a site on hand-made operator sets: the
// identity row, an atom fixed by a non-identity operator with its phase in
// the permutation character, k equivalent to -k (signs, no imaginary part),
// the axial and polar vector representations, and the invariant that the
// permutation character of the identity is the number of atoms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dravik/Dravik.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "math/KRSL_Math_3D.h"
#include "text_records/KRSL_Text_Records.h"
#include "irreps/dravik/dravik_support.h"
#include "karep/karmod.h"
#include "library/test_support.h"

namespace {

using dravik_test::set_operators;
using dravik_test::v3;

namespace sv = symmetry_var;
namespace kp = karep_proc;
namespace symm = krsl_crystallographic_symmetry;
using krsl_math_3d::vec3_sp;



class Trans : public krsl_test::folder_test {
protected:
    void SetUp() override {
        krsl_test::folder_test::SetUp();
        ASSERT_EQ(krsl_text_records::open_unit(mod_dravik::listing_unit, path("t.dvk"), "replace"), 0);
        sv::long_output = true;
    }
    // Site 1: the orbit of x under the operators, then its tables.
    void site(const std::vector<std::string>& ops, const vec3_sp& x, const vec3_sp& k, bool bz, int ipol) {
        set_operators(ops);
        sv::vk = k;
        sv::bz = bz;
        sv::ipol = ipol;
        mod_dravik::genatoms(1, "A", x, 1);
        mod_dravik::trans(1);
    }
};

TEST_F(Trans, IdentityRowAndCharacterOfTheIdentity) {
    site({"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z"}, v3(0.1f, 0.2f, 0.3f), v3(0.3f, 0.0f, 0.0f), false, 0);
    const int m = sv::mult(1);
    ASSERT_EQ(m, 4);
    for (int i = 1; i <= m; ++i) {
        EXPECT_EQ(sv::iperm(1, i), i);
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(sv::ret(c, 1, i), 0.0f);
    }
    EXPECT_FLOAT_EQ(sv::charp(1), static_cast<float>(m));
    EXPECT_FLOAT_EQ(sv::charpi(1), 0.0f);
    // Every operator permutes the atoms: each atom is the image of one atom.
    for (int g = 1; g <= kp::ngk; ++g) {
        std::vector<int> hits(static_cast<std::size_t>(m + 1), 0);
        for (int i = 1; i <= m; ++i) ++hits[static_cast<std::size_t>(sv::iperm(g, i))];
        for (int j = 1; j <= m; ++j) EXPECT_EQ(hits[static_cast<std::size_t>(j)], 1) << "operator " << g;
    }
}

TEST_F(Trans, FixedAtomAddsItsPhaseToThePermutationCharacter) {
    // The 2-fold axis along z carries (0,0,z) onto itself; with the
    // translation (0,0,1) in the operator the returning vector is (0,0,-1).
    site({"x,y,z", "-x,-y,z+1"}, v3(0.0f, 0.0f, 0.2f), v3(0.0f, 0.0f, 0.25f), false, 1);
    ASSERT_EQ(sv::mult(1), 1);
    EXPECT_EQ(sv::iperm(2, 1), 1);
    EXPECT_FLOAT_EQ(sv::ret(3, 2, 1), -1.0f);
    EXPECT_FLOAT_EQ(sv::phase(2, 1), -0.25f);
    // exp(-2 pi i (-1/4)) = i
    EXPECT_NEAR(sv::charp(2), 0.0f, 1e-6);
    EXPECT_NEAR(sv::charpi(2), 1.0f, 1e-6);
}

TEST_F(Trans, KEquivalentToMinusKGivesSignsOnly) {
    site({"x,y,z", "-x,-y,z+1"}, v3(0.0f, 0.0f, 0.2f), v3(0.0f, 0.0f, 0.5f), true, 0);
    EXPECT_FLOAT_EQ(sv::charp(2), -1.0f);
    EXPECT_FLOAT_EQ(sv::charpi(2), 0.0f);
    EXPECT_EQ(sv::cphase(1).str(), "-");
    krsl_text_records::close_unit(mod_dravik::listing_unit);
    const auto listing = krsl_test::slurp(dir / "t.dvk");
    EXPECT_NE(listing.find("      Axial Representation: "), std::string::npos);
}

TEST_F(Trans, AxialAndPolarVectorRepresentations) {
    struct vector_case {
        int ipol;
        float charv_inversion;
        int ivrep11;
    };
    // The inversion: -1 for a polar vector, +1 for an axial one (trace -3 and 3).
    const vector_case cases[] = {{1, -3.0f, -1}, {0, 3.0f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ipol);
        site({"x,y,z", "-x,-y,-z"}, v3(0.1f, 0.2f, 0.3f), v3(0.0f, 0.0f, 0.0f), true, c.ipol);
        EXPECT_FLOAT_EQ(sv::charv(2), c.charv_inversion);
        EXPECT_EQ(sv::ivrep(1, 1, 2), c.ivrep11);
        EXPECT_FLOAT_EQ(sv::charv(1), 3.0f);
    }
}

// A returning vector of 10 cells or more (an atom kept where the operators
// put it, a few cells from the origin) ran into its neighbour in (3f4.1),
// 0.011.0, or was written as asterisks from -10 on; such a vector is
// written in six columns a component, as every vector of a k equivalent to
// -k is, and the others as they were.
TEST_F(Trans, ReturningVectorsOfTenCellsOrMoreKeepTheirValues) {
    struct row {
        float y;
        const char* vector_line;
    };
    const row rows[] = {{-5.5f, "      Vector:     0.0 0.0 0.0\n"
                                "      Vector Rep", },
                        {-5.5f, "      Vector:       0.0 -11.0   0.0\n"},
                        {5.5f, "      Vector:       0.0  11.0   0.0\n"},
                        {-0.5f, "      Vector:     0.0-1.0 0.0\n"},
                        {49.5f, "      Vector:       0.0  99.0   0.0\n"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.vector_line);
        ASSERT_EQ(krsl_text_records::open_unit(mod_dravik::listing_unit, path("t.dvk"), "replace"), 0);
        site({"x,y,z", "x,-y,-z"}, v3(0.0f, r.y, 0.0f), v3(0.25f, 0.0f, 0.0f), false, 0);
        ASSERT_EQ(sv::mult(1), 1);
        krsl_text_records::close_unit(mod_dravik::listing_unit);
        const auto listing = krsl_test::slurp(dir / "t.dvk");
        EXPECT_NE(listing.find(r.vector_line), std::string::npos) << listing;
        EXPECT_EQ(listing.find('*'), std::string::npos) << listing;
    }
}

TEST_F(Trans, NineAtomsAreListedOnThreeLinesPerOperator) {
    std::vector<std::string> ops;
    ops.push_back("x,y,z");
    for (int g = 1; g < 9; ++g) ops.push_back("x+" + std::to_string(g) + "/9,y,z");
    site(ops, v3(0.0f, 0.0f, 0.0f), v3(0.0f, 0.0f, 0.0f), true, 0);
    ASSERT_EQ(sv::mult(1), 9);
    krsl_text_records::close_unit(mod_dravik::listing_unit);
    const auto listing = krsl_test::slurp(dir / "t.dvk");
    EXPECT_NE(listing.find("       Atoms:          1               2               3               4\n"
                           "       Phase:          +               +               +               +\n"),
              std::string::npos);
    EXPECT_NE(listing.find("\n" + std::string(23, ' ') + "9\n"), std::string::npos);
}

} // namespace

namespace {

using dravik_test::set_operators;
using dravik_test::v3;

class TransMessages : public krsl_test::folder_test {
protected:
    void SetUp() override {
        krsl_test::folder_test::SetUp();
        ASSERT_EQ(krsl_text_records::open_unit(mod_dravik::listing_unit, path("t.dvk"), "replace"), 0);
        sv::long_output = false;
        sv::bz = false;
        sv::ipol = 0;
        sv::vk = v3(0.0f, 0.0f, 0.0f);
    }
    std::string run_trans() {
        testing::internal::CaptureStdout();
        mod_dravik::trans(1);
        krsl_text_records::flush_unit(6);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(TransMessages, AtomFixedByAnOperatorIsNamedOnTheScreen) {
    set_operators({"x,y,z", "-x,-y,z"});
    mod_dravik::genatoms(1, "A", v3(0.0f, 0.0f, 0.2f), 1);
    const std::string console = run_trans();
    EXPECT_NE(console.find(" => Diagonal element of Perm representation /= 0 for atom #  1"), std::string::npos)
        << console;
    // Once: the identity does not count.
    EXPECT_EQ(console.find("Diagonal element"), console.rfind("Diagonal element"));
}

TEST_F(TransMessages, ImageOutsideTheAtomListWarnsAndTakesTheLastAtom) {
    set_operators({"x,y,z", "-x,-y,-z"});
    sv::mult(1) = 1;  // the inverted atom is missing from the list
    for (int c = 1; c <= 3; ++c) sv::x(c, 1, 1) = 0.1f * static_cast<float>(c);
    const std::string console = run_trans();
    EXPECT_NE(console.find(" => Warning! no returning vector found for atom at:  -0.1000 -0.2000 -0.3000"),
              std::string::npos)
        << console;
    EXPECT_EQ(sv::iperm(2, 1), 1);
    krsl_text_records::close_unit(mod_dravik::listing_unit);
    const auto listing = krsl_test::slurp(dir / "t.dvk");
    EXPECT_NE(listing.find(" subsequent calculations are wrong!!!\n => Check the list of atoms in your input file!"),
              std::string::npos);
}

} // namespace
