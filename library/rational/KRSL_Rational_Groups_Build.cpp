// krsl_rational_groups: groups closed from their generators (the generator
// check, the closure by products and the two constructors).
#include <algorithm>
#include <numeric>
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
    // Entry (i, j) := k, the table grown to hold it.
    void set(long i, long j, long k) {
        reserve_side(std::max(i, j));
        at(i, j) = static_cast<std::int32_t>(k);
    }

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

// The product table of a closure, when one is kept: entry (i, j), and the
// products of element k with the identity (row 1 and column 1).
void note_product(growing_table* table, long i, long j, long k) {
    if (table) table->set(i, j, k);
}
void note_element(growing_table* table, long k) {
    note_product(table, 1, k, k);
    note_product(table, k, 1, k);
}

// The closure in integers, for the operators of crystallography: integer
// rotations and translations whose denominators divide one L within
// maximum_denominator.  The product of the module is then exactly
// (W_a W_b, W_a t_b + t_a brought into [0, 1)): every translation of the
// closure has a denominator dividing L (an integer rotation keeps the
// lattice (1/L)Z^n), the product reduces such a translation exactly, and
// the continued fraction of its remainder gives it back unchanged.  So the
// elements are integers, the rotation and the numerators of the
// translation over L in [0, L), and the closure runs the same passes, the
// same pairs in the same order and appends the same elements as the
// closure of the rational operators, with cheaper arithmetic.
class integer_closure {
public:
    // false (nothing kept) for operators of another kind.
    bool load(const std::vector<symm_oper_type>& ops) {
        const long d = ops[0].mat.size(1);
        if (d < 2 || d > max_order) return false;
        nc_ = d - 1;
        width_ = nc_ * nc_ + nc_ + 1;
        std::int64_t l = 1;
        const std::int64_t limit = std::min<std::int64_t>(ra::maximum_denominator, bound);
        for (const symm_oper_type& op : ops) {
            if (op.mat.size(1) != d || op.mat.size(2) != d) return false;
            for (long j = 1; j <= d; ++j) {
                const rational& e = op.mat(d, j);
                if (e.denominator == 0 || (j < d ? e.numerator != 0 : e.numerator != e.denominator)) return false;
            }
            for (long k = 1; k <= nc_; ++k) {
                rational t;
                if (!ra::detail::reduce64(op.mat(k, d).numerator, op.mat(k, d).denominator, t) || t.denominator == 0)
                    return false;
                l = std::lcm(l, t.denominator);
                if (l > limit) return false;
            }
        }
        l_ = l;
        v_.clear();
        for (const symm_oper_type& op : ops) {
            const std::size_t at = v_.size();
            v_.resize(at + static_cast<std::size_t>(width_));
            std::int64_t* e = &v_[at];
            for (long j = 1; j <= nc_; ++j)
                for (long i = 1; i <= nc_; ++i) {
                    // An integer value (2/2 and 4/-2 too), below the bound.
                    const rational& r = op.mat(i, j);
                    if (r.denominator == 0) return false;
                    const __int128 n = r.numerator, q = n / r.denominator;
                    if (n % r.denominator != 0 || q >= bound || q <= -bound) return false;
                    const std::int64_t w = static_cast<std::int64_t>(q);
                    *e++ = w;
                }
            for (long k = 1; k <= nc_; ++k) {
                rational t;
                ra::detail::reduce64(op.mat(k, d).numerator, op.mat(k, d).denominator, t);
                std::int64_t n = (t.numerator % t.denominator) * (l_ / t.denominator);
                *e++ = n < 0 ? n + l_ : n;
            }
            *e = op.time_inv;
            dt_.push_back(op.dt);
        }
        slots_.assign(64, -1);
        for (long k = 1; k <= size(); ++k)
            if (find(element(k)) == 0) insert(k);
        return true;
    }

    long size() const { return static_cast<long>(dt_.size()); }

    // The number of elements the closure will hold, when it holds at most
    // capacity (0 otherwise, or when a rotation leaves the integer range).
    // The product being associative, the closure of the elements under all
    // products is the set of the words in the generators: the elements met
    // by multiplying every element found, in turn, by each generator on the
    // right, which costs (order) x (generators) products instead of the
    // order squared.
    long count_of_closure(long capacity) const {
        integer_closure words = *this;
        const long ngen = size();
        std::vector<std::int64_t> p(static_cast<std::size_t>(width_));
        for (long k = 1; k <= words.size(); ++k)
            for (long g = 2; g <= ngen; ++g) {
                if (!words.product(k, g, p.data())) return 0;
                if (words.find(p.data()) != 0) continue;
                if (words.size() == capacity) return 0;
                words.append(p.data(), 1);
            }
        return words.size();
    }

    // The passes of the closure (see close_products); overflow when a
    // rotation of a product leaves the range of the integer products (the
    // rational closure then takes over).  Without a table the passes stop
    // once the closure holds all its elements: the products not formed
    // would only find elements already there.
    closure close(long capacity, growing_table* table) {
        const long count = table ? 0 : count_of_closure(capacity);
        std::vector<std::int64_t> p(static_cast<std::size_t>(width_));
        long nt = size(), done = 1;
        if (nt == count) return closure::closed;
        for (long k = 1; k <= nt; ++k) note_element(table, k);
        for (;;) {
            const long m = nt;
            for (long i = 2; i <= m; ++i)
                for (long j = 2; j <= m; ++j) {
                    if (i <= done && j <= done) continue;
                    if (!product(i, j, p.data())) return closure::overflow;
                    long k = find(p.data());
                    if (k == 0) {
                        if (nt == capacity) return closure::full;
                        append(p.data(), static_cast<std::int64_t>(dt_[static_cast<std::size_t>(i - 1)]) *
                                             dt_[static_cast<std::size_t>(j - 1)]);
                        k = ++nt;
                        note_element(table, k);
                        if (nt == count) return closure::closed;
                    }
                    note_product(table, i, j, k);
                }
            done = m;
            if (nt == m) return closure::closed;
        }
    }

    // Elements first .. size() appended to ops as rational operators.
    void append_to(std::vector<symm_oper_type>& ops, long first) const {
        const long d = nc_ + 1;
        for (long k = first; k <= size(); ++k) {
            const std::int64_t* e = element(k);
            symm_oper_type op;
            op.mat.allocate(1, d, 1, d);
            for (long j = 1; j <= nc_; ++j)
                for (long i = 1; i <= nc_; ++i) op.mat.u(i, j) = rational{*e++, 1};
            for (long i = 1; i <= nc_; ++i) {
                const std::int64_t t = *e++;
                const std::int64_t g = std::gcd(t, l_);
                op.mat.u(i, d) = t == 0 ? rational{0, 1} : rational{t / g, l_ / g};
            }
            for (long j = 1; j < d; ++j) op.mat.u(d, j) = rational{0, 1};
            op.mat.u(d, d) = rational{1, 1};
            op.time_inv = static_cast<std::int32_t>(*e);
            op.dt = dt_[static_cast<std::size_t>(k - 1)];
            ops.push_back(std::move(op));
        }
    }

private:
    // Rotation entries below 2^20 and translations below L <= 2^20: no sum
    // of ten products leaves 64 bits.
    static constexpr std::int64_t bound = std::int64_t(1) << 20;

    const std::int64_t* element(long k) const { return &v_[static_cast<std::size_t>((k - 1) * width_)]; }

    // p := element i times element j; false when a rotation entry reaches the bound.
    bool product(long i, long j, std::int64_t* p) const {
        const std::int64_t *a = element(i), *b = element(j);
        const long n = nc_;
        for (long c = 0; c < n; ++c)
            for (long r = 0; r < n; ++r) {
                std::int64_t x = 0;
                for (long q = 0; q < n; ++q) x += a[r + n * q] * b[q + n * c];
                if (x >= bound || x <= -bound) return false;
                p[r + n * c] = x;
            }
        const std::int64_t *ta = a + n * n, *tb = b + n * n;
        for (long r = 0; r < n; ++r) {
            std::int64_t x = ta[r];
            for (long q = 0; q < n; ++q) x += a[r + n * q] * tb[q];
            x %= l_;
            p[n * n + r] = x < 0 ? x + l_ : x;
        }
        p[n * n + n] = static_cast<std::int32_t>(a[n * n + n] * b[n * n + n]);
        return true;
    }

    // A new element e with the determinant sign dt (narrowed as the
    // product of the rational operators narrows it).
    void append(const std::int64_t* e, std::int64_t dt) {
        v_.insert(v_.end(), e, e + width_);
        dt_.push_back(static_cast<std::int32_t>(dt));
        insert(size());
    }

    std::uint64_t hash(const std::int64_t* e) const {
        std::uint64_t h = 0x9e3779b97f4a7c15ULL;
        for (long k = 0; k < width_; ++k) h = (h ^ static_cast<std::uint64_t>(e[k])) * 0x100000001b3ULL;
        return h ^ (h >> 29);
    }
    // The position of the element equal to e (the first, kept by insert); 0 when none.
    long find(const std::int64_t* e) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t s = hash(e) & mask;; s = (s + 1) & mask) {
            const long k = slots_[s];
            if (k < 0) return 0;
            if (std::equal(e, e + width_, element(k))) return k;
        }
    }
    void insert(long k) {
        if (2 * (size() + 1) > static_cast<long>(slots_.size())) {
            std::vector<long> old(slots_.size() * 2, -1);
            old.swap(slots_);
            for (long s : old)
                if (s > 0) place(s);
        }
        place(k);
    }
    void place(long k) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t s = hash(element(k)) & mask;
        while (slots_[s] >= 0) s = (s + 1) & mask;
        slots_[s] = k;
    }

    long nc_ = 0, width_ = 0;
    std::int64_t l_ = 1;
    std::vector<std::int64_t> v_;
    std::vector<std::int32_t> dt_;
    std::vector<long> slots_;
};

// The closure by products (close_group below watches it for overflow).
closure close_products(std::vector<symm_oper_type>& ops, long capacity, growing_table* table) {
    const long ngen = static_cast<long>(ops.size());
    const long d = ops[0].mat.size(1);
    for (long i = 1; i <= ngen; ++i) {
        symm_oper_type& g = ops[static_cast<std::size_t>(i - 1)];
        g.dt = rotation_determinant_sign(g.mat);
    }
    {
        integer_closure ic;
        if (ic.load(ops)) {
            growing_table saved;
            if (table) saved = *table;
            const closure c = ic.close(capacity, table);
            if (c != closure::overflow) {
                ic.append_to(ops, ngen + 1);
                return c;
            }
            if (table) *table = saved;
        }
    }
    symm_oper_type p;
    p.mat.allocate(1, d, 1, d);
    element_index index;
    for (long k = 1; k <= ngen; ++k) index.add(ops[static_cast<std::size_t>(k - 1)], k);
    long nt = ngen, done = 1; // pairs (i, j) with i, j <= done are formed
    for (long k = 1; k <= nt; ++k) note_element(table, k);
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
                    note_element(table, nt);
                }
                note_product(table, i, j, k);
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
// the 64-bit fractions (err_rational says which).  Integer rotations with
// translations of small denominators are closed in integers
// (integer_closure), everything else as rational operators: the same
// elements in the same order either way.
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
