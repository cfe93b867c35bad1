// The users' reference of the control file, docs/control-file.md, against
// the reader itself: every record the reader names in its messages and every
// keyword it looks for is taken from the reader's sources (the first argument
// of the calls that read a record or name one, the texts compared with a
// line), so that a record or keyword added to the reader without a word in
// the reference fails here.  The examples the reference cites exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "reference_text.h"

namespace {

namespace fs = std::filesystem;

const fs::path source_root = KRSL_QUELMARK_DIR;

// The source files of the control-file reader (the writer's files apart).
std::vector<fs::path> reader_sources() {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(source_root / "refinement" / "pcr")) {
        const std::string name = e.path().filename().string();
        if (name.find("Write") != std::string::npos) continue;
        if (e.path().extension() == ".cpp" || e.path().extension() == ".h") files.push_back(e.path());
    }
    files.push_back(source_root / "refinement" / "laue" / "QM_Laue_Pcr.cpp");
    std::sort(files.begin(), files.end());
    return files;
}

using krsl_test::normalised;

// The text of the argument that starts at i: its string literals joined,
// each stretch of code between or after them (a number, a name) standing as
// " N "; format strings such as "(a,i0)" are left out.  The argument ends at
// the first comma, semicolon or closing bracket outside brackets.
std::string argument_text(const std::string& s, std::size_t i) {
    std::string out;
    bool gap = false;
    int depth = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            std::size_t k = i + 1;
            while (k < s.size() && s[k] != '"') k += s[k] == '\\' ? 2 : 1;
            const std::string literal = s.substr(i + 1, k - i - 1);
            const bool format = literal.size() >= 2 && literal.front() == '(' && literal.back() == ')';
            if (!format) {
                if (gap && !out.empty()) out += " N ";
                out += literal;
                gap = false;
            }
            i = k + 1;
            continue;
        }
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (depth == 0) break;
            --depth;
        } else if ((c == ',' || c == ';') && depth == 0) {
            break;
        } else if (!std::isspace(static_cast<unsigned char>(c)) && c != '+') {
            gap = true;
        }
        ++i;
    }
    if (gap && !out.empty()) out += " N ";
    return out;
}

// A record name as the reference gives it: without the "(codes)" or
// "(values)" of its second line and without the numbers at its end.
std::string record_name(const std::string& text) {
    std::string n = normalised(text);
    for (const std::string suffix : {" (codes)", " (values)"})
        if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
            n.erase(n.size() - suffix.size());
    while (n.size() >= 2 && n.compare(n.size() - 2, 2, " n") == 0) n.erase(n.size() - 2);
    return n;
}

// The names of the records the reader reads or names: the first argument of
// the reading calls and of the calls that build a record's name, and the
// names given to the variables that carry one.
std::set<std::string> record_names() {
    static const std::regex call(
        R"(\b(?:read_record_list|read_record|next_data_line|required_raw_line|first_raw_line_after_comments|)"
        R"(raw_line_error|of_phase_pattern|of_phase|of_pattern|atom_record|record_of|modulated_record|take|)"
        R"(head_line|l\.both|l\.values|l\.codes|l\.pairs)\(\s*(?:st\s*,\s*)?(?=")|)"
        R"(\b(?:record|what|record2|rec4|swap_record|cell_record|frame|species)\s*=\s*(?=(?:ktr::format\()?"))");
    std::set<std::string> names;
    for (const fs::path& file : reader_sources()) {
        const std::string s = krsl_test::slurp(file.string());
        for (auto it = std::sregex_iterator(s.begin(), s.end(), call); it != std::sregex_iterator(); ++it) {
            const std::size_t at = static_cast<std::size_t>(it->position(0) + it->length(0));
            const std::string name = record_name(argument_text(s, at));
            // A name that starts with a variable is built from a name given elsewhere.
            if (name.empty() || name == "n" || name.rfind("n ", 0) == 0) continue;
            names.insert(name);
        }
    }
    return names;
}

// The keywords the reader compares a line or a word with: texts in capitals
// on the lines that compare, search or test the start of a line.
std::set<std::string> keywords() {
    static const std::regex test(R"(==|!=|found\(|starts_with\(|contains\(|index\(|keys\[\]|_continuation)");
    static const std::regex word(R"lit("([A-Z][A-Z0-9_]{2,})")lit");
    std::set<std::string> keys;
    for (const fs::path& file : reader_sources()) {
        for (const std::string& line : krsl_test::code_lines(krsl_test::slurp(file.string()))) {
            if (!std::regex_search(line, test)) continue;
            for (auto it = std::sregex_iterator(line.begin(), line.end(), word); it != std::sregex_iterator(); ++it)
                keys.insert((*it)[1].str());
        }
    }
    return keys;
}

std::string reference() { return krsl_test::slurp((source_root / "docs" / "control-file.md").string()); }

TEST(ControlFileReference, DescribesEveryRecordTheReaderNames) {
    const std::set<std::string> names = record_names();
    // The scan itself reads: the reader names more than a hundred records.
    ASSERT_GT(names.size(), 100u);
    for (const std::string expected : {"job line", "cell line", "codes of x y z biso occ", "atom line",
                                       "background coefficients n to", "row n of the ub matrix"})
        EXPECT_TRUE(names.count(expected)) << "the scan of the reader misses \"" << expected << "\"";
    const std::string doc = normalised(reference());
    ASSERT_FALSE(doc.empty());
    for (const std::string& name : names)
        EXPECT_NE(doc.find(name), std::string::npos) << "docs/control-file.md does not name the record \"" << name << "\"";
}

TEST(ControlFileReference, DescribesEveryKeywordTheReaderLooksFor) {
    const std::set<std::string> keys = keywords();
    ASSERT_GT(keys.size(), 25u);
    for (const std::string expected : {"NPATT", "VARY", "FIX", "WGHT", "COMMANDS", "MAGDOM", "FILE_HKL"})
        EXPECT_TRUE(keys.count(expected)) << "the scan of the reader misses " << expected;
    const std::string doc = reference();
    for (const std::string& key : keys)
        EXPECT_NE(doc.find("`" + key + "`"), std::string::npos)
            << "docs/control-file.md does not give the keyword `" << key << "`";
}

TEST(ControlFileReference, CitesExamplesThatShip) {
    const std::string doc = reference();
    static const std::regex cited(R"(`(?:examples/)?([A-Za-z0-9_]+\.(?:pcr|xy))`)");
    int count = 0;
    for (auto it = std::sregex_iterator(doc.begin(), doc.end(), cited); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1].str();
        // The names the reference gives files of the user's own (xx.pcr, the
        // copy heating.pcr of the sequential example and its results) apart.
        if (name.rfind("xx", 0) == 0 || name.rfind("heating", 0) == 0) continue;
        ++count;
        EXPECT_TRUE(fs::exists(source_root / "examples" / name)) << "the reference cites examples/" << name;
    }
    EXPECT_GT(count, 20);
}

} // namespace
