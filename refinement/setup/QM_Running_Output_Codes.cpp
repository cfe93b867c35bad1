// qm_running_output::print_codesprof: the refinement codes of the
// parameters of a phase in a pattern (scale factors, profile, cell,
// orientation, asymmetry, extinction, size and strain models), and the
// clipping of symmetry-mode amplitudes to their allowed interval.
#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "setup/QM_Running_Output.h"
#include "setup/QM_Running_Output_Common.h"
#include "peaks/QM_Micro_Structure.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

using detail::line;

constexpr int listing = detail::listing;

// Labels of the 14 Laue classes of the strain forms.
constexpr std::string_view lau[] = {" -1  ", " 2/m ", " mmm ", " 4/m ", "4/mmm", " -3 R", "-3m R",
                                    " -3  ", " -3m1", " -31m", " 6/m ", "6/mmm", " m3  ", " m3m "};

// The slot of scale factor n (1 .. 36) of an integrated-intensity pattern.
int scale_slot(int n) {
    // The 36 factors are not contiguous: factor 6 sits in slot 12, 7 to 21 in slots 20 to 34, 22
    // to 24 in 36 to 38, and 25 to 36 in 98 to 109. Slots 6 to 11, 13 to 19 and 35 are skipped;
    // integrated_codes prints 13 to 19 as extinction parameters. Callers must keep n within 1 to
    // 36, since the last branch takes any larger number.
    if (n <= 5) return n;
    if (n == 6) return 12;
    if (n <= 21) return n + 13; // 20 .. 34
    if (n <= 24) return n + 14; // 36 .. 38
    return n + 73;              // 98 .. 109
}

// Holds just the phase and pattern numbers, so each read goes to the global arrays and sees their
// current contents, including amplitudes clipped earlier in the same call.
struct writer {
    int iph, ipat;
    float code(int k) const { return qp::apar(iph, k, ipat); }
    float value(int k) const { return qp::par(iph, k, ipat); }
    // The codes of the slots, after the text, each in the field.
    void codes(std::string_view text, std::initializer_list<int> slots, std::string_view field) const {
        // The repeat count of the format comes from the number of slots: {3, 4, 5} with "f8.3"
        // gives "(a,3f8.3)". The field must therefore be a single edit descriptor without a count
        // of its own. Slots print in the order given, which need not be ascending.
        std::vector<float> v;
        for (int k : slots) v.push_back(code(k));
        ktr::write_fmt(listing, "(a," + std::to_string(v.size()) + std::string(field) + ")", text, v);
    }
    // The values (or codes) of slots first .. first+n-1 on one record.
    void run(bool of_codes, int first, int n, std::string_view fmt) const {
        // The caller's format has to carry a repeat count that suits n; nothing here ties the two
        // together. With first = 18 and n = 5 the record holds slots 18 to 22.
        std::vector<float> v;
        for (int k = first; k < first + n; ++k) v.push_back(of_codes ? code(k) : value(k));
        ktr::write_fmt(listing, fmt, v);
    }
};

// Lists scale factors when the phase has no domains, and otherwise one scale factor followed by
// the domain fractions, which reuse the slots of the further scale factors. The extinction codes
// close both forms.
void integrated_codes(const writer& w) {
    const int iph = w.iph, ipat = w.ipat;
    const int nd = qp::n_domains(iph);
    if (nd == 0) {
        ktr::write_fmt(listing, "(/,a,i2)", " ==> CODEWORDS FOR Scale and Extinction PARAMETERS for Pattern ", ipat);
        constexpr std::string_view groups[] = {" => Scale factors ( 1: 6): ", " => Scale factors ( 7:12): ",
                                               " => Scale factors (13:18): ", " => Scale factors (19:24): ",
                                               " => Scale factors (25:30): ", " => Scale factors (31:36): "};
        for (int g = 0; g < 6; ++g) {
            // The first group is printed even for a single scale factor. A later one appears once
            // num_scale passes its start: with 13 factors, groups 1 to 3 are printed and g = 3
            // stops because 13 <= 18. A group is printed whole, so its last columns may belong to
            // factors beyond num_scale.
            if (g > 0 && qp::num_scale(iph, ipat) <= 6 * g) break;
            std::vector<float> v;
            for (int n = 6 * g + 1; n <= 6 * g + 6; ++n) v.push_back(w.code(scale_slot(n)));
            ktr::write_fmt(listing, "(/,a,6f8.3)", groups[g], v);
        }
    } else {
        // The codes of the domain fractions sit in the slots of scale factors 2 to 24.
        std::vector<float> c_dom;
        // Gathering the codes through scale_slot makes the scattered slots contiguous: c_dom[0] is
        // the code of factor 2, and fraction i is c_dom[i - 1]. The 23 entries are the upper bound
        // for every range passed to part.
        for (int n = 2; n <= 24; ++n) c_dom.push_back(w.code(scale_slot(n)));
        line("");
        line(" ==> CODEWORDS FOR Scale, Domain Fractons and Extinction PARAMETERS:");
        ktr::write_fmt(listing, "(/,a,f8.3)", " => Scale factor : ", w.code(1));
        // One fraction fewer than there are domains is listed.
        const int fractions = nd - 1;
        // Takes 1-based inclusive bounds and returns a view into c_dom, valid only while that
        // vector is alive and unchanged. With one domain, part(1, 0) is an empty span.
        const auto part = [&c_dom](int from, int to) {
            return std::span<const float>(c_dom.data() + from - 1, static_cast<std::size_t>(to - from + 1));
        };
        if (nd <= 6) {
            ktr::write_fmt(listing, "(/,a,5f8.3)", " => Domain Fractions ( 1: 5): ", part(1, fractions));
        } else if (nd <= 24) {
            constexpr std::string_view more[] = {"                     ( 7:12): ", "                     (13:18): ",
                                                 "                     (19:24): "};
            ktr::write_fmt(listing, "(/,a,6f8.3)", " => Domain Fractions ( 1: 6): ", part(1, 6));
            // Continues in sixes after the first full row. With nd = 14 there are 13 fractions: g
            // = 1 prints 7 to 12, g = 2 prints 13 alone, and g = 3 ends the loop since 18 < 13 is
            // false. With nd = 7 the first row already holds all six.
            for (int g = 1; g <= 3 && 6 * g < fractions; ++g)
                ktr::write_fmt(listing, "(a,6f8.3)", more[g - 1], part(6 * g + 1, std::min(6 * g + 6, fractions)));
        }
    }
    // In this kind of pattern slots 13 to 19 are extinction parameters; constant_wavelength_codes
    // prints the same slots as orientation, asymmetry, shape and strain parameters. A slot number
    // has no meaning without the kind of pattern.
    std::vector<float> ext;
    for (int k = 13; k <= 19; ++k) ext.push_back(w.code(k));
    ktr::write_fmt(listing, "(/,a,7f8.3,/)", " => Extinction parameters: ", ext);
}

void constant_wavelength_codes(const writer& w) {
    line("");
    w.codes(" => Overall scale factor: ", {1}, "f8.3");
    w.codes(" => ETA (p-Voigt) OR M (Pearson VII): ", {17}, "f8.3");
    w.codes(" => Overall temperature factor: ", {2}, "f8.3");
    w.codes(" => Halfwidth U,V,W: ", {3, 4, 5}, "f8.3");
    w.codes(" => X and Y parameters: ", {15, 16}, "f8.3");
    w.codes(" => Direct cell parameters: ", {6, 7, 8, 9, 10, 11}, "f8.3");
    w.codes(" => Preferred orientation parameters: ", {12, 13}, "f8.3");
    w.codes(" => Asymmetry parameters     : ", {14, 35, 36, 37}, "f8.3");
    // With istr nonzero, zeros stand in for slots 18 to 20, keeping the row in place. Unless istr
    // is 2, strain_model lists those slots later under the labels of the model in use.
    if (qp::istr(w.iph) == 0)
        w.codes(" => Strain parameters        : ", {18, 19, 20}, "f8.3");
    else
        ktr::write_fmt(listing, "(a,3f8.3)", " => Strain parameters        : ", 0.0f, 0.0f, 0.0f);
    w.codes(" => Size   parameters        : ", {34, 51}, "f8.3");
}

// Shares the slot array with the constant-wavelength form but reads several slots differently: 15
// is Sig-Q and 16 the Gaussian strain here, against X and Y there, and 17 is extinction instead of
// the peak shape.
void time_of_flight_codes(const writer& w) {
    const int npro = qp::npro(w.iph, w.ipat);
    line("");
    if (npro != 7) {
        w.codes(" => Codeword -Overall scale factor: ", {1}, "g13.6");
        w.codes(" => Codeword  - T.O.F. Extinction parameter: ", {17}, "f8.4");
        w.codes(" => Codeword  - Overall temperature factor: ", {2}, "f12.5");
        w.codes(" => Codewords - T.O.F. Gaussian variances Sig-2, Sig-1, Sig-0, Sig-Q: ", {3, 4, 5, 15}, "f12.5");
        w.codes(" => Codewords - T.O.F. Isotropic Gaussian strain parameter (G-strain): ", {16}, "f12.4");
        w.codes(" => Codewords - T.O.F. Iso-Gaussian and Aniso-Lor (platelets/needles) Size parameters "
                "(G-Size,Ani-LorSize)  : ",
                {34, 51}, "f12.5");
        w.codes(" => Codewords - T.O.F. Lorentzian FWHM Gam-2, Gam-1, Gam-0: ", {46, 47, 48}, "f12.5");
        w.codes(" => Codewords - T.O.F. Isotropic Lorentzian strain and size parameters (LStr,LSiz): ", {49, 50},
                "f12.5");
        w.codes(" => Codewords - Direct cell parameters: ", {6, 7, 8, 9, 10, 11}, "f9.4");
        w.codes(" => Codewords - Preferred orientation parameters: ", {12, 13}, "f8.4");
        w.codes(" => Codewords - T.O.F. Peak shape parameter alpha0,beta0,alpha1,beta1/kappa,alpha-q,beta-Q: ",
                {14, 35, 36, 37, 38, 39}, "f12.5");
    } else {
        w.codes(" => Codeword  - Scale Factor: ", {1}, "f12.5");
        w.codes(" => Codeword  - T.O.F. Extinction parameter: ", {17}, "f12.5");
        w.codes(" => Codeword  - Overall temperature factor: ", {2}, "f12.5");
        w.codes(" => Codewords - T.O.F. Gaussian variances Sig-2, Sig-1, Sig-0, Sig-Q: ", {3, 4, 5, 15}, "f12.5");
        w.codes(" => Codewords - T.O.F. Isotropic Gaussian Size (G-Size)  : ", {34}, "f12.5");
        w.codes(" => Codewords - T.O.F. Lorentzian FWHM Gam-2, Gam-1, Gam-0: ", {46, 47, 48}, "f12.5");
        w.codes(" => Codewords - T.O.F. Isotropic Lorentzian strain and size parameters (LStr,LSiz): ", {49, 50},
                "f12.5");
        w.codes(" => Codewords - Direct cell parameters: ", {6, 7, 8, 9, 10, 11}, "f12.5");
        w.codes(" => Codewords - Preferred orientation parameters: ", {12, 13}, "f12.5");
        w.codes(" => Codewords - T.O.F. Peak shape parameter for TOF_pV (unused): ", {14, 35, 36, 37}, "f12.5");
    }
    const int istr = qp::istr(w.iph);
    // With istr = 1 and ismo nonzero, slots 18 onward hold S_HKL terms, so printing them here as
    // s2, s1, s0 would mislabel them; strain_model names them instead.
    if (istr == 0 || istr == 3 || (istr == 1 && qp::ismo(w.iph) == 0)) {
        w.codes("=> Codewords - Model-dependent Strain parameters s2,s1,s0: ", {18, 19, 20}, "f12.5");
        line("");
    }
    if (npro == 10)
        w.codes(" => Codewords - T.O.F. thermal back-to-back exponentials alpha0t,beta0t,alpha1t,beta1t "
                "(Ikeda-Carpenter moderator pulse): ",
                {60, 61, 62, 63}, "f10.4");
}

// Clips the amplitudes in slots first+1 .. first+n to [-limit, limit].
void clip_amplitudes(const writer& w, int first, int n, float limit) {
    // The reference writes straight into the model, so printing the codes also changes parameter
    // values. With a limit of 0.5, an amplitude of -0.8 becomes -0.5 while 0.3 stays. The limit
    // must not be negative, because std::clamp needs its lower bound at or below the upper one.
    for (int i = 1; i <= n; ++i) {
        float& a = qp::par(w.iph, first + i, w.ipat);
        a = std::clamp(a, -limit, limit);
    }
}

// The further parameters start at slot 110, hence the base 109 with 1-based indices. Both signs of
// jbt share the TLS and symmetry-mode cases; only -6 goes on to magnetic modes.
void further_parameters(const writer& w) {
    const int iph = w.iph;
    const int jbt = qp::jbt(iph);
    if (std::abs(jbt) == 4) {
        line("");
        line("");
        line(" => TLS parameters : ");
        line("");
        line("");
        for (int i = 1; i <= qp::ifurt(iph); ++i)
            ktr::write_fmt(listing, "(2x,a,2f12.4)", qp::namef(iph, i), w.value(109 + i), w.code(109 + i));
    } else if (std::abs(jbt) == 6) {
        if (qp::amplitude_constraint(iph)) {
            const float m = qp::max_amplitude(iph);
            ktr::write_fmt(listing, "(a,2f8.4,a)", " => Amplitudes of symmetry modes limited to interval: (", -m, m,
                           " )");
            clip_amplitudes(w, 109, qp::n_modes(iph), m);
        } else {
            line(" => Amplitudes of symmetry modes not constrained ");
        }
        if (jbt == -6) {
            if (qp::mamplitude_constraint(iph)) {
                const float m = qp::max_mamplitude(iph);
                ktr::write_fmt(listing, "(a,2f8.4,a)", " => Amplitudes of magnetic symmetry modes limited to interval: (",
                               -m, m, " )");
                // Magnetic amplitudes follow directly after the n_modes others, whether or not
                // those were constrained. With 10 modes and 4 magnetic ones, slots 120 to 123 are
                // clipped.
                clip_amplitudes(w, 109 + qp::n_modes(iph), qp::nm_modes(iph), m);
            } else {
                line(" => Amplitudes of magnetic symmetry modes not constrained ");
            }
        }
    }
}

// The S_HKL rows of a Laue class: label lines and their numbers of terms.
struct strain_row {
    std::string labels;
    // Has to equal the number of labels in the row: strain_model uses it for the format and to
    // advance to the slots of the next row.
    int terms;
};
// The rows of labels of the common terms of each class.
std::vector<strain_row> common_strain_rows(int ismo) {
    // The order of the labels is the order of the slots from 18 on, so moving a label would name
    // the wrong value. Numbers without a case give no rows.
    switch (ismo) {
    case 1:
        return {{"    S_400         S_040         S_004         S_220         S_202", 5},
                {"    S_022         S_211         S_121         S_112         S_310", 5},
                {"    S_301         S_130         S_103         S_013         S_031", 5}};
    case 2:
        return {{"    S_400         S_040         S_004         S_220         S_202", 5},
                {"        S_022         S_121         S_301         S_103", 4}};
    // The only negative number with rows of its own: it keeps nine terms like class 2, but has
    // S_112, S_310 and S_130 in place of S_121, S_301 and S_103.
    case -2:
        return {{"        S_400         S_040         S_004         S_220         S_202", 5},
                {"        S_022         S_112         S_310         S_130", 4}};
    case 3: return {{"       S_400        S_040        S_004        S_220        S_202        S_022", 6}};
    case 4:
    case 5: return {{"        S_400         S_004         S_220         S_202", 4}};
    case 6:
    case 7: return {{"        S_400         S_004         S_112         S_211", 4}};
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: return {{"        S_400         S_004         S_112", 3}};
    case 13:
    case 14: return {{"        S_400         S_220", 2}};
    default: return {};
    }
}
// Every term of the class (qm_micro_structure): the invariants beyond the
// common ones (4/m, -3 R, -3, -3m1, -31m) are appended to the last row in
// columns of 14, as the control file holds them.
std::vector<strain_row> strain_rows(int ismo) {
    std::vector<strain_row> rows = common_strain_rows(ismo);
    // Must come before rows.back(), which is undefined on an empty vector.
    if (rows.empty()) return rows;
    int listed = 0;
    for (const strain_row& r : rows) listed += r.terms;
    strain_row& last = rows.back();
    // Term numbers are 1-based and continue after the listed ones, so a class that lists 4 terms
    // and has 5 in all gains just term 5. Raising last.terms along with the label keeps the two in
    // step; a count no larger than listed adds nothing.
    for (int j = listed + 1; j <= qm_micro_structure::quartic_term_count(ismo); ++j, ++last.terms)
        last.labels += "         S_" + std::string(qm_micro_structure::quartic_term_name(ismo, j));
    return rows;
}

// Writes label, value and code records for the slots from 18 on: ten unlabelled slots when ismo is
// 0, otherwise the rows of the Laue class.
void strain_model(const writer& w) {
    const int ismo = qp::ismo(w.iph);
    line("");
    line("");
    if (ismo == 0) {
        line(" => Generalized Strain parameters and codes");
        line("");
        line("");
        // Two passes cover slots 18 to 22 and 23 to 27, each as a record of values followed by one
        // of codes.
        for (int first = 18; first <= 23; first += 5) {
            w.run(false, first, 5, "(5g14.6)");
            w.run(true, first, 5, "(5f14.6)");
        }
        return;
    }
    // A strain form outside the table of Laue classes is named by its number.
    const int a = std::abs(ismo);
    // The absolute value lets -2 share the label of class 2. Zero has already returned, so a - 1
    // starts at 0, and the test against 14 keeps it inside lau.
    const std::string label = a <= 14 ? std::string(lau[a - 1]) : ktr::format("(i5)", ismo);
    line(" => Generalized S_HKL Strain parameters and codes for Laue Class " + label);
    int first = 18;
    for (const strain_row& r : strain_rows(ismo)) {
        // Six terms use 13 columns to line up with the narrower labels of class 3; the other rows
        // use 14.
        const std::string fmt = "(" + std::to_string(r.terms) + (r.terms == 6 ? "f13.6)" : "f14.6)");
        line(r.labels);
        w.run(false, first, r.terms, fmt);
        w.run(true, first, r.terms, fmt);
        // Rows are consecutive in the slots: class 1 takes 18 to 22, 23 to 27 and 28 to 32.
        first += r.terms;
    }
}

} // namespace

// Picks the listing by kind of pattern, then adds the blocks that depend on the phase's models. It
// is not purely a printing step, since further_parameters may clip amplitudes; a phase with jcontr
// 0 in this pattern is neither listed nor clipped.
void print_codesprof(int iph, int ipat) {
    if (qp::jcontr(iph, ipat) == 0) return;
    const writer w{iph, ipat};
    const int npro = qp::npro(iph, ipat);
    // An icryg of 4 selects the integrated-intensity form for every pattern, whatever cry_pat
    // says.
    if (qi::cry_pat(ipat) || qp::icryg == 4) {
        integrated_codes(w);
    } else {
        ktr::write_fmt(listing, "(/,a,i3)", " ==> CODEWORDS FOR PROFILE PARAMETERS of PATTERN#", ipat);
        if (qp::ixunit(ipat) != 1)
            constant_wavelength_codes(w);
        else
            time_of_flight_codes(w);
        if (qp::iuvw(ipat) == 1) w.codes(" => CU2,CV2,CW2 for lambda(2) :", {43, 44, 45}, "f8.3");
        // Slots 46 to 50 serve here as the right-hand half of the split profile, whereas
        // time_of_flight_codes prints them as Lorentzian terms.
        if (npro == 11) {
            w.codes(" => Split pV right halfwidth parameters CUr,CVr,CWr: ", {46, 47, 48}, "f8.3");
            w.codes(" => Split pV right CEtaR0 and CXr parameters: ", {49, 50}, "f8.3");
            w.codes(" => Left and right CPar (FWHM~Par/TanT):", {41, 42}, "f8.3");
        }
        if (npro == 4) w.codes(" => Further shape parameters :", {41, 42}, "f8.3");
    }
    const int ismo = qp::ismo(iph), istr = qp::istr(iph);
    // Depends on ismo alone, so these five slots are listed even when istr is 0 and strain_model
    // is not called.
    if (ismo > 8) {
        line(" => Additional strain parameters and codes: ");
        w.run(false, 21, 5, "(5g14.5)");
        w.run(true, 21, 5, "(5g14.5)");
    }
    if (qp::ifurt(iph) != 0) further_parameters(w);
    // An istr of 1 gives the strain block alone, 2 the size block alone, and 3 or more both.
    if (istr != 0 && istr != 2) strain_model(w);
    if (istr >= 2) {
        line("");
        line("");
        line(" => Generalized Size parameters and codes");
        line("");
        line("");
        w.run(false, 51, 6, "(6g14.6)");
        w.run(true, 51, 6, "(6f14.6)");
    }
    if (ismo != 0 && npro >= 7) {
        line(" =>  Lorentzian strain coeff.+ code ");
        ktr::write_fmt(listing, "(2f14.6)", w.value(33), w.code(33));
    }
}

} // namespace qm_running_output
