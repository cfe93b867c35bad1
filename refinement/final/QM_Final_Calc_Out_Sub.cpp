// qm_final_calc_out: the per-phase profile files, the report of array
// dimensions and the counting-time rescaling of the plot profiles.
#include "final/QM_Final_Calc_Out_Sub.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "model/QM_Prfx.h"
#include "io/QM_InOut.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "calc/QM_Profil.h"
#include "calc/QM_Profil_Background.h"
#include "cycles/QM_Output_Cycles_Bragg.h"
#include "reflections/QM_Reflections.h"
#include "final/QM_Final_Calc_Out.h"

namespace qm_final_calc_out {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

constexpr int listing = 7;
constexpr int sub_unit = 23;
constexpr int data_unit = 4;
constexpr float rad = 57.29578f; // degrees per radian

// Nearest integer, halves away from zero; a value beyond the range of the
// field's integer becomes the largest one, which the I8 field shows as
// asterisks.
int nearest_count(float v) {
    if (!(std::fabs(v) < 2.0e9f)) return v < 0.0f ? -2000000000 : 2000000000;
    return static_cast<int>(std::lround(v));
}

// The profiles of the pattern that the counting-time rescaling changed, as
// the refinement left them, until the plot files are written.
struct kept_profiles_type {
    int pattern = 0;
    std::vector<float> y, yc, var;
};
kept_profiles_type kept_profiles;

// The reflections of pattern i: the blocks of every phase, within the list.
int listed_reflections(int i) {
    int n = 0;
    for (int p = 1; p <= qp::nphase; ++p) n += qp::num_refl(p, i);
    return std::min(n, qp::maxreflx);
}

} // namespace

std::vector<float> phase_profile(int i, int p, const std::function<float(int)>& intensity) {
    const int np = std::max(qp::npts(i), 0);
    std::vector<float> c(static_cast<std::size_t>(np), 0.0f);
    const float zero = qp::glb(1, i) + qp::zero_i(i);
    const int npr = qp::npro(p, i);
    const bool tof = qp::ixunit(i) == 1;
    const float limit = qp::wdt(i) * qp::wdt(i);
    const float scale = qp::par(p, 1, i);
    const int nref = listed_reflections(i);
    for (int r = 1; r <= nref; ++r) {
        if (reflections_mod::decode_irefs(qp::irefs(r, i)).phase != p) continue;
        const qm_output_cycles::reflection_window_type w = qm_output_cycles::reflection_window(r, i, p, zero);
        qm_output_cycles::reflection_shape(r, i, p, w);
        // The points the peak reaches, whether or not its centre lies in the
        // plotted range: a point takes it when its reflection range holds it.
        int j1 = 1, j2 = 0;
        qm_iterate_calc_cw::point_range(i, w.x - w.left, w.x + w.right, j1, j2);
        const float f2 = intensity(r);
        if (f2 == 0.0f) continue; // nothing to add (a reflection without a match, or without intensity)
        const float factor = scale * qp::refs(r, 3, i) * qp::corr(r, i) * f2;
        for (int j = j1; j <= j2; ++j) {
            int first = 0, last = 0;
            if (!qp::unpack_kr(qp::kr(j, i), first, last) || last < first || r < first || r > last) continue;
            const float x = qp::txv(j, i);
            const float delta = x - w.x;
            const float width = npr == 11 && delta > 0.0f ? w.hr : w.h;
            // Time of flight: the window alone decides, as in the summation.
            if (delta * delta / (width * width) > limit && !tof) continue;
            const float omega = qm_output_cycles::point_shape(i, p, w, x);
            c[static_cast<std::size_t>(j - 1)] += omega * factor;
        }
    }
    return c;
}

float sub_scale(float ymax) {
    float s = 1.0f, y = ymax;
    while (y >= 1.0e6f && s > 0.0f) {
        s *= 0.1f;
        y *= s;
    }
    return s;
}

void sub_profile(int i, int p, bool magnetic, float ymax) {
    qi::openfile(19, i, p);
    if (qi::file_error) qi::stop_cond(qi::file_error_mess.view(), 1);
    const bool constant = qp::iconstep(i) == 1;
    const std::string name(qp::phsnm(p).view().substr(0, 30));
    if (constant)
        ktr::write_fmt(sub_unit, "(f10.4,f10.6,f10.4,a,i3,1x,a30)", qp::thmin(i) - qp::glb(1, i), qp::step(i),
                       qp::thmax(i) - qp::glb(1, i), "   ! Phase No: ", p, name);
    else
        ktr::write_fmt(sub_unit, "(a,i3,1x,a30)", "! Phase No.: ", p, name);
    qi::message_cons(" Contribution to Yi for phase: ", p, 0.0f, 1);

    const float s = sub_scale(ymax);
    const std::vector<float> c = phase_profile(i, p, [&](int r) {
        if (!magnetic) return qp::ff(r, i);
        const bool kept = r >= mag_f2.lbound(1) && r <= mag_f2.ubound(1) && i >= mag_f2.lbound(2) && i <= mag_f2.ubound(2);
        return kept ? mag_f2(r, i) : 0.0f;
    });
    const int np = static_cast<int>(c.size());
    std::vector<float> v(c.size());
    for (int j = 1; j <= np; ++j) {
        // The background of the point as the final calculation has stored
        // it in bk before these files: evaluating the background model again
        // would apply the scale and shift of a stored background curve a
        // second time to values that already hold them.
        const float b = qp::iot(i) > 2 ? qp::bk(j, i) : 0.0f;
        v[static_cast<std::size_t>(j - 1)] = s * (b + c[static_cast<std::size_t>(j - 1)]);
    }
    if (constant) {
        std::vector<int> counts;
        counts.reserve(v.size());
        for (float x : v) counts.push_back(nearest_count(x));
        if (!counts.empty()) ktr::write_fmt(sub_unit, "(10i8)", counts);
    } else if (qp::ixunit(i) == 0) {
        // The abscissa corrected for the shift of the pattern at the point:
        // zero, displacement (cos theta, or cos 2theta for disp_ds) and
        // transparency (sin 2theta, as the peak positions take it).
        for (int j = 1; j <= np; ++j) {
            const float t = qp::txv(j, i);
            const float c_term = qp::disp_ds(i) ? std::cos(t / rad) : std::cos(0.5f * t / rad);
            const float x = t - (qp::glb(1, i) + qp::glb(2, i) * c_term + qp::glb(3, i) * std::sin(t / rad));
            ktr::write_fmt(sub_unit, "(f14.6,f14.4)", x, v[static_cast<std::size_t>(j - 1)]);
        }
    } else if (qp::ixunit(i) == 1) {
        for (int j = 1; j <= np; ++j)
            ktr::write_fmt(sub_unit, "(f14.6,f14.4)", qp::txv(j, i) - qp::glb(1, i), v[static_cast<std::size_t>(j - 1)]);
    }
    ktr::close_unit(sub_unit);
}

void print_dimensions(int u) {
    const std::string rule66 = " " + std::string(66, '-');
    const std::string rule58 = " " + std::string(58, '-');
    ktr::write_fmt(u, "(/,a)", rule66);
    ktr::write_fmt(u, "(a,i2)", " => Number of bytes for floating point variables:", 4);
    ktr::write_fmt(u, "(a)", " => Dimensions of dynamic allocated arrays in this run of Quelmark:");
    ktr::write_fmt(u, "(a,/)", rule66);
    ktr::write_fmt(u, "(a,i9,a,/)", " => Total approximate array memory (dynamic + static): ", qp::memo, " bytes");
    struct row {
        const char* label;
        std::int64_t value;
        const char* text;
    };
    const row dynamic[] = {
        {"    MaxPOINT= ", qp::maxpoint, " Max.num. of points(+int. Inten.)/diffraction pattern       "},
        {"    MaxREFLT= ", qp::maxreflx, " Max.num. of reflections/diffraction pattern               "},
        {"    MaxPARAM= ", qp::maxparam, " Max.num. of refinable parameters                          "},
        {"    MaxOVERL= ", qp::maxoverl, " Max.num. of overlapping reflections                       "},
    };
    for (const row& r : dynamic) ktr::write_fmt(u, "(a,i8,a)", r.label, r.value, r.text);
    ktr::write_fmt(u, "(/,a)", rule58);
    ktr::write_fmt(u, "(a,i2)", " => Number of bytes for floating point arrays:", 4);
    ktr::write_fmt(u, "(a)", " => Dimensions of fixed arrays in this release of Quelmark:");
    ktr::write_fmt(u, "(a,/)", rule58);
    const row fixed[] = {
        {"    NPATT   = ", qp::NPATT, " Max.num. of powder diffraction patterns                    "},
        {"    NATS    = ", qp::NATS, " Max.num. of atoms (all kind) in asymmetric unit            "},
        {"    MPAR    = ", qp::MPAR, " Max.num. of non atomic parameters/phase                    "},
        {"    IEXCL   = ", qp::IEXCL, " Max.num. of excluded regions                               "},
        {"    IBACP   = ", qp::IBACP, " Max.num. of background points for interpolation            "},
        {"    NPHT    = ", qp::NPHT, " Max.num. of phases                                         "},
        {"    NMAGM   = ", qp::NMAGM, " Max.num. of rotation-matrices sets for magnetic structure  "},
        {"    NBASIS  = ", qp::NBASIS, " Max.num. of basis functions associated to a single atom    "},
        {"    NIREPS  = ", qp::NIREPS, " Max.num. of irreducible representations to be combined     "},
        {"    N_EQ    = ", qp::N_EQ, " Max.num. of user-supplied symmetry operators/propagation vectors"},
        {"    NGL     = ", qp::NGL, " Max.num. of global parameters/diffraction pattern          "},
        {"    N_LINC  = ", qp::N_LINC, " Max.num. of global linear restraints                        "},
        {"    NAT_P   = ", qp::NAT_P, " Max.num. of atomic parameters per atom                     "},
        {"    NCONST  = ", qp::NCONST, " Max.num. of slack constraints per phase                    "},
        {"    N_SPE   = ", qp::N_SPE, " Max.num. of different chemical species                     "},
        {"    N_FORM  = ", qp::N_FORM, " Max.num. of scattering factor values in a table            "},
        {"    NPR     = ", qp::NPR, " Max.num. of points defining a numerical profile            "},
        {"    INPR    = ", qp::INPR, " Max.num. of different numerical peak shapes                "},
        {"    NPRC    = ", qp::NPRC, " Max.num. of terms in the table for correcting intensities  "},
        {"    NSOL    = ", qp::NSOL, " Max.num. of solutions to be stored in Montecarlo searchs   "},
    };
    for (const row& r : fixed) ktr::write_fmt(u, "(a,i8,a)", r.label, r.value, r.text);
}

bool counting_time_rescale(int i) {
    // The file the pattern was read from: its name and the extension it was
    // opened with (".dat" when the run gave none), not a file of the same
    // name with another extension.
    const std::string extension = ktr::trim(qi::extdat(i));
    const std::string file = ktr::trim(qi::filedat(i)) + (extension.empty() ? ".dat" : extension);
    auto cannot = [&](const std::string& why) {
        if (ktr::unit_opened(data_unit)) ktr::close_unit(data_unit);
        if (ktr::unit_opened(listing))
            ktr::write_line(listing, " => The counting times of pattern " + std::to_string(i) + " could not be read again from " +
                                         file + " (" + why + "): its plot files show the profiles normalised to a common time");
        return false;
    };
    if (ktr::open_unit(data_unit, file, "old", "rewind", "formatted", "read") != 0)
        return cannot("the file cannot be opened");
    std::string line;
    for (int k = 1; k <= 4; ++k)
        if (ktr::read_line(data_unit, line) != 0) return cannot("the header ends before its fifth line");
    float first = 0.0f, step = 0.0f, last = 0.0f;
    if (ktr::read_line(data_unit, line) != 0 || ktr::read_free(line, first, step, last) != 0)
        return cannot("the range line on line 5 does not read as three numbers");
    const float count = step != 0.0f ? (last - first) / step + 1.5f : 0.0f;
    // The header's count, but never more points than the pattern holds.
    const int np = std::max(qp::npts(i), 0);
    const int n = std::isfinite(count) && count > 0.0f ? static_cast<int>(std::min(count, static_cast<float>(np))) : 0;
    // The pairs, five to a record of fields 6 + 10 wide; a pair whose field
    // lies beyond the end of its record is not in the file.  Nothing changes
    // until the reading is over and a mean time exists.
    std::vector<float> times, counts;
    bool more = true;
    while (more && static_cast<int>(times.size()) < n && ktr::read_line(data_unit, line) == 0) {
        const int want = std::min(5, n - static_cast<int>(times.size()));
        for (int k = 0; k < want && more; ++k) {
            const std::size_t at = static_cast<std::size_t>(k) * 16;
            float t = 0.0f, c = 0.0f;
            more = line.size() > at && ktr::read_fmt(line.substr(at, 16), "(f6.0,f10.0)", t, c) == 0;
            if (!more) break;
            times.push_back(t);
            counts.push_back(c);
        }
    }
    ktr::close_unit(data_unit);
    double sum = 0.0;
    for (float t : times) sum += t;
    const float mean = times.empty() ? 0.0f : static_cast<float>(sum / static_cast<double>(times.size()));
    if (!(mean != 0.0f) || !std::isfinite(mean)) return cannot("no counting time was read");
    kept_profiles = kept_profiles_type{i, {}, {}, {}};
    for (int j = 1; j <= static_cast<int>(times.size()); ++j) {
        kept_profiles.y.push_back(qp::y(j, i));
        kept_profiles.yc.push_back(qp::yc(j, i));
        kept_profiles.var.push_back(qp::var(j, i));
    }
    for (int j = 1; j <= static_cast<int>(times.size()); ++j) {
        qp::var(j, i) = times[static_cast<std::size_t>(j - 1)];
        qp::y(j, i) = counts[static_cast<std::size_t>(j - 1)];
        qp::yc(j, i) = qp::yc(j, i) * qp::var(j, i) / mean;
    }
    return true;
}

void counting_time_restore(int i) {
    if (kept_profiles.pattern != i) return;
    for (std::size_t k = 0; k < kept_profiles.y.size(); ++k) {
        const int j = static_cast<int>(k) + 1;
        qp::y(j, i) = kept_profiles.y[k];
        qp::yc(j, i) = kept_profiles.yc[k];
        qp::var(j, i) = kept_profiles.var[k];
    }
    kept_profiles = kept_profiles_type{};
}

} // namespace qm_final_calc_out
