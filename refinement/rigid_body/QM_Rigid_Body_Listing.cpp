// qm_rigid_body: the report of the set-up of a rigid-body phase (console
// and listing, unit 7; the TLS principal axes also to the summary, unit 8,
// in the last cycle) and the one-time conversion of the Uij of free atoms
// (P7 = 1) into the betaij of the structure factor, beta = 2 pi^2 cmat U
// cmat^T (x_frac = cmat x_cart).
#include <cmath>
#include <cstdlib>
#include <string>

#include "math/KRSL_Math_3D.h"
#include "math/KRSL_Math_General_Basic.h"
#include "rigid_body/QM_Rigid_Body.h"
#include "io/QM_InOut.h"

namespace qm_rigid_body {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

constexpr int listing = 7, summary = 8;
// L is a squared angle and S an angle times a length, so L is multiplied by (180/pi)^2 and S by
// 180/pi to print in degrees: L11 = 0.001 rad^2 comes out as 3.28, S11 = 0.01 rad A as 0.5730.
constexpr float l_scale = 3282.8064f, s_scale = 57.29578f;

void both(const std::string& line) {
    qi::mess_cons(line);
    if (ktr::unit_opened(listing)) ktr::write_line(listing, line);
}
void to_listing(const std::string& line) {
    if (ktr::unit_opened(listing)) ktr::write_line(listing, line);
}

m3d::mat3_sp phase_matrix(const ktr::array3<float>& m, int iph) {
    m3d::mat3_sp r;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) r(i, j) = m(i, j, iph);
    return r;
}

// The principal axes of 100 T and of (180/pi)^2 L of group g on unit u.
void principal_axes(int u, int g) {
    const float* t = &rbgt(1, g);
    const float* l = &rbgl(1, g);
    auto matrix = [](const float* v, float f) {
        // The six values are in the order 11 22 33 12 13 23, hence v[3], v[4], v[5] off the
        // diagonal, mirrored for a symmetric matrix. The factor f scales the eigenvalues and
        // leaves the axes alone: a T eigenvalue of 0.02 A^2 prints as 2.0000.
        return m3d::mat3_sp{{f * v[0], f * v[3], f * v[4]}, {f * v[3], f * v[1], f * v[5]}, {f * v[4], f * v[5], f * v[2]}};
    };
    const std::string sp(tobj(g).view());
    for (int which = 0; which < 2; ++which) {
        m3d::vec3_sp values;
        m3d::mat3_sp vectors;
        m3d::matrix_diageigen(which == 0 ? matrix(t, 100.0f) : matrix(l, l_scale), values, vectors);
        const std::string title = which == 0 ? " => Diagonalization of T-tensor(100xAngstroms**2) of RBG no."
                                             : " => Diagonalization of L-tensor(degrees**2) of RBG no.";
        ktr::write_fmt(u, "(a,i2,3a)", title, g, "(", sp, ")");
        ktr::write_line(u, "    Eigen Value ---->    Eigen vector(Orth. syst.)");
        for (int k = 1; k <= 3; ++k)
            ktr::write_fmt(u, "(1(3x,f10.4,'   ----',3(1x,f10.5)))", values(k), vectors(1, k), vectors(2, k),
                           vectors(3, k));
    }
}

void tls_report(int iph, int g) {
    const m3d::mat3_sp cm = phase_matrix(qp::cmat, iph);
    // xcm is Cartesian and relative to the group origin: cmat turns it into a fractional shift,
    // and cog, already fractional, is added last.
    const m3d::vec3_sp c = m3d::matvec(cm, xcm(g));
    const float f[3] = {c(1) + cog(g)(1), c(2) + cog(g)(2), c(3) + cog(g)(3)};
    const float* t = &rbgt(1, g);
    const float* l = &rbgl(1, g);
    const float* s = &rbgs(1, g);
    // S by rows: S11 S12 S13 / S21 S22 S23 / S31 S32 S33, in degrees x A.
    const float S[3][3] = {{s[0], s[3], s[4]}, {s[6], s[1], s[5]}, {s[7], s[8], s[2]}};
    auto sd = [&](int i, int j) { return S[i][j] * s_scale; };
    if (ktr::unit_opened(listing)) {
        // One format writes the three rows, so the 21 values go row by row across T, L and S: 9,
        // then 7, then 5, because T and L give their upper triangles while S, not symmetric, gives
        // its nine elements.
        ktr::write_fmt(listing, "(2a,3f6.3)", " ==> TLS option: coord. ", "of centre of mass:", f[0], f[1], f[2]);
        ktr::write_fmt(listing,
                       "('    |',3(f6.4,' '),'|    |', 3(f6.2,' '),'|    |',3(f6.4,' '),'|',/, ' T= |       ',"
                       "2(f6.4,' '),'| L= |       ',2(f6.2,' '),'| S= |', 3(f6.4,' '),'|'/"
                       " '    |              ',(f6.4,' '),'|    |              ',(f6.2,' '),'|    |', 3(f6.4,' '),'|')",
                       t[0], t[3], t[4], l[0] * l_scale, l[3] * l_scale, l[4] * l_scale, sd(0, 0), sd(0, 1), sd(0, 2),
                       t[1], t[5], l[1] * l_scale, l[5] * l_scale, sd(1, 0), sd(1, 1), sd(1, 2), t[2], l[2] * l_scale,
                       sd(2, 0), sd(2, 1), sd(2, 2));
    }
    qi::mess_cons(ktr::format("(2a,3f7.3)", " ==> TLS option: coord.", " of centre of mass:", f[0], f[1], f[2]));
    qi::mess_cons(ktr::format("(1X,2X,'|',3(f6.4,1X),'|',1X,2X,'|', 3(f6.2,1X),'|',1X,2X,'|',3(f6.4,1X),'|')", t[0],
                              t[3], t[4], l[0] * l_scale, l[3] * l_scale, l[4] * l_scale, sd(0, 0), sd(0, 1), sd(0, 2)));
    qi::mess_cons(ktr::format("(1X,'T=|',7X,2(f6.4,1X),'|',1X,'L=|',7X,2(f6.2,1X),'|',1X,'S=|',3(f6.4,1X),'|')", t[1],
                              t[5], l[1] * l_scale, l[5] * l_scale, sd(1, 0), sd(1, 1), sd(1, 2)));
    qi::mess_cons(ktr::format("(1X,2X,'|',14X,(f6.4,1X),'|',1X,2X,'|',14X,(f6.2,1X),'|',1X,2X,'|', 3(f6.4,1X),'|')",
                              t[2], l[2] * l_scale, sd(2, 0), sd(2, 1), sd(2, 2)));
    if (ktr::unit_opened(listing)) principal_axes(listing, g);
    // The summary gets the axes in the last cycle alone. The static flag lives as long as the
    // process, so the heading stands before the first group written and is not repeated for later
    // groups or phases.
    if (qp::icycle_c == qp::mcycle && ktr::unit_opened(summary)) {
        static int summary_heading = 0;
        if (summary_heading == 0)
            ktr::write_fmt(summary, "(/,a,/)", " => TL-tensors of RBG defined for the refined phase(s) below:");
        summary_heading = 1;
        principal_axes(summary, g);
        ktr::write_line(summary, "");
    }
}

std::string atom_line(int a) {
    return ktr::format("(1x,i2,3f6.3,4f8.3)", nume(a), qp::xl(a, 1), qp::xl(a, 2), qp::xl(a, 3), qp::xl(a, 4), dist(a),
                       alfa(a), rz(a));
}

// The check lines of an atom of a listed satellite group: its distance to
// the first reference atom and, with a second reference atom, the angle at
// the first one (Cartesian lengths from the fractional positions).
void satellite_lines(int iph, int a, int g) {
    const m3d::mat3_sp fm = phase_matrix(qp::fmat, iph);
    const int r1 = isat(1, g), r2 = isat(2, g);
    // r2 = 0 is legal and means a satellite with one reference atom, while r1 must name an atom.
    // Indices outside the tables print nothing rather than reach past them.
    if (r1 < 1 || r1 > NATS || r2 < 0 || r2 > NATS) return;
    auto length = [&](int p, int q) {
        // fmat takes the fractional difference to Cartesian axes, so the length is in the units of
        // the cell also for oblique axes.
        return m3d::veclength(fm, m3d::vec3_sp{qp::xl(p, 1) - qp::xl(q, 1), qp::xl(p, 2) - qp::xl(q, 2),
                                               qp::xl(p, 3) - qp::xl(q, 3)});
    };
    auto zero = [&](int p, int q) {
        both(" **** The distance (" + qp::atext(p).trimmed() + ")-(" + qp::atext(q).trimmed() + ") is zero ****");
    };
    const float d1 = length(r1, a);
    if (d1 < 1e-6f) zero(a, r1);
    const std::string short_line = ktr::format("(1x,i2,3f6.3,f8.3,2(a,i2),2(a,f6.3))", nume(a), qp::xl(a, 1),
                                               qp::xl(a, 2), qp::xl(a, 3), qp::xl(a, 4), " D(", nume(a), "-",
                                               nume(r1), ") :", d1, "                      RZ:", rz(a));
    if (r2 == 0) {
        both(short_line);
        return;
    }
    const float d2 = length(r2, r1);
    if (d2 < 1e-6f) {
        both(" *** PB of distance in the main chain ***");
        zero(r2, r1);
    }
    const float d3 = length(r2, a);
    if (d3 < 1e-6f) zero(a, r2);
    float angle = 0.0f;
    // Law of cosines at r1 with d1 and d2 as its sides and d3 opposite: d1 = d2 = 1 and d3 =
    // 1.4142 give cosine 0, hence 90 degrees. A side near zero would divide by zero and leaves the
    // angle at 0; the clamp keeps rounding from pushing the cosine outside the range of acosd_sp.
    if (d1 >= 1e-6f && d2 >= 1e-6f)
        angle = krsl_math_general::acosd_sp(
            std::max(-1.0f, std::min(1.0f, (d1 * d1 + d2 * d2 - d3 * d3) / (2.0f * d1 * d2))));
    // An angle of 0 stands for an undefined one as well as for an atom in the direction of r2 from
    // r1; both get the line without an angle.
    if (std::fabs(angle) <= 1e-7f) {
        both(short_line);
        return;
    }
    both(ktr::format("(' ',i2,3f6.3,f8.3,' D(',i2,'-',i2,') :',f6.3,' (',i2,'-',i2,'-',i2,') :',f8.3,' RZ:',f6.3)",
                     nume(a), qp::xl(a, 1), qp::xl(a, 2), qp::xl(a, 3), qp::xl(a, 4), nume(a), nume(r1), d1, nume(a),
                     nume(r1), nume(r2), angle, rz(a)));
}

} // namespace

void diag_tl(int g) {
    if (ktr::unit_opened(listing)) principal_axes(listing, g);
}

void convert_uij(int iph, int a) {
    const m3d::mat3_sp cm = phase_matrix(qp::cmat, iph);
    // Slots 13 to 18 hold 11 22 33 12 13 23. The whole tensor is copied out before the betas
    // overwrite the same slots, and nothing here marks the change, so the caller must keep a
    // second call away. With cmat = 0.1 on the diagonal (a cubic 10 A cell), U11 = 0.01 becomes 2
    // pi^2 x 0.0001 = 0.00197.
    const m3d::mat3_sp u{{qp::xl(a, 13), qp::xl(a, 16), qp::xl(a, 17)},
                         {qp::xl(a, 16), qp::xl(a, 14), qp::xl(a, 18)},
                         {qp::xl(a, 17), qp::xl(a, 18), qp::xl(a, 15)}};
    const auto b = beta_from_u(u, cm);
    for (int k = 1; k <= 6; ++k) qp::xl(a, 12 + k) = b(k);
}

void setup_report(int iph, int nat, int offset, bool header) {
    if (irbglabel == 0) {
        irbglabel = 1;
        const std::string banner = "Rigid-body-constraints / TLS option  Version 2.0 (January 2005)";
        const std::string info = "Groups of atoms refined as wholes: origin, orientation, TLS tensors";
        qi::mess_cons(" ");
        qi::mess_cons("        " + banner);
        qi::mess_cons(" ");
        qi::mess_cons("    " + info);
        qi::mess_cons("    " + std::string(72, '='));
        if (ktr::unit_opened(listing))
            ktr::write_fmt(listing, "(/,8x,a,/,/,4x,a,/,4x,a,/)", banner, info, std::string(72, '='));
    }
    if (header) {
        qi::mess_cons(" ");
        qi::mess_cons(ktr::format("(a,i2)", "==========> Phase ", iph));
        if (ktr::unit_opened(listing)) ktr::write_fmt(listing, "(/,a,i2)", " ==========> Phase ", iph);
    }
    const m3d::mat3_sp cm = phase_matrix(qp::cmat, iph);
    // Both signs of option 3 get their mass here, since the sign governs the group's listing
    // further down; the groups of the phase run from igr_off + 1 to ngmax(iph).
    for (int g = igr_off + 1; g <= ngmax(iph); ++g)
        if ((iopt(g) == 3 || iopt(g) == -3) && ipg(g) == 1 && ktr::unit_opened(listing)) {
            const m3d::vec3_sp c = m3d::matvec(cm, xcm(g));
            ktr::write_fmt(listing, "(/,a,i2,a,f8.1,a)", " => Mass of RBG no.: ", g, " is ", xmass(g), " atomic units");
            ktr::write_fmt(listing, "(a,3f9.4,/)", " => Fractional coordinates of the Center of Mass:",
                           c(1) + cog(g)(1), c(2) + cog(g)(2), c(3) + cog(g)(3));
        }
    static std::string dum_lab = "   ";
    // Groups are not looked up but counted: g advances at an atom with nume 1, so the atoms of a
    // group must be consecutive and start with number 1. With igr_off = 2 the first such atom
    // opens group 3.
    int g = igr_off;
    for (int i = 1; i <= nat; ++i) {
        const int a = offset + i;
        if (nume(a) == 0) {
            if (qp::xl(a, 6) < 0.0f)
                both(ktr::format("(1x,a,3f6.3,a,f6.3)", qp::atext(a), qp::xl(a, 1), qp::xl(a, 2), qp::xl(a, 3),
                                 "  Biso:", qp::xl(a, 4)));
            float sum = 0.0f;
            // Absolute values keep terms of opposite sign from cancelling, as 0.01 and -0.01
            // would; a free atom with no anisotropic terms leaves here and its xl(a,7) stays as it
            // is.
            for (int k = 13; k <= 18; ++k) sum += std::fabs(qp::xl(a, k));
            if (sum < 1e-7f) continue;
            const int k = static_cast<int>(std::lround(qp::xl(a, 7)));
            bool converted = false;
            // 1 means Uij still to be converted, 0 means the slots are used as betas already;
            // other values end the run.
            if (k == 1) {
                convert_uij(iph, a);
                dum_lab = "Uij";
                converted = true;
            } else if (k != 0) {
                qi::mess_cons("Error in converting atomic temperature factors");
                qi::stop_cond("Parameter xl(iat,15) is 1 (Uij)", 1);
            }
            if (qp::xl(a, 8) < 0.0f) {
                if (converted) both(ktr::format("(3a)", "==> Converting ", dum_lab, " factors into Betaij factors"));
                both(ktr::format("(a,6f10.5)", " Betaij: ", qp::xl(a, 13), qp::xl(a, 14), qp::xl(a, 15), qp::xl(a, 16),
                                 qp::xl(a, 17), qp::xl(a, 18)));
            }
            // Clears the request after the conversion: the set-up is repeated, and a value still
            // at 1 would have the betas multiplied by 2 pi^2 and cmat again in the next pass.
            qp::xl(a, 7) = 0.0f;
            continue;
        }
        if (nume(a) == 1) ++g;
        const int opt = iopt(g);
        if (nume(a) == 1) {
            const std::string sp(tobj(g).view());
            if (opt == -1 || opt == -3 || opt == -5) {
                qi::mess_cons(" ");
                qi::mess_cons(ktr::format("(1x,a,a2,a,i2)", "==> Standard option : rigid-body group ", sp, " Nr ", g));
                to_listing("");
                to_listing(ktr::format("(a,a2,a,i2)", " ==> Standard option : rigid-body group ", sp, " Nr ", g));
                if (opt == -3) both(" ==> Generating spherical coordinates");
            } else if (opt == -2) {
                // With one reference atom isat(2,g) is 0, which is no index into atext, so the
                // first is named twice.
                const int r1 = isat(1, g), r2 = isat(2, g) != 0 ? isat(2, g) : isat(1, g);
                both(ktr::format("(a,a2,a,i2,5a,i2)", " ==> Satellite group ", sp, " Nr ", g,
                                 "  -> reference atoms : (", qp::atext(r1).trimmed(), ",", qp::atext(r2).trimmed(),
                                 ") of group Nr ", igr(g)));
            }
            // Option -4 is left out because the Z-matrix groups are written by write_molecule from
            // init_rgb.
            if (opt < 0 && opt != -4)
                both(ktr::format("(a,a2,a,3f6.3,3(a,f6.3))", " ", sp, " :", cog(g)(1), cog(g)(2), cog(g)(3),
                                 "    Theta :", xth(g), "  Phi :", xph(g), "  Chi :", chi(g)));
            if (opt == -5) tls_report(iph, g);
            if (opt == -1 || opt == -3 || opt == -5)
                both(" Nr   X     Y     Z     Biso      D     Alpha     Rz");
        }
        if (opt == -1 || opt == -3 || opt == -5) both(atom_line(a));
        if (opt == -2) satellite_lines(iph, a, g);
    }
}

} // namespace qm_rigid_body
