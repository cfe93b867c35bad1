// quelmark_names_mod: the printable names of the refined parameters.
//
// Every refined parameter p (1 .. maxs) has a name of at most 50 characters
// in quelmark_params::nampar(p), taken from the first refinable value that
// carries its number: a stem that says which quantity, then where it
// belongs, without blanks:
//  - atom values: stem + label + "_ph" + phase (Biso_Fe1_ph2);
//  - propagation vectors and magnetic domains: stem + number + "_ph" +
//    phase (Kz_2_ph1, Pop_Chir_MagD_3_ph2);
//  - phase-and-pattern values: stem + "_ph" + phase + "_pat" + pattern
//    (Bover_ph1_pat2);
//  - pattern values: stem + "_pat" + pattern (Zero_pat1, Bck_3_pat12).
// A name that does not fit the text it is written into ends in " ..?"; a
// value without a stem gets a blank name.
//
// The tables par_nam, xl_nam and glb_nam list the stems with the value
// index each stands for (several stems share an index: the builders choose
// among them by the kind of pattern and phase); they are the vocabulary for
// reading names back, while the builders write their stems themselves.
//
// Written by: the naming walk get_nampar (nampar), get_namelist (name_list,
// nam_error).
// Read by: the listings, the cycle reports and the messages (nampar).
#pragma once

#include <string>
#include <string_view>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"

namespace quelmark_names_mod {

using krsl_text_records::fstring;
using krsl_text_records::named_fixed_array1;

// ---- the name tables --------------------------------------------------------------------------------

// Phase-and-pattern values: the stem and the second index of par.
inline constexpr named_fixed_array1<fstring<8>, 1, 145, "par_nam"> par_nam = {
    "Scale1",   "Scale",    "Scale2",   "Bover",    "Scale3",   "Sig-2",    "U-left",   "U-cagl",   // 1-8
    "Scale4",   "Sig-1",    "V-left",   "V-cagl",   "Scale5",   "Sig-0",    "W-left",   "W-cagl",   // 9-16
    "Cell_A",   "Cell_B",   "Cell_C",   "Cell_D",   "Cell_E",   "Cell_F",   "Scale6",   "Or1",      // 17-24
    "Ext1",     "Or2",      "Ext2",     "Alpha0",   "Asym1",    "Ext3",     "Sig-Q",    "X-left",   // 25-32
    "X-tan",    "Ext4",     "G-Str",    "Y-left",   "Y-cos",    "Ext5",     "ExtTOF",   "EtaPV",    // 33-40
    "MPears",   "Ext6",     "Strain1",  "Ext7",     "Strain2",  "Strain3",  "Strain4",  "Strain5",  // 41-48
    "Strain6",  "Strain7",  "Strain8",  "Strain9",  "Strain10", "Strain11", "Strain12", "Strain13", // 49-56
    "Strain14", "Strain15", "LorStr",   "G-Size",   "G-Size",   "Beta0",    "Asym2",    "Alpha1",   // 57-64
    "Asym3",    "Beta1",    "Asym4",    "Shift1",   "Shift2",   "Shift3",   "TOF_Abs1", "SL_asym",  // 65-72
    "Shp1",     "TOF_Abs2", "DL_asym",  "Shp2",     "U-Lam2",   "V-Lam2",   "W-Lam2",   "Gam2",     // 73-80
    "URght",    "Gam1",     "V-Rght",   "Gam0",     "W-Rght",   "LStr",     "EtaRght0", "LSiz",     // 81-88
    "X-Rght",   "Ani-LSiz", "Ani-LSiz", "Size1",    "Size2",    "Size3",    "Size4",    "Size5",    // 89-96
    "Size6",    "Size7",    "Size8",    "Size9",    "Alph0t",   "Beta0t",   "Alph1t",   "Beta1t",   // 97-104
    "D2_Shf",   "D4_Shf",   "Shf",      "PO_MDol_", "PO_Frac_", "phZero",   "phSyCos",  "phSySin",  // 105-112
    "DHG2_ref", "DHLo_ref", "Shft_ref", "Scale7",   "Scale8",   "Scale9",   "Scale10",  "Scale11",  // 113-120
    "Scale12",  "Scale13",  "Scale14",  "Scale15",  "Scale16",  "Scale17",  "Scale18",  "Scale19",  // 121-128
    "Scale20",  "Scale21",  "Scale22",  "Scale23",  "Scale24",  "Scale25",  "Scale26",  "Scale27",  // 129-136
    "Scale28",  "Scale29",  "Scale30",  "Scale31",  "Scale32",  "Scale33",  "Scale34",  "Scale35",  // 137-144
    "Scale36",                                                                                      // 145
};
inline constexpr named_fixed_array1<int, 1, 145, "j_par"> j_par = {
    1,  1,  2,  2,  3,  3,  3,  3,  4,  4,  4,  4,  5,  5,  5,  5,  6,  7,  8,  9,  10, 11, 12, 12,
    13, 13, 14, 14, 14, 15, 15, 15, 15, 16, 16, 16, 16, 17, 17, 17, 17, 18, 18, 19, 19, 20, 21, 22,
    23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 34, 35, 35, 36, 36, 37, 37, 38, 39, 40, 41, 41,
    41, 42, 42, 42, 43, 44, 45, 46, 46, 47, 47, 48, 48, 49, 49, 50, 50, 51, 51, 51, 52, 53, 54, 55,
    56, 57, 58, 59, 60, 61, 62, 63, 64, 70, 64, 85, 86, 95, 96, 97, 98, 99, 100, 20, 21, 22, 23, 24,
    25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108,
    109,
};

// Atom values: the stem and the second index of xl.
inline constexpr named_fixed_array1<fstring<6>, 1, 48, "xl_nam"> xl_nam = {
    "X_",    "Y_",     "Z_",     "Biso_",  "Occ_",  "C1_",    "Rx_",    "Rmom_",  // 1-8
    "Mr_",   "C2_",    "Ry_",    "RPhi_",  "ThRGB_", "Mi_",   "C3_",    "Rz_",    // 9-16
    "RThet_", "PhRGB_", "HChi_", "C4_",    "Ix_",   "Imon_",  "Dm_In_", "HPhi_",  // 17-24
    "C5_",   "Iy_",    "IPhi_",  "TheIn_", "HThet_", "C6_",   "Iz_",    "IThet_", // 25-32
    "PhiIn_", "Mphas_", "X_RGB_", "C7_",   "bet11_", "Y_RGB_", "C8_",   "bet22_", // 33-40
    "Z_RGB_", "C9_",   "bet33_", "ChRGB_", "bet12_", "bet13_", "bet23_", "FF",    // 41-48
};
inline constexpr named_fixed_array1<int, 1, 48, "j_xl"> j_xl = {
    1, 2, 3, 4, 5, 6, 6, 6, 6, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 9, 9, 9, 9, 9,
    10, 10, 10, 10, 10, 11, 11, 11, 11, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15, 16, 17, 18, 19,
};

// Pattern values: the stem and the first index of glb.
inline constexpr named_fixed_array1<fstring<10>, 1, 17, "glb_nam"> glb_nam = {
    "Zero",   "SyCos",   "Dtt1",       "SySin",   "Dtt2",    "Ztherm",   "Dtt1t",      "Dtt2t", "Xcross",
    "Wcross", "Lambda",  "TOF_2Theta", "P0_mabs", "Cp_mabs", "Tau_mabs", "Lambda_rat", "Bck_",
};
inline constexpr named_fixed_array1<int, 1, 17, "j_glb"> j_glb = {1, 2, 2, 3, 3, 4, 5, 6, 7, 8, 9, 9, 10, 11, 12, 13, 14};

// ---- module state -------------------------------------------------------------------------------------

// The names of all refinable values of the run (get_namelist), from 1.
inline constinit krsl_text_records::array1<fstring<50>> name_list{"name_list"};
// Set (non-zero) when get_namelist cannot allocate its list.
inline int nam_error = 0;

// ---- the naming walk ------------------------------------------------------------------------------

// Names every refined parameter 1 .. n in nampar: a parameter takes the name
// of the first value that carries its number, in the order: per phase its
// atoms, propagation vectors and magnetic domains; then per pattern the
// phase-and-pattern values of each phase and the pattern's values.  The
// numbers come from the number arrays when the codes are split, else from
// the codes (int(|code| / 10)).  A number that no value carries keeps its
// old name.  Then every name of a pattern value 4 of a pattern whose profile
// function is not 10 that still reads "Ztherm" becomes "Dtt_1overD".
void get_nampar(int n);
// The names of all refinable values of the run, refined or not, in
// name_list; count is the number of names built.
void get_namelist(int& count);

// ---- the builders -------------------------------------------------------------------------------------

// Each builder writes into `name` (its length is the caller's; 50 for an
// element of nampar).

// Value j (1 .. 80) of the atom of global index iat, of phase iph.
void get_namepar_xl(int iat, int j, int iph, krsl_text_records::text_out name);
// Component ic (1 .. 3) of propagation vector kv of phase iph.
void get_namepar_propg(int iph, int kv, int ic, krsl_text_records::text_out name);
// Population of kind (1 the domain, 2 its chiral population) of magnetic
// domain d of phase iph.
void get_name_magdom(int iph, int kind, int d, krsl_text_records::text_out name);
// Phase-and-pattern value j (1 .. 1800) of phase iph in pattern ipat.
void get_namepar_par(int iph, int j, int ipat, krsl_text_records::text_out name);
// Value i (1 .. 400) of pattern ipat.
void get_namepar_glb(int i, int ipat, krsl_text_records::text_out name);
// The format "(a,iW,a,iV)" that writes m (W = 1, 2 or 3 digits) and n (V = 1
// or 2 digits) without blanks; fmm is left alone for m below 1.
void get_fmm(int m, int n, krsl_text_records::text_out fmm);

// ---- reading names back ---------------------------------------------------------------------------

// Results of get_indices_from_name besides 0 (the name was recognised).
inline constexpr int name_unknown = 1;    // no value of the run has this name
inline constexpr int name_bad_number = 2; // a phase, pattern or running number of the name does not read

// The value a name stands for: ind(1) the family (1 pattern value glb, 2 atom
// value xl, 3 phase-and-pattern value par, 4 propagation-vector component),
// ind(2) the value index (first index of glb, second of xl and par, or the
// component 1..3), ind(3) the atom over all phases, ind(4) the vector within
// the phase, ind(5) the phase, ind(6) the pattern; unused entries 0.  A name
// without "_ph" and "_pat" is a phase-and-pattern value of the given phase
// (else 1) in pattern 1.  Every name the builders above write for a value of
// the run reads back to that value; a phase, pattern, atom or vector that the
// run does not have gives name_unknown with all entries 0.
void get_indices_from_name(std::string_view name, krsl_text_records::fixed_array1<int, 1, 6>& ind, int& ier,
                           const int* phase = nullptr);

} // namespace quelmark_names_mod
