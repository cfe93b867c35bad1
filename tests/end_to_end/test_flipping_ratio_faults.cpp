// Faults of a flipping-ratio file that a run took as data: the shipped
// example ni_flip with its first data row (line 4 of ni_flip.int, format
// (3i4,2f10.5,i4,5f8.4)) changed.  A ratio written wider than its field
// ("1e38" in place of "0.92915") shifts the columns after it by three: the
// line reads R = 1e33 (a value without a decimal point has the field's 5
// implied decimals), its sigma and the code "1  0", 10 with the blanks of
// the field ignored.  Such a run went on with a scale factor of 0 for the
// reflection, Chi2 Infinity and R-factors of NaN, and ended with
// "Normal end" and status 0.  A ratio that no measurement gives is refused
// where it is read, with the file and the line, and the run ends with a
// non-zero status; a code that names no scale factor is taken as the
// calculation takes it and named at its line once; the example as shipped
// still runs to its normal end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"

namespace {

namespace fs = std::filesystem;

class FlippingRatioFaults : public krsl_test::folder_test {};

using end_to_end::console_text;

const std::vector<std::string> flip{"ni_flip.pcr", "ni_flip.int"};
// Line 4 of ni_flip.int, the first data row.
const std::string row_101 = "   1   0   1   0.92915   0.00568   1  0.3625  0.0000  0.0000  0.0000  0.0000";

struct fault_case {
    const char* name;
    std::string row;                // replaces row_101
    std::vector<std::string> says;  // fragments of the console's message
};

TEST_F(FlippingRatioFaults, AFaultyRowIsRefusedAtItsLineAndTheShippedRowsRunToTheEnd) {
    const std::string above = " lies above 1.0E+06, the largest ratio of the calculation";
    const std::string tail = "  0.3625  0.0000  0.0000  0.0000  0.0000";
    const std::vector<fault_case> cases = {
        // The fuzzed row: the ratio wider than its field, the columns after
        // it shifted.  Its (R / sigma)^2 = 3e70 is no single-precision
        // number: the weighted sums and the chi-square of the ratios became
        // Infinity.
        {"ratio 1e38, columns shifted", "   1   0   1   1e38   0.00568   1" + tail,
         {"ni_flip.int, line 4:", "the flipping ratio R = 0.100000E+34" + above}},
        // A ratio above the bound of the calculation in its own columns, the
        // code in place: no measurement, and rows of ratios far above it
        // (1e16 on every row) summed their (R / sigma)^2 past the range of a
        // real with every row's own square a real.
        {"ratio 2e6 in its field", "   1   0   1 2000000.0   0.00568   1" + tail,
         {"ni_flip.int, line 4:", "the flipping ratio R = 0.200000E+7" + above}},
        {"ratio NaN", "   1   0   1       NaN   0.00568   1" + tail,
         {"ni_flip.int, line 4:", "the flipping ratio NaN is not a finite number"}},
    };
    const std::string shifts = " (a value wider than its field shifts the columns after it)";
    // Scale-factor numbers that the calculation does not take (1 to 6): it
    // takes the scale 0 for them (a calculated ratio of 1), and above 36
    // leaves the reflection out.  The run goes on; the first such line of
    // the file is named once (the second row gets the code as well).
    const std::vector<fault_case> named = {
        {"scale number 7", "   1   0   1   0.92915   0.00568   7" + tail,
         {" => ni_flip.int, line 4: WARNING: the code 7 of the flipping ratio names no scale factor (1 to 6): its "
          "magnetic scale is taken as zero" +
          shifts}},
        {"scale number 36", "   1   0   1   0.92915   0.00568  36" + tail,
         {" => ni_flip.int, line 4: WARNING: the code 36 of the flipping ratio names no scale factor (1 to 6): its "
          "magnetic scale is taken as zero" +
          shifts}},
        {"scale number 40", "   1   0   1   0.92915   0.00568  40" + tail,
         {" => ni_flip.int, line 4: WARNING: the code 40 of the flipping ratio lies outside 0 to 36: the reflection "
          "is not computed" +
          shifts}},
    };
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    {
        // The example as shipped, every code a scale factor of the
        // calculation: a normal end with finite agreement factors.
        const fs::path d = end_to_end::example_folder(dir, "shipped", flip);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"ni_flip"});
        const std::string text = console_text(o);
        EXPECT_EQ(o.status, 0) << text;
        EXPECT_NE(text.find(" => Normal end, final calculations and writing..."), std::string::npos) << text;
        EXPECT_EQ(text.find("Integer identifying scale factor larger than 6"), std::string::npos) << text;
        for (const char* bad : {"NaN", "Infinity"})
            EXPECT_EQ(text.find(bad), std::string::npos) << bad << "\n" << text;
    }
    int n = 0;
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path d = end_to_end::example_folder(dir, "case" + std::to_string(++n), flip);
        end_to_end::replace_in(d / "ni_flip.int", row_101, c.row);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"ni_flip"});
        const std::string text = console_text(o);
        EXPECT_GT(o.status, 0) << text;
        for (const std::string& s : c.says) EXPECT_TRUE(end_to_end::says(o.console, s)) << s << "\n" << text;
        EXPECT_EQ(text.find("Normal end"), std::string::npos) << text;
        EXPECT_EQ(text.find("Convergence reached"), std::string::npos) << text;
        EXPECT_EQ(text.find("Integer identifying scale factor larger than 6"), std::string::npos) << text;
        // The listing keeps what it held, the refusal last.
        const std::string out = krsl_test::slurp(d / "ni_flip.out");
        EXPECT_NE(out.find(" => Header of the Flipping Ratios file:"), std::string::npos) << out;
        for (const std::string& f : c.says)
            EXPECT_TRUE(end_to_end::says(krsl_test::lines_of(out), f)) << f << "\n" << out;
    }
    const std::string row_102 = "   1   0   2   1.11720   0.00672   1  0.1245  0.0000  0.0000  0.0000  0.0000";
    for (const fault_case& c : named) {
        SCOPED_TRACE(c.name);
        const fs::path d = end_to_end::example_folder(dir, "case" + std::to_string(++n), flip);
        end_to_end::replace_in(d / "ni_flip.int", row_101, c.row);
        end_to_end::replace_in(d / "ni_flip.int", row_102, row_102.substr(0, 33) + c.row.substr(33, 3) + row_102.substr(36));
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"ni_flip"});
        const std::string text = console_text(o);
        EXPECT_EQ(o.status, 0) << text;
        EXPECT_NE(text.find(" => Normal end, final calculations and writing..."), std::string::npos) << text;
        for (const std::string& s : c.says) EXPECT_TRUE(end_to_end::says(o.console, s)) << s << "\n" << text;
        EXPECT_EQ(text.find("ni_flip.int, line 5:"), std::string::npos) << text;
    }
}

// Read_strf 1 on the header takes F_N of each reflection from the two reals
// after q^2 of its line.  On the lines of ni_flip.int those are the zeros of
// its extinction constants: every calculated ratio was 1, and the first
// cycle stopped on " ==> Singular matrix!!, problem with  FF1_Ni2" with
// nothing said of why.  A file whose lines give no F_N is refused at its
// header; one line that gives one is read.
TEST_F(FlippingRatioFaults, NuclearStructureFactorsReadAllZeroAreRefusedAtTheHeader) {
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const std::string header = "  0.8400   2   0  0.96  0.93   0   0   0";
    const std::string with_strf = "  0.8400   2   0  0.96  0.93   0   0   1";
    const std::string refusal = "Read_strf 1 takes F_N from the two reals after q^2 of each line, all 0: every ratio "
                                "would be 1 (Read_strf 0: F_N of the atoms)";
    {
        const fs::path d = end_to_end::example_folder(dir, "zeros", flip);
        end_to_end::replace_in(d / "ni_flip.int", header, with_strf);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"ni_flip"});
        const std::string text = console_text(o);
        EXPECT_GT(o.status, 0) << text;
        EXPECT_TRUE(end_to_end::says(o.console, " => ni_flip.int, line 3: " + refusal)) << text;
        EXPECT_EQ(text.find("Singular matrix"), std::string::npos) << text;
        EXPECT_TRUE(end_to_end::says(krsl_test::lines_of(krsl_test::slurp(d / "ni_flip.out")), refusal));
    }
    {
        const fs::path d = end_to_end::example_folder(dir, "given", flip);
        end_to_end::replace_in(d / "ni_flip.int", header, with_strf);
        end_to_end::replace_in(d / "ni_flip.int", row_101,
                               "   1   0   1   0.92915   0.00568   1  0.3625  2.5000  0.0000  0.0000  0.0000");
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"ni_flip"});
        const std::string text = console_text(o);
        EXPECT_FALSE(end_to_end::says(o.console, refusal)) << text;
        EXPECT_TRUE(end_to_end::says(krsl_test::lines_of(krsl_test::slurp(d / "ni_flip.out")),
                                     "Nuclear structure factors read from input flipping-ratios file"));
    }
}

// ni_flip as a phase with one propagation vector, k = 0 (Nvk 1 and the
// vector after the lambda/2 line; in the ratio file the vector block after
// the header and the vector's number after l on every line).  Those lines
// give no nuclear structure factor nor q^2: with Read_strf 1 F_N was taken
// as 0 and the first cycle stopped on "Singular matrix!!, problem with
// FF1_Ni2"; without a UB matrix every ratio takes q^2 = 1, and the run
// says so.
TEST_F(FlippingRatioFaults, APhaseWithPropagationVectorsReadsNoNuclearStructureFactorNorQ2) {
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const std::string q2 = "the lines of a phase with propagation vectors give no q^2: without a UB matrix every "
                           "flipping ratio takes q^2 = 1";
    for (const int strf : {1, 0}) {
        SCOPED_TRACE("Read_strf " + std::to_string(strf));
        const fs::path d = end_to_end::example_folder(dir, "vector" + std::to_string(strf), flip);
        end_to_end::replace_in(d / "ni_flip.pcr",
                               "   3   0   0 0.0 0.0 0.0  10   4   0   0   0         0.000   0   0   0",
                               "   3   0   0 0.0 0.0 0.0  10   4   0   0   0         0.000   1   0   0");
        krsl_test::spit(d / "ni_flip.pcr", krsl_test::slurp(d / "ni_flip.pcr") +
                                               "! Propagation vectors:\n"
                                               "   0.0000000   0.0000000   0.0000000          Propagation Vector  1\n"
                                               "    0.000000    0.000000    0.000000\n");
        const std::vector<std::string> lines = krsl_test::lines_of(krsl_test::slurp(d / "ni_flip.int"));
        std::string text = lines[0] + "\n(4i4,2f10.5,i4,3f8.4)\n  0.8400   2   0  0.96  0.93   0   0   " +
                           std::to_string(strf) + "\n1\n  1  0.0 0.0 0.0\n";
        for (std::size_t i = 3; i < lines.size(); ++i)
            if (lines[i].size() >= 60) text += lines[i].substr(0, 12) + "   0" + lines[i].substr(12, 48) + "\n";
        krsl_test::spit(d / "ni_flip.int", text);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"ni_flip"});
        const std::string console = console_text(o);
        EXPECT_EQ(console.find("Singular matrix"), std::string::npos) << console;
        if (strf == 1) {
            EXPECT_GT(o.status, 0) << console;
            EXPECT_TRUE(end_to_end::says(o.console, " => ni_flip.int, line 3: Read_strf 1, but the lines of a phase "
                                                    "with propagation vectors give no F_N (h k l nk R sigma code e1 "
                                                    "e2 e3): give Read_strf 0"))
                << console;
        } else {
            EXPECT_EQ(o.status, 0) << console;
            EXPECT_TRUE(end_to_end::says(o.console, " => ni_flip.int, line 3: WARNING: " + q2)) << console;
            EXPECT_TRUE(end_to_end::says(krsl_test::lines_of(krsl_test::slurp(d / "ni_flip.out")), q2));
        }
    }
    // The shipped job, without propagation vectors, gives q^2 on its lines.
    const fs::path d = end_to_end::example_folder(dir, "shipped", flip);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"ni_flip"});
    EXPECT_EQ(o.status, 0);
    EXPECT_FALSE(end_to_end::says(o.console, q2)) << console_text(o);
}

// A magnetic scale of 0 leaves every flipping ratio at 1, whatever F_N is:
// the cause said before the singular parameter spoke of calculated
// intensities that are all 0; it speaks of the magnetic scale and the
// ratios.
TEST_F(FlippingRatioFaults, AZeroMagneticScaleIsNamedWithTheRatiosItLeaves) {
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const fs::path d = end_to_end::example_folder(dir, "scale", flip);
    end_to_end::replace_in(d / "ni_flip.pcr", "  1.0000  0.0000  0.0000  0.0000  0.0000  0.0000   1",
                           "  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000   1");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"ni_flip"});
    const std::string text = console_text(o);
    EXPECT_GT(o.status, 0) << text;
    EXPECT_TRUE(end_to_end::says(o.console,
                                 " => ni_flip.pcr, line 41: the magnetic scale of phase 1 in pattern 1 is 0: its "
                                 "magnetic structure factors vanish and every calculated flipping ratio is 1, so no "
                                 "parameter of the phase's structure can be refined (give the scale a value above 0)"))
        << text;
    EXPECT_EQ(text.find("calculated intensities are all 0"), std::string::npos) << text;
    EXPECT_NE(text.find("Singular matrix!!, problem with  FF1_Ni2"), std::string::npos) << text;
}

// The flipping ratio takes an atom's magnetisation from its form-factor
// lines: the moment line of an atom of N_t 1 (items 6 to 12) enters no
// ratio.  A refined code there, on a parameter nothing else carries, ended
// the first cycle on " ==> Singular matrix!!, problem with Rx_Ni1"; it is
// refused at the atom's line before the cycles, saying why.  The same item
// tied to the refined population of Ni2 (parameter 1) ran, the item moving
// unused: it still runs to its end, named in a warning at the atom's line.
TEST_F(FlippingRatioFaults, ARefinedItemOfAMomentLineIsNamedAtTheAtomsLine) {
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const std::string o1 = "O1     O     0  0  0.43000 0.31000 0.10000 0.60000  1.00000   0   0\n";
    auto ni1 = [](const std::string& code) {
        return "Ni1    MNI2  0  0  0.00000 0.00000 0.00000 0.35000  0.12500   1   0\n"
               "                      0.00    0.00    0.00    0.00     0.00\n"
               "   0.10000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000\n"
               "     " + code + "      0.00      0.00      0.00      0.00      0.00      0.00\n";
    };
    const std::string nat = "   3   0   0 0.0 0.0 0.0  10   4", nat4 = "   4   0   0 0.0 0.0 0.0  10   4";
    const std::string unused = "item 6 of atom Ni1 of phase 1 (value 1 of its moment line) is refined as parameter ";
    const std::string why = ", but the flipping ratio does not use the moment line: the magnetisation of an atom is "
                            "that of its form-factor lines (N_t 4 or 5)";
    {
        SCOPED_TRACE("a parameter of its own");
        const fs::path d = end_to_end::example_folder(dir, "lone", flip);
        end_to_end::replace_in(d / "ni_flip.pcr", nat, nat4);
        end_to_end::replace_in(d / "ni_flip.pcr", o1, ni1("31.00") + o1);
        end_to_end::replace_in(d / "ni_flip.pcr", "    2    !Number", "    3    !Number");
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"ni_flip"});
        const std::string text = console_text(o);
        EXPECT_GT(o.status, 0) << text;
        EXPECT_TRUE(end_to_end::says(o.console, " => ni_flip.pcr, line 35: atom Ni1 of phase 1")) << text;
        EXPECT_TRUE(end_to_end::says(o.console, unused + "3" + why +
                                                    "; nothing else carries the parameter, which has no derivative "
                                                    "(give the item the code 0)"))
            << text;
        EXPECT_EQ(text.find("Singular"), std::string::npos) << text;
    }
    {
        SCOPED_TRACE("tied to the population of Ni2");
        const fs::path d = end_to_end::example_folder(dir, "tied", flip);
        end_to_end::replace_in(d / "ni_flip.pcr", nat, nat4);
        end_to_end::replace_in(d / "ni_flip.pcr", o1, ni1("11.00") + o1);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"ni_flip"});
        const std::string text = console_text(o);
        EXPECT_EQ(o.status, 0) << text;
        EXPECT_NE(text.find(" => Normal end, final calculations and writing..."), std::string::npos) << text;
        const std::string warning = " => ni_flip.pcr, line 35: WARNING: " + unused + "1" + why +
                                    "; the item moves with the parameter and enters no ratio";
        EXPECT_TRUE(end_to_end::says(o.console, warning)) << text;
        EXPECT_TRUE(end_to_end::says(krsl_test::lines_of(krsl_test::slurp(d / "ni_flip.out")), warning));
    }
    {
        // A simulated annealing (Cry 3) takes no derivative: the item of a
        // parameter of its own is searched, entering no ratio, and the
        // search runs to its end as it did, the item named in the warning.
        SCOPED_TRACE("searched by a simulated annealing");
        const fs::path d = end_to_end::example_folder(dir, "anneal", flip);
        end_to_end::replace_in(d / "ni_flip.pcr", nat, nat4);
        end_to_end::replace_in(d / "ni_flip.pcr", o1, ni1("31.00") + o1);
        end_to_end::replace_in(d / "ni_flip.pcr", "    2    !Number", "    3    !Number");
        end_to_end::replace_in(d / "ni_flip.pcr",
                               "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0",
                               "   1   0   1   0   0   0   0   0   0   0   0   0   0   3   3   0   0   0   0");
        end_to_end::replace_in(d / "ni_flip.pcr", " 10  0.05  1.00", "  1  0.05  1.00");
        std::string pcr = krsl_test::slurp(d / "ni_flip.pcr");
        pcr += "! Limits for selected parameters (+ steps & BoundCond for Simulated Annealing):\n"
               "   1      0.5000      2.0000      0.1000   1  Pop\n"
               "   2      0.0000      1.0000      0.1000   1  A20\n"
               "   3     -1.0000      1.0000      0.1000   1  Rx_Ni1\n"
               "!  T_ini    Anneal   Accept  NumTemps NumThCyc InitConf  Seed_Random\n"
               " 20.00000   0.9000  0.00010        2        1        0        12345\n"
               "! NCyclM   Nsolu Num_Ref Nscalef  NAlgor\n"
               "       2       1       0       1       0\n"
               "! ISwap     Var-Real/Imag\n"
               "       0       0\n";
        krsl_test::spit(d / "ni_flip.pcr", pcr);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"ni_flip"});
        const std::string text = console_text(o);
        EXPECT_EQ(o.status, 0) << text;
        EXPECT_TRUE(end_to_end::says(o.console, " => ni_flip.pcr, line 35: WARNING: " + unused + "3" + why +
                                                    "; the item moves with the parameter and enters no ratio"))
            << text;
        EXPECT_EQ(text.find("nothing else carries the parameter"), std::string::npos) << text;
    }
}

} // namespace

// Domains of a phase of flipping ratios (the fe_p212121_flip fixture, whose
// ratios of code 2 take the magnetic scale 0.8 of the second slot of the
// scale line).  With N_Domains 2 that slot holds the fraction of domain 1:
// the run ended normally with the ratios of domain 2 computed with that
// fraction for their magnetic scale (0.3: 2 1 1 gave 1.2285 for 1.7173,
// Dif/sig 28), though a twin fraction scales I+ and I- alike.  With two
// MAGDOM lines of populations 0.5 (u,v,w and -u,-v,-w, whose mean
// magnetisation is 0) the listing gave the populations and every ratio was
// that of one domain.  Both are refused at the header of the ratios' file.
TEST_F(FlippingRatioFaults, DomainsOfAPhaseOfFlippingRatiosAreRefusedAtTheHeader) {
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const std::string control = "   4   0   0 0.0 0.0 0.0  10   4   0   0   0         0.000   0   0   0\n";
    struct case_type {
        const char* what;
        std::string from, to, says;
    };
    const case_type cases[] = {
        {"two twin domains", control,
         "   4   0   0 0.0 0.0 0.0  10   4   0   0   0         0.000   0   0   1\n"
         "!Jvi Jdi Hel Sol Mom Ter  Brind   RMua    RMub    RMuc   Jtyp  Nsp_Ref Ph_Shift N_Domains\n"
         "   0   0   0   0   0   0  1.0000  0.0000  0.0000  0.0000   1      0     0     2\n",
         " => fe_p212121_flip.int, line 3: flipping ratios take no twin domains (phase 1 has N_Domains 2): the "
         "fractions would take the slots of the magnetic scales"},
        {"two magnetic domains", "Fe P212121 ferromagnet\n",
         "Fe P212121 ferromagnet\nCOMMANDS\nMAGDOM u,v,w : 0.5 0.00\nMAGDOM -u,-v,-w : 0.5 0.00\nEND\n",
         " => fe_p212121_flip.int, line 3: flipping ratios take no magnetic domains (phase 1 has 2 MAGDOM lines): a "
         "ratio takes no domain populations"},
    };
    for (const case_type& c : cases) {
        const fs::path d = dir / c.what;
        fs::create_directory(d);
        for (const char* f : {"fe_p212121_flip.pcr", "fe_p212121_flip.int"})
            fs::copy_file(fs::path(KRSL_FIXTURE_DIR) / "flipping_ratios" / f, d / f);
        end_to_end::replace_in(d / "fe_p212121_flip.pcr", c.from, c.to);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"fe_p212121_flip"});
        EXPECT_GT(o.status, 0) << c.what << "\n" << console_text(o);
        EXPECT_TRUE(end_to_end::says(o.console, c.says)) << c.what << "\n" << console_text(o);
        EXPECT_FALSE(fs::exists(d / "fe_p212121_flip.hkl")) << c.what;
    }
}

// With Fou 6 each flipping ratio gives the magnetic amplitude Mag(Obs) that
// it implies, with its sigma.  A ratio measured with the field along its
// scattering vector (q^2 = 0: R = 1 whatever F_M is) gives none: its
// Mag(Obs) and Sig(Mag) were listed 0 and 0, written as an observed
// amplitude 0 of sigma 0 to the .msf and .mem files that a
// maximum-entropy program takes (an exact zero of the magnetisation's
// Fourier coefficient) and counted in R_Mag with |M_obs| = 0.  Such a row
// is marked 'no amplitude', left out of those records and of R_Mag, and
// the listing says how many there are.
TEST_F(FlippingRatioFaults, ARatioThatGivesNoMagneticAmplitudeIsNoObservationOfOne) {
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const std::string outputs = "   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0";
    const std::string with_fou6 = "   0   0   1   0   0   0   0   0   0   0   0   0   0   2   6   0   0";
    const std::string along_field = "   1   0   1   1.00000   0.00568   1  0.0000  0.0000  0.0000  0.0000  0.0000";
    const fs::path shipped = end_to_end::example_folder(dir, "shipped", flip);
    const fs::path added = end_to_end::example_folder(dir, "added", flip);
    for (const fs::path& d : {shipped, added}) end_to_end::replace_in(d / "ni_flip.pcr", outputs, with_fou6);
    end_to_end::replace_in(added / "ni_flip.int", row_101, along_field + "\n" + row_101);
    for (const fs::path& d : {shipped, added}) {
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"ni_flip"});
        ASSERT_EQ(o.status, 0) << console_text(o);
    }
    auto lines_of = [](const fs::path& f) { return krsl_test::lines_of(krsl_test::slurp(f)); };
    auto count = [](const std::vector<std::string>& lines, const std::string& begin, const std::string& holds) {
        int n = 0;
        for (const std::string& l : lines)
            if (l.rfind(begin, 0) == 0 && l.find(holds) != std::string::npos) ++n;
        return n;
    };
    const std::vector<std::string> out = lines_of(added / "ni_flip.out");
    const std::string row = "   1   0   1   0     1      ";
    EXPECT_EQ(count(out, row + "1.0000", "  0.00000       0.00000       0.00000       0.00000  no amplitude"), 1);
    EXPECT_EQ(count(out, row + "0.9291", "no amplitude"), 0);
    EXPECT_TRUE(end_to_end::says(out, " => 1 flipping ratio gives no magnetic amplitude (q^2 = 0, F_N = 0, or a ratio "
                                      "that no amplitude gives): its Mag(Obs) and Sig(Mag), marked 'no "
                                      "amplitude', are no observation, left out of R_Mag and of the Fourier and "
                                      "maximum-entropy records"));
    EXPECT_FALSE(end_to_end::says(lines_of(shipped / "ni_flip.out"), " => 1 flipping ratio gives no magnetic amplitude"));
    const std::vector<std::string> hkl = lines_of(added / "ni_flip.hkl");
    EXPECT_EQ(count(hkl, "   1   0   1     1      1.0000", "  0.00000       0.00000  no amplitude"), 1);
    // The records of the amplitudes: those of the shipped ratios, the same
    // in both runs, and the count of the maximum-entropy header with them.
    for (const char* f : {"ni_flip.msf", "ni_flip_dys_01.mem"})
        EXPECT_EQ(lines_of(added / f), lines_of(shipped / f)) << f;
    EXPECT_EQ(count(lines_of(added / "ni_flip.msf"), "   1   0   1", ""), 1);
    // R_Mag is that of the ratios that give an amplitude.
    const std::string r_mag = " =>    R_Mag-factor      = 100 x";
    auto r_mag_line = [&](const std::vector<std::string>& lines) {
        for (const std::string& l : lines)
            if (l.rfind(r_mag, 0) == 0) return l;
        return std::string();
    };
    EXPECT_FALSE(r_mag_line(out).empty());
    EXPECT_EQ(r_mag_line(out), r_mag_line(lines_of(shipped / "ni_flip.out")));
}
