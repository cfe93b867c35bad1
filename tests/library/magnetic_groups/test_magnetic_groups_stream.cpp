// The stream copy magnetic_data.bin: text, stream and text again give the
// same database; the bytes of the file; a missing or short file and a bad
// count refused, leaving the database in place as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "library/magnetic_groups/magnetic_groups_support.h"

namespace {

namespace mag = krsl_magnetic_groups;
namespace ktr = krsl_text_records;
using mag::msg_setting;

// The working folder for the scope.
class scoped_working_folder {
public:
    explicit scoped_working_folder(const std::filesystem::path& p) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(p);
    }
    ~scoped_working_folder() { std::filesystem::current_path(saved_); }
    scoped_working_folder(const scoped_working_folder&) = delete;
    scoped_working_folder& operator=(const scoped_working_folder&) = delete;

private:
    std::filesystem::path saved_;
};

class MagneticStream : public krsl_test::folder_test {
protected:
    std::string stream_path() const { return path("magnetic_data.bin"); }
    const mag_test::scoped_database keep;
};

std::int32_t int_at(const std::string& bytes, std::size_t k) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[k + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(v);
}

void put_int_at(std::string& bytes, std::size_t k, std::int32_t v) {
    for (int i = 0; i < 4; ++i) bytes[k + static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff);
}

// The bytes of one setting of a group in the file.
std::size_t setting_bytes(msg_setting s, int g) {
    const mag::msg_setting_block_type& b = mag::setting_block(s, g);
    std::size_t n = 12 + 24 * static_cast<std::size_t>(b.operator_count) + 16 * static_cast<std::size_t>(b.lattice_vector_count);
    for (int w = 1; w <= b.site_count; ++w)
        n += 9 + 88 * static_cast<std::size_t>(mag::group_wyckoff_site(s, w, g).pos_count);
    return n;
}

TEST_F(MagneticStream, TextStreamAndTextAgainGiveTheSameDatabase) {
    const scoped_working_folder here(dir);
    const mag::magnetic_database_type& shipped = mag_test::shipped_database();
    mag::magnetic_database = shipped;
    mag::database_loaded = true;
    mag::write_magnetic_binary();
    ASSERT_FALSE(mag::err_magg) << mag::err_magg_mess.trimmed();
    // With the database in place the unified symbols stay.
    mag::read_magnetic_binary();
    ASSERT_FALSE(mag::err_magg) << mag::err_magg_mess.trimmed();
    EXPECT_TRUE(mag::same_database(mag::magnetic_database, shipped));
    // Without one, the stream gives everything but the unified symbols.
    mag::deallocate_database();
    mag::read_magnetic_binary();
    ASSERT_FALSE(mag::err_magg) << mag::err_magg_mess.trimmed();
    ASSERT_TRUE(mag::database_loaded);
    EXPECT_TRUE(mag::same_database(mag::magnetic_database, shipped, false));
    EXPECT_FALSE(mag::same_database(mag::magnetic_database, shipped));
    EXPECT_TRUE(mag::spacegroup_label_unified(1).blank());
    // And the text file again.
    const krsl_test::scoped_environment q("QUELMARK", mag_test::shipped_quelmark);
    mag::deallocate_database();
    mag::read_magnetic_data();
    EXPECT_TRUE(mag::same_database(mag::magnetic_database, shipped));
}

TEST_F(MagneticStream, BytesOfTheFile) {
    const scoped_working_folder here(dir);
    mag::magnetic_database = mag_test::shipped_database();
    mag::database_loaded = true;
    mag::write_magnetic_binary();
    ASSERT_FALSE(mag::err_magg);
    const std::string bytes = krsl_test::slurp(stream_path());
    // The head: 72 point operators of 58 bytes, the first "1" and its label.
    EXPECT_EQ(int_at(bytes, 0), 1);
    EXPECT_EQ(bytes.substr(4, 8), "1       ");
    EXPECT_EQ(bytes.substr(12, 10), "x,y,z     ");
    EXPECT_EQ(int_at(bytes, 58), 2);
    EXPECT_EQ(int_at(bytes, 48 * 58), 1);  // the hexagonal table starts again at 1
    std::size_t size = 4176;
    for (int g = 1; g <= 1651; ++g) {
        size += 76 + setting_bytes(msg_setting::bns, g);
        if (mag::magtype(g) == 4) size += 52 + setting_bytes(msg_setting::og, g);
    }
    EXPECT_EQ(bytes.size(), size);
    // Group 1: labels, type 1, one operator (point operator 1, translation 0/1, +1).
    EXPECT_EQ(int_at(bytes, 4176), 1);
    EXPECT_EQ(bytes.substr(4184, 12), "1.1         ");
    EXPECT_EQ(bytes.substr(4196, 14), "P1            ");
    EXPECT_EQ(int_at(bytes, 4248), 1);
    EXPECT_EQ(int_at(bytes, 4252), 1);
    EXPECT_EQ(int_at(bytes, 4256), 1);
    EXPECT_EQ(int_at(bytes, 4272), 1);
}

// The bytes of a group block, its labels to the labels of the next group.
std::size_t block_bytes(const std::string& bytes, int g) {
    auto start = [&](int k) {
        const std::string label = ktr::padded(mag::nlabel_bns(k).view(), 12) + mag::spacegroup_label_bns(k).str();
        const std::size_t at = bytes.find(label);
        EXPECT_NE(at, std::string::npos) << k;
        EXPECT_EQ(bytes.find(label, at + 1), std::string::npos) << k;
        return at;
    };
    return start(g + 1) - start(g);
}

// A group of type 1 with 48 operators, 4 lattice vectors and one site of 48
// positions takes 72 + 4 + 4 + 48 x 24 + 4 + 4 x 16 + 4 + 9 + 48 x 88 =
// 5537 bytes: Im-3m (229.140) with its sites after the first left out.
TEST_F(MagneticStream, BytesOfAGroupWithOneSite) {
    const scoped_working_folder here(dir);
    const mag::magnetic_database_type& shipped = mag_test::shipped_database();
    mag::magnetic_database = shipped;
    mag::database_loaded = true;
    const int g = mag::find_magnetic_group("229.140");
    ASSERT_GT(g, 0);
    std::vector<std::string> lines = mag_test::shipped_lines();
    const std::size_t b = mag_test::block_start(g);
    // Labels, type, 48 operators over 12 lines, 4 lattice vectors on one.
    ASSERT_EQ(lines[b + 2], "48");
    ASSERT_EQ(lines[b + 15], "4");
    const std::size_t sites = b + 17;
    ASSERT_EQ(lines[sites], "12");
    ASSERT_EQ(lines[sites + 1], "48 96 \"l\"");
    lines[sites] = "1";
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(sites + 2 + 48),
                lines.begin() + static_cast<std::ptrdiff_t>(mag_test::block_start(g + 1)));
    mag_test::write_database(dir / "quelmark", lines);
    ASSERT_TRUE(mag_test::read_from(dir / "quelmark")) << mag::err_magg_mess.trimmed();
    const mag::msg_setting_block_type& block = mag::setting_block(msg_setting::bns, g);
    EXPECT_EQ(mag::magtype(g), 1);
    EXPECT_EQ(block.operator_count, 48);
    EXPECT_EQ(block.lattice_vector_count, 4);
    ASSERT_EQ(block.site_count, 1);
    EXPECT_EQ(mag::wyckoff_pos_count(1, g), 48);
    mag::write_magnetic_binary();
    ASSERT_FALSE(mag::err_magg) << mag::err_magg_mess.trimmed();
    EXPECT_EQ(block_bytes(krsl_test::slurp(stream_path()), g), 5537u);
}

// The message of a file that ends one byte short: the positions of the last
// site of group 1651.
std::string last_block_short(std::size_t size) {
    const msg_setting s = mag::magtype(1651) == 4 ? msg_setting::og : msg_setting::bns;
    const int w = mag::setting_block(s, 1651).site_count;
    const int p = mag::group_wyckoff_site(s, w, 1651).pos_count;
    return "magnetic_data.bin, byte " + std::to_string(size - 88 * static_cast<std::size_t>(p)) +
           ": The file ends within the positions of " + (s == msg_setting::og ? "OG" : "BNS") + " Wyckoff site " +
           std::to_string(w) + " for MSG = 1651";
}

TEST_F(MagneticStream, MissingShortAndBadFilesAreRefused) {
    const scoped_working_folder here(dir);
    const mag::magnetic_database_type& shipped = mag_test::shipped_database();
    mag::read_magnetic_binary();
    EXPECT_TRUE(mag::err_magg);
    EXPECT_EQ(mag::err_magg_mess.trimmed(), "Error opening the stream file: magnetic_data.bin");
    EXPECT_FALSE(mag::database_loaded);
    mag::write_magnetic_binary();
    EXPECT_EQ(mag::err_magg_mess.trimmed(), "No magnetic database is loaded: magnetic_data.bin is not written");
    EXPECT_FALSE(std::filesystem::exists(stream_path()));

    mag::magnetic_database = shipped;
    mag::database_loaded = true;
    mag::write_magnetic_binary();
    ASSERT_FALSE(mag::err_magg);
    const std::string good = krsl_test::slurp(stream_path());
    struct bad_file {
        std::size_t cut;       // the file cut to this many bytes (0: whole)
        std::size_t at;        // an integer changed at this offset
        std::int32_t value;
        const char* message;
    };
    const bad_file cases[] = {
        {4000, 0, 0, "magnetic_data.bin, byte 3944: the file ends within the point operators"},
        {4200, 0, 0, "magnetic_data.bin, byte 4176: The file ends within the labels for MSG =    1"},
        {4254, 0, 0, "magnetic_data.bin, byte 4252: The file ends before the BNS operator count for MSG =    1"},
        {4260, 0, 0, "magnetic_data.bin, byte 4256: The file ends within the BNS operators for MSG =    1"},
        {good.size() - 1, 0, 0, ""},
        {0, 4252, 97, "magnetic_data.bin, byte 4252: BNS operator count = 97 outside 0..96 for MSG =    1"},
        {0, 4252, -3, "magnetic_data.bin, byte 4252: BNS operator count = -3 outside 0..96 for MSG =    1"},
        {0, 4256, 49, "magnetic_data.bin, byte 4256: Point operator 49 of BNS operator 1 outside 1..48 for MSG =    1"},
        {0, 4272, 0, "magnetic_data.bin, byte 4256: Translation denominator 0 of BNS operator 1 for MSG =    1"},
        {0, 4280, 7, "magnetic_data.bin, byte 4280: BNS lattice-vector count = 7 outside 0..6 for MSG =    1"},
        {0, 4332, 28, "magnetic_data.bin, byte 4332: BNS Wyckoff site count = 28 outside 0..27 for MSG =    1"},
        {0, 4336, 97, "magnetic_data.bin, byte 4336: Position count of BNS Wyckoff site 1 = 97 outside 0..96 for MSG =    1"},
    };
    for (const bad_file& c : cases) {
        std::string bytes = good;
        if (c.cut) bytes.resize(c.cut);
        if (c.at) put_int_at(bytes, c.at, c.value);
        krsl_test::spit(stream_path(), bytes);
        // A database in place stays as it was when the read fails.
        mag::magnetic_database = shipped;
        mag::database_loaded = true;
        mag::read_magnetic_binary();
        EXPECT_TRUE(mag::err_magg) << c.message;
        EXPECT_EQ(mag::err_magg_mess.trimmed(), c.message[0] ? std::string(c.message) : last_block_short(good.size()));
        EXPECT_TRUE(mag::database_loaded);
        EXPECT_TRUE(mag::same_database(mag::magnetic_database, shipped));
    }
    // The file cannot be written: a folder takes its name.
    std::filesystem::remove(stream_path());
    std::filesystem::create_directory(stream_path());
    mag::write_magnetic_binary();
    EXPECT_TRUE(mag::err_magg);
    EXPECT_EQ(mag::err_magg_mess.trimmed(), "Error opening magnetic_data.bin for writing");
}

} // namespace
