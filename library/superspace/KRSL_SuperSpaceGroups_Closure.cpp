// krsl_superspacegroups: products of superspace operators, the closure of a
// set of operators into a group with its multiplication table, and the
// superspace group of a list of generators.
#include <algorithm>
#include <string>
#include <vector>

#include "superspace/KRSL_SuperSpaceGroups.h"

namespace krsl_superspacegroups {

namespace ktr = krsl_text_records;
namespace ra = krsl_rational_arithmetic;
namespace rgr = krsl_rational_groups;

// Multiplies superspace operators, closes a set of them under that product, and derives a group's
// data from its generators. gen_group closes an array in place: it forms the missing products with
// multiply_ssg_symop and looks them up with same_operator. gen_ssgroup leaves the closure to the
// rational-groups library, then reads the inversion centre, the centring translations and the
// magnetic type off the finished operator list. Both reset err_ssg and err_ssg_mess on entry and
// report failure through them, so a caller tests the flag after each call. Both treat operator 1
// as the identity.
ssym_oper_type multiply_ssg_symop(const ssym_oper_type& op1, const ssym_oper_type& op2) {
    ssym_oper_type p;
    p.mat = ra::rational_matmul_matmat(op1.mat, op2.mat);
    const long n = p.mat.size(1);
    // Translations sit in the last column and are brought into the range 0 to 1, 1 excluded.
    // Operators that differ by a whole lattice vector then compare equal, which keeps the closure
    // finite: 3/4 + 1/2 = 5/4 becomes 1/4, and a remainder of -1/4 is lifted to 3/4.
    for (long i = 1; i <= n - 1; ++i) {
        rational t = ra::rational_mod_int(p.mat(i, n), 1);
        while (t < 0) t = t + 1;
        p.mat(i, n) = t;
    }
    p.time_inv = op1.time_inv * op2.time_inv;
    p.dt = 0;
    return p;
}

namespace {

// The comparison is exact and includes the time inversion, so an operator and its primed twin
// count as two elements.
bool same_operator(const ssym_oper_type& a, const ssym_oper_type& b) {
    return a.time_inv == b.time_inv && ra::equal_rational_matrix(a.mat, b.mat);
}

} // namespace

// The size of op is the largest order the closure may reach. The first ngen places hold the
// starting operators, later ones are overwritten, and on return the first multip places hold the
// result.
void gen_group(std::int32_t ngen, array1<ssym_oper_type>& op, std::int32_t& multip, array2<std::int32_t>* table) {
    err_ssg = false;
    err_ssg_mess.clear();
    // Freed before the early return, so an empty input leaves no old table behind.
    if (table) table->deallocate();
    const long n = op.allocated() ? op.size() : 0;
    multip = 0;
    if (n == 0 || ngen < 1) return;
    const long lo = op.lbound();
    const auto at = [&](long k) -> ssym_oper_type& { return op(lo + k - 1); };
    std::vector<char> done(static_cast<std::size_t>(n * n), 0);
    std::vector<std::int32_t> tab(static_cast<std::size_t>(n * n), 0);
    const auto idx = [n](long i, long j) { return static_cast<std::size_t>((i - 1) + n * (j - 1)); };
    // Products with operator 1 are entered without being computed, which is right only when op
    // holds the identity in first place; this is a precondition and is not checked.
    for (long j = 1; j <= n; ++j) {
        done[idx(1, j)] = done[idx(j, 1)] = 1;
        tab[idx(1, j)] = static_cast<std::int32_t>(j);
        tab[idx(j, 1)] = static_cast<std::int32_t>(j);
    }
    long m = std::min<long>(ngen, n);
    bool stopped = false;
    bool grew = true;
    while (grew && !stopped) {
        grew = false;
        // A pass combines only the operators known at its start, and later passes pick up the new
        // ones. From the identity and a fourfold rotation, pass 1 adds the twofold one (m = 3),
        // pass 2 the inverse fourfold one (m = 4), and pass 3 adds nothing, which ends the loop.
        const long m0 = m;
        for (long i = 1; i <= m0 && !stopped; ++i) {
            for (long j = 1; j <= m0 && !stopped; ++j) {
                if (done[idx(i, j)]) continue;
                ssym_oper_type p = multiply_ssg_symop(at(i), at(j));
                done[idx(i, j)] = 1;
                long k = 0;
                // The search runs to the current m, not m0, so a product already added in this
                // pass is not stored twice.
                for (long q = 1; q <= m && k == 0; ++q)
                    if (same_operator(at(q), p)) k = q;
                if (k == 0) {
                    if (m + 1 > n) {
                        // No room for the new product: the closure ends here.
                        done[idx(i, j)] = 0;
                        stopped = true;
                        break;
                    }
                    ++m;
                    at(m) = std::move(p);
                    k = m;
                    grew = true;
                }
                tab[idx(i, j)] = static_cast<std::int32_t>(k);
            }
        }
    }
    // A closure that runs to its end has tried each pair, so a gap remains only after an early
    // stop.
    bool complete = true;
    for (long i = 1; i <= m && complete; ++i)
        for (long j = 1; j <= m && complete; ++j)
            if (!done[idx(i, j)]) complete = false;
    if (!complete)
        set_err_ssg("Table of SSG operators not exhausted! Increase the expected order of the group!");
    if (stopped)
        set_err_ssg(ktr::format("(a,i5,a)", "Max_Order (", static_cast<int>(n),
                                ") reached! The provided generators may not form a group!"));
    // Set after an error too, where it counts the operators found so far.
    multip = static_cast<std::int32_t>(m);
    if (table) {
        // Entry (i, j) is the index of op(i) times op(j); 0 marks a pair that was not resolved.
        table->allocate(1, m, 1, m, 0);
        for (long i = 1; i <= m; ++i)
            for (long j = 1; j <= m; ++j) (*table)(i, j) = tab[idx(i, j)];
    }
}

namespace {

// Tests the square block without the last row and column against diagonal times the unit matrix.
// The translation is ignored, so +1 finds pure translations and -1 finds inversions, internal
// coordinates included.
bool rotation_is(cmat_view<rational> m, std::int64_t diagonal) {
    const long n = m.rows();
    for (long i = 1; i <= n - 1; ++i)
        for (long j = 1; j <= n - 1; ++j)
            if (m(i, j) != ra::make_rational(i == j ? diagonal : 0, 1)) return false;
    return true;
}

} // namespace

void gen_ssgroup(std::int32_t ngen, const array1<symm_oper_type>& gen, superspacegroup_type& ssg,
                 std::optional<std::string_view> style, array2<std::int32_t>* table) {
    reset_ssg(ssg);
    err_ssg = false;
    err_ssg_mess.clear();
    if (table) table->deallocate();
    if (ngen < 1 || !gen.allocated() || gen.size() < ngen) {
        set_err_ssg(" => ERROR !  no generators given for the superspace group");
        return;
    }
    const long lo = gen.lbound();
    const long n = gen(lo).mat.size(1);
    ssg.standard_setting = false;
    // The order counts three ordinary coordinates, the internal ones and the translation column: n
    // = 5 means one modulation vector.
    ssg.nk = static_cast<std::int32_t>(n - 4);
    constexpr std::int32_t work_size = 4096;
    array1<symm_oper_type> work("work");
    rgr::allocate_operators(static_cast<std::int32_t>(n), work_size, work);
    long identity_at = 0;
    for (long k = 1; k <= ngen && identity_at == 0; ++k)
        if (ra::equal_rational_matrix(gen(lo + k - 1).mat, rgr::identity_matrix)) identity_at = k;
    // Generators go in from place 2, since place 1 stands for the identity.
    long nw = 1;
    for (long k = 1; k <= ngen; ++k) {
        if (k == identity_at) continue;
        const symm_oper_type& g = gen(lo + k - 1);
        if (g.mat.size(1) != n || g.mat.size(2) != n) {
            set_err_ssg(" => ERROR !  the generators are not all of the same order");
            ssg.standard_setting = false;
            return;
        }
        if (nw >= work_size) break;
        ++nw;
        work(nw) = g;
    }
    std::int32_t multip = 0;
    rgr::get_group_from_generators(static_cast<std::int32_t>(nw), work, multip, table);
    if (rgr::err_group) {
        set_err_ssg(rgr::err_group_mess.trimmed());
        ktr::write_line(6, " => ERROR !  " + err_ssg_mess.trimmed());
        return;
    }
    ssg.op.allocate(1, multip);
    ssg.symb_op.allocate(1, multip);
    ssg.centre_coord.allocate(1, n - 1, ra::make_rational(0, 1));
    for (long k = 1; k <= multip; ++k) ssg.op(k) = work(k);
    ssg.multip = multip;
    const std::string sty = style ? ktr::trim(*style) : std::string("x1x2x3");
    for (long k = 1; k <= multip; ++k)
        rgr::get_symb_op_from_mat(ssg.op(k).mat, ssg.symb_op(k), sty, ssg.op(k).time_inv);
    // Inversion centre.
    ssg.centre = "Acentric";
    ssg.centred = 1;
    for (long k = 2; k <= multip; ++k) {
        const symm_oper_type& o = ssg.op(k);
        if (o.time_inv != 1 || !rotation_is(o.mat, -1)) continue;
        bool at_origin = true;
        for (long i = 1; i <= n - 1; ++i)
            if (o.mat(i, n).numerator != 0) at_origin = false;
        // An inversion takes x to t - x and so fixes x = t/2: a translation of 1/2 puts the centre
        // at 1/4. The codes in centred are 1 for no centre, 2 for a centre at the origin and 0 for
        // one elsewhere.
        if (at_origin) {
            ssg.centre = "Centric with centre at origin";
            ssg.centred = 2;
        } else {
            ssg.centre = "Centric with centre NOT at origin";
            ssg.centred = 0;
            for (long i = 1; i <= n - 1; ++i) ssg.centre_coord(i) = o.mat(i, n) / 2;
        }
        break;
    }
    // Centring and anti-centring translations.
    std::vector<long> lat, alat;
    bool primed = false, grey = false;
    for (long k = 2; k <= multip; ++k) {
        const symm_oper_type& o = ssg.op(k);
        // Noted before the rotation test, so that a primed rotation or mirror counts towards type
        // 3.
        if (o.time_inv == -1) primed = true;
        if (!rotation_is(o.mat, 1)) continue;
        if (o.time_inv == 1) {
            lat.push_back(k);
        } else {
            bool zero = true;
            for (long i = 1; i <= n - 1; ++i)
                if (o.mat(i, n).numerator != 0) zero = false;
            if (zero)
                grey = true; // time reversal alone
            else
                alat.push_back(k);
        }
    }
    ssg.num_lat = static_cast<std::int32_t>(lat.size());
    ssg.num_alat = static_cast<std::int32_t>(alat.size());
    // The magnetic type: 2 with time reversal alone, 4 with anti-translations,
    // 3 with primed operators otherwise, 1 without time reversal.
    if (grey)
        ssg.mag_type = 2;
    else if (!alat.empty())
        ssg.mag_type = 4;
    else
        ssg.mag_type = primed ? 3 : 1;
    if (!alat.empty()) {
        ssg.alat_tr.allocate(1, n - 1, 1, static_cast<long>(alat.size()));
        for (std::size_t a = 0; a < alat.size(); ++a)
            for (long i = 1; i <= n - 1; ++i) ssg.alat_tr(i, static_cast<long>(a) + 1) = ssg.op(alat[a]).mat(i, n);
    }
    if (!lat.empty()) {
        ssg.spg_lat = "X";
        ssg.lat_tr.allocate(1, n - 1, 1, static_cast<long>(lat.size()));
        for (std::size_t a = 0; a < lat.size(); ++a)
            for (long i = 1; i <= n - 1; ++i) ssg.lat_tr(i, static_cast<long>(a) + 1) = ssg.op(lat[a]).mat(i, n);
    }
}

} // namespace krsl_superspacegroups
