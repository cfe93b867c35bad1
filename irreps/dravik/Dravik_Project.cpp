// Basis functions of the irreducible representations on a site by
// projection operators: the operator
//   P(mu, lambda) = sum_g conj(D_{mu,lambda}(g)) O(g)
// applied to a unit vector on the first atom gives functions that transform
// by D (Bertaut, Acta Cryst. A24 (1968) 217; Izyumov, Naish and Ozerov,
// Neutron Diffraction of Magnetic Materials, 1991, ch. 2). O(g) carries the
// vector v on atom i to exp(-2 pi i k.t) V_g v on atom iperm(g, i), t the
// returning vector and V_g the vector representation (det(R) R for axial
// vectors); with the representations of the core, D({E|L}) = exp(+2 pi i k.L),
// the same as O({E|L}), so that O(h) P(mu, lambda) = sum_kappa
// D_{kappa,mu}(h) P(kappa, lambda).
#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "dravik/Dravik.h"
#include "math/KRSL_Math_General.h"
#include "text_records/KRSL_Text_Records.h"
#include "karep/karmod.h"

namespace mod_dravik {

namespace ktr = krsl_text_records;
namespace mg = krsl_math_general;
namespace sv = symmetry_var;
namespace kp = karep_proc;

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr float null_limit = 0.002f;
constexpr float constant_limit = 0.001f;

using cfloat = std::complex<float>;
using cdouble = std::complex<double>;

// Independence of a candidate from the functions kept so far, on unit-norm
// copies in double precision: the candidate less its projection on the
// orthonormal basis q of the kept functions (modified Gram-Schmidt) has a
// relative norm above dependence_limit. The candidates carry the rounding of
// their single-precision phases, about 1e-6 of their size (the scale grows
// with the order of the group), while a candidate with a part outside the
// span has a residual of order 0.1 or more: a fixed absolute tolerance at
// the level of the rounding, as in a plain rank test, would keep dependent
// candidates of larger groups and drop independent ones of smaller ones.
constexpr double dependence_limit = 1.0e-3;

// The residual of v against q, divided by the norm of v; with an independent
// v the normalised residual is appended to q.
bool independent_of(const std::vector<cdouble>& v, std::vector<std::vector<cdouble>>& q) {
    double nv = 0.0;
    for (const cdouble& z : v) nv += std::norm(z);
    nv = std::sqrt(nv);
    if (!(nv > 0.0) || q.size() >= v.size()) return false;
    std::vector<cdouble> r(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) r[i] = v[i] / nv;
    for (const auto& e : q) {
        cdouble p = 0.0;
        for (std::size_t i = 0; i < r.size(); ++i) p += std::conj(e[i]) * r[i];
        for (std::size_t i = 0; i < r.size(); ++i) r[i] -= p * e[i];
    }
    double nr = 0.0;
    for (const cdouble& z : r) nr += std::norm(z);
    nr = std::sqrt(nr);
    if (nr <= dependence_limit) return false;
    for (cdouble& z : r) z /= nr;
    q.push_back(std::move(r));
    return true;
}

// Normalisation of a kept function: multiplied by 1/M, M the largest |Re|
// of its components, so that the largest real component becomes +1 or -1.
// A function whose real parts are negligible (M at most 0.002 times the
// largest |Im|) has no useful real divisor: it is multiplied by 1/M', M' the
// largest |Im|, so that its largest imaginary component becomes +1 or -1.
void normalise(std::vector<cfloat>& f) {
    float mr = 0.0f, mi = 0.0f;
    for (const cfloat& z : f) {
        mr = std::max(mr, std::abs(z.real()));
        mi = std::max(mi, std::abs(z.imag()));
    }
    const float divisor = mr > null_limit * mi ? mr : mi;
    if (!(divisor > 0.0f) || !std::isfinite(divisor)) return;
    for (cfloat& z : f) z = cfloat(z.real() / divisor, z.imag() / divisor);
}

void add_constants(const std::vector<cfloat>& f, std::vector<float>& realnum) {
    auto add = [&](float v) {
        if (mg::zbelongn(v)) return;
        const float a = std::abs(v);
        for (const float r : realnum)
            if (std::abs(a - r) < constant_limit) return;
        realnum.push_back(a);
    };
    for (const cfloat& z : f) add(z.real());
    for (const cfloat& z : f) add(z.imag());
}

bool all_integral(const std::vector<cfloat>& f, bool imaginary) {
    std::vector<float> v(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) v[i] = imaginary ? f[i].imag() : f[i].real();
    return mg::zbelongv(v);
}

// The BsV lines of the functions, atoms in blocks of four.
void write_function_lines(int isite, const basis_set_type& b) {
    const int u = listing_unit;
    const int m = sv::mult(isite);
    for (int first = 1; first <= std::max(m, 1); first += 4) {
        const int last = std::min(m, first + 3);
        std::string symm = "               SYMM  ", atoms = "               Atoms:    ";
        for (int j = first; j <= last; ++j) {
            symm += ktr::trim(sv::symms(j, isite).view()) + "   ";
            atoms += "  " + ktr::format("(a8)", sv::atom(j, isite)) + std::string(8, ' ');
        }
        ktr::write_line(u, symm);
        ktr::write_line(u, atoms);
        for (int n = 1; n <= b.count(); ++n) {
            const auto& f = b.f[static_cast<std::size_t>(n - 1)];
            for (const bool imaginary : {false, true}) {
                if (imaginary && !b.imag[static_cast<std::size_t>(n - 1)]) continue;
                const bool integral = all_integral(f, imaginary);
                std::string line = imaginary ? "                Im "
                                             : ktr::format("(a,i3,2(a,i2),a)", " BsV(", n, ",", first, ":", last,
                                                           "):Re ");
                for (int j = first; j <= last; ++j) {
                    line += "(";
                    for (int c = 1; c <= 3; ++c) {
                        const cfloat z = b.at(n, j, c);
                        const float v = imaginary ? z.imag() : z.real();
                        line += integral ? ktr::format("(i5)", static_cast<int>(std::lround(v)))
                                         : ktr::format("(f5.2)", v);
                    }
                    line += ") ";
                }
                ktr::write_line(u, line);
            }
        }
        ktr::write_line(u, " ");
    }
}

} // namespace

std::complex<float> basis_set_type::at(int n, int j, int c) const {
    const auto& v = f.at(static_cast<std::size_t>(n - 1));
    return v.at(static_cast<std::size_t>(3 * (j - 1) + c - 1));
}

std::vector<std::complex<double>> projection_candidate(int nu, int mu, int lambda, int alpha, int m) {
    std::vector<cdouble> basis(static_cast<std::size_t>(3 * m));
    for (int g = 1; g <= kp::ngk; ++g) {
        const int a = sv::iperm(g, 1);
        if (a < 1 || a > m) continue;
        const float turns = kp::repi(mu, lambda, nu, g) + sv::phase(g, 1);
        const double theta = -two_pi * static_cast<double>(turns);
        const cdouble e(static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta)));
        for (int c = 1; c <= 3; ++c) {
            const float w = kp::repr(mu, lambda, nu, g) * static_cast<float>(sv::ivrep(c, alpha, g));
            basis[static_cast<std::size_t>(3 * (a - 1) + c - 1)] += e * static_cast<double>(w);
        }
    }
    return basis;
}

basis_set_type basis_functions(int nu, int m) {
    basis_set_type b;
    const int nc = 3 * m;
    b.nc = nc;
    std::vector<std::vector<cdouble>> kept_basis; // orthonormal basis of the kept functions
    const int d = kp::idim(nu);
    for (int mu = 1; mu <= d; ++mu)
        for (int lambda = 1; lambda <= d; ++lambda)
            for (int alpha = 1; alpha <= 3; ++alpha) {
                const std::vector<cdouble> basis = projection_candidate(nu, mu, lambda, alpha, m);
                double s = 0.0, si = 0.0;
                for (const cdouble& z : basis) {
                    s += std::abs(z);
                    si += std::abs(z.imag());
                }
                if (s <= null_limit && si <= null_limit) continue;
                if (!independent_of(basis, kept_basis)) continue;
                std::vector<cfloat> f(basis.size());
                for (std::size_t i = 0; i < basis.size(); ++i) f[i] = static_cast<cfloat>(basis[i]);
                b.f.push_back(std::move(f));
                b.imag.push_back(si > null_limit);
            }
    for (auto& f : b.f) {
        normalise(f);
        add_constants(f, b.real_constants);
    }
    return b;
}

void projection_operators(int isite) {
    const int u = listing_unit;
    const int m = sv::mult(isite);
    ktr::write_line(u, "");
    ktr::write_line(u, std::string(80, '-'));
    ktr::write_line(u, "");
    ktr::write_line(u, " => Atomic components of the BASIS FUNCTIONS using PROJECTION OPERATORS: ");
    ktr::write_fmt(u, sv::site_heading_format(isite), "                    Calculation for SITE number: ", isite);
    ktr::write_line(u, "                (Only non-null functions are written) ");
    ktr::write_line(u, "");
    mg::set_epsg_sp(null_limit);
    const std::string plus_rule = "   " + std::string(113, '+');
    bool first_section = true;
    for (int nu = 1; nu <= kp::nreps; ++nu) {
        if (sv::ia(nu) == 0) continue;
        const int d = kp::idim(nu);
        const basis_set_type b = basis_functions(nu, m);
        const int nbas = b.count();

        ktr::write_line(u, "");
        ktr::write_line(u, plus_rule);
        ktr::write_line(u, ktr::format("(3(a,i3))", " => Basis functions of Representation IRrep(", nu,
                                       ") of dimension ", d, " contained", sv::ia(nu)) +
                               " times in GAMMA  -> Iso_name: " + kp::iso_names(nu).str());
        ktr::write_line(u, plus_rule);
        ktr::write_line(u, "");

        int expected = -1;
        if (kp::full_irreps) {
            const int nk = std::max(1, static_cast<int>(gk.star_count));
            expected = sv::ia(nu) * d / nk;
            ktr::write_fmt(u, "(a,i2,/)", "    Expected number of basis functions (Dim*N_times/Nk_star): ", expected);
        }
        std::string block_warning;
        if (!kp::extended_little_group && !kp::full_irreps) {
            const int allowed = sv::ia(nu) * d;
            if (nbas > allowed) {
                const std::string w = " => Warning! more basis functions than allowed! Look for linear dependencies ...";
                ktr::write_line(console, w);
                ktr::write_line(u, "");
                ktr::write_line(u, w);
                block_warning = w;
            } else if (nbas < allowed) {
                const std::string w = " => Warning! less basis functions than expected ... continue ...";
                ktr::write_line(console, w);
                ktr::write_line(u, "");
                ktr::write_line(u, w);
                block_warning = " => Warning! less basis functions than allowed! ";
            }
        }
        write_function_lines(isite, b);
        write_block(isite, nu, b, block_warning, expected, first_section);
        first_section = false;
        write_fourier_coefficients(isite, nu, b);
        write_block_end();
    }
    ktr::write_line(u, std::string(80, '-'));
}

} // namespace mod_dravik
