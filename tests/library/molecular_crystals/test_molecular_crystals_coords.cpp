// The molecule records, the orientation matrix and the coordinate and
// Z-matrix conversions of a molecule.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "library/molecular_crystals/molecular_crystals_support.h"

namespace {

using namespace molc_test;

TEST(MolcRecords, InitMoleculeSizesAndResets) {
    mc::molecule_type m = water();
    mc::init_molecule(m, 5);
    EXPECT_EQ(m.n_atoms, 5);
    EXPECT_EQ(m.atom_label.size(), 5);
    EXPECT_EQ(m.atom_links.ubound(2), 5);
    EXPECT_EQ(m.spare_list_2.ubound(1), 10);
    EXPECT_EQ(m.atom_label(5).str(), std::string(20, ' '));
    EXPECT_EQ(m.atom_species(1).str(), "    ");
    EXPECT_EQ(m.atom_coords(3, 5), 0.0f);
    EXPECT_FALSE(m.links_complete || m.positioned || m.euler_set);
    EXPECT_EQ(m.mol_name.str(), std::string(80, ' '));
    for (int n : {0, -3}) {
        mc::init_molecule(m, n);
        EXPECT_EQ(m.n_atoms, 0);
        EXPECT_FALSE(m.atom_label.allocated());
        EXPECT_FALSE(m.atom_links.allocated());
    }
    // The declared initial state holds zero characters, not blanks.
    const mc::molecule_type d;
    EXPECT_EQ(d.coord_kind(1), '\0');
    EXPECT_EQ(d.mol_name(80), '\0');
}

TEST(MolcRecords, InitMolCrysAndErrorPair) {
    mc::molecular_crystal_type c;
    mc::init_mol_crys(c);
    EXPECT_EQ(c.n_free_atoms, 0);
    EXPECT_EQ(c.n_molecules, 0);
    EXPECT_FALSE(c.free_atoms.allocated());
    mc::init_mol_crys(c, 3, 2);
    EXPECT_EQ(c.n_free_atoms, 3);
    EXPECT_EQ(c.n_molecules, 2);
    EXPECT_EQ(c.molecules(2).n_atoms, 0);
    EXPECT_EQ(c.molecules(2).mol_name.str(), std::string(80, ' '));
    EXPECT_EQ(c.free_atoms(3).wyckoff.str(), ".");
    const scoped_err_molec keep;
    mc::set_err_molec("boom");
    mc::init_err_molec();
    EXPECT_FALSE(mc::err_molec);
    EXPECT_EQ(mc::err_molec_mess.str(), std::string(150, ' '));
}

TEST(MolcRecords, EulerMatrixOfPolarAndEulerAngles) {
    struct row_case {
        char kind;
        float p, t, c;
        float m[3][3];
    };
    const row_case cases[] = {
        {'P', 0, 90, 0, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
        {'E', 0, 90, 0, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
        {'P', 90, 0, 0, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
        {'P', 0, 0, 0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {'E', 0, 0, 0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {'e', 0, 90, 0, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},  // lower case is polar
        {' ', 0, 90, 0, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
    };
    for (const auto& c : cases) {
        mc::mat3_sp m;
        mc::set_euler_matrix(c.kind, c.p, c.t, c.c, m);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) EXPECT_NEAR(m(i, j), c.m[i - 1][j - 1], 1e-6) << c.kind << " " << i << j;
    }
    // Euler (alp, bet, gam) is polar (alp + 90, bet, gam - 90).
    mc::mat3_sp e, p;
    mc::set_euler_matrix('E', 10, 20, 30, e);
    mc::set_euler_matrix('P', 100, 20, -60, p);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(e(i, j), p(i, j), 1e-6);
}

TEST(MolcZmatrix, PointOperationsAndTheirSign) {
    const scoped_err_molec keep;
    mc::vec3_sp zt;
    ASSERT_TRUE(mc::get_z_from_cartesian(zt, v3(0, 1, 1), v3(0, 0, 0), v3(1, 0, 0), v3(1, 1, 0)));
    EXPECT_NEAR(zt(1), 1.4142f, 1e-4);
    EXPECT_NEAR(zt(2), 90.0f, 1e-4);
    EXPECT_NEAR(zt(3), 45.0f, 1e-4);
    mc::vec3_sp r;
    ASSERT_TRUE(mc::get_cartesian_from_z(v3(1.4142136f, 90, 45), r, v3(0, 0, 0), v3(1, 0, 0), v3(1, 1, 0)));
    EXPECT_NEAR(r(1), 0.0f, 1e-5);
    EXPECT_NEAR(r(2), 1.0f, 1e-5);
    EXPECT_NEAR(r(3), 1.0f, 1e-5);
    // A trans chain in the plane: the torsion comes out as 180, never -180.
    for (float s : {1.0f, -1.0f}) {
        ASSERT_TRUE(mc::get_z_from_cartesian(zt, v3(-0.5f, s * 1.3f, 0), v3(0, 0, 0), v3(1.5f, 0, 0),
                                             v3(2.0f, -s * 1.3f, 0)));
        EXPECT_NEAR(zt(3), 180.0f, 1e-3);
        EXPECT_GT(zt(3), 0.0f);
    }
    // Coincident or collinear references are refused, the result untouched.
    mc::init_err_molec();
    zt = v3(7, 7, 7);
    EXPECT_FALSE(mc::get_z_from_cartesian(zt, v3(0, 0, 0), v3(0, 0, 0), v3(1, 0, 0), v3(1, 1, 0)));
    EXPECT_TRUE(mc::err_molec);
    EXPECT_EQ(zt(1), 7.0f);
    mc::init_err_molec();
    r = v3(7, 7, 7);
    EXPECT_FALSE(mc::get_cartesian_from_z(v3(1, 90, 0), r, v3(0, 0, 0), v3(1, 0, 0), v3(2, 0, 0)));
    EXPECT_TRUE(mc::err_molec);
    EXPECT_FALSE(std::isnan(r(1)));
    EXPECT_EQ(r(1), 7.0f);
}

TEST(MolcZmatrix, RoundTripsOfWaterAndMethane) {
    const scoped_err_molec keep;
    for (const mc::molecule_type& start : {water(), methane()}) {
        mc::init_err_molec();
        mc::molecule_type m = start;
        mc::molecule_type z;
        mc::cartesian_to_zmatrix(m, &z);
        ASSERT_FALSE(mc::err_molec) << mc::err_molec_mess.trimmed();
        EXPECT_EQ(z.coord_kind.str(), "Z");
        EXPECT_TRUE(m.links_complete);  // the caller's molecule takes the connectivity
        EXPECT_EQ(m.coord_kind.str(), "C");
        mc::molecule_type back;
        mc::zmatrix_to_cartesian(z, &back);
        ASSERT_FALSE(mc::err_molec) << mc::err_molec_mess.trimmed();
        ASSERT_EQ(back.n_atoms, start.n_atoms);
        for (int k = 1; k <= start.n_atoms; ++k)
            for (int i = 1; i <= 3; ++i)
                EXPECT_NEAR(back.atom_coords(i, k), start.atom_coords(i, k), 2e-5) << start.mol_name.trimmed() << k;
    }
    // Methane's Z-matrix: C-H 1.09, tetrahedral angles, links to the carbon.
    mc::molecule_type m = methane();
    mc::cartesian_to_zmatrix(m);
    ASSERT_FALSE(mc::err_molec);
    EXPECT_NEAR(m.atom_coords(1, 5), 1.09f, 1e-4);
    EXPECT_NEAR(m.atom_coords(2, 5), 109.4712f, 2e-2);
    EXPECT_NEAR(std::fabs(m.atom_coords(3, 4)), 120.0f, 2e-2);
    EXPECT_EQ(m.atom_links(1, 5), 1);
    EXPECT_EQ(m.atom_links(2, 5), 2);
    EXPECT_EQ(m.atom_links(3, 5), 3);
}

TEST(MolcZmatrix, RefusalsLeaveTheCallerUnchanged) {
    const scoped_err_molec keep;
    // Two atoms.
    mc::molecule_type two = make_molecule("pair", 'C', {{"O", "O", 0, 0, 0}, {"H", "H", 1, 0, 0}});
    mc::init_err_molec();
    mc::cartesian_to_zmatrix(two);
    EXPECT_EQ(mc::err_molec_mess.trimmed(), "Error in Cartesian_to_Zmatrix: You need at least three atoms");
    // A failing conversion (an atom far from all others has no reference)
    // neither re-links nor reorders the caller's molecule.
    mc::molecule_type lone = make_molecule("lone", 'C', {{"C1", "C", 0, 0, 0}, {"C2", "C", 20, 0, 0}, {"C3", "C", 1.4f, 0, 0}, {"C4", "C", 2, 1, 0}});
    const mc::molecule_type before = lone;
    mc::init_err_molec();
    mc::molecule_type out;
    mc::cartesian_to_zmatrix(lone, &out);
    EXPECT_TRUE(mc::err_molec);
    EXPECT_EQ(mc::err_molec_mess.trimmed(), "Error in Cartesian_to_Zmatrix: the connectivity is wrong");
    EXPECT_TRUE(same_atoms(lone, before));
    EXPECT_FALSE(lone.links_complete);
    EXPECT_EQ(out.n_atoms, 0);
    // A reference outside the molecule, with links taken as complete.
    mc::molecule_type bad = methane();
    bad.links_complete = true;
    bad.atom_links(1, 3) = 1;
    bad.atom_links(2, 3) = 2;
    bad.atom_links(1, 4) = 1;
    bad.atom_links(2, 4) = 2;
    bad.atom_links(3, 4) = 9;
    mc::init_err_molec();
    mc::cartesian_to_zmatrix(bad, &out);
    EXPECT_EQ(mc::err_molec_mess.trimmed(), "Error in Cartesian_to_Zmatrix: the connectivity is wrong for atom: H3");
    EXPECT_EQ(bad.coord_kind.str(), "C");
    // Z-matrix to Cartesian: a reference to a later atom is refused, a zero
    // link passes the atom over.
    mc::molecule_type z = methane();
    mc::init_err_molec();
    mc::cartesian_to_zmatrix(z);
    ASSERT_FALSE(mc::err_molec);
    mc::molecule_type zl = z;
    zl.atom_links(3, 4) = 5;
    mc::zmatrix_to_cartesian(zl, &out);
    EXPECT_TRUE(mc::err_molec);
    EXPECT_EQ(zl.coord_kind.str(), "Z");
    mc::init_err_molec();
    zl = z;
    zl.atom_links(3, 5) = 0;
    mc::zmatrix_to_cartesian(zl, &out);
    EXPECT_FALSE(mc::err_molec);
    EXPECT_EQ(out.atom_coords(1, 5), z.atom_coords(1, 5));
    // Collinear references of atom 4.
    mc::molecule_type col = make_molecule("line", 'Z', {{"A", "C", 0, 0, 0}, {"B", "C", 1, 0, 0}, {"C", "C", 1, 180, 0}, {"D", "C", 1, 90, 90}});
    col.atom_links(1, 2) = 1;
    col.atom_links(1, 3) = 2;
    col.atom_links(2, 3) = 1;
    col.atom_links(1, 4) = 3;
    col.atom_links(2, 4) = 2;
    col.atom_links(3, 4) = 1;
    mc::init_err_molec();
    mc::zmatrix_to_cartesian(col, &out);
    EXPECT_TRUE(mc::err_molec);
    EXPECT_EQ(out.n_atoms, 0);
}

// Linear groups.  In acetonitrile the hydrogens of the methyl carbon take
// the references C1, C2 and N, which lie on one line: their torsions are
// undefined, and a Z-matrix that gave them all 0 would put the three
// hydrogens on one place; the conversion is refused, the caller unchanged.
// In acetylene the last hydrogen lies on the line of its collinear
// references: its place needs no torsion, and the molecule goes to a
// Z-matrix and back.
TEST(MolcZmatrix, LinearGroups) {
    const scoped_err_molec keep;
    mc::molecule_type ch3cn = make_molecule("acetonitrile", 'C',
                                            {{"C1", "C", 0, 0, 0}, {"C2", "C", 1.46f, 0, 0}, {"N", "N", 2.62f, 0, 0},
                                             {"H1", "H", -0.36f, 1.03f, 0}, {"H2", "H", -0.36f, -0.51f, 0.89f},
                                             {"H3", "H", -0.36f, -0.51f, -0.89f}});
    const mc::molecule_type before = ch3cn;
    mc::molecule_type out;
    mc::init_err_molec();
    mc::cartesian_to_zmatrix(ch3cn, &out, nullptr, 0.6f, 1.6f);
    EXPECT_TRUE(mc::err_molec);
    EXPECT_EQ(mc::err_molec_mess.trimmed(),
              "Error in Cartesian_to_Zmatrix: coincident or collinear reference atoms for atom: H1");
    EXPECT_EQ(out.n_atoms, 0);
    EXPECT_TRUE(same_atoms(ch3cn, before));
    // A point off the line of collinear references has no torsion.
    mc::vec3_sp zt = v3(7, 7, 7);
    mc::init_err_molec();
    EXPECT_FALSE(mc::get_z_from_cartesian(zt, v3(-0.36f, 1.03f, 0), v3(0, 0, 0), v3(1.46f, 0, 0), v3(2.62f, 0, 0)));
    EXPECT_TRUE(mc::err_molec);
    EXPECT_EQ(zt(1), 7.0f);

    mc::molecule_type hcch = make_molecule("acetylene", 'C',
                                           {{"C1", "C", 0, 0, 0}, {"C2", "C", 1.2f, 0, 0}, {"H1", "H", -1.06f, 0, 0},
                                            {"H2", "H", 2.26f, 0, 0}});
    mc::init_err_molec();
    mc::molecule_type z;
    mc::cartesian_to_zmatrix(hcch, &z, nullptr, 0.6f, 1.6f);
    ASSERT_FALSE(mc::err_molec) << mc::err_molec_mess.trimmed();
    EXPECT_EQ(z.atom_links(1, 4), 2);
    EXPECT_EQ(z.atom_coords(2, 4), 180.0f);
    mc::molecule_type back;
    mc::zmatrix_to_cartesian(z, &back);
    ASSERT_FALSE(mc::err_molec) << mc::err_molec_mess.trimmed();
    for (int k = 1; k <= 4; ++k)
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(back.atom_coords(i, k), hcch.atom_coords(i, k), 1e-5) << k << " " << i;
    // The point operation alone: on the line, beyond or before rj.
    mc::vec3_sp r;
    EXPECT_TRUE(mc::get_cartesian_from_z(v3(1.5f, 180, 0), r, v3(1, 0, 0), v3(0, 0, 0), v3(-1, 0, 0)));
    EXPECT_NEAR(r(1), 2.5f, 1e-6);
    EXPECT_NEAR(r(2), 0.0f, 1e-6);
    EXPECT_TRUE(mc::get_cartesian_from_z(v3(0.5f, 0, 0), r, v3(1, 0, 0), v3(0, 0, 0), v3(-1, 0, 0)));
    EXPECT_NEAR(r(1), 0.5f, 1e-6);
    EXPECT_FALSE(mc::get_cartesian_from_z(v3(1.5f, 120, 0), r, v3(1, 0, 0), v3(0, 0, 0), v3(-1, 0, 0)));
}

TEST(MolcZmatrix, AtomThreeOnTheSecondAtom) {
    const scoped_err_molec keep;
    mc::molecule_type z = make_molecule("z3", 'Z', {{"A", "C", 5, 5, 5}, {"B", "C", 1.5f, 33, 44}, {"C", "C", 1, 60, 77}});
    z.atom_links(1, 2) = 1;
    z.atom_links(1, 3) = 2;
    z.atom_links(2, 3) = 1;
    mc::init_err_molec();
    mc::zmatrix_to_cartesian(z);
    ASSERT_FALSE(mc::err_molec);
    EXPECT_NEAR(z.atom_coords(1, 3), 1.0f, 1e-5);
    EXPECT_NEAR(z.atom_coords(2, 3), 0.8660f, 1e-4);
    EXPECT_EQ(z.atom_coords(3, 3), 0.0f);
    EXPECT_EQ(z.atom_coords(1, 1), 0.0f);
    EXPECT_EQ(z.atom_coords(2, 2), 0.0f);
}

TEST(MolcSpherical, CasesAndNormalisation) {
    const scoped_err_molec keep;
    struct sph_case {
        float x, y, z, r, t, p;
    };
    const sph_case cases[] = {{0, 0, 0, 0, 0, 0},  {0, 0, 2, 2, 0, 0},    {0, 0, -2, 2, 180, 0},
                              {0, -1, 0, 1, 90, -90}, {-1, 0, 0, 1, 90, 180}};
    for (const auto& c : cases) {
        mc::molecule_type m = make_molecule("s", 'C', {{"A", "C", c.x, c.y, c.z}});
        mc::init_err_molec();
        mc::cartesian_to_spherical(m);
        ASSERT_FALSE(mc::err_molec);
        EXPECT_NEAR(m.atom_coords(1, 1), c.r, 1e-5);
        EXPECT_NEAR(m.atom_coords(2, 1), c.t, 1e-4);
        EXPECT_NEAR(m.atom_coords(3, 1), c.p, 1e-4);
    }
    mc::molecule_type s = make_molecule("s", 'S', {{"A", "C", 1, -30, 90}});
    mc::molecule_type out;
    mc::spherical_to_cartesian(s, &out);
    EXPECT_EQ(s.coord_kind.str(), "S");  // the input is left as it was
    mc::cartesian_to_spherical(out);
    EXPECT_NEAR(out.atom_coords(1, 1), 1.0f, 1e-6);
    EXPECT_NEAR(out.atom_coords(2, 1), 30.0f, 1e-4);
    EXPECT_NEAR(out.atom_coords(3, 1), -90.0f, 1e-4);
    // Wrong code and no atoms.
    mc::init_err_molec();
    mc::cartesian_to_spherical(s);
    EXPECT_EQ(mc::err_molec_mess.trimmed(),
              "Error in Cartesian_to_Spherical: the input molecule is not in Cartesian coordinates");
    mc::molecule_type empty;
    empty.coord_kind = "S";
    mc::init_err_molec();
    mc::spherical_to_cartesian(empty);
    EXPECT_EQ(mc::err_molec_mess.trimmed(), "Error in Spherical_to_Cartesian: No atoms are defined");
}

TEST(MolcFractional, PlacedRoundTripAndRefusals) {
    const scoped_err_molec keep;
    const mc::crystal_cell_type cell = monoclinic_cell();
    mc::molecule_type m = make_molecule("f", 'F', {{"A", "C", 0.1f, 0.2f, 0.3f}, {"B", "C", 0.25f, 0.2f, 0.35f}, {"C", "C", 0.1f, 0.4f, 0.2f}});
    m.positioned = true;
    m.angle_kind = "E";
    m.angles = v3(10, 20, 30);
    m.centre = v3(0.15f, 0.25f, 0.3f);
    const mc::molecule_type start = m;
    mc::init_err_molec();
    mc::molecule_type c;
    mc::fractional_to_cartesian(m, cell, &c);
    ASSERT_FALSE(mc::err_molec);
    EXPECT_TRUE(c.euler_set);
    mc::mat3_sp e;
    mc::set_euler_matrix('E', 10, 20, 30, e);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(c.euler_matrix(i, j), e(i, j));
    EXPECT_FALSE(m.euler_set);  // the input is left as it was
    mc::cartesian_to_fractional(c, cell);
    ASSERT_FALSE(mc::err_molec);
    for (int k = 1; k <= 3; ++k)
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(c.atom_coords(i, k), start.atom_coords(i, k), 2e-6);
    // Not placed: Cartesian to fractional refused, nothing changed.
    mc::molecule_type w = water();
    mc::molecule_type out = water();
    mc::init_err_molec();
    mc::cartesian_to_fractional(w, cell, &out);
    EXPECT_EQ(mc::err_molec_mess.trimmed(), "Error in Cartesian_to_Fractional: the input molecule haven't crystal information");
    EXPECT_EQ(out.n_atoms, 0);
    EXPECT_TRUE(same_atoms(w, water()));
    // Not placed: fractional to Cartesian brings the molecule into its own frame.
    mc::molecule_type u = make_molecule("u", 'F', {{"A", "C", 0.1f, 0.2f, 0.3f}, {"B", "C", 0.25f, 0.2f, 0.35f}, {"C", "C", 0.1f, 0.4f, 0.2f}});
    mc::init_err_molec();
    mc::fractional_to_cartesian(u, cell);
    ASSERT_FALSE(mc::err_molec);
    const float d12 = cell_distance(cell, v3(0.1f, 0.2f, 0.3f), v3(0.25f, 0.2f, 0.35f));
    EXPECT_NEAR(u.atom_coords(1, 2), d12, 1e-5);
    EXPECT_NEAR(u.atom_coords(2, 2), 0.0f, 1e-5);
    EXPECT_GE(u.atom_coords(2, 3), 0.0f);
    EXPECT_NEAR(u.atom_coords(3, 3), 0.0f, 1e-5);
    // ... and refuses two atoms, which give no frame.
    mc::molecule_type p2 = make_molecule("p2", 'F', {{"A", "C", 0.1f, 0.2f, 0.3f}, {"B", "C", 0.25f, 0.2f, 0.35f}});
    mc::init_err_molec();
    mc::fractional_to_cartesian(p2, cell);
    EXPECT_TRUE(mc::err_molec);
    EXPECT_EQ(p2.coord_kind.str(), "F");
    // A chained conversion whose first stage fails.
    mc::molecule_type ch = water();
    ch.coord_kind = "S";
    mc::molecule_type ch_out;
    mc::init_err_molec();
    mc::spherical_to_fractional(ch, cell, &ch_out);
    EXPECT_EQ(mc::err_molec_mess.trimmed(), "Error in Spherical_to_Fractional: Intermediate procedure fail (II)!");
    EXPECT_EQ(ch.coord_kind.str(), "S");
    EXPECT_EQ(ch_out.n_atoms, 0);
    // Z-matrix to fractional of a molecule not placed keeps the stage's message.
    mc::molecule_type zf = water();
    mc::init_err_molec();
    mc::cartesian_to_zmatrix(zf);
    mc::zmatrix_to_fractional(zf, cell);
    EXPECT_EQ(mc::err_molec_mess.trimmed(), "Error in Cartesian_to_Fractional: the input molecule haven't crystal information");
    EXPECT_EQ(zf.coord_kind.str(), "Z");
}

TEST(MolcFractional, PlacedMoleculeAgainstCctbx) {
    // A placed molecule's fractional positions, f = O E x + c, against the
    // orthogonalisation of cctbx (tools/molecular_crystals_fixtures.py).
    const auto rows = fixture_rows("placed_monoclinic.txt");
    ASSERT_FALSE(rows.empty());
    const mc::crystal_cell_type cell = monoclinic_cell();
    mc::molecule_type m = make_molecule("p", 'C', {});
    std::vector<std::vector<double>> expected;
    for (const auto& r : rows) {
        if (r[0] == "angles") {
            m.positioned = true;
            m.angle_kind = "P";
            m.angles = v3(std::stof(r[1]), std::stof(r[2]), std::stof(r[3]));
        } else if (r[0] == "centre") {
            m.centre = v3(std::stof(r[1]), std::stof(r[2]), std::stof(r[3]));
        } else if (r[0] == "atom") {
            add_atom(m, {"X" + std::to_string(m.n_atoms + 1), "C", std::stof(r[1]), std::stof(r[2]), std::stof(r[3])});
            expected.push_back({std::stod(r[4]), std::stod(r[5]), std::stod(r[6])});
        }
    }
    ASSERT_EQ(m.n_atoms, 4);
    const scoped_err_molec keep;
    mc::init_err_molec();
    mc::molecule_type f;
    mc::cartesian_to_fractional(m, cell, &f);
    ASSERT_FALSE(mc::err_molec);
    for (int k = 1; k <= m.n_atoms; ++k)
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(f.atom_coords(i, k), expected[k - 1][i - 1], 2e-6) << k << i;
    // Through the Z-matrix with the cell and back to fractional: the same
    // positions (the centre moves to atom 1, the matrix takes the frame).
    mc::molecule_type z;
    mc::cartesian_to_zmatrix(m, &z, &cell);
    ASSERT_FALSE(mc::err_molec) << mc::err_molec_mess.trimmed();
    mc::molecule_type f2;
    mc::zmatrix_to_fractional(z, cell, &f2);
    ASSERT_FALSE(mc::err_molec) << mc::err_molec_mess.trimmed();
    for (int k = 1; k <= m.n_atoms; ++k)
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(f2.atom_coords(i, k), expected[k - 1][i - 1], 1e-5) << k << i;
    // Its stored angles describe its matrix in its own convention.
    mc::mat3_sp e;
    mc::set_euler_matrix(z.angle_kind(1), z.angles(1), z.angles(2), z.angles(3), e);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(e(i, j), z.euler_matrix(i, j), 1e-5);
}

} // namespace
