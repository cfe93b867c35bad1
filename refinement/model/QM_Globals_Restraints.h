// quelmark_params, restraints: the soft distance, angle and moment
// restraints of each phase (three tables of at most NCONST per phase,
// restraint r of phase k being element (r, k)) and the global linear
// restraints on refined parameters.
//
// Written by: the control-file reader (targets, labels, conditions), the
// run set-up (atom numbers from the labels), the restraint routines
// (computed values, residual sums), and the start values of every run.
// Read by: the restraint routines and the least-squares engine (normal
// equations), the cycle report, the final output and the control-file writer.
#pragma once

// The dynamic arrays are declared here and defined, with their extents,
// in QM_Globals_Restraints_Variables.cpp.

#include "model/QM_Globals_Run.h"

namespace quelmark_params {

// ---- distance restraints ------------------------------------------------------------------

extern constinit array1<int> ndic;         // distance restraints (Dis)
extern constinit array1<int> napcd;        // of them applied
extern constinit array3<fstring<6>> catod; // labels of the two atoms
extern constinit array3<int> p_dis;        // their atom numbers
extern constinit array2<int> isymc;        // operator on the second atom
extern constinit array3<float> transl;     // translation of the second atom
extern constinit array2<float> dio;        // target distance
extern constinit array2<float> sdio;       // its standard deviation
extern constinit array2<float> dioc;       // computed distance
extern constinit array1<float> sumacd;
extern constinit array1<float> rmsd;

// ---- angle restraints ------------------------------------------------------------------------

extern constinit array1<int> nangc;        // angle restraints (Ang)
extern constinit array1<int> napca;
extern constinit array3<fstring<6>> catoa; // labels of the three atoms
extern constinit array3<int> p_ang;
extern constinit array3<int> isymca;       // operators on atoms 2 and 3
extern constinit array3<float> transla;    // translations of atoms 2 and 3
extern constinit array2<float> angl;       // target angle
extern constinit array2<float> scang;      // its standard deviation
extern constinit array2<float> cangl;      // computed angle
extern constinit array1<float> sumangw;
extern constinit array1<float> rmsang;

// ---- moment restraints --------------------------------------------------------------------------

extern constinit array1<int> nmagc; // moment restraints (Mom)
extern constinit array1<int> napcm;
extern constinit array2<fstring<6>> cmatom;
extern constinit array2<fstring<14>> cond_momc;
extern constinit array2<int> noapply_momc;
extern constinit array2<float> smo; // target moment
extern constinit array2<float> ssmo;
extern constinit array1<float> sumacm;
extern constinit array1<float> rmsm;

extern constinit array1<int> napli; // applied restraints for the restraint report

// ---- global linear restraints (nlinc in use) -------------------------------------------------------

extern constinit array1<int> num_coef;   // terms of the restraint
extern constinit array2<int> lin_para;   // their parameter numbers
extern constinit array2<float> lin_coef; // their coefficients
extern constinit array1<float> val_lin;  // target value
extern constinit array1<float> sval_lin; // its standard deviation
extern constinit array1<float> val_linc; // computed value
extern constinit array1<fstring<14>> cond_linc;
extern constinit array1<fstring<14>> name_linc;
extern constinit array1<int> noapply_lin;

} // namespace quelmark_params
