// The connectivity of a Cartesian molecule, its reference atoms and its
// own frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "library/molecular_crystals/molecular_crystals_support.h"

namespace {

using namespace molc_test;

// Checks how mc renumbers atoms, gives them reference atoms and turns a molecule into the frame
// those atoms define. Each molecule is built from labels, elements and coordinates, passed to the
// mc call and read back as flat values, the labels run together and the links three per atom, for
// comparison with literals. Failures show in the shared mc::err_molec and mc::err_molec_mess, so
// the order of calls matters: the connectivity test clears them before each call, while the
// fix_reference test relies on the call itself to do so. Atoms and components count from 1, the
// literal tables from 0.
std::vector<int> links_of(const mc::molecule_type& m) {
    std::vector<int> l;
    for (int k = 1; k <= m.n_atoms; ++k)
        for (int i = 1; i <= 3; ++i) l.push_back(m.atom_links(i, k));
    return l;
}

// No separator is put between labels, so one string shows the order of the atoms: "CABD" says that
// the third atom of ABCD was moved to the front.
std::string labels_of(const mc::molecule_type& m) {
    std::string s;
    for (int k = 1; k <= m.n_atoms; ++k) s += m.atom_label(k).trimmed();
    return s;
}

TEST(MolcConnectivity, Cases) {
    const scoped_err_molec keep;
    struct conn_case {
        std::string name;
        mc::molecule_type mol;
        std::string order;        // labels after the call
        std::vector<int> links;   // empty: the call fails
        std::string message;
    };
    // Distances of exactly 0.6 and 3.0 still count as bonds ("window edges"). In "renumbered", A-B
    // at 3.1 and C-D at 3.05 lie just outside, which leaves only the bonds A-C, C-B and B-D. In
    // "star" the outer atoms are 3.54 apart, yet they serve as second and third references of one
    // another.
    const std::vector<conn_case> cases = {
        {"chain", make_molecule("c", 'C', {{"A", "C", 0, 0, 0}, {"B", "C", 1.5f, 0, 0}, {"C", "C", 3.1f, 0.5f, 0}, {"D", "C", 4.7f, 0, 0.3f}}),
         "ABCD", {0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 2, 1}, ""},
        {"star", make_molecule("s", 'C', {{"A", "C", 0, 0, 0}, {"B", "C", 2.5f, 0, 0}, {"C", "C", 0, 2.5f, 0}, {"D", "C", 0, 0, 2.5f}}),
         "ABCD", {0, 0, 0, 1, 0, 0, 1, 2, 0, 1, 2, 3}, ""},
        {"water", make_molecule("w", 'C', {{"O", "O", 0, 0, 0}, {"H1", "H", 0.96f, 0, 0}, {"H2", "H", -0.24f, 0.93f, 0}}),
         "OH1H2", {0, 0, 0, 1, 0, 0, 1, 2, 0}, ""},
        {"window edges", make_molecule("e", 'C', {{"A", "C", 0, 0, 0}, {"B", "C", 0.6f, 0, 0}, {"C", "C", 0.6f, 3.0f, 0}}),
         "ABC", {0, 0, 0, 1, 0, 0, 2, 1, 0}, ""},
        // Bonds 1-3, 3-2, 2-4: renumbered 1, 3, 4, 2, whose third atom has no
        // bonded atom of lower number.
        {"renumbered", make_molecule("r", 'C', {{"A", "C", 0, 0, 0}, {"B", "C", 3.1f, 0, 0}, {"C", "C", 1.55f, 0, 0}, {"D", "C", 4.6f, 0, 0}}),
         "ACDB", {}, "Error in Connectivity: Some Index are zeros"},
        {"one atom", make_molecule("o", 'C', {{"A", "C", 0, 0, 0}}), "A", {0, 0, 0}, ""},
        {"fractional", make_molecule("f", 'F', {{"A", "C", 0, 0, 0}, {"B", "C", 1.5f, 0, 0}}), "AB", {},
         "Error in Connectivity: the input molecule is not in Cartesian coordinates"},
    };
    // Taken by value because the call renumbers and links the molecule in place, while the table
    // is const.
    for (auto c : cases) {
        mc::init_err_molec();
        mc::create_connectivity_cartesian(c.mol);
        // Compared for failing cases too: "renumbered" fails with its atoms already in the new
        // order, "fractional" with its atoms untouched.
        EXPECT_EQ(labels_of(c.mol), c.order) << c.name;
        // The single atom has the links {0, 0, 0}, which is not an empty list, so it is checked as
        // a success.
        if (c.links.empty()) {
            EXPECT_TRUE(mc::err_molec) << c.name;
            EXPECT_EQ(mc::err_molec_mess.trimmed(), c.message) << c.name;
        } else {
            EXPECT_FALSE(mc::err_molec) << c.name << ": " << mc::err_molec_mess.trimmed();
            EXPECT_EQ(links_of(c.mol), c.links) << c.name;
        }
    }
    // An atom bonded to nothing: refused before the molecule is touched.
    mc::molecule_type far = make_molecule("x", 'C', {{"A", "C", 0, 0, 0}, {"B", "C", 9, 0, 0}, {"C", "C", 1.5f, 0, 0}});
    mc::init_err_molec();
    // B is 9 from A and 7.5 from C, so it has no bond, although A and C are bonded at 1.5.
    mc::create_connectivity_cartesian(far);
    EXPECT_EQ(labels_of(far), "ABC");
    EXPECT_TRUE(mc::err_molec);
    // d_min at 0: coincident atoms bond but never refer to each other.
    mc::molecule_type same = make_molecule("d", 'C', {{"A", "C", 0, 0, 0}, {"B", "C", 0, 0, 0}, {"C", "C", 1.5f, 0, 0}});
    mc::init_err_molec();
    mc::create_connectivity_cartesian(same, 0.0f);
    EXPECT_TRUE(mc::err_molec);  // B has no reference at a distance above 0
}

TEST(MolcReference, Renumbering) {
    const scoped_err_molec keep;
    const auto abcde = [](int n) {
        std::vector<atom_spec> a;
        for (int k = 0; k < n; ++k) a.push_back({std::string(1, static_cast<char>('A' + k)), "C", static_cast<float>(k), 0, 0});
        return make_molecule("r", 'C', a);
    };
    struct ref_case {
        int n, o, x, p;
        std::string order;
    };
    // The atoms o, x and p become 1, 2 and 3, and the rest follow in their old order: 2, 4, 1 of
    // ABCDE gives B, D, A and then C, E.
    const ref_case cases[] = {{4, 1, 2, 3, "ABCD"}, {4, 3, 1, 2, "CABD"}, {5, 2, 4, 1, "BDACE"}, {5, 5, 4, 3, "EDCAB"}};
    for (const auto& c : cases) {
        mc::molecule_type m = abcde(c.n), out;
        mc::fix_reference(m, &out, c.o, c.x, c.p);
        EXPECT_FALSE(mc::err_molec);
        EXPECT_EQ(labels_of(out), c.order);
        // With an output given, the input must keep its order.
        EXPECT_EQ(labels_of(m), labels_of(abcde(c.n)));
    }
    mc::molecule_type m = abcde(4), out;
    // Only the origin is given; the X axis atom defaults to 2, so the two coincide.
    mc::fix_reference(m, &out, 2);
    EXPECT_EQ(mc::err_molec_mess.trimmed(), "The atom defining origin and X axis is the same");
    EXPECT_EQ(out.n_atoms, 0);
    mc::fix_reference(m, &out, 1, 2, 2);
    EXPECT_EQ(mc::err_molec_mess.trimmed(), "The atom defining the Plane XY is equal to the origin or that define the X axis");
    // Atom numbers outside the molecule are refused, nothing changed.
    mc::fix_reference(m, nullptr, 7, 1, 2);
    EXPECT_TRUE(mc::err_molec);
    EXPECT_EQ(labels_of(m), "ABCD");
    mc::fix_reference(m, nullptr, 0, 1, 2);
    EXPECT_TRUE(mc::err_molec);
    // Without atoms: in place succeeds, into an output it fails.
    mc::molecule_type empty;
    // The flag is still set from the refused call before, so this also checks that fix_reference
    // clears it on entry.
    mc::fix_reference(empty);
    EXPECT_FALSE(mc::err_molec);
    mc::fix_reference(empty, &out);
    EXPECT_EQ(mc::err_molec_mess.trimmed(), "Error in Fix_Reference: The optional variable was not dimensioned!");
    // With complete links every reference follows its atom, also those of
    // atoms after the moved one.
    mc::molecule_type l = abcde(5);
    const int links[5][3] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 2, 1}, {4, 3, 2}};
    for (int k = 1; k <= 5; ++k)
        for (int i = 1; i <= 3; ++i) l.atom_links(i, k) = links[k - 1][i - 1];
    l.links_complete = true;
    // B and A change places, so references to 1 become 2 and the reverse: the row of C goes from
    // {2, 1, 0} to {1, 2, 0}, that of E from {4, 3, 2} to {4, 3, 1}.
    mc::fix_reference(l, &out, 2, 1);
    EXPECT_EQ(labels_of(out), "BACDE");
    EXPECT_EQ(links_of(out), (std::vector<int>{2, 0, 0, 0, 0, 0, 1, 2, 0, 3, 1, 2, 4, 3, 1}));
    // Incomplete links move with their atoms and keep their values.
    l.links_complete = false;
    mc::fix_reference(l, &out, 2, 1);
    // The row of B, {1, 0, 0}, now comes first but still says 1, although A has become atom 2.
    EXPECT_EQ(links_of(out), (std::vector<int>{1, 0, 0, 0, 0, 0, 2, 1, 0, 3, 2, 1, 4, 3, 2}));
}

TEST(MolcReference, OwnFrame) {
    const scoped_err_molec keep;
    // A is the origin, B gives the X axis (0, 1, 0) and C the Y direction (-1, 0, 0); their cross
    // product is Z, (0, 0, 1). B at distance 2 therefore becomes (2, 0, 0).
    mc::molecule_type m = make_molecule("o", 'F', {{"A", "C", 0, 0, 0}, {"B", "C", 0, 2, 0}, {"C", "C", -1, 0, 0}, {"D", "C", 0, 0, 5}});
    mc::mat3_sp f;
    mc::fix_orient_cartesian(m, nullptr, std::nullopt, std::nullopt, std::nullopt, &f);
    ASSERT_FALSE(mc::err_molec);
    const float want[4][3] = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 5}};
    for (int k = 1; k <= 4; ++k)
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(m.atom_coords(i, k), want[k - 1][i - 1], 1e-6);
    // Listed column by column: column j of f is the new axis j in the old coordinates.
    const float cols[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(f(i, j), cols[j - 1][i - 1], 1e-6);
    // The kind "F" is neither refused nor changed: the numbers are used as Cartesian whatever the
    // label says.
    EXPECT_EQ(m.coord_kind.str(), "F");
    // Coincident or collinear reference atoms, or fewer than three atoms:
    // refused, nothing written.
    const std::vector<mc::molecule_type> bad = {
        make_molecule("c", 'C', {{"A", "C", 1, 1, 1}, {"B", "C", 1, 1, 1}, {"C", "C", 0, 1, 0}}),
        make_molecule("l", 'C', {{"A", "C", 0, 0, 0}, {"B", "C", 1, 0, 0}, {"C", "C", 2, 0, 0}}),
        make_molecule("p", 'C', {{"A", "C", 0, 0, 0}, {"B", "C", 1, 0, 0}})};
    for (mc::molecule_type b : bad) {
        const mc::molecule_type before = b;
        // Starts with atoms, so that a count of 0 afterwards shows that the refused call emptied
        // the output.
        mc::molecule_type out = water();
        mc::fix_orient_cartesian(b, &out);
        EXPECT_TRUE(mc::err_molec) << b.mol_name.trimmed();
        EXPECT_TRUE(same_atoms(b, before));
        EXPECT_EQ(out.n_atoms, 0);
    }
}

} // namespace
