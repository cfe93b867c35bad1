// krsl_reflections_utilities: generation of reflection lists.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_set>
#include <vector>

#include "math/KRSL_Math_General.h"
#include "reflections/KRSL_Reflections_Utilities.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_reflections_utilities {

namespace {

// nint of Fortran: halves away from zero.
int nint(float x) { return static_cast<int>(std::lround(x)); }

// Both limits are inclusive, and the positions 0 to 2 stand for h, k and l, while the index
// vectors here are read from 1 to 3.
struct box_type {
    int lo[3] = {0, 0, 0};
    int hi[3] = {0, 0, 0};
};

// Upper index limits of the sphere of radius s_max: nint(2 a s_max + 1).
box_type sphere_box(const crystal_cell_type& cell, float s_max) {
    box_type b;
    // No index inside the sphere can exceed 2 a s_max, so the extra 1 keeps the edge reachable
    // whatever the rounding. With a = 10 and s_max = 0.5 the largest possible h is 10 and the
    // limit becomes 11. The surplus points cost only a test, since the callers check
    // sin(theta)/lambda for each triple.
    for (int i = 0; i < 3; ++i) b.hi[i] = nint(2.0f * cell.cell_par(i + 1) * s_max + 1.0f);
    return b;
}

// The lower index limits that hold the whole asymmetric unit of asu_hkl for
// the group: for each index, whether its representatives can be negative.
void asu_lower_limits(const space_group_type& g, box_type& b) {
    // Groups that match no branch below, 16 to 142 and 168 to 230, leave the three flags false and
    // so scan only indices from 0 upwards.
    const int n = g.numspg;
    bool neg_h = false, neg_k = false, neg_l = false;
    if (n == 1 || n == 2 || n < 1 || n > 230) {
        neg_h = neg_k = true;
        if (n < 1 || n > 230) {
            // The class comes from the Laue text: the trigonal -3m rule keeps
            // l < 0 as well.
            const std::string laue = g.laue.trimmed();
            if (laue == "-3m") neg_l = true;
        }
    } else if (n <= 15) {
        // Only one index besides the free one needs both signs in a monoclinic group: k when the
        // axis is a, h for any other axis.
        if (monoclinic_axis(g) == 'a') neg_k = true;
        else neg_h = true;
    } else if (n >= 143 && n <= 167) {
        if (rhombohedral_axes(g)) neg_k = neg_l = true;
        else if (n <= 148) neg_k = true;
        else neg_l = true;  // -31m and -3m1: both signs of l
    }
    // The lower limits mirror the upper ones, so b.hi must already be filled by sphere_box. With
    // b.hi[0] = 11 and neg_h set, h runs from -11 to 11.
    b.lo[0] = neg_h ? -b.hi[0] : 0;
    b.lo[1] = neg_k ? -b.hi[1] : 0;
    b.lo[2] = neg_l ? -b.hi[2] : 0;
}

// A key of an index triple for hashing (indices well inside +-1000).
long long key_of(const vec3_i& h) {
    // Each index is shifted by 2^20 to make it non-negative and then takes a field of 21 bits: l
    // in the lowest, k from bit 21, h from bit 42. The key is therefore unique for indices from
    // -1048576 to 1048575 and stays within 63 bits. A larger index would spill into its
    // neighbour's field and make two different triples look alike.
    return (static_cast<long long>(h(1)) + 1048576LL) * 4398046511104LL +
           (static_cast<long long>(h(2)) + 1048576LL) * 2097152LL + (static_cast<long long>(h(3)) + 1048576LL);
}

// Positions 1..n of s in ascending order, by the library's index sort (its
// stack suffices for any list the generators build; std::stable_sort takes
// over should it not).
std::vector<int> ascending(const std::vector<float>& s) {
    const int n = static_cast<int>(s.size());
    std::vector<int> idx(static_cast<std::size_t>(n));
    // An empty list returns here, so the sort routine is not called with n = 0.
    if (n == 0) return idx;
    krsl_math_general::sort_r(krsl_math_general::cvec_view<float>(s), n, krsl_math_general::vec_view<int>(idx));
    // On failure the error flag is cleared, because the fallback completes the job and callers
    // should not see an error. The index is refilled from scratch with 1 to n, so nothing left by
    // the failed sort is used.
    if (krsl_math_general::err_mathgen) {
        krsl_math_general::init_err_mathgen();
        std::iota(idx.begin(), idx.end(), 1);
        std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return s[a - 1] < s[b - 1]; });
    }
    return idx;
}

// The test "k is h R or (with minus) -h R for one of the rotations
// rot(1..n)", as a sorted table of the images of h: the same answers as
// hkl_equivi and hkl_equiv_sh, one table per family leader instead of a
// pass over the operators for every candidate of its window.
template <class Rot>
auto images_of(const vec3_i& h, long n, Rot rot, bool minus) {
    std::vector<long long> keys;
    // Twice n leaves room for the negatives as well. With n = 0 the table stays empty and matches
    // nothing, so each reflection then forms a family of its own.
    keys.reserve(static_cast<std::size_t>(2 * n));
    for (long i = 1; i <= n; ++i) {
        const vec3_i k = hr_i(h, rot(i));
        keys.push_back(key_of(k));
        // The negative is added for every image, which treats h and -h as equivalent even when no
        // rotation links them.
        if (minus) keys.push_back(key_of(vec3_i{-k(1), -k(2), -k(3)}));
    }
    // The binary search needs this order. Reflections on special positions give repeated keys, and
    // these do no harm to a search that only asks for presence.
    std::sort(keys.begin(), keys.end());
    // The table is moved into the returned function, which then owns it. It holds neither h nor
    // rot, so it stays valid after the operators and the leader that built it go out of scope.
    return [keys = std::move(keys)](const vec3_i& k) { return std::binary_search(keys.begin(), keys.end(), key_of(k)); };
}

// The candidates of a sphere, grouped into families of equivalents within a
// window of 0.001 in sin(theta)/lambda of the sorted list, one
// representative per family (the member with most positive indices, the
// earliest on a tie, negated when its h is negative).
template <class Equiv>
void families(std::vector<vec3_i>& hkl, std::vector<float>& s, Equiv equiv, std::vector<vec3_i>& rep,
              std::vector<float>& rep_s) {
    const std::vector<int> idx = ascending(s);
    const std::size_t n = hkl.size();
    std::vector<vec3_i> h2(n);
    std::vector<float> s2(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The index counts from 1, hence the -1. The indices and their sin(theta)/lambda values
        // are reordered by the same index so that position i describes one reflection in both
        // arrays.
        h2[i] = hkl[static_cast<std::size_t>(idx[i] - 1)];
        s2[i] = s[static_cast<std::size_t>(idx[i] - 1)];
    }
    std::vector<std::size_t> mark(n, 0);  // family number + 1
    rep.clear();
    rep_s.clear();
    for (std::size_t i = 0; i < n; ++i) {
        // A set mark means an earlier leader has already claimed this reflection. Since leaders
        // are taken in ascending order, an unmarked one starts a new family.
        if (mark[i] != 0) continue;
        mark[i] = i + 1;
        std::size_t last = i;
        const auto same = equiv(h2[i]);
        // The window is measured from the leader, not from the last match, so it cannot creep
        // along a dense list. Because s2 is sorted, the first value beyond 0.001 ends the search.
        // The tolerance absorbs rounding differences between equivalents, and the equivalence
        // test, not the closeness, decides membership.
        for (std::size_t j = i + 1; j < n && std::fabs(s2[i] - s2[j]) <= 0.001f; ++j) {
            if (mark[j] != 0) continue;
            if (same(h2[j])) {
                mark[j] = i + 1;
                last = j;
            }
        }
        std::size_t best = i;
        int best_count = 0;
        // The scan stops at the last member found but may cross members of other families lying
        // between, so the mark is checked again.
        for (std::size_t j = i; j <= last; ++j) {
            if (mark[j] != i + 1) continue;
            const int c = (h2[j](1) > 0) + (h2[j](2) > 0) + (h2[j](3) > 0);
            // The strict comparison lets the earliest member win a tie. If no member has a
            // positive index the count stays 0 and the leader itself is kept. For example (-1, 2,
            // 1) scores 2 and gives way to (1, 2, 1), which scores 3.
            if (c > best_count) {
                best = j;
                best_count = c;
            }
        }
        vec3_i r = h2[best];
        // Only h is looked at: (-1, 2, 3) becomes (1, -2, -3), while (0, -1, 2) stays as it is.
        // Changing all three signs leaves sin(theta)/lambda unchanged, so s2[best] still belongs
        // to the stored triple.
        if (r(1) < 0) r = vec3_i{-r(1), -r(2), -r(3)};
        rep.push_back(r);
        rep_s.push_back(s2[best]);
    }
}

// Enumerates box b (h outermost, l innermost) into candidates below s_max
// that the lattice test lets through.
template <class LatAbsent>
void candidates(const crystal_cell_type& cell, const box_type& b, float s_max, LatAbsent lat_absent,
                std::vector<vec3_i>& hkl, std::vector<float>& s) {
    for (int h = b.lo[0]; h <= b.hi[0]; ++h)
        for (int k = b.lo[1]; k <= b.hi[1]; ++k)
            for (int l = b.lo[2]; l <= b.hi[2]; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                const vec3_i hh{h, k, l};
                const float st = hs_i(hh, cell);
                if (st > s_max) continue;
                // Only the lattice centring is tested at this stage. The fuller extinction tests
                // are left to the callers, which run them once per family.
                if (lat_absent(hh)) continue;
                hkl.push_back(hh);
                s.push_back(st);
            }
}

// The representatives of the families of the half sphere l >= 0 of radius
// s_max (h and k from their negative limits), ascending in sin(theta)/lambda.
template <class LatAbsent, class Equiv>
void half_sphere_families(const crystal_cell_type& cell, float s_max, LatAbsent lat_absent, Equiv equiv,
                          std::vector<vec3_i>& rep, std::vector<float>& rep_s) {
    box_type b = sphere_box(cell, s_max);
    b.lo[0] = -b.hi[0];
    b.lo[1] = -b.hi[1];
    // With l from 0 the box holds at least one of h and -h for every pair; in the plane l = 0 it
    // holds both, and the grouping has to deal with them.
    b.lo[2] = 0;
    std::vector<vec3_i> hkl;
    std::vector<float> s;
    candidates(cell, b, s_max, lat_absent, hkl, s);
    families(hkl, s, equiv, rep, rep_s);
}

} // namespace

void hkl_gen(const crystal_cell_type& cell, const space_group_type& group, bool friedel, float limit1, float limit2,
             int& count, vec_view<short_reflection_type> list) {
    // Every entry is reset first, so those beyond the final count hold default values and not
    // results of an earlier call.
    for (long i = 1; i <= list.size(); ++i) list(i) = short_reflection_type{};
    count = 0;
    // The two limits may be given in either order.
    const float s_max = std::max(limit1, limit2), s_min = std::min(limit1, limit2);
    box_type b = sphere_box(cell, s_max);
    asu_lower_limits(group, b);
    const long cap = list.size();
    for (int h = b.lo[0]; h <= b.hi[0]; ++h)
        for (int k = b.lo[1]; k <= b.hi[1]; ++k)
            for (int l = b.lo[2]; l <= b.hi[2]; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                const vec3_i hh{h, k, l};
                const float s = hs_i(hh, cell);
                if (s > s_max || s < s_min) continue;
                // Only the representative itself is kept (not its Friedel
                // mate, nor another member that a class maps onto it).  The
                // cheap test comes before the pass over every operator.
                if (!hkl_equali(asu_hkl(hh, group), hh)) continue;
                if (hkl_absenti(hh, group)) continue;
                // When the list is full the run ends with the first cap reflections in index
                // order, h slowest and l fastest. These are not the ones with the smallest
                // sin(theta)/lambda, as this list is never sorted.
                if (count + 1 > cap) {
                    count = static_cast<int>(cap);
                    return;
                }
                ++count;
                short_reflection_type& r = list(count);
                for (long c = 1; c <= 3; ++c) r.hkl(c) = hh(c);
                r.mult = hkl_multi(hh, group, friedel);
                r.stl = s;
            }
}

void hkl_gen_general(const crystal_cell_type& cell, const space_group_type& group, bool friedel, float stl_max,
                     int& count, array1<short_reflection_type>& reflections) {
    reflections.deallocate();
    count = 0;
    const krsl_math_general::cmat_view<float> lat(group.lattice_vectors);
    // rep and rep_s run in parallel, with one entry per family.
    std::vector<vec3_i> rep;
    std::vector<float> rep_s;
    half_sphere_families(
        cell, stl_max, [&](const vec3_i& hh) { return hkl_lat_absent(hh, lat, group.num_lat); },
        [&](const vec3_i& p) {
            // The number of operators doubles when centred is not 1, so numops = 4 gives 8. It is
            // then capped by the size of the operator array, and is 0 when that array is not
            // allocated, which keeps operators(i) within bounds.
            const long n = std::min<long>(group.centred != 1 ? 2L * group.numops : group.numops,
                                          group.operators.allocated() ? group.operators.size() : 0);
            return images_of(p, n, [&](long i) -> const mat3_i& { return group.operators(i).rot; }, friedel);
        },
        rep, rep_s);
    std::vector<std::size_t> kept;
    // Symmetry equivalents are extinct together, so one test on the representative decides for the
    // whole family. Positions are kept instead of triples so that rep and rep_s can both be read
    // through them.
    for (std::size_t i = 0; i < rep.size(); ++i)
        if (!hkl_absenti(rep[i], group)) kept.push_back(i);
    count = static_cast<int>(kept.size());
    reflections.allocate(1, count);
    for (int i = 1; i <= count; ++i) {
        short_reflection_type& r = reflections(i);
        const vec3_i& h = rep[kept[static_cast<std::size_t>(i - 1)]];
        for (long c = 1; c <= 3; ++c) r.hkl(c) = h(c);
        r.stl = rep_s[kept[static_cast<std::size_t>(i - 1)]];
        r.mult = hkl_multi(h, group, friedel);
    }
}

void hkl_gen_shub(const crystal_cell_type& cell, const magnetic_space_group_type& group, float stl_max, int& count,
                  array1<short_reflection_type>& list) {
    list.deallocate();
    count = 0;
    const krsl_math_general::cmat_view<float> lat(group.centring_vectors);
    std::vector<vec3_i> rep;
    std::vector<float> rep_s;
    half_sphere_families(
        cell, stl_max, [&](const vec3_i& hh) { return hkl_lat_absent(hh, lat, group.centring_count); },
        [&](const vec3_i& p) {
            const long n =
                std::min<long>(group.reduced_count, group.operators.allocated() ? group.operators.size() : 0);
            // The negatives are always included here, so h and -h fall into one family whatever
            // the group; there is no friedel argument to switch this off.
            return images_of(p, n, [&](long i) -> const mat3_i& { return group.operators(i).rot; }, true);
        },
        rep, rep_s);
    struct kept_type {
        std::size_t i;
        int code;
    };
    std::vector<kept_type> kept;
    for (std::size_t i = 0; i < rep.size(); ++i) {
        // The nuclear and magnetic conditions are tested separately, since a reflection may be
        // extinct for one and present for the other. It is dropped only when both forbid it.
        const bool nuclear = !hkl_absent_sh(rep[i], group);
        const bool magnetic = !mhkl_absent(rep[i], group);
        if (!nuclear && !magnetic) continue;
        // The code stored as the contribution is 0 for nuclear only, 1 for magnetic only and 2 for
        // both.
        kept.push_back({i, nuclear && magnetic ? 2 : magnetic ? 1 : 0});
    }
    count = static_cast<int>(kept.size());
    list.allocate(1, count);
    for (int i = 1; i <= count; ++i) {
        const kept_type& k = kept[static_cast<std::size_t>(i - 1)];
        short_reflection_type& r = list(i);
        for (long c = 1; c <= 3; ++c) r.hkl(c) = rep[k.i](c);
        r.mult = hkl_mult_sh(rep[k.i], group);
        r.stl = rep_s[k.i];
        r.contribution = k.code;
    }
}

// ---- unique lists -----------------------------------------------------------------------

namespace {

// A common buffer entry for the generators below. It lets them work without knowing the caller's
// reflection type, and put_item copies it into the final record.
struct uni_item {
    vec3_i hkl;
    int mult;
    float stl;
};

// The unique reflections of the shell in generation order (sorted unless
// no_order), at most cap of them; false when the capacity ran out.
bool unique_shell(const crystal_cell_type& cell, const space_group_type& group, bool friedel, float v1, float v2,
                  std::string_view code, long cap, const uni_options& opt, std::vector<uni_item>& out) {
    out.clear();
    float s_min = std::min(v1, v2), s_max = std::max(v1, v2);
    const std::string c = krsl_text_records::adjustl(code);
    // A code starting with r or R means the two values are spacings d, converted by s = 1 / (2 d).
    // The larger spacing gives the smaller limit: 1 and 2 become s_min = 0.25 and s_max = 0.5. Any
    // other code, or none, leaves the values as sin(theta)/lambda.
    if (!c.empty() && (c[0] == 'r' || c[0] == 'R')) {
        s_min = 1.0f / (2.0f * std::max(v1, v2));
        s_max = 1.0f / (2.0f * std::min(v1, v2));
    }
    box_type b = sphere_box(cell, s_max);
    asu_lower_limits(group, b);
    // In group 1 without Friedel's law h and -h are separate reflections, so the half with
    // negative l has to be scanned too.
    if (group.numspg == 1 && !friedel) b.lo[2] = -b.hi[2];
    if (opt.limits) {
        const fixed_array2<int, 3, 2>& lim = *opt.limits;
        for (int i = 0; i < 3; ++i) {
            // Exact limits replace the computed box, while ordinary ones can only narrow it: h
            // from -11 to 11 with limits 0 and 20 gives 0 to 11. The test on sin(theta)/lambda
            // applies in both cases.
            if (opt.exact_limits) {
                b.lo[i] = lim(i + 1, 1);
                b.hi[i] = lim(i + 1, 2);
            } else {
                b.lo[i] = std::max(b.lo[i], lim(i + 1, 1));
                b.hi[i] = std::min(b.hi[i], lim(i + 1, 2));
            }
        }
    }
    std::unordered_set<long long> seen;
    bool complete = true;
    for (int h = b.lo[0]; h <= b.hi[0] && complete; ++h)
        for (int k = b.lo[1]; k <= b.hi[1] && complete; ++k)
            for (int l = b.lo[2]; l <= b.hi[2]; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                const vec3_i hh{h, k, l};
                const float s = hs_i(hh, cell);
                if (s > s_max || s < s_min) continue;
                const vec3_i kk = asu_hkl(hh, group);
                const vec3_i mk{-kk(1), -kk(2), -kk(3)};
                // The representative itself, or (without Friedel's law) the
                // reflection whose negative it is.
                const bool same = hkl_equali(kk, hh);
                if (!same && !(!friedel && hkl_equali(mk, hh))) continue;
                if (kk(1) == 0 && kk(2) == 0 && kk(3) == 0) continue;
                if (hkl_absenti(hh, group)) continue;
                // Without Friedel's law a triple and its negative can both pass the test above
                // with the same representative. If (-1, 0, 0) maps onto (1, 0, 0), it is stored as
                // (1, 0, 0), and the later visit to (1, 0, 0) itself is refused here.
                if (!seen.insert(key_of(kk)).second) continue;
                // The list counts as incomplete only when one more acceptable reflection turns up,
                // so a list that fills exactly to cap still reports true. The break leaves the
                // loop over l, and the complete flag in the outer conditions stops k and h.
                if (static_cast<long>(out.size()) + 1 > cap) {
                    complete = false;
                    break;
                }
                out.push_back({kk, hkl_multi(kk, group, friedel), s});
            }
    // Sorting is the default and is skipped only when no_order is given and true. It comes after
    // the cut at cap, so a truncated list holds the first reflections found, put in order, and not
    // the lowest ones of the shell.
    if (!(opt.no_order && *opt.no_order) && !out.empty()) {
        std::vector<float> s(out.size());
        for (std::size_t i = 0; i < out.size(); ++i) s[i] = out[i].stl;
        const std::vector<int> idx = ascending(s);
        std::vector<uni_item> sorted(out.size());
        for (std::size_t i = 0; i < out.size(); ++i) sorted[i] = out[static_cast<std::size_t>(idx[i] - 1)];
        out.swap(sorted);
    }
    if (opt.complete) *opt.complete = complete;
    return complete;
}

template <class R>
void put_item(R& r, const uni_item& it) {
    // Only these three fields are written; any others in the target record keep the values they
    // had.
    for (long c = 1; c <= 3; ++c) r.hkl(c) = it.hkl(c);
    r.mult = it.mult;
    r.stl = it.stl;
}

} // namespace

void hkl_uni_reflect(const crystal_cell_type& cell, const space_group_type& group, bool friedel, float value1,
                     float value2, std::string_view code, int& count, vec_view<short_reflection_type> reflections,
                     const uni_options& opt) {
    for (long i = 1; i <= reflections.size(); ++i) reflections(i) = short_reflection_type{};
    std::vector<uni_item> out;
    // The returned flag is not used, so a caller learns of a cut list only through opt.complete.
    unique_shell(cell, group, friedel, value1, value2, code, reflections.size(), opt, out);
    count = static_cast<int>(out.size());
    for (int i = 1; i <= count; ++i) put_item(reflections(i), out[static_cast<std::size_t>(i - 1)]);
}

void hkl_uni_reflection(const crystal_cell_type& cell, const space_group_type& group, bool friedel, float value1,
                        float value2, std::string_view code, int& count, vec_view<reflection_type> reflections,
                        const uni_options& opt) {
    // Unlike hkl_uni_reflect, this does not reset the array first: entries past count, and fields
    // that put_item does not set, keep their earlier contents.
    std::vector<uni_item> out;
    unique_shell(cell, group, friedel, value1, value2, code, reflections.size(), opt, out);
    count = static_cast<int>(out.size());
    for (int i = 1; i <= count; ++i) put_item(reflections(i), out[static_cast<std::size_t>(i - 1)]);
}

void hkl_uni_refllist(const crystal_cell_type& cell, const space_group_type& group, bool friedel, float value1,
                      float value2, std::string_view code, int max_ref, reflection_list_type& list,
                      const uni_options& opt) {
    init_reflist(list);
    std::vector<uni_item> out;
    // A negative max_ref is taken as 0, which gives an empty list.
    unique_shell(cell, group, friedel, value1, value2, code, std::max(max_ref, 0), opt, out);
    list.ref_count = static_cast<int>(out.size());
    list.refs.allocate(1, list.ref_count);
    for (int i = 1; i <= list.ref_count; ++i) put_item(list.refs(i), out[static_cast<std::size_t>(i - 1)]);
}

// ---- single crystals --------------------------------------------------------------------

namespace {

void sxtal(const crystal_cell_type& cell, const space_group_type& group, float stl_min, float stl_max, long cap,
           const vec3_i* order, const fixed_array2<int, 3, 2>* limits, std::vector<uni_item>& out) {
    out.clear();
    int lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
        const int m = nint(2.0f * cell.cell_par(i + 1) * stl_max + 1.0f);
        // Given limits replace the sphere's box and are not intersected with it, but reflections
        // outside the shell are still refused below.
        lo[i] = limits ? (*limits)(i + 1, 1) : -m;
        hi[i] = limits ? (*limits)(i + 1, 2) : m;
    }
    // Loop variables: the slowest index order(3), the fastest order(1).  An
    // order that is not a permutation of 1, 2, 3 is taken as the default.
    int ord[3] = {3, 2, 1};
    if (order) {
        const int a = (*order)(1), b = (*order)(2), c = (*order)(3);
        const bool perm = a >= 1 && a <= 3 && b >= 1 && b <= 3 && c >= 1 && c <= 3 && a != b && b != c && a != c;
        if (perm) {
            ord[0] = a;
            ord[1] = b;
            ord[2] = c;
        }
    }
    // The variables hold axis positions 0 to 2, so the three loops can step h, k or l in any
    // nesting. The default makes h the slowest and l the fastest; an order of (1, 2, 3) makes h
    // the fastest and l the slowest.
    const int slow = ord[2] - 1, mid = ord[1] - 1, fast = ord[0] - 1;
    int idx[3];
    for (idx[slow] = lo[slow]; idx[slow] <= hi[slow]; ++idx[slow])
        for (idx[mid] = lo[mid]; idx[mid] <= hi[mid]; ++idx[mid])
            for (idx[fast] = lo[fast]; idx[fast] <= hi[fast]; ++idx[fast]) {
                if (idx[0] == 0 && idx[1] == 0 && idx[2] == 0) continue;
                const vec3_i hh{idx[0], idx[1], idx[2]};
                const float s = hs_i(hh, cell);
                if (s > stl_max || s < stl_min) continue;
                if (hkl_absenti(hh, group)) continue;
                // A full list ends the scan at once, keeping what comes first in the requested
                // order.
                if (static_cast<long>(out.size()) + 1 > cap) return;
                // No reduction to an asymmetric unit takes place: each equivalent in range gets
                // its own entry, with the multiplicity counted without Friedel's law.
                out.push_back({hh, hkl_multi(hh, group, false), s});
            }
}

} // namespace

void hkl_gen_sxtal_reflection(const crystal_cell_type& cell, const space_group_type& group, float stl_min,
                              float stl_max, int& count, vec_view<short_reflection_type> reflections,
                              const vec3_i* order, const fixed_array2<int, 3, 2>* limits) {
    for (long i = 1; i <= reflections.size(); ++i) reflections(i) = short_reflection_type{};
    std::vector<uni_item> out;
    sxtal(cell, group, stl_min, stl_max, reflections.size(), order, limits, out);
    count = static_cast<int>(out.size());
    for (int i = 1; i <= count; ++i) put_item(reflections(i), out[static_cast<std::size_t>(i - 1)]);
}

void hkl_gen_sxtal_list(const crystal_cell_type& cell, const space_group_type& group, float stl_min, float stl_max,
                        int& count, reflection_list_type& list, const vec3_i* order,
                        const fixed_array2<int, 3, 2>* limits) {
    init_reflist(list);
    long cap = 1;
    // The capacity is the number of points in the sphere's box, so the list cannot be cut short.
    // Limits of 11 on each axis give 23 * 23 * 23 = 12167. Wider user limits do not change this,
    // because accepted reflections still lie within the sphere.
    for (int i = 1; i <= 3; ++i) cap *= 2L * nint(2.0f * cell.cell_par(i) * stl_max + 1.0f) + 1;
    std::vector<uni_item> out;
    sxtal(cell, group, stl_min, stl_max, cap, order, limits, out);
    count = static_cast<int>(out.size());
    list.ref_count = count;
    list.refs.allocate(1, count);
    for (int i = 1; i <= count; ++i) put_item(list.refs(i), out[static_cast<std::size_t>(i - 1)]);
}

void hkl_rpi(const vec3_i& h, float phase, const sym_oper_type& op, vec3_i& k, float& phase_k) {
    // k is written before h is read for the phase shift, so the two must be different objects. The
    // phase is passed by value and may share its variable with phase_k.
    k = hr_i(h, op.rot);
    const float ht = op.tr(1) * static_cast<float>(h(1)) + op.tr(2) * static_cast<float>(h(2)) +
                     op.tr(3) * static_cast<float>(h(3));
    // The translation shifts the phase by -360 h.t degrees. Adding 3600, ten full turns, leaves
    // the angle unchanged but lifts moderate negative sums above zero, since fmod keeps the sign
    // of its first argument. A phase of 30 with h = (1, 0, 0) and t = (0.5, 0, 0) gives 30 - 180 +
    // 3600 = 3450, and so 210.
    phase_k = std::fmod(phase - 360.0f * ht + 3600.0f, 360.0f);
}

void hkl_rpr(const vec3_sp& h, float phase, const sym_oper_type& op, vec3_sp& k, float& phase_k) {
    // The version for real indices follows the same steps as hkl_rpi, and again k must not be the
    // same object as h.
    k = hr_r(h, op.rot);
    const float ht = op.tr(1) * h(1) + op.tr(2) * h(2) + op.tr(3) * h(3);
    phase_k = std::fmod(phase - 360.0f * ht + 3600.0f, 360.0f);
}

} // namespace krsl_reflections_utilities
