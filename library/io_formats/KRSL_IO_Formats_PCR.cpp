// krsl_io_formats: a phase of a control file as a plain crystal structure,
// found by the marker texts that the control-file writer puts into the file
// (the "!Nph" and "!Nat" headings, "Data for PHASE", the cell heading that
// names alpha and gamma, "<--Space", "!Atom Typ"); the phases of a control
// file and of a structure file chosen by its extension.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "io_formats/KRSL_IO_Formats_Internal.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_io_formats {

namespace su = krsl_string_utilities;
namespace symm = krsl_crystallographic_symmetry;
namespace cm = krsl_crystal_metrics;
using krsl_text_records::adjustl;
using krsl_text_records::fixed_array1;
using krsl_text_records::format;
using krsl_text_records::trim;

namespace {

// Lines are numbered from 1. The text is left-adjusted before the cut, so width counts from the
// first character that is not blank and indentation never uses it up.
std::string left(ctext_array_view lines, int i, std::size_t width) {
    std::string s = adjustl(lines.get(i));
    if (s.size() > width) s.resize(width);
    return trim(s);
}

// Expects text from left(): with leading blanks still in place, an indented "!" would not be seen
// as a comment.
bool comment_or_blank(const std::string& l) { return l.empty() || l[0] == '!'; }

// The numbers of a text up to the first word that is not one (at most 30).
int numbers_of(const std::string& text, fixed_array1<float, 1, 30>& v, fixed_array1<int, 1, 30>& iv) {
    int n = 0;
    su::getnum(text, v, iv, n);
    return n;
}

// The text cut before a "#" that is not its first character.
std::string before_hash(std::string s) {
    // Just the first "#" is looked at: "5.4 5.4 # a" becomes "5.4 5.4 ", while "# a # b" stays
    // whole because its first "#" stands at position 0.
    if (const std::size_t p = s.find('#'); p != std::string::npos && p > 0) s.resize(p);
    return s;
}

// The number of phases of the lines (0 when the file tells none).
int pcr_phase_count(ctext_array_view lines, int n_lines, std::size_t width) {
    fixed_array1<float, 1, 30> v;
    fixed_array1<int, 1, 30> iv;
    bool multi = false;
    for (int i = 1; i <= n_lines && !multi; ++i) {
        const std::string l = left(lines, i, width);
        // The blank after NPATT is part of the match, and left() trims the end of the line, so the
        // word needs something after it to count.
        multi = !comment_or_blank(l) && l.find("NPATT ") != std::string::npos;
    }
    if (multi) {
        // Stops one line early because the numbers are read from line i + 1. A heading whose next
        // line holds fewer than two numbers is passed over and the search goes on.
        for (int i = 1; i < n_lines; ++i) {
            if (left(lines, i, width).compare(0, 4, "!Nph") != 0) continue;
            if (numbers_of(left(lines, i + 1, width), v, iv) >= 2) return iv(1);
        }
        return 0;
    }
    for (int i = 2; i <= n_lines; ++i) {
        const std::string l = left(lines, i, width);
        if (comment_or_blank(l)) continue;
        if (numbers_of(l, v, iv) >= 4) return iv(3);
    }
    return 0;
}

// The name lines of the first `count` phases: after each "Data for PHASE"
// header the next line that does not begin with "!".
std::vector<int> pcr_phase_starts(ctext_array_view lines, int n_lines, int count, std::size_t width) {
    // The result can be shorter than count when headers are missing, so both callers compare the
    // sizes before they trust that every phase was located.
    std::vector<int> starts;
    bool header = false;
    for (int i = 1; i <= n_lines && static_cast<int>(starts.size()) < count; ++i) {
        const std::string l = left(lines, i, width);
        if (!header) {
            // The header is searched in the raw line, comments included and without the width cut,
            // since the marker may itself stand behind a "!".
            header = std::string(lines.get(i)).find("Data for PHASE") != std::string::npos;
        } else if (l.empty() || l[0] != '!') {
            starts.push_back(i);
            header = false;
        }
    }
    return starts;
}

constexpr std::size_t pcr_width = 180;

} // namespace

// Works in a fixed order: phase range, cell, space group, atoms. The space group must be ready
// before the atoms, whose multiplicities are computed from it. A later failure leaves the parts
// already set in place. A missing cell heading or "<--Space" line is no error: cell then keeps
// what the caller passed in and spg its default. init_err_form is not called here, so a caller
// that tests the error state clears it beforehand.
void readn_set_xtal_pcr(ctext_array_view lines, int n_lines, crystal_cell_type& cell, space_group_type& spg,
                        atom_list_type& atm_list, std::optional<std::string_view> frame, std::optional<int> n_phase) {
    detail::reset_atom_list(atm_list);
    spg = space_group_type{};
    // The caller's line count is limited to what the view holds, so that the loops below cannot
    // run past its end.
    n_lines = static_cast<int>(std::min<long>(n_lines, lines.size()));
    const int count = pcr_phase_count(lines, n_lines, pcr_width);
    if (count <= 0) {
        set_err_form(" No Phase information was found in this PCR file. Please, check it! ");
        return;
    }
    const int p = n_phase.value_or(1);
    if (p < 1 || p > count) {
        set_err_form(format("(a,i0,a,i0,a)", " => Phase ", p, " asked, the file holds ", count, count == 1 ? " phase" : " phases"));
        return;
    }
    const std::vector<int> starts = pcr_phase_starts(lines, n_lines, count, pcr_width);
    // All phases must be located, even when just one is asked for, since the end of phase p is
    // taken from the start of phase p + 1.
    if (static_cast<int>(starts.size()) < count) {
        set_err_form(" Locating Phases failed in this PCR. Please, check it!");
        return;
    }
    const int first = starts[static_cast<std::size_t>(p - 1)];
    // The range is inclusive and ends on the name line of the next phase: with starts 42 and 90,
    // phase 1 is searched from 42 to 90.
    const int last = p < count ? starts[static_cast<std::size_t>(p)] : n_lines;
    fixed_array1<float, 1, 30> v;
    fixed_array1<int, 1, 30> iv;

    // The cell: the first line that is no comment under its heading.
    for (int i = first; i <= last; ++i) {
        const std::string l = left(lines, i, pcr_width);
        // No comment test here, because the heading may itself be a "!" line. The first line
        // naming both angles is the one used.
        if (l.find("alpha") == std::string::npos || l.find("gamma") == std::string::npos) continue;
        for (int j = i + 1; j <= last; ++j) {
            const std::string c = left(lines, j, pcr_width);
            if (comment_or_blank(c)) continue;
            // Exactly six numbers are required, three lengths and three angles; a trailing "#"
            // remark is cut off first so that its figures are not counted.
            if (numbers_of(before_hash(c), v, iv) != 6) {
                set_err_form(detail::at_line(j, " => Problems reading Cell Parameters on PCR file "));
                return;
            }
            // The error flag is shared by the whole metrics module, so it is cleared first;
            // otherwise an earlier failure would be reported as one of this cell.
            cm::init_err_crys();
            cm::set_crystal_cell(vec3_sp{v(1), v(2), v(3)}, vec3_sp{v(4), v(5), v(6)}, cell,
                                 frame ? *frame : std::string_view("A"));
            if (cm::err_crys) {
                set_err_form(detail::at_line(j, " => The cell cannot be built: " + trim(adjustl(cm::err_crys_mess.view()))));
                return;
            }
            break;
        }
        break;
    }
    // The space group.
    for (int i = first; i <= last; ++i) {
        const std::string l = left(lines, i, pcr_width);
        if (comment_or_blank(l)) continue;
        const std::size_t m = l.find("<--Space");
        if (m == std::string::npos) continue;
        // The symbol with its runs of blanks made single, as the control-file
        // reader takes it.
        std::string symbol;
        // A blank is dropped when the symbol already ends in one: "P 21   21 21" becomes "P 21 21
        // 21".
        for (const char c : trim(adjustl(l.substr(0, m))))
            if (c != ' ' || symbol.empty() || symbol.back() != ' ') symbol += c;
        // The cut comes before HALL is removed, so that word counts towards the 20 characters.
        // HALL with nothing after it is rejected below, as is an empty symbol.
        if (symbol.size() > 20) symbol.resize(20);
        if (symbol.empty() || su::u_case(symbol) == "HALL") {
            set_err_form(detail::at_line(i, " => Problems reading Space group on PCR file "));
            return;
        }
        // "HALL -R 3 2\"c": a Hall symbol, as the control-file writer marks it.
        const bool hall = su::u_case(symbol.substr(0, std::min<std::size_t>(4, symbol.size()))) == "HALL";
        if (hall) {
            symbol = trim(adjustl(symbol.substr(4)));
        }
        symm::init_err_symm();
        if (hall)
            symm::set_spacegroup(symbol, spg, std::nullopt, std::nullopt, std::string_view("HAL"));
        else
            symm::set_spacegroup(symbol, spg);
        // The multiplicity is tested besides the flag, so a group without any operators is refused
        // too.
        if (symm::err_symm || spg.multiplicity <= 0) {
            set_err_form(detail::at_line(i, " => The space group " + symbol + " cannot be built: " +
                                                trim(adjustl(symm::err_symm_mess.view()))));
            return;
        }
        break;
    }
    // The number of atoms under "!Nat".
    int n_atoms = 0;
    for (int i = first; i <= last && n_atoms == 0; ++i) {
        if (left(lines, i, pcr_width).compare(0, 4, "!Nat") != 0) continue;
        for (int j = i + 1; j <= last; ++j) {
            const std::string c = left(lines, j, pcr_width);
            if (comment_or_blank(c)) continue;
            // Just the first five characters of the left-adjusted line are read: "12   0   0" is
            // cut to "12   " and gives 12 atoms.
            if (numbers_of(c.substr(0, std::min<std::size_t>(5, c.size())), v, iv) >= 1) n_atoms = iv(1);
            break;
        }
        break;
    }
    // A phase without atoms is valid: the list stays empty, no error is set, and cell and space
    // group remain usable.
    if (n_atoms < 1) return;
    int heading = 0;
    for (int i = first; i <= last && heading == 0; ++i) {
        const std::string l(lines.get(i));
        if (l.find("!Atom") != std::string::npos && l.find("Typ") != std::string::npos) heading = i;
    }
    if (heading == 0 || heading >= last) return;
    // At most as many atoms as the lines under the heading could hold.
    std::vector<atom_type> atoms;
    // Atom lines alternate with code lines. skip is true while the next line that is neither
    // comment nor blank belongs to the line just handled and must be passed over.
    bool skip = false;
    for (int i = heading + 1; i <= last && static_cast<int>(atoms.size()) < n_atoms; ++i) {
        const std::string l = left(lines, i, pcr_width);
        if (comment_or_blank(l)) continue;
        if (skip) {
            skip = false;
            continue;
        }
        std::string rest = before_hash(l), label, species;
        int nl = 0, nw = 0;
        label.assign(rest.size(), ' ');
        // Each call takes the first word off rest, so after the two calls rest begins with the
        // coordinates. The targets are filled with blanks beforehand to give them room for the
        // longest possible word.
        su::cutst(rest, &nl, label, &nw);
        species.assign(rest.size(), ' ');
        su::cutst(rest, &nl, species, &nw);
        label = trim(label);
        species = trim(species);
        // Set before the number test, so that a line rejected there also takes its follower with
        // it. For an anisotropic atom the code line is skipped, then the line of six betas loses
        // two words as label and species, leaves four numbers and is rejected, and the beta codes
        // after it are skipped. The next atom line is in step again.
        skip = true;
        if (numbers_of(rest, v, iv) < 5) continue;  // a line of codes or betas
        atom_type a;
        krsl_atom_typedef::init_atom_type(a);
        a.label = label;
        a.scatt_symbol = species;
        a.chem_symbol = detail::chemical_symbol(species);
        for (int k = 1; k <= 3; ++k) a.x(k) = v(k);
        a.mult = symm::get_multip_pos_crys(vec3_sp{v(1), v(2), v(3)}, spg);
        a.biso = v(4);
        // The occupancy is stored as it stands in the file, without scaling by the multiplicity
        // found above.
        a.occ = v(5);
        a.thermal_kind = "isotr";
        a.u_kind = "beta";
        // The eighth number after label and species decides: 2 means that six betas follow,
        // anything else leaves the atom isotropic.
        if (iv(8) == 2) {
            // The six betas: the first line that is no comment under the
            // code line of the atom.
            int b = i + 2;
            while (b <= last && comment_or_blank(left(lines, b, pcr_width))) ++b;
            fixed_array1<float, 1, 30> bv;
            fixed_array1<int, 1, 30> biv;
            if (b > last || numbers_of(before_hash(left(lines, b, pcr_width)), bv, biv) < 6) {
                // When the phase ends before any betas are found, b is out of range and the
                // message points to the atom line instead.
                set_err_form(detail::at_line(b > last ? i : b, " => The six betas of the anisotropic atom " + label +
                                                                   " are missing on PCR file"));
                detail::reset_atom_list(atm_list);
                return;
            }
            for (int k = 1; k <= 6; ++k) a.u(k) = bv(k);
            a.thermal_kind = "aniso";
        }
        atoms.push_back(a);
    }
    if (atoms.empty()) return;
    // The list is allocated for the atoms really read, which may be fewer than the number under
    // "!Nat". It is filled only here, so a failure in the loop never leaves a partial list.
    krsl_atom_typedef::allocate_atom_list(static_cast<int>(atoms.size()), atm_list);
    for (std::size_t k = 0; k < atoms.size(); ++k) atm_list.atoms(static_cast<long>(k) + 1) = atoms[k];
    atm_list.natoms = static_cast<int>(atoms.size());
}

// ---- the phases of a file -----------------------------------------------------------------------

void get_nphases_pcrfile(std::string_view file_name, int& n_phase, text_array_view phase_names, mat_view<int> phase_lines) {
    init_err_form();
    detail::clear_phase_lists(n_phase, phase_names, phase_lines);
    const std::string name = trim(file_name);
    file_list_type file;
    // If the file cannot be read, n_phase and the lists stay as just cleared.
    if (!detail::whole_file(name, file)) return;
    const int n_lines = file.nlines;
    const int count = pcr_phase_count(file.line, n_lines, 80);
    if (count <= 0) {
        set_err_form(" No Phase information was found in this PCR file. Please, check it! ");
        return;
    }
    // The lists belong to the caller and are not enlarged. phase_lines needs two rows, first and
    // last line; with fewer the room is 0 and any count is refused. As starts never exceeds count,
    // the writes below stay within bounds.
    const long room = std::min(phase_names.size(), phase_lines.rows() >= 2 ? phase_lines.cols() : 0L);
    if (count > room) {
        set_err_form(format("(a,a,a,i0,a,i0,a)", "File ", name, ": ", count, " phases, more than the ", static_cast<int>(room),
                            " the lists hold"));
        return;
    }
    const std::vector<int> starts = pcr_phase_starts(file.line, n_lines, count, 80);
    n_phase = count;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const long c = static_cast<long>(k) + 1;
        phase_lines(1, c) = starts[k];
        // A phase ends one line before the next name line, so the header of the next phase falls
        // into its range. Starts 42 and 90 in a file of 130 lines give 42 to 89 and 90 to 130.
        phase_lines(2, c) = k + 1 < starts.size() ? starts[k + 1] - 1 : n_lines;
        phase_names.put(c, left(file.line, starts[k], 80));
    }
    // On this error n_phase still holds the count stated in the file, and the phases that were
    // located stay in the lists.
    if (static_cast<int>(starts.size()) < count) set_err_form(" Locating Phases failed in this PCR. Please, check it!");
}

// Chooses the reader by extension and passes on its results and its error state; the reader works
// on the trimmed name.
void get_phases_file(std::string_view file_name, int& n_phase, text_array_view phase_names, mat_view<int> phase_lines) {
    init_err_form();
    detail::clear_phase_lists(n_phase, phase_names, phase_lines);
    const std::string name = trim(file_name);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        set_err_form("No extension was found in the name of the file!");
        return;
    }
    // Just the first three characters after the last dot count, in either case, so "a.pcr" and
    // "a.PCR2" are treated alike. A name ending in the dot gives an empty extension and is
    // refused.
    const std::string ext = su::u_case(name.substr(dot + 1, 3));
    if (ext == "CIF")
        get_nphases_ciffile(name, n_phase, phase_names, phase_lines);
    else if (ext == "PCR")
        get_nphases_pcrfile(name, n_phase, phase_names, phase_lines);
    else
        set_err_form("Extension for this file not valid!");
}

} // namespace krsl_io_formats
