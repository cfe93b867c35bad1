// Space groups of the 612 settings of the settings table built from their
// Hall symbols: the reduced operator set (get_so_from_hall) and its
// expansion by the inversion and the centring translations into the complete
// operator list, as the group constructor does, repeated for a number of
// rounds.  The same job with cctbx, for comparison, is
// tools/bench_hall_cctbx.py.
//
// Usage: bench_crystallographic_symmetry [rounds]
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"

namespace symm = krsl_crystallographic_symmetry;
namespace symtab = krsl_symmetry_tables;
namespace ktr = krsl_text_records;

int main(int argc, char** argv) {
    const long rounds = argc > 1 ? std::atol(argv[1]) : 100;
    symtab::set_spgr_info();
    std::vector<std::string> hall;
    for (long row = 1; row <= symtab::num_spgr_info; ++row) hall.push_back(symtab::spgr_info(row).hall_symbol.trimmed());

    ktr::fixed_array1<symm::mat3_i, 1, symm::max_work_operators> rot;
    ktr::fixed_array1<symm::vec3_sp, 1, symm::max_work_operators> trans;
    symm::space_group_type group;
    std::string lattice_symbol(2, ' ');
    using clock = std::chrono::steady_clock;
    long total_ops = 0;
    const auto t0 = clock::now();
    for (long r = 0; r < rounds; ++r)
        for (const std::string& h : hall) {
            int system, centring, lattice, count, generators;
            symm::vec3_sp centre;
            symm::get_so_from_hall(system, centring, lattice, count, rot, trans, lattice_symbol, centre, generators, h);
            if (symm::err_symm) {
                ktr::write_fmt(0, "(a,a,a,a)", " => ", h, ": ", symm::err_symm_mess.trimmed());
                return 1;
            }
            group.num_lat = symm::nlat;
            if (!group.lattice_vectors.allocated() || group.lattice_vectors.size(2) != symm::nlat)
                group.lattice_vectors.allocate(1, 3, 1, symm::nlat);
            for (long l = 1; l <= symm::nlat; ++l)
                for (long i = 1; i <= 3; ++i) group.lattice_vectors(i, l) = symm::ltr(i, l);
            group.centred = centring;
            group.centre_coord = centre;
            symm::set_operator_list(group, count, rot, trans);
            total_ops += group.multiplicity;
        }
    const double t = std::chrono::duration<double>(clock::now() - t0).count();
    const double builds = static_cast<double>(rounds) * static_cast<double>(hall.size());
    ktr::write_fmt(6, "(a,i0,a,i0,a)", " groups: ", static_cast<long>(hall.size()), " Hall symbols x ", rounds, " rounds");
    ktr::write_fmt(6, "(a,i0)", " operators built: ", total_ops);
    ktr::write_fmt(6, "(a,f10.4,a)", " total:     ", t, " s");
    ktr::write_fmt(6, "(a,f10.3,a)", " per group: ", 1.0e6 * t / builds, " us");
    return 0;
}
