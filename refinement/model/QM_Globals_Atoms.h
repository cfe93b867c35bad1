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

#include "model/QM_Globals_Run.h"

namespace quelmark_params {

inline constinit array2<float> xl{"xl", 1, NATS, 1, NAT_P}; // values of the atom parameters
inline constinit array2<float> a{"a", 1, NATS, 1, NAT_P};   // their refinement codes
inline constinit array2<int> lp{"lp", 1, NATS, 1, NAT_P};   // their parameter numbers (0: not refined)
inline constinit array1<fstring<6>> atext{"atext", 1, NATS};     // atom label
inline constinit array1<fstring<4>> ntyp{"ntyp", 1, NATS};       // chemical type
inline constinit array1<fstring<80>> atm_info{"atm_info", 1, NATS}; // free text line per atom
inline constinit array1<int> n_t{"n_t", 1, NATS};           // kind of description (isotropic, anisotropic, moments)
inline constinit array1<int> imagr{"imagr", 1, NATS};       // magnetic form-factor or moment type
inline constinit array1<int> ikv{"ikv", 1, NATS};           // propagation vector of a magnetic atom
inline constinit array2<int> isap{"isap", 1, 2, 1, NATS};   // two site pointers
// Species of each atom in each pattern (look_scatt::lookup): slot 1 the
// species of nuclear, X-ray or electron scattering, slot 2 that of the
// magnetic form factor; -k an object whose associated species is k; 0 none.
inline constinit array3<int> ptr{"ptr", 1, NATS, 1, 2, 1, NPATT};
inline constinit array1<int> sp_pointers{"sp_pointers", 1, NATS}; // species in the scattering tables
inline constinit array1<int> multipl{"multipl", 1, NATS};   // site multiplicity
inline constinit array1<float> covr{"covr", 1, NATS};       // covalent radius of the chemical type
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
inline constinit array1<int> nk{"nk", 1, NATS};
inline constinit array2<int> p_mode{"p_mode", 1, NATS, 1, NPHT}; // mode pointers

} // namespace quelmark_params
