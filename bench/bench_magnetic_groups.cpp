// The magnetic space-group database of krsl_magnetic_groups: the load of
// the text file magnetic_data.txt (9.6 MB, the 1651 groups with their
// operators and Wyckoff positions), the write and the load of its stream
// copy magnetic_data.bin, and the listing of every group to a scratch file.
//
// Usage: bench_magnetic_groups [loads]
// The database is taken from $QUELMARK/Databases, or from the project's
// Databases folder when QUELMARK is not set; the stream file is written in
// the working folder and removed at the end.
#include <chrono>
#include <cstdlib>
#include <string>

#include "magnetic_groups/KRSL_Magnetic_Groups.h"
#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records.h"

namespace mag = krsl_magnetic_groups;
namespace ktr = krsl_text_records;

int main(int argc, char** argv) {
    krsl_platform::program_start(argc, argv);
    const int loads = argc > 1 ? std::atoi(argv[1]) : 5;
    bool present = false;
    krsl_platform::environment_value("QUELMARK", &present);
    if (!present) ::setenv("QUELMARK", KRSL_QUELMARK_DIR, 1);

    using clock = std::chrono::steady_clock;
    auto seconds = [](clock::time_point a) { return std::chrono::duration<double>(clock::now() - a).count(); };

    double best_text = 1e30;
    for (int k = 0; k < loads; ++k) {
        mag::deallocate_database();
        const auto t0 = clock::now();
        mag::read_magnetic_data();
        const double t = seconds(t0);
        if (mag::err_magg) {
            ktr::write_line(6, " => " + mag::err_magg_mess.trimmed());
            return 1;
        }
        if (t < best_text) best_text = t;
    }
    auto t0 = clock::now();
    mag::read_magnetic_data();  // in place: returns at once
    const double t_again = seconds(t0);

    t0 = clock::now();
    mag::write_magnetic_binary();
    const double t_write = seconds(t0);
    double best_stream = 1e30;
    for (int k = 0; k < loads && !mag::err_magg; ++k) {
        t0 = clock::now();
        mag::read_magnetic_binary();
        const double t = seconds(t0);
        if (t < best_stream) best_stream = t;
    }
    if (mag::err_magg) {
        ktr::write_line(6, " => " + mag::err_magg_mess.trimmed());
        return 1;
    }

    const int lun = 20;
    ktr::open_unit(lun, "bench_magnetic_listing.txt", "replace", "rewind", "formatted", "write");
    t0 = clock::now();
    for (int g = 1; g <= mag::num_magnetic_groups; ++g) mag::write_magnetic_data(g, lun);
    const double t_list = seconds(t0);
    ktr::close_unit(lun, "delete");
    krsl_platform::remove_file("magnetic_data.bin");

    ktr::write_fmt(6, "(a,f9.1,a,i0,a)", " load of magnetic_data.txt:       ", 1.0e3 * best_text, " ms (best of ", loads, ")");
    ktr::write_fmt(6, "(a,f9.3,a)", " load with the database in place: ", 1.0e6 * t_again, " us");
    ktr::write_fmt(6, "(a,f9.1,a)", " write of magnetic_data.bin:      ", 1.0e3 * t_write, " ms");
    ktr::write_fmt(6, "(a,f9.1,a)", " load of magnetic_data.bin:       ", 1.0e3 * best_stream, " ms");
    ktr::write_fmt(6, "(a,f9.1,a)", " listing of the 1651 groups:      ", 1.0e3 * t_list, " ms");
    return 0;
}
