// The 230 space-group types closed from the generator lists of the
// settings tables by the rational group constructor group_constructor_string
// (closure, canonical order, symbols), repeated for a number of rounds.  The
// same closure with cctbx (space_group.expand_smx of the same generators) is
// bench/ref_cctbx_rational_groups.py; the ratio of the two times per group
// is the figure of merit.
//
// Usage: bench_rational_groups [rounds]
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "rational/KRSL_Rational_Groups.h"
#include "symmetry/KRSL_Symmetry_Tables.h"
#include "text_records/KRSL_Text_Records.h"

namespace rgr = krsl_rational_groups;
namespace symtab = krsl_symmetry_tables;
namespace ktr = krsl_text_records;

int main(int argc, char** argv) {
    const long rounds = argc > 1 ? std::atol(argv[1]) : 20;
    symtab::set_it_gen();
    std::vector<std::string> lists;
    for (long n = 1; n <= 230; ++n) lists.push_back(ktr::trim(symtab::spg_gen(n).sub(13, 120)));

    rgr::spg_type group;
    using clock = std::chrono::steady_clock;
    long total_ops = 0;
    const auto t0 = clock::now();
    for (long r = 0; r < rounds; ++r)
        for (const std::string& s : lists) {
            rgr::group_constructor_string(s, group);
            if (rgr::err_group) {
                ktr::write_fmt(0, "(a,a,a,a)", " => ", s, ": ", rgr::err_group_mess.trimmed());
                return 1;
            }
            total_ops += group.multip;
        }
    const double t = std::chrono::duration<double>(clock::now() - t0).count();
    const double builds = static_cast<double>(rounds) * static_cast<double>(lists.size());
    ktr::write_fmt(6, "(a,i0,a,i0,a)", " groups: ", static_cast<long>(lists.size()), " generator lists x ", rounds,
                   " rounds");
    ktr::write_fmt(6, "(a,i0)", " operators built: ", total_ops);
    ktr::write_fmt(6, "(a,f10.4,a)", " total:     ", t, " s");
    ktr::write_fmt(6, "(a,f10.3,a)", " per group: ", 1.0e6 * t / builds, " us");
    return 0;
}
