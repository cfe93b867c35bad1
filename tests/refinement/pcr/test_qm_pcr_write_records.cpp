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
        rp::pcr_write_stages = rp::pcr_write_stages_type{};
        qp::t_chi2 = 0.0f;
        qp::tsamp.fill(0.0f);
        qp::r_braggs.fill(0.0f);
        qi::output_failed = false;
    }
    void TearDown() override {
        rp::pcr_write_stages = rp::pcr_write_stages_type{};
        qi::output_failed = false;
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
