// The eigenvalue routines on random matrices (bench_eispack [order] [rounds]):
//   rs       a symmetric matrix of the order, eigenvalues and eigenvectors
//            (tred2 + tql2), and eigenvalues alone (tred1 + tqlrat);
//   rg_ort   a general matrix of the order, eigenvalues and eigenvectors
//            (balanc, orthes, ortran, hqr2, balbak), and eigenvalues alone;
//   moments  100,000 averaged 3 x 3 moment matrices of a trigonal site
//            through rg_ort with vectors, as the symmetry constraints call it.
// Each prints the best time of the rounds and a checksum of the results.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "eispack/KRSL_EisPack.h"
#include "text_records/KRSL_Text_Records.h"

namespace ktr = krsl_text_records;
namespace eis = krsl_eispack;

namespace {

using clock_type = std::chrono::steady_clock;

ktr::array2<double> random_matrix(int n, bool symmetric) {
    ktr::array2<double> a("a", 1, n, 1, n);
    unsigned s = 13579u;
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i) {
            s = s * 1664525u + 1013904223u;
            a(i, j) = static_cast<double>(s >> 8) / 16777216.0 - 0.5;
        }
    if (symmetric)
        for (long j = 1; j <= n; ++j)
            for (long i = j + 1; i <= n; ++i) a(j, i) = a(i, j);
    return a;
}

template <class F>
double best_of(int rounds, F f) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = clock_type::now();
        f();
        best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
    }
    return best;
}

void report(const std::string& what, int n, int rounds, double seconds, double checksum) {
    ktr::write_fmt(6, "(a,a,i0,a,i0,a,f12.3,a,es16.8)", what, ", order ", n, ", best of ", rounds, ": ",
                   seconds * 1.0e3, " ms, checksum ", checksum);
}

} // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const ktr::array2<double> s0 = random_matrix(n, true), g0 = random_matrix(n, false);
    ktr::array2<double> a("a", 1, n, 1, n), z("z", 1, n, 1, n);
    ktr::array1<double> wr("wr", 1, n), wi("wi", 1, n);
    int ierr = 0;
    for (bool matz : {true, false}) {
        double check = 0.0;
        const double t = best_of(rounds, [&] {
            a = s0;
            eis::rs(n, a, wr, matz, z, ierr);
            check = wr(1) + wr(n) + (matz ? std::fabs(z(1, 1)) : 0.0) + ierr;
        });
        report(matz ? " rs, values and vectors" : " rs, values", n, rounds, t, check);
    }
    for (bool matz : {true, false}) {
        double check = 0.0;
        const double t = best_of(rounds, [&] {
            a = g0;
            eis::rg_ort(n, a, wr, wi, matz, z, ierr);
            check = 0.0;
            for (long i = 1; i <= n; ++i) check += wr(i) * wr(i) - wi(i) * wi(i);
            check += ierr;
        });
        report(matz ? " rg_ort, values and vectors" : " rg_ort, values", n, rounds, t, check);
    }
    // The average of the moment matrices of site symmetry 3 (hexagonal
    // axes): 1, the three-fold rotation and its square, whose eigenvalue-1
    // space is the c axis.
    const double r3[3][3] = {{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}, r32[3][3] = {{-1, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    ktr::array2<double> m0("m0", 1, 3, 1, 3), m("m", 1, 3, 1, 3), z3("z3", 1, 3, 1, 3);
    ktr::array1<double> w3r("wr", 1, 3), w3i("wi", 1, 3);
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) m0(i, j) = ((i == j ? 1.0 : 0.0) + r3[i - 1][j - 1] + r32[i - 1][j - 1]) / 3.0;
    double check = 0.0;
    const int calls = 100000;
    const double t = best_of(rounds, [&] {
        check = 0.0;
        for (int k = 0; k < calls; ++k) {
            m = m0;
            eis::rg_ort(3, m, w3r, w3i, true, z3, ierr);
            check += std::fabs(z3(3, 3)) + ierr;
        }
    });
    report(" moments, 100000 calls of rg_ort", 3, rounds, t, check);
    return 0;
}
