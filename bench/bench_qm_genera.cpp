// The powder reflection generator of quelmark (reflections_mod::genera): the
// reflection list of a cubic F m -3 m phase, a = 20 A, to d = 0.5 A, and of a
// P -1 phase of volume 4000 A^3 (shape 1 : 1.1 : 1.2, 80, 95, 105 degrees)
// to d = 0.7 A, in a 2theta pattern of wavelength 0.5 A: generation with
// absences and multiplicities, positions, widths and Lorentz-polarisation
// factors of every reflection, and the sort by position.
// tools/bench_reflections_cctbx.py generates the same two lists with cctbx's
// miller sets (absences and multiplicities).
//
// Usage: bench_qm_genera [rounds]    (the time of each list, in ms)
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Cellx.h"
#include "model/QM_Globals.h"
#include "reflections/QM_Reflections.h"

namespace qp = quelmark_params;
namespace symm = krsl_crystallographic_symmetry;
namespace crys = krsl_crystal_metrics;
namespace ktr = krsl_text_records;

namespace {

void model() {
    qp::n_patt = 1;
    qp::maxpoint = 8;
    qp::maxparam = qp::maxoverl = 4;
    qp::maxreflx = 25000; // the default of the dimension file
    qp::allocate_arrays();
    qp::nphase = 1;
    qp::lamda(1, 1) = qp::lamda(2, 1) = 0.5f;
    qp::ratio(1, 1) = 1.0f;
    qp::thmin(1) = 2.0f;
    qp::thmax(1) = 160.0f;
    qp::npts(1) = 8;
    for (int j = 1; j <= 8; ++j) qp::txv(j, 1) = 2.0f + 20.0f * static_cast<float>(j - 1);
    qp::wdt(1) = 8.0f;
    qp::w(1, 1) = 0.01f;
    qp::npro(1, 1) = 7;
    qp::genk(1) = "N";
}

double run(const std::string& name, const std::string& group, const crys::crystal_cell_type& cell, float dmin,
           int rounds) {
    symm::set_spacegroup(group, qp::spgr(1));
    qp::cellp(1) = cell;
    for (int i = 1; i <= 3; ++i)
        for (int j = i; j <= 3; ++j) cellx::al(i, j) = (i == j ? 1.0f : 2.0f) * cell.GR(i, j);
    qp::dlim(1, 1) = dmin;
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) reflections_mod::genera(1, qp::maxreflx, 1);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
    if (reflections_mod::err_refmod) ktr::write_line(6, reflections_mod::err_refmod_mess.trimmed());
    ktr::write_fmt(6, "(a,a,i8,a,f10.2,a)", " ", name, qp::num_refl(1, 1), " reflections:", 1.0e3 * t, " ms");
    return t;
}

} // namespace

int main(int argc, char** argv) {
    krsl_platform::program_start(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1;
    model();
    ktr::open_unit(7, "/dev/null", "unknown");
    crys::crystal_cell_type cubic, tric;
    crys::set_crystal_cell({20.0f, 20.0f, 20.0f}, {90.0f, 90.0f, 90.0f}, cubic);
    crys::set_crystal_cell({1.0f, 1.1f, 1.2f}, {80.0f, 95.0f, 105.0f}, tric);
    const float scale = std::cbrt(4000.0f / tric.cell_vol);
    crys::set_crystal_cell({scale, 1.1f * scale, 1.2f * scale}, {80.0f, 95.0f, 105.0f}, tric);
    run("F m -3 m, a = 20 A, d >= 0.5 A:", "F m -3 m", cubic, 0.5f, rounds);
    run("P -1, V = 4000 A^3, d >= 0.7 A:", "P -1", tric, 0.7f, rounds);
    return 0;
}
