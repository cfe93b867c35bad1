// quelmark_util: the run timer, the date reader, the seeding of the
// program's single uniform random generator, the free-form reading of the
// integers of the run control's own lines (dimension file, sequential
// mode), the test of a point against the excluded regions of a pattern,
// and the standard uncertainties of coded values from the covariance of the
// refined parameters.
//
// Written by: one run of a control file (the timer and the date of its start
// and end lines), the output writers that read the date for their headers.
// Read by: one run (the end lines), the output writers (dat_tim in the
// headers of their files); init_ran is called by the Monte Carlo search,
// simulated annealing and the simulated-pattern and summary writers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records.h"

namespace quelmark_util {

using krsl_text_records::fstring;

// Tick counts of the monotonic clock at the start of the run and at the
// last time report, and its counts per second.
inline std::int64_t itick1 = 0;
inline std::int64_t itick2 = 0;
inline std::int64_t count_rate = 0;
// The latest date reading: year, month, day, difference from UTC in minutes,
// hour, minute, second, millisecond.
inline constinit krsl_text_records::array1<int> num_datim{"num_datim", 1, 8};
// "    Date: dd/mm/yyyy  Time: hh:mm:ss.sss", padded with blanks.
inline fstring<70> dat_tim;

// Mode 1 starts the timer; mode 2 reports the time elapsed since the start
// (console, listing on unit 7 and summary on unit 8); other modes do nothing.
void ggtim(int mode);
// The date as "yyyymmdd  " and the time as "hhmmss.sss"; sets num_datim and dat_tim.
void fecha(krsl_text_records::text_out date, krsl_text_records::text_out time);
// The same for a given instant.
void fecha(const krsl_platform::date_time_type& now, krsl_text_records::text_out date,
           krsl_text_records::text_out time);
// Seeds the generator: from the clock when the first word is 0, otherwise
// from the first two words (the generator's seed of this program holds two
// words; further words are ignored).
void init_ran(std::span<const int> seed);

// Reads integers in free form from a text, as the text layer does, with one
// difference: a null value (an empty place between two commas, a place after
// a "/", or "r*") fails with iostat_bad_value (krsl_text_records::
// read_free_given).  Free form leaves the variable of a null value as it
// was, so that a number the user left out would pass for whatever the
// variable held.  The variables are set only when every one of them was read.
template <class... I>
int read_integers(std::string_view text, I&... values) {
    return krsl_text_records::read_free_given(text, values...);
}

// The two report lines of an elapsed time t in seconds (without the prefix
// of the message lines): the seconds line and the minutes line.
std::string timer_seconds_line(float t);
std::string timer_minutes_line(float t);

// Whether abscissa x of pattern n lies in one of the excluded regions of
// the control file (both limits inclusive): such a point takes no part in
// the run.
bool excluded_point(int n, float x);

// The standard uncertainties of coded values.  A value coded on refined
// parameter n with the multiplier m moves by m times the parameter's shift,
// so that its variance is m^2 C(n, n) and the covariance of two coded values
// m1 m2 C(n1, n2), C the covariance matrix the last solve leaves in rjac.
// svalx holds the root of C(n, n) times the multiplier of the first value
// coded with the parameter, which need not be the value at hand.
//
// The standard uncertainty svalx(n) of refined parameter n as the cycle
// report lists it: 0 for a parameter not refined (n 0 or below) and for a
// number beyond the refined parameters of the run.
float listed_sigma(int n);
// Whether the covariance matrix holds parameter n (a solve left its
// positive diagonal element in rjac).
bool in_covariance(int n);
// The standard uncertainty of one value coded on parameter n with the
// multiplier m: |m| times the root of C(n, n); the listed deviation
// svalx(n) where the covariance holds none (no matrix was inverted); 0 for
// a value not refined.
float coded_sigma(int n, float m);
// A value coded on parameter `number` with `multiplier`, and the derivative
// of a derived quantity by that value.
struct coded_term_type {
    int number = 0;
    float multiplier = 0.0f;
    double derivative = 0.0;
};
// The standard uncertainty of a quantity derived from coded values, with
// the derivatives by them: the root of g^T C g, g(n) the sum over the
// values coded on parameter n of derivative times multiplier, so that the
// correlations of the parameters and values sharing one parameter are
// carried (the law of propagation of errors; Prince, Mathematical
// Techniques in Crystallography and Materials Science, 2nd ed., 1994,
// sect. 11.1).  A parameter the covariance does not hold adds its listed
// deviation times the derivative, uncorrelated.
float derived_sigma(std::span<const coded_term_type> terms);

} // namespace quelmark_util
