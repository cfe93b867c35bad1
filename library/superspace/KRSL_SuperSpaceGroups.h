// krsl_superspacegroups: (3+d)-dimensional superspace groups of structures
// modulated by d vectors, their records, operator symbols, closure from
// generators, listing, the group of a phase built from its keyword lines and
// from ordinary three-dimensional groups, and its average space group.
//
// A superspace operator is the augmented matrix (W t; 0 1) of order 3+d+1 of
// exact fractions: the upper-left (3+d) x (3+d) block acts on the three
// ordinary and the d internal coordinates, the last column is the
// translation (Janner & Janssen, Acta Cryst. A33 (1977) 408; de Wolff,
// Janssen & Janner, Acta Cryst. A37 (1981) 625).  The records extend those
// of krsl_rational_groups: in a group record d is the order of the matrices
// (3 + nk + 1), nk the number of modulation vectors.
//
// Files: KRSL_SuperSpaceGroups.cpp (records, allocation, the symbols),
// _Closure.cpp (products, closure, the group of generators), _Listing.cpp
// (write_ssg), _Keywords.cpp (the keyword lines and the 3-D groups),
// _Database.cpp (a group from the superspace-group database and the average
// space group), _Kvectors.cpp (the groups of propagation vectors and their
// intersection).
//
// Failures are reported through err_ssg / err_ssg_mess (180 characters);
// nothing is thrown.  Each operation says whether it clears the pair.  One
// thread: the module state is shared by every call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "rational/KRSL_Rational_Arithmetic.h"
#include "rational/KRSL_Rational_Groups.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"

namespace krsl_superspacegroups {

using krsl_rational_arithmetic::rational;
using krsl_rational_groups::spg_type;
using krsl_rational_groups::symm_oper_type;
using krsl_text_records::array1;
using krsl_text_records::array2;
using krsl_text_records::array3;
using krsl_text_records::cmat_view;
using krsl_text_records::ctext_array_view;
using krsl_text_records::fstring;
using krsl_text_records::mat_view;
using krsl_text_records::text_out;

// ---- module state ------------------------------------------------------------------------

inline bool err_ssg = false;
inline fstring<180> err_ssg_mess;
// Progress lines of readn_set_superspace_group on standard output.
inline bool debug = false;

// Flag true and the message (cut or padded to its 180 characters).
void set_err_ssg(std::string_view message);
void set_debug_ssg(bool flag);

// ---- records -------------------------------------------------------------------------------

// One superspace operator (the layout of symm_oper_type).
struct ssym_oper_type {
    std::int32_t time_inv = 1;
    std::int32_t dt = 0;
    array2<rational> mat{"mat"};
};

// A superspace group: a group of rational operators of order d = 3+nk+1.
struct superspacegroup_type : spg_type {
    bool standard_setting = true;
    fstring<60> ssg_symb;
    fstring<60> ssg_bravais;
    fstring<40> ssg_nlabel;
    fstring<20> parent_spg;
    fstring<80> trn_from_parent;
    fstring<80> trn_to_standard;
    fstring<80> centre = "Acentric";
    std::int32_t nk = 0;          // number of modulation vectors
    std::int32_t parent_num = 0;  // number of the parent space group
    std::int32_t bravais_num = 0; // number of the Bravais class in the database
    array2<float> kv{"kv"};       // 3 x nk, one vector per column
};

// A superspace group that also carries its operators as real matrices.
struct essgroup_type : superspacegroup_type {
    array3<float> real_op{"real_op"}; // d x d x multip
};

// The modulation vectors of a phase with the limits of satellite generation.
struct kvect_info_type {
    std::int32_t nk = 0;
    array2<float> kv{"kv"};                 // 3 x nk
    array1<float> sintl_lim{"sintl_lim"};   // nk
    array1<std::int32_t> nharm{"nharm"};    // nk
    std::int32_t nq = 0;
    array2<std::int32_t> q_coeff{"q_coeff"}; // nk x nq
};

// One reflection of a modulated structure: h, k, l, m1 .. m_nk.
struct sreflect_type {
    array1<std::int32_t> h{"h"};
    std::int32_t mult = 0;
    float s = 0.0f;
    std::int32_t character = 0; // 0 nuclear, 1 magnetic, 2 both
    std::int32_t pos = 0;
};

// Extensions meant for single-crystal lists (no operation fills the added fields).
struct sreflection_type : sreflect_type {
    float fo = 0.0f, sfo = 0.0f, fc = 0.0f, w = 0.0f;
    std::int32_t phase_index = 0, flag = 0;
};
struct greflection_type : sreflect_type {
    float fo = 0.0f, sfo = 0.0f, fc = 0.0f, w = 0.0f, a = 0.0f, b = 0.0f, phase = 0.0f, ipd = 0.0f;
};

struct sreflect_list_type {
    std::int32_t nref = 0;
    array1<sreflect_type> ref{"ref"};
};

// One superspace atom: fixed fields only.
struct satom_type {
    fstring<26> lab_and_chem;
    float x[3] = {0, 0, 0};
    float occ = 0.0f, biso = 0.0f;
    fstring<4> thtype = "beta";
    fstring<5> utype = "isotr";
    float u[6] = {0, 0, 0, 0, 0, 0};
    fstring<3> wyck;
    float mom[3] = {0, 0, 0};
};

struct satom_list_type {
    std::int32_t natoms = 0;
    array1<satom_type> atom{"atom"};
};

// ---- allocation ------------------------------------------------------------------------------

// op := max(n, 0) operators, each a square zero matrix of order max(nk+4, 0)
// (nk the number of modulation vectors: the matrix order is nk+4), time_inv 1.
void allocate_ssg_symmops(std::int32_t nk, std::int32_t n, array1<ssym_oper_type>& op);
// kinfo := nk and nq, kv (3, nk) zeros, sintl_lim 0.5, nharm 1, q_coeff (nk, nq) ones.
void allocate_kvect_info(std::int32_t nk, std::int32_t nq, kvect_info_type& kinfo);
// natoms := n (also when negative), atom := max(n, 0) default atoms.
void allocate_satom_list(std::int32_t n, satom_list_type& list);
// The record in the default state of its own dynamic type (a superspace
// group or an essgroup_type).
void reset_ssg(superspacegroup_type& g);

// ---- operator symbols ------------------------------------------------------------------------

// The matrix (its order N fixes the dimension) and time inversion of a
// symbol in the letters xyz (x,y,z,t,u,...), x1x2x3 or abc ('a,b,c,d;0,0,1/2,0').
// Clears err_ssg on entry.
void get_mat_from_ssymsymb(std::string_view symb, mat_view<rational> mat, std::int32_t* invt = nullptr);
// The symbol of a matrix in the style typ ("xyz", "x1x2x3", "abc"; anything
// else is "xyz"), with the time inversion when given.  No errors.
std::string get_ssymsymb_from_mat(cmat_view<rational> mat, std::string_view typ = "xyz",
                                  std::optional<std::int32_t> invt = std::nullopt);
// The matrix of an operator as a block of text, its time inversion on the
// middle row, to unit lun (standard output when absent).
void print_matrix_ssgop(const ssym_oper_type& op, std::optional<int> lun = std::nullopt);

// ---- closure ---------------------------------------------------------------------------------

// op1 op2, translations in [0, 1), time inversions multiplied, dt 0.
ssym_oper_type multiply_ssg_symop(const ssym_oper_type& op1, const ssym_oper_type& op2);
// Closes op(1..ngen) (op(1) the identity) into op, whose size is the largest
// order accepted; multip := the order reached, *table (when given) := the
// multip x multip product table.  Clears err_ssg on entry.  A product that
// finds no room sets "Max_Order (n) reached! ..."; a group of exactly the
// capacity is complete and no error.
void gen_group(std::int32_t ngen, array1<ssym_oper_type>& op, std::int32_t& multip,
               array2<std::int32_t>* table = nullptr);
// The superspace group of the generators gen(1..ngen): operators with symbols
// (style "x1x2x3" when absent), centrosymmetry, centring and anti-centring
// translations.  Clears err_ssg on entry; a failed closure leaves the group
// at its defaults (standard_setting false, nk).
void gen_ssgroup(std::int32_t ngen, const array1<symm_oper_type>& gen, superspacegroup_type& ssg,
                 std::optional<std::string_view> style = std::nullopt, array2<std::int32_t>* table = nullptr);

// ---- listing -----------------------------------------------------------------------------------

// The description of the group on unit lun (standard output when absent):
// full lists the centring vectors and all operators (else the reduced set),
// x1x2x3_typ writes the symbols afresh in the x1x2x3 style, kinfo adds the
// modulation vectors and q-coefficients.
void write_ssg(const superspacegroup_type& ssg, std::optional<int> lun = std::nullopt, bool full = false,
               bool x1x2x3_typ = false, const kvect_info_type* kinfo = nullptr);

// ---- groups from three-dimensional groups ---------------------------------------------------

void copy_spg_to_ssg(const krsl_crystallographic_symmetry::space_group_type& spg, superspacegroup_type& ssg);
void copy_mspg_to_ssg(const krsl_crystallographic_symmetry::magnetic_space_group_type& mspg,
                      superspacegroup_type& ssg);

// ---- groups from the database and from keyword lines ----------------------------------------

// Group num of the superspace-group database in folder (Databases of the
// installation, or blank for the working folder).  ok and mess report a
// failed read; err_ssg is set on failure and never cleared here.
void set_ssg_reading_database(std::string_view folder, std::int32_t num, superspacegroup_type& group, bool& ok,
                              std::string& mess, std::optional<std::string_view> style = std::nullopt);
// The group of a superspace phase from its keyword lines (SSG_NUM, SPGR,
// SHUBGR, DIMD, N_KV, N_QC, CELL, KVEC, Q_COEFF, GENR, GENERATORS).  Clears
// err_ssg on entry and sets it on failure with a message.
void readn_set_superspace_group(std::string_view folder, ctext_array_view lines, superspacegroup_type& group,
                                krsl_crystal_metrics::crystal_cell_type* cell = nullptr,
                                kvect_info_type* kinfo = nullptr,
                                std::optional<std::string_view> style = std::nullopt);

// ---- average group ---------------------------------------------------------------------------

// The three ordinary components of an operator symbol of a group of matrix
// order d, each followed by ",", into cut, and its time inversion into t
// (1 when the symbol has none: d - 1 components, or d unknown (0) and a
// last component that is no integer); false for a symbol of fewer than
// three components or a time inversion that does not read.
bool three_dimensional_part(std::string_view symbol, std::int32_t d, std::string& cut, int& t);
// The space group of the three-dimensional parts of the operators of ssg
// (time inversions dropped).  Returns false, with err_ssg set, when the
// group cannot be built (spg then in its default state).
bool get_average_spg(const superspacegroup_type& ssg, krsl_crystallographic_symmetry::space_group_type& spg);

// ---- groups of propagation vectors ----------------------------------------------------------

// Room of the generator list of set_intersection_spgt ("x,y,z" first).
inline constexpr long max_intersection_generators = 192;

// The space group of the operators common to all the groups of spgs: the
// symbols of the first group with the fewest operators that every other
// group also has ("  Operator: <s>  Discarded  ng=<n>" on standard output for
// each one some group lacks), closed by the symmetry module's constructor
// (whose error pair reports its failures).  No spgs: spg stays empty.
void set_intersection_spgt(const std::vector<krsl_crystallographic_symmetry::space_group_type>& spgs,
                           krsl_crystallographic_symmetry::space_group_type& spg);
// For each vector kv(:, j), j = 1..nk, of the parent group spg: the space
// group of its group G_k extended by the operators taking k to -k, written in
// full to standard output; then the intersection of these groups (the single
// group when nk = 1) written in full.  Clears err_ssg on entry; nothing is
// returned (nk < 1 writes nothing).
void set_ssgs_from_gkk(const krsl_crystallographic_symmetry::space_group_type& spg, std::int32_t nk,
                       const array2<float>& kv);
// k(:, j) := the sum over the reduced set of g (operators 1..numops) of t_j R_i,
// t_j the six trial vectors (0.1234, 0.4532, 0.7512), (0, 0.4532, 0.7512),
// (0.1234, 0, 0.7512), (0.1234, 0.4532, 0.5), (0.5, 0.4532, 0.5),
// (0.3333, 0.5, 0.6666) as rows and R_i the rotation blocks; k is (1:3, 1:6).
void k_ssg_compatible(const spg_type& g, array2<float>& k);

} // namespace krsl_superspacegroups

// ---- satellite reflections ----------------------------------------------------------------
// File _Reflections.cpp.  A reflection of a structure modulated by nk vectors
// is the integer vector (h, k, l, m1, ..., m_nk); its scattering vector is
// h a* + k b* + l c* + m1 k1 + ... + m_nk k_nk, and an operator of matrix
// order D + 1 acts on it as the row vector h^T R, R the upper-left D x D
// block.

namespace krsl_superspacegroups {

using krsl_text_records::cvec_view;

// The largest capacity of the working tables of one satellite list.
inline constexpr std::int64_t max_sreflections = 2147483647;

// sin(theta)/lambda of h: 0.5 sqrt(H^T GR H), H = h(1:3) + sum h(3+i) kv(:, i)
// (the sum only when kv is given and nk >= 1).
float h_s(cvec_view<int> h, const krsl_crystal_metrics::crystal_cell_type& cell, std::int32_t nk = 0,
          const array2<float>* kv = nullptr);
// h(i) = k(i) for every i of h (an empty h is equal to anything).
bool h_equal(cvec_view<int> h, cvec_view<int> k);
// k is an image h^T R of h under the reduced set of the group (doubled by
// the inversion in a centric group); with friedel also -h^T R.
bool h_equiv(cvec_view<int> h, cvec_view<int> k, const superspacegroup_type& ssg, bool friedel = false);
// The number of distinct equivalents of h under the reduced set, twice it
// with friedel or a centre at the origin.
std::int32_t h_mult(cvec_view<int> h, const superspacegroup_type& ssg, bool friedel);

// The four-entry code of h: info(1) extinct by the first centring
// translation, info(2) nuclear extinction, info(3) magnetic extinction of a
// nuclear-extinct reflection, info(4) character (0 nuclear, 1 magnetic, 2
// both).  A reflection is dropped when info(1) = 1, or info(2) = info(3) = 1.
// An h whose length differs from the group's superspace dimension is refused:
// err_ssg is set and info = (1, 1, 1, 0).
using h_info_type = krsl_text_records::named_fixed_array1<std::int32_t, 1, 4, "info">;
void get_h_info(cvec_view<int> h, const superspacegroup_type& ssg, bool mag, h_info_type& info);
// NINT(2 h.t) odd for the first centring translation t = lat_tr(:, 1).
bool h_lat_absent(cvec_view<int> h, const array2<rational>& lat_tr, std::int32_t nlat);
// An operator leaves h invariant with a phase h.t that is not integral.
bool h_absent_ssg(cvec_view<int> h, const superspacegroup_type& ssg);
// Magnetic extinction decided from the action of the operators on a moment:
// the invariant operators g of h act on the magnetic structure factor by
// exp(2 pi i h.t_g) time_inv_g det(R_g) R_g (R_g the 3 x 3 rotation); the
// reflection is magnetically extinct when the projector onto the moments
// that this little group leaves unchanged has trace zero, that is when the
// sum of cos(2 pi h.t_g) time_inv_g det(R_g) trace(R_g) vanishes.  A grey group
// (type 2) extinguishes every magnetic reflection; a group of an unknown
// type (not 1 to 4) none; an empty group of type 1, 3 or 4 every one.
bool mh_absent_ssg(cvec_view<int> h, const superspacegroup_type& ssg);

// The main and satellite reflections up to sintlmax (main) and the largest
// sintl_lim of kinfo (satellites), classified with get_h_info and, with a
// group, reduced to those that scatter; order or powder sort them by
// sin(theta)/lambda; powder with a group merges the equivalent ones
// (Friedel's law applied).  A capacity beyond max_sreflections is refused:
// err_ssg is set and the list is empty.  Both generators clear err_ssg on entry.
void gen_sreflections(const krsl_crystal_metrics::crystal_cell_type& cell, float sintlmax, std::int32_t& num_ref,
                      array1<sreflect_type>& reflex, bool mag, const kvect_info_type* kinfo = nullptr,
                      bool order = false, const superspacegroup_type* ssg = nullptr, bool powder = false,
                      std::optional<bool> mag_only = std::nullopt);
// The single-crystal list: as gen_sreflections, never merged, with every
// equivalent a separate entry of full multiplicity.
void gen_sxtal_sreflections(const krsl_crystal_metrics::crystal_cell_type& cell, float sintlmax,
                            sreflect_list_type& list, bool mag, const kvect_info_type* kinfo = nullptr,
                            bool order = false, const superspacegroup_type* ssg = nullptr);

} // namespace krsl_superspacegroups
