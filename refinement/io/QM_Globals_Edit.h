// quelmark_params, editing the patterns and phases of the global data model:
// deleting and copying a pattern, growing and shrinking the run-time arrays
// by one pattern, copying and deleting a phase.
//
// Every member of quelmark_params and quelmark_inout with a pattern, phase
// or atom index stands once in the registry of QM_Globals_Edit.cpp, with
// the dimension that holds each index; the four operations walk it, so a
// member is never left behind by a list of its own.  A copy writes slot
// n + 1 (n the count on entry) as an exact image of the source slot; a
// deletion moves the later slots down by one and leaves the last slot as it
// was.  Atoms lie phase after phase in the per-atom arrays: a copied phase's
// atoms are appended behind the atoms of all phases, a deleted phase's
// atoms are closed over.  Nothing else is renumbered but the atom numbers of
// the soft restraints (p_dis, p_ang), which follow their atoms.
//
// The run-time arrays whose pattern (or phase) extent follows the count are
// built anew at the new extent before anything changes; only when every one
// of them could be had are the slices moved and the new arrays put in place.
// A failure is one message line through quelmark_inout::mess_cons and a
// false result, with the model as it was.  The counts n_patt and nphase are
// the caller's: it raises or lowers them after a true result.
//
// Written by: a caller that edits the patterns or phases of a run (an
// interactive front end, a batch tool); no stage of a run calls these.
#pragma once

#include <cstdint>
#include <span>

#include "model/QM_Globals.h"

namespace quelmark_params {

// ---- the four operations ----------------------------------------------------------

// Appends a copy of pattern ipat (1..n_patt) as pattern n_patt + 1.
bool copy_pattern(int ipat);
// Removes pattern ipat (1..n_patt); the later patterns move down by one.
bool delete_pattern(int ipat);
// Appends a copy of phase p (1..nphase), with its atoms, as phase nphase + 1.
bool copy_phase(int p);
// Removes phase p (1..nphase) and its atoms; the later phases move down.
bool delete_phase(int p);

// The run-time arrays by themselves: one pattern column more (the new
// column holds start values), or one fewer without the column of pattern
// ipat.  Neither changes n_patt nor any fixed-size array.
bool increase_arrays_pattern();
bool decrease_arrays_pattern(int ipat);

// The largest array (bytes) an edit builds; a larger one is refused like a
// failed allocation (the allocation table's own limit unless lowered).
inline std::int64_t max_edit_bytes = MAX_ARRAY_BYTES;

// ---- the registry -------------------------------------------------------------------

// How the extent of an edited index is set.
enum class edit_sizing {
    fixed,   // the declared maximum (NPATT, NPHT, NATS): never re-sized
    counted, // a row of the allocation table: the extent follows n_patt
    reader,  // sized by a reader when it meets its data: an extent equal to
             // the count follows it, a larger one is kept
};

// One registered member: its declared name, its module, the dimension (1 to
// 4, 0 for none) that holds the pattern, the phase and the atom index.
struct edited_member {
    const char* name;
    const char* module;
    int rank; // 1 to 4
    int pattern_dim;
    int phase_dim;
    int atom_dim;
    edit_sizing sizing;
    // Whether the elements can be compared byte for byte (every element
    // type but the group records).
    bool bytewise;
    // The member's present state, for callers that check an edit: whether
    // it holds storage, its extent in a dimension, and its elements as bytes
    // (empty unless bytewise and allocated).
    bool (*allocated)();
    long (*extent)(int dim);
    std::span<const unsigned char> (*bytes)();
};

std::span<const edited_member> edited_members();

} // namespace quelmark_params
