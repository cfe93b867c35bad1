// qm_magnetic_stf: the magnetic structure factor of one reflection of a
// magnetic phase in a pattern, for the descriptions of the moments by their
// Fourier coefficients (calmag) and by the basis functions of irreducible
// representations (calmag_bas), each with a twin that forms no derivative
// (calmag_nd, calmag_basnd).
//
// Every kernel returns the magnetic intensity factor |M_perp|^2 times nlatti,
//   M = p c sum_atoms w sum_g R_g S e^{2 pi i phi_g},   p = 0.2695420086 (r_0 gamma / 2, 10^-12 cm per mu_B),
//   |M_perp|^2 = |M|^2 - (M.Q)^2 / Q^2,                 |Q|^2 = 4 s^2,
// with M along the unit vectors of the cell axes (the metric G of the unit
// vectors: 1 on the diagonal, the cosines of the cell angles off it),
// stores M times flat in mhv(1:3, reflection, pattern), and (the kernels with
// derivatives) adds nlatti a(atom, j) dI/dp into deriv(lp(atom, j)) for every
// refined atom parameter.  The magnetic matrices R_g (integer matrices of
// the rotation table acting on components along the lattice vectors) are
// turned into matrices on the components along unit vectors, a_k R_km / a_m,
// so that a matrix that mixes axes of different lengths is still exact.
//
// One argument list serves all four kernels (the calls of the least-squares
// engine, the integrated intensities and the global optimisation):
// pattern, reflection, phase, operators (mltg), atoms, offset of the phase's
// atoms, centric flag (icet), h (hkl plus k), s^2 = (sin theta / lambda)^2,
// out intensity, and the optional arguments of magnetic_options.  The twins
// take the upper end of the phase's block before the reflection: their
// form factors are the table form_factor_table fills, and their k number is
// always ihkl(reflection, pattern).
#pragma once

#include <array>
#include <complex>
#include <optional>

#include "math/KRSL_Math_3D.h"

namespace qm_magnetic_stf {

// The optional arguments: a powder pattern passes none.
struct magnetic_options {
    bool conjugate = false;                          // the other chirality domain
    const krsl_math_3d::mat3_i* domain = nullptr;    // domain matrix M (lattice coordinates)
    const krsl_math_3d::vec3_sp* translation = nullptr; // domain translation t_D, with domain only
    char twin = 'N';                                 // 'T': M acts on the reflection, not the moments
    std::optional<int> k_number;                     // else ihkl(reflection, pattern)
};

// The magnetic prefactor p (in 10^-12 cm per Bohr magneton) and its half,
// taken by a nuclear-and-magnetic phase whose centric sum doubles the cosines.
inline constexpr float magnetic_prefactor = 0.2695420086f;
inline constexpr float magnetic_prefactor_half = 0.134771f;

// Fourier coefficients of the moments (atom columns 6-8 real part, 9-11
// imaginary part, 12 MagPh in cycles, 13-18 betas; Cartesian components
// along the unit vectors of the cell axes for jbt 1 and 10, modulus and
// polar angles in degrees for jbt -1 and -10).
void calmag(int n, int nr, int iph, int nsym, int natom, int offset, int icent, const krsl_math_3d::vec3_sp& h,
            float s2, float& f2m, const magnetic_options& opt = {});
void calmag_nd(int n, int first, int nr, int iph, int nsym, int natom, int offset, int icent,
               const krsl_math_3d::vec3_sp& h, float s2, float& f2m, const magnetic_options& opt = {});

// Basis functions (atom columns 6-11 C1..C6, 12 MagPh, 13-15 C7..C9).
void calmag_bas(int n, int nr, int iph, int nsym, int natom, int offset, int icent, const krsl_math_3d::vec3_sp& h,
                float s2, float& f2m, const magnetic_options& opt = {});
void calmag_basnd(int n, int first, int nr, int iph, int nsym, int natom, int offset, int icent,
                  const krsl_math_3d::vec3_sp& h, float s2, float& f2m, const magnetic_options& opt = {});

// Helices in real space (Hel = 2; atom columns 6 Mr, 7 Mi, 8 Chi, 9 Phi,
// 10 Theta in degrees, 12 MagPh, 13-18 betas): the Fourier component
// (Mr R e_x + i Mi R e_y) / 2, R = Rz(Phi) Ry(Theta) Rz(Chi).  With
// `interaction` the magnetic interaction vector M_perp of the reflection
// (real and imaginary part along a, then along b, then along c).
void calmag_helix(int n, int nr, int iph, int nsym, int natom, int offset, int icent, const krsl_math_3d::vec3_sp& h,
                  float s2, float& f2m, const magnetic_options& opt = {}, std::array<float, 6>* interaction = nullptr);

// The conical spiral (jbt 5 and -5; atom columns 6 moment, 7 cone angle,
// 8 MagPh in cycles, 9 and 10 of the first atom the azimuth and polar angle
// of the cone axis in degrees): every atom of the phase, no operators.  hkl
// the integer indices, h = hkl + k.
void magmod(int n, int nr, int iph, int natom, int offset, const krsl_math_3d::vec3_i& hkl,
            const krsl_math_3d::vec3_sp& h, float s2, float& f2m, std::optional<int> k_number = std::nullopt);

// The indices h, k, l of reflection nr of pattern n from its packed code.
krsl_math_3d::vec3_i reflection_indices(int nr, int n);

// The magnetic interaction vector M - (M.e) e of a magnetic structure factor
// M (three complex components along the unit vectors of the cell axes of
// phase iph) for the scattering vector q (reciprocal-lattice units) scaled
// to unit length by `scale` (1 / |q|): real and imaginary part along a,
// then along b, then along c.
std::array<float, 6> interaction_vector(int iph, const std::array<std::complex<double>, 3>& m,
                                        const std::array<double, 3>& q, double scale);

// The form-factor table of the twins: column 2 of the table of qm_sim_anl,
// row (first - nr) natom + i = look_scatt::magnetic_form_factor of atom
// offset + i at s2, i = 1 .. natom (first the upper end of the phase's block, at or above
// nr).  The rows must lie within the table: false (nothing written) when
// they do not.
bool form_factor_table(int n, int first, int nr, int natom, int offset, float s2);

} // namespace qm_magnetic_stf
