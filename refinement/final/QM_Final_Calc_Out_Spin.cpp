// qm_final_calc_out: the spin-density map of a magnetic phase.  The
// magnetisation-density structure factors F_M of the unique reflections up
// to sin(theta)/lambda = 1 are expanded to all their equivalents (F(hR) =
// F(h) exp(-2 pi i h.t) for the operator {R|t}) and to their Friedel mates
// (F(-h) = F(h)*, the density being real), and the density
// rho(r) = (1/V) sum_h F(h) exp(-2 pi i h.r) is synthesised by FFT.
#include "final/QM_Final_Calc_Out_Special.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <new>

#include "export_vtk/KRSL_Export_Vtk.h"
#include "fft/KRSL_FFT.h"
#include "reflections/KRSL_Reflections_Utilities.h"
#include "magnetic/QM_Flipr.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_final_calc_out {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace refl = krsl_reflections_utilities;

namespace {

// Doubles from 64 until n is reached, so 100 gives 128 and 128 stays 128. Above 4096 the value n
// itself comes back, whether or not it is a power of two; density_axis_length caps the result
// afterwards.
int lowest_power_of_two_from_64(int n) {
    int p = 64;
    while (p < n && p < 4096) p *= 2;
    return n > 4096 ? n : p;
}

} // namespace

// The stem is the name of the Fourier file less its last four characters, so the names built by
// output_name must end in an extension of that length, as ".fou".
std::string density_stem(int phase, bool first_of_run) {
    const std::string fou = qi::output_name(first_of_run ? qi::output_kind::density_fourier
                                                         : qi::output_kind::phase_density_fourier,
                                            0, phase);
    return fou.substr(0, fou.size() - 4);
}

// Example: ngrid 300 with hmax 70 gives 512, is cut to 128, then doubled to 256 because 141 points
// are needed. With hmax 150 the doubling also stops at 256, and density_synthesis drops the
// indices from 128 up.
int density_axis_length(int ngrid, int hmax) {
    int n = lowest_power_of_two_from_64(ngrid <= 2 * hmax ? 2 * hmax + 1 : ngrid);
    n = std::min(n, 128);
    // The axis must hold every index from -hmax to hmax, or the density
    // aliases: longer axes where the cell needs them, up to max_fft_axis.
    while (n < 2 * hmax + 1 && n < max_fft_axis) n *= 2;
    return n;
}

// The coefficients of the reflections (h, A + iB) of a phase on the
// transform grid (na, nb, nc), expanded by the operators of the group and
// their Friedel mates; coefficients whose indices the grid cannot hold are
// left out and counted.  With inf > 0 every coefficient placed is listed.
// Returns false when the grid cannot be allocated.
bool density_synthesis(const std::vector<refl::reflection_type>& list, int count,
                       const krsl_crystallographic_symmetry::space_group_type& group, float volume, int na, int nb,
                       int nc, ktr::array3<float>& rho, int inf, long& left_out) {
    using cplx = std::complex<float>;
    left_out = 0;
    std::vector<cplx> c;
    try {
        rho.deallocate();
        rho.allocate(1, na, 1, nb, 1, nc, 0.0f);
    } catch (const std::bad_alloc&) {
        qi::mess_cons(" => Error Allocating memory for RHO array");
        return false;
    }
    // The second allocation can fail after the first has succeeded; rho is then released, so that
    // a false return leaves no grid behind.
    try {
        c.assign(static_cast<std::size_t>(na) * nb * nc, cplx(0.0f, 0.0f));
    } catch (const std::bad_alloc&) {
        qi::mess_cons(" => Error Allocating memory for Re[RHO]");
        rho.deallocate();
        return false;
    }
    const int n[3] = {na, nb, nc};
    // Maps signed indices to their periodic place, the first axis running fastest: on a 64 x 64 x
    // nc grid (-1, 2, 0) goes to 63 + 2 * 64 = 191. The n added before the second remainder is
    // needed because % keeps the sign of a negative index. The transform's view and the copy into
    // rho rely on this same order.
    auto slot = [&](const int h[3]) -> cplx* {
        std::size_t off = 0, stride = 1;
        for (int k = 0; k < 3; ++k) {
            const int m = ((h[k] % n[k]) + n[k]) % n[k];
            off += static_cast<std::size_t>(m) * stride;
            stride *= static_cast<std::size_t>(n[k]);
        }
        return &c[off];
    };
    // Only the first count entries are filled; the list is allocated to its full capacity.
    for (int r = 0; r < count; ++r) {
        const refl::reflection_type& f = list[static_cast<std::size_t>(r)];
        const cplx ab(f.f_real, f.f_imag);
        for (int s = 1; s <= group.multiplicity; ++s) {
            const auto& op = group.operators(s);
            int h[3];
            // The indices are a row vector multiplied from the left, h R, so the sum runs over the
            // rows of the rotation; summing over the columns would give the indices of another
            // operator.
            for (int j = 1; j <= 3; ++j) {
                int v = 0;
                for (int i = 1; i <= 3; ++i) v += f.hkl(i) * op.rot(i, j);
                h[j - 1] = v;
            }
            // The phase takes the indices of the listed reflection, not the rotated ones. With h =
            // 1 and a translation of 1/2 along the first axis, phi is -pi and the coefficient
            // changes sign.
            double ht = 0.0;
            for (int i = 1; i <= 3; ++i) ht += static_cast<double>(f.hkl(i)) * op.tr(i);
            const double phi = -2.0 * 3.14159265358979323846 * ht;
            cplx v = ab / volume * cplx(static_cast<float>(std::cos(phi)), static_cast<float>(std::sin(phi)));
            if (inf > 0)
                ktr::write_fmt(inf, "(3i4,1x,4f12.4)", h[0], h[1], h[2], f.f_real, f.f_imag, v.real(), v.imag());
            // Brings the coefficient to one half of reciprocal space: (0, 0, -3) with v becomes
            // (0, 0, 3) with conj(v). Indices and value must change together, or the pair stored
            // below would be conjugated.
            if (h[2] < 0 || (h[2] == 0 && h[0] < 0) || (h[2] == 0 && h[0] == 0 && h[1] < 0)) {
                for (int& x : h) x = -x;
                v = std::conj(v);
            }
            // The inequality is strict because n/2 and -n/2 share one slot: an axis of 64 holds
            // indices up to 31. The count of those left out is per operator, so one reflection can
            // add to it several times.
            bool fits = true;
            for (int k = 0; k < 3; ++k) fits = fits && 2 * std::abs(h[k]) < n[k];
            if (!fits) {
                ++left_out;
                continue;
            }
            *slot(h) = v;
            // Both slots are assigned, not added to, so operators that lead to the same indices do
            // not count a reflection more than once. The conjugate mate is what makes the
            // transformed density real.
            const int m[3] = {-h[0], -h[1], -h[2]};
            *slot(m) = std::conj(v);
        }
    }
    // The listing of the real parts has to come before the transform, which overwrites c in place.
    if (inf > 0)
        for (std::size_t k = 0; k < c.size(); k += 10) {
            std::vector<float> re;
            for (std::size_t j = k; j < std::min(c.size(), k + 10); ++j) re.push_back(c[j].real());
            ktr::write_fmt(inf, "(10e11.4)", re);
        }
    int status = 0;
    krsl_fft::hfft(ktr::nd_view<cplx, 3>(c.data(), {na, nb, nc}), -1, status);
    if (status != 0) {
        qi::mess_cons(" => The Fourier transform of the spin density failed");
        rho.deallocate();
        return false;
    }
    // The factor is the number of grid points, which brings the transformed values to the plain
    // sum over coefficients; 1/V is already in each coefficient. Only the real part is kept, the
    // imaginary one being rounding error for Friedel pairs.
    const float total = static_cast<float>(na) * static_cast<float>(nb) * static_cast<float>(nc);
    for (int k = 1; k <= nc; ++k)
        for (int j = 1; j <= nb; ++j)
            for (int i = 1; i <= na; ++i)
                rho(i, j, k) = total * c[static_cast<std::size_t>(i - 1) +
                                         static_cast<std::size_t>(na) *
                                             (static_cast<std::size_t>(j - 1) + static_cast<std::size_t>(nb) * (k - 1))]
                                           .real();
    return true;
}

// Unique reflections are generated first, then given their magnetic structure factors, and only
// then is the grid chosen, since its axes depend on the largest indices found. The Fourier file
// stays open throughout, so every return after its opening must close it.
bool gen_fourier_density(int pattern, int phase, int natcum, int natoms, bool first_of_run) {
    const std::string stem = density_stem(phase, first_of_run);
    const auto& cell = qp::cellp(phase);
    const auto& group = qp::spgr(phase);
    const int fou = ktr::find_free_unit(40, 499);
    if (fou < 0 || ktr::open_unit(fou, stem + ".fou", "replace", "rewind", "formatted", "write") != 0) {
        qi::output_not_written(" => The file " + stem + ".fou cannot be written: Spin Density not calculated!");
        return false;
    }
    const int capacity = std::max(qp::maxreflx, 1);
    std::vector<refl::reflection_type> list(static_cast<std::size_t>(capacity));
    int count = 0;
    // The generator reports through this flag whether the list could hold all reflections; a
    // truncated list would give a wrong density, so the map is abandoned.
    bool complete = true;
    refl::uni_options opt;
    opt.complete = &complete;
    refl::hkl_uni_reflection(cell, group, true, 0.0f, 1.0f, "s", count, list, opt);
    if (!complete) {
        qi::mess_cons(ktr::format("(a,i7)", " => Maximum number or reflections attained! Increase MaxREFLX above ",
                                  count));
        qi::mess_cons(" => Spin Density not calculated!");
        ktr::close_unit(fou);
        return false;
    }
    for (int r = 0; r < count; ++r) {
        refl::reflection_type& f = list[static_cast<std::size_t>(r)];
        const krsl_math_3d::vec3_sp h{static_cast<float>(f.hkl(1)), static_cast<float>(f.hkl(2)),
                                      static_cast<float>(f.hkl(3))};
        ktr::fixed_array1<float, 1, 2> cmag, fm;
        cmag.fill(0.0f);
        fm.fill(0.0f);
        qm_flipr::mag_str(pattern, phase, qp::mltg(phase), natoms, natcum, qp::icet(phase), h, f.stl * f.stl, cmag,
                          &fm);
        // There is no observed value here, so both columns of the file carry the calculated
        // amplitude. The phase is converted from radians to degrees, while A and B in fm feed the
        // synthesis.
        f.f_obs = f.f_calc = cmag(1);
        f.phase = cmag(2) * 57.29578f;
        f.f_real = fm(1);
        f.f_imag = fm(2);
        ktr::write_fmt(fou, "(3i4,3f12.4)", f.hkl(1), f.hkl(2), f.hkl(3), f.f_obs, f.f_calc, f.phase);
    }

    // The grid: 0.2 A steps, or the requested divisions.
    float step = 0.2f;
    int ngrid[3] = {0, 0, 0};
    // The finest requested step is applied to all three axes: cells of 10, 10 and 20 A with 50
    // divisions each give steps 0.2, 0.2 and 0.4, hence 50, 50 and 100 points. A division left at
    // 0 counts as 1.
    const bool requested = qp::nn_grid(1, phase) + qp::nn_grid(2, phase) + qp::nn_grid(3, phase) != 0;
    if (requested) {
        step = 1.0e30f;
        for (int k = 1; k <= 3; ++k) step = std::min(step, cell.cell_par(k) / static_cast<float>(std::max(qp::nn_grid(k, phase), 1)));
    }
    int axis[3];
    for (int k = 1; k <= 3; ++k) {
        int lo = 0, hi = 0;
        for (int r = 0; r < count; ++r) {
            lo = std::min(lo, list[static_cast<std::size_t>(r)].hkl(k));
            hi = std::max(hi, list[static_cast<std::size_t>(r)].hkl(k));
        }
        // Both signs matter: indices from -7 to 4 give 7.
        const int hmax = std::max(std::abs(lo), hi);
        ngrid[k - 1] = static_cast<int>(cell.cell_par(k) / step + 0.5f);
        axis[k - 1] = density_axis_length(ngrid[k - 1], hmax);
    }

    const std::string inf_name =
        qi::output_name(first_of_run ? qi::output_kind::density_info : qi::output_kind::phase_density_info, 0, phase);
    const int inf = ktr::find_free_unit(40, 499);
    // This working file is optional: if it cannot be opened, the failure is reported and unit 0
    // turns the listing off in density_synthesis.
    const bool inf_open = inf > 0 && ktr::open_unit(inf, inf_name, "replace", "rewind", "formatted", "write") == 0;
    if (!inf_open) qi::output_not_written(" => The file " + inf_name + " cannot be written" + qi::folder_in_the_way(inf_name));
    ktr::array3<float> rho("RHO");
    long left_out = 0;
    const bool ok = density_synthesis(list, count, group, cell.cell_vol, axis[0], axis[1], axis[2], rho,
                                      inf_open ? inf : 0, left_out);
    if (inf_open) ktr::close_unit(inf);
    if (left_out > 0)
        qi::mess_cons(ktr::format("(a,i0,a)", " => Spin density: ", static_cast<int>(left_out),
                                  " coefficients beyond the largest grid left out"));
    if (ok) {
        // The error flag is shared by the export module, so it is cleared first; a failure left
        // from an earlier export would otherwise be reported for this one.
        krsl_export_vtk::vtk_error = false;
        krsl_export_vtk::write_grid_vesta_cp(rho, cell, "Spin Density Generated by Quelmark", stem, "P");
        if (krsl_export_vtk::vtk_error) qi::mess_cons(" => " + ktr::trim(krsl_export_vtk::vtk_message.view()));
        else if (first_of_run) qi::density_grid_written = stem + ".pgrid";
    }
    ktr::close_unit(fou);
    return ok;
}

} // namespace qm_final_calc_out
