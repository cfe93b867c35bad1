// Flipping ratios of a spherical moment run as a user runs them: the Co2+
// ferromagnet of tests/fixtures/flipping_ratios/co_mpol_flip (an MPOL atom,
// the dipole form factor c0 <j0> + c2 <j2>, species number 0, no extinction
// model), whose ratios tools/gen_co_mpol_flipping_ratios.py made from the
// textbook formulas with seeded noise.  The run ends normally and reaches
// the generating coefficients; with an extinction model the fit, the
// listing, the profile list and the chi-square compare one calculated value.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

// The R-factors a search of the fixture gives (search_with_extinction).
struct search_result {
    float best = -1.0f, rflip = -1.0f;
};

class FlippingRatioDipole : public krsl_test::folder_test {
protected:
    void SetUp() override {
        krsl_test::folder_test::SetUp();
        for (const char* f : {"co_mpol_flip.pcr", "co_mpol_flip.int"})
            std::filesystem::copy_file(std::filesystem::path(KRSL_FIXTURE_DIR) / "flipping_ratios" / f, dir / f);
    }
    // The control file with the first line that begins with `from` replaced.
    void edit_pcr(const std::string& from, const std::string& to) const {
        end_to_end::replace_line(dir / "co_mpol_flip.pcr", from, to);
    }
    krsl_test::program_outcome run() const { return krsl_test::run_program(QUELMARK_EXE, dir, {"co_mpol_flip"}); }
    std::vector<std::string> file(const char* name) const { return krsl_test::lines_of(krsl_test::slurp(dir / name)); }
    static std::string joined(const std::vector<std::string>& lines) {
        std::string s;
        for (const auto& l : lines) s += l + "\n";
        return s;
    }
    // The value after the last '=' of the first line that begins with `head`.
    static float value_after(const std::vector<std::string>& lines, const std::string& head) {
        float v = -1.0f;
        for (const std::string& l : lines)
            if (l.rfind(head, 0) == 0 && krsl_text_records::read_free(l.substr(l.rfind('=') + 1), v) == 0) return v;
        return -1.0f;
    }
    // The rows of the last flipping-ratio listing of the .out: the words of
    // each line after the heading and the column line, up to the first line that does
    // not start with four integers.
    static std::vector<std::vector<std::string>> listing_rows(const std::vector<std::string>& out) {
        std::size_t start = out.size();
        for (std::size_t i = 0; i < out.size(); ++i)
            if (out[i].rfind(" => Flipping Ratios (I+/I-)", 0) == 0) start = i + 2;
        std::vector<std::vector<std::string>> rows;
        for (std::size_t i = start; i < out.size(); ++i) {
            const std::vector<std::string> w = krsl_test::words(out[i]);
            int h = 0, k = 0, l = 0, v = 0;
            if (w.size() < 15 || krsl_text_records::read_free(out[i].substr(0, 16), h, k, l, v) != 0) break;
            rows.push_back(w);
        }
        return rows;
    }
    // The lines of a Monte Carlo search (Cry 2) and of an annealing (Cry 3,
    // with Nscalef as given) of the two coefficients, within limits tight
    // around the generating values.
    static constexpr const char* monte_carlo_block = "! Limits for selected parameters:\n"
                                                     "   1      2.9990      3.0010      0.0000   0  FF1_Co2\n"
                                                     "   2      0.7490      0.7510      0.0000   0  FF2_Co2\n"
                                                     "! Nconfg   Nsolu  Num_Ref  Nscalef\n"
                                                     "   2000       3        0        0\n";
    static std::string annealing_block(int nscalef) {
        return "! Limits for selected parameters (+ steps & BoundCond for Simulated Annealing):\n"
               "   1      2.9990      3.0010      0.0001   1  FF1_Co2\n"
               "   2      0.7490      0.7510      0.0001   1  FF2_Co2\n"
               "!  T_ini    Anneal   Accept  NumTemps NumThCyc InitConf  Seed_Random\n"
               "   5.00000   0.9000  0.00010        3        2        1        12345\n"
               "! NCyclM   Nsolu Num_Ref Nscalef  NAlgor\n"
               "       20       3       0       " +
               std::to_string(nscalef) +
               "       0\n"
               "! ISwap     Var-Real/Imag\n"
               "       0       0\n";
    }
    // The two searches of the coefficients, each with the tolerance of the
    // digits it prints its R-factor with.
    struct search_case {
        const char* name;
        std::string cry, block;
        float tolerance;
    };
    static std::vector<search_case> both_searches() {
        return {{"Monte Carlo", "2", monte_carlo_block, 0.01f}, {"annealing", "3", annealing_block(0), 0.06f}};
    }
    // A search (Cry 2, Monte Carlo, or 3, annealing) of the two form-factor
    // coefficients with the spin-flip extinction in the kernel (Ext-Model 1, E1
    // 500), the search's lines after the last line of the phase: the R-factor
    // of its best configuration, as its listing gives it, and the final RFlip
    // at the same values.
    search_result search_with_extinction(const std::string& cry, const std::string& block) {
        edit_pcr("  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000   0",
                   "500.0000  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000   1");
        edit_pcr("   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0",
                   "   1   0   1   0   0   0   0   0   0   0   0   0   0   2   " + cry + "   0   0   0   0");
        krsl_test::spit(dir / "co_mpol_flip.pcr", krsl_test::slurp(dir / "co_mpol_flip.pcr") + block);
        search_result r;
        const krsl_test::program_outcome o = run();
        EXPECT_EQ(o.status, 0) << joined(o.console);
        const std::vector<std::string> out = file("co_mpol_flip.out");
        // " Sol#: 1 RF2=  12.494 :: " or " Sol#: 1 <R-factor(Flip):   20.9     :: "
        for (const std::string& l : out) {
            if (l.rfind(" Sol#: 1 ", 0) != 0) continue;
            const std::size_t at = l.find_first_of("=:", 9);
            if (at != std::string::npos) {
                EXPECT_EQ(krsl_text_records::read_free(l.substr(at + 1), r.best), 0) << l;
            }
        }
        r.rflip = value_after(out, " =>    RFlip-factor");
        return r;
    }
};

// The Co atom's species number 0 needs no density description (a radial
// expansion has none); without an extinction model every factor is 1; the
// two coefficients reach the generating 3.00 and 0.75 within three standard
// deviations, with a chi-square near 1.
TEST_F(FlippingRatioDipole, SphericalMomentWithoutExtinctionReachesTheGeneratingValues) {
    const krsl_test::program_outcome o = run();
    ASSERT_EQ(o.status, 0) << joined(o.console);
    const auto out = file("co_mpol_flip.out");
    end_to_end::expect_generating_values(out, {{"FF1_Co2", 3.00}, {"FF2_Co2", 0.75}});
    const auto sum = file("co_mpol_flip.sum");
    const float chi2 = value_after(sum, " =>    Chi2(I+/I-)");
    EXPECT_GT(chi2, 0.6f);
    EXPECT_LT(chi2, 1.4f);
    const float rflip = value_after(sum, " =>    RFlip-factor");
    EXPECT_GT(rflip, 0.0f);
    EXPECT_LT(rflip, 1.0f);
    // Every reflection listed with the factors 1 (Yp, Ym, Ypm: the 13th to
    // 15th words) and its calculated ratio.
    const auto rows = listing_rows(out);
    ASSERT_EQ(rows.size(), 211u);
    for (const auto& w : rows) {
        for (std::size_t c = 12; c <= 14; ++c) EXPECT_EQ(w[c], "1.0000") << joined({w.begin(), w.end()});
        EXPECT_NE(w[6], "0.0000");
    }
}

// With the isotropic extinction model at a fixed E1 the spin-flip factor y3
// of every reflection with 0 < q^2 < 1 is below 1: the chi-square of the
// summary is the mean square of the Dif/sig column of the listing, and every
// row of the profile list gives its difference over sigma from its own
// observed and calculated ratios.
TEST_F(FlippingRatioDipole, FitListingProfileListAndChiSquareCompareOneCalculatedValue) {
    edit_pcr("  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000   0",
             "500.0000  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000   1");
    edit_pcr("   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0",
             "   0   0   1   0   0   0   0   0   0   1   0   0   0   0   0   0   0");
    const krsl_test::program_outcome o = run();
    ASSERT_EQ(o.status, 0) << joined(o.console);
    const auto rows = listing_rows(file("co_mpol_flip.out"));
    ASSERT_EQ(rows.size(), 211u);
    double sum_ds2 = 0.0;
    int below_one = 0;
    for (const auto& w : rows) {
        float ds = 0.0f, ypm = 0.0f;
        ASSERT_EQ(krsl_text_records::read_free(w[7], ds), 0) << w[7];
        ASSERT_EQ(krsl_text_records::read_free(w[14], ypm), 0) << w[14];
        sum_ds2 += static_cast<double>(ds) * ds;
        if (ypm < 0.999f) ++below_one;
    }
    EXPECT_GT(below_one, 20); // the spin-flip factor matters
    const float chi2 = value_after(file("co_mpol_flip.sum"), " =>    Chi2(I+/I-)");
    const double listed = sum_ds2 / (211 - 2);
    EXPECT_NEAR(chi2, listed, 2.0e-3 * listed + 1.0e-3);
    // The profile list: sin(theta)/lambda, observed, calculated, sigma, Dif/sig.
    const auto prf = file("co_mpol_flip.prf");
    int checked = 0;
    for (const std::string& l : prf) {
        float stl = 0, obs = 0, cal = 0, sig = 0, ds = 0;
        if (krsl_text_records::read_free(l, stl, obs, cal, sig, ds) != 0 || !(sig > 0.0f)) continue;
        ++checked;
        EXPECT_NEAR(ds, (obs - cal) / sig, 2.0e-3 * std::fabs(ds) + 0.02) << l;
    }
    EXPECT_EQ(checked, 211);
}

// The Monte Carlo search costs a flipping-ratio phase as the refinement fits
// it: its best configuration's R-factor is the RFlip of the final
// calculation at the same values (it costed R times the correction, 12.68
// against 12.49).
TEST_F(FlippingRatioDipole, MonteCarloCostIsTheRFactorOfTheFit) {
    // The limits of the two refined values, tight around the generating ones.
    const search_result r = search_with_extinction("2", monte_carlo_block);
    ASSERT_GT(r.best, 0.0f);
    EXPECT_NEAR(r.best, r.rflip, 0.01f);
}

// The annealing with its scale renormalised (Nscalef 1) leaves the scale of
// a flipping-ratio phase alone: a ratio is no multiple of it (the scale
// stands inside the magnetic amplitude).  Renormalised, the search reported
// R 7.78 for a configuration whose final RFlip was 8.66.
TEST_F(FlippingRatioDipole, AnnealingLeavesTheScaleOfFlippingRatiosAlone) {
    const search_result r = search_with_extinction("3", annealing_block(1));
    ASSERT_GT(r.best, 0.0f);
    EXPECT_NEAR(r.best, r.rflip, 0.06f); // the search prints three digits
}

// A threshold Rmub = n on the ratios: the searches rank their
// configurations on the ratios the reader counts and the refinement fits,
// those with |R - 1| >= n sigma (110 of the 211 at n = 30), so that the
// R-factor of the best configuration is the final RFlip at its values.
// They took R >= n sigma (every ratio of the file), and the Monte Carlo
// search added the calculated ratio of one below it to the next one's:
// their R-factors were sums over one set of ratios divided by sums over
// another.
TEST_F(FlippingRatioDipole, SearchesRankOnTheRatiosOfTheThreshold) {
    for (const search_case& c : both_searches()) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"co_mpol_flip.pcr", "co_mpol_flip.int"})
            std::filesystem::copy_file(std::filesystem::path(KRSL_FIXTURE_DIR) / "flipping_ratios" / f, dir / f,
                                       std::filesystem::copy_options::overwrite_existing);
        edit_pcr("   3   0   0 0.0 0.0 0.0  10   4   0   0   0         0.000   0   0   0",
                 "   3   0   0 0.0 0.0 0.0  10   4   0   0   0         0.000   0   0   1\n"
                 "!Jvi Jdi Hel Sol Mom Ter  Brind   RMua    RMub    RMuc   Jtyp  Nsp_Ref Ph_Shift N_Domains\n"
                 "   0   0   0   0   0   0  1.0000  0.0000 30.0000  0.0000   0      0       0       0");
        const search_result r = search_with_extinction(c.cry, c.block);
        const std::vector<std::string> out = file("co_mpol_flip.out");
        EXPECT_TRUE(end_to_end::says(out, " =>  N_eff Reflect.:    110 with Rflip > 30.00 sigma")) << joined(out);
        ASSERT_GT(r.best, 0.0f);
        EXPECT_NEAR(r.best, r.rflip, c.tolerance);
    }
}

// The annealing of the fixture starts from its coefficients (InitConf 1),
// 2.40 and 0.30, outside the limits 2.999 to 3.001 and 0.749 to 0.751: the
// periodic fold moved a trial by one width only, so that the search crept
// up by 0.002 a move, without a word, and reported and wrote as its best
// configurations 2.5039 and 0.4401, outside the limits.  Each start value
// is now named in a warning at its line, on the console and in the
// listing, and the search starts within the limits: the best
// configurations it reports lie within them.
TEST_F(FlippingRatioDipole, AnnealingStartedOutsideItsLimitsIsToldAndStaysWithinThem) {
    edit_pcr("   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0",
             "   1   0   1   0   0   0   0   0   0   0   0   0   0   2   3   0   0   0   0");
    krsl_test::spit(dir / "co_mpol_flip.pcr", krsl_test::slurp(dir / "co_mpol_flip.pcr") + annealing_block(0));
    const krsl_test::program_outcome o = run();
    ASSERT_EQ(o.status, 0) << joined(o.console);
    const std::vector<std::string> out = file("co_mpol_flip.out");
    const std::string told[] = {
        " => co_mpol_flip.pcr, line 26: WARNING: phase 1: the start value 2.40000 (InitConf 1) of parameter 1 "
        "(FF1_Co2) lies outside its limits 2.99900 and 3.00100 of line 48: the simulated annealing starts from ",
        " => co_mpol_flip.pcr, line 26: WARNING: phase 1: the start value 0.300000 (InitConf 1) of parameter 2 "
        "(FF2_Co2) lies outside its limits 0.749000 and 0.751000 of line 49: the simulated annealing starts from "};
    for (const std::string& t : told) {
        EXPECT_TRUE(end_to_end::says(o.console, t)) << t << "\n" << joined(o.console);
        EXPECT_TRUE(end_to_end::says(out, t)) << t;
    }
    // The values of the best configurations: the line after the parameter
    // numbers "1 2" that follows each " Sol#:" line.
    const float lo[] = {2.999f, 0.749f}, hi[] = {3.001f, 0.751f};
    int solutions = 0;
    for (std::size_t i = 0; i + 3 < out.size(); ++i) {
        if (out[i].rfind(" Sol#:", 0) != 0) continue;
        float v1 = 0.0f, v2 = 0.0f;
        ASSERT_EQ(krsl_text_records::read_free(out[i + 3], v1, v2), 0) << out[i + 3];
        ++solutions;
        for (const auto& [v, c] : {std::pair{v1, 0}, std::pair{v2, 1}}) {
            EXPECT_GE(v, lo[c]) << out[i + 3];
            EXPECT_LE(v, hi[c]) << out[i + 3];
        }
    }
    EXPECT_EQ(solutions, 3);
}

// The best configuration of a search, its .so1 file, is the phase block of
// the control file with the values found.  The block of a multipole atom
// (N_type 4) left out its form-factor lines: the file did not hold the
// coefficients searched, and put into the control file it stopped the run
// ("error in the form-factor line 1 of atom 1 of phase 1", the next atom's
// line read as the form factor).  Now the lines are there with the values
// found (the MPOL atom of the fixture; the QUAD atom of ni_flip with its
// exponents and the frame of its orbital, the same in the .so1, the last
// file written, as in the control file), and the control file made of the
// example with that block in place of its phase reads and ends with the
// R-factor of the configuration.
TEST_F(FlippingRatioDipole, TheBestConfigurationOfASearchReadsBackAsThePhase) {
    struct so_case {
        std::string name;
        std::filesystem::path folder;
        std::string code, atom, cry, block;
        float lo1, hi1, lo2, hi2, tolerance;
        bool frame;
    };
    const std::filesystem::path fixture = std::filesystem::path(KRSL_FIXTURE_DIR) / "flipping_ratios";
    std::vector<so_case> cases;
    for (const search_case& c : both_searches())
        cases.push_back({c.name, fixture, "co_mpol_flip", "Co2 ", c.cry, c.block, 2.999f, 3.001f, 0.749f, 0.751f,
                         c.tolerance, false});
    cases.push_back({"annealing of the orbital", std::filesystem::path(QUELMARK_EXAMPLES), "ni_flip", "Ni2 ", "3",
                     "! Limits for selected parameters (+ steps & BoundCond for Simulated Annealing):\n"
                     "   1      1.0000      1.4000      0.0500   1  Occ_Ni2\n"
                     "   2      0.2000      0.6000      0.0500   1  A20_Ni2\n"
                     "!  T_ini    Anneal   Accept  NumTemps NumThCyc InitConf  Seed_Random\n"
                     "   5.00000   0.9000  0.00010        1        1        1        12345\n"
                     "! NCyclM   Nsolu Num_Ref Nscalef  NAlgor\n"
                     "        5       3       0       0       0\n"
                     "! ISwap     Var-Real/Imag\n"
                     "       0       0\n",
                     1.0f, 1.4f, 0.2f, 0.6f, 0.06f, true});
    for (const so_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path run_dir = dir / (c.code + "_" + c.cry), again = run_dir / "again";
        std::filesystem::create_directories(again);
        const std::string pcr_name = c.code + ".pcr", int_name = c.code + ".int";
        const std::string pcr = krsl_test::slurp(c.folder / pcr_name);
        for (const std::filesystem::path& d : {run_dir, again})
            std::filesystem::copy_file(c.folder / int_name, d / int_name, std::filesystem::copy_options::overwrite_existing);
        krsl_test::spit(run_dir / pcr_name, pcr + c.block);
        end_to_end::replace_line(run_dir / pcr_name,
                                 "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0",
                                 "   1   0   1   0   0   0   0   0   0   0   0   0   0   2   " + c.cry + "   0   0   0   0");
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, run_dir, {c.code});
        ASSERT_EQ(o.status, 0) << joined(o.console);
        float best = -1.0f;
        for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(run_dir / (c.code + ".out"))))
            if (l.rfind(" Sol#: 1 ", 0) == 0) {
                ASSERT_EQ(krsl_text_records::read_free(l.substr(l.find_first_of("=:", 9) + 1), best), 0) << l;
            }
        ASSERT_GT(best, 0.0f);
        const std::vector<std::string> so1 = krsl_test::lines_of(krsl_test::slurp(run_dir / (c.code + ".so1")));
        // The atom line, the line of its codes, then the first form-factor
        // line (after its comment line, when the type has one).
        auto at = std::find_if(so1.begin(), so1.end(), [&](const std::string& l) { return l.rfind(c.atom, 0) == 0; });
        ASSERT_GT(std::distance(at, so1.end()), 3) << joined(so1);
        at += 2;
        if (at->rfind("!", 0) == 0) ++at;
        float v1 = 0.0f, v2 = 0.0f;
        ASSERT_EQ(krsl_text_records::read_free(*at, v1, v2), 0) << joined(so1);
        if (c.frame) { // Occ and A(22+) on the first line, A(20+) second on the third
            ASSERT_GT(std::distance(at, so1.end()), 4) << joined(so1);
            float phi21 = 0.0f;
            ASSERT_EQ(krsl_text_records::read_free(*(at + 3), phi21, v2), 0) << joined(so1);
            const auto frame = std::find_if(so1.begin(), so1.end(), [](const std::string& l) {
                return l.rfind("! Angle and axis of rotation matrix", 0) == 0;
            });
            ASSERT_GT(std::distance(frame, so1.end()), 1) << joined(so1);
            float angle = 0.0f, u = 0.0f, v = 0.0f, w = 0.0f;
            ASSERT_EQ(krsl_text_records::read_free(*(frame + 1), angle, u, v, w), 0) << joined(so1);
            EXPECT_EQ(std::vector<float>({angle, u, v, w}), std::vector<float>({30.0f, 1.0f, 0.0f, 0.0f}));
        }
        EXPECT_GE(v1, c.lo1);
        EXPECT_LE(v1, c.hi1);
        EXPECT_GE(v2, c.lo2);
        EXPECT_LE(v2, c.hi2);
        // The example with the block in place of its phase (its lines
        // between the rule before the phase and the profile parameters),
        // its parameters all fixed.
        std::string back;
        bool in_phase = false;
        for (const std::string& l : krsl_test::lines_of(pcr)) {
            if (!in_phase && l.rfind("!-------------", 0) == 0) {
                in_phase = true;
                for (const std::string& b : so1) back += b + "\n";
            }
            if (l.rfind("!-------> Profile", 0) == 0) in_phase = false;
            if (in_phase) continue;
            back += (l.find("!Number of refined parameters") != std::string::npos ? "    0    !Number of refined parameters" : l) +
                    "\n";
        }
        krsl_test::spit(again / pcr_name, back);
        const krsl_test::program_outcome read_back = krsl_test::run_program(QUELMARK_EXE, again, {c.code});
        ASSERT_EQ(read_back.status, 0) << back << joined(read_back.console);
        const std::vector<std::string> out = krsl_test::lines_of(krsl_test::slurp(again / (c.code + ".out")));
        EXPECT_NEAR(value_after(out, " =>    RFlip-factor"), best, c.tolerance) << back;
    }
}

// A ratio of code 0 (1 0 1 here) is not calculated: the refinement lists
// it with the calculated ratio 0 for no value, F_N and F_M 0 and the
// factors 1.  After a Monte Carlo search or an annealing its line gave
// the ratio 1.0000 of a zero magnetic scale and the nuclear structure
// factor -2.2924, as if it had been calculated; it is listed as the
// refinement lists it.  The R-factor of the searches summed the
// differences of the ratios of a code not 0 over the observed ratios of
// every code: with the 0.8823 of 1 0 1 in the denominator alone the best
// configuration was given 12.477 (Monte Carlo) and 20.90 (annealing) for
// a final RFlip of 12.510 and 20.98 at its values; both sums now take the
// same ratios.
TEST_F(FlippingRatioDipole, ASearchListsARatioOfCodeZeroAsTheRefinementDoes) {
    const std::string row = "   1   0   1   0.88230   0.00443   1  0.3625  0.0000  0.0000  0.0000  0.0000";
    auto code_zero = [&] {
        end_to_end::replace_in(dir / "co_mpol_flip.int", row, row.substr(0, 32) + "   0" + row.substr(36));
    };
    auto row_101 = [&] {
        for (const std::vector<std::string>& w : listing_rows(file("co_mpol_flip.out")))
            if (w[0] == "1" && w[1] == "0" && w[2] == "1") return w;
        return std::vector<std::string>{};
    };
    code_zero();
    ASSERT_EQ(run().status, 0);
    const std::vector<std::string> refined = row_101();
    ASSERT_GE(refined.size(), 15u);
    EXPECT_EQ(refined[4], "0");
    EXPECT_EQ(refined[6], "0.0000");
    for (const search_case& c : both_searches()) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"co_mpol_flip.pcr", "co_mpol_flip.int"})
            std::filesystem::copy_file(std::filesystem::path(KRSL_FIXTURE_DIR) / "flipping_ratios" / f, dir / f,
                                       std::filesystem::copy_options::overwrite_existing);
        code_zero();
        const search_result r = search_with_extinction(c.cry, c.block);
        ASSERT_GT(r.best, 0.0f);
        EXPECT_NEAR(r.best, r.rflip, c.tolerance);
        // Every column of the line, the extinction factors 1 of no
        // correction too (the search runs with the extinction model).
        EXPECT_EQ(row_101(), refined);
    }
}

} // namespace
