// Magnetic form-factor tables and the labels of magnetic species.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "library/test_support.h"

namespace scatt = krsl_scattering_chemical_tables;

namespace {

// Checks four tables of magnetic coefficients, the search for a row by label, and the functions
// that turn a species into a label and a label into an element. Rows are tied together by
// position: rows 1 to 97 of the <j0> table match the same rows of <j2> and <j4>, and rows 59 to 97
// match <j6> shifted by 58. This list fixes that order, so inserting a label in the middle would
// break the links. The tables are shared by the tests, and the searches need them filled
// beforehand. JHO2 stands twice on purpose, as rows 111 and 112.
const char* const j0_labels =
    "MSC0 MSC1 MSC2 MTI0 MTI1 MTI2 MTI3 MV0 MV1 MV2 MV3 MV4 MCR0 MCR1 MCR2 MCR3 MCR4 MMN0 MMN1 MMN2 MMN3 MMN4 "
    "MMN5 MFE0 MFE1 MFE2 MFE3 MFE4 MCO0 MCO1 MCO2 MCO3 MCO4 MNI0 MNI1 MNI2 MNI3 MNI4 MCU0 MCU1 MCU2 MCU3 MCU4 "
    "MY0 MZR0 MZR1 MNB0 MNB1 MMO0 MMO1 MTC0 MTC1 MRU0 MRU1 MRH0 MRH1 MPD0 MPD1 MCE2 MND2 MND3 MSM2 MSM3 MEU2 "
    "MEU3 MGD2 MGD3 MTB2 MTB3 MDY2 MDY3 MHO2 MHO3 MER2 MER3 MTM2 MTM3 MYB2 MYB3 MU3 MU4 MU5 MNP3 MNP4 MNP5 "
    "MNP6 MPU3 MPU4 MPU5 MPU6 MAM2 MAM3 MAM4 MAM5 MAM6 MAM7 MPR3 MO1 MXX1 MXX2 JCE2 JCE3 JPR3 JND2 JND3 JGD3 "
    "JTB2 JTB3 JDY2 JDY3 JHO2 JHO2 JHO3 JER2 JER3 JTM2 JTM3 JYB3 JO1 MRE6";
// These labels lack the leading M of the <j0> list. The first, CE2, belongs to MCE2 in row 59, and
// the last, PR3, to MPR3 in row 97.
const char* const j6_labels =
    "CE2 ND2 ND3 SM2 SM3 EU2 EU3 GD2 GD3 TB2 TB3 DY2 DY3 HO2 HO3 ER2 ER3 TM2 TM3 YB2 YB3 U3 U4 U5 NP3 NP4 NP5 "
    "NP6 PU3 PU4 PU5 PU6 AM2 AM3 AM4 AM5 AM6 AM7 PR3";

using krsl_test::words;

using coef7 = std::vector<float>;

// Compares one row exactly: its label padded to four characters and its seven coefficients. The
// vector must hold at least seven values, because its length is not checked before indexing.
void expect_row(const scatt::mag_ff_coeff_type& r, const char* label, const coef7& c) {
    SCOPED_TRACE(label);
    EXPECT_EQ(r.symbol.str(), krsl_text_records::padded(label, 4));
    for (long k = 1; k <= 7; ++k) EXPECT_EQ(r.coef(k), c[static_cast<std::size_t>(k - 1)]) << k;
}

} // namespace

// One pair of functions fills and releases the four tables together, so the guard names only the
// <j0> table.
TEST(MagneticTables, LifecycleOfTheFourTables) {
    const krsl_test::scoped_table keep(scatt::magnetic_form, scatt::set_magnetic_form, scatt::remove_magnetic_form);
    scatt::remove_magnetic_form();
    scatt::remove_magnetic_form(); // nothing allocated: nothing happens
    EXPECT_FALSE(scatt::magnetic_form.allocated());
    EXPECT_FALSE(scatt::magnetic_j6.allocated());
    // Unlike the element lookups, this search does not fill the table. On an empty one it returns
    // 0 and raises the error flag.
    EXPECT_EQ(scatt::find_magnetic_form("MFE3"), 0);
    EXPECT_TRUE(scatt::err_scatt);

    scatt::set_magnetic_form();
    ASSERT_TRUE(scatt::magnetic_form.allocated());
    EXPECT_EQ(scatt::magnetic_form.size(), 120);
    EXPECT_EQ(scatt::magnetic_j2.size(), 97);
    EXPECT_EQ(scatt::magnetic_j4.size(), 97);
    EXPECT_EQ(scatt::magnetic_j6.size(), 39);
    EXPECT_EQ(scatt::magnetic_j6.lbound(), 1);
    // Prepares two different states for the refill: <j4> stays allocated with one spoilt value,
    // and <j6> is released alone. Afterwards <j4> must keep its address and regain -0.5507, while
    // <j6> must be allocated again with its 39 rows.
    const scatt::mag_ff_coeff_type* storage = scatt::magnetic_j4.data();
    scatt::magnetic_j4(27).coef(1) = 0.0f;
    scatt::magnetic_j6.deallocate(); // each table is tested and allocated on its own
    scatt::set_magnetic_form();
    EXPECT_EQ(scatt::magnetic_j4.data(), storage);
    EXPECT_EQ(scatt::magnetic_j4(27).coef(1), -0.5507f);
    EXPECT_EQ(scatt::magnetic_j6.size(), 39);
    EXPECT_EQ(scatt::magnetic_j6(19).symbol, "TM3");
}

TEST(MagneticTables, LabelsInRowOrderAndParallelRows) {
    scatt::set_magnetic_form();
    const std::vector<std::string> j0 = words(j0_labels), j6 = words(j6_labels);
    // Both sizes are asserted first because the loops index these vectors by row number and would
    // run past the end of a shorter list.
    ASSERT_EQ(j0.size(), 120u);
    ASSERT_EQ(j6.size(), 39u);
    for (long n = 1; n <= 120; ++n) {
        const std::string& l = j0[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(scatt::magnetic_form(n).symbol.str(), krsl_text_records::padded(l, 4)) << n;
        // Dropping the first character gives the label in the other two tables: "MFE3" becomes
        // "FE3", padded to four. From row 98 on there is no parallel row to read.
        if (n <= 97) {
            EXPECT_EQ(scatt::magnetic_j2(n).symbol.str(), krsl_text_records::padded(l.substr(1), 4)) << n;
            EXPECT_EQ(scatt::magnetic_j4(n).symbol.str(), krsl_text_records::padded(l.substr(1), 4)) << n;
        }
    }
    for (long n = 1; n <= 39; ++n) {
        EXPECT_EQ(scatt::magnetic_j6(n).symbol.str(), krsl_text_records::padded(j6[static_cast<std::size_t>(n - 1)], 4));
        // Row n of <j6> is the ion of row n + 58 of <j0>.
        EXPECT_EQ(scatt::magnetic_j6(n).symbol.str(),
                  krsl_text_records::padded(scatt::magnetic_form(n + scatt::magnetic_j6_offset).symbol.sub(2, 4), 4));
    }
}

// <j0>(0) = A + B + C + D is 1 for every ion: a transcription error in an
// amplitude of any row shows here.
TEST(MagneticTables, EveryJ0RowIsOneAtZero) {
    scatt::set_magnetic_form();
    for (long n = 1; n <= 120; ++n) {
        if (n == 99 || n == 100) continue; // the two empty placeholders
        const scatt::mag_ff_coeff_type& r = scatt::magnetic_form(n);
        // Amplitudes stand at odd positions and exponents at even ones, with the constant seventh.
        // At zero each exponential is 1, so only the amplitudes add up: MFE3 gives 0.3972 + 0.6295
        // - 0.0314 + 0.0044 = 0.9997.
        float sum = r.coef(1) + r.coef(3) + r.coef(5) + r.coef(7);
        // The JND2 fit (row 104) is normalised to 1.0138 only.
        float tol = r.symbol == "JND2" ? 0.015f : 0.01f;
        EXPECT_NEAR(sum, 1.0f, tol) << r.symbol.str();
    }
    // The placeholders must stay zero but present. Removing them would move the rows after them
    // and change the row numbers expected elsewhere.
    for (long k = 1; k <= 7; ++k) {
        EXPECT_EQ(scatt::magnetic_form(99).coef(k), 0.0f);
        EXPECT_EQ(scatt::magnetic_form(100).coef(k), 0.0f);
    }
}

// Samples rows from the four tables, including first rows, where a shift of the whole table would
// show at once.
TEST(MagneticTables, TellingRowsExact) {
    scatt::set_magnetic_form();
    expect_row(scatt::magnetic_form(1), "MSC0", {0.2512f, 90.0296f, 0.3290f, 39.4021f, 0.4235f, 14.3222f, -0.0043f});
    // The negative sixth value is an exponent and belongs to the fit. The sum at zero cannot
    // reveal a lost sign there, so an exact comparison is needed.
    expect_row(scatt::magnetic_form(20), "MMN2", {0.4220f, 17.6840f, 0.5948f, 6.0050f, 0.0043f, -0.6090f, -0.0219f});
    expect_row(scatt::magnetic_form(26), "MFE2", {0.0263f, 34.9597f, 0.3668f, 15.9435f, 0.6188f, 5.5935f, -0.0119f});
    expect_row(scatt::magnetic_form(27), "MFE3", {0.3972f, 13.2442f, 0.6295f, 4.9034f, -0.0314f, 0.3496f, 0.0044f});
    expect_row(scatt::magnetic_form(59), "MCE2", {0.2953f, 17.6846f, 0.2923f, 6.7329f, 0.4313f, 5.3827f, -0.0194f});
    expect_row(scatt::magnetic_j2(1), "SC0", {10.8172f, 54.327f, 4.7353f, 14.847f, 0.6071f, 4.218f, 0.0011f});
    expect_row(scatt::magnetic_j2(27), "FE3", {1.3602f, 11.998f, 1.5188f, 5.003f, 0.4705f, 1.991f, 0.0038f});
    expect_row(scatt::magnetic_j2(37), "NI3", {1.1612f, 7.700f, 1.0027f, 3.263f, 0.2719f, 1.378f, 0.0025f});
    // Repeats the coefficients of NI3 in the row before. The two labels still need separate rows,
    // or the rows after them would no longer match <j0>.
    expect_row(scatt::magnetic_j2(38), "NI4", {1.1612f, 7.700f, 1.0027f, 3.263f, 0.2719f, 1.378f, 0.0025f});
    expect_row(scatt::magnetic_j4(1), "SC0", {1.3420f, 10.200f, 0.3837f, 3.079f, 0.0468f, 0.118f, -0.0328f});
    expect_row(scatt::magnetic_j4(27), "FE3", {-0.5507f, 11.493f, 0.2153f, 4.906f, 0.3468f, 1.523f, 0.0095f});
    expect_row(scatt::magnetic_j6(1), "CE2", {-0.1212f, 7.994f, -0.0639f, 4.024f, 0.1519f, 1.096f, 0.0078f});
    // Two large amplitudes nearly cancel here, 3.9459 against -3.9076, so a small slip in either
    // one would change the result strongly.
    expect_row(scatt::magnetic_j6(19), "TM3", {-0.0727f, 4.073f, 0.0243f, 0.689f, 3.9459f, 0.002f, -3.9076f});
}

TEST(MagneticTables, RowsGivenInFull) {
    scatt::set_magnetic_form();
    // The MN5 and PR3 rows are written out because the reference comparison further down skips
    // lines for these ions.
    expect_row(scatt::magnetic_form(23), "MMN5", {0.7405f, 5.07409f, 0.29237f, 11.66547f, -1.78834f, 0.00593f, 1.75568f});
    expect_row(scatt::magnetic_j2(23), "MN5", {-0.11904f, 6.59893f, -0.23941f, 10.73086f, 0.35048f, 1.49116f, 0.00776f});
    expect_row(scatt::magnetic_j4(23), "MN5", {0.19236f, 0.32487f, 1.67062f, 6.65663f, -1.82036f, 6.19424f, -0.04334f});
    expect_row(scatt::magnetic_form(97), "MPR3", {0.0504f, 24.9989f, 0.2572f, 12.0377f, 0.7142f, 5.0039f, -0.0219f});
    expect_row(scatt::magnetic_j2(97), "PR3", {0.8734f, 18.9876f, 1.5594f, 6.0872f, 0.8142f, 2.415f, 0.0111f});
    expect_row(scatt::magnetic_j4(97), "PR3", {-0.397f, 10.9919f, 0.0818f, 5.9897f, 0.3656f, 1.5021f, 0.011f});
    expect_row(scatt::magnetic_j6(39), "PR3", {-0.0224f, 7.9931f, -0.1202f, 3.9406f, 0.1299f, 0.8938f, 0.0051f});
    // Keys are row numbers, from 98 to 120: the part of the <j0> table that has no parallel rows.
    // MO1 and JO1 share their coefficients, as do the two JHO2 rows.
    const std::map<long, std::pair<const char*, coef7>> j0 = {
        {98, {"MO1", {0.115285f, 85.1973f, 0.556229f, 25.2522f, 0.332476f, 6.36207f, -0.00460676f}}},
        {99, {"MXX1", {0, 0, 0, 0, 0, 0, 0}}},
        {100, {"MXX2", {0, 0, 0, 0, 0, 0, 0}}},
        {101, {"JCE2", {0.031972f, 8.926222f, 0.265792f, 7.67851f, 0.682151f, 2.329783f, 0.020578f}}},
        {102, {"JCE3", {0.051183f, 6.115375f, 0.277738f, 7.952485f, 0.654079f, 2.287f, 0.016355f}}},
        {103, {"JPR3", {0.023288f, 0.582954f, 0.349391f, 5.601756f, 0.615363f, 1.932779f, 0.011454f}}},
        {104, {"JND2", {0.089354f, 2.282004f, 0.206157f, 1.708607f, 0.669916f, 2.297662f, 0.04839f}}},
        {105, {"JND3", {0.073287f, 4.412361f, 0.371485f, 4.019648f, 0.539459f, 1.557985f, 0.017335f}}},
        {106, {"JGD3", {0.060537f, 10.775218f, 0.271475f, 13.097898f, 0.665241f, 3.162837f, 0.001566f}}},
        {107, {"JTB2", {0.049801f, 18.734161f, 0.277437f, 10.084129f, 0.661194f, 2.745624f, 0.010774f}}},
        {108, {"JTB3", {0.049792f, 15.112189f, 0.270644f, 9.158312f, 0.679388f, 2.88026f, -0.000131f}}},
        {109, {"JDY2", {0.175586f, 5.938148f, 0.228867f, 11.464046f, 0.583298f, 2.167554f, 0.011186f}}},
        {110, {"JDY3", {0.1235f, 13.224f, 0.48813f, 4.6409f, 0.39431f, 1.7345f, -0.005998f}}},
        {111, {"JHO2", {0.023234f, 0.70324f, 0.270745f, 9.993475f, 0.677581f, 2.521403f, 0.027101f}}},
        {112, {"JHO2", {0.023234f, 0.70324f, 0.270745f, 9.993475f, 0.677581f, 2.521403f, 0.027101f}}},
        {113, {"JHO3", {0.043204f, 0.910121f, 0.279392f, 8.683387f, 0.668537f, 2.417518f, 0.008207f}}},
        {114, {"JER2", {0.037734f, 6.081446f, 0.256447f, 9.598846f, 0.679204f, 2.139296f, 0.025543f}}},
        {115, {"JER3", {0.038871f, 5.311772f, 0.259781f, 8.173226f, 0.678414f, 2.082836f, 0.022169f}}},
        {116, {"JTM2", {0.03767f, 4.455198f, 0.254184f, 9.151058f, 0.677308f, 2.021746f, 0.029718f}}},
        {117, {"JTM3", {0.028279f, 2.291633f, 0.265583f, 7.7767f, 0.67572f, 2.018924f, 0.029883f}}},
        {118, {"JYB3", {0.09238f, 2.046342f, 0.258408f, 7.471918f, 0.609716f, 1.913869f, 0.038824f}}},
        {119, {"JO1", {0.115285f, 85.1973f, 0.556229f, 25.2522f, 0.332476f, 6.36207f, -0.00460676f}}},
        {120, {"MRE6", {5.501f, 12.361f, -4.5f, 10.754f, 2.002f, -0.002f, -2.006f}}},
    };
    for (const auto& [n, r] : j0) expect_row(scatt::magnetic_form(n), r.first, r.second);
}

// Rows of the published tables against the reference package, to the digits
// printed there (four decimals; three for the exponents of <j2>, <j4>, <j6>).
TEST(MagneticTables, AgreesWithReferenceCoefficients) {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/scattering_tables/magnetic_reference.txt");
    // Stops at once if the fixture cannot be opened, instead of going on to report wrong counts.
    ASSERT_TRUE(in);
    scatt::set_magnetic_form();
    std::string line;
    int n = 0;
    // The next row number for each table. Lines of different tables may be mixed in the file, but
    // lines of one table must come in row order.
    std::map<std::string, long> next = {{"j0", 1}, {"j2", 1}, {"j4", 1}, {"j6", 1}};
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        std::string t, label, first;
        is >> t >> label >> first;
        // Advances before a line can be skipped, so a line without numbers still uses up its row.
        // Moving this after the skip would compare later lines with the wrong rows. The tag must
        // be one of the four above, as another would start at 0 and be read from <j6>.
        long row = next[t]++;
        const scatt::mag_ff_coeff_type& r = t == "j0"   ? scatt::magnetic_form(row)
                                          : t == "j2" ? scatt::magnetic_j2(row)
                                          : t == "j4" ? scatt::magnetic_j4(row)
                                                      : scatt::magnetic_j6(row);
        // Placed before the skip, so labels are checked even where no coefficients are compared.
        ASSERT_EQ(r.symbol.trimmed(), label) << line;
        if (first == "-") continue; // Mn5+ and Pr3+: later fits
        double v[7];
        // The first value has already been taken from the stream as text, to test it for "-". Only
        // the other six are still to be read.
        v[0] = std::stod(first);
        for (int k = 1; k < 7; ++k) is >> v[k];
        // A line with fewer than seven values leaves the stream failed and must not be compared
        // with uninitialised numbers.
        ASSERT_TRUE(is) << line;
        for (long k = 1; k <= 7; ++k) {
            // Half a unit of the last printed digit: 5e-5 for four decimals and 5e-4 for three.
            // Outside <j0>, the even positions hold the exponents with three decimals.
            double tol = (t != "j0" && k % 2 == 0) ? 5e-4 : 5e-5;
            // The extra factor of 1.001 leaves room for float rounding when a difference falls
            // exactly on half a digit.
            EXPECT_NEAR(r.coef(k), v[k - 1], tol * (1 + 1e-3)) << line << " coefficient " << k;
        }
        ++n;
    }
    // The counters end one past the last row, so 98 and 40 mean that 97 and 39 lines were read.
    EXPECT_EQ(next["j0"], 98);
    EXPECT_EQ(next["j6"], 40);
    // The four tables offer 330 rows, of which six are skipped, leaving 324 compared. A truncated
    // file would fail here.
    EXPECT_EQ(n, 97 + 97 + 97 + 39 - 6);
}

TEST(MagneticTables, FindingRowsByLabel) {
    scatt::set_magnetic_form();
    struct find_case { const char* label; long row; };
    // The search ignores trailing blanks but not case, and neither adds a missing letter nor cuts
    // a longer label: "MFE32" must not find MFE3. JHO2 returns the first of its two rows.
    const find_case cases[] = {{"MFE3", 27}, {"MFE3  ", 27}, {"JHO2", 111}, {"MO1", 98}, {"JO1", 119},
                               {"MRE6", 120}, {"MPR3", 97}, {"MSM3", 63}, {"JSM3", 0}, {"MF3", 0},
                               {"MFE32", 0}, {"mfe3", 0}, {"", 0}};
    for (const find_case& c : cases) {
        EXPECT_EQ(scatt::find_magnetic_form(c.label), c.row) << '"' << c.label << '"';
        // The flag must be cleared on success as well as raised on failure, since callers test it
        // after each search.
        EXPECT_EQ(scatt::err_scatt, c.row == 0) << '"' << c.label << '"';
    }
    // Parallel rows: MPR3 has <j2>, <j4> and <j6>; MPD1 has no <j6>; MO1 and the J rows only <j0>.
    long pr = scatt::find_magnetic_form("MPR3");
    // The row found in <j0> is used directly for <j2> and <j4>. For <j6> the offset comes off
    // first: 97 - 58 = 39.
    EXPECT_EQ(scatt::magnetic_j2(pr).symbol, "PR3");
    EXPECT_EQ(scatt::magnetic_j4(pr).symbol, "PR3");
    EXPECT_EQ(scatt::magnetic_j6(pr - scatt::magnetic_j6_offset).symbol, "PR3");
    // MPD1 is row 58, so the shifted number is 0 and no <j6> row exists. Readers have to test the
    // shifted number against 1 before using it.
    EXPECT_LT(scatt::find_magnetic_form("MPD1") - scatt::magnetic_j6_offset, 1);
    EXPECT_GT(scatt::find_magnetic_form("MO1"), scatt::n_magnetic_j2_rows);
    // The duplicate rows hold equal coefficients, so a search that stops at the first one loses
    // nothing.
    EXPECT_EQ(scatt::magnetic_form(111).coef, scatt::magnetic_form(112).coef);
    EXPECT_EQ(scatt::magnetic_form(98).coef, scatt::magnetic_form(119).coef);
}

TEST(MagneticLabels, LabelRules) {
    struct label_case { const char* species; const char* label; bool tabulated; };
    // Without a plus sign a default charge applies: 2 for Fe, V and Ni, 3 for Ce and Gd, so "Ce4"
    // still ends in 3. With a sign, the character before it decides, which turns "Fe+" into "MF3".
    // "Sm3+" gives JSM3, which has no row although MSM3 does.
    const label_case cases[] = {
        {"Fe3+", "MFE3  ", true}, {"Fe", "MFE2  ", true},  {"fe2+", "MFE2  ", true}, {"Mn5+", "MMN5  ", true},
        {"Re6+", "MRE6  ", true}, {"U3+", "MU3   ", true}, {"V", "MV2   ", true},    {"Ce", "JCE3  ", true},
        {"Ce3+", "JCE3  ", true}, {"Ce4", "JCE3  ", true}, {"Ce4+", "JCE4  ", false}, {"Sm3+", "JSM3  ", false},
        {"Eu3+", "JEU3  ", false}, {"Fe+", "MF3   ", false}, {"O1+", "MO1   ", true}, {"Ho2+", "JHO2  ", true},
        {"Ce+3", "JCE3  ", true}, {"Fe5+", "MFE5  ", false}, {"Ni", "MNI2  ", true},  {"Gd", "JGD3  ", true},
        {"Co 2+", "MCO2  ", true},
        // Chosen where the rule leaves it open: no character before the "+",
        // a comma or slash there, and labels too long for the result.
        {"+Fe", "M FE3 ", false}, {"Fe,+", "MFE3  ", true}, {"Fe/+", "MFE3  ", true},
        {"Fe3", "MFE32 ", false}, {"Abcdef", "MABCDE", false}, {"Ho12+", "JHO*  ", false},
    };
    for (const label_case& c : cases) {
        // The result is six characters wide. Longer texts are cut, as "Abcdef" is to "MABCDE", and
        // a charge of 12 becomes a star because it does not fit in one place.
        krsl_text_records::fstring<6> l = scatt::get_magnetic_form_factor(c.species);
        EXPECT_EQ(l.str(), c.label) << c.species;
        // A label without a row is still returned, so callers must look at the flag to learn
        // whether coefficients exist.
        EXPECT_EQ(scatt::err_scatt, !c.tabulated) << c.species;
        // The message has to quote the species as it was given, not the label made from it, so
        // that a user can find the entry.
        if (!c.tabulated) {
            EXPECT_NE(scatt::err_scatt_mess.view().find(c.species), std::string_view::npos) << scatt::err_scatt_mess.str();
        }
    }
    // The label needs no filled table; the reader never takes a shorter label's row.
    const krsl_test::scoped_table keep(scatt::magnetic_form, scatt::set_magnetic_form, scatt::remove_magnetic_form);
    // With the tables released, a tabulated label must still leave the flag clear, so the decision
    // cannot depend on a filled table.
    scatt::remove_magnetic_form();
    EXPECT_EQ(scatt::get_magnetic_form_factor("Fe3+").str(), "MFE3  ");
    EXPECT_FALSE(scatt::err_scatt);
    scatt::set_magnetic_form();
    // The last three searches chain both functions as a reader would. "MFE32" and "JSM3" find no
    // row, and "Ho2+" ends at row 111.
    EXPECT_EQ(scatt::find_magnetic_form(scatt::get_magnetic_form_factor("Fe3").view()), 0);
    EXPECT_EQ(scatt::find_magnetic_form(scatt::get_magnetic_form_factor("Sm3+").view()), 0);
    EXPECT_EQ(scatt::find_magnetic_form(scatt::get_magnetic_form_factor("Ho2+").view()), 111);
}

// The element of a label of the <j0> table; a text that is no label, or a
// label that names no element, gives none.
TEST(MagneticLabels, ElementOfALabel) {
    struct label_case { const char* label; const char* element; };
    // Case and surrounding blanks do not matter here, although the row search refuses "mfe3". The
    // leading M or J is not part of the element, so "MU3" gives U. MXX1 and MXX2 have rows but
    // name no element, and therefore give an empty result.
    const label_case cases[] = {
        {"MFE3", "Fe"}, {"mfe3", "Fe"}, {"  MFE3  ", "Fe"}, {"MU3", "U"}, {"MV0 ", "V"}, {"JHO2", "Ho"},
        {"MO1", "O"},   {"JO1", "O"},   {"MRE6", "Re"},     {"MAM7", "Am"},
        // no label of the table: a chemical species, nitrogen behind an M, a
        // label too long, the placeholders
        {"FE3+", ""},   {"MN3", ""},    {"MFE33", ""},      {"MXX1", ""}, {"MXX2", ""}, {"", ""},
    };
    for (const label_case& c : cases) EXPECT_EQ(scatt::magnetic_form_element(c.label), c.element) << c.label;
}
