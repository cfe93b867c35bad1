// read_pcr_mod, the writing side: which record groups of later builds the
// control file of the run needs.  A group is needed where its records
// would be written or where the reader takes records for it; a need whose
// stage (pcr_write_stages) is empty is named, and the writer then stops the
// run before it writes anything rather than write a file that would read
// back wrongly.
#include <cstdlib>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "pcr/QM_Pcr_Sections.h"
#include "pcr/QM_Pcr_Write_Blocks.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace qi = quelmark_inout;
using namespace quelmark_params;

namespace {


template <class Stage>
void need(std::vector<std::string>& missing, const Stage& stage, bool needed, std::string what) {
    if (needed && !stage) missing.push_back(std::move(what));
}

} // namespace

std::vector<std::string> missing_records() {
    std::vector<std::string> m;
    const pcr_write_stages_type& s = pcr_write_stages;
    for (int p = 1; p <= n_patt; ++p)
        need(m, s.laue_block, ixunit(p) == 10,
             "the single-crystal and Laue block of pattern " + i0(p) + " (Uni = 10)");
    for (int i = 1; i <= nphase; ++i) {
        const std::string ph = "phase " + i0(i);
        const int kind = std::abs(jbt(i));
        const bool atoms = natom(i) != 0;
        need(m, s.modes, atoms && (jbt(i) == 6 || jbt(i) == -6), "the symmetry modes of " + ph);
        need(m, s.jbt10, atoms && (kind == 10 || jbt(i) == -6), "the multipole atoms of " + ph);
        need(m, s.rigid_body, atoms && kind == 4, "the rigid-body atoms of " + ph);
        need(m, s.tls, ifurt(i) != 0 && kind == 4, "the TLS parameters of " + ph);
        need(m, s.peak_shifts, jsol(i) != 0, "the peak-shift model of " + ph + " (Sol = " + i0(jsol(i)) + ")");
        need(m, s.size_strain, istr(i) != 0 || isi(i) != 0 || ismo(i) != 0,
             "the size and strain models of " + ph + " (Str = " + i0(istr(i)) + ", Size-Model = " + i0(isi(i)) +
                 ", Strain-Model = " + i0(ismo(i)) + ")");
        need(m, s.phase_closing,
             nvk(i) != 0 || chiral(i) != 0 || ndic(i) != 0 || nangc(i) != 0 || nmagc(i) != 0,
             "the propagation vectors, chiral fraction or soft constraints of " + ph);
        for (int p = 1; p <= n_patt; ++p) {
            if (jcontr(i, p) == 0) continue;
            const std::string in = ph + " in pattern " + i0(p);
            need(m, s.integrated_block, qi::cry_pat(p) || icryg == 4, "the integrated-intensity block of " + in);
            need(m, s.special_reflections, nref_sp(i, p) != 0, "the special reflections of " + in);
        }
    }
    need(m, s.closing, nrell != 0 || nlinc > 0 || std::abs(icryg) >= 2,
         "the limits, Monte Carlo, annealing, single-crystal or linear-restraint records (Nre = " + i0(nrell) +
             ", Cry = " + i0(icryg) + ", NLI = " + i0(nlinc) + ")");
    return m;
}

} // namespace read_pcr_mod
