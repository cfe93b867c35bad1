// qm_superspacegroups: moments of modulated magnetic atoms and the
// structure factors of main and satellite reflections of superspace phases
// with their derivatives (see QM_SSGroups_Sfac.h).
#include "superspace/QM_SSGroups_Sfac.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>

#include "math/KRSL_Math_General_Basic.h"
#include "model/QM_Globals.h"
#include "rational/KRSL_Rational_Arithmetic.h"
#include "io/QM_InOut.h"
#include "io/QM_Util.h"
#include "sfac/QM_Look_Scatt.h"

namespace qm_superspacegroups {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ra = krsl_rational_arithmetic;
namespace mg = krsl_math_general;
using krsl_math_3d::vec3_sp;
using krsl_text_records::array1;
using krsl_text_records::array2;
using krsl_text_records::array3;
using cplx = std::complex<double>;

namespace {

// The factor of the phases, which are counted in turns: a phase of 0.25 turns the wave by 90
// degrees.
constexpr double two_pi = 6.283185307179586;
// Radians per degree. The angles of a moment are held in degrees, so a derivative by an angle
// carries this factor to be per degree, the unit of the parameter.
constexpr double deg = 0.017453292519943295;
// The harmonics of the Fourier coefficients an atom holds: the limit of the
// control-file reader and of the atom's value slots (sets beyond it carry
// no coefficient).
constexpr int max_harm = qp::MAX_MODULATION_HARMONICS;

// The coefficient tables of one kernel: per atom and slot (0 homogeneous,
// q harmonic q) three complex components along the cell axes, and for the
// spherical description the derivatives by modulus, azimuth and polar angle.
struct coefficient_tables {
    // Slot 0 holds the real homogeneous moment. Slots 1 upwards hold half of (Mcos + i Msin), the
    // amplitude of one of the two conjugate waves of a real modulation.
    array3<std::complex<float>> tf{"tfourier", 1, 3, 0, max_harm, 1, qp::NATS};
    // Of the six rows, 1 to 3 belong to the cosine part and 4 to 6 to the sine part. In slot 0
    // rows 1 to 3 are Cartesian and still need to_cell_axes; in the harmonic slots they already
    // lie along the cell axes.
    array3<float> dtf_m{"dtf_m", 1, 6, 0, max_harm, 1, qp::NATS};
    array3<float> dtf_phi{"dtf_phi", 1, 6, 0, max_harm, 1, qp::NATS};
    array3<float> dtf_thet{"dtf_thet", 1, 6, 0, max_harm, 1, qp::NATS};
    float side[3] = {0, 0, 0};
    // Cosines of the cell angles alpha, beta and gamma, in that order.
    float cosa[3] = {0, 0, 0};
    // Built for phase n from its current parameters (cleared by reset).
    krsl_text_records::fixed_array1<bool, 1, qp::NPHT> built{};
};

// The tables of the two kernels, each made at its first use (a run without
// a modulated phase never makes them: their 500 kB stay untouched), which
// notes that it exists for the reset.
std::atomic<bool> dev_made{false}, nodev_made{false};
// Runs inside the initialiser of a function's static, so the flag rises once, at the first use. A
// reset that sees the flag and calls the accessor waits until the table is complete, by the
// language's rule for local statics.
coefficient_tables made_noting(std::atomic<bool>& made) {
    made.store(true, std::memory_order_release);
    return coefficient_tables{};
}
// The tables of the kernel with derivatives are kept apart from the others. One shared set could
// be built first by the kernel without derivatives, and the other would then find its flag set and
// its derivative tables at zero.
coefficient_tables& tables_dev() {
    static coefficient_tables t = made_noting(dev_made);
    return t;
}
coefficient_tables& tables_nodev() {
    static coefficient_tables t = made_noting(nodev_made);
    return t;
}

// Atoms of other types keep zero coefficients, and the magnetic derivative loop skips them.
bool magnetic_atom(int i) { return qp::n_t(i) == 1 || qp::n_t(i) == 3; }

// side(c) sum_e cmat(c, e, n) v(e).
void to_cell_axes(int n, const float side[3], const double v[3], double out[3]) {
    // The matrix product gives components as fractions of the cell edges; the edge length turns
    // each into a moment along a unit vector of its axis, the basis in which the kernel's metric
    // has a unit diagonal.
    for (int c = 1; c <= 3; ++c) {
        double s = 0.0;
        for (int e = 1; e <= 3; ++e) s += qp::cmat(c, e, n) * v[e - 1];
        out[c - 1] = side[c - 1] * s;
    }
}

// The result lies in 0 .. max_harm: a negative count gives 0, and a larger one is cut so that no
// loop over harmonics leaves the tables.
int nq_of(int n) { return std::min(std::max(qp::kinfo(n).nq, 0), max_harm); }

// Rebuilds the coefficient tables of phase n in pattern ip.
void build_tables(coefficient_tables& t, int ip, int n, int nat, int i0, bool derivatives) {
    // savec holds the three edges and then the three angles in degrees, for this phase and
    // pattern.
    for (int k = 1; k <= 3; ++k) {
        t.side[k - 1] = qp::savec(n, k, ip);
        t.cosa[k - 1] = mg::cosd_sp(qp::savec(n, k + 3, ip));
    }
    const int nq = nq_of(n);
    for (int k = 1; k <= nat; ++k) {
        const int i = i0 + k;
        // The clearing runs over the full range of slots, not just the nq in use, so nothing of an
        // earlier build survives when an atom is not magnetic or the phase has fewer harmonics.
        for (int q = 0; q <= max_harm; ++q) {
            for (int c = 1; c <= 3; ++c) t.tf(c, q, i) = 0.0f;
            for (int c = 1; c <= 6; ++c) t.dtf_m(c, q, i) = t.dtf_phi(c, q, i) = t.dtf_thet(c, q, i) = 0.0f;
        }
        if (!magnetic_atom(i)) continue;
        // With a positive jbt the parameters are already components along the cell axes and are
        // copied; otherwise they are modulus, azimuth and polar angle and must be converted.
        if (qp::jbt(n) > 0) {
            for (int c = 1; c <= 3; ++c) t.tf(c, 0, i) = qp::xl(i, 5 + c);
            for (int q = 1; q <= std::max(nq, 1); ++q) {
                // The six values of a harmonic are consecutive, cosine x y z and then sine x y z.
                // With Mcos x = 2 and Msin x = 1 the table entry is 1 + 0.5i; the derivative sums
                // Uc and Us carry the same factor of one half.
                const int c0 = qp::moment_modulation_slot(q, 1);
                for (int c = 1; c <= 3; ++c)
                    t.tf(c, q, i) = std::complex<float>(0.5f * qp::xl(i, c0 + c - 1), 0.5f * qp::xl(i, c0 + c + 2));
            }
        } else {
            const double m0 = qp::xl(i, 6);
            const double cp = mg::cosd_sp(qp::xl(i, 7)), sp = mg::sind_sp(qp::xl(i, 7));
            const double ct = mg::cosd_sp(qp::xl(i, 8)), st = mg::sind_sp(qp::xl(i, 8));
            // Modulus, azimuth and polar angle to Cartesian components: a modulus of 2 with
            // azimuth 0 and polar angle 90 gives (2, 0, 0).
            const double car[3] = {m0 * cp * st, m0 * sp * st, m0 * ct};
            double u[3];
            to_cell_axes(n, t.side, car, u);
            for (int c = 1; c <= 3; ++c) t.tf(c, 0, i) = static_cast<float>(u[c - 1]);
            if (derivatives) {
                // These stay Cartesian, unlike the derivatives of the harmonics below; the kernel
                // converts them when it handles columns 6 to 8.
                const double dm[3] = {cp * st, sp * st, ct};
                const double dp[3] = {deg * m0 * -sp * st, deg * m0 * cp * st, 0.0};
                const double dt[3] = {deg * m0 * cp * ct, deg * m0 * sp * ct, -deg * m0 * st};
                for (int c = 1; c <= 3; ++c) {
                    t.dtf_m(c, 0, i) = static_cast<float>(dm[c - 1]);
                    t.dtf_phi(c, 0, i) = static_cast<float>(dp[c - 1]);
                    t.dtf_thet(c, 0, i) = static_cast<float>(dt[c - 1]);
                }
            }
            for (int q = 1; q <= nq; ++q) {
                fixed_array1<float, 1, 6> tfour;
                fixed_array1<float, 1, 18> d;
                // Returns the components along the cell axes, with tiny ones set to zero, and 18
                // derivatives in three blocks of six: modulus, azimuth, polar angle. Within a
                // block the cosine part comes first.
                get_magmom_cryst(n, i, qp::moment_modulation_slot(q, 1), tfour, nullptr, derivatives ? &d : nullptr);
                for (int c = 1; c <= 3; ++c) t.tf(c, q, i) = std::complex<float>(0.5f * tfour(c), 0.5f * tfour(c + 3));
                if (derivatives)
                    for (int c = 1; c <= 6; ++c) {
                        t.dtf_m(c, q, i) = d(c);
                        t.dtf_phi(c, q, i) = d(6 + c);
                        t.dtf_thet(c, q, i) = d(12 + c);
                    }
            }
        }
    }
    // From here on the kernel reuses the tables of this phase until reset_superspace_tables clears
    // the flag, so a changed moment or cell has no effect on them before a reset.
    t.built(n) = true;
}

// One operator of the group as integers and floats, and its action on a moment.
struct operator_terms {
    int g[3][3];   // rotation of the ordinary coordinates
    int magm[3][3]; // time_inv det(g) g: the action on an axial vector
    krsl_text_records::fixed_array1<double, 1, 8> t{}; // translation, D components
};

// Splits an operator into the parts the sums need, so the rational matrix is converted once per
// atom and operator. d is the full number of indices, 3 + nk, and the translation sits in column d
// + 1.
void operator_of(const krsl_rational_groups::symm_oper_type& op, long d, operator_terms& o) {
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) o.g[a][b] = ra::assign_int_rational(op.mat(a + 1, b + 1));
    const int det = o.g[0][0] * (o.g[1][1] * o.g[2][2] - o.g[1][2] * o.g[2][1]) -
                    o.g[0][1] * (o.g[1][0] * o.g[2][2] - o.g[1][2] * o.g[2][0]) +
                    o.g[0][2] * (o.g[1][0] * o.g[2][1] - o.g[1][1] * o.g[2][0]);
    // An axial vector is unchanged by inversion, so the sign of the determinant is multiplied back
    // in. A mirror diag(1, 1, -1) without time inversion has determinant -1 and acts on a moment
    // as diag(-1, -1, 1).
    const int f = op.time_inv * (det < 0 ? -1 : 1);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) o.magm[a][b] = f * o.g[a][b];
    for (long a = 1; a <= d; ++a) o.t(a) = ra::assign_real_rational_sp(op.mat(a, d + 1));
}

// The per-atom sums of one reflection.
struct atom_sums {
    // Cosine and sine sums over the operators, already damped by the anisotropic factor but
    // without scattering factor, occupancy or isotropic damping. Those weights come later, so one
    // set of sums serves both the totals and the derivatives.
    double A = 0, B = 0;
    // SS and CC are the sine and cosine sums weighted by an index, for the position derivatives; C
    // and S are weighted by a product of two indices, for the anisotropic ones.
    double SS[3] = {0, 0, 0}, CC[3] = {0, 0, 0}, C[6] = {0, 0, 0, 0, 0, 0}, S[6] = {0, 0, 0, 0, 0, 0};
    cplx M[3];
    cplx X[3][3];  // X(p): complex 3-vector
    cplx Y[6][3];
    // The linear map from the homogeneous moment to M. Its product with the change of the moment
    // per unit of a parameter gives the change of M.
    cplx U0[3][3];
    // The same maps for the cosine and sine coefficients of each harmonic; index 0 is unused.
    cplx Uc[max_harm + 1][3][3], Us[max_harm + 1][3][3];
};

// Index pairs of the anisotropic coefficients in the order 11, 22, 33, 12, 13, 23, the order of
// atom columns 13 to 18. The factor 2 below counts an off-diagonal term and its transpose.
constexpr int uv_u[6] = {0, 1, 2, 0, 0, 1};
constexpr int uv_v[6] = {0, 1, 2, 1, 2, 2};
constexpr double uv_d[6] = {1, 1, 1, 2, 2, 2};

// The scattering factors of atom i for pattern ip.
void scattering_factors(int ip, int i, int n, float s2, float& f, float& fpp, float& fm) {
    const bool table = qp::nscat(ip) < 0;
    const float x = table ? 2000.0f * std::sqrt(s2) : 0.0f;
    f = fpp = fm = 0.0f;
    if (!qp::mag_only(n)) {
        // An index below 1 means that the atom has no nuclear scatterer, and f and fpp stay zero.
        const int isp = qp::ptr(i, 1, ip);
        if (isp >= 1) {
            // A negative nscat gives the number of tabulated factors: with nscat = -2, indices 1
            // and 2 are looked up and index 3 falls back to the analytic sum.
            if (table && isp <= std::abs(qp::nscat(ip))) {
                look_scatt::sfint(ip, x, isp, f);
            } else {
                for (int t = 1; t <= 4; ++t) f += qp::ac(2 * t - 1, isp, ip) * std::exp(-qp::ac(2 * t, isp, ip) * s2);
                f += qp::ac(9, isp, ip);
            }
            // The real dispersion term joins f, while the imaginary one is returned apart because
            // it enters the structure factor a quarter turn out of phase.
            f += qp::dfp(isp, ip);
            fpp = qp::dfpp(isp, ip);
        }
    }
    if (!qp::nuc_only(n)) {
        const int ism = qp::ptr(i, 2, ip);
        if (ism >= 1) {
            if (table && ism <= std::abs(qp::nscat(ip))) {
                look_scatt::sfint(ip, x, ism, fm);
            } else {
                // Three exponentials and a constant, one exponential fewer than the nuclear form,
                // and no dispersion terms.
                fm = qp::ac(1, ism, ip) * std::exp(-qp::ac(2, ism, ip) * s2) +
                     qp::ac(3, ism, ip) * std::exp(-qp::ac(4, ism, ip) * s2) +
                     qp::ac(5, ism, ip) * std::exp(-qp::ac(6, ism, ip) * s2) + qp::ac(7, ism, ip);
            }
        }
    }
}

// The common body of both kernels.  factors == nullptr: the scattering
// factors computed here, and derivatives when asked for.
void kernel(coefficient_tables& tb, int ip, int k2, int j, int n, int nat, int i0, int icent, const vec3_sp& hnn,
            float s2, float& f2n, float& f2m, const array2<float>* factors,
            const krsl_superspacegroups::sreflect_type& ref) {
    const bool nodev = factors != nullptr;
    const bool derivatives = !nodev && qp::maxs != 0 && std::abs(qp::icryg) < 2 && !qp::stfac_nref(n);
    // The first call after a reset fixes what is built: the derivative tables are filled if
    // derivatives are wanted at that call.
    if (!tb.built(n)) build_tables(tb, ip, n, nat, i0, derivatives);
    f2n = f2m = 0.0f;
    const auto& grp = qp::ssg(n);
    const long D = ref.h.size();
    const long nk = D - 3;
    const int nq = nq_of(n);
    const bool mag_only = qp::mag_only(n), nuc_only = qp::nuc_only(n);
    // A satellite is a reflection with a satellite index: decided once.
    bool satellite = false;
    for (long a = 4; a <= D; ++a) satellite = satellite || ref.h(a) != 0;
    const bool spherical = qp::jbt(n) <= 0;

    // The sums are kept per atom because the derivatives need the totals over the atoms, which are
    // known only after this loop. The minimum size of 1 avoids an empty array when nat is 0.
    array1<atom_sums> sums("atom_sums", 1, std::max(nat, 1));
    array1<double> w("w", 1, std::max(nat, 1), 0.0), wpp("wpp", 1, std::max(nat, 1), 0.0), wm("wm", 1, std::max(nat, 1), 0.0);
    array1<double> dw_occ("dw_occ", 1, std::max(nat, 1), 0.0), dwpp_occ("dwpp_occ", 1, std::max(nat, 1), 0.0),
        dwm_occ("dwm_occ", 1, std::max(nat, 1), 0.0);
    // With phase sums c and s of an atom, P adds f c, Q adds f'' s, R adds f'' c and T adds f s,
    // so the structure factor is (P - Q) + i (R + T).
    double P = 0, Q = 0, R = 0, T = 0;
    cplx mstrf[3];
    operator_terms o{};
    for (int k = 1; k <= nat; ++k) {
        const int i = i0 + k;
        atom_sums& sm = sums(k);
        const double tiso = std::exp(-static_cast<double>(qp::xl(i, 4)) * s2);
        float f = 0, fpp = 0, fm = 0;
        if (nodev) {
            // The factor rows come in blocks of nat atoms, counted back from reflection k2. With
            // nat = 3, k2 = 10, j = 8 and atom 2 the row is 3 * 2 + 2 = 8.
            const long row = static_cast<long>(nat) * (k2 - j) + k;
            f = mag_only ? 0.0f : (*factors)(row, 1);
            fm = (*factors)(row, 2);
        } else {
            scattering_factors(ip, i, n, s2, f, fpp, fm);
        }
        const double occ = qp::xl(i, 5);
        wm(k) = static_cast<float>(occ * magnetic_amplitude * tiso * fm);
        // The weight without the occupancy. Dividing wm by the occupancy instead would fail for an
        // atom whose occupancy is zero.
        dwm_occ(k) = static_cast<float>(magnetic_amplitude * tiso * fm);
        const double x[3] = {qp::xl(i, 1), qp::xl(i, 2), qp::xl(i, 3)};
        const double b[6] = {qp::xl(i, 13), qp::xl(i, 14), qp::xl(i, 15), qp::xl(i, 16), qp::xl(i, 17), qp::xl(i, 18)};
        for (long s = 1; s <= grp.multip; ++s) {
            const auto& op = grp.op(s);
            operator_of(op, D, o);
            double H[3], MM[3];
            for (int c = 0; c < 3; ++c) {
                // The indices multiply the matrix from the left, as a row vector. Rotating the
                // indices rather than the atom lets the same x and anisotropic coefficients serve
                // each operator.
                H[c] = 0.0;
                MM[c] = 0.0;
                for (int a = 0; a < 3; ++a) H[c] += ref.h(a + 1) * o.g[a][c];
                for (long a = 1; a <= nk; ++a) MM[c] += ref.h(3 + a) * ra::assign_int_rational(op.mat(3 + a, c + 1));
            }
            // The satellite index carried by the operator, and its harmonic.
            int qs = 0, sigma = 1;
            // The satellite indices times the modulation block of the operator must equal a
            // harmonic of the phase or its negative. For m = 1 and an operator that reverses the
            // modulation vector the product is -1, which gives harmonic 1 with sigma = -1. Without
            // a match qs stays 0.
            if (nk > 0) {
                array1<int> mp("m_prime", 1, nk), qc("q_coeff", 1, nk), qm("minus_q_coeff", 1, nk);
                for (long bb = 1; bb <= nk; ++bb) {
                    int v = 0;
                    for (long a = 1; a <= nk; ++a) v += ref.h(3 + a) * ra::assign_int_rational(op.mat(3 + a, 3 + bb));
                    mp(bb) = v;
                }
                for (int q = 1; q <= nq && qs == 0; ++q) {
                    for (long a = 1; a <= nk; ++a) {
                        qc(a) = qp::kinfo(n).q_coeff(a, q);
                        qm(a) = -qc(a);
                    }
                    if (mg::equal_vector_ind(mp, qc)) {
                        qs = q;
                    } else if (mg::equal_vector_ind(mp, qm)) {
                        qs = q;
                        sigma = -1;
                    }
                }
            }
            double phi = 0.0, dphi[3];
            // A matched harmonic takes its phase from the full translation, the internal part
            // included, and from the term MM in x. dphi is the gradient of the phase by x and is
            // used again for the position derivatives, so the two must stay in step.
            if (qs > 0) {
                for (long a = 1; a <= D; ++a) phi += ref.h(a) * o.t(a);
                for (int c = 0; c < 3; ++c) dphi[c] = H[c] + MM[c];
            } else {
                for (long a = 1; a <= 3; ++a) phi += ref.h(a) * o.t(a);
                for (int c = 0; c < 3; ++c) dphi[c] = H[c];
            }
            for (int c = 0; c < 3; ++c) phi += dphi[c] * x[c];
            // The damping uses the rotated main indices H alone, without the satellite part, and
            // the factors Y, C and S follow the same choice.
            const double taniso = std::exp(-(b[0] * H[0] * H[0] + b[1] * H[1] * H[1] + b[2] * H[2] * H[2] +
                                             2.0 * (b[3] * H[0] * H[1] + b[4] * H[0] * H[2] + b[5] * H[1] * H[2])));
            const double cs = std::cos(two_pi * phi) * taniso, sn = std::sin(two_pi * phi) * taniso;
            if (!mag_only && qs == 0) {
                sm.A += cs;
                for (int p = 0; p < 3; ++p) sm.SS[p] += H[p] * sn;
                for (int uv = 0; uv < 6; ++uv) sm.C[uv] += H[uv_u[uv]] * H[uv_v[uv]] * cs;
                // The sine sums are gathered for icent 1 only. For other values B, CC and S stay
                // zero, and the totals Q and T stay zero with them.
                if (icent == 1) {
                    sm.B += sn;
                    for (int p = 0; p < 3; ++p) sm.CC[p] += H[p] * cs;
                    for (int uv = 0; uv < 6; ++uv) sm.S[uv] += H[uv_u[uv]] * H[uv_v[uv]] * sn;
                }
            }
            // The homogeneous moment scatters into main reflections only: a
            // satellite carried onto no satellite set takes nothing magnetic
            // from this operator.
            if (!nuc_only && !(satellite && qs == 0)) {
                const cplx e(cs, sn);
                cplx tf[3];
                for (int c = 0; c < 3; ++c) {
                    const std::complex<float> v = tb.tf(c + 1, qs, i);
                    // The amplitude of a real modulation at -q is the conjugate of that at q, so a
                    // negative match flips the sign of the sine part.
                    tf[c] = sigma > 0 ? cplx(v.real(), v.imag()) : cplx(v.real(), -v.imag());
                }
                cplx caux[3];
                for (int a = 0; a < 3; ++a) {
                    cplx v = 0.0;
                    for (int c = 0; c < 3; ++c) v += static_cast<double>(o.magm[a][c]) * tf[c];
                    caux[a] = v * e;
                    sm.M[a] += caux[a];
                }
                if (derivatives) {
                    // Differentiating exp(2 pi i phi) by a coordinate brings down 2 pi i times
                    // dphi.
                    for (int p = 0; p < 3; ++p)
                        for (int a = 0; a < 3; ++a) sm.X[p][a] += cplx(0.0, two_pi * dphi[p]) * caux[a];
                    for (int uv = 0; uv < 6; ++uv)
                        for (int a = 0; a < 3; ++a) sm.Y[uv][a] += -uv_d[uv] * H[uv_u[uv]] * H[uv_v[uv]] * caux[a];
                    for (int a = 0; a < 3; ++a)
                        for (int c = 0; c < 3; ++c) {
                            const cplx maux = static_cast<double>(o.magm[a][c]) * e;
                            if (qs == 0) {
                                sm.U0[a][c] += maux;
                            } else {
                                // One half and i/2 are the derivatives of the table entry by Mcos
                                // and Msin; sigma repeats the conjugation made above, so these
                                // maps must change together with tf.
                                sm.Uc[qs][a][c] += 0.5 * maux;
                                sm.Us[qs][a][c] += cplx(0.0, 0.5 * sigma) * maux;
                            }
                        }
                }
            }
        }
        // For a phase that is only magnetic the weights keep the zeros they were allocated with,
        // and the nuclear totals stay zero.
        if (!mag_only) {
            w(k) = occ * tiso * f;
            wpp(k) = occ * tiso * fpp;
            dw_occ(k) = tiso * f;
            dwpp_occ(k) = tiso * fpp;
        }
        P += w(k) * sm.A;
        R += wpp(k) * sm.A;
        if (icent == 1) {
            Q += wpp(k) * sm.B;
            T += w(k) * sm.B;
        }
        if (!nuc_only)
            for (int a = 0; a < 3; ++a) mstrf[a] += wm(k) * sm.M[a];
    }

    // Nuclear result.
    bool single = false;
    double A = 0, B = 0;
    // A satellite gets no nuclear part here: f2n stays 0 and asfa and bsfa are not written.
    const bool nuclear = !mag_only && !satellite;
    if (nuclear) {
        if (nodev) {
            // The supplied factors carry no imaginary dispersion term, so Q and R are zero and A
            // and B reduce to P and T.
            A = P;
            B = T;
            single = true;
        } else {
            A = P - Q;
            B = R + T;
            // A single reflection keeps the interference between the dispersion and normal parts,
            // which gives the intensity of h itself.
            single = (std::abs(qp::irf(n, ip)) == 4 || qi::cry_pat(ip)) && std::abs(qp::ipow(n, ip)) < 2;
        }
        qp::asfa(j, ip) = static_cast<float>(A);
        qp::bsfa(j, ip) = static_cast<float>(B);
        if (!nodev && qp::structure_factor_phase_stored(ip, n)) {
            float ph = static_cast<float>(std::atan2(B, A));
            // atan2 gives -pi .. pi, and the stored phase is kept from 0 upwards: A = 0, B = -1
            // gives -1.571 and is stored as 4.712.
            if (ph < 0.0f) ph += static_cast<float>(two_pi);
            qp::phasen(j, ip) = ph;
        }
        // The second form is the mean of the intensities of h and -h, in which the cross terms
        // cancel. With P = 3, Q = 1, R = 1, T = 0 they are 4 + 1 = 5 and 16 + 1 = 17, and the sum
        // of squares is 11.
        f2n = static_cast<float>(single ? A * A + B * B : P * P + Q * Q + R * R + T * T);
    }

    // Magnetic result: the part of the structure factor perpendicular to Q.
    const bool magnetic = ref.character != 0 && !nuc_only;
    // Metric of unit vectors along the cell axes. The moments are given in that basis, so lengths
    // need the cosines between axes; the element of axes 1 and 2 is the cosine of gamma.
    double g[3][3] = {{1, tb.cosa[2], tb.cosa[1]}, {tb.cosa[2], 1, tb.cosa[0]}, {tb.cosa[1], tb.cosa[0], 1}};
    double v[3];
    // Dividing the indices by the cell edges makes the plain sum of v times a moment the scalar
    // product with the scattering vector.
    for (int c = 0; c < 3; ++c) v[c] = tb.side[c] != 0.0f ? hnn(c + 1) / tb.side[c] : 0.0;
    double aa[3], bb[3];
    for (int c = 0; c < 3; ++c) {
        aa[c] = mstrf[c].real();
        bb[c] = icent == 1 ? mstrf[c].imag() : 0.0;
    }
    if (magnetic) {
        double a2 = 0, b2 = 0, qa = 0, qb = 0;
        for (int c = 0; c < 3; ++c) {
            for (int e = 0; e < 3; ++e) {
                a2 += g[c][e] * aa[c] * aa[e];
                b2 += g[c][e] * bb[c] * bb[e];
            }
            qa += v[c] * aa[c];
            qb += v[c] * bb[c];
        }
        // Removes the part along the scattering vector, whose squared length is 4 s2; s2 must
        // therefore be above zero. For a cubic edge of 4 and hnn = (0, 0, 1), s2 is 1/64. A moment
        // sum of 2 along z gives 4 - 0.25 * 0.25 * 64 = 0, while the same sum along x keeps its
        // full 4.
        f2m = static_cast<float>(a2 + b2 - 0.25 * (qa * qa + qb * qb) / s2);
        for (int c = 1; c <= 3; ++c)
            qp::mhv(c, j, ip) = std::complex<float>(static_cast<float>(mstrf[c - 1].real()),
                                                     static_cast<float>(mstrf[c - 1].imag()));
    } else {
        // Written as zeros so that the vector of an earlier calculation does not stay behind in
        // this entry.
        for (int c = 1; c <= 3; ++c) qp::mhv(c, j, ip) = std::complex<float>(0.0f, 0.0f);
    }
    if (!derivatives) return;

    // Nuclear derivatives.
    if (nuclear) {
        for (int k = 1; k <= nat; ++k) {
            const int i = i0 + k;
            const atom_sums& sm = sums(k);
            // The change of the four partial sums, then of f2n, for column c.
            const auto add_sums = [&](int c, double dP, double dQ, double dR, double dT) {
                if (qp::lp(i, c) == 0) return;
                // Chain rule of the intensity. It must follow the same choice as f2n above: the
                // squared A and B, or the four separate squares.
                const double df = single ? 2.0 * (A * (dP - dQ) + B * (dR + dT))
                                         : 2.0 * (P * dP + Q * dQ + R * dR + T * dT);
                // lp is the number of the refined parameter and a its multiplier. The terms are
                // added, so atoms and columns tied to one parameter sum their contributions.
                qp::deriv(qp::lp(i, c)) += qp::a(i, c) * static_cast<float>(df);
            };
            const auto add = [&](int c, double dA, double dB) {
                add_sums(c, w(k) * dA, wpp(k) * dB, wpp(k) * dA, w(k) * dB);
            };
            // A coordinate changes the cosine by -2 pi H sin and the sine by 2 pi H cos.
            for (int p = 0; p < 3; ++p) add(p + 1, -two_pi * sm.SS[p], two_pi * sm.CC[p]);
            add(4, -s2 * sm.A, -s2 * sm.B);
            // Occupancy: the weights are proportional to it.
            add_sums(5, dw_occ(k) * sm.A, dwpp_occ(k) * sm.B, dwpp_occ(k) * sm.A, dw_occ(k) * sm.B);
            if (qp::n_t(i) > 1)
                for (int uv = 0; uv < 6; ++uv) add(13 + uv, -uv_d[uv] * sm.C[uv], -uv_d[uv] * sm.S[uv]);
        }
    }

    // Magnetic derivatives.
    if (!magnetic) return;
    double dsa[3], dsb[3];
    double qa = 0, qb = 0;
    for (int e = 0; e < 3; ++e) {
        qa += v[e] * aa[e];
        qb += v[e] * bb[e];
    }
    for (int c = 0; c < 3; ++c) {
        double ga = 0, gb = 0;
        for (int e = 0; e < 3; ++e) {
            ga += g[c][e] * aa[e];
            gb += g[c][e] * bb[e];
        }
        // Derivative of f2m by the real part of each component of the moment sum, using the same
        // metric and projection as f2m. With this vector at hand, a parameter needs only the
        // change of the moment sum.
        dsa[c] = 2.0 * (ga - v[c] * (0.25 / s2) * qa);
        dsb[c] = icent == 1 ? 2.0 * (gb - v[c] * (0.25 / s2) * qb) : 0.0;
    }
    for (int k = 1; k <= nat; ++k) {
        const int i = i0 + k;
        if (!magnetic_atom(i)) continue;
        const atom_sums& sm = sums(k);
        const auto apply = [&](int c, const cplx d[3]) {
            double sum = 0.0;
            // d is the complex change of the moment sum per unit of column c. Its imaginary part
            // counts for icent 1 only, as in f2m.
            for (int e = 0; e < 3; ++e) sum += dsa[e] * d[e].real() + (icent == 1 ? dsb[e] * d[e].imag() : 0.0);
            qp::deriv(qp::lp(i, c)) += qp::a(i, c) * static_cast<float>(sum);
        };
        // U v for a complex 3 x 3 U and a real vector v.
        const auto times = [](const cplx U[3][3], const double vv[3], double scale, cplx out[3]) {
            for (int a = 0; a < 3; ++a) {
                out[a] = 0.0;
                for (int c = 0; c < 3; ++c) out[a] += U[a][c] * vv[c];
                out[a] *= scale;
            }
        };
        // Walks the atom's columns: 1 to 3 position, 4 isotropic damping, 5 occupancy, 6 to 8
        // homogeneous moment, 13 to 18 anisotropic damping, and from 21 the harmonics in groups of
        // six. The remaining columns do not act on the moment sum.
        for (int c = 1; c <= qp::NAT_P; ++c) {
            if (qp::lp(i, c) == 0) continue;
            cplx d[3] = {0.0, 0.0, 0.0};
            if (c <= 3) {
                for (int a = 0; a < 3; ++a) d[a] = wm(k) * sm.X[c - 1][a];
            } else if (c == 4) {
                for (int a = 0; a < 3; ++a) d[a] = -static_cast<double>(s2) * wm(k) * sm.M[a];
            } else if (c == 5) {
                for (int a = 0; a < 3; ++a) d[a] = dwm_occ(k) * sm.M[a];
            } else if (c >= 13 && c <= 18) {
                for (int a = 0; a < 3; ++a) d[a] = wm(k) * sm.Y[c - 13][a];
            } else if (c >= 6 && c <= 8) {
                // The change of the moment along the cell axes per unit of the parameter: a unit
                // vector for components, or the converted Cartesian derivative for a modulus or an
                // angle.
                double unit[3] = {0, 0, 0};
                if (!spherical) {
                    unit[c - 6] = 1.0;
                } else {
                    const auto& tab = c == 6 ? tb.dtf_m : (c == 7 ? tb.dtf_phi : tb.dtf_thet);
                    const double cart[3] = {tab(1, 0, i), tab(2, 0, i), tab(3, 0, i)};
                    to_cell_axes(n, tb.side, cart, unit);
                }
                times(sm.U0, unit, wm(k), d);
            } else if (c >= 21) {
                // Column 30 gives q = 9 / 6 + 1 = 2 and gpos = 30 - 21 - 6 + 1 = 4, the first sine
                // value of harmonic 2. This layout must agree with moment_modulation_slot, through
                // which build_tables reads the same values.
                const int q = (c - 21) / 6 + 1, gpos = c - 21 - 6 * (q - 1) + 1;
                // Harmonics beyond those in use have no sums, and the test also keeps q within the
                // bounds of Uc and Us.
                if (q > nq) continue;
                const bool cos_part = gpos <= 3;
                double unit[3] = {0, 0, 0};
                if (!spherical) {
                    unit[(cos_part ? gpos : gpos - 3) - 1] = 1.0;
                } else {
                    const int which = cos_part ? gpos : gpos - 3; // 1 modulus, 2 azimuth, 3 polar angle
                    const auto& tab = which == 1 ? tb.dtf_m : (which == 2 ? tb.dtf_phi : tb.dtf_thet);
                    // No conversion here: get_magmom_cryst has already turned these derivatives to
                    // the cell axes.
                    for (int a = 0; a < 3; ++a) unit[a] = tab((cos_part ? 1 : 4) + a, q, i);
                }
                times(cos_part ? sm.Uc[q] : sm.Us[q], unit, wm(k), d);
            } else {
                continue;
            }
            apply(c, d);
        }
    }
}

} // namespace

void get_magmom_cryst(int n, int i, int ip, fixed_array1<float, 1, 6>& tfour, fixed_array1<float, 1, 6>* stfour,
                      fixed_array1<float, 1, 18>* dsph) {
    // For an atom that is not magnetic the outputs are left as they came, so a caller must not
    // expect zeros.
    if (!magnetic_atom(i)) return;
    const float side[3] = {qp::cellp(n).cell_par(1), qp::cellp(n).cell_par(2), qp::cellp(n).cell_par(3)};
    // From column ip: modulus, azimuth and polar angle of the cosine part, then the same three of
    // the sine part, with angles in degrees.
    const float mc = qp::xl(i, ip), phc = qp::xl(i, ip + 1), thc = qp::xl(i, ip + 2);
    const float ms = qp::xl(i, ip + 3), phs = qp::xl(i, ip + 4), ths = qp::xl(i, ip + 5);
    const double cpc = mg::cosd_sp(phc), spc = mg::sind_sp(phc), ctc = mg::cosd_sp(thc), stc = mg::sind_sp(thc);
    const double cps = mg::cosd_sp(phs), sps = mg::sind_sp(phs), cts = mg::cosd_sp(ths), sts = mg::sind_sp(ths);
    const double crc[3] = {mc * cpc * stc, mc * spc * stc, mc * ctc};
    const double crs[3] = {ms * cps * sts, ms * sps * sts, ms * cts};
    double u[3];
    to_cell_axes(n, side, crc, u);
    for (int c = 1; c <= 3; ++c) tfour(c) = static_cast<float>(u[c - 1]);
    to_cell_axes(n, side, crs, u);
    for (int c = 1; c <= 3; ++c) tfour(3 + c) = static_cast<float>(u[c - 1]);
    // Rounding noise from the conversion, such as a cosine of 90 degrees that is not quite zero,
    // is cleared. The derivatives below are left unrounded.
    for (int c = 1; c <= 6; ++c)
        if (std::fabs(tfour(c)) <= 0.0001f) tfour(c) = 0.0f;
    if (stfour == nullptr && dsph == nullptr) return;
    fixed_array1<float, 1, 18> d;
    // The rows are modulus, azimuth and polar angle, each for the cosine and then the sine part;
    // row b fills d(3b + 1) to d(3b + 3).
    const double vecs[6][3] = {{cpc * stc, spc * stc, ctc},
                               {cps * sts, sps * sts, cts},
                               {deg * mc * -spc * stc, deg * mc * cpc * stc, 0.0},
                               {deg * ms * -sps * sts, deg * ms * cps * sts, 0.0},
                               {deg * mc * cpc * ctc, deg * mc * spc * ctc, -deg * mc * stc},
                               {deg * ms * cps * cts, deg * ms * sps * cts, -deg * ms * sts}};
    for (int b = 0; b < 6; ++b) {
        to_cell_axes(n, side, vecs[b], u);
        for (int c = 1; c <= 3; ++c) d(3 * b + c) = static_cast<float>(u[c - 1]);
    }
    if (dsph != nullptr) *dsph = d;
    if (stfour != nullptr) {
        // Each component depends on three of the six values (the modulus
        // and the two angles of its part): its deviation propagates their
        // codes through the covariance of the refined parameters.
        for (int part = 0; part < 2; ++part)
            for (int c = 1; c <= 3; ++c) {
                // For the x component of the sine part and the polar angle (part 1, c 1, v 2) the
                // derivative is d(12 + 3 + 1) = d(16), the first element of the last row.
                std::array<quelmark_util::coded_term_type, 3> terms;
                for (int v = 0; v < 3; ++v) {
                    const int col = ip + 3 * part + v; // modulus, phi, theta
                    terms[static_cast<std::size_t>(v)] = {qp::lp(i, col), qp::a(i, col),
                                                          static_cast<double>(d(6 * v + 3 * part + c))};
                }
                (*stfour)(3 * part + c) = quelmark_util::derived_sigma(terms);
            }
    }
}

void stfac_superspace(int ip, int j, int n, int nat, int i0, int icent, const vec3_sp& hnn, float s2, float& f2n,
                      float& f2m, const krsl_superspacegroups::sreflect_type* entry) {
    // The row argument k2 is unused without a factor table, so j stands in for it. A given entry
    // replaces the list's reflection, but the results are still stored under j.
    kernel(tables_dev(), ip, j, j, n, nat, i0, icent, hnn, s2, f2n, f2m, nullptr,
           entry != nullptr ? *entry : qp::supref(n, ip).ref(qp::ihkl(j, ip)));
}

void stfac_superspace_nodev(int ip, int k2, int j, int n, int nat, int i0, int icent, const vec3_sp& hnn, float s2,
                            float& f2n, float& f2m, const array2<float>& factors) {
    kernel(tables_nodev(), ip, k2, j, n, nat, i0, icent, hnn, s2, f2n, f2m, &factors,
           qp::supref(n, ip).ref(qp::ihkl(j, ip)));
}

// Builds the reflection with doubled indices, satellite indices included, in the form that
// stfac_superspace takes as its entry.
krsl_superspacegroups::sreflect_type doubled_entry(int n, const krsl_superspacegroups::sreflect_type& entry) {
    krsl_superspacegroups::sreflect_type twice;
    const long d = entry.h.size();
    twice.h.allocate(1, d, 0);
    for (long a = 1; a <= d; ++a) twice.h(a) = 2 * entry.h(a);
    twice.mult = entry.mult;
    // sin(theta)/lambda is proportional to the length of the scattering vector, so it doubles with
    // the indices.
    twice.s = 2.0f * entry.s;
    twice.pos = entry.pos;
    krsl_superspacegroups::h_info_type info;
    // The character is worked out afresh from the group, because the doubled indices can obey
    // other reflection conditions than the original ones; multiplicity and satellite set are
    // carried over.
    krsl_superspacegroups::get_h_info(twice.h, qp::ssg(n), true, info);
    twice.character = info(4);
    return twice;
}

// Adds the modulation vectors, weighted by the satellite indices, to the main indices: (1, 0, 0)
// with m = 1 and k = (0, 0, 0.25) gives (1, 0, 0.25). r counts in the phase's own list, not in the
// pattern's reflection record.
vec3_sp scattering_vector(int n, int ip, int r) {
    const auto& h = qp::supref(n, ip).ref(r).h;
    vec3_sp v{static_cast<float>(h(1)), static_cast<float>(h(2)), static_cast<float>(h(3))};
    for (long a = 4; a <= h.size(); ++a)
        for (int c = 1; c <= 3; ++c) v(c) += static_cast<float>(h(a)) * qp::pvk(n, a - 3, c);
    return v;
}

// Marks the tables of both kernels as not built, so the next call for a phase rebuilds them from
// its current parameters. The flags within the tables are plain booleans, so this must not run
// while a kernel is at work in another thread.
void reset_superspace_tables() {
    // (tables not made yet have nothing built)
    if (dev_made.load(std::memory_order_acquire)) tables_dev().built.fill(false);
    if (nodev_made.load(std::memory_order_acquire)) tables_nodev().built.fill(false);
}

} // namespace qm_superspacegroups
