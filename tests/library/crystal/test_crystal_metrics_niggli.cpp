// Changes of cell, the Niggli reduction, the zone-axis basis, the two-fold
// axes of lattices with the conventional cells built from them, and the
// crystal family of krsl_crystal_metrics.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "library/crystal/test_crystal_metrics_support.h"
#include "library/test_support.h"

namespace crys = krsl_crystal_metrics;
using krsl_test::keep_crys_state;
using krsl_test::make_cell;

namespace {

// Reduces cells, changes their setting and rebuilds conventional cells from primitive ones, and
// compares lengths, angles and matrices with known results. The fixture rows are pairs of a given
// and a reduced cell, and each given cell goes through four front ends of the reduction that must
// agree. The two-fold axis tests run a closed circle: a conventional cell is made primitive, its
// axes are searched, and the cell built from those axes must be the starting one. The axes record
// must therefore be filled before the conventional cell is asked for. Failures are read from the
// error pair or the ok flag, together with the message text.
struct niggli_case {
    std::string kind;
    std::array<double, 6> given{}, reduced{};
};

// Blank lines and lines starting with # are skipped. Each other line holds a kind, six numbers, a
// separator and six more numbers. A file that cannot be opened gives an empty list, which the
// count check in the test then reports.
std::vector<niggli_case> niggli_cases() {
    std::vector<niggli_case> v;
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/crystal_metrics/niggli_cctbx.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        niggli_case c;
        std::string bar;
        s >> c.kind;
        for (double& x : c.given) s >> x;
        // Takes the separator between the two cells as a word; left in the stream it would stop
        // the reading of the reduced numbers.
        s >> bar;
        for (double& x : c.reduced) s >> x;
        v.push_back(c);
    }
    return v;
}

// Lengths are compared relative to their size, angles with a fixed 0.005 degree, since the
// rounding error of an angle does not grow with its value. A length of 10 may be off by 2e-4.
void expect_params_near(const crys::cell_params6& p, const std::array<double, 6>& q, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p(i + 1), q[static_cast<std::size_t>(i)], 2e-5 * q[static_cast<std::size_t>(i)]) << what;
    for (int i = 3; i < 6; ++i) EXPECT_NEAR(p(i + 1), q[static_cast<std::size_t>(i)], 5e-3) << what;
}

crys::cell_params6 params_of(const crys::crystal_cell_type& c) {
    return crys::cell_params6{c.cell_par(1), c.cell_par(2), c.cell_par(3), c.cell_ang(1), c.cell_ang(2), c.cell_ang(3)};
}

} // namespace

// Random cells, supercells and unimodular changes of reduced cells against
// the Niggli cells of cctbx (checked against spglib by the generator).  The
// matrix found leads from the given cell to the reduced one; when no matrix
// with entries -2..2 does, the failure is reported and the matrix is zero.
TEST(NiggliReduction, AgainstCctbx) {
    const keep_crys_state keep;
    const auto cases = niggli_cases();
    // Without this count a missing or shortened fixture would let the loop pass with little or
    // nothing compared.
    ASSERT_EQ(cases.size(), 65u);
    int with_matrix = 0;
    for (const niggli_case& k : cases) {
        const std::string what = k.kind + " " + std::to_string(k.given[0]);
        crys::cell_params6 p;
        for (int i = 0; i < 6; ++i) p(i + 1) = static_cast<float>(k.given[static_cast<std::size_t>(i)]);
        // The reduction overwrites p with the reduced cell, so the given parameters are copied
        // first for the later checks.
        const crys::cell_params6 given = p;
        crys::niggli_point point;
        crys::crystal_cell_type reduced;
        crys::mat3_sp m;
        crys::niggli_cell_abc(p, &point, &reduced, &m);
        // The error state is taken at once, because the calls further down work with the same pair
        // and could change it.
        const bool no_matrix = crys::err_crys;
        const std::string message = crys::err_crys_mess.trimmed();
        // The reduced cell is checked before the branch on no_matrix, since it must be right even
        // when no matrix was found.
        expect_params_near(p, k.reduced, what);
        expect_params_near(params_of(reduced), k.reduced, what);
        const float a2 = p(1) * p(1), c2 = p(3) * p(3);
        // The Niggli point is the reduced metric divided by c^2: the first value is a^2/c^2, the
        // fifth 2ab cos(gamma)/c^2. For a cube these are 1 and 0.
        EXPECT_NEAR(point(1), a2 / c2, 1e-5f) << what;
        EXPECT_NEAR(point(5), 2.0f * p(1) * p(2) * std::cos(p(6) * 0.017453292f) / c2, 1e-4f) << what;
        crys::crystal_cell_type in;
        crys::set_crystal_cell({given(1), given(2), given(3)}, {given(4), given(5), given(6)}, in);
        if (no_matrix) {
            EXPECT_EQ(message, " No matrix with entries -2..2 turns the given cell into its Niggli cell")
                << what;
            EXPECT_EQ(m, crys::mat3_sp{}) << what;
        } else {
            ++with_matrix;
            // The determinant 1 means that the matrix keeps both the volume and the handedness of
            // the cell.
            EXPECT_NEAR(krsl_math_3d::determ_a_r(m), 1.0f, 1e-6f) << what;
            crys::crystal_cell_type changed;
            // Applying the matrix to the given cell is the real test of it: several matrices may
            // lead to the same reduced cell, so no particular one is expected.
            crys::change_setting_cell(in, m, changed);
            expect_params_near(params_of(changed), k.reduced, what + " by the matrix");
        }
        // The other front ends reduce to the same cell.
        crys::crystal_cell_type from_record;
        crys::niggli_cell_type(in, nullptr, &from_record);
        expect_params_near(params_of(from_record), k.reduced, what + " record");
        // The six-value front end refuses angles that miss the triangle
        // inequalities by less than a degree (very oblique supercells).
        float a = given(1), b = given(2), c = given(3), al = given(4), be = given(5), ga = given(6);
        // For angles 60, 60 and 119.5 the sum 120 is less than 119.5 + 1, so the row counts as
        // flat although such a cell can still exist. The other front ends are expected to reduce
        // these rows.
        const bool flat = al + be < ga + 1 || al + ga < be + 1 || be + ga < al + 1;
        crys::niggli_cell_params(a, b, c, al, be, ga);
        if (flat) {
            EXPECT_TRUE(crys::err_crys) << what;
            // On refusal the arguments keep their input values, so the error flag is what tells a
            // refused cell from a reduced one.
            EXPECT_EQ(al, given(4)) << what;
        } else {
            expect_params_near(crys::cell_params6{a, b, c, al, be, ga}, k.reduced, what + " params");
        }
        // The columns of Cr_Orth_cel are the cell vectors a, b and c, so each vector is read down
        // a column. The frame plays no part, as the comparison uses lengths and angles.
        const auto& o = in.Cr_Orth_cel;
        crys::niggli_cell_vect({o(1, 1), o(2, 1), o(3, 1)}, {o(1, 2), o(2, 2), o(3, 2)}, {o(1, 3), o(2, 3), o(3, 3)},
                               nullptr, &from_record);
        expect_params_near(params_of(from_record), k.reduced, what + " vectors");
    }
    // Makes sure that the branch with a matrix was taken by at least 41 of the 65 rows and that
    // the test did not pass through the failure branch alone.
    EXPECT_GT(with_matrix, 40);
}

TEST(NiggliReduction, LimitsAndInputErrors) {
    const keep_crys_state keep;
    // Already reduced: the primitive cell of a cubic F cell.
    crys::crystal_cell_type f = make_cell({4, 4, 4, 90, 90, 90}), prim;
    crys::mat3_sp m;
    crys::get_primitive_cell("F", f, prim, m);
    for (long i = 1; i <= 3; ++i) {
        // The primitive vectors are half face diagonals, 4 / sqrt(2) = 2.828 long and 60 degrees
        // apart.
        EXPECT_NEAR(prim.cell_par(i), 4.0f / std::sqrt(2.0f), 1e-5f);
        EXPECT_NEAR(prim.cell_ang(i), 60.0f, 1e-3f);
    }
    crys::cell_params6 p = params_of(prim);
    const crys::cell_params6 before = p;
    crys::niggli_cell_abc(p);
    for (long i = 1; i <= 6; ++i) EXPECT_NEAR(p(i), before(i), 1e-3f) << i;

    float a = 5, b = 6, c = 7, al = 60, be = 60, ga = 130;
    // 60 + 60 is less than 130, so three such angles cannot meet in a corner. The values are
    // passed by reference and must come back unchanged.
    crys::niggli_cell_params(a, b, c, al, be, ga);
    EXPECT_TRUE(crys::err_crys);
    EXPECT_EQ(crys::err_crys_mess.trimmed(), " The provided angles cannot set a unit cell!");
    EXPECT_EQ(ga, 130.0f);

    crys::init_err_crys();
    // Two equal vectors span no volume, and the reduction is refused before any cell is made.
    crys::niggli_cell_vect({1, 0, 0}, {1, 0, 0}, {0, 0, 1});
    EXPECT_EQ(crys::err_crys_mess.trimmed(), " The three input vectors are nor linearly independent!");

    // A cell that needs 150 passes of the reduction.
    crys::init_err_crys();
    crys::crystal_cell_type red;
    // The lattice is the plain unit cube, as (150,1,0) - 150 (1,0,0) = (0,1,0). It is the number
    // of passes, not the shape, that makes the call fail.
    crys::niggli_cell_vect({1, 0, 0}, {150, 1, 0}, {0, 0, 1}, nullptr, &red);
    EXPECT_EQ(crys::err_crys_mess.trimmed(), " The limit of iterations in Niggli_Cell_NiggliMat has been reached!");

    // Reduced in ten passes, but the matrix (1 0 0; -10 1 0; 0 0 1) lies
    // beyond the search: the reduced cell comes with the failure, not with
    // the unit matrix.
    crys::init_err_crys();
    // The preset unit matrix makes a call that leaves m untouched fail the comparison with zero
    // below.
    m = crys::identity;
    crys::niggli_cell_vect({1, 0, 0}, {10, 1, 0}, {0, 0, 1}, nullptr, &red, &m);
    EXPECT_TRUE(crys::err_crys);
    EXPECT_EQ(m, crys::mat3_sp{});
    for (long i = 1; i <= 3; ++i) {
        // The reduced cell is still delivered: (10,1,0) - 10 (1,0,0) = (0,1,0), which gives the
        // unit cube.
        EXPECT_NEAR(red.cell_par(i), 1.0f, 1e-5f);
        EXPECT_NEAR(red.cell_ang(i), 90.0f, 1e-3f);
    }
}

TEST(ChangesOfCell, PrimitiveCellsAndMatrices) {
    const keep_crys_state keep;
    const crys::crystal_cell_type c = make_cell({5, 6, 7, 90, 100, 90}, "AC");
    crys::crystal_cell_type p;
    crys::mat3_sp m;
    // Blanks and case do not matter, and a symbol that names no centring is treated as primitive:
    // the cell is copied with its frame and the matrix is the unit matrix.
    for (const char* sym : {"P", " p", "x"}) {
        crys::get_primitive_cell(sym, c, p, m);
        EXPECT_EQ(m, crys::identity) << sym;
        EXPECT_EQ(p.Cr_Orth_cel, c.Cr_Orth_cel) << sym;
        EXPECT_EQ(p.CarType.view(), "AC") << sym;
    }
    crys::get_primitive_cell("i", c, p, m);
    // Element (3,1) belongs to the centring vector (1/2 1/2 1/2). A body-centred cell holds two
    // lattice points, so the primitive volume is half.
    EXPECT_EQ(m(3, 1), 0.5f);
    EXPECT_NEAR(p.cell_vol, c.cell_vol / 2, 1e-3f);
    crys::get_primitive_cell("R", make_cell({5, 5, 12, 90, 90, 120}), p, m);
    // The rhombohedral edge is sqrt(a^2/3 + c^2/9) = sqrt(25/3 + 144/9) = 4.933.
    EXPECT_NEAR(p.cell_par(1), std::sqrt(25.0f / 3 + 16.0f), 1e-4f);
    EXPECT_NEAR(p.cell_ang(1), p.cell_ang(3), 1e-3f);
    // The unit matrix keeps the parameters and gives frame CA.
    crys::crystal_cell_type same;
    crys::change_setting_cell(c, crys::identity, same);
    // The starting cell is in frame AC: unlike get_primitive_cell with a primitive symbol, a
    // change of setting does not carry the frame over.
    EXPECT_EQ(same.CarType.view(), "CA");
    for (long i = 1; i <= 3; ++i) EXPECT_NEAR(same.cell_par(i), c.cell_par(i), 1e-5f);
    EXPECT_NEAR(same.cell_ang(2), 100.0f, 1e-3f);
    // Rows (default) against columns ("it").
    const crys::mat3_sp rows{{1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
    crys::crystal_cell_type r1, r2;
    crys::change_setting_cell(c, rows, r1);
    crys::change_setting_cell(c, krsl_math_3d::transpose(rows), r2, "it");
    // The first row (1 1 0) makes the new a equal to a + b. As gamma is 90, its length is sqrt(25
    // + 36) = 7.81.
    EXPECT_NEAR(r1.cell_par(1), std::sqrt(25.0f + 36.0f), 1e-4f);
    // Passing the transpose with "it" must lead to the same numbers as the rows, hence the exact
    // comparison.
    EXPECT_EQ(r1.cell_par, r2.cell_par);
    // From a cell to itself: a matrix of the search that keeps the
    // parameters (for a cell with symmetry not necessarily the unit matrix).
    bool found = false;
    // More than one matrix maps this monoclinic cell onto itself; reversing a and c together, for
    // instance, leaves beta at 100. The matrix is therefore judged by applying it and comparing
    // parameters.
    crys::get_transfm_matrix(c, c, m, found);
    EXPECT_TRUE(found);
    crys::change_setting_cell(c, m, r1);
    for (long i = 1; i <= 3; ++i) EXPECT_NEAR(r1.cell_par(i), c.cell_par(i), 1e-4f);
    EXPECT_NEAR(r1.cell_ang(2), 100.0f, 1e-2f);
    EXPECT_NE(m, crys::identity);  // (-1 0 0; 0 -1 0; 0 0 1) comes first in the search
}

TEST(ZoneAxis, TetragonalCellReciprocalAndDirect) {
    const keep_crys_state keep;
    const crys::crystal_cell_type c = make_cell({4, 4, 9, 90, 90, 90});
    crys::zone_basis_type z;
    bool found = false;
    crys::get_basis_from_uvw(1.0f, {0, 0, 1}, c, z, found);
    EXPECT_TRUE(found);
    // Planes of the zone [001] satisfy hu + kv + lw = l = 0, so the third index of both basis
    // vectors must vanish.
    EXPECT_EQ(z.basis_1(3), 0);
    EXPECT_EQ(z.basis_2(3), 0);
    // Two collinear vectors would satisfy the zone condition too but would not span the zone.
    EXPECT_FALSE(krsl_math_general::co_linear_i(z.basis_1, z.basis_2, 3));
    for (const crys::vec3_i& v : {crys::vec3_i(z.basis_1), crys::vec3_i(z.basis_2)}) {
        int neg = 0;
        for (long i = 1; i <= 3; ++i) neg += v(i) < 0;
        // Limits the signs of the basis vectors: at most one index may be negative, so (-1 -1 0)
        // would fail where (1 1 0) passes.
        EXPECT_LE(neg, 1);
        EXPECT_EQ(std::abs(v(1)) + std::abs(v(2)), 1);  // the shortest: (100) and (010)
    }
    // Axis [1 1 0] in direct mode: the zone holds [001] and [1-10].
    crys::get_basis_from_uvw(10.0f, {-1, -1, 0}, c, z, found, true);
    EXPECT_TRUE(found);
    // The axis was given as (-1 -1 0) and is returned with its sign reversed.
    EXPECT_EQ(z.zone_axis, (crys::vec3_i{1, 1, 0}));
    for (const crys::vec3_i& v : {crys::vec3_i(z.basis_1), crys::vec3_i(z.basis_2)}) EXPECT_EQ(v(1) + v(2), 0);
}

// ---- two-fold axes -------------------------------------------------------------------

namespace {

// One row of the round trip: the starting cell and its centring, then the number of axes, the
// lattice symbol and the message expected at the end.
struct lattice_case {
    std::array<float, 6> conventional;
    const char* centring;
    int ntwo;
    const char* symbol;
    const char* message;
};

} // namespace

// The primitive cell of each Bravais lattice: its number of two-fold axes
// and the conventional cell and lattice symbol built from them.
TEST(TwofoldAxes, EveryBravaisLattice) {
    const keep_crys_state keep;
    // The count alone does not fix the lattice: 9 covers three cubic centrings, and 3 serves both
    // the rhombohedral and the orthorhombic rows. The symbol and message show whether the geometry
    // was used as well. Each cell must be written in the setting and edge order the routine
    // returns, since it is compared edge by edge.
    const lattice_case cases[] = {
        {{5, 5, 5, 90, 90, 90}, "P", 9, "cP", "Cubic, Primitive cell"},
        {{4, 4, 4, 90, 90, 90}, "I", 9, "cI", "Cubic, I-centred cell"},
        {{4, 4, 4, 90, 90, 90}, "F", 9, "cF", "Cubic, F-centred cell"},
        {{3, 3, 5, 90, 90, 120}, "P", 7, "hP", "Hexagonal, Primitive cell"},
        {{5, 5, 17, 90, 90, 120}, "R", 3, "hR", "Rhombohedral, obverse setting cell"},
        {{4, 4, 6, 90, 90, 90}, "P", 5, "tP", "Tetragonal, Primitive cell"},
        {{4, 4, 7, 90, 90, 90}, "I", 5, "tI", "Tetragonal, I-centred cell"},
        {{4, 5, 6, 90, 90, 90}, "P", 3, "oP", "Orthorhombic, Primitive cell"},
        {{4, 5.5f, 6.5f, 90, 90, 90}, "C", 3, "oC", "Orthorhombic, C-centred cell"},
        {{4, 5.5f, 6.5f, 90, 90, 90}, "I", 3, "oI", "Orthorhombic, I-centred cell"},
        {{4, 5.5f, 6.5f, 90, 90, 90}, "F", 3, "oF", "Orthorhombic, F-centred cell"},
        {{5, 6, 7, 90, 100, 90}, "P", 1, "mP", "Monoclinic, primitive cell"},
        {{6, 4, 8, 90, 105, 90}, "C", 1, "mC", "Monoclinic, C-centred cell"},
    };
    for (const lattice_case& k : cases) {
        const std::string what = std::string(k.symbol);
        crys::crystal_cell_type conv = make_cell(k.conventional), prim;
        crys::mat3_sp m;
        // The axis search sees the primitive cell alone, so the centring in the result has to be
        // found again from the axes.
        crys::get_primitive_cell(k.centring, conv, prim, m);
        crys::twofold_axes_type ax;
        crys::get_twofold_axes(prim, 3.0f, ax);
        EXPECT_EQ(ax.ntwo, k.ntwo) << what;
        // The axes are listed by increasing maxes; equal values may follow one another, as in the
        // cubic rows.
        for (long i = 2; i <= ax.ntwo; ++i) EXPECT_LE(ax.maxes(i - 1), ax.maxes(i)) << what;
        crys::crystal_cell_type cell;
        crys::mat3_i t;
        // The output strings are given their width beforehand and are padded with blanks, so the
        // message is trimmed before it is compared.
        std::string message(60, ' '), symbol(2, ' ');
        bool ok = false;
        crys::get_conventional_cell(ax, cell, t, message, ok, symbol);
        EXPECT_TRUE(ok) << what << ": " << message;
        EXPECT_EQ(symbol, k.symbol) << what;
        EXPECT_EQ(krsl_text_records::trim(message), k.message) << what;
        for (long i = 1; i <= 3; ++i) {
            EXPECT_NEAR(cell.cell_par(i), k.conventional[static_cast<std::size_t>(i - 1)], 1e-3f) << what << " " << i;
            // The angles occupy places 3 to 5 of the zero-based array, so i = 1 reads place 3.
            EXPECT_NEAR(cell.cell_ang(i), k.conventional[static_cast<std::size_t>(i + 2)], 1e-2f) << what << " " << i;
        }
        // The volume ties the cell to its centring: taking the primitive cell of an F lattice as
        // the conventional one would make it four times too small.
        EXPECT_NEAR(cell.cell_vol, conv.cell_vol, 1e-3f * conv.cell_vol) << what;
        // A positive determinant keeps the axes right-handed.
        EXPECT_GT(krsl_math_3d::determ_a_i(t), 0) << what;
    }
}

TEST(TwofoldAxes, CubicAxesInOrderAndTriclinicCell) {
    const keep_crys_state keep;
    crys::twofold_axes_type ax;
    crys::get_twofold_axes(make_cell({5, 5, 5, 90, 90, 90}), 3.0f, ax);
    ASSERT_EQ(ax.ntwo, 9);
    // Three axes lie along the edges, of length 5, and six along the face diagonals, of length 5
    // sqrt(2) = 7.071. The shorter ones come first.
    for (long k = 1; k <= 3; ++k) EXPECT_NEAR(ax.maxes(k), 5.0f, 1e-5f);
    for (long k = 4; k <= 9; ++k) EXPECT_NEAR(ax.maxes(k), 5.0f * std::sqrt(2.0f), 1e-4f);
    EXPECT_EQ(ax.tol, 3.0f);

    crys::get_twofold_axes(make_cell({5.1f, 6.3f, 7.2f, 81, 97, 103}), 3.0f, ax);
    EXPECT_EQ(ax.ntwo, 0);
    crys::crystal_cell_type cell;
    crys::mat3_i t;
    std::string message(40, ' ');
    // Starts as true so that the refusal has to be written by the call.
    bool ok = true;
    crys::get_conventional_cell(ax, cell, t, message, ok);
    EXPECT_FALSE(ok);
    // With no axis there is nothing to build a cell from; the message ends with the count in a
    // field of four characters.
    EXPECT_EQ(krsl_text_records::trim(message), "Wrong number of two-fold axes!   0");
}

TEST(TwofoldAxes, MonoclinicCellHasObtuseBeta) {
    const keep_crys_state keep;
    crys::twofold_axes_type ax;
    crys::get_twofold_axes(make_cell({5, 6, 7, 90, 80, 90}), 3.0f, ax);
    ASSERT_EQ(ax.ntwo, 1);
    // The first index of dtw is the component and the second the axis, so the single axis found
    // has b component 1.
    EXPECT_EQ(ax.dtw(2, 1), 1);
    crys::crystal_cell_type cell;
    crys::mat3_i t;
    std::string message(40, ' '), symbol(2, ' ');
    bool ok = false;
    crys::get_conventional_cell(ax, cell, t, message, ok, symbol);
    EXPECT_TRUE(ok);
    EXPECT_GE(cell.cell_ang(2), 90.0f);
    // Reversing one of the two axes perpendicular to b changes beta from 80 to 180 - 80 = 100
    // without changing the lattice.
    EXPECT_NEAR(cell.cell_ang(2), 100.0f, 1e-3f);
}

TEST(CrystalFamily, ByTheParameters) {
    const keep_crys_state keep;
    struct row {
        std::array<float, 6> p;
        const char* family;
        const char* symbol;
        const char* system;
    };
    // Family and system differ in one row: equal edges with three angles of 80 belong to the
    // hexagonal family but the trigonal system. The edges count as well as the angles: with angles
    // 80, 80, 100 the cell is monoclinic for a = b and triclinic otherwise.
    const row rows[] = {
        {{5, 5, 5, 90, 90, 90}, "Cubic", "c", "Cubic"},
        {{5, 5, 7, 90, 90, 120}, "Hexagonal", "h", "Hexagonal"},
        {{5, 6, 7, 90, 100, 90}, "Monoclinic", "m", "Monoclinic"},
        {{5, 5, 5, 80, 80, 80}, "Hexagonal", "h", "Trigonal"},
        {{5, 5, 7, 90, 90, 90}, "Tetragonal", "t", "Tetragonal"},
        {{5, 6, 7, 90, 90, 90}, "Orthorhombic", "o", "Orthorhombic"},
        {{5, 6, 7, 90, 90, 100}, "Monoclinic", "m", "Monoclinic"},
        {{5, 5, 7, 80, 80, 100}, "Monoclinic", "m", "Monoclinic"},  // a = b, alpha = beta: a two-fold axis along a - b
        {{5, 6, 7, 80, 80, 100}, "Triclinic", "a", "Triclinic"},    // no lattice symmetry
        {{5, 6, 7, 80, 90, 90}, "Triclinic", "a", "Triclinic"},
    };
    for (const row& r : rows) {
        crys::init_err_crys();
        std::string f(12, ' '), s(1, ' '), y(12, ' ');
        crys::get_cryst_family(make_cell(r.p), f, s, y);
        EXPECT_FALSE(crys::err_crys) << r.family;
        EXPECT_EQ(krsl_text_records::trim(f), r.family) << r.p[3] << " " << r.p[5];
        EXPECT_EQ(s, r.symbol);
        EXPECT_EQ(krsl_text_records::trim(y), r.system);
    }
    // These parameters fit none of the accepted patterns: a = c instead of a = b with right
    // angles, three equal oblique angles with unequal edges, 120 degrees with a different from b,
    // and alpha = gamma beside another beta.
    for (const std::array<float, 6> bad : {std::array<float, 6>{5, 6, 5, 90, 90, 90}, std::array<float, 6>{5, 6, 7, 80, 80, 80},
                                           std::array<float, 6>{5, 6, 7, 90, 90, 120}, std::array<float, 6>{5, 6, 7, 80, 95, 80}}) {
        crys::init_err_crys();
        // Filled with x so that the blank family name expected after an error must come from the
        // call.
        std::string f(12, 'x'), s(1, 'x'), y(12, 'x');
        crys::get_cryst_family(make_cell(bad), f, s, y);
        EXPECT_TRUE(crys::err_crys);
        EXPECT_EQ(crys::err_crys_mess.trimmed(), " Error obtaining Crystal Familiy");
        EXPECT_EQ(krsl_text_records::trim(f), "");
    }
}
