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
// The identification of a standard setting chains these steps: a primitive
// basis P, a quasi-standard basis M' along the symmetry axes of the Laue
// class, its correction Mc to the conventional cell (M = M' Mc), the
// alternative axis settings A(k), and for each candidate standard group of
// the crystal system (the settings table, or the magnetic-group database)
// the comparison of the generators in the order of the Laue class and the
// origin shift that brings their translations together modulo the lattice.
// The transformation found is written as the abc symbol of the transpose of
// (P M A, shift): component i is the i-th new basis vector in terms of a, b,
// c, and after ";" the origin shift in the given basis.
//
// Files: KRSL_Standard_Settings.cpp (rotation classes, point group, Laue
// class, lattice letters), KRSL_Standard_Settings_Basis.cpp (the primitive
// basis, the axes and the perpendicular lattice vectors),
// KRSL_Standard_Settings_Quasi.cpp (the quasi-standard basis, the correction
// and alternative-setting matrices, the standard generators),
// KRSL_Standard_Settings_Match.cpp (the origin shift, the matching against
// the space-group tables and the magnetic-group database, the three
// identification entries).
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
using krsl_text_records::array1;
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
// The lattice points are the origin and the distinct three-dimensional
// parts of the translations modulo the cell (a superspace centring with a
// null or a repeated part adds none).  Clears err_std; fails when no such
// basis is found.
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

// ---- quasi-standard basis -----------------------------------------------------------------

// bx, by := the two vectors that span, with the axis bz of the rotation w
// (order 2, 3, 4, 6, or its rotoinversion), the cell of least |det|: for a
// twofold axis the best pair of the four perpendicular vectors vperp
// (3 x 4, in the order (1,2), (1,3), (1,4), (2,3), (2,4), (3,4)), for the
// higher orders a vector of vperp and its image under the proper rotation.
// The first of equal minima wins.  Clears err_std; a determinant of w other
// than +-1, and a rotation whose order cannot be told, fail with bx, by
// unchanged.
void get_pseudo_standard_base(cmat_view<rational> w, cmat_view<rational> vperp, cvec_view<rational> bz,
                              vec_view<rational> bx, vec_view<rational> by);
// mp := M', from the primitive basis p of g to a right-handed basis along
// the symmetry axes of the Laue class laue of g (columns: the new vectors in
// primitive coordinates; the principal axis third).  Every failure is
// reported through err_std (set on entry to false): a rotation the class
// needs and the group lacks, no second axis, a cubic group without four
// distinct threefold axes or whose axes make no cube, an unknown Laue class,
// and the failures of the operations called; mp is then not to be used.
void get_mp_matrix(const spg_type& g, cmat_view<rational> p, mat_view<rational> mp,
                   std::optional<bool> printd = std::nullopt);

// ---- correction and alternative-setting matrices --------------------------------------------

// Up to six 3 x 3 matrices.
using rmat3_list = fixed_array1<rmat3, 1, 6>;

// mc := Mc, the correction of M' to the conventional cell by the Laue class
// and, for the tetragonal, trigonal and hexagonal classes, the lattice
// letter of mp.  A failure of get_lattice_type_from_m is left in err_std
// (mc then unchanged); otherwise err_std is left as it was.
void get_mc_matrix(std::string_view laue, cmat_view<rational> mp, mat_view<rational> mc,
                   std::optional<bool> printd = std::nullopt);
// a(1..n) := the alternative axis settings the crystallographic matching
// tries (monoclinic and orthorhombic six, "m-3" two, else the identity).
void get_a_matrices_crys(std::string_view laue, rmat3_list& a, std::int32_t& n);
// The same for the magnetic matching (monoclinic and orthorhombic six in
// their own order, trigonal and "m-3" two, else the identity).
void get_a_matrices_shub(std::string_view laue, rmat3_list& a, std::int32_t& n);

// ---- standard generators ---------------------------------------------------------------------

// gen(1..ngen) := the generators of the operators op(1..nop), given in a
// (quasi-)standard basis, in the order of the Laue class: the principal
// rotation, the secondary one, the inversion last.  Clears err_std; an
// unknown Laue class and a failure of the rotation analysis fail (ngen 0).
void get_generators(std::string_view laue, cvec_view<symm_oper_type> op, std::int32_t nop,
                    fixed_array1<symm_oper_type, 1, 3>& gen, std::int32_t& ngen);

// ---- origin shift ----------------------------------------------------------------------------

// Whether an origin shift x turns the generators gen_grp(1..ngen) into
// gen_std(1..ngen) (the same rotations) up to translations of the lattice
// spanned by the columns of p: (W_i - I) x = t_std,i - t_grp,i modulo that
// lattice, solved in the basis p through the integer Smith normal form, so
// that every solution modulo the lattice is found.  shift := one solution
// (written only when found).  Reads and writes no error state of this
// module; ngen < 1 or a singular p find nothing.
void get_origin_shift(cvec_view<symm_oper_type> gen_grp, cvec_view<symm_oper_type> gen_std, std::int32_t ngen,
                      cmat_view<rational> p, vec_view<rational> shift, bool& shift_found);

// ---- matching and identification ----------------------------------------------------------------

// symbol := the Hermann-Mauguin symbol of the standard setting of the
// number (the unsuffixed entry of the settings table: origin choice 2,
// hexagonal axes).  A number outside 1 .. 230 writes a line to standard
// output and leaves symbol unchanged.
void get_hm_standard(std::int32_t numspg, text_out symbol);
// Each component x of v brought into [0, 1] in place: x > 1 less its
// integer part, x < 0 less its integer part plus 1 (1 stays 1).
void pbc(vec_view<rational> v);
// The standard space group of g (Laue class known), with p its primitive
// basis, m = M' Mc and the alternative settings a(1..n): the first number
// of the crystal system, then the first setting, whose operator count,
// lattice letter, centrosymmetry and generators agree up to an origin
// shift.  On success numspg, spg_symb and to_std_spg of g; else err_std
// ("Unable to indentify the space group").  Does not clear err_std.
void match_crystallographic_space_group(spg_type& g, cmat_view<rational> p, cmat_view<rational> m,
                                        const rmat3_list& a, std::int32_t n,
                                        std::optional<bool> printd = std::nullopt);
// The same against the magnetic-group database (loaded on first use; a
// database that cannot be read whole fails with the reader's message, which
// is also written to standard output): on success numshu, shu_symb and
// to_std_shu of g.
void match_shubnikov_group(spg_type& g, cmat_view<rational> p, cmat_view<rational> m,
                           std::optional<bool> printd = std::nullopt);
// Identification of a three-dimensional group (d = 4) through the magnetic
// path; d < 4 and superspace groups are refused.
void identify_group(spg_type& g, std::optional<bool> printd = std::nullopt);
// Identification of a space group whose laue the caller has set (a blank or
// unknown Laue class is refused): numspg, spg_symb, to_std_spg.
void identify_crystallographic_space_group(spg_type& g, std::optional<bool> printd = std::nullopt);
// Identification of a magnetic space group against the magnetic-group
// database (its point group and Laue class computed here): numshu,
// shu_symb, to_std_shu.
void identify_shubnikov_group(spg_type& g, std::optional<bool> printd = std::nullopt);

} // namespace krsl_standard_settings
