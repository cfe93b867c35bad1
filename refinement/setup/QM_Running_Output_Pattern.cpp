// qm_running_output: the report of the global parameters of a profile
// pattern (zero point, wavelength, microabsorption, background model,
// abscissa conversion and peak shifts) written after its banner, and the
// adoption of a refined wavelength.
#include <span>
#include <string_view>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "setup/QM_Running_Output.h"
#include "setup/QM_Running_Output_Common.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

namespace {

using detail::line;

constexpr int listing = detail::listing;
constexpr int summary = detail::summary;

// The values glb(first .. first+n-1, p), or their codes aglb.
std::span<const float> values(int first, int n, int p) {
    return {&qp::glb(first, p), static_cast<std::size_t>(n)};
}
std::span<const float> codes(int first, int n, int p) {
    return {&qp::aglb(first, p), static_cast<std::size_t>(n)};
}

// Six values of the background from glb(first) in value_format, with their
// codes in 6f12.2 on the next record.
void six_with_codes(int first, int p, std::string_view value_format) {
    ktr::write_fmt(listing, value_format, values(first, 6, p));
    ktr::write_fmt(listing, "(6f12.2)", codes(first, 6, p));
}

void background_blocks(int p) {
    const int nb = qp::nbckgd(p);
    const bool signed_model = qp::isbac(p) == -1;
    if (nb == 0 || (nb == 3 && signed_model)) {
        // The origin in f8.3, as a 2theta or an energy always fits; an origin
        // in time of flight (10000 microseconds and more) or any other that
        // f8.3 cannot hold takes f12.3, the width of the control file.
        const float origin = qp::bkpos(p);
        // (in double: the bounds are no floats; a NaN, which f8.3 holds, stays narrow)
        const bool narrow = !(origin <= -999.9995 || origin >= 9999.9995);
        ktr::write_fmt(listing, narrow ? "(a,/,a,f8.3,2x,/,6g12.5,/,6f12.2)" : "(a,/,a,f12.3,2x,/,6g12.5,/,6f12.2)",
                       " => Background parameters and codes ==>", " => Origin of polynomial at 2theta/TOF/E(KeV): ",
                       origin, values(14, 6, p), codes(14, 6, p));
        if (nb == 3) six_with_codes(20, p, "(6g15.6)");
    }
    if (nb == 4 && signed_model) {
        line(" => Background parameters and codes for cosine Fourier series ==>");
        for (int first = 14; first <= 26; first += 6) six_with_codes(first, p, "(6g12.5)");
    }
    if (nb == 5 && signed_model) {
        line(" => Background parameters and codes for Chebychev polynomials ==>");
        for (int first = 14; first <= 32; first += 6) six_with_codes(first, p, "(6f12.5)");
    }
    if (nb == 1 && signed_model) {
        constexpr std::string_view heads[] = {" => Background Polynomial parameters and codes ==>",
                                              " => Background Bc(i) parameters and codes ==>",
                                              " => Background D(i) parameters and codes ==>"};
        constexpr int firsts[] = {14, 26, 32};
        for (int b = 0; b < 3; ++b) {
            line(heads[b]);
            line("");
            six_with_codes(firsts[b], p, "(6g12.5)");
        }
    }
    if (nb == 1 && qp::isbac(p) == 1) {
        line("");
        line(" => Background read from file and transformed according to:");
        line("    Back(2q) = a * BackRead[ (1+c)*2q+d ] + b");
        line("");
        line(" => Background coefficients a,b,c,d and codes ==>");
        line("");
        ktr::write_fmt(listing, "(10x,4f12.6)", values(14, 4, p));
        ktr::write_fmt(listing, "(10x,4f12.2)", codes(14, 4, p));
    }
}

void value_and_code(std::string_view text, float value, float code, std::string_view fmt = "(a,2f10.3)") {
    ktr::write_fmt(listing, fmt, text, value, code);
}

void abscissa_lines(int p) {
    const auto g = [p](int j) { return qp::glb(j, p); };
    const auto c = [p](int j) { return qp::aglb(j, p); };
    if (qp::ixunit(p) == 1 && qp::nprof(p) == 10) {
        value_and_code(" => T.O.F. Zero for Thermal spectrum and code : ", g(4), c(4));
        value_and_code(" => D-spacing to T.O.F. coefficient 1 and code: ", qp::dtt1t(p), c(5));
        value_and_code(" => D-spacing to T.O.F. coefficient 2 and code: ", qp::dtt2t(p), c(6));
        value_and_code(" => Cross-over position in s=1/d      and code: ", g(7), c(7));
        value_and_code(" => Width of the cross-over region    and code: ", g(8), c(8));
    } else if (qp::ixunit(p) == 1) {
        value_and_code(" => D-spacing to T.O.F. coefficient dtt1 and code: ", qp::dtt1(p), c(2));
        value_and_code(" => D-spacing to T.O.F. coefficient dtt2 and code: ", qp::dtt2(p), c(3));
        value_and_code(" => D-spacing to T.O.F. coefficient dtt_1OverD and code: ", g(4), c(4));
        ktr::write_fmt(listing, "(a,f10.3)", " => T.O.F. 2theta average detector angle      : ", qp::toftet(p));
    } else if (qp::ixunit(p) == 2) {
        value_and_code(" =>    s=1/d to Energy(Kev) coefficient dtt1 and code: ", qp::dtt1(p), c(2));
        value_and_code(" =>    s=1/d to Energy(Kev) coefficient dtt2 and code: ", qp::dtt2(p), c(3));
        ktr::write_fmt(listing, "(a,f10.3)", " => X-rays Energy Dispersive 2theta detector angle: ", qp::toftet(p));
    } else if (qp::disp_ds(p)) {
        value_and_code(" => Perpendicular Displacement parameter and code: ", g(2), c(2), "(a,2f8.2)");
        value_and_code(" => Parallel      Displacement parameter and code: ", g(3), c(3), "(a,2f8.2)");
    } else {
        value_and_code(" => Displacement peak-shift parameter and code: ", g(2), c(2), "(a,2f8.2)");
        value_and_code(" => Transparency peak-shift parameter and code: ", g(3), c(3), "(a,2f8.2)");
    }
}

} // namespace

void pattern_parameters(int p) {
    ktr::write_fmt(listing, "(a,/,a,2f10.4)", " => Global parameters and codes ==>", " => Zero-point: ", qp::glb(1, p),
                   qp::aglb(1, p));
    // A refined first wavelength of a 2theta pattern becomes the pattern's
    // wavelength for the reflection lists and the cycles.
    if (qp::aglb(9, p) > 0.5f && qp::glb(9, p) > 0.01f && qp::ixunit(p) == 0) {
        qp::lamda(1, p) = qp::glb(9, p);
        if (qp::single_wave(p)) qp::lamda(2, p) = qp::glb(9, p);
        ktr::write_line(summary,
                        " => Wavelength Lambda1 is refined (if Lambda2 is different from Lambda1 it is maintained)");
        ktr::write_fmt(listing, "(a,f9.6,f8.2)", " => Refined Wavelength (Lambda1): ", qp::glb(9, p), qp::aglb(9, p));
    }
    const int more = qp::iglmore(p), ilor = qp::ilor(p);
    if ((more == 1 || more == 3) && (ilor == 0 || ilor == 3 || ilor == -1)) {
        ktr::write_line(summary, " => Microabsorption is refined");
        ktr::write_fmt(listing, "(a,3(f8.4,f8.2))", " => Microabsorption parameters P0,Cp,Tau: ", qp::glb(10, p),
                       qp::aglb(10, p), qp::glb(11, p), qp::aglb(11, p), qp::glb(12, p), qp::aglb(12, p));
    }
    background_blocks(p);
    abscissa_lines(p);
}

} // namespace qm_running_output
