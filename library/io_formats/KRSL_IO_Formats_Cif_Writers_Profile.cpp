// krsl_io_formats: the observed and calculated profile of a powder pattern
// as a CIF block in the items of the powder CIF dictionary (B. H. Toby,
// International Tables for Crystallography G (2005), 4.2).
#include <algorithm>
#include <cmath>
#include <string>

#include "io_formats/KRSL_IO_Formats_Cif_Writers_Internal.h"
#include "strings/KRSL_GlobalDeps.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_io_formats {

namespace su = krsl_string_utilities;
using krsl_text_records::format;
using krsl_text_records::trim;
using krsl_text_records::adjustl;

namespace {

// Writes fixed records that are the same for every pattern. A text field opens and closes with ";"
// in the first column, and put() writes each record as it stands, so a blank placed before a ";"
// or a lost closing ";" would make the field swallow the items after it.
void refinement_descriptions(detail::record_file& f) {
    const char* lines[] = {"  ",
                           "_pd_proc_ls_background_function   ",
                           ";   Background function description  ",
                           ";",
                           " ",
                           "_exptl_absorpt_process_details",
                           ";   Absorption/surface roughness correction description    ",
                           " No correction is applied ?.",
                           ";",
                           " ",
                           "_pd_proc_ls_profile_function",
                           ";   Profile function description",
                           ";",
                           "_pd_proc_ls_peak_cutoff 0.00500",
                           "_pd_calc_method  \"   Rietveld Refinement\" ",
                           " ",
                           "#---- raw/calc data loop -----   "};
    // The last record is a comment heading the data loop, yet the 2theta range items that the
    // caller writes next come between it and loop_.
    for (const char* l : lines) f.put(l);
}

// Tells whether elements 1 to n can be read. Zero points pass even with unallocated arrays, since
// the point loop then reads nothing; otherwise allocation is tested before the bounds. A negative
// n has to be caught by the caller first.
bool fits(const krsl_text_records::array1<float>& a, int n) { return n == 0 || (a.allocated() && a.lbound() <= 1 && a.ubound() >= n); }

} // namespace

// The records go out unchanged and in this order. Where an item has a text field, its name, the ";
// ?" record and the closing ";" belong together; a comment may stand between name and value, as at
// _pd_spec_mounting.
std::span<const std::string_view> powder_instrument_records() {
    // Static storage is needed because the function returns a span, which only refers to the
    // array; an automatic array would be gone when the caller reads it.
    static constexpr std::string_view lines[] = {
        "#==============================================================================",
        "# 9. INSTRUMENT CHARACTERIZATION",
        " ",
        "_exptl_special_details",
        "; ?",
        ";",
        " ",
        "# if regions of the data are excluded, the reason(s) are supplied here:",
        "_pd_proc_info_excluded_regions",
        "; ?",
        ";",
        " ",
        "# The following item is used to identify the equipment used to record",
        "# the powder pattern when the diffractogram was measured at a laboratory",
        "# other than the authors' home institution, e.g. when neutron or synchrotron",
        "# radiation is used.",
        " ",
        "_pd_instr_location",
        "; ?",
        ";",
        "_pd_calibration_special_details           # description of the method used",
        "                                          # to calibrate the instrument",
        "; ?",
        ";",
        " ",
        "_diffrn_ambient_temperature    ?",
        "_diffrn_source                 ?",
        "_diffrn_source_target          ?",
        "_diffrn_source_type            ?",
        "_diffrn_measurement_device_type ?",
        "_diffrn_detector               ?",
        "_diffrn_detector_type          ?  # make or model of detector",
        " ",
        "_pd_meas_scan_method           ?  # options are 'step', 'cont',",
        "                                  # 'tof', 'fixed' or",
        "                                  # 'disp' (= dispersive)",
        "_pd_meas_special_details",
        ";  ?",
        ";",
        " ",
        "# The following two items identify the program(s) used (if appropriate).",
        "_computing_data_collection        ?",
        "_computing_data_reduction         ?",
        " ",
        "# Describe any processing performed on the data, prior to refinement.",
        "# For example: a manual Lp correction or a precomputed absorption correction",
        "_pd_proc_info_data_reduction      ?",
        " ",
        "# The following item is used for angular dispersive measurements only.",
        " ",
        "_diffrn_radiation_monochromator   ?",
        " ",
        "# The following items are used to define the size of the instrument.",
        "# Not all distances are appropriate for all instrument types.",
        " ",
        "_pd_instr_dist_src/mono           ?",
        "_pd_instr_dist_mono/spec          ?",
        "_pd_instr_dist_src/spec           ?",
        "_pd_instr_dist_spec/anal          ?",
        "_pd_instr_dist_anal/detc          ?",
        "_pd_instr_dist_spec/detc          ?",
        " ",
        "# 10. Specimen size and mounting information",
        " ",
        "# The next three fields give the specimen dimensions in mm.  The equatorial",
        "# plane contains the incident and diffracted beam.",
        " ",
        "_pd_spec_size_axial               ?       # perpendicular to",
        "                                          # equatorial plane",
        " ",
        "_pd_spec_size_equat               ?       # parallel to",
        "                                          # scattering vector",
        "                                          # in transmission",
        " ",
        "_pd_spec_size_thick               ?       # parallel to",
        "                                          # scattering vector",
        "                                          # in reflection",
        " ",
        "_pd_spec_mounting                         # This field should be",
        "                                          # used to give details of the",
        "                                          # container.",
        "; ?",
        ";",
        " ",
        "_pd_spec_mount_mode               ?       # options are 'reflection'",
        "                                          # or 'transmission'",
        " ",
        "_pd_spec_shape                    ?       # options are 'cylinder'",
        "                                          # 'flat_sheet' or 'irregular'",
        " ",
        "     "};
    return lines;
}

// The span refers to a static array, so it stays valid after the return. The records carry
// trailing blanks, which the profile writer below trims from all but the last.
std::span<const std::string_view> cif_character_set_records() {
    static constexpr std::string_view lines[] = {
        "# The following lines are used to test the character set of files sent by     ",
        "# network email or other means. They are not part of the CIF data set.        ",
        "# abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789              ",
        "# !@#$%^&*()_+{}:\"~<>?|\\-=[];'`,./ "};
    return lines;
}

// Forwards to the function that also writes the observed intensities below, so callers elsewhere
// get the same text, leading blank included.
std::string cif_number_field(float value, float sigma) { return detail::value_field(value, sigma); }

std::string cif_real_field(float value, int width, int decimals) {
    // At least one column, so that w - 1 below cannot become negative and turn into a huge count
    // in the conversion to size_t.
    const int w = std::max(width, 1);
    // Keeps the width so that later columns stay in place: for width 12, eleven blanks and "?".
    if (!std::isfinite(value)) return std::string(static_cast<std::size_t>(w - 1), ' ') + "?";
    // The inner call builds the edit descriptor, "(f12.4)" for width 12 and 4 decimals, and the
    // outer one applies it to the value.
    const std::string fixed = format(format("(a,i0,a,i0,a)", "(f", w, ".", std::max(decimals, 0), ")"), value);
    // Asterisks are how the fixed field reports a number too wide for it; a number never contains
    // one otherwise, so the search decides between the two forms.
    if (fixed.find('*') == std::string::npos) return fixed;
    // es: sign, digit, point, the decimals and E+nn.
    const int d = std::clamp(std::min(decimals, w - 7), 0, 30);
    // For 123456.7 with width 8 and 4 decimals, f8.4 overflows; d becomes min(4, 8 - 7) = 1 and
    // es8.1 gives 1.2E+05 after one blank.
    return format(format("(a,i0,a,i0,a)", "(es", w, ".", d, ")"), value);
}

std::string cif_integer_field(int value, int width) { return krsl_text_records::integer_field(value, width); }

// With "Date:" at position 0 and "Time:" at position 17 the result is the 12 characters from 5 to
// 16, blanks around the date included.
std::string cif_audit_date(std::string_view date_time) {
    const std::size_t d = date_time.find("Date:"), t = date_time.find("Time:");
    // The last test also protects the unsigned subtraction below: a "Time:" that comes before the
    // end of "Date:" would wrap the length to a huge number and return the rest of the text.
    if (d == std::string_view::npos || t == std::string_view::npos || t < d + 5) return std::string();
    return std::string(date_time.substr(d + 5, t - d - 5));
}

// Checks everything it can before opening, so a refused pattern leaves an existing file untouched,
// then writes header items, the optional R-factors, the loop names and one row per used point. The
// names and the row fields are chosen by the same tests on kind and must change together.
void write_cif_powder_profile(std::string_view file_name, const powder_pattern_type& pat,
                              const profile_r_factors* r_facts) {
    init_err_form();
    const int n = pat.npts;
    // The same test as fits(), written out because point_active holds integers and fits() takes an
    // array of reals.
    const bool active_fits =
        n == 0 || (pat.point_active.allocated() && pat.point_active.lbound() <= 1 && pat.point_active.ubound() >= n);
    if (n < 0 || !fits(pat.x, n) || !fits(pat.y, n) || !fits(pat.variance, n) || !fits(pat.ycalc, n) ||
        !fits(pat.bgr, n) || !active_fits) {
        set_err_form("The file " + trim(file_name) + " is not written: the pattern's arrays hold fewer than its " +
                     format("(i0)", n) + " points");
        return;
    }
    // Lower case without outer blanks, so " TOF" selects the time-of-flight branches too.
    const std::string kind = su::l_case(trim(adjustl(pat.scat_var.view())));
    // Written as a negated comparison so that a NaN factor is refused along with zero; the rows
    // divide by this factor.
    if (kind == "tof" && !(std::fabs(pat.wavelength) > 0.0f)) {
        set_err_form("The file " + trim(file_name) +
                     " is not written: a time-of-flight pattern needs the factor from d-spacing to time of flight");
        return;
    }
    detail::record_file f;
    // open() has already set the error pair with the file's name, so nothing is added here.
    if (!f.open(file_name)) return;
    fstring<30> now;
    krsl_globaldeps::write_date_time(now);
    const std::string stamp = now.trimmed();
    const std::string date = cif_audit_date(stamp);
    f.put(" ");
    f.put("#===========================");
    f.put("# Powder diffraction pattern ");
    f.put("#===========================");
    f.put("#  " + stamp);
    f.put(" ");
    f.put("data_profile");
    f.put("_audit_creation_date " + date);
    f.put("_audit_creation_method  \"Korsell\"");
    f.put(" ");
    f.put("_pd_block_id      ?");
    for (std::string_view l : powder_instrument_records()) f.put(l);
    f.put("_diffrn_radiation_probe   " + cif_value(pat.radiation.view()));
    if (trim(pat.scat_var.view()) == "2theta") f.put(format("(a,f12.6)", "_diffrn_radiation_wavelength ", pat.wavelength));
    // A null pointer leaves out the whole group, comment lines included. The elements count from 1
    // in the order Rp, Rwp, Rexp, chi-square.
    if (r_facts) {
        const profile_r_factors& r = *r_facts;
        f.put("     ");
        f.put("#  The following profile R-factors are NOT CORRECTED for background");
        f.put("#  The sum is extended to all non-excluded points.");
        f.put("#  These are the current CIF standard");
        f.put(" ");
        f.put(std::string("_pd_proc_ls_prof_R_factor          ") + cif_real_field(r(1), 12, 4));
        f.put(std::string("_pd_proc_ls_prof_wR_factor         ") + cif_real_field(r(2), 12, 4));
        f.put(std::string("_pd_proc_ls_prof_wR_expected       ") + cif_real_field(r(3), 12, 4));
        f.put(std::string("_pd_proc_ls_prof_chi2              ") + cif_real_field(r(4), 12, 4));
    }
    refinement_descriptions(f);
    if (kind == "2theta") {
        f.put(format("(a,f14.6)", "_pd_meas_2theta_range_min ", pat.xmin));
        f.put(format("(a,f14.6)", "_pd_meas_2theta_range_max ", pat.xmax));
        f.put(format("(a,f14.6)", "_pd_meas_2theta_range_inc ", pat.step));
    }
    f.put(" ");
    // The names that follow must match the values of a row in number and order. A kind that is
    // none of the three adds neither an abscissa name nor an abscissa value, leaving four of each.
    f.put("loop_");
    f.put("_pd_proc_point_id");
    if (kind == "2theta") f.put("_pd_proc_2theta_corrected   ");
    if (kind == "tof") f.put("_pd_proc_d_spacing ");
    if (kind == "energy") f.put("_pd_proc_energy_incident  ");
    f.put("_pd_proc_intensity_total");
    f.put("_pd_calc_intensity_total");
    f.put("_pd_proc_intensity_bkg_calc");
    f.put(" ");
    int written = 0;
    for (int i = 1; i <= n; ++i) {
        // Skipped points keep their numbers, so the point ids in the file can have gaps, and the
        // count comes from written, not from n.
        if (pat.point_active(i) == 0) continue;
        // Columns 1-6 the point number (all its digits, the columns after it
        // moved on, from the millionth point on); the abscissa in columns
        // 10-17 (2theta, d-spacing) or 7-19 (energy in eV, the pattern's in
        // keV); from column 21 (later when a wide abscissa ends beyond column
        // 19) the intensities, a calculated intensity or background that is
        // not finite or too wide for its field as cif_real_field writes it.
        std::string row = cif_integer_field(i, 6);
        // The zero shift is in the unit of the stored abscissa, so it is taken off before any
        // conversion.
        const float x = pat.x(i) - pat.zero;
        if (kind == "2theta") row += format("(tr3,f8.4)", x);
        // Time of flight to d-spacing: 10010 with a zero of 10 and a factor of 5000 gives 2.0000.
        if (kind == "tof") row += format("(tr3,f8.4)", x / pat.wavelength);
        // keV to eV: 8.048 is written as 8048.0000.
        if (kind == "energy") row += format("(f13.4)", x * 1000.0f);
        // Column 20 stays blank, so the abscissa never runs into the intensity.
        row.resize(std::max<std::size_t>(row.size() + 1, 20), ' ');
        // The root is taken only of a positive finite variance (25 gives 5); any other gives a
        // deviation of 0, so no NaN reaches value_field.
        const float var = pat.variance(i);
        row += detail::value_field(pat.y(i), var > 0.0f && std::isfinite(var) ? std::sqrt(var) : 0.0f) + " " + cif_real_field(pat.ycalc(i), 18, 4) + cif_real_field(pat.bgr(i), 18, 4);
        f.put(row);
        ++written;
    }
    // Stands after the rows because a data name ends the loop; inside it, the name would break the
    // sequence of values.
    f.put(format("(a,i7)", "_pd_proc_number_of_points", written));
    f.put(" ");
    f.put(" ");
    // The comment lines without the blanks that pad them, but for the last.
    const std::span<const std::string_view> cs = cif_character_set_records();
    for (std::size_t k = 0; k < cs.size(); ++k) f.put(k + 1 < cs.size() ? trim(cs[k]) : std::string(cs[k]));
    // The result can be ignored: the first failed record sets the error pair and later put() calls
    // do nothing, so the caller learns of it there.
    f.close();
}

} // namespace krsl_io_formats
