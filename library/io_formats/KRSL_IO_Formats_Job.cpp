// krsl_io_formats: the job description of a KRL file (title, phases,
// patterns with their kind, wavelengths or conversion constants and ranges,
// peak widths, step, background, command lines) and the ranges of every
// pattern in sin(theta)/lambda, Q and d.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "math/KRSL_Math_General_Basic.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_io_formats {

namespace su = krsl_string_utilities;
using krsl_text_records::adjustl;
using krsl_text_records::format;
using krsl_text_records::read_free;
using krsl_text_records::substr;
using krsl_text_records::trim;

namespace {

constexpr float four_pi = 12.566371f;

// Columns from..120 of a text of 120 columns, blank-padded.
std::string columns_from(const std::string& line120, int from) {
    return from <= 120 ? line120.substr(static_cast<std::size_t>(from - 1)) : std::string();
}

template <class T>
void allocate_zero(krsl_text_records::array1<T>& a, int n) {
    a.allocate(1, n);
    a.fill(T{});
}

} // namespace

float tof_d_spacing(float tof, float dtt1, float dtt2) {
    // t = dtt1 d + dtt2 d^2 solved for its positive root in the form that
    // keeps its digits when dtt2 d is small against dtt1:
    // d = 2 t / (dtt1 + sqrt(dtt1^2 + 4 dtt2 t)); d = t / dtt1 when dtt2 = 0.
    // A negative dtt1 would cancel in that sum: with dtt2 above 0 the root
    // is then (sqrt(dtt1^2 + 4 dtt2 t) - dtt1) / (2 dtt2), a sum of two
    // positive terms.
    // With dtt2 below 0 both roots are positive under a positive dtt1: the
    // form above gives the smaller, that of the branch on which t rises
    // with d; t rises up to dtt1^2 / (4 |dtt2|) at d = dtt1 / (2
    // |dtt2|), and a later time, which no d gives, is given that largest d
    // (the clamped root 2 t / dtt1 is no root and lies beyond it).
    const double a = dtt1, b = dtt2, t = tof;
    const double disc = std::max(a * a + 4.0 * b * t, 0.0);
    const double den = a + std::sqrt(disc);
    // (a time 0 is d 0 whatever the calibration; the root of Dtt2 alone
    // is then 0 / 0)
    if (t == 0.0) return 0.0f;
    if (a > 0.0 && b < 0.0 && a * a + 4.0 * b * t < 0.0) return static_cast<float>(a / (-2.0 * b));
    if (a < 0.0 && b > 0.0) return static_cast<float>((std::sqrt(disc) - a) / (2.0 * b));
    if (den == 0.0) return std::numeric_limits<float>::infinity();
    return static_cast<float>(2.0 * t / den);
}

void reset_job_info(job_info_type& job_info) { job_info = job_info_type{}; }

void get_job_info(ctext_array_view lines, int n_ini, int n_end, job_info_type& job_info) {
    reset_job_info(job_info);
    init_err_form();
    job_info.title = " General Job: Korsell";
    job_info.n_patterns = 1;
    std::vector<int> phase_lines, command_lines, pattern_lines;
    const int last = static_cast<int>(std::min<long>(n_end, lines.size()));
    for (int i = std::max(n_ini, 1); i <= last; ++i) {
        const std::string l = krsl_text_records::padded(su::u_case(adjustl(lines.get(i))), 120);
        if (l.compare(0, 5, "TITLE") == 0) job_info.title = columns_from(l, 7);
        if (l.compare(0, 5, "NPATT") == 0) {
            int n = 0;
            if (read_free(columns_from(l, 7), n) != 0) n = 1;
            job_info.n_patterns = n;
        }
        if (l.compare(0, 6, "PHASE_") == 0) phase_lines.push_back(i);
        if (l.compare(0, 4, "CMDL") == 0) command_lines.push_back(i);
        if (l.compare(0, 5, "PATT_") == 0) pattern_lines.push_back(i);
        if (l.compare(0, 5, "UVWXY") == 0) {
            float u = 0, v = 0, w = 0, x = 0, y = 0;
            if (read_free(columns_from(l, 7), u, v, w, x, y) != 0) {
                u = 0.02f;
                v = -0.02f;
                w = 0.12f;
                x = 0.0015f;
                y = 0.0465f;
            }
            job_info.u = u;
            job_info.v = v;
            job_info.w = w;
            job_info.x = x;
            job_info.y = y;
        }
        if (l.compare(0, 4, "STEP") == 0) {
            float s = 0;
            if (read_free(columns_from(l, 5), s) != 0) s = 0.05f;
            job_info.step = s;
        }
        if (l.compare(0, 7, "BACKGD ") == 0) {
            float b = 0;
            if (read_free(columns_from(l, 7), b) != 0) b = 20.0f;
            job_info.background = b;
        }
    }
    job_info.n_phases = phase_lines.empty() ? 1 : static_cast<int>(phase_lines.size());
    job_info.n_patterns = pattern_lines.empty() ? 1 : static_cast<int>(pattern_lines.size());
    job_info.n_commands = static_cast<int>(command_lines.size());
    const int np = job_info.n_patterns;
    allocate_zero(job_info.pattern_kind, np);
    allocate_zero(job_info.phase_name, job_info.n_phases);
    for (auto* r : {&job_info.stl_range, &job_info.q_range, &job_info.d_range, &job_info.two_theta_range,
                    &job_info.energy_range, &job_info.tof_range, &job_info.lambda})
        allocate_zero(*r, np);
    allocate_zero(job_info.lambda_ratio, np);
    allocate_zero(job_info.dtt1, np);
    allocate_zero(job_info.dtt2, np);
    if (job_info.n_commands > 0) allocate_zero(job_info.command_line, job_info.n_commands);

    // The range of a pattern from its sin(theta)/lambda limits.
    const auto set_ranges = [&](int n, float s_min, float s_max, bool with_d) {
        job_info.stl_range(n) = {s_min, s_max};
        job_info.q_range(n) = {four_pi * s_min, four_pi * s_max};
        if (with_d) job_info.d_range(n) = {0.5f / s_max, 0.5f / s_min};
    };
    std::string failure;
    for (int n = 1; n <= static_cast<int>(pattern_lines.size()); ++n) {
        const int i = pattern_lines[static_cast<std::size_t>(n - 1)];
        // The kind, one word of at most nine characters, and exactly five numbers.
        const std::string text = trim(adjustl(columns_from(krsl_text_records::padded(su::u_case(adjustl(lines.get(i))), 256), 8)));
        const std::size_t blank = text.find(' ');
        const std::string word = text.substr(0, blank);
        krsl_text_records::fixed_array1<float, 1, 12> v;
        krsl_text_records::fixed_array1<int, 1, 12> iv;
        int count = 0;
        if (blank != std::string::npos) su::getnum(text.substr(blank), v, iv, count);
        if (word.empty() || word.size() > 9 || count != 5 || su::err_string) {
            // The pattern keeps zero ranges; the rest of the job is read.
            if (failure.empty())
                failure = format("(a,i0,a)", "Line ", i, ": a PATT_ line needs a kind and five numbers");
            continue;
        }
        const fstring<16> kind = word;
        float a1 = v(1), a2 = v(2), a3 = v(3), a4 = v(4), a5 = v(5);
        job_info.pattern_kind(n) = kind;
        const std::string k9 = std::string(kind.view()).substr(0, 9);
        if (k9 == "XRAY_2THE" || k9 == "NEUT_2THE" || k9 == "XRAY_SXTA" || k9 == "NEUT_SXTA") {
            if (a1 <= 1.0e-6f) a1 = 1.5405f;
            if (a2 <= 1.0e-6f) {
                a2 = a1;
                a3 = 0.0f;
            }
            if (a4 >= a5) a5 = 120.0f;
            job_info.two_theta_range(n) = {a4, a5};
            job_info.lambda(n) = {a1, a2};
            job_info.lambda_ratio(n) = a3;
            set_ranges(n, krsl_math_general::sind_sp(0.5f * a4) / a1, krsl_math_general::sind_sp(0.5f * a5) / a2, true);
        } else if (k9 == "NEUT_TOF ") {
            if (a1 <= 1.0e-6f) a1 = 1000.0f;
            if (a3 >= a4) a4 = 2.0f * std::fabs(a3);
            job_info.tof_range(n) = {a3, a4};
            job_info.dtt1(n) = a1;
            job_info.dtt2(n) = a2;
            const float d_min = tof_d_spacing(a3, a1, a2), d_max = tof_d_spacing(a4, a1, a2);
            job_info.d_range(n) = {d_min, d_max};
            set_ranges(n, 0.5f / d_max, 0.5f / d_min, false);
        } else if (k9 == "XRAY_ENER") {
            if (a1 <= 1.0e-6f) a1 = 12.4f;
            job_info.dtt1(n) = a1;
            job_info.dtt2(n) = 0.0f;
            job_info.energy_range(n) = {a3, a4};
            if (a3 <= 1.0e-5f) a3 = 0.01f;
            if (a4 <= 1.0e-5f) a4 = 2.0f;
            const float d_min = a1 / a4, d_max = a1 / a3;
            job_info.d_range(n) = {d_min, d_max};
            set_ranges(n, 0.5f / d_max, 0.5f / d_min, false);
        }
    }
    if (pattern_lines.empty()) {
        job_info.pattern_kind(1) = "XRAY_2THE";
        job_info.lambda(1) = {1.5405f, 1.5405f};
        job_info.two_theta_range(1) = {0.0f, 120.0f};
        set_ranges(1, 0.0f, krsl_math_general::sind_sp(60.0f) / 1.5405f, true);
    }
    const auto text_of = [&](int i) {
        return trim(adjustl(columns_from(krsl_text_records::padded(adjustl(lines.get(i)), 120), 8)));
    };
    if (phase_lines.empty())
        job_info.phase_name(1) = job_info.title.view();
    for (std::size_t k = 0; k < phase_lines.size(); ++k) job_info.phase_name(static_cast<long>(k) + 1) = text_of(phase_lines[k]);
    for (std::size_t k = 0; k < command_lines.size(); ++k)
        job_info.command_line(static_cast<long>(k) + 1) = text_of(command_lines[k]);
    if (!failure.empty()) set_err_form(failure);
}

} // namespace krsl_io_formats
