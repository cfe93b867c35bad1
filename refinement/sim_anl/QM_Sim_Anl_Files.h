// qm_sim_anl (part): the logs, the progress listing, the viewer snapshot
// and the animation frames of the simulated annealing.
//
// Files of one call of the annealing driver (all named after the run code
// quelmark_inout::filenam without its trailing blanks):
//   <code>.snl         unit 97  animation file (only when Ls2 of the pattern is 6)
//   <code>.anl         unit 99  annealing log, one record per temperature
//   <code>.cfg         unit 98  configuration log, one record per sweep
//   <code>_simann.qst  unit 30  viewer snapshot of the current structure,
//                              rewritten whole after every sweep that writes it
// The listing (unit 7) and the summary (unit 8) are the run's; the console
// lines go through quelmark_inout::mess_cons.
//
// Vectors of the search are passed as spans whose element k - 1 is
// component k (k = 1 .. n); the parameter of component k is
// quelmark_params::ili(k).  The log records name and list the first
// min(n, 46) components, the listing blocks all of them (eight per block,
// one more block than n div 8, so that n a multiple of 8 ends in a block of
// blank lines).
//
// The frame writers keep their state for one run: which phases already had
// their first (labelled) crystal frame and their magnetic header in the
// animation file.  open_anneal_files clears it, so that every run writes
// its frames with labels and headers.
//
// Reduction of a position into the cell (reduce_to_cell): each coordinate x
// becomes x + t with t the whole number -floor(x), and then, when x + t is
// 0.99999 or above, x + t - 1 (t - 1): the result lies in [-0.00001,
// 0.99999) up to the rounding of x + t - 1, and a coordinate within 0.00001 below 0 (or within 0.00001
// below 1) is left just below 0.  A coordinate that is not finite is left
// as it is with t = 0.  No loop: values far outside the cell cost the same.
//
// Reads the global data model (quelmark_params); single-threaded.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "math/KRSL_Math_3D.h"
#include "text_records/KRSL_Text_Records.h"

namespace qm_sim_anl {

// Units of the annealing files.
inline constexpr int unit_viewer = 30;
inline constexpr int unit_animation = 97;
inline constexpr int unit_configurations = 98;
inline constexpr int unit_anneal_log = 99;

// The file of the run with the extension (".anl", ".cfg", ".snl"), and the
// viewer snapshot "<code>_simann.qst".
std::string anneal_file_name(std::string_view extension);
std::string snapshot_file_name();

// ---- the logs and the listing -------------------------------------------------------------------

// Driver start: opens the animation file (when lst2(ipat) is 6), the
// annealing log and the configuration log, in this order, rewritten from
// their start, and writes the first line of the two logs; clears the state
// of the frame writers.  A file that cannot be opened stops the run with a
// message naming it.
void open_anneal_files(int ipat);
// Driver end: closes the two logs and the animation file.
void close_anneal_files(int ipat);

// Before the search of phase iph: the phase's header lines in the annealing
// log and the configuration log (n components), and, when lst2(ipat) is 6,
// the header of the animation file (title, NFRAMES, CELL, LATT, structure
// kind and propagation vectors).
void write_phase_headers(int ipat, int iph, int n);

// The start report (console, listing, summary) after the initial cost: the
// banner line, the cost and the start vector x(1..n) in blocks of eight.
void write_start_report(float cost, std::span<const float> x);

// The configuration record of a sweep: temperature number, temperature,
// current cost and the current vector.
void write_config_record(int nt, float temp, float cost, std::span<const float> x);

// What the temperature report shows.  mean, sigma, step: n values each
// (the mean value of every component at this temperature, its standard
// deviation at this temperature, the step used at this temperature).
struct temperature_report_type {
    int nt = 0;               // temperature number
    float temp = 0.0f;        // temperature
    float accepted_pct = 0.0f; // %Acc
    float mean_step = 0.0f;   // <Step>
    float mean_cost = 0.0f;   // <cost>
    float mean_abs_delta = 0.0f; // mean |delta| of the accepted moves
    float cp = 0.0f;          // variance of delta over T^2
    int evaluations = 0;      // cost evaluations of the phase so far
    std::span<const float> mean, sigma, step;
};
// The temperature report: its line on the console, listing and summary, the
// line of |delta|, Cp and evaluations and the blocks of means, sigmas and
// steps in the listing and summary, and the record of the annealing log.
// label: the cost label of 15 characters ("<R-factor(F2)> " ...).  It sets
// nothing in the model: valx and svalx are the driver's.
void write_temperature_report(std::string_view label, const temperature_report_type& r);

// The report of the best configurations of phase iph with n components, at
// the end of its search: console, listing and summary, one entry per slot
// s = 1 .. nsolu of the store (cost r_f2(s), values soluc(ili(k), s)).
void write_best_report(int iph, int n, std::string_view label);

// ---- the viewer snapshot and the animation frames -----------------------------------------------

// After every sweep of phase iph (atoms iat0 + 1 .. iat0 + natom(iph)) of
// pattern ipat: by the kind of the phase and lst2(ipat), the viewer
// snapshot of the annealed phase (quelmark_studio, or write_structure_qst
// for kind 6; skipped silently when the file cannot be opened) or one frame
// in the animation file (write_xdatcar, write_xdatcarmag).
void write_sweep_files(int ipat, int iph, int iat0);
// write_sweep_files in parts, for the search on the thread team: the
// records of the sweep's snapshot are made at once (the structure of that
// moment) and written later, one step at a time (the look at the file and
// the records, then their flush to the file), each while the caller of an
// evaluation waits for its members, or after the evaluation where it did
// not wait: two system calls a sweep that no longer hold the members
// (eight-thread search 0.99 of its time).  begin_sweep_files writes first
// what an earlier sweep left unwritten; an animation frame is written at
// once.  sweep_files_step writes the next step, false where none was left;
// after_evaluation_files writes it unless the evaluation did (call it after
// every evaluation of the search); finish_sweep_files writes every step
// left (close_snapshot calls it).
void begin_sweep_files(int ipat, int iph, int iat0);
bool sweep_files_step();
void after_evaluation_files();
void finish_sweep_files();
// A step written by the caller of an evaluation while it waits for its
// members (the profile cost's job calls it).
void sweep_files_while_waiting();
// The end of the search: the viewer snapshot, kept connected between the
// sweeps, is closed (close_anneal_files calls it), its records left
// unwritten written first; the end of the process then has nothing of
// the search left to write (krsl_platform::before_exit cleared).
void close_snapshot();
// The records of a sweep of an earlier search that never reached its end
// (a run stopped inside the process, as the tests' own runs) dropped, and
// the work left for the end of the process with them: a new search
// (open_anneal_files) writes none of them into its own snapshot.
void forget_pending_snapshot();

// The viewer records of a phase of kind 6 on unit 30 (opened by the caller;
// write_sweep_files passes another unit when 30 is taken); the atom offset
// is the sum of natom over the phases before iph.
void write_structure_qst(int iph, int unit = unit_viewer);
// One frame of a crystal phase: every position of the orbit of each atom;
// the first frame of the phase in the run carries the atom labels.
void write_xdatcar(int iph, int iat0, int unit);
// One frame of a magnetic phase, with the phase's header (MULT, SYMM)
// before its first frame in the run.
void write_xdatcarmag(int iph, int iat0, int unit);

// Forget which phases have had their labelled frame and their header.
void reset_frame_writers();

// The position p reduced into the cell by the rule above; t receives the
// whole translation added.
void reduce_to_cell(krsl_math_3d::vec3_sp& p, krsl_math_3d::vec3_sp& t);

} // namespace qm_sim_anl
