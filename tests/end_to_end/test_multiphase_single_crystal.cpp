// The multiphase single-crystal example run as a user runs it: quelmark
// sx_two_phases with the shipped control file and its intensity file, whose
// lines name their own phase (anglesite PbSO4, phase 1, and rock salt NaCl,
// phase 2; neutron F^2 made by tools/gen_two_phase_multi_crystal.py with
// cctbx and seeded noise; every NaCl reflection of even indices measured
// together with a PbSO4 reflection as one observation).  From a start off
// in scales, coordinates and B values the run ends normally, the refined
// values lie within three standard deviations of the generating structures,
// and the final report, the profile file of the observations, the viewer
// files and the CIF of each phase are written (the CIFs read by gemmi,
// PyCifRW and cctbx where they are installed).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cif_readers.h"
#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"
#include "cycles/QM_Output_Cycles_Rpa.h"
#include "end_to_end/end_to_end_support.h"

namespace {

namespace qoc = qm_output_cycles;

class SxTwoPhases : public krsl_test::folder_test {};

struct mp_atom_case {
    const char* label;
    float x, y, z, b;
    bool fixed_xyz;
};

TEST_F(SxTwoPhases, RunEndsNormallyAndReachesBothGeneratingStructures) {
    for (const char* f : {"sx_two_phases.pcr", "sx_two_phases.int"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"sx_two_phases"});
    ASSERT_EQ(o.status, 0);
    // The structure files of the final calculation (the viewer file of each
    // phase) are written as for any other pattern.
    for (const char* f : {"sx_two_phases.out", "sx_two_phases.sum", "sx_two_phases.rpa", "sx_two_phases_1.prf",
                          "sx_two_phases1.qst", "sx_two_phases2.qst"})
        EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
    // The CIF of each phase after the pattern's report: the block of that
    // phase alone.
    const struct {
        const char *file, *block, *other;
    } cifs[] = {{"sx_two_phases1.cif", "data_PbSO4", "data_NaCl"}, {"sx_two_phases2.cif", "data_NaCl", "data_PbSO4"}};
    for (const auto& c : cifs) {
        ASSERT_TRUE(std::filesystem::exists(dir / c.file)) << c.file;
        const auto text = krsl_test::lines_of(krsl_test::slurp(dir / c.file));
        int own = 0, other = 0;
        for (const auto& l : text) {
            if (l.rfind(std::string(c.block) + " ", 0) == 0 || l == c.block) ++own;
            if (l.rfind(std::string(c.other) + " ", 0) == 0 || l == c.other) ++other;
        }
        EXPECT_EQ(own, 1) << c.file;
        EXPECT_EQ(other, 0) << c.file;
    }

    std::vector<qoc::rpa_record_type> records;
    ASSERT_EQ(qoc::read_rpa_records(krsl_test::lines_of(krsl_test::slurp(dir / "sx_two_phases.rpa")), records), "");
    // The values of tools/gen_two_phase_multi_crystal.py.
    const mp_atom_case atoms[] = {
        {"Pb", 0.18790f, 0.25f, 0.16710f, 1.40f, false}, {"S", 0.06540f, 0.25f, 0.68410f, 0.70f, false},
        {"O1", 0.90750f, 0.25f, 0.59510f, 1.60f, false}, {"O2", 0.19370f, 0.25f, 0.54320f, 1.60f, false},
        {"O3", 0.08110f, 0.02720f, 0.80860f, 1.40f, false}, {"Na", 0.0f, 0.0f, 0.0f, 1.10f, true},
        {"Cl", 0.5f, 0.5f, 0.5f, 0.95f, true},
    };
    for (const auto& a : atoms) {
        SCOPED_TRACE(a.label);
        const qoc::rpa_record_type* rec = nullptr;
        for (const auto& r : records) {
            if (r.tag != "ATOM " || r.texts.empty()) continue;
            std::string t = r.texts[0];
            while (!t.empty() && t.back() == ' ') t.pop_back();
            if (t == a.label) rec = &r;
        }
        ASSERT_NE(rec, nullptr);
        ASSERT_GE(rec->reals.size(), 4u);
        ASSERT_GE(rec->sigmas.size(), 4u);
        const float expected[4] = {a.x, a.y, a.z, a.b};
        for (int k = 0; k < 4; ++k) {
            const std::size_t i = static_cast<std::size_t>(k);
            if ((k < 3 && a.fixed_xyz) || (k == 1 && a.y == 0.25f)) {
                EXPECT_FLOAT_EQ(rec->reals[i], expected[k]);
                continue;
            }
            EXPECT_GT(rec->sigmas[i], 0.0f) << k;
            EXPECT_LE(std::fabs(rec->reals[i] - expected[k]), 3.0f * rec->sigmas[i]) << k;
        }
    }
    // The final report of the pattern: a chi2 near 1, small R-factors, one
    // RF2 for each phase.
    const auto sum = krsl_test::lines_of(krsl_test::slurp(dir / "sx_two_phases.sum"));
    float chi2 = -1.0f, rf2 = -1.0f;
    for (const auto& l : sum) {
        if (l.rfind(" =>    Chi2(Intens): ", 0) == 0) krsl_text_records::read_free(l.substr(22), chi2);
        if (l.rfind(" =>    RF2 -factor : ", 0) == 0) krsl_text_records::read_free(l.substr(22), rf2);
    }
    EXPECT_GT(chi2, 0.7f);
    EXPECT_LT(chi2, 1.3f);
    EXPECT_GT(rf2, 0.0f);
    EXPECT_LT(rf2, 8.0f);
    const auto out = krsl_test::lines_of(krsl_test::slurp(dir / "sx_two_phases.out"));
    int phase_lines = 0;
    for (const auto& l : out)
        if (l.rfind(" => Phase:  1:  'RF2'-factor: ", 0) == 0 || l.rfind(" => Phase:  2:  'RF2'-factor: ", 0) == 0)
            ++phase_lines;
    EXPECT_GE(phase_lines, 2);
    // The profile file: its three header records, then one record per
    // observation in ascending sin(theta)/lambda, the first one the
    // observation of NaCl 0 2 0 with PbSO4 1 0 1.
    const auto prf = krsl_test::lines_of(krsl_test::slurp(dir / "sx_two_phases_1.prf"));
    ASSERT_GT(prf.size(), 4u);
    EXPECT_EQ(prf[0], " PbSO4 and NaCl crystals, multiphase single-crystal neutron F2");
    EXPECT_EQ(prf[1], "sx_multiphase ");
    EXPECT_EQ(prf[2].rfind(" Sinthet/lamb       Gobs        Gcal      Sigma     DIF/Sigma   Contributing", 0), 0u);
    EXPECT_NE(prf[3].find("(   0   2   0 2  1)(   1   0   1 1  1)"), std::string::npos) << prf[3];
    float last = 0.0f;
    for (std::size_t i = 3; i < prf.size(); ++i) {
        float s = 0.0f;
        krsl_text_records::read_free(prf[i].substr(0, 12), s);
        EXPECT_GE(s, last) << prf[i];
        last = s;
    }
}

// The CIF of each phase is read by gemmi, PyCifRW and cctbx (skipped,
// naming what is missing, where they are not installed), and cctbx's
// scattering tables know the type symbol of every site.
TEST_F(SxTwoPhases, TheCifOfEachPhaseIsReadByTheIndependentReaders) {
    for (const char* f : {"sx_two_phases.pcr", "sx_two_phases.int"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"sx_two_phases"});
    ASSERT_EQ(o.status, 0);
    const cif_readers::outcome read = cif_readers::check(dir, {"sx_two_phases1.cif", "sx_two_phases2.cif"});
    ASSERT_TRUE(read.passed) << read.text();
    if (!read.skip_reason.empty()) GTEST_SKIP() << read.skip_reason;
    EXPECT_TRUE(read.tagged("badtype").empty()) << read.text();
}

// The example asked as a simulation (Cry = 4 on its global job line): a
// multiphase list is not simulated, so the run stops at the pattern's job
// line, naming it, instead of refining; the control file is left as it was.
TEST_F(SxTwoPhases, SimulationOfTheListStopsAtItsJobLine) {
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "sx_two_phases.int", dir / "sx_two_phases.int");
    auto lines = krsl_test::lines_of(krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) / "sx_two_phases.pcr"));
    ASSERT_GT(lines.size(), 5u);
    ASSERT_EQ(lines[4], "   2   0   0   0   0   0   0");
    lines[4] = "   2   0   0   0   4   0   0";
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    krsl_test::spit(dir / "sx_two_phases.pcr", text);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"sx_two_phases"});
    EXPECT_NE(o.status, 0);
    bool named = false;
    for (const auto& l : o.console)
        named = named || l.find("line 7: the job line of pattern 1 gives Int = 2 with Cry = 4: the simulation of a "
                                "multiphase list is not available") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_EQ(krsl_test::slurp(dir / "sx_two_phases.pcr"), text);
    EXPECT_FALSE(std::filesystem::exists(dir / "sx_two_phases_1.prf"));
}

// A modulated phase in a multiphase list: the F^2 of the modulated example
// (examples/fe_modulated_sx.int, phase 1, h k l m) and the NaCl reflections
// of the two-phase example measured alone (phase 2, h k l 0) in one file of
// dimension 4, and one satellite of phase 1 measured together with a NaCl
// reflection (its line first with F^2 = -1, the NaCl line with the sum).
// The run ends normally; the modulated phase reaches its generating values
// within three standard deviations; the listing gives its lines by their
// four indices and closes the group of the two phases with the sum of
// their calculated values.
const char* const modulated_pcr = R"(COMM Modulated Fe3+ and NaCl crystals, multiphase single-crystal neutron F2
NPATT      1       1 <- Flags for patterns (1:refined, 0: excluded)
W_PAT   1.000
!Nph Dum Ias Nre Cry Opt Aut
   2   0   0   0   0   0   0
!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int
   1   0   0   0   0   0   0   0   0   0   0   0   0   2  !-> Patt#: 1
!File names of data(patterns) files
fe_nacl.int
!Mat Pcr NLI Rpa Sym Sho
   0   0   0   1   0   0
!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana
   0   0   1   0   0   0   1   0   0   0   0  !-> Patt#: 1
!
!NCY  Eps  R_at  R_an  R_pr  R_gl
 15  0.05  1.00  1.00  1.00  1.00
!
    9    !Number of refined parameters
!-------------------------------------------------------------------------------
!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00
!-------------------------------------------------------------------------------
Fe amplitude-modulated moment in superspace
!
!Nat Dis Ang Jbt Isy Str Furth        ATZ     Nvk More
   2   0   0   7   2   0   0       0.000   1   0
!Contributions (0/1) of this phase to the  1 patterns
 1
!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  1
   4   0    1      0      0
! Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  1
  0.000  0.000  0.000  1.000  1.000  0.000  0.000
!
SSG-phase 1.1  <-- superspace group of the phase
DIMD 1
KVEC 0 0 0.3
N_QC 1
Q_COEFF
 1
GENR -x1,-x2,-x3,-x4
!Atom   Typ  Max_Qcoeff   X      Y      Z       Biso    Occ   N_type Spc
Fe1    MFE3  1  0.00000 0.00000 0.00000 0.50000  0.50000   1   0
                      0.00    0.00    0.00   51.00     0.00
  MagM0   0.000   0.000   0.000
          0.00    0.00    0.00
  Mcs1    1.600   0.700   0.000   0.000   0.000   0.000
         71.00   81.00    0.00    0.00    0.00    0.00
O1     O     0  0.26200 0.31800 0.37200 0.80000  1.00000   0   0
                     21.00   31.00   41.00   61.00     0.00
!-------> Profile Parameters for Pattern #   1  ----> Phase #   1
! Scale Factors
  30.000  0.0000  0.0000  0.0000  0.0000  0.0000   1
    11.000   0.000   0.000   0.000   0.000   0.000
! Extinction Parameters
  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000   1
   0.000   0.000   0.000   0.000   0.000   0.000   0.000
!     a          b         c        alpha      beta       gamma      #Cell Info
   4.000000   4.500000   5.000000  90.000000 100.000000  90.000000
    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000
! x-Lambda/2
  0.00000
  0.00
! Propagation vectors:
   0.0000000   0.0000000   0.3000000     1    0.5000  <-- Propagation Vector, nharm, sintl_lim  1
    0.000000    0.000000    0.000000
!-------------------------------------------------------------------------------
!  Data for PHASE number:   2  ==> Current R_Bragg for Pattern#  1:     0.00
!-------------------------------------------------------------------------------
NaCl
!
!Nat Dis Ang Jbt Isy Str Furth        ATZ     Nvk More
   2   0   0   0   0   0   0     233.770   0   0
!Contributions (0/1) of this phase to the  1 patterns
 1
!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  1
   4   0    1      0      0
! Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  1
  0.000  0.000  0.000  1.000  1.000  0.000  0.000
!
F m -3 m                 <--Space group symbol
!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
Na     NA     0.00000  0.00000  0.00000  1.10000  0.02083   0   0   0    0
                  0.00     0.00     0.00     0.00      0.00
Cl     CL     0.50000  0.50000  0.50000  0.95000  0.02083   0   0   0    0
                  0.00     0.00     0.00     0.00      0.00
!-------> Profile Parameters for Pattern #   1  ----> Phase #   2
! Scale Factors
  25.0000  0.0000  0.0000  0.0000  0.0000  0.0000   1
    91.000   0.000   0.000   0.000   0.000   0.000
! Extinction Parameters
  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000   1
   0.000   0.000   0.000   0.000   0.000   0.000   0.000
!     a          b         c        alpha      beta       gamma      #Cell Info
   5.640200   5.640200   5.640200  90.000000  90.000000  90.000000
    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000
! x-Lambda/2
  0.00000
  0.00
)";

TEST_F(SxTwoPhases, ModulatedPhaseInTheListReachesItsGeneratingValues) {
    krsl_test::spit(dir / "fe_nacl.pcr", modulated_pcr);
    auto rows = [](const char* file, std::size_t header) {
        std::vector<std::vector<std::string>> r;
        const auto lines = krsl_test::lines_of(krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) / file));
        for (std::size_t i = header; i < lines.size(); ++i) r.push_back(krsl_test::words(lines[i]));
        return r;
    };
    const auto fe = rows("fe_modulated_sx.int", 3);   // h k l m F2 sigma code
    const auto nacl = rows("sx_two_phases.int", 4);   // h k l F2 sigma phase domain
    auto record = [](int h, int k, int l, int m, float f2, float sig, int ph) {
        return krsl_text_records::format("(4i4,2f12.4,2i4)", h, k, l, m, f2, sig, ph, 1) + "\n";
    };
    std::string text = "Modulated Fe3+ and NaCl crystals\ndim 4\n(4i4,2f12.4,2i4)\nlambda   0.8400\n";
    ASSERT_GT(fe.size(), 10u);
    // The satellite (0 0 -1 1) of line 2 waits for the first NaCl line.
    const auto& sat = fe[1];
    ASSERT_EQ(sat[3], "1");
    for (std::size_t i = 0; i < fe.size(); ++i)
        if (i != 1)
            text += record(std::stoi(fe[i][0]), std::stoi(fe[i][1]), std::stoi(fe[i][2]), std::stoi(fe[i][3]),
                           std::stof(fe[i][4]), std::stof(fe[i][5]), 1);
    // The NaCl observations of its own (a line of phase 2 after a line with
    // an observation).
    bool first = true;
    float previous = 0.0f;
    int alone = 0;
    for (const auto& w : nacl) {
        if (w.size() < 7) continue;
        const float f2 = std::stof(w[3]), sig = std::stof(w[4]);
        const bool own = w[5] == "2" && f2 >= 0.0f && previous >= 0.0f;
        previous = f2;
        if (!own) continue;
        ++alone;
        const int h = std::stoi(w[0]), k = std::stoi(w[1]), l = std::stoi(w[2]);
        if (first) {
            const float fs = std::stof(sat[4]), ss = std::stof(sat[5]);
            text += record(std::stoi(sat[0]), std::stoi(sat[1]), std::stoi(sat[2]), 1, -1.0f, 1.0f, 1);
            text += record(h, k, l, 0, f2 + fs, std::sqrt(sig * sig + ss * ss), 2);
            first = false;
            continue;
        }
        text += record(h, k, l, 0, f2, sig, 2);
    }
    ASSERT_GE(alone, 5);
    krsl_test::spit(dir / "fe_nacl.int", text);
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"fe_nacl"});
    ASSERT_EQ(o.status, 0);
    for (const std::string& l : o.console) EXPECT_EQ(l.find("Not yet available"), std::string::npos) << l;
    // The structure files of the phases: the superspace magnetic CIF of the
    // modulated phase, the CIF of rock salt (one block of data besides the
    // report block), and no plain CIF for the modulated phase.
    EXPECT_TRUE(std::filesystem::exists(dir / "fe_nacl_ssg1.mcif"));
    EXPECT_FALSE(std::filesystem::exists(dir / "fe_nacl1.cif"));
    ASSERT_TRUE(std::filesystem::exists(dir / "fe_nacl2.cif"));
    int blocks = 0;
    for (const auto& l : krsl_test::lines_of(krsl_test::slurp(dir / "fe_nacl2.cif"))) {
        const auto w = krsl_test::words(l);
        if (w.size() == 1 && w[0].rfind("data_", 0) == 0) ++blocks;
    }
    EXPECT_EQ(blocks, 2);
    const auto out = krsl_test::lines_of(krsl_test::slurp(dir / "fe_nacl.out"));
    end_to_end::expect_generating_values(out, {{"Scale1_ph1_pat1", 40.0}, {"X_O1_ph1", 0.27},     {"Y_O1_ph1", 0.31},
                 {"Z_O1_ph1", 0.38},        {"Biso_Fe1_ph1", 0.35}, {"Biso_O1_ph1", 0.6},
                 {"Mcos_x[1]_Fe1_ph1", 2.0}, {"Mcos_y[1]_Fe1_ph1", 1.0}});
    // The group: the satellite line of phase 1 without observation, then the
    // NaCl line of phase 2 and the observation with Gcal the sum of both.
    bool group = false;
    for (std::size_t i = 0; i + 2 < out.size(); ++i) {
        if (out[i].rfind("   0   0  -1   1     1     1", 0) != 0) continue;
        if (out[i + 1].substr(16, 12) != "     2     1") continue;
        float f_sat = 0, f_nacl = 0, gobs = 0, gcal = 0;
        krsl_text_records::read_free(out[i].substr(28), f_sat);
        krsl_text_records::read_free(out[i + 1].substr(28), f_nacl);
        krsl_text_records::read_free(out[i + 2], gobs, gcal);
        group = std::fabs(gcal - (f_sat + f_nacl)) < 1.0e-3f * gcal;
    }
    EXPECT_TRUE(group);
}

} // namespace
