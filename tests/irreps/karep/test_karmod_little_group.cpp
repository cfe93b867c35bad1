// The little group of k and its generators: the invariance test with the
// centring of the lattice, the order of the generators (normal steps of
// index 2 or 3, the improper generator last) and the listing.
#include <gtest/gtest.h>

#include <string>

#include "library/test_support.h"
#include "strings/KRSL_String_Utilities.h"
#include "irreps/karep/test_irreps_support.h"

namespace {

namespace ktr = krsl_text_records;
using krsl_math_3d::vec3_sp;

struct little_result {
    ktr::fixed_array1<int, 1, karep_proc::max_gk_generators + 1> igb;
    int ngen = 0, n_inv = 0, ongb = -1, improper = 0;
    karep_proc::op_table_type sub;
    bool ok = false;
};

class KarmodLittleGroup : public krsl_test::folder_test {
protected:
    little_result run(const std::string& group, const vec3_sp& k) {
        irreps_test::open_listing(path("little.dvk"));
        ktr::fixed_array1<int, 1, karep_proc::max_sg_generators> start;
        int ngen_sg = 0, order = 0;
        karep_proc::op_table_type sup;
        karep_proc::space_group(irreps_test::listing_unit, group, 1, start, ngen_sg, order, sup, false);
        little_result r;
        karep_proc::set_identity(r.sub(1));
        const std::string lattice = krsl_string_utilities::u_case(karep_proc::spg.lattice_symbol.view());
        r.ok = karep_proc::little_group(irreps_test::listing_unit, lattice, "XX", k, order, sup, r.igb, r.ngen, r.n_inv,
                                        r.ongb, r.improper, r.sub);
        irreps_test::close_listing();
        return r;
    }
    std::string listing() const { return krsl_test::slurp(path("little.dvk")); }
};

int trace(const karep_proc::op_matrix& m) { return m(1, 1) + m(2, 2) + m(3, 3); }

// The order of G_k, against the little group of the library's star of k.
TEST_F(KarmodLittleGroup, InvariantOperatorsWithCentring) {
    struct row {
        const char* group;
        float k1, k2, k3;
        int order;
    };
    const row cases[] = {
        {"I 4/m m m", 0.0f, 0.0f, 0.5f, 8},   // the two-fold axes in the plane give (0, 0, -1): odd
        {"P 4/m m m", 0.0f, 0.0f, 0.5f, 16},  // the same vector of a primitive lattice
        {"F m -3 m", 0.0f, 1.0f, 0.0f, 16},   // X
        {"F m -3 m", 0.5f, 0.5f, 0.5f, 12},   // L
        {"F m -3 m", 0.5f, 1.0f, 0.0f, 8},    // W
        {"I m -3 m", 0.0f, 0.0f, 1.0f, 48},   // H
        {"R -3 m", 0.0f, 0.0f, 1.5f, 12},     // T, hexagonal axes
        {"R -3 m", 0.0f, 0.5f, 1.0f, 4},      // L
        {"C m c m", 1.0f, 0.0f, 0.0f, 8},     // (1, 0, 0) is a point of the zone boundary of C
        {"P 63/m m c", 1.0f / 3.0f, 1.0f / 3.0f, 0.0f, 12}, // K
    };
    for (const row& c : cases) {
        const vec3_sp k{c.k1, c.k2, c.k3};
        const little_result r = run(c.group, k);
        ASSERT_TRUE(r.ok) << c.group;
        EXPECT_EQ(r.n_inv, c.order) << c.group << " " << c.k1 << " " << c.k2 << " " << c.k3;
        krsl_propagation_vectors::group_k_type gk;
        krsl_propagation_vectors::k_star(k, karep_proc::spg, gk);
        EXPECT_EQ(r.n_inv, gk.gk_order) << c.group;
    }
}

TEST_F(KarmodLittleGroup, ZeroVectorKeepsTheWholeTable) {
    const little_result r = run("P m -3 m", vec3_sp{0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.n_inv, 48);
    EXPECT_EQ(r.ongb, r.ngen);
    // The inversion is the last generator.
    EXPECT_EQ(trace(r.sub(r.igb(r.ngen + 1))), -3);
    // Each generator doubles or triples the group before it.
    for (int g = 1; g <= r.ngen; ++g) {
        const int before = r.igb(g + 1) - 1;
        const int after = g < r.ngen ? r.igb(g + 2) - 1 : r.n_inv;
        EXPECT_TRUE(after == 2 * before || after == 3 * before) << g << ": " << before << " -> " << after;
    }
}

TEST_F(KarmodLittleGroup, GeneralVectorLeavesTheIdentity) {
    const little_result r = run("P m m m", vec3_sp{0.1234f, 0.2345f, 0.3456f});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.n_inv, 1);
    EXPECT_EQ(r.ongb, 0);
    EXPECT_EQ(r.ngen, 1);
    EXPECT_EQ(r.igb(2), 1);
    const std::string text = listing();
    EXPECT_NE(text.find(" THE GENERATORS OF THE LITTLE GROUP OF BRILLOUIN ZONE POINT XX\n\n"), std::string::npos);
    EXPECT_NE(text.find(" The little group can be generated from the following elements: \n\n  => GENk(1): x,y,z\n"),
              std::string::npos);
}

TEST_F(KarmodLittleGroup, ProperGroupNeedsNoImproperGenerator) {
    const little_result r = run("P 2 2 2", vec3_sp{0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.n_inv, 4);
    EXPECT_EQ(r.ngen, 2);
    EXPECT_EQ(r.improper, 0);
    const std::string text = listing();
    EXPECT_NE(text.find(" The little group can be generated from the following 2 elements:-\n"), std::string::npos);
    EXPECT_NE(text.find("  => GENk(2): "), std::string::npos);
}

TEST_F(KarmodLittleGroup, CentrosymmetricLittleGroupEndsWithTheInversion) {
    struct row {
        const char* group;
        float kz;
    };
    const row cases[] = {{"P 4/m m m", 0.5f}, {"P 63/m m c", 0.5f}, {"I a -3 d", 1.0f}, {"P 21/c", 0.5f}};
    for (const row& c : cases) {
        const little_result r = run(c.group, vec3_sp{0.0f, 0.0f, c.kz});
        ASSERT_TRUE(r.ok) << c.group;
        EXPECT_EQ(trace(r.sub(r.igb(r.ngen + 1))), -3) << c.group;
    }
}

} // namespace
