// quelmark_codes: the moment codes of a magnetic atom of a phase described
// in superspace.  The homogeneous moment is constrained first, so that its
// parameters are numbered before those of the Fourier coefficients of the
// moment modulation; both follow the site stabiliser of the atom's position
// in the superspace group (qm_superspacegroups).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "codes/QM_Codes.h"
#include "codes/QM_Codes_Walk.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "superspace/QM_SSGroups_Constraints.h"

namespace quelmark_codes {

namespace qp = quelmark_params;
namespace qs = qm_superspacegroups;

namespace {

// Ties the moment of a magnetic atom, and the Fourier coefficients of its modulation, to what the
// site symmetry in superspace allows. The constraint routine works on local copies of the values
// and codes held in the global arrays xl and a, and writes each set back only when its solver
// reports done. One stabiliser and one running maxcode serve both solvers. Any other status goes
// to a common refusal that stops at the atom's line, and the atom's harmonic count is checked
// against its phase before any coefficient is read.
constexpr int slot_moment = 6;

// The constraints of the atom's site cannot be formed: the run stops at the
// atom's line.
void refused(int g, int iph, std::string_view what, qs::ss_constraint_status st) {
    std::string why;
    switch (st) {
    case qs::ss_constraint_status::solver_failed: why = " (the eigen-solver failed)"; break;
    case qs::ss_constraint_status::not_expressible:
        why = " (a value tied to two parameters, or a multiplier of 10 or more)";
        break;
    case qs::ss_constraint_status::too_many_parameters:
        why = " (more than 26 coefficients: the atom has more than " + std::to_string(qs::max_fourier_harmonics) +
              " harmonics)";
        break;
    case qs::ss_constraint_status::harmonic_not_closed:
        why = " (an operator of the site sends a harmonic outside those the atom carries)";
        break;
    case qs::ss_constraint_status::stabiliser_too_large:
        why = " (the site stabiliser has more than " + std::to_string(qs::max_ss_stabiliser) + " operators)";
        break;
    case qs::ss_constraint_status::done: break;
    }
    quelmark_inout::stop_at_atom_line(g, iph,
                                      " => The superspace site symmetry of atom " + qp::atext(g).trimmed() +
                                          " of phase " + std::to_string(iph) + " gives no constraints on its " +
                                          std::string(what) + why);
}

} // namespace

// Clips silently, where harmonics_within_phase stops with a message. The sign of imagr is dropped
// and a negative nq counts as zero: imagr = -3 in a phase with nq = 2 gives 2, provided
// MAX_MODULATION_HARMONICS is no smaller.
int atom_fourier_harmonics(int g, int iph) {
    return std::min({std::abs(qp::imagr(g)), std::max(qp::kinfo(iph).nq, 0), qp::MAX_MODULATION_HARMONICS});
}

bool harmonics_within_phase(int g, int iph) {
    // With a phase nq of zero or less, an atom passes only if its own count is zero.
    const int phase_nq = std::max(qp::kinfo(iph).nq, 0), nq = std::abs(qp::imagr(g));
    if (nq <= phase_nq) return true;
    quelmark_inout::stop_at_control_line(quelmark_inout::atom_control_line(g),
                                         "atom " + qp::atext(g).trimmed() + " of phase " + std::to_string(iph) +
                                             " gives Max_Qcoeff = " + std::to_string(qp::imagr(g)),
                                         " => Atom " + qp::atext(g).trimmed() + " of phase " + std::to_string(iph) +
                                             " has " + std::to_string(nq) +
                                             " harmonics of its modulation (Max_Qcoeff) but the phase has " +
                                             std::to_string(phase_nq) + " (N_QC of its group block)" +
                                             ": the harmonics beyond those of the phase enter no structure factor");
}

void check_superspace_harmonics(int iph) {
    // The result of each check is ignored here, so the loop goes on to the next atom if a stop
    // returns.
    if (!qp::sup_spc(iph)) return;
    const int first = atom_offset(iph) + 1;
    // The atoms whose lines carry modulation amplitudes (N_type 1, 3 and -3).
    for (int g = first; g < first + qp::natom(iph); ++g)
        if (qp::n_t(g) == 1 || std::abs(qp::n_t(g)) == 3) harmonics_within_phase(g, iph);
}

bool has_magnetic_superspace_group(int iph) {
    const auto& g = qp::ssg(iph);
    return qp::gshubnikov(iph) && g.multip >= 1 && g.mag_type >= 1;
}

// The moment is stored before the coefficients are tried, so a refusal at the Fourier stage leaves
// the new moment values and codes in place.
void superspace_moment_constraints(int g, int iph, const krsl_math_3d::vec3_sp& x, int& maxcode) {
    krsl_math_3d::vec3_sp xf = x;
    // Floor, unlike truncation, also brings negative coordinates into the cell: -0.25 becomes
    // 0.75, and 1.25 becomes 0.25.
    for (long i = 1; i <= 3; ++i) xf(i) = x(i) - std::floor(x(i));
    const qs::ss_stabiliser_type stab = qs::get_stabilizer_supspc(xf, qp::ssg(iph));
    // Tested before either solver runs, because both are handed this same stabiliser.
    if (stab.overflow) {
        refused(g, iph, "moment", qs::ss_constraint_status::stabiliser_too_large);
        return;
    }
    krsl_math_3d::vec3_sp moment, codes;
    for (int i = 1; i <= 3; ++i) {
        // The vectors count from 1, so components 1 to 3 come from slots 6 to 8.
        moment(i) = qp::xl(g, slot_moment + i - 1);
        codes(i) = qp::a(g, slot_moment + i - 1);
    }
    qs::ss_constraint_status st = qs::get_spc_moment_ctr(xf, moment, codes, qp::ssg(iph), maxcode, &stab);
    if (st != qs::ss_constraint_status::done) {
        refused(g, iph, "homogeneous moment", st);
        return;
    }
    for (int i = 1; i <= 3; ++i) {
        qp::xl(g, slot_moment + i - 1) = moment(i);
        qp::a(g, slot_moment + i - 1) = codes(i);
    }
    // The atom's own harmonics: an atom may carry fewer than its phase (the
    // first columns of q_coeff), never more.
    if (!harmonics_within_phase(g, iph)) return;
    const int nq = std::abs(qp::imagr(g));
    // Two separate ceilings, the solver's and that of the modulation storage; both must hold
    // before 6 * nq slots are read.
    if (nq > qs::max_fourier_harmonics || nq > qp::MAX_MODULATION_HARMONICS) {
        refused(g, iph, "Fourier coefficients", qs::ss_constraint_status::too_many_parameters);
        return;
    }
    // An unmodulated atom is finished here, with its moment constraints already stored.
    if (nq < 1) return;
    // Six coefficients per harmonic, taken as one unbroken run of slots from the first harmonic
    // on: nq = 2 gives n = 12, slots first to first + 11. The copy loops depend on that contiguous
    // layout.
    const int n = 6 * nq, first = qp::moment_modulation_slot(1, 1);
    std::vector<float> tfour(static_cast<std::size_t>(n)), c(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        tfour[static_cast<std::size_t>(k)] = qp::xl(g, first + k);
        c[static_cast<std::size_t>(k)] = qp::a(g, first + k);
    }
    // maxcode arrives as the moment solver left it, so the numbering carries on from there.
    st = qs::get_tfourier_ctr(xf, nq, qp::kinfo(iph).q_coeff, tfour, c, qp::ssg(iph), maxcode, &stab);
    if (st != qs::ss_constraint_status::done) {
        refused(g, iph, "Fourier coefficients", st);
        return;
    }
    for (int k = 0; k < n; ++k) {
        qp::xl(g, first + k) = tfour[static_cast<std::size_t>(k)];
        qp::a(g, first + k) = c[static_cast<std::size_t>(k)];
    }
}

} // namespace quelmark_codes
