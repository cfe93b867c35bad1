// qm_flipr::mag_str: Fourier coefficient of the magnetisation density of a
// phase whose atoms carry form-factor models,
//   F(h) = n_lat icent / ocf / p sum_atoms o T_iso w sum_ops T_aniso f(v_op) exp(2 pi i (H'.x + h.t)),
// H' = h R, v_op the direction of h in the local frame of the equivalent
// atom (O R O^-1 L e), f the model form factor (scattering length p
// included, so that the division by p gives Bohr magnetons), w the radial
// expansion of an MPOL atom (1 for the others).
#include <algorithm>
#include <cmath>

#include "magnetic/QM_Flipr.h"
#include "model/QM_Globals.h"
#include "reflections/KRSL_Reflections_Utilities.h"

namespace qm_flipr {

namespace {

namespace qp = quelmark_params;
namespace m3d = krsl_math_3d;

bool local_frame_type(const krsl_text_records::fstring<4>& t) {
    return t == "DIPO" || t == "QUAD" || t == "HXAP" || t == "OCTU" || t == "DISP" || t == "MULT";
}

} // namespace

void mag_str(int ipat, int iph, int nsym, int natom, int offset, int icent, const m3d::vec3_sp& h, float s2,
             krsl_text_records::fixed_array1<float, 1, 2>& cmag, krsl_text_records::fixed_array1<float, 1, 2>* fm) {
    double re = 0.0, im = 0.0;
    const auto& group = qp::spgr(iph);
    const auto& cell = qp::cellp(iph);
    const m3d::vec3_sp e = krsl_reflections_utilities::unit_cart_hklr(h, cell);
    for (int d = 1; d <= natom; ++d) {
        const int iat = offset + d;
        const auto& t = qp::ntyp(iat);
        if (qp::ptr(iat, 1, ipat) >= 1) continue;
        const float tiso = std::exp(-s2 * qp::xl(iat, 4));
        const bool mpol = t == "MPOL";
        const bool model = qp::ptr(iat, 1, ipat) < 0 && local_frame_type(t);
        float wr = 1.0f, wi = 0.0f;
        if (mpol) mpol_ffactor(ipat, -qp::ptr(iat, 2, ipat), iat, s2, wr, wi);
        if (!mpol && !model) continue; // a plain atom has no magnetisation density here
        // L e: the direction in the atom's local frame (rotation by columns).
        m3d::vec3_sp le{0.0f, 0.0f, 0.0f};
        if (model) {
            const int s = qp::sp_pointers(iat);
            const bool has = s >= 1 && s <= qp::N_TERMS;
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) {
                    const float l = has ? qp::den_nlm(s).coef(3 * (j - 1) + i) : (i == j ? 1.0f : 0.0f);
                    le(i) += l * e(j);
                }
        }
        const float b11 = qp::xl(iat, 13), b22 = qp::xl(iat, 14), b33 = qp::xl(iat, 15);
        const float b12 = qp::xl(iat, 16), b13 = qp::xl(iat, 17), b23 = qp::xl(iat, 18);
        double cr = 0, ci = 0, sr = 0, si = 0;
        for (int k = 1; k <= nsym; ++k) {
            const auto& op = group.operators(k);
            m3d::vec3_sp hh;
            for (int i = 1; i <= 3; ++i) hh(i) = h(1) * op.rot(1, i) + h(2) * op.rot(2, i) + h(3) * op.rot(3, i);
            const float p = 6.2831855f * (hh(1) * qp::xl(iat, 1) + hh(2) * qp::xl(iat, 2) + hh(3) * qp::xl(iat, 3) +
                                          h(1) * op.tr(1) + h(2) * op.tr(2) + h(3) * op.tr(3));
            const float ta = std::exp(-((b11 * hh(1) + 2.0f * b12 * hh(2) + 2.0f * b13 * hh(3)) * hh(1) +
                                        (b22 * hh(2) + 2.0f * b23 * hh(3)) * hh(2) + b33 * hh(3) * hh(3)));
            float fr = mpol ? 1.0f : 0.0f, fi = 0.0f;
            if (model) {
                // v = O R O^-1 (L e).
                m3d::vec3_sp a, b, v;
                for (int i = 1; i <= 3; ++i)
                    a(i) = cell.Orth_Cr_cel(i, 1) * le(1) + cell.Orth_Cr_cel(i, 2) * le(2) + cell.Orth_Cr_cel(i, 3) * le(3);
                for (int i = 1; i <= 3; ++i)
                    b(i) = static_cast<float>(op.rot(i, 1)) * a(1) + static_cast<float>(op.rot(i, 2)) * a(2) +
                           static_cast<float>(op.rot(i, 3)) * a(3);
                for (int i = 1; i <= 3; ++i)
                    v(i) = cell.Cr_Orth_cel(i, 1) * b(1) + cell.Cr_Orth_cel(i, 2) * b(2) + cell.Cr_Orth_cel(i, 3) * b(3);
                mag_ffactor(ipat, iat, s2, v, fr, fi);
            }
            const double c = std::cos(p), sn = std::sin(p);
            cr += fr * ta * c;
            ci += fi * ta * c;
            if (icent == 1) {
                sr += fr * ta * sn;
                si += fi * ta * sn;
            }
        }
        const double occ = qp::xl(iat, 5);
        const double a = wr * tiso * occ, b = wi * tiso * occ;
        re += a * (cr - si) - b * (sr + ci);
        im += a * (sr + ci) + b * (cr - si);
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
