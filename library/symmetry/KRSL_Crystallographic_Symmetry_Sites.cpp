// krsl_crystallographic_symmetry: orbits of points, their sub-orbits under a
// subgroup, site stabilisers and multiplicities, for space groups and
// magnetic space groups.
//
// The site of a point is found once and serves all of them: its stabiliser
// is the set of operators whose image of the point lies within
// site_tolerance of it, component by component, modulo integral
// translations, closed under products (the site symmetry of the special
// position that the point lies on within the tolerance); the orbit holds
// one position per coset of the stabiliser (with the centring translations
// when they count), the image of the point by the first operator of the
// coset.  So the orbit of a point has as many positions as its
// multiplicity, and the multiplicity times the order of the stabiliser is
// the general multiplicity, also near a special position, where the images
// of a point can lie further from one another than the tolerance.  The
// centring vectors are those of the group itself, not the module's current
// lattice, which a later build may have changed.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"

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

bool integral(float u, float tol) { return std::fabs(u - std::round(u)) <= tol; }

// Operator translations are fractions of the cell: two operators are the
// same when their translations differ by an integral vector within this.
constexpr float operator_tolerance = 2.0e-4f;

// The rotation of an operator as one integer (entries -3..3 in base 7), -1
// for a rotation with a larger entry, compared in full.
int rotation_code(const mat3_i& r) {
    int code = 0;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) {
            const int e = r.u(i, j);
            if (e < -3 || e > 3) return -1;
            code = 7 * code + (e + 3);
        }
    return code;
}

// The site of a point in a group: the operators that fix it (its
// stabiliser, closed under products) and the position that each operator of
// the group takes it to.
class site_analysis {
public:
    site_analysis(const vec3_sp& point, const group_view& g) : g_(g), x_(point) {
        codes_.resize(static_cast<std::size_t>(g.m + 1));
        for (long j = 1; j <= g.m; ++j) codes_[static_cast<std::size_t>(j)] = rotation_code(op(j).rot);
        find_stabiliser();
    }

    const std::vector<long>& stabiliser() const { return stab_; }

    // R x + t + T = x: T is minus the nearest integers of R x + t - x.
    std::array<long, 3> restoring(long j) const {
        const vec3_sp y = applyso(op(j), x_);
        return {-std::lround(y(1) - x_(1)), -std::lround(y(2) - x_(2)), -std::lround(y(3) - x_(3))};
    }

    // The orbit: position i is made by operator rep(i), the lowest of its
    // coset rep(i) S (with the centring translations when they count);
    // on_new(i, j) is called for each new position.  Returns npos.
    template <class OnNew>
    int orbit(bool with_centring, OnNew on_new) {
        with_centring_ = with_centring;
        position_of_.assign(static_cast<std::size_t>(g_.m + 1), 0);
        rep_.assign(1, 0);
        for (long j = 1; j <= g_.m; ++j) {
            if (position_of_[static_cast<std::size_t>(j)] != 0) continue;
            rep_.push_back(j);
            const int i = static_cast<int>(rep_.size()) - 1;
            mark_coset(j, i);
            on_new(i, j);
        }
        // A list that is no group may leave its identity unmarked; the
        // point itself is always position 1.
        return static_cast<int>(rep_.size()) - 1;
    }

    // The position (1..npos) of the image of position i by operator s; 0
    // when the product is not in the list.
    int image_of_position(int i, long s) const {
        const sym_oper_type h = sym_prod(op(s), op(rep_[static_cast<std::size_t>(i)]), false);
        const long j = find(h.rot, h.tr);
        return j >= 1 ? position_of_[static_cast<std::size_t>(j)] : 0;
    }

    // The position that operator j takes the point to.
    int position_of(long j) const { return position_of_[static_cast<std::size_t>(j)]; }
    long rep(int i) const { return rep_[static_cast<std::size_t>(i)]; }

private:
    const sym_oper_type& op(long j) const { return (*g_.ops).u(j); }

    bool same_rotation(long j, const mat3_i& r, int code) const {
        const int c = codes_[static_cast<std::size_t>(j)];
        if (c != code) return false;
        return c >= 0 || op(j).rot == r;
    }

    // The operator (R, t) of the list, modulo integral translations; 0 when none.
    long find(const mat3_i& r, const vec3_sp& t) const {
        const int code = rotation_code(r);
        for (long j = 1; j <= g_.m; ++j) {
            if (!same_rotation(j, r, code)) continue;
            const vec3_sp& tj = op(j).tr;
            if (integral(t(1) - tj(1), operator_tolerance) && integral(t(2) - tj(2), operator_tolerance) &&
                integral(t(3) - tj(3), operator_tolerance))
                return j;
        }
        return 0;
    }

    // The operators whose image of the point lies within site_tolerance of it
    // (modulo integral translations), with every product of two of them: the
    // site symmetry of the special position the point lies on.
    void find_stabiliser() {
        stab_.assign(1, 1);
        for (long j = 2; j <= g_.m; ++j) {
            const vec3_sp y = applyso(op(j), x_);
            if (integral(y(1) - x_(1), site_tolerance) && integral(y(2) - x_(2), site_tolerance) &&
                integral(y(3) - x_(3), site_tolerance))
                stab_.push_back(j);
        }
        bool added = true;
        while (added) {
            added = false;
            const std::size_t n = stab_.size();
            for (std::size_t a = 0; a < n; ++a)
                for (std::size_t b = 0; b < n; ++b) {
                    const sym_oper_type h = sym_prod(op(stab_[a]), op(stab_[b]), false);
                    const int code = rotation_code(h.rot);
                    // The operators of one site have distinct rotations.
                    bool known = false;
                    for (long s : stab_)
                        if (same_rotation(s, h.rot, code)) {
                            known = true;
                            break;
                        }
                    if (known) continue;
                    const long j = find(h.rot, h.tr);
                    if (j >= 1) {
                        stab_.push_back(j);
                        added = true;
                    }
                }
        }
        std::sort(stab_.begin() + 1, stab_.end());
    }

    // Position i holds the images of the operators j S (and their centring
    // copies when the centring counts).
    void mark_coset(long j, int i) {
        for (long s : stab_) {
            const sym_oper_type h = sym_prod(op(j), op(s), false);
            const long k = find(h.rot, h.tr);
            if (k >= 1 && position_of_[static_cast<std::size_t>(k)] == 0) position_of_[static_cast<std::size_t>(k)] = i;
            if (!with_centring_) continue;
            // Every centring copy of the coset lies on this position too.
            for (long c = 2; c <= g_.points; ++c) {
                const vec3_sp t{h.tr(1) + (*g_.lattice)(1, c), h.tr(2) + (*g_.lattice)(2, c), h.tr(3) + (*g_.lattice)(3, c)};
                const long kc = find(h.rot, t);
                if (kc >= 1 && position_of_[static_cast<std::size_t>(kc)] == 0) position_of_[static_cast<std::size_t>(kc)] = i;
            }
        }
        if (position_of_[static_cast<std::size_t>(j)] == 0) position_of_[static_cast<std::size_t>(j)] = i;
    }

    const group_view& g_;
    vec3_sp x_;
    std::vector<int> codes_;
    std::vector<long> stab_;
    std::vector<int> position_of_;
    std::vector<long> rep_;
    bool with_centring_ = false;
};

vec3_sp reduced(const vec3_sp& x) { return vec3_sp{modulo_lat(x(1)), modulo_lat(x(2)), modulo_lat(x(3))}; }

// The orbit into positions: the point first, unreduced, then the image of
// each new position's operator (reduced unless keep_raw).
template <class OnNew>
int orbit_search(site_analysis& site, const vec3_sp& point, const group_view& g, bool with_centring, bool keep_raw,
                 mat_view<float> positions, OnNew on_new) {
    return site.orbit(with_centring, [&](int i, long j) {
        vec3_sp q = point;
        if (i > 1) {
            q = applyso((*g.ops)(j), point);
            if (!keep_raw) q = reduced(q);
        }
        for (long c = 1; c <= 3; ++c) positions(c, i) = q(c);
        on_new(i, j);
    });
}

// The stabiliser, ordered by the restoring translations (lexicographic, the
// last component fastest) and within one translation by operator number.
int stabiliser(const vec3_sp& point, const group_view& g, vec_view<int> stab_ops, mat_view<float> stab_trans) {
    for (long k = 1; k <= stab_ops.size(); ++k) stab_ops(k) = 0;
    for (long k = 1; k <= stab_trans.cols(); ++k)
        for (long i = 1; i <= stab_trans.rows(); ++i) stab_trans(i, k) = 0.0f;
    const site_analysis site(point, g);
    struct member {
        std::array<long, 3> t;
        long op;
    };
    std::vector<member> found;
    for (std::size_t k = 1; k < site.stabiliser().size(); ++k) {
        const long j = site.stabiliser()[k];
        found.push_back({site.restoring(j), j});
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
    site_analysis site(point, g);
    return site.orbit(true, [](int, long) {}) * static_cast<int>(g.points);
}

} // namespace

// ---- orbits ------------------------------------------------------------------------------------

void get_orbit(const vec3_sp& point, const space_group_type& grp, int& npos, mat_view<float> positions,
               std::optional<vec_view<int>> op_of_pos, bool primitive_set, bool centre_box, bool keep_raw) {
    const group_view g = view_of(grp);
    site_analysis site(point, g);
    npos = orbit_search(site, point, g, primitive_set, keep_raw, positions, [&](int i, long j) {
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
    site_analysis site(point, g);
    npos = orbit_search(site, point, g, false, false, positions, [&](int i, long j) {
        if (op_of_pos) (*op_of_pos)(i) = static_cast<int>(j);
    });
}

void get_morbit_mom(const vec3_sp& point, const vec3_sp& moment, const magnetic_space_group_type& mgrp, int& npos,
                    mat_view<float> positions, mat_view<float> moments, std::optional<vec_view<int>> op_of_pos,
                    bool* conflict) {
    const group_view g = view_of(mgrp);
    auto moment_of = [&](long j) {
        if (j == 1) return moment;
        return krsl_math_3d::matvec(mgrp.moment_operators(j).rotation, moment);
    };
    site_analysis site(point, g);
    npos = orbit_search(site, point, g, false, false, positions, [&](int i, long j) {
        const vec3_sp m = moment_of(j);
        for (long c = 1; c <= 3; ++c) moments(c, i) = m(c);
        if (op_of_pos) (*op_of_pos)(i) = static_cast<int>(j);
    });
    if (!conflict) return;
    // Every operator that takes the point to a position must carry the
    // moment of that position there.
    *conflict = false;
    for (long j = 2; j <= g.m && !*conflict; ++j) {
        const int i = site.position_of(j);
        if (i < 1 || site.rep(i) == j) continue;
        const vec3_sp m = moment_of(j);
        const float diff = std::fabs(m(1) - moments(1, i)) + std::fabs(m(2) - moments(2, i)) + std::fabs(m(3) - moments(3, i));
        if (diff > 0.0002f) *conflict = true;
    }
}

void get_suborbits(const vec3_sp& point, const space_group_type& grp, cvec_view<int> sub_ops, int& npos,
                   mat_view<float> positions, vec_view<int> suborbit_of_pos, bool full_cell, bool keep_raw) {
    const group_view g = view_of(grp);
    site_analysis site(point, g);
    npos = orbit_search(site, point, g, !full_cell, keep_raw, positions, [](int, long) {});
    for (long k = 1; k <= suborbit_of_pos.size(); ++k) suborbit_of_pos(k) = 0;
    int label = 1;
    for (int i = 1; i <= npos; ++i) {
        if (suborbit_of_pos(i) != 0) continue;
        for (long k = 1; k <= g.m && k <= sub_ops.size(); ++k) {
            const int s = sub_ops(k);
            if (s == 0) break;
            if (s < 1 || s > g.m) continue;
            const int m = site.image_of_position(i, s);
            if (m >= 1 && suborbit_of_pos(m) == 0) suborbit_of_pos(m) = label;
        }
        ++label;
    }
}

// ---- stabilisers and multiplicities -----------------------------------------------------------------

namespace {

// A group record that holds no operator (never built, or reset) has no
// orbit and no stabiliser: the error pair says so.  True when it has some.
bool has_operators(const group_view& g) {
    init_err_symm();
    if (g.m >= 1) return true;
    set_err_symm(" The group holds no symmetry operators: no site can be analysed");
    return false;
}

} // namespace

void get_stabilizerc(const vec3_sp& point, const space_group_type& grp, int& stab_order, vec_view<int> stab_ops,
                     mat_view<float> stab_trans) {
    const group_view g = view_of(grp);
    stab_order = has_operators(g) ? stabiliser(point, g, stab_ops, stab_trans) : 0;
}

void get_stabilizerm(const vec3_sp& point, const magnetic_space_group_type& mgrp, int& stab_order,
                     vec_view<int> stab_ops, mat_view<float> stab_trans) {
    const group_view g = view_of(mgrp);
    stab_order = has_operators(g) ? stabiliser(point, g, stab_ops, stab_trans) : 0;
}

int get_multip_pos_crys(const vec3_sp& point, const space_group_type& grp) {
    const group_view g = view_of(grp);
    return has_operators(g) ? multiplicity(point, g) : 0;
}

int get_multip_pos_mag(const vec3_sp& point, const magnetic_space_group_type& mgrp) {
    const group_view g = view_of(mgrp);
    return has_operators(g) ? multiplicity(point, g) : 0;
}

float get_occ_site(const vec3_sp& point, const space_group_type& grp) {
    const group_view g = view_of(grp);
    if (g.m < 1) return 0.0f;
    return static_cast<float>(multiplicity(point, g)) / static_cast<float>(g.m);
}

} // namespace krsl_crystallographic_symmetry
