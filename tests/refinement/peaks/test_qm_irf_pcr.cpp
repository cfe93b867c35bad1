// The resolution-file reader as the control-file reader calls it: the
// values of the file stand where it gives them, the control file's elsewhere.
#include <gtest/gtest.h>

#include "peaks/QM_Irf.h"
#include "refinement/test_qm_pcr_support.h"

namespace {

using quelmark_test::pcr_test;
using quelmark_test::single_file;
namespace qp = quelmark_params;
namespace rp = read_pcr_mod;
namespace ir = instrumental_resolution;

using IrfInControlFile = pcr_test;

TEST_F(IrfInControlFile, ResolutionFileOfAPattern) {
    ASSERT_TRUE(rp::built_pcr_stages().read_irf);
    rp::pcr_stages.read_irf = rp::built_pcr_stages().read_irf;
    ir::keep_open = false;
    write("inst.irf", "Instrument\nWAVE 1.2 1.2 0.0\nCTHM 0.5\nTHRG 20 0.01 80\nUVWXYZ 1 2 3 4 5 6\n");
    single_file f;
    f.job["Res"] = "1";
    f.after_job = "! the resolution file\ninst.irf\n";
    f.instrument = " 1.5406 1.5444 0.5 40 8 0.8 0 0 0.3 0";
    f.cycle = "   1 0.1 1 1 1 1   10 0.02 100 0 0";
    ASSERT_TRUE(read(f.text())) << position();
    EXPECT_EQ(ir::instru.trimmed(), "Instrument");
    EXPECT_TRUE(ir::wavel_g(1) && ir::cthm_g(1) && ir::range_g(1));
    EXPECT_FLOAT_EQ(qp::lamda(1, 1), 1.2f);     // from the file
    EXPECT_FLOAT_EQ(qp::ratio(2, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::cthm(1), 0.5f);
    EXPECT_FLOAT_EQ(qp::rkk(1), 0.3f);          // from the control file: the file gave none
    // The reader reads the file again after the cycle records: the range of
    // the file is what stays.
    EXPECT_FLOAT_EQ(qp::thmin(1), 20.0f);
    EXPECT_FLOAT_EQ(qp::step(1), 0.01f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 80.0f);
    EXPECT_FLOAT_EQ(ir::wins(2, 1), 3.0f);
    EXPECT_FALSE(krsl_text_records::unit_opened(ir::irf_unit));
}

// The control-file reader reads a resolution file twice (after the file
// names, and again after the cycle records for the range), and every
// warning of the file was said twice on the console and in the listing, as
// if the file had two faults.  Each is said once; what is read is the same.
TEST_F(IrfInControlFile, AWarningOfTheResolutionFileIsSaidOnce) {
    rp::pcr_stages.read_irf = rp::built_pcr_stages().read_irf;
    const struct {
        const char* res;
        const char* text;
        const char* warning; // on the console after " => "
    } rows[] = {
        {"1", "Instrument\nUVWXYZ 1 2 3 4 5 6\nASYM 0.02 0.01\n",
         "inst.irf, line 3: WARNING: the ASYM line after the resolution line is not read"},
        {"1", "Instrument\n1 2 3 4 5 6 7\n",
         "inst.irf, line 2: WARNING: the line read as the resolution line holds 7 values"},
        {"-1", "Instrument\n0.004 -0.03 0.006 0.5 0 0\n",
         "inst.irf, line 2: WARNING: the pseudo-Voigt resolution (Res -1) gives the instrumental H^2"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        ir::keep_open = false;
        catch_messages();
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        write("inst.irf", r.text);
        single_file f;
        f.job["Res"] = r.res;
        // (the pseudo-Voigt width is told over the range of a calculated
        // pattern as the control file is read, over the points of observed
        // data as they are read)
        if (r.res[0] == '-') f.job["Job"] = "2";
        f.after_job = "! the resolution file\ninst.irf\n";
        f.instrument = " 1.5406 1.5444 0.5 40 8 0.8 0 0 0.3 0";
        ASSERT_TRUE(read(f.text())) << position();
        EXPECT_FLOAT_EQ(ir::uins(1, 1), r.res[0] == '-' ? 0.004f : 1.0f);
        krsl_text_records::close_unit(7);
        for (const std::vector<std::string>& lines : {messages(), file_lines("listing.txt")}) {
            int said = 0;
            for (const std::string& l : lines) said += l.find(r.warning) != std::string::npos ? 1 : 0;
            EXPECT_EQ(said, 1);
        }
    }
}

// The Cthm of a CTHM line stands for that of the instrument line, and is
// held to the same range, 0 to 1, where the X-ray polarisation takes it: a
// negative one made the factor 1 + Cthm cos^2 2theta vanish or turn
// negative, and its square root (geometries 2 and 4) no number.  A neutron
// pattern does not use it and reads as before.
TEST_F(IrfInControlFile, AMonochromatorTermOfTheResolutionFileOutsideZeroToOneIsRefused) {
    rp::pcr_stages.read_irf = rp::built_pcr_stages().read_irf;
    struct cthm_case {
        const char* job;
        const char* ilo;
        const char* cthm;
        const char* shown; // empty: the file reads
    };
    for (const cthm_case& c : {cthm_case{"0", "0", "-0.5", "-0.500000"}, cthm_case{"0", "2", "1.2", "1.20000"},
                               cthm_case{"0", "0", "0.7998", ""}, cthm_case{"1", "0", "-0.5", ""}}) {
        SCOPED_TRACE(std::string("Job ") + c.job + " Ilo " + c.ilo + " CTHM " + c.cthm);
        ir::keep_open = false;
        write("inst.irf", "Instrument\nCTHM " + std::string(c.cthm) + "\nUVWXYZ 1 2 3 4 5 6\n");
        single_file f;
        f.job["Job"] = c.job;
        f.job["Ilo"] = c.ilo;
        f.job["Res"] = "1";
        f.after_job = "! the resolution file\ninst.irf\n";
        f.instrument = " 1.5406 1.5444 0.5 40 8 0.8 0 0 0.3 0";
        if (*c.shown) {
            EXPECT_FALSE(read(f.text()));
            EXPECT_NE(position().find("the CTHM line of the resolution file inst.irf of pattern 1 gives Cthm = " +
                                      std::string(c.shown) +
                                      "; Cthm is cos^2 2theta of the monochromator, 0 to 1 (1 without a "
                                      "monochromator)"),
                      std::string::npos)
                << position();
        } else {
            EXPECT_TRUE(read(f.text())) << position();
        }
    }
}

// In time of flight with Res 1, 5 or 6 the bank angle is that of the TWOTH
// line of the resolution file, whatever the shift line gives: at 0 (or with
// no TWOTH line) every intensity was 0, below it negative.  Refused, naming
// the resolution file and its TWOTH line, or that it has none (a message
// that named the TWOTH line of a file without one sent the user looking for
// a line that is not there); an angle in degrees or as 2 sin(theta) reads.
using IrfInPhaseSection = quelmark_test::phase_test; // the shift lines read as a run reads them

TEST_F(IrfInPhaseSection, ATimeOfFlightBankOfTheResolutionFileAtNoAngleIsRefused) {
    rp::pcr_stages.read_irf = rp::built_pcr_stages().read_irf;
    struct bank_case {
        const char* twoth; // the line, empty for none
        const char* said;  // empty: the file reads
    };
    const std::string given = "the TWOTH line of the resolution file bank.irf of pattern 1 gives 2ThetaBank = ";
    const std::string none = "the resolution file bank.irf of pattern 1 has no TWOTH line, which gives the bank angle "
                             "with Res 1, 5 or 6: the bank";
    const std::string zero = given + "0.00000; the bank", negative = given + "-90.0000; the bank";
    for (const bank_case& c : {bank_case{"TWOTH 0\n", zero.c_str()}, bank_case{"", none.c_str()},
                               bank_case{"TWOTH -90\n", negative.c_str()}, bank_case{"TWOTH 150\n", ""},
                               bank_case{"TWOTH 1.5\n", ""}}) {
        SCOPED_TRACE(*c.twoth ? c.twoth : "no TWOTH line");
        ir::keep_open = false;
        write("bank.irf", "Bank\n" + std::string(c.twoth) + "END\n");
        single_file f = quelmark_test::tof_file();
        f.job["Res"] = "1";
        f.after_job = "! the resolution file\nbank.irf\n";
        quelmark_test::single_section s;
        s.shift = " 0 0  6000 0  0 0  150";
        s.phases = {quelmark_test::tof_phase().text()};
        f.phases = s.text();
        if (*c.said) {
            EXPECT_FALSE(read(f.text()));
            EXPECT_NE(position().find(std::string(c.said) + " is at a scattering angle above 0"), std::string::npos)
                << position();
        } else {
            EXPECT_TRUE(read(f.text())) << position();
        }
    }
}

// A PROF line of the resolution file sets the pattern's Npr after the job
// line was checked; a phase of Npr 0 takes that value, and one it cannot use
// was refused at the phase line alone, which holds no 99 (nor a 9) to mend.
// The refusal names the line of the resolution file first; a phase of its
// own Npr, or a PROF line of a value the phase can use, reads.
TEST_F(IrfInPhaseSection, AProfileFunctionOfTheResolutionFileAPhaseCannotUseIsRefusedAtTheFileLine) {
    rp::pcr_stages.read_irf = rp::built_pcr_stages().read_irf;
    struct prof_case {
        const char* prof;      // the PROF line
        const char* phase_npr; // the phase's Npr
        const char* said;      // the refusal after the phase line's position; empty: the file reads
    };
    const std::string file_line = " => inst.irf, line 2: the resolution file gives pattern 1 Npr = ";
    for (const prof_case& c :
         {prof_case{"PROF 99 0.5 0 0", "0", "Npr = 0, the pattern's Npr = 99: no profile function (0 to 14, -4)"},
          prof_case{"PROF 9 0.5 0 0", "0", "Npr = 0, the pattern's Npr = 9: a time-of-flight shape"},
          prof_case{"PROF 99 0.5 0 0", "5", ""}, prof_case{"PROF 7 0.5 0 0", "0", ""}}) {
        SCOPED_TRACE(std::string(c.prof) + ", phase Npr " + c.phase_npr);
        ir::keep_open = false;
        write("inst.irf", "Instrument\n" + std::string(c.prof) + "\nUVWXYZ 0.01 -0.01 0.01 0 0 0\n");
        single_file f;
        f.job["Res"] = "1";
        f.after_job = "! the resolution file\ninst.irf\n";
        quelmark_test::single_phase ph;
        ph.control["Npr"] = c.phase_npr;
        if (*c.said) {
            ASSERT_FALSE(read_phase(ph, f));
            const std::vector<std::string> lines = error_lines();
            const std::string npr = std::string(c.prof).substr(5, std::string(c.prof).find(' ', 5) - 5);
            bool named = false;
            for (const std::string& l : lines)
                named = named || l == file_line + npr + ", which phase 1 takes (its Npr is 0)";
            EXPECT_TRUE(named) << (lines.empty() ? std::string() : lines.front());
            EXPECT_NE(position().find(c.said), std::string::npos) << position();
        } else {
            EXPECT_TRUE(read_phase(ph, f)) << position();
        }
    }
}

// The pseudo-Voigt resolution (Res -1) was said to go below 0 over every
// angle from 0 to 180 degrees, also where the pattern has no point: a
// pattern from 40 to 60 degrees was told of 23 to 164 degrees, and one
// where the width stays above 0 was warned all the same.  The
// warning names what lies in the pattern's range (for a calculated pattern
// the range line's, or the file's THRG line), and nothing when none does.
TEST_F(IrfInControlFile, ThePseudoVoigtWidthBelowZeroIsSaidWithinThePatternsRange) {
    rp::pcr_stages.read_irf = rp::built_pcr_stages().read_irf;
    struct range_case {
        const char* range; // the range of the cycle line: start step end
        const char* thrg;  // a THRG line of the file, empty for none
        const char* said;  // the range named (after "below 0 "), empty: nothing said
    };
    // 0.004 t^2 - 0.03 t + 0.006, t = tan(theta): below 0 from 2theta = 23.240 to 164.388 degrees.
    // (a range the file does not give ends at the larger of the cycle line's
    // and the start value, 150 degrees)
    for (const range_case& c : {range_case{"30 0.02 170", "", "from 2theta = 30.000 to 164.388 degrees"},
                                range_case{"165 0.02 175", "", ""},
                                range_case{"5 0.02 20", "THRG 40 0.01 60\n", "from 2theta = 40.000 to 60.000 degrees"},
                                range_case{"5 0.02 20", "THRG 10 0.01 20\n", ""},
                                range_case{"5 0.02 20", "THRG 160 0.01 170\n",
                                           "from 2theta = 160.000 to 164.388 degrees"}}) {
        SCOPED_TRACE(std::string(c.range) + " " + c.thrg);
        ir::keep_open = false;
        catch_messages();
        write("inst.irf", "Instrument\n" + std::string(c.thrg) + "0.004 -0.03 0.006 0.5 0 0\n");
        single_file f;
        f.job["Job"] = "2"; // a calculated pattern: its range is that of the cycle line
        f.job["Res"] = "-1";
        f.after_job = "! the resolution file\ninst.irf\n";
        f.cycle = std::string("   1 0.1 1 1 1 1   ") + c.range + " 0 0";
        ASSERT_TRUE(read(f.text())) << position();
        int said = 0;
        for (const std::string& l : messages()) {
            if (l.find("Res -1") == std::string::npos) continue;
            ++said;
            EXPECT_EQ(l, std::string(" => inst.irf, line ") + (*c.thrg ? "3" : "2") +
                             ": WARNING: the pseudo-Voigt resolution (Res -1) gives the instrumental H^2 = U tan^2 "
                             "+ V tan + W below 0 " + c.said +
                             ": a reflection there takes the instrumental width 0, a delta function (check U, V "
                             "and W)");
        }
        EXPECT_EQ(said, *c.said ? 1 : 0);
    }
}

} // namespace
