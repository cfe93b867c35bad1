// krsl_eispack: the symmetric-definite generalized eigenproblems A x =
// lambda B x, A B x = lambda x and B A x = lambda x reduced to standard form
// by the Cholesky factor of B (Martin and Wilkinson, Numer. Math. 11 (1968)
// 99; EISPACK REDUC, REDUC2, REBAK, REBAKB), and their drivers RSG, RSGAB,
// RSGBA.
#include <cstdlib>
#include <string>

#include "eispack/KRSL_EisPack_Common.h"

namespace krsl_eispack {

using detail::need;

namespace {

// B = L L^T from the upper triangle of b: L below the diagonal of b, its
// diagonal in dl.  False (with ierr, the flag and the message of the
// calling reduction) when B is not positive definite; b and dl then hold
// the part of L computed so far.
bool cholesky(int n, mat_view<double> b, vec_view<double> dl, int& ierr, std::string_view message) {
    double y = 0.0;
    for (int i = 1; i <= n; ++i) {
        for (int j = i; j <= n; ++j) {
            double x = b.u(i, j);
            for (int k = 1; k <= i - 1; ++k) x -= b.u(i, k) * b.u(j, k);
            if (j == i) {
                if (x <= 0.0) {
                    ierr = 7 * n + 1;
                    set_err_eispack(message);
                    return false;
                }
                y = std::sqrt(x);
                dl.u(i) = y;
            } else {
                b.u(j, i) = x / y;
            }
        }
    }
    return true;
}

// The order of a reduction (|n|), after the factorisation when n > 0.
bool factor_for_reduction(int n, mat_view<double> a, mat_view<double> b, vec_view<double> dl, int& ierr,
                          std::string_view message, int& nn) {
    ierr = 0;
    nn = std::abs(n);
    if (nn < 1) return false;
    need(a, nn, nn);
    need(b, nn, nn);
    need(dl, nn);
    return n < 0 || cholesky(n, b, dl, ierr, message);
}

// Whether the back-transformation of m vectors of order n has anything to do.
bool back_transformation_needed(int n, cmat_view<double> b, cvec_view<double> dl, int m, mat_view<double> z) {
    if (n < 1 || m < 1) return false;
    need(b, n, n);
    need(dl, n);
    need(z, n, m);
    return true;
}

using reduction = void (*)(int, mat_view<double>, mat_view<double>, vec_view<double>, int&);
using back_transformation = void (*)(int, cmat_view<double>, cvec_view<double>, int, mat_view<double>);

// The three generalized drivers: the reduction to C, the symmetric problem
// of C by tred1 + tqlrat or tred2 + tql2, and the back-transformation of
// the vectors.  fv2 carries the diagonal of L, and the squares of the
// subdiagonal when no vectors are wanted.
void generalized(int n, mat_view<double> a, mat_view<double> b, vec_view<double> w, bool matz, mat_view<double> z,
                 int& ierr, reduction reduce, back_transformation back, std::string_view reduction_prefix,
                 std::string_view tqlrat_message, std::string_view tql2_message) {
    ierr = 0;
    if (n < 1) return;
    krsl_text_records::array1<double> fv1("fv1", 1, n), fv2("fv2", 1, n);
    reduce(n, a, b, fv2, ierr);
    if (ierr != 0) {
        // The driver's words in front of the reduction's own message.
        std::string mess(reduction_prefix);
        mess += err_eispack_mess.trimmed();
        set_err_eispack(mess);
        return;
    }
    if (!matz) {
        tred1(n, a, w, fv1, fv2);
        tqlrat(n, w, fv2, ierr);
        if (ierr != 0) set_err_eispack(tqlrat_message);
        return;
    }
    tred2(n, a, w, fv1, z);
    tql2(n, w, fv1, z, ierr);
    if (ierr != 0) {
        set_err_eispack(tql2_message);
        return;
    }
    back(n, b, fv2, n, z);
}

} // namespace

void reduc(int n, mat_view<double> a, mat_view<double> b, vec_view<double> dl, int& ierr) {
    int nn = 0;
    if (!factor_for_reduction(n, a, b, dl, ierr, " REDUC - Fatal error!: The matrix is not positive definite..",
                              nn))
        return;
    // The transpose of the upper triangle of L^-1 A in the lower triangle of a.
    for (int i = 1; i <= nn; ++i) {
        const double y = dl.u(i);
        for (int j = i; j <= nn; ++j) {
            double x = a.u(i, j);
            for (int k = 1; k <= i - 1; ++k) x -= b.u(i, k) * a.u(j, k);
            a.u(j, i) = x / y;
        }
    }
    // Premultiplication by L^-1: C = L^-1 A L^-T in the lower triangle, as
    // the solution of L C = (L^-1 A)^T by forward substitution, column by
    // column.  Element (i, j) needs C(k, j) for every k < i: for k >= j from
    // this column, for k < j from the columns before, by symmetry C(j, k).
    for (int j = 1; j <= nn; ++j) {
        for (int i = j; i <= nn; ++i) {
            double x = a.u(i, j);
            for (int k = j; k <= i - 1; ++k) x -= a.u(k, j) * b.u(i, k);
            for (int k = 1; k <= j - 1; ++k) x -= a.u(j, k) * b.u(i, k);
            a.u(i, j) = x / dl.u(i);
        }
    }
}

void reduc2(int n, mat_view<double> a, mat_view<double> b, vec_view<double> dl, int& ierr) {
    int nn = 0;
    if (!factor_for_reduction(n, a, b, dl, ierr, " REDUC2 - Fatal error!: The matrix is not positive definite.",
                              nn))
        return;
    // The lower triangle of A L in the lower triangle of a.
    for (int i = nn; i >= 1; --i) {
        for (int j = 1; j <= i; ++j) {
            double x = a.u(j, i) * dl.u(j);
            for (int k = j + 1; k <= i; ++k) x += a.u(k, i) * b.u(k, j);
            for (int k = i + 1; k <= nn; ++k) x += a.u(i, k) * b.u(k, j);
            a.u(i, j) = x;
        }
    }
    // Premultiplication by L^T: C = L^T A L.
    for (int i = 1; i <= nn; ++i) {
        const double y = dl.u(i);
        for (int j = 1; j <= i; ++j) {
            double x = y * a.u(i, j);
            for (int k = i + 1; k <= nn; ++k) x += a.u(k, j) * b.u(k, i);
            a.u(i, j) = x;
        }
    }
}

void rebak(int n, cmat_view<double> b, cvec_view<double> dl, int m, mat_view<double> z) {
    if (!back_transformation_needed(n, b, dl, m, z)) return;
    for (int j = 1; j <= m; ++j) {
        for (int i = n; i >= 1; --i) {
            double x = z.u(i, j);
            for (int k = i + 1; k <= n; ++k) x -= b.u(k, i) * z.u(k, j);
            z.u(i, j) = x / dl.u(i);
        }
    }
}

void rebakb(int n, cmat_view<double> b, cvec_view<double> dl, int m, mat_view<double> z) {
    if (!back_transformation_needed(n, b, dl, m, z)) return;
    for (int j = 1; j <= m; ++j) {
        for (int i = n; i >= 1; --i) {
            double x = dl.u(i) * z.u(i, j);
            for (int k = 1; k <= i - 1; ++k) x += b.u(i, k) * z.u(k, j);
            z.u(i, j) = x;
        }
    }
}

void rsg(int n, mat_view<double> a, mat_view<double> b, vec_view<double> w, bool matz, mat_view<double> z,
         int& ierr) {
    generalized(n, a, b, w, matz, z, ierr, reduc, rebak, " RSG - Fatal error!: Error return from REDUC: ",
                " RSG - Warning!: Error return from TQLRAT", " RSG - Fatal error!: Error return from TQL2");
}

void rsgab(int n, mat_view<double> a, mat_view<double> b, vec_view<double> w, bool matz, mat_view<double> z,
           int& ierr) {
    generalized(n, a, b, w, matz, z, ierr, reduc2, rebak, " RSGAB - Fatal error!: Error return from REDUC2 -> ",
                " RSGAB - Fatal error!: Error return from TQLRAT", " RSGAB - Fatal error!: Error return from TQL2");
}

void rsgba(int n, mat_view<double> a, mat_view<double> b, vec_view<double> w, bool matz, mat_view<double> z,
           int& ierr) {
    generalized(n, a, b, w, matz, z, ierr, reduc2, rebakb, " RSGBA - Fatal error!: Error return from REDUC2 -> ",
                " RSGBA - Fatal error!: Error return from TQLRAT", " RSGBA - Fatal error!: Error return from TQL2");
}

} // namespace krsl_eispack
