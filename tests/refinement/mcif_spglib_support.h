// The magnetic space group that spglib finds in a magnetic CIF the suite
// writes: tools/check_mcif_spglib.py expands the sites by the written
// operators and centrings, turns the moments with them, and prints the BNS
// number spglib gives and the one the file names.  A test skips, naming
// what is missing, when the interpreter, gemmi or spglib is not installed:
//
//   const mcif_spglib::outcome s = mcif_spglib::check(folder, {"a.mcif"});
//   ASSERT_TRUE(s.passed) << s.text();
//   if (!s.skip_reason.empty()) GTEST_SKIP() << s.skip_reason;
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"

namespace mcif_spglib {

struct file_group {
    std::string file, bns, written_bns;
    int uni = 0, sites = 0;
};

struct outcome {
    std::string skip_reason;
    bool passed = false;
    std::vector<std::string> lines;
    std::vector<file_group> files;
    std::string text() const {
        std::string s;
        for (const std::string& l : lines) s += l + "\n";
        return s;
    }
};

inline outcome check(const std::filesystem::path& folder, const std::vector<std::string>& files) {
    outcome r;
    const std::string python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) {
        r.skip_reason = python + " is not installed: spglib does not read the files";
        r.passed = true;
        return r;
    }
    const std::filesystem::path script = std::filesystem::path(KRSL_QUELMARK_DIR) / "tools" / "check_mcif_spglib.py";
    std::vector<std::string> args = {script.string()};
    args.insert(args.end(), files.begin(), files.end());
    const krsl_test::program_outcome o = krsl_test::run_program(python, folder, args);
    r.lines = o.console;
    if (o.status == 77) {
        std::string missing;
        for (const std::string& l : r.lines) {
            const std::vector<std::string> w = krsl_test::words(l);
            if (w.size() >= 3 && w[0] == "missing") missing += (missing.empty() ? "" : ", ") + w[2];
        }
        r.skip_reason = "not installed (Debian packages): " + missing + "; spglib does not read the files";
        r.passed = true;
        return r;
    }
    r.passed = o.status == 0;
    for (const std::string& l : r.lines) {
        const std::vector<std::string> w = krsl_test::words(l);
        if (w.size() < 6 || w[0] != "ok") continue;
        file_group g;
        g.file = w[1];
        for (std::size_t i = 2; i < w.size(); ++i) {
            const std::size_t eq = w[i].find('=');
            if (eq == std::string::npos) continue;
            const std::string key = w[i].substr(0, eq), val = w[i].substr(eq + 1);
            if (key == "sites") g.sites = std::stoi(val);
            else if (key == "uni") g.uni = std::stoi(val);
            else if (key == "bns") g.bns = val;
            else if (key == "written_bns") g.written_bns = val;
        }
        r.files.push_back(g);
    }
    if (r.passed && r.files.size() != files.size()) r.passed = false;
    return r;
}

} // namespace mcif_spglib
