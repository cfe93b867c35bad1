// The Laue intensity-file reader of the refinement program on files made
// from the input: one or two sets of a pattern of one or two phases (single
// phase or the multiphase layout), the d limit and the wavelength range.  A
// file either reads or stops the run with its message; the stop (which ends
// the program) comes back to the harness through the stop trap of the
// thread, as an exception.  Nothing may write past an array or end the
// process.

#include <fstream>
#include <string>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "laue/QM_Laue.h"
#include "model/QM_Globals.h"
#include "platform/KRSL_Platform.h"
#include "io/QM_InOut.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"
#include "fuzz/fuzz_input.h"

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ql = qm_laue;
namespace ktr = krsl_text_records;

namespace {

struct run_stopped {};
[[noreturn]] void stopped(std::string_view, int) { throw run_stopped{}; }

const std::string& folder() { return krsl_fuzz::scratch_folder("laue"); }

void model_once() {
    static bool done = false;
    if (done) return;
    done = true;
    qp::n_patt = 1;
    qp::maxpoint = 300;
    qp::maxreflx = 200;
    qp::maxparam = 40;
    qp::maxoverl = 4;
    qp::allocate_arrays();
    qp::deriv.deallocate();
    qp::deriv.allocate(1, 40, 0.0f);
    for (int f = 1; f <= 2; ++f) {
        krsl_math_3d::vec3_sp len, ang;
        len(1) = len(2) = len(3) = 4.0f + static_cast<float>(f);
        ang(1) = ang(2) = ang(3) = 90.0f;
        krsl_crystal_metrics::set_crystal_cell(len, ang, qp::cellp(f));
        krsl_crystallographic_symmetry::set_spacegroup(f == 1 ? "F m -3 m" : "P 21 21 21", qp::spgr(f));
    }
    ktr::open_unit(7, "/dev/null", "replace");
    qi::logfil = 0;
    qp::laue_files.deallocate();
    qp::laue_files.allocate(1, 2, 1, qp::NPATT);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    krsl_fuzz::input in(data, size);
    model_once();
    const bool two_phases = in.flag();
    const bool two_sets = in.flag();
    qp::nphase = two_phases ? 2 : 1;
    qp::ixunit(1) = 10;
    qp::jcontr(1, 1) = 1;
    qp::jcontr(2, 1) = two_phases ? 1 : 0;
    qi::cry_pat(1) = true;
    qp::multi_phase(1) = two_phases && in.flag();
    qp::n_lsets(1) = two_sets ? 2 : 1;
    qp::n_lambd(1) = static_cast<int>(in.small(1));
    qp::n_labs(1) = 0;
    qp::n_leff(1) = 1;
    qp::lambda_min(1) = 0.8f;
    qp::lambda_max(1) = 3.2f;
    qp::lambda_norm(1) = 1.6f;
    const float dlim = static_cast<float>(in.small(3)) * 0.4f;
    const float rmub = static_cast<float>(in.small(3));
    for (int f = 1; f <= qp::NPHT; ++f) {
        qp::nvk(f) = 0;
        qp::jbt(f) = 0;
        qp::sup_spc(f) = false;
        qp::mag_grp(f) = false;
        qp::nmagr(f) = 0;
        qp::iextinc(f) = 0;
        qp::dlim(f, 1) = dlim;
        qp::rmub(f, 1) = rmub;
    }
    ql::start_laue_run();
    for (int j = 1; j <= qp::n_lsets(1); ++j) {
        const std::string name = folder() + "/set" + std::to_string(j) + ".int";
        std::ofstream f(name, std::ios::binary | std::ios::trunc);
        const std::string text = j < qp::n_lsets(1) ? in.text() : in.rest();
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
        qp::laue_files(j, 1) = name;
    }
    krsl_platform::stop_trap = &stopped;
    try {
        ql::read_laue_intensities(1, 1);
    } catch (const run_stopped&) {
    }
    krsl_platform::stop_trap = nullptr;
    ktr::close_unit(13);
    return 0;
}
