// quelmark_params, symmetry: the symmetry of each phase as the control file
// gives it: group items, user-supplied operators, magnetic matrices,
// propagation vectors and the basis functions of irreducible representations.
//
// Written by: the control-file reader (its symmetry, magnetic-operator and
// basis-function blocks), the refinement-code generation (codes and
// parameter numbers of the propagation vectors), and the start values.
// Read by: the reflection generation, the structure factors and magnetic
// scattering, the refinement-code generation, the symmetry reports, the
// structure export files and the control-file writer.
//
// The space-group, magnetic-group, superspace-group, propagation-vector and
// satellite records of each phase (spgr, mspg, ssg, kinfo, supref) and the
// cells cellp and cell_refer join this model with the library modules that
// define their record types; none of them is reset by the start values.
// Those in use: spgr (built by the control-file reader from the phase's
// space-group line), cellp (the cell of each phase, stored by the cell
// constraints the first time they are applied to the phase in a reading) and
// mspg (the magnetic space group of a phase whose magnetic symmetry is given
// as one, gshubnikov, or the average group of a superspace phase; read by the
// reflection generator) and ssg.
#pragma once

#include "crystal/KRSL_Crystal_Metrics.h"
#include "superspace/KRSL_SuperSpaceGroups.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "model/QM_Globals_Run.h"

namespace quelmark_params {

inline constinit array1<krsl_crystallographic_symmetry::space_group_type> spgr{"spgr", 1, NPHT}; // group of each phase
inline constinit array1<krsl_crystallographic_symmetry::magnetic_space_group_type> mspg{"mspg", 1, NPHT}; // its magnetic group
// The cell of each phase, in the Cartesian frame "AC" (x along a, z along
// c*): the harmonic strain and size models take the direction of the
// scattering vector in it.
inline constinit array1<krsl_crystal_metrics::crystal_cell_type> cellp{"cellp", 1, NPHT};
// The reference cell of the magnetic modes of a phase (refer_cell), built by
// the run set-up when it is given.
inline constinit array1<krsl_crystal_metrics::crystal_cell_type> cell_refer{"cell_refer", 1, NPHT};
// The modulation description of a superspace phase: its superspace group
// (ssg, the library's record with real matrices, built by the control-file
// reader from the group block of the phase), and of the propagation-vector
// information (kinfo) the counts that the cycle report reads: the number of
// modulation vectors nk, the number nq of sets of q-coefficients (harmonics
// of the modulation); of each of the (at most three) vectors, its number of
// harmonics nharm and the sin(theta)/lambda limit sintlim of its
// satellites, which the control file gives beside the vector; and the
// q-coefficients q_coeff(1..nk, 1..nq) of the satellite sets, unallocated
// until they are read (the vectors themselves are held in pvk).
using superspacegroup_type = krsl_superspacegroups::essgroup_type;
struct kvect_info_type {
    int nk = 0;
    int nq = 0;
    krsl_text_records::fixed_array1<int, 1, 3> nharm{};
    krsl_text_records::fixed_array1<float, 1, 3> sintlim{};
    array2<int> q_coeff{"q_coeff"};
};
inline constinit array1<superspacegroup_type> ssg{"ssg", 1, NPHT};
inline constinit array1<kvect_info_type> kinfo{"kinfo", 1, NPHT};
// The main and satellite reflections of each superspace phase in each
// pattern (super_genera); the reflection record's ihkl points into it.
inline constinit array2<krsl_superspacegroups::sreflect_list_type> supref{"supref", 1, NPHT, 1, NPATT};
inline constinit array1<int> numspg{"numspg", 1, NPHT}; // Laue class number (crystal-system index of the cell constraints)
inline constinit array1<int> nlatti{"nlatti", 1, NPHT}; // (icet times the lattice translations) squared
inline constinit array1<int> icet{"icet", 1, NPHT};     // 1 acentric, 2 centric (Cen)
inline constinit array1<int> mltg{"mltg", 1, NPHT};     // operators given (Nsym)
// The magnetic description of the symmetry block: the number of magnetic
// matrix sets per operator (MagMat, at most NMAGM); for Isy = -2 the number
// of irreducible representations of the phase (Ireps), negative when the
// basis functions have imaginary parts; 1 for a group given whole (Isy = 2);
// 0 for a phase that is not magnetic.  It is not the number of magnetic
// atoms of the phase, which is counted from the atoms' own magnetic
// form-factor types where it is needed.
inline constinit array1<int> nmagr{"nmagr", 1, NPHT};
inline constinit array1<int> nvk{"nvk", 1, NPHT};       // propagation vectors (Nvk); negative when k, -k differ
inline constinit array1<int> n_bas{"n_bas", 1, NPHT};   // basis functions, at most NBASIS
inline int n_ireps = 0;                       // irreducible representations combined, at most NIREPS
inline constinit array1<int> n_ltr{"n_ltr", 1, NPHT};   // centring translations
inline constinit array1<int> n_altr{"n_altr", 1, NPHT}; // anti-centring translations
// The centring and anti-centring translations of each phase (48 vectors per
// phase each; n_ltr and n_altr count those in use).
inline constinit array3<float> cltr{"cltr", 1, 3, 1, 48, 1, NPHT};
inline constinit array3<float> altr{"altr", 1, 3, 1, 48, 1, NPHT};
inline constinit array3<float> pvk{"pvk", 1, NPHT, 1, N_EQ, 1, 3}; // propagation-vector components
inline constinit array3<float> avk{"avk", 1, NPHT, 1, N_EQ, 1, 3}; // their refinement codes
inline constinit array3<int> lvk{"lvk", 1, NPHT, 1, N_EQ, 1, 3};   // their parameter numbers
inline constinit array3<float> tr{"tr", 1, NPHT, 1, N_EQ, 1, 3};   // translations of the user operators
inline constinit array2<int> ibz{"ibz", 1, NPHT, 1, N_EQ};         // 1 when propagation vector j is equivalent to its opposite (run set-up)
inline constinit array2<int> ivec{"ivec", 1, NPHT, 1, N_EQ};       // signed rotation number of each operator (1-24 m-3m, 25-36 6/mmm; negative with the inversion)
inline constinit array2<int> inv_temp{"inv_temp", 1, NPHT, 0, N_EQ}; // time-reversal sign of each operator
// Magnetic and displacement matrices of the user operators: for phase iph,
// matrix set i (1 .. nmagr, or 1 .. ndepr) and operator J (1 .. mltg), the
// signed operator number of the matrix in the tables of the rotations (the
// same numbering as ivec) and its phase in cycles.
inline constinit array3<int> mvec{"mvec", 1, NPHT, 1, NMAGM, 1, N_EQ};
inline constinit array3<float> pmag{"pmag", 1, NPHT, 1, NMAGM, 1, N_EQ};
inline constinit array3<int> dvec{"dvec", 1, NPHT, 1, NMAGM, 1, N_EQ};
inline constinit array3<float> pdep{"pdep", 1, NPHT, 1, NMAGM, 1, N_EQ};
// Basis functions (BASR and BASI lines): component, function, representation, operator.
inline constinit array4<float> basr{"basr", 1, 3, 1, NBASIS, 1, NIREPS, 1, N_EQ};
inline constinit array4<float> basi{"basi", 1, 3, 1, NBASIS, 1, NIREPS, 1, N_EQ};
inline constinit array2<int> icompl{"icompl", 1, NBASIS, 1, NPHT}; // the coefficient of a basis function is complex

} // namespace quelmark_params
