// qm_flipr: the magnetic form-factor models of orbital, hybrid, multipole
// and radial-expansion densities, and their dispatch.
//
// Orbital of one shell l: psi = sum_j c_j Y_j R(r), c_j = u_j exp(i phi_j),
// the real orbitals Y_j in the order Y(l,l,+), Y(l,l,-), Y(l,l-1,+), ..,
// Y(l,1,-), Y(l,0,+) (columns 20; 21, 22; 23, 24; ..: amplitude, phase).
// Its density |psi|^2 = sum_LM D(L,M) Y(L,M) R^2 with
//   D(L,M) = sum_j u_j^2 G(j,j,LM) + 2 sum_{j<k} u_j u_k cos(phi_j - phi_k) G(j,k,LM),
// and the Fourier transform of a density term Y(L,M) R^2 is 4 pi i^L
// <j_L(Q)> Y(L,M)(u) (Rayleigh expansion of the plane wave).
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "magnetic/QM_Flipr.h"
#include "math/KRSL_Math_General_Linalg.h"
#include "math/KRSL_Spherical_Harmonics.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "sfac/QM_Look_Scatt.h"
#include "strings/KRSL_IO_Messages.h"
#include "strings/KRSL_String_Utilities.h"

namespace qm_flipr {

namespace {

namespace qp = quelmark_params;
namespace ksh = krsl_spherical_harmonics;
namespace m3d = krsl_math_3d;
namespace ktr = krsl_text_records;

// Serves twice: as the factor in Q = 4 pi sin(theta)/lambda, with s2 = (sin(theta)/lambda)^2, and
// as the prefactor of the plane-wave expansion.
constexpr double fourpi = 12.566370614359172;
// Radians per degree. The phases are stored in degrees, so a derivative taken per radian has to be
// multiplied by this before it goes into a table.
constexpr float deg = 0.017453292f;
// The constant harmonic Y(0,0) = 1/sqrt(4 pi). Its square times 4 pi is 1, so a normalised orbital
// at Q = 0 gives f = Occ <j_0>.
constexpr float y00 = 0.2820948f;

// The real harmonic of index k = 0 .. 2L of a density component of order
// L: sine type with m = L - k for k < L, cosine type with m = k - L.
struct component {
    int m, p;
};
// For L = 2 the indices k = 0..4 give m = 2, 1 (sine), then m = 0, 1, 2 (cosine). m = 0 falls in
// the cosine branch because its sine partner vanishes.
component density_component(int l, int k) { return k < l ? component{l - k, -1} : component{k - l, 1}; }
// The j-th real orbital (0 .. 2l) of shell l.
component orbital(int l, int j) { return {l - j / 2, j % 2 == 0 ? 1 : -1}; }

float harmonic(int l, const component& c, const m3d::vec3_sp& u) { return ksh::real_spher_harm_ucvec(l, c.m, c.p, u); }

// Reduces an angle modulo 360 keeping its sign, in place; returns radians.
float reduced_phase(int iat, int col) {
    // A reference into the parameter table, so the reduced phase replaces the stored one: 370
    // becomes 10 and -370 becomes -10. Cosines and sines are unchanged by this.
    float& v = qp::xl(iat, col);
    v = std::fmod(v, 360.0f);
    return v * deg;
}

// Leaves a defined result for an amplitude vector that cannot be normalised. The callers return
// straight after it, since the normalised amplitudes and the Jacobian do not exist then.
void zero_norm(float& fr, float& fi, ff_table* dfr, ff_table* dfi) {
    krsl_io_messages::error_message("Zero norm of an orbital, nothing is calculated", 6);
    fr = fi = 0.0f;
    if (dfr) dfr->fill(0.0f);
    if (dfi) dfi->fill(0.0f);
}

// Radial integrals <j_0>, <j_2>, .. up to L = 2 lmax_half of an orbital
// model by its radial code c (0 <= c <= l tabulated, c < 0 Slater, c > l
// hydrogen-like), with their derivatives by zeff.
void orbital_radial(int ipat, int iat, int l, int c, float zeff, float s2, float q, std::vector<float>& j,
                    std::vector<float>& dj) {
    // The vectors hold l + 1 entries, one for each even order up to 2l; for l = 2 these are <j_0>,
    // <j_2> and <j_4>.
    std::fill(j.begin(), j.end(), 0.0f);
    std::fill(dj.begin(), dj.end(), 0.0f);
    // The product of two harmonics of degree l contains no order above 2l, so higher integrals
    // would not be used.
    const int lmax = 2 * l;
    // The pointer to a magnetic species is stored negative, hence the sign change. The tabulated
    // integrals do not depend on zeff and dj stays 0, which makes the derivative by the zeff
    // column 0 as well.
    if (c >= 0 && c <= l) irj_itb(ipat, -qp::ptr(iat, 2, ipat), s2, j, dj);
    else if (c < 0) irj_slater(-c, lmax, zeff, q, j, dj);
    else irj_hydrog(c, l, lmax, zeff, q, j, dj);
}

// Reads integer k of the atom's density record. Without a valid record it returns 0, which the
// orbital models take as the code for tabulated integrals.
int radial_code(int iat, int k) {
    const int s = qp::sp_pointers(iat);
    if (s < 1 || s > qp::N_TERMS) return 0;
    return qp::den_nlm(s).ival(k);
}

// Density coefficients of the orbitals j = first .. first + n - 1 of shell
// l with amplitudes u and phases ph (radians) for the components of order
// L, and their derivatives by each u and each phase (per radian).
struct density {
    std::vector<double> d;               // by component k
    std::vector<std::vector<double>> du; // [orbital][k]
    std::vector<std::vector<double>> dp; // [orbital][k]
};
// The result depends on the amplitudes and phases but not on the direction of Q; sum_harmonics
// brings in the direction afterwards. Because value and derivatives are expanded in the same
// components k, one summing routine serves all three tables.
density density_of(int l, int big_l, const std::vector<double>& u, const std::vector<double>& ph) {
    const std::size_t n = u.size(), nk = static_cast<std::size_t>(2 * big_l + 1);
    density r;
    r.d.assign(nk, 0.0);
    r.du.assign(n, std::vector<double>(nk, 0.0));
    r.dp.assign(n, std::vector<double>(nk, 0.0));
    for (std::size_t k = 0; k < nk; ++k) {
        const component c = density_component(big_l, static_cast<int>(k));
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = a; b < n; ++b) {
                const component oa = orbital(l, static_cast<int>(a)), ob = orbital(l, static_cast<int>(b));
                const double g = gaunt(l, oa.m, oa.p, l, ob.m, ob.p, big_l, c.m, c.p);
                // Symmetry makes many of these coefficients vanish. Skipping them saves the
                // trigonometric work and leaves the sums as they are.
                if (g == 0.0) continue;
                if (a == b) {
                    // On the diagonal the phase cancels in c c*, so there is nothing to add to dp.
                    r.d[k] += u[a] * u[a] * g;
                    r.du[a][k] += 2.0 * u[a] * g;
                } else {
                    // The loops visit a pair once, with a < b, so the factor 2 below stands for
                    // the terms (a, b) and (b, a) together. Their imaginary parts cancel and the
                    // cosine of the phase difference remains.
                    const double cs = std::cos(ph[a] - ph[b]), sn = std::sin(ph[a] - ph[b]);
                    r.d[k] += 2.0 * u[a] * u[b] * cs * g;
                    r.du[a][k] += 2.0 * u[b] * cs * g;
                    r.du[b][k] += 2.0 * u[a] * cs * g;
                    // The two phase derivatives of a pair are equal and opposite: a phase common
                    // to all orbitals does not change the density. That is why the first orbital
                    // can keep phase 0 as the reference.
                    r.dp[a][k] -= 2.0 * u[a] * u[b] * sn * g;
                    r.dp[b][k] += 2.0 * u[a] * u[b] * sn * g;
                }
            }
    }
    return r;
}

// Normalises the amplitudes of the columns; false on a zero norm.  jac is
// the Jacobian (delta_jk - u_j u_k)/|A| of the normalised by the raw ones.
bool normalise(int iat, const std::vector<int>& cols, std::vector<double>& u, std::vector<std::vector<double>>& jac) {
    // Raw amplitudes 3 and 4 have norm 5 and give u = 0.6 and 0.8. The first row of the Jacobian
    // is then (1 - 0.36)/5 = 0.128 and -0.48/5 = -0.096. Its product with (3, 4) is 0: scaling all
    // amplitudes together leaves the form factor unchanged, so their common scale cannot be
    // determined and Occ has to carry the size.
    double s = 0.0;
    for (int c : cols) s += static_cast<double>(qp::xl(iat, c)) * qp::xl(iat, c);
    const double norm = std::sqrt(s);
    // On this exit u and jac are not set, so a caller must not go on to use them.
    if (norm <= 1.0e-5) return false;
    u.resize(cols.size());
    for (std::size_t j = 0; j < cols.size(); ++j) u[j] = qp::xl(iat, cols[j]) / norm;
    jac.assign(cols.size(), std::vector<double>(cols.size(), 0.0));
    for (std::size_t j = 0; j < cols.size(); ++j)
        for (std::size_t k = 0; k < cols.size(); ++k) jac[j][k] = ((j == k ? 1.0 : 0.0) - u[j] * u[k]) / norm;
    return true;
}

// The derivatives by the normalised amplitudes carried to the raw ones.
void through_jacobian(const std::vector<int>& cols, const std::vector<std::vector<double>>& jac, ff_table& t) {
    // The derivatives are copied first because the loop below overwrites the same columns of t
    // while later rows still need the old values.
    std::vector<double> g(cols.size());
    for (std::size_t k = 0; k < cols.size(); ++k) g[k] = t(cols[k]);
    for (std::size_t j = 0; j < cols.size(); ++j) {
        double s = 0.0;
        for (std::size_t k = 0; k < cols.size(); ++k) s += jac[j][k] * g[k];
        t(cols[j]) = static_cast<float>(s);
    }
}

// Takes the density coefficients or one row of their derivatives; d must hold 2L + 1 values in the
// order of density_component.
double sum_harmonics(int big_l, const std::vector<double>& d, const m3d::vec3_sp& u) {
    double s = 0.0;
    for (int k = 0; k <= 2 * big_l; ++k)
        s += d[static_cast<std::size_t>(k)] * harmonic(big_l, density_component(big_l, k), u);
    return s;
}

// Orbital model of shell l.
void orbital_ffactor(int l, int ipat, int iat, float s2, const m3d::vec3_sp& u, float& fr, float& fi, ff_table* dfr,
                     ff_table* dfi) {
    const float q = static_cast<float>(fourpi * std::sqrt(static_cast<double>(s2)));
    const int n = 2 * l + 1;
    // The first orbital has no phase column. Its entry in phc stays 0, which is not a valid index
    // of the derivative tables, so the loops over phases have to leave out orbital 0.
    std::vector<int> amp(static_cast<std::size_t>(n)), phc(static_cast<std::size_t>(n), 0);
    std::vector<double> ph(static_cast<std::size_t>(n), 0.0);
    amp[0] = 20;
    for (int j = 1; j < n; ++j) {
        // For l = 2 the amplitudes are in columns 20, 21, 23, 25, 27 and the phases in 22, 24, 26,
        // 28.
        amp[static_cast<std::size_t>(j)] = 19 + 2 * j;
        phc[static_cast<std::size_t>(j)] = 20 + 2 * j;
        ph[static_cast<std::size_t>(j)] = reduced_phase(iat, 20 + 2 * j);
    }
    // The radial parameter follows the last phase: 2l pairs after column 20 end at 20 + 4l, so for
    // l = 2 it is column 29.
    const int zcol = 21 + 4 * l;
    std::vector<double> uu;
    std::vector<std::vector<double>> jac;
    // Normalising here keeps f(0) tied to Occ whatever the raw amplitudes are. The test comes
    // before the radial integrals, so nothing is evaluated for a null orbital.
    if (!normalise(iat, amp, uu, jac)) {
        zero_norm(fr, fi, dfr, dfi);
        return;
    }
    std::vector<float> j(static_cast<std::size_t>(l + 1)), dj(static_cast<std::size_t>(l + 1));
    orbital_radial(ipat, iat, l, radial_code(iat, 2), qp::xl(iat, zcol), s2, q, j, dj);
    const double occ = qp::xl(iat, 19);
    double bracket = 0.0, dz = 0.0;
    std::vector<double> gu(static_cast<std::size_t>(n), 0.0), gp(static_cast<std::size_t>(n), 0.0);
    // Two orbitals of the same l have a product of even parity, so odd orders drop out and the
    // form factor is real.
    for (int v = 0; v <= l; ++v) {
        const int big_l = 2 * v;
        // This is i^L for even L: +1, -1, +1, -1 for L = 0, 2, 4, 6.
        const double sign = v % 2 == 0 ? 1.0 : -1.0;
        const density d = density_of(l, big_l, uu, ph);
        const double s = sum_harmonics(big_l, d.d, u);
        bracket += sign * j[static_cast<std::size_t>(v)] * s;
        // The radial parameter enters through the integrals alone, so its derivative uses the same
        // angular sum s.
        dz += sign * dj[static_cast<std::size_t>(v)] * s;
        for (int a = 0; a < n; ++a) {
            gu[static_cast<std::size_t>(a)] +=
                sign * j[static_cast<std::size_t>(v)] * sum_harmonics(big_l, d.du[static_cast<std::size_t>(a)], u);
            gp[static_cast<std::size_t>(a)] +=
                sign * j[static_cast<std::size_t>(v)] * sum_harmonics(big_l, d.dp[static_cast<std::size_t>(a)], u);
        }
    }
    const float pi4 = 4.0f * 3.1415927f;
    fr = static_cast<float>(pi4 * (occ * bracket));
    fi = 0.0f;
    // This model writes its own columns of dfr and leaves dfi alone. The other entries must
    // already be 0, which mag_ffactor sees to before it calls.
    if (!dfr) return;
    (*dfr)(19) = static_cast<float>(pi4 * bracket);
    for (int a = 0; a < n; ++a) {
        (*dfr)(amp[static_cast<std::size_t>(a)]) = static_cast<float>(pi4 * occ * gu[static_cast<std::size_t>(a)]);
        // The factor deg at the end turns the derivative per radian into one per degree, the unit
        // of the stored phase.
        if (a > 0)
            (*dfr)(phc[static_cast<std::size_t>(a)]) =
                static_cast<float>(pi4 * occ * gp[static_cast<std::size_t>(a)] * deg);
    }
    (*dfr)(zcol) = static_cast<float>(pi4 * occ * dz);
    // Up to here the amplitude columns hold derivatives by the normalised amplitudes. The step
    // must follow the loop that fills all of them, since a raw amplitude changes every normalised
    // one through the norm.
    through_jacobian(amp, jac, *dfr);
}

} // namespace

// Three p orbitals: amplitudes and phases in columns 20 to 24, radial parameter in 25.
void dipo_ffactor(int ipat, int iat, float s2, const m3d::vec3_sp& u, float& fr, float& fi, ff_table* dfr,
                  ff_table* dfi) {
    orbital_ffactor(1, ipat, iat, s2, u, fr, fi, dfr, dfi);
}
// Five d orbitals: amplitudes and phases in columns 20 to 28, radial parameter in 29.
void quad_ffactor(int ipat, int iat, float s2, const m3d::vec3_sp& u, float& fr, float& fi, ff_table* dfr,
                  ff_table* dfi) {
    orbital_ffactor(2, ipat, iat, s2, u, fr, fi, dfr, dfi);
}
// Seven f orbitals: amplitudes and phases in columns 20 to 32, radial parameter in 33.
void hxap_ffactor(int ipat, int iat, float s2, const m3d::vec3_sp& u, float& fr, float& fi, ff_table* dfr,
                  ff_table* dfi) {
    orbital_ffactor(3, ipat, iat, s2, u, fr, fi, dfr, dfi);
}

// The hybrid mixes l = 1 and l = 0, so it splits into three densities with their own radial
// integrals: p-p (orders 0 and 2), s-s (order 0) and s-p (order 1). The first two are even and
// give fr, the last is odd and gives fi.
void disp_ffactor(int iat, float s2, const m3d::vec3_sp& u, float& fr, float& fi, ff_table* dfr, ff_table* dfi) {
    const float q = static_cast<float>(fourpi * std::sqrt(static_cast<double>(s2)));
    // The record integers are used here as np, ns and the choice of radial function. A negative
    // third integer selects Slater functions and any other value hydrogen-like ones; there is no
    // tabulated case.
    const int np = std::abs(radial_code(iat, 1)), ns = std::abs(radial_code(iat, 2)), model = radial_code(iat, 3);
    // Indices 0 to 2 are the p orbitals and 3 is the s orbital, the same order as in amp. The
    // first p orbital is the phase reference.
    const double ph[4] = {0.0, reduced_phase(iat, 22), reduced_phase(iat, 24), reduced_phase(iat, 26)};
    const std::vector<int> amp{20, 21, 23, 25};
    std::vector<double> uu;
    std::vector<std::vector<double>> jac;
    if (!normalise(iat, amp, uu, jac)) {
        zero_norm(fr, fi, dfr, dfi);
        return;
    }
    const float zp = qp::xl(iat, 27), zs = qp::xl(iat, 28);
    // jp holds <j_0> and <j_2> of p-p, js <j_0> of s-s and jsp <j_1> of s-p. djsp has two entries
    // because the cross integral depends on both charges: first by zp, then by zs.
    std::vector<float> jp(2), djp(2), js(1), djs(1), jsp(1), djsp(2);
    if (model < 0) {
        irj_slater(np, 2, zp, q, jp, djp);
        irj_slater(ns, 0, zs, q, js, djs);
        // Cross integral of the two normalised Slater functions,
        // N_s N_p integral r^(ns+np+2) exp(-(zs+zp) r) j_1(Q r) dr,
        // N = (2 zeta)^(n+3/2)/sqrt((2n+2)!).
        const double k = std::pow(2.0 * zs, ns + 1.5) * std::pow(2.0 * zp, np + 1.5) /
                         std::sqrt(krsl_math_general::factorial_dp(2 * ns + 2) * krsl_math_general::factorial_dp(2 * np + 2));
        const double i0 = ksh::int_slater_bessel_dp(ns + np, 1, static_cast<double>(zs) + zp, q);
        // Differentiating exp(-zeta r) by zeta brings down a factor -r, so the derivative of i0 by
        // either exponent is minus the integral with the power raised by one.
        const double i1 = ksh::int_slater_bessel_dp(ns + np + 1, 1, static_cast<double>(zs) + zp, q);
        jsp[0] = static_cast<float>(k * i0);
        // Product rule: the normalisation (2 zp)^(np + 3/2) contributes (np + 1.5)/zp and the
        // exponential contributes -i1. The guard avoids dividing by an exponent of zero.
        djsp[0] = zp <= 0.0001f ? 0.0f : static_cast<float>((np + 1.5) * k * i0 / zp - k * i1);
        djsp[1] = zs <= 0.0001f ? 0.0f : static_cast<float>((ns + 1.5) * k * i0 / zs - k * i1);
    } else {
        irj_hydrog(np, 1, 2, zp, q, jp, djp);
        irj_hydrog(ns, 0, 0, zs, q, js, djs);
        irj_sp(ns, zp, zs, q, jsp, djsp);
    }
    // p-p: the order-2 density of the three p orbitals and the spherical
    // parts of p and s; s-p: the order-1 density.
    const std::vector<double> up{uu[0], uu[1], uu[2]}, php{ph[0], ph[1], ph[2]};
    // Only the p orbitals enter here. The s orbital is spherical and has no order-2 part of its
    // own, and its product with p is of order 1.
    const density d2 = density_of(1, 2, up, php);
    const double s2p = sum_harmonics(2, d2.d, u);
    const double y2 = static_cast<double>(y00) * y00;
    // With four equal raw amplitudes each u is 0.5, so after the factor 4 pi the p part weighs
    // 0.75 and the s part 0.25. Together they give 1, so Occ sets the value at Q = 0.
    const double s0p = y2 * (uu[0] * uu[0] + uu[1] * uu[1] + uu[2] * uu[2]), s0s = y2 * uu[3] * uu[3];
    // Y(1,1,+) with p(11+), Y(1,1,-) with p(11-), Y(1,0,+) with p(10+).
    const component pc[3] = {{1, 1}, {1, -1}, {0, 1}};
    double s1 = 0.0, ds1u[4] = {}, ds1p[4] = {};
    for (int j = 0; j < 3; ++j) {
        const double y = harmonic(1, pc[j], u);
        const double cs = std::cos(ph[3] - ph[j]), sn = std::sin(ph[3] - ph[j]);
        // This is 2 Y(0,0): the factor 2 counts both cross terms of a pair, and the constant s
        // harmonic is the Gaunt coefficient that couples s and p to order 1.
        constexpr double g = 0.56418955;
        s1 += g * uu[3] * uu[static_cast<std::size_t>(j)] * cs * y;
        // The s amplitude multiplies all three p terms, so its derivatives collect over the loop,
        // while those of a p orbital come from a single pass.
        ds1u[3] += g * uu[static_cast<std::size_t>(j)] * cs * y;
        ds1u[j] += g * uu[3] * cs * y;
        ds1p[3] -= g * uu[3] * uu[static_cast<std::size_t>(j)] * sn * y;
        ds1p[j] += g * uu[3] * uu[static_cast<std::size_t>(j)] * sn * y;
    }
    const double occ = qp::xl(iat, 19);
    const double pi4 = 4.0 * 3.14159265358979323846;
    // The minus sign is i^2 for the order-2 term. The factor i of the order-1 term puts s1 into
    // the imaginary part below.
    const double br = jp[0] * s0p - jp[1] * s2p + js[0] * s0s;
    const double bi = jsp[0] * s1;
    fr = static_cast<float>(pi4 * occ * br);
    fi = static_cast<float>(pi4 * occ * bi);
    // Derivatives need both tables, as the hybrid has a real and an imaginary part; with one of
    // them missing neither is filled.
    if (!dfr || !dfi) return;
    const double c = pi4 * occ;
    (*dfr)(19) = static_cast<float>(pi4 * br);
    for (int j = 0; j < 3; ++j) {
        const double du = jp[0] * 2.0 * y2 * uu[static_cast<std::size_t>(j)] -
                          jp[1] * sum_harmonics(2, d2.du[static_cast<std::size_t>(j)], u);
        (*dfr)(amp[static_cast<std::size_t>(j)]) = static_cast<float>(c * du);
        // The phase of s does not occur in the real part, so column 26 of dfr is not written and
        // keeps the value set by the caller.
        if (j > 0)
            (*dfr)(20 + 2 * j) = static_cast<float>(c * -jp[1] * sum_harmonics(2, d2.dp[static_cast<std::size_t>(j)], u) * deg);
    }
    (*dfr)(25) = static_cast<float>(c * js[0] * y00 * 0.56418955 * uu[3]);
    (*dfr)(27) = static_cast<float>(c * (djp[0] * s0p - djp[1] * s2p));
    (*dfr)(28) = static_cast<float>(c * djs[0] * s0s);
    (*dfi)(19) = static_cast<float>(pi4 * bi);
    // Runs over all four orbitals, as the cross density depends on the amplitude and phase of s as
    // well.
    for (int j = 0; j < 4; ++j) {
        (*dfi)(amp[static_cast<std::size_t>(j)]) = static_cast<float>(c * jsp[0] * ds1u[j]);
        if (j > 0) (*dfi)(20 + 2 * j) = static_cast<float>(c * jsp[0] * ds1p[j] * deg);
    }
    (*dfi)(27) = static_cast<float>(c * djsp[0] * s1);
    (*dfi)(28) = static_cast<float>(c * djsp[1] * s1);
    // Both tables hold derivatives by normalised amplitudes at this point, so both need the
    // Jacobian.
    through_jacobian(amp, jac, *dfr);
    through_jacobian(amp, jac, *dfi);
}

// Unlike the orbital models, this one is linear in its populations: no normalisation, no phases
// and no Jacobian. A term consists of its populations, an exponent and a power, and contributes to
// fr or fi by the parity of its order.
void mult_ffactor(int iat, float s2, const m3d::vec3_sp& u, float& fr, float& fi, ff_table* dfr, ff_table* dfi) {
    const double q = fourpi * std::sqrt(static_cast<double>(s2));
    fr = fi = 0.0f;
    // Clearing is required for correctness: the terms below add into the tables, and the whole
    // range is scaled at the end.
    if (dfr)
        for (int k = 19; k <= 50; ++k) (*dfr)(k) = 0.0f;
    if (dfi)
        for (int k = 19; k <= 50; ++k) (*dfi)(k) = 0.0f;
    // The stored exponents are in units of 1/bohr radius while Q is in 1/Angstrom. Dividing by a0
    // converts them, and the derivatives by the stored value pick up the same 1/a0.
    const double a0 = bohr_radius;
    // J(n, L, zeta) = zeta^(n+3)/(n+2)! ISB(n, L, zeta, Q) and its derivative by zeta.
    const auto transform = [&](int n, int big_l, double zeta, double& j, double& dj) {
        // The integral of r^(n+2) exp(-zeta r) is (n+2)!/zeta^(n+3), so this factor makes J equal
        // 1 for L = 0 at Q = 0. It needs n >= -2, which model_record_fault checks for the terms in
        // use.
        const double c = std::pow(zeta, n + 3) / krsl_math_general::factorial_dp(n + 2);
        j = c * ksh::int_slater_bessel_dp(n, big_l, zeta, q);
        dj = j * (n + 3) / zeta - c * ksh::int_slater_bessel_dp(n + 1, big_l, zeta, q);
    };
    double racc = 0.0, iacc = 0.0;
    // Orders 1..4: populations from column first, exponent column, power
    // (record integer), sign and part of i^L.
    struct order {
        // An order L owns 2L + 1 population columns starting at first, followed directly by its
        // exponent column: for L = 2 these are 27 to 31 and then 32.
        int big_l, first, zcol, power;
        double sign;
        bool imaginary;
    };
    // sign and imaginary together encode i^L: +1 for L = 4, -i for 3, -1 for 2 and +i for 1.
    const order orders[4] = {{4, 41, 50, 6, 1.0, false},
                             {3, 33, 40, 5, -1.0, true},
                             {2, 27, 32, 4, -1.0, false},
                             {1, 23, 26, 3, 1.0, true}};
    for (const order& o : orders) {
        const double zeta = qp::xl(iat, o.zcol) / a0;
        // An exponent that is zero or negative switches the term off. This also keeps the division
        // by zeta in transform valid, and the derivatives of the term stay 0.
        if (zeta <= 0.0) continue;
        double j = 0, dj = 0;
        transform(radial_code(iat, o.power), o.big_l, zeta, j, dj);
        double s = 0.0;
        ff_table* t = o.imaginary ? dfi : dfr;
        for (int k = 0; k <= 2 * o.big_l; ++k) {
            const component c = density_component(o.big_l, k);
            // These harmonics come from a different library function than those of the orbital
            // models, so populations here are not on the scale of the orbital density
            // coefficients.
            const double y = ksh::real_spher_harmcharge_ucvec(o.big_l, c.m, c.p, u);
            s += qp::xl(iat, o.first + k) * y;
            if (t) (*t)(o.first + k) += static_cast<float>(o.sign * j * y);
        }
        if (t) (*t)(o.zcol) += static_cast<float>(o.sign * s * dj / a0);
        (o.imaginary ? iacc : racc) += o.sign * j * s;
    }
    const double y0 = ksh::real_spher_harmcharge_ucvec(0, 0, 1, u);
    // The two spherical terms: population column, exponent column, power.
    const int sph[2][3] = {{21, 22, 2}, {19, 20, 1}};
    // Two spherical terms with separate exponents and powers share the one constant harmonic y0.
    for (const auto& t : sph) {
        const double zeta = qp::xl(iat, t[1]) / a0;
        if (zeta <= 0.0) continue;
        double j = 0, dj = 0;
        transform(radial_code(iat, t[2]), 0, zeta, j, dj);
        const double p = qp::xl(iat, t[0]);
        racc += j * p * y0;
        if (dfr) {
            (*dfr)(t[0]) += static_cast<float>(j * y0);
            (*dfr)(t[1]) += static_cast<float>(p * y0 * dj / a0);
        }
    }
    fr = static_cast<float>(fourpi * racc);
    fi = static_cast<float>(fourpi * iacc);
    // The terms were collected without the factor 4 pi, so the derivatives receive it here just as
    // fr and fi do.
    for (ff_table* t : {dfr, dfi})
        if (t)
            for (int k = 19; k <= 50; ++k) (*t)(k) = static_cast<float>((*t)(k) * fourpi);
}

// Depends on the length of Q but not on its direction. It applies the scattering length itself, so
// mag_ffactor, which applies it too, does not dispatch to it; callers pick this function for MPOL
// atoms.
void mpol_ffactor(int ipat, int ispec, int iat, float s2, float& fr, float& fi, ff_table* dfr, ff_table* dfi) {
    ktr::fixed_array1<float, 1, 4> j, dj;
    irj_itb(ipat, ispec, s2, j, dj);
    fi = 0.0f;
    fr = mag_length * (qp::xl(iat, 19) * j(1) + qp::xl(iat, 20) * j(2) + qp::xl(iat, 21) * j(3) + qp::xl(iat, 22) * j(4));
    if (dfr) {
        dfr->fill(0.0f);
        // The entries j(1) to j(4) are <j_0>, <j_2>, <j_4> and <j_6>. Columns that are not refined
        // keep the 0 from the fill.
        for (int k = 19; k <= 22; ++k)
            if (qp::lp(iat, k) != 0) (*dfr)(k) = mag_length * j(k - 18);
    }
    if (dfi) dfi->fill(0.0f);
}

bool model_type(const ktr::fstring<4>& t) {
    return t == "DIPO" || t == "QUAD" || t == "HXAP" || t == "DISP" || t == "MULT" || t == "MPOL";
}

void mag_ffactor(int ipat, int iat, float s2, const m3d::vec3_sp& u, float& fr, float& fi, ff_table* dfr,
                 ff_table* dfi) {
    // The model routines write just their own columns, so everything else has to be cleared before
    // they run.
    if (dfr) dfr->fill(0.0f);
    if (dfi) dfi->fill(0.0f);
    // The models differ in which table they require, so they get both or neither. A caller that
    // passes one table gets it back filled with zeros.
    ff_table* tr = dfr && dfi ? dfr : nullptr;
    ff_table* ti = dfr && dfi ? dfi : nullptr;
    const auto& t = qp::ntyp(iat);
    bool matched = true;
    if (t == "DIPO") dipo_ffactor(ipat, iat, s2, u, fr, fi, tr, ti);
    else if (t == "QUAD") quad_ffactor(ipat, iat, s2, u, fr, fi, tr, ti);
    else if (t == "HXAP") hxap_ffactor(ipat, iat, s2, u, fr, fi, tr, ti);
    else if (t == "DISP") disp_ffactor(iat, s2, u, fr, fi, tr, ti);
    else if (t == "MULT") mult_ffactor(iat, s2, u, fr, fi, tr, ti);
    else matched = false;
    // This has to come after the model routine: the Jacobian mixes the amplitude derivatives, so
    // dropping a fixed amplitude earlier would falsify the derivatives of the refined ones.
    if (matched)
        for (int k = 19; k <= 32; ++k)
            if (qp::lp(iat, k) == 0) {
                if (dfr) (*dfr)(k) = 0.0f;
                if (dfi) (*dfi)(k) = 0.0f;
            }
    fr *= mag_length;
    fi *= mag_length;
    // Value and derivatives must carry the same scale, so the full tables are multiplied as well.
    for (ff_table* tb : {dfr, dfi})
        if (tb)
            for (float& v : *tb) v *= mag_length;
}

// Reports a bad line through fault instead of stopping, and returns at the first problem with the
// words or labels. The geometry is looked at after all four atoms are known.
frame_atoms_type frame_atoms(int n_before, int iph, std::string_view line) {
    frame_atoms_type f;
    ktr::named_fixed_array1<ktr::fstring<6>, 1, 6, "ST_ITEMS"> items;
    int nw = 0;
    krsl_string_utilities::getword(line, items, nw);
    if (nw < 6) {
        f.fault = "it names " + krsl_text_records::counted(std::max(nw, 0), "item", "items") + ", not two axes and four atoms";
        return f;
    }
    // Both words are read before the ranges are tested, so i1 and i2 are compared only after
    // successful reads.
    if (ktr::read_free(items(1).view(), f.i1) != 0 || ktr::read_free(items(2).view(), f.i2) != 0 || f.i1 < 1 ||
        f.i1 > 3 || f.i2 < 1 || f.i2 > 3 || f.i1 == f.i2) {
        f.fault = "the axes " + items(1).trimmed() + " and " + items(2).trimmed() + " are not two different axes 1 to 3";
        return f;
    }
    // The search covers the atoms of this phase alone. Zero means not found yet, as atom numbers
    // start at 1, and the first atom with a matching label is taken if several share it.
    for (int p = 0; p < 4; ++p) {
        const std::string label = ktr::trim(ktr::adjustl(items(3 + p).view()));
        for (int a = n_before + 1; a <= n_before + qp::natom(iph) && f.atom[p] == 0; ++a)
            if (qp::atext(a) == label) f.atom[p] = a;
        if (f.atom[p] == 0) {
            f.fault = "the atom " + label + " is not an atom of phase " + std::to_string(iph);
            return f;
        }
    }
    double v[2][3];
    for (int k = 0; k < 2; ++k)
        for (int c = 0; c < 3; ++c) v[k][c] = qp::xl(f.atom[2 * k + 1], c + 1) - qp::xl(f.atom[2 * k], c + 1);
    const double n1 = std::sqrt(v[0][0] * v[0][0] + v[0][1] * v[0][1] + v[0][2] * v[0][2]);
    const double n2 = std::sqrt(v[1][0] * v[1][0] + v[1][1] * v[1][1] + v[1][2] * v[1][2]);
    // Cross product of the two fractional steps. It vanishes when they are parallel or
    // antiparallel.
    const double x[3] = {v[0][1] * v[1][2] - v[0][2] * v[1][1], v[0][2] * v[1][0] - v[0][0] * v[1][2],
                         v[0][0] * v[1][1] - v[0][1] * v[1][0]};
    const double nx = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    // The null test must come first, because the parallel test is relative to n1 n2 and could not
    // detect a step of length 0. Steps (0.5, 0, 0) and (0.25, 0, 0) pass it, but their cross
    // product 0 is below 1e-5 * 0.125 and they count as parallel.
    if (n1 < 1.0e-5 || n2 < 1.0e-5) f.fault = "one of its two steps joins an atom to itself or to its own position";
    else if (nx < 1.0e-5 * n1 * n2) f.fault = "its two steps are parallel";
    return f;
}

// The direction (1, 0, 0) is already in the local frame, so no rotation is applied. An atom whose
// type names no model yields the zeros set here.
void setup_form_factor(int i, int a, float s2, float& f1, float& f2) {
    f1 = f2 = 0.0f;
    if (qp::ntyp(a) == "MPOL") mpol_ffactor(i, -qp::ptr(a, 2, i), a, s2, f1, f2);
    else mag_ffactor(i, a, s2, m3d::vec3_sp{1.0f, 0.0f, 0.0f}, f1, f2);
}

// Returns the first fault found and does not stop the run itself; check_model_atoms does that. The
// conditions mirror what the radial routines need, so that a bad record is met with a message
// naming the atom.
model_fault model_record_fault(int iph, int a) {
    if (!look_scatt::model_phase(iph)) return {}; // no model is evaluated in the other phase kinds
    const auto& t = qp::ntyp(a);
    if (t == "OCTU") return {"The magnetic form-factor model OCTU is not defined", " No model for the atom type OCTU"};
    if (!look_scatt::has_density_record(iph, a)) return {}; // no model is evaluated for it
    const auto& rec = qp::den_nlm(qp::sp_pointers(a));
    const char* hydrogen = " Invalid hydrogen-like radial function of a form-factor model";
    const char* slater = " Invalid Slater radial function of a form-factor model";
    const bool orbital_model = t == "DIPO" || t == "QUAD" || t == "HXAP";
    if (orbital_model) {
        // The same l and radial column 21 + 4l as in orbital_ffactor. The two must stay in step or
        // the wrong parameter is tested.
        const int l = t == "DIPO" ? 1 : t == "QUAD" ? 2 : 3;
        const int c = rec.ival(2);
        if (c > l && qp::xl(a, 21 + 4 * l) <= 0.0f)
            return {"Zeff smaller or equal zero in hydrogen-like radial function", hydrogen};
        // A Slater exponent of 0 gives no normalised function (and 0/0 in
        // its derivative).
        if (c < 0 && qp::xl(a, 21 + 4 * l) <= 0.0f)
            return {"Exponent smaller or equal zero in Slater radial function", slater};
        // The tabulated integrals <j0> .. <j_2l> of the ion the label names.
        if (c >= 0 && c <= l) {
            // Indexed by the number of orders held, so order[1] is <j0>. A QUAD atom (l = 2) needs
            // three, up to <j4>; an ion with two gives a message that names <j2> as the last one
            // held.
            static constexpr const char* order[5] = {"", "<j0>", "<j2>", "<j4>", "<j6>"};
            const ktr::fstring<4> ion = look_scatt::model_ion(qp::atext(a));
            const int held = look_scatt::tabulated_orders(ion);
            const std::string need = " (radial code " + std::to_string(c) + " of " + std::string(t.view()) +
                                     ": the tabulated <j0> to " + order[l + 1] + ")";
            const char* why = " Radial integrals of a form-factor model not available";
            if (held == 0)
                return {"The ion " + ion.trimmed() + " named by the label is not in the magnetic form-factor table" + need,
                        why};
            if (held < l + 1)
                return {"The magnetic form-factor table holds only <j0> to " + std::string(order[held]) + " for the ion " +
                            ion.trimmed() + need,
                        why};
        }
    } else if (t == "DISP" && rec.ival(3) >= 0) {
        const int np = std::abs(rec.ival(1)), ns = std::abs(rec.ival(2));
        // A p function needs n >= 2 and an s function n >= 1. The next test is stricter for s
        // because the cross integral irj_sp refuses n < 2.
        if (np < 2 || ns < 1) return {"Invalid n in hydrogen-like radial function", hydrogen};
        if (ns < 2) return {"Invalid n in hydrogen-like radial function (the s-p term needs ns >= 2)", hydrogen};
        if (qp::xl(a, 27) <= 0.0f || qp::xl(a, 28) <= 0.0f)
            return {"Zeff smaller or equal zero in hydrogen-like radial function", hydrogen};
    } else if (t == "DISP") {
        if (qp::xl(a, 27) <= 0.0f || qp::xl(a, 28) <= 0.0f)
            return {"Exponent smaller or equal zero in Slater radial function", slater};
    } else {
        // Multipoles: r^n exp(-zeta r) with n >= -2 for every term in use
        // (a positive exponent); lower powers have no integral.
        static constexpr int zcol[6] = {20, 22, 26, 32, 40, 50};
        // Record integer k is the power that belongs to exponent column zcol[k - 1], the pairing
        // used in mult_ffactor. Terms without a positive exponent are skipped there, so their
        // powers are not tested.
        for (int k = 1; k <= 6; ++k)
            if (qp::xl(a, zcol[k - 1]) > 0.0f && rec.ival(k) < -2)
                return {"Slater power below -2 in the multipole expansion", slater};
    }
    return {};
}

// With the default ipat = 0 only the records are checked. With a pattern, atoms on tabulated
// integrals must also have a negative species pointer there, since orbital_radial passes its
// negative on as the species number.
void check_model_atoms(int iph, int ipat) {
    if (!look_scatt::model_phase(iph)) return;
    int first = 0;
    // Atoms are numbered through all phases: with 10 atoms in phase 1 and 4 in phase 2, those of
    // phase 2 are 11 to 14.
    for (int k = 1; k < iph; ++k) first += qp::natom(k);
    for (int a = first + 1; a <= first + qp::natom(iph); ++a) {
        const std::string where = " (atom " + std::string(qp::atext(a).trimmed()) + " of phase " + std::to_string(iph) + ")";
        const auto stop = [&](const std::string& text, const char* why) {
            quelmark_inout::mess_cons(text + where);
            quelmark_inout::stop_cond(why, 1);
        };
        // The initialiser keeps f alive for the block, so f.why can be handed on. The return
        // limits the report to the first atom with a faulty record.
        if (const model_fault f = model_record_fault(iph, a); !f.text.empty()) {
            stop(f.text, f.why);
            return;
        }
        // The tabulated integrals are those of the atom's magnetic species
        // in the pattern (the look-up takes the ion its label names).
        if (ipat >= 1 && look_scatt::tabulated_radial_orders(iph, a) > 0 && qp::ptr(a, 2, ipat) >= 0)
            stop("Tabulated radial integrals without a magnetic form factor of the atom in pattern " +
                     std::to_string(ipat),
                 " Radial integrals of a form-factor model not available");
    }
}

} // namespace qm_flipr
