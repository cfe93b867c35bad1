// qm_running_output: the reflection list of every phase in every pattern
// (see QM_Setup_Lists.h): widths, current cell, the list generated or read,
// plotting range, scattering look-up, initial magnetic form factors, the
// listing of the reflections and the multiplicity folded into the Lorentz
// factor.
#include <algorithm>
#include <cmath>
#include <string>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Cellx.h"
#include "io/QM_InOut.h"
#include "reflections/QM_Reflections.h"
#include "sfac/QM_Structure_Factors.h"
#include "setup/QM_Setup_Lists.h"
#include "superspace/QM_SSGroups_Lists.h"
#include "sfac/QM_Look_Scatt.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

constexpr int lst = 7; // the listing

[[noreturn]] void missing(std::string_view what) {
    qi::not_available(what, "the run set-up is not complete; nothing has been refined");
}

// A list builder of this build failed: the run ends with its message.
void stop_on_list_error() {
    if (reflections_mod::err_refmod) qi::stop_cond(reflections_mod::err_refmod_mess.trimmed(), 1);
}

void widths_and_cell(int n, int i) {
    qp::u(1, i) = qp::par(n, 3, i);
    qp::vv(1, i) = qp::par(n, 4, i);
    qp::w(1, i) = qp::par(n, 5, i);
    const bool own = qp::iuvw(i) == 1;
    qp::u(2, i) = qp::par(n, own ? 43 : 3, i);
    qp::vv(2, i) = qp::par(n, own ? 44 : 4, i);
    qp::w(2, i) = qp::par(n, own ? 45 : 5, i);
    if (qp::npro(n, i) == 7) {
        qp::ulor(i) = qp::par(n, 15, i);
        qp::vlor(i) = qp::par(n, 16, i);
    }
    // The six cell slots hold the reciprocal-metric coefficients
    // A, B, C (diagonal) and D, E, F (kl, hl, hk).
    cellx::al(1, 1) = qp::par(n, 6, i);
    cellx::al(2, 2) = qp::par(n, 7, i);
    cellx::al(3, 3) = qp::par(n, 8, i);
    cellx::al(2, 3) = qp::par(n, 9, i);
    cellx::al(1, 3) = qp::par(n, 10, i);
    cellx::al(1, 2) = qp::par(n, 11, i);
}

void generate_or_read(int n, int i) {
    if (qi::cry_mphas(i)) return;
    if (qp::icryg == 4) {
        if (!list_stages.sx_genera) missing("the reflection lists of single-crystal simulations");
        list_stages.sx_genera(n);
        return;
    }
    const int irf = qp::irf(n, i);
    auto announce = [&](std::string_view first, std::string_view second) {
        qi::message_cons(first, i, 0.0f, 1);
        qi::message_cons(second, n, 0.0f, 1);
    };
    if (irf == 0 || irf == -1) {
        announce(" Generating reflections for pattern: ", "                       Phase number: ");
        if (qp::sup_spc(n)) {
            if (!list_stages.super_genera) missing("the reflection lists of superspace phases");
            list_stages.super_genera(i, n, false);
        } else {
            reflections_mod::genera(i, qp::maxreflx, n);
            stop_on_list_error();
        }
        qp::refl_listed(n, i) = 1;
    } else if (irf == 2 || irf == 3 || irf == -2 || irf == -3 || irf == 1) {
        if (qp::affpat(i) != 1) return;
        announce(" Reading reflections for pattern: ", "                    Phase number: ");
        if (qp::sup_spc(n) && irf != 1) {
            if (!list_stages.super_genera) missing("the reflection lists of superspace phases");
            list_stages.super_genera(i, n, true);
        } else {
            reflections_mod::reflec(i, qp::maxreflx, n);
            stop_on_list_error();
        }
        qp::refl_listed(n, i) = 1;
    } else if (irf == 4 || irf == -4) {
        if (qp::ixunit(i) == 10) {
            if (!list_stages.read_laue_intensities) missing("the integrated intensities of Laue patterns");
            list_stages.read_laue_intensities(i, n);
        } else {
            if (!list_stages.read_integ_hkl) missing("the integrated-intensity files");
            list_stages.read_integ_hkl(i, n);
        }
    } else {
        qi::stop_at_control_line(qi::irf_line(n, i),
                                 ktr::format("(a,i0,a,i0,a,i0,a)", "phase ", n, " gives Irf = ", irf, " in pattern ", i,
                                             ": the reflections are generated (0, -1), read from a reflection file "
                                             "(1, 2, 3, -2, -3) or from an integrated-intensity file (4, -4)"),
                                 " Illegal IRF value ");
    }
}

// The plotting range of pattern i lies inside its usable data range.
void plotting_range(int i) {
    float t1 = qp::thmin(i), t2 = qp::thmax(i);
    const int r = std::min(qp::nexcrg(i), qp::IEXCL);
    if (r > 0) {
        if (qp::ahigh(1, i) > t1 && qp::thmin(i) >= qp::alow(1, i)) t1 = qp::ahigh(1, i);
        if (qp::thmax(i) > qp::alow(r, i) && qp::ahigh(r, i) >= qp::thmax(i)) t2 = qp::alow(r, i);
    }
    if (0.01f * qp::thmax(i) > qp::t2_lim(i) - qp::t1_lim(i)) {
        qp::t1_lim(i) = t1;
        qp::t2_lim(i) = t2;
    }
    if (qp::t1_lim(i) <= 0.0f || t1 > qp::t1_lim(i)) qp::t1_lim(i) = t1;
    if (qp::t2_lim(i) <= 0.0f || qp::t2_lim(i) > t2) qp::t2_lim(i) = t2;
}

int pattern_radiation(int i) {
    const int job = qp::jobtyp(i);
    return job == 0 || job == 2 || job == 4 || job == -4 ? radiation_index(qp::lamda(1, i)) : 0;
}

void scattering_data(int n, int i) {
    const int kind = std::abs(qp::jtyp(n, i));
    const int rad = (kind == 0 || kind == 2 || kind == 4) && qi::cry_pat(i) ? radiation_index(qp::r_lambda(n, i))
                                                                          : pattern_radiation(i);
    const int jb = std::abs(qp::jbt(n));
    if (jb == 3 || (jb == 2 && qp::natom(n) <= 0)) return;
    if (!list_stages.lookup) missing("the scattering data of the atoms (form factors and scattering lengths)");
    list_stages.lookup(i, n, qp::natom(n), std::abs(qp::nscat(i)), std::min(rad, 5), kind);
}

// The starting intensities of a profile-matching phase with constant scale
// (|Jbt| = 2) that has atoms: F^2 of its structure for every reflection of
// its block in pattern i (the scattering data of its atoms are set by now;
// anomalous terms and derivatives play no part in a start).  The point loop
// multiplies the kept F^2 by the phase's scale as it does a computed one, so
// the start is the pattern the structure gives at that scale; F^2 over the
// scale would start the pattern 1/scale times too strong (corundum at its
// scale 0.0055: an Rp of 13,000 % and a cycle without finite values).
void structure_start_intensities(int n, int i, int first, int last) {
    if (std::abs(qp::jbt(n)) != 2 || qp::natom(n) <= 0) return;
    int offset = 0;
    for (int k = 1; k < n; ++k) offset += qp::natom(k);
    for (int j = first; j <= last; ++j) {
        const krsl_math_3d::vec3_sp h = reflections_mod::harmonic_vector(j, i, n);
        const auto& al = cellx::al;
        const float q = al(1, 1) * h(1) * h(1) + al(2, 2) * h(2) * h(2) + al(3, 3) * h(3) * h(3) +
                        al(2, 3) * h(2) * h(3) + al(1, 3) * h(1) * h(3) + al(1, 2) * h(1) * h(2);
        float f2 = 0.0f;
        qm_structure_factors::stfac(i, j, n, qp::mltg(n), qp::natom(n), offset, qp::icet(n), h, 0.25f * q, f2, true);
        qp::ff(j, i) = f2;
    }
}

// An atom whose model gives a magnetic form factor in pattern i: a radial
// expansion with its magnetic ion, or a multipolar or orbital model with its
// density record (elsewhere such a type is a nuclear object only).
bool multipolar(int n, int i, int a) {
    if (qp::ntyp(a) == "MPOL") return qp::ptr(a, 2, i) < 0;
    return look_scatt::has_density_record(n, a);
}

void magnetic_form_factors(int n, int i) {
    qm_flipr::check_model_atoms(n, i);
    int first = 0;
    for (int k = 1; k < n; ++k) first += qp::natom(k);
    for (int a = first + 1; a <= first + qp::natom(n); ++a) {
        if (!multipolar(n, i, a)) continue;
        if (!list_stages.magnetic_form_factor) missing("the magnetic form factors of multipolar atoms");
        ktr::write_fmt(lst, "(/,4a)", " => Initial magnetic form-factor for atom: ", qp::atext(a), "  ", qp::ntyp(a));
        ktr::write_fmt(lst, "(a,/)",
                       "    100 values starting at sinTheta/Lambda=0.01 and ending at sinTheta/Lambda=1.00 (step=0.01): ");
        ktr::array1<float> f1{"f1", 1, 100};
        for (int k = 1; k <= 100; ++k) {
            const float s = 0.01f * static_cast<float>(k);
            float v1 = 0.0f, v2 = 0.0f;
            list_stages.magnetic_form_factor(i, a, s * s, v1, v2);
            f1(k) = v1;
        }
        ktr::write_fmt(lst, "(10f12.5)", f1);
    }
}

void reflection_listing(int n, int i, int first, int last) {
    if (qp::sup_spc(n)) {
        qm_superspacegroups::list_superspace_reflections(n, i, first, last);
        return;
    }
    const bool pv = qp::npro(n, i) == 7;
    const bool vk = qp::nvk(n) != 0;
    std::string_view format, heading;
    if (vk && pv) {
        format = "(1X,2I4,3X,3I4,I5,I6,2F12.3,F14.4,3F8.3)";
        heading = " No.  Code    H   K   L  IVK    Mult     Hw     2theta/TOF       L-factor       HwL       HwG     ETA ";
    } else if (vk) {
        format = "(1X,2I4,3X,3I4,I6,I5,2F12.3,4F14.4)";
        heading = " No.  Code    H   K   L  IVK    Mult      Hw      2theta/TOF       L-factor    d-spacing      TOF_alpha      TOF_Beta";
    } else if (pv) {
        format = "(1X,2I4,3X,3I4,I6,2F12.3,F14.4,3F8.3)";
        heading = " No.  Code     H   K   L   Mult      Hw    2theta/TOF       L-factor    HWL     HWG     ETA";
    } else {
        format = "(1X,2I4,3X,3I4,I6,6F12.4)";
        heading = " No.  Code    H   K   L   Mult       Hw     2theta/TOF       L-factor    d-spacing      TOF_alpha      TOF_Beta";
    }
    const std::string head = ktr::trim(heading);
    if (n != 1) ktr::write_fmt(lst, "(/,a)", head);
    for (int j = first; j <= last; ++j) {
        if ((j - 1) % 60 == 0) ktr::write_fmt(lst, "(/,a)", head);
        const auto c = reflections_mod::decode_irefs(qp::irefs(j, i));
        const int mult = qp::mlt(j, i);
        if (pv) {
            if (vk)
                ktr::write_fmt(lst, format, j, c.wavelength, c.h, c.k, c.l, qp::ihkl(j, i), mult, qp::refs(j, 1, i),
                               qp::refs(j, 2, i), qp::refs(j, 3, i), qp::halfl(j, i), qp::halfg(j, i), qp::gam(j, i));
            else
                ktr::write_fmt(lst, format, j, c.wavelength, c.h, c.k, c.l, mult, qp::refs(j, 1, i), qp::refs(j, 2, i),
                               qp::refs(j, 3, i), qp::halfl(j, i), qp::halfg(j, i), qp::gam(j, i));
        } else {
            if (vk)
                ktr::write_fmt(lst, format, j, c.wavelength, c.h, c.k, c.l, qp::ihkl(j, i), mult, qp::refs(j, 1, i),
                               qp::refs(j, 2, i), qp::refs(j, 3, i), qp::refs(j, 4, i), qp::refs(j, 5, i),
                               qp::refs(j, 6, i));
            else
                ktr::write_fmt(lst, format, j, c.wavelength, c.h, c.k, c.l, mult, qp::refs(j, 1, i), qp::refs(j, 2, i),
                               qp::refs(j, 3, i), qp::refs(j, 4, i), qp::refs(j, 5, i), qp::refs(j, 6, i));
        }
    }
}

} // namespace

int radiation_index(float wavelength) {
    static constexpr float anode[4] = {2.28962f, 1.93597f, 1.54051f, 0.70926f};
    const float l = wavelength + 0.1f;
    for (int k = 0; k < 4; ++k)
        if (anode[k] < l) return k + 1;
    return 5;
}

void phase_reflection_lists(int n) {
    for (int i = 1; i <= qp::n_patt; ++i) {
        if (qp::jcontr(n, i) == 0) continue;
        widths_and_cell(n, i);
        generate_or_read(n, i);
        plotting_range(i);
        scattering_data(n, i);
        magnetic_form_factors(n, i);
        int last = 0;
        for (int k = 1; k <= n; ++k) last += qp::num_refl(k, i);
        const int first = last - qp::num_refl(n, i) + 1;
        if (qp::irf(n, i) == 0 || qp::irf(n, i) == -1) structure_start_intensities(n, i, first, last);
        if (qp::lst1(i) == 1) reflection_listing(n, i, first, last);
        for (int j = first; j <= last; ++j) {
            qp::refs(j, 3, i) *= static_cast<float>(qp::mlt(j, i));
            qp::lp_mult(j, i) *= static_cast<float>(qp::mlt(j, i));
        }
    }
}

void independent_laue_reflections() {
    for (int i = 1; i <= qp::NPATT; ++i)
        if (qp::ixunit(i) == 10) {
            if (!list_stages.gen_independent_laue_reflect) missing("the independent reflections of Laue patterns");
            list_stages.gen_independent_laue_reflect();
            return;
        }
}

} // namespace qm_running_output
