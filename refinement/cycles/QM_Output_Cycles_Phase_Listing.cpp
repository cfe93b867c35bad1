// qm_output_cycles: the listing blocks of a phase in a pattern (see
// QM_Output_Cycles_Phase.h): the profile parameters of a profile pattern
// (the run-time layout of constant-wavelength and energy patterns, the lines
// of time-of-flight patterns, the harmonic Lorentzian sizes and the split
// pseudo-Voigt), the second-wavelength widths and further shape parameters,
// and the scales or domain fractions, extinction and Lambda/2 of an
// integrated-intensity pattern.  Each item is a triple: the value after this
// cycle's update, its shift SY(k) and its standard deviation SZ(k).
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "cycles/QM_Output_Cycles_Phase.h"
#include "cycles/QM_Output_Cycles_Phase_Rows.h"

namespace qm_output_cycles {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;

using detail::listing;
using detail::put;
using detail::put_line;

namespace {

using detail::harmonic_sizes;
using detail::slot_values;

// The six direct cell parameters with the shifts of the metric slots 6..11
// and the standard deviations of the cell: DCV(j), SY(5 + j), DCSM(j, j).
void add_cell_triples(std::vector<float>& v) {
    for (int j = 1; j <= 6; ++j) {
        v.push_back(dcv(j));
        v.push_back(sy(5 + j));
        v.push_back(dcsm(j, j));
    }
}

// The harmonic table of the Lorentzian size of a superspace phase; its
// heading differs by one letter between the run-time layout ("Lorenzian")
// and the time-of-flight lines ("Lorentzian").
void harmonic_table(int n, int iph, const char* heading) {
    put_line(listing, heading);
    put_line(listing, "    Harmonic       Value       Shift       Sigma");
    const int nq = qp::kinfo(iph).nq;
    for (int h = 1; h <= nq; ++h)
        put(listing, "(i12,3f12.5)", h, slot_values(n, iph, {50 + h}, detail::with_shift));
}

// Constant-wavelength and energy patterns: one write with the run-time
// layout; variant B (no strain model) adds the strain group.
void runtime_layout_block(int n, int iph, bool variant_b) {
    std::string f = variant_b
                        ? "(/' => Overall scale factor: ',3F16.9/' => Eta(p-Voigt) or m(Pearson VII): ',3F10.6/"
                        : "(/' => Overall scale factor: ',3F16.9/' => Eta(p-Voigt) or m(Pearson VII): ',3F12.6/";
    f += "' => Overall tem. factor: ',3f12.6/";
    f += "' => Halfwidth parameters: ',/,3(5X,3F12.6,/),";
    f += "' => Cell parameters: ',/,6(4x,3F12.6,/),";
    f += "' => Preferred orientation: ',/,2(5X,3F12.6,/),";
    f += "' => Asymmetry parameters: ',/,4(5X,3F12.6,/),";
    f += "' => X and Y parameters: ',/,2(5X,3F12.6,/),";
    if (variant_b) f += "' => Strain parameters: ',/,3(5x,3F12.6,/),";
    f += "' => Size   parameters (G,L): ',2(/5x,3F12.6) )";
    fmtform = f;

    const auto w = detail::with_shift;
    std::vector<float> v = slot_values(n, iph, {1, 17, 2, 3, 4, 5}, w);
    add_cell_triples(v);
    const std::vector<float> rest = slot_values(n, iph, {12, 13, 14, 35, 36, 37, 15, 16}, w);
    v.insert(v.end(), rest.begin(), rest.end());
    if (variant_b) {
        const std::vector<float> strain = slot_values(n, iph, {18, 19, 20}, w);
        v.insert(v.end(), strain.begin(), strain.end());
    }
    const std::vector<float> size = slot_values(n, iph, {34, 51}, w);
    v.insert(v.end(), size.begin(), size.end());
    put(listing, fmtform.trimmed(), v);

    if (variant_b && harmonic_sizes(iph)) harmonic_table(n, iph, " => Lorenzian size parameter for harmonics");
}

// A text alone on its line, then one line per slot written by line_fmt (blanks and the triple).
void text_and_lines(int n, int iph, const char* text, std::initializer_list<int> slots, const char* line_fmt) {
    put_line(listing, text);
    for (int k : slots) put(listing, line_fmt, slot_values(n, iph, {k}, detail::with_shift));
}

// Time-of-flight patterns: one line per entry.
void tof_lines(int n, int iph, bool variant_b) {
    const auto w = detail::with_shift;
    constexpr const char* five = "(5x,3f12.6)";
    put_line(listing, "");
    put(listing, "(a,3f16.9)", " => Overall scale factor       : ", slot_values(n, iph, {1}, w));
    put(listing, "(a,3f12.6)", " => T.O.F. Extinction parameter: ", slot_values(n, iph, {17}, w));
    put(listing, "(a,3f12.6)", " => Overall temperature  factor: ", slot_values(n, iph, {2}, w));
    text_and_lines(n, iph, " => T.O.F. Gaussian variances Sig-2, Sig-1, Sig-0: ", {3, 4, 5}, five);
    put(listing, "(a,3f12.6)", " => T.O.F. Gaussian variance Sig-Q: ", slot_values(n, iph, {15}, w));
    put(listing, "(a,3f12.5)",
        variant_b ? " => T.O.F. Isotropic Gaussian strain parameter (G-strain):: "
                  : " => T.O.F. Isotropic Gaussian strain parameter (G-strain): ",
        slot_values(n, iph, {16}, w));
    put(listing, "(a,3f12.5)",
        variant_b ? " => T.O.F. Isotropic Gaussian  Size  parameter (G-size)  :: "
                  : " => T.O.F. Isotropic Gaussian  Size  parameter (G-size)  : ",
        slot_values(n, iph, {34}, w));
    if (variant_b && harmonic_sizes(iph)) {
        harmonic_table(n, iph, " => Lorentzian size parameter for harmonics");
    } else {
        put(listing, "(a,3f12.5)",
            variant_b ? " => T.O.F. Anisotropic Lorentzian  Size  parameter (Ani-LorSize)  :: "
                      : " => T.O.F. Anisotropic Lorentzian  Size  parameter (Ani-LorSize): ",
            slot_values(n, iph, {51}, w));
    }
    text_and_lines(n, iph, " => T.O.F. Lorentzian FWHM Gam-2, Gam-1, Gam-0: ", {46, 47, 48}, five);
    text_and_lines(n, iph, " => T.O.F. Isotropic Lorentzian strain and size parameters (LStr,LSiz): ", {49, 50}, five);
    const int istr = qp::istr(iph);
    if (variant_b || istr == 3 || (istr == 1 && qp::ismo(iph) == 0))
        text_and_lines(n, iph, " => Model-dependent Strain parameters s2,s1,s0: ", {18, 19, 20}, five);
    put_line(listing, " => Direct cell parameters: ");
    for (int j = 1; j <= 6; ++j) put(listing, "(4x,3f12.6)", dcv(j), sy(5 + j), dcsm(j, j));
    text_and_lines(n, iph, " => Preferred orientation parameters: ", {12, 13}, five);
    text_and_lines(n, iph,
                   qp::npro(iph, n) == 7 ? " => T.O.F. Peak shape parameters for TOF_pV (unused): "
                                         : " => T.O.F. Peak shape parameter a0,b0,a1,b1/kappa: ",
                   {14, 35, 36, 37}, "(4x,3f12.6)");
}

} // namespace

void profile_parameters_listing(int n, int iph, cycle_state_type& st) {
    const bool strain_model = qp::istr(iph) != 0;
    if (!strain_model && !(st.print && !qi::cry_pat(n))) return;
    const bool variant_b = !strain_model;
    if (qp::ixunit(n) == 1)
        tof_lines(n, iph, variant_b);
    else
        runtime_layout_block(n, iph, variant_b);
    if (!strain_model && qp::npro(iph, n) == 11)
        put(listing, "(' => SPLIT PV PARAMS. (UR,VR,WR,ET0R,XR): ',5(/5X,3F12.6))",
            slot_values(n, iph, {46, 47, 48, 49, 50}, detail::with_shift));
}

void second_wavelength_shape_listing(int n, int iph, cycle_state_type& st) {
    if (!st.print || qi::cry_pat(n)) return;
    const auto w = detail::with_shift;
    if (qp::iuvw(n) == 1) text_and_lines(n, iph, " => U,V,W for Lambda(2): ", {43, 44, 45}, "(5x,3f8.5)");
    const int npro = qp::npro(iph, n);
    if (npro == 4 || npro > 6) {
        const char* text = qp::ixunit(n) == 1 ? " => Absorption parameters: "
                           : npro == 7        ? " => Further shape parameters (S_L and D_L): "
                                              : " => Further shape parameters : ";
        put_line(listing, text);
        for (int k : {41, 42}) put(listing, "(5x,3f10.6)", slot_values(n, iph, {k}, w));
    }
}

void integrated_parameters_listing(int n, int iph, cycle_state_type& st) {
    if (!st.print || !qi::cry_pat(n)) return;
    const auto w = detail::with_shift;
    // A heading after an empty line, its lines of 5 blanks and a triple, an empty line.
    auto group = [&](const char* heading, const std::vector<int>& slots) {
        put_line(listing, "");
        put_line(listing, heading);
        for (int k : slots) put(listing, "(5x,3f16.6)", slot_values(n, iph, {k}, w));
        put_line(listing, "");
    };
    const int nd = qp::n_domains(iph);
    if (nd > 0) {
        detail::domain_fractions(n, iph);
        put_line(listing, "");
        put(listing, "(a,3f16.6)", " => Scale factor : ", slot_values(n, iph, {1}, w));
        const auto& g = detail::scale_groups;
        group(" => Domain Fractions ( 1: 5): ", {2, 3, 4, 5, 12});
        if (nd > 6) group(" => Domain Fractions ( 6:11): ", g[1]);
        if (nd > 12) group(" => Domain Fractions (12:17): ", g[2]);
        if (nd > 18) group(" => Domain Fractions (18:23): ", g[3]);
        put(listing, "(a,i2,a,2f16.6)", " => Domain Fraction  ( ", nd, "): ", x_dom(nd), sx_dom(nd));
        put_line(listing, "");
    } else {
        const int ns = qp::num_scale(iph, n);
        for (int gi = 0; gi < 6; ++gi) {
            if (gi > 0 && ns <= 6 * gi) break;
            group(detail::scale_headings[gi], detail::scale_groups[gi]);
        }
    }
    group(" => Extinction Parameters: ", {13, 14, 15, 16, 17, 18, 19});
    if (qp::ixunit(n) != 10) {
        put_line(listing, "");
        put_line(listing, " => Lambda/2 param: ");
        put(listing, "(6x,3f16.6)", slot_values(n, iph, {35}, w));
        put_line(listing, "");
    }
}

} // namespace qm_output_cycles
