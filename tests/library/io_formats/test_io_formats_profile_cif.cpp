// The powder-profile CIF writer: a 2theta, a time-of-flight and an
// energy-dispersive pattern against their golden files and the three CIF
// readers, the excluded points, the zero shift, the abscissa kinds compared
// without case, a second call that replaces the file, and the refusals.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "cif_readers.h"
#include "library/io_formats/cif_writers_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

namespace iof = krsl_io_formats;
namespace tr = krsl_text_records;

// n points from x0 by step; point 3 excluded.
iof::powder_pattern_type profile_pattern(const char* kind, int n, float x0, float step) {
    iof::powder_pattern_type p;
    p.radiation = "X-ray Cu K-alpha";
    p.scat_var = kind;
    p.npts = n;
    p.xmin = x0;
    p.xmax = x0 + step * static_cast<float>(n - 1);
    p.step = step;
    p.zero = 0.05f;
    // A time-of-flight pattern gets a diffractometer constant of its size
    // (microseconds per angstrom), so its d-spacings are those of a real one.
    p.wavelength = std::string(kind) == "tof" ? 7000.0f : 1.5406f;
    p.x.allocate(1, n);
    p.y.allocate(1, n);
    p.variance.allocate(1, n);
    p.point_active.allocate(1, n);
    p.ycalc.allocate(1, n);
    p.bgr.allocate(1, n);
    for (int i = 1; i <= n; ++i) {
        p.x(i) = x0 + step * static_cast<float>(i - 1);
        p.y(i) = 100.0f + 10.0f * static_cast<float>(i);
        p.variance(i) = p.y(i);
        p.point_active(i) = i == 3 ? 0 : 1;
        p.ycalc(i) = p.y(i) - 1.5f;
        p.bgr(i) = 50.25f;
    }
    return p;
}

std::vector<std::string> loop_rows(const std::vector<std::string>& lines) {
    std::vector<std::string> rows;
    bool in = false;
    for (const std::string& l : lines) {
        if (l == "_pd_proc_intensity_bkg_calc") {
            in = true;
            continue;
        }
        if (!in || tr::trim(l).empty()) continue;
        if (l.rfind("_pd_proc_number_of_points", 0) == 0) break;
        rows.push_back(l);
    }
    return rows;
}

bool has_line(const std::vector<std::string>& lines, const std::string& begin) {
    for (const std::string& l : lines)
        if (l.rfind(begin, 0) == 0) return true;
    return false;
}

TEST(PowderProfileCifWriter, EveryAbscissaAgainstItsGoldenFileAndTheReaders) {
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    const iof::profile_r_factors r_facts{12.5f, 15.25f, 10.0f, 2.3256f};
    struct abscissa_case {
        const char* kind;
        float x0, step;
        bool r;
    };
    const abscissa_case cases[] = {{"2theta", 10.0f, 0.02f, true}, {"tof", 5000.0f, 10.0f, false},
                                   {"energy", 20.0f, 0.01f, true}};
    std::vector<std::string> files;
    for (const abscissa_case& c : cases) {
        const iof::powder_pattern_type p = profile_pattern(c.kind, 5, c.x0, c.step);
        const std::string name = std::string("profile_") + c.kind + ".cif";
        iof::write_cif_powder_profile((dir.dir / name).string(), p, c.r ? &r_facts : nullptr);
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        cifw_test::expect_golden(dir.dir / name, name, {"#  #   Date: ", "_audit_creation_date "});
        files.push_back(name);
        const std::vector<std::string> lines = io_test::file_lines((dir.dir / name).string());
        // Points 1, 2, 4 and 5, counted.
        const std::vector<std::string> rows = loop_rows(lines);
        ASSERT_EQ(rows.size(), 4u) << name;
        const int ids[] = {1, 2, 4, 5};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(krsl_test::words(rows[k])[0], std::to_string(ids[k])) << name;
        EXPECT_TRUE(has_line(lines, "_pd_proc_number_of_points      4")) << name;
        EXPECT_EQ(has_line(lines, "_diffrn_radiation_wavelength "), std::string(c.kind) == "2theta");
        EXPECT_EQ(has_line(lines, "_pd_proc_ls_prof_chi2              "), c.r);
        EXPECT_TRUE(has_line(lines, "_diffrn_measurement_device_type ?"));
        // The time-of-flight pattern names its d-spacing once, in the loop.
        int d_names = 0;
        for (const std::string& l : lines)
            if (tr::trim(l) == "_pd_proc_d_spacing") ++d_names;
        EXPECT_EQ(d_names, std::string(c.kind) == "tof" ? 1 : 0);
    }
    // 2theta: x - zero in columns 10 to 17; tof: the d-spacing (x - zero) / factor.
    const std::vector<std::string> tt = loop_rows(io_test::file_lines((dir.dir / "profile_2theta.cif").string()));
    EXPECT_EQ(tt[0].substr(9, 8), "  9.9500");
    // From column 21 the observed intensity as its deviation text gives it
    // (a blank before a value that is not negative), then the two f18.4.
    EXPECT_EQ(tt[0], "     1     9.9500    110(11)           108.5000           50.2500");
    const std::vector<std::string> tof = loop_rows(io_test::file_lines((dir.dir / "profile_tof.cif").string()));
    EXPECT_EQ(tof[0].substr(9, 8), "  0.7143");  // (5000 - 0.05) / 7000

    const cif_readers::outcome r = cif_readers::check(dir.dir, files);
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    for (const auto& g : r.tagged("ok", "gemmi")) EXPECT_EQ(g[3], "blocks=1") << g[2];
}

// A kind in upper case gets the 2theta range and column but no wavelength
// line; a second call replaces the file (one block); what the pattern's
// arrays do not hold is refused, and a failed open names the file.
TEST(PowderProfileCifWriter, UpperCaseKindSecondCallRefusalsAndFailedOpen) {
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    const std::string name = (dir.dir / "twice.cif").string();
    iof::powder_pattern_type p = profile_pattern("2THETA", 5, 10.0f, 0.02f);
    iof::write_cif_powder_profile(name, p);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    iof::write_cif_powder_profile(name, p);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    const std::vector<std::string> lines = io_test::file_lines(name);
    int blocks = 0;
    for (const std::string& l : lines)
        if (l == "data_profile") ++blocks;
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(tr::unit_of_file(name), -1);  // closed: the file is complete
    EXPECT_TRUE(has_line(lines, "_pd_meas_2theta_range_min      10.000000"));
    EXPECT_TRUE(has_line(lines, "_pd_proc_2theta_corrected"));
    EXPECT_FALSE(has_line(lines, "_diffrn_radiation_wavelength"));
    EXPECT_FALSE(has_line(lines, "_pd_proc_ls_prof_R_factor"));  // no R-factors given

    // A negative observed intensity: its sign stands in column 21.
    p.y(2) = -12.5f;
    iof::write_cif_powder_profile(name, p);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    const std::vector<std::string> neg = loop_rows(io_test::file_lines(name));
    ASSERT_EQ(neg.size(), 4u);
    EXPECT_EQ(neg[1].substr(17, 4), "   -");
    EXPECT_EQ(neg[0].substr(17, 5), "    1");
    p.y(2) = 110.0f;

    p.npts = 6;  // more points than the arrays hold
    const std::string refused = (dir.dir / "refused.cif").string();
    iof::write_cif_powder_profile(refused, p);
    EXPECT_TRUE(iof::err_form);
    EXPECT_NE(iof::err_form_mess.trimmed().find("refused.cif"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(refused));
    p.npts = 5;
    iof::powder_pattern_type tof = profile_pattern("tof", 5, 5000.0f, 10.0f);
    tof.wavelength = 0.0f;  // no d-spacing: refused
    iof::write_cif_powder_profile(refused, tof);
    EXPECT_TRUE(iof::err_form);
    EXPECT_FALSE(std::filesystem::exists(refused));
    iof::write_cif_powder_profile((dir.dir / "none" / "z.cif").string(), p);
    ASSERT_TRUE(iof::err_form);
    EXPECT_NE(iof::err_form_mess.trimmed().find("z.cif"), std::string::npos);
}

// A pattern of more than 999999 points: the point numbers of the millionth
// point on keep all their digits (an i6 field wrote asterisks, the same text
// for every such point, which a reader takes for a text), and a calculated
// intensity or background that is not finite, or too wide for its field,
// is "?" or the exponent form rather than NaN or asterisks.  Only the last
// points are active, so the file stays small.
TEST(PowderProfileCifWriter, PointNumbersBeyondSixDigitsAndCalculatedValuesOutsideTheirFields) {
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    const int n = 1000002;
    iof::powder_pattern_type p = profile_pattern("2theta", n, 10.0f, 0.0001f);
    for (int i = 1; i <= n; ++i) p.point_active(i) = i >= 999999 ? 1 : 0;
    p.ycalc(1000000) = std::numeric_limits<float>::quiet_NaN();
    p.bgr(1000001) = 2.5e15f;
    const std::string name = (dir.dir / "long.cif").string();
    iof::write_cif_powder_profile(name, p);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    const std::vector<std::string> rows = loop_rows(io_test::file_lines(name));
    ASSERT_EQ(rows.size(), 4u);
    const char* ids[] = {"999999", "1000000", "1000001", "1000002"};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k]);
        EXPECT_EQ(tr::adjustl(rows[k]).substr(0, std::string(ids[k]).size() + 1), std::string(ids[k]) + " ");
        EXPECT_EQ(rows[k].find('*'), std::string::npos);
        EXPECT_EQ(rows[k].find("NaN"), std::string::npos);
    }
    EXPECT_EQ(rows[0].substr(0, 6), "999999");  // a number of six digits as before
    EXPECT_EQ(rows[1].substr(rows[1].size() - 19), "?" + std::string(11, ' ') + "50.2500");
    EXPECT_EQ(rows[2].substr(rows[2].size() - 18), "        2.5000E+15");
    const cif_readers::outcome r = cif_readers::check(dir.dir, {"long.cif"});
    ASSERT_TRUE(r.passed) << r.text();
}

} // namespace
