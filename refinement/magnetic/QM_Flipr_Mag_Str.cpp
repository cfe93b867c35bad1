// qm_flipr::mag_str: Fourier coefficient of the magnetisation density of a
// phase whose atoms carry form-factor models,
//   F(h) = n_lat icent / ocf / p sum_atoms o T_iso w sum_ops T_aniso f(v_op) exp(2 pi i (H'.x + h.t)),
// H' = h R, f the model form factor (scattering length p included, so that
// the division by p gives Bohr magnetons), w the radial expansion of an
// MPOL atom (1 for the others).  The equivalent atom at R x + t carries the
// density rho(R_c^-1 r) (R_c = O R O^-1 the Cartesian rotation), whose
// transform at the scattering vector e is that of rho at R_c^-1 e = R_c^T e,
// the Cartesian direction of H' itself: v_op = L e(H') with L the rotation
// to the atom's local frame.  Rotating in the other order or by R_c instead
// of its inverse breaks the equality of |F| over equivalent reflections
// wherever R_c and L do not commute or R is not its own inverse.  A group
// whose centre at the origin is implied (icent 2) lists half its operators:
// each stands for itself and its inverted partner (detail::operator_weight).
#include <algorithm>
#include <cmath>

#include "magnetic/QM_Flipr.h"
#include "model/QM_Globals.h"
#include "reflections/KRSL_Reflections_Utilities.h"
#include "sfac/QM_Look_Scatt.h"

namespace qm_flipr {

namespace qp = quelmark_params;
namespace m3d = krsl_math_3d;

namespace detail {

m3d::mat3_sp local_rotation(int iat) {
    m3d::mat3_sp lr;
    const int s = qp::sp_pointers(iat);
    const bool has = s >= 1 && s <= qp::N_TERMS;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) lr(i, j) = has ? qp::den_nlm(s).coef(3 * (j - 1) + i) : (i == j ? 1.0f : 0.0f);
    return lr;
}

operator_term operator_term_of(int iat, const krsl_crystallographic_symmetry::sym_oper_type& op,
                               const m3d::vec3_sp& h) {
    operator_term t;
    auto& hh = t.hh;
    for (int i = 1; i <= 3; ++i) hh(i) = h(1) * op.rot(1, i) + h(2) * op.rot(2, i) + h(3) * op.rot(3, i);
    t.phase = 6.2831855f * (hh(1) * qp::xl(iat, 1) + hh(2) * qp::xl(iat, 2) + hh(3) * qp::xl(iat, 3) +
                            h(1) * op.tr(1) + h(2) * op.tr(2) + h(3) * op.tr(3));
    const float b11 = qp::xl(iat, 13), b22 = qp::xl(iat, 14), b33 = qp::xl(iat, 15);
    const float b12 = qp::xl(iat, 16), b13 = qp::xl(iat, 17), b23 = qp::xl(iat, 18);
    t.ta = std::exp(-((b11 * hh(1) + 2.0f * b12 * hh(2) + 2.0f * b13 * hh(3)) * hh(1) +
                      (b22 * hh(2) + 2.0f * b23 * hh(3)) * hh(2) + b33 * hh(3) * hh(3)));
    return t;
}

m3d::vec3_sp local_direction(const m3d::mat3_sp& lr, const m3d::vec3_sp& hh,
                             const krsl_crystal_metrics::crystal_cell_type& cell) {
    const m3d::vec3_sp e = krsl_reflections_utilities::unit_cart_hklr(hh, cell);
    m3d::vec3_sp v;
    for (int i = 1; i <= 3; ++i) v(i) = lr(i, 1) * e(1) + lr(i, 2) * e(2) + lr(i, 3) * e(3);
    return v;
}

std::complex<double> operator_weight(std::complex<double> f, double phase, int icent) {
    const std::complex<double> t = f * std::complex<double>(std::cos(phase), std::sin(phase));
    return icent == 1 ? t : std::complex<double>(t.real(), 0.0);
}

} // namespace detail

void mag_str(int ipat, int iph, int nsym, int natom, int offset, int icent, const m3d::vec3_sp& h, float s2,
             krsl_text_records::fixed_array1<float, 1, 2>& cmag, krsl_text_records::fixed_array1<float, 1, 2>* fm) {
    double re = 0.0, im = 0.0;
    const auto& group = qp::spgr(iph);
    const auto& cell = qp::cellp(iph);
    for (int d = 1; d <= natom; ++d) {
        const int iat = offset + d;
        const auto& t = qp::ntyp(iat);
        if (qp::ptr(iat, 1, ipat) >= 1) continue;
        const float tiso = std::exp(-s2 * qp::xl(iat, 4));
        const bool mpol = t == "MPOL";
        const bool model = qp::ptr(iat, 1, ipat) < 0 && look_scatt::has_density_record(iph, iat);
        float wr = 1.0f, wi = 0.0f;
        if (mpol) mpol_ffactor(ipat, -qp::ptr(iat, 2, ipat), iat, s2, wr, wi);
        if (!mpol && !model) continue; // a plain atom has no magnetisation density here
        const m3d::mat3_sp lr = model ? detail::local_rotation(iat) : m3d::mat3_sp{};
        std::complex<double> sum = 0.0;
        for (int k = 1; k <= nsym; ++k) {
            const detail::operator_term term = detail::operator_term_of(iat, group.operators(k), h);
            float fr = mpol ? 1.0f : 0.0f, fi = 0.0f;
            if (model) mag_ffactor(ipat, iat, s2, detail::local_direction(lr, term.hh, cell), fr, fi);
            sum += static_cast<double>(term.ta) * detail::operator_weight({fr, fi}, term.phase, icent);
        }
        const std::complex<double> atom = std::complex<double>(wr, wi) * (static_cast<double>(tiso) * qp::xl(iat, 5)) * sum;
        re += atom.real();
        im += atom.imag();
    }
    const double scale = static_cast<double>(group.num_lat) * icent / qp::ocf(iph) / mag_length;
    re *= scale;
    im *= scale;
    const double f2 = re * re + im * im;
    const double mod = std::sqrt(f2);
    cmag(1) = static_cast<float>(mod);
    if (icent == 2) {
        cmag(2) = re >= 0.0 ? 0.0f : 3.1415927f;
    } else {
        double phi;
        if (f2 < 1.0e-6) {
            phi = cmag(2);
        } else {
            const double s = f2 < 1.0e-5 ? 0.0 : std::clamp(im / mod, -1.0, 1.0);
            phi = std::asin(s);
        }
        if (re < 0.0) phi = 3.14159265358979323846 - phi;
        if (phi < 0.0) phi += 2.0 * 3.14159265358979323846;
        cmag(2) = static_cast<float>(phi);
    }
    if (fm) {
        (*fm)(1) = static_cast<float>(re);
        (*fm)(2) = static_cast<float>(im);
    }
}

} // namespace qm_flipr
