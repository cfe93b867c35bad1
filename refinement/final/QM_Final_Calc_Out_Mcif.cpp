// qm_final_calc_out: the magnetic structure files of the final calculation
// (see QM_Final_Calc_Out_Mcif.h).
#include "final/QM_Final_Calc_Out_Mcif.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "cif/QM_CIF.h"
#include "cif/QM_CIF_Mcif.h"
#include "cif/QM_CIF_Ssp.h"
#include "export/QM_Output_Files.h"
#include "export/QM_Util_Out_Studio.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "final/QM_Final_Calc_Out.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_final_calc_out {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace q2c = quelmark_to_cif;

void magnetic_p1_cif(int p, int natcum) { qm_output_files::generate_p1_mcif(p, natcum, qm_output_files::p1_multcell(p)); }

// The CIF in P1 is written before the viewer file is checked for refusal, so a refused or
// unopenable viewer file still leaves the CIF and its flag in place.
void superspace_p1_files(int p, int natcum) {
    const bool written = qm_output_files::generate_p1_mcif(p, natcum, qm_output_files::p1_multcell(p));
    // Only the result for phase 1 is kept, because structure_vesta_file looks at no other
    // superspace phase; a failed write also resets the flag to false.
    if (p == 1) superspace_p1_written = written;
    const std::string refusal = qm_output_files::studio_ssg_refusal(p);
    if (!refusal.empty()) {
        qm_output_files::p1_refused(refusal);
        return;
    }
    const int unit = 130 + p;
    const std::string name = qm_util_out::studio_file_name(p);
    const int st = ktr::open_unit(unit, name, "replace", "rewind", "formatted", "write");
    if (st != 0) {
        qi::stop_err(unit);
        qi::stop_cond(" => The viewer file " + name + " cannot be written: " + ktr::iostat_message(st), 1);
        // Leaving here keeps write_qm_studio_ssg from writing to a unit that did not open.
        return;
    }
    qm_output_files::write_qm_studio_ssg(p, natcum, unit);
}

float vesta_moment_scale(int p, int natcum) {
    bool spher = qp::jbt(p) == -10;
    float m = 0.0f;
    // Atoms of successive phases share one list: with natcum = 10 and four atoms in the phase, the
    // loop covers 11 to 14.
    for (int a = natcum + 1; a <= natcum + qp::natom(p); ++a) {
        if (qp::n_t(a) != 1 && qp::n_t(a) != 3) continue;
        if (std::fabs(qp::xl(a, 12) - 2.0f) <= 1.0e-4f) spher = true;
        // Absolute values let a negative component count. Outside the spherical case the largest
        // component is taken, not the vector length: (3, -4, 0) gives 4 and so a scale of 1.5 / 4
        // = 0.375.
        const float v = spher ? std::fabs(qp::xl(a, 6))
                              : std::max({std::fabs(qp::xl(a, 6)), std::fabs(qp::xl(a, 7)), std::fabs(qp::xl(a, 8))});
        m = std::max(m, v);
    }
    // A phase without magnetic atoms leaves m at 0, and the threshold keeps that from becoming a
    // division by zero.
    return m < 1.0e-5f ? 1.0f : 1.5f / m;
}

void magnetic_group_files(int p, int natcum, bool with_mcif) {
    const float scale = vesta_moment_scale(p, natcum);
    const std::string mcif = qi::output_name(qi::l_sequential ? qi::output_kind::magnetic_cif : qi::output_kind::phase_magnetic_cif,
                                             1, p);
    // The CIF name is passed on only in a run with a single pattern.
    if (qp::n_patt == 1) q2c::write_vesta_file(true, p, mcif, scale);
    else q2c::write_vesta_file(true, p, std::nullopt, scale);
    // Set even when with_mcif is false; it must come before structure_vesta_file, which tests it
    // to decide on the plain file.
    vesta_written = true;
    if (with_mcif) q2c::write_mcif_template(mcif, p, 1);
}

void multiphase_structure_files(int i, std::vector<bool>& written) {
    for (int p = 1; p <= qp::nphase; ++p) {
        // The size test precedes the indexing. Since phases count from 1, written needs nphase + 1
        // entries: with three entries only phases 1 and 2 are handled, and later ones are silently
        // skipped.
        if (qp::suppress(p) || p >= static_cast<int>(written.size()) || written[static_cast<std::size_t>(p)]) continue;
        if (qp::sup_spc(p)) {
            q2c::write_mcif_ssp_template(q2c::superspace_mcif_name(p), p, i);
            continue;
        }
        if (qp::gshubnikov(p)) q2c::write_mcif_template(qi::output_name(qi::output_kind::phase_magnetic_cif, i, p), p, i);
        else q2c::write_phase_cif_template(qi::output_name(qi::output_kind::phase_cif, i, p), p, i);
        written[static_cast<std::size_t>(p)] = true;
    }
}

void structure_vesta_file(const std::vector<std::string>& cifs) {
    if (qp::nphase >= 1 && std::abs(qp::jbt(1)) == 7) {
        // The magnetic CIF in P1 of the superspace phase 1: no VESTA file
        // names a file that was refused.
        if (superspace_p1_written) q2c::write_vesta_file(true, 1);
        else qm_output_files::p1_refused(" => The VESTA file of phase 1 is not written: its magnetic CIF in P1 was refused");
    } else if (!vesta_written) {
        // The structure it imports is the CIF the run writes: of the pattern
        // to plot when there is one a pattern (named after the data file
        // when Rpa asks so).
        const std::size_t k = cifs.size() == static_cast<std::size_t>(qp::n_patt) && qp::n_pat_plot >= 1 &&
                                      qp::n_pat_plot <= qp::n_patt
                                  ? static_cast<std::size_t>(qp::n_pat_plot - 1)
                                  : 0;
        // With three patterns, three names and n_pat_plot = 2, k is 1; a single name for three
        // patterns gives k = 0. An empty list has no element 0 to pass.
        if (cifs.empty()) q2c::write_vesta_file();
        else q2c::write_vesta_file(false, std::nullopt, std::string_view(cifs[k]));
    }
}

void superspace_magnetic_cif(int p) {
    // A first pattern outside 1 to n_patt, such as 0, falls back to pattern 1.
    const int pattern = qp::f_pat(p) >= 1 && qp::f_pat(p) <= qp::n_patt ? qp::f_pat(p) : 1;
    q2c::write_mcif_ssp_template(q2c::superspace_mcif_name(p), p, pattern);
}

} // namespace qm_final_calc_out
