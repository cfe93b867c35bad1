// krsl_geometry_calc: point lists, orbits of a group within a point list,
// and the content of another cell built on the same lattice points.
#include <algorithm>
#include <cmath>
#include <string>

#include "geometry/KRSL_Geometry_Calc.h"
#include "geometry/KRSL_Geometry_Calc_Search.h"
#include "math/KRSL_Math_General.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_geometry_calc {

namespace ktr = krsl_text_records;
namespace m3d = krsl_math_3d;
namespace mg = krsl_math_general;
namespace symm = krsl_crystallographic_symmetry;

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

void set_orbits_inlist(const space_group_type& spg, point_list_type& pl) {
    if (pl.tags.allocated()) pl.tags.fill(0);
    const long np = usable_points(pl);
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
                if (symm::lattice_trans(d, letter)) pl.tags(k) = n;
            }
        }
    }
}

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
                    const vec3_sp x{pl.coords(1, i) + k1 - o(1), pl.coords(2, i) + k2 - o(2),
                                    pl.coords(3, i) + k3 - o(3)};
                    vec3_sp xn;  // row vector (x - o) times T^-1
                    for (long j = 1; j <= 3; ++j) xn(j) = x(1) * ti(1, j) + x(2) * ti(2, j) + x(3) * ti(3, j);
                    xn = mg::modulo_lat(xn);
                    bool stored = false;
                    for (int s = n; s >= 1 && !stored; --s) {
                        vec3_sp d;
                        for (long m = 1; m <= 3; ++m) d(m) = npl.coords(m, s) - xn(m);
                        stored = symm::lattice_trans(d, "P");
                    }
                    if (stored) continue;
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
                    if (stem.size() + index.size() > 20) stem.resize(20 - std::min<std::size_t>(index.size(), 20));
                    npl.labels(n) = stem + index;
                }
    }
    npl.num_points = n;
}

} // namespace krsl_geometry_calc
