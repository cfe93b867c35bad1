// quelmark_params: the global data model of the refinement program.  Every
// subsystem reads and writes its variables in place, without accessors.
//
// The model is split by topic, one header each:
//   QM_Globals_Run.h          fixed maxima, run-time sizes, memory count, run-wide scalars and tables
//   QM_Globals_Patterns.h     per-pattern items, instrument values, statistics, weighting records
//   QM_Globals_Phases.h       per-phase items, texts, vectors and symmetry modes
//   QM_Globals_Atoms.h        the atoms of all phases and the atom triple
//   QM_Globals_PhasePattern.h per phase and pattern, and the phase-pattern triple
//   QM_Globals_Restraints.h   soft and linear restraints
//   QM_Globals_Symmetry.h     symmetry items, operators and basis functions of the phases
//   QM_Globals_Codes.h        run-time arrays per refined parameter and overlap slot
//   QM_Globals_Reflections.h  run-time reflection record of every pattern
//   QM_Globals_Profile.h      run-time profile points, extra backgrounds, special profile
// This header declares, besides, the procedures that size the run-time arrays.
//
// Every run rebuilds the run-time part in one fixed sequence, driven by the
// control-file reader once it knows the number of patterns: deallocate_all,
// read_dimensions, allocate_arrays, then the start values
// (quelmark_init::init_val); an annealing run then calls reallocate_y.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/QM_Globals_Atoms.h"
#include "model/QM_Globals_Codes.h"
#include "model/QM_Globals_PhasePattern.h"
#include "model/QM_Globals_Patterns.h"
#include "model/QM_Globals_Phases.h"
#include "model/QM_Globals_Profile.h"
#include "model/QM_Globals_Reflections.h"
#include "model/QM_Globals_Restraints.h"
#include "model/QM_Globals_Run.h"
#include "model/QM_Globals_Symmetry.h"

namespace quelmark_params {

// Whether the structure factors of phase iph in pattern n store their phase
// in phasen: a Fourier file (Fou) or a listing of phases (Rpa -1, -4, -5)
// asks for it, unless phasen holds the values of the phase's reflection
// file (Sol 1 with a file of Irf 1: the phases read, the coefficients of the
// shift model 2), which nothing reads again once they are overwritten.
inline bool structure_factor_phase_stored(int n, int iph) {
    if (jsol(iph) == 1 && irf(iph, n) == 1) return false;
    return jfou(n) != 0 || jcil == -5 || jcil == -4 || jcil == -1;
}

// The largest single run-time array allocated (bytes); a larger extent
// product is refused as an allocation failure without asking the system.
inline constexpr std::int64_t MAX_ARRAY_BYTES = std::int64_t(1) << 34;

// Sizes the 54 run-time arrays of the allocation table from maxparam,
// maxoverl, maxreflx, maxpoint and n_patt (each extent max(0, value)), adds
// their bytes to memo and sets arrays_allocated.  Returns false at the first
// failed allocation, with the error pair below set (memo then counts the
// arrays allocated before it); the caller reports it with
// quelmark_init::write_err, which stops the program.
bool allocate_arrays();
// Frees every allocated array of the allocation table (the reader-sized
// arrays are not touched), lowers memo, clears arrays_allocated.
void deallocate_all();
// Re-sizes y for simulated annealing: maxpoint by max(n_patt, 2), so that the
// annealing has its work column even in a one-pattern run and every pattern
// keeps its own column.  False when the allocation failed, with the error
// pair set, as allocate_arrays.
bool reallocate_y();

// The error pair of the allocation: set by a failed allocate_arrays or
// reallocate_y, with the name of the array as the failure report prints it.
inline bool alloc_failed = false;
inline std::string alloc_failed_name;

// The magnitude of an integer item read from a file (a flag whose sign is
// a second choice), in 64 bits: that of the least int is no int.
constexpr long long magnitude(int v) { return v < 0 ? -static_cast<long long>(v) : v; }

} // namespace quelmark_params
