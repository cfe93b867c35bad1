// krsl_crystal_metrics: two-fold axes of a lattice, the conventional cell
// built from them, and the crystal family of a cell.
//
// A direction [uvw] is a two-fold axis of the lattice when a reciprocal
// vector (hkl) with hu + kv + lw = 1 or 2 is parallel to it (Le Page, J.
// Appl. Cryst. 15 (1982) 255); the conventional cell follows from the number
// and the mutual angles of the axes.
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_crystal_metrics {

using krsl_math_3d::cross_product_sp;
using krsl_math_3d::dot_product;
using krsl_math_general::acosd_sp;
using krsl_math_general::co_prime;

namespace {

float length(const vec3_sp& v) { return std::sqrt(dot_product(v, v)); }

// Angle in degrees between two vectors.
float angle(const vec3_sp& u, const vec3_sp& v) { return acosd_sp(dot_product(u, v) / (length(u) * length(v))); }

vec3_i neg(const vec3_i& v) { return vec3_i{-v(1), -v(2), -v(3)}; }
vec3_i add(const vec3_i& u, const vec3_i& v) { return vec3_i{u(1) + v(1), u(2) + v(2), u(3) + v(3)}; }

// The vectors a, b, c and the row vectors a', b', c' in terms of them.
struct basis_builder {
    // Held by reference, so the axes must outlive the builder.
    const twofold_axes_type& ax;
    fixed_array1<vec3_i, 1, 3> r;  // a', b', c'

    vec3_sp cart(const vec3_i& v) const {
        vec3_sp x;
        for (long i = 1; i <= 3; ++i) x(i) = v(1) * ax.a(i) + v(2) * ax.b(i) + v(3) * ax.c(i);
        return x;
    }
    vec3_i axis(long k) const { return vec3_i{ax.dtw(1, k), ax.dtw(2, k), ax.dtw(3, k)}; }
    vec3_sp caxis(long k) const { return vec3_sp{ax.caxes(1, k), ax.caxes(2, k), ax.caxes(3, k)}; }
    // The determinant is the volume of the new cell in units of the old one, signed by handedness.
    // If the old cell is primitive, its size is the number of lattice points in the new cell,
    // which is what the centring decisions in get_conventional_cell rest on.
    int det() const { return krsl_math_3d::determ_v_i(r(1), r(2), r(3)); }
    // a, b, c along the axes ia, ib, ic, c reversed when the three are left-handed.
    void right_handed_axes(long ia, long ib, long ic) {
        r(1) = axis(ia);
        r(2) = axis(ib);
        r(3) = axis(ic);
        // Turning c alone changes the sign of the determinant and leaves the angle between a and b
        // as it was.
        if (det() < 0) r(3) = neg(r(3));
    }
    // Not co-prime: a common factor of the components in the old basis.
    static bool common_factor(const vec3_i& v) { return !co_prime(v); }

    void build(crystal_cell_type& cell, mat3_i& t) const {
        // The parameters come from the Cartesian lengths and angles of the three vectors; row i of
        // t holds the i-th new vector in the old basis.
        const vec3_sp a = cart(r(1)), b = cart(r(2)), c = cart(r(3));
        set_crystal_cell(vec3_sp{length(a), length(b), length(c)}, vec3_sp{angle(b, c), angle(a, c), angle(a, b)}, cell);
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) t(i, j) = r(i)(j);
    }
};

// The co-prime lattice vectors [uvw] with u, v in -3..3 and w in 0..3.
template <class F>
void for_each_short_vector(F f) {
    // f returns true to end the scan. Leaving out negative w skips many opposite directions,
    // though with w = 0 both [1 0 0] and [-1 0 0] occur.
    for (int u = -3; u <= 3; ++u)
        for (int v = -3; v <= 3; ++v)
            for (int w = 0; w <= 3; ++w) {
                const vec3_i x{u, v, w};
                if (co_prime(x) && f(x)) return;
            }
}

// The centring of a cell of determinant 2 by the first of b'+c' (A),
// a'+b'+c' (I), a'+b' (C), a'+c' (B) with a common factor.
bool centring_of(const basis_builder& bb, char& letter) {
    // With determinant 2, a common factor in a sum means that half of it is a lattice vector and
    // so a centring point. b' = (0 1 -1) and c' = (0 1 1) add up to (0 2 0), so (0 1 0) centres
    // the A face. Without a match letter is left as it was.
    const vec3_i& a = bb.r(1);
    const vec3_i& b = bb.r(2);
    const vec3_i& c = bb.r(3);
    if (basis_builder::common_factor(add(b, c))) letter = 'A';
    else if (basis_builder::common_factor(add(add(a, b), c))) letter = 'I';
    else if (basis_builder::common_factor(add(a, b))) letter = 'C';
    else if (basis_builder::common_factor(add(a, c))) letter = 'B';
    else return false;
    return true;
}

} // namespace

void get_twofold_axes(const crystal_cell_type& cell, float tolerance, twofold_axes_type& ax) {
    ax = twofold_axes_type{};
    for (long i = 1; i <= 3; ++i) {
        // The columns of Cr_Orth_cel are a, b and c in the Cartesian frame.
        ax.a(i) = cell.Cr_Orth_cel(i, 1);
        ax.b(i) = cell.Cr_Orth_cel(i, 2);
        ax.c(i) = cell.Cr_Orth_cel(i, 3);
    }
    const vec3_sp a = ax.a, b = ax.b, c = ax.c;
    vec3_sp as = cross_product_sp(b, c), bs = cross_product_sp(c, a), cs = cross_product_sp(a, b);
    for (long i = 1; i <= 3; ++i) {
        // Dividing by the volume makes these the reciprocal vectors with a.a* = 1, which the angle
        // formula below relies on.
        as(i) = as(i) / cell.cell_vol;
        bs(i) = bs(i) / cell.cell_vol;
        cs(i) = cs(i) / cell.cell_vol;
    }
    int n_axes = 0;
    // The scan stops once max_twofold_axes are stored, which keeps the writes within the arrays. A
    // direction and its opposite are both visited, and the collinearity test below drops the later
    // one.
    for (int u = 2; u >= -2 && n_axes < max_twofold_axes; --u)
        for (int v = 2; v >= -2 && n_axes < max_twofold_axes; --v)
            for (int w = 2; w >= -2 && n_axes < max_twofold_axes; --w) {
                const vec3_i uvw{u, v, w};
                if (!co_prime(uvw)) continue;
                vec3_sp d;
                for (long i = 1; i <= 3; ++i) d(i) = u * a(i) + v * b(i) + w * c(i);
                bool done = false;
                for (int h = 2; h >= -2 && !done; --h)
                    for (int k = 2; k >= -2 && !done; --k)
                        for (int l = 2; l >= -2 && !done; --l) {
                            const vec3_i hkl{h, k, l};
                            if (!co_prime(hkl)) continue;
                            // With these reciprocal vectors n equals the dot product of d and r.
                            // Zero means that they are perpendicular, and a size above 2 does not
                            // meet the condition for a two-fold axis.
                            const int n = h * u + k * v + l * w;
                            if (n == 0 || std::abs(n) > 2) continue;
                            vec3_sp r;
                            for (long i = 1; i <= 3; ++i) r(i) = h * as(i) + k * bs(i) + l * cs(i);
                            // |d x r| / |d.r| is the tangent of the angle between the vectors, and
                            // |d.r| is already known as |n|. A cross product of length 0.0349 with
                            // n = 2 gives atan(0.01745) = 1.0 degree.
                            const float ang =
                                krsl_math_general::atand_sp(length(cross_product_sp(d, r)) / static_cast<float>(std::abs(n)));
                            if (ang > tolerance) continue;
                            done = true;  // this direction is either present already or stored now
                            bool present = false;
                            // The determinant vanishes when its three vectors are coplanar, which
                            // is the case whenever uvw is collinear with a stored axis. An
                            // opposite direction is therefore not stored a second time.
                            for (long s = 1; s <= n_axes && !present; ++s)
                                present = krsl_math_3d::determ_v_i(vec3_i{17, 41, 71}, uvw,
                                                                   vec3_i{ax.dtw(1, s), ax.dtw(2, s), ax.dtw(3, s)}) == 0;
                            if (present) continue;
                            ++n_axes;
                            for (long i = 1; i <= 3; ++i) {
                                ax.caxes(i, n_axes) = d(i);
                                ax.dtw(i, n_axes) = uvw(i);
                                ax.rtw(i, n_axes) = hkl(i);
                            }
                            ax.dot(n_axes) = std::abs(n);
                            ax.cross(n_axes) = ang;
                            ax.maxes(n_axes) = length(d);
                        }
            }
    // By increasing length.
    if (n_axes > 1) {
        krsl_text_records::fixed_array1<int, 1, max_twofold_axes> order;
        krsl_math_general::sort_r(krsl_math_general::cvec_view<float>(ax.maxes.data(), n_axes), n_axes, order);
        // The columns of ax are rewritten in place, so without this copy later steps would read
        // entries that had already been replaced.
        const twofold_axes_type old = ax;
        for (long k = 1; k <= n_axes; ++k) {
            const long o = order(k);
            for (long i = 1; i <= 3; ++i) {
                ax.caxes(i, k) = old.caxes(i, o);
                ax.dtw(i, k) = old.dtw(i, o);
                ax.rtw(i, k) = old.rtw(i, o);
            }
            ax.dot(k) = old.dot(o);
            ax.cross(k) = old.cross(o);
            ax.maxes(k) = old.maxes(o);
        }
    }
    // tol is kept with the axes because get_conventional_cell takes its angular tolerance from
    // here.
    ax.ntwo = n_axes;
    ax.tol = tolerance;
}

void get_conventional_cell(const twofold_axes_type& ax, crystal_cell_type& cell, mat3_i& t,
                           krsl_text_records::text_out message, bool& ok, krsl_text_records::text_out lattice,
                           float length_tolerance) {
    // fail clears ok; t starts as the identity and stays so in the branches that return before
    // build.
    ok = true;
    t = mat3_i{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float tol = ax.tol;
    // This is cos(90 - tol) = sin(tol); a tol of 3 degrees gives 0.052.
    const float s = krsl_math_general::sind_sp(tol);  // |cos| below s: perpendicular within tol
    basis_builder bb{ax, {}};
    // These are references into bb, so assigning a, b or c changes what det and build work with.
    vec3_i& a = bb.r(1);
    vec3_i& b = bb.r(2);
    vec3_i& c = bb.r(3);
    auto unit_cos = [&](const vec3_sp& u, const vec3_sp& v) { return dot_product(u, v) / (length(u) * length(v)); };
    auto near = [&](float x, float x0) { return std::fabs(x - x0) < tol; };
    auto fail = [&](std::string_view text) {
        message.assign(text);
        ok = false;
    };
    // An empty text or symbol leaves the corresponding output as it is.
    auto success = [&](std::string_view text, std::string_view symbol) {
        if (!text.empty()) message.assign(text);
        if (!symbol.empty()) lattice.assign(symbol);
    };
    auto axes_angle = [&](long i, long j) { return angle(bb.caxis(i), bb.caxis(j)); };

    // The number of two-fold axes selects the system. Three axes occur in both orthorhombic and
    // trigonal lattices, which the angles between them separate. Counts other than 1, 3, 5, 7 and
    // 9 end in the default branch and leave cell untouched.
    switch (ax.ntwo) {
    case 1: {  // monoclinic
        b = bb.axis(1);
        const vec3_sp bc = bb.caxis(1);
        // The lattice vectors perpendicular to the axis, each not collinear with an earlier one.
        std::vector<vec3_i> perp;
        // The callback returns false on each path so that the scan runs to its end, because the
        // shortest vectors need not come first.
        for_each_short_vector([&](const vec3_i& x) {
            if (std::fabs(unit_cos(bb.cart(x), bc)) >= s) return false;
            for (const vec3_i& y : perp)
                if (krsl_math_general::co_linear_i(x, y, 3)) return false;
            perp.push_back(x);
            return false;
        });
        if (perp.size() < 2) {
            fail("Basis vectors a-c of a monoclinic cell not found!");
            return;
        }
        // a becomes the shortest vector and c the next shortest. ic starts at an index other than
        // ia, so the two cannot coincide.
        std::size_t ia = 0;
        for (std::size_t k = 1; k < perp.size(); ++k)
            if (length(bb.cart(perp[k])) < length(bb.cart(perp[ia]))) ia = k;
        std::size_t ic = ia == 0 ? 1 : 0;
        for (std::size_t k = 0; k < perp.size(); ++k)
            if (k != ia && length(bb.cart(perp[k])) < length(bb.cart(perp[ic]))) ic = k;
        a = perp[ia];
        c = perp[ic];
        if (bb.det() < 0) b = neg(b);
        // This keeps beta from being acute. c is turned for the sake of the angle and b along with
        // it, since two reversals leave the determinant positive.
        if (unit_cos(bb.cart(a), bb.cart(c)) > 0.0f) {
            b = neg(b);
            c = neg(c);
        }
        const int d = bb.det();
        if (d == 1) {
            success("Monoclinic, primitive cell", "mP");
        } else if (d == 2) {
            if (basis_builder::common_factor(add(b, c))) success("Monoclinic, A-centred cell", "mA");
            else if (basis_builder::common_factor(add(add(a, b), c))) success("Monoclinic, I-centred cell", "mI");
            else success(basis_builder::common_factor(add(a, b)) ? "Monoclinic, C-centred cell" : "", "mC");
        } else {
            // Unlike the trigonal and tetragonal branches, this one goes on to build, so cell and
            // t are written although ok is false.
            fail("Error in monoclinic cell");
        }
        bb.build(cell, t);
        return;
    }
    case 3: {
        // a' the shortest, c' the longest (the first of equal ones), b' the other.
        long ia = 1, ic = 1;
        for (long k = 2; k <= 3; ++k) {
            if (ax.maxes(k) < ax.maxes(ia)) ia = k;
            if (ax.maxes(k) > ax.maxes(ic)) ic = k;
        }
        // Three equal lengths leave both indices at 1, so the first and the last axis are taken
        // instead.
        if (ia == ic) {
            ia = 1;
            ic = 3;
        }
        // The three indices add up to 6, so ia = 3 and ic = 1 leave 2.
        const long ib = 6 - ia - ic;
        a = bb.axis(ia);
        b = bb.axis(ib);
        c = bb.axis(ic);
        const vec3_sp ca = bb.cart(a), cb = bb.cart(b), cc = bb.cart(c);
        if (std::fabs(unit_cos(ca, cb)) < s && std::fabs(unit_cos(ca, cc)) < s && std::fabs(unit_cos(cb, cc)) < s) {
            if (bb.det() < 0) c = neg(c);
            const int d = bb.det();
            char l = ' ';
            if (d == 1) {
                success("Orthorhombic, Primitive cell", "oP");
            } else if (d == 2) {
                if (centring_of(bb, l))
                    success(std::string("Orthorhombic, ") + l + "-centred cell", std::string("o") + l);
            } else {
                // Determinants other than 1 and 2 end here; an F cell described in a primitive
                // basis gives 4.
                success("Orthorhombic, F-centred cell", "oF");
            }
            bb.build(cell, t);
            return;
        }
        // Trigonal: two axes at 120 (or 60) degrees, c' perpendicular to both.
        const fixed_array1<vec3_i, 1, 3> ordered{a, b, c};
        const fixed_array2<int, 3, 2> pairs{{2, 3}, {3, 1}, {1, 2}};  // (b', c'), (c', a'), (a', b')
        long found = 0;
        bool sixty = false;
        // The three pairs are tried for 120 degrees first, and for 60 only if none of them fits.
        for (int target = 0; target < 2 && found == 0; ++target)
            for (long p = 1; p <= 3 && found == 0; ++p) {
                const float g = angle(bb.cart(ordered(pairs(p, 1))), bb.cart(ordered(pairs(p, 2))));
                if (near(g, target == 0 ? 120.0f : 60.0f)) {
                    found = p;
                    sixty = target == 1;
                }
            }
        if (found == 0) {
            fail("Trigonal/Rhombohedral test failed! Supply only one two-fold axis");
            return;
        }
        vec3_i p1 = ordered(pairs(found, 1)), p2 = ordered(pairs(found, 2));
        if (length(bb.cart(p2)) < length(bb.cart(p1))) std::swap(p1, p2);
        a = p1;
        // Reversing one of two vectors at 60 degrees puts them at 120, the angle of the hexagonal
        // cell.
        b = sixty ? neg(p2) : p2;
        bool have_c = false;
        const vec3_sp ca2 = bb.cart(a), cb2 = bb.cart(b);
        for_each_short_vector([&](const vec3_i& x) {
            const vec3_sp cx = bb.cart(x);
            if (std::fabs(unit_cos(cx, ca2)) < s && std::fabs(unit_cos(cx, cb2)) < s) {
                // The first vector perpendicular to both is taken, and returning true ends the
                // scan.
                c = x;
                have_c = true;
                return true;
            }
            return false;
        });
        if (!have_c) {
            fail("Trigonal/Rhombohedral test failed! Supply only one two-fold axis");
            return;
        }
        if (bb.det() < 0) c = neg(c);
        const int d = bb.det();
        if (d == 1) {
            success("Primitive hexagonal cell", "hP");
        } else if (d == 3) {
            // With determinant 3, a common factor in 2a' + b' + c' means that (2/3 1/3 1/3) is a
            // lattice point, the mark of the obverse setting.
            const vec3_i obv = add(add(add(a, a), b), c);
            success(basis_builder::common_factor(obv) ? "Rhombohedral, obverse setting cell"
                                                      : "Rhombohedral, reverse setting cell",
                    "hR");
        } else {
            fail("Error in trigonal cell");
            return;
        }
        bb.build(cell, t);
        return;
    }
    case 5: {  // tetragonal
        fixed_array1<bool, 1, max_twofold_axes> in_plane;
        long ia = 0, ib = 0;
        // In a tetragonal lattice four of the five axes lie in the basal plane, 45 degrees apart,
        // with a axes and diagonals alternating. The shorter of a pair is the a axis: 4 against
        // 5.66 for a = 4. ia keeps the first pick and ib ends up as the last.
        for (long i = 1; i <= 5; ++i)
            for (long j = i + 1; j <= 5; ++j) {
                const float g = axes_angle(i, j);
                if (!near(g, 45.0f) && !near(g, 135.0f)) continue;
                in_plane(i) = in_plane(j) = true;
                const long pick = ax.maxes(j) < ax.maxes(i) ? j : i;
                if (ia == 0) ia = pick;
                ib = pick;
            }
        if (ia == 0 || ib == 0 || ia == ib) {
            fail("Basis vectors a-b not found!");
            return;
        }
        long ic = 0;
        // c is perpendicular to the other four axes, so it has taken part in no pair at 45
        // degrees.
        for (long k = 1; k <= 5 && ic == 0; ++k)
            if (!in_plane(k)) ic = k;
        if (ic == 0) {
            fail("The c-axis of a tetragonal cell was not found!");
            return;
        }
        bb.right_handed_axes(ia, ib, ic);
        const int d = bb.det();
        if (d == 1) {
            success("Tetragonal, Primitive cell", "tP");
        } else if (d == 2) {
            success("Tetragonal, I-centred cell", "tI");
        } else {
            fail("Error in tetragonal cell");
            return;
        }
        bb.build(cell, t);
        return;
    }
    case 7: {  // hexagonal
        long ia = 0, ib = 0;
        // The indices follow the length order from get_twofold_axes, so pairs with a short first
        // axis are met earlier. The six axes in the basal plane form two sets whose lengths differ
        // by a factor sqrt(3).
        for (long i = 1; i <= 7 && ia == 0; ++i)
            for (long j = i + 1; j <= 7 && ia == 0; ++j)
                if (near(axes_angle(i, j), 120.0f) && std::fabs(ax.maxes(i) - ax.maxes(j)) < length_tolerance) {
                    ia = i;
                    ib = j;
                }
        if (ia == 0) {
            ok = false;
            return;
        }
        long ic = 0;
        for (long k = 1; k <= 7 && ic == 0; ++k)
            if (near(axes_angle(k, ia), 90.0f) && near(axes_angle(k, ib), 90.0f)) ic = k;
        if (ic == 0) {
            fail("The c-axis of a hexagonal cell was not found!");
            return;
        }
        bb.right_handed_axes(ia, ib, ic);
        // A determinant other than 1 is not refused here: ok stays true and the symbol hX marks
        // the doubt.
        if (bb.det() == 1) success("Hexagonal, Primitive cell", "hP");
        else success("Hexagonal, centred cell? possible mistake", "hX");
        bb.build(cell, t);
        return;
    }
    case 9: {  // cubic
        long ia = 0, ib = 0, ic = 0;
        // Right angles alone do not single out the cube edges: [1 1 0], [1 -1 0] and [0 0 1] are
        // perpendicular too, but for a = 4 they measure 5.66, 5.66 and 4.
        auto same = [&](long i, long j) { return std::fabs(ax.maxes(i) - ax.maxes(j)) < length_tolerance; };
        for (long i = 1; i <= 9 && ia == 0; ++i)
            for (long j = i + 1; j <= 9 && ia == 0; ++j)
                for (long k = j + 1; k <= 9 && ia == 0; ++k)
                    if (near(axes_angle(i, j), 90.0f) && near(axes_angle(i, k), 90.0f) &&
                        near(axes_angle(j, k), 90.0f) && same(i, j) && same(i, k) && same(j, k)) {
                        ia = i;
                        ib = j;
                        ic = k;
                    }
        if (ia == 0) {
            fail("Pseudo-cubic but tolerance too small ...");
            return;
        }
        bb.right_handed_axes(ia, ib, ic);
        const int d = bb.det();
        char l = ' ';
        if (d == 1) success("Cubic, Primitive cell", "cP");
        else if (d == 2) {
            if (centring_of(bb, l)) success(std::string("Cubic, ") + l + "-centred cell", std::string("c") + l);
        } else {
            success("Cubic, F-centred cell", "cF");
        }
        bb.build(cell, t);
        return;
    }
    default: {
        std::string text(3, ' ');
        krsl_text_records::write_text(text, "(i3)", ax.ntwo);
        fail("Wrong number of two-fold axes! " + text);
        return;
    }
    }
}

void get_cryst_family(const crystal_cell_type& cell, krsl_text_records::text_out family,
                      krsl_text_records::text_out symbol, krsl_text_records::text_out system) {
    // The outputs are cleared first, so that all three are empty after an error.
    family.assign("");
    symbol.assign("");
    system.assign("");
    // The same margin serves for lengths and for degrees, so 90.001 already counts as different
    // from 90.
    const float tol = 1.0e-4f;
    const auto& p = cell.cell_par;
    const auto& g = cell.cell_ang;
    auto eq = [tol](float x, float y) { return std::fabs(x - y) < tol; };
    auto result = [&](std::string_view f, std::string_view l, std::string_view s) {
        family.assign(f);
        symbol.assign(l);
        system.assign(s);
    };
    auto error = [] { set_err_crys(" Error obtaining Crystal Familiy"); };
    // Counts how many of b and c equal a, so 2 means a = b = c.
    const int equal_lengths = (eq(p(2), p(1)) ? 1 : 0) + (eq(p(3), p(1)) ? 1 : 0);
    const bool ab = eq(g(1), g(2)), ag = eq(g(1), g(3));
    if (ab && ag) {
        if (eq(g(1), 90.0f)) {
            if (equal_lengths == 0) result("Orthorhombic", "o", "Orthorhombic");
            else if (equal_lengths == 1) {
                // A single match has to be a = b, which leaves c as the unique axis; a = c is
                // reported as an error.
                if (eq(p(2), p(1))) result("Tetragonal", "t", "Tetragonal");
                else error();
            } else {
                result("Cubic", "c", "Cubic");
            }
        } else if (equal_lengths == 2) {
            // Equal lengths with equal angles other than 90 describe rhombohedral axes, which
            // belong to the hexagonal family but the trigonal system.
            result("Hexagonal", "h", "Trigonal");
        } else {
            error();
        }
    } else if (ab) {
        if (eq(g(3), 120.0f)) {
            if (eq(p(1), p(2))) result("Hexagonal", "h", "Hexagonal");
            else error();
        } else if (eq(g(1), 90.0f) || eq(p(1), p(2))) {
            // c unique, or a = b with alpha = beta: a two-fold axis along a + b or a - b.
            result("Monoclinic", "m", "Monoclinic");
        } else {
            result("Triclinic", "a", "Triclinic");
        }
    } else if (ag) {
        // Here beta alone differs, the setting with b unique, which calls for alpha = gamma = 90.
        if (eq(g(1), 90.0f)) result("Monoclinic", "m", "Monoclinic");
        else error();
    } else {
        result("Triclinic", "a", "Triclinic");
    }
}

} // namespace krsl_crystal_metrics
