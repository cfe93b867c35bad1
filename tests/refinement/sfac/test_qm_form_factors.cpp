// Tests of the form factors of objects: the sphere, spherical shell,
// cylinder and box against their closed forms (the Bessel function from
// the C++ library, the Cartesian reciprocal vector of a monoclinic cell
// built from its direct axes), every derivative against central
// differences, the registration and listing of the particles, the
// anomalous scatterer, the aspherical SASH atom (l = 0 at kappa = 0 equals
// the plain atom; odd l is imaginary) and the structure factor of a phase
// of objects with its derivatives by the object parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>

#include "model/QM_Form_Fac_Var.h"
#include "sfac/QM_Structure_Factors.h"
#include "refinement/structure_factor_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qsf = qm_structure_factors;
namespace m3d = krsl_math_3d;
namespace ffv = form_fac_var;
namespace ktr = krsl_text_records;

constexpr double pi = 3.14159265358979323846;

class FormFactors : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        ffv::iform.fill(0);
        ffv::mycycleff = 0;
        qp::icycle_c = 1;
    }
    // One object atom g = 1 of type t in phase 1 of the cell, associated
    // species 1 with f = c (constant) and f', f''.
    void object_phase(const char* t, float a, float b, float c, float beta, float fconst = 6.0f, float fp = 0.0f,
                      float fpp = 0.0f, const char* symbol = "P 1", int natoms = 1) {
        sf_phase p;
        p.name = "obj";
        p.symbol = symbol;
        sf_atom at;
        at.label = "Ob1";
        at.species = t;
        at.occ = 1.0f;
        for (int k = 0; k < natoms; ++k) p.atoms.push_back(at);
        build_phase(p, false);
        phase_cell(a, b, c, beta);
        for (int g = 1; g <= natoms; ++g) {
            qp::ptr(g, 1, 1) = -1;
            qp::n_t(g) = 4;
        }
        qp::nam(1, 1) = "c";
        qp::ac(9, 1, 1) = fconst;
        qp::dfp(1, 1) = fp;
        qp::dfpp(1, 1) = fpp;
    }
    static void phase_cell(float a, float b, float c, float beta) {
        const m3d::vec3_sp ab{a, b, c}, an{90.0f, beta, 90.0f};
        krsl_crystal_metrics::set_crystal_cell(ab, an, qp::cellp(1));
        const auto& cl = qp::cellp(1);
        for (int r = 1; r <= 3; ++r)
            for (int k = 1; k <= 3; ++k) {
                qp::cmat(r, k, 1) = cl.Orth_Cr_cel(r, k);
                qp::ctmat(k, r, 1) = cl.Orth_Cr_cel(r, k);
            }
    }
    // (sin theta/lambda)^2 of h in the cell of phase 1.
    static float s2_of(const m3d::vec3_sp& h) {
        const auto& g = qp::cellp(1).GR;
        double q = 0;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) q += h(i) * g(i, j) * h(j);
        return static_cast<float>(0.25 * q);
    }
    // Form factor of atom 1, re-registering the object first (a new cycle).
    std::complex<double> ff(const m3d::vec3_sp& h, qsf::slot_table* dr = nullptr, qsf::slot_table* di = nullptr) {
        ++qp::icycle_c;
        float fr = 0, fi = 0;
        if (qp::ntyp(1) == "SASH") qsf::spher_ffactor(1, 1, -1, 1, s2_of(h), h, fr, fi, dr, di);
        else qsf::form_factor(1, 1, -1, 1, s2_of(h), h, fr, fi, dr, di);
        return {fr, fi};
    }
    // Every slot of the list refined, then the derivatives of the form
    // factor against central differences of step e.
    void check_derivatives(const m3d::vec3_sp& h, std::initializer_list<int> slots, float e = 1.0e-3f) {
        int num = 0;
        for (int s : slots) qp::lp(1, s) = ++num;
        qp::maxs = num;
        qsf::slot_table dr, di;
        const std::complex<double> f0 = ff(h, &dr, &di);
        for (int s : slots) {
            const float v = qp::xl(1, s);
            const float step = e * std::max(1.0f, std::fabs(v));
            qp::xl(1, s) = v + step;
            const std::complex<double> fp = ff(h);
            qp::xl(1, s) = v - step;
            const std::complex<double> fm = ff(h);
            qp::xl(1, s) = v;
            const std::complex<double> d = (fp - fm) / (2.0 * step);
            const double tol = 2.0e-3 * (std::abs(f0) + std::abs(d)) + 1.0e-4;
            EXPECT_NEAR(dr(s), d.real(), tol) << qp::ntyp(1).view() << " slot " << s;
            EXPECT_NEAR(di(s), d.imag(), tol) << qp::ntyp(1).view() << " slot " << s;
        }
    }
    // The Cartesian reciprocal vector of h from the direct axes alone: the
    // vector c with c . a_i = h_i for the columns a_i of Cr_Orth_cel.
    static m3d::vec3_sp reciprocal_cartesian(const m3d::vec3_sp& h) {
        const auto& m = qp::cellp(1).Cr_Orth_cel;
        // Solve A^T c = h by Cramer's rule.
        double t[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) t[i][j] = m(j + 1, i + 1);
        const auto det = [](double a[3][3]) {
            return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        };
        const double d = det(t);
        m3d::vec3_sp c;
        for (int k = 0; k < 3; ++k) {
            double u[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) u[i][j] = j == k ? h(i + 1) : t[i][j];
            c(k + 1) = static_cast<float>(det(u) / d);
        }
        return c;
    }
};

double sinc_ref(double x) { return x == 0.0 ? 1.0 : std::sin(x) / x; }

// Sphere, mode 1: P 3 (sin x - x cos x)/x^3 with x = Q R; mode 2 its second
// profile; a zero radius gives the limit P; the shell: f P sin(x)/x, f''.
TEST_F(FormFactors, SpheresAgainstClosedForms) {
    object_phase("SPHE", 5.0f, 5.0f, 5.0f, 90.0f);
    const m3d::vec3_sp h{1, 2, 0};
    const double q = 4.0 * pi * std::sqrt(s2_of(h));
    struct row {
        float r;
        int mode;
    };
    for (const row c : {row{1.3f, 1}, row{0.0f, 1}, row{2.1f, 2}, row{1.0e-4f, 2}, row{0.7f, 1}}) {
        qp::xl(1, 19) = c.r;
        qp::xl(1, 20) = 2.5f;
        qp::xl(1, 21) = static_cast<float>(c.mode);
        const double x = q * c.r;
        double expect = 1.0;
        if (x > 1.0e-3)
            expect = c.mode == 1 ? 3.0 * (std::sin(x) - x * std::cos(x)) / (x * x * x)
                                 : 60.0 * (2.0 * x + x * std::cos(x) - 3.0 * std::sin(x)) / std::pow(x, 5);
        const auto f = ff(h);
        EXPECT_NEAR(f.real(), 2.5 * expect, 2.0e-5) << "R " << c.r << " mode " << c.mode;
        EXPECT_EQ(f.imag(), 0.0);
        if (c.r > 0.1f) check_derivatives(h, {19, 20});
    }
    qp::xl(1, 21) = 3.0f;
    EXPECT_EQ(ff(h), std::complex<double>(1.0, 0.0)); // any other mode

    object_phase("SPHS", 5.0f, 5.0f, 5.0f, 90.0f, 6.0f, 0.5f, 0.25f);
    qp::xl(1, 19) = 1.7f;
    qp::xl(1, 20) = 0.8f;
    const auto f = ff(h);
    EXPECT_NEAR(f.real(), 6.5 * 0.8 * sinc_ref(q * 1.7), 2.0e-5);
    EXPECT_FLOAT_EQ(static_cast<float>(f.imag()), 0.25f);
    check_derivatives(h, {19, 20});
    qp::xl(1, 19) = 0.0f; // the limit at a zero radius
    EXPECT_NEAR(ff(h).real(), 6.5 * 0.8, 1.0e-5);
    check_derivatives(h, {20});
}

// The refinable anomalous scatterer takes f' and f'' of its slots, not the
// species' f'; their derivatives are 1.
TEST_F(FormFactors, AnomalousScattererTakesItsOwnDispersion) {
    object_phase("ANOM", 5.0f, 5.0f, 5.0f, 90.0f, 6.0f, 0.5f, 0.25f);
    qp::ac(1, 1, 1) = 2.0f;
    qp::ac(2, 1, 1) = 10.0f;
    qp::xl(1, 19) = -1.5f;
    qp::xl(1, 20) = 3.25f;
    const m3d::vec3_sp h{1, 1, 1};
    const auto f = ff(h);
    EXPECT_NEAR(f.real(), 6.0 + 2.0 * std::exp(-10.0 * s2_of(h)) - 1.5, 1.0e-5);
    EXPECT_FLOAT_EQ(static_cast<float>(f.imag()), 3.25f);
    check_derivatives(h, {19, 20});
}

// The final calculation (the structure factor without its anomalous term,
// whose phases the Fourier rows take) switches off every f'': that of the
// species of an object ("SPHS", a model atom) and the refined one of
// "ANOM", as for a plain atom beside it.  A non-centric pair of atoms, so
// that f'' would move F^2 and the phase.
TEST_F(FormFactors, FinalCalculationDropsTheDispersionOfObjects) {
    for (const char* t : {"SPHS", "ANOM", "MPOL"}) {
        SCOPED_TRACE(t);
        object_phase(t, 5.0f, 6.0f, 7.0f, 90.0f, 6.0f, 0.5f, 0.9f, "P 21 21 21", 2);
        const float x[2][3] = {{0.11f, 0.23f, 0.37f}, {0.42f, 0.08f, 0.71f}};
        for (int g = 1; g <= 2; ++g)
            for (int c = 1; c <= 3; ++c) qp::xl(g, c) = x[g - 1][c - 1];
        qp::xl(1, 19) = 0.6f;
        qp::xl(1, 20) = t == std::string("ANOM") ? 1.3f : 0.8f;
        qp::ntyp(2) = "O"; // a plain atom of another species beside it
        qp::ptr(2, 1, 1) = 2;
        qp::ac(9, 2, 1) = 3.0f;
        qp::dfpp(2, 1) = 0.4f;
        for (const m3d::vec3_sp& h : {m3d::vec3_sp{1, 2, 3}, m3d::vec3_sp{2, 0, 1}}) {
            float final_f2 = 0.0f, plain_f2 = 0.0f, with_fpp = 0.0f;
            qsf::stfac(1, 1, 1, qp::mltg(1), 2, 0, qp::icet(1), h, s2_of(h), with_fpp);
            qsf::stfac(1, 1, 1, qp::mltg(1), 2, 0, qp::icet(1), h, s2_of(h), final_f2, true);
            const float ar = qp::asfa(1, 1), ai = qp::bsfa(1, 1);
            // The same structure with every imaginary dispersion part set to 0.
            const float fpp1 = qp::dfpp(1, 1), anom = qp::xl(1, 20);
            qp::dfpp(1, 1) = qp::dfpp(2, 1) = 0.0f;
            if (t == std::string("ANOM")) qp::xl(1, 20) = 0.0f;
            qsf::stfac(1, 1, 1, qp::mltg(1), 2, 0, qp::icet(1), h, s2_of(h), plain_f2);
            EXPECT_NEAR(final_f2, plain_f2, 1.0e-5f * plain_f2) << h(1) << h(2) << h(3);
            EXPECT_NEAR(ar, qp::asfa(1, 1), 1.0e-5f) << h(1) << h(2) << h(3);
            EXPECT_NEAR(ai, qp::bsfa(1, 1), 1.0e-5f) << h(1) << h(2) << h(3);
            EXPECT_GT(std::fabs(with_fpp - plain_f2), 1.0e-3f * plain_f2); // f'' does matter here
            qp::dfpp(1, 1) = fpp1;
            qp::dfpp(2, 1) = 0.4f;
            qp::xl(1, 20) = anom;
        }
    }
}

// An atom with a magnetic form-factor model scatters neutrons with the
// scattering length of the species associated to it, b = f' + i f'': the
// nuclear structure factor of a phase of such atoms equals that of the
// same atoms of plain species (the model gives the magnetic part only).
TEST_F(FormFactors, ModelAtomsScatterWithTheirAssociatedLength) {
    for (const char* t : {"MPOL", "DIPO", "QUAD", "HXAP", "OCTU", "DISP", "MULT"}) {
        SCOPED_TRACE(t);
        object_phase(t, 5.0f, 6.0f, 7.0f, 90.0f, 0.0f, 0.58f, 0.02f, "P 21 21 21", 2);
        qp::jtyp(1, 1) = 1; // neutrons
        const float x[2][3] = {{0.11f, 0.23f, 0.37f}, {0.42f, 0.08f, 0.71f}};
        for (int g = 1; g <= 2; ++g)
            for (int c = 1; c <= 3; ++c) qp::xl(g, c) = x[g - 1][c - 1];
        qp::xl(2, 4) = 0.7f;
        qp::ntyp(2) = "O"; // a plain atom of another species beside it
        qp::ptr(2, 1, 1) = 2;
        qp::dfp(2, 1) = 0.5803f;
        for (const m3d::vec3_sp& h : {m3d::vec3_sp{1, 2, 3}, m3d::vec3_sp{2, 0, 1}, m3d::vec3_sp{0, 3, 1}}) {
            float model = 0, plain = 0;
            qsf::stfac(1, 1, 1, qp::mltg(1), 2, 0, qp::icet(1), h, s2_of(h), model);
            const float ar = qp::asfa(1, 1), ai = qp::bsfa(1, 1);
            qp::ptr(1, 1, 1) = 1; // the same atom as a plain atom of species 1
            qsf::stfac(1, 1, 1, qp::mltg(1), 2, 0, qp::icet(1), h, s2_of(h), plain);
            qp::ptr(1, 1, 1) = -1;
            EXPECT_NEAR(model, plain, 1.0e-5f * plain + 1.0e-6f) << h(1) << h(2) << h(3);
            EXPECT_NEAR(ar, qp::asfa(1, 1), 1.0e-5f) << h(1) << h(2) << h(3);
            EXPECT_NEAR(ai, qp::bsfa(1, 1), 1.0e-5f) << h(1) << h(2) << h(3);
        }
    }
}

// Cylinder (axis along z, no turn) against pi R^2 H rho (2 J1(x)/x) sinc(y),
// x = Q R sin(thq), y = Q H cos(thq), the shell added with its own contrast;
// the values along the axis, normal to it and at Q = 0 are the limits.
TEST_F(FormFactors, CylinderAgainstItsClosedForm) {
    object_phase("CYLI", 6.0f, 6.0f, 9.0f, 90.0f);
    qp::xl(1, 19) = 4.0f;  // R1
    qp::xl(1, 20) = 5.5f;  // R2
    qp::xl(1, 21) = 7.0f;  // H
    qp::xl(1, 29) = 1.5f;  // rho1
    qp::xl(1, 30) = -0.5f; // rho2
    const auto closed = [&](const m3d::vec3_sp& h) {
        const m3d::vec3_sp c = reciprocal_cartesian(h);
        const double cn = std::sqrt(c(1) * c(1) + c(2) * c(2) + c(3) * c(3));
        const double q = 2.0 * pi * cn;
        const double ct = cn > 0 ? c(3) / cn : 1.0, st = std::sqrt(std::max(0.0, 1.0 - ct * ct));
        double f = 0.0;
        for (const auto& [r, rho] : {std::pair{4.0, 1.5}, std::pair{5.5, -0.5}}) {
            const double x = q * r * st;
            const double j = x == 0.0 ? 1.0 : 2.0 * std::cyl_bessel_j(1.0, x) / x;
            f += pi * r * r * 7.0 * rho * j;
        }
        return f * sinc_ref(q * 7.0 * ct);
    };
    for (const m3d::vec3_sp h : {m3d::vec3_sp{1, 2, 1}, m3d::vec3_sp{0, 0, 1}, m3d::vec3_sp{1, 0, 0},
                                 m3d::vec3_sp{0, 0, 0}, m3d::vec3_sp{2, 1, 3}}) {
        const double ref = closed(h);
        EXPECT_NEAR(ff(h).real(), ref, 2.0e-4 * std::max(1.0, std::fabs(ref))) << h(1) << h(2) << h(3);
    }
    qp::xl(1, 26) = 0.4f;
    qp::xl(1, 27) = 0.9f;
    qp::xl(1, 28) = 0.3f;
    check_derivatives({1, 2, 1}, {19, 20, 21, 26, 27, 28, 29, 30});
}

// Box with a shell: rho1 F_box(X1..Z1) + rho2 F_box(X2..Z2), F_box = 8 X Y Z
// sinc(qx X) sinc(qy Y) sinc(qz Z), in a monoclinic cell whose Cartesian
// reciprocal vector differs from Orth_Cr h; a zero side gives no inner box.
TEST_F(FormFactors, BoxInAMonoclinicCellAgainstItsClosedForm) {
    object_phase("PARA", 7.0f, 8.0f, 9.0f, 112.0f);
    const float sides[6] = {1.2f, 0.8f, 1.5f, 2.0f, 1.4f, 2.2f};
    for (int k = 0; k < 6; ++k) qp::xl(1, 19 + k) = sides[k];
    qp::xl(1, 29) = 2.0f;
    qp::xl(1, 30) = 0.75f;
    const auto box = [](const m3d::vec3_sp& c, double x, double y, double z) {
        return 8.0 * x * y * z * sinc_ref(2.0 * pi * c(1) * x) * sinc_ref(2.0 * pi * c(2) * y) *
               sinc_ref(2.0 * pi * c(3) * z);
    };
    for (const m3d::vec3_sp h : {m3d::vec3_sp{1, 0, 1}, m3d::vec3_sp{1, 2, -1}, m3d::vec3_sp{0, 0, 2}}) {
        const m3d::vec3_sp c = reciprocal_cartesian(h);
        const double ref = 2.0 * box(c, 1.2, 0.8, 1.5) + 0.75 * box(c, 2.0, 1.4, 2.2);
        EXPECT_NEAR(ff(h).real(), ref, 2.0e-4 * std::max(1.0, std::fabs(ref))) << h(1) << h(2) << h(3);
        // The reflection vector itself, not Orth_Cr h, is what the box sees:
        // the two differ in this cell.
        const auto& o = qp::cellp(1).Orth_Cr_cel;
        m3d::vec3_sp wrong;
        for (int i = 1; i <= 3; ++i) wrong(i) = o(i, 1) * h(1) + o(i, 2) * h(2) + o(i, 3) * h(3);
        const double bad = 2.0 * box(wrong, 1.2, 0.8, 1.5) + 0.75 * box(wrong, 2.0, 1.4, 2.2);
        if (h(1) != 0) {
            EXPECT_GT(std::fabs(bad - ref), 1.0e-3 * std::fabs(ref));
        }
    }
    qp::xl(1, 26) = 0.3f;
    qp::xl(1, 27) = 1.1f;
    qp::xl(1, 28) = -0.4f;
    check_derivatives({1, 1, 2}, {19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30});
    qp::xl(1, 19) = 0.0f; // a zero inner side: only the outer box scatters
    qp::xl(1, 26) = qp::xl(1, 27) = qp::xl(1, 28) = 0.0f;
    const m3d::vec3_sp h{1, 0, 1};
    EXPECT_NEAR(ff(h).real(), 0.75 * box(reciprocal_cartesian(h), 2.0, 1.4, 2.2), 1.0e-4);
}

// Ellipsoid of revolution with three shells: the sum of sphere factors at
// Q W R_j; e = 1 is a set of spheres whatever the orientation.
TEST_F(FormFactors, EllipsoidOfRevolution) {
    object_phase("ELLI", 6.0f, 7.0f, 8.0f, 100.0f);
    const float r[3] = {2.0f, 3.0f, 3.5f}, rho[3] = {1.0f, -0.4f, 0.3f};
    for (int j = 0; j < 3; ++j) {
        qp::xl(1, 19 + j) = r[j];
        qp::xl(1, 29 + j) = rho[j];
    }
    qp::xl(1, 22) = 1.0f;
    qp::xl(1, 26) = 0.7f;
    qp::xl(1, 27) = 1.2f;
    const m3d::vec3_sp h{1, 1, 0};
    const m3d::vec3_sp c = reciprocal_cartesian(h);
    const double q = 2.0 * pi * std::sqrt(c(1) * c(1) + c(2) * c(2) + c(3) * c(3));
    double ref = 0.0;
    for (int j = 0; j < 3; ++j) {
        const double x = q * r[j];
        ref += 4.0 * pi / 3.0 * rho[j] * r[j] * r[j] * r[j] * 3.0 * (std::sin(x) - x * std::cos(x)) / (x * x * x);
    }
    EXPECT_NEAR(ff(h).real(), ref, 2.0e-4 * std::fabs(ref));
    qp::xl(1, 22) = 1.6f;
    check_derivatives(h, {19, 20, 21, 22, 26, 27, 28, 29, 30, 31});
}

// A particle is registered and listed once per cycle; the next cycle lists
// it again; an unknown object name gives 1 without a listing entry; more
// than 100 objects stop the run.
TEST_F(FormFactors, RegistrationOncePerCycle) {
    object_phase("CYLI", 6.0f, 6.0f, 9.0f, 90.0f);
    qp::xl(1, 19) = 1.0f;
    qp::xl(1, 20) = 2.0f;
    qp::xl(1, 21) = 3.0f;
    ASSERT_EQ(ktr::open_unit(7, path("list.out"), "replace"), 0);
    float fr = 0, fi = 0;
    qp::icycle_c = 5;
    for (int k = 0; k < 3; ++k) qsf::form_factor(1, 1, -1, 1, 0.01f, {1, 0, 0}, fr, fi);
    qp::xl(1, 21) = 4.0f; // seen from the next cycle on
    qsf::form_factor(1, 1, -1, 1, 0.01f, {1, 0, 0}, fr, fi);
    EXPECT_FLOAT_EQ(ffv::r_3(1), 3.0f);
    qp::icycle_c = 6;
    qsf::form_factor(1, 1, -1, 1, 0.01f, {1, 0, 0}, fr, fi);
    EXPECT_FLOAT_EQ(ffv::r_3(1), 4.0f);
    qp::ntyp(1) = "TORE";
    qp::icycle_c = 7;
    qsf::slot_table dr;
    qp::maxs = 1;
    qp::lp(1, 19) = 1;
    qsf::form_factor(1, 1, -1, 1, 0.01f, {1, 0, 0}, fr, fi, &dr);
    EXPECT_EQ(fr, 1.0f);
    EXPECT_EQ(fi, 0.0f);
    for (int s = 1; s <= 80; ++s) EXPECT_EQ(dr(s), 0.0f);
    ktr::close_unit(7);
    int headers = 0, entries = 0;
    for (const auto& line : file_lines("list.out")) {
        headers += line == "Form factor option";
        entries += line.rfind(" ==> Ob1", 0) == 0;
    }
    EXPECT_EQ(headers, 3);
    EXPECT_EQ(entries, 2);
    const auto lines = file_lines("list.out");
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[1], "Form factor option");
    EXPECT_EQ(lines[2], std::string(52, '='));
    EXPECT_EQ(lines[4], " ==> Ob1        0.00000 0.00000 0.00000");
    EXPECT_EQ(lines[5], "         Rint.=  1.000   Rext.=  2.000   Height=  3.000");
    EXPECT_EXIT(
        {
            catch_messages();
            qp::ntyp(101) = "CYLI";
            qsf::form_factor(1, 1, -1, 101, 0.01f, {1, 0, 0}, fr, fi);
        },
        ::testing::ExitedWithCode(1), "");
    const auto stop = file_lines("messages.txt");
    ASSERT_GE(stop.size(), 2u);
    EXPECT_EQ(stop[0], " => Number of objects greater than the maximum:100");
}

// SASH atom: one harmonic l = 0 at kappa = 0 scatters as the plain atom of
// its species (F^2 of the phase unchanged); odd l is imaginary, even l real;
// the derivatives by kappa, P_v (also at P_v = 0) and the populations.
TEST_F(FormFactors, AsphericalAtomFromHarmonics) {
    object_phase("Cc", 5.0f, 6.0f, 7.0f, 95.0f, 6.0f, 0.3f, 0.0f, "P 2");
    qp::xl(1, 1) = 0.1f;
    qp::xl(1, 2) = 0.2f;
    qp::xl(1, 3) = 0.3f;
    qp::ptr(1, 1, 1) = 1;
    const m3d::vec3_sp h{1, 2, 3};
    float plain = 0, sash = 0;
    qsf::stfac(1, 1, 1, qp::mltg(1), 1, 0, qp::icet(1), h, s2_of(h), plain);
    qp::ntyp(1) = "SASH";
    qp::ptr(1, 1, 1) = -1;
    qp::sp_pointers(1) = 1;
    qp::sa_ylmp_type rec;
    rec.kind = "ylmp";
    rec.nterms = 1;
    rec.terms.fill(0);
    rec.terms(3, 1) = 1;
    rec.frame.fill(0.0f);
    for (int d = 1; d <= 3; ++d) rec.frame(d, d) = 1.0f;
    qp::sa_ylmp(1) = rec;
    qp::xl(1, 19) = 0.0f;
    qp::xl(1, 20) = 1.0f;
    qp::xl(1, 21) = 1.0f;
    qsf::stfac(1, 1, 1, qp::mltg(1), 1, 0, qp::icet(1), h, s2_of(h), sash);
    EXPECT_NEAR(sash, plain, 2.0e-6f * plain);

    // l = 1 and 3 only: imaginary; l = 2 only: real.
    qp::xl(1, 19) = 0.8f;
    rec.nterms = 2;
    rec.terms(1, 1) = 1;
    rec.terms(2, 1) = 1;
    rec.terms(3, 1) = 1;
    rec.terms(1, 2) = 3;
    rec.terms(2, 2) = 2;
    rec.terms(3, 2) = -1;
    qp::sa_ylmp(1) = rec;
    qp::xl(1, 22) = 0.6f;
    auto f = ff(h);
    EXPECT_EQ(f.real(), 0.0);
    EXPECT_NE(f.imag(), 0.0);
    check_derivatives(h, {19, 20, 21, 22});
    rec.nterms = 1;
    rec.terms(1, 1) = 2;
    qp::sa_ylmp(1) = rec;
    f = ff(h);
    EXPECT_NE(f.real(), 0.0);
    EXPECT_EQ(f.imag(), 0.0);
    qp::xl(1, 20) = 0.0f; // the scale derivative is formed directly
    check_derivatives(h, {19, 20, 21});
}

// The harmonics of a SASH record in any order: the Bessel functions reach
// the highest order listed, not only that of the last harmonic.
TEST_F(FormFactors, AsphericalAtomHarmonicsInAnyOrder) {
    object_phase("Cc", 5.0f, 6.0f, 7.0f, 95.0f, 6.0f, 0.3f, 0.0f, "P 2");
    qp::ntyp(1) = "SASH";
    qp::ptr(1, 1, 1) = -1;
    qp::sp_pointers(1) = 1;
    qp::sa_ylmp_type rec;
    rec.kind = "ylmp";
    rec.nterms = 2;
    rec.frame.fill(0.0f);
    for (int d = 1; d <= 3; ++d) rec.frame(d, d) = 1.0f;
    const int terms[2][3] = {{1, 1, 1}, {4, 2, -1}};
    const float pops[2] = {0.6f, 0.8f};
    qp::xl(1, 19) = 0.9f;
    qp::xl(1, 20) = 1.0f;
    const m3d::vec3_sp h{1, 2, 3};
    std::complex<double> f[2];
    for (int order = 0; order < 2; ++order) {
        for (int j = 0; j < 2; ++j) {
            const int t = order == 0 ? j : 1 - j;
            for (int c = 0; c < 3; ++c) rec.terms(c + 1, j + 1) = terms[t][c];
            qp::xl(1, 21 + j) = pops[t];
        }
        qp::sa_ylmp(1) = rec;
        f[order] = ff(h);
    }
    EXPECT_NE(f[0].real(), 0.0); // the l = 4 term
    EXPECT_NEAR(f[1].real(), f[0].real(), 1.0e-6 * std::abs(f[0]));
    EXPECT_NEAR(f[1].imag(), f[0].imag(), 1.0e-6 * std::abs(f[0]));
}

// F^2 of a phase of objects: its derivatives by the object parameters
// (through the operator sums of every operator) against central
// differences, with the sphere and the cylinder in a monoclinic group.
TEST_F(FormFactors, StructureFactorOfObjectsAndItsDerivatives) {
    object_phase("SPHS", 6.0f, 7.0f, 8.0f, 104.0f, 6.0f, 0.2f, 0.4f, "P 1 21/c 1", 2);
    for (int g = 1; g <= 2; ++g) {
        qp::xl(g, 1) = 0.13f * static_cast<float>(g);
        qp::xl(g, 2) = 0.27f;
        qp::xl(g, 3) = 0.31f / static_cast<float>(g);
    }
    qp::ntyp(2) = "CYLI";
    qp::xl(1, 19) = 1.4f;
    qp::xl(1, 20) = 0.9f;
    qp::xl(2, 19) = 1.0f;
    qp::xl(2, 20) = 1.6f;
    qp::xl(2, 21) = 2.5f;
    qp::xl(2, 26) = 0.5f;
    qp::xl(2, 27) = 0.8f;
    qp::xl(2, 28) = 0.2f;
    qp::xl(2, 29) = 1.0f;
    qp::xl(2, 30) = 0.5f;
    struct ref {
        int g, s;
    };
    const ref refs[] = {{1, 19}, {1, 20}, {2, 19}, {2, 20}, {2, 21}, {2, 26}, {2, 27}, {2, 28}, {2, 29}, {2, 30}};
    int num = 0;
    for (const ref& r : refs) {
        qp::lp(r.g, r.s) = ++num;
        qp::a(r.g, r.s) = r.s == 20 ? -1.0f : r.s == 27 ? 0.5f : 1.0f; // the derivative scales with the multiplier
    }
    qp::maxs = num;
    // N_t 4 objects carry betas, N_t -4 ones do not: both refine their
    // form-factor parameters.
    for (int nt : {4, -4})
    for (int irf : {0, 4}) {
        for (int g = 1; g <= 2; ++g) qp::n_t(g) = nt;
        qp::irf(1, 1) = irf;
        for (int acentric : {0, 1}) {
            qp::icet(1) = acentric ? 1 : 2; // acentric: the full sums with the sines
            const m3d::vec3_sp h{1, 2, -1};
            const float s2 = s2_of(h);
            const auto f2 = [&] {
                ++qp::icycle_c;
                float v = 0;
                qsf::stfac(1, 1, 1, qp::mltg(1), 2, 0, qp::icet(1), h, s2, v);
                return static_cast<double>(v);
            };
            for (int k = 1; k <= num; ++k) qp::deriv(k) = 0.0f;
            const double f0 = f2();
            EXPECT_GT(f0, 0.0);
            std::vector<float> d(static_cast<std::size_t>(num) + 1);
            for (int k = 1; k <= num; ++k) d[static_cast<std::size_t>(k)] = qp::deriv(k);
            const int saved = qp::maxs;
            qp::maxs = 0;
            for (const ref& r : refs) {
                const float v = qp::xl(r.g, r.s), e = 1.0e-3f;
                qp::xl(r.g, r.s) = v + e;
                const double fp = f2();
                qp::xl(r.g, r.s) = v - e;
                const double fm = f2();
                qp::xl(r.g, r.s) = v;
                const double fd = (fp - fm) / (2.0 * e) * qp::a(r.g, r.s);
                EXPECT_NEAR(d[static_cast<std::size_t>(qp::lp(r.g, r.s))], fd, 3.0e-3 * f0 + 1.0e-3)
                    << "atom " << r.g << " slot " << r.s << " Irf " << irf << " icet " << qp::icet(1) << " N_t " << nt;
            }
            qp::maxs = saved;
        }
    }
}

} // namespace
