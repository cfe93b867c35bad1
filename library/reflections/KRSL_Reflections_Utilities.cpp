// krsl_reflections_utilities: records, reflection arithmetic, asymmetric
// units, equivalents, multiplicities and systematic absences.
#include "reflections/KRSL_Reflections_Utilities.h"

#include <cmath>
#include <complex>
#include <string>

#include "strings/KRSL_String_Utilities.h"

namespace krsl_reflections_utilities {

using krsl_math_3d::dot_product;
using krsl_math_3d::matvec;
using krsl_math_3d::transpose;

void init_err_refl() { krsl_text_records::clear_error_pair(err_refl, err_refl_mess); }

void set_err_refl(std::string_view message) { krsl_text_records::set_error_pair(err_refl, err_refl_mess, message); }

// ---- reflection arithmetic --------------------------------------------------------------

namespace {

float stl_of(float h, float k, float l, const crystal_cell_type& c) {
    const float q = c.GR(1, 1) * h * h + c.GR(2, 2) * k * k + c.GR(3, 3) * l * l + 2.0f * c.GR(1, 2) * h * k +
                    2.0f * c.GR(1, 3) * h * l + 2.0f * c.GR(2, 3) * k * l;
    return 0.5f * std::sqrt(q);
}

vec3_sp unit_cart(const vec3_sp& h, const crystal_cell_type& cell) {
    const vec3_sp v = matvec(cell.GR, h);
    const vec3_sp c = matvec(cell.Cr_Orth_cel, v);
    const float n = std::sqrt(dot_product(c, c));
    vec3_sp r;
    if (n <= 0.0f) return r;
    for (long i = 1; i <= 3; ++i) r(i) = c(i) / n;
    return r;
}

} // namespace

float hs_r(const vec3_sp& h, const crystal_cell_type& cell) { return stl_of(h(1), h(2), h(3), cell); }

float hs_i(const vec3_i& h, const crystal_cell_type& cell) {
    return stl_of(static_cast<float>(h(1)), static_cast<float>(h(2)), static_cast<float>(h(3)), cell);
}

vec3_sp hr_r(const vec3_sp& h, const mat3_i& rot) { return matvec(transpose(rot), h); }

vec3_i hr_i(const vec3_i& h, const mat3_i& rot) { return matvec(transpose(rot), h); }

bool hkl_equalr(const vec3_sp& h, const vec3_sp& k) {
    for (long i = 1; i <= 3; ++i)
        if (std::fabs(h(i) - k(i)) > 0.0002f) return false;
    return true;
}

bool hkl_equali(const vec3_i& h, const vec3_i& k) { return h(1) == k(1) && h(2) == k(2) && h(3) == k(3); }

vec3_sp unit_cart_hklr(const vec3_sp& h, const crystal_cell_type& cell) { return unit_cart(h, cell); }

vec3_sp unit_cart_hkli(const vec3_i& h, const crystal_cell_type& cell) {
    vec3_sp r;
    for (long i = 1; i <= 3; ++i) r(i) = static_cast<float>(h(i));
    return unit_cart(r, cell);
}

void init_reflist(reflection_list_type& list, std::optional<int> n) {
    list.refs.deallocate();
    list.ref_count = 0;
    if (!n) return;
    list.ref_count = *n;
    if (*n > 0) list.refs.allocate(1, *n);
}

// ---- asymmetric units -------------------------------------------------------------------
//
// Each class first puts h in the sign its rule starts from (the first
// non-zero index of the class's priority order positive), then tests the
// region.  Each region holds one representative of every orbit of its Laue
// class (the point group with Friedel's law): a reflection and its Friedel
// mate reach the same signed triple, so that exactly one member of the
// orbit is returned unchanged.

namespace {

vec3_i zero3() { return vec3_i{}; }

vec3_i neg(const vec3_i& h) { return vec3_i{-h(1), -h(2), -h(3)}; }

// h or -h, the first non-zero of h(p1), h(p2), h(p3) positive.
vec3_i sign_rule(const vec3_i& h, long p1, long p2, long p3) {
    for (long p : {p1, p2, p3}) {
        if (h(p) > 0) return h;
        if (h(p) < 0) return neg(h);
    }
    return h;
}

bool is_zero(const vec3_i& h) { return h(1) == 0 && h(2) == 0 && h(3) == 0; }

// The left-adjusted text in lower case, cut to n characters and trimmed.
std::string class_text(std::string_view text, std::size_t n) {
    std::string s = krsl_string_utilities::l_case(krsl_text_records::adjustl(text));
    if (s.size() > n) s.resize(n);
    return krsl_text_records::trim(s);
}

bool number_in(int n, std::initializer_list<int> list) {
    for (int m : list)
        if (m == n) return true;
    return false;
}

// The trigonal groups whose Laue class is -31m and -3m1 (hexagonal axes).
constexpr std::initializer_list<int> trig_31m = {149, 151, 153, 157, 159, 162, 163};

} // namespace

char monoclinic_axis(const space_group_type& g) {
    std::string s = krsl_text_records::adjustl(g.setting_choice.view());
    if (s.size() > 2) s.resize(2);
    char c = s.empty() ? ' ' : s[0];
    if (c == '-') c = s.size() > 1 ? s[1] : ' ';
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool rhombohedral_axes(const space_group_type& g) {
    return number_in(g.numspg, {146, 148, 155, 160, 161, 166, 167}) && g.lattice_letter.view() == "P";
}

vec3_i asu_hkl_triclinic(const vec3_i& h) { return sign_rule(h, 3, 1, 2); }

vec3_i asu_hkl_monoclinic(const vec3_i& h, std::optional<std::string_view> axis) {
    std::string ax = axis ? class_text(*axis, 1) : std::string();
    if (ax.empty()) ax.assign(1, 'b');
    if (ax == "a") {
        // 2/m with the two-fold axis along a: (h,k,l) ~ (h,-k,-l) ~ (-h,k,l).
        // With h > 0 one of (h,k,l), (h,-k,-l) is kept (l > 0, or l = 0 and
        // k >= 0); with h = 0 the sign rule has already chosen between them.
        const vec3_i x = sign_rule(h, 1, 3, 2);
        if ((x(1) > 0 && (x(3) > 0 || (x(3) == 0 && x(2) >= 0))) || x(1) == 0) return x;
        return zero3();
    }
    if (ax == "b") {
        const vec3_i x = sign_rule(h, 3, 2, 1);
        if ((x(3) > 0 && x(2) >= 0) || (x(3) == 0 && x(1) >= 0)) return x;
        return zero3();
    }
    if (ax == "c") {
        const vec3_i x = sign_rule(h, 3, 2, 1);
        if ((x(2) > 0 && x(3) >= 0) || (x(2) == 0 && x(1) >= 0)) return x;
        return zero3();
    }
    return zero3();
}

vec3_i asu_hkl_orthorhombic(const vec3_i& h) { return vec3_i{std::abs(h(1)), std::abs(h(2)), std::abs(h(3))}; }

vec3_i asu_hkl_tetragonal(const vec3_i& h, std::string_view laue) {
    const std::string t = class_text(laue, 5);
    if (t.empty()) return zero3();
    const vec3_i x = sign_rule(h, 1, 2, 3);
    const int a = x(1), b = x(2), c = x(3);
    if (t == "4/m") {
        if ((a == 0 && b >= 0 && c >= 0) || (a > 0 && b > 0 && c >= 0)) return x;
    } else if (t == "4/mmm") {
        if (a >= b && b >= 0 && c >= 0) return x;
    }
    return zero3();
}

vec3_i asu_hkl_trigonal(const vec3_i& h, std::string_view laue) {
    const std::string t = class_text(laue, 4);
    if (t.empty()) return zero3();
    const vec3_i x = sign_rule(h, 1, 2, 3);
    const int a = x(1), b = x(2), c = x(3);
    if (t == "-3") {
        // After the sign rule: l > 0 with h + k > 0 (or the axis 00l), and the
        // plane l = 0 with h > 0, k >= 0.
        if ((a == 0 && b == 0 && c > 0) || (a + b > 0 && c > 0) || (a > 0 && b >= 0 && c == 0)) return x;
        return zero3();
    }
    if (t == "-3m") {
        // -3m1: h > k >= 0 with l of either sign; on the line h = k the
        // two-fold axes relate l and -l, and l >= 0 is kept.
        if ((a > b && b >= 0) || (a == b && b >= 0 && c >= 0)) return x;
        return zero3();
    }
    if (t == "-31m") {
        // -31m: h >= k > 0 with l of either sign; on k = 0, l >= 0.
        if ((a >= b && a >= 0 && b > 0) || (a >= 0 && b == 0 && c >= 0)) return x;
        return zero3();
    }
    return zero3();
}

vec3_i asu_hkl_rhombohedral(const vec3_i& h, std::string_view laue) {
    // Rhombohedral axes: the three-fold axis along [111] permutes the indices
    // cyclically, the two-fold axes of -3m exchange two of them with all
    // signs changed.  The representative is the member of the orbit (h and
    // -h counted together) that comes first in descending lexicographic order.
    const std::string t = class_text(laue, 4);
    if (t.empty() || (t != "-3" && t != "-3m")) return zero3();
    if (is_zero(h)) return zero3();
    const vec3_i x = sign_rule(h, 1, 2, 3);
    auto greater = [](const vec3_i& p, const vec3_i& q) {
        for (long i = 1; i <= 3; ++i)
            if (p(i) != q(i)) return p(i) > q(i);
        return false;
    };
    const int a = x(1), b = x(2), c = x(3);
    vec3_i members[12] = {{a, b, c}, {b, c, a}, {c, a, b}, {-b, -a, -c}, {-a, -c, -b}, {-c, -b, -a}};
    const int n = t == "-3" ? 3 : 6;
    for (int i = 0; i < n; ++i) members[n + i] = neg(members[i]);
    for (int i = 0; i < 2 * n; ++i)
        if (greater(members[i], x)) return zero3();
    return x;
}

vec3_i asu_hkl_hexagonal(const vec3_i& h, std::string_view laue) {
    const std::string t = class_text(laue, 5);
    if (t.empty()) return zero3();
    const vec3_i x = sign_rule(h, 1, 2, 3);
    const int a = x(1), b = x(2), c = x(3);
    if (t == "6/m") {
        if ((a > 0 && b > 0 && c >= 0) || (a == 0 && b >= 0 && c >= 0)) return x;
    } else if (t == "6/mmm") {
        if (a >= b && b >= 0 && c >= 0) return x;
    }
    return zero3();
}

vec3_i asu_hkl_cubic(const vec3_i& h, std::string_view laue) {
    const std::string t = class_text(laue, 4);
    if (t.empty()) return zero3();
    const vec3_i x = sign_rule(h, 1, 2, 3);
    const int a = x(1), b = x(2), c = x(3);
    if (t == "m-3") {
        if (c >= 0 && a >= c && (b == c || (a > c && b > c))) return x;
    } else if (t == "m-3m") {
        if (a >= b && b >= c && c >= 0) return x;
    }
    return zero3();
}

vec3_i asu_hkl(const vec3_i& h, const space_group_type& group) {
    const int n = group.numspg;
    if (n >= 1 && n <= 230) {
        if (n <= 2) return asu_hkl_triclinic(h);
        if (n <= 15) {
            const char ax = monoclinic_axis(group);
            return asu_hkl_monoclinic(h, ax == 'a' ? "a" : ax == 'c' ? "c" : "b");
        }
        if (n <= 74) return asu_hkl_orthorhombic(h);
        if (n <= 88) return asu_hkl_tetragonal(h, "4/m");
        if (n <= 142) return asu_hkl_tetragonal(h, "4/mmm");
        if (n <= 167) {
            if (rhombohedral_axes(group)) return asu_hkl_rhombohedral(h, n <= 148 ? "-3" : "-3m");
            if (n <= 148) return asu_hkl_trigonal(h, "-3");
            return asu_hkl_trigonal(h, number_in(n, trig_31m) ? "-31m" : "-3m");
        }
        if (n <= 176) return asu_hkl_hexagonal(h, "6/m");
        if (n <= 194) return asu_hkl_hexagonal(h, "6/mmm");
        if (n <= 206) return asu_hkl_cubic(h, "m-3");
        return asu_hkl_cubic(h, "m-3m");
    }
    if (n == 231) return zero3();
    const std::string laue = group.laue.trimmed();
    if (laue == "-1") return asu_hkl_triclinic(h);
    if (laue == "2/m") return asu_hkl_monoclinic(h, "b");
    if (laue == "mmm") return asu_hkl_orthorhombic(h);
    if (laue == "4/m" || laue == "4/mmm") return asu_hkl_tetragonal(h, laue);
    if (laue == "-3" || laue == "-3m") return asu_hkl_trigonal(h, laue);
    if (laue == "6/m" || laue == "6/mmm") return asu_hkl_hexagonal(h, laue);
    if (laue == "m-3" || laue == "m-3m") return asu_hkl_cubic(h, laue);
    return zero3();
}

vec3_i get_hequiv_asu(const vec3_i& h, const space_group_type& group) {
    vec3_i k = h;
    for (long i = 1; i <= group.numops; ++i) {
        k = hr_i(h, group.operators(i).rot);
        const vec3_i kk = asu_hkl(k, group);
        if (!is_zero(kk)) return kk;
    }
    return k;
}

// ---- equivalents, multiplicities, absences ----------------------------------------------

namespace {

bool centric(const space_group_type& g) { return g.centred != 1; }

// Operators whose rotations make the point group: the reduced set, and in a
// centrosymmetric group its inversion partners.
long point_ops(const space_group_type& g) {
    const long n = centric(g) ? 2L * g.numops : g.numops;
    return std::min<long>(n, g.operators.allocated() ? g.operators.size() : 0);
}

template <class V, class Eq>
bool equiv_of(const V& h, const V& k, const space_group_type& g, std::optional<bool> friedel, Eq eq) {
    const bool fr = friedel.value_or(false);
    const long n = point_ops(g);
    for (long i = 1; i <= n; ++i) {
        const V hh = matvec(transpose(g.operators(i).rot), h);
        if (eq(k, hh)) return true;
        if (fr) {
            V m = hh;
            for (long c = 1; c <= 3; ++c) m(c) = -hh(c);
            if (eq(k, m)) return true;
        }
    }
    return false;
}

template <class V, class Eq>
int mult_of(const V& h, const space_group_type& g, bool friedel, Eq eq) {
    // The distinct vectors h R over the reduced set; with Friedel's law or an
    // inversion centre k and -k are one equivalent pair, counted twice.
    const bool pairs = friedel || centric(g);
    V list[max_point_rotations];
    int n = 1;
    list[0] = h;
    const long nred = std::min<long>(g.numops, g.operators.allocated() ? g.operators.size() : 0);
    for (long i = 2; i <= nred && n < max_point_rotations; ++i) {
        const V k = matvec(transpose(g.operators(i).rot), h);
        V m = k;
        for (long c = 1; c <= 3; ++c) m(c) = -k(c);
        bool fresh = true;
        for (int j = 0; j < n && fresh; ++j)
            if (eq(list[j], k) || (pairs && eq(list[j], m))) fresh = false;
        if (fresh) list[n++] = k;
    }
    return pairs ? 2 * n : n;
}

template <class V, class M, class Eq>
void equiv_list_of(const V& h, const space_group_type& g, bool friedel, int& mult, M& h_list, Eq eq) {
    const long cols = h_list.cols();
    const long nred = std::min<long>(g.numops, g.operators.allocated() ? g.operators.size() : 0);
    for (long j = 1; j <= std::min<long>(cols, 2 * std::max<long>(nred, 1)); ++j)
        for (long c = 1; c <= 3 && c <= h_list.rows(); ++c) h_list(c, j) = 0;
    mult = 0;
    if (cols < 1 || h_list.rows() < 3) return;
    auto col = [&](long j) {
        V v;
        for (long c = 1; c <= 3; ++c) v(c) = h_list(c, j);
        return v;
    };
    for (long c = 1; c <= 3; ++c) h_list(c, 1) = h(c);
    mult = 1;
    const bool pairs = friedel || centric(g);
    for (long i = 2; i <= nred; ++i) {
        const V k = matvec(transpose(g.operators(i).rot), h);
        V m = k;
        for (long c = 1; c <= 3; ++c) m(c) = -k(c);
        bool fresh = true;
        for (long j = 1; j <= mult && fresh; ++j)
            if (eq(col(j), k) || (pairs && eq(col(j), m))) fresh = false;
        if (!fresh) continue;
        if (mult >= cols) break;
        ++mult;
        for (long c = 1; c <= 3; ++c) h_list(c, mult) = k(c);
    }
    if (!pairs) return;
    const int half = mult;
    for (long j = 1; j <= half && mult < cols; ++j) {
        ++mult;
        for (long c = 1; c <= 3; ++c) h_list(c, mult) = -h_list(c, j);
    }
}

auto eq_i = [](const vec3_i& a, const vec3_i& b) { return hkl_equali(a, b); };
auto eq_r = [](const vec3_sp& a, const vec3_sp& b) { return hkl_equalr(a, b); };

} // namespace

bool hkl_equivr(const vec3_sp& h, const vec3_sp& k, const space_group_type& group, std::optional<bool> friedel) {
    return equiv_of(h, k, group, friedel, eq_r);
}

bool hkl_equivi(const vec3_i& h, const vec3_i& k, const space_group_type& group, std::optional<bool> friedel) {
    return equiv_of(h, k, group, friedel, eq_i);
}

void hkl_equiv_listi(const vec3_i& h, const space_group_type& group, bool friedel, int& mult, mat_view<int> h_list) {
    equiv_list_of(h, group, friedel, mult, h_list, eq_i);
}

void hkl_equiv_listr(const vec3_sp& h, const space_group_type& group, bool friedel, int& mult,
                     mat_view<float> h_list) {
    equiv_list_of(h, group, friedel, mult, h_list, eq_r);
}

int hkl_multi(const vec3_i& h, const space_group_type& group, bool friedel) { return mult_of(h, group, friedel, eq_i); }

int hkl_multr(const vec3_sp& h, const space_group_type& group, bool friedel) {
    return mult_of(h, group, friedel, eq_r);
}

bool hkl_absentr(const vec3_sp& h, const space_group_type& group) {
    const long n = std::min<long>(group.multiplicity, group.operators.allocated() ? group.operators.size() : 0);
    for (long i = 1; i <= n; ++i) {
        const sym_oper_type& op = group.operators(i);
        if (!hkl_equalr(hr_r(h, op.rot), h)) continue;
        const float p = dot_product(op.tr, h);
        if (std::fabs(p - std::round(p)) > 0.0002f) return true;
    }
    return false;
}

bool hkl_absenti(const vec3_i& h, const space_group_type& group) {
    const long n = std::min<long>(group.multiplicity, group.operators.allocated() ? group.operators.size() : 0);
    for (long i = 1; i <= n; ++i) {
        const sym_oper_type& op = group.operators(i);
        const mat3_i& r = op.rot;
        // h R = h, column by column.
        if (h(1) * r(1, 1) + h(2) * r(2, 1) + h(3) * r(3, 1) != h(1)) continue;
        if (h(1) * r(1, 2) + h(2) * r(2, 2) + h(3) * r(3, 2) != h(2)) continue;
        if (h(1) * r(1, 3) + h(2) * r(2, 3) + h(3) * r(3, 3) != h(3)) continue;
        const float p = op.tr(1) * static_cast<float>(h(1)) + op.tr(2) * static_cast<float>(h(2)) +
                        op.tr(3) * static_cast<float>(h(3));
        if (std::fabs(p - std::round(p)) > 0.0002f) return true;
    }
    return false;
}

double estimate_reflections(float stl_max, float volume, std::optional<float> stl_min, std::optional<int> mult) {
    // The reciprocal-lattice points in the shell: the shell's volume
    // (4 pi / 3) (2 s)^3 times the cell volume, in double so that a huge
    // cell or a tiny wavelength does not overflow.
    const double smax = stl_max, smin = stl_min ? static_cast<double>(*stl_min) : 0.0;
    const double v = 8.0 * smax * smax * smax * 1.05 - 8.0 * smin * smin * smin;
    constexpr double four_pi = 4.0 * 3.14159265358979323846;
    double n = v * four_pi * static_cast<double>(volume) / 3.0;
    if (mult) n = 2.0 * n / std::max(*mult, 1);
    return n;
}

int get_maxnumref(float stl_max, float volume, std::optional<float> stl_min, std::optional<int> mult) {
    // The count of the shell truncated first, then twice it over mult in
    // integers, both saturated at the largest int (NaN gives 0).
    const auto saturated = [](double v) {
        if (!(v < 2147483647.0)) return v > 0.0 ? 2147483647LL : 0LL;
        return v > 0.0 ? static_cast<long long>(v) : static_cast<long long>(std::max(v, -2147483648.0));
    };
    long long n = saturated(estimate_reflections(stl_max, volume, stl_min));
    if (mult) n = std::min(2LL * n / std::max(*mult, 1), 2147483647LL);
    return static_cast<int>(n);
}

// ---- magnetic groups --------------------------------------------------------------------

bool hkl_lat_absent(const vec3_i& h, cmat_view<float> vectors, int count) {
    if (count < 2 || vectors.cols() < 2 || vectors.rows() < 3) return false;
    const float c = vectors(1, 2) * static_cast<float>(h(1)) + vectors(2, 2) * static_cast<float>(h(2)) +
                    vectors(3, 2) * static_cast<float>(h(3));
    const long n2 = std::lround(2.0f * c);
    return n2 % 2 != 0;
}

namespace {

long mag_ops(const magnetic_space_group_type& g) {
    return std::min<long>(g.multiplicity, g.operators.allocated() ? g.operators.size() : 0);
}

// The sum over the operators that leave h unchanged of exp(2 pi i h.t) M is
// n times the projector onto the moment components that the stabiliser of h
// lets scatter (the phase factors with the moment matrices form a
// representation of the stabiliser): the magnetic structure factor of h
// vanishes for every structure exactly when the sum does.
bool moment_sum_vanishes(const vec3_i& h, const magnetic_space_group_type& g) {
    std::complex<double> s[3][3] = {};
    const long n = mag_ops(g);
    const long nm = g.moment_operators.allocated() ? g.moment_operators.size() : 0;
    int used = 0;
    for (long i = 1; i <= n; ++i) {
        const sym_oper_type& op = g.operators(i);
        if (!hkl_equali(hr_i(h, op.rot), h)) continue;
        if (i > nm) continue;
        const double p = 2.0 * 3.14159265358979323846 *
                         (static_cast<double>(op.tr(1)) * h(1) + static_cast<double>(op.tr(2)) * h(2) +
                          static_cast<double>(op.tr(3)) * h(3));
        const std::complex<double> f(std::cos(p), std::sin(p));
        const auto& m = g.moment_operators(i).rotation;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) s[a][b] += f * static_cast<double>(m(a + 1, b + 1));
        ++used;
    }
    if (used == 0) return true;
    for (auto& row : s)
        for (auto& v : row)
            if (std::abs(v) > 1.0e-3) return false;
    return true;
}

} // namespace

bool hkl_absent_sh(const vec3_i& h, const magnetic_space_group_type& group) {
    const long n = mag_ops(group);
    for (long i = 1; i <= n; ++i) {
        const sym_oper_type& op = group.operators(i);
        if (!hkl_equali(hr_i(h, op.rot), h)) continue;
        const float p = dot_product(op.tr, vec3_sp{static_cast<float>(h(1)), static_cast<float>(h(2)),
                                                   static_cast<float>(h(3))});
        if (std::fabs(p - std::round(p)) > 0.0002f) return true;
    }
    return false;
}

bool mhkl_absent(const vec3_i& h, const magnetic_space_group_type& group) {
    switch (group.magnetic_type) {
    case 1:
    case 3:
        if (group.multiplicity <= 0) return true;
        return moment_sum_vanishes(h, group);
    case 2:
        return true;
    case 4: {
        if (group.anti_translation_count < 1) return true;
        bool allowed = false;
        for (long j = 1; j <= group.anti_translation_count && j <= group.anti_translations.size(2); ++j) {
            const double p = static_cast<double>(group.anti_translations(1, j)) * h(1) +
                             static_cast<double>(group.anti_translations(2, j)) * h(2) +
                             static_cast<double>(group.anti_translations(3, j)) * h(3);
            if (std::lround(std::cos(2.0 * 3.14159265358979323846 * p)) == -1) allowed = true;
        }
        if (!allowed) return true;
        return group.multiplicity > 0 && moment_sum_vanishes(h, group);
    }
    default:
        return false;
    }
}

bool hkl_equiv_sh(const vec3_i& h, const vec3_i& k, const magnetic_space_group_type& group) {
    const long n = std::min<long>(group.reduced_count, group.operators.allocated() ? group.operators.size() : 0);
    for (long i = 1; i <= n; ++i) {
        const vec3_i hh = hr_i(h, group.operators(i).rot);
        if (hkl_equali(k, hh) || hkl_equali(k, neg(hh))) return true;
    }
    return false;
}

int hkl_mult_sh(const vec3_i& h, const magnetic_space_group_type& group) {
    const long n = std::min<long>(group.reduced_count, group.operators.allocated() ? group.operators.size() : 0);
    vec3_i list[max_point_rotations];
    int m = 1;
    list[0] = h;
    for (long i = 2; i <= n && m < max_point_rotations; ++i) {
        const vec3_i k = hr_i(h, group.operators(i).rot);
        bool fresh = true;
        for (int j = 0; j < m && fresh; ++j)
            if (hkl_equali(list[j], k) || hkl_equali(list[j], neg(k))) fresh = false;
        if (fresh) list[m++] = k;
    }
    return 2 * m;
}

} // namespace krsl_reflections_utilities
