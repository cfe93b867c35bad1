// The instruction lines of a phase: the switches of the name line, the
// reflection limits and their reports, the COMMANDS lines into the
// instruction state with the limits of its lists, and the profile and cell
// flags turned into codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codes/QM_Codes.h"
#include "refinement/codes_support.h"

namespace {

namespace qp = quelmark_params;
namespace qc = quelmark_codes;
namespace ktr = krsl_text_records;

class Instructions : public quelmark_test::codes_test {
protected:
    void SetUp() override {
        codes_test::SetUp();
        patterns(2);
        phase(0);
        qp::phsnm(1) = "Phase1";
        qp::n_cmd(1) = 0;
        qp::dlim.fill(0.0f);
        qp::dlimag.fill(0.0f);
        qp::numspg(1) = 0;
        state.clear();
        catch_messages();
    }
    void TearDown() override {
        for (int l = 1; l <= qp::N_CMD_LINES; ++l) qp::cmd_text(l, 1) = "";
        qp::n_cmd(1) = 0;
        qp::phsnm(1) = "";
        qp::dlim.fill(0.0f);
        qp::dlimag.fill(0.0f);
        qc::pequ_pha = qc::pequ_pha_type{};
        codes_test::TearDown();
    }
    void commands(const std::vector<std::string>& lines) {
        qp::n_cmd(1) = static_cast<int>(lines.size());
        for (std::size_t l = 0; l < lines.size(); ++l) qp::cmd_text(static_cast<long>(l + 1), 1) = lines[l];
        qc::read_command_lines(1, state);
    }
    // The switches that are on, with the multipliers of the vary switches.
    std::string switches() const {
        std::string d;
        auto on = [&](bool f, const char* name) {
            if (f) d += std::string(d.empty() ? "" : " ") + name;
        };
        auto mult = [&](bool f, const char* name, float m) {
            if (f) d += std::string(d.empty() ? "" : " ") + name + "*" + ktr::trim(ktr::adjustl(ktr::format("(f5.2)", m)));
        };
        mult(state.vary_xyz, "vary-xyz", state.mult_xyz);
        on(state.vary_b, "vary-b");
        mult(state.vary_moment, "vary-moment", state.mult_mxmymz);
        mult(state.vary_fourier, "vary-Fourier", state.mult_mcosmsin);
        on(state.vary_cell, "vary-cell");
        on(state.fix_xyz, "fix-xyz");
        on(state.fix_b, "fix-b");
        on(state.fix_moment, "fix-moment");
        on(state.fix_fourier, "fix-Fourier");
        on(state.fix_cell, "fix-cell");
        on(state.bov, "bov");
        return d;
    }
    static std::vector<std::string> labels(const qc::label_list_type& l) {
        std::vector<std::string> v;
        for (int k = 1; k <= l.n; ++k) v.push_back(l.label(k).trimmed());
        return v;
    }
    qc::instruction_state_type state;
};

TEST_F(Instructions, NameLineVaryAndFixParts) {
    struct row {
        const char* line;
        const char* switches;
    };
    const row rows[] = {
        {"Phase1 VARY xyz 0.5 cell FIX cell", "vary-xyz*0.50 fix-cell"},
        {"Phase1 FIX b VARY xyz", "fix-xyz fix-b"}, // FIX first: empty VARY part, FIX part to the end
        {"Phase1 VARY bov", "bov"},
        {"Phase1 VARY xyz", "vary-xyz*1.00"},
        {"Phase1 VARY b mxmymz 2 McosMsin x", "vary-b vary-moment*2.00 vary-Fourier*1.00"},
        {"Phase1 VARY xyz bov FIX bov", "vary-xyz*1.00"}, // " bov" of the FIX part clears bov, " b" before "o" is no fix-b
        {"Phase1 VARY mxmymz FIX mxmymz McosMsin", "fix-moment fix-Fourier"},
        {"Phase1 xyz cell", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        state.clear();
        qp::phsnm(1) = r.line;
        qc::read_name_line_switches(1, state);
        EXPECT_EQ(switches(), r.switches);
    }
}

// A word of a VARY or FIX instruction that holds no keyword does nothing: it
// is said (a misspelt keyword would leave its parameters fixed unseen);
// keywords with labels, pattern suffixes and multipliers are not.
TEST_F(Instructions, WordsThatHoldNoKeywordAreSaid) {
    struct row {
        bool name_line;
        std::string line;
        std::vector<std::string> unknown;
    };
    const row rows[] = {
        {false, "VARY xzy", {"xzy"}},
        {false, "VARY xyz 0.5 b cell scale_1 uu ww_2 xyz_Fe1 occ_O1 b_O1 mxmymz McosMsin", {}},
        {false, "FIX Cells xyz", {"Cells"}},
        // b acts at the first word that begins with b alone (here b_O1, a
        // label): a later one does nothing.
        {false, "VARY b_O1 bulk", {"bulk"}},
        {true, "Phase1 VARY xzy FIX cel", {"xzy", "cel"}},
        {true, "Phase1 VARY xyz FIX cell", {}},
        {true, "Phase1", {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        catch_messages();
        state.clear();
        if (r.name_line) {
            qp::phsnm(1) = r.line;
            qc::read_name_line_switches(1, state);
        } else {
            commands({r.line});
        }
        std::vector<std::string> expected;
        for (const std::string& w : r.unknown)
            expected.push_back(" => W A R N I N G: the word '" + w + "' of the " +
                               (w == "Cells" || w == "cel" ? "FIX" : "VARY") +
                               " instruction is no keyword (xyz, b, cell, mxmymz, McosMsin, scale, the profile names, "
                               "xyz_label ...): it does nothing (phase 1, instruction line '" + r.line + "')");
        EXPECT_EQ(messages(), expected);
    }
}

// The name line is searched for VARY and FIX in capitals anywhere, and its
// instruction for " b" anywhere: a name such as "NaCl FIXed bed" fixed the
// B of every atom of the phase without a word (the warnings named 'ed' and
// the other words, never 'bed', the one that acted).  The switches stay as
// they were; the console now says that FIX stands inside a word and that a
// word beginning with b is read as the keyword b.
TEST_F(Instructions, InstructionWordsInsideTheNameAndWordsReadAsBAreSaid) {
    const auto inside = [](const std::string& word, const std::string& key, const std::string& line) {
        return " => W A R N I N G: the word '" + word + "' holds " + key + " in capitals, which begins a " + key +
               " instruction wherever it stands in the name line: the words after it are read as its keywords (write "
               "the name without it) (phase 1, instruction line '" + line + "')";
    };
    const auto as_b = [](const std::string& word, const std::string& kind, const std::string& line) {
        return " => W A R N I N G: the word '" + word + "' of the " + kind + " instruction is read as the keyword b: it " +
               (kind == "FIX" ? "fixes" : "refines") + " the B of every atom of the phase (phase 1, instruction line '" +
               line + "')";
    };
    const auto none = [](const std::string& word, const std::string& kind, const std::string& line) {
        return " => W A R N I N G: the word '" + word + "' of the " + kind +
               " instruction is no keyword (xyz, b, cell, mxmymz, McosMsin, scale, the profile names, xyz_label ...): it "
               "does nothing (phase 1, instruction line '" + line + "')";
    };
    struct row {
        std::string line;
        const char* switches;
        std::vector<std::string> said;
    };
    const std::string fixed_bed = "NaCl FIXed bed";
    const std::string prefix = "Sample PREFIX bulk";
    const std::string varying = "Fe VARYing b";
    const std::string bb = "Phase1 VARY xyz bb";
    const row rows[] = {
        {fixed_bed, "fix-b", {inside("FIXed", "FIX", fixed_bed), none("ed", "FIX", fixed_bed), as_b("bed", "FIX", fixed_bed)}},
        {prefix, "fix-b", {inside("PREFIX", "FIX", prefix), as_b("bulk", "FIX", prefix)}},
        {varying, "vary-b", {inside("VARYing", "VARY", varying), none("ing", "VARY", varying)}},
        {bb, "vary-xyz*1.00 vary-b", {as_b("bb", "VARY", bb)}},
        // Instructions as meant: nothing said.
        {"NaCl FIX b", "fix-b", {}},
        {"NaCl VARY xyz FIX bov", "vary-xyz*1.00", {}},
        // The name line keeps no labels: b_Na is b, for every atom.
        {"NaCl VARY xyz b_Na", "vary-xyz*1.00 vary-b", {as_b("b_Na", "VARY", "NaCl VARY xyz b_Na")}},
        {"NaCl FIX boat", "", {none("boat", "FIX", "NaCl FIX boat")}},
        {"NaCl fixed bed", "", {}},
        // The first word that begins with b acts, or not, for all: one
        // after it does nothing to B.
        {"NaCl FIX bov bed", "", {none("bed", "FIX", "NaCl FIX bov bed")}},
        {"NaCl FIX b_Na bed", "fix-b", {as_b("b_Na", "FIX", "NaCl FIX b_Na bed"), none("bed", "FIX", "NaCl FIX b_Na bed")}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        catch_messages();
        state.clear();
        qp::phsnm(1) = r.line;
        qc::read_name_line_switches(1, state);
        EXPECT_EQ(switches(), r.switches);
        EXPECT_EQ(messages(), r.said);
    }
}

TEST_F(Instructions, ReflectionLimitsAreReportedAndStoredForPatternsOfTheRun) {
    qp::phsnm(1) = "Phase1 DLIM 1 1.2 DLIM 2 x DLIM 3 0.7";
    qc::read_name_line_dlim(1);
    commands({"dlim 1 1.5 DLIM 2 0.9", "MDLI 2 2.5", "MDLI 0 1.0"});
    EXPECT_FLOAT_EQ(qp::dlim(1, 1), 1.5f); // the COMMANDS line comes later
    EXPECT_FLOAT_EQ(qp::dlim(1, 2), 0.9f);
    EXPECT_FLOAT_EQ(qp::dlimag(1, 2), 2.5f);
    EXPECT_FLOAT_EQ(qp::dlimag(1, 1), 0.0f);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  " =>  Values of n_pat and dlim:   1   1.200",
                  " =>  Values of n_pat and dlim:   2   0.000",
                  " => W A R N I N G: Dlim not applied!",
                  " =>  Values of n_pat and dlim:   3   0.700",
                  " => W A R N I N G: DLIM limit for pattern 3: the run has patterns 1 to 2, ignored (phase 1, "
                  "instruction line 'Phase1 DLIM 1 1.2 DLIM 2 x DLIM 3 0.7')",
                  " =>  Values of n_pat and dlim:   1   1.500",
                  " =>  Values of n_pat and dlim:   2   0.900",
                  " =>  Values of n_pat and mag_dlim:   2   2.500",
                  " =>  Values of n_pat and mag_dlim:   0   1.000",
                  " => W A R N I N G: MDLI limit for pattern 0: the run has patterns 1 to 2, ignored (phase 1, "
                  "instruction line 'MDLI 0 1.0')",
              }));
}

TEST_F(Instructions, CommandLinesFillTheStateOfThePhase) {
    commands({"vary scale_2 bov", "VARY xyz_O1 xyz_Fe2 b_O1", "  FIX x_Abcdef y_Abcdefgh  z_C3 occ_O1 b",
              "VARY xyz 0.25 mxmymz McosMsin 3", "FIX_SPC Fe O", "PEQU_pat uu cell gsz_2", "PEQU_pha Asym1"});
    EXPECT_TRUE(state.vary_prof(1, 2));
    EXPECT_FALSE(state.vary_prof(1, 1));
    EXPECT_TRUE(state.vary_prof(2, 1) && state.vary_prof(2, 2));
    EXPECT_EQ(labels(state.var_xyz), (std::vector<std::string>{"O1", "Fe2"}));
    EXPECT_EQ(labels(state.var_b), (std::vector<std::string>{"O1"}));
    EXPECT_EQ(labels(state.fix_x), (std::vector<std::string>{"Abcdef"}));
    EXPECT_EQ(labels(state.fix_y), (std::vector<std::string>{"Abcdef"})); // six characters at most
    EXPECT_EQ(labels(state.fix_z), (std::vector<std::string>{"C3"}));
    EXPECT_EQ(labels(state.fixa_occ), (std::vector<std::string>{"O1"}));
    // bov from the first line keeps " b" of later VARY lines from being looked for;
    // vary-xyz only from the fourth line (the "xyz" of the second is followed by "_").
    EXPECT_EQ(switches(), "vary-xyz*0.25 vary-moment*1.00 vary-Fourier*3.00 fix-b bov");
    ASSERT_EQ(state.n_species, 2);
    EXPECT_EQ(state.species(1).trimmed(), "Fe");
    EXPECT_EQ(state.species(2).trimmed(), "O");
    // PEQU numbers handed out when read: cell has none (the shared-cell flag instead).
    ASSERT_EQ(state.n_pat_pequ, 3);
    EXPECT_EQ(state.pequ_pat_codes(1), 1);
    EXPECT_EQ(state.pequ_pat_codes(2), 0);
    EXPECT_EQ(state.pequ_pat_codes(3), 2);
    EXPECT_TRUE(state.cell_shared);
    ASSERT_EQ(qc::pequ_pha.n, 1);
    EXPECT_EQ(qc::pequ_pha.pequ_pha_codes(1), 3);
    EXPECT_EQ(qc::maximum_lcode, 3);
    EXPECT_TRUE(messages().empty());
}

TEST_F(Instructions, SameLineNumbersItsPairsAndLosesItsMinusSigns) {
    qc::maximum_lcode = 10;
    commands({"SAME_BISO Fe -0.5 O 0.8 Mn"});
    ASSERT_EQ(state.n_same, 5);
    EXPECT_EQ(state.spcb_same(2).trimmed(), "-0.5"); // the words are taken before the signs go
    EXPECT_EQ(state.same_codes(1), 11);
    EXPECT_EQ(state.same_codes(2), 12);
    EXPECT_EQ(qc::maximum_lcode, 12); // the odd last word gets no number
    EXPECT_EQ(qp::cmd_text(1, 1).trimmed(), "SAME_BISO Fe  0.5 O 0.8 Mn");
}

TEST_F(Instructions, LabelsWordsAndPatternsBeyondTheListsOrTheRunAreReportedAndIgnored) {
    // 49 labels over five lines, 21 words, patterns 0 and 3 of a run of 2.
    std::vector<std::string> lines;
    for (int k = 1; k <= 49; ++k) {
        if (k % 12 == 1) lines.push_back("VARY");
        lines.back() += " xyz_A" + std::to_string(k);
    }
    std::string words = "FIX_SPC";
    for (int k = 1; k <= 21; ++k) words += " W" + std::to_string(k);
    lines.push_back(words);
    lines.push_back("VARY scale_0 uu_3 ww_2");
    commands(lines);
    ASSERT_EQ(state.var_xyz.n, 48);
    EXPECT_EQ(state.var_xyz.label(48).trimmed(), "A48");
    EXPECT_EQ(state.n_species, 20);
    EXPECT_EQ(state.species(20).trimmed(), "W20");
    EXPECT_TRUE(state.vary_prof(9, 2));
    for (int t = 1; t <= qp::NPATT; ++t) {
        EXPECT_FALSE(state.vary_prof(1, t));
        EXPECT_FALSE(state.vary_prof(3, t));
    }
    const std::vector<std::string> m = messages();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].substr(0, 82), " => W A R N I N G: more than 48 labels xyz_ in the phase: label A49 ignored (phase");
    EXPECT_EQ(m[1].substr(0, 78), " => W A R N I N G: more than 20 words: the words after them are ignored (phase");
    EXPECT_EQ(m[2], " => W A R N I N G: VARY scale for pattern 0: the run has patterns 1 to 2, ignored (phase 1, "
                    "instruction line 'VARY scale_0 uu_3 ww_2')");
    EXPECT_EQ(m[3].substr(0, 69), " => W A R N I N G: VARY uu for pattern 3: the run has patterns 1 to 2");
}

// ---- profile and cell instructions ----------------------------------------------------------------

TEST_F(Instructions, ProfileFlagsBecomeCodesPatternByPattern) {
    struct row {
        const char* name;
        std::vector<std::string> lines;
        int value;          // apar value examined
        float read[2];      // its codes as read, patterns 1 and 2
        bool contributes2;  // the phase contributes to pattern 2
        float expected[2];
    };
    const row rows[] = {
        {"scale of pattern 2", {"VARY scale_2"}, 1, {0, 0}, true, {0, 1}},
        {"a numbered code stays", {"VARY uu"}, 3, {31, 0}, true, {31, 1}},
        {"sigma2 shares value 3 with uu", {"VARY sigma2", "FIX uu"}, 3, {0, 0}, true, {1, 1}},
        {"vary after fix", {"FIX scale", "VARY scale"}, 1, {51, 0}, true, {51, 1}},
        {"fix alone", {"FIX scale"}, 1, {51, 61}, true, {0, 0}},
        {"absent from pattern 2: vary leaves it", {"VARY scale"}, 1, {0, 0}, false, {1, 0}},
        {"absent from pattern 2: fix clears it", {"FIX scale"}, 1, {0, 71}, false, {0, 0}},
        {"betaQ of pattern 2", {"VARY betaQ_2"}, 39, {0, 0}, true, {0, 1}},
        {"vv and ww", {"VARY vv", "FIX ww_1"}, 4, {0, 0}, true, {1, 1}},
        {"ww fixed in pattern 1", {"FIX ww_1"}, 5, {41, 41}, true, {0, 41}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        state.clear();
        qp::apar.fill(0.0f);
        qp::jcontr(1, 2) = r.contributes2 ? 1 : 0;
        qp::apar(1, r.value, 1) = r.read[0];
        qp::apar(1, r.value, 2) = r.read[1];
        qc::maximum_lcode = 100;
        commands(r.lines);
        qc::apply_profile_instructions(1, state);
        EXPECT_FLOAT_EQ(qp::apar(1, r.value, 1), r.expected[0]);
        EXPECT_FLOAT_EQ(qp::apar(1, r.value, 2), r.expected[1]);
    }
}

TEST_F(Instructions, CellInstructionsThenTheConstraintsOfTheCrystalSystem) {
    // Cubic (Laue class 14): a numbered, b and c tied to it, the angles fixed.
    qp::numspg(1) = 14;
    qc::maximum_lcode = 7;
    qp::phsnm(1) = "Phase1 VARY cell";
    qc::read_name_line_switches(1, state);
    qc::apply_profile_instructions(1, state);
    for (int t = 1; t <= 2; ++t) {
        SCOPED_TRACE(t);
        const float a = qp::apar(1, 6, t);
        EXPECT_FLOAT_EQ(a, t == 1 ? 81.0f : 91.0f);
        EXPECT_FLOAT_EQ(qp::apar(1, 7, t), a);
        EXPECT_FLOAT_EQ(qp::apar(1, 8, t), a);
        for (int k = 9; k <= 11; ++k) EXPECT_FLOAT_EQ(qp::apar(1, k, t), 0.0f);
    }
    EXPECT_EQ(qc::maximum_lcode, 9);
    // vary-cell with fix-cell: every cell code 0.
    state.clear();
    qp::apar.fill(0.0f);
    commands({"VARY cell", "FIX cell"});
    EXPECT_TRUE(state.fix_cell);
    state.vary_cell = true; // both switches on
    qc::apply_profile_instructions(1, state);
    for (int k = 6; k <= 11; ++k) EXPECT_FLOAT_EQ(qp::apar(1, k, 1), 0.0f);
}

} // namespace
