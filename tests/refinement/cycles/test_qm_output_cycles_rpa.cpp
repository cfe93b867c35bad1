// The records of the run-parameter file: every final-cycle and
// final-calculation record against the file that gfortran writes with the
// same layouts and data (tests/fixtures/rpa/, made by
// tools/gen_rpa_gfortran.f90), phase numbers from 10 on written in full,
// the records read back by their tags (round trip), the records a model
// leaves out, the end of the block, and the lines the reader refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "cycles/QM_Output_Cycles_Rpa.h"
#include "refinement/test_refinement_support.h"

using namespace quelmark_test;
namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

namespace {

// Exercises the writers of the run-parameter records and the reader that takes them apart again.
// The fixture opens x.rpa on the shared unit and fills global arrays with values linear in their
// index, so that a number in a record tells which slot it was taken from. Its helpers put a phase,
// an atom or a background into the globals, the writers then append lines to the open unit, and
// the file is read after the unit has been closed. The lines are compared as text or passed to
// read_rpa_records, whose empty return means success. The reader tests at the end take their lines
// from memory and need no fixture.
class RunParameterRecords : public run_folder_test {
protected:
    // The base SetUp comes first, before path() is asked for a file name. "replace" starts the
    // test with a fresh x.rpa, and a failed open ends the test here instead of letting the writers
    // run without a file.
    void SetUp() override {
        run_folder_test::SetUp();
        ASSERT_EQ(ktr::open_unit(qm_output_cycles::rpa_unit, path("x.rpa"), "replace"), 0);
        for (int s = 1; s <= 60; ++s) {
            sigma(s) = 0.0001f * static_cast<float>(s);
            // Slot s of a phase holds 0.01 s + 0.001 and its deviation 0.0001 s. Slot 23, for
            // instance, gives 0.231 and 0.0023, which is what the GSTR records are checked for
            // further down. Changing these formulas changes the expected values of the tests and
            // the fixture file.
            for (int ph : {3, 12}) qp::par(ph, s, 1) = 0.01f * static_cast<float>(s) + 0.001f;
        }
        for (int s = 1; s <= 40; ++s) {
            gsigma(s) = 0.0625f * static_cast<float>(s);
            // The global parameters run the same way: slot 1 gives -2.75 with deviation 0.0625,
            // seen in the ZERO lines, and slot 9 gives 1.25 with 0.5625, seen in LAMBDA1.
            for (int p = 1; p <= 4; ++p) qp::glb(s, p) = 0.5f * static_cast<float>(s) - 3.25f;
        }
    }
    // Closes the unit before reading, so that everything written has reached the file. Records
    // written after this call would need the unit opened again.
    std::vector<std::string> written() {
        ktr::close_unit(qm_output_cycles::rpa_unit);
        return file_lines("x.rpa");
    }
    // Sets the globals that rpa_phase_records reads. The last four numbers come out in this order
    // in the COND record: phase 12 of the final block gives 1, 0, 2, 0.
    static void phase(int p, const char* name, const char* symbol, int atoms, int jbt, int ianis, int istr, int ifurt) {
        qp::phsnm(p) = name;
        qp::symb(p) = symbol;
        qp::natom(p) = atoms;
        qp::jbt(p) = jbt;
        qp::ianis(p) = ianis;
        qp::istr(p) = istr;
        qp::ifurt(p) = ifurt;
    }
    static void atom(int a, const char* label, std::array<float, 5> v, int s1, int s2, int species) {
        qp::atext(a) = label;
        // The arrays of the model count from 1 and std::array from 0, hence k - 1.
        for (int k = 1; k <= 5; ++k) qp::xl(a, k) = v[static_cast<std::size_t>(k - 1)];
        qp::isap(1, a) = s1;
        qp::isap(2, a) = s2;
        qp::sp_pointers(a) = species;
    }
    // Standard deviations 1..5 in a row of the kind the cycle report keeps.
    static ktr::array1<float> sigma_row(std::initializer_list<float> v) {
        ktr::array1<float> r("sz", 1, 1800, 0.0f);
        int k = 0;
        // The first value goes to index 1, because k is raised before it is used. Slots past the
        // given values keep 0, and the order must match xl(a, 1..5) for the deviations to stand
        // beside their own values.
        for (float x : v) r(++k) = x;
        return r;
    }
    // The background code is given as sign and magnitude, so -1 and 3 stand for code -3. The
    // wavelength and microabsorption flags are cleared as well, so a test that wants those records
    // has to set them after this call.
    static void background(int p, int code, int magnitude) {
        qp::isbac(p) = code;
        qp::nbckgd(p) = magnitude;
        qp::lglb(9, p) = 0;
        qp::iglmore(p) = 0;
    }
    // Every final record of a run of two phases (3 and 12) and four patterns.
    void write_final_block() {
        // The name has 40 characters and its record keeps the first 30, so it comes back as
        // "Silicon standard reference mat".
        phase(3, "Silicon standard reference material 640c", "F d -3 m", 2, 0, 0, 0, 0);
        phase(12, "Twelfth phase", "P 63/m m c", 1, 1, 0, 2, 0);
        qm_output_cycles::rpa_phase_records(3);
        qm_output_cycles::rpa_phase_records(12);
        atom(1, "Si1", {0.125f, 0.125f, 0.125f, 0.4567f, 0.041667f}, 1, 2, 3);
        // The label fills its six columns completely, while "Si1" is padded with blanks to the
        // same width.
        atom(2, "O2_abc", {-0.25f, 0.33333f, 12.5f, -1.25f, 1.0f}, 0, 0, 12);
        // The third deviation, 1.5, is expected back as 1.0, not as given. In the same way the
        // 0.95 of the MOMR record below is expected as 0.9999, so these two check how the writer
        // treats large deviations.
        qm_output_cycles::rpa_atom_records(1, sigma_row({0.0f, 0.00012f, 1.5f, 0.0213f, 0.0f}));
        qm_output_cycles::rpa_atom_records(2, sigma_row({0.001f, 0.001f, 0.001f, 0.001f, 0.001f}));
        qm_output_cycles::rpa_moment_real("Fe1   ", {1.5f, -2.25f, 0.0f, 2.704163f, 0.25f}, {0.01f, 0.02f, 0.0f, 0.95f, 0.003f});
        // The value 1.0e-13 vanishes at five decimals and is expected back as 0.
        qm_output_cycles::rpa_moment_imaginary("Fe1   ", {0.1f, 0.0f, -0.2f, 1.0e-13f}, {0.001f, 0.0f, 0.002f, 0.0022f});
        qm_output_cycles::rpa_moment_spherical("Fe2   ", {3.5f, 45.0f, 90.0f, 0.0f}, {0.05f, 1.5f, 0.0f, 0.0f});
        qm_output_cycles::rpa_moment_spherical_imaginary("Fe2   ", {0.5f, 10.0f, 20.0f}, {0.01f, 0.02f, 0.03f});
        qm_output_cycles::rpa_cell_records({5.43102f, 5.43102f, 5.43102f, 90.0f, 90.0f, 90.0f},
                              {0.00003f, 0.00003f, 0.00003f, 0.0f, 0.0f, 0.0f}, 2);
        qm_output_cycles::rpa_vector_records(1, {0.5f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.0f});
        qm_output_cycles::rpa_vector_records(2, {0.1234f, 0.0f, 0.0f}, {0.0012f, 0.0f, 0.0f});
        qp::istr(3) = 0;
        qm_output_cycles::rpa_profile_record(3, 1, sigma);
        // Phase 12 was declared with strain model 2, which its COND record has already written.
        // Model 2 leaves out the strain records, so the model has to be 1 before the two strain
        // calls below.
        qp::istr(12) = 1;
        qm_output_cycles::rpa_profile_record(12, 1, sigma);
        qp::ismo(12) = 0;
        qm_output_cycles::rpa_strain_records(12, 1, sigma);
        // A second call with another strain family, so that the block holds GSTR records of
        // different lengths: five values from slots 23 to 27 in one, six from slots 18 to 23 in
        // the other.
        qp::ismo(12) = 3;
        qm_output_cycles::rpa_strain_records(12, 1, sigma);
        background(1, -1, 3);
        // Has to follow background(1, ...), which sets this flag and the next one to 0. Without it
        // the block would lack LAMBDA1 and the record numbers after it would shift.
        qp::lglb(9, 1) = 7; // the wavelength refined
        qp::iglmore(1) = 1; // microabsorption
        background(2, -1, 1);
        background(3, 1, 1);
        background(4, -1, 4);
        qp::lglb(9, 1) = 7;
        qp::iglmore(1) = 1;
        for (int p = 1; p <= 4; ++p) {
            qm_output_cycles::rpa_global_records(p, gsigma);
            qm_output_cycles::rpa_background_records(p, gsigma);
        }
        // Two sets of four values, the count of points, then four more values. Record 53 of the
        // block must show the second set together with the count 4321.
        qm_output_cycles::rpa_agreement_type all{{12.34f, 15.67f, 8.9f, 3.1f}, {20.5f, 22.25f, 11.0f, 3.1f}, 4321,
                                    {1234.5f, 0.987f, 1.234f, 1.9f}};
        qm_output_cycles::rpa_agreement_type bragg{{10.5f, 13.25f, 8.5f, 2.75f}, {18.0f, 19.5f, 10.25f, 2.75f}, 3999,
                                      {999.0f, 0.5f, 1.5f, 1.875f}};
        qm_output_cycles::rpa_agreement_records(all, bragg);
        qm_output_cycles::rpa_bragg_record(1, {4.567f, 3.21f, 160.191f, 100.0f, 56.17f, 1.0f});
        qm_output_cycles::rpa_bragg_record(10, {12.5f, 9.75f, 1234.5678f, 3.25f, 400.0f, 0.875f});
        qm_output_cycles::rpa_analysis_type a;
        a.expected_rp = {7.125f, 1.5f};
        a.independent_reflections = 123;
        a.effective_reflections = {110.25f, 95.5f, 80.75f};
        a.parameters = {5, 8, 12};
        a.solved = {9.19f, 7.96f, 6.73f};
        a.scor = 2.3456f;
        // Eleven phases take the SCOR tags to a two-digit number. The last one holds 1.5, 2.5 and
        // 3.5 times 11, that is 16.5, 27.5 and 38.5.
        for (int i = 1; i <= 11; ++i) {
            const float f = static_cast<float>(i);
            a.phase_scor.push_back({1.5f * f, 2.5f * f, 3.5f * f});
        }
        qm_output_cycles::rpa_analysis_records(a);
        // With the flag at 1 the close writes the closing line and closes the unit. It must
        // therefore be the last step, and callers read x.rpa directly instead of through
        // written().
        qp::jcil = 1;
        qm_output_cycles::rpa_close_block();
    }
    ktr::array1<float> sigma{"sigma", 1, 1800, 0.0f};
    ktr::array1<float> gsigma{"gsigma", 1, 400, 0.0f};
};

TEST_F(RunParameterRecords, FinalRecordsAsGfortranWritesThem) {
    write_final_block();
    EXPECT_FALSE(ktr::unit_opened(qm_output_cycles::rpa_unit)); // the block's end closes the file
    const std::vector<std::string> expected =
        lines_of(krsl_test::slurp(std::filesystem::path(KRSL_FIXTURE_DIR) / "rpa" / "final_records.rpa"));
    const std::vector<std::string> got = file_lines("x.rpa");
    // Stops the test when the counts differ, since the loop indexes both lists by the same k.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], expected[k]) << "line " << k + 1;
}

TEST_F(RunParameterRecords, PhaseNumbersFromTenOnAreWrittenInFull) {
    struct number_case {
        int phase;
        const char *phas, *brag, *scor;
    };
    const number_case cases[] = {
        {1, "PHAS1 P", "BRAG1    1.000", "SCOR1              1.00"},
        {9, "PHAS9 P", "BRAG9    1.000", "SCOR9              1.00"},
        {10, "PHAS10 P", "BRAG10    1.000", "SCOR10              1.00"},
        {16, "PHAS16 P", "BRAG16    1.000", "SCOR16              1.00"},
    };
    for (const auto& c : cases) {
        phase(c.phase, "Phase", "P 1", 0, 0, 0, 0, 0);
        qm_output_cycles::rpa_phase_records(c.phase);
        qm_output_cycles::rpa_bragg_record(c.phase, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f});
        qm_output_cycles::rpa_analysis_type a;
        // The list is indexed by phase, so reaching SCOR16 takes sixteen entries. The SCOR lines
        // of the lower phases are written again with each larger case, unlike PHAS and BRAG, which
        // come once per case.
        a.phase_scor.assign(static_cast<std::size_t>(c.phase), {1.0f, 2.0f, 3.0f});
        qm_output_cycles::rpa_analysis_records(a);
    }
    const std::vector<std::string> l = written();
    std::vector<std::string> phas, brag, scor;
    for (const auto& s : l) {
        // The search for 'P' starts at column 4 to pass over the P of the tag itself and stops at
        // the first letter of the name "Phase". For BRAG the cut keeps the point and three
        // decimals.
        if (s.rfind("PHAS", 0) == 0) phas.push_back(s.substr(0, s.find('P', 4) + 1));
        if (s.rfind("BRAG", 0) == 0) brag.push_back(s.substr(0, s.find('.') + 4));
    }
    for (const auto& c : cases) {
        // The blanks after the number keep "SCOR1" from matching SCOR10 or SCOR16. The first match
        // is enough, because all the entries carry the same three values.
        const std::string tail = std::to_string(c.phase) + "  ";
        const auto it = std::find_if(l.begin(), l.end(), [&](const std::string& s) { return s.rfind("SCOR" + tail, 0) == 0; });
        ASSERT_NE(it, l.end()) << c.phase;
        scor.push_back(it->substr(0, it->find('.') + 3));
    }
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(phas[k], cases[k].phas);
        EXPECT_EQ(brag[k], cases[k].brag);
        EXPECT_EQ(scor[k], cases[k].scor);
    }
}

TEST_F(RunParameterRecords, RecordsReadBackByTheirTags) {
    write_final_block();
    std::vector<qm_output_cycles::rpa_record_type> r;
    ASSERT_EQ(qm_output_cycles::read_rpa_records(file_lines("x.rpa"), r), "");
    // Values and standard deviations come back to the decimals of their fields.
    struct back_case {
        // Position in the block as the reader counts it, not the line number: the SIGM line after
        // CELL is folded into its record as sigmas, so NNVK follows CELL directly. A record added
        // to write_final_block shifts the later positions here and the r[42] below.
        std::size_t record;
        const char* tag;
        std::vector<int> ints;
        std::vector<float> reals, sigmas;
        // Half a unit of the last decimal written: 5e-6 for five decimals, 5e-4 for the three of
        // BRAG, 5e-3 for the two of SCOR.
        float tolerance;
    };
    const back_case cases[] = {
        {0, "PHAS", {3}, {}, {}, 0.0f},
        {4, "PHAS", {12}, {}, {}, 0.0f},
        {7, "COND ", {1, 0, 2, 0}, {}, {}, 0.0f},
        {8, "ATOM ", {1, 2, 3}, {0.125f, 0.125f, 0.125f, 0.4567f, 0.041667f}, {0.0f, 0.00012f, 1.0f, 0.0213f, 0.0f}, 5e-6f},
        {9, "ATOM ", {0, 0, 12}, {-0.25f, 0.33333f, 12.5f, -1.25f, 1.0f}, {0.001f, 0.001f, 0.001f, 0.001f, 0.001f}, 5e-6f},
        {10, "MOMR ", {}, {1.5f, -2.25f, 0.0f, 2.70416f, 0.25f}, {0.01f, 0.02f, 0.0f, 0.9999f, 0.003f}, 5e-6f},
        {11, "MOMI ", {}, {0.1f, 0.0f, -0.2f, 0.0f}, {0.001f, 0.0f, 0.002f, 0.0022f}, 5e-6f},
        {14, "CELL ", {}, {5.43102f, 5.43102f, 5.43102f, 90.0f, 90.0f, 90.0f}, {3e-5f, 3e-5f, 3e-5f, 0.0f, 0.0f, 0.0f}, 5e-6f},
        {15, "NNVK ", {2}, {}, {}, 0.0f},
        {17, "VECK", {2}, {0.1234f, 0.0f, 0.0f}, {0.0012f, 0.0f, 0.0f}, 5e-6f},
        {18, "SCAL ", {}, {0.011f, 0.0001f}, {}, 5e-10f},
        {34, "STRA ", {}, {}, {}, 0.0f},
        {36, "GSTR ", {}, {0.231f, 0.241f, 0.251f, 0.261f, 0.271f}, {0.0023f, 0.0024f, 0.0025f, 0.0026f, 0.0027f}, 5e-6f},
        {37, "GSTR ", {}, {0.181f, 0.191f, 0.201f, 0.211f, 0.221f, 0.231f}, {0.0018f, 0.0019f, 0.002f, 0.0021f, 0.0022f, 0.0023f}, 5e-7f},
        {39, "LAMBDA1 ", {}, {1.25f, 0.5625f}, {}, 5e-6f},
        {53, "RFAC ", {4321}, {20.5f, 22.25f, 11.0f, 3.1f}, {}, 5e-3f},
        {59, "BRAG", {10}, {12.5f, 9.75f, 1234.568f, 3.25f, 400.0f, 0.875f}, {}, 5e-4f},
        {61, "REFL ", {123}, {110.25f, 95.5f, 80.75f}, {}, 5e-3f},
        {75, "SCOR", {11}, {16.5f, 27.5f, 38.5f}, {}, 5e-3f},
    };
    ASSERT_EQ(r.size(), 77u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        const auto& rec = r[c.record];
        EXPECT_EQ(rec.tag, c.tag);
        EXPECT_EQ(rec.ints, c.ints);
        // The sizes are asserted before the loops index by them. SCAL has no sigmas at all: its
        // deviation 0.0001 is expected as the second of its reals.
        ASSERT_EQ(rec.reals.size(), c.reals.size());
        for (std::size_t k = 0; k < c.reals.size(); ++k) EXPECT_NEAR(rec.reals[k], c.reals[k], c.tolerance) << k;
        ASSERT_EQ(rec.sigmas.size(), c.sigmas.size());
        for (std::size_t k = 0; k < c.sigmas.size(); ++k) EXPECT_NEAR(rec.sigmas[k], c.sigmas[k], c.tolerance) << k;
    }
    EXPECT_EQ(r[0].texts, std::vector<std::string>{"Silicon standard reference mat"});
    EXPECT_EQ(r[8].texts, std::vector<std::string>{"Si1   "});
    EXPECT_EQ(r[1].texts, std::vector<std::string>{ktr::padded("F d -3 m", 20)});
    // The second background record of code -3: twelve values, the same twelve again.
    EXPECT_EQ(r[42].tag, "BACK ");
    EXPECT_EQ(r[42].reals.size(), 12u);
    EXPECT_EQ(r[42].reals, r[42].sigmas);
    EXPECT_EQ(r.back().tag, qm_output_cycles::rpa_closing_line);
}

TEST_F(RunParameterRecords, RandomValuesComeBackToTheirDecimals) {
    // Values over the range each field holds, written and read back.
    krsl_test::scoped_value keep(qp::jcil);
    std::uint32_t seed = 12345u;
    auto next = [&](float lo, float hi) {
        // The unsigned product wraps at 32 bits, which the language defines, and the fixed start
        // value gives the same series in every run. The upper 24 bits fit a float exactly, so the
        // fraction lies from 0 to just below 1.
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    std::vector<std::array<float, 6>> cells, brags;
    for (int k = 0; k < 40; ++k) {
        std::array<float, 6> c{}, s{}, b{};
        // The negative end is what the ten columns can take: -999.00000 fills them exactly.
        for (auto& v : c) v = next(-999.0f, 999.0f);
        for (auto& v : s) v = next(0.0f, 1.0f);
        for (auto& v : b) v = next(0.0f, 9999.0f);
        b[0] = next(0.0f, 99999.0f); // F9.3 holds up to 99999.999
        qm_output_cycles::rpa_cell_records(c, s, k);
        // Phases cycle through 1 to 16, so that tags with one and with two digits are read back.
        qm_output_cycles::rpa_bragg_record(1 + k % 16, b);
        cells.push_back(c);
        brags.push_back(b);
    }
    std::vector<qm_output_cycles::rpa_record_type> r;
    ASSERT_EQ(qm_output_cycles::read_rpa_records(written(), r), "");
    // Forty rounds of three records: CELL with its SIGM line folded in, NNVK and BRAG. The 3 * k
    // indices below rest on this.
    ASSERT_EQ(r.size(), 120u);
    for (int k = 0; k < 40; ++k) {
        const auto& cell = r[static_cast<std::size_t>(3 * k)];
        const auto& nnvk = r[static_cast<std::size_t>(3 * k + 1)];
        const auto& brag = r[static_cast<std::size_t>(3 * k + 2)];
        ASSERT_EQ(cell.tag, "CELL ");
        // Floats between 512 and 1024 lie about 6.1e-5 apart, more than this bound, so values of
        // that size have to come back as the very same float. Smaller ones may differ by the
        // rounding to five decimals.
        for (int j = 0; j < 6; ++j) EXPECT_NEAR(cell.reals[static_cast<std::size_t>(j)], cells[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)], 4.0e-5f);
        EXPECT_EQ(nnvk.ints, std::vector<int>{k});
        EXPECT_EQ(brag.ints, std::vector<int>{1 + k % 16});
        for (int j = 0; j < 6; ++j) EXPECT_NEAR(brag.reals[static_cast<std::size_t>(j)], brags[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)], 5.0e-3f);
    }
}

TEST_F(RunParameterRecords, RecordsTheModelsLeaveOut) {
    // A strain model 2 (or 4) writes no strain record, and a family without
    // groups none either; an interpolated background writes only ZERO.
    phase(5, "p", "P 1", 0, 0, 0, 2, 0);
    qm_output_cycles::rpa_strain_records(5, 1, sigma);
    qp::istr(5) = 4;
    qm_output_cycles::rpa_strain_records(5, 1, sigma);
    qp::istr(5) = 1;
    qp::ismo(5) = 15;
    qm_output_cycles::rpa_strain_records(5, 1, sigma);
    // Code 6 here, and -2 in the second half.
    background(2, 1, 6);
    qm_output_cycles::rpa_global_records(2, gsigma);
    qm_output_cycles::rpa_background_records(2, gsigma);
    background(2, -1, 2); // the Fourier-filtered background
    qm_output_cycles::rpa_global_records(2, gsigma);
    qm_output_cycles::rpa_background_records(2, gsigma);
    // Each of the two lines comes from a call of rpa_global_records: slot 1 gives 0.5 - 3.25 =
    // -2.75. Neither the three strain calls nor the two background calls may add a line.
    EXPECT_EQ(written(), (std::vector<std::string>{"ZERO   -2.75000   0.06250", "ZERO   -2.75000   0.06250"}));
}

TEST_F(RunParameterRecords, TheEndOfTheBlockByTheFlag) {
    struct end_case {
        int jcil;
        bool line, closed;
    };
    // Flag 1 writes the line and closes, 0 and -1 close without it, and -2 and -4 leave the unit
    // open with nothing written.
    const end_case cases[] = {{1, true, true}, {0, false, true}, {-1, false, true}, {-2, false, false}, {-4, false, false}};
    krsl_test::scoped_value keep(qp::jcil);
    for (const auto& c : cases) {
        ASSERT_EQ(ktr::open_unit(qm_output_cycles::rpa_unit, path("end.rpa"), "replace"), 0);
        qp::jcil = c.jcil;
        qm_output_cycles::rpa_close_block();
        EXPECT_EQ(!ktr::unit_opened(qm_output_cycles::rpa_unit), c.closed) << c.jcil;
        // For -2 and -4 the unit is still open at this point. It has to be closed before the file
        // is read and before the next case opens it again.
        ktr::close_unit(qm_output_cycles::rpa_unit);
        EXPECT_EQ(file_lines("end.rpa"), c.line ? std::vector<std::string>{std::string(qm_output_cycles::rpa_closing_line)} : std::vector<std::string>{})
            << c.jcil;
    }
}

TEST_F(RunParameterRecords, ASecondRunAppendsItsBlockAfterTheFirst) {
    // Each run opens the file of its code (kind 4: appended when it exists)
    // and ends its block with the closing line.
    ktr::close_unit(qm_output_cycles::rpa_unit);
    krsl_test::scoped_value keep(qp::jcil);
    qp::jcil = 1;
    quelmark_inout::filenam = "run";
    for (int run = 1; run <= 2; ++run) {
        // Opens run.rpa on the same unit, which is why the file from SetUp was closed first. The
        // close at the end of the first round likewise frees the unit for the second.
        quelmark_inout::openfile(4, 0, 0);
        ASSERT_FALSE(quelmark_inout::file_error) << quelmark_inout::file_error_mess.trimmed();
        // The run number serves as the number of atoms, so the NATM record tells the two blocks
        // apart.
        phase(1, run == 1 ? "first" : "second", "P 1", run, 0, 0, 0, 0);
        qm_output_cycles::rpa_phase_records(1);
        qm_output_cycles::rpa_close_block();
        EXPECT_FALSE(ktr::unit_opened(qm_output_cycles::rpa_unit));
    }
    std::vector<qm_output_cycles::rpa_record_type> r;
    ASSERT_EQ(qm_output_cycles::read_rpa_records(file_lines("run.rpa"), r), "");
    // Five records per run: four for the phase and the closing line. The second block therefore
    // starts at index 5 and has its NATM at index 7.
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(r[0].texts.front().substr(0, 5), "first");
    EXPECT_EQ(r[4].tag, qm_output_cycles::rpa_closing_line);
    EXPECT_EQ(r[5].texts.front().substr(0, 6), "second");
    EXPECT_EQ(r[7].ints, std::vector<int>{2}); // NATM of the second run
    EXPECT_EQ(r[9].tag, qm_output_cycles::rpa_closing_line);
}

TEST(RunParameterReader, LinesThatDoNotRead) {
    struct bad_case {
        std::vector<std::string> lines;
        const char* message;
    };
    // Fields are found by column, not by blanks: "0.0625" is one character short of its ten
    // columns and is refused. Line and field numbers count from 1, and the label of ATOM is field
    // 1, so two coordinates leave field 4 missing. A CELL without its SIGM is reported at the CELL
    // line, not at the line found in its place.
    const bad_case cases[] = {
        {{"NATM    2", "WHAT 1"}, "line 2: no record of the run-parameter file begins so"},
        {{"CELL    5.43102   5.43102   5.43102  90.00000  90.00000  90.00000", "NNVK     2"},
         "line 1: CELL: not followed by its \"SIGM \" record"},
        {{"NATM   x2"}, "line 1: NATM: field 1 \"  x2\" is not an integer"},
        {{"ATOM Si1      0.12500   0.12500"}, "line 1: ATOM: the record ends before its field 4"},
        {{"ZERO   -2.75000   0.0625"}, "line 1: ZERO: the record ends inside its field 2"},
        {{"NATM    2   3"}, "line 1: NATM: the record goes on after its last field"},
    };
    for (const auto& c : cases) {
        std::vector<qm_output_cycles::rpa_record_type> r;
        EXPECT_EQ(qm_output_cycles::read_rpa_records(c.lines, r), c.message);
    }
    // A value too wide for its field is lost: it reads as not a number.
    std::vector<qm_output_cycles::rpa_record_type> r;
    // Ten asterisks are what Fortran puts into a field of ten columns when the number does not
    // fit. The line is still accepted, and the second field keeps its value because its columns
    // have not moved.
    ASSERT_EQ(qm_output_cycles::read_rpa_records(std::vector<std::string>{"ZERO **********   0.06250"}, r), "");
    EXPECT_TRUE(std::isnan(r[0].reals[0]));
    EXPECT_FLOAT_EQ(r[0].reals[1], 0.0625f);
}

// Agreement values that an older file holds in the fixed form of G11.4 read
// as well as those of the exponent form E11.4 that the writer uses now.
TEST(RunParameterReader, AgreementValuesInEitherFormOfTheirFields) {
    // Both lines use the same columns: four fields of eleven and an integer of eight. The fixed
    // form leaves four blanks at the end of each field, where the other has its exponent, so the
    // reader must accept trailing blanks.
    const std::vector<std::string> lines = {
        "RFAC  0.4545E+02 0.3530E+02 0.1034E+03 0.1165E+00       4",
        "RFAC   45.45      35.30      103.4     0.1165           4",
    };
    std::vector<qm_output_cycles::rpa_record_type> r;
    ASSERT_EQ(qm_output_cycles::read_rpa_records(lines, r), "");
    ASSERT_EQ(r.size(), 2u);
    const std::vector<float> expected = {45.45f, 35.30f, 103.4f, 0.1165f};
    for (const auto& rec : r) {
        EXPECT_EQ(rec.ints, std::vector<int>{4});
        ASSERT_EQ(rec.reals.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_FLOAT_EQ(rec.reals[k], expected[k]) << k;
    }
}

} // namespace
