// qm_magnetic_stf: the frame of a reflection, the contributing atoms, the
// magnetic matrices, the form factors and the intensity factor |M_perp|^2
// (Halpern and Johnson, Phys. Rev. 55 (1939) 898: only the component of the
// magnetic structure factor perpendicular to the scattering vector scatters).
#include "sfac/QM_Sim_Anl_Table.h"
#include "magnetic/QM_Magnetic_Stf_Common.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/QM_Globals.h"
#include "sfac/QM_Look_Scatt.h"
#include "symmetry/KRSL_Symmetry_Tables_Labels.h"

namespace qm_magnetic_stf {

namespace qp = quelmark_params;

bool form_factor_table(int n, int first, int nr, int natom, int offset, float s2) {
    qm_sim_anl::ensure_table();
    const long row0 = qm_sim_anl::table_row(first, nr, natom, 0);
    // All rows are checked before the first write, so a refusal leaves the table as it was. Rows
    // run downwards in nr: with first 10, nr 8 and natom 3 the atoms take rows 7 to 9.
    if (nr > first || natom < 0 || row0 + natom > qm_sim_anl::sf_table.ubound(1)) return false;
    for (int i = 1; i <= natom; ++i) qm_sim_anl::sf_table(row0 + i, 2) = look_scatt::magnetic_form_factor(n, offset + i, s2);
    return true;
}

krsl_math_3d::vec3_i reflection_indices(int nr, int n) {
    // The sign of the code is dropped; the indices sit in three bytes, each shifted by 128, which
    // gives a range of -128 to 127. For (1, 0, -2) the bytes are 129, 128 and 126, the code
    // 8487038.
    const long a = std::labs(static_cast<long>(qp::irefs(nr, n)));
    krsl_math_3d::vec3_i hkl;
    hkl(1) = static_cast<int>((a >> 16) & 255) - 128;
    hkl(2) = static_cast<int>((a >> 8) & 255) - 128;
    hkl(3) = static_cast<int>(a & 255) - 128;
    return hkl;
}

std::array<float, 6> interaction_vector(int iph, const std::array<std::complex<double>, 3>& m,
                                        const std::array<double, 3>& q, double scale) {
    const auto& cell = qp::cellp(iph);
    std::array<double, 3> e{}, d{}, side{};
    for (std::size_t i = 0; i < 3; ++i) {
        e[i] = q[i] * scale;
        side[i] = cell.cell_par(static_cast<int>(i) + 1);
    }
    for (int i = 1; i <= 3; ++i) {
        double v = 0.0;
        // The reciprocal metric turns e from components along the reciprocal axes into components
        // along the cell vectors, the basis in which M / (a, b, c) is given, so the two can be
        // subtracted below.
        for (int j = 1; j <= 3; ++j) v += cell.GR(i, j) * e[static_cast<std::size_t>(j - 1)];
        d[static_cast<std::size_t>(i - 1)] = v;
    }
    // f = M / (a, b, c): the components along the cell vectors, whose scalar
    // product with the covariant e is M.e.
    double pr = 0.0, pi = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
        pr += m[i].real() / side[i] * e[i];
        pi += m[i].imag() / side[i] * e[i];
    }
    std::array<float, 6> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Multiplying by the side returns to components along unit vectors. The projection is
        // right only if scale makes e a unit vector.
        out[2 * i] = static_cast<float>((m[i].real() / side[i] - pr * d[i]) * side[i]);
        out[2 * i + 1] = static_cast<float>((m[i].imag() / side[i] - pi * d[i]) * side[i]);
    }
    return out;
}

namespace detail {

// Reads what form_factor_table stored, so that call must come first with the same first, nr and
// natom.
float table_form_factor(int first, int nr, int natom, int i) {
    return qm_sim_anl::table_value(first, nr, natom, i, 2);
}

// Gathers what depends on the reflection but not on the atoms: the transformed indices and phase
// shifts of each operator, the signs and the cell. The kernels then only combine these with
// positions and moments.
void make_frame(reflection_frame& f, int n, int nr, int iph, int nsym, int icent, const krsl_math_3d::vec3_sp& h,
                float s2, const magnetic_options& opt, std::optional<int> k_number) {
    const bool twin = opt.domain != nullptr && opt.twin == 'T';
    for (int i = 1; i <= 3; ++i) {
        double v = h(i);
        if (twin) {
            v = 0.0;
            // The transpose of M acts on h, so that h'.x equals h.(M x). unit_matrix leaves M out
            // in this case, otherwise it would be applied twice.
            for (int j = 1; j <= 3; ++j) v += static_cast<double>((*opt.domain)(j, i)) * h(j);
        }
        f.hp[static_cast<std::size_t>(i - 1)] = v;
    }
    f.kr = k_number ? *k_number : qp::ihkl(nr, n);
    const int nv = std::abs(qp::nvk(iph));
    const int kr = f.kr;
    const bool kin = kr >= 1 && kr <= qp::N_EQ;
    // A vector number outside the table counts as ibz 1, so it takes neither the half through ibz
    // nor the positive sign.
    const int ibz = kin ? qp::ibz(iph, kr) : 1;
    f.c = (nv != 0 && (qp::jhelix(iph) == 1 || ibz == 0)) ? 0.5 : 1.0;
    // The upper half of the vectors gets +1, the lower half -1: with nv = 2 and ibz 0, vector 1
    // has -1 and vector 2 has +1.
    f.sigma = (kr > nv / 2 && ibz == 0 && nv != 0) ? 1 : -1;
    f.sigc = opt.conjugate ? -1 : 1;
    f.icent = icent;
    f.s2 = s2;
    for (int i = 1; i <= 3; ++i) {
        f.side[static_cast<std::size_t>(i - 1)] = qp::savec(iph, i, n);
        f.cosang[static_cast<std::size_t>(i - 1)] = std::cos(deg * qp::savec(iph, i + 3, n));
    }
    // The operators of the phase's tables (the kept operators of the
    // control file, under the numbers of their magnetic matrices); the
    // operators nsym + 1 .. 2 nsym of a doubled sum are the images of
    // 1 .. nsym by the centre of symmetry at the origin.
    f.nops = std::clamp(f.nops > 0 ? f.nops : nsym, 0, qp::N_EQ);
    const int base = std::max(nsym, 1);
    f.hg.assign(static_cast<std::size_t>(f.nops), vec3d{});
    f.hpos.assign(static_cast<std::size_t>(f.nops), vec3d{});
    f.ht.assign(static_cast<std::size_t>(f.nops), 0.0);
    for (int g = 1; g <= f.nops; ++g) {
        const int k = g > nsym ? g - base : g;
        const double inv = g > nsym ? -1.0 : 1.0;
        const mat3d rot = table_matrix(qp::ivec(iph, k));
        vec3d hh{};
        // Row vector times matrix, so that H.x equals h.(R x). For an image by the centre both
        // rotation and translation change sign, as -(R x + t) requires.
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t i = 0; i < 3; ++i) hh[j] += inv * f.hp[i] * rot[i][j];
        double t = 0.0;
        if (g > 1)
            for (int i = 1; i <= 3; ++i) t += inv * f.hp[static_cast<std::size_t>(i - 1)] * qp::tr(iph, k, i);
        f.hg[static_cast<std::size_t>(g - 1)] = hh;
        f.ht[static_cast<std::size_t>(g - 1)] = t;
        vec3d hx = hh;
        // The condition is the same as in atom_position: only there are the coordinates
        // transformed, and the two must stay in step or the position derivatives no longer belong
        // to the phase used.
        if (opt.domain != nullptr && opt.translation != nullptr) {
            // x' = M x + t_D: the derivative by x_j is that by x'_i times M_ij.
            for (int j = 1; j <= 3; ++j) {
                double s = 0.0;
                for (int i = 1; i <= 3; ++i) s += hh[static_cast<std::size_t>(i - 1)] * (*opt.domain)(i, j);
                hx[static_cast<std::size_t>(j - 1)] = s;
            }
        }
        f.hpos[static_cast<std::size_t>(g - 1)] = hx;
    }
}

// Decides whether atom g takes part in the satellite of vector kr. Atoms with n_t 0 or 2 are left
// out, and ikv 0 admits the atom for every vector.
bool atom_contributes(int iph, int g, int kr) {
    const int nt = qp::n_t(g);
    if (nt == 0 || nt == 2) return false;
    const int ikv = qp::ikv(g);
    if (ikv == 0) return true;
    const int half = std::abs(qp::nvk(iph)) / 2;
    const bool paired = qp::genk(iph) == "Y";
    if (std::abs(ikv) == kr) return true;
    // A vector whose opposite the set-up appended: the satellites of -k
    // (numbers half + 1 .. 2 half) belong to the atoms of k.
    if (paired) return std::abs(ikv) + half == kr;
    // Without appended opposites a negative ikv claims the next vector too: -1 serves vectors 1
    // and 2, while +1 serves vector 1 alone.
    return ikv < 0 && std::abs(ikv) + 1 == kr;
}

vec3d atom_position(int g, const magnetic_options& opt) {
    const vec3d x{qp::xl(g, 1), qp::xl(g, 2), qp::xl(g, 3)};
    // A domain without a translation leaves the position alone; it then acts on the moments or on
    // the reflection only.
    if (opt.domain == nullptr || opt.translation == nullptr) return x;
    vec3d y{};
    for (int a = 1; a <= 3; ++a) {
        double v = (*opt.translation)(a);
        for (int b = 1; b <= 3; ++b) v += (*opt.domain)(a, b) * x[static_cast<std::size_t>(b - 1)];
        y[static_cast<std::size_t>(a - 1)] = v;
    }
    return y;
}

mat3d table_matrix(int signed_row) {
    mat3d m{};
    const int row = std::abs(signed_row);
    // An index outside the table yields the zero matrix; a negative one yields the tabulated
    // matrix with all signs reversed.
    if (row < 1 || row > 36) return m;
    const double s = signed_row < 0 ? -1.0 : 1.0;
    const auto& t = krsl_symmetry_tables::mod6(row);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) m[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] = s * t(i, j);
    return m;
}

mat3d unit_matrix(const mat3d& r, const vec3d& side, const magnetic_options& opt) {
    mat3d rd = r;
    if (opt.domain != nullptr && opt.twin != 'T') {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double s = 0.0;
                // The domain matrix stands on the right, so it acts on the moment before the
                // operator does.
                for (int k = 0; k < 3; ++k) s += r[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] * (*opt.domain)(k + 1, j + 1);
                rd[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = s;
            }
    }
    mat3d u{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) u[i][j] = side[i] * rd[i][j] / side[j];
    return u;
}

// Returns |M_perp|^2 and, in dre and dim, its gradient by the real and imaginary parts of M. For a
// right-angled cell with a = 5, h = (1, 0, 0) and s^2 = 0.01, M = (3, 4, 0) gives 25 - 0.6^2 x 25
// = 16. s^2 must not be zero.
double perpendicular_square(const reflection_frame& f, const cvec3& m, bool with_im, vec3d& dre, vec3d& dim) {
    const double ca = f.cosang[0], cb = f.cosang[1], cg = f.cosang[2];
    const mat3d gm{{{1.0, cg, cb}, {cg, 1.0, ca}, {cb, ca, 1.0}}};
    vec3d mr{m[0].real(), m[1].real(), m[2].real()};
    vec3d mi{m[0].imag(), m[1].imag(), m[2].imag()};
    if (!with_im) mi = {0.0, 0.0, 0.0};
    const vec3d gr = matvec(gm, mr), gi = matvec(gm, mi);
    vec3d q{};
    // Dividing by the side makes q.M the scalar product with components along unit vectors; the
    // cell angles are not needed here.
    for (std::size_t i = 0; i < 3; ++i) q[i] = f.hp[i] / f.side[i];
    double pr = 0.0, pi = 0.0, fg = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
        pr += q[i] * mr[i];
        pi += q[i] * mi[i];
        fg += mr[i] * gr[i] + mi[i] * gi[i];
    }
    const double inv4s2 = 0.25 / f.s2;
    for (std::size_t i = 0; i < 3; ++i) {
        dre[i] = 2.0 * (gr[i] - pr * q[i] * inv4s2);
        // Zero without the imaginary part, so derivatives cannot pick up a term the intensity does
        // not contain.
        dim[i] = with_im ? 2.0 * (gi[i] - pi * q[i] * inv4s2) : 0.0;
    }
    return fg - (pr * pr + pi * pi) * inv4s2;
}

double prefactor(int iph, int icent) {
    // The half applies only to jbt 10 or -10 with icent 2. basis_kernel passes its adjusted ic, so
    // a phase it switched to 1 gets the full value.
    return (std::abs(qp::jbt(iph)) == 10 && icent == 2) ? static_cast<double>(magnetic_prefactor_half)
                                                          : static_cast<double>(magnetic_prefactor);
}

bool anti_centre_kind(int iph, bool twin) {
    const int kind = std::abs(qp::jbt(iph));
    return kind == 10 || (twin && kind == 15);
}

bool derivatives_wanted(int iph) {
    return qp::maxs != 0 && std::abs(qp::icryg) < 2 && !qp::stfac_nref(iph);
}

float finish(int n, int nr, int iph, const cvec3& m, double perp2) {
    const double fl = qp::flat(iph);
    // M is stored complete, imaginary part included, even where the intensity used the real part
    // only. The factor flat scales the stored M and not the returned intensity.
    for (int i = 1; i <= 3; ++i)
        qp::mhv(i, nr, n) = std::complex<float>(static_cast<float>(m[static_cast<std::size_t>(i - 1)].real() * fl),
                                                static_cast<float>(m[static_cast<std::size_t>(i - 1)].imag() * fl));
    return static_cast<float>(qp::nlatti(iph) * perp2);
}

} // namespace detail
} // namespace qm_magnetic_stf
