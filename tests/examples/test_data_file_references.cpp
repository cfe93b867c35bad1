// The users' references of the data files (docs/data-files.md), of the peak
// shapes (docs/profiles.md) and of the input of dravik (docs/dravik-input.md)
// against the readers themselves: the keywords each reader compares a line
// with, the fields its messages name for a header line, and the warnings of
// dravik are taken from the readers' sources, so that a keyword or field
// added to a reader without a word in its reference fails here.  The
// references are linked from the control-file reference and the README, and
// the examples they cite exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "library/test_support.h"
#include "reference_text.h"

namespace {

namespace fs = std::filesystem;
using krsl_test::normalised;

const fs::path source_root = KRSL_QUELMARK_DIR;

std::string doc(const std::string& name) { return krsl_test::slurp((source_root / "docs" / name).string()); }

// The lines of the files that are not comments.
std::vector<std::string> code_lines(const std::vector<fs::path>& files) {
    std::vector<std::string> lines;
    for (const fs::path& f : files) {
        const std::string s = krsl_test::slurp((source_root / f).string());
        EXPECT_NE(s, "<missing>") << f;
        for (std::string& line : krsl_test::code_lines(s)) lines.push_back(std::move(line));
    }
    return lines;
}

// The texts that a reader compares or searches a line with: the literals
// on the lines that test (==, !=, begins_with, find, index, value_after),
// those in capitals of three or more characters and the first literal of
// value_after (a lower-case keyword such as "dim").
std::set<std::string> keywords(const std::vector<fs::path>& files) {
    static const std::regex test(R"(==|!=|begins_with\(|\.find\(|index\(|value_after\()");
    static const std::regex capitals(R"lit("([A-Z][A-Z0-9_]{2,})")lit");
    static const std::regex after(R"lit(value_after\([^,]*,\s*"([^"]+)")lit");
    std::set<std::string> keys;
    for (const std::string& line : code_lines(files)) {
        if (!std::regex_search(line, test)) continue;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), capitals); it != std::sregex_iterator(); ++it)
            keys.insert((*it)[1].str());
        for (auto it = std::sregex_iterator(line.begin(), line.end(), after); it != std::sregex_iterator(); ++it)
            keys.insert((*it)[1].str());
    }
    return keys;
}

// The fields that the messages of a reader name for a line it reads: the
// names in brackets after the line's name in the header_line calls
// ("header line (Lambda, Itypdata, ...)"), and the words in capitals of
// the messages that say what a line does not read as ("the INTER line does
// not read as the word, FAC_X, FAC_Y, IFLAG and STEPI").
std::set<std::string> fields(const std::vector<fs::path>& files) {
    static const std::regex header(R"lit(header_line\(\s*rd\s*,\s*"[a-z]+"\s*,\s*"[^"(]*\((.*?)\)")lit");
    static const std::regex reads_as(R"lit("[^"]*does not read as([^"]*)")lit");
    static const std::regex capital(R"([A-Z][A-Z0-9_]{2,})");
    std::set<std::string> names;
    for (const std::string& line : code_lines(files)) {
        for (auto it = std::sregex_iterator(line.begin(), line.end(), header); it != std::sregex_iterator(); ++it) {
            // Split at the commas outside brackets ("cos2(2theta_monok), muR").
            const std::string list = (*it)[1].str();
            std::size_t from = 0;
            while (from <= list.size()) {
                std::size_t comma = from;
                for (int depth = 0; comma < list.size() && (list[comma] != ',' || depth > 0); ++comma)
                    depth += list[comma] == '(' ? 1 : list[comma] == ')' ? -1 : 0;
                const std::string name = normalised(list.substr(from, comma - from));
                if (!name.empty()) names.insert(name);
                from = comma + 1;
            }
        }
        for (auto it = std::sregex_iterator(line.begin(), line.end(), reads_as); it != std::sregex_iterator(); ++it) {
            const std::string text = (*it)[1].str();
            for (auto w = std::sregex_iterator(text.begin(), text.end(), capital); w != std::sregex_iterator(); ++w)
                names.insert(normalised(w->str()));
        }
    }
    return names;
}

struct reference_case {
    const char* name;
    const char* doc;
    std::vector<fs::path> sources;
    std::vector<std::string> expected_keys;   // the scan finds these at least
    std::vector<std::string> expected_fields; // (so that it reads at all)
};

const std::vector<reference_case>& cases() {
    static const std::vector<reference_case> table = {
        {"intensity and flipping-ratio files",
         "data-files.md",
         {"refinement/reflections/QM_Reflections_Integ_Read.cpp",
          "refinement/reflections/QM_Reflections_Integ_Satellites.cpp",
          "refinement/reflections/QM_Reflections_Integ_Multi.cpp"},
         {"dim", "lambda"},
         {"lambda", "itypdata", "ipow", "polarp", "polarm", "read_strf", "mur"}},
        {"X, Y, sigma pattern",
         "data-files.md",
         {"refinement/data/QM_Read_Intens_XYSigma.cpp", "refinement/data/QM_Read_Intens.cpp"},
         {"XYDATA", "INTER", "TEMP", "TSAMP"},
         {"fac_x", "fac_y", "iflag", "stepi"}},
        {"dravik input",
         "dravik-input.md",
         {"irreps/dravik/Dravik_Read.cpp", "irreps/dravik/Dravik_Main.cpp"},
         {"TITLE", "SPGR", "GEN", "KVEC", "DRAVI", "AXI", "CEL", "ATOM", "SUBL", "FULL_GROUP_IR"},
         {}},
    };
    return table;
}

TEST(DataFileReferences, GiveEveryKeywordAndFieldOfTheirReaders) {
    for (const reference_case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string text = doc(c.doc);
        ASSERT_NE(text, "<missing>") << "docs/" << c.doc;
        const std::set<std::string> keys = keywords(c.sources);
        for (const std::string& k : c.expected_keys) EXPECT_TRUE(keys.count(k)) << "the scan misses " << k;
        for (const std::string& k : keys)
            EXPECT_NE(text.find("`" + k + "`"), std::string::npos) << "docs/" << c.doc << " does not give `" << k << "`";
        const std::set<std::string> names = fields(c.sources);
        for (const std::string& f : c.expected_fields) EXPECT_TRUE(names.count(f)) << "the scan misses the field " << f;
        const std::string flat = normalised(text);
        for (const std::string& f : names)
            EXPECT_NE(flat.find(f), std::string::npos) << "docs/" << c.doc << " does not name the field \"" << f << "\"";
    }
}

// Every warning dravik writes (" => Warning...", " => Diagonal element ...")
// is explained in the reference of its input.
TEST(DataFileReferences, DravikReferenceExplainsItsWarnings) {
    static const std::regex warning(R"lit(" (=> (?:Warning|WARNING|Diagonal)[^"]*)")lit");
    std::set<std::string> texts;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(source_root / "irreps" / "dravik"))
        if (e.path().extension() == ".cpp") files.push_back(fs::relative(e.path(), source_root));
    for (const std::string& line : code_lines(files))
        for (auto it = std::sregex_iterator(line.begin(), line.end(), warning); it != std::sregex_iterator(); ++it)
            texts.insert(normalised((*it)[1].str()));
    ASSERT_TRUE(texts.count(normalised("=> Diagonal element of Perm representation /= 0 for atom #")));
    const std::string flat = normalised(doc("dravik-input.md"));
    for (const std::string& t : texts)
        EXPECT_NE(flat.find(t), std::string::npos) << "docs/dravik-input.md does not explain \"" << t << "\"";
}

// The references are reachable: the control-file reference and the README
// link them, and the example files they cite ship.
TEST(DataFileReferences, AreLinkedAndCiteExamplesThatShip) {
    const std::string control = doc("control-file.md");
    const std::string readme = krsl_test::slurp((source_root / "README.md").string());
    static const std::regex cited(R"(`(?:examples/)?([A-Za-z0-9_]+\.(?:pcr|xy|int|krl))`)");
    for (const char* name : {"profiles.md", "data-files.md", "dravik-input.md"}) {
        SCOPED_TRACE(name);
        const std::string link = std::string("docs/") + name;
        EXPECT_NE(control.find(link), std::string::npos) << "docs/control-file.md does not link " << link;
        EXPECT_NE(readme.find(link), std::string::npos) << "README.md does not link " << link;
        const std::string text = doc(name);
        int count = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), cited); it != std::sregex_iterator(); ++it) {
            const std::string file = (*it)[1].str();
            if (file.rfind("xx", 0) == 0) continue; // a file of the user's own
            ++count;
            EXPECT_TRUE(fs::exists(source_root / "examples" / file)) << name << " cites examples/" << file;
        }
        EXPECT_GT(count, 1);
    }
}

} // namespace
