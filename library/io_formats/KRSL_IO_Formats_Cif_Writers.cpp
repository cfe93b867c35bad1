// krsl_io_formats: a crystal structure as a CIF file (S. R. Hall, F. H.
// Allen, I. D. Brown, Acta Cryst. A47 (1991) 655): the submission form of
// a structure report or the structural data alone, and the output file the
// CIF and SHELX writers share.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats_Cif_Writers_Internal.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_io_formats {

namespace su = krsl_string_utilities;
namespace cm = krsl_crystal_metrics;
using krsl_text_records::format;
using krsl_text_records::trim;
using krsl_text_records::adjustl;

namespace detail {

bool record_file::open(std::string_view file_name) {
    name_ = trim(file_name);
    status_ = 0;
    if (name_.empty()) {
        status_ = krsl_text_records::iostat_open_failed;
        set_err_form("No file name was given for the file to write");
        return false;
    }
    unit_ = krsl_text_records::unit_of_file(name_);
    if (unit_ > 0) {
        krsl_text_records::close_unit(unit_);
    } else {
        unit_ = krsl_text_records::find_free_unit();
    }
    if (unit_ < 0) {
        status_ = krsl_text_records::iostat_bad_unit;
        set_err_form("No free unit to write the file " + name_);
        return false;
    }
    status_ = krsl_text_records::open_unit(unit_, name_, "replace", "rewind", "formatted", "write");
    if (status_ != 0) {
        set_err_form("The file " + name_ + " cannot be opened for writing: " +
                     krsl_text_records::iostat_message(status_));
        unit_ = -1;
        return false;
    }
    return true;
}

void record_file::put(std::string_view record) {
    if (status_ != 0 || unit_ < 0) return;
    status_ = krsl_text_records::write_line(unit_, record);
    if (status_ != 0)
        set_err_form("Writing the file " + name_ + " failed: " + krsl_text_records::iostat_message(status_));
}

bool record_file::close() {
    if (unit_ < 0) return false;
    const int st = krsl_text_records::close_unit(unit_);
    unit_ = -1;
    if (st != 0 && status_ == 0) {
        status_ = st;
        set_err_form("Writing the file " + name_ + " failed: " + krsl_text_records::iostat_message(st));
    }
    return status_ == 0;
}

} // namespace detail

namespace {

// text with each character outside the characters `kept` accepts replaced
// by `replacement`: a UTF-8 sequence (a leading byte and the continuation
// bytes after it) counts as one character, as does any other byte.
template <class Keep>
std::string replaced_characters(std::string_view text, char replacement, Keep kept) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (kept(c)) {
            out += static_cast<char>(c);
            continue;
        }
        out += replacement;
        if (c >= 0xC0)
            while (k + 1 < text.size() && (static_cast<unsigned char>(text[k + 1]) & 0xC0) == 0x80) ++k;
    }
    return out;
}

} // namespace

std::string ascii_text(std::string_view text, char replacement) {
    return replaced_characters(text, replacement, [](unsigned char c) { return c == '\t' || (c >= 32 && c < 127); });
}

std::string cif_block_code(std::string_view text) {
    return replaced_characters(text, '_', [](unsigned char c) { return c > 32 && c < 127; });
}

std::string cif_value(std::string_view text) {
    const std::string t = trim(adjustl(ascii_text(text)));
    if (t.empty()) return "?";
    bool plain = std::none_of(t.begin(), t.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    if (std::string_view("_#$'\"[];").find(t[0]) != std::string_view::npos) plain = false;
    const std::string low = su::l_case(t);
    for (std::string_view w : {"data_", "loop_", "save_", "global_", "stop_"})
        if (low.rfind(w, 0) == 0) plain = false;
    if (t == "?" || t == ".") plain = false;
    if (plain) return t;
    // A quote that a blank follows would end the value: the other quote
    // character is taken when the text holds one of them so.
    const bool single_ends = t.find("' ") != std::string::npos;
    return single_ends ? "\"" + t + "\"" : "'" + t + "'";
}

namespace {

constexpr double eight_pi2 = 78.95683520871486;

} // namespace

std::string detail::value_field(float value, float sigma) {
    if (!std::isfinite(value)) return "?";
    fstring<50> t;
    const bool err = su::err_string;
    const krsl_text_records::message_text mess = su::err_string_mess;
    su::setnum_std(value, sigma >= 0.0f && std::isfinite(sigma) ? sigma : 0.0f, t);
    su::err_string = err;
    su::err_string_mess = mess;
    return trim(t.view());
}

std::string detail::value_text(float value, float sigma) { return trim(adjustl(value_field(value, sigma))); }

bool detail::atom_uij(const atom_type& a, const crystal_cell_type& cell, cm::adp6& u, cm::adp6& s) {
    cm::adp6 v, d;
    for (int k = 1; k <= 6; ++k) {
        v(k) = a.u(k);
        d(k) = a.u_sigma(k);
    }
    const std::string kind = su::l_case(trim(a.u_kind.view()));
    if (kind == "u_ij") {
        u = v;
        s = d;
    } else if (kind == "beta") {
        u = cm::convert_betas_u(v, cell);
        s = cm::convert_betas_u(d, cell);
    } else if (kind == "b_ij") {
        u = cm::convert_b_u(v);
        s = cm::convert_b_u(d);
    } else {
        return false;
    }
    for (int k = 1; k <= 6; ++k) s(k) = std::fabs(s(k));
    return true;
}

namespace {

// Ueq and its deviation: Ueq is linear in the U_ij, so each deviation
// counts by the weight of its U_ij in u_equiv (covariances unknown).
void u_eq_with_sigma(const crystal_cell_type& cell, const cm::adp6& u, const cm::adp6& s, float& ueq, float& sig) {
    ueq = cm::u_equiv(cell, u);
    double var = 0.0;
    for (int k = 1; k <= 6; ++k) {
        cm::adp6 e;
        e(k) = 1.0f;
        const double w = cm::u_equiv(cell, e);
        var += (w * s(k)) * (w * s(k));
    }
    sig = static_cast<float>(std::sqrt(var));
}

bool finite_all(std::initializer_list<float> v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

std::string lower_trim(std::string_view t) { return su::l_case(trim(t)); }

// What the writer cannot write, before any file is touched: the message, or
// blank.
std::string refusal(const space_group_type& spg, const atom_list_type& atm_list) {
    const int m = spg.multiplicity;
    if (m < 1 || !spg.op_symbols.allocated() || spg.op_symbols.size() < m)
        return "The space group has no operators to write (multiplicity " + format("(i0)", m) + ")";
    const int n = atm_list.natoms;
    if (n < 0 || (n > 0 && (!atm_list.atoms.allocated() || atm_list.atoms.size() < n)))
        return "The atom list holds fewer atoms than its count " + format("(i0)", n);
    for (int i = 1; i <= n; ++i) {
        const atom_type& a = atm_list.atoms(i);
        const std::string who = "Atom " + trim(a.label.view()) + format("(a,i0,a)", " (", i, ")");
        if (a.mult < 1 || a.mult > m)
            return who + ": site multiplicity " + format("(i0)", a.mult) + " outside 1.." + format("(i0)", m);
        if (!finite_all({a.x(1), a.x(2), a.x(3), a.x_sigma(1), a.x_sigma(2), a.x_sigma(3), a.occ, a.occ_sigma, a.biso,
                         a.biso_sigma}))
            return who + ": a coordinate, occupancy or B value is not a number";
        if (lower_trim(a.thermal_kind.view()) == "aniso") {
            const std::string kind = lower_trim(a.u_kind.view());
            if (kind != "u_ij" && kind != "beta" && kind != "b_ij")
                return who + ": anisotropic values of unknown kind '" + trim(a.u_kind.view()) + "'";
            for (int k = 1; k <= 6; ++k)
                if (!finite_all({a.u(k), a.u_sigma(k)})) return who + ": an anisotropic value is not a number";
        }
    }
    return "";
}

// "_name" padded to 37 characters and the text of setnum_std.
std::string cell_record(std::string_view name, float value, float sigma) {
    std::string s(name);
    s.resize(37, ' ');
    return s + detail::value_text(value, sigma);
}

void symmetry_section(detail::record_file& f, const space_group_type& spg) {
    f.put("_symmetry_cell_setting               ?");
    f.put("_symmetry_space_group_name_H-M       " + cif_value(spg.hm_symbol.view()));
    f.put("_symmetry_space_group_name_Hall      " + cif_value(spg.hall_symbol.view()));
    f.blank();
    f.put("loop_");
    f.put("    _symmetry_equiv_pos_as_xyz");
    for (int k = 1; k <= spg.multiplicity; ++k) {
        std::string op = "'" + trim(spg.op_symbols(k).view()) + "'";
        if (op.size() > 180) op.resize(180);
        f.put(op);
    }
    f.blank();
}

void cell_section(detail::record_file& f, const crystal_cell_type& cell) {
    const char* len[3] = {"_cell_length_a", "_cell_length_b", "_cell_length_c"};
    const char* ang[3] = {"_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
    for (int k = 1; k <= 3; ++k) f.put(cell_record(len[k - 1], cell.cell_par(k), cell.cell_sig(k)));
    for (int k = 1; k <= 3; ++k) f.put(cell_record(ang[k - 1], cell.cell_ang(k), cell.ang_sig(k)));
    std::string vol = "_cell_volume";
    vol.resize(31, ' ');
    f.put(vol + format("(f14.4)", cell.cell_vol));
}

// The atom-site loop and, when an atom is anisotropic, the loop of its U_ij.
void atom_sections(detail::record_file& f, const crystal_cell_type& cell, const space_group_type& spg,
                   const atom_list_type& atm_list) {
    f.blank();
    f.put(detail::cif_separator);
    f.blank();
    f.put("# 9. ATOMIC COORDINATES AND DISPLACEMENT PARAMETERS");
    f.blank();
    const int n = atm_list.natoms;
    if (n == 0) {
        f.put("# The atom list holds no atoms.");
        return;
    }
    f.put("loop_");
    for (std::string_view name : {"_atom_site_label", "_atom_site_type_symbol", "_atom_site_fract_x",
                                  "_atom_site_fract_y", "_atom_site_fract_z", "_atom_site_U_iso_or_equiv",
                                  "_atom_site_occupancy", "_atom_site_adp_type"})
        f.put("    " + std::string(name));
    const double m = spg.multiplicity;
    bool any_aniso = false;
    for (int i = 1; i <= n; ++i) {
        const atom_type& a = atm_list.atoms(i);
        std::string label = cif_value(a.label.view());
        label.resize(std::max<std::size_t>(label.size(), 20), ' ');
        const std::string_view symbol = a.scatt_symbol.blank() ? a.chem_symbol.view() : a.scatt_symbol.view();
        std::string row = trim(" " + label + "  " + cif_value(symbol));
        for (int k = 1; k <= 3; ++k) row += " " + detail::value_field(a.x(k), a.x_sigma(k));
        std::string u_text = " ?", adp = ".";
        const std::string kind = lower_trim(a.thermal_kind.view());
        if (kind == "isotr") {
            u_text = detail::value_field(static_cast<float>(a.biso / eight_pi2), static_cast<float>(a.biso_sigma / eight_pi2));
            adp = "Uiso";
        } else if (kind == "aniso") {
            cm::adp6 u, s;
            detail::atom_uij(a, cell, u, s);
            float ueq = 0.0f, sig = 0.0f;
            u_eq_with_sigma(cell, u, s, ueq, sig);
            u_text = detail::value_field(ueq, sig);
            adp = "Uani";
            any_aniso = true;
        }
        // The chemical occupancy of the site: the list keeps occupancies on
        // the scale of the general position (occ = site occupancy times the
        // site multiplicity over the general multiplicity).
        const double f_site = m / a.mult;
        row += " " + u_text + " " +
               detail::value_field(static_cast<float>(a.occ * f_site), static_cast<float>(a.occ_sigma * f_site)) + " " + adp;
        if (row.size() > 180) row.resize(180);
        f.put(row);
    }
    if (!any_aniso) return;
    f.blank();
    f.put("loop_");
    for (std::string_view name : {"_atom_site_aniso_label", "_atom_site_aniso_U_11", "_atom_site_aniso_U_22",
                                  "_atom_site_aniso_U_33", "_atom_site_aniso_U_12", "_atom_site_aniso_U_13",
                                  "_atom_site_aniso_U_23", "_atom_site_aniso_type_symbol"})
        f.put("    " + std::string(name));
    for (int i = 1; i <= n; ++i) {
        const atom_type& a = atm_list.atoms(i);
        if (lower_trim(a.thermal_kind.view()) != "aniso") continue;
        cm::adp6 u, s;
        detail::atom_uij(a, cell, u, s);
        std::string row = " " + cif_value(a.label.view());
        for (int k = 1; k <= 6; ++k) row += " " + detail::value_field(u(k), s(k));
        if (row.size() > 180) row.resize(180);
        const std::string_view symbol = a.scatt_symbol.blank() ? a.chem_symbol.view() : a.scatt_symbol.view();
        f.put(row + "  " + cif_value(symbol));
    }
}

} // namespace

void write_cif_template(std::string_view file_name, int template_kind, std::string_view block_code,
                        const crystal_cell_type& cell, const space_group_type& spg, const atom_list_type& atm_list) {
    init_err_form();
    const std::string why = refusal(spg, atm_list);
    if (!why.empty()) {
        set_err_form("The file " + trim(file_name) + " is not written. " + why);
        return;
    }
    detail::record_file f;
    if (!f.open(file_name)) return;
    const int kind = template_kind;
    const bool form = kind < 2;
    if (kind == 0) detail::cif_submission_banner(f);
    if (kind >= 2) detail::cif_structural_banner(f);
    if (form) {
        // Every item of a CIF stands in a data block: the report items of
        // the form open the block data_global, as the single-crystal form
        // has it.
        if (kind != 0) detail::cif_global_block(f);
        detail::cif_front_matter(f);
    }
    f.blank();
    // A block name is one word: blanks inside the code become "_".
    std::string code = trim(adjustl(block_code));
    std::replace_if(code.begin(), code.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }, '_');
    f.put(code.empty() ? std::string("data_?") : "data_" + code);
    f.blank();
    if (form) detail::cif_chemical_data(f);
    detail::cif_crystal_data_heading(f, kind);
    symmetry_section(f, spg);
    cell_section(f, cell);
    if (form) detail::cif_experiment_sections(f, kind);
    atom_sections(f, cell, spg, atm_list);
    if (form) detail::cif_geometry_and_trailer(f);
    f.close();
}

} // namespace krsl_io_formats
