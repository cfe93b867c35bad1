// qm_montecarlo: the random search of starting configurations, the ranked
// store of the best configurations of a global search and the writing of
// those configurations as phase blocks of a control file.
//
// A configuration is one value per refined parameter that takes part in a
// search (numpar(p) != 0: the parameter is listed in the limits block, with
// its bounds vlim1(p) .. vlim2(p)), with its cost (an R-factor).  The store
// lives in the global data model: column k of soluc (rows 1 .. maxs) is
// configuration k, r_f2(k) its cost, nsolu (1 .. NSOL) the slots in use,
// column 1 the best.  The three operations on one phase walk its values in
// one fixed order: its atoms in increasing index, each atom's 80 values;
// then the 1800 phase values of the pattern; then (store and restore only)
// the populations of its magnetic domains.  The first value met of refined
// parameter p defines p's value; every later value tied to p follows it
// through p's shift: value += multiplier x shf(p).  While a search runs
// the code arrays hold multipliers (a, apar) and parameter numbers (lp,
// lpar) apart.
//
// monte runs the search of a run with Cry = +-2: for every phase of the
// pattern it draws nconfg configurations uniformly between their bounds,
// ranks them by RF2 over the last nselr reflections of the phase, keeps the
// nsolu best, puts the best into the model, reports it over all the phase's
// reflections, and at the end writes the store as phase blocks
// (<code>.so1 .. <code>.so9).  The random generator is seeded with the
// run's seed (qm_final_calc_out::noise_seed: QUELMARK_SEED, or a fixed
// default), so that a search is reproducible and the seed can be chosen.
//
// Reads and writes the global data model (quelmark_params); single-threaded.
#pragma once

#include <string>

namespace qm_montecarlo {

// The cost given to a slot of the store before a search fills it, so that a
// slot never written ranks last.
inline constexpr float unfilled_cost = 9.9999e24f;

// The phase whose configurations the store holds: the phase of the latest
// saveconfg since the latest start_store (0: none).  write_configs puts the
// stored configurations into that phase alone; every other phase is
// written with the values the model holds (its own best configuration), so
// that a search over several phases never gives an earlier phase the
// stored values of a later one.
inline int store_phase = 0;

// Starts the store for the search of one phase: r_f2(1 .. nsolu) :=
// unfilled_cost and store_phase := 0.
void start_store();

// True when slot k of the store holds a ranked configuration (its cost is
// below unfilled_cost); the slots are ranked, so every slot after one never
// filled is never filled either.
bool slot_filled(int k);
// The report of the best configurations (of a Monte Carlo search or an
// annealing) from the first slot k never filled: the note that solutions
// k to nsolu were not found, on the console, in the listing and in the
// summary, in place of slots that hold no configuration.
void report_unfound_solutions(int k);

// Draws a random configuration of phase iph (pattern ipat, atoms iat0 + 1 ..
// iat0 + nat) into the model: every participating parameter takes
// vlim1 + (vlim2 - vlim1) u, u uniform in [0, 1), one deviate per parameter
// in walk order; its later uses follow by their multipliers.  Magnetic-domain
// populations are not drawn.
void setconfg(int ipat, int iph, int iat0, int nat);

// Stores the model's configuration of phase iph with cost rf2 at slot ipos
// (1 .. nsolu), moving slots ipos .. nsolu - 1 down by one (the last is
// lost).  With iprint != 0 the stored values of the limited parameters go
// to the console, headed by the configuration number nconf unless it is 1.
void saveconfg(int ipat, int ipos, int nconf, int iph, int iat0, int nat, float rf2, int iprint);

// Puts configuration 1 of the store into the model (phase iph); when the
// store holds no configuration of iph (store_phase), the model is kept and
// a console line says so.
void bestconfg(int ipat, int iph, int iat0, int nat);

// Writes configurations min(nsolu, 9) down to 1 as phase blocks of a control
// file, every phase of the run in each, to <code>.so<k> (unit 50).  The
// model's atoms end up holding configuration 1.  A slot that the search
// never filled (cost unfilled_cost) gives no file.  A file that cannot be
// opened is named on the console and in the listing, the others are still
// written, and the program ends with exit status 1 after the rest of the run
// (quelmark_inout::output_failed).
void write_configs(int ipat);
// The file of configuration k is not written (why: the reason): said, and
// a file of that name, of an earlier run, removed so that it is not read as
// this run's (a file that cannot be removed is named as an output not
// written, and the run ends with a failure status).
void forget_configuration_file(int k, const std::string& why);

// The Monte Carlo search of a run (Cry = +-2) on pattern ipat.
void monte(int ipat);

// The name of the phase-block file of configuration k (1 .. 9).
std::string config_file_name(int k);

} // namespace qm_montecarlo
