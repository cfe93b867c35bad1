// krsl_rational_groups: multiplication tables and the subgroups they give,
// cosets, group predicates, and the subgroup searches of a space group.
#include <algorithm>
#include <string>
#include <vector>

#include "rational/KRSL_Rational_Groups.h"
#include "text_records/KRSL_Text_Records.h"

namespace krsl_rational_groups {

namespace ktr = krsl_text_records;
namespace ra = krsl_rational_arithmetic;

// ---- multiplication tables ---------------------------------------------------------------------

void get_multiplication_table(cvec_view<symm_oper_type> op, array2<std::int32_t>& table) {
    const long n = op.size();
    table.deallocate();
    // The zero fill is the mark for "product not in the list": an entry keeps it when no operator
    // matches below, and the subgroup routines refuse a table that holds one.
    table.allocate(1, n, 1, n, 0);
    // Row and column 1 are filled without multiplying, which takes op(1) to be the identity: 1
    // times j is j, and i times 1 is i. A list that starts with another operator would get a wrong
    // table.
    for (long j = 1; j <= n; ++j) table(1, j) = static_cast<std::int32_t>(j);
    for (long i = 1; i <= n; ++i) table(i, 1) = static_cast<std::int32_t>(i);
    if (n < 2) return;
    symm_oper_type p;
    p.mat.allocate(1, op(1).mat.size(1), 1, op(1).mat.size(2));
    for (long i = 2; i <= n; ++i) {
        for (long j = 2; j <= n; ++j) {
            // table(i, j) is the index of op(i) times op(j), in that order; the table need not be
            // symmetric, so the two factors must not be swapped.
            p = multiply_symm_oper(op(i), op(j));
            for (long k = 1; k <= n; ++k) {
                if (equal_symm_oper(p, op(k))) {
                    table(i, j) = static_cast<std::int32_t>(k);
                    break;
                }
            }
        }
    }
}

namespace {

bool member(std::int32_t x, cvec_view<std::int32_t> set) {
    for (long k = 1; k <= set.size(); ++k)
        if (set(k) == x) return true;
    return false;
}

bool all_members(cvec_view<std::int32_t> set1, cvec_view<std::int32_t> set2) {
    // An empty set1 gives true, since there is no entry that could be absent.
    for (long k = 1; k <= set1.size(); ++k)
        if (!member(set1(k), set2)) return false;
    return true;
}

// Whether every entry of a square table is an index 1..n.
bool complete_table(cmat_view<std::int32_t> table) {
    const long n = table.rows();
    // A table without rows and columns passes as complete, so a caller that needs at least one
    // element has to test for it separately.
    if (table.cols() != n) return false;
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i)
            if (table.u(i, j) < 1 || table.u(i, j) > n) return false;
    return true;
}

} // namespace

bool included_in_set(cvec_view<std::int32_t> set1, cvec_view<std::int32_t> set2) {
    // The entries are taken to be distinct. A repeated index counts in the size: {1, 1, 2} is
    // refused against {1, 2} although both its values are there.
    if (set1.size() > set2.size()) return false;
    return all_members(set1, set2);
}

bool equal_sets(cvec_view<std::int32_t> set1, cvec_view<std::int32_t> set2) {
    // With equal sizes and distinct entries, inclusion one way is enough for equality, and the
    // order of the entries does not matter: {1, 3, 2} equals {1, 2, 3}.
    if (set1.size() != set2.size()) return false;
    return all_members(set1, set2);
}

// Extends the ngen starting indices in elements to everything their products reach, and returns
// the number of entries in order. In a finite group closure under products is enough for a
// subgroup, since the powers of an element include its inverse and the identity. The starting
// indices should be distinct, because repeats are counted in order.
void get_group_from_table(std::int32_t ngen, vec_view<std::int32_t> elements, cmat_view<std::int32_t> table,
                          std::int32_t& order) {
    const long n = table.rows();
    order = 0;
    // The list must have room for all n indices, because the closure can grow to the whole group
    // and is written in place.
    if (table.cols() != n || ngen < 0 || ngen > n || elements.size() < n) {
        set_err_group(" Error in Get_Group_From_Table: the table is not square, or the list of elements is "
                      "shorter than the table or its start longer");
        return;
    }
    for (long k = 1; k <= ngen; ++k) {
        if (elements(k) < 1 || elements(k) > n) {
            set_err_group(" Error in Get_Group_From_Table: a starting element is not an index of the table");
            return;
        }
    }
    // done(a, b): the product of the elements at positions a and b formed;
    // in(v): v is among the elements so far.
    std::vector<char> done(static_cast<std::size_t>(n * n), 0);
    std::vector<char> in(static_cast<std::size_t>(n) + 1, 0);
    for (long k = 1; k <= ngen; ++k) in[static_cast<std::size_t>(elements(k))] = 1;
    std::int32_t m = ngen;
    for (;;) {
        // Only the elements present when a pass begins are paired in it. Take the cyclic group of
        // order 4 with index k for the power k - 1, started from {1, 2}: the first pass finds 2
        // times 2 = 3, the second 2 times 3 = 4, the third nothing new, and order is 4.
        const std::int32_t old = m;
        for (std::int32_t a = 1; a <= old; ++a) {
            for (std::int32_t b = 1; b <= old; ++b) {
                // The flags go by position in elements, not by index value. Positions never change
                // once filled, so a product formed in an earlier pass need not be looked up again.
                char& d = done[static_cast<std::size_t>((a - 1) * n + (b - 1))];
                if (d) continue;
                d = 1;
                const std::int32_t v = table(elements(a), elements(b));
                if (v < 1 || v > n) {
                    // An incomplete table (a product outside the list) has
                    // no closure.
                    set_err_group(" Error in Get_Group_From_Table: the table is incomplete (a product is not "
                                  "in the list)");
                    order = 0;
                    return;
                }
                if (in[static_cast<std::size_t>(v)]) continue;
                // Stops before elements(n + 1) would be written.
                if (m == n) { // cannot happen with a complete table
                    order = m;
                    return;
                }
                ++m;
                elements(m) = v;
                in[static_cast<std::size_t>(v)] = 1;
            }
        }
        // A pass that adds nothing has seen every pair of the present elements, so the set is
        // closed.
        if (m == old) break;
    }
    order = m;
}

// Lists the subgroups generated by one or two elements besides the identity, one to a column of
// sg, with the number of valid entries in orders. The whole group appears if two elements generate
// it; a subgroup that needs three is not found. The trivial group is counted only when the table
// has a single element.
void get_subgroups_from_table(cmat_view<std::int32_t> table, array2<std::int32_t>& sg, array1<std::int32_t>& orders,
                              std::int32_t& nsg) {
    const long n = table.rows();
    sg.deallocate();
    orders.deallocate();
    sg.allocate(1, n < 1 ? 1 : n, 1, max_table_subgroups, 0);
    orders.allocate(1, max_table_subgroups, 1);
    // Each slot starts as the trivial group, index 1 with order 1, so unused columns still hold a
    // valid subgroup.
    for (long s = 1; s <= max_table_subgroups; ++s) sg(1, s) = 1;
    nsg = 0;
    // Tested before any closure is built, so the calls of get_group_from_table below do not meet a
    // product outside the list.
    if (n < 1 || !complete_table(table)) {
        set_err_group(" Error in Get_Subgroups_From_Table: the multiplication table is not complete");
        return;
    }
    // For a table of one element the first slot already holds the answer; for a larger one the
    // count goes back to 0 before the search.
    nsg = 1;
    if (n < 2) return;
    nsg = 0;
    const mat_view<std::int32_t> cols(sg);
    // Builds the candidate of the generators into slot nsg + 1 and keeps it
    // unless it repeats a subgroup found before; false when the list is full.
    auto candidate = [&](std::initializer_list<std::int32_t> gens) {
        if (nsg >= max_table_subgroups) return false;
        const long s = nsg + 1;
        const vec_view<std::int32_t> col = cols.col(s);
        // The slot may still hold a repeated candidate, whose entries would otherwise remain after
        // the end of a shorter subgroup.
        for (long i = 1; i <= n; ++i) col(i) = 0;
        long k = 0;
        for (std::int32_t g : gens) col(++k) = g;
        std::int32_t order = 0;
        get_group_from_table(static_cast<std::int32_t>(k), col, table, order);
        orders(s) = order;
        // Just the first orders(t) entries of a column are compared, as the rest is zero fill. A
        // repeat returns true without raising nsg, so the search goes on and the next candidate
        // overwrites the slot.
        for (long t = 1; t < s; ++t) {
            if (equal_sets(cmat_view<std::int32_t>(sg).col(t).sub(1, orders(t)), col.sub(1, order))) return true;
        }
        nsg = static_cast<std::int32_t>(s);
        return true;
    };
    for (std::int32_t i = 2; i <= n; ++i)
        if (!candidate({1, i})) return;
    // Groups of order 2 and 3 are cyclic, so any element but the identity already gives the whole
    // group and pairs add nothing.
    if (n > 3) {
        for (std::int32_t i = 2; i <= n - 1; ++i)
            for (std::int32_t j = i + 1; j <= n; ++j)
                if (!candidate({1, i, j})) return;
    }
    // The slot of a dropped last candidate holds the trivial group again.
    if (nsg < max_table_subgroups) {
        const long s = nsg + 1;
        for (long i = 1; i <= n; ++i) sg(i, s) = i == 1 ? 1 : 0;
        orders(s) = 1;
    }
}

// ---- cosets and predicates ------------------------------------------------------------------------

namespace {

// The rotation block of op equals sign times the identity of its order.
bool rotation_is_scalar(const symm_oper_type& op, std::int64_t sign) {
    // The last row and column carry the translation and are left out, so the answer does not
    // depend on where the operator is located.
    const long s = op.mat.size(1) - 1;
    for (long j = 1; j <= s; ++j)
        for (long i = 1; i <= s; ++i)
            if (!(op.mat(i, j) == (i == j ? sign : 0))) return false;
    return true;
}

} // namespace

// The translation is ignored: an inversion through any point counts, as long as it comes without
// time reversal.
bool is_inversion_centre(const symm_oper_type& op) { return op.time_inv == 1 && rotation_is_scalar(op, -1); }

// The identity passes too, as its rotation block is the unit matrix; the translation is not looked
// at.
bool is_lattice_centring(const symm_oper_type& op) { return op.time_inv == 1 && rotation_is_scalar(op, 1); }

// Whether v is a lattice translation: integral itself, or equal to one of the first nlattr columns
// of lattr up to integers. With the column (1/2, 1/2, 0), v = (3/2, 1/2, 0) passes, because the
// differences are -1, 0 and 0.
bool is_lattice_vec(cvec_view<rational> v, cmat_view<rational> lattr, std::int32_t nlattr) {
    if (ra::isinteger_rational_vector(v)) return true;
    const long m = v.size();
    if (lattr.rows() < m) return false;
    for (long k = 1; k <= nlattr && k <= lattr.cols(); ++k) {
        bool integral = true;
        for (long i = 1; i <= m && integral; ++i)
            integral = ra::isinteger_rational_scalar(ra::rational_simplify(lattr(i, k) - v(i)));
        if (integral) return true;
    }
    return false;
}

// Compares the operators themselves, in any order. Both groups are taken to have the identity
// first, so the loops begin at 2. With equal multiplicities and no repeated operators, finding
// each operator of g1 in g2 is enough. The same group in another setting does not compare equal.
bool equal_group(const group_type& g1, const group_type& g2) {
    if (g1.multip != g2.multip) return false;
    for (std::int32_t i = 2; i <= g1.multip; ++i) {
        bool found = false;
        for (std::int32_t j = 2; j <= g2.multip && !found; ++j) found = equal_symm_oper(g1.op(i), g2.op(j));
        if (!found) return false;
    }
    return true;
}

// Gives one operator index of g for each coset j h other than h itself. For a cyclic g of order 4
// with h = {1, 3}, j = 2 is taken and its product with operator 3 marks 4 as covered; 3 is in h
// and 4 is skipped, so the result is {2}.
void get_cosets(const group_type& g, const group_type& h, array1<std::int32_t>& cosets) {
    cosets.deallocate();
    const std::int32_t n = g.multip;
    std::vector<std::int32_t> rep;
    std::vector<char> covered(static_cast<std::size_t>(n > 0 ? n : 0) + 1, 0);
    std::vector<std::string> hsymb;
    // Membership in h is decided by the text of the symbols, so both groups must have theirs
    // written in the same form.
    for (std::int32_t k = 2; k <= h.multip; ++k) hsymb.push_back(h.symb_op(k).trimmed());
    for (std::int32_t j = 2; j <= n; ++j) {
        if (covered[static_cast<std::size_t>(j)]) continue;
        const std::string opsymb = g.symb_op(j).trimmed();
        bool in_h = false;
        for (const std::string& s : hsymb) {
            if (s == opsymb) {
                in_h = true;
                break;
            }
        }
        if (in_h) continue;
        rep.push_back(j);
        bool inversion = false;
        // The product with the identity of h is j itself, already recorded, so the loop starts at
        // 2.
        for (std::int32_t k = 2; k <= h.multip; ++k) {
            const symm_oper_type p = multiply_symm_oper(g.op(j), h.op(k));
            for (std::int32_t q = 2; q <= n; ++q) {
                if (!equal_symm_oper(p, g.op(q))) continue;
                covered[static_cast<std::size_t>(q)] = 1;
                if (!inversion && is_inversion_centre(g.op(q))) {
                    inversion = true;
                    // A pure inversion centre is preferred as the representative: the first one
                    // met among the products replaces j, and the flag keeps later ones from
                    // replacing it again.
                    rep.back() = q;
                }
                break;
            }
        }
    }
    cosets.allocate(1, static_cast<long>(rep.size()));
    for (std::size_t k = 0; k < rep.size(); ++k) cosets(static_cast<long>(k) + 1) = rep[k];
}

// ---- subgroup searches -------------------------------------------------------------------------------

namespace {

// The candidate in subgroups(nsg + 1), kept unless its construction failed,
// its index differs from sub_index (when asked), or it repeats a subgroup
// kept before.
void keep_candidate(const spg_type& spg, vec_view<spg_type> subgroups, std::int32_t& nsg,
                    std::optional<std::int32_t> sub_index) {
    // A rejected candidate stays in its slot, as only nsg decides what is kept. The next candidate
    // overwrites it, and entries after nsg have no meaning for the caller.
    const long s = nsg + 1;
    const spg_type& c = subgroups(s);
    if (err_group || c.multip < 1) return;
    // The index is the quotient of the multiplicities: 16 operators against 4 give 4. This cheap
    // test comes before the comparison of operators.
    if (sub_index && spg.multip / c.multip != *sub_index) return;
    for (long t = 1; t < s; ++t)
        if (equal_group(subgroups(t), c)) return;
    nsg = static_cast<std::int32_t>(s);
}

// The symbols of the pure centring translations, the first operator of each
// centring block (operator 1 + t m, m the operators before the first block).
std::vector<std::string> centring_generators(const spg_type& spg) {
    // An inversion centre doubles the block that precedes the first centring block. With numops =
    // 4 and num_lat = 1 the translation is operator 5 without a centre and operator 9 with one.
    // This holds only while the group lists its operators in that order.
    const std::int32_t m = spg.centred == 1 ? spg.numops : 2 * spg.numops;
    std::vector<std::string> gen_lat;
    for (std::int32_t t = 1; t <= spg.num_lat; ++t) {
        const std::int32_t k = 1 + t * m;
        if (k > spg.multip) break;
        gen_lat.push_back(spg.symb_op(k).trimmed());
    }
    return gen_lat;
}

void reset(vec_view<spg_type> subgroups) {
    for (long k = 1; k <= subgroups.size(); ++k) subgroups(k) = spg_type{};
}

} // namespace

// Builds subgroups from single operators and pairs of the first numops, then joins the inversion
// centre and the centring translations to those already kept. Each stage reads the results of the
// one before it, so their order matters.
void get_subgroups(const spg_type& spg, vec_view<spg_type> subgroups, std::int32_t& nsg,
                   std::optional<std::int32_t> sub_index, array2<std::int32_t>* membership) {
    reset(subgroups);
    nsg = 0;
    const long capacity = subgroups.size();
    const std::vector<std::string> gen_lat = centring_generators(spg);
    // Each candidate in turn; false once the list is full.
    auto from_symbols = [&](const std::vector<std::string>& gens) {
        if (nsg >= capacity) return false;
        group_constructor_gen(gens, subgroups(nsg + 1));
        // The index is not tested yet, since a subgroup of another index can lead to a wanted one:
        // in a group of 8, a subgroup of 2 has index 4, but joined with the inversion it may have
        // 4 operators and index 2.
        keep_candidate(spg, subgroups, nsg, std::nullopt);
        return true;
    };
    auto from_string = [&](const std::string& gens) {
        if (nsg >= capacity) return false;
        group_constructor_string(gens, subgroups(nsg + 1));
        keep_candidate(spg, subgroups, nsg, std::nullopt);
        return true;
    };
    for (std::int32_t e = 2; e <= spg.numops; ++e)
        if (!from_symbols({spg.symb_op(e).trimmed()})) return;
    for (std::int32_t i = 2; i <= spg.numops - 1; ++i)
        for (std::int32_t j = i + 1; j <= spg.numops; ++j)
            if (!from_symbols({spg.symb_op(i).trimmed(), spg.symb_op(j).trimmed()})) return;
    if (spg.centred != 1 && nsg >= 1 && spg.numops + 1 <= spg.multip) {
        const std::string inversion = spg.symb_op(spg.numops + 1).trimmed();
        // The count is frozen because from_string raises nsg; otherwise the new subgroups would be
        // joined with the inversion again.
        const std::int32_t kept = nsg;
        for (std::int32_t i = 1; i <= kept; ++i)
            if (!from_string(ktr::trim(subgroups(i).generators_list) + ";" + inversion)) return;
    }
    // Each centring translation joins every subgroup kept when its pass
    // begins (among them those with the translations before it).
    for (const std::string& lat : gen_lat) {
        const std::int32_t kept = nsg;
        for (std::int32_t i = 1; i <= kept; ++i)
            if (!from_string(ktr::trim(subgroups(i).generators_list) + ";" + lat)) return;
    }
    if (membership != nullptr) {
        membership->deallocate();
        membership->allocate(1, spg.multip < 1 ? 0 : spg.multip, 1, nsg, 0);
        // Operator i is in subgroup j when its symbol is among those of the
        // subgroup, wherever the subgroup lists it: the closure of a
        // subgroup orders its operators by their words in its generators,
        // not as the main group does.
        for (std::int32_t j = 1; j <= nsg; ++j) {
            const spg_type& sub = subgroups(j);
            std::vector<std::string> symbols;
            symbols.reserve(static_cast<std::size_t>(sub.multip > 0 ? sub.multip : 0));
            for (std::int32_t q = 1; q <= sub.multip; ++q) symbols.push_back(sub.symb_op(q).trimmed());
            // Sorted because the binary search below needs it; the order of the symbols carries no
            // meaning here.
            std::sort(symbols.begin(), symbols.end());
            for (std::int32_t i = 1; i <= spg.multip; ++i)
                if (std::binary_search(symbols.begin(), symbols.end(), spg.symb_op(i).trimmed())) (*membership)(i, j) = 1;
        }
    }
    if (sub_index) {
        // Matches are gathered in a separate list and then written back from slot 1, keeping their
        // order.
        std::vector<spg_type> kept;
        for (std::int32_t j = 1; j <= nsg; ++j)
            if (subgroups(j).multip > 0 && spg.multip / subgroups(j).multip == *sub_index)
                kept.push_back(subgroups(j));
        for (std::size_t k = 0; k < kept.size(); ++k) subgroups(static_cast<long>(k) + 1) = std::move(kept[k]);
        nsg = static_cast<std::int32_t>(kept.size());
    }
}

// Works from the generators stored with the group instead of its operators. The candidates are
// texts fixed in advance, so none depends on which others were kept.
void get_subgroups_subgen(const spg_type& spg, vec_view<spg_type> subgroups, std::int32_t& nsg,
                          std::optional<std::int32_t> sub_index) {
    reset(subgroups);
    if (ktr::trim(spg.generators_list).empty()) {
        set_err_group(" A list of the generators of the main group is needed!");
        return;
    }
    const bool centric = spg.centred != 1 && spg.numops + 1 <= spg.multip;
    symm_oper_type inversion;
    if (centric) inversion = spg.op(spg.numops + 1);
    const std::vector<std::string> gen_lat = centring_generators(spg);
    std::int32_t d = 0, ngen = 0;
    array1<fstring<80>> gens("gens");
    get_operators_from_string(spg.generators_list, d, ngen, gens);
    std::vector<std::string> g;
    for (std::int32_t k = 1; k <= ngen; ++k) {
        const fstring<80> gen_aux = gens(k);
        const symm_oper_type op = operator_from_symbol(gen_aux.view());
        // Generators that are pure inversions or translations are left out, as are those that
        // cannot be read. Centring translations come back through gen_lat, and the inversion
        // through the products below.
        if (err_group || is_inversion_centre(op) || is_lattice_centring(op)) continue;
        g.push_back(gen_aux.trimmed());
        // Each generator is offered with and without the inversion, so that subgroups lacking the
        // centre are reached. A candidate with both forms contains the centre, because the inverse
        // of one times the other is the inversion.
        if (centric) g.push_back(symbol_operator(multiply_symm_oper(op, inversion)).trimmed());
    }
    // The candidate texts: triples, pairs, singles, then each of them with
    // each centring translation (the list sized by what it holds).
    std::vector<std::string> cand;
    const std::size_t k = g.size();
    // Bounds are written as a + 2 < k because k is unsigned: k - 2 would wrap to a huge number for
    // fewer than two generators. Four generators give 4 triples, 6 pairs and 4 singles.
    for (std::size_t a = 0; a + 2 < k; ++a)
        for (std::size_t b = a + 1; b + 1 < k; ++b)
            for (std::size_t c = b + 1; c < k; ++c) cand.push_back(g[a] + ";" + g[b] + ";" + g[c]);
    for (std::size_t a = 0; a + 1 < k; ++a)
        for (std::size_t b = a + 1; b < k; ++b) cand.push_back(g[a] + ";" + g[b]);
    for (std::size_t a = 0; a < k; ++a) cand.push_back(g[a]);
    // Fixes the number of texts without a translation, so each translation joins just those: 14
    // texts and one translation make 28, and no candidate gets two translations.
    const std::size_t l0 = cand.size();
    for (const std::string& lat : gen_lat)
        for (std::size_t c = 0; c < l0; ++c) cand.push_back(cand[c] + ";" + lat);
    nsg = 0;
    const long capacity = subgroups.size();
    for (const std::string& text : cand) {
        if (nsg >= capacity) return;
        group_constructor_string(text, subgroups(nsg + 1));
        // The index can be tested at once here, because no later candidate is built from a kept
        // subgroup.
        keep_candidate(spg, subgroups, nsg, sub_index);
    }
}

} // namespace krsl_rational_groups
