// Tests of the flipping ratio summed from the atoms of a phase: F_N equals
// the nuclear structure factor of the same atoms (the nuclear kernel), F_M
// equals a sum written out by hand over the equivalent positions, R follows
// I+- = |F_N|^2 + q^2 |F_M|^2 +- 2 P q^2 F_N.F_M, and every derivative of R
// (occupancies, form-factor columns, magnetic scale, extinction) agrees
// with central differences; the scale code, read structure factors and the
// observed magnetic amplitude.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "magnetic/QM_Flipr.h"
#include "magnetic/QM_Flipr_Ratio.h"
#include "sfac/QM_Structure_Factors.h"
#include "refinement/structure_factor_support.h"

namespace {

using namespace quelmark_test;
namespace qf = qm_flipr;
namespace m3d = krsl_math_3d;
namespace ktr = krsl_text_records;
using cd = std::complex<double>;

constexpr double two_pi = 6.283185307179586;

// Phase 1 of three neutron scatterers: O (species 2, plain), Fe (species 1,
// MPOL, magnetic species 1 with a constant <j0>) and Ni (species 3, a d
// orbital QUAD with a hydrogen-like 3d function and a turned local frame).
class FliprSumTest : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qp::maxpoint = qp::maxreflx; // bk holds |F_M|^2 in its last maxreflx points
        qp::deallocate_all();
        qp::allocate_arrays();
        reset_structure_model();
        qp::icryg = 1;
        qp::read_strf(1) = 0;
        qp::polarp(1) = 0.96f;
        qp::polarm(1) = 0.91f;
        qp::n_mul = 1;
        for (int k = 1; k <= qp::MPAR; ++k) {
            qp::par(1, k, 1) = 0.0f;
            qp::lpar(1, k, 1) = 0;
            qp::apar(1, k, 1) = 0.0f;
        }
        qp::iextinc(1) = 0;
        qp::r_lambda(1, 1) = 0.84f;
        qp::ipow(1, 1) = 0;
    }

    // The group of the symbol with the three atoms; nuclear_only gives
    // every atom a positive species and a plain type (the nuclear kernel's
    // description of the same atoms).
    void build(const char* symbol, bool nuclear_only) {
        sf_phase p;
        p.name = "fr";
        p.symbol = symbol;
        sf_atom o{"O1", "O", 0.11f, 0.23f, 0.37f, 0.6f, 1.0f};
        sf_atom fe{"Fe1", "Fe", 0.31f, 0.07f, 0.19f, 0.4f, 0.8f};
        sf_atom ni{"Ni1", "Ni", 0.62f, 0.41f, 0.13f, 0.5f, 0.9f};
        fe.beta[0] = 0.004f, fe.beta[1] = 0.003f, fe.beta[2] = 0.005f, fe.beta[3] = 0.001f;
        fe.aniso = true;
        p.atoms = {o, fe, ni};
        sf_species sfe{"Fe"}, so{"O"}, sni{"Ni"};
        sfe.length = 0.945f;
        so.length = 0.5803f;
        sni.length = 1.03f;
        p.species = {sfe, so, sni};
        build_phase(p, true);
        qp::dfpp(3, 1) = 0.02f; // an absorbing species: a complex b
        krsl_crystal_metrics::set_crystal_cell(m3d::vec3_sp{5.1f, 6.3f, 7.2f}, m3d::vec3_sp{90.0f, 90.0f, 90.0f},
                                               qp::cellp(1));
        qp::ocf(1) = 1.0f;
        qp::jbt(1) = 10; // nuclear and magnetic scattering
        if (nuclear_only) return;
        // Fe: MPOL with <j0> = 1 (the constant term of its magnetic species
        // 4), c0 = 2.2.
        qp::ntyp(2) = "MPOL";
        qp::ptr(2, 1, 1) = -1;
        qp::ptr(2, 2, 1) = -4;
        for (int k = 1; k <= 28; ++k) qp::ac(k, 4, 1) = 0.0f;
        qp::ac(7, 4, 1) = 1.0f;
        qp::ac(8, 4, 1) = 0.3f; // <j2> = 0.3 s2
        qp::xl(2, 19) = 2.2f;
        qp::xl(2, 20) = 0.4f;
        // Ni: a d orbital, its frame turned by 30 degrees about z.
        qp::ntyp(3) = "QUAD";
        qp::ptr(3, 1, 1) = -3;
        qp::ptr(3, 2, 1) = 0;
        qp::sp_pointers(3) = 1;
        qp::den_nlm(1) = {};
        qp::den_nlm(1).ival(1) = 0;
        qp::den_nlm(1).ival(2) = 3;
        const float c = std::cos(two_pi / 12.0), s = std::sin(two_pi / 12.0);
        const float lr[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) qp::den_nlm(1).coef(3 * (j - 1) + i) = lr[i - 1][j - 1];
        qp::xl(3, 19) = 1.4f;
        const float amp[9] = {0.4f, 0.9f, 40.0f, 0.3f, 75.0f, 0.7f, -20.0f, 0.5f, 110.0f};
        for (int k = 0; k < 9; ++k) qp::xl(3, 20 + k) = amp[k];
        qp::xl(3, 29) = 4.0f;
        for (int g = 2; g <= 3; ++g) qp::n_t(g) = 4;
    }

    static float s2_of(const m3d::vec3_sp& h) {
        return 0.25f * (h(1) * h(1) / (5.1f * 5.1f) + h(2) * h(2) / (6.3f * 6.3f) + h(3) * h(3) / (7.2f * 7.2f));
    }

    // Reflection 1 with the scale code and q^2.
    static float ratio(const m3d::vec3_sp& h, int code = 1, float q2 = 0.8f) {
        qp::icod(1, 1) = code;
        qp::gam(1, 1) = q2;
        float r = 0.0f;
        qf::flipr(1, 1, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), h, s2_of(h), r);
        return r;
    }
    // The magnetic atoms of the symbol's group, the magnetic scale 1.3 and
    // the extinction model ext with Ext1 = 0.8.
    void build_with_extinction(const char* symbol, int ext) {
        build(symbol, false);
        qp::par(1, 1, 1) = 1.3f;
        qp::iextinc(1) = ext;
        qp::par(1, 13, 1) = 0.8f;
    }
    // (R(v + e) - R(v - e)) / 2e at h for a value v of the model, e relative
    // to |v| beyond 1; v is left as it was.
    static double central_difference(float& v, float e, const m3d::vec3_sp& h) {
        const float v0 = v, step = e * std::max(1.0f, std::abs(v0));
        const double up = (v = v0 + step, ratio(h)), dn = (v = v0 - step, ratio(h));
        v = v0;
        return (up - dn) / (2.0 * step);
    }
    // A value moved by a refined parameter: its atom, column and multiplier.
    struct moved_value {
        int atom, col;
        float multiplier;
    };
    using parameter_values = std::vector<moved_value>;
    // Numbers the parameters of ps 1, 2, ... in the values they move, with
    // their multipliers; returns their count.
    static int number_parameters(const std::vector<parameter_values>& ps) {
        int n = 0;
        for (const parameter_values& p : ps) {
            ++n;
            for (const moved_value& v : p) {
                qp::lp(v.atom, v.col) = n;
                qp::a(v.atom, v.col) = v.multiplier;
            }
        }
        return n;
    }
    // The central difference of R at h along the move of parameter p (each
    // value by its multiplier times +-e); the values are left as they were.
    static double difference_along(const parameter_values& p, float e, const m3d::vec3_sp& h) {
        auto moved = [&](float t) {
            std::vector<float> keep;
            for (const moved_value& v : p) {
                keep.push_back(qp::xl(v.atom, v.col));
                qp::xl(v.atom, v.col) += v.multiplier * t;
            }
            const double r = ratio(h);
            for (std::size_t k = 0; k < p.size(); ++k) qp::xl(p[k].atom, p[k].col) = keep[k];
            return r;
        };
        return (moved(e) - moved(-e)) / (2.0 * e);
    }
    // The derivatives of R by the parameters 1 .. n at h (maxs = n, the
    // sums cleared first), a ratio with magnetic interference expected;
    // maxs is left 0 for the differences, largest the largest magnitude.
    static std::vector<double> ratio_derivatives(const m3d::vec3_sp& h, int n, double& largest) {
        qp::maxs = n;
        for (int k = 1; k <= qp::maxparam; ++k) qp::deriv(k) = 0.0f;
        EXPECT_GT(std::abs(ratio(h) - 1.0f), 1.0e-3f);
        std::vector<double> an(static_cast<std::size_t>(n) + 1);
        largest = 0.0;
        for (int k = 1; k <= n; ++k) {
            an[static_cast<std::size_t>(k)] = qp::deriv(k);
            largest = std::max(largest, std::abs(an[static_cast<std::size_t>(k)]));
        }
        qp::maxs = 0;
        return an;
    }
};

TEST_F(FliprSumTest, NuclearPartIsTheNuclearStructureFactor) {
    for (const char* symbol : {"P 21 21 21", "P -1", "C m c m"}) {
        for (const m3d::vec3_sp& h : {m3d::vec3_sp{1, 2, 3}, m3d::vec3_sp{2, 0, 1}, m3d::vec3_sp{3, 1, 4}}) {
            build(symbol, true);
            float f2 = 0.0f;
            qm_structure_factors::stfac(1, 1, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), h, s2_of(h), f2);
            const float a = qp::asfa(1, 1), b = qp::bsfa(1, 1);
            build(symbol, false);
            qp::par(1, 1, 1) = 1.0f;
            ratio(h);
            const float tol = 2.0e-5f * (std::abs(a) + std::abs(b)) + 2.0e-6f;
            EXPECT_NEAR(qp::ggi(1, 1), a, tol) << symbol << " " << h(1) << h(2) << h(3);
            EXPECT_NEAR(qp::cci(1, 1), b, tol) << symbol << " " << h(1) << h(2) << h(3);
            // F scales with 1/ocf.
            qp::ocf(1) = 2.0f;
            ratio(h);
            EXPECT_NEAR(qp::ggi(1, 1), a / 2.0f, tol) << symbol;
        }
    }
    // An object (a spherical shell of oxygen atoms): its form factor carries
    // the species' scattering length, which is not applied a second time.
    const m3d::vec3_sp h{1, 2, 3};
    build("P 21 21 21", true);
    qp::ntyp(1) = "SPHS";
    qp::ptr(1, 1, 1) = -2;
    qp::xl(1, 19) = 1.2f;
    qp::xl(1, 20) = 3.0f;
    float f2 = 0.0f;
    qm_structure_factors::stfac(1, 1, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), h, s2_of(h), f2);
    const float a = qp::asfa(1, 1), b = qp::bsfa(1, 1);
    qp::par(1, 1, 1) = 1.0f;
    ratio(h);
    EXPECT_NEAR(qp::ggi(1, 1), a, 2.0e-5f * (std::abs(a) + std::abs(b)));
    EXPECT_NEAR(qp::cci(1, 1), b, 2.0e-5f * (std::abs(a) + std::abs(b)));
}

// F_M written out over the four positions of P 21 21 21: (x, y, z),
// (-x+1/2, -y, z+1/2), (-x, y+1/2, -z+1/2), (x+1/2, -y+1/2, -z); the
// equivalent reflection of each is h R (the signs of the indices), whose
// direction in the orthorhombic cell is (h/a, k/b, l/c) normalised.
TEST_F(FliprSumTest, MagneticPartByHandAndTheRatio) {
    build("P 21 21 21", false);
    const m3d::vec3_sp h{1, 2, 3};
    const float s2 = s2_of(h);
    const double scale = 1.3;
    qp::par(1, 1, 1) = static_cast<float>(scale);
    const float q2 = 0.8f;
    const float r = ratio(h, 1, q2);
    struct position {
        int sx, sy, sz;
        double tx, ty, tz;
    };
    const position pos[4] = {{1, 1, 1, 0, 0, 0}, {-1, -1, 1, 0.5, 0, 0.5}, {-1, 1, -1, 0, 0.5, 0.5},
                             {1, -1, -1, 0.5, 0.5, 0}};
    const double len[3] = {5.1, 6.3, 7.2};
    cd fm = 0.0;
    for (int g = 2; g <= 3; ++g) {
        const double x[3] = {qp::xl(g, 1), qp::xl(g, 2), qp::xl(g, 3)};
        const double occ = qp::xl(g, 5), tiso = std::exp(-s2 * qp::xl(g, 4));
        for (const position& p : pos) {
            const int sg[3] = {p.sx, p.sy, p.sz};
            const double t[3] = {p.tx, p.ty, p.tz};
            double phase = 0.0, hh[3];
            for (int i = 0; i < 3; ++i) {
                phase += h(i + 1) * (sg[i] * x[i] + t[i]);
                hh[i] = sg[i] * h(i + 1);
            }
            const double dw = std::exp(-(qp::xl(g, 13) * hh[0] * hh[0] + qp::xl(g, 14) * hh[1] * hh[1] +
                                         qp::xl(g, 15) * hh[2] * hh[2] + 2 * qp::xl(g, 16) * hh[0] * hh[1] +
                                         2 * qp::xl(g, 17) * hh[0] * hh[2] + 2 * qp::xl(g, 18) * hh[1] * hh[2]));
            cd f;
            if (g == 2) {
                f = qf::mag_length * (2.2 + 0.4 * 0.3 * s2); // <j0> = 1, <j2> = 0.3 s2
            } else {
                double e[3], n = 0;
                for (int i = 0; i < 3; ++i) n += (hh[i] / len[i]) * (hh[i] / len[i]);
                for (int i = 0; i < 3; ++i) e[i] = hh[i] / len[i] / std::sqrt(n);
                // The local frame: L e with L the turn of the density record.
                const double c = std::cos(two_pi / 12.0), sn = std::sin(two_pi / 12.0);
                const m3d::vec3_sp v{static_cast<float>(c * e[0] - sn * e[1]), static_cast<float>(sn * e[0] + c * e[1]),
                                     static_cast<float>(e[2])};
                float fr = 0, fi = 0;
                qf::mag_ffactor(1, 3, s2, v, fr, fi);
                f = cd(fr, fi);
            }
            fm += occ * tiso * dw * f * std::exp(cd(0.0, two_pi * phase));
        }
    }
    fm *= scale;
    EXPECT_NEAR(qp::asfa(1, 1), fm.real() / qf::mag_length, 2.0e-5 * std::abs(fm) / qf::mag_length);
    EXPECT_NEAR(qp::bsfa(1, 1), fm.imag() / qf::mag_length, 2.0e-5 * std::abs(fm) / qf::mag_length);
    EXPECT_NEAR(qp::bk(qp::maxpoint - qp::maxreflx + 1, 1), std::norm(fm), 4.0e-5 * std::norm(fm));
    // The same density as the magnetisation-density structure factor.
    ktr::fixed_array1<float, 1, 2> cmag{0.0f, 0.0f}, fmd;
    qf::mag_str(1, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), h, s2, cmag, &fmd);
    EXPECT_NEAR(qp::asfa(1, 1), scale * fmd(1), 2.0e-5 * cmag(1) * scale);
    // R from the intensities of the two states.
    const cd fn(qp::ggi(1, 1), qp::cci(1, 1));
    const double x = fn.real() * fm.real() + fn.imag() * fm.imag();
    const double ip = std::norm(fn) + q2 * std::norm(fm) + 2 * 0.96 * q2 * x;
    const double im = std::norm(fn) + q2 * std::norm(fm) - 2 * 0.91 * q2 * x;
    EXPECT_NEAR(r, ip / im, 2.0e-5 * ip / im);
    EXPECT_GT(std::abs(r - 1.0f), 1.0e-3f);
    // q^2 = 0: no magnetic interference.
    EXPECT_FLOAT_EQ(ratio(h, 1, 0.0f), 1.0f);
}

TEST_F(FliprSumTest, ScaleCodesAndReadStructureFactors) {
    build("P 21 21 21", false);
    const m3d::vec3_sp h{1, 2, 3};
    for (int k : {1, 2, 3, 4, 5, 12}) qp::par(1, k, 1) = 0.1f * static_cast<float>(k);
    ratio(h, 1);
    const float f1 = qp::asfa(1, 1);
    ratio(h, -6); // |code| 6: slot 12
    EXPECT_NEAR(qp::asfa(1, 1), 12.0f * f1, 1.0e-5f * std::abs(12.0f * f1));
    ratio(h, 4);
    EXPECT_NEAR(qp::asfa(1, 1), 4.0f * f1, 1.0e-5f * std::abs(4.0f * f1));
    // Code 7: the warning, F_M = 0 and R = 1 without extinction.  The
    // warning is written once a run: the next such ratios (of this and of
    // every later calculation) write nothing, and a new run warns again.
    const std::string warning =
        " => Message Error:   Warning!!, Integer identifying scale factor larger than 6. A zero is assumed.\n";
    qf::start_run();
    for (const std::string want : {warning, std::string(), std::string()}) {
        ::testing::internal::CaptureStdout();
        const float r7 = ratio(h, 7);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(r7, 1.0f);
        EXPECT_EQ(qp::asfa(1, 1), 0.0f);
        EXPECT_EQ(out, want);
    }
    // Code 0, a ratio left out that a search computes with the others: the
    // scale 0 without the warning of a code larger than 6.
    qf::start_run();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ratio(h, 0), 1.0f);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(qp::asfa(1, 1), 0.0f);
    ::testing::internal::CaptureStdout();
    ratio(h, 8);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), warning);
    // Read nuclear structure factors: F_N from the reflection record.
    const float fm_before = (ratio(h, 1), qp::asfa(1, 1));
    qp::read_strf(1) = 1;
    qp::refs(1, 5, 1) = 3.5f;
    qp::refs(1, 6, 1) = -0.5f;
    ratio(h, 1);
    EXPECT_EQ(qp::ggi(1, 1), 3.5f);
    EXPECT_EQ(qp::cci(1, 1), -0.5f);
    EXPECT_FLOAT_EQ(qp::asfa(1, 1), fm_before);
    // Only plain atoms: no magnetic scattering, R = 1.
    build("P 21 21 21", true);
    EXPECT_EQ(ratio(h, 1), 1.0f);
}

// Every derivative of R against central differences of R: occupancies (the
// plain atom through F_N), the radial expansion and the orbital columns,
// the magnetic scale, the first extinction parameters of each model (the
// isotropic one, the two Becker-Coppens distributions, whose factors change
// with the intensity of their channel and so with every parameter of F_N
// and F_M, and the anisotropic one); a negative code turns the sign, and an
// atom value's multiplier scales its derivative (the value moves by the
// multiplier times the shift; a phase slot's multiplier only damps its
// shift, so its derivative takes the sign alone).
TEST_F(FliprSumTest, DerivativesByCentralDifferences) {
    for (int ext : {0, 1, 2, 3, 4}) {
        for (const char* symbol : {"P 21 21 21", "P -1"}) {
            build_with_extinction(symbol, ext);
            const m3d::vec3_sp h{1, 2, 3};
            // The Becker-Coppens models: the mosaic width and the particle
            // size, the reflection's constants; the anisotropic model: E1 to
            // E3 of the indices.
            qp::par(1, 14, 1) = ext == 4 ? 0.6f : 0.5f;
            qp::par(1, 15, 1) = ext == 4 ? 0.4f : 0.0f;
            qp::refs(1, 1, 1) = 0.02f;
            qp::refs(1, 2, 1) = 0.7f;
            qp::refs(1, 3, 1) = 0.01f;
            struct param {
                int atom, col; // atom 0: the phase slot col
            };
            std::vector<param> ps = {{1, 5}, {2, 5}, {3, 5}, {2, 19}, {2, 20}, {0, 1}};
            for (int c = 19; c <= 29; ++c) ps.push_back({3, c});
            if (ext) ps.push_back({0, 13});
            if (ext >= 2) ps.push_back({0, 14});
            int n = 0;
            for (const param& p : ps) {
                ++n;
                const float code = n % 3 == 0 ? -1.0f : (n % 4 == 0 && p.atom != 0) ? 0.5f : 1.0f;
                if (p.atom == 0) {
                    qp::lpar(1, p.col, 1) = n;
                    qp::apar(1, p.col, 1) = code;
                } else {
                    qp::lp(p.atom, p.col) = n;
                    qp::a(p.atom, p.col) = code;
                }
            }
            qp::maxs = n;
            for (int k = 1; k <= qp::maxparam; ++k) qp::deriv(k) = 0.0f;
            const float r0 = ratio(h);
            ASSERT_GT(std::abs(r0 - 1.0f), 1.0e-3f) << symbol; // a ratio with magnetic interference
            std::vector<float> an(static_cast<std::size_t>(n) + 1);
            for (int k = 1; k <= n; ++k) an[static_cast<std::size_t>(k)] = qp::deriv(k);
            const int saved = qp::maxs;
            qp::maxs = 0;
            n = 0;
            for (const param& p : ps) {
                ++n;
                float& v = p.atom == 0 ? qp::par(1, p.col, 1) : qp::xl(p.atom, p.col);
                const float v0 = v, e = 1.0e-2f * std::max(1.0f, std::abs(v0));
                v = v0 + e;
                const double up = ratio(h);
                v = v0 - e;
                const double dn = ratio(h);
                v = v0;
                const double code = p.atom == 0 ? (qp::apar(1, p.col, 1) < 0.0f ? -1.0 : 1.0) : qp::a(p.atom, p.col);
                const double num = (up - dn) / (2.0 * e) * code;
                EXPECT_NEAR(an[static_cast<std::size_t>(n)], num, 3.0e-3 * std::abs(num) + 3.0e-4)
                    << symbol << " extinction " << ext << " atom " << p.atom << " column " << p.col;
            }
            qp::maxs = saved;
            // Nothing is added when no parameter is refined.
            qp::maxs = 0;
            for (int k = 1; k <= qp::maxparam; ++k) qp::deriv(k) = 0.0f;
            ratio(h);
            EXPECT_EQ(qp::deriv(1), 0.0f);
            for (const param& p : ps) {
                if (p.atom == 0) qp::lpar(1, p.col, 1) = 0;
                else qp::lp(p.atom, p.col) = 0;
            }
        }
    }
}

// An object (a spherical shell of oxygen atoms, a sphere, an ANOM atom of
// complex form factor f + f' + i f'') carries its nuclear scattering in its
// form factor: its columns (the radius and the number of atoms, or f' and
// f'') change F_N, and the derivatives of R by them agree with the central
// differences of R, a multiplier of -0.5 among them.
TEST_F(FliprSumTest, ObjectColumnDerivativesThroughTheNuclearSum) {
    for (const char* object : {"SPHS", "SPHE", "ANOM"}) {
        for (const char* symbol : {"P 21 21 21", "P -1"}) {
            SCOPED_TRACE(std::string(object) + " in " + symbol);
            build_with_extinction(symbol, 1);
            const m3d::vec3_sp h{1, 2, 3};
            qp::ntyp(1) = object;
            qp::ptr(1, 1, 1) = -2;
            qp::n_t(1) = 4;
            qp::xl(1, 19) = 1.2f;
            qp::xl(1, 20) = 3.0f;
            qp::xl(1, 21) = 1.0f; // the sphere's first radial profile
            qp::lp(1, 19) = 1;
            qp::a(1, 19) = 1.0f;
            qp::lp(1, 20) = 2;
            qp::a(1, 20) = -0.5f;
            double largest = 0.0;
            const std::vector<double> an = ratio_derivatives(h, 2, largest);
            ASSERT_GT(largest, 1.0e-2);
            for (int k = 19; k <= 20; ++k) {
                const double num = central_difference(qp::xl(1, k), 1.0e-3f, h) * qp::a(1, k);
                EXPECT_NEAR(an[static_cast<std::size_t>(k - 18)], num, 3.0e-3 * std::abs(num) + 1.0e-4) << k;
                qp::lp(1, k) = 0;
            }
        }
    }
}

// F_M is linear in the magnetic scale k: dR/dk agrees with the central
// difference of R at every scale a refinement may pass through, a vanishing
// one (F_M = 0, R = 1, yet a slope) and a negative one (the moment reversed)
// among them, with a negative code; the scale of code 6 (slot 12) alike.
TEST_F(FliprSumTest, ScaleDerivativeAtEveryScale) {
    const m3d::vec3_sp h{1, 2, 3};
    struct scale_case {
        int code, slot;
        float scale, sign;
    };
    for (const scale_case& t : {scale_case{1, 1, 1.3f, 1.0f}, scale_case{1, 1, 5.0e-5f, 1.0f},
                                scale_case{1, 1, 0.0f, -1.0f}, scale_case{1, 1, -0.7f, 1.0f},
                                scale_case{-6, 12, -0.2f, -1.0f}}) {
        SCOPED_TRACE(t.scale);
        build_with_extinction("P 21 21 21", 0);
        qp::par(1, 1, 1) = 0.0f;
        qp::par(1, t.slot, 1) = t.scale;
        qp::lpar(1, t.slot, 1) = 1;
        qp::apar(1, t.slot, 1) = t.sign;
        qp::maxs = 1;
        qp::deriv(1) = 0.0f;
        ratio(h, t.code);
        const double an = qp::deriv(1);
        qp::maxs = 0;
        const float e = 1.0e-2f;
        qp::par(1, t.slot, 1) = t.scale + e;
        const double up = ratio(h, t.code);
        qp::par(1, t.slot, 1) = t.scale - e;
        const double dn = ratio(h, t.code);
        const double num = (up - dn) / (2.0 * e) * t.sign;
        EXPECT_GT(std::abs(num), 1.0e-2);
        EXPECT_NEAR(an, num, 3.0e-3 * std::abs(num) + 1.0e-4);
        qp::lpar(1, t.slot, 1) = 0;
    }
}

// The betas of every atom enter the anisotropic factor of each operator of
// the nuclear and of the magnetic sum: the derivatives of R by the six betas
// of the plain atom (through F_N), of the MPOL atom and of the orbital atom
// (through both), a multiplier and a negative code among them, against
// central differences of R.
TEST_F(FliprSumTest, BetaDerivativesByCentralDifferences) {
    for (const char* symbol : {"P 21 21 21", "P -1"}) {
        build(symbol, false);
        const m3d::vec3_sp h{1, 2, 3};
        qp::par(1, 1, 1) = 1.3f;
        const float betas[3][6] = {{0.006f, 0.004f, 0.003f, 0.001f, -0.002f, 0.0005f},
                                   {0.004f, 0.003f, 0.005f, 0.001f, 0.0f, 0.0f},
                                   {0.002f, 0.007f, 0.004f, -0.001f, 0.0015f, 0.002f}};
        int n = 0;
        for (int g = 1; g <= 3; ++g)
            for (int c = 13; c <= 18; ++c) {
                qp::xl(g, c) = betas[g - 1][c - 13];
                qp::lp(g, c) = ++n;
                qp::a(g, c) = n % 5 == 0 ? -1.0f : n % 7 == 0 ? 0.5f : 1.0f;
            }
        double largest = 0.0;
        const std::vector<double> an = ratio_derivatives(h, n, largest);
        ASSERT_GT(largest, 1.0e-3) << symbol;
        for (int g = 1; g <= 3; ++g)
            for (int c = 13; c <= 18; ++c) {
                float& v = qp::xl(g, c);
                const float v0 = v, e = 1.0e-3f;
                v = v0 + e;
                const double up = ratio(h);
                v = v0 - e;
                const double dn = ratio(h);
                v = v0;
                const double num = (up - dn) / (2.0 * e) * qp::a(g, c);
                EXPECT_NEAR(an[static_cast<std::size_t>(qp::lp(g, c))], num, 3.0e-3 * std::abs(num) + 2.0e-3 * largest)
                    << symbol << " atom " << g << " column " << c;
                qp::lp(g, c) = 0;
            }
    }
}

// The positions and the Biso of every atom enter F_N and F_M: the phase of
// each operator, 2 pi (h R . x + h . t), and T_iso = exp(-B s^2).  Each
// parameter number of the table moves its values by their multipliers (a
// negative one, one of 0.5, a position tied to a position of another atom),
// and its derivative agrees with the central difference of R along that
// move: the plain atom (through F_N), the MPOL atom and the orbital atom
// (through both), with and without an extinction model.
TEST_F(FliprSumTest, PositionAndBisoDerivativesByCentralDifferences) {
    // One refined parameter per row: the values it moves.  The y of Fe
    // and the y of Ni share one (multipliers -0.5 and 1).
    const std::vector<parameter_values> ps = {
        {{1, 1, 1.0f}}, {{1, 2, -1.0f}}, {{1, 3, 1.0f}}, {{1, 4, 1.0f}},  {{2, 1, 1.0f}},
        {{2, 3, -1.0f}}, {{2, 4, -1.0f}}, {{3, 1, 1.0f}}, {{3, 3, 0.5f}}, {{3, 4, 0.5f}},
        {{3, 2, 1.0f}, {2, 2, -0.5f}}, {{1, 5, 0.5f}},
    };
    for (int ext : {0, 1}) {
        for (const char* symbol : {"P 21 21 21", "P -1"}) {
            build_with_extinction(symbol, ext);
            const m3d::vec3_sp h{1, 2, 3};
            int n = number_parameters(ps);
            double largest = 0.0;
            const std::vector<double> an = ratio_derivatives(h, n, largest);
            ASSERT_GT(largest, 1.0e-2) << symbol;
            n = 0;
            for (const auto& p : ps) {
                ++n;
                const float e = p.front().col == 4 ? 1.0e-2f : 1.0e-3f;
                const double num = difference_along(p, e, h);
                EXPECT_NEAR(an[static_cast<std::size_t>(n)], num, 3.0e-3 * std::abs(num) + 1.0e-3 * largest)
                    << symbol << " extinction " << ext << " parameter " << n << " atom " << p.front().atom
                    << " column " << p.front().col;
                for (const moved_value& v : p) qp::lp(v.atom, v.col) = 0;
            }
        }
    }
}

// Atoms on special positions of centred, centrosymmetric groups (the
// cosine sums of icent = 2 over the operators of a lattice): in C m c m the
// MPOL atom on 8g (x, y, 1/4), the orbital atom on 4c (0, y, 1/4), the plain
// atom on 8f (0, y, z); in P 42/m n m the plain atom on 4f (x, x, 0), its x
// and y one parameter of multipliers 1 and 1, the orbital atom on 4g
// (x, -x, 0), multipliers 1 and -1.  Only the free coordinates are
// refined, with the Biso of every atom, under every extinction model (the
// Becker-Coppens factors change with the intensities as the coordinates
// move): each derivative agrees with the central difference of R along the
// move of its parameter.
TEST_F(FliprSumTest, SpecialPositionDerivativesUnderEveryExtinctionModel) {
    struct site_case {
        const char* symbol;
        float xyz[3][3];
        std::vector<parameter_values> ps;
        m3d::vec3_sp h;
    };
    const std::vector<site_case> cases = {
        {"C m c m",
         {{0.0f, 0.23f, 0.37f}, {0.31f, 0.07f, 0.25f}, {0.0f, 0.41f, 0.25f}},
         {{{1, 2, 1.0f}}, {{1, 3, 1.0f}}, {{2, 1, 1.0f}}, {{2, 2, -1.0f}}, {{3, 2, 1.0f}},
          {{1, 4, 1.0f}}, {{2, 4, 1.0f}}, {{3, 4, 0.5f}}},
         m3d::vec3_sp{1, 3, 2}},
        {"P 42/m n m",
         {{0.19f, 0.19f, 0.0f}, {0.31f, 0.07f, 0.19f}, {0.12f, -0.12f, 0.0f}},
         {{{1, 1, 1.0f}, {1, 2, 1.0f}}, {{3, 1, 1.0f}, {3, 2, -1.0f}}, {{2, 3, 1.0f}},
          {{1, 4, 1.0f}}, {{3, 4, -1.0f}}},
         m3d::vec3_sp{1, 2, 3}},
    };
    for (const site_case& sc : cases) {
        for (int ext : {0, 1, 2, 3, 4}) {
            SCOPED_TRACE(std::string(sc.symbol) + " extinction " + std::to_string(ext));
            build_with_extinction(sc.symbol, ext);
            ASSERT_EQ(qp::icet(1), 2);
            for (int g = 1; g <= 3; ++g)
                for (int j = 1; j <= 3; ++j) qp::xl(g, j) = sc.xyz[g - 1][j - 1];
            qp::par(1, 14, 1) = ext == 4 ? 0.6f : 0.5f;
            qp::par(1, 15, 1) = ext == 4 ? 0.4f : 0.0f;
            qp::refs(1, 1, 1) = 0.02f;
            qp::refs(1, 2, 1) = 0.7f;
            qp::refs(1, 3, 1) = 0.01f;
            int n = number_parameters(sc.ps);
            double largest = 0.0;
            const std::vector<double> an = ratio_derivatives(sc.h, n, largest);
            ASSERT_GT(largest, 1.0e-2);
            n = 0;
            for (const auto& p : sc.ps) {
                ++n;
                // Both reflections lie near a small I-, where R is strongly curved
                // in the coordinates: a short step for them.
                const float e = p.front().col == 4 ? 1.0e-2f : 5.0e-5f;
                const double num = difference_along(p, e, sc.h);
                EXPECT_NEAR(an[static_cast<std::size_t>(n)], num, 3.0e-3 * std::abs(num) + 1.0e-3 * largest)
                    << "parameter " << n << " atom " << p.front().atom << " column " << p.front().col;
                for (const moved_value& v : p) qp::lp(v.atom, v.col) = 0;
            }
        }
    }
}

// The observed magnetic amplitude of a centric reflection: the root nearer
// the calculated amplitude of the ratio computed from the model itself.
TEST_F(FliprSumTest, ObservedAmplitudeOfACentricReflection) {
    build("P -1", false);
    const m3d::vec3_sp h{1, 2, 3};
    qp::par(1, 1, 1) = 1.0f;
    const float r = ratio(h, 1, 1.0f);
    qp::jfou(1) = 6;
    qp::fobs(1, 1) = r;
    qp::sigm(1, 1) = 0.01f;
    ratio(h, 1, 1.0f);
    EXPECT_NEAR(qp::alfi(1, 1), std::abs(qp::asfa(1, 1)), 2.0e-3f * std::abs(qp::asfa(1, 1)));
    EXPECT_GT(qp::beti(1, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::phasen(1, 1), qp::asfa(1, 1) >= 0.0f ? 0.0f : 3.1415927f);
    // A single-crystal simulation takes the calculated amplitude.
    qp::icryg = 4;
    ratio(h, 1, 1.0f);
    EXPECT_EQ(qp::alfi(1, 1), qp::asfa(1, 1));
    EXPECT_EQ(qp::aux_arr(2, 1, 1), qp::asfa(1, 1));
    EXPECT_EQ(qp::beti(1, 1), 0.0f);
}

} // namespace

namespace {

// The observed magnetic amplitude of an acentric reflection (P 1, complex
// F_N and F_M): the modulus of F_M that made the ratio, from the ratio
// computed from the model itself, and in a single-crystal simulation the
// calculated modulus.  The simulation took the real part of F_M, so that
// R_Mag, on the modulus, was not 0 for its own calculated amplitudes.
TEST_F(FliprSumTest, ObservedAmplitudeOfAnAcentricReflectionIsTheModulusOfF_M) {
    build("P 1", false);
    const m3d::vec3_sp h{1, 1, 0};
    qp::par(1, 1, 1) = 1.0f;
    const float r = ratio(h, 1, 1.0f);
    const float modulus = std::hypot(qp::asfa(1, 1), qp::bsfa(1, 1));
    // (a reflection whose F_M is well off the real axis)
    ASSERT_GT(std::abs(qp::bsfa(1, 1)), 0.2f * modulus);
    qp::jfou(1) = 6;
    qp::fobs(1, 1) = r;
    qp::sigm(1, 1) = 0.01f;
    ratio(h, 1, 1.0f);
    EXPECT_NEAR(qp::alfi(1, 1), modulus, 2.0e-3f * modulus);
    EXPECT_GT(qp::beti(1, 1), 0.0f);
    qp::icryg = 4;
    ratio(h, 1, 1.0f);
    EXPECT_FLOAT_EQ(qp::alfi(1, 1), modulus);
    EXPECT_FLOAT_EQ(qp::aux_arr(2, 1, 1), modulus);
    EXPECT_EQ(qp::beti(1, 1), 0.0f);
}

} // namespace
