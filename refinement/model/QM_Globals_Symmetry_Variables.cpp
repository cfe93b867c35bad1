// Definitions of the dynamic arrays declared in QM_Globals_Symmetry.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "model/QM_Globals_Symmetry.h"

namespace quelmark_params {

// Each pair of numbers after the name is the lower and upper bound of one index, so phases run
// from 1 to NPHT. constinit makes the compiler reject a definition that needs run-time
// initialization, so start-up code in other files cannot meet an array not yet initialized.
constinit array1<krsl_crystallographic_symmetry::space_group_type> spgr{"spgr", 1, NPHT};
constinit array1<krsl_crystallographic_symmetry::magnetic_space_group_type> mspg{"mspg", 1, NPHT};
constinit array1<krsl_crystal_metrics::crystal_cell_type> cellp{"cellp", 1, NPHT};
constinit array1<krsl_crystal_metrics::crystal_cell_type> cell_refer{"cell_refer", 1, NPHT};
constinit array1<superspacegroup_type> ssg{"ssg", 1, NPHT};
constinit array1<kvect_info_type> kinfo{"kinfo", 1, NPHT};
constinit array2<krsl_superspacegroups::sreflect_list_type> supref{"supref", 1, NPHT, 1, NPATT};
constinit array1<int> numspg{"numspg", 1, NPHT};
constinit array1<int> nlatti{"nlatti", 1, NPHT};
constinit array1<int> icet{"icet", 1, NPHT};
constinit array1<int> mltg{"mltg", 1, NPHT};
constinit array1<int> nmagr{"nmagr", 1, NPHT};
constinit array1<int> nvk{"nvk", 1, NPHT};
constinit array1<int> n_bas{"n_bas", 1, NPHT};
constinit array1<int> n_ltr{"n_ltr", 1, NPHT};
constinit array1<int> n_altr{"n_altr", 1, NPHT};
// The phase is the last index here and in altr, but the first in pvk, avk, lvk and tr.
constinit array3<float> cltr{"cltr", 1, 3, 1, 48, 1, NPHT};
constinit array3<float> altr{"altr", 1, 3, 1, 48, 1, NPHT};
constinit array3<float> pvk{"pvk", 1, NPHT, 1, N_EQ, 1, 3};
constinit array3<float> avk{"avk", 1, NPHT, 1, N_EQ, 1, 3};
constinit array3<int> lvk{"lvk", 1, NPHT, 1, N_EQ, 1, 3};
constinit array3<float> tr{"tr", 1, NPHT, 1, N_EQ, 1, 3};
constinit array2<int> ibz{"ibz", 1, NPHT, 1, N_EQ};
constinit array2<int> ivec{"ivec", 1, NPHT, 1, N_EQ};
// The operator index starts at 0, unlike that of ivec, so each phase has N_EQ + 1 entries.
constinit array2<int> inv_temp{"inv_temp", 1, NPHT, 0, N_EQ};
constinit array3<int> mvec{"mvec", 1, NPHT, 1, NMAGM, 1, N_EQ};
constinit array3<float> pmag{"pmag", 1, NPHT, 1, NMAGM, 1, N_EQ};
// The displacement sets share the bound NMAGM with the magnetic ones, so ndepr may not exceed it
// either.
constinit array3<int> dvec{"dvec", 1, NPHT, 1, NMAGM, 1, N_EQ};
constinit array3<float> pdep{"pdep", 1, NPHT, 1, NMAGM, 1, N_EQ};
// Neither basr nor basi has a phase index, though n_bas and icompl do: values stored for one phase
// replace another's at the same indices.
constinit array4<float> basr{"basr", 1, 3, 1, NBASIS, 1, NIREPS, 1, N_EQ};
constinit array4<float> basi{"basi", 1, 3, 1, NBASIS, 1, NIREPS, 1, N_EQ};
constinit array2<int> icompl{"icompl", 1, NBASIS, 1, NPHT};

} // namespace quelmark_params
