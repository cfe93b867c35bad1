// qm_final_calc_out: the special end-of-run files of a phase.
//  - the distance and bond-valence run of a phase (Jdi 3 or 4): the refined
//    structure as a keyword file <code>_<n>.krl, read back through the
//    library, and the library's distance, angle, restraint and bond-valence
//    reports in <code>_<n>.dis (QM_Final_Calc_Out_Distances.cpp);
//  - the spin-density map of a magnetic phase (Fou 4 or 6): the magnetic
//    structure factors up to sin(theta)/lambda = 1 and their Fourier
//    synthesis on a grid (QM_Final_Calc_Out_Spin.cpp);
//  - the viewer files of the magnetic domains of a phase
//    (QM_Final_Calc_Out_Domains.cpp);
//  - the size and strain surfaces of a phase (QM_Final_Calc_Out_Surfaces.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reflections/KRSL_Reflections_Utilities.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"

namespace qm_final_calc_out {

// ---- the distance and bond-valence run ----------------------------------------------------------

// The keyword structure file (.krl) of phase n with the instructions of the
// run appended, as its lines (what bondtally writes).
std::vector<std::string> bondtally_krl_lines(int n);
// The run of phase n: <code>_<n>.krl (not for a mode phase, whose file the
// mode export wrote), <code>_<n>.dis, with Rpa -1, -4, -5 <code>_<n>_dis.cif,
// for Jdi 3 KRSL_Restraints_<n>.tpcr, and with BVS the bond-valence
// summary.  Failures are written to the listing (and the .dis); the run goes on.
void bondtally(int n);

// ---- the spin-density map ---------------------------------------------------------------------

// The stem of the density files of a phase: <code>_dens for the first
// magnetic phase treated in the run, <code>_dens<n> for every later one, so
// that two magnetic phases never overwrite each other's files.
std::string density_stem(int phase, bool first_of_run);
// The transform length of one axis: the grid of ngrid points (from the
// step) must hold every index from -hmax to hmax, so it is at least
// 2 hmax + 1: the power of two from 64 not below ngrid (at most 128 points,
// as fine a grid as a map needs), raised to hold 2 hmax + 1 points up to
// max_fft_axis (beyond it the indices that do not fit are left out).
inline constexpr int max_fft_axis = 256;
int density_axis_length(int ngrid, int hmax);
// The density of the reflections (indices, A + iB in f_real, f_imag) on
// the transform grid (na, nb, nc): every coefficient expanded by the
// operators of the group, each stored with its Friedel mate, (A + iB)/V
// exp(-2 pi i h.t) at h R; rho(i, j, k) = sum_h F(h) exp(-2 pi i h.r) / V at
// r = ((i-1)/na, (j-1)/nb, (k-1)/nc).  A coefficient whose indices the grid
// cannot hold is left out and counted in left_out; with inf > 0 each
// coefficient placed and then the grid of coefficients go to that unit.
// False (console message) when a grid cannot be allocated or transformed.
bool density_synthesis(const std::vector<krsl_reflections_utilities::reflection_type>& list, int count,
                       const krsl_crystallographic_symmetry::space_group_type& group, float volume, int na, int nb,
                       int nc, krsl_text_records::array3<float>& rho, int inf, long& left_out);
// The map of phase (whose atoms follow natcum atoms) of pattern: the
// Fourier file <stem>.fou, the working file do_fft_Quelmark.inf and the
// grid <stem>.pgrid.  Returns false (with the console messages) when no map
// is written.
bool gen_fourier_density(int pattern, int phase, int natcum, int natoms, bool first_of_run);

// ---- the magnetic-domain viewer files ------------------------------------------------------------

// <code>_ph<phase>_dom<domain>.qst, every number at its own width.
std::string domain_file_name(int phase, int domain);
// One file per domain of the phase's set (none for a twin set).
void write_magnetic_domains(int phase);

// ---- the size and strain surfaces -------------------------------------------------------------------

// The size surface of phase in pattern (<code>_size_<phase>.siz, .bin,
// .ggrid), values above ceiling taken as ceiling.
void gen_sizef(int phase, int pattern, float ceiling);
// The strain surface (<code>_strain_<phase>.str, .bin, .ggrid).
void gen_strainf(int phase, int pattern);
// The solid of a surface (91 polar angles x 361 azimuths, the polar angle
// fastest) on a 61^3 grid: <stem>.bin and <stem>.ggrid; kind "size" or
// "strain" names the diagram.
void crea_filebin(int phase, const std::vector<float>& surface, const std::string& stem, std::string_view kind);
// The size ceiling of a phase from the apparent sizes of its reflections:
// the largest below 15000 A, else the largest.
float size_ceiling(float largest_below, float largest);

} // namespace qm_final_calc_out
