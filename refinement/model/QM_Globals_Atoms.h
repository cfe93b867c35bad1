// quelmark_params, atoms: the atoms of all phases in one numbering from 1
// to NATS (the atoms of phase k follow those of phase k - 1, so the first
// atom of phase k is 1 plus the sum of natom over the phases before it), with
// the atom triple of value, refinement code and parameter number of every
// atom parameter (the atom index runs fastest: xl(i, 1), xl(i, 2), xl(i, 3)
// are the fractional coordinates x, y, z of atom i).
//
// Written by: the control-file reader (atom records, labels, types, codes),
// the refinement-code generation (parameter numbers), the run set-up
// (species pointers, multiplicities, radii), the cycle results (values),
// and the start values of every run.
// Read by: the structure factors and magnetic scattering, the restraints,
// the least-squares engine, the global optimisation, the distance
// calculations, the final output, structure export files and the
// control-file writer.
#pragma once

// The dynamic arrays are declared here and defined, with their extents,
// in QM_Globals_Atoms_Variables.cpp.

#include "model/QM_Globals_Run.h"

namespace quelmark_params {

extern constinit array2<float> xl;             // values of the atom parameters
extern constinit array2<float> a;              // their refinement codes
extern constinit array2<int> lp;               // their parameter numbers (0: not refined)
extern constinit array1<fstring<6>> atext;     // atom label
extern constinit array1<fstring<4>> ntyp;      // chemical type
extern constinit array1<fstring<80>> atm_info; // free text line per atom
extern constinit array1<int> n_t;              // kind of description (isotropic, anisotropic, moments)
extern constinit array1<int> imagr;            // magnetic form-factor or moment type
extern constinit array1<int> ikv;              // propagation vector of a magnetic atom
extern constinit array2<int> isap;             // two site pointers
// Species of each atom in each pattern (look_scatt::lookup): slot 1 the
// species of nuclear, X-ray or electron scattering, slot 2 that of the
// magnetic form factor; -k an object whose associated species is k; 0 none.
extern constinit array3<int> ptr;
extern constinit array1<int> sp_pointers; // species in the scattering tables
extern constinit array1<int> multipl;     // site multiplicity
extern constinit array1<float> covr;      // covalent radius of the chemical type
// The value slots of the modulation of an atom of a superspace phase, one
// layout for its atom records, their reader and writer, the parameter names
// and the FIX and VARY instructions.  An atom has at most
// MAX_MODULATION_HARMONICS harmonics of each kind (|Max_Qcoeff|); harmonic h
// (1 .. MAX_MODULATION_HARMONICS) has six components c (1 .. 6: cos x, y, z,
// sin x, y, z): the moment modulation at 21 + 6 (h - 1) + (c - 1), slots 21
// to 44, and the displacement modulation after it, slots 45 to 68.  The two
// never meet, and both fit within NAT_P.
inline constexpr int MAX_MODULATION_HARMONICS = 4;
inline constexpr int moment_modulation_slot(int h, int c) { return 21 + 6 * (h - 1) + (c - 1); }
inline constexpr int displacement_modulation_slot(int h, int c) {
    return moment_modulation_slot(MAX_MODULATION_HARMONICS, 6) + 1 + 6 * (h - 1) + (c - 1);
}
static_assert(displacement_modulation_slot(1, 1) == 45 && displacement_modulation_slot(MAX_MODULATION_HARMONICS, 6) == 68);
static_assert(displacement_modulation_slot(MAX_MODULATION_HARMONICS, 6) <= NAT_P);
extern constinit array1<int> nk;
extern constinit array2<int> p_mode; // mode pointers

} // namespace quelmark_params
