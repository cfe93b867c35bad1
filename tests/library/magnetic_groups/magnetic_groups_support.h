// Helpers of the tests of krsl_magnetic_groups: the database module's state
// put back at the end of a test, the shipped database read once per test
// program, and text databases made from the shipped file with a change.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "library/test_support.h"
#include "magnetic_groups/KRSL_Magnetic_Groups.h"
#include "text_records/KRSL_Text_Records.h"

namespace mag_test {

namespace mag = krsl_magnetic_groups;

// The folder QUELMARK names for the shipped database (Databases/ below it).
inline const std::string shipped_quelmark = KRSL_QUELMARK_DIR;
inline std::string shipped_file() { return shipped_quelmark + "/Databases/magnetic_data.txt"; }

// Takes the database in place, its flag and the error pair aside for the
// scope: the test starts without a database, and what it loads is dropped
// when the scope ends.
class scoped_database {
public:
    scoped_database()
        : saved_(std::move(mag::magnetic_database)), loaded_(mag::database_loaded), err_(mag::err_magg),
          mess_(mag::err_magg_mess), mcif_(mag::mcif) {
        mag::magnetic_database = mag::magnetic_database_type{};
        mag::database_loaded = false;
    }
    ~scoped_database() {
        mag::magnetic_database = std::move(saved_);
        mag::database_loaded = loaded_;
        mag::err_magg = err_;
        mag::err_magg_mess = mess_;
        mag::mcif = mcif_;
    }
    scoped_database(const scoped_database&) = delete;
    scoped_database& operator=(const scoped_database&) = delete;

private:
    mag::magnetic_database_type saved_;
    bool loaded_;
    bool err_;
    krsl_text_records::fstring<256> mess_;
    bool mcif_;
};

// The shipped database as read_magnetic_data reads it, read once per process.
inline const mag::magnetic_database_type& shipped_database() {
    static const mag::magnetic_database_type db = [] {
        const scoped_database keep;
        const krsl_test::scoped_environment q("QUELMARK", shipped_quelmark);
        mag::read_magnetic_data();
        EXPECT_FALSE(mag::err_magg) << mag::err_magg_mess.trimmed();
        return mag::magnetic_database;
    }();
    return db;
}

// The shipped database in place for the scope (the state before put back).
class scoped_shipped_database : public scoped_database {
public:
    scoped_shipped_database() {
        mag::magnetic_database = shipped_database();
        mag::database_loaded = true;
    }
};

// The lines of the shipped file (without their line ends), read once.
inline const std::vector<std::string>& shipped_lines() {
    static const std::vector<std::string> lines = krsl_test::lines_of(krsl_test::slurp(shipped_file()));
    return lines;
}

// The index (from 0) of the first line of the block of group g in the
// shipped file (g = 1652: one past the last block).
inline std::size_t block_start(int g) {
    static const std::vector<std::size_t> starts = [] {
        const std::vector<std::string>& lines = shipped_lines();
        std::vector<std::size_t> v;
        // A block starts with its labels line: two integers, then the quoted BNS number label.
        for (std::size_t k = 72; k < lines.size(); ++k) {
            const std::vector<std::string> w = krsl_test::words(lines[k]);
            if (w.size() >= 10 && w[2].front() == '"') v.push_back(k);
        }
        v.push_back(lines.size());
        return v;
    }();
    return starts.at(static_cast<std::size_t>(g - 1));
}

// Writes the lines as Databases/magnetic_data.txt below the folder.
inline void write_database(const std::filesystem::path& folder, const std::vector<std::string>& lines,
                           bool last_line_end = true) {
    std::filesystem::create_directories(folder / "Databases");
    std::string text;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        text += lines[k];
        if (k + 1 < lines.size() || last_line_end) text += '\n';
    }
    krsl_test::spit(folder / "Databases" / "magnetic_data.txt", text);
}

// Reads the database of the folder (no database in place before); true
// when the read was complete.
inline bool read_from(const std::filesystem::path& folder) {
    const krsl_test::scoped_environment q("QUELMARK", folder.string());
    mag::deallocate_database();
    mag::read_magnetic_data();
    return !mag::err_magg && mag::database_loaded;
}

} // namespace mag_test
