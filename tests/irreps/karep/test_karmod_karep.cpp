// One run of the representation module: the worked cases of the induction
// (extension with the phases of a screw axis, induction from an orbit, the
// trivial group), the results the later stages read, the listing, and the
// failures of the induction that are reported instead of passed on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "library/test_support.h"
#include "irreps/karep/test_irreps_support.h"

namespace {

namespace ktr = krsl_text_records;
using krsl_math_3d::vec3_sp;

class KarmodKarep : public krsl_test::folder_test {
protected:
    void run(const std::string& group, const vec3_sp& k, int list_flag = 0, const char* label = "GM") {
        irreps_test::open_listing(path("run.dvk"));
        karep_proc::karep(irreps_test::listing_unit, k, 0, label, group, list_flag, false);
        irreps_test::close_listing();
    }
    std::string listing() const { return krsl_test::slurp(path("run.dvk")); }
};

// 222 at k = 0: four one-dimensional irreps, every value +1 or -1.
TEST_F(KarmodKarep, PointGroup222) {
    const vec3_sp k{0.0f, 0.0f, 0.0f};
    run("P 2 2 2", k);
    ASSERT_EQ(karep_proc::ngk, 4);
    ASSERT_EQ(karep_proc::nreps, 4);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(karep_proc::idim(n), 1);
        for (int op = 1; op <= 4; ++op) {
            EXPECT_NEAR(karep_proc::repr(1, 1, n, op), 1.0f, 1.0e-6f);
            const float p = karep_proc::repi(1, 1, n, op);
            EXPECT_TRUE(std::fabs(p) < 1.0e-5f || std::fabs(p - 0.5f) < 1.0e-5f) << n << " " << op << " " << p;
            EXPECT_EQ(karep_proc::ph(op), 0.0f);
        }
    }
    irreps_test::check_irreps(k, "P 2 2 2");
}

// A two-fold screw axis at the zone boundary: g^2 is the translation (0, 1, 0)
// with k.t = 1/2, so the identity irrep of the trivial group extends with the
// scalar phases 6 and 18 (24ths): i and -i at the screw axis.
TEST_F(KarmodKarep, ScrewAxisAtTheZoneBoundary) {
    const vec3_sp k{0.0f, 0.5f, 0.0f};
    run("P 1 21 1", k);
    ASSERT_EQ(karep_proc::ngk, 2);
    ASSERT_EQ(karep_proc::nreps, 2);
    EXPECT_NEAR(karep_proc::repi(1, 1, 1, 2), 0.25f, 1.0e-5f);
    EXPECT_NEAR(karep_proc::repi(1, 1, 2, 2), 0.75f, 1.0e-5f);
    EXPECT_NEAR(karep_proc::chi(1, 2), 0.25f, 1.0e-5f);
    EXPECT_NEAR(karep_proc::chi(2, 2), 0.75f, 1.0e-5f);
    // The translation of the screw axis in fractions; k.t = 1/4.
    EXPECT_NEAR(karep_proc::t(2, 2), 0.5f, 1.0e-6f);
    EXPECT_NEAR(karep_proc::ph(2), 0.25f, 1.0e-6f);
    irreps_test::check_irreps(k, "P 21 at (0, 1/2, 0)");
}

// P 21/c at (0, 1/2, 0): the two irreps of {1, 21} are exchanged by the
// inversion and induce one irrep of dimension 2, whose characters vanish
// outside the subgroup.
TEST_F(KarmodKarep, OrbitInducesATwoDimensionalIrrep) {
    const vec3_sp k{0.0f, 0.5f, 0.0f};
    run("P 1 21/c 1", k);
    ASSERT_EQ(karep_proc::ngk, 4);
    ASSERT_EQ(karep_proc::nreps, 1);
    EXPECT_EQ(karep_proc::idim(1), 2);
    EXPECT_NEAR(karep_proc::chr(1, 1), 2.0f, 1.0e-5f);
    for (int op = 3; op <= 4; ++op) {
        EXPECT_EQ(karep_proc::chr(1, op), 0.0f);
        EXPECT_EQ(karep_proc::chi(1, op), 0.0f);
    }
    irreps_test::check_irreps(k, "P 21/c at (0, 1/2, 0)");
}

TEST_F(KarmodKarep, TrivialLittleGroup) {
    const vec3_sp k{0.1f, 0.2f, 0.3f};
    run("P -1", k);
    EXPECT_EQ(karep_proc::ngk, 1);
    EXPECT_EQ(karep_proc::nreps, 1);
    EXPECT_EQ(karep_proc::idim(1), 1);
    EXPECT_EQ(karep_proc::repr(1, 1, 1, 1), 1.0f);
    EXPECT_EQ(karep_proc::repi(1, 1, 1, 1), 0.0f);
    EXPECT_EQ(karep_proc::chr(1, 1), 1.0f);
    EXPECT_EQ(karep_proc::names(1), "SYMM_K( 1)");
}

// The results the later stages read: rotations, translations as generated
// (not reduced into the cell), names, and k.t in turns in [0, 1).
TEST_F(KarmodKarep, OperatorsOfTheResult) {
    const vec3_sp k{0.0f, 0.0f, 0.5f};
    run("P 41", k);
    ASSERT_EQ(karep_proc::ngk, 4);
    // The two-fold axis along a basis vector is generated first, then the
    // four-fold axis: 1, 2 (0, 0, 1/2), 4+ (0, 0, 1/4), 4+ 2 = 4- (0, 0, 3/4).
    const float tz[] = {0.0f, 0.5f, 0.25f, 0.75f};
    for (int op = 1; op <= 4; ++op) {
        EXPECT_NEAR(karep_proc::t(3, op), tz[op - 1], 1.0e-6f) << op;
        EXPECT_NEAR(karep_proc::ph(op), std::fmod(0.5f * tz[op - 1], 1.0f), 1.0e-6f) << op;
        EXPECT_EQ(karep_proc::names(op), ktr::format("(a,i2,a)", "SYMM_K(", op, ")"));
    }
    EXPECT_EQ(karep_proc::ir(1, 2, 4), 1);
    EXPECT_EQ(karep_proc::ir(2, 1, 4), -1);
    EXPECT_EQ(karep_proc::nreps, 4);
    irreps_test::check_irreps(k, "P 41 at (0, 0, 1/2)");
}

TEST_F(KarmodKarep, ListingWithAndWithoutTheMatrices) {
    const vec3_sp k{0.0f, 0.5f, 0.0f};
    run("P 1 21/c 1", k, 0, "Y ");
    const std::string short_text = listing();
    for (const char* line : {" => The lattice symbol is mP\n", "  The conventional k-vector is\n",
                             "     0.00000     0.50000     0.00000\n",
                             " REPRESENTATIVE ELEMENTS OF THE LITTLE GROUP OF BRILLOUIN ZONE POINT Y \n",
                             "  Operator of Gk Number( 4): "})
        EXPECT_NE(short_text.find(line), std::string::npos) << line;
    EXPECT_EQ(short_text.find("REPRESENTATIONS OF THE LITTLE GROUP"), std::string::npos);
    EXPECT_EQ(short_text.find("IRREP Number("), std::string::npos);
    const int ngk = karep_proc::ngk;
    const float repi = karep_proc::repi(1, 2, 1, 3);

    run("P 1 21/c 1", k, 1, "Y ");
    const std::string text = listing();
    for (const char* line : {" REPRESENTATIONS OF THE LITTLE GROUP OF BRILLOUIN ZONE POINT Y \n",
                             " There are  1 little-group representations for this k-vector.\n",
                             " The dimensions are, respectively:  2\n",
                             "  REPRESENTATIVE MATRICES OF OPERATOR of Gk NUMBER( 1): x,y,z\n",
                             "  IRREP Number( 1) for operator( 1): x,y,z\n",
                             "      1.000000  0.000000      0.000000  0.000000\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The flag changes the listing only.
    EXPECT_EQ(karep_proc::ngk, ngk);
    EXPECT_EQ(karep_proc::repi(1, 2, 1, 3), repi);
}

// Groups given by generator lists go the same way as symbols.
TEST_F(KarmodKarep, GroupsGivenByGenerators) {
    struct row {
        const char* generators;
        float k1, k2, k3;
        int ngk;
    };
    const row cases[] = {{"-x,y+1/2,-z; -x,-y,-z", 0.0f, 0.5f, 0.0f, 4},
                         {"-y,x-y,z+1/3", 0.0f, 0.0f, 0.5f, 3},
                         {"-x,-y,z+1/2; -y,x,z+1/4; x,-y,-z", 0.0f, 0.0f, 0.5f, 8},
                         // A generator that does not normalise the group
                         // before it (the three-fold axis of 23 and 432):
                         // the coset table still holds the whole group.
                         {"z,x,y;-x,-y,z", 0.0f, 0.0f, 0.0f, 12},
                         {"z,x,y;y,-x,z", 0.5f, 0.5f, 0.5f, 24},
                         {"y,-x,z;z,x,y", 0.0f, 0.5f, 0.0f, 8},
                         {"-x,-y,z;z,x,y;-x,-y,-z", 0.0f, 0.0f, 0.0f, 24}};
    for (const row& c : cases) {
        const vec3_sp k{c.k1, c.k2, c.k3};
        irreps_test::open_listing(path("gen.dvk"));
        karep_proc::karep(irreps_test::listing_unit, k, 0, "KK", c.generators, 0, true);
        irreps_test::close_listing();
        EXPECT_EQ(karep_proc::ngk, c.ngk) << c.generators;
        irreps_test::check_irreps(k, c.generators);
    }
}

// The induction reports a chain that is not one of normal subgroups instead
// of computing with the conjugates it cannot find.
TEST(KarmodZak, ChainThatIsNotNormal) {
    karep_proc::op_table_type sub;
    karep_proc::set_identity(sub(1));
    karep_proc::set_identity(sub(2));
    sub(2)(1, 1) = -1;
    sub(2)(2, 2) = -1; // 2 along z
    karep_proc::set_identity(sub(3));
    for (long i = 1; i <= 3; ++i) sub(3)(i, i) = 0;
    sub(3)(1, 3) = 1;
    sub(3)(2, 1) = 1;
    sub(3)(3, 2) = 1; // 3 along [111], which takes 2z to 2x
    ktr::fixed_array1<int, 1, karep_proc::max_gk_generators + 1> igb;
    igb.fill(0);
    igb(1) = 1;
    igb(2) = 2;
    igb(3) = 3;
    karep_proc::rep1.allocate();
    karep_proc::rep2.allocate();
    karep_proc::ch1.allocate(1, 12, 1, 48, 1, 2);
    karep_proc::ch2.allocate(1, 12, 1, 48, 1, 2);
    karep_proc::drep.allocate(1, 12, 1, 2);
    karep_proc::rep1(1, 1, 1, 1, 1) = 1.0f;
    int order = 0, z1 = 0;
    ktr::fixed_array1<int, 1, 2> nrep;
    const bool ok = karep_proc::zak(vec3_sp{0.0f, 0.0f, 0.0f}, igb, 2, 6, 2, sub, order, z1, nrep);
    EXPECT_FALSE(ok);
    EXPECT_NE(karep_proc::err_karep_mess.trimmed().find("not normal"), std::string::npos);
    // More generators than the table of generator positions holds.
    EXPECT_FALSE(karep_proc::zak(vec3_sp{0.0f, 0.0f, 0.0f}, igb, 6, 6, 6, sub, order, z1, nrep));
    karep_proc::rep1.deallocate();
    karep_proc::rep2.deallocate();
    karep_proc::ch1.deallocate();
    karep_proc::ch2.deallocate();
    karep_proc::drep.deallocate();
}

} // namespace
