// qm_structure_factors: form factors of shaped objects and of the refinable
// anomalous scatterer, and the registration of the particles' geometry.
//
// Particles (Guinier and Fournet, Small-Angle Scattering of X-rays, 1955;
// Pedersen, Adv. Colloid Interface Sci. 70 (1997) 171), with Q the length
// of the scattering vector and (thq, phq) its polar angles in the frame of
// the particle:
//   ellipsoid of revolution, shells j = 1..3:
//     F = (4 pi/3) e sum_j rho_j R_j^3 g(Q W R_j), W = sqrt(sin^2 thq + e^2 cos^2 thq)
//   cylinder of height H with a shell:
//     F = 2 pi H sinc(Q H cos thq) sum_j rho_j R_j^2 J1(x_j)/x_j, x_j = Q R_j sin thq
//     (the same as 4 pi/Q^2 sin(Q H cos thq)/sin(2 thq) sum rho_j R_j J1(x_j),
//     continued to the axis, the plane normal to it and Q = 0)
//   parallelepiped with a shell: F = rho1 F_box(X1, Y1, Z1) + rho2 F_box(X2, Y2, Z2),
//     F_box = 8 X Y Z sinc(qx X) sinc(qy Y) sinc(qz Z).
// The reflection vector reaches the particle frame as q = U c, c the
// Cartesian reciprocal vector (Orth_Cr)^T h of the phase's cell.
#include "sfac/QM_Structure_Factors_Objects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "math/KRSL_Math_General_Linalg.h"
#include "math/KRSL_Spherical_Harmonics.h"
#include "reflections/KRSL_Reflections_Utilities.h"
#include "model/QM_Form_Fac_Var.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"

namespace qm_structure_factors {

namespace {

namespace qp = quelmark_params;
namespace ffv = form_fac_var;
namespace ktr = krsl_text_records;
namespace m3d = krsl_math_3d;

// Computes the scattering of atoms that stand for extended objects, with derivatives by their
// refinable slots. form_factor branches on the type name of the atom: spheres and the anomalous
// scatterer are evaluated directly from the atom's parameters, while cylinders, boxes and
// ellipsoids are first registered in form_fac_var. For those it turns the reflection into the
// particle frame, calls form_2 and copies the derivatives to the parameter slots. The registration
// is dropped when the cycle number changes, so the geometry follows the refined parameters.
// spher_ffactor is a separate path that expands the density in harmonics and spherical Bessel
// functions.
constexpr int lst = 7;           // the listing
constexpr float eps = 1.0e-8f;   // guard of the particle formulas
constexpr double pi = std::numbers::pi;

// J1(x)/x and its derivative, 1/2 at x = 0.
double bessel_ratio(double x) {
    // The series avoids 0/0 at the origin. The first term left out is x^6/18432, about 5e-11 at
    // the switch point 0.1.
    if (std::abs(x) < 0.1) {
        const double x2 = x * x;
        return 0.5 - x2 / 16.0 + x2 * x2 / 384.0;
    }
    return krsl_math_general::bessj1(static_cast<float>(x)) / x;
}
double dbessel_ratio(double x) {
    // Term-by-term derivative of the series in bessel_ratio, with the same limit, so value and
    // slope change branch together. The closed form below uses J1' = J0 - J1/x.
    if (std::abs(x) < 0.1) return -x / 8.0 + x * x * x / 96.0;
    const double j0 = krsl_math_general::bessj0(static_cast<float>(x));
    const double j1 = krsl_math_general::bessj1(static_cast<float>(x));
    return j0 / x - 2.0 * j1 / (x * x);
}

// Scattering factor of species k in pattern n from its coefficients (with
// f', and the Mott-Bethe factor for electrons).
float species_factor(int n, int iph, int k, float s2) {
    float f = qp::ac(9, k, n);
    // Four Gaussians, with amplitudes in the odd coefficients 1 to 7, exponents in the even ones 2
    // to 8, and the constant in 9.
    for (int i = 1; i <= 4; ++i) f += qp::ac(2 * i - 1, k, n) * std::exp(-qp::ac(2 * i, k, n) * s2);
    f += qp::dfp(k, n);
    // The conversion divides by s2, so it is applied only above 0. f' is already inside f at this
    // point and is converted with it.
    if (std::abs(qp::jtyp(iph, n)) == 4 && s2 > 0.0f) f = 0.023934f * (qp::ac(11, k, n) - f) / s2;
    return f;
}

// Orientation matrix U of the angles (radians), row index first.
void orientation_matrix(int g) {
    // U is a turn by phi about z, then theta about the new y, then chi about the particle axis.
    // Its third row, the particle axis, does not depend on chi. At theta = 0 only the sum phi +
    // chi matters, so the two angles cannot be told apart.
    const float c1 = std::cos(ffv::xph(g)), s1 = std::sin(ffv::xph(g));
    const float c2 = std::cos(ffv::xth(g)), s2 = std::sin(ffv::xth(g));
    const float c3 = std::cos(ffv::chi(g)), s3 = std::sin(ffv::chi(g));
    ffv::uvw(1, 1, g) = c1 * c2 * c3 - s1 * s3;
    ffv::uvw(1, 2, g) = s1 * c2 * c3 + c1 * s3;
    ffv::uvw(1, 3, g) = -s2 * c3;
    ffv::uvw(2, 1, g) = -c1 * c2 * s3 - s1 * c3;
    ffv::uvw(2, 2, g) = c1 * c3 - s1 * c2 * s3;
    ffv::uvw(2, 3, g) = s2 * s3;
    ffv::uvw(3, 1, g) = c1 * s2;
    ffv::uvw(3, 2, g) = s1 * s2;
    ffv::uvw(3, 3, g) = c2;
}

void listing_header() {
    ktr::write_fmt(lst, "(/,a)", "Form factor option");
    ktr::write_fmt(lst, "(a)", std::string(52, '='));
}

// Reads the geometry back from form_fac_var, so register_object must have filled it. A name other
// than the three particles prints nothing.
void listing_entry(int g, std::string_view name) {
    const auto& lab = qp::atext(g);
    const float x = qp::xl(g, 1), y = qp::xl(g, 2), z = qp::xl(g, 3);
    if (name == "CYLI" || name == "PARA") {
        ktr::write_fmt(lst, "(/,3a,3f8.5)", " ==> ", lab, "    ", x, y, z);
        if (name == "CYLI")
            ktr::write_fmt(lst, "(a,f7.3,a,f7.3,a,f7.3)", "         Rint.=", ffv::r_1(g), "   Rext.=", ffv::r_2(g),
                           "   Height=", ffv::r_3(g));
        else {
            ktr::write_fmt(lst, "(a,f6.3,a,f6.3,a,f6.3)", "         XL1=", ffv::r_1(g), "   YL1=", ffv::r_2(g),
                           "   ZL1=", ffv::r_3(g));
            ktr::write_fmt(lst, "(a,f6.3,a,f6.3,a,f6.3)", "         XL2=", ffv::r_4(g), "   YL2=", ffv::r_5(g),
                           "   ZL2=", ffv::r_6(g));
        }
        ktr::write_fmt(lst, "(a,f6.3,a,f6.3,a,f6.3)", "         Th.=", ffv::xth(g), "   Phi=", ffv::xph(g),
                       "   Chi=", ffv::chi(g));
        ktr::write_fmt(lst, "(a,f8.3,a,f8.3)", "         D.Sh1=", ffv::d12(g), "   D.sh2=", ffv::d23(g));
    } else if (name == "ELLI") {
        ktr::write_fmt(lst, "(3a,3f8.5)", " ==> ", lab, "    ", x, y, z);
        ktr::write_fmt(lst, "(a,f6.3,a,f6.3,a,f6.3,a,f7.3)", "       R1=", ffv::r_1(g), "   R2=", ffv::r_2(g),
                       "   R3=", ffv::r_3(g), "   Exc.=", ffv::exc(g));
        ktr::write_fmt(lst, "(a,f6.3,a,f6.3,a,f6.3)", "       Th.=", ffv::xth(g), "   Phi=", ffv::xph(g),
                       "   Chi=", ffv::chi(g));
        ktr::write_fmt(lst, "(a,f8.3,a,f8.3,a,f8.3)", "       D.sh1.=", ffv::d12(g), "   D.sh2=", ffv::d23(g),
                       "   D.sh3=", ffv::d30(g));
    }
}

// Step 3 of a particle: the limit, the geometry and the listing entry.
void register_object(int g, std::string_view name) {
    // The geometry arrays are indexed by the global atom number, so the limit applies to the
    // number g itself and not to how many particles there are. Nothing is stored for a rejected
    // atom.
    if (g > ffv::N_OBJECTS || g < 1) {
        quelmark_inout::mess_cons(ktr::format("(a,i3)", " => Number of objects greater than the maximum:",
                                              ffv::N_OBJECTS));
        quelmark_inout::stop_cond(" Too many form factors ", 1);
        return;
    }
    // Marks the geometry of g as filled; form_factor skips the registration while this is 1.
    ffv::iform(g) = 1;
    ffv::r_1(g) = qp::xl(g, 19);
    ffv::r_2(g) = qp::xl(g, 20);
    ffv::xph(g) = qp::xl(g, 26);
    ffv::xth(g) = qp::xl(g, 27);
    ffv::chi(g) = qp::xl(g, 28);
    if (name == "CYLI" || name == "PARA" || name == "ELLI") {
        ffv::r_3(g) = qp::xl(g, 21);
        ffv::d12(g) = qp::xl(g, 29);
        ffv::d23(g) = qp::xl(g, 30);
    }
    // Slot 22 has two meanings: the first side of the second box for PARA, and the axis ratio for
    // ELLI. The mapping of derivatives at the end of form_factor relies on the same layout.
    if (name == "PARA") {
        ffv::r_4(g) = qp::xl(g, 22);
        ffv::r_5(g) = qp::xl(g, 23);
        ffv::r_6(g) = qp::xl(g, 24);
    } else if (name == "ELLI") {
        ffv::exc(g) = qp::xl(g, 22);
        ffv::d30(g) = qp::xl(g, 31);
    }
    // Needs the three angles stored above, since it reads them from form_fac_var and not from the
    // atom.
    orientation_matrix(g);
    listing_entry(g, name);
}

// Any nonzero code counts, negative ones included.
bool refined(int g, int slot) { return qp::lp(g, slot) != 0; }

} // namespace

double sinc(double x) {
    // Below the threshold the next term, x^4/120, is under 1e-14, so the switch is not visible in
    // double precision.
    if (std::abs(x) < 1.0e-3) return 1.0 - x * x / 6.0;
    return std::sin(x) / x;
}
double dsinc(double x) {
    if (std::abs(x) < 1.0e-3) return -x / 3.0;
    return (x * std::cos(x) - std::sin(x)) / (x * x);
}
double sphere_g(double x) {
    // For small x the difference sin x - x cos x is only about x^3/3 and loses digits by
    // cancellation, hence the series.
    if (std::abs(x) < 0.05) {
        const double x2 = x * x;
        return 1.0 - x2 / 10.0 + x2 * x2 / 280.0;
    }
    return 3.0 * (std::sin(x) - x * std::cos(x)) / (x * x * x);
}
double dsphere_g(double x) {
    if (std::abs(x) < 0.05) return -x / 5.0 + x * x * x / 70.0;
    const double x2 = x * x;
    return (3.0 * x2 * std::sin(x) - 9.0 * std::sin(x) + 9.0 * x * std::cos(x)) / (x2 * x2);
}

namespace {

// The second profile of a sphere, 60 (2x + x cos x - 3 sin x)/x^5 (1 at 0).
double sphere_g2(double x) {
    // The switch comes later than in sphere_g because the cancellation is stronger: at x = 0.1
    // terms of about 0.3 leave a numerator of only x^5/60, or 1.7e-7.
    if (std::abs(x) < 0.1) {
        const double x2 = x * x;
        return 1.0 - x2 / 21.0 + x2 * x2 / 1008.0;
    }
    return 60.0 * (2.0 * x + x * std::cos(x) - 3.0 * std::sin(x)) / std::pow(x, 5);
}
double dsphere_g2(double x) {
    if (std::abs(x) < 0.1) return -2.0 * x / 21.0 + x * x * x / 252.0;
    // Quotient rule: the numerator of sphere_g2 has the derivative 2 - 2 cos x - x sin x, and the
    // power x^-5 gives the second part with 5 * 60 = 300.
    return 60.0 * (2.0 - 2.0 * std::cos(x) - x * std::sin(x)) / std::pow(x, 5) -
           300.0 * (2.0 * x + x * std::cos(x) - 3.0 * std::sin(x)) / std::pow(x, 6);
}

// The derivatives of the particle's form factor by its three angles from
// those by the polar angles of the scattering vector (c at fixed length).
void orientation_derivatives(const particle_geometry& geo, const m3d::vec3_sp& c, double dth, double dph,
                             particle_table& der) {
    const double cf = std::cos(geo.phi), sf = std::sin(geo.phi), ct = std::cos(geo.theta), st = std::sin(geo.theta);
    const double c1 = c(1), c2 = c(2), c3 = c(3);
    // p1, p2 and q3 are the components of the vector in the particle frame before the turn by chi.
    // That turn changes neither the length nor the polar angle, so chi can be left out here.
    const double a = c1 * cf + c2 * sf;
    const double p1 = a * ct - c3 * st, p2 = c2 * cf - c1 * sf, q3 = a * st + c3 * ct;
    const double rho2 = p1 * p1 + p2 * p2;
    const double norm2 = rho2 + q3 * q3;
    double dthq_dphi = 0, dthq_dth = 0, dphq_dphi = 0, dphq_dth = 0;
    // Along the particle axis the azimuth is undefined and rho goes to 0, so the derivatives of
    // the angles stay 0 there instead of dividing by it.
    if (norm2 > 0.0 && 1.0 - q3 * q3 / norm2 > eps) {
        const double rho = std::sqrt(rho2);
        dthq_dphi = -st * p2 / rho;
        dthq_dth = -p1 / rho;
    }
    if (rho2 > eps) {
        // From phq = atan2(p2, p1) - chi: the derivative of p1 by phi is p2 cos(theta) and that of
        // p2 is -a, while by theta p1 gives -q3 and p2 does not change.
        dphq_dphi = (c3 * st * a - (c1 * c1 + c2 * c2) * ct) / rho2;
        dphq_dth = p2 * q3 / rho2;
    }
    der(1) = static_cast<float>(dth * dthq_dphi + dph * dphq_dphi);
    der(2) = static_cast<float>(dth * dthq_dth + dph * dphq_dth);
    // Turning the particle by chi lowers the azimuth of the vector by the same amount, which gives
    // the minus sign.
    der(3) = static_cast<float>(-dph);
}

} // namespace

void parallelepiped(float& f, float q, float x, float y, float z, float thq, float phq, float& dx, float& dy,
                    float& dz, float& dth, float& dph, int flag) {
    const double st = std::sin(thq), ct = std::cos(thq), sp = std::sin(phq), cp = std::cos(phq);
    const double qx = q * st * cp, qy = q * st * sp, qz = q * ct;
    const double sx = sinc(qx * x), sy = sinc(qy * y), sz = sinc(qz * z);
    // x, y and z are half the edges: at q = 0 all three sinc are 1 and f is the volume, 48 for 1,
    // 2 and 3.
    const double v = 8.0 * static_cast<double>(x) * y * z;
    f = static_cast<float>(v * sx * sy * sz);
    dx = dy = dz = dth = dph = 0.0f;
    if (flag == 0) return;
    // Derivative of x sinc(qx x) by x, formed without dividing by the side, so it stays finite for
    // a side of zero.
    const double tx = sx + qx * x * dsinc(qx * x), ty = sy + qy * y * dsinc(qy * y), tz = sz + qz * z * dsinc(qz * z);
    dx = static_cast<float>(8.0 * y * z * tx * sy * sz);
    dy = static_cast<float>(8.0 * x * z * sx * ty * sz);
    dz = static_cast<float>(8.0 * x * y * sx * sy * tz);
    // dF/dq_i = 8 x y z * (side_i) sinc'(q_i side_i) * the other two.
    const double fqx = v * x * dsinc(qx * x) * sy * sz;
    const double fqy = v * y * dsinc(qy * y) * sx * sz;
    const double fqz = v * z * dsinc(qz * z) * sx * sy;
    // Chain rule through the components: qx, qy and qz change with thq by q cos(thq) cos(phq), q
    // cos(thq) sin(phq) and -q sin(thq). qz does not depend on phq, so it is missing from dph.
    dth = static_cast<float>(fqx * q * ct * cp + fqy * q * ct * sp - fqz * q * st);
    dph = static_cast<float>(-fqx * q * st * sp + fqy * q * st * cp);
}

// Gives the bare profile, 1 at the origin, without volume or density. form_2 forms the same w and
// argument for each shell and adds those factors.
void ellipsoide(float& g, float q, float r, float e, float thq, float& dr, float& de, float& dth, int flag) {
    const double st = std::sin(thq), ct = std::cos(thq);
    const double w = std::sqrt(st * st + static_cast<double>(e) * e * ct * ct);
    const double x = q * r * w;
    dr = de = dth = 0.0f;
    // The profile is flat at the origin, so the zeros already set are the right limit of the
    // derivatives.
    if (std::abs(x) <= 1.0e-8) {
        g = 1.0f;
        return;
    }
    g = static_cast<float>(sphere_g(x));
    if (flag == 0) return;
    const double gp = dsphere_g(x);
    dr = static_cast<float>(gp * q * w);
    if (w > 0.0) {
        de = static_cast<float>(gp * q * r * e * ct * ct / w);
        dth = static_cast<float>(gp * q * r * (1.0 - static_cast<double>(e) * e) * st * ct / w);
    }
}

void form_2(std::string_view name, const particle_geometry& geo, float q, float thq, float phq, int flag,
            const m3d::vec3_sp& c, float& f, particle_table& der) {
    // Entries 1 to 3 of der hold the angles, 4 to 9 the dimensions and 10 to 12 the densities.
    // Those that a shape does not have stay 0, as does the whole result for an unknown name.
    der.fill(0.0f);
    f = 0.0f;
    const double st = std::sin(thq), ct = std::cos(thq);
    double dth = 0.0, dph = 0.0;
    if (name == "ELLI") {
        const double e = geo.e;
        // q w r is the argument of a sphere equivalent to the ellipsoid in this direction: w is e
        // along the axis and 1 across it, so with e = 2 the body looks twice as long along the
        // axis.
        const double w = std::sqrt(st * st + e * e * ct * ct);
        const double rr[3] = {geo.r1, geo.r2, geo.r3}, rho[3] = {geo.rho1, geo.rho2, geo.rho3};
        const double k = 4.0 * pi / 3.0;
        double sum = 0.0, de = 0.0;
        for (int j = 0; j < 3; ++j) {
            const double x = q * w * rr[j];
            const double g = sphere_g(x), gp = dsphere_g(x);
            const double r3 = rr[j] * rr[j] * rr[j];
            // Each shell enters as a full body from the centre outwards, so the densities add
            // where bodies overlap: the core inside all three has rho1 + rho2 + rho3.
            sum += rho[j] * r3 * g;
            if (flag == 0) continue;
            der(4 + j) = static_cast<float>(k * e * rho[j] * rr[j] * rr[j] * (3.0 * g + x * gp));
            der(10 + j) = static_cast<float>(k * e * r3 * g);
            // w is 0 only for e = 0 with the vector along the axis. The terms that divide by it
            // are then dropped and only the derivative of the prefactor e remains.
            if (w > 0.0) {
                de += rho[j] * r3 * (g + e * gp * q * rr[j] * e * ct * ct / w);
                dth += k * e * rho[j] * r3 * gp * q * rr[j] * (1.0 - e * e) * st * ct / w;
            } else {
                de += rho[j] * r3 * g;
            }
        }
        f = static_cast<float>(k * e * sum);
        der(7) = static_cast<float>(k * de);
    } else if (name == "CYLI") {
        const double h = geo.r3;
        const double y = q * h * ct;
        const double rr[2] = {geo.r1, geo.r2}, rho[2] = {geo.rho1, geo.rho2};
        double b = 0.0, db = 0.0;
        double jr[2] = {0, 0}, djr[2] = {0, 0};
        for (int j = 0; j < 2; ++j) {
            const double x = q * rr[j] * st;
            // On the axis sin(thq) is 0 and the ratio takes its limit 1/2, so no separate branch
            // is needed.
            jr[j] = bessel_ratio(x);
            djr[j] = dbessel_ratio(x);
            b += rho[j] * rr[j] * rr[j] * jr[j];
            // Derivative of b by thq, since x changes with it by q r cos(thq).
            db += rho[j] * rr[j] * rr[j] * djr[j] * q * rr[j] * ct;
        }
        const double sy = sinc(y), dsy = dsinc(y);
        f = static_cast<float>(2.0 * pi * h * sy * b);
        if (flag != 0) {
            for (int j = 0; j < 2; ++j) {
                const double x = q * rr[j] * st;
                der(4 + j) = static_cast<float>(2.0 * pi * h * sy * rho[j] * rr[j] * (2.0 * jr[j] + x * djr[j]));
                der(10 + j) = static_cast<float>(2.0 * pi * h * sy * rr[j] * rr[j] * jr[j]);
            }
            // The height stands both in the prefactor and in the argument y, hence the two terms.
            der(6) = static_cast<float>(2.0 * pi * b * (sy + y * dsy));
            // dsy is the derivative by y, and y changes with thq by -q h sin(thq). A cylinder
            // looks the same from every azimuth, so dph keeps its 0.
            dth = 2.0 * pi * h * (dsy * (-q * h * st) * b + sy * db);
        }
    } else if (name == "PARA") {
        float f1 = 0, f2 = 0, d[5] = {}, e[5] = {};
        // For this shape r1, r2 and r3 are the sides of the first box and not radii; the second
        // box comes from x2, y2 and z2.
        parallelepiped(f1, q, geo.r1, geo.r2, geo.r3, thq, phq, d[0], d[1], d[2], d[3], d[4], flag);
        parallelepiped(f2, q, geo.x2, geo.y2, geo.z2, thq, phq, e[0], e[1], e[2], e[3], e[4], flag);
        f = geo.rho1 * f1 + geo.rho2 * f2;
        if (flag != 0) {
            for (int j = 0; j < 3; ++j) {
                der(4 + j) = geo.rho1 * d[j];
                der(7 + j) = geo.rho2 * e[j];
            }
            // f is linear in the densities, so these derivatives are the box amplitudes
            // themselves.
            der(10) = f1;
            der(11) = f2;
            dth = static_cast<double>(geo.rho1) * d[3] + static_cast<double>(geo.rho2) * e[3];
            dph = static_cast<double>(geo.rho1) * d[4] + static_cast<double>(geo.rho2) * e[4];
        }
    } else {
        return;
    }
    // Runs last because it needs the complete dth and dph. c must be the Cartesian vector before
    // the turn by U, as the angles of geo are applied inside.
    if (flag != 0) orientation_derivatives(geo, c, dth, dph, der);
}

void form_1(int g, std::string_view name) {
    // The header is printed once for a run of calls. form_factor sets the flag back to 0 when it
    // handles a particle.
    if (ffv::ifflabel == 0) {
        listing_header();
        ffv::ifflabel = 1;
    }
    register_object(g, name);
}

void form_factor(int n, int iph, int species, int g, float s2, const m3d::vec3_sp& h, float& fr, float& fi,
                 slot_table* dxir, slot_table* dxii, bool anomalous) {
    // These values also stand as the result for an object name that is not known, and for an atom
    // number outside the object table.
    fr = 1.0f;
    fi = 0.0f;
    if (dxir) dxir->fill(0.0f);
    if (dxii) dxii->fill(0.0f);
    const int k = std::abs(species);
    // Q = 4 pi sqrt(s2); s2 = 0.25 gives 2 pi.
    const float q = static_cast<float>(12.566370614359172 * std::sqrt(static_cast<double>(s2)));
    // Derivatives are formed only if a table is passed, parameters are refined, the job type is
    // below 2 in size and stfac_nref is not set for the phase.
    const bool enabled = dxir && qp::maxs != 0 && std::abs(qp::icryg) < 2 && !qp::stfac_nref(iph);
    const auto& name = qp::ntyp(g);
    if (name == "SPHS") {
        const float rad = qp::xl(g, 19), p = qp::xl(g, 20);
        const double x = static_cast<double>(q) * rad;
        const float fsp = species_factor(n, iph, k, s2);
        // sinc(Q R) is the phase averaged over the surface of a sphere, so p scales scatterers of
        // this species spread evenly at radius rad.
        fr = static_cast<float>(fsp * p * sinc(x));
        fi = anomalous ? qp::dfpp(k, n) : 0.0f;
        if (enabled) {
            if (refined(g, 19)) (*dxir)(19) = static_cast<float>(fsp * p * q * dsinc(x));
            if (refined(g, 20)) (*dxir)(20) = static_cast<float>(fsp * sinc(x));
        }
        return;
    }
    if (name == "ANOM") {
        // The sum is written out instead of calling species_factor, which would add the tabulated
        // f' to the refined one in slot 19.
        float f = qp::ac(9, k, n);
        for (int i = 1; i <= 4; ++i) f += qp::ac(2 * i - 1, k, n) * std::exp(-qp::ac(2 * i, k, n) * s2);
        fr = qp::xl(g, 19) + f;
        fi = anomalous ? qp::xl(g, 20) : 0.0f;
        if (enabled) {
            // f' and f'' enter as plain summands, so their derivatives are 1, the first in the
            // real and the second in the imaginary table.
            if (refined(g, 19)) (*dxir)(19) = 1.0f;
            if (dxii && refined(g, 20)) (*dxii)(20) = 1.0f;
        }
        return;
    }
    // An atom with a magnetic form-factor model scatters neutrons with the
    // species associated to it (the Fermi length of its label's element):
    // its model gives the magnetic part only.
    if (name == "MPOL" || name == "DIPO" || name == "QUAD" || name == "HXAP" || name == "OCTU" || name == "DISP" ||
        name == "MULT") {
        fr = species_factor(n, iph, k, s2);
        fi = anomalous ? qp::dfpp(k, n) : 0.0f;
        return;
    }
    if (name == "SPHE") {
        const float rad = qp::xl(g, 19), p = qp::xl(g, 20);
        // The parameter is cut to an integer and selects the profile. Values other than 1 and 2
        // leave fr at 1.
        const int mode = static_cast<int>(qp::xl(g, 21));
        const double x = static_cast<double>(q) * rad;
        if (mode == 1 || mode == 2) {
            const double gv = mode == 1 ? sphere_g(x) : sphere_g2(x);
            const double gp = mode == 1 ? dsphere_g(x) : dsphere_g2(x);
            fr = static_cast<float>(p * gv);
            if (dxir) {
                if (refined(g, 20)) (*dxir)(20) = static_cast<float>(gv);
                if (refined(g, 19)) (*dxir)(19) = static_cast<float>(p * q * gp);
            }
        } else if (dxir) {
            (*dxir)(19) = 0.0f;
            (*dxir)(20) = 0.0f;
        }
        return;
    }

    // Particles and any other object name.
    if (qp::icycle_c != ffv::mycycleff) {
        ffv::iform.fill(0);
        ffv::mycycleff = qp::icycle_c;
    }
    ffv::ifflabel = 0;
    // The range tests stand first so that iform is not indexed with a number outside the table.
    if (g > ffv::N_OBJECTS || g < 1 || ffv::iform(g) != 1) {
        if (g >= 1 && g <= ffv::N_OBJECTS) listing_header();
        register_object(g, name.view());
        // register_object has stored nothing for such a number, so the arrays below must not be
        // read.
        if (g < 1 || g > ffv::N_OBJECTS) return;
    }
    const bool particle = name == "CYLI" || name == "PARA" || name == "ELLI";
    if (!particle) return;
    // The Cartesian reciprocal vector c = (Orth_Cr)^T h, then q = U c.
    m3d::vec3_sp c;
    for (int i = 1; i <= 3; ++i) c(i) = qp::ctmat(i, 1, iph) * h(1) + qp::ctmat(i, 2, iph) * h(2) + qp::ctmat(i, 3, iph) * h(3);
    double qv[3];
    // Only the direction of this vector is used; the length in the formulas is q from s2.
    for (int i = 1; i <= 3; ++i)
        qv[i - 1] = ffv::uvw(i, 1, g) * c(1) + ffv::uvw(i, 2, g) * c(2) + ffv::uvw(i, 3, g) * c(3);
    const double qn = std::sqrt(qv[0] * qv[0] + qv[1] * qv[1] + qv[2] * qv[2]);
    float thq = 0.0f, phq = 0.0f;
    // Rounding can push the ratio slightly beyond 1, where acos gives NaN; the clamp prevents it.
    // At q = 0 the angle stays 0.
    if (q > eps && qn > 0.0) thq = static_cast<float>(std::acos(std::clamp(qv[2] / qn, -1.0, 1.0)));
    if (std::abs(qv[0]) <= eps) phq = static_cast<float>(qv[1] > 0.0 ? pi / 2.0 : -pi / 2.0);
    else {
        // atan covers only the half plane with positive first component, so pi is added for the
        // other: components (-1, 1) give -pi/4 + pi = 3 pi/4.
        phq = static_cast<float>(std::atan(qv[1] / qv[0]));
        if (qv[0] < 0.0) phq += static_cast<float>(pi);
    }
    particle_geometry geo;
    geo.phi = ffv::xph(g);
    geo.theta = ffv::xth(g);
    geo.chi = ffv::chi(g);
    geo.r1 = ffv::r_1(g);
    geo.r2 = ffv::r_2(g);
    geo.r3 = ffv::r_3(g);
    geo.x2 = ffv::r_4(g);
    geo.y2 = ffv::r_5(g);
    geo.z2 = ffv::r_6(g);
    geo.e = ffv::exc(g);
    geo.rho1 = ffv::d12(g);
    geo.rho2 = ffv::d23(g);
    geo.rho3 = ffv::d30(g);
    // The number of parameters serves as the switch: 0 tells form_2 to skip the derivatives.
    const int flag = std::abs(qp::icryg) < 2 ? qp::maxs : 0;
    particle_table der;
    float f = 1.0f;
    form_2(name.view(), geo, q, thq, phq, flag, c, f, der);
    fr = f;
    if (enabled) {
        // Inverse of the layout in register_object: der 1 to 3 go to slots 26 to 28, 4 to 9 to 19
        // to 24, and 10 to 12 to 29 to 31. For an ellipsoid der(7), the axis ratio, thus reaches
        // slot 22.
        for (int j = 1; j <= 3; ++j) (*dxir)(25 + j) = der(j);
        for (int j = 4; j <= 9; ++j) (*dxir)(15 + j) = der(j);
        for (int j = 10; j <= 12; ++j) (*dxir)(19 + j) = der(j);
    }
}

void spher_ffactor(int n, int iph, int species, int g, float s2, const m3d::vec3_sp& h, float& fr, float& fi,
                   slot_table* dxir, slot_table* dxii, bool anomalous) {
    namespace ksh = krsl_spherical_harmonics;
    fr = 1.0f;
    fi = 0.0f;
    if (dxir) dxir->fill(0.0f);
    if (dxii) dxii->fill(0.0f);
    const int k = std::abs(species);
    const float q = static_cast<float>(12.566370614359172 * std::sqrt(static_cast<double>(s2)));
    const float f = species_factor(n, iph, k, s2);
    const float fpp = anomalous ? qp::dfpp(k, n) : 0.0f;
    const double sq4pi = std::sqrt(4.0 * pi);
    const float pv = qp::xl(g, 20);
    // sqrt(4 pi) (f + i f''): the weight without the population scale.
    const std::complex<float> w1(static_cast<float>(sq4pi * f), static_cast<float>(sq4pi * fpp));
    // The population in slot 20 scales the real and the imaginary part alike. w1 is kept apart for
    // the derivative by it.
    const std::complex<float> w = w1 * pv;
    const double x = static_cast<double>(qp::xl(g, 19)) * q;
    const int set = qp::sp_pointers(g);
    const qp::sa_ylmp_type& rec = qp::sa_ylmp(set);
    const m3d::vec3_sp e = krsl_reflections_utilities::unit_cart_hklr(h, qp::cellp(iph));
    ktr::fixed_array1<float, 1, 3> u;
    for (int i = 1; i <= 3; ++i)
        u(i) = rec.frame(i, 1) * e(1) + rec.frame(i, 2) * e(2) + rec.frame(i, 3) * e(3);
    // Bounds the loops below to the length of y, whatever count the record holds.
    const int nt = std::clamp(rec.nterms, 0, qp::N_SASH_TERMS);
    const bool ylm = rec.kind == "ylmp";
    std::array<float, qp::N_SASH_TERMS> y{};
    for (int j = 1; j <= nt; ++j) {
        const int l = rec.terms(1, j), m = rec.terms(2, j), p = rec.terms(3, j);
        y[static_cast<std::size_t>(j - 1)] =
            ylm ? ksh::real_spher_harm_ucvec(l, m, p, u) : ksh::cubic_harm_ucvec(l, m, u);
    }
    constexpr int max_order = 19;
    ktr::fixed_array1<double, 1, max_order + 1> jn, djn;
    // The highest order of the record (the harmonics need not be sorted).
    int lmax = 0;
    // One call of sphjn serves all terms, so it must reach the largest l. The clamp to 19 keeps l
    // + 1 within the 20 elements of jn and djn.
    for (int j = 1; j <= nt; ++j) lmax = std::max(lmax, std::clamp(rec.terms(1, j), 0, max_order));
    int nm = 0;
    ksh::sphjn(lmax, x, nm, jn, djn);
    // i^l for l mod 4 = 0, 1, 2, 3.
    static constexpr std::array<std::complex<float>, 4> il{std::complex<float>(1, 0), std::complex<float>(0, 1),
                                                          std::complex<float>(-1, 0), std::complex<float>(0, -1)};
    const auto order = [&](int j) { return std::clamp(rec.terms(1, j), 0, max_order); };
    std::complex<double> sum = 0.0, dsum = 0.0;
    for (int j = 1; j <= nt; ++j) {
        const int l = order(j);
        // The coefficient of term j sits in slot 20 + j, directly after the radius in 19 and the
        // population in 20.
        const float yp = y[static_cast<std::size_t>(j - 1)] * qp::xl(g, 20 + j);
        // jn is indexed from 1, so order l is element l + 1. The factor i^l makes even orders real
        // and odd ones imaginary: l = 3 gives -i and l = 4 gives 1.
        sum += std::complex<double>(static_cast<float>(jn(l + 1)) * yp *
                                    il[static_cast<std::size_t>(l % 4)]);
        dsum += std::complex<double>(static_cast<float>(djn(l + 1)) * yp *
                                     il[static_cast<std::size_t>(l % 4)]);
    }
    const std::complex<float> s(static_cast<float>(sum.real()), static_cast<float>(sum.imag()));
    const std::complex<float> ff = w * s;
    fr = ff.real();
    fi = ff.imag();
    // Both tables are required here, because w and the factors i^l mix real and imaginary parts in
    // each derivative.
    if (!dxir || !dxii || qp::maxs == 0 || std::abs(qp::icryg) >= 2 || qp::stfac_nref(iph)) return;
    if (refined(g, 19)) {
        // dsum holds derivatives by x = R q, so the derivative by the radius needs the further
        // factor q.
        const std::complex<double> d = std::complex<double>(q) * std::complex<double>(w) * dsum;
        (*dxir)(19) = static_cast<float>(d.real());
        (*dxii)(19) = static_cast<float>(d.imag());
    }
    if (refined(g, 20)) {
        // Formed directly, so that it holds at P_v = 0 too.
        const std::complex<float> d = w1 * s;
        (*dxir)(20) = d.real();
        (*dxii)(20) = d.imag();
    }
    for (int j = 1; j <= nt; ++j) {
        // The coefficients end at slot 80, and the test on it precedes the look at the refinement
        // code.
        if (20 + j > 80 || !refined(g, 20 + j)) continue;
        const int l = order(j);
        // The term without its coefficient, so the derivative stays valid while the coefficient
        // itself is 0.
        const std::complex<double> d = std::complex<double>(w) * jn(l + 1) *
                                       static_cast<double>(y[static_cast<std::size_t>(j - 1)]) *
                                       std::complex<double>(il[static_cast<std::size_t>(l % 4)]);
        (*dxir)(20 + j) = static_cast<float>(d.real());
        (*dxii)(20 + j) = static_cast<float>(d.imag());
    }
}

} // namespace qm_structure_factors
