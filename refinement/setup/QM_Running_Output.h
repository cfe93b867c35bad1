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
//   - the structure report of every phase: the symmetry section
//     (QM_Running_Output_Symmetry.cpp), the counts, group report, symmetry
//     file block and the atom list with site multiplicities, occupancies and
//     site-symmetry blocks (QM_Running_Output_Structure.cpp), the cell
//     contents, ATZ and density and the density-model descriptions
//     (QM_Running_Output_Structure_Contents.cpp).
//
// Written: the observed profile (txv, y, var, npts, the range), i_ray, ipl,
// pl_prf, fwindow, mcycle, lst3, save_calc, bk, bk_pr, the closing
// background point (pos, glb), the peak-shape and correction tables;
// numspg, icet, covr, multipl, occup, ocf, atz and layer coordinates of the
// phases.
// Read: the whole data model as the control-file reader leaves it.
// Every condition that ends the run goes through quelmark_inout::stop_cond
// with flag 1; no step returns an error code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"

namespace qm_running_output {

using krsl_text_records::array1;
using quelmark_params::log32;
using quelmark_params::NPATT;

// ---- state kept between the steps of one set-up ---------------------------------------

// The background of the pattern is read from a file (Nba, sign) = (1, +),
// (2, -) or (3, -); set before the conditions of the pattern are written.
inline constinit array1<log32> read_background{"read_background", 1, NPATT};
// X-ray tube of the pattern's first wavelength: 0, or 1 to 5 in the order
// Cr, Fe, Cu, Mo, Ag; set for X-ray and electron jobs before the phases.
inline constinit array1<int> xray_tube{"xray_tube", 1, NPATT};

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
// The user-supplied species of pattern p and their table in the listing
// (called by pattern_tables for every pattern with nscat non-zero): for an
// X-ray or electron pattern the names of kind 0 in lower case (as the
// look-up of the atoms' types seeks them), a species of kind 2 takes its
// coefficients from the X-ray table by name (list_stages.species_lookup);
// a neutron pattern whose species are all of kind 0 lists them as
// scattering lengths and clears their coefficients; an electron pattern
// clears f' and f''.
void scattering_factors(int p);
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

// ---- global search, output files, options and pattern tables -----------------------------------

// The global-search line of a Monte Carlo (icryg 2) or simulated-annealing
// (icryg 3) run, to the listing and the summary; a search without
// parameters then stops the run.
void global_search_lines();
// The header records of the tagged parameter file (unit 2), when jcil > 0.
void parameter_file_header();
// The output options, instrument conditions and refinement settings of the
// run (listing, and the summary for the main instrument lines); sets the
// run switches of set_run_switches on the way.
void output_options();
// The low-angle scale lines, the background points and excluded regions of
// the profile patterns (a refined background height inside an excluded
// region gets the code 0), and the extra scattering factors of every
// pattern (species of kind 0 of a non-neutron pattern named in lower case,
// the coefficients or anomalous terms that the job does not use zeroed).
void pattern_tables();

// ---- the parameter report of a pattern -----------------------------------------------------------

// The global parameters of profile pattern p with their codes: zero point,
// refined wavelength (adopted as lamda(1, p), and lamda(2, p) for a single
// wavelength, when its code is positive on a 2theta pattern),
// microabsorption, the background model, and the abscissa conversion or
// peak shifts.
void pattern_parameters(int p);

// ---- phases ----------------------------------------------------------------------------------------

// The header of phase k and its description in every pattern it
// contributes to (model, radiation, reflection source, profile function,
// preferred orientation, magnetic domains).  Sets istr(k) to 0 for an
// integrated pattern and irit to 0 for fixed-scale profile matching, fills
// the numerical profile tables when the phase's function needs them, and
// stops the run on a variable-scale profile matching without a list read
// from a file.
void phase_description(int k);
// The magnetic domains of phase k in pattern p; with jlkh(p) = 10 the
// header of its block in the domain-contribution file (unit 30), which is
// opened once per run and then receives the blocks of every later phase and
// pattern after the earlier ones.
void magnetic_domains(int k, int p);
// The domain-contribution file is open for this run (reset at the start of
// every set-up).
inline bool domain_file_open = false;
inline constexpr int domain_unit = 30;
// The explanatory text of a rigid-body phase and of a conical spiral.
void comments4(int iph);
void comments5(int iph);
// The refinement codes of the parameters of phase iph in pattern ipat
// (nothing when the phase does not contribute); clips the symmetry-mode
// amplitudes of a mode phase to their allowed interval.
void print_codesprof(int iph, int ipat);

// ---- symmetry and structure of a phase -------------------------------------------------------------

// The symmetry section of phase iph on the text unit lun: how the symmetry
// was given, the general multiplicity, the operators with their symbols,
// rotation parts and translations, the magnetic and displacement matrices or
// the basis functions of a magnetic phase, and the centrosymmetry of a
// magnetic structure.  For a phase given by its space-group symbol it sets
// numspg(iph) (Laue class) and icet(iph); it sets the library's hexa (and,
// through latsym, inlat).  A group without number, or a count beyond its
// array, stops the run.
void write_symm_info(int iph, int lun);
// The sum of |nmagr| over the phases before iph: the representations of
// all phases are numbered one after the other in basr and basi, and the
// control-file reader stores representation r of a phase at this offset
// plus r, counting every earlier phase's nmagr (matrix sets included).
int representation_offset(int iph);

// The structural part of the conditions of the run for phase ph: the
// counts of atoms and restraints, the symmetry section and the report of the
// group used (and the same to the symmetry file, unit 3, when Sym = 1), the
// covalent radii of the atoms of phases that need distances, the atom list
// in the layout of the phase's kind, and the cell contents, ATZ and density.
// The layouts of rigid-body and superspace phases stop the run as not yet
// available.
void phase_structure_report(int ph);
// The symmetry-mode report of a phase with |Jbt| = 6 (its atoms after the b
// atoms of the phases before it), after its atom list
// (QM_Running_Output_Modes.cpp): the displacive, magnetic (Jbt -6) and
// occupational mode lines, a warning (listing and console) for each line
// whose label is not an atom of the phase, the amplitudes with their codes.
// With a reference cell the coefficients of the magnetic modes become
// 1 / sqrt(M.G.M), G its metric (cell_refer), so that the magnetic
// amplitudes are moments in Bohr magnetons; the refinement uses them.
void mode_report(int ph, int b);
// The nuclear atom list of phase ph (its atoms follow the b atoms of the
// phases before it): multipl and occup of every atom (occ / (m/M)), the
// site-symmetry block of each atom on the symmetry file when Sym = 1, and
// the table " => Initial parameters ==>" on the listing.
void nuclear_atom_list(int ph, int b);
// The atom list of a rigid-body phase (|Jbt| = 4,
// QM_Running_Output_Structure_Rigid.cpp): multipl and occup, the sixteen
// parameters of every atom with their codes, then its angles (DEG > 0) turned
// from degrees to radians, and in a simulated annealing the limits and steps
// of the refined group angles, each limit line once.
void rigid_body_atom_list(int ph, int b);
// The atom list of a nuclear-and-magnetic phase (|Jbt| = 10): multipl and
// occup, the site blocks when Sym = 1, the atom row with Imag, Ikv, Icod,
// then by N_t the magnetic parameters, betas, form-factor groups and the
// density description.
void nuclear_magnetic_atom_list(int ph, int b);
// The atom list of a purely magnetic phase (|Jbt| = 1 or 5): the heading of
// its description, the row with parameters 1 to 8 and the line of 9, 10,
// 11, 13, 14, 15 and 12, with their codes; multipl computed, not printed.
void magnetic_atom_list(int ph, int b);
// The atom list of a phase described in superspace (|Jbt| = 7,
// QM_Running_Output_Structure_Modulated.cpp): multipl and occup in the
// average space group, the atom row with Max_Qcoeff, N_type, Spc and Mult,
// then by N_type the homogeneous moment, the moment and displacement
// harmonics and the betas, each with its codes.
void superspace_atom_list(int ph, int b);
// The site-symmetry block of atom e of phase ph on the symmetry file (unit
// 3): the operators of its site-symmetry group with their symmetry elements,
// the automatic codes of a special position (formats of the nuclear layout,
// or of the nuclear-and-magnetic one), and the orbit of the atom.
void site_symmetry_report(int e, int ph, bool nuclear_layout);
// The description of the density model of atom e after its form-factor
// lines: the symmetry-adapted spherical harmonics ("SASH"), and in the
// nuclear-and-magnetic layout the multipolar and orbital densities with the
// frame of their local axes.  A term count beyond its record stops the run.
void density_description(int e, bool nuclear_and_magnetic);
// The multiple-cell matrix of phase ph (|Jdi| = 2) and, for phases with a
// crystal structure and atoms, the occupancies relative to a full first
// site, the layer coordinates turned into fractions, the mass of the cell,
// ATZ (the control file's, or the computed one), the chemical content, the
// site occupations and the density 1.66058 mass / V (listing, and summary).
void cell_contents(int ph);

// ---- the report of a phase in each pattern ------------------------------------------------------

// For every pattern i to which phase n contributes, in order: its scale,
// extinction, cell and profile parameters, its preferred-orientation axes,
// the codes of its profile parameters and its size model, its strain and
// shift models and the cell constraints; the cell of the phase and the
// rotations to the local axes of its multipolar atoms once, in the first
// such pattern.
void phase_pattern_report(int n);
// The heading and the parameters of phase n in pattern i.  Sets volum(1, n,
// i), the time-of-flight absorption coefficients (tof_absorption) of a
// pattern whose absorption model is 2 or 4, clears the scale code of a
// constant-scale profile-matching phase (message), moves a refined first
// March-Dollase parameter of 1 to 0.999, and sets negative X or Y of profile
// function 7 to 0.001 (message).
void phase_pattern_parameters(int n, int i);
// The multi-axial preferred-orientation axes (nori 2 or 3), the codes of the
// profile parameters (print_codesprof) and, when istr(n) < 2, the size model
// with its parameters.  Stops the run when a count (axes, size conditions)
// exceeds its array, and for the satellite size parameters of a superspace
// phase (not in this build).
void phase_pattern_microstructure(int n, int i);
// The strain model (istr(n) = 0), the shift model with its parameters and
// conditions (sets nshft(n)), the cell constraints of the Laue class; when
// cell_written is false, the cell of the phase and the rotations to the
// local axes of its atoms of types MULT, DIPO, QUAD, HXAP and DISP (then
// cell_written is set); and the cell matrices (set_cell_matrices).
void phase_pattern_strain_shift_cell(int n, int i, bool& cell_written);
// fmat(:, :, n) the crystal-to-Cartesian matrix of cellp(n), cmat(:, :, n)
// the Cartesian-to-crystal matrix and ctmat(:, :, n) its transpose.
void set_cell_matrices(int n);
// The propagation vectors of phase n (nothing when nvk(n) = 0): sets
// ibz(n, j) to 1 when vector j is equivalent to its opposite for the
// lattice of the group, lists the vectors with their codes and marks the
// appended opposites (genk "Y") that add nothing.  Stops the run when |nvk|
// exceeds the rows of the vector arrays.
void propagation_vectors(int n);
// The explanatory texts of the special strain model ismo, of the size
// model isi of phase iph and of the hkl-dependent shift model ishif.
void comstra(int ismo);
void comsize(int isi, int iph);
void comshif(int ishif);

// ---- observed profile of a pattern -----------------------------------------------------------

// Reads and prepares the observed profile of profile pattern p, or lays out
// the abscissae of a calculated pattern; checks it against the capacities.
// A correction function given with the standard deviations of its
// coefficients is applied by corr_prof; the weighting scheme Iwg = 3
// corrects the variances from a table (variances::corr_variances); in
// sequential mode with a temperature file the sample temperature comes from
// that file (read_filetemp).
void observed_data(int p);

// A refined parameter whose codes tie global values (instrument and
// background) of patterns of different kinds, a 2theta pattern with a time
// of flight, an energy or a Laue pattern: such values have neither the same
// meaning nor the same unit (a zero shift in degrees and one in
// microseconds), and one shift moves them together.  The run goes on as the
// codes say; the console and the listing name the parameter, the patterns
// and the lines of the values, once per parameter.
void shared_codes_of_pattern_kinds();

// The range of the observed profile of each pattern in the first run of a
// sequence (quelmark_inout::sequence_number not 0), against which the data
// files of its later runs are compared: a file cut short, or of another
// range or step, is refined over its own points, and the console, the log
// and the listing say so, naming the file and the first one.  Cleared by the
// sequential mode as a sequence starts.
struct sequence_range_type {
    bool set = false;
    float first = 0.0f, last = 0.0f, step = 0.0f;
    int points = 0;
    bool constant_step = true;
    std::string file;
};
inline std::vector<sequence_range_type> sequence_ranges;

// The sample temperature of pattern n from the temperature file of
// sequential mode (quelmark_inout::filetemp): the first line that names the
// data file of the pattern (its name and extension, as a whole name, letter
// case ignored) and holds the word "TSAMP" gives the temperature after that
// word.  Two lines in the listing say what was tried and what was found; a
// file that cannot be read, no such line, or a value that does not read
// leave tsamp as it is.  Nothing stops the run.
void read_filetemp(int n);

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
