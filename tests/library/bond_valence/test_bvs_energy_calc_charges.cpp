// krsl_bvs_energy_calc: the Ewald sum and the formal charges.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bond_valence/KRSL_BVS_Energy_Calc.h"
#include "crystal/KRSL_Atom_TypeDef.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "library/test_support.h"
#include "math/KRSL_Math_General.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"

namespace bvc = krsl_bvs_energy_calc;
namespace crys = krsl_crystal_metrics;
namespace symm = krsl_crystallographic_symmetry;
namespace atd = krsl_atom_typedef;
namespace ktr = krsl_text_records;
namespace mg = krsl_math_general;
using krsl_math_3d::mat3_sp;
using krsl_math_3d::vec3_sp;

namespace {

// Turns charge squared over a distance in A into eV. Both reference sums and the Madelung checks
// use it, so a different constant inside the tested routine shows up as an energy error in
// proportion to it.
constexpr double coulomb_k = 14.39963977;

// Position in fractions of the cell axes and charge in electron units; the reference sums make the
// position Cartesian themselves.
struct charge_point {
    float x, y, z, q;
};

// Fills a cell record directly from the points, with no space group or atom list involved, so the
// Ewald tests depend only on the coordinates and charges given.
void charges_cell(atd::atoms_cell_type& ac, const std::vector<charge_point>& pts) {
    atd::allocate_atoms_cell(static_cast<int>(pts.size()), 1, 0.0f, ac);
    ac.nat = static_cast<int>(pts.size());
    for (int i = 1; i <= ac.nat; ++i) {
        // The record counts its atoms from 1 and the vector from 0, hence the shift by one.
        const charge_point& p = pts[static_cast<std::size_t>(i - 1)];
        ac.xyz(1, i) = p.x;
        ac.xyz(2, i) = p.y;
        ac.xyz(3, i) = p.z;
        ac.charge(i) = p.q;
    }
}

// Energy per atom in eV as the tested routine gives it. The cell supplies both the
// orthogonalisation matrix and the volume, so the two cannot disagree.
double ewald_of(const crys::crystal_cell_type& cell, const std::vector<charge_point>& pts) {
    atd::atoms_cell_type ac;
    charges_cell(ac, pts);
    mat3_sp lat;
    for (long r = 1; r <= 3; ++r)
        for (long c = 1; c <= 3; ++c) lat(r, c) = cell.Cr_Orth_cel(r, c);
    // A start value that no test expects: if ewald returned without writing its result, even the
    // zero-charge check would fail.
    double e = -99.0;
    bvc::ewald(lat, cell.cell_vol, ac, e);
    return e;
}

crys::crystal_cell_type cell_of(float a, float b, float c, float al, float be, float ga) {
    crys::crystal_cell_type cell;
    crys::set_crystal_cell(vec3_sp{a, b, c}, vec3_sp{al, be, ga}, cell);
    return cell;
}

// An independent sum of the same energy, in double precision, with another
// splitting (0.3 / A) and wider cut-offs: the result does not depend on the
// splitting.
double ewald_reference(const crys::crystal_cell_type& cell, const std::vector<charge_point>& pts, double al = 0.3) {
    // With these cut-offs the dropped terms are negligible for both splittings used here. At 0.3
    // the real part ends at erfc(5.4), about 2e-14, and the reciprocal part at exp(-44); at 0.4
    // the latter is exp(-25), about 1e-11. A much larger or smaller splitting would need other
    // cut-offs.
    const double rcut = 18.0, kcut = 4.0;
    double A[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) A[r][c] = cell.Cr_Orth_cel(r + 1, c + 1);
    const double vol = cell.cell_vol;
    const int n = static_cast<int>(pts.size());
    // Cartesian positions in A; the columns of A are the cell axes.
    std::vector<std::array<double, 3>> r(n);
    for (int i = 0; i < n; ++i)
        for (int m = 0; m < 3; ++m) r[i][m] = A[m][0] * pts[i].x + A[m][1] * pts[i].y + A[m][2] * pts[i].z;
    double B[3][3];  // reciprocal vectors (with 2 pi) as columns
    // Component m of cell axis j.
    auto col = [&](int j, int m) { return A[m][j]; };
    for (int j = 0; j < 3; ++j) {
        // The other two axes in cyclic order, so that reciprocal vector j is 2 pi times their
        // cross product over the volume. For j = 0 this is b x c, for j = 1 it is c x a.
        const int p = (j + 1) % 3, q = (j + 2) % 3;
        for (int m = 0; m < 3; ++m) {
            const int m1 = (m + 1) % 3, m2 = (m + 2) % 3;
            B[m][j] = 2 * M_PI * (col(p, m1) * col(q, m2) - col(p, m2) * col(q, m1)) / vol;
        }
    }
    // Ranges from the plane spacings of the lattice and of the reciprocal lattice.
    int nr[3], nk[3];
    for (int j = 0; j < 3; ++j) {
        double bl = 0, al2 = 0;
        for (int m = 0; m < 3; ++m) {
            bl += B[m][j] * B[m][j];
            al2 += A[m][j] * A[m][j];
        }
        // The length of reciprocal vector j over 2 pi is the inverse spacing of the lattice
        // planes, so this counts the planes within rcut. The extra cell covers atoms whose
        // fractions differ by up to one. For a cubic axis of 5.64 A: 18 / 5.64 = 3.19, cut to 3,
        // plus 1 gives 4.
        nr[j] = static_cast<int>(rcut * std::sqrt(bl) / (2 * M_PI)) + 1;
        // The same count with the roles swapped: index j of a reciprocal vector is its product
        // with axis j over 2 pi, so it cannot exceed kcut times the axis length over 2 pi. The 40
        // A axis gives 25.46, hence 26, while a 3 A axis gives 2.
        nk[j] = static_cast<int>(kcut * std::sqrt(al2) / (2 * M_PI)) + 1;
    }
    double real = 0, rec = 0, self = 0;
    for (int i = 0; i < n; ++i) {
        self += pts[i].q * pts[i].q;
        for (int j = 0; j < n; ++j)
            for (int t1 = -nr[0]; t1 <= nr[0]; ++t1)
                for (int t2 = -nr[1]; t2 <= nr[1]; ++t2)
                    for (int t3 = -nr[2]; t3 <= nr[2]; ++t3) {
                        // Only the ion itself in the home cell is left out, where the distance is
                        // zero. Its images in other cells stay in, and they are the entire real
                        // part when there is one atom.
                        if (i == j && !t1 && !t2 && !t3) continue;
                        double d2 = 0;
                        for (int m = 0; m < 3; ++m) {
                            const double x = r[j][m] - r[i][m] + t1 * A[m][0] + t2 * A[m][1] + t3 * A[m][2];
                            d2 += x * x;
                        }
                        // The index ranges span a parallelepiped; this trims it to a sphere, so
                        // the cut does not depend on the shape of the cell.
                        if (d2 > rcut * rcut) continue;
                        const double d = std::sqrt(d2);
                        // The loops meet a pair once from either end, which the factor 0.5 in the
                        // return value makes good.
                        real += pts[i].q * pts[j].q * std::erfc(al * d) / d;
                    }
    }
    for (int h1 = -nk[0]; h1 <= nk[0]; ++h1)
        for (int h2 = -nk[1]; h2 <= nk[1]; ++h2)
            for (int h3 = -nk[2]; h3 <= nk[2]; ++h3) {
                double k[3], k2 = 0;
                for (int m = 0; m < 3; ++m) {
                    k[m] = h1 * B[m][0] + h2 * B[m][1] + h3 * B[m][2];
                    k2 += k[m] * k[m];
                }
                // For h1 = h2 = h3 = 0 the length is exactly zero and the term would be 0/0 for a
                // neutral cell. Leaving it out is right for a neutral cell; for a charged one the
                // result then depends on the splitting.
                if (k2 == 0 || k2 > kcut * kcut) continue;
                double c = 0, s = 0;
                for (int i = 0; i < n; ++i) {
                    const double kr = k[0] * r[i][0] + k[1] * r[i][1] + k[2] * r[i][2];
                    c += pts[i].q * std::cos(kr);
                    s += pts[i].q * std::sin(kr);
                }
                // The squared modulus of the structure factor, built from its cosine and sine
                // parts. Both k and -k are visited, so the prefactor below needs no further
                // doubling.
                rec += std::exp(-k2 / (4 * al * al)) / k2 * (c * c + s * s);
            }
    // The self term removes the interaction of an ion with its own screening charge, which the
    // reciprocal part includes. Division by n makes the result an energy per atom, as the tested
    // routine returns it.
    return coulomb_k * (0.5 * real + 2 * M_PI / vol * rec - al / std::sqrt(M_PI) * self) / n;
}

}  // namespace

// Madelung constants of rock salt and caesium chloride: E = -M k / (2 r0) per atom.
TEST(BVSEwald, MadelungConstantsOfNaClAndCsCl) {
    const crys::crystal_cell_type nacl = cell_of(5.64f, 5.64f, 5.64f, 90, 90, 90);
    std::vector<charge_point> rs;
    const float f[4][3] = {{0, 0, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}};
    // Four face-centring positions, each with a cation and an anion half a cell further along x,
    // make the 8 ions of the cell. Two anions land on x = 1.0, so coordinates on the far cell face
    // are covered as well.
    for (const auto& p : f) {
        rs.push_back({p[0], p[1], p[2], 1.0f});
        rs.push_back({p[0] + 0.5f, p[1], p[2], -1.0f});
    }
    const double e_nacl = ewald_of(nacl, rs);
    // Solves E = -M k / (2 r0) for M with r0 = 5.64 / 2 = 2.82 A. The energy behind it is about
    // -4.462 eV per atom.
    EXPECT_NEAR(-e_nacl * 2.0 * 2.82 / coulomb_k, 1.747565, 2e-5);
    const crys::crystal_cell_type cscl = cell_of(4.12f, 4.12f, 4.12f, 90, 90, 90);
    const double e_cscl = ewald_of(cscl, {{0, 0, 0, 1.0f}, {0.5f, 0.5f, 0.5f, -1.0f}});
    // Half the body diagonal, the distance from the corner ion to the one in the centre: about
    // 3.568 A.
    const double r0 = 4.12 * std::sqrt(3.0) / 2.0;
    EXPECT_NEAR(-e_cscl * 2.0 * r0 / coulomb_k, 1.762675, 2e-5);
}

// Covers inputs where a shortcut in the sum could go wrong: no charge, another atom order, a skew
// cell, a single ion, one very long axis and an empty cell.
TEST(BVSEwald, ZeroChargesOrderAndSingleAtom) {
    const crys::crystal_cell_type cell = cell_of(5.1f, 6.3f, 7.2f, 80, 95, 100);
    // Exact equality holds because the energy is built from products of charges, which are zero
    // here whatever the distances.
    EXPECT_EQ(ewald_of(cell, {{0.1f, 0.2f, 0.3f, 0}, {0.6f, 0.1f, 0.8f, 0}}), 0.0);
    // The charges 2 - 1 - 1.5 + 0.5 add up to zero, which the comparison with another splitting
    // below requires.
    const std::vector<charge_point> pts = {
        {0.1f, 0.2f, 0.3f, 2}, {0.6f, 0.1f, 0.8f, -1}, {0.35f, 0.7f, 0.45f, -1.5f}, {0.8f, 0.55f, 0.1f, 0.5f}};
    const std::vector<charge_point> rev(pts.rbegin(), pts.rend());
    const double e = ewald_of(cell, pts);
    // Reversed atoms are summed in another order, so only rounding may differ; hence a relative
    // tolerance instead of equality.
    EXPECT_NEAR(ewald_of(cell, rev), e, 1e-5 * std::fabs(e));
    // A neutral cell of low symmetry against the independent sum.
    EXPECT_NEAR(e, ewald_reference(cell, pts), 2e-4);
    // One atom: its images make the real-space part.  A charged cell has no
    // neutralising background, so its value belongs to the splitting 0.4 / A.
    const std::vector<charge_point> one = {{0.2f, 0.3f, 0.4f, 1.0f}};
    EXPECT_NEAR(ewald_of(cell, one), ewald_reference(cell, one, 0.4), 2e-4);
    // A long axis: the value does not depend on the ranges it gives.
    const crys::crystal_cell_type lng = cell_of(3.0f, 3.2f, 40.0f, 90, 90, 90);
    // The charges cancel in pairs that lie close along the long axis: 0.03 of 40 A is 1.2 A and
    // 0.02 is 0.8 A.
    const std::vector<charge_point> slab = {{0, 0, 0.1f, 1}, {0.5f, 0.5f, 0.13f, -1}, {0.2f, 0.7f, 0.6f, 2}, {0.7f, 0.2f, 0.62f, -2}};
    EXPECT_NEAR(ewald_of(lng, slab), ewald_reference(lng, slab), 2e-4);
    // No atom: 0.
    atd::atoms_cell_type empty;
    // Starting from -1 shows that ewald writes the zero itself. With no atom, a division by the
    // number of atoms would have a zero divisor.
    double z = -1.0;
    bvc::ewald(mat3_sp{}, 100.0f, empty, z);
    EXPECT_EQ(z, 0.0);
}

// The same energy as a plain Coulomb sum over cubes of (2L+1)^3 whole cells,
// without any splitting.  For a neutral cell whose charges have no dipole
// (here placed in pairs about the cell centre) the cube sums approach the
// lattice energy as 1/L^2; two cubes are extrapolated (Richardson).
TEST(BVSEwald, NeutralCellAgainstADirectSum) {
    const crys::crystal_cell_type cell = cell_of(5.1f, 6.3f, 7.2f, 80, 95, 100);
    // The second point of each pair is 1 minus the first in all three fractions and carries the
    // same charge, so the dipole about the centre vanishes. The total is 2 + 2 - 4 = 0. Changing
    // one point without its partner would break the 1/L^2 convergence.
    const std::vector<charge_point> pts = {{0.1f, 0.2f, 0.3f, 2},    {0.9f, 0.8f, 0.7f, 2},
                                           {0.6f, 0.1f, 0.8f, -1},   {0.4f, 0.9f, 0.2f, -1},
                                           {0.35f, 0.7f, 0.45f, -1}, {0.65f, 0.3f, 0.55f, -1}};
    double A[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) A[r][c] = cell.Cr_Orth_cel(r + 1, c + 1);
    const std::size_t n = pts.size();
    std::vector<std::array<double, 3>> r(n);
    for (std::size_t i = 0; i < n; ++i)
        for (int m = 0; m < 3; ++m)
            r[i][m] = A[m][0] * double(pts[i].x) + A[m][1] * double(pts[i].y) + A[m][2] * double(pts[i].z);
    // Sums whole cells, so any cube is neutral. L = 40 already means 81^3 = 531441 cells with 36
    // ordered pairs each, and the cost grows as L^3.
    auto cube_sum = [&](int L) {
        double e = 0.0;
        for (int t1 = -L; t1 <= L; ++t1)
            for (int t2 = -L; t2 <= L; ++t2)
                for (int t3 = -L; t3 <= L; ++t3) {
                    double t[3];
                    for (int m = 0; m < 3; ++m) t[m] = t1 * A[m][0] + t2 * A[m][1] + t3 * A[m][2];
                    for (std::size_t i = 0; i < n; ++i)
                        for (std::size_t j = 0; j < n; ++j) {
                            if (i == j && !t1 && !t2 && !t3) continue;
                            double d2 = 0.0;
                            for (int m = 0; m < 3; ++m) {
                                const double x = r[j][m] - r[i][m] + t[m];
                                d2 += x * x;
                            }
                            e += double(pts[i].q) * double(pts[j].q) / std::sqrt(d2);
                        }
                }
        return coulomb_k * 0.5 * e / double(n);
    };
    const double e20 = cube_sum(20), e40 = cube_sum(40);
    // With an error C / L^2 the two sums are E + C/400 and E + C/1600. Four times the second less
    // the first is 3E, the error terms cancelling.
    const double direct = (4.0 * e40 - e20) / 3.0;
    // The extrapolation is good to about 1e-5 eV; the cube sum alone is not.
    EXPECT_GT(std::fabs(e40 - direct), 1e-4);
    // The check above puts the larger cube more than 1e-4 from the extrapolated value, so this
    // tolerance is one that the bare cube sum could not meet.
    EXPECT_NEAR(ewald_of(cell, pts), direct, 5e-5);
}

// ---- formal charges ------------------------------------------------------------------------------

namespace {

// An atom site as a test writes it. The two texts are plain pointers, not copies: the strings
// behind them must live and stay in place until fc_make has read them.
struct fc_atom {
    const char* label;
    const char* symbol;
    float x, y, z;
    // Number of equivalent positions of the site in the full cell, as a test states it; one of the
    // failure cases gives a wrong number on purpose.
    int mult;
};

struct fc_structure {
    crys::crystal_cell_type cell;
    symm::space_group_type spg;
    atd::atom_list_type atoms;
};

// Builds the cell, the space group and the atom list that set_formal_charges takes. It returns
// void because the ASSERT inside it needs that.
void fc_make(fc_structure& s, const char* group, float a, float b, float c, float al, float be, float ga,
             const std::vector<fc_atom>& at, const std::vector<float>& occ_factor = {}) {
    crys::set_crystal_cell(vec3_sp{a, b, c}, vec3_sp{al, be, ga}, s.cell);
    symm::set_spacegroup(group, s.spg);
    // A failed ASSERT leaves only this helper, not the calling test; the test then goes on with a
    // structure that has received no atoms.
    ASSERT_FALSE(symm::err_symm) << group;
    atd::allocate_atom_list(static_cast<int>(at.size()), s.atoms);
    for (std::size_t i = 0; i < at.size(); ++i) {
        atd::atom_type& t = s.atoms.atoms(static_cast<long>(i) + 1);
        t.label = at[i].label;
        t.chem_symbol = at[i].symbol;
        t.x = vec3_sp{at[i].x, at[i].y, at[i].z};
        t.mult = at[i].mult;
        // A list shorter than the atoms, such as the empty default, leaves the remaining sites
        // fully occupied.
        const float f = i < occ_factor.size() ? occ_factor[i] : 1.0f;
        // Occupancy as a fraction of the general position: a full site of 4 positions in F m -3 m,
        // where a general position has 192, gets 4 / 192 = 0.0208. A half-filled site gets half
        // its value.
        t.occ = f * static_cast<float>(at[i].mult) / static_cast<float>(s.spg.multiplicity);
        // A charge that no case can produce. The failure tests look for it to prove that nothing
        // was written, and the successful ones that it was replaced.
        t.charge = 99.0f;
    }
}

// Runs the charge routine with its report sent to a file in the test folder and hands the report
// back as lines, so tests can check both the charges and the text.
class BVSFormalCharges : public krsl_test::folder_test {
protected:
    std::vector<std::string> run(fc_structure& s) {
        const int lun = ktr::find_free_unit();
        ktr::open_unit(lun, path("charges.out"), "replace", "rewind", "formatted", "write");
        bvc::set_formal_charges(s.spg, s.cell, s.atoms, std::nullopt, lun);
        // The unit has to be closed before the file is read, or the end of the report could still
        // be in a buffer.
        ktr::close_unit(lun);
        return krsl_test::lines_of(krsl_test::slurp(path("charges.out")));
    }
    // Failure output only: the brackets make leading and trailing blanks visible.
    static std::string joined(const std::vector<std::string>& lines) {
        std::string t;
        for (const std::string& l : lines) t += "[" + l + "]\n";
        return t;
    }
    // Compares whole lines, blanks included, so a shift of one column in the report counts as
    // absent.
    static bool has(const std::vector<std::string>& lines, const std::string& l) {
        return std::find(lines.begin(), lines.end(), l) != lines.end();
    }
};

// The sites of the magnetite example file (ATOM lines: label, species, x, y, z).
std::vector<fc_atom> magnetite_sites(std::vector<std::string>& store) {
    // If the file cannot be opened the loop does not run and the result is empty; the caller's
    // check for three sites then reports it.
    std::ifstream in(KRSL_QUELMARK_DIR "/examples/fe3o4.inf");
    std::vector<fc_atom> atoms;
    std::string line;
    store.clear();
    // Label and symbol go in by turns, at 2i and 2i + 1. The returned sites point into these
    // strings, so the caller must keep the vector alive and unchanged while it uses them.
    store.reserve(16);
    std::vector<std::array<float, 3>> xs;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string key, label, species;
        float x, y, z;
        if (!(w >> key) || key != "ATOM") continue;
        w >> label >> species >> x >> y >> z;
        store.push_back(label);
        // Cuts the species at the first digit or sign, so Fe+3 becomes Fe. Without either, the
        // whole text is kept.
        store.push_back(species.substr(0, species.find_first_of("0123456789+-")));
        xs.push_back({x, y, z});
    }
    // Multiplicities of Fd-3m (origin at the centre): 8a, 16d, 32e.
    const int mult[3] = {8, 16, 32};
    for (std::size_t i = 0; i < xs.size() && i < 3; ++i)
        atoms.push_back({store[2 * i].c_str(), store[2 * i + 1].c_str(), xs[i][0], xs[i][1], xs[i][2], mult[i]});
    return atoms;
}

}  // namespace

TEST_F(BVSFormalCharges, ChargesOfSimpleCompounds) {
    struct fc_case {
        const char* name;
        const char* group;
        float cell[6];
        std::vector<fc_atom> atoms;
        // Expected charges in atom order. They balance over the site multiplicities: for MgAl2O4,
        // 8 x 2 + 16 x 3 - 32 x 2 = 0. The two purely metallic cases expect zero, and the symbols
        // MG and al show that letter case does not matter.
        std::vector<float> charges;
        bool warning;
    } cases[] = {
        {"NaCl", "F m -3 m", {5.64f, 5.64f, 5.64f, 90, 90, 90}, {{"Na", "Na", 0, 0, 0, 4}, {"Cl", "Cl", 0.5f, 0.5f, 0.5f, 4}}, {1, -1}, false},
        {"TiO2", "P 42/m n m", {4.594f, 4.594f, 2.959f, 90, 90, 90}, {{"Ti", "Ti", 0, 0, 0, 2}, {"O", "O", 0.3048f, 0.3048f, 0, 4}}, {4, -2}, false},
        {"MgAl2O4", "F d -3 m", {8.08f, 8.08f, 8.08f, 90, 90, 90},
         {{"Mg", "MG", 0.125f, 0.125f, 0.125f, 8}, {"Al", "al", 0.5f, 0.5f, 0.5f, 16}, {"O1", "O", 0.2624f, 0.2624f, 0.2624f, 32}}, {2, 3, -2}, false},
        {"Cu", "F m -3 m", {3.61f, 3.61f, 3.61f, 90, 90, 90}, {{"Cu1", "Cu", 0, 0, 0, 4}}, {0}, false},
        {"LiMg", "P m -3 m", {3.4f, 3.4f, 3.4f, 90, 90, 90}, {{"Li", "Li", 0, 0, 0, 1}, {"Mg", "Mg", 0.5f, 0.5f, 0.5f, 1}}, {0, 0}, false},
    };
    for (auto& c : cases) {
        fc_structure s;
        fc_make(s, c.group, c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5], c.atoms);
        // The tolerance is state shared by the whole math module. The exact comparison after the
        // run makes sure the routine leaves it as the caller had it.
        const float tol_before = mg::epss_val();
        const std::vector<std::string> lines = run(s);
        EXPECT_FALSE(bvc::err_char) << c.name << ": " << bvc::err_char_mess.view();
        EXPECT_FALSE(bvc::warn_char) << c.name;
        EXPECT_EQ(mg::epss_val(), tol_before) << c.name;
        for (std::size_t i = 0; i < c.charges.size(); ++i)
            EXPECT_EQ(s.atoms.atoms(static_cast<long>(i) + 1).charge, c.charges[i]) << c.name << " atom " << i + 1;
        EXPECT_EQ(has(lines, " => WARNING: Non-integer valences found"), c.warning) << c.name;
    }
}

// Magnetite: no neutral integer combination; Fe takes 8/3 in every
// solution, which are all equivalent, with the warning.
TEST_F(BVSFormalCharges, MagnetiteFromTheExampleFile) {
    std::vector<std::string> store;
    const std::vector<fc_atom> sites = magnetite_sites(store);
    // Stops here if the file gave fewer sites, since the checks below address atoms 1 to 3.
    ASSERT_EQ(sites.size(), 3u);
    fc_structure s;
    fc_make(s, "F d -3 m", 8.396f, 8.396f, 8.396f, 90, 90, 90, sites);
    const std::vector<std::string> lines = run(s);
    ASSERT_FALSE(bvc::err_char) << bvc::err_char_mess.view();
    // The 8 + 16 = 24 iron atoms of the cell balance 32 oxide ions of -2, so each carries 64 / 24
    // = 8/3.
    EXPECT_NEAR(s.atoms.atoms(1).charge, 8.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(s.atoms.atoms(2).charge, 8.0f / 3.0f, 1e-5f);
    EXPECT_EQ(s.atoms.atoms(3).charge, -2.0f);
    EXPECT_EQ(s.atoms.atoms(1).chem_symbol.view(), "Fe");
    // fc_make does not set the atomic number, so the 26 must come from the routine.
    EXPECT_EQ(s.atoms.atoms(1).z, 26);
    EXPECT_TRUE(has(lines, "    No solution found with integer valences "));
    EXPECT_TRUE(has(lines, "    Trying solutions with non-integer valences (mixed valence)"));
    // Valences in brackets are the reported but unusual ones; the others are the usual ones.
    EXPECT_TRUE(has(lines, "      Fe  ( 1)    2     3   ( 4)  ( 5)    6")) << joined(lines);
    EXPECT_TRUE(has(lines, "      O    -2"));
    EXPECT_TRUE(has(lines, "             6 solutions found"));
    EXPECT_TRUE(has(lines, "             0 solutions with usual formal charges (penalty = 0)"));
    EXPECT_TRUE(has(lines, "      6 equivalent solutions found."));
    EXPECT_TRUE(has(lines, "        final solution = average of equivalent solutions"));
    EXPECT_TRUE(has(lines, " => WARNING: Non-integer valences found"));
    // Two iron sites but one Fe column: the table goes by element, not by atom.
    EXPECT_TRUE(has(lines, "       Fe       O   Energy (eV/atom) Penalty"));
    // The warning about non-integer valences belongs to the report alone; the module's warning
    // flag stays down.
    EXPECT_FALSE(bvc::warn_char);
}

// The report of rock salt as text, from the banner to the final table.
TEST_F(BVSFormalCharges, ReportOfRockSalt) {
    fc_structure s;
    fc_make(s, "F m -3 m", 5.64f, 5.64f, 5.64f, 90, 90, 90, {{"Na1", "Na", 0, 0, 0, 4}, {"Cl1", "Cl", 0.5f, 0.5f, 0.5f, 4}});
    const std::vector<std::string> lines = run(s);
    ASSERT_FALSE(bvc::err_char);
    std::vector<std::string> body;
    for (std::size_t i = 12; i < lines.size(); ++i) body.push_back(lines[i]);
    const double e = -1.747565 * coulomb_k / (2.0 * 2.82);
    // Two charges, the energy to three decimals and a penalty of 0. The expected value is -4.462,
    // worked out from the Madelung constant and not from the tested sum.
    const std::string row = "     1.00    -1.00         " + ktr::format("(f8.3,i9)", e, 0);
    const std::vector<std::string> want = {
        "    Space Group Number: 225",
        "    Space Group Symbol: " + std::string(s.spg.hm_symbol.view()),
        "",
        " => Number of elements found:  2",
        "",
        " => Searching ions that can be anions....",
        "",
        "    ----------------",
        "    Anion candidates",
        "    ----------------",
        "    Na1          YES",
        "    Cl1          YES",
        "    ----------------",
        "",
        " => Computing first neighbor distance, needed to define cations and anions...",
        "",
        "    -----------------------",
        "    First neighbor distance",
        "    -----------------------",
        "    Na1   Cl1         2.820",
        "    Cl1   Na1         2.820",
        "    -----------------------",
        "",
        " => Anion / Cation assignment....",
        "",
        "    ----------------",
        "    Anions / Cations",
        "    ----------------",
        "    Na1       CATION",
        "    Cl1        ANION",
        "    ----------------",
        "",
        " => Extracting valences from Oxidation States Table....",
        "",
        "    ----------------------------------------------",
        "    Ion, Usual / (Reported) valences",
        "    ----------------------------------------------",
        "      Na    1",
        "      Cl   -1",
        "    ----------------------------------------------",
        "",
        " => Searching for combinations that fulfill the electroneutrality rule...",
        "",
        "             1 solutions found",
        "             1 solutions with usual formal charges (penalty = 0)",
        "",
        " => Computing energies...",
        "",
        "     " + std::string(39, '-'),
        "       Na       Cl  Energy (eV/atom) Penalty",
        "     " + std::string(39, '-'),
        row,
        "     " + std::string(39, '-'),
        ""};
    // Comparing the vectors as wholes also catches missing, extra or reordered lines, which a
    // search for single lines would not.
    EXPECT_EQ(body, want) << joined(body);
    EXPECT_EQ(lines[3], "             ====== FORMAL CHARGES ======");
    EXPECT_EQ(lines[8].substr(0, 7), "      (");
    EXPECT_EQ(lines[8].substr(lines[8].size() - 24), "KSR, version: July 2018)");
}

// Failures, each with its message; the charges stay as they were and the
// tolerance is the caller's again.
TEST_F(BVSFormalCharges, FailuresAsATable) {
    // Each row breaks one condition. Na is given 8 positions where its site has 4; Xx is no
    // element; in the 9 A cell the ions are 7.8 A apart; O1 and O2 are 0.24 x 5 = 1.2 A apart; and
    // Na +1 with O -2, one to one, cannot balance and has no transition element to take a mixed
    // valence.
    struct fail_case {
        const char* name;
        const char* group;
        float a;
        std::vector<fc_atom> atoms;
        const char* message;
        const char* line;  // a line of the report, or ""
    } cases[] = {
        {"multiplicity", "F m -3 m", 5.64f, {{"Na", "Na", 0, 0, 0, 8}, {"Cl", "Cl", 0.5f, 0.5f, 0.5f, 4}},
         "Error in multiplicities. Check space group (or increase epsg)", ""},
        {"unknown element", "F m -3 m", 5.64f, {{"Na", "Na", 0, 0, 0, 4}, {"X1", "Xx", 0.5f, 0.5f, 0.5f, 4}},
         " => Unknown chemical element of atom: X1 (symbol \"Xx\"). Unable to set charges", ""},
        {"isolated", "P 1", 9.0f, {{"Na", "Na", 0, 0, 0, 1}, {"Cl", "Cl", 0.5f, 0.5f, 0.5f, 1}},
         " => Error! Coordination for atom: Na is zero. Increase Dmax!", ""},
        {"peroxide", "P 1", 5.0f, {{"O1", "O", 0, 0, 0, 1}, {"O2", "O", 0.24f, 0, 0, 1}, {"Na", "Na", 0.5f, 0.5f, 0, 1}},
         " => Error in first-neighbor:  Cation-Cation or Anion-Anion first-neighbor pairs have been found",
         " => Error! The pair O1-O2 is an ANION-ANION pair"},
        {"no transition element", "P m -3 m", 4.0f, {{"Na", "Na", 0, 0, 0, 1}, {"O", "O", 0.5f, 0.5f, 0.5f, 1}},
         " => No transition / earth-rare ion found. Unable to set charges", "    No solution found with integer valences "},
    };
    for (auto& c : cases) {
        fc_structure s;
        fc_make(s, c.group, c.a, c.a, c.a, 90, 90, 90, c.atoms);
        const float tol_before = mg::epss_val();
        const std::vector<std::string> lines = run(s);
        EXPECT_TRUE(bvc::err_char) << c.name;
        // Most of the expected texts begin with a blank, so trimming may only take off the padding
        // at the end.
        EXPECT_EQ(bvc::err_char_mess.trimmed(), c.message) << c.name;
        EXPECT_EQ(mg::epss_val(), tol_before) << c.name;
        for (int i = 1; i <= s.atoms.natoms; ++i) EXPECT_EQ(s.atoms.atoms(i).charge, 99.0f) << c.name;
        if (*c.line) { EXPECT_TRUE(has(lines, c.line)) << c.name; }
    }
    // A structure that passes after a failure succeeds.
    fc_structure ok;
    // The error flag is module state left set by the last failing row. Only a run that clears it
    // at its start can pass here.
    fc_make(ok, "F m -3 m", 5.64f, 5.64f, 5.64f, 90, 90, 90, {{"Na", "Na", 0, 0, 0, 4}, {"Cl", "Cl", 0.5f, 0.5f, 0.5f, 4}});
    run(ok);
    EXPECT_FALSE(bvc::err_char);
    EXPECT_EQ(ok.atoms.atoms(1).charge, 1.0f);
}

// A cell of 0.6 A puts some 2500 images within the 4 A of the first-neighbour
// search around Na, beyond the 1000 slots of its record: the search stops
// there. The charges fail with the search's own reason, not with a
// coordination of zero that a larger Dmax would cure (O, never reached, had
// no neighbour), and the charges stay as they were.
TEST_F(BVSFormalCharges, FirstNeighbourSearchThatStopsIsTheFailure) {
    fc_structure s;
    // The 4 A sphere of 268 A^3 holds about 1241 cells of 0.216 A^3 with two atoms each, hence the
    // 2500 images.
    fc_make(s, "P 1", 0.6f, 0.6f, 0.6f, 90, 90, 90, {{"Na", "Na", 0, 0, 0, 1}, {"O", "O", 0.5f, 0.5f, 0.5f, 1}});
    const std::vector<std::string> lines = run(s);
    EXPECT_TRUE(bvc::err_char);
    EXPECT_EQ(bvc::err_char_mess.trimmed(), " => Too many distances around atom: Na. Unable to set charges");
    // The search ends before its table, so even the heading must be missing from the report.
    EXPECT_FALSE(has(lines, "    First neighbor distance")) << joined(lines);
    for (int i = 1; i <= s.atoms.natoms; ++i) EXPECT_EQ(s.atoms.atoms(i).charge, 99.0f);
}

// 242 atoms in general positions of F m -3 m make 46464 cell atoms, whose
// record of as many neighbour slots each (2.16E9) the atom library cannot
// size: the charges fail with its message, the tolerance and the charges as
// they were (the expansion used to write into the record never made and the
// program stopped).
TEST_F(BVSFormalCharges, CellAtomsBeyondTheirRecordAreTheFailure) {
    std::vector<std::string> labels;
    // The pointers are taken inside the loop while the vector still grows. Without this
    // reservation a reallocation would move the strings and leave earlier atoms with dangling
    // labels.
    labels.reserve(242);
    std::vector<fc_atom> atoms;
    // 46464 squared is 2158903296, just over the largest 32-bit signed integer, 2147483647. With
    // 241 atoms the square would be 2141097984 and fit, so lowering the count makes the test miss
    // its point.
    for (int k = 0; k < 242; ++k) {
        labels.push_back((k % 2 == 0 ? "O" : "Na") + std::to_string(k + 1));
        // Three different fractions keep the atoms off the symmetry elements, in line with the
        // stated multiplicity of 192.
        const float x = 0.02f + 0.0001f * static_cast<float>(k);
        atoms.push_back({labels.back().c_str(), k % 2 == 0 ? "O" : "Na", x, x + 0.05f, x + 0.11f, 192});
    }
    fc_structure s;
    fc_make(s, "F m -3 m", 30, 30, 30, 90, 90, 90, atoms);
    const float tol_before = mg::epss_val();
    run(s);
    EXPECT_TRUE(bvc::err_char);
    EXPECT_EQ(bvc::err_char_mess.trimmed(), " => Allocate_Atoms_Cell: 46464 atoms with 46464 neighbours each exceed the "
                                             "capacity of the record. Unable to set charges");
    EXPECT_EQ(mg::epss_val(), tol_before);
    for (int i = 1; i <= s.atoms.natoms; ++i) EXPECT_EQ(s.atoms.atoms(i).charge, 99.0f);
}

// A site shared by Na and K, the K position written across the cell face
// (0.9996 is 0 less a lattice translation): one site of charge +1, so the
// energy is that of rock salt.
TEST_F(BVSFormalCharges, SharedSiteAcrossTheCellFace) {
    // Half Na and half K balance one Cl: 0.5 + 0.5 - 1 = 0. Taken as two separate ions, they would
    // sit 0.001 A apart and spoil the energy.
    fc_structure s;
    fc_make(s, "P m -3 m", 2.82f, 2.82f, 2.82f, 90, 90, 90,
            {{"Na", "Na", 0, 0, 0, 1}, {"K", "K", 0.9996f, 0, 0, 1}, {"Cl", "Cl", 0.5f, 0.5f, 0.5f, 1}}, {0.5f, 0.5f, 1.0f});
    const std::vector<std::string> lines = run(s);
    ASSERT_FALSE(bvc::err_char) << bvc::err_char_mess.view();
    EXPECT_EQ(s.atoms.atoms(1).charge, 1.0f);
    EXPECT_EQ(s.atoms.atoms(2).charge, 1.0f);
    EXPECT_EQ(s.atoms.atoms(3).charge, -1.0f);
    // CsCl arrangement of one +1 and one -1 site.
    const double e = -1.762675 * coulomb_k / (2.82 * std::sqrt(3.0));
    // Na and K keep a column each although they share a site. The last two fields are the energy,
    // -5.197, and the penalty 0.
    const std::string row = "     1.00     1.00    -1.00         " + ktr::format("(f8.3,i9)", e, 0);
    EXPECT_TRUE(has(lines, row)) << row << joined(lines);
}

// Seven cations of many oxidation states, each bonded to its own oxide ion:
// 1 185 408 combinations, beyond the bound, are refused before any table is
// made; the charges stay as they were.
TEST_F(BVSFormalCharges, TooManyCombinationsAreRefused) {
    const char* cations[7] = {"Os", "Ir", "Mn", "Ru", "Re", "Tc", "Cr"};
    std::vector<fc_atom> atoms;
    std::vector<std::string> labels;
    labels.reserve(14);
    for (int k = 0; k < 7; ++k) {
        labels.push_back(std::string(cations[k]) + "1");
        labels.push_back("O" + std::to_string(k + 1));
    }
    // In the 20 A cell the cations stand 2 A apart along x, each with its oxide 1.8 A away along
    // y. The oxide is thus the nearest neighbour; a y of 0.1 or more would no longer make it so.
    for (int k = 0; k < 7; ++k) {
        atoms.push_back({labels[2 * k].c_str(), cations[k], 0.1f * k, 0, 0, 1});
        atoms.push_back({labels[2 * k + 1].c_str(), "O", 0.1f * k, 0.09f, 0, 1});
    }
    fc_structure s;
    fc_make(s, "P 1", 20, 20, 20, 90, 90, 90, atoms);
    const std::vector<std::string> lines = run(s);
    EXPECT_TRUE(bvc::err_char);
    EXPECT_EQ(bvc::err_char_mess.trimmed(),
              " => Too many combinations of oxidation states (more than 1000000). Unable to set charges");
    // The refusal comes after the cation and anion assignment, so that part of the report is
    // already written.
    EXPECT_TRUE(has(lines, "    Os1       CATION")) << joined(lines);
    EXPECT_TRUE(has(lines, "    O1         ANION"));
    for (int i = 1; i <= s.atoms.natoms; ++i) EXPECT_EQ(s.atoms.atoms(i).charge, 99.0f);
}
