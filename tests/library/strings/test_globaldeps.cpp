// Folders and the date-and-time line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "strings/KRSL_GlobalDeps.h"
#include "library/test_support.h"

using namespace krsl_globaldeps;
namespace fs = std::filesystem;

// Tests the folder check and the date line, which can go to a string, to a numbered unit or to
// both. A fixed instant pins the exact layout, and the current time is then matched by pattern
// only. Output to a unit goes into a file in a scoped folder, and the unit is closed before the
// file is read back.
TEST(GlobalDeps, DirectoryExists) {
    const krsl_test::scoped_folder folder;
    const fs::path& dir = folder.dir;
    fs::create_directories(dir / "data");
    const std::string d = (dir / "data").string();
    EXPECT_TRUE(directory_exists(d));
    EXPECT_TRUE(directory_exists(d + "/"));
    EXPECT_TRUE(directory_exists(d + "   "));
    std::FILE* f = std::fopen((dir / "file").c_str(), "wb");
    std::fclose(f);
    EXPECT_FALSE(directory_exists((dir / "file").string()));
    EXPECT_FALSE(directory_exists((dir / "none").string()));
    EXPECT_FALSE(directory_exists("   "));
    EXPECT_FALSE(directory_exists(""));
    // Only the first 512 characters of the name are used.
    EXPECT_TRUE(directory_exists(d + "/" + std::string(600 - d.size(), ' ') + "ignored"));
}

TEST(GlobalDeps, DateTimeOfAGivenInstant) {
    krsl_platform::date_time_type t;
    t.year = 2024;
    t.month = 3;
    t.day = 5;
    t.hour = 9;
    t.minute = 4;
    t.second = 7;
    t.millisecond = 250;
    // The question marks show that the rest of the line is blanked: any left over would survive
    // the trim and break the comparison.
    std::string line(60, '?');
    write_date_time(t, std::nullopt, line);
    EXPECT_EQ(krsl_text_records::trim(line), "#   Date: 05/03/2024  Time: 09:04:07.250");
    EXPECT_EQ(line.size(), 60u);
    // Twelve characters hold the text just as far as the day, so the line is cut without a failure
    // and keeps its length.
    std::string shortl(12, ' ');
    write_date_time(t, std::nullopt, shortl);
    EXPECT_EQ(shortl, "#   Date: 05");

    const krsl_test::scoped_folder folder;
    const fs::path p = folder.path("date.txt");
    ASSERT_EQ(krsl_text_records::open_unit(20, p.string(), "replace"), 0);
    // A value below 100 shows that milliseconds are padded with zeros to three digits, 5 becoming
    // 005.
    t.millisecond = 5;
    write_date_time(t, 20, nullptr);
    krsl_text_records::close_unit(20);
    std::FILE* f = std::fopen(p.c_str(), "rb");
    char b[200] = {};
    const std::size_t n = std::fread(b, 1, sizeof b - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(b, n), "\n => Date: 05/03/2024  Time: 09:04:07.005\n");
}

TEST(GlobalDeps, DateTimeNowOnUnitAndLine) {
    const krsl_test::scoped_folder folder;
    const fs::path p = folder.path("now.txt");
    ASSERT_EQ(krsl_text_records::open_unit(20, p.string(), "replace"), 0);
    std::string line(50, ' ');
    write_date_time(20, line);
    krsl_text_records::close_unit(20);
    const std::regex form(R"(#   Date: (\d\d)/(\d\d)/(\d{4})  Time: (\d\d):(\d\d):(\d\d)\.(\d{3}))");
    std::smatch m;
    const std::string l = krsl_text_records::trim(line);
    ASSERT_TRUE(std::regex_match(l, m, form)) << l;
    EXPECT_GE(std::stoi(m[3]), 2024);
    // The second field is the month, so day and month in the wrong order would fail here on days
    // after the 12th.
    EXPECT_LE(std::stoi(m[2]), 12);
    std::FILE* f = std::fopen(p.c_str(), "rb");
    char b[200] = {};
    const std::size_t n = std::fread(b, 1, sizeof b - 1, f);
    std::fclose(f);
    // Both show the same instant.
    EXPECT_EQ(std::string(b, n), "\n => " + l.substr(4) + "\n");
    // The full text takes exactly 40 characters, so this length holds it without cutting or
    // padding.
    krsl_text_records::fstring<40> fl;
    write_date_time(fl);
    EXPECT_EQ(fl.str().substr(0, 10), "#   Date: ");
}
