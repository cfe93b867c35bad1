// The records of the control-file writer: their exact text against files
// that gfortran wrote with the records' Fortran formats
// (tests/fixtures/qm_pcr_write/, made by tools/gen_pcr_write_gfortran.f90),
// the rules of the frame (title, Rpa, Aut, the layout, the pattern to plot,
// the names of the next data files of a sequence), the values that would
// not read back (widened or refused), the data model left as it was, the
// records of later builds that stop the run, and the safe rewrite of the
// file (the old file kept whole on a failure).
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "symmetry/KRSL_Symmetry_Tables.h"
#include "pcr/QM_Pcr_Write.h"
#include "pcr/QM_Pcr_Write_Blocks.h"
#include "refinement/pcr_write_support.h"
#include "refinement/test_qm_pcr_support.h"
#include "driver/Quelmark_Sub.h"

namespace {

using namespace quelmark_test;
namespace ktr = krsl_text_records;

std::string fixture_text(const std::string& name) {
    return krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/qm_pcr_write/" + name);
}

class PcrWrite : public phase_test {
protected:
    void SetUp() override {
        phase_test::SetUp();
        rp::pcr_stages = rp::built_pcr_stages();
        quelmark_sub::install_stages(); // the members the program installs
        rp::pcr_write_stages = rp::pcr_write_stages_type{};
        qp::t_chi2 = 0.0f;
        qp::tsamp.fill(0.0f);
        qp::r_braggs.fill(0.0f);
        qi::output_failed = false;
    }
    void TearDown() override {
        rp::pcr_write_stages = rp::pcr_write_stages_type{};
        qi::output_failed = false;
        // The phases a test set up beyond those of the files (a later test's
        // file may have as many phases, whose flags its reader leaves).
        qp::sup_spc.fill(false);
        qp::gshubnikov.fill(false);
        phase_test::TearDown();
    }
    std::string built() {
        rp::pcr_text out;
        EXPECT_TRUE(rp::build_pcr(out)) << out.refused;
        return out.joined();
    }
    // The single-pattern file of the gfortran fixture read back, with the
    // values a reading does not give (the run's results).
    void read_single_cw() {
        qi::filedat(1) = "data_a";
        qi::extdat(1) = ".dat";
        ASSERT_TRUE(read(fixture_text("single_cw.pcr"))) << position();
        qp::tsamp(1) = 295.5f;
        qp::t_chi2 = 1.2345f;
        qp::r_braggs(1, 1) = 3.4567f;
        qp::ianis(1) = 1; // the code split of the run marks the phase anisotropic
    }
};

// ---- exact text ---------------------------------------------------------------------------------

TEST_F(PcrWrite, SinglePatternFileOfGfortranIsWrittenAgainByteForByte) {
    read_single_cw();
    EXPECT_EQ(built(), fixture_text("single_cw.pcr"));
}

TEST_F(PcrWrite, MultiPatternFileOfGfortranIsWrittenAgainByteForByte) {
    for (const char* f : {"pat1.dat", "pat2.dat", "bank.irf"}) write(f, "10 100\n");
    // The resolution file of pattern 2: its instrumental values, as a
    // resolution-file reader leaves them.
    rp::pcr_stages.read_irf = [](int p) {
        qp::zero_i(p) = 1.0f;
        qp::dtt1_i(p) = 6000.0f;
        qp::dtt2_i(p) = -1.0f;
        qp::dtt_1overd_i(p) = 0.1f;
        qp::toftet_i(p) = 145.0f;
        qp::sig2_i(p) = 10.0f;
        qp::sig1_i(p) = 20.0f;
        qp::sig0_i(p) = 30.0f;
        qp::sigq_i(p) = 0.5f;
        qp::gamma2_i(p) = 0.0f;
        qp::gamma1_i(p) = 1.0f;
        qp::gamma0_i(p) = 2.0f;
        qp::alfa0_i(p) = 0.0f;
        qp::beta0_i(p) = 0.03f;
        qp::alfa1_i(p) = 0.2f;
        qp::beta1_i(p) = 0.005f;
        qp::alfaq_i(p) = 0.0f;
        qp::betaq_i(p) = 0.0f;
    };
    ASSERT_TRUE(read(fixture_text("multi_tof.pcr"))) << position();
    qp::r_braggs(1, 1) = 5.0f;
    qp::r_braggs(1, 2) = 7.25f;
    // The last record has no comment (Ls2 -4 of pattern 2), so the reader
    // does not see it: the pattern to plot is set as a run leaves it.
    qp::n_pat_plot = 2;
    qp::lst2(1) = 0;
    EXPECT_EQ(built(), fixture_text("multi_tof.pcr"));
}

// The signed rotation number of the table whose matrix is m.
int rotation_code(const std::array<int, 9>& m) {
    for (int k = 1; k <= 36; ++k)
        for (int s : {1, -1}) {
            bool same = true;
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j)
                    same = same && s * krsl_symmetry_tables::mod6(k)(i, j) == m[static_cast<std::size_t>(3 * (i - 1) + j - 1)];
            if (same) return s * k;
        }
    return 0;
}

TEST_F(PcrWrite, PhaseBlocksOfEveryKindOfAtomAndSymmetry) {
    // One pattern in the multi-pattern layout; four phases that contribute
    // to no pattern, set up as the reader and the run leave them.
    single_file base;
    base.head = "Four phases\n";
    ASSERT_TRUE(read_single(base, single_section())) << position();
    qp::nphase = 4;
    for (int i = 1; i <= 4; ++i) {
        qp::jcontr(i, 1) = 0;
        for (auto* v : {&qp::ndic, &qp::nangc, &qp::istr, &qp::ifurt, &qp::imore, &qp::jview, &qp::jdist, &qp::jhelix,
                        &qp::jsol, &qp::nmagc, &qp::jter, &qp::n_domains, &qp::n_cmd, &qp::nvk, &qp::nph_magdom,
                        &qp::ianis, &qp::layert, &qp::symb_typ, &qp::nlines_text, &qp::ndepr})
            (*v)(i) = 0;
        qp::sup_spc(i) = qp::gshubnikov(i) = qp::mag_grp(i) = false;
        qp::genk(i) = "N";
        qp::atz(i) = 0.0f;
    }
    for (int n = 1; n <= 4; ++n)
        for (int k = 1; k <= qp::NAT_P; ++k) {
            qp::xl(n, k) = 0.0f;
            qp::a(n, k) = 0.0f;
            qp::lp(n, k) = 0;
        }
    qp::code_splitted = false;
    // Phase 1: magnetic atoms with explicit operators and magnetic matrices,
    // two MAGDOM lines, the transpose cell transformation.
    qp::phsnm(1) = "Magnetic phase";
    qp::n_cmd(1) = 3;
    qp::cmd_text(1, 1) = "MAGDOM  x,y,z,+1 : 0.1 5 TWIN";
    qp::cmd_text(2, 1) = "magdom -x,-y,-z,+1: 0.9 15";
    qp::cmd_text(3, 1) = "MAG_ONLY";
    qp::nph_magdom(1) = 1;
    qp::magdom(1) = qp::magdom_type{};
    qp::magdom(1).n_domains = 2;
    qp::magdom(1).twin = true;
    qp::magdom(1).population(1, 1) = 0.6f;
    qp::magdom(1).population(1, 2) = 0.4f;
    qp::magdom(1).population_code(1, 1) = 11.0f;
    qp::magdom(1).population_code(1, 2) = 21.0f; // the last population is written fixed
    qp::natom(1) = 1;
    qp::jbt(1) = 1;
    qp::isym(1) = 1;
    qp::imore(1) = 1;
    qp::jdist(1) = -2;
    qp::symb(1) = "P -1";
    qp::mltg(1) = 2;
    qp::icet(1) = 1;
    qp::numspg(1) = 1;
    qp::nmagr(1) = 1;
    qp::spgr(1).operators.allocate(1, 2);
    for (int k = 1; k <= 2; ++k)
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) qp::spgr(1).operators(k).rot(i, j) = i == j ? (k == 1 ? 1 : -1) : 0;
    qp::spgr(1).operators(1).tr = {0.0f, 0.0f, 0.0f};
    qp::spgr(1).operators(2).tr = {0.5f, 0.0f, 0.25f};
    // The operator tables of the phase, as the reader keeps them.
    qp::ivec(1, 1) = 1;
    qp::ivec(1, 2) = -1;
    for (int i = 1; i <= 3; ++i) {
        qp::tr(1, 1, i) = qp::spgr(1).operators(1).tr(i);
        qp::tr(1, 2, i) = qp::spgr(1).operators(2).tr(i);
    }
    qp::mvec(1, 1, 1) = rotation_code({1, 0, 0, 0, 1, 0, 0, 0, 1});
    qp::mvec(1, 1, 2) = rotation_code({1, 0, 0, 0, 1, 0, 0, 0, -1});
    qp::pmag(1, 1, 1) = 0.0f;
    qp::pmag(1, 1, 2) = 0.5f;
    qp::atext(1) = "Fe1";
    qp::ntyp(1) = "MFE3";
    qp::imagr(1) = 1;
    qp::ikv(1) = 1;
    qp::atm_info(1) = "# moment";
    const float fe_values[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 1.5f, -2.0f, 0.25f, 0.1f, 0.2f, 0.3f, 0.125f, 0.001f, 0.002f, 0.003f};
    for (int k = 1; k <= 15; ++k) qp::xl(1, k) = fe_values[k - 1];
    qp::a(1, 1) = 11.0f;
    qp::a(1, 6) = 21.0f;
    qp::a(1, 7) = 31.0f;
    qp::a(1, 12) = 41.0f;
    const float m[3][4] = {{2, 0, 0, 0.5f}, {0, 1, 0, 0}, {0, 0, 1, -0.25f}};
    for (int r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 3; ++c) qp::rot_cell(r, c, 1) = m[r - 1][c - 1];
        qp::t_cell(r, 1) = m[r - 1][3];
    }
    // Phase 2: a modulated atom of a superspace phase with two harmonics of
    // moments and displacements.
    qp::phsnm(2) = "Modulated phase";
    qp::natom(2) = 1;
    qp::jbt(2) = 7;
    qp::isym(2) = 2;
    qp::sup_spc(2) = qp::gshubnikov(2) = true;
    qp::kinfo(2).nk = 1;
    qp::nvk(2) = 1;
    qp::nlines_text(2) = 2;
    qp::page_text(1, 2) = "SSG  P-1.1'(abg)0s";
    qp::page_text(2, 2) = "GEN  -x1,-x2,-x3,-x4,+1";
    qp::atext(2) = "Mn1";
    qp::ntyp(2) = "MMN2";
    qp::imagr(2) = -2;
    qp::n_t(2) = 3;
    qp::sp_pointers(2) = 1;
    qp::atm_info(2) = "";
    qp::xl(2, 2) = 0.5f;
    qp::xl(2, 4) = 0.3f;
    qp::xl(2, 5) = 1.0f;
    qp::a(2, 4) = 11.0f;
    qp::xl(2, 8) = 1.0f;
    qp::a(2, 8) = 21.0f;
    for (int q = 1; q <= 2; ++q) {
        qp::xl(2, qp::moment_modulation_slot(q, 1)) = 0.1f * q;
        qp::xl(2, qp::moment_modulation_slot(q, 5)) = 0.2f * q;
        qp::xl(2, qp::displacement_modulation_slot(q, 2)) = 0.01f * q;
        qp::xl(2, qp::displacement_modulation_slot(q, 6)) = 0.02f * q;
    }
    qp::xl(2, 13) = 0.001f;
    qp::xl(2, 14) = 0.002f;
    qp::xl(2, 15) = 0.003f;
    // Phase 3: time-reversal flags of a centric magnetic group (type -6, no atoms).
    qp::phsnm(3) = "Time-reversal phase";
    qp::jbt(3) = -6;
    qp::natom(3) = 0;
    qp::isym(3) = 0;
    qp::gshubnikov(3) = qp::mag_grp(3) = true;
    qp::nlines_text(3) = 1;
    qp::page_text(1, 3) = "P 4/m m m    Mag";
    qp::mltg(3) = 4;
    qp::icet(3) = 2;
    const int flags[] = {1, -1, 1, -1, 1};
    for (int k = 1; k <= 5; ++k) qp::inv_temp(3, k) = flags[k - 1];
    // Phase 4: Hall symbol, basis-function header, a layer phase stacked
    // along c (c = 25) with a spherical-harmonic atom and a form-factor atom
    // with betas.
    qp::phsnm(4) = "Layer phase";
    qp::natom(4) = 2;
    qp::jbt(4) = 0;
    qp::isym(4) = -2;
    qp::atz(4) = 1234.5678f;
    qp::symb_typ(4) = 1;
    qp::symb(4) = "-P 2ac 2n";
    qp::mltg(4) = 4;
    qp::icet(4) = 2;
    qp::numspg(4) = 3;
    qp::nmagr(4) = 1;
    qp::n_bas(4) = 3;
    qp::icompl(1, 4) = 0;
    qp::icompl(2, 4) = 1;
    qp::icompl(3, 4) = 0;
    qp::nlines_text(4) = 1;
    qp::page_text(1, 4) = "BASR  1 0 0  0 1 0  0 0 1";
    qp::ianis(4) = 1;
    qp::layert(4) = 3;
    qp::cellp(4).cell_par(3) = 25.0f;
    qp::atext(3) = "S1";
    qp::ntyp(3) = "SASH";
    qp::n_t(3) = 4;
    qp::sp_pointers(3) = 1;
    qp::atm_info(3) = "";
    qp::xl(3, 1) = 0.1f;
    qp::xl(3, 2) = 0.2f;
    qp::xl(3, 3) = 0.1f; // a fraction of c, written in angstroms
    qp::xl(3, 4) = 0.3f;
    qp::xl(3, 5) = 1.0f;
    for (int k = 1; k <= 14; ++k) qp::xl(3, 18 + k) = 0.5f * k;
    qp::a(3, 32) = 51.0f;
    qp::sa_ylmp(1) = qp::sa_ylmp_type{};
    qp::sa_ylmp(1).kind = "klj";
    qp::sa_ylmp(1).nterms = 2;
    qp::sa_ylmp(1).terms.fill(0);
    qp::sa_ylmp(1).terms(1, 2) = 2;
    qp::sa_ylmp(1).terms(2, 2) = 1;
    qp::sa_ylmp(1).frame.fill(0.0f);
    for (int d = 1; d <= 3; ++d) qp::sa_ylmp(1).frame(d, d) = 1.0f;
    qp::atext(4) = "C1";
    qp::ntyp(4) = "C";
    qp::n_t(4) = 5;
    qp::sp_pointers(4) = 0;
    qp::atm_info(4) = "# betas";
    qp::xl(4, 3) = -0.1f;
    qp::xl(4, 5) = 0.5f;
    qp::xl(4, 13) = 0.01f;
    qp::xl(4, 14) = 0.02f;
    qp::xl(4, 15) = 0.03f;
    qp::a(4, 13) = 61.0f;
    rp::pcr_text out;
    rp::n_spher_written = 0;
    int offset = 0;
    for (int i = 1; i <= 4; ++i) {
        rp::write_phase(out, i, offset);
        offset += qp::natom(i);
    }
    EXPECT_TRUE(out.refused.empty()) << out.refused;
    EXPECT_EQ(out.joined(), fixture_text("phases.txt"));
}

} // namespace

namespace {

std::vector<std::string> records_of(const std::string& text) { return quelmark_test::lines_of(text); }

// ---- rules of the frame --------------------------------------------------------------------------

TEST_F(PcrWrite, TitleChi2RpaAutLayoutAndPatternToPlot) {
    read_single_cw();
    const int maxs = qp::maxs;
    struct row {
        const char* what;
        std::function<void()> set;
        std::size_t record;
        std::string expected;
    };
    const std::vector<row> rows = {
        {"TSample replaced by the sample temperature", [] { qp::title = "COMM xyz TSample: 12 K"; qp::tsamp(1) = 10.0f; },
         0, "COMM xyz  TSample:    10.00 K"},
        {"no temperature", [] { qp::title = "COMM xyz TSample: 12 K"; qp::tsamp(1) = 0.05f; }, 0, "COMM xyz"},
        {"no chi2 comment for chi2 0", [] { qp::t_chi2 = 0.0f; }, 1, "! Files => DAT-file: data_a.dat,  PCR-file: xx"},
        {"Rpa -3 as -2", [] { qp::jcil = -3; }, 7, "   0   0   1   1   1   0   4   0   0   1  10  -2   0   0   0   0   0"},
        {"Rpa -5 as -2", [] { qp::jcil = -5; }, 7, "   0   0   1   1   1   0   4   0   0   1  10  -2   0   0   0   0   0"},
        {"Rpa -4 kept", [] { qp::jcil = -4; }, 7, "   0   0   1   1   1   0   4   0   0   1  10  -4   0   0   0   0   0"},
        {"Aut of a profile-matching phase without its reflections",
         [] {
             qp::automatic = rp::aut_given = true;
             qp::jbt(1) = 2;
             qp::irf(1, 1) = 0;
         },
         4, "   0   7   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   1   0"},
        {"Aut of a refinement", [] { qp::automatic = rp::aut_given = true; }, 4,
         "   0   7   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   1   1"},
        // The numbering that the run switches on for an excluded pattern,
        // which the file did not ask for: Aut 0 as read.
        {"Aut 0 of the file, the numbering switched on by the run", [] { qp::automatic = true; }, 4,
         "   0   7   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   1   0"},
        {"a title without COMM: the multi-pattern layout", [] { qp::title = "Plain title"; }, 2,
         "NPATT      1       1 <- Flags for patterns (1:refined, 0: excluded)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        read_single_cw();
        r.set();
        const std::vector<std::string> recs = records_of(built());
        ASSERT_GT(recs.size(), r.record);
        EXPECT_EQ(recs[r.record], r.expected);
        EXPECT_EQ(qp::maxs, maxs); // the count of the run is not changed
    }
    // The count written for the profile-matching phase is 0.
    read_single_cw();
    qp::automatic = rp::aut_given = true;
    qp::jbt(1) = 2;
    qp::irf(1, 1) = 0;
    const std::vector<std::string> recs = records_of(built());
    EXPECT_NE(std::find(recs.begin(), recs.end(), "       0    !Number of refined parameters"), recs.end());
    EXPECT_EQ(qp::maxs, maxs);
    // Ls2 -4 of the plotted pattern: the range record without its comment.
    read_single_cw();
    qp::lst2(1) = -4;
    EXPECT_EQ(records_of(built()).back(), "       0.000       0.000       1");
}

TEST_F(PcrWrite, NumbersTooWideOrGluedAreWidenedAndStillRead) {
    read_single_cw();
    qp::atz(1) = 1.0e12f;          // F15.3: 17 characters
    qp::xl(1, 4) = -123.25f;       // Biso of F9.5 (10 characters), after the Z coordinate
    qp::a(1, 4) = -12345678.0f;    // a code of F9.2 that fills its field
    qp::maxs = 1234567;            // the count the code's parameter number needs
    const std::string text = built();
    EXPECT_EQ(text.find('*'), std::string::npos) << text;
    EXPECT_NE(text.find(" 999999995904.000"), std::string::npos) << text; // (1e12 in single precision)
    // The file reads back with the same values but for ATZ, beyond what the
    // reader takes (1e9), which it refuses at its line.
    EXPECT_FALSE(read(text));
    EXPECT_NE(position().find("the control line of phase 1 gives ATZ = 0.100000E+13; ATZ is at most 1e9 in magnitude"),
              std::string::npos)
        << position();
    read_single_cw();
    qp::atz(1) = 1.0e9f; // the largest ATZ read, in its field
    qp::xl(1, 4) = -123.25f;
    qp::a(1, 4) = -12345678.0f;
    qp::maxs = 1234567;
    const std::string text_read = built();
    EXPECT_EQ(text_read.find('*'), std::string::npos) << text_read;
    ASSERT_TRUE(read(text_read)) << position();
    EXPECT_FLOAT_EQ(qp::atz(1), 1.0e9f);
    EXPECT_FLOAT_EQ(qp::xl(1, 4), -123.25f);
    EXPECT_FLOAT_EQ(qp::a(1, 4), -12345678.0f);
}

TEST_F(PcrWrite, ValueThatIsNotANumberIsRefusedWithItsName) {
    read_single_cw();
    qp::xl(2, 2) = std::numeric_limits<float>::quiet_NaN();
    rp::pcr_text out;
    EXPECT_FALSE(rp::build_pcr(out));
    EXPECT_NE(out.refused.find("NaN"), std::string::npos) << out.refused;
    EXPECT_NE(out.refused.find("atom O1 of phase 1"), std::string::npos) << out.refused;
}

TEST_F(PcrWrite, DataModelIsLeftAsItWas) {
    // A negative Ratio and muR (single pattern), a Chebychev background
    // (Nba -5) and the bank angle of time of flight (multi-pattern): the
    // reader stores them positive, or as 2 sin(theta), and the run goes on
    // with them after the writer.
    read_single_cw();
    const model_snapshot before1 = take_snapshot();
    built();
    EXPECT_TRUE(snapshot_differences(before1, take_snapshot(), true).empty());
    for (const char* f : {"pat1.dat", "pat2.dat", "bank.irf"}) write(f, "10 100\n");
    // The resolution file of pattern 2 gives the bank angle (145 degrees, as
    // the file writes it), which replaces that of the shift line.
    rp::pcr_stages.read_irf = [](int p) { qp::toftet_i(p) = 145.0f; };
    ASSERT_TRUE(read(fixture_text("multi_tof.pcr"))) << position();
    EXPECT_EQ(qp::nbckgd(2), 5);
    const float two_sin_theta = qp::glb(9, 2);
    const model_snapshot before2 = take_snapshot();
    const std::string text = built();
    EXPECT_NE(text.find("  -1   9  -5   0  -1"), std::string::npos); // Nba written -5
    const std::vector<std::string> d = snapshot_differences(before2, take_snapshot(), true);
    EXPECT_TRUE(d.empty()) << d.front();
    EXPECT_EQ(qp::nbckgd(2), 5);
    EXPECT_EQ(qp::glb(9, 2), two_sin_theta);
}

TEST_F(PcrWrite, MagneticDomainLineIsKeptWholePastItsColumn132) {
    single_file f;
    single_phase ph;
    ph.commands = "COMMANDS\nMAGDOM  u,v,w : 0.5 0.0 TWIN\nEND COMMANDS\n";
    single_section s;
    s.phases = {ph.text()};
    ASSERT_TRUE(read_single(f, s)) << position();
    const std::vector<std::string> first = records_of(built());
    EXPECT_NE(std::find(first.begin(), first.end(), "MAGDOM  u,v,w :   0.50000    0.00    TWIN"), first.end());
    // A command line whose colon stands in column 120: the populations
    // after it run past column 132 and are written whole.
    const std::string head = "MAGDOM  u,v,w" + std::string(106, ' ') + ":";
    qp::cmd_text(1, 1) = head + " 0.5 0.0";
    const std::vector<std::string> recs = records_of(built());
    const auto line = std::find_if(recs.begin(), recs.end(), [](const std::string& r) { return r.rfind("MAGDOM", 0) == 0; });
    ASSERT_NE(line, recs.end());
    EXPECT_EQ(*line, head + "   0.50000    0.00    TWIN");
    EXPECT_GT(line->size(), 132u);
}

TEST_F(PcrWrite, NextDataFilesOfASequentialMultiPatternRun) {
    for (const char* f : {"run_009.dat", "run_001.dat", "other_12.dat", "wide_0000000012.dat", "one_10.dat",
                          "three_100.dat", "big_1000.dat", "down_9.dat", "zero_08.dat"})
        write(f, "");
    struct row {
        const char* name;
        bool upwards;
        const char* next;
    };
    const row rows[] = {
        {"run_007", true, "run_009.dat"},  // run_008 is missing
        {"run_999", true, "run_999.dat"},  // no run_1000 nor later: the same name again
        // Numbers that outgrow the width of the name are written with all
        // their digits (the search stopped at the width: one_9 came again).
        {"one_9", true, "one_10.dat"},
        {"three_099", true, "three_100.dat"},
        {"big_999", true, "big_1000.dat"},
        // Downwards a name without leading zeros tries the number without
        // them, then with them; one with leading zeros keeps them.
        {"down_10", false, "down_9.dat"},
        {"zero_10", false, "zero_08.dat"},
        {"zero_010", false, "zero_010.dat"}, // zero_009, zero_008: none
        {"run_003", false, "run_001.dat"}, // downwards
        {"run_000", false, "run_000.dat"}, // no number below 0
        {"other_10", true, "other_12.dat"},
        {"wide_0000000010", true, "wide_0000000012.dat"}, // ten digits: the layout (a,i10.10)
        {"last_00007", true, "last_00007.dat"},  // no next file within the search: the same name again
        {"last_99990", true, "last_99990.dat"},  // the end of the numbers within the search
        {"plain", true, "plain.dat"},      // no "_": as it is
        {"run_abc", true, "run_abc.dat"},  // no number after it: as it is
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        qi::filedat(1) = r.name;
        qi::extdat(1) = ".dat";
        qi::seq_positive = r.upwards;
        EXPECT_EQ(rp::next_sequence_file(1), r.next);
        // Whether a following file was found, and whether the name has a number.
        const rp::sequence_file_type f = rp::following_sequence_file(1);
        EXPECT_EQ(f.found, std::string(r.next) != std::string(r.name) + ".dat");
        EXPECT_EQ(f.numbered, std::string(r.name) != "plain" && std::string(r.name) != "run_abc");
    }
}

// ---- records of later builds -------------------------------------------------------------------------

TEST_F(PcrWrite, FilesWithRecordsOfLaterBuildsNameThem) {
    write("pbso4_n.dat", "10 100\n");
    write("pbso4_x.dat", "10 100\n");
    struct row {
        const char* file;
        const char* missing;
    };
    const row rows[] = {
        {"pbso4.pcr", "the limits, Monte Carlo, annealing, single-crystal or linear-restraint records (Nre = 1, Cry = 0, NLI = 1)"},
        {"zro2.pcr", "the peak-shift model of phase 1 (Sol = 1)"},
        {"corundum_hall.pcr", "the special reflections of phase 1 in pattern 1"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.file);
        ASSERT_TRUE(read(krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/qm_pcr/" + r.file))) << position();
        const std::vector<std::string> m = rp::missing_records();
        EXPECT_NE(std::find(m.begin(), m.end(), r.missing), m.end()) << (m.empty() ? "" : m.front());
        // With the stage of the later build present the record group is no longer missing.
        rp::pcr_write_stages.closing = [](rp::pcr_text&) {};
        rp::pcr_write_stages.peak_shifts = [](rp::pcr_text&, int, int) {};
        rp::pcr_write_stages.special_reflections = [](rp::pcr_text&, int, int) {};
        EXPECT_TRUE(rp::missing_records().empty());
        rp::pcr_write_stages = rp::pcr_write_stages_type{};
    }
}

TEST_F(PcrWrite, RewriteThatNeedsRecordsOfLaterBuildsStopsBeforeWriting) {
    write("pbso4_n.dat", "10 100\n");
    write("pbso4_x.dat", "10 100\n");
    const std::string original = krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/qm_pcr/pbso4.pcr");
    ASSERT_TRUE(read(original)) << position();
    qp::nxt = 1;
    EXPECT_EXIT(
        {
            catch_messages();
            rp::write_pcr();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(krsl_test::slurp(path("xx.pcr")), original);
    EXPECT_FALSE(std::filesystem::exists(path("xx.pcr.tmp")));
    const std::vector<std::string> m = messages();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0].rfind(" => Not yet available in this build of Quelmark: the control-file records of the limits", 0), 0u)
        << m[0];
}

// ---- the safe rewrite --------------------------------------------------------------------------------

class PcrRewrite : public PcrWrite {
protected:
    void SetUp() override {
        PcrWrite::SetUp();
        read_single_cw();
        original = krsl_test::slurp(path("xx.pcr"));
        ASSERT_EQ(ktr::open_unit(7, path("xx.out"), "replace"), 0);
        catch_messages();
    }
    // The failure was reported on the console and the listing, the old file
    // is as it was, and no temporary file is left.
    void expect_failure(const std::string& file) {
        EXPECT_TRUE(rp::written_file.empty());
        EXPECT_TRUE(qi::output_failed);
        EXPECT_EQ(krsl_test::slurp(path("xx.pcr")), original);
        EXPECT_FALSE(std::filesystem::exists(path(file + ".tmp")));
        const std::vector<std::string> m = messages();
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(m[0].rfind(" => Error writing the control file " + file + ": ", 0), 0u) << m[0];
        EXPECT_EQ(m[1], " => The file " + file + " is left as it was; the refined values are not saved");
        ktr::close_unit(7);
        const std::vector<std::string> l = file_lines("xx.out");
        EXPECT_EQ(l, m);
    }
    std::string original;
};

TEST_F(PcrRewrite, InPlaceAndAsNewFile) {
    qp::nxt = 1;
    rp::write_pcr();
    EXPECT_EQ(rp::written_file, "xx.pcr");
    EXPECT_FALSE(qi::output_failed);
    EXPECT_EQ(krsl_test::slurp(path("xx.pcr")), fixture_text("single_cw.pcr"));
    EXPECT_FALSE(std::filesystem::exists(path("xx.pcr.tmp")));
    qp::nxt = 2;
    rp::write_pcr();
    EXPECT_EQ(rp::written_file, "xx.new");
    // The same records, with the Pcr flag of the run (2).
    std::string expected = krsl_test::slurp(path("xx.pcr"));
    const std::string flags = "   0   0   1   1   1   0   4";
    ASSERT_NE(expected.find(flags), std::string::npos);
    expected.replace(expected.find(flags), flags.size(), "   0   0   1   1   2   0   4");
    EXPECT_EQ(krsl_test::slurp(path("xx.new")), expected);
    EXPECT_TRUE(messages().empty());
}

TEST_F(PcrRewrite, ThroughASymbolicLinkTheFileItNamesIsReplacedWithItsPermissions) {
    std::filesystem::rename(path("xx.pcr"), path("real.pcr"));
    std::filesystem::create_symlink("real.pcr", path("xx.pcr"));
    std::filesystem::permissions(path("real.pcr"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    qp::nxt = 1;
    rp::write_pcr();
    EXPECT_TRUE(std::filesystem::is_symlink(path("xx.pcr")));
    EXPECT_EQ(krsl_test::slurp(path("real.pcr")), fixture_text("single_cw.pcr"));
    EXPECT_EQ(std::filesystem::status(path("real.pcr")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A file of the user's that bears the temporary name is neither replaced
// nor removed: the records go to a name that no file has.
TEST_F(PcrRewrite, AFileOfTheTemporaryNameIsLeftAlone) {
    write("xx.pcr.tmp", "a file of the user's\n");
    qp::nxt = 1;
    rp::write_pcr();
    EXPECT_EQ(rp::written_file, "xx.pcr");
    EXPECT_FALSE(qi::output_failed);
    EXPECT_EQ(krsl_test::slurp(path("xx.pcr")), fixture_text("single_cw.pcr"));
    EXPECT_EQ(krsl_test::slurp(path("xx.pcr.tmp")), "a file of the user's\n");
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_TRUE(e.path().filename() == "xx.pcr.tmp" || e.path().filename().string().rfind("xx.pcr.tmp", 0) != 0)
            << e.path();
}

TEST_F(PcrRewrite, FolderInTheWayOfTheNewFile) {
    std::filesystem::create_directory(path("xx.new"));
    qp::nxt = 2;
    rp::write_pcr();
    expect_failure("xx.new");
    EXPECT_TRUE(std::filesystem::is_directory(path("xx.new")));
}

TEST_F(PcrRewrite, WriteErrorKeepsTheControlFileWhole) {
    // A file-size limit makes the system refuse the writes of the
    // temporary file (as a full disk would; the limit binds root too).
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 200;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    qp::nxt = 1;
    rp::write_pcr();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    expect_failure("xx.pcr");
}

} // namespace
