// krsl_geometry_calc: the distances and angles around every atom without
// standard deviations (calc_dist_angle), its record and its listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "crystal/KRSL_Atom_TypeDef.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "geometry/KRSL_Geometry_Calc.h"
#include "library/test_support.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"

namespace geo = krsl_geometry_calc;
namespace crys = krsl_crystal_metrics;
namespace symm = krsl_crystallographic_symmetry;
namespace atd = krsl_atom_typedef;
namespace ktr = krsl_text_records;
using krsl_math_3d::vec3_sp;

namespace {

struct plain_site {
    const char* label;
    vec3_sp x;
};

struct plain_structure {
    crys::crystal_cell_type cell;
    symm::space_group_type spg;
    atd::atom_list_type atoms;
};

void plain_make(plain_structure& s, const char* group, const float (&p)[6], const std::vector<plain_site>& sites) {
    crys::set_crystal_cell(vec3_sp{p[0], p[1], p[2]}, vec3_sp{p[3], p[4], p[5]}, s.cell);
    symm::set_spacegroup(group, s.spg);
    ASSERT_FALSE(symm::err_symm) << group << ": " << symm::err_symm_mess.view();
    atd::allocate_atom_list(static_cast<int>(sites.size()), s.atoms);
    for (std::size_t i = 0; i < sites.size(); ++i) {
        s.atoms.atoms(static_cast<long>(i) + 1).label = sites[i].label;
        s.atoms.atoms(static_cast<long>(i) + 1).x = sites[i].x;
    }
}

std::vector<float> plain_sorted_distances(int i) {
    std::vector<float> d;
    for (int s = 1; s <= geo::coord_info.num_neigh(i); ++s) d.push_back(geo::coord_info.neigh_dist(s, i));
    std::sort(d.begin(), d.end());
    return d;
}

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

class GeometryDistPlain : public krsl_test::folder_test {
protected:
    std::vector<std::string> listing(const plain_structure& s, float dmax, float dangle) {
        const int lun = ktr::find_free_unit();
        ktr::open_unit(lun, path("dist.out"), "replace", "rewind", "formatted", "write");
        geo::calc_dist_angle(dmax, dangle, s.cell, s.spg, s.atoms, lun);
        ktr::close_unit(lun);
        return krsl_test::lines_of(krsl_test::slurp(path("dist.out")));
    }
};

}  // namespace

// One atom in a cubic P1 cell of edge 2: its six images at 2 A, slot order by
// translation, and the record is the same with and without the listing.
TEST_F(GeometryDistPlain, SixImagesInCubicP1AndRecordWithoutListing) {
    plain_structure s;
    plain_make(s, "P 1", {2, 2, 2, 90, 90, 90}, {{"Fe", {0, 0, 0}}});
    geo::calc_dist_angle(2.5f, 0.0f, s.cell, s.spg, s.atoms);
    ASSERT_FALSE(geo::err_geom);
    ASSERT_EQ(geo::coord_info.num_neigh(1), 6);
    const int expected[6][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    for (int n = 1; n <= 6; ++n) {
        EXPECT_FLOAT_EQ(geo::coord_info.neigh_dist(n, 1), 2.0f);
        EXPECT_EQ(geo::coord_info.neigh_atom(n, 1), 1);
        EXPECT_EQ(geo::coord_info.neigh_oper(n, 1), 0);
        for (int m = 1; m <= 3; ++m) EXPECT_EQ(geo::coord_info.neigh_trans(m, n, 1), expected[n - 1][m - 1]) << n;
    }
    const std::vector<std::string> lines = listing(s, 2.5f, 2.5f);
    EXPECT_EQ(geo::coord_info.num_neigh(1), 6);
    // No centre of symmetry: no operator listing; the head of the atom.
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[2], "    -------------------------------------------------------------------");
    EXPECT_EQ(lines[3], "    Distances less than  2.5000  to atom: Fe     0.0000  0.0000  0.0000");
    EXPECT_EQ(lines[9],
              " Orig. extr. p.equiv.           Distance      x_ext   y_ext   z_ext  (tx,ty,tz)     Sym. op.");
    const std::string first = lines[12];
    EXPECT_EQ(rtrim(first.substr(0, 84)),
              "    1   1   1  (Fe   )-(Fe   ):   2.0000    -1.0000  0.0000  0.0000  (-1,0,0)");
    EXPECT_EQ(rtrim(first.substr(84)), "x,y,z");
    // Angles: the first pair at right angles, d13 = 2 sqrt(2), 90 and 45 degrees.
    const auto at = std::find(lines.begin(), lines.end(), "   -  Angles around atom: Fe     0.0000  0.0000  0.0000");
    ASSERT_NE(at, lines.end());
    const std::vector<std::string> pair(at + 3, at + 9);
    const std::vector<std::string> want = {
        "",
        "     Atm-1   Atm-2   Atm-3            d12 =  2.0000  d23 =  2.0000   d13 =  2.8284",
        "    (Fe   )-(Fe   )-(Fe   ):  90.000",
        "    (Fe   )-(Fe   )-(Fe   ):  45.000",
        "    (Fe   )-(Fe   )-(Fe   ):  45.000",
        "         (Fe   ) : -1.0000  0.0000  0.0000  (Fe   ) :  0.0000 -1.0000  0.0000"};
    EXPECT_EQ(pair, want);
    // 15 pairs of six neighbours.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("     Atm-1", 0) == 0; }),
              15);
    // dangle 0.001: no angle section.
    const std::vector<std::string> none = listing(s, 2.5f, 0.001f);
    EXPECT_EQ(std::find(none.begin(), none.end(), "   -  Angles around atom: Fe     0.0000  0.0000  0.0000"),
              none.end());
}

// P -1: the listing of the operators combined with the inversion is one
// line, blank in columns 1-35.
TEST_F(GeometryDistPlain, InversionOperatorListing) {
    plain_structure s;
    plain_make(s, "P -1", {5, 6, 7, 90, 100, 90}, {{"O1", {0.1f, 0.2f, 0.3f}}});
    const std::vector<std::string> lines = listing(s, 3.0f, 0.0f);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], " => Symmetry operators combined with inversion centre:");
    EXPECT_EQ(lines[2], std::string(35, ' ') + " => SYMM( 2): -x,-y,-z" + std::string(80 - 35 - 22, ' '));
    EXPECT_EQ(lines[3], "");
}

// Every image is found, with the inversion centre at the origin or away
// from it and with centred lattices: the same neighbour distances as the
// search over the whole operator list with standard deviations.
TEST_F(GeometryDistPlain, SameNeighboursAsTheFullOperatorSearch) {
    const struct {
        const char* group;
        float cell[6];
        std::vector<plain_site> sites;
        int centred;
    } cases[] = {
        {"P n n n:1", {5.1f, 6.2f, 7.3f, 90, 90, 90}, {{"A", {0.11f, 0.23f, 0.37f}}, {"B", {0.3f, 0.05f, 0.2f}}}, 0},
        {"I 41/a m d:1", {5.0f, 5.0f, 9.0f, 90, 90, 90}, {{"A", {0.0f, 0.1f, 0.21f}}}, 0},
        {"F d -3 m:1", {8.4f, 8.4f, 8.4f, 90, 90, 90}, {{"O", {0.38f, 0.38f, 0.38f}}}, 0},
        {"F m -3 m", {5.64f, 5.64f, 5.64f, 90, 90, 90}, {{"Na", {0, 0, 0}}, {"Cl", {0.5f, 0.5f, 0.5f}}}, 2},
        {"P 21/c", {5.5f, 6.5f, 7.5f, 90, 105, 90}, {{"A", {0.12f, 0.34f, 0.21f}}}, 2},
        {"P 21 21 21", {5.5f, 6.5f, 7.5f, 90, 90, 90}, {{"A", {0.12f, 0.34f, 0.21f}}}, 1},
        {"R -3 c", {4.76f, 4.76f, 12.99f, 90, 90, 120}, {{"Al", {0, 0, 0.352f}}, {"O", {0.306f, 0, 0.25f}}}, 2},
    };
    for (const auto& c : cases) {
        plain_structure s;
        plain_make(s, c.group, c.cell, c.sites);
        ASSERT_EQ(s.spg.centred, c.centred) << c.group;
        geo::calc_dist_angle_sigma(4.0f, 0.0f, s.cell, s.spg, s.atoms);
        ASSERT_FALSE(geo::err_geom) << c.group;
        std::vector<std::vector<float>> full;
        for (int i = 1; i <= s.atoms.natoms; ++i) full.push_back(plain_sorted_distances(i));
        geo::calc_dist_angle(4.0f, 0.0f, s.cell, s.spg, s.atoms);
        ASSERT_FALSE(geo::err_geom) << c.group;
        for (int i = 1; i <= s.atoms.natoms; ++i) {
            const std::vector<float> d = plain_sorted_distances(i);
            ASSERT_EQ(d.size(), full[static_cast<std::size_t>(i - 1)].size()) << c.group << " atom " << i;
            ASSERT_FALSE(d.empty()) << c.group;
            for (std::size_t n = 0; n < d.size(); ++n)
                EXPECT_NEAR(d[n], full[static_cast<std::size_t>(i - 1)][n], 2e-4f) << c.group << " atom " << i;
        }
    }
}

// A centred lattice: the translation of a neighbour carries the centring vector.
TEST_F(GeometryDistPlain, CentringVectorInTheTranslation) {
    plain_structure s;
    plain_make(s, "F m -3 m", {4.0f, 4.0f, 4.0f, 90, 90, 90}, {{"Cu", {0, 0, 0}}});
    const std::vector<std::string> lines = listing(s, 2.9f, 0.0f);
    ASSERT_FALSE(geo::err_geom);
    ASSERT_EQ(geo::coord_info.num_neigh(1), 12);
    bool half = false;
    for (int n = 1; n <= 12; ++n) {
        EXPECT_NEAR(geo::coord_info.neigh_dist(n, 1), 2.0f * std::sqrt(2.0f), 1e-5f);
        if (geo::coord_info.neigh_trans(1, n, 1) == 0.5f && geo::coord_info.neigh_trans(2, n, 1) == 0.5f &&
            geo::coord_info.neigh_trans(3, n, 1) == 0.0f)
            half = true;
    }
    EXPECT_TRUE(half);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("(1/2,1/2,0)") != std::string::npos; }),
              lines.end());
}

// More neighbours than the record holds (dmax 1: room for trunc(2.5^3) = 15;
// the 0.5 A cube has 32 within 1 A): the error names the first five
// characters of the label, the atom keeps num_neigh 0 and its filled slots.
TEST_F(GeometryDistPlain, TooManyDistancesAroundAnAtom) {
    plain_structure s;
    plain_make(s, "P 1", {0.5f, 0.5f, 0.5f, 90, 90, 90}, {{"Copper7", {0, 0, 0}}});
    const std::vector<std::string> lines = listing(s, 1.0f, 0.0f);
    ASSERT_TRUE(geo::err_geom);
    EXPECT_EQ(geo::err_geom_mess.trimmed(), " => Too many distances around atom: Coppe");
    EXPECT_EQ(geo::coord_info.max_coord, 15);
    EXPECT_EQ(geo::coord_info.num_neigh(1), 0);
    for (int n = 1; n <= 15; ++n) EXPECT_GT(geo::coord_info.neigh_dist(n, 1), 0.0f) << n;
    // The lines written before the failure stay: the head and 15 neighbours.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("(Coppe)-(Coppe)") != std::string::npos; }),
              15);
}
