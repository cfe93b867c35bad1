// qm_final_calc_out: the background and difference files (".bac").  The
// constant-step layouts of the background file read back as an observed-data
// file of the free format, so that a refined background can be reused.
// Every abscissa is zero-corrected (x - glb(1) - zero_i); the names in the
// headers are written without trailing blanks.
#include <cmath>
#include <vector>

#include "final/QM_Final_Calc_Out.h"
#include "io/QM_InOut.h"
#include "calc/QM_Profil_Background.h"

namespace qm_final_calc_out {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {
constexpr int bac_unit = 12;

// Nearest integer, half away from zero; a value outside the range of the
// field's integer becomes the largest one, which the field shows as asterisks.
int nearest(float v) {
    if (!(std::abs(v) < 2.0e9f)) return v < 0.0f ? -2000000000 : 2000000000;
    return static_cast<int>(std::lround(v));
}
} // namespace

void background_file(int i, float shift) {
    const int kind = qp::ipl(i);
    if (kind < 2 || kind > 4) return;
    qi::openfile(-12, i, 0);
    if (qi::file_error) qi::stop_cond(qi::file_error_mess.view(), 1);
    const int n = qp::npts(i);
    const std::string data = ktr::trim(qi::filedat(i));
    const std::string code = ktr::trim(qi::filenam);
    const bool constant = qp::iconstep(i) == 1;
    auto d = [&](int j) { return qp::y(j, i) - qp::yc(j, i) - qm_profil::backa(j, i); };

    if (kind == 4) {
        ktr::write_line(bac_unit, "XYDATA");
        ktr::write_line(bac_unit, "Zero-corrected difference pattern + background of:" + code);
        ktr::write_fmt(bac_unit, "(a,f14.6)", "INTER   1.0  1.0  0", qp::step(i));
        ktr::write_fmt(bac_unit, "(a,f12.4)", "TEMP  ", qp::tsamp(i));
        ktr::write_line(bac_unit, "2Theta/TOF/E(KeV)     Intensity         Sigma");
        ktr::write_line(bac_unit, std::string(45, '-'));
        for (int j = 1; j <= n; ++j)
            ktr::write_fmt(bac_unit, "(f17.4,2f14.2)", qp::txv(j, i) - shift, qp::y(j, i) - qp::yc(j, i),
                           std::sqrt(qp::var(j, i)));
    } else if (constant) {
        ktr::write_fmt(bac_unit, "(3f16.6,a,a)", qp::thmin(i) - shift, qp::step(i), qp::thmax(i) - shift,
                       kind == 2 ? "  Background of: " : "  Difference of: ", kind == 2 ? data : code);
        std::vector<int> v;
        v.reserve(static_cast<std::size_t>(std::max(n, 0)));
        for (int j = 1; j <= n; ++j) v.push_back(nearest(kind == 2 ? qm_profil::backa(j, i) : d(j)));
        if (v.empty())
            ktr::write_line(bac_unit, "");
        else
            ktr::write_fmt(bac_unit, "(10i8)", v);
    } else {
        ktr::write_line(bac_unit, kind == 2 ? "!  Background of: " + data : "!  Difference pattern for : " + code);
        for (int j = 1; j <= n; ++j)
            ktr::write_fmt(bac_unit, "(2f14.4)", qp::txv(j, i) - shift, kind == 2 ? qm_profil::backa(j, i) : d(j));
    }
    ktr::close_unit(bac_unit);
}

} // namespace qm_final_calc_out
