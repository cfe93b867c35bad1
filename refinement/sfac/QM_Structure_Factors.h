// qm_structure_factors: the nuclear structure factor of one reflection of a
// phase in a pattern, summed over the atoms of the phase and the reduced
// operators of its space group, with the derivatives of F^2 by every refined
// atom parameter (coordinates, B, occupancy, beta_ij).
//
// F(h) = flat * sum_atoms (f' + i f'') o T_iso sum_ops T_aniso exp(2 pi i (H.x + h.t)),
// H = R^T h; with the inversion at the origin (icet = 2) only the cosines are
// summed.  A powder reflection takes the Friedel mean
// (|F(h)|^2 + |F(-h)|^2) / 2; a single-crystal list (|Irf| = 4) or an
// integrated-intensity pattern takes |F(h)|^2, unless |ipow| >= 2.
//
// Atom slots of xl/lp/a read: 1..3 x, y, z; 4 B (A^2); 5 occupancy as given;
// 13..18 beta11, beta22, beta33, beta12, beta13, beta23; 19..80 the
// parameters of an object (a negative species), whose form factor
// (QM_Structure_Factors_Objects.h) multiplies each operator term with the
// reflection vector H of that operator.
#pragma once

#include <array>
#include <cmath>
#include <vector>
#include "math/KRSL_Math_3D.h"
#include "sfac/QM_Structure_Factors_Objects.h"

namespace qm_structure_factors {

// F^2 (times nlatti) of reflection nr of pattern n for phase iph: nsym
// operators (mltg), natom atoms after offset atoms of the earlier phases,
// icent the centrosymmetry indicator (icet), h the indices, s2 =
// (sin theta/lambda)^2.  Writes asfa, bsfa (unless Irf is 3 or -4, whose
// stored values are added), phasen when a Fourier or parameter file asks
// for it, and adds the derivatives into deriv when parameters are refined.
// With final_calc the anomalous terms are left out and no derivative is
// formed (the final calculation).
//
// The derivatives of the Friedel mean leave out the products that hold the
// imaginary part of an object's form factor: exact for atoms, f'' included.
//
// Each atom uses the operators In..Fin of its atom line (isap(1..2, atom)),
// all nsym when either is 0; a range reaching outside 1..nsym keeps the
// operators of the list inside it.
void stfac(int n, int nr, int iph, int nsym, int natom, int offset, int icent,
           const krsl_math_3d::vec3_sp& h, float s2, float& f2, bool final_calc = false);

// The optional arguments of the structure factor in a magnetic group: the
// matrix and translation of a domain or twin, its twin marker ('T': the
// matrix acts on the indices), and the switch that takes f'' as 0 and
// forms no derivative.
struct shubnikov_options {
    const krsl_math_3d::mat3_i* domain = nullptr;
    const krsl_math_3d::vec3_sp* translation = nullptr;
    char twin = 'N';
    bool no_anomalous = false;
};

// The nuclear and magnetic F^2 of reflection nr of pattern n for phase iph
// whose symmetry is the magnetic space group mspg(iph) (jbt 10: moments
// along the unit vectors of a, b, c in xl 6..8; -10: modulus, azimuth and
// polar angle in degrees): both summed over the full operator list of the
// group (centrings, anti-translations and the inversion included), so that
// the nuclear and magnetic selection rules come out of the sums,
//   F_N = sum_atoms f o T sum_g D_g e^{2 pi i (h.t_g + H_g.x)},
//   M   = sum_atoms p o T f_m sum_g D_g e^{2 pi i (...)} M_g m  (M_g with time inversion),
// F^2_M = |M_perp|^2 (p = 0.26954200863838196).  By the class ihkl of the
// reflection (0 nuclear, 1 magnetic, 2 both) and mag_only: without a nuclear
// part F^2_N = 0 and asfa, bsfa, phasen are kept; without a magnetic part
// F^2_M = 0 and mhv = 0.  mhv receives the full-list vector (no factor).
// stfac_shub adds the derivatives of both (nuclear by the sign of the
// multiplier, as stfac; magnetic by the multiplier) with respect to the atom
// parameters as stored in xl, domains included; stfac_shub_nd none.
void stfac_shub(int n, int nr, int iph, int natom, int offset, int icent, const krsl_math_3d::vec3_sp& h, float s2,
                float& f2n, float& f2m, const shubnikov_options& opt = {});
void stfac_shub_nd(int n, int nr, int iph, int natom, int offset, int icent, const krsl_math_3d::vec3_sp& h, float s2,
                   float& f2n, float& f2m, const shubnikov_options& opt = {});

// F^2 of a phase described by displacive (and occupational) symmetry modes
// (Jbt 6): stfac with the positions and occupancies of the modes
// (QM_Structure_Factors_Modes.h), the derivatives by a coordinate or
// occupancy that is not refined itself passed on to the amplitudes that
// move it (each by the sign of its code).
void stfac_modes(int n, int nr, int iph, int nsym, int natom, int offset, int icent, const krsl_math_3d::vec3_sp& h,
                 float s2, float& f2);

namespace detail {
// The anisotropic temperature factor of an atom at the vector H = h R of
// one operator, T = exp(-(b11 H1^2 + b22 H2^2 + b33 H3^2 + 2 b12 H1 H2 +
// 2 b13 H1 H3 + 2 b23 H2 H3)), the betas b in the order of the atom slots
// 13 .. 18 (Willis and Pryor, Thermal Vibrations in Crystallography, 1975,
// sec. 4.2), and the relative derivatives dT/db / T of the six betas:
// -H_i^2 for b_ii and -2 H_i H_j for b_ij.  The double-precision kernels
// (the magnetic ones and that of the magnetic groups) share them.
inline double anisotropic_factor(const std::array<double, 6>& b, const std::array<double, 3>& q) {
    return std::exp(-(b[0] * q[0] * q[0] + b[1] * q[1] * q[1] + b[2] * q[2] * q[2] +
                      2.0 * (b[3] * q[0] * q[1] + b[4] * q[0] * q[2] + b[5] * q[1] * q[2])));
}
inline std::array<double, 6> anisotropic_gradient(const std::array<double, 3>& q) {
    return {-q[0] * q[0], -q[1] * q[1], -q[2] * q[2], -2.0 * q[0] * q[1], -2.0 * q[0] * q[2], -2.0 * q[1] * q[2]};
}
// The six betas of global atom g (slots 13 .. 18).
std::array<double, 6> atom_betas(int g);
// Whether one of them is refined (a derivative wanted).
bool betas_refined(int g);
// Where the magnetic-group kernel takes its structure: the atom records
// (stfac_shub) or the mode tables (the symmetry-mode phases); the form of
// the nuclear F^2 (|F(h)|^2 when exact, else the Friedel mean); for the
// twins without derivatives the scattering factors of the table of
// qm_sim_anl (column 1 nuclear, 2 magnetic; row (table_first - nr) natom
// + i, table_first the upper end of the block the table was built from).
struct group_source {
    bool modes = false;
    bool exact = false;
    bool table = false;
    int table_first = 0;
};
template <bool Derivs>
void group_kernel(int n, int nr, int iph, int natom, int offset, int icent, const krsl_math_3d::vec3_sp& h, float s2,
                  float& f2n, float& f2m, const shubnikov_options& opt, const group_source& src);
// stfac, the positions and occupancies taken from the mode tables when
// modes is set.
void nuclear_kernel(int n, int nr, int iph, int nsym, int natom, int offset, int icent,
                    const krsl_math_3d::vec3_sp& h, float s2, float& f2, bool final_calc, bool modes);
// The scattering factor f (with f') and f'' of global atom g in pattern n.
void scattering_factor(int n, int iph, int g, float s2, bool final_calc, float& f, float& fpp);
// The reflection's stored A and B (asfa, bsfa over flat) added to the sums
// when Irf of the phase in the pattern is 3 or -4 (a fixed part: A, B, a1,
// b1); otherwise flat A and flat B stored with the reflection.
void fixed_part(int n, int nr, int iph, double& aa, double& bb, double& a1, double& b1);
// Derivative sums (D_Cr, D_Ci, D_Sr, D_Si) of the four operator sums of one
// object atom by its form-factor slots 19..80, and the refined slots among
// them; a kernel keeps a store of them, entries 0 .. used - 1 taken in a call.
inline constexpr int first_object_slot = 19, last_object_slot = 80;
struct object_sums {
    std::array<std::array<float, 4>, last_object_slot - first_object_slot + 1> d{};
    std::vector<int> slots;
};
// The next entry of the store for object atom g, cleared, with its refined
// slots; nullptr (and used unchanged) when it refines none.
object_sums* object_entry(std::vector<object_sums>& store, std::size_t& used, int g);
} // namespace detail

} // namespace qm_structure_factors
