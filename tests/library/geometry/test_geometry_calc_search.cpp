// krsl_geometry_calc: the coordination record, the neighbour searches, the
// distances and angles with standard deviations with their listing, the
// restraint help file and the CIF loops; point lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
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
using krsl_math_3d::mat3_sp;
using krsl_math_3d::vec3_sp;

namespace {

struct site {
    const char* label;
    vec3_sp x;
};

struct structure {
    crys::crystal_cell_type cell;
    symm::space_group_type spg;
    atd::atom_list_type atoms;
};

structure make_structure(const char* group, const float (&p)[6], const std::vector<site>& sites,
                         vec3_sp xsig = {0, 0, 0}) {
    structure s;
    crys::set_crystal_cell(vec3_sp{p[0], p[1], p[2]}, vec3_sp{p[3], p[4], p[5]}, s.cell);
    symm::set_spacegroup(group, s.spg);
    EXPECT_FALSE(symm::err_symm) << group << ": " << symm::err_symm_mess.view();
    atd::allocate_atom_list(static_cast<int>(sites.size()), s.atoms);
    for (std::size_t i = 0; i < sites.size(); ++i) {
        s.atoms.atoms(static_cast<long>(i) + 1).label = sites[i].label;
        s.atoms.atoms(static_cast<long>(i) + 1).x = sites[i].x;
        s.atoms.atoms(static_cast<long>(i) + 1).x_sigma = xsig;
    }
    return s;
}

std::vector<float> sorted_distances(int i) {
    std::vector<float> d;
    for (int s = 1; s <= geo::coord_info.num_neigh(i); ++s) d.push_back(geo::coord_info.neigh_dist(s, i));
    std::sort(d.begin(), d.end());
    return d;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

} // namespace

// Coordination numbers of simple structures by both searches.
TEST(GeometryCoordination, CoordinationNumbersOfSimpleStructures) {
    const struct {
        const char* name;
        const char* group;
        float a;
        std::vector<site> sites;
        float dmax;
        std::vector<int> cn;
        float nearest;
    } cases[] = {
        {"sc", "P m -3 m", 3.0f, {{"A", {0, 0, 0}}}, 3.1f, {6}, 3.0f},
        {"bcc", "I m -3 m", 3.0f, {{"A", {0, 0, 0}}}, 2.7f, {8}, 2.598076f},
        {"fcc", "F m -3 m", 4.0f, {{"A", {0, 0, 0}}}, 2.9f, {12}, 2.828427f},
        {"NaCl", "F m -3 m", 5.64f, {{"Na", {0, 0, 0}}, {"Cl", {0.5f, 0.5f, 0.5f}}}, 3.0f, {6, 6}, 2.82f},
        {"CsCl", "P m -3 m", 4.12f, {{"Cs", {0, 0, 0}}, {"Cl", {0.5f, 0.5f, 0.5f}}}, 3.7f, {8, 8}, 3.568025f},
        {"diamond", "F d -3 m:1", 3.567f, {{"C", {0, 0, 0}}}, 1.7f, {4}, 1.544585f},
    };
    for (const auto& c : cases) {
        const float p[6] = {c.a, c.a, c.a, 90, 90, 90};
        structure s = make_structure(c.group, p, c.sites);
        geo::calc_dist_angle_sigma(c.dmax, 0.0f, s.cell, s.spg, s.atoms);
        EXPECT_FALSE(geo::err_geom) << c.name;
        for (int i = 1; i <= s.atoms.natoms; ++i) {
            EXPECT_EQ(geo::coord_info.num_neigh(i), c.cn[i - 1]) << c.name << " atom " << i;
            for (float d : sorted_distances(i)) EXPECT_NEAR(d, c.nearest, 1e-4f) << c.name;
        }
        int max_coord = 0;
        geo::allocate_coordination_type(s.atoms.natoms, s.spg.multiplicity, c.dmax, max_coord);
        geo::set_tdist_coordination(max_coord, c.dmax, s.cell, s.spg, s.atoms);
        EXPECT_FALSE(geo::err_geom) << c.name;
        for (int i = 1; i <= s.atoms.natoms; ++i) EXPECT_EQ(geo::coord_info.num_neigh(i), c.cn[i - 1]) << c.name;
    }
}

// The neighbours of low-symmetry structures against cctbx's pair tables
// (tests/fixtures/geometry_calc/neighbours_cctbx.txt, tools/gen_geometry_neighbours_cctbx.py).
TEST(GeometryCoordination, NeighboursAgainstCctbx) {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/geometry_calc/neighbours_cctbx.txt");
    ASSERT_TRUE(in.good());
    std::string word;
    int structures = 0;
    while (in >> word) {
        ASSERT_EQ(word, "structure");
        std::string name, group;
        float p[6], dmax;
        int n;
        in >> name >> group >> p[0] >> p[1] >> p[2] >> p[3] >> p[4] >> p[5] >> dmax >> n;
        std::replace(group.begin(), group.end(), '_', ' ');
        std::vector<std::string> labels(n);
        std::vector<site> sites;
        for (int i = 0; i < n; ++i) {
            float x, y, z;
            in >> word >> labels[i] >> x >> y >> z;
            sites.push_back({labels[i].c_str(), {x, y, z}});
        }
        structure s = make_structure(group.c_str(), p, sites);
        geo::calc_dist_angle_sigma(dmax, 0.0f, s.cell, s.spg, s.atoms);
        ASSERT_FALSE(geo::err_geom);
        std::vector<std::vector<float>> by_tdist(n);
        int max_coord = 0;
        std::vector<std::vector<float>> full(n);
        for (int i = 1; i <= n; ++i) full[i - 1] = sorted_distances(i);
        geo::allocate_coordination_type(n, s.spg.multiplicity, dmax, max_coord);
        geo::set_tdist_coordination(max_coord, dmax, s.cell, s.spg, s.atoms);
        for (int i = 1; i <= n; ++i) by_tdist[i - 1] = sorted_distances(i);
        for (int i = 0; i < n; ++i) {
            std::string lab;
            int count;
            in >> word >> lab >> count;
            ASSERT_EQ(lab, labels[i]);
            EXPECT_EQ(static_cast<int>(full[i].size()), count) << name << " " << lab;
            EXPECT_EQ(static_cast<int>(by_tdist[i].size()), count) << name << " " << lab;
            for (int k = 0; k < count; ++k) {
                double d;
                in >> d;
                if (k < static_cast<int>(full[i].size())) {
                    EXPECT_NEAR(full[i][k], d, 2e-4) << name << " " << lab;
                }
                if (k < static_cast<int>(by_tdist[i].size())) {
                    EXPECT_NEAR(by_tdist[i][k], d, 2e-4) << name;
                }
            }
        }
        ++structures;
    }
    EXPECT_EQ(structures, 3);
}

TEST(GeometryCoordination, RecordSizingAndLimits) {
    int m = 0;
    geo::allocate_coordination_type(0, 4, 3.0f, m);
    EXPECT_EQ(m, 421);  // trunc(7.5^3)
    EXPECT_EQ(geo::coord_info.natoms, 0);
    geo::allocate_coordination_type(3, 8, 0.4f, m);
    EXPECT_EQ(m, 24);
    geo::allocate_coordination_type(1, 1, 0.4f, m);
    EXPECT_EQ(m, 1);
    geo::deallocate_coordination_type();
    EXPECT_EQ(geo::coord_info.max_coord, 0);
    EXPECT_FALSE(geo::coord_info.num_neigh.allocated());

    // An atom alone in a P1 cell of edge 0.35 within 0.4: six images of
    // itself, but room for one only: the full search stops with its message,
    // the silent filler refuses beyond the record.
    const float p[6] = {0.35f, 0.35f, 0.35f, 90, 90, 90};
    structure s = make_structure("P 1", p, {{"Fe1", {0, 0, 0}}});
    geo::calc_dist_angle_sigma(0.4f, 0.0f, s.cell, s.spg, s.atoms);
    EXPECT_TRUE(geo::err_geom);
    EXPECT_EQ(geo::err_geom_mess.trimmed(), " => Too many distances around atom:  Fe1");
    EXPECT_EQ(geo::coord_info.num_neigh(1), 0);
    geo::init_err_geom();
    geo::allocate_coordination_type(1, 1, 0.4f, m);
    geo::set_tdist_coordination(m, 0.4f, s.cell, s.spg, s.atoms);
    EXPECT_TRUE(geo::err_geom);
    EXPECT_EQ(geo::coord_info.num_neigh(1), 1);
    // A record sized for fewer atoms than the list is refused.
    structure two = make_structure("P 1", p, {{"A", {0, 0, 0}}, {"B", {0.5f, 0.5f, 0.5f}}});
    geo::init_err_geom();
    geo::set_tdist_coordination(m, 0.4f, two.cell, two.spg, two.atoms);
    EXPECT_TRUE(geo::err_geom);
}

TEST(GeometryCoordination, PartialUpdateAfterOneAtomMoved) {
    const float p[6] = {10, 10, 10, 90, 90, 90};
    structure s = make_structure("P 1", p, {{"A", {0.1f, 0.1f, 0.1f}}, {"B", {0.3f, 0.1f, 0.1f}},
                                            {"C", {0.7f, 0.7f, 0.7f}}, {"D", {0.7f, 0.9f, 0.7f}}});
    int m = 0;
    geo::allocate_coordination_type(4, 1, 2.5f, m);
    geo::set_tdist_coordination(m, 2.5f, s.cell, s.spg, s.atoms);
    ASSERT_EQ(geo::coord_info.num_neigh(1), 1);
    ASSERT_EQ(geo::coord_info.num_neigh(3), 1);
    // B moves next to C and D.
    s.atoms.atoms(2).x = vec3_sp{0.7f, 0.8f, 0.8f};
    geo::set_tdist_partial_coordination(2, m, 2.5f, s.cell, s.spg, s.atoms);
    EXPECT_EQ(geo::coord_info.num_neigh(1), 0);  // lost B
    EXPECT_EQ(geo::coord_info.num_neigh(2), 2);  // C and D
    EXPECT_EQ(geo::coord_info.num_neigh(3), 2);  // D and B
    EXPECT_EQ(geo::coord_info.num_neigh(4), 2);
    // The partial update agrees with a full one.
    std::vector<std::vector<float>> partial;
    for (int i = 1; i <= 4; ++i) partial.push_back(sorted_distances(i));
    geo::set_tdist_coordination(m, 2.5f, s.cell, s.spg, s.atoms);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(sorted_distances(i), partial[i - 1]) << i;
}

// The listing, the restraint help file and the CIF loops of rock salt.
class GeometryDistAngle : public krsl_test::folder_test {};

TEST_F(GeometryDistAngle, RockSaltListingHelpFileAndCif) {
    const float p[6] = {5.64f, 5.64f, 5.64f, 90, 90, 90};
    structure s = make_structure("F m -3 m", p, {{"Na", {0, 0, 0}}, {"Cl", {0.5f, 0.5f, 0.5f}}},
                                 {0.0f, 0.0f, 0.0f});
    s.cell.cell_sig(1) = s.cell.cell_sig(2) = s.cell.cell_sig(3) = 0.001f;
    const std::string lis = path("dist.lis"), rest = path("help.tpcr"), cif = path("geom.cif");
    krsl_text_records::open_unit(21, lis, "replace", "rewind", "formatted", "write");
    krsl_text_records::open_unit(23, cif, "replace", "rewind", "formatted", "write");
    geo::calc_dist_angle_sigma(3.0f, 3.0f, s.cell, s.spg, s.atoms, 21, 22, 23, rest);
    EXPECT_FALSE(geo::err_geom);
    krsl_text_records::close_unit(21);
    krsl_text_records::close_unit(23);
    for (int i = 1; i <= 2; ++i) {
        ASSERT_EQ(geo::coord_info.num_neigh(i), 6);
        for (int k = 1; k <= 6; ++k) {
            EXPECT_NEAR(geo::coord_info.neigh_dist(k, i), 2.82f, 1e-4f);
            // Cell part only: d = a/2 along one axis, sigma = sigma(a)/2.
            EXPECT_NEAR(geo::coord_info.neigh_sdist(k, i), 0.0005f, 1e-6f);
        }
    }
    const std::string listing = krsl_test::slurp(lis);
    EXPECT_EQ(count_of(listing, "    Distances less than  3.0000  to atom:"), 2);
    EXPECT_EQ(count_of(listing, "2.8200(5)"), 12 + 2 * 15 * 2);  // distance lines and d12, d23 of every pair
    EXPECT_EQ(count_of(listing, "   -  Angles around atom: "), 2);
    EXPECT_EQ(count_of(listing, "): 90.00(2)   \n"), 2 * 12);  // A1 of the 12 right angles around each atom
    // One neighbour line, column by column.
    std::istringstream ls(listing);
    std::string line, first;
    while (std::getline(ls, line))
        if (line.rfind("    1   2", 0) == 0) {
            first = line;
            break;
        }
    ASSERT_FALSE(first.empty());
    // Centre, atom, operator (a centring copy: 49), right-shifted names, the
    // distance with its deviation, the position, the translation, the operator.
    EXPECT_EQ(first.substr(0, 46), "    1   2  49  ( Na   )-( Cl   ): 2.8200(5)   ");
    EXPECT_EQ(first.substr(46, 24), " 0.0000  0.0000 -0.5000 ");
    EXPECT_EQ(first.substr(70, 14), " (-1,-1,-1)   ");
    EXPECT_EQ(krsl_text_records::trim(first.substr(84)), "x+1/2,y+1/2,z");
    EXPECT_GE(first.size(), 85u);

    const std::string help = krsl_test::slurp(rest);
    EXPECT_EQ(help.rfind(" FILE with lines for soft distance and angle constraints (restraints).\n", 0), 0u);
    // All Na-Cl distances are equal: one restraint.
    EXPECT_NE(help.find("=> Total number of independent distances:     1\n"), std::string::npos);
    EXPECT_NE(help.find("=> Total number of independent distance restraints:     1\n"), std::string::npos);
    EXPECT_EQ(count_of(help, "\nDFIX   2.82000  0.00050  Na  Cl"), 1);
    EXPECT_EQ(count_of(help, "=> Help for possible angle restraints around atom Na"), 1);
    EXPECT_NE(help.find("=> Total number of possible angle restraints:"), std::string::npos);
    // The 45-degree angles at the chlorines repeat up to their first symmetry
    // suffix: one AFIX line around each atom.
    EXPECT_NE(help.find("\nAFIX    45.000    0.014  Na  Cl_97.444  Cl_49.444\n"), std::string::npos);
    EXPECT_EQ(count_of(help, "\nAFIX "), 2);

    const std::string c = krsl_test::slurp(cif);
    EXPECT_NE(c.find("_symmetry_space_group_name_H-M       'F m -3 m'"), std::string::npos);
    EXPECT_EQ(count_of(c, "\n'"), 192);  // the operators
    EXPECT_EQ(count_of(c, "\nNa    Cl    2.8200(5)    49_444 ?\n"), 1);
    EXPECT_EQ(count_of(c, "\nNa    Cl    2.8200(5)"), 6);
    EXPECT_EQ(count_of(c, "\nCl    Na    2.8200(5)"), 6);
    EXPECT_EQ(count_of(c, "\n Cl   Na   Cl    180.00(5)     49_444   49_445 ?\n"), 1);
    // 15 pairs around each atom, all angles above 45 degrees.
    EXPECT_EQ(count_of(c, "_geom_angle_publ_flag\n"), 1);
    const std::size_t angles_at = c.find("_geom_angle_publ_flag\n");
    EXPECT_EQ(std::count(c.begin() + static_cast<long>(angles_at), c.end(), '\n'), 1 + 30);
}

TEST(GeometryPointLists, AllocationOrbitsAndCellContents) {
    geo::point_list_type pl;
    int st = 0;
    geo::allocate_point_list(0, pl, st);
    EXPECT_EQ(st, 1);
    EXPECT_FALSE(pl.labels.allocated());
    geo::allocate_point_list(10, pl, st);
    EXPECT_EQ(st, 0);
    pl.num_points = 4;
    pl.tags(3) = 5;
    // Allocated again for more points: the arrays grow, and are reset.
    geo::allocate_point_list(20, pl, st);
    EXPECT_EQ(pl.labels.size(), 20);
    EXPECT_EQ(pl.coords.ubound(2), 20);
    EXPECT_EQ(pl.num_points, 0);
    EXPECT_EQ(pl.tags(3), 0);
    pl.tags(20) = 1;  // within the new room

    // Orbits of P -1: x and -x share an orbit.
    symm::space_group_type g;
    symm::set_spacegroup("P -1", g);
    const vec3_sp pts[] = {{0.1f, 0.2f, 0.3f}, {0.5f, 0.5f, 0.5f}, {0.9f, 0.8f, 0.7f}, {0.1f, 0.2f, 0.3f}};
    geo::allocate_point_list(4, pl, st);
    pl.num_points = 4;
    for (long i = 1; i <= 4; ++i)
        for (long m = 1; m <= 3; ++m) pl.coords(m, i) = pts[i - 1](m);
    geo::set_orbits_inlist(g, pl);
    EXPECT_EQ(pl.tags(1), 1);
    EXPECT_EQ(pl.tags(2), 2);
    EXPECT_EQ(pl.tags(3), 1);
    EXPECT_EQ(pl.tags(4), 1);

    // A cell doubled along a: two points per input point, x/2 and (x+1)/2.
    geo::point_list_type in, out;
    geo::allocate_point_list(2, in, st);
    in.num_points = 2;
    in.labels(1) = "Fe1";
    in.labels(2) = "O1";
    in.coords(1, 1) = 0.2f;
    in.coords(1, 2) = 0.6f;
    in.coords(3, 2) = 0.5f;
    geo::allocate_point_list(8, out, st);
    const mat3_sp dbl{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int ifail = -1;
    geo::get_transf_list(dbl, {0, 0, 0}, in, out, ifail);
    EXPECT_EQ(ifail, 0);
    ASSERT_EQ(out.num_points, 4);
    const float expected_x[] = {0.1f, 0.6f, 0.3f, 0.8f};
    for (long i = 1; i <= 4; ++i) EXPECT_NEAR(out.coords(1, i), expected_x[i - 1], 1e-6f) << i;
    EXPECT_EQ(out.labels(1).trimmed(), "Fe1_1");
    EXPECT_EQ(out.labels(3).trimmed(), "O1_3");
    // Too little room: the points that fit, failure 2 and the error pair.
    geo::point_list_type small;
    geo::allocate_point_list(3, small, st);
    geo::init_err_geom();
    geo::get_transf_list(dbl, {0, 0, 0}, in, small, ifail);
    EXPECT_EQ(ifail, 2);
    EXPECT_TRUE(geo::err_geom);
    EXPECT_EQ(small.num_points, 3);
    // A singular matrix leaves the output as it was.
    const mat3_sp sing{{1, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    geo::get_transf_list(sing, {0, 0, 0}, in, out, ifail);
    EXPECT_EQ(ifail, 1);
    EXPECT_EQ(out.num_points, 4);
    // A long label keeps its index.
    in.labels(1) = "ABCDEFGHIJKLMNOPQRS";
    geo::get_transf_list(dbl, {0, 0, 0}, in, out, ifail);
    EXPECT_EQ(out.labels(2).trimmed(), "ABCDEFGHIJKLMNOPQR_2");
}

namespace {

// The neighbour lines of a distance listing: (centre, atom, operator, distance).
struct listed {
    int i, k, j;
    float d;
};

std::vector<listed> neighbour_lines(const std::string& text) {
    std::vector<listed> v;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(")-(") == std::string::npos || line.find("):") == std::string::npos) continue;
        listed l{};
        std::istringstream f(line.substr(0, 13));
        f >> l.i >> l.k >> l.j;
        l.d = std::stof(line.substr(32, 10));
        v.push_back(l);
    }
    return v;
}

} // namespace

TEST_F(GeometryDistAngle, PlainListingSearchesInvertedOperatorsOffTheOrigin) {
    // P n n n in origin choice 1: the centre lies at (1/4, 1/4, 1/4); the one
    // neighbour of an atom near it within 1 A is its inverted image.
    const float p[6] = {5, 5, 5, 90, 90, 90};
    structure s = make_structure("P n n n:1", p, {{"O1", {0.2f, 0.2f, 0.2f}}});
    ASSERT_EQ(s.spg.centred, 0);
    const std::string lis = path("plain.lis");
    krsl_text_records::open_unit(31, lis, "replace", "rewind", "formatted", "write");
    geo::print_distances(31, 1.0f, s.cell, s.spg, s.atoms);
    krsl_text_records::close_unit(31);
    const std::string text = krsl_test::slurp(lis);
    const std::vector<listed> lines = neighbour_lines(text);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].d, 0.8660f, 1e-4f);
    EXPECT_EQ(lines[0].j, s.spg.numops + 1);
    EXPECT_EQ(text.rfind(" => Symmetry operators combined with inversion centre:\n", 0), 0u);

    // Rock salt (centre at the origin): the 24 inverted operators, two per line.
    const float q[6] = {5.64f, 5.64f, 5.64f, 90, 90, 90};
    structure r = make_structure("F m -3 m", q, {{"Na", {0, 0, 0}}, {"Cl", {0.5f, 0.5f, 0.5f}}});
    krsl_text_records::open_unit(31, lis, "replace", "rewind", "formatted", "write");
    geo::print_distances(31, 3.0f, r.cell, r.spg, r.atoms);
    krsl_text_records::close_unit(31);
    const std::string t2 = krsl_test::slurp(lis);
    EXPECT_EQ(count_of(t2, "\n => SYMM("), 12);
    EXPECT_EQ(count_of(t2, " => SYMM("), 24);
    const std::size_t first = t2.find("\n => SYMM(25): ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(t2.substr(first + 36, 14), " => SYMM(26): ");
    const std::vector<listed> l2 = neighbour_lines(t2);
    EXPECT_EQ(l2.size(), 12u);
    // A centring translation shows in the translation column.
    EXPECT_NE(t2.find("(1/2,1/2,0)"), std::string::npos);

    // An acentric group: no operator listing; a limit below every distance:
    // the heads alone.
    structure a = make_structure("P 1", q, {{"Na", {0, 0, 0}}});
    krsl_text_records::open_unit(31, lis, "replace", "rewind", "formatted", "write");
    geo::print_distances(31, 2.0f, a.cell, a.spg, a.atoms);
    krsl_text_records::close_unit(31);
    const std::string t3 = krsl_test::slurp(lis);
    EXPECT_EQ(t3.find("SYMM"), std::string::npos);
    EXPECT_EQ(count_of(t3, "    Distances less than  2.0000  to atom: Na   "), 1);
    EXPECT_TRUE(neighbour_lines(t3).empty());
}

TEST_F(GeometryDistAngle, DistancesInAWholeCell) {
    const struct {
        const char* group;
        float a, dmax;
        int expected;
        float d;
    } cases[] = {{"P 1", 3.0f, 3.5f, 6, 3.0f}, {"I 1", 3.0f, 2.9f, 8, 2.598076f}};
    for (const auto& c : cases) {
        const float p[6] = {c.a, c.a, c.a, 90, 90, 90};
        structure s = make_structure(c.group, p, {{"Fe1", {0, 0, 0}}});
        krsl_atom_typedef::atoms_cell_type ac;
        krsl_atom_typedef::allocate_atoms_cell(1, 1, c.dmax, ac);
        ac.labels(1) = "Fe1";
        for (long m = 1; m <= 3; ++m) ac.xyz(m, 1) = 0.0f;
        const std::string lis = path("p1.lis");
        krsl_text_records::open_unit(32, lis, "replace", "rewind", "formatted", "write");
        geo::p1_dist(c.dmax, s.cell, s.spg, ac, 32);
        krsl_text_records::close_unit(32);
        EXPECT_FALSE(geo::err_geom) << geo::err_geom_mess.view();
        ASSERT_EQ(ac.n_neighbours(1), c.expected) << c.group;
        for (int k = 1; k <= c.expected; ++k) EXPECT_NEAR(ac.distances(k, 1), c.d, 1e-4f);
        // Labels without "_": every neighbour adds a distinct distance.
        EXPECT_EQ(ac.n_distinct, c.expected);
        const std::string t = krsl_test::slurp(lis);
        EXPECT_NE(t.find(" Neighbouring matrix\n -------------------\n\n       1\n\n  1    " +
                         std::to_string(c.expected) + "\n"),
                  std::string::npos)
            << t;
    }
    // dmax 1.0 allows three neighbours: the fourth ends the call.
    const float p[6] = {0.9f, 0.9f, 0.9f, 90, 90, 90};
    structure s = make_structure("P 1", p, {{"Fe1", {0, 0, 0}}});
    krsl_atom_typedef::atoms_cell_type ac;
    krsl_atom_typedef::allocate_atoms_cell(1, 1, 1.0f, ac);
    ac.labels(1) = "Fe1";
    geo::p1_dist(1.0f, s.cell, s.spg, ac);
    EXPECT_TRUE(geo::err_geom);
    EXPECT_EQ(geo::err_geom_mess.trimmed(), "Too many connected atoms! in sub. P1_dist");
}

TEST_F(GeometryDistAngle, AsymmetricUnitInANewSetting) {
    namespace atd = krsl_atom_typedef;
    symm::space_group_type p1;
    symm::set_spacegroup("P 1", p1);
    atd::atom_equiv_list_type old;
    old.n_asym = 1;
    old.atoms.allocate(1, 1);
    old.atoms(1).mult = 1;
    old.atoms(1).labels.allocate(1, 1);
    old.atoms(1).labels(1) = "Fe1_2";
    old.atoms(1).x.allocate(1, 3, 1, 1);
    old.atoms(1).x(1, 1) = 0.2f;
    old.atoms(1).x(2, 1) = 0.3f;
    old.atoms(1).x(3, 1) = 0.4f;
    atd::atom_list_type out;
    // The identity: one atom, its base label and position, multiplicity 1.
    geo::init_err_geom();
    geo::set_new_asymunit(p1, old, mat3_sp{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, out);
    EXPECT_FALSE(geo::err_geom);
    ASSERT_EQ(out.natoms, 1);
    EXPECT_EQ(out.atoms(1).label.trimmed(), "Fe1");
    EXPECT_NEAR(out.atoms(1).x(1), 0.2f, 1e-6f);
    EXPECT_EQ(out.atoms(1).mult, 1);
    EXPECT_FLOAT_EQ(out.atoms(1).occ, 1.0f);
    // A cell doubled along a: two orbits in P1, Fe1 and Fe1a; with the debug listing.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    geo::set_new_asymunit(p1, old, mat3_sp{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, out, std::nullopt, true);
    std::filesystem::current_path(here);
    ASSERT_EQ(out.natoms, 2);
    EXPECT_EQ(out.atoms(1).label.trimmed(), "Fe1");
    EXPECT_EQ(out.atoms(2).label.trimmed(), "Fe1a");
    EXPECT_NEAR(out.atoms(1).x(1), 0.1f, 1e-6f);
    EXPECT_NEAR(out.atoms(2).x(1), 0.6f, 1e-6f);
    const std::string dbg = krsl_test::slurp(dir / "similar_debug.lis");
    EXPECT_EQ(dbg.rfind("  Debugging SIMILAR calculations  \n  ============================== \n\n", 0), 0u);
    EXPECT_EQ(count_of(dbg, ") trasform to ("), 2);
    // The same doubling in P -1 (x and -x one orbit) gives Fe1 with the
    // other orbit's letter only where the new group separates them.
    symm::space_group_type pm1;
    symm::set_spacegroup("P -1", pm1);
    old.atoms(1).mult = 1;
    geo::set_new_asymunit(pm1, old, mat3_sp{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, out);
    ASSERT_EQ(out.natoms, 2);
    EXPECT_EQ(out.atoms(1).mult, 2);
    EXPECT_FLOAT_EQ(out.atoms(1).occ, 1.0f);
    // A singular matrix and an empty list set the error pair and leave no atoms.
    geo::init_err_geom();
    geo::set_new_asymunit(p1, old, mat3_sp{{1, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 0, 0}, out);
    EXPECT_TRUE(geo::err_geom);
    EXPECT_EQ(geo::err_geom_mess.trimmed(), "Inversion Matrix Failed on: Change_Setting_SG");
    EXPECT_EQ(out.natoms, 0);
    atd::atom_equiv_list_type none;
    geo::init_err_geom();
    geo::set_new_asymunit(p1, none, mat3_sp{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, out);
    EXPECT_TRUE(geo::err_geom);
    EXPECT_EQ(geo::err_geom_mess.trimmed(), " Error allocating PL for        0 values");
}

// The cell part of the deviations of the search: a triclinic cell in its
// default frame, against numerical derivatives of each distance by the six
// cell parameters.
TEST(GeometryCoordination, DistanceDeviationsOfTheSearchInTheCellFrame) {
    const float p[6] = {4.3f, 5.2f, 6.1f, 81.0f, 97.0f, 104.0f};
    const float sg[6] = {0.002f, 0.003f, 0.004f, 0.05f, 0.07f, 0.09f};
    structure s = make_structure("P 1", p, {{"Si1", {0.12f, 0.34f, 0.21f}}, {"O1", {0.41f, 0.22f, 0.37f}}});
    for (long k = 1; k <= 3; ++k) {
        s.cell.cell_sig(k) = sg[k - 1];
        s.cell.ang_sig(k) = sg[k + 2];
    }
    geo::calc_dist_angle_sigma(3.0f, 0.0f, s.cell, s.spg, s.atoms);
    ASSERT_FALSE(geo::err_geom);
    ASSERT_GT(geo::coord_info.num_neigh(1), 0);
    for (int n = 1; n <= geo::coord_info.num_neigh(1); ++n) {
        const int k = geo::coord_info.neigh_atom(n, 1);
        vec3_sp x1 = s.atoms.atoms(k).x;
        for (long m = 1; m <= 3; ++m) x1(m) += geo::coord_info.neigh_trans(m, n, 1);
        double var = 0;
        for (int c = 0; c < 6; ++c) {
            float q[6];
            for (int m = 0; m < 6; ++m) q[m] = p[m];
            const float h = c < 3 ? 1e-2f : 0.5f;
            crys::crystal_cell_type plus, minus;
            q[c] = p[c] + h;
            crys::set_crystal_cell(vec3_sp{q[0], q[1], q[2]}, vec3_sp{q[3], q[4], q[5]}, plus);
            q[c] = p[c] - h;
            crys::set_crystal_cell(vec3_sp{q[0], q[1], q[2]}, vec3_sp{q[3], q[4], q[5]}, minus);
            const double deriv = (static_cast<double>(geo::distance_fr(s.atoms.atoms(1).x, x1, plus)) -
                                  geo::distance_fr(s.atoms.atoms(1).x, x1, minus)) /
                                 (2.0 * h);
            var += deriv * deriv * sg[c] * sg[c];
        }
        EXPECT_NEAR(geo::coord_info.neigh_sdist(n, 1), std::sqrt(var), 3e-3 * std::sqrt(var)) << n;
    }
}

// The CIF geometry loops read back by gemmi (python3-gemmi); skipped where
// the reader is absent.
TEST_F(GeometryDistAngle, CifLoopsReadByGemmi) {
    const std::string python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) GTEST_SKIP() << python << " is not installed: the CIF is not read by gemmi";
    if (krsl_test::run_program(python, dir, {"-c", "import gemmi"}).status != 0)
        GTEST_SKIP() << "python3-gemmi is not installed (Debian package): the CIF is not read by its reader";
    const float p[6] = {5.1f, 6.2f, 7.3f, 90, 101.5f, 90};
    structure s = make_structure("P 1 21/c 1", p,
                                 {{"Fe1", {0.10f, 0.20f, 0.30f}}, {"O1", {0.35f, 0.05f, 0.45f}},
                                  {"O2", {0.80f, 0.30f, 0.10f}}},
                                 {0.0001f, 0.0001f, 0.0001f});
    const std::string cif = path("geom.cif");
    krsl_text_records::open_unit(23, cif, "replace", "rewind", "formatted", "write");
    krsl_text_records::write_line(23, "data_geometry");
    geo::calc_dist_angle_sigma(3.2f, 3.2f, s.cell, s.spg, s.atoms, std::nullopt, std::nullopt, 23);
    krsl_text_records::close_unit(23);
    ASSERT_FALSE(geo::err_geom);
    const std::filesystem::path here = std::filesystem::path(KRSL_TEST_SOURCE_DIR) / "library/geometry";
    const krsl_test::program_outcome o =
        krsl_test::run_program(python, dir, {(here / "read_cif_gemmi.py").string(), cif});
    ASSERT_EQ(o.status, 0) << krsl_test::slurp(cif);
    int bonds = 0, angles = 0, ops = -1;
    std::string hm;
    std::vector<float> gemmi_distances;
    for (const std::string& l : o.console) {
        const std::vector<std::string> w = krsl_test::words(l);
        if (w.empty()) continue;
        if (w[0] == "ops") ops = std::stoi(w[1]);
        if (w[0] == "hm") hm = w[1];
        if (w[0] == "bond") {
            ++bonds;
            gemmi_distances.push_back(std::stof(w[3]));
        }
        if (w[0] == "angle") {
            ++angles;
            EXPECT_GT(std::stof(w[4]), 45.0f) << l;
        }
    }
    EXPECT_EQ(ops, 4);
    EXPECT_EQ(hm, "P_1_21/c_1");
    int expected_bonds = 0;
    std::vector<float> ours;
    for (int i = 1; i <= 3; ++i) {
        expected_bonds += geo::coord_info.num_neigh(i);
        for (int k = 1; k <= geo::coord_info.num_neigh(i); ++k) ours.push_back(geo::coord_info.neigh_dist(k, i));
    }
    EXPECT_EQ(bonds, expected_bonds);
    ASSERT_EQ(gemmi_distances.size(), ours.size());
    // The distances carry four decimals (deviations of some 0.0005 A).
    for (std::size_t k = 0; k < ours.size(); ++k) EXPECT_NEAR(gemmi_distances[k], ours[k], 6e-5f) << k;
    // Every pair of neighbours (all within dangle here) whose angle at the
    // centre exceeds 45 degrees, from the image positions.
    int expected_angles = 0;
    for (int i = 1; i <= 3; ++i) {
        std::vector<vec3_sp> bond;
        for (int k = 1; k <= geo::coord_info.num_neigh(i); ++k) {
            vec3_sp x = symm::applyso(s.spg.operators(geo::coord_info.neigh_oper(k, i)),
                                      s.atoms.atoms(geo::coord_info.neigh_atom(k, i)).x);
            for (long m = 1; m <= 3; ++m) x(m) += geo::coord_info.neigh_trans(m, k, i) - s.atoms.atoms(i).x(m);
            bond.push_back(krsl_math_3d::matvec(s.cell.Cr_Orth_cel, x));
        }
        for (std::size_t j = 0; j < bond.size(); ++j)
            for (std::size_t k = j + 1; k < bond.size(); ++k)
                if (geo::angle_uvr(bond[j], bond[k]) > 45.0f) ++expected_angles;
    }
    EXPECT_EQ(angles, expected_angles);
}

// Angle restraints led by an untransformed neighbour (kinds 3 and 4) on
// hexagonal axes, where the identity is row 25 of the rotation table.
TEST_F(GeometryDistAngle, HelpFileOnHexagonalAxesKeepsTheRestraintsOfUntransformedNeighbours) {
    const float p[6] = {3.0f, 3.0f, 4.0f, 90, 90, 120};
    structure s = make_structure("P 6/m m m", p, {{"A", {0, 0, 0}}, {"B", {1.0f / 3, 2.0f / 3, 0}}},
                                 {0.001f, 0.001f, 0.001f});
    ASSERT_TRUE(s.spg.hexa);
    const std::string rest = path("hex.tpcr");
    geo::calc_dist_angle_sigma(1.8f, 1.8f, s.cell, s.spg, s.atoms, std::nullopt, 22, std::nullopt, rest);
    ASSERT_FALSE(geo::err_geom);
    const std::string help = krsl_test::slurp(rest);
    // Around A: the untransformed B (operator 1, no translation) leads the
    // restraints of the angles B-A-B' at A.
    std::istringstream in(help);
    std::string line;
    int kind3 = 0, kind4 = 0;
    while (std::getline(in, line)) {
        if (line.rfind("=> Help for possible angle restraints around atom B", 0) == 0) break;
        const bool k3 = line.rfind("B      A        B  ", 0) == 0, k4 = line.rfind("B       A       B  ", 0) == 0;
        kind3 += k3;
        kind4 += k4;
        if (k3 || k4) {
            EXPECT_EQ(line.substr(21, 3), " 25") << line;  // the identity of the hexagonal rows
        }
    }
    EXPECT_GT(kind3, 0) << help;
    EXPECT_GT(kind4, 0) << help;
    EXPECT_NE(help.find("\nAFIX   120.000"), std::string::npos) << help;
}

// A distance limit whose neighbour record ((dmax/0.4)^3 slots per atom)
// would pass some 0.9 GB, or that is no number, is refused by both searches
// through the error pair, before any allocation, and the record of an earlier
// search is freed (before, 600 A threw std::bad_alloc out of the library,
// and a NaN or a 2e9 A limit converted an infinite size to an integer).  A
// limit of 0 or below finds nothing, without error.
TEST(GeometryCoordination, LimitsWhoseRecordCannotBeSizedAreRefused) {
    const float p[6] = {4.0f, 4.0f, 4.0f, 90, 90, 90};
    structure s = make_structure("P 1", p, {{"Fe1", {0, 0, 0}}});
    struct row {
        float dmax;
        std::string message;
    };
    const row rows[] = {
        {600.0f, "the distance limit 600.000 A asks for  3.375E+09 neighbour slots, more than 33554432: no search"},
        {2.0e9f, "the distance limit 0.200000E+10 A asks for  1.250E+29 neighbour slots, more than 33554432: no search"},
        {std::nanf(""), "the distance limit is not a number: no search"},
    };
    for (const bool plain : {false, true}) {
        const std::string routine = plain ? "calc_dist_angle" : "calc_dist_angle_sigma";
        for (const row& r : rows) {
            SCOPED_TRACE(routine + " " + r.message);
            geo::calc_dist_angle_sigma(4.5f, 0.0f, s.cell, s.spg, s.atoms);
            ASSERT_FALSE(geo::err_geom);
            ASSERT_EQ(geo::coord_info.num_neigh(1), 6);
            if (plain)
                geo::calc_dist_angle(r.dmax, 0.0f, s.cell, s.spg, s.atoms);
            else
                geo::calc_dist_angle_sigma(r.dmax, 0.0f, s.cell, s.spg, s.atoms);
            EXPECT_TRUE(geo::err_geom);
            EXPECT_EQ(geo::err_geom_mess.trimmed(), " => " + routine + ": " + r.message);
            EXPECT_FALSE(geo::coord_info.num_neigh.allocated());
        }
        for (float d : {0.0f, -1.0f}) {
            if (plain)
                geo::calc_dist_angle(d, 0.0f, s.cell, s.spg, s.atoms);
            else
                geo::calc_dist_angle_sigma(d, 0.0f, s.cell, s.spg, s.atoms);
            EXPECT_FALSE(geo::err_geom);
            EXPECT_EQ(geo::coord_info.num_neigh(1), 0);
        }
    }
}
