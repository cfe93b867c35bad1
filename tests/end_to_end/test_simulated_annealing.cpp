// The annealing example run as a user runs it: quelmark anneal_p212121 in a
// folder of its own with the shipped control file and its F^2 file (three
// atoms, Fe, S and O, in P 21 21 21, neutron F^2 made by
// tools/gen_anneal_p212121.py with cctbx and seeded noise).  From a random
// start the annealing of the nine coordinates (seed 12345) finds the
// generating structure up to the choice of origin and hand; a second run
// with the same seed repeats it record for record, a short run with
// another seed takes another road; and the best
// configuration, written as a phase block (.so1), refines by least squares
// in a control file of its own to the generating structure.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "end_to_end/end_to_end_support.h"
#include "text_records/KRSL_Text_Records.h"
#include "cycles/QM_Output_Cycles_Rpa.h"

namespace {

using xyz = std::array<double, 3>;

struct atom_case {
    const char* label;
    xyz x;
};
// The structure of tools/gen_anneal_p212121.py.
const atom_case generating[] = {
    {"Fe", {0.1320, 0.2870, 0.0810}},
    {"S", {0.3560, 0.0740, 0.3920}},
    {"O", {0.6150, 0.4180, 0.2270}},
};

// The four operators of P 21 21 21.
xyz apply_op(int op, const xyz& p) {
    switch (op) {
    case 0: return p;
    case 1: return {-p[0] + 0.5, -p[1], p[2] + 0.5};
    case 2: return {-p[0], p[1] + 0.5, -p[2] + 0.5};
    default: return {p[0] + 0.5, -p[1] + 0.5, -p[2]};
    }
}
double cell_distance(const xyz& a, const xyz& b) {
    double s = 0.0;
    for (int c = 0; c < 3; ++c) {
        double d = a[static_cast<std::size_t>(c)] - b[static_cast<std::size_t>(c)];
        d -= std::round(d);
        s += d * d;
    }
    return std::sqrt(s);
}

// The positions of the atoms of a phase block: the lines that start with a
// label of the structure, its chemical type, then x, y and z.
std::vector<xyz> positions_in(const std::filesystem::path& file) {
    std::vector<xyz> out(3, xyz{-9, -9, -9});
    for (const std::string& line : krsl_test::lines_of(krsl_test::slurp(file))) {
        std::istringstream in(line);
        std::string label, type;
        xyz p{};
        if (!(in >> label >> type >> p[0] >> p[1] >> p[2])) continue;
        for (std::size_t k = 0; k < 3; ++k)
            if (label == generating[k].label) out[k] = p;
    }
    return out;
}

// The largest distance (in cell fractions) of the found atoms from the
// generating ones under the best of the 16 choices of origin (0 or 1/2 on
// each axis) and hand, each atom matched by any of its equivalents.
double worst_match(const std::vector<xyz>& found) {
    double best = 1e9;
    for (int hand = 0; hand < 2; ++hand)
        for (int o = 0; o < 8; ++o) {
            const xyz shift{(o & 1) ? 0.5 : 0.0, (o & 2) ? 0.5 : 0.0, (o & 4) ? 0.5 : 0.0};
            double worst = 0.0;
            for (std::size_t k = 0; k < 3; ++k) {
                xyz t;
                for (std::size_t c = 0; c < 3; ++c) t[c] = (hand ? -found[k][c] : found[k][c]) + shift[c];
                double d = 1e9;
                for (int op = 0; op < 4; ++op) d = std::min(d, cell_distance(apply_op(op, generating[k].x), t));
                worst = std::max(worst, d);
            }
            best = std::min(best, worst);
        }
    return best;
}

class AnnealingExample : public krsl_test::folder_test {};

TEST_F(AnnealingExample, FindsTheGeneratingStructureRepeatsItAndItsBlockRefines) {
    const std::vector<std::string> files{"anneal_p212121.pcr", "anneal_p212121.int"};
    const auto first = end_to_end::example_folder(dir, "first", files);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, first, {"anneal_p212121"});
    ASSERT_EQ(o.status, 0);
    for (const char* f : {"anneal_p212121.out", "anneal_p212121.sum", "anneal_p212121.anl", "anneal_p212121.cfg",
                          "anneal_p212121.so1", "anneal_p212121.so3"})
        EXPECT_TRUE(std::filesystem::exists(first / f)) << f;
    const std::vector<xyz> found = positions_in(first / "anneal_p212121.so1");
    // Within 0.005 of the cell edges (0.04 A at most) of the generating positions.
    EXPECT_LT(worst_match(found), 0.005) << found[0][0] << " " << found[0][1] << " " << found[0][2];
    // The start was random: the block's positions are not those of the file (all 0.5).
    EXPECT_GT(cell_distance(found[0], xyz{0.5, 0.5, 0.5}), 0.05);

    // The annealing log: one record per temperature, T_n = T_ini Anneal^(n-1)
    // (20 and 0.90), the first mean step the whole range of the bounds (1).
    int log_records = 0;
    for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(first / "anneal_p212121.anl"))) {
        if (l.empty() || l[0] == '!') continue;
        int nt = 0;
        float t = 0, cost = 0, acc = 0, step = 0;
        ASSERT_EQ(krsl_text_records::read_free(l, nt, t, cost, acc, step), 0) << l;
        EXPECT_EQ(nt, ++log_records);
        EXPECT_NEAR(t, 20.0 * std::pow(0.90, nt - 1), 1e-4) << nt;
        if (nt == 1) { EXPECT_FLOAT_EQ(step, 1.0f); }
    }
    // The search went on past the first half of the 100 temperatures, where
    // the tests of a vanishing step or a standing cost may end it.
    EXPECT_GT(log_records, 50);

    // The same seed repeats the search record for record.
    const auto second = end_to_end::example_folder(dir, "second", files);
    ASSERT_EQ(krsl_test::run_program(QUELMARK_EXE, second, {"anneal_p212121"}).status, 0);
    for (const char* f : {"anneal_p212121.anl", "anneal_p212121.cfg", "anneal_p212121.so1"})
        EXPECT_EQ(krsl_test::slurp(first / f), krsl_test::slurp(second / f)) << f;
    // Another seed takes another road from its first temperatures on (five
    // of them are enough to tell): its configuration log is not the start
    // of the first run's.
    const auto third = end_to_end::example_folder(dir, "third", files);
    end_to_end::replace_in(third / "anneal_p212121.pcr", "      100        2        0        12345",
                           "        5        2        0        54321");
    ASSERT_EQ(krsl_test::run_program(QUELMARK_EXE, third, {"anneal_p212121"}).status, 0);
    const std::string other = krsl_test::slurp(third / "anneal_p212121.cfg");
    EXPECT_FALSE(other.empty());
    EXPECT_NE(krsl_test::slurp(first / "anneal_p212121.cfg").substr(0, other.size()), other);

    // The best configuration's phase block in a least-squares control file
    // of its own (Cry 1, the nine coordinates refined with their codes).
    const auto refine = dir / "refine";
    std::filesystem::create_directories(refine);
    std::filesystem::copy_file(first / "anneal_p212121.int", refine / "block.int");
    const std::string head = "COMM the best annealed configuration refined\n"
                             "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n"
                             "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0\n"
                             "!\n"
                             "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n"
                             "   0   0   1   0   0   0   0   0   0   0   0   1   0   0   0   0   0\n"
                             "!\n!\n"
                             "!NCY  Eps  R_at  R_an  R_pr  R_gl\n"
                             " 20  0.05  1.00  1.00  1.00  1.00\n!\n"
                             "    9    !Number of refined parameters\n";
    // The block as a user puts it in: its control line's Irf field (written
    // 0) set to 4, the reflections read from the intensity file, and the
    // pattern's part of the phase (scale, extinction, cell) from the
    // example after it.
    std::string block;
    for (std::string line : krsl_test::lines_of(krsl_test::slurp(first / "anneal_p212121.so1"))) {
        if (line.rfind("   3   0   0", 0) == 0 && line.size() >= 32) line.replace(28, 4, "   4");
        block += line + "\n";
    }
    const std::string example = krsl_test::slurp(first / "anneal_p212121.pcr");
    const auto from = example.find("!-------> Profile Parameters");
    const auto to = example.find("! Limits for selected parameters");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    krsl_test::spit(refine / "block.pcr", head + block + example.substr(from, to - from));
    const krsl_test::program_outcome r = krsl_test::run_program(QUELMARK_EXE, refine, {"block"});
    ASSERT_EQ(r.status, 0);
    // The refined positions (the run-parameter file) against the generating ones.
    std::vector<qm_output_cycles::rpa_record_type> records;
    ASSERT_EQ(qm_output_cycles::read_rpa_records(krsl_test::lines_of(krsl_test::slurp(refine / "block.rpa")), records),
              "");
    std::vector<xyz> refined(3, xyz{-9, -9, -9});
    for (const auto& rec : records) {
        if (rec.tag != "ATOM " || rec.texts.empty() || rec.reals.size() < 3) continue;
        std::string t = rec.texts[0];
        while (!t.empty() && t.back() == ' ') t.pop_back();
        for (std::size_t k = 0; k < 3; ++k)
            if (t == generating[k].label) refined[k] = xyz{rec.reals[0], rec.reals[1], rec.reals[2]};
    }
    EXPECT_LT(worst_match(refined), 0.002);
    const auto sum = krsl_test::lines_of(krsl_test::slurp(refine / "block.sum"));
    float chi2 = -1.0f, rf2 = -1.0f;
    for (const auto& l : sum) {
        if (l.rfind(" =>    Chi2(Intens): ", 0) == 0) krsl_text_records::read_free(l.substr(22), chi2);
        if (l.rfind(" =>    RF2 -factor : ", 0) == 0) krsl_text_records::read_free(l.substr(22), rf2);
    }
    EXPECT_GT(chi2, 0.6f);
    EXPECT_LT(chi2, 1.5f);
    EXPECT_GT(rf2, 0.0f);
    EXPECT_LT(rf2, 3.0f);
}

} // namespace

namespace {

// Observations that are all 0 leave the R-factor cost without a
// denominator: the annealing is refused before its first move, naming the
// phase, and the run ends with a failure status.
TEST_F(AnnealingExample, AZeroObservedSumIsRefusedBeforeTheSearch) {
    const auto d = end_to_end::example_folder(dir, "zero", {"anneal_p212121.pcr"});
    std::string data;
    int line = 0;
    for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) /
                                                                     "anneal_p212121.int"))) {
        // h k l F2 sigma code in (3i4,2f12.3,i4): F2 set to 0.
        data += (++line > 3 && l.size() >= 24 ? l.substr(0, 12) + "       0.000" + l.substr(24) : l) + "\n";
    }
    krsl_test::spit(d / "anneal_p212121.int", data);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"anneal_p212121"});
    EXPECT_EQ(o.status, 1);
    bool named = false;
    for (const auto& l : o.console)
        named = named || l.find("phase 1: no observed intensity above its threshold among the selected reflections") !=
                             std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_FALSE(std::filesystem::exists(d / "anneal_p212121.so1"));
}

} // namespace

namespace {

// Sweeps that leave no statistics (NCyclM not above NumThCyc) are refused
// before the search, naming the file and the line they were read from.
TEST_F(AnnealingExample, SweepsWithoutStatisticsAreRefusedAtTheirLine) {
    const auto d = end_to_end::example_folder(dir, "sweeps", {"anneal_p212121.pcr", "anneal_p212121.int"});
    end_to_end::replace_in(d / "anneal_p212121.pcr", "      40       3       0       1       0",
                           "       2       3       0       1       0");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"anneal_p212121"});
    EXPECT_EQ(o.status, 1);
    bool named = false;
    for (const auto& l : o.console)
        named = named || l.find("anneal_p212121.pcr, line 55: the second annealing line gives NCyclM = 2 with "
                                "NumThCyc = 2") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_FALSE(std::filesystem::exists(d / "anneal_p212121.so1"));
}

// An annealing that ranks fewer configurations than it keeps (one
// temperature of three sweeps, Nsolu 10) reports those it found and notes
// that the others were not found; before, the console, the listing and the
// summary reported the slots never filled with a cost of asterisks and
// parameters of 0.
TEST_F(AnnealingExample, SolutionsNeverFoundAreNotReported) {
    const auto d = end_to_end::example_folder(dir, "few", {"anneal_p212121.pcr", "anneal_p212121.int"});
    end_to_end::replace_in(d / "anneal_p212121.pcr", " 20.00000   0.9000  0.00010      100        2        0        12345",
                           " 20.00000   0.9000  0.00010        1        2        0        12345");
    end_to_end::replace_in(d / "anneal_p212121.pcr", "      40       3       0       1       0",
                           "       3      10       0       1       0");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"anneal_p212121"});
    ASSERT_EQ(o.status, 0) << krsl_test::slurp(d / "console.out");
    int reported = 0;
    bool note = false, stars = false;
    for (const auto& l : o.console) {
        if (l.find(" Sol#:") != std::string::npos) ++reported;
        note = note || l.find(" were not found: the search ranked fewer configurations than it keeps (Nsolu)") !=
                           std::string::npos;
        stars = stars || (l.find(" Sol#:") != std::string::npos && l.find("********") != std::string::npos);
    }
    EXPECT_GE(reported, 1);
    EXPECT_LT(reported, 10);
    EXPECT_TRUE(note);
    EXPECT_FALSE(stars);
    const std::string listing = krsl_test::slurp(d / "anneal_p212121.out");
    EXPECT_NE(listing.find(" were not found: the search ranked fewer configurations than it keeps (Nsolu)"),
              std::string::npos);
    EXPECT_EQ(listing.find(" Sol#:10"), std::string::npos);
}

} // namespace
