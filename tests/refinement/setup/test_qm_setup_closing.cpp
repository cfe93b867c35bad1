// Tests of the limits, restraints and closing steps of the run set-up
// (qm_running_output): limits and linear restraints carried to the final
// numbers by the identity of each value (also when opposite propagation
// vectors were added after reading), the cell-limit flags, the cell limits
// turned into limits of the internal cell parameters (every phase, each
// limit once, gamma on hexagonal axes), the search report, the stops of the
// closing steps, the search parameters that no code uses, the calculation
// mode, the cell contents, the analytic intensity correction with its
// propagated variance, and the local axes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "strings/KRSL_String_Utilities.h"
#include "codes/QM_Codes.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Sections.h"
#include "pcr/QM_Pcr_Write.h"
#include "pcr/QM_Pcr_Write_Blocks.h"
#include "setup/QM_Setup_Lists.h"
#include "refinement/powder_reflections_support.h"

namespace {

using namespace quelmark_test;
namespace qro = qm_running_output;
namespace qc = quelmark_codes;
namespace m3d = krsl_math_3d;

// The run-wide settings these tests change, put back after each test.
auto keep_search_settings() {
    return krsl_test::scoped_value(qp::automatic, qp::optimize, qp::domains, qp::jsy, qp::nlinc, qp::mcompl,
                                   qp::var_compl, qp::iswap, qp::nalgor, qp::nscalef, qp::nconfg, qp::nselr, qp::nsolu,
                                   qp::num_therm, qp::num_temps, qp::initconfig, qp::t_ini, qp::anneal, qp::acceptc,
                                   qp::limit_cell, qp::ocf, read_pcr_mod::cell_limits, read_pcr_mod::n_cold_nvk,
                                   qp::code_splitted, qc::maximum_lcode);
}

class SetupClosing : public powder_test {
protected:
    decltype(keep_search_settings()) keep_ = keep_search_settings();
    void SetUp() override {
        powder_test::SetUp();
        qp::deallocate_all();
        qp::maxparam = 20;
        qp::allocate_arrays();
        for (int f = 1; f <= qp::NPHT; ++f) {
            for (int k = 1; k <= qp::MPAR; ++k) qp::apar(f, k, 1) = qp::apar(f, k, 2) = 0.0f;
            for (int v = 1; v <= 4; ++v)
                for (int c = 1; c <= 3; ++c) qp::avk(f, v, c) = qp::pvk(f, v, c) = 0.0f;
            qp::limit_cell(f) = false;
            qp::nph_magdom(f) = 0;
        }
        for (int k = 1; k <= qp::NGL; ++k) qp::aglb(k, 1) = qp::aglb(k, 2) = 0.0f;
        qp::nrell = qp::nlinc = 0;
        qp::code_splitted = false; // the codes as the set-up finds them: merged
        qp::affpat(1) = qp::affpat(2) = 1;
        qp::jcontr(1, 1) = 1;
        qp::icryg = 0;
    }
    // A merged code with multiplier 1 on parameter n (0: not refined).
    static float code(int n) { return n == 0 ? 0.0f : 10.0f * static_cast<float>(n) + 1.0f; }
    // The list of numbers as the control-file reader keeps it.
    static void take_numbers_as_read() {
        int count = 0;
        qc::get_n_codes(count, read_pcr_mod::n_cold);
        for (int f = 1; f <= qp::NPHT; ++f) read_pcr_mod::n_cold_nvk(f) = f <= qp::nphase ? qp::nvk(f) : 0;
    }
    // The lines of the console and of the listing (unit 7, closed here)
    // that hold the key: each of the warned texts, and no other.
    // A line holds the text w when it holds its parts around each "..." in
    // turn (a part the set-up fills in, a name, left out of w).
    static bool holds(const std::string& l, const std::string& w) {
        std::size_t at = 0, from = 0;
        for (std::size_t cut = w.find("...");; cut = w.find("...", from)) {
            const std::string part = w.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
            at = l.find(part, at);
            if (at == std::string::npos) return false;
            at += part.size();
            if (cut == std::string::npos) return true;
            from = cut + 3;
        }
    }
    // On the console and in the listing: as many lines holding key as there
    // are texts warned, and a line holding each of them.
    void expect_warned(const std::string& key, const std::vector<std::string>& warned) {
        krsl_text_records::close_unit(7);
        const auto m = messages();
        const auto out = file_lines("listing.txt");
        for (const auto* lines : {&m, &out}) {
            SCOPED_TRACE(key + (lines == &m ? " (console)" : " (listing)"));
            const long found = std::count_if(lines->begin(), lines->end(), [&](const std::string& l) {
                return l.find(key) != std::string::npos;
            });
            EXPECT_EQ(found, static_cast<long>(warned.size()));
            for (const std::string& w : warned)
                EXPECT_TRUE(std::any_of(lines->begin(), lines->end(), [&](const std::string& l) { return holds(l, w); }))
                    << w;
        }
    }
    void limit(int line, int param, float low, float high) {
        qp::nrell = std::max(qp::nrell, line);
        qp::ili(line) = param;
        qp::vlim1(param) = low;
        qp::vlim2(param) = high;
        qp::numpar(param) = 1;
    }
};

// Parameters 1, 3 and 5 become 1, 2 and 3: each limit keeps its own
// values on the new number, whatever the order of the codes, and each
// restraint coefficient follows its parameter; a value of parameter 3 that
// is no longer refined does not take them.
TEST_F(SetupClosing, LimitsAndRestraintsFollowTheirParameters) {
    qp::apar(1, 1, 1) = code(3); // tied to parameter 3 as read, fixed since
    qp::apar(1, 2, 1) = code(5);
    qp::apar(1, 3, 1) = code(3);
    qp::apar(1, 4, 1) = code(1);
    limit(1, 5, 1.0f, 2.0f);
    limit(2, 3, 3.0f, 4.0f);
    qp::nlinc = 1;
    qp::num_coef(1) = 3;
    qp::lin_para(1, 1) = 5;
    qp::lin_para(2, 1) = 3;
    qp::lin_para(3, 1) = 7; // the number of no value: kept
    take_numbers_as_read();
    qp::apar(1, 1, 1) = 0.0f;
    qp::apar(1, 2, 1) = code(3);
    qp::apar(1, 3, 1) = code(2);
    qp::apar(1, 4, 1) = code(1);
    qp::maxs = 3;
    qro::remap_limits_and_restraints();
    EXPECT_EQ(qp::ili(1), 3);
    EXPECT_EQ(qp::ili(2), 2);
    EXPECT_FLOAT_EQ(qp::vlim1(3), 1.0f);
    EXPECT_FLOAT_EQ(qp::vlim2(3), 2.0f);
    EXPECT_FLOAT_EQ(qp::vlim1(2), 3.0f) << "the limits of parameter 3 as read, not those moved onto it";
    EXPECT_FLOAT_EQ(qp::vlim2(2), 4.0f);
    EXPECT_EQ(qp::numpar(2), 1);
    EXPECT_EQ(qp::numpar(3), 1);
    EXPECT_EQ(qp::numpar(5), 0);
    EXPECT_EQ(qp::lin_para(1, 1), 3);
    EXPECT_EQ(qp::lin_para(2, 1), 2);
    EXPECT_EQ(qp::lin_para(3, 1), 7);
    EXPECT_FALSE(read_pcr_mod::n_cold.allocated());
}

// The opposite vectors added after reading shift every later value of the
// list; each limit and coefficient still reaches the number of its own
// value.
TEST_F(SetupClosing, OppositeVectorsAddedAfterReadingKeepTheRemappingAligned) {
    qp::nvk(1) = 1;
    qp::avk(1, 1, 1) = code(1);   // x of the vector: parameter 1 as read
    qp::apar(1, 1, 1) = code(2);  // the scale: parameter 2 as read
    limit(1, 2, 0.5f, 1.5f);
    qp::nlinc = 1;
    qp::num_coef(1) = 1;
    qp::lin_para(1, 1) = 1;
    take_numbers_as_read();
    // The symmetry constraints add -k with the opposite code, then the
    // numbering puts the scale first.
    qp::nvk(1) = 2;
    qp::avk(1, 1, 1) = code(2);
    qp::avk(1, 2, 1) = -code(2);
    qp::apar(1, 1, 1) = code(1);
    qp::maxs = 2;
    qro::remap_limits_and_restraints();
    EXPECT_EQ(qp::ili(1), 1) << "the limit of the scale";
    EXPECT_FLOAT_EQ(qp::vlim1(1), 0.5f);
    EXPECT_FLOAT_EQ(qp::vlim2(1), 1.5f);
    EXPECT_EQ(qp::lin_para(1, 1), 2) << "the coefficient of the vector component";
}

// A limit on a cell constant of phase 3 marks phase 3 only; a limit on
// another parameter of a phase marks nothing.
TEST_F(SetupClosing, CellLimitMarksItsPhaseOnly) {
    qp::nphase = 3;
    qp::apar(2, 1, 1) = code(1); // scale of phase 2
    qp::apar(3, 6, 1) = code(2); // cell a of phase 3
    limit(1, 1, 0.1f, 2.0f);
    limit(2, 2, 0.01f, 0.02f);
    take_numbers_as_read();
    qp::maxs = 2;
    qro::remap_limits_and_restraints();
    EXPECT_FALSE(qp::limit_cell(1));
    EXPECT_FALSE(qp::limit_cell(2));
    EXPECT_TRUE(qp::limit_cell(3)) << qp::nampar(2).trimmed();
}

// Cell limits become limits of the reciprocal-metric coefficients for every
// phase that has them, also after a phase whose limits bound no cell value;
// a parameter shared by two patterns is converted once; gamma on hexagonal
// axes is 120 degrees.
TEST_F(SetupClosing, CellLimitsConvertedForEveryPhaseOnce) {
    qp::n_patt = 2;
    qp::nphase = 3;
    set_group(1, "P m m m");
    set_group(2, "P m m m");
    set_group(3, "P 63/m m c");
    qp::limit_cell(1) = qp::limit_cell(2) = qp::limit_cell(3) = true;
    const float cell2[6] = {4, 5, 6, 90, 90, 90}, cell3[6] = {3, 3, 5, 90, 90, 120};
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 6; ++j) {
            qp::savec(1, j, i) = cell2[j - 1];
            qp::savec(2, j, i) = cell2[j - 1];
            qp::savec(3, j, i) = cell3[j - 1];
            for (int f = 1; f <= 3; ++f) qp::lpar(f, 5 + j, i) = 0;
        }
    qp::lpar(2, 6, 1) = qp::lpar(2, 6, 2) = 1; // a of phase 2, one parameter in both patterns
    qp::lpar(2, 8, 1) = 2;                     // c of phase 2 in pattern 1
    qp::lpar(3, 11, 1) = 3;                    // gamma of phase 3
    limit(1, 1, 3.9f, 4.1f);
    limit(2, 2, 5.8f, 6.2f);
    limit(3, 3, 100.0f, 130.0f);
    qro::report_limits_and_search();
    EXPECT_NEAR(qp::vlim1(1), 1.0 / (4.1 * 4.1), 1e-6);
    EXPECT_NEAR(qp::vlim2(1), 1.0 / (3.9 * 3.9), 1e-6);
    EXPECT_NEAR(qp::vlim1(2), 1.0 / (6.2 * 6.2), 1e-6);
    EXPECT_NEAR(qp::vlim2(2), 1.0 / (5.8 * 5.8), 1e-6);
    // 2 GR(1,2) of a hexagonal cell is 4 / (3 a^2).
    EXPECT_NEAR(qp::vlim1(3), 4.0 / 27.0, 1e-5);
    EXPECT_NEAR(qp::vlim2(3), 4.0 / 27.0, 1e-5);
    const float kept[12] = {3.9f, 4.1f, 5, 5, 5.8f, 6.2f, 90, 90, 90, 90, 90, 90};
    for (int k = 1; k <= 12; ++k) EXPECT_FLOAT_EQ(read_pcr_mod::cell_limits(k, 2), kept[k - 1]) << k;
    // The limits of the file are kept for the writer, in degrees.
    EXPECT_FLOAT_EQ(read_pcr_mod::cell_limits(11, 3), 100.0f);
    EXPECT_FLOAT_EQ(read_pcr_mod::cell_limits(12, 3), 130.0f);
    read_pcr_mod::restore_cell_limits();
    EXPECT_FLOAT_EQ(qp::vlim1(3), 100.0f);
    EXPECT_FLOAT_EQ(qp::vlim2(3), 130.0f);
    const auto lines = listing();
    const std::vector<std::string> want = {
        "",
        " => The following parameter limits have been read:",
        "",
        "  -> Parameter no.:    1 Limits:     3.9000    4.1000 Step for SA & BoundaryCond:     0.0000    0",
        "  -> Parameter no.:    2 Limits:     5.8000    6.2000 Step for SA & BoundaryCond:     0.0000    0",
        "  -> Parameter no.:    3 Limits:   100.0000  130.0000 Step for SA & BoundaryCond:     0.0000    0",
        "  -> Modified internal limit for cell parameter no.:     1    1 Limits:      0.05949     0.06575",
        "  -> Modified internal limit for cell parameter no.:     3    2 Limits:      0.02601     0.02973",
        "  -> Modified internal limit for cell parameter no.:     6    3 Limits:      0.14815     0.14815",
    };
    EXPECT_EQ(lines, want);
}

// The control file rewritten after the run gives the cell limits as it
// read them, in cell units, from what the set-up kept of them, while the
// run keeps the limits of the internal cell parameters; gamma on hexagonal
// axes too (the run holds it at 120 degrees), so that the file written and
// read again gives the same limits.
TEST_F(SetupClosing, RewrittenControlFileGivesTheCellLimitsAsRead) {
    qp::n_patt = 2;
    qp::nphase = 2;
    set_group(1, "P m m m");
    set_group(2, "P 63/m m c");
    qp::limit_cell(1) = qp::limit_cell(2) = true;
    qp::jcontr(2, 1) = 1;
    const float cell1[6] = {4, 5, 6, 90, 90, 90}, cell2[6] = {3, 3, 5, 90, 90, 120};
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 6; ++j) {
            qp::savec(1, j, i) = cell1[j - 1];
            qp::savec(2, j, i) = cell2[j - 1];
            qp::lpar(1, 5 + j, i) = qp::lpar(2, 5 + j, i) = 0;
        }
    qp::lpar(1, 7, 1) = qp::lpar(1, 7, 2) = 1; // b of phase 1, one parameter in both patterns
    qp::lpar(1, 10, 1) = 2;                    // beta of phase 1
    qp::lpar(2, 8, 1) = 4;                     // c of phase 2
    qp::lpar(2, 11, 1) = 3;                    // gamma of phase 2
    limit(1, 1, 4.9f, 5.1f);
    limit(2, 2, 89.0f, 93.0f);
    limit(3, 3, 100.0f, 130.0f);
    limit(4, 4, 4.8f, 5.3f);
    for (int p = 1; p <= 4; ++p) qp::nampar(p) = "";
    qro::report_limits_and_search();
    ASSERT_NEAR(qp::vlim1(1), 1.0 / (5.1 * 5.1), 1e-6); // the run works with 1/b^2
    read_pcr_mod::pcr_text out;
    read_pcr_mod::write_closing(out);
    EXPECT_EQ(out.joined(), "! Limits for selected parameters:\n"
                            "   1      4.9000      5.1000      0.0000   0\n"
                            "   2     89.0000     93.0000      0.0000   0\n"
                            "   3    100.0000    130.0000      0.0000   0\n"
                            "   4      4.8000      5.3000      0.0000   0\n");
    EXPECT_NEAR(qp::vlim1(1), 1.0 / (5.1 * 5.1), 1e-6);
}

// The settings of a simulated-annealing search, line by line.
TEST_F(SetupClosing, AnnealingSettingsReport) {
    qp::icryg = 3;
    qp::t_ini = 2.5f;
    qp::anneal = 0.9f;
    qp::acceptc = 0.1f;
    qp::num_temps = 80;
    qp::initconfig = 0;
    qp::nconfg = 300;
    qp::nselr = 45;
    qp::num_therm = 2;
    qp::nsolu = 3;
    qp::iswap = 1;
    qp::mcompl = 3;
    qp::var_compl(1) = 4;
    qp::var_compl(2) = 7;
    qp::var_compl(3) = 9;
    qp::nscalef = 0;
    qp::nalgor = 1;
    qro::report_limits_and_search();
    const std::vector<std::string> want = {
        "",
        "  => SIMULATED ANNELING PARAMETERS    ",
        "",
        "  => The Initial temperature for SA is    :  2.50000",
        "  => The annealing parameter        is    :    0.900",
        "  => The minimun accepted conf.(%)  is    :  0.10000",
        "  => The maximum number of temperatures is:       80",
        "  => The initial configuration is selected at random",
        "  => A number of     300 cycles/temperature will be performed on   45 observations",
        "  => A number of       2 thermalization cycles will be performed before taking averages",
        "     The best   3 solutions will be printed",
        "  => Swaping of coordinates are allowed in this SAn run",
        " => Coefficients allowed to switch Real/Imaginary:   4",
        "   7   9",
        "     The scale factor is fixed (or in the parameter set)",
        "     The steps in parameter space are fixed by user",
    };
    EXPECT_EQ(listing(), want);
}

// The closing steps stop the run: a code the split refuses, a refined
// parameter that drives no value, and a pattern whose points, reflections
// and observations fill the point capacity.
TEST_F(SetupClosing, ClosingStepsStopTheRun) {
    struct row {
        const char* what;
        std::function<void()> make;
        const char* last_message;
    };
    const row rows[] = {
        {"code above the capacity", [] { qp::aglb(1, 1) = 6001.0f; }, "The maximum number of parameters is:   20"},
        {"hole in the normal matrix",
         [] {
             qp::aglb(1, 1) = code(1);
             qp::aglb(2, 1) = code(3);
             qp::automatic = false;
             qp::maxs = 3;
         },
         "Hole(s) in the Normal Matrix"},
        {"points and reflections fill the capacity",
         [] {
             qp::maxpoint = 8;
             qp::npts(1) = 5;
             qp::num_refl(1, 1) = 2;
             qp::nobs(1, 1) = 1;
         },
         "Too many reflections or too many points!"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        krsl_text_records::close_all_units();
        EXPECT_EXIT(
            {
                catch_messages();
                ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
                r.make();
                qro::closing_steps();
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "");
        const auto lines = file_lines("messages.txt");
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find(r.last_message), std::string::npos) << lines.back();
    }
    const auto out = file_lines("listing.txt");
    EXPECT_TRUE(std::none_of(out.begin(), out.end(), [](const std::string& l) {
        return l.find("Hole in the matrix") != std::string::npos;
    })) << "the last run had no hole";
}

// A Monte Carlo search or an annealing moves the parameters of its limits
// lines: when no code uses any of them the run stops before the search,
// naming the first limits line (it used to rank identical configurations
// and end normally with solutions of zeros); a parameter of the limits that
// no code uses, beside others that are, is named in a warning on the
// console and in the listing, and the search goes on.
TEST_F(SetupClosing, SearchParametersThatNoCodeUsesAreNamed) {
    const auto keep_name = krsl_test::scoped_value(qi::filenam, read_pcr_mod::limit_line_numbers);
    qi::filenam = "search";
    read_pcr_mod::limit_line_numbers = {44, 46};
    struct row {
        int cry;
        std::vector<int> coded; // the parameters that a code uses
        const char* stop;       // nullptr: the run goes on
        std::vector<std::string> warned;
    };
    const std::string idle = ": WARNING: parameter 2 (Y_Ni) of the limits is used by no refinement code: the ";
    const row rows[] = {
        {2, {}, " => search.pcr, line 44: the limits lines give the Monte Carlo search the parameters 1, 2, but no "
                "refinement code uses any of them: the search would move no value of the structure", {}},
        {3, {}, " => search.pcr, line 44: the limits lines give the simulated annealing the parameters 1, 2, but no "
                "refinement code uses any of them", {}},
        {3, {1}, nullptr, {" => search.pcr, line 46" + idle + "simulated annealing moves it without effect, "
                           "and its values in the solutions mean nothing"}},
        {-2, {1}, nullptr, {" => search.pcr, line 46" + idle + "Monte Carlo search moves it"}},
        {3, {1, 2}, nullptr, {}},
        // A least-squares run with limits on a parameter without a code: no
        // search, nothing said here (its own checks see the count).
        {0, {1}, nullptr, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.cry) + ", " + std::to_string(r.coded.size()) + " coded");
        krsl_text_records::close_all_units();
        auto make = [&] {
            catch_messages();
            ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
            qp::icryg = r.cry;
            qp::npts(1) = 2; // within the point capacity
            qp::automatic = false;
            qp::optimize = false;
            qp::nrell = 0;
            limit(1, 1, 0.0f, 1.0f);
            limit(2, 2, 0.0f, 1.0f);
            qp::nampar(2) = "Y_Ni";
            for (int k = 1; k <= 2; ++k) qp::aglb(k, 1) = 0.0f;
            for (int n : r.coded) qp::aglb(n, 1) = code(n);
            // A search refines the parameters up to the largest of its limits.
            qp::maxs = r.cry == 0 ? static_cast<int>(r.coded.size()) : 2;
        };
        if (r.stop) {
            EXPECT_EXIT(
                {
                    make();
                    qro::closing_steps();
                    std::exit(0);
                },
                ::testing::ExitedWithCode(1), "");
            const auto m = file_lines("messages.txt");
            EXPECT_TRUE(std::any_of(m.begin(), m.end(), [&](const std::string& l) {
                return l.find(r.stop) != std::string::npos;
            })) << r.stop;
            continue;
        }
        make();
        qro::closing_steps();
        expect_warned("of the limits is used by no refinement code", r.warned);
    }
}

// Settings of a search that run but do not search as asked: a limits line
// with equal bounds (the parameter is held at its bound) and an annealing
// whose Anneal of 1 or above does not cool.  Each ran without a word; each
// is now named in a warning on the console and in the listing, and the run
// goes on.
TEST_F(SetupClosing, SearchesThatDoNotSearchAsAskedAreNamed) {
    const auto keep = krsl_test::scoped_value(qi::filenam, read_pcr_mod::limit_line_numbers,
                                              read_pcr_mod::annealing_schedule_line, qp::anneal);
    qi::filenam = "search";
    read_pcr_mod::limit_line_numbers = {44, 46};
    read_pcr_mod::annealing_schedule_line = 53;
    const std::string equal = "has the equal bounds";
    const std::string schedule = "the first annealing line gives Anneal";
    struct row {
        int cry;
        float high2; // the upper bound of parameter 2 (its lower bound 0.25)
        float anneal;
        std::vector<std::string> warned_bounds, warned_schedule;
    };
    const row rows[] = {
        // (the name of the parameter between the two parts is the one the
        // set-up gives it from its code)
        {2, 0.25f, 0.9f,
         {" => search.pcr, line 46: WARNING: parameter 2 (...) has the equal bounds 0.250000 and 0.250000: the "
          "Monte Carlo search does not search it; give it a range, or remove its limits line to keep it fixed"},
         {}},
        {3, 0.25f, 0.9f, {"line 46: WARNING: parameter 2 (...) has the equal bounds 0.250000 and 0.250000: the simulated annealing"}, {}},
        {3, 0.75f, 0.9f, {}, {}},
        {3, 0.75f, 1.0f, {},
         {"search.pcr, line 53: WARNING: the first annealing line gives Anneal = 1.0000: the temperature stays T_ini "
          "at every step"}},
        {3, 0.75f, 2.0f, {},
         {"search.pcr, line 53: WARNING: the first annealing line gives Anneal = 2.0000, above 1: the temperature "
          "rises at every step"}},
        // The Monte Carlo search has no temperature: its Anneal is not read.
        {2, 0.75f, 2.0f, {}, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.cry) + ", " + std::to_string(r.high2) + ", " + std::to_string(r.anneal));
        krsl_text_records::close_all_units();
        catch_messages();
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        qp::icryg = r.cry;
        qp::anneal = r.anneal;
        qp::npts(1) = 2;
        qp::automatic = false;
        qp::optimize = false;
        qp::nrell = 0;
        limit(1, 1, 0.0f, 1.0f);
        limit(2, 2, 0.25f, r.high2);
        qp::nampar(2) = "Y_Ni";
        for (int k = 1; k <= 2; ++k) qp::aglb(k, 1) = code(k);
        qp::maxs = 2;
        qro::closing_steps();
        expect_warned(equal, r.warned_bounds);
        expect_warned(schedule, r.warned_schedule);
    }
}

// An annealing with NAlgor other than 0 moves each parameter within the
// step of its limits line (NAlgor 1 adapts the step by factors): a step of
// 0 held the parameter without a word; it is now named in a warning at its
// limits line, on the console and in the listing, and the run goes on.
// NAlgor 0 starts from the width of the limits (no warning), and so does a
// Monte Carlo search, which has no steps.
TEST_F(SetupClosing, AnnealingStepsOfZeroAreNamed) {
    const auto keep = krsl_test::scoped_value(qi::filenam, read_pcr_mod::limit_line_numbers, qp::nalgor);
    qi::filenam = "search";
    read_pcr_mod::limit_line_numbers = {44, 46};
    const std::string zero = "has the step 0";
    struct row {
        int cry, nalgor;
        float step2;
        std::vector<std::string> warned;
    };
    const row rows[] = {
        {3, 2, 0.0f,
         {" => search.pcr, line 46: WARNING: parameter 2 (...) has the step 0, and with NAlgor = 2 the simulated "
          "annealing moves a parameter within the step of its limits line: it does not search it"}},
        {3, 1, 0.0f, {"search.pcr, line 46: WARNING: parameter 2 (...) has the step 0, and with NAlgor = 1"}},
        {-3, -1, 0.0f, {"search.pcr, line 46: WARNING: parameter 2 (...) has the step 0, and with NAlgor = -1"}},
        {3, 2, 0.05f, {}},
        {3, 0, 0.0f, {}},
        {2, 2, 0.0f, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.cry) + ", NAlgor " + std::to_string(r.nalgor) + ", " + std::to_string(r.step2));
        krsl_text_records::close_all_units();
        catch_messages();
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        qp::icryg = r.cry;
        qp::nalgor = r.nalgor;
        qp::npts(1) = 2;
        qp::automatic = false;
        qp::optimize = false;
        qp::nrell = 0;
        limit(1, 1, 0.0f, 1.0f);
        limit(2, 2, 0.0f, 1.0f);
        qp::dvx(1) = 0.1f;
        qp::dvx(2) = r.step2;
        qp::nampar(2) = "Y_Ni";
        for (int k = 1; k <= 2; ++k) qp::aglb(k, 1) = code(k);
        qp::maxs = 2;
        qro::closing_steps();
        expect_warned(zero, r.warned);
    }
}

// A code 10 p (parameter p, multiplier 0) holds its value while parameter
// p is refined through it (a scale coded 10.00 made the fit of the
// magnetic example diverge, and the run ended with status 0): a warning at
// the code's line names it and what to give instead, and the run goes on.
// A code with a multiplier, a code 0, and a search do not give it; a code 10 that no
// line wrote is named without a line.
TEST_F(SetupClosing, ValuesHeldOnARefinedParameterAreNamed) {
    const auto keep = krsl_test::scoped_value(qi::filenam);
    qi::filenam = "fe_afm";
    const std::string held =
        " gives its value the multiplier 0 on parameter 1 (Scale_ph1_pat1): the value is held where it is while "
        "the parameter is refined through it, and a parameter that only such values carry cannot be refined (its "
        "shifts move nothing: the fit goes astray, or its matrix is singular); give the code 0 to fix the value, or "
        "a non-zero multiplier to refine it (10 p + 1 for parameter p)";
    struct row {
        float code;
        int line;     // 0: the code noted on no line
        int cry = 0;
        std::vector<std::string> warned;
    };
    const row rows[] = {
        {10.0f, 48, 0, {" => fe_afm.pcr, line 48: WARNING: the code 10.00" + held}},
        {-10.0f, 48, 0, {" => fe_afm.pcr, line 48: WARNING: the code -10.00" + held}},
        {10.0f, 0, 0, {" => WARNING: The code 10.00" + held}},
        {11.0f, 48, 0, {}},
        {10.5f, 48, 0, {}},
        {0.0f, 48, 0, {}},
        {10.0f, 48, 3, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.code) + ", line " + std::to_string(r.line) + ", Cry " + std::to_string(r.cry));
        krsl_text_records::close_all_units();
        catch_messages();
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        qi::forget_control_lines();
        qp::icryg = r.cry;
        qp::npts(1) = 2;
        qp::optimize = false;
        qp::automatic = false;
        qp::nrell = 0;
        qp::apar(1, 1, 1) = r.code;
        if (r.line > 0) qi::note_value_line(qp::apar(1, 1, 1), r.line, r.code);
        qp::aglb(1, 1) = code(1); // the zero point, so that parameter 1 is refined
        qp::nampar(1) = "Scale_ph1_pat1";
        qp::maxs = 1;
        if (r.cry == 3) limit(1, 1, 0.0f, 1.0f);
        qro::closing_steps();
        expect_warned("gives its value the multiplier 0", r.warned);
    }
    qi::forget_control_lines();
}

// A phase of atoms with no atom, or with the occupancy 0 on every atom,
// scatters nothing: the set-up says so on the console and in the listing
// (the corundum example with both occupancies 0 ended normally with a
// Bragg R-factor of 4E-5), and the run goes on. One atom that scatters, a
// phase of another kind (profile matching), or one whose reflections carry
// partial structure factors read from a file (Irf 3 or -4), is not named.
TEST_F(SetupClosing, PhasesThatScatterNothingAreNamed) {
    krsl_scattering_chemical_tables::set_chem_info();
    const std::string says = ": it scatters nothing, its calculated intensities are 0, its scale and structure cannot "
                             "be refined (their derivatives are 0) and its Bragg R-factors say nothing about it";
    struct row {
        int jbt;
        std::vector<float> occupancies;
        std::vector<std::string> warned;
        int irf = 0;
    };
    const row rows[] = {
        {0, {}, {" => WARNING: phase 1 (corundum) has no atom" + says}},
        {0, {0.0f, 0.0f}, {" => WARNING: phase 1 (corundum) has the occupancy 0 on every atom" + says}},
        {0, {0.0f, 0.5f}, {}},
        {2, {}, {}},
        {0, {}, {}, 3},
        {0, {0.0f}, {}, -4},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.jbt) + ", " + std::to_string(r.occupancies.size()) + " atoms, Irf " +
                     std::to_string(r.irf));
        qp::irf(1, 1) = r.irf;
        krsl_text_records::close_all_units();
        catch_messages();
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        qp::npts(1) = 2; // within the point capacity
        qp::optimize = false;
        qp::maxs = 0;
        qp::jbt(1) = r.jbt;
        qp::phsnm(1) = "corundum";
        qp::natom(1) = static_cast<int>(r.occupancies.size());
        for (std::size_t a = 0; a < r.occupancies.size(); ++a) {
            const int iat = static_cast<int>(a) + 1;
            qp::xl(iat, 5) = r.occupancies[a];
            for (long j = qp::a.lbound(2); j <= qp::a.ubound(2); ++j) qp::a(iat, j) = 0.0f; // no refined value
        }
        qro::closing_steps();
        expect_warned("it scatters nothing", r.warned);
    }
    qp::irf(1, 1) = 0;
}

// A run whose codes fit gets its refined-parameter list and its
// calculation mode; a calculation job ends after the end-of-preparation
// message.
TEST_F(SetupClosing, ClosingStepsOfARunThatGoesOn) {
    krsl_scattering_chemical_tables::set_chem_info();
    qp::aglb(1, 1) = code(1);
    qp::glb(1, 1) = 0.125f;
    qp::npts(1) = 2;
    qp::txv(1, 1) = 10.0f;
    qp::var(1, 1) = 0.0f;
    qp::var(2, 1) = 4.0f;
    qp::y(2, 1) = 4.0f;
    qp::optimize = false;
    qp::automatic = false;
    qp::maxs = 1;
    qro::closing_steps();
    EXPECT_FLOAT_EQ(qp::y(1, 1), 1.0f) << "a point without counts";
    EXPECT_FLOAT_EQ(qp::var(1, 1), 1.0e6f);
    EXPECT_FLOAT_EQ(qp::var(2, 1), 4.0f);
    const auto lines = listing();
    auto has = [&](const std::string& s) { return std::find(lines.begin(), lines.end(), s) != lines.end(); };
    EXPECT_TRUE(has("      SYMBOLIC NAMES AND INITIAL VALUES OF PARAMETERS TO BE VARIED:"));
    EXPECT_TRUE(has(" => Zero counts at step no.      1 at 2theta/TOF/E(KeV):        10.0000  Intensity fixed to 1.0 and "
                    "variance to 1E6"));
    EXPECT_TRUE(has("      ->  Parameter number    1   -> Symbolic Name:                                          Zero_pat1"
                    "    0.12500000    "));
    EXPECT_TRUE(has(" => No optimization for routine tasks"));
    const auto m = messages();
    EXPECT_NE(std::find(m.begin(), m.end(), " => end of preliminary calculations !"), m.end());
}

// A point without counts is repaired wherever it lies in a long pattern
// (the start, the middle and the end of runs of 4, 8 and 16 points), and
// no other point is touched.
TEST_F(SetupClosing, ZeroCountsOfALongPatternAreRepairedWhereverTheyLie) {
    krsl_scattering_chemical_tables::set_chem_info();
    constexpr int points = 1000;
    qp::deallocate_all();
    qp::maxpoint = 2 * points;
    qp::allocate_arrays();
    for (const int zero : {1, 7, 8, 9, 16, 17, 500, 999, 1000}) {
        qp::npts(1) = points;
        for (int k = 1; k <= points; ++k) {
            qp::txv(k, 1) = static_cast<float>(k);
            qp::y(k, 1) = 4.0f;
            // A variance that is not a number is repaired too (the checks of
            // the reading refuse one; the repair takes it as no count).
            qp::var(k, 1) = k == zero ? (zero % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 1.0e-7f) : 4.0f;
        }
        qp::optimize = false;
        qp::automatic = false;
        qp::maxs = 0;
        qro::closing_steps();
        for (int k = 1; k <= points; ++k) {
            ASSERT_FLOAT_EQ(qp::y(k, 1), k == zero ? 1.0f : 4.0f) << "zero at " << zero << ", point " << k;
            ASSERT_FLOAT_EQ(qp::var(k, 1), k == zero ? 1.0e6f : 4.0f) << "zero at " << zero << ", point " << k;
        }
    }
}

// A calculation job ends the set-up after the end-of-preparation message:
// no checks, no calculation mode, the library tables kept.
TEST_F(SetupClosing, CalculationJobEndsAfterThePreparation) {
    krsl_scattering_chemical_tables::set_chem_info();
    qp::jobtyp(1) = 2;
    qp::maxs = 2; // a hole the checks would find
    qp::automatic = false;
    qp::aglb(1, 1) = code(1);
    qp::npts(1) = 8; // the point capacity the checks would refuse
    qro::closing_steps();
    EXPECT_NEAR(krsl_scattering_chemical_tables::get_atomic_mass("FE"), 55.845f, 0.01f) << "tables kept";
    const auto lines = listing();
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("optimization") != std::string::npos || l.find("Hole") != std::string::npos;
    }));
    const auto m = messages();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back(), " => end of preliminary calculations !");
    krsl_scattering_chemical_tables::remove_chem_info();
}

// The calculation mode of a pattern from the kinds of its phases.
TEST_F(SetupClosing, CalculationModeByKindOfPhase) {
    struct row {
        int jbt, jtyp, npro, isi;
        int mode;
        const char* name;
    };
    const row rows[] = {
        {0, 1, 7, 0, 11, "PV_NEUTRONS_N"}, {0, 0, 5, 0, 5, "CM_XRAYS"},     {0, 0, 7, 1, 10, "CM_PSEUDO_VOIGT"},
        {1, 1, 5, 0, 0, "CM_GENERAL"},     {0, 3, 12, 0, 1, "CM_NEUTRONS_N"}, {4, 0, 5, 0, 0, "CM_GENERAL"},
    };
    qp::optimize = true;
    for (const row& r : rows) {
        qp::jbt(1) = r.jbt;
        qp::jtyp(1, 1) = r.jtyp;
        qp::npro(1, 1) = r.npro;
        qp::isi(1) = r.isi;
        listing();
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        qro::set_calc_mode();
        EXPECT_EQ(qp::calc_mode(1), r.mode) << r.name;
        const auto lines = listing();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[1], " => Optimizations for routine tasks applied:");
        EXPECT_EQ(lines[2], std::string(" => Calculation mode for patter#:   1  ") + r.name +
                                std::string(15 - std::string(r.name).size(), ' '));
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
    }
    qp::optimize = false;
    qro::set_calc_mode();
    EXPECT_EQ(listing(), (std::vector<std::string>{" ", " => No optimization for routine tasks"}));
}

// Two atoms sharing the first site with occupancy 0.5 each: occupancy
// factor 1, the element of a magnetic type and of an ion, the cell mass.
TEST_F(SetupClosing, CellContentsOfASharedSite) {
    krsl_scattering_chemical_tables::set_chem_info();
    set_group(1, "P m -3 m");
    qp::natom(1) = 2;
    const char* types[2] = {"MFE3", "O2-"};
    const int kinds[2] = {1, 0};
    for (int i = 1; i <= 2; ++i) {
        qp::xl(i, 1) = 0.3f;
        qp::xl(i, 2) = 0.2f;
        qp::xl(i, 3) = 0.1f;
        qp::xl(i, 5) = 0.5f;
        qp::ntyp(i) = types[i - 1];
        qp::n_t(i) = kinds[i - 1];
    }
    qp::brindley(1, 1) = 1.0f;
    float mass = 0, atz = 0, site = 0;
    qro::set_atz(1, mass, atz, true, &site);
    EXPECT_FLOAT_EQ(site, 1.0f);
    EXPECT_FLOAT_EQ(qp::ocf(1), 1.0f);
    EXPECT_EQ(qp::multipl(1), 48);
    EXPECT_FLOAT_EQ(qro::occup(1), 0.5f);
    const float fe = krsl_scattering_chemical_tables::get_atomic_mass("FE");
    const float o = krsl_scattering_chemical_tables::get_atomic_mass("O ");
    EXPECT_NEAR(fe, 55.845f, 0.01f);
    EXPECT_NEAR(o, 15.999f, 0.01f);
    EXPECT_NEAR(mass, 48 * 0.5 * (fe + o), 1e-2);
    EXPECT_NEAR(atz, mass, 1e-2);
    const auto lines = listing();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 41), "      -> Atom: MFE3,  Chemical element: F");
    EXPECT_EQ(lines[1].substr(0, 44), "      -> Atom: O2- ,  Chemical element: O   ");
    krsl_scattering_chemical_tables::remove_chem_info();
}

// Counts divided by the correction F(x); the variance of y/F from the
// variance of y and of F: var/F^2 + y^2 var(F)/F^4, with no trouble at
// y = 0, and points where F is 0 left as they are.
TEST_F(SetupClosing, PowerSeriesCorrectionPropagatesTheVariance) {
    qp::ityfunc(1) = 1;
    qp::npcorr(1) = 2;
    qp::corrv(1, 1) = 2.0f;
    qp::corrv(2, 1) = 0.0625f;
    qp::corrp(1, 1) = 0.1f;
    qp::corrp(2, 1) = 0.001f;
    qp::npts(1) = 3;
    const float x[3] = {10, 10, -32}, y[3] = {100, 0, 50}, v[3] = {100, 9, 50};
    for (int i = 1; i <= 3; ++i) {
        qp::txv(i, 1) = x[i - 1];
        qp::y(i, 1) = y[i - 1];
        qp::var(i, 1) = v[i - 1];
    }
    qro::corr_prof(1);
    // F = 2.625, var(F) = 0.01 + 1e-6 x^2 = 0.0101.
    const double f2 = 2.625 * 2.625;
    EXPECT_NEAR(qp::y(1, 1), 100 / 2.625, 1e-4);
    EXPECT_NEAR(qp::var(1, 1), 100 / f2 + 1e4 * 0.0101 / (f2 * f2), 1e-4);
    EXPECT_FLOAT_EQ(qp::y(2, 1), 0.0f);
    EXPECT_NEAR(qp::var(2, 1), 9 / f2, 1e-5);
    EXPECT_FLOAT_EQ(qp::y(3, 1), 50.0f) << "F = 0: left uncorrected";
    EXPECT_FLOAT_EQ(qp::var(3, 1), 50.0f);
    const auto lines = listing();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], " => The intensity correction is not defined at       1 points of pattern   1: their counts are left "
                        "uncorrected");
}

// The correction function with its Gaussian terms: the propagated variance
// agrees with the one from numerical derivatives by every coefficient.
TEST_F(SetupClosing, CorrectionFunctionVarianceAgreesWithNumericalDerivatives) {
    const double c[7] = {1.2, 30000.0, 400.0, 0.3, 0.002, 0.1, 0.0005};
    const double s[7] = {0.05, 500.0, 20.0, 0.02, 0.0001, 0.01, 0.00005};
    auto f_of = [](const double* v, double x) {
        double f = v[0] + v[1] * std::exp(-v[2] / (x * x)) / std::pow(x, 5);
        for (int k = 0; k < 2; ++k) f += v[3 + 2 * k] * std::exp(-v[4 + 2 * k] * x * x);
        return f;
    };
    qp::ityfunc(1) = 2;
    qp::npcorr(1) = 7;
    for (int j = 1; j <= 7; ++j) {
        qp::corrv(j, 1) = static_cast<float>(c[j - 1]);
        qp::corrp(j, 1) = static_cast<float>(s[j - 1]);
    }
    const double xs[3] = {8.0, 12.0, 20.0};
    qp::npts(1) = 3;
    for (int i = 1; i <= 3; ++i) {
        qp::txv(i, 1) = static_cast<float>(xs[i - 1]);
        qp::y(i, 1) = 1000.0f;
        qp::var(i, 1) = 1000.0f;
    }
    qro::corr_prof(1);
    for (int i = 1; i <= 3; ++i) {
        double v[7];
        for (int j = 0; j < 7; ++j) v[j] = static_cast<float>(c[j]);
        const double x = static_cast<float>(xs[i - 1]);
        const double f = f_of(v, x);
        double var_f = 0;
        for (int j = 0; j < 7; ++j) {
            double up[7], dn[7];
            std::copy(v, v + 7, up);
            std::copy(v, v + 7, dn);
            const double h = 1e-6 * std::max(std::abs(v[j]), 1e-3);
            up[j] += h;
            dn[j] -= h;
            const double d = (f_of(up, x) - f_of(dn, x)) / (2 * h);
            var_f += d * d * static_cast<float>(s[j]) * static_cast<float>(s[j]);
        }
        SCOPED_TRACE(x);
        EXPECT_NEAR(qp::y(i, 1), 1000.0 / f, 1e-4 * 1000.0 / f);
        const double want = 1000.0 / (f * f) + 1e6 * var_f / (f * f * f * f);
        EXPECT_NEAR(qp::var(i, 1), want, 1e-4 * want);
    }
}

// An orthonormal triplet from two vectors, and the refusals of vectors too
// short or parallel.
TEST(Triplet, OrthonormalOrRefused) {
    struct row {
        float a[3], b[3];
        int ierr;
    };
    const row rows[] = {{{2, 0, 0}, {1, 3, 0}, 0}, {{1, 1, 0}, {0, 0, 5}, 0}, {{0, 0, 0}, {1, 0, 0}, 1},
                        {{1, 2, 3}, {2, 4, 6}, 1}};
    for (const row& r : rows) {
        m3d::vec3_sp a, b, c;
        for (int i = 1; i <= 3; ++i) a(i) = r.a[i - 1], b(i) = r.b[i - 1];
        const m3d::vec3_sp b_in = b;
        int ierr = -1;
        qro::triplet(a, b, c, ierr);
        EXPECT_EQ(ierr, r.ierr);
        if (ierr != 0) continue;
        const m3d::vec3_sp* v[3] = {&a, &b, &c};
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q) EXPECT_NEAR(m3d::dot_product(*v[p], *v[q]), p == q ? 1.0f : 0.0f, 1e-6f);
        EXPECT_GT(m3d::dot_product(b, b_in), 0.0f) << "b stays on the side of the b given";
        EXPECT_NEAR(m3d::dot_product(c, b_in), 0.0f, 1e-5f) << "b in the plane of a and the b given";
    }
}

// The local axes of an atom from two pairs of atoms, and the unit matrix
// with the warning for a line that cannot give them.
TEST_F(SetupClosing, LocalAxesFromTwoPairsOfAtoms) {
    set_cell(1, 4, 5, 6, 90, 90, 90);
    qp::natom(1) = 3;
    const char* labels[3] = {"O1", "O2", "O3"};
    const float pos[3][3] = {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.4f, 0}};
    for (int i = 1; i <= 3; ++i) {
        qp::atext(i) = labels[i - 1];
        for (int c = 1; c <= 3; ++c) qp::xl(i, c) = pos[i - 1][c - 1];
    }
    struct row {
        const char* line;
        bool used;
        int i1;
    };
    const row rows[] = {{"3 1 O1 O2 O1 O3", true, 3}, {"1 1 O1 O2 O1 O3", false, 0}, {"1 2 O1 O1 O1 O3", false, 0},
                        {"1 2 O1 O2 O1 XX", false, 0}, {"a 2 O1 O2 O1 O3", false, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        listing();
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        m3d::mat3_sp rot;
        qro::get_rotation_matrix_from_info(0, 1, r.line, rot);
        const auto lines = listing();
        if (r.used) {
            EXPECT_TRUE(lines.empty());
            // z along O1 -> O2 (the a axis), x along the b axis, y = z x x.
            EXPECT_NEAR(rot(1, 3), 1.0f, 1e-6f);
            EXPECT_NEAR(rot(2, 1), 1.0f, 1e-6f);
            EXPECT_NEAR(rot(3, 2), 1.0f, 1e-6f);
        } else {
            for (int p = 1; p <= 3; ++p)
                for (int q = 1; q <= 3; ++q) EXPECT_FLOAT_EQ(rot(p, q), p == q ? 1.0f : 0.0f);
            ASSERT_EQ(lines.size(), 4u);
            EXPECT_EQ(lines[1], "  => WARNING! The given atom information cannot be used for calculating the rotation matrix");
            EXPECT_EQ(lines[2], std::string("     The input line is:") + r.line +
                                    " -> The rotation matrix is fixed to be the unit matrix");
        }
    }
}


// In an oblique cell the first axis lies along the Cartesian bond of the
// first pair and the second axis in the plane of the two bonds, whichever
// cell edge the first bond follows: atoms on the a and b axes of a
// hexagonal cell, bonds at 120 degrees.
TEST_F(SetupClosing, LocalAxesFollowTheBondsInAnObliqueCell) {
    set_cell(1, 3, 3, 5, 90, 90, 120);
    qp::natom(1) = 3;
    const char* labels[3] = {"O1", "O2", "O3"};
    const float pos[3][3] = {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}};
    for (int i = 1; i <= 3; ++i) {
        qp::atext(i) = labels[i - 1];
        for (int c = 1; c <= 3; ++c) qp::xl(i, c) = pos[i - 1][c - 1];
    }
    struct row {
        const char* line;
        int first, second; // the cell edges of the first and the second bond
    };
    const row rows[] = {{"1 2 O1 O2 O1 O3", 1, 2}, {"1 2 O1 O3 O1 O2", 2, 1}};
    const double rad = 3.14159265358979 / 180.0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        m3d::mat3_sp rot;
        qro::get_rotation_matrix_from_info(0, 1, r.line, rot);
        const auto& t = qp::cellp(1).Cr_Orth_cel; // columns: a, b, c in the Cartesian frame
        auto along = [&](int edge, int col) {
            double d = 0;
            for (int c = 1; c <= 3; ++c) d += rot(c, col) * t(c, edge);
            return d;
        };
        EXPECT_NEAR(along(r.first, 1), 3.0, 1e-5) << "first axis along the first bond";
        EXPECT_NEAR(along(r.second, 1), 3.0 * std::cos(120.0 * rad), 1e-5);
        EXPECT_NEAR(along(r.second, 2), 3.0 * std::sin(120.0 * rad), 1e-5) << "second bond in the plane";
        EXPECT_NEAR(along(3, 1), 0.0, 1e-5);
        EXPECT_NEAR(along(3, 2), 0.0, 1e-5);
    }
}

} // namespace

// A phase whose cell is refined with other numbers in a second pattern:
// the second visit still builds its cells, and keeps in cell_limits, the
// limits of the control file for the line the first visit converted.
TEST_F(SetupClosing, CellLimitsOfASecondPatternKeepTheFirstLimits) {
    qp::n_patt = 2;
    qp::nphase = 1;
    set_group(1, "P m m m");
    qp::limit_cell(1) = true;
    const float cell[6] = {4, 5, 6, 90, 90, 90};
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 6; ++j) {
            qp::savec(1, j, i) = cell[j - 1];
            qp::lpar(1, 5 + j, i) = 0;
        }
    qp::lpar(1, 6, 1) = qp::lpar(1, 6, 2) = 1; // a, shared by both patterns
    qp::lpar(1, 7, 2) = 2;                     // b, refined in pattern 2 only
    limit(1, 1, 3.9f, 4.1f);
    limit(2, 2, 4.8f, 5.2f);
    qro::report_limits_and_search();
    EXPECT_NEAR(qp::vlim1(1), 1.0 / (4.1 * 4.1), 1e-6) << "converted once";
    EXPECT_NEAR(qp::vlim1(2), 1.0 / (5.2 * 5.2), 1e-6);
    EXPECT_NEAR(qp::vlim2(2), 1.0 / (4.8 * 4.8), 1e-6);
    const float kept[12] = {3.9f, 4.1f, 4.8f, 5.2f, 6, 6, 90, 90, 90, 90, 90, 90};
    for (int k = 1; k <= 12; ++k) EXPECT_FLOAT_EQ(read_pcr_mod::cell_limits(k, 1), kept[k - 1]) << k;
}

// Limits whose lower or upper cell is no cell stop the run at its set-up,
// naming the phase, the pattern and the cell: the cell without a metric
// left the limits of the reciprocal metric at 0 (a lower bound of 0 for a,
// [0, 1/3.9^2] in place of [1/4.1^2, infinity): a refined a held above its
// upper bound), with a negative lower bound for a (taken as a cell whose
// a*^2 is that of the absolute value: a lower bound of -1 became one of
// 1 A), with an angle of 180 degrees, or with three upper angles of 130
// degrees, which close no cell.
TEST_F(SetupClosing, CellLimitsThatMakeNoCellStopTheRun) {
    struct limits_case {
        const char* what;
        const char* group;
        float cell[6];
        std::vector<std::array<float, 3>> limits; // cell slot (1 a .. 6 gamma), low, high
        const char* message;
    };
    const limits_case cases[] = {
        {"a from 0", "P m m m", {4, 5, 6, 90, 90, 90}, {{1, 0.0f, 4.1f}},
         " => The limits of the cell of phase 1 in pattern 1 give a lower cell 0.00000 5.00000 6.00000 90.0000 90.0000 "
         "90.0000 that is not a cell (Bad cell parameters)"},
        {"a from -1", "P m m m", {4, 5, 6, 90, 90, 90}, {{1, -1.0f, 4.1f}},
         " => The limits of the cell of phase 1 in pattern 1 give a lower cell -1.00000 5.00000 6.00000 90.0000 90.0000 "
         "90.0000 that is not a cell (Bad cell parameters)"},
        {"alpha to 180", "P 1 1 2/m", {4, 5, 6, 90, 90, 100}, {{4, 60.0f, 180.0f}},
         " => The limits of the cell of phase 1 in pattern 1 give an upper cell 4.00000 5.00000 6.00000 180.000 90.0000 "
         "100.000 that is not a cell (Bad cell parameters)"},
        {"three angles to 130", "P -1", {4, 5, 6, 100, 100, 100},
         {{4, 95.0f, 130.0f}, {5, 95.0f, 130.0f}, {6, 95.0f, 130.0f}},
         " => The limits of the cell of phase 1 in pattern 1 give an upper cell 4.00000 5.00000 6.00000 130.000 130.000 "
         "130.000 that is not a cell (Bad cell parameters)"},
    };
    for (const limits_case& c : cases) {
        SCOPED_TRACE(c.what);
        krsl_text_records::close_all_units();
        EXPECT_EXIT(
            {
                catch_messages();
                ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
                qp::n_patt = 1;
                qp::nphase = 1;
                set_group(1, c.group);
                qp::limit_cell(1) = true;
                for (int j = 1; j <= 6; ++j) {
                    qp::savec(1, j, 1) = c.cell[j - 1];
                    qp::lpar(1, 5 + j, 1) = 0;
                }
                int line = 0;
                for (const auto& l : c.limits) {
                    ++line;
                    qp::lpar(1, 5 + static_cast<int>(l[0]), 1) = line;
                    limit(line, line, l[1], l[2]);
                }
                qro::report_limits_and_search();
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "");
        const auto lines = file_lines("messages.txt");
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find(c.message), std::string::npos) << lines.back();
        const auto out = file_lines("listing.txt");
        EXPECT_TRUE(std::any_of(out.begin(), out.end(),
                                [&](const std::string& l) { return l.find(c.message) != std::string::npos; }));
    }
}

// Names of refined parameters in a run that is not a full-profile
// refinement.
TEST(PhaseOneShortName, CutAndRightJustified) {
    struct row {
        const char* name;
        const char* want;
    };
    const row rows[] = {
        {"Scale_ph1_pat1", "   Scale      "},       // cut, right-justified in 8
        {"Bover_ph1_x_ph1_pat1", "Bover_ph1_x         "}, // cut at the last "_ph1", 9..11 kept
        {"Biso_Fe12_ph1", "Biso_Fe12    "},           // longer than 8: nothing lost
        {"Scale_ph12_pat1", "Scale_ph12_pat1"},       // phase 12 is not phase 1
        {"Scale_ph1_ph12", "   Scale      "},         // the "_ph1" of phase 1 before a "_ph12"
        {"Zero_pat1", "Zero_pat1"},                   // no phase
        {"_ph1", "        "},
    };
    for (const row& r : rows) EXPECT_EQ(qro::phase1_short_name(r.name), r.want) << r.name;
}
