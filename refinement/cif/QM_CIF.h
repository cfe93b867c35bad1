// quelmark_to_cif: the CIF files of the refined structures of a run.
//
// write_cif_template writes the submission template of a run: one block
// data_global with the publication items of a structure report (left as
// "?" for the user) and, for each phase not described by a magnetic space
// group, one data block with the chemistry, crystal, experiment and
// refinement items, filled where the run knows them (date, title,
// symmetry, cell, atom types with their scattering factors, atom sites and
// displacement parameters, radiation, measured range and agreement factors
// of a powder pattern).  write_simple_cif writes the short structure file
// of a run (cell, symmetry, sites), the parent structure of the phases
// described by symmetry modes.
//
// Both read the global data model as the final calculation leaves it and
// change nothing in it.  Files every CIF reader takes:
//  - each data block is named once in the file: the first word of the
//    phase name (its first 64 characters; a tab ends the word as a blank
//    does, and a character outside printable ASCII becomes "_":
//    krsl_io_formats::cif_block_code), "phase_N" for a phase without a
//    name, a suffix "_N" (the phase number) when an earlier block of the
//    file has that name (block names compare without case; "global" is the
//    report block's own);
//  - the title is written in ASCII, a character outside it in the markup
//    of the CIF conventions where it has one and as "?" otherwise
//    (krsl_io_formats::cif_text), as is every label;
//  - a loop is written only when it has rows, and every row has one value
//    per data name ("?" where the run has none: a displacement kind that
//    is neither isotropic nor anisotropic, an occupancy of a site whose
//    multiplicity is not known, a species without a name);
//  - each phase block lists the scattering species of its own atoms;
//  - U of an isotropic atom is (B + B_ov) / 8 pi^2, the overall B of the
//    phase in the pattern added to the atom's B, refined or not, with the
//    two standard deviations added in quadrature; Ueq of an anisotropic
//    atom is the equivalent isotropic U (Fischer & Tillmanns, Acta Cryst.
//    C44 (1988) 775), a third of the trace of U in Cartesian axes, with the
//    deviations of the U_ij carried through that linear form;
//  - an atom of a TLS group of a rigid-body phase is anisotropic, with the
//    U_ij of its group's tensors (tls_adp), in the sites' and in the
//    anisotropic loop (the anisotropy flag of such a phase is always set).
// A file that cannot be opened stops the run (stop_cond) with a line
// naming the file and why; a write the system refuses makes the program's
// end a failure naming the file (the text layer keeps the first).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"

namespace quelmark_to_cif {

// The submission template on file_name (used as given): phases 1 to n
// (those with a magnetic space group passed over), the values of pattern
// pattern (1 to n_patt).  The powder form of a phase block when the run
// is a profile refinement (Cry 0) and the pattern is not one of
// integrated intensities; the single-crystal form otherwise.
void write_cif_template(std::string_view file_name, int n, int pattern);

// The submission template of phase `phase` alone on file_name (the CIF of
// one phase of a multiphase single-crystal pattern): the report block and
// the block of the phase, named as in the template of the whole run;
// nothing but the report block for a phase with a magnetic space group.
void write_phase_cif_template(std::string_view file_name, int phase, int pattern);

// The simple structure CIF on file_name: phases 1 to n, the cell, volume
// and job of pattern pattern.
void write_simple_cif(std::string_view file_name, int n, int pattern);

// For the final calculation: names are the end-of-run CIF names of the
// run, in their order (qm_final_calc_out::end_of_run_cif_names).  When
// names[k] is a submission template (the first name of a run of one
// pattern or of integrated intensities; the name ending in "_j.cif" of
// pattern j of a run of several patterns), writes it with every phase of
// the run and returns true; returns false for a profile CIF.
bool write_end_of_run_template(const std::vector<std::string>& names, std::size_t k);

// ---- pieces the two writers share (also for their tests) -------------------------------------

// The value of "_audit_creation_date": the characters of the run's date
// text between "Date:" and "Time:", "?" when they hold no date.
std::string audit_date();

// The number text of a value and its standard uncertainty (setnum_std,
// trailing blanks removed: one leading blank before a value that is not
// negative; the uncertainty left out when negative or not finite; "?" for
// a value that is not finite: krsl_io_formats::cif_number_field).
std::string number_text(float value, float sigma);
// The row with one item appended: the row without trailing blanks, one
// blank, the item without trailing blanks.
void append_item(std::string& row, std::string_view item);
// The label of atom a (the atoms of all phases in one sequence) as one CIF
// value in the label columns of every CIF the run writes: the label as it
// stands, "?" for a blank one, between quotes when a reader would take it
// for something else (_O1 for a data name, [O1] for a reserved word, 'O1
// for the start of a quoted value: krsl_io_formats::cif_value), with a
// suffix where it would be the label of another atom of its phase whose
// label differs (krsl_io_formats::cif_labels).
std::string site_label(int a);
// The chemical species of atom a (the atoms of all phases in one sequence)
// of phase i in the type-symbol column of the atom sites of every CIF the
// run writes: the element of a magnetic form-factor label of the tables
// (MFE3 -> Fe); the element of the label of a scattering object or
// magnetic form-factor model (SPHS, MULT, ...: C60 -> C); for another
// magnetic form factor of a magnetic atom, the text between its M or J and
// its charge digit; otherwise the type as given.  The first letter in
// upper case, the second in lower case, the charge of an ion as its digit
// and sign (FE3+ and FE+3 -> Fe3+, O-2 -> O2-); "?" for no text.
std::string atom_type_symbol(int a, int i);
// The names of the data blocks of phases 1 to n in one file, by the rule
// above; taken gives the names already used in the file (compared
// without case).
std::vector<std::string> block_names(int n, const std::vector<std::string>& taken);

// The refined cell of phase i in pattern p, a b c alpha beta gamma, with
// the standard deviations of its refined values (0 for a value not refined,
// and for the angles of a trigonal or hexagonal cell, which its system
// keeps whatever their codes; b is a there): the cell of the structure CIF
// and of the SHELX file.
struct refined_cell_type {
    std::array<float, 6> value{};
    std::array<float, 6> sigma{};
};
refined_cell_type refined_cell(int i, int p);

// The wavelength of pattern p that the structure files name: that of the
// single-crystal data (r_lambda, given by the intensity file or, in a
// simulation of single-crystal intensities, by the single-crystal line of
// the control file), else the first wavelength of the pattern (lamda(1, p),
// which a simulation of single-crystal intensities leaves at its default
// 1.54056).  0 for a Laue data set, which has a band of wavelengths.  The
// structure CIF and the SHELX file take it.
float pattern_wavelength(int p);

// The standard uncertainty of refined parameter number n (svalx): 0 for a
// parameter not refined (n 0 or below) and for a number beyond the refined
// parameters of the run.
float parameter_sigma(int n);
// The standard uncertainty of the parameter numbered n itself, the root of
// its diagonal element of the covariance (svalx, the deviation of its first
// coded value, where the covariance holds none): 0 for a parameter not
// refined.
float parameter_deviation(int n);
// The standard uncertainty of item k of atom a (the atoms of all phases in
// one sequence): the deviation of its refined parameter times the
// multiplier of its code, as the report of the cycles gives it (svalx where
// the covariance holds none); 0 for an item not refined.
float atom_sigma(int a, int k);
// The six beta coefficients of atom a (the atoms of all phases in one
// sequence), beta11 beta22 beta33 beta12 beta13 beta23 as the atom record
// stores them; with sigmas, their standard uncertainties (atom_sigma: 0
// for a beta not refined).
krsl_crystal_metrics::adp6 atom_betas(int a, bool sigmas);

// The overall B of phase i in pattern p (par slot 2) with its parameter
// number and standard uncertainty, as the calculation applies it to every
// atom of the phase, isotropic, anisotropic or of a TLS group alike (the
// factor exp(-2 B_ov s^2) of each intensity of a powder pattern); none (0)
// in a pattern of integrated intensities, where that slot holds a scale
// factor or a domain fraction.  The U of the CIF files carry it.  u and su
// are B_ov and its uncertainty as U11 U22 U33 U12 U13 U23 on the
// reciprocal-lengths basis of the phase: B / 8 pi^2 times
// G*_ij / (a*_i a*_j), 1 on the diagonal and the cosines of the reciprocal
// angles off it (the uncertainties as magnitudes).
struct overall_b_type {
    float value = 0.0f;
    float sigma = 0.0f;
    int number = 0;
    std::array<float, 6> u{}, su{};
};
overall_b_type overall_b(int i, int p);
// The U_ij of atom a (the atoms of all phases in one sequence) of phase i
// from its betas with the overall B ov added, as the calculation applies
// both; with sigmas set, the deviations of the refined betas with the
// overall B's share of each (one parameter beside the betas).
krsl_crystal_metrics::adp6 site_uij(int a, int i, const overall_b_type& ov, bool sigmas);

// U (or Ueq) of atom a (the atoms of all phases in one sequence) of phase
// i, with its standard uncertainty; kind is "Uiso", "Uani", or "." for a
// displacement kind n_t outside 0 to 5 (then defined is false).
struct adp_value_type {
    float u = 0.0f;
    float sigma = 0.0f;
    std::string kind;
    bool defined = false;
};
adp_value_type atom_adp(int a, int i, int pattern);
// The equivalent isotropic U of anisotropic atom a of phase i (Fischer &
// Tillmanns, Acta Cryst. C44 (1988) 775: a third of the trace of U in
// Cartesian axes, not the mean of U11 U22 U33 of the CIF, which differs on
// oblique axes) from its U_ij with the overall B ov (site_uij), and its
// standard uncertainty through that linear form: the deviation of each
// refined parameter of the betas (U13 of monoclinic axes included) times
// its slope, the sum over the betas it drives of their multipliers (the
// split codes) and weights, so that the tied diagonal of a cubic site
// counts whole; that of the overall B as its U; kind "Uani".  atom_adp
// gives it for such an atom, and so do the magnetic and superspace CIF
// files.
adp_value_type equivalent_u(int a, int i, const overall_b_type& ov);

// The displacement of atom a of rigid-body phase i that the structure
// factor derives from the T, L and S tensors of its TLS group (the atom of
// a TLS group or of a satellite of one: qm_rigid_body::tls_atom), with the
// atom's own isotropic B added (the structure factor applies both) and,
// with `overall`, the overall B of the phase in the pattern (overall_b):
// U11 U22 U33 U12 U13 U23 on the reciprocal-lengths basis of the CIF
// (Grosse-Kunstleve & Adams, J. Appl. Cryst. 35 (2002) 477), converted by
// the routines that give the structure factor its betas, and Ueq.  The
// standard uncertainties are those of these linear functions of the
// refined TLS parameters and B (and the overall B) of pattern `pattern`, through the
// covariance of the refinement (rjac): 0 where none of them is refined, and
// in a run that refines nothing.  The uncertainty of the atom's TLS
// position vector (the group's orientation) is not carried.  tls is false
// for any other atom.
struct tls_adp_type {
    bool tls = false;
    std::array<float, 6> u{}, sigma{};
    float ueq = 0.0f, ueq_sigma = 0.0f;
};
tls_adp_type tls_adp(int a, int i, int pattern, bool overall = true);

} // namespace quelmark_to_cif
