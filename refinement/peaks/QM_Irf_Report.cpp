// instrumental_resolution: the report of a pattern's resolution file in the
// listing, and the zeroing of the analytic time-of-flight coefficients that
// its tables replace.
#include <string>
#include <string_view>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "peaks/QM_Irf.h"

namespace instrumental_resolution {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

constexpr int lst = 7; // the listing

// Writes the text as it stands, with no format. The headings go through here, so their columns
// have to be kept in step by hand with the widths given to fmt below them.
void line(std::string_view text) { ktr::write_line(lst, text); }
template <class... T>
void fmt(std::string_view format, const T&... xs) {
    // The format is a Fortran edit list that takes the values in order: "(a,f10.5,a)" needs a
    // text, a number and a text. A value added to a call needs its own descriptor, and a change of
    // width moves the column away from its heading.
    ktr::write_fmt(lst, format, xs...);
}

// The channel-to-energy constants of an energy-dispersive pattern.
void energy_constants(int n, std::string_view equation) {
    // The equation is passed in because the two callers word it differently; it is printed at the
    // end of the StE1 line, between the other two constants.
    line(" => The resolution function is for Energy Dispersive mode");
    fmt("(a,f10.5,a)", " =>    Zero-inst: ", qp::zero_i(n), " |");
    fmt("(a,f10.5,a)", " =>    StE1-inst: ", qp::dtt1_i(n), equation);
    fmt("(a,f10.5,a)", " =>    StE2-inst: ", qp::dtt2_i(n), " |");
}

void table_report(int n, bool with_asymmetry) {
    if (qp::ixunit(n) == 2) energy_constants(n, "  > En(k)= Zero-inst + StE1-inst * S + StE2-inst * S^2");
    line("");
    line(with_asymmetry ? "   2-Theta/Energy    Gaussian-HW   Lorentzian-HW      S_L(ins)    D_L(ins)"
                        : "   2-Theta/Energy    Gaussian-HW   Lorentzian-HW");
    line("");
    // Points count from 1, as in the tables themselves. A pattern with npoins 0 gets the headings
    // and no rows.
    for (int k = 1; k <= npoins(n); ++k) {
        if (with_asymmetry)
            fmt("(f12.4,2x,4(2x,f12.6))", tins(k, n), gins(k, n), cins(k, n), sl_ins(k, n), dl_ins(k, n));
        else
            fmt("(f12.4,4x,f12.6,3x,f12.6)", tins(k, n), gins(k, n), cins(k, n));
    }
    line(" ");
}

void sigma_gamma_blocks(int n) {
    line("");
    line("        Sig2_i        Sig1_i        Sig0_i");
    // In the Res 5 report these values must be printed before tof_tables runs, since that call may
    // set them to zero.
    fmt("(3f14.5)", qp::sig2_i(n), qp::sig1_i(n), qp::sig0_i(n));
    line("");
    line("      Gamma2_i      Gamma1_i      Gamma0_i");
    fmt("(3f14.5)", qp::gamma2_i(n), qp::gamma1_i(n), qp::gamma0_i(n));
}

void zero_sigma_gamma(int n) {
    // This changes the global data model, not just the listing: what the file gave for these six
    // coefficients is gone afterwards.
    qp::sig2_i(n) = qp::sig1_i(n) = qp::sig0_i(n) = 0.0f;
    qp::gamma2_i(n) = qp::gamma1_i(n) = qp::gamma0_i(n) = 0.0f;
}
// Clears the four coefficients named in the message of the alpha and beta branch; alfaq_i and
// betaq_i keep their values.
void zero_alpha_beta(int n) { qp::alfa0_i(n) = qp::beta0_i(n) = qp::alfa1_i(n) = qp::beta1_i(n) = 0.0f; }

// The tables of a time-of-flight pattern, or its analytic alpha and beta.
void tof_tables(int n) {
    // The case with both tables has to be tested first, or the alfbet_g branch would take it and
    // leave sigma and gamma unlisted and not zeroed.
    if (alfbet_g(n) && sigam_g(n)) {
        zero_sigma_gamma(n);
        zero_alpha_beta(n);
        line("");
        line("      Variation of sigma, gamma, alpha, beta and shift parameters with d-spacing:");
        line("          d-spacing           Sigma          Gamma           Alpha           Beta       Shift(us)");
        for (int k = 1; k <= npoins(n); ++k)
            fmt("(f19.5,5(2x,f14.6))", tins(k, n), gins(k, n), cins(k, n), alfins(k, n), betins(k, n),
                shiftins(k, n));
        line(" ");
        line("  The instrumental coefficients: sig_i,gamma_i, alpha_i and beta_i have been put to zero! ");
        line("  The calculation of the instrumental parameters are done by interpolating the above  values for each "
             "reflection");
    } else if (alfbet_g(n)) {
        // Sigma and gamma have no table here, so their analytic coefficients, already listed by
        // the caller, stay in force.
        zero_alpha_beta(n);
        line("");
        line("      Variation of alpha and beta decay parameters with d-spacing:");
        line("          d-spacing          Alpha            Beta");
        for (int k = 1; k <= npoins(n); ++k) fmt("(f19.5,2(2x,f14.6))", tins(k, n), alfins(k, n), betins(k, n));
        line(" ");
        line("  The instrumental coefficients: Alfa0_i, Beta0_i, Alfa1_i & Beta1_i have been put to zero! ");
        line("  The calculation of the instrumental Alpha and Beta are done by interpolating the above  values for "
             "each reflection");
    } else if (sigam_g(n)) {
        // Alpha and beta are left alone: only the coefficients that a table replaces are cleared.
        zero_sigma_gamma(n);
        line("");
        line("      Variation of Sigma and Gamma FWHM parameters with d-spacing:");
        line("          d-spacing          Sigma            Gamma");
        for (int k = 1; k <= npoins(n); ++k) fmt("(f19.5,2(2x,f14.6))", tins(k, n), gins(k, n), cins(k, n));
        line(" ");
        line("  The instrumental coefficients: sig_i and gamma_i have been put to zero! ");
        line("  The calculation of the instrumental Sigma and Gamma are done by interpolating the above  values for "
             "each reflection");
    } else {
        // With neither table the analytic coefficients are what counts, so they are listed and
        // nothing is zeroed.
        line("");
        line("      Alpha0_i       Beta0_i       Alpha1_i      Beta1_i      AlphaQ_i      BetaQ_i");
        fmt("(6f14.5)", qp::alfa0_i(n), qp::beta0_i(n), qp::alfa1_i(n), qp::beta1_i(n), qp::alfaq_i(n),
            qp::betaq_i(n));
        line("");
    }
}

void tof_report(int n) {
    const int res = qp::ireso(n);
    if (res == 5) {
        line("");
        line("        Dtt1_i       Dtt2_i     TwoThetaBank      Zero_i");
        fmt("(4f14.5)", qp::dtt1_i(n), qp::dtt2_i(n), qp::toftet_i(n), qp::zero_i(n));
        sigma_gamma_blocks(n);
        if (qp::nprof(n) == 13) {
            line("");
            line("      Alpha0_i       Beta0_i       Alpha1_i      Kappa_i");
        }
        // For Npr 7 the whole call is left out, so the tables are not listed and no coefficient is
        // cleared either.
        if (qp::nprof(n) != 7) tof_tables(n);
    } else if (res == 6) {
        line("");
        line("        Dtt1_i  TwoThetaBank");
        fmt("(2f14.5)", qp::dtt1_i(n), qp::toftet_i(n));
        line("");
        line("       Dtt1t_i       Dtt2t_i      xcross_i      wcross_i");
        fmt("(4f14.5)", qp::dtt1t_i(n), qp::dtt2t_i(n), qp::xcross_i(n), qp::wcross_i(n));
        sigma_gamma_blocks(n);
        line("");
        line("      Alpha0_i       Beta0_i       Alpha1_i      Beta1_i");
        fmt("(4f14.5)", qp::alfa0_i(n), qp::beta0_i(n), qp::alfa1_i(n), qp::beta1_i(n));
        line("");
        line("");
        line("     Alpha0t_i      Beta0t_i     Alpha1t_i      Beta1t_i");
        fmt("(4f14.5)", qp::alfa0t_i(n), qp::beta0t_i(n), qp::alfa1t_i(n), qp::beta1t_i(n));
        line("");
    }
    // Stands outside the Res branches, so a range given by the file is reported for a
    // time-of-flight pattern whatever its Res.
    if (range_g(n)) {
        line("");
        fmt("(a,f12.2,a,f12.2,a)", "  => Time of flight limited to the range: [", qp::low_range(n), " , ",
            qp::high_range(n), "] microseconds");
    }
}

void coefficient_block(int n) {
    line("");
    if (qp::ireso(n) == -1) {
        // For Res -1 xins and yins hold the mixing, eta = xins + yins * 2theta, as apply_irf_cw
        // uses them: 0.2 and 0.01 give 0.7 at 50 degrees. zins plays no part there and has no
        // column.
        line("   U-inst    V-inst     W-inst     Eta-inst    X-inst   ");
        for (int w = 1; w <= 2; ++w) fmt("(5f11.5)", uins(w, n), vins(w, n), wins(w, n), xins(w, n), yins(w, n));
    } else {
        line("     U-inst     V-inst     W-inst     X-inst     Y-inst     Z-inst");
        // One row per wavelength index, the same first index that apply_irf_cw uses as lam.
        for (int w = 1; w <= 2; ++w)
            fmt("(6f11.5)", uins(w, n), vins(w, n), wins(w, n), xins(w, n), yins(w, n), zins(w, n));
    }
    line("");
}

} // namespace

void write_irf_info(int n) {
    // Needs read_irf(n) to have run. A time-of-flight pattern with Res 5 may have coefficients
    // zeroed on the way, so a second call would list zeros where the first listed the file's
    // values.
    line(" => Instrumental Resolution read from file: " + qi::fileres(n).trimmed());
    // instru is shared by all patterns and holds the title of the last file read, so it belongs to
    // pattern n only until another file is read.
    line(" => Title of data: " + instru.trimmed());
    line("");
    fmt("(a,i4,a,i4)", " => The resolution function is IRESOL:", qp::ireso(n), " for profile function #", qp::nprof(n));
    line("    Input resolution parameters:");
    const int res = qp::ireso(n);
    // The table layouts are tested before the unit, so Res 4 or 8 gets the table report for any
    // unit.
    if (res == 4 || res == 8) {
        table_report(n, res == 8);
    } else if (qp::ixunit(n) == 1) {
        tof_report(n);
    } else {
        if (qp::ixunit(n) == 2) {
            energy_constants(n, "  > En = Zero-inst + StE1_inst * S + StE2_inst * S^2");
            // apply_irf_cw forms this sum for Res 1 to 3: U 0.001, V 0.02 and W 0.1 at En 10 give
            // 0.1 + 0.2 + 0.1 = 0.4.
            line("    The U,V,W parameters correspond to HG^2 = U * En^2 + V * En + W");
            line("    The X,Y,Z parameters correspond to HL = X * En + Y  (Z is not used)");
            if (qp::nprof(n) == 7) line("    Strains affect U and Sizes affect W in energy space");
        }
        coefficient_block(n);
    }
}

} // namespace instrumental_resolution
