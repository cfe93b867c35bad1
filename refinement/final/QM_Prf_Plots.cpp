// qm_prf: the point file (".pl1") and the reflection file (".pl2") of a
// pattern for simple plotting programs (Prf 4, 5, 6).  Neither has a
// heading: one record per point (abscissa, observed, calculated, difference
// and, for Prf 5 and 6, the background, the last two shifted below zero) and
// one record per reflection (its position, a tick height that tells its
// phase and, for Prf 5 and 6, its indices).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "final/QM_Prf.h"
#include "math/KRSL_Math_General.h"
#include "model/QM_Globals.h"
#include "reflections/QM_Reflections.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_prf {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

constexpr int point_unit = 1;
constexpr int reflection_unit = 20;

int clamped(long long v) { return static_cast<int>(std::clamp(v, -2147483647LL - 1, 2147483647LL)); }

// Opens both files of pattern n; false (with a console line) when one fails.
bool open_both(int n) {
    for (int k = 0; k < 2; ++k) {
        const int unit = k == 0 ? point_unit : reflection_unit;
        const std::string name = plot_file_name(n, k == 0 ? ".pl1" : ".pl2");
        // A file of a former run is replaced, never overwritten in part.
        if (ktr::open_unit(unit, name, "replace", "rewind", "formatted", "write") != 0) {
            qi::output_not_written(" => The plot file " + name + " cannot be opened: not written" + qi::folder_in_the_way(name));
            if (k == 1) ktr::close_unit(point_unit);
            return false;
        }
    }
    return true;
}

void close_both() {
    ktr::close_unit(point_unit);
    ktr::close_unit(reflection_unit);
}

// The tenth of a value, truncated, as the Prf 4 file compares positions.
float tenth(float v) { return std::trunc(10.0f * v); }

// The indexed reflection records of Prf 5 and 6; height(phase) the tick.
template <class H>
void indexed_reflections(int n, int nref, H height) {
    for (int i = 1; i <= nref; ++i) {
        const reflection_code_type rc = decode_reflection(qp::irefs(i, n));
        ktr::write_fmt(reflection_unit, "(f14.4,i8,a,3i3,a,i3)", plot_position(i, n), height(rc.phase), " (", rc.h,
                       rc.k, rc.l, ") ", reflections_mod::reflection_harmonics(i, n).column);
    }
}

} // namespace

std::string plot_file_name(int n, std::string_view extension) {
    return qi::output_name(extension == ".pl1" ? qi::output_kind::plot_points : qi::output_kind::plot_reflections, n);
}

void picsure(const int& n, const int& nref, const float& ymin, const float& ymax) {
    if (!(ymax - ymin > 0.0f)) return;
    if (!open_both(n)) return;
    const int np = std::max(qp::npts(n), 0);
    // The excluded regions are blanked out in copies of the profiles: the
    // profiles of the run stay as they are for every later writer.
    std::vector<float> yo(static_cast<std::size_t>(np)), yca(static_cast<std::size_t>(np));
    for (int j = 1; j <= np; ++j) {
        yo[static_cast<std::size_t>(j - 1)] = qp::y(j, n);
        yca[static_cast<std::size_t>(j - 1)] = qp::yc(j, n);
    }
    const int nex = qp::nexcrg(n);
    for (int k = 1; k <= nex && np > 0; ++k) {
        int i1 = 0, i2 = 0;
        if (qp::iconstep(n) == 1) {
            i1 = truncated((qp::alow(k, n) - qp::thmin(n)) / qp::step(n) + 1.5f);
            i2 = truncated((qp::ahigh(k, n) - qp::thmin(n)) / qp::step(n) + 1.5f);
        } else {
            const auto x = ktr::cmat_view<float>(qp::txv).col(n);
            i1 = krsl_math_general::locate_r(x, np, qp::alow(k, n));
            i2 = krsl_math_general::locate_r(x, np, qp::ahigh(k, n));
        }
        i1 = std::min(std::max(i1, 1), np);
        i2 = std::min(std::max(i2, 1), np);
        for (int j = i1; j <= i2; ++j) yo[static_cast<std::size_t>(j - 1)] = yca[static_cast<std::size_t>(j - 1)] = 0.0f;
    }
    const float zero = 0.0f;
    for (int j = 1; j <= np; ++j) {
        const float x = qp::txv(j, n);
        const float o = yo[static_cast<std::size_t>(j - 1)], c = yca[static_cast<std::size_t>(j - 1)];
        ktr::write_free(point_unit, x, o, c, o - c);
        // Zero records at the edges of the regions, so that the curves drop
        // to zero there.
        for (int k = 1; k <= nex; ++k) {
            if (tenth(qp::alow(k, n) - qp::step(n)) == tenth(x))
                ktr::write_free(point_unit, qp::alow(k, n) - qp::step(n), zero, zero, zero);
            else if (tenth(qp::ahigh(k, n)) == tenth(x))
                ktr::write_free(point_unit, qp::ahigh(k, n) + qp::step(n), zero, zero, zero);
        }
    }
    for (int i = 1; i <= nref; ++i) {
        const float r = tenth(qp::refs(i, 2, n));
        bool inside = false;
        for (int k = 1; k <= nex && !inside; ++k) inside = tenth(qp::alow(k, n)) < r && r < tenth(qp::ahigh(k, n));
        if (inside) continue;
        const float height = static_cast<float>(10 - decode_reflection(qp::irefs(i, n)).phase);
        ktr::write_free(reflection_unit, plot_position(i, n), height, 0.8f);
    }
    close_both();
}

void plot_xvgr(const int& n, const int& nref, const float& ymin, const float& ymax) {
    if (!open_both(n)) return;
    const int dshift = truncated(ymax / 4.0f);
    const int bshift = truncated(ymin / 4.0f);
    for (int j = 1; j <= std::max(qp::npts(n), 0); ++j) {
        const float x = qp::txv(j, n);
        int d = truncated(qp::y(j, n) - qp::yc(j, n));
        if (excluded_point(n, x)) d = 0;
        ktr::write_fmt(point_unit, "(f14.4,4(1x,i8))", x, truncated(qp::y(j, n)), truncated(qp::yc(j, n)),
                       clamped(static_cast<long long>(d) - dshift),
                       clamped(static_cast<long long>(truncated(qp::bk(j, n))) - bshift));
    }
    const long long tick = std::max(1LL, truncated_wide(ymax / 16.0f));
    indexed_reflections(n, nref, [&](int phase) { return (1 - phase) * tick; });
    close_both();
}

void plot_xy(const int& n, const int& nref, const float& ymin, const float& ymax) {
    if (!open_both(n)) return;
    for (int j = 1; j <= std::max(qp::npts(n), 0); ++j) {
        const float x = qp::txv(j, n);
        float d = qp::y(j, n) - qp::yc(j, n);
        if (excluded_point(n, x)) d = 0.0f;
        ktr::write_fmt(point_unit, "(5f14.4)", x, qp::y(j, n), qp::yc(j, n), d - ymax / 4.0f, qp::bk(j, n) - ymin / 4.0f);
    }
    indexed_reflections(n, nref, [&](int phase) { return truncated(static_cast<float>(phase - 1) * (-ymax / 16.0f)); });
    close_both();
}

} // namespace qm_prf
