// The writer of the database (PIR_data2.txt) on small records of its own:
// the header as read, the record heads, the k-vector lines of 24 values,
// the translation lines only for k-vectors with parameters, the matrix
// values and their lines of at most 80 characters cut before a blank; the
// file it writes reads back into the same records.  The unit form of the
// block for the input file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "pir/pir_mod.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

namespace pir = pir_data_module;
namespace ktr = krsl_text_records;

const std::string op_identity = "   1   0   0   0   0   1   0   0   0   0   1   0   0   0   0   1";

std::string entry_origin() { return "0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0"; }

// The file read: values written loosely (the writer's layout is not copied).
std::string input_file() {
    std::string t = "First header line\nsecond header\nthird\n";
    // 1: P1 at the origin, the 1 x 1 matrix 1.
    t += "1 1 \"P1\" \"GM1\" 1 1 1 1 1\n" + entry_origin() + "\n" + op_identity + "\n1.0\n";
    // 2: a k-vector with a parameter: the translation line; the values of the table.
    t += "2 1 \"P1\" \"LN1\" 2 3 1 1 1\n0 0 0 1 1 0 0 1 0 0 0 0 0 0 0 0\n" + op_identity + "\n0 0 0 1\n"
         "0.5 -0.25\n0.8660254 -1\n";
    // 3: a matrix whose text is 81 characters long.
    t += "3 1 \"P1\" \"CUT\" 4 1 1 1 1\n" + entry_origin() + "\n" + op_identity + "\n"
         ".5 .5 .5 .5  .5 .5 .5 -.5  0 0 0 0  0 0 0 0\n";
    // 4: twenty k-vector entries, the 20 x 20 unit matrix.
    t += "4 1 \"P1\" \"TWENTY\" 20 1 20 20 1\n";
    for (int e = 0; e < 20; ++e) t += entry_origin() + "\n";
    t += op_identity + "\n";
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 20; ++j) t += i == j ? " 1" : " 0";
        t += "\n";
    }
    return t;
}

class PirWriter : public krsl_test::folder_test {};

TEST_F(PirWriter, LayoutOfTheRecordsAndReadingBack) {
    krsl_test::spit(dir / "PIR_data.txt", input_file());
    ASSERT_TRUE(pir::pir_data_read(dir.string() + "/")) << pir::err_pir_mess.trimmed();
    ASSERT_EQ(pir::nrecords, 4);
    pir::pir_data_write(dir.string() + "/out_");
    const auto lines = krsl_test::lines_of(krsl_test::slurp(dir / "out_PIR_data2.txt"));
    const std::vector<std::string> head = {
        "First header line",
        "second header",
        "third",
        "    1   1 \"P1        \" \"GM1     \"  1  1  1  1  1",
        "  0  0  0  1  0  0  0  0  0  0  0  0  0  0  0  0",
        op_identity,
        " 1",
        "    2   1 \"P1        \" \"LN1     \"  2  3  1  1  1",
        "  0  0  0  1  1  0  0  1  0  0  0  0  0  0  0  0",
        op_identity,
        "  0  0  0  1",
        " 0.50000 -0.25000 0.86603 -1",
        "    3   1 \"P1        \" \"CUT     \"  4  1  1  1  1",
        "  0  0  0  1  0  0  0  0  0  0  0  0  0  0  0  0",
        op_identity,
        " 0.50000 0.50000 0.50000 0.50000 0.50000 0.50000 0.50000 -0.50000 0 0 0 0 0 0 0",
        " 0",
        "    4   1 \"P1        \" \"TWENTY  \" 20  1 20 20  1",
    };
    ASSERT_GE(lines.size(), head.size());
    for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(lines[i], head[i]) << "line " << i + 1;
    // 320 k-vector values: 13 lines of 24 and one of 8 (the second half
    // of the last entry), then the operator,
    // no translation line, and 800 characters of matrix in 10 lines of 80.
    std::size_t l = head.size();
    for (int i = 0; i < 13; ++i, ++l) EXPECT_EQ(lines[l].size(), 72u) << lines[l];
    EXPECT_EQ(lines[l++], "  0  0  0  0  0  0  0  0");
    EXPECT_EQ(lines[l++], op_identity);
    ASSERT_EQ(lines.size(), l + 10);
    for (int i = 0; i < 10; ++i, ++l) {
        EXPECT_EQ(lines[l].size(), 80u);
        EXPECT_EQ(lines[l][0], ' ');
        // Rows 2i+1 and 2i+2 of the unit matrix.
        EXPECT_EQ(lines[l].find('1'), static_cast<std::size_t>(4 * i + 1)) << lines[l];
        EXPECT_EQ(lines[l].rfind('1'), static_cast<std::size_t>(40 + 4 * i + 3)) << lines[l];
    }
    // The file reads back into the same records.
    const std::vector<std::int8_t> matrices(pir::irmatrix.data(), pir::irmatrix.data() + pir::irmatrix.size());
    std::filesystem::rename(dir / "out_PIR_data2.txt", dir / "PIR_data.txt");
    ASSERT_TRUE(pir::pir_data_read(dir.string() + "/")) << pir::err_pir_mess.trimmed();
    EXPECT_EQ(pir::nrecords, 4);
    EXPECT_EQ(pir::header_lines[0], "First header line");
    EXPECT_EQ(pir::irsymbol(4).trimmed(), "TWENTY");
    EXPECT_EQ(pir::kspecial(2), 0);
    EXPECT_EQ(pir::irtranslation(4, 1, 2), 1);
    ASSERT_EQ(pir::irmatrix.size(), static_cast<long>(matrices.size()));
    EXPECT_TRUE(std::equal(matrices.begin(), matrices.end(), pir::irmatrix.data()));
}

}  // namespace
