// The identification of standard settings: the 230 space groups in random
// bases and origins of the identification fixture
// (tests/fixtures/standard_settings/identify_spglib.txt), identified by
// identify_crystallographic_space_group, and the 55 magnetic groups of the
// same fixture by identify_group (the magnetic path, which rebuilds the
// group from all its operators for every candidate setting), repeated for a
// number of rounds.  The groups are built before the clock starts.  The
// same 230 operator sets identified by spglib are
// bench/ref_spglib_standard_settings.py; the ratio of the two times per
// group is the figure of merit.
//
// Usage: bench_standard_settings [rounds]
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "magnetic_groups/KRSL_Magnetic_Groups.h"
#include "platform/KRSL_Platform.h"
#include "rational/KRSL_Standard_Settings.h"
#include "text_records/KRSL_Text_Records.h"

namespace rgr = krsl_rational_groups;
namespace sset = krsl_standard_settings;
namespace ktr = krsl_text_records;

namespace {

struct bench_case {
    int expected = 0;
    rgr::spg_type group;
};

// The groups of one kind of line ("group" or "mag") of the fixture.
bool read_cases(const std::string& key, std::vector<bench_case>& cases) {
    std::ifstream in(std::string(KRSL_SOURCE_DIR) + "/tests/fixtures/standard_settings/identify_spglib.txt");
    if (!in.good()) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + " ", 0) != 0) continue;
        std::stringstream ss(line.substr(key.size() + 1));
        std::string id, rest;
        ss >> id;
        std::getline(ss, rest);
        const std::size_t bar = rest.find('|');
        bench_case c;
        c.expected = key == "mag" ? std::atoi(id.c_str()) : std::atoi(rest.c_str());
        rgr::group_constructor_string(rest.substr(bar + 1), c.group);
        if (rgr::err_group) return false;
        if (key == "group") {
            sset::identify_crystallographic_point_group(c.group);
            sset::identify_laue_class(c.group);
        }
        cases.push_back(std::move(c));
        if (key == "group" && cases.size() == 230) break;
    }
    return !cases.empty();
}

} // namespace

int main(int argc, char** argv) {
    const long rounds = argc > 1 ? std::atol(argv[1]) : 5;
    bool present = false;
    krsl_platform::environment_value("QUELMARK", &present);
    if (!present) ::setenv("QUELMARK", KRSL_SOURCE_DIR, 1);
    std::vector<bench_case> groups, magnetic;
    if (!read_cases("group", groups) || !read_cases("mag", magnetic)) {
        ktr::write_line(0, " => The identification fixture cannot be read");
        return 1;
    }
    using clock = std::chrono::steady_clock;
    long right = 0;
    auto t0 = clock::now();
    for (long r = 0; r < rounds; ++r)
        for (bench_case& c : groups) {
            sset::identify_crystallographic_space_group(c.group);
            if (!sset::err_std && c.group.numspg == c.expected) ++right;
        }
    const double tc = std::chrono::duration<double>(clock::now() - t0).count();
    long mright = 0;
    t0 = clock::now();
    for (long r = 0; r < rounds; ++r)
        for (bench_case& c : magnetic) {
            sset::identify_group(c.group);
            if (!sset::err_std && c.group.numshu == c.expected) ++mright;
        }
    const double tm = std::chrono::duration<double>(clock::now() - t0).count();
    const double nc = static_cast<double>(rounds) * static_cast<double>(groups.size());
    const double nm = static_cast<double>(rounds) * static_cast<double>(magnetic.size());
    ktr::write_fmt(6, "(a,i0,a,i0,a)", " space groups: ", static_cast<long>(groups.size()), " x ", rounds, " rounds");
    ktr::write_fmt(6, "(a,i0)", " identified right: ", right);
    ktr::write_fmt(6, "(a,f10.4,a)", " total:     ", tc, " s");
    ktr::write_fmt(6, "(a,f10.3,a)", " per group: ", 1.0e6 * tc / nc, " us");
    ktr::write_fmt(6, "(a,i0,a,i0,a)", " magnetic groups: ", static_cast<long>(magnetic.size()), " x ", rounds,
                   " rounds");
    ktr::write_fmt(6, "(a,i0)", " identified right: ", mright);
    ktr::write_fmt(6, "(a,f10.4,a)", " total:     ", tm, " s");
    ktr::write_fmt(6, "(a,f10.3,a)", " per group: ", 1.0e6 * tm / nm, " us");
    return 0;
}
