// qm_output_cycles: the update rule and the order of one cycle report (see
// QM_Output_Cycles.h).
#include "cycles/QM_Output_Cycles.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "math/KRSL_Math_General.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "export/QM_Math.h"
#include "cycles/QM_Output_Cycles_Phase.h"
#include "cycles/QM_Output_Cycles_Bragg.h"
#include "cycles/QM_Output_Cycles_Magnetic.h"
#include "cycles/QM_Restraints.h"
#include "export/QM_Util_Out.h"

namespace qm_output_cycles {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace mg = krsl_math_general;

using detail::listing;
using detail::put;
using detail::put_line;
using detail::stage;
using detail::summary;

// laue_params gets no function here, so a call made for it through stage() ends in not_available.
// The functions are only stored at this point; report_stages is filled from the result during
// static initialisation.
report_stages_type built_report_stages() {
    report_stages_type stages;
    stages.calc_rfac = qm_rfactors::calc_rfac;
    stages.write_r_factors = qm_rfactors::write_r_factors;
    stages.profilen_further_params = profilen_further_params;
    stages.bragg = bragg;
    stages.restraint_reports = qm_restraints::restraint_report;
    stages.linear_restraints = qm_restraints::linear_restraint_report;
    stages.mag_write = mag_write;
    stages.sup_spc_write = sup_spc_write;
    return stages;
}

void detail::put_line(int unit, std::string_view text) {
    if (ktr::unit_opened(unit)) ktr::write_line(unit, text);
}

// The sign of jbt plays no part. |jbt| 7 is not among the values tested, so the superspace branch
// in phases is reached only when gshubnikov is set for the phase.
bool detail::magnetic_phase(int ph) {
    const int j = std::abs(qp::jbt(ph));
    return static_cast<bool>(qp::gshubnikov(ph)) || j == 1 || j == 5 || (j == 10 && qp::nmagr(ph) != 0);
}
bool detail::phase_has_atoms(int ph) {
    const int j = std::abs(qp::jbt(ph));
    return j != 2 && j != 3;
}
bool detail::any_pattern_in_use() {
    for (int p = 1; p <= qp::n_patt; ++p)
        if (qp::affpat(p) != 0) return true;
    return false;
}

// ---- the update rule -----------------------------------------------------------------------------

void compute_shift(float m, int ip, relax_class c, int k, array1<float>& szrow, array1<float>& syrow) {
    // The rows are scratch space reused by each object, so a fixed value must overwrite item k;
    // otherwise a report would show the sigma and shift of the previous object.
    if (ip == 0) {
        szrow(k) = 0.0f;
        syrow(k) = 0.0f;
        return;
    }
    // The inner fabs keeps a negative diagonal element from giving NaN, the outer one drops the
    // sign of m. The shift keeps that sign: with rjac 0.04, m -0.5, vx 0.1 and relax 0.8, sigma is
    // 0.1 and the shift -0.04.
    szrow(k) = std::fabs(std::sqrt(std::fabs(qp::rjac(ip, ip))) * m);
    syrow(k) = qp::relax(static_cast<int>(c)) * m * qp::vx(ip);
}

void detail::move_value(float& v, float m, int ip, int k, cycle_state_type& st, array1<float>& syrow) {
    if (ip == 0) return;
    // Numbers above maxs go past the limits and are added directly. limite also receives st.nout,
    // which output_cycles tests at the end to decide on the limits report.
    if (qp::nrell == 0 || ip > qp::maxs) v += syrow(k);
    else qm_util_out::limite(v, syrow(k), m, ip, st.nout);
}

void apply_shift(float& v, float m, int ip, int k, cycle_state_type& st, array1<float>& szrow,
                 array1<float>& syrow) {
    if (ip == 0) return;
    // The move comes first so that valx receives the shifted value; syrow(k) is read for the
    // record only after it.
    detail::move_value(v, m, ip, k, st, syrow);
    record_value(v, m, ip, szrow(k), syrow(k), st);
}

void record_value(float v, float m, int ip, float sigma, float shift, cycle_state_type& st) {
    // The range test must stand before isdone is indexed, since that vector ends at maxs. The
    // negated comparison also turns away a NaN multiplier. If two values share parameter 7 with
    // multipliers -1 and 0.5, both are moved but the second supplies the record.
    if (ip < 1 || ip > qp::maxs || st.isdone[static_cast<std::size_t>(ip)] != 0 || !(m > 0.0f)) return;
    qp::valx(ip) = v;
    qp::svalx(ip) = sigma;
    qp::dvx(ip) = shift;
    st.isdone[static_cast<std::size_t>(ip)] = 1;
}

void update_value(float& v, float m, int ip, relax_class c, int k, cycle_state_type& st, array1<float>& szrow,
                  array1<float>& syrow) {
    compute_shift(m, ip, c, k, szrow, syrow);
    apply_shift(v, m, ip, k, st, szrow, syrow);
}

// ---- the order of one call -----------------------------------------------------------------------

namespace {

bool in_use(int p) { return qp::affpat(p) != 0; }

using detail::magnetic_phase;
using detail::phase_has_atoms;

void phases(cycle_state_type& st) {
    int before = 0;
    for (int ph = 1; ph <= qp::nphase; ++ph) {
        const int first = before + 1;
        // Suppressed phases still count, because atoms are numbered over all phases. With 3, 5 and
        // 2 atoms and phase 2 suppressed, phase 3 still starts at atom 9.
        before += qp::natom(ph);
        if (qp::suppress(ph)) continue;
        bool spherical = false, marked = false;
        atom_parameters(ph, first, st, spherical, marked);
        anisotropic_parameters(ph, first, st, marked);
        if (qp::ndic(ph) != 0 || qp::nangc(ph) != 0)
            stage(report_stages.restraint_reports, "the distance and angle restraint reports of a phase")(ph, st);
        // atom_parameters must have run by now, as it sets the spherical flag handed to mag_write.
        // The two stages count differently: sup_spc_write takes the first atom, mag_write the
        // number of atoms before it.
        if (magnetic_phase(ph) && phase_has_atoms(ph)) {
            if (std::abs(qp::jbt(ph)) == 7)
                stage(report_stages.sup_spc_write, "the superspace magnetic moments of a cycle")(ph, first, st);
            else
                stage(report_stages.mag_write, "the magnetic parameters of a cycle")(qp::natom(ph), ph, first - 1,
                                                                                        st, spherical);
        }
        for (int p = 1; p <= qp::n_patt; ++p) {
            if (!in_use(p) || qp::jcontr(ph, p) == 0) continue;
            stage(report_stages.profilen_further_params, "the phase-and-pattern parameters of a cycle")(p, ph, st);
        }
    }
}

void smoothing(int icycle) {
    if (qp::icryg != 0) return;
    for (int k = 1; k <= qp::n_patt; ++k) {
        if (!in_use(k) || qi::cry_pat(k)) continue;
        // The product is -2 only when one factor is 1 or -1, the other 2 or -2, and their signs
        // differ.
        if (qp::isbac(k) * qp::nbckgd(k) != -2) continue;
        if (!smoothing_due(k, icycle)) continue;
        // With fwindow 50 and 1000 points the work array has 4200 elements, which leaves room for
        // the 2000 that bac_filter hands to smooft.
        bac_filter(k, 4 * (static_cast<int>(std::lround(qp::fwindow(k))) + qp::npts(k)));
    }
}

} // namespace

void output_cycles(int icycle, int code) {
    constexpr int converged = 123;
    cycle_state_type st;
    st.icycle = icycle;
    st.code = code;
    // One extra element lets a parameter number serve directly as index; element 0 stays unused.
    // The state is local, so each call starts with no parameter recorded.
    st.isdone.assign(static_cast<std::size_t>(std::max(qp::maxs, 0)) + 1, 0);
    if (qp::nrell != 0)
        for (int k = 1; k <= qp::maxs; ++k) qp::iana(k) = 0;
    for (int p = 1; p <= qp::NPATT; ++p) taf(p) = in_use(p) && qp::iwgt(p) == 1 ? "M.L." : "L.S.";
    // Both flags must be set before phases and global_parameters, which receive them in st. A
    // final call prints even when ishor is not 0.
    st.final_call = final_report(icycle, code);
    st.print = st.final_call || qp::ishor == 0;

    if (st.print) {
        put_line(listing, " " + std::string(132, '+'));
        put_line(listing, "");
        put(listing, "(a,i4)", " => CYCLE No.: ", icycle);
    }
    // This depends on the code alone. After convergence on cycle mcycle the messages still appear,
    // although final_call is false.
    if (code == converged) {
        qi::mess_cons("");
        qi::message_cons(" Convergence reached at this CYCLE !!!!: CYCLE No.", icycle, 0.0f, 1);
        put_line(listing, " =>  Convergence reached at this CYCLE !!!!");
        put_line(listing, " =>  Parameter shifts set to zero");
    }
    if (st.final_call) {
        put_line(summary, "");
        put_line(summary, " ==> RESULTS OF REFINEMENT:");
        put_line(summary, "");
        put_line(summary, "");
        put(summary, "(a,i4)", " => No. of fitted parameters: ", qp::maxs);
        put_line(summary, "");
    }
    // The fit indicators are computed before phases and global_parameters move any value in this
    // call.
    if (qp::icryg == 0)
        for (int p = 1; p <= qp::n_patt; ++p)
            if (in_use(p) && !qi::cry_pat(p))
                stage(report_stages.calc_rfac, "the R-factors of a pattern (degrees of freedom, expected R, chi2)")(p);

    phases(st);

    for (int p = 1; p <= qp::n_patt; ++p)
        if (in_use(p) && (!qi::cry_pat(p) || qp::ixunit(p) == 10)) global_parameters(p, st);

    if (qp::nlinc >= 1) stage(report_stages.linear_restraints, "the report of the linear restraints")(st);

    // nout is complete only after the phase and pattern steps have applied their shifts, so this
    // report has to follow them.
    if (st.print && qp::nrell != 0 && st.nout > 0) qm_util_out::plimite(st.final_call, st.nout, qp::maxs);

    const char* chi_text = " => Global user-weigthed Chi2 (Bragg contrib.): ";
    if (st.print) put(listing, "(/a,e10.3)", chi_text, qp::t_chi2);
    if (st.final_call) put(summary, "(/a,e10.3)", chi_text, qp::t_chi2);
    qi::message_cons(chi_text, 0, qp::t_chi2, 2);

    if (!(st.final_call && qp::optimize)) stage(report_stages.bragg, "the Bragg R-factors of the phases")(st.print, icycle);

    // Smoothing changes bk, so it waits until the R-factor stages of this cycle have run.
    smoothing(icycle);
}

// ---- the Fourier-filtered background ---------------------------------------------------------------

bool smoothing_due(int k, int icycle) {
    // A window of 0 cycles would be a modulo by zero: it smooths every cycle.
    const int window = std::abs(qp::win_cyc(k));
    // Windows of 5 and -5 act alike: cycles 5, 10 and 15 are smoothed.
    return window == 0 || icycle % window == 0;
}

void detail::filter_residual(int k, array1<float>& work) {
    const int n = qp::npts(k);
    for (int i = 1; i <= n; ++i) work(i) = qp::y(i, k) - qp::yc(i, k) - qp::bk(i, k);
    for (int r = 1; r <= qp::nexcrg(k); ++r) {
        // A region that ends at or below the start of the pattern covers none of its points beyond
        // the first and is passed over.
        if (!(qp::ahigh(r, k) > qp::thmin(k))) continue;
        int i1 = 0, i2 = 0;
        if (qp::iconstep(k) == 1) {
            // Truncated toward zero like the point index it stands for; an
            // abscissa far outside the pattern is held within the int range.
            auto index = [&](float x) {
                // Adding 1.5 gives a 1-based index rounded to the nearest point: with thmin 10 and
                // step 0.02, x = 10.06 gives 4.5, hence point 4. The clamp is needed because
                // converting a float outside the int range is undefined.
                const float t = (x - qp::thmin(k)) / qp::step(k) + 1.5f;
                return static_cast<int>(std::fmax(-1.0e9f, std::fmin(1.0e9f, std::isnan(t) ? 0.0f : t)));
            };
            i1 = index(qp::alow(r, k));
            i2 = index(qp::ahigh(r, k));
        } else {
            const auto col = ktr::cmat_view<float>(qp::txv).col(k);
            i1 = mg::locate_r(col, n, qp::alow(r, k));
            i2 = mg::locate_r(col, n, qp::ahigh(r, k));
        }
        const int hi = std::min(n, i2);
        for (int i = std::max(1, i1); i <= hi; ++i) work(i) = 0.0f;
        // Once a region reaches the last point the remaining ones are not examined, so regions are
        // expected in ascending order.
        if (hi == n) break;
    }
}

// n must be at least 2 npts, the length given to smooft. filter_residual fills only the first npts
// elements, so the rest enter the filter as zeros.
void bac_filter(int k, int n) {
    if (n <= 0) return;
    array1<float> work("work", 1, n, 0.0f);
    detail::filter_residual(k, work);
    const int np = qp::npts(k);
    qm_math::smooft(work, 2 * np, qp::fwindow(k), n);
    // Only the pattern's own points are read back; the padding is dropped. A smoothed residual of
    // 1.5 raises the background by 3.
    for (int i = 1; i <= np; ++i) qp::bk(i, k) += 2.0f * work(i);
}

} // namespace qm_output_cycles
