// quelmark_init: the start values of every run.  Every run of a control
// file starts from the same state of the global data model; what the start
// values do not reset carries over from one run to the next within one
// process (the sizes and counters, the annealing settings, the global
// results, the title, the linear-restraint and angle-restraint tables, the
// symmetry records and the other variables marked "kept" in the model's
// headers), until the control-file reader or the set-up of the new run
// stores into them.
//
// Called by: the control-file reader, once per run, after the run-time
// arrays have been allocated (see rebuild_model).  The module has no
// variables of its own.
#pragma once

#include <cstdint>
#include <string_view>

namespace quelmark_init {

// The run-wide counters and output flags, then init_val2 to init_val6.
void init_val();
// Per-pattern instrument, cycle and data-reading values.
void init_val2();
// Per-phase control values and symmetry tables.
void init_val3();
// Phase-pattern values, restraint tables and scattering tables.
void init_val4();
// The refinable triples, text buffers and the phase codes (init_val
// clears the other run-time arrays).
void init_val5();
// Cycle statistics and the shared current-point, cell and form-factor state.
void init_val6();

// The dimension file "quelmark.dim": sets maxpoint, maxreflx, maxparam,
// maxoverl and quelmark_dir (see QM_Init_Dimensions.cpp).
void read_dimensions();

// The fixed sequence that rebuilds the run-time part of the model at the
// start of a run, once n_patt holds the number of patterns: free the
// run-time arrays, read the dimension file, allocate, set the start values
// (those of init_val; the arrays just allocated hold theirs already).
void rebuild_model();

// The report of a failed allocation (" => Error allocating NAME", the memory
// already allocated, "    Deallocation of memory and stop proceeds"); frees
// the run-time arrays and stops the program with a non-zero status.
[[noreturn]] void write_err(std::string_view name, std::int64_t memory);

} // namespace quelmark_init
