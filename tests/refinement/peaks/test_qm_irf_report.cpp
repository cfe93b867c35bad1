// The report of a resolution file in the listing, and the zeroing of the
// analytic time-of-flight coefficients that its tables replace.
#include <gtest/gtest.h>

#include "refinement/peaks/irf_support.h"

namespace {

using quelmark_test::irf_test;
namespace qp = quelmark_params;
namespace ir = instrumental_resolution;

using IrfReport = irf_test;
using lines = std::vector<std::string>;

// Callers pass res and npr already padded to four characters, as in "   1" or "  -1", because the
// text goes straight after the colon and the # sign. The result ends without a newline, so what a
// test appends has to begin with its own "\n".
std::string opening(const std::string& file, const std::string& title, const std::string& res, const std::string& npr) {
    return " => Instrumental Resolution read from file: " + file + "\n => Title of data: " + title +
           "\n\n => The resolution function is IRESOL:" + res + " for profile function #" + npr +
           "\n    Input resolution parameters:";
}

// The added newline ends the last line of text. A text that already ends in "\n" therefore gives
// one more, empty line at the end, and the tests that cut a tail off the listing count that line
// too.
lines split(const std::string& text) { return quelmark_test::lines_of(text + "\n"); }

// The order pattern, read, write_irf_info, listing holds for the other tests as well: read fills
// the coefficients of the pattern and the report prints what it finds there. The third argument of
// pattern is the number that comes back after IRESOL.
TEST_F(IrfReport, ConstantWavelengthCoefficients) {
    pattern(1, fixture("cw_res1.irf"), 1);
    read(1);
    ir::write_irf_info(1);
    const std::string expected =
        opening("cw_res1.irf", "Laboratory X-ray diffractometer, Cu K-alpha1,2 (resolution fixture)", "   1", "   5") +
        "\n\n     U-inst     V-inst     W-inst     X-inst     Y-inst     Z-inst"
        "\n    0.00400   -0.00300    0.00250    0.01000    0.02000    0.00100"
        "\n    0.00500   -0.00350    0.00300    0.01100    0.02100    0.00120\n";
    // The whole listing is compared, line by line, so a surplus blank line or a changed column
    // width fails just as a wrong number does.
    EXPECT_EQ(listing(), split(expected));
}

// One resolution line: the same six values on both lines; Res -1 has its own heading.
TEST_F(IrfReport, OneResolutionLineAndThePseudoVoigtHeading) {
    // The sixth number of the line, 9, has no column under the Res -1 heading: five values are
    // expected, ending with 0.005 as X-inst.
    pattern(1, file("one.irf", "Res -1 file\n0.01 0.02 0.03 0.4 0.005 9\n"), -1);
    read(1);
    ir::write_irf_info(1);
    const std::string expected = opening("one.irf", "Res -1 file", "  -1", "   0") +
                                 "\n\n   U-inst    V-inst     W-inst     Eta-inst    X-inst   "
                                 "\n    0.01000    0.02000    0.03000    0.40000    0.00500"
                                 "\n    0.01000    0.02000    0.03000    0.40000    0.00500\n";
    EXPECT_EQ(listing(), split(expected));
}

TEST_F(IrfReport, EnergyDispersiveCoefficients) {
    // S2ENRG gives StE1, StE2 and then Zero, while the report puts Zero first. The 1e-7 is below
    // the five decimals printed and must appear as 0.00000. The last argument of pattern, 2, goes
    // with the energy-dispersive block; the time-of-flight tests pass 1.
    pattern(1, file("e.irf", "Energy\nS2ENRG 0.02 1e-7 0.1\n1 2 3 0.5 0.25 0.125\n"), 1, 2);
    // The file names no profile, so the 7 set here has to survive read and show up in the opening
    // as profile function #7.
    qp::nprof(1) = 7;
    read(1);
    ir::write_irf_info(1);
    const std::string expected = opening("e.irf", "Energy", "   1", "   7") +
                                 "\n => The resolution function is for Energy Dispersive mode"
                                 "\n =>    Zero-inst:    0.10000 |"
                                 "\n =>    StE1-inst:    0.02000  > En = Zero-inst + StE1_inst * S + StE2_inst * S^2"
                                 "\n =>    StE2-inst:    0.00000 |"
                                 "\n    The U,V,W parameters correspond to HG^2 = U * En^2 + V * En + W"
                                 "\n    The X,Y,Z parameters correspond to HL = X * En + Y  (Z is not used)"
                                 "\n    Strains affect U and Sizes affect W in energy space"
                                 "\n\n     U-inst     V-inst     W-inst     X-inst     Y-inst     Z-inst"
                                 "\n    1.00000    2.00000    3.00000    0.50000    0.25000    0.12500"
                                 "\n    1.00000    2.00000    3.00000    0.50000    0.25000    0.12500\n";
    EXPECT_EQ(listing(), split(expected));
}

TEST_F(IrfReport, Tables) {
    pattern(1, fixture("res4.irf"), 4);
    read(1);
    ir::write_irf_info(1);
    // After the column titles comes an empty line, then the points, then a line that holds a
    // single blank. That last "\n " is part of the layout and is not the same as an empty line.
    const std::string expected4 = opening("res4.irf", "Instrumental widths against 2theta (resolution fixture, Res 4)",
                                          "   4", "   0") +
                                  "\n\n   2-Theta/Energy    Gaussian-HW   Lorentzian-HW\n"
                                  "\n     20.0000        0.100000       0.050000"
                                  "\n     40.0000        0.200000       0.070000"
                                  "\n     60.0000        0.250000       0.090000"
                                  "\n ";
    EXPECT_EQ(listing(), split(expected4));

    // The listing is opened afresh with "replace" so that the second report starts in an empty
    // file; otherwise the comparison of the full listing would also meet the Res 4 text. A failed
    // open stops the test here, since nothing after it would mean much.
    ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
    pattern(2, fixture("res8.irf"), 8);
    read(2);
    ir::write_irf_info(2);
    // Res 8 keeps the three columns of Res 4 and adds S_L and D_L to the right, with the same line
    // of one blank at the end.
    const std::string expected8 =
        opening("res8.irf", "Instrumental widths and asymmetry against 2theta (resolution fixture, Res 8)", "   8",
                "   0") +
        "\n\n   2-Theta/Energy    Gaussian-HW   Lorentzian-HW      S_L(ins)    D_L(ins)\n"
        "\n     10.0000        0.050000      0.020000      0.010000      0.008000"
        "\n     50.0000        0.150000      0.060000      0.030000      0.024000"
        "\n ";
    EXPECT_EQ(listing(), split(expected8));
}

// A table without points prints its headings and the line of one blank;
// an energy-dispersive table layout begins with the energy constants.
TEST_F(IrfReport, EmptyTableOfAnEnergyPattern) {
    // The line with 0 is the number of points, so no rows follow it in the file.
    pattern(1, file("z.irf", "Empty\nS2ENRG 0.02 0 0.1\n0\n"), 4, 2);
    read(1);
    ir::write_irf_info(1);
    // The energy formula is worded differently here from the one for the U to Z coefficients:
    // "En(k)=" and "StE1-inst" against "En =" and "StE1_inst". The two texts have to be kept apart
    // when either is edited.
    const std::string expected = opening("z.irf", "Empty", "   4", "   0") +
                                 "\n => The resolution function is for Energy Dispersive mode"
                                 "\n =>    Zero-inst:    0.10000 |"
                                 "\n =>    StE1-inst:    0.02000  > En(k)= Zero-inst + StE1-inst * S + StE2-inst * S^2"
                                 "\n =>    StE2-inst:    0.00000 |"
                                 "\n\n   2-Theta/Energy    Gaussian-HW   Lorentzian-HW\n\n ";
    EXPECT_EQ(listing(), split(expected));
}

// Res 5 with a table of sigma^2 and gamma: the table, the zeroing of the
// analytic sigma and gamma (and only those), the range.
TEST_F(IrfReport, TimeOfFlightWithASigmaGammaTable) {
    const std::string f = fixture("tof_two_sections.irf");
    pattern(1, f, 5, 1);
    pattern(2, f, 5, 1);
    read(1);
    ir::write_irf_info(1);
    const std::string expected =
        opening(f, "Two-bank time-of-flight diffractometer (resolution fixture)", "   5", "   9") +
        "\n\n        Dtt1_i       Dtt2_i     TwoThetaBank      Zero_i"
        "\n    7450.00000      -2.50000     145.00000      -5.00000"
        "\n\n        Sig2_i        Sig1_i        Sig0_i"
        "\n      10.00000       5.00000       1.00000"
        "\n\n      Gamma2_i      Gamma1_i      Gamma0_i"
        "\n       0.00000       2.00000       0.50000"
        "\n\n      Variation of Sigma and Gamma FWHM parameters with d-spacing:"
        "\n          d-spacing          Sigma            Gamma"
        "\n            0.50000       12.000000        1.000000"
        "\n            1.00000       20.000000        2.000000"
        "\n            2.00000       40.000000        4.000000"
        "\n            3.00000       60.000000        6.000000"
        "\n "
        "\n  The instrumental coefficients: sig_i and gamma_i have been put to zero! "
        "\n  The calculation of the instrumental Sigma and Gamma are done by interpolating the above  values for each "
        "reflection"
        "\n\n  => Time of flight limited to the range: [     1000.00 ,     20000.00] microseconds";
    EXPECT_EQ(listing(), split(expected));
    // The listing above shows Sig2_i as 10 and Gamma1_i as 2, yet both are 0 after the call. The
    // report thus prints the analytic values first and clears them afterwards, which makes
    // write_irf_info more than a printing routine.
    EXPECT_EQ(qp::sig2_i(1), 0.0f);
    EXPECT_EQ(qp::gamma1_i(1), 0.0f);
    // This table has no alpha or beta columns, so these coefficients are still needed and must
    // keep their values from the file.
    EXPECT_FLOAT_EQ(qp::alfa0_i(1), 0.01f);
    EXPECT_FLOAT_EQ(qp::beta1_i(1), 0.004f);
}

TEST_F(IrfReport, TimeOfFlightWithTheCombinedTable) {
    const std::string f = fixture("tof_two_sections.irf");
    pattern(1, f, 5, 1);
    pattern(2, f, 5, 1);
    read(1);
    // Both patterns name the same file, but pattern 2 gets the table with alpha, beta and shift
    // where pattern 1 gets sigma and gamma alone.
    read(2);
    // Set after read, which makes the coefficient nonzero whatever the file gave, so the check for
    // 0 below can pass only if the report clears it.
    qp::alfa0_i(2) = 0.5f;
    ir::write_irf_info(2);
    const lines got = listing();
    // Eight lines: the title, the column names, three points, the line of one blank and the two
    // closing sentences. As these must be the very end, no time-of-flight range may follow them
    // for this pattern.
    const lines tail(got.end() - 8, got.end());
    EXPECT_EQ(tail, split("      Variation of sigma, gamma, alpha, beta and shift parameters with d-spacing:"
                          "\n          d-spacing           Sigma          Gamma           Alpha           Beta       "
                          "Shift(us)"
                          "\n            0.80000       10.000000        1.000000        0.100000        0.020000        "
                          "0.000000"
                          "\n            1.60000       20.000000        2.000000        0.200000        0.030000        "
                          "1.500000"
                          "\n            2.40000       30.000000        3.000000        0.300000        0.040000        "
                          "2.500000"
                          "\n "
                          "\n  The instrumental coefficients: sig_i,gamma_i, alpha_i and beta_i have been put to zero! "
                          "\n  The calculation of the instrumental parameters are done by interpolating the above  "
                          "values for each reflection"));
    EXPECT_EQ(qp::alfa0_i(2), 0.0f);
    EXPECT_EQ(qp::sig1_i(2), 0.0f);
}

// Res 5 with profile 7: no alpha and beta part, nothing zeroed; Res 3: the
// opening lines and the range only; no table: the alpha and beta coefficients.
TEST_F(IrfReport, TimeOfFlightVariants) {
    pattern(1, file("t7.irf", "P7\nNPROF 7\nSIGMA 1 2 3\nLISTSIGGAM 1\n1 2 3\nEND\n"), 5, 1);
    read(1);
    ir::write_irf_info(1);
    lines got = listing();
    // Five opening lines and three blocks of an empty line, a heading and a row (Dtt1, sigma,
    // gamma) make 5 + 3 * 3 = 14. The one-point LISTSIGGAM table is therefore not printed, and
    // sig2_i keeps the 1 of the SIGMA line.
    ASSERT_EQ(got.size(), 14u);
    EXPECT_EQ(got.back(), "       0.00000       0.00000       0.00000");
    EXPECT_EQ(qp::sig2_i(1), 1.0f);

    ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
    // The previous file names profile 7 and t3.irf names none, so the number is put back to the 0
    // that the opening expects.
    qp::nprof(1) = 0;
    pattern(1, file("t3.irf", "R3\nTOFRG 500 1 1500\nEND\n"), 3, 1);
    read(1);
    ir::write_irf_info(1);
    // Of TOFRG 500 1 1500 the first and third numbers are the limits of the range; the middle one
    // does not appear in the report.
    EXPECT_EQ(listing(), split(opening("t3.irf", "R3", "   3", "   0") +
                               "\n\n  => Time of flight limited to the range: [      500.00 ,      1500.00] microseconds"));

    ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
    pattern(1, file("t5.irf", "R5\nNPROF 13\nALFBE 1 2 3 4 5 6\nEND\n"), 5, 1);
    read(1);
    ir::write_irf_info(1);
    got = listing();
    // Six lines, counting the empty one at each end. The heading with Kappa_i stands without a
    // row, and the ALFBE values 1 to 6 follow in file order under the second heading.
    const lines tail(got.end() - 6, got.end());
    EXPECT_EQ(tail, split("\n      Alpha0_i       Beta0_i       Alpha1_i      Kappa_i"
                          "\n\n      Alpha0_i       Beta0_i       Alpha1_i      Beta1_i      AlphaQ_i      BetaQ_i"
                          "\n       1.00000       2.00000       3.00000       4.00000       5.00000       6.00000\n"));
}

TEST_F(IrfReport, TwoRegionCalibration) {
    pattern(1, file("r6.irf", "R6\nZD2TOF -3 6000\nD2TOT 1 2 3 4\nALFBT 5 6 7 8\nEND\n"), 6, 1);
    read(1);
    ir::write_irf_info(1);
    const lines got = listing();
    // The comparison starts at the Dtt1_i heading, so the opening is not checked here. Of ZD2TOF
    // -3 6000 the 6000 is printed as Dtt1_i, and the -3 has no column in these lines. Two empty
    // lines, not one, come before the Alpha0t_i heading.
    const lines expected = split("        Dtt1_i  TwoThetaBank"
                          "\n    6000.00000       0.00000"
                          "\n\n       Dtt1t_i       Dtt2t_i      xcross_i      wcross_i"
                          "\n       1.00000       2.00000       3.00000       4.00000"
                          "\n\n        Sig2_i        Sig1_i        Sig0_i"
                          "\n       0.00000       0.00000       0.00000"
                          "\n\n      Gamma2_i      Gamma1_i      Gamma0_i"
                          "\n       0.00000       0.00000       0.00000"
                          "\n\n      Alpha0_i       Beta0_i       Alpha1_i      Beta1_i"
                          "\n       0.00000       0.00000       0.00000       0.00000\n\n"
                          "\n     Alpha0t_i      Beta0t_i     Alpha1t_i      Beta1t_i"
                          "\n       5.00000       6.00000       7.00000       8.00000\n");
    // Guards the subtraction below: with fewer lines than expected, the iterator would point
    // before the start of the listing.
    ASSERT_GE(got.size(), expected.size());
    EXPECT_EQ(lines(got.end() - static_cast<long>(expected.size()), got.end()), expected);
}

} // namespace
