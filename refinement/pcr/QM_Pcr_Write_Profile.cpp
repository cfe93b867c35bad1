// read_pcr_mod, the writing side: the profile records of a phase in every
// pattern it contributes to.  The block of a profile pattern (scale, shape
// and strain, widths; time-of-flight widths with the instrumental values of
// the resolution file; cell; preferred orientation and asymmetry; phase
// zero shifts; multi-axial preferred orientation), the second-wavelength
// widths and the additional shape, asymmetry or absorption record of both
// kinds of block; the groups of later builds (integrated-intensity block,
// peak shifts, size and strain, TLS, special reflections) through their
// stages.
#include <cmath>
#include <cstdlib>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "peaks/QM_Irf.h"
#include "pcr/QM_Pcr_Sections.h"
#include "pcr/QM_Pcr_Write_Blocks.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace qi = quelmark_inout;
namespace ir = instrumental_resolution;
using namespace quelmark_params;

namespace {

// The value and the file's code of slot k of phase i in pattern j.
struct slots {
    // Only the two indices are held. v and c look up the model at each call, so an object of this
    // type can be passed around cheaply and does not keep old values.
    int i, j;
    float v(int k) const { return par(i, k, j); }
    float c(int k) const { return phase_code(i, k, j); }
};

// Str1 to Str3 (slots 18 to 20) are written where the phase's strain form
// uses them, else as zeros; LorSiz (slot 51) where the size model uses it.
bool strains_used(int i) { return istr(i) == 0 || istr(i) == 3 || (istr(i) == 1 && ismo(i) == 0); }
// The size models -9 to -2 and those from 15 upwards fall outside both ranges and get zeros; -10
// and below use the slot again.
bool lorentzian_size_used(int i) { return (isi(i) >= -1 && isi(i) <= 14) || isi(i) <= -10; }

// This binds the phase and pattern of s to phase_slot_lines, so that a call needs to give just the
// slot list and the two formats, first for the values and then for the codes.
void values_and_codes(pcr_text& out, const slots& s, std::initializer_list<int> ks, int w, int d, int w_codes,
                      int d_codes) {
    phase_slot_lines(out, s.i, s.j, std::vector<int>(ks), w, d, w_codes, d_codes);
}

// The strain and Lorentzian arguments arrive already set to zero where the model does not use
// them, so they must be printed from the arguments and not from slots 18 to 20 and 51.
void constant_wavelength_widths(pcr_text& out, const slots& s, float str_v[3], float str_c[3], float lor_v,
                                float lor_c) {
    const int i = s.i;
    out.line("!  Scale          Shape1      Bov      Str1      Str2      Str3   Strain-Model");
    // The slots follow the columns of the title and not their numbers: 17 stands before 2. The
    // model number ends the line of values and has no code beneath it.
    out.rec()
        .g(s.v(1), 14, 7).fs({s.v(17), s.v(2), str_v[0], str_v[1], str_v[2]}, 10, 5).i(ismo(i), 8)
        .slash()
        .f(s.c(1), 14, 5).fs({s.c(17), s.c(2), str_c[0], str_c[1], str_c[2]}, 10, 3)
        .end();
    out.line("!       U            V            W             X            Y         GauSiz      LorSiz    Size-Model");
    out.rec()
        .fs({s.v(3), s.v(4), s.v(5), s.v(15), s.v(16), s.v(34), lor_v}, 13, 6).i(isi(i), 8)
        .slash()
        .fs({s.c(3), s.c(4), s.c(5), s.c(15), s.c(16), s.c(34), lor_c}, 13, 2)
        .end();
    // Profile 11 needs a second set of widths, kept in slots 46 to 50. The time-of-flight block
    // writes the same slots for its Gamma terms, whatever the profile number.
    if (npro(i, s.j) == 11) {
        out.line("!       Ur           Vr           Wr           Etar0        Xr");
        values_and_codes(out, s, {46, 47, 48, 49, 50}, 13, 6, 13, 2);
    }
}

void time_of_flight_widths(pcr_text& out, const slots& s, float str_v[3], float str_c[3], float lor_v, float lor_c) {
    const int i = s.i, j = s.j;
    out.line("!  Scale          Extinc       Bov      Str1      Str2      Str3    Strain-Mode");
    out.rec()
        .g(s.v(1), 14, 7).fs({s.v(17), s.v(2), str_v[0], str_v[1], str_v[2]}, 10, 4).i(ismo(i), 10)
        .slash()
        .f(s.c(1), 14, 5).fs({s.c(17), s.c(2), str_c[0], str_c[1], str_c[2]}, 10, 2)
        .end();
    // Profile 10 changes the name of the fourth column alone; the number under it comes from slot
    // 15 in both cases.
    out.line(npro(i, j) == 10
                 ? "!      Sigma-2       Sigma-1       Sigma-0          Xt     Iso-GStrain     Iso-GSize     Ani-LSize   Size-Model"
                 : "!      Sigma-2       Sigma-1       Sigma-0       Sigma-Q   Iso-GStrain     Iso-GSize     Ani-LSize   Size-Model");
    // With a resolution file the slots hold shifts from the instrumental values. The sums go on a
    // line starting with "!" for information, and the record below keeps the bare shifts: an
    // instrumental 100 with a shift of 2.5 shows 102.5 here and 2.5 there. Writing the sums into
    // the record itself would add the instrumental part again when they are next combined.
    if (ireso(j) != 0) {
        if (ir::sigam_g(j))
            out.line("!  Instrumental Sigma interpolated from list in IRF file (Only sample contribution is refined)");
        else
            out.rec()
                .a("!").f(sig2_i(j) + s.v(3), 13, 4)
                .fs({sig1_i(j) + s.v(4), sig0_i(j) + s.v(5), sigq_i(j) + s.v(15)}, 14, 4)
                .a(ireso(j) == 7 ? "                         <- Instr. par. + shifts. Only shifts are refined"
                                 : "             <- Instr. par. + shifts. Only shifts are refined")
                .end();
    }
    out.rec()
        .fs({s.v(3), s.v(4), s.v(5), s.v(15), s.v(16), s.v(34), lor_v}, 14, 4).i(isi(i), 8)
        .slash()
        .fs({s.c(3), s.c(4), s.c(5), s.c(15), s.c(16), s.c(34), lor_c}, 14, 2)
        .end();
    out.line("!      Gamma-2       Gamma-1       Gamma-0   Iso-LorStrain   Iso-LorSize");
    // The same scheme as for Sigma, for the three Gamma terms in slots 46 to 48. Slots 49 and 50
    // have no instrumental part and are absent from the sums.
    if (ireso(j) != 0) {
        if (ir::sigam_g(j))
            out.line("!  Instrumental Gamma interpolated from list in IRF file (Only sample contribution is refined)");
        else
            out.rec()
                .a("!").f(gamma2_i(j) + s.v(46), 13, 4)
                .fs({gamma1_i(j) + s.v(47), gamma0_i(j) + s.v(48)}, 14, 4)
                .a("                           <- Instr. par. + shifts. Only shifts are refined")
                .end();
    }
    values_and_codes(out, s, {46, 47, 48, 49, 50}, 14, 4, 14, 2);
}

void asymmetry_records(pcr_text& out, const slots& s) {
    const int i = s.i, j = s.j;
    const int npr = npro(i, j);
    out.context = "preferred-orientation and asymmetry record of phase " + i0(i);
    // Patterns other than time-of-flight are finished inside this branch; the alpha and beta
    // records below apply to ixunit 1.
    if (ixunit(j) != 1) {
        if (npr == 7) {
            out.line("!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4      S_L      D_L");
            // Profile 7 carries S_L and D_L, slots 41 and 42, on this record. That is why
            // second_wavelength_and_shape writes no record of its own for this profile outside
            // time-of-flight.
            values_and_codes(out, s, {12, 13, 14, 35, 36, 37, 41, 42}, 9, 5, 9, 2);
        } else {
            out.line("!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4  ");
            values_and_codes(out, s, {12, 13, 14, 35, 36, 37}, 9, 5, 9, 2);
        }
        return;
    }
    // alphaQ and betaQ in the slots the reader gives them (moved beside hkl shifts).
    const bool hkl_shifts = jsol(i) == 1;
    // The two slots depend on Jsol, so they are asked for by function and must not be replaced by
    // fixed numbers; the sums and the record below have to use the same pair.
    const int aq = tof_alphaq_slot(hkl_shifts), bq = tof_betaq_slot(hkl_shifts);
    // The title varies with the profile, but the record below has the same eight columns for all
    // of them.
    out.line(npr == 13  ? "!      Pref1      Pref2        alph0       beta0       alph1       Kappa"
             : npr == 7 ? "!      Pref1      Pref2        <Not yet used parameters for TOF Voigt>"
                        : "!      Pref1      Pref2        alph0       beta0       alph1       beta1       alphQ       betaQ");
    // The instrumental partner of a slot depends on the profile: slots 36 and 37 go with beta1 and
    // betaq for profile 7, and with alfa1 and beta1 for the others. Pairing them differently would
    // show wrong sums, though the record itself would be unaffected.
    if (ireso(j) != 0) {
        if (ir::alfbet_g(j))
            out.line("!  Instrumental alpha & beta interpolated from list in IRF file (Only shifts can be refined)");
        else if (npr == 7)
            out.rec()
                .a("!  Instr. par. + shifts:")
                .fs({alfa0_i(j) + s.v(14), beta0_i(j) + s.v(35), beta1_i(j) + s.v(36), betaq_i(j) + s.v(37)}, 12, 6)
                .a(" <- Only shifts are refined")
                .end();
        else
            out.rec()
                .a("!  Instr. par. + shifts:")
                .fs({alfa0_i(j) + s.v(14), beta0_i(j) + s.v(35), alfa1_i(j) + s.v(36), beta1_i(j) + s.v(37),
                     alfaq_i(j) + s.v(aq), betaq_i(j) + s.v(bq)},
                    12, 6)
                .a(" <- Only shifts are refined")
                .end();
    }
    // One record object produces two lines, with the eight codes directly below the eight values,
    // since both use a width of 12.
    pcr_record r = out.rec();
    const int list[8] = {12, 13, 14, 35, 36, 37, aq, bq};
    for (int k : list) r.f(s.v(k), 12, 6);
    r.slash();
    for (int k : list) r.f(s.c(k), 12, 2);
    r.end();
    // Profile 10 has four further terms in slots 60 to 63, again with a line of sums before them
    // when a resolution file is in use.
    if (npr == 10) {
        out.line("!     alph0t      beta0t      alph1t      beta1t");
        if (ireso(j) != 0)
            out.rec()
                .a("!  Instr. par. + shifts:")
                .fs({alfa0t_i(j) + s.v(60), beta0t_i(j) + s.v(61), alfa1t_i(j) + s.v(62), beta1t_i(j) + s.v(63)}, 12, 6)
                .a(" <- Only shifts are refined")
                .end();
        values_and_codes(out, s, {60, 61, 62, 63}, 12, 6, 12, 2);
    }
}

void phase_shifts_and_axes(pcr_text& out, const slots& s) {
    const int i = s.i, j = s.j;
    // The three shifts in slots 95 to 97 appear if ph_shift is nonzero for this pattern, the same
    // number that the control line shows under Ph_Shift.
    if (ph_shift(i, j) != 0) {
        out.line("!      Zero_ph      SyCos_ph      SySin_ph ");
        out.rec().fs({s.v(95), s.v(96), s.v(97)}, 14, 6).end();
        out.rec().fs({s.c(95), s.c(96), s.c(97)}, 14, 6).end();
    }
    // The reader takes the multi-axial records for Nor 2 and 3 only.
    if (nori(j) != 2 && nori(j) != 3) return;
    // Nor 3 differs from Nor 2 by the number of integration steps beside the number of axes; the
    // axis records that follow are the same for both.
    if (nori(j) == 2) {
        out.line("!  March-Dollase multi-axial model for preferred orientation (naxes)");
        out.rec().i(naxes(i, j), 6).end();
    } else {
        out.line("!  March-Dollase-Wright multi-axial model for preferred orientation (naxes, N_Int_steps)");
        out.rec().is({naxes(i, j), norstp(i, j)}, 6).end();
    }
    out.line("!    Pref-hkl           MD-r   Code(MD-r)    Fraction  Code(Fract.)");
    // Axis ax takes three numbers from pref, in steps of four, and two slots: axis 1 uses pref 1
    // to 3 and slots 85 and 86, axis 5 uses pref 17 to 19 and slots 93 and 94. The cap at five
    // matters, because a sixth axis would run into slots 95 and 96, which hold the phase shifts. A
    // negative count writes no axis.
    for (int ax = 1; ax <= std::min(std::max(naxes(i, j), 0), 5); ++ax)
        out.rec()
            .fs({pref(i, 4 * ax - 3, j), pref(i, 4 * ax - 2, j), pref(i, 4 * ax - 1, j)}, 6, 2)
            .f(s.v(83 + 2 * ax), 12, 4).f(s.c(83 + 2 * ax), 9, 3)
            .f(s.v(84 + 2 * ax), 12, 4).f(s.c(84 + 2 * ax), 9, 3)
            .end();
}

void second_wavelength_and_shape(pcr_text& out, const slots& s) {
    const int i = s.i, j = s.j;
    if (iuvw(j) == 1) {
        out.line("!Additional U,V,W parameters for Lambda2");
        out.rec()
            .fs({s.v(43), s.v(44), s.v(45)}, 11, 6).a("   <--  U2,V2,W2 for lambda(2) ")
            .slash()
            .fs({s.c(43), s.c(44), s.c(45)}, 11, 6)
            .end();
    }
    // The record of slots 41 and 42 stands where the reader takes it.
    const int p = npro(i, j);
    // The record is due for profile 4, for those above 7 and for any time-of-flight pattern. A
    // constant-wavelength pattern with profile 5 ends here without it.
    if (!(p == 4 || p > 7 || ixunit(j) == 1)) return;
    // The same two slots serve two purposes. With a negative job type and profile 9 they are
    // written as absorption parameters; with a positive one they are shape parameters. A
    // time-of-flight pattern with profile 5 stays with the shape form whatever the sign.
    const bool absorption = jobtyp(j) < 0 && (p == 4 || p == 7 || p >= 8);
    if (absorption) {
        out.line("!Absorption correction parameters");
        out.rec().f(s.v(41), 10, 5).f(s.c(41), 8, 2).f(s.v(42), 10, 5).f(s.c(42), 8, 2)
            .a("            ABS: ABSCOR1  ABSCOR2").end();
        return;
    }
    out.line(p == 12 ? "!Additional asymmetry parameters (S_L, D_L)" : "!Additional shape parameters");
    // Here each value is followed by its code on the same line, unlike the records that put the
    // codes on a line below.
    out.rec().g(s.v(41), 14, 7).f(s.c(41), 8, 2).g(s.v(42), 14, 7).f(s.c(42), 8, 2)
        .a("            Shape: Shp1 CShp1 & Shp2 CShp2").end();
}

} // namespace

// The code shown in the file is rebuilt from the stored pair in apar and lpar. slots::c,
// phase_slot_lines and the cell record all come through here, so a change affects the codes of all
// these records.
float phase_code(int iph, int k, int ipat) { return file_code(apar(iph, k, ipat), lpar(iph, k, ipat)); }

// The order of the list is the order of the columns, and the slots need not be consecutive.
// Callers give values and codes the same width, so that each code stands under its value; just the
// number of decimals differs.
void phase_slot_lines(pcr_text& out, int iph, int ipat, const std::vector<int>& slots, int w, int d, int wc, int dc) {
    pcr_record r = out.rec();
    for (int k : slots) r.f(par(iph, k, ipat), w, d);
    r.slash();
    for (int k : slots) r.f(phase_code(iph, k, ipat), wc, dc);
    r.end();
}

void write_cell_record(pcr_text& out, int iph, int ipat) {
    out.context = "cell of phase " + i0(iph) + " in pattern " + i0(ipat);
    out.rec().a("!     a          b         c        alpha").a("      beta       gamma      # Cell Info").end();
    pcr_record r = out.rec();
    // The values come from savec, numbered 1 to 6, while the codes come from slots 6 to 11 of the
    // phase: a pairs with slot 6 and gamma with slot 11. The two loops therefore run over
    // different ranges, and the equal width of 11 lines them up.
    for (int k = 1; k <= 6; ++k) r.f(savec(iph, k, ipat), 11, 6);
    r.x(3).t(cel_info(iph).view()).slash();
    for (int k = 6; k <= 11; ++k) r.f(phase_code(iph, k, ipat), 11, 5);
    r.end();
}

// For a profile pattern the widths, the cell, the asymmetry record and the shifts must follow in
// this order. The records after the branch are common to both kinds of block.
void write_profile(pcr_text& out, int iph) {
    for (int j = 1; j <= n_patt; ++j) {
        if (jcontr(iph, j) == 0) continue;
        const slots s{iph, j};
        out.context = "profile block of phase " + i0(iph) + " in pattern " + i0(j);
        if (qi::cry_pat(j) || icryg == 4) {
            pcr_write_stages.integrated_block(out, iph, j); // present: missing_records refused the file otherwise
        } else {
            out.rec().a("!-------> Profile Parameters for Pattern # ").i(j, 3).a("  ----> Phase # ").i(iph, 3).end();
            // The arrays are declared inside the loop and start at zero for each pattern. When the
            // strain form does not use them, both the values and the codes are written as zeros,
            // so no leftover code reaches the file.
            float str_v[3] = {}, str_c[3] = {};
            if (strains_used(iph))
                for (int k = 0; k < 3; ++k) {
                    str_v[k] = s.v(18 + k);
                    str_c[k] = s.c(18 + k);
                }
            const bool lor = lorentzian_size_used(iph);
            // The Lorentzian size is blanked in the same way, value and code together, before
            // either width writer sees it.
            if (ixunit(j) == 1)
                time_of_flight_widths(out, s, str_v, str_c, lor ? s.v(51) : 0.0f, lor ? s.c(51) : 0.0f);
            else
                constant_wavelength_widths(out, s, str_v, str_c, lor ? s.v(51) : 0.0f, lor ? s.c(51) : 0.0f);
            write_cell_record(out, iph, j);
            asymmetry_records(out, s);
            phase_shifts_and_axes(out, s);
        }
        second_wavelength_and_shape(out, s);
        // The list fixes the order of the optional groups in the file. It holds pointers so that
        // the stages are not copied, and an empty stage is skipped.
        for (const auto* stage : {&pcr_write_stages.peak_shifts, &pcr_write_stages.size_strain, &pcr_write_stages.tls,
                                  &pcr_write_stages.special_reflections})
            if (*stage) (*stage)(out, iph, j);
    }
}

} // namespace read_pcr_mod
