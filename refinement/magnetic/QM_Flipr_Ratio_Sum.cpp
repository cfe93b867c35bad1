// qm_flipr::flipr: the flipping ratio of one reflection from the atoms of a
// phase (see QM_Flipr_Ratio.h).  The nuclear and magnetic structure
// factors are summed over the atoms and the operators; each atom keeps its
// operator sums, so that the derivatives by its occupancy and its
// form-factor columns follow from the product rule on
//   F_atom = (f_r + i f_i) S T_iso Occ,  S = sum_ops m DW e^{i phi},
// those by its betas from the sums with DW replaced by dDW/db (the
// nuclear and the magnetic sum alike: both carry the factor), those by its
// position from the sums of each term times its phase's slope,
//   d/dx_j e^{i phi} = 2 pi i H_j e^{i phi},  H = h R,  phi = 2 pi (H.x + h.t),
// (for icent = 2, the cosine and the real part: d/dx_j cos phi =
// -2 pi H_j sin phi), and that by its Biso from dT_iso/dB = -s^2 T_iso,
// s^2 = (sin theta / lambda)^2, through both sums; an object's form-factor
// columns change its nuclear sum through the object's form factor o.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include "magnetic/QM_Flipr.h"
#include "magnetic/QM_Flipr_Ratio.h"
#include "model/QM_Globals.h"
#include "sfac/QM_Structure_Factors.h"
#include "sfac/QM_Structure_Factors_Objects.h"
#include "strings/KRSL_IO_Messages.h"
#include "sfac/QM_Look_Scatt.h"

namespace qm_flipr {

namespace {

namespace qp = quelmark_params;
namespace m3d = krsl_math_3d;
using cd = std::complex<double>;

constexpr int first_ff = 19, last_ff = 80, n_ff = last_ff - first_ff + 1;
constexpr double two_pi = 6.283185307179586;

// What one atom adds, kept for the derivatives.
struct atom_terms {
    cd b, f;      // nuclear amplitude, isotropic magnetic factor
    cd sn, sm;    // the nuclear and the magnetic operator sums
    double tiso = 1;
    std::array<cd, n_ff> df{}, ds{}; // by columns 19..80: of f, of the magnetic sum
    bool object = false;              // an object's column refined: dsn formed
    std::array<cd, n_ff> dsn{};       // by columns 19..80: of the nuclear sum (an object's form factor)
    bool betas = false;               // a beta refined: the sums below formed
    std::array<cd, 6> dbn{}, dbm{};   // by the betas (columns 13..18): of the nuclear and the magnetic sum
    bool positions = false;           // a coordinate refined: the sums below formed
    std::array<cd, 3> dxn{}, dxm{};   // by x, y, z (columns 1..3): of the nuclear and the magnetic sum
};

bool positions_refined(int iat) { return qp::lp(iat, 1) != 0 || qp::lp(iat, 2) != 0 || qp::lp(iat, 3) != 0; }

bool columns_refined(int iat) {
    for (int k = first_ff; k <= last_ff; ++k)
        if (qp::lp(iat, k) != 0) return true;
    return false;
}

// Working storage of the atoms of a call, grown to the largest phase.
std::vector<atom_terms>& atom_store(int natom) {
    static std::vector<atom_terms> v;
    if (static_cast<int>(v.size()) < natom) v.resize(static_cast<std::size_t>(natom));
    return v;
}

float code_sign(float code) { return code >= 0.0f ? 1.0f : -1.0f; }

// The magnetic scale chosen by the reflection's code: its phase slot (0
// when the code names none).
int scale_slot(int code) {
    const int k = std::abs(code);
    if (k >= 1 && k <= 5) return k;
    if (k == 6) return 12;
    return 0;
}

} // namespace

void flipr(int ipat, int irefl, int iphase, int nsym, int natom, int offset, int icent, const m3d::vec3_sp& h,
           float s2, float& r) {
    const bool wants = qp::maxs != 0 && std::abs(qp::icryg) < 2;
    const bool nuclear_sum = qp::read_strf(ipat) == 0;
    const auto& group = qp::spgr(iphase);
    const auto& cell = qp::cellp(iphase);
    std::vector<atom_terms>& store = atom_store(std::max(natom, 0));
    ff_table dfr, dfi;
    // The column derivatives of an object's form factor at one operator
    // (form_factor clears them at each call that is given them).
    qm_structure_factors::slot_table dor, doi;
    cd fn_sum = 0.0, fm_sum = 0.0;
    for (int d = 1; d <= natom; ++d) {
        const int iat = offset + d;
        atom_terms& at = store[static_cast<std::size_t>(d - 1)];
        at = atom_terms{};
        const auto& t = qp::ntyp(iat);
        const int jn = qp::ptr(iat, 1, ipat);
        const bool mpol = jn < 0 && t == "MPOL";
        const bool model = jn < 0 && look_scatt::has_density_record(iphase, iat);
        // An atom of negative species (an object, or a model atom with its
        // associated Fermi length) carries its nuclear scattering in its
        // form factor, as in the nuclear structure factor; an atom without
        // a species scatters nothing.
        if (jn != 0) at.b = jn < 0 ? cd(1.0, 0.0) : cd(qp::dfp(jn, ipat), qp::dfpp(jn, ipat));
        at.tiso = std::exp(-s2 * qp::xl(iat, 4));
        if (mpol) {
            const int ispec = -qp::ptr(iat, 2, ipat);
            float fr = 0.0f, fi = 0.0f;
            if (ispec >= 1) {
                mpol_ffactor(ipat, ispec, iat, s2, fr, fi, wants ? &dfr : nullptr, wants ? &dfi : nullptr);
                if (wants)
                    for (int k = first_ff; k <= last_ff; ++k) at.df[k - first_ff] = cd(dfr(k), dfi(k));
            }
            at.f = cd(fr, fi);
        } else if (model) {
            at.f = 1.0;
        }
        const bool magnetic = mpol || model;
        const m3d::mat3_sp lr = model ? detail::local_rotation(iat) : m3d::mat3_sp{};
        at.betas = wants && qm_structure_factors::detail::betas_refined(iat);
        at.positions = wants && positions_refined(iat);
        // An object (a shell, a particle, ANOM, SASH) carries its nuclear
        // scattering in its form factor, whose columns change F_N.
        at.object = wants && nuclear_sum && jn < 0 && !magnetic && columns_refined(iat);
        for (int k = 1; k <= nsym; ++k) {
            const detail::operator_term term = detail::operator_term_of(iat, group.operators(k), h);
            const double ta = term.ta;
            const cd e = icent == 1 ? cd(std::cos(term.phase), std::sin(term.phase)) : cd(std::cos(term.phase), 0.0);
            // de/dphi: i e^{i phi}, or -sin phi for the cosine of icent = 2.
            const cd de = icent == 1 ? cd(-std::sin(term.phase), std::cos(term.phase)) : cd(-std::sin(term.phase), 0.0);
            // What a term of slope d (by phi) adds to the sums by x, y, z:
            // dphi/dx_j = 2 pi H_j.
            auto add_positions = [&](std::array<cd, 3>& sums, cd slope_by_phase) {
                if (!at.positions) return;
                for (std::size_t j = 0; j < 3; ++j)
                    sums[j] += two_pi * static_cast<double>(term.hh(static_cast<int>(j) + 1)) * slope_by_phase;
            };
            // dDW/db / DW of the six betas at this operator's H.
            const std::array<double, 6> db =
                at.betas ? qm_structure_factors::detail::anisotropic_gradient({term.hh(1), term.hh(2), term.hh(3)})
                         : std::array<double, 6>{};
            auto add_betas = [&](std::array<cd, 6>& sums, cd term_value) {
                if (!at.betas) return;
                for (std::size_t j = 0; j < 6; ++j) sums[j] += db[j] * term_value;
            };
            if (nuclear_sum && jn != 0) {
                float orr = 1.0f, oi = 0.0f;
                if (jn < 0)
                    qm_structure_factors::form_factor(ipat, iphase, jn, iat, s2, term.hh, orr, oi,
                                                      at.object ? &dor : nullptr, at.object ? &doi : nullptr);
                at.sn += cd(orr, oi) * ta * e;
                if (at.object)
                    for (int c = first_ff; c <= last_ff; ++c)
                        if (qp::lp(iat, c) != 0) at.dsn[c - first_ff] += cd(dor(c), doi(c)) * ta * e;
                add_betas(at.dbn, cd(orr, oi) * ta * e);
                add_positions(at.dxn, cd(orr, oi) * ta * de);
            }
            if (!magnetic) continue;
            if (mpol) {
                at.sm += ta * e;
                add_betas(at.dbm, ta * e);
                add_positions(at.dxm, ta * de);
                continue;
            }
            float mr = 0.0f, mi = 0.0f;
            mag_ffactor(ipat, iat, s2, detail::local_direction(lr, term.hh, cell), mr, mi, wants ? &dfr : nullptr,
                        wants ? &dfi : nullptr);
            at.sm += ta * detail::operator_weight(cd(mr, mi), term.phase, icent);
            add_betas(at.dbm, ta * detail::operator_weight(cd(mr, mi), term.phase, icent));
            // d/dphi of the weight of f: the weight of i f.
            add_positions(at.dxm, ta * detail::operator_weight(cd(0.0, 1.0) * cd(mr, mi), term.phase, icent));
            if (wants)
                for (int c = first_ff; c <= last_ff; ++c)
                    if (qp::lp(iat, c) != 0)
                        at.ds[c - first_ff] += ta * detail::operator_weight(cd(dfr(c), dfi(c)), term.phase, icent);
        }
        const double occ = qp::xl(iat, 5);
        fn_sum += at.b * at.tiso * occ * at.sn;
        fm_sum += at.f * at.tiso * occ * at.sm;
    }

    // The structure factors of the cell: c = N_lat icent / ocf.
    const float ocf = qp::ocf(iphase) != 0.0f ? qp::ocf(iphase) : 1.0f;
    const double c = static_cast<double>(group.num_lat) * icent / ocf;
    const int slot = scale_slot(qp::icod(irefl, ipat));
    float scale = 0.0f;
    if (slot == 0) {
        // Once a run: the warning names no reflection, and every such ratio
        // of every calculation (thousands in a search) would repeat it.  A
        // code of 0, a ratio left out, which a search computes with the
        // others (at the scale 0), is no code larger than 6: no warning.
        if (std::abs(qp::icod(irefl, ipat)) > 6 && !scale_code_warned.exchange(true, std::memory_order_relaxed))
            krsl_io_messages::error_message(
                "  Warning!!, Integer identifying scale factor larger than 6. A zero is assumed.", 6);
    } else
        scale = qp::par(iphase, slot, ipat);
    const std::complex<float> fn =
        nuclear_sum ? std::complex<float>(c * fn_sum) : std::complex<float>(qp::refs(irefl, 5, ipat), qp::refs(irefl, 6, ipat));
    const std::complex<float> fm(c * scale * fm_sum);

    qp::ggi(irefl, ipat) = fn.real();
    qp::cci(irefl, ipat) = fn.imag();
    qp::asfa(irefl, ipat) = fm.real() / mag_length;
    qp::bsfa(irefl, ipat) = fm.imag() / mag_length;
    // The last maxreflx points of the pattern's background column hold |F_M|^2.
    const long kb = static_cast<long>(qp::maxpoint) - qp::maxreflx + irefl;
    if (kb >= qp::bk.lbound(1) && kb <= qp::bk.ubound(1)) qp::bk(kb, ipat) = std::norm(fm);

    const float q2 = qp::gam(irefl, ipat);
    flip_extinction_type y;
    float dyp[6] = {0, 0, 0, 0, 0, 0}, dym[6] = {0, 0, 0, 0, 0, 0}, dypm[6] = {0, 0, 0, 0, 0, 0};
    const bool extinction = qp::iextinc(iphase) != 0;
    if (extinction)
        correct_fr(ipat, irefl, iphase, h, s2, fn.real(), fn.imag(), fm.real(), fm.imag(), y.y1, y.y2, y.y3, dyp, dym,
                   dypm, y.dymag, y.dyfn);
    // The factors of the reflection, 1 without an extinction model: no
    // earlier value of these slots is left for the listing.
    qp::halfl(irefl, ipat) = y.y1;
    qp::halfg(irefl, ipat) = y.y2;
    qp::corr(irefl, ipat) = y.y3;
    const flip_ratio_type ratio = flipping_ratio(fn, fm, q2, qp::polarp(ipat), qp::polarm(ipat), y);
    r = ratio.r;

    const int jf = qp::jfou(ipat);
    if (jf != 0) {
        const float pi = 3.1415927f;
        float ph = 0.0f;
        if (icent == 1) {
            const float f2 = std::norm(fm);
            if (f2 >= 1.0e-6f) ph = std::asin(std::clamp(fm.imag() / std::sqrt(f2), -1.0f, 1.0f));
            if (fm.real() < 0.0f) ph = pi - ph;
            if (ph < 0.0f) ph += 2.0f * pi;
        } else {
            ph = fm.real() >= 0.0f ? 0.0f : pi;
        }
        qp::phasen(irefl, ipat) = ph;
        if (qp::magnitude(jf) == 6) {
            if (std::abs(qp::icryg) == 4) {
                // A simulation observes the calculated amplitude: F_M of a
                // centric group (real, signed), |F_M| of an acentric one.
                const float calc = icent == 1 ? std::abs(fm) / mag_length : qp::asfa(irefl, ipat);
                qp::aux_arr(2, irefl, ipat) = qp::aux_arr(3, irefl, ipat) = qp::alfi(irefl, ipat) = calc;
                qp::beti(irefl, ipat) = 0.0f;
            } else {
                // A centric group's F_N and F_M are real; an acentric one's
                // amplitude is taken along the model's phase of F_M: its
                // interference with F_N is |F_N| |F_M| cos(phi_N - phi_M),
                // not the real part of F_N times F_M.
                // The root kept is the one nearer to the calculated |F_M|.
                float fn_amp = fn.real(), in_phase = 1.0f, calc = qp::asfa(irefl, ipat);
                if (icent == 1) {
                    fn_amp = std::abs(fn);
                    calc = std::abs(fm) / mag_length;
                    const float nm = fn_amp * std::abs(fm);
                    if (nm > 0.0f)
                        in_phase = std::min(1.0f, std::abs(fn.real() * fm.real() + fn.imag() * fm.imag()) / nm);
                }
                const observed_amplitude_type m =
                    observed_magnetic_amplitude(qp::fobs(irefl, ipat), qp::sigm(irefl, ipat), fn_amp, q2,
                                                qp::polarp(ipat), qp::polarm(ipat), calc, y, in_phase);
                qp::aux_arr(2, irefl, ipat) = m.m1;
                qp::aux_arr(3, irefl, ipat) = m.m2;
                qp::alfi(irefl, ipat) = m.chosen;
                qp::beti(irefl, ipat) = m.sigma;
            }
        } else if (icent == 2) {
            qp::alfi(irefl, ipat) = qp::asfa(irefl, ipat);
            qp::beti(irefl, ipat) = 0.0f;
        }
    }

    if (!wants) return;
    // dR = dR/dF_N . dF_N + dR/dF_M . dF_M.
    auto slope = [&](cd dfn, cd dfm) {
        return ratio.dr_dfnr * dfn.real() + ratio.dr_dfni * dfn.imag() + ratio.dr_dfmr * dfm.real() +
               ratio.dr_dfmi * dfm.imag();
    };
    // F_M is linear in the scale: dF_M/dk = c sum, the magnetic structure
    // factor per unit scale, at any scale (0 and negative ones as well).
    if (slot != 0 && qp::lpar(iphase, slot, ipat) != 0)
        qp::deriv(qp::lpar(iphase, slot, ipat)) += code_sign(qp::apar(iphase, slot, ipat)) *
                                                   static_cast<float>(slope(0.0, c * fm_sum));
    if (extinction)
        for (int k = 1; k <= 6; ++k) {
            const int n = qp::lpar(iphase, 12 + k, ipat);
            if (n == 0) continue;
            const float d = ratio.dr_dy[0] * dyp[k - 1] + ratio.dr_dy[1] * dym[k - 1] + ratio.dr_dy[2] * dypm[k - 1];
            qp::deriv(n) += code_sign(qp::apar(iphase, 12 + k, ipat)) * d;
        }
    const double cm = c * scale;
    for (int d = 1; d <= natom; ++d) {
        const int iat = offset + d;
        const atom_terms& at = store[static_cast<std::size_t>(d - 1)];
        const double occ = qp::xl(iat, 5);
        if (const int n = qp::lp(iat, 5); n != 0) {
            const cd dfn = nuclear_sum ? c * at.b * at.tiso * at.sn : cd(0.0, 0.0);
            const cd dfm = cm * at.f * at.tiso * at.sm;
            qp::deriv(n) += qp::a(iat, 5) * static_cast<float>(slope(dfn, dfm));
        }
        // Biso: both sums carry T_iso, dT_iso/dB = -s^2 T_iso.
        if (const int n = qp::lp(iat, 4); n != 0) {
            const cd dfn = nuclear_sum ? -static_cast<double>(s2) * c * at.b * at.tiso * occ * at.sn : cd(0.0, 0.0);
            const cd dfm = -static_cast<double>(s2) * cm * at.f * at.tiso * occ * at.sm;
            qp::deriv(n) += qp::a(iat, 4) * static_cast<float>(slope(dfn, dfm));
        }
        // The columns first.. of sums dn, dm (the nuclear and the magnetic
        // operator sums by them): positions and betas alike.
        auto by_sums = [&](int first, const auto& dn, const auto& dm) {
            const double wn = c * at.tiso * occ, wm = cm * at.tiso * occ;
            for (std::size_t j = 0; j < dn.size(); ++j) {
                const int k = first + static_cast<int>(j);
                const int n = qp::lp(iat, k);
                if (n == 0) continue;
                const cd dfn = nuclear_sum ? wn * at.b * dn[j] : cd(0.0, 0.0);
                const cd dfm = wm * at.f * dm[j];
                qp::deriv(n) += qp::a(iat, k) * static_cast<float>(slope(dfn, dfm));
            }
        };
        if (at.positions) by_sums(1, at.dxn, at.dxm);
        if (at.betas) by_sums(13, at.dbn, at.dbm);
        if (qp::n_t(iat) <= 3) continue;
        const double w = cm * at.tiso * occ, wn = c * at.tiso * occ;
        for (int k = first_ff; k <= last_ff; ++k) {
            const int n = qp::lp(iat, k);
            if (n == 0) continue;
            const cd dfn = at.object ? wn * at.b * at.dsn[k - first_ff] : cd(0.0, 0.0);
            const cd dfm = w * (at.df[k - first_ff] * at.sm + at.f * at.ds[k - first_ff]);
            qp::deriv(n) += qp::a(iat, k) * static_cast<float>(slope(dfn, dfm));
        }
    }
}

} // namespace qm_flipr
