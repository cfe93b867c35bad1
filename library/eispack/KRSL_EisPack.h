// krsl_eispack: the eigenvalue and eigenvector algorithms of EISPACK
// (B. T. Smith et al., Matrix Eigensystem Routines - EISPACK Guide, 2nd ed.,
// Lecture Notes in Computer Science 6, Springer 1976; B. S. Garbow et al.,
// EISPACK Guide Extension, LNCS 51, Springer 1977), one routine per EISPACK
// routine and under its name, in double precision.  The algorithms are those
// of Wilkinson and Reinsch, Handbook for Automatic Computation II, Linear
// Algebra (Springer 1971), with the later EISPACK revisions (the tests of
// negligibility without a tolerance constant, the square root free pythag).
//
// Conventions of every routine:
// - Reals are double, integers int.  A matrix of order n is a mat_view whose
//   elements (i, j), i, j = 1..n, are used; the view may be larger (a
//   leading block is then used), so no leading-dimension argument exists.
//   A matrix of m vectors is n x m.  Vectors are vec_views of at least n
//   elements.  Every access is checked: an array smaller than the order
//   asks for ends the program with a message that names it, never a write
//   past it.  A complex matrix is two real ones, real parts first.
// - An order n below 1 is an empty problem: every routine returns at once,
//   with error index 0 where it has one, and writes nothing.
// - Computational routines (reductions, iterations, back-transformations)
//   report failure through an integer error index only, 0 for success;
//   they never print and never touch the module's error state, except
//   bandv, bqr, svd and minfit when they refuse sizes outside their domain
//   (a band width, leading dimension or shape that cannot be right).
// - Drivers (rg_ort, rg_elm, rs, rsp, rst, rt, rsb, rsg, rsgab, rsgba, rsm,
//   rspp, cg_qr, cg_lr, ch, ch3, rgg) call the computational routines in
//   EISPACK's order with work arrays of their own; when a step fails they
//   set err_eispack, put their fixed message in err_eispack_mess, return the
//   step's error index and skip the remaining steps.  The Cholesky reductions reduc and reduc2 also
//   set the pair when the matrix is not positive definite.
// - Machine precision is eps = 2^-52.  Eigenvalues come out in ascending
//   order unless a routine says otherwise; eigenvector j is column j.
//
// The error state.  Unlike the other modules, this one has no init_err_
// routine: nothing in it clears err_eispack or its message, and success
// leaves both as they were.  Once a driver has failed they say so for the
// rest of the run; a caller judges one call by the error index it returns
// (or clears the flag itself before the call).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text_records/KRSL_Text_Records_Arrays.h"
#include "text_records/KRSL_Text_Records_Messages.h"

namespace krsl_eispack {

// The checked views of the array layer.
using krsl_text_records::cmat_view;
using krsl_text_records::cvec_view;
using krsl_text_records::mat_view;
using krsl_text_records::vec_view;

// ---- module state and shared utilities -----------------------------------------------

// Set when a driver (or a Cholesky reduction) fails; never cleared here.
inline bool err_eispack = false;
// The message of the most recent failure, blank-padded to 150 characters.
inline krsl_text_records::message_text err_eispack_mess;
// Records a failure: the flag true, the whole message replaced.
void set_err_eispack(std::string_view message);

// The machine precision of double, 2^-52.
inline constexpr double machine_epsilon = 0x1p-52;

// sqrt(a^2 + b^2) without destructive overflow or underflow, by the cubically
// convergent iteration of C. Moler and D. Morrison, IBM J. Res. Dev. 27
// (1983) 577; no square root is taken.  A NaN argument, or two infinite
// ones, give NaN at once; one infinite argument with a finite one gives
// infinity.
double pythag(double a, double b);
// Complex division (cr, ci) = (ar + i ai) / (br + i bi), with the operands
// scaled by |br| + |bi| first.  The inputs are taken by value, so the
// results may be the variables of the dividend.  A zero divisor gives NaN.
void cdiv(double ar, double ai, double br, double bi, double& cr, double& ci);
// The principal square root (yr, yi) of xr + i xi: yr >= 0 and yi of the
// sign of xi (a negative zero xi counting as nonnegative).
void csroot(double xr, double xi, double& yr, double& yi);
// The leading n x n block of a set to the identity, column by column;
// nothing for n < 1.
void r8mat_identity(int n, mat_view<double> a);

// ---- the real general eigenproblem ------------------------------------------------------
//
// All eigenvalues, and on request the eigenvectors, of a real general matrix:
// balancing, reduction to upper Hessenberg form, the Francis double-shift QR
// algorithm, back-transformation.  Eigenvalue j is wr(j) + i wi(j), in the
// order of the diagonal of the real Schur form (not sorted); a complex pair
// takes two consecutive places, the one with positive imaginary part first.
// Eigenvectors: a real eigenvalue's vector in its column; for a pair in
// places j, j+1, column j holds the real part and column j+1 the imaginary
// part of the vector of eigenvalue j (that of the conjugate is its
// conjugate); vectors are not normalised.
//
// The QR iteration has a budget of 30 n iterations for the whole call, with
// exceptional shifts at the 10th and 20th iteration of one eigenvalue.  When
// it runs out, ierr is the index j of the eigenvalue being sought: wr and wi
// are then correct at j+1..n and at the places isolated by the balancing,
// places low..j keep what the caller's arrays held, and z holds no
// eigenvectors.

// Balances a (radix 16): rows and columns that isolate an eigenvalue are
// permuted to the ends, rows and columns low..igh scaled by powers of 16 so
// that their norms are close.  scale(j) is the factor of row and column j
// for j in low..igh, and for the other j the index of the row exchanged
// with j.
void balanc(int n, mat_view<double> a, int& low, int& igh, vec_view<double> scale);
// Undoes the balancing on the first m columns of z (nothing for m < 1).
void balbak(int n, int low, int igh, cvec_view<double> scale, int m, mat_view<double> z);
// Reduction of rows and columns low..igh to upper Hessenberg form by
// Householder similarity transformations; the vectors stay below the
// subdiagonal of a, their leading elements in ort(low+1..igh).
void orthes(int n, int low, int igh, mat_view<double> a, vec_view<double> ort);
// The orthogonal matrix of the reduction by orthes, built in z (ort is
// overwritten in places low+2..igh).
void ortran(int n, int low, int igh, cmat_view<double> a, vec_view<double> ort, mat_view<double> z);
// Reduction to upper Hessenberg form by stabilised elementary similarity
// transformations (the first of two pivots of equal magnitude wins); the
// multipliers stay below the subdiagonal, ind(m) is the row exchanged at
// step m.
void elmhes(int n, int low, int igh, mat_view<double> a, vec_view<int> ind);
// The transformation matrix of the reduction by elmhes, built in z.
void eltran(int n, int low, int igh, cmat_view<double> a, cvec_view<int> ind, mat_view<double> z);
// Eigenvalues of the upper Hessenberg matrix h (destroyed).
void hqr(int n, int low, int igh, mat_view<double> h, vec_view<double> wr, vec_view<double> wi, int& ierr);
// Eigenvalues and eigenvectors: z enters with the transformation of the
// reduction (the identity for a matrix that was Hessenberg already) and
// leaves with the eigenvectors of the matrix that was reduced.
void hqr2(int n, int low, int igh, mat_view<double> h, vec_view<double> wr, vec_view<double> wi,
          mat_view<double> z, int& ierr);

// The driver by orthogonal reduction: balanc, orthes, then ortran, hqr2 and
// balbak (vectors) or hqr (values).  a is destroyed; z is written only when
// matz is true.  A QR failure sets the error pair (" RG_ORT: Error return
// from HQR2" or " RG_ORT: Error return from HQR"), skips balbak and returns
// the QR routine's index: the caller must test ierr before it reads z.
void rg_ort(int n, mat_view<double> a, vec_view<double> wr, vec_view<double> wi, bool matz, mat_view<double> z,
            int& ierr);
// The same chain with elmhes and eltran (" RG_ELM - Fatal error!: Error
// return from HQR2", " RG_ELM - Fatal error!: Error return from HQR").
void rg_elm(int n, mat_view<double> a, vec_view<double> wr, vec_view<double> wi, bool matz, mat_view<double> z,
            int& ierr);
// Back-transformation of the first m columns of z, eigenvectors of the
// Hessenberg matrix of elmhes (a, ind as elmhes left them) or of orthes (a,
// ort as orthes left them; ort is overwritten), into eigenvectors of the
// matrix before the reduction.  Nothing for m < 1 or igh - 1 < low + 1.
void elmbak(int n, int low, int igh, cmat_view<double> a, cvec_view<int> ind, int m, mat_view<double> z);
void ortbak(int n, int low, int igh, cmat_view<double> a, vec_view<double> ort, int m, mat_view<double> z);
// Eigenvectors of the upper Hessenberg matrix a for the eigenvalues selected
// in select (wr, wi as hqr returned them), by inverse iteration.  A selected
// eigenvalue within eps |A| of an earlier selected one is moved up in steps
// of eps |A| and the real part used is stored back in wr (and at the other
// member of a pair); when both members of a pair are selected the second is
// deselected.  One column of z per real eigenvalue, two (real part,
// imaginary part) per complex one, divided by their first component of
// largest modulus (which becomes exactly 1, or 1 + 0i); m is the number of
// columns filled.  ierr: 0; -k
// when the vector of eigenvalue k was not accepted in as many attempts as
// the order of its block (its columns are zero, the others computed);
// -(2n + 1), or that -k minus n, when more than mm columns are needed (the
// routine stops there).
void invit(int n, cmat_view<double> a, vec_view<double> wr, cvec_view<double> wi, vec_view<bool> select, int mm,
           int& m, mat_view<double> z, int& ierr);

// ---- real symmetric matrices: reduction to tridiagonal form -------------------------------
//
// A symmetric tridiagonal matrix travels as d (diagonal), e (e(i) couples
// rows i-1 and i; e(1) is not part of the matrix) and e2 (the squares of e).
// An element of e2 that is exactly 0 splits the matrix into blocks.  Packed
// symmetric storage keeps the lower triangle row by row: element (i, j),
// j <= i, at place i(i-1)/2 + j of a vector of nv >= n(n+1)/2 elements.

// Householder reduction of the symmetric matrix in the lower triangle of a
// (diagonal included): d, e, e2 the tridiagonal matrix (e(1) = e2(1) = 0);
// the Householder vectors replace the strict lower triangle, the diagonal
// and the strict upper triangle are kept.
void tred1(int n, mat_view<double> a, vec_view<double> d, vec_view<double> e, vec_view<double> e2);
// The same with the transformation accumulated: z = Q with Q^T A Q = T; a is
// only read.
void tred2(int n, cmat_view<double> a, vec_view<double> d, vec_view<double> e, mat_view<double> z);
// The reduction in packed storage; the Householder vectors and the scale
// factors of trbak3 replace the packed lower triangle.
void tred3(int n, int nv, vec_view<double> a, vec_view<double> d, vec_view<double> e, vec_view<double> e2);
// The first m columns of z, eigenvectors of the tridiagonal matrix of tred1
// (a, e as tred1 left them) or of tred3, replaced by those of the matrix
// that was reduced.  Nothing for m < 1 or n < 2.
void trbak1(int n, cmat_view<double> a, cvec_view<double> e, int m, mat_view<double> z);
void trbak3(int n, int nv, cvec_view<double> a, int m, mat_view<double> z);
// All eigenvalues (ascending) and, when matz, the orthonormal eigenvectors
// of a symmetric matrix: tred1 + tqlrat or tred2 + tql2 (" RS - Fatal
// error!: Error return from TQLRAT" / "... TQL2").
void rs(int n, mat_view<double> a, vec_view<double> w, bool matz, mat_view<double> z, int& ierr);
// The same in packed storage: tred3, tqlrat or tql2 + trbak3.  nv below
// n(n+1)/2 is refused with ierr = 20 n (" RSP - Fatal error!: NV too small").
void rsp(int n, int nv, vec_view<double> a, vec_view<double> w, bool matz, mat_view<double> z, int& ierr);

// ---- symmetric tridiagonal matrices: QL iterations -----------------------------------------
//
// At most 30 iterations per eigenvalue; ierr = l when the l-th eigenvalue
// does not converge: eigenvalues 1..l-1 are then correct (ordered in the
// routines that order as they go, unordered in those that sort at the end,
// whose columns 1..l-1 of z are their vectors).

// Rational QL with explicit shifts on the squared subdiagonal e2 (destroyed):
// the eigenvalues in d, ascending, equal values in their order of discovery.
void tqlrat(int n, vec_view<double> d, vec_view<double> e2, int& ierr);
// QL with explicit shifts and accumulated rotations: z enters with the
// transformation that produced the tridiagonal matrix (the identity, or
// tred2's Q) and leaves with the eigenvectors; values and columns sorted
// at the end.
void tql2(int n, vec_view<double> d, vec_view<double> e, mat_view<double> z, int& ierr);
// QL with explicit shifts, eigenvalues only (ordered as they are found).
void tql1(int n, vec_view<double> d, vec_view<double> e, int& ierr);
// QL with implicit shifts: eigenvalues only (ordered as found), and with
// accumulated rotations (sorted at the end with the columns of z).
void imtql1(int n, vec_view<double> d, vec_view<double> e, int& ierr);
void imtql2(int n, vec_view<double> d, vec_view<double> e, mat_view<double> z, int& ierr);
// imtql1 on copies of d and e: the eigenvalues in w with the number of their
// block in ind; d and e unchanged, e2(1) = 0 and e2 set to 0 where the
// matrix splits, so that tinvit sees the same blocks.
void imtqlv(int n, cvec_view<double> d, cvec_view<double> e, vec_view<double> e2, vec_view<double> w,
            vec_view<int> ind, int& ierr);
// A nonsymmetric tridiagonal matrix t (n x 3: t(i,1) = T(i,i-1), t(i,2) =
// T(i,i), t(i,3) = T(i,i+1)) whose products t(i,1) t(i-1,3) are not negative,
// and zero only when both factors are, made symmetric: d, e, e2 (e and e2
// may be the same array; it then holds e).  ierr: n + i for a negative
// product, -(3n + i) for a zero one with a nonzero factor; both end the
// routine at once.
void figi(int n, cmat_view<double> t, vec_view<double> d, vec_view<double> e, vec_view<double> e2, int& ierr);
// The same with z the diagonal matrix of the similarity (imtql2 with it gives
// the eigenvectors of t); a zero product with a nonzero factor is 2n + i.
void figi2(int n, cmat_view<double> t, vec_view<double> d, vec_view<double> e, mat_view<double> z, int& ierr);
// Drivers of tridiagonal input: rst (symmetric: w the diagonal in and the
// eigenvalues out, e the subdiagonal) by imtql1 or imtql2; rt (t as figi
// takes it) by figi + imtql1 or figi2 + imtql2.
void rst(int n, vec_view<double> w, vec_view<double> e, bool matz, mat_view<double> z, int& ierr);
void rt(int n, cmat_view<double> a, vec_view<double> w, bool matz, mat_view<double> z, int& ierr);

// ---- symmetric tridiagonal matrices: bisection, selected eigenvalues ------------------------

// p - 1 plus the number of eigenvalues of rows p..q below x1 (the Sturm
// count; e2(p) is taken as the top of a block).  n is not used.
int sturm_sequence(cvec_view<double> d, cvec_view<double> e, cvec_view<double> e2, int n, int p, int q, double x1);
// The eigenvalues in [lb, ub) by bisection, ascending in w(1..m), with the
// number of their block in ind.  eps1 <= 0 asks for the default tolerance
// and comes back as its negative.  e2(1) and the e2 of negligible e are set
// to 0.  More than mm eigenvalues: ierr = 3n + 1, m set, nothing stored.
void bisect(int n, double& eps1, cvec_view<double> d, cvec_view<double> e, vec_view<double> e2, double lb,
            double ub, int mm, int& m, vec_view<double> w, vec_view<int> ind, int& ierr);
// The eigenvalues of indices m11..m11+m-1 by bisection, ascending in w with
// their blocks in ind; [lb, ub) returns an interval that holds exactly
// them.  ierr = 3n + 1 or 3n + 2 when equal eigenvalues at index m11 or
// m11+m-1 prevent a unique choice.
void tridib(int n, double& eps1, cvec_view<double> d, cvec_view<double> e, vec_view<double> e2, double& lb,
            double& ub, int m11, int m, vec_view<double> w, vec_view<int> ind, int& ierr);
// The eigenvalues in [lb, ub) with their orthonormal eigenvectors (z n x mm),
// block by block, by bisection and inverse iteration.  ierr = 3n + 1 when
// more than mm (m holds their number), 4n + r when the vector of the r-th
// did not converge in 5 iterations.
void tsturm(int n, double& eps1, cvec_view<double> d, cvec_view<double> e, vec_view<double> e2, double lb,
            double ub, int mm, int& m, vec_view<double> w, mat_view<double> z, int& ierr);
// The m smallest (type true, ascending) or m largest (type false,
// descending) eigenvalues by the rational QR method with Newton corrections
// (Reinsch and Bauer): bd an error bound for each, ind their blocks; idef 1
// (-1) when the matrix is known to be positive (negative) definite, 0
// otherwise.  On return e2(1) is 0 (type true) or 2 (type false), which
// tells tinvit the order.  ierr = 6n + 1 when idef does not hold (routine
// ended), 5n + k when the iterates of the k-th were not monotone (best
// estimate kept, routine completed), 10n when m > n (nothing done).  e2
// and bd are distinct arrays.
void ratqr(int n, double& eps1, cvec_view<double> d, cvec_view<double> e, vec_view<double> e2, int m,
           vec_view<double> w, vec_view<int> ind, vec_view<double> bd, bool type, int idef, int& ierr);
// Eigenvectors of the eigenvalues w(1..m), grouped by block with ind as
// imtqlv, tridib or ratqr give them, by inverse iteration; orthonormal
// within groups of close eigenvalues.  ierr = -r when the r-th did not
// converge in 5 iterations (its column zero, the others computed).
void tinvit(int n, cvec_view<double> d, cvec_view<double> e, cvec_view<double> e2, int m, cvec_view<double> w,
            cvec_view<int> ind, mat_view<double> z, int& ierr);
// All eigenvalues (ascending) of a full symmetric matrix and the
// eigenvectors of the m smallest (z n x m): tred1 + tqlrat for m < 1,
// tred1 + imtqlv + tinvit + trbak1 otherwise.  m > n is refused with
// ierr = 10 n (" RSM - Fatal error!: M > N").
void rsm(int n, mat_view<double> a, vec_view<double> w, int m, mat_view<double> z, int& ierr);
// The m smallest (type true) or largest (type false) eigenvalues of a packed
// symmetric matrix and, with matz, their vectors (z n x m): tred3 + ratqr
// (+ tinvit + trbak3).  m > n is refused with ierr = 10 n (" RSPP - Fatal
// error!: M > N"), nv below n(n+1)/2 with ierr = 20 n (" RSPP - Fatal
// error!: NV too small").
void rspp(int n, int nv, vec_view<double> a, vec_view<double> w, bool matz, mat_view<double> z, int m, bool type,
          int& ierr);

// ---- symmetric band matrices and the symmetric-definite generalized problems -------------

// Band storage: a (n x mb) holds the lower half of a symmetric band matrix
// with mb - 1 subdiagonals, a(i, j) = T(i, i + j - mb); the last column is
// the diagonal.  bandr reduces it to tridiagonal form (d, e, e2; e(1) =
// e2(1) = 0) by scaled plane rotations (Schwarz, Numer. Math. 12 (1968)
// 231), destroying a; with matz z receives the orthogonal transformation.
// Nothing for mb < 1.
void bandr(int n, int mb, mat_view<double> a, vec_view<double> d, vec_view<double> e, vec_view<double> e2,
           bool matz, mat_view<double> z);
// All eigenvalues (and with matz the eigenvectors) of a band matrix:
// ierr = 12 n for mb < 1 (" RSB - Fatal error!: MB <= 0") or n < mb
// (" RSB - Fatal error!: N < MB").
void rsb(int n, int mb, mat_view<double> a, vec_view<double> w, bool matz, mat_view<double> z, int& ierr);
// A x = lambda B x (reduc: C = L^-1 A L^-T) and A B x = lambda x, B A x =
// lambda x (reduc2: C = L^T A L), with B = L L^T positive definite: the
// upper triangles of a and b (diagonals included) are read; L goes to the
// strict lower triangle of b and its diagonal to dl, C to the lower
// triangle of a.  A negative n says that b and dl hold the factor of an
// earlier call (order |n|).  B not positive definite: ierr = 7n + 1, the
// error pair set, a untouched.
void reduc(int n, mat_view<double> a, mat_view<double> b, vec_view<double> dl, int& ierr);
void reduc2(int n, mat_view<double> a, mat_view<double> b, vec_view<double> dl, int& ierr);
// The first m columns y of z replaced by x = L^-T y (rebak) or x = L y
// (rebakb); nothing for m < 1.
void rebak(int n, cmat_view<double> b, cvec_view<double> dl, int m, mat_view<double> z);
void rebakb(int n, cmat_view<double> b, cvec_view<double> dl, int m, mat_view<double> z);
// Drivers: A x = lambda B x (rsg), A B x = lambda x (rsgab), B A x = lambda x
// (rsgba); eigenvalues ascending, eigenvectors normalised so that L^T x
// (rsg, rsgab) or L^-1 x (rsgba) are orthonormal.
void rsg(int n, mat_view<double> a, mat_view<double> b, vec_view<double> w, bool matz, mat_view<double> z,
         int& ierr);
void rsgab(int n, mat_view<double> a, mat_view<double> b, vec_view<double> w, bool matz, mat_view<double> z,
           int& ierr);
void rsgba(int n, mat_view<double> a, mat_view<double> b, vec_view<double> w, bool matz, mat_view<double> z,
           int& ierr);

// ---- complex general matrices ---------------------------------------------------------------
//
// A complex matrix is two real n x n arrays (real parts, imaginary parts);
// h(i, j) below is its element.  Balancing gives low, igh; without it the
// caller passes low = 1, igh = n.  The QR and LR iterations have a budget of
// 30 n iterations for the whole call, with exceptional shifts at the 10th
// and 20th iteration of one eigenvalue (the element h(en-1, en-2) that they
// add is taken as 0 for en = 2, where it would lie in column 0).  When the
// budget runs out the error index is the row en whose eigenvalue was being
// sought: w is then correct at en+1..igh and outside low..igh, and no
// eigenvectors are computed.  Eigenvalues come out unordered; eigenvectors
// are not normalised.

// Balancing by powers of 16 (|Re| + |Im| norms); scale as in balanc.  For
// n < 1: low = 1, igh = 0.
void cbal(int n, mat_view<double> ar, mat_view<double> ai, int& low, int& igh, vec_view<double> scale);
// The balancing undone on the first m vectors.
void cbabk2(int n, int low, int igh, cvec_view<double> scale, int m, mat_view<double> zr, mat_view<double> zi);
// Unitary Householder reduction of rows and columns low..igh to upper
// Hessenberg form; the vectors stay below the subdiagonal, their scaled
// first elements in ortr, orti (low+1..igh-1).
void corth(int n, int low, int igh, mat_view<double> ar, mat_view<double> ai, vec_view<double> ortr,
           vec_view<double> orti);
// Eigenvectors of corth's Hessenberg matrix (first m columns) carried back
// to the matrix before the reduction; ortr, orti are destroyed.
void cortb(int n, int low, int igh, cmat_view<double> ar, cmat_view<double> ai, vec_view<double> ortr,
           vec_view<double> orti, int m, mat_view<double> zr, mat_view<double> zi);
// Eigenvalues of a complex upper Hessenberg matrix by the shifted QR method
// (h destroyed).
void comqr(int n, int low, int igh, mat_view<double> hr, mat_view<double> hi, vec_view<double> wr,
           vec_view<double> wi, int& ierr);
// Eigenvalues and eigenvectors of the matrix that corth reduced (h as corth
// left it, the Householder information ortr, orti destroyed).
void comqr2(int n, int low, int igh, vec_view<double> ortr, vec_view<double> orti, mat_view<double> hr,
            mat_view<double> hi, vec_view<double> wr, vec_view<double> wi, mat_view<double> zr, mat_view<double> zi,
            int& ierr);
// The driver: cbal, corth, then comqr, or comqr2 and cbabk2 when matz
// (" CG_QR - Fatal error!: Nonzero error return from COMQR." / "...
// COMQR2.").  a is destroyed; z is written only when matz is true.
void cg_qr(int n, mat_view<double> ar, mat_view<double> ai, vec_view<double> wr, vec_view<double> wi, bool matz,
           mat_view<double> zr, mat_view<double> zi, int& ierr);
// Stabilised elementary reduction to Hessenberg form: pivots ranked by
// |Re| + |Im| (the first of equal ones wins), ind(m) the row exchanged at
// step m, the multipliers below the subdiagonal.
void comhes(int n, int low, int igh, mat_view<double> ar, mat_view<double> ai, vec_view<int> ind);
// Eigenvectors of comhes's Hessenberg matrix carried back.
void combak(int n, int low, int igh, cmat_view<double> ar, cmat_view<double> ai, cvec_view<int> ind, int m,
            mat_view<double> zr, mat_view<double> zi);
// Eigenvalues by the modified LR method (h destroyed).
void comlr(int n, int low, int igh, mat_view<double> hr, mat_view<double> hi, vec_view<double> wr,
           vec_view<double> wi, int& ierr);
// Eigenvalues and eigenvectors of the matrix that comhes reduced; after
// success hr(1, 1) holds the norm of the triangular form.
void comlr2(int n, int low, int igh, cvec_view<int> ind, mat_view<double> hr, mat_view<double> hi,
            vec_view<double> wr, vec_view<double> wi, mat_view<double> zr, mat_view<double> zi, int& ierr);
// The driver: cbal, comhes, then comlr, or comlr2 and cbabk2 when matz
// (" CG_LR - Fatal error!: Nonzero error return from COMLR." / "...
// COMLR2.").
void cg_lr(int n, mat_view<double> ar, mat_view<double> ai, vec_view<double> wr, vec_view<double> wi, bool matz,
           mat_view<double> zr, mat_view<double> zi, int& ierr);
// Eigenvectors of the complex upper Hessenberg matrix a for the selected
// eigenvalues w (from comlr or comqr on a copy), by inverse iteration.  A
// selected eigenvalue within eps |H| of an earlier selected one has its
// real part moved up by eps |H| (stored back in wr).  The vector of the s-th
// selected eigenvalue goes to column s, divided by its first component of
// largest modulus (exactly 1 + 0i); m is the number of columns filled.
// ierr: 0; -k when the vector of eigenvalue k was not accepted in as many
// attempts as the order of its block (its column zero); -(2n + 1), or an
// earlier -k minus n, when more than mm columns are needed (m = mm).
void cinvit(int n, cmat_view<double> ar, cmat_view<double> ai, vec_view<double> wr, cvec_view<double> wi,
            cvec_view<bool> select, int mm, int& m, mat_view<double> zr, mat_view<double> zi, int& ierr);

// ---- complex Hermitian matrices -----------------------------------------------------------
//
// Two-array form: the lower triangles (diagonal included) of ar, ai hold H.
// One-array form: a(i, k), k <= i, holds Re h(i, k) and a(k, i), k < i, holds
// Im h(i, k).  tau is 2 x n: the phases of the diagonal unitary factor.  The
// reduction's Householder vectors stay in the strict lower triangle (and the
// transposed places); the normalisers eta(i) in the imaginary diagonal (the
// one array's diagonal).

// Reduction to a real symmetric tridiagonal matrix d, e, e2 (e(1) = e2(1) =
// 0): ar's diagonal is kept.
void htridi(int n, mat_view<double> ar, mat_view<double> ai, vec_view<double> d, vec_view<double> e,
            vec_view<double> e2, mat_view<double> tau);
void htrid3(int n, mat_view<double> a, vec_view<double> d, vec_view<double> e, vec_view<double> e2,
            mat_view<double> tau);
// The first m real eigenvectors of T in zr turned into complex eigenvectors
// of H (zr, zi).
void htribk(int n, cmat_view<double> ar, cmat_view<double> ai, cmat_view<double> tau, int m, mat_view<double> zr,
            mat_view<double> zi);
void htrib3(int n, cmat_view<double> a, cmat_view<double> tau, int m, mat_view<double> zr, mat_view<double> zi);
// Drivers: eigenvalues ascending and, when matz, unit eigenvectors (their
// last component real).  ch: " CH - Fatal error!: Nonzero error return from
// TLQRAT" / "... TLQ2"; ch3: " CH3 - Fatal error!: Nonzero error return from
// TQLRAT." / "... TQL2.".
void ch(int n, mat_view<double> ar, mat_view<double> ai, vec_view<double> w, bool matz, mat_view<double> zr,
        mat_view<double> zi, int& ierr);
void ch3(int n, mat_view<double> a, vec_view<double> w, bool matz, mat_view<double> zr, mat_view<double> zi,
         int& ierr);

// ---- band matrices by inverse iteration and QR; nonsymmetric tridiagonal vectors ----------

// Eigenvectors of the symmetric band matrix a (n x mbw, as bandr) for the
// approximate eigenvalues w(1..m) by inverse iteration (e21 = 0: ascending,
// 2: descending; unit vectors, orthogonalised within groups of close
// values), or the solutions of (A - w(r) I) x = b(r) (e21 = 1 symmetric,
// -1 nonsymmetric with a of n x (2 mb - 1), the superdiagonals in columns
// mb+1..; the right-hand sides in z).  ierr: -r when the r-th vector did
// not converge in n starts (its column zero) or the r-th system is nearly
// singular; 12 n when the half band width is below 1 or above n (refused,
// the error pair set: " BANDV - Fatal error!: MB <= 0" / "... N < MB").
void bandv(int n, int mbw, cmat_view<double> a, double e21, int m, cvec_view<double> w, mat_view<double> z,
           int& ierr);
// One eigenvalue of the symmetric band matrix a (nm x mb rows used 1..n) by
// QR with shifts: t enters with the offset (0 at first) and leaves with the
// eigenvalue; r is the norm bound (0 at first).  The caller goes on with
// order n - 1.  ierr: n after 30 iterations; 12 n for mb < 1 or nm < n
// (refused, the error pair set: " BQR - Fatal error!: MB <= 0" / "... NM <
// N").
void bqr(int nm, int n, int mb, mat_view<double> a, double& t, double& r, int& ierr);
// Eigenvectors of the symmetric tridiagonal matrix that figi made from t
// (n x 3) turned into those of t; e(2..n) enters with the symmetric
// subdiagonal and leaves with the diagonal similarity.  ierr: 2n + i when
// the two matrices disagree at row i.
void bakvec(int n, cmat_view<double> t, vec_view<double> e, int m, mat_view<double> z, int& ierr);

// ---- singular value decomposition -----------------------------------------------------------
//
// Householder bidiagonalisation and QR on the bidiagonal form, at most 30
// sweeps per singular value; the singular values are not sorted.  ierr = k
// when the k-th singular value did not converge (k+1..n are then final).
// Sizes outside the domain are refused with the error pair set: m or n below
// 1 (ierr -1), a leading dimension below max(m, n) (-2), ip below 0 (-3).

// A = U diag(w) V^T of the m x n matrix a (not modified; u may be a): u
// receives U with matu (working values otherwise), v receives V with matv.
void svd(int m, int n, cmat_view<double> a, vec_view<double> w, bool matu, mat_view<double> u, bool matv,
         mat_view<double> v, int& ierr);
// The least-squares form: a (nm x n, A in rows 1..m) returns V, b (nm x ip,
// B in rows 1..m) returns U^T B in rows 1..n.
void minfit(int nm, int m, int n, mat_view<double> a, vec_view<double> w, int ip, mat_view<double> b, int& ierr);

// ---- the generalized eigenproblem A x = lambda B x by QZ --------------------------------------
//
// Eigenvalue j is (alfr(j) + i alfi(j)) / beta(j), beta(j) >= 0 (0 for an
// infinite eigenvalue); a complex pair takes two places, positive alfi
// first.  Vectors: column j (real), or columns j, j+1 (real and imaginary
// part of the pair's first member), scaled so that the component of largest
// modulus has modulus 1; a zero vector stays zero.  epsb travels in b(n, 1).

// B to upper triangular and A to upper Hessenberg form; z = the right
// transformations when matz.
void qzhes(int n, mat_view<double> a, mat_view<double> b, bool matz, mat_view<double> z);
// The QZ iteration (budget 30 n for the call); eps1 > 0 replaces 2^-52 in
// the negligibility thresholds.  ierr = en when the budget runs out.
void qzit(int n, mat_view<double> a, mat_view<double> b, double eps1, bool matz, mat_view<double> z, int& ierr);
// The 2 x 2 blocks with real eigenvalues made triangular; all eigenvalues.
void qzval(int n, mat_view<double> a, mat_view<double> b, vec_view<double> alfr, vec_view<double> alfi,
           vec_view<double> beta, bool matz, mat_view<double> z);
// The eigenvectors, back-substituted in b and transformed by z.
void qzvec(int n, cmat_view<double> a, mat_view<double> b, cvec_view<double> alfr, cvec_view<double> alfi,
           cvec_view<double> beta, mat_view<double> z);
// The driver (" RGG - Fatal error!: Error return from QZIT"); a and b are
// destroyed.
void rgg(int n, mat_view<double> a, mat_view<double> b, vec_view<double> alfr, vec_view<double> alfi,
         vec_view<double> beta, bool matz, mat_view<double> z, int& ierr);

// ---- printing, random matrices, time stamp ------------------------------------------------
//
// The printers write to unit 6 (standard output) unless given another unit;
// the title is printed without its trailing blanks.  A value is printed as a
// whole number only when it is one inside the 4-byte integer range.

void i4vec_print(int n, cvec_view<int> a, std::string_view title, int unit = 6);
void r8vec_print(int n, cvec_view<double> a, std::string_view title, int unit = 6);
// Two vectors side by side: integers (every value whole), f14.6 (every
// value below 10^6 in magnitude) or g14.6.
void r8vec2_print(int n, cvec_view<double> a1, cvec_view<double> a2, std::string_view title, int unit = 6);
// Rows ilo..ihi and columns jlo..jhi of the m x n matrix a, in blocks of
// five columns.
void r8mat_print_some(int m, int n, cmat_view<double> a, int ilo, int jlo, int ihi, int jhi, std::string_view title,
                      int unit = 6);
void r8mat_print(int m, int n, cmat_view<double> a, std::string_view title, int unit = 6);

// The seed that replaces a seed which is a multiple of 2^31 - 1 (0 among
// them), a fixed point of the generator.
inline constexpr int park_miller_default_seed = 123456789;
// The m x n matrix r filled column by column with uniform values in (0, 1)
// of the minimal standard generator (multiplier 16807, modulus 2^31 - 1);
// seed returns the last state.
void r8mat_uniform_01(int m, int n, int& seed, mat_view<double> r);

// A reading of the local clock.
struct clock_reading {
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};
// The local date and time, or nothing when the clock cannot be read.
std::optional<clock_reading> read_clock();
// The time-stamp line of a reading, e.g. " 5 March 2024   2:07:09.042 PM";
// "Date and time not available" without one.
std::string timestamp_line(const std::optional<clock_reading>& now);
// The line of the current time on unit 6 (or the given unit).
void timestamp(int unit = 6);

} // namespace krsl_eispack
