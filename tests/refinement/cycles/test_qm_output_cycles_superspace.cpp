// The moments of a magnetic phase described in superspace after a cycle:
// the shifts of the homogeneous moment and of every modulation item, the
// listing (value, shift, sigma) and the summary (value, sigma) by wave, the
// Cartesian and the spherical headings, and the atoms without moments left
// alone; exact text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "cycles/QM_Output_Cycles.h"
#include "refinement/engine_support.h"

namespace {

namespace qp = quelmark_params;
namespace oc = qm_output_cycles;

// Runs one refinement cycle's update of a magnetic superspace phase on a small global state and
// compares the new parameter values and the exact report text. The set-up gives two atoms whose
// items all start fixed at 0.25, then refine() ties chosen items to equation numbers with a ready
// solution and variance. run() hands the phase to sup_spc_write, which changes the values in the
// shared globals and writes the two reports. The refine() calls must come before run(), because
// run() sizes its flags from the highest parameter number set so far.
class SuperspaceCycle : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        ASSERT_EQ(krsl_text_records::open_unit(8, path("summary.txt"), "replace"), 0);
        make_pattern(20, 10.0f, 0.1f, 10);
        qp::nphase = 1;
        qp::natom(1) = 2;
        qp::jbt(1) = 7;
        qp::sup_spc(1) = qp::gshubnikov(1) = true;
        // Both atoms get the same values and differ only in label, n_t and imagr, so these decide
        // that Fe1 is reported and O1 is not.
        for (int g = 1; g <= 2; ++g) {
            qp::atext(g) = g == 1 ? "Fe1" : "O1";
            qp::n_t(g) = g == 1 ? 1 : 2;
            qp::imagr(g) = g == 1 ? -2 : 1;
            for (int k = 1; k <= qp::NAT_P; ++k) {
                qp::xl(g, k) = 0.25f;
                qp::a(g, k) = 0.0f;
                // Number 0 marks an item as not refined: it keeps 0.25 and is printed with zero
                // shift and zero sigma.
                qp::lp(g, k) = 0;
            }
        }
        // Halves the shifts tested here: a solution of 0.2 moves an item by 0.1.
        qp::relax(1) = 0.5f;
        qp::relax(2) = qp::relax(3) = qp::relax(4) = 1.0f;
        qp::nrell = 0;
        // Must start at 0, since refine() only ever raises it.
        qp::maxs = 0;
    }
    static void refine(int g, int k, int ip, float value, float solution, float variance) {
        qp::xl(g, k) = value;
        qp::lp(g, k) = ip;
        qp::a(g, k) = 1.0f; // the multiplier (lp holds the number)
        qp::vx(ip) = solution;
        // The report's sigma is the square root of this diagonal element, so 0.00390625 prints as
        // 0.062500.
        qp::rjac(ip, ip) = variance;
        qp::maxs = std::max(qp::maxs, ip);
    }
    void run(bool print, bool final_call) {
        oc::cycle_state_type st;
        st.print = print;
        st.final_call = final_call;
        // One element more than maxs, so that parameter numbers starting at 1 index it directly.
        st.isdone.assign(static_cast<std::size_t>(qp::maxs) + 1, 0);
        oc::sup_spc_write(1, 1, st);
    }
    std::vector<std::string> summary() {
        // Unit 8 stays open from the set-up on, so buffered lines must reach the file before it is
        // read.
        krsl_text_records::flush_unit(8);
        return file_lines("summary.txt");
    }
};

TEST_F(SuperspaceCycle, CartesianReport) {
    // Variances of exact binary square roots: sigma 2^-4, 2^-5, 2^-3.
    refine(1, 6, 1, 1.0f, 0.2f, 0.00390625f);      // M0x, shift 0.5 x 0.2
    refine(1, 27, 2, 0.5f, -0.1f, 0.0009765625f);  // Mcos x of wave 2
    refine(1, 55, 3, 0.125f, 0.04f, 0.015625f);    // a displacement item, beyond the listed waves
    refine(2, 6, 4, 3.0f, 1.0f, 1.0f);             // an atom without moment: left alone
    run(true, true);
    EXPECT_FLOAT_EQ(qp::xl(1, 6), 1.1f);
    EXPECT_FLOAT_EQ(qp::xl(1, 27), 0.45f);
    // 0.125 + 0.5 x 0.04: the item is shifted although neither report shows it.
    EXPECT_FLOAT_EQ(qp::xl(1, 55), 0.145f);
    // O1 keeps 3.0 in spite of its parameter number and a solution of 1.0.
    EXPECT_FLOAT_EQ(qp::xl(2, 6), 3.0f);
    const std::vector<std::string> listing_expected = {
        "",
        " => Homogeneous Magnetic moment parameters, shifts, and standard deviations",
        " Atom        M0x       dM0x      sM0x       M0y       dM0y      sM0y       M0z       dM0z      sM0z ",
        "",
        " Fe1       1.100000  0.100000  0.062500  0.250000  0.000000  0.000000  0.250000  0.000000  0.000000",
        "",
        " => Modulated Magnetic moment parameters, shifts, and standard deviations",
        " Atom         Mx        dMx       sMx        My        dMy       sMy        Mz        dMz       sMz ",
        "",
        "           0.250000  0.000000  0.000000  0.250000  0.000000  0.000000  0.250000  0.000000  0.000000  <-- Mcos",
        "           0.250000  0.000000  0.000000  0.250000  0.000000  0.000000  0.250000  0.000000  0.000000  <-- Msin",
        "           0.450000 -0.050000  0.031250  0.250000  0.000000  0.000000  0.250000  0.000000  0.000000  <-- Mcos",
        "           0.250000  0.000000  0.000000  0.250000  0.000000  0.000000  0.250000  0.000000  0.000000  <-- Msin",
    };
    // No shift column here; the homogeneous moment has four decimals, the waves six, and the atom
    // label is repeated on each Mcos row.
    const std::vector<std::string> summary_expected = {
        "",
        " => Homogeneous Magnetic moment parameters and standard deviations",
        "",
        " Atom          M0x      sM0x      M0y      sM0y      M0z      sM0z",
        "",
        " Fe1         1.1000   0.0625    0.2500   0.0000    0.2500   0.0000",
        "",
        " => Modulated Magnetic moment parameters and standard deviations",
        "",
        " Atom        Mx       sMx         My       sMy         Mz       sMz",
        "",
        " Fe1       0.250000( 0.000000)   0.250000( 0.000000)   0.250000( 0.000000)   <-- Mcos",
        "           0.250000( 0.000000)   0.250000( 0.000000)   0.250000( 0.000000)   <-- Msin",
        " Fe1       0.450000( 0.031250)   0.250000( 0.000000)   0.250000( 0.000000)   <-- Mcos",
        "           0.250000( 0.000000)   0.250000( 0.000000)   0.250000( 0.000000)   <-- Msin",
    };
    EXPECT_EQ(listing(), listing_expected);
    EXPECT_EQ(summary(), summary_expected);
}

TEST_F(SuperspaceCycle, SphericalHeadingsAndSummaryOnly) {
    // The negative sign selects the spherical headings; item 7 is then an angle in the second
    // column.
    qp::jbt(1) = -7;
    refine(1, 7, 1, 30.0f, 2.0f, 0.25f); // Phi0, shift 0.5 x 2
    run(false, true);
    EXPECT_FLOAT_EQ(qp::xl(1, 7), 31.0f);
    // Without the print flag the listing gets nothing, yet the shift is applied and the final call
    // still writes the summary.
    EXPECT_TRUE(listing().empty());
    const std::vector<std::string> s = summary();
    // Stops the test here if the summary is too short, before the fixed indices below read past
    // its end.
    ASSERT_GE(s.size(), 11u);
    EXPECT_EQ(s[3], " Atom         Mom0     sMom0     Phi0     sPhi0    Theta0    sTheta0");
    EXPECT_EQ(s[5], " Fe1         0.2500   0.0000   31.0000   0.5000    0.2500   0.0000");
    EXPECT_EQ(s[9], " Atom       Mom      sMom        Phi      sPhi       Theta      sTheta");
}

} // namespace
