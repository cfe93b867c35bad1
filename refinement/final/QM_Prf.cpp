// qm_prf: the compact profile file (see QM_Prf.h).
#include "final/QM_Prf.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "reflections/QM_Reflections.h"

namespace qm_prf {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

namespace {

// One block of values by its layout; an empty block is one empty line.
template <class T>
void block(std::string_view layout, const std::vector<T>& values) {
    if (values.empty()) {
        ktr::write_line(prf_unit, "");
        return;
    }
    ktr::write_fmt(prf_unit, layout, values);
}

// The title part of the first record: a title that begins with "comm" in
// lower case loses those four letters.
std::string title_part() {
    const std::string_view t = qp::title.view();
    return ktr::trim(t.substr(0, 4) == "comm" ? t.substr(4) : t);
}

} // namespace

namespace {

// The layouts of the intensity blocks in fields of seven characters, from
// four decimals to none, and the largest intensity below which each is
// chosen (none for the last).
constexpr const char* decimal_layouts[] = {"(8(f7.4,1x))", "(8(f7.3,1x))", "(8(f7.2,1x))", "(8(f7.1,1x))",
                                           "(8(f7.0,1x))"};
constexpr float below[] = {100.0f, 1000.0f, 10000.0f, 100000.0f};

// The layout intensity_layout chooses, by its place in decimal_layouts (a
// maximum that is not a number fails every comparison: the last).
std::size_t layout_of(float ymax) {
    std::size_t k = 0;
    while (k < std::size(below) && !(ymax < below[k])) ++k;
    return k;
}

} // namespace

ktr::fstring<12> intensity_layout(float ymax) { return decimal_layouts[layout_of(ymax)]; }

ktr::fstring<16> block_layout(float ymax, float lo, float hi) {
    auto holds = [lo, hi](std::string_view layout) {
        return ktr::format(layout, lo).find('*') == std::string::npos &&
               ktr::format(layout, hi).find('*') == std::string::npos;
    };
    for (std::size_t k = layout_of(ymax); k < std::size(decimal_layouts); ++k)
        if (holds(decimal_layouts[k])) return decimal_layouts[k];
    return "(8(es12.5,1x))";
}

void write_prf(const int& l, const int& vectors, const int& nrefl, const float& zero, const float& ymax) {

    // Record 1: the title, the cell, symbol and temperature of phase 1 and pattern 1.
    const auto& cell = qp::cellp(1);
    CELL_SP_STRING = "";
    const std::string spgr = "   spgr: " + std::string(qp::symb(1).view()) + "   temp:  ";
    ktr::write_text(CELL_SP_STRING, "(a,3f10.5,3f10.4,a,f8.2)", "  cell: ", cell.cell_par, cell.cell_ang, spgr,
                    qp::tsamp(1));
    ktr::write_line(prf_unit, title_part() + "  " + CELL_SP_STRING.trimmed());

    // Records 2 to 5a: zero, range, counts, wavelengths and conversion constants.
    ktr::write_fmt(prf_unit, "(a,f9.4)", "3111   1.0000", zero);
    ktr::write_fmt(prf_unit, "(2f8.3,f8.5,2i8)", qp::thmax(l), qp::thmin(l), qp::step(l), 8, qp::ixunit(l));
    const int n = qp::nphase;
    if (qp::ixunit(l) == 0)
        ktr::write_fmt(prf_unit, "(i3,i7,5f10.5)", n, qp::npts(l), qp::lamda(1, l), qp::lamda(2, l), qp::glb(1, l),
                       qp::glb(2, l), qp::glb(3, l));
    else
        ktr::write_fmt(prf_unit, "(i3,i7,5f10.5)", n, qp::npts(l), qp::lamda(1, l), qp::lamda(2, l),
                       qp::glb(1, l) + qp::zero_i(l), qp::dtt1(l), qp::dtt2(l));
    auto counts = [&](int first, int last) {
        std::vector<int> v;
        for (int p = first; p <= last; ++p) v.push_back(qp::num_refl(p, l));
        for (int p = first; p <= last; ++p) v.push_back(qp::nvk(p));
        block("(16i5)", v);
    };
    counts(1, std::min(n, 8));
    if (n > 8) counts(9, n);

    // Records 6 and 7: observed and calculated profiles.
    std::vector<float> yo, ycalc;
    float lo = 0.0f, hi = 0.0f; // (the finite intensities' ends)
    for (int i = 1; i <= qp::npts(l); ++i) {
        yo.push_back(qp::y(i, l));
        ycalc.push_back(qp::yc(i, l));
        for (const float v : {yo.back(), ycalc.back()})
            if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    }
    FORMA = block_layout(ymax, lo, hi);
    block(FORMA.trimmed(), yo);
    block(FORMA.trimmed(), ycalc);

    // Records 8 to 11: reflection codes and positions, excluded regions.
    std::vector<int> codes;
    std::vector<float> positions;
    for (int r = 1; r <= nrefl; ++r) {
        codes.push_back(qp::irefs(r, l));
        // (under a calibration without a linear term its time without the zero)
        positions.push_back(qp::ixunit(l) == 1 ? reflections_mod::tof_listed_position(r, l, qp::nprof(l))
                                               : qp::refs(r, 2, l));
    }
    block("(8i10)", codes);
    block("(10f8.3)", positions);
    ktr::write_fmt(prf_unit, "(i8)", qp::nexcrg(l));
    for (int k = 1; k <= qp::nexcrg(l); ++k) ktr::write_fmt(prf_unit, "(2f8.2)", qp::alow(k, l), qp::ahigh(k, l));
    if (vectors == 0) return;

    // Records 12 and 13: the propagation vectors and the vector of each reflection.
    for (int p = 1; p <= n; ++p)
        for (int v = 1; v <= qp::nvk(p); ++v)
            ktr::write_fmt(prf_unit, "(3f10.5)", qp::pvk(p, v, 1), qp::pvk(p, v, 2), qp::pvk(p, v, 3));
    std::vector<int> kv;
    for (int r = 1; r <= nrefl; ++r) kv.push_back(reflections_mod::reflection_harmonics(r, l).column);
    block("(24i3)", kv);
}

reflection_code_type decode_reflection(int code) {
    reflection_code_type c;
    const int q = code / (1 << 27);
    c.phase = q >= 0 ? q : 8 - q;
    const long long a = std::llabs(static_cast<long long>(code));
    c.h = static_cast<int>((a / 65536) % 256) - 128;
    c.k = static_cast<int>((a / 256) % 256) - 128;
    c.l = static_cast<int>(a % 256) - 128;
    c.s = static_cast<int>((a / (1 << 24)) % 8);
    return c;
}

float plot_position(int r, int l) {
    const float p = qp::refs(r, 2, l);
    const float d = qp::refs(r, 4, l);
    switch (qp::ixunit(l)) {
    case 1:
        if (qp::nprof(l) == 10) return p;
        return p + qp::dtt2(l) * d * d + qp::glb(1, l) + qp::zero_i(l);
    case 2: {
        // The zeros as the summation places the peak (the abscissae are not
        // corrected).
        const float zero = qp::glb(1, l) + qp::zero_i(l);
        return d != 0.0f ? p + qp::dtt2(l) / (d * d) + zero : p + zero;
    }
    default: {
        const float t = p / 57.2958f;
        const float s = qp::disp_ds(l) ? qp::glb(2, l) * std::cos(t) + qp::glb(3, l) * std::sin(t)
                                       : qp::glb(2, l) * std::cos(0.5f * t) + qp::glb(3, l) * std::sin(t);
        return p + s + qp::glb(1, l) + qp::zero_i(l); // with the instrumental zero, as the summation places the peak
    }
    }
}

std::string plot_string_text(std::string_view s) {
    std::string out;
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

int truncated(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(v);
}

long long truncated_wide(float v) {
    constexpr double limit = 1.0e15;
    if (std::isnan(v)) return 0;
    return static_cast<long long>(std::clamp(static_cast<double>(v), -limit, limit));
}

column_scale_type column_scale(float ymax) {
    column_scale_type c;
    // A pattern without intensity (M <= 0) keeps its values as they are: the
    // factor 16.1 / M that raises a weak pattern has no meaning there.
    if (ymax > 0.0f && ymax <= 16.0f) {
        c.e = 16.1f / ymax;
        c.b = ymax * c.e;
    } else {
        c.b = ymax;
    }
    while (c.b >= 1.0e6f && std::isfinite(c.b)) {
        c.e = c.e * 0.1f;
        c.b = ymax * c.e;
    }
    c.y = std::isfinite(c.b) ? truncated(c.b / 16.0f) : 0;
    c.decimals = c.b < 100.0f ? 4 : c.b < 1000.0f ? 3 : c.b < 10000.0f ? 2 : c.b < 100000.0f ? 1 : 0;
    return c;
}

} // namespace qm_prf
