// The simulated annealing on one thread and on several: the search's path,
// its best configurations and every file it writes are the same, byte for
// byte but for the clock lines, whatever the number of threads (the cost
// evaluation shares its reflections and its profile points among the
// threads of the team).  Two jobs: the shipped example anneal_p212121
// (integrated neutron intensities, 212 reflections) and a short annealing
// of PbSO4 over the 4,764 points of its X-ray pattern (the job of
// bench/whole: its pattern simulated, its points and reflections written by
// a profile run, three temperatures of four sweeps).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "end_to_end/end_to_end_support.h"
#include "end_to_end/powder_clusters_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

namespace fs = std::filesystem;
namespace ktr = krsl_text_records;

// Every file of a folder by its name.
std::map<std::string, std::vector<std::string>> files_of(const fs::path& d) {
    std::map<std::string, std::vector<std::string>> m;
    for (const auto& e : fs::directory_iterator(d))
        if (e.is_regular_file()) m[e.path().filename().string()] = end_to_end::clockless_lines(e.path());
    return m;
}

// A copy of folder `from` run with `args` on `threads` threads.
fs::path run_on(const fs::path& from, const fs::path& to, const std::vector<std::string>& args, int threads) {
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from)) fs::copy_file(e.path(), to / e.path().filename());
    std::vector<std::string> a = args;
    a.push_back("-threads=" + std::to_string(threads));
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, to, a);
    EXPECT_EQ(o.status, 0) << to;
    return to;
}

// The PbSO4 job of bench/whole in folder d, shortened: the simulated
// pattern, the profile run that writes its points (pbso4_anneal.spr) and
// its reflections, which become the powder clusters of the annealing.
void pbso4_job(const fs::path& d) {
    const fs::path whole = fs::path(KRSL_QUELMARK_DIR) / "bench" / "whole";
    fs::create_directories(d / "make");
    for (const char* f : {"pbso4_anneal_sim.pcr", "pbso4_anneal_profile.pcr", "quelmark.dim"})
        fs::copy_file(whole / f, d / "make" / f);
    ASSERT_EQ(krsl_test::run_program(QUELMARK_EXE, d / "make", {"pbso4_anneal_sim"}).status, 0);
    ASSERT_EQ(krsl_test::run_program(QUELMARK_EXE, d / "make", {"pbso4_anneal_profile", "pbso4_anneal_sim.sim"}).status,
              0);
    fs::create_directories(d / "job");
    fs::copy_file(whole / "pbso4_anneal.pcr", d / "job" / "pbso4_anneal.pcr");
    fs::copy_file(whole / "quelmark.dim", d / "job" / "quelmark.dim");
    fs::copy_file(d / "make" / "pbso4_anneal.spr", d / "job" / "pbso4_anneal.spr");
    ASSERT_EQ(end_to_end::powder_clusters_from_list(d / "make" / "pbso4_anneal_profile1.hkl", d / "job" / "pbso4_anneal.int",
                                                    "PbSO4 reflections of the profile run, in its order", "0.0000"),
              345);
    end_to_end::replace_in(d / "job" / "pbso4_anneal.pcr", "       60        2        0        12345",
                           "        3        2        0        12345");
    end_to_end::replace_in(d / "job" / "pbso4_anneal.pcr", "      40       3     345       1       0",
                           "       4       3     345       1       0");
}

class AnnealingThreads : public krsl_test::folder_test {};

TEST_F(AnnealingThreads, EveryFileIsTheSameOnOneAndOnSeveralThreads) {
    struct job {
        std::string name;
        std::vector<std::string> args;
    };
    const fs::path example = dir / "example";
    fs::create_directories(example);
    for (const char* f : {"anneal_p212121.pcr", "anneal_p212121.int"})
        fs::copy_file(fs::path(QUELMARK_EXAMPLES) / f, example / f);
    pbso4_job(dir / "pbso4");
    if (HasFatalFailure()) return;
    const std::vector<std::pair<fs::path, job>> jobs = {{example, {"anneal_p212121", {"anneal_p212121"}}},
                                                        {dir / "pbso4" / "job", {"pbso4_anneal", {"pbso4_anneal"}}}};
    for (const auto& [folder, j] : jobs) {
        SCOPED_TRACE(j.name);
        const auto one = files_of(run_on(folder, dir / (j.name + "_1"), j.args, 1));
        ASSERT_TRUE(one.count(j.name + ".anl") && one.count(j.name + ".cfg") && one.count(j.name + ".so1"));
        ASSERT_GT(one.at(j.name + ".cfg").size(), 10u);
        for (int threads : {2, 3}) { // few: the suite runs beside other tests
            const auto other = files_of(run_on(folder, dir / (j.name + "_" + std::to_string(threads)), j.args, threads));
            ASSERT_EQ(one.size(), other.size()) << threads << " threads";
            for (const auto& [name, lines] : one) {
                ASSERT_TRUE(other.count(name)) << name;
                const std::vector<std::string>& o = other.at(name);
                ASSERT_EQ(lines.size(), o.size()) << name << ", " << threads << " threads";
                for (std::size_t i = 0; i < lines.size(); ++i)
                    ASSERT_EQ(lines[i], o[i]) << name << ", line " << i + 1 << ", " << threads << " threads";
            }
        }
    }
}

} // namespace
