// qm_single_xtal: the calculated integrated intensities of a pattern with
// their derivatives and their contributions to the normal equations, the
// same without derivatives and the set-up checks of a single-crystal
// pattern (see QM_Single_Xtal.h).
#include "single_xtal/QM_Single_Xtal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "model/QM_Cellx.h"
#include "io/QM_InOut.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "peaks/QM_Extinction_Correction.h"
#include "reflections/QM_Reflections.h"
#include "reflections/QM_Reflections_Integ.h"
#include "superspace/QM_SSGroups_Sfac.h"

namespace qm_single_xtal {

namespace ktr = krsl_text_records;
namespace m3d = krsl_math_3d;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

int scale_slot(int code) {
    const int c = std::abs(code);
    return c <= 36 ? cod[c] : cod[1];
}

float code_scale(const domain_table& dom, bool with_domains, int ph, int n, int code) {
    const int g = std::abs(code);
    if (with_domains) return g >= 1 && g <= 24 ? dom.x(g) * dom.s0 : 0.0f;
    return qp::par(ph, scale_slot(g), n);
}

void scale_derivatives(const domain_table& dom, bool with_domains, int ph, int n, int g, float fv, int maxs) {
    if (g < 1 || g > 36) return;
    if (with_domains) {
        if (g > 24) return;
        const int l1 = qp::lpar(ph, 1, n);
        if (l1 >= 1 && l1 <= maxs) qp::deriv(l1) = dom.x(g) * fv;
        if (g == dom.nd) {
            for (int j = 1; j <= dom.nd - 1; ++j)
                if (dom.l(j) >= 1 && dom.l(j) <= maxs) qp::deriv(dom.l(j)) -= dom.s0 * fv;
        } else if (dom.l(g) >= 1 && dom.l(g) <= maxs) {
            qp::deriv(dom.l(g)) += dom.s0 * fv;
        }
        return;
    }
    const int l = qp::lpar(ph, cod[g], n);
    if (l >= 1 && l <= maxs) qp::deriv(l) = fv;
}

domain_table domain_fractions(int ph, int n) {
    domain_table t;
    t.nd = std::min(std::max(qp::n_domains(ph), 0), 24);
    t.s0 = qp::par(ph, 1, n);
    for (int d = 1; d <= 23; ++d) {
        t.x(d) = qp::par(ph, cod[d + 1], n);
        t.l(d) = qp::lpar(ph, cod[d + 1], n);
    }
    t.x(24) = 0.0f;
    t.l(24) = 0;
    if (t.nd >= 1) {
        float sum = 0.0f;
        for (int d = 1; d <= t.nd - 1; ++d) sum += t.x(d);
        t.x(t.nd) = 1.0f - sum;
        t.l(t.nd) = 0;
    }
    return t;
}

bool flipping_phase(int ph, int n) { return std::abs(qp::jbt(ph)) == 10 && qp::itypdata(ph, n) == 2; }

void not_calculated(int r, int n, bool flipping) {
    qp::ff(r, n) = 0.0f;
    qp::corr(r, n) = 1.0f;
    // (a flipping ratio not calculated has no extinction either: its
    // factors of the two states are 1 as well)
    if (flipping) qp::halfl(r, n) = qp::halfg(r, n) = 1.0f;
}

bool above_threshold(int ph, int n, float fo, float sg) {
    const float t = qp::rmub(ph, n) * sg;
    return qp::itypdata(ph, n) == 2 ? std::abs(fo - 1.0f) >= t : fo >= t;
}

float calculated_factor(int ph, int n, int r) { return flipping_phase(ph, n) ? 1.0f : qp::corr(r, n); }

bool half_active(int ph, int n) { return qp::lpar(ph, 35, n) != 0 || qp::par(ph, 35, n) > 1.0e-4f; }

void phase_slots(int n, int ph, int& first, int& last) {
    int before = 0;
    for (int p = 1; p <= ph; ++p) before += qp::nobs(p, n);
    first = std::max(qp::maxreflx - before, 0) + 1;
    last = first + qp::nobs(ph, n) - 1;
}

namespace {

int all_reflections(int n) {
    int total = 0;
    for (int p = 1; p <= qp::nphase; ++p) total += qp::nobs(p, n);
    return total;
}

} // namespace

int half_code(int r, int n) {
    if (r < qp::iww.lbound(1) || r > qp::iww.ubound(1)) return 0;
    return qp::iww(r, n);
}

int half_count(int n, int ph) {
    if (!half_active(ph, n)) return 0;
    int first = 0, last = 0;
    phase_slots(n, ph, first, last);
    int m = 0;
    for (int r = last; r >= first; --r)
        if (half_code(r, n) != 0) ++m;
    return m;
}

int half_slot(int n, int ph, int m) {
    int before = 0;
    for (int p = 1; p < ph; ++p) before += half_count(n, p);
    return qp::maxreflx - all_reflections(n) - before - m;
}

namespace {

// The variance of an observation by the weighting scheme of pattern n,
// without the chi2 variance factor and before the floor of 1e-10, and its
// factor q: the one value the calculation and its reports scale.
float scheme_variance(int n, int ph, float fo, float yc, float sg, float stl, float& q) {
    const auto& w = qp::wght(n);
    float v = 0.0f;
    q = 1.0f;
    switch (qp::iwgt(n)) {
    case 1: v = qp::meanvar(ph, n); break;
    case 2: {
        const float g = (2.0f * yc + fo) / 3.0f;
        v = sg * sg + 0.01f * g * g;
        break;
    }
    case 3: {
        const float p = w.f * fo + (1.0f - w.f) * yc;
        v = sg * sg + w.d + w.e * stl + (w.a * p) * (w.a * p) + w.b * p;
        if (w.c < -1.0e-4f) q = 1.0f - std::exp(w.c * stl * stl);
        else if (w.c > 1.0e-4f) q = std::exp(w.c * stl * stl);
        break;
    }
    default: v = sg * sg; break;
    }
    return v;
}

} // namespace

void integ_variance(int n, int ph, float fo, float yc, float sg, float stl, float& v, float& q) {
    v = std::max(scheme_variance(n, ph, fo, yc, sg, stl, q) * variance_factor(ph, n), 1.0e-10f);
}

namespace {

// Per pattern and phase, [pattern][phase]: the variance factor the last
// calculation of the pattern applied, with the Rmuc and q_i2 it was taken
// from (it holds while they are unchanged or q_i2 is the chi2 a report of
// that calculation stored: a new run, or a factor set by hand, takes the
// factor as it stands); and the q_i2 the last report stored with the chi2
// that report gave.
struct factor_record {
    bool calculated = false;
    float factor = 1.0f, rmuc = 0.0f, q = 0.0f;
    bool reported = false;
    float stored = 0.0f, chi2 = 0.0f;
};
std::vector<std::vector<factor_record>> factor_records;

factor_record* factor_entry(int ph, int n, bool grow) {
    if (n < 1 || n > qp::NPATT || ph < 1 || ph > qp::NPHT) return nullptr;
    const auto pn = static_cast<std::size_t>(n), pp = static_cast<std::size_t>(ph);
    if (factor_records.size() <= pn) {
        if (!grow) return nullptr;
        factor_records.resize(pn + 1);
    }
    auto& f = factor_records[pn];
    if (f.size() <= pp) {
        if (!grow) return nullptr;
        f.resize(static_cast<std::size_t>(qp::NPHT) + 1);
    }
    return &f[pp];
}

bool calculation_holds(const factor_record* e, int ph, int n) {
    return e != nullptr && e->calculated && e->rmuc == qp::rmuc(ph, n) && e->q == qp::q_i2(ph, n);
}

} // namespace

float variance_factor(int ph, int n) { return reflections_mod::integ_variance_factor(ph, n); }

void record_factors(int n) {
    for (int ph = 1; ph <= qp::nphase && ph <= qp::NPHT; ++ph) {
        factor_record* e = factor_entry(ph, n, true);
        if (e == nullptr) return;
        e->calculated = true;
        e->factor = variance_factor(ph, n);
        e->rmuc = qp::rmuc(ph, n);
        e->q = qp::q_i2(ph, n);
    }
}

float calculated_factor(int ph, int n) {
    const factor_record* e = factor_entry(ph, n, false);
    return calculation_holds(e, ph, n) ? e->factor : variance_factor(ph, n);
}

void report_variance(int n, int ph, float fo, float yc, float sg, float stl, double& bare, double& weighed,
                     float& q) {
    // Both from the variance of the scheme, each floored at 1e-10 as the
    // calculation floors it after the factor: the weighed one is the
    // variance the calculation used, also for a variance of the scheme
    // below the floor (or a negative one of scheme 3).
    const float v = scheme_variance(n, ph, fo, yc, sg, stl, q);
    bare = std::max(v, 1.0e-10f);
    weighed = std::max(v * calculated_factor(ph, n), 1.0e-10f);
}

void store_factor(int ph, int n, float chi2_bare, float chi2) {
    factor_record* e = factor_entry(ph, n, true);
    const bool holds = calculation_holds(e, ph, n);
    qp::q_i2(ph, n) = chi2_bare;
    if (e == nullptr) return;
    if (holds) e->q = chi2_bare;
    e->reported = true;
    e->stored = chi2_bare;
    e->chi2 = chi2;
}

std::string intensity_without_value(int n) {
    if (!qi::cry_pat(n) || qi::cry_mphas(n) || qp::ixunit(n) == 10) return {};
    for (int ph = 1; ph <= qp::nphase; ++ph) {
        if (qp::suppress(ph) || qp::nobs(ph, n) <= 0) continue;
        int first = 0, last = 0;
        phase_slots(n, ph, first, last);
        const bool flipping = flipping_phase(ph, n);
        // (a flipping ratio carries no scale)
        std::string what = qm_iterate_calc_cw::first_non_finite_intensity(n, first, last, [&](int r) {
            return flipping ? 1.0f : qp::par(ph, scale_slot(qp::icod(r, n)), n);
        });
        if (!what.empty()) return what;
    }
    return {};
}

float reported_chi2(int ph, int n) {
    const factor_record* e = factor_entry(ph, n, false);
    if (e != nullptr && e->reported && e->stored == qp::q_i2(ph, n)) return e->chi2;
    return qp::q_i2(ph, n);
}

// The indices of slot r and its scattering vector (h plus the vectors of
// its harmonic indices: the propagation vector of a satellite, the
// modulation vectors of a superspace entry; the indices alone in a magnetic
// space group).
void reflection_vector(int n, int ph, int r, m3d::vec3_i& ihh, m3d::vec3_sp& hnn) {
    const reflections_mod::reflection_code_type c = reflections_mod::decode_irefs(qp::irefs(r, n));
    ihh(1) = c.h;
    ihh(2) = c.k;
    ihh(3) = c.l;
    hnn = reflections_mod::harmonic_vector(r, n, ph);
}

// (sin theta / lambda)^2 of vector h by the upper triangle of cellx::al.
float s_squared(const m3d::vec3_sp& h) {
    const auto& a = cellx::al;
    return (a(1, 1) * h(1) * h(1) + a(2, 2) * h(2) * h(2) + a(3, 3) * h(3) * h(3) + a(2, 3) * h(2) * h(3) +
            a(1, 3) * h(1) * h(3) + a(1, 2) * h(1) * h(2)) /
           4.0f;
}

// The phase set-up common to every calculation: the metric of the phase.
void load_metric(int ph, int n) {
    cellx::al(1, 1) = qp::par(ph, 6, n);
    cellx::al(2, 2) = qp::par(ph, 7, n);
    cellx::al(3, 3) = qp::par(ph, 8, n);
    cellx::al(2, 3) = qp::par(ph, 9, n);
    cellx::al(1, 3) = qp::par(ph, 10, n);
    cellx::al(1, 2) = qp::par(ph, 11, n);
}

int atom_offset(int ph) {
    int offset = 0;
    for (int p = 1; p < ph; ++p) offset += qp::natom(p);
    return offset;
}

void prepare_half_slot(int n, int ph, int r, int r2) {
    qp::icod(r2, n) = std::abs(half_code(r, n));
    if (r2 >= qp::iww.lbound(1) && r2 <= qp::iww.ubound(1)) qp::iww(r2, n) = 0;
    // A superspace phase keeps the parent's entry of its satellite list
    // (its kernel is handed the reflection 2H itself).
    qp::ihkl(r2, n) = qp::gshubnikov(ph) && !qp::sup_spc(ph) ? 2 : qp::ihkl(r, n);
}

float half_wavelength_term(int n, int ph, int r, int r2, const m3d::vec3_i& ihh, const m3d::vec3_sp& hnn,
                           const half_term_type& half, const domain_table& dom, bool with_domains, bool derivatives,
                           int maxs, std::vector<float>& dy) {
    const float x = qp::par(ph, 35, n);
    const int l35 = qp::lpar(ph, 35, n);
    m3d::vec3_i ih2;
    m3d::vec3_sp h2;
    for (int j = 1; j <= 3; ++j) {
        ih2(j) = 2 * ihh(j);
        h2(j) = 2.0f * hnn(j);
    }
    const float s2h = s_squared(h2);
    for (int k = 1; k <= maxs; ++k) qp::deriv(k) = 0.0f;
    prepare_half_slot(n, ph, r, r2);
    float f2h = 0.0f;
    // A superspace reflection H diffracts half the wavelength as 2H, which
    // the satellite list need not hold: the kernel is handed it.
    seljbt_options o;
    krsl_superspacegroups::sreflect_type twice;
    if (qp::sup_spc(ph) && qp::ihkl(r, n) >= 1 && qp::ihkl(r, n) <= qp::supref(ph, n).nref) {
        twice = qm_superspacegroups::doubled_entry(ph, qp::supref(ph, n).ref(qp::ihkl(r, n)));
        o.entry = &twice;
    }
    integ_seljbt(n, r2, ph, qp::mltg(ph), qp::natom(ph), half.offset, qp::icet(ph), ih2, h2, s2h, f2h, o);
    qp::ff(r2, n) = f2h;
    const float s = half.scale;
    if (!half.flipping) {
        reflections_mod::correct_int(n, r2, ph, h2, s2h, half.lambda / 2.0f);
        for (int k = 1; k <= maxs; ++k) qp::deriv(k) *= s;
        if (derivatives) scale_derivatives(dom, with_domains, ph, n, half.group, f2h, maxs);
    }
    const float ch = calculated_factor(ph, n, r2);
    if (derivatives) {
        for (int k = 1; k <= maxs; ++k) dy[static_cast<std::size_t>(k)] += qp::deriv(k) * ch * x;
        if (l35 >= 1 && l35 <= maxs) dy[static_cast<std::size_t>(l35)] += f2h * s * ch;
    }
    return x * f2h * ch;
}

namespace {

// The calculation of pattern n, with derivatives and the normal equations
// (`derivatives`), or the sums obs and calc of every phase (ratio).
void calculate(int n, int nsize, bool domain_run, bool derivatives, krsl_text_records::array1<float>* ratio,
               std::vector<observation_type>* out = nullptr) {
    const int maxs = std::max(nsize, 0);
    std::vector<float> dy(static_cast<std::size_t>(maxs) + 1, 0.0f);
    const bool simulation = qp::icryg == 4;
    record_factors(n);
    for (int ph = 1; ph <= qp::nphase; ++ph) {
        int first = 0, last = 0;
        phase_slots(n, ph, first, last);
        if (last < first) continue;
        const int offset = atom_offset(ph);
        load_metric(ph, n);
        const bool active = half_active(ph, n);
        // The slot above this phase's first lambda/2 reflection (counted once
        // per phase: the slots of the phases before it lie above).
        const int half_base = active ? half_slot(n, ph, 0) : 0;
        const bool with_domains = domain_run && qp::n_domains(ph) > 0;
        const domain_table dom = with_domains ? domain_fractions(ph, n) : domain_table{};
        const bool flipping = flipping_phase(ph, n);
        std::fill(dy.begin(), dy.end(), 0.0f);
        float ycalc = 0.0f, sum_calc = 0.0f, sum_obs = 0.0f;
        int m = 0;
        // The scale and fraction derivatives of a squared structure factor fv
        // of a reflection of scale group g (domain g with domains).
        auto scale_derivatives = [&](int g, float fv) {
            if (derivatives) qm_single_xtal::scale_derivatives(dom, with_domains, ph, n, g, fv, maxs);
        };
        auto scale_of = [&](int code) { return code_scale(dom, with_domains, ph, n, code); };
        auto clear_deriv = [&] {
            for (int k = 1; k <= maxs; ++k) qp::deriv(k) = 0.0f;
        };
        for (int r = last; r >= first; --r) {
            m3d::vec3_i ihh;
            m3d::vec3_sp hnn;
            reflection_vector(n, ph, r, ihh, hnn);
            const float s2 = s_squared(hnn);
            clear_deriv();
            const float lambda = reflections_mod::reflection_wavelength(n, ph, r);
            const int c = qp::icod(r, n);
            float s = 0.0f, t = 0.0f;
            bool half_term = false;
            if (c != 0) {
                float f2 = 0.0f;
                integ_seljbt(n, r, ph, qp::mltg(ph), qp::natom(ph), offset, qp::icet(ph), ihh, hnn, s2, f2);
                qp::ff(r, n) = f2;
                if (flipping) {
                    s = 1.0f;
                    if (simulation && !derivatives) qp::fobs(r, n) = f2;
                } else {
                    s = scale_of(c);
                    reflections_mod::correct_int(n, r, ph, hnn, s2, lambda);
                    for (int k = 1; k <= maxs; ++k) qp::deriv(k) *= s;
                    scale_derivatives(std::abs(c), f2);
                }
                if (derivatives) {
                    const float cf = calculated_factor(ph, n, r);
                    for (int k = 1; k <= maxs; ++k) dy[static_cast<std::size_t>(k)] += qp::deriv(k) * cf;
                }
                half_term = active;
            } else {
                not_calculated(r, n, flipping);
                if (active) {
                    s = flipping ? 1.0f : scale_of(half_code(r, n));
                    half_term = true;
                }
            }
            if (half_term && half_code(r, n) != 0) {
                ++m;
                // With domains the lambda/2 reflection is of the domain of
                // its parent; without, only a parent with a scale code of its
                // own gives a scale derivative.
                const half_term_type half{offset, lambda, s, flipping,
                                          with_domains ? std::abs(c != 0 ? c : half_code(r, n)) : std::abs(c)};
                const float th = half_wavelength_term(n, ph, r, half_base - m, ihh, hnn, half, dom, with_domains,
                                                      derivatives, maxs, dy);
                // The values without derivatives leave the lambda/2 term out
                // of the sums of the scale estimate.
                if (derivatives) t = th;
            }
            ycalc += s * (t + qp::ff(r, n) * calculated_factor(ph, n, r));
            const float fo = qp::fobs(r, n);
            const float sg = qp::sigm(r, n);
            const bool above = above_threshold(ph, n, fo, sg);
            if (above && c == 0) {
                // A reflection without scale code closes its group without
                // being compared: it is excluded, as in the reports.
                std::fill(dy.begin(), dy.end(), 0.0f);
                ycalc = 0.0f;
            } else if (above) {
                if (out != nullptr) {
                    float v = 0.0f, q = 1.0f;
                    integ_variance(n, ph, fo, ycalc, sg, qp::refs(r, 4, n), v, q);
                    out->push_back({ph, r, fo, ycalc, qp::w_pat(n) * qp::rmua(ph, n) * q / v});
                }
                if (derivatives) {
                    const float delta = fo - ycalc;
                    float v = 0.0f, q = 1.0f;
                    integ_variance(n, ph, fo, ycalc, sg, qp::refs(r, 4, n), v, q);
                    const float wfac = qp::w_pat(n) * qp::rmua(ph, n) * q / v;
                    for (int k = 1; k <= maxs; ++k) {
                        const float tk = wfac * dy[static_cast<std::size_t>(k)];
                        qp::vx(k) += delta * tk;
                        for (int j = k; j <= maxs; ++j) qp::rjac(k, j) += tk * dy[static_cast<std::size_t>(j)];
                    }
                } else {
                    sum_calc += ycalc;
                    sum_obs += fo;
                }
                std::fill(dy.begin(), dy.end(), 0.0f);
                ycalc = 0.0f;
            } else if (fo >= 0.0f) {
                std::fill(dy.begin(), dy.end(), 0.0f);
                ycalc = 0.0f;
            }
        }
        if (ratio != nullptr && sum_calc > 0.0f) (*ratio)(ph) = sum_obs / sum_calc;
    }
    if (extinction_correction::extinc_error) qi::mess_cons(ktr::trim(extinction_correction::extinc_error_mess));
}

} // namespace

void calc_integ_intens(int n, int nsize) {
    if (!qi::cry_pat(n)) return;
    calculate(n, nsize, false, true, nullptr);
}

void calc_integ_intens_domains(int n, int nsize) {
    if (!qi::cry_pat(n)) return;
    calculate(n, nsize, true, true, nullptr);
}

std::vector<observation_type> integ_observations(int n, bool domain_run) {
    std::vector<observation_type> out;
    if (qi::cry_pat(n)) calculate(n, 0, domain_run, true, nullptr, &out);
    return out;
}

void calc_integ_intens_nd(int n, krsl_text_records::array1<float>& ratio) {
    if (!qi::cry_pat(n) && qp::icryg != 4) return;
    calculate(n, qp::maxs, false, false, &ratio);
}

void check_single_setup(int n) {
    int halves = 0;
    for (int ph = 1; ph <= qp::nphase; ++ph) halves += half_count(n, ph);
    const int room = qp::maxreflx - all_reflections(n);
    if (halves > 0 && halves >= room) {
        qi::stop_cond(ktr::format("(a,i3,a,i8,a,i8,a)", " => Pattern #", n, ": no room for its ", halves,
                                  " lambda/2 reflections below its lists (", std::max(room - 1, 0),
                                  " free reflection slots): increase MaxREFLX"),
                      1);
        return;
    }
    if (!qp::domains) return;
    for (int ph = 1; ph <= qp::nphase; ++ph) {
        const int nd = qp::n_domains(ph);
        if (nd <= 0) continue;
        if (nd > 24)
            qi::stop_cond(ktr::format("(a,i3,a,i4,a)", " => Phase #", ph, ": ", nd, " domains, at most 24"), 1);
        int first = 0, last = 0;
        phase_slots(n, ph, first, last);
        for (int r = last; r >= first; --r) {
            int code = std::abs(qp::icod(r, n));
            if (code == 0 && half_active(ph, n)) code = std::abs(half_code(r, n));
            if (code <= nd) continue;
            m3d::vec3_i ihh;
            m3d::vec3_sp hnn;
            reflection_vector(n, ph, r, ihh, hnn);
            qi::stop_cond(ktr::format("(a,i3,a,i3,a,3i4,a,i6,a,i3,a,i3)", " => Pattern #", n, ", phase #", ph,
                                      ": reflection (", ihh(1), ihh(2), ihh(3), ") number", last - r + 1,
                                      " has the domain code", code, ", above the domain count", nd),
                          1);
            return;
        }
    }
}

} // namespace qm_single_xtal
