// qm_final_calc_out: the simulated pattern with counting noise (".sim") and
// the record of a sequential run (".seq").
//
// The noise of a simulation and the expected residuals of the analysis of
// the refinement draw Poisson deviates from the program's one uniform
// generator (xoshiro256**).  It is seeded with a fixed seed, so that two runs
// of one control file give the same file; the environment variable
// QUELMARK_SEED (a non-zero integer) sets another seed.  Every pattern
// draws from a stream of its own (the seed and the pattern number), so the
// noise of two patterns of one run is independent.  The seed used is
// written in the listing.
//
// The ".sim" file is a constant-step data file of the free format (data
// format code 0): the line "first step last title", then the counts eight to
// a line; it is read back as observed data.  A pattern whose step is not
// constant (observed data of a refinement with Dum set) has no such grid:
// its ".sim" is an X, Y, SIGMA file (data format code 10) with its own
// abscissae, the heading XYDATA and five heading lines (the title first),
// then one point per line, the deviation that of the counts, sqrt(Y) (1 for
// a count of 0).
//
// The ".seq" record is appended (Rpa -2, -4 and below -5) or starts a new
// file (Rpa -3, -5; in sequential mode the option then becomes -2, so that
// the later runs of the sequence append).  Its R-factors, volumes and weight
// fractions are all those of pattern 1.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "math/KRSL_Random_Generators.h"
#include "platform/KRSL_Platform.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_Util.h"
#include "final/QM_Final_Calc_Out.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_final_calc_out {

namespace {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

constexpr int listing = 7;
constexpr int sim_unit = 14;
constexpr int seq_unit = 35;

// Nearest integer, halves away from zero; a count beyond the integer field
// becomes the largest one, which the field shows as asterisks.
std::int64_t nearest_count(float v) {
    if (!(std::fabs(v) < 9.0e18f)) return v < 0.0f ? -9000000000000000000LL : 9000000000000000000LL;
    return static_cast<std::int64_t>(std::llround(v));
}

} // namespace

int noise_seed() {
    bool present = false;
    const std::string text = ktr::trim(krsl_platform::environment_value("QUELMARK_SEED", &present));
    if (!present || text.empty()) return default_noise_seed;
    int seed = 0;
    std::size_t used = 0;
    try {
        const long long v = std::stoll(text, &used);
        if (used == text.size() && v != 0 && v >= -2147483647LL && v <= 2147483647LL) seed = static_cast<int>(v);
    } catch (...) {
        seed = 0;
    }
    if (seed == 0) {
        qi::mess_cons(" => QUELMARK_SEED is not a non-zero integer (" + text + "): the default seed " +
                      std::to_string(default_noise_seed) + " is used");
        return default_noise_seed;
    }
    return seed;
}

int seed_noise(std::string_view what, int pattern) {
    const int seed = noise_seed();
    const int words[8] = {seed, pattern, 0, 0, 0, 0, 0, 0};
    quelmark_util::init_ran(words);
    if (ktr::unit_opened(listing))
        ktr::write_fmt(listing, "(a,a,a,i0,a,i0)", " => ", std::string(what),
                       ": Poisson deviates drawn with the random seed ", seed, ", stream of pattern ", pattern);
    return seed;
}

void simulated_pattern(int i) {
    qi::openfile(14, i, 0);
    if (qi::file_error) qi::stop_cond(qi::file_error_mess.view(), 1);
    seed_noise("Simulated pattern with noise (" + ktr::trim(qi::namefil) + ")", i);
    const int n = qp::npts(i);
    std::vector<std::int64_t> counts;
    counts.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (int j = 1; j <= n; ++j) {
        std::int64_t k = 0;
        krsl_random_generators::random_poisson(qp::y(j, i), k);
        qp::y(j, i) = static_cast<float>(k);
        counts.push_back(nearest_count(qp::y(j, i)));
    }
    if (qp::iconstep(i) == 1) {
        ktr::write_fmt(sim_unit, "(3f16.6,2x,a)", qp::thmin(i), qp::step(i), qp::thmax(i), run_title_text());
        if (!counts.empty()) ktr::write_fmt(sim_unit, "(8i10)", counts);
    } else {
        ktr::write_line(sim_unit, "XYDATA");
        ktr::write_line(sim_unit, "TITLE " + run_title_text());
        ktr::write_line(sim_unit, "! Simulated pattern with Poisson noise: the abscissae of the pattern (step not constant)");
        ktr::write_fmt(sim_unit, "(a,i0)", "! Number of points: ", n);
        ktr::write_line(sim_unit, "! Columns: X, counts Y, SIGMA = sqrt(Y)");
        ktr::write_line(sim_unit, "!");
        for (int j = 1; j <= n; ++j) {
            const float c = static_cast<float>(counts[static_cast<std::size_t>(j - 1)]);
            ktr::write_fmt(sim_unit, "(f14.6,f14.1,f12.4)", qp::txv(j, i), c, c > 0.0f ? std::sqrt(c) : 1.0f);
        }
    }
    ktr::close_unit(sim_unit);
}

void sequential_record() {
    const std::string name = qi::output_name(qi::output_kind::sequence);
    const bool fresh = qp::jcil == -3 || qp::jcil == -5;
    errno = 0;
    const int st = fresh ? ktr::open_unit(seq_unit, name, "replace", "rewind", "formatted", "write")
                         : ktr::open_unit(seq_unit, name, "unknown", "append", "formatted", "write");
    if (st != 0) {
        // Why, before the report (a folder of that name, the system's reason).
        qi::output_not_written(name, errno);
        qi::stop_err(seq_unit);
        qi::stop_cond(qi::file_error_mess.view(), 1);
    }
    if (fresh && qi::l_sequential) qp::jcil = -2;
    const int u = seq_unit;
    ktr::write_line(u, "NEW_REFINEMENT       " + ktr::trim(qi::filedat(1)));
    ktr::write_fmt(u, "(a,i5)", "NUMPAR ", qp::maxs);
    ktr::write_fmt(u, "(a,i5)", "N_PATT ", qp::n_patt);
    ktr::write_fmt(u, "(a,i5)", "NPHASE ", qp::nphase);
    // PARVAL: the run counter, then temperature and run number of each
    // pattern, 25 pairs to a line.
    std::string line = ktr::format("(a,i5)", "PARVAL ", qp::processed) + "  ";
    for (int i = 1; i <= qp::n_patt; ++i) {
        if (i > 1 && (i - 1) % 25 == 0) {
            ktr::write_line(u, line);
            line.clear();
        }
        line += ktr::format("(f10.4,i9)", qp::tsamp(i), qp::numor(i));
    }
    ktr::write_line(u, line);
    ktr::write_fmt(u, "(a,g17.6)", "GLOBAL_CHI_2 ", qp::t_chi2);
    for (int p = 1; p <= qp::nphase; ++p) {
        ktr::write_fmt(u, "(i6,a,2g18.8)", p, "         R_Bragg(%):", rbrag(p, 1), rf(p, 1));
        ktr::write_fmt(u, "(i6,a,2g18.8)", p, "   Unit_Cell_Volume:", qp::volum(1, p, 1),
                       std::sqrt(std::fabs(qp::volum(2, p, 1))));
        // A fraction left out is written as 0, as before, with the reason
        // after the two values (a 0 % otherwise reads as a phase of scale 0).
        std::string why;
        if (fraction_left_out_first(p) == left_out_scatters_nothing)
            why = "   ! not computed: the phase scatters nothing (no atom, or the occupancy 0 on every atom)";
        else if (fraction_left_out_first(p) == left_out_without_reflections)
            why = "   ! not computed: the phase has no reflection in the range of pattern 1";
        ktr::write_fmt(u, "(i6,a,2g18.8,a)", p, "    Weight_Fraction:", fraction_first(p), sfrac_first(p), why);
    }
    for (int k = 1; k <= qp::maxs; ++k)
    {
        std::string name = ktr::trim(qp::nampar(k));
        if (name.size() < 50) name.insert(0, 50 - name.size(), ' ');
        ktr::write_fmt(u, "(i6,a,2g18.8)", k, name, qp::valx(k), qp::svalx(k));
    }
    ktr::close_unit(u);
}

} // namespace qm_final_calc_out
