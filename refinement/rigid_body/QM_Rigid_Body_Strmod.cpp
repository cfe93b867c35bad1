// qm_rigid_body::strmod: the structure factor of a rigid-body phase with the
// derivatives of F^2 by every refined parameter.  Per atom the operator
// sums C_r, C_i, S_r, S_i of T_a f_obj cos/sin(psi) and their derivatives by
// the fractional coordinates and by the exponent parameters (betas of free
// atoms, the 21 TLS parameters of a TLS atom) are kept; after the atom loop
// F^2 is differentiated by each atom's sums and weights, and the chain rule
// carries the fractional gradient of every group atom to the group origin,
// the three angles and the atom's internal coordinates:
//   x_frac = cmat ract(theta, phi, chi) XC(q) + cog.
// The TLS displacement tensor U (Cartesian) enters through
// exp(-2 pi^2 q^T U q), q = cmat^T H.
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "rigid_body/QM_Rigid_Body.h"
#include "io/QM_InOut.h"
#include "sfac/QM_Structure_Factors.h"
#include "sfac/QM_Structure_Factors_Objects.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_rigid_body {

namespace qp = quelmark_params;

namespace {

constexpr double twopi_d = 6.283185307179586;
constexpr float twopi = 6.2831855f;
constexpr float twopi2 = 19.739208802178716f;

m3d::mat3_sp phase_cmat(int iph) {
    m3d::mat3_sp r;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) r(i, j) = qp::cmat(i, j, iph);
    return r;
}

// Per atom: the four operator sums and their derivatives (index 0..3 for
// C_r, C_i, S_r, S_i) by the coordinates x, y, z (pos) and by the exponent
// parameters (expo: 6 betas or 21 TLS parameters).
struct atom_work {
    float c[4] = {};
    float pos[3][4] = {};
    float expo[21][4] = {};
    float rpos[3][4] = {}; // by the TLS position vector r (Cartesian) of a TLS atom
    float f = 1, fpp = 0, tiso = 1, fp_w = 0, fpp_w = 0;
    int kind = 0; // 0 isotropic group atom, 1 free atom (betas), 2 TLS atom
    int tls = 0;  // TLS group of a TLS atom
    int obj = -1; // entry in the object store of a free object atom with refined form-factor slots
};

// The derivatives of the four operator sums of the free object atoms by
// their refined form-factor slots (the derivatives themselves, not their
// negatives as the nuclear kernel keeps them).
using qm_structure_factors::detail::first_object_slot;
using object_work = qm_structure_factors::detail::object_sums;
std::vector<object_work>& object_store() {
    static std::vector<object_work> w;
    return w;
}

std::vector<atom_work>& work(int natom) {
    static std::vector<atom_work> w;
    w.assign(static_cast<std::size_t>(std::max(natom, 0)), atom_work{});
    return w;
}

// The TLS group of a group atom (its group, or the reference group of a
// satellite, with option 5), 0 otherwise; r its TLS position vector.
int tls_group_of(int g, m3d::vec3_sp& r) {
    const int G = group_of(g);
    if (G == 0) return 0;
    int tau = 0;
    m3d::vec3_sp p{x0(g), y0(g), z0(g)};
    if (std::abs(iopt(G)) == 5) {
        tau = G;
    } else if (std::abs(iopt(G)) == 2 && igr(G) >= 1 && std::abs(iopt(igr(G))) == 5) {
        tau = igr(G);
        const int k = isat(1, G);
        if (k >= 1 && k <= NATS) {
            p(1) += x0(k);
            p(2) += y0(k);
            p(3) += z0(k);
        }
    }
    if (tau == 0) return 0;
    for (int k = 1; k <= 3; ++k) r(k) = p(k) - xcm(tau)(k);
    return tau;
}

// The derivative by a parameter is the value's multiplier times the
// derivative by the value (the value moves by the multiplier times the shift).
void add_deriv(int num, float code, double v) {
    if (num == 0) return;
    qp::deriv(num) += static_cast<float>(code * v);
}

// The Jacobian of the internal Cartesian vector XC by the internal
// coordinates of atom g (columns), by its coordinate code; the codes that
// the set-up does not read (other than 0, 1, 2) do not move the atom: zero.
m3d::mat3_sp internal_jacobian(int g) {
    m3d::mat3_sp j{};
    switch (qp::imagr(g)) {
    case 0: {
        const float r = dist(g), a = alfa(g), p = rz(g);
        const float sa = std::sin(a), ca = std::cos(a), sp = std::sin(p), cp = std::cos(p);
        j = m3d::mat3_sp{{sa * cp, r * ca * cp, -r * sa * sp}, {sa * sp, r * ca * sp, r * sa * cp}, {ca, -r * sa, 0.0f}};
        break;
    }
    case 1: j = m3d::mat3_sp{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; break;
    case 2: {
        const float rho = qp::xl(g, 9), w = qp::xl(g, 10);
        j = m3d::mat3_sp{{std::cos(w), -rho * std::sin(w), 0}, {std::sin(w), rho * std::cos(w), 0}, {0, 0, 1}};
        break;
    }
    default: break;
    }
    return j;
}

m3d::vec3_sp internal_vector(int g) {
    return {dist(g) * std::sin(alfa(g)) * std::cos(rz(g)), dist(g) * std::sin(alfa(g)) * std::sin(rz(g)),
            dist(g) * std::cos(alfa(g))};
}

// The derivatives of a satellite atom g of group G (Cartesian gradient cart,
// internal vector xc) by the parameters of its reference group R that move
// its reference atoms K (origin) and K2 (axis, when given): the angles of
// R and the internal coordinates of K and K2.  Without K2 the satellite
// copies the angles theta and phi of R.  The satellite's own chi (slot 15
// of its first atom) turns it about its axis.
void satellite_terms(int G, int g, const m3d::vec3_sp& xc, const m3d::vec3_sp& cart) {
    const int R = igr(G), K = isat(1, G), K2 = isat(2, G);
    const int fg = first_atom(G);
    const float own_chi = m3d::dot_product(m3d::matvec(drac_chi(G), xc), cart);
    add_deriv(qp::lp(fg, 15), qp::a(fg, 15), own_chi);
    if (R < 1 || K < 1 || K > NATS || group_of(K) != R) return;
    const bool axis = K2 >= 1 && K2 <= NATS && group_of(K2) == R;
    const float gth = m3d::dot_product(m3d::matvec(drac_thet(G), xc), cart);
    const float gph = m3d::dot_product(m3d::matvec(drac_phi(G), xc), cart);
    m3d::vec3_sp d{};
    if (axis) d = {x0(K) - x0(K2), y0(K) - y0(K2), z0(K) - z0(K2)};
    // One parameter of R moving K by dk and K2 by dk2; dth, dph the change
    // of the copied angles.
    auto term = [&](const m3d::vec3_sp& dk, const m3d::vec3_sp& dk2, float dth, float dph) {
        double v = m3d::dot_product(dk, cart);
        if (axis) {
            const m3d::vec3_sp dd{dk(1) - dk2(1), dk(2) - dk2(2), dk(3) - dk2(3)};
            const double rr = m3d::dot_product(d, d), rho = std::sqrt(rr), rxy = d(1) * d(1) + d(2) * d(2);
            const double sth = std::sqrt(rxy) / rho;
            double t = 0.0, p = 0.0;
            if (sth > 1e-6) {
                const double dcos = dd(3) / rho - d(3) * m3d::dot_product(d, dd) / (rr * rho);
                t = -dcos / sth;
                p = (d(1) * dd(2) - d(2) * dd(1)) / rxy;
            }
            v += gth * t + gph * p;
        } else {
            v += gth * dth + gph * dph;
        }
        return v;
    };
    const m3d::vec3_sp xk = internal_vector(K), xk2 = axis ? internal_vector(K2) : m3d::vec3_sp{};
    const int fr = first_atom(R);
    const m3d::mat3_sp* dm[3] = {&drac_thet(R), &drac_phi(R), &drac_chi(R)};
    const int slot[3] = {7, 8, 15};
    for (int k = 0; k < 3; ++k)
        add_deriv(qp::lp(fr, slot[k]), qp::a(fr, slot[k]),
                  term(m3d::matvec(*dm[k], xk), m3d::matvec(*dm[k], xk2), k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f));
    const m3d::mat3_sp jk = m3d::matmul(ract(R), internal_jacobian(K));
    const m3d::vec3_sp zero{};
    for (int k = 1; k <= 3; ++k)
        add_deriv(qp::lp(K, 8 + k), qp::a(K, 8 + k), term(m3d::vec3_sp{jk(1, k), jk(2, k), jk(3, k)}, zero, 0, 0));
    if (axis) {
        const m3d::mat3_sp jk2 = m3d::matmul(ract(R), internal_jacobian(K2));
        for (int k = 1; k <= 3; ++k)
            add_deriv(qp::lp(K2, 8 + k), qp::a(K2, 8 + k),
                      term(zero, m3d::vec3_sp{jk2(1, k), jk2(2, k), jk2(3, k)}, 0, 0));
    }
    (void)g;
}

// The derivatives of a Z-matrix molecule (atoms f .. f + m - 1) by the
// internal coordinates of its atoms (slot 9 the distance, 10 the bond angle,
// 11 the torsion, radians), given adj(j), the gradient of F^2 by the
// Cartesian position of atom j in the molecule frame.  The construction of
// the molecule (distance, angle and torsion from three earlier atoms) is
// differentiated in reverse order, so that an atom's coordinates reach
// every atom built on it.  A reference to an atom not yet built uses that
// atom's stored triple, as does an atom without references (the triple
// taken as Cartesian values, the two angles in degrees).
void zmatrix_terms(int f, int m, std::vector<m3d::vec3_sp> adj) {
    constexpr float to_deg = 57.29577951308232f;
    const auto raw = [&](int j) {
        const int a = f + j - 1;
        return m3d::vec3_sp{qp::xl(a, 9), qp::xl(a, 10) * to_deg, qp::xl(a, 11) * to_deg};
    };
    const auto conn = [&](int j, int k) { return static_cast<int>(std::lround(qp::xl(f + j - 1, 5 + k))); };
    const auto built = [&](int j) { return internal_vector(f + j - 1); }; // the molecule-frame position
    const auto dot = [](const m3d::vec3_sp& u, const m3d::vec3_sp& v) { return m3d::dot_product(u, v); };
    const auto lin = [](const m3d::vec3_sp& u, float s, const m3d::vec3_sp& v) {
        return m3d::vec3_sp{u(1) + s * v(1), u(2) + s * v(2), u(3) + s * v(3)};
    };
    std::vector<m3d::vec3_sp> raw_adj(static_cast<std::size_t>(m) + 1);
    std::vector<std::array<double, 3>> dq(static_cast<std::size_t>(m) + 1, {0.0, 0.0, 0.0});
    const auto at = [](std::vector<m3d::vec3_sp>& v, int j) -> m3d::vec3_sp& { return v[static_cast<std::size_t>(j)]; };
    for (int i = m; i >= 4; --i) {
        const m3d::vec3_sp g = at(adj, i);
        const int j = conn(i, 1), k = conn(i, 2), l = conn(i, 3);
        if (j < 1 || k < 1 || l < 1 || j > m || k > m || l > m) { // kept as stored
            at(raw_adj, i) = lin(at(raw_adj, i), 1.0f, g);
            continue;
        }
        const auto used = [&](int r) { return r < i ? built(r) : raw(r); };
        const m3d::vec3_sp xj = used(j), xk = used(k), xl = used(l);
        const m3d::vec3_sp u = lin(xk, -1.0f, xj), w = lin(xl, -1.0f, xk);
        const float nu = std::sqrt(dot(u, u));
        const m3d::vec3_sp v = m3d::cross_product_sp(u, w);
        const float nv = std::sqrt(dot(v, v));
        if (nu <= 0.0f || nv <= 0.0f) continue;
        const m3d::vec3_sp e1{u(1) / nu, u(2) / nu, u(3) / nu}, e3{v(1) / nv, v(2) / nv, v(3) / nv};
        const m3d::vec3_sp e2 = m3d::cross_product_sp(e3, e1);
        const int ai = f + i - 1;
        const float d = qp::xl(ai, 9), a = qp::xl(ai, 10), t = qp::xl(ai, 11);
        const float ca = std::cos(a), sa = std::sin(a), sab = std::fabs(sa), sgn_a = sa < 0.0f ? -1.0f : 1.0f;
        const float ct = std::cos(t), st = std::sin(t), stb = std::fabs(st), sgn_t = st < 0.0f ? -1.0f : 1.0f;
        const float sg = t < 0.0f ? -1.0f : 1.0f;
        const float p1 = d * ca, p2 = d * sab * ct, p3 = sg * d * sab * stb;
        const double g1 = dot(g, e1), g2 = dot(g, e2), g3 = dot(g, e3);
        auto& q = dq[static_cast<std::size_t>(i)];
        q[0] += g1 * ca + g2 * sab * ct + g3 * sg * sab * stb;
        q[1] += -g1 * d * sa + g2 * d * sgn_a * ca * ct + g3 * sg * d * sgn_a * ca * stb;
        q[2] += -g2 * d * sab * st + g3 * sg * d * sab * sgn_t * ct;
        // Back through x_i = x_j + p1 e1 + p2 e2 + p3 e3, e2 = e3 x e1,
        // e3 = v / |v|, v = u x w, e1 = u / |u|.
        m3d::vec3_sp b1{p1 * g(1), p1 * g(2), p1 * g(3)}, b3{p3 * g(1), p3 * g(2), p3 * g(3)};
        const m3d::vec3_sp b2{p2 * g(1), p2 * g(2), p2 * g(3)};
        b3 = lin(b3, 1.0f, m3d::cross_product_sp(e1, b2));
        b1 = lin(b1, 1.0f, m3d::cross_product_sp(b2, e3));
        const m3d::vec3_sp bv = lin(m3d::vec3_sp{b3(1) / nv, b3(2) / nv, b3(3) / nv}, -dot(e3, b3) / nv, e3);
        m3d::vec3_sp bu = m3d::cross_product_sp(w, bv);
        const m3d::vec3_sp bw = m3d::cross_product_sp(bv, u);
        bu = lin(bu, 1.0f / nu, lin(b1, -dot(e1, b1), e1));
        const auto give = [&](int r, const m3d::vec3_sp& x) {
            if (r < i) at(adj, r) = lin(at(adj, r), 1.0f, x);
            else at(raw_adj, r) = lin(at(raw_adj, r), 1.0f, x);
        };
        give(j, lin(g, -1.0f, bu));
        give(k, lin(bu, -1.0f, bw));
        give(l, bw);
    }
    { // atom 3 from atom 1 (d cos a, d sin a, 0) or from atom 2 (d2 - d cos a, d sin a, 0)
        const m3d::vec3_sp g = at(adj, 3);
        const int a3 = f + 2;
        const float d = qp::xl(a3, 9), a = qp::xl(a3, 10), ca = std::cos(a), sa = std::sin(a);
        auto& q = dq[3];
        if (conn(3, 1) == 1) {
            q[0] += g(1) * ca + g(2) * sa;
            q[1] += d * (-g(1) * sa + g(2) * ca);
        } else {
            q[0] += -g(1) * ca + g(2) * sa;
            q[1] += d * (g(1) * sa + g(2) * ca);
            dq[2][0] += g(1);
        }
    }
    dq[2][0] += at(adj, 2)(1); // atom 2 at (d2, 0, 0)
    for (int j = 1; j <= m; ++j) {
        const m3d::vec3_sp& r = at(raw_adj, j);
        const auto& q = dq[static_cast<std::size_t>(j)];
        const int a = f + j - 1;
        const double v[3] = {q[0] + r(1), q[1] + r(2) * to_deg, q[2] + r(3) * to_deg};
        for (int k = 0; k < 3; ++k) add_deriv(qp::lp(a, 9 + k), qp::a(a, 9 + k), v[k]);
    }
}

struct kernel_mode {
    bool derivatives = false; // form the derivatives (strmod, parameters refined)
    bool full = true;         // strmod (TLS, objects) or strmod_nd
    bool final_calc = false;
};

// The orientation file of a rigid-body phase: CODE<phase>.ort, opened on a
// free unit by the first full structure-factor call of the process (the
// starting parameters), holding two records per free and per TLS atom.
// Without a run code there is no file; a file that cannot be opened is
// said on the console and not tried again.
int open_orientation_file(int iph) {
    const std::string code = ktr::trim(quelmark_inout::filenam);
    if (code.empty()) {
        ort_file = true;
        return -1;
    }
    const std::string name = quelmark_inout::output_name(quelmark_inout::output_kind::orientation, 0, iph);
    const int unit = ktr::find_free_unit();
    if (unit < 0 || ktr::open_unit(unit, name, "replace", "rewind", "formatted", "write") != 0) {
        ort_file = true;
        quelmark_inout::output_not_written(" => The orientation file " + name + " cannot be opened: it is not written" +
                                           quelmark_inout::folder_in_the_way(name));
        return -1;
    }
    return unit;
}

// The records of atom i (global g): "ATOM      ", the first two characters
// of its chemical type, its number in the phase and x, y, z; "BETA      ",
// the same, and its six betas (beta11 22 33 12 13 23).
void write_orientation(int unit, int g, int i, float x, float y, float z, const std::array<float, 6>& b) {
    std::string type = ktr::trim(qp::ntyp(g));
    type.resize(2, ' ');
    ktr::write_fmt(unit, "(a,a2,i2,3f8.5,/,a,a2,i2,1x,6f8.5)", "ATOM      ", type, i, x, y, z, "BETA      ", type, i,
                   b[0], b[1], b[2], b[3], b[4], b[5]);
}

void kernel(int n, int nr, int iph, int nsym, int natom, int offset, int icent, const m3d::vec3_sp& h, float s2,
            float& f2, const kernel_mode& mode) {
    if (qp::icycle_c != mycycle) {
        irigid.fill(0);
        mycycle = qp::icycle_c;
    }
    if (irigid(iph) != 1) {
        if (mode.full) first(n, iph, natom, offset);
        else first_nd(iph, natom, offset);
        if (zmat(iph) != 0) init_rgb(iph);
    }
    igr_off = group_offset(iph);
    std::vector<atom_work>& w = work(natom);
    const bool acentric = icent != 2;
    const m3d::mat3_sp cm = phase_cmat(iph);
    const auto& group = qp::spgr(iph);
    double a1 = 0, a2 = 0, b1 = 0, b2 = 0, c1 = 0, c2 = 0, d1 = 0, d2 = 0;
    qm_structure_factors::slot_table dxir, dxii;
    std::size_t nobj = 0;
    const int ort_unit = mode.full && !ort_file ? open_orientation_file(iph) : -1;
    for (int i = 1; i <= natom; ++i) {
        const int g = i + offset;
        atom_work& at = w[static_cast<std::size_t>(i - 1)];
        const float x = qp::xl(g, 1), y = qp::xl(g, 2), z = qp::xl(g, 3);
        at.tiso = std::exp(-qp::xl(g, 4) * s2);
        qm_structure_factors::detail::scattering_factor(n, iph, g, s2, mode.final_calc, at.f, at.fpp);
        const int species = qp::ptr(g, 1, n);
        // The exponent as a quadratic form h^T beta h (beta11 22 33 12 13 23).
        std::array<float, 6> beta{};
        m3d::vec3_sp r{};
        if (nume(g) == 0) {
            at.kind = 1;
            for (int k = 0; k < 6; ++k) beta[static_cast<std::size_t>(k)] = qp::xl(g, 13 + k);
        } else if (mode.full && (at.tls = tls_group_of(g, r)) != 0) {
            at.kind = 2;
            const m3d::mat3_sp u = tls_u(&rbgt(1, at.tls), &rbgl(1, at.tls), &rbgs(1, at.tls), r);
            const auto b = beta_from_u(u, cm);
            for (int k = 0; k < 6; ++k) beta[static_cast<std::size_t>(k)] = b(k + 1);
        }
        if (ort_unit > 0 && at.kind != 0) write_orientation(ort_unit, g, i, x, y, z, beta);
        // dU/dp_k of the 21 TLS parameters of a TLS atom (they depend on r
        // only), for the per-operator terms.
        std::array<m3d::mat3_sp, 21> dup{};
        if (at.kind == 2 && mode.derivatives) tls_u_derivatives(r, dup);
        // dU/dr_m of a TLS atom (U is quadratic in r through A).
        std::array<m3d::mat3_sp, 3> dudr{};
        if (at.kind == 2 && mode.derivatives) {
            const float zero6[6] = {};
            for (int m = 0; m < 3; ++m) {
                m3d::vec3_sp rp = r, rm = r;
                rp(m + 1) += 1.0f;
                rm(m + 1) -= 1.0f;
                // U(r) is a polynomial of degree 2: the central difference
                // with a unit step is its exact derivative.
                const m3d::mat3_sp up = tls_u(zero6, &rbgl(1, at.tls), &rbgs(1, at.tls), rp);
                const m3d::mat3_sp um = tls_u(zero6, &rbgl(1, at.tls), &rbgs(1, at.tls), rm);
                for (int i2 = 1; i2 <= 3; ++i2)
                    for (int j2 = 1; j2 <= 3; ++j2) dudr[static_cast<std::size_t>(m)](i2, j2) = 0.5f * (up(i2, j2) - um(i2, j2));
            }
        }
        const bool object = mode.full && species < 0 && nume(g) == 0;
        const bool sash = object && qp::ntyp(g) == "SASH";
        object_work* ow = nullptr;
        if (object && mode.derivatives) {
            ow = qm_structure_factors::detail::object_entry(object_store(), nobj, g);
            if (ow) at.obj = static_cast<int>(nobj - 1);
        }
        for (int m = 1; m <= nsym; ++m) {
            const auto& op = group.operators(m);
            const float h1 = op.rot(1, 1) * h(1) + op.rot(2, 1) * h(2) + op.rot(3, 1) * h(3);
            const float h2 = op.rot(1, 2) * h(1) + op.rot(2, 2) * h(2) + op.rot(3, 2) * h(3);
            const float h3 = op.rot(1, 3) * h(1) + op.rot(2, 3) * h(2) + op.rot(3, 3) * h(3);
            const std::array<float, 6> q{h1 * h1, h2 * h2, h3 * h3, 2 * h1 * h2, 2 * h1 * h3, 2 * h2 * h3};
            float e = 0.0f;
            for (int k = 0; k < 6; ++k) e += beta[static_cast<std::size_t>(k)] * q[static_cast<std::size_t>(k)];
            const float ta = std::exp(-e);
            float fr = 1.0f, fi = 0.0f;
            const m3d::vec3_sp hh{h1, h2, h3};
            if (object) {
                qm_structure_factors::slot_table* tr = ow ? &dxir : nullptr;
                qm_structure_factors::slot_table* ti = ow ? &dxii : nullptr;
                if (sash) qm_structure_factors::spher_ffactor(n, iph, species, g, s2, hh, fr, fi, tr, ti);
                else qm_structure_factors::form_factor(n, iph, species, g, s2, hh, fr, fi, tr, ti);
            }
            const float psi = twopi * (h(1) * op.tr(1) + h(2) * op.tr(2) + h(3) * op.tr(3) + h1 * x + h2 * y + h3 * z);
            const float cs = std::cos(psi), sn = std::sin(psi);
            const float v[4] = {ta * fr * cs, ta * fi * cs, acentric ? ta * fr * sn : 0.0f,
                                acentric ? ta * fi * sn : 0.0f};
            for (int t = 0; t < 4; ++t) at.c[t] += v[t];
            if (!mode.derivatives) continue;
            if (ow) {
                // The sums' derivatives by the form-factor slots: the form
                // factor's derivatives in place of the form factor.
                const float tc = ta * cs, ts = ta * sn;
                for (int slot : ow->slots) {
                    auto& d = ow->d[static_cast<std::size_t>(slot - first_object_slot)];
                    const float dr = dxir(slot), di = dxii(slot);
                    d[0] += dr * tc;
                    d[1] += di * tc;
                    if (acentric) {
                        d[2] += dr * ts;
                        d[3] += di * ts;
                    }
                }
            }
            // d/dx_j: C -> -2 pi S H_j, S -> 2 pi C H_j (the 2 pi applied later).
            const float hv[3] = {h1, h2, h3};
            for (int j = 0; j < 3; ++j) {
                at.pos[j][0] -= (acentric ? v[2] : ta * fr * sn) * hv[j];
                at.pos[j][1] -= (acentric ? v[3] : ta * fi * sn) * hv[j];
                if (acentric) {
                    at.pos[j][2] += v[0] * hv[j];
                    at.pos[j][3] += v[1] * hv[j];
                }
            }
            if (at.kind == 1) {
                for (int k = 0; k < 6; ++k)
                    for (int t = 0; t < 4; ++t) at.expo[k][t] -= v[t] * q[static_cast<std::size_t>(k)];
            } else if (at.kind == 2) {
                const m3d::vec3_sp qv = m3d::matvec(m3d::transpose(cm), hh);
                for (int k = 0; k < 21; ++k) {
                    const float d = -twopi2 * m3d::dot_product(qv, m3d::matvec(dup[static_cast<std::size_t>(k)], qv));
                    for (int t = 0; t < 4; ++t) at.expo[k][t] += v[t] * d;
                }
                for (int mm = 0; mm < 3; ++mm) {
                    const float der =
                        -twopi2 * m3d::dot_product(qv, m3d::matvec(dudr[static_cast<std::size_t>(mm)], qv));
                    for (int t = 0; t < 4; ++t) at.rpos[mm][t] += v[t] * der;
                }
            }
        }
        const float o = qp::xl(g, 5);
        at.fp_w = at.f * o * at.tiso;
        at.fpp_w = at.fpp * o * at.tiso;
        const double fp = at.fp_w, fq = at.fpp_w;
        a1 += fp * at.c[0];
        a2 += fq * at.c[1];
        b1 += fq * at.c[0];
        b2 += fp * at.c[1];
        c1 += fp * at.c[3];
        c2 += fq * at.c[2];
        d1 += fq * at.c[3];
        d2 += fp * at.c[2];
    }
    if (ort_unit > 0) {
        ktr::close_unit(ort_unit);
        ort_file = true;
    }
    double aa = a1 - a2 - c1 - c2;
    double bb = b1 + b2 + d2 - d1;
    qm_structure_factors::detail::fixed_part(n, nr, iph, aa, bb, a1, b1);
    const bool exact = quelmark_inout::cry_pat(n) && std::abs(qp::ipow(iph, n)) < 2;
    const double fsq = exact ? aa * aa + bb * bb
                             : (a1 - a2) * (a1 - a2) + (c1 + c2) * (c1 + c2) + (b1 + b2) * (b1 + b2) +
                                   (d2 - d1) * (d2 - d1);
    const double nl = qp::nlatti(iph);
    f2 = static_cast<float>(nl * fsq);
    if (mode.full) {
        if (qp::structure_factor_phase_stored(n, iph)) {
            double ph = std::atan2(bb, aa);
            if (ph < 0.0) ph += twopi_d;
            qp::phasen(nr, n) = static_cast<float>(ph);
        }
    }
    if (!mode.derivatives) return;

    // dF^2 by the four sums and the two weights of each atom.
    const double ra = a1 - a2, rc = c1 + c2, rb = b1 + b2, rd = d2 - d1;
    std::vector<m3d::vec3_sp> grad(static_cast<std::size_t>(natom)); // fractional gradients of nl F^2
    std::vector<m3d::vec3_sp> rgrad(static_cast<std::size_t>(natom)); // gradients by the TLS vector r
    std::vector<m3d::vec3_sp> rsum(static_cast<std::size_t>(MAX_GROUPS) + 1); // their sums per TLS group
    for (int i = 1; i <= natom; ++i) {
        const int g = i + offset;
        const atom_work& at = w[static_cast<std::size_t>(i - 1)];
        const double fp = at.fp_w, fq = at.fpp_w;
        double gc[4], gfp, gfq;
        if (!exact) {
            gc[0] = 2 * (ra * fp + rb * fq);
            gc[1] = 2 * (-ra * fq + rb * fp);
            gc[2] = 2 * (rc * fq + rd * fp);
            gc[3] = 2 * (rc * fp - rd * fq);
            gfp = 2 * (ra * at.c[0] + rc * at.c[3] + rb * at.c[1] + rd * at.c[2]);
            gfq = 2 * (-ra * at.c[1] + rc * at.c[2] + rb * at.c[0] - rd * at.c[3]);
        } else {
            gc[0] = 2 * (aa * fp + bb * fq);
            gc[1] = 2 * (-aa * fq + bb * fp);
            gc[2] = 2 * (-aa * fq + bb * fp);
            gc[3] = 2 * (-aa * fp - bb * fq);
            gfp = 2 * (aa * (at.c[0] - at.c[3]) + bb * (at.c[1] + at.c[2]));
            gfq = 2 * (-aa * (at.c[1] + at.c[2]) + bb * (at.c[0] - at.c[3]));
        }
        auto through = [&](const float (&d)[4]) { return gc[0] * d[0] + gc[1] * d[1] + gc[2] * d[2] + gc[3] * d[3]; };
        m3d::vec3_sp& gr = grad[static_cast<std::size_t>(i - 1)];
        for (int j = 0; j < 3; ++j) gr(j + 1) = static_cast<float>(nl * twopi_d * through(at.pos[j]));
        for (int k = 1; k <= 3; ++k) add_deriv(qp::lp(g, k), qp::a(g, k), gr(k));
        add_deriv(qp::lp(g, 4), qp::a(g, 4), -nl * s2 * (gfp * fp + gfq * fq));
        add_deriv(qp::lp(g, 5), qp::a(g, 5), nl * at.tiso * (gfp * at.f + gfq * at.fpp));
        if (at.kind == 1 && qp::n_t(g) >= 2)
            for (int k = 0; k < 6; ++k) add_deriv(qp::lp(g, 13 + k), qp::a(g, 13 + k), nl * through(at.expo[k]));
        if (at.obj >= 0) {
            const object_work& ow = object_store()[static_cast<std::size_t>(at.obj)];
            for (int slot : ow.slots) {
                const auto& d = ow.d[static_cast<std::size_t>(slot - first_object_slot)];
                const float dd[4] = {d[0], d[1], d[2], d[3]};
                add_deriv(qp::lp(g, slot), qp::a(g, slot), nl * through(dd));
            }
        }
        if (at.kind == 2) {
            m3d::vec3_sp& rg = rgrad[static_cast<std::size_t>(i - 1)];
            for (int m = 0; m < 3; ++m) rg(m + 1) = static_cast<float>(nl * through(at.rpos[m]));
            for (int m = 1; m <= 3; ++m) rsum[static_cast<std::size_t>(at.tls)](m) += rg(m);
            const int block = tls_block(at.tls);
            // S22 follows S11 and S33 (the trace of S is not determined:
            // S22 = -(S11 + S33)), so S11 and S33 carry its term and S22
            // none.
            const double s22 = through(at.expo[13]);
            for (int k = 0; k < 21; ++k) {
                if (k == 13) continue;
                const double v = through(at.expo[k]) - (k == 12 || k == 14 ? s22 : 0.0);
                add_deriv(qp::lpar(iph, block + k + 1, n), qp::apar(iph, block + k + 1, n), nl * v);
            }
        }
    }
    // The chain rule of the group atoms.
    std::vector<m3d::vec3_sp> zgrad(static_cast<std::size_t>(natom)); // Cartesian gradients of Z-matrix atoms
    for (int i = 1; i <= natom; ++i) {
        const int g = i + offset;
        const int G = group_of(g);
        if (G == 0) continue;
        const m3d::vec3_sp& gr = grad[static_cast<std::size_t>(i - 1)];
        // The gradient by the Cartesian position of the atom: through its
        // fractional position and, for a TLS atom, through its r = x0 - xcm
        // (xcm moves with every atom of the centre of mass).
        m3d::vec3_sp cart = m3d::matvec(m3d::transpose(cm), gr);
        const m3d::vec3_sp& rg = rgrad[static_cast<std::size_t>(i - 1)];
        const int h = cm_group(g);
        const float wm = h >= 1 && xmass(h) > 0.0f ? cm_mass(g) / xmass(h) : 0.0f;
        for (int m = 1; m <= 3; ++m)
            cart(m) += rg(m) - (h >= 1 ? wm * rsum[static_cast<std::size_t>(h)](m) : 0.0f);
        const bool satellite = std::abs(iopt(G)) == 2;
        const int origin_group = satellite ? igr(G) : G;
        const int f1 = first_atom(origin_group);
        if (origin_group >= 1)
            for (int k = 0; k < 3; ++k) add_deriv(qp::lp(f1, 12 + k), qp::a(f1, 12 + k), gr(k + 1));
        // The angles of the atom's own frame (a satellite's own angles are
        // taken from its reference group or atoms and are not refined).
        const m3d::vec3_sp xc = internal_vector(g);
        const int fg = first_atom(G);
        if (!satellite) {
            const m3d::mat3_sp* dm[3] = {&drac_thet(G), &drac_phi(G), &drac_chi(G)};
            const int slot[3] = {7, 8, 15};
            for (int k = 0; k < 3; ++k) {
                const m3d::vec3_sp dx = m3d::matvec(*dm[k], xc);
                add_deriv(qp::lp(fg, slot[k]), qp::a(fg, slot[k]), m3d::dot_product(dx, cart));
            }
        } else {
            satellite_terms(G, g, xc, cart);
        }
        if (std::abs(iopt(G)) == 4) { // internal coordinates of a Z-matrix: through its molecule, below
            zgrad[static_cast<std::size_t>(i - 1)] = cart;
            continue;
        }
        const m3d::mat3_sp dq = m3d::matmul(ract(G), internal_jacobian(g));
        for (int k = 1; k <= 3; ++k) {
            const m3d::vec3_sp col{dq(1, k), dq(2, k), dq(3, k)};
            add_deriv(qp::lp(g, 8 + k), qp::a(g, 8 + k), m3d::dot_product(col, cart));
        }
    }
    // The internal coordinates of the Z-matrix groups of the phase: the
    // gradients turned back into the molecule frame, through its molecule.
    int z = 0;
    for (int k = 1; k < iph; ++k) z += zmat(k);
    for (int q = 1; q <= zmat(iph); ++q) {
        ++z;
        const int f = poiz(z), m = natz(z);
        if (m < 3 || f - offset < 1 || f - offset + m - 1 > natom) continue;
        const m3d::mat3_sp et = m3d::transpose(rgb_mol()(z).euler_matrix);
        std::vector<m3d::vec3_sp> adj(static_cast<std::size_t>(m) + 1);
        for (int j = 1; j <= m; ++j)
            adj[static_cast<std::size_t>(j)] = m3d::matvec(et, zgrad[static_cast<std::size_t>(f - offset + j - 2)]);
        zmatrix_terms(f, m, std::move(adj));
    }
}

} // namespace

m3d::mat3_sp tls_u(const float* t, const float* l, const float* s, const m3d::vec3_sp& r) {
    const m3d::mat3_sp T{{t[0], t[3], t[4]}, {t[3], t[1], t[5]}, {t[4], t[5], t[2]}};
    const m3d::mat3_sp L{{l[0], l[3], l[4]}, {l[3], l[1], l[5]}, {l[4], l[5], l[2]}};
    // S by rows: (S11 S12 S13), (S21 S22 S23), (S31 S32 S33).
    const m3d::mat3_sp S{{s[0], s[3], s[4]}, {s[6], s[1], s[5]}, {s[7], s[8], s[2]}};
    const float X = r(1), Y = r(2), Z = r(3);
    const m3d::mat3_sp A{{0, Z, -Y}, {-Z, 0, X}, {Y, -X, 0}};
    const m3d::mat3_sp At = m3d::transpose(A);
    const m3d::mat3_sp ala = m3d::matmul(m3d::matmul(A, L), At);
    const m3d::mat3_sp as = m3d::matmul(A, S);
    const m3d::mat3_sp sa = m3d::matmul(m3d::transpose(S), At);
    m3d::mat3_sp u;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) u(i, j) = T(i, j) + ala(i, j) + as(i, j) + sa(i, j);
    return u;
}

ktr::fixed_array1<float, 1, 6> beta_from_u(const m3d::mat3_sp& u, const m3d::mat3_sp& c) {
    const m3d::mat3_sp b = m3d::matmul(m3d::matmul(c, u), m3d::transpose(c));
    return {twopi2 * b(1, 1), twopi2 * b(2, 2), twopi2 * b(3, 3), twopi2 * b(1, 2), twopi2 * b(1, 3), twopi2 * b(2, 3)};
}

tls_atom_type tls_atom(int g) {
    tls_atom_type t;
    if (g < 1 || g > NATS) return t;
    m3d::vec3_sp r{};
    const int tau = tls_group_of(g, r);
    if (tau < 1 || tau > MAX_GROUPS || tls_block(tau) == 0) return t;
    t.group = tau;
    t.block = tls_block(tau);
    t.r = r;
    t.u = tls_u(&rbgt(1, tau), &rbgl(1, tau), &rbgs(1, tau), r);
    return t;
}

void tls_u_derivatives(const m3d::vec3_sp& r, std::array<m3d::mat3_sp, 21>& du) {
    // U is linear in the 21 parameters: dU/dp_k is U of the unit parameter
    // set (an off-diagonal T or L element at both of its places).
    for (int k = 1; k <= 21; ++k) {
        float t[6] = {}, l[6] = {}, s[9] = {};
        if (k <= 6) t[k - 1] = 1.0f;
        else if (k <= 12) l[k - 7] = 1.0f;
        else s[k - 13] = 1.0f;
        du[static_cast<std::size_t>(k - 1)] = tls_u(t, l, s, r);
    }
}

void tls_refined_u_derivatives(const m3d::vec3_sp& r, std::array<m3d::mat3_sp, 21>& du) {
    tls_u_derivatives(r, du);
    // Parameters 13, 14, 15: S11, S22, S33.
    const m3d::mat3_sp s22 = du[13];
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            du[12](i, j) -= s22(i, j);
            du[14](i, j) -= s22(i, j);
        }
    du[13] = m3d::mat3_sp{};
}

void get_tls_derivatives(const m3d::vec3_sp& h, const m3d::mat3_sp& c, float x, float y, float z,
                         ktr::fixed_array1<float, 1, 21>& dt) {
    const m3d::vec3_sp q = m3d::matvec(m3d::transpose(c), h);
    std::array<m3d::mat3_sp, 21> du;
    tls_u_derivatives(m3d::vec3_sp{x, y, z}, du);
    for (int k = 1; k <= 21; ++k)
        dt(k) = -twopi2 * m3d::dot_product(q, m3d::matvec(du[static_cast<std::size_t>(k - 1)], q));
}

void strmod(int n, int nr, int iph, int nsym, int natom, int offset, int icent, const m3d::vec3_sp& h, float s2,
            float& f2, bool final_calc) {
    kernel_mode m;
    m.full = true;
    m.final_calc = final_calc;
    m.derivatives = qp::maxs != 0 && std::abs(qp::icryg) < 2 && !qp::stfac_nref(iph) && !final_calc;
    kernel(n, nr, iph, nsym, natom, offset, icent, h, s2, f2, m);
}

void strmod_nd(int n, int nr, int iph, int nsym, int natom, int offset, int icent, const m3d::vec3_sp& h, float s2,
               float& f2) {
    kernel_mode m;
    m.full = false;
    kernel(n, nr, iph, nsym, natom, offset, icent, h, s2, f2, m);
}

} // namespace qm_rigid_body
