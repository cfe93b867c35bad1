// krsl_io_formats: the magnetic CIF writer.  One data block with the data
// names of the magnetic CIF dictionary: the group and its settings, the
// representations, the cell, the propagation vectors, the moment
// constraints, the operators, the atom sites, the anisotropic U and the
// moments.  Every value is a field of its own (a blank before it) and every
// label is written whole, so that any CIF reader takes the rows apart.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "io_formats/KRSL_IO_Formats_Cif_Writers.h"
#include "io_formats/KRSL_IO_Formats_Cif_Writers_Internal.h"
#include "io_formats/KRSL_IO_Formats_Internal.h"
#include "strings/KRSL_GlobalDeps.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_io_formats {

namespace su = krsl_string_utilities;
namespace cm = krsl_crystal_metrics;
namespace symm = krsl_crystallographic_symmetry;
using krsl_text_records::adjustl;
using krsl_text_records::format;
using krsl_text_records::trim;
using krsl_text_records::write_fmt;
using krsl_text_records::write_line;

namespace {

// B = 8π²U links the two displacement conventions, so dividing by this constant turns a B into a
// U: a B of 0.79 becomes 0.79 / 78.95683 = 0.0100. Deviations scale by the same factor.
constexpr float eight_pi2 = 78.95683f;

// A value with its standard deviation, 1.2345(6), left-adjusted and trimmed
// (the deviation taken without its sign; "?" for a value that is not
// finite), as every CIF writer writes it.
std::string value_text(float value, float sigma) { return detail::value_text(value, std::fabs(sigma)); }

// The block name: "mcif" and the BNS number, characters outside letters,
// digits, "." and "-" made "_".
std::string block_name(const magnetic_space_group_type& mgp) {
    // A BNS number of 62.448 gives "mcif_62.448"; a blank one leaves "mcif" alone, with no
    // trailing underscore.
    std::string n = "mcif";
    const std::string bns = mgp.bns_number.trimmed();
    if (!bns.empty()) n += "_" + bns;
    // The cast matters: isalnum is undefined for a negative char, which a byte beyond ASCII can be
    // where char is signed. Underscores already in the name map to themselves.
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
    return n;
}

// A text between the quotes given ("?" when blank; a text holding that
// quote is written as cif_value writes it).
std::string quoted(std::string_view text, char q) {
    const std::string s = trim(adjustl(text));
    // The question mark goes out bare on purpose: in CIF an unquoted ? means an unknown value,
    // while a quoted one is ordinary text.
    if (s.empty()) return "?";
    if (s.find(q) != std::string::npos) return cif_value(s);
    return std::string(1, q) + s + q;
}

// An integer by the format (i4), with a blank before it when it fills its
// four columns, so that it never runs into the field before it.
std::string int_field(int v) {
    // 12 becomes "  12" and 192 becomes " 192", both already starting with a blank; 1234 fills the
    // field and gets one added, " 1234". Callers can therefore append the result straight onto a
    // row without a separator.
    const std::string t = format("(i4)", v);
    return t.empty() || t[0] != ' ' ? " " + t : t;
}

// Tabs count as well as blanks, since both end an unquoted CIF value. A leading blank would also
// count, so the caller left-adjusts the label first.
bool has_blank(std::string_view s) { return trim(s).find_first_of(" \t") != std::string::npos; }

// The six U values (and deviations) of an anisotropic atom; false when its
// kind cannot be converted with the cells at hand.
bool u_values(const atom_type& a, const crystal_cell_type* conv, cm::adp6& u, cm::adp6& s) {
    const std::string kind = a.u_kind.trimmed();
    // The raw values are copied before the kind is looked at, so on a false return u and s still
    // hold unconverted numbers and must not be written as U.
    for (long j = 1; j <= 6; ++j) {
        u(j) = a.u(j);
        s(j) = a.u_sigma(j);
    }
    if (kind == "u_ij") return true;
    // A b_ij differs from a U only by the factor 8π², so no cell is needed here.
    if (kind == "b_ij") {
        for (long j = 1; j <= 6; ++j) {
            u(j) /= eight_pi2;
            s(j) /= eight_pi2;
        }
        return true;
    }
    // Betas have the reciprocal cell lengths folded into them, so they can become U only with a
    // cell; with a null conv this branch is passed over and the function returns false.
    if (kind == "beta" && conv != nullptr) {
        u = cm::convert_betas_u(u, *conv);
        s = cm::convert_betas_u(s, *conv);
        // The deviations take the same conversion as the values, and their sign is dropped
        // afterwards because a deviation has only a size.
        for (long j = 1; j <= 6; ++j) s(j) = std::fabs(s(j));
        return true;
    }
    return false;
}

} // namespace

// Works in two passes over the atoms. The first checks everything that could stop the writing and
// leaves through set_err_form before the first line reaches unit lun; the second writes the
// sections in order and relies on those checks without repeating them. alt_cell may be null. A new
// reason for refusal belongs in the first pass, or a half-written file could be left behind.
void write_mcif(int lun, const crystal_cell_type& cell, const magnetic_space_group_type& mgp, const atom_list_type& atm_list,
                const crystal_cell_type* alt_cell) {
    init_err_form();
    // Bounds every atom loop below: an unallocated list counts as 0 atoms, and a natoms of 10 over
    // an array of 8 is cut to 8.
    const int natoms = atm_list.atoms.allocated() ? std::min<int>(atm_list.natoms, static_cast<int>(atm_list.atoms.size())) : 0;
    // The cell printed and the cell used for converting betas are chosen separately. With a
    // magnetic cell and an alt_cell both present, cell is printed while alt_cell converts. With no
    // magnetic cell and a null alt_cell both pointers are null: the cell section is left out and
    // any anisotropic beta is refused.
    const crystal_cell_type* shown = mgp.has_magnetic_cell ? &cell : alt_cell;
    const crystal_cell_type* conv = alt_cell != nullptr ? alt_cell : (mgp.has_magnetic_cell ? &cell : nullptr);

    // What cannot be written is refused before anything is written.
    bool any_aniso = false;
    for (long i = 1; i <= natoms; ++i) {
        const atom_type& a = atm_list.atoms(i);
        const std::string label = a.label.trimmed();
        // The label opens each atom's row unquoted, so a blank inside it would read as two values
        // and shift every column after it.
        if (trim(adjustl(label)).empty() || has_blank(adjustl(label)))
            return set_err_form(format("(a,i0,a)", "Atom ", static_cast<int>(i),
                                       " has an empty label or one holding a blank: it cannot be written as a CIF value"));
        // The multiplicity is the divisor of the occupancy factor in the atom site loop, so zero
        // has to be stopped here.
        if (a.mult < 1)
            return set_err_form("Atom " + label + " has no site multiplicity: its occupancy cannot be written");
        if (a.thermal_kind.trimmed() == "aniso") {
            any_aniso = true;
            cm::adp6 u, s;
            // A trial conversion whose results are thrown away; only the verdict counts. It must
            // use the same conv as the later writing loop, which does not look at the return
            // value.
            if (!u_values(a, conv, u, s))
                return set_err_form("Atom " + label + ": anisotropic values of kind '" + a.u_kind.trimmed() +
                                    "' cannot be written as U without a cell to convert them");
        }
    }
    if (mgp.multiplicity < 1 || mgp.operators.size() < mgp.multiplicity || mgp.moment_operators.size() < mgp.multiplicity)
        return set_err_form("The magnetic group holds no operators: it cannot be written");

    // Header.
    write_line(lun, "#  --------------------------------------");
    write_line(lun, "#  Magnetic CIF file generated by Korsell");
    write_line(lun, "#  --------------------------------------");
    write_line(lun, "# Korsell crystallographic library, module krsl_io_formats");
    fstring<80> date;
    krsl_globaldeps::write_date_time(date);
    write_line(lun, date.trimmed());
    write_line(lun, " ");
    write_line(lun, "data_" + block_name(mgp));
    write_line(lun, "_citation_journal_abbrev ?");
    write_line(lun, "_citation_journal_volume ?");
    write_line(lun, "_citation_page_first     ?");
    write_line(lun, "_citation_page_last      ?");
    write_line(lun, "_citation_article_id     ?");
    write_line(lun, "_citation_year           ?");
    write_line(lun, "loop_");
    write_line(lun, "_citation_author_name");
    write_line(lun, "?");
    write_line(lun, "");
    write_line(lun, "_atomic_positions_source_database_code_ICSD  ?");
    write_line(lun, "_atomic_positions_source_other    .  ");
    write_line(lun, "");
    write_line(lun, "_Neel_temperature  ?");
    write_line(lun, "_magn_diffrn_temperature  ?");
    write_line(lun, "_exptl_crystal_magnetic_properties_details");
    // A semicolon in the first column opens a CIF text field and the next one closes it, so the
    // pair is an empty text. Indenting either line would break the field.
    write_line(lun, ";");
    write_line(lun, ";");
    write_line(lun, "_active_magnetic_irreps_details");
    write_line(lun, ";");
    write_line(lun, ";");
    write_line(lun, " ");

    // Group and settings.
    write_line(lun, mgp.is_standard_setting ? "_magnetic_space_group_standard_setting  'yes'"
                                            : "_magnetic_space_group_standard_setting  'no'");
    write_line(lun, "_parent_space_group.name_H-M  " + quoted(mgp.parent_symbol.view(), '"'));
    write_fmt(lun, "(a,i3)", "_parent_space_group.IT_number  ", mgp.parent_number);
    // The transformations as (P,p) texts alone: a group in a changed setting
    // holds its determinant after them, which the items do not take.
    write_line(lun, "_magnetic_space_group.transform_from_parent_Pp_abc  " +
                        quoted(symm::pp_abc_text(mgp.from_parent.view()), '\''));
    write_line(lun, "_magnetic_space_group.transform_to_standard_Pp_abc  " +
                        quoted(symm::pp_abc_text(mgp.to_standard.view()), '\''));
    write_line(lun, "");
    // Unlike the parent items above, a blank BNS, OG or unified entry drops its whole item instead
    // of writing a question mark.
    if (mgp.bns_number.len_trim() > 0) write_line(lun, "_space_group.magn_number_BNS  " + cif_value(mgp.bns_number.view()));
    // Magnetic symbols carry primes, as in Pn'ma, hence double quotes around them and not single
    // ones.
    if (mgp.bns_symbol.len_trim() > 0) write_line(lun, "_space_group.magn_name_BNS  \"" + mgp.bns_symbol.trimmed() + "\"");
    if (mgp.og_number.len_trim() > 0) write_line(lun, "_space_group.magn_number_OG " + cif_value(mgp.og_number.view()));
    if (mgp.og_symbol.len_trim() > 0) write_line(lun, "_space_group.magn_name_OG  \"" + mgp.og_symbol.trimmed() + "\"");
    write_line(lun, "");
    if (mgp.unified_symbol.len_trim() > 0)
        write_line(lun, "_space_group.magn_name_UNI  \"" + mgp.unified_symbol.trimmed() + "\"");
    write_line(lun, "");

    // Representations: every row a value for every column of the header.
    const int n_irreps = std::min<int>(std::max(mgp.irrep_count, 0), static_cast<int>(mgp.irrep_id.size()));
    if (n_irreps > 0) {
        bool small = false, modes = false;
        // The two optional columns appear as soon as one representation has a value of at least 1.
        // The header and the rows must test the same flags, or the rows would no longer match the
        // columns.
        for (long i = 1; i <= n_irreps; ++i) {
            small = small || mgp.small_irrep_dimension(i) >= 1;
            modes = modes || mgp.irrep_modes_number(i) >= 1;
        }
        write_line(lun, "loop_");
        write_line(lun, "_irrep_id");
        write_line(lun, "_irrep_dimension");
        if (small) write_line(lun, "_small_irrep_dimension");
        write_line(lun, "_irrep_direction_type");
        write_line(lun, "_irrep_action");
        if (modes) write_line(lun, "_irrep_modes_number");
        for (long i = 1; i <= n_irreps; ++i) {
            std::string row = cif_value(mgp.irrep_id(i).view()) + "  " + int_field(mgp.irrep_dimension(i));
            // With small dimensions of 2 and 0, the first row shows 2 and the second a question
            // mark, which keeps the column filled.
            if (small)
                row += mgp.small_irrep_dimension(i) >= 1 ? int_field(mgp.small_irrep_dimension(i)) : std::string("   ?");
            row += "   " + cif_value(mgp.irrep_direction_type(i).view()) + "  " + cif_value(mgp.irrep_action(i).view());
            if (modes) row += mgp.irrep_modes_number(i) >= 1 ? int_field(mgp.irrep_modes_number(i)) : std::string("   ?");
            write_line(lun, trim(row));
        }
        write_line(lun, "");
    } else {
        // With no representations the loop is still written, with all six columns and one row of
        // six unknowns; the number of marks must follow the number of names.
        write_line(lun, "loop_");
        write_line(lun, "_irrep_id");
        write_line(lun, "_irrep_dimension");
        write_line(lun, "_small_irrep_dimension");
        write_line(lun, "_irrep_direction_type");
        write_line(lun, "_irrep_action");
        write_line(lun, "_irrep_modes_number");
        write_line(lun, " ?  ?  ?  ?  ?  ?");
        write_line(lun, "");
    }

    // Cell.
    if (shown != nullptr) {
        // Lengths use entries 0 to 2 through k - 1, angles entries 3 to 5 through k + 2. The
        // blanks ending each name are what separates it from its value.
        static constexpr const char* names[] = {"_cell_length_a    ", "_cell_length_b    ", "_cell_length_c    ",
                                                "_cell_angle_alpha ", "_cell_angle_beta  ", "_cell_angle_gamma "};
        for (long k = 1; k <= 3; ++k) write_line(lun, names[k - 1] + value_text(shown->cell_par(k), shown->cell_sig(k)));
        for (long k = 1; k <= 3; ++k) write_line(lun, names[k + 2] + value_text(shown->cell_ang(k), shown->ang_sig(k)));
        write_line(lun, "");
    }

    // Propagation vectors.
    const int n_kv = std::min<int>(mgp.kvector_count, static_cast<int>(mgp.kvector_label.size()));
    if (n_kv > 0) {
        write_line(lun, "loop_");
        write_line(lun, "_magnetic_propagation_vector_seq_id");
        write_line(lun, "_magnetic_propagation_vector_kxkykz");
        for (long k = 1; k <= n_kv; ++k) {
            krsl_text_records::array1<float> v("kv");
            v.allocate(1, 3);
            for (long i = 1; i <= 3; ++i) v(i) = mgp.kvectors(i, k);
            std::string t = su::frac_trans_2dig(v);
            // Takes off the first and last characters, the enclosing brackets: "(1/2,0,0)" becomes
            // "1/2,0,0", which then goes between single quotes.
            if (t.size() >= 2) t = trim(adjustl(t.substr(1, t.size() - 2)));
            write_line(lun, cif_value(mgp.kvector_label(k).view()) + "  '" + t + "'");
        }
    }

    // Moment constraints: the label, then the constraint as one value.
    if (mgp.has_moment_constraints) {
        // Rows are gathered before the header is written, because a CIF loop needs at least one
        // row and every atom may turn out to have nothing to give.
        std::vector<std::string> rows;
        for (long i = 1; i <= natoms; ++i) {
            const std::string info = trim(adjustl(atm_list.atoms(i).info.view()));
            if (static_cast<int>(info.size()) <= 7) continue;
            // The split is at the first blank: "Mn1 mx,my,0" gives the label Mn1 and the
            // constraint mx,my,0. Text without a blank has no second part and yields no row.
            const std::size_t b = info.find(' ');
            if (b == std::string::npos) continue;
            rows.push_back(cif_value(info.substr(0, b)) + " " + cif_value(adjustl(info.substr(b + 1))));
        }
        if (!rows.empty()) {
            write_line(lun, "");
            write_line(lun, "loop_");
            write_line(lun, "_magnetic_atom_site_moment_symmetry_constraints_label");
            write_line(lun, "_atom_site_magnetic_moment_symmetry_constraints_mxmymz");
            for (const std::string& r : rows) write_line(lun, r);
        }
    }

    // Operators.
    write_line(lun, "");
    write_line(lun, "loop_");
    write_line(lun, "_space_group_symop_magn_operation.id");
    write_line(lun, "_space_group_symop_magn_operation.xyz");
    write_line(lun, "_space_group_symop_magn_operation.mxmymz");
    for (long k = 1; k <= mgp.multiplicity; ++k) {
        // The phase is stored as a float, so it is rounded before its sign is read. A row comes
        // out like "1 x,y,z,+1 mx,my,mz"; its texts are unquoted, so the stored symbols must hold
        // no blanks for it to read as three values.
        const int ti = static_cast<int>(std::lround(mgp.moment_operators(k).phase));
        const std::string sign = ti < 0 ? "-1" : "+1";
        // (i3), or the whole number beyond three digits.
        write_fmt(lun, k < 1000 ? "(i3,a)" : "(i0,a)", static_cast<int>(k),
                  " " + mgp.operator_symbols(k).trimmed() + "," + sign + " " + mgp.moment_operator_symbols(k).trimmed());
    }

    // Atom sites (no loop without rows), every loop of the sites with the
    // same distinct labels.
    std::vector<std::string> texts;
    // All labels go in together, since making them distinct needs the whole list; the result is
    // then looked up by the atom's 1-based position.
    for (long i = 1; i <= natoms; ++i) texts.push_back(atm_list.atoms(i).label.str());
    const std::vector<std::string> labels = cif_labels(texts);
    const auto label = [&labels](long i) { return labels.at(static_cast<std::size_t>(i - 1)); };
    if (natoms > 0) {
    write_line(lun, "");
    write_line(lun, "loop_");
    for (const char* n : {"_atom_site_label", "_atom_site_type_symbol", "_atom_site_fract_x", "_atom_site_fract_y",
                          "_atom_site_fract_z", "_atom_site_U_iso_or_equiv", "_atom_site_occupancy",
                          "_atom_site_symmetry_multiplicity", "_atom_site_Wyckoff_label"})
        write_line(lun, n);
    for (long i = 1; i <= natoms; ++i) {
        const atom_type& a = atm_list.atoms(i);
        // The stored occupancy includes the site's share of the general multiplicity, and this
        // factor takes it out. A full site of multiplicity 4 in a group of 8 is stored as 0.5, and
        // 0.5 * 8 / 4 = 1 is written. The casts avoid integer division.
        const float f = static_cast<float>(mgp.multiplicity) / static_cast<float>(a.mult);
        // Short labels are padded to six columns for alignment only; a longer one stays whole, and
        // the blank added before the next value still separates them.
        std::string row = label(i);
        while (row.size() < 6) row += ' ';
        row += " " + cif_value(a.scatt_symbol.view());
        for (long k = 1; k <= 3; ++k) row += " " + value_text(a.x(k), a.x_sigma(k));
        row += " " + value_text(a.biso / eight_pi2, a.biso_sigma / eight_pi2);
        row += " " + value_text(a.occ * f, a.occ_sigma * f);
        write_line(lun, row + int_field(a.mult) + " " + cif_value(a.wyckoff.view()));
    }
    }

    // Anisotropic U.
    if (any_aniso) {
        write_line(lun, " ");
        write_line(lun, "loop_");
        for (const char* n : {"    _atom_site_aniso_label ", "    _atom_site_aniso_U_11  ", "    _atom_site_aniso_U_22  ",
                              "    _atom_site_aniso_U_33  ", "    _atom_site_aniso_U_12  ", "    _atom_site_aniso_U_13  ",
                              "    _atom_site_aniso_U_23  ", "    _atom_site_aniso_type_symbol"})
            write_line(lun, n);
        for (long i = 1; i <= natoms; ++i) {
            const atom_type& a = atm_list.atoms(i);
            if (a.thermal_kind.trimmed() != "aniso") continue;
            cm::adp6 u, s;
            // The result can be ignored because the checking pass accepted this atom with the same
            // conv.
            u_values(a, conv, u, s);
            std::string row = " " + label(i);
            // The six values follow the order of the header: 11, 22, 33, 12, 13, 23. The two must
            // change together.
            for (long j = 1; j <= 6; ++j) row += " " + value_text(u(j), s(j));
            write_line(lun, row + "  " + cif_value(a.scatt_symbol.view()));
        }
    }

    // Moments.
    bool any_moment = false;
    // Same threshold as the skip inside the loop, so the header is written only when at least one
    // row follows. An atom with a moment of 0.005 is left out.
    for (long i = 1; i <= natoms; ++i) any_moment = any_moment || atm_list.atoms(i).moment >= 0.01f;
    if (any_moment) {
    write_line(lun, " ");
    write_line(lun, "loop_");
    write_line(lun, "_atom_site_moment_label");
    write_line(lun, "_atom_site_moment_crystalaxis_x");
    write_line(lun, "_atom_site_moment_crystalaxis_y");
    write_line(lun, "_atom_site_moment_crystalaxis_z");
    for (long i = 1; i <= natoms; ++i) {
        const atom_type& a = atm_list.atoms(i);
        if (a.moment < 0.01f) continue;
        std::string row = label(i);
        while (row.size() < 8) row += ' ';
        for (long k = 1; k <= 3; ++k) {
            const std::string v = value_text(a.moment_xyz(k), a.moment_xyz_sigma(k));
            // Right-aligns to 11 columns: "3.50(2)" has 7 characters and gets 4 blanks besides the
            // separator. The size test keeps the unsigned subtraction from wrapping round when the
            // text is longer than 11.
            row += " " + std::string(v.size() < 11 ? 11 - v.size() : 0, ' ') + v;
        }
        write_line(lun, row);
    }
    }
    write_line(lun, "");
}

} // namespace krsl_io_formats
