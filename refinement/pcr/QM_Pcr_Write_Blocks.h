// read_pcr_mod, the writing side: the blocks of the rewritten control file,
// shared by the source files of the writer (not by other modules).  Each
// block appends its records to the text of the file and reads the data
// model only.
#pragma once

#include <array>

#include <string>
#include <string_view>
#include <vector>

#include "pcr/QM_Pcr_Write.h"

namespace read_pcr_mod {

// The single-pattern layout: one pattern, read in that layout, and a title
// that begins with "COMM".
bool single_layout();
// The separator record of the phase blocks: "!" and 79 dashes (105 for a
// phase whose symmetry is a magnetic space group).
std::string phase_rule(int iph);
// The file's Nba of pattern p: negative when the job line gave it so.
int file_nba(int p);

// The spherical-harmonic sets of SASH atoms (and the multipole records of
// later builds) are taken in atom order: the count of each written so far in
// the file being built (0 before its first phase).
inline int n_spher_written = 0;
inline int n_mul_written = 0;

// Blocks of the patterns (QM_Pcr_Write_Patterns.cpp), in the order of the
// file: the instrument records with their VARY and FIX lines; the cycle
// record with the ranges; the background points and excluded regions; the
// additional scattering factors; the count of refined parameters; the shift,
// instrument-constant, microabsorption, background-profile and background
// records of each pattern.
void write_instrument_records(pcr_text& out);
void write_cycle_records(pcr_text& out);
void write_background_points(pcr_text& out);
void write_scattering_factors(pcr_text& out);
void write_refined_count(pcr_text& out, int count);
void write_pattern_parameters(pcr_text& out);

// The Nvk of phase iph as the file gives it (QM_Pcr_Write_Phases.cpp): the
// modulation vectors of a superspace phase, minus half the vectors when the
// opposite vectors are generated (the run holds both), else the vectors.
int written_nvk(int iph);
// The block of phase iph (QM_Pcr_Write_Phases.cpp); offset: the atoms of
// the phases before it.
void write_phase(pcr_text& out, int iph, int offset);
// Its atoms (QM_Pcr_Write_Atoms.cpp).
void write_atoms(pcr_text& out, int iph, int offset);
// Its profile records in every pattern (QM_Pcr_Write_Profile.cpp).
void write_profile(pcr_text& out, int iph);

// Pieces of the profile records that the groups of both kinds of block
// share (QM_Pcr_Write_Profile.cpp): the file's code of slot k of phase iph
// in pattern ipat; a record of the values of the slots, each in Fw.d, and
// on the next line their codes in Fwc.dc; the cell record of the phase in
// the pattern, its values and codes.
float phase_code(int iph, int k, int ipat);
void phase_slot_lines(pcr_text& out, int iph, int ipat, const std::vector<int>& slots, int w, int d, int wc, int dc);
void write_cell_record(pcr_text& out, int iph, int ipat);

// The record groups of the second writer (QM_Pcr_Write_Options.cpp): the
// block of phase iph in an integrated-intensity pattern ipat (scale or
// domains, extinction, cell, x-Lambda/2), and per block the peak-shift
// model, the size and strain models with the Lorentzian strain, the TLS
// parameters and the special reflections.
void write_integrated_block(pcr_text& out, int iph, int ipat);
void write_peak_shifts(pcr_text& out, int iph, int ipat);
void write_size_strain(pcr_text& out, int iph, int ipat);
void write_tls(pcr_text& out, int iph, int ipat);
void write_special_reflections(pcr_text& out, int iph, int ipat);
// The closing records of phase iph (propagation vectors, harmonic
// broadening, chiral fraction, soft constraints) and the records after the
// last phase (limits, Monte Carlo, annealing or single-crystal settings,
// linear restraints) (QM_Pcr_Write_Closing.cpp).
void write_phase_closing(pcr_text& out, int iph);
// The atom records of a nuclear-and-magnetic phase (|Jbt| = 10, Jbt = -6).
void write_jbt10(pcr_text& out, int iph, int offset);
// The symmetry-mode blocks of a phase with |Jbt| = 6 after its atoms
// (QM_Pcr_Write_Modes.cpp).
void write_modes(pcr_text& out, int iph, int offset);
void write_closing(pcr_text& out);

// The atom-record pieces of the nuclear writer shared by the rigid-body
// writer (QM_Pcr_Write_Atoms.cpp): the file's code of slot k of atom n, the
// layer factors of X, Y, Z, Biso, Occ, a line of slot values and their
// codes, the form-factor lines of an aspherical atom.
namespace atom_records {
float file_code_of(int n, int k);
std::array<float, 5> factors(int iph);
void slots(pcr_text& out, int n_atom, int first, int n, int lead, int w, int d, int w_last, int d_codes,
           std::string_view tail = "");
void form_factors(pcr_text& out, int n);
} // namespace atom_records
// The atom records of a rigid-body phase (QM_Pcr_Write_Rigid.cpp).
void write_rigid_body(pcr_text& out, int iph, int offset);

} // namespace read_pcr_mod
