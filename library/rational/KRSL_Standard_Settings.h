// krsl_standard_settings: the classification of groups of rational
// operators (krsl_rational_groups) that the identification of standard
// settings starts from: rotation classes, the crystallographic point group
// and Laue class, the lattice letter of a list of centring vectors, of a
// transformation and of a magnetic lattice, a primitive basis of a centred
// lattice, and the rotation axes with the lattice vectors perpendicular to
// them.
//
// Everything works on the upper-left 3 x 3 block W of an operator's
// augmented matrix, in exact rational arithmetic.  A rotation of a lattice
// has an integral matrix of determinant +1 (proper) or -1 (rotoinversion);
// its class is the pair (determinant, trace), and for a proper rotation the
// trace 3, -1, 0, 1, 2 gives the order 1, 2, 3, 4, 6 (International Tables
// A, section 1.2.2.4).
//
// Symbols.  The point groups are written in one fixed setting: "-4m2" and
// "-6m2" (never "-42m", "-62m"), and the cubic centrosymmetric groups in the
// full Hermann-Mauguin form "m-3" and "m-3m" of International Tables A.  The
// Laue class takes the same forms.  The short forms "m3" and "m3m" that the
// settings table and the magnetic-group database hold are recognised as
// input by identify_laue_class, which writes the long form for them too.
//
// Lattice letters: P, A, B, C, I, F, R (obverse (2/3,1/3,1/3)), S (reverse
// (1/3,2/3,1/3)), H ((2/3,1/3,0)), Z for none of them; the magnetic lattice
// adds the letter of its anti-translations (a, b, c, A, B, C, I, S) or a
// blank.
//
// Files: KRSL_Standard_Settings.cpp (rotation classes, point group, Laue
// class, lattice letters), KRSL_Standard_Settings_Basis.cpp (the primitive
// basis, the axes and the perpendicular lattice vectors).
//
// Failures are reported through err_std and err_std_mess (the message takes
// the length of the text stored); nothing is thrown.  Each operation says
// whether it clears the flag on entry; the others only set it.  One thread:
// the error pair is shared by every call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rational/KRSL_Rational_Groups.h"

namespace krsl_standard_settings {

using krsl_rational_arithmetic::rational;
using krsl_text_records::array2;
using krsl_text_records::cmat_view;
using krsl_text_records::cvec_view;
using krsl_text_records::fixed_array1;
using krsl_text_records::fixed_array2;
using krsl_text_records::mat_view;
using krsl_text_records::text_out;
using krsl_text_records::vec_view;
using krsl_rational_groups::spg_type;
using krsl_rational_groups::symm_oper_type;

// A 3 x 3 rational matrix and a 3-vector.
using rmat3 = fixed_array2<rational, 3, 3>;
using rvec3 = fixed_array1<rational, 1, 3>;

// ---- module state ----------------------------------------------------------------------

inline bool err_std = false;
inline std::string err_std_mess;

// Flag true and the message (stored with its own length).
void set_err_std(std::string_view message);

// The trace of a proper rotation of order n = 1 .. 6 (entry 5: no
// crystallographic rotation has order 5).
inline constexpr krsl_text_records::named_fixed_array1<std::int32_t, 1, 6, "traces"> traces{3, -1, 0, 1, 0, 2};

// ---- rotation classes, point group and Laue class ----------------------------------------

// The order (1, 2, 3, 4, 6) of the proper rotation w from its trace.  Clears
// err_std; a trace that is not an integer or not one of 3, -1, 0, 1, 2 fails
// and leaves n unchanged.
void get_rotation_order(cmat_view<rational> w, std::int32_t& n);
// The operators 1 .. nops of op whose rotation block is a rotation of order
// n (determinant +1, trace traces(n)) or a rotoinversion of order n
// (determinant -1, trace -traces(n)): nso of them, row k of idd the index
// and the determinant of the k-th.  idd is allocated nops x 2.  Clears
// err_std; a determinant or trace that is not an integer fails at once,
// keeping the rows found before.  An order other than 1, 2, 3, 4, 6
// selects nothing.
void get_rotations(cvec_view<symm_oper_type> op, std::int32_t nops, std::int32_t n, std::int32_t& nso,
                   array2<std::int32_t>& idd);
// pg of g := the crystallographic point group of its rotation blocks (the
// rotation parts up to sign, the sign restored by centred / anticentred).
// Clears err_std; on failure pg stays empty.
void identify_crystallographic_point_group(spg_type& g);
// laue of g := the Laue class of its pg (trailing blanks not counting, a
// leading blank matching nothing).  Does not clear err_std; a symbol that is
// no point group fails and leaves laue unchanged.
void identify_laue_class(spg_type& g);

// ---- lattice letters -------------------------------------------------------------------

// The letter of the lattice of the centring vectors 1 .. l (columns of
// latc, each component in [0, 1); only rows 1 to 3, the space components,
// are read) into lattyp.  Integer vectors (lattice
// vectors) are passed over; with none left the letter is "P".  More than
// three vectors that are not integral, or one that is no centring of the
// table, give "Z" and fail.  Does not clear err_std.  A count l beyond the
// columns of latc (and nops beyond op in get_rotations) is cut to them.
void get_lattice_type(std::int32_t l, cmat_view<rational> latc, text_out lattyp);
// The letter of the lattice generated by the columns of the inverse of m
// (a transformation whose |det| = 1/n for a lattice of n points per cell).
// Clears err_std; a singular m, or a 1/det(m^-1) that is not an integer,
// fails with lattyp unchanged.  verbose writes progress lines.
void get_lattice_type_from_m(cmat_view<rational> m, text_out lattyp, std::optional<bool> verbose = std::nullopt);
// shu_lat of g := its lattice letter and the letter of its anti-translations
// (blank when there are none).  Clears err_std.
void get_magnetic_lattice_type(spg_type& g);

// ---- primitive basis -------------------------------------------------------------------------

// p := a right-handed primitive basis of the lattice of g (its centring
// translations, and its anti-translations when include_alat is given),
// the shortest vectors first, under which every rotation of g is integral.
// Clears err_std; fails when no such basis is found.
void get_p_matrix(const spg_type& g, mat_view<rational> p, bool include_alat = false,
                  std::optional<bool> printd = std::nullopt);

// ---- rotation axes and lattice vectors -------------------------------------------------------

// The shortest lattice vector along the axis of w (of its proper part -w
// for a rotoinversion), its last non-zero component positive.  Fails (axis
// unchanged) for a determinant other than +-1 and for the identity, the
// inversion and every matrix whose R - I has not rank 2.
void get_rotation_axis(cmat_view<rational> w, vec_view<rational> axis);
// Whether the proper part of w turns counter-clockwise about axis (the sign
// of the triple product of axis, a basis vector x and w x); false for a
// twofold rotation.
bool positive_sense_of_rotation(cmat_view<rational> w, cvec_view<rational> axis);
// v := the integral vector along v with no common factor (the same sign).
// A vector of zeros is refused through err_std and left as it is.
void smallest_integral_vector(vec_view<rational> v);
// s := w + w^2 + ... + w^n, n the order of the proper rotation w.
void get_s_matrix(cmat_view<rational> w, mat_view<rational> s);
// The columns of vperp (3 x 4) := four integral lattice vectors in the
// plane perpendicular to the axis of w.  Fails (vperp unchanged) for a
// determinant other than +-1 and for a matrix whose summed powers have not
// rank 1.
void get_vectors_perpendicular_to_rotation_axis(cmat_view<rational> w, mat_view<rational> vperp);
// Exchanges the first two columns of a when its determinant is negative.
void set_right_handedness(mat_view<rational> a);

} // namespace krsl_standard_settings
