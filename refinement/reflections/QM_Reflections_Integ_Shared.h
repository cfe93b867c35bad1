// reflections_mod::detail, integrated intensities: the steps that the
// single-phase and the multiphase readers share (absence and
// half-wavelength codes of a reflection, the closing statistics and the
// weighting-scheme lines of a phase), and the columns that both reading
// paths of the single-phase reader fill alike (the flipping-ratio angle,
// the time-of-flight columns).
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "math/KRSL_Math_3D.h"
#include "text_records/KRSL_Text_Records.h"

namespace reflections_mod::detail {

// The unit of an integrated-intensity file while it is read, and the length
// its records are cut to.
inline constexpr int integ_unit = 15;
inline constexpr std::size_t integ_line_length = 200;

// The records of an integrated-intensity file with their position.
struct integ_reader_type {
    krsl_text_records::input_position_type pos;
    std::string line;
    // The next record (cut to integ_line_length characters); false at the
    // end of the file or on a read error.
    bool next();
    // Sets the module's error pair: the file and the line (line_no when not
    // negative) first, a long explanation cut at its end rather than the
    // file name at its start; closes the file.
    void fail(std::string_view what, int line_no = -1);
    // True when every value is a finite number; else fails naming the first
    // that is not (nan, inf, or a number beyond the range of a float such as
    // 1e39, which reads as Infinity) and what it is, and returns false.
    bool finite(std::initializer_list<std::pair<std::string_view, float>> values, int line_no = -1);
    // True when the line gives the first `fields` fields of its format: a
    // line cut short reads its missing fields as 0, so the line must reach
    // into the columns of the last of them (a value may end before its
    // field does, as a left-aligned code).  Else fails naming the column
    // where the line ends.  A format of descriptors other than I, F, E, G
    // and X (in groups or not) is not checked.
    bool reaches_fields(std::string_view fmt, int fields);
    // True when the line can stand in the fixed columns of its format fmt:
    // it holds no tab (whose width the columns do not know) and no decimal
    // comma, a comma between two digits of one number set off by blanks (a
    // comma ends a field of a format, so "1,072" in an F12.3 field reads as
    // 0.001 and shifts the fields after it); commas that end fields, as in
    // "1,0,0,12.3,0.4,1", are read as such.  Else fails naming the
    // character and its column (and the number with its decimal point).
    bool columns_readable(std::string_view fmt);
    // A flipping ratio R = I+/I- and its sigma are positive numbers, R at
    // most max_flipping_ratio (so that (R / sigma)^2, with a stored sigma of
    // at least 1e-8, and its sums over the lines of a file stay
    // single-precision numbers, as the weighted sums and the chi-square of
    // the ratios are).  Else fails naming which, and returns false.  A code
    // above max_flip_code (no scale factor of the calculation) is taken,
    // and the first line of the file that gives one is named on the
    // console.  A line whose columns are shifted (a value wider than its
    // field) reads such values.
    bool flipping_ratio(float ratio, float sigma, int code);
    // True when integ_observation_refusal finds nothing; else fails with
    // its text and returns false.
    bool observation_fits(std::string_view what, float y, float sigma, bool structure_factor = false);
    bool code_named = false; // a code without a scale factor named
    // The fields of the last format the column checks took (each as the
    // blanks skipped before it and its width; plain false for a format of
    // other descriptors), kept for the lines after it: the format of a file
    // is read once, not on every line.
    struct format_fields_type {
        std::string fmt;
        bool plain = false;
        std::vector<std::pair<int, int>> fields;
    };
    format_fields_type format_fields;
    // format_fields of fmt, read anew when fmt is not the format kept.
    const format_fields_type& fields_of(std::string_view fmt);
};

// A decimal comma within the first `read` characters of a line: its column
// (0 when there is none), the number it stands in and that number written
// with a point.  A comma between two digits that ends a field, as in
// "1,0,0,12.3,0.4,1" (the number before it follows another comma or holds a
// decimal point or an exponent, as 1.0E+02,5, or the digits after it go on
// into a comma or a point), is
// a separator; a decimal comma stands alone inside its number, blanks (or
// the start of the line) before, blanks (or the end) after, as in "5,379".
struct decimal_comma_type {
    int column = 0;
    std::string number, pointed;
};
decimal_comma_type decimal_comma(std::string_view line, std::size_t read);

// Empty when the observation y (what it is: "intensity", "flipping ratio",
// "F2") with its sigma as read lies within max_integ_observation, and so do
// its sigma as stored (one below 1e-8 taken as 2) and y over that sigma;
// else the text of the refusal, naming the value.  structure_factor: y is F
// and sigma sigma(F), whose F^2 and sigma(F^2) = 2 F sigma(F) are checked.
std::string integ_observation_refusal(std::string_view what, float y, float sigma, bool structure_factor = false);

// icod, ihkl and iww of reflection j of phase iph in pattern ipat with the
// indices hk, the line's code and its d-spacing; a reflection forbidden by
// the lattice or the group writes its line to the listing.
void integ_absence_codes(int iph, int ipat, int j, const krsl_math_3d::vec3_i& hk, int code, float d);
// sumif, sumif_f and sumif_s of phase iph: the sums of sqrt(F^2) over the
// observed reflections j0 .. j1 of the pattern (F^2 at least rmub times its
// sigma, a code not 0), split by ihkl 0 and not 0.
void integ_root_sums(int iph, int ipat, int j0, int j1);
// Adds sqrt(F^2) of reflection j to those sums of phase iph when it is observed.
void integ_add_root(int iph, int ipat, int j);
// An observed reflection y (F^2 at least rmub times its sigma sig, a code
// not 0) of phase iph added to the sums of the phase: sumif2 by y, sumif2w
// by (y / sig)^2, meanvar by sig^2, and one to nobserv.  An observed
// flipping ratio y (|y - 1| at least rmub sig) adds y and (y / sig)^2 to
// sumflip and sumflipw, and its distance |y - 1| from 1 as the observation.
void integ_add_observed(int iph, int ipat, float y, float sig);
void integ_add_flipping(int iph, int ipat, float y, float sig);
// The mean variance of the observed reflections (0 when the phase has none,
// and then the weighted sums are not divided), the weighted sums divided by
// it for the unit weights, and the statistics and weighting-scheme lines of
// the listing.  satellites: the split sums are divided too.
void integ_statistics_listing(int iph, int ipat, bool satellites);
// The squared sine of the angle between the scattering vector h (in
// reciprocal-lattice units) and the third axis of the frame of the
// orientation matrix ub, 1 - q3^2 / |q|^2 with q = UB h: the factor of the
// magnetic interaction vector in a flipping ratio with the field along that
// axis.  1 (a vector perpendicular to the axis) without a matrix or for
// h = 0.
float ub_axis_sin2(const float (*ub)[3], const krsl_math_3d::vec3_sp& h);
// Empty when the orientation matrix ub (its rows) is one: its determinant
// is not 0 against the product of the lengths of its rows (within 1e-5, the
// rows of no frame).  Else the text of the refusal: a singular matrix maps
// some indices onto a scattering vector of no length, and turns all of them
// into a plane, whose angle to the field along the third axis is not that
// of the crystal (a matrix of zeros gave every reflection q^2 = 1).
std::string ub_matrix_refusal(const float (*ub)[3]);
// Empty when the polarisation v (name: Polarp or Polarm) of the beam of
// flipping ratios is a fraction of the beam, 0 to 1; else the text of the
// refusal.
std::string flip_polarisation_refusal(std::string_view name, float v);
// Empty when phase iph can have flipping ratios: a phase of nuclear and
// magnetic scattering (Jbt 10 or -10), the one kind whose kernel forms the
// ratio I+/I-, without twin or magnetic domains (a ratio is that of the
// one magnetisation of the model); else the text of the refusal (every
// other kind would give its F^2 in the place of the ratio).  The
// intensity-file reader and the single-crystal line of a simulation refuse
// such a phase.
std::string flip_phase_refusal(int iph);
// The first phase before iph whose observations in pattern ipat are
// flipping ratios (Itypdata 2), 0 when there is none.
int flip_phase_before(int iph, int ipat);
// A polarisation of magnitude below 1e-5 stands for one not given, a fully
// polarised beam: true when v was such and is now 1.
bool flip_polarisation_default(float& v);
// Whether the extinction of phase iph in pattern ipat acts: its model is
// one of 1 to 4 and one of its parameters Ext1 to Ext6 is not 0 or is
// refined (a code or a parameter number not 0).  A model whose parameters
// are all 0 and fixed gives every reflection (every channel of a flipping
// ratio) the factor 1, with a wavelength or without one.
bool extinction_acts(int iph, int ipat);
// The Becker-Coppens model of phase iph has no factor of its extinction
// variable in the reflections just read (why: where the factors were
// looked for): a warning at the position `at`, on the console and in the
// listing.
void becker_coppens_without_factors(const krsl_text_records::input_position_type& at, int iph, std::string_view why);
// A negative F^2 marks a reflection measured with the next ones: the group
// it opens is closed by the next line of F^2 0 or more, which gives the
// observation.  A group that the last line of the data leaves open is no
// observation (the calculation drops it): said on the console and in the
// listing, naming the file and the line that opened it (open_line; nothing
// when 0), most often a file cut short.
void integ_open_group_warning(const krsl_text_records::input_position_type& file, int open_line);
// At the line that ends the reflections of a file (the line just read: a
// blank line, or one of h = k = l = 0): the lines after it are not read, so
// that a blank line left inside the list would drop every reflection after
// it unseen.  Reads the rest of the file and, when lines of data (neither
// blank nor comments) follow, names the line on the console and in the
// listing with their count and with what ended the reflections there.  The
// position stays at the end line.
void integ_lines_after_end(integ_reader_type& rd);
// The time-of-flight columns of single-crystal line j of phase iph (the
// wavelength lambda, 2theta in degrees and the factor t of the line, the
// cell volume vol): refs 1 = t 1000 lambda^4 / (vol^2 sin^2 theta) (left as
// it was at theta = 0), the extinction-angle terms of the phase's model
// (Becker-Coppens Gaussian or Lorentzian) of cos 2theta in refs 2 and 3
// (left as they were for any other model), and refs 5 = lambda.
void integ_tof_columns(int iph, int ipat, int j, float lambda, float two_theta, float t, float vol);
// The reflection arrays can hold the per-reflection codes of a pattern
// (iww, sized by MaxPOINT, is indexed by reflection up to MaxREFLX).
bool integ_capacity_fits();
std::string integ_capacity_message();

} // namespace reflections_mod::detail
