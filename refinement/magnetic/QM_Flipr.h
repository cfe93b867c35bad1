// qm_flipr: magnetic form factors of atoms described by a model of their
// magnetisation density, and the magnetisation-density structure factor of
// a phase.
//
// Models, by the atom's chemical type (exact four characters):
//   DIPO one p orbital, QUAD one d orbital, HXAP one f orbital (columns 19
//        Occ, 20 the first amplitude, then amplitude and phase (degrees) of
//        each further real orbital, last Zeff: 25, 29, 33);
//   DISP an s-p hybrid orbital (19 Occ, 20..26 amplitudes and phases of
//        p(11+), p(11-), p(10+), s, 27 Zeff(p), 28 Zeff(s));
//   MULT a multipole expansion with Slater radial densities (19..50);
//   MPOL a radial expansion in the tabulated <j0>..<j6> (19..22).
// The radial function of the orbital models is chosen by the radial code of
// the atom's density record den_nlm(sp_pointers(atom)): 0 <= c <= l the
// tabulated integrals of the atom's magnetic species, c < 0 a Slater
// function r^n exp(-zeta r) with n = -c, c > l a hydrogen-like function with
// n = c.  The form factor of an orbital density |sum_k c_k Y_k|^2 R(r)^2 is
//   f(Q) = 4 pi Occ sum_L i^L <j_L(Q)> sum_M D(L, M) Y(L, M)(u),
// D(L, M) = sum_jk c_j c_k* G(j, k, LM) with the Gaunt coefficients G of
// the real harmonics (integral of the product of three), computed once by
// quadrature of the library's harmonics.  The dispatcher multiplies every
// form factor and derivative by the magnetic scattering length per Bohr
// magneton, 0.2695420086.
//
// Derivative tables are indexed by the atom's parameter column (element k
// is the derivative by xl(atom, k)).  Module-level working storage: not
// reentrant.
#pragma once

#include <complex>
#include <string>
#include <string_view>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "math/KRSL_Math_3D.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"

namespace qm_flipr {

using ff_table = krsl_text_records::fixed_array1<float, 1, 80>;
using radial_table = krsl_text_records::vec_view<float>;

inline constexpr float mag_length = 0.2695420086f; // magnetic scattering length per Bohr magneton (10^-12 cm)
inline constexpr float bohr_radius = 0.52917725f;  // Angstrom

// ---- radial integrals <j_L> = integral r^2 R(r)^2 j_L(Q r) dr, L = 0, 2, .. ---------------------

// Element k of irj, dirj holds L = 2(k - 1).  Both are cleared first.
// The tabulated integrals of magnetic species ispec of pattern ipat at s2 =
// (sin theta/lambda)^2 (groups of seven coefficients in ac; L > 0 times s2);
// dirj stays 0.
void irj_itb(int ipat, int ispec, float s2, radial_table irj, radial_table dirj);
// Normalised Slater function r^n exp(-zeta r): L = 0, 2, .., 2(lmax/2), with
// the derivatives by zeta.
void irj_slater(int n, int lmax, float zeta, float q, radial_table irj, radial_table dirj);
// Normalised hydrogen-like function (n, l) of effective charge zeff, with
// the derivatives by zeff.  l >= n, l < 0 or zeff <= 0 stop the run.
void irj_hydrog(int n, int l, int lmax, float zeff, float q, radial_table irj, radial_table dirj);
// Cross integral <j_1> = integral r^2 R_ns R_np j_1(Q r) dr of the
// hydrogen-like ns and np functions: irj(1), dirj(1) by zeff_p, dirj(2) by
// zeff_s.  n < 2 or a non-positive charge stop the run.
void irj_sp(int n, float zeff_p, float zeff_s, float q, radial_table irj, radial_table dirj);

// ---- Gaunt coefficients of the real harmonics --------------------------------------------------

// Integral over the unit sphere of Y(l1, m1, p1) Y(l2, m2, p2) Y(l3, m3, p3)
// (the library's real harmonics, type p > 0 cosine, otherwise sine) for
// degrees up to 6; computed by quadrature at first use.
float gaunt(int l1, int m1, int p1, int l2, int m2, int p2, int l3, int m3, int p3);

// ---- models ------------------------------------------------------------------------------------

// Orbital models of one shell l = 1 (DIPO), 2 (QUAD), 3 (HXAP): fr the
// form factor without the scattering length, fi = 0; the phases of the
// atom are reduced modulo 360 (sign kept) and written back.  A zero
// amplitude vector writes "Zero norm of an orbital, nothing is calculated"
// to the console and gives 0.
void dipo_ffactor(int ipat, int iat, float s2, const krsl_math_3d::vec3_sp& u, float& fr, float& fi,
                  ff_table* dfr = nullptr, ff_table* dfi = nullptr);
void quad_ffactor(int ipat, int iat, float s2, const krsl_math_3d::vec3_sp& u, float& fr, float& fi,
                  ff_table* dfr = nullptr, ff_table* dfi = nullptr);
void hxap_ffactor(int ipat, int iat, float s2, const krsl_math_3d::vec3_sp& u, float& fr, float& fi,
                  ff_table* dfr = nullptr, ff_table* dfi = nullptr);
// s-p hybrid orbital: the s-p cross density gives the imaginary part.
void disp_ffactor(int iat, float s2, const krsl_math_3d::vec3_sp& u, float& fr, float& fi, ff_table* dfr = nullptr,
                  ff_table* dfi = nullptr);
// Multipole expansion: even orders real, odd orders imaginary.
void mult_ffactor(int iat, float s2, const krsl_math_3d::vec3_sp& u, float& fr, float& fi, ff_table* dfr = nullptr,
                  ff_table* dfi = nullptr);
// Radial expansion: fr = 0.2695420086 sum_k xl(iat, 19 + k) <j_2k>, fi = 0
// (the scattering length included); ispec the atom's magnetic species.
void mpol_ffactor(int ipat, int ispec, int iat, float s2, float& fr, float& fi, ff_table* dfr = nullptr,
                  ff_table* dfi = nullptr);

// The form factor of the model atom iat by its type, times the scattering
// length; derivatives of unrefined columns 19..32 cleared.  A type that
// names no model leaves fr, fi as given (times the scattering length) and
// the tables cleared.  u: the direction of the scattering vector in the
// atom's local frame.
void mag_ffactor(int ipat, int iat, float s2, const krsl_math_3d::vec3_sp& u, float& fr, float& fi,
                 ff_table* dfr = nullptr, ff_table* dfi = nullptr);

// True for the types with a model routine (DIPO QUAD HXAP DISP MULT MPOL).
bool model_type(const krsl_text_records::fstring<4>& t);

// What makes the model of atom a of phase iph unusable (in a model phase):
// an OCTU atom (a type without a model), a hydrogen-like quantum number or
// effective charge, a Slater exponent or power that gives no normalised
// radial function, a tabulated radial function of an ion that the magnetic
// form-factor table lacks or lacks the orders of.  text is empty for a
// sound model; why is the line that ends a run on it.
struct model_fault {
    std::string text;
    const char* why = nullptr;
};
model_fault model_record_fault(int iph, int a);
// Checks the model atoms of phase iph before the first cycle: the faults of
// model_record_fault and (with a pattern ipat >= 1) the magnetic species that
// tabulated radial integrals need stop the run with a message that names
// the atom and the phase.
void check_model_atoms(int iph, int ipat = 0);

// The frame line of a density record given by atoms, "Ia Ip Atom1 Atom2
// Atom3 Atom4": axis Ia of the local frame along Atom1 -> Atom2, axis Ip
// in the plane of that step and Atom3 -> Atom4, the third axis completing a
// right-handed frame.  i1, i2 the two axis numbers, atom the four atoms
// (run-wide numbers among the natom(iph) atoms after n_before).  fault is
// empty when the line names two different axes 1 to 3 and four atoms of
// the phase whose two steps are neither null nor parallel (a linear map of
// the fractional steps: the cell does not change that); otherwise it says
// what is wrong.
struct frame_atoms_type {
    int i1 = 0, i2 = 0;
    int atom[4] = {0, 0, 0, 0};
    std::string fault;
};
frame_atoms_type frame_atoms(int n_before, int iph, std::string_view line);

// The form factor of model atom a in pattern i at s2 along the first axis
// of its local frame (the set-up listing): f1 the real, f2 the imaginary
// part, scattering length included.
void setup_form_factor(int i, int a, float s2, float& f1, float& f2);

// ---- magnetisation-density structure factor ---------------------------------------------------

// Fourier coefficient of the magnetisation density of phase iph (natom atoms
// after offset) for the reflection h, in Bohr magnetons: cmag(1) modulus,
// cmag(2) phase in radians (0 .. 2 pi; kept from the entry value when |F|
// is too small to give one), fm (when given) the real and imaginary parts.
void mag_str(int ipat, int iph, int nsym, int natom, int offset, int icent, const krsl_math_3d::vec3_sp& h, float s2,
             krsl_text_records::fixed_array1<float, 1, 2>& cmag,
             krsl_text_records::fixed_array1<float, 1, 2>* fm = nullptr);

// ---- terms shared by the sums over the atoms and operators of a phase ---------------------------

namespace detail {

// The rotation L to the local frame of model atom iat (its density record,
// stored by columns); the identity when the atom has no record.
krsl_math_3d::mat3_sp local_rotation(int iat);
// The term of atom iat for operator (R, t) of its phase: the equivalent
// indices H = h R, the phase 2 pi (H.x + h.t) and the anisotropic factor
// exp(-H^T beta H) of the betas in columns 13..18.
struct operator_term {
    krsl_math_3d::vec3_sp hh;
    float phase = 0, ta = 1;
};
operator_term operator_term_of(int iat, const krsl_crystallographic_symmetry::sym_oper_type& op,
                               const krsl_math_3d::vec3_sp& h);
// The direction in the local frame L of the equivalent reflection H of an
// operator: v = L e(H), e the Cartesian unit vector of H in the cell (the
// equivalent atom at R x + t carries rho(R_c^-1 r), whose transform at e(h)
// is that of rho at R_c^T e(h) = e(h R)).
krsl_math_3d::vec3_sp local_direction(const krsl_math_3d::mat3_sp& lr, const krsl_math_3d::vec3_sp& hh,
                                      const krsl_crystal_metrics::crystal_cell_type& cell);
// What the form factor f of an equivalent atom adds at the phase angle of
// its operator: f e^{i phase} with every operator summed (icent 1), and
// with the centre of symmetry at the origin implied (icent 2) the pair of
// the operator and its inverted partner, f e^{i phase} + f* e^{-i phase}
// = 2 Re(f e^{i phase}), of which the factor 2 is in the cell factor
// N_lat icent / ocf.  The partner's form factor is the conjugate, f(-Q) =
// f(Q)*, the magnetisation density being real: the odd orders of an atom
// at a site without inversion (imaginary parts) then enter as -Im f sin.
std::complex<double> operator_weight(std::complex<double> f, double phase, int icent);

} // namespace detail

} // namespace qm_flipr
