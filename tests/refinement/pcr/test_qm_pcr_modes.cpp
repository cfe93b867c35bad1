// The symmetry-mode blocks of a phase described by mode amplitudes: read
// into the mode tables and the further parameters of the phase, the
// selection line decoded, every count checked with the file and the line,
// the tables sized by the largest count whatever the order of the phases;
// written and read again to the same model (also a selection longer than a
// line, and the selections whose short forms would read as another one).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcr/QM_Pcr_Sections.h"
#include "pcr/QM_Pcr_Write.h"
#include "refinement/pcr_write_support.h"
#include "refinement/test_qm_pcr_support.h"
#include "library/test_support.h"
#include "driver/Quelmark_Sub.h"

namespace {

using namespace quelmark_test;

// Ti1 and O1 are the labels that the mode blocks below name, so the atoms and the blocks have to
// change together. Each atom takes two lines, its values and then its codes, and the text ends
// with a line break because the blocks are joined straight onto it.
const std::string two_atoms = "Ti1 TI 0.5 0.5 0.5 0.3 1 0 0 0 0\n 0 0 0 0 0\n"
                              "O1  O  0.5 0.5 0.0 0.5 1 0 0 0 0\n 0 0 0 0 0\n";

// The mode blocks of a phase of two atoms with two displacive and one
// occupational amplitude; parts can be replaced.
struct mode_block {
    // The 3 counts the lines, not the modes: mode 2 takes two of them, so the block needs only two
    // amplitudes. The "!" line is not counted. Keep the spacing of the first line, since a refusal
    // row below overwrites the count digit at index 10 with '4' after adding a fourth line.
    std::string vectors = "V_MODES   3\n"
                          "! Nm  Atm     Irrep      Vx  Vy  Vz  Coeff\n"
                          "   1  Ti1  GM4-  0.0 0.0 0.1 1.0\n"
                          "   2  O1   GM4-  0.1 0.0 0.0 0.5\n"
                          "   2  O1   GM4-  0.0 0.1 0.0 0.5\n";
    std::string occupational = "O_MODES   1\n   1  O1   GM1+  1.0\n";
    // The first number is the count of amplitudes and the rest is the selection. Two values for
    // two amplitudes are taken as a plain list of selectors, here 1 for the first amplitude and -1
    // for the second.
    std::string selection = "A_MODES   2    1 -1\n";
    std::string bound = "Max_Amplitude  1.5\n";
    // An amplitude line holds the name, the value and the refinement code. The value ends in par
    // and the code in apar, both at the slot of that further parameter.
    std::string amplitudes = "      A1_GM4-   0.12  11.0\n      A2_GM4-  -0.05  21.0\n";
    std::string occupational_amplitudes = "OA_MODES   1\n      O1_GM1+  -0.1  31.0\n";
    // Joins the parts in the order the tests expect the reader to take them, with the bound
    // between the selection line and the amplitudes. A part set to an empty string drops its lines
    // from the file, which is how the tests leave out an optional block.
    std::string text() const {
        return vectors + occupational + selection + bound + amplitudes + occupational_amplitudes;
    }
};

// Fixture for phases whose Jbt is 6 or -6: it builds the text of such phases, reads it through the
// control-file reader and lists the mode tables that result, so that two readings can be compared.
class PcrModes : public phase_test {
protected:
    void SetUp() override {
        phase_test::SetUp();
        rp::pcr_stages = rp::built_pcr_stages();
        quelmark_sub::install_stages(); // the members the program installs
        // The wrapper counts the calls and then passes on to the real phase reader, so the reading
        // itself is unchanged. It is set after the line above that installs the members, on top of
        // the stages built there.
        rp::pcr_stages.read_phases = [this] {
            ++phase_calls;
            rp::read_phases();
        };
        rp::pcr_write_stages = rp::built_pcr_write_stages();
        quelmark_sub::install_stages(); // the members the program installs
        // Name and extension together give xx.dat, the one-line data file written just below.
        qi::filedat(1) = "xx";
        qi::extdat(1) = ".dat";
        write("xx.dat", "10 100\n");
    }
    void TearDown() override {
        // Empties the writer table again, so a later fixture that writes control files has to
        // build the table in its own SetUp.
        rp::pcr_write_stages = rp::pcr_write_stages_type{};
        phase_test::TearDown();
    }
    // The blocks follow the atom lines directly, so nat has to equal the number of atoms in the
    // text passed as atoms; with another number the reader would look for the blocks at the wrong
    // line.
    static single_phase mode_phase(const std::string& blocks, const std::string& atoms = two_atoms, int nat = 2) {
        single_phase ph;
        ph.name = "Modes";
        ph.control["Jbt"] = "6";
        ph.control["Nat"] = std::to_string(nat);
        ph.group = "P m m m";
        ph.atoms = atoms + blocks;
        return ph;
    }
    // Reads one file made of the given phases. count is the text of the section's count record:
    // the default 3 goes with the codes 11, 21 and 31 of the default block, but
    // LaterPhasesMayHaveMoreModes passes 0 with those same codes and still expects the file to be
    // read.
    bool read_phases(const std::vector<single_phase>& phases, const std::string& count = "   3") {
        single_section s;
        s.count = count;
        s.phases.clear();
        for (const single_phase& p : phases) s.phases.push_back(p.text());
        single_file f;
        // Nph has to follow the number of phases handed over, since the phases are appended as
        // plain text.
        f.job["Nph"] = std::to_string(phases.size());
        return read_single(f, s);
    }
    // The mode tables and counts of every phase, for the round trips.
    static std::vector<std::string> mode_model() {
        std::vector<std::string> m;
        for (int i = 1; i <= qp::nphase; ++i) {
            // Takes both kinds, 6 and -6; phases without modes add no line, so the list may be
            // empty.
            if (std::abs(qp::jbt(i)) != 6) continue;
            m.push_back(krsl_text_records::format("(10i6)", qp::n_vector_modes(i), qp::nm_vector_modes(i),
                                                  qp::n_scalar_modes(i), qp::n_modes(i), qp::nm_modes(i),
                                                  qp::no_modes(i), qp::ifurt(i), qp::lastused(i),
                                                  int(qp::amplitude_constraint(i)), int(qp::mamplitude_constraint(i))));
            m.push_back(krsl_text_records::format("(2f10.4)", qp::max_amplitude(i), qp::max_mamplitude(i)));
            // The numbers are compared as text with six decimals, so a change that the format
            // rounds away does not count as a difference.
            for (int k = 1; k <= qp::n_vector_modes(i); ++k) {
                const auto& v = qp::vector_modes(k, i);
                m.push_back(krsl_text_records::format("(i5,1x,a,1x,a,4f10.6)", v.nm, v.atm.view(), v.irrep.view(),
                                                      v.vec(1), v.vec(2), v.vec(3), v.coeff));
            }
            for (int k = 1; k <= qp::nm_vector_modes(i); ++k) {
                const auto& v = qp::mvector_modes(k, i);
                m.push_back(krsl_text_records::format("(i5,1x,a,1x,a,4f10.6)", v.nm, v.atm.view(), v.irrep.view(),
                                                      v.vec(1), v.vec(2), v.vec(3), v.coeff));
            }
            for (int k = 1; k <= qp::n_scalar_modes(i); ++k) {
                const auto& o = qp::occ_modes(k, i);
                m.push_back(krsl_text_records::format("(i5,1x,a,1x,a,f10.6)", o.no, o.atm.view(), o.irrep.view(),
                                                      o.occ_funct));
            }
            // Selectors are listed for the displacive amplitudes only, up to n_modes; entries of
            // p_mode beyond that are left out of the comparison.
            std::string sel;
            for (int k = 1; k <= qp::n_modes(i); ++k) sel += std::to_string(qp::p_mode(k, i)) + " ";
            m.push_back(sel);
            // Covers the names of the further parameters of the phase, whatever block they came
            // from. Their values and codes are not part of this list.
            for (int k = 1; k <= qp::ifurt(i); ++k) m.push_back(qp::namef(i, k).trimmed());
        }
        return m;
    }
    // Read, write, read again: the same model (snapshot and mode tables),
    // and the second writing the same text.
    void round_trip(const std::string& file) {
        ASSERT_TRUE(read(file)) << position();
        // The snapshot and the mode list have to be taken before the second reading, because that
        // reading fills the same tables again.
        const model_snapshot s1 = take_snapshot();
        const std::vector<std::string> m1 = mode_model();
        rp::pcr_text out;
        ASSERT_TRUE(rp::build_pcr(out)) << out.refused;
        const std::string t1 = out.joined();
        ASSERT_TRUE(read(t1)) << position() << "\n" << t1;
        const model_snapshot s2 = take_snapshot();
        const std::vector<std::string> d = snapshot_differences(s1, s2);
        // The test on empty() guards front(), which must not be called on an empty vector.
        EXPECT_TRUE(d.empty()) << (d.empty() ? "" : d.front()) << "\n" << t1;
        EXPECT_EQ(m1, mode_model()) << t1;
        // The second text is built from the model that was read back from the first, so equal
        // texts show that writing has settled after one pass.
        rp::pcr_text again;
        ASSERT_TRUE(rp::build_pcr(again)) << again.refused;
        EXPECT_EQ(t1, again.joined());
        written = t1;
    }
    // The text of the last round trip that came through. A failed ASSERT inside round_trip leaves
    // that function but not the test that called it, and written then still holds its earlier
    // content.
    std::string written;
};

TEST_F(PcrModes, ReadsTheBlocksIntoTheTablesAndTheFurtherParameters) {
    ASSERT_TRUE(read_phases({mode_phase(mode_block().text())})) << position();
    EXPECT_TRUE(qp::symmetry_modes);
    EXPECT_TRUE(qp::occupational_modes);
    EXPECT_EQ(qp::n_vector_modes(1), 3);
    EXPECT_EQ(qp::nm_vector_modes(1), 0);
    // The scalar count is the number of O_MODES lines, while no_modes below is the number of
    // OA_MODES amplitudes; here both are 1, but they come from different blocks and can differ.
    EXPECT_EQ(qp::n_scalar_modes(1), 1);
    EXPECT_EQ(qp::n_modes(1), 2);
    EXPECT_EQ(qp::nm_modes(1), 0);
    EXPECT_EQ(qp::no_modes(1), 1);
    EXPECT_EQ(qp::ifurt(1), 3);
    // The further parameters start at slot 110, so the last one used is 109 + ifurt: 109 + 3 = 112
    // for two displacive amplitudes and one occupational amplitude.
    EXPECT_EQ(qp::lastused(1), 112);
    // The third line is the second of the two lines that build mode 2, hence nm 2 and the
    // component along y.
    const auto& v = qp::vector_modes(3, 1);
    EXPECT_EQ(v.nm, 2);
    EXPECT_EQ(v.atm.trimmed(), "O1");
    EXPECT_EQ(v.irrep.trimmed(), "GM4-");
    EXPECT_FLOAT_EQ(v.vec(2), 0.1f);
    EXPECT_FLOAT_EQ(v.coeff, 0.5f);
    EXPECT_FLOAT_EQ(qp::occ_modes(1, 1).occ_funct, 1.0f);
    EXPECT_EQ(qp::p_mode(1, 1), 1);
    EXPECT_EQ(qp::p_mode(2, 1), -1);
    // The entry after the last of the two amplitudes stays 0.
    EXPECT_EQ(qp::p_mode(3, 1), 0);
    EXPECT_TRUE(qp::amplitude_constraint(1));
    EXPECT_FLOAT_EQ(qp::max_amplitude(1), 1.5f);
    EXPECT_EQ(qp::namef(1, 1).trimmed(), "A1_GM4-");
    EXPECT_EQ(qp::namef(1, 3).trimmed(), "O1_GM1+");
    EXPECT_FLOAT_EQ(qp::par(1, 110, 1), 0.12f);
    EXPECT_FLOAT_EQ(qp::par(1, 111, 1), -0.05f);
    // The occupational amplitude takes the slot after the two displacive ones; its value is -0.1
    // and its code 31.0.
    EXPECT_FLOAT_EQ(qp::par(1, 112, 1), -0.1f);
    EXPECT_TRUE(qp::ref_occmodes(1));
    EXPECT_FLOAT_EQ(qp::apar(1, 112, 1), 31.0f);
}

// The optional lines: no O_MODES line (the A_MODES line stays in place),
// occupational modes without their amplitudes (the OA_MODES line absent),
// the bound in any case and without a number (2.0), a Jbt 6 phase that
// leaves magnetic blocks for the next reader.
TEST_F(PcrModes, OptionalLines) {
    {
        mode_block b;
        b.occupational = "";
        b.occupational_amplitudes = "";
        b.bound = "! a comment, then no bound\n";
        ASSERT_TRUE(read_phases({mode_phase(b.text())}, "   2")) << position();
        EXPECT_EQ(qp::n_scalar_modes(1), 0);
        EXPECT_EQ(qp::no_modes(1), 0);
        EXPECT_FALSE(qp::amplitude_constraint(1));
        // Without the occupational blocks only the two displacive amplitudes remain as further
        // parameters.
        EXPECT_EQ(qp::ifurt(1), 2);
    }
    {
        mode_block b;
        b.occupational_amplitudes = "";
        // The keyword is found within a longer line and in capitals. As no number follows it, the
        // bound takes the value 2.0 checked below.
        b.bound = "  the MAX_AMPLITUDE of all modes\n";
        ASSERT_TRUE(read_phases({mode_phase(b.text())}, "   2")) << position();
        EXPECT_EQ(qp::n_scalar_modes(1), 1);
        EXPECT_EQ(qp::no_modes(1), 0);
        EXPECT_TRUE(qp::amplitude_constraint(1));
        EXPECT_FLOAT_EQ(qp::max_amplitude(1), 2.0f);
        // The O_MODES line is kept but has no amplitude, so the last slot is 109 + 2 = 111.
        EXPECT_EQ(qp::lastused(1), 111);
    }
    {
        mode_block b;
        // A count of 0 is accepted for O_MODES, while V_MODES 0 is refused in the test of the
        // counts below.
        b.occupational = "O_MODES   0\n";
        b.occupational_amplitudes = "";
        ASSERT_TRUE(read_phases({mode_phase(b.text())}, "   2")) << position();
        EXPECT_EQ(qp::n_scalar_modes(1), 0);
    }
}

// The selection values and their selectors.
TEST_F(PcrModes, SelectionLines) {
    // n is the number of amplitudes, values are the numbers that follow it on the A_MODES line,
    // and selectors is what they have to decode to, one for each amplitude.
    struct row {
        int n;
        std::vector<int> values, selectors;
    };
    const std::vector<int> minus12(12, -1);
    // The indices start at 0, so 3, 8 and 6 are the amplitudes 4, 9 and 7. That matches the line
    // "3 4 -7 9": three entries, of which 4 and 9 get 1 and -7 gives amplitude 7 the selector 0,
    // the rest staying -1.
    std::vector<int> listed(12, -1);
    listed[3] = 1;
    listed[8] = 1;
    listed[6] = 0;
    // One number means different things for different n. n alone gives all 1 and -n all 0, so an
    // empty selection, which reads as -3, gives -1 throughout for twelve amplitudes but 0
    // throughout for three. For four amplitudes a lone -2 is itself a selector, and the missing
    // ones become 0.
    const row rows[] = {
        {12, {}, minus12},
        {12, {0, 0}, minus12},
        {12, {12}, std::vector<int>(12, 1)},
        {12, {-12}, std::vector<int>(12, 0)},
        {12, {3, 4, -7, 9}, listed},
        {5, {1, 0, -1, 1, 1}, {1, 0, -1, 1, 1}},
        {3, {}, {0, 0, 0}}, // -3 is -n first
        {4, {-2}, {-2, 0, 0, 0}},
        {12, {-5}, minus12}, // a negative count selects nothing
        // One or two amplitudes: the count 3, the only form of "all 0".
        {1, {3, -1}, {0}},
        {2, {3, -1, -2}, {0, 0}},
        {2, {3, -2}, {-1, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.values));
        // An empty text from the fault function means that the selection is accepted; the decoding
        // is checked separately.
        EXPECT_TRUE(rp::mode_selector_fault(r.n, r.values).empty()) << rp::mode_selector_fault(r.n, r.values);
        EXPECT_EQ(rp::decode_mode_selectors(r.n, r.values), r.selectors);
    }
    // Through the reader: the list of twelve.
    mode_block b;
    b.selection = "A_MODES  12    3 4 -7 9   ! the listed modes\n";
    b.amplitudes.clear();
    for (int k = 1; k <= 12; ++k) b.amplitudes += "  Amp" + std::to_string(k) + "  0.0 0.0\n";
    // A single line that names mode 12 is enough for twelve amplitudes: the mode number may reach
    // the count of amplitudes, and the modes below it need no line of their own.
    b.vectors = "V_MODES 1\n 12 Ti1 GM4- 0 0 1 1\n";
    b.occupational = b.occupational_amplitudes = "";
    ASSERT_TRUE(read_phases({mode_phase(b.text())}, "   0")) << position();
    for (int k = 1; k <= 12; ++k) EXPECT_EQ(qp::p_mode(k, 1), listed[static_cast<std::size_t>(k - 1)]) << k;
    EXPECT_EQ(qp::p_mode(13, 1), 0);
}

// Refusals, each naming the file, the line and the record.
TEST_F(PcrModes, CountsAreCheckedWhereTheyAreRead) {
    // change edits a fresh default block, message is a part of the expected error text, and line
    // is the start of the record at which the reader must stop. An empty line leaves the position
    // unchecked.
    struct row {
        const char* name;
        std::function<void(mode_block&)> change;
        std::string message, line;
    };
    // Limits worked with the default two displacive amplitudes: 1690 occupational ones make 1692,
    // above the maximum of 1691. A count in the selection must be below the number of amplitudes,
    // except that 3 is allowed for one or two. A mode number beyond the amplitudes is reported at
    // the last amplitude line, not at its V_MODES line, because the number of amplitudes comes
    // later in the file.
    const std::vector<row> rows = {
        {"no polarisation vector", [](mode_block& b) { b.vectors = "V_MODES 0\n"; }, "Number of vector modes equal to ZERO",
         "V_MODES 0"},
        {"no amplitude", [](mode_block& b) { b.selection = "A_MODES 0\n"; }, "amplitude count = 0", "A_MODES 0"},
        {"more amplitudes than selectors",
         [](mode_block& b) { b.selection = "A_MODES 831\n"; }, "amplitude count = 831", "A_MODES 831"},
        {"a count not below the amplitudes",
         [](mode_block& b) { b.selection = "A_MODES 4  5 1 2 3 4 -1\n"; }, "is not below the 4 amplitudes", "A_MODES 4"},
        {"a count of two amplitudes beyond 3",
         [](mode_block& b) { b.selection = "A_MODES 2  4 -1\n"; }, "is not below the 2 amplitudes", "A_MODES 2"},
        {"an entry beyond the amplitudes",
         [](mode_block& b) {
             b.vectors = "V_MODES 1\n 1 Ti1 GM4- 0 0 1 1\n";
             // Eight amplitudes with four values is the count form: three entries, 1, -9 and 2, of
             // which -9 points past amplitude 8.
             b.selection = "A_MODES 8  3 1 -9 2\n";
             b.amplitudes.clear();
             for (int k = 1; k <= 8; ++k) b.amplitudes += " A" + std::to_string(k) + " 0 0\n";
         },
         "names amplitude -9", "A_MODES 8"},
        {"more selectors than amplitudes",
         [](mode_block& b) { b.selection = "A_MODES 2  1 0 1\n"; }, "a list of 3 selectors for 2 amplitudes", "A_MODES 2"},
        {"a selector that is no code",
         [](mode_block& b) { b.selection = "A_MODES 2  1 5\n"; }, "selector 2 is 5", "A_MODES 2"},
        {"a selector that is no integer",
         [](mode_block& b) { b.selection = "A_MODES 2  1 0.5\n"; }, "selection of the amplitudes: 0.5", "A_MODES 2"},
        {"a mode number beyond the amplitudes",
         [](mode_block& b) { b.vectors += "   3  O1   GM4-  0.0 0.1 0.0 0.5\n"; b.vectors[10] = '4'; },
         "names mode 3; the block has 2 amplitudes", "      A2_GM4-"},
        {"an amplitude line that does not read",
         [](mode_block& b) { b.amplitudes = "      A1_GM4-   0.12  11.0\n      A2_GM4-  x.05  21.0\n"; },
         "Is the number of given amplitudes correct? Reading amplitude #      2", ""},
        {"too many amplitudes in all",
         [](mode_block& b) { b.occupational_amplitudes = "OA_MODES  1690\n"; },
         "Too many amplitudes ! Maximum number:   1691", "OA_MODES"},
        {"a negative OA_MODES count",
         [](mode_block& b) { b.occupational_amplitudes = "OA_MODES  -1\n"; }, "occupational amplitude count = -1", "OA_MODES"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        mode_block b;
        r.change(b);
        ASSERT_FALSE(read_phases({mode_phase(b.text())}));
        const std::vector<std::string> lines = error_lines();
        bool found = false;
        for (const std::string& l : lines) found = found || l.find(r.message) != std::string::npos;
        EXPECT_TRUE(found) << ::testing::PrintToString(lines);
        if (!r.line.empty()) {
            // rfind with position 0 tests for a prefix: the reported position must begin with the
            // place of the expected record.
            EXPECT_EQ(position().rfind(at(r.line), 0), 0u) << position() << " | " << at(r.line);
        }
    }
}

// A later phase with more mode lines than an earlier one, and a mode phase
// after a phase without modes: the tables take the largest counts.
TEST_F(PcrModes, LaterPhasesMayHaveMoreModes) {
    single_phase plain;
    plain.name = "Plain";
    plain.control["Nat"] = "1";
    plain.atoms = "Al AL 0 0 0 0.5 1 0 0 0 0\n 0 0 0 0 0\n";
    mode_block small;
    // The comment line after the last mode line is passed over, and the reader still finds the
    // A_MODES line behind it.
    small.vectors = "V_MODES 1\n   1  Ti1  GM4-  0.0 0.0 0.1 1.0\n   ! nothing more\n";
    small.selection = "A_MODES 1  1\n";
    small.amplitudes = "      A1_GM4-   0.12  0.0\n";
    small.occupational = small.occupational_amplitudes = "";
    mode_block big; // three lines, one occupational line
    // The order is the point of the test: no modes, then one line, then three, so that the largest
    // counts come last.
    ASSERT_TRUE(read_phases({plain, mode_phase(small.text()), mode_phase(big.text())}, "   0")) << position();
    EXPECT_EQ(qp::n_vector_modes(2), 1);
    EXPECT_EQ(qp::n_vector_modes(3), 3);
    EXPECT_GE(qp::vector_modes.ubound(1), 3);
    // The entry of the earlier phase must still be there after the phase with more lines has been
    // read.
    EXPECT_EQ(qp::vector_modes(1, 2).atm.trimmed(), "Ti1");
    EXPECT_EQ(qp::vector_modes(3, 3).atm.trimmed(), "O1");
    EXPECT_EQ(qp::n_scalar_modes(2), 0);
    EXPECT_EQ(qp::n_scalar_modes(3), 1);
    EXPECT_EQ(qp::namef(3, 3).trimmed(), "O1_GM1+");
}

// Read, written, read again: one phase with every block, a selection of
// 250 amplitudes whose list runs over several lines, and the selections
// whose short forms would read back as another selection.
TEST_F(PcrModes, BlocksReadWrittenAndReadAgain) {
    single_section s;
    s.count = "   3";
    s.phases = {mode_phase(mode_block().text()).text()};
    single_file f;
    f.head = "Title modes\n";
    f.phases = s.text();
    round_trip(f.text());
    EXPECT_NE(written.find("V_MODES    3"), std::string::npos) << written;
    // Both selectors are written out one by one, as in the file that was read.
    EXPECT_NE(written.find("A_MODES    2      1 -1\n"), std::string::npos) << written;
    EXPECT_NE(written.find("Max_Amplitude    1.5000"), std::string::npos) << written;
    EXPECT_NE(written.find("      A1_GM4-             0.120000     11.000000"), std::string::npos) << written;
    EXPECT_NE(written.find("OA_MODES    1"), std::string::npos) << written;

    // code gives the selector of amplitude k, counted from 1. form is the text that the writer
    // must choose for it, given up to the point where the choice is clear.
    struct row {
        const char* name;
        int n;
        std::function<int(int)> code;
        std::string form; // the selection line written
    };
    // The writer shortens a selection only where it reads back the same. All -1 of twelve becomes
    // -3, but for three amplitudes -3 is -n and means all 0, so there the list is written. In the
    // row of 300 the 150 even amplitudes are listed, those divisible by 4 with a plus sign and the
    // others with a minus sign: -2, 4, -6. In the row of 250 no selector is -1, so the full list
    // is written.
    const std::vector<row> rows = {
        {"all 1 of two amplitudes", 2, [](int) { return 1; }, "A_MODES    2     1 1"},
        {"all -1 of three amplitudes", 3, [](int) { return -1; }, "A_MODES    3     -1 -1 -1"},
        {"all 1 of twelve", 12, [](int) { return 1; }, "A_MODES   12       12"},
        {"all 0 of twelve", 12, [](int) { return 0; }, "A_MODES   12      -12"},
        {"all -1 of twelve", 12, [](int) { return -1; }, "A_MODES   12    -3"},
        {"one listed of twelve", 12, [](int k) { return k == 5 ? 1 : -1; }, "A_MODES   12     -1 -1 -1 -1  1 -1"},
        {"three listed of twelve", 12, [](int k) { return k == 5 ? 1 : k == 7 ? 0 : k == 9 ? 1 : -1; },
         "A_MODES   12        3    5   -7    9"},
        {"mixed 0 and 1 of 250", 250, [](int k) { return k % 3 == 0 ? 1 : 0; }, "A_MODES  250     0 0 1 0 0 1"},
        {"150 listed of 300", 300, [](int k) { return k % 2 == 0 ? (k % 4 == 0 ? 1 : 0) : -1; },
         "A_MODES  300      150   -2    4   -6"},
        // All 0 of one or two amplitudes: -n and a list of zeros read
        // otherwise (-1 and -2 are selectors, zeros none selected).
        {"all 0 of one amplitude", 1, [](int) { return 0; }, "A_MODES    1        3   -1\n"},
        {"all 0 of two amplitudes", 2, [](int) { return 0; }, "A_MODES    2        3   -1   -2\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        mode_block b;
        b.vectors = "V_MODES 1\n   1  Ti1  GM4-  0.0 0.0 0.1 1.0\n";
        b.occupational = b.occupational_amplitudes = "";
        b.selection = "A_MODES " + std::to_string(r.n) + " ";
        // A selection of zeros needs a form of its own in the input, because a plain list of zeros
        // decodes to -1 for the amplitudes.
        bool zeros = true;
        for (int k = 1; k <= r.n; ++k) zeros = zeros && r.code(k) == 0;
        if (zeros && r.n <= 2) b.selection += r.n == 1 ? " 3 -1" : " 3 -1 -2"; // the count form
        else if (zeros) b.selection += " -" + std::to_string(r.n); // a list of zeros is none selected
        for (int k = 1; k <= r.n && !zeros; ++k) {
            b.selection += " " + std::to_string(r.code(k));
            // The list goes on after every hundredth selector on a line that starts with
            // A_MODES_MORE. The test k < r.n prevents an empty continuation: 300 selectors break
            // after 100 and 200, but not after 300.
            if (k % 100 == 0 && k < r.n) b.selection += "\nA_MODES_MORE ";
        }
        b.selection += "\n";
        b.amplitudes.clear();
        for (int k = 1; k <= r.n; ++k) b.amplitudes += "  Amp_" + std::to_string(k) + "  0.0 0.0\n";
        single_section t;
        t.phases = {mode_phase(b.text()).text()};
        single_file g;
        g.head = "Title modes\n";
        g.phases = t.text();
        round_trip(g.text());
        // round_trip compares the two readings only with each other, so a selection decoded
        // wrongly in the same way twice would pass there; this loop compares it with the intended
        // selectors.
        for (int k = 1; k <= r.n; ++k) ASSERT_EQ(qp::p_mode(k, 1), r.code(k)) << k;
        EXPECT_NE(written.find(r.form), std::string::npos) << written.substr(0, 2000);
        // Of the rows above, only those with 250 and 300 amplitudes are long enough for the
        // written list to need a further line.
        if (r.n > 100) {
            EXPECT_NE(written.find("A_MODES_MORE"), std::string::npos);
        }
    }
}

// A phase of kind -6 in the magnetic group Pn'ma' of the database: the
// magnetic basis vectors (M_MODES) and amplitudes (MA_MODES) after the
// displacive ones, numbered after them, with their bound; a magnetic
// amplitude that is non-zero and refined marks the phase.  Read, written
// and read again.  A phase of kind 6 leaves M_MODES lines to the next
// reader, which refuses them.
TEST_F(PcrModes, MagneticModesOfAPhaseOfKindMinusSix) {
    // Stays in scope to the end of the test, so that the variable covers both readings and both
    // writings of the round trip.
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    const std::string group =
        "Pn'ma'       number: 62.448      <--Magnetic Space Group (BNS symbol and number)\n"
        "Transform to standard: a,b,c;0,0,0   <--Basis transformation from the current setting to the standard\n"
        "Parent Space Group: Pnma  IT_number:   62  <--Parent space group\n"
        "Transform from Parent: a,b,c;0,0,0   <--Basis transformation from the parent\n"
        "   N_Clat  N_Anticlat\n   4  2  0  0\n! Symmetry operators\n"
        "SYMM x,y,z u,v,w +1\nSYMM -x+1/2,-y,z+1/2 u,v,-w -1\n"
        "SYMM -x,y+1/2,-z -u,v,-w +1\nSYMM x+1/2,-y+1/2,-z+1/2 -u,v,w -1\n";
    // N_type 1 asks for a line of seven moment values and one of seven codes, so they have to be
    // present even though they are all zero here.
    const std::string atoms = "!Atom Typ Mag Vek X Y Z Biso Occ N_type\n"
                              "Fe1  MFE3  1  0  0.1 0.25 0.3 0.5 0.5  1  0\n  0 0 0 0 0\n"
                              "  0.0 0.0 0.0 0.0 0.0 0.0 0.0\n  0 0 0 0 0 0 0\n";
    // The bound stands after MA_MODES and so belongs to the magnetic amplitudes; the displacive
    // block has none. M1 is 2.5 with code 11, which marks the phase as one with refined magnetic
    // modes, whereas M2 has a code but the value 0.
    const std::string blocks = "V_MODES 1\n   1  Fe1  GM1+  0.01 0.0 0.0 1.0\n"
                               "M_MODES 2\n   1  Fe1  mGM4+  1.0 0.0 0.0 1.0\n   2  Fe1  mGM4+  0.0 0.0 1.0 1.0\n"
                               "A_MODES 1  1\n   A1  0.05  0.0\n"
                               "MA_MODES 2\nMax_Amplitude 5.0\n   M1  2.5  11.0\n   M2  0.0  21.0\n";
    single_phase ph;
    ph.name = "Magnetic modes";
    ph.control["Jbt"] = "-6";
    ph.control["Isy"] = "2";
    ph.control["Nat"] = "1";
    ph.group = group;
    ph.atoms = atoms + blocks;
    ph.cell = "5.4 7.6 5.3 90 90 90";
    single_section sec;
    // Two codes are in use, 11 and 21, both on magnetic amplitudes.
    sec.count = "   2";
    sec.phases = {ph.text()};
    single_file f;
    f.head = "Title magnetic modes\n";
    f.job["Job"] = "1";
    f.phases = sec.text();
    round_trip(f.text());
    EXPECT_EQ(qp::n_vector_modes(1), 1);
    EXPECT_EQ(qp::nm_vector_modes(1), 2);
    EXPECT_EQ(qp::n_modes(1), 1);
    EXPECT_EQ(qp::nm_modes(1), 2);
    EXPECT_EQ(qp::ifurt(1), 3);
    EXPECT_EQ(qp::namef(1, 2).trimmed(), "M1");
    // Slot 110 holds the displacive A1, so the first magnetic amplitude lies in slot 111.
    EXPECT_FLOAT_EQ(qp::par(1, 111, 1), 2.5f);
    EXPECT_TRUE(qp::ref_magmodes(1));
    EXPECT_TRUE(qp::mamplitude_constraint(1));
    EXPECT_FLOAT_EQ(qp::max_mamplitude(1), 5.0f);
    EXPECT_EQ(qp::mvector_modes(2, 1).irrep.trimmed(), "mGM4+");
    EXPECT_NE(written.find("MA_MODES    2\nMax_Amplitude    5.0000\n"), std::string::npos) << written;
    EXPECT_NE(written.find("M_MODES    2"), std::string::npos) << written;

    // Kind 6: no magnetic blocks are read.
    mode_block b;
    b.occupational = b.occupational_amplitudes = "";
    // The bound is used here only as a place to put text: the magnetic lines come between the
    // selection line and the amplitudes.
    b.bound = "M_MODES 1\n   1  Ti1  mGM4+  1.0 0.0 0.0 1.0\n";
    EXPECT_FALSE(read_phases({mode_phase(b.text())}, "   2"));
}

} // namespace
