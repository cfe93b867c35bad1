// qm_output_files::generate_p1_mcif: the magnetic structure of a phase given
// by propagation vectors rewritten in P1 on its magnetic supercell as a
// magnetic CIF (see QM_Output_Files.h).  The moment of the copy of an atom
// by operator g and lattice translation t is the real Fourier sum
//   M = A cos(phi) + B sin(phi),  A + iB = S_g (R + iI),
//   phi = 2 pi (MagPh + phase of g + k.t)
// (Izyumov, Naish and Ozerov, Neutron Diffraction of Magnetic Materials,
// 1991, ch. 1; Bertaut, Acta Cryst. A 24 (1968) 217, for the basis
// functions), with the helix, cone and basis-function forms of the
// coefficients.
#include "export/QM_Output_Files.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <map>
#include <unordered_map>

#include "cif/QM_CIF.h"
#include "cif/QM_CIF_Mcif.h"
#include "export/QM_Math.h"
#include "io_formats/KRSL_IO_Formats_Cif_Writers.h"
#include "math/KRSL_Math_3D.h"
#include "math/KRSL_Math_General.h"
#include "strings/KRSL_GlobalDeps.h"
#include "strings/KRSL_String_Utilities.h"
#include "symmetry/KRSL_Symmetry_Tables_Labels.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_Util.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_output_files {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace mg = krsl_math_general;
namespace m3d = krsl_math_3d;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace q2c = quelmark_to_cif;

namespace {

constexpr double twopi = 6.283185307179586;
constexpr int max_cells = 12;
constexpr int max_multiplier = 99;
constexpr long long max_copies = 4000000; // copies of atoms in one file

using v3 = std::array<double, 3>;

// The propagation vectors of the phase used here: Nvk, halved when the
// vectors come in pairs k, -k.
int vector_count(int n) {
    const int nv = std::abs(qp::nvk(n));
    return qp::genk(n).view() == "Y" ? nv / 2 : nv;
}

v3 vector_k(int n, int kv) {
    kv = std::clamp(kv, 1, static_cast<int>(qp::pvk.ubound(2)));
    return {qp::pvk(n, kv, 1), qp::pvk(n, kv, 2), qp::pvk(n, kv, 3)};
}

double dot(const v3& a, const v3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Cartesian to crystallographic components times the cell lengths: the
// components along unit vectors of the axes of a Cartesian vector.
v3 axis_components(int n, const v3& cart) {
    const auto& c = qp::cellp(n);
    v3 r{};
    for (int i = 1; i <= 3; ++i) {
        double s = 0.0;
        for (int j = 1; j <= 3; ++j) s += c.Orth_Cr_cel(i, j) * cart[static_cast<std::size_t>(j - 1)];
        r[static_cast<std::size_t>(i - 1)] = s * c.cell_par(i);
    }
    return r;
}

v3 columns(int g, int c0) { return {qp::xl(g, c0), qp::xl(g, c0 + 1), qp::xl(g, c0 + 2)}; }

// The magnetic rotation of operator j in set s: the signed row of the table.
m3d::mat3_i magnetic_rotation(int n, int s, int j) {
    m3d::mat3_i m{};
    const int row = qp::mvec(n, s, j);
    if (row == 0 || std::abs(row) > 36) return m;
    const int sign = row > 0 ? 1 : -1;
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) m(a, b) = sign * krsl_symmetry_tables::mod6(std::abs(row))(a, b);
    return m;
}

template <class T>
std::array<T, 3> rotated(const m3d::mat3_i& m, const std::array<T, 3>& v) {
    std::array<T, 3> r{};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) r[static_cast<std::size_t>(a)] += static_cast<T>(m(a + 1, b + 1)) * v[static_cast<std::size_t>(b)];
    return r;
}

// r' = R_j r + t_j.
v3 image(int n, int j, const v3& r) {
    const auto& op = qp::spgr(n).operators(j);
    v3 p{};
    for (int a = 1; a <= 3; ++a) {
        double s = op.tr(a);
        for (int b = 1; b <= 3; ++b) s += op.rot(a, b) * r[static_cast<std::size_t>(b - 1)];
        p[static_cast<std::size_t>(a - 1)] = s;
    }
    return p;
}

std::array<float, 3> to_float(const v3& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

p1_atom_type copy_of(int n, int g, const v3& x, const v3& m, int kv) {
    p1_atom_type a;
    a.x = to_float(x);
    a.moment = to_float(m);
    a.modulus = p1_modulus(n, a.moment);
    a.label = qp::atext(g).trimmed();
    a.type = q2c::atom_type_symbol(g, n);
    a.vector = kv;
    return a;
}

v3 plus(const v3& a, const std::array<float, 3>& t) { return {a[0] + t[0], a[1] + t[1], a[2] + t[2]}; }

// Fourier coefficients, helices and cones.
void fourier_atoms(int n, int n_before, const std::vector<std::array<float, 3>>& tl, std::vector<p1_atom_type>& out) {
    const int jbt = qp::jbt(n);
    p1_cone_axes_type cone;
    if (std::abs(jbt) == 5 && qp::natom(n) >= 1) cone = p1_cone_axes(n, n_before + 1);
    const bool centric = qp::icet(n) == 2;
    const int centre = qp::mltg(n) + 1;
    const bool primed_centre = centric && centre <= qp::inv_temp.ubound(2) && qp::inv_temp(n, 1) == 1 &&
                               qp::inv_temp(n, centre) == -1;
    // Fourier coefficients and helices: the moments the structure factor sums.
    if (std::abs(jbt) != 5) {
        for (int i = 1; i <= qp::natom(n); ++i) {
            const int g = n_before + i;
            const int kv = std::max(qp::ikv(g), 1);
            const v3 k = vector_k(n, kv);
            v3 re{}, im{};
            p1_amplitudes(n, g, re, im);
            auto moment = [&](const p1_image_moment_type& m, const std::array<float, 3>& t) {
                const double phi = twopi * (m.phase + k[0] * t[0] + k[1] * t[1] + k[2] * t[2]);
                v3 v{};
                for (std::size_t q = 0; q < 3; ++q) v[q] = m.a[q] * std::cos(phi) + m.b[q] * std::sin(phi);
                return v;
            };
            for (int j = 1; j <= qp::mltg(n); ++j) {
                const v3 rp = image(n, j, columns(g, 1));
                const p1_image_moment_type own = p1_image_moment(n, g, j, re, im, false);
                const p1_image_moment_type partner = centric ? p1_image_moment(n, g, j, re, im, true) : own;
                for (const auto& t : tl) {
                    out.push_back(copy_of(n, g, plus(rp, t), moment(own, t), kv));
                    if (centric) out.push_back(copy_of(n, g, plus({-rp[0], -rp[1], -rp[2]}, t), moment(partner, t), kv));
                }
            }
        }
        return;
    }
    for (int i = 1; i <= qp::natom(n); ++i) {
        const int g = n_before + i;
        const v3 r = columns(g, 1);
        const int s = std::clamp(qp::imagr(g), 1, static_cast<int>(qp::mvec.ubound(2)));
        const int kv = std::max(qp::ikv(g), 1);
        v3 re{}, im{}, f{};
        double cone_phase = 0.0;
        if (qp::jhelix(n) != 2 && std::abs(jbt) == 5) {
            const double m = qp::xl(g, 6), psi = qp::xl(g, 7) * twopi / 360.0;
            for (std::size_t c = 0; c < 3; ++c) {
                re[c] = m * std::sin(psi) * cone.u[c];
                im[c] = m * std::sin(psi) * cone.v[c];
                if (qp::irf(n, 1) == 0) f[c] = m * std::cos(psi) * cone.w[c];
            }
            cone_phase = qp::xl(g, 8);
        } else {
            p1_amplitudes(n, g, re, im);
        }
        const v3 k1 = vector_k(n, 1);
        for (int j = 1; j <= qp::mltg(n); ++j) {
            const v3 rp = image(n, j, r);
            const m3d::mat3_i sj = magnetic_rotation(n, s, j);
            const v3 a = rotated(sj, re), b = rotated(sj, im);
            for (const auto& t : tl) {
                const v3 rt = plus(r, t);
                const double phi = twopi * (dot(k1, rt) + cone_phase + qp::xl(g, 12));
                const double c = std::cos(phi), sn = std::sin(phi);
                v3 m{};
                for (std::size_t q = 0; q < 3; ++q) m[q] = a[q] * c + b[q] * sn + f[q];
                out.push_back(copy_of(n, g, plus(rp, t), m, kv));
                if (centric) {
                    // The centre combined with time reversal reverses the
                    // whole moment of a cone, its ferromagnetic part too; a
                    // plain centre keeps it.
                    v3 mm = m;
                    if (primed_centre)
                        for (double& q : mm) q = -q;
                    out.push_back(copy_of(n, g, plus({-rp[0], -rp[1], -rp[2]}, t), mm, kv));
                }
            }
        }
    }
}

// Basis functions of irreducible representations.
void basis_atoms(int n, int n_before, const std::vector<std::array<float, 3>>& tl, std::vector<p1_atom_type>& out) {
    int offset = 0;
    for (int p = 1; p < n; ++p) offset += std::abs(qp::nmagr(p));
    const int nb = std::min(qp::n_bas(n), static_cast<int>(qp::NBASIS));
    for (int i = 1; i <= qp::natom(n); ++i) {
        const int g = n_before + i;
        if (qp::n_t(g) % 2 == 0) continue;
        const v3 r = columns(g, 1);
        const int kv = std::max(qp::ikv(g), 1);
        const v3 k = vector_k(n, kv);
        const int rho = offset + std::max(qp::imagr(g), 1);
        std::array<std::complex<double>, 12> coef{};
        for (int b = 1; b <= 9; ++b) {
            const double v = qp::xl(g, b <= 6 ? 5 + b : 6 + b);
            coef[static_cast<std::size_t>(b - 1)] = qp::icompl(b, n) == 1 ? std::complex<double>(0.0, v) : std::complex<double>(v, 0.0);
        }
        for (int j = 1; j <= qp::mltg(n); ++j) {
            const v3 rp = image(n, j, r);
            std::array<std::complex<double>, 3> sum{};
            if (rho <= qp::basr.ubound(3))
                for (int b = 1; b <= nb; ++b)
                    for (int c = 1; c <= 3; ++c)
                        sum[static_cast<std::size_t>(c - 1)] +=
                            coef[static_cast<std::size_t>(b - 1)] * std::complex<double>(qp::basr(c, b, rho, j), qp::basi(c, b, rho, j));
            for (const auto& t : tl) {
                const double kt = k[0] * t[0] + k[1] * t[1] + k[2] * t[2];
                const double phi = twopi * (kt + qp::xl(g, 12));
                v3 m{};
                for (std::size_t q = 0; q < 3; ++q) m[q] = sum[q].real() * std::cos(phi) + sum[q].imag() * std::sin(phi);
                out.push_back(copy_of(n, g, plus(rp, t), m, kv));
                if (qp::icet(n) == 2) {
                    // The centric structure factor of basis functions is the
                    // real part of the sum over the operators: the partner at
                    // -r' + T carries the moment of r' - T, the inverted
                    // image of the copies.
                    const double phi_p = twopi * (qp::xl(g, 12) - kt);
                    v3 mm{};
                    for (std::size_t q = 0; q < 3; ++q)
                        mm[q] = sum[q].real() * std::cos(phi_p) + sum[q].imag() * std::sin(phi_p);
                    out.push_back(copy_of(n, g, plus({-rp[0], -rp[1], -rp[2]}, t), mm, kv));
                }
            }
        }
    }
}

// A coordinate in [0, 1): 1 - 5e-6 and above counts as 0, so that a copy
// just below a cell edge is the copy at the edge.
float reduced(float u) {
    float r = mg::modulo_lat(u);
    if (r < 0.0f || r >= 1.0f - 5.0e-6f) r = 0.0f;
    return r;
}

std::string number(float v, float s) { return q2c::cif_number(v, s); }

// The Hermann-Mauguin symbol of the group the phase's moments live in: the
// space-group symbol of the control file, or for a superspace phase (whose
// group line is a label) the parent group of its database entry, else its
// average group when that has a name (an Average_SPG line); empty when
// none is known (a group given by its generators alone).
std::string parent_group_name(int n) {
    if (!qp::sup_spc(n)) return qp::symb(n).trimmed();
    for (const std::string_view s : {qp::ssg(n).parent_spg.view(), qp::spgr(n).hm_symbol.view(), qp::mspg(n).parent_symbol.view()}) {
        const std::string t = ktr::trim(ktr::adjustl(s));
        if (!t.empty() && su::l_case(t) != "unknown") return t;
    }
    return {};
}

// Whether c cells along an axis are a period of a vector's component a
// there: c a an integer, within a thousandth per cell.
bool cells_are_period(int c, double a) { return std::fabs(c * a - std::nearbyint(c * a)) <= 0.001 * c; }

// The copies of the supercell carry the moments of the vectors at their
// cells, and the file repeats them with the supercell: where the supercell
// is no period of a vector (an incommensurate one, as 0.3732 on 3 cells, or
// a commensurate one beyond the cap of 12 cells, or multipliers given that
// do not fit it), the structure of the file is an approximant that is not
// the refined one, though it reads as any other.  Said on the console and
// in the listing, naming the vector and the supercell; the file is written.
void warn_supercell_without_period(int n, const std::array<int, 3>& m, const std::vector<std::string>& texts) {
    if (qp::nvk(n) == 0) return;
    for (int kv = 1; kv <= vector_count(n); ++kv) {
        const v3 k = vector_k(n, kv);
        bool period = true;
        for (std::size_t i = 0; i < 3; ++i) {
            const double a = std::fabs(k[i]);
            if (a > 0.001 && !cells_are_period(m[i], a)) period = false;
        }
        if (period) continue;
        const std::string text = static_cast<std::size_t>(kv) <= texts.size() ? texts[static_cast<std::size_t>(kv - 1)] : "";
        p1_refused(ktr::format("(a,i0,a,i0,a,i0,a,i0,a,i0,a)", " => WARNING: the supercell of ", m[0], " x ", m[1], " x ",
                               m[2], " cells of the magnetic CIF in P1 of phase ", n,
                               " is no period of propagation vector ", kv,
                               " (" + text +
                                   "): the file repeats the moments of its cells with the supercell, which the "
                                   "refined structure does not (the file holds an approximant of it)"));
    }
}

// A model atom of a phase of nuclear and magnetic scattering (N_t 4 or 5,
// as in a flipping-ratio job) carries its magnetisation in the density of
// its form-factor lines, not as a moment of the atom: the file gives it no
// moment (a row of zeros), which a reader takes for a moment of 0.  Said
// once per phase on the console and in the listing, naming the atoms.
void warn_model_atoms_without_moment(int n, int n_before) {
    if (std::abs(qp::jbt(n)) != 10) return;
    std::string labels;
    for (int g = n_before + 1; g <= n_before + qp::natom(n); ++g)
        if (qp::n_t(g) == 4 || std::abs(qp::n_t(g)) == 5) labels += (labels.empty() ? "" : ", ") + qp::atext(g).trimmed();
    if (labels.empty()) return;
    p1_refused(ktr::format("(a,i0,a)", " => WARNING: the magnetic CIF in P1 of phase ", n,
                           " lists the model atoms " + labels +
                               " without moment: their magnetisation is the density of their form-factor lines, "
                               "which the file cannot hold, and the rows of zeros are no moments of the refinement"));
}

} // namespace

float p1_modulus(int n, const std::array<float, 3>& m) {
    const auto& c = qp::cellp(n);
    double s2 = 0.0;
    for (int i = 1; i <= 3; ++i) {
        double s = 0.0;
        for (int j = 1; j <= 3; ++j) s += c.Cr_Orth_cel(i, j) * m[static_cast<std::size_t>(j - 1)] / c.cell_par(j);
        s2 += s * s;
    }
    return static_cast<float>(std::sqrt(s2));
}

std::array<int, 3> p1_supercell(int n, std::optional<std::array<int, 3>> multipliers) {
    std::array<int, 3> m{1, 1, 1};
    if (multipliers) {
        for (std::size_t i = 0; i < 3; ++i) m[i] = std::clamp((*multipliers)[i], 1, max_multiplier);
        return m;
    }
    // Per axis: the smallest count of cells that is a period of every
    // vector (1/2 and 1/3 need six cells, not three); when no count up to
    // the cap is, the largest count a vector asks for alone.
    for (std::size_t i = 0; i < 3; ++i) {
        std::vector<double> comps;
        for (int kv = 1; kv <= vector_count(n); ++kv) {
            const double a = std::fabs(vector_k(n, kv)[i]);
            if (a > 0.001) comps.push_back(a);
        }
        if (comps.empty()) continue;
        int common = 0;
        for (int c = 1; c <= max_cells && common == 0; ++c)
            if (std::all_of(comps.begin(), comps.end(), [&](double a) { return cells_are_period(c, a); })) common = c;
        if (common != 0) {
            m[i] = common;
            continue;
        }
        for (const double a : comps) {
            int cells = 0;
            for (int c = 1; c <= max_cells && cells == 0; ++c)
                if (cells_are_period(c, a)) cells = c;
            if (cells == 0) cells = static_cast<int>(std::min<double>(std::lround(1.0 / a), max_cells));
            m[i] = std::max(m[i], cells);
        }
    }
    return m;
}

std::vector<std::array<float, 3>> p1_centrings(int n) {
    switch (qp::symb(n).view().empty() ? ' ' : qp::symb(n).view()[0]) {
    case 'A': return {{0.0f, 0.5f, 0.5f}};
    case 'B': return {{0.5f, 0.0f, 0.5f}};
    case 'C': return {{0.5f, 0.5f, 0.0f}};
    case 'I': return {{0.5f, 0.5f, 0.5f}};
    case 'F': return {{0.5f, 0.5f, 0.0f}, {0.5f, 0.0f, 0.5f}, {0.0f, 0.5f, 0.5f}};
    case 'R': return {{2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f}, {1.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f}};
    default: return {};
    }
}

p1_cone_axes_type p1_cone_axes(int n, int g) {
    const double t1 = qp::xl(g, 9) * twopi / 360.0, t2 = qp::xl(g, 10) * twopi / 360.0;
    p1_cone_axes_type c;
    c.u = axis_components(n, {std::cos(t1) * std::cos(t2), std::sin(t1) * std::cos(t2), -std::sin(t2)});
    c.v = axis_components(n, {-std::sin(t1), std::cos(t1), 0.0});
    c.w = axis_components(n, {std::cos(t1) * std::sin(t2), std::sin(t1) * std::sin(t2), std::cos(t2)});
    return c;
}

p1_image_moment_type p1_image_moment(int n, int g, int j, const std::array<double, 3>& re,
                                     const std::array<double, 3>& im, bool partner) {
    p1_image_moment_type m;
    const int s = qp::imagr(g);
    const int sets = std::clamp(qp::nmagr(n), 0, static_cast<int>(qp::mvec.ubound(2)));
    if (qp::n_t(g) % 2 == 0 || s < 1 || s > sets) return m;
    const int centre = qp::mltg(n) + 1;
    const bool reversed = qp::icet(n) == 2 && std::abs(qp::jbt(n)) == 10 && centre <= qp::inv_temp.ubound(2) &&
                          qp::inv_temp(n, centre) == -1 && qp::mltg(n) + j <= qp::mvec.ubound(3);
    const int op = reversed && partner ? qp::mltg(n) + j : j;
    const m3d::mat3_i r = magnetic_rotation(n, s, op);
    m.a = rotated(r, re);
    m.b = rotated(r, im);
    m.phase = qp::xl(g, 12) + qp::pmag(n, s, op);
    if (reversed || qp::icet(n) != 2) return m;
    // The centric sum: the real part, the opposite phase at the partner.
    m.b = {0.0, 0.0, 0.0};
    if (partner) m.phase = -m.phase;
    return m;
}

void p1_amplitudes(int n, int g, std::array<double, 3>& re, std::array<double, 3>& im) {
    const int jbt = qp::jbt(n);
    if (qp::jhelix(n) == 2) {
        const double mr = qp::xl(g, 6), mi = qp::xl(g, 7);
        const double al = qp::xl(g, 8) * twopi / 360.0, be = qp::xl(g, 9) * twopi / 360.0,
                     ga = qp::xl(g, 10) * twopi / 360.0;
        const v3 u = {std::cos(be) * std::cos(ga) * std::cos(al) - std::sin(be) * std::sin(al),
                      std::sin(be) * std::cos(ga) * std::cos(al) + std::cos(be) * std::sin(al),
                      -std::sin(ga) * std::cos(al)};
        const v3 v = {-std::cos(be) * std::cos(ga) * std::sin(al) - std::sin(be) * std::cos(al),
                      std::cos(be) * std::cos(al) - std::sin(be) * std::cos(ga) * std::sin(al),
                      std::sin(ga) * std::sin(al)};
        re = axis_components(n, {mr * u[0], mr * u[1], mr * u[2]});
        im = axis_components(n, {mi * v[0], mi * v[1], mi * v[2]});
    } else if (jbt == -1 || jbt == -10) {
        const auto& cell = qp::cellp(n);
        const m3d::vec3_sp side = {cell.cell_par(1), cell.cell_par(2), cell.cell_par(3)};
        m3d::mat3_sp o;
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b) o(a, b) = cell.Orth_Cr_cel(a, b);
        m3d::vec3_sp u1, u2;
        qm_math::spherx_mat(qp::xl(g, 6), qp::xl(g, 7), qp::xl(g, 8), o, side, u1);
        qm_math::spherx_mat(qp::xl(g, 9), qp::xl(g, 10), qp::xl(g, 11), o, side, u2);
        re = {u1(1), u1(2), u1(3)};
        im = {u2(1), u2(2), u2(3)};
    } else {
        re = columns(g, 6);
        im = columns(g, 9);
    }
}

std::vector<std::array<float, 3>> p1_translations(int n, const std::array<int, 3>& m) {
    const std::vector<std::array<float, 3>> centrings = p1_centrings(n);
    std::vector<std::array<float, 3>> t;
    for (int t1 = 0; t1 < m[0]; ++t1)
        for (int t2 = 0; t2 < m[1]; ++t2)
            for (int t3 = 0; t3 < m[2]; ++t3) {
                const std::array<float, 3> l = {static_cast<float>(t1), static_cast<float>(t2), static_cast<float>(t3)};
                t.push_back(l);
                for (const auto& c : centrings) t.push_back({l[0] + c[0], l[1] + c[1], l[2] + c[2]});
            }
    return t;
}

std::vector<p1_atom_type> p1_generated_atoms(int n, int n_before, const std::vector<std::array<float, 3>>& translations) {
    std::vector<p1_atom_type> out;
    if (qp::sup_spc(n)) p1_superspace_atoms(n, n_before, translations, out);
    else if (qp::basis_function_moments(n)) basis_atoms(n, n_before, translations, out);
    else fourier_atoms(n, n_before, translations, out);
    return out;
}

std::optional<std::array<int, 3>> p1_multcell(int n) {
    const std::string info(qp::cel_info(n).view());
    const std::size_t k = su::u_case(info).find("MULTCELL");
    if (k == std::string::npos) return std::nullopt;
    int a = 0, b = 0, c = 0;
    if (quelmark_util::read_integers(std::string_view(info).substr(k + 8), a, b, c) != 0) return std::array<int, 3>{1, 1, 1};
    return std::array<int, 3>{a, b, c};
}

bool generate_p1_mcif(int n, int n_before, std::optional<std::array<int, 3>> multipliers) {
    const int nk = vector_count(n);
    std::vector<std::string> labels;
    std::vector<std::string> texts;
    auto vector_text = [n](int kv) {
        const ktr::fixed_array1<float, 1, 3> v = {qp::pvk(n, kv, 1), qp::pvk(n, kv, 2), qp::pvk(n, kv, 3)};
        const std::string t = su::frac_trans_2dig(v);
        return t.size() >= 2 ? t.substr(1, t.size() - 2) : t;
    };
    if (qp::nvk(n) == 0) {
        labels.push_back("GM");
        texts.push_back(vector_text(1));
    } else {
        for (int kv = 1; kv <= nk; ++kv) {
            labels.push_back("Kv_" + q2c::phase_number_text(kv));
            texts.push_back(vector_text(kv));
        }
    }
    const std::array<int, 3> m = p1_supercell(n, multipliers);
    const std::vector<std::array<float, 3>> tl = p1_translations(n, m);
    // A supercell too large for any reader of the file (and for the memory
    // of the run) is refused before a copy is made; the run goes on.
    if (qp::sup_spc(n) && qp::kinfo(n).nq > max_superspace_sets) {
        p1_refused(" => The magnetic CIF in P1 of phase " + q2c::phase_number_text(n) + " is not written: its " +
                   ktr::format("(i0)", qp::kinfo(n).nq) + " sets of modulation coefficients are more than the " +
                   ktr::format("(i0)", max_superspace_sets) + " it takes");
        return false;
    }
    const long long operators = qp::sup_spc(n) ? std::max(qp::ssg(n).multip, 1)
                                               : std::max(qp::mltg(n), 1) * (qp::icet(n) == 2 ? 2 : 1);
    const long long copies = static_cast<long long>(std::max(qp::natom(n), 0)) * operators * static_cast<long long>(tl.size());
    if (copies > max_copies) {
        qi::stop_cond(" => The magnetic CIF in P1 of phase " + q2c::phase_number_text(n) + " is not written: its " +
                          ktr::format("(i0,a,i0,a,i0)", m[0], " x ", m[1], " x ", m[2]) + " supercell holds " +
                          ktr::format("(i0)", copies) + " copies of atoms, more than " +
                          ktr::format("(i0)", max_copies),
                      0);
        return false;
    }
    warn_supercell_without_period(n, m, texts);
    warn_model_atoms_without_moment(n, n_before);
    std::vector<p1_atom_type> atoms = p1_generated_atoms(n, n_before, tl);

    const std::string file = qi::output_name(qi::output_kind::phase_magnetic_cif, 0, n);
    const int unit = q2c::open_output(file, 0, "magnetic CIF file in P1");
    auto put = [unit](std::string_view r) { ktr::write_line(unit, r); };
    put("#  ---------------------------------------------");
    put("#  Magnetic CIF file generated by Quelmark in P1");
    put("#  ---------------------------------------------");
    put("# This is a simple mCIF in P1 in the magnetic unit cell");
    put("# This is valid only for commensurate structures");
    put("# (waiting for a more appropriate tool in the future...)");
    put("# MagCIF file for: " + ktr::trim(krsl_io_formats::cif_text(qp::phsnm(n).view())));
    std::string dt(80, ' ');
    krsl_globaldeps::write_date_time(dt);
    put(ktr::trim(dt));
    put(" ");
    put("data_" + q2c::cif_block_name(file));
    put("_citation_journal_abbrev ?");
    put("_citation_journal_volume ?");
    put("_citation_page_first     ?");
    put("_citation_page_last      ?");
    put("_citation_article_id     ?");
    put("_citation_year           ?");
    put("loop_");
    put("_citation_author_name");
    put("?");
    put("");
    put("_atomic_positions_source_database_code_ICSD  ?");
    put("_atomic_positions_source_other    .  ");
    put("");
    put("_Neel_temperature  ?");
    put("_magn_diffrn_temperature  ?");
    put("_exptl_crystal_magnetic_properties_details");
    put(";");
    put(";");
    put(" ");
    put("_magnetic_space_group_standard_setting  'no'");
    const std::string parent = parent_group_name(n);
    put(parent.empty() ? std::string("_parent_space_group.name_H-M  ?")
                       : "_parent_space_group.name_H-M  \"" + parent + "\"");
    put("");
    put("_space_group.magn_number_BNS  ?");
    put("_space_group.magn_name_BNS    ?");
    put("_space_group.magn_number_OG   ?");
    put("_space_group.magn_name_OG     ?");
    put("");
    put("");
    const auto& cell = qp::cellp(n);
    const char* names[6] = {"_cell_length_a    ", "_cell_length_b    ", "_cell_length_c    ",
                            "_cell_angle_alpha ", "_cell_angle_beta  ", "_cell_angle_gamma "};
    for (int i = 1; i <= 3; ++i)
        put(names[i - 1] + number(cell.cell_par(i) * static_cast<float>(m[static_cast<std::size_t>(i - 1)]),
                                  cell.cell_sig(i) * static_cast<float>(m[static_cast<std::size_t>(i - 1)])));
    for (int i = 1; i <= 3; ++i) put(names[i + 2] + number(cell.cell_ang(i), cell.ang_sig(i)));
    put("");
    if (!labels.empty()) {
        put("loop_");
        put("_magnetic_propagation_vector_seq_id");
        put("_magnetic_propagation_vector_kxkykz");
        for (std::size_t k = 0; k < labels.size(); ++k) put(labels[k] + "  '" + texts[k] + "'");
    }
    put("");
    put("loop_");
    put("_space_group_symop_magn_operation.id");
    put("_space_group_symop_magn_operation.xyz");
    put("1   x,y,z,+1");
    put("");

    // The copies in the supercell, [0, 1) on every axis.
    for (p1_atom_type& a : atoms)
        for (std::size_t i = 0; i < 3; ++i) a.x[i] = reduced(a.x[i] / static_cast<float>(m[i]));
    // Coinciding copies: the first kept, the moments of the other vectors
    // added to it.  Copies that coincide lie in the same or neighbouring
    // cells of a grid of 0.002, so each copy is compared with those only
    // (in creation order, as a comparison with every later copy would).
    std::unordered_map<long long, std::vector<std::size_t>> grid;
    auto cell_of = [](float u) { return static_cast<long long>(std::floor(static_cast<double>(u) * 500.0)); };
    auto key = [](long long i, long long j, long long k) { return (i * 1024 + j) * 1024 + k; };
    for (std::size_t j = 0; j < atoms.size(); ++j)
        grid[key(cell_of(atoms[j].x[0]), cell_of(atoms[j].x[1]), cell_of(atoms[j].x[2]))].push_back(j);
    std::vector<std::size_t> near;
    for (std::size_t j = 0; j < atoms.size(); ++j) {
        if (!atoms[j].keep) continue;
        near.clear();
        const long long i0 = cell_of(atoms[j].x[0]), j0 = cell_of(atoms[j].x[1]), k0 = cell_of(atoms[j].x[2]);
        for (long long di = -1; di <= 1; ++di)
            for (long long dj = -1; dj <= 1; ++dj)
                for (long long dk = -1; dk <= 1; ++dk) {
                    const auto it = grid.find(key(i0 + di, j0 + dj, k0 + dk));
                    if (it == grid.end()) continue;
                    for (const std::size_t l : it->second)
                        if (l > j) near.push_back(l);
                }
        std::sort(near.begin(), near.end());
        std::vector<int> merged = {atoms[j].vector};
        for (const std::size_t l : near) {
            if (!atoms[l].keep) continue;
            const float d = std::fabs(atoms[j].x[0] - atoms[l].x[0]) + std::fabs(atoms[j].x[1] - atoms[l].x[1]) +
                            std::fabs(atoms[j].x[2] - atoms[l].x[2]);
            if (d > 0.001f) continue;
            atoms[l].keep = false;
            if (std::find(merged.begin(), merged.end(), atoms[l].vector) != merged.end()) continue;
            merged.push_back(atoms[l].vector);
            for (std::size_t c = 0; c < 3; ++c) atoms[j].moment[c] += atoms[l].moment[c];
            atoms[j].modulus = p1_modulus(n, atoms[j].moment);
        }
    }
    // Labels: the atom's label and the count of its kept copies.  The count
    // runs on over all atoms of one label, so that two atoms of the phase
    // that share a label, or copies of one that come back after another
    // atom's, never give two sites of one label.
    std::map<std::string, int> counters;
    for (p1_atom_type& a : atoms) {
        if (!a.keep) continue;
        const int counter = ++counters[ktr::trim(a.label)];
        a.label = ktr::trim(su::pack_string(a.label + "_" + ktr::format("(i0)", counter)));
    }
    std::vector<const p1_atom_type*> kept;
    for (const p1_atom_type& a : atoms)
        if (a.keep) kept.push_back(&a);
    if (!kept.empty()) {
        put("loop_");
        for (const char* s : {"_atom_site_label", "_atom_site_type_symbol", "_atom_site_fract_x", "_atom_site_fract_y",
                              "_atom_site_fract_z", "_atom_site_occupancy"})
            put(s);
        for (const p1_atom_type* a : kept) {
            std::string label = krsl_io_formats::cif_value(a->label);
            if (label.size() < 15) label.resize(15, ' ');
            else label += ' ';
            std::string type = a->type;
            type.resize(std::max<std::size_t>(type.size(), 4), ' ');
            put(label + ktr::format("(a6,3f14.5,f8.4)", type, a->x[0], a->x[1], a->x[2], 1.0f));
        }
        put("");
        put("loop_");
        for (const char* s : {"_atom_site_moment.label", "_atom_site_moment.crystalaxis_x", "_atom_site_moment.crystalaxis_y",
                              "_atom_site_moment.crystalaxis_z", "_atom_site_moment.spherical_modulus"})
            put(s);
        for (const p1_atom_type* a : kept) {
            std::string r = krsl_io_formats::cif_value(a->label) + "   ";
            for (std::size_t c = 0; c < 3; ++c)
                r += " " + number(a->moment[c], a->sigma[c] > 0.0001f ? a->sigma[c] : 0.0f);
            r += " " + number(a->modulus, a->smodulus);
            put(r);
        }
    }
    put("");
    ktr::close_unit(unit);
    return true;
}

} // namespace qm_output_files
