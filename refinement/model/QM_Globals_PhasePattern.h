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

inline constinit array3<float> par{"par", 1, NPHT, 1, MPAR, 1, NPATT};  // values of the parameter slots
inline constinit array3<float> apar{"apar", 1, NPHT, 1, MPAR, 1, NPATT}; // their refinement codes
inline constinit array3<int> lpar{"lpar", 1, NPHT, 1, MPAR, 1, NPATT};   // their parameter numbers
inline constinit array2<fstring<14>> namef{"namef", 1, NPHT, 1, MPAR};   // names of the slots
inline constinit array3<float> pref{"pref", 1, NPHT, 1, 20, 1, NPATT};   // preferred orientation (Pr1, Pr2, Pr3 first)

inline constinit array2<int> jcontr{"jcontr", 1, NPHT, 1, NPATT};     // 1 when the phase contributes to the pattern
inline constinit array2<int> jtyp{"jtyp", 1, NPHT, 1, NPATT};         // radiation type of the phase in the pattern
inline constinit array2<int> npro{"npro", 1, NPHT, 1, NPATT};         // profile function (Npr)
inline constinit array2<int> irf{"irf", 1, NPHT, 1, NPATT};           // source of the reflection list
inline constinit array2<int> itypdata{"itypdata", 1, NPHT, 1, NPATT}; // kind of data (Itypdata)
inline constinit array2<int> nref_sp{"nref_sp", 1, NPHT, 1, NPATT};   // special reflections
inline constinit array2<int> ph_shift{"ph_shift", 1, NPHT, 1, NPATT};
inline constinit array2<int> ipow{"ipow", 1, NPHT, 1, NPATT};
inline constinit array2<int> naxes{"naxes", 1, NPHT, 1, NPATT};       // preferred-orientation axes, at most 5
inline constinit array2<int> num_scale{"num_scale", 1, NPHT, 1, NPATT};
inline constinit array2<int> num_refl{"num_refl", 1, NPHT, 1, NPATT};
inline constinit array2<int> nobserv{"nobserv", 1, NPHT, 1, NPATT};   // observed integrated intensities read
inline constinit array2<int> nobs{"nobs", 1, NPHT, 1, NPATT};         // observations in the R-factors
inline constinit array2<int> nobs_f{"nobs_f", 1, NPHT, 1, NPATT};     // the same for the two polarised data sets
inline constinit array2<int> nobs_s{"nobs_s", 1, NPHT, 1, NPATT};
inline constinit array2<int> nobserv_f{"nobserv_f", 1, NPHT, 1, NPATT};
inline constinit array2<int> nobserv_s{"nobserv_s", 1, NPHT, 1, NPATT};
inline constinit array2<float> brindley{"brindley", 1, NPHT, 1, NPATT};
inline constinit array2<float> rmua{"rmua", 1, NPHT, 1, NPATT};       // absorption coefficients a, b, c
inline constinit array2<float> rmub{"rmub", 1, NPHT, 1, NPATT};
inline constinit array2<float> rmuc{"rmuc", 1, NPHT, 1, NPATT};
inline constinit array2<float> dlim{"dlim", 1, NPHT, 1, NPATT};       // limit of the reflection list
inline constinit array2<float> dlimag{"dlimag", 1, NPHT, 1, NPATT};   // the same for magnetic reflections
inline constinit array2<float> r_lambda{"r_lambda", 1, NPHT, 1, NPATT}; // wavelength of single-crystal data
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
inline constinit array2<float> q_i2{"q_i2", 1, NPHT, 1, NPATT};
inline constinit array2<int> norstp{"norstp", 1, NPHT, 1, NPATT};  // integration steps of the multi-axial preferred orientation
inline constinit array2<float> meanvar{"meanvar", 1, NPHT, 1, NPATT};
inline constinit array2<float> r_braggs{"r_braggs", 1, NPHT, 1, NPATT}; // Bragg R-factor
inline constinit array2<float> r_mags{"r_mags", 1, NPHT, 1, NPATT};
inline constinit array2<float> r_nucs{"r_nucs", 1, NPHT, 1, NPATT};
inline constinit array2<float> r_pmags{"r_pmags", 1, NPHT, 1, NPATT};
inline constinit array2<float> sumif{"sumif", 1, NPHT, 1, NPATT};
inline constinit array2<float> sumif2{"sumif2", 1, NPHT, 1, NPATT};
inline constinit array2<float> sumif2w{"sumif2w", 1, NPHT, 1, NPATT};
inline constinit array2<float> sumif_f{"sumif_f", 1, NPHT, 1, NPATT};
inline constinit array2<float> sumif2_f{"sumif2_f", 1, NPHT, 1, NPATT};
inline constinit array2<float> sumif2w_f{"sumif2w_f", 1, NPHT, 1, NPATT};
inline constinit array2<float> sumif_s{"sumif_s", 1, NPHT, 1, NPATT};
inline constinit array2<float> sumif2_s{"sumif2_s", 1, NPHT, 1, NPATT};
inline constinit array2<float> sumif2w_s{"sumif2w_s", 1, NPHT, 1, NPATT};
inline constinit array2<float> sumflip{"sumflip", 1, NPHT, 1, NPATT};
inline constinit array2<float> sumflipw{"sumflipw", 1, NPHT, 1, NPATT};

} // namespace quelmark_params
