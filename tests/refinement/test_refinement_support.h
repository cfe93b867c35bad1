// Helpers of the refinement program's tests: a folder of its own that is
// also the working folder (the program names its files relative to it), and
// the message lines of the program caught in a file.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../library/test_support.h"
#include "KRSL_Text_Records.h"
#include "QM_InOut.h"

namespace quelmark_test {

// The lines of a text (a last line without its line end included).
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        v.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return v;
}

// Each test works in a folder of its own, which is the working folder while
// the test runs.
class run_folder_test : public krsl_test::folder_test {
protected:
    void SetUp() override {
        krsl_test::folder_test::SetUp();
        home = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        // The console input is empty: a question of the program reads the end of the input.
        saved_input = ::dup(0);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::close(null);
    }
    void TearDown() override {
        krsl_text_records::close_all_units();
        ::dup2(saved_input, 0);
        ::close(saved_input);
        std::filesystem::current_path(home);
        krsl_test::folder_test::TearDown();
    }
    // The message lines of the program go to the file "messages.txt" of the folder.
    void catch_messages() {
        ASSERT_EQ(krsl_text_records::open_unit(message_unit, path("messages.txt"), "replace"), 0);
        quelmark_inout::logfil = message_unit;
    }
    // The lines caught so far (the unit is closed).
    std::vector<std::string> messages() {
        krsl_text_records::close_unit(message_unit);
        return lines_of(krsl_test::slurp(path("messages.txt")));
    }
    // The lines of a file of the folder.
    std::vector<std::string> file_lines(const std::string& name) const {
        return lines_of(krsl_test::slurp(path(name)));
    }
    static constexpr int message_unit = 77;
    std::filesystem::path home;
    int saved_input = -1;
};

} // namespace quelmark_test
