// Helpers of the end-to-end runs: values read back from the summary file.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace end_to_end {

// B and its standard deviation of the atom in the atom list of the summary
// (" Zn      0.33333(   0)  0.66667(   0)  0.25000(   0)  0.765(135) ...":
// the standard deviation in units of the last decimal, here the third), or
// -1 and -1.
struct b_value {
    float b = -1.0f, sigma = -1.0f;
};
inline b_value summary_b(const std::vector<std::string>& sum, const std::string& label) {
    b_value v;
    for (const std::string& line : sum) {
        if (line.rfind(" " + label + " ", 0) != 0 || line.find('(') == std::string::npos) continue;
        std::string plain = line.substr(1 + label.size());
        std::replace(plain.begin(), plain.end(), '(', ' ');
        std::replace(plain.begin(), plain.end(), ')', ' ');
        float x, sx, y, sy, z, sz, b, sb;
        if (krsl_text_records::read_free(plain, x, sx, y, sy, z, sz, b, sb) == 0) v = {b, sb * 1.0e-3f};
    }
    return v;
}
inline b_value summary_b(const std::filesystem::path& sum, const std::string& label) {
    return summary_b(krsl_test::lines_of(krsl_test::slurp(sum)), label);
}

// The value and standard deviation of the refined parameter `name` in the
// final list of refined parameters of a listing ("->  Parameter number    7 :
//   Mcos_x[1]_Fe1     2.0088565    ( +/-    0.10587323E-01 )"); found false
// when the list does not name it.
struct refined_value {
    double value = 0.0, sigma = 0.0;
    bool found = false;
};
inline refined_value final_parameter(const std::vector<std::string>& out, const std::string& name) {
    refined_value r;
    for (const std::string& l : out) {
        const std::size_t colon = l.find(" : "), pm = l.find("( +/-");
        if (l.find("->  Parameter number") == std::string::npos || colon == std::string::npos || pm == std::string::npos)
            continue;
        const std::vector<std::string> w = krsl_test::words(l.substr(colon + 3, pm - colon - 3));
        const std::vector<std::string> s = krsl_test::words(l.substr(pm + 5));
        if (w.size() != 2 || w[0] != name || s.empty()) continue;
        r.value = std::stod(w[1]);
        r.sigma = std::stod(s[0]);
        r.found = true;
    }
    return r;
}

// Every parameter of the final list of a listing within three of its
// standard deviations of its generating value.
struct generating_value {
    const char* name;
    double value;
};
inline void expect_generating_values(const std::vector<std::string>& out, const std::vector<generating_value>& cases) {
    for (const generating_value& c : cases) {
        const refined_value r = final_parameter(out, c.name);
        ASSERT_TRUE(r.found) << c.name;
        ASSERT_GT(r.sigma, 0.0) << c.name;
        EXPECT_LE(std::fabs(r.value - c.value), 3.0 * r.sigma)
            << c.name << ": refined " << r.value << " +- " << r.sigma << ", generated " << c.value;
    }
}

// Starts quelmark in a child process in the folder with the arguments, once
// `prepare` has set the child up (its standard input and output, its
// limits); the child's process id (the caller waits for it).
inline pid_t start_quelmark(const std::filesystem::path& folder, const std::vector<std::string>& args,
                            const std::function<void()>& prepare) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (::chdir(folder.c_str()) != 0) ::_exit(101);
    prepare();
    std::vector<std::string> copy = args;
    std::vector<char*> argv{const_cast<char*>(QUELMARK_EXE)};
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(QUELMARK_EXE, argv.data());
    ::_exit(102);
}

// Copies the shipped example files into folder/sub and returns that folder
// (a name "fixture:F" is the file F of the tests' fixtures; every file is
// copied under its own file name, al2o3_bvs/al2o3.pcr as al2o3.pcr).
inline std::filesystem::path example_folder(const std::filesystem::path& folder, const std::string& sub,
                                            const std::vector<std::string>& files) {
    const std::filesystem::path d = folder / sub;
    std::filesystem::create_directories(d);
    for (const std::string& f : files)
        if (f.rfind("fixture:", 0) == 0)
            std::filesystem::copy_file(std::filesystem::path(KRSL_FIXTURE_DIR) / f.substr(8),
                                       d / std::filesystem::path(f.substr(8)).filename());
        else
            std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f,
                                       d / std::filesystem::path(f).filename());
    return d;
}

// Replaces the first occurrence of `from` in a text file.
inline void replace_in(const std::filesystem::path& file, const std::string& from, const std::string& to) {
    std::string text = krsl_test::slurp(file);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    krsl_test::spit(file, text);
}

// Replaces the first line of a text file that begins with `from` by `to`
// (which may hold several lines), or removes it when `to` is null.
inline void replace_line(const std::filesystem::path& file, const std::string& from, const std::string* to) {
    std::string text;
    bool done = false;
    for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(file))) {
        if (!done && l.rfind(from, 0) == 0) {
            done = true;
            if (to) text += *to + "\n";
            continue;
        }
        text += l + "\n";
    }
    ASSERT_TRUE(done) << from;
    krsl_test::spit(file, text);
}
inline void replace_line(const std::filesystem::path& file, const std::string& from, const std::string& to) {
    replace_line(file, from, &to);
}

// A refined value of the final list of the listing and its standard deviation.
struct refined {
    float value = 0.0f, sigma = -1.0f;
};
// The last "->  Parameter number    k :   name   value  ( +/-  sigma )" of
// each name in the listing.
inline std::map<std::string, refined> refined_parameters(const std::vector<std::string>& out) {
    std::map<std::string, refined> p;
    for (const std::string& line : out) {
        const auto at = line.find("->  Parameter number");
        const auto pm = line.find("( +/-");
        if (at == std::string::npos || pm == std::string::npos) continue;
        const auto colon = line.find(':', at);
        std::string rest = line.substr(colon + 1, pm - colon - 1) + " " + line.substr(pm + 5);
        for (char& c : rest)
            if (c == ')') c = ' ';
        std::istringstream in(rest);
        std::string name;
        float v = 0.0f, s = 0.0f;
        if (in >> name >> v >> s) p[name] = {v, s};
    }
    return p;
}

// A CIF number with its s.u. in parentheses ("0.00479(6)"): value, s.u.
// and the value of its last place (0.00001 there; 0 for an integer's 1).
struct cif_number_read {
    double value = 0.0, su = 0.0, place = 0.0;
};
inline cif_number_read read_cif_number(const std::string& t) {
    cif_number_read r;
    const std::size_t open = t.find('(');
    r.value = std::stod(t.substr(0, open));
    if (open == std::string::npos) return r;
    const std::size_t dot = t.find('.');
    const int decimals = dot == std::string::npos || dot > open ? 0 : static_cast<int>(open - dot - 1);
    r.place = std::pow(10.0, -decimals);
    r.su = std::stod(t.substr(open + 1, t.find(')') - open - 1)) * r.place;
    return r;
}

// The lines of a file of a run but those that tell the clock: the dates
// and times of the run, its CPU time and the minutes line after it.
inline std::vector<std::string> clockless_lines(const std::filesystem::path& file) {
    const std::vector<std::string> all = krsl_test::lines_of(krsl_test::slurp(file));
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string& l = all[i];
        if (l.find("Date:") != std::string::npos || l.find("CPU Time:") != std::string::npos ||
            l.find("Time =>") != std::string::npos)
            continue;
        if (i > 0 && all[i - 1].find("CPU Time:") != std::string::npos) continue; // the minutes line
        kept.push_back(l);
    }
    return kept;
}

// The console of a run as one text, a line each (for the messages of a
// failed expectation and for searches of a text across lines).
inline std::string console_text(const krsl_test::program_outcome& o) {
    std::string s;
    for (const std::string& l : o.console) s += l + "\n";
    return s;
}

// The words of lines, the arrow in front of a console line (" => ") apart.
inline std::vector<std::string> message_words(const std::vector<std::string>& lines) {
    std::vector<std::string> all;
    for (const std::string& l : lines)
        for (const std::string& w : krsl_test::words(l))
            if (w != "=>") all.push_back(w);
    return all;
}

// The lines say the message, whole, on one line or over several (a message
// longer than a message line goes on over further lines): its words occur
// one after the other in the words of the lines.
inline bool says(const std::vector<std::string>& lines, const std::string& message) {
    const std::vector<std::string> have = message_words(lines), want = message_words({message});
    return !want.empty() && std::search(have.begin(), have.end(), want.begin(), want.end()) != have.end();
}

// The listing (folder/code.out) of a run that ended without a result keeps
// the run's set-up, names the cause and ends with the stop message; the
// summary is written.
inline void expect_listing_ends_with(const std::filesystem::path& folder, const std::string& code,
                                     const std::string& cause, const std::string& stop) {
    const std::vector<std::string> listing = krsl_test::lines_of(krsl_test::slurp(folder / (code + ".out")));
    EXPECT_TRUE(says(listing, "Crystal_to_Orthonormal_Matrix"));
    EXPECT_TRUE(says(listing, cause));
    ASSERT_FALSE(listing.empty());
    EXPECT_TRUE(says({listing.back()}, stop)) << listing.back();
    EXPECT_TRUE(std::filesystem::exists(folder / (code + ".sum")));
}


// Sets output flags of a control file by name: the values under the names
// of a comment line of flag names ("!Ipr Ppl ... Rpa ... Fou ..."), in the
// line after it, each written right-aligned in four columns.
inline void set_output_flags(const std::filesystem::path& pcr, const std::map<std::string, std::string>& flags) {
    std::vector<std::string> lines = krsl_test::lines_of(krsl_test::slurp(pcr));
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].empty() || lines[i][0] != '!') continue;
        const std::vector<std::string> names = krsl_test::words(lines[i].substr(1));
        std::vector<std::string> values = krsl_test::words(lines[i + 1]);
        bool changed = false;
        for (const auto& [name, value] : flags) {
            const auto at = std::find(names.begin(), names.end(), name);
            const std::size_t k = static_cast<std::size_t>(at - names.begin());
            if (at == names.end() || k >= values.size()) continue;
            values[k] = value;
            changed = true;
        }
        if (!changed) continue;
        std::string line;
        for (const std::string& v : values) line += krsl_text_records::adjustr(krsl_text_records::padded(v, 4));
        lines[i + 1] = line;
    }
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    krsl_test::spit(pcr, text);
}

} // namespace end_to_end
