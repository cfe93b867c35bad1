// Formatted records through a unit: one million records of "(3f10.4,i8)"
// written to a file and read back.  The same job in Fortran, for comparison
// with the GNU Fortran runtime, is tools/bench_text_records.f90.
//
// Usage: bench_text_records [records] [file]
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "text_records/KRSL_Text_Records.h"

namespace ktr = krsl_text_records;

// Times a formatted write and then a read of the same records through unit 21, using one scratch
// file for both passes. The first pass computes n records and closes the unit; the second reopens
// the file, reads to its end and adds the values into a checksum. Times, checksum and record count
// go to unit 6.
int main(int argc, char** argv) {
    long n = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::string file = argc > 2 ? argv[2] : "bench_text_records.tmp";
    using clock = std::chrono::steady_clock;

    auto t0 = clock::now();
    if (ktr::open_unit(21, file, "replace", "rewind", "formatted", "write") != 0) {
        ktr::write_fmt(0, "(a,a)", " => Cannot open ", file);
        return 1;
    }
    for (long i = 1; i <= n; ++i) {
        float x = static_cast<float>(i) * 0.001f;
        float y = std::sin(static_cast<float>(i)) * 100.0f;
        float z = 1.0f / static_cast<float>(i);
        // The remainder is at most 99999999, the widest value i8 holds; i = 100000000 gives 0.
        int k = static_cast<int>(i % 100000000);
        if (ktr::write_fmt(21, "(3f10.4,i8)", x, y, z, k) != 0) return 1;
    }
    ktr::close_unit(21);
    auto t1 = clock::now();

    if (ktr::open_unit(21, file, "old", "rewind", "formatted", "read") != 0) return 1;
    double sum = 0;
    long count = 0;
    for (;;) {
        float x, y, z;
        int k;
        int st = ktr::read_fmt_unit(21, "(3f10.4,i8)", x, y, z, k);
        // End of file is the normal way out, so it is tested before the error branch.
        if (st == ktr::iostat_end) break;
        if (st != 0) {
            ktr::write_fmt(0, "(a,i0,a,a)", " => Read error ", st, ": ", ktr::last_io_message());
            return 1;
        }
        // The first cast makes the whole sum double; values arrive rounded to four decimals, 1/3
        // as 0.3333.
        sum += static_cast<double>(x) + y + z + k;
        ++count;
    }
    // Deletes a file named on the command line too, within the read time.
    ktr::close_unit(21, "delete");
    auto t2 = clock::now();

    double tw = std::chrono::duration<double>(t1 - t0).count();
    double trd = std::chrono::duration<double>(t2 - t1).count();
    ktr::write_fmt(6, "(a,i0,a)", " records: ", count, " of (3f10.4,i8)");
    ktr::write_fmt(6, "(a,f9.3,a)", " write:   ", tw, " s");
    ktr::write_fmt(6, "(a,f9.3,a)", " read:    ", trd, " s");
    ktr::write_fmt(6, "(a,f9.3,a)", " total:   ", tw + trd, " s");
    ktr::write_fmt(6, "(a,es16.8)", " checksum:", sum);
    return count == n ? 0 : 1;
}
