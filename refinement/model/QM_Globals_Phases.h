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

// The dynamic arrays are declared here and defined, with their extents,
// in QM_Globals_Phases_Variables.cpp.

#include <vector>

#include "model/QM_Globals_Run.h"

namespace quelmark_params {

// ---- phase control items ------------------------------------------------------------------

extern constinit array1<int> natom;       // atoms of the phase (Nat); at most NATS over all phases
extern constinit array1<int> p_ph;        // phase number expected in its reflection file
extern constinit array1<int> jbt;         // kind of phase (Jbt)
extern constinit array1<int> isym;        // how the symmetry is given (Isy)
extern constinit array1<int> ianis;       // anisotropic displacement model
extern constinit array1<int> istr;        // strain model (Str)
extern constinit array1<int> isi;         // anisotropic size model
extern constinit array1<int> ishif;       // hkl-dependent shift model
extern constinit array1<int> nshft;       // shift parameters
extern constinit array1<int> nsizt;       // size-model parameters
extern constinit array1<int> iextinc;     // extinction model
extern constinit array1<int> ifurt;       // further user-defined parameters (Furth)
extern constinit array1<int> lastused;    // last phase-pattern slot in use: 109 plus the further ones
extern constinit array1<int> ismo;        // strain model (Strain-Model): special model, or Laue class of the strain form
extern constinit array1<int> imore;       // an extra control line follows (More)
extern constinit array1<int> jview;       // viewer and structure files (Jvi)
extern constinit array1<int> jdist;       // distances, angles, bond valence (Jdi)
extern constinit array1<int> jhelix;      // helix (Hel): 1 Fourier components of a helix, 2 multi-helix in real space
extern constinit array1<int> jsol;        // option Sol of the extra line
extern constinit array1<int> jter;        // option Ter of the extra line
extern constinit array1<int> npari;       // parameter count used by the code numbering
extern constinit array1<int> ndepr;       // dependent parameters
extern constinit array1<int> f_pat;       // patterns the phase contributes to
extern constinit array1<int> iform_fac;   // the phase uses the user form-factor objects
extern constinit array1<int> n_cmd;       // lines of the COMMANDS block, at most N_CMD_LINES
extern constinit array1<int> nlines_text; // text lines kept in page_text
extern constinit array1<int> layert;      // layer stacking direction
extern constinit array1<int> lay_subcell;
// Whether the moments of phase iph are sums of basis functions (Isy -2),
// as its structure factors take them: a conical spiral (Jbt 5, -5) and a
// helix in real space (Hel 2) read the functions of an Isy -2 block but
// take each atom's moment from its own values (M, psi, Phi and the cone
// axis; Mr, Mi, Chi, Phi and Theta), and so do the files that write their
// moments.
inline bool basis_function_moments(int iph) {
    return isym(iph) == -2 && jbt(iph) != 5 && jbt(iph) != -5 && jhelix(iph) != 2;
}
// Twin domains of a phase in integrated data (N_Domains): their fractions
// take the scale slots 2 to 24, the last one is the complement of the others.
inline constexpr int MAX_DOMAINS = 24;
extern constinit array1<int> n_domains;
extern constinit array1<int> nph_magdom;       // magnetic domains with populations
extern constinit array1<int> symb_typ;         // kind of space-group symbol given
extern constinit array1<int> mag_phase;        // 1 for a magnetic phase (|Jbt| = 1 or Jbt = -6)
extern constinit array1<int> content;          // -1 when a CONTENT command is given
extern constinit array1<log32> stfac_nref;     // structure factors computed once: no structural value refined
extern constinit array1<float> atz;            // formula mass times Z (ATZ)
extern constinit array1<float> ocf;            // occupancy or content factor; 1 before the first run
extern constinit array1<float> dis_max;        // largest distance (Max_dst)
extern constinit array1<float> ang_max;        // largest bond angle
extern constinit array1<float> tolerance;
extern constinit array1<fstring<3>> bvs;       // "BVS" requests bond-valence sums
extern constinit array1<int> n_cations;
extern constinit array1<int> n_anions;
extern constinit array2<fstring<4>> cations;
extern constinit array2<fstring<4>> anions;
extern constinit array1<float> max_amplitude;  // total amplitude of the symmetry modes
extern constinit array1<float> max_mamplitude; // of the magnetic modes
extern constinit array1<log32> amplitude_constraint;
extern constinit array1<log32> mamplitude_constraint;
extern constinit array1<int> n_modes;
extern constinit array1<int> n_scalar_modes;
extern constinit array1<int> n_vector_modes;
extern constinit array1<int> nm_modes;
extern constinit array1<int> nm_vector_modes;
extern constinit array1<int> no_modes;
extern constinit array1<log32> ref_magmodes;
extern constinit array1<log32> ref_occmodes;
extern constinit array1<log32> eff_mom;        // moments given as effective moments
extern constinit array1<log32> mag_grp;        // a magnetic space-group record is used
extern constinit array1<log32> gshubnikov;     // magnetic symmetry as a magnetic space group
extern constinit array1<log32> sup_spc;        // superspace description
// Whether a phase of the run (1 .. nphase, within the slots) is described
// in superspace.  The slots beyond nphase are not looked at: a control
// file read before in the process (the interactive mode's next run) may
// have left a flag there.
bool any_superspace_phase();
extern constinit array1<log32> nuc_only;
extern constinit array1<log32> mag_only;
extern constinit array1<log32> merg_mag;
extern constinit array1<log32> save_mag_strf;
extern constinit array1<log32> ub_given;
extern constinit array1<log32> limit_cell;
extern constinit array1<log32> refer_cell_given;
extern constinit array1<log32> suppress;       // the phase contributes to no pattern in use (set by the code split)
extern constinit array1<log32> sym_fix;
extern constinit array1<float> flat;
extern constinit array1<int> chiral;           // -1: a chiral-fraction line was read for the phase
extern constinit array1<log32> mom_spher_calc;
extern constinit array1<float> phi_h;          // helix or cone angles
extern constinit array1<float> theta_h;
extern constinit array1<fstring<1>> genk;      // "Y": propagation vectors come in pairs
extern constinit array2<int> nn_grid;          // divisions of the density grid

// ---- per-phase texts and vectors -------------------------------------------------------------

extern constinit array1<fstring<164>> phsnm; // phase name
extern constinit array1<fstring<80>> cel_info;
extern constinit array1<fstring<20>> symb;   // space-group symbol
extern constinit array2<fstring<132>> cmd_text;
extern constinit array2<fstring<256>> page_text;
extern constinit array2<float> refer_cell;   // a, b, c, alpha, beta, gamma
extern constinit array2<float> t_cell;       // origin shift of the cell transformation
extern constinit array3<float> cmat;         // cell transformation
extern constinit array3<float> ctmat;        // its transpose-inverse
extern constinit array3<float> fmat;         // to the Cartesian frame of the moments
extern constinit array3<float> rot_cell;
extern constinit array3<float> ub_mat;
extern constinit array2<float> dcon1;        // cone and helix constraint vectors
extern constinit array2<float> dcon2;
extern constinit array2<float> cone;
extern constinit array2<float> psh;          // shift, size and strain model parameters
extern constinit array2<float> psz;
extern constinit array2<float> pst;
// User shift and size conditions of the profile block (at most N_HKL_COND
// each): n1 .. n5 of shift condition i (n1 h + n2 k + n3 l = n4 n + n5),
// n1 .. n3 and the five reals of size condition j.
extern constinit array3<int> shft;
extern constinit array3<int> cod_hkl;
extern constinit array3<float> sizt;
// Cell volumes of each phase in each pattern: volum(1, phase, pattern) the
// volume of the cell constants of that pattern (set by the run set-up);
// rows 2 and 3 belong to the volume report of the cycles.
extern constinit array3<float> volum;
extern constinit array3<float> savec; // six cell values per phase and pattern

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
extern constinit array3<float> mom_ph;
extern constinit array3<float> smom_ph;
extern constinit array3<float> mom_spher;
extern constinit array3<float> smom_spher;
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
extern constinit array1<magdom_type> magdom;
// First-call switches of the magnetic and mode structure-factor routines, two per phase.
extern constinit array2<int> ifirst;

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
extern constinit array2<vector_mode_type> vector_modes;
extern constinit array2<vector_mode_type> mvector_modes;
extern constinit array2<scalar_mode_type> occ_modes;

} // namespace quelmark_params
