// pir_data_module: the matrices of a representation rebuilt from the packed
// database, the rational-vector and operator arithmetic, the k-vector
// entries and their forms (see pir_mod.h).
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <string>

#include "pir/pir_mod.h"
#include "platform/KRSL_Platform.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"

namespace pir_data_module {

namespace ktr = krsl_text_records;
namespace plat = krsl_platform;
namespace su = krsl_string_utilities;

namespace {

constexpr double two_pi = 6.283185307179586;
// The position of a letter here selects its matrix in centeringmatrix, so both must keep the same
// order: C is at position 3 and R at position 6.
constexpr std::string_view centeringtype = "PABCFIR";

// For each lattice letter, the matrix that takes a translation of the
// centred cell to the coordinates of a primitive basis: a translation is a
// lattice vector exactly when its image is integral.
constexpr int centeringmatrix[7][3][3] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},      // P
    {{1, 0, 0}, {0, 1, 1}, {0, -1, 1}},     // A
    {{1, 0, 1}, {0, 1, 0}, {-1, 0, 1}},     // B
    {{1, 1, 0}, {-1, 1, 0}, {0, 0, 1}},     // C
    {{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}},   // F
    {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}},      // I
    {{1, 0, 1}, {-1, 1, 1}, {0, -1, 1}}};   // R (hexagonal axes, obverse)

// Work matrices of the builder, kept between calls.
array2<double>& translation_work() {
    // Allocated at the first call and shared by all later ones, so pir_data_get_irmatrix
    // overwrites the previous content and must not run in two threads at once. The point matrix
    // below needs its own storage because both factors are alive during the product.
    static array2<double> t("irmatrix_translation", 1, max_dimension, 1, max_dimension);
    return t;
}
array2<double>& point_work() {
    static array2<double> p("irmatrix_pointoperation", 1, max_dimension, 1, max_dimension);
    return p;
}

// A bad record number stops the program here, whereas the two matrix builders at the end report it
// through ok and mess.
void check_record(int irnumber, std::string_view routine) {
    if (irnumber < 1 || irnumber > nrecords)
        plat::fatal_stop("Error in " + std::string(routine) + ": invalid value of irnumber");
}

} // namespace

int lattice_index(char letter) {
    // The search is case-sensitive; a letter outside the list gives -1, which callers must test
    // before using it as an index.
    const std::size_t p = centeringtype.find(letter);
    return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

// ---- rational vectors and operators ---------------------------------------------------------------

void pir_data_factor(int n, std::span<int> v) {
    // Divides by the greatest common divisor: (2, 4, 0, 6) becomes (1, 2, 0, 3). Signs are kept,
    // so a negative denominator stays negative.
    int g = 0;
    for (int i = 0; i < n; ++i) g = std::gcd(g, std::abs(v[static_cast<std::size_t>(i)]));
    // A divisor of 1 changes nothing, and 0 arises when all elements are zero, where the division
    // would be undefined.
    if (g < 2) return;
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] /= g;
}

namespace {
void reduce(rational_vector& c) {
    std::array<int, 4> v{c(1), c(2), c(3), c(4)};
    pir_data_factor(4, v);
    for (int i = 1; i <= 4; ++i) c(i) = v[static_cast<std::size_t>(i - 1)];
}
} // namespace

// Adds over the product of the denominators and then reduces: 1/2 + 1/3 gives 5/6, and 1/2 + 1/2
// gives 4/4, hence 1/1. Whole cells are kept, not folded back into the range 0 to 1, because the
// phases of a translation depend on them. The local r allows c to be the same object as a or b,
// which pir_data_get_irmatrix makes use of.
void pir_data_vadd(const rational_vector& a, const rational_vector& b, rational_vector& c) {
    rational_vector r;
    for (int i = 1; i <= 3; ++i) r(i) = a(i) * b(4) + b(i) * a(4);
    r(4) = a(4) * b(4);
    reduce(r);
    c = r;
}

void pir_data_vsub(const rational_vector& a, const rational_vector& b, rational_vector& c) {
    // Only the three numerators change sign; negating the denominator as well would give back b.
    rational_vector nb = b;
    for (int i = 1; i <= 3; ++i) nb(i) = -b(i);
    pir_data_vadd(a, nb, c);
}

// The integer matrix acts on the numerators and the denominator carries over. After the reduction
// a denominator of 1 or -1 means that the image is integral: (0, 0, 0, 2) becomes (0, 0, 0, 1).
void pir_data_vmlt(const fixed_array2<int, 3, 3>& m, const rational_vector& v, rational_vector& w) {
    rational_vector r;
    for (int i = 1; i <= 3; ++i) r(i) = m(i, 1) * v(1) + m(i, 2) * v(2) + m(i, 3) * v(3);
    r(4) = v(4);
    reduce(r);
    w = r;
}

// Multiplies operators as 4 x 4 integer matrices with the common denominator in element (4,4). For
// a twofold screw along z with denominator 2, the z row (0, 0, 2, 1) squares to (0, 0, 4, 4) over
// 4, which reduces to z+1. All 16 elements are divided by the same factor, since reducing the rows
// separately would break the common denominator.
void pir_data_opmlt(const operator_matrix& a, const operator_matrix& b, operator_matrix& c) {
    std::array<int, 16> v{};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            int s = 0;
            for (int k = 1; k <= 4; ++k) s += a(i, k) * b(k, j);
            // The product is collected in v so that c may be a or b.
            v[static_cast<std::size_t>((i - 1) * 4 + j - 1)] = s;
        }
    pir_data_factor(16, v);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) c(i, j) = v[static_cast<std::size_t>((i - 1) * 4 + j - 1)];
}

void pir_data_dmatmlt(krsl_text_records::cmat_view<double> a, krsl_text_records::cmat_view<double> b,
                      krsl_text_records::mat_view<double> c, int n, int k, int m) {
    // The n x m result is built apart from c, so c may view the same storage as a factor. The
    // bounds of at least 1 keep the work array valid for empty sizes, for which the loops do
    // nothing.
    array2<double> w("dmatmlt_work", 1, std::max(n, 1), 1, std::max(m, 1), 0.0);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) {
            double s = 0.0;
            for (int l = 1; l <= k; ++l) s += a(i, l) * b(l, j);
            w(i, j) = s;
        }
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) c(i, j) = w(i, j);
}

void pir_data_zmatmlt(krsl_text_records::cmat_view<std::complex<double>> a,
                      krsl_text_records::cmat_view<std::complex<double>> b,
                      krsl_text_records::mat_view<std::complex<double>> c, int n, int k, int m) {
    // Same scheme as the real product, with a separate result; no factor is conjugated.
    array2<std::complex<double>> w("zmatmlt_work", 1, std::max(n, 1), 1, std::max(m, 1), {0.0, 0.0});
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) {
            std::complex<double> s{0.0, 0.0};
            for (int l = 1; l <= k; ++l) s += a(i, l) * b(l, j);
            w(i, j) = s;
        }
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) c(i, j) = w(i, j);
}

// ---- unpacking ------------------------------------------------------------------------------------

void pir_data_unpack_operatormatrix(int irnumber, int opnumber, operator_matrix& m) {
    check_record(irnumber, "pir_data_unpack_operatormatrix");
    if (opnumber < 1 || opnumber > operatorcount(irnumber))
        plat::fatal_stop("Error in pir_data_unpack_operatormatrix: invalid value of opnumber");
    // The operator number is the first subscript and the record the second. The 16 elements follow
    // row by row from p, so element (2,3) lies at p + 6.
    const long p = operatormatrixpointer(opnumber, irnumber);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) m(i, j) = operatormatrix(p + 4 * (i - 1) + j - 1);
}

// Fills the leading d x d part of p, where d is the dimension of the record, and leaves the rest
// of a larger p as it was. Callers must therefore read no further than d.
void pir_data_unpack_irmatrix_pointoperator(int irnumber, int opnumber, krsl_text_records::mat_view<double> p, int nr) {
    if (irnumber < 1 || irnumber > nrecords)
        plat::fatal_stop("Error in irr_data_unpack_irmatrix_pointoperator: invalid value of irnumber");
    if (opnumber < 1 || opnumber > operatorcount(irnumber))
        plat::fatal_stop("Error in irr_data_unpack_irmatrix_pointoperator: invalid value of opnumber");
    const int d = irdimension(irnumber);
    if (nr < d || p.rows() < d || p.cols() < d)
        plat::fatal_stop("Error in irr_data_unpack_irmatrix_pointoperator: invalid value of nr");
    const long q = irmatrixpointer(opnumber, irnumber);
    // The matrix is packed by its own dimension and not by nr: for d = 3, element (2,1) lies at q
    // + 3. Each byte is a code that constant_value turns into the element.
    for (int i = 1; i <= d; ++i)
        for (int j = 1; j <= d; ++j) p(i, j) = constant_value(irmatrix(q + static_cast<long>(i - 1) * d + j - 1));
}

// ---- k-vector entries ------------------------------------------------------------------------------

std::array<double, 3> kvector_form_type::at(const kvector_parameters& p) const {
    // Adds to the constant part each present direction times its parameter; parameters of absent
    // directions are ignored.
    std::array<double, 3> k = constant;
    for (int g = 0; g < 3; ++g)
        if (present[static_cast<std::size_t>(g)])
            for (int i = 0; i < 3; ++i)
                k[static_cast<std::size_t>(i)] += p[static_cast<std::size_t>(g)] *
                                                  direction[static_cast<std::size_t>(g)][static_cast<std::size_t>(i)];
    return k;
}

kvector_form_type kvector_form(int irnumber, int entry) {
    check_record(irnumber, "kvector_form");
    if (entry < 1 || entry > pmkcount(irnumber)) ktr::array_bound_violation("kvector entry", 1, entry, 1, pmkcount(irnumber));
    kvector_form_type f;
    // An entry takes 16 bytes: the constant part and three directions, each as three numerators
    // and a shared denominator. Entry 2 thus starts 16 bytes after entry 1. The number of stored
    // entries is pmkcount, which can be smaller than the number of arms.
    const long p = kvectorpointer(irnumber) + 16L * (entry - 1);
    for (int g = 0; g < 4; ++g)
        for (int i = 0; i < 4; ++i)
            f.bytes[static_cast<std::size_t>(g)][static_cast<std::size_t>(i)] = kvector(p + 4 * g + i);
    const auto& a = f.bytes[0];
    // The bytes 1, 0, 1, 2 give (0.5, 0, 0.5).
    for (int i = 0; i < 3; ++i) f.constant[static_cast<std::size_t>(i)] = static_cast<double>(a[static_cast<std::size_t>(i)]) / a[3];
    for (int g = 1; g <= 3; ++g) {
        const auto& b = f.bytes[static_cast<std::size_t>(g)];
        const bool any = b[0] != 0 || b[1] != 0 || b[2] != 0;
        // A direction counts as present when it has a nonzero component and a nonzero denominator,
        // which also guards the division below.
        f.present[static_cast<std::size_t>(g - 1)] = any && b[3] != 0;
        if (f.present[static_cast<std::size_t>(g - 1)])
            for (int i = 0; i < 3; ++i)
                f.direction[static_cast<std::size_t>(g - 1)][static_cast<std::size_t>(i)] =
                    static_cast<double>(b[static_cast<std::size_t>(i)]) / b[3];
    }
    return f;
}

bool solve_kvector_form(const kvector_form_type& form, const std::array<double, 3>& k, kvector_parameters& params) {
    params = {0.0, 0.0, 0.0};
    // Normal equations of the present directions, solved by Gaussian
    // elimination with pivoting (at most 3 x 3).
    int idx[3];
    int n = 0;
    // idx packs the present directions together: if the first and third are present, it holds 0
    // and 2, and the two unknowns end up in params[0] and params[2], while params[1] stays 0.
    for (int g = 0; g < 3; ++g)
        if (form.present[static_cast<std::size_t>(g)]) idx[n++] = g;
    std::array<double, 3> rhs{};
    for (int i = 0; i < 3; ++i) rhs[static_cast<std::size_t>(i)] = k[static_cast<std::size_t>(i)] - form.constant[static_cast<std::size_t>(i)];
    if (n > 0) {
        double a[3][4] = {};
        for (int r = 0; r < n; ++r) {
            const auto& dr = form.direction[static_cast<std::size_t>(idx[r])];
            for (int c = 0; c < n; ++c) {
                const auto& dc = form.direction[static_cast<std::size_t>(idx[c])];
                a[r][c] = dr[0] * dc[0] + dr[1] * dc[1] + dr[2] * dc[2];
            }
            a[r][n] = dr[0] * rhs[0] + dr[1] * rhs[1] + dr[2] * rhs[2];
        }
        for (int c = 0; c < n; ++c) {
            int piv = c;
            for (int r = c + 1; r < n; ++r)
                if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
            // A vanishing pivot means that the directions are linearly dependent, so the
            // parameters are not unique and the form is refused.
            if (std::fabs(a[piv][c]) < 1e-12) return false;
            if (piv != c)
                for (int j = 0; j <= n; ++j) std::swap(a[c][j], a[piv][j]);
            // Rows above and below the pivot are both cleared, so each unknown is read off
            // directly afterwards without back substitution.
            for (int r = 0; r < n; ++r) {
                if (r == c) continue;
                const double f = a[r][c] / a[c][c];
                for (int j = c; j <= n; ++j) a[r][j] -= f * a[c][j];
            }
        }
        for (int r = 0; r < n; ++r) params[static_cast<std::size_t>(idx[r])] = a[r][n] / a[r][r];
    }
    // The normal equations yield the closest point of the form even when k lies off it, so the
    // result has to be compared with k. Without directions this is simply a comparison with the
    // constant part. No reciprocal lattice vector is added: a k shifted by one is not recognised
    // as equal.
    const std::array<double, 3> got = form.at(params);
    const double diff = std::fabs(got[0] - k[0]) + std::fabs(got[1] - k[1]) + std::fabs(got[2] - k[2]);
    return diff <= 0.001;
}

// Writes each component as the constant fraction followed by the parameter terms, for example
// 1/2+a, or 3a/2 for the numerator 3 over 2.
std::array<std::string, 3> kvector_texts(const kvector_form_type& form) {
    static constexpr const char* names[3] = {"a", "b", "g"};
    std::array<std::string, 3> out;
    for (int i = 0; i < 3; ++i) {
        const auto& a = form.bytes[0];
        std::string text;
        if (a[static_cast<std::size_t>(i)] != 0) {
            std::string frac(10, ' ');
            su::get_fraction_2dig(static_cast<float>(a[static_cast<std::size_t>(i)]) / static_cast<float>(a[3]), frac);
            text = ktr::trim(frac);
            // The plus sign of a leading fraction is dropped; a minus sign stays.
            if (!text.empty() && text[0] == '+') text.erase(0, 1);
        }
        for (int g = 0; g < 3; ++g) {
            if (!form.present[static_cast<std::size_t>(g)]) continue;
            const auto& b = form.bytes[static_cast<std::size_t>(g + 1)];
            const int num = b[static_cast<std::size_t>(i)];
            if (num == 0) continue;
            const int den = b[3];
            // The sign comes from numerator and denominator together, so -1 over -2 is written as
            // a positive term; the digits then use absolute values.
            const int sgn = (num < 0) != (den < 0) ? -1 : 1;
            const int an = std::abs(num), ad = std::abs(den);
            const std::string times = an == 1 ? std::string() : ktr::format("(i0)", an);
            const std::string coef =
                ad == 1 ? times : times + std::string(names[g]) + ktr::format("(a,i0)", "/", ad);
            std::string term = ad == 1 ? coef + names[g] : coef;
            if (sgn < 0)
                text += "-" + term;
            else
                text += (text.empty() ? "" : "+") + term;
        }
        // A component with neither a constant nor a parameter term is written as 0, so the text is
        // not empty.
        out[static_cast<std::size_t>(i)] = text.empty() ? "0" : text;
    }
    return out;
}

// ---- the matrices ------------------------------------------------------------------------------------

void pir_data_get_irmatrix_translation(int irnumber, const kvector_parameters& kvectorparameter,
                                       const rational_vector& tvector, krsl_text_records::mat_view<double> t, int nr,
                                       bool& ok, text_out mess) {
    // ok stays false until the matrix is complete, so every early return reports failure together
    // with its message.
    ok = false;
    if (irnumber < 1 || irnumber > nrecords) {
        mess.assign("Error in pir_data_get_irmatrix_translation: invalid value of irnumber");
        return;
    }
    if (tvector(4) == 0) {
        mess.assign("Error in pir_data_get_irmatrix_translation: invalid value of tvector(4)");
        return;
    }
    const int dim = irdimension(irnumber);
    if (nr < dim || t.rows() < nr || t.cols() < nr) {
        mess.assign("Error in pir_data_get_irmatrix_translation: invalid value of nr");
        return;
    }
    // The full nr x nr area is cleared, though only the leading dim rows and columns are filled,
    // because the caller may hand over a matrix still holding an earlier result.
    for (int i = 1; i <= nr; ++i)
        for (int j = 1; j <= nr; ++j) t(i, j) = 0.0;
    const double tau[3] = {static_cast<double>(tvector(1)) / tvector(4), static_cast<double>(tvector(2)) / tvector(4),
                           static_cast<double>(tvector(3)) / tvector(4)};
    const int n = pmkcount(irnumber);
    if (n < 1) {
        ok = true;
        return;
    }
    // Each k-vector entry owns one diagonal block of b rows. For dimension 6 and 3 entries, b is 2
    // and h is 1, and each block is the rotation with rows (c, s) and (-s, c). For b = 4 the sine
    // links row 1 with 3 and row 2 with 4.
    const int b = dim / n;
    const int h = b / 2;
    for (int j = 1; j <= n; ++j) {
        const kvector_form_type f = kvector_form(irnumber, j);
        std::array<double, 3> k = f.constant;
        // For a special k the parameters have no influence, and the constant part alone gives the
        // phase.
        if (kspecial(irnumber) == 0) k = f.at(kvectorparameter);
        // The phase is 2 pi k.t: for k = (1/2, 0, 0) and a translation of one cell along the first
        // axis it is pi, so the block becomes minus the identity.
        const double phi = two_pi * (k[0] * tau[0] + k[1] * tau[1] + k[2] * tau[2]);
        const double c = std::cos(phi), s = std::sin(phi);
        const int o = (j - 1) * b;
        for (int i = 1; i <= b; ++i) t(o + i, o + i) = c;
        // Sines that are zero up to rounding are left out, so the matrix keeps exact zeros there.
        // A block of one row has no partner for the sine and holds the cosine alone.
        if (std::fabs(s) > 1e-6 && b >= 2)
            for (int i = 1; i <= h; ++i) {
                t(o + i, o + h + i) = s;
                t(o + h + i, o + i) = -s;
            }
    }
    ok = true;
}

// Writes g as a translation times a stored operator with the same rotation, and multiplies the
// matrices of the two parts. The translation that is left over must be a lattice vector. The
// result fills the leading part of d_out up to the dimension of the record, and the rest up to n
// is zero.
void pir_data_get_irmatrix(int irnumber, const kvector_parameters& kvectorparameter, const operator_matrix& g,
                           krsl_text_records::mat_view<double> d_out, int n, bool& ok, text_out mess) {
    ok = false;
    if (irnumber < 1 || irnumber > nrecords) {
        mess.assign("Error in pir_data_get_irmatrix: invalid value of irnumber");
        return;
    }
    const int lat = lattice_index(spacegroupsymbol(irnumber).view()[0]);
    if (lat < 0) {
        mess.assign("Error in pir_data_get_irmatrix: centering type not found");
        return;
    }
    if (g(4, 4) == 0) {
        mess.assign("Error in pir_data_get_irmatrix: operator not found");
        return;
    }
    operator_matrix stored;
    int found = 0;
    for (int op = 1; op <= operatorcount(irnumber) && found == 0; ++op) {
        pir_data_unpack_operatormatrix(irnumber, op, stored);
        bool same = true;
        // Each side is divided by its own denominator first, so the same rotation stored over 2
        // and given over 4 compares equal. The translations play no part in the match.
        for (int i = 1; i <= 3 && same; ++i)
            for (int j = 1; j <= 3 && same; ++j)
                if (stored(i, j) / stored(4, 4) != g(i, j) / g(4, 4)) same = false;
        if (same) found = op;
    }
    if (found == 0) {
        mess.assign("Error in pir_data_get_irmatrix: operator not found");
        return;
    }
    rational_vector tg, ts, tvector, prim;
    for (int i = 1; i <= 4; ++i) {
        tg(i) = g(i, 4);
        ts(i) = stored(i, 4);
    }
    // A given translation of 3/2 against a stored 1/2 leaves 4/4, hence one whole cell.
    pir_data_vsub(tg, ts, tvector);
    fixed_array2<int, 3, 3> cm;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) cm(i, j) = centeringmatrix[lat][i - 1][j - 1];
    pir_data_vmlt(cm, tvector, prim);
    // For a C lattice (1/2, 1/2, 0) is taken to (1, 0, 0) and accepted, while (1/2, 0, 0) is taken
    // to (1/2, -1/2, 0) and refused. prim serves this test alone; the phases use tvector, which
    // stays in the coordinates of the given cell.
    if (prim(4) != 1 && prim(4) != -1) {
        mess.assign("Error in pir_data_get_irmatrix: translational part of operator is invalid");
        return;
    }
    // With free parameters the record also carries a translation of its own for each operator,
    // whose phase depends on the parameters. It is added after the lattice test, since it need not
    // be a lattice vector.
    if (kspecial(irnumber) == 0) {
        rational_vector own;
        for (int i = 1; i <= 4; ++i) own(i) = irtranslation(i, found, irnumber);
        pir_data_vadd(own, tvector, tvector);
    }
    const int dim = irdimension(irnumber);
    if (n < dim || d_out.rows() < n || d_out.cols() < n) {
        mess.assign("Error in pir_data_get_irmatrix: invalid value of n");
        return;
    }
    array2<double>& tw = translation_work();
    array2<double>& pw = point_work();
    // The size passed is that of the work matrix, not dim, so all of it is cleared. On failure
    // mess already holds the reason.
    pir_data_get_irmatrix_translation(irnumber, kvectorparameter, tvector, tw, max_dimension, ok, mess);
    if (!ok) return;
    ok = false;
    pir_data_unpack_irmatrix_pointoperator(irnumber, found, pw, max_dimension);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) d_out(i, j) = 0.0;
    // The translation stands on the left because g applies the stored operator first and the
    // translation after it. The sum stops at dim, beyond which the point matrix may still hold
    // elements of an earlier call.
    for (int i = 1; i <= dim; ++i)
        for (int j = 1; j <= dim; ++j) {
            double s = 0.0;
            for (int k = 1; k <= dim; ++k) s += tw(i, k) * pw(k, j);
            d_out(i, j) = s;
        }
    ok = true;
}

} // namespace pir_data_module
