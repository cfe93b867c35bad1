// krsl_geometry_calc: point lists, orbits of a group within a point list,
// and the content of another cell built on the same lattice points.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/KRSL_Geometry_Calc.h"
#include "geometry/KRSL_Geometry_Calc_Search.h"
#include "math/KRSL_Math_General.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_geometry_calc {

namespace ktr = krsl_text_records;
namespace m3d = krsl_math_3d;
namespace mg = krsl_math_general;
namespace symm = krsl_crystallographic_symmetry;

// On success the labels are blank, and tags, coordinates and num_points are zero, whatever the
// list held before; the caller sets num_points after writing its points. For n below 1 the status
// is 1 and the list is left untouched.
void allocate_point_list(int n, point_list_type& pl, int& status) {
    if (n < 1) {
        status = 1;
        return;
    }
    status = 0;
    // An array smaller than n is made again for n, so that the n points the
    // caller now writes fit; a larger one keeps its size.
    if (!pl.labels.allocated() || pl.labels.size() < n) pl.labels.allocate(1, n);
    if (!pl.tags.allocated() || pl.tags.size() < n) pl.tags.allocate(1, n);
    if (!pl.coords.allocated() || pl.coords.ubound(2) < n) pl.coords.allocate(1, 3, 1, n);
    pl.labels.fill(fstring<20>());
    pl.tags.fill(0);
    pl.coords.fill(0.0f);
    pl.num_points = 0;
}

// num_points keeps its value here; usable_points returns 0 for a list without arrays, so the old
// count does no harm there.
void deallocate_point_list(point_list_type& pl) {
    pl.labels.deallocate();
    pl.tags.deallocate();
    pl.coords.deallocate();
}

namespace {

vec3_sp point(const point_list_type& pl, long i) { return vec3_sp{pl.coords(1, i), pl.coords(2, i), pl.coords(3, i)}; }

// The points the record can hold: its count, but no more than its arrays.
long usable_points(const point_list_type& pl) {
    if (!pl.coords.allocated() || !pl.tags.allocated()) return 0;
    return std::min<long>({static_cast<long>(pl.num_points), pl.coords.ubound(2), pl.tags.ubound()});
}

} // namespace

// A tag of 0 means not yet assigned, so old tags are wiped first. The operators form a group, so
// the images of one representative reach its whole orbit and no point has to be expanded again.
// Orbits are numbered from 1 in the order of their first points, which set_new_asymunit relies on.
// With the inversion as the one further operator, points at 0.1, 0.9 and 0.5 on all axes get the
// tags 1, 1 and 2.
void set_orbits_inlist(const space_group_type& spg, point_list_type& pl) {
    if (pl.tags.allocated()) pl.tags.fill(0);
    const long np = usable_points(pl);
    // The first character of the lattice symbol tells lattice_trans which centring translations
    // count as equivalent, besides whole cell steps.
    const std::string letter(spg.lattice_symbol.view().substr(0, 1));
    int n = 0;
    for (long i = 1; i <= np; ++i) {
        if (pl.tags(i) != 0) continue;
        ++n;
        pl.tags(i) = n;
        const vec3_sp x = point(pl, i);
        for (int j = 1; j <= spg.multiplicity; ++j) {
            const vec3_sp y = mg::modulo_lat(symm::applyso(spg.operators(j), x));
            for (long k = 1; k <= np; ++k) {
                if (pl.tags(k) != 0) continue;
                vec3_sp d;
                for (long m = 1; m <= 3; ++m) d(m) = pl.coords(m, k) - y(m);
                // The test is on the difference, not on equal coordinates, so a listed point in a
                // neighbouring cell or shifted by a centring vector still joins the orbit.
                if (symm::lattice_trans(d, letter)) pl.tags(k) = n;
            }
        }
    }
}

// The rows of t are the new axes in old coordinates and o is the new origin. The caller allocates
// npl large enough beforehand: a new cell of twice the volume holds twice the points of the old
// one. ifail is 1 for a matrix that cannot be inverted, with npl unchanged, and 2 when npl is
// full, with the points stored so far still counted.
void get_transf_list(const mat3_sp& t, const vec3_sp& o, const point_list_type& pl, point_list_type& npl,
                     int& ifail) {
    ifail = 0;
    mat3_sp ti;
    int code = 0;
    m3d::matrix_inverse(t, ti, code);
    if (code != 0) {
        ifail = 1;
        return;
    }
    // Corners of the new cell in old coordinates and the translation bounds.
    vec3_sp r[3];
    for (long i = 1; i <= 3; ++i) r[i - 1] = vec3_sp{t(i, 1), t(i, 2), t(i, 3)};
    int low[3], high[3];
    for (long j = 1; j <= 3; ++j) {
        // These are the seven corners other than the origin, which the limits 0 and 1 below take
        // in. For rows (1,1,0), (-1,1,0) and (0,0,1) the first old axis gets -1 to 1 and the
        // second 0 to 2.
        const float c[7] = {r[0](j),           r[1](j),           r[2](j),
                            r[0](j) + r[1](j), r[0](j) + r[2](j), r[1](j) + r[2](j),
                            r[0](j) + r[1](j) + r[2](j)};
        float lo = c[0], hi = c[0];
        for (float v : c) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        low[j - 1] = detail::nint(std::min(0.0f, lo));
        high[j - 1] = detail::nint(std::max(1.0f, hi));
    }
    const long room = npl.coords.allocated() && npl.labels.allocated()
                          ? std::min<long>(npl.coords.ubound(2), npl.labels.ubound())
                          : 0;
    int n = 0;
    for (long i = 1; i <= std::min<long>(pl.num_points, pl.coords.allocated() ? pl.coords.ubound(2) : 0); ++i) {
        for (int k1 = low[0]; k1 <= high[0]; ++k1)
            for (int k2 = low[1]; k2 <= high[1]; ++k2)
                for (int k3 = low[2]; k3 <= high[2]; ++k3) {
                    // The old point is shifted by whole old cells and then referred to the new
                    // origin; the shift has to come before the change of axes, since k1 to k3
                    // count old cells.
                    const vec3_sp x{pl.coords(1, i) + k1 - o(1), pl.coords(2, i) + k2 - o(2),
                                    pl.coords(3, i) + k3 - o(3)};
                    vec3_sp xn;  // row vector (x - o) times T^-1
                    for (long j = 1; j <= 3; ++j) xn(j) = x(1) * ti(1, j) + x(2) * ti(2, j) + x(3) * ti(3, j);
                    xn = mg::modulo_lat(xn);
                    bool stored = false;
                    for (int s = n; s >= 1 && !stored; --s) {
                        vec3_sp d;
                        for (long m = 1; m <= 3; ++m) d(m) = npl.coords(m, s) - xn(m);
                        // With "P", whole cell steps alone make two points equal. This matters
                        // because the block of old cells covers more than one new cell, so the
                        // same new point is produced several times.
                        stored = symm::lattice_trans(d, "P");
                    }
                    if (stored) continue;
                    // Room is tested after the search for repeats, so a list that is exactly full
                    // still accepts further copies of points it already holds.
                    if (n >= room) {
                        npl.num_points = n;
                        ifail = 2;
                        set_err_geom(" => The point list has no room for the points of the new cell in Get_Transf_List");
                        return;
                    }
                    ++n;
                    for (long m = 1; m <= 3; ++m) npl.coords(m, n) = xn(m);
                    // The index is kept whole: a long label is cut before "_".
                    const std::string index = "_" + std::to_string(n);
                    std::string stem = krsl_string_utilities::pack_string(pl.labels(i).view());
                    // The label field has 20 characters: a stem of 19 with the index "_12" would
                    // need 22, so it is cut to 17.
                    if (stem.size() + index.size() > 20) stem.resize(20 - std::min<std::size_t>(index.size(), 20));
                    npl.labels(n) = stem + index;
                }
    }
    npl.num_points = n;
}

} // namespace krsl_geometry_calc

namespace krsl_geometry_calc {

namespace {

constexpr int debug_unit = 93;

// "Fe1_3" becomes "Fe1", and a label without an underscore is returned whole.
std::string base_label(std::string_view label) {
    const std::size_t u = label.find('_');
    return std::string(u == std::string_view::npos ? label : label.substr(0, u));
}

} // namespace

void set_new_asymunit(const space_group_type& spg, const krsl_atom_typedef::atom_equiv_list_type& old_atoms,
                      const mat3_sp& m, const vec3_sp& o, atom_list_type& new_atoms,
                      std::optional<std::string_view> kind, bool debug) {
    namespace atd = krsl_atom_typedef;
    // The output list is emptied before anything can fail, so the early returns below leave it
    // without atoms rather than with old ones.
    atd::deallocate_atom_list(new_atoms);
    new_atoms.natoms = 0;
    // Both letters must have the same case: "it" and "IT" are accepted, while "It" is treated like
    // a missing kind.
    const bool it_form = kind && kind->size() >= 2 && (((*kind)[0] == 'i' && (*kind)[1] == 't') ||
                                                       ((*kind)[0] == 'I' && (*kind)[1] == 'T'));
    // From here on s acts on column vectors, with the new axes as its columns, so new coordinates
    // are s^-1 (x - o). A matrix given with the axes as rows is transposed to get there.
    const mat3_sp s = it_form ? m : m3d::transpose(m);
    mat3_sp si;
    int code = 0;
    m3d::matrix_inverse(s, si, code);
    if (code != 0) {
        set_err_geom("Inversion Matrix Failed on: Change_Setting_SG");
        return;
    }
    if (debug) {
        ktr::open_unit(debug_unit, "similar_debug.lis", "replace", "rewind", "formatted", "write");
        ktr::write_line(debug_unit, "  Debugging SIMILAR calculations  ");
        ktr::write_line(debug_unit, "  ============================== ");
        ktr::write_line(debug_unit, "");
    }
    // Once the debug unit is open, each way out of the function has to pass through this call, or
    // the unit stays open.
    auto finish = [&]() {
        if (debug) ktr::close_unit(debug_unit);
    };
    // The determinant is the volume of the new cell in units of the old one. Above 1 the content
    // of one old cell cannot fill the new cell, so translated copies are needed as well.
    const float delta = std::fabs(m3d::determ_a_r(s));
    std::vector<vec3_sp> extra;
    if (delta > 1.0001f) {
        int e[3];
        for (long c = 1; c <= 3; ++c) {
            float big = 0.0f;
            for (long r = 1; r <= 3; ++r) big = std::max(big, std::fabs(s(r, c)));
            // Column entries up to 3 give 2 further cells and entries up to 1 still give 1. For
            // diag(3,1,1) the ranges are 0 to 2, 0 to 1 and 0 to 1, which makes 12 - 1 = 11
            // translations, the zero one being left out.
            e[c - 1] = std::max(detail::nint(big) - 1, 1);
        }
        for (int i = 0; i <= e[0]; ++i)
            for (int j = 0; j <= e[1]; ++j)
                for (int k = 0; k <= e[2]; ++k)
                    if (i || j || k)
                        extra.push_back(vec3_sp{static_cast<float>(i), static_cast<float>(j), static_cast<float>(k)});
    }
    const int nat = old_atoms.n_asym;
    int maxmult = 0;
    for (int i = 1; i <= nat; ++i) maxmult = std::max<int>(maxmult, old_atoms.atoms(i).mult);
    // p is the number of points planned for one atom: a highest multiplicity of 4 and a doubled
    // volume give 16. With no atoms p is 0, and allocate_point_list then reports the failure.
    const int p = nat > 0 ? static_cast<int>(std::trunc(2.0f * static_cast<float>(maxmult) * delta)) : 0;
    point_list_type pl;
    int st = 0;
    allocate_point_list(nat * p, pl, st);
    if (st != 0) {
        set_err_geom(ktr::format("(a,i8,a)", " Error allocating PL for ", p, " values"));
        finish();
        return;
    }
    const long room = nat * static_cast<long>(p);  // the scratch points and the scratch atoms
    std::vector<std::string> labels;
    std::vector<vec3_sp> coords;
    auto debug_line = [&](int n, const std::string& base, const vec3_sp& x, const vec3_sp& y) {
        if (debug)
            ktr::write_fmt(debug_unit, "(i4,a,3f8.4,a,3f8.4,a)", n, "  Atom: " + detail::field(base, 20) + " at (", x,
                           ") trasform to (", y, ")");
    };
    for (int i = 1; i <= nat; ++i) {
        const atd::atom_equiv_type& at = old_atoms.atoms(i);
        const std::string base = at.mult >= 1 ? base_label(at.labels(1).view()) : std::string();
        // The scratch list is shared by all atoms, so points and tags of the previous atom are
        // cleared before new ones are counted from 1.
        pl.tags.fill(0);
        pl.coords.fill(0.0f);
        if (i <= pl.labels.ubound()) pl.labels(i) = base;
        int n = 0;
        for (int j = 1; j <= at.mult && n < room; ++j) {
            const vec3_sp xj{at.x(1, j), at.x(2, j), at.x(3, j)};
            const vec3_sp y = m3d::matvec(si, vec3_sp{xj(1) - o(1), xj(2) - o(2), xj(3) - o(3)});
            ++n;
            debug_line(n, base, xj, y);
            // The debug line above gets the coordinates as transformed; the list gets them reduced
            // by modulo_lat, the form in which the later comparisons expect them.
            const vec3_sp yr = mg::modulo_lat(y);
            for (long c = 1; c <= 3; ++c) pl.coords(c, n) = yr(c);
        }
        bool full = n >= p;
        // Repeats are not looked for in the loop above, where coinciding points simply share an
        // orbit. Here they must be, because translated copies often fall on points already stored
        // and would use up the p places.
        for (int j = 1; j <= at.mult && !extra.empty() && !full; ++j) {
            const vec3_sp xj{at.x(1, j), at.x(2, j), at.x(3, j)};
            for (const vec3_sp& t : extra) {
                const vec3_sp y = mg::modulo_lat(
                    m3d::matvec(si, vec3_sp{xj(1) + t(1) - o(1), xj(2) + t(2) - o(2), xj(3) + t(3) - o(3)}));
                bool fresh = true;
                for (int q = 1; q <= n && fresh; ++q)
                    fresh = std::fabs(pl.coords(1, q) - y(1)) + std::fabs(pl.coords(2, q) - y(2)) +
                                std::fabs(pl.coords(3, q) - y(3)) >=
                            0.002f;
                if (!fresh) continue;
                ++n;
                for (long c = 1; c <= 3; ++c) pl.coords(c, n) = y(c);
                debug_line(n, base, xj, y);
                if (n >= p || n >= room) {
                    full = true;
                    break;
                }
            }
        }
        // This has to be set before set_orbits_inlist, which takes the number of points to tag
        // from it.
        pl.num_points = n;
        // The first orbit keeps the plain label and is represented by the first point. An atom
        // without positions still gives one entry, with an empty label and zero coordinates.
        labels.push_back(base);
        coords.push_back(n >= 1 ? point(pl, 1) : vec3_sp{0, 0, 0});
        set_orbits_inlist(spg, pl);
        int highest = 1;
        int letter = 0;
        for (int q = 2; q <= n; ++q) {
            // Tags appear in ascending order, so a tag above highest marks the first point of a
            // new orbit. For "Fe1" with the tags 1, 1, 2, 1, 3 the points 3 and 5 become "Fe1a"
            // and "Fe1b"; after "z" the letters start again.
            if (pl.tags(q) <= highest) continue;
            ++highest;
            labels.push_back(ktr::trim(base) + static_cast<char>('a' + letter));
            letter = (letter + 1) % 26;
            coords.push_back(point(pl, q));
        }
    }
    const int a = static_cast<int>(labels.size());
    atd::allocate_atom_list(a, new_atoms, &st);
    if (st != 0) {
        new_atoms.natoms = 0;
        if (debug) ktr::write_fmt(debug_unit, "(a,i4,a)", "  Error on Allocate_Atom_List for ", a, " atoms");
        finish();
        return;
    }
    // One buffer, large enough for the largest number of group operators, serves all atoms; npos
    // is what is used from the call.
    krsl_text_records::array2<float> orbit("orbit", 1, 3, 1, krsl_crystallographic_symmetry::max_group_operators);
    for (int k = 1; k <= a; ++k) {
        atd::atom_type& at = new_atoms.atoms(k);
        at.label = labels[static_cast<std::size_t>(k - 1)];
        at.x = coords[static_cast<std::size_t>(k - 1)];
        int npos = 0;
        symm::get_orbit(at.x, spg, npos, orbit);
        at.mult = npos;
        // The occupancy is the share of the general multiplicity: 4 positions in a group of
        // multiplicity 8 give 0.5. It is computed from the new site and not taken over from the
        // old atom.
        at.occ = static_cast<float>(npos) / static_cast<float>(spg.multiplicity);
    }
    finish();
}

} // namespace krsl_geometry_calc
