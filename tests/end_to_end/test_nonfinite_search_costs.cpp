// Values of a control file that are finite numbers but leave the cost of a
// simulated annealing or a Monte Carlo search without a finite value, in
// the shipped examples of both searches and in the corundum fixture of the
// annealing over selected profile points.  Such runs ran every
// temperature on an initial cost of Infinity or NaN (no move is accepted
// from it), or ranked every configuration alike, and ended with status 0:
// a scale of 1e38 (every intensity beyond a real; the fitted scale of the
// Monte Carlo search became 0 and every RF2 100 %), a Biso of -1000 (F^2
// Inf: exp(1000 s^2) overflows; an occupancy or a coordinate of 1e38,
// which did so too, is now refused where it is read), the same read as the
// start of the search (InitConf 1) and an Anneal of 10 (the temperatures
// Inf from the 39th step on).  Now each run ends
// with status 1 naming the reflection, the profile point or the
// temperature, the listing and the logs keeping what was written, no
// configuration file written and the control file left as it was.  A
// schedule that cools below the range of a real ends as a search does on a
// low acceptance, with every figure of its log finite.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "end_to_end/profile_point_annealing_support.h"
#include "library/test_support.h"

namespace {

namespace fs = std::filesystem;
using end_to_end::console_text;

class NonfiniteSearchCosts : public krsl_test::folder_test {};

const char* const anneal_scale = "  1.0000  0.0000  0.0000  0.0000  0.0000  0.0000   1";
const char* const huge_scale = "  1e38    0.0000  0.0000  0.0000  0.0000  0.0000   1";

struct search_case {
    const char* name;
    const char* code; // the example (code.pcr and code.int), or "al2o3" for the profile-point fixture
    std::vector<std::pair<std::string, std::string>> edits;
    const char* says;  // the cause, on the console and in the listing
    const char* stop;  // the stop message, the listing's last line
    bool logs;         // the annealing's logs (.anl, .cfg) were opened before the stop
    bool started = false; // the search ran from a finite start
};

TEST_F(NonfiniteSearchCosts, ASearchWithoutAFiniteCostEndsWithAFailureNamingIt) {
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const char* const anneal_start = "No finite cost at the start of the annealing of phase 1: the search does not run";
    const char* const monte_start =
        "No finite RF2 for the first configuration of the search of phase 1: the search does not run";
    const search_case cases[] = {
        {"annealing scale 1e38", "anneal_p212121", {{anneal_scale, huge_scale}},
         "The reflection (   0   1   1) of phase 1 in pattern 1 has a calculated intensity that is not finite (F^2 "
         "5.08093, correction 1.00000, scale 0.100000E+39)",
         anneal_start, true},
        {"annealing Biso -1000", "anneal_p212121",
         {{"Fe     FE     0.50000  0.50000  0.50000  0.50000  1.00000",
           "Fe     FE     0.50000  0.50000  0.50000 -1000.0   1.00000"}},
         "The reflection (   2   1   0) of phase 1 in pattern 1 has a calculated intensity that is not finite (F^2 Inf, "
         "correction NaN)",
         anneal_start, true},
        // The start read from the control file (InitConf 1).
        {"annealing start with Biso -1000", "anneal_p212121",
         {{"Fe     FE     0.50000  0.50000  0.50000  0.50000  1.00000",
           "Fe     FE     0.50000  0.50000  0.50000 -1000.0   1.00000"},
          {" 20.00000   0.9000  0.00010      100        2        0        12345",
           " 20.00000   0.9000  0.00010      100        2        1        12345"}},
         "The reflection (   0   2   2) of phase 1 in pattern 1 has a calculated intensity that is not finite (F^2 Inf, "
         "correction NaN)",
         anneal_start, true},
        // Anneal 10 heats: T = 20 10^(n-1) overflows at the 39th step.
        {"annealing heated beyond a real", "anneal_p212121",
         {{" 20.00000   0.9000", " 20.00000   10.000"}},
         "Initial configuration cost:",
         "Simulated annealing of phase 1: the temperature of step 39, T_ini Anneal^(n-1) with T_ini = 20.0000 and "
         "Anneal = 10.0000, is beyond the range of a real: the search stops",
         true, true},
        // T_ini just above the settings' bound: the specific heat of the
        // first temperature overflows (its costs vary by far more than
        // T^2 times a real), and no temperature has run.
        {"annealing whose first specific heat overflows", "anneal_p212121",
         {{" 20.00000   0.9000", " 1.1e-19    0.9000"}},
         "Initial configuration cost:",
         "Simulated annealing of phase 1: at step 1 (T = 0.110000E-18) the specific heat Inf or the mean cost is beyond "
         "the range of a real: no temperature of the search has run",
         true, true},
        {"Monte Carlo scale 1e38", "mc_p212121", {{anneal_scale, huge_scale}},
         "The reflection (   1   0   1) of phase 1 in pattern 1 has a calculated intensity that is not finite (F^2 "
         "11.3173, correction 1.00000, scale 0.100000E+39)",
         monte_start, false},
        {"Monte Carlo Biso -1000", "mc_p212121",
         {{"Ni     NI     0.50000  0.50000  0.50000  0.50000  1.00000",
           "Ni     NI     0.50000  0.50000  0.50000 -1000.0   1.00000"}},
         "The reflection (   0   1   3) of phase 1 in pattern 1 has a calculated intensity that is not finite (F^2 Inf, "
         "correction NaN)",
         monte_start, false},
        // Over the selected points of the corundum profile: Scale1 of 1e38.
        {"profile points scale 1e38", "al2o3",
         {{"  0.0055  0.0000  0.0000  0.0000  0.0000  0.0000   1",
           "  1e38    0.0000  0.0000  0.0000  0.0000  0.0000   1"}},
         "The profile point 1 (at ", anneal_start, true},
    };
    fs::path profile;
    for (const search_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string code = c.code, control = code + ".pcr";
        fs::path d;
        if (code == "al2o3") {
            if (profile.empty()) profile = profile_point_annealing::profile_run(dir);
            d = profile_point_annealing::anneal_folder(dir, "points", profile);
        } else {
            d = end_to_end::example_folder(dir, c.name, {control, code + ".int"});
        }
        for (const auto& [from, to] : c.edits) end_to_end::replace_in(d / control, from, to);
        const std::string changed = krsl_test::slurp(d / control);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {code}, "", {"QUELMARK_THREADS=1"});
        const std::string text = console_text(o);
        EXPECT_EQ(o.status, 1) << text;
        EXPECT_TRUE(end_to_end::says(o.console, c.says)) << text;
        EXPECT_TRUE(end_to_end::says(o.console, c.stop)) << text;
        EXPECT_EQ(end_to_end::says(o.console, "Initial configuration cost:"), c.started) << text;
        end_to_end::expect_listing_ends_with(d, code, c.says, c.stop);
        for (const char* ext : {".anl", ".cfg"}) EXPECT_EQ(fs::exists(d / (code + ext)), c.logs) << code + ext;
        for (const char* ext : {".so1", ".new"}) EXPECT_FALSE(fs::exists(d / (code + ext))) << code + ext;
        EXPECT_EQ(krsl_test::slurp(d / control), changed);
    }
}

// The annealing example in folder d with T_ini and Anneal as `schedule`
// gives them, run on one thread.
krsl_test::program_outcome anneal_on_schedule(const fs::path& d, const std::string& schedule) {
    end_to_end::example_folder(d.parent_path(), d.filename().string(), {"anneal_p212121.pcr", "anneal_p212121.int"});
    end_to_end::replace_in(d / "anneal_p212121.pcr", " 20.00000   0.9000", schedule);
    return krsl_test::run_program(QUELMARK_EXE, d, {"anneal_p212121"}, "", {"QUELMARK_THREADS=1"});
}

// The log of the heated search keeps its 38 temperatures.
TEST_F(NonfiniteSearchCosts, AHeatedSearchKeepsTheTemperaturesItRan) {
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const fs::path d = dir / "heated";
    const krsl_test::program_outcome o = anneal_on_schedule(d, " 20.00000   10.000");
    ASSERT_EQ(o.status, 1) << console_text(o);
    int records = 0;
    for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(d / "anneal_p212121.anl")))
        if (!l.empty() && l[0] != '!') ++records;
    EXPECT_EQ(records, 38);
}

// Anneal 1e-20 cools the second temperature to 2e-19, whose specific heat
// (the variance of the accepted changes over T^2) is beyond a real: the
// search ends at the first step, as on a low acceptance, and writes its
// best configurations with finite figures.
TEST_F(NonfiniteSearchCosts, ASearchCooledBelowTheRangeOfARealEndsNormally) {
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const fs::path d = dir / "frozen";
    const krsl_test::program_outcome o = anneal_on_schedule(d, " 20.00000   1e-20 ");
    const std::string text = console_text(o);
    EXPECT_EQ(o.status, 0) << text;
    EXPECT_TRUE(end_to_end::says(o.console, "Simulated annealing of phase 1: at step 2 (T = 0.200000E-18) the "
                                            "specific heat Inf or the mean cost is beyond the range of a real: the "
                                            "search ends at the step before"))
        << text;
    const std::regex no_number(R"(\b(nan|inf|infinity)\b)", std::regex::icase);
    for (const char* ext : {".anl", ".cfg", ".so1", ".sum"}) {
        SCOPED_TRACE(ext);
        const std::string file = krsl_test::slurp(d / (std::string("anneal_p212121") + ext));
        EXPECT_FALSE(file.empty());
        EXPECT_FALSE(std::regex_search(file, no_number));
    }
}

} // namespace
