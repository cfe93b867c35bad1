// krsl_math_general, dense linear algebra and special functions: Bessel,
// Debye and error functions and factorials; LU decomposition, determinants
// and inversion; symmetric and Hermitian eigenproblems; singular value
// decomposition, rank and linear dependence; row echelon and Smith normal
// forms of integer matrices.
//
// Matrices and vectors are passed as the views of KRSL_Math_General_Basic.h
// (elements from 1, checked access).  Where an operation takes an explicit
// order n it works on the leading n x n block.  Single precision (float)
// where the operation is a 4-byte one, with the 8-byte steps its comment names.
#pragma once

#include <complex>
#include <cstdint>

#include "math/KRSL_Math_General_Basic.h"

namespace krsl_math_general {

// ---- special functions -------------------------------------------------------------

// Bessel functions of the first kind (Numerical Recipes, 2nd ed., 6.5):
// rational approximations for |x| < 8 and the asymptotic form beyond.
float bessj0(float x);
float bessj1(float x);
// J_n(x) for n >= 0 by upward recurrence (|x| > n) or Miller's downward
// recurrence; a negative order uses J_-n = (-1)^n J_n.
float bessj(int n, float x);

// Chebyshev series a(0)/2 + a(1) T1(t) + ... + a(n) Tn(t); element k+1 of
// the view is a(k).  Clenshaw for |t| < 0.6, Reinsch's modification beyond
// (MacLeod, ACM TOMS 22 (1996) 288, algorithm 757).
double cheval(int n, cvec_view<double> a, double t);
// Debye functions D_k(x) = k/x^k integral_0^x t^k/(e^t - 1) dt, k = 1..4, for
// x >= 0 (algorithm 757).  A negative x sets the error pair (without clearing
// it first) and gives 0.
double debye1(double x);
double debye2(double x);
double debye3(double x);
double debye4(double x);
// D_n(x) by its power series in Bernoulli numbers, |x| <= 2 pi.
double debyen(int n, double x);
// D_n(x) of any order n >= 1 (orders 1-4 from the Chebyshev forms, higher
// orders and negative x by the series); errors through the error pair, result 0.
float debye_sp(int n, float x);
double debye_dp(int n, double x);
// Error function (Cody's rational approximations, Math. Comp. 23 (1969) 631,
// as in ACM TOMS 708); 4-byte argument and result, 8-byte sums.
float erf(float x);
// n! for n <= 20 (1 for n <= 0, 0 above 20, where it does not fit 64 bits).
std::int64_t factorial(int n);
// n! in 4 or 8 bytes (1 for n <= 0; infinite from 35 or 171 on).
float factorial_sp(int n);
double factorial_dp(int n);

// ---- singular value decomposition and rank ----------------------------------------

// A (m x n) = U diag(w) V^T by Golub and Reinsch (Numer. Math. 14 (1970) 403):
// on return A holds U, w the n singular values (not sorted, never negative),
// v the n x n matrix V.  Wrong sizes or no convergence within 500 passes set
// the error pair.
void svdcmp_sp(mat_view<float> a, vec_view<float> w, mat_view<float> v);
void svdcmp_dp(mat_view<double> a, vec_view<double> w, mat_view<double> v);
// Number of singular values of A greater than the absolute tolerance tol; 0
// when the decomposition failed (the error pair then tells why).
void rank_sp(cmat_view<float> a, float tol, int& r);
void rank_dp(cmat_view<double> a, double tol, int& r);
// sqrt(a^2 + b^2) without overflow or destructive underflow.
float pythag_sp(float a, float b);
double pythag_dp(double a, double b);
// Outer product: the p x q matrix a(i) b(j).
krsl_text_records::array2<float> outerprod_sp(cvec_view<float> a, cvec_view<float> b);
krsl_text_records::array2<double> outerprod_dp(cvec_view<double> a, cvec_view<double> b);

// ---- linear dependence ---------------------------------------------------------------

// Whether a(1..na) is a linear combination of the rows (na = mb) or of the
// columns (na = nb) of the leading nb x mb block of b, by the rank of the
// augmented matrix at the absolute tolerance 1.0e-6.  info is false only when
// a is independent (and the rows or columns of b are independent themselves).
void linear_dependentc(cvec_view<std::complex<float>> a, int na, cmat_view<std::complex<float>> b, int nb, int mb,
                       bool& info);
void linear_dependenti(cvec_view<int> a, int na, cmat_view<int> b, int nb, int mb, bool& info);
void linear_dependentr(cvec_view<float> a, int na, cmat_view<float> b, int nb, int mb, bool& info);

// ---- LU decomposition, determinants and inversion ---------------------------------

// P A = L U by Crout's elimination with implicit partial pivoting, in place;
// d = +1 or -1 after an even or odd number of row exchanges; indx(j) the row
// exchanged with row j at step j.  singular is set when a row or a pivot is
// at or below 1.0e-7 (4-byte) or 1.0e-35 (8-byte); a row of such values
// leaves A unchanged.
void lu_decomp_sp(mat_view<float> a, float& d, bool& singular);
void lu_decomp_sp(mat_view<float> a, float& d, bool& singular, vec_view<int> indx);
void lu_decomp_dp(mat_view<double> a, double& d, bool& singular);
void lu_decomp_dp(mat_view<double> a, double& d, bool& singular, vec_view<int> indx);
// Solves A x = b with the factors and interchanges of one decomposition; b
// is replaced by x.
void lu_backsub_sp(cmat_view<float> a, cvec_view<int> indx, vec_view<float> b);
void lu_backsub_dp(cmat_view<double> a, cvec_view<int> indx, vec_view<double> b);
// Determinant of the leading n x n block (0 for a singular matrix).
void determinant_sp(cmat_view<float> a, int n, float& determ);
void determinant_dp(cmat_view<double> a, int n, double& determ);
// Squared modulus |det A|^2 of a complex determinant.
void determinant_c(cmat_view<std::complex<float>> a, int n, float& determ);
// Inverse of A (n = rows of A) through LU factors; singular set when the
// decomposition or the determinant (|det| <= 1.0e-36) shows the matrix
// singular, b then holds the LU factors and not an inverse.
void invert_matrix_sp(cmat_view<float> a, mat_view<float> b, bool& singular);
void invert_matrix_sp(cmat_view<float> a, mat_view<float> b, bool& singular, vec_view<int> indx);
void invert_matrix_dp(cmat_view<double> a, mat_view<double> b, bool& singular);
void invert_matrix_dp(cmat_view<double> a, mat_view<double> b, bool& singular, vec_view<int> indx);
// In-place inverse of the leading n x n block by Gauss-Jordan elimination
// with full pivoting.  A singular matrix (a pivot that is zero, not a number,
// or at most 1.0e-6 times the largest magnitude of the block) sets singular
// and leaves A as it was.
void matinv(mat_view<float> a, int n, bool& singular);

// ---- symmetric and Hermitian eigenproblems ---------------------------------------

// Tag that asks the eigen-solvers not to sort the eigenvalues.
struct no_sort_t {};
inline constexpr no_sort_t no_sort{};

// Eigenvalues (descending unless no_sort is passed) and optionally the
// eigenvectors (columns) of the symmetric matrix in the lower triangle of the
// leading n x n block of A, by Householder reduction and implicit QL.
// Entries of e_val beyond n are set to 0.
void diagonalize_symm(cmat_view<float> a, int n, vec_view<float> e_val);
void diagonalize_symm(cmat_view<float> a, int n, vec_view<float> e_val, no_sort_t);
void diagonalize_symm(cmat_view<float> a, int n, vec_view<float> e_val, mat_view<float> e_vect);
void diagonalize_symm(cmat_view<float> a, int n, vec_view<float> e_val, mat_view<float> e_vect, no_sort_t);
// The same for a Hermitian matrix, through its real symmetric form of order
// 2n; each eigenvalue is returned once (n values), and eigenvectors of a
// repeated eigenvalue are orthonormal.
void diagonalize_herm(cmat_view<std::complex<float>> a, int n, vec_view<float> e_val);
void diagonalize_herm(cmat_view<std::complex<float>> a, int n, vec_view<float> e_val, no_sort_t);
void diagonalize_herm(cmat_view<std::complex<float>> a, int n, vec_view<float> e_val,
                      mat_view<std::complex<float>> e_vect);
void diagonalize_herm(cmat_view<std::complex<float>> a, int n, vec_view<float> e_val,
                      mat_view<std::complex<float>> e_vect, no_sort_t);
// Householder reduction to tridiagonal form d (diagonal), e (e(i) between
// rows i-1 and i, e(1) = 0); tred2 leaves the orthogonal transformation in A.
void tred2(mat_view<float> a, int n, vec_view<float> d, vec_view<float> e);
void tred1(mat_view<float> a, int n, vec_view<float> d, vec_view<float> e);
// QL iteration with implicit shifts on the tridiagonal form; tqli2 rotates
// the columns of z into eigenvectors.  200 iterations per eigenvalue at most.
void tqli2(vec_view<float> d, vec_view<float> e, int n, mat_view<float> z);
void tqli1(vec_view<float> d, vec_view<float> e, int n);
// Sorts d(1..n) into descending order; kind 1 reorders the columns of v too.
void eigsrt(vec_view<float> d, mat_view<float> v, int n, int kind);

// ---- row echelon and Smith normal forms -----------------------------------------

// Row echelon form with positive pivots by integer row operations.
void rowechelonformm(mat_view<int> m);
// The same, applying every row operation to t (nrow x nrow) as well.
void rowechelonformt(mat_view<int> m, mat_view<int> t);
// Smith normal form D = P M Q: D diagonal with non-negative entries each of
// which divides the next, P and Q unimodular integer matrices.
void smithnormalform(cmat_view<int> m, mat_view<int> d, mat_view<int> p, mat_view<int> q);

} // namespace krsl_math_general
