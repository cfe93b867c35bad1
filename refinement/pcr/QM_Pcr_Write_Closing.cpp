// read_pcr_mod, the writing side: the records that close a phase block
// (propagation vectors with their codes, the harmonic broadening of a
// superspace phase, the chiral fraction, the soft distance, angle and
// moment restraints) and the records after the last phase (the limits of
// selected parameters, the Monte Carlo, annealing or single-crystal
// settings, the linear restraints), with the cell limits of the control
// file put back in cell units.
//
// As everywhere in the writer, the forms of the file (a negative step or
// Accept, blank condition words) are made in the text only.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Sections.h"
#include "pcr/QM_Pcr_Write_Blocks.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace qi = quelmark_inout;
using namespace quelmark_params;

// ---- cell limits -------------------------------------------------------------------------------------

void file_limits(int p, float& low, float& high) {
    low = vlim1(p);
    high = vlim2(p);
    if (p < 1) return;
    for (int j = 1; j <= n_patt; ++j) {
        if (affpat(j) == 0) continue;
        for (int i = 1; i <= nphase; ++i) {
            if (!limit_cell(i)) continue;
            // Gamma of hexagonal axes too: its limits are kept as the file
            // gave them (the run holds it at 120 degrees).
            for (int c = 1; c <= 6; ++c) {
                if (lpar(i, 5 + c, j) != p) continue;
                low = cell_limits(2 * c - 1, i);
                high = cell_limits(2 * c, i);
            }
        }
    }
}

void restore_cell_limits() {
    for (int l = 1; l <= nrell; ++l) {
        const int p = ili(l);
        if (p < 1 || p > maxparam) continue;
        float low = 0.0f, high = 0.0f;
        file_limits(p, low, high);
        vlim1(p) = low;
        vlim2(p) = high;
    }
}

// ---- the closing records of a phase ----------------------------------------------------------------

namespace {

float vector_code(int iph, int q, int c) { return file_code(avk(iph, q, c), lvk(iph, q, c)); }

void propagation_vectors(pcr_text& out, int iph) {
    if (nvk(iph) == 0) return;
    out.line("! Propagation vectors: ");
    const int n = std::min(std::abs(written_nvk(iph)), N_EQ);
    for (int q = 1; q <= n; ++q) {
        out.context = "propagation vector " + i0(q) + " of phase " + i0(iph);
        pcr_record r = out.rec();
        r.fs({pvk(iph, q, 1), pvk(iph, q, 2), pvk(iph, q, 3)}, 12, 7);
        if (sup_spc(iph)) {
            // A superspace phase holds the harmonics and limit of three
            // vectors at most, as many as the reader takes: a fourth has
            // none of its own to write, and the file is refused.
            const bool held = q <= kinfo(iph).nharm.ubound();
            if (!held && out.refused.empty())
                out.refused = "the " + out.context + " is beyond the three modulation vectors of a superspace phase";
            r.x(4).i(held ? kinfo(iph).nharm(q) : 0, 3).f(held ? kinfo(iph).sintlim(q) : 0.0f, 10, 4);
            r.a("  <-- Propagation Vector, nharm, sintl_lim ");
        } else {
            r.x(10).a("Propagation Vector ");
        }
        r.i(q, 2).end();
        out.rec().fs({vector_code(iph, q, 1), vector_code(iph, q, 2), vector_code(iph, q, 3)}, 12, 6).end();
    }
    // The harmonic broadening of the size model 8 of a superspace phase:
    // nq - 1 coefficients per pattern, on one line whatever their number.
    const int nq = kinfo(iph).nq;
    if (!sup_spc(iph) || isi(iph) != 8 || nq < 2) return;
    const int last = std::min(50 + nq, MPAR);
    for (int j = 1; j <= n_patt; ++j) {
        out.context = "harmonic broadening of phase " + i0(iph) + " in pattern " + i0(j);
        out.line("! LorSiz harmonic broadening (n=2,3, ...): N_qc-1 additional parameters");
        pcr_record r = out.rec();
        for (int k = 52; k <= last; ++k) r.f(par(iph, k, j), 12, 7);
        r.a("  #<--- Harmonic broadening for Pattern #").i(j, 3).end();
        pcr_record c = out.rec();
        for (int k = 52; k <= last; ++k) {
            if (k > 52 && (k - 52) % 6 == 0) c.slash();
            c.f(phase_code(iph, k, j), 12, 6);
        }
        c.end();
    }
}

// The chiral fraction of every pattern, in the slot the reader gives it.
void chiral_fractions(pcr_text& out, int iph) {
    if (chiral(iph) == 0) return;
    for (int j = 1; j <= n_patt; ++j) {
        out.context = "chiral fraction of phase " + i0(iph) + " in pattern " + i0(j);
        const bool tof_shape = ixunit(j) == 1 && !(qi::cry_pat(j) || icryg == 4) && npro(iph, j) != 7;
        const int slot = chiral_fraction_slot(jsol(iph) == 1, tof_shape);
        out.line("! Chiral fraction + code");
        out.rec().fs({par(iph, slot, j), phase_code(iph, slot, j)}, 14, 5).end();
    }
}

// A condition word as the file keeps it: one that begins with "T", else blank.
template <std::size_t N>
std::string condition_word(const fstring<N>& word) {
    return word.view().substr(0, 1) == "T" ? std::string(word.view()) : std::string(N, ' ');
}

void soft_restraints(pcr_text& out, int iph) {
    if (ndic(iph) != 0) {
        out.line("! Soft distance constraints:");
        for (int k = 1; k <= std::clamp(ndic(iph), 0, NCONST); ++k) {
            out.context = "soft distance constraint " + i0(k) + " of phase " + i0(iph);
            pcr_record r = out.rec();
            r.a(catod(1, k, iph).view()).x(1).a(catod(2, k, iph).view()).x(1).i(isymc(k, iph), 3);
            for (float v : {transl(1, k, iph), transl(2, k, iph), transl(3, k, iph), dio(k, iph), sdio(k, iph)})
                r.x(1).f(v, 10, 5);
            r.end();
        }
    }
    if (nangc(iph) != 0) {
        out.line("! Soft angle constraints:");
        for (int k = 1; k <= std::clamp(nangc(iph), 0, NCONST); ++k) {
            out.context = "soft angle constraint " + i0(k) + " of phase " + i0(iph);
            pcr_record r = out.rec();
            for (int a = 1; a <= 3; ++a) r.a(catoa(a, k, iph).view()).x(1);
            r.i(isymca(1, k, iph), 3).i(isymca(2, k, iph), 4);
            for (int t = 0; t < 2; ++t)
                r.x(1).fs({transla(3 * t + 1, k, iph), transla(3 * t + 2, k, iph), transla(3 * t + 3, k, iph)}, 7, 4);
            r.f(angl(k, iph), 7, 2).f(scang(k, iph), 5, 2).end();
        }
    }
    if (nmagc(iph) != 0) {
        out.line("! Soft moment constraints:");
        for (int k = 1; k <= std::clamp(nmagc(iph), 0, NCONST); ++k) {
            out.context = "soft moment constraint " + i0(k) + " of phase " + i0(iph);
            out.rec()
                .a(cmatom(k, iph).view())
                .f(smo(k, iph), 8, 3)
                .f(ssmo(k, iph), 8, 5)
                .a("  " + condition_word(cond_momc(k, iph)))
                .end();
        }
    }
}

} // namespace

void write_phase_closing(pcr_text& out, int iph) {
    propagation_vectors(out, iph);
    chiral_fractions(out, iph);
    soft_restraints(out, iph);
}

// ---- the records after the phases ------------------------------------------------------------------

namespace {

bool parameter_in_range(int p) { return p >= 1 && p <= maxparam; }

void limit_records(pcr_text& out) {
    const bool annealing = std::abs(icryg) >= 3;
    out.line(annealing ? "! Limits for selected parameters (+ steps & BoundCond for Simulated Annealing):"
                       : "! Limits for selected parameters:");
    for (int i = 1; i <= nrell; ++i) {
        const int p = ili(i);
        out.context = "limit record " + i0(i);
        if (!parameter_in_range(p)) {
            if (out.refused.empty())
                out.refused = "the limit record " + i0(i) + " names parameter " + i0(p) + ", which the run does not hold";
            return;
        }
        float low = 0.0f, high = 0.0f;
        file_limits(p, low, high);
        // The limits and step of a group angle that the run set-up turned
        // into radians (vl_ch) are written in degrees, from copies.
        const float back = annealing && vl_ch(i) ? 57.29577951308232f : 1.0f;
        pcr_record r = out.rec();
        r.i(p, 4).fs({low * back, high * back}, 12, 4);
        if (annealing) {
            // A step given negative (vx marks it) is written negative again,
            // at least 0.001 in size so that its sign shows in the field.
            const float step = back * (vx(i) > 0.01f ? -std::max(dvx(i), 0.001f) : dvx(i));
            r.f(step, 12, 4).i(jpout(i), 4).x(2).a(nampar(p).view());
        } else {
            r.f(0.0f, 12, 4).i(0, 4);
            if (!nampar(p).blank()) r.x(2).a(nampar(p).view());
        }
        r.end();
    }
}

void monte_carlo_records(pcr_text& out) {
    out.context = "Monte Carlo record";
    out.line("! Nconfg   Nsolu  Num_Ref  Nscalef");
    out.rec().is({nconfg, nsolu, nselr_given >= 0 ? nselr_given : nselr, nscalef}, 8).end();
}

void annealing_records(pcr_text& out) {
    out.context = "annealing records";
    const float accept = weight_sim ? -acceptc : acceptc;
    const int seed = seed_sa(1);
    out.line(seed != 0 ? "!  T_ini    Anneal   Accept  NumTemps NumThCyc InitConf  Seed_Random"
                       : "!  T_ini    Anneal   Accept  NumTemps NumThCyc InitConf");
    pcr_record r = out.rec();
    r.f(t_ini, 9, 5).f(anneal, 9, 4).f(accept, 9, 5).is({num_temps, num_therm, initconfig}, 9);
    if (seed != 0) r.i(seed, 13);
    r.end();
    out.line("! NCyclM   Nsolu Num_Ref Nscalef  NAlgor");
    out.rec().is({nconfg, nsolu, nselr_given >= 0 ? nselr_given : nselr, nscalef, nalgor}, 8).end();
    out.line("! ISwap     Var-Real/Imag");
    out.rec().is({iswap, mcompl}, 8).end();
    if (mcompl != 0 && isym(1) == -2) {
        // The reader takes the switch coefficients from one line.
        out.line("! Coefficients for Real/Imag switch");
        pcr_record c = out.rec();
        for (int k = 1; k <= std::clamp(mcompl, 0, static_cast<int>(var_compl.size())); ++k) c.i(var_compl(k), 8);
        c.end();
    }
}

void single_crystal_records(pcr_text& out) {
    out.context = "single-crystal record";
    out.line("! Parameters for Single X-tal calculations");
    out.line("! Lambda   itypd    ipow    Polarp    Polarm  UB_mat");
    const int ub = ub_given(1) ? 1 : 0;
    out.rec()
        .f(r_lambda(1, 1), 8, 4)
        .is({itypdata(1, 1), ipow(1, 1)}, 8)
        .fs({polarp(1), polarm(1)}, 10, 5)
        .i(ub, 5)
        .end();
    if (ub == 0) return;
    out.line("! UB_matrix");
    for (int r = 1; r <= 3; ++r) out.rec().fs({ub_mat(r, 1, 1), ub_mat(r, 2, 1), ub_mat(r, 3, 1)}, 12, 6).end();
}

void linear_restraint_records(pcr_text& out) {
    if (nlinc <= 0) return;
    out.context = "linear restraints";
    out.rec().a("!  Set of ").i(nlinc, 2).a(" linear restraints:").end();
    out.line("!  Identifier, number of coeff., value, sigma / List of coeff & Parameters ");
    for (int k = 1; k <= std::min(nlinc, N_LINC); ++k) {
        out.context = "linear restraint " + i0(k);
        // A target above 10^6 stands for the current value of a refined parameter.
        float obs = val_lin(k);
        if (val_lin(k) > 1000000.0f) {
            const int n = static_cast<int>(std::lround(val_lin(k) - 1000000.0f));
            obs = valx.allocated() && n >= 0 && n <= valx.ubound() ? valx(n) : 0.0f;
        }
        out.rec()
            .a(name_linc(k).view())
            .i(num_coef(k), 3)
            .fs({val_lin(k), sval_lin(k)}, 14, 5)
            .a("  " + condition_word(cond_linc(k)))
            .a("  -> Current Obs/Calc values: ")
            .f(obs, 12, 5)
            .a(" / ")
            .f(val_linc(k), 12, 5)
            .end();
        pcr_record t = out.rec();
        for (int c = 1; c <= std::clamp(num_coef(k), 0, N_LIN_COEF); ++c)
            t.f(lin_coef(c, k), 8, 4).i(lin_para(c, k), 5).x(1);
        t.end();
    }
}

} // namespace

void write_closing(pcr_text& out) {
    limit_records(out);
    switch (icryg) {
    case 2: case -2: monte_carlo_records(out); break;
    case 3: annealing_records(out); break;
    case 4: single_crystal_records(out); break;
    default: break;
    }
    linear_restraint_records(out);
}

pcr_write_stages_type built_pcr_write_stages() {
    pcr_write_stages_type s;
    s.integrated_block = write_integrated_block;
    s.peak_shifts = write_peak_shifts;
    s.size_strain = write_size_strain;
    s.tls = write_tls;
    s.special_reflections = write_special_reflections;
    s.phase_closing = write_phase_closing;
    s.jbt10 = write_jbt10;
    s.rigid_body = write_rigid_body;
    s.modes = write_modes;
    s.closing = write_closing;
    return s;
}

} // namespace read_pcr_mod
