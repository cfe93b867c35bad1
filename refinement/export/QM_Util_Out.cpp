// qm_util_out: limits of refined parameters during the cycles, their report,
// and the displacement ellipsoid of an anisotropic atom (see QM_Util_Out.h).
#include "export/QM_Util_Out.h"

#include <cmath>
#include <cstdlib>

#include "math/KRSL_Math_3D.h"
#include "math/KRSL_Math_General.h"
#include "model/QM_Globals.h"

namespace qm_util_out {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace m3d = krsl_math_3d;
namespace mg = krsl_math_general;

namespace {

constexpr int listing = 7;
constexpr int summary = 8;

// A record for a unit that is not open is dropped silently, so the callers below need no test of
// their own before writing.
template <class... T>
void put(int unit, std::string_view fmt, const T&... xs) {
    if (ktr::unit_opened(unit)) ktr::write_fmt(unit, fmt, xs...);
}

} // namespace

// With limits 0 and 1, a value of 0.95 and a shift of 0.10, the value stops at 1.0 and shf(k)
// becomes 0.05; a second value of the same parameter with mult 0.5 then moves by 0.025. The branch
// taken depends on iana(k), so it must not still be 1 from an earlier update when the first value
// of parameter k arrives.
void limite(float& value, float shift, float mult, int k, int& count) {
    if (qp::numpar(k) == 0) {
        value = value + shift;
        return;
    }
    if (qp::iana(k) == 1) {
        // The argument `shift` plays no part here: the stored shift is used, so a clamp of the
        // first value also shortens the move of the later ones.
        value = value + qp::shf(k) * mult;
        return;
    }
    const float moved = value + shift;
    if (moved < qp::vlim1(k)) {
        // The count is raised before it is used as index, so entries start at jplim(1) when the
        // caller starts from 0.
        qp::jplim(++count) = -k;
        // The applied shift must be taken before `value` is overwritten by the limit; in the other
        // order it would be zero.
        qp::shf(k) = qp::vlim1(k) - value;
        value = qp::vlim1(k);
    } else if (moved > qp::vlim2(k)) {
        qp::jplim(++count) = k;
        qp::shf(k) = qp::vlim2(k) - value;
        value = qp::vlim2(k);
    } else {
        qp::shf(k) = shift;
        value = moved;
    }
    qp::iana(k) = 1;
}

// The heading is written even when count is 0, so the caller decides whether a report is due.
void plimite(bool last, int count, int /*maxs*/) {
    const char* heading = " => WARNING!! the following parameters have gone out of limits!";
    put(listing, "(/,a,/)", heading);
    if (last) put(summary, "(/,a,/)", heading);
    for (int i = 1; i <= count; ++i) {
        const int entry = qp::jplim(i);
        const int n = std::abs(entry);
        // The sign selects the limit: an entry of -12 reports vlim1(12), an entry of 12 reports
        // vlim2(12).
        const float v = entry > 0 ? qp::vlim2(n) : qp::vlim1(n);
        if (last) put(summary, "(a,i3,a,f10.4)", "  -> Parameter no.: ", n, " Fixed to: ", v);
        put(listing, "(a,i3,a,f10.4)", "  -> Parameter no.: ", n, " Fixed to: ", v);
    }
    put(listing, "(a)", " ");
    if (last) put(summary, "(a)", " ");
}

ellipsoid_type displacement_ellipsoid(int n, const ktr::fixed_array1<float, 1, 6>& beta) {
    // B / (2 pi^2): halved and divided twice by pi in double precision, then single.
    constexpr double pi = 3.141592653589793;
    auto scaled = [&](int i) { return static_cast<float>(static_cast<double>(beta(i)) * 0.5 / pi / pi); };
    m3d::mat3_sp b;
    b(1, 1) = scaled(1);
    b(2, 2) = scaled(2);
    b(3, 3) = scaled(3);
    b(1, 2) = b(2, 1) = scaled(4);
    b(1, 3) = b(3, 1) = scaled(5);
    b(2, 3) = b(3, 2) = scaled(6);
    const auto& cell = qp::cellp(n);
    m3d::mat3_sp t;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) t(i, j) = cell.Cr_Orth_cel(i, j);
    // U = T B T^T: the tensor in the orthonormal frame (still times 10^4).
    const m3d::mat3_sp u = m3d::matmul(m3d::matmul(t, b), m3d::transpose(t));
    ellipsoid_type e;
    m3d::vec3_sp values;
    m3d::mat3_sp vectors;
    m3d::matrix_diageigen(u, values, vectors);
    const float to_a2 = 1.0e-4f;
    float sum = 0.0f;
    for (int i = 1; i <= 3; ++i) {
        // Scaling after the diagonalisation is enough, because a common factor changes the
        // eigenvalues but not the eigenvectors.
        e.lambda(i) = values(i) * to_a2;
        sum += e.lambda(i);
        for (int j = 1; j <= 3; ++j) e.vectors(j, i) = vectors(j, i);
        if (e.lambda(i) < 0.0f) ++e.negative;
        // A negative eigenvalue has no real root and gets 0; an eigenvalue of 0.04 gives 0.2
        // angstrom.
        e.rms(i) = e.lambda(i) >= 0.0f ? std::sqrt(e.lambda(i)) : 0.0f;
    }
    e.uequiv = sum / 3.0f;
    // B = 8 pi^2 U, so a Uequiv of 0.01 gives about 0.79.
    e.bequiv = static_cast<float>(static_cast<double>(8.0f * e.uequiv) * 9.869604401089358);
    for (int j = 1; j <= 3; ++j) {
        const float len = cell.cell_par(j);
        for (int i = 1; i <= 3; ++i) {
            float c = 0.0f;
            // Column j of t divided by the cell length is the unit vector along axis j, so the sum
            // is its cosine with eigenvector i.
            for (int l = 1; l <= 3; ++l) c += (t(l, j) / len) * e.vectors(l, i);
            // Rounding can carry the cosine slightly past 1 or -1, where the arc cosine is
            // undefined.
            c = std::fmax(-1.0f, std::fmin(1.0f, c));
            e.angles(j, i) = mg::acosd_sp(c);
        }
    }
    return e;
}

void rms_b(int n, const ktr::fixed_array1<float, 1, 6>& beta) {
    const ellipsoid_type e = displacement_ellipsoid(n, beta);
    put(listing, "(/,a)", "    U-Eigen Value (A**2) ----      Eigen vector(Orth. syst.)");
    for (int i = 1; i <= 3; ++i)
        put(listing, "(5x,f10.5,a,3(1x,f10.5))", e.lambda(i), "          ----", e.vectors(1, i), e.vectors(2, i),
            e.vectors(3, i));
    for (int i = 1; i <= 3; ++i)
        if (e.lambda(i) < 0.0f) put(listing, "(/,a)", "   -> Matrix U non-positive definite! ");
    put(listing, "(/,a,f8.4)", "    Isotropic temperature factor Uequiv(A**2): ", e.uequiv);
    put(listing, "(a,f8.4,/)", "    Isotropic temperature factor Bequiv(A**2): ", e.bequiv);
    // With a negative eigenvalue the table of displacements and angles is left out, as its zero
    // would be a placeholder; Uequiv and Bequiv are already written.
    if (e.negative > 0) return;
    put(listing, "(a)", "     R.M.S. in ANGSTROMS ------       Angles with A, B, C");
    for (int i = 1; i <= 3; ++i)
        put(listing, "(5x,f10.5,a,3(1x,f10.3))", e.rms(i), "          ----", e.angles(1, i), e.angles(2, i),
            e.angles(3, i));
    put(listing, "(a)", " ");
}

} // namespace qm_util_out
