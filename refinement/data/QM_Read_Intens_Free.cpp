// qm_read_intens, data-format code 0: the free format.  Comment lines ("!"
// or "#" first), one header line THMIN STEP THMAX (or a BANK line, or the
// two lines of an .mdi file), then the counts in free form, any number to a
// line.  The abscissae are the grid thmin + (i - 1) step.
#include <cmath>

#include "calc/QM_Iterate_Calc_CW.h"
#include "strings/KRSL_String_Utilities.h"
#include "data/QM_Read_Intens_Common.h"

namespace qm_read_intens {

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
            // The counts lie on thmin + (i - 1) step, i = 1 .. NPTS: a THMAX
            // that is not the last of them (within half a step, the rounding
            // of the file) says that THMIN, STEP, THMAX or NPTS is wrong; it
            // was kept as the end of the pattern whatever its points said.
            const float last = thmin + static_cast<float>(npts - 1) * step;
            if (!(std::fabs(thmax - last) <= 0.5f * step))
                fail(ktr::format("(a,g0.6,a,i0,a,g0.6,a,g0.6,a,g0.6,a)", "THMAX=", thmax, " is not the last of the NPTS=",
                                 npts, " points from THMIN=", thmin, " in steps of STEP=", step, ", ", last,
                                 ": one of the four values of the line is wrong"),
                     stop_intensity);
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

    const std::span<float> y = qp::y.column(n, npts), var = qp::var.column(n, npts),
                           x = qp::txv.column(n, npts);
    const list_words words{"count", "counts", "the header announces"};
    int left = 0;
    read_list_values(npts, words, y, true, &left);
    warn_values_left(n, npts, left, words);
    // By pieces on the thread team (the first touch of the fresh columns
    // var and txv side by side); each point alone.
    qm_iterate_calc_cw::for_each_piece(0, npts - 1, 4096, [&](int lo, int hi) {
        for (int i = lo; i <= hi; ++i) {
            var[i] = y[i];
            x[i] = thmin + static_cast<float>(i) * step;
        }
    });
    write_datt(n);
}

} // namespace qm_read_intens
