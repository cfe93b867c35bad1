// Definitions of the dynamic arrays declared in QM_Globals_Restraints.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "model/QM_Globals_Restraints.h"

namespace quelmark_params {

// After the name come lower and upper bounds, one pair per index, so ndic(k) takes k from 1 to 16.
// constinit makes the compiler reject an initializer that would need run-time code. MEMO_FIXED is
// a literal, so it does not follow a change to these extents.
constinit array1<int> ndic{"ndic", 1, NPHT};
constinit array1<int> napcd{"napcd", 1, NPHT};
// Element (a, r, k) is atom a of restraint r in phase k. With the first index fastest, both labels
// of one restraint are adjacent; the table holds 2 * 3500 * 16 = 112000 labels.
constinit array3<fstring<6>> catod{"catod", 1, 2, 1, NCONST, 1, NPHT};
constinit array3<int> p_dis{"p_dis", 1, 2, 1, NCONST, 1, NPHT};
constinit array2<int> isymc{"isymc", 1, NCONST, 1, NPHT};
constinit array3<float> transl{"transl", 1, 3, 1, NCONST, 1, NPHT};
constinit array2<float> dio{"dio", 1, NCONST, 1, NPHT};
constinit array2<float> sdio{"sdio", 1, NCONST, 1, NPHT};
constinit array2<float> dioc{"dioc", 1, NCONST, 1, NPHT};
constinit array1<float> sumacd{"sumacd", 1, NPHT};
constinit array1<float> rmsd{"rmsd", 1, NPHT};
constinit array1<int> nangc{"nangc", 1, NPHT};
constinit array1<int> napca{"napca", 1, NPHT};
constinit array3<fstring<6>> catoa{"catoa", 1, 3, 1, NCONST, 1, NPHT};
constinit array3<int> p_ang{"p_ang", 1, 3, 1, NCONST, 1, NPHT};
// The first index is 1 to 2, not 1 to 3, because only atoms 2 and 3 carry an operator.
constinit array3<int> isymca{"isymca", 1, 2, 1, NCONST, 1, NPHT};
// Six values per restraint: three translation components for each of atoms 2 and 3.
constinit array3<float> transla{"transla", 1, 6, 1, NCONST, 1, NPHT};
constinit array2<float> angl{"angl", 1, NCONST, 1, NPHT};
constinit array2<float> scang{"scang", 1, NCONST, 1, NPHT};
constinit array2<float> cangl{"cangl", 1, NCONST, 1, NPHT};
constinit array1<float> sumangw{"sumangw", 1, NPHT};
constinit array1<float> rmsang{"rmsang", 1, NPHT};
constinit array1<int> nmagc{"nmagc", 1, NPHT};
constinit array1<int> napcm{"napcm", 1, NPHT};
constinit array2<fstring<6>> cmatom{"cmatom", 1, NCONST, 1, NPHT};
constinit array2<fstring<14>> cond_momc{"cond_momc", 1, NCONST, 1, NPHT};
constinit array2<int> noapply_momc{"noapply_momc", 1, NCONST, 1, NPHT};
constinit array2<float> smo{"smo", 1, NCONST, 1, NPHT};
constinit array2<float> ssmo{"ssmo", 1, NCONST, 1, NPHT};
constinit array1<float> sumacm{"sumacm", 1, NPHT};
constinit array1<float> rmsm{"rmsm", 1, NPHT};
constinit array1<int> napli{"napli", 1, NPHT};
// From here the last index is the restraint number, up to 50 for the whole run, with no phase
// index.
constinit array1<int> num_coef{"num_coef", 1, N_LINC};
// Term i of restraint r pairs lin_para(i, r) with lin_coef(i, r); with num_coef(3) = 2, only (1,
// 3) and (2, 3) count out of ten slots.
constinit array2<int> lin_para{"lin_para", 1, N_LIN_COEF, 1, N_LINC};
constinit array2<float> lin_coef{"lin_coef", 1, N_LIN_COEF, 1, N_LINC};
constinit array1<float> val_lin{"val_lin", 1, N_LINC};
constinit array1<float> sval_lin{"sval_lin", 1, N_LINC};
constinit array1<float> val_linc{"val_linc", 1, N_LINC};
constinit array1<fstring<14>> cond_linc{"cond_linc", 1, N_LINC};
constinit array1<fstring<14>> name_linc{"name_linc", 1, N_LINC};
constinit array1<int> noapply_lin{"noapply_lin", 1, N_LINC};

} // namespace quelmark_params
