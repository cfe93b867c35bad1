// The job description of a KRL file: keywords, pattern kinds and their
// ranges in sin(theta)/lambda, Q and d, and the job of one phase block.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "library/io_formats/io_formats_support.h"

namespace {

namespace iof = krsl_io_formats;
using lines_type = std::vector<std::string>;

constexpr double pi = 3.14159265358979323846;

iof::job_info_type job_of(const lines_type& lines) {
    iof::job_info_type j;
    iof::get_job_info(lines, 1, static_cast<int>(lines.size()), j);
    return j;
}

double stl(double two_theta, double lambda) { return std::sin(two_theta * pi / 360.0) / lambda; }

TEST(KrlJob, DefaultsWithoutJobLines) {
    const io_test::scoped_err_form keep;
    const iof::job_info_type j = job_of({"CELL 5 5 5 90 90 90", "SPGR P 1"});
    EXPECT_FALSE(iof::err_form);
    EXPECT_EQ(j.title.trimmed(), " General Job: Korsell");
    ASSERT_EQ(j.n_phases, 1);
    EXPECT_EQ(j.phase_name(1).trimmed(), " General Job: Korsell");
    ASSERT_EQ(j.n_patterns, 1);
    EXPECT_EQ(j.n_commands, 0);
    EXPECT_FALSE(j.command_line.allocated());
    EXPECT_EQ(j.pattern_kind(1).trimmed(), "XRAY_2THE");
    EXPECT_FLOAT_EQ(j.lambda(1).low, 1.5405f);
    EXPECT_FLOAT_EQ(j.lambda(1).high, 1.5405f);
    EXPECT_FLOAT_EQ(j.two_theta_range(1).high, 120.0f);
    EXPECT_FLOAT_EQ(j.stl_range(1).low, 0.0f);
    EXPECT_NEAR(j.stl_range(1).high, stl(120.0, 1.5405), 1e-6);
    EXPECT_NEAR(j.q_range(1).high, 4.0 * pi * stl(120.0, 1.5405), 1e-5);
    EXPECT_TRUE(std::isinf(j.d_range(1).high));
    EXPECT_NEAR(j.d_range(1).low, 0.5 / stl(120.0, 1.5405), 1e-5);
}

TEST(KrlJob, KeywordTable) {
    const io_test::scoped_err_form keep;
    const iof::job_info_type j = job_of({
        "TITLE Fe2O3 at 10 K",
        "NPATT 3",
        "PHASE_1 Hematite Alpha",
        "PHASE_2 Magnetite",
        "CMDL   Fix xyz",
        "PATT_1 XRAY_2THE 1.5406 0 0.5 10 100",
        "PATT_2 NEUT_TOF 5000 0 5000 0 0",
        "UVWXY 0.1 -0.1 0.2 0.001 0.01",
        "STEP 0.02",
        "BACKGDX 12",
    });
    EXPECT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(j.title.trimmed(), "FE2O3 AT 10 K");
    EXPECT_EQ(j.n_patterns, 2);  // the PATT_ lines, not NPATT
    ASSERT_EQ(j.n_phases, 2);
    EXPECT_EQ(j.phase_name(1).trimmed(), "Hematite Alpha");
    EXPECT_EQ(j.phase_name(2).trimmed(), "Magnetite");
    ASSERT_EQ(j.n_commands, 1);
    EXPECT_EQ(j.command_line(1).trimmed(), "Fix xyz");
    // lambda2 0: lambda2 = lambda1, ratio 0.
    EXPECT_FLOAT_EQ(j.lambda(1).high, 1.5406f);
    EXPECT_FLOAT_EQ(j.lambda_ratio(1), 0.0f);
    EXPECT_NEAR(j.stl_range(1).low, stl(10.0, 1.5406), 1e-6);
    EXPECT_NEAR(j.d_range(1).high, 0.5 / stl(10.0, 1.5406), 1e-4);
    // A TOF maximum not above the minimum becomes twice the minimum.
    EXPECT_FLOAT_EQ(j.tof_range(2).low, 5000.0f);
    EXPECT_FLOAT_EQ(j.tof_range(2).high, 10000.0f);
    EXPECT_FLOAT_EQ(j.u, 0.1f);
    EXPECT_FLOAT_EQ(j.y, 0.01f);
    EXPECT_FLOAT_EQ(j.step, 0.02f);
    EXPECT_FLOAT_EQ(j.background, 0.0f);  // BACKGDX is no BACKGD line

    struct defaults_row {
        const char* line;
        float iof::job_info_type::*field;
        float value;
    };
    const defaults_row rows[] = {
        {"BACKGD 12", &iof::job_info_type::background, 12.0f},
        {"BACKGD twelve", &iof::job_info_type::background, 20.0f},
        {"STEP x", &iof::job_info_type::step, 0.05f},
        {"UVWXY 1 2 3", &iof::job_info_type::u, 0.02f},
        {"UVWXY 1 2 3", &iof::job_info_type::w, 0.12f},
        {"UVWXY 1 2 3", &iof::job_info_type::y, 0.0465f},
    };
    for (const defaults_row& r : rows) EXPECT_FLOAT_EQ(job_of({r.line}).*r.field, r.value) << r.line;
}

TEST(KrlJob, TimeOfFlightAndEnergyRanges) {
    const io_test::scoped_err_form keep;
    struct row {
        double dtt1, dtt2, t_min, t_max;
    };
    const row rows[] = {{5000.0, 0.0, 2000.0, 40000.0}, {6200.0, -3.5, 3000.0, 30000.0}, {4800.0, 12.0, 2500.0, 60000.0}};
    for (const row& r : rows) {
        const std::string line = "PATT_1 NEUT_TOF " + std::to_string(r.dtt1) + " " + std::to_string(r.dtt2) + " " +
                                 std::to_string(r.t_min) + " " + std::to_string(r.t_max) + " 0";
        const iof::job_info_type j = job_of({line});
        SCOPED_TRACE(line);
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        const double d[2] = {j.d_range(1).low, j.d_range(1).high};
        const double t[2] = {r.t_min, r.t_max};
        for (int k = 0; k < 2; ++k) {
            // The d of each limit satisfies t = dtt1 d + dtt2 d^2.
            EXPECT_GT(d[k], 0.0);
            EXPECT_NEAR(r.dtt1 * d[k] + r.dtt2 * d[k] * d[k], t[k], 1e-5 * t[k]);
        }
        if (r.dtt2 == 0.0) { EXPECT_NEAR(d[0], r.t_min / r.dtt1, 1e-6); }
        EXPECT_NEAR(j.stl_range(1).low, 0.5 / d[1], 1e-6);
        EXPECT_NEAR(j.stl_range(1).high, 0.5 / d[0], 1e-5);
        EXPECT_NEAR(j.q_range(1).high, 4.0 * pi * 0.5 / d[0], 1e-4);
    }
    const iof::job_info_type e = job_of({"PATT_1 XRAY_ENER 0 0 0 40 0"});
    EXPECT_FLOAT_EQ(e.dtt1(1), 12.4f);
    EXPECT_FLOAT_EQ(e.energy_range(1).low, 0.0f);  // as read
    EXPECT_FLOAT_EQ(e.d_range(1).low, 12.4f / 40.0f);
    EXPECT_FLOAT_EQ(e.d_range(1).high, 12.4f / 0.01f);
    EXPECT_NEAR(e.stl_range(1).high, 0.5 / (12.4 / 40.0), 1e-5);
    // A kind outside the table keeps zero ranges.
    const iof::job_info_type o = job_of({"PATT_1 ELEC_DIFF 1 2 3 4 5"});
    EXPECT_EQ(o.pattern_kind(1).trimmed(), "ELEC_DIFF");
    EXPECT_FLOAT_EQ(o.stl_range(1).high, 0.0f);
}

// The d of a time of flight: the positive root of t = Dtt1 d + Dtt2 d^2,
// t / Dtt1 without Dtt2, the root of Dtt2 alone without Dtt1, 0 at t = 0
// (the root of Dtt2 alone was 0 / 0 there, an infinite d), the root of a
// negative Dtt1 without cancellation, the smaller of the two positive
// roots of a negative Dtt2 and the d where t turns for a later time, and no
// finite positive d where neither term is above 0.
TEST(KrlJob, TimeOfFlightDSpacingIsThePositiveRootOfTheCalibration) {
    struct d_case {
        float t, dtt1, dtt2;
        double d; // 0 for none finite and positive
    };
    const d_case cases[] = {
        {7000.0f, 7000.0f, 0.0f, 1.0},
        {20000.0f, 0.0f, 3500.0f, std::sqrt(20000.0 / 3500.0)},
        {5000.0f, 0.0f, 3500.0f, std::sqrt(5000.0 / 3500.0)},
        // a small quadratic term beside the linear one, and a negative one
        {7000.0f * 2.0f + 5.0f * 4.0f, 7000.0f, 5.0f, 2.0},
        {7000.0f * 2.0f - 5.0f * 4.0f, 7000.0f, -5.0f, 2.0},
        // a time beyond the largest the negative term lets the calibration
        // reach (7000^2 / 20 = 2.45e6 at d = 700): no d gives it, and the
        // clamped root 2 t / Dtt1 (857.14 at 3e6) was no root; the largest
        // d of the rising branch is taken, as at the turning time itself
        {3.0e6f, 7000.0f, -5.0f, 700.0},
        {2.45e6f, 7000.0f, -5.0f, 700.0},
        // a negative linear term, whose sum with the root cancelled
        // (9.9956e9 for 1e10): the root (sqrt(a^2 + 4 b t) - a) / (2 b)
        {1.0f, -1.0e4f, 1.0e-6f, (std::sqrt(1.0e8 + 4.0e-6) + 1.0e4) / 2.0e-6},
        {5000.0f, -100.0f, 3500.0f, (std::sqrt(1.0e4 + 4.0 * 3500.0 * 5000.0) + 100.0) / 7000.0},
        {0.0f, 0.0f, 3500.0f, -1.0},
        {0.0f, 7000.0f, 0.0f, -1.0},
        {5000.0f, 0.0f, 0.0f, 0.0},
        {5000.0f, 0.0f, -3500.0f, 0.0},
    };
    for (const d_case& c : cases) {
        const float d = iof::tof_d_spacing(c.t, c.dtt1, c.dtt2);
        SCOPED_TRACE(testing::Message() << c.t << " " << c.dtt1 << " " << c.dtt2 << " -> " << d);
        if (c.d > 0.0)
            EXPECT_NEAR(d, c.d, 2e-7 * c.d);
        else if (c.d < 0.0)
            EXPECT_EQ(d, 0.0f);
        else
            EXPECT_FALSE(std::isfinite(d) && d > 0.0f);
    }
}

TEST(KrlJob, UnreadablePatternLineIsReportedAndTheRestRead) {
    const io_test::scoped_err_form keep;
    for (const char* bad : {"PATT_1 XRAY_2THE 1.54 0 0 10 100 7", "PATT_1 XRAY_2THE 1.54 0 x 10 100", "PATT_1 XRAY_2THE_LONG 1.54 0 0 10 100",
                            "PATT_1"}) {
        job_of({bad});
        EXPECT_TRUE(iof::err_form) << bad;
    }
    const iof::job_info_type j = job_of({"TITLE x", "PATT_1 XRAY_2THE 1.54 0 0 10", "PATT_2 NEUT_2THE 1.9 0 0 5 150",
                                         "PHASE_1 Corundum"});
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(iof::err_form_mess.trimmed(), "Line 2: a PATT_ line needs a kind and five numbers");
    EXPECT_EQ(j.n_patterns, 2);
    EXPECT_FLOAT_EQ(j.stl_range(1).high, 0.0f);
    EXPECT_NEAR(j.stl_range(2).high, stl(150.0, 1.9), 1e-6);
    EXPECT_EQ(j.phase_name(1).trimmed(), "Corundum");
}

TEST(KrlJob, JobOfAPhaseBlock) {
    const io_test::scoped_err_form keep;
    const lines_type file = {
        "TITLE two phases",
        "PHASE_1 corundum", "CELL 4.758 4.758 12.994 90 90 120", "SPGR R -3 c", "ATOM Al Al 0 0 0.35",
        "PATT_1 XRAY_2THE 1.5406 1.5444 0.5 5 0",
        "PHASE_2 periclase", "CELL 4.21 4.21 4.21 90 90 90", "SPGR F m -3 m", "ATOM Mg Mg 0 0 0", "PATT_1 NEUT_TOF 5000 0 1 2 0",
    };
    for (int phase : {1, 2}) {
        iof::crystal_cell_type cell;
        iof::space_group_type spg;
        iof::atom_list_type atoms;
        iof::job_info_type job;
        iof::readn_set_xtal_krl(file, static_cast<int>(file.size()), cell, spg, atoms, std::nullopt, phase, &job);
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        ASSERT_EQ(job.n_phases, 1);  // the block ends before the next phase
        EXPECT_EQ(job.phase_name(1).trimmed(), phase == 1 ? "corundum" : "periclase");
        EXPECT_EQ(job.pattern_kind(1).trimmed(), phase == 1 ? "XRAY_2THE" : "NEUT_TOF");
        EXPECT_EQ(atoms.natoms, 1);
    }
    // A bad pattern line does not stop the structure; it is reported after it.
    const lines_type bad = {"CELL 5 5 5 90 90 90", "SPGR P 1", "PATT_1 XRAY_2THE 1.5", "ATOM A1 O 0 0 0"};
    iof::crystal_cell_type cell;
    iof::space_group_type spg;
    iof::atom_list_type atoms;
    iof::job_info_type job;
    iof::readn_set_xtal_krl(bad, 4, cell, spg, atoms, std::nullopt, std::nullopt, &job);
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(iof::err_form_mess.trimmed(), "Line 3: a PATT_ line needs a kind and five numbers");
    EXPECT_EQ(atoms.natoms, 1);
    EXPECT_EQ(atoms.atoms(1).mult, 1);
}

} // namespace
