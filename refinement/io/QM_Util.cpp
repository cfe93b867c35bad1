// quelmark_util: run timer, date and random seed, and the excluded regions
// of a pattern.
#include "io/QM_Util.h"

#include <algorithm>
#include <cmath>

#include "platform/KRSL_Platform.h"
#include "io/QM_InOut.h"
#include "model/QM_Globals.h"

namespace quelmark_util {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

namespace {

void read_date(const krsl_platform::date_time_type& d) {
    // The order fixes the slots of num_datim: the UTC offset takes slot 4, so the time of day
    // starts at slot 5, where fecha reads it.
    const int v[8] = {d.year, d.month, d.day, d.utc_offset_minutes, d.hour, d.minute, d.second, d.millisecond};
    for (int k = 1; k <= 8; ++k) num_datim(k) = v[k - 1];
}

} // namespace

std::string timer_seconds_line(float t) { return "              CPU Time:" + ktr::format("(f10.3,a)", t, " seconds"); }
std::string timer_minutes_line(float t) {
    return std::string(23, ' ') + ktr::format("(f10.3,a)", t / 60.0f, " minutes");
}

void ggtim(int mode) {
    if (mode == 1) {
        itick1 = krsl_platform::tick_count();
        count_rate = krsl_platform::tick_rate();
        return;
    }
    if (mode != 2) return;
    // The elapsed time comes from the monotonic tick counter alone: it does
    // not jump with the clock of the day, at midnight or at the end of a month.
    read_date(krsl_platform::current_date_time());
    // With no earlier mode 1 call the rate is still 0; the divisor 1 then avoids a division by
    // zero.
    const float r = count_rate > 0 ? static_cast<float>(count_rate) : 1.0f;
    itick2 = krsl_platform::tick_count();
    // The ticks are subtracted as 64-bit integers before the conversion, since a float keeps only
    // 24 significant bits and two large counts could round to the same value.
    const float t = static_cast<float>(itick2 - itick1) / r;
    using quelmark_inout::mess_cons;
    const std::string sec = timer_seconds_line(t);
    const std::string min = timer_minutes_line(t);
    mess_cons(" ");
    mess_cons(" ");
    mess_cons(sec);
    for (int unit : {7, 8}) {
        ktr::write_line(unit, "");
        ktr::write_line(unit, " ");
        ktr::write_line(unit, sec);
    }
    mess_cons(min);
    ktr::write_line(7, min);
    ktr::write_line(8, min);
}

void fecha(ktr::text_out date, ktr::text_out time) { fecha(krsl_platform::current_date_time(), date, time); }

void fecha(const krsl_platform::date_time_type& now, ktr::text_out date, ktr::text_out time) {
    read_date(now);
    const fstring<10> d = ktr::format("(i4.4,i2.2,i2.2,a)", num_datim(1), num_datim(2), num_datim(3), "  ");
    const fstring<10> t = ktr::format("(3i2.2,a,i3.3)", num_datim(5), num_datim(6), num_datim(7), ".", num_datim(8));
    // The substring positions depend on the zero-padded fields above: 7 March 2024 is held as
    // "20240307" and comes out as 07/03/2024.
    dat_tim = "    Date: " + std::string(d.sub(7, 8)) + "/" + std::string(d.sub(5, 6)) + "/" + std::string(d.sub(1, 4)) +
              "  Time: " + std::string(t.sub(1, 2)) + ":" + std::string(t.sub(3, 4)) + ":" + std::string(t.sub(5, 10));
    date.assign(d.view());
    time.assign(t.view());
}

void init_ran(std::span<const int> seed) {
    if (seed.empty() || seed[0] == 0) {
        krsl_platform::random_seed_clock();
        return;
    }
    // A single non-zero word is completed with 0, so seeds {5} and {5, 0} are the same.
    const std::int32_t words[2] = {seed[0], seed.size() > 1 ? seed[1] : 0};
    krsl_platform::random_seed_put(std::span<const std::int32_t>(words, 2));
}

bool excluded_point(int n, float x) {
    namespace qp = quelmark_params;
    // A count of zero or less skips the loop, and no point is excluded.
    const int regions = std::min(qp::nexcrg(n), qp::IEXCL);
    for (int k = 1; k <= regions; ++k)
        if (qp::alow(k, n) <= x && x <= qp::ahigh(k, n)) return true;
    return false;
}

float listed_sigma(int n) {
    if (n <= 0 || !qp::svalx.allocated() || n > qp::svalx.ubound()) return 0.0f;
    return qp::svalx(n);
}

bool in_covariance(int n) {
    // The tests run left to right, so rjac is indexed only once it is allocated and n is within
    // both bounds.
    return n >= 1 && n <= qp::maxs && qp::rjac.allocated() && n <= qp::rjac.ubound(1) && n <= qp::rjac.ubound(2) &&
           qp::rjac(n, n) > 0.0f;
}

float coded_sigma(int n, float m) {
    // With C(n, n) = 0.04 and m = -0.5 this gives |0.2 * -0.5| = 0.1. The fallback leaves m out,
    // because svalx already includes a multiplier.
    if (in_covariance(n)) return std::fabs(std::sqrt(qp::rjac(n, n)) * m);
    return listed_sigma(n);
}

float derived_sigma(std::span<const coded_term_type> terms) {
    double v = 0.0;
    for (const coded_term_type& t : terms) {
        if (t.number <= 0 || t.derivative == 0.0) continue;
        if (!in_covariance(t.number)) {
            const double s = t.derivative * listed_sigma(t.number);
            v += s * s;
            continue;
        }
        const double gi = t.derivative * t.multiplier;
        // The inner loop takes in t itself and meets each pair in both orders, which supplies the
        // factor 2 of the cross terms. Two terms on one parameter with C = 0.04, multipliers 1 and
        // derivatives 1 and 1 sum to 0.16, a deviation of 0.4; derivatives 1 and -1 cancel to 0.
        for (const coded_term_type& u : terms)
            if (u.number > 0 && in_covariance(u.number))
                v += gi * u.derivative * u.multiplier * qp::rjac(t.number, u.number);
    }
    // Rounding in cancelling terms can leave v slightly below zero, which would make the root NaN.
    return static_cast<float>(std::sqrt(std::fmax(0.0, v)));
}

} // namespace quelmark_util
