// The reader of PIR_data.txt on small files of its own: records with and
// without free parameters, the table of values, the checks of every count,
// index and value with the file and the line, the ranges of the groups;
// the matrices rebuilt from the packed records and the arithmetic they use.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "pir/pir_mod.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

namespace pir = pir_data_module;
namespace ktr = krsl_text_records;

const std::string header = "h1\nh2\nh3\n";
// Sixteen integers make one 4 x 4 operator over a common denominator, the last number: here the
// unit rotation, no translation, denominator 1.
const std::string identity = "   1   0   0   0   0   1   0   0   0   0   1   0   0   0   0   1\n";

// P1 at k = (1/2, 0, 0), dimension 1: no translation lines.
std::string record_special(int r = 1, int group = 1, const std::string& value = " -1") {
    // After the two symbols the head gives dimension, type, arms, k-vector entries and operators.
    // The k line holds three numerators and their denominator, (1 0 0 2) for (1/2, 0, 0), then
    // three such groups of four for the parameters; a group of zeros, denominator included, means
    // the parameter is not used. The record takes four lines: head, k-vector, operator, matrix.
    return ktr::format("(i5,i4,a)", r, group, " \"P1        \" \"X1      \"  1  1  1  1  1") + "\n" +
           "  1  0  0  2  0  0  0  0  0  0  0  0  0  0  0  0\n" + identity + value + "\n";
}
// P1 at k = (a, 0, 0), dimension 2: a translation line per operator.
std::string record_line(int r = 2) {
    return ktr::format("(i5,i4,a)", r, 1, " \"P1        \" \"L1      \"  2  3  1  1  1") + "\n" +
           "  0  0  0  1  1  0  0  1  0  0  0  0  0  0  0  0\n" + identity + "  0  0  0  1\n 1 0 0 1\n";
}

// Every read overwrites the same PIR_data.txt and replaces the records held in the module's own
// variables, so a test sees the result of its latest read only.
class PirReader : public krsl_test::folder_test {
protected:
    // The folder goes in with its closing slash, as the file name is joined straight to it.
    bool read(const std::string& text) {
        krsl_test::spit(dir / "PIR_data.txt", text);
        return pir::pir_data_read(dir.string() + "/");
    }
    std::string message() const { return pir::err_pir_mess.trimmed(); }
};

// The numbers expected here follow from the two records: both belong to group 1, so its range is
// 1..2, and only the second has a free parameter.
TEST_F(PirReader, RecordsWithAndWithoutParameters) {
    ASSERT_TRUE(read(header + record_special() + record_line())) << message();
    EXPECT_EQ(pir::nrecords, 2);
    // The header lines count from 0, the records and their parts from 1.
    EXPECT_EQ(pir::header_lines[1], "h2");
    EXPECT_EQ(pir::kspecial(1), 1);
    EXPECT_EQ(pir::kspecial(2), 0);
    EXPECT_EQ(pir::irsymbol(2).trimmed(), "L1");
    EXPECT_EQ(pir::irdimension(2), 2);
    // The fourth number of the translation line of operator 1 in record 2, its denominator.
    EXPECT_EQ(pir::irtranslation(4, 1, 2), 1);
    // The packed matrix holds positions in the table of values, not the values: the stored -1
    // comes back as index 3. The pointer gives the place where the matrix of the operator starts.
    EXPECT_EQ(pir::irmatrix(pir::irmatrixpointer(1, 1)), 3);  // -1
    EXPECT_EQ(pir::spg_point(1, 1), 1);
    EXPECT_EQ(pir::spg_point(2, 1), 2);
    // A group without records starts one past the last record met so far, 3, and ends at 2, so a
    // loop from first to last does not run at all.
    EXPECT_EQ(pir::spg_point(1, 2), 3);
    EXPECT_EQ(pir::spg_point(2, 2), 2);  // no records: an empty range
    EXPECT_EQ(pir::spg_point(2, 230), 2);
    // A file of the header alone: every record array emptied.
    ASSERT_TRUE(read(header)) << message();
    // The records of the read before must not survive: the count drops from 2 to 0, and group 1
    // now ends at 0. The read itself succeeds, as an empty database is no error.
    EXPECT_EQ(pir::nrecords, 0);
    EXPECT_EQ(pir::spg_point(2, 1), 0);
}

TEST_F(PirReader, TableOfValues) {
    double x = 0.0;
    std::int8_t index = 9;
    // Mode 1 goes from index to value. The comparison is exact, so a change in the digits of entry
    // 9 shows up here.
    pir::pir_data_constant(1, index, x);
    EXPECT_EQ(x, -0.8660253882408142);
    x = 0.70712;
    // Mode 2 goes the other way, from value to index. The number has to be one the table knows:
    // 0.70712 is found at 10, the nearby 0.7 is not.
    pir::pir_data_constant(2, index, x);
    EXPECT_EQ(index, 10);
    // Two answers to the same unknown value: constant_index returns 0, which is no valid index,
    // while pir_data_constant ends the program with code 1. The exit check runs in a child
    // process, so the test goes on after it.
    EXPECT_EQ(pir::constant_index(0.7), 0);
    x = 0.7;
    EXPECT_EXIT(pir::pir_data_constant(2, index, x), ::testing::ExitedWithCode(1),
                "");
    ASSERT_TRUE(read(header + record_special(1, 1, " 0.70712"))) << message();
    EXPECT_EQ(pir::irmatrix(1), 10);
    EXPECT_FALSE(read(header + record_special(1, 1, " 0.7")));
    EXPECT_EQ(message(), ktr::trim(dir.string()) + "/PIR_data.txt, line 7: record 1: the matrix of operator 1: Error in "
                                                    "pir_data_constant: value of x not found.");
}

// Every count, index and value outside its limit is refused with the file
// and the line where the part of the record begins.
TEST_F(PirReader, RefusesWhatDoesNotFit) {
    struct row {
        std::string text;
        std::string expected;
    };
    const std::string f = dir.string() + "/PIR_data.txt";
    const std::vector<row> rows = {
        {"h1\nh2\n", f + ", line 3: the file ends within its three header lines"},
        {header + record_special(0), f + ", line 4: the record index 0 is outside 1..10294"},
        {header + record_special(10295), f + ", line 4: the record index 10295 is outside 1..10294"},
        {header + record_special(1) + record_special(1), f + ", line 8: the record index 1 was met before, at line 4"},
        {header + record_special(2), f + ": record 1 is missing; the last record is 2"},
        {header + record_special(1, 231), f + ", line 4: record 1: the space-group number is 231; the database takes 1 to 230"},
        {header + record_special(1, 2) + record_special(2, 1), f + ", line 8: record 2: space group 1 comes after space group 2"},
        {header + "    1   1 \"P1\" \"X1\" 49  1  1  1  1\n",
         f + ", line 4: record 1: the dimension is 49; the database takes 1 to 48"},
        {header + "    1   1 \"P1\" \"X1\"  1  1  1  1 49\n",
         f + ", line 4: record 1: the number of operators is 49; the database takes 1 to 48"},
        {header + "    1   1 \"P1\" \"X1\"  1  1  1 25  1\n",
         f + ", line 4: record 1: the number of k-vector entries is 25; the database takes 1 to 24"},
        {header + "    1   1 \"P1\" \"X1\"  1  4  1  1  1\n", f + ", line 4: record 1: the type is 4; the database takes 1 to 3"},
        {header + "    1   1 \"P1\" \"X1\"  1  1  1  1  1\n  1  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0\n",
         f + ", line 5: record 1: the denominator of a k-vector is 0"},
        {header + "    1   1 \"P1\" \"X1\"  1  1  1  1  1\n  1  0  0  2  1  0  0  0  0  0  0  0  0  0  0  0\n",
         f + ", line 5: record 1: the denominator of a parameter of a k-vector is 0"},
        {header + "    1   1 \"P1\" \"X1\"  1  1  1  1  1\n  1  0  0  200  0  0  0  0  0  0  0  0  0  0  0  0\n",
         f + ", line 5: record 1: a k-vector holds 200, outside -128..127"},
        {header + "    1   1 \"P1\" \"X1\"  1  1  1  1  1\n  1  0  0  2  0  0  0  0  0  0  0  0  0  0  0  0\n" +
             "   1   0   0   0   0   1   0   0   0   0   1   0   0   0   0   0\n 1\n",
         f + ", line 6: record 1: the denominator of operator 1 is not positive"},
        {header + record_line().substr(0, record_line().find("  0  0  0  1\n 1")) + "  0  0  0  0\n 1 0 0 1\n",
         f + ", line 7: record 2: the denominator of the translation of operator 1 is not positive"},
        {header + "    1   1 \"P1\" \"X1\"  1  1  1  1  1\n  1  0  0  2  0  0  0  0  0  0  0  0  0  0  0  0\n" + identity,
         f + ", line 7: record 1: the matrix of operator 1 (1 values) cannot be read"},
        {header + "    1   1 \"P1\" \"X1\"  1  1  1  1  1\n  1  0  0  2  0  x  0  0  0  0  0  0  0  0  0  0\n",
         f + ", line 5: record 1: the k-vectors cannot be read"},
        {header + "    1   1 \"P1\" \"X1\"  one\n", f + ", line 4: the head of a record cannot be read"},
    };
    for (const row& r : rows) {
        EXPECT_FALSE(read(r.text)) << r.text;
        EXPECT_EQ(message(), r.expected) << r.text;
        // A refusal leaves no records behind, even where a whole record was read before the fault,
        // as with the repeated index 1.
        EXPECT_EQ(pir::nrecords, 0);
    }
    // With no file to open there is no line to give, only the path, made of the folder and the
    // file name.
    EXPECT_FALSE(pir::pir_data_read(dir.string() + "/none/"));
    EXPECT_EQ(message(), "the database cannot be opened: " + dir.string() + "/none/PIR_data.txt");
}

// ---- matrices --------------------------------------------------------------------------------------

pir::rational_vector rv(int a, int b, int c, int d) {
    // The fourth component is the common denominator of the other three: rv(1, 0, 0, 2) is (1/2,
    // 0, 0).
    pir::rational_vector v;
    v(1) = a;
    v(2) = b;
    v(3) = c;
    v(4) = d;
    return v;
}

// The whole matrix is scaled by the denominator in (4, 4), so the unit rotation appears as d on
// the diagonal. With (1, 0, 0, 2) it is the identity followed by a shift of 1/2 along x.
pir::operator_matrix translation_op(int x, int y, int z, int d) {
    pir::operator_matrix m{};
    for (int i = 1; i <= 4; ++i) m(i, i) = d;
    m(1, 4) = x;
    m(2, 4) = y;
    m(3, 4) = z;
    return m;
}

TEST(PirArithmetic, RationalVectorsAndOperators) {
    pir::rational_vector c;
    // 1/2 + 1/2 gives 1 over denominator 1: the result is brought to lowest terms, so equal
    // vectors have equal components.
    pir::pir_data_vadd(rv(1, 0, 0, 2), rv(1, 0, 0, 2), c);
    EXPECT_EQ((std::vector<int>{c(1), c(2), c(3), c(4)}), (std::vector<int>{1, 0, 0, 1}));
    // (1/2, 1/2, 0) - (1/2, 0, 0) = (0, 1/2, 0), kept as 0 1 0 over 2.
    pir::pir_data_vsub(rv(1, 1, 0, 2), rv(1, 0, 0, 2), c);
    EXPECT_EQ((std::vector<int>{c(1), c(2), c(3), c(4)}), (std::vector<int>{0, 1, 0, 2}));
    // The matrix takes (x, y, z) to (y, -x, z). Applied to (2, 4, 6)/4 it gives (4, -2, 6)/4,
    // which reduces by 2 to (2, -1, 3)/2.
    pir::fixed_array2<int, 3, 3> m{};
    m(1, 2) = 1;
    m(2, 1) = -1;
    m(3, 3) = 1;
    pir::pir_data_vmlt(m, rv(2, 4, 6, 4), c);
    EXPECT_EQ((std::vector<int>{c(1), c(2), c(3), c(4)}), (std::vector<int>{2, -1, 3, 2}));
    std::vector<int> v{4, 6, 0, 2};
    // The common factor 2 is divided out of all four numbers; the zero among them does not disturb
    // it.
    pir::pir_data_factor(4, v);
    EXPECT_EQ(v, (std::vector<int>{2, 3, 0, 1}));
    v = {3, 5};
    pir::pir_data_factor(2, v);
    EXPECT_EQ(v, (std::vector<int>{3, 5}));
    // All zeros have no common factor to divide by, and must come back unchanged.
    v = {0, 0, 0};
    pir::pir_data_factor(3, v);
    EXPECT_EQ(v, (std::vector<int>{0, 0, 0}));
    pir::operator_matrix p;
    // The integer product has 4 on the diagonal and 2*1 + 1*2 = 4 as its x translation; reduced by
    // 4 it is the shift by one whole cell over denominator 1.
    pir::pir_data_opmlt(translation_op(1, 0, 0, 2), translation_op(1, 0, 0, 2), p);
    const pir::operator_matrix expected = translation_op(1, 0, 0, 1);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(p(i, j), expected(i, j)) << i << j;
}

class PirMatrices : public PirReader {};

TEST_F(PirMatrices, TranslationsOfTheLatticeAndTheStoredOperator) {
    // P1 at (1/2, 0, 0) with the matrix 1, and a C-centred record.
    const std::string c_record = "    3   5 \"C2        \" \"Y1      \"  1  1  1  1  1\n"
                                 "  0  0  0  1  0  0  0  0  0  0  0  0  0  0  0  0\n" + identity + " 1\n";
    // The indices must run 1, 2, 3 and the groups must not decrease, so the record of group 5 goes
    // last.
    ASSERT_TRUE(read(header + record_special(1, 1, " 1") + record_line() + c_record)) << message();
    ktr::array2<double> d("d", 1, 4, 1, 4);
    bool ok = false;
    // The message is a blank text of fixed width, and is trimmed before each comparison.
    std::string mess(132, ' ');
    // With no translation the phase is 1 and the stored matrix comes back as it is.
    pir::pir_data_get_irmatrix(1, {0, 0, 0}, translation_op(0, 0, 0, 1), d, 4, ok, mess);
    ASSERT_TRUE(ok);
    EXPECT_EQ(d(1, 1), 1.0);
    // The shift by one cell along x at k = (1/2, 0, 0) has the phase 2 pi * 1/2 = pi, so the
    // stored 1 turns into cos(pi) = -1.
    pir::pir_data_get_irmatrix(1, {0, 0, 0}, translation_op(1, 0, 0, 1), d, 4, ok, mess);
    ASSERT_TRUE(ok);
    EXPECT_NEAR(d(1, 1), -1.0, 1e-15);
    EXPECT_EQ(d(2, 2), 0.0);
    // (1/2, 1/2, 0) is a lattice vector of C, not of P.
    pir::pir_data_get_irmatrix(3, {0, 0, 0}, translation_op(1, 1, 0, 2), d, 4, ok, mess);
    EXPECT_TRUE(ok);
    pir::pir_data_get_irmatrix(1, {0, 0, 0}, translation_op(1, 1, 0, 2), d, 4, ok, mess);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ktr::trim(mess), "Error in pir_data_get_irmatrix: translational part of operator is invalid");
    // A line record: the phase block of k = (a, 0, 0) for the translation (1, 0, 0).
    pir::pir_data_get_irmatrix(2, {0.3, 0, 0}, translation_op(1, 0, 0, 1), d, 4, ok, mess);
    ASSERT_TRUE(ok);
    const double phi = 2.0 * M_PI * 0.3;
    EXPECT_NEAR(d(1, 1), std::cos(phi), 1e-14);
    EXPECT_NEAR(d(1, 2), std::sin(phi), 1e-14);
    EXPECT_NEAR(d(2, 1), -std::sin(phi), 1e-14);
    // Another rotation is no operator of P1.
    pir::operator_matrix inv = translation_op(0, 0, 0, 1);
    for (int i = 1; i <= 3; ++i) inv(i, i) = -1;
    pir::pir_data_get_irmatrix(1, {0, 0, 0}, inv, d, 4, ok, mess);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ktr::trim(mess), "Error in pir_data_get_irmatrix: operator not found");
    // A matrix smaller than the representation, and errors of the translation matrix.
    pir::pir_data_get_irmatrix(2, {0, 0, 0}, translation_op(0, 0, 0, 1), d, 1, ok, mess);
    EXPECT_FALSE(ok);
    // A denominator of 0 in the fourth component is reported as such; below, record 9 is asked of
    // a database of three.
    pir::pir_data_get_irmatrix_translation(1, {0, 0, 0}, rv(0, 0, 0, 0), d, 4, ok, mess);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ktr::trim(mess), "Error in pir_data_get_irmatrix_translation: invalid value of tvector(4)");
    pir::pir_data_get_irmatrix_translation(9, {0, 0, 0}, rv(0, 0, 0, 1), d, 4, ok, mess);
    EXPECT_EQ(ktr::trim(mess), "Error in pir_data_get_irmatrix_translation: invalid value of irnumber");
    // The unpackers stop the program on an index outside the database.
    pir::operator_matrix m;
    // Record 4 of three, then operator 2 of a record that has one. In the last call both indices
    // exist, and it is the size 1 that is too small for dimension 2. Unlike the calls above, these
    // have no flag to return.
    EXPECT_EXIT(pir::pir_data_unpack_operatormatrix(4, 1, m), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(pir::pir_data_unpack_operatormatrix(1, 2, m), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(pir::pir_data_unpack_irmatrix_pointoperator(2, 1, d, 1), ::testing::ExitedWithCode(1), "");
}

TEST_F(PirMatrices, MultiplicationTestAndComplexForm) {
    const std::string bad_letter = "    3   1 \"Q1        \" \"X1      \"  1  1  1  1  1\n"
                                   "  0  0  0  1  0  0  0  0  0  0  0  0  0  0  0  0\n" + identity + " 1\n";
    // A wrong matrix: the translation block of k = (1/2,0,0) with the matrix -1 passes,
    // a record claiming k = (1/4, 0, 0) with a real 1 x 1 block fails.
    const std::string wrong = "    4   1 \"P1        \" \"W1      \"  1  1  1  1  1\n"
                              "  1  0  0  4  0  0  0  0  0  0  0  0  0  0  0  0\n" + identity + " 1\n";
    // The read succeeds although the symbol Q1 begins with no lattice letter: the letter matters
    // only when the multiplication test needs the centring translations.
    ASSERT_TRUE(read(header + record_special(1, 1, " 1") + record_line() + bad_letter + wrong)) << message();
    bool ok = false;
    std::string mess(132, ' ');
    // Consistent: a shift by one cell is -1 and a shift by two is (-1)(-1) = 1, as the phase 2 pi
    // asks.
    pir::pir_data_test_multiplication_table(1, ok, mess);
    EXPECT_TRUE(ok);
    pir::pir_data_test_multiplication_table(2, ok, mess);
    EXPECT_TRUE(ok) << ktr::trim(mess);
    pir::pir_data_test_multiplication_table(3, ok, mess);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ktr::trim(mess), "Error in pir_data_get_test_multiplication_table:centering type not found");
    // At k = (1/4, 0, 0) two shifts along x have the phase pi, that is -1, and no real number
    // squares to -1; the record needs a block of 2 x 2.
    pir::pir_data_test_multiplication_table(4, ok, mess);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ktr::trim(mess), " Error in pir_data_test_multiplication_table: IR matrices do not have the same "
                               "multiplication table as the operators");
    // Complex forms: type 1 with one entry per arm is the unit matrix; type 3
    // of dimension 2 is (1/sqrt2) [[1, -i], [1, i]].
    ktr::array2<std::complex<double>> t("t", 1, 4, 1, 4), ti("ti", 1, 4, 1, 4);
    // Record 1 is of type 1 with one entry, so it is real already and needs no change of basis.
    pir::pir_data_get_transform2complex(1, t, ti, 4);
    EXPECT_EQ(t(1, 1), 1.0);
    pir::pir_data_get_transform2complex(2, t, ti, 4);
    const double s = 1.0 / std::sqrt(2.0);
    EXPECT_NEAR(std::abs(t(1, 1) - s), 0, 1e-15);
    EXPECT_NEAR(std::abs(t(1, 2) - std::complex<double>(0, -s)), 0, 1e-15);
    EXPECT_NEAR(std::abs(t(2, 1) - s), 0, 1e-15);
    EXPECT_NEAR(std::abs(t(2, 2) - std::complex<double>(0, s)), 0, 1e-15);
    // The inverse is the conjugate transpose, as the transform is unitary.
    EXPECT_EQ(ti(2, 1), std::conj(t(1, 2)));
}

} // namespace

namespace {

// The translations appended by the multiplication-table test are those of
// the record's lattice: k = (1/2, 0, 0) with a 1 x 1 real block is a
// representation of the P lattice, not of the F lattice, whose translation
// (1/2, 0, 1/2) would need the phase i.
TEST_F(PirMatrices, MultiplicationTestTakesTheTranslationsOfTheLattice) {
    const std::string f_record = "    2  22 \"F222      \" \"X1      \"  1  1  1  1  1\n"
                                 "  1  0  0  2  0  0  0  0  0  0  0  0  0  0  0  0\n" + identity + " 1\n";
    // The control case: same group and lattice, but at k = 0, where every translation has phase 1.
    // It passes, so the failure of record 2 comes from its k-vector and not from the centring.
    const std::string f_origin = "    3  22 \"F222      \" \"GM1     \"  1  1  1  1  1\n"
                                 "  0  0  0  1  0  0  0  0  0  0  0  0  0  0  0  0\n" + identity + " 1\n";
    ASSERT_TRUE(read(header + record_special(1, 1, " 1") + f_record + f_origin)) << message();
    bool ok = false;
    std::string mess(132, ' ');
    pir::pir_data_test_multiplication_table(1, ok, mess);
    EXPECT_TRUE(ok) << ktr::trim(mess);
    pir::pir_data_test_multiplication_table(2, ok, mess);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ktr::trim(mess), " Error in pir_data_test_multiplication_table: IR matrices do not have the same "
                               "multiplication table as the operators");
    pir::pir_data_test_multiplication_table(3, ok, mess);
    EXPECT_TRUE(ok) << ktr::trim(mess);
}

// Type 1 with two entries on a star of one arm (dimension 4, blocks of 2):
// T is block-diagonal with two blocks (1/sqrt2) [[1, -i], [1, i]].
TEST_F(PirMatrices, ComplexFormOfTwoEntriesOnOneArm) {
    // The head asks for two k-vector entries, hence two k lines; the matrix of the one operator
    // has 4 x 4 = 16 values.
    std::string rec = "    1   1 \"P1        \" \"Z1      \"  4  1  1  2  1\n"
                      "  0  0  0  1  0  0  0  0  0  0  0  0  0  0  0  0\n"
                      "  0  0  0  1  0  0  0  0  0  0  0  0  0  0  0  0\n" + identity +
                      " 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n";
    ASSERT_TRUE(read(header + rec)) << message();
    // Declared larger than the dimension 4, so the size handed over and the size of the
    // representation differ.
    ktr::array2<std::complex<double>> t("t", 1, 6, 1, 6), ti("ti", 1, 6, 1, 6);
    pir::pir_data_get_transform2complex(1, t, ti, 6);
    const double s = 1.0 / std::sqrt(2.0);
    const std::complex<double> block[2][2] = {{s, {0, -s}}, {s, {0, s}}};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            // Rows 1, 2 fall into block 0 and rows 3, 4 into block 1. For i = 4, j = 3 both are in
            // block 1 and the entry is block[1][0] = s; for i = 2, j = 3 the blocks differ and
            // zero is expected.
            const bool same_block = (i - 1) / 2 == (j - 1) / 2;
            const std::complex<double> want = same_block ? block[(i - 1) % 2][(j - 1) % 2] : 0.0;
            EXPECT_LT(std::abs(t(i, j) - want), 1e-15) << i << "," << j;
            EXPECT_EQ(ti(j, i), std::conj(t(i, j)));
        }
}

} // namespace
