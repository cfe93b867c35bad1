// Cells of krsl_crystal_metrics: the build of a cell record, the Niggli
// reduction of random cells without and with the search of the matrix that
// leads to the reduced cell, and one search that runs through all 5^9
// matrices without a match.
//
// Usage: bench_crystal_metrics [cells]
#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "text_records/KRSL_Text_Records.h"

namespace crys = krsl_crystal_metrics;
namespace ktr = krsl_text_records;

// Times four jobs on one set of random cells, then prints them together at the end, so no output
// falls inside a timed stretch. The exit code is 0 when the last search finds no match, and 1 when
// it finds one.
int main(int argc, char** argv) {
    const long n = argc > 1 ? std::atol(argv[1]) : 2000;
    // The fixed seed gives the same cells on each run with the same standard library.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> len(3.0f, 15.0f), ang(70.0f, 110.0f);
    std::vector<crys::cell_params6> cells;
    // A braced list is evaluated from left to right, so the six draws keep their order: three
    // lengths, then three angles.
    for (long k = 0; k < n; ++k) cells.push_back({len(rng), len(rng), len(rng), ang(rng), ang(rng), ang(rng)});
    using clock = std::chrono::steady_clock;
    auto seconds = [](clock::time_point a) { return std::chrono::duration<double>(clock::now() - a).count(); };

    crys::crystal_cell_type c;
    auto t0 = clock::now();
    // A hundred passes lengthen the timed stretch: the default 2000 cells give 200000 builds, and
    // t_build is the mean of one.
    for (int r = 0; r < 100; ++r)
        for (const auto& p : cells) crys::set_crystal_cell({p(1), p(2), p(3)}, {p(4), p(5), p(6)}, c);
    const double t_build = seconds(t0) / (100.0 * static_cast<double>(n));

    t0 = clock::now();
    // p is a copy, so the search below starts from the same unreduced cells.
    for (auto p : cells) crys::niggli_cell_abc(p);
    const double t_reduce = seconds(t0) / static_cast<double>(n);

    // At most 200 cells are searched, and t_matrix is divided by this count, not by n.
    const long searched = n < 200 ? n : 200;
    long found = 0;
    t0 = clock::now();
    for (long k = 0; k < searched; ++k) {
        crys::cell_params6 p = cells[static_cast<std::size_t>(k)];
        crys::crystal_cell_type red;
        crys::mat3_sp m;
        crys::niggli_cell_abc(p, nullptr, &red, &m);
        // The error flag is read straight after each call, before the next call can change it.
        if (!crys::err_crys) ++found;
    }
    const double t_matrix = seconds(t0) / static_cast<double>(searched);

    crys::crystal_cell_type a, b;
    // The edges of b are ten times those of a (50 against 5), a pair meant to have no match, so
    // that the search runs to its end.
    crys::set_crystal_cell({5, 6, 7}, {90, 90, 90}, a);
    crys::set_crystal_cell({50, 60, 70}, {90, 90, 90}, b);
    bool ok = false;
    crys::mat3_sp m;
    t0 = clock::now();
    crys::get_transfm_matrix(a, b, m, ok);
    const double t_full = seconds(t0);

    ktr::write_fmt(6, "(a,f10.3,a)", " cell record:                 ", 1.0e6 * t_build, " us");
    ktr::write_fmt(6, "(a,f10.3,a)", " Niggli reduction:            ", 1.0e6 * t_reduce, " us");
    ktr::write_fmt(6, "(a,f10.3,a,i0,a,i0,a)", " reduction and matrix search: ", 1.0e3 * t_matrix, " ms (", found, " of ",
                  searched, " found)");
    ktr::write_fmt(6, "(a,f10.3,a)", " search of all 5^9 matrices:  ", 1.0e3 * t_full, " ms");
    return ok ? 1 : 0;
}
