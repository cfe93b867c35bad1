// qm_running_output: the atom list of a phase described in superspace (|Jbt|
// = 7).  Every atom gets its site multiplicity in the average space group
// and its occupancy relative to the general position; the listing gives the
// average-structure parameters, then for a magnetic atom the homogeneous
// moment, the cosine and sine amplitudes of its moment modulation harmonic
// by harmonic and, when Max_Qcoeff is negative, those of its displacement
// modulation, and for an anisotropic atom its betas, each line followed by
// its codes.  The harmonics are those the control-file reader accepted
// (at most quelmark_params::MAX_MODULATION_HARMONICS of each kind).
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "setup/QM_Running_Output.h"
#include "setup/QM_Running_Output_Common.h"
#include "setup/QM_Setup_Lists.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace symm = krsl_crystallographic_symmetry;

namespace {

using detail::listing;

// A line of n slots of atom e from first on, after its label, and the line
// of their codes: (11X,A,nF10.5) and (11X,A,nF10.2).
void modulated_pair(int e, std::string_view label, int first, int n) {
    std::vector<float> v, c;
    for (int k = first; k < first + n; ++k) {
        v.push_back(qp::xl(e, k));
        c.push_back(qp::a(e, k));
    }
    const std::string count = std::to_string(n);
    ktr::write_fmt(listing, "(11x,a," + count + "f10.5)", label, v);
    ktr::write_fmt(listing, "(11x,a," + count + "f10.2)", "       Codes:", c);
}

} // namespace

void superspace_atom_list(int ph, int b) {
    const symm::space_group_type& g = qp::spgr(ph);
    const float general = static_cast<float>(g.multiplicity);
    ktr::write_fmt(listing, "(/,a,/,a)", " => Initial parameters ==>",
                   " Atom    Ntyp  Max_Qcoeff      x         y         z         B         occ.  N_type  Spc  Mult");
    for (int i = 1; i <= qp::natom(ph); ++i) {
        const int e = b + i;
        krsl_math_3d::vec3_sp x;
        for (int c = 1; c <= 3; ++c) x(c) = qp::xl(e, c);
        const int m = symm::get_multip_pos_crys(x, g);
        qp::multipl(e) = m;
        occup(i) = m >= 1 && general >= 1.0f ? qp::xl(e, 5) / (static_cast<float>(m) / general) : 0.0f;
        ktr::write_fmt(listing, "(1x,a,1x,a,3x,i6,3x,5f10.5,i8,2i5)", qp::atext(e), qp::ntyp(e), qp::imagr(e),
                       qp::xl(e, 1), qp::xl(e, 2), qp::xl(e, 3), qp::xl(e, 4), qp::xl(e, 5), qp::n_t(e),
                       qp::sp_pointers(e), qp::multipl(e));
        ktr::write_fmt(listing, "(17x,a,5f10.2)", "Codes: ", qp::a(e, 1), qp::a(e, 2), qp::a(e, 3), qp::a(e, 4),
                       qp::a(e, 5));
        const int nt = qp::n_t(e);
        const int harmonics = std::min(std::abs(qp::imagr(e)), qp::MAX_MODULATION_HARMONICS);
        if (nt == 1 || nt == 3) {
            modulated_pair(e, "MagM0-Moment:", 6, 3);
            for (int h = 1; h <= harmonics; ++h)
                modulated_pair(e, ktr::format("(a,i1,a)", " Mcos-Msin-", h, ":"), qp::moment_modulation_slot(h, 1), 6);
            if (qp::imagr(e) < 0)
                for (int h = 1; h <= harmonics; ++h)
                    modulated_pair(e, ktr::format("(a,i1,a)", " Ucos-Usin-", h, ":"),
                                   qp::displacement_modulation_slot(h, 1), 6);
        }
        if (nt == 2 || nt == 3) modulated_pair(e, " Beta_0(i,j):", 13, 6);
    }
}

} // namespace qm_running_output
