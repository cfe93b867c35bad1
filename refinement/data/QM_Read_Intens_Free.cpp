// qm_read_intens, data-format code 0: the free format.  Comment lines ("!"
// or "#" first), one header line THMIN STEP THMAX (or a BANK line, or the
// two lines of an .mdi file), then the counts in free form, any number to a
// line.  The abscissae are the grid thmin + (i - 1) step.
#include <cmath>

#include "strings/KRSL_String_Utilities.h"
#include "data/QM_Read_Intens_Common.h"

namespace qm_read_intens {

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';'; }

// Number of points of the grid from THMIN to THMAX at STEP: a THMAX that is
// not a whole number of steps from THMIN is rounded to the nearest point
// count (the 1.5 adds the first point and rounds); thmax stays as read.
// A step that is not positive, or a count beyond the capacity, stops here.
int grid_points(float thmin, float step, float thmax) {
    if (!(step > 0.0f)) fail(ktr::format("(a,g0)", "the step must be positive, the header gives ", step), stop_intensity);
    const float q = (thmax - thmin) / step + 1.5f;
    if (!(q < static_cast<float>(point_capacity()) + 1.0f)) too_many_points(q < 2.0e9f ? static_cast<long>(q) : 2147483647L);
    const int m = static_cast<int>(q);
    check_two_points(m, "between THMIN and THMAX");
    return m;
}

// The counts of one line in the free form, into y(k+1, n) .. y(need, n):
// blanks, tabs, commas and semicolons separate; r*c stands for r copies of
// c.  Values after the last one needed are not read.  Stops the run at a
// value that does not read and at a slash (which would end the counts early).
void take_counts(const std::string& line, int n, int need, int& k) {
    std::size_t i = 0;
    const std::size_t len = line.size();
    while (i < len && k < need) {
        while (i < len && is_separator(line[i])) ++i;
        if (i >= len) break;
        std::size_t j = i;
        while (j < len && !is_separator(line[j])) ++j;
        const std::string_view word(line.data() + i, j - i);
        i = j;
        if (word.front() == '/')
            fail(ktr::format("(a,i0,a,i0,a)", "a slash ends the counts after ", k, " of the ", need, " the header announces"),
                 stop_intensity);
        long repeat = 1;
        std::string_view value = word;
        if (const std::size_t star = word.find('*'); star != std::string_view::npos) {
            int r = 0;
            if (ktr::read_free(word.substr(0, star), r) != 0 || r < 1 || star + 1 >= word.size())
                fail("the repeated count \"" + std::string(word) + "\" does not read", stop_intensity);
            repeat = r;
            value = word.substr(star + 1);
        }
        float v = 0.0f;
        if (ktr::read_free(value, v) != 0 || value.find_first_of("'\"/") != std::string_view::npos)
            fail(ktr::format("(a,i0,a)", "count ", k + 1, " \"") + std::string(word) + "\" does not read as a number",
                 stop_intensity);
        for (long r = 0; r < repeat && k < need; ++r) {
            qp::y(++k, n) = v;
            point_read(k);
        }
    }
}

} // namespace

void read_free_format(int n) {
    std::string line;
    int unreadable = 0;
    float thmin = 0.0f, step = 0.0f, thmax = 0.0f;
    int npts = 0;
    while (true) {
        const int st = next_line(line);
        if (st == ktr::iostat_end) fail("the file ends before the line THMIN STEP THMAX", stop_end_dat);
        if (st != 0) fail("the line cannot be read: " + ktr::iostat_message(st), stop_end_dat);
        if (!line.empty() && (line[0] == '!' || line[0] == '#')) continue;

        if (begins_with(line, "BANK")) {
            // Bank number and number of points in columns 5-41, THMIN and STEP in 47-90.
            if (ktr::read_free(ktr::substr(line, 5, 41), inum, npts) != 0)
                fail("the BANK line does not give the bank number and the number of points in columns 5-41",
                     stop_intensity);
            if (ktr::read_free(ktr::substr(line, 47, 90), thmin, step) != 0)
                fail("the BANK line does not give THMIN and STEP in columns 47-90", stop_intensity);
            check_point_count(npts);
            check_two_points(npts, "announced by the BANK line");
            if (!(step > 0.0f)) fail(ktr::format("(a,g0)", "the step must be positive, the BANK line gives ", step), stop_intensity);
            thmax = thmin + static_cast<float>(npts - 1) * step;
            break;
        }
        if (ktr::trim(krsl_string_utilities::l_case(quelmark_inout::extdat(n))) == ".mdi") {
            // This line is the title; THMIN and STEP open the next line, THMAX and
            // NPTS are in its columns 33-132.
            const int st2 = next_line(line);
            if (st2 != 0) fail("the file ends before the line THMIN STEP ... THMAX NPTS of the .mdi file", stop_intensity);
            if (ktr::read_free(line, thmin, step) != 0)
                fail("the line does not begin with THMIN and STEP", stop_intensity);
            if (ktr::read_free(ktr::substr(line, 33, 132), thmax, npts) != 0)
                fail("the line does not give THMAX and NPTS in columns 33-132", stop_intensity);
            check_point_count(npts);
            check_two_points(npts, "announced by the .mdi file");
            if (!(step > 0.0f)) fail(ktr::format("(a,g0)", "the step must be positive, the file gives ", step), stop_intensity);
            break;
        }
        if (ktr::read_free(line, thmin, step, thmax) == 0) {
            tsamp_keyword(line, n);
            npts = grid_points(thmin, step, thmax);
            break;
        }
        // Up to seven lines that are neither comments nor the header are tolerated.
        if (++unreadable == 8)
            fail("eight lines before the header do not read as THMIN STEP THMAX", stop_intensity);
    }
    qp::thmin(n) = thmin;
    qp::step(n) = step;
    qp::thmax(n) = thmax;
    qp::npts(n) = npts;

    int k = 0;
    while (k < npts) {
        const int st = next_line(line);
        if (st == ktr::iostat_end)
            fail(ktr::format("(a,i0,a,i0,a)", "the file ends after ", k, " of the ", npts, " counts the header announces"),
                 stop_intensity);
        if (st != 0) fail("the line cannot be read: " + ktr::iostat_message(st), stop_intensity);
        take_counts(line, n, npts, k);
    }
    for (int i = 1; i <= npts; ++i) {
        qp::var(i, n) = qp::y(i, n);
        qp::txv(i, n) = thmin + static_cast<float>(i - 1) * step;
    }
    write_datt(n);
}

} // namespace qm_read_intens
