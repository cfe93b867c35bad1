// The independent readers of the CIF and SHELX files the suite writes:
// tools/check_cif_readers.py reads each file with gemmi (with its check of
// data names given twice), PyCifRW and cctbx's CIF reader, and a .ins or
// .res file with cctbx's SHELX reader.  A test calls check_with_readers and
// skips, naming what is missing, when the interpreter or a reader is not
// installed:
//
//   const cif_readers::outcome r = cif_readers::check(folder, {"a.cif", "b.ins"});
//   ASSERT_TRUE(r.passed) << r.text();
//   if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"

namespace cif_readers {

struct outcome {
    std::string skip_reason;    // not empty: a reader (or Python) is absent
    bool passed = false;        // no installed reader failed on a file
    int status = -1;            // the script's exit status
    std::vector<std::string> lines;

    std::string text() const {
        std::string s;
        for (const std::string& l : lines) s += l + "\n";
        return s;
    }
    // The lines "ok <reader> <file> ..." of one reader, or the "site ..."
    // lines the SHELX reader prints after its ok line.
    std::vector<std::vector<std::string>> tagged(const std::string& first, const std::string& second = "") const {
        std::vector<std::vector<std::string>> v;
        for (const std::string& l : lines) {
            std::vector<std::string> w = krsl_test::words(l);
            if (w.empty() || w[0] != first) continue;
            if (!second.empty() && (w.size() < 2 || w[1] != second)) continue;
            v.push_back(w);
        }
        return v;
    }
};

// Runs the readers on the files (relative to the folder, or absolute).
// `need` restricts the readers ("gemmi,pycifrw,cctbx"; empty: all).
inline outcome check(const std::filesystem::path& folder, const std::vector<std::string>& files,
                     const std::string& need = "") {
    outcome r;
    const std::string python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) {
        r.skip_reason = python + " is not installed: the files are not read by gemmi, PyCifRW or cctbx";
        r.passed = true;
        return r;
    }
    const std::filesystem::path script = std::filesystem::path(KRSL_QUELMARK_DIR) / "tools" / "check_cif_readers.py";
    std::vector<std::string> args = {script.string()};
    if (!need.empty()) {
        args.push_back("--need");
        args.push_back(need);
    }
    args.insert(args.end(), files.begin(), files.end());
    const krsl_test::program_outcome o = krsl_test::run_program(python, folder, args);
    r.status = o.status;
    r.lines = o.console;
    if (o.status == 77) {
        std::string missing;
        for (const auto& w : r.tagged("missing"))
            if (w.size() >= 3) missing += (missing.empty() ? "" : ", ") + w[2];
        r.skip_reason = "not installed (Debian packages): " + missing + "; the files are not read by those readers";
        r.passed = true;  // what is installed read every file
        return r;
    }
    r.passed = o.status == 0;
    return r;
}

} // namespace cif_readers
