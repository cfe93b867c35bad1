// qm_final_calc_out: the Fourier file of a powder pattern (unit 9,
// <code><tail>.fou, or .msf for the magnetic amplitudes of flipping
// ratios): a header per phase and one row per reflection of the final pass
// in the layout its Fou flag asks for.  The rows of Fou 6 also go to the
// maximum-entropy data set of the phase, when one is open.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "io_formats/KRSL_IO_Formats_Cif_Writers.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Session.h"
#include "sfac/QM_Structure_Factors.h"
#include "final/QM_Final_Calc_Out_Pass.h"

namespace qm_final_calc_out {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {
float floor_to_zero(float x, float tiny) { return std::fabs(x) < tiny ? 0.0f : x; }
} // namespace

void shelx_reflection_row(int unit, int h, int k, int l, float value, float sigma) {
    if (!ktr::unit_opened(unit)) return;
    if (const std::optional<std::string> row = krsl_io_formats::shelx_reflection_record(h, k, l, value, sigma)) {
        ktr::write_line(unit, *row);
        return;
    }
    // (a value without a number would be written NaN or Infinity, which
    // SHELX does not read as a number)
    if (!std::isfinite(value) || !std::isfinite(sigma))
        qi::mess_cons_and_listing(ktr::format("(a,3(1x,i0),a,g0.6,a,g0.6,a)", " => The reflection", h, k, l,
                                              " is left out of the reflection file: its value (", value,
                                              ") or sigma (", sigma, ") is not a finite number"));
    else if (h == 0 && k == 0 && l == 0)
        qi::mess_cons_and_listing(" => The reflection 0 0 0 is left out of the reflection file: SHELX takes the "
                                  "indices 0 0 0 for the end of its data");
    else
        qi::mess_cons_and_listing(ktr::format("(a,3(1x,i0),a)", " => The reflection", h, k, l,
                                              " is left out of the reflection file: an index beyond -999 to 9999 "
                                              "does not fit the columns (3i4) of SHELX"));
}

fourier_values_type fourier_values(int i, int p, const pass_reflection_type& v) {
    fourier_values_type f;
    const int r = v.r;
    const float ocf = qp::ocf(p) != 0.0f ? qp::ocf(p) : 1.0f;
    const float q = v.q != 0.0f ? v.q : 1.0f;
    const int jbt = std::abs(qp::jbt(p));
    if (jbt == 2 || jbt == 3) {
        // Profile matching: no structure model, the modulus from the extracted F^2.
        f.fm = std::sqrt(std::fabs(qp::ff(r, i) / q)) / ocf;
        f.fo = f.fm;
    } else if (qp::itypdata(p, i) == 2) {
        f.a = qp::asfa(r, i);
        f.b = qp::bsfa(r, i);
        f.fm = std::sqrt(f.a * f.a + f.b * f.b);
        f.fo = f.fm / q;
        f.so = qp::jfou(i) == 6 ? qp::beti(r, i) : 0.0f;
    } else {
        f.a = floor_to_zero(qp::asfa(r, i) / ocf, 1.0e-5f);
        f.b = floor_to_zero(qp::bsfa(r, i) / ocf, 1.0e-5f);
        f.fm = std::sqrt(f.a * f.a + f.b * f.b);
        f.fo = f.fm / q;
        f.so = v.sigma2 * f.fm;
    }
    if (f.so < 0.01f && f.fo < 0.01f) f.so = 1.0f;
    f.phi = calculated_phase(r, i);
    return f;
}

void fourier_header(int i, int p) {
    const int fou = qp::jfou(i);
    if (fou == 0 || std::abs(fou) == 7 || !ktr::unit_opened(fourier_unit)) return;
    ktr::write_fmt(fourier_unit, "(a,i3,1x,a30)", " Phase No.: ", p, qp::phsnm(p).view());
}

void fourier_row(int i, int p, const pass_reflection_type& v) {
    if (v.code != 1 || !ktr::unit_opened(fourier_unit)) return;
    const int fou = qp::jfou(i);
    // A reflection of the list that no point of the pattern measures (its
    // peak wholly below the first point, or only excluded points in its
    // window; one beyond the last is not in the pass) has no observed modulus: written, it would read as an observed
    // 0 (and as a calculated 0 in Fou 1) to the Fourier, charge-flipping or
    // maximum-entropy program.  It is left out (the pass names how many).
    if (!v.measured) return;
    const int u = fourier_unit;
    fourier_values_type f = fourier_values(i, p, v);
    const float deg = 57.29578f * f.phi;
    switch (fou) {
    case 1: ktr::write_fmt(u, "(3i5,4f10.4)", v.h, v.k, v.l, v.fcalc, f.phi, v.fobs, v.sigma_f); break;
    case -1: ktr::write_fmt(u, "(3i5,4f10.4)", v.h, v.k, v.l, f.fm, f.phi, f.fo, f.so); break;
    case 2:
    case 7: shelx_reflection_row(u, v.h, v.k, v.l, v.fobs, v.sigma_f); break;
    case -2: shelx_reflection_row(u, v.h, v.k, v.l, f.fo, f.so); break;
    case 3:
    case -3: ktr::write_fmt(u, "(3i4,3f12.4,f8.5)", v.h, v.k, v.l, f.a, f.b, f.fo, 0.5f / qp::refs(v.r, 4, i)); break;
    case 4:
    case -4:
    case -6: ktr::write_fmt(u, "(3i4,3f12.4)", v.h, v.k, v.l, f.fo, f.fm, deg); break;
    case 6: {
        // The structure factor at the real indices of the reflection first:
        // its phase is that of the satellite or fundamental position itself.
        const int jbt = std::abs(qp::jbt(p));
        if (jbt != 2 && jbt != 3 && qp::itypdata(p, i) != 2) {
            int offset = 0;
            for (int g = 1; g < p; ++g) offset += qp::natom(g);
            krsl_math_3d::vec3_sp h;
            h(1) = v.hh[0], h(2) = v.hh[1], h(3) = v.hh[2];
            const float s = 0.5f / qp::refs(v.r, 4, i);
            float f2 = 0.0f;
            qm_structure_factors::stfac(i, v.r, p, qp::mltg(p), qp::natom(p), offset, qp::icet(p), h, s * s, f2, true);
            f.phi = qp::phasen(v.r, i);
        }
        const float a6 = floor_to_zero(f.fo * std::cos(f.phi), 1.0e-4f);
        const float b6 = floor_to_zero(f.fo * std::sin(f.phi), 1.0e-4f);
        if (qp::jtyp(p, i) == 2) ktr::write_fmt(u, "(3i4,2f12.4)", v.h, v.k, v.l, f.fo, f.so);
        else ktr::write_fmt(u, "(3i4,3f12.4)", v.h, v.k, v.l, a6, b6, f.so);
        if (fourier_mem_unit > 0 && ktr::unit_opened(fourier_mem_unit))
            ktr::write_fmt(fourier_mem_unit, "(3i4,3f14.6)", v.h, v.k, v.l, a6, b6, f.so);
        break;
    }
    default: break; // Fou 5 (headers only), -7 and any other value: no row
    }
}

bool fourier_rows(int fou) {
    const int a = std::abs(fou);
    return (a >= 1 && a <= 4) || a == 6 || fou == 7;
}

void fourier_open(int i) {
    if (ktr::unit_opened(fourier_unit)) ktr::close_unit(fourier_unit);
    qi::openfile(7, i, 0);
    if (qi::file_error) qi::stop_cond(ktr::trim(qi::file_error_mess), 1);
}

void fourier_close() {
    if (ktr::unit_opened(fourier_unit)) ktr::close_unit(fourier_unit);
}

} // namespace qm_final_calc_out
