// krsl_propagation_vectors: equivalence of propagation vectors, the little
// group and the star of k, the space group of G_k and its report.
#include "reflections/KRSL_Propagation_Vectors.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "math/KRSL_Math_General.h"
#include "reflections/KRSL_Reflections_Utilities.h"

namespace krsl_propagation_vectors {

namespace refl = krsl_reflections_utilities;
namespace symm = krsl_crystallographic_symmetry;

using krsl_text_records::format;
using krsl_text_records::fstring;
using krsl_text_records::write_line;

namespace {

// 48 is the largest order of a crystallographic point group, so neither the arms of a star nor the
// operators leading to one arm can exceed it.
constexpr long max_arms = 48;
constexpr long max_rows = 48;

vec3_sp minus(const vec3_sp& k) { return vec3_sp{-k(1), -k(2), -k(3)}; }

// The three components of a vector of the star in (3f8.4), each set off
// from the one before by a blank or its sign. A component of 100 or more
// (an arm k R of a k of 50 or more under a hexagonal operator such as
// -x+y) ran into its neighbour (98.7500100.7500), one of -100 or less was
// written as asterisks; such a component keeps its eight columns, a blank
// and seven with fewer decimals (' 100.750', ' -198.50').
std::string star_fields(float k1, float k2, float k3) {
    std::string text;
    for (const float c : {k1, k2, k3}) text += krsl_text_records::set_off_field(c, 8, 4);
    return text;
}

char lattice_char(std::string_view lattice) {
    // Leading blanks and lower case are accepted. An empty text gives a blank, which k_equiv
    // treats as an unknown lattice. The cast to unsigned char is needed because std::toupper is
    // undefined for negative values.
    const std::string s = krsl_text_records::adjustl(lattice);
    return s.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
}

bool centric(const space_group_type& g) { return g.centred != 1; }

// The operators k_star visits: the point group's representatives.
long visited_ops(const space_group_type& g) {
    // A centrosymmetric group has twice as many representatives as numops. The limit by the size
    // of the operator list keeps the loops of k_star inside it, and gives 0 when the list is not
    // allocated.
    const long n = centric(g) ? 2L * g.numops : g.numops;
    return std::min<long>(n, g.operators.allocated() ? g.operators.size() : 0);
}

} // namespace

// Two vectors are equivalent when they differ by a vector of the reciprocal lattice: the
// difference must be integral and also obey the reflection condition of the centring. An unknown
// lattice letter gives false, even for equal vectors.
bool k_equiv(const vec3_sp& k1, const vec3_sp& k2, std::string_view lattice) {
    vec3_sp d;
    for (long i = 1; i <= 3; ++i) d(i) = k1(i) - k2(i);
    if (!krsl_math_general::zbelongv(d)) return false;
    // The components passed the integer test only within a tolerance, so they are rounded, not
    // truncated: 0.9999 has to count as 1.
    const long m1 = std::lround(d(1)), m2 = std::lround(d(2)), m3 = std::lround(d(3));
    auto even = [](long x) { return x % 2 == 0; };
    switch (lattice_char(lattice)) {
    case 'P':
        return true;
    case 'A':
        return even(m2 + m3);
    case 'B':
        return even(m1 + m3);
    case 'C':
        return even(m1 + m2);
    case 'I':
        return even(m1 + m2 + m3);
    case 'F':
        return even(m2 + m3) && even(m1 + m3) && even(m1 + m2);
    case 'R':
        // The condition for the obverse setting. The remainder of a negative number may be
        // negative in C++, but it is zero exactly for the multiples of 3, so the test holds for
        // both signs; the same goes for even.
        return (-m1 + m2 + m3) % 3 == 0;
    default:
        return false;
    }
}

// For example, k = (1/2,1/2,1/2) gives the difference (1,1,1). That is a reciprocal lattice vector
// for P, but not for I, where the sum 3 is odd.
bool k_equiv_minus_k(const vec3_sp& k, std::string_view lattice) {
    // k - (-k) = 2k.
    return k_equiv(k, minus(k), lattice);
}

bool hk_equiv(const vec3_sp& h, const vec3_sp& k, const group_k_type& gk, std::optional<bool> friedel) {
    const space_group_type& g = gk.parent_group;
    // The sign change is allowed only on request, for a group whose centred code is not 2, and
    // when k is equivalent to -k.
    const bool fr = friedel.value_or(false) && g.centred != 2 && gk.k_equals_minus_k;
    const long nops = g.operators.allocated() ? g.operators.size() : 0;
    // Only the first gk_order entries are used, so operators added by the extension to -k do not
    // make two reflections equivalent. Entries outside the operator list are skipped.
    for (long i = 1; i <= std::min<long>(gk.gk_order, 192); ++i) {
        const long op = gk.op_index(i);
        if (op < 1 || op > nops) continue;
        const vec3_sp hh = refl::hr_r(h, g.operators(op).rot);
        if (refl::hkl_equalr(k, hh)) return true;
        if (fr && refl::hkl_equalr(k, minus(hh))) return true;
    }
    return false;
}

void k_star(const vec3_sp& k, const space_group_type& group, group_k_type& gk, bool extend) {
    // The result is cleared before the group is copied into it, so group must not refer to
    // gk.parent_group itself.
    gk = group_k_type{};
    // The counters are not local to this function, so each call has to reset them. They start at 1
    // because the first row of an arm is its representative operator.
    arm_counters.fill(1);
    gk.parent_group = group;
    const std::string lat(group.lattice_letter.view());
    // op_index is filled from both ends: G_k and its extension from the front, the representative
    // of arm s at 193 - s from the back. Arm 1 is at 192, arm 3 at 190 and arm 48 at 145, beyond
    // the 96 front entries.
    gk.op_index(1) = 1;
    gk.op_index(192) = 1;
    gk.gk_order = 1;
    gk.star_count = 1;
    for (long c = 1; c <= 3; ++c) gk.star(c, 1) = k(c);
    gk.k_equals_minus_k = true;
    const long n = visited_ops(group);
    if (!centric(group)) {
        gk.k_to_minus_k = false;
        for (long i = 2; i <= n; ++i)
            if (k_equiv(refl::hr_r(k, group.operators(i).rot), minus(k), lat)) {
                gk.k_to_minus_k = true;
                break;
            }
    } else {
        // With an inversion in the point group, -k is reached from any k, so no search is needed.
        gk.k_to_minus_k = true;
    }
    gk.k_equals_minus_k = k_equiv(minus(k), k, lat);
    // Each operator goes to one of three places: to G_k if it leaves k equivalent to itself, to
    // the arm it reproduces, or to a new arm that it then represents.
    for (long i = 2; i <= n; ++i) {
        const vec3_sp hv = refl::hr_r(k, group.operators(i).rot);
        if (k_equiv(hv, k, lat)) {
            // Room for G_k and its extension (96) in front of the arms' entries.
            if (gk.gk_order >= max_rows) continue;
            ++gk.gk_order;
            gk.op_index(gk.gk_order) = static_cast<int>(i);
            // The first column of coset_ops repeats the members of G_k, so write_group_k can list
            // arm 1 by the same loop as the other arms.
            gk.coset_ops(gk.gk_order, 1) = static_cast<int>(i);
            continue;
        }
        bool found = false;
        for (long j = 1; j <= gk.star_count; ++j) {
            const vec3_sp arm{gk.star(1, j), gk.star(2, j), gk.star(3, j)};
            if (!k_equiv(hv, arm, lat)) continue;
            found = true;
            if (arm_counters(j) < max_rows) {
                ++arm_counters(j);
                gk.coset_ops(arm_counters(j), j) = static_cast<int>(i);
            }
            break;
        }
        if (found || gk.star_count >= max_arms) continue;
        ++gk.star_count;
        const long s = gk.star_count;
        // The arm is stored as the operator produced it, without reduction by a reciprocal lattice
        // vector. Later comparisons therefore have to go through k_equiv.
        for (long c = 1; c <= 3; ++c) gk.star(c, s) = hv(c);
        gk.op_index(193 - s) = static_cast<int>(i);
        gk.coset_ops(1, s) = static_cast<int>(i);
    }
    // An extension exists only when -k lies in the star as a separate arm. The operators of that
    // arm are the ones that turn k into -k.
    if (!extend || gk.k_equals_minus_k || !gk.k_to_minus_k) return;
    long m = gk.gk_order;
    for (long j = 2; j <= gk.star_count; ++j) {
        const vec3_sp arm{gk.star(1, j), gk.star(2, j), gk.star(3, j)};
        if (!k_equiv(arm, minus(k), lat)) continue;
        for (long r = 1; r <= max_rows; ++r) {
            const int op = gk.coset_ops(r, j);
            // A zero marks the end of the arm's list, and the function returns since only one arm
            // is equivalent to -k. gk_order itself is not raised; readers find the added operators
            // at gk_order + 1 to 2 * gk_order.
            if (op == 0) return;
            if (m >= 2 * max_rows) return;
            gk.op_index(++m) = op;
        }
    }
}

void set_gk(const group_k_type& gk, space_group_type& group_out, bool extend) {
    group_out = space_group_type{};
    const space_group_type& g = gk.parent_group;
    const long nsym = g.op_symbols.allocated() ? g.op_symbols.size() : 0;
    std::vector<fstring<50>> gens;
    auto add = [&](long op) {
        if (op >= 1 && op <= nsym) gens.emplace_back(g.op_symbols(op));
    };
    // Every operator of G_k but the identity: set_spacegroup closes the set.
    for (long i = 2; i <= std::min<long>(gk.gk_order, 192); ++i) add(gk.op_index(i));
    // With gk_order 4 the added operators are entries 5 to 8. Entries still zero, as after k_star
    // without extend, are skipped. The limit 191 keeps out entry 192, which belongs to arm 1.
    if (extend && !gk.k_equals_minus_k)
        for (long i = gk.gk_order + 1; i <= std::min<long>(2L * gk.gk_order, 191); ++i)
            if (gk.op_index(i) != 0) add(gk.op_index(i));
    const std::string letter(g.lattice_letter.view());
    if (letter == "A") gens.emplace_back("x,y+1/2,z+1/2");
    if (letter == "B") gens.emplace_back("x+1/2,y,z+1/2");
    if (letter == "C") gens.emplace_back("x+1/2,y+1/2,z");
    // Two translations are enough for F, since their sum is (0,1/2,1/2) up to a whole translation.
    // Likewise, twice the R translation gives (1/3,2/3,2/3).
    if (letter == "F") {
        gens.emplace_back("x+1/2,y+1/2,z");
        gens.emplace_back("x+1/2,y,z+1/2");
    }
    if (letter == "I") gens.emplace_back("x+1/2,y+1/2,z+1/2");
    if (letter == "R") gens.emplace_back("x+2/3,y+1/3,z+1/3");
    // The group of the identity alone when nothing is listed.
    if (gens.empty()) gens.emplace_back("x,y,z");
    // The view refers to the storage of gens, so nothing may be added to gens between this line
    // and the end of the call below.
    const krsl_text_records::ctext_array_view view(gens.data(), static_cast<long>(gens.size()));
    symm::set_spacegroup(" ", group_out, view, static_cast<int>(gens.size()), "GEN");
}

void write_group_k(const group_k_type& gk, std::optional<int> unit) {
    const int lun = unit.value_or(6);
    const space_group_type& g = gk.parent_group;
    const std::string lat(g.lattice_letter.view());
    const vec3_sp k{gk.star(1, 1), gk.star(2, 1), gk.star(3, 1)};
    const long nops = g.operators.allocated() ? g.operators.size() : 0;
    const long nsym = g.op_symbols.allocated() ? g.op_symbols.size() : 0;
    auto symbol = [&](long op) { return op >= 1 && op <= nsym ? g.op_symbols(op).trimmed() : std::string(); };
    write_line(lun, "");
    write_line(lun, "      PROPAGATION VECTOR GROUP INFORMATION");
    write_line(lun, "      ====================================");
    write_line(lun, "");
    write_line(lun, " => The input propagation vector is: K=(" + star_fields(k(1), k(2), k(3)) + " )");
    if (gk.k_equals_minus_k)
        write_line(lun, " =>  K .. IS .. equivalent to -K, the extended little group is G(k) ");
    else if (gk.k_to_minus_k)
        write_line(lun, " =>  K .. IS NOT .. equivalent to -K, the extended little group is G(k,-k) ");
    else
        write_line(lun, " => -K .. IS NOT .. in the star of k, the extended little group is G(k,-k)=G(k) ");
    write_line(lun, " => The operators following the k-vectors constitute the co-set decomposition G[Gk]");
    write_line(lun, "    The list of equivalent k-vectors are also given on the right of operators.     ");
    // The second half of the doubled range is filled only by k_star with extend set, so the report
    // expects a gk made that way.
    const long n = std::min<long>(!gk.k_equals_minus_k && gk.k_to_minus_k ? 2L * gk.gk_order : gk.gk_order, 191);
    std::string rec = " => Numerals of the extended little group operators:  {";
    if (n < 2) {
        rec += format("(i3)", gk.op_index(1)) + "}";
    } else {
        for (long i = 1; i <= n; ++i) {
            rec += format("(i3)", gk.op_index(i)) + (i < n ? "," : " }");
            // A record is broken after 48 numerals, but not after the last one: with n = 96 there
            // is one break, after 48, and the closing brace stays with its numerals.
            if (i % 48 == 0 && i < n) {
                write_line(lun, rec);
                rec.clear();
            }
        }
    }
    write_line(lun, rec);
    write_line(lun, format("(a,i3,a)", " => The star of K is formed by the following ", gk.star_count, " vectors:"));
    write_line(lun, "");
    // The widest symbol sets the column width so that the arrows line up. The minimum of 1 keeps
    // the format from asking for a field of width zero.
    long w = 1;
    for (long i = 1; i <= std::min<long>(g.multiplicity, nsym); ++i)
        w = std::max<long>(w, static_cast<long>(symbol(i).size()));
    const std::string sym_fmt = "(a" + std::to_string(w) + ")";
    for (long j = 1; j <= std::min<long>(gk.star_count, max_arms); ++j) {
        const vec3_sp arm{gk.star(1, j), gk.star(2, j), gk.star(3, j)};
        std::string label = "k_" + std::to_string(j);
        label.resize(4, ' ');
        const std::string prefix = k_equiv(minus(k), arm, lat) ? "  Eqv. -K: " : std::string(11, ' ');
        const long o = gk.op_index(193 - j);
        write_line(lun, "");
        write_line(lun, prefix + label + " = (" + star_fields(arm(1), arm(2), arm(3)) + " )    Op: (" +
                            format("(i3)", o) + ") " + symbol(o));
        // The representative in row 1 is already on the arm's heading line, so the list starts at
        // row 2 and ends at the first zero.
        for (long r = 2; r <= max_rows; ++r) {
            const long op = gk.coset_ops(r, j);
            if (op == 0) break;
            vec3_sp kr;
            // The image is computed anew from k and not copied from the arm, so it may differ from
            // the arm by a reciprocal lattice vector.
            if (op >= 1 && op <= nops) kr = refl::hr_r(k, g.operators(op).rot);
            write_line(lun, std::string(49, ' ') + "Op: (" + format("(i3)", op) + ") " + format(sym_fmt, op <= nsym ? g.op_symbols(op) : fstring<50>()) +
                                "  -> ( " + star_fields(kr(1), kr(2), kr(3)) + " )");
        }
    }
    write_line(lun, "");
    write_line(lun, " => G_k has the following symmetry operators: ");
    write_line(lun, "");
    for (long i = 1; i <= std::min<long>(gk.gk_order, 192); ++i)
        write_line(lun, "    " + format("(i3)", i) + " SYMM(" + format("(i3)", gk.op_index(i)) + ") = " +
                            symbol(gk.op_index(i)));
    if (!gk.k_equals_minus_k && g.centred == 1) {
        write_line(lun, "");
        write_line(lun, " => The original space group is non-centrosymmetric and K is not equivalent to -K");
        write_line(lun, "    If the vector k=-K does not appear within the arm of the K-vector, the propagation");
        write_line(lun, "    vector k=-K should be included in applications where final vector components have ");
        write_line(lun, "    to be real values.   ");
        write_line(lun, "");
    }
}

} // namespace krsl_propagation_vectors
