// qm_output_files: the selected-points profile file (see QM_Output_Files_Points.h).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "strings/KRSL_String_Utilities.h"
#include "math/KRSL_Math_General.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "pcr/QM_Pcr.h"
#include "calc/QM_Profil_Background.h"
#include "cycles/QM_Output_Cycles_Bragg.h"
#include "reflections/QM_Reflections.h"
#include "export/QM_Output_Files.h"
#include "final/QM_Output_Files_Points.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_output_files {

namespace {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace mg = krsl_math_general;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qoc = qm_output_cycles;

constexpr int listing = 7;

// The same zero goes into choosing the points and into shaping the contributions, so a reflection
// sits at one position in both. The header record prints glb(1, n) without zero_i.
float zero_of(int n) { return qp::glb(1, n) + qp::zero_i(n); }

// The window fixes where reflection k lies, reflection_shape then prepares its shape, and
// point_shape evaluates that shape at the abscissa of point i. The result of reflection_shape is
// not passed on by value, so it must run just before point_shape and for the same k.
float contribution(int i, int k, int n) {
    const int p = reflections_mod::decode_irefs(qp::irefs(k, n)).phase;
    const qoc::reflection_window_type w = qoc::reflection_window(k, n, p, zero_of(n));
    qoc::reflection_shape(k, n, p, w);
    return qoc::point_shape(n, p, w, qp::txv(i, n)) * qp::refs(k, 3, n) * qp::corr(k, n);
}

// The point at abscissa x of pattern n (np points).
int point_at(int n, int np, float x) {
    // With a constant step the nearest point is computed directly: 1.5 is one half for rounding
    // plus one because points count from 1. With thmin 10 and step 0.5, x = 11.2 gives 3.9, so
    // point 3 (at 11.0), and x = 11.3 gives 4.1, so point 4 (at 11.5).
    int j = 0;
    if (qp::iconstep(n) == 1 && qp::step(n) > 0.0f)
        j = static_cast<int>((x - qp::thmin(n)) / qp::step(n) + 1.5f);
    else
        j = mg::locate_r(ktr::cmat_view<float>(qp::txv).col(n), np, x);
    // An abscissa beyond either end falls on the end point. The clamp needs np of at least 1,
    // which the caller checks first.
    return std::clamp(j, 1, np);
}

} // namespace

void prof_contrib_cw(int i, int k, int n, float& c) { c = contribution(i, k, n); }
void prof_contrib_tof(int i, int k, int n, float& c) { c = contribution(i, k, n); }

void select_points(int n, int npoints, std::optional<int> all) {
    const std::string name = qi::output_name(qi::output_kind::special_profile_file, n);
    const int lun = su::get_logunit();
    // Having no free unit yields -1, so it takes the same failure path as an open that fails.
    const int st = lun > 0 ? ktr::open_unit(lun, name, "replace", "rewind", "formatted", "write") : -1;
    if (st != 0) {
        const std::string why = ktr::format("(a,a,a,i0,a,a)", " => The selected-points profile file ", name,
                                            " of pattern ", n, " cannot be written: ",
                                            lun > 0 ? ktr::iostat_message(st) : std::string("no free unit"));
        qi::output_not_written(why);
        return;
    }
    // The count is held to the pattern's own points and to the array capacity; a negative request
    // becomes 0.
    const int np = std::clamp(std::min(npoints, qp::npts(n)), 0, qp::maxpoint);
    int nref = 0;
    for (int p = 1; p <= qp::nphase; ++p) nref += qp::num_refl(p, n);
    nref = std::clamp(nref, 0, qp::maxreflx);

    // The running numbers of the wavelength-1 reflections of the phases of
    // kind 2, and the points at their positions.
    std::vector<int> number(static_cast<std::size_t>(nref) + 1, 0);
    std::vector<int> points;
    // Stays 0 when no phase is of kind 2, and the later steps test for that before using it as an
    // index.
    int listed_phase = 0;
    for (int p = 1; p <= qp::nphase; ++p) {
        if (qp::jbt(p) != 2) continue;
        listed_phase = p;
        int count = 0;
        for (int k = 1; k <= nref; ++k) {
            const reflections_mod::reflection_code_type code = reflections_mod::decode_irefs(qp::irefs(k, n));
            if (code.phase != p || code.wavelength != 1) continue;
            // The number is given before any test on position, so a reflection that selects no
            // point still counts and later numbers do not shift.
            number[static_cast<std::size_t>(k)] = ++count;
            if (all || np < 1) continue;
            const qoc::reflection_window_type w = qoc::reflection_window(k, n, p, zero_of(n));
            // Without this test a reflection below the range would be clamped onto point 1.
            if (w.skipped || w.x < qp::thmin(n)) continue;
            const int j = point_at(n, np, w.x);
            // Inserting at the lower bound keeps the list sorted and free of duplicates: 60 goes
            // between 40 and 75, and a second 60 adds nothing.
            const auto at = std::lower_bound(points.begin(), points.end(), j);
            if (at == points.end() || *at != j) points.insert(at, j);
        }
    }
    int neff = 0;
    if (all) {
        points.resize(static_cast<std::size_t>(np));
        for (int j = 1; j <= np; ++j) {
            points[static_cast<std::size_t>(j - 1)] = j;
            int first = 0, last = 0;
            if (qp::unpack_kr(qp::kr(j, n), first, last)) neff = std::max(neff, last);
        }
    } else if (!points.empty()) {
        // The list is sorted, so back() is the highest selected point, and its range alone
        // supplies Neff.
        int first = 0;
        qp::unpack_kr(qp::kr(points.back(), n), first, neff);
    }
    const int npoi = static_cast<int>(points.size());

    const int unit = qp::ixunit(n);
    if (unit == 0) {
        ktr::write_line(lun, "! Npoi  Neff x-unit        zero     SyCos     SySin");
        ktr::write_fmt(lun, "(3i6,3f12.5)", npoi, neff, 0, qp::glb(1, n), qp::glb(2, n), qp::glb(3, n));
    } else {
        ktr::write_line(lun, "! Npoi  Neff x-unit        zero      Dtt1      Dtt2    dtt_1overd");
        ktr::write_fmt(lun, "(3i6,4f12.5)", npoi, neff, unit, qp::glb(1, n), qp::dtt1(n), qp::dtt2(n),
                       qp::dtt_1overd(n));
    }
    if (unit != 0 && unit != 1) {
        ktr::close_unit(lun);
        return;
    }
    const bool tof = unit == 1;
    ktr::write_fmt(lun, "(a,a)",
                   "!    N   (i)  NRef1  NRef2   yobs(i)   sigma2(i)     ycal(i)    backg(i)      ",
                   tof ? "   TOF        TOF1        TOF2" : "2theta     2theta1     2theta2");
    ktr::write_line(lun, "!            jLPC_x_Omega(i)(Nref1:Nref2)   ->       Blocks of eight contributions");

    const bool own_form = qp::nphase > 1 ||
                          (listed_phase > 0 && (qp::jview(listed_phase) == -13 || qp::jview(listed_phase) == -10));
    const float scale = listed_phase > 0 ? qp::par(listed_phase, 1, n) : 0.0f;
    std::vector<float> c;
    // Kept outside the loop: a point without listed reflections repeats the previous NRef1 and
    // gets NRef2 one lower, for example 5 and 4, which reads as an empty range.
    int nref1 = 0;
    for (int place = 1; place <= npoi; ++place) {
        const int i = points[static_cast<std::size_t>(place - 1)];
        int first = 0, last = 0;
        if (!qp::unpack_kr(qp::kr(i, n), first, last)) continue;
        const float b = qm_profil::backa(i, n);
        c.clear();
        float sum = 0.0f;
        int k_first = 0, k_last = 0;
        // The bound nref keeps k inside number, and without a listed phase the loop does not run.
        for (int k = first; k <= std::min(last, nref) && listed_phase > 0; ++k) {
            const reflections_mod::reflection_code_type code = reflections_mod::decode_irefs(qp::irefs(k, n));
            if (code.phase != listed_phase || (!tof && code.wavelength != 1)) continue;
            if (c.empty()) {
                nref1 = number[static_cast<std::size_t>(k)];
                k_first = k;
            }
            k_last = k;
            float ck = 0.0f;
            if (tof) prof_contrib_tof(i, k, n, ck);
            else prof_contrib_cw(i, k, n, ck);
            c.push_back(ck);
            // The sum carries scale and F^2 but the listed value does not: with scale 2, ff 10 and
            // ck 0.5, the list receives 0.5 and the sum 10.
            sum += scale * qp::ff(k, n) * ck;
        }
        const int nref2 = nref1 + static_cast<int>(c.size()) - 1;
        // The two forms fill the same columns differently, while the column titles written above
        // stay the same for both.
        const float i1 = own_form ? sum + b : qp::y(i, n);
        const float i3 = own_form ? qp::y(i, n) : qp::yc(i, n);
        ktr::write_fmt(lun, "(4i6,7f12.3)", place, i, nref1, nref2, i1, qp::var(i, n), i3, b, qp::txv(i, n),
                       k_first > 0 ? qp::refs(k_first, 2, n) : 0.0f, k_last > 0 ? qp::refs(k_last, 2, n) : 0.0f);
        // Eleven contributions make one record of eight and one of three; an empty list writes
        // none.
        for (std::size_t f = 0; f < c.size(); f += 8) {
            const std::vector<float> block(c.begin() + static_cast<long>(f),
                                           c.begin() + static_cast<long>(std::min(c.size(), f + 8)));
            ktr::write_fmt(lun, "(24x,8f12.4)", block);
        }
    }
    ktr::close_unit(lun);
}

} // namespace qm_output_files
