// qm_util_out: the viewer files of the phases as the final calculation and
// the cycles write them (see QM_Util_Out_Studio.h): which file each phase
// goes to and in which writing mode.
#include "export/QM_Util_Out_Studio.h"

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_util_out {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

// The target of phase p; an appended block whose file is not open goes to
// the phase's own file.
studio_target_type open_target(int p, bool final_pass) {
    studio_target_type t = studio_target(p, final_pass);
    if (!t.open_file && !ktr::unit_opened(t.unit)) {
        t = studio_target_type{};
        t.unit = 130 + p;
        t.mode = -1;
    }
    return t;
}

} // namespace

void final_viewer_file(int phase, int atoms_before) {
    const studio_target_type t = open_target(phase, true);
    if (t.open_file) {
        const std::string name = studio_file_name(phase);
        qi::namefil = name;
        const int st = ktr::open_unit(t.unit, name, "replace", "rewind", "formatted", "write");
        if (st != 0) {
            qi::stop_err(t.unit);
            qi::stop_cond(" => The viewer file " + name + " cannot be written: " + ktr::iostat_message(st), 1);
            return;
        }
    }
    // The positions of a mode phase are the restored ones by now.
    const bool shifts = studio_mode_shifts;
    studio_mode_shifts = false;
    quelmark_studio(phase, atoms_before, t.unit, t.mode);
    studio_mode_shifts = shifts;
}

void cycle_viewer_files(const std::function<void(int, int, int, int)>& writer) {
    int before = 0;
    for (int p = 1; p <= qp::nphase; before += qp::natom(p), ++p) {
        const studio_target_type t = open_target(p, false);
        if (t.open_file) {
            const std::string name = studio_file_name(p);
            if (ktr::open_unit(t.unit, name, "replace", "rewind", "formatted", "write") != 0) {
                qi::output_not_written(" => The viewer file " + name + " cannot be written");
                continue;
            }
        }
        writer(p, before, t.unit, t.mode);
    }
    for (int unit = 131; unit <= 130 + qp::nphase; ++unit) {
        if (!ktr::unit_opened(unit)) continue;
        ktr::flush_unit(unit);
        ktr::close_unit(unit);
    }
}

} // namespace qm_util_out
