// Tests of the magnetic structure-factor kernels: |M_perp|^2 and the
// prefactor by hand in a cubic and a hexagonal cell, the propagation-vector
// rules (factor 1/2, the satellites of an appended -k, the atoms of other
// vectors), the centric and conjugate forms, the first-call reduction of the
// magnetic phase, every derivative against central differences (both
// descriptions, spherical moments, centric sums, conjugation, domains with a
// translation), each kernel against its twin, and one structure given by
// Fourier coefficients and by basis functions.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>

#include "sfac/QM_Sim_Anl_Table.h"
#include "magnetic/QM_Magnetic_Stf.h"
#include "refinement/magnetic_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qmag = qm_magnetic_stf;
namespace m3d = krsl_math_3d;

constexpr double p = 0.2695420086;

class MagneticKernels : public magnetic_test {
protected:
    float calmag(const m3d::vec3_sp& h, const qmag::magnetic_options& o = {}, int nr = 1) {
        float f2 = -1.0f;
        qmag::calmag(1, nr, 1, nops, qp::natom(1), 0, qp::icet(1), h, s2_of(h), f2, o);
        return f2;
    }
    float calmag_bas(const m3d::vec3_sp& h, const qmag::magnetic_options& o = {}, int nr = 1) {
        float f2 = -1.0f;
        qmag::calmag_bas(1, nr, 1, nops, qp::natom(1), 0, qp::icet(1), h, s2_of(h), f2, o);
        return f2;
    }
    // (sin theta / lambda)^2 = |h*|^2 / 4 in the cell of the phase.
    double s2_of(const m3d::vec3_sp& h) const {
        const double q = cart_q(h)[0] * cart_q(h)[0] + cart_q(h)[1] * cart_q(h)[1] + cart_q(h)[2] * cart_q(h)[2];
        return 0.25 * q;
    }
    // The Cartesian reciprocal vector h* = h (Cr_Orth_cel)^-1 (rows of the inverse).
    std::array<double, 3> cart_q(const m3d::vec3_sp& h) const {
        std::array<double, 3> q{};
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) q[static_cast<std::size_t>(j - 1)] += h(i) * qp::cmat(i, j, 1);
        return q;
    }
    // P 4/m with its fourfold rotations primed: the four operators and, as
    // operators 5 to 8, their images by the centre with time inversion
    // (-R, -t and the magnetic matrix reversed); one atom of the given
    // species on a general position with the moment (1.2, 0, 0.7).
    void anti_centre_phase(int species) {
        magnetic_phase("P 4/m", {5.1f, 5.1f, 6.3f}, {90.0f, 90.0f, 90.0f}, 1, {1, -1, 1, -1});
        anti_centre_images(4);
        mag_atom at;
        at.x = 0.13f;
        at.y = 0.27f;
        at.z = 0.31f;
        at.re[0] = 1.2f;
        at.re[2] = 0.7f;
        at.species = species;
        add_atom(at);
    }
    // The Cartesian vector of components along the unit vectors of a, b, c.
    std::array<double, 3> cart_moment(const float* s) const {
        std::array<double, 3> v{};
        for (int j = 1; j <= 3; ++j) {
            const double len = qp::savec(1, j, 1);
            for (int i = 1; i <= 3; ++i) v[static_cast<std::size_t>(i - 1)] += orth(i, j) / len * s[j - 1];
        }
        return v;
    }
};

// One atom at the origin of P1: I = (p |S|)^2 (1 - (S.e)^2 / |S|^2), e the
// unit scattering vector, computed here in Cartesian axes; in a cubic and in
// a hexagonal cell, with the form factor <j0>(s) and B.
TEST_F(MagneticKernels, PerpendicularComponentByHand) {
    struct row {
        float a, c, gamma;
        float s[3];
        float h[3];
    };
    const row rows[] = {
        {5.0f, 5.0f, 90.0f, {2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},  // perpendicular: all of it
        {5.0f, 5.0f, 90.0f, {2.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},  // along h: nothing
        {5.0f, 5.0f, 90.0f, {2.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}},  // half of it
        {5.0f, 5.0f, 90.0f, {1.0f, -2.0f, 0.5f}, {1.0f, 2.0f, 3.0f}},
        {4.0f, 7.0f, 120.0f, {3.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}}, // a is not along a*
        {4.0f, 7.0f, 120.0f, {1.0f, 1.0f, 2.0f}, {2.0f, -1.0f, 1.0f}},
    };
    j0_species();
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.gamma) + " h " + std::to_string(r.h[0]) + std::to_string(r.h[1]) + std::to_string(r.h[2]));
        magnetic_phase("P 1", {r.a, r.a, r.c}, {90.0f, 90.0f, r.gamma}, 1);
        qp::icet(1) = 1;
        mag_atom at;
        for (int k = 0; k < 3; ++k) at.re[k] = r.s[k];
        at.b = 0.4f;
        at.species = 1;
        add_atom(at);
        const m3d::vec3_sp h{r.h[0], r.h[1], r.h[2]};
        const auto m = cart_moment(r.s);
        const auto q = cart_q(h);
        const double s2 = s2_of(h);
        double mm = 0, mq = 0, qq = 0;
        for (int i = 0; i < 3; ++i) {
            mm += m[static_cast<std::size_t>(i)] * m[static_cast<std::size_t>(i)];
            mq += m[static_cast<std::size_t>(i)] * q[static_cast<std::size_t>(i)];
            qq += q[static_cast<std::size_t>(i)] * q[static_cast<std::size_t>(i)];
        }
        const double fm = 0.3972 * std::exp(-13.2442 * s2) + 0.6295 * std::exp(-4.9034 * s2) -
                          0.0314 * std::exp(-2.3034 * s2) + 0.0044;
        const double w = p * fm * std::exp(-0.4 * s2);
        const double want = w * w * (mm - mq * mq / qq);
        EXPECT_NEAR(calmag(h), want, 2.0e-6 * (1.0 + want));
        // mhv: the vector itself, along the unit vectors of a, b, c.
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(qp::mhv(i, 1, 1).real(), w * r.s[i - 1], 1.0e-5);
    }
}

// The propagation-vector rules: c = 1/2 for k not equivalent to -k, the
// conjugate for an appended -k, the satellites of -k carried by the atoms of
// k, atoms of another vector or without a moment adding nothing.
TEST_F(MagneticKernels, PropagationVectorRules) {
    magnetic_phase("P 1", {5.0f, 5.0f, 5.0f}, {90.0f, 90.0f, 90.0f}, 1);
    qp::icet(1) = 1;
    mag_atom at;
    at.re[0] = 1.5f;
    at.im[1] = 0.7f;
    at.x = 0.1f;
    add_atom(at);
    const m3d::vec3_sp h{0.0f, 0.0f, 1.3f};
    const float full = calmag(h);
    ASSERT_GT(full, 0.0f);
    // One vector equivalent to -k (ibz 1): c = 1.  Not equivalent: a quarter.
    qp::nvk(1) = 1;
    qp::ihkl(1, 1) = 1;
    EXPECT_FLOAT_EQ(calmag(h), full);
    qp::ibz(1, 1) = 0;
    EXPECT_NEAR(calmag(h), 0.25f * full, 1e-6f * full);
    // k and the appended -k (genk "Y", two numbers): an atom of vector 1
    // scatters into both, the -k satellite with the conjugate coefficients.
    qp::nvk(1) = 2;
    qp::genk(1) = "Y";
    qp::ibz(1, 2) = 0;
    qp::ikv(1) = 1;
    EXPECT_NEAR(calmag(h, {}, 1), 0.25f * full, 1e-6f * full);
    qp::ihkl(2, 1) = 2;
    const float minus = calmag(h, {}, 2);
    EXPECT_GT(minus, 0.0f);
    qmag::magnetic_options conj;
    conj.conjugate = true;
    EXPECT_NEAR(minus, calmag(h, conj, 1), 1e-6f * full); // the same conjugate coefficient
    // An atom of another vector, or one without a moment, adds nothing.
    qp::ikv(1) = 3;
    EXPECT_EQ(calmag(h, {}, 1), 0.0f);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(qp::mhv(i, 1, 1), std::complex<float>(0.0f, 0.0f));
    qp::ikv(1) = 0;
    qp::n_t(1) = 2;
    EXPECT_EQ(calmag(h, {}, 1), 0.0f);
    EXPECT_EQ(calmag_bas(h, {}, 1), 0.0f);
}

// A centric sum: twice the cosines, no imaginary part; a nuclear-and-magnetic
// phase with it takes half the prefactor; with real coefficients the
// conjugation flag changes nothing.
TEST_F(MagneticKernels, CentricAndConjugateForms) {
    magnetic_phase("P -1", {5.0f, 6.0f, 7.0f}, {90.0f, 100.0f, 90.0f}, 1);
    nops = 1; // the reduced list: the identity; the centre is implied
    qp::icet(1) = 2;
    mag_atom at;
    at.x = 0.12f;
    at.y = 0.31f;
    at.z = 0.07f;
    at.re[0] = 1.0f;
    at.re[2] = 2.0f;
    add_atom(at);
    const m3d::vec3_sp h{1.0f, 2.0f, -1.0f};
    const float i1 = calmag(h);
    const double phi = 6.283185307179586 * (0.12 + 0.62 - 0.07);
    // The same atom with its centrosymmetric partner, summed as acentric.
    qp::icet(1) = 1;
    at.x = -0.12f;
    at.y = -0.31f;
    at.z = -0.07f;
    add_atom(at);
    qp::ifirst(2, 1) = 0; // the moment table is rebuilt at the first call of a cycle only
    const float i2 = calmag(h);
    EXPECT_NEAR(i1, i2, 1.0e-5f * i2);
    EXPECT_NEAR(qp::mhv(1, 1, 1).imag(), 0.0f, 1.0e-6f);
    EXPECT_NEAR(qp::mhv(1, 1, 1).real(), 2.0 * p * std::cos(phi), 1.0e-5);
    qmag::magnetic_options conj;
    conj.conjugate = true;
    EXPECT_NEAR(calmag(h, conj), i2, 1.0e-6f * i2);
    // |Jbt| = 10 with the centric sum: half the prefactor, a quarter of I.
    qp::natom(1) = 1;
    qp::icet(1) = 2;
    qp::jbt(1) = 10;
    qp::ifirst(2, 1) = 0;
    EXPECT_NEAR(calmag(h), 0.25f * i1, 1.0e-5f * i1);
}

// A nuclear-and-magnetic phase whose centre carries time inversion (the
// sign after the operators' on its time-reversal line): the reduced
// operators and their images by the anti-centre, summed as acentric with
// c = 1/2, are a quarter of the explicit sum over the eight operators with
// the full prefactor (flat = 2 of the centric phase restores it).
TEST_F(MagneticKernels, AntiCentreDoublesTheOperators) {
    anti_centre_phase(0);
    qp::icet(1) = 1;
    nops = 8;
    const m3d::vec3_sp hs[] = {{1.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 1.0f}, {0.0f, 1.0f, 3.0f}};
    std::vector<float> explicit_sum;
    for (const auto& h : hs) explicit_sum.push_back(calmag(h));
    qp::jbt(1) = 10;
    qp::icet(1) = 2;
    qp::inv_temp(1, 5) = -1;
    nops = 4;
    double largest = 0.0;
    for (float v : explicit_sum) largest = std::max(largest, static_cast<double>(v));
    ASSERT_GT(largest, 0.1);
    for (std::size_t i = 0; i < explicit_sum.size(); ++i) EXPECT_NEAR(4.0f * calmag(hs[i]), explicit_sum[i], 1e-5 * largest);
    // Without the anti-centre the centric sum of the four operators differs.
    qp::inv_temp(1, 5) = 1;
    EXPECT_GT(std::fabs(4.0f * calmag(hs[1]) - explicit_sum[1]), 1e-3 * largest);
}

// The same anti-centre phase with a propagation vector not equivalent to
// its opposite, k = (0, 0, 1/3), against the structure factor summed here
// over the magnetic supercell of three cells along c: the eight sites of the
// orbit (the operators and their anti-centre images), each with the moment
// M_g S cos(2 pi k.L) in cell L, the magnetic prefactor and <j0>.  The
// explicit acentric sum (factor 1/2 of the unpaired k) equals it; the
// anti-centre phase keeps the ratio 1/4 that it has without a vector (its
// own 1/2 times the 1/2 of the unpaired k), so that flat = 2 of the centric
// phase restores the supercell value in both cases.
TEST_F(MagneticKernels, AntiCentreWithAnUnpairedVectorAgainstTheSupercellSum) {
    j0_species();
    anti_centre_phase(1);
    qp::nvk(1) = 1;
    qp::ibz(1, 1) = 0; // k = (0, 0, 1/3) is not equivalent to -k
    qp::ihkl(1, 1) = 1;
    const double k3 = 1.0 / 3.0;
    const double len[3] = {5.1, 5.1, 6.3};
    auto signed_table = [](int code) {
        std::array<std::array<double, 3>, 3> m{};
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j)
                m[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] =
                    (code < 0 ? -1.0 : 1.0) * krsl_symmetry_tables::mod6(std::abs(code))(i, j);
        return m;
    };
    auto supercell = [&](const std::array<double, 3>& hh) {
        const double s2 = 0.25 * (hh[0] * hh[0] / (len[0] * len[0]) + hh[1] * hh[1] / (len[1] * len[1]) +
                                  hh[2] * hh[2] / (len[2] * len[2]));
        const double fm = 0.3972 * std::exp(-13.2442 * s2) + 0.6295 * std::exp(-4.9034 * s2) -
                          0.0314 * std::exp(-2.3034 * s2) + 0.0044;
        const double x[3] = {0.13, 0.27, 0.31}, sv[3] = {1.2, 0.0, 0.7};
        std::array<std::complex<double>, 3> f{};
        for (int g = 1; g <= 8; ++g) {
            const auto r = signed_table(qp::ivec(1, g));
            const auto m = signed_table(qp::mvec(1, 1, g));
            double pos[3], mom[3];
            for (int i = 0; i < 3; ++i) {
                pos[i] = qp::tr(1, g, i + 1);
                mom[i] = 0.0;
                for (int j = 0; j < 3; ++j) {
                    pos[i] += r[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] * x[j];
                    mom[i] += m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] * sv[j];
                }
            }
            for (int n = 0; n < 3; ++n) {
                const double wave = std::cos(2.0 * 3.141592653589793 * k3 * n);
                const double phase =
                    2.0 * 3.141592653589793 * (hh[0] * pos[0] + hh[1] * pos[1] + hh[2] * (pos[2] + n));
                for (int i = 0; i < 3; ++i) f[static_cast<std::size_t>(i)] += p * fm * mom[i] * wave * std::polar(1.0, phase) / 3.0;
            }
        }
        // |F_perp|^2 in the orthogonal axes of the tetragonal cell.
        double e[3], ee = 0.0;
        for (int i = 0; i < 3; ++i) {
            e[i] = hh[static_cast<std::size_t>(i)] / len[i];
            ee += e[i] * e[i];
        }
        std::complex<double> fe = 0.0;
        double ff = 0.0;
        for (int i = 0; i < 3; ++i) {
            fe += f[static_cast<std::size_t>(i)] * e[i] / std::sqrt(ee);
            ff += std::norm(f[static_cast<std::size_t>(i)]);
        }
        return ff - std::norm(fe);
    };
    const std::array<double, 3> hs[] = {{1.0, 0.0, k3}, {1.0, 2.0, 1.0 + k3}, {0.0, 1.0, 3.0 + k3}, {2.0, 1.0, -1.0 + k3}};
    double largest = 0.0;
    for (const auto& hh : hs) largest = std::max(largest, supercell(hh));
    ASSERT_GT(largest, 0.01);
    for (const auto& hh : hs) {
        SCOPED_TRACE(hh[2]);
        const m3d::vec3_sp h{static_cast<float>(hh[0]), static_cast<float>(hh[1]), static_cast<float>(hh[2])};
        const double want = supercell(hh);
        qp::jbt(1) = 1;
        qp::icet(1) = 1;
        qp::inv_temp(1, 5) = 0;
        nops = 8;
        qp::ifirst(2, 1) = 0;
        EXPECT_NEAR(calmag(h), want, 2e-5 * largest);
        qp::jbt(1) = 10;
        qp::icet(1) = 2;
        qp::inv_temp(1, 5) = -1;
        nops = 4;
        qp::ifirst(2, 1) = 0;
        EXPECT_NEAR(4.0f * calmag(h), want, 2e-5 * largest);
    }
}

// The modulated description (Jbt 15) with an anti-centre: the twins without
// derivatives sum it as the kernels sum a nuclear-and-magnetic phase (Jbt
// 10) with that centre, by Fourier coefficients and by basis functions,
// while the kernels with derivatives keep the centric sum for it; with a
// centre that keeps time, both twins give the plain centric sum (Jbt 1,
// the full prefactor).
TEST_F(MagneticKernels, ModulatedKindWithAnAntiCentreInTheTwins) {
    j0_species();
    anti_centre_phase(1);
    // The basis functions that carry the same moments over the eight operators.
    basis_of_the_magnetic_matrices(8);
    qp::icet(1) = 2;
    nops = 4;
    const int nr = 5, first = 6;
    qp::ihkl(nr, 1) = 0;
    const m3d::vec3_sp hs[] = {{1.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 1.0f}, {0.0f, 1.0f, 3.0f}};
    for (int isym : {1, -2}) {
        SCOPED_TRACE(isym == 1 ? "Fourier coefficients" : "basis functions");
        qp::isym(1) = isym;
        if (isym == -2) {
            qp::xl(1, 6) = 1.2f; // C1
            qp::xl(1, 7) = 0.7f; // C2
            qp::xl(1, 8) = 0.0f;
        }
        auto kernel = [&](int jbt, int inv, const m3d::vec3_sp& h) {
            qp::jbt(1) = jbt;
            qp::inv_temp(1, 5) = inv;
            qp::ifirst(2, 1) = 0;
            return isym == 1 ? calmag(h, {}, nr) : calmag_bas(h, {}, nr);
        };
        auto twin = [&](int jbt, int inv, const m3d::vec3_sp& h) {
            qp::jbt(1) = jbt;
            qp::inv_temp(1, 5) = inv;
            qp::ifirst(2, 1) = 0;
            const float s2 = static_cast<float>(s2_of(h));
            EXPECT_TRUE(qmag::form_factor_table(1, first, nr, 1, 0, s2));
            qp::ihkl(nr, 1) = 0;
            float f2 = -1.0f;
            if (isym == 1) qmag::calmag_nd(1, first, nr, 1, nops, 1, 0, qp::icet(1), h, s2, f2);
            else qmag::calmag_basnd(1, first, nr, 1, nops, 1, 0, qp::icet(1), h, s2, f2);
            return f2;
        };
        bool differs = false;
        for (const auto& h : hs) {
            const float anti = kernel(10, -1, h), centric = kernel(1, 1, h);
            ASSERT_GT(std::max(anti, centric), 1.0e-3f);
            if (std::fabs(anti - centric) > 1.0e-3f * centric) differs = true;
            EXPECT_NEAR(twin(15, -1, h), anti, 1.0e-5f * (1.0f + anti));
            EXPECT_NEAR(twin(15, 1, h), centric, 1.0e-5f * (1.0f + centric));
            EXPECT_NEAR(kernel(15, -1, h), centric, 1.0e-5f * (1.0f + centric));
        }
        EXPECT_TRUE(differs) << "the anti-centre changes no intensity of the test";
    }
}

// The first call of a cycle reduces a refined MagPh to its signed fractional
// part, once; an unrefined one stays.
TEST_F(MagneticKernels, MagneticPhaseReducedAtFirstCall) {
    magnetic_phase("P 1", {5.0f, 5.0f, 5.0f}, {90.0f, 90.0f, 90.0f}, 1);
    qp::icet(1) = 1;
    for (float v : {1.25f, -1.25f, 2.5f}) {
        mag_atom at;
        at.re[0] = 1.0f;
        at.magph = v;
        add_atom(at);
    }
    qp::lp(1, 12) = 1;
    qp::lp(2, 12) = 2;
    const float before = calmag({0.0f, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(qp::xl(1, 12), 0.25f);
    EXPECT_FLOAT_EQ(qp::xl(2, 12), -0.25f);
    EXPECT_FLOAT_EQ(qp::xl(3, 12), 2.5f);
    EXPECT_NEAR(calmag({0.0f, 0.0f, 1.0f}), before, 1.0e-5f * before);
    qp::ifirst(2, 1) = 0;
    qp::xl(1, 12) = 3.75f;
    calmag_bas({0.0f, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(qp::xl(1, 12), 0.75f);
}

// The derivatives of calmag against central differences: Cartesian and
// spherical moments, acentric and centric sums, the conjugation flag (MagPh
// too), a domain with a translation, a propagation vector with c = 1/2.
TEST_F(MagneticKernels, FourierDerivativesAgreeWithFiniteDifferences) {
    struct row {
        const char* name;
        int jbt, icet;
        bool conj, domain, kvec;
    };
    const row rows[] = {{"Cartesian, acentric", 1, 1, false, false, false},
                        {"spherical, acentric", -1, 1, false, false, false},
                        {"Cartesian, centric", 1, 2, false, false, false},
                        {"spherical, conjugate", -1, 1, true, false, false},
                        {"Cartesian, domain and translation", 1, 1, false, true, false},
                        {"type 10, vector not equivalent to -k", 10, 1, true, false, true}};
    const m3d::mat3_i dom{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    const m3d::vec3_sp tdom{0.1f, 0.2f, 0.0f};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        magnetic_phase("P 4/m", {5.1f, 5.1f, 6.3f}, {90.0f, 90.0f, 90.0f}, r.jbt, {1, -1, 1, -1, 1, -1, 1, -1});
        qp::icet(1) = r.icet;
        if (r.icet == 2) nops = 4;
        j0_species();
        const float sph[2][6] = {{2.1f, 30.0f, 70.0f, 0.6f, 120.0f, 40.0f}, {1.3f, -50.0f, 110.0f, 0.9f, 10.0f, 80.0f}};
        const float car[2][6] = {{1.2f, -0.4f, 0.8f, 0.3f, 0.5f, -0.2f}, {-0.6f, 1.1f, 0.2f, 0.4f, -0.3f, 0.7f}};
        for (int k = 0; k < 2; ++k) {
            mag_atom at;
            at.x = 0.13f + 0.2f * k;
            at.y = 0.27f;
            at.z = 0.31f - 0.1f * k;
            at.b = 0.5f;
            at.occ = 0.9f;
            at.magph = 0.11f * (k + 1);
            at.species = 1;
            at.beta[0] = 0.004f;
            at.beta[2] = 0.003f;
            at.beta[3] = 0.001f;
            const float* v = r.jbt < 1 ? sph[k] : car[k];
            for (int c = 0; c < 3; ++c) {
                at.re[c] = v[c];
                at.im[c] = v[3 + c];
            }
            add_atom(at);
        }
        if (r.kvec) {
            qp::nvk(1) = 1;
            qp::ibz(1, 1) = 0;
            qp::ihkl(1, 1) = 1;
        }
        refine_all({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        qmag::magnetic_options o;
        o.conjugate = r.conj;
        if (r.domain) {
            o.domain = &dom;
            o.translation = &tdom;
        }
        const m3d::vec3_sp h{1.0f, 2.0f, 1.5f};
        check_derivatives([&] { return calmag(h, o); });
    }
}

// The betas of a magnetic atom enter the anisotropic factor of every
// operator: their derivatives (each beta its own parameter, and b12 tied to
// b11 with the multiplier 0.5, as a site may ask) against central
// differences, for the descriptions and sums of the Fourier kernel (the
// centre with time inversion of a nuclear-and-magnetic phase among them,
// whose operators and anti-centre images are summed as acentric) and for a
// helix in real space.
TEST_F(MagneticKernels, BetaDerivativesAgreeWithFiniteDifferences) {
    struct row {
        const char* name;
        int jbt, icet, helix;
        bool conj, domain, kvec, tie, anti;
    };
    const row rows[] = {{"Cartesian, acentric", 1, 1, 0, false, false, false, false, false},
                        {"spherical, conjugate", -1, 1, 0, true, false, false, false, false},
                        {"Cartesian, centric", 1, 2, 0, false, false, false, false, false},
                        {"Cartesian, domain and translation", 1, 1, 0, false, true, false, false, false},
                        {"type 10, vector not equivalent to -k", 10, 1, 0, false, false, true, false, false},
                        {"type 10, centre with time inversion", 10, 2, 0, false, false, false, false, true},
                        {"type -10, centre with time inversion", -10, 2, 0, false, false, false, false, true},
                        {"b12 tied to b11", 1, 1, 0, false, false, false, true, false},
                        {"helix in real space", -1, 1, 2, false, false, true, false, false}};
    const m3d::mat3_i dom{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    const m3d::vec3_sp tdom{0.1f, 0.2f, 0.0f};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.anti) {
            magnetic_phase("P 4/m", {5.1f, 5.1f, 6.3f}, {90.0f, 90.0f, 90.0f}, r.jbt, {1, -1, 1, -1});
            anti_centre_images(4);
            qp::inv_temp(1, 5) = -1;
        } else {
            magnetic_phase("P 4/m", {5.1f, 5.1f, 6.3f}, {90.0f, 90.0f, 90.0f}, r.jbt, {1, -1, 1, -1, 1, -1, 1, -1});
        }
        qp::icet(1) = r.icet;
        qp::jhelix(1) = r.helix;
        if (r.icet == 2) nops = 4;
        j0_species();
        const float sph[6] = {2.1f, 30.0f, 70.0f, 0.6f, 120.0f, 40.0f};
        const float car[6] = {1.2f, -0.4f, 0.8f, 0.3f, 0.5f, -0.2f};
        const float hel[6] = {2.0f, 1.4f, 20.0f, 35.0f, 60.0f, 0.0f}; // Mr, Mi, Chi, Phi, Theta
        const float* v = r.helix == 2 ? hel : r.jbt < 1 ? sph : car;
        mag_atom at;
        at.x = 0.13f;
        at.y = 0.27f;
        at.z = 0.31f;
        at.b = 0.5f;
        at.occ = 0.9f;
        at.magph = 0.11f;
        at.species = 1;
        const float betas[6] = {0.012f, 0.009f, 0.006f, 0.002f, -0.003f, 0.001f};
        for (int k = 0; k < 6; ++k) at.beta[k] = betas[k];
        for (int c = 0; c < 3; ++c) {
            at.re[c] = v[c];
            at.im[c] = v[3 + c];
        }
        add_atom(at);
        if (r.kvec) {
            qp::nvk(1) = 1;
            qp::ibz(1, 1) = 0;
            qp::ihkl(1, 1) = 1;
        }
        refine_all({13, 14, 15, 16, 17, 18});
        if (r.tie) {
            qp::lp(1, 16) = qp::lp(1, 13);
            qp::a(1, 16) = 0.5f;
        }
        qmag::magnetic_options o;
        o.conjugate = r.conj;
        if (r.domain) {
            o.domain = &dom;
            o.translation = &tdom;
        }
        const m3d::vec3_sp h{1.0f, 2.0f, 1.5f};
        if (r.helix == 2)
            check_derivatives([&] {
                float f2 = -1.0f;
                qmag::calmag_helix(1, 1, 1, nops, qp::natom(1), 0, qp::icet(1), h, static_cast<float>(s2_of(h)), f2, o);
                return f2;
            });
        else
            check_derivatives([&] { return calmag(h, o); });
    }
}

// Basis functions: the derivatives of calmag_bas (real and imaginary
// coefficients, a centric flag, a domain with a translation), and the twins.
TEST_F(MagneticKernels, BasisDerivativesAgreeWithFiniteDifferences) {
    struct row {
        const char* name;
        int icet;
        bool conj, domain;
    };
    const row rows[] = {{"acentric", 1, false, false}, {"centric flag", 2, false, false},
                        {"conjugate", 1, true, false}, {"domain and translation", 1, false, true}};
    const m3d::mat3_i dom{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    const m3d::vec3_sp tdom{0.1f, 0.2f, 0.0f};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        magnetic_phase("P 4", {5.1f, 5.1f, 6.3f}, {90.0f, 90.0f, 90.0f}, 1);
        qp::isym(1) = -2;
        qp::icet(1) = r.icet;
        qp::nmagr(1) = -1;
        qp::n_bas(1) = 3;
        qp::icompl(1, 1) = 0;
        qp::icompl(2, 1) = 1;
        qp::icompl(3, 1) = 0;
        for (int g = 1; g <= nops; ++g)
            for (int j = 1; j <= 3; ++j)
                for (int c = 1; c <= 3; ++c) {
                    qp::basr(c, j, 1, g) = 0.1f * static_cast<float>((g + 2 * j + 3 * c) % 5) - 0.2f;
                    qp::basi(c, j, 1, g) = 0.1f * static_cast<float>((2 * g + j + c) % 4) - 0.15f;
                }
        j0_species();
        mag_atom at;
        at.x = 0.13f;
        at.y = 0.27f;
        at.z = 0.31f;
        at.b = 0.5f;
        at.occ = 0.8f;
        at.magph = 0.2f;
        at.species = 1;
        at.re[0] = 1.5f; // C1
        at.re[1] = -0.7f; // C2
        at.re[2] = 0.9f; // C3
        add_atom(at);
        refine_all({1, 2, 3, 4, 5, 6, 7, 8, 12});
        qmag::magnetic_options o;
        o.conjugate = r.conj;
        if (r.domain) {
            o.domain = &dom;
            o.translation = &tdom;
        }
        const m3d::vec3_sp h{1.0f, 2.0f, 1.5f};
        check_derivatives([&] { return calmag_bas(h, o); });
        // The twin, with the form factors of the table, gives the same value.
        qp::maxs = 0;
        const float with = calmag_bas(h, o, 3);
        ASSERT_TRUE(qmag::form_factor_table(1, 4, 3, qp::natom(1), 0, static_cast<float>(s2_of(h))));
        qp::ihkl(3, 1) = qp::ihkl(1, 1);
        float nd = -1.0f;
        qmag::calmag_basnd(1, 4, 3, 1, nops, qp::natom(1), 0, qp::icet(1), h, static_cast<float>(s2_of(h)), nd, o);
        EXPECT_FLOAT_EQ(nd, with);
    }
}

// calmag and calmag_nd: the same intensity and mhv for every option; the
// twin reads its form factors from the table (a wrong table gives another value).
TEST_F(MagneticKernels, TwinsGiveTheKernelsValues) {
    magnetic_phase("P 4/m", {5.1f, 5.1f, 6.3f}, {90.0f, 90.0f, 90.0f}, -1, {1, -1, 1, -1, 1, -1, 1, -1});
    qp::icet(1) = 1;
    j0_species();
    mag_atom at;
    at.x = 0.13f;
    at.y = 0.27f;
    at.z = 0.31f;
    at.re[0] = 2.0f;
    at.re[1] = 40.0f;
    at.re[2] = 70.0f;
    at.species = 1;
    add_atom(at);
    const m3d::mat3_i dom{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    const m3d::vec3_sp tdom{0.1f, 0.2f, 0.0f};
    qmag::magnetic_options opts[4];
    opts[1].conjugate = true;
    opts[2].domain = &dom;
    opts[3].domain = &dom;
    opts[3].twin = 'T';
    opts[3].translation = &tdom;
    const m3d::vec3_sp h{2.0f, 1.0f, 1.0f};
    const float s2 = static_cast<float>(s2_of(h));
    ASSERT_TRUE(qmag::form_factor_table(1, 6, 5, 1, 0, s2));
    qp::ihkl(5, 1) = 0;
    for (const auto& o : opts) {
        const float with = calmag(h, o, 5);
        const std::complex<float> m1 = qp::mhv(1, 5, 1);
        float nd = -1.0f;
        qmag::calmag_nd(1, 6, 5, 1, nops, 1, 0, 1, h, s2, nd, o);
        EXPECT_FLOAT_EQ(nd, with);
        EXPECT_EQ(qp::mhv(1, 5, 1), m1);
    }
    qm_sim_anl::sf_table(2, 2) *= 0.5f;
    float nd = -1.0f;
    qmag::calmag_nd(1, 6, 5, 1, nops, 1, 0, 1, h, s2, nd);
    EXPECT_NEAR(nd, 0.25f * calmag(h, {}, 5), 1.0e-6f * nd);
    // A row beyond the table is refused, nothing written.
    EXPECT_FALSE(qmag::form_factor_table(1, static_cast<int>(qm_sim_anl::sf_table.ubound(1)) + 1, 1, 1, 0, s2));
    // A reflection above the upper end of the block has no row.
    EXPECT_FALSE(qmag::form_factor_table(1, 4, 5, 1, 0, s2));
}

// One structure by Fourier coefficients with magnetic matrices and by basis
// functions that carry the same moments (b_1(g) = R_g e_x, b_2(g) = R_g e_z,
// real coefficients): one F^2 and one mhv.
TEST_F(MagneticKernels, FourierAndBasisDescriptionsAgree) {
    const std::vector<int> signs{1, -1, -1, 1, 1, -1, -1, 1};
    magnetic_phase("P 4/m", {5.1f, 5.1f, 6.3f}, {90.0f, 90.0f, 90.0f}, 1, signs);
    qp::icet(1) = 1;
    mag_atom at;
    at.x = 0.13f;
    at.y = 0.27f;
    at.z = 0.31f;
    at.re[0] = 1.7f;
    at.re[2] = -0.6f;
    add_atom(at);
    const m3d::vec3_sp hs[] = {{1.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 1.0f}, {0.0f, 1.0f, 3.0f}, {2.0f, 1.0f, 0.5f}};
    std::vector<float> fourier;
    std::vector<std::complex<float>> mv;
    for (const auto& h : hs) {
        fourier.push_back(calmag(h));
        mv.push_back(qp::mhv(2, 1, 1));
    }
    qp::isym(1) = -2;
    basis_of_the_magnetic_matrices(nops);
    qp::xl(1, 6) = 1.7f; // C1
    qp::xl(1, 7) = -0.6f; // C2
    qp::xl(1, 8) = 0.0f;
    double largest = 0.0;
    for (float v : fourier) largest = std::max(largest, static_cast<double>(v));
    ASSERT_GT(largest, 0.1);
    for (std::size_t i = 0; i < fourier.size(); ++i) {
        EXPECT_NEAR(calmag_bas(hs[i]), fourier[i], 1.0e-5 * largest) << i;
        EXPECT_NEAR(std::abs(qp::mhv(2, 1, 1) - mv[i]), 0.0f, 1.0e-5f) << i;
    }
}

} // namespace
