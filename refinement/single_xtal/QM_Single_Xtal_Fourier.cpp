// qm_single_xtal: the Fourier records of the final report of integrated
// intensities (see QM_Single_Xtal.h).
#include <cmath>
#include <cstdlib>

#include "final/QM_Final_Calc_Out_Pass.h"
#include "model/QM_Globals.h"
#include "reflections/QM_Reflections.h"
#include "single_xtal/QM_Single_Xtal.h"

namespace qm_single_xtal {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

bool magnetic_amplitude_observed(int r, int n) { return std::abs(qp::icryg) == 4 || qp::beti(r, n) > 0.0f; }

std::vector<fourier_entry_type> fourier_entries(int n, int iph, std::span<const qm_output_cycles::integ_row_type> group) {
    std::vector<fourier_entry_type> out;
    if (group.empty()) return out;
    const auto& closing = group.back();
    const int r = closing.r;
    const auto fill = [&](int j) {
        fourier_entry_type e;
        const auto c = reflections_mod::decode_irefs(qp::irefs(j, n));
        e.h = c.h, e.k = c.k, e.l = c.l;
        e.freal = qp::asfa(j, n);
        e.fimag = qp::bsfa(j, n);
        e.sintl = qp::refs(j, 4, n);
        e.phrd = 57.29578f * qp::phasen(j, n);
        return e;
    };
    if (qp::itypdata(iph, n) == 2) {
        fourier_entry_type e = fill(r);
        e.foc = std::sqrt(e.freal * e.freal + e.fimag * e.fimag);
        if (std::abs(qp::jfou(n)) == 6) {
            e.fob = qp::alfi(r, n);
            e.sigfob = qp::beti(r, n);
            e.observed = magnetic_amplitude_observed(r, n);
        } else {
            e.fob = e.foc;
        }
        out.push_back(e);
        return out;
    }
    const float io = qp::fobs(r, n);
    const float g = closing.group;
    const float sigma = qp::sigm(r, n);
    const bool observed = io > 0.0f;
    const float k = observed && g > 0.0f ? std::sqrt(io / g) : observed ? 1.0f : 0.0f;
    // sigma(FOB) from the sigma of the member's share of F^2, FOB^2 =
    // ff k^2 = ff Io / G: sigma(FOB^2) = FOB^2 sigma / Io, and sigma(FOB) =
    // sqrt(FOB^2 + sigma(FOB^2)) - FOB, which is FOB sigma / (2 Io) for a
    // strong observation (sigma(F) = sigma(F^2) / 2F) and stays finite as Io
    // goes to 0.  Without an observation the member's F^2 has the sigma
    // ff sigma / G (sigma / (scale corr) when there is no group sum), and
    // sigma(FOB) is its square root: the limit of the same formula.
    for (const auto& row : group) {
        const int j = row.r;
        if (qp::icod(j, n) == 0) continue;
        fourier_entry_type e = fill(j);
        e.foc = std::sqrt(std::fmax(qp::ff(j, n), 0.0f));
        e.fob = e.foc * k;
        const float sig = std::fmax(sigma, 0.0f);
        const float sc = row.scale * qp::corr(j, n);
        float s2 = 0.0f; // sigma of the member's F^2
        if (observed) s2 = e.fob * e.fob * sig / io;
        else if (g > 0.0f) s2 = qp::ff(j, n) * sig / g;
        else if (sc > 0.0f) s2 = sig / sc;
        const float s = std::sqrt(std::fmax(e.fob * e.fob + s2, 0.0f)) - e.fob;
        e.sigfob = std::fmax(0.001f * e.fob, s);
        out.push_back(e);
    }
    return out;
}

void fourier_records(int n, int iph, const std::vector<fourier_entry_type>& entries, const std::string& mark, int mem,
                     bool fourier) {
    const int fou = qp::jfou(n);
    const bool flipping = qp::itypdata(iph, n) == 2;
    const std::string m = "    " + mark;
    const auto cosd = [](float a) { return std::cos(a / 57.29578f); };
    const auto sind = [](float a) { return std::sin(a / 57.29578f); };
    const bool to_mem = mem > 0 && ktr::unit_opened(mem);
    // Unit 9 when the Fourier file is open, else nowhere (the records of the
    // maximum-entropy unit still go to it).
    auto put = [fourier](const std::string& fmt, const auto&... v) {
        if (fourier) ktr::write_fmt(9, fmt, v...);
    };
    for (const auto& e : entries) {
        switch (std::abs(fou)) {
        case 1: put("(3i5,4f10.4)", e.h, e.k, e.l, e.foc, e.phrd, e.fob, e.sigfob); break;
        case 2:
            if (fourier) qm_final_calc_out::shelx_reflection_row(9, e.h, e.k, e.l, e.fob, e.sigfob);
            break;
        case 3: put("(3i4,3f10.4,f8.5)", e.h, e.k, e.l, e.freal, e.fimag, e.fob, e.sintl); break;
        case 4: put("(3i4,3f12.4,a)", e.h, e.k, e.l, e.fob, e.foc, e.phrd, m); break;
        case 5:
            put("(3i4,5f14.6,a)", e.h, e.k, e.l, e.foc, e.phrd, e.fob, flipping ? 1.0e-6f : e.sigfob, e.sintl, m);
            break;
        case 6: {
            if (flipping) {
                if (!e.observed) break;
                const float mag = e.fob * cosd(e.phrd);
                if (fou > 0) {
                    put("(3i4,2f14.6,a)", e.h, e.k, e.l, mag, e.sigfob, m);
                    if (to_mem) ktr::write_fmt(mem, "(3i4,3f14.6,a)", e.h, e.k, e.l, mag, 0.0f, e.sigfob, m);
                } else {
                    const float d = e.fob - e.foc;
                    put("(3i4,4f14.6,a)", e.h, e.k, e.l, e.fob, e.foc, e.phrd, e.sigfob, m);
                    if (to_mem)
                        ktr::write_fmt(mem, "(3i4,3f14.6,a)", e.h, e.k, e.l, d * cosd(e.phrd), d * sind(e.phrd),
                                       e.sigfob, m);
                }
                break;
            }
            const float f = fou > 0 ? e.fob : e.fob - e.foc;
            put("(3i4,3f14.6,a)", e.h, e.k, e.l, f * cosd(e.phrd), f * sind(e.phrd), e.sigfob, m);
            if (to_mem)
                ktr::write_fmt(mem, "(3i4,3f14.6,a)", e.h, e.k, e.l, f * cosd(e.phrd), f * sind(e.phrd), e.sigfob, m);
            break;
        }
        default: break;
        }
    }
}

} // namespace qm_single_xtal
