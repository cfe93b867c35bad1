// qm_laue: the intensities of a Laue pattern with their derivatives (two
// stages per phase: the independent reflections, then the measured ones),
// the kernel of one reflection and the cycle's choice of the calculation
// (see QM_Laue_Calc.h).
#include "laue/QM_Laue_Calc.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "model/QM_Globals.h"
#include "model/QM_Cellx.h"
#include "io/QM_InOut.h"
#include "peaks/QM_Extinction_Correction.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "reflections/QM_Reflections.h"

namespace qm_laue {

namespace ktr = krsl_text_records;
namespace m3d = krsl_math_3d;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qsx = qm_single_xtal;

int laue_scale_slot(int g) {
    const int a = std::abs(g);
    return a <= 24 ? laue_cod[a] : laue_cod[1];
}

void integ_seljbt_laue(int n, int nr, int iph, int mltg, int natom, int offset, int icet, const m3d::vec3_i& ihh,
                       const m3d::vec3_sp& hnn, float s2, float& f2, int kv) {
    qsx::seljbt_options o;
    o.laue = true;
    o.k_number = kv;
    qsx::integ_seljbt(n, nr, iph, mltg, natom, offset, icet, ihh, hnn, s2, f2, o);
}

correction_fn built_correction() { return correct_int_laue; }

namespace {

// The factors of each phase and pattern, (phase - 1) * NPATT + pattern - 1.
std::vector<std::vector<measurement_factor_type>> factors_kept;

} // namespace

const std::vector<measurement_factor_type>& measurement_factors(int n, int ph) {
    static const std::vector<measurement_factor_type> none;
    const std::size_t i = static_cast<std::size_t>((ph - 1) * qp::NPATT + n - 1);
    if (ph < 1 || ph > qp::NPHT || n < 1 || n > qp::NPATT || i >= factors_kept.size()) return none;
    return factors_kept[i];
}

void keep_measurement_factors(int n, int ph, int count) {
    if (ph < 1 || ph > qp::NPHT || n < 1 || n > qp::NPATT) return;
    factors_kept.resize(static_cast<std::size_t>(qp::NPHT) * qp::NPATT);
    auto& v = factors_kept[static_cast<std::size_t>((ph - 1) * qp::NPATT + n - 1)];
    v.clear();
    auto at = [](const ktr::array1<float>& a, int k, float dflt) {
        return a.allocated() && k >= a.lbound() && k <= a.ubound() ? a(k) : dflt;
    };
    for (int k = 1; k <= count; ++k) {
        measurement_factor_type x;
        if (d_ihkl.allocated() && k >= d_ihkl.lbound(2) && k <= d_ihkl.ubound(2)) {
            x.h = d_ihkl(1, k);
            x.k = d_ihkl(2, k);
            x.l = d_ihkl(3, k);
        }
        x.wave = at(d_wave, k, 0.0f);
        x.flux = at(d_flux, k, 1.0f);
        x.abs = at(d_abs, k, 1.0f);
        x.eff = at(d_eff, k, 1.0f);
        x.ext = at(d_ext, k, 1.0f);
        v.push_back(x);
    }
}

namespace {

// The derivatives of the independent reflections of the phase being
// computed, (independent reflection, parameter), kept apart from the
// profile calculation's store; grown on demand, never shrunk.
std::vector<float> dstore;
// The slot at which the kernel computed independent reflection m of the
// phase being computed (0: not computed in this call).
std::vector<int> kernel_slot;

// The phase's metric, s^2 and atom offset as the single-crystal
// calculation forms them.
using qsx::atom_offset;
using qsx::load_metric;
using qsx::s_squared;

// The vector of independent reflection m of column c: indices and, for a
// satellite, the propagation vector added.
void independent_vector(int ph, int m, int c, m3d::vec3_i& ihh, m3d::vec3_sp& hnn, int& kv) {
    kv = l_ihkl(m, c);
    for (int j = 1; j <= 3; ++j) {
        ihh(j) = l_hkl(j, m, c);
        hnn(j) = static_cast<float>(ihh(j));
        if (kv >= 1 && kv <= qp::pvk.ubound(2)) hnn(j) += qp::pvk(ph, kv, j);
    }
}

// The independent reflection of slot l (low 32 bits of kr), 0 for none.
int assigned(int l, int n) {
    if (l < qp::kr.lbound(1) || l > qp::kr.ubound(1)) return 0;
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(qp::kr(l, n)) & 0xffffffffu));
}

// Slot l takes what the kernel left at slot r for their common independent
// reflection: A, B, phase, magnetic vector and magnetic F2.
void copy_kernel_values(int n, int r, int l) {
    if (r == l) return;
    qp::asfa(l, n) = qp::asfa(r, n);
    qp::bsfa(l, n) = qp::bsfa(r, n);
    qp::phasen(l, n) = qp::phasen(r, n);
    for (int j = 1; j <= 3; ++j) qp::mhv(j, l, n) = qp::mhv(j, r, n);
    const int t = qp::maxpoint - qp::maxreflx;
    qp::bk(t + l, n) = qp::bk(t + r, n);
}

// Adds the observation closed at slot l (observed fo, sigma sg, calculated
// ycalc, derivatives dy) to the normal equations with the weight factor wf.
void add_observation(int n, int ph, int l, float fo, float sg, float ycalc, const std::vector<float>& dy, int maxs,
                     float wf) {
    float v = 0.0f, q = 1.0f;
    qsx::integ_variance(n, ph, fo, ycalc, sg, qp::refs(l, 4, n), v, q);
    const float delta = fo - ycalc;
    const float w = wf * q / v;
    for (int k = 1; k <= maxs; ++k) {
        const float t = w * dy[static_cast<std::size_t>(k)];
        if (t == 0.0f) continue;
        qp::vx(k) += delta * t;
        for (int j = k; j <= maxs; ++j) qp::rjac(k, j) += t * dy[static_cast<std::size_t>(j)];
    }
}

} // namespace

void calc_integ_intens_laue(int n, int nsize) {
    const int maxs = std::max(std::min(nsize, qp::maxs), 0);
    std::vector<float> dy(static_cast<std::size_t>(maxs) + 1, 0.0f);
    for (long l = qp::ff.lbound(1); l <= qp::ff.ubound(1); ++l) qp::ff(l, n) = 0.0f;
    qsx::record_factors(n);
    auto clear_deriv = [&] {
        for (int k = 1; k <= maxs; ++k) qp::deriv(k) = 0.0f;
    };
    for (int ph = 1; ph <= qp::nphase; ++ph) {
        if (qp::jcontr(ph, n) == 0 || n_ind_ref(ph) == 0) continue;
        const int c = l_column(ph);
        if (c < 1 || !l_meas.allocated() || c > l_meas.ubound(2)) continue;
        const int offset = atom_offset(ph);
        load_metric(ph, n);
        int first = 0, last = 0;
        qsx::phase_slots(n, ph, first, last);
        const int nind = std::min<int>(n_ind_ref(ph), static_cast<int>(l_meas.ubound(1)));
        // The slot of each independent reflection: its first measurement.
        kernel_slot.assign(static_cast<std::size_t>(nind) + 1, 0);
        for (int l = last; l >= first; --l) {
            const int i = assigned(l, n);
            if (i >= 1 && i <= nind && kernel_slot[static_cast<std::size_t>(i)] == 0)
                kernel_slot[static_cast<std::size_t>(i)] = l;
        }
        // First stage: F2 and its derivatives once per measured independent
        // reflection.
        const std::size_t row = static_cast<std::size_t>(maxs) + 1;
        dstore.assign(row * (static_cast<std::size_t>(nind) + 1), 0.0f);
        for (int m = 1; m <= nind; ++m) {
            const int r = kernel_slot[static_cast<std::size_t>(m)];
            if (!l_meas(m, c) || r == 0) continue;
            m3d::vec3_i ihh;
            m3d::vec3_sp hnn;
            int kv = 0;
            independent_vector(ph, m, c, ihh, hnn, kv);
            // A superspace phase: the reflection of the measurement the
            // kernel computes (an equivalent of the independent one), the
            // entry of its satellite list.
            if (qp::sup_spc(ph)) qsx::reflection_vector(n, ph, r, ihh, hnn);
            clear_deriv();
            const float s = l_sintl(m, c);
            float f2 = 0.0f;
            integ_seljbt_laue(n, r, ph, qp::mltg(ph), qp::natom(ph), offset, qp::icet(ph), ihh, hnn, s * s, f2, kv);
            for (int k = 1; k <= maxs; ++k) dstore[row * static_cast<std::size_t>(m) + static_cast<std::size_t>(k)] = qp::deriv(k);
            stf(m, c) = f2;
        }
        // Second stage: every measured reflection in reading order.
        std::fill(dy.begin(), dy.end(), 0.0f);
        float ycalc = 0.0f;
        int nm = 0;
        for (int l = last; l >= first; --l) {
            clear_deriv();
            const int i = assigned(l, n);
            // A satellite of a superspace phase, which no independent
            // reflection holds, is computed on its own: the entry of its
            // satellite list.
            const bool own = i == 0 && qp::sup_spc(ph) && laue_satellite(l, n);
            if (!own && (i == 0 || i > nind)) continue;
            float ical = 0.0f, f2 = 0.0f;
            const int code = qp::icod(l, n);
            if (code == 0) {
                qp::corr(l, n) = 1.0f;
            } else {
                ++nm;
                const int g = std::abs(code);
                const float sc = qp::par(ph, laue_scale_slot(g), n);
                const float lambda = qp::refs(l, 5, n);
                if (d_wave.allocated() && nm >= d_wave.lbound() && nm <= d_wave.ubound()) d_wave(nm) = lambda;
                m3d::vec3_i ihh;
                m3d::vec3_sp hnn;
                float s = 0.0f;
                if (own) {
                    qsx::reflection_vector(n, ph, l, ihh, hnn);
                    const float s2 = s_squared(hnn);
                    s = std::sqrt(s2);
                    integ_seljbt_laue(n, l, ph, qp::mltg(ph), qp::natom(ph), offset, qp::icet(ph), ihh, hnn, s2, f2, 0);
                    // The relative derivatives, as those of the independent ones.
                    for (int k = 1; k <= maxs; ++k) qp::deriv(k) = f2 >= 1.0e-10f ? qp::deriv(k) / f2 : 0.0f;
                } else {
                    int kv = 0;
                    independent_vector(ph, i, c, ihh, hnn, kv);
                    s = l_sintl(i, c);
                    f2 = stf(i, c);
                    copy_kernel_values(n, kernel_slot[static_cast<std::size_t>(i)], l);
                    if (f2 >= 1.0e-10f)
                        for (int k = 1; k <= maxs; ++k)
                            qp::deriv(k) = dstore[row * static_cast<std::size_t>(i) + static_cast<std::size_t>(k)] / f2;
                }
                laue_correction(n, l, ph, hnn, s, lambda, f2, nm);
                ical = qp::corr(l, n) * sc * f2;
                const int ls = qp::lpar(ph, laue_scale_slot(g), n);
                if (ls >= 1 && ls <= maxs) qp::deriv(ls) = sc < 1.0e-15f ? 0.0f : 1.0f / sc;
                for (int k = 1; k <= maxs; ++k) dy[static_cast<std::size_t>(k)] += qp::deriv(k) * ical;
            }
            qp::ff(l, n) = f2;
            ycalc += ical;
            const float fo = qp::fobs(l, n), sg = qp::sigm(l, n);
            if (fo >= qp::rmub(ph, n) * sg) {
                // An excluded reflection closes its group without being
                // compared, as in the report.
                if (code != 0) add_observation(n, ph, l, fo, sg, ycalc, dy, maxs, qp::w_pat(n) * qp::rmua(ph, n));
                std::fill(dy.begin(), dy.end(), 0.0f);
                ycalc = 0.0f;
            } else if (fo >= 0.0f) {
                std::fill(dy.begin(), dy.end(), 0.0f);
                ycalc = 0.0f;
            }
        }
        i_dim = nm;
        keep_measurement_factors(n, ph, nm);
    }
    if (extinction_correction::extinc_error) qi::mess_cons(ktr::trim(extinction_correction::extinc_error_mess));
}

namespace {

// The walk of the domain calculation: every measured reflection of the
// phases read from an intensity file (or all phases in a simulation) on
// its own, with or without derivatives; sums obs and calc per phase.
void domain_walk(int n, int nsize, bool derivatives, ktr::array1<float>* ratio) {
    const int maxs = derivatives ? std::max(std::min(nsize, qp::maxs), 0) : 0;
    std::vector<float> dy(static_cast<std::size_t>(maxs) + 1, 0.0f);
    const bool simulation = qp::icryg == 4;
    qsx::record_factors(n);
    for (int ph = 1; ph <= qp::nphase; ++ph) {
        if (!(std::abs(qp::irf(ph, n)) == 4 || simulation)) continue;
        int first = 0, last = 0;
        qsx::phase_slots(n, ph, first, last);
        if (last < first) continue;
        const int offset = atom_offset(ph);
        load_metric(ph, n);
        const bool with_domains = derivatives && qp::n_domains(ph) > 0;
        const qsx::domain_table dom = with_domains ? qsx::domain_fractions(ph, n) : qsx::domain_table{};
        std::fill(dy.begin(), dy.end(), 0.0f);
        float ycalc = 0.0f, sum_obs = 0.0f, sum_calc = 0.0f;
        int nm = 0;
        for (int l = last; l >= first; --l) {
            for (int k = 1; k <= maxs; ++k) qp::deriv(k) = 0.0f;
            const auto rc = reflections_mod::decode_irefs(qp::irefs(l, n));
            m3d::vec3_i ihh;
            m3d::vec3_sp hnn;
            ihh(1) = rc.h;
            ihh(2) = rc.k;
            ihh(3) = rc.l;
            // ihkl: the propagation vector of a satellite, or the entry of
            // the satellite list of a superspace phase (whose kernel takes
            // no vector number).
            const int kv = qp::sup_spc(ph) ? 0 : qp::ihkl(l, n);
            if (qp::sup_spc(ph)) {
                qsx::reflection_vector(n, ph, l, ihh, hnn);
            } else {
                for (int j = 1; j <= 3; ++j) {
                    hnn(j) = static_cast<float>(ihh(j));
                    if (kv >= 1 && kv <= qp::pvk.ubound(2)) hnn(j) += qp::pvk(ph, kv, j);
                }
            }
            const float s2 = s_squared(hnn);
            const int code = qp::icod(l, n);
            float ical = 0.0f, f2 = 0.0f;
            if (code == 0) {
                qp::corr(l, n) = 1.0f;
            } else {
                ++nm;
                const int g = std::abs(code);
                float sc = 0.0f;
                if (with_domains) sc = g <= 24 ? dom.s0 * dom.x(g) : 0.0f;
                else sc = qp::par(ph, laue_scale_slot(g), n);
                // A reflection without propagation vector passes 0: the
                // nuclear part of a nuclear-and-magnetic phase is kept.
                integ_seljbt_laue(n, l, ph, qp::mltg(ph), qp::natom(ph), offset, qp::icet(ph), ihh, hnn, s2, f2, kv);
                const float lambda = qp::refs(l, 5, n);
                if (d_wave.allocated() && nm >= d_wave.lbound() && nm <= d_wave.ubound()) d_wave(nm) = lambda;
                if (f2 >= 1.0e-10f)
                    for (int k = 1; k <= maxs; ++k) qp::deriv(k) /= f2;
                else
                    for (int k = 1; k <= maxs; ++k) qp::deriv(k) = 0.0f;
                laue_correction(n, l, ph, hnn, std::sqrt(s2), lambda, f2, nm);
                ical = sc * f2 * qp::corr(l, n);
                if (derivatives) {
                    for (int k = 1; k <= maxs; ++k) dy[static_cast<std::size_t>(k)] += qp::deriv(k) * ical;
                    const float fc = f2 * qp::corr(l, n);
                    auto add = [&](int ip, float v) {
                        if (ip >= 1 && ip <= maxs) dy[static_cast<std::size_t>(ip)] += v;
                    };
                    if (with_domains) {
                        if (g <= 24) {
                            add(qp::lpar(ph, 1, n), dom.x(g) * fc);
                            if (g == dom.nd) {
                                for (int j = 1; j <= dom.nd - 1; ++j) add(dom.l(j), -dom.s0 * fc);
                            } else {
                                add(dom.l(g), dom.s0 * fc);
                            }
                        }
                    } else {
                        add(qp::lpar(ph, laue_scale_slot(g), n), fc);
                    }
                }
            }
            qp::ff(l, n) = f2;
            ycalc += ical;
            const float fo = qp::fobs(l, n), sg = qp::sigm(l, n);
            if (fo >= qp::rmub(ph, n) * sg) {
                if (derivatives && code != 0) add_observation(n, ph, l, fo, sg, ycalc, dy, maxs, qp::rmua(ph, n));
                if (!derivatives && code != 0) {
                    sum_obs += fo;
                    sum_calc += ycalc;
                }
                std::fill(dy.begin(), dy.end(), 0.0f);
                ycalc = 0.0f;
            } else if (fo >= 0.0f) {
                std::fill(dy.begin(), dy.end(), 0.0f);
                ycalc = 0.0f;
            }
        }
        i_dim = nm;
        keep_measurement_factors(n, ph, nm);
        if (ratio != nullptr && ph >= ratio->lbound() && ph <= ratio->ubound())
            (*ratio)(ph) = sum_calc > 0.0f ? sum_obs / sum_calc : 0.0f;
    }
    if (extinction_correction::extinc_error) qi::mess_cons(ktr::trim(extinction_correction::extinc_error_mess));
}

} // namespace

void calc_integ_intens_laue_domains(int n, int nsize) { domain_walk(n, nsize, true, nullptr); }

void calc_integ_intens_laue_nd(int n, ktr::array1<float>& ratio) { domain_walk(n, 0, false, &ratio); }

void calc_integ_intens_laue_cycle(int n, int maxs) {
    if (qp::domains) calc_integ_intens_laue_domains(n, maxs);
    else calc_integ_intens_laue(n, maxs);
}

} // namespace qm_laue
