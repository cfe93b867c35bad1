// The Monte Carlo example run as a user runs it: quelmark mc_p212121 in a
// folder of its own with the shipped control file and its F^2 file (Fe and
// Ni in P 21 21 21, neutron F^2 made by tools/gen_montecarlo_p212121.py with
// cctbx).  Fe is fixed at its generating position; the search draws the Ni
// position.  The best configuration is the generating position or one of its
// symmetry equivalents; the same seed writes the same configuration files;
// and the block of the best configuration, put into the control file as its
// phase, refines to the generating position by least squares.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"
#include "cycles/QM_Output_Cycles_Rpa.h"

namespace {

namespace fs = std::filesystem;
namespace qoc = qm_output_cycles;

class MonteCarloSearch : public krsl_test::folder_test {
protected:
    void copy_example() {
        for (const char* f : {"mc_p212121.pcr", "mc_p212121.int"}) fs::copy_file(fs::path(QUELMARK_EXAMPLES) / f, dir / f);
    }
};

// The generating Ni position and its equivalents in P 21 21 21.
std::vector<std::array<float, 3>> ni_orbit() {
    const float x = 0.36f, y = 0.08f, z = 0.15f;
    return {{x, y, z}, {0.5f - x, -y, 0.5f + z}, {-x, 0.5f + y, 0.5f - z}, {0.5f + x, 0.5f - y, -z}};
}

// The largest distance, per coordinate and modulo 1, from p to the nearest
// position of the orbit.
float orbit_distance(const std::array<float, 3>& p) {
    float best = 1.0f;
    for (const auto& q : ni_orbit()) {
        float d = 0.0f;
        for (int k = 0; k < 3; ++k) {
            float t = p[static_cast<std::size_t>(k)] - q[static_cast<std::size_t>(k)];
            t -= std::round(t);
            d = std::max(d, std::fabs(t));
        }
        best = std::min(best, d);
    }
    return best;
}

// x, y, z of the atom line of Ni in a phase block.
std::array<float, 3> ni_position(const std::string& text) {
    for (const std::string& l : krsl_test::lines_of(text))
        if (l.rfind("Ni ", 0) == 0) {
            std::string label, type;
            std::array<float, 3> p{};
            if (krsl_text_records::read_free(l, label, type, p[0], p[1], p[2]) == 0) return p;
        }
    ADD_FAILURE() << "no Ni line";
    return {-1.0f, -1.0f, -1.0f};
}

TEST_F(MonteCarloSearch, BestConfigurationIsTheGeneratingPositionAndItsBlockRefines) {
    copy_example();
    krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"mc_p212121"});
    ASSERT_EQ(o.status, 0);
    for (int k = 1; k <= 5; ++k) EXPECT_TRUE(fs::exists(dir / ("mc_p212121.so" + std::to_string(k)))) << k;
    EXPECT_FALSE(fs::exists(dir / "mc_p212121.so6"));
    const std::string so1 = krsl_test::slurp(dir / "mc_p212121.so1");
    EXPECT_LT(orbit_distance(ni_position(so1)), 0.02f);
    const std::string listing = krsl_test::slurp(dir / "mc_p212121.out");
    EXPECT_NE(listing.find(" => Monte Carlo search: configurations drawn with the random seed 1 "), std::string::npos);
    EXPECT_NE(listing.find("     => BEST STARTING CONFIGURATIONS FOR PHASE:  1"), std::string::npos);

    // The same seed: the same files; another seed: other draws, the same answer.
    std::vector<std::string> first;
    for (int k = 1; k <= 5; ++k) first.push_back(krsl_test::slurp(dir / ("mc_p212121.so" + std::to_string(k))));
    o = krsl_test::run_program(QUELMARK_EXE, dir, {"mc_p212121"});
    ASSERT_EQ(o.status, 0);
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(krsl_test::slurp(dir / ("mc_p212121.so" + std::to_string(k))), first[static_cast<std::size_t>(k - 1)]) << k;
    o = krsl_test::run_program(QUELMARK_EXE, dir, {"mc_p212121"}, "", {"QUELMARK_SEED=97"});
    ASSERT_EQ(o.status, 0);
    EXPECT_NE(krsl_test::slurp(dir / "mc_p212121.so1"), first[0]);
    EXPECT_LT(orbit_distance(ni_position(krsl_test::slurp(dir / "mc_p212121.so1"))), 0.02f);

    // The block of the best configuration (seed 1) as the phase of a
    // least-squares run of the same data: Cry 1, no limits, the run-parameter
    // file on.
    std::string pcr = krsl_test::slurp(fs::path(QUELMARK_EXAMPLES) / "mc_p212121.pcr");
    const std::size_t head = pcr.find("!-------------------------------------------------------------------------------\n!  Data");
    const std::size_t tail = pcr.find("!-------> Profile Parameters");
    const std::size_t limits = pcr.find("! Limits for selected parameters:");
    ASSERT_NE(head, std::string::npos);
    ASSERT_NE(tail, std::string::npos);
    ASSERT_NE(limits, std::string::npos);
    std::string ls = pcr.substr(0, head) + first[0] + pcr.substr(tail, limits - tail);
    const std::string job = "   0   0   0   0   0   0   0   0   0   3   2   0   0   0   0\n";
    const std::string job_ls = "   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0\n";
    ASSERT_NE(ls.find(job), std::string::npos);
    ls.replace(ls.find(job), job.size(), job_ls);
    const std::string flags = "   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n";
    ASSERT_NE(ls.find(flags), std::string::npos);
    ls.replace(ls.find(flags), flags.size(), "   0   0   1   0   0   0   0   0   0   0   0   1   0   0   0   0   0\n");
    ls.replace(ls.find("\n  1  0.05"), 10, "\n 20  0.05");
    krsl_test::spit(dir / "ls.pcr", ls);
    fs::copy_file(dir / "mc_p212121.int", dir / "ls.int");
    o = krsl_test::run_program(QUELMARK_EXE, dir, {"ls"});
    ASSERT_EQ(o.status, 0) << krsl_test::slurp(dir / "ls.out");
    std::vector<qoc::rpa_record_type> records;
    ASSERT_EQ(qoc::read_rpa_records(krsl_test::lines_of(krsl_test::slurp(dir / "ls.rpa")), records), "");
    const qoc::rpa_record_type* ni = nullptr;
    for (const auto& r : records)
        if (r.tag == "ATOM " && !r.texts.empty() && krsl_text_records::trim(r.texts[0]) == "Ni") ni = &r;
    ASSERT_NE(ni, nullptr);
    ASSERT_GE(ni->reals.size(), 3u);
    EXPECT_LT(orbit_distance({ni->reals[0], ni->reals[1], ni->reals[2]}), 2e-4f);
}

// The table of final values at the end of the listing gives the best
// configuration, the values the rewritten control file (Pcr 1) holds, not
// the start values (0.5, 0.5, 0.5) of the file.
TEST_F(MonteCarloSearch, FinalValuesOfTheListingAreTheBestConfigurationWritten) {
    copy_example();
    const std::string flags = "   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n";
    std::string pcr = krsl_test::slurp(dir / "mc_p212121.pcr");
    ASSERT_NE(pcr.find(flags), std::string::npos);
    pcr.replace(pcr.find(flags), flags.size(), "   0   0   1   0   1   0   0   0   0   0   0   0   0   0   0   0   0\n");
    krsl_test::spit(dir / "mc_p212121.pcr", pcr);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"mc_p212121"});
    ASSERT_EQ(o.status, 0);
    const std::array<float, 3> written = ni_position(krsl_test::slurp(dir / "mc_p212121.pcr"));
    EXPECT_LT(orbit_distance(written), 0.02f);
    const std::string listing = krsl_test::slurp(dir / "mc_p212121.out");
    const std::size_t table = listing.find(" SYMBOLIC NAMES AND FINAL VALUES AND SIGMA OF REFINED PARAMETERS:");
    ASSERT_NE(table, std::string::npos);
    const char* names[] = {"X_Ni", "Y_Ni", "Z_Ni"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(names[k]);
        const std::size_t at = listing.find(std::string(" ") + names[k] + " ", table);
        ASSERT_NE(at, std::string::npos);
        float value = -1.0f;
        ASSERT_EQ(krsl_text_records::read_free(listing.substr(at + 6, 20), value), 0);
        EXPECT_NEAR(value, written[static_cast<std::size_t>(k)], 1e-5f);
        EXPECT_GT(std::fabs(value - 0.5f), 1e-3f);
    }
}

// No observed reflection to rank on (every F^2 of the file 0): the search
// is refused with a message naming the phase, and no configuration file is
// written from an undefined RF2.
TEST_F(MonteCarloSearch, NoObservedReflectionStopsTheSearch) {
    copy_example();
    std::string data;
    for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(dir / "mc_p212121.int"))) {
        std::string line = l;
        // Reflection lines (3i4,2f12.5,i4): F^2 in columns 13 to 24.
        if (line.size() == 40 && line.find('.') == 18) line.replace(12, 12, "     0.00000");
        data += line + "\n";
    }
    krsl_test::spit(dir / "mc_p212121.int", data);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"mc_p212121"});
    EXPECT_NE(o.status, 0);
    bool named = false;
    for (const std::string& l : o.console)
        if (l.find("Monte Carlo search of phase 1: none of the") != std::string::npos) named = true;
    EXPECT_TRUE(named) << krsl_test::slurp(dir / "console.out");
    EXPECT_FALSE(fs::exists(dir / "mc_p212121.so1"));
}

} // namespace
