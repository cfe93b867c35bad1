// The report of a phase in each pattern it contributes to, on phases read
// from small control files by the control-file reader (with the symmetry
// constraints of this build): the scale, extinction, cell and profile
// parameters of a constant-wavelength, a time-of-flight and an integrated
// pattern with what the block sets on the way, the preferred-orientation
// axes and the size models, the strain and shift models, the cell
// constraints with the cell written once per phase, the cell matrices and
// the local axes against cctbx and numpy, and the propagation vectors with
// the flags of the appended opposites.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "codes/QM_Codes.h"
#include "setup/QM_Running_Output.h"
#include "peaks/QM_Tof_Absorption.h"
#include "refinement/test_qm_pcr_support.h"
#include "driver/Quelmark_Sub.h"

namespace {

using namespace quelmark_test;
namespace ktr = krsl_text_records;
namespace qro = qm_running_output;

// The tests that read a phase work in three moves: a read helper fills the global qp arrays from a
// control file, a step of qro writes to unit 7, and lines_of_step returns the text for comparison
// with literal lines. The steps work from the arrays and not from the file text, so a test may
// change a qp value between reading and reporting to set up a case directly.
class PhasePatternReport : public phase_test {
protected:
    // The two hooks are assigned after the base set-up, so nothing done there can replace them,
    // and before a test reads its file. The reader depends on them: the opposites that a negative
    // Nvk asks for are appended by the symmetry constraints, so without this assignment
    // PropagationVectorsWithTheirOpposites would not find its four vectors.
    void SetUp() override {
        phase_test::SetUp();
        rp::pcr_stages.set_symmetryconstraints = quelmark_codes::set_symmetryconstraints;
        rp::pcr_stages.get_n_codes = quelmark_codes::get_n_codes;
    }
    // pcr_stages is a global that outlives the test object, so the whole structure is rebuilt and
    // not just the two members that SetUp changed. install_stages has to come after the rebuild,
    // because the assignment would overwrite what it installed. The base tear-down runs last, in
    // the reverse order of SetUp.
    void TearDown() override {
        rp::pcr_stages = rp::built_pcr_stages();
        quelmark_sub::install_stages(); // the members the program installs
        phase_test::TearDown();
    }
    // Starts the listing (unit 7) afresh.
    void open_listing() { ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0); }
    // The lines of the listing so far (the unit is closed).
    std::vector<std::string> listing() {
        // The unit is closed before the file is read, so that the text written so far is complete
        // on disk. Unit 7 stays closed afterwards, and a further step needs open_listing again,
        // which lines_of_step takes care of.
        ktr::close_unit(7);
        return file_lines("listing.txt");
    }
    // The lines that a step writes to the listing.
    std::vector<std::string> lines_of_step(const std::function<void()>& step) {
        // The unit is opened with "replace" for each step, so the result holds the lines of that
        // step alone, however often a test calls this. The step relies on unit 7 being open.
        // Whatever it changes in the global arrays stays changed afterwards; several tests drop
        // the returned lines and look at that effect instead.
        open_listing();
        step();
        return listing();
    }
    // The phase read in a single-pattern file, or the test fails; a
    // time-of-flight file (Uni 1) has the shift line of a bank (Dtt1 6000,
    // 2theta 150 degrees).
    void read_ok(const single_phase& ph, const single_file& f = single_file()) {
        // A file whose job has no Uni entry keeps the default shift line, as does one with a unit
        // other than 1. The line must be replaced before the read, since the reader takes Dtt1 and
        // the angle of the bank from it. The function returns void because ASSERT_TRUE leaves by a
        // plain return, which C++ allows in void functions only.
        single_section s;
        if (const auto u = f.job.find("Uni"); u != f.job.end() && u->second == "1")
            s.shift = " 0 0  6000 0  0 0  0 0  150";
        s.phases = {ph.text()};
        ASSERT_TRUE(read_single(f, s)) << position();
    }
};

// Appends the parts in the order given, so that an expected listing can be put together from
// shared texts and the lines of one case. An empty part adds nothing, which lets a row without
// model lines stand for the codes alone.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// ---- scale, extinction, cell and profile parameters ------------------------------------------------

// A constant-wavelength phase with a distinct value in every slot the block shows.
single_phase constant_wavelength_phase() {
    // On the scale line come the scale, eta, the temperature factor, three strain values and the
    // number of the strain model. On the widths line come U, V, W, X, Y, two size values and the
    // number of the size model. The asymmetry line starts with the two preferred-orientation
    // values, 0.9 and 0.1, and the four asymmetry values follow. Tests that replace one of these
    // lines rely on this layout.
    single_phase ph;
    ph.group = "F d -3 m";
    ph.scale = "2.5 0.45 0.3 0.001 0.002 0.003 0";
    ph.widths = "0.011 -0.012 0.013 0.014 0.015 0.016 0.017 0";
    ph.cell = "5.4309 5.4309 5.4309 90 90 90";
    ph.asymmetry = "0.9 0.1 0.01 0.02 0.03 0.04";
    return ph;
}

TEST_F(PhasePatternReport, ParametersOfAConstantWavelengthPhase) {
    read_ok(constant_wavelength_phase());
    // The comparison is by exact text, so the column widths and the four blanks after the scale
    // factor are checked as well. The step also has an effect outside the listing: it fills the
    // cell volume of the pattern, which is checked after it.
    EXPECT_EQ(lines_of_step([] { qro::phase_pattern_parameters(1, 1); }),
              (std::vector<std::string>{
                  "",
                  " =>-------> PROFILE PARAMETERS FOR PATTERN:  1",
                  "",
                  " => Overall scale factor:    2.50000    ",
                  " => ETA (p-Voigt) OR M (Pearson VII):   0.4500",
                  " => Overall temperature factor:      0.30000",
                  " => Halfwidth U,V,W:      0.01100    -0.01200     0.01300",
                  " => X and Y parameters:       0.0140      0.0150",
                  " => Direct cell parameters:    5.4309   5.4309   5.4309  90.0000  90.0000  90.0000",
                  " => Preferred orientation parameters:   0.9000  0.1000",
                  " => Asymmetry parameters     :      0.01000     0.02000     0.03000     0.04000",
                  " => Strain parameters        :      0.00100     0.00200     0.00300",
                  " => Size   parameters        :      0.01600     0.01700",
              }));
    // The volume of the cell of the pattern: a^3 for a cubic cell.
    EXPECT_NEAR(qp::volum(1, 1, 1), std::pow(5.4309, 3), 1.0e-3);
}

// A hexagonal phase of a time-of-flight bank with the profile function
// npr and a distinct value in the slots the block shows.
single_phase hexagonal_tof_phase(const std::string& npr) {
    // What is not replaced here, such as the Lorentzian widths, stays as tof_phase() gives it. The
    // same positions have other meanings on a time-of-flight bank: the second scale entry, 0.25,
    // is printed as the extinction parameter and not as eta, and the widths line holds Sig-2,
    // Sig-1, Sig-0, Sig-Q, then 0.2 for G-strain, 0.3 for G-Size, 0.7 for Ani-LorSiz and the size
    // model.
    single_phase ph = tof_phase();
    ph.control["Npr"] = npr;
    ph.scale = "1.5 0.25 0.4 0.001 0.002 0.003 0";
    ph.widths = "0.5 50 3 1.5 0.2 0.3 0.7 0";
    ph.cell = "4.1 4.1 6.2 90 90 120";
    ph.group = "P 63/m m c";
    return ph;
}

// A time-of-flight bank with the profile function 9: one block with the
// back-to-back exponentials, and the strain line of the model-free strain.
TEST_F(PhasePatternReport, ParametersOfATimeOfFlightPhase) {
    read_ok(hexagonal_tof_phase("9"), tof_file());
    // The strain values 0.001, 0.002 and 0.003 are printed last, as s2, s1 and s0, and a blank
    // line closes the block. The constant-wavelength block has them before the size line and ends
    // without a blank.
    EXPECT_EQ(lines_of_step([] { qro::phase_pattern_parameters(1, 1); }),
              (std::vector<std::string>{
                  "",
                  " =>-------> PROFILE PARAMETERS FOR PATTERN:  1",
                  "",
                  " => Overall scale factor:    1.50000    ",
                  " => T.O.F. Extinction parameter:   0.2500",
                  " => Overall temperature factor:      0.40000",
                  " => T.O.F. Gaussian variances Sig-2, Sig-1, Sig-0, Sig-Q:      0.50000    50.00000     3.00000     "
                  "1.50000",
                  " => T.O.F. Isotropic Gaussian strain parameter (G-strain):       0.2000",
                  " => T.O.F. Iso-Gaussian and Aniso-Lor (platelets/needles) Size parameters (G-Size,Ani-LorSiz)  :  "
                  "    0.30000     0.70000",
                  " => T.O.F. Lorentzian FWHM Gam-2, Gam-1, Gam-0:      0.00000     2.00000     0.00000",
                  " => T.O.F. Isotropic Lorentzian strain and size parameters (LStr,LSiz):      0.00000     0.00000",
                  " => Direct cell parameters:    4.1000   4.1000   6.2000  90.0000  90.0000 120.0000",
                  " => Preferred orientation parameters:   0.0000  0.0000",
                  " => T.O.F. Peak shape parameter alpha0,beta0,alpha1,beta1/kappa,alpha-q,beta-Q:      0.00000  "
                  "   0.03000     0.20000     0.00500     0.01000     0.00200",
                  " => Model-dependent Strain parameters s2,s1,s0:      0.00100     0.00200     0.00300",
                  "",
              }));
    // The volume of a hexagonal cell is a * a * c * sin(120 degrees), and the sine is sqrt(3) / 2:
    // 4.1 * 4.1 * 6.2 = 104.222, times 0.8660 gives about 90.26. Leaving out the angle would be
    // wrong by about 14, far beyond the tolerance of 0.001.
    EXPECT_NEAR(qp::volum(1, 1, 1), 4.1 * 4.1 * 6.2 * std::sqrt(3.0) / 2.0, 1.0e-3);
}

// A time-of-flight bank with the profile function 7: one line per item,
// and no axial-divergence lines (those belong to 2theta patterns).
TEST_F(PhasePatternReport, ParametersOfATimeOfFlightPhaseWithFunction7) {
    read_ok(hexagonal_tof_phase("7"), tof_file("7"));
    // Function 7 has a layout of its own, with other labels and column widths than function 9. The
    // G-strain 0.2 and the anisotropic size 0.7 of hexagonal_tof_phase do not appear here, and 0.3
    // comes out as the isotropic size. The listing is compared whole, so an additional line at the
    // end would make the test fail.
    EXPECT_EQ(lines_of_step([] { qro::phase_pattern_parameters(1, 1); }),
              (std::vector<std::string>{
                  "",
                  " =>-------> PROFILE PARAMETERS FOR PATTERN:  1",
                  "",
                  " => Overall scale factor       :    1.50000    ",
                  " => T.O.F. Extinction parameter:      0.25000",
                  " => Overall temperature  factor:      0.40000",
                  " => T.O.F. Gaussian variances Sig-2, Sig-1, Sig-0, Sig-Q:      0.50000    50.00000     3.00000     "
                  "1.50000",
                  " => T.O.F. Isotropic Gaussian Size (Z1=G-Size)  :      0.30000",
                  " => T.O.F. Lorentzian FWHM Gam-2, Gam-1, Gam-0:      0.00000     2.00000     0.00000",
                  " => T.O.F. Isotropic Lorentzian strain and size parameters (LStr,LSiz):      0.00000     0.00000",
                  " => Direct cell parameters:    4.1000   4.1000   6.2000  90.0000  90.0000 120.0000",
                  " => Preferred orientation parameters:    0.0000   0.0000",
                  // The reader clears the asymmetry of the function 7 on a time-of-flight bank.
                  " => T.O.F. Peak shape parameter for pV_TOF (yet unused):      0.00000     0.00000     0.00000     "
                  "0.00000",
                  " => Model-dependent Strain parameters s2,s1,s0:      0.00100     0.00200     0.00300",
                  "",
              }));
}

// The lines after the main block, by the profile function and the second
// wavelength's widths; par(41 ..) and par(43 ..) hold 41 + k / 100.
TEST_F(PhasePatternReport, ShapeLinesByProfileFunction) {
    // The result is bound to a name so that it lives to the end of the test; an unnamed temporary
    // would be destroyed at the end of its own statement. iuvw is a global that the rows below
    // change, and later tests in the same process must not see that change. The other keep
    // variables serve the same purpose.
    const auto keep = krsl_test::scoped_value(qp::iuvw);
    struct row {
        const char* name;
        int npr, iuvw;
        bool tof;
        std::vector<std::string> tail;
    };
    // Slot k of par is given the number k, so a printed value names its slot: 46.00000 after Ur is
    // slot 46. The split pseudo-Voigt prints slots 46 to 50 before 41 and 42, so the lines do not
    // follow the slot order. Functions 4 and 12 show the same two slots under different labels.
    // The first row proves that nothing is added, since its tail is the ordinary last line of the
    // block.
    const row rows[] = {
        {"pseudo-Voigt: nothing more", 5, 0, false, {" => Size   parameters        :      0.00000     0.00000"}},
        {"widths of the second wavelength", 5, 1, false, {" => U2,V2,W2 for lambda(2) :  43.00000  44.00000  45.00000"}},
        {"split pseudo-Voigt", 11, 0, false,
         {" => Split pV right halfwidth parameters Ur,Vr,Wr:   46.00000  47.00000  48.00000",
          " => Split pV right EtaR0 and Xr parameters:   49.00000  50.00000",
          " => Left and right Par (FWHM ~ Par/tanT):  41.00000  42.00000"}},
        {"function 4", 4, 0, false, {" => Further shape parameters :  41.00000  42.00000"}},
        {"function 12", 12, 0, false,
         {" => Further shape parameters (S_L and D_L):  41.00000  42.00000",
          "    S_L is source width/detector distance", "    D_L is detector width/detector distance"}},
        {"thermal neutrons of function 10", 10, 0, true,
         {" => T.O.F. Thermal-neutron peak shape parameters alpha0t,beta0t,alpha1t,beta1t:    60.0000   61.0000   "
          "62.0000   63.0000"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row reads its phase afresh, so the values written into the arrays by the row before
        // do not carry over. The thermal-neutron line needs a time-of-flight bank, and for that
        // row a different kind of file is read.
        if (r.tof) read_ok(tof_phase(), tof_file());
        else read_ok(single_phase());
        // The function number and the flag of the second wavelength are changed after the read, so
        // plain control files serve all the rows and the report has to choose its lines from these
        // two globals. All the shape slots are filled whatever the function is, so a line taken
        // from the wrong slot or printed for the wrong function shows up.
        qp::npro(1, 1) = r.npr;
        qp::iuvw(1) = r.iuvw;
        for (int k = 41; k <= 63; ++k) qp::par(1, k, 1) = static_cast<float>(k);
        qp::par(1, 51, 1) = 0.0f;
        const std::vector<std::string> l = lines_of_step([] { qro::phase_pattern_parameters(1, 1); });
        // Without this check a listing shorter than the tail would put l.end() minus the tail size
        // before the beginning of the vector, which is undefined behaviour and not a test failure.
        ASSERT_GE(l.size(), r.tail.size());
        EXPECT_EQ(std::vector<std::string>(l.end() - static_cast<long>(r.tail.size()), l.end()), r.tail);
    }
}

// What the block sets on the way, case by case.
TEST_F(PhasePatternReport, StartingValuesAdjustedByTheBlock) {
    // A refined first March-Dollase parameter of 1 starts at 0.999 only with Nor = 1.
    for (const char* nor : {"1", "0"}) {
        SCOPED_TRACE(nor);
        single_phase ph = constant_wavelength_phase();
        ph.asymmetry = "1.0 0 0 0 0 0";
        ph.asymmetry_codes = "21 0 0 0 0 0";
        single_file f;
        f.job["Nor"] = nor;
        read_ok(ph, f);
        // Confirms that the reader leaves the value at 1, so that a 0.999 found after the step can
        // be put down to the block. Slot 12 is the first entry of the asymmetry line, and the code
        // 21 in the same position of the code line marks it as refined.
        ASSERT_FLOAT_EQ(qp::par(1, 12, 1), 1.0f);
        lines_of_step([] { qro::phase_pattern_parameters(1, 1); });
        // The same phase is run twice, and the two runs differ in Nor alone: with 1 the value
        // moves to 0.999, with 0 it must still be exactly what the reader stored.
        EXPECT_FLOAT_EQ(qp::par(1, 12, 1), std::string(nor) == "1" ? 0.999f : 1.0f);
    }
    // Profile matching with a constant scale: the scale code is cleared with a message.
    {
        // The scale code has to end at 0, or the scale would still count as refined. It is
        // assigned again after the read, so the test does not depend on what the reader makes of
        // the 11 on the code line. The message carries the phase number, here 1.
        single_phase ph = constant_wavelength_phase();
        ph.control["Jbt"] = "2";
        ph.control["Irf"] = "0";
        ph.scale_codes = "11 0 0 0 0 0";
        read_ok(ph);
        qp::apar(1, 1, 1) = 11.0f; // the code as the reader keeps it for this kind of phase
        // The capture starts after the read and just before the step, so the comparison below
        // concerns what the block itself reports.
        catch_messages();
        lines_of_step([] { qro::phase_pattern_parameters(1, 1); });
        EXPECT_FLOAT_EQ(qp::apar(1, 1, 1), 0.0f);
        EXPECT_EQ(messages(), (std::vector<std::string>{" => Scale factor fixed for phase:       1"}));
    }
    // Negative X and Y of the function 7 become 0.001, with two messages.
    {
        // X and Y are the fourth and fifth entries of the widths line, here -0.014 and -0.015, and
        // are kept in slots 15 and 16. With function 7 the asymmetry line and its code line have
        // eight entries instead of six; the last two values, 0.02 and 0.03, are the ones printed
        // as S_L and D_L.
        single_phase ph = constant_wavelength_phase();
        ph.control["Npr"] = "7";
        ph.widths = "0.011 -0.012 0.013 -0.014 -0.015 0.016 0.017 0";
        ph.asymmetry = "0 0 0 0 0 0 0.02 0.03";
        ph.asymmetry_codes = "0 0 0 0 0 0 0 0";
        read_ok(ph);
        catch_messages();
        const std::vector<std::string> l = lines_of_step([] { qro::phase_pattern_parameters(1, 1); });
        EXPECT_FLOAT_EQ(qp::par(1, 15, 1), 0.001f);
        EXPECT_FLOAT_EQ(qp::par(1, 16, 1), 0.001f);
        // The message texts begin with a blank, which the console line keeps after " => ".
        EXPECT_EQ(messages(), (std::vector<std::string>{" =>  Input X and/or Y parameters negative!",
                                                        " =>                 (value fixed at 0.001)"}));
        // Function 7 on a 2theta pattern: the axial-divergence parameters with their meaning.
        EXPECT_EQ(std::vector<std::string>(l.end() - 3, l.end()),
                  (std::vector<std::string>{" => Further shape parameters (S_L and D_L):   0.02000   0.03000",
                                            "    S_L is source width/detector distance",
                                            "    D_L is detector width/detector distance"}));
    }
}

// With absorption models 2 and 4 the block sets t1 and t2 for the fixed angle of the bank; with
// model 1 it leaves t1 alone. For the bank at 2theta = 150 degrees, sin(75 degrees) is 0.9659 and
// its square 0.9330, so t1 = 1.7133 - 0.0343 = 1.6790 and t2 = -0.0927 - 0.3499 = -0.4426.
TEST_F(PhasePatternReport, TimeOfFlightAbsorptionCoefficientsOfTheBank) {
    const auto keep = krsl_test::scoped_value(tof_absorption::t1, tof_absorption::t2, tof_absorption::k1);
    struct row {
        const char* model;
        bool set;
    };
    for (const row r : {row{"2", true}, row{"4", true}, row{"1", false}}) {
        SCOPED_TRACE(r.model);
        read_ok(tof_phase(), tof_file("9", r.model));
        // The formulas cannot give -99 for a sine between 0 and 1, so a value that is still -99
        // was not set. It is written again for each row, because the row of model 1 follows two
        // that set the coefficients, and their results would otherwise still be there.
        tof_absorption::t1 = tof_absorption::t2 = -99.0f;
        lines_of_step([] { qro::phase_pattern_parameters(1, 1); });
        if (r.set) {
            // Half of glb(9) = 2 sin(theta) of the bank is sin(theta).
            const float x = 0.5f * qp::glb(9, 1);
            EXPECT_NEAR(tof_absorption::t1, 1.7133f - 0.0368f * x * x, 1.0e-6f);
            EXPECT_NEAR(tof_absorption::t2, -0.0927f - 0.375f * x * x, 1.0e-6f);
        } else {
            EXPECT_FLOAT_EQ(tof_absorption::t1, -99.0f);
        }
    }
}

// ---- integrated-intensity patterns --------------------------------------------------------------

class IntegratedPhaseReport : public PhasePatternReport {
protected:
    // A single-crystal run (Cry = 4) of one phase.
    void read_integrated(const single_phase& ph) {
        // This file has no instrument record, and the text of its phase is framed by hand: the
        // number of refined parameters, 0, stands before the phase and one more line of values
        // after it. The pattern holds integrated intensities, so phase_pattern_parameters writes
        // scale factors, extinction and cell instead of the profile block. The return type is void
        // for ASSERT_TRUE, as in read_ok.
        single_file f;
        f.job = {{"Job", "0"}, {"Npr", "5"}, {"Nph", "1"}, {"Cry", "4"}};
        f.instrument_record = false;
        f.phases = "!Number of refined parameters\n   0\n" + ph.text() + "  0.8 1 0 0.9 0.1 0\n";
        text = f.text();
        ASSERT_TRUE(read(text)) << position();
    }
};

// One value as a Fortran G format of width 14 prints it: seven characters such as 1.00000,
// right-aligned in ten columns, then four blanks where an exponent would stand, so 3 + 7 + 4 = 14.
// The argument must have seven characters to keep that width.
std::string g14(const std::string& v) { return "   " + v + "    "; }

TEST_F(IntegratedPhaseReport, ScaleFactorsExtinctionCellAndLambdaHalf) {
    // Seven scale factors are one more than a line holds, so the report needs a second line,
    // filled up with five zeros. The first seven entries of the widths line are extinction
    // parameters in this kind of pattern, hence 0.1 and 0.7 at the two ends of that line, and the
    // entry of the asymmetry line is the Lambda/2 value 0.3.
    single_phase ph = integrated_phase();
    ph.scale = " 1 2 3 4 5 6 7";
    ph.scale_codes = "0 0 0 0 0 0\n 7 0 0 0 0 0\n 0 0 0 0 0 0";
    ph.widths = " 0.1 0 0 0 0 0 0.7 0";
    ph.asymmetry = " 0.3";
    read_integrated(ph);
    // The count is worked out by the reader and decides how many lines follow, so it is checked
    // first: with a count of 6 the value 7 would have no line, and the long comparison below would
    // fail without showing why.
    ASSERT_EQ(qp::num_scale(1, 1), 7);
    const std::string zero = g14("0.00000");
    EXPECT_EQ(lines_of_step([] { qro::phase_pattern_parameters(1, 1); }),
              (std::vector<std::string>{
                  "",
                  " =>-------> SCALE FACTORS, EXTINCTION AND CELL PARAMETERS FOR PATTERN:  1",
                  "",
                  " => Scale factors ( 1: 6) : " + g14("1.00000") + g14("2.00000") + g14("3.00000") + g14("4.00000") +
                      g14("5.00000") + g14("6.00000"),
                  "",
                  " => Scale factors ( 7:12) :" + g14("7.00000") + zero + zero + zero + zero + zero,
                  "",
                  " => Extinction  parameters:         0.1000        0.0000        0.0000        0.0000        0.0000"
                  "        0.0000        0.7000",
                  " => Direct cell parameters:         5.0000        5.0000        5.0000       90.0000       90.0000"
                  "       90.0000",
                  " => Lambda/2    parameters:         0.3000",
                  "",
              }));
}

// One line of six scale factors for each six the phase has, the last one
// full whatever the count beyond its first value.
TEST_F(IntegratedPhaseReport, ScaleFactorLinesByTheirCount) {
    read_integrated(integrated_phase());
    const auto keep = krsl_test::scoped_value(qp::num_scale);
    const std::string labels[] = {" => Scale factors ( 1: 6) : ", " => Scale factors ( 7:12) :",
                                  " => Scale factors (13:18) :", " => Scale factors (19:24) :",
                                  " => Scale factors (25:30) :", " => Scale factors (31:36) :"};
    // The count and the number of lines.
    const std::pair<int, int> cases[] = {{1, 1}, {6, 1}, {7, 2}, {12, 2}, {13, 3}, {30, 5}, {31, 6}, {36, 6}};
    for (const auto& [count, lines] : cases) {
        SCOPED_TRACE(count);
        // The number of lines is the count divided by six and rounded up: 12 gives 2, 13 gives 3,
        // 30 gives 5 and 31 gives 6. The count is set without supplying matching values, which is
        // enough here because the lines are recognised by their labels and their length.
        qp::num_scale(1, 1) = count;
        const std::vector<std::string> l = lines_of_step([] { qro::phase_pattern_parameters(1, 1); });
        std::vector<std::string> scale_lines;
        for (const std::string& x : l)
            if (x.rfind(" => Scale factors (", 0) == 0) scale_lines.push_back(x);
        // Stops the test before scale_lines and labels are indexed with a wrong number of lines.
        // Each value takes 14 columns, so a complete line is its label plus 84 characters, and the
        // test below also catches a last line that ends at the count.
        ASSERT_EQ(scale_lines.size(), static_cast<std::size_t>(lines));
        for (int k = 0; k < lines; ++k) {
            EXPECT_EQ(scale_lines[k].substr(0, labels[k].size()), labels[k]);
            EXPECT_EQ(scale_lines[k].size(), labels[k].size() + 6 * 14) << "six values";
        }
    }
}

// The domain fractions are the scale factors 2 .. D of the D domains, on
// lines of at most six (five when there are fewer than seven domains).
TEST_F(IntegratedPhaseReport, DomainFractionsByTheNumberOfDomains) {
    read_integrated(integrated_phase());
    const auto keep = krsl_test::scoped_value(qp::n_domains);
    struct row {
        int domains;
        std::vector<std::pair<std::string, int>> lines; // label and number of values
    };
    const std::string first5 = " => Domain Fractions ( 1: 5): ", first6 = " => Domain Fractions ( 1: 6): ";
    const std::string pad(21, ' ');
    // D domains have D - 1 fractions. A further line is started as soon as the domains, not the
    // fractions, pass a multiple of six: 7 domains have 6 fractions that fill the first line, and
    // the second line still appears with its label and no values, as does the third for 13. With
    // 24 domains the 23 fractions fall as 6 + 6 + 6 + 5. With 25 no fraction line is written at
    // all.
    const row rows[] = {
        {1, {{first5, 0}}},
        {6, {{first5, 5}}},
        {7, {{first6, 6}, {pad + "( 7:12): ", 0}}},
        {8, {{first6, 6}, {pad + "( 7:12): ", 1}}},
        {13, {{first6, 6}, {pad + "( 7:12): ", 6}, {pad + "(13:18): ", 0}}},
        {24, {{first6, 6}, {pad + "( 7:12): ", 6}, {pad + "(13:18): ", 6}, {pad + "(19:24): ", 5}}},
        {25, {}},
    };
    // Scale factor s holds 100 + s, so that each value names its slot.
    for (int s = 2; s <= 24; ++s) {
        // The scale factors do not lie side by side in par. Numbers 2 to 5 are in the slots of the
        // same number, 6 is in slot 12, 7 to 21 are in slots 20 to 34, and 22 to 24 are in slots
        // 36 to 38, passing over 35. A change of that layout must be made here as well, or the
        // printed numbers will no longer match the scale factors.
        const int slot = s <= 5 ? s : (s == 6 ? 12 : (s <= 21 ? s + 13 : s + 14));
        qp::par(1, slot, 1) = 100.0f + static_cast<float>(s);
    }
    // Slot 1 is the overall scale, which has a line of its own as 0.500 and is not among the
    // fractions.
    qp::par(1, 1, 1) = 0.5f;
    for (const row& r : rows) {
        SCOPED_TRACE(r.domains);
        qp::n_domains(1) = r.domains;
        const std::vector<std::string> l = lines_of_step([] { qro::phase_pattern_parameters(1, 1); });
        std::vector<std::string> want = {"", " =>-------> SCALE FACTORS, EXTINCTION AND CELL PARAMETERS FOR PATTERN:  1",
                                         "", " ==> Scale and Domain Fractions:", "", " => Scale factor :    0.500"};
        // s runs on across the lines of a row and is not reset for each label, so the second line
        // continues where the first stopped: with 8 domains the first line shows 102 to 107 and
        // the second 108. The blank line belongs to the first label alone, and a row without lines
        // has none.
        int s = 2;
        for (const auto& [label, count] : r.lines) {
            if (label == first5 || label == first6) want.push_back("");
            std::string text = label;
            for (int k = 0; k < count; ++k, ++s) text += ktr::format("(f8.3)", 100.0f + static_cast<float>(s));
            want.push_back(text);
        }
        // The length is checked first, because the comparison takes as many lines from the listing
        // as are expected. The two lines after that prefix must be a blank and the extinction
        // line; this proves that no further domain line follows, which matters most for 25
        // domains. The label compared is 28 characters long.
        ASSERT_GE(l.size(), want.size());
        EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + static_cast<long>(want.size())), want);
        EXPECT_EQ(l[want.size()], "") << "the extinction block follows";
        EXPECT_EQ(l[want.size() + 1].substr(0, 28), " => Extinction  parameters: ");
    }
}

// ---- preferred orientation and size ---------------------------------------------------------------

TEST_F(PhasePatternReport, MultiAxialPreferredOrientationBeforeTheCodes) {
    // The tail gives the number of axes and a step count, then for each axis its indices, the
    // March-Dollase value with its code, and the fraction with its code. The expected table
    // differs from the input in three places: the step 0 is listed as 20, the value 0.0 of the
    // second axis as 1.0000, and the code 31 of its fraction as 0.000.
    single_phase ph;
    ph.tail = "  2 0\n  1 0 0  0.8 11 0.6 21\n  0 1 1  0.0 0  0.4 31\n";
    single_file f;
    f.job["Nor"] = "3";
    read_ok(ph, f);
    // phase_pattern_microstructure ends with the lines of print_codesprof when no size model
    // follows, so these are produced separately and appended to the expected table. The same codes
    // serve for the readings with Nor 2 and Nor 1 below, which differ from this one in the
    // orientation input alone.
    const std::vector<std::string> codes = lines_of_step([] { qro::print_codesprof(1, 1); });
    // An empty list would let the comparisons below pass without showing that the codes follow the
    // table.
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(lines_of_step([] { qro::phase_pattern_microstructure(1, 1); }),
              joined({{" =>  March-Dollase multi-axial model for preferred orientation (naxes, NOrstp)", "     2    20",
                       "!    Pref-hkl           MD-r   Code(MD-r)    Fraction  Code(Fract.)",
                       "  1.00  0.00  0.00      0.8000   11.000      0.6000   21.000",
                       "  0.00  1.00  1.00      1.0000    0.000      0.4000    0.000"},
                      codes}));
    // Nor 2 without axes: the three heading lines only; Nor 1: no table.
    ph.tail = "  0 0\n";
    f.job["Nor"] = "2";
    read_ok(ph, f);
    EXPECT_EQ(lines_of_step([] { qro::phase_pattern_microstructure(1, 1); }),
              joined({{" =>  March-Dollase multi-axial model for preferred orientation (naxes, NOrstp)", "     0     0",
                       "!    Pref-hkl           MD-r   Code(MD-r)    Fraction  Code(Fract.)"},
                      codes}));
    ph.tail = "";
    f.job["Nor"] = "1";
    read_ok(ph, f);
    EXPECT_EQ(lines_of_step([] { qro::phase_pattern_microstructure(1, 1); }), codes);
}

// More axes than the 20 orientation values hold (five) stop the run
// before any axis is listed.
TEST_F(PhasePatternReport, TooManyPreferredOrientationAxesStopTheRun) {
    // The file is read with no axes, and the count is raised to 6 afterwards, so the stop comes
    // from the report and not from the reader.
    single_file f;
    f.job["Nor"] = "2";
    single_phase ph;
    ph.tail = "  0 0\n";
    read_ok(ph, f);
    qp::naxes(1, 1) = 6;
    // The statement runs in a child process, so the end of the run does not end the test program,
    // and changes to the arrays made there are not seen here. The files it wrote are seen, which
    // is how the message and the listing can be read afterwards. If the report returned,
    // std::exit(0) would end the child with code 0 and the expected code 1 would not be met. The
    // empty pattern accepts any error output.
    EXPECT_EXIT(
        {
            catch_messages();
            open_listing();
            qro::phase_pattern_microstructure(1, 1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(lines_of(krsl_test::slurp(path("messages.txt"))),
              (std::vector<std::string>{" => The number of preferred-orientation axes of phase 1 in pattern 1 is 6, "
                                        "outside 0 .. 5"}));
    // The heading lines, then the message that ends the run.
    const std::vector<std::string> out = file_lines("listing.txt");
    // Three heading lines and the message make four. The run must end before an axis is listed, so
    // a fifth line would mean that orientation values were read for a count that the check had
    // already refused.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out.back(), " => The number of preferred-orientation axes of phase 1 in pattern 1 is 6, outside 0 .. 5");
}

TEST_F(PhasePatternReport, SizeModelsAfterTheCodes) {
    // size_model is written as the last number of the widths line, tail holds the lines that the
    // control file needs for that model, and str goes to the Str control. The lines of a row are
    // what must follow the codes, up to the end of the listing.
    struct row {
        std::string name, str, size_model, tail;
        std::vector<std::string> lines; // after the codes
    };
    const std::vector<std::string> conditions_text = {
        " =>  Broadening of Bragg reflections according to the expressions: ",
        "     HL(size) =  SZ * (0.360/pi^2)*Lambda/CosTheta   (TwoTheta space)",
        "     HL(size) =  SZ * (2.0/pi) d^5* Dtt1 *1.E-03     (T.O.F.   space)",
        "     HL(size) =  SZ * 0.5* Dtt1/d        *1.E-03     (Energy   space)",
        "     SZ is the refined parameter for reflections with hkl satisfying the ",
        "     conditions given below, of the form: n1.H+n2.K+n3.L = n4. n + n5",
        "     The presence of this type of broadening is typical of antiphase domains ",
        ""};
    const std::string zeros5 = "     0.0000     0.0000     0.0000     0.0000     0.0000";
    // The model number is printed in two columns, so -2 and 17 fit and -10 comes out as two
    // asterisks. For a negative model such as -2 the tail has one line per condition: the
    // additional condition, then n1 to n5, the size parameter and its code. The cubic table shows
    // five of the six values entered, and the monoclinic one splits nine into six and three, each
    // group with its own codes below it.
    const row rows[] = {
        {"no size model", "0", "0", "", {}},
        {"platelets", "0", "1", "0 0 1\n",
         {" => The  1th model for size is used", "", " => Platelet-like size effect: Lorentzian FWHM",
          "    modeled as HL*cos(theta)=Y + e cos(Phi), Y is the isotropic part",
          "    e is the anisotropic component and Phi=[hkl]^[uvw]",
          " => Platelet(1) or Needle(-1) axis:   0.0000  0.0000  1.0000", ""}},
        {"needles", "0", "-1", "1 1 0\n",
         {" => The -1th model for size is used", "", " => Needle-like size effect: Lorentzian FWHM",
          "    modeled as HL*cos(theta)=Y + e sin(Phi), Y is the isotropic part",
          "    e is the anisotropic component AND phi=[hkl]^[uvw]",
          " => Platelet(1) or Needle(-1) axis:   1.0000  1.0000  0.0000", ""}},
        {"two hkl conditions", "0", "-2", " 1 1 0  0 0 0 0 0  0.5 11\n 0 0 1  0 0 1 2 1  0.7 0\n",
         joined({{" => The -2th model for size is used", ""},
                 conditions_text,
                 {" => Size-Broadening hkl-conditions and corresponding size parameter (p=1000/D): ",
                  "     0.00 H +   0.00 K +   0.00 L =   0.00 n +/-   0.00 ;    Size-param:     0.50000  Code:     "
                  "11.000  Additional condition:  1  1  0",
                  "     0.00 H +   0.00 K +   1.00 L =   2.00 n +/-   1.00 ;    Size-param:     0.70000  Code:     "
                  " 0.000  Additional condition:  0  0  1"}})},
        {"cubic harmonics", "0", "17", " 1 2 3 4 5 6\n 0 0 0 0 0 0\n",
         {" => The 17th model for size is used", "",
          " => Cubic Anisotropic Broadening using Cubic Harmonics up", "    to 8-th order (only lorentzian comp.) ",
          "    Klm's up to 8th order:  K00, K41, K61, K62, K81 ",
          "    K62 =0 for Laue class m -3 m (SPG:207-230)      ",
          "    No restrictions for Laue class m -3  (SPG:195-206)",
          " => Coefficients of Cubic Harmonics for anisotropic size ", "    broadening for a cubic lattice",
          "    K00        K41         K61        K62         K81 ",
          "   1.000000   2.000000   3.000000   4.000000   5.000000", zeros5}},
        {"monoclinic harmonics: six and three", "0", "15", " 1 2 3 4 5 6\n 11 0 0 0 0 0\n 7 8 9\n 0 0 21\n",
         {" => The 15th model for size is used", "", " => Lorentzian broadening for Monoclinic with b-axis up to",
          "    4th-order (Laue class: 2/m, only lorentzian comp.)",
          "    Ylm's: Y00,Y22+,Y22-,Y20,Y44+,Y44-,Y42+,Y42-,Y40",
          " => Coefficients of Spherical Harmonics for anisotropic size ",
          "    broadening for a monoclinic lattice (b-unique)",
          "    Y00        Y22+        Y22-       Y20         Y44+      Y44-",
          "   1.000000   2.000000   3.000000   4.000000   5.000000   6.000000",
          "    11.0000     0.0000     0.0000     0.0000     0.0000     0.0000", "    Y42+       Y42-        Y40",
          "   7.000000   8.000000   9.000000", "     0.0000     0.0000    21.0000"}},
        {"satellites of a phase that is not in superspace", "0", "8", "",
         {" => The  8th model for size is used", "", " => Only satellites are broadened by size effects"}},
        {"model -10: no condition list", "0", "-10", "", {" => The **th model for size is used", ""}},
        {"model 30: no harmonics table", "0", "30", " 1 2 3 4 5 6\n 0 0 0 0 0 0\n",
         {" => The 30th model for size is used", ""}},
        {"Str 2: no size report", "2", "17", " 1 2 3 4 5 6\n 0 0 0 0 0 0\n", {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        single_phase ph;
        ph.control["Str"] = r.str;
        ph.widths = "0.01 -0.01 0.01 0 0 0 0 " + r.size_model;
        ph.tail = r.tail;
        read_ok(ph);
        // Makes sure that the last number of the widths line reached isi, so that a wrong listing
        // can be put down to the report and not to the reader.
        ASSERT_EQ(qp::isi(1), std::stoi(r.size_model));
        // The codes are listed anew for each row, as the phase has been read again with another
        // model, and they come before the model text. For Str 2 nothing may follow them, although
        // the size model is 17.
        const std::vector<std::string> codes = lines_of_step([] { qro::print_codesprof(1, 1); });
        EXPECT_EQ(lines_of_step([] { qro::phase_pattern_microstructure(1, 1); }), joined({codes, r.lines}));
    }
}

// Size model 8 of a superspace phase: after the model text, one size
// parameter per harmonic of the satellites (sets of q-coefficients), slots
// 51 on, with their codes.
TEST_F(PhasePatternReport, SatelliteHarmonicSizesOfASuperspacePhase) {
    single_phase ph;
    ph.widths = "0.01 -0.01 0.01 0 0 0 0 8";
    read_ok(ph);
    // The file describes an ordinary phase, so the superspace flag and the number of harmonics are
    // set by hand. nq decides how many size parameters are listed: with 3 they are slots 51, 52
    // and 53 of par, with the codes in the same slots of apar.
    qp::sup_spc(1) = true;
    qp::kinfo(1).nq = 3;
    // The three values are sums of powers of two, so single precision holds them exactly and the
    // six printed decimals show no rounding. The negative one checks that the sign is kept, and
    // the code 0 in the middle that a fixed parameter is listed as well.
    const float values[3] = {0.25f, 1.5f, -0.125f}, codes[3] = {31.0f, 0.0f, 41.0f};
    for (int k = 0; k < 3; ++k) {
        qp::par(1, 51 + k, 1) = values[k];
        qp::apar(1, 51 + k, 1) = codes[k];
    }
    const std::vector<std::string> codes_lines = lines_of_step([] { qro::print_codesprof(1, 1); });
    const std::vector<std::string> got = lines_of_step([] { qro::phase_pattern_microstructure(1, 1); });
    // Both settings are taken back before the comparison, so that later tests do not find a
    // superspace phase. The expected lines were already collected, which is why this can be done
    // here.
    qp::sup_spc(1) = false;
    qp::kinfo(1).nq = 0;
    EXPECT_EQ(got, joined({codes_lines,
                           {" => The  8th model for size is used", "",
                            " => Only satellites are broadened by size effects",
                            " => The different harmonics are broadened by size effects with individual size "
                            "parameters",
                            " => Size parameters for satellite harmonics (1,2,...):",
                            "   0.250000   1.500000  -0.125000", "    31.0000     0.0000    41.0000"}}));
}

// ---- strain, shifts and the cell -----------------------------------------------------------------

TEST_F(PhasePatternReport, StrainAndShiftModels) {
    // lines is what must come before the Laue-class line. nshft is the expected count for the rows
    // with shift conditions, and a row that does not give it expects 0.
    struct row {
        std::string name, str, strain_model, tail;
        bool shift_line; // Sol = 1: the shift line after the shape lines
        std::vector<std::string> lines; // before the Laue-class line
        int nshft = 0;
    };
    const std::vector<std::string> conditions_text = {
        " =>  Shifts of Bragg reflections according to the expressions: ",
        "        Shv =  Shift(i) * 2.0*d^2*tan(theta)*1.E-02   (TwoTheta space)",
        "        Shv = -Shift(i) * d^3* Dtt1         *1.E-02   (T.O.F.   space)",
        "        Shv =  Shift(i) * 0.5* Dtt1/d       *1.E-02   (Energy   space)",
        "     Shift(i) is the refined parameter for reflections with hkl satisfying the ",
        "     conditions given below, of the form: n1.H+n2.K+n3.L = n4. n + n5",
        "     The presence of this type of shifts is typical of stacking and twin faults ",
        ""};
    // The line for a condition written as 0 0 0 2 0 0.01 0: n1 to n5, then the shift parameter and
    // its code. The ten conditions of the row below are identical, so this one string is repeated
    // ten times in the expected text.
    const std::string zero_condition =
        "     0H +   0K +   0L =   2n +/-   0 ;    Shift-param:     0.01000  Code:      0.000";
    std::string ten_zero_conditions;
    for (int j = 0; j < 10; ++j) ten_zero_conditions += " 0 0 0 2 0 0.01 0\n";
    // In the shift line the fourth number selects the model: -3 and -10 announce three and ten
    // conditions, 1 a uniaxial shift with an axis line. The rows with conditions also show what
    // nshft counts: it is 0 where each of the three conditions has a nonzero Miller coefficient
    // and 10 where all ten have none. In the last row the strain model 7 is given, but with Str 1
    // none of its text may appear.
    const row rows[] = {
        {"nothing", "0", "0", "", false, {}},
        {"uniaxial microstrain", "0", "7", "0 0 1\n", false,
         {" => The  7th model for strain is used", "", " => Uniaxial strain along a direction [S1,S2,S3] ",
          "    Gaussian FWHM= P.E.cos(Phi)", "    where E is the refined parameter and Phi=[hkl]^[S1,S2,S3]",
          "    P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)", "", " => Microstrain axis:   0.0000  0.0000  1.0000", ""}},
        {"strain model 2", "0", "2", "", false,
         {" => The  2th model for strain is used", "", " => Strain along a-axis ",
          "    Gaussian FWHM=2.0*P*e*H*H/(a*a)/SQ", "         P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)", ""}},
        {"three shift conditions", "0", "0",
         " 0.1 0.2 0.3 -3\n 11 0 0\n 1 0 0 2 0 0.01 21\n 0 1 0 2 1 0.02 0\n 0 0 1 2 0 0.03 0\n", true,
         joined({{"", " => The -3th model for hkl-dependent Shift is used", ""},
                 conditions_text,
                 {"", " => Shift parameters:    0.10000   0.20000   0.30000",
                  "              Codes :   11.00000   0.00000   0.00000", "",
                  " => Shift conditions and shift parameters",
                  "     1H +   0K +   0L =   2n +/-   0 ;    Shift-param:     0.01000  Code:     21.000",
                  "     0H +   1K +   0L =   2n +/-   1 ;    Shift-param:     0.02000  Code:      0.000",
                  "     0H +   0K +   1L =   2n +/-   0 ;    Shift-param:     0.03000  Code:      0.000"}})},
        {"ten conditions with zero Miller coefficients", "0", "0", " 0 0 0 -10\n 0 0 0\n" + ten_zero_conditions,
         true,
         // -10 does not fit the two digits of the model number.
         joined({{"", " => The **th model for hkl-dependent Shift is used", ""},
                 conditions_text,
                 {"", " => Shift parameters:    0.00000   0.00000   0.00000",
                  "              Codes :    0.00000   0.00000   0.00000", "",
                  " => Shift conditions and shift parameters"},
                 std::vector<std::string>(10, zero_condition)}),
         10},
        {"uniaxial shift, strain suppressed by Str 1", "1", "7", " 0.5 0 0 1\n 0 0 0\n 0 0 1\n", true,
         {"", " => The  1th model for hkl-dependent Shift is used", "",
          " => Uniaxial shifts along a direction [S1,S2,S3] ", "     Shift of Bragg reflections of the form: ",
          "             Shv = Shift1 * cos(Phi)    (Ishif= 1)", "          or Shv = Shift1 * sin(Phi)    (Ishif=-1)",
          "     Where Phi is the angle: between [hkl] and [S1,S2,S3]", "", "",
          " => Shift parameters:    0.50000   0.00000   0.00000",
          "              Codes :    0.00000   0.00000   0.00000", "",
          " => Shift-cos(1) or Shift-sin(-1) axis:   0.0000  0.0000  1.0000", ""}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        single_phase ph;
        ph.group = "P 4/m m m";
        ph.control["Str"] = r.str;
        ph.scale = "1.0 0.5 0 0 0 0 " + r.strain_model;
        if (r.shift_line) {
            ph.control["More"] = "1";
            ph.more = {{"Sol", "1"}};
        }
        // With Str 1 the control file has further strain lines after those of the shift model, and
        // the order matters because the reader takes the lines in sequence. They are added here,
        // so that the tail of a row holds the shift lines alone.
        ph.tail = r.str == "1" ? r.tail + " 0 0 0 0\n 0 0 0 0\n" : r.tail; // the strain terms of Str 1
        read_ok(ph);
        // The value -1 cannot be a count, so finding 0 afterwards shows that the step wrote it and
        // did not merely leave an old 0 in place.
        qp::nshft(1) = -1;
        // The flag is passed by reference and tells the step whether the cell has already been
        // listed for the phase. Starting it at true keeps the cell out of the listing, so the
        // strain and shift texts can be compared to the last line.
        bool cell_written = true; // as in a second pattern: no cell
        const std::vector<std::string> l =
            lines_of_step([&] { qro::phase_pattern_strain_shift_cell(1, 1, cell_written); });
        // The Laue line comes even when there is no model and no cell to write. The class is
        // printed in five characters, which 4/mmm fills exactly; shorter symbols get trailing
        // blanks.
        EXPECT_EQ(l, joined({r.lines, {"", " => Cell constraints according to Laue symmetry: 4/mmm"}}));
        // The count is checked in the rows whose name contains the word conditions, so the wording
        // of the names matters: a new row with shift conditions needs that word to have its nshft
        // checked.
        if (r.name.find("conditions") != std::string::npos) {
            EXPECT_EQ(qp::nshft(1), r.nshft);
        }
    }
}

// The forms of the quartic shift model have coefficients, not conditions:
// no condition table, and nothing read beyond the ten conditions a phase has.
TEST_F(PhasePatternReport, QuarticShiftFormListsNoConditions) {
    // The model number is set after the read, so the phase has no coefficients for it in the file.
    // Taken as a number of conditions, -102 would mean 102 of them, far more than the ten that a
    // phase can hold.
    read_ok(single_phase());
    qp::ishif(1) = -102;
    bool cell_written = true;
    const std::vector<std::string> l = lines_of_step([&] { qro::phase_pattern_strain_shift_cell(1, 1, cell_written); });
    ASSERT_GE(l.size(), 3u);
    // The last three lines show it: the blank line and the Laue line follow the heading of the
    // condition table directly. nshft must be 0 for the same reason, as there are no conditions to
    // count.
    EXPECT_EQ(std::vector<std::string>(l.end() - 3, l.end()),
              (std::vector<std::string>{" => Shift conditions and shift parameters", "",
                                        " => Cell constraints according to Laue symmetry: -1   "}));
    EXPECT_EQ(qp::nshft(1), 0);
}

// The cell and the rotations come once per phase; the Laue line and the
// heading once per pattern.
TEST_F(PhasePatternReport, CellOnceForAPhaseInTwoPatterns) {
    // One atom of an ordinary type is enough here: it has no local axes, so no rotation follows
    // and the cell is the last thing in the report of a single pattern. That is what allows the
    // end of the listing to be compared with the cell text.
    single_phase ph = constant_wavelength_phase();
    ph.control["Nat"] = "1";
    ph.atoms = "Si SI 0.125 0.125 0.125 0.5 1 0 0 0 0\n 0 0 0 0 0\n";
    read_ok(ph);
    // The reference text is written by the cell writer itself from cellp(1), as the reader left
    // it. The test therefore checks where and how often the cell appears, and not its wording.
    const std::vector<std::string> cell = lines_of_step([] {
        krsl_crystal_metrics::write_crystal_cell(qp::cellp(1), 7);
    });
    const std::vector<std::string> one = lines_of_step([] { qro::phase_pattern_report(1); });
    const std::string laue = " => Cell constraints according to Laue symmetry: m-3m "; // five characters
    EXPECT_EQ(std::count(one.begin(), one.end(), laue), 1);
    ASSERT_GE(one.size(), cell.size());
    EXPECT_EQ(std::vector<std::string>(one.end() - static_cast<long>(cell.size()), one.end()), cell);
    // The same phase in a second pattern with the same values.
    const auto keep = krsl_test::scoped_value(qp::n_patt, qp::jcontr);
    qp::n_patt = 2;
    // A nonzero jcontr makes the phase contribute to pattern 2. The profile function, the
    // orientation model, the parameters with their codes and the saved cell values are then
    // copied, because the file described one pattern and the report reads these arrays by pattern.
    qp::jcontr(1, 2) = 1;
    qp::npro(1, 2) = qp::npro(1, 1);
    qp::nori(2) = qp::nori(1);
    for (int k = 1; k <= qp::MPAR; ++k) {
        qp::par(1, k, 2) = qp::par(1, k, 1);
        qp::apar(1, k, 2) = qp::apar(1, k, 1);
    }
    for (int k = 1; k <= 6; ++k) qp::savec(1, k, 2) = qp::savec(1, k, 1);
    const std::vector<std::string> two = lines_of_step([] { qro::phase_pattern_report(1); });
    EXPECT_EQ(std::count(two.begin(), two.end(), laue), 2);
    EXPECT_EQ(std::count(two.begin(), two.end(), " =>-------> PROFILE PARAMETERS FOR PATTERN:  2"), 1);
    // The first line with text stands for the whole cell listing, since blank lines occur
    // elsewhere too. Its count is compared between the two reports and not with 1, so the check
    // holds even if that line occurs more than once in a cell listing.
    const std::string cell_line = *std::find_if(cell.begin(), cell.end(), [](const std::string& x) { return !x.empty(); });
    EXPECT_EQ(std::count(two.begin(), two.end(), cell_line), std::count(one.begin(), one.end(), cell_line));
    // The first pattern's report with its cell comes first, whole.
    ASSERT_GE(two.size(), one.size());
    // The beginning of the longer report must equal the report of one pattern line by line. This
    // fixes the place of the cell: it follows the first pattern and is not put off until after the
    // last one.
    EXPECT_EQ(std::vector<std::string>(two.begin(), two.begin() + static_cast<long>(one.size())), one);
}

// ---- cell matrices and local axes against cctbx and numpy ---------------------------------------

struct cell_case {
    // The reference values of one cell. cell is the text for the control file, axis holds the
    // direction and the angle of the turn as text, orth is compared with fmat, frac with cmat and
    // its transpose ctmat, and rot with the rotation that is listed and stored. The indices start
    // at 0 here and at 1 in the qp arrays.
    std::string cell, axis;
    double volume = 0;
    double orth[3][3], frac[3][3], rot[3][3];
};

std::vector<cell_case> cell_cases() {
    // A file that cannot be opened gives an empty vector and no error here; the caller notices it
    // by asking for exactly four cases.
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/phase_cell/cell_matrices.txt");
    std::vector<cell_case> v;
    std::string line;
    // Reads three lines of three numbers each into m. It shares the variable line with the loop
    // below, so that loop must have taken what it needs from a line before it calls this.
    auto matrix = [&](double m[3][3]) {
        for (int r = 0; r < 3; ++r) {
            std::getline(in, line);
            std::istringstream row(line);
            for (int c = 0; c < 3; ++c) row >> m[r][c];
        }
    };
    // A record starts at a line beginning with "cell ", and other lines between records are
    // skipped. Inside a record the order is fixed: the axis line, the volume line, then the nine
    // matrix lines. The numbers 5 and 7 are the lengths of the keywords with their blank, so a
    // renamed keyword needs another offset.
    while (std::getline(in, line)) {
        if (line.rfind("cell ", 0) != 0) continue;
        cell_case c;
        c.cell = line.substr(5);
        std::getline(in, line);
        c.axis = line.substr(5);
        std::getline(in, line);
        c.volume = std::stod(line.substr(7));
        matrix(c.orth);
        matrix(c.frac);
        matrix(c.rot);
        v.push_back(c);
    }
    return v;
}

// n pairs of form-factor lines (seven values, seven codes) of an atom.
std::string form_factor_pairs(int n) {
    // The number of pairs depends on the type of the atom: the MULT atoms of the tests take five,
    // the MPOL and DIPO atoms two. With a wrong number the reader would take the following lines
    // for something else.
    std::string s;
    for (int k = 0; k < n; ++k) s += " 1 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n";
    return s;
}

TEST_F(PhasePatternReport, CellMatricesAndLocalAxesAgainstCctbx) {
    const std::vector<cell_case> cases = cell_cases();
    ASSERT_EQ(cases.size(), 4u);
    const auto keep = krsl_test::scoped_value(qp::n_mul, qp::den_nlm);
    for (const cell_case& c : cases) {
        SCOPED_TRACE(c.cell);
        single_phase ph;
        ph.cell = c.cell;
        ph.control["Nat"] = "2";
        ph.control["Jbt"] = "10";
        // An atom with a multipolar form factor whose density description
        // turns the frame by an angle about an axis, and one of type MPOL.
        ph.atoms = "Mn1 MULT 0 0 0.1 0.2 0.3 0.5 1 4 0\n 0 0 0 0 0\n" + form_factor_pairs(5) +
                   " 1 1 1 1 1 1\n 0 0 0 1\nMn2 MPOL 0 0 0.3 0.2 0.1 0.5 1 4 0\n 0 0 0 0 0\n" + form_factor_pairs(2);
        read_ok(ph);
        ASSERT_EQ(qp::n_mul, 1);
        // The file gives the axis first and the angle last, while the description holds the angle
        // in rval(1) and the axis in rval(2) to rval(4). ind = 0 selects this form; a frame given
        // by atoms has ind = -1, as LocalAxesFromAtomsAreListedAndKept shows. These values replace
        // the 0 0 0 1 of the control file.
        std::istringstream axis(c.axis);
        float u, v, w, phi;
        axis >> u >> v >> w >> phi;
        qp::den_nlm(1).ind = 0;
        qp::den_nlm(1).rval(1) = phi;
        qp::den_nlm(1).rval(2) = u;
        qp::den_nlm(1).rval(3) = v;
        qp::den_nlm(1).rval(4) = w;
        // Run for its effect, so the lines are dropped: it fills the volume compared next. The
        // step for the strain, shifts and cell comes after it, as in a full report, and starts
        // with cell_written false so that the cell and the rotations are written.
        lines_of_step([] { qro::phase_pattern_parameters(1, 1); });
        EXPECT_NEAR(qp::volum(1, 1, 1), c.volume, 2.0e-6 * c.volume);
        bool cell_written = false;
        const std::vector<std::string> l =
            lines_of_step([&] { qro::phase_pattern_strain_shift_cell(1, 1, cell_written); });
        EXPECT_TRUE(cell_written);
        for (int r = 1; r <= 3; ++r)
            for (int k = 1; k <= 3; ++k) {
                // The tolerance is relative for large elements and absolute for small ones: an
                // element of 5 may differ by 5e-5, a zero by 1e-5. Single precision holds about
                // seven digits, so one absolute limit would be either too strict for long axes or
                // too loose for zeros.
                const double scale = 1.0e-5 * std::max(1.0, std::abs(c.orth[r - 1][k - 1]));
                EXPECT_NEAR(qp::fmat(r, k, 1), c.orth[r - 1][k - 1], scale) << r << k;
                EXPECT_NEAR(qp::cmat(r, k, 1), c.frac[r - 1][k - 1], 1.0e-6) << r << k;
                // ctmat is the transpose of cmat, hence the exchanged indices against the same
                // reference element. In an oblique cell these matrices are not symmetric, so a
                // mixed-up pair of indices is noticed.
                EXPECT_NEAR(qp::ctmat(k, r, 1), c.frac[r - 1][k - 1], 1.0e-6) << r << k;
            }
        // The rotation of the first atom only (MPOL has no local axes here),
        // after its heading, row by row, then a blank line.
        const std::string heading = " => Rotation matrix to local Cartesian axis for atom: Mn1     MULT";
        EXPECT_EQ(std::count(l.begin(), l.end(), heading), 1);
        EXPECT_EQ(std::count_if(l.begin(), l.end(),
                                [](const std::string& s) { return s.find("Rotation matrix") != std::string::npos; }),
                  1);
        const auto at = std::find(l.begin(), l.end(), heading);
        // Five lines are needed from the heading on: the heading, three rows and the closing
        // blank, which are all accessed below by their offset.
        ASSERT_TRUE(at != l.end() && l.end() - at >= 5);
        EXPECT_EQ(*(at - 1), "");
        for (int r = 0; r < 3; ++r) {
            std::istringstream row(*(at + 1 + r));
            for (int k = 0; k < 3; ++k) {
                // If a row has fewer than three numbers, the extraction at the end of the line
                // leaves x unchanged. An element of a rotation matrix lies between -1 and 1, so
                // the 99 then fails the comparison instead of passing for a value.
                double x = 99;
                row >> x;
                // The listing has four decimals, so rounding alone can cause a difference of 5e-5,
                // and the limit lies just above that.
                EXPECT_NEAR(x, c.rot[r][k], 6.0e-5) << r << k;
            }
        }
        EXPECT_EQ(*(at + 4), "");
        // The description keeps the rotation for the form factors, column by column.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(qp::den_nlm(1).coef(3 * k + r + 1), c.rot[r][k], 6.0e-5) << r << k;
    }
}

// A frame given by atoms: the first axis along Mn1 -> O1, the second in the
// plane of Mn1 -> O2, numbered 3 and 1 (so the third is 2).  In a cubic cell
// with O1 along a and O2 along b the frame is x = b, y = c, z = a.
TEST_F(PhasePatternReport, LocalAxesFromAtomsAreListedAndKept) {
    single_phase ph;
    ph.control["Nat"] = "3";
    ph.control["Jbt"] = "10";
    ph.atoms = "Mn1 MULT 0 0 0 0 0 0.5 1 4 0\n 0 0 0 0 0\n" + form_factor_pairs(5) +
               " 1 1 1 1 1 1\n 3 1 Mn1 O1 Mn1 O2\nO1 O 0 0 0.2 0 0 0.5 1 0 0\n 0 0 0 0 0\n"
               "O2 O 0 0 0 0.3 0 0.5 1 0 0\n 0 0 0 0 0\n";
    read_ok(ph);
    const auto keep = krsl_test::scoped_value(qp::n_mul, qp::den_nlm);
    ASSERT_EQ(qp::n_mul, 1);
    // ind = -1 marks a frame given by atoms. The reader keeps the line as text and does not
    // resolve the atoms, so the frame is worked out in the step below, when the cell is handled.
    EXPECT_EQ(qp::den_nlm(1).ind, -1);
    EXPECT_EQ(qp::den_nlm(1).text.trimmed(), "3 1 Mn1 O1 Mn1 O2");
    bool cell_written = false;
    const std::vector<std::string> l = lines_of_step([&] { qro::phase_pattern_strain_shift_cell(1, 1, cell_written); });
    const auto at = std::find(l.begin(), l.end(), " => Rotation matrix to local Cartesian axis for atom: Mn1     MULT");
    ASSERT_TRUE(at != l.end() && l.end() - at >= 4);
    // The local axes are the columns of the listed rows. The third column is 1 0 0, so z is a; the
    // first is 0 1 0, so x is b; and y is c, which keeps the frame right-handed because z cross x
    // gives y.
    EXPECT_EQ(std::vector<std::string>(at + 1, at + 4),
              (std::vector<std::string>{"      0.0000      0.0000      1.0000", "      1.0000      0.0000      0.0000",
                                        "      0.0000      1.0000      0.0000"}));
    const float want[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0}; // by columns
    for (int k = 1; k <= 9; ++k) EXPECT_NEAR(qp::den_nlm(1).coef(k), want[k - 1], 1.0e-6f) << k;
}

// Only an atom with a density record has local axes: in a phase kind that
// holds no records (a nuclear phase) an atom of a multipolar or orbital
// type is a nuclear object, and in a nuclear and magnetic phase an orbital
// atom without form-factor lines (N_t 0) has no model; neither stops the
// run nor gets a rotation.
TEST_F(PhasePatternReport, AtomsWithoutADensityRecordHaveNoLocalAxes) {
    // The two atom lines differ in their layout, since the kind of phase decides where the reader
    // expects the coordinates, the occupation and the number of form-factor lines. The first atom
    // has its form-factor lines, but its phase kind keeps no density record; the second is in a
    // kind that keeps them, but has none of those lines.
    struct case_type {
        const char* jbt;
        std::string atoms;
    };
    const case_type cases[] = {
        {"0", "Cu1 DIPO 0 0 0 0.5 1 0 0 4 1\n 0 0 0 0 0\n" + form_factor_pairs(2)},
        {"10", "Cu1 DIPO 0 0 0 0 0 0.5 1 0 1\n 0 0 0 0 0\n"}};
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.jbt);
        single_phase ph;
        ph.control["Nat"] = "1";
        ph.control["Jbt"] = c.jbt;
        ph.atoms = c.atoms;
        read_ok(ph);
        const auto keep = krsl_test::scoped_value(qp::n_mul);
        // No record was created by the read. The step that follows must therefore not look up a
        // description for the atom by its type alone, as none exists.
        EXPECT_EQ(qp::n_mul, 0);
        bool cell_written = false;
        const std::vector<std::string> l =
            lines_of_step([&] { qro::phase_pattern_strain_shift_cell(1, 1, cell_written); });
        // The cell is still written for such a phase, which shows that the step ran to its end and
        // passed over the atom.
        EXPECT_TRUE(cell_written);
        for (const std::string& line : l) EXPECT_EQ(line.find("Rotation matrix to local"), std::string::npos) << line;
    }
}

// ---- propagation vectors --------------------------------------------------------------------------

TEST_F(PhasePatternReport, PropagationVectorsWithTheirOpposites) {
    single_phase ph;
    ph.group = "P -1";
    ph.control["Nvk"] = "-2";
    ph.tail = " 0.5 0 0\n 0 0 0\n 0.25 0 0.5\n 0 0 0\n";
    read_ok(ph);
    // The two vectors of the file and their two opposites. The opposites follow the whole list, so
    // vector j + 2 is the opposite of vector j.
    ASSERT_EQ(qp::nvk(1), 4); // the opposites appended by the symmetry constraints
    const std::string tail = "  Lattice: P  <=P -1                ";
    // IBZ is 1 where the vector and its opposite differ by a reciprocal lattice vector. In a P
    // lattice that means whole numbers: twice (0.5 0 0) is (1 0 0), so vectors 1 and 3 have the
    // flag, while twice (0.25 0 0.5) is (0.5 0 1), so 2 and 4 do not. Vector 3 is then the same as
    // vector 1 and is listed as not used. The codes of the opposites are negated too, hence -0.00.
    EXPECT_EQ(lines_of_step([] { qro::propagation_vectors(1); }),
              (std::vector<std::string>{
                  " k-vector:    1 ->    0.50000   0.00000   0.00000       IBZ:  1" + tail,
                  " k-vector:    2 ->    0.25000   0.00000   0.50000       IBZ:  0" + tail,
                  // The opposites of the zero components are negative zeros.
                  " k-vector:    3 ->   -0.50000  -0.00000  -0.00000       IBZ:  1" + tail,
                  " k-vector:    4 ->   -0.25000  -0.00000  -0.50000       IBZ:  0" + tail,
                  "",
                  " => The list of [K] vectors has been augmented with [-K]",
                  "",
                  "",
                  " => Number of propagation vectors [K]+[-K] =   4 -> The effective number may be lower if some Ks are "
                  "equivalent to -K",
                  " => Vector [K]:   1  0.5000  0.0000  0.0000",
                  "          Code:   1    0.00    0.00    0.00",
                  " => Vector [K]:   2  0.2500  0.0000  0.5000",
                  "          Code:   2    0.00    0.00    0.00",
                  " => Vector [K]:   3 -0.5000 -0.0000 -0.0000 -> Not used (eq. to a previous k-vector)",
                  "          Code:   3   -0.00   -0.00   -0.00",
                  " => Vector [K]:   4 -0.2500 -0.0000 -0.5000",
                  "          Code:   4   -0.00   -0.00   -0.00",
              }));
    // The flags stay in ibz after the listing: 1 for the vectors 1 and 3, 0 for 2 and 4, which is
    // the remainder of j divided by 2.
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(qp::ibz(1, j), j % 2) << j;
    // In an I lattice (0.5 0 0) is not equivalent to its opposite.
    ph.group = "I m m m";
    read_ok(ph);
    lines_of_step([] { qro::propagation_vectors(1); });
    EXPECT_EQ(qp::ibz(1, 1), 0);
}

TEST_F(PhasePatternReport, PropagationVectorsCountedAsGiven) {
    single_phase ph;
    // A positive Nvk appends no opposites, so the heading says [K] and not [K]+[-K], and the line
    // about the augmented list is missing. The flag is still worked out and is 1 here, as twice (0
    // 0 0.5) is a whole vector.
    ph.control["Nvk"] = "1";
    ph.tail = " 0 0 0.5\n 0 0 0\n";
    read_ok(ph);
    EXPECT_EQ(lines_of_step([] { qro::propagation_vectors(1); }),
              (std::vector<std::string>{
                  " k-vector:    1 ->    0.00000   0.00000   0.50000       IBZ:  1  Lattice: P  <=P 1                 ",
                  "", " => Number of propagation vectors [K] =   1", " => Vector [K]:   1  0.0000  0.0000  0.5000",
                  "          Code:   1    0.00    0.00    0.00"}));
    // A negative count: only the count line.
    qp::nvk(1) = -2;
    // The count is set by hand after the read, as a negative Nvk in a file would have been
    // replaced by the doubled number. The step must not list vectors for it. With 0 it writes
    // nothing, not even the blank line.
    EXPECT_EQ(lines_of_step([] { qro::propagation_vectors(1); }),
              (std::vector<std::string>{"", " => Number of propagation vectors [K] =  -2"}));
    qp::nvk(1) = 0;
    EXPECT_TRUE(lines_of_step([] { qro::propagation_vectors(1); }).empty());
}

// More vectors than the 24 of a fixed flag table: every appended opposite
// equivalent to its vector is marked, up to the last.
TEST_F(PhasePatternReport, ManyPropagationVectorsAllMarked) {
    single_phase ph;
    // The fifteen vectors are all (0 0 0.5), which is equivalent to its opposite in this lattice.
    // Each of the fifteen opposites therefore has to be marked, up to number 30.
    ph.control["Nvk"] = "-15";
    for (int j = 1; j <= 15; ++j) ph.tail += " 0 0 0.5\n 0 0 0\n";
    read_ok(ph);
    ASSERT_EQ(qp::nvk(1), 30);
    const std::vector<std::string> l = lines_of_step([] { qro::propagation_vectors(1); });
    std::vector<int> not_used;
    // The label " => Vector [K]:" has 15 characters and the number follows in four columns, so the
    // three characters from position 16 hold numbers up to 999, and the marked ones run from 16 to
    // 30.
    for (const std::string& s : l)
        if (s.find("-> Not used") != std::string::npos) not_used.push_back(std::stoi(s.substr(16, 3)));
    std::vector<int> want;
    // The given vectors repeat each other as well, yet 1 to 15 are not expected in the list: the
    // mark concerns an appended opposite and not a vector entered twice.
    for (int j = 16; j <= 30; ++j) want.push_back(j);
    EXPECT_EQ(not_used, want);
    // A count beyond the rows of the vector arrays stops the run.
    qp::nvk(1) = qp::N_EQ + 1;
    // N_EQ is 384, as the message shows, so 385 is the first count beyond the arrays. As with the
    // orientation axes, the report runs in a child process, and std::exit(0) makes the test fail
    // if the report returns.
    EXPECT_EXIT(
        {
            catch_messages();
            open_listing();
            qro::propagation_vectors(1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(lines_of(krsl_test::slurp(path("messages.txt"))),
              (std::vector<std::string>{" => The number of propagation vectors of phase 1 is 385, more than 384"}));
}

// ---- texts of the microstructure models ------------------------------------------------------------

TEST_F(PhasePatternReport, TextsOfTheModels) {
    const auto keep = krsl_test::scoped_value(qp::sup_spc);
    // lines is the exact number of lines and last the final one. This pins down the length and the
    // ending of a text without repeating it, and an empty last line with a count above 0 means
    // that the text closes with a blank line.
    struct row {
        const char* name;
        std::function<void()> call;
        std::size_t lines;
        std::string last;
    };
    const row rows[] = {
        {"strain 12: no text", [] { qro::comstra(12); }, 0, ""},
        {"strain 11", [] { qro::comstra(11); }, 11, ""},
        {"size 0", [] { qro::comsize(0, 1); }, 0, ""},
        {"size -11", [] { qro::comsize(-11, 1); }, 0, ""},
        {"size 23", [] { qro::comsize(23, 1); }, 0, ""},
        {"size 14: one line", [] { qro::comsize(14, 1); }, 1,
         " => Only (HKL) with h=2n+1 or k=2m+1 and l=2n+1 are broadened by size effects"},
        {"size -14: one line", [] { qro::comsize(-14, 1); }, 1,
         " => Only (HKL) of the same parity are free from broadening effects (Cu3Au-Antiphase Domains) "},
        {"size -5: seven lines and a blank", [] { qro::comsize(-5, 1); }, 8, ""},
        {"size 8 in superspace: two lines",
         [] {
             qp::sup_spc(1) = true;
             qro::comsize(8, 1);
         },
         2, " => The different harmonics are broadened by size effects with individual size parameters"},
        {"shift 3: no model", [] { qro::comshif(3); }, 1, " ==> Sorry, no shift model available!   3"},
        {"shift 2", [] { qro::comshif(2); }, 5, ""},
        {"shift 114", [] { qro::comshif(114); }, 9, ""},
        {"shift -102", [] { qro::comshif(-102); }, 9, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The flag is reset before each row, since the superspace row sets it to true and other
        // rows call comsize for the same phase. Size model 8 depends on it: the second line, about
        // the individual size parameters, belongs to superspace phases.
        qp::sup_spc(1) = false;
        const std::vector<std::string> l = lines_of_step(r.call);
        EXPECT_EQ(l.size(), r.lines);
        // The rows with no text produce an empty listing, for which back() would be undefined;
        // their count of 0 has been checked just above.
        if (!l.empty()) {
            EXPECT_EQ(l.back(), r.last);
        }
    }
    // The two uniaxial forms, with the cosine and with the sine, share one text that explains
    // both, so the sign of the model must not change the listing.
    EXPECT_EQ(lines_of_step([] { qro::comshif(-1); }), lines_of_step([] { qro::comshif(1); }));
}

// The longer model texts word for word: every text of the strain models and
// of the shift forms ends with a blank line, the harmonic size texts do not.
TEST_F(PhasePatternReport, LongModelTextsWordForWord) {
    // The texts are kept as complete lists, so a change of a single blank in a formula is noticed.
    // Their lengths agree with the counts of TextsOfTheModels: 11 lines for strain 11, and 9 for
    // shift 101 as for 114 and -102. A text that is changed on purpose may need both tests
    // updated.
    struct row {
        const char* name;
        std::function<void()> call;
        std::vector<std::string> lines;
    };
    const row rows[] = {
        {"strain 11", [] { qro::comstra(11); },
         {
              " => Strain in Monoclinic lattices (001-> 2-fold axis)",
              "    8 strain parameters corresponding to :",
              "    Saa=Sigma(A), Sbb, Scc, Sdd, Cab, Cac, Cbc, Ccd=Corr(C,D)",
              "  ->     SQ = A h^2+ B k^2 + C l^2  + D hk ",
              "  -> Var(SQ)= Saa^2 h^4 + Sbb^2 k^4 + Scc^2 l^4 + (Sdd hk)^2+",
              "              2 Saa Sbb Cab h^2 k^2 +",
              "              2 Saa Scc Cac h^2 l^2 +",
              "              2 Sbb Scc Cbc k^2 l^2 ",
              "              2 Scc Sdd Ccd h k l^2 ",
              " FW^2= Var(SQ)(P/SQ)^2 {P=180/pi*sqrt(8Ln2) 1.E-03 tan(theta)}",
              "",
         }},
        {"size 21", [] { qro::comsize(21, 1); },
         {
              " => Tetragonal Anisotropic Broadening using Spherical Harmonics up",
              "    to 6-th order (only lorentzian comp.) ",
              "    Ylm's up to 6th order:  Y00, Y20, Y40, Y44+, Y44-, Y60, Y64+, Y64-",
              "    Y44-=0 & Y64=0 for Laue class 4/mmm (SPG:89-142)      ",
              "    No restrictions for Laue class 4/m  (SPG:75-88)",
         }},
        {"shift 101", [] { qro::comshif(101); },
         {
              " =>  Shifts of Bragg reflections according to the expressions: ",
              "        Shv =  Shift * 2.0*d^2*tan(theta)*1.E-02   (TwoTheta space)",
              "        Shv = -Shift * d^3* Dtt1         *1.E-02   (T.O.F.   space)",
              "        Shv =  Shift * 0.5* Dtt1/d       *1.E-02   (Energy   space)",
              "     Shift is calculated according to a general expression of the form:",
              "     Shift = SUM(H+K+L=2){ D2_HKL h^H k^K l^L } + SUM(H+K+L=4){ D4_HKL h^H k^K l^L}",
              "     The refined parameters are the coefficients of the quadratic, D2_HKL,",
              "     and quartic, D4_HKL, forms. A maximum of 21 (6+15) parameters are refinable ",
              "",
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(lines_of_step(r.call), r.lines);
    }
}

} // namespace
