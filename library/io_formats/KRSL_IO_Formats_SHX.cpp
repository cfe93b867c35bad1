// krsl_io_formats: SHELX instruction (.ins) and result (.res) files, after
// the SHELX-97 manual (G. M. Sheldrick, University of Goettingen, 1997).
// An instruction is the first word of its line (its first four characters
// count, any case); a line ending in " =" goes on in the next line; text
// after "!" and REM lines are remarks.  The instruction readers (TITL, CELL
// with ZERR, LATT, SYMM, SFAC with UNIT, FVAR), the atom reader with the
// SHELX codings of fixed and free-variable values and riding U, and the
// structure reader.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "io_formats/KRSL_IO_Formats_Cif_Writers.h"
#include "io_formats/KRSL_IO_Formats_Internal.h"
#include "io_formats/KRSL_IO_Formats_Cif_Writers_Internal.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_io_formats {

namespace su = krsl_string_utilities;
namespace symm = krsl_crystallographic_symmetry;
namespace cm = krsl_crystal_metrics;
using krsl_text_records::adjustl;
using krsl_text_records::format;
using krsl_text_records::trim;

namespace {

// The instructions of SHELX-97 and SHELXL (2014 to 2019), of the structure
// solution inputs of SHELXS and SHELXD, and of the result files: a line that
// begins with one of them is never an atom.
constexpr std::string_view instructions[] = {
    "TITL", "CELL", "ZERR", "LATT", "SYMM", "SFAC", "DISP", "UNIT", "LAUE", "REM",  "MORE", "TIME", "END",  "HKLF",
    "OMIT", "SHEL", "BASF", "TWIN", "EXTI", "SWAT", "HOPE", "MERG", "SPEC", "RESI", "MOVE", "ANIS", "AFIX", "HFIX",
    "FRAG", "FEND", "EXYZ", "EADP", "EQIV", "CONN", "PART", "BIND", "FREE", "DFIX", "DANG", "BUMP", "SAME", "SADI",
    "CHIV", "FLAT", "DELU", "SIMU", "DEFS", "ISOR", "NCSY", "SUMP", "L.S.", "CGLS", "BLOC", "DAMP", "STIR", "WGHT",
    "FVAR", "BOND", "CONF", "MPLA", "RTAB", "HTAB", "LIST", "ACTA", "SIZE", "TEMP", "WPDB", "FMAP", "GRID", "PLAN",
    "MOLE", "NEUT", "ABIN", "ANSC", "ANSR", "XNPD", "RIGU", "WIGL", "FLAP", "PRIG", "ZERO", "FACE", "SHAP", "BEDE",
    "LONE", "DELT", "EGEN", "GMOD", "REST", "NOTR", "TRIA", "RANG", "TWST", "TREF", "PATT", "ESEL", "INIT", "PHAN",
    "FIND", "PSEE", "VECT", "DSUL", "TEXP", "SPIN", "NTRY", "MIND", "PATS", "SEED", "PLOP", "SKIP", "WEED", "FRES"};

// The first word of a text, upper-cased and cut to four characters.
std::string instruction_word(const std::string& text) {
    const std::size_t b = text.find_first_of(" \t");
    return su::u_case(text.substr(0, std::min<std::size_t>(b == std::string::npos ? text.size() : b, 4)));
}

bool is_instruction(const std::string& word) {
    return std::find(std::begin(instructions), std::end(instructions), word) != std::end(instructions);
}

// Line i without its remark and trailing blanks, left-adjusted.
std::string shx_line(ctext_array_view lines, int i) {
    std::string s(lines.get(i));
    if (const std::size_t p = s.find('!'); p != std::string::npos) s.resize(p);
    std::replace(s.begin(), s.end(), '\t', ' ');
    return trim(adjustl(s));
}

// Line i with the lines that continue it (a line ending in " =" goes on in
// the next one); next: the line after the last one taken.  A remark (REM)
// and a title (TITL) are whole on their line, a final "=" included.
std::string logical_line(ctext_array_view lines, int i, int last, int& next) {
    std::string s = shx_line(lines, i);
    next = i + 1;
    if (const std::string w = instruction_word(s); w == "REM" || w == "TITL") return s;
    while (s.size() >= 2 && s.back() == '=' && s[s.size() - 2] == ' ' && next <= last) {
        s.pop_back();
        s = trim(s) + " " + shx_line(lines, next);
        ++next;
    }
    if (s == "=" || (s.size() >= 2 && s.back() == '=' && s[s.size() - 2] == ' ')) {
        s.pop_back();
        s = trim(s);
    }
    return s;
}

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> w;
    std::size_t p = 0;
    while (p < text.size()) {
        while (p < text.size() && text[p] == ' ') ++p;
        if (p >= text.size()) break;
        std::size_t e = text.find(' ', p);
        if (e == std::string::npos) e = text.size();
        w.push_back(text.substr(p, e - p));
        p = e;
    }
    return w;
}

// The first line of n_ini..n_end whose instruction is key; its words after
// the instruction.  0 when none.
int find_instruction(ctext_array_view lines, int n_ini, int n_end, std::string_view key, std::vector<std::string>& rest,
                     std::string* text = nullptr) {
    const int last = static_cast<int>(std::min<long>(n_end, lines.size()));
    for (int i = std::max(n_ini, 1); i <= last; ++i) {
        const std::string l = shx_line(lines, i);
        if (l.empty() || instruction_word(l) != key) continue;
        int next = 0;
        const std::string whole = logical_line(lines, i, last, next);
        rest = words_of(whole);
        rest.erase(rest.begin());
        if (text) {
            const std::size_t b = whole.find(' ');
            *text = b == std::string::npos ? std::string() : trim(adjustl(whole.substr(b)));
        }
        return i;
    }
    rest.clear();
    return 0;
}

// Every word a number (no deviations in SHELX files).
bool all_numbers(const std::vector<std::string>& w, std::size_t from, std::size_t to, std::vector<float>& v) {
    v.clear();
    for (std::size_t k = from; k < to && k < w.size(); ++k) {
        float x = 0.0f;
        if (!detail::plain_number(w[k], x)) return false;
        v.push_back(x);
    }
    return true;
}

} // namespace

// ---- instruction readers ------------------------------------------------------------------------

void read_shx_titl(ctext_array_view lines, int& n_ini, int n_end, text_out title) {
    std::vector<std::string> rest;
    std::string text;
    const int i = find_instruction(lines, n_ini, n_end, "TITL", rest, &text);
    title.assign(text);
    if (i > 0) n_ini = i;
}

void read_shx_cell(ctext_array_view lines, int& n_ini, int n_end, cell_values& cell_par, cell_values* std_par,
                   float* lambda, int* z) {
    cell_par.fill(0.0f);
    if (std_par) std_par->fill(0.0f);
    if (lambda) *lambda = 0.0f;
    if (z) *z = 0;
    std::vector<std::string> rest;
    std::vector<float> v;
    const int i = find_instruction(lines, n_ini, n_end, "CELL", rest);
    if (i == 0) return;
    if (!all_numbers(rest, 0, rest.size(), v) || v.size() != 7) {
        set_err_form(detail::at_line(i, "CELL needs the wavelength and the six cell parameters"));
        return;
    }
    n_ini = i;
    if (lambda) *lambda = v[0];
    for (int k = 1; k <= 6; ++k) cell_par(k) = v[static_cast<std::size_t>(k)];
    const int j = find_instruction(lines, n_ini, n_end, "ZERR", rest);
    if (j == 0) return;
    if (!all_numbers(rest, 0, rest.size(), v) || v.size() != 7) {
        set_err_form(detail::at_line(j, "ZERR needs Z and the six standard deviations of the cell"));
        return;
    }
    n_ini = j;
    if (z) *z = static_cast<int>(v[0]);
    if (std_par)
        for (int k = 1; k <= 6; ++k) (*std_par)(k) = v[static_cast<std::size_t>(k)];
}

void read_shx_latt(ctext_array_view lines, int& n_ini, int n_end, int& latt) {
    latt = 1;
    std::vector<std::string> rest;
    std::vector<float> v;
    const int i = find_instruction(lines, n_ini, n_end, "LATT", rest);
    if (i == 0) return;
    if (!all_numbers(rest, 0, rest.size(), v) || v.size() != 1 || v[0] != std::trunc(v[0]) || std::fabs(v[0]) < 1.0f ||
        std::fabs(v[0]) > 7.0f) {
        set_err_form(detail::at_line(i, "LATT needs one lattice type, 1 to 7 or -1 to -7"));
        return;
    }
    n_ini = i;
    latt = static_cast<int>(v[0]);
}

void read_shx_symm(ctext_array_view lines, int& n_ini, int n_end, int& n_oper, text_array_view oper_symm) {
    n_oper = 0;
    for (long k = 1; k <= oper_symm.size(); ++k) oper_symm.put(k, "");
    std::vector<std::string> rest;
    std::string text;
    for (int from = n_ini;;) {
        const int i = find_instruction(lines, from, n_end, "SYMM", rest, &text);
        if (i == 0) return;
        if (text.empty()) {
            set_err_form(detail::at_line(i, "SYMM without an operator"));
            return;
        }
        if (n_oper >= oper_symm.size()) {
            detail::list_full(i, "SYMM operators", oper_symm.size());
            return;
        }
        ++n_oper;
        oper_symm.put(n_oper, text);
        n_ini = i + 1;
        from = i + 1;
    }
}

void read_shx_cont(ctext_array_view lines, int& n_ini, int n_end, int& n_elem_atm, text_array_view elem_atm,
                   std::optional<vec_view<float>> n_elem) {
    n_elem_atm = 0;
    for (long k = 1; k <= elem_atm.size(); ++k) elem_atm.put(k, "");
    if (n_elem)
        for (long k = 1; k <= n_elem->size(); ++k) (*n_elem)(k) = 0.0f;
    // Every SFAC line: its words that are not numbers are species (the long
    // form gives one species and its scattering-factor coefficients).
    std::vector<std::string> rest;
    int last_line = 0;
    for (int from = n_ini;;) {
        const int i = find_instruction(lines, from, n_end, "SFAC", rest);
        if (i == 0) break;
        last_line = i;
        for (const std::string& w : rest) {
            float x = 0.0f;
            if (detail::plain_number(w, x)) continue;
            if (n_elem_atm >= elem_atm.size()) {
                detail::list_full(i, "SFAC species", elem_atm.size());
                return;
            }
            ++n_elem_atm;
            elem_atm.put(n_elem_atm, w);
        }
        from = i + 1;
    }
    if (last_line == 0) return;
    n_ini = last_line;
    if (!n_elem) return;
    std::vector<float> v;
    const int j = find_instruction(lines, n_ini, n_end, "UNIT", rest);
    if (j == 0) return;
    if (!all_numbers(rest, 0, rest.size(), v)) {
        set_err_form(detail::at_line(j, "UNIT holds a word that is not a number"));
        return;
    }
    if (static_cast<long>(v.size()) > n_elem->size()) {
        detail::list_full(j, "UNIT numbers", n_elem->size());
        return;
    }
    for (std::size_t k = 0; k < v.size(); ++k) (*n_elem)(static_cast<long>(k) + 1) = v[k];
    n_ini = j;
}

void read_shx_fvar(ctext_array_view lines, int& n_ini, int n_end, int& n_fvar, vec_view<float> fvar) {
    n_fvar = 1;
    for (long k = 1; k <= fvar.size(); ++k) fvar(k) = 1.0f;
    // The values of every FVAR line, in their order.
    std::vector<std::string> rest;
    std::vector<float> all, v;
    int first_line = 0;
    for (int from = n_ini;;) {
        const int i = find_instruction(lines, from, n_end, "FVAR", rest);
        if (i == 0) break;
        if (first_line == 0) first_line = i;
        if (!all_numbers(rest, 0, rest.size(), v)) {
            set_err_form(detail::at_line(i, "FVAR holds a word that is not a number"));
            return;
        }
        if (static_cast<long>(all.size() + v.size()) > fvar.size()) {
            detail::list_full(i, "free variables", fvar.size());
            return;
        }
        all.insert(all.end(), v.begin(), v.end());
        from = i + 1;
    }
    if (all.empty()) return;
    n_ini = first_line;
    n_fvar = static_cast<int>(all.size());
    for (long k = 1; k <= fvar.size(); ++k) fvar(k) = k <= n_fvar ? all[static_cast<std::size_t>(k - 1)] : 0.0f;
}

// ---- atoms --------------------------------------------------------------------------------------

namespace {

// A value in the coding of SHELX: x = 10 m + p with |p| <= 5; m = 0 the
// value itself, m = 1 p fixed, m > 1 p fv(m), m < -1 p (fv(-m) - 1).
// m = -1 would tie the value to free variable 1, the overall scale: SHELX
// gives it no meaning and cctbx refuses it, as this does.  False for such a
// value and for a free variable the file does not define.
bool shelx_value(float x, int n_fvar, cvec_view<float> fvar, float& value, int& m) {
    m = static_cast<int>(std::lround(x / 10.0f));
    const float p = x - 10.0f * static_cast<float>(m);
    if (m == 0) {
        value = x;
        return true;
    }
    if (m == 1) {
        value = p;
        return true;
    }
    if (m == -1) return false;
    const int k = std::abs(m);
    if (k > n_fvar || k > fvar.size()) return false;
    value = m > 0 ? p * fvar(k) : p * (fvar(k) - 1.0f);
    return true;
}

} // namespace

void read_shx_atom(ctext_array_view lines, int n_ini, int n_end, int n_fvar, cvec_view<float> fvar,
                   ctext_array_view elem_atm, const crystal_cell_type& cell, atom_list_type& atm_list) {
    detail::reset_atom_list(atm_list);
    const int last = static_cast<int>(std::min<long>(n_end, lines.size()));
    int n_species = 0;
    for (long k = 1; k <= elem_atm.size(); ++k)
        if (!trim(elem_atm.get(k)).empty()) n_species = static_cast<int>(k);
    std::vector<atom_type> atoms;
    // The site occupation factor of the PART instruction in force (PART n
    // sof with n not 0), coded as on an atom line: the occupancy of every
    // atom of the part, in place of the atom line's own (as SHELXL and
    // cctbx read it).  PART without one, and PART 0, restore the atoms' own
    // occupancies (11 where an atom gives none).
    float part_sof = 11.0f;
    bool part_sof_given = false;
    // The equivalent U of the last atom that is not a hydrogen (riding U).
    float parent_ueq = 0.0f;
    bool parent = false;
    // The atom of logical line i (words w), appended to atoms; else why the
    // line is no atom.
    auto atom_of = [&](int i, const std::string& l, const std::vector<std::string>& w) -> std::string {
        const std::size_t nw = w.size();
        std::vector<float> v;
        if (nw < 5 || (nw > 8 && nw != 12) || !all_numbers(w, 1, nw, v))
            return detail::at_line(i, "neither an instruction nor an atom: " + l);
        atom_type a;
        krsl_atom_typedef::init_atom_type(a);
        a.label = w[0];
        const float s = v[0];
        if (s != std::trunc(s) || s < 1.0f || s > static_cast<float>(n_species))
            return detail::at_line(i, format("(a,a,a,i0,a)", "atom ", w[0], ": its species is not one of the ", n_species,
                                             " of SFAC"));
        const std::string species = trim(elem_atm.get(static_cast<long>(s)));
        a.chem_symbol = detail::chemical_symbol(species);
        a.scatt_symbol = species;
        // The coded values: coordinates, occupancy, U values.
        std::string fault;
        auto decode = [&](float x, float& out) {
            int m = 0;
            if (shelx_value(x, n_fvar, fvar, out, m)) return true;
            if (m == -1)
                fault = detail::at_line(i, "atom " + w[0] +
                                               ": a value coded -10 + p would be tied to free variable 1, the scale");
            else
                fault = detail::at_line(i, format("(a,a,a,i0,a,i0,a)", "atom ", w[0], ": free variable ", std::abs(m),
                                                  " is not defined (FVAR gives ", n_fvar, ")"));
            return false;
        };
        for (int k = 0; k < 3; ++k) {
            float x = 0.0f;
            if (!decode(v[static_cast<std::size_t>(k) + 1], x)) return fault;
            a.x(k + 1) = x;
        }
        // The site occupation factor of the PART instruction in force, else
        // the atom's own, else 11 (fixed 1).
        if (!decode(part_sof_given ? part_sof : nw >= 6 ? v[4] : 11.0f, a.occ)) return fault;
        a.u_kind = "u_ij";
        a.thermal_kind = "isotr";
        // Deuterium is a hydrogen: no parent of a riding U.
        const bool is_h = trim(a.chem_symbol.view()) == "H" || trim(a.chem_symbol.view()) == "D";
        if (nw == 12) {
            // U11 U22 U33 U23 U13 U12 in the file.
            static constexpr int order[6] = {1, 2, 3, 6, 5, 4};
            for (int k = 0; k < 6; ++k) {
                float u = 0.0f;
                if (!decode(v[static_cast<std::size_t>(k) + 5], u)) return fault;
                a.u(order[k]) = u;
            }
            cm::adp6 u6;
            for (int k = 1; k <= 6; ++k) u6(k) = a.u(k);
            a.u_eq = cm::u_equiv(cell, u6);
            a.thermal_kind = "aniso";
        } else if (nw >= 7) {
            const float u = v[5];
            if (u < 0.0f && -u >= 0.5f && -u <= 5.0f) {
                // Riding: -u times the equivalent U of the previous atom
                // that is not a hydrogen.
                if (!parent) return detail::at_line(i, "atom " + w[0] + ": a riding U without a previous atom that is not a hydrogen");
                a.u_eq = -u * parent_ueq;
            } else if (!decode(u, a.u_eq)) {
                return fault;
            }
        }
        if (!is_h) {
            parent = true;
            parent_ueq = a.u_eq;
        }
        atoms.push_back(a);
        return {};
    };
    // SHELX reads nothing after END; a result file writes there its weights,
    // remarks and the peaks of the difference map (Q1 1 x y z sof U height),
    // which are taken as atoms while the other lines are passed over.
    bool after_end = false;
    for (int i = std::max(n_ini, 1), next = 0; i <= last; i = next) {
        const std::string l = logical_line(lines, i, last, next);
        if (l.empty()) continue;
        const std::string word = instruction_word(l);
        if (word == "END") {
            after_end = true;
            continue;
        }
        if (word == "PART" && !after_end) {
            const std::vector<std::string> w = words_of(l);
            std::vector<float> v;
            // A PART line without numbers is PART 0, the default of its part
            // number, as SHELXL reads it.
            if (w.size() > 3 || !all_numbers(w, 1, w.size(), v)) {
                set_err_form(detail::at_line(i, "PART needs its part number and an optional site occupation factor: " + l));
                return;
            }
            part_sof_given = v.size() == 2 && v[0] != 0.0f;
            part_sof = part_sof_given ? v[1] : 11.0f;
            continue;
        }
        if (is_instruction(word)) continue;
        const std::string fault = atom_of(i, l, words_of(l));
        if (fault.empty() || after_end) continue;
        set_err_form(fault);
        return;
    }
    if (atoms.empty()) return;
    krsl_atom_typedef::allocate_atom_list(static_cast<int>(atoms.size()), atm_list);
    for (std::size_t k = 0; k < atoms.size(); ++k) atm_list.atoms(static_cast<long>(k) + 1) = atoms[k];
    atm_list.natoms = static_cast<int>(atoms.size());
}

// ---- the structure ------------------------------------------------------------------------------

void readn_set_xtal_shx(ctext_array_view lines, int n_lines, crystal_cell_type& cell, space_group_type& spg,
                        atom_list_type& atm_list, std::optional<std::string_view> frame) {
    detail::reset_atom_list(atm_list);
    spg = space_group_type{};
    n_lines = static_cast<int>(std::min<long>(n_lines, lines.size()));
    int n_ini = 1;
    cell_values par, sig;
    read_shx_cell(lines, n_ini, n_lines, par, &sig);
    if (err_form) return;
    if (par(1) <= 0.0f) {
        set_err_form(" => No CELL instruction in the file");
        return;
    }
    const vec3_sp lengths{par(1), par(2), par(3)}, angles{par(4), par(5), par(6)};
    const vec3_sp slen{sig(1), sig(2), sig(3)}, sang{sig(4), sig(5), sig(6)};
    cm::init_err_crys();
    cm::set_crystal_cell(lengths, angles, cell, frame ? *frame : std::string_view("A"), &slen, &sang);
    if (cm::err_crys) {
        set_err_form(" => The cell cannot be built: " + trim(adjustl(cm::err_crys_mess.view())));
        return;
    }
    int latt = 1;
    read_shx_latt(lines, n_ini, n_lines, latt);
    if (err_form) return;
    // The SYMM operators, the inversion of a positive LATT and the centring
    // translations of |LATT|, which SHELX leaves implicit.
    krsl_text_records::fixed_array1<fstring<60>, 1, 192> ops;
    int n = 0;
    int at = n_ini;
    read_shx_symm(lines, at, n_lines, n, ops);
    if (err_form) return;
    static constexpr std::string_view centring[8][3] = {
        {}, {}, {"X+1/2,Y+1/2,Z+1/2"}, {"X+2/3,Y+1/3,Z+1/3", "X+1/3,Y+2/3,Z+2/3"},
        {"X,Y+1/2,Z+1/2", "X+1/2,Y,Z+1/2", "X+1/2,Y+1/2,Z"}, {"X,Y+1/2,Z+1/2"}, {"X+1/2,Y,Z+1/2"}, {"X+1/2,Y+1/2,Z"}};
    std::vector<std::string_view> added;
    if (latt > 0) added.push_back("-X,-Y,-Z");
    for (const std::string_view t : centring[std::abs(latt)])
        if (!t.empty()) added.push_back(t);
    for (const std::string_view t : added) {
        if (n >= 192) {
            set_err_form(" => More than 192 operators of SYMM and LATT");
            return;
        }
        ops(++n) = t;
    }
    symm::init_err_symm();
    if (n == 0) {
        symm::set_spacegroup("P 1", spg);
    } else {
        symm::set_spacegroup(" ", spg, ctext_array_view(ops), n, std::string_view("GEN"));
    }
    if (symm::err_symm || spg.multiplicity <= 0) {
        set_err_form(" => The space group cannot be built from SYMM and LATT: " + trim(adjustl(symm::err_symm_mess.view())));
        return;
    }
    krsl_text_records::fixed_array1<fstring<4>, 1, 60> species;
    int n_species = 0;
    at = 1;
    read_shx_cont(lines, at, n_lines, n_species, species);
    if (err_form) return;
    krsl_text_records::fixed_array1<float, 1, 100> fvar;
    int n_fvar = 1;
    at = 1;
    read_shx_fvar(lines, at, n_lines, n_fvar, fvar);
    if (err_form) return;
    read_shx_atom(lines, 1, n_lines, n_fvar, fvar, species, cell, atm_list);
    if (err_form) return;
    for (int k = 1; k <= atm_list.natoms; ++k) {
        atom_type& a = atm_list.atoms(k);
        a.mult = symm::get_multip_pos_crys(vec3_sp{a.x(1), a.x(2), a.x(3)}, spg);
        a.biso = a.u_eq * cm::eight_pi2;
        if (trim(a.thermal_kind.view()) == "aniso") detail::aniso_to_betas(a, cell);
    }
}

// Instructions are matched on their first four characters; a remark on REM.
bool shelx_reserved_word(std::string_view word) {
    const std::string u = su::u_case(word);
    return u.rfind("REM", 0) == 0 || is_instruction(u);
}

} // namespace krsl_io_formats
