// quelmark_params, phase-and-pattern values: shape (NPHT, NPATT) with the
// phase index fastest, and the phase-pattern triple par / apar / lpar of
// value, refinement code and parameter number over the MPAR parameter slots
// (the slot layout below).
//
// Written by: the control-file reader (phase profile block, contributions,
// reflection sources, single-crystal data items), the refinement-code
// generation (parameter numbers), the run set-up (reflection counts), the
// least-squares engine, the R-factor and integrated-intensity routines (sums
// and R-factors), the cycle results (values), and the start values of every run.
// Read by: the reflection generation and profile evaluation, the structure
// factors, the single-crystal and Laue routines, the cycle report, the final
// output and the control-file writer.
#pragma once

// The dynamic arrays are declared here and defined, with their extents,
// in QM_Globals_PhasePattern_Variables.cpp.

#include "model/QM_Globals_Run.h"

namespace quelmark_params {

// ---- the slot layout of par, apar and lpar ----------------------------------------------
//
// The phase profile block of the control file fills slot k of phase iph in
// pattern ipat; the quantity of a slot depends on the kind of pattern
// (profile at 2theta, profile in time of flight, integrated intensities):
//
//   k        profile (2theta)        time of flight           integrated
//   1, 2     Scale, Bov              Scale, Bov               Sc1, Sc2
//   3-5      U, V, W                 sigma-2, -1, -0          Sc3-Sc5
//   6-11     a b c alpha beta gamma as read; after the block the reciprocal-
//            metric coefficients A B C D E F, 1/d^2 = A h^2 + B k^2 + C l^2
//            + D kl + E hl + F hk
//   12, 13   Pref1, Pref2            Pref1, Pref2             Sc6, Ext1
//   14       Asy1                    alpha0                   Ext2
//   15, 16   X, Y                    sigma-Q, Iso-GStrain     Ext3, Ext4
//   17       Shape1                  Shape1                   Ext5
//   18-32    strain terms            strain terms             Ext6, Ext7, Sc7-Sc19
//   33       LorStr                  LorStr                   Sc20
//   34       GauSiz                  Iso-GSize                Sc21
//   35-37    Asy2-Asy4               beta0, alpha1, beta1     x-Lambda/2, Sc22, Sc23
//   38-40    Shift1-Shift3 (Sol = 1) Shift1-Shift3 (Sol = 1)  Sc24 (38), chiral fraction (39)
//            or chiral fraction (39) or alphaQ, betaQ (38, 39;
//                                    Npr /= 7) or chiral (39)
//   41, 42   S_L, D_L or Shp1, Shp2  absorption 1, 2          Shp1, Shp2
//   43-45    U, V, W of lambda/2     -                        U, V, W of lambda/2
//   46-50    right-hand widths       gamma-2, -1, -0, Iso-LStrain, Iso-LSize
//   51-59    LorSiz and the size-model terms
//   60-63    -                       Alph0t Beta0t Alph1t Beta1t (Npr 10)
//   64-84    user shift conditions (63 + i) and anisotropic shift terms
//   85-94    MD-r and fraction of preferred-orientation axes 1 to 5
//   95-97    Zero_ph, SyCos_ph, SySin_ph
//   98, 99   -                       alphaQ, betaQ moved      Sc25, Sc26
//                                    (phase with Sol = 1)
//   100      chiral fraction moved   chiral fraction moved    Sc27
//   101-109  -                       -                        Sc28-Sc36
//   110 ...  further parameters (109 + k) or mode amplitudes, then five slots
//            per special reflection after lastused
//
// Slots 38 to 40 may be claimed by three quantities of a phase in a pattern:
// the three hkl shifts of a phase with Sol = 1 (38 to 40), alphaQ and betaQ
// of a time-of-flight profile pattern with Npr /= 7 (38, 39), and the
// chiral fraction of a magnetic phase (39).  Each keeps its slot where it is
// the only one present; where they meet, the shifts keep 38 to 40, alphaQ
// and betaQ move to 98 and 99, and the chiral fraction moves to 100 (slots
// that hold scale factors only in integrated patterns, where none of these
// three is read: a phase with a pattern of integrated intensities has Sol =
// 0).  The functions below give the slot of each quantity.
inline constexpr int SLOT_SHIFT1 = 38;            // Shift1, Shift2, Shift3 in 38, 39, 40
inline constexpr int SLOT_TOF_ALPHAQ = 38;        // alphaQ of a time-of-flight profile pattern
inline constexpr int SLOT_TOF_BETAQ = 39;         // betaQ of a time-of-flight profile pattern
inline constexpr int SLOT_TOF_ALPHAQ_MOVED = 98;  // alphaQ where the hkl shifts take 38 to 40
inline constexpr int SLOT_TOF_BETAQ_MOVED = 99;   // betaQ there
inline constexpr int SLOT_CHIRAL = 39;            // chiral fraction of a magnetic phase
inline constexpr int SLOT_CHIRAL_MOVED = 100;     // chiral fraction where 39 holds Shift2 or betaQ
inline constexpr int SLOT_LAST_FIXED = 109;       // the last slot of a fixed quantity
// alphaQ and betaQ of a time-of-flight profile pattern (Npr /= 7) of a phase
// with or without hkl shifts (Sol = 1).
constexpr int tof_alphaq_slot(bool hkl_shifts) { return hkl_shifts ? SLOT_TOF_ALPHAQ_MOVED : SLOT_TOF_ALPHAQ; }
constexpr int tof_betaq_slot(bool hkl_shifts) { return hkl_shifts ? SLOT_TOF_BETAQ_MOVED : SLOT_TOF_BETAQ; }
// The chiral fraction of a magnetic phase in a pattern: hkl_shifts, the
// phase has Sol = 1; tof_shape, the pattern is a time-of-flight profile
// pattern with Npr /= 7 (alphaQ, betaQ read).
constexpr int chiral_fraction_slot(bool hkl_shifts, bool tof_shape) {
    return hkl_shifts || tof_shape ? SLOT_CHIRAL_MOVED : SLOT_CHIRAL;
}

extern constinit array3<float> par;         // values of the parameter slots
extern constinit array3<float> apar;        // their refinement codes
extern constinit array3<int> lpar;          // their parameter numbers
// The refined parameter that cell constant c (1 a .. 6 gamma) of phase iph in
// pattern ipat follows, 0 when it follows none: no code refines it, or its
// code holds it with the multiplier 0 (120.00: parameter 12, multiplier 0),
// so that it keeps its stored value rather than that of a parameter it
// shares with a refined constant.  The codes are read in their split form
// (apar the multiplier), as the cycles and the files of the end of the run
// hold them.
inline int cell_parameter(int iph, int c, int ipat) {
    return apar(iph, 5 + c, ipat) != 0.0f ? lpar(iph, 5 + c, ipat) : 0;
}
extern constinit array2<fstring<14>> namef; // names of the slots
extern constinit array3<float> pref;        // preferred orientation (Pr1, Pr2, Pr3 first)

extern constinit array2<int> jcontr;     // 1 when the phase contributes to the pattern
extern constinit array2<int> jtyp;       // radiation type of the phase in the pattern
extern constinit array2<int> npro;       // profile function (Npr)
extern constinit array2<int> irf;        // source of the reflection list
extern constinit array2<int> itypdata;   // kind of data (Itypdata)
extern constinit array2<int> nref_sp;    // special reflections
extern constinit array2<int> ph_shift;
extern constinit array2<int> ipow;
extern constinit array2<int> naxes;      // preferred-orientation axes, at most 5
extern constinit array2<int> num_scale;
extern constinit array2<int> num_refl;
// 1 once the run has generated or read the reflection list of the phase in
// the pattern (num_refl then counts the reflections in the pattern's range;
// 0 of them: none there), 0 before.
extern constinit array2<int> refl_listed;
extern constinit array2<int> nobserv;    // observed integrated intensities read
extern constinit array2<int> nobs;       // observations in the R-factors
extern constinit array2<int> nobs_f;     // the same for the two polarised data sets
extern constinit array2<int> nobs_s;
extern constinit array2<int> nobserv_f;
extern constinit array2<int> nobserv_s;
extern constinit array2<float> brindley;
extern constinit array2<float> rmua;     // absorption coefficients a, b, c
extern constinit array2<float> rmub;
extern constinit array2<float> rmuc;
extern constinit array2<float> dlim;     // limit of the reflection list
extern constinit array2<float> dlimag;   // the same for magnetic reflections
extern constinit array2<float> r_lambda; // wavelength of single-crystal data
// The shape constants of the reflection being evaluated (Pearson VII
// constants, mixing parameters): written and read within one evaluation of
// the peak shape, so each thread of the point loop keeps its own.
inline thread_local array2<float> cc4{"cc4", 1, NPHT, 1, NPATT};
inline thread_local array2<float> tf1{"tf1", 1, NPHT, 1, NPATT};
inline thread_local array2<float> tf2{"tf2", 1, NPHT, 1, NPATT};
inline thread_local array2<float> tf4{"tf4", 1, NPHT, 1, NPATT};
inline thread_local array2<float> tf6{"tf6", 1, NPHT, 1, NPATT};
inline thread_local array2<float> tf8{"tf8", 1, NPHT, 1, NPATT};
inline thread_local array2<float> tf9{"tf9", 1, NPHT, 1, NPATT};
inline thread_local array2<float> etm1{"etm1", 1, NPHT, 1, NPATT};
inline thread_local array2<float> etm2{"etm2", 1, NPHT, 1, NPATT};
extern constinit array2<float> q_i2;
extern constinit array2<int> norstp;     // integration steps of the multi-axial preferred orientation
extern constinit array2<float> meanvar;
extern constinit array2<float> r_braggs; // Bragg R-factor
extern constinit array2<float> r_mags;
extern constinit array2<float> r_nucs;
extern constinit array2<float> r_pmags;
extern constinit array2<float> sumif;
extern constinit array2<float> sumif2;
extern constinit array2<float> sumif2w;
extern constinit array2<float> sumif_f;
extern constinit array2<float> sumif2_f;
extern constinit array2<float> sumif2w_f;
extern constinit array2<float> sumif_s;
extern constinit array2<float> sumif2_s;
extern constinit array2<float> sumif2w_s;
extern constinit array2<float> sumflip;
extern constinit array2<float> sumflipw;

} // namespace quelmark_params
