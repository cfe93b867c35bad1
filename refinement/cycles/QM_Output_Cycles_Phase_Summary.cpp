// qm_output_cycles: the summary sections of a phase in a pattern (see
// QM_Output_Cycles_Phase.h), written in the final call: the compact profile
// summary of a profile pattern (constant wavelength or time of flight) with
// its run-parameter record, the overall parameters of an integrated-intensity
// pattern (scales or domain fractions, extinction), the second-wavelength
// widths and additional shape parameters, and the phase-dependent shift
// parameters (listing and summary).  Each value is followed by its
// standard deviation SZ(k); the listing lines of the shifts also by SY(k).
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "cycles/QM_Output_Cycles_Phase.h"
#include "cycles/QM_Output_Cycles_Phase_Rows.h"
#include "cycles/QM_Output_Cycles_Rpa.h"

namespace qm_output_cycles {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;

using detail::harmonic_sizes;
using detail::listing;
using detail::put;
using detail::put_line;
using detail::slot_values;
using detail::summary;

// ---- helpers shared with the listing ------------------------------------------------------

namespace detail {

// The slot order is kept and the numbers of each slot stay together: slots {3, 4} with sigma_only
// give par(iph, 3, n), SZ(3), par(iph, 4, n), SZ(4), and with_shift puts SY(k) between the two of
// each slot. The formats of the callers rely on this order. An empty list gives an empty vector.
std::vector<float> slot_values(int n, int iph, const std::vector<int>& slots, row_kind kind) {
    std::vector<float> v;
    v.reserve(slots.size() * 3);
    for (int k : slots) {
        v.push_back(qp::par(iph, k, n));
        if (kind == with_shift) v.push_back(sy(k));
        v.push_back(sz(k));
    }
    return v;
}

// Lets callers write a braced list such as {3, 4, 5}. The explicit vector is what selects the
// overload above; handing on the initializer_list itself would pick this function again and
// recurse without end.
std::vector<float> slot_values(int n, int iph, std::initializer_list<int> slots, row_kind kind) {
    return slot_values(n, iph, std::vector<int>(slots), kind);
}

// Two loops instead of one, so that all values come before the first deviation: slots {1, 2, 3}
// give three values and then three sigmas, unlike the alternating order of slot_values.
std::vector<float> values_then_sigmas(int n, int iph, const std::vector<int>& slots) {
    std::vector<float> v;
    v.reserve(2 * slots.size());
    for (int k : slots) v.push_back(qp::par(iph, k, n));
    for (int k : slots) v.push_back(sz(k));
    return v;
}

// The order of the tests matters: kinfo(iph) is read only for a phase that sup_spc reports as
// superspace.
bool harmonic_sizes(int iph) { return qp::sup_spc(iph) && qp::kinfo(iph).nq > 1 && qp::isi(iph) == 8; }

// The slots of successive scales are not contiguous: scale 6 is in slot 12, scale 7 in slot 20,
// slot 35 is passed over and scale 25 is in slot 98. The place in the table gives the scale
// number, 6 * g + p + 1 for place p of group g, both from 0: slot 36 is place 3 of group 3, hence
// scale 22. The headings below must keep the same group order.
const std::array<std::vector<int>, 6> scale_groups = {
    std::vector<int>{1, 2, 3, 4, 5, 12},     std::vector<int>{20, 21, 22, 23, 24, 25},
    std::vector<int>{26, 27, 28, 29, 30, 31}, std::vector<int>{32, 33, 34, 36, 37, 38},
    std::vector<int>{98, 99, 100, 101, 102, 103}, std::vector<int>{104, 105, 106, 107, 108, 109},
};
const std::array<const char*, 6> scale_headings = {
    " => Scale factors ( 1: 6): ", " => Scale factors ( 7:12): ", " => Scale factors (13:18): ",
    " => Scale factors (19:24): ", " => Scale factors (25:30): ", " => Scale factors (31:36): ",
};

// The slots are the first four rows of scale_groups without slot 1, which holds the common scale
// factor, so the two tables must change together. All 23 elements are filled whatever the number
// of domains. The count must lie between 1 and 24, the bounds of X_DOM, as the last fraction is
// stored at that index.
void domain_fractions(int n, int iph) {
    constexpr int slots[23] = {2, 3, 4, 5, 12, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38};
    for (int i = 1; i <= 23; ++i) {
        x_dom(i) = qp::par(iph, slots[i - 1], n);
        sx_dom(i) = sz(slots[i - 1]);
    }
    const int nd = qp::n_domains(iph);
    float sum = 0.0f, var = 0.0f;
    for (int i = 1; i < nd; ++i) {
        sum += x_dom(i);
        var += sx_dom(i) * sx_dom(i);
    }
    // Overwrites what the loop above copied from the slot, so the fractions always add up to 1.
    // With three domains, 0.5 and 0.2 leave 0.3, and deviations of 0.03 and 0.04 give 0.05. A
    // single domain gets the fraction 1 with deviation 0, as the sums stay empty.
    x_dom(nd) = 1.0f - sum;
    sx_dom(nd) = std::sqrt(var);
}

} // namespace detail

// ---- the profile summary -------------------------------------------------------------------

namespace {

constexpr auto sig = detail::sigma_only;

// Constant wavelength: one write with the run-time layout, the strain group
// only without a strain model; then the harmonics and the split pseudo-Voigt.
void compact_block(int n, int iph) {
    // This flag governs both the strain lines of the format and slots 18 to 20 of the list. The
    // two must agree, or every number after the asymmetry and X, Y lines would move under a wrong
    // label: the layout takes 16 pairs without the strain group and 19 with it.
    const bool strain_group = qp::istr(iph) == 0;
    std::string f = "(' => overall scale factor : ',2g14.7/,' => Eta(p-v) or m(p-vii) : ',2F10.5/,";
    f += "' => Overall tem. factor  : ',2F10.5/,";
    f += "' => Halfwidth parameters : ',2F10.5/2(27X,2F10.5,/),";
    f += "' => Preferred orientation: ',2F10.5/27X,2F10.5/,";
    f += "' => Asymmetry parameters : ',2F10.5/3(27X,2F10.5,/),";
    f += "' => X and y parameters   : ',2F10.5/27X,2F10.5/,";
    if (strain_group) f += "' => Strain parameters    : ',2F10.5/2(27X,2F10.5,/),";
    f += "' => Size parameters (G,L): ',2F10.5/27X,2F10.5)";
    fmtform = f;
    std::vector<int> slots = {1, 17, 2, 3, 4, 5, 12, 13, 14, 35, 36, 37, 15, 16};
    // The strain slots go in before 34 and 51 because the size line closes the layout.
    if (strain_group) slots.insert(slots.end(), {18, 19, 20});
    slots.insert(slots.end(), {34, 51});
    put(summary, fmtform.trimmed(), slot_values(n, iph, slots, sig));
}

void harmonics_block(int n, int iph, const char* heading) {
    put(summary, "(a/a)", heading, "    Harmonic       Value       Sigma");
    const int nq = qp::kinfo(iph).nq;
    // Harmonic h is kept in slot 50 + h, so three sets of q-coefficients print slots 51, 52 and
    // 53. The first is the slot that otherwise holds the single Lorentzian size.
    for (int h = 1; h <= nq; ++h) put(summary, "(i12,2f12.5)", h, slot_values(n, iph, {50 + h}, sig));
}

void split_pv_block(int n, int iph) {
    fmtform = "(' => Split PV parameters (Ur,Vr,Wr,ETAr0,Xr): ',5(/27X,2F10.5) )";
    put(summary, fmtform.trimmed(), slot_values(n, iph, {46, 47, 48, 49, 50}, sig));
}

void tof_summary(int n, int iph) {
    const int istr = qp::istr(iph);
    put(summary, "(/a,2f16.9)", " => Overall scale factor       : ", slot_values(n, iph, {1}, sig));
    put(summary, "(a,2f12.6)", " => T.O.F. Extinction parameter: ", slot_values(n, iph, {17}, sig));
    put(summary, "(a,2f12.6)", " => Overall temperature  factor: ", slot_values(n, iph, {2}, sig));
    put(summary, "(a/3(5x,2f12.6/))", " => T.O.F. Gaussian variances Sig-2, Sig-1, Sig-0: ",
        slot_values(n, iph, {3, 4, 5}, sig));
    put(summary, "(a,2f12.6)", " => T.O.F. Gaussian variance Sig-Q: ", slot_values(n, iph, {15}, sig));
    put(summary, "(a,2f12.5)", " => T.O.F. Isotropic Gaussian Strain parameter (G-strain): ",
        slot_values(n, iph, {16}, sig));
    put(summary, "(a,2f12.5)", " => T.O.F. Isotropic Gaussian Size   parameter (G-size)  : ",
        slot_values(n, iph, {34}, sig));
    // Here the harmonics take the place of the single size line, whereas compact_block always
    // prints slot 51 and the harmonics follow it.
    if (istr == 0 && harmonic_sizes(iph))
        harmonics_block(n, iph, " => Lorenzian size parameter for harmonics");
    else
        put(summary, "(a,2f12.5)", " => T.O.F. Anisotropic Lorentzian  Size  parameter (Ani-LorSize): ",
            slot_values(n, iph, {51}, sig));
    put(summary, "(a/3(5x,2f12.6/))", " => T.O.F. Lorentzian FWHM Gam-2, Gam-1, Gam-0: ",
        slot_values(n, iph, {46, 47, 48}, sig));
    put(summary, "(a/2(5x,2f12.6/))", " => T.O.F. Lorentzian strain and size parameters (LStr,LSiz): ",
        slot_values(n, iph, {49, 50}, sig));
    // This local hides the namespace array CELL. DCV and DCSM are only read here, so they must
    // already hold the cell of this phase; the diagonal element i, i goes beside cell parameter i.
    std::vector<float> cell;
    for (int i = 1; i <= 6; ++i) {
        cell.push_back(dcv(i));
        cell.push_back(dcsm(i, i));
    }
    put(summary, "(a/6(4x,2f12.6/))", " => Direct cell parameters: ", cell);
    put(summary, "(a/2(5x,2f12.6/))", " => Preferred orientation parameters: ", slot_values(n, iph, {12, 13}, sig));
    // Slots 18 to 20 are written for a strain model here, for istr 3, or for istr 1 with ismo 0;
    // compact_block prints the same slots when istr is 0.
    if (istr != 0 && (istr == 3 || (istr == 1 && qp::ismo(iph) == 0)))
        put(summary, "(a/3(5x,2f12.6/))", " => Model-dependent Strain parameters s2,s1,s0: ",
            slot_values(n, iph, {18, 19, 20}, sig));
    const int npro = qp::npro(iph, n);
    if (npro == 9) {
        put(summary, "(a/6(4x,3f12.6/))", " => T.O.F. Peak shape parameter alpha0,beta0,beta1,alphaQ,betaQ: ",
            slot_values(n, iph, {14, 35, 36, 37, 38, 39}, sig));
    } else if (npro == 7) {
        put(summary, "(a/4(4x,3f12.6/))", " => T.O.F. Peak shape parameter for TOF_pV (unused): ",
            slot_values(n, iph, {14, 35, 36, 37}, sig));
    } else {
        put(summary, "(a/4(4x,2f12.6/))", " => T.O.F. Peak shape parameter a0,b0,a1,b1/kappa,a: ",
            slot_values(n, iph, {14, 35, 36, 37}, sig));
        if (istr == 0 && npro == 11) split_pv_block(n, iph);
    }
}

} // namespace

void phase_profile_summary(int n, int iph, cycle_state_type& st) {
    // Integrated-intensity patterns leave here; integrated_overall_summary has the opposite test
    // on cry_pat, so a pattern gets one of the two summaries.
    if (!st.final_call || qi::cry_pat(n)) return;
    if (qp::ixunit(n) == 1) {
        tof_summary(n, iph);
    } else {
        compact_block(n, iph);
        if (qp::istr(iph) == 0) {
            if (harmonic_sizes(iph)) harmonics_block(n, iph, " => Lorentzian size parameter for harmonics");
            if (qp::npro(iph, n) == 11) split_pv_block(n, iph);
        }
    }
    // The record is skipped unless its unit is already open, as nothing here opens it. SZ is
    // handed over so that the file gets the same deviations as the summary.
    if (qp::jcil > 0 && krsl_text_records::unit_opened(rpa_unit)) rpa_profile_record(iph, n, sz);
}

// ---- the overall parameters of an integrated-intensity pattern -----------------------------------

void integrated_overall_summary(int n, int iph, cycle_state_type& st) {
    if (!st.final_call || !qi::cry_pat(n)) return;
    put(summary, "(/a//)", " ==> OVERALL PARAMETERS:");
    const int nd = qp::n_domains(iph);
    if (nd == 0) {
        const int ns = qp::num_scale(iph, n);
        for (int g = 0; g < 6; ++g) {
            // Group 0 is printed whatever the count, and a later group as soon as one of its
            // scales is in use: 6 scales give one group, 7 give two, 13 give three. A started
            // group is printed with all six slots.
            if (g > 0 && ns <= 6 * g) break;
            // Each line is the text "     " (five blanks), a value and its sigma.
            put(summary, "(/a/6(5x,2f16.6/))", detail::scale_headings[g], slot_values(n, iph, detail::scale_groups[g], sig));
        }
    } else {
        // With domains, slots 2 and up hold fractions and only slot 1 is a scale. X_DOM and SX_DOM
        // are read as they stand, so they must have been filled for this phase and pattern
        // beforehand, as domain_fractions does.
        put(summary, "(/a,2f16.6/)", " => Scale factor           : ", slot_values(n, iph, {1}, sig));
        for (int i = 1; i <= nd; ++i)
            put(summary, "(a,i2,a,2f16.6)", " => Domain fraction ( ", i, "):  ", x_dom(i), sx_dom(i));
    }
    put(summary, "(/a/7(5x,2f16.6/))", " => Extinction parameters: ", slot_values(n, iph, {13, 14, 15, 16, 17, 18, 19}, sig));
}

// ---- second wavelength, additional shape and phase-dependent shifts ----------------------------

void shape_and_shift_summary(int n, int iph, cycle_state_type& st) {
    if (st.final_call && !qi::cry_pat(n)) {
        if (qp::iuvw(n) == 1)
            put(summary, "(a/3(27x,2f10.5/)/)", " => U,V,W for Lambda(2)  : ", slot_values(n, iph, {43, 44, 45}, sig));
        const int npro = qp::npro(iph, n);
        if (npro == 4 || npro >= 7)
            put(summary, "(/a/2(27x,2e14.6/)/)",
                qp::ixunit(n) == 1 ? " => Absorption parameters: " : " => Add. shape parameters: ",
                slot_values(n, iph, {41, 42}, sig));
    }
    // The shift part is not tied to the pattern type, so it stands outside the test on cry_pat
    // above. Listing and summary are independent: a final call with printing on writes both.
    if (qp::ph_shift(iph, n) == 0) return;
    const char* labels[3] = {"       Zero_Ph: ", "      SyCos_Ph: ", "      SySin_Ph: "};
    const char* heading = " =>  Phase-dependent shift parameters ";
    if (st.print) {
        put(listing, "(//a)", heading);
        for (int j = 0; j < 3; ++j)
            put(listing, "(a,3f14.6)", labels[j], slot_values(n, iph, {95 + j}, detail::with_shift));
    }
    if (st.final_call) {
        put(summary, "(//a)", heading);
        for (int j = 0; j < 3; ++j) put(summary, "(a,2f14.6)", labels[j], slot_values(n, iph, {95 + j}, sig));
    }
}

} // namespace qm_output_cycles
