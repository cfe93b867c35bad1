// krsl_rational_groups: groups closed from their generators (the generator
// check, the closure by products and the two constructors).
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "rational/KRSL_Rational_Groups.h"
#include "text_records/KRSL_Text_Records_Format.h"

namespace krsl_rational_groups {

namespace ra = krsl_rational_arithmetic;
namespace ktr = krsl_text_records;

namespace {

void max_order_reached(long n) {
    set_err_group(ktr::format("(a,i5,a)", "Max_Order (", static_cast<std::int32_t>(n),
                              ") reached! The provided generators may not form a group!"));
}

// A square table of positions that grows with the group (the product
// table of the closure, kept only when the caller asks for it).
class growing_table {
public:
    void reserve_side(long side) {
        if (side <= side_) return;
        long s = std::max<long>(side_ * 2, 64);
        while (s < side) s *= 2;
        std::vector<std::int32_t> v(static_cast<std::size_t>(s * s), 0);
        for (long j = 0; j < side_; ++j)
            for (long i = 0; i < side_; ++i) v[static_cast<std::size_t>(i + s * j)] = at(i + 1, j + 1);
        v_.swap(v);
        side_ = s;
    }
    std::int32_t& at(long i, long j) { return v_[static_cast<std::size_t>((i - 1) + side_ * (j - 1))]; }

private:
    std::vector<std::int32_t> v_;
    long side_ = 0;
};

// The elements found so far by a hash of their values, so that a product is
// compared only with the elements of its hash (the first equal element is
// the one a search through the whole list would meet first).  A hash needs
// the value of every element: an element with a zero denominator, which
// has none, switches the index off and every search goes through the list.
class element_index {
public:
    void add(const symm_oper_type& op, long position) {
        std::uint64_t h = 0;
        if (usable_ && !hash(op, h)) usable_ = false;
        if (usable_) positions_.emplace(h, position);
    }
    // The first position k <= nt with ops[k-1] equal to p; nt + 1 when none.
    long find(const symm_oper_type& p, const std::vector<symm_oper_type>& ops, long nt) const {
        std::uint64_t h = 0;
        if (!usable_ || !hash(p, h)) {
            long k = 1;
            while (k <= nt && !equal_symm_oper(p, ops[static_cast<std::size_t>(k - 1)])) ++k;
            return k;
        }
        long best = nt + 1;
        const auto range = positions_.equal_range(h);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second < best && equal_symm_oper(p, ops[static_cast<std::size_t>(it->second - 1)])) best = it->second;
        return best;
    }

private:
    // A hash of the reduced elements and the time inversion; false when an
    // element has a zero denominator.
    static bool hash(const symm_oper_type& op, std::uint64_t& h) {
        h = static_cast<std::uint64_t>(op.time_inv) * 0x9e3779b97f4a7c15ULL;
        const rational* e = op.mat.data();
        for (long k = 0; k < op.mat.size(); ++k) {
            if (e[k].denominator == 0) return false;
            rational r = e[k];
            if (r.denominator != 1 && !ra::detail::reduce64(e[k].numerator, e[k].denominator, r)) return false;
            h = (h ^ static_cast<std::uint64_t>(r.numerator)) * 0x100000001b3ULL;
            h = (h ^ static_cast<std::uint64_t>(r.denominator)) * 0x100000001b3ULL;
        }
        return true;
    }
    std::unordered_multimap<std::uint64_t, long> positions_;
    bool usable_ = true;
};

enum class closure { closed, full, overflow };

// The closure by products (close_group below watches it for overflow).
closure close_products(std::vector<symm_oper_type>& ops, long capacity, growing_table* table) {
    const long ngen = static_cast<long>(ops.size());
    const long d = ops[0].mat.size(1);
    for (long i = 1; i <= ngen; ++i) {
        symm_oper_type& g = ops[static_cast<std::size_t>(i - 1)];
        g.dt = rotation_determinant_sign(g.mat);
    }
    symm_oper_type p;
    p.mat.allocate(1, d, 1, d);
    element_index index;
    for (long k = 1; k <= ngen; ++k) index.add(ops[static_cast<std::size_t>(k - 1)], k);
    long nt = ngen, done = 1; // pairs (i, j) with i, j <= done are formed
    const auto set_table = [&](long i, long j, long k) {
        if (!table) return;
        table->reserve_side(std::max(i, j));
        table->at(i, j) = static_cast<std::int32_t>(k);
    };
    if (table) {
        table->reserve_side(nt);
        for (long k = 1; k <= nt; ++k) {
            set_table(1, k, k);
            set_table(k, 1, k);
        }
    }
    for (;;) {
        const long m = nt;
        for (long i = 1; i <= m; ++i)
            for (long j = 1; j <= m; ++j) {
                if (i == 1 || j == 1) continue;
                if (i <= done && j <= done) continue;
                multiply_symm_oper_into(ops[static_cast<std::size_t>(i - 1)], ops[static_cast<std::size_t>(j - 1)], p);
                const long k = index.find(p, ops, nt);
                if (k > nt) {
                    if (nt == capacity) return closure::full;
                    if (ra::err_rational) return closure::overflow;
                    ops.push_back(p);
                    ++nt;
                    index.add(p, nt);
                    set_table(1, nt, nt);
                    set_table(nt, 1, nt);
                }
                set_table(i, j, k);
            }
        done = m;
        if (nt == m) return closure::closed;
    }
}

// The closure of ops (ops[0] the identity, then the generators) by
// products, appending every new element; at most capacity elements.  The
// pairs formed in a pass are those with a factor added by the pass before
// (the earlier pairs are done), the products with the identity never.
// full when one more element would not fit; overflow when a product left
// the 64-bit fractions (err_rational says which).
closure close_group(std::vector<symm_oper_type>& ops, long capacity, growing_table* table) {
    const bool earlier = ra::err_rational;
    ra::err_rational = false;
    const closure c = close_products(ops, capacity, table);
    const bool overflow = ra::err_rational;
    ra::err_rational = earlier || overflow;
    return overflow ? closure::overflow : c;
}

void closure_failed(closure c, long capacity) {
    if (c == closure::full)
        max_order_reached(capacity);
    else
        set_err_group("Error in the closure of the generators: " + ra::err_rational_mess.trimmed());
}

// The retained generators of a list: their symbols and operators.
struct retained_type {
    std::vector<std::string> symbols;
    std::vector<symm_oper_type> ops;
};

} // namespace

// ---- generator check ------------------------------------------------------------------------

void check_generators(ctext_array_view gen, array1<fstring<80>>& ordered_gen) {
    ordered_gen.deallocate();
    err_group = false;
    std::int32_t d = 0;
    retained_type kept;
    symm_oper_type op;
    for (long k = 1; k <= gen.size(); ++k) {
        const std::string_view symb = ktr::trim_view(gen.get(k));
        if (symb.empty()) continue;
        const std::int32_t dk = get_dimension(symb);
        if (d == 0) {
            d = dk;
        } else if (dk != d) {
            set_err_group("Error in Check_Generators. Generators of different dimensions.");
            return;
        }
        if (d < 4) {
            set_err_group("Error in Check_Generators. Dimension must be at least 4 (3+1)");
            return;
        }
        if (d > max_order) {
            set_err_group("Error in Check_Generators. Dimension must be at most 11 (ten coordinates)");
            return;
        }
        if (identity_matrix.size(1) != d || !identity_matrix.allocated()) set_identity_matrix(d);
        if (symb.size() > 80) {
            detail::refuse_long_generator(symb, 80);
            return;
        }
        op.mat.deallocate();
        op.mat.allocate(1, d, 1, d);
        get_mat_from_symb_op(symb, op.mat, &op.time_inv);
        if (err_group) return;
        reduced_translation(op.mat);
        if (op.time_inv == 1 && ra::equal_rational_matrix(op.mat, identity_matrix)) continue;
        const bool repeated = std::any_of(kept.ops.begin(), kept.ops.end(),
                                          [&](const symm_oper_type& o) { return equal_symm_oper(o, op); });
        if (repeated) continue;
        kept.ops.push_back(op);
        kept.symbols.emplace_back(symb);
    }
    if (kept.symbols.empty()) {
        if (gen.size() == 0 || ktr::len_trim(gen.get(1)) == 0) {
            set_err_group("Error in Check_Generators. No generator retained and the first symbol is blank or "
                          "missing: no group can be built");
            return;
        }
        // Only the identity or lattice translations: the first symbol alone.
        if (ktr::len_trim(gen.get(1)) > 80) {
            detail::refuse_long_generator(gen.get(1), 80);
            return;
        }
        kept.symbols.emplace_back(ktr::trim_view(gen.get(1)));
    }
    ordered_gen.allocate(1, static_cast<long>(kept.symbols.size()));
    for (long k = 1; k <= ordered_gen.size(); ++k) ordered_gen(k) = kept.symbols[static_cast<std::size_t>(k - 1)];
}

// ---- closure ----------------------------------------------------------------------------------

void get_group_from_generators(std::int32_t ngen, vec_view<symm_oper_type> op, std::int32_t& multip,
                               array2<std::int32_t>* table) {
    if (table) table->deallocate();
    err_group = false;
    err_group_mess.clear();
    const long n = op.size();
    if (ngen < 1 || ngen > n) {
        multip = 0;
        max_order_reached(n);
        return;
    }
    std::vector<symm_oper_type> ops;
    ops.reserve(static_cast<std::size_t>(ngen));
    for (long k = 1; k <= ngen; ++k) ops.push_back(op(k));
    growing_table products;
    const closure c = close_group(ops, n, table ? &products : nullptr);
    const long nt = static_cast<long>(ops.size());
    for (long k = 1; k <= nt; ++k) op(k) = std::move(ops[static_cast<std::size_t>(k - 1)]);
    multip = static_cast<std::int32_t>(nt);
    if (c != closure::closed) {
        closure_failed(c, n);
        return;
    }
    if (table) {
        table->allocate(1, nt, 1, nt);
        for (long j = 1; j <= nt; ++j)
            for (long i = 1; i <= nt; ++i) (*table)(i, j) = products.at(i, j);
    }
}

// ---- constructors -----------------------------------------------------------------------------

namespace {

void construct(ctext_array_view gen, spg_type& grp, std::optional<std::string_view> style) {
    array1<fstring<80>> ordered("ordered_gen");
    check_generators(gen, ordered);
    if (err_group) return;
    const std::int32_t d = get_dimension(ordered(1).view());
    std::string list;
    for (long k = 1; k <= ordered.size(); ++k) {
        if (k > 1) list += ";";
        list += ordered(k).trimmed();
    }
    grp.generators_list = list;
    set_identity_matrix(d);

    // The identity and the generators (a lone identity stays alone).
    std::vector<symm_oper_type> ops(1);
    allocate_operator(d, ops[0]);
    for (long k = 1; k <= ordered.size(); ++k) {
        symm_oper_type g;
        g.mat.allocate(1, d, 1, d);
        get_mat_from_symb_op(ordered(k).view(), g.mat, &g.time_inv);
        if (err_group) return;
        if (ordered.size() == 1 && g.time_inv == 1 && ra::equal_rational_matrix(g.mat, identity_matrix)) {
            ops[0] = g;
            break;
        }
        ops.push_back(g);
    }
    if (static_cast<long>(ops.size()) > maxnum_op) {
        max_order_reached(maxnum_op);
        return;
    }
    const closure c = close_group(ops, maxnum_op, nullptr);
    if (c != closure::closed) {
        closure_failed(c, maxnum_op);
        return;
    }
    const std::int32_t multip = static_cast<std::int32_t>(ops.size());

    std::int32_t centred = 0, anticentred = 0, numops = 0, num_lat = 0, num_alat = 0, mag_type = 0;
    array1<rational> centre("centre_coord", 1, d - 1), anticentre("anticentre_coord", 1, d - 1);
    array2<rational> lat("lat_tr"), alat("alat_tr");
    reorder_operators(multip, vec_view<symm_oper_type>(ops), centred, centre, anticentred, anticentre, numops, num_lat,
                      num_alat, lat, alat, mag_type);
    if (err_group) return;

    fstring<80> symbol;
    const std::string_view wanted = style && ktr::trim_view(*style) != "xyz" ? *style : std::string_view("xyz");
    grp.symb_op.deallocate();
    grp.symb_op.allocate(1, multip);
    for (long k = 1; k <= multip; ++k) {
        get_symb_op_from_mat(ops[static_cast<std::size_t>(k - 1)].mat, symbol, wanted,
                             ops[static_cast<std::size_t>(k - 1)].time_inv);
        if (err_group) return;
        grp.symb_op(k) = symbol;
    }
    grp.op.deallocate();
    grp.op.allocate(1, multip);
    for (long k = 1; k <= multip; ++k) grp.op(k) = std::move(ops[static_cast<std::size_t>(k - 1)]);
    grp.multip = multip;
    grp.d = d;
    if (num_lat > 0) grp.lat_tr = std::move(lat);
    if (num_alat > 0) grp.alat_tr = std::move(alat);
    grp.centre_coord = std::move(centre);
    grp.anticentre_coord = std::move(anticentre);
    grp.numops = numops;
    grp.centred = centred;
    grp.anticentred = anticentred;
    grp.mag_type = mag_type;
    grp.num_lat = num_lat;
    grp.num_alat = num_alat;
    if (style && ktr::trim_view(*style) != "xyz") grp.symbol_style = ktr::trim_view(*style);
}

} // namespace

void group_constructor_string(std::string_view gen_string, spg_type& grp, std::optional<std::string_view> style) {
    initialize_group(grp);
    std::int32_t d = 0, ngen = 0;
    array1<fstring<80>> gen("generators");
    get_operators_from_string(gen_string, d, ngen, gen);
    if (err_group) return;
    construct(gen, grp, style);
}

void group_constructor_gen(ctext_array_view gen, spg_type& grp, std::optional<std::string_view> style) {
    initialize_group(grp);
    construct(gen, grp, style);
}

} // namespace krsl_rational_groups
