// instrumental_resolution: the instrumental resolution files (".irf") of the
// patterns, the instrumental values they give, their application to the
// reflections and their report.
//
// read_irf(n) reads the part of pattern n's file (fileres(n), unit 13) into
// the module's tables and the global data model.  The layout is chosen by
// Res (ireso) and the unit of the pattern:
//   Res 4        table of Gaussian and Lorentzian FWHM against 2theta (or energy)
//   Res 8        the same with the asymmetry S_L and D_L
//   other Res    time of flight: keyword lines in sections ended by "END" (one
//                section per pattern; consecutive patterns naming the same
//                file read its sections in turn); 2theta and energy: keyword
//                lines ended by the two resolution lines (U V W X Y Z).
// apply_irf_cw and apply_irf_tof put the instrumental widths, asymmetry,
// shift and time-of-flight coefficients of one reflection into the
// reflection record (ggi, cci, sl_i, dl_i, alfi, beti); write_irf_info writes
// what the file gave to the listing.
//
// A resolution file is outside input.  Every count read from it is checked
// where it is read: a table holds at most max_points points, and a table
// that declares more, or a negative count, is refused with a message naming
// the file and the line.  The tables of a time-of-flight pattern share their
// d-spacings; a table whose d-spacings differ from those of a table already
// read for the pattern is refused the same way.  A line that ends the file
// where values are needed, or values that do not read where the layout has
// no way around them, stop the run with the file name and the line number.
//
// Written by: read_irf (every variable here, the items of the pattern in the
// global data model listed at read_irf), write_irf_info (the analytic
// time-of-flight coefficients that tables replace, set to zero).
// Read by: the control-file reader (the flags, to keep the control file's
// wavelengths, Cthm and polarisation where the file gave none) and writer,
// the reflection generators and readers (through apply_irf_cw and
// apply_irf_tof), the run set-up listing (write_irf_info).
#pragma once

// The dynamic arrays are declared here and defined, with their extents, in QM_Irf_Variables.cpp.

#include <string_view>

#include "model/QM_Globals_Run.h"

namespace instrumental_resolution {

using quelmark_params::log32;
using quelmark_params::NPATT;

inline constexpr int max_points = 400; // points of a table of one pattern
inline constexpr int irf_unit = 13;    // the unit of the resolution file

// ---- what the file gave, per pattern ----------------------------------------------------

extern constinit krsl_text_records::array1<log32> wavel_g;  // the file gave the wavelengths and their ratio
extern constinit krsl_text_records::array1<log32> cthm_g;   // it gave the monochromator coefficient Cthm
extern constinit krsl_text_records::array1<log32> rkk_g;    // it gave the polarisation factor
extern constinit krsl_text_records::array1<log32> range_g;  // the range (THRG, ENRG or TOFRG)
extern constinit krsl_text_records::array1<log32> geom_g;   // the geometry (GEOM)
extern constinit krsl_text_records::array1<log32> asym_g;   // the asymmetry (ASYM)
extern constinit krsl_text_records::array1<log32> alfbet_g; // a table of alpha and beta
extern constinit krsl_text_records::array1<log32> sigam_g;  // a table of sigma^2 and gamma
extern constinit krsl_text_records::array1<log32> shift_g;  // a table of shifts
extern constinit krsl_text_records::array1<log32> twoth_g;  // the bank angle of time of flight (TWOTH)

// The title line of the resolution file read last.
inline krsl_text_records::fstring<132> instru;
// The file of the pattern just read stays open for the next pattern (the
// next section of a multi-bank time-of-flight file).
inline bool keep_open = false;
// The control-file reader reads each file twice, after the names of the
// files and again after the cycle records (whose range the file's stands
// for); on the second reading, set here, the warnings on the lines of the
// file are not said again: they were said, on the console and in the
// listing, at the first.
inline bool read_again = false;

// Points of the pattern's table (1 after an ASYM line).
extern constinit krsl_text_records::array1<int> npoins;
// The line of the file that gave the pattern's instrumental Gaussian
// coefficients (the first resolution line of the constant-wavelength
// layout, the SIGMA line of time of flight), 0 for none: the messages on
// the widths they give name it.
extern constinit krsl_text_records::array1<int> gauss_line;
// The line of the file that gave the pattern's profile function Npr (a PROF
// line, or NPROF in time of flight), 0 for none: a phase that takes the
// pattern's Npr and cannot use it is refused naming that line.
extern constinit krsl_text_records::array1<int> nprof_line;
// The line of a second resolution line of the constant-wavelength layout
// whose coefficients differ from the first's, 0 for none.
extern constinit krsl_text_records::array1<int> second_gauss_line;
// Whether the warning of warn_negative_pv_width is still to be said for the
// pattern: set as its pseudo-Voigt resolution is read, cleared once said.
extern constinit krsl_text_records::array1<log32> negative_pv_width_pending;
// The six resolution coefficients of the constant-wavelength layout for the
// first and the second wavelength.
extern constinit krsl_text_records::array2<float> uins;
extern constinit krsl_text_records::array2<float> vins;
extern constinit krsl_text_records::array2<float> wins;
extern constinit krsl_text_records::array2<float> xins;
extern constinit krsl_text_records::array2<float> yins;
extern constinit krsl_text_records::array2<float> zins;
// The tables, from point 1: abscissa (2theta or energy in the table layouts,
// d-spacing in the time-of-flight tables), Gaussian FWHM (sigma^2 for time of
// flight), Lorentzian FWHM (gamma), the asymmetry S_L and D_L (point 1 also
// holds the ASYM values), alpha, beta, and the shift in microseconds.
extern constinit krsl_text_records::array2<float> tins;
extern constinit krsl_text_records::array2<float> gins;
extern constinit krsl_text_records::array2<float> cins;
extern constinit krsl_text_records::array2<float> sl_ins;
extern constinit krsl_text_records::array2<float> dl_ins;
extern constinit krsl_text_records::array2<float> alfins;
extern constinit krsl_text_records::array2<float> betins;
extern constinit krsl_text_records::array2<float> shiftins;

// ---- operations ----------------------------------------------------------------------------

// Reads the resolution file of pattern n (Res /= 0).  Writes lamda, ratio,
// thmin, step, thmax, low_range, high_range, cthm, rkk, ilor, alpsd, nprof,
// jobtyp, par (slots 15, 16, 17 of every phase), and the instrumental values
// ending in _i of the pattern.  A file that cannot be opened sets
// quelmark_inout::file_error and its message (the caller stops reading the
// control file); n above 80 likewise, without reading.
void read_irf(int n);
// The warning at a resolution line of a pseudo-Voigt resolution (Res -1)
// whose instrumental H^2 goes below 0 within the abscissae first to last of
// pattern n (2theta in degrees, or the energy), on the console and in the
// listing; nothing when it stays above 0 there.  A range with last <= first
// (no range known) is told every angle or energy where it is below 0.
void warn_negative_pv_width(int n, double first, double last);
// The warnings of warn_negative_pv_width that the patterns read with a
// pseudo-Voigt resolution have not been told yet (their range is not known:
// a run stopping before its data are read), each over every angle or energy.
void warn_pending_negative_pv_widths();
// The blank-separated items of a text (a comma does not separate); 0 for a
// blank text.
int num_items(std::string_view text);

// The instrumental terms of reflection i of a 2theta or energy pattern n for
// wavelength index lam: a4 the position (2theta in degrees, or the energy),
// a5 tan^2(theta), a6 tan(theta), a7 cos(theta) (energy: E^2, E, 1).  The
// caller has set ggi, cci, alfi, beti of the reflection to 0; what is not
// written keeps its value.
void apply_irf_cw(int n, int lam, int i, float a4, float a5, float a6, float a7);
// The same for a time-of-flight reflection of d-spacing d, from the tables.
void apply_irf_tof(int n, int i, float d);

// The report of pattern n's resolution file to the listing (unit 7).
void write_irf_info(int n);

} // namespace instrumental_resolution
