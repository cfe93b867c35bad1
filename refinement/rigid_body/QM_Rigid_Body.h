// qm_rigid_body: rigid-body phases (Jbt 4).  Atoms are free or belong to
// groups that move as wholes: a group has an origin (fractional), three
// angles theta, phi, chi and, per atom, internal coordinates in the group
// frame (spherical, Cartesian, cylindrical or a Z-matrix); a group may carry
// TLS tensors for its thermal motion (Schomaker & Trueblood, Acta Cryst. B24
// (1968) 63).
//
// Conventions of this module (checked by its tests):
//  - cmat(phase) = Orth_Cr: x_frac = cmat x_cart; fmat its inverse.
//  - An atom of a group lies at x_cart = ract (d sin a cos(rz + chi),
//    d sin a sin(rz + chi), d cos a) relative to the group origin, with
//    ract = Rz(phi) Ry(theta) Rz(chi) and the spherical internal
//    coordinates (d, a, rz); its fractional position is cmat x_cart + cog.
//  - A Cartesian displacement tensor U gives beta = 2 pi^2 cmat U cmat^T,
//    and exp(-2 pi^2 q^T U q) with q = cmat^T H for the reflection vector H
//    of an operator (the transposes matter for oblique axes).
//  - The TLS position vector of an atom is its Cartesian position relative
//    to the libration centre: the group origin, or the centre of mass when
//    the group asks for it (P6 decimals .01): r = x0 - xcm.  An atom of a
//    satellite counts from the reference group's origin (x0 of the atom
//    plus x0 of the satellite's first reference atom), in the centre of
//    mass as in r.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "math/KRSL_Math_3D.h"
#include "model/QM_Globals.h"
#include "text_records/KRSL_Text_Records.h"


namespace qm_rigid_body {

namespace ktr = krsl_text_records;
namespace m3d = krsl_math_3d;

inline constexpr int MAX_GROUPS = 90;
inline constexpr int NATS = quelmark_params::NATS;
inline constexpr int NPHT = quelmark_params::NPHT;
inline constexpr int TLS_BLOCK = 21;

// ---- the group tables of the set-up (rebuilt at every set-up) --------------------------------

inline int ng = 0;      // global number of the last group started
inline int igr_off = 0; // groups of the phases before the current one
inline int nz = 0;      // running count of Z-matrix groups
inline int iz_off = 0;  // Z-matrix groups of the phases before the current one
inline int mpardeb = 109; // last phase parameter taken by a TLS group
inline int irbglabel = 0; // 1 once the banner has been written
inline int mycycle = -1;  // cycle number at which irigid was last cleared
inline bool ort_file = false; // the orientation file has been written in this process
inline constinit ktr::fixed_array1<int, 1, NPHT> ngmax{};  // last group of each phase
inline constinit ktr::fixed_array1<int, 1, NPHT> zmat{};   // Z-matrix groups of each phase
inline constinit ktr::fixed_array1<int, 1, NPHT> irigid{}; // 1: set-up done for the current cycle

// Per atom (run-wide index).
inline constinit ktr::fixed_array1<ktr::fstring<2>, 1, NATS> recg{};
inline constinit ktr::fixed_array1<int, 1, NATS> nume{};
inline constinit ktr::fixed_array1<float, 1, NATS> dist{}, alfa{}, rz{};
inline constinit ktr::fixed_array1<float, 1, NATS> x0{}, y0{}, z0{};
inline constinit ktr::fixed_array1<int, 1, NATS> group_of{}; // global group of a group atom, 0 for a free atom
// The mass of an atom in the centre of mass of group cm_group (0: none).
inline constinit ktr::fixed_array1<float, 1, NATS> cm_mass{};
inline constinit ktr::fixed_array1<int, 1, NATS> cm_group{};

// Per group.
inline constinit ktr::fixed_array1<ktr::fstring<2>, 1, MAX_GROUPS> tobj{};
inline constinit ktr::fixed_array1<int, 0, MAX_GROUPS> iopt{};
inline constinit ktr::fixed_array1<int, 1, MAX_GROUPS> ipg{}, itls{}, igr{}, first_atom{}, tls_block{};
inline constinit ktr::fixed_array2<int, 2, MAX_GROUPS> isat{};
inline constinit ktr::fixed_array1<float, 1, MAX_GROUPS> xth{}, xph{}, chi{}, xmass{};
inline constinit ktr::fixed_array1<m3d::mat3_sp, 1, MAX_GROUPS> xa{}, xap{}, ract{}, drac_thet{}, drac_phi{},
    drac_chi{};
inline constinit ktr::fixed_array1<m3d::vec3_sp, 1, MAX_GROUPS> cog{}, xcm{}, cosat1{}, cosat2{};
inline constinit ktr::fixed_array2<float, 6, MAX_GROUPS> rbgt{}, rbgl{};
inline constinit ktr::fixed_array2<float, 9, MAX_GROUPS> rbgs{};
inline constinit ktr::fixed_array1<int, 1, MAX_GROUPS> poiz{}, natz{};

// ---- molecules (Z-matrix groups) -------------------------------------------------------------

struct simple_molecule {
    ktr::fstring<80> name;
    int natoms = 0;
    bool placed = false;
    bool connectivity_set = false;
    ktr::fstring<1> coordinate_type;
    ktr::fstring<3> thermal_type;
    m3d::vec3_sp centre{};
    m3d::vec3_sp orientation{}; // phi, theta, chi in degrees
    ktr::fixed_array1<float, 1, 6> t_tensor{}, l_tensor{};
    m3d::mat3_sp s_tensor{};
    m3d::mat3_sp euler_matrix{};
    ktr::array1<ktr::fstring<6>> labels{"labels"};
    ktr::array1<ktr::fstring<4>> species{"species"};
    ktr::array2<float> coords{"coords"}; // (3, natoms)
    ktr::array1<float> biso{"biso"}, occ{"occ"};
    ktr::array2<int> conn{"conn"}; // (3, natoms)
};

inline bool err_molec = false;
inline ktr::fstring<132> err_mess_molec;
// One molecule per Z-matrix group of the run.
ktr::fixed_array1<simple_molecule, 1, MAX_GROUPS>& rgb_mol();

// Sized for n atoms (fields cleared); n < 1 frees them, the scalars kept.
void allocate_molecule(simple_molecule& mol, int n);
// The whole record reset, then sized for n atoms.
void init_molecule(simple_molecule& mol, int n);
// The Z-matrix (distance, bond angle, torsion in degrees; conn) to
// Cartesian coordinates in the molecule frame: atom 1 at the origin, atom
// 2 on +x, atom 3 in the xy plane at positive y; an atom from 4 on with a
// zero reference keeps its triple as Cartesian values.  Fewer than three
// atoms: err_molec set, the record unchanged, 0 returned.  A reference that
// names no earlier atom, three references that are not three atoms, a
// distance of 0 to the first reference or references on one line (no
// plane for the torsion): err_molec set with the atom's label, the number
// of that atom returned (the record then partly converted).  0 on success.
int zmatrix_to_cartesian(simple_molecule& mol);
// One atom from its triple (d, a, t) and its three references; false
// (xi not set) when coincident or collinear references give no frame and
// the atom is not on their line.
bool get_cartesian_from_z(const m3d::vec3_sp& z, m3d::vec3_sp& xi, const m3d::vec3_sp& xj, const m3d::vec3_sp& xk,
                          const m3d::vec3_sp& xl);
// The triple of the atom at xi with references xj, xk, xn; a torsion within
// 0.001 of -180 is given as 180.
void get_z_from_cartesian(m3d::vec3_sp& z, const m3d::vec3_sp& xi, const m3d::vec3_sp& xj, const m3d::vec3_sp& xk,
                          const m3d::vec3_sp& xn);
// The connectivity of a Cartesian molecule from its distances: bonds
// within [dmin, dmax] (two atoms labelled "H" never bonded); each atom's
// references are earlier atoms (nearest bonded, then its bonded
// neighbours); a zero reference sets err_molec.  Only conn is written.
void create_connectivity_cartesian(simple_molecule& mol, float dmin = 0.6f, float dmax = 3.0f);
// A Cartesian molecule (at least three atoms) to its Z-matrix, with a new
// centre and orientation that leave every atom where it was in the crystal
// (orth_cr the orthonormal-to-crystal matrix of the cell); the
// connectivity is built when not set.  Failures: err_molec, the record
// left Cartesian.
void cartesian_to_zmatrix(simple_molecule& mol, const m3d::mat3_sp& orth_cr, float dmin = 0.6f, float dmax = 3.0f);
// The report of a molecule on a unit: its kind, centre, orientation,
// tensors, atoms and, for Cartesian and fractional molecules, the
// geometrical centre of the atoms other than "ZE" (divided by the atoms
// summed).
void write_molecule(const simple_molecule& mol, int unit = 6);
// Cartesian coordinates to fractional ones, centre + O (E c).
void cartesian_to_fractional(simple_molecule& mol, const m3d::mat3_sp& orth_cr);
// The molecules of the Z-matrix groups of phase iph placed in the crystal:
// P1-P3 of their atoms and x0, y0, z0, dist, alfa, rz of the tables.  A
// molecule of fewer than three atoms stops the run.
void init_rgb(int iph);

// ---- the set-up ----------------------------------------------------------------------------

// The species part (before the first digit or colon) and the number of a
// label; no digit: number 0.
void get_info(std::string_view label, ktr::fstring<2>& species, int& number);
// Atomic mass of a two-character symbol (upper-cased in place); error 1
// when not in the table (mass unchanged).
void get_atomic_mass(ktr::fstring<2>& symbol, float& mass, int& error);
// The rotation Rz(phi) Ry(theta) and Rz(chi), their product and the
// derivatives of the product by theta, phi, chi (radians).
void group_rotations(float theta, float phi, float chi_angle, m3d::mat3_sp& xa_m, m3d::mat3_sp& xap_m,
                     m3d::mat3_sp& ract_m, m3d::mat3_sp& d_thet, m3d::mat3_sp& d_phi, m3d::mat3_sp& d_chi);
// The groups of the phases before iph (the last group number of the
// nearest earlier rigid-body phase; a phase without groups adds none).
int group_offset(int iph);
// The full set-up of phase iph (pattern ipat for the TLS tensors) and the
// reduced one of the kernel without derivatives.
void first(int ipat, int iph, int nat, int offset);
void first_nd(int iph, int nat, int offset);

// The report of the set-up of phase iph (QM_Rigid_Body_Listing.cpp): the
// banner once per process, the phase header when a group asks for its
// listing (header), the groups of negative option with their atoms and TLS
// tensors, and the one-time conversion of the Uij of free atoms with P7 = 1
// into betas (P7 := 0 after).  The control-file option idum is left as it
// is.
void setup_report(int iph, int nat, int offset, bool header);
// Uij (slots 13-18, Cartesian) of atom a into beta = 2 pi^2 cmat U cmat^T.
void convert_uij(int iph, int a);
// The principal axes of the T and L tensors of group g on the listing.
void diag_tl(int g);

// ---- the structure factor ------------------------------------------------------------------

// U = T + A L A^T + A S + S^T A^T for the position r (Cartesian, A), with
// T, L (6: 11 22 33 12 13 23) and S (9: 11 22 33 12 13 23 21 31 32).
m3d::mat3_sp tls_u(const float* t, const float* l, const float* s, const m3d::vec3_sp& r);
// dU/dp_k of the 21 TLS parameters at r (U is linear in them).
void tls_u_derivatives(const m3d::vec3_sp& r, std::array<m3d::mat3_sp, 21>& du);
// dU/dp_k of the 21 TLS parameters as they are refined: S22 follows S11
// and S33 (S22 = -(S11 + S33), the trace of S that the data do not
// determine), so that S11 and S33 carry its term and S22 none, as in the
// derivatives of the structure factor.
void tls_refined_u_derivatives(const m3d::vec3_sp& r, std::array<m3d::mat3_sp, 21>& du);
// DT(k) = -2 pi^2 d(q^T U q)/dp_k for the 21 TLS parameters, q = cmat^T H.
void get_tls_derivatives(const m3d::vec3_sp& h, const m3d::mat3_sp& c, float x, float y, float z,
                         ktr::fixed_array1<float, 1, 21>& dt);
// beta = 2 pi^2 cmat U cmat^T (beta11 22 33 12 13 23 of exp(-h^T beta h)).
ktr::fixed_array1<float, 1, 6> beta_from_u(const m3d::mat3_sp& u, const m3d::mat3_sp& c);

// The TLS displacement that the structure factor gives atom g (run-wide
// index) of a rigid-body phase, from the tables of the last full set-up:
// for an atom of a TLS group or of a satellite of one, its TLS group, the
// first phase parameter of the group's 21 tensors less one (the T11 of the
// group is parameter block + 1), its TLS position vector r and U =
// tls_u(T, L, S, r), Cartesian, in A^2 (its isotropic B, applied apart, not
// included).  group 0 for any other atom, and for every atom after the
// reduced set-up (whose structure factor has no TLS term).
struct tls_atom_type {
    int group = 0;
    int block = 0;
    m3d::vec3_sp r{};
    m3d::mat3_sp u{};
};
tls_atom_type tls_atom(int g);

// F^2 (times nlatti) of reflection nr of pattern n for rigid-body phase iph
// (the argument list of qm_structure_factors::stfac), with the derivatives
// of every refined atom, group and TLS parameter added into deriv unless
// final_calc.
void strmod(int n, int nr, int iph, int nsym, int natom, int offset, int icent, const m3d::vec3_sp& h, float s2,
            float& f2, bool final_calc = false);
// The same without derivatives, TLS or object form factors.
void strmod_nd(int n, int nr, int iph, int nsym, int natom, int offset, int icent, const m3d::vec3_sp& h, float s2,
               float& f2);

} // namespace qm_rigid_body
