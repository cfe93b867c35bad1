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

// The dynamic arrays are declared here and defined, with their extents,
// in QM_Globals_Symmetry_Variables.cpp.

#include "crystal/KRSL_Crystal_Metrics.h"
#include "superspace/KRSL_SuperSpaceGroups.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "model/QM_Globals_Run.h"

namespace quelmark_params {

extern constinit array1<krsl_crystallographic_symmetry::space_group_type> spgr;          // group of each phase
extern constinit array1<krsl_crystallographic_symmetry::magnetic_space_group_type> mspg; // its magnetic group
// The cell of each phase, in the Cartesian frame "AC" (x along a, z along
// c*): the harmonic strain and size models take the direction of the
// scattering vector in it.
extern constinit array1<krsl_crystal_metrics::crystal_cell_type> cellp;
// The reference cell of the magnetic modes of a phase (refer_cell), built by
// the run set-up when it is given.
extern constinit array1<krsl_crystal_metrics::crystal_cell_type> cell_refer;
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
extern constinit array1<superspacegroup_type> ssg;
extern constinit array1<kvect_info_type> kinfo;
// The main and satellite reflections of each superspace phase in each
// pattern (super_genera); the reflection record's ihkl points into it.
extern constinit array2<krsl_superspacegroups::sreflect_list_type> supref;
extern constinit array1<int> numspg; // Laue class number (crystal-system index of the cell constraints)
extern constinit array1<int> nlatti; // (icet times the lattice translations) squared
extern constinit array1<int> icet;   // 1 acentric, 2 centric (Cen)
extern constinit array1<int> mltg;   // operators given (Nsym)
// The magnetic description of the symmetry block: the number of magnetic
// matrix sets per operator (MagMat, at most NMAGM); for Isy = -2 the number
// of irreducible representations of the phase (Ireps), negative when the
// basis functions have imaginary parts; 1 for a group given whole (Isy = 2);
// 0 for a phase that is not magnetic.  It is not the number of magnetic
// atoms of the phase, which is counted from the atoms' own magnetic
// form-factor types where it is needed.
extern constinit array1<int> nmagr;
extern constinit array1<int> nvk;   // propagation vectors (Nvk); negative when k, -k differ
extern constinit array1<int> n_bas; // basis functions, at most NBASIS
inline int n_ireps = 0;                       // irreducible representations combined, at most NIREPS
extern constinit array1<int> n_ltr;  // centring translations
extern constinit array1<int> n_altr; // anti-centring translations
// The centring and anti-centring translations of each phase (48 vectors per
// phase each; n_ltr and n_altr count those in use).
extern constinit array3<float> cltr;
extern constinit array3<float> altr;
extern constinit array3<float> pvk;    // propagation-vector components
extern constinit array3<float> avk;    // their refinement codes
extern constinit array3<int> lvk;      // their parameter numbers
extern constinit array3<float> tr;     // translations of the user operators
extern constinit array2<int> ibz;      // 1 when propagation vector j is equivalent to its opposite (run set-up)
extern constinit array2<int> ivec;     // signed rotation number of each operator (1-24 m-3m, 25-36 6/mmm; negative with the inversion)
extern constinit array2<int> inv_temp; // time-reversal sign of each operator
// Magnetic and displacement matrices of the user operators: for phase iph,
// matrix set i (1 .. nmagr, or 1 .. ndepr) and operator J (1 .. mltg), the
// signed operator number of the matrix in the tables of the rotations (the
// same numbering as ivec) and its phase in cycles.
extern constinit array3<int> mvec;
extern constinit array3<float> pmag;
extern constinit array3<int> dvec;
extern constinit array3<float> pdep;
// Basis functions (BASR and BASI lines): component, function, representation, operator.
extern constinit array4<float> basr;
extern constinit array4<float> basi;
extern constinit array2<int> icompl; // the coefficient of a basis function is complex

} // namespace quelmark_params
