// The X, Y, sigma reader (data-format code 10) on a pattern of 100,000
// points, and beside it the plain C++ way of reading the same file: fgets and
// strtod for every line.  Each mode is one process, so that a timer of whole
// processes compares the two (start-up included, which is the same for both):
//
//   bench_read_intens make   FILE [points]   writes the file (six comment lines, then X Y SIGMA lines)
//   bench_read_intens read   FILE [repeats]  reads it through qm_read_intens::readint
//   bench_read_intens strtod FILE [repeats]  reads it with fgets and strtod
//
// Both reading modes print the number of points and a checksum of the
// values, which agree.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "data/QM_Read_Intens.h"

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

namespace {

int make_file(const std::string& file, long n) {
    if (ktr::open_unit(21, file, "replace", "rewind", "formatted", "write") != 0) return 1;
    ktr::write_line(21, "Calculated pattern for the reading benchmark: 2theta, counts, sigma");
    for (int k = 2; k <= 6; ++k) ktr::write_line(21, "comment line");
    for (long i = 0; i < n; ++i) {
        const double x = 5.0 + 0.0015 * static_cast<double>(i);
        const double y = 1000.0 + 800.0 * std::sin(0.01 * static_cast<double>(i)) * std::sin(0.01 * static_cast<double>(i)) +
                         static_cast<double>(i % 37);
        if (ktr::write_fmt(21, "(f10.4,f12.3,f10.4)", x, y, std::sqrt(y)) != 0) return 1;
    }
    return ktr::close_unit(21);
}

int read_with_reader(const std::string& file, int repeats) {
    qp::n_patt = 1;
    qp::maxpoint = 200001;
    qp::maxreflx = qp::maxparam = qp::maxoverl = 4;
    qp::allocate_arrays();
    quelmark_inout::logfil = 6;
    quelmark_inout::filedat(1) = file;
    quelmark_inout::extdat(1) = "";
    if (const std::size_t dot = file.rfind('.'); dot != std::string::npos) {
        quelmark_inout::filedat(1) = file.substr(0, dot);
        quelmark_inout::extdat(1) = file.substr(dot);
    }
    qp::instr(1) = 10;
    double sum = 0.0;
    for (int r = 0; r < repeats; ++r) {
        qm_read_intens::start_run();
        int n = 1;
        qm_read_intens::readint(n);
        sum = 0.0;
        for (int i = 1; i <= qp::npts(1); ++i) sum += static_cast<double>(qp::txv(i, 1)) + qp::y(i, 1) + qp::var(i, 1);
    }
    ktr::write_fmt(6, "(a,i0,a,es16.8)", " reader: points ", qp::npts(1), " checksum ", sum);
    return 0;
}

int read_with_strtod(const std::string& file, int repeats) {
    std::vector<float> x, y, v;
    double sum = 0.0;
    for (int r = 0; r < repeats; ++r) {
        std::FILE* f = std::fopen(file.c_str(), "r");
        if (!f) return 1;
        x.clear();
        y.clear();
        v.clear();
        char line[512];
        int lineno = 0;
        while (std::fgets(line, sizeof line, f)) {
            if (++lineno <= 6) continue;
            char* p = line;
            char* end = nullptr;
            const float a = std::strtof(p, &end);
            if (end == p) continue;
            p = end;
            const float b = std::strtof(p, &end);
            p = end;
            const float s = std::strtof(p, &end);
            x.push_back(a);
            y.push_back(b);
            v.push_back(s * s);
        }
        std::fclose(f);
        sum = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) sum += static_cast<double>(x[i]) + y[i] + v[i];
    }
    ktr::write_fmt(6, "(a,i0,a,es16.8)", " strtod: points ", static_cast<int>(x.size()), " checksum ", sum);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        ktr::write_line(0, " usage: bench_read_intens make|read|strtod FILE [points|repeats]");
        return 2;
    }
    const std::string mode = argv[1], file = argv[2];
    if (mode == "make") return make_file(file, argc > 3 ? std::atol(argv[3]) : 100000);
    const int repeats = argc > 3 ? std::atoi(argv[3]) : 1;
    if (mode == "read") return read_with_reader(file, repeats);
    if (mode == "strtod") return read_with_strtod(file, repeats);
    ktr::write_line(0, " unknown mode " + mode);
    return 2;
}
