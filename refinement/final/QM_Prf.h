// qm_prf: the pattern writers of the end of a run.  write_prf writes the
// compact profile file of one pattern (".prf", Prf output flag 1) that
// plotting programs read: a header with the title, the cell, symbol and
// temperature of phase 1 of pattern 1 and the range of the pattern, the
// observed and calculated profiles in blocks of eight numbers, the
// reflection codes and positions of all phases, the excluded regions and,
// when phases carry propagation vectors, the vectors and the vector number
// of each reflection.
//
// The other writers of the module (QM_Prf_Columns.cpp, _Igor.cpp,
// _Listing.cpp, _Grace.cpp, _Plots.cpp) write the same pattern for other
// readers: tab-separated columns (Prf 3 and -3, and the special profile of
// an annealing run), IGOR text waves (Prf 2), line-printer pages in the
// listing (Ipr 1), the calculated pattern as a data file (".calc"), a Grace
// project (Prf 7) and the point and reflection files of simple plotting
// programs (Prf 4, 5, 6).
//
// Reads the data model (quelmark_params): title, cellp(1), symb(1),
// tsamp(1), and of pattern l thmin, thmax, step, ixunit, npts, lamda, glb,
// zero_i, dtt1, dtt2, nexcrg, alow, ahigh, y, yc, irefs, refs, ihkl; nphase,
// num_refl, nvk, pvk.  Writes only unit 17, which the final calculation
// opens before and closes after the call; a value too wide for its field is
// written as asterisks.  Single-threaded.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records.h"
#include "io/QM_Util.h"

namespace qm_prf {

// The unit of the profile file.
inline constexpr int prf_unit = 17;

// The layout of the intensity blocks of the last call ("(8(f7.4,1x))" and
// its kin) and the cell text of its title line.  Rebuilt at every call.
inline krsl_text_records::fstring<16> FORMA;
inline krsl_text_records::fstring<200> CELL_SP_STRING;

// The layout of eight intensities per line for the largest intensity ymax:
// four decimals below 100, three below 1000, two below 10000, one below
// 100000, none otherwise (also for a maximum that is not a number).
krsl_text_records::fstring<12> intensity_layout(float ymax);

// The layout of the intensity blocks of a file whose finite intensities lie
// in lo .. hi: that of intensity_layout(ymax) where both ends fit its fields
// of seven characters; else the one of fewer decimals, the most that hold
// both (a negative count beside a small maximum: -15 where four decimals
// were chosen); else, where no field of seven characters holds them (a
// million counts or more, or below -99,999), "(8(es12.5,1x))", whose fields
// hold any finite value.  A file of such counts was asterisks where the
// counts should stand.
krsl_text_records::fstring<16> block_layout(float ymax, float lo, float hi);

// The profile file of pattern l on unit 17.  vectors: the sum of nvk over
// the phases (0: no vector records); nrefl: the reflections written; zero:
// the zero offset of the second record (glb(1) + zero_i of the pattern);
// ymax: the largest observed or calculated intensity, which chooses the
// decimals of the intensity blocks.
void write_prf(const int& l, const int& vectors, const int& nrefl, const float& zero, const float& ymax);

// ---- helpers shared by the writers ---------------------------------------------------------

// The fields of a packed reflection code: the phase (q = code / 2^27
// truncated, q or 8 - q for the negative codes of phases 9 to 16), the
// indices and the three-bit field s above them (1, 2: first or second
// wavelength).
struct reflection_code_type {
    int phase = 0;
    int h = 0, k = 0, l = 0;
    int s = 0;
};
reflection_code_type decode_reflection(int code);

// Whether abscissa x of pattern l lies in one of its excluded regions (both
// limits inclusive).
using quelmark_util::excluded_point;

// The position of reflection r of pattern l where the plot files draw its
// tick (Grace project, simple plot files): time of flight refs(r,2) (profile
// 10) or refs(r,2) + dtt2 d^2 + glb(1) + zero_i; energy refs(r,2) + dtt2 /
// refs(r,4)^2; 2theta refs(r,2) + glb(1) + SyCos cos(theta) + SySin
// sin(2theta) (or cos(2theta) for the displacement form disp_ds).  A zero
// d-spacing adds no d term.
float plot_position(int r, int l);

// The scaling of the column profile file: intensities times e; b = M e the
// scaled maximum (at most 10^6); y the tick step int(b / 16); decimals of the
// intensity columns by b.  A largest intensity M of 0 or below (or not a
// number) keeps e = 1.
struct column_scale_type {
    float e = 1.0f;
    float b = 0.0f;
    int y = 0;
    int decimals = 0;
};
column_scale_type column_scale(float ymax);

// A text of the run (title, phase names, code, file names) for a
// double-quoted string of a plotting program's commands.  Grace and IGOR
// both read such a string with C's escapes: \" is a quote that does not end
// the string, and a backslash starts an escape (\r a new line in IGOR) or,
// for Grace's text renderer, a control sequence (\f{..} a font, \S a
// superscript, ...; Grace User's Guide, "Typesetting"); both read \\ as one
// backslash.  Each backslash is therefore doubled and each double quote
// escaped, so that a title or a file such as 'C:\data\run' is drawn as
// written (a single backslash was taken for an escape: 'C:data' in Grace,
// a new line for the "\r" of "\run" in IGOR).
std::string plot_string_text(std::string_view s);

// Fortran's INT of a real (truncation toward zero), kept within the range
// of an integer (a value that is not a number gives 0), so that no value
// makes the conversion undefined.
int truncated(float v);

// The same truncation for the tick heights and offsets that the writers
// compute from the largest intensity: kept within +-10^15, wider than any
// integer field of the files (so a height too wide for its field is written
// as asterisks) and far from the range of a 64-bit integer, so that the
// products and sums of such heights stay exact.
long long truncated_wide(float v);

// The instant the writers stamp on their files (IGOR legend, Grace time
// stamp); the tests give a fixed one.
inline std::function<krsl_platform::date_time_type()> clock = krsl_platform::current_date_time;

// ---- the other writers ---------------------------------------------------------------------

// Text variables of the column profile file kept between calls.
inline krsl_text_records::fstring<1> TB;
inline krsl_text_records::fstring<50> FORMA1;
inline krsl_text_records::fstring<50> FORMA2;

// The column profile file of pattern l on unit 17 (Prf 3: points, then
// reflections; Prf -3: point and reflection r side by side; an annealing run
// with Ipr -2: the special profile).  nrefl: the reflections listed;
// vectors: the sum of nvk (0: no vector records); ymin: the smallest
// background; ymax: the largest intensity.  Changes pl_prf(l) from -3 to 3
// when there are more reflections than points, or for the special profile.
void kaleida(const int& l, const int& nrefl, const int& vectors, const float& ymin, const float& ymax);

// The IGOR text-wave file of pattern l on unit 17, which it closes.  nph:
// the number of phases; npts: the points of the pattern.
void wigor(const int& l, const int& nrefl, const int& nph, const int& npts);

// The observed and calculated profile of pattern l as line-printer pages of
// 240 points in the listing (unit 7).
inline krsl_text_records::fstring<132> FMTF;
void lp_pattern(const int& l);

// The calculated profile of pattern l within its plot range as a data file
// (the data file's name without folder, extension ".calc"); ymax chooses the
// decimals of a constant-step file.
inline krsl_text_records::fstring<132> FILE_NEW;
void save_calc_pattern(const int& l, const float& ymax);

// The Grace project file of pattern n (code.agr, code_n.agr in a
// multi-pattern run) on unit 98.
void plot_agr(const int& n, const int& nref, const float& ymax, const int& npts);

// The point file (.pl1, unit 1) and the reflection file (.pl2, unit 20) of
// pattern n for simple plotting programs: free form with the excluded
// regions blanked out (picsure, Prf 4; nothing when ymax <= ymin), integer
// columns (plot_xvgr, Prf 5), real columns (plot_xy, Prf 6).
void picsure(const int& n, const int& nref, const float& ymin, const float& ymax);
void plot_xvgr(const int& n, const int& nref, const float& ymin, const float& ymax);
void plot_xy(const int& n, const int& nref, const float& ymin, const float& ymax);
// The names of the two files of pattern n ("code.pl1", "code_3.pl2", ...).
std::string plot_file_name(int n, std::string_view extension);

} // namespace qm_prf
