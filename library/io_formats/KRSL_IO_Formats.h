// krsl_io_formats: structure file formats of the library.  This build holds
// the magnetic space groups read from the magnetic-group database and from
// text lines (a control file's group block, a KRL SHUBNIKOV line, the
// four-line database reference) and the symmetry constraints on the
// magnetic moment of a site.
//
// Error state.  Every reader of the module reports its failures through one
// module-wide pair, err_form / err_form_mess (150 characters): nothing is
// thrown and nothing is printed.  A reader sets the pair and returns at once,
// leaving its outputs as far as they were filled; the caller tests err_form
// after the call and shows err_form_mess without its trailing blanks.  Each
// operation says whether it clears the pair first.  The pair is module
// state: the readers are not re-entrant.
//
// Refinement codes.  A refined value carries the code sign(m) (10 p + |m|),
// p the number of its refined parameter and m its multiplier; a value with
// code 0 is fixed.  The moment constraints below give every component one
// code, so a component follows one parameter with one multiplier.
#pragma once

#include <optional>
#include <string_view>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"

namespace krsl_io_formats {

using krsl_text_records::ctext_array_view;
using krsl_text_records::fstring;
using krsl_text_records::mat_view;
using krsl_text_records::text_array_view;
using krsl_text_records::vec_view;
using krsl_crystallographic_symmetry::magnetic_space_group_type;
using krsl_math_3d::vec3_sp;

// ---- error state ------------------------------------------------------------------------------
inline bool err_form = false;
inline krsl_text_records::message_text err_form_mess;
// err_form false, err_form_mess blank.
void init_err_form();
// err_form true, err_form_mess the message cut at 150 characters.
void set_err_form(std::string_view message);

// The letters that name free parameters: the k-th names the k-th.
inline constexpr std::string_view cdd = "abcdefghijklmnopqrstuvwxyz";

// ---- magnetic space groups --------------------------------------------------------------------
// The default value of a magnetic group record as the readers below start
// from: every number 0, every text blank, has_magnetic_cell true, every other
// flag false, no lists.
void reset_magnetic_group(magnetic_space_group_type& mgp);

// Group symb of the magnetic-group database (its sequential number 1..1651
// written as an integer, or its BNS, OG or unified symbol: exact, case and
// leading blanks counting, trailing blanks ignored; the first group in the
// order of the numbers whose symbol matches) in the BNS setting, every
// operator with its moment matrix, time inversion and symbols, the centring
// translations and anti-translations, the magnetic point group, the parent
// group, crystal system, Laue class for the cell constraints and the
// centrosymmetry.  setting: a change of basis and origin "a,b,c;0,0,0"
// applied through setting_change_maggroup (trn_to hands its direction on;
// a blank setting or exactly "a,b,c;0,0,0" applies none).  parent: the
// parent group as words, symbol, optionally its number, optionally the
// transformation from it.  mcif: symbols in the magnetic-CIF form.  The
// database is loaded when no database is in place; it is freed again when
// this call loaded it, unless keep_db is true.  Clears the error pair; sets
// it when the database cannot be read, the number or symbol names no group,
// or the setting change fails (its message from the symmetry module).
void set_magnetic_space_group(std::string_view symb, std::string_view setting, magnetic_space_group_type& mgp,
                              std::optional<std::string_view> parent = std::nullopt, std::optional<bool> mcif = std::nullopt,
                              std::optional<bool> keep_db = std::nullopt, std::optional<bool> trn_to = std::nullopt);

// A magnetic group from lines n_ini..n_end of lines (each left-adjusted and
// taken to 180 characters).  mode (any case, leading blanks allowed):
//  "pcr"       the magnetic-group block of a control-file phase: symbol and
//              number line, label lines, the count line after "N_Clat",
//              centring and anti-centring vectors, one line per operator in
//              the notation of the first (keyword and x,y,z,+1; keyword,
//              x,y,z and u,v,w; keyword, x,y,z, u,v,w and +1; u,v,w or
//              mx,my,mz letters); the list completed by the inversion, the
//              centring vectors and the anti-translations;
//  "krl"       the first line of lines 1..n_end holding "shubnikov": the
//              group after the keyword, to "setting:" or the end of the
//              line, and the setting after "setting:" to a "!" or the end;
//  "database"  four lines from n_ini: group symbol ("Magnetic Space"),
//              "Transform to standard:", "Parent Space Group:" with
//              "IT_number:", "Transform from Parent:" (labels in any case);
//              the group from the database.
// A block that holds "transform to standard:" and "<--nonmagnetic" is read
// as "database" whatever the mode.  Another mode leaves mgp reset without an
// error.  sym_style: in "krl" mode, "mx" asks for magnetic-CIF symbols; in
// "pcr" mode its presence keeps the moment symbols in u,v,w letters.
// Clears the error pair; sets it at the first line that cannot be read,
// naming the line.
void readn_set_magnetic_space_group(ctext_array_view lines, int n_ini, int n_end, magnetic_space_group_type& mgp,
                                    std::string_view mode, std::optional<std::string_view> sym_style = std::nullopt);

// ---- symmetry constraints ---------------------------------------------------------------------
// Outcome of a constraint derivation.
enum class constraint_status {
    done = 0,          // the relations were found
    solver_failed = 1, // the eigen-solver did not converge (krsl_eispack's pair tells why)
    not_expressible = 2, // the allowed values need a component that follows two parameters
    too_many_parameters = 3 // more free directions than the 26 letters that name them
};

// The relations that the constraint matrix mat (n x n, 1 <= n <= 26; a
// projector such as the average of the matrices of a site stabiliser; it is
// destroyed) puts on n parameters of symmetrised values val.  The free
// directions are the eigenvectors of eigenvalue 1 (|lambda - 1| < 1e-6); they
// are brought to the basis in which each parameter follows at most one of
// them (reduced echelon form of their span), each scaled so that its
// smallest component of magnitude 1e-6 or more is +1.  nfree: the number of
// free parameters; the k-th, named cdd[k-1], is direction k.  par_name(i):
// the letter of the parameter that parameter i follows, "0" when symmetry
// fixes it; mult(i): its multiplier (the component of the direction);
// val_ctr(i) = mult(i) times the value of its free parameter (that of the
// component scaled to +1).  The names and multipliers come from the
// directions whatever the values, so a zero value may be refined.  When the
// solver fails, or a parameter would follow two directions, nfree is 0,
// every name "0", every multiplier 0 and val_ctr = val; the status says why
// (also when there are more than 26 free directions, which no letter of cdd
// could name).
// Sets no error pair.
constraint_status get_refinement_codes(int n, vec_view<float> val, mat_view<double> mat, int& nfree,
                                       vec_view<float> mult, text_array_view par_name, vec_view<float> val_ctr);

// The moment (components along the cell axes, Bohr magnetons) of an atom at
// x constrained by the site symmetry in mgp: the average of the moment
// matrices of the site stabiliser (computed, or nss, ss_ptr(1..nss) and atr
// (3 x nss) given, the identity first) acting on the moment divided by the
// cell lengths side.  When every code is 0 nothing changes.  A general
// position keeps its moment and takes codes 10 (maxcode + i) + 1.  A site
// whose average vanishes, or any site of a grey group, gets moment and codes
// 0.  Otherwise the moment is replaced by its symmetrised value, component i
// takes the code sign(m_i) (10 (maxcode + k) + |m_i|) of the k-th free
// parameter it follows (0 when fixed), and maxcode advances by the number of
// free parameters.  The relations hold between lattice components and the
// codes act on the moments: m_i is the direction's component times side_i
// over the length of the axis whose component is +1 (the parameter is the
// moment along that axis); a multiplier of 10 or more, which no code holds,
// gives not_expressible with codes 0 and maxcode kept.  ipr: a unit that receives the listing of each step.
// The status is that of get_refinement_codes; a failure leaves the moment
// symmetrised and its codes 0.
constraint_status get_moment_ctr(const vec3_sp& x, vec3_sp& moment, const magnetic_space_group_type& mgp, int& maxcode,
                                 vec3_sp& codes, const vec3_sp& side, const int* nss = nullptr, const int* ss_ptr = nullptr,
                                 const float* atr = nullptr, std::optional<int> ipr = std::nullopt);

// The moment constraints read from the symmetrised test vector (17, 7, 5)
// (divided by side when given): components that come out zero, equal,
// opposite or in a small integer ratio (values times 1000 rounded) are tied.
// Parameter numbers are kept from the codes on entry (a component with a
// multiplier and no number that stays a refined leader after the relations
// gets maxcode + 1, ...; a zeroed or tied one takes none); a tied component follows
// its leader: it is refined with the leader's number and the multiplier
// factor times the leader's, and stays fixed with a fixed leader.  maxcode
// becomes the largest number in use.  ctr_code: the relations as (a,a,c),
// (0,b,0), (a,2a,c).  Writes the listing on ipr when given.
void get_moment_ctr_wigner(const vec3_sp& x, vec3_sp& moment, const magnetic_space_group_type& mgp, int& maxcode,
                           vec3_sp& codes, std::optional<vec3_sp> side = std::nullopt, const int* nss = nullptr,
                           const int* ss_ptr = nullptr, const float* atr = nullptr, std::optional<int> ipr = std::nullopt,
                           krsl_text_records::text_out ctr_code = {});

} // namespace krsl_io_formats
