// krsl_geometry_calc: interatomic geometry of a crystal structure.
//
//  - distances between fractional, Cartesian or spherical points, angles
//    between vectors (with or without a metric), dihedral angles, the
//    reduction of angles and coordinates (KRSL_Geometry_Calc.cpp);
//  - elementary rotations, Euler angles (z-y-z) and the angles of a
//    four-circle cradle, the frame of three points, the rotation moving one
//    vector onto another, the angle and axis of a rotation (_Rotations);
//  - distances, bond angles and torsion angles with their standard
//    deviations, positions and their deviations through an operator (_Sigma);
//  - the coordination record coord_info, the neighbour search over
//    operators and lattice translations and its silent fillers (_Coord);
//  - the full search with standard deviations calc_dist_angle_sigma, its
//    listing, the restraint help file and the CIF geometry loops (_Dist_Angle);
//  - point lists, orbits within a point list and the content of another cell
//    built on the same lattice (_Points).
//
// Conventions.  Reals are single precision unless a routine says double;
// distances in the length unit of the cell (angstrom), angles in degrees
// except where a routine says radians (the rotation routines take and give
// radians unless their angle code begins with "D" or "d").  A 3x3 matrix
// acts on column vectors; fractional vectors become Cartesian through the
// cell's Cr_Orth_cel.  Failures are reported through the module's error pair
// (err_geom, err_geom_mess), never thrown; which routines clear it first is
// said at each of them.  The module state (coord_info, the error pair) is
// shared by all routines: one call at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "crystal/KRSL_Atom_TypeDef.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "math/KRSL_Math_3D.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"

namespace krsl_geometry_calc {

using krsl_atom_typedef::atom_list_type;
using krsl_crystal_metrics::crystal_cell_type;
using krsl_crystal_metrics::orth_derivatives;
using krsl_crystallographic_symmetry::space_group_type;
using krsl_math_3d::mat3_i;
using krsl_math_3d::mat3_sp;
using krsl_math_3d::vec3_dp;
using krsl_math_3d::vec3_sp;
using krsl_text_records::array1;
using krsl_text_records::array2;
using krsl_text_records::array3;
using krsl_text_records::cmat_view;
using krsl_text_records::cvec_view;
using krsl_text_records::fstring;

// ---- error pair -----------------------------------------------------------------------------
inline constexpr std::size_t err_geom_mess_length = 150;
inline bool err_geom = false;
inline constinit fstring<err_geom_mess_length> err_geom_mess;
// err_geom false, err_geom_mess blank.
void init_err_geom();
// err_geom true with the message.
void set_err_geom(std::string_view message);

// ---- records --------------------------------------------------------------------------------

// The neighbours of every atom of a list: for slot s of atom i the atom k of
// the list whose image it is, the operator (its number in the group's full
// list), the translation added to the operator's image, the distance and its
// standard deviation.  Slots 1 .. num_neigh(i) are meaningful, in the order
// the search found them.
struct coordination_type {
    std::int32_t natoms = 0;
    std::int32_t max_coord = 0;
    array1<std::int32_t> num_neigh{"num_neigh"};           // (natoms)
    array2<std::int32_t> neigh_atom{"neigh_atom"};         // (max_coord, natoms)
    array2<std::int32_t> neigh_oper{"neigh_oper"};         // (max_coord, natoms)
    array2<float> neigh_dist{"neigh_dist"};                // (max_coord, natoms)
    array2<float> neigh_sdist{"neigh_sdist"};              // (max_coord, natoms)
    array3<float> neigh_trans{"neigh_trans"};              // (3, max_coord, natoms)
};

// The coordination record of the process: filled by the searches, read by
// the bond-valence code afterwards (a reader relies on the search that ran
// last).
inline constinit coordination_type coord_info;

// Labelled points in fractional coordinates with one integer tag each; the
// three arrays hold the capacity, num_points the points in use.
struct point_list_type {
    std::int32_t num_points = 0;
    array1<fstring<20>> labels{"labels"};  // (capacity)
    array1<std::int32_t> tags{"tags"};     // (capacity)
    array2<float> coords{"coords"};        // (3, capacity)
};

// ---- distances, angles and reductions (pure functions, no error state) ----------------------

// |Cr_Orth_cel (x1 - x0)|.
float distance_fr(const vec3_sp& x0, const vec3_sp& x1, const crystal_cell_type& cell);
double distance_fr_dp(const vec3_dp& x0, const vec3_dp& x1, const crystal_cell_type& cell);
// Code absent, empty or beginning with "C"/"c": Cartesian points; "S"/"s":
// spherical triples (r, theta, phi) in degrees; any other code gives 0.
float distance_sc(const vec3_sp& u, const vec3_sp& v, std::optional<std::string_view> code = std::nullopt);
// Angle in degrees between two vectors of one length, with the metric g
// (square, of their order) when given; 0 when a modulus is below 1e-5, and
// 0 when the lengths or the metric do not match.
float angle_uvi(cvec_view<int> u, cvec_view<int> v, std::optional<cmat_view<float>> g = std::nullopt);
float angle_uvr(cvec_view<float> u, cvec_view<float> v, std::optional<cmat_view<float>> g = std::nullopt);
// Dihedral angle in degrees of the bond vectors u, v, w: positive when the
// triple product u . (v x w) is negative (the opposite sign of
// torsion_and_sigma); 0 when u x v or v x w is shorter than 1e-5.
float angle_dihedral_uvw(const vec3_sp& u, const vec3_sp& v, const vec3_sp& w);
// The same of four Cartesian positions: of (rj - ri, rk - rj, rn - rk).
float angle_dihedral_ijkn(const vec3_sp& ri, const vec3_sp& rj, const vec3_sp& rk, const vec3_sp& rn);
// An angle in radians reduced to [-pi, pi] (for a >= -7 pi).
float angle_modn(float a);
array1<float> angle_modv(cvec_view<float> a);
// A fractional coordinate reduced to [0, 1) (for x > -10).
float coord_modn(float x);
array1<float> coord_modv(cvec_view<float> x);

// ---- rotations --------------------------------------------------------------------------------
// Active rotations about x, y, z (radians, or degrees with a code "D"/"d").
mat3_sp matrix_rx(float angle, std::optional<std::string_view> code = std::nullopt);
mat3_sp matrix_ry(float angle, std::optional<std::string_view> code = std::nullopt);
mat3_sp matrix_rz(float angle, std::optional<std::string_view> code = std::nullopt);
// Rx(a1) Ry(a2) Rz(a3), angles in degrees.
mat3_sp set_rotation_matrix(const vec3_sp& angles);
// Rz(phi) Ry(theta) Rz(chi).
mat3_sp matrix_phithechi(float phi, float theta, float chi, std::optional<std::string_view> code = std::nullopt);
// The Euler angles of an orthogonal matrix; a matrix that is not orthogonal
// (sum |M^T M - I| > 5e-5) sets the error pair (not cleared first) and
// leaves the angles as they were.
void get_phithechi(const mat3_sp& m, float& phi, float& theta, float& chi,
                   std::optional<std::string_view> code = std::nullopt);
// The cradle angles of M = Rz(-omega) Ry(chi) Rz(-phi); same test.
void get_omegachiphi(const mat3_sp& m, float& omega, float& chi, float& phi,
                     std::optional<std::string_view> code = std::nullopt);
// The frame of three points: third axis from xo to x1, second axis normal
// to the plane of the three points, first axis in the plane on the side of
// x2; its Euler angles (the frame equals Rz(phi) Ry(theta) Rz(chi)) and,
// when asked, the frame (columns: the three axes).  mt turns fractional into
// Cartesian vectors.  Coincident or collinear points set the error pair (not
// cleared first) and write nothing.
void get_euler_from_fract(const vec3_sp& x1, const vec3_sp& x2, const vec3_sp& xo, const mat3_sp& mt, float& phi,
                          float& theta, float& chi, mat3_sp* frame = nullptr,
                          std::optional<std::string_view> code = std::nullopt);
// The rotation that turns the direction of v onto that of u (I or -I for
// parallel vectors); the axis v x u and the angle in degrees when asked
// (zero for parallel vectors).
void get_matrix_moving_v_to_u(const vec3_sp& v, const vec3_sp& u, mat3_sp& r, vec3_sp* axis = nullptr,
                              float* angle = nullptr);
// The angle in degrees [0, 180] of a rotation and an axis along it (not
// normalised; -2 sin(angle) n for 0 < angle < 180).
void get_anglen_axis_from_rotmat(const mat3_sp& r, vec3_sp& axis, float& angle);

// ---- standard deviations ------------------------------------------------------------------------
// derm: the derivatives of Cr_Orth_cel by the six cell parameters
// (krsl_crystal_metrics::get_deriv_orth_cell of the same cell and frame).
// The distance x0-x1 and its deviation from the coordinates and the cell;
// leaves the error pair as it is.  Two coincident positions give 0 and 0.
void distance_and_sigma(const crystal_cell_type& cell, const orth_derivatives& derm, const vec3_sp& x0,
                        const vec3_sp& x1, const vec3_sp& s0, const vec3_sp& s1, float& dis, float& s);
// The bond angle x0-x1-x2 at x1 and its deviation (the three distances taken
// as independent).  Clears the error pair; a distance of 0.0001 A or less
// sets it and gives 0 and 0.
void angle_and_sigma(const crystal_cell_type& cell, const orth_derivatives& derm, const vec3_sp& x0,
                     const vec3_sp& x1, const vec3_sp& x2, const vec3_sp& s0, const vec3_sp& s1, const vec3_sp& s2,
                     float& ang, float& s);
// The torsion angle x0-x1-x2-x3 (positive when (X1-X0) . ((X2-X1) x (X3-X2))
// is positive) and its deviation from isotropic coordinate deviations.
// Clears the error pair; zero bonds, collinear bonds and a negative
// variance set it and give 0 and 0.
void torsion_and_sigma(const crystal_cell_type& cell, const vec3_sp& x0, const vec3_sp& x1, const vec3_sp& x2,
                       const vec3_sp& x3, const vec3_sp& s0, const vec3_sp& s1, const vec3_sp& s2, const vec3_sp& s3,
                       float& tao, float& s);
// y = A x + t with the deviations sqrt(sum_j A_ij^2 s_j^2).
void sigma_transf_sig(const mat3_i& a, const vec3_sp& t, const vec3_sp& x, const vec3_sp& s, vec3_sp& y,
                      vec3_sp& sy);
// y = A x + t with the deviations sqrt(diag(A V A^T)).
void sigma_transf_var(const mat3_i& a, const vec3_sp& t, const vec3_sp& x, const mat3_sp& v, vec3_sp& y,
                      vec3_sp& sy);

// ---- coordination record and neighbour search ---------------------------------------------------
// Sizes coord_info for n_atoms atoms: max_coord = max(trunc((dmax/0.4)^3),
// n_atoms n_oper) slots per atom, every element 0.
void allocate_coordination_type(int n_atoms, int n_oper, float dmax, int& max_coord);
// The most neighbour slots (max_coord times the atoms) that a distance search
// sizes its record for, some 0.9 GB of the six arrays; calc_dist_angle and
// calc_dist_angle_sigma refuse a search beyond it.
inline constexpr double max_distance_record_slots = 33554432.0;
// The slots of the record that allocate_coordination_type sizes for a
// search within dmax: (dmax/0.4)^3, or atoms times operators when that is
// larger, per atom, times the atoms (at least one); in double precision, so
// that no limit overflows it.
double distance_record_slots(float dmax, int n_atoms, int n_oper);
void deallocate_coordination_type();
// The neighbours within dmax of every atom over operators 1 .. multiplicity
// and the lattice translations; room is the expected number of images of one
// atom around one centre (the working list grows beyond it).  The record
// must be allocated for the list; an atom with more neighbours than
// max_coord sets the error pair (not cleared first) and ends the call, the
// slots then holding the first max_coord neighbours of that atom.
void set_tdist_coordination(int room, float dmax, const crystal_cell_type& cell, const space_group_type& spg,
                            const atom_list_type& atoms);
// The update after atom `moved` (1 .. natoms) has changed position: the
// moved atom, its former and its new neighbours are searched again
// (distances, atoms, operators; the translations are refreshed too).
void set_tdist_partial_coordination(int moved, int room, float dmax, const crystal_cell_type& cell,
                                    const space_group_type& spg, const atom_list_type& atoms);

// ---- distances and angles with standard deviations ------------------------------------------------
// Every image within dmax of every atom of the list (operators 1 ..
// multiplicity, lattice translations), with its standard deviation, into
// coord_info; the bond angles between neighbours within dangle (none when
// dangle <= 0.001).  Optional outputs: the listing on lun (> 0), the
// restraint help file opened on restr_lun (named restr_file, or
// "KRSL_Restraints.tpcr"; distances up to restr_dmax, default dmax; angles
// from restr_amin, default 45 degrees), the CIF geometry loops on cif_lun.
// Clears the error pair; more neighbours than max_coord around one atom set
// it (" => Too many distances around atom: " and the atom) and end the call.
void calc_dist_angle_sigma(float dmax, float dangle, const crystal_cell_type& cell, const space_group_type& spg,
                           const atom_list_type& atoms, std::optional<int> lun = std::nullopt,
                           std::optional<int> restr_lun = std::nullopt, std::optional<int> cif_lun = std::nullopt,
                           std::optional<std::string_view> restr_file = std::nullopt,
                           std::optional<float> restr_dmax = std::nullopt,
                           std::optional<float> restr_amin = std::nullopt);

// ---- distances and angles without standard deviations ---------------------------------------------
// Every image within dmax of every atom of the list into coord_info
// (neigh_atom, neigh_dist, neigh_trans: lattice translation plus centring
// vector; neigh_oper and neigh_sdist stay 0).  The operators searched are
// the reduced set and, in a centric group (its centre at the origin or
// not), their inversion partners, each with the centring vectors.  With lun
// (> 0) the listing: the operators combined with the inversion, the
// neighbours of each atom and, for dangle > 0.001, the bond angles between
// neighbours within dangle (two neighbours on one position give none).
// Clears the error pair; more neighbours than max_coord around one atom set
// it (" => Too many distances around atom: " and the atom) and end the call.
void calc_dist_angle(float dmax, float dangle, const crystal_cell_type& cell, const space_group_type& spg,
                     const atom_list_type& atoms, std::optional<int> lun = std::nullopt);

// ---- listings without standard deviations ----------------------------------------------------------
// Every image within dmax of every atom of the list, operator by operator
// (the reduced set, and its inversion partners in a centric group whether
// its centre is at the origin or not), with the centring vectors: a listing
// on lun.  Stores nothing, reports nothing.
void print_distances(int lun, float dmax, const crystal_cell_type& cell, const space_group_type& spg,
                     const atom_list_type& atoms);
// The neighbours within dmax of every atom of a whole cell through lattice
// and centring translations only, into the record's neighbour arrays, with
// its distinct distances (and pair labels); the listing and the
// neighbouring matrix on lun (> 0).  Clears the error pair; more neighbours
// than 3 nint(0.74048 (dmax/1.1)^3) or than the record holds set it
// ("Too many connected atoms! in sub. P1_dist") and end the call.
void p1_dist(float dmax, const crystal_cell_type& cell, const space_group_type& spg,
             krsl_atom_typedef::atoms_cell_type& ac, std::optional<int> lun = std::nullopt);

// ---- point lists ----------------------------------------------------------------------------------
// Room for n points (status 1 for n < 1, nothing changed).  Arrays smaller
// than n are allocated again for n; every element is reset (blank labels,
// zero tags and coordinates) and num_points set to 0.
void allocate_point_list(int n, point_list_type& pl, int& status);
void deallocate_point_list(point_list_type& pl);
// tags = orbit numbers of the points under the group (1 for the orbit of
// the first point, in the order of the first point of each orbit).
void set_orbits_inlist(const space_group_type& spg, point_list_type& pl);
// The content of the cell whose basis vectors are the rows of t (old
// basis) and whose origin is o: every point and its lattice images that are
// distinct modulo the new lattice, in new coordinates reduced into [0, 1),
// labelled "<label>_<index>".  ifail 1: singular t (output unchanged);
// ifail 2: the output list has no room for the next point (err_geom set,
// the points stored so far kept and counted).
// The asymmetric unit in a new setting: every equivalent position of the
// old atoms in the new cell (x' = S^-1 (x - o), S = m with kind "it"/"IT",
// else its transpose; with the extra lattice translations of a larger cell),
// one new atom per orbit of the new group (labels: the base label, then the
// base label and "a", "b", ...), its multiplicity and occupancy mult /
// multiplicity.  debug: the listing "similar_debug.lis" on unit 93.  A
// singular S or an empty list sets the error pair (not cleared first).
void set_new_asymunit(const space_group_type& spg, const krsl_atom_typedef::atom_equiv_list_type& old_atoms,
                      const mat3_sp& m, const vec3_sp& o, atom_list_type& new_atoms,
                      std::optional<std::string_view> kind = std::nullopt, bool debug = false);
void get_transf_list(const mat3_sp& t, const vec3_sp& o, const point_list_type& pl, point_list_type& npl,
                     int& ifail);

} // namespace krsl_geometry_calc
