// qm_laue: the symmetry-independent reflections of the Laue phases and the
// assignment of every measured main reflection to the independent reflection
// it is an equivalent of, with the histogram of the measured wavelengths.
//
// The independent reflections of a phase are generated once per run within
// the sin(theta)/lambda range of the Laue patterns it contributes to,
// Friedel pairs counted as equivalent, sorted by sin(theta)/lambda; a
// measurement is matched by the equivalence test only inside the window
// s +/- delta_sintl of its own sin(theta)/lambda, found by bisection.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "laue/QM_Laue.h"
#include "math/KRSL_Math_General_Basic.h"
#include "reflections/KRSL_Reflections_Utilities.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"
#include "reflections/QM_Reflections.h"

namespace qm_laue {

namespace ktr = krsl_text_records;
namespace qi = quelmark_inout;
namespace kru = krsl_reflections_utilities;
namespace mg = krsl_math_general;
using namespace quelmark_params;

namespace {

// The per-measurement arrays hold at least n measurements; a larger need
// enlarges them.  Every assignment resets the factors to 1 and the indices
// to 0.
void size_measurements(int n) {
    const int want = std::max(n, 1);
    if (!d_flux.allocated() || d_flux.ubound() < want) {
        for (auto* a : {&d_wave, &d_flux, &d_eff, &d_ext, &d_abs}) {
            a->deallocate();
            a->allocate(1, want, 0.0f);
        }
        d_ihkl.deallocate();
        d_ihkl.allocate(1, 3, 1, want, 0);
    }
    for (auto* a : {&d_flux, &d_eff, &d_ext, &d_abs}) a->fill(1.0f);
    d_ihkl.fill(0);
}

// The independent reflections of the sin(theta)/lambda range of the Laue
// headers are more than the lists hold: the run stops at the header of the
// pattern with the largest limit.
[[noreturn]] void too_many_independent(float smin, float smax, double estimate, int room) {
    int line = 0;
    for (int p = 1; p <= n_patt; ++p)
        if (ixunit(p) == 10 && thmax(p) == smax) {
            line = header_line(p);
            break;
        }
    const std::string where =
        ktr::format("(3a,i0,a,f7.5,a,f7.5,a,es9.3,a,i0,a)", " => ", ktr::trim(qi::filenam), ".pcr, line ", line,
                    ": the range SinTheta/L ", smin, " to ", smax, " holds some ", estimate,
                    " independent reflections; the lists of a run hold at most ", room,
                    " (8 MaxREFLX + 1000): a smaller SinTheta/L(max), or a larger MaxREFLX");
    ktr::write_line(7, where);
    qi::stop_cond(where, 1);
    std::exit(1); // stop_cond with flag 1 does not return
}

} // namespace

std::string wavelength_histogram_file(int p) {
    return qi::output_name(qi::output_kind::wavelength_histogram, p);
}

void gen_independent_laue_reflect() {
    std::array<bool, NPHT + 1> contributes{};
    n_ind_ref.fill(0);
    l_column.fill(0);
    float vmax = -std::numeric_limits<float>::infinity();
    int mmin = INT_MAX;
    for (int ph = 1; ph <= nphase; ++ph) {
        vmax = std::max(vmax, cellp(ph).cell_vol);
        mmin = std::min(mmin, spgr(ph).multiplicity);
    }
    float smax = 0.0f, smin = 50.0f;
    for (int ph = 1; ph <= nphase; ++ph)
        for (int p = 1; p <= n_patt; ++p)
            if (jcontr(ph, p) != 0 && ixunit(p) == 10) {
                contributes[ph] = true;
                smax = std::max(smax, thmax(p));
                smin = std::min(smin, thmin(p));
            }
    l_nph = 0;
    for (int ph = 1; ph <= nphase; ++ph)
        if (contributes[ph]) l_column(ph) = ++l_nph;
    int nmax = 0;
    if (l_nph > 0 && vmax > 0.0f && mmin > 0 && mmin < INT_MAX) {
        // The shell's count, estimated before anything is sized from it.
        const double estimate = kru::estimate_reflections(smax, vmax, smin, mmin);
        const int room = reflections_mod::generated_list_room(maxreflx);
        if (!(estimate <= static_cast<double>(room))) too_many_independent(smin, smax, estimate, room);
        nmax = std::max(kru::get_maxnumref(smax, vmax, smin, mmin), 0);
    }
    std::vector<kru::short_reflection_type> list(static_cast<std::size_t>(std::max(nmax, 1)));

    // Sized by this run; cleared by every generation.
    l_nmax = std::max(nmax, 1);
    const int nc = std::max(l_nph, 1);
    l_hkl.deallocate();
    l_hkl.allocate(1, 3, 1, l_nmax, 1, nc, 0);
    l_ihkl.deallocate();
    l_ihkl.allocate(1, l_nmax, 1, nc, 0);
    l_sintl.deallocate();
    l_sintl.allocate(1, l_nmax, 1, nc, 0.0f);
    l_meas.deallocate();
    l_meas.allocate(1, l_nmax, 1, nc, false);

    int mx = 0;
    for (int ph = 1; ph <= nphase; ++ph) {
        if (!contributes[ph]) continue;
        const int c = l_column(ph);
        int count = 0;
        if (nmax > 0) {
            kru::hkl_uni_reflect(cellp(ph), spgr(ph), true, smin, smax, "S", count,
                                 ktr::vec_view<kru::short_reflection_type>(list));
        }
        count = std::clamp(count, 0, nmax);
        n_ind_ref(ph) = count;
        mx = std::max(mx, count);
        for (int j = 1; j <= count; ++j) {
            const kru::short_reflection_type& e = list[static_cast<std::size_t>(j - 1)];
            for (int i = 1; i <= 3; ++i) l_hkl(i, j, c) = e.hkl(i);
            l_sintl(j, c) = e.stl;
        }
    }
    stf.deallocate();
    stf.allocate(1, std::max(mx, 1), 1, nc, 0.0f);
    for (int p = 1; p <= n_patt; ++p) assign_independent_nuclear_reflections(p);
}

void assign_independent_nuclear_reflections(int p) {
    wavelength_histogram_type& hist = wavelength_histogram;
    int total = 0;
    for (int f = 1; f <= nphase; ++f) total += nobs(f, p);
    // The bins span the wavelength range of the spectrum; a pattern without
    // a spectrum model (kind 0) has none, and its bins span the measured
    // wavelengths instead.
    float lo = lambda_min(p), hi = lambda_max(p);
    if (ixunit(p) == 10 && n_lambd(p) == 0 && total > 0) {
        lo = std::numeric_limits<float>::max();
        hi = std::numeric_limits<float>::lowest();
        for (int r = std::max(maxreflx - total, 0) + 1; r <= maxreflx; ++r) {
            lo = std::min(lo, refs(r, 5, p));
            hi = std::max(hi, refs(r, 5, p));
        }
    }
    hist.n.fill(0);
    hist.step = (hi - lo) / static_cast<float>(histogram_bins - 1);
    for (int i = 1; i <= histogram_bins; ++i) hist.w(i) = lo + static_cast<float>(i - 1) * hist.step;
    i_dim = nobs(1, p);
    size_measurements(std::max(i_dim, total));
    n_unassigned = 0;
    n_assigned = 0;
    if (ixunit(p) != 10) return; // the phases of other patterns have no measured Laue reflections

    int t = 0;
    for (int f = 1; f <= nphase; ++f) {
        t += nobs(f, p);
        if (!(qi::cry_pat(p) || icryg == 4) || n_ind_ref(f) == 0 || l_column(f) == 0) continue;
        const int c = l_column(f);
        const int nind = n_ind_ref(f);
        const int q = std::max(maxreflx - t, 0);
        const ktr::cvec_view<float> table = ktr::cmat_view<float>(l_sintl).col(c);
        for (int r = q + nobs(f, p); r >= q + 1; --r) {
            if (laue_satellite(r, p)) continue;
            const vec3_i hv = laue_indices(irefs(r, p));
            if (code_ph(r, p) != f) continue;
            const float lambda = refs(r, 5, p), s = refs(r, 4, p);
            ++hist.n(mg::locate_r(ktr::cvec_view<float>(hist.w), histogram_bins, lambda));
            const float delta = delta_sintl(p);
            const int i1 = std::max(mg::locate_r(table, nind, s - delta), 1);
            const int i2 = std::min(mg::locate_r(table, nind, s + delta), nind);
            int found = 0;
            for (int j = i1; j <= i2 && found == 0; ++j) {
                vec3_i hj;
                for (int i = 1; i <= 3; ++i) hj(i) = l_hkl(i, j, c);
                if (kru::hkl_equivi(hv, hj, spgr(f), true)) found = j;
            }
            kr(r, p) = found;
            if (found != 0) {
                l_meas(found, c) = true;
                ++n_assigned;
            } else {
                ++n_unassigned;
            }
        }
        int measured = 0;
        for (int j = 1; j <= nind; ++j) measured += l_meas(j, c) ? 1 : 0;
        const int non_measured = nind - measured;
        ktr::write_fmt(6, "(a,i5)", " => Unasigned    reflections: ", n_unassigned);
        ktr::write_fmt(6, "(a,i5)", " => Asigned      reflections: ", n_assigned);
        ktr::write_fmt(6, "(a,i5)", " => Non measured reflections: ", non_measured);
        ktr::write_fmt(6, "(a,f8.3)", " => Non measured reflections% ",
                       100.0f * static_cast<float>(non_measured) / static_cast<float>(nind));
    }

    const std::string file = wavelength_histogram_file(p);
    const int unit = ktr::find_free_unit(20, 499);
    if (unit < 0 || ktr::open_unit(unit, file, "replace", "rewind", "formatted", "write") != 0) {
        qi::output_not_written(" => The wavelength histogram file " + file + " cannot be written" +
                               qi::folder_in_the_way(file));
        return;
    }
    ktr::write_fmt(unit, "(3f12.5,a)", lo, hist.step, hi,
                   "  !  Histogram of observed wavelengths");
    for (int r = 0; r < 10; ++r) {
        std::string rec;
        for (int i = 1; i <= 10; ++i) rec += ktr::format("(i8)", hist.n(10 * r + i));
        ktr::write_line(unit, rec);
    }
    ktr::close_unit(unit);
}

} // namespace qm_laue
