// read_pcr_mod, the writing side: the blocks of the rewritten control file,
// shared by the source files of the writer (not by other modules).  Each
// block appends its records to the text of the file and reads the data
// model only.
#pragma once

#include <string>
#include <string_view>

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

// The block of phase iph (QM_Pcr_Write_Phases.cpp); offset: the atoms of
// the phases before it.
void write_phase(pcr_text& out, int iph, int offset);
// Its atoms (QM_Pcr_Write_Atoms.cpp).
void write_atoms(pcr_text& out, int iph, int offset);
// Its profile records in every pattern (QM_Pcr_Write_Profile.cpp).
void write_profile(pcr_text& out, int iph);

} // namespace read_pcr_mod
