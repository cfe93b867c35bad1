// qm_magnetic_stf, the pieces the kernels share: the frame of one reflection
// (reflection vector, propagation-vector factor and signs, operators), the
// choice of the atoms that carry the reflection's propagation vector, the
// magnetic matrices on unit-vector components, and the intensity factor
// |M_perp|^2 with its gradient.
#pragma once

#include <array>
#include <complex>
#include <vector>

#include "magnetic/QM_Magnetic_Stf.h"

namespace qm_magnetic_stf::detail {

using vec3d = std::array<double, 3>;
using mat3d = std::array<vec3d, 3>; // m[i][j], row i
using cvec3 = std::array<std::complex<double>, 3>;

inline constexpr double twopi = 6.283185307179586;
inline constexpr double deg = 0.017453292519943295;

// One reflection of one phase: what steps 1, 2 and 4 of the common rules make.
struct reflection_frame {
    vec3d hp{};          // h' (h, or h M with the twin marker "T")
    double c = 1.0;      // 1/2 for a propagation vector not equivalent to -k
    int sigma = -1;      // +1 for a reflection of an appended -k
    int sigc = 1;        // -1 under the conjugation flag
    int kr = 0;          // k number of the reflection
    int nops = 0;        // operators summed
    int icent = 1;       // centric flag used
    vec3d side{}, cosang{};
    double s2 = 0.0;
    std::vector<vec3d> hg;     // H_g = h' R_g
    std::vector<vec3d> hpos;   // the weights of the position derivatives: H_g, or H_g M with a translation
    std::vector<double> ht;    // h'.t_g (0 for g = 1)
};

// The frame of reflection nr of pattern n for phase iph (nsym operators of
// spgr, at most those the group holds).
void make_frame(reflection_frame& f, int n, int nr, int iph, int nsym, int icent, const krsl_math_3d::vec3_sp& h,
                float s2, const magnetic_options& opt, std::optional<int> k_number);

// Whether global atom g adds to a reflection of k number kr of phase iph.
bool atom_contributes(int iph, int g, int kr);

// The position of global atom g, x' = M x + t_D with a domain translation.
vec3d atom_position(int g, const magnetic_options& opt);

// The rotation-table matrix of a signed row number (0 the zero matrix).
mat3d table_matrix(int signed_row);

// a_k R_km / a_m: a matrix on lattice-vector components acting on unit-vector
// components; with a domain matrix D (and no twin marker) R D is used.
mat3d unit_matrix(const mat3d& r, const vec3d& side, const magnetic_options& opt);

// |M_perp|^2 of M (unit-vector components) for the frame's h' and cell, the
// imaginary part included when with_im; the gradients d/dRe M and d/dIm M.
double perpendicular_square(const reflection_frame& f, const cvec3& m, bool with_im, vec3d& dre, vec3d& dim);

// The prefactor of a phase: p, or p/2 for |jbt| = 10 with a centric sum.
double prefactor(int iph, int icent);

// The phase kinds whose centre of symmetry may carry time inversion
// (inv_temp -1 at the first operator after the reduced list), which the
// kernels then sum as an acentric phase: |jbt| 10 in every kernel, and the
// modulated description |jbt| 15 in the twins without derivatives (twin
// true) only.
bool anti_centre_kind(int iph, bool twin);

// The derivatives are wanted for this phase in this run.
bool derivatives_wanted(int iph);

// Stores M times flat in mhv and returns the intensity factor times nlatti.
float finish(int n, int nr, int iph, const cvec3& m, double perp2);

// The form factor of atom i (1 .. natom) of a twin: column 2 of the table of
// qm_sim_anl, row (first - nr) natom + i.
float table_form_factor(int first, int nr, int natom, int i);

inline vec3d matvec(const mat3d& m, const vec3d& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}
inline void add_scaled(mat3d& acc, const mat3d& m, double s) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) acc[i][j] += s * m[i][j];
}

} // namespace qm_magnetic_stf::detail
