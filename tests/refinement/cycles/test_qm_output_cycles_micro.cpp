// The microstructure sections of the report of a phase in a pattern: the
// lines against those gfortran writes with the same record layouts and data
// (tests/fixtures/cycle_report/micro_sections.txt, made by
// tools/gen_micro_reports_gfortran.f90); the headings of the Laue-class
// strain and shift forms against the terms of the model
// (qm_micro_structure), so that every refined term is reported with its
// label; the guards and the sum rule of the multi-axial preferred
// orientation; and the conditions under which each section writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "cycles/QM_Output_Cycles_Phase.h"
#include "cycles/QM_Output_Cycles_Rpa.h"
#include "peaks/QM_Micro_Structure.h"
#include "refinement/engine_support.h"

namespace {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace oc = qm_output_cycles;
namespace ktr = krsl_text_records;
namespace ms = qm_micro_structure;

// The brackets make empty lines and trailing blanks visible in a failure message, where two
// listings may differ by nothing else.
std::string dump(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += "[" + l + "]\n";
    return all;
}

// Puts the globals the reports read into a known state, with the model selectors of both phases at
// 0. A test switches on what it needs, calls the report routines and reads back the listing, the
// summary and the run parameter file. The parameter arrays are global, so whatever a test changes
// beyond what SetUp rewrites has to be put back by that test or by TearDown.
class MicroSections : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        make_pattern(10, 10.0f, 0.1f, 10);
        blocks = quelmark_test::fixture_blocks("cycle_report/micro_sections.txt");
        // A fatal failure in SetUp makes gtest skip the test body, so an unreadable fixture is
        // reported once here and not as a mismatch in every comparison.
        ASSERT_FALSE(blocks.empty());
        ASSERT_EQ(ktr::open_unit(8, path("summary.txt"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(oc::rpa_unit, path("x.rpa"), "replace"), 0);
        qp::nphase = 2;
        // Slot k of both phases: value 0.25 k + 0.125, shift k/64, sigma k/128.
        for (int k = 1; k <= oc::N_ROW; ++k) {
            for (int ph = 1; ph <= 2; ++ph) {
                // The values, shifts and deviations are binary fractions that a float holds
                // exactly, so printed digits do not depend on rounding in the setup. Slot 3 holds
                // 0.875 with shift 0.046875 and sigma 0.0234375. Each slot has different numbers,
                // so a report that reads the wrong slot shows it.
                qp::par(ph, k, 1) = 0.25f * static_cast<float>(k) + 0.125f;
                qp::apar(ph, k, 1) = 1.0f;
            }
            // Shifts and deviations are indexed by slot alone, without a phase, unlike the values
            // above.
            oc::sy(k) = static_cast<float>(k) / 64.0f;
            oc::sz(k) = static_cast<float>(k) / 128.0f;
        }
        for (int ph = 1; ph <= 2; ++ph) {
            qp::istr(ph) = qp::ismo(ph) = qp::isi(ph) = qp::jsol(ph) = qp::ishif(ph) = 0;
            qp::nref_sp(ph, 1) = 0;
            qp::sup_spc(ph) = false;
            qp::npro(ph, 1) = 5;
        }
        // With 0 the multi-axial section does nothing, so the other sections can be compared
        // alone; MultiAxial raises it.
        qp::nori(1) = 0;
        qp::jcil = 1;
        st.print = st.final_call = true;
    }
    void TearDown() override {
        // The flag is a global that outlives the fixture, so it goes back to 0 before the base
        // class cleans up.
        qp::jcil = 0;
        engine_test::TearDown();
    }
    std::vector<std::string> lines_of_unit(int unit, const char* name) {
        // The file is read back through its path while the unit is still open, so buffered records
        // must be flushed first or the last lines would be absent.
        ktr::flush_unit(unit);
        return file_lines(name);
    }
    std::vector<std::string> summary() { return lines_of_unit(8, "summary.txt"); }
    std::vector<std::string> rpa() { return lines_of_unit(oc::rpa_unit, "x.rpa"); }
    // The microstructure sections of phase iph in the order of the step.
    void sections(int iph = 1) {
        // The order of the calls is part of what is tested: a listing is compared as one sequence
        // of lines, so when a case turns on two sections, swapping them here would change the
        // result.
        oc::multiaxial_preferred_orientation(1, iph, st);
        oc::additional_shift_report(1, iph, st);
        oc::additional_strain_report(1, iph, st);
        oc::size_conditions_report(1, iph, st);
        oc::strain_model_report(1, iph, st);
        oc::general_size_report(1, iph, st);
        oc::special_reflections_report(1, iph, st);
    }
    void expect_block(const std::string& name, const std::vector<std::string>& got) {
        // A missing name ends this helper with a readable failure; without the check, at() below
        // would throw.
        ASSERT_TRUE(blocks.count(name)) << name;
        EXPECT_EQ(got, blocks.at(name)) << name << "\n" << dump(got);
    }
    // The block, or nothing when the fixture has no such block.
    std::vector<std::string> block_or_empty(const std::string& name) {
        // An absent block therefore stands for an expectation: the case must leave that file
        // empty.
        return blocks.count(name) ? blocks.at(name) : std::vector<std::string>{};
    }

    std::map<std::string, std::vector<std::string>> blocks;
    oc::cycle_state_type st;
};

// ---- the layouts, case by case ------------------------------------------------------------

TEST_F(MicroSections, EachModelIsLaidOutAsGfortranWritesIt) {
    // The function of a row runs after the selectors are set back to 0, so it states only how its
    // case departs from that state.
    struct row {
        const char* name;
        std::function<void()> set;
    };
    const row rows[] = {
        {"shift101", [] { qp::jsol(1) = 1; qp::ishif(1) = 101; }},
        {"shift108", [] { qp::jsol(1) = 1; qp::ishif(1) = 108; }},
        {"shift-3",
         [] {
             qp::jsol(1) = 1;
             qp::ishif(1) = -3;
             const int c[3][5] = {{1, 0, 0, 2, 0}, {0, 1, 1, 2, 1}, {1, 1, 0, 3, 1}};
             // The component is the first index and the condition the second, so the table is
             // stored transposed: the second row {0, 1, 1, 2, 1} puts its 2 in shft(4, 2, 1).
             for (int i = 1; i <= 3; ++i)
                 for (int j = 1; j <= 5; ++j) qp::shft(j, i, 1) = c[i - 1][j - 1];
         }},
        {"shift1", [] { qp::jsol(1) = 1; qp::ishif(1) = 1; }},
        {"strain1", [] { qp::istr(1) = 1; qp::ismo(1) = 1; qp::npro(1, 1) = 7; }},
        {"strain9", [] { qp::istr(1) = 1; qp::ismo(1) = 9; }},
        {"strain4", [] { qp::istr(1) = 1; qp::ismo(1) = 4; qp::jcil = 0; }},
        {"str3", [] { qp::istr(1) = 3; qp::isi(1) = 20; }},
        {"str4", [] { qp::istr(1) = 4; qp::ismo(1) = 0; }},
        {"extra strain", [] { qp::ismo(1) = 9; }},
        {"size-3",
         [] {
             qp::isi(1) = -3;
             const float c[3][5] = {{1, 0, 0, 2, 0}, {0, 1, 1, 2, 1}, {1, 1, 0, 3, 1}};
             for (int i = 1; i <= 3; ++i)
                 for (int j = 1; j <= 5; ++j) qp::sizt(j, i, 1) = c[i - 1][j - 1];
         }},
        {"size30", [] { qp::isi(1) = 30; }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Reopening with "replace" empties the three files, so each case is compared with its own
        // lines and not with those of the cases before it.
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("summary.txt"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(oc::rpa_unit, path("x.rpa"), "replace"), 0);
        // Selectors keep their values between rows. Without this reset, the jsol = 1 of the shift
        // rows would add a shift section to the strain and size rows after them.
        qp::istr(1) = qp::ismo(1) = qp::isi(1) = qp::jsol(1) = qp::ishif(1) = 0;
        // The strain1 row raises the profile number to 7 and the strain4 row clears jcil, so both
        // are restored for the rows that follow.
        qp::npro(1, 1) = 5;
        qp::jcil = 1;
        r.set();
        sections();
        const std::string name = r.name;
        // The listing block is required for each row, while the summary and the run parameter file
        // may have none.
        expect_block(name + " listing", listing());
        // A case whose summary has no block writes nothing there; the
        // general size parameters are written once, not again untagged.
        EXPECT_EQ(summary(), block_or_empty(name + " summary")) << dump(summary());
        EXPECT_EQ(rpa(), block_or_empty(name + " rpa")) << dump(rpa());
    }
}

TEST_F(MicroSections, SpecialReflectionsOfTheSecondPhaseStartAfterThoseOfTheFirst) {
    // Phase 1 has three special reflections, phase 2 two: the parameters of
    // phase 2 start at lastused(2) + 5 x 3 + 1.
    qp::hkl_sp.allocate(1, 4, 1, 200, 1, 2, 1, 1, 0);
    qp::nref_sp(1, 1) = 3;
    qp::nref_sp(2, 1) = 2;
    // With 120 slots used before them and five parameters per reflection, the first reflection of
    // phase 2 starts at 120 + 15 + 1 = 136 and its second at 141. A report that ignored phase 1
    // would start at 121 and print other values.
    qp::lastused(2) = 120;
    const int hkl[2][4] = {{1, 0, 4, 0}, {2, 1, 3, 1}};
    for (int j = 1; j <= 2; ++j)
        for (int c = 1; c <= 4; ++c) qp::hkl_sp(c, j, 2, 1) = hkl[j - 1][c - 1];
    // The same reflections and parameters are reported for both kinds of pattern, and each kind
    // has its own fixture block.
    for (int unit : {0, 1}) {
        SCOPED_TRACE(unit == 0 ? "constant wavelength" : "time of flight");
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("summary.txt"), "replace"), 0);
        qp::ixunit(1) = unit;
        sections(2);
        expect_block(unit == 0 ? "special cw" : "special tof", listing());
        EXPECT_TRUE(summary().empty()); // the summary never gets these lines
    }
    // Without the print flag: nothing.
    ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    // The final-call flag stays true, so this shows that it does not bring out the lines without
    // the print flag.
    st.print = false;
    sections(2);
    EXPECT_TRUE(listing().empty());
    // The array is global and was allocated by this test, so it is released here and not left for
    // later tests.
    qp::hkl_sp.deallocate();
}

// ---- the Laue-class forms against the model -------------------------------------------------

// The labels of a heading line: the words after " =>" with their prefix cut.
std::vector<std::string> labels_of(const std::string& line, const std::string& prefix) {
    // Splits at blanks and keeps the words that begin with the prefix: with "S_", the line " =>
    // S_400  S_220" gives "400" and "220", and the arrow is dropped.
    std::istringstream is(line);
    std::vector<std::string> out;
    std::string w;
    while (is >> w)
        if (w.rfind(prefix, 0) == 0) out.push_back(w.substr(prefix.size()));
    return out;
}

// The numbers of a line of triples.
int numbers_of(const std::string& line) {
    // Counting stops at the first word that does not read as a number, so a line that starts with
    // text counts as 0.
    std::istringstream is(line);
    int n = 0;
    double x;
    while (is >> x) ++n;
    return n;
}

TEST_F(MicroSections, EveryStrainTermOfEachLaueClassIsListedWithItsLabel) {
    st.final_call = false;
    // Model 15 is left out because it writes its headings without any terms, as the table in
    // SectionsWriteOnlyWhatTheirModelsAskFor checks.
    for (int ismo : {1, 2, -2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}) {
        SCOPED_TRACE("Strain-Model " + std::to_string(ismo));
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        qp::istr(1) = 1;
        qp::ismo(1) = ismo;
        oc::strain_model_report(1, 1, st);
        std::vector<std::string> labels;
        int triples = 0;
        for (const std::string& l : listing()) {
            // Two blanks after the arrow mark a line of labels; the section title has one blank
            // and is passed over. Lines without an arrow hold the numbers, three to a term: value,
            // shift and standard deviation.
            if (l.rfind(" =>  ", 0) == 0) {
                for (const std::string& x : labels_of(l, "S_")) labels.push_back(x);
            } else if (!l.empty() && l.find("=>") == std::string::npos) {
                triples += numbers_of(l) / 3;
            }
        }
        // The expected count and names come from the model's own functions, so a term added to the
        // model but not to the report headings fails here.
        const int n = ms::quartic_term_count(ismo);
        // Fatal on a mismatch, because the loop below indexes the labels up to n.
        ASSERT_EQ(static_cast<int>(labels.size()), n);
        EXPECT_EQ(triples, n);
        for (int j = 1; j <= n; ++j) EXPECT_EQ(labels[static_cast<std::size_t>(j - 1)], ms::quartic_term_name(ismo, j));
        // No label twice (the triclinic S_310 is not a second S_301).
        std::vector<std::string> sorted = labels;
        // Sorting brings equal labels together, which is what adjacent_find needs to detect a
        // repeat; the copy leaves the reported order intact for the comparison above.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    }
}

TEST_F(MicroSections, EveryShiftTermOfEachLaueClassIsListedWithItsLabel) {
    st.final_call = false;
    qp::jsol(1) = 1;
    for (int mods : {101, 102, -102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114}) {
        SCOPED_TRACE("ModS " + std::to_string(mods));
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        qp::ishif(1) = mods;
        oc::additional_shift_report(1, 1, st);
        // Shift models are the Laue class plus 100, so 114 gives 14. The negative one needs its
        // own case: -102 stands for class -2, whereas subtracting 100 would give -202.
        const int laue = mods == -102 ? -2 : mods - 100;
        std::vector<std::string> d2, d4;
        int triples = 0;
        for (const std::string& l : listing()) {
            if (l.rfind(" =>        D", 0) == 0) {
                // Each heading line is searched for both prefixes, so it does not matter whether
                // quadratic and quartic labels share a line.
                for (const std::string& x : labels_of(l, "D2_")) d2.push_back(x);
                for (const std::string& x : labels_of(l, "D4_")) d4.push_back(x);
            } else if (!l.empty() && l.find("=>") == std::string::npos) {
                triples += numbers_of(l) / 3;
            }
        }
        const int nq = ms::quadratic_term_count(laue), n4 = ms::quartic_term_count(laue);
        ASSERT_EQ(static_cast<int>(d2.size()), nq);
        ASSERT_EQ(static_cast<int>(d4.size()), n4);
        // Both kinds of term are listed as triples. ModS 110 has two quadratic and four quartic
        // terms, so its number lines must hold 6 triples, or 18 numbers.
        EXPECT_EQ(triples, nq + n4);
        for (int j = 1; j <= nq; ++j) EXPECT_EQ(d2[static_cast<std::size_t>(j - 1)], ms::quadratic_term_name(laue, j));
        for (int j = 1; j <= n4; ++j) EXPECT_EQ(d4[static_cast<std::size_t>(j - 1)], ms::quartic_term_name(laue, j));
    }
}

TEST_F(MicroSections, TheStrainRecordsOfTheRunParameterFileHoldEveryTerm) {
    // One GSTR and SIGM pair per line of coefficients, all terms of the class.
    st.print = false;
    for (int ismo : {1, 2, -2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}) {
        SCOPED_TRACE("Strain-Model " + std::to_string(ismo));
        ASSERT_EQ(ktr::open_unit(oc::rpa_unit, path("x.rpa"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("summary.txt"), "replace"), 0);
        qp::istr(1) = 1;
        qp::ismo(1) = ismo;
        oc::strain_model_report(1, 1, st);
        int values = 0, sigmas = 0;
        for (const std::string& l : rpa()) {
            // The tag and its blank take five characters; cutting them is necessary because
            // numbers_of would stop at the tag and return 0.
            if (l.rfind("GSTR ", 0) == 0) values += numbers_of(l.substr(5));
            if (l.rfind("SIGM ", 0) == 0) sigmas += numbers_of(l.substr(5));
        }
        EXPECT_EQ(values, ms::quartic_term_count(ismo));
        EXPECT_EQ(sigmas, ms::quartic_term_count(ismo));
    }
    // Strain harmonics: no record, even with Rpa set.
    ASSERT_EQ(ktr::open_unit(oc::rpa_unit, path("x.rpa"), "replace"), 0);
    // Model 9 did produce records in the loop above with istr = 1, so the empty file here is due
    // to istr = 4.
    qp::istr(1) = 4;
    qp::ismo(1) = 9;
    oc::strain_model_report(1, 1, st);
    EXPECT_TRUE(rpa().empty());
}

// ---- sections that write nothing -----------------------------------------------------------

TEST_F(MicroSections, SectionsWriteOnlyWhatTheirModelsAskFor) {
    // Each row names the exact headings of the listing and the number of summary lines, empty ones
    // included. Rows that differ by one setting show which selector opens a section: ishif = 101
    // writes nothing while jsol is 0, and ishif = 0 still gets a title once jsol is 1.
    struct row {
        const char* what;
        std::function<void()> set;
        std::vector<std::string> listing_starts; // the heading lines expected, in order
        int summary_lines;                       // lines of the summary
    };
    const row rows[] = {
        {"Sol 0 whatever ModS", [] { qp::ishif(1) = 101; }, {}, 0},
        {"ModS -1 with Sol 1", [] { qp::jsol(1) = 1; qp::ishif(1) = -1; }, {" => Additional Shift Parameters"}, 3},
        {"ModS 0 with Sol 1", [] { qp::jsol(1) = 1; qp::ishif(1) = 0; }, {" => Additional Shift Parameters"}, 3},
        {"ModS 110: the summary gets its heading only",
         [] { qp::jsol(1) = 1; qp::ishif(1) = 110; },
         {" => Additional Shift Parameters", " =>        D2_200              D2_002",
          " =>        D4_400                   D4_004                   D4_112                   D4_121"},
         3},
        {"Str 0 with Strain-Model 8: no additional strain", [] { qp::ismo(1) = 8; }, {}, 0},
        {"Str 1 with Strain-Model 15: the two headings only",
         [] { qp::istr(1) = 1; qp::ismo(1) = 15; },
         {" => Generalized S_HKL strain parameters:"},
         3},
        {"Strain-Model 13 with profile 7: the mixing follows",
         [] { qp::istr(1) = 1; qp::ismo(1) = 13; qp::npro(1, 1) = 7; },
         {" => Generalized S_HKL strain parameters:", " =>             S_400                        S_220",
          " =>   Lorentzian-Anisotropic-Strain Mixing Parameter"},
         9},
        {"Size-Model -1", [] { qp::isi(1) = -1; }, {}, 0},
        {"Size-Model 8", [] { qp::isi(1) = 8; }, {}, 0},
        {"Size-Model 14", [] { qp::isi(1) = 14; }, {}, 0},
        {"Size-Model -10", [] { qp::isi(1) = -10; }, {}, 0},
        {"Size-Model 31: harmonics", [] { qp::isi(1) = 31; }, {" => Spherical Harmonics coeff.(size):"}, 6},
        {"Str 1: no general size", [] { qp::istr(1) = 1; qp::ismo(1) = 0; },
         {" => Generalized strain parameters:"}, 8},
        {"Str 2: general size only", [] { qp::istr(1) = 2; }, {" => Generalized size parameters ==>"}, 6},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("summary.txt"), "replace"), 0);
        qp::istr(1) = qp::ismo(1) = qp::isi(1) = qp::jsol(1) = qp::ishif(1) = 0;
        qp::npro(1, 1) = 5;
        r.set();
        sections();
        std::vector<std::string> headings;
        // Value lines carry no arrow and are dropped. What remains is compared as whole lines, so
        // the spacing of the label columns is checked too.
        for (const std::string& l : listing())
            if (l.find("=>") != std::string::npos) headings.push_back(l);
        EXPECT_EQ(headings, r.listing_starts) << dump(listing());
        EXPECT_EQ(static_cast<int>(summary().size()), r.summary_lines) << dump(summary());
    }
}

TEST_F(MicroSections, NineSizeConditionsUseSlots51To59) {
    qp::isi(1) = -9;
    // Conditions 1 to 5 get a single 1 in the component of the same number; conditions 6 to 9 are
    // all zeros, since there are only five components.
    for (int i = 1; i <= 9; ++i)
        for (int j = 1; j <= 5; ++j) qp::sizt(j, i, 1) = static_cast<float>(i == j);
    st.final_call = false;
    sections();
    const std::vector<std::string> out = listing();
    // Fatal on a mismatch, because the loop reads up to index 10: condition i stands at index i +
    // 1, after the empty line and the heading.
    ASSERT_EQ(out.size(), 11u); // empty line, heading, nine conditions
    for (int i = 1; i <= 9; ++i) {
        const std::string& l = out[static_cast<std::size_t>(i + 1)];
        // Condition 1 must show slot 51, which SetUp filled with 12.875, 0.796875 and 0.3984375.
        // Searching within the line leaves the text around the three numbers unchecked.
        EXPECT_NE(l.find(ktr::format("(3f12.5)", qp::par(1, 50 + i, 1), oc::sy(50 + i), oc::sz(50 + i))),
                  std::string::npos)
            << l;
    }
}

// ---- the multi-axial preferred orientation --------------------------------------------------

class MultiAxial : public MicroSections {
protected:
    void SetUp() override {
        MicroSections::SetUp();
        // Raised after the base SetUp, which sets it to 0. The cone integration test uses 3, and 0
        // and 1 leave the section off.
        qp::nori(1) = 2;
        qp::naxes(1, 1) = 0; // (the axes of this test alone: axis() counts up from here)
        // With printing off, the listing holds nothing but warnings, so the tests can compare it
        // as a whole.
        st.print = st.final_call = false;
    }
    // Axis i: r_i, f_i, their shifts of this call and multipliers 1.
    void axis(int i, float r, float f, float shift_r = 0.25f, float shift_f = 0.125f) {
        // The count follows the highest axis set, so a test need not set its axes in order.
        qp::naxes(1, 1) = std::max(qp::naxes(1, 1), i);
        // Each axis takes two consecutive slots, r then f: 85 and 86 for axis 1, 87 and 88 for
        // axis 2.
        qp::par(1, 83 + 2 * i, 1) = r;
        qp::par(1, 84 + 2 * i, 1) = f;
        qp::apar(1, 83 + 2 * i, 1) = qp::apar(1, 84 + 2 * i, 1) = 1.0f;
        // The guards subtract these shifts to get back the previous value, so a test that expects
        // a reset depends on them.
        oc::sy(83 + 2 * i) = shift_r;
        oc::sy(84 + 2 * i) = shift_f;
    }
    float r(int i) { return qp::par(1, 83 + 2 * i, 1); }
    float f(int i) { return qp::par(1, 84 + 2 * i, 1); }
    float mr(int i) { return qp::apar(1, 83 + 2 * i, 1); }
    float mf(int i) { return qp::apar(1, 84 + 2 * i, 1); }
};

// The three texts are compared as whole lines, including the leading blank.
constexpr const char* md_warning =
    " WARNING, March-Dollase parameter diverging, fixed to previous value: Multiplier divided by 2";
constexpr const char* fraction_warning =
    " WARNING, Multi-axial MD fraction parameter diverging, fixed to previous value: Multiplier divided by 2";
constexpr const char* sum_warning =
    " WARNING, Inconsistent Multi-axial MD fraction parameters, fixing all to 1.0/naxes";

TEST_F(MultiAxial, TheMarchDollaseGuardAcceptsItsEndsAndTakesBackTheShiftBeyond) {
    struct row {
        float r;
        bool reset;
    };
    // Both ends of the range from 0 to 3 are accepted. Beyond them the shift of 0.25 is
    // subtracted, with no clamping to the nearest end: 3.0001 becomes 2.7501 and -0.001 becomes
    // -0.251.
    for (const row& c : {row{3.0f, false}, row{0.0f, false}, row{3.0001f, true}, row{-0.001f, true}}) {
        SCOPED_TRACE(c.r);
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        catch_messages();
        qp::naxes(1, 1) = 0;
        axis(1, c.r, 1.0f);
        oc::multiaxial_preferred_orientation(1, 1, st);
        EXPECT_FLOAT_EQ(r(1), c.reset ? c.r - 0.25f : c.r);
        EXPECT_FLOAT_EQ(mr(1), c.reset ? 0.5f : 1.0f);
        // The listed value is the one this cycle computed.
        EXPECT_FLOAT_EQ(oc::dol(1), c.r);
        // The warning goes to the listing and the console in a cycle that prints nothing.
        const std::vector<std::string> expected = c.reset ? std::vector<std::string>{md_warning} : std::vector<std::string>{};
        EXPECT_EQ(listing(), expected);
        // The console prefixes its messages with " => ".
        std::vector<std::string> console;
        for (const std::string& l : expected) console.push_back(" => " + l);
        EXPECT_EQ(messages(), console);
    }
}

TEST_F(MultiAxial, HalvedMultipliersStayHalvedAndAccumulateOverCycles) {
    axis(1, 3.5f, 1.0f);
    oc::multiaxial_preferred_orientation(1, 1, st);
    EXPECT_FLOAT_EQ(mr(1), 0.5f);
    // Written straight to the slot of r because axis() would set the multiplier back to 1 and hide
    // the accumulation.
    qp::par(1, 85, 1) = 3.5f; // diverging again in the next cycle
    oc::multiaxial_preferred_orientation(1, 1, st);
    EXPECT_FLOAT_EQ(mr(1), 0.25f);
}

TEST_F(MultiAxial, OneAxisAlwaysGetsTheWholeFraction) {
    axis(1, 1.0f, 0.4f);
    oc::multiaxial_preferred_orientation(1, 1, st);
    EXPECT_FLOAT_EQ(f(1), 1.0f);
    EXPECT_FLOAT_EQ(oc::frx(1), 1.0f);
    EXPECT_FLOAT_EQ(mf(1), 1.0f);
    EXPECT_TRUE(listing().empty());
}

TEST_F(MultiAxial, AFirstFractionOf1Point3IsTakenBackThenBothAreSetToOneHalf) {
    axis(1, 1.0f, 1.3f);
    // The 0.2 has no effect, since the second fraction is computed as 1 - 1.3 = -0.3.
    axis(2, 1.0f, 0.2f);
    oc::multiaxial_preferred_orientation(1, 1, st);
    // The shift of the first fraction is taken back (warning), yet the sum
    // rule uses the copied 1.3: the second gets -0.3, then both become 1/2.
    EXPECT_EQ(listing(), (std::vector<std::string>{fraction_warning, sum_warning}));
    // The first guard alone would have left 1.3 - 0.125 = 1.175; the sum rule runs after it and
    // overwrites that with 1/2. The halved multiplier below is the trace that remains of the
    // guard.
    EXPECT_FLOAT_EQ(f(1), 0.5f);
    EXPECT_FLOAT_EQ(f(2), 0.5f);
    EXPECT_FLOAT_EQ(mf(1), 0.5f);
    EXPECT_FLOAT_EQ(mf(2), 1.0f); // the sum rule touches no multiplier
    // The copies in frx keep the fractions as they stood before the sum rule replaced them.
    EXPECT_FLOAT_EQ(oc::frx(1), 1.3f);
    EXPECT_NEAR(oc::frx(2), -0.3f, 1.0e-6f);
}

TEST_F(MultiAxial, TwoAxesWithConeIntegrationAreListedAsGfortranWritesThem) {
    qp::nori(1) = 3;
    qp::norstp(1, 1) = 40;
    axis(1, 0.85f, 0.3f);
    axis(2, 1.2f, 0.9f);
    const float dir[2][3] = {{1, 0, 0}, {0, 0, 1}};
    // Directions are stored four slots apart with three components each: axis 1 in slots 1 to 3,
    // axis 2 in 5 to 7.
    for (int i = 1; i <= 2; ++i)
        for (int c = 1; c <= 3; ++c) qp::pref(1, 4 * i - 4 + c, 1) = dir[i - 1][c - 1];
    st.print = st.final_call = true;
    oc::multiaxial_preferred_orientation(1, 1, st);
    // One block serves both files, so the listing and the summary must receive identical lines.
    expect_block("multiaxial", listing());
    expect_block("multiaxial", summary());
    // The 0.9 given for the second axis is replaced by the remainder, 0.7.
    EXPECT_FLOAT_EQ(f(2), 1.0f - 0.3f);
}

TEST_F(MultiAxial, NothingHappensWithoutTheMultiAxialModel) {
    for (int nori : {0, 1}) {
        qp::nori(1) = nori;
        // Both values lie outside the ranges the guards accept, so they would be changed if the
        // section ran at all.
        axis(1, 5.0f, 2.0f);
        st.print = st.final_call = true;
        oc::multiaxial_preferred_orientation(1, 1, st);
        EXPECT_FLOAT_EQ(r(1), 5.0f);
        EXPECT_FLOAT_EQ(f(1), 2.0f);
        EXPECT_TRUE(listing().empty());
        EXPECT_TRUE(summary().empty());
    }
}

TEST_F(MultiAxial, AnIntegratedIntensityPatternIsGuardedTheSameWay) {
    qi::cry_pat(1) = true;
    axis(1, 3.25f, 1.0f);
    oc::multiaxial_preferred_orientation(1, 1, st);
    // The shift of 0.25 is taken back from 3.25, as for an ordinary pattern.
    EXPECT_FLOAT_EQ(r(1), 3.0f);
    EXPECT_FLOAT_EQ(mr(1), 0.5f);
    // The flag is global and SetUp does not reset it, so it is cleared here for the tests that
    // follow.
    qi::cry_pat(1) = false;
}

} // namespace
