// quelmark_to_cif: the powder-profile CIF of a pattern.  Every value of a
// loop row stands after at least one blank, whatever its width, so that a
// wide number (an index of -10 or below in f8.4, a multiplicity of three
// digits, a field of asterisks) never runs into the next one and every row
// keeps one value per data name of its loop.
#include "cif/QM_CIF_Profile.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "cif/QM_CIF.h"
#include "io_formats/KRSL_IO_Formats.h"
#include "io_formats/KRSL_IO_Formats_Cif_Writers.h"
#include "model/QM_Globals.h"
#include "platform/KRSL_Platform.h"
#include "reflections/QM_Reflections.h"
#include "io/QM_InOut.h"
#include "io/QM_Util.h"

namespace quelmark_to_cif {

namespace ktr = krsl_text_records;
namespace kio = krsl_io_formats;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

constexpr int listing = 7;
constexpr int first_unit = 61;
constexpr float degrees_per_radian = 57.29578f;

std::string padded(std::string s, std::size_t n) {
    if (s.size() < n) s.resize(n, ' ');
    return s;
}

// The text with one blank in front unless it already starts with one.
std::string spaced(const std::string& t) { return !t.empty() && t[0] == ' ' ? t : " " + t; }

// The file of one call: every record written or the run stopped.
class profile_file {
public:
    explicit profile_file(std::string_view name) : name_(name) {
        if (const int u = ktr::unit_of_file(name_); u >= 0) ktr::close_unit(u);
        unit_ = ktr::find_free_unit(first_unit, 499);
        if (unit_ < 0 || ktr::open_unit(unit_, name_, "replace", "rewind", "formatted", "write") != 0)
            fail("cannot be opened");
    }
    void put(std::string_view record) {
        if (ktr::write_line(unit_, record) != 0) fail("cannot be written");
    }
    void close() {
        if (ktr::close_unit(unit_) != 0) {
            unit_ = -1;
            fail("cannot be completed");
        }
    }

private:
    [[noreturn]] void fail(std::string_view what) {
        if (unit_ >= 0 && ktr::unit_opened(unit_)) ktr::close_unit(unit_);
        const std::string text = " => The powder-profile CIF file " + name_ + " " + std::string(what) + ": the run stops";
        if (ktr::unit_opened(listing)) ktr::write_line(listing, text);
        qi::stop_cond(text, 1);
        krsl_platform::exit_program(1); // stop_cond with a flag does not return
    }
    std::string name_;
    int unit_ = -1;
};

void fixed_records(profile_file& f, int g) {
    const std::string stamp = ktr::trim(quelmark_util::dat_tim.view());
    const std::string rule = "#" + std::string(46, '=');
    const std::string data = ktr::trim(qi::filedat(g).view());
    const std::string block = profile_block_name(g);
    f.put(" ");
    f.put(rule);
    f.put(ktr::format("(a,i3)", "# Powder diffraction pattern number ", g));
    f.put(rule);
    f.put("#  " + stamp);
    f.put(" ");
    f.put("data_" + block);
    f.put("_audit_creation_date " + audit_date());
    f.put(padded("_audit_creation_method  \"Quelmark Vuzoz\"", 40));
    f.put(" ");
    f.put(data.empty() ? std::string("_pd_block_id      ?") : "_pd_block_id    " + block);
    // The instrument block, each record padded to 92 characters but its
    // last, the record of five blanks.
    const std::span<const std::string_view> instrument = kio::powder_instrument_records();
    for (std::size_t k = 0; k < instrument.size(); ++k)
        f.put(k + 1 < instrument.size() ? padded(std::string(instrument[k]), 92) : std::string(instrument[k]));
    const int job = qp::jobtyp(g);
    if (job == 0 || job == 2) f.put("_diffrn_radiation_probe                x-rays ");
    if (job == 1 || job == 3) f.put("_diffrn_radiation_probe                neutrons ");
    if (job == 4 || job == -4) f.put("_diffrn_radiation_probe                electrons ");
    if (qp::ixunit(g) == 0)
        f.put(ktr::format("(a,f10.4)", "_diffrn_radiation_wavelength        ", qp::lamda(1, g)));
    f.put("     ");
    for (const char* l : {"#  The following profile R-factors are NOT CORRECTED for background",
                          "#  The sum is extended to all non-excluded points.", "#  These are the current CIF standard",
                          " "})
        f.put(l);
    f.put(std::string("_pd_proc_ls_prof_R_factor          ") + kio::cif_real_field(qp::r_patt(g), 12, 4));
    f.put(std::string("_pd_proc_ls_prof_wR_factor         ") + kio::cif_real_field(qp::r_wpatt(g), 12, 4));
    f.put(std::string("_pd_proc_ls_prof_wR_expected       ") + kio::cif_real_field(qp::rx1(g), 12, 4));
    for (const char* l : {" ", "#  The following profile R-factors are CORRECTED for background",
                          "#  The sum is extended to all non-excluded points.",
                          "#  These items are not in the current CIF standard, but are defined above", " "})
        f.put(l);
    f.put(std::string("_pd_proc_ls_prof_cR_factor          ") + kio::cif_real_field(qp::cr_patt(g), 12, 4));
    f.put(std::string("_pd_proc_ls_prof_cwR_factor         ") + kio::cif_real_field(qp::cr_wpatt(g), 12, 4));
    f.put(std::string("_pd_proc_ls_prof_cwR_expected       ") + kio::cif_real_field(qp::r_expected(g), 12, 4));
    f.put(" ");
    f.put("#  The following items are not in the CIF standard, but are defined above");
    f.put(" ");
    f.put(std::string("_pd_proc_ls_prof_chi2           ") + kio::cif_real_field(qp::chi2(g), 12, 4));
    f.put(std::string("_pd_proc_ls_prof_echi2          ") + kio::cif_real_field(qp::cchi2(g), 12, 4));
    const std::string semi = padded(";", 79), blanks(79, ' ');
    f.put("  ");
    f.put("_pd_proc_ls_background_function   ");
    f.put(";   Quelmark Background function number  ");
    f.put(semi);
    f.put(blanks);
    f.put(padded("_exptl_absorpt_process_details", 79));
    f.put(";   Quelmark Absorption/surface roughness correction    ");
    f.put(padded(" No correction is applied ?.", 79));
    f.put(semi);
    f.put(blanks);
    f.put(padded("_pd_proc_ls_profile_function", 79));
    f.put(semi);
    f.put(semi);
    f.put(padded("_pd_proc_ls_peak_cutoff 0.00500", 79));
    f.put("_pd_calc_method  \"   Rietveld Refinement\" ");
    f.put(blanks);
    f.put("#---- raw/calc data loop -----   ");
}

// The measured and processed range.  The powder dictionary has range items
// for 2theta only; the range of a time-of-flight or energy-dispersive
// pattern is given as a comment.
void range_records(profile_file& f, int g) {
    const float zero = qp::glb(1, g);
    switch (qp::ixunit(g)) {
    case 0:
        f.put(ktr::format("(a,f14.6)", "_pd_meas_2theta_range_min ", qp::thmin(g)));
        f.put(ktr::format("(a,f14.6)", "_pd_meas_2theta_range_max ", qp::thmax(g)));
        f.put(ktr::format("(a,f14.6)", "_pd_meas_2theta_range_inc ", qp::step(g)));
        f.put(ktr::format("(a,f14.6)", "_pd_proc_2theta_range_min ", qp::thmin(g) - zero));
        f.put(ktr::format("(a,f14.6)", "_pd_proc_2theta_range_max ", qp::thmax(g) - zero));
        f.put(ktr::format("(a,f14.6)", "_pd_proc_2theta_range_inc ", qp::step(g)));
        break;
    case 1:
        f.put(ktr::format("(a,3f14.4)", "#  Time of flight (microseconds) measured from, to, step:", qp::thmin(g),
                          qp::thmax(g), qp::step(g)));
        break;
    case 2:
        f.put(ktr::format("(a,3f14.4)", "#  Energy (keV) measured from, to, step:", qp::thmin(g), qp::thmax(g),
                          qp::step(g)));
        break;
    default:
        break;
    }
}

// The point rows: columns 1-6 the point number (all its digits, the
// columns after it moved on, from the millionth point on); the abscissa in
// columns 10-17 (2theta, d-spacing) or 8-19 (energy in eV, the pattern's
// in keV); column 20 blank; from column 21 the observed intensity with its
// standard deviation, then the calculated intensity and the background
// (cif_real_field: "?" where not finite, the exponent form where too wide).
std::vector<std::string> point_rows(int g) {
    std::vector<std::string> rows;
    const int unit = qp::ixunit(g);
    const float zero = qp::glb(1, g);
    const int n = std::clamp(qp::npts(g), 0, static_cast<int>(qp::txv.ubound(1)));
    // (without a linear term, Dtt1 0 or one small against Dtt2, d is the
    // positive root of t = Dtt1 d + Dtt2 d^2, as for the reflections of the
    // pattern: t / Dtt1 wrote Infinity)
    const bool quadratic = unit == 1 && reflections_mod::tof_without_linear_term(g, qp::nprof(g));
    for (int i = 1; i <= n; ++i) {
        const float x = qp::txv(i, g);
        if (quelmark_util::excluded_point(g, x)) continue;
        std::string row = kio::cif_integer_field(i, 6);
        if (unit == 0)
            row += ktr::format("(3x,f8.4)", x - zero);
        else if (unit == 1) {
            const float t = x - zero - qp::zero_i(g);
            const float d = quadratic ? kio::tof_d_spacing(t, qp::dtt1(g), qp::dtt2(g)) : t / qp::dtt1(g);
            row += ktr::format("(3x,f8.4)", d);
        }
        else if (unit == 2)
            row += ktr::format("(1x,f12.4)", (x - zero) * 1000.0f);
        row.resize(std::max<std::size_t>(row.size() + 1, 20), ' ');
        const float var = qp::var(i, g);
        row += spaced(kio::cif_number_field(qp::y(i, g), var > 0.0f ? std::sqrt(var) : 0.0f));
        row += " " + spaced(kio::cif_real_field(qp::yc(i, g), 18, 4)) + spaced(kio::cif_real_field(qp::bk(i, g), 18, 4));
        rows.push_back(padded(std::move(row), 132));
    }
    return rows;
}

// The indices of reflection i of pattern g as written: integers from the
// code, or the reals of a satellite (superspace entry, or the propagation
// vector the reflection carries).
std::string index_fields(int i, int g) {
    const reflections_mod::harmonics_type hm = reflections_mod::reflection_harmonics(i, g);
    const krsl_math_3d::vec3_sp h = reflections_mod::harmonic_vector(i, g, hm);
    const bool real = hm.superspace || hm.count > 0;
    std::string t;
    for (int k = 1; k <= 3; ++k)
        t += real ? spaced(ktr::format("(f8.4)", h(k))) : spaced(ktr::format("(i4)", static_cast<int>(h(k))));
    return t;
}

std::vector<std::string> reflection_rows(int g, std::span<const profile_reflection_type> observed) {
    std::vector<std::string> rows;
    int count = 0;
    for (int p = 1; p <= qp::NPHT; ++p) count += std::max(qp::num_refl(p, g), 0);
    count = std::min(count, static_cast<int>(qp::irefs.ubound(1)));
    const bool limits = qp::nexcrg(g) > 0;
    const float low = qp::thmin(g) - qp::glb(1, g), high = qp::thmax(g) - qp::glb(1, g);
    for (int i = 1; i <= count; ++i) {
        const reflections_mod::reflection_code_type c = reflections_mod::decode_irefs(qp::irefs(i, g));
        if (c.wavelength != 1 || c.phase < 1 || c.phase > qp::NPHT) continue;
        const float pos = qp::refs(i, 2, g);
        if (limits && (quelmark_util::excluded_point(g, pos) || pos < low || pos > high)) continue;
        float f2_obs = qp::fobs(i, g), phase = qp::phasen(i, g);
        if (!observed.empty()) {
            // No row for a reflection the pattern does not measure (nor for
            // one the pass did not reach): its F^2 0 would read as measured.
            if (static_cast<std::size_t>(i) > observed.size() || !observed[static_cast<std::size_t>(i - 1)].measured) continue;
            f2_obs = observed[static_cast<std::size_t>(i - 1)].f2_obs;
            phase = observed[static_cast<std::size_t>(i - 1)].phase;
        }
        std::string row = index_fields(i, g);
        row += spaced(ktr::format("(i3)", qp::mlt(i, g))) + spaced(ktr::format("(i3)", c.phase)) + "  o  ";
        row += spaced(kio::cif_real_field(f2_obs, 14, 4)) + spaced(kio::cif_real_field(qp::ff(i, g), 14, 4));
        // A profile-matching phase has no structure factor, nor its phase.
        row += std::abs(qp::jbt(c.phase)) == 2 ? std::string("        ?")
                                               : spaced(ktr::format("(f8.2)", phase * degrees_per_radian));
        row += spaced(ktr::format("(f10.5)", qp::refs(i, 4, g)));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

std::string profile_block_name(int g) {
    std::string name = ktr::trim(qi::filedat(g).view());
    if (const std::size_t k = name.find_last_of('/'); k != std::string::npos) name.erase(0, k + 1);
    name = kio::cif_block_code(name);
    return name.empty() ? std::string("profile") : name;
}

void write_cif_powder_profile(std::string_view file_name, int g, std::span<const profile_reflection_type> observed) {
    // Everything is assembled before the file is touched.
    const std::vector<std::string> points = point_rows(g);
    const std::vector<std::string> reflections = reflection_rows(g, observed);
    profile_file f(file_name);
    fixed_records(f, g);
    range_records(f, g);
    if (!points.empty()) {
        const int unit = qp::ixunit(g);
        f.put(" ");
        f.put("loop_");
        f.put("_pd_proc_point_id");
        if (unit == 0) f.put("_pd_proc_2theta_corrected   ");
        if (unit == 1) f.put("_pd_proc_d_spacing ");
        if (unit == 2) f.put("_pd_proc_energy_incident  ");
        f.put("_pd_proc_intensity_total");
        f.put("_pd_calc_intensity_total");
        f.put("_pd_proc_intensity_bkg_calc");
        f.put(" ");
        for (const std::string& r : points) f.put(r);
    }
    f.put(ktr::format("(a,i7)", "_pd_proc_number_of_points", static_cast<int>(points.size())));
    f.put(" ");
    if (!reflections.empty()) {
        f.put(padded("loop_", 31));
        for (const char* name : {"_refln_index_h", "_refln_index_k", "_refln_index_l", "_refln_mult", "_pd_refln_phase_id",
                                 "_refln_observed_status", "_refln_F_squared_meas", "_refln_F_squared_calc",
                                 "_refln_phase_calc", "_refln_d_spacing"})
            f.put(padded("      " + std::string(name), 31));
        for (const std::string& r : reflections) f.put(r);
    }
    f.put(" ");
    for (std::string_view l : kio::cif_character_set_records()) f.put(l);
    f.close();
}

} // namespace quelmark_to_cif
