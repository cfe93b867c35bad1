// The cell record of krsl_crystal_metrics: reciprocal cell, metric tensors,
// volumes and their standard deviation, the five Cartesian frames, the
// Busing-Levy matrix; the cell report and the raw cell record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "library/crystal/test_crystal_metrics_support.h"
#include "library/test_support.h"

namespace crys = krsl_crystal_metrics;
namespace ktr = krsl_text_records;
using krsl_test::column_angle;
using krsl_test::column_length;
using krsl_test::expect_matrix_near;
using krsl_test::keep_crys_state;
using krsl_test::make_cell;

namespace {

const char* const frames[] = {"CA", "AC", "BC", "BA", "CB"};

} // namespace

TEST(CrystalCell, CubicCellOfSideFive) {
    const keep_crys_state keep;
    const crys::crystal_cell_type c = make_cell({5, 5, 5, 90, 90, 90});
    EXPECT_FALSE(crys::err_crys);
    EXPECT_EQ(c.CarType.view(), "CA");
    for (long i = 1; i <= 3; ++i) {
        EXPECT_FLOAT_EQ(c.rcell_par(i), 0.2f);
        EXPECT_FLOAT_EQ(c.rcell_ang(i), 90.0f);
        for (long j = 1; j <= 3; ++j) {
            const float d = i == j ? 1.0f : 0.0f;
            EXPECT_NEAR(c.Cr_Orth_cel(i, j), 5.0f * d, 1e-6f);
            EXPECT_NEAR(c.Orth_Cr_cel(i, j), 0.2f * d, 1e-7f);
            EXPECT_NEAR(c.GD(i, j), 25.0f * d, 1e-5f);
            EXPECT_NEAR(c.BL_M(i, j), 0.2f * d, 1e-7f);
        }
    }
    EXPECT_FLOAT_EQ(c.cell_vol, 125.0f);
    EXPECT_FLOAT_EQ(c.rcell_vol, 0.008f);
    EXPECT_EQ(c.cell_vol_sig, 0.0f);
}

TEST(CrystalCell, AnglesBelowTheLimitAreRightAngles) {
    const keep_crys_state keep;
    const crys::crystal_cell_type zero = make_cell({4, 5, 6, 0, 0, 0});
    const crys::crystal_cell_type neg = make_cell({4, 5, 6, -3, 1e-6f, 0});
    const crys::crystal_cell_type right = make_cell({4, 5, 6, 90, 90, 90});
    for (long i = 1; i <= 3; ++i) {
        EXPECT_EQ(zero.cell_ang(i), 90.0f);
        EXPECT_EQ(neg.cell_ang(i), 90.0f);
    }
    EXPECT_EQ(zero.Cr_Orth_cel, right.Cr_Orth_cel);
    EXPECT_EQ(zero.cell_vol, right.cell_vol);
}

// Random triclinic cells against cctbx: reciprocal cell, volumes, metric
// tensors and the orthogonalisation matrix of frame AC (cctbx's frame).
TEST(CrystalCell, RandomCellsAgainstCctbx) {
    const keep_crys_state keep;
    const auto blocks = krsl_test::read_blocks("crystal_metrics/cells_cctbx.txt", "cell");
    ASSERT_EQ(blocks.size(), 40u);
    for (const auto& b : blocks) {
        const auto& p = b.at("cell");
        crys::crystal_cell_type c;
        crys::set_crystal_cell(krsl_test::v3(p), krsl_test::v3(p, 3), c, "AC");
        ASSERT_FALSE(crys::err_crys);
        const auto& r = b.at("recip");
        for (long i = 1; i <= 3; ++i) {
            EXPECT_NEAR(c.rcell_par(i), r[i - 1], 2e-6 * r[i - 1]);
            EXPECT_NEAR(c.rcell_ang(i), r[i + 2], 2e-4);
        }
        EXPECT_NEAR(c.cell_vol, b.at("volume")[0], 2e-6 * b.at("volume")[0]);
        EXPECT_NEAR(c.rcell_vol, b.at("volume")[1], 2e-6 * b.at("volume")[1]);
        expect_matrix_near(c.GD, krsl_test::m3(b.at("gd")), 2e-6, "GD");
        expect_matrix_near(c.GR, krsl_test::m3(b.at("gr")), 2e-5, "GR");
        expect_matrix_near(c.Cr_Orth_cel, krsl_test::m3(b.at("orth")), 2e-6, "Cr_Orth_cel");
    }
}

// In every frame the columns of Cr_Orth_cel are a, b, c: their lengths and
// mutual angles are the cell's, they form a right-handed set, the frame's
// axis and plane are where its code says, the inverses hold, and the
// Busing-Levy matrix is the same in every frame with B^T B = G*.
TEST(CrystalCell, EveryFrameReproducesTheCell) {
    const keep_crys_state keep;
    const auto blocks = krsl_test::read_blocks("crystal_metrics/cells_cctbx.txt", "cell");
    for (const auto& b : blocks) {
        const auto& p = b.at("cell");
        crys::crystal_cell_type ca;
        crys::set_crystal_cell(krsl_test::v3(p), krsl_test::v3(p, 3), ca);
        for (const char* f : frames) {
            crys::crystal_cell_type c;
            crys::set_crystal_cell(krsl_test::v3(p), krsl_test::v3(p, 3), c, f);
            ASSERT_FALSE(crys::err_crys) << f;
            const auto& m = c.Cr_Orth_cel;
            for (long j = 1; j <= 3; ++j) EXPECT_NEAR(column_length(m, j), p[j - 1], 2e-6 * p[j - 1]) << f;
            EXPECT_NEAR(column_angle(m, 2, 3), p[3], 2e-4) << f;
            EXPECT_NEAR(column_angle(m, 1, 3), p[4], 2e-4) << f;
            EXPECT_NEAR(column_angle(m, 1, 2), p[5], 2e-4) << f;
            EXPECT_NEAR(krsl_math_3d::determ_a_r(m), c.cell_vol, 1e-5 * c.cell_vol) << f;  // right-handed
            const std::string code = f;
            // The cell vector along an axis has no other component, and the
            // vector in a coordinate plane none out of it.
            if (code == "CA") { EXPECT_EQ(m(1, 3), 0.0f); EXPECT_EQ(m(2, 3), 0.0f); EXPECT_EQ(m(1, 2), 0.0f); }
            if (code == "AC") { EXPECT_EQ(m(2, 1), 0.0f); EXPECT_EQ(m(3, 1), 0.0f); EXPECT_EQ(m(3, 2), 0.0f); }
            if (code == "BC") { EXPECT_EQ(m(1, 2), 0.0f); EXPECT_EQ(m(3, 2), 0.0f); EXPECT_EQ(m(3, 1), 0.0f); }
            if (code == "BA") { EXPECT_EQ(m(1, 2), 0.0f); EXPECT_EQ(m(3, 2), 0.0f); EXPECT_EQ(m(1, 3), 0.0f); }
            if (code == "CB") { EXPECT_EQ(m(1, 3), 0.0f); EXPECT_EQ(m(2, 3), 0.0f); EXPECT_EQ(m(2, 1), 0.0f); }
            const crys::mat3_sp one = krsl_math_3d::matmul(c.Orth_Cr_cel, c.Cr_Orth_cel);
            expect_matrix_near(one, crys::identity, 2e-6, std::string("Orth_Cr_cel Cr_Orth_cel ") + f);
            expect_matrix_near(krsl_math_3d::matmul(c.BL_M, c.BL_Minv), crys::identity, 2e-6,
                               std::string("BL_M BL_Minv ") + f);
            expect_matrix_near(c.BL_M, ca.BL_M, 2e-6, std::string("BL_M ") + f);
            expect_matrix_near(krsl_math_3d::matmul(krsl_math_3d::transpose(c.BL_M), c.BL_M), c.GR, 2e-5,
                               std::string("BL_M^T BL_M ") + f);
            EXPECT_NEAR(c.rcell_vol * c.cell_vol, 1.0f, 1e-6f);
            expect_matrix_near(krsl_math_3d::matmul(c.GD, c.GR), crys::identity, 0, std::string("GD GR ") + f, 2e-5);
            EXPECT_EQ(c.GD(1, 2), c.GD(2, 1));
            EXPECT_EQ(c.GR(2, 3), c.GR(3, 2));
        }
    }
}

TEST(CrystalCell, FrameCodes) {
    const keep_crys_state keep;
    const std::array<float, 6> p{6.1f, 7.3f, 8.9f, 83.0f, 103.25f, 95.0f};
    struct row {
        const char* code;
        const char* frame;
        const char* stored;
    };
    const row rows[] = {{"b", "BC", "b "}, {"  ac", "AC", "  "}, {"ba", "BA", "ba"}, {"C", "CA", "C "},
                        {"A", "AC", "A "}, {"", "CA", "  "},     {"q", "CA", "q "}, {"CBx", "CB", "CB"}};
    for (const row& r : rows) {
        crys::crystal_cell_type c = make_cell(p, r.code), ref = make_cell(p, r.frame);
        EXPECT_FALSE(crys::err_crys) << r.code;
        EXPECT_EQ(c.Cr_Orth_cel, ref.Cr_Orth_cel) << r.code;
        EXPECT_EQ(c.CarType.view(), r.stored) << r.code;
        EXPECT_EQ(crys::normalised_frame(r.code), r.frame) << r.code;
    }
    // An invalid two-letter code: the error, frame CA, and the code kept.
    const crys::crystal_cell_type xy = make_cell(p, "xy");
    EXPECT_TRUE(crys::err_crys);
    EXPECT_EQ(crys::err_crys_mess.trimmed(), "Invalid CarType in call to Get_Cryst_Orthog_Matrix. Reset to default");
    EXPECT_EQ(xy.CarType.view(), "xy");
    EXPECT_EQ(xy.Cr_Orth_cel, make_cell(p).Cr_Orth_cel);
    // The orthogonalisation routine itself does not clear the pair.
    crys::set_err_crys("earlier");
    crys::mat3_sp m;
    crys::get_cryst_orthog_matrix({6, 7, 8}, {90, 90, 90}, m, "AC");
    EXPECT_TRUE(crys::err_crys);
}

TEST(CrystalCell, MonoclinicCellInFramesACAndCA) {
    const keep_crys_state keep;
    const crys::crystal_cell_type ac = make_cell({6, 7, 8, 90, 100, 90}, "AC");
    EXPECT_EQ(ac.Cr_Orth_cel(3, 1), 0.0f);
    EXPECT_EQ(ac.Cr_Orth_cel(2, 1), 0.0f);
    EXPECT_EQ(ac.Cr_Orth_cel(1, 1), 6.0f);
    const crys::crystal_cell_type ca = make_cell({6, 7, 8, 90, 100, 90});
    EXPECT_EQ(ca.Cr_Orth_cel(1, 3), 0.0f);
    EXPECT_EQ(ca.Cr_Orth_cel(2, 3), 0.0f);
    EXPECT_EQ(ca.Cr_Orth_cel(3, 3), 8.0f);
}

// A cell without a volume (an edge of 0, an angle of 180), with angles that
// close no cell (three of 130 degrees, or 10 10 170: the matrix of frame
// "CA" had elements without a value and no error), with a volume beyond
// single precision (an edge of 1e38 A, whose volume overflows) or with an
// edge that is not a positive finite number is refused in every frame, and
// the record keeps its metrics.  A negative edge was taken: one or three of
// them gave a negative volume, two a positive one, and no error.
TEST(CrystalCell, BadCellKeepsTheMetricsOfTheRecord) {
    const keep_crys_state keep;
    struct bad_cell {
        crys::vec3_sp lengths, angles;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const bad_cell cases[] = {
        {{0, 5, 5}, {90, 90, 90}},      {{5, 1.0e38f, 7}, {90, 90, 90}}, {{5, 5, 5}, {90, 90, 180}},
        {{5, 5, 5}, {130, 130, 130}},   {{5, 6, 7}, {10, 10, 170}},      {{5, 6, 7}, {100, 30, 40}},
        {{-5, 6, 7}, {90, 90, 90}},     {{5, 6, -7}, {80, 95, 110}},     {{5, -6, -7}, {90, 90, 90}},
        {{-5, -6, -7}, {90, 90, 90}},   {{5, nan, 7}, {90, 90, 90}},     {{5, 6, inf}, {90, 90, 90}},
        {{5, -inf, 7}, {90, 90, 90}},
    };
    for (const bad_cell& b : cases)
        for (const char* frame : frames) {
            crys::crystal_cell_type c = make_cell({5, 5, 5, 90, 90, 90});
            const crys::crystal_cell_type before = c;
            crys::set_crystal_cell(b.lengths, b.angles, c, frame);
            const std::string what = ktr::format("(a,3g0.4,a,3g0.4,a,a)", "cell ", b.lengths(1), b.lengths(2),
                                                 b.lengths(3), " angles ", b.angles(1), b.angles(2), b.angles(3),
                                                 " frame ", frame);
            EXPECT_TRUE(crys::err_crys) << what;
            EXPECT_EQ(crys::err_crys_mess.view().substr(0, 21), " Bad cell parameters ") << what;
            EXPECT_EQ(c.cell_par(1), b.lengths(1)) << what;
            EXPECT_EQ(c.GD, before.GD) << what;
            EXPECT_EQ(c.BL_M, before.BL_M) << what;
        }
}

// The standard deviation of the volume: the routine of the record, the one
// of the six parameters, and the derivatives of the volume by finite
// differences in double precision.
TEST(CrystalCell, VolumeSigmaAgainstFiniteDifferences) {
    const keep_crys_state keep;
    const auto blocks = krsl_test::read_blocks("crystal_metrics/cells_cctbx.txt", "cell");
    auto volume = [](const double q[6]) {
        const double r = 0.017453292519943295;
        const double ca = std::cos(q[3] * r), cb = std::cos(q[4] * r), cg = std::cos(q[5] * r);
        return q[0] * q[1] * q[2] * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
    };
    const crys::vec3_sp ls{0.002f, 0.003f, 0.0015f}, as{0.05f, 0.02f, 0.04f};
    for (const auto& b : blocks) {
        const auto& p = b.at("cell");
        crys::crystal_cell_type c;
        crys::set_crystal_cell(krsl_test::v3(p), krsl_test::v3(p, 3), c, std::nullopt, &ls, &as);
        double q[6], var = 0.0;
        for (int k = 0; k < 6; ++k) q[k] = static_cast<float>(p[static_cast<std::size_t>(k)]);
        const double sig[6] = {ls(1), ls(2), ls(3), as(1), as(2), as(3)};
        for (int k = 0; k < 6; ++k) {
            double up[6], dn[6];
            for (int i = 0; i < 6; ++i) up[i] = dn[i] = q[i];
            const double h = k < 3 ? 1e-5 : 1e-4;
            up[k] += h;
            dn[k] -= h;
            const double d = (volume(up) - volume(dn)) / (2 * h);
            var += d * d * sig[k] * sig[k];
        }
        const double expected = std::sqrt(var);
        EXPECT_NEAR(c.cell_vol_sig, expected, 1e-4 * expected);
        float v = 0.0f, sv = 0.0f;
        crys::volume_sigma_from_cell(krsl_test::v3(p), krsl_test::v3(p, 3), ls, as, v, sv);
        EXPECT_NEAR(sv, expected, 1e-4 * expected);
        EXPECT_NEAR(v, c.cell_vol, 1e-5f * c.cell_vol);
        EXPECT_NEAR(crys::cell_volume_sigma(c), c.cell_vol_sig, 1e-6f * c.cell_vol_sig);
    }
}

TEST(CrystalCell, StandardDeviationsOnlyWithBothVectors) {
    const keep_crys_state keep;
    const crys::vec3_sp ls{0.01f, 0.02f, 0.03f}, zero{0, 0, 0};
    crys::crystal_cell_type c;
    c.cell_aux = crys::vec3_sp{1, 2, 3};
    crys::set_crystal_cell({4, 5, 6}, {90, 90, 90}, c, std::nullopt, &ls, &zero);
    EXPECT_EQ(c.cell_sig(2), 0.02f);
    EXPECT_EQ(c.cell_aux(1), 1.0f);  // kept with standard deviations
    const float rel = std::sqrt(0.01f / 4 * (0.01f / 4) + 0.02f / 5 * (0.02f / 5) + 0.03f / 6 * (0.03f / 6));
    EXPECT_NEAR(c.cell_vol_sig, 120.0f * rel, 1e-5f);
    crys::set_crystal_cell({4, 5, 6}, {90, 90, 90}, c, std::nullopt, &ls, nullptr);
    EXPECT_EQ(c.cell_sig(2), 0.0f);
    EXPECT_EQ(c.cell_aux(1), 0.0f);
    EXPECT_EQ(c.cell_vol_sig, 0.0f);
}

// ---- report --------------------------------------------------------------------------

class CellReport : public krsl_test::folder_test {};

namespace {

std::string report_of(const crys::crystal_cell_type& c, const std::string& file) {
    EXPECT_EQ(ktr::open_unit(21, file, "replace"), 0);
    crys::write_crystal_cell(c, 21);
    ktr::close_unit(21);
    return krsl_test::slurp(file);
}

} // namespace

// The report of four cells, one per frame line, against texts made with
// the numbers of cctbx (tools/gen_crystal_metrics_fixtures.py).
TEST_F(CellReport, ExactTextOfFourCells) {
    const keep_crys_state keep;
    struct row {
        std::array<float, 6> p;
        const char* frame;
    };
    const row rows[] = {{{5, 5, 5, 90, 90, 90}, nullptr},
                        {{6.1f, 7.3f, 8.9f, 90, 103.25f, 90}, "AC"},
                        {{5.5f, 6.6f, 7.7f, 81, 95, 102.5f}, "BA"},
                        {{4.2f, 5.3f, 9.7f, 88, 76.5f, 110}, "CB"}};
    int n = 0;
    for (const row& r : rows) {
        ++n;
        const std::string expected =
            krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/crystal_metrics/cell_report_" + std::to_string(n) + ".txt");
        EXPECT_EQ(report_of(make_cell(r.p, r.frame), path("r.txt")), expected) << "cell " << n;
    }
}

TEST_F(CellReport, FieldsAndFrameLines) {
    const keep_crys_state keep;
    const std::string cubic = report_of(make_cell({5, 5, 5, 90, 90, 90}), path("c.txt"));
    const auto lines = [](const std::string& s) {
        std::vector<std::string> v;
        std::size_t p = 0, q;
        while ((q = s.find('\n', p)) != std::string::npos) {
            v.push_back(s.substr(p, q - p));
            p = q + 1;
        }
        return v;
    };
    const auto l = lines(cubic);
    ASSERT_EQ(l.size(), 36u);
    EXPECT_EQ(l[6], "         a =       5.0000      b =       5.0000      c =       5.0000");
    EXPECT_EQ(l[6].size(), 69u);
    EXPECT_EQ(l[8], "                        Direct Cell Volume =     125.0000");
    EXPECT_EQ(l[12].substr(13, 12), "    0.200000");
    EXPECT_EQ(l[14], "                    Reciprocal Cell Volume =   0.00800000");
    EXPECT_EQ(l[23], " =>  Cartesian frame: z // c; y is in the bc-plane; x is along y ^ z = a*  ");
    // The frame line follows the frame the matrix is in, whatever the spelling of the code.
    struct row {
        const char* code;
        const char* line;
    };
    const row rows[] = {{"AC", " =>  Cartesian frame: x // a; z is along c*; y is within the ab-plane   "},
                        {"ac", " =>  Cartesian frame: x // a; z is along c*; y is within the ab-plane   "},
                        {"b", " =>  Cartesian frame: y // b; x is in the ab-plane; z is x ^ y = c*   "},
                        {"BA", " =>  Cartesian frame: y // b; z is in the bc-plane; x is y ^ z = a*   "},
                        {"CB", " =>  Cartesian frame: z // c; x is in the ac-plane; y is z ^ x = b*   "},
                        {"xy", " =>  Cartesian frame: z // c; y is in the bc-plane; x is along y ^ z = a*  "}};
    for (const row& r : rows)
        EXPECT_EQ(lines(report_of(make_cell({5, 6, 7, 80, 95, 100}, r.code), path("f.txt")))[23], r.line) << r.code;
    // A volume of 10^7 or more does not fit its field.
    const auto big = lines(report_of(make_cell({300, 300, 300, 90, 90, 90}), path("b.txt")));
    EXPECT_EQ(big[8], "                        Direct Cell Volume = ************");
}

// ---- raw record ----------------------------------------------------------------------

class CellRawRecord : public krsl_test::folder_test {};

TEST_F(CellRawRecord, RoundTripAndFailures) {
    const keep_crys_state keep;
    const crys::vec3_sp ls{0.01f, 0.02f, 0.03f}, as{0.1f, 0.2f, 0.3f};
    crys::crystal_cell_type c;
    crys::set_crystal_cell({5.5f, 6.6f, 7.7f}, {81, 95, 102.5f}, c, "BA", &ls, &as);
    const std::string file = path("cell.bin");
    ASSERT_EQ(ktr::open_unit(22, file, "replace", "rewind", "unformatted"), 0);
    crys::write_bin_crystal_cell(c, 22);
    ktr::close_unit(22);
    const std::string bytes = krsl_test::slurp(file);
    ASSERT_EQ(bytes.size(), 298u + 8u);
    EXPECT_EQ(bytes.substr(4 + 296, 2), "BA");

    ASSERT_EQ(ktr::open_unit(22, file, "old", "rewind", "unformatted"), 0);
    crys::crystal_cell_type back;
    back.cell_vol_sig = 42.0f;
    back.cell_aux = crys::vec3_sp{7, 8, 9};
    bool ok = false;
    crys::read_bin_crystal_cell(back, 22, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(back.cell_par, c.cell_par);
    EXPECT_EQ(back.cell_ang, c.cell_ang);
    EXPECT_EQ(back.cell_sig, c.cell_sig);
    EXPECT_EQ(back.ang_sig, c.ang_sig);
    EXPECT_EQ(back.rcell_par, c.rcell_par);
    EXPECT_EQ(back.rcell_ang, c.rcell_ang);
    EXPECT_EQ(back.GD, c.GD);
    EXPECT_EQ(back.GR, c.GR);
    EXPECT_EQ(back.Cr_Orth_cel, c.Cr_Orth_cel);
    EXPECT_EQ(back.Orth_Cr_cel, c.Orth_Cr_cel);
    EXPECT_EQ(back.BL_M, c.BL_M);
    EXPECT_EQ(back.BL_Minv, c.BL_Minv);
    EXPECT_EQ(back.cell_vol, c.cell_vol);
    EXPECT_EQ(back.rcell_vol, c.rcell_vol);
    EXPECT_EQ(back.CarType.view(), "BA");
    EXPECT_EQ(back.cell_vol_sig, 42.0f);  // not in the record
    EXPECT_EQ(back.cell_aux(2), 8.0f);
    // At the end of the file: ok false and nothing changed.
    crys::crystal_cell_type untouched = back;
    crys::read_bin_crystal_cell(back, 22, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(back.GD, untouched.GD);
    EXPECT_EQ(back.CarType.view(), untouched.CarType.view());
    ktr::close_unit(22);

    // A short record: the fields it holds are read, ok is false.
    ASSERT_EQ(ktr::open_unit(23, path("short.bin"), "replace", "rewind", "unformatted"), 0);
    ktr::raw_record_writer w;
    for (float x : {1.0f, 2.0f, 3.0f, 60.0f, 70.0f}) w.put_f32(x);
    ktr::write_raw_record(23, w.bytes());
    ktr::rewind_unit(23);
    crys::crystal_cell_type part;
    crys::read_bin_crystal_cell(part, 23, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(part.cell_par(3), 3.0f);
    EXPECT_EQ(part.cell_ang(2), 70.0f);
    EXPECT_EQ(part.cell_ang(3), 0.0f);
    ktr::close_unit(23);
}
