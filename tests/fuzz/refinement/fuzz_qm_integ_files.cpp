// The integrated-intensity file readers of the refinement program on files
// made from the input: the single-phase reader (every data type of the
// header, one or two phases of a pattern, the d limit) and the multiphase
// and multidomain reader.  A file either reads or sets the reader's error
// pair; nothing may write past an array or end the process.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "reflections/QM_Reflections.h"
#include "reflections/QM_Reflections_Integ.h"
#include "fuzz/fuzz_input.h"

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;

namespace {

const std::string& folder() { return krsl_fuzz::scratch_folder("integ"); }

void model_once() {
    static bool done = false;
    if (done) return;
    done = true;
    qp::n_patt = 1;
    qp::maxpoint = 400;
    qp::maxreflx = 200;
    qp::maxparam = qp::maxoverl = 4;
    qp::allocate_arrays();
    krsl_math_3d::vec3_sp len, ang;
    for (int f = 1; f <= 2; ++f) {
        len(1) = len(2) = len(3) = 3.0f + static_cast<float>(f);
        ang(1) = ang(2) = ang(3) = 90.0f;
        krsl_crystal_metrics::set_crystal_cell(len, ang, qp::cellp(f));
        krsl_crystallographic_symmetry::set_spacegroup(f == 1 ? "P m -3 m" : "F d -3 m", qp::spgr(f));
        qp::irf(f, 1) = 4;
    }
    ktr::open_unit(7, "/dev/null", "replace");
    qi::logfil = 0;
    qi::filenam = "run";
    qi::filedat(1) = folder() + "/data";
    qi::extdat(1) = ".int";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    krsl_fuzz::input in(data, size);
    model_once();
    const bool multi = in.flag();
    const bool second = in.flag();
    const unsigned jtyp = in.small(5);
    qp::nphase = 2;
    for (int f = 1; f <= 2; ++f) {
        qp::jtyp(f, 1) = static_cast<int>(jtyp) - 1; // -1 .. 4
        qp::dlim(f, 1) = static_cast<float>(in.small(3)) * 0.4f;
        qp::rmub(f, 1) = static_cast<float>(in.small(3));
        qp::iextinc(f) = static_cast<int>(in.small(5));
        qp::nvk(f) = 0;
        qp::nobs(f, 1) = qp::num_refl(f, 1) = 0;
    }
    qp::iwgt(1) = static_cast<int>(in.small(2));
    qp::npts(1) = 0;
    qp::iot(1) = in.flag() ? -2 : 0;
    qi::cry_pat(1) = in.flag();
    qi::file_error = false;
    {
        std::ofstream f(folder() + "/data.int", std::ios::binary | std::ios::trunc);
        const std::string rest = in.rest();
        f.write(rest.data(), static_cast<std::streamsize>(rest.size()));
    }
    if (multi) {
        reflections_mod::read_multi_integ_hkl(1);
    } else {
        reflections_mod::read_integ_hkl(1, 1);
        if (second && !reflections_mod::err_refmod) reflections_mod::read_integ_hkl(1, 2);
    }
    ktr::close_unit(15);
    return 0;
}
