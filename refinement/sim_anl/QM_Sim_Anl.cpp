// qm_sim_anl: the scattering-factor table and the fast structure-factor
// kernels (see QM_Sim_Anl.h).
#include "sim_anl/QM_Sim_Anl.h"

#include <cmath>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include "model/QM_Globals.h"
#include "run/QM_InOut.h"
#include "sfac/QM_Look_Scatt.h"
#include "sfac/QM_Structure_Factors_Modes.h"
#include "magnetic/QM_Magnetic_Stf.h"
#include "reflections/QM_Reflections.h"
#include "reflections/QM_Reflections_Integ.h"
#include "peaks/QM_Extinction_Correction.h"

namespace qm_sim_anl {

namespace ktr = krsl_text_records;
namespace m3d = krsl_math_3d;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

constexpr float twopi = 6.2831855f;

// The positions of the atoms of each mode phase (three per atom), valid
// while ifirst(1, iph) is 1 and for the atoms they were computed for: one
// set per phase, so that the kernel of one phase never reads the positions
// of another.
struct mode_positions {
    // Atom i of the phase (from 1) has its coordinates at 3(i - 1) .. 3(i - 1) + 2.
    std::vector<float> x;
    int iat0 = -1, nat = -1;
};
// Indexed by the phase number itself, so element 0 stays unused.
std::vector<mode_positions> vpos;

// The Gaussian expansion with f' of species k of pattern n at s^2.
float gaussian_factor(int k, int n, float s2) {
    return qp::dfp(k, n) + qp::ac(9, k, n) + qp::ac(1, k, n) * std::exp(-qp::ac(2, k, n) * s2) +
           qp::ac(3, k, n) * std::exp(-qp::ac(4, k, n) * s2) + qp::ac(5, k, n) * std::exp(-qp::ac(6, k, n) * s2) +
           qp::ac(7, k, n) * std::exp(-qp::ac(8, k, n) * s2);
}

// The nuclear (X-ray, electron) scattering factor of global atom a.
float nuclear_factor(int ipat, int iph, int a, float s2) {
    const int p = qp::ptr(a, 1, ipat);
    if (p <= 0) return 0.0f;
    const int nsc = qp::nscat(ipat);
    // A negative nscat gives, as -nscat, the highest species number that may have a table of its
    // own. Such a species takes its factor from sfint at 2000 s (s = 0.5 asks for 1000), and f' is
    // added here because the Gaussian branch is not reached.
    if (nsc < 0 && p <= -nsc && qp::npsc(p, ipat) > 0) {
        float v = 0.0f;
        look_scatt::sfint(ipat, 2000.0f * std::sqrt(s2), p, v);
        return v + qp::dfp(p, ipat);
    }
    const float f = gaussian_factor(p, ipat, s2);
    if (std::abs(qp::jtyp(iph, ipat)) == 4) return electron_factor(p, ipat, f, s2);
    return f;
}

// The kernel of both variants: x(i) gives the position of atom i.
template <class Position>
void kernel(int ipat, int ihigh, int irefl, int iph, int nops, int nat, int iat0, int icen, const m3d::vec3_sp& h,
            float s2, float& f2, Position&& x) {
    const auto& group = qp::spgr(iph);
    // For a centric phase the sine sums are skipped and B', B'' start from 0.
    const bool acentric = icen == 1;
    // h R and h.t of every operator, once per reflection.
    struct op_terms {
        float h1, h2, h3, ht;
    };
    // Kept per thread so that its storage is reused from one reflection to the next; without the
    // clear, the operators of the previous reflection would be summed again.
    thread_local std::vector<op_terms> ops;
    ops.clear();
    for (int j = 1; j <= nops; ++j) {
        const auto& op = group.operators(j);
        float hr[3];
        // Since h.(R x + t) = (h R).x + h.t, rotating the indices once replaces rotating every
        // atom. For R = diag(-1, -1, 1), h = (1, 2, 3) becomes (-1, -2, 3).
        for (int c = 1; c <= 3; ++c)
            hr[c - 1] = h(1) * op.rot(1, c) + h(2) * op.rot(2, c) + h(3) * op.rot(3, c);
        ops.push_back({hr[0], hr[1], hr[2], h(1) * op.tr(1) + h(2) * op.tr(2) + h(3) * op.tr(3)});
    }
    // The row just before this reflection's first atom. ihigh and nat must be those that
    // set_formfactors filled the table with, or the factors of other atoms are read.
    const long r0 = table_row(ihigh, irefl, nat, 0);
    float a1 = 0.0f, a2 = 0.0f, b1 = 0.0f, b2 = 0.0f; // A', A'', B', B''
    for (int i = 1; i <= nat; ++i) {
        const int a = iat0 + i;
        const m3d::vec3_sp p = x(i, a);
        const float w = qp::xl(a, 5) * std::exp(-qp::xl(a, 4) * s2);
        const float b11 = qp::xl(a, 13), b22 = qp::xl(a, 14), b33 = qp::xl(a, 15);
        const float b12 = qp::xl(a, 16), b13 = qp::xl(a, 17), b23 = qp::xl(a, 18);
        // With all six terms zero the exponential would be 1 for every operator, so it is not
        // computed.
        const bool aniso = b11 != 0.0f || b22 != 0.0f || b33 != 0.0f || b12 != 0.0f || b13 != 0.0f || b23 != 0.0f;
        float cs = 0.0f, sn = 0.0f;
        for (const op_terms& o : ops) {
            // The tensor stays as stored and the rotated indices carry the symmetry; each
            // off-diagonal term counts twice because the tensor is symmetric.
            const float t = aniso ? std::exp(-(b11 * o.h1 * o.h1 + b22 * o.h2 * o.h2 + b33 * o.h3 * o.h3 +
                                               2.0f * b12 * o.h1 * o.h2 + 2.0f * b13 * o.h1 * o.h3 +
                                               2.0f * b23 * o.h2 * o.h3))
                                  : 1.0f;
            const float phi = twopi * (o.h1 * p(1) + o.h2 * p(2) + o.h3 * p(3) + o.ht);
            cs += t * std::cos(phi);
            if (acentric) sn += t * std::sin(phi);
        }
        const float f = sf_table(r0 + i, 1);
        const int sp = std::abs(qp::ptr(a, 1, ipat));
        const float fpp = sp != 0 ? qp::dfpp(sp, ipat) : 0.0f;
        // With f + i f'' for each atom, F = (a1 - b2) + i (a2 + b1): f'' turns the cosine sum into
        // an imaginary part and the sine sum into a negative real part.
        a1 += cs * f * w;
        a2 += cs * fpp * w;
        if (acentric) {
            b1 += sn * f * w;
            b2 += sn * fpp * w;
        }
    }
    const int irf = qp::irf(iph, ipat);
    // For these two values of irf, asfa and bsfa are an input, a contribution added to the sums,
    // and must not be overwritten; otherwise they receive the parts of F.
    if (irf == 3 || irf == -4) {
        a1 += qp::asfa(irefl, ipat);
        b1 += qp::bsfa(irefl, ipat);
    } else {
        qp::asfa(irefl, ipat) = a1 - b2;
        qp::bsfa(irefl, ipat) = a2 + b1;
    }
    // The four squares are the mean of |F|^2 over h and -h; the cross term below changes sign
    // between the two and makes it |F|^2 of h alone. With a1 = 3, a2 = 1, b1 = 2, b2 = 0.5 the
    // squares give 14.25 and the cross term 1, and 2.5^2 + 3^2 = 15.25.
    float fsq = a1 * a1 + a2 * a2 + b1 * b1 + b2 * b2;
    if (qi::cry_pat(ipat) && std::abs(qp::ipow(iph, ipat)) < 2) fsq += 2.0f * (a2 * b1 - b2 * a1);
    f2 = fsq * static_cast<float>(qp::nlatti(iph));
}

} // namespace

float electron_factor(int k, int n, float f, float s2) {
    if (s2 > 0.0f) return 0.023934f * (qp::ac(11, k, n) - f) / s2;
    float limit = 0.0f;
    // At s^2 = 0 the quotient above cannot be formed. Expanding each exponential to first order
    // leaves the sum of amplitude times exponent: a single pair of 2 and 10 gives 20.
    for (int j = 1; j <= 7; j += 2) limit += qp::ac(j, k, n) * qp::ac(j + 1, k, n);
    return 0.023934f * limit;
}

// A table of the right shape keeps its contents; only a change of maxpoint allocates it anew,
// filled with zeros.
void ensure_table() {
    const long rows = std::max(qp::maxpoint, 1);
    if (sf_table.allocated() && sf_table.ubound(1) == rows && sf_table.ubound(2) == 2) return;
    sf_table.allocate(1, rows, 1, 2, 0.0f);
}

// A row or column outside the table, or a table not yet allocated, gives 0 instead of an access
// out of range.
float table_value(int ihigh, int irefl, int nat, int i, int c) {
    const long r = table_row(ihigh, irefl, nat, i);
    if (!sf_table.allocated() || r < 1 || r > sf_table.ubound(1) || c < 1 || c > 2) return 0.0f;
    return sf_table(r, c);
}

void set_formfactors(int ipat, int iph, int iat0, int ihigh, int ilow, const krsl_text_records::array2<float>& q) {
    const int nat = qp::natom(iph);
    // Widened before the multiplication, so that a large product is compared with maxpoint rather
    // than overflowing an int.
    const long product = static_cast<long>(nat) * (ihigh - ilow + 1);
    if (product > qp::maxpoint) {
        qi::message_cons("W A R N I N G: Number of atoms x Reflections too big!: NATM x NREF =",
                         static_cast<int>(product), 0.0f, 1);
        qi::stop_cond(" To overcome this problem increase MaxPOINT above NATM x NREF in quelmark.dim", 1);
        return;
    }
    ensure_table();
    std::vector<std::pair<int, float>> known;
    // Runs on through both loops, which fixes the layout the kernels rely on: with 3 atoms and
    // ihigh = 10, atom 2 of reflection 9 is in row 5.
    long row = 0;
    for (int irefl = ihigh; irefl >= ilow; --irefl) {
        // Its indices plus the vectors of its harmonic indices (the indices
        // alone in a magnetic space group, whose ihkl is the class).
        const m3d::vec3_sp h = reflections_mod::harmonic_vector(irefl, ipat, iph);
        // The off-diagonal elements of q enter once, so they must already hold the doubled cross
        // terms. The quarter turns 1/d^2 into s^2: for q(1, 1) = 1/16 and h = (2, 0, 0), 0.25
        // becomes 0.0625.
        const float s2 = (q(1, 1) * h(1) * h(1) + q(2, 2) * h(2) * h(2) + q(3, 3) * h(3) * h(3) +
                          q(2, 3) * h(2) * h(3) + q(1, 3) * h(1) * h(3) + q(1, 2) * h(1) * h(2)) /
                         4.0f;
        const float lambda = qp::jtyp(iph, ipat) == -1 ? qp::refs(irefl, 5, ipat) : qp::r_lambda(iph, ipat);
        // No F^2 is computed in this function, so with an extinction model the observed value is
        // put in ff ahead of the correction.
        if (qp::iextinc(iph) != 0) qp::ff(irefl, ipat) = qp::fobs(irefl, ipat);
        reflections_mod::correct_int(ipat, irefl, iph, h, s2, lambda);
        // The factor depends on the atom only through its species: atoms of a
        // species met before at this reflection take its value.
        known.clear();
        for (int i = 1; i <= nat; ++i) {
            const int a = iat0 + i;
            ++row;
            const int p = qp::ptr(a, 1, ipat);
            std::size_t k = 0;
            while (k < known.size() && known[k].first != p) ++k;
            if (k == known.size()) known.emplace_back(p, nuclear_factor(ipat, iph, a, s2));
            sf_table(row, 1) = known[k].second;
            // Evaluated for each atom rather than shared by species; an atom with no magnetic
            // species leaves column 2 of its row untouched.
            if (qp::ptr(a, 2, ipat) != 0) sf_table(row, 2) = qm_magnetic_stf::magnetic_form_factor(ipat, a, s2);
        }
    }
}

// Positions are read from xl at each call, so a moved atom counts at once, while the scattering
// factors stay those of the table.
void stfac_nd(int ipat, int ihigh, int irefl, int iph, int nops, int nat, int iat0, int icen, const m3d::vec3_sp& h,
              float s2, float& f2) {
    kernel(ipat, ihigh, irefl, iph, nops, nat, iat0, icen, h, s2, f2,
           [](int, int a) { return m3d::vec3_sp{qp::xl(a, 1), qp::xl(a, 2), qp::xl(a, 3)}; });
}

// The positions are worked out once and kept until ifirst(1, iph) is cleared, as calc_cost does at
// each evaluation; changed amplitudes have no effect here before that.
void stfac_modes_nd(int ipat, int ihigh, int irefl, int iph, int nops, int nat, int iat0, int icen,
                    const m3d::vec3_sp& h, float s2, float& f2) {
    f2 = 0.0f;
    if (iph < 1) return;
    // Resized before the reference is taken, since growing the vector may move its elements.
    if (vpos.size() <= static_cast<std::size_t>(iph)) vpos.resize(static_cast<std::size_t>(iph) + 1);
    mode_positions& mp = vpos[static_cast<std::size_t>(iph)];
    if (qp::ifirst(1, iph) == 0 || mp.iat0 != iat0 || mp.nat != nat) {
        mp.iat0 = iat0;
        mp.nat = nat;
        mp.x.assign(static_cast<std::size_t>(3 * std::max(nat, 0)), 0.0f);
        for (int i = 1; i <= nat; ++i) {
            // The amplitudes of pattern 1, as the mode lines of the phase give them.
            const std::array<float, 3> x = qm_structure_factors::mode_position(iph, iat0 + i, {}, 1);
            for (int c = 0; c < 3; ++c) mp.x[static_cast<std::size_t>(3 * (i - 1) + c)] = x[static_cast<std::size_t>(c)];
        }
        // Set only once every position is stored, so that the flag never vouches for a partly
        // filled set.
        qp::ifirst(1, iph) = 1;
    }
    const std::vector<float>& v = mp.x;
    // The stored positions are found by the atom's place in the phase, not by its global number as
    // in stfac_nd.
    kernel(ipat, ihigh, irefl, iph, nops, nat, iat0, icen, h, s2, f2, [&v](int i, int) {
        const std::size_t k = static_cast<std::size_t>(3 * (i - 1));
        return m3d::vec3_sp{v[k], v[k + 1], v[k + 2]};
    });
}

} // namespace qm_sim_anl
