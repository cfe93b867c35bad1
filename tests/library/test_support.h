// Helpers shared by the test programs: whole files as bytes, words of a text,
// and a fixture that gives each test a folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace krsl_test {

// The bytes of a file; "<missing>" when it cannot be opened.
inline std::string slurp(const std::filesystem::path& p) {
    std::string s;
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return "<missing>";
    char b[65536];
    std::size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
    std::fclose(f);
    return s;
}

// Writes the bytes to a file, replacing it.
inline void spit(const std::filesystem::path& p, std::string_view bytes) {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr) << p;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size()) << p;
    std::fclose(f);
}

// The blank-separated words of a text.
inline std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> v;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ') ++j;
        if (j > i) v.emplace_back(text.substr(i, j - i));
        i = j;
    }
    return v;
}

// Each test works in a folder of its own, named after the process, the test
// suite and the test (tests of one program may run at the same time in other
// processes), removed at the end.
class folder_test : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("krsl_" + std::string(info->test_suite_name()) + "_" + std::to_string(::getpid()) + "_" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(std::string_view name) const { return (dir / name).string(); }
    // Writes a file of the folder and returns its path.
    std::string write(std::string_view name, std::string_view content) const {
        const std::string p = path(name);
        spit(p, content);
        return p;
    }
    // The path of a file in subfolders of the folder, made so that the path
    // has at least min_length characters (for messages that name long paths).
    std::string long_path(std::string_view name, std::size_t min_length) const {
        std::filesystem::path p = dir;
        for (int k = 1; (p / name).string().size() < min_length; ++k)
            p /= "subfolder_" + std::to_string(k) + "_of_a_path_that_is_long_enough_to_overflow_a_message";
        std::filesystem::create_directories(p);
        return (p / name).string();
    }
    std::filesystem::path dir;
};

} // namespace krsl_test
