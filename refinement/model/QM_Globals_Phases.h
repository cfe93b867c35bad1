// quelmark_params, phases: the control items, texts, cells, magnetic and
// microstructure vectors of each phase (extent NPHT), and the symmetry-mode
// tables that their reader sizes.
//
// Written by: the control-file reader (its phase header, phase profile,
// command and mode blocks), the run set-up (cell volumes, transformation
// matrices), the code split (suppress, ianis) and the structure-code check
// (stfac_nref), the structure-factor and magnetic routines (first-call
// switches, moments), the cycle results (moments and volumes with their
// deviations), and the start values of every run.
// Read by: the run set-up, the reflection generation, the structure factors
// and magnetic scattering, the least-squares engine, the distance and
// bond-valence calculations, the final output and structure export files,
// the control-file writer, and sequential mode (the number of phases).
#pragma once

#include <vector>

#include "model/QM_Globals_Run.h"

namespace quelmark_params {

// ---- phase control items ------------------------------------------------------------------

inline constinit array1<int> natom{"natom", 1, NPHT};       // atoms of the phase (Nat); at most NATS over all phases
inline constinit array1<int> p_ph{"p_ph", 1, NPHT};         // phase number expected in its reflection file
inline constinit array1<int> jbt{"jbt", 1, NPHT};           // kind of phase (Jbt)
inline constinit array1<int> isym{"isym", 1, NPHT};         // how the symmetry is given (Isy)
inline constinit array1<int> ianis{"ianis", 1, NPHT};       // anisotropic displacement model
inline constinit array1<int> istr{"istr", 1, NPHT};         // strain model (Str)
inline constinit array1<int> isi{"isi", 1, NPHT};           // anisotropic size model
inline constinit array1<int> ishif{"ishif", 1, NPHT};       // hkl-dependent shift model
inline constinit array1<int> nshft{"nshft", 1, NPHT};       // shift parameters
inline constinit array1<int> nsizt{"nsizt", 1, NPHT};       // size-model parameters
inline constinit array1<int> iextinc{"iextinc", 1, NPHT};   // extinction model
inline constinit array1<int> ifurt{"ifurt", 1, NPHT};       // further user-defined parameters (Furth)
inline constinit array1<int> lastused{"lastused", 1, NPHT}; // last phase-pattern slot in use: 109 plus the further ones
inline constinit array1<int> ismo{"ismo", 1, NPHT};         // strain model (Strain-Model): special model, or Laue class of the strain form
inline constinit array1<int> imore{"imore", 1, NPHT};       // an extra control line follows (More)
inline constinit array1<int> jview{"jview", 1, NPHT};       // viewer and structure files (Jvi)
inline constinit array1<int> jdist{"jdist", 1, NPHT};       // distances, angles, bond valence (Jdi)
inline constinit array1<int> jhelix{"jhelix", 1, NPHT};     // helix (Hel): 1 Fourier components of a helix, 2 multi-helix in real space
inline constinit array1<int> jsol{"jsol", 1, NPHT};         // option Sol of the extra line
inline constinit array1<int> jter{"jter", 1, NPHT};         // option Ter of the extra line
inline constinit array1<int> npari{"npari", 1, NPHT};       // parameter count used by the code numbering
inline constinit array1<int> ndepr{"ndepr", 1, NPHT};       // dependent parameters
inline constinit array1<int> f_pat{"f_pat", 1, NPHT};       // patterns the phase contributes to
inline constinit array1<int> iform_fac{"iform_fac", 1, NPHT}; // the phase uses the user form-factor objects
inline constinit array1<int> n_cmd{"n_cmd", 1, NPHT};       // lines of the COMMANDS block, at most N_CMD_LINES
inline constinit array1<int> nlines_text{"nlines_text", 1, NPHT}; // text lines kept in page_text
inline constinit array1<int> layert{"layert", 1, NPHT};     // layer stacking direction
inline constinit array1<int> lay_subcell{"lay_subcell", 1, NPHT};
// Twin domains of a phase in integrated data (N_Domains): their fractions
// take the scale slots 2 to 24, the last one is the complement of the others.
inline constexpr int MAX_DOMAINS = 24;
inline constinit array1<int> n_domains{"n_domains", 1, NPHT};
inline constinit array1<int> nph_magdom{"nph_magdom", 1, NPHT}; // magnetic domains with populations
inline constinit array1<int> symb_typ{"symb_typ", 1, NPHT}; // kind of space-group symbol given
inline constinit array1<int> mag_phase{"mag_phase", 1, NPHT}; // 1 for a magnetic phase (|Jbt| = 1 or Jbt = -6)
inline constinit array1<int> content{"content", 1, NPHT};   // -1 when a CONTENT command is given
inline constinit array1<log32> stfac_nref{"stfac_nref", 1, NPHT}; // structure factors computed once: no structural value refined
inline constinit array1<float> atz{"atz", 1, NPHT};         // formula mass times Z (ATZ)
inline constinit array1<float> ocf{"ocf", 1, NPHT, 1.0f};   // occupancy or content factor; 1 before the first run
inline constinit array1<float> dis_max{"dis_max", 1, NPHT}; // largest distance (Max_dst)
inline constinit array1<float> ang_max{"ang_max", 1, NPHT}; // largest bond angle
inline constinit array1<float> tolerance{"tolerance", 1, NPHT};
inline constinit array1<fstring<3>> bvs{"bvs", 1, NPHT};    // "BVS" requests bond-valence sums
inline constinit array1<int> n_cations{"n_cations", 1, NPHT};
inline constinit array1<int> n_anions{"n_anions", 1, NPHT};
inline constinit array2<fstring<4>> cations{"cations", 1, N_SPE, 1, NPHT};
inline constinit array2<fstring<4>> anions{"anions", 1, N_SPE, 1, NPHT};
inline constinit array1<float> max_amplitude{"max_amplitude", 1, NPHT};   // total amplitude of the symmetry modes
inline constinit array1<float> max_mamplitude{"max_mamplitude", 1, NPHT}; // of the magnetic modes
inline constinit array1<log32> amplitude_constraint{"amplitude_constraint", 1, NPHT};
inline constinit array1<log32> mamplitude_constraint{"mamplitude_constraint", 1, NPHT};
inline constinit array1<int> n_modes{"n_modes", 1, NPHT};
inline constinit array1<int> n_scalar_modes{"n_scalar_modes", 1, NPHT};
inline constinit array1<int> n_vector_modes{"n_vector_modes", 1, NPHT};
inline constinit array1<int> nm_modes{"nm_modes", 1, NPHT};
inline constinit array1<int> nm_vector_modes{"nm_vector_modes", 1, NPHT};
inline constinit array1<int> no_modes{"no_modes", 1, NPHT};
inline constinit array1<log32> ref_magmodes{"ref_magmodes", 1, NPHT};
inline constinit array1<log32> ref_occmodes{"ref_occmodes", 1, NPHT};
inline constinit array1<log32> eff_mom{"eff_mom", 1, NPHT};     // moments given as effective moments
inline constinit array1<log32> mag_grp{"mag_grp", 1, NPHT};     // a magnetic space-group record is used
inline constinit array1<log32> gshubnikov{"gshubnikov", 1, NPHT}; // magnetic symmetry as a magnetic space group
inline constinit array1<log32> sup_spc{"sup_spc", 1, NPHT};     // superspace description
inline constinit array1<log32> nuc_only{"nuc_only", 1, NPHT};
inline constinit array1<log32> mag_only{"mag_only", 1, NPHT};
inline constinit array1<log32> merg_mag{"merg_mag", 1, NPHT};
inline constinit array1<log32> save_mag_strf{"save_mag_strf", 1, NPHT};
inline constinit array1<log32> ub_given{"ub_given", 1, NPHT};
inline constinit array1<log32> limit_cell{"limit_cell", 1, NPHT};
inline constinit array1<log32> refer_cell_given{"refer_cell_given", 1, NPHT};
inline constinit array1<log32> suppress{"suppress", 1, NPHT};   // the phase contributes to no pattern in use (set by the code split)
inline constinit array1<log32> sym_fix{"sym_fix", 1, NPHT};
inline constinit array1<float> flat{"flat", 1, NPHT};
inline constinit array1<int> chiral{"chiral", 1, NPHT};      // -1: a chiral-fraction line was read for the phase
inline constinit array1<log32> mom_spher_calc{"mom_spher_calc", 1, NPHT};
inline constinit array1<float> phi_h{"phi_h", 1, NPHT};         // helix or cone angles
inline constinit array1<float> theta_h{"theta_h", 1, NPHT};
inline constinit array1<fstring<1>> genk{"genk", 1, NPHT};      // "Y": propagation vectors come in pairs
inline constinit array2<int> nn_grid{"nn_grid", 1, 3, 1, NPHT}; // divisions of the density grid

// ---- per-phase texts and vectors -------------------------------------------------------------

inline constinit array1<fstring<164>> phsnm{"phsnm", 1, NPHT};   // phase name
inline constinit array1<fstring<80>> cel_info{"cel_info", 1, NPHT};
inline constinit array1<fstring<20>> symb{"symb", 1, NPHT};      // space-group symbol
inline constinit array2<fstring<132>> cmd_text{"cmd_text", 1, N_CMD_LINES, 1, NPHT};
inline constinit array2<fstring<256>> page_text{"page_text", 1, N_TEXT_LINES, 1, NPHT};
inline constinit array2<float> refer_cell{"refer_cell", 1, 6, 1, NPHT}; // a, b, c, alpha, beta, gamma
inline constinit array2<float> t_cell{"t_cell", 1, 3, 1, NPHT};         // origin shift of the cell transformation
inline constinit array3<float> cmat{"cmat", 1, 3, 1, 3, 1, NPHT};       // cell transformation
inline constinit array3<float> ctmat{"ctmat", 1, 3, 1, 3, 1, NPHT};     // its transpose-inverse
inline constinit array3<float> fmat{"fmat", 1, 3, 1, 3, 1, NPHT};       // to the Cartesian frame of the moments
inline constinit array3<float> rot_cell{"rot_cell", 1, 3, 1, 3, 1, NPHT};
inline constinit array3<float> ub_mat{"ub_mat", 1, 3, 1, 3, 1, NPHT};
inline constinit array2<float> dcon1{"dcon1", 1, 3, 1, NPHT};           // cone and helix constraint vectors
inline constinit array2<float> dcon2{"dcon2", 1, 3, 1, NPHT};
inline constinit array2<float> cone{"cone", 1, 3, 1, NPHT};
inline constinit array2<float> psh{"psh", 1, 4, 1, NPHT};               // shift, size and strain model parameters
inline constinit array2<float> psz{"psz", 1, 4, 1, NPHT};
inline constinit array2<float> pst{"pst", 1, 4, 1, NPHT};
// User shift and size conditions of the profile block (at most N_HKL_COND
// each): n1 .. n5 of shift condition i (n1 h + n2 k + n3 l = n4 n + n5),
// n1 .. n3 and the five reals of size condition j.
inline constinit array3<int> shft{"shft", 1, 5, 1, N_HKL_COND, 1, NPHT};
inline constinit array3<int> cod_hkl{"cod_hkl", 1, 3, 1, N_HKL_COND, 1, NPHT};
inline constinit array3<float> sizt{"sizt", 1, 5, 1, N_HKL_COND, 1, NPHT};
// Cell volumes of each phase in each pattern: volum(1, phase, pattern) the
// volume of the cell constants of that pattern (set by the run set-up);
// rows 2 and 3 belong to the volume report of the cycles.
inline constinit array3<float> volum{"volum", 1, 3, 1, NPHT, 1, NPATT};
inline constinit array3<float> savec{"savec", 1, NPHT, 1, 6, 1, NPATT}; // six cell values per phase and pattern

// Contents of a CONTENT command (one record for the run; a later CONTENT
// line, in any phase, replaces it): the number of leading species with a
// non-zero number of atoms, the atoms of each species in the cell, their
// atomic numbers and their element symbols ("Fe").
struct cont_cell_type {
    int nspecies = 0;
    named_fixed_array1<int, 1, 30, "natoms"> natoms;
    named_fixed_array1<int, 1, 30, "z"> z;
    named_fixed_array1<fstring<2>, 1, 30, "symbol"> symbol;
};
inline cont_cell_type cont_cell;

// Magnetic moments and their standard deviations, in crystal axes and in
// spherical components, as the moment reports of the cycles and of the
// final listing leave them: (component 1..3, magnetic atom of the phase in
// the order of its atoms, phase).  Sized by size_moment_tables to the
// largest count of magnetic atoms a report has met, never to a fixed limit.
inline constinit array3<float> mom_ph{"mom_ph"};
inline constinit array3<float> smom_ph{"smom_ph"};
inline constinit array3<float> mom_spher{"mom_spher"};
inline constinit array3<float> smom_spher{"smom_spher"};
// Makes room for `atoms` magnetic atoms per phase in the four moment
// tables, keeping what they hold.
inline void size_moment_tables(int atoms) {
    if (atoms < 1) atoms = 1;
    for (array3<float>* t : {&mom_ph, &smom_ph, &mom_spher, &smom_spher}) {
        if (t->allocated() && t->ubound(2) >= atoms) continue;
        const long old = t->allocated() ? t->ubound(2) : 0;
        std::vector<float> keep;
        for (long p = 1; p <= NPHT && old > 0; ++p)
            for (long a = 1; a <= old; ++a)
                for (long c = 1; c <= 3; ++c) keep.push_back((*t)(c, a, p));
        t->deallocate();
        t->allocate(1, 3, 1, atoms, 1, NPHT, 0.0f);
        std::size_t i = 0;
        for (long p = 1; p <= NPHT && old > 0; ++p)
            for (long a = 1; a <= old; ++a)
                for (long c = 1; c <= 3; ++c) (*t)(c, a, p) = keep[i++];
    }
}
// The magnetic domains of a phase (MAGDOM and MAGDOMT command lines): three
// records for the run, a phase with domains taking the record after the one
// of the last earlier phase with domains (nph_magdom); at most MAX_MAGDOM
// domains each.  Population j of domain k is population(j, k) (j = 2: the
// chiral population), its refinement code population_code(j, k) and its
// parameter number population_number(j, k) (set by the code numbering).
inline constexpr int MAX_MAGDOM = 24;
struct magdom_type {
    int n_domains = 0;     // domains read
    log32 chiral = false;  // each domain has two chiral populations
    log32 twin = false;    // the domains are treated as twins
    log32 translated = false; // the domain operators carry translations (MAGDOMT)
    fixed_array1<fixed_array2<int, 3, 3>, 1, MAX_MAGDOM> domain_matrix; // rotation of each domain operator
    fixed_array2<float, 3, MAX_MAGDOM> domain_translation; // its translation (zero for MAGDOM)
    fixed_array2<float, 2, MAX_MAGDOM> population;         // populations
    fixed_array2<int, 2, MAX_MAGDOM> population_number;    // their parameter numbers
    fixed_array2<float, 2, MAX_MAGDOM> population_code;    // their refinement codes
};
inline constinit array1<magdom_type> magdom{"magdom", 1, 3};
// First-call switches of the magnetic and mode structure-factor routines, two per phase.
inline constinit array2<int> ifirst{"ifirst", 1, 2, 1, NPHT};

// ---- symmetry modes (sized by their reader) ---------------------------------------------------

// A displacive or magnetic mode line: "! Nm  Atm     Irrep      Vx  Vy  Vz  Coeff".
struct vector_mode_type {
    int nm = 0;
    fstring<6> atm;
    fstring<12> irrep;
    float coeff = 0.0f;
    named_fixed_array1<float, 1, 3, "vec"> vec;
};
// An occupational mode line: "! No  Atm     Irrep          Occ_funct".
struct scalar_mode_type {
    int no = 0;
    fstring<6> atm;
    fstring<12> irrep;
    float occ_funct = 0.0f;
};
// (modes of that kind of phase 1) by nphase; re-sized by the mode-block
// reader each time it reads the mode block of phase 1.
inline constinit array2<vector_mode_type> vector_modes{"vector_modes"};
inline constinit array2<vector_mode_type> mvector_modes{"mvector_modes"};
inline constinit array2<scalar_mode_type> occ_modes{"occ_modes"};

} // namespace quelmark_params
