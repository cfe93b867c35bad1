// krsl_reflections_utilities: reflections and reflection lists.
//
//  - the records of a reflection (reflection_type, short_reflection_type) and
//    of a list (reflection_list_type), sin(theta)/lambda, products with the
//    rotation of an operator, equality, the Cartesian unit vector along a
//    reciprocal-lattice vector (KRSL_Reflections_Utilities.cpp);
//  - the asymmetric units of reciprocal space by Laue class, equivalents,
//    multiplicities and systematic absences in space groups and magnetic
//    (Shubnikov) groups (KRSL_Reflections_Utilities.cpp);
//  - the generation of reflection lists: by asymmetric unit (hkl_gen), by
//    grouping equivalents (hkl_gen_general), unique lists in a shell
//    (hkl_uni_*), every reflection of a single crystal (hkl_gen_sxtal_*) and
//    the lists of magnetic groups (hkl_gen_shub) (_Gen.cpp);
//  - the reflection conditions of a space group, and the reports of the
//    asymmetric unit and of a list (_Reports.cpp).
//
// Conventions.  Miller indices are row vectors: the equivalents of h under a
// group are h R for the rotations R of its operators, and the phase shift an
// operator x -> R x + t gives a reflection it leaves unchanged is h.t cycles.
// A group is centrosymmetric when its centring code (space_group_type::centred)
// is 0 or 2; its reduced set of operators (1..numops) then leaves out the
// inversion partners, which follow it in the operator list.  Reals are single
// precision.  Only write_asu sets the error pair (err_refl, err_refl_mess).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "math/KRSL_Math_3D.h"
#include "text_records/KRSL_Text_Records.h"

namespace krsl_reflections_utilities {

using krsl_crystal_metrics::crystal_cell_type;
using krsl_crystallographic_symmetry::magnetic_space_group_type;
using krsl_crystallographic_symmetry::space_group_type;
using krsl_crystallographic_symmetry::sym_oper_type;
using krsl_math_3d::mat3_i;
using krsl_math_3d::vec3_i;
using krsl_math_3d::vec3_sp;
using krsl_math_general::cmat_view;
using krsl_math_general::mat_view;
using krsl_math_general::vec_view;
using krsl_text_records::array1;
using krsl_text_records::fixed_array2;
using krsl_text_records::fstring;
using krsl_text_records::named_fixed_array1;
using krsl_text_records::text_array_view;

// Distinct rotations of a crystallographic point group, at most.
inline constexpr int max_point_rotations = 48;

// ---- records ----------------------------------------------------------------------------

// One reflection of a full list.
struct reflection_type {
    named_fixed_array1<std::int32_t, 1, 3, "hkl"> hkl;
    std::int32_t mult = 0;
    float f_obs = 0.0f;        // |Fobs|
    float f_calc = 0.0f;       // |Fc|
    float sigma_f_obs = 0.0f;  // standard deviation of f_obs
    float stl = 0.0f;          // sin(theta)/lambda (1/angstrom)
    float aux1 = 0.0f;         // free for the caller; zero in a new list
    float phase = 0.0f;        // phase of the structure factor (degrees)
    float aux2 = 0.0f;
    float aux3 = 0.0f;
    float f_real = 0.0f;
    float f_imag = 0.0f;
};

// A list of full records: refs(1..ref_count) when allocated.
struct reflection_list_type {
    std::int32_t ref_count = 0;
    array1<reflection_type> refs{"refs"};
};

// The record the generators return.  contribution: 0 nuclear only, 1
// magnetic only, 2 both (set by hkl_gen_shub; 0 everywhere else).
struct short_reflection_type {
    named_fixed_array1<std::int32_t, 1, 3, "hkl"> hkl;
    std::int32_t mult = 0;
    float stl = 0.0f;
    std::int32_t contribution = 0;
};

// ---- module state -----------------------------------------------------------------------
inline bool err_refl = false;
inline krsl_text_records::message_text err_refl_mess;

// The texts of the 58 reflection conditions (80 characters each), filled by
// init_ref_cond; hkl_ref_cond_ini is set by the extinction searches once
// they have filled it.
inline named_fixed_array1<fstring<80>, 1, 58, "hkl_ref_conditions"> hkl_ref_conditions;
inline bool hkl_ref_cond_ini = false;

void init_err_refl();
void set_err_refl(std::string_view message);

// ---- reflection arithmetic --------------------------------------------------------------
// sin(theta)/lambda = 0.5 sqrt(h GR h'), from the upper triangle of GR.
float hs_r(const vec3_sp& h, const crystal_cell_type& cell);
float hs_i(const vec3_i& h, const crystal_cell_type& cell);
// h R (row vector times the rotation).
vec3_sp hr_r(const vec3_sp& h, const mat3_i& rot);
vec3_i hr_i(const vec3_i& h, const mat3_i& rot);
// Equal within 0.0002 per index; exactly equal.
bool hkl_equalr(const vec3_sp& h, const vec3_sp& k);
bool hkl_equali(const vec3_i& h, const vec3_i& k);
// The unit vector along the reciprocal-lattice vector of h in the Cartesian
// frame of the cell (Cr_Orth_cel GR h', normalised); the zero vector for h = 0.
vec3_sp unit_cart_hklr(const vec3_sp& h, const crystal_cell_type& cell);
vec3_sp unit_cart_hkli(const vec3_i& h, const crystal_cell_type& cell);
// Frees the records; with n, ref_count = n and (n > 0) n zero records.
void init_reflist(reflection_list_type& list, std::optional<int> n = std::nullopt);

// ---- asymmetric units -------------------------------------------------------------------
// h itself, with the sign the class's rule chooses, when it (or -h) is the
// representative of its Laue orbit; (0, 0, 0) otherwise.  Each rule picks
// exactly one member of every orbit of its Laue class under the point group
// and Friedel's law.  The class is chosen by the group number (1..230; the
// rhombohedral groups in rhombohedral axes by their own rule), for other
// numbers but 231 by the Laue text.
vec3_i asu_hkl(const vec3_i& h, const space_group_type& group);
// The first h R_i (reduced set, in order) that asu_hkl accepts; h R of the
// last reduced operator when none is (h when the group has no operators).
vec3_i get_hequiv_asu(const vec3_i& h, const space_group_type& group);
// The unique-axis letter of a monoclinic setting code ("b1", "-c2"), in
// lower case: the first of its first two characters after left adjustment,
// the second when the first is a minus sign.
char monoclinic_axis(const space_group_type& group);
// A rhombohedral group (146, 148, 155, 160, 161, 166, 167) given in
// rhombohedral axes (primitive lattice).
bool rhombohedral_axes(const space_group_type& group);
vec3_i asu_hkl_triclinic(const vec3_i& h);
// axis "a", "b" (blank or absent) or "c".
vec3_i asu_hkl_monoclinic(const vec3_i& h, std::optional<std::string_view> axis = std::nullopt);
vec3_i asu_hkl_orthorhombic(const vec3_i& h);
vec3_i asu_hkl_tetragonal(const vec3_i& h, std::string_view laue);   // "4/m", "4/mmm"
vec3_i asu_hkl_trigonal(const vec3_i& h, std::string_view laue);     // "-3", "-3m", "-31m" (hexagonal axes)
vec3_i asu_hkl_rhombohedral(const vec3_i& h, std::string_view laue); // "-3", "-3m" (rhombohedral axes)
vec3_i asu_hkl_hexagonal(const vec3_i& h, std::string_view laue);    // "6/m", "6/mmm"
vec3_i asu_hkl_cubic(const vec3_i& h, std::string_view laue);        // "m-3", "m-3m"

// ---- equivalents, multiplicities, absences ----------------------------------------------
// k = h R for a rotation of the point group (with friedel, also k = -h R).
bool hkl_equivr(const vec3_sp& h, const vec3_sp& k, const space_group_type& group,
                std::optional<bool> friedel = std::nullopt);
bool hkl_equivi(const vec3_i& h, const vec3_i& k, const space_group_type& group,
                std::optional<bool> friedel = std::nullopt);
// The distinct equivalents of h (h first) in h_list(:, 1..mult); with
// friedel or a centrosymmetric group their negatives follow.  h_list should
// hold 2 numops columns; a shorter list receives what fits and mult counts
// what it holds.
void hkl_equiv_listi(const vec3_i& h, const space_group_type& group, bool friedel, int& mult, mat_view<int> h_list);
void hkl_equiv_listr(const vec3_sp& h, const space_group_type& group, bool friedel, int& mult,
                     mat_view<float> h_list);
// The number of distinct equivalents of h: under the Laue class with friedel
// or in a centrosymmetric group, under the point group otherwise.
int hkl_multi(const vec3_i& h, const space_group_type& group, bool friedel);
int hkl_multr(const vec3_sp& h, const space_group_type& group, bool friedel);
// Systematically absent: some operator with h R = h gives a phase h.t that is
// not an integer (within 0.0002).  Every operator is visited.
bool hkl_absentr(const vec3_sp& h, const space_group_type& group);
bool hkl_absenti(const vec3_i& h, const space_group_type& group);
// An estimate of the number of reflections below stl_max (above stl_min) of
// a cell of the volume, 5 % added; with mult, of the independent ones (twice
// the count over mult).  In double; the int form saturates at the largest int.
double estimate_reflections(float stl_max, float volume, std::optional<float> stl_min = std::nullopt,
                            std::optional<int> mult = std::nullopt);
int get_maxnumref(float stl_max, float volume, std::optional<float> stl_min = std::nullopt,
                  std::optional<int> mult = std::nullopt);

// ---- magnetic (Shubnikov) groups --------------------------------------------------------
// Absent through the first centring vector after the null one (vectors(:, 2)).
bool hkl_lat_absent(const vec3_i& h, cmat_view<float> vectors, int count);
// Nuclear absence over operators 1..multiplicity.
bool hkl_absent_sh(const vec3_i& h, const magnetic_space_group_type& group);
// Magnetic absence: the sum over the operators with h R = h of
// exp(2 pi i h.t) M (M the matrix applied to moments) vanishes; a grey group
// (type 2) makes every reflection magnetically absent; type 4 needs an
// anti-translation a with h.a half an odd integer as well.
bool mhkl_absent(const vec3_i& h, const magnetic_space_group_type& group);
bool hkl_equiv_sh(const vec3_i& h, const vec3_i& k, const magnetic_space_group_type& group);
int hkl_mult_sh(const vec3_i& h, const magnetic_space_group_type& group);

// ---- generation ---------------------------------------------------------------------------
// Independent reflections between two sin(theta)/lambda limits (either
// order), by asymmetric unit, in loop order; list(1..count), count at most
// the length of list.
void hkl_gen(const crystal_cell_type& cell, const space_group_type& group, bool friedel, float limit1, float limit2,
             int& count, vec_view<short_reflection_type> list);
// Independent reflections up to stl_max by grouping equivalents, sorted by
// sin(theta)/lambda.  reflections is reallocated with count records.
void hkl_gen_general(const crystal_cell_type& cell, const space_group_type& group, bool friedel, float stl_max,
                     int& count, array1<short_reflection_type>& reflections);
// Independent reflections of a magnetic group up to stl_max, sorted, with
// their contribution codes.
void hkl_gen_shub(const crystal_cell_type& cell, const magnetic_space_group_type& group, float stl_max, int& count,
                  array1<short_reflection_type>& list);

// The optional tail of the unique lists: no_order keeps the generation order;
// complete is false when the capacity ran out; limits(:, 1) the lower and
// limits(:, 2) the upper index limits, narrowing the computed range, or
// replacing it with exact_limits (its presence alone counts).
struct uni_options {
    std::optional<bool> no_order;
    bool* complete = nullptr;
    const fixed_array2<int, 3, 2>* limits = nullptr;
    bool exact_limits = false;
};
// code: "r"/"R" the limits are d-spacings (angstrom), else sin(theta)/lambda.
void hkl_uni_reflect(const crystal_cell_type& cell, const space_group_type& group, bool friedel, float value1,
                     float value2, std::string_view code, int& count, vec_view<short_reflection_type> reflections,
                     const uni_options& opt = {});
void hkl_uni_reflection(const crystal_cell_type& cell, const space_group_type& group, bool friedel, float value1,
                        float value2, std::string_view code, int& count, vec_view<reflection_type> reflections,
                        const uni_options& opt = {});
void hkl_uni_refllist(const crystal_cell_type& cell, const space_group_type& group, bool friedel, float value1,
                      float value2, std::string_view code, int max_ref, reflection_list_type& list,
                      const uni_options& opt = {});

// Every non-absent reflection of a single crystal in the shell, equivalents
// included.  order(1) names the fastest index, order(3) the slowest (default
// (3, 2, 1)); limits(:, 1..2) the index range (default from the cell).
void hkl_gen_sxtal_reflection(const crystal_cell_type& cell, const space_group_type& group, float stl_min,
                              float stl_max, int& count, vec_view<short_reflection_type> reflections,
                              const vec3_i* order = nullptr, const fixed_array2<int, 3, 2>* limits = nullptr);
void hkl_gen_sxtal_list(const crystal_cell_type& cell, const space_group_type& group, float stl_min, float stl_max,
                        int& count, reflection_list_type& list, const vec3_i* order = nullptr,
                        const fixed_array2<int, 3, 2>* limits = nullptr);
// k = h R and the phase of its structure factor, phase - 360 h.t (mod 360).
void hkl_rpi(const vec3_i& h, float phase, const sym_oper_type& op, vec3_i& k, float& phase_k);
void hkl_rpr(const vec3_sp& h, float phase, const sym_oper_type& op, vec3_sp& k, float& phase_k);

// ---- reflection conditions ----------------------------------------------------------------
void init_ref_cond();
// The integral, zonal and serial reflection conditions that the operators of
// group produce, written to unit (three reports).
void search_extinctions_iunit(const space_group_type& group, int unit);
// The same three reports as lines(1..count), built in memory; a lines array
// too short receives the first lines and count counts those.
void search_extinctions_file(const space_group_type& group, int& count, text_array_view lines);
// One report each; written only when unit is given.
void integral_conditions(const space_group_type& group, std::optional<int> unit = std::nullopt);
void glide_planes_conditions(const space_group_type& group, std::optional<int> unit = std::nullopt);
void screw_axis_conditions(const space_group_type& group, std::optional<int> unit = std::nullopt);

// ---- reports ------------------------------------------------------------------------------
// The reciprocal asymmetric unit of the group as one line; a group of no
// number whose Laue text is unknown sets the error pair and writes nothing.
void write_asu(const space_group_type& group, std::optional<int> unit = std::nullopt);
// The list with its structure factors and index extremes; mode "NUC..." the
// neutron title, any other mode the X-ray title.
void write_reflist_info(const reflection_list_type& list, std::optional<int> unit = std::nullopt,
                        std::optional<std::string_view> mode = std::nullopt);

} // namespace krsl_reflections_utilities
