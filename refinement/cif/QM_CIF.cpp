// quelmark_to_cif: the CIF submission template of a run (write_cif_template)
// and its file; the call of the final calculation.
#include <algorithm>
#include <cmath>

#include "cif/QM_CIF.h"
#include "cif/QM_CIF_Writer.h"
#include "io_formats/KRSL_IO_Formats_Cif_Writers.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_Util.h"
#include "text_records/KRSL_Text_Records.h"

namespace quelmark_to_cif {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace detail {

// Takes a unit for the file and holds it until the destructor. A unit still connected to the same
// name is closed first and its number reused, since the file is about to be replaced; otherwise 61
// is preferred, and the search from 62 starts when 61 is open.
cif_file::cif_file(std::string_view file_name) {
    const std::string name(file_name);
    int unit = ktr::unit_of_file(name);
    if (unit >= 0) ktr::close_unit(unit);
    else unit = ktr::unit_opened(61) ? ktr::find_free_unit(62, ktr::max_unit) : 61;
    const int st = unit > 0 ? ktr::open_unit(unit, name, "replace", "rewind", "formatted", "write") : -1;
    // When no unit was found, st is -1 without an open having been tried, so the message takes its
    // reason from unit and asks iostat_message only after a real attempt. unit_ is set below this
    // check.
    if (st != 0)
        qi::stop_cond(" => The CIF file " + name + " cannot be written: " +
                          (unit > 0 ? ktr::iostat_message(st) : std::string("no free unit")),
                      1);
    unit_ = unit;
}

// The unit is closed when the object goes out of scope. The test for an open unit covers one that
// was closed elsewhere in the meantime.
cif_file::~cif_file() {
    if (unit_ > 0 && ktr::unit_opened(unit_)) ktr::close_unit(unit_);
}

void cif_file::put(std::string_view record) { ktr::write_line(unit_, record); }

void cif_file::rule() { put(rule_record); }

void put_audit(cif_file& f) {
    // audit_date falls back to "?", so the data name is followed by a value even when the run has
    // no readable date.
    f.put("_audit_creation_date " + audit_date());
    f.put("_audit_creation_method  \"Quelmark Vuzoz\"");
}

} // namespace detail

// The Laue test has to come first: a Laue pattern of single-crystal data would otherwise take
// r_lambda in place of 0. Callers read 0 as "no single wavelength".
float pattern_wavelength(int p) {
    if (qp::ixunit(p) == 10) return 0.0f;
    return qi::cry_pat(p) || qp::icryg == 4 ? qp::r_lambda(1, p) : qp::lamda(1, p);
}

std::string audit_date() {
    const std::string date = krsl_io_formats::cif_audit_date(quelmark_util::dat_tim.view());
    return ktr::trim(date).empty() ? std::string("?") : date;
}

using detail::cif_file;
using detail::put_block;

namespace {

// The lowest or highest wavelength of the incident spectrum of Laue
// pattern p (0 before the Laue arrays are set).
float laue_band(int p, bool lowest) {
    // allocated() is asked before in_range and before the element is read, so a run that never set
    // up the Laue arrays does not index them.
    const auto& band = lowest ? qp::lambda_min : qp::lambda_max;
    return band.allocated() && band.in_range(p) ? band(p) : 0.0f;
}

// The radiation records of phase i in pattern p.  A Laue data set (Uni 10)
// is measured with the band of wavelengths of its incident spectrum, which
// a comment gives: its wavelength is unknown to the item of one wavelength.
// A laboratory X-ray source leaves its anode to the user; the powder form
// names its wavelength in _pd_proc_wavelength, while the single-crystal
// form (powder false) has no other item for it, so that the wavelength of
// the data, which the run used and the SHELX file names, is written there
// ("?" where the data give none).
void put_radiation(cif_file& f, int i, int p, bool powder) {
    const int jt = qp::jtyp(i, p);
    // The record is made before the radiation is known because several branches share it. The
    // time-of-flight and Laue branches leave it unused.
    const std::string wavelength = "_diffrn_radiation_wavelength      " + ktr::format("(f12.5)", pattern_wavelength(p));
    // The job type is tested before the abscissa unit: 0 and 2 give X-rays and 4 electrons,
    // whatever ixunit holds. The time-of-flight, Laue and constant-wavelength neutron texts are
    // reached by the remaining job types.
    if (jt == 0 || jt == 2) {
        if (qp::ilor(p) == 3) {
            f.put("_diffrn_source          'Synchrotron' ");
            f.put("_diffrn_radiation_type  ?  # Put here the name of the beam-line and site ");
            f.put(wavelength);
        } else {
            f.put("_diffrn_source              ? # Put here: 'rotating-anode X-ray tube' or similar ");
            f.put("_diffrn_radiation_type     'X-ray' ");
            f.put("_diffrn_source_target       ? # Put here the chemical symbol of the anode");
            if (!powder) f.put(pattern_wavelength(p) > 0.0f ? wavelength : "_diffrn_radiation_wavelength      ?");
        }
    } else if (jt == 4) {
        f.put("_diffrn_source                   'Electron Microscope' ");
        f.put("_diffrn_radiation_type           'Electrons' ");
        f.put(wavelength);
        f.put("_diffrn_source_type  ?  # Put here the type of electron microscope and site");
    } else if (qp::ixunit(p) == 1) {
        f.put("_diffrn_source           'spallation source'");
        f.put("_diffrn_source_target     ?  # Put here the type of target ");
        f.put("_diffrn_radiation_type   'TOF Neutron Diffraction' ");
        f.put("_diffrn_source_type       ?  # Put here the diffractometer and site ");
    } else if (qp::ixunit(p) == 10) {
        f.put("_diffrn_source           ?  # Put here: 'nuclear reactor' or 'spallation source'");
        f.put("_diffrn_radiation_type   'Laue Neutron Diffraction' ");
        // The band stands behind a "#", so a reader takes "?" as the value of the item and skips
        // the limits as a comment. Both limits print as 0.00000 while laue_band finds no arrays.
        f.put(ktr::format("(a,f9.5,a,f9.5,a)", "_diffrn_radiation_wavelength      ?  # the band", laue_band(p, true),
                          " to", laue_band(p, false), " A"));
        f.put("_diffrn_source_type      ?  # Put here the diffractometer and site");
    } else {
        f.put("_diffrn_source           'nuclear reactor' ");
        f.put("_diffrn_radiation_type   'Constant Wavelength Neutron Diffraction' ");
        f.put(wavelength);
        f.put("_diffrn_source_type      ?  # Put here the diffractometer and site");
    }
}

// A data name padded to 34 characters and a value formatted, left-adjusted.
void put_left(cif_file& f, std::string_view name, const std::string& value) {
    // resize pads a short name but also cuts one longer than 34 characters, and a name of exactly
    // 34 would touch its value, so names passed here must stay below that length.
    std::string s(name);
    s.resize(34, ' ');
    f.put(s + ktr::trim(ktr::adjustl(value)));
}

// The scattering species of the atoms of phase i in pattern p, each once.
void put_atom_types(cif_file& f, int i, int p) {
    // Collects the species numbers in the order in which the atoms first use them, which becomes
    // the order of the rows. j counts within the phase, and before shifts it into the sequence of
    // all atoms. A number of 0 or below names no species and is passed over.
    std::vector<int> species;
    const int before = detail::atoms_before(i);
    for (int j = 1; j <= qp::natom(i); ++j) {
        const int s = qp::ptr(before + j, 1, p);
        if (s > 0 && std::find(species.begin(), species.end(), s) == species.end()) species.push_back(s);
    }
    if (species.empty()) return;
    const int jt = qp::jtyp(i, p);
    // Electrons (4) share the X-ray columns. The same flag chooses the headings here and the row
    // layout below, so the two must change together.
    const bool xrays = jt == 0 || jt == 2 || jt == 4;
    f.put("loop_");
    f.put("    _atom_type_symbol               ");
    // The X-ray loop has 13 columns: the symbol, nine coefficients, two dispersion terms and the
    // source. Each row below must supply 13 values in this order, or a reader would shift every
    // later value into the wrong column.
    if (xrays) {
        for (const std::string_view h :
             {"    _atom_type_scat_Cromer_Mann_a1 ", "    _atom_type_scat_Cromer_Mann_b1 ",
              "    _atom_type_scat_Cromer_Mann_a2 ", "    _atom_type_scat_Cromer_Mann_b2 ",
              "    _atom_type_scat_Cromer_Mann_a3 ", "    _atom_type_scat_Cromer_Mann_b3 ",
              "    _atom_type_scat_Cromer_Mann_a4 ", "    _atom_type_scat_Cromer_Mann_b4 ",
              "    _atom_type_scat_Cromer_Mann_c ", "    _atom_type_scat_dispersion_real ",
              "    _atom_type_scat_dispersion_imag ", "    _atom_type_scat_source          "})
            f.put(h);
    } else {
        f.put("    _atom_type_scat_length_neutron      ");
        f.put("    _atom_type_scat_source          ");
    }
    // A value that fills its F10.5 field keeps a blank before it.
    auto field = [](float v) {
        // For example -123.45678 takes all ten characters and would run into the number before it,
        // making one unreadable value out of two.
        std::string t = ktr::format("(f10.5)", v);
        return t[0] == ' ' ? t : " " + t;
    };
    for (const int s : species) {
        // The name is brought to exactly four characters, so "O" gets three blanks and longer text
        // is cut. The blank that field puts before a number keeps a full four-character name apart
        // from it.
        std::string name(qp::nam(s, p).view());
        if (ktr::trim(name).empty()) name = "?";
        name = ktr::adjustl(name);
        name.resize(4, ' ');
        // An X-ray row spans three records: symbol and six coefficients, then three coefficients
        // with dfp and dfpp, then the source. CIF accepts this because a line end separates values
        // as a blank does.
        if (xrays) {
            std::string r1 = name, r2 = "    ";
            for (int k = 1; k <= 6; ++k) r1 += field(qp::ac(k, s, p));
            for (int k = 7; k <= 9; ++k) r2 += field(qp::ac(k, s, p));
            r2 += field(qp::dfp(s, p)) + field(qp::dfpp(s, p));
            f.put(r1);
            f.put(r2);
            f.put(" International_Tables_for_Crystallography_Vol.C(1991)_Tables_6.1.1.4_and_6.1.1.5");
        } else {
            // For neutrons dfp fills the scattering-length column, whereas in the X-ray row it is
            // the real dispersion term. The three values match the three headings.
            f.put(name + field(qp::dfp(s, p)) + " V.F._Sears_Neutron_News_3_26_(1992)");
        }
    }
}

// The refinement statistics of a powder pattern p for phase i.
void put_statistics(cif_file& f, int i, int p) {
    // Both helpers join name and value directly, so the trailing blanks in the names passed to
    // them are what keep a value that fills its 12 columns apart.
    auto r = [&](std::string_view name, float v) { f.put(std::string(name) + krsl_io_formats::cif_real_field(v, 12, 4)); };
    auto n = [&](std::string_view name, int v) { f.put(std::string(name) + ktr::format("(i12)", v)); };
    f.blank();
    f.put("#  The following profile R-factors are NOT CORRECTED for background");
    f.put("#  The sum is extended to all non-excluded points.");
    f.put("#  These are the current CIF standard");
    f.blank();
    r("_pd_proc_ls_prof_R_factor          ", qp::r_patt(p));
    r("_pd_proc_ls_prof_wR_factor         ", qp::r_wpatt(p));
    r("_pd_proc_ls_prof_wR_expected       ", qp::rx1(p));
    f.blank();
    f.put("#  The following profile R-factors are CORRECTED for background");
    f.put("#  The sum is extended to all non-excluded points.");
    f.put("#  These items are not in the current CIF standard, but are defined above");
    f.blank();
    r("_pd_proc_ls_prof_cR_factor          ", qp::cr_patt(p));
    r("_pd_proc_ls_prof_cwR_factor         ", qp::cr_wpatt(p));
    r("_pd_proc_ls_prof_cwR_expected       ", qp::r_expected(p));
    f.blank();
    f.put("#  The following items are not in the CIF standard, but are defined above");
    f.blank();
    r("_pd_proc_ls_prof_chi2           ", qp::chi2(p));
    r("_pd_proc_ls_prof_echi2          ", qp::cchi2(p));
    f.blank();
    f.put("#  Items related to LS refinement");
    f.blank();
    r("_refine_ls_R_I_factor           ", qp::r_braggs(i, p));
    n("_refine_ls_number_reflns          ", qp::num_refl(i, p));
    // maxs counts the refined parameters of the whole run, so each phase block repeats the same
    // number, while the reflections above and the restraints below are counted for the phase.
    n("_refine_ls_number_parameters      ", qp::maxs);
    n("_refine_ls_number_restraints      ", qp::napcd(i) + qp::napca(i));
    if (qp::ixunit(p) == 0) {
        f.blank();
        f.put("# The following four items apply to angular dispersive measurements.");
        f.put("# 2theta minimum, maximum and increment (in degrees) are for the ");
        f.put("# intensities used in the refinement.");
        f.blank();
        // The processed limits are the measured ones less glb(1, p): with thmin 10.0 and glb(1, p)
        // 0.05 the record gives 9.95. The _pd_meas_ items of write_template give thmin and thmax
        // unshifted.
        r("_pd_proc_2theta_range_min          ", qp::thmin(p) - qp::glb(1, p));
        r("_pd_proc_2theta_range_max          ", qp::thmax(p) - qp::glb(1, p));
        f.put("_pd_proc_2theta_range_inc          " + ktr::format("(f12.6)", qp::step(p)));
        // lamda can be read directly because write_template calls this function for the powder
        // form alone, where pattern_wavelength would choose the same value for this unit.
        f.put("_pd_proc_wavelength                " + ktr::format("(f12.6)", qp::lamda(1, p)));
    }
    put_block(f, 24);
}

} // namespace

namespace {

// The submission template of phases first .. last (those with a magnetic
// space group passed over), each block named as in the file of phases 1 to
// last.
void write_template(std::string_view file_name, int first, int last, int pattern) {
    const int n = last;
    const int p = pattern;
    const bool powder = qp::icryg == 0 && !qi::cry_pat(p);
    // Opening comes before any text is made, and a failure stops the run here. The object closes
    // the file when the function returns.
    cif_file f(file_name);
    // The report block.
    put_block(f, 1);
    f.put("#  " + ktr::trim(quelmark_util::dat_tim.view()));
    put_block(f, 2);
    detail::put_audit(f);
    for (int b = 3; b <= 6; ++b) put_block(f, b);
    const std::string title(qp::title.view());
    // With several patterns, or a title that starts with COMM, the first four characters are taken
    // as a keyword and dropped. substr(4) needs a title of at least four characters, otherwise it
    // throws.
    const bool comm = qp::n_patt > 1 || title.rfind("COMM", 0) == 0;
    f.put("; '" + ktr::trim(krsl_io_formats::cif_text(comm ? title.substr(4) : title)) + "'");
    put_block(f, 7);
    // One block per phase not described by a magnetic space group.
    const std::vector<std::string> names = block_names(n, {"global"});
    // names is built from phase 1 even when first is larger, so a phase written alone keeps its
    // name: if phases 1 and 2 are both called Fe, phase 2 is Fe_2 in either file. The lower bound
    // of 1 keeps the index i - 1 valid.
    for (int i = std::max(first, 1); i <= n; ++i) {
        // A phase passed over still has its entry in names, so the index of the phases after it
        // does not move.
        if (qp::gshubnikov(i)) continue;
        f.blank();
        f.put("data_" + names[static_cast<std::size_t>(i - 1)] + " ");
        put_block(f, 8);
        put_atom_types(f, i, p);
        put_block(f, 9);
        f.put(powder ? "# 6. POWDER SPECIMEN AND CRYSTAL DATA" : "# 6. CRYSTAL DATA");
        f.blank();
        detail::put_symmetry(f, i);
        f.blank();
        detail::put_cell(f, i, p);
        put_block(f, 10);
        // The fixed texts are chosen by number, and some are alternatives: 12 or 11, 17 or 18, 22
        // or 23, the first of each pair for powder. 14, 19 and, through put_statistics, 24 belong
        // to powder alone, and 20 to time-of-flight powder. Renumbering the texts means changing
        // these calls too.
        put_block(f, powder ? 12 : 11);
        put_block(f, 13);
        if (powder) put_block(f, 14);
        put_block(f, 15);
        put_radiation(f, i, p, powder);
        put_block(f, 16);
        put_block(f, powder ? 17 : 18);
        if (powder) {
            put_block(f, 19);
            put_left(f, "_pd_meas_number_of_points", krsl_io_formats::cif_integer_field(qp::npts(p), 6));
            put_left(f, "_pd_meas_2theta_range_min", ktr::format("(f12.5)", qp::thmin(p)));
            put_left(f, "_pd_meas_2theta_range_max", ktr::format("(f12.5)", qp::thmax(p)));
            put_left(f, "_pd_meas_2theta_range_inc", ktr::format("(f12.6)", qp::step(p)));
            if (qp::ixunit(p) == 1) {
                put_block(f, 20);
                put_left(f, "_pd_instr_dist_src/spec", "?");
                put_left(f, "_pd_instr_dist_spec/detc", "?");
                put_left(f, "_pd_meas_2theta_fixed", ktr::format("(f10.4)", qp::toftet(p)));
            }
        }
        put_block(f, 21);
        put_block(f, powder ? 22 : 23);
        if (powder) put_statistics(f, i, p);
        put_block(f, 25, !powder);
        put_block(f, 26);
        detail::put_atom_sites(f, i, p, true);
        detail::put_aniso(f, i, p);
        put_block(f, 27);
    }
    detail::put_trailer(f);
}

} // namespace

void write_cif_template(std::string_view file_name, int n, int pattern) { write_template(file_name, 1, n, pattern); }

// With first and last equal the loop runs once. Phases after this one need not be known for its
// name, because a suffix depends on earlier blocks alone.
void write_phase_cif_template(std::string_view file_name, int phase, int pattern) {
    write_template(file_name, phase, phase, pattern);
}

bool write_end_of_run_template(const std::vector<std::string>& names, std::size_t k) {
    if (k >= names.size()) return false;
    const std::string& name = names[k];
    int pattern = 1;
    // One file serves the whole run here, so the first name is the template, written with pattern
    // 1, and later names are refused.
    if (qp::icryg != 0 || qp::n_patt == 1) {
        if (k != 0) return false;
    } else {
        // Pattern j: "<name>_j.cif"; the profile files end in "_prof.cif".
        const std::size_t dot = name.size() >= 4 ? name.size() - 4 : 0;
        // For run_2.cif dot is 5 and the last underscore is at 3, which leaves "2" as the digits.
        // A name shorter than four characters has dot 0 and fails the comparison with ".cif".
        const std::size_t bar = name.rfind('_', dot);
        if (name.compare(dot, 4, ".cif") != 0 || bar == std::string::npos) return false;
        const std::string digits = name.substr(bar + 1, dot - bar - 1);
        // run_2_prof.cif leaves "prof" and is refused here, which is how a profile CIF is told
        // from a template. The test also ensures that each c - '0' below lies between 0 and 9.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
        pattern = 0;
        for (const char c : digits) pattern = 10 * pattern + (c - '0');
        // A number outside 1 to n_patt, such as the 0 of run_0.cif, is refused before it can index
        // the arrays of a pattern.
        if (pattern < 1 || pattern > qp::n_patt) return false;
    }
    write_cif_template(name, qp::nphase, pattern);
    return true;
}

} // namespace quelmark_to_cif
