// reflections_mod: the reflection lists of the patterns (the arrays of the
// reflection record are in QM_Globals_Reflections.h).
//
// This part of the module: the reflection code irefs, which packs the phase,
// the wavelength index and the Miller indices of a reflection into one
// 32-bit integer, and the sort of a phase's block (or of a whole pattern) by
// peak position with every field of the record carried along.
//
// The code.  With h, k, l in -128..127, the wavelength index w in 0..7 (1
// for lambda1, 2 for lambda2) and the phase f in 1..16:
//     |irefs| = (8 F + w) 2^24 + (h + 128) 2^16 + (k + 128) 2^8 + (l + 128),
// F = f for phases 1 to 8 (positive code) and F = f - 8 for phases 9 to 16
// (negative code).  Every reader of a reflection decodes it with
// decode_irefs.
//
// Callers of sort_rhkl: the powder and single-crystal generators and the
// reflection-file reader once per phase when its block is complete, the
// superspace generator, and the least-squares engine over all phases of a
// pattern (phase 1000) when the run has more than one phase.
#pragma once

namespace reflections_mod {

inline constexpr int index_min = -128; // the range of a Miller index in the code
inline constexpr int index_max = 127;
inline constexpr int all_phases = 1000; // sort_rhkl over every phase of the pattern

// What a reflection code holds.
struct reflection_code_type {
    int phase = 0;
    int wavelength = 0;
    int h = 0, k = 0, l = 0;
};

// True when the three indices fit the code (each in -128..127).
bool indices_fit_code(int h, int k, int l);
// The code of a reflection.  The caller keeps the indices in range
// (indices_fit_code), the phase in 1..16 and the wavelength index in 0..7;
// any other argument is a programming fault that ends the program.
int encode_irefs(int phase, int wavelength, int h, int k, int l);
reflection_code_type decode_irefs(int code);

// Sorts a stretch of pattern's reflection list by position (column 2 of
// refs), ascending and stable (equal positions keep their order), moving
// every field of the record with its reflection: irefs, refs (six columns),
// mlt, ihkl, icod, gam, halfl, halfg, spec_ref, cci, ggi, alfi, beti, sl_i,
// dl_i, ff, corr, asfa, bsfa.  phase 1..16: the block of that phase
// (positions after the blocks of the phases before it, num_refl of the
// phase long); all_phases: the first sum of num_refl over the nphase phases
// of the pattern; any other value sorts nothing.  n bounds the passes of the
// ordering: with n at least the length of the stretch (every caller passes
// maxreflx) the stretch comes out fully ordered; n <= 0 leaves it as it is.
// Positions that are not numbers (NaN) keep their places relative to their
// neighbours: they are never exchanged.
void sort_rhkl(int pattern, int n, int phase);

} // namespace reflections_mod
