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

#include "model/QM_Globals_Run.h"

namespace quelmark_params {

// ---- distance restraints ------------------------------------------------------------------

inline constinit array1<int> ndic{"ndic", 1, NPHT};    // distance restraints (Dis)
inline constinit array1<int> napcd{"napcd", 1, NPHT};  // of them applied
inline constinit array3<fstring<6>> catod{"catod", 1, 2, 1, NCONST, 1, NPHT}; // labels of the two atoms
inline constinit array3<int> p_dis{"p_dis", 1, 2, 1, NCONST, 1, NPHT};        // their atom numbers
inline constinit array2<int> isymc{"isymc", 1, NCONST, 1, NPHT};              // operator on the second atom
inline constinit array3<float> transl{"transl", 1, 3, 1, NCONST, 1, NPHT};    // translation of the second atom
inline constinit array2<float> dio{"dio", 1, NCONST, 1, NPHT};     // target distance
inline constinit array2<float> sdio{"sdio", 1, NCONST, 1, NPHT};   // its standard deviation
inline constinit array2<float> dioc{"dioc", 1, NCONST, 1, NPHT};   // computed distance
inline constinit array1<float> sumacd{"sumacd", 1, NPHT};
inline constinit array1<float> rmsd{"rmsd", 1, NPHT};

// ---- angle restraints ------------------------------------------------------------------------

inline constinit array1<int> nangc{"nangc", 1, NPHT};  // angle restraints (Ang)
inline constinit array1<int> napca{"napca", 1, NPHT};
inline constinit array3<fstring<6>> catoa{"catoa", 1, 3, 1, NCONST, 1, NPHT}; // labels of the three atoms
inline constinit array3<int> p_ang{"p_ang", 1, 3, 1, NCONST, 1, NPHT};
inline constinit array3<int> isymca{"isymca", 1, 2, 1, NCONST, 1, NPHT};      // operators on atoms 2 and 3
inline constinit array3<float> transla{"transla", 1, 6, 1, NCONST, 1, NPHT};  // translations of atoms 2 and 3
inline constinit array2<float> angl{"angl", 1, NCONST, 1, NPHT};   // target angle
inline constinit array2<float> scang{"scang", 1, NCONST, 1, NPHT}; // its standard deviation
inline constinit array2<float> cangl{"cangl", 1, NCONST, 1, NPHT}; // computed angle
inline constinit array1<float> sumangw{"sumangw", 1, NPHT};
inline constinit array1<float> rmsang{"rmsang", 1, NPHT};

// ---- moment restraints --------------------------------------------------------------------------

inline constinit array1<int> nmagc{"nmagc", 1, NPHT};  // moment restraints (Mom)
inline constinit array1<int> napcm{"napcm", 1, NPHT};
inline constinit array2<fstring<6>> cmatom{"cmatom", 1, NCONST, 1, NPHT};
inline constinit array2<fstring<14>> cond_momc{"cond_momc", 1, NCONST, 1, NPHT};
inline constinit array2<int> noapply_momc{"noapply_momc", 1, NCONST, 1, NPHT};
inline constinit array2<float> smo{"smo", 1, NCONST, 1, NPHT};     // target moment
inline constinit array2<float> ssmo{"ssmo", 1, NCONST, 1, NPHT};
inline constinit array1<float> sumacm{"sumacm", 1, NPHT};
inline constinit array1<float> rmsm{"rmsm", 1, NPHT};

inline constinit array1<int> napli{"napli", 1, NPHT};  // applied restraints for the restraint report

// ---- global linear restraints (nlinc in use) -------------------------------------------------------

inline constinit array1<int> num_coef{"num_coef", 1, N_LINC};                     // terms of the restraint
inline constinit array2<int> lin_para{"lin_para", 1, N_LIN_COEF, 1, N_LINC};      // their parameter numbers
inline constinit array2<float> lin_coef{"lin_coef", 1, N_LIN_COEF, 1, N_LINC};    // their coefficients
inline constinit array1<float> val_lin{"val_lin", 1, N_LINC};                     // target value
inline constinit array1<float> sval_lin{"sval_lin", 1, N_LINC};                   // its standard deviation
inline constinit array1<float> val_linc{"val_linc", 1, N_LINC};                   // computed value
inline constinit array1<fstring<14>> cond_linc{"cond_linc", 1, N_LINC};
inline constinit array1<fstring<14>> name_linc{"name_linc", 1, N_LINC};
inline constinit array1<int> noapply_lin{"noapply_lin", 1, N_LINC};

} // namespace quelmark_params
