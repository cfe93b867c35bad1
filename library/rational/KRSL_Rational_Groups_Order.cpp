// krsl_rational_groups: the canonical order of the operators of a group.
//
// The order every later operation relies on: the reduced set (identity
// first, one representative of each coset of the centring translations and
// of the inversion), the inversion images of the reduced set, one block per
// centring translation, and in a grey group the primed copy of everything
// before.  The analysis finds the centrings, the anti-translations, the
// inversion centre and the anti-centre and decides the magnetic type (1
// ordinary, 2 grey, 3 black-white without and 4 with anti-translations).
#include <vector>

#include "rational/KRSL_Rational_Groups.h"
#include "text_records/KRSL_Text_Records_Format.h"

namespace krsl_rational_groups {

namespace ra = krsl_rational_arithmetic;

namespace {

// Whether the rotation block (order n = d - 1) of an operator is s times the identity.
bool rotation_is(const symm_oper_type& op, long n, std::int64_t s) {
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i)
            if (op.mat(i, j) != rational{i == j ? s : 0, 1}) return false;
    return true;
}

// Sum of the absolute values of the translation, in single precision.
float translation_size(const symm_oper_type& op, long n) {
    rational s{0, 1};
    for (long k = 1; k <= n; ++k) s = s + ra::rational_abs(op.mat(k, n + 1));
    return ra::assign_real_rational_sp(s);
}

// Half the translation of an operator, into the caller's coordinates.
void half_translation(const symm_oper_type& op, long n, vec_view<rational> coord) {
    const rational one_half{1, 2};
    for (long k = 1; k <= n; ++k) coord(k) = one_half * op.mat(k, n + 1);
}

void store_columns(const std::vector<const symm_oper_type*>& ops, long n, array2<rational>& tr) {
    tr.deallocate();
    tr.allocate(1, n, 1, static_cast<long>(ops.size()));
    for (long c = 1; c <= static_cast<long>(ops.size()); ++c)
        for (long k = 1; k <= n; ++k) tr(k, c) = ops[static_cast<std::size_t>(c - 1)]->mat(k, n + 1);
}

} // namespace

void reorder_operators(std::int32_t multip, vec_view<symm_oper_type> op, std::int32_t& centred,
                       vec_view<rational> centre_coord, std::int32_t& anticentred,
                       vec_view<rational> anticentre_coord, std::int32_t& numops, std::int32_t& num_lat,
                       std::int32_t& num_alat, array2<rational>& lat_tr, array2<rational>& alat_tr,
                       std::int32_t& mag_type) {
    const long n = multip;
    mag_type = 1;
    centred = 1;
    anticentred = 1;
    num_lat = 0;
    num_alat = 0;
    const long d = op(1).mat.size(1), nc = d - 1;
    symm_oper_type primed_identity;
    primed_identity.mat.allocate(1, d, 1, d);
    ra::rational_identity_matrix(static_cast<std::int32_t>(d), primed_identity.mat);
    primed_identity.time_inv = -1;

    // 1. Proper operators first.
    for (long k = 1; k <= n; ++k)
        if (op(k).dt < 0) {
            sort_op(multip, op, "det");
            break;
        }
    std::vector<float> size(static_cast<std::size_t>(n) + 1);
    for (long k = 1; k <= n; ++k) size[static_cast<std::size_t>(k)] = translation_size(op(k), nc);

    // 2. A grey group: the time inversion alone is an operator; every
    // operator with time reversal is then the primed copy of another.
    std::vector<bool> marked(static_cast<std::size_t>(n) + 1, false);
    if (n >= 2) {
        for (long k = 2; k <= n; ++k)
            if (equal_symm_oper(op(k), primed_identity)) {
                mag_type = 2;
                break;
            }
        if (mag_type == 2)
            for (long k = 2; k <= n; ++k)
                if (op(k).time_inv == -1) marked[static_cast<std::size_t>(k)] = true;
    }

    // 3. Centring translations and the inversion with the smallest translation.
    std::vector<symm_oper_type> centring;
    symm_oper_type inversion;
    bool have_inversion = false;
    float smallest = 1.0e8f;
    for (long k = 2; k <= n; ++k) {
        if (marked[static_cast<std::size_t>(k)] || op(k).time_inv != 1) continue;
        if (rotation_is(op(k), nc, 1)) {
            centring.push_back(op(k));
            marked[static_cast<std::size_t>(k)] = true;
        } else if (rotation_is(op(k), nc, -1)) {
            marked[static_cast<std::size_t>(k)] = true;
            if (size[static_cast<std::size_t>(k)] < smallest) {
                smallest = size[static_cast<std::size_t>(k)];
                inversion = op(k);
                have_inversion = true;
            }
        }
    }
    num_lat = static_cast<std::int32_t>(centring.size());
    {
        std::vector<const symm_oper_type*> cols;
        for (const symm_oper_type& c : centring) cols.push_back(&c);
        store_columns(cols, nc, lat_tr);
    }
    if (have_inversion) {
        half_translation(inversion, nc, centre_coord);
        centred = smallest < 0.001f ? 2 : 0;
    }

    // 4. The cosets: every operator that is the product of an earlier one
    // with the inversion or a centring leaves the reduced set.
    if (!centring.empty() || have_inversion) {
        symm_oper_type p, q;
        p.mat.allocate(1, d, 1, d);
        q.mat.allocate(1, d, 1, d);
        const auto mark_equal = [&](long after, const symm_oper_type& prod) {
            for (long j = after + 1; j <= n; ++j)
                if (!marked[static_cast<std::size_t>(j)] && equal_symm_oper(op(j), prod)) {
                    marked[static_cast<std::size_t>(j)] = true;
                    return;
                }
        };
        for (long k = 2; k <= n - 1; ++k) {
            if (marked[static_cast<std::size_t>(k)]) continue;
            if (centring.empty()) {
                multiply_symm_oper_into(inversion, op(k), p);
                mark_equal(k, p);
                continue;
            }
            for (const symm_oper_type& l : centring) {
                if (have_inversion) {
                    multiply_symm_oper_into(inversion, op(k), p);
                    mark_equal(k, p);
                }
                multiply_symm_oper_into(l, op(k), p);
                mark_equal(k, p);
                if (have_inversion) {
                    multiply_symm_oper_into(inversion, p, q);
                    mark_equal(k, q);
                }
            }
        }
    }

    // 5. Anti-translations (pure translations with time reversal).
    std::vector<const symm_oper_type*> anti;
    if (n >= 2 && mag_type != 2)
        for (long k = 2; k <= n; ++k)
            if (op(k).time_inv == -1 && rotation_is(op(k), nc, 1)) anti.push_back(&op(k));
    num_alat = static_cast<std::int32_t>(anti.size());
    store_columns(anti, nc, alat_tr);

    if (num_alat == 0 && mag_type != 2) {
        for (long k = 1; k <= n; ++k)
            if (op(k).time_inv == -1) {
                mag_type = 3;
                break;
            }
    }
    if (num_alat > 0) {
        // Type 4: the list is only sorted by time inversion.
        mag_type = 4;
        sort_op(multip, op, "tim");
        numops = multip;
        for (long k = 2; k <= n; ++k)
            if (rotation_is(op(k), nc, 1) || rotation_is(op(k), nc, -1)) {
                numops = static_cast<std::int32_t>(k - 1);
                break;
            }
        return;
    }

    // 6. The reduced set at the head of the list.
    std::vector<symm_oper_type> reduced;
    for (long k = 1; k <= n; ++k)
        if (!marked[static_cast<std::size_t>(k)]) reduced.push_back(op(k));
    numops = static_cast<std::int32_t>(reduced.size());
    for (long k = 1; k <= numops; ++k) op(k) = reduced[static_cast<std::size_t>(k - 1)];

    long expected = static_cast<long>(numops) * (num_lat + 1) * cent(centred);
    if (mag_type == 2) expected *= 2;
    if (expected != n) {
        set_err_group(krsl_text_records::format("(2(a,i4))", " Warning! Multip=", multip, " Calculated Multip: ",
                                                static_cast<std::int32_t>(expected)));
        return;
    }

    // 7. The rest of the list from the reduced set.
    long placed = numops;
    if (have_inversion)
        for (long k = 1; k <= numops; ++k) multiply_symm_oper_into(inversion, op(k), op(++placed));
    const long before_centrings = placed;
    for (const symm_oper_type& l : centring)
        for (long k = 1; k <= before_centrings; ++k) multiply_symm_oper_into(l, op(k), op(++placed));
    if (mag_type == 2) {
        const long before_primes = placed;
        for (long k = 1; k <= before_primes; ++k) multiply_symm_oper_into(primed_identity, op(k), op(++placed));
    }

    // 8. The anti-centre: the first inversion with time reversal, at the
    // origin when its own translation is (almost) zero.
    for (long k = 1; k <= n; ++k)
        if (op(k).time_inv == -1 && rotation_is(op(k), nc, -1)) {
            half_translation(op(k), nc, anticentre_coord);
            anticentred = translation_size(op(k), nc) < 0.001f ? 2 : 0;
            break;
        }
}

} // namespace krsl_rational_groups
