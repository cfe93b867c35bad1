// krsl_crystallographic_symmetry: orbits of points, their sub-orbits under a
// subgroup, site stabilisers and multiplicities, for space groups and
// magnetic space groups.
//
// One test decides whether two positions are the same: their difference lies
// within site_tolerance, component by component, of a lattice translation
// (an integral vector, or with the group's centring vectors when the
// centring counts).  The orbit, the stabiliser and the multiplicity of a
// point use it alike, so that they never contradict one another: the orbit
// of a point has as many positions as its multiplicity, and the multiplicity
// times the order of the stabiliser is the general multiplicity.  The
// centring vectors are those of the group itself, not the module's current
// lattice, which a later build may have changed.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "KRSL_Crystallographic_Symmetry.h"

namespace krsl_crystallographic_symmetry {

namespace {

using krsl_math_general::modulo_lat;

// The fields of a group that the operations read, for space groups and
// magnetic groups alike.
struct group_view {
    long m = 0;                            // general multiplicity
    const array1<sym_oper_type>* ops = nullptr;
    const array2<float>* lattice = nullptr;  // columns 1..points, column 1 the origin
    long points = 1;
};

group_view make_view(long multiplicity, const array1<sym_oper_type>& ops, const array2<float>& lattice, long points) {
    group_view v;
    v.m = ops.allocated() ? std::min<long>(multiplicity, ops.size()) : 0;
    v.ops = &ops;
    v.lattice = &lattice;
    v.points = lattice.allocated() ? std::min<long>(points, lattice.size(2)) : 1;
    if (v.points < 1) v.points = 1;
    return v;
}

group_view view_of(const space_group_type& g) {
    return make_view(g.multiplicity, g.operators, g.lattice_vectors, g.num_lat);
}

group_view view_of(const magnetic_space_group_type& g) {
    return make_view(g.multiplicity, g.operators, g.centring_vectors, g.centring_count);
}

bool integral(float u) { return std::fabs(u - std::round(u)) <= site_tolerance; }

// d is a lattice translation: integral, or (with_centring) differing from a
// centring vector by an integral vector.
bool lattice_translation(const vec3_sp& d, const group_view& g, bool with_centring) {
    if (integral(d(1)) && integral(d(2)) && integral(d(3))) return true;
    if (!with_centring || !g.lattice->allocated()) return false;
    const array2<float>& l = *g.lattice;
    for (long c = 2; c <= g.points; ++c)
        if (integral(d(1) - l(1, c)) && integral(d(2) - l(2, c)) && integral(d(3) - l(3, c))) return true;
    return false;
}

vec3_sp reduced(const vec3_sp& x) { return vec3_sp{modulo_lat(x(1)), modulo_lat(x(2)), modulo_lat(x(3))}; }

// The orbit search: the point first, unreduced, then each new image in
// operator order; op_of_pos(i) the operator of position i.  Returns npos.
template <class OnNew>
int orbit_search(const vec3_sp& point, const group_view& g, bool with_centring, bool keep_raw,
                 mat_view<float> positions, OnNew on_new) {
    for (long i = 1; i <= 3; ++i) positions(i, 1) = point(i);
    on_new(1, 1);
    int npos = 1;
    for (long j = 2; j <= g.m; ++j) {
        vec3_sp q = applyso((*g.ops)(j), point);
        if (!keep_raw) q = reduced(q);
        bool repeat = false;
        for (long i = 1; i <= npos && !repeat; ++i) {
            const vec3_sp d{positions(1, i) - q(1), positions(2, i) - q(2), positions(3, i) - q(3)};
            repeat = lattice_translation(d, g, with_centring);
        }
        if (repeat) continue;
        ++npos;
        for (long i = 1; i <= 3; ++i) positions(i, npos) = q(i);
        on_new(npos, j);
    }
    return npos;
}

// The operators fixing the point and their restoring translations, in the
// order of the translations (lexicographic, the last component fastest) and
// within one translation in operator order.
int stabiliser(const vec3_sp& point, const group_view& g, vec_view<int> stab_ops, mat_view<float> stab_trans) {
    for (long k = 1; k <= stab_ops.size(); ++k) stab_ops(k) = 0;
    for (long k = 1; k <= stab_trans.cols(); ++k)
        for (long i = 1; i <= stab_trans.rows(); ++i) stab_trans(i, k) = 0.0f;
    struct member {
        std::array<long, 3> t;
        long op;
    };
    std::vector<member> found;
    for (long j = 2; j <= g.m; ++j) {
        const vec3_sp y = applyso((*g.ops)(j), point);
        const vec3_sp d{y(1) - point(1), y(2) - point(2), y(3) - point(3)};
        if (!lattice_translation(d, g, false)) continue;
        // R x + t + T = x: T is minus the nearest integers of the difference.
        found.push_back({{-std::lround(d(1)), -std::lround(d(2)), -std::lround(d(3))}, j});
    }
    std::stable_sort(found.begin(), found.end(), [](const member& a, const member& b) { return a.t < b.t; });
    stab_ops(1) = 1;
    int order = 1;
    for (const member& f : found) {
        ++order;
        stab_ops(order) = static_cast<int>(f.op);
        for (long i = 1; i <= 3; ++i) stab_trans(i, order) = static_cast<float>(f.t[static_cast<std::size_t>(i - 1)]);
    }
    return order;
}

// The multiplicity: the positions of the orbit counted modulo the lattice
// with its centring, times the lattice points.
int multiplicity(const vec3_sp& point, const group_view& g) {
    static fixed_array2<float, 3, max_group_operators> scratch;
    const long need = g.m < 1 ? 1 : g.m;
    if (need > max_group_operators) {
        array2<float> big("multiplicity scratch", 1, 3, 1, need);
        return orbit_search(point, g, true, false, big, [](long, long) {}) * static_cast<int>(g.points);
    }
    return orbit_search(point, g, true, false, scratch, [](long, long) {}) * static_cast<int>(g.points);
}

} // namespace

// ---- orbits ------------------------------------------------------------------------------------

void get_orbit(const vec3_sp& point, const space_group_type& grp, int& npos, mat_view<float> positions,
               std::optional<vec_view<int>> op_of_pos, bool primitive_set, bool centre_box, bool keep_raw) {
    const group_view g = view_of(grp);
    npos = orbit_search(point, g, primitive_set, keep_raw, positions, [&](long i, long j) {
        if (op_of_pos) (*op_of_pos)(i) = static_cast<int>(j);
    });
    if (centre_box)
        for (long i = 1; i <= npos; ++i)
            for (long c = 1; c <= 3; ++c)
                if (positions(c, i) >= 0.5f) positions(c, i) -= 1.0f;
}

void get_morbit_pos(const vec3_sp& point, const magnetic_space_group_type& mgrp, int& npos, mat_view<float> positions,
                    std::optional<vec_view<int>> op_of_pos) {
    const group_view g = view_of(mgrp);
    npos = orbit_search(point, g, false, false, positions, [&](long i, long j) {
        if (op_of_pos) (*op_of_pos)(i) = static_cast<int>(j);
    });
}

void get_morbit_mom(const vec3_sp& point, const vec3_sp& moment, const magnetic_space_group_type& mgrp, int& npos,
                    mat_view<float> positions, mat_view<float> moments, std::optional<vec_view<int>> op_of_pos,
                    bool* conflict) {
    const group_view g = view_of(mgrp);
    if (conflict) *conflict = false;
    auto moment_of = [&](long j) {
        if (j == 1) return moment;
        const mat3_i& q = mgrp.moment_operators(j).rotation;
        return krsl_math_3d::matvec(q, moment);
    };
    npos = orbit_search(point, g, false, false, positions, [&](long i, long j) {
        const vec3_sp m = moment_of(j);
        for (long c = 1; c <= 3; ++c) moments(c, i) = m(c);
        if (op_of_pos) (*op_of_pos)(i) = static_cast<int>(j);
    });
    if (!conflict) return;
    // Each image again, its moment against the moment of the position it repeats.
    for (long j = 2; j <= g.m && !*conflict; ++j) {
        const vec3_sp q = reduced(applyso((*g.ops)(j), point));
        for (long i = 1; i <= npos; ++i) {
            const vec3_sp d{positions(1, i) - q(1), positions(2, i) - q(2), positions(3, i) - q(3)};
            if (!lattice_translation(d, g, false)) continue;
            const vec3_sp m = moment_of(j);
            const float diff = std::fabs(m(1) - moments(1, i)) + std::fabs(m(2) - moments(2, i)) + std::fabs(m(3) - moments(3, i));
            if (diff > 0.0002f) *conflict = true;
            break;
        }
    }
}

void get_suborbits(const vec3_sp& point, const space_group_type& grp, cvec_view<int> sub_ops, int& npos,
                   mat_view<float> positions, vec_view<int> suborbit_of_pos, bool full_cell, bool keep_raw) {
    const group_view g = view_of(grp);
    const bool with_centring = !full_cell;
    npos = orbit_search(point, g, with_centring, keep_raw, positions, [](long, long) {});
    for (long k = 1; k <= suborbit_of_pos.size(); ++k) suborbit_of_pos(k) = 0;
    int label = 1;
    for (long i = 1; i <= npos; ++i) {
        if (suborbit_of_pos(i) != 0) continue;
        const vec3_sp p{positions(1, i), positions(2, i), positions(3, i)};
        for (long k = 1; k <= g.m && k <= sub_ops.size(); ++k) {
            const int s = sub_ops(k);
            if (s == 0) break;
            if (s < 1 || s > g.m) continue;
            vec3_sp q = applyso((*g.ops)(s), p);
            if (!keep_raw) q = reduced(q);
            for (long m = 1; m <= npos; ++m) {
                if (suborbit_of_pos(m) != 0) continue;
                const vec3_sp d{positions(1, m) - q(1), positions(2, m) - q(2), positions(3, m) - q(3)};
                if (lattice_translation(d, g, with_centring)) {
                    suborbit_of_pos(m) = label;
                    break;
                }
            }
        }
        ++label;
    }
}

// ---- stabilisers and multiplicities -----------------------------------------------------------------

void get_stabilizerc(const vec3_sp& point, const space_group_type& grp, int& stab_order, vec_view<int> stab_ops,
                     mat_view<float> stab_trans) {
    stab_order = stabiliser(point, view_of(grp), stab_ops, stab_trans);
}

void get_stabilizerm(const vec3_sp& point, const magnetic_space_group_type& mgrp, int& stab_order,
                     vec_view<int> stab_ops, mat_view<float> stab_trans) {
    stab_order = stabiliser(point, view_of(mgrp), stab_ops, stab_trans);
}

int get_multip_pos_crys(const vec3_sp& point, const space_group_type& grp) { return multiplicity(point, view_of(grp)); }

int get_multip_pos_mag(const vec3_sp& point, const magnetic_space_group_type& mgrp) {
    return multiplicity(point, view_of(mgrp));
}

float get_occ_site(const vec3_sp& point, const space_group_type& grp) {
    const group_view g = view_of(grp);
    if (g.m < 1) return 0.0f;
    return static_cast<float>(multiplicity(point, g)) / static_cast<float>(g.m);
}

} // namespace krsl_crystallographic_symmetry
