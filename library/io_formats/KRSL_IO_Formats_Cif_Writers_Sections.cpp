// krsl_io_formats: the fixed text of the CIF submission form, around the
// sections that carry the values of a structure: the data names of a
// structure report in the vocabulary of the core and powder CIF
// dictionaries (S. R. Hall, F. H. Allen, I. D. Brown, Acta Cryst. A47
// (1991) 655; International Tables for Crystallography G (2005)), with "?"
// for every value the library does not know, text fields holding "?", the
// headings of the IUCr submission form and comment lines for whoever
// completes it.  Kinds: 0 single-crystal form, 1 powder form, below 0 the
// form without the single-crystal and powder items.
#include <algorithm>
#include <initializer_list>
#include <string>

#include "io_formats/KRSL_IO_Formats_Cif_Writers_Internal.h"

namespace krsl_io_formats::detail {

namespace {

using names = std::initializer_list<std::string_view>;

// The name, blanks to column col - 1 and "?" in column col (one blank when
// the name reaches that column).
std::string placeholder(std::string_view name, std::size_t col) {
    // The name is copied so that it can grow; the literal behind the view stays as it is.
    std::string s(name);
    // With col 38, "_cell_formula_units_Z" (21 characters) grows to 37 and "?" lands in column 38.
    // A 37-character name would grow to 38 and push "?" to column 39, because CIF needs at least
    // one blank between a name and its value. The length is unsigned, so col must be at least 1:
    // for 0, col - 1 wraps to a huge size and resize throws.
    s.resize(std::max(s.size() + 1, col - 1), ' ');
    return s + "?";
}

// Column 38 is also where the hand-written lines around these lists put their "?", for example
// "_publ_contact_author_name" with 12 blanks after its 25 characters. Moving this column means
// editing those literals as well.
void at38(record_file& f, names ns) {
    for (std::string_view n : ns) f.put(placeholder(n, 38));
}
// Used for the chemical items and most of the powder items. Column 35 leaves room for a remark
// starting in column 43, the alignment of the hand-written lines such as
// "_chemical_compound_source".
void at35(record_file& f, names ns) {
    for (std::string_view n : ns) f.put(placeholder(n, 35));
}
// The name, "; ?" and ";".
void text_field(record_file& f, std::string_view name) {
    // The name stands alone on its line since the value is a CIF text field, which starts on the
    // next line.
    f.put(name);
    // CIF takes a semicolon as the delimiter of a text field only in the first column, so neither
    // this line nor the closing one may be indented.
    f.put("; ?");
    f.put(";");
}
// A heading: blank, separator, blank, the title, blank.
void heading(record_file& f, std::string_view title) {
    // Only a separator above the title is written, none below it; the sections follow straight
    // after the last blank line.
    f.blank();
    f.put(cif_separator);
    f.blank();
    f.put(title);
    f.blank();
}
// "loop_", the names indented and padded to width (0: not padded).
void loop_names(record_file& f, names ns, std::size_t width, std::string_view indent = "    ") {
    // Only the head of the loop is written. The caller must put the row of values next, with as
    // many values as there are names (or a multiple of that), or the loop is not valid CIF.
    f.put("loop_");
    for (std::string_view n : ns) {
        std::string s = std::string(indent) + std::string(n);
        // The width includes the indent: "_atom_type_symbol" with four blanks has 21 characters
        // and is filled to 36. A longer name is kept whole, never cut. The trailing blanks mean
        // nothing to a CIF reader.
        if (s.size() < width) s.resize(width, ' ');
        f.put(s);
    }
}
// count "?" separated by three blanks, from column 1.
std::string question_marks(int count) {
    // The first mark is there from the start, so a count of 0 or less still gives one "?". A count
    // of 3 gives "?   ?   ?", nine characters; in general 4 * count - 3.
    std::string s = "?";
    for (int k = 1; k < count; ++k) s += "   ?";
    return s;
}
std::string blanks(std::size_t n) { return std::string(n, ' '); }

} // namespace

// Opens the data block for what the whole report shares. In CIF every item belongs to the last
// data_ line before it, so the items of cif_front_matter have to be written after this and before
// the data_ line of a structure.
void cif_global_block(record_file& f) {
    f.put(cif_separator);
    f.put("data_global");
    f.put(cif_separator);
    f.blank();
}

// The title line is 78 characters long to close the box made by the two rows of "#"; a change to
// its text needs the blanks before the last "###" adjusted. The global block is opened here too,
// so a caller must not open it a second time.
void cif_submission_banner(record_file& f) {
    f.put(std::string(78, '#'));
    f.put("###    CIF submission form for molecular structure report (Acta Cryst. C)  ###");
    f.put(std::string(78, '#'));
    f.blank();
    cif_global_block(f);
}

// Comment lines only: unlike cif_submission_banner, no data block is opened, and a data_ line
// still has to come before the first item. The box is 66 characters wide.
void cif_structural_banner(record_file& f) {
    f.put(std::string(66, '#'));
    f.put("###    CIF file from Korsell, contains only structural data    ###");
    f.put(std::string(66, '#'));
}

// Holds what is given once per report, whatever the number of structures, and so takes no kind. It
// needs the global block open, and CIF allows a data name only once in a block, so a name added
// here must not already be in the list.
void cif_front_matter(record_file& f) {
    f.put("# PROCESSING SUMMARY (IUCr Office Use Only)");
    f.blank();
    at38(f, {"_journal_data_validation_number"});
    f.blank();
    at38(f, {"_journal_date_recd_electronic", "_journal_date_to_coeditor", "_journal_date_from_coeditor",
             "_journal_date_accepted", "_journal_date_printers_first", "_journal_date_printers_final",
             "_journal_date_proofs_out", "_journal_date_proofs_in", "_journal_coeditor_name", "_journal_coeditor_code"});
    text_field(f, "_journal_coeditor_notes");
    at38(f, {"_journal_techeditor_code"});
    text_field(f, "_journal_techeditor_notes");
    at38(f, {"_journal_coden_ASTM", "_journal_name_full", "_journal_year", "_journal_volume", "_journal_issue",
             "_journal_page_first", "_journal_page_last", "_journal_paper_category", "_journal_suppl_publ_number",
             "_journal_suppl_publ_pages"});
    heading(f, "# 1. SUBMISSION DETAILS");
    // Written out instead of going through at38 because a remark follows the value. The "?" is in
    // column 38 and the "#" of this line and the next in column 42.
    f.put("_publ_contact_author_name            ?   # Name of author for correspondence");
    // The remark shares the line with the name, which text_field cannot do, so the two lines of
    // the text field are put by hand.
    f.put("_publ_contact_author_address             # Address of author for correspondence");
    f.put("; ?");
    f.put(";");
    at38(f, {"_publ_contact_author_email", "_publ_contact_author_fax", "_publ_contact_author_phone"});
    f.blank();
    text_field(f, "_publ_contact_letter");
    f.blank();
    at38(f, {"_publ_requested_journal", "_publ_requested_coeditor_name"});
    f.put("_publ_requested_category             ?   # Acta C: one of CI/CM/CO/FI/FM/FO");
    f.put("#" + std::string(78, '='));
    f.blank();
    f.put("# 3. TITLE AND AUTHOR LIST");
    f.blank();
    text_field(f, "_publ_section_title");
    // This text field is closed at once, so its value is empty rather than "?".
    f.put("_publ_section_title_footnote");
    f.put(";");
    f.put(";");
    f.blank();
    f.put("# The loop structure below should contain the names and addresses of all ");
    f.put("# authors, in the required order of publication. Repeat as necessary.");
    f.blank();
    // Three names, so each author takes three values: the "?" for the name, then one text field
    // for the footnote and one for the address. To add an author, all five lines from "?" to the
    // last ";" are repeated.
    loop_names(f, {"_publ_author_name", "_publ_author_footnote", "_publ_author_address"}, 0);
    f.put("?" + blanks(35) + "#<--'Last name, first name' ");
    f.put("; ?");
    f.put(";");
    f.put("; ?");
    f.put(";");
    heading(f, "# 4. TEXT");
    f.put("_publ_section_synopsis");
    f.put(";  ?");
    f.put(";");
    f.put("_publ_section_abstract");
    f.put("; ?");
    f.put(";" + blanks(10));
    text_field(f, "_publ_section_comment");
    f.put("_publ_section_exptl_prep      # Details of the preparation of the sample(s)");
    // Thirty blanks bring this "#" to column 31, under the one of the line above. The remarks
    // stand before the opening semicolon; after it they would be part of the text.
    f.put(blanks(30) + "# should be given here. ");
    f.put("; ?");
    f.put(";");
    for (std::string_view n : {"_publ_section_exptl_refinement", "_publ_section_references",
                               "_publ_section_figure_captions", "_publ_section_acknowledgements"})
        text_field(f, n);
    f.blank();
    f.put(cif_separator);
    f.blank();
    f.put(cif_separator);
    // The data_? line these remarks speak of is not written here; the caller has to put it after
    // them, ahead of the chemical data.
    f.put("# If more than one structure is reported, the remaining sections should be ");
    f.put("# completed per structure. For each data set, replace the '?' in the");
    f.put("# data_? line below by a unique identifier.");
}

// Belongs inside the data block of one structure and is written once for each.
void cif_chemical_data(record_file& f) {
    heading(f, "# 5. CHEMICAL DATA");
    text_field(f, "_chemical_name_systematic");
    at35(f, {"_chemical_name_common", "_chemical_formula_moiety", "_chemical_formula_structural",
             "_chemical_formula_analytical", "_chemical_formula_iupac", "_chemical_formula_sum",
             "_chemical_formula_weight", "_chemical_melting_point"});
    f.put("_chemical_compound_source         ?       # for minerals and ");
    // Column 43, under the "#" of the line above.
    f.put(blanks(42) + "# natural products");
    f.blank();
    loop_names(f, {"_atom_type_symbol", "_atom_type_description", "_atom_type_scat_dispersion_real",
                   "_atom_type_scat_dispersion_imag", "_atom_type_scat_source"},
               36);
    // The sixth name of the loop, apart from the others for the sake of its remark. It must stay
    // directly after loop_names and before the row, which has six "?"; whoever drops this name has
    // to drop one value as well.
    f.put("    _atom_type_scat_length_neutron       # include if applicable");
    f.put("    ?    ?    ?    ?    ?      ?    ");
}

void cif_crystal_data_heading(record_file& f, int kind) {
    f.blank();
    f.put(cif_separator);
    f.blank();
    // Kind 2 shares the title of kind 0 here, though cif_experiment_sections gives it none of the
    // single-crystal items. A negative kind gets no title, just the separator and the blank lines.
    if (kind == 0 || kind == 2) f.put("# 6. CRYSTAL DATA");
    if (kind == 1) f.put("# 6. POWDER SPECIMEN AND CRYSTAL DATA");
    f.blank();
}

// The items outside the branches are written for every kind; the branches test for exactly 0 or 1,
// so other values give the common part alone. The first items still belong to section 6, whose
// heading comes from cif_crystal_data_heading, so that has to be called earlier.
void cif_experiment_sections(record_file& f, int kind) {
    // Continuation remarks start in column 43: a "?" in column 35 and seven blanks give the same
    // column on the lines they continue.
    const std::string c42 = blanks(42);
    at38(f, {"_cell_formula_units_Z", "_cell_measurement_temperature"});
    text_field(f, "_cell_special_details");
    if (kind == 0) {
        at38(f, {"_cell_measurement_reflns_used", "_cell_measurement_theta_min", "_cell_measurement_theta_max"});
        f.blank();
        at38(f, {"_exptl_crystal_description", "_exptl_crystal_colour", "_exptl_crystal_size_max",
                 "_exptl_crystal_size_mid", "_exptl_crystal_size_min", "_exptl_crystal_size_rad",
                 "_exptl_crystal_density_diffrn", "_exptl_crystal_density_meas", "_exptl_crystal_density_method",
                 "_exptl_crystal_F_000"});
    }
    if (kind == 1) {
        f.put("# The next three fields give the specimen dimensions in mm.  The equatorial");
        f.put("# plane contains the incident and diffracted beam.");
        f.blank();
        f.put("_pd_spec_size_axial               ?       # perpendicular to ");
        f.put(c42 + "# equatorial plane");
        f.put("_pd_spec_size_equat               ?       # parallel to ");
        f.put(c42 + "# scattering vector");
        f.put(c42 + "# in transmission");
        f.put("_pd_spec_size_thick               ?       # parallel to ");
        f.put(c42 + "# scattering vector");
        f.put(c42 + "# in reflection");
        f.blank();
        f.put("# The next five fields are character fields that describe the specimen.");
        f.blank();
        // A text field with a remark of three lines between its name and its opening semicolon,
        // hence not text_field.
        f.put("_pd_spec_mounting                         # This field should be");
        f.put(c42 + "# used to give details of the ");
        f.put(c42 + "# container.");
        f.put("; ?");
        f.put(";");
        f.put("_pd_spec_mount_mode               ?       # options are 'reflection'");
        f.put(c42 + "# or 'transmission'");
        f.put("_pd_spec_shape                    ?       # options are 'cylinder' ");
        f.put(c42 + "# 'flat_sheet' or 'irregular'");
        at35(f, {"_pd_char_particle_morphology"});
        f.put("_pd_char_colour                   ?       # use ICDD colour descriptions");
        f.blank();
        f.put("# The following three fields describe the preparation of the specimen.");
        f.put("# The cooling rate is in K/min.  The pressure at which the sample was ");
        f.put("# prepared is in kPa.  The temperature of preparation is in K.        ");
        f.blank();
        at35(f, {"_pd_prep_cool_rate", "_pd_prep_pressure", "_pd_prep_temperature"});
    }
    f.blank();
    // Outside the powder branch, so the absorption items appear in the single-crystal form too.
    f.put("# The next four fields are normally only needed for transmission experiments.");
    f.blank();
    at38(f, {"_exptl_absorpt_coefficient_mu", "_exptl_absorpt_correction_type", "_exptl_absorpt_process_details",
             "_exptl_absorpt_correction_T_min", "_exptl_absorpt_correction_T_max"});
    heading(f, "# 7. EXPERIMENTAL DATA");
    text_field(f, "_exptl_special_details");
    if (kind == 1) {
        f.blank();
        f.put("# The following item is used to identify the equipment used to record ");
        f.put("# the powder pattern when the diffractogram was measured at a laboratory ");
        f.put("# other than the authors' home institution, e.g. when neutron or synchrotron");
        f.put("# radiation is used.");
        f.blank();
        text_field(f, "_pd_instr_location");
        f.put("_pd_calibration_special_details           # description of the method used");
        f.put(c42 + "# to calibrate the instrument");
        f.put("; ?");
        f.put(";");
    }
    f.blank();
    at38(f, {"_diffrn_ambient_temperature", "_diffrn_radiation_type", "_diffrn_radiation_wavelength",
             "_diffrn_radiation_source", "_diffrn_source", "_diffrn_source_target", "_diffrn_source_type"});
    f.blank();
    at38(f, {"_diffrn_radiation_monochromator", "_diffrn_measurement_device_type", "_diffrn_measurement_method"});
    f.put("_diffrn_detector_area_resol_mean     ?   # Not in version 2.0.1");
    at38(f, {"_diffrn_detector"});
    f.put("_diffrn_detector_type                ?   # make or model of detector");
    if (kind == 1) {
        // These lines follow a list set by at38, so the "?" is in column 38 here, not 35 as in the
        // other powder items; the remarks start in column 42, after 41 blanks.
        f.put("_pd_meas_scan_method                 ?   # options are 'step', 'cont',");
        f.put(blanks(41) + "# 'tof', 'fixed' or");
        f.put(blanks(41) + "# 'disp' (= dispersive)");
        f.put("_pd_meas_special_details");
        f.put(";  ?");
        f.put(";");
    }
    if (kind == 0) {
        f.blank();
        // Characters such as "/" and "%" are ordinary in CIF data names and need no quoting.
        at38(f, {"_diffrn_reflns_number", "_diffrn_reflns_av_R_equivalents", "_diffrn_reflns_av_sigmaI/netI",
                 "_diffrn_reflns_theta_min", "_diffrn_reflns_theta_max", "_diffrn_reflns_theta_full",
                 "_diffrn_measured_fraction_theta_max", "_diffrn_measured_fraction_theta_full",
                 "_diffrn_reflns_limit_h_min", "_diffrn_reflns_limit_h_max", "_diffrn_reflns_limit_k_min",
                 "_diffrn_reflns_limit_k_max", "_diffrn_reflns_limit_l_min", "_diffrn_reflns_limit_l_max",
                 "_diffrn_reflns_reduction_process"});
        f.blank();
        at38(f, {"_diffrn_standards_number", "_diffrn_standards_interval_count", "_diffrn_standards_interval_time",
                 "_diffrn_standards_decay_%"});
        loop_names(f, {"_diffrn_standard_refln_index_h", "_diffrn_standard_refln_index_k",
                       "_diffrn_standard_refln_index_l"},
                   0);
        // One value for each of the three indices h, k and l; a further name in the loop needs a
        // higher count here.
        f.put(question_marks(3));
    }
    if (kind == 1) {
        f.blank();
        f.put("#  The following four items give details of the measured (not processed)");
        f.put("#  powder pattern.  Angles are in degrees.");
        f.blank();
        at35(f, {"_pd_meas_number_of_points", "_pd_meas_2theta_range_min", "_pd_meas_2theta_range_max",
                 "_pd_meas_2theta_range_inc"});
        f.blank();
        f.put("# The following three items are used for time-of-flight measurements only.");
        f.blank();
        at35(f, {"_pd_instr_dist_src/spec", "_pd_instr_dist_spec/detc", "_pd_meas_2theta_fixed"});
    }
    heading(f, "# 8. REFINEMENT DATA");
    text_field(f, "_refine_special_details");
    if (kind == 1) {
        f.blank();
        f.put("# Use the next field to give any special details about the fitting of the");
        f.put("# powder pattern.");
        f.blank();
        text_field(f, "_pd_proc_ls_special_details");
        f.blank();
        f.put("# The next three items are given as text.");
        f.blank();
        // These two have their "?" on the line of the name, so a description with blanks in it
        // must be quoted or turned into a text field when filled in; the third item already is
        // one.
        at35(f, {"_pd_proc_ls_profile_function", "_pd_proc_ls_background_function"});
        text_field(f, "_pd_proc_ls_pref_orient_corr");
    }
    if (kind == 0) {
        f.blank();
        at38(f, {"_reflns_number_total", "_reflns_number_gt", "_reflns_threshold_expression"});
    }
    if (kind == 1) {
        f.blank();
        at35(f, {"_pd_proc_ls_prof_R_factor", "_pd_proc_ls_prof_wR_factor", "_pd_proc_ls_prof_wR_expected"});
        f.blank();
        f.put("# The following four items apply to angular dispersive measurements.");
        f.put("# 2theta minimum, maximum and increment (in degrees) are for the ");
        f.put("# intensities used in the refinement.");
        f.blank();
        at35(f, {"_pd_proc_2theta_range_min", "_pd_proc_2theta_range_max", "_pd_proc_2theta_range_inc",
                 "_pd_proc_wavelength"});
        f.blank();
        f.put("_pd_block_diffractogram_id        ?  # The id used for the block containing");
        // After 37 blanks the "#" is in column 38: the line above has its "?" in column 35 and
        // only two blanks before the remark.
        f.put(blanks(37) + "# the powder pattern profile (section 11).");
        f.blank();
        f.put("# Give appropriate details in the next two text fields.");
        f.blank();
        at35(f, {"_pd_proc_info_excluded_regions", "_pd_proc_info_data_reduction"});
    }
    f.blank();
    // Written for every kind, after the kind-specific figures of merit, so a powder form has both
    // the profile R factors above and these.
    at38(f, {"_refine_ls_structure_factor_coef", "_refine_ls_matrix_type", "_refine_ls_R_I_factor",
             "_refine_ls_R_Fsqd_factor", "_refine_ls_R_factor_all", "_refine_ls_R_factor_gt",
             "_refine_ls_wR_factor_all", "_refine_ls_wR_factor_ref", "_refine_ls_goodness_of_fit_all",
             "_refine_ls_goodness_of_fit_ref", "_refine_ls_restrained_S_all", "_refine_ls_restrained_S_obs",
             "_refine_ls_number_reflns", "_refine_ls_number_parameters", "_refine_ls_number_restraints",
             "_refine_ls_number_constraints", "_refine_ls_hydrogen_treatment", "_refine_ls_weighting_scheme",
             "_refine_ls_weighting_details", "_refine_ls_shift/su_max", "_refine_ls_shift/su_mean",
             "_refine_diff_density_max", "_refine_diff_density_min", "_refine_ls_extinction_method",
             "_refine_ls_extinction_coef", "_refine_ls_abs_structure_details", "_refine_ls_abs_structure_Flack",
             "_refine_ls_abs_structure_Rogers"});
    f.blank();
    f.put("# The following items are used to identify the programs used.");
    f.blank();
    at38(f, {"_computing_data_collection", "_computing_cell_refinement", "_computing_data_reduction",
             "_computing_structure_solution", "_computing_structure_refinement", "_computing_molecular_graphics",
             "_computing_publication_material"});
}

// Ends the file: the notes on further structures and the character set records come last, so no
// other section may be written after it. It takes no kind, and the geometry is the same in each
// form.
void cif_geometry_and_trailer(record_file& f) {
    f.blank();
    // The note stands before the heading of section 10 because it is about the displacement
    // parameters of the atoms; it should directly follow the atom list.
    f.put("# Note: if the displacement parameters were refined anisotropically");
    f.put("# the U matrices should be given as for single-crystal studies.");
    heading(f, "# 10. MOLECULAR GEOMETRY");
    at38(f, {"_geom_special_details"});
    f.blank();
    // The longest name has 28 characters, 32 with the indent, so width 34 leaves at least two
    // blanks after each name. The row below has six values for the six names and is indented like
    // them, which question_marks would not do.
    loop_names(f, {"_geom_bond_atom_site_label_1", "_geom_bond_atom_site_label_2", "_geom_bond_site_symmetry_1",
                   "_geom_bond_site_symmetry_2", "_geom_bond_distance", "_geom_bond_publ_flag"},
               34);
    f.put("    ?   ?   ?   ?   ?   ?");
    f.blank();
    loop_names(f, {"_geom_contact_atom_site_label_1", "_geom_contact_atom_site_label_2", "_geom_contact_distance",
                   "_geom_contact_site_symmetry_1", "_geom_contact_site_symmetry_2", "_geom_contact_publ_flag"},
               36);
    f.put("    ?   ?   ?   ?   ?   ?");
    f.blank();
    // No indent from here on, so names and values both begin in column 1. The width of 30 is one
    // more than the longest name, 29 characters.
    loop_names(f, {"_geom_angle_atom_site_label_1", "_geom_angle_atom_site_label_2", "_geom_angle_atom_site_label_3",
                   "_geom_angle_site_symmetry_1", "_geom_angle_site_symmetry_2", "_geom_angle_site_symmetry_3",
                   "_geom_angle", "_geom_angle_publ_flag"},
               30, "");
    f.put(question_marks(8));
    f.blank();
    loop_names(f, {"_geom_torsion_atom_site_label_1", "_geom_torsion_atom_site_label_2",
                   "_geom_torsion_atom_site_label_3", "_geom_torsion_atom_site_label_4",
                   "_geom_torsion_site_symmetry_1", "_geom_torsion_site_symmetry_2", "_geom_torsion_site_symmetry_3",
                   "_geom_torsion_site_symmetry_4", "_geom_torsion", "_geom_torsion_publ_flag"},
               32, "");
    // Four labels, four symmetry codes, the angle and the flag make ten.
    f.put(question_marks(10));
    f.blank();
    loop_names(f, {"_geom_hbond_atom_site_label_D", "_geom_hbond_atom_site_label_H", "_geom_hbond_atom_site_label_A",
                   "_geom_hbond_site_symmetry_D", "_geom_hbond_site_symmetry_H", "_geom_hbond_site_symmetry_A",
                   "_geom_hbond_distance_DH", "_geom_hbond_distance_HA", "_geom_hbond_distance_DA",
                   "_geom_hbond_angle_DHA", "_geom_hbond_publ_flag"},
               30, "");
    // Three labels, three symmetry codes, three distances, one angle and the flag make eleven; the
    // row is 41 characters long.
    f.put(question_marks(11));
    f.blank();
    f.put(cif_separator);
    f.blank();
    f.put(cif_separator);
    f.put("# Additional structures (last six sections and associated data_? identifiers) ");
    std::string more = "# may be added at this point.";
    // Filled to 78 characters, the length of the line above with its trailing blank. The text has
    // 29 characters; one longer than 78 would be cut by resize.
    more.resize(78, ' ');
    f.put(more);
    f.put(cif_separator);
    f.blank();
    for (std::string_view l : cif_character_set_records()) f.put(l);
}

} // namespace krsl_io_formats::detail
