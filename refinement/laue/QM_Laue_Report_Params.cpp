// qm_laue: the cycle report of the global items of a Laue pattern, after
// their update: the incident spectrum (Chebyshev coefficients or the
// histogram of fluxes), the absorption coefficients and the detector
// efficiency coefficients, with their shifts and standard deviations (the
// rows sy and sz the update left for the pattern's global items).
#include "laue/QM_Laue_Calc.h"

#include <algorithm>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "cycles/QM_Output_Cycles.h"

namespace qm_laue {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace oc = qm_output_cycles;

namespace {

constexpr int lst = 7;
constexpr int sum = 8;

void put(int u, std::string_view fmt, const auto&... args) {
    if (ktr::unit_opened(u)) ktr::write_fmt(u, fmt, args...);
}

// The values, shifts or sigmas of slots first .. first + 5 of pattern k.
std::vector<float> six(int k, int first, int what) {
    std::vector<float> v;
    for (int j = first; j < first + 6; ++j) v.push_back(what == 0 ? qp::glb(j, k) : what == 1 ? oc::sy(j) : oc::sz(j));
    return v;
}

// Three records " Values: ", " Shifts: ", " Sigmas: " of slots first .. first + 5.
void three_records(int k, int first) {
    put(lst, "(a,6f12.5)", " Values: ", six(k, first, 0));
    put(lst, "(a,6f12.5)", " Shifts: ", six(k, first, 1));
    put(lst, "(a,6f12.5)", " Sigmas: ", six(k, first, 2));
}

} // namespace

void laue_params(int k, oc::cycle_state_type& st) {
    const int nl = qp::n_lambd(k), na = qp::n_labs(k), ne = qp::n_leff(k);
    // 1. The heading.
    if (na == 0 && nl == 0 && ne == 0) {
        const char* text = " => Information about Monochromatic multiphasic single crystals: NO GLOBAL PARAMETERS";
        if (st.print) put(lst, "(a)", text);
        if (st.final_call) put(sum, "(a)", text);
        return;
    }
    if (st.print)
        for (int u : {lst, sum}) {
            put(u, "(a)", " => Global parameters of Laue pattern");
            put(u, "(a)", "");
        }
    // 2. Nothing more without a flag.
    if (!st.print && !st.final_call) return;
    // 3. The incident spectrum.
    if (nl == 1) {
        const char* head = " => Chebychev coefficients for modelling the incident spectrum (up to 60 values) ";
        std::vector<float> triples, pairs;
        for (int j = 41; j <= 100; ++j) {
            triples.insert(triples.end(), {qp::glb(j, k), oc::sy(j), oc::sz(j)});
            pairs.insert(pairs.end(), {qp::glb(j, k), oc::sz(j)});
        }
        if (st.print) {
            put(lst, "(a)", head);
            put(lst, "(1(1x,3f12.5/))", triples);
        }
        if (st.final_call) {
            put(sum, "(a)", head);
            put(sum, "(1(1x,2f12.5/))", pairs);
        }
    } else if (nl != 2) {
        const char* head = " =>  Histogram coefficients for interpolating the incident spectrum ";
        const char* cols = "    Wavelength       Flux          Shift          Sigma ";
        // Slots 41 .. 400 hold at most 360 points.
        const int np = std::min(std::max(nl, 0), 360);
        if (st.print) {
            put(lst, "(a)", head);
            put(lst, "(a)", cols);
            for (int j = 1; j <= np; ++j)
                put(lst, "(4f15.5)", qp::pos(j, k), qp::glb(40 + j, k), oc::sy(40 + j), oc::sz(40 + j));
        }
        if (st.final_call) {
            // The heading alone: the column line names a shift that the
            // summary's triples do not hold.
            put(sum, "(a)", head);
            std::vector<float> t;
            for (int j = 1; j <= np; ++j) t.insert(t.end(), {qp::pos(j, k), qp::glb(40 + j, k), oc::sz(40 + j)});
            if (np > 0) put(sum, "(3f15.5/)", t);
        }
    }
    if (!st.print) return;
    // 4. Absorption (listing only).
    if (na == 1) {
        put(lst, "(a)", " => Coefficients for modelling the absorption correction");
        put(lst, "(a)", " ->  A, B, C, D coefficients (exponential) ");
        put(lst, "(4f12.5)", qp::glb(13, k), qp::glb(14, k), qp::glb(15, k), qp::glb(16, k));
        put(lst, "(a)", " -> Absorption Chebychev coefficients for horizontal variable ");
        for (int first : {17, 23}) {
            put(lst, "(a)", "");
            three_records(k, first);
        }
        put(lst, "(a)", " -> Absorption Chebychev coefficients for vertical variable ");
        for (int first : {29, 35}) {
            put(lst, "(a)", "");
            three_records(k, first);
        }
        put(lst, "(a)", " ");
    } else if (na == 2) {
        put(lst, "(a)", " ");
        put(lst, "(a)", " -> Absorption Coefficients for pseudo-spherical correction ");
        three_records(k, 13);
    }
    // 5. Detector efficiency (listing only).
    if (ne == 1) {
        put(lst, "(a)", " ");
        put(lst, "(a)", " -> Detector Efficiency correction coefficients ");
        if (qp::jobtyp(k) == 0 || qp::jobtyp(k) == 2)
            put(lst, "(a)", "    The First coefficient is the synchrotron polarisation: rho ");
        for (int first : {1, 7}) {
            put(lst, "(a)", "");
            three_records(k, first);
        }
    }
}

} // namespace qm_laue
