// Reflection generation of krsl_reflections_utilities: the unique reflections
// with their multiplicities (not systematically absent, Friedel's law on) of
// a cubic F m -3 m cell, a = 20 A, to d = 0.5 A, and of a P -1 cell of
// volume 4000 A^3 to d = 0.7 A, by the asymmetric unit (hkl_gen) and by
// families of equivalents (hkl_gen_general).  tools/bench_reflections_cctbx.py
// does the same job with cctbx's miller sets.
//
// Usage: bench_reflections [rounds]
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "reflections/KRSL_Reflections_Utilities.h"
#include "text_records/KRSL_Text_Records.h"

namespace crys = krsl_crystal_metrics;
namespace refl = krsl_reflections_utilities;
namespace symm = krsl_crystallographic_symmetry;
namespace ktr = krsl_text_records;

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point a) {
    return std::chrono::duration<double>(clock_type::now() - a).count();
}

void run(const std::string& name, const crys::crystal_cell_type& cell, const symm::space_group_type& g, float d_min,
         int rounds) {
    const float s_max = 0.5f / d_min;
    std::vector<refl::short_reflection_type> list(
        static_cast<std::size_t>(refl::get_maxnumref(s_max, cell.cell_vol, std::nullopt, 1) + 1000));
    int n = 0;
    long sum = 0;
    auto t0 = clock_type::now();
    for (int r = 0; r < rounds; ++r) refl::hkl_gen(cell, g, true, 0.0f, s_max, n, list);
    const double t_asu = seconds_since(t0) / rounds;
    for (int i = 0; i < n; ++i) sum += list[static_cast<std::size_t>(i)].mult;
    refl::array1<refl::short_reflection_type> gen;
    int ng = 0;
    t0 = clock_type::now();
    for (int r = 0; r < rounds; ++r) refl::hkl_gen_general(cell, g, true, s_max, ng, gen);
    const double t_gen = seconds_since(t0) / rounds;
    ktr::write_fmt(6, "(a,a,i8,a,i9,a)", " ", name.c_str(), n, " unique reflections,", sum, " with their equivalents");
    ktr::write_fmt(6, "(a,f10.2,a)", "   hkl_gen (asymmetric unit):       ", 1.0e3 * t_asu, " ms");
    ktr::write_fmt(6, "(a,f10.2,a,i8,a)", "   hkl_gen_general (families):      ", 1.0e3 * t_gen, " ms (", ng,
                   " reflections)");
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    symm::space_group_type fm3m, pm1;
    symm::set_spacegroup("F m -3 m", fm3m);
    symm::set_spacegroup("P -1", pm1);
    crys::crystal_cell_type cubic, tric;
    crys::set_crystal_cell({20.0f, 20.0f, 20.0f}, {90.0f, 90.0f, 90.0f}, cubic);
    // A triclinic cell of the shape 1 : 1.1 : 1.2, 80, 95, 105 degrees, scaled to 4000 A^3.
    crys::set_crystal_cell({1.0f, 1.1f, 1.2f}, {80.0f, 95.0f, 105.0f}, tric);
    const float scale = std::cbrt(4000.0f / tric.cell_vol);
    crys::set_crystal_cell({scale, 1.1f * scale, 1.2f * scale}, {80.0f, 95.0f, 105.0f}, tric);
    run("F m -3 m, a = 20 A, d >= 0.5 A:", cubic, fm3m, 0.5f, rounds);
    run("P -1, V = 4000 A^3, d >= 0.7 A:", tric, pm1, 0.7f, rounds);
    return 0;
}
