// qm_structure_factors::stfac_shub and stfac_shub_nd: nuclear and magnetic
// structure factors of a phase in a magnetic (Shubnikov) space group, summed
// operator by operator over the whole list of the group (Bertaut, J. Phys.
// Colloq. 32 (1971) C1-462; the magnetic interaction vector of Halpern and
// Johnson).  An operator with time inversion enters the magnetic sum with its
// moment matrix, which carries the sign, so that anti-translations and
// anti-inversions need no special case.  Every sum is formed over the same
// list for the value and for its derivatives.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "math/KRSL_Math_General.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "sfac/QM_Structure_Factors.h"
#include "sfac/QM_Structure_Factors_Modes.h"
#include "sfac/QM_Sim_Anl_Table.h"
#include "sfac/QM_Look_Scatt.h"

namespace qm_structure_factors {

namespace {

namespace qp = quelmark_params;
namespace mg = krsl_math_general;
using vec3d = std::array<double, 3>;
using mat3d = std::array<vec3d, 3>;

constexpr double twopi = 6.283185307179586;
constexpr double deg = 0.017453292519943295;
constexpr double pmag = 0.26954200863838196;

// Per-phase cache of the first call of a cycle: the moment of every atom
// (components along unit vectors of a, b, c) and, for spherical moments,
// its derivatives by the modulus, phi and theta (per degree).  Both
// operations share it under the flag ifirst(2, phase).
struct moment_cache {
    // The vector is indexed by global atom number, so element 0 stays unused and the size is NATS
    // + 1. Row element 0 is the moment; elements 1..3 are its derivatives and are filled for
    // spherical moments only.
    std::vector<std::array<vec3d, 4>> cm = std::vector<std::array<vec3d, 4>>(static_cast<std::size_t>(qp::NATS) + 1);
};
moment_cache& cache() {
    static moment_cache c;
    return c;
}

// Multiplies v by the phase's cmat and scales component i by cell edge i, which turns a fraction
// of the edge into a length along its unit vector. The map is linear, so prepare passes derivative
// vectors through it as well as directions.
vec3d to_cell(int iph, const vec3d& side, const vec3d& v) {
    vec3d r{};
    for (int i = 1; i <= 3; ++i) {
        double s = 0.0;
        for (int j = 1; j <= 3; ++j) s += static_cast<double>(qp::cmat(i, j, iph)) * v[static_cast<std::size_t>(j - 1)];
        r[static_cast<std::size_t>(i - 1)] = side[static_cast<std::size_t>(i - 1)] * s;
    }
    return r;
}

// Fills the cache once and then does nothing until ifirst(2, iph) is zero again. Moments changed
// while the flag is still set are not seen by the kernel.
void prepare(int iph, int natom, int offset, const vec3d& side) {
    if (qp::ifirst(2, iph) != 0) return;
    auto& t = cache().cm;
    for (int i = 1; i <= natom; ++i) {
        const int g = offset + i;
        const int nt = qp::n_t(g);
        // Types 1 and 3 are the ones the kernel treats as magnetic. Rows of other atoms are left
        // as they were, and their contents must not be used.
        if (nt != 1 && nt != 3) continue;
        auto& row = t[static_cast<std::size_t>(g)];
        // Here slots 6..8 already hold the components. No derivative rows are needed, because the
        // kernel uses a unit vector for each component instead.
        if (qp::jbt(iph) != -10) {
            row[0] = {qp::xl(g, 6), qp::xl(g, 7), qp::xl(g, 8)};
            continue;
        }
        const double m = qp::xl(g, 6);
        const double cf = mg::cosd_sp(qp::xl(g, 7)), sf = mg::sind_sp(qp::xl(g, 7));
        const double ct = mg::cosd_sp(qp::xl(g, 8)), st = mg::sind_sp(qp::xl(g, 8));
        // Element 1 is the direction of the moment, which is also its derivative by the modulus,
        // so it must be set before element 0 is formed from it. The factor deg makes the angle
        // derivatives per degree. With m = 2, phi = 0, theta = 90 the vectors before to_cell are
        // (1, 0, 0), (0, 0.0349, 0) by phi and (0, 0, -0.0349) by theta.
        row[1] = to_cell(iph, side, {st * cf, st * sf, ct});
        row[2] = to_cell(iph, side, {-m * st * sf * deg, m * st * cf * deg, 0.0});
        row[3] = to_cell(iph, side, {m * ct * cf * deg, m * ct * sf * deg, -m * st * deg});
        for (std::size_t k = 0; k < 3; ++k) row[0][k] = m * row[1][k];
    }
    qp::ifirst(2, iph) = 1;
}

// The derivative slots of the operator sums: x, y, z and the six betas.
constexpr int nslot = 9;
constexpr std::array<int, nslot> slot_column{1, 2, 3, 13, 14, 15, 16, 17, 18};

// What one atom collects over all operators. It is kept after the atom loop because the
// derivatives of F^2 need the finished totals of the whole phase, which are known only once every
// atom has been added.
struct atom_sums {
    int g = 0;
    bool magnetic = false;
    double c = 0, s = 0;                 // sum D cos, sum D sin
    double fn = 0, fni = 0, f0 = 0, fi0 = 0; // f o T, f'' o T, and without o
    std::array<double, nslot> dc{}, ds{};
    // pm includes the occupancy and pm0 does not, so pm0 is the derivative of pm by the occupancy
    // and stays usable when the occupancy is 0.
    double pm = 0, pm0 = 0;
    // Sums of the operators' moment matrices weighted by D cos and D sin. The moment itself is
    // applied later, so one pair of matrices serves both the value and the moment derivatives.
    mat3d smc{}, sms{};
    std::array<mat3d, nslot> dsmc{}, dsms{};
};

void add_scaled(mat3d& acc, const std::array<std::array<int, 3>, 3>& m, double f) {
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) acc[i][j] += f * m[i][j];
}

} // namespace

namespace detail {

// Works in two passes: the first sums all atoms over all operators and forms F^2, the second
// applies the chain rule atom by atom. With Derivs false the second pass is never reached. The
// static work arrays are reused from call to call, so calls of one instantiation must not overlap.
template <bool Derivs>
void group_kernel(int n, int nr, int iph, int natom, int offset, int icent, const krsl_math_3d::vec3_sp& h, float s2,
                  float& f2n, float& f2m, const shubnikov_options& opt, const group_source& src) {
    (void)icent; // the full list sums the centric terms to zero by itself
    // savec holds the cell edges in 1..3 and the angles in degrees in 4..6. cosang[0] is therefore
    // the cosine of the angle between b and c.
    vec3d side{}, cosang{};
    for (int i = 1; i <= 3; ++i) {
        side[static_cast<std::size_t>(i - 1)] = qp::savec(iph, i, n);
        cosang[static_cast<std::size_t>(i - 1)] = std::cos(deg * qp::savec(iph, i + 3, n));
    }
    // One of the two preparations must run before the atom loop, since moment() and mode_atom()
    // read what they leave behind.
    if (src.modes) {
        prepare_mode_structure(iph, natom, offset);
        prepare_mode_moments(iph, natom, offset, n);
    } else {
        prepare(iph, natom, offset, side);
    }
    vec3d hh{};
    // For a twin the index vector is multiplied from the left, h times the domain matrix, hence
    // the order (j, i). Without the 'T' flag the domain matrix does not touch h.
    const bool twin = opt.domain != nullptr && opt.twin == 'T';
    for (int i = 1; i <= 3; ++i) {
        double v = h(i);
        if (twin) {
            v = 0.0;
            for (int j = 1; j <= 3; ++j) v += static_cast<double>((*opt.domain)(j, i)) * h(j);
        }
        hh[static_cast<std::size_t>(i - 1)] = v;
    }
    // Class 0 is purely nuclear, class 2 has both contributions, and any other class is purely
    // magnetic. mag_only removes the nuclear part even where the class would allow it.
    const int cls = qp::ihkl(nr, n);
    const bool nuclear = (cls == 0 || cls == 2) && !qp::mag_only(iph);
    const bool magnetic = cls != 0;
    // Derivatives are formed only if every condition holds. Leaving out the anomalous terms also
    // switches them off.
    const bool wants = Derivs && !opt.no_anomalous && qp::maxs != 0 && std::abs(qp::icryg) <= 1 && !qp::stfac_nref(iph);
    const auto& grp = qp::mspg(iph);
    // The operator count is limited by the shorter of the two lists, because operator k and moment
    // operator k are read together. If either list is not allocated the count is 0 and all sums
    // stay zero.
    const int nops = grp.operators.allocated() && grp.moment_operators.allocated()
                         ? std::min<int>(grp.multiplicity, static_cast<int>(std::min(grp.operators.ubound(),
                                                                                     grp.moment_operators.ubound())))
                         : 0;
    // Per operator: H = h R, h.t, the moment matrix, and the weights of the
    // position derivatives (H M with a domain translation: x' = M x + t).
    static std::vector<vec3d> hg, hx;
    static std::vector<double> ht;
    static std::vector<std::array<std::array<int, 3>, 3>> rm;
    // assign clears the old contents as well as resizing; ht depends on that, because it is built
    // up with +=.
    hg.assign(static_cast<std::size_t>(std::max(nops, 0)), vec3d{});
    hx = hg;
    ht.assign(hg.size(), 0.0);
    rm.assign(hg.size(), {});
    // The phase h.(R x + t) is rewritten as (h R).x + h.t, so the rotation and translation are
    // applied once per operator and not once per atom. For R = diag(-1, -1, 1), t = (0, 0, 1/2)
    // and h = (1, 0, 1) this gives H = (-1, 0, 1) and h.t = 0.5; an atom at (0.1, 0, 0.2) then has
    // the phase 2 pi (0.5 - 0.1 + 0.2) = 2 pi 0.6.
    for (int k = 1; k <= nops; ++k) {
        const auto& op = grp.operators(k);
        const std::size_t o = static_cast<std::size_t>(k - 1);
        for (int j = 1; j <= 3; ++j) {
            double v = 0.0;
            for (int i = 1; i <= 3; ++i) v += hh[static_cast<std::size_t>(i - 1)] * op.rot(i, j);
            hg[o][static_cast<std::size_t>(j - 1)] = v;
            ht[o] += hh[static_cast<std::size_t>(j - 1)] * op.tr(j);
            for (int i = 1; i <= 3; ++i)
                rm[o][static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)] =
                    grp.moment_operators(k).rotation(j, i);
        }
        hx[o] = hg[o];
        // The refined coordinate is x while the phase uses x' = M x + t, so the chain rule puts M
        // into the position weights. The betas keep using hg.
        if (opt.domain != nullptr && opt.translation != nullptr)
            for (int j = 1; j <= 3; ++j) {
                double v = 0.0;
                for (int i = 1; i <= 3; ++i) v += hg[o][static_cast<std::size_t>(i - 1)] * (*opt.domain)(i, j);
                hx[o][static_cast<std::size_t>(j - 1)] = v;
            }
    }

    static std::vector<atom_sums> at;
    at.assign(static_cast<std::size_t>(std::max(natom, 0)), atom_sums{});
    double a1 = 0, a2 = 0, b1 = 0, b2 = 0; // A', A'', B', B''
    vec3d aa{}, bb{};
    const auto& table = cache().cm;
    // The moment of atom g (m[0]) and, for a moment given by its modulus
    // and angles, its derivatives (m[1..3]).
    auto moment = [&](int g) -> const std::array<vec3d, 4>& {
        return src.modes ? mode_atom(g).m : table[static_cast<std::size_t>(g)];
    };
    // Divides the moment by the cell edges to reach the axes in which the integer matrices act,
    // applies the summed matrix, and multiplies the edges back in. It is linear in both arguments,
    // so the derivative code calls it with a differentiated matrix or a differentiated moment.
    auto mag_vec = [&](const mat3d& sm, const vec3d& cm) {
        vec3d r{};
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t m = 0; m < 3; ++m) r[k] += side[k] * sm[k][m] * cm[m] / side[m];
        return r;
    };
    for (int i = 1; i <= natom; ++i) {
        const int g = offset + i;
        atom_sums& a = at[static_cast<std::size_t>(i - 1)];
        a.g = g;
        // In a mode phase the position and occupancy come from the prepared mode atom, not from
        // xl.
        const mode_atom_type* ma = src.modes ? &mode_atom(g) : nullptr;
        vec3d x{qp::xl(g, 1), qp::xl(g, 2), qp::xl(g, 3)};
        if (ma) x = {ma->x[0], ma->x[1], ma->x[2]};
        if (opt.domain != nullptr && opt.translation != nullptr) {
            vec3d y{};
            for (int r = 1; r <= 3; ++r) {
                double v = (*opt.translation)(r);
                for (int c = 1; c <= 3; ++c) v += (*opt.domain)(r, c) * x[static_cast<std::size_t>(c - 1)];
                y[static_cast<std::size_t>(r - 1)] = v;
            }
            x = y;
        }
        // The isotropic factor is the same for every operator and so stays outside the operator
        // sums. Its derivative by slot 4 is simply -s2 times the term.
        const double tiso = std::exp(-static_cast<double>(s2) * qp::xl(g, 4));
        const double occ = ma ? ma->occ : qp::xl(g, 5);
        const int nt = qp::n_t(g);
        a.magnetic = magnetic && (nt == 1 || nt == 3);
        const std::array<double, 6> betas = atom_betas(g);
        for (int k = 1; k <= nops; ++k) {
            const std::size_t o = static_cast<std::size_t>(k - 1);
            const vec3d& q = hg[o];
            const double arg = twopi * (ht[o] + q[0] * x[0] + q[1] * x[1] + q[2] * x[2]);
            // The anisotropic factor depends on the rotated vector, so it differs between
            // operators and has to be inside the loop.
            const double d = anisotropic_factor(betas, q);
            const double c = d * std::cos(arg), s = d * std::sin(arg);
            a.c += c;
            a.s += s;
            if (a.magnetic) {
                add_scaled(a.smc, rm[o], c);
                add_scaled(a.sms, rm[o], s);
            }
            if (!wants) continue;
            const std::array<double, 6> db = anisotropic_gradient(q);
            // The first three weights are derivatives of the phase, the last six are derivatives
            // of the exponent of D. The two kinds combine differently with c and s below, which is
            // why the loop tests j < 3.
            const std::array<double, nslot> w{twopi * hx[o][0], twopi * hx[o][1], twopi * hx[o][2],
                                              db[0], db[1], db[2], db[3], db[4], db[5]};
            for (int j = 0; j < nslot; ++j) {
                const std::size_t js = static_cast<std::size_t>(j);
                // Positions: d cos = -sin d phi, d sin = cos d phi; betas: both times the exponent's derivative.
                const double dcv = j < 3 ? -s * w[js] : c * w[js];
                const double dsv = j < 3 ? c * w[js] : s * w[js];
                a.dc[js] += dcv;
                a.ds[js] += dsv;
                if (a.magnetic) {
                    add_scaled(a.dsmc[js], rm[o], dcv);
                    add_scaled(a.dsms[js], rm[o], dsv);
                }
            }
        }
        if (nuclear) {
            // With a table as source only f is read and fpp stays 0, so the atoms add nothing to
            // A'' and B''.
            float f = 1.0f, fpp = 0.0f;
            if (src.table) f = qm_sim_anl::table_value(src.table_first, nr, natom, i, 1); // the twins' table
            else detail::scattering_factor(n, iph, g, s2, opt.no_anomalous, f, fpp);
            // The values without occupancy are kept because they are the occupancy derivatives;
            // dividing fn by the occupancy would fail at 0.
            a.f0 = f * tiso;
            a.fi0 = fpp * tiso;
            a.fn = a.f0 * occ;
            a.fni = a.fi0 * occ;
            a1 += a.fn * a.c;
            a2 += a.fni * a.c;
            b1 += a.fn * a.s;
            b2 += a.fni * a.s;
        }
        if (a.magnetic) {
            a.pm0 = pmag * tiso * (src.table ? qm_sim_anl::table_value(src.table_first, nr, natom, i, 2) : look_scatt::magnetic_form_factor(n, g, s2));
            a.pm = a.pm0 * occ;
            const vec3d& cm = moment(g)[0];
            const vec3d ar = mag_vec(a.smc, cm), br = mag_vec(a.sms, cm);
            for (std::size_t k = 0; k < 3; ++k) {
                aa[k] += a.pm * ar[k];
                bb[k] += a.pm * br[k];
            }
        }
    }

    // Nuclear results.
    const bool exact = src.exact;
    f2n = 0.0f;
    if (nuclear) {
        // F = sum (f + i f'')(C + i S), so the real part is A' - B'' and the imaginary part A'' +
        // B'.
        const double re = a1 - b2, im = a2 + b1;
        qp::asfa(nr, n) = static_cast<float>(re);
        qp::bsfa(nr, n) = static_cast<float>(im);
        // The twin of the mode phases leaves the stored phase alone; the
        // mode kernel takes the phase of a vanishing F (F^2 below 1e-5) as 0
        // for a non-negative real part and pi for a negative one.
        if (qp::structure_factor_phase_stored(n, iph) && !(src.modes && src.table)) {
            // atan2 returns negative angles for the lower half plane; these are shifted by 2 pi.
            // For re = 0, im = -1 the phase goes from -pi/2 to 3 pi/2.
            double ph = std::atan2(im, re);
            if (src.modes && re * re + im * im < 1.0e-5) ph = re < 0.0 ? twopi / 2.0 : 0.0;
            if (ph < 0.0) ph += twopi;
            qp::phasen(nr, n) = static_cast<float>(ph);
        }
        // The second form is the mean of F^2 over h and -h, where the cross term 2 (A'' B' - A'
        // B'') cancels. With A' = 3, B' = 4, A'' = 1, B'' = 0 the exact value is 9 + 25 = 34, that
        // of -h is 9 + 9 = 18, and the second form gives 26.
        f2n = static_cast<float>(exact ? re * re + im * im : a1 * a1 + b1 * b1 + a2 * a2 + b2 * b2);
    }
    // Magnetic results: |M_perp|^2 in the metric of the unit vectors.
    f2m = 0.0f;
    vec3d dsa{}, dsb{};
    if (magnetic) {
        // The unit vectors along a, b, c need not be orthogonal, so squared lengths go through
        // this matrix of their cosines.
        const mat3d gm{{{1.0, cosang[2], cosang[1]}, {cosang[2], 1.0, cosang[0]}, {cosang[1], cosang[0], 1.0}}};
        vec3d q{};
        // Dividing h by the edges makes q.M the product of the reciprocal vector with a moment
        // given along unit vectors.
        for (std::size_t k = 0; k < 3; ++k) q[k] = hh[k] / side[k];
        double pa = 0, pb = 0, fg = 0;
        vec3d ga{}, gb{};
        for (std::size_t k = 0; k < 3; ++k) {
            for (std::size_t m = 0; m < 3; ++m) {
                ga[k] += gm[k][m] * aa[m];
                gb[k] += gm[k][m] * bb[m];
            }
            pa += q[k] * aa[k];
            pb += q[k] * bb[k];
        }
        for (std::size_t k = 0; k < 3; ++k) fg += aa[k] * ga[k] + bb[k] * gb[k];
        // The squared length of the reciprocal vector is 4 s2, so inv is its inverse and the
        // subtracted term is the part of M along it. s2 must not be 0 here. Cubic edge 4, h = (0,
        // 0, 2): q = (0, 0, 0.5), s2 = 0.0625, inv = 4; for aa = (3, 0, 1), bb = 0 the result is
        // 10 - 0.25 * 4 = 9.
        const double inv = 0.25 / s2;
        f2m = static_cast<float>(fg - (pa * pa + pb * pb) * inv);
        for (std::size_t k = 0; k < 3; ++k) {
            // Derivatives of f2m by the components of aa and bb; the second pass only has to
            // multiply them by the change of each atom's vector. In the example above dsa is (6,
            // 0, 0): a change along the reciprocal vector has no effect.
            dsa[k] = 2.0 * (ga[k] - inv * q[k] * pa);
            dsb[k] = 2.0 * (gb[k] - inv * q[k] * pb);
        }
    }
    // Written on every call, with zeros for a nuclear reflection, so that no vector of an earlier
    // calculation remains. It comes before the return and so does not depend on derivatives being
    // wanted.
    for (int k = 1; k <= 3; ++k)
        qp::mhv(k, nr, n) = magnetic ? std::complex<float>(static_cast<float>(aa[static_cast<std::size_t>(k - 1)]),
                                                           static_cast<float>(bb[static_cast<std::size_t>(k - 1)]))
                                     : std::complex<float>(0.0f, 0.0f);
    if (!wants) return;

    const double re = a1 - b2, im = a2 + b1;
    // The mode amplitudes are addressed by offsets: displacements start at 0, moments after
    // n_modes, and occupancies after both groups.
    const int occupational = qp::n_modes(iph) + qp::nm_modes(iph);
    for (const atom_sums& a : at) {
        const int g = a.g;
        const int nt = qp::n_t(g);
        const vec3d& cm = moment(g)[0];
        const mode_atom_type* ma = src.modes ? &mode_atom(g) : nullptr;
        const bool spherical = ma ? ma->spherical : qp::jbt(iph) == -10;
        for (int j = 1; j <= 18; ++j) {
            const int num = qp::lp(g, j);
            const bool beta = j >= 13;
            // Slots 1..5 apply to every atom, 6..8 to magnetic atoms only, and 9..12 are skipped.
            // The betas in 13..18 are passed on only for types 2 and above.
            if (j > 5 && !beta && !(a.magnetic && j <= 8)) continue;
            if (beta && nt < 2) continue;
            // A coordinate, occupancy or moment component that is not
            // refined itself passes its derivative to the amplitudes that
            // move it.
            const bool to_modes = num == 0 && ma &&
                                  (j <= 3 ? !ma->dx.empty()
                                   : j == 5 ? !ma->docc.empty()
                                            : j >= 6 && j <= 8 && !spherical && !ma->dm.empty());
            if (num == 0 && !to_modes) continue;
            double dnuc = 0.0, dmag = 0.0;
            // Nuclear: dA' = dfn C + fn dC, and the like.
            if (nuclear && (j <= 5 || beta)) {
                double dfn = 0, dfni = 0, dcv = 0, dsv = 0;
                if (j <= 3 || beta) {
                    // Maps the parameter slot to the index of the operator sums: 1..3 become 0..2
                    // and 13..18 become 3..8.
                    const std::size_t js = static_cast<std::size_t>(j <= 3 ? j - 1 : j - 10);
                    dcv = a.dc[js];
                    dsv = a.ds[js];
                } else if (j == 4) {
                    dfn = -s2 * a.fn;
                    dfni = -s2 * a.fni;
                } else {
                    dfn = a.f0;
                    dfni = a.fi0;
                }
                const double da1 = dfn * a.c + a.fn * dcv, da2 = dfni * a.c + a.fni * dcv;
                const double db1 = dfn * a.s + a.fn * dsv, db2 = dfni * a.s + a.fni * dsv;
                // Must follow the same choice as f2n above, otherwise the derivative would belong
                // to a different function than the value.
                dnuc = exact ? 2.0 * (re * (da1 - db2) + im * (da2 + db1))
                             : 2.0 * (a1 * da1 + b1 * db1 + a2 * da2 + b2 * db2);
            }
            // Magnetic: the derivative of the atom's pm (AR, BR).
            if (a.magnetic && (j <= 8 || (beta && nt == 3))) {
                vec3d dar{}, dbr{};
                if (j <= 3 || beta) {
                    const std::size_t js = static_cast<std::size_t>(j <= 3 ? j - 1 : j - 10);
                    dar = mag_vec(a.dsmc[js], cm);
                    dbr = mag_vec(a.dsms[js], cm);
                    for (std::size_t k = 0; k < 3; ++k) {
                        dar[k] *= a.pm;
                        dbr[k] *= a.pm;
                    }
                } else if (j == 4 || j == 5) {
                    const double f = j == 4 ? -s2 * a.pm : a.pm0;
                    dar = mag_vec(a.smc, cm);
                    dbr = mag_vec(a.sms, cm);
                    for (std::size_t k = 0; k < 3; ++k) {
                        dar[k] *= f;
                        dbr[k] *= f;
                    }
                } else {
                    vec3d dcm{};
                    // A component moment changes along one unit vector, slot 6 giving index 0. A
                    // spherical one uses the stored rows: slot 6 the modulus, 7 phi, 8 theta.
                    if (!spherical) dcm[static_cast<std::size_t>(j - 6)] = 1.0;
                    else dcm = moment(g)[static_cast<std::size_t>(j - 5)];
                    dar = mag_vec(a.smc, dcm);
                    dbr = mag_vec(a.sms, dcm);
                    for (std::size_t k = 0; k < 3; ++k) {
                        dar[k] *= a.pm;
                        dbr[k] *= a.pm;
                    }
                }
                for (std::size_t k = 0; k < 3; ++k) dmag += dsa[k] * dar[k] + dsb[k] * dbr[k];
            }
            if (!to_modes) {
                // Contributions are added, since several slots may share one parameter number,
                // each with its own multiplier a(g, j). Nothing here clears deriv.
                qp::deriv(num) += static_cast<float>(qp::a(g, j) * (dnuc + dmag));
            } else if (j <= 3) {
                for (const mode_term_type& t : ma->dx)
                    add_amplitude_derivative(iph, 0, t.k, t.d[static_cast<std::size_t>(j - 1)] * (dnuc + dmag));
            } else if (j == 5) {
                for (const mode_term_type& t : ma->docc)
                    add_amplitude_derivative(iph, occupational, t.k, t.d[0] * (dnuc + dmag));
            } else {
                // Only dmag enters, because the nuclear part does not depend on the moment.
                for (const mode_term_type& t : ma->dm)
                    add_amplitude_derivative(iph, qp::n_modes(iph), t.k, t.d[static_cast<std::size_t>(j - 6)] * dmag);
            }
        }
    }
}

// The template body is defined in this source file, so these two instantiations are what callers
// elsewhere link to.
template void group_kernel<true>(int, int, int, int, int, int, const krsl_math_3d::vec3_sp&, float, float&, float&,
                                 const shubnikov_options&, const group_source&);
template void group_kernel<false>(int, int, int, int, int, int, const krsl_math_3d::vec3_sp&, float, float&, float&,
                                  const shubnikov_options&, const group_source&);

} // namespace detail

namespace {
// Chooses between the exact F^2 and the mean over h and -h from the settings of the pattern and
// phase. The other members of the source keep their defaults.
detail::group_source shubnikov_source(int n, int iph) {
    detail::group_source src;
    src.exact = (std::abs(qp::irf(iph, n)) == 4 || quelmark_inout::cry_pat(n)) && std::abs(qp::ipow(iph, n)) <= 1;
    return src;
}
} // namespace

// Besides returning the two intensities it adds to deriv when the kernel's conditions for
// derivatives are met.
void stfac_shub(int n, int nr, int iph, int natom, int offset, int icent, const krsl_math_3d::vec3_sp& h, float s2,
                float& f2n, float& f2m, const shubnikov_options& opt) {
    detail::group_kernel<true>(n, nr, iph, natom, offset, icent, h, s2, f2n, f2m, opt, shubnikov_source(n, iph));
}

// Leaves deriv untouched but still stores the structure factor parts, the phase and the magnetic
// vector as the other entry does.
void stfac_shub_nd(int n, int nr, int iph, int natom, int offset, int icent, const krsl_math_3d::vec3_sp& h, float s2,
                   float& f2n, float& f2m, const shubnikov_options& opt) {
    detail::group_kernel<false>(n, nr, iph, natom, offset, icent, h, s2, f2n, f2m, opt, shubnikov_source(n, iph));
}

} // namespace qm_structure_factors
