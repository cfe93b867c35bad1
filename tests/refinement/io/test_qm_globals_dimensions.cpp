// The dimension file: where it is found, how its lines are read, and how bad
// entries fall back to the standard values; the tab cleaning of text lines.
#include <gtest/gtest.h>

#include <filesystem>

#include "model/QM_Globals.h"
#include "io/QM_Init.h"
#include "refinement/test_refinement_support.h"

namespace qp = quelmark_params;
using quelmark_test::run_folder_test;

namespace {

class Dimensions : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        quelmark_env.unset();
        qp::def_system = "LIN";
        qp::maxpoint = qp::maxreflx = qp::maxparam = qp::maxoverl = -1;
        catch_messages();
    }
    std::vector<int> sizes() const { return {qp::maxpoint, qp::maxreflx, qp::maxparam, qp::maxoverl}; }
    static std::vector<int> standard() { return {80000, 25000, 500, 9000}; }
    krsl_test::scoped_environment quelmark_env{"QUELMARK"}; // put back after the test
};

TEST_F(Dimensions, NoFileAnywhereGivesTheStandardValuesSilently) {
    quelmark_init::read_dimensions();
    EXPECT_EQ(sizes(), standard());
    EXPECT_TRUE(qp::quelmark_dir.blank());
    EXPECT_TRUE(messages().empty());
}

TEST_F(Dimensions, ValuesOfEachLine) {
    struct row {
        std::string file;
        std::vector<int> sizes;
        std::vector<std::string> warnings;
    };
    const row rows[] = {
        {"MaxPOINT = 120000 ! points\nMaxREFLX = 30000 ! refl\nMaxPARAM = 800 !\nMaxOVERL = 10000 ! over\n",
         {120000, 30000, 800, 10000},
         {}},
        // Without "!", the value runs to the end of the line.
        {"MaxPOINT = 120000\nMaxREFLX=30000\nMaxPARAM = 800   \nMaxOVERL = 10000\n", {120000, 30000, 800, 10000}, {}},
        // Without "=", the value is the text from the start of the line; the first item counts.
        {"   40000 ! no equals sign\nMaxREFLX = 30000 2 ! two items\nMaxPARAM = 800\nMaxOVERL = 10000\n",
         {40000, 30000, 800, 10000},
         {}},
        // Letters instead of digits, an empty value, a real number: warnings and standard values.
        {"MaxPOINT = 120000 !\nMaxREFLX = abc !\nMaxPARAM = !\nMaxOVERL = 12.5 !\n",
         {120000, 25000, 500, 9000},
         {"=>       WARNING: error reading MaxREFLX  in file quelmark.dim",
          " =>                   Standard value MaxREFLX = 25000 adopted",
          "=>       WARNING: error reading MaxPARAM  in file quelmark.dim",
          " =>                   Standard value MaxPARAM = 500 adopted",
          "=>       WARNING: error reading MaxOVERL  in file quelmark.dim",
          " =>                   Standard value MaxOVERL = 9000 adopted"}},
        // A name without a value (no "=", no "!") cannot be read.
        {"MaxPOINT 120000\nMaxREFLX = 30000\nMaxPARAM = 800\nMaxOVERL = 10000\n",
         {80000, 30000, 800, 10000},
         {"=>       WARNING: error reading MaxPOINT in file quelmark.dim",
          " =>                   Standard value MaxPOINT = 80000 adopted"}},
        // A file that ends early: the missing lines fall back with their warnings.
        {"MaxPOINT = 1000 !\nMaxREFLX = 2000 !\n",
         {1000, 2000, 500, 9000},
         {"=>       WARNING: error reading MaxPARAM  in file quelmark.dim",
          " =>                   Standard value MaxPARAM = 500 adopted",
          "=>       WARNING: error reading MaxOVERL  in file quelmark.dim",
          " =>                   Standard value MaxOVERL = 9000 adopted"}},
        // Zero values pass unchanged (they give empty arrays).
        {"MaxPOINT = 0 !\nMaxREFLX = 0 !\nMaxPARAM = 0\nMaxOVERL = 1\nmore lines are not read\n", {0, 0, 0, 1}, {}},
        // A negative value is refused with the file and the line: the least
        // int of MaxPOINT made MaxPOINT less one run past the range of an int.
        {"MaxPOINT = -2147483648 !\nMaxREFLX = -5 !\nMaxPARAM = 0\nMaxOVERL = -1\n",
         {80000, 25000, 0, 9000},
         {"=>       WARNING: quelmark.dim, line 1: MaxPOINT = -2147483648 is negative",
          " =>                   Standard value MaxPOINT = 80000 adopted",
          "=>       WARNING: quelmark.dim, line 2: MaxREFLX = -5 is negative",
          " =>                   Standard value MaxREFLX = 25000 adopted",
          "=>       WARNING: quelmark.dim, line 4: MaxOVERL = -1 is negative",
          " =>                   Standard value MaxOVERL = 9000 adopted"}},
        // A value above its limit is refused with the file, the line and the limit.
        {"MaxPOINT = 1000 !\nMaxREFLX = 2000 !\nMaxPARAM = 20000 !\nMaxOVERL = 9999999999 !\n",
         {1000, 2000, 500, 9000},
         {"=>       WARNING: quelmark.dim, line 3: MaxPARAM = 20000 is above its limit 10000",
          " =>                   Standard value MaxPARAM = 500 adopted",
          "=>       WARNING: error reading MaxOVERL  in file quelmark.dim",
          " =>                   Standard value MaxOVERL = 9000 adopted"}},
        // A null value of free form (a lone comma, a slash, "2*") gives no
        // value: warnings and the standard value, never a silent zero.
        {"MaxPOINT = , !\nMaxREFLX = / !\nMaxPARAM = 2* !\nMaxOVERL = ,7 !\n",
         {80000, 25000, 500, 9000},
         {"=>       WARNING: error reading MaxPOINT in file quelmark.dim",
          " =>                   Standard value MaxPOINT = 80000 adopted",
          "=>       WARNING: error reading MaxREFLX  in file quelmark.dim",
          " =>                   Standard value MaxREFLX = 25000 adopted",
          "=>       WARNING: error reading MaxPARAM  in file quelmark.dim",
          " =>                   Standard value MaxPARAM = 500 adopted",
          "=>       WARNING: error reading MaxOVERL  in file quelmark.dim",
          " =>                   Standard value MaxOVERL = 9000 adopted"}},
        // An "=" inside the comment is part of the comment.
        {"   40000 ! points = profile points\nMaxREFLX = 30000 ! a = b\nMaxPARAM 800 ! no = before\nMaxOVERL = 10 !\n",
         {40000, 30000, 500, 10},
         {"=>       WARNING: error reading MaxPARAM  in file quelmark.dim",
          " =>                   Standard value MaxPARAM = 500 adopted"}},
        // Only the first 80 characters of a line count.
        {std::string(79, ' ') + "12345\nMaxREFLX = 2000\nMaxPARAM = 3\nMaxOVERL = 4\n",
         {1, 2000, 3, 4},
         {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.file);
        catch_messages();
        write("quelmark.dim", r.file);
        quelmark_init::read_dimensions();
        EXPECT_EQ(sizes(), r.sizes);
        EXPECT_EQ(messages(), r.warnings);
    }
}

TEST_F(Dimensions, InstallationFolderAndItsSeparator) {
    std::filesystem::create_directory(dir / "inst");
    write("inst/quelmark.dim", "MaxPOINT = 7 !\nMaxREFLX = 8 !\nMaxPARAM = 9 !\nMaxOVERL = 10 !\n");
    const std::string inst = path("inst");
    quelmark_env.set(inst);
    quelmark_init::read_dimensions();
    EXPECT_EQ(qp::quelmark_dir.trimmed(), inst + "/");
    EXPECT_EQ(sizes(), (std::vector<int>{7, 8, 9, 10}));

    quelmark_env.set(inst + "/"); // no second separator
    quelmark_init::read_dimensions();
    EXPECT_EQ(qp::quelmark_dir.trimmed(), inst + "/");

    qp::def_system = "WIN";
    quelmark_env.set("C:\\Quelmark");
    quelmark_init::read_dimensions();
    EXPECT_EQ(qp::quelmark_dir.trimmed(), "C:\\Quelmark\\");
    qp::def_system = "XYZ"; // no separator is known for another system
    quelmark_init::read_dimensions();
    EXPECT_EQ(qp::quelmark_dir.trimmed(), "C:\\Quelmark");

    // A file of the working folder comes first.
    qp::def_system = "LIN";
    quelmark_env.set(inst);
    write("quelmark.dim", "MaxPOINT = 1 !\nMaxREFLX = 2 !\nMaxPARAM = 3 !\nMaxOVERL = 4 !\n");
    quelmark_init::read_dimensions();
    EXPECT_EQ(sizes(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(messages().empty());
}

TEST_F(Dimensions, FileThatCannotBeOpenedGivesTheStandardDimensions) {
    // A file connected to another unit cannot be opened again.
    write("quelmark.dim", "MaxPOINT = 7 !\n");
    ASSERT_EQ(krsl_text_records::open_unit(50, "quelmark.dim", "old"), 0);
    quelmark_init::read_dimensions();
    EXPECT_EQ(sizes(), standard());
    EXPECT_EQ(messages(), (std::vector<std::string>{"=>       WARNING: error opening file quelmark.dim",
                                                    " =>                   Standard dimensions are adopted"}));
}

TEST(TabCleaning, TabsBecomeBlanksAndTheTextMovesLeft) {
    struct row {
        std::string in, out;
    };
    const row rows[] = {
        {"", ""},
        {"     ", "     "},
        {"\t\tNPATT 2", "NPATT 2  "},
        {"a\tb  c", "a b  c"},       // one blank per tab, runs of blanks kept
        {"  x\t", "x   "},           // a last tab becomes a blank
    };
    for (const row& r : rows) EXPECT_EQ(qp::adjl_tab(r.in), r.out) << "[" << r.in << "]";
}

} // namespace
