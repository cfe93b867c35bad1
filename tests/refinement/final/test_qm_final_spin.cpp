// The spin-density map: the synthesis of one moment in a cubic cell on the
// transform grid against a direct Fourier sum of its magnetisation-density
// coefficients F_M(h) = mu f(s) exp(2 pi i h.x0) over the whole sphere
// sin(theta)/lambda <= 1 (both Friedel mates; the mean F(000)/V left out as
// the map leaves it out), in P1 at a general position and in P 2 3 from the
// unique reflections expanded by the operators; the density peaks at the
// moment.  The axes hold 2 Hmax + 1 points (a large cell gets longer axes
// instead of aliasing), beyond the largest axis the coefficients that do
// not fit are counted; the files of the second magnetic phase of a run are
// named after the phase.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "reflections/KRSL_Reflections_Utilities.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "final/QM_Final_Calc_Out_Special.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "refinement/structure_factor_support.h"

namespace {

namespace ktr = krsl_text_records;
namespace fco = qm_final_calc_out;
namespace refl = krsl_reflections_utilities;

constexpr double two_pi = 6.283185307179586;

// The first grid point (first index fastest) of the largest value of an
// n^3 map, a later point counting as larger only by more than tol of it.
template <class Map>
std::array<int, 3> spin_peak(int n, const Map& rho, float tol) {
    float largest = -1e30f;
    std::array<int, 3> at = {0, 0, 0};
    for (int k = 1; k <= n; ++k)
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i)
                if (rho(i, j, k) > largest + tol * std::fabs(largest)) {
                    largest = rho(i, j, k);
                    at = {i, j, k};
                }
    return at;
}

struct spin_case {
    const char* group;
    double x0[3];
};

// F_M of a moment of 2 mu_B at x0 with the form factor exp(-2 s^2).
std::complex<double> moment_factor(const int h[3], double s, const double x0[3]) {
    const double p = two_pi * (h[0] * x0[0] + h[1] * x0[1] + h[2] * x0[2]);
    return 2.0 * std::exp(-2.0 * s * s) * std::complex<double>(std::cos(p), std::sin(p));
}

TEST(FinalSpinDensity, SynthesisEqualsTheDirectFourierSumOfOneMoment) {
    const float a = 4.0f;
    krsl_crystal_metrics::crystal_cell_type cell;
    krsl_crystal_metrics::set_crystal_cell({a, a, a}, {90, 90, 90}, cell);
    for (const spin_case& c : {spin_case{"P 1", {0.25, 0.5, 0.75}}, spin_case{"P 2 3", {0.0, 0.0, 0.0}}}) {
        SCOPED_TRACE(c.group);
        krsl_crystallographic_symmetry::space_group_type g;
        krsl_crystallographic_symmetry::set_spacegroup(c.group, g);
        std::vector<refl::reflection_type> list(2000);
        int count = 0;
        bool complete = true;
        refl::uni_options opt;
        opt.complete = &complete;
        refl::hkl_uni_reflection(cell, g, true, 0.0f, 1.0f, "s", count, list, opt);
        ASSERT_TRUE(complete);
        ASSERT_GT(count, 10);
        int hmax = 0;
        for (int r = 0; r < count; ++r) {
            refl::reflection_type& f = list[static_cast<std::size_t>(r)];
            const int h[3] = {f.hkl(1), f.hkl(2), f.hkl(3)};
            for (int k : h) hmax = std::max(hmax, std::abs(k));
            const std::complex<double> fm = moment_factor(h, f.stl, c.x0);
            f.f_real = static_cast<float>(fm.real());
            f.f_imag = static_cast<float>(fm.imag());
        }
        const int n = fco::density_axis_length(static_cast<int>(a / 0.2f + 0.5f), hmax);
        EXPECT_EQ(n, 64);
        ktr::array3<float> rho("RHO");
        long left_out = -1;
        ASSERT_TRUE(fco::density_synthesis(list, count, g, cell.cell_vol, n, n, n, rho, 0, left_out));
        EXPECT_EQ(left_out, 0);

        // The direct sum over every h of the sphere (the origin excluded).
        const double v = cell.cell_vol;
        auto direct = [&](int i, int j, int k) {
            const double r[3] = {(i - 1.0) / n, (j - 1.0) / n, (k - 1.0) / n};
            double sum = 0.0;
            for (int h = -hmax; h <= hmax; ++h)
                for (int kk = -hmax; kk <= hmax; ++kk)
                    for (int l = -hmax; l <= hmax; ++l) {
                        if (h == 0 && kk == 0 && l == 0) continue;
                        const double s = std::sqrt(double(h * h + kk * kk + l * l)) / (2.0 * a);
                        if (s > 1.0) continue;
                        const int hv[3] = {h, kk, l};
                        const double p = -two_pi * (h * r[0] + kk * r[1] + l * r[2]);
                        sum += (moment_factor(hv, s, c.x0) * std::complex<double>(std::cos(p), std::sin(p))).real();
                    }
            return sum / v;
        };
        const int peak[3] = {1 + static_cast<int>(std::lround(c.x0[0] * n)), 1 + static_cast<int>(std::lround(c.x0[1] * n)),
                             1 + static_cast<int>(std::lround(c.x0[2] * n))};
        const double top = direct(peak[0], peak[1], peak[2]);
        ASSERT_GT(top, 0.1);
        const int points[][3] = {{peak[0], peak[1], peak[2]}, {1, 1, 1}, {5, 9, 13}, {40, 3, 27}, {peak[0] + 1, peak[1], peak[2]}};
        for (const auto& p : points)
            EXPECT_NEAR(rho(p[0], p[1], p[2]), direct(p[0], p[1], p[2]), 2e-5 * top) << p[0] << " " << p[1] << " " << p[2];
        // The density peaks at the moment.
        const std::array<int, 3> at = spin_peak(n, [&](int i, int j, int k) { return rho(i, j, k); }, 0.0f);
        EXPECT_EQ(at[0], peak[0]);
        EXPECT_EQ(at[1], peak[1]);
        EXPECT_EQ(at[2], peak[2]);
    }
}

TEST(FinalSpinDensity, AxesHoldEveryIndexAndCoefficientsBeyondTheLargestAxisAreCounted) {
    struct row {
        int ngrid, hmax, length;
    };
    // 5 A: 25 points, 64; 20 A: 100 points, 128; a grid of 200: 128; a cell
    // of 40 A (Hmax 80) needs 161 points: 256; of 100 A: the largest axis.
    for (const row& r : {row{25, 10, 64}, row{100, 40, 128}, row{200, 20, 128}, row{200, 80, 256}, row{500, 200, 256}})
        EXPECT_EQ(fco::density_axis_length(r.ngrid, r.hmax), r.length) << r.ngrid << " " << r.hmax;

    krsl_crystallographic_symmetry::space_group_type g;
    krsl_crystallographic_symmetry::set_spacegroup("P 1", g);
    std::vector<refl::reflection_type> list(2);
    list[0].hkl(1) = 3;
    list[0].f_real = 1.0f;
    list[1].hkl(1) = 40; // beyond an axis of 64 points
    list[1].f_real = 1.0f;
    ktr::array3<float> rho("RHO");
    long left_out = 0;
    ASSERT_TRUE(fco::density_synthesis(list, 2, g, 64.0f, 64, 64, 64, rho, 0, left_out));
    EXPECT_EQ(left_out, 1);
    // 2 cos(2 pi 3 x) / V along x.
    EXPECT_NEAR(rho(1, 1, 1), 2.0f / 64.0f, 1e-6);
    EXPECT_NEAR(rho(17, 5, 9), 2.0f * std::cos(two_pi * 3 * 16 / 64.0) / 64.0f, 1e-6);
}

TEST(FinalSpinDensity, SecondMagneticPhaseHasFilesOfItsOwn) {
    const auto kept = quelmark_inout::filenam;
    quelmark_inout::filenam = "abc";
    EXPECT_EQ(fco::density_stem(3, true), "abc_dens");
    EXPECT_EQ(fco::density_stem(3, false), "abc_dens3");
    EXPECT_NE(fco::density_stem(2, false), fco::density_stem(3, false));
    quelmark_inout::filenam = kept;
}

} // namespace

// The whole map of a phase as the final calculation makes it: the magnetic
// structure factors of an MPOL atom (moment 2 mu_B, <j0> = exp(-2 s^2))
// taken from the model, listed in <code>_dens.fou, synthesised and written
// as <code>_dens.pgrid; the file's grid against a direct Fourier sum of the
// F_M of the moments computed here, in P 1 at a general position and in
// I m -3 m with the moment at the origin (its centring repeats it at the
// body centre and removes the reflections of odd h + k + l).
namespace {

class FinalSpinDensityRun : public quelmark_test::structure_factor_test {};

struct spin_run_case {
    const char* group;
    double x0[3];
    float occ;
    bool centred;
};

// The 4-byte little-endian value at offset k of the bytes.
template <class T>
T spin_word(const std::string& bytes, std::size_t k) {
    T v{};
    std::memcpy(&v, bytes.data() + k, sizeof(T));
    return v;
}

TEST_F(FinalSpinDensityRun, MapOfTheModelMomentEqualsTheDirectFourierSum) {
    namespace qp = quelmark_params;
    const double a = 4.0;
    for (const spin_run_case& c : {spin_run_case{"P 1", {0.125, 0.25, 0.625}, 1.0f, false},
                                   spin_run_case{"I m -3 m", {0.0, 0.0, 0.0}, 1.0f / 48.0f, true}}) {
        SCOPED_TRACE(c.group);
        quelmark_test::sf_phase p;
        p.name = "m";
        p.symbol = c.group;
        quelmark_test::sf_atom at;
        at.label = "Cu1";
        at.species = "MPOL";
        at.x = static_cast<float>(c.x0[0]);
        at.y = static_cast<float>(c.x0[1]);
        at.z = static_cast<float>(c.x0[2]);
        at.occ = c.occ;
        p.atoms.push_back(at);
        build_phase(p, false);
        krsl_crystal_metrics::set_crystal_cell({4.0f, 4.0f, 4.0f}, {90, 90, 90}, qp::cellp(1));
        qp::ptr(1, 1, 1) = 0;
        qp::ptr(1, 2, 1) = -1;
        for (int k = 1; k <= 28; ++k) qp::ac(k, 1, 1) = 0.0f;
        qp::ac(1, 1, 1) = 1.0f; // <j0> = exp(-2 s^2)
        qp::ac(2, 1, 1) = 2.0f;
        qp::xl(1, 19) = 2.0f;   // 2 mu_B
        qp::ocf(1) = 1.0f;
        for (int k = 1; k <= 3; ++k) qp::nn_grid(k, 1) = 0;
        qp::maxreflx = 5000;
        quelmark_inout::filenam = "spin";
        ASSERT_TRUE(fco::gen_fourier_density(1, 1, 0, 1, true));

        // F_M of the moments of the cell: 2 exp(-2 s^2) exp(2 pi i h.x0),
        // twice (and none for odd h + k + l) with the body centring.
        auto fm = [&](int h, int k, int l) {
            const double s = std::sqrt(double(h * h + k * k + l * l)) / (2.0 * a);
            const double ph = two_pi * (h * c.x0[0] + k * c.x0[1] + l * c.x0[2]);
            std::complex<double> f = 2.0 * std::exp(-2.0 * s * s) * std::complex<double>(std::cos(ph), std::sin(ph));
            if (c.centred) f *= (h + k + l) % 2 == 0 ? 2.0 : 0.0;
            return f;
        };
        // The Fourier file: every unique reflection with the modulus and
        // the phase of its F_M.
        const std::vector<std::string> fou = file_lines("spin_dens.fou");
        ASSERT_GT(fou.size(), 20u);
        for (const std::string& l : fou) {
            const int h = std::stoi(l.substr(0, 4)), k = std::stoi(l.substr(4, 4)), ll = std::stoi(l.substr(8, 4));
            const std::complex<double> f = fm(h, k, ll);
            ASSERT_GT(std::abs(f), 0.0) << l; // no absent reflection listed
            EXPECT_NEAR(std::stod(l.substr(12, 12)), std::abs(f), 2e-4) << l;
            EXPECT_NEAR(std::stod(l.substr(24, 12)), std::abs(f), 2e-4) << l;
            if (std::abs(f) > 1e-3) {
                double d = std::stod(l.substr(36, 12)) - std::arg(f) * 57.29577951308232;
                d -= 360.0 * std::round(d / 360.0);
                EXPECT_NEAR(d, 0.0, 0.02) << l;
            }
        }
        EXPECT_TRUE(std::filesystem::exists(path("do_fft_Quelmark.inf")));

        // The grid file: its header, then the values with the first index fastest.
        const std::string g = krsl_test::slurp(path("spin_dens.pgrid"));
        EXPECT_EQ(quelmark_inout::density_grid_written.trimmed(), "spin_dens.pgrid"); // for the VESTA file to import
        ASSERT_GE(g.size(), 152u);
        EXPECT_EQ(g.substr(16, 34), "Spin Density Generated by Quelmark");
        const int n = spin_word<std::int32_t>(g, 112);
        ASSERT_EQ(n, 64);
        ASSERT_EQ(spin_word<std::int32_t>(g, 116), 64);
        ASSERT_EQ(spin_word<std::int32_t>(g, 120), 64);
        ASSERT_EQ(g.size(), 152u + 4u * 64u * 64u * 64u);
        auto rho = [&](int i, int j, int k) {
            return spin_word<float>(g, 152u + 4u * static_cast<std::size_t>((i - 1) + 64 * ((j - 1) + 64 * (k - 1))));
        };
        const double v = a * a * a;
        auto direct = [&](int i, int j, int k) {
            const double r[3] = {(i - 1.0) / n, (j - 1.0) / n, (k - 1.0) / n};
            double sum = 0.0;
            for (int h = -8; h <= 8; ++h)
                for (int kk = -8; kk <= 8; ++kk)
                    for (int l = -8; l <= 8; ++l) {
                        if ((h == 0 && kk == 0 && l == 0) || h * h + kk * kk + l * l > 64) continue;
                        const double ph = -two_pi * (h * r[0] + kk * r[1] + l * r[2]);
                        sum += (fm(h, kk, l) * std::complex<double>(std::cos(ph), std::sin(ph))).real();
                    }
            return sum / v;
        };
        const int peak[3] = {1 + static_cast<int>(std::lround(c.x0[0] * n)), 1 + static_cast<int>(std::lround(c.x0[1] * n)),
                             1 + static_cast<int>(std::lround(c.x0[2] * n))};
        const double top = direct(peak[0], peak[1], peak[2]);
        ASSERT_GT(top, 0.1);
        const int points[][3] = {{peak[0], peak[1], peak[2]}, {33, 33, 33}, {5, 9, 13}, {40, 3, 27}, {peak[0] + 1, peak[1], peak[2]}};
        for (const auto& q : points)
            EXPECT_NEAR(rho(q[0], q[1], q[2]), direct(q[0], q[1], q[2]), 5e-5 * top) << q[0] << " " << q[1] << " " << q[2];
        // The first of equal peaks (I m -3 m repeats the origin's at the body centre).
        const std::array<int, 3> where = spin_peak(n, rho, 1e-4f);
        EXPECT_EQ(where[0], peak[0]);
        EXPECT_EQ(where[1], peak[1]);
        EXPECT_EQ(where[2], peak[2]);
    }
}

} // namespace
