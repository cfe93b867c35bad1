// qm_magnetic_stf: the final listings of the Fourier coefficients of the
// magnetic moments in the description the control file did not use
// (print_magmom_cryst for moments given in spherical components,
// print_magmom_spher for moments given along the cell axes), with the
// travelling coefficient T = (R + iI) exp(2 pi i (k.x + MagPh)) of each atom.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "magnetic/QM_Magnetic_Stf_Listing.h"
#include "magnetic/QM_Output_Cycles_Magnetic_Math.h"
#include "math/KRSL_Math_3D.h"
#include "model/QM_Globals.h"
#include "io/QM_Util.h"
#include "text_records/KRSL_Text_Records.h"

namespace qm_magnetic_stf {

namespace {

namespace qp = quelmark_params;
namespace ktr = krsl_text_records;
namespace m3d = krsl_math_3d;
namespace oc = qm_output_cycles;
using oc::mat3f;
using oc::vec3f;

constexpr int listing = 7;
constexpr double twopi = 6.283185307179586;

bool listed(int iph) {
    const int j = std::abs(qp::jbt(iph));
    return qp::jbt(iph) != 0 && j != 2 && j != 3 && j != 6 && qp::mag_phase(iph) != 0;
}
bool moment_atom(int g) { return qp::n_t(g) == 1 || qp::n_t(g) == 3; }

vec3f sides(int iph) {
    const auto& c = qp::cellp(iph);
    return {c.cell_par(1), c.cell_par(2), c.cell_par(3)};
}
mat3f matrix(const ktr::array3<float>& m, int iph) {
    mat3f r{};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) r[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] = m(i, j, iph);
    return r;
}
vec3f columns(int g, int c0) { return {qp::xl(g, c0), qp::xl(g, c0 + 1), qp::xl(g, c0 + 2)}; }

// Spherical (modulus, phi, theta in degrees) to components along the cell
// axes.
vec3f crystal_of(int iph, const vec3f& sph) {
    vec3f s{};
    return oc::detail::axis_components(sides(iph), matrix(qp::cmat, iph), sph, mat3f{}, s);
}
// The same for columns c0 .. c0 + 2 of atom g, with the standard deviations
// of the components propagated from the codes of the three values through
// the covariance of the refined parameters.
vec3f crystal_of(int iph, int g, int c0, vec3f& sigma) {
    vec3f s{};
    mat3f d{};
    const vec3f p = oc::detail::axis_components(sides(iph), matrix(qp::cmat, iph), columns(g, c0), mat3f{}, s, &d);
    for (std::size_t i = 0; i < 3; ++i) {
        std::array<quelmark_util::coded_term_type, 3> terms;
        for (int j = 0; j < 3; ++j)
            terms[static_cast<std::size_t>(j)] = {qp::lp(g, c0 + j), qp::a(g, c0 + j),
                                                  static_cast<double>(d[i][static_cast<std::size_t>(j)])};
        sigma[i] = quelmark_util::derived_sigma(terms);
    }
    return p;
}

// Components along the cell axes to (modulus, phi, theta) in degrees.
vec3f spherical_of(int iph, const vec3f& c) {
    const vec3f side = sides(iph);
    m3d::vec3_sp v;
    for (int i = 1; i <= 3; ++i) {
        float s = 0.0f;
        for (int j = 1; j <= 3; ++j) s += qp::fmat(i, j, iph) * c[static_cast<std::size_t>(j - 1)] / side[static_cast<std::size_t>(j - 1)];
        v(i) = s;
    }
    float r = 0.0f, theta = 0.0f, phi = 0.0f;
    m3d::get_spheric_coord_sp(v, r, theta, phi, "D");
    return {r, phi, theta};
}

// T = (R + iI) exp(2 pi i (k.x + MagPh)), component by component.
void travelling(int iph, int g, const vec3f& r, const vec3f& im, vec3f& tr, vec3f& ti) {
    double arg = qp::xl(g, 12);
    for (int i = 1; i <= 3; ++i) arg += static_cast<double>(qp::pvk(iph, 1, i)) * qp::xl(g, i);
    const std::complex<double> e = std::polar(1.0, twopi * arg);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::complex<double> t = std::complex<double>(r[i], im[i]) * e;
        tr[i] = static_cast<float>(t.real());
        ti[i] = static_cast<float>(t.imag());
    }
}

int harmonics(int iph) {
    const auto& k = qp::kinfo(iph);
    return std::max(0, static_cast<int>(k.nharm(1)));
}

int magnetic_atoms(int iph, int offset) {
    int n = 0;
    for (int i = 1; i <= qp::natom(iph); ++i)
        if (moment_atom(offset + i)) ++n;
    return n;
}

} // namespace

void print_magmom_cryst(int iph, int offset) {
    if (!listed(iph)) return;
    qp::size_moment_tables(magnetic_atoms(iph, offset));
    const bool ss = qp::sup_spc(iph);
    ktr::write_fmt(listing, "(/,a,/)", " => Crystallographic components of Fourier Coefficients of Magnetic Moments");
    ktr::write_fmt(listing, "(a,/)",
                   ss ? "       Atom      Mcosx     Mcosy     Mcosz     Msinx     Msiny     Msinz  Harmonic"
                      : "    Atom        Rx        Ry        Rz        Ix        Iy        Iz    Phase(mod 2pi)");
    const bool stores = qp::jbt(iph) == -1 || (qp::jbt(iph) == -10 && std::abs(qp::icryg) == 3);
    int count = 0;
    for (int i = 1; i <= qp::natom(iph); ++i) {
        const int g = offset + i;
        if (!moment_atom(g)) continue;
        vec3f sr{};
        const vec3f r = crystal_of(iph, g, 6, sr);
        if (ss) {
            ktr::write_fmt(listing, "(6x,a,3f10.4,30x,i7)", qp::atext(g), r[0], r[1], r[2], 0);
            for (int nh = 1; nh <= std::min(harmonics(iph), 6); ++nh) {
                const int c0 = 21 + 6 * (nh - 1);
                const vec3f mc = crystal_of(iph, columns(g, c0)), ms = crystal_of(iph, columns(g, c0 + 3));
                ktr::write_fmt(listing, "(12x,6f10.4,i7)", mc[0], mc[1], mc[2], ms[0], ms[1], ms[2], nh);
            }
            continue;
        }
        const vec3f im = crystal_of(iph, columns(g, 9));
        ktr::write_fmt(listing, "(6x,a,7f10.4)", qp::atext(g), r[0], r[1], r[2], im[0], im[1], im[2], qp::xl(g, 12));
        if (qp::nvk(iph) >= 1) {
            vec3f tr{}, ti{};
            travelling(iph, g, r, im, tr, ti);
            ktr::write_fmt(listing, "(a,6f10.4,a)", "  T-cryst: [", tr[0], tr[1], tr[2], ti[0], ti[1], ti[2], " ]");
            const vec3f a = spherical_of(iph, tr), b = spherical_of(iph, ti);
            ktr::write_fmt(listing, "(a,6f10.4,a)", "  T-spher: [", a[0], a[1], a[2], b[0], b[1], b[2], " ]");
        }
        if (stores) {
            ++count;
            for (int k = 1; k <= 3; ++k) {
                qp::mom_ph(k, count, iph) = r[static_cast<std::size_t>(k - 1)];
                qp::smom_ph(k, count, iph) = sr[static_cast<std::size_t>(k - 1)];
            }
        }
    }
}

void print_magmom_spher(int iph, int offset) {
    if (!listed(iph)) return;
    qp::size_moment_tables(magnetic_atoms(iph, offset));
    const bool ss = qp::sup_spc(iph);
    ktr::write_fmt(listing, "(/,a,/)", " => Spherical components of Fourier Coefficients of Magnetic Moments");
    ktr::write_fmt(listing, "(a,/)",
                   ss ? "       Atom     MomCos    PhiCos   ThetaCos    MomSin    PhiSin   ThetaSin  Harmonic"
                      : "    Atom      rMom       rPhi     rTheta      iMom       iPhi     iTheta    Phase(mod 2pi)");
    int count = 0;
    for (int i = 1; i <= qp::natom(iph); ++i) {
        const int g = offset + i;
        if (!moment_atom(g)) continue;
        ++count;
        const vec3f r = columns(g, 6);
        const vec3f rs = spherical_of(iph, r);
        if (!qp::mom_spher_calc(iph))
            for (int k = 1; k <= 3; ++k) {
                qp::mom_spher(k, count, iph) = rs[static_cast<std::size_t>(k - 1)];
                qp::smom_spher(k, count, iph) = 0.0f;
            }
        if (ss) {
            ktr::write_fmt(listing, "(6x,a,3f10.4,30x,i7)", qp::atext(g), rs[0], rs[1], rs[2], 0);
            for (int nh = 1; nh <= std::min(harmonics(iph), 4); ++nh) {
                const int c0 = 21 + 6 * (nh - 1);
                const vec3f mc = spherical_of(iph, columns(g, c0)), ms = spherical_of(iph, columns(g, c0 + 3));
                ktr::write_fmt(listing, "(12x,6f10.4,i7)", mc[0], mc[1], mc[2], ms[0], ms[1], ms[2], nh);
            }
            continue;
        }
        const vec3f im = columns(g, 9);
        const vec3f is = spherical_of(iph, im);
        ktr::write_fmt(listing, "(6x,a,7f10.4)", qp::atext(g), rs[0], rs[1], rs[2], is[0], is[1], is[2], qp::xl(g, 12));
        if (qp::nvk(iph) > 0) {
            vec3f tr{}, ti{};
            travelling(iph, g, r, im, tr, ti);
            ktr::write_fmt(listing, "(6x,a,6f10.4,a)", "Tcoeff: [", tr[0], tr[1], tr[2], ti[0], ti[1], ti[2], " ]");
            const vec3f a = spherical_of(iph, tr), b = spherical_of(iph, ti);
            ktr::write_fmt(listing, "(a,6f10.4,a)", "  T-spher: [", a[0], a[1], a[2], b[0], b[1], b[2], " ]");
        }
    }
}

int moment_without_value(int iph, int offset) {
    if (!listed(iph)) return 0;
    const bool ss = qp::sup_spc(iph);
    const bool cryst = qp::jbt(iph) < 0; // given in spherical components
    auto finite = [](const vec3f& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); };
    // A vector as the control file gives it, along the cell axes.
    auto along_axes = [&](int g, int c0) { return cryst ? crystal_of(iph, columns(g, c0)) : columns(g, c0); };
    for (int i = 1; i <= qp::natom(iph); ++i) {
        const int g = offset + i;
        if (!moment_atom(g)) continue;
        // The first columns of the vectors the listing converts: the moment
        // (or real part), then the imaginary part or the cosine and sine
        // coefficients of the harmonics it lists.
        std::vector<int> first{6};
        if (ss) {
            for (int nh = 1; nh <= std::min(harmonics(iph), cryst ? 6 : 4); ++nh) {
                first.push_back(21 + 6 * (nh - 1));
                first.push_back(24 + 6 * (nh - 1));
            }
        } else {
            first.push_back(9);
        }
        // (moments given in spherical components are listed along the
        // axes alone, those along the axes also as a modulus and angles)
        for (int c0 : first) {
            const vec3f v = along_axes(g, c0);
            if (!finite(v) || (!cryst && !finite(spherical_of(iph, v)))) return g;
        }
        if (ss || qp::nvk(iph) < 1) continue;
        vec3f tr{}, ti{};
        travelling(iph, g, along_axes(g, 6), along_axes(g, 9), tr, ti);
        if (!finite(tr) || !finite(ti) || !finite(spherical_of(iph, tr)) || !finite(spherical_of(iph, ti))) return g;
    }
    return 0;
}

} // namespace qm_magnetic_stf
