// qm_read_intens, data-format code 12: GSAS powder files.  A few heading
// lines, a BANK line (bank number, number of points NCHAN, number of
// records, binning type and coefficients, data layout), then the records of
// the bank in one of three layouts:
//   STD  ten values a record: counts (time of flight, 10F8.0) or counter
//        number and count (10(I2,F6.0)); positions in hundredths of a degree
//        (constant wavelength) or in microseconds;
//   ESD  five pairs of count and standard deviation a record (10F8.0);
//   ALT  four triplets of position x 32, count and deviation a record
//        (4(F8.0,F7.4,F5.2)), with RALF (variable) or CONST binning.
// The usable range of the pattern, when both its limits are above 1, keeps
// the points within it.
#include <algorithm>
#include <vector>

#include "data/QM_Read_Intens_Common.h"

namespace qm_read_intens {

namespace {

constexpr std::string_view stop_no_bank = " => Error in the input GSAS-file: BANK not found!";

// The position unit of ALT records: positions are written times 32.
constexpr float alt_divisor = 32.0f;

// The items of the BANK line: runs of non-blank characters in columns 5-80.
int bank_items() {
    int count = 0;
    int i = 5;
    while (i <= 80 && count < 40) {
        while (i <= 80 && line_gsas(i) == ' ') ++i;
        if (i > 80) break;
        ++count;
        pointi(count) = i;
        while (i <= 80 && line_gsas(i) != ' ') ++i;
        pointf(count) = i - 1;
    }
    return count;
}

std::string_view item(int k) { return line_gsas.sub(pointi(k), pointf(k)); }

template <class T>
void numeric_item(int k, int nitems, std::string_view name, T& value) {
    if (k > nitems) return;
    T v{};
    if (ktr::read_free(item(k), v) != 0)
        fail(ktr::format("(a,i0,a)", "item ", k, " of the BANK line (") + std::string(name) + ") \"" +
                 std::string(item(k)) + "\" does not read as a number",
             stop_intensity);
    value = v;
}

// The constant step of a CONST bank from its coefficient, which must be positive.
void constant_grid(int n, int nchan, float divisor) {
    if (!(bcoef(2) > 0.0f))
        fail(ktr::format("(a,g0,a)", "the step BCOEF(2)=", bcoef(2), " of a CONST bank must be positive"),
             stop_intensity);
    qp::iconstep(n) = 1;
    qp::thmin(n) = bcoef(1) / divisor;
    qp::step(n) = bcoef(2) / divisor;
    qp::thmax(n) = qp::thmin(n) + static_cast<float>(nchan - 1) * qp::step(n);
}

} // namespace

void read_gsas(int pattern) {
    const int n = pattern;
    std::string line;
    bool found = false;
    if (!keep_open) {
        listing("");
        listing(" => Heading of GSAS file:");
        for (int h = 1; h <= 7; ++h) {
            if (next_line(line) != 0) break;
            line_gsas = line;
            listing("    " + line_gsas.trimmed());
            if (begins_with(line_gsas.view(), "BANK")) {
                found = true;
                break;
            }
        }
        if (!found) fail("none of the first seven lines begins with BANK", stop_no_bank);
    } else {
        if (next_line(line) != 0 || !begins_with(line, "BANK"))
            fail("the next bank of the file does not begin with a BANK line", stop_no_bank);
        line_gsas = line;
    }

    const float f = qp::jobtyp(n) < 0 ? 1.0f : 100.0f;
    const int nitems = bank_items();
    ktr::write_fmt(listing_unit, "(a,i2)", " => Number of items read in BANK line: ", nitems);
    int ibank = 0, nchan = 0, nrec = 0;
    bintyp.clear();
    datyp = "STD";
    bcoef = {};
    numeric_item(1, nitems, "IBANK", ibank);
    numeric_item(2, nitems, "NCHAN", nchan);
    numeric_item(3, nitems, "NREC", nrec);
    if (nitems >= 4) bintyp = item(4);
    for (int c = 1; c <= 4; ++c) numeric_item(4 + c, nitems, "BCOEF", bcoef(c));
    if (nitems >= 9) datyp = item(9);
    // 3I5, a count beyond five columns written whole (NCHAN may reach the
    // MaxPOINT of the dimension file); the count after such a one is set
    // off from it where it fills its columns (NREC 10000 after NCHAN 100000).
    const std::string bank = ktr::integer_field(ibank, 5);
    const std::string chan = ktr::integer_field(nchan, 5, bank.size() > 5);
    listing(" -> IBANK,NCHAN,NREC: " + bank + chan + ktr::integer_field(nrec, 5, chan.size() > 5));
    ktr::write_fmt(listing_unit, "(a,a)", " -> BINTYP          : ", bintyp);
    ktr::write_fmt(listing_unit, "(a,4f14.3)", " -> COEFFS          : ", bcoef);
    ktr::write_fmt(listing_unit, "(a,a)", " -> DATTYP          : ", datyp);
    if (nitems < 2) fail("the BANK line gives no number of points (NCHAN)", stop_intensity);
    if (nitems < 6) fail("the BANK line gives fewer than two binning coefficients", stop_intensity);

    const bool ralf = datyp == "ALT" && bintyp == "RALF";
    // A RALF bank keeps NCHAN - 1 points: its last triplet ends the last bin.
    check_point_count(ralf ? nchan - 1 : nchan);
    check_two_points(ralf ? nchan - 1 : nchan, "announced by the BANK line");
    qp::npts(n) = nchan;

    if (datyp == "STD") {
        if (!(bintyp == "CONST")) fail("the bank has BINTYP=" + bintyp.trimmed() + " and DATYP=STD", " => Only BINTYP=CONST is allowed for standard data");
        constant_grid(n, nchan, f);
        if (qp::jobtyp(n) < 0) {
            read_point_records(nchan, {"(10f8.0)", 10, 1, 8, 1, false, false}, "the BANK line",
                               [&](int i, const float* v, int) { qp::y(i, n) = v[0]; });
        } else {
            read_point_records(nchan, {"(10(i2,f6.0))", 10, 2, 8, 3, true, false}, "the BANK line", [&](int i, const float* v, int c) {
                qp::iww(i, n) = c;
                qp::y(i, n) = v[1];
            });
        }
        for (int i = 1; i <= nchan; ++i) {
            if (qp::y(i, n) <= 1.0e-5f) qp::y(i, n) = 1.0f;
            if (qp::iww(i, n) <= 0) qp::iww(i, n) = 1; // a counter number is at least 1
            qp::var(i, n) = qp::y(i, n) / static_cast<float>(qp::iww(i, n));
            qp::txv(i, n) = qp::thmin(n) + static_cast<float>(i - 1) * qp::step(n);
        }
        qp::cnorm(n) = 1.0f;
    } else if (datyp == "ESD") {
        if (!(bintyp == "CONST")) fail("the bank has BINTYP=" + bintyp.trimmed() + " and DATYP=ESD", " => Only BINTYP=CONST is allowed for ESD data");
        constant_grid(n, nchan, f);
        read_point_records(nchan, {"(10f8.0)", 5, 2, 16, 9, false, false}, "the BANK line", [&](int i, const float* v, int) {
            qp::y(i, n) = v[0];
            qp::var(i, n) = v[1] * v[1];
        });
        for (int i = 1; i <= nchan; ++i) qp::txv(i, n) = qp::thmin(n) + static_cast<float>(i - 1) * qp::step(n);
        qp::cnorm(n) = mean_variance_ratio(n, nchan);
    } else if (datyp == "ALT") {
        if (!(bintyp == "RALF") && !(bintyp == "CONST")) 
            fail("the bank has BINTYP=" + bintyp.trimmed() + " and DATYP=ALT", " => Only BINTYP=RALF or CONST is allowed for ALT data");
        if (ralf) {
            qp::iconstep(n) = 0;
            listing(" => Input Data for format RALF are internally modified");
            listing(" => The format of the triplets TOF,Y,Sigma is read as");
            listing("                FMT = 4(F8.0,F7.4,F5.4)");
            listing("    The input TOF is divided by 32 and then ");
            listing("    Intensities and Standard deviations are trasformed as:");
            listing("          Ycorr(i)=1000*Yread(i)/(TOF(i+1)-TOF(i))");
            listing("          Scorr(i)=1000*Sread(i)/(TOF(i+1)-TOF(i))");
        }
        const int first_record = line_da + 1;
        read_point_records(nchan, {"(4(f8.0,f7.4,f5.2))", 4, 3, 20, 16, false, false}, "the BANK line", [&](int i, const float* v, int) {
            qp::txv(i, n) = v[0] / alt_divisor;
            qp::y(i, n) = v[1];
            qp::var(i, n) = v[2]; // the deviation, squared below
        });
        if (ralf) {
            // Counts per unit of time of flight; the last triplet ends the last bin.
            for (int i = 1; i <= nchan - 1; ++i) {
                const float d = qp::txv(i + 1, n) - qp::txv(i, n);
                if (!(d > 0.0f)) {
                    line_da = first_record + i / 4;
                    fail(ktr::format("(a,i0,a,i0)", "the times of flight of RALF bins must increase: point ", i + 1,
                                     " does not follow point ", i),
                         stop_intensity);
                }
                qp::y(i, n) = 1000.0f * qp::y(i, n) / d;
                const float s = 1000.0f * qp::var(i, n) / d;
                qp::var(i, n) = s * s;
            }
            qp::npts(n) = nchan - 1;
            qp::cnorm(n) = mean_variance_ratio(n, nchan - 1);
            qp::thmin(n) = bcoef(1) / alt_divisor;
            qp::step(n) = bcoef(2) / alt_divisor;
            qp::thmax(n) = qp::txv(nchan - 1, n);
        } else {
            qp::iconstep(n) = 1;
            for (int i = 1; i <= nchan; ++i) qp::var(i, n) *= qp::var(i, n);
            qp::cnorm(n) = mean_variance_ratio(n, nchan);
            // The coefficients are in the unit of the positions (times 32).
            qp::thmin(n) = bcoef(1) / alt_divisor;
            qp::step(n) = bcoef(2) / alt_divisor;
            qp::thmax(n) = qp::txv(nchan, n);
        }
    } else {
        fail("the data layout DATYP=" + datyp.trimmed() + " is none of STD, ESD and ALT: the bank cannot be read",
             stop_intensity);
    }

    // The usable range, when both its limits act.
    const float lo = qp::low_range(n), hi = qp::high_range(n);
    if (lo > 1.0f && hi > 1.0f) {
        int kept = 0;
        for (int i = 1; i <= qp::npts(n); ++i) {
            const float x = qp::txv(i, n);
            if (x < lo) continue;
            if (x > hi) break;
            ++kept;
            qp::txv(kept, n) = x;
            qp::y(kept, n) = qp::y(i, n);
            qp::var(kept, n) = qp::var(i, n);
            qp::iww(kept, n) = qp::iww(i, n);
            point_moved(i, kept);
        }
        check_two_points(kept, "within the usable range");
        qp::npts(n) = kept;
        qp::thmin(n) = qp::txv(1, n);
        qp::thmax(n) = qp::txv(kept, n);
    }
}

} // namespace qm_read_intens
