// A calculated pattern of P 1 2/c 1 with Rpa -1, the phase given once by
// its symbol and once by its two listed operators with the centre implied
// (Isy 1, Cen 2: the group built holds x,y,z and -x,y,-z+1/2 only): Fe1 on
// the inversion centre, O1 on a general position and Ca1 on the two-fold
// axis, all fully occupied (tests/fixtures/centric_operators).  Both runs
// write the same atom sites with occupancy 1, and cctbx builds P 1 2/c 1
// with occupancy 1 on every site from both files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cif_readers.h"
#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"

namespace {

TEST(CentricOperatorsCif, PhaseGivenByItsOperatorsWritesTheSitesOfItsSymbol) {
    const krsl_test::scoped_folder top_folder;
    const std::filesystem::path& top = top_folder.dir;
    std::vector<std::vector<std::string>> rows;
    for (const char* form : {"by_symbol", "by_operators"}) {
        SCOPED_TRACE(form);
        const std::filesystem::path d = top / form;
        std::filesystem::create_directories(d);
        std::filesystem::copy_file(std::filesystem::path(KRSL_FIXTURE_DIR) / "centric_operators" / (std::string(form) + ".pcr"),
                                   d / "cen.pcr");
        ASSERT_EQ(krsl_test::run_program(QUELMARK_EXE, d, {"cen"}).status, 0);
        std::vector<std::string> sites;
        for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(d / "cen.cif")))
            for (const char* label : {" O1 ", " Fe1 ", " Ca1 "})
                if (l.rfind(label, 0) == 0) sites.push_back(l);
        ASSERT_EQ(sites.size(), 3u);
        for (const std::string& l : sites) {
            const std::vector<std::string> w = krsl_test::words(l);
            ASSERT_GE(w.size(), 7u) << l;
            EXPECT_EQ(w[5], "1.00000") << l; // label, x, y, z, U, occupancy
        }
        rows.push_back(sites);
    }
    EXPECT_EQ(rows[0], rows[1]);
    const cif_readers::outcome r =
        cif_readers::check(top, {"by_symbol/cen.cif", "by_operators/cen.cif"}, "gemmi,cctbx");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const auto structures = r.tagged("structure");
    ASSERT_EQ(structures.size(), 2u) << r.text();
    for (const auto& s : structures) EXPECT_EQ(s[3], "space_group=P12/c1") << r.text();
    const auto sites = r.tagged("cifsite");
    ASSERT_EQ(sites.size(), 6u) << r.text();
    for (const auto& s : sites) EXPECT_NEAR(std::stof(s[6]), 1.0f, 1e-4f) << r.text();
}

} // namespace
