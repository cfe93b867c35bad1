// The 612 settings of the settings table built with the group constructor
// set_spacegroup from their Hermann-Mauguin symbols, Wyckoff orbits included,
// repeated for a number of rounds.  The same job with cctbx
// (space_group_info of the same symbols with its Wyckoff table) is
// bench/ref_cctbx_space_groups.py.
//
// Usage: bench_space_groups [rounds]
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"

namespace symm = krsl_crystallographic_symmetry;
namespace symtab = krsl_symmetry_tables;
namespace tr = krsl_text_records;

int main(int argc, char** argv) {
    const long rounds = argc > 1 ? std::atol(argv[1]) : 20;
    symtab::set_spgr_info();
    std::vector<std::string> symbols;
    for (long row = 1; row <= symtab::num_spgr_info; ++row) symbols.push_back(symtab::spgr_info(row).hm_symbol.trimmed());

    symm::space_group_type group;
    using clock = std::chrono::steady_clock;
    long total_ops = 0, total_positions = 0;
    const auto t0 = clock::now();
    for (long r = 0; r < rounds; ++r)
        for (const std::string& s : symbols) {
            symm::set_spacegroup(s, group);
            if (symm::err_symm) {
                tr::write_fmt(0, "(a,a,a,a)", " => ", s, ": ", symm::err_symm_mess.trimmed());
                return 1;
            }
            total_ops += group.multiplicity;
            for (long k = 1; k <= group.wyckoff.num_orbit; ++k) total_positions += group.wyckoff.orbit(k).multp;
        }
    const double t = std::chrono::duration<double>(clock::now() - t0).count();
    const double builds = static_cast<double>(rounds) * static_cast<double>(symbols.size());
    tr::write_fmt(6, "(a,i0,a,i0,a)", " groups: ", static_cast<long>(symbols.size()), " Hermann-Mauguin symbols x ", rounds,
                  " rounds");
    tr::write_fmt(6, "(a,i0)", " operators built: ", total_ops);
    tr::write_fmt(6, "(a,i0)", " Wyckoff positions: ", total_positions);
    tr::write_fmt(6, "(a,f10.4,a)", " total:     ", t, " s");
    tr::write_fmt(6, "(a,f10.3,a)", " per group: ", 1.0e6 * t / builds, " us");
    return 0;
}
