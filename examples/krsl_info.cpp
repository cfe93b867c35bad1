// krsl_info: the library's reference tables for one structure.
//
// Reads a small input file of keyword lines (TITLE, SPGR, SHUBGR, LAMBDA,
// ATOM) with the free-format line reader and writes, for the space group, the
// settings of the table of space-group settings with their Hall symbols, Laue
// class and point group, for a magnetic space group (SHUBGR, given by its BNS
// number such as 15.89, its sequential number 1 to 1651, or its BNS, OG or
// unified symbol, exactly as the database writes it) its listing from the
// magnetic space-group database ($QUELMARK/Databases/magnetic_data.txt),
// for a group given by the symbols of its generators (GENR, the rest of the
// line: "GENR -x,y,-z;-x,-y,-z;x+1/2,y+1/2,z", time inversion as a fourth
// component, any dimension) its report with its point group, Laue class
// and lattice letter, the standard space group it is a setting of (ITA
// number and symbol) with the transformation to that standard setting, and
// for a magnetic group (one with primed operators) also its BNS number and
// symbol with the transformation to the standard BNS setting (a superspace
// group, of more than three dimensions, instead its superspace listing),
// and, with a cell (CELL a b c alpha beta gamma) and one modulation vector
// (KVEC kx ky kz) for a (3+1)-dimensional group, its main and satellite
// reflections (satellites of q = k, first order) up to sin(theta)/lambda
// SINTL (0.3 1/angstrom when absent), merged by the group with Friedel's
// law, with their multiplicities and character codes (0 nuclear, 1
// magnetic, 2 both), and for every atom the element data, the neutron
// scattering length, the X-ray form factor
//     f0(s) = sum_i a_i exp(-b_i s^2) + c,   s = sin(theta)/lambda
// (International Tables C, Table 6.1.1.4) with the anomalous terms at the
// nearest laboratory wavelength, and the magnetic form factor
//     <j0>(s) = A exp(-a s^2) + B exp(-b s^2) + C exp(-c s^2) + D
// (International Tables C, section 4.4.5) of magnetic ions.
//
// Keywords are whole words, in any case (TITLE, SPGR, SHUBGR, GENR, CELL,
// KVEC, SINTL, LAMBDA, ATOM); a line begins with one, and "!" or
// "#" begins a comment line (a comment takes a line of its own).  A value
// that is missing or not sound (a wavelength that is not positive and finite,
// an atom line without its five fields, a species that is no chemical
// element) and words after the values of a line stop the program with a
// message naming the file and the line.  The space-group symbol is compared
// with the symbols of the table without blanks and case, so that "P21/c",
// "p 21/c" and "P 21/c" are one symbol; a space-group number stands alone.
// A symbol that matches no row and that the library cannot build either (no
// Hermann-Mauguin nor Hall symbol: "Inf", "P 21/q") stops the program at its
// line, and so does a magnetic group that the database does not hold.
//
// Usage: krsl_info file     (the listing goes to standard output)
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "magnetic_groups/KRSL_Magnetic_Groups.h"
#include "platform/KRSL_Platform.h"
#include "rational/KRSL_Rational_Groups.h"
#include "rational/KRSL_Standard_Settings.h"
#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "superspace/KRSL_SuperSpaceGroups.h"
#include "strings/KRSL_String_Utilities.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "symmetry/KRSL_Symmetry_Tables.h"
#include "text_records/KRSL_Text_Records.h"

namespace ktr = krsl_text_records;
namespace mag = krsl_magnetic_groups;
namespace su = krsl_string_utilities;
namespace symm = krsl_crystallographic_symmetry;
namespace scatt = krsl_scattering_chemical_tables;
namespace symtab = krsl_symmetry_tables;
namespace rgr = krsl_rational_groups;
namespace sset = krsl_standard_settings;
namespace ssgr = krsl_superspacegroups;

namespace {

constexpr int max_atoms = 100;
// The longest line of an input file: the records are short, and a longer
// line is refused (by the text layer, without being held) rather than cut.
constexpr std::size_t max_line = 256;

struct atom_line_type {
    ktr::fstring<10> label;
    ktr::fstring<6> species;
    float x = 0, y = 0, z = 0;
    ktr::fstring<2> symbol;  // the chemical element of the species
    int atomic_number = 0;
};

// The standard setting of a three-dimensional group: the space group of its
// operators (time inversion left aside) and, for a magnetic group, its BNS
// group.  A group that cannot be identified is said so; the listing goes on.
void write_standard_setting(rgr::spg_type group) {
    ktr::write_line(6, "");
    sset::identify_crystallographic_space_group(group);
    if (sset::err_std) {
        ktr::write_line(6, "  Standard space group: not identified (" + sset::err_std_mess + ")");
    } else {
        ktr::write_line(6, ktr::format("(a,i0,a,a)", "  Standard space group: ", group.numspg, "  ",
                                       ktr::trim(group.spg_symb)));
        ktr::write_line(6, "  Transformation to the standard setting: " + group.to_std_spg);
    }
    if (group.mag_type <= 1) return;
    sset::identify_shubnikov_group(group);
    if (sset::err_std) {
        ktr::write_line(6, "  Magnetic space group: not identified (" + sset::err_std_mess + ")");
        return;
    }
    ktr::write_line(6, "  Magnetic space group (BNS): " + mag::nlabel_bns(group.numshu).trimmed() + "  " +
                           ktr::trim(group.shu_symb));
    ktr::write_line(6, "  Transformation to the standard BNS setting: " + group.to_std_shu);
}

void print_findfmt_error(std::string_view file) {
    for (int k = 1; k <= su::mess_findfmt.nlines; ++k) ktr::write_line(6, ktr::trim(su::mess_findfmt.txt(k)));
    ktr::write_fmt(6, "(a,a)", " => File: ", file);
}

// Stops the program at the current line of the input file.
[[noreturn]] void stop_at_line(std::string_view file, std::string_view what, std::string_view stop) {
    ktr::write_line(6, " => " + ktr::position_message({std::string(file), su::line_nb}, what));
    krsl_platform::fatal_stop(stop);
}

// The number of blank-separated words of a line.
int word_count(std::string_view line) {
    int n = 0;
    bool in_word = false;
    for (char c : line) {
        if (c != ' ' && !in_word) ++n;
        in_word = c != ' ';
    }
    return n;
}

// What a line holds after its first n blank-separated words, without blanks
// around it ("" when nothing follows them).
std::string_view after_words(std::string_view line, int n) {
    std::size_t i = 0;
    for (int k = 0; k < n; ++k) {
        while (i < line.size() && line[i] == ' ') ++i;
        while (i < line.size() && line[i] != ' ') ++i;
    }
    while (i < line.size() && line[i] == ' ') ++i;
    return ktr::trim_view(line.substr(i));
}

// The k-th blank-separated word of a line ("" when it has fewer words).
std::string_view word(std::string_view line, int k) {
    const std::string_view from = after_words(line, k - 1);
    return from.substr(0, from.find(' '));
}

// Stops the program when the line goes on after its first n words (the
// keyword and its values): nothing of a line is ignored unseen.
void refuse_more_words(std::string_view file, std::string_view line, int n, std::string_view values,
                       std::string_view stop) {
    const std::string_view more = after_words(line, n);
    if (!more.empty()) stop_at_line(file, "words after " + std::string(values) + ": " + std::string(more), stop);
}

// A space-group symbol without blanks, in upper case ("p 21/c" -> "P21/C").
std::string packed_symbol(std::string_view symbol) { return ktr::trim(su::u_case(su::pack_string(symbol))); }

// Row of the X-ray form-factor table for a species such as "FE3+" or "O":
// the table keys are lower case with the sign before the charge ("fe+3").
long xray_row(std::string_view species) {
    std::string s = su::l_case(ktr::trim(species));
    std::string key = s;
    std::size_t p = s.find_first_of("+-");
    if (p != std::string::npos && p > 0) {
        std::string el = s.substr(0, p);
        std::string charge;
        for (char c : s) if (c >= '0' && c <= '9') charge += c;
        // "fe3+" and "fe+3" both name the ion; the element's own symbol may
        // carry digits only as its charge.
        std::string elem;
        for (char c : el) if (c < '0' || c > '9') elem += c;
        key = elem + s[p] + (charge.empty() ? std::string("1") : charge);
    }
    for (long i = 1; i <= scatt::xray_form.size(); ++i)
        if (scatt::xray_form(i).symbol == key) return i;
    return 0;
}

float xray_f0(long row, float s) {
    const scatt::xray_ff_coeff_type& r = scatt::xray_form(row);
    float f = r.c;
    for (int i = 1; i <= 4; ++i) f += r.a(i) * std::exp(-r.b(i) * s * s);
    return f;
}

float j0_value(long row, float s) {
    const scatt::mag_ff_coeff_type& r = scatt::magnetic_form(row);
    float s2 = s * s;
    return r.coef(1) * std::exp(-r.coef(2) * s2) + r.coef(3) * std::exp(-r.coef(4) * s2) +
           r.coef(5) * std::exp(-r.coef(6) * s2) + r.coef(7);
}

} // namespace

// The main and first-order satellite reflections of a (3+1)-dimensional
// group with its cell and modulation vector, merged by the group.
static void write_satellites(const ssgr::superspacegroup_type& sg, const float cell_par[6], const float kvec[3], float sintl) {
    ktr::write_line(6, "");
    if (sg.d != 5) {
        ktr::write_line(6, "  Satellite reflections: the group has not one modulation vector (3+1 dimensions)");
        return;
    }
    krsl_crystal_metrics::crystal_cell_type cell;
    krsl_crystal_metrics::err_crys = false;
    krsl_crystal_metrics::set_crystal_cell({cell_par[0], cell_par[1], cell_par[2]}, {cell_par[3], cell_par[4], cell_par[5]},
                                           cell);
    if (krsl_crystal_metrics::err_crys) krsl_platform::fatal_stop(" => " + krsl_crystal_metrics::err_crys_mess.trimmed());
    ssgr::kvect_info_type kinfo;
    ssgr::allocate_kvect_info(1, 1, kinfo);
    for (int c = 1; c <= 3; ++c) kinfo.kv(c, 1) = kvec[c - 1];
    kinfo.sintl_lim(1) = sintl;
    std::int32_t n = 0;
    ktr::array1<ssgr::sreflect_type> list("list");
    ssgr::gen_sreflections(cell, sintl, n, list, true, &kinfo, false, &sg, true);
    if (ssgr::err_ssg) krsl_platform::fatal_stop(" => " + ssgr::err_ssg_mess.trimmed());
    ktr::write_fmt(6, "(a,3f10.5,a,f8.4)", "  Main and satellite reflections, k = (", kvec[0], kvec[1], kvec[2],
                   " ), sin(theta)/lambda <= ", sintl);
    ktr::write_line(6, "  Character: 0 nuclear, 1 magnetic, 2 nuclear and magnetic");
    ktr::write_line(6, "     h   k   l   m   Mult  sinT/Lambda  Character");
    for (long i = 1; i <= n; ++i) {
        const ssgr::sreflect_type& r = list(i);
        ktr::write_fmt(6, "(2x,4i4,i7,f13.5,i11)", r.h(1), r.h(2), r.h(3), r.h(4), r.mult, r.s, r.character);
    }
    ktr::write_fmt(6, "(a,i0)", "  Number of reflections: ", static_cast<int>(n));
}

int main(int argc, char** argv) {
    krsl_platform::program_start(argc, argv);
    if (krsl_platform::argument_count() < 1) {
        ktr::write_line(6, " => Usage: krsl_info file");
        krsl_platform::exit_program(1);
    }
    const std::string file = ktr::trim(krsl_platform::argument(1));
    int lun = su::get_logunit();
    if (lun < 0 || ktr::open_unit(lun, file, "old", "rewind", "formatted", "read") != 0) {
        krsl_platform::fatal_stop(" => The input file " + file + " cannot be opened");
    }

    std::string title;
    std::string spgr;
    int spgr_line = 0;
    std::string shubgr;
    int shubgr_line = 0;
    std::string genr;
    rgr::spg_type group;
    std::string lattice_letter = "P";
    float lambda = 1.5406f;
    bool have_cell = false, have_kvec = false;
    float cell_par[6] = {0, 0, 0, 0, 0, 0};
    float kvec[3] = {0, 0, 0};
    float sintl = 0.3f;
    ktr::fixed_array1<atom_line_type, 1, max_atoms> atoms;
    int natoms = 0;

    su::init_findfmt();
    ktr::max_line_length = max_line;
    std::string line(max_line, ' ');
    std::string fmt(max_line, ' ');
    for (;;) {
        line.assign(max_line, ' ');
        su::findfmt(lun, line, "A", fmt);
        if (su::ierr_fmt == -1) break;
        if (su::ierr_fmt == 13)  // a line longer than the record
            stop_at_line(file, ktr::format("(a,i0,a)", "the line is longer than ", static_cast<int>(max_line), " characters"),
                         " => Line too long in the input file");
        if (su::ierr_fmt != 0) {
            print_findfmt_error(file);
            krsl_platform::fatal_stop(" => Bad line in the input file");
        }
        const std::string text = ktr::trim(line);
        const std::size_t blank = text.find(' ');
        const std::string key = su::u_case(text.substr(0, blank));
        std::string rest;
        if (blank != std::string::npos) rest = ktr::trim(ktr::adjustl(text.substr(blank)));
        const int nwords = word_count(text);
        if (key == "TITLE") {
            title = rest;
        } else if (key == "SPGR") {
            if (nwords < 2)
                stop_at_line(file, "SPGR needs a space-group number or symbol",
                             " => Bad space-group line in the input file");
            // A number is the whole value ("14 2" is no symbol either).
            int number = 0;
            if (ktr::read_free(word(text, 2), number) == 0)
                refuse_more_words(file, text, 2, "the space-group number", " => Bad space-group line in the input file");
            spgr = rest;
            spgr_line = su::line_nb;
        } else if (key == "SHUBGR") {
            if (nwords < 2)
                stop_at_line(file, "SHUBGR needs a magnetic space group: its BNS number or symbol",
                             " => Bad magnetic-group line in the input file");
            refuse_more_words(file, text, 2, "the magnetic space group", " => Bad magnetic-group line in the input file");
            shubgr = std::string(word(text, 2));
            shubgr_line = su::line_nb;
        } else if (key == "GENR") {
            if (nwords < 2)
                stop_at_line(file, "GENR needs the symbols of the generators of a group",
                             " => Bad generator line in the input file");
            // The last GENR line gives the group: nothing of an earlier one
            // (its lattice letter) may stay.
            genr = rest;
            lattice_letter = "P";
            rgr::group_constructor_string(genr, group);
            if (rgr::err_group)
                stop_at_line(file, "the generators " + genr + " give no group: " + rgr::err_group_mess.trimmed(),
                             " => Bad generator line in the input file");
            // Point group, Laue class and lattice letter of the rotation parts
            // and centrings (the first three coordinates).
            if (group.d >= 4) {
                sset::identify_crystallographic_point_group(group);
                if (!sset::err_std) sset::identify_laue_class(group);
                if (sset::err_std)
                    stop_at_line(file, "the group of " + genr + " is no crystallographic group: " + sset::err_std_mess,
                                 " => Bad generator line in the input file");
                if (group.num_lat >= 1) {
                    sset::get_lattice_type(group.num_lat, ktr::cmat_view<rgr::rational>(group.lat_tr).block(1, 3, 1, group.num_lat),
                                           lattice_letter);
                    if (sset::err_std) lattice_letter = "Z";
                }
                group.spg_lat = lattice_letter;
            }
        } else if (key == "CELL") {
            refuse_more_words(file, text, 7, "the six cell parameters", " => Bad cell line in the input file");
            bool ok = nwords == 7;
            for (int k = 0; k < 6 && ok; ++k) ok = ktr::read_free(word(text, k + 2), cell_par[k]) == 0 &&
                                                   std::isfinite(cell_par[k]) && cell_par[k] > 0.0f;
            if (!ok)
                stop_at_line(file, "CELL needs six positive values: a b c alpha beta gamma",
                             " => Bad cell line in the input file");
            have_cell = true;
        } else if (key == "KVEC") {
            refuse_more_words(file, text, 4, "the three components", " => Bad modulation-vector line in the input file");
            bool ok = nwords == 4;
            for (int k = 0; k < 3 && ok; ++k) ok = ktr::read_free(word(text, k + 2), kvec[k]) == 0 && std::isfinite(kvec[k]);
            if (!ok)
                stop_at_line(file, "KVEC needs the three components of the modulation vector",
                             " => Bad modulation-vector line in the input file");
            have_kvec = true;
        } else if (key == "SINTL") {
            refuse_more_words(file, text, 2, "the limit", " => Bad limit line in the input file");
            if (nwords != 2 || ktr::read_free(word(text, 2), sintl) != 0 || !std::isfinite(sintl) || !(sintl > 0.0f) ||
                sintl > 2.0f)
                stop_at_line(file, "SINTL needs sin(theta)/lambda in (0, 2]",
                             " => Bad limit line in the input file");
        } else if (key == "LAMBDA") {
            if (nwords < 2)
                stop_at_line(file, "LAMBDA needs the wavelength in angstrom", " => Bad wavelength line in the input file");
            refuse_more_words(file, text, 2, "the wavelength", " => Bad wavelength line in the input file");
            // Checking the line already read counts a line: step back first so
            // that messages name the line of the file.
            su::inc_linenum(-1);
            su::findfmt(0, line, "AF", fmt);
            ktr::fstring<10> kw;
            if (su::ierr_fmt != 0 || ktr::read_fmt(ktr::trim(line), ktr::trim(fmt), kw, lambda) != 0) {
                print_findfmt_error(file);
                krsl_platform::fatal_stop(" => Bad wavelength line in the input file");
            }
            if (!(lambda > 0.0f) || !std::isfinite(lambda))
                stop_at_line(file, "the wavelength must be positive and finite (angstrom)",
                             " => Bad wavelength line in the input file");
        } else if (key == "ATOM") {
            if (natoms >= max_atoms)
                stop_at_line(file, ktr::format("(a,i0,a)", "more than ", max_atoms, " atoms"),
                             " => Too many atoms in the input file");
            if (nwords < 6)
                stop_at_line(file, "an atom line needs a label, a species and x, y, z",
                             " => Bad atom line in the input file");
            refuse_more_words(file, text, 6, "x, y, z", " => Bad atom line in the input file");
            // Checking the line already read counts a line: step back first so
            // that messages name the line of the file.
            su::inc_linenum(-1);
            su::findfmt(0, line, "AA6FFF", fmt);
            ktr::fstring<10> kw;
            atom_line_type a;
            if (su::ierr_fmt != 0 ||
                ktr::read_fmt(ktr::trim(line), ktr::trim(fmt), kw, a.label, a.species, a.x, a.y, a.z) != 0) {
                print_findfmt_error(file);
                krsl_platform::fatal_stop(" => Bad atom line in the input file");
            }
            if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z))
                stop_at_line(file, "the coordinates must be finite", " => Bad atom line in the input file");
            scatt::get_chemsymb(a.species, a.symbol, a.atomic_number);
            if (a.atomic_number == 0)
                stop_at_line(file, "unknown species " + a.species.trimmed() + ": no chemical element",
                             " => Bad atom line in the input file");
            atoms(++natoms) = a;
        } else {
            stop_at_line(file, "unknown keyword " + key, " => Bad keyword in the input file");
        }
    }
    ktr::close_unit(lun);

    ktr::write_line(6, " ------------------------------------------------------------------");
    ktr::write_fmt(6, "(a,a)", "  Reference tables for: ", title);
    ktr::write_line(6, " ------------------------------------------------------------------");

    // The group of the generators.
    if (!genr.empty()) {
        ktr::write_line(6, "");
        ktr::write_fmt(6, "(a,a)", "  Group of the generators: ", genr);
        ktr::write_line(6, "");
        rgr::print_group(group, 6);
        ktr::write_line(6, "");
        ktr::write_fmt(6, "(a,a)", "  Lattice type: ", lattice_letter);
        if (group.d == 4) write_standard_setting(group);
        // A group of more than three dimensions: its superspace listing.
        if (group.d > 4) {
            const std::vector<std::string> lines{"GENERATORS " + genr};
            ssgr::superspacegroup_type sg;
            ssgr::readn_set_superspace_group("", ktr::ctext_array_view(lines), sg);
            if (ssgr::err_ssg)
                krsl_platform::fatal_stop(" => " + ssgr::err_ssg_mess.trimmed());
            ssgr::write_ssg(sg, 6, true);
            if (have_cell && have_kvec) write_satellites(sg, cell_par, kvec, sintl);
        }
    }

    // Space group: every setting of the table whose number or symbol
    // matches (left out when only generators are given).
    if (!spgr.empty() || genr.empty()) {
        symtab::set_spgr_info();
        int number = 0;
        bool by_number = ktr::read_free(spgr, number) == 0 && number >= 1 && number <= 230;
        const std::string spgr_packed = packed_symbol(spgr);
        ktr::write_line(6, "");
        ktr::write_fmt(6, "(a,a)", "  Space group: ", spgr);
        ktr::write_line(6, "   Number  H-M symbol    Hall symbol       Laue   Point group  Setting");
        int found = 0;
        for (long i = 1; i <= symtab::num_spgr_info; ++i) {
            const symtab::spgr_info_type& r = symtab::spgr_info(i);
            bool match = by_number ? r.number == number : packed_symbol(r.hm_symbol) == spgr_packed;
            if (!match) continue;
            ++found;
            ktr::write_fmt(6, "(i9,2x,a12,2x,a16,2x,a5,2x,a5,8x,a5)", r.number, r.hm_symbol, r.hall_symbol,
                          symtab::laue_class(r.laue_index), symtab::point_group(r.pg_index), r.setting_choice);
        }
        if (found == 0) ktr::write_line(6, "   (no setting of the table matches)");
        // A symbol outside the table may still name a group (a Hall symbol,
        // a setting the table lacks); one the library cannot build names
        // none, and the listing would end normally on a group never read.
        if (found == 0 && !spgr.empty()) {
            symm::space_group_type built;
            symm::set_spacegroup(spgr, built);
            if (symm::err_symm) {
                ktr::write_line(6, " => " + ktr::position_message({file, spgr_line},
                                                               "the space group " + spgr + " cannot be read: " +
                                                                   ktr::trim(ktr::adjustl(symm::err_symm_mess.view())),
                                                               400));
                krsl_platform::fatal_stop(" => Bad space-group line in the input file");
            }
        }
    }

    // The magnetic space group: its listing from the database.
    if (!shubgr.empty()) {
        mag::read_magnetic_data();
        if (mag::err_magg) {
            ktr::write_line(6, " => " + mag::err_magg_mess.trimmed());
            krsl_platform::fatal_stop(" => The magnetic space-group database cannot be read");
        }
        ktr::write_line(6, "");
        ktr::write_fmt(6, "(a,a)", "  Magnetic space group: ", shubgr);
        const int g = mag::find_magnetic_group(shubgr);
        if (g == 0) {
            // The database is the only reader of the group: a name it does
            // not hold names no group, as a space-group symbol that cannot
            // be read does.
            ktr::write_line(6, "   (no magnetic group of the database matches)");
            ktr::write_line(6, " => " + ktr::position_message({file, shubgr_line},
                                                           "the magnetic space group " + shubgr +
                                                               " is not in the database (its BNS number, its number "
                                                               "1 to 1651, or a symbol as the database writes it)",
                                                           400));
            krsl_platform::fatal_stop(" => Bad magnetic-group line in the input file");
        }
        mag::write_magnetic_data(g, 6);
    }

    // Scattering data of every atom.
    scatt::set_chem_info();
    scatt::set_xray_form();
    scatt::set_delta_fp_fpp();
    scatt::set_magnetic_form();
    int kcol = 1;
    float best = 1.0e30f;
    for (int k = 1; k <= 5; ++k) {
        float d = std::fabs(scatt::xray_wavelengths(k).kalpha1 - lambda);
        if (d < best) { best = d; kcol = k; }
    }
    ktr::write_line(6, "");
    ktr::write_fmt(6, "(a,f8.5,a,a,a)", "  Wavelength: ", lambda, " angstrom (anomalous terms at ",
                  ktr::trim(scatt::xray_wavelengths(kcol).symbol), " K-alpha1)");
    ktr::write_line(6, "");
    ktr::write_line(6, "  Label     Species  Z   Weight  b(1e-12cm)  f0(0)   f0(.25)  f0(.50)"
                      "     f'      f''   <j0>(.25)");
    for (int n = 1; n <= natoms; ++n) {
        const atom_line_type& a = atoms(n);
        const int z = a.atomic_number;
        float weight = scatt::get_atomic_mass(a.symbol);
        float b = scatt::get_fermi_length(a.symbol);
        std::string rec = ktr::format("(2x,a10,a6,i4,f9.3,f10.4)", a.label, a.species, z, weight, b);
        long xr = xray_row(a.species);
        if (xr > 0)
            rec += ktr::format("(3f9.3)", xray_f0(xr, 0.0f), xray_f0(xr, 0.25f), xray_f0(xr, 0.5f));
        else
            rec += ktr::format("(a27)", "(no form factor)");
        if (z >= 1 && z <= scatt::n_anomalous_rows)
            rec += ktr::format("(2f8.3)", scatt::anomalous_scfac(z).fp(kcol), scatt::anomalous_scfac(z).fpp(kcol));
        else
            rec += ktr::format("(16x)");
        scatt::init_err_scatt();
        ktr::fstring<6> mlabel = scatt::get_magnetic_form_factor(a.species);
        long mr = scatt::err_scatt ? 0 : scatt::find_magnetic_form(mlabel.trimmed());
        if (mr > 0) rec += ktr::format("(f10.4,2x,a)", j0_value(mr, 0.25f), mlabel.trimmed());
        scatt::init_err_scatt();
        ktr::write_line(6, rec);
    }
    ktr::write_line(6, "");
    krsl_platform::exit_program(0);
}
