// Definitions of the dynamic arrays declared in QM_Globals_Phases.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include <algorithm>

#include "model/QM_Globals_Phases.h"

namespace quelmark_params {

// Sets up the tables kept per phase, from single control items to texts, matrices and conditions,
// and answers whether a phase of the run is described in superspace. Most arrays have compile-time
// extents, with the phase running from 1 to NPHT. The moment and mode tables start without
// extents, because their sizes depend on the input, and must be allocated before an element is
// used. As every initialiser is a constant expression, the order of the definitions has no effect
// on how the arrays start.
constinit array1<int> natom{"natom", 1, NPHT};
constinit array1<int> p_ph{"p_ph", 1, NPHT};
constinit array1<int> jbt{"jbt", 1, NPHT};
constinit array1<int> isym{"isym", 1, NPHT};
constinit array1<int> ianis{"ianis", 1, NPHT};
constinit array1<int> istr{"istr", 1, NPHT};
constinit array1<int> isi{"isi", 1, NPHT};
constinit array1<int> ishif{"ishif", 1, NPHT};
constinit array1<int> nshft{"nshft", 1, NPHT};
constinit array1<int> nsizt{"nsizt", 1, NPHT};
constinit array1<int> iextinc{"iextinc", 1, NPHT};
constinit array1<int> ifurt{"ifurt", 1, NPHT};
constinit array1<int> lastused{"lastused", 1, NPHT};
constinit array1<int> ismo{"ismo", 1, NPHT};
constinit array1<int> imore{"imore", 1, NPHT};
constinit array1<int> jview{"jview", 1, NPHT};
constinit array1<int> jdist{"jdist", 1, NPHT};
constinit array1<int> jhelix{"jhelix", 1, NPHT};
constinit array1<int> jsol{"jsol", 1, NPHT};
constinit array1<int> jter{"jter", 1, NPHT};
constinit array1<int> npari{"npari", 1, NPHT};
constinit array1<int> ndepr{"ndepr", 1, NPHT};
constinit array1<int> f_pat{"f_pat", 1, NPHT};
constinit array1<int> iform_fac{"iform_fac", 1, NPHT};
constinit array1<int> n_cmd{"n_cmd", 1, NPHT};
constinit array1<int> nlines_text{"nlines_text", 1, NPHT};
constinit array1<int> layert{"layert", 1, NPHT};
constinit array1<int> lay_subcell{"lay_subcell", 1, NPHT};
constinit array1<int> n_domains{"n_domains", 1, NPHT};
constinit array1<int> nph_magdom{"nph_magdom", 1, NPHT};
constinit array1<int> symb_typ{"symb_typ", 1, NPHT};
constinit array1<int> mag_phase{"mag_phase", 1, NPHT};
constinit array1<int> content{"content", 1, NPHT};
constinit array1<log32> stfac_nref{"stfac_nref", 1, NPHT};
constinit array1<float> atz{"atz", 1, NPHT};
// The extra last argument is the start value of the elements: as a factor, 1 leaves a product
// unchanged, where 0 would wipe it out.
constinit array1<float> ocf{"ocf", 1, NPHT, 1.0f};
constinit array1<float> dis_max{"dis_max", 1, NPHT};
constinit array1<float> ang_max{"ang_max", 1, NPHT};
constinit array1<float> tolerance{"tolerance", 1, NPHT};
constinit array1<fstring<3>> bvs{"bvs", 1, NPHT};
constinit array1<int> n_cations{"n_cations", 1, NPHT};
constinit array1<int> n_anions{"n_anions", 1, NPHT};
// The species comes first and the phase second, so the list of one phase is cations(1..n, phase),
// with n at most N_SPE.
constinit array2<fstring<4>> cations{"cations", 1, N_SPE, 1, NPHT};
constinit array2<fstring<4>> anions{"anions", 1, N_SPE, 1, NPHT};
constinit array1<float> max_amplitude{"max_amplitude", 1, NPHT};
constinit array1<float> max_mamplitude{"max_mamplitude", 1, NPHT};
constinit array1<log32> amplitude_constraint{"amplitude_constraint", 1, NPHT};
constinit array1<log32> mamplitude_constraint{"mamplitude_constraint", 1, NPHT};
constinit array1<int> n_modes{"n_modes", 1, NPHT};
constinit array1<int> n_scalar_modes{"n_scalar_modes", 1, NPHT};
constinit array1<int> n_vector_modes{"n_vector_modes", 1, NPHT};
constinit array1<int> nm_modes{"nm_modes", 1, NPHT};
constinit array1<int> nm_vector_modes{"nm_vector_modes", 1, NPHT};
constinit array1<int> no_modes{"no_modes", 1, NPHT};
constinit array1<log32> ref_magmodes{"ref_magmodes", 1, NPHT};
constinit array1<log32> ref_occmodes{"ref_occmodes", 1, NPHT};
constinit array1<log32> eff_mom{"eff_mom", 1, NPHT};
constinit array1<log32> mag_grp{"mag_grp", 1, NPHT};
constinit array1<log32> gshubnikov{"gshubnikov", 1, NPHT};
constinit array1<log32> sup_spc{"sup_spc", 1, NPHT};
constinit array1<log32> nuc_only{"nuc_only", 1, NPHT};
constinit array1<log32> mag_only{"mag_only", 1, NPHT};
constinit array1<log32> merg_mag{"merg_mag", 1, NPHT};
constinit array1<log32> save_mag_strf{"save_mag_strf", 1, NPHT};
constinit array1<log32> ub_given{"ub_given", 1, NPHT};
constinit array1<log32> limit_cell{"limit_cell", 1, NPHT};
constinit array1<log32> refer_cell_given{"refer_cell_given", 1, NPHT};
constinit array1<log32> suppress{"suppress", 1, NPHT};
constinit array1<log32> sym_fix{"sym_fix", 1, NPHT};
constinit array1<float> flat{"flat", 1, NPHT};
constinit array1<int> chiral{"chiral", 1, NPHT};
constinit array1<log32> mom_spher_calc{"mom_spher_calc", 1, NPHT};
constinit array1<float> phi_h{"phi_h", 1, NPHT};
constinit array1<float> theta_h{"theta_h", 1, NPHT};
constinit array1<fstring<1>> genk{"genk", 1, NPHT};
constinit array2<int> nn_grid{"nn_grid", 1, 3, 1, NPHT};
constinit array1<fstring<164>> phsnm{"phsnm", 1, NPHT};
constinit array1<fstring<80>> cel_info{"cel_info", 1, NPHT};
constinit array1<fstring<20>> symb{"symb", 1, NPHT};
// Line number first, phase second; a reader has to stop at N_CMD_LINES, as the extent is fixed and
// does not grow with the input.
constinit array2<fstring<132>> cmd_text{"cmd_text", 1, N_CMD_LINES, 1, NPHT};
constinit array2<fstring<256>> page_text{"page_text", 1, N_TEXT_LINES, 1, NPHT};
constinit array2<float> refer_cell{"refer_cell", 1, 6, 1, NPHT};
constinit array2<float> t_cell{"t_cell", 1, 3, 1, NPHT};
// In this and the other 3 by 3 tables the phase is the third index: cmat(i, j, phase).
constinit array3<float> cmat{"cmat", 1, 3, 1, 3, 1, NPHT};
constinit array3<float> ctmat{"ctmat", 1, 3, 1, 3, 1, NPHT};
constinit array3<float> fmat{"fmat", 1, 3, 1, 3, 1, NPHT};
constinit array3<float> rot_cell{"rot_cell", 1, 3, 1, 3, 1, NPHT};
constinit array3<float> ub_mat{"ub_mat", 1, 3, 1, 3, 1, NPHT};
constinit array2<float> dcon1{"dcon1", 1, 3, 1, NPHT};
constinit array2<float> dcon2{"dcon2", 1, 3, 1, NPHT};
constinit array2<float> cone{"cone", 1, 3, 1, NPHT};
constinit array2<float> psh{"psh", 1, 4, 1, NPHT};
constinit array2<float> psz{"psz", 1, 4, 1, NPHT};
constinit array2<float> pst{"pst", 1, 4, 1, NPHT};
// The indices are (coefficient, condition, phase). The condition h + k = 2n is stored as 1, 1, 0,
// 2, 0: reflection 1 3 0 meets it, since 4 = 2 x 2, while 1 2 0 gives 3 and does not.
constinit array3<int> shft{"shft", 1, 5, 1, N_HKL_COND, 1, NPHT};
constinit array3<int> cod_hkl{"cod_hkl", 1, 3, 1, N_HKL_COND, 1, NPHT};
// Shares its condition and phase ranges with cod_hkl, so the same (j, phase) finds the three
// integers there and the five reals here.
constinit array3<float> sizt{"sizt", 1, 5, 1, N_HKL_COND, 1, NPHT};
// The phase is the middle index here but the first one in savec below, so index expressions cannot
// be copied from one to the other.
constinit array3<float> volum{"volum", 1, 3, 1, NPHT, 1, NPATT};
constinit array3<float> savec{"savec", 1, NPHT, 1, 6, 1, NPATT};
// This table and the next three stay unallocated until size_moment_tables first runs, which then
// finds nothing to keep. If they hold 2 atoms and 5 are asked for, the values of atoms 1 and 2 are
// copied back and atoms 3 to 5 start at zero; a later request for 4 changes nothing. Growth
// replaces the storage, so no reference to an element may be held across that call.
constinit array3<float> mom_ph{"mom_ph"};
constinit array3<float> smom_ph{"smom_ph"};
constinit array3<float> mom_spher{"mom_spher"};
constinit array3<float> smom_spher{"smom_spher"};
// Indexed by record, not by phase: if only phases 2 and 5 have domains, they take records 1 and 2.
// A fourth phase with domains would have no record.
constinit array1<magdom_type> magdom{"magdom", 1, 3};
constinit array2<int> ifirst{"ifirst", 1, 2, 1, NPHT};
// The mode tables have no bounds here because their first extent is the number of modes read for
// phase 1 and their second is nphase.
constinit array2<vector_mode_type> vector_modes{"vector_modes"};
constinit array2<vector_mode_type> mvector_modes{"mvector_modes"};
constinit array2<scalar_mode_type> occ_modes{"occ_modes"};

bool any_superspace_phase() {
    // The smaller bound keeps the index inside sup_spc even if nphase exceeds NPHT. With nphase 3,
    // phases 1 to 3 are tested and the first flag found ends the search.
    for (int ph = 1; ph <= std::min(nphase, NPHT); ++ph)
        if (sup_spc(ph)) return true;
    // Also the answer when nphase is 0, since the loop body is then not entered.
    return false;
}

} // namespace quelmark_params
