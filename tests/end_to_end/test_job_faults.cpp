// Shipped examples with one hostile change each, in the COMMANDS block, the
// peak shape, the annealing and limit lines, the bond-valence species and
// the range of a single-crystal calculation: each change is refused at its
// line, or named on the console, and a run whose asked-for result is not
// there ends with a failure status.  (Each of them was taken in silence: a
// misspelt layer command left the broadening off, LAYER_C -2 gave negative
// multipliers, NumTemps 0 ran no temperature, a missing bond-valence pair
// wrote no sums, a calculation without its range wrote no reflection, all
// with status 0.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"

namespace {

namespace fs = std::filesystem;

struct job_case {
    const char* name;
    std::vector<std::string> files; // copied from the examples (a folder/file keeps its file name)
    std::vector<std::string> args;  // the code and the data file of the run
    const char* control;            // the control file changed
    const char* from;               // its text replaced (the first occurrence) ...
    const char* to;                 // ... by this one
    int status;
    // Console lines that must occur; "@" stands for "<control>, line <n>:",
    // n the line that holds the text `to`.
    std::vector<std::string> said;
    std::vector<std::string> not_said;
    const char* missing_output = nullptr; // a result file the run may not write
    const char* listing = nullptr;        // the listing, which must hold ...
    const char* listed = nullptr;         // ... this text
    const char* from2 = nullptr;          // a second text of the control file replaced ...
    const char* to2 = nullptr;            // ... by this one
};

class JobFaults : public krsl_test::folder_test {
protected:
    // The line (from 1) of the control file that holds the text.
    static int line_holding(const fs::path& file, const std::string& text) {
        const std::string first = text.substr(0, text.find('\n'));
        const std::vector<std::string> lines = krsl_test::lines_of(krsl_test::slurp(file));
        for (std::size_t k = 0; k < lines.size(); ++k)
            if (lines[k].find(first) != std::string::npos) return static_cast<int>(k) + 1;
        return 0;
    }
    static std::string console(const krsl_test::program_outcome& o) {
        std::string s;
        for (const auto& l : o.console) s += l + "\n";
        return s;
    }
    static bool has(const krsl_test::program_outcome& o, const std::string& text) {
        for (const auto& l : o.console)
            if (l.find(text) != std::string::npos) return true;
        return end_to_end::says(o.console, text);
    }
    void run_case(const job_case& c) {
        SCOPED_TRACE(c.name);
        // (a name "fixture:F" is the file F of the tests' fixtures)
        const fs::path folder = end_to_end::example_folder(dir, c.name, c.files);
        const fs::path control = folder / c.control;
        end_to_end::replace_in(control, c.from, c.to);
        if (c.from2 != nullptr) end_to_end::replace_in(control, c.from2, c.to2);
        const int line = line_holding(control, c.to);
        ASSERT_GT(line, 0);
        const auto o = krsl_test::run_program(QUELMARK_EXE, folder, c.args);
        EXPECT_EQ(o.status, c.status) << console(o);
        for (std::string s : c.said) {
            if (const auto at = s.find('@'); at != std::string::npos)
                s.replace(at, 1, std::string(c.control) + ", line " + std::to_string(line) + ":");
            EXPECT_TRUE(has(o, s)) << s << "\n" << console(o);
        }
        for (const std::string& s : c.not_said) EXPECT_FALSE(has(o, s)) << s << "\n" << console(o);
        if (c.missing_output) {
            EXPECT_FALSE(fs::exists(folder / c.missing_output)) << c.missing_output;
        }
        if (c.listing) {
            EXPECT_NE(krsl_test::slurp(folder / c.listing).find(c.listed), std::string::npos) << c.listed;
        }
    }
};

const std::vector<std::string> layer_files = {"layer_nio2.pcr", "layer_nio2.xy"};
const std::vector<std::string> layer_args = {"layer_nio2", "layer_nio2.xy"};
const char* const refused_command =
    " is not a command of the COMMANDS block (CONTENT, NN_GRID, GENERATE_NEW_IRF, REFERENCE_CELL, LAYER_A, LAYER_B,";

// The COMMANDS block: a misspelt command is refused at its line (it was
// stored and read by no stage: the layer broadening off, chi-square 28
// against 1.04); an order of the supercell below 1 is refused; one above
// every 00l index is named; a block of valid commands of every stage,
// comments and lower case is taken.
TEST_F(JobFaults, CommandsBlock) {
    const job_case cases[] = {
        {"misspelt", layer_files, layer_args, "layer_nio2.pcr", "LAYER_C 1\n", "LAYRE_C 1\n", 1,
         {"@ the command LAYRE_C of phase 1" + std::string(refused_command),
          " Unknown command in the COMMANDS block of Phase:   1"},
         {"Normal end"},
         "layer_nio2.prf"},
        {"no such axis", layer_files, layer_args, "layer_nio2.pcr", "LAYER_C 1\n", "LAYER_D 1\n", 1,
         {"@ the command LAYER_D of phase 1" + std::string(refused_command)},
         {"Normal end"},
         "layer_nio2.prf"},
        {"negative order", layer_files, layer_args, "layer_nio2.pcr", "LAYER_C 1\n", "LAYER_C -2\n", 1,
         {"@ LAYER_C -2 in the command line of phase 1: the order of the supercell is 1 or more"},
         {"Normal end"},
         "layer_nio2.prf"},
        {"zero order", layer_files, layer_args, "layer_nio2.pcr", "LAYER_C 1\n", "LAYER_C 0\n", 1,
         {"@ LAYER_C 0 in the command line of phase 1: the order of the supercell is 1 or more"},
         {},
         "layer_nio2.prf"},
        {"order above every 00l", layer_files, layer_args, "layer_nio2.pcr", "LAYER_C 1\n", "LAYER_C 1000\n", 0,
         {" => LAYER_C 1000 of phase 1 leaves no 00l reflection in pattern 1 (the largest l there is "},
         {}},
        {"valid commands", layer_files, layer_args, "layer_nio2.pcr", "LAYER_C 1\n",
         "layer_c 1\n! a comment line\n# another\nDLIM 1 0.8\nvary scale\nFIX xyz\nFIX_SPC O\nMDLI 1 0.8\n"
         "PEQU_pat uu\nMFIX Bover_ph1_pat1\nEFF_MOMENT\nStacking along c: SAVE_MAG_STRF\n",
         0,
         {"Normal end"},
         {"Unknown command"}},
    };
    for (const job_case& c : cases) run_case(c);
}

// A pseudo-Voigt Shape1 of 99999 on a superspace phase is finite in every
// number and gave chi-square 5e10, "Normal end" and status 0: the mixing
// outside 0..1 is named at its cycle, and the negative pattern ends the run
// with a failure status.
TEST_F(JobFaults, PeakShapeOutsideItsRange) {
    const job_case c{"shape", {"fe_modulated.pcr", "fe_modulated.xy"}, {"fe_modulated", "fe_modulated.xy"},
                     "fe_modulated.pcr", "  3000.0       0.00000", "  3000.0       99999.0", 1,
                     {" => W A R N I N G: at cycle 1 the pseudo-Voigt mixing eta = ",
                      "is outside 0..1: Shape1 = 99999.0 has left its physical range",
                      "negative beyond half its highest value",
                      // (the first point of the least value, and the highest)
                      "at point 188 (19.3500) is -0.113201E+13, negative beyond half its highest value 0.288683E+12",
                      " => No physical result: the calculated pattern is negative; check the peak-shape parameters"},
                     {"Normal end"},
                     nullptr,
                     "fe_modulated.out",
                     "(reflection    0   0   1 at 19.3431) is outside 0..1: Shape1 = 99999.0 has left its physical range"};
    run_case(c);
}

// The Shape1 of a Pearson VII (Npr 6) is its exponent m, 0.6 or more, not
// a mixing: al2o3.pcr with Npr 6 and m = 2 was warned at cycle 1 that
// " the pseudo-Voigt mixing eta = 2.00000 ... is outside 0..1: Shape1 = 2.00000
// has left its physical range"; it is warned of nothing, and an m refined
// from 5 is warned neither while it is above 0.6.
TEST_F(JobFaults, ThePearsonExponentIsNoMixingOutsideItsRange) {
    struct shape_case {
        const char* name;
        const char* codes; // the codes line of Scale and Shape1
        const char* count; // the number of refined parameters
    };
    const shape_case cases[] = {
        {"m fixed", "     91.00000     0.000     0.000     0.000     0.000     0.000", "   12    !Number of refined parameters"},
        {"m refined", "     91.00000   131.000     0.000     0.000     0.000     0.000", "   13    !Number of refined parameters"},
    };
    for (const shape_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"al2o3.pcr", "al2o3.xy"})
            std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f,
                                       std::filesystem::copy_options::overwrite_existing);
        end_to_end::replace_line(dir / "al2o3.pcr", "   2   0   0 0.0",
                                 std::string("   2   0   0 0.0 0.0 1.0   0   0   0   0   0       611.768   0   6   0"));
        end_to_end::replace_line(dir / "al2o3.pcr", "  0.0055000    0.40000",
                                 std::string("  0.0055000    2.00000   0.00000   0.00000   0.00000   0.00000       0"));
        end_to_end::replace_line(dir / "al2o3.pcr", "     91.00000     0.000", std::string(c.codes));
        end_to_end::replace_line(dir / "al2o3.pcr", "   12    !Number", std::string(c.count));
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"al2o3", "al2o3.xy"});
        std::string said;
        for (const std::string& l : o.console) said += l + "\n";
        EXPECT_EQ(o.status, 0) << said;
        EXPECT_NE(said.find("Normal end"), std::string::npos) << said;
        EXPECT_EQ(said.find("pseudo-Voigt mixing"), std::string::npos) << said;
        EXPECT_EQ(krsl_test::slurp(dir / "al2o3.out").find("pseudo-Voigt mixing"), std::string::npos);
    }
}

// The annealing settings: NumTemps 0 ran no temperature; a negative
// NumThCyc or Num_Ref and a limit line with its bounds reversed were
// taken; each is refused at its line.  A
// single-crystal calculation without its range on the cycle line wrote an
// .int without a reflection.
TEST_F(JobFaults, SearchAndCalculationSettings) {
    const std::vector<std::string> anneal = {"anneal_p212121.pcr", "anneal_p212121.int"};
    const job_case cases[] = {
        {"no temperature", anneal, {"anneal_p212121"}, "anneal_p212121.pcr", "      100        2        0",
         "        0        2        0", 1,
         {"@ the first annealing line gives NumTemps = 0; the annealing runs at least one temperature"},
         {}},
        // Negative thermalisation sweeps: the run went on with every mean,
        // deviation and acceptance of a temperature divided by more sweeps
        // than it made, and status 0.
        {"negative thermalisation", anneal, {"anneal_p212121"}, "anneal_p212121.pcr", "      100        2        0",
         "      100       -5        0", 1,
         {"@ the first annealing line gives NumThCyc = -5; the thermalisation sweeps are 0 or more"},
         {}},
        // A negative Num_Ref selected no reflection: the run stopped on a zero
        // denominator of the cost, naming neither the line nor the value.
        {"negative Num_Ref", anneal, {"anneal_p212121"}, "anneal_p212121.pcr", "      40       3       0       1",
         "      40       3     -10       1", 1,
         {"@ the second annealing line gives Num_Ref = -10; the reflections of the cost are 0 (all) or more"},
         {"zero denominator"}},
        {"reversed bounds", anneal, {"anneal_p212121"}, "anneal_p212121.pcr", "   3      0.0000      1.0000",
         "   3      1.0000      0.0000", 1,
         {"@ the limit line 3 of parameter 3 gives the lower bound 1.00000 above the upper bound 0.00000: the "
          "lower bound comes first"},
         {}},
        // Bounds whose range overflows: the draws of the start were Inf.
        {"range beyond a real", anneal, {"anneal_p212121"}, "anneal_p212121.pcr", "   3      0.0000      1.0000",
         "   3     -3e38        3e38  ", 1,
         {"@ the limit line 3 of parameter 3 gives the bounds -0.300000E+39 and 0.300000E+39, a range beyond the "
          "range of a real"},
         {}},
        // The temperatures of the search were Inf (T_ini / Anneal), or the
        // specific heat of every one of them (T_ini^2 of 0).
        {"first temperature beyond a real", anneal, {"anneal_p212121"}, "anneal_p212121.pcr", " 20.00000   0.9000",
         " 3.4e38     0.9000", 1,
         {"@ the first annealing line gives T_ini = 0.340000E+39 with Anneal = 0.900000: T_ini / Anneal, from which "
          "the first temperature is formed, is beyond the range of a real"},
         {}},
        {"temperature below a real's square", anneal, {"anneal_p212121"}, "anneal_p212121.pcr", " 20.00000   0.9000",
         " 1e-30      0.9000", 1,
         {"@ the first annealing line gives T_ini = 0.100000E-29: the square of the temperature, by which its "
          "specific heat is divided, is below the range of a real (T_ini must be above 1.0842E-19)"},
         {}},
        {"calculation without range", {"pbso4_sx_sim.pcr"}, {"pbso4_sx_sim"}, "pbso4_sx_sim.pcr",
         "  1  0.05  1.00  1.00  1.00  1.00   2.0  0.02  60.0  0  0", "  1  0.05  1.00  1.00  1.00  1.00", 1,
         {"@ the cycle line gives Thmin = 0.00000 and Thmax = 0.00000: a single-crystal calculation (Cry = 4) "
          "takes its reflections between Thmin and Thmax, Thmax above Thmin"},
         {},
         "pbso4_sx_sim.int"},
        // A simulated pattern in 2theta beyond the back-scattering direction:
        // its points went on to 200 degrees.
        {"simulation beyond 180 degrees", {"si_sim.pcr"}, {"si_sim"}, "si_sim.pcr", "  10.0000   0.050000   150.0000",
         "  10.0000   0.050000   200.0000", 1,
         {"@ the cycle line gives Thmax = 200.000: the range of a simulated pattern is one of scattering angles "
          "2theta, which end at 180 degrees (Thmax at most 180)"},
         {}},
        // An electron pattern (Job 4) is refined against its data, whose file
        // gives the points: a Thmax beyond 180 on its cycle line was refused
        // as the range of a simulated pattern.
        {"electron refinement beyond 180 degrees", {"al2o3.pcr", "al2o3.xy"}, {"al2o3", "al2o3.xy"}, "al2o3.pcr",
         " 12  0.10  1.00  1.00  1.00  1.00     20.0000   0.020000   120.0000",
         "  0  0.10  1.00  1.00  1.00  1.00     20.0000   0.020000   200.0000", 0, {" => END"},
         {"the range of a simulated pattern"}, nullptr, "al2o3.out", "2Thmax:     120.000000",
         "   0   5   1   0   0   0   0   0   1", "   4   5   1   0   0   0   0   0   1"},
        // Job -4 is a calculation of an electron pattern, laid at the
        // points of its range as Job 2 is: its range went to 200 degrees,
        // and a Step of 0 stopped the run once its points were laid, with
        // a message that named no line.
        {"electron calculation beyond 180 degrees", {"si_sim.pcr"}, {"si_sim"}, "si_sim.pcr",
         "  10.0000   0.050000   150.0000", "  10.0000   0.050000   200.0000", 1,
         {"@ the cycle line gives Thmax = 200.000: the range of a simulated pattern is one of scattering angles "
          "2theta, which end at 180 degrees (Thmax at most 180)"},
         {}, nullptr, nullptr, nullptr, "   3   5   1   0   0", "  -4   5   1   0   0"},
        {"electron calculation without a step", {"si_sim.pcr"}, {"si_sim"}, "si_sim.pcr",
         "  10.0000   0.050000   150.0000", "  10.0000   0.000000   150.0000", 1,
         {"@ the cycle line gives Thmin = 10.0000, Step = 0.00000, Thmax = 150.000: a simulated pattern is calculated "
          "at the points from Thmin to Thmax by Step, and these give none"},
         {"give no points"}, nullptr, nullptr, nullptr, "   3   5   1   0   0", "  -4   5   1   0   0"},
        // A time-of-flight calibration without Dtt1 and Dtt2: the listing
        // gave "dmax:Infinity" and the run ended on no reflection found.
        {"time of flight without calibration", {"mgo_tof.pcr", "mgo_tof.xy"}, {"mgo_tof", "mgo_tof.xy"}, "mgo_tof.pcr",
         "   11.00  7000.00000    0.00", "   11.00     0.00000    0.00", 1,
         {"@ the calibration of pattern 1 (Dtt1 = 0.00000, Dtt2 = 0.00000) gives no finite d: Dtt1 "
          "or Dtt2 must be above 0"},
         {"NO REFLECTIONS FOUND"}},
        // The same calibration for a modulated phase, whose list the
        // superspace generator makes: "dmax:Infinity" and no reflection.
        {"superspace time of flight without calibration", {"fe_modulated_tof.pcr", "fe_modulated_tof.xy"},
         {"fe_modulated_tof", "fe_modulated_tof.xy"}, "fe_modulated_tof.pcr",
         "    0.00  7000.00000    0.00     0.00000", "    0.00     0.00000    0.00     0.00000", 1,
         {"@ the calibration of pattern 1 (Dtt1 = 0.00000, Dtt2 = 0.00000) gives no finite d: Dtt1 "
          "or Dtt2 must be above 0"},
         {"NO REFLECTIONS FOUND"}},
        // The two moderator regions of profile 10 take d from Dtt1 and from
        // the thermal Dtt1t; Dtt2 is no term of theirs.  Without Dtt1 the
        // refusal advised "Dtt1 or Dtt2 must be above 0", which a Dtt2 of
        // 3500 already was; a Dtt1t of 0 was refused at the line of Dtt1.
        {"profile 10 without Dtt1", {"fixture:tof_profile10/mgo_tof10.pcr", "mgo_tof.xy"}, {"mgo_tof10", "mgo_tof.xy"},
         "mgo_tof10.pcr", "   11.00  7000.00000    0.00     0.00000", "   11.00     0.00000    0.00  3500.00000", 1,
         {"@ the calibration of pattern 1 (Dtt1 = 0.00000, Dtt1t = 7000.00) gives no finite d: profile 10 needs "
          "Dtt1 and Dtt1t above 0"},
         {"Dtt1 or Dtt2 must be above 0", "NO REFLECTIONS FOUND"}},
        {"profile 10 without Dtt1t", {"fixture:tof_profile10/mgo_tof10.pcr", "mgo_tof.xy"}, {"mgo_tof10", "mgo_tof.xy"},
         "mgo_tof10.pcr", "     0.00000  7000.00000     0.00000     0.50000", "     0.00000     0.00000     0.00000     0.50000",
         1,
         {"@ the calibration of pattern 1 (Dtt1 = 7000.00, Dtt1t = 0.00000) gives no finite d: profile 10 needs "
          "Dtt1 and Dtt1t above 0"},
         {"Dtt1 or Dtt2 must be above 0", "NO REFLECTIONS FOUND"}},
        // A list of a single-crystal calculation that reaches its room ends
        // there, the reflections after it in the generator's order left
        // out: 12499 of the 28504 of the range for a cell ten times that of
        // PbSO4 in a and b, unsaid.  The list is kept, and said to be full.
        {"calculation list full", {"pbso4_sx_sim.pcr"}, {"pbso4_sx_sim"}, "pbso4_sx_sim.pcr", "   8.480000   5.398000",
         "  84.800000  53.980000", 0,
         {"WARNING: The reflection list of phase 1 is full at 12499 reflections, the room MaxREFLX leaves it: the "
          "others between sinTheta/Lambda 0.0208 and 0.5952 (Thmin to Thmax of the cycle line) are not calculated; "
          "narrow the range or raise MaxREFLX in quelmark.dim"},
         {}, nullptr, "pbso4_sx_sim.out", "WARNING: The reflection list of phase 1 is full at 12499 reflections"},
        // Reflections of the range with an index beyond what the reflection
        // code holds (-128..127) were left out of the list unsaid: a c axis
        // twenty times PbSO4's in a single-crystal calculation, and one of
        // twenty times corundum's in a powder calculation (NCY 0), both with
        // status 0.  The lists are kept, and the reflections left out said.
        {"calculation indices beyond the code", {"pbso4_sx_sim.pcr"}, {"pbso4_sx_sim"}, "pbso4_sx_sim.pcr",
         "   5.398000   6.959000", "   5.398000 139.180000", 0,
         {"WARNING: 497 reflections of phase 1 in the range of pattern 1 have an index beyond -128..127 (the largest "
          "164), which the reflection code cannot hold: they are left out; narrow the range"},
         {}, nullptr, "pbso4_sx_sim.out", "WARNING: 497 reflections of phase 1 in the range of pattern 1"},
        {"powder indices beyond the code", {"al2o3.pcr", "al2o3.xy"}, {"al2o3", "al2o3.xy"}, "al2o3.pcr",
         "   4.758000  12.994000", "   4.758000 259.880000", 0,
         {"WARNING: 420 reflections of phase 1 in the range of pattern 1 have an index beyond -128..127 (the largest "
          "306), which the reflection code cannot hold: they are left out; narrow the range"},
         {}, nullptr, "al2o3.out", "WARNING: 420 reflections of phase 1 in the range of pattern 1", "\n 12  0.10",
         "\n  0  0.10"},
        // The same for the list of a modulated phase, which the superspace
        // generator makes (it left them out unsaid as well): a c axis fifty
        // times that of fe_modulated.pcr.
        {"superspace indices beyond the code", {"fe_modulated.pcr", "fe_modulated.xy"},
         {"fe_modulated", "fe_modulated.xy"}, "fe_modulated.pcr", "   4.000000   4.500000   5.000000",
         "   4.000000   4.500000 250.000000", 0,
         {"WARNING: 2596 reflections of phase 1 in the range of pattern 1 have an index beyond -128..127 (the "
          "largest 200), which the reflection code cannot hold: they are left out; narrow the range"},
         {}, nullptr, "fe_modulated.out", "WARNING: 2596 reflections of phase 1 in the range of pattern 1",
         "\n  8  0.10", "\n  0  0.10"},
        // The order of the supercell of a layer phase drops a reflection
        // along the stacking whatever its index: those beyond the code that
        // it drops were counted among the left out (1563, the largest 407,
        // here, where 274 of them are 00l with l no multiple of 50).
        {"layer indices beyond the code", layer_files, layer_args, "layer_nio2.pcr", "LAYER_C 1", "LAYER_C 50", 0,
         {"WARNING: 1289 reflections of phase 1 in the range of pattern 1 have an index beyond -128..127 (the "
          "largest 400), which the reflection code cannot hold: they are left out; narrow the range"},
         {}, nullptr, "layer_nio2.out", "WARNING: 1289 reflections of phase 1 in the range of pattern 1",
         "   3.010000   3.010000   6.520000", "   3.010000   3.010000 326.000000"},
        // A record beyond the code of a phase with a propagation vector
        // leaves out its satellites in the range, not itself: here the
        // satellites (h, k, l + 1/2) of k = (0 0 1/2), of which 865 lie in
        // the range with every progenitor beyond the code (871 progenitors
        // were counted).
        {"satellites beyond the code", {"fe_afm.pcr", "fe_afm.xy"}, {"fe_afm", "fe_afm.xy"}, "fe_afm.pcr",
         "   4.000000   4.500000   5.000000  90.000000", "   4.000000   4.500000 250.000000  90.000000", 0,
         {"WARNING: 865 reflections of phase 1 in the range of pattern 1 have an index beyond -128..127 (the "
          "largest 200), which the reflection code cannot hold: they are left out; narrow the range"},
         {}, nullptr, "fe_afm.out", "WARNING: 865 reflections of phase 1 in the range of pattern 1", "\n  8  0.10",
         "\n  0  0.10"},
        // A range that holds no reflection of the phase.
        {"calculation range without reflections", {"pbso4_sx_sim.pcr"}, {"pbso4_sx_sim"}, "pbso4_sx_sim.pcr",
         "  1  0.05  1.00  1.00  1.00  1.00   2.0  0.02  60.0  0  0",
         "  1  0.05  1.00  1.00  1.00  1.00   2.0  0.02   2.5  0  0", 1,
         {"No reflection of phase 1 between sinTheta/Lambda 0.0208 and 0.0260 (Thmin to Thmax of the cycle line): "
          "widen the range"},
         {},
         "pbso4_sx_sim.int"},
    };
    for (const job_case& c : cases) run_case(c);
}

// A search without a limits line has no parameter: Nre = 0, in either
// layout of the job lines, and a negative Nre, which reads no limits line,
// stop at the set-up naming the line that gives Nre.  (A negative Nre ran
// the Monte Carlo search on no parameter, ranking identical configurations
// with status 0, and stopped the annealing with "Nre = 0" at the pattern's
// job line.)
TEST_F(JobFaults, SearchesWithoutLimitsLinesStopAtTheLineOfNre) {
    const std::vector<std::string> mc = {"mc_p212121.pcr", "mc_p212121.int"};
    const std::vector<std::string> anneal = {"anneal_p212121.pcr", "anneal_p212121.int"};
    const std::vector<std::string> multi = {"fixture:search_without_limits/mc_multi.pcr", "sx_two_phases.int"};
    const char* const no_parameter = " has no parameter (give one limits line per parameter searched";
    const char* const mc_limits = "   1      0.0000      1.0000      0.0000   0  X_Ni\n"
                                  "   2      0.0000      1.0000      0.0000   0  Y_Ni\n"
                                  "   3      0.0000      1.0000      0.0000   0  Z_Ni\n";
    std::string sa_limits;
    int number = 0;
    for (const char* name : {"X_Fe", "Y_Fe", "Z_Fe", "X_S", "Y_S", "Z_S", "X_O", "Y_O", "Z_O"})
        sa_limits += "   " + std::to_string(++number) + "      0.0000      1.0000      0.1000   1  " + name + "\n";
    const job_case cases[] = {
        {"negative Nre, Monte Carlo", mc, {"mc_p212121"}, "mc_p212121.pcr", "   0   0   3   2   0   0   0   0",
         "   0   0  -3   2   0   0   0   0", 1,
         {"@ the job line gives Nre = -3: the Monte Carlo search" + std::string(no_parameter),
          " => Montecarlo search for 0 parameters???"},
         {"RF2-Factor for the best"}, nullptr, "mc_p212121.out", "gives Nre = -3", mc_limits, ""},
        {"negative Nre, annealing", anneal, {"anneal_p212121"}, "anneal_p212121.pcr", "   0   0   9   3   0   0   0   0",
         "   0   0  -9   3   0   0   0   0", 1,
         {"@ the job line gives Nre = -9: the simulated annealing" + std::string(no_parameter),
          " => Simulated Annealing for 0 parameters???"},
         {"gives Nre = 0"}, nullptr, nullptr, nullptr, sa_limits.c_str(), ""},
        {"Nre 0, multi-pattern layout", multi, {"mc_multi"}, "mc_multi.pcr", "   2   0   0   0   2   0   0",
         "   2   0   0   0   2   0   0", 1,
         {"@ the global job line gives Nre = 0: the Monte Carlo search" + std::string(no_parameter),
          " => Montecarlo search for 0 parameters???"},
         {}, nullptr, "mc_multi.out", "line 5: the global job line gives Nre = 0"},
        {"negative Nre, multi-pattern layout", multi, {"mc_multi"}, "mc_multi.pcr", "   2   0   0   0   2   0   0",
         "   2   0   0  -2   2   0   0", 1,
         {"@ the global job line gives Nre = -2: the Monte Carlo search" + std::string(no_parameter),
          " => Montecarlo search for 0 parameters???"},
         {"RF2-Factor for the best"}},
    };
    for (const job_case& c : cases) run_case(c);
}

// A bond-valence pair that the tables do not hold was named only inside
// the .dis file; the console now names the pair and what it needs, and the
// run's status says that the asked-for sums were not written.
TEST_F(JobFaults, BondValencePairMissingFromTheTables) {
    const job_case c{"bvs", {"al2o3_bvs/al2o3.pcr", "al2o3.xy"}, {"al2o3", "al2o3.xy"}, "al2o3.pcr", "Al+3\n",
                     "Ga+3\n", 1,
                     {" => The bond-valence sums of phase 1 (al2o3_1_sum.bvs) are not written:",
                      " => The tables hold no bond-valence parameters for the pair GA+3-O-2: a pair needs its "
                      "cation, its anion, d0 and b"},
                     {},
                     "al2o3_1_sum.bvs"};
    run_case(c);
}

// Integer items at the ends of the ints, which the program negated or
// added to (undefined: the sanitizer build stopped at each), and a count
// of mode lines beyond the file, for which the reader made its table
// before reading them (85 GB asked for): the least int is refused at its
// line wherever the control file gives an integer, the count is believed
// only as far as its lines go, and the largest int as a phase's
// contribution flag (which overflowed a sum) is refused at its line, as
// any flag but 0 and 1 is (the phase's lines were read for it, its codes
// left it out).
TEST_F(JobFaults, IntegersAtTheEndsOfTheIntsAndCountsBeyondTheirLines) {
    const std::vector<std::string> al2o3 = {"al2o3.pcr", "al2o3.xy"};
    const std::vector<std::string> modulated = {"fe_modulated.pcr", "fe_modulated.xy"};
    const std::vector<std::string> modes = {"polar_modes.pcr", "polar_modes.xy"};
    const char* const range = ": an integer lies within -2147483647 and 2147483647";
    const job_case cases[] = {
        {"least int as an output flag", al2o3, {"al2o3", "al2o3.xy"}, "al2o3.pcr",
         "   0   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   0",
         "   0   0   1   0   0   0   0   0   0   1  10   1   0   0   -2147483648   0   0", 1,
         {"@ the output-flag line gives -2147483648" + std::string(range)},
         {"Normal end"}},
        {"least int in a modulated atom", modulated, {"fe_modulated", "fe_modulated.xy"}, "fe_modulated.pcr",
         "0.40000  1.00000   1   0", "0.40000  1.00000   -2147483648   0", 1,
         {"@ the atom line of modulated atom 1 of phase 1 gives -2147483648" + std::string(range)},
         {"Normal end"}},
        {"least int as a q-coefficient", modulated, {"fe_modulated", "fe_modulated.xy"}, "fe_modulated.pcr",
         "Q_COEFF\n 1\n", "Q_COEFF\n -2147483648\n", 1,
         {" The q-coefficients of set 1 do not read",
          "fe_modulated.pcr, line 37: text line 6 of the group block of phase 1"},
         {"Normal end"}},
        {"least int as a selector of amplitudes", modes, {"polar_modes", "polar_modes.xy"}, "polar_modes.pcr",
         "A_MODES    2     1 1", "A_MODES    2     1 -2147483648", 1,
         {" Error reading the selection of the amplitudes: -2147483648", "@ A_MODES line of phase 1"},
         {"Normal end"}},
        {"mode lines counted beyond the file", modes, {"polar_modes", "polar_modes.xy"}, "polar_modes.pcr",
         "V_MODES    3", "V_MODES    2147483647", 1,
         {"error in the displacive mode line 4 of phase 1",
          " Is the number of given polarisation vectors correct? Reading pol.vec. #      4"},
         {"Normal end", "memory"}},
        // The first flag of the global line, which tells it from a title.
        {"least int opening the global output-flag line", {"sx_two_phases.pcr", "sx_two_phases.int"},
         {"sx_two_phases"}, "sx_two_phases.pcr", "!Mat Pcr NLI Rpa Sym Sho\n   0   0   0   1   0   0\n",
         "!Mat Pcr NLI Rpa Sym Sho\n   -2147483648   0   0   1   0   0\n", 1,
         {"sx_two_phases.pcr, line 11: the global output-flag line gives -2147483648" + std::string(range)},
         {"Normal end"}},
        {"largest int as a contribution flag", {"sx_two_phases.pcr", "sx_two_phases.int"}, {"sx_two_phases"},
         "sx_two_phases.pcr", "of this phase to the  1 patterns\n 1\n",
         "of this phase to the  1 patterns\n 2147483647\n", 1,
         {"sx_two_phases.pcr, line 27: the line of the contributions to the patterns of phase 1 gives 2147483647 "
          "for pattern 1: a phase contributes to a pattern (1) or not (0)"},
         {"Normal end", "Hole(s) in the Normal Matrix"}},
    };
    for (const job_case& c : cases) run_case(c);
}

// Values that name nothing the run has, which a later step refused with a
// message that named neither the file nor the line (an unknown data-file
// format, reflection source, species or space group), or at a step that
// gave a wrong cause (Uni = -1 generated reflections until the list ran
// full: "Too many reflections"), or only at the first calculation (Nor = 5
// with no preferred orientation given, Nor = 3 for time of flight): each is
// now named at the line of the control file that holds it, before the
// step's own stop.
TEST_F(JobFaults, ValuesThatNameNothingAreNamedAtTheirLines) {
    const std::vector<std::string> al2o3 = {"al2o3.pcr", "al2o3.xy"};
    const std::vector<std::string> run = {"al2o3", "al2o3.xy"};
    const char* const job = "   0   5   1   0   0   0   0   0   1   0   0   0   0   0   0   0   0   0   0";
    const job_case cases[] = {
        {"abscissa unit -1", al2o3, run, "al2o3.pcr", job,
         "   0   5   1   0   0   0   0   0   1   0   0   0   0   0   0  -1   0   0   0", 1,
         {"@ the job line gives Uni = -1: the abscissa unit is 0 (2theta), 1 (time of flight), 2 (energy) or 10 "
          "(Laue)"},
         {"Too many reflections", "Normal end"}},
        {"preferred-orientation function 5", al2o3, run, "al2o3.pcr", job,
         "   0   5   1   0   0   0   5   0   1   0   0   0   0   0   0   0   0   0   0", 1,
         {"@ the job line gives Nor = 5: the preferred-orientation functions are Nor = 0 to 3"},
         {"Illegal value of NOR", "Normal end"}},
        {"azimuthal preferred orientation in time of flight", {"mgo_tof.pcr", "mgo_tof.xy"}, {"mgo_tof", "mgo_tof.xy"},
         "mgo_tof.pcr", "  -1   9   1   0   0   0   0   0   0", "  -1   9   1   0   0   0   3   0   0", 1,
         {"@ the job line gives Nor = 3: the preferred-orientation functions of time of flight are Nor = 0 to 2"},
         {"Illegal value of NOR for TOF", "Normal end"}},
        {"data-file format 20", al2o3, run, "al2o3.pcr",
         "   0   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   0",
         "   0   0   1   0   0   0   0   0   0   1  20   1   0   0   0   0   0", 1,
         {"@ the output-flag line of pattern 1 gives Ins = 20: the data-file formats are Ins = 0 to 14, -4, -11 "
          "and -14",
          " Invalid INSTR parameter"},
         {"Normal end"}},
        {"reflection source 7", al2o3, run, "al2o3.pcr", "   2   0   0 0.0 0.0 1.0   0   0   0",
         "   2   0   0 0.0 0.0 1.0   0   7   0", 1,
         {"@ phase 1 gives Irf = 7 in pattern 1: the reflections are generated (0, -1), read from a reflection "
          "file (1, 2, 3, -2, -3) or from an integrated-intensity file (4, -4)",
          " Illegal IRF value"},
         {"Normal end"}},
        {"species not in the tables", al2o3, run, "al2o3.pcr", "Al     AL     0.00000", "Al     O-9    0.00000", 1,
         {" => Scattering coefficients NOT FOUND for * O-9  *",
          "@ atom Al is of the species O-9, which the tables of the radiation do not hold",
          " Some scattering coefficients NOT FOUND"},
         {"Normal end"}},
        // An ion written as chemists write it, the charge before its sign,
        // or a single charge without its number: the message names the
        // spelling of the tables (it said only that they did not hold it).
        {"ion with its charge before the sign", al2o3, run, "al2o3.pcr", "Al     AL     0.00000", "Al     Al3+   0.00000", 1,
         {"@ atom Al is of the species Al3+, which the tables of the radiation do not hold; they write this ion Al+3, "
          "the sign before the charge",
          " Some scattering coefficients NOT FOUND"},
         {"Normal end"}},
        {"anion with its charge before the sign", al2o3, run, "al2o3.pcr", "O      O      0.31000", "O      O2-    0.31000", 1,
         {"@ atom O is of the species O2-, which the tables of the radiation do not hold; they write this ion O-2, "
          "the sign before the charge"},
         {"Normal end"}},
        {"single charge without its number", al2o3, run, "al2o3.pcr", "O      O      0.31000", "O      o-     0.31000", 1,
         {"@ atom O is of the species o-, which the tables of the radiation do not hold; they write this ion O-1, "
          "the sign before the charge"},
         {"Normal end"}},
        {"ion the tables do not hold in either spelling", al2o3, run, "al2o3.pcr", "Al     AL     0.00000",
         "Al     Al5+   0.00000", 1,
         {"@ atom Al is of the species Al5+, which the tables of the radiation do not hold",
          " Some scattering coefficients NOT FOUND"},
         {"Normal end", "they write this ion"}},
        {"space-group symbol of no group", al2o3, run, "al2o3.pcr", "R -3 c                   <--Space",
         "R -1 c                   <--Space", 1,
         {"@ the space-group line of phase 1 gives the symbol R -1 c, which names no space group",
          " Space Group Symbol R -1 c is illegal: reflections cannot be generated!"},
         {"Normal end"}},
    };
    for (const job_case& c : cases) run_case(c);
}

// The same values where they name nothing the run would use: an
// integrated-intensity pattern computes no profile and no position (Nor 5,
// Uni 7) and refines no cell, and an energy-dispersive pattern's preferred
// orientation acts only with Pref1 or Pref2 (Nor 2 without them).  Each runs
// as before.
TEST_F(JobFaults, TheSameValuesWhereTheRunDoesNotUseThem) {
    const std::vector<std::string> sx = {"pbso4_sx.pcr", "pbso4_sx.int"};
    const std::vector<std::string> integrated_beside_powder = {
        "fixture:two_patterns/al2o3_sx.pcr", "fixture:two_patterns/al2o3_sx.int", "al2o3.xy"};
    const char* const sx_job = "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0";
    const job_case cases[] = {
        {"integrated pattern with Nor 5", sx, {"pbso4_sx"}, "pbso4_sx.pcr", sx_job,
         "   1   0   1   0   0   0   5   0   0   0   0   0   0   0   1   0", 0, {"Normal end"}, {"Nor =", "NOR"}},
        {"integrated pattern with Uni 7", sx, {"pbso4_sx"}, "pbso4_sx.pcr", sx_job,
         "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   7", 0, {"Normal end"}, {"Uni ="}},
        {"energy-dispersive pattern with Nor 2 and no preferred orientation", {"si_ed_sim.pcr"}, {"si_ed_sim"},
         "si_ed_sim.pcr", "   2   5   1   0   0   0   0   0   0   0   0   0   0   0   0   2",
         "   2   5   1   0   0   0   2   0   0   0   0   0   0   0   0   2", 0, {}, {"Nor =", "P.Orient", "NORI"},
         nullptr, nullptr, nullptr,
         // (the preferred-orientation line of Nor 2, without axes)
         "     0.00     0.00     0.00     0.00     0.00     0.00\n!  2Th1",
         "     0.00     0.00     0.00     0.00     0.00     0.00\n   0   0\n!  2Th1"},
        // The same with a Pref1 code below 10, which refines nothing.
        {"energy-dispersive pattern with Nor 2 and a code that refines nothing", {"si_ed_sim.pcr"}, {"si_ed_sim"},
         "si_ed_sim.pcr", "   2   5   1   0   0   0   0   0   0   0   0   0   0   0   0   2",
         "   2   5   1   0   0   0   2   0   0   0   0   0   0   0   0   2", 0, {}, {"Nor =", "P.Orient", "NORI"},
         nullptr, nullptr, nullptr,
         "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n     0.00     0.00     0.00     0.00     0.00     "
         "0.00\n!  2Th1",
         "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n     1.00     0.00     0.00     0.00     0.00     "
         "0.00\n   0   0\n!  2Th1"},
        // The cell of a pattern of integrated intensities is not refined: its
        // codes are set to 0.  Those of the powder pattern's cell typed there
        // (to tie the two) were dropped without a word, and the rewritten file
        // gave 0; they are now said at their line, and the run goes on.  As it
        // stands (codes 0) the fixture says nothing.
        {"integrated pattern's cell as it stands", integrated_beside_powder, {"al2o3_sx"}, "al2o3_sx.pcr",
         "COMM Corundum", "COMM Corundum", 0, {"Normal end"}, {"gives codes that are not read"}},
        {"integrated pattern's cell with codes", integrated_beside_powder, {"al2o3_sx"}, "al2o3_sx.pcr",
         "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000\n! x-Lambda/2",
         "   111.00   111.00   121.00     0.00     0.00   111.00\n! x-Lambda/2", 0,
         {"@ WARNING: the cell line (codes) of phase 1 in pattern 2 gives codes that are not read: the cell of a "
          "pattern of integrated intensities is not refined, the run holds it as its line gives it, and the "
          "rewritten file gives the codes 0",
          "Normal end"},
         {}},
    };
    for (const job_case& c : cases) run_case(c);
}

// The same values in the second pattern of the multi-pattern layout (a
// fixture of two patterns of corundum over one data file, which runs to
// its normal end as it stands): each is named at its own line, of its own
// pattern.
TEST_F(JobFaults, ValuesOfTheSecondPatternAreNamedAtTheirLines) {
    const std::vector<std::string> two = {"fixture:two_patterns/al2o3_two.pcr", "al2o3.xy"};
    const std::vector<std::string> run = {"al2o3_two"};
    const char* const job2 = "   0   5   0   0   0   0   1   0   0   0   0   0   0   0  !-> Patt#: 2";
    const job_case cases[] = {
        {"as it stands", two, run, "al2o3_two.pcr", "COMM Corundum", "COMM Corundum", 0,
         {" => Normal end, final calculations and writing..."}, {"Error", "Illegal", "Invalid"}},
        {"abscissa unit -1 of pattern 2", two, run, "al2o3_two.pcr", job2,
         "   0   5   0   0   0   0   1   0   0   0  -1   0   0   0  !-> Patt#: 2", 1,
         {"@ the job line of pattern 2 gives Uni = -1: the abscissa unit is 0 (2theta), 1 (time of flight), 2 "
          "(energy) or 10 (Laue)"},
         {"Normal end"}},
        {"preferred-orientation function 5 of pattern 2", two, run, "al2o3_two.pcr", job2,
         "   0   5   0   0   0   5   1   0   0   0   0   0   0   0  !-> Patt#: 2", 1,
         {"@ the job line of pattern 2 gives Nor = 5: the preferred-orientation functions are Nor = 0 to 3"},
         {"Normal end"}},
        {"data-file format 20 of pattern 2", two, run, "al2o3_two.pcr",
         "   0   0   1   0   0   0   1  10   0   0   0  !-> Patt#: 2",
         "   0   0   1   0   0   0   1  20   0   0   0  !-> Patt#: 2", 1,
         {"@ the output-flag line of pattern 2 gives Ins = 20: the data-file formats are Ins = 0 to 14, -4, -11 "
          "and -14",
          " Invalid INSTR parameter"},
         {"Normal end"}},
        {"reflection source 7 in pattern 2", two, run, "al2o3_two.pcr",
         "   0   5    0      0      0\n! Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  2",
         "   7   5    0      0      0\n! Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  2", 1,
         {"@ phase 1 gives Irf = 7 in pattern 2: the reflections are generated (0, -1), read from a reflection "
          "file (1, 2, 3, -2, -3) or from an integrated-intensity file (4, -4)",
          " Illegal IRF value"},
         {"Normal end"}},
    };
    for (const job_case& c : cases) run_case(c);
}

// Six reflections of MgO for a reflection file of Irf 1 (h k l and the
// multiplicity).
constexpr const char* mgo_reflections =
    "MgO reflections\n h k l m\n 1 1 1 8\n 2 0 0 6\n 2 2 0 12\n 3 1 1 24\n 2 2 2 8\n 4 0 0 6\n";

// The time-of-flight example of MgO in the folder, its calibration without
// a linear term: Dtt1 0 and Dtt2 3500.
void quadratic_tof_example(const fs::path& folder) {
    fs::create_directories(folder);
    for (const char* f : {"mgo_tof.pcr", "mgo_tof.xy"}) fs::copy_file(fs::path(QUELMARK_EXAMPLES) / f, folder / f);
    end_to_end::replace_in(folder / "mgo_tof.pcr", "   11.00  7000.00000    0.00     0.00000",
                           "   11.00     0.00000    0.00  3500.00000");
}

} // namespace

// A time-of-flight calibration without a linear term (Dtt1 0) takes d from
// t = Dtt2 d^2: the range 5000 to 20000 microseconds of Dtt2 = 3500 is d
// from 1.195 to 2.390 A (1.045 with the margin below), where t / Dtt1 gave
// "dmax:Infinity A and dmin:Infinity A" and no reflection.
TEST_F(JobFaults, TimeOfFlightWithoutALinearTermTakesDFromTheQuadraticTerm) {
    const fs::path folder = dir / "quadratic";
    quadratic_tof_example(folder);
    krsl_test::run_program(QUELMARK_EXE, folder, {"mgo_tof", "mgo_tof.xy"});
    const std::string listing = krsl_test::slurp(folder / "mgo_tof.out");
    EXPECT_NE(listing.find(" =>                                    dmax:  2.3905 A   and      dmin:  1.0452 A\n"
                           " => The number of reflections generated is:      6\n"),
              std::string::npos)
        << listing;
    EXPECT_EQ(listing.find("Infinity"), std::string::npos);
}

// The same calibration for a list read from a reflection file (Irf 1): the
// reader took d as t / Dtt1 too, an infinite lowest d, and kept none of the
// file's reflections ("NO REFLECTIONS FOUND"); of the six of MgO, the 111 at
// d = 2.43 A lies beyond the range of d 1.045 to 2.390 A.
TEST_F(JobFaults, TimeOfFlightWithoutALinearTermReadsTheReflectionFile) {
    const fs::path folder = dir / "quadratic_read";
    quadratic_tof_example(folder);
    end_to_end::replace_in(folder / "mgo_tof.pcr", "   2   0   0 0.0 0.0 1.0   0   0   0",
                           "   2   0   0 0.0 0.0 1.0   0   1   0");
    krsl_test::spit(folder / "mgo_tof1.hkl", mgo_reflections);
    const auto o = krsl_test::run_program(QUELMARK_EXE, folder, {"mgo_tof", "mgo_tof.xy"});
    const std::string listing = krsl_test::slurp(folder / "mgo_tof.out");
    EXPECT_NE(listing.find(" => The Number of Reflections read for phase     1 and pattern#   1 is:   5"),
              std::string::npos)
        << listing;
    EXPECT_FALSE(has(o, "NO REFLECTIONS FOUND")) << console(o);
}

// The powder-profile CIF of such a calibration (Rpa -1, a calculation of no
// cycle) gives the d of each point by the same root: its first point, at
// 5000 microseconds, is d = (5000 / 3500)^(1/2) = 1.1952 A, where t / Dtt1
// wrote Infinity in every row of the loop.
TEST_F(JobFaults, TimeOfFlightWithoutALinearTermWritesTheDOfEachPointInTheProfileCif) {
    const fs::path folder = dir / "quadratic_cif";
    quadratic_tof_example(folder);
    end_to_end::replace_in(folder / "mgo_tof.pcr", "   0   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   0",
                           "   0   0   1   0   0   0   0   0   0   1  10  -1   0   0   0   0   0");
    end_to_end::replace_in(folder / "mgo_tof.pcr", " 15  0.10  1.00", "  0  0.10  1.00");
    const auto o = krsl_test::run_program(QUELMARK_EXE, folder, {"mgo_tof", "mgo_tof.xy"});
    ASSERT_EQ(o.status, 0) << console(o);
    const std::string cif = krsl_test::slurp(folder / "mgo_tof_prof.cif");
    EXPECT_NE(cif.find("_pd_proc_d_spacing"), std::string::npos);
    EXPECT_NE(cif.find("\n     1     1.1952    698(27)"), std::string::npos) << cif.substr(0, 8000);
    EXPECT_EQ(cif.find("Infinity"), std::string::npos);
}

// A simulation of one point (Thmin = Thmax = 8600 microseconds) of a list
// read from a file, of the linear calibration Dtt1 = 7000: the range of d
// 1.079 to 1.229 A holds the 222 at d = 1.215 A.  A pattern of one point
// has a density of reflections of 0 (its mean step is 0), which the test of
// the calibration took for a calibration that gives no d, and refused.
TEST_F(JobFaults, ASimulationOfOnePointReadsItsReflectionFile) {
    const fs::path folder = dir / "one_point";
    fs::create_directories(folder);
    fs::copy_file(fs::path(QUELMARK_EXAMPLES) / "mgo_tof.pcr", folder / "mgo_tof.pcr");
    // (a neutron calculation, Job -3; the range of one point; Irf 1)
    const std::pair<const char*, const char*> changes[] = {
        {"  -1   9   1   0   0   0   0   0   0   0   0", "  -3   9   1   0   0   0   0   0   0   0   0"},
        {"   5000.0000     5.0000  20000.0000", "   8600.0000     5.0000   8600.0000"},
        {"   2   0   0 0.0 0.0 1.0   0   0   0", "   2   0   0 0.0 0.0 1.0   0   1   0"},
    };
    for (const auto& [from, to] : changes) end_to_end::replace_in(folder / "mgo_tof.pcr", from, to);
    krsl_test::spit(folder / "mgo_tof1.hkl", mgo_reflections);
    const auto o = krsl_test::run_program(QUELMARK_EXE, folder, {"mgo_tof"});
    EXPECT_EQ(o.status, 0) << console(o);
    EXPECT_NE(krsl_test::slurp(folder / "mgo_tof.out")
                  .find(" => The Number of Reflections read for phase     1 and pattern#   1 is:   1"),
              std::string::npos);
}
