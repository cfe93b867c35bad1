// The names of the anomalous-difference files: one graphics file per pair
// of pattern and reference, whatever their numbers (patterns 1 and 13 and
// patterns 11 and 3 write two files), the pattern and reference numbers
// apart as in the name of the profile file of the pair.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "final/QM_Prf_Anomalous.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "refinement/test_refinement_support.h"

namespace {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;

class PrfAnomalousNames : public quelmark_test::run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        qp::deallocate_all();
        qp::n_patt = 20;
        qp::maxpoint = 10;
        qp::maxreflx = 10;
        qp::maxparam = 20;
        qp::maxoverl = 10;
        qp::allocate_arrays();
        qi::filenam = "abc";
    }
};

TEST_F(PrfAnomalousNames, EveryPairHasItsOwnGraphicsFile) {
    struct named {
        int n, r;
        const char* vgf;
    };
    for (const named& c : {named{2, 1, "abc_2_1.vgf"}, named{1, 13, "abc_1_13.vgf"}, named{11, 3, "abc_11_3.vgf"},
                           named{12, 3, "abc_12_3.vgf"}, named{1, 23, "abc_1_23.vgf"}})
        EXPECT_EQ(qm_prf::anomalous_file_name(c.n, c.r, ".vgf"), c.vgf) << c.n << " " << c.r;
    // Every pair of the 20 patterns: one name each, the graphics file and
    // the profile file of a pair differing in their extension alone.
    std::map<std::string, std::pair<int, int>> seen;
    for (int n = 1; n <= 20; ++n)
        for (int r = 1; r <= 20; ++r) {
            if (n == r) continue;
            const std::string vgf = qm_prf::anomalous_file_name(n, r, ".vgf");
            const auto [at, fresh] = seen.emplace(vgf, std::make_pair(n, r));
            EXPECT_TRUE(fresh) << vgf << " of " << n << " and " << r << " is also that of " << at->second.first << " and "
                               << at->second.second;
            const std::string prf = qm_prf::anomalous_profile_file_name(n, r);
            EXPECT_EQ(vgf.substr(0, vgf.size() - 4), prf.substr(0, prf.size() - 4));
        }
}

} // namespace
