// krsl_crystal_metrics: unit cells and what is derived from them.
//
//  - the cell record crystal_cell_type: the six parameters with their
//    standard deviations, the reciprocal cell, the metric tensors, the
//    volumes with the standard deviation of the volume, the matrices between
//    fractional and Cartesian coordinates in one of five Cartesian frames and
//    the Busing-Levy B matrix (KRSL_Crystal_Metrics.cpp);
//  - the cell report and the raw cell record (_Report);
//  - displacement parameters (B, U, beta), the equivalent isotropic U,
//    rotations, Cartesian vectors, volumes and the derivatives of the
//    orthogonalisation matrix (_ADP);
//  - strain and deformation between two frames (_Strain);
//  - cells from metric tensors, changes of basis, primitive cells, the Niggli
//    reduction and the zone-axis basis (_Niggli);
//  - two-fold axes of a lattice, the conventional cell built from them and
//    the crystal family of a cell (_Twofold).
//
// Conventions.  Reals are single precision, angles in degrees.  Matrices are
// krsl_math_3d::mat3_sp (element (i, j) in row i, column j, stored column by
// column); vectors are columns.  A change-of-basis matrix M holds the new
// basis vectors in its rows (a' = M(1,1) a + M(1,2) b + M(1,3) c); with the
// matrix kind "it" its columns hold them ((a', b', c') = (a, b, c) M).
// Failures are reported through the module's error pair (err_crys,
// err_crys_mess); which operations clear it first is said at each of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "math/KRSL_Math_3D.h"
#include "math/KRSL_Math_General.h"
#include "text_records/KRSL_Text_Records.h"

namespace krsl_crystal_metrics {

using krsl_math_3d::mat3_i;
using krsl_math_3d::mat3_sp;
using krsl_math_3d::vec3_i;
using krsl_math_3d::vec3_sp;
using krsl_text_records::fixed_array1;
using krsl_text_records::fixed_array2;
using krsl_text_records::fstring;
using krsl_text_records::named_fixed_array1;
using krsl_text_records::named_fixed_array2;

// ---- records ----------------------------------------------------------------------------

// A unit cell.  A default record holds zeros and a blank frame code; it is
// filled by set_crystal_cell.  Invariants of a built record:
// Orth_Cr_cel Cr_Orth_cel = I, BL_M BL_Minv = I, rcell_vol cell_vol = 1.
struct crystal_cell_type {
    named_fixed_array1<float, 1, 3, "cell_par"> cell_par;  // a, b, c
    named_fixed_array1<float, 1, 3, "cell_ang"> cell_ang;  // alpha, beta, gamma
    named_fixed_array1<float, 1, 3, "cell_aux"> cell_aux;  // kept for the caller
    named_fixed_array1<float, 1, 3, "ang_aux"> ang_aux;    // kept for the caller
    named_fixed_array1<float, 1, 3, "cell_sig"> cell_sig;  // standard deviations of a, b, c
    named_fixed_array1<float, 1, 3, "ang_sig"> ang_sig;    // of alpha, beta, gamma (degrees)
    named_fixed_array1<float, 1, 3, "rcell_par"> rcell_par;  // a*, b*, c*
    named_fixed_array1<float, 1, 3, "rcell_ang"> rcell_ang;  // alpha*, beta*, gamma*
    named_fixed_array2<float, 3, 3, "GD"> GD;                // direct metric tensor
    named_fixed_array2<float, 3, 3, "GR"> GR;                // reciprocal metric tensor
    // Cartesian = Cr_Orth_cel fractional: its columns are a, b, c in the frame.
    named_fixed_array2<float, 3, 3, "Cr_Orth_cel"> Cr_Orth_cel;
    named_fixed_array2<float, 3, 3, "Orth_Cr_cel"> Orth_Cr_cel;  // its inverse
    // Busing-Levy B: Cartesian components of the reciprocal vector of H are BL_M H.
    named_fixed_array2<float, 3, 3, "BL_M"> BL_M;
    named_fixed_array2<float, 3, 3, "BL_Minv"> BL_Minv;
    float cell_vol = 0.0f;
    float cell_vol_sig = 0.0f;
    float rcell_vol = 0.0f;
    // Cartesian frame: "CA" z // c, y in the bc-plane, x // a*; "AC" x // a,
    // y in the ab-plane, z // c*; "BC" y // b, x in the ab-plane, z // c*;
    // "BA" y // b, z in the bc-plane, x // a*; "CB" z // c, x in the
    // ac-plane, y // b*.  Holds the caller's code as given.
    fstring<2> CarType;
};

// Strain between two states of a lattice (filled by its users; the angle and
// low-index fields by calc_paxes_angles).
struct strain_tensor_type {
    named_fixed_array1<std::int32_t, 1, 3, "strain_codes"> strain_codes;
    crystal_cell_type cell_0;  // reference state
    crystal_cell_type cell_1;  // deformed state
    fstring<2> strain_frame;
    fstring<40> strain_title;
    named_fixed_array1<float, 1, 8, "strain_extra"> strain_extra;
    named_fixed_array2<float, 3, 3, "strain"> strain;
    named_fixed_array2<float, 3, 3, "strain_sig"> strain_sig;
    named_fixed_array1<float, 1, 3, "eigen_values"> eigen_values;
    named_fixed_array1<float, 1, 3, "eigen_values_sig"> eigen_values_sig;
    named_fixed_array2<float, 3, 3, "eigen_vectors"> eigen_vectors;  // one principal axis per column
    named_fixed_array2<float, 3, 3, "cart_angles"> cart_angles;      // (i, j): Cartesian axis i, principal axis j
    named_fixed_array2<float, 3, 3, "work_angles"> work_angles;
    named_fixed_array2<float, 3, 3, "dir_angles"> dir_angles;        // (b, j): cell axis b, principal axis j
    named_fixed_array2<float, 3, 3, "dir_angles_sig"> dir_angles_sig;
    named_fixed_array2<float, 3, 3, "rec_angles"> rec_angles;        // (b, j): reciprocal axis b
    named_fixed_array2<float, 3, 3, "rec_angles_sig"> rec_angles_sig;
    // Rows 1-3: (hkl) closest to principal axes 1-3; rows 4-6: [uvw].
    named_fixed_array2<std::int32_t, 6, 3, "lowindex"> lowindex;
    named_fixed_array1<float, 1, 6, "lowindex_dev"> lowindex_dev;
    named_fixed_array2<float, 3, 3, "strain_extra_2a"> strain_extra_2a;
    named_fixed_array2<float, 3, 3, "strain_extra_2b"> strain_extra_2b;
    named_fixed_array1<float, 1, 6, "strain_extra_2c"> strain_extra_2c;
    fstring<60> strain_note;
};

// Two shortest lattice vectors perpendicular to a zone axis.
struct zone_basis_type {
    std::int32_t layer_index = 0;
    named_fixed_array1<std::int32_t, 1, 3, "zone_axis"> zone_axis;
    named_fixed_array1<std::int32_t, 1, 3, "basis_1"> basis_1;
    named_fixed_array1<std::int32_t, 1, 3, "basis_2"> basis_2;
};

inline constexpr int max_twofold_axes = 12;

// The two-fold axes of a lattice, by increasing length.
struct twofold_axes_type {
    std::int32_t ntwo = 0;
    float tol = 3.0f;  // angular tolerance of the search, degrees
    named_fixed_array2<float, 3, max_twofold_axes, "caxes"> caxes;        // Cartesian vector of each axis
    named_fixed_array2<std::int32_t, 3, max_twofold_axes, "dtw"> dtw;     // [uvw]
    named_fixed_array2<std::int32_t, 3, max_twofold_axes, "rtw"> rtw;     // (hkl)
    named_fixed_array1<std::int32_t, 1, max_twofold_axes, "dot"> dot;     // |hu + kv + lw|, 1 or 2
    named_fixed_array1<float, 1, max_twofold_axes, "cross"> cross;        // angle [uvw] to (hkl), degrees
    named_fixed_array1<float, 1, max_twofold_axes, "maxes"> maxes;        // length of [uvw]
    named_fixed_array1<float, 1, 3, "a"> a;  // Cartesian basis vectors of the cell
    named_fixed_array1<float, 1, 3, "b"> b;
    named_fixed_array1<float, 1, 3, "c"> c;
};

// ---- module state -----------------------------------------------------------------------
inline bool err_crys = false;
inline krsl_text_records::message_text err_crys_mess;

inline constexpr mat3_sp identity{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

// 8 pi^2 and 2 pi^2 of the displacement-parameter conversions.
inline constexpr float eight_pi2 = 78.95683f;
inline constexpr float two_pi2 = 19.739208f;

void init_err_crys();
void set_err_crys(std::string_view message);

// ---- the cell ---------------------------------------------------------------------------
// Builds the whole record.  The standard deviations are taken only when
// both are given.  frame: the Cartesian frame code (absent: "CA").  Clears
// the error pair; an edge that is not a positive finite number (0, negative,
// NaN, infinite) sets it (" Bad cell parameters "), and so do a singular
// orthogonalisation or Busing-Levy matrix, angles that close no cell (an
// orthogonalisation matrix without values), a volume or reciprocal volume beyond
// single precision (an edge of 1e38 A) and an invalid two-letter frame code
// (the cell is then built in frame "CA").
void set_crystal_cell(const vec3_sp& lengths, const vec3_sp& angles, crystal_cell_type& cell,
                      std::optional<std::string_view> frame = std::nullopt, const vec3_sp* length_sigmas = nullptr,
                      const vec3_sp* angle_sigmas = nullptr);
// The metric tensor of six parameters (of the reciprocal ones: the reciprocal tensor).
mat3_sp metrics(const vec3_sp& lengths, const vec3_sp& angles);
void recip(const vec3_sp& lengths, const vec3_sp& angles, vec3_sp& rlengths, vec3_sp& rangles, float& volume,
           float& rvolume);
// The crystal-to-orthonormal matrix of the frame.  An invalid two-letter
// code sets the error pair (not cleared first) and gives frame "CA".
void get_cryst_orthog_matrix(const vec3_sp& lengths, const vec3_sp& angles, mat3_sp& matrix,
                             std::optional<std::string_view> frame = std::nullopt);
// The frame a code stands for in get_cryst_orthog_matrix: leading blanks
// removed, upper case, "A" "B" "C" completed to "AC" "BC" "CA"; "CA" for any
// code that names no frame.
std::string normalised_frame(std::string_view code);
// The standard deviation of the volume from the record's parameters and sigmas.
float cell_volume_sigma(const crystal_cell_type& cell);

// ---- report and raw record --------------------------------------------------------------
// The "Metric information:" block on the unit (6 when absent).
void write_crystal_cell(const crystal_cell_type& cell, std::optional<int> unit = std::nullopt);
// One raw record of 298 bytes: the parameters, reciprocal parameters, metric
// tensors, the four matrices, the two volumes and the frame code.
void write_bin_crystal_cell(const crystal_cell_type& cell, int unit);
// Reads that record into the fields it holds; ok false when a read fails
// (the fields read before the failure keep their new values).
void read_bin_crystal_cell(crystal_cell_type& cell, int unit, bool& ok);

// ---- displacement parameters --------------------------------------------------------------
// Tensors of six values in the order 11, 22, 33, 12, 13, 23.
using adp6 = fixed_array1<float, 1, 6>;

adp6 convert_b_betas(const adp6& b, const crystal_cell_type& cell);
adp6 convert_betas_b(const adp6& beta, const crystal_cell_type& cell);
adp6 convert_b_u(const adp6& b);
adp6 convert_u_b(const adp6& u);
adp6 convert_u_betas(const adp6& u, const crystal_cell_type& cell);
adp6 convert_betas_u(const adp6& beta, const crystal_cell_type& cell);
adp6 get_betas_from_biso(float biso, const crystal_cell_type& cell);
// The equivalent isotropic U of six U values.
float u_equiv(const crystal_cell_type& cell, const adp6& u);

// ---- rotations and Cartesian vectors ------------------------------------------------------
// Right-handed rotation by phi degrees about the direction: Cartesian, or in
// direct-lattice components when a cell is given.  A null direction is z.
mat3_sp rot_matrix(const vec3_sp& direction, float phi, const crystal_cell_type* cell = nullptr);
// Cartesian components of a vector: code "d"/"D" direct-lattice components,
// "r"/"R" Miller indices, "bl"/"BL" indices in the Busing-Levy frame,
// "bld"/"BLD" direct components in the Busing-Levy frame.  Any other code
// gives the zero vector and sets the error pair (not cleared first).
vec3_sp cart_vector(std::string_view code, const vec3_sp& v, const crystal_cell_type& cell);
// The same divided by its length (a zero vector is returned as it is).
vec3_sp cart_u_vector(std::string_view code, const vec3_sp& v, const crystal_cell_type& cell);
// Angle in degrees between the Cartesian vector u (made a unit vector in
// place) and axis i (1..3) of the cell: a, b, c, or a*, b*, c* when the
// space code begins with "R" or "r".
float angle_to_cell_axis(int i, vec3_sp& u, std::string_view space, const crystal_cell_type& cell);

// ---- volumes ------------------------------------------------------------------------------
float volume_from_cell(const vec3_sp& lengths, const vec3_sp& angles);
void volume_sigma_from_cell(const vec3_sp& lengths, const vec3_sp& angles, const vec3_sp& length_sigmas,
                            const vec3_sp& angle_sigmas, float& volume, float& volume_sigma);

// ---- derivatives of the orthogonalisation matrix ------------------------------------------
// deriv(i, j, k): derivative of Cr_Orth_cel(i, j) by parameter k (a, b, c,
// alpha, beta, gamma; angles per radian), in any of the five frames of
// get_cryst_orthog_matrix ("CA", "AC", "BC", "BA", "CB"; one character
// completed as there).  A two-character code that names no frame sets the
// error pair (not cleared first) and gives zeros.
using orth_derivatives = krsl_text_records::array3<float>;
void get_deriv_orth_cell(const crystal_cell_type& cell, orth_derivatives& deriv,
                         std::optional<std::string_view> frame = std::nullopt);

// ---- strain and deformation ---------------------------------------------------------------
// Zeros and blanks in every field but the two cells and strain_extra.
void init_strain_tensor(strain_tensor_type& s);
// The strain from frame f0 to frame f1 (columns: the Cartesian cell
// vectors); code 1 finite and 2 infinitesimal strain of the state f0 seen
// from f1 (Eulerian), 3 finite and 4 infinitesimal strain of f1 seen from
// f0 (Lagrangian).  Any other code gives zeros and sets the error pair (not
// cleared first).
mat3_sp calc_cell_strain(int code, const mat3_sp& f0, const mat3_sp& f1);
// T with T f0 = f1; the unit matrix when f0 is singular.
mat3_sp calc_deformation_tensor(const mat3_sp& f0, const mat3_sp& f1);
// (T f)^T (T f).
mat3_sp calc_deformed_metric(const mat3_sp& f, const mat3_sp& t);
// The angle and low-index fields from eigen_vectors (normalised in place).
void calc_paxes_angles(strain_tensor_type& s, const crystal_cell_type& cell, int limit);
// The lattice direction [uvw] (space code with "D") or the plane normal (hkl)
// of co-prime indices up to n closest to the Cartesian unit vector, with the
// angle.
void find_lowindex_dir(const vec3_sp& direction, const crystal_cell_type& cell, std::string_view space, int n,
                       vec3_i& indices, float& angle);
// The tensor made symmetric and constrained to the crystal system
// ("TRIC", "MONO", "ORTH", "TETR", "TRIG", "HEXA", "CUBI", any case).
void fix_tensor(mat3_sp& t, std::string_view system);
// Eigenvalues and eigenvectors (columns) reordered so that the vector with
// the largest component along Cartesian axis r is the r-th.
void orient_eigenvectors(vec3_sp& values, mat3_sp& vectors);

// ---- changes of cell and the Niggli reduction ----------------------------------------------
using niggli_matrix = fixed_array2<float, 2, 3>;  // (A, B, C); (b c cos alpha, a c cos beta, a b cos gamma)
using niggli_point = fixed_array1<float, 1, 5>;   // (A/C, B/C, xi/C, eta/C, zeta/C)
using cell_params6 = fixed_array1<float, 1, 6>;   // a, b, c, alpha, beta, gamma

void cell_from_metric(const mat3_sp& g, cell_params6& params, float* volume = nullptr);
// kind "it"/"IT": the columns of m are the new basis vectors.
void change_setting_cell(const crystal_cell_type& cell, const mat3_sp& m, crystal_cell_type& new_cell,
                         std::optional<std::string_view> kind = std::nullopt);
// A matrix with entries in -2..2 and determinant +1 that turns reference into
// target within tolerance (sum of the differences of the six parameters).
void get_transfm_matrix(const crystal_cell_type& reference, const crystal_cell_type& target, mat3_sp& m, bool& found,
                        float tolerance = 0.3f);
// The primitive cell of a centred one (A, B, C, F, I, R obverse) and the
// matrix used; any other symbol copies the cell with the unit matrix.
void get_primitive_cell(std::string_view lattice, const crystal_cell_type& centred, crystal_cell_type& primitive,
                        mat3_sp& m);
// The reduction of Krivy and Gruber (Acta Cryst. A32 (1976) 297) with the
// tolerances of Grosse-Kunstleve, Sauter and Adams (Acta Cryst. A60 (2004) 1).
// The reduced cell and the matrix from the input cell to it are produced
// only together (m needs cell).  When no matrix of the search of
// get_transfm_matrix leads to the reduced cell, the error pair is set and m
// is zero.  Does not clear the error pair.
void niggli_cell_nigglimat(niggli_matrix& nmat, niggli_point* point = nullptr, crystal_cell_type* cell = nullptr,
                           mat3_sp* m = nullptr);
// From six parameters, replaced by those of the reduced cell.
void niggli_cell_abc(cell_params6& params, niggli_point* point = nullptr, crystal_cell_type* cell = nullptr,
                     mat3_sp* m = nullptr);
// From six values; without cell they are replaced by the reduced ones.
// Clears the error pair.
void niggli_cell_params(float& a, float& b, float& c, float& alpha, float& beta, float& gamma,
                        niggli_point* point = nullptr, crystal_cell_type* cell = nullptr, mat3_sp* m = nullptr);
// From a cell record; without cell the record is replaced by the reduced one.
// Clears the error pair.
void niggli_cell_type(crystal_cell_type& given, niggli_point* point = nullptr, crystal_cell_type* cell = nullptr,
                      mat3_sp* m = nullptr);
// From three Cartesian vectors spanning the lattice.
void niggli_cell_vect(const vec3_sp& a, const vec3_sp& b, const vec3_sp& c, niggli_point* point = nullptr,
                      crystal_cell_type* cell = nullptr, mat3_sp* m = nullptr);
// The two shortest lattice vectors perpendicular to the zone axis: Miller
// indices of length up to 1/dmin (direct = false) or lattice vectors of
// length up to dmin (direct = true).
void get_basis_from_uvw(float dmin, const vec3_i& axis, const crystal_cell_type& cell, zone_basis_type& basis,
                        bool& found, bool direct = false);

// ---- two-fold axes and the conventional cell --------------------------------------------------
void get_twofold_axes(const crystal_cell_type& cell, float tolerance, twofold_axes_type& axes);
// The conventional cell from the two-fold axes; transformation rows: the new
// basis vectors in terms of the old ones.  lattice: two characters ("cP").
void get_conventional_cell(const twofold_axes_type& axes, crystal_cell_type& cell, mat3_i& transformation,
                           krsl_text_records::text_out message, bool& ok,
                           krsl_text_records::text_out lattice = nullptr, float length_tolerance = 0.2f);
// Crystal family, its letter and the crystal system of a cell by its
// parameters; an impossible combination sets the error pair (not cleared first).
void get_cryst_family(const crystal_cell_type& cell, krsl_text_records::text_out family,
                      krsl_text_records::text_out symbol, krsl_text_records::text_out system);

} // namespace krsl_crystal_metrics
