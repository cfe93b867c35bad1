// The final reflection listing of a phase described in superspace, as exact
// text: the reflections carry the 3 + d integer indices of their entry in
// the phase's satellite list and its character (nuclear 0, magnetic 1) in
// the Code column, the real indices H1 H2 H3 are h + m1 q1 + ... + md qd of
// that entry (not the integer h k l of the packed key plus a vector picked
// by number), the header and the line format grow by one index per
// modulation vector, and the layout of the shapes with their own widths
// ends with the magnetic intensity.
//
// The expected lines were written by hand from the column widths of the
// layouts (I6, I4, 3X, (3+d)I4, I6, F10.6 ...) and the values the model
// sets: a simulated pattern, so Iobs = Icalc = F^2 (scale, correction and
// intensity factor 1) and sigma 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "final/QM_Final_Calc_Out.h"
#include "final/QM_Final_Calc_Out_Pass.h"
#include "model/QM_Globals.h"
#include "refinement/bragg_support.h"
#include "refinement/test_refinement_support.h"

namespace {

namespace qp = quelmark_params;
namespace fco = qm_final_calc_out;

std::string ss_listing_dump(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += "[" + l + "]\n";
    return all;
}

class FinalListingSuperspace : public quelmark_test::bragg_test {
protected:
    void TearDown() override {
        qp::kinfo(1).nk = 0;
        qp::sup_spc(1) = false;
        qp::nvk(1) = 0;
        qp::supref(1, 1).nref = 0;
        quelmark_test::bragg_test::TearDown();
    }
    // Two reflections of a modulated magnetic phase (Jbt 7) with d
    // modulation vectors q1 = (0, 0, 0.3), q2 = (0.1, 0, 0): the main
    // reflection 1 1 0 (0 ...) and the magnetic satellite 2 1 0 -1 (1),
    // whose magnetic F^2 is 200.
    void model(int npr, int d) {
        // Room above the 201 points of the pattern for the rows of the
        // magnetic F^2 of the reflections, as a run sizes its arrays.
        make_model(201 + 402, 20.0f, 0.02f, 10.0f,
                   {{21.005f, 0.2f, 1000.0f, 1000.0f}, {23.005f, 0.2f, 500.0f, 500.0f}});
        qp::npts(1) = 201;
        qp::jobtyp(1) = 2;
        qp::npro(1, 1) = npr;
        for (int j = 1; j <= 2; ++j) qp::gam(j, 1) = 0.0f;
        qp::jbt(1) = 7;
        qp::sup_spc(1) = true;
        qp::nvk(1) = d;
        qp::kinfo(1).nk = d;
        const float q[2][3] = {{0.0f, 0.0f, 0.3f}, {0.1f, 0.0f, 0.0f}};
        for (int v = 1; v <= d; ++v)
            for (int c = 1; c <= 3; ++c) qp::pvk(1, v, c) = q[v - 1][c - 1];
        auto& list = qp::supref(1, 1);
        list.nref = 2;
        list.ref.allocate(1, 2);
        const int idx[2][5] = {{1, 1, 0, 0, 0}, {2, 1, 0, -1, 1}};
        for (int j = 1; j <= 2; ++j) {
            auto& r = list.ref(j);
            r.h.allocate(1, 3 + d);
            for (int a = 1; a <= 3 + d; ++a) r.h(a) = idx[j - 1][a - 1];
            r.character = j - 1;
            r.mult = 6;
            qp::ihkl(j, 1) = j;
        }
        // The magnetic F^2 of each reflection, where the cycle leaves it.
        for (int j = 1; j <= 2; ++j) {
            const int slot = qp::maxpoint - qp::maxreflx + j;
            ASSERT_GT(slot, qp::npts(1));
            qp::bk(slot, 1) = j == 2 ? 200.0f : 0.0f;
        }
    }
    std::vector<std::string> run_pass() {
        add_background();
        fco::final_pass(1, 0.0f);
        return listing();
    }
};

const std::string ss_dashes = " " + std::string(152, '-');

TEST_F(FinalListingSuperspace, TablesWithTheSatelliteIndicesAsExactText) {
    struct case_type {
        const char* name;
        int npr, d;
        std::vector<std::string> table; // header and lines after the banner
    };
    const std::vector<case_type> cases = {
        {"axial-divergence shape, one vector",
         7,
         1,
         {"   No.  Code     H   K   L   M    Mult    Hw    2theta/TOF      Icalc       Iobs      Sigma     HwG     HwL   "
          "    ETA          H1        H2        H3     d-hkl         CORR         Icalc(mag)",
          "      1   0      1   1   0   0     6  0.200000      21.005     1000.0     1000.0      0.000  0.200000  "
          "0.200000  0.000000    1.0000    1.0000    0.0000  1.990000      1.000000         0.000",
          "      2   1      2   1   0  -1     6  0.200000      23.005      500.0      500.0      0.000  0.200000  "
          "0.200000  0.000000    2.0000    1.0000   -0.3000  1.980000      1.000000       200.000"}},
        {"Gaussian, two vectors",
         0,
         2,
         {"   No.  Code     H   K   L   M   N    Mult  FWHM          ETA     2theta/TOF    Icalc       Iobs      Sigma  "
          "   H1        H2        H3           d-hkl           CORR",
          "      1   0      1   1   0   0   0     6  0.200000       0.000      21.005     1000.0     1000.0      0.000  "
          "1.000000  1.000000  0.000000      1.990000         1.000",
          "      2   1      2   1   0  -1   1     6  0.200000       0.000      23.005      500.0      500.0      0.000  "
          "2.100000  1.000000 -0.300000      1.980000         1.000"}},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.name);
        krsl_text_records::close_unit(7);
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        model(c.npr, c.d);
        const auto got = run_pass();
        std::vector<std::string> want = {"", ss_dashes, " Pattern#  1 Phase No.:   1 Phase name: Gaussian test phase",
                                         ss_dashes};
        want.insert(want.end(), c.table.begin(), c.table.end());
        EXPECT_EQ(got, want) << ss_listing_dump(got);
        EXPECT_EQ(fco::pass_sums(1).listed, 2);
    }
}

// The values the pass hands to every writer: H1 H2 H3 of a satellite are
// those of its satellite-list entry, h + m1 q1 + m2 q2, whatever the
// integer indices of the packed key; a main reflection keeps h k l.
TEST_F(FinalListingSuperspace, PassPlacesASatelliteAtItsListEntry) {
    model(0, 2);
    qp::supref(1, 1).ref(2).h(1) = -3; // the entry differs from the key's h = 2
    add_background();
    fco::pass_reflection_type v;
    ASSERT_TRUE(fco::pass_reflection(2, 1, 1, 0.0f, 0.0f, v));
    EXPECT_EQ(v.h, 2);
    EXPECT_FLOAT_EQ(v.hh[0], -3.0f + 0.1f);
    EXPECT_FLOAT_EQ(v.hh[1], 1.0f);
    EXPECT_FLOAT_EQ(v.hh[2], -0.3f);
    ASSERT_TRUE(fco::pass_reflection(1, 1, 1, 0.0f, 0.0f, v));
    EXPECT_FLOAT_EQ(v.hh[0], 1.0f);
    EXPECT_FLOAT_EQ(v.hh[1], 1.0f);
    EXPECT_FLOAT_EQ(v.hh[2], 0.0f);
}

} // namespace
