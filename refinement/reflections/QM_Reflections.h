// reflections_mod: the reflection lists of the patterns (the arrays of the
// reflection record are in QM_Globals_Reflections.h).
//
// The module: the reflection code irefs, which packs the phase, the
// wavelength index and the Miller indices of a reflection into one 32-bit
// integer, and the sort of a phase's block (or of a whole pattern) by peak
// position with every field of the record carried along
// (QM_Reflections_Record.cpp); the powder reflection lists, generated
// (genera, _Genera.cpp) or read from a reflection file (reflec,
// _Reflec.cpp), which fill each reflection alike (_Fill.cpp); and the
// intensity corrections of powder reflections (_Corrections.cpp).
//
// The code.  With h, k, l in -128..127, the wavelength index w in 0..7 (1
// for lambda1, 2 for lambda2) and the phase f in 1..16:
//     |irefs| = (8 F + w) 2^24 + (h + 128) 2^16 + (k + 128) 2^8 + (l + 128),
// F = f for phases 1 to 8 (positive code) and F = f - 8 for phases 9 to 16
// (negative code).  Every reader of a reflection decodes it with
// decode_irefs.
//
// Callers of sort_rhkl: the powder and single-crystal generators and the
// reflection-file reader once per phase when its block is complete, the
// superspace generator, and the least-squares engine over all phases of a
// pattern (phase 1000) when the run has more than one phase.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "math/KRSL_Math_3D.h"
#include "superspace/KRSL_SuperSpaceGroups.h"
#include "text_records/KRSL_Text_Records.h"

namespace reflections_mod {

using krsl_math_3d::vec3_sp;

inline constexpr int index_min = -128; // the range of a Miller index in the code
inline constexpr int index_max = 127;
inline constexpr int all_phases = 1000; // sort_rhkl over every phase of the pattern
// The most reflections a generated list of a phase may hold in a run of n
// reflections per pattern (MaxREFLX): room for every equivalent of a list
// of low symmetry, bounded whatever limits of sin(theta)/lambda are asked.
inline int generated_list_room(int n) { return 8 * (n > 1 ? n : 1) + 1000; }

// What a reflection code holds.
struct reflection_code_type {
    int phase = 0;
    int wavelength = 0;
    int h = 0, k = 0, l = 0;
};

// True when the three indices fit the code (each in -128..127).
bool indices_fit_code(int h, int k, int l);
// The code of a reflection.  The caller keeps the indices in range
// (indices_fit_code), the phase in 1..16 and the wavelength index in 0..7;
// any other argument is a programming fault that ends the program.
int encode_irefs(int phase, int wavelength, int h, int k, int l);
reflection_code_type decode_irefs(int code);

// Sorts a stretch of pattern's reflection list by position (column 2 of
// refs), ascending and stable (equal positions keep their order), moving
// every field of the record with its reflection: irefs, refs (six columns),
// mlt, ihkl, icod, gam, halfl, halfg, spec_ref, cci, ggi, alfi, beti, sl_i,
// dl_i, ff, corr, asfa, bsfa, phasen.  phase 1..16: the block of that phase
// (positions after the blocks of the phases before it, num_refl of the
// phase long); all_phases: the first sum of num_refl over the nphase phases
// of the pattern; any other value sorts nothing.  n bounds the passes of the
// ordering: with n at least the length of the stretch (every caller passes
// maxreflx) the stretch comes out fully ordered; n <= 0 leaves it as it is.
// Positions that are not numbers (NaN) keep their places relative to their
// neighbours: they are never exchanged.
void sort_rhkl(int pattern, int n, int phase);

// ---- positions of time-of-flight reflections ---------------------------------------------------

// The peak position of time-of-flight reflection ir (profile npr) from its
// stored terms: refs(ir, 2, n) plus the zero (glb 1 + zero_i), Dtt2 d^2 and,
// for profiles 7, 9 and 14, Dtt_1overd / d; profile 10 stores the whole
// position.
float tof_position(int ir, int n, int npr);
// The part of it added at every point but the zero: Dtt2 d^2 (+ Dtt_1overd /
// d for profiles 7, 9 and 14); 0 for profile 10.
float tof_point_shift(int ir, int n, int npr);
// The position of time-of-flight reflection ir that the listing, the
// reflection files, the micro-structure file and the summary give: the
// stored refs(ir, 2, n) (the position without the zero and the terms added
// at every point); under a calibration without a linear term (Dtt1 not
// above 0, profile not 10), whose stored part is its shifts alone, with
// those terms (tof_point_shift) too, the time of the calibration without
// the zero.
float tof_listed_position(int ir, int n, int npr);
// True when the time-of-flight calibration of pattern n has no linear term
// that carries it (Dtt1 not above 0, or small against the other terms:
// qm_micro_structure::tof_linear_term_dominates) and its time is taken
// from all its terms (every profile but 10, whose regions take Dtt1 and
// Dtt1t).
bool tof_without_linear_term(int n, int npr);
// The time at which the intensity correction of a time-of-flight reflection
// of d (profile npr) is read: Dtt1 d, and under a calibration without a
// linear term the time of the calibration without the zero, Dtt2 d^2 +
// Dtt_1overd / d (no 1/d term for profile 13), where Dtt1 d is 0.
float tof_correction_time(int n, float d, int npr);

// ---- harmonic indices of a reflection ---------------------------------------------------------

// What a reflection takes of the vectors of its phase: its scattering vector
// is h + m1 k_v1 + ... (h the integer indices of the code, k_v the rows v of
// pvk).  A superspace phase gives the harmonic indices m1 .. md of the
// reflection's entry in its satellite list (ihkl the entry of supref), one
// term per modulation vector, zero coefficients included (ihkl 0, a record
// that names no entry: a main reflection of its integer indices, no term); a phase with
// propagation vectors gives its k number (ihkl: 0 a main reflection, v the
// satellite h + k_v, -v the satellite h - k_v), one term; a phase whose
// magnetic symmetry is a magnetic space group holds the magnetic class of
// the reflection in ihkl and gives no term, as does a phase without vectors
// (nvk 0).
// The derivative of the scattering vector by component c of vector v is
// m e_c: every reader of a reflection's vectors takes them from here.
inline constexpr int max_harmonic_terms = 3;
struct harmonics_type {
    int phase = 0;
    bool superspace = false;
    int entry = 0;    // superspace: the entry of supref(phase, pattern); 0 otherwise
    int set = 0;      // superspace: the satellite set (harmonic) of the entry, 0 a main reflection
    int k_number = 0; // phase with propagation vectors: ihkl as stored; 0 otherwise
    int count = 0;    // terms in use
    krsl_text_records::fixed_array1<int, 1, max_harmonic_terms> vector{}; // row of pvk of each term
    krsl_text_records::fixed_array1<int, 1, max_harmonic_terms> m{};      // its integer coefficient
    // A satellite: some coefficient is not zero.
    bool satellite() const;
    // The one integer of a reflection row: the k number of a phase with
    // propagation vectors, the first non-zero harmonic index of a
    // superspace reflection (0 for a main reflection), ihkl itself for the
    // other phases (the magnetic class of a magnetic-space-group phase).
    int column = 0;
};
// The harmonic indices of reflection ir of pattern n, of phase iph (the
// phase of its code when absent).  A superspace entry outside the phase's
// list is a fault of the list's builder and ends the run through the
// checked list.
harmonics_type reflection_harmonics(int ir, int n, std::optional<int> iph = std::nullopt);
// The satellite set of reflection r of pattern p when it is an entry of the
// satellite list of superspace phase `phase`; 0 otherwise (also for a phase
// that is not superspace, which has no satellite list).
int satellite_set(int p, int r, int phase);
// Its scattering vector in reciprocal-lattice units: the integer indices of
// the code (of the entry, for a superspace phase) plus the terms, with the
// current vectors pvk of the phase.
vec3_sp harmonic_vector(int ir, int n, std::optional<int> iph = std::nullopt);
vec3_sp harmonic_vector(int ir, int n, const harmonics_type& hm);

// The library's modulation record of superspace phase n: its vectors pvk,
// their satellite limits and its satellite sets (kinfo).
krsl_superspacegroups::kvect_info_type modulation_of(int n);

// ---- failures ---------------------------------------------------------------------------------

// The error pair of the reflection-list builders (genera, reflec).  A list
// that cannot be built (too many reflections, a group that does not build, a
// reflection file that does not read) sets it and returns; the run set-up
// tests it and ends the run with the message and exit status 1
// (quelmark_inout::stop_cond with the flag 1).  Cleared at the start of each
// call.
inline bool err_refmod = false;
inline krsl_text_records::message_text err_refmod_mess;
void init_err_refmod();
void set_err_refmod(std::string_view message);

// ---- powder reflection lists --------------------------------------------------------------

// The centrosymmetric group that generates the reflections of a magnetic
// phase: the lattice letter followed by the Laue class written with blanks
// between its symmetry directions (" m -3 m", " 6/m m m", " -3 m 1"), a
// class the table does not know giving " -1".  The result parses with
// set_spacegroup for every Laue class of the settings table.
std::string laue_generating_symbol(std::string_view lattice_letter, std::string_view laue);

// The reflection list of one phase in one powder pattern, generated from the
// phase's symmetry within the limits of the pattern (and the margins that
// cover the tails of the last peaks), with the satellites of its
// propagation vectors.  Every reflection and wavelength fills a position of
// the phase's block: code, multiplicity, position, widths, asymmetry,
// Lorentz-polarisation factor and, in profile matching, a starting
// intensity.  n is the capacity of the working lists (maxreflx).  The block
// is sorted by position, num_refl(phase, pattern) set and the report lines
// written to the listing (unit 7).  Reads the current cell cellx (its
// reciprocal metric al), which the run set-up loads first.  Failures go
// through the error pair; the block is then neither counted nor sorted.
void genera(int pattern, int n, int phase);

// The same list read from the phase's reflection file (file_hkl of the
// phase and pattern on unit 15, or the default file of the phase), of the
// kind irf(phase, pattern): 1 indices and multiplicities (and the phase of
// the structure factor when jsol is 1), 2 one value per reflection, 3 the
// real and imaginary parts of the structure factor.  A reflection file is
// outside input: every count, index and value is checked where it is read,
// and a file that does not read sets the error pair with the file, the line
// and what is wrong.
void reflec(int pattern, int n, int phase);

// ---- intensity corrections of powder reflections --------------------------------------------

// The geometric factor (Lorentz, polarisation, sample absorption of the
// geometry ilor, and the user correction curve) of a reflection of phase n
// in pattern p: r the d-spacing (time of flight and energy; not read by the
// constant-wavelength branch), s = sin(theta), c = cos(theta), x the
// position (2theta in degrees or the time of flight), w the wavelength index
// of the absorption tmv(w, p).  Returned in a.
void lpabs(int n, int p, float r, float s, float c, float x, float& a, int w);

// The layer term L = m g^2 d of a reflection h (d-spacing d) of phase f
// stacked along axis layert(f) = 1, 2 or 3 (a, b or c): m the component of
// h along that axis, g the reciprocal-cell length of the axis in cellp(f).
// L is the breadth in 1/d that the stacking gives the reflection, m g / d*
// of the spacing g of the rods (the cosine of the angle between h and the
// axis); it is 0 for an ordinary phase and for a reflection whose two
// components across the axis (rounded to integers) are both 0.  Its width
// is lambda (360/pi) L / cos(theta) degrees at constant wavelength (the
// derivative of Bragg's law), Dtt1 d^2 L microseconds in time of flight.
float layer_term(int f, const vec3_sp& h, float d);
// The correction curve K(x) of pattern p: the table (icorr 1, linear
// interpolation, extrapolated from the first interval below its first point
// and held at its last value from its last point on), the polynomial
// (itycorr 1) or 1.
float correction_curve(int p, float x);
// The time-of-flight geometric factor 0.5 glb(9) d^4 K(x), and the
// correction curve alone (the table when icorr is 1, the polynomial
// otherwise).
void tof_corr(int p, float d, float x, float& a);
void corr_int(int p, float x, float& a);

// The sample factors.  Each sets corr(i, p) of reflection i, multiplies the
// intensity b by it and, with maxs /= 0 and flag /= 0, turns the derivatives
// deriv(1..maxs) of b into those of the corrected intensity and adds the
// derivatives by its own refined parameters.  q = 1/d^2, s2 = (sin
// theta/lambda)^2, h the indices, al the reciprocal metric (upper triangle:
// A h^2 + B k^2 + C l^2 + D hk + E hl + F kl).  The angle argument v of
// corrections is sin(theta), at every caller: the surface roughness takes
// tau/v and the azimuthal March-Dollase model v^2 = sin^2(theta).  A
// preferred-orientation model the routine does not have stops the run.
void corrections(int p, int w, int i, int n, float q, float s2, const vec3_sp& h,
                 krsl_text_records::cmat_view<float> al, float v, float& b, int flag);
// The slopes of the logarithm of the time-of-flight correction by the
// bank's 2 sin(theta) and by the d-spacing (absorption and extinction
// through lambda = 2 sin(theta) d, extinction also through sin^2(theta);
// the overall temperature factor by 1/d^2 in q), at fixed structure factor
// and cell volume.
struct tof_correction_slopes {
    float bank = 0.0f, dsp = 0.0f, q = 0.0f;
};
void correctof(int p, int i, int n, float q, float s2, const vec3_sp& h, krsl_text_records::cmat_view<float> al,
               float& b, int flag, tof_correction_slopes* slopes = nullptr);
void correct_en(int p, int i, int n, float q, float s2, const vec3_sp& h, krsl_text_records::cmat_view<float> al,
                float& b, int flag);

// The preferred-orientation factor of the sample factors above: whether it
// acts (a refined or non-zero Pref1 or Pref2, or, at constant wavelength
// and time of flight, any Nor above 1), and whether the routine of the
// pattern's unit (ixunit 1 time of flight, 2 energy, any other constant
// wavelength) has the function Nor (0 and 1 everywhere, 2 but in energy,
// 3 at constant wavelength only).  A factor that acts with a function its
// routine does not have stops the run at the first calculation; the
// control-file reader refuses it at its line.
bool orientation_acts(int unit, int nor, float pref1, float pref2, bool pref1_refined, bool pref2_refined);
bool orientation_function_exists(int unit, int nor);

} // namespace reflections_mod
