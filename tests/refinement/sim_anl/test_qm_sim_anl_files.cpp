// The logs, the progress listing, the viewer snapshot and the animation
// frames of the simulated annealing: the annealing log, the configuration
// log, the listing and the animation files of a crystal and of a magnetic
// phase against the records gfortran writes with the same layouts
// (tests/fixtures/sim_anl/anneal_logs.txt, from
// tools/gen_anneal_logs_gfortran.f90), written twice in one process; the
// snapshot of a phase other than the first with its own atoms; the viewer
// records of a phase of kind 6 (remarks, colours, bond cards, modes); the
// blocks of the listing for 8 and 50 components; and the reduction of
// positions into the cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records_Units.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "export/QM_Util_Out_Studio.h"
#include "sim_anl/QM_Sim_Anl_Files.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "refinement/engine_support.h"
#include "refinement/structure_factor_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qsa = qm_sim_anl;
namespace ktr = krsl_text_records;
namespace m3d = krsl_math_3d;

constexpr int n_comp = 10;

class AnnealFiles : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qi::filenam = "anl1";
        qp::title = "TITL Annealing of Fe2O3";
        qp::num_temps = 2;
        qp::nconfg = 3;
        qp::nselr = 37;
        qp::nsolu = 2;
        qp::lst2(1) = 6;
        for (int p = 1; p <= qp::NPHT; ++p) {
            qp::phsnm(p) = "";
            qp::nvk(p) = 0;
            qp::genk(p) = " ";
            qp::icet(p) = 1;
            qp::n_vector_modes(p) = 0;
            qp::irf(p, 1) = 1;
        }
        const char* names[n_comp] = {"X_Fe1", "Y_Fe1", "Z_Fe1", "X_O1", "Y_O1", "Z_O1", "Biso_Fe1", "Occ_O1",
                                     "A_very_long_parameter_name", "Scale_ph1_pat1"};
        for (int k = 1; k <= n_comp; ++k) {
            qp::ili(k) = 10 + k;
            qp::nampar(10 + k) = names[k - 1];
            qp::soluc(10 + k, 1) = 0.11f * k;
            qp::soluc(10 + k, 2) = -0.07f * k;
            x0.push_back(0.1f * k - 0.35f);
            xm.push_back(0.05f * k + 0.0123f);
            sg.push_back(0.001f * k);
            st.push_back(0.02f * k);
        }
        xm[8] = 1.0e7f;
        qp::r_f2(1) = 12.3456f;
        qp::r_f2(2) = 1234567.0f;
        ktr::open_unit(7, "anl1.out", "replace");
        ktr::open_unit(8, "anl1.sum", "replace");
    }
    static void phase(int p, const char* symbol, std::array<float, 6> cell, int jbt) {
        krsl_crystallographic_symmetry::set_spacegroup(symbol, qp::spgr(p));
        krsl_crystal_metrics::set_crystal_cell({cell[0], cell[1], cell[2]}, {cell[3], cell[4], cell[5]}, qp::cellp(p));
        qp::symb(p) = symbol;
        for (int k = 1; k <= 6; ++k) qp::savec(p, k, 1) = cell[static_cast<std::size_t>(k - 1)];
        qp::jbt(p) = jbt;
    }
    static void atom(int g, const char* label, const char* type, std::array<float, 3> x, int nt = 0) {
        for (int s = 1; s <= qp::NAT_P; ++s) qp::xl(g, s) = 0.0f;
        for (int c = 1; c <= 3; ++c) qp::xl(g, c) = x[static_cast<std::size_t>(c - 1)];
        qp::atext(g) = label;
        qp::ntyp(g) = type;
        qp::atm_info(g) = "";
        qp::n_t(g) = nt;
        qp::ikv(g) = 0;
        qp::imagr(g) = 0;
    }
    // The snapshot of phase 1 written by the viewer's writer straight to a
    // file of its own.
    std::vector<std::string> direct_snapshot() {
        EXPECT_EQ(ktr::open_unit(40, "direct.qst", "replace"), 0);
        qm_util_out::quelmark_studio(1, 0, 40, 0);
        ktr::close_unit(40);
        return file_lines("direct.qst");
    }
    void crystal_phase() {
        qp::nphase = 1;
        phase(1, "P -1", {5.0356f, 5.1f, 13.7489f, 90.0f, 95.5f, 120.0f}, 0);
        qp::phsnm(1) = "Fe2O3 trial phase with a name longer than thirty characters";
        qp::natom(1) = 2;
        atom(1, "Fe1", "FE", {0.125f, 0.25f, 0.375f});
        atom(2, "O1", "O", {0.0f, 0.0f, 0.0f});
    }
    // One call of the driver as it writes its files: headers, start report,
    // three sweeps of the first temperature (configuration records and
    // frames), two temperature reports, the best configurations.
    void one_run(float first_x) {
        qp::xl(1, 1) = first_x;
        qsa::open_anneal_files(1);
        qsa::write_phase_headers(1, 1, n_comp);
        qsa::write_start_report(52.75f, x0);
        for (int s = 1; s <= 3; ++s) {
            std::vector<float> x;
            for (int k = 1; k <= n_comp; ++k) x.push_back(0.01f * k * s);
            qsa::write_config_record(1, 1.5f, 40.0f - s, x);
        }
        for (int nt = 1; nt <= 2; ++nt) {
            qsa::temperature_report_type r;
            r.nt = nt;
            r.temp = nt == 1 ? 1.5f : 1.5f * 0.9f;
            r.accepted_pct = 45.5f - nt;
            r.mean_step = 0.125f * nt;
            r.mean_cost = 33.3f / nt;
            r.mean_abs_delta = 1.2345f * nt;
            r.cp = 0.0001234f * nt;
            r.evaluations = 123 * nt;
            r.mean = xm;
            r.sigma = sg;
            r.step = st;
            qsa::write_temperature_report("<Chi-square>   ", r);
        }
        qsa::write_best_report(1, n_comp, "<Chi-square>   ");
        qsa::close_anneal_files(1);
    }
    std::vector<std::string> flushed(const std::string& f) {
        ktr::flush_unit(7);
        ktr::flush_unit(8);
        return file_lines(f);
    }
    std::vector<float> x0, xm, sg, st;
};

// Every record of the two logs, of the listing and of the summary as
// gfortran writes them; a second run in the same process writes the same
// files again.
TEST_F(AnnealFiles, LogsListingAndCrystalFramesAgreeWithGfortran) {
    auto fx = fixture_blocks("sim_anl/anneal_logs.txt");
    for (const char* b : {"anl", "cfg", "out", "snl"}) ASSERT_TRUE(fx.count(b)) << b;
    // The mean of 1e7, which f10.4 fills with ten asterisks, is written in
    // the same ten columns as an exponent, so that the value stands; every
    // other field is gfortran's.
    for (std::string& l : fx.at("anl"))
        if (const std::size_t k = l.find("**********"); k != std::string::npos) l.replace(k, 10, " 1.000E+07");
    crystal_phase();
    for (int run = 1; run <= 2; ++run) {
        ktr::open_unit(7, "anl1.out", "replace");
        ktr::open_unit(8, "anl1.sum", "replace");
        qp::xl(1, 1) = 0.125f;
        qsa::open_anneal_files(1);
        qsa::write_phase_headers(1, 1, n_comp);
        qsa::write_sweep_files(1, 1, 0);
        qp::xl(1, 1) = 0.25f;
        qsa::write_sweep_files(1, 1, 0);
        qsa::close_anneal_files(1);
        EXPECT_EQ(file_lines("anl1.snl"), fx.at("snl")) << "run " << run << "\n" << dump(file_lines("anl1.snl"));
        one_run(0.125f);
        EXPECT_EQ(file_lines("anl1.anl"), fx.at("anl")) << "run " << run << "\n" << dump(file_lines("anl1.anl"));
        EXPECT_EQ(file_lines("anl1.cfg"), fx.at("cfg")) << "run " << run << "\n" << dump(file_lines("anl1.cfg"));
        EXPECT_EQ(flushed("anl1.out"), fx.at("out")) << "run " << run << "\n" << dump(flushed("anl1.out"));
        EXPECT_EQ(flushed("anl1.sum"), fx.at("out")) << "run " << run;
    }
    EXPECT_FALSE(std::filesystem::exists("simann.qst"));
}

// Without Ls2 6 no animation file; the console receives the start,
// temperature and solution lines.  The cost 1234567 of the second
// solution keeps its value in its eight columns, without decimals (f8.3
// gave eight asterisks).
TEST_F(AnnealFiles, ConsoleLinesAndNoAnimationFileWithoutLs6) {
    crystal_phase();
    qp::lst2(1) = 0;
    catch_messages();
    one_run(0.125f);
    EXPECT_FALSE(std::filesystem::exists("anl1.snl"));
    const std::vector<std::string> m = messages();
    EXPECT_TRUE(has_text(m, " => Initial configuration cost:    52.75"));
    EXPECT_TRUE(has_text(m, " => NT:   2 Temp:  1.35     (%Acc):  43.5      <Step>: 0.250      <Chi-square>   :  16.6"));
    EXPECT_TRUE(has_text(m, "BEST CONFIGURATIONS FOUND BY Simulated Annealing FOR PHASE:       1"));
    EXPECT_TRUE(has_text(m, " Sol#: 2 <Chi-square>: 1234567. ::"));
}

// A magnetic phase in P 2/m, centric: the header (MULT 8 4 and the four
// operators of the group) before the first frame of the run only, the
// doubled operators, positions brought into the cell with the phase
// advanced by k.t, positions met again skipped, the atom that is not
// magnetic left out; the model keeps its values.  Two runs: both have
// the header.
TEST_F(AnnealFiles, MagneticFramesAgreeWithGfortran) {
    const auto fx = fixture_blocks("sim_anl/anneal_logs.txt");
    ASSERT_TRUE(fx.count("snl_mag"));
    qp::nphase = 1;
    phase(1, "P 1 2/m 1", {6.0f, 7.0f, 8.0f, 90.0f, 100.0f, 90.0f}, 1);
    const auto& g = qp::spgr(1);
    ASSERT_EQ(g.multiplicity, 4);
    const char* symbols[4] = {"x,y,z", "-x,y,-z", "-x,-y,-z", "x,-y,z"};
    for (int j = 1; j <= 4; ++j) ASSERT_EQ(ktr::trim(g.op_symbols(j).view()), symbols[j - 1]) << j;
    qp::icet(1) = 2;
    qp::nvk(1) = 1;
    qp::pvk(1, 1, 1) = 0.5f;
    qp::pvk(1, 1, 2) = 0.0f;
    qp::pvk(1, 1, 3) = 0.25f;
    const int rows[4] = {1, -1, 1, -1};
    const float phases[4] = {0.0f, 0.25f, 0.0f, 0.5f};
    for (int j = 1; j <= 8; ++j) {
        qp::mvec(1, 1, j) = j <= 4 ? rows[j - 1] : 99;
        qp::pmag(1, 1, j) = j <= 4 ? phases[j - 1] : 0.0f;
    }
    qp::natom(1) = 3;
    atom(1, "Mn1", "MN", {-0.2f, 0.3f, 0.1f}, 1);
    atom(2, "O1", "O", {0.1f, 0.1f, 0.1f}, 0);
    atom(3, "Mn2", "MN", {0.5f, 0.0f, 0.5f}, 1);
    qp::imagr(1) = qp::imagr(3) = 1;
    for (int run = 1; run <= 2; ++run) {
        qp::xl(1, 3) = 0.1f;
        qp::xl(1, 6) = 1.5f;
        qp::xl(1, 8) = 2.0f;
        qp::xl(1, 10) = 0.5f;
        qp::xl(1, 12) = 0.1f;
        qp::xl(3, 7) = 3.0f;
        qsa::open_anneal_files(1);
        qsa::write_phase_headers(1, 1, 0);
        qsa::write_sweep_files(1, 1, 0);
        qp::xl(1, 3) = 0.2f;
        qp::xl(1, 8) = 4.0f;
        qsa::write_sweep_files(1, 1, 0);
        qsa::close_anneal_files(1);
        // (the header lines of the logs for no component)
        std::vector<std::string> snl = file_lines("anl1.snl");
        EXPECT_EQ(snl, fx.at("snl_mag")) << "run " << run << "\n" << dump(snl);
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(qp::mvec(1, 1, 4 + j), rows[j - 1]) << j;
        EXPECT_FLOAT_EQ(qp::xl(1, 1), -0.2f);
        EXPECT_FLOAT_EQ(qp::xl(1, 12), 0.1f);
    }
}

// Two crystal phases annealed in one run: the first frame of each phase
// carries its labels, later frames blank labels.
TEST_F(AnnealFiles, FirstFrameOfEveryPhaseIsLabelled) {
    crystal_phase();
    qp::nphase = 2;
    phase(2, "P 1", {4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f}, 4);
    qp::natom(2) = 1;
    atom(3, "Cu1", "CU", {0.25f, 0.5f, 0.125f});
    qsa::open_anneal_files(1);
    for (int p = 1; p <= 2; ++p) {
        qsa::write_phase_headers(1, p, 0);
        qsa::write_sweep_files(1, p, p == 1 ? 0 : 2);
        qsa::write_sweep_files(1, p, p == 1 ? 0 : 2);
    }
    qsa::close_anneal_files(1);
    const std::vector<std::string> snl = file_lines("anl1.snl");
    const std::string cu = "    0.25000000    0.50000000    0.12500000          ";
    const std::vector<std::string> tail(snl.end() - 4, snl.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"   ", cu + "CU    Cu1       ", "   ", cu + std::string(16, ' ')}))
        << dump(snl);
    EXPECT_EQ(std::count(snl.begin(), snl.end(), "Crystal Structure "), 2);
}

// A conical phase (kind -5): every operator gives the atom's own position,
// so one group per magnetic atom; the cone angles of the first magnetic
// atom; the ferromagnetic line when the reflections are generated (Irf 0);
// the phase advanced by the cell translation and reduced by k.p.  Kind +5
// uses the identity alone.
TEST_F(AnnealFiles, FramesOfAConicalPhase) {
    qp::nphase = 1;
    phase(1, "P -1", {5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f}, -5);
    qp::irf(1, 1) = 0;
    qp::nvk(1) = 1;
    qp::pvk(1, 1, 1) = 0.5f;
    qp::pvk(1, 1, 2) = 0.0f;
    qp::pvk(1, 1, 3) = 0.0f;
    qp::natom(1) = 2;
    atom(1, "O1", "O", {0.1f, 0.1f, 0.1f}, 0);
    atom(2, "Mn1", "MN", {-0.25f, 0.5f, 0.0f}, 1);
    qp::xl(2, 6) = 2.0f;  // moment
    qp::xl(2, 7) = 60.0f; // cone angle
    qp::xl(2, 8) = 0.2f;  // phase of the cone
    qp::xl(2, 12) = 0.1f;
    for (int sign : {-1, 1}) {
        qp::jbt(1) = 5 * sign;
        const std::string name = sign < 0 ? "minus.snl" : "plus.snl";
        qsa::reset_frame_writers();
        ASSERT_EQ(ktr::open_unit(97, name, "replace"), 0);
        qsa::write_xdatcarmag(1, 0, 97);
        ktr::close_unit(97);
        const std::vector<std::string> f = file_lines(name);
        ASSERT_EQ(f.size(), 7u) << dump(f); // one atom group
        EXPECT_EQ(f[0], sign < 0 ? "MULT   2  2" : "MULT   1  2");
        EXPECT_EQ(f[3], sign < 0 ? "     2" : "     1");
        EXPECT_EQ(f[4], "ATOM Mn1         0.75000     0.50000     0.00000     MN  ");
        const float ferro[7] = {0, 0, 1, 0, 0, 0, 0};
        const float cone[7] = {-2, 0, 0, 0, -2, 0, 0.425f};
        for (int line = 5; line <= 6; ++line) {
            std::vector<float> v(7);
            ASSERT_EQ(ktr::read_fmt(f[static_cast<std::size_t>(line)], "(5x,5x,6f12.5,f9.5)", v[0], v[1], v[2], v[3], v[4], v[5], v[6]), 0);
            EXPECT_EQ(f[static_cast<std::size_t>(line)].substr(0, 5), "Sk_j ");
            for (int i = 0; i < 7; ++i) EXPECT_NEAR(v[static_cast<std::size_t>(i)], (line == 5 ? ferro : cone)[i], 2.0e-5f) << line << " " << i;
        }
    }
}

// The snapshot after a sweep shows the annealed phase with its own atoms
// (phase 2 after the two atoms of phase 1), in the file named after the
// run code; kind 6 is not written with Ls2 -4.
TEST_F(AnnealFiles, SnapshotOfTheAnnealedPhaseWithItsAtomOffset) {
    crystal_phase();
    qp::nphase = 2;
    phase(2, "P m m m", {4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f}, 0);
    qp::phsnm(2) = "Cu phase";
    qp::natom(2) = 1;
    atom(3, "Cu1", "CU", {0.25f, 0.5f, 0.125f});
    qp::lst2(1) = 5;
    qsa::write_sweep_files(1, 2, 2);
    ASSERT_TRUE(std::filesystem::exists(qsa::snapshot_file_name()));
    EXPECT_EQ(qsa::snapshot_file_name(), "anl1_simann.qst");
    EXPECT_FALSE(std::filesystem::exists("simann.qst"));
    const std::vector<std::string> snap = file_lines("anl1_simann.qst");
    ASSERT_EQ(ktr::open_unit(40, "direct.qst", "replace"), 0);
    qm_util_out::quelmark_studio(2, 2, 40, 0);
    ktr::close_unit(40);
    EXPECT_EQ(snap, file_lines("direct.qst"));
    EXPECT_TRUE(has_text(snap, "SPACEG P m m m"));
    EXPECT_TRUE(has_text(snap, "ATOM Cu1"));
    EXPECT_FALSE(has_text(snap, "Fe1"));
    // Unit 30 taken (the reflection file of the magnetic domains): the
    // snapshot goes through another unit and the file on 30 stays open.
    ASSERT_EQ(ktr::open_unit(30, "mdom.hkl", "replace"), 0);
    qp::atext(3) = "Cu9";
    qsa::write_sweep_files(1, 2, 2);
    EXPECT_TRUE(ktr::unit_opened(30));
    EXPECT_EQ(ktr::unit_name(30).find("mdom.hkl") != std::string::npos, true);
    EXPECT_TRUE(has_text(file_lines("anl1_simann.qst"), "ATOM Cu9"));
    ktr::close_unit(30);
    // Kind 6 with Ls2 -4: nothing.
    std::filesystem::remove("anl1_simann.qst");
    qp::jbt(2) = 6;
    qp::lst2(1) = -4;
    qsa::write_sweep_files(1, 2, 2);
    EXPECT_FALSE(std::filesystem::exists("anl1_simann.qst"));
    qp::lst2(1) = 4;
    qsa::write_sweep_files(1, 2, 2);
    EXPECT_TRUE(has_text(file_lines("anl1_simann.qst"), "!Title: Current Structure output by Simulated Annealing"));
}

// The snapshot stays connected from sweep to sweep: after every sweep the
// file holds that sweep's snapshot whole (a shorter one leaves no tail of
// the longer one before it), a file removed while the search goes on is
// written again, and the end of the search closes it.
TEST_F(AnnealFiles, SnapshotIsWholeAfterEverySweepAndClosedAtTheEnd) {
    crystal_phase();
    qp::lst2(1) = 4;
    qsa::open_anneal_files(1);
    const auto direct = [this] { return direct_snapshot(); };
    qsa::write_sweep_files(1, 1, 0);
    const std::vector<std::string> two_atoms = file_lines("anl1_simann.qst");
    EXPECT_EQ(two_atoms, direct());
    EXPECT_TRUE(has_text(two_atoms, "ATOM O1"));
    const int unit = ktr::unit_of_file("anl1_simann.qst");
    EXPECT_GT(unit, 30); // its own unit, not that of the magnetic-domain file
    qp::natom(1) = 1;
    qsa::write_sweep_files(1, 1, 0);
    const std::vector<std::string> one_atom = file_lines("anl1_simann.qst");
    EXPECT_EQ(one_atom, direct());
    EXPECT_LT(one_atom.size(), two_atoms.size());
    EXPECT_FALSE(has_text(one_atom, "ATOM O1"));
    EXPECT_EQ(ktr::unit_of_file("anl1_simann.qst"), unit);
    std::filesystem::remove("anl1_simann.qst");
    qp::natom(1) = 2;
    qsa::write_sweep_files(1, 1, 0);
    EXPECT_EQ(file_lines("anl1_simann.qst"), two_atoms);
    EXPECT_GT(ktr::unit_of_file("anl1_simann.qst"), 30);
    qsa::close_anneal_files(1);
    EXPECT_EQ(ktr::unit_of_file("anl1_simann.qst"), -1);
    EXPECT_EQ(file_lines("anl1_simann.qst"), two_atoms);
}

// The snapshot in steps, as the search on the thread team writes it: the
// records are those of the moment begin_sweep_files is called (an atom
// moved afterwards does not show), the file is as before until the steps
// are written (the file's look and the records, then their flush), and it
// then holds what write_sweep_files writes; a step written while an
// evaluation waits is not written again after it, and two evaluations
// without a wait write both; a new sweep with steps left writes them
// first; the end of the search writes what is left.
TEST_F(AnnealFiles, SnapshotInStepsIsTheSnapshotOfItsSweep) {
    crystal_phase();
    qp::lst2(1) = 4;
    qsa::open_anneal_files(1);
    const auto direct = [this] { return direct_snapshot(); };
    const auto at = [](float x) {
        qp::xl(1, 1) = x;
        return x;
    };
    qsa::write_sweep_files(1, 1, 0);
    const std::vector<std::string> first = file_lines("anl1_simann.qst");
    at(0.3125f);
    const std::vector<std::string> second = direct();
    ASSERT_NE(first, second);
    qsa::begin_sweep_files(1, 1, 0);
    at(0.6875f); // (moved after the sweep)
    const std::vector<std::string> third = direct();
    EXPECT_EQ(file_lines("anl1_simann.qst"), first);
    EXPECT_TRUE(qsa::sweep_files_step());
    EXPECT_TRUE(qsa::sweep_files_step());
    EXPECT_FALSE(qsa::sweep_files_step());
    EXPECT_EQ(file_lines("anl1_simann.qst"), second);
    // A step in an evaluation's wait, then the evaluation's end: the flush
    // is left for the next.
    qsa::begin_sweep_files(1, 1, 0);
    qsa::sweep_files_while_waiting();
    qsa::after_evaluation_files();
    EXPECT_TRUE(qsa::sweep_files_step());
    EXPECT_FALSE(qsa::sweep_files_step());
    EXPECT_EQ(file_lines("anl1_simann.qst"), third);
    // Two evaluations without a wait.
    at(0.125f);
    qsa::begin_sweep_files(1, 1, 0);
    qsa::after_evaluation_files();
    qsa::after_evaluation_files();
    EXPECT_FALSE(qsa::sweep_files_step());
    EXPECT_EQ(file_lines("anl1_simann.qst"), first);
    // A sweep with steps left, then the end of the search.
    at(0.3125f);
    qsa::begin_sweep_files(1, 1, 0);
    at(0.6875f);
    qsa::begin_sweep_files(1, 1, 0);
    EXPECT_EQ(file_lines("anl1_simann.qst"), second);
    qsa::close_anneal_files(1);
    EXPECT_EQ(file_lines("anl1_simann.qst"), third);
}

// A stop of the run on an error after a sweep whose snapshot steps are not
// yet written (the error of the next evaluation): the end writes them, so
// that the file holds the last sweep's snapshot whole, not the one before.
TEST_F(AnnealFiles, SnapshotOfTheLastSweepIsWrittenOnAStop) {
    crystal_phase();
    qp::lst2(1) = 4;
    qsa::open_anneal_files(1);
    qsa::write_sweep_files(1, 1, 0);
    const std::vector<std::string> first = file_lines("anl1_simann.qst");
    qp::xl(1, 1) = 0.3125f;
    const std::vector<std::string> last = direct_snapshot();
    ASSERT_NE(first, last);
    EXPECT_EXIT(
        {
            catch_messages();
            qsa::begin_sweep_files(1, 1, 0);
            qi::stop_cond(" => an error of the next evaluation", 1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(file_lines("anl1_simann.qst"), last);
    qsa::close_anneal_files(1);
}

// The work left for the end of the process goes with the search: closed,
// the snapshot leaves none, so that a later run in the same process (the
// tests' own runs) or its end does not write it again.  A search abandoned
// with steps left (a run stopped inside the process, its units closed) is
// not written into the snapshot of the next run either.
TEST_F(AnnealFiles, TheEndOfTheProcessKeepsNoWorkOfAnEarlierSearch) {
    crystal_phase();
    qp::lst2(1) = 4;
    qsa::open_anneal_files(1);
    qsa::write_sweep_files(1, 1, 0);
    qsa::begin_sweep_files(1, 1, 0);
    EXPECT_NE(krsl_platform::before_exit, nullptr);
    qsa::close_anneal_files(1);
    EXPECT_EQ(krsl_platform::before_exit, nullptr);
    // Abandoned with a sweep's records left, its units closed by the stop.
    qsa::open_anneal_files(1);
    qsa::write_sweep_files(1, 1, 0);
    qsa::begin_sweep_files(1, 1, 0);
    ktr::close_all_units();
    qi::filenam = "anl2";
    qsa::open_anneal_files(1);
    EXPECT_EQ(krsl_platform::before_exit, nullptr);
    EXPECT_FALSE(std::filesystem::exists("anl2_simann.qst"));
    qsa::close_anneal_files(1);
    EXPECT_FALSE(std::filesystem::exists("anl2_simann.qst"));
}

// The viewer records of a phase of kind 6: atom lines with the mode shift,
// the remark after "#" with one colour replaced when its name ends the
// remark, the bond cards after the atoms; a phase without atoms.
TEST_F(AnnealFiles, ViewerRecordsOfAPhaseOfKindSix) {
    crystal_phase();
    qp::nphase = 3;
    phase(2, "P m m m", {4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f}, 6);
    qp::natom(2) = 3;
    atom(3, "Cu1", "CU", {0.25f, 0.5f, -0.125f});
    atom(4, "O2", "O", {0.0f, 0.5f, 0.0f});
    atom(5, "O3", "O", {0.5f, 0.0f, 0.0f});
    qp::atm_info(3) = "#lbl COLOR RED";
    qp::atm_info(4) = "#lbl COLOR RED x";
    qp::atm_info(5) = "#COLOR DEEPPINK bond O3 Cu1 0 2.1";
    // One displacive mode of Cu1 along a: 0.2 x 0.5.
    qp::vector_modes.allocate(1, 1, 1, qp::NPHT);
    qp::n_vector_modes(2) = 1;
    qp::n_modes(2) = 1; // one amplitude, as the control file gives its block
    qp::vector_modes(1, 2).nm = 1;
    qp::vector_modes(1, 2).atm = "Cu1";
    qp::vector_modes(1, 2).coeff = 0.2f;
    qp::vector_modes(1, 2).vec(1) = 1.0f;
    qp::par(2, qp::SLOT_LAST_FIXED + 1, 1) = 0.5f;
    ASSERT_EQ(ktr::open_unit(30, "six.qst", "replace"), 0);
    qsa::write_structure_qst(2);
    ktr::close_unit(30);
    const std::vector<std::string> expected = {
        "!Title: Current Structure output by Simulated Annealing",
        ktr::padded("SPACEG P m m m", 80),
        ktr::padded("CELL      4.00000     5.00000     6.00000      90.000      90.000      90.000", 80),
        "box -0.29 1.29  -0.31 1.31 -0.25 1.25",
        // (the text of a positive coordinate begins with a blank)
        "Atom Cu1    CU   0.35000     0.50000    -0.12500  lbl COLOR  1.00 0.00 0.00 1.00",
        "Atom O2     O    0.00000     0.50000     0.00000  lbl COLOR RED x",
        "Atom O3     O    0.50000     0.00000     0.00000  COLOR  1.00 0.08 0.57 1.00",
        ktr::padded("bond O3 Cu1 0 2.1", 80 - 16),
        "! ",
        "  ",
    };
    EXPECT_EQ(file_lines("six.qst"), expected) << dump(file_lines("six.qst"));
    // No atoms: the two closing records alone.
    qp::natom(3) = 0;
    qp::jbt(3) = 6;
    ASSERT_EQ(ktr::open_unit(30, "empty.qst", "replace"), 0);
    qsa::write_structure_qst(3);
    ktr::close_unit(30);
    EXPECT_EQ(file_lines("empty.qst"), (std::vector<std::string>{"! ", "  "}));
    qp::vector_modes.deallocate();
}

// Eight components end in a block of blank lines; fifty components fill
// seven blocks of the listing while the log records stop at 46; the label
// of flipping ratios in the temperature line.
TEST_F(AnnealFiles, BlocksOfEightAndFiftyComponents) {
    crystal_phase();
    qp::lst2(1) = 0;
    for (int k = 1; k <= 50; ++k) {
        qp::ili(k) = k;
        qp::nampar(k) = "P" + std::to_string(k);
    }
    std::vector<float> x8(8, 0.5f), x50(50, 0.25f);
    qsa::write_start_report(1.0f, x8);
    std::vector<std::string> out = flushed("anl1.out");
    // blank, banner, blank, cost, vector, 3 + 3 block lines
    ASSERT_EQ(out.size(), 11u) << dump(out);
    for (std::size_t i = 8; i < 11; ++i) EXPECT_EQ(out[i], std::string(256, ' ')) << i;
    qsa::open_anneal_files(1);
    qsa::write_phase_headers(1, 1, 50);
    qsa::write_config_record(1, 1.0f, 2.0f, x50);
    qsa::temperature_report_type r;
    r.mean = r.sigma = r.step = x50;
    ktr::open_unit(7, "anl1.out", "replace");
    qsa::write_temperature_report("<R-factor(Flip", r);
    qsa::close_anneal_files(1);
    const std::vector<std::string> anl = file_lines("anl1.anl");
    ASSERT_EQ(anl.size(), 4u);
    EXPECT_EQ(anl[2].size(), std::string("! NT    Temp  <R-Factor>   %Accpt     <Step>     Cp   ").size() + 46u * 19u);
    EXPECT_NE(anl[2].find(" P46 "), std::string::npos);
    EXPECT_EQ(anl[2].find("P47"), std::string::npos);
    EXPECT_EQ(anl[3].size(), 4u + 51u * 10u);
    const std::vector<std::string> cfg = file_lines("anl1.cfg");
    ASSERT_EQ(cfg.size(), 3u);
    EXPECT_EQ(cfg[2].size(), 4u + 48u * 10u);
    out = flushed("anl1.out");
    // blank, line, Abs line, heading, 7 blocks of 5 lines
    ASSERT_EQ(out.size(), 4u + 35u) << dump(out);
    EXPECT_EQ(out[1].substr(0, 80), ktr::padded(" => NT:   0 Temp:  0.00     (%Acc):  0.00      <Step>:  0.00      <R-factor(Flip:  0.00", 80));
    EXPECT_NE(out[4 + 30].find("P50"), std::string::npos);
}

// The report of the best configurations with eight components: the block
// after the full one has a line of blanks for the names (built in a text)
// and empty records for the numbers and the values (written directly), as
// gfortran writes (2x,8i19) and (2x,8f19.6) without items.
TEST_F(AnnealFiles, BestReportOfEightComponentsEndsInAnEmptyBlock) {
    crystal_phase();
    qp::nsolu = 1;
    ktr::open_unit(7, "anl1.out", "replace");
    qsa::write_best_report(1, 8, "<R-factor(F2)> ");
    const std::vector<std::string> out = flushed("anl1.out");
    ASSERT_GE(out.size(), 6u) << dump(out);
    const std::vector<std::string> tail(out.end() - 6, out.end());
    EXPECT_EQ(tail[1], ktr::format("(2x,8i19)", 11, 12, 13, 14, 15, 16, 17, 18)) << dump(out);
    EXPECT_EQ(tail[3], std::string(256, ' ')) << dump(out);
    EXPECT_EQ(tail[4], "") << dump(out);
    EXPECT_EQ(tail[5], "") << dump(out);
    EXPECT_TRUE(has_text(out, " Sol#: 1 <R-factor(F2)>:   12.3     :: ")) << dump(out);
}

// The temperature column of both logs: f10.4 while it leaves a blank before
// the value, then an exponent in the same ten columns (f10.4 ran into the
// number of the temperature from 10 000 and wrote asterisks from 100 000);
// a NaN keeps f10.4.  The columns after it stay where they were, and every
// record reads back, blank-separated, to its temperature.
TEST_F(AnnealFiles, TemperatureColumnHoldsEveryTemperature) {
    crystal_phase();
    struct row {
        float temp;
        std::string column;
    };
    const row rows[] = {
        {1.5f, "    1.5000"},
        {9999.99f, " 9999.9902"},
        {9999.9999f, " 1.000E+04"}, // (the float nearest, 10000)
        {12345.678f, " 1.235E+04"},
        {1.0e5f, " 1.000E+05"},
        {3.0e38f, " 3.000E+38"},
        {std::numeric_limits<float>::quiet_NaN(), ktr::format("(f10.4)", std::numeric_limits<float>::quiet_NaN())},
    };
    const std::vector<float> x(4, 0.25f);
    qsa::open_anneal_files(1);
    for (const row& r : rows) {
        qsa::write_config_record(7, r.temp, 40.0f, x);
        qsa::temperature_report_type t;
        t.nt = 7;
        t.temp = r.temp;
        t.mean_cost = 40.0f;
        t.mean = t.sigma = t.step = x;
        qsa::write_temperature_report("<Chi-square>   ", t);
    }
    qsa::close_anneal_files(1);
    for (const char* log : {"anl1.anl", "anl1.cfg"}) {
        SCOPED_TRACE(log);
        std::vector<std::string> records = file_lines(log);
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [](const std::string& l) { return l.empty() || l[0] == '!'; }),
                      records.end());
        ASSERT_EQ(records.size(), std::size(rows)) << dump(records);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::string& l = records[i];
            ASSERT_GE(l.size(), 24u) << l;
            EXPECT_EQ(l.substr(0, 4), "   7") << l;
            EXPECT_EQ(l.substr(4, 10), rows[i].column) << l;
            EXPECT_EQ(l.substr(14, 10), "   40.0000") << l;
            if (std::isnan(rows[i].temp)) continue;
            int nt = 0;
            float temp = 0.0f, cost = 0.0f;
            ASSERT_EQ(ktr::read_free(l, nt, temp, cost), 0) << l;
            EXPECT_EQ(nt, 7) << l;
            EXPECT_NEAR(temp, rows[i].temp, 5.0e-4f * rows[i].temp) << l;
            EXPECT_EQ(cost, 40.0f) << l;
        }
    }
}

// Every other column of both logs likewise: a cost of 10 000 or more, a
// large specific heat, a mean of -1 000 or less each take an exponent in
// their own ten columns, and the record still reads back value by value.
TEST_F(AnnealFiles, EveryColumnOfTheLogsHoldsItsValue) {
    crystal_phase();
    const std::vector<float> x{0.25f, -1500.0f, 0.5f, 0.75f};
    qsa::open_anneal_files(1);
    qsa::write_config_record(3, 250.0f, 12345.678f, x);
    qsa::temperature_report_type t;
    t.nt = 3;
    t.temp = 250.0f;
    t.mean_cost = 12345.678f;
    t.accepted_pct = 45.0f;
    t.cp = 2.5e5f;
    t.mean = t.sigma = t.step = x;
    qsa::write_temperature_report("<Chi-square>   ", t);
    qsa::close_anneal_files(1);
    struct log_case {
        const char* file;
        std::vector<std::string> columns; // the ten columns of each value after the number
        std::vector<float> values;
    };
    const log_case logs[] = {
        {"anl1.cfg",
         {"  250.0000", " 1.235E+04", "    0.2500", "-1.500E+03", "    0.5000", "    0.7500"},
         {250.0f, 12345.678f, 0.25f, -1500.0f, 0.5f, 0.75f}},
        {"anl1.anl",
         {"  250.0000", " 1.235E+04", "   45.0000", ktr::format("(f10.4)", t.mean_step), " 2.500E+05", "    0.2500",
          "-1.500E+03", "    0.5000", "    0.7500"},
         {250.0f, 12345.678f, 45.0f, t.mean_step, 2.5e5f, 0.25f, -1500.0f, 0.5f, 0.75f}},
    };
    for (const log_case& c : logs) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> records = file_lines(c.file);
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [](const std::string& l) { return l.empty() || l[0] == '!'; }),
                      records.end());
        ASSERT_EQ(records.size(), 1u) << dump(records);
        const std::string& l = records[0];
        ASSERT_EQ(l.size(), 4 + 10 * c.columns.size()) << l;
        EXPECT_EQ(l.substr(0, 4), "   3") << l;
        for (std::size_t k = 0; k < c.columns.size(); ++k) {
            EXPECT_EQ(l.substr(4 + 10 * k, 10), c.columns[k]) << k << ": " << l;
            float v = 0.0f;
            ASSERT_EQ(ktr::read_free(l.substr(4 + 10 * k, 10), v), 0) << k << ": " << l;
            EXPECT_NEAR(v, c.values[k], 5.0e-4f * std::abs(c.values[k])) << k << ": " << l;
        }
    }
}

// A log that cannot be created stops the run with its name, before the
// search; the annealing log is not tried once the animation file failed.
TEST_F(AnnealFiles, LogThatCannotBeCreatedStopsTheRunNamingIt) {
    crystal_phase();
    qi::filenam = "no_such_folder/anl1";
    EXPECT_EXIT(
        {
            catch_messages();
            qsa::open_anneal_files(1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    const std::vector<std::string> m = file_lines("messages.txt");
    bool named = false;
    for (const std::string& l : m) named = named || l.find("The annealing file no_such_folder/anl1.snl cannot be written") != std::string::npos;
    EXPECT_TRUE(named) << dump(m);
    EXPECT_FALSE(has_text(m, "anl1.anl")) << dump(m);
}

// The reduction into the cell: whole translations, the values just below 0
// and just below 1 left just below 0, values far outside reduced at once,
// values that are not numbers left alone.
TEST(AnnealCellReduction, CoordinatesJustBelowZeroAndFarOutside) {
    struct reduction_case {
        float x, reduced, translation;
    };
    const reduction_case cases[] = {
        {-0.2f, 0.8f, 1.0f},          {0.3f, 0.3f, 0.0f},        {1.0f, 0.0f, -1.0f},
        {-0.000005f, -0.000005f, 0.0f}, {0.999995f, -0.000005f, -1.0f}, {-1.000004f, -0.000004f, 1.0f},
        {-2.75f, 0.25f, 3.0f},        {3.5f, 0.5f, -3.0f},       {1.0e6f + 0.25f, 0.25f, -1.0e6f},
        {-1.0e30f, 0.0f, 1.0e30f},    {0.99999f, -0.00001f, -1.0f},
    };
    for (const reduction_case& c : cases) {
        m3d::vec3_sp p{c.x, c.x, c.x}, t{};
        qsa::reduce_to_cell(p, t);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_NEAR(p(i), c.reduced, 2.0e-6f) << c.x;
            EXPECT_EQ(t(i), c.translation) << c.x;
            EXPECT_LT(p(i), 0.99999f) << c.x;
            EXPECT_GE(p(i), -0.0000101f) << c.x; // -0.00001 up to rounding
        }
    }
    m3d::vec3_sp p{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.5f}, t{};
    qsa::reduce_to_cell(p, t);
    EXPECT_TRUE(std::isnan(p(1)));
    EXPECT_TRUE(std::isinf(p(2)));
    EXPECT_EQ(t(1), 0.0f);
    EXPECT_EQ(t(2), 0.0f);
    EXPECT_FLOAT_EQ(p(3), 0.5f);
}

} // namespace
