// qm_running_output: the run set-up of the refinement program, the ordered
// sequence that turns a control file just read into a run ready for its
// first cycle (write_out), and the steps of it that this build has:
//
//   - the data-file lines, the numerical peak-shape file (".shp", unit 24),
//     the intensity-correction file (".cor", unit 25) and the conditions of
//     the run of every pattern in the listing and the summary
//     (QM_Running_Output_Conditions.cpp);
//   - the observed profile of every pattern: reading, intensity correction,
//     weights, range report, the Fourier-filter window and the capacity
//     checks, or the abscissae of a calculated pattern
//     (QM_Running_Output_Data.cpp);
//   - the additional background profiles (unit 99), the initial background
//     of every pattern by its model and the X-ray tube index
//     (QM_Running_Output_Background.cpp).
//
// Written: the observed profile (txv, y, var, npts, the range), i_ray, ipl,
// pl_prf, fwindow, mcycle, lst3, save_calc, bk, bk_pr, the closing
// background point (pos, glb), the peak-shape and correction tables.
// Read: the whole data model as the control-file reader leaves it.
// Every condition that ends the run goes through quelmark_inout::stop_cond
// with flag 1; no step returns an error code.
#pragma once

#include <string>
#include <string_view>

#include "KRSL_Text_Records.h"
#include "QM_Globals.h"

namespace qm_running_output {

using krsl_text_records::array1;
using quelmark_params::log32;
using quelmark_params::NPATT;

// ---- state kept between the steps of one set-up ---------------------------------------

// The background of the pattern is read from a file (Nba, sign) = (1, +),
// (2, -) or (3, -); set before the conditions of the pattern are written.
inline array1<log32> read_background{"read_background", 1, NPATT};
// X-ray tube of the pattern's first wavelength: 0, or 1 to 5 in the order
// Cr, Fe, Cu, Mo, Ag; set for X-ray and electron jobs before the phases.
inline array1<int> xray_tube{"xray_tube", 1, NPATT};

// ---- the sequence -----------------------------------------------------------------------------

// The run set-up: called once per control file after the reader, with the
// listing (unit 7) and the summary (unit 8) open.  No arguments, no result.
void write_out();

// ---- conditions of the run (steps before the output options) ---------------------------------

// The title as the reports show it: characters 5 to 150 when the title
// begins with "COMM", else the whole title; trailing blanks removed.
std::string shown_title();
// For every pattern " => DAT file code: " with the data-file name and its
// weight (units 7 and 8), then the title line on unit 8.
void write_data_file_lines();
// The numerical peak shapes from the shape file (unit 24).  Stops the run
// when the file does not open or does not fit the tables.
void read_shape_file();
// The intensity-correction table of pattern p from its file (unit 25).
void read_correction_file(int p);
// The user-supplied species of every pattern with nscat non-zero, and their
// table in the listing: for an X-ray or electron pattern the names of kind 0
// in lower case (as the look-up of the atoms' types seeks them), a species
// of kind 2 takes its coefficients from the X-ray table by name
// (look_scatt::look_for); a neutron pattern whose species are all of kind 0
// lists them as scattering lengths and clears their coefficients; an
// electron pattern clears f' and f''.
void scattering_factor_tables();
// True when pattern p reads its background from a file.
bool background_from_file(int p);
// The block " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:" of pattern p
// (units 7 and 8); sets i_ray(p) and, for a Fourier-filtered background,
// ipl(p).  A profile run with an unknown job stops here.
void write_conditions(int p);
// The lines on the axial-divergence asymmetry that the pseudo-Voigt profiles
// of constant-wavelength patterns are convoluted with, and their references.
inline constexpr std::string_view axial_divergence_text[] = {
    "    This function is convoluted with asymmetry due to axial ",
    "    divergence as formulated by: ",
    "    B. van Laar and W.B. Yelon, J. Appl. Cryst. 17, 47 (1984),",
    "    and using the method of:",
    "    L.W. Finger, D.E. Cox and A.P. Jephcoat, J. Appl. Cryst. 27, 892 (1994),",
    "    with the Gauss-Legendre quadrature of the routine PROFVAL of",
    "    L.W. Finger, J. Appl. Cryst. 31, 111 (1998).",
};

// The run-wide switches that the output-option and instrument reports set
// on their way: the calculated pattern saved (Ls1 = 2 of a profile pattern),
// no list of reflections kept (Ls3 = 0) in a single-phase profile run, and
// one cycle for a search or a calculation job.
void set_run_switches();

// ---- observed profile of a pattern -----------------------------------------------------------

// Reads and prepares the observed profile of profile pattern p, or lays out
// the abscissae of a calculated pattern; checks it against the capacities.
// A correction function given with the standard deviations of its
// coefficients is applied by corr_prof.
void observed_data(int p);

// ---- background -----------------------------------------------------------------------------

// Reads the additional background profiles of pattern p (unit 99) and
// reports them.
void read_background_profiles(int p);
// The name of additional background profile k of pattern p.
std::string background_profile_name(int p, int k);
// The initial background bk(1..npts, p) by the pattern's model.
void initial_background(int p);
// The tube index of a wavelength: 1 Cr, 2 Fe, 3 Cu, 4 Mo, 5 Ag.
int tube_index(float wavelength);
// xray_tube of every pattern.
void set_xray_tubes();

} // namespace qm_running_output
