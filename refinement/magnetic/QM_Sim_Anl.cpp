// qm_sim_anl: the fast structure-factor kernels over the scattering-factor
// table (see QM_Sim_Anl_Fast.h).
#include "magnetic/QM_Sim_Anl_Fast.h"

#include <cmath>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/QM_Globals.h"
#include "platform/KRSL_Platform.h"
#include "io/QM_InOut.h"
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
    std::vector<float> x;
    int iat0 = -1, nat = -1;
};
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
    if (nsc < 0 && p <= -nsc && qp::npsc(p, ipat) > 0) {
        float v = 0.0f;
        look_scatt::sfint(ipat, 2000.0f * std::sqrt(s2), p, v);
        return v + qp::dfp(p, ipat);
    }
    const float f = gaussian_factor(p, ipat, s2);
    if (std::abs(qp::jtyp(iph, ipat)) == 4) return electron_factor(p, ipat, f, s2);
    return f;
}

// h R and h.t of every operator of a phase at one reflection.
struct op_terms {
    float h1, h2, h3, ht;
};

void operator_terms(int iph, int nops, const m3d::vec3_sp& h, op_terms* out) {
    const auto& group = qp::spgr(iph);
    for (int j = 1; j <= nops; ++j) {
        const auto& op = group.operators(j);
        float hr[3];
        for (int c = 1; c <= 3; ++c)
            hr[c - 1] = h(1) * op.rot(1, c) + h(2) * op.rot(2, c) + h(3) * op.rot(3, c);
        out[j - 1] = {hr[0], hr[1], hr[2], h(1) * op.tr(1) + h(2) * op.tr(2) + h(3) * op.tr(3)};
    }
}

// The four terms of one atom in A', A'', B', B'' (f the factor of its
// table row): the orbit sums of the cosine and sine times f w and f'' w,
// w = occupancy exp(-B s^2).
struct atom_part {
    float a1 = 0.0f, a2 = 0.0f, b1 = 0.0f, b2 = 0.0f;
};

// The values of an atom that its terms read, in the order of the kept
// copy of begin_kept_terms: x y z B occ b11 b22 b33 b12 b13 b23 f''.
struct atom_values_type {
    float v[12];
};

// The terms from the atom's values: value(k) gives value k of that order
// (read where they are for the full kernel, from the kept copy otherwise).
template <class Values>
[[gnu::always_inline]] inline atom_part atom_terms_of(Values&& value, const op_terms* ops, int nops, bool acentric,
                                                    float s2, float f) {
    const float w = value(4) * std::exp(-value(3) * s2);
    const float b11 = value(5), b22 = value(6), b33 = value(7);
    const float b12 = value(8), b13 = value(9), b23 = value(10);
    const float x[3] = {value(0), value(1), value(2)};
    const bool aniso = b11 != 0.0f || b22 != 0.0f || b33 != 0.0f || b12 != 0.0f || b13 != 0.0f || b23 != 0.0f;
    float cs = 0.0f, sn = 0.0f;
    // (the loop made twice, so that a centric phase computes the cosine
    // alone: with the sine beside it, every term took the sine and cosine
    // together; glibc's cosine and the cosine of its sine-and-cosine are
    // one computation, the same bits for every float)
    auto orbit = [&](auto with_sine) __attribute__((always_inline)) {
        for (int j = 0; j < nops; ++j) {
            const op_terms& o = ops[j];
            const float t = aniso ? std::exp(-(b11 * o.h1 * o.h1 + b22 * o.h2 * o.h2 + b33 * o.h3 * o.h3 +
                                               2.0f * b12 * o.h1 * o.h2 + 2.0f * b13 * o.h1 * o.h3 +
                                               2.0f * b23 * o.h2 * o.h3))
                                  : 1.0f;
            const float phi = twopi * (o.h1 * x[0] + o.h2 * x[1] + o.h3 * x[2] + o.ht);
            cs += t * std::cos(phi);
            if constexpr (decltype(with_sine)::value) sn += t * std::sin(phi);
        }
    };
    if (acentric) orbit(std::true_type{});
    else orbit(std::false_type{});
    const float fpp = value(11);
    atom_part r;
    r.a1 = cs * f * w;
    r.a2 = cs * fpp * w;
    if (acentric) {
        r.b1 = sn * f * w;
        r.b2 = sn * fpp * w;
    }
    return r;
}

// Value k of global atom a of pattern ipat at position p, in the order of
// atom_values_type, its parameters read by xl(a, c).
template <class Params>
[[gnu::always_inline]] inline float atom_value_of(Params&& xl, int ipat, int a, const m3d::vec3_sp& p, int k) {
    switch (k) {
    case 0: case 1: case 2: return p(k + 1);
    case 3: case 4: return xl(a, k + 1);
    case 11: {
        const int sp = std::abs(qp::ptr(a, 1, ipat));
        return sp != 0 ? qp::dfpp(sp, ipat) : 0.0f;
    }
    default: return xl(a, k + 8); // the betas, 13 .. 18
    }
}
[[gnu::always_inline]] inline float atom_value(int ipat, int a, const m3d::vec3_sp& p, int k) {
    return atom_value_of([](int i, int c) { return qp::xl(i, c); }, ipat, a, p, k);
}

// The values of global atom a of pattern ipat at its position, its
// parameters read unchecked once its row's first and last are read
// checked (the caller reads them alone at every evaluation of a search).
atom_values_type atom_values_at(int ipat, int a) {
    constexpr int last = 18; // the parameters the values read: 1 .. 5 and 13 .. 18
    (void)qp::xl(a, 1), (void)qp::xl(a, last);
    const m3d::vec3_sp p{qp::xl.u(a, 1), qp::xl.u(a, 2), qp::xl.u(a, 3)};
    atom_values_type v;
    for (int k = 0; k < 12; ++k) v.v[k] = atom_value_of([](int i, int c) { return qp::xl.u(i, c); }, ipat, a, p, k);
    return v;
}

atom_part atom_terms(const atom_values_type& atom, const op_terms* ops, int nops, bool acentric, float s2, float f) {
    return atom_terms_of([&atom](int k) { return atom.v[k]; }, ops, nops, acentric, s2, f);
}

atom_part atom_terms(int ipat, int a, const m3d::vec3_sp& p, const op_terms* ops, int nops, bool acentric, float s2,
                     float f) {
    return atom_terms_of([&](int k) { return atom_value(ipat, a, p, k); }, ops, nops, acentric, s2, f);
}

// F^2 of a reflection from the sums over its atoms, with its structure
// factor a + i b (the stored partial structure factor added for irf 3 and
// -4, else the structure factor stored).
[[gnu::always_inline]] inline void combine_with(const combination_type& c, float& a, float& b, float a1, float a2,
                                                float b1, float b2, float& f2) {
    if (c.irf == 3 || c.irf == -4) {
        a1 += a;
        b1 += b;
    } else {
        a = a1 - b2;
        b = a2 + b1;
    }
    float fsq = a1 * a1 + a2 * a2 + b1 * b1 + b2 * b2;
    if (c.cross) fsq += 2.0f * (a2 * b1 - b2 * a1);
    f2 = fsq * static_cast<float>(c.nlatti);
}

// The combination's constants of the phase and pattern, irf read already
// (the checked path reads irf, then the structure factor, then the rest,
// so that a stop names the first array an index leaves).
combination_type combination_after(int ipat, int iph, int irf) {
    return {irf, qi::cry_pat(ipat) && std::abs(qp::ipow(iph, ipat)) < 2, qp::nlatti(iph)};
}

// The same for reflection irefl, its constants and structure factor read
// through the checked accessors (in this order: a stop names the first
// array that an index leaves).
void combine_parts(int ipat, int irefl, int iph, float a1, float a2, float b1, float b2, float& f2) {
    const int irf = qp::irf(iph, ipat);
    float& a = qp::asfa(irefl, ipat);
    float& b = qp::bsfa(irefl, ipat);
    combine_with(combination_after(ipat, iph, irf), a, b, a1, a2, b1, b2, f2);
}

// The kernel of both variants: x(i) gives the position of atom i.
template <class Position>
void kernel(int ipat, int ihigh, int irefl, int iph, int nops, int nat, int iat0, int icen, const m3d::vec3_sp& h,
            float s2, float& f2, Position&& x) {
    const bool acentric = icen == 1;
    thread_local std::vector<op_terms> ops;
    ops.resize(static_cast<std::size_t>(std::max(nops, 0)));
    operator_terms(iph, nops, h, ops.data());
    const long r0 = table_row(ihigh, irefl, nat, 0);
    float a1 = 0.0f, a2 = 0.0f, b1 = 0.0f, b2 = 0.0f; // A', A'', B', B''
    for (int i = 1; i <= nat; ++i) {
        const int a = iat0 + i;
        const atom_part t = atom_terms(ipat, a, x(i, a), ops.data(), nops, acentric, s2, sf_table(r0 + i, 1));
        a1 += t.a1;
        a2 += t.a2;
        if (acentric) {
            b1 += t.b1;
            b2 += t.b2;
        }
    }
    combine_parts(ipat, irefl, iph, a1, a2, b1, b2, f2);
}

// The terms of every atom at every reflection of the block of the last
// search, kept from one evaluation to the next: a move changes the values
// of one atom (or of those tied to it), and the terms of the others are
// read back rather than computed again.  A term is computed again where
// anything it was made of differs, compared bit for bit: the atom's values
// (position, B, occupancy, the betas, f''), the reflection's vector and
// s^2, its table factor, or the operators of the phase.  Its value is the
// one the kernel computes, from the same operations in the same order, and
// the atoms are summed in their order as the kernel sums them: F^2 is the
// kernel's own value bit for bit, never an update that could drift.
//
// What every evaluation writes of a reflection (the evaluation its terms
// were made at, and the terms of the atoms that moved) lies in a record of
// the reflection's own, on cache lines of its own: the members of a thread
// team that compute consecutive blocks of reflections then never write one
// line at once (a line shared by the last reflection of one block and the
// first of the next went from one member to the other at every
// evaluation, at some hundreds of nanoseconds each way).  The operators'
// terms of a reflection (ops), written only when its vector changes (the
// first evaluation after the store is forgotten, a new metric), are kept
// side by side.
constexpr int term_values = 5;
// The record of a reflection: the evaluation its terms were made at (a long
// long in its first two floats; 0: none), h1 h2 h3 s^2, then per atom f,
// A', A'', B', B''; its length a whole number of cache lines.
constexpr std::size_t record_made = 0, record_key = 2, record_terms = 6;
static_assert(sizeof(long long) == (record_key - record_made) * sizeof(float),
              "the evaluation a record was made at fills the floats before its key");
std::size_t record_stride(int nat) {
    return krsl_platform::whole_cache_lines(record_terms + static_cast<std::size_t>(std::max(nat, 0)) * term_values,
                                            sizeof(float));
}
struct kept_terms_type {
    bool forced = true; // the next evaluation computes every term
    int ipat = -1, iph = -1, iat0 = -1, nat = -1, nops = -1, icen = -1, ihigh = 0;
    long nref = 0;
    long long evaluation = 0;
    std::vector<unsigned char> group;    // the bytes of the group's operators
    std::vector<atom_values_type> atoms; // per atom: x y z B occ b11 b22 b33 b12 b13 b23 f''
    std::vector<long long> atom_changed; // the evaluation that last changed each atom's values
    std::size_t stride = 0;              // the floats of a reflection's record
    krsl_platform::cache_line_vector<float> records; // per reflection (from ihigh down): its record
    std::vector<op_terms> ops;           // per reflection: h R and h.t of the operators
};
kept_terms_type kept;
// The terms this thread has computed in stfac_nd_kept (a count of its own:
// one shared by the members would be a line written by all of them).
thread_local long terms_made_here = 0;

std::uint32_t bits_of(float v) { return std::bit_cast<std::uint32_t>(v); }

} // namespace

float electron_factor(int k, int n, float f, float s2) {
    if (s2 > 0.0f) return 0.023934f * (qp::ac(11, k, n) - f) / s2;
    float limit = 0.0f;
    for (int j = 1; j <= 7; j += 2) limit += qp::ac(j, k, n) * qp::ac(j + 1, k, n);
    return 0.023934f * limit;
}

void set_formfactors(int ipat, int iph, int iat0, int ihigh, int ilow, const krsl_text_records::array2<float>& q) {
    const int nat = qp::natom(iph);
    const long product = static_cast<long>(nat) * (ihigh - ilow + 1);
    if (product > qp::maxpoint) {
        qi::message_cons("W A R N I N G: Number of atoms x Reflections too big!: NATM x NREF =",
                         static_cast<int>(product), 0.0f, 1);
        qi::stop_cond(" To overcome this problem increase MaxPOINT above NATM x NREF in quelmark.dim", 1);
        return;
    }
    ensure_table();
    forget_kept_terms();
    std::vector<std::pair<int, float>> known;
    long row = 0;
    for (int irefl = ihigh; irefl >= ilow; --irefl) {
        // Its indices plus the vectors of its harmonic indices (the indices
        // alone in a magnetic space group, whose ihkl is the class).
        const m3d::vec3_sp h = reflections_mod::harmonic_vector(irefl, ipat, iph);
        const float s2 = (q(1, 1) * h(1) * h(1) + q(2, 2) * h(2) * h(2) + q(3, 3) * h(3) * h(3) +
                          q(2, 3) * h(2) * h(3) + q(1, 3) * h(1) * h(3) + q(1, 2) * h(1) * h(2)) /
                         4.0f;
        const float lambda = reflections_mod::reflection_wavelength(ipat, iph, irefl);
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
            if (qp::ptr(a, 2, ipat) != 0) sf_table(row, 2) = look_scatt::magnetic_form_factor(ipat, a, s2);
        }
    }
}

void stfac_nd(int ipat, int ihigh, int irefl, int iph, int nops, int nat, int iat0, int icen, const m3d::vec3_sp& h,
              float s2, float& f2) {
    kernel(ipat, ihigh, irefl, iph, nops, nat, iat0, icen, h, s2, f2,
           [](int, int a) { return m3d::vec3_sp{qp::xl(a, 1), qp::xl(a, 2), qp::xl(a, 3)}; });
}

namespace {
long kept_terms_forgotten = 0;
} // namespace

void forget_kept_terms() {
    kept.forced = true;
    ++kept_terms_forgotten;
}

long kept_terms_generation() { return kept_terms_forgotten; }

long kept_terms_made_on_this_thread() { return terms_made_here; }

void begin_kept_terms(int ipat, int iph, int iat0, int nat, int nops, int icen, int ihigh, int ilow) {
    kept_terms_type& k = kept;
    const auto& g = qp::spgr(iph);
    // The group's operators as the kept copy holds them, byte for byte
    // (the group is the same at every evaluation of a search: compared in
    // one pass over the operators where they are, whose first and last are
    // read checked).
    using operator_type = std::remove_cvref_t<decltype(g.operators(1))>;
    static_assert(std::is_trivially_copyable_v<operator_type> &&
                      sizeof(operator_type) == 9 * sizeof(int) + 3 * sizeof(float),
                  "an operator is its rotation and translation, without padding");
    const std::size_t group_bytes = static_cast<std::size_t>(std::max(nops, 0)) * sizeof(operator_type);
    const unsigned char* const group =
        nops > 0 ? ((void)g.operators(nops), reinterpret_cast<const unsigned char*>(&g.operators(1))) : nullptr;
    const bool same_group =
        k.group.size() == group_bytes && (group_bytes == 0 || std::memcmp(k.group.data(), group, group_bytes) == 0);
    const long nref = std::max(ihigh - ilow + 1, 0);
    const bool reset = k.forced || k.ipat != ipat || k.iph != iph || k.iat0 != iat0 || k.nat != nat ||
                       k.nops != nops || k.icen != icen || k.ihigh != ihigh || !same_group;
    ++k.evaluation;
    if (reset) {
        k.forced = false;
        k.ipat = ipat;
        k.iph = iph;
        k.iat0 = iat0;
        k.nat = nat;
        k.nops = nops;
        k.icen = icen;
        k.ihigh = ihigh;
        k.group.assign(group, group + group_bytes);
        k.nref = 0;
        k.stride = record_stride(nat);
        k.records.clear();
        k.atoms.assign(static_cast<std::size_t>(std::max(nat, 0)), atom_values_type{});
        k.atom_changed.assign(static_cast<std::size_t>(std::max(nat, 0)), k.evaluation);
    }
    if (nref > k.nref) {
        // A wider block keeps the reflections made: a slot is counted from ihigh.
        const std::size_t n = static_cast<std::size_t>(nref);
        const std::size_t o = static_cast<std::size_t>(std::max(nops, 0));
        k.records.resize(n * k.stride, 0.0f);
        k.ops.resize(n * o, op_terms{});
        k.nref = nref;
    }
    for (int i = 1; i <= nat; ++i) {
        const int a = iat0 + i;
        const atom_values_type v = atom_values_at(ipat, a);
        atom_values_type& stored = k.atoms[static_cast<std::size_t>(i - 1)];
        // (compared bit for bit: a value that changes sign at zero changes terms)
        bool same = true;
        for (std::size_t c = 0; c < std::size(v.v); ++c) same = same && bits_of(stored.v[c]) == bits_of(v.v[c]);
        // (stored only when it changed: the members that compute the
        // reflections read the copy, and a store of the same values would
        // take its lines from their caches at every evaluation)
        if (!same) {
            stored = v;
            k.atom_changed[static_cast<std::size_t>(i - 1)] = k.evaluation;
        }
    }
}

void prefetch_kept_terms() {
    // (prefetches retire at once: loads of these lines, met one after the
    // other in the member's work, each held the member for a transfer of
    // the line from the caller's cache)
    const kept_terms_type& k = kept;
    __builtin_prefetch(&k.evaluation);
    krsl_platform::prefetch_lines(k.atoms.data(), k.atoms.size() * sizeof(atom_values_type));
    krsl_platform::prefetch_lines(k.atom_changed.data(), k.atom_changed.size() * sizeof(k.atom_changed[0]));
}

combination_type combination_of(int ipat, int iph) { return combination_after(ipat, iph, qp::irf(iph, ipat)); }

void stfac_nd_kept(int ipat, int ihigh, int irefl, int iph, int nops, int nat, int iat0, int icen,
                   const m3d::vec3_sp& h, float s2, float& f2) {
    stfac_nd_kept(ipat, ihigh, irefl, iph, nops, nat, iat0, icen, h, s2, f2, nullptr);
}

void stfac_nd_kept(int ipat, int ihigh, int irefl, int iph, int nops, int nat, int iat0, int icen,
                   const m3d::vec3_sp& h, float s2, float& f2, const kept_reflection* given) {
    kept_terms_type& k = kept;
    const long slot = static_cast<long>(ihigh) - irefl;
    if (k.forced || k.ipat != ipat || k.iph != iph || k.iat0 != iat0 || k.nat != nat || k.nops != nops ||
        k.icen != icen || k.ihigh != ihigh || slot < 0 || slot >= k.nref) {
        stfac_nd(ipat, ihigh, irefl, iph, nops, nat, iat0, icen, h, s2, f2);
        return;
    }
    // The table's factors of the reflection's atoms (rows r0 + 1 .. r0 + nat,
    // their range checked once; the checked kernel, which names the table,
    // where it leaves the table) and the atoms' values as this evaluation's
    // begin_kept_terms copied them, which are the atoms' own.
    const long r0 = table_row(ihigh, irefl, nat, 0);
    const std::span<const float> column = sf_table.column(1);
    const long first = r0 + 1 - sf_table.lbound(1);
    if (nat > 0 && (first < 0 || first + nat > static_cast<long>(column.size()))) {
        stfac_nd(ipat, ihigh, irefl, iph, nops, nat, iat0, icen, h, s2, f2);
        return;
    }
    const float* const factors = column.data() + first;
    const std::size_t r = static_cast<std::size_t>(slot);
    const bool acentric = icen == 1;
    float* const record = k.records.data() + r * k.stride;
    long long made = 0;
    std::memcpy(&made, record + record_made, sizeof made);
    float* key = record + record_key;
    op_terms* ops = k.ops.data() + r * static_cast<std::size_t>(nops);
    const bool same_reflection = made != 0 && bits_of(key[0]) == bits_of(h(1)) && bits_of(key[1]) == bits_of(h(2)) &&
                                 bits_of(key[2]) == bits_of(h(3)) && bits_of(key[3]) == bits_of(s2);
    if (!same_reflection) {
        key[0] = h(1);
        key[1] = h(2);
        key[2] = h(3);
        key[3] = s2;
        operator_terms(iph, nops, h, ops);
    }
    float a1 = 0.0f, a2 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    for (int i = 1; i <= nat; ++i) {
        const std::size_t u = static_cast<std::size_t>(i - 1);
        float* t = record + record_terms + u * term_values;
        const float f = factors[u];
        if (!same_reflection || k.atom_changed[u] > made || bits_of(t[0]) != bits_of(f)) {
            const atom_part p = atom_terms(k.atoms[u], ops, nops, acentric, s2, f);
            ++terms_made_here;
            t[0] = f;
            t[1] = p.a1;
            t[2] = p.a2;
            t[3] = p.b1;
            t[4] = p.b2;
        }
        a1 += t[1];
        a2 += t[2];
        if (acentric) {
            b1 += t[3];
            b2 += t[4];
        }
    }
    std::memcpy(record + record_made, &k.evaluation, sizeof made);
    if (given != nullptr) combine_with(given->combination, given->a, given->b, a1, a2, b1, b2, f2);
    else combine_parts(ipat, irefl, iph, a1, a2, b1, b2, f2);
}

void stfac_modes_nd(int ipat, int ihigh, int irefl, int iph, int nops, int nat, int iat0, int icen,
                    const m3d::vec3_sp& h, float s2, float& f2) {
    f2 = 0.0f;
    if (iph < 1) return;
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
        qp::ifirst(1, iph) = 1;
    }
    const std::vector<float>& v = mp.x;
    kernel(ipat, ihigh, irefl, iph, nops, nat, iat0, icen, h, s2, f2, [&v](int i, int) {
        const std::size_t k = static_cast<std::size_t>(3 * (i - 1));
        return m3d::vec3_sp{v[k], v[k + 1], v[k + 2]};
    });
}

} // namespace qm_sim_anl
