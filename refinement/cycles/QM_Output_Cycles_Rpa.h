// qm_output_cycles, the run-parameter records: the tagged records of the
// ".rpa" file (unit 2) that keep, for every run of a control file, its
// refined values with their standard deviations at the end of the
// refinement, the agreement factors and the analysis, one block per run,
// and the reading of those records back by their tags for the programs
// that follow a series of refinements.
//
// Every record is one line: a tag (four letters and a blank, "SIGM" and
// five blanks after atom and moment records, "LAMBDA1 ", or a tag followed
// directly by a phase or vector number), then the values in fixed fields;
// a value too wide for its field is written as asterisks.  A "SIGM" record
// follows the record whose standard deviations it holds, in the same order.
// One table of layouts (rpa_layouts) serves the writers and the reader.
//
// The phase number of "PHAS", "BRAG" and the per-phase "SCOR" records
// takes one column for phases 1 to 9 and as many as it needs from 10 on,
// so that no phase number is lost.
//
// The writers write to unit 2, which the run set-up opens when jcil > 0;
// the callers decide when (the final call of the cycle results, the final
// calculation).  They read the data model (quelmark_params) where a
// record's values are the model's own (phase description, atom values,
// phase-and-pattern slots, pattern globals) and take standard deviations
// and derived quantities as arguments.  Single-threaded.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_records/KRSL_Text_Records.h"

namespace qm_output_cycles {

// The unit of the run-parameter file.
inline constexpr int rpa_unit = 2;

// ---- the layouts ---------------------------------------------------------------------------

// The layout of one record: its tag and the edit descriptors of its body
// (the format without the tag's "a"), and for a record followed by its
// standard deviations the tag and body of that record.  In a body, "a6" is
// an atom label; "i1" a phase number (written "i0" from 10 on); a real
// field list whose count varies with the record ("12e12.4", "6f12.6")
// gives the largest count.
struct rpa_layout_type {
    std::string_view tag;
    std::string_view body;
    std::string_view sigma_tag = {};
    std::string_view sigma_body = {};
};

inline constexpr std::string_view sigma_tag_of_atoms = "SIGM     ";
inline constexpr std::string_view sigma_tag = "SIGM ";

// The layouts of the final-cycle and final-calculation records.
inline constexpr rpa_layout_type rpa_layouts[] = {
    {"PHAS", "i1,1x,a30"},
    {"SPGR ", "a20"},
    {"NATM ", "i4"},
    {"COND ", "4i4"},
    {"ATOM ", "a6,5f10.5,2i3,i5", sigma_tag_of_atoms, "5f10.5"},
    {"MOMR ", "a6,5f10.5", sigma_tag_of_atoms, "5f10.5"},
    {"MOMI ", "a6,4f10.5", sigma_tag_of_atoms, "4f10.5"},
    {"SPHR ", "a6,4f10.5", sigma_tag_of_atoms, "4f10.5"},
    {"SPHI ", "a6,3f10.5", sigma_tag_of_atoms, "3f10.5"},
    {"CELL ", "6f10.5", sigma_tag, "6f10.5"},
    {"NNVK ", "i5"},
    {"VECK", "i2,3f10.5", sigma_tag, "3f10.5"},
    {"SCAL ", "2f14.9"},
    {"SHAP ", "2f9.5"},
    {"BOVE ", "2f9.4"},
    {"HUVW ", "6f9.4"},
    {"PREF ", "4f9.4"},
    {"ASYM ", "8f9.4"},
    {"XYPA ", "4f9.4"},
    {"STRA ", "6f9.4"},
    {"SIZE ", "4f9.4"},
    {"GSTR ", "5f10.5", sigma_tag, "5f10.5"}, // strain family 0
    {"GSTR ", "6f12.6", sigma_tag, "6f12.6"}, // the other families
    {"ZERO ", "2f10.5"},
    {"LAMBDA1 ", "2f10.5"},
    {"MICR ", "6f10.5"},
    {"BACK ", "12e12.4", sigma_tag, "12e12.4"},
    {"BACQ ", "6e12.4", sigma_tag, "6e12.4"},
    {"BACD ", "6e12.4", sigma_tag, "6e12.4"},
    {"BACT ", "6e12.4", sigma_tag, "6e12.4"},
    {"RFAR ", "4e11.4"},
    {"RFAC ", "4e11.4,i8"},
    {"DEVA ", "4e11.4"},
    {"RFBR ", "4e11.4"},
    {"RFBC ", "4e11.4,i8"},
    {"DEVB ", "4e11.4"},
    {"BRAG", "i1,2f9.3,4f12.3"},
    {"EXRP ", "2f8.3"},
    {"REFL ", "i5,3f8.2"},
    {"REFP ", "3i5"},
    {"SOLV ", "3f8.2"},
    {"SCOR ", "f12.4"},
    {"SCOR", "i1,2x,3f16.2"},
};

// The line that closes the block of a run: 80 "-".
inline constexpr std::string_view rpa_closing_line =
    "--------------------------------------------------------------------------------";
static_assert(rpa_closing_line.size() == 80);

// ---- the writers of the final cycle --------------------------------------------------------

// PHAS, SPGR, NATM and COND of a phase: its number and the first 30
// characters of phsnm, symb, natom, and jbt, ianis, istr, ifurt.
void rpa_phase_records(int phase);

// ATOM and SIGM of an atom: its label, xl items 1 to 5, isap(1..2),
// sp_pointers; sigma(1..5) the standard deviations of x, y, z, B and
// occupancy, each of 1.0 or more written as 0.999999.
void rpa_atom_records(int atom, const krsl_text_records::array1<float>& sigma);

// The moment records of a magnetic atom given by components, each with its
// SIGM record: MOMR (Rx, Ry, Rz, the modulus M and the magnetic phase; the
// standard deviation of M written as 0.9999 when above 0.9), MOMI (the
// imaginary components and their modulus, 0 below 1.0e-12), SPHR (modulus,
// phi, theta and the magnetic phase), SPHI (modulus, phi, theta of the
// imaginary part).
void rpa_moment_real(std::string_view label, const std::array<float, 5>& value, const std::array<float, 5>& sigma);
void rpa_moment_imaginary(std::string_view label, const std::array<float, 4>& value, const std::array<float, 4>& sigma);
void rpa_moment_spherical(std::string_view label, const std::array<float, 4>& value, const std::array<float, 4>& sigma);
void rpa_moment_spherical_imaginary(std::string_view label, const std::array<float, 3>& value,
                                    const std::array<float, 3>& sigma);

// CELL, SIGM and NNVK: the direct cell, its standard deviations and the
// number of propagation vectors; then one VECK and SIGM pair per vector.
void rpa_cell_records(const std::array<float, 6>& cell, const std::array<float, 6>& sigma, int vectors);
void rpa_vector_records(int v, const std::array<float, 3>& k, const std::array<float, 3>& sigma);

// The profile record of a phase in a profile pattern, nine lines from
// "SCAL " to "SIZE ", each value of par(phase, slot, pattern) followed by
// sigma(slot) (slots 1; 17; 2; 3-5; 12-13; 14, 35-37; 15-16; 18-20; 34, 51).
// With a strain model (istr not 0) the values stop after slot 16: the
// record ends with "STRA " alone.  sigma is indexed by slot (1..51 at least).
void rpa_profile_record(int phase, int pattern, const krsl_text_records::array1<float>& sigma);

// The GSTR and SIGM records of the strain parameters of a phase with istr
// 1 or 3 (none otherwise): for ismo 0 the ten coefficients in two records
// of five; for a Laue class ismo one record per line of its coefficients in
// the control file (read_pcr_mod::strain_coefficient_lines), every term of
// the class; nothing for an ismo outside the classes.
void rpa_strain_records(int phase, int pattern, const krsl_text_records::array1<float>& sigma);

// ZERO, LAMBDA1 (slot 9 refined) and MICR (iglmore 1 or 3) of a profile
// pattern, sigma(j) the standard deviation of glb(j, pattern).
void rpa_global_records(int pattern, const krsl_text_records::array1<float>& sigma);
// The background records of a profile pattern, each with its SIGM record,
// by its background code Nba = isbac x nbckgd: BACK of slots 14-19 for 0,
// -1, -3, -4 and -5; for -3 a second BACK of the value and deviation pairs
// of slots 20-25 (its SIGM the same twelve numbers); for -1 BACQ (26-31)
// and BACD (32-37); for -4 and -5 a second BACK (20-25); for +1 BACT (14-17).
void rpa_background_records(int pattern, const krsl_text_records::array1<float>& sigma);

// ---- the writers of the agreement factors and the final calculation -------------------------

// The agreement factors of one point set: Rp, Rwp, Rexp and chi2 not
// corrected for background; the conventional ones with N-P+C; the deviance,
// Dev*, the Durbin-Watson statistic and its expected value.
struct rpa_agreement_type {
    std::array<float, 4> uncorrected{};
    std::array<float, 4> conventional{};
    int freedom = 0;
    std::array<float, 4> deviance{};
};
// RFAR, RFAC, DEVA for all points, then RFBR, RFBC, DEVB for the points with
// Bragg contributions, in the exponent form E11.4 of this file's layouts;
// qm_rfactors::write_r_factors writes them through this writer in the final
// cycle.  (The reader also takes the values of older files written with G11.4.)
void rpa_agreement_records(const rpa_agreement_type& all, const rpa_agreement_type& bragg);

// BRAG of a phase: Bragg R-factor, Rf-factor, cell volume, weight fraction
// in percent, ATZ and Brindley coefficient.
void rpa_bragg_record(int phase, const std::array<float, 6>& value);

// The analysis of the refinement of a pattern: EXRP, REFL, REFP, SOLV, SCOR
// and one SCOR record per phase (its SCOR at p = 1, 1/2 and 1/4).
struct rpa_analysis_type {
    std::array<float, 2> expected_rp{};   // expected Rp, observed over expected
    int independent_reflections = 0;
    std::array<float, 3> effective_reflections{};
    std::array<int, 3> parameters{};      // global, profile, intensity-affecting
    std::array<float, 3> solved{};        // effective reflections per intensity parameter
    float scor = 0.0f;
    std::vector<std::array<float, 3>> phase_scor; // phase 1, 2, ...
    // The phase of each entry of phase_scor when not every phase has one
    // (empty: 1, 2, ...).
    std::vector<int> phase_number;
};
void rpa_analysis_records(const rpa_analysis_type& analysis);

// The end of the run's block: when jcil > 0 the closing line; when jcil is
// -1 or above the file is closed (nothing happens to a unit not open).
void rpa_close_block();

// ---- reading back --------------------------------------------------------------------------

// One record read back: its tag as written; the texts, integers and reals
// of its body in order; the reals of the SIGM record that followed it.
// The header and comment records (TITL, FILES, DATE & TIME, REM, GLB, OUT,
// DATT) keep their body as one text; the closing line is a record whose tag
// is the line.
struct rpa_record_type {
    std::string tag;
    std::vector<std::string> texts;
    std::vector<int> ints;
    std::vector<float> reals;
    std::vector<float> sigmas;
};

// Reads the records of the lines of a run-parameter file into records.
// Returns an empty text, or "line N: what" for the first line that does not
// read (an unknown tag, a field that does not read, a missing SIGM record).
std::string read_rpa_records(std::span<const std::string> lines, std::vector<rpa_record_type>& records);

} // namespace qm_output_cycles
