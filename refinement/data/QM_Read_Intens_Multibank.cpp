// qm_read_intens, data-format codes 14 and -14: multi-bank time-of-flight
// files.  A title line, comment lines with keywords, then banks one after
// the other, each opened by a BANK line and holding TOF, Y, SIGMA lines.
// Each pattern reads one bank; the next pattern that names the same file
// reads the next bank (the file stays open between them).  Banks of the
// RALF binning hold counts integrated over each bin, divided here by the
// bin width.
#include <algorithm>
#include <climits>
#include <cmath>

#include "strings/KRSL_String_Utilities.h"
#include "data/QM_Read_Intens_Common.h"

namespace qm_read_intens {

namespace {


// max(1, nint(y / var)), the count a point stands for (kept within the
// integers for tiny variances).
int point_weight(float yv, float v) {
    const double r = std::nearbyint(static_cast<double>(yv) / static_cast<double>(v));
    if (!(r < static_cast<double>(INT_MAX))) return INT_MAX;
    return std::max(1, static_cast<int>(r));
}

// The file header: the title (with a temperature "T=...K"), the comment
// lines with their keywords, up to the first BANK line, which stays in txt1.
void read_file_header(int n) {
    fac_y = 1000.0f;
    txt2.clear();
    std::string line;
    if (const int st = next_line(line); st != 0)
        fail_profile(st == ktr::iostat_end ? "the file is empty" : "the line cannot be read: " + ktr::iostat_message(st));
    const std::string title = line;
    float t = -1.0f;
    const int i = ktr::index(title, "T=");
    const int k = ktr::index(title, "K", true);
    if (i > 0 && k > i) {
        jdate = "    " + std::string(ktr::substr(title, i + 2, k - 1)) + "   ";
        float tv = 0.0f;
        if (ktr::read_free(jdate.view(), tv) == 0) {
            t = tv;
            qp::tsamp(n) = tv;
        }
    }
    listing(" -> Format ISIS multi-bank ");
    listing(" -> Title: " + ktr::trim(title));
    if (t > 0.0f) ktr::write_fmt(listing_unit, "(a,f8.2)", " -> Temperature read in Kelvin:", qp::tsamp(n));

    while (true) {
        if (const int st = next_line(line); st != 0)
            fail_profile(st == ktr::iostat_end ? "the file ends before its first BANK line"
                                               : "the line cannot be read: " + ktr::iostat_message(st));
        txt1 = line;
        if (begins_with(line, "BANK")) break;
        const int len = static_cast<int>(line.size());
        if (const int p = ktr::index(line, "fac_y"); p > 0) {
            float f = 0.0f;
            if (ktr::read_free(ktr::substr(line, p + 5, len), f) != 0 || !(f > 0.0f))
                fail_profile("the fac_y line does not give a positive intensity factor");
            fac_y = f;
        }
        if (const int p = ktr::index(line, "Instrument:"); p > 0) txt2 = ktr::adjustl(ktr::substr(line, p + 11, len));
        if (ktr::index(line, "Run number :") > 0 && !txt2.blank()) {
            const std::string name = txt2.trimmed();
            if (const int j = ktr::index(line, name); j > 0)
                read_descriptive(ktr::substr(line, j + static_cast<int>(name.size()), len), qp::numor(n), "run number");
        }
        if (const int p = ktr::index(line, "TEMP2"); p > 0)
            read_descriptive(ktr::substr(line, p + 5, len), qp::tsamp(n), "TEMP2 temperature");
        else
            tsamp_keyword(line, n);
        listing(" -> COMMENT: " + ktr::trim(line));
    }
}

// After a line of zeros has ended a bank: the lines up to and including the
// next BANK line are passed over, so that the next pattern reading on from
// here starts with the data of the next bank (not with the rest of this
// one, nor with an empty bank at the BANK line).  Data lines passed over
// are said.
void pass_rest_of_bank() {
    std::string line;
    int passed = 0;
    const int zeros = line_da;
    while (next_line(line) == 0) {
        if (begins_with(line, "BANK")) break;
        if (!comment_or_blank(line)) ++passed;
    }
    if (passed > 0) {
        const int here = line_da;
        line_da = zeros;
        quelmark_inout::mess_cons(where(ktr::format("(a,i0,a)", "WARNING: the line of zeros ends the bank; ", passed,
                                                    " data line(s) after it, before the next BANK line, are not read")));
        line_da = here;
    }
}

} // namespace

void read_multibank(int n, bool just_opened) {
    if (just_opened) read_file_header(n);
    qp::iconstep(n) = 0;
    qp::cnorm(n) = 1.0f;

    // Only the BANK line that ends the file header says RALF; once a RALF
    // bank has been read, every later multi-bank pattern is RALF.
    const bool ralf = ktr::index(txt1, "RALF") > 0 || ralf_type;
    if (ralf) {
        ralf_type = true;
        listing(" => Input Data for RALF binning type are internally modified");
        listing("    Intensities and Standard deviations are trasformed as:");
        ktr::write_fmt(listing_unit, "(a,/,a)", "          Ycorr(i)=fac_y*Yread(i)/(TOF(i+1)-TOF(i))",
                       "          Scorr(i)=fac_y*Sread(i)/(TOF(i+1)-TOF(i))  (with fac_y=1000 by default)");
    }

    // A RALF bank keeps one point more, the end of its last bin.
    const long cap = point_capacity() + (ralf ? 1 : 0);
    long total = 0;
    int k = 0;
    double vsum = 0.0, dsum = 0.0;
    bool ended_by_zeros = false;
    sigma_column sigmas;
    std::string line;
    while (true) {
        const int st = next_line(line);
        if (st == ktr::iostat_end) break;
        if (st != 0) fail_profile("the line cannot be read: " + ktr::iostat_message(st));
        if (!line.empty() && (line[0] == '!' || line[0] == '#')) continue;
        if (begins_with(line, "BANK")) break;
        if (ktr::len_trim(line) == 0) continue; // blank lines (a file's last line, say) hold no point
        float x = 0.0f, yv = 0.0f, s = 0.0f;
        int values = 0;
        if (!read_point_line(line, x, yv, s, values)) continue; // accepted by findfmt, not three values
        if (outside_window(x, n)) continue;
        if (std::fabs(x) < 1.0e-5f && yv < 1.0e-5f && s < 1.0e-5f) { // a line of zeros ends the bank
            ended_by_zeros = true;
            break;
        }
        sigmas.note(values, x, s);
        if (++total > cap) continue;
        k = static_cast<int>(total);
        if (k >= 2) {
            if (ralf && !(x > qp::txv(k - 1, n)))
                fail_profile(ktr::format("(a,g0,a,g0)", "the times of flight of RALF bins must increase: TOF=", x,
                                         " follows TOF=", qp::txv(k - 1, n)));
            dsum += x - qp::txv(k - 1, n);
        }
        const float yp = yv * fac_y;
        const float v = (s * fac_y) * (s * fac_y);
        vsum += v;
        if (yp < 1.0e-5f) {
            qp::y(k, n) = 1.0e-5f;
            qp::var(k, n) = fac_y;
        } else {
            qp::y(k, n) = yp;
            qp::var(k, n) = v < 1.0e-5f ? fac_y : v;
        }
        if (!ralf) qp::iww(k, n) = point_weight(qp::y(k, n), qp::var(k, n));
        qp::txv(k, n) = x;
        point_read(k);
    }
    if (total > cap) too_many_points(ralf ? total - 1 : total);
    sigmas.warn(ktr::format("(a,g0.6)", "the variance FAC_Y=", fac_y));

    if (ralf && k >= 1) {
        // Counts per unit of time of flight; the last point only ends the last bin.
        for (int i = 1; i <= k - 1; ++i) {
            const float w = qp::txv(i + 1, n) - qp::txv(i, n);
            qp::y(i, n) /= w;
            qp::var(i, n) /= w * w;
            qp::iww(i, n) = point_weight(qp::y(i, n), qp::var(i, n));
        }
        if (k >= 2) dsum -= qp::txv(k, n) - qp::txv(k - 1, n); // the mean step of the points kept
        --k;
    }
    check_two_points(k, "in the bank");
    const int npts = k;
    qp::thmin(n) = qp::txv(1, n);
    qp::npts(n) = npts;
    qp::step(n) = static_cast<float>(dsum / (npts - 1));
    qp::thmax(n) = qp::txv(npts, n);
    ktr::write_fmt(listing_unit, "(a,g14.6)", "    Sum of variances: ", static_cast<float>(vsum));
    if (vsum < 1.0e-5) {
        // The counts as their variances; a count held at the floor of 1e-5
        // keeps the variance FAC_Y it was given (1e-5 would weigh it 1e5
        // times a count of 1).
        for (int i = 1; i <= npts; ++i)
            if (qp::y(i, n) > 1.0e-5f) qp::var(i, n) = qp::y(i, n);
        qp::cnorm(n) = 1.0f;
        listing("    Warning! Problem reading variances! => Variance assumed to be equal to Intensity ");
    } else {
        double sum = 0.0;
        for (int i = 1; i <= npts; ++i) sum += static_cast<double>(qp::y(i, n)) * qp::y(i, n) / qp::var(i, n);
        ktr::write_fmt(listing_unit, "(a,f12.4)", "    Maximum R-expected: ",
                       static_cast<float>(100.0 * std::sqrt(npts / sum)));
    }
    if (ended_by_zeros) pass_rest_of_bank();
}

} // namespace qm_read_intens
