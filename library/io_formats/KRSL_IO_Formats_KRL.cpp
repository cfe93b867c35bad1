// krsl_io_formats: the KRL keyword format.  The line readers of one keyword
// (cell, space-group text, atoms with their anisotropic lines, wavelengths,
// sin(theta)/lambda range, setting transformation), the crystal-structure
// reader of one phase block, and a whole text file as a list of lines.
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
using krsl_text_records::index;
using krsl_text_records::len_trim;
using krsl_text_records::trim;

namespace {

// Room for the numbers of one keyword: more than any keyword holds, so that
// a count above the keyword's limit is seen as such.
using number_row = fixed_array1<float, 1, 12>;
using int_row = fixed_array1<int, 1, 12>;

std::string first_chars(std::string_view text, std::size_t n) {
    std::string s(text.substr(0, std::min(n, text.size())));
    s.resize(n, ' ');
    return s;
}

// The first word of a left-adjusted line and the rest after it, left-adjusted.
void split_first_word(const std::string& line, std::string& word, std::string& rest) {
    const std::size_t b = line.find(' ');
    word = line.substr(0, b == std::string::npos ? line.size() : b);
    rest = b == std::string::npos ? std::string() : adjustl(line.substr(b));
}

// The keyword search of the format: the first line of n_ini..n_end (cut at
// the lines held) that is not blank, is no comment ("!", the comment
// character, and "#" when skip_hash) and whose first word, lower-cased,
// begins with the keyword.  rest: what follows that word.  0 when none.
int find_keyword(ctext_array_view lines, int n_ini, int n_end, std::string_view keyword, std::string& rest,
                 char comment = '!', bool skip_hash = false) {
    rest.clear();
    const int last = static_cast<int>(std::min<long>(n_end, lines.size()));
    const std::string key = su::l_case(trim(adjustl(keyword)));
    for (int i = std::max(n_ini, 1); i <= last; ++i) {
        const std::string line = trim(adjustl(lines.get(i)));
        if (line.empty() || line[0] == '!' || line[0] == comment || (skip_hash && line[0] == '#')) continue;
        std::string word, after;
        split_first_word(line, word, after);
        if (su::l_case(word).compare(0, key.size(), key) != 0) continue;
        rest = after;
        return i;
    }
    return 0;
}

// The line, left-adjusted, begins with the letters (case ignored).
bool line_starts(std::string_view line, std::string_view letters) {
    return su::u_case(first_chars(adjustl(line), letters.size())) == su::u_case(letters);
}

int digit_value(char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; }

// The charge told by a species such as Fe3+, O2-, O-2, Cl-1 (first five
// characters): the sign and one digit at a place fixed by the sign's place.
float charge_from_species(std::string_view species) {
    const std::string sp = first_chars(species, 5);
    float sign = 1.0f;
    int p = index(sp, "+");
    if (p == 0) {
        p = index(sp, "-");
        sign = -1.0f;
    }
    int digit = 0;
    switch (p) {
    case 2: digit = digit_value(sp[2]); break;
    case 3: digit = std::isdigit(static_cast<unsigned char>(sp[1])) ? digit_value(sp[1]) : digit_value(sp[3]); break;
    case 4: digit = digit_value(sp[2]); break;
    default: return 0.0f;
    }
    return sign * static_cast<float>(digit);
}

// The message of a line that does not read, with its number.
std::string with_line(int i, std::string_view message) {
    return format("(a,i0,a,a)", "Line ", i, ": ", trim(adjustl(message)));
}

} // namespace

// ---- text files ---------------------------------------------------------------------------------

void file_to_filelist(std::string_view file_name, file_list_type& file_list) {
    file_list.nlines = 0;
    file_list.line.deallocate();
    const std::string name = trim(file_name);
    int n = 0;
    su::number_lines(name, n);
    if (n <= 0) {
        set_err_form("The file " + name + " contains nothing");
        return;
    }
    file_list.line.allocate(1, n);
    su::reading_lines(name, n, file_list.line);
    if (su::err_string) {
        // A line that would lose its end, or a file that changed under the
        // count: the file is refused rather than held cut.
        set_err_form(trim(su::err_string_mess.view()));
        file_list.line.deallocate();
        return;
    }
    file_list.nlines = n;
}

// ---- line readers -------------------------------------------------------------------------------

void read_atom(text_out line, atom_type& atom) {
    init_err_form();
    krsl_atom_typedef::init_atom_type(atom);
    std::string work(line.view());
    // The information text after the first "#".
    if (const int p = index(work, "#"); p > 0) {
        atom.info = adjustl(work.substr(static_cast<std::size_t>(p)));
        work.resize(static_cast<std::size_t>(p - 1));
    }
    // The moment part after "Moment:" (exact case).
    std::string moment_text;
    if (const int p = index(work, "Moment:"); p > 0) {
        moment_text = first_chars(work.substr(static_cast<std::size_t>(p - 1 + 7)), 40);
        work.resize(static_cast<std::size_t>(p - 1));
    }
    work = adjustl(work);
    std::string word, rest;
    split_first_word(trim(work), word, rest);
    if (su::u_case(first_chars(word, 4)) != "ATOM") {
        line.assign(rest);
        set_err_form(" Error reading the ATOM keyword");
        return;
    }
    std::string label, species;
    split_first_word(rest, label, work);
    atom.label = label;
    split_first_word(work, species, rest);
    const std::string sp = first_chars(species, 5);
    line.assign(rest);
    if (moment_text.empty()) {
        const char c2 = sp[1];
        if (std::isdigit(static_cast<unsigned char>(c2)) || c2 == '+' || c2 == '-')
            atom.chem_symbol = su::u_case(sp.substr(0, 1)) + " ";
        else
            atom.chem_symbol = su::u_case(sp.substr(0, 1)) + su::l_case(sp.substr(1, 1));
    } else {
        const char c1 = static_cast<char>(std::toupper(static_cast<unsigned char>(sp[0])));
        if (c1 != 'M' && c1 != 'J') {
            set_err_form(" Error reading the magnetic form factor of ATOM: " + trim(atom.label.view()));
            return;
        }
        atom.chem_symbol = su::u_case(sp.substr(1, 1)) + su::l_case(sp.substr(2, 1));
    }
    atom.scatt_symbol = sp.substr(0, 4);

    fixed_array1<float, 1, 10> v, s;
    int n = 0;
    su::getnum_std(first_chars(rest, 176), v, s, n);
    if (n == 0) {
        set_err_form("Error reading parameters of atom:" + std::string(atom.label.view()));
        return;
    }
    if (n < 3) {
        set_err_form("Error reading Coordinates of atom:" + std::string(atom.label.view()));
        return;
    }
    for (int k = 1; k <= 3; ++k) {
        atom.x(k) = v(k);
        atom.x_sigma(k) = s(k);
    }
    if (n >= 4) {
        atom.biso = v(4);
        atom.biso_sigma = s(4);
    }
    if (n >= 5) {
        atom.occ = v(5);
        atom.occ_sigma = s(5);
    }
    if (n >= 6) atom.moment = v(6);
    if (n >= 7) atom.charge = v(7);
    if (std::fabs(atom.charge) < 1.0e-5f) atom.charge = charge_from_species(sp);

    if (!moment_text.empty()) {
        fixed_array1<float, 1, 10> m, ms;
        int nm = 0;
        su::getnum_std(moment_text, m, ms, nm);
        if (nm < 3) {
            set_err_form("Error reading magnetic moment components of atom:" + std::string(atom.label.view()));
            return;
        }
        for (int k = 1; k <= 3; ++k) {
            atom.moment_xyz(k) = m(k);
            atom.moment_xyz_sigma(k) = ms(k);
        }
        if (atom.moment < 0.001f)
            atom.moment = std::max({std::fabs(m(1)), std::fabs(m(2)), std::fabs(m(3))});
    }
}

void read_uvals(std::string_view line, atom_type& atom, std::string_view kind) {
    init_err_form();
    atom.u_kind = kind;
    std::string word, rest;
    split_first_word(trim(adjustl(line)), word, rest);
    number_row v, s;
    int n = 0;
    if (!rest.empty()) su::getnum_std(rest, v, s, n);
    if (n != 6) {
        set_err_form("  Error reading the anisotropic thermal parameters of atom:" + std::string(atom.label.view()));
        return;
    }
    for (int k = 1; k <= 6; ++k) {
        atom.u(k) = v(k);
        atom.u_sigma(k) = s(k);
    }
    atom.thermal_kind = "aniso";
}

namespace {

// The anisotropic keyword of a line ("u_ij", "b_ij", "beta"), or blank.
std::string aniso_kind(std::string_view line) {
    const std::string key = su::u_case(first_chars(adjustl(line), 4));
    if (key == "U_IJ") return "u_ij";
    if (key == "B_IJ") return "b_ij";
    if (key == "BETA") return "beta";
    return {};
}

// The ATOM lines of the range: each atom read (with its anisotropic line
// when with_aniso) is handed to store(atom, n) as the n-th, n up to room.
// Returns the count.  The error pair ends clear, or holds the first line
// that did not read (with its number), or the first atom without room.
template <class Store>
int scan_atom_lines(ctext_array_view lines, int n_ini, int n_end, bool with_aniso, long room, std::string_view what,
                    Store&& store) {
    std::string failure;
    const int last = static_cast<int>(std::min<long>(n_end, lines.size()));
    atom_type atom;
    int n = 0;
    for (int i = std::max(n_ini, 1); i <= last; ++i) {
        if (!line_starts(lines.get(i), "ATOM")) continue;
        std::string work = adjustl(lines.get(i));
        read_atom(work, atom);
        if (!err_form && with_aniso && i < lines.size()) {
            const std::string kind = aniso_kind(lines.get(i + 1));
            if (!kind.empty()) read_uvals(lines.get(i + 1), atom, kind);
        }
        if (err_form) {
            if (failure.empty()) failure = with_line(i, err_form_mess.view());
            continue;
        }
        if (n >= room) {
            if (failure.empty())
                failure = format("(a,i0,a,i0,a,a)", "Line ", i, ": more ATOM lines than the ", static_cast<int>(room), " ",
                                 what);
            break;
        }
        ++n;
        store(atom, n);
    }
    if (failure.empty())
        init_err_form();
    else
        set_err_form(failure);
    return n;
}

} // namespace

void read_file_atomlist(ctext_array_view lines, int n_ini, int n_end, atom_list_type& atm_list) {
    const long room = atm_list.atoms.allocated() ? atm_list.atoms.size() : 0;
    atm_list.natoms = scan_atom_lines(lines, n_ini, n_end, true, room, "atoms of the list",
                                      [&](const atom_type& atom, int n) { atm_list.atoms(atm_list.atoms.lbound() + n - 1) = atom; });
}

void read_file_pointlist(ctext_array_view lines, int n_ini, int n_end, point_list_type& pl) {
    long room = pl.labels.allocated() ? pl.labels.size() : 0;
    room = std::min(room, pl.tags.allocated() ? pl.tags.size() : 0L);
    room = std::min(room, pl.coords.allocated() ? pl.coords.size(2) : 0L);
    pl.num_points = scan_atom_lines(lines, n_ini, n_end, false, room, "points of the list", [&](const atom_type& atom, int n) {
        pl.labels(n) = atom.label;
        pl.tags(n) = 0;
        for (int k = 1; k <= 3; ++k) pl.coords(k, n) = atom.x(k);
    });
}

void read_file_cellt(ctext_array_view lines, int n_ini, int n_end, crystal_cell_type& cell,
                     std::optional<std::string_view> frame) {
    init_err_form();
    std::string rest;
    number_row v, s;
    int n = 0;
    const int at = find_keyword(lines, n_ini, n_end, "cell", rest);
    if (at > 0 && !rest.empty()) su::getnum_std(rest, v, s, n);
    if (n != 6) {
        // A number that does not read (a word, or beyond the range of a
        // real) is named with its line.
        if (at > 0 && su::err_string)
            set_err_form(" Bad Cell Parameters... " + detail::at_line(at, su::err_string_mess.trimmed()));
        else
            set_err_form(" Bad Cell Parameters...");
        return;
    }
    const vec3_sp lengths{v(1), v(2), v(3)}, angles{v(4), v(5), v(6)};
    const vec3_sp slen{s(1), s(2), s(3)}, sang{s(4), s(5), s(6)};
    cm::set_crystal_cell(lengths, angles, cell, frame ? *frame : std::string_view("A"), &slen, &sang);
    if (cm::err_crys) set_err_form(" Bad Cell Parameters... " + trim(adjustl(cm::err_crys_mess.view())));
}

void read_file_cellc(ctext_array_view lines, int n_ini, int n_end, cell_values& cellp) {
    init_err_form();
    cellp.fill(0.0f);
    std::string rest;
    number_row v;
    int_row iv;
    int n = 0;
    if (find_keyword(lines, n_ini, n_end, "cell", rest) > 0 && !rest.empty()) su::getnum(rest, v, iv, n);
    if (n != 6) {
        set_err_form(" Bad Cell Parameters...");
        return;
    }
    for (int k = 1; k <= 6; ++k) cellp(k) = v(k);
}

void read_cell(text_out line, cell_values& cellp) {
    init_err_form();
    cellp.fill(0.0f);
    std::string word, rest;
    split_first_word(trim(adjustl(line.view())), word, rest);
    line.assign(rest);
    if (su::u_case(first_chars(word, 4)) != "CELL") {
        set_err_form(" Error reading the CELL keyword");
        return;
    }
    number_row v;
    int_row iv;
    int n = 0;
    if (!rest.empty()) su::getnum(rest, v, iv, n);
    if (n != 6) {
        set_err_form(" Error reading the Cell Parameters");
        return;
    }
    for (int k = 1; k <= 6; ++k) cellp(k) = v(k);
}

namespace {

// The line of the group text of read_file_spg (0: none), its text in rest.
int spg_line(ctext_array_view lines, int n_ini, int n_end, std::string& rest, bool subgroup) {
    const std::string_view keys[3] = {subgroup ? "subg" : "spgr", "spaceg", "shub"};
    int start = n_ini;
    for (const std::string_view key : keys) {
        const int i = find_keyword(lines, start, n_end, key, rest);
        if (i == 0) continue;
        if (!rest.empty()) return i;
        start = i;
    }
    rest.clear();
    return 0;
}

} // namespace

void read_file_spg(ctext_array_view lines, int n_ini, int n_end, text_out spg_text, bool subgroup) {
    init_err_form();
    spg_text.assign("");
    std::string rest;
    if (spg_line(lines, n_ini, n_end, rest, subgroup) > 0) {
        spg_text.assign(rest);
        return;
    }
    set_err_form(" Problems reading the Space Group symbol/number");
}

void read_file_lambda(ctext_array_view lines, int n_ini, int n_end, float& lambda1, float& lambda2, float& ratio) {
    init_err_form();
    lambda1 = lambda2 = 1.54056f;
    ratio = 0.0f;
    std::string rest;
    number_row v;
    int_row iv;
    int n = 0;
    if (find_keyword(lines, n_ini, n_end, "wave", rest) > 0 && !rest.empty()) su::getnum(rest, v, iv, n);
    if (n >= 1) lambda1 = lambda2 = v(1);
    if (n >= 2) {
        lambda2 = v(2);
        ratio = 0.5f;
    }
    if (n >= 3) ratio = v(3);
}

void read_file_rngsintl(ctext_array_view lines, int n_ini, int n_end, float& stl_min, float& stl_max) {
    init_err_form();
    stl_min = 0.0f;
    stl_max = 1.0f;
    std::string rest;
    number_row v;
    int_row iv;
    int n = 0;
    if (find_keyword(lines, n_ini, n_end, "rngsl", rest) > 0 && !rest.empty()) su::getnum(rest, v, iv, n);
    if (n == 1) stl_max = v(1);
    if (n >= 2) {
        stl_min = v(1);
        stl_max = v(2);
    }
}

void read_file_transf(ctext_array_view lines, int n_ini, int n_end, mat3_sp& matrix, vec3_sp& origin) {
    init_err_form();
    matrix.fill(0.0f);
    origin.fill(0.0f);
    std::string rest;
    fixed_array1<float, 1, 13> v;
    fixed_array1<int, 1, 13> iv;
    int n = 0;
    su::init_err_string();
    if (find_keyword(lines, n_ini, n_end, "trans", rest, '!', true) > 0 && !rest.empty()) su::getnum(rest, v, iv, n);
    if (n == 12 && !su::err_string) {
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) matrix(r, c) = v(3 * (r - 1) + c);
        for (int k = 1; k <= 3; ++k) origin(k) = v(9 + k);
        return;
    }
    const std::string text = trim(first_chars(su::l_case(rest), 80));
    if (text.empty()) {
        set_err_form(" Bad matrix/origin setting...");
        return;
    }
    su::init_err_string();
    su::get_transf(text, matrix, origin);
    if (su::err_string)
        set_err_form(" Bad matrix/origin setting in string: " + text + " -> " + trim(su::err_string_mess.view()));
}

// ---- the crystal-structure reader ---------------------------------------------------------------

namespace {

// Generators or operators of a block, at most this many.
constexpr int max_generators = 192;

bool krl_phase_block(ctext_array_view lines, int n_lines, int n_phase, int& first, int& last) {
    n_lines = static_cast<int>(std::min<long>(n_lines, lines.size()));
    std::vector<int> starts;
    for (int i = 1; i <= n_lines; ++i)
        if (su::l_case(first_chars(adjustl(lines.get(i)), 6)) == "phase_") starts.push_back(i);
    const int count = starts.empty() ? 1 : static_cast<int>(starts.size());
    if (n_phase < 1 || n_phase > count) {
        set_err_form(format("(a,i0,a,i0,a)", " Phase ", n_phase, " asked, the file holds ", count,
                            count == 1 ? " phase" : " phases"));
        return false;
    }
    if (starts.empty()) {
        first = 1;
        last = n_lines;
    } else {
        first = starts[static_cast<std::size_t>(n_phase - 1)];
        last = n_phase < count ? starts[static_cast<std::size_t>(n_phase)] - 1 : n_lines;
    }
    return true;
}

bool krl_space_group(ctext_array_view lines, int first, int last, space_group_type& spg) {
    fstring<20> spg_text;
    read_file_spg(lines, first, last, spg_text);
    symm::init_err_symm();
    if (!err_form) {
        symm::set_spacegroup(spg_text.view(), spg);
    } else {
        // No group text: the GEN lines as generators, else the SYMM lines
        // as the whole list of operators.
        std::vector<std::string> gens, syms;
        std::vector<int> gen_line, sym_line;
        for (int i = first; i <= last; ++i) {
            // The operator is the rest of the line after its keyword, so
            // that "GEN", "GENR" and "generator" lines all give it whole.
            const std::string l = su::l_case(trim(adjustl(lines.get(i))));
            std::string word, rest;
            split_first_word(l, word, rest);
            if (l.compare(0, 3, "gen") == 0) {
                gens.push_back(first_chars(rest, 40));
                gen_line.push_back(i);
            } else if (l.compare(0, 4, "symm") == 0) {
                syms.push_back(first_chars(rest, 40));
                sym_line.push_back(i);
            }
        }
        if (gens.empty() && syms.empty()) return false;
        const bool use_gen = !gens.empty();
        std::vector<std::string>& list = use_gen ? gens : syms;
        const std::vector<int>& at = use_gen ? gen_line : sym_line;
        if (static_cast<int>(list.size()) > max_generators) {
            set_err_form(format("(a,i0,a,a,a,i0)", "Line ", at[max_generators], ": more ", use_gen ? "GEN" : "SYMM",
                                " lines than the limit ", max_generators));
            return false;
        }
        init_err_form();
        symm::set_spacegroup(" ", spg, ctext_array_view(list), static_cast<int>(list.size()),
                             use_gen ? std::string_view("gen") : std::string_view("fix"));
    }
    if (symm::err_symm || spg.multiplicity <= 0) {
        set_err_form(" The space group cannot be built: " + trim(adjustl(symm::err_symm_mess.view())));
        return false;
    }
    return true;
}

// Site multiplicities (mult_of(x)), occupancies left at 0 completed to
// mult / multiplicity, U and B values with their deviations turned into betas.
template <class Mult>
void complete_krl_atoms(const crystal_cell_type& cell, int multiplicity, Mult&& mult_of, atom_list_type& atm_list) {
    for (int k = 1; k <= atm_list.natoms; ++k) {
        atom_type& a = atm_list.atoms(k);
        const vec3_sp x{a.x(1), a.x(2), a.x(3)};
        a.mult = mult_of(x);
        if (a.occ < 1.0e-5f) a.occ = static_cast<float>(a.mult) / static_cast<float>(multiplicity);
        if (trim(a.thermal_kind.view()) == "aniso") detail::aniso_to_betas(a, cell);
    }
}

// The atoms of the block read into a list sized by its ATOM lines; false
// when there is none or a line does not read (error pair set then).
bool read_block_atoms(ctext_array_view lines, int first, int last, atom_list_type& atm_list) {
    int count = 0;
    for (int i = first; i <= last; ++i)
        if (line_starts(lines.get(i), "ATOM")) ++count;
    if (count == 0) return false;
    krsl_atom_typedef::allocate_atom_list(count, atm_list);
    read_file_atomlist(lines, first, last, atm_list);
    return !err_form;
}

// The job description of the block, when asked for; a failure of it is
// handed back by report() once the structure itself has read.
class job_reading {
public:
    explicit job_reading(job_info_type* job) : job_(job) {
        if (job_) reset_job_info(*job_);
    }
    void read(ctext_array_view lines, int first, int last) {
        if (!job_) return;
        get_job_info(lines, first, last, *job_);
        if (err_form) failure_ = trim(err_form_mess.view());
        init_err_form();
    }
    void report() const {
        if (!failure_.empty() && !err_form) set_err_form(failure_);
    }

private:
    job_info_type* job_;
    std::string failure_;
};

} // namespace

void readn_set_xtal_krl(ctext_array_view lines, int n_lines, crystal_cell_type& cell, space_group_type& spg,
                        atom_list_type& atm_list, std::optional<std::string_view> frame, std::optional<int> n_phase,
                        job_info_type* job_info) {
    job_reading job(job_info);
    detail::reset_atom_list(atm_list);
    spg = space_group_type{};
    init_err_form();
    int first = 1, last = 0;
    if (!krl_phase_block(lines, n_lines, n_phase.value_or(1), first, last)) return;
    job.read(lines, first, last);
    read_file_cellt(lines, first, last, cell, frame);
    if (err_form) return;
    if (!krl_space_group(lines, first, last, spg)) return;
    init_err_form();
    if (read_block_atoms(lines, first, last, atm_list))
        complete_krl_atoms(cell, spg.multiplicity, [&](const vec3_sp& x) { return symm::get_multip_pos_crys(x, spg); },
                           atm_list);
    job.report();
}

void readn_set_xtal_krl_shub(ctext_array_view lines, int n_lines, crystal_cell_type& cell,
                             magnetic_space_group_type& mgp, atom_list_type& atm_list,
                             std::optional<std::string_view> frame, std::optional<int> n_phase,
                             job_info_type* job_info) {
    job_reading job(job_info);
    detail::reset_atom_list(atm_list);
    reset_magnetic_group(mgp);
    init_err_form();
    int first = 1, last = 0;
    if (!krl_phase_block(lines, n_lines, n_phase.value_or(1), first, last)) return;
    job.read(lines, first, last);
    read_file_cellt(lines, first, last, cell, frame);
    if (err_form) return;
    fstring<50> text;
    read_file_spg(lines, first, last, text);
    if (err_form) return;
    // The group, and a setting between braces after it.
    std::string group = trim(text.view()), setting;
    if (const int k = index(group, "{"); k > 0) {
        setting = group.substr(static_cast<std::size_t>(k));
        if (!setting.empty() && setting.back() == '}') setting.pop_back();
        setting = trim(adjustl(setting));
        group = trim(group.substr(0, static_cast<std::size_t>(k - 1)));
    }
    // The setting is applied to the operators: one that is no change of
    // basis (a,b,-c, the mirror image; 0,0,1e30) is refused at its line.
    if (const std::string why = detail::transformation_fault(setting); !why.empty()) {
        std::string rest;
        const int line = spg_line(lines, first, last, rest, false);
        set_err_form(detail::at_line(line, "the setting {" + setting + "} of the magnetic group " + group +
                                               " is no change of basis: " + why));
        return;
    }
    set_magnetic_space_group(group, setting, mgp);
    if (err_form) return;
    if (mgp.multiplicity <= 0) {
        set_err_form(" The magnetic space group " + group + " has no operators");
        return;
    }
    if (read_block_atoms(lines, first, last, atm_list))
        complete_krl_atoms(cell, mgp.multiplicity, [&](const vec3_sp& x) { return symm::get_multip_pos_mag(x, mgp); },
                           atm_list);
    job.report();
}

} // namespace krsl_io_formats
