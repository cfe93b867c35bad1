// The listing of the group of k: the operators brought into standard form
// (translations in [0, 1), the representation matrices multiplied by the
// phase factor of the lattice translation taken off, exp(2 pi i k.T)), the
// symbols of every operator (Jones-faithful, international and Seitz), the
// matrices numerically and in symbolic form with named phase factors, and
// the determinants and characters that the site analysis reads.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "dravik/Dravik.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "math/KRSL_Math_3D.h"
#include "math/KRSL_Math_General.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "karep/karmod.h"

namespace mod_dravik {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace mg = krsl_math_general;
namespace m3d = krsl_math_3d;
namespace symm = krsl_crystallographic_symmetry;
namespace sv = symmetry_var;
namespace kp = karep_proc;

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;
// Used for differences of phases in turns, and also as the limit below which an imaginary part or
// a component of k counts as zero.
constexpr float phase_tol = 0.001f;
// Letters of the phase symbols (no i, j or l); after the twentieth entry the
// same letters in upper case.
constexpr std::string_view phase_letters = "abcdefghkmnopqrstuvwABCDEFGHKMNOPQRSTUVW";

// The symbols of the operators, kept for the symbolic tables.
std::vector<std::string> int_symbols, seitz_symbols;

// The first phase-symbol entry within the phase tolerance of p, or -1.
int phase_entry(float p) {
    // The first match wins, so the order in which name_phase stored the entries matters. A -1
    // tells name_phase to make a new symbol and symbolic_element to write blanks in its place.
    for (std::size_t m = 0; m < phase_symbols.size(); ++m)
        if (std::fabs(phase_symbols[m].phase - p) <= phase_tol) return static_cast<int>(m);
    return -1;
}

// A complex phase not yet named gets the next symbol: " i" and "-i" for a
// quarter and three quarters of a turn; a phase half a turn from an earlier
// one the letter of that one with the opposite sign.
void name_phase(float p) {
    if (phase_entry(p) >= 0) return;
    // The letter follows the position in the list, not the number of letters already used. Phases
    // 0.125, 0.25, 0.625 and 0.375 met in this order get " a", " i", "-a" and " d"; b and c are
    // passed over. Positions beyond the letters get " #".
    const std::size_t m = phase_symbols.size() + 1;
    phase_symbol_type e;
    e.phase = p;
    if (m <= phase_letters.size())
        e.symbol = " " + std::string(1, phase_letters[m - 1]);
    else
        e.symbol = " #";
    if (std::fabs(p - 0.25f) <= phase_tol) e.symbol = " i";
    if (std::fabs(p - 0.75f) <= phase_tol) e.symbol = "-i";
    // This loop comes last and so overrides the letter and the i chosen above. For 0.25 and 0.75
    // both ways agree: whichever comes second takes the i of the first with the other sign.
    for (const auto& earlier : phase_symbols)
        if (std::fabs(std::fabs(earlier.phase - p) - 0.5f) <= phase_tol) {
            const char sign = earlier.symbol.view()[0] == '-' ? ' ' : '-';
            e.symbol = std::string(1, sign) + std::string(1, earlier.symbol.view()[1]);
            break;
        }
    // Once the list has max_phase_symbols entries a further phase is dropped without a message,
    // and phase_entry will not find it later.
    if (phase_symbols.size() < static_cast<std::size_t>(max_phase_symbols)) phase_symbols.push_back(e);
}

std::string packed(std::string_view s) { return ktr::trim(su::pack_string(s)); }

// The numeric text of one element of a representation matrix.
std::string element_text(float re, float im) {
    // Integer parts are written without decimals, other parts in F8.4, and a negligible real part
    // is left out beside an imaginary one. A text that does not begin with a negative real part is
    // mostly given a leading blank, so that it lines up with texts that begin with a minus sign.
    std::string t;
    const bool re_int = mg::zbelongn(re);
    const bool re_zero = mg::negligibler(re);
    const int iim = static_cast<int>(std::lround(im));
    // Beside an integer real part, an imaginary part that is no integer
    // (0.7071) is written out, not rounded to i.
    const bool im_int = mg::zbelongn(im);
    // The real case is settled first, so the branches below deal with an imaginary part that is
    // positive or negative beyond the tolerance.
    if (mg::negligibler(im)) {
        t = re_int ? ktr::format("(a,i4)", "    ", static_cast<int>(std::lround(re))) : ktr::format("(f8.4)", re);
        t = packed(t);
        if (re >= 0.0f || re_zero) t = " " + t;
        return t;
    }
    // A positive number is written without a sign, so a "+" has to be put after the real part
    // here. For a negative imaginary part the minus sign of the number itself separates the two.
    // Values of 1 and -1 are written as i and -i without the digit.
    if (im > 0.0f) {
        if (re_int) {
            if (!re_zero) t = ktr::format("(i4,a)", static_cast<int>(std::lround(re)), "+");
            t += !im_int ? ktr::format("(f8.4,a)", im, "i") : iim == 1 ? std::string(" i") : ktr::format("(i4,a)", iim, "i");
        } else {
            t = ktr::format("(f8.4,a)", re, "+") + ktr::format("(f8.4,a)", im, "i");
        }
        t = packed(t);
        if (re >= 0.0f || re_zero) t = " " + t;
        return t;
    }
    if (re_int) {
        if (!re_zero) t = ktr::format("(i4)", static_cast<int>(std::lround(re)));
        t += !im_int ? ktr::format("(f8.4,a)", im, "i") : iim == -1 ? std::string("-i") : ktr::format("(i4,a)", iim, "i");
    } else {
        t = ktr::format("(f8.4,a)", re, " ") + ktr::format("(f8.4,a)", im, "i");
    }
    t = packed(t);
    if (re > 0.0f && !re_zero) t = " " + t;
    return t;
}

// The value of an element: modulus and phase (turns) to real and imaginary parts.
void element_value(float modulus, float p, float& re, float& im) {
    // repr holds the modulus and repi the phase as a fraction of a turn, so modulus 1 with phase
    // 0.25 gives (0,1). The angle is computed in double before the result is narrowed to float.
    const double a = two_pi * static_cast<double>(p);
    re = static_cast<float>(static_cast<double>(modulus) * std::cos(a));
    im = static_cast<float>(static_cast<double>(modulus) * std::sin(a));
}

void write_heading() {
    const int u = listing_unit;
    const int n = kp::ngk;
    ktr::write_line(u, "");
    ktr::write_line(u, " ---------------------------------------------------------- ");
    // The extended little group is tested before the full representations, so if both flags are
    // set the heading is the one for G_(k,-k).
    if (kp::extended_little_group) {
        ktr::write_fmt(u, "(a,i4)", " => Number of elements of G_(k,-k): ", n);
        ktr::write_fmt(u, "(a,i4)", " => Number of physically irreducible representations of G_(k,-k): ", kp::nreps);
    } else if (kp::full_irreps) {
        ktr::write_fmt(u, "(a,i4)", " => Number of elements of G: ", n);
        ktr::write_fmt(u, "(a,i4)", " => Number of full physically irreducible representations of G: ", kp::nreps);
    } else {
        ktr::write_fmt(u, "(a,i4)", " => Number of elements of G_k: ", n);
        ktr::write_fmt(u, "(a,i4)", " => Number of irreducible representations of G_k: ", kp::nreps);
    }
    std::string dims = " => Dimensions of Ir(reps): ";
    for (int nu = 1; nu <= kp::nreps; ++nu) dims += ktr::format("(i3)", kp::idim(nu));
    ktr::write_line(u, dims);
    // In the short listing these remarks are left out here and write_symbolic_tables gives them
    // instead.
    if (sv::long_output) {
        write_lines(u, {"", " => Symmetry elements of G_k and irreps:",
                        "    Symmetry elements reduced to the standard form (positive translations < 1) ",
                        "    The matrices of IRreps have been multiplied by the appropriate phase factor", ""});
    }
}

// Operator g in standard form, its symbols, and its matrices with the phase corrected.
void standard_operator(int g) {
    const int u = listing_unit;
    // The operator is changed in place: t and repi are overwritten and ph receives the correction.
    // What runs afterwards, the symbolic tables and the characters, therefore works on the
    // standard form.
    m3d::vec3_i tr_units{0, 0, 0};
    m3d::vec3_sp tg;
    m3d::mat3_i rg;
    for (int i = 1; i <= 3; ++i) {
        // Into [0, 1): the lattice translation added is -floor(t) along the axis.
        const float t0 = kp::t(i, g);
        // For t = -0.25 the floor is -1, so c = 0.75 and one lattice translation is added; for t =
        // 1.5 the floor is 1, so c = 0.5 and tr_units is -1.
        const float whole = std::floor(t0);
        float c = t0 - whole;
        tr_units(i) = -static_cast<int>(whole);
        // With t = -1e-9 the floor is -1, but -1e-9 + 1 is exactly 1 in float. The translation
        // becomes 0 and the unit counted above is taken back, so that the phase below does not
        // include a shift that was not made.
        if (c >= 1.0f) {  // a translation just below an integer, rounded up
            c = 0.0f;
            --tr_units(i);
        }
        kp::t(i, g) = c;
        tg(i) = c;
        for (int j = 1; j <= 3; ++j) rg(i, j) = kp::ir(i, j, g);
    }
    // The phase is the scalar product of the added lattice translation and k, in turns. One unit
    // along the first axis with k = (0.5,0,0) gives 0.5; a translation already in [0, 1) gives 0.
    kp::ph(g) = static_cast<float>(tr_units(1)) * sv::vk(1) + static_cast<float>(tr_units(2)) * sv::vk(2) +
                static_cast<float>(tr_units(3)) * sv::vk(3);
    // The order matters: seitz_symb reads the symbol text written here and the element text from
    // get_symkov. Both need rg and tg filled with the reduced operator.
    symm::get_symsymbi(rg, tg, sv::symm_symb(g));
    fstring<80> kov;
    symm::get_symkov(rg, kov);
    fstring<15> seitz;
    fstring<40> int_symbol;
    seitz_symb(sv::symm_symb(g).view(), seitz, kov.view(), int_symbol);
    // Kept for the column headings of write_symbolic_tables. The vectors must already have one
    // slot per operator, which write_irreps provides before its loop.
    int_symbols[static_cast<std::size_t>(g - 1)] = int_symbol.str();
    seitz_symbols[static_cast<std::size_t>(g - 1)] = seitz.trimmed();
    if (sv::long_output) {
        const fstring<45> kov_text = kov.trimmed() + "  Int. symbol: ";
        ktr::write_fmt(u, "(a,a10,a,a25,3a)", " -> ", kp::names(g), ":  ", sv::symm_symb(g), ": ", kov_text,
                       int_symbol.trimmed());
        // k.T of a k of some tens of cells reaches -100 or less, which F8.4
        // writes as asterisks: such a phase keeps its eight columns with
        // fewer decimals (-101.500); the others are written in F8.4.
        ktr::write_line(u, "    Phase factor for correcting input data:" + ktr::fixed_field(kp::ph(g), 8, 4));
    }
    for (int nu = 1; nu <= kp::nreps; ++nu) {
        const int d = kp::idim(nu);
        if (sv::long_output)
            ktr::write_fmt(u, "(a,i2,a)", "    Matrix of IRrep(", nu, "):  " + kp::iso_names(nu).trimmed());
        for (int i = 1; i <= d; ++i) {
            std::string row(20, ' ');
            for (int j = 1; j <= d; ++j) {
                // The corrected phase is brought back to one turn, which name_phase and
                // phase_entry need because they compare plain differences. A phase of 0.75 with a
                // factor of 0.5 gives 11.25 and then 0.25.
                float p = kp::repi(i, j, nu, g) + 10.0f + kp::ph(g);
                p = p - std::floor(p);
                kp::repi(i, j, nu, g) = p;
                float re = 0.0f, im = 0.0f;
                element_value(kp::repr(i, j, nu, g), p, re, im);
                // Naming happens even in the short listing, because the symbolic tables use the
                // names. The letters depend on the order in which operators, representations and
                // elements are met here.
                if (std::fabs(im) > phase_tol) name_phase(p);
                row += " " + ktr::trim(element_text(re, im)) + " ";
            }
            if (sv::long_output) ktr::write_line(u, row);
        }
    }
}

// A line of dashes of the given length in records of at most 200 characters.
void write_dashes(int length) {
    // A length of 450 gives records of 200, 200 and 50 dashes; a length of 0 or less writes
    // nothing.
    for (int done = 0; done < length; done += 200)
        ktr::write_line(listing_unit, std::string(static_cast<std::size_t>(std::min(200, length - done)), '-'));
}

// The text of one element in the symbolic table.
std::string symbolic_element(float modulus, float p, int m) {
    float re = 0.0f, im = 0.0f;
    element_value(modulus, p, re, im);
    // A real element is written as a number, an integer right-aligned in m columns. Phases 0 and
    // 0.5 end here and so need no symbol.
    if (mg::negligibler(im)) {
        if (mg::zbelongn(re)) return ktr::adjustr(ktr::padded(ktr::format("(i0)", static_cast<int>(std::lround(re))),
                                                               static_cast<std::size_t>(m)));
        return ktr::format("(f6.3)", re);
    }
    const int e = phase_entry(p);
    const std::string symbol = e >= 0 ? phase_symbols[static_cast<std::size_t>(e)].symbol.str() : std::string("  ");
    // For modulus 1 the symbol alone is enough, right-aligned in m columns like the integers.
    // Modulus 0.5 with phase 0.25 gives " 0.5: i". A phase without an entry shows as blanks.
    if (mg::zbelongn(modulus)) {
        std::string s = ktr::trim(symbol);
        if (static_cast<int>(s.size()) < m) s = std::string(static_cast<std::size_t>(m) - s.size(), ' ') + s;
        return s;
    }
    return ktr::format("(f4.1,a,a)", modulus, ":", symbol);
}

// The fraction text of a phase of the list: a simple fraction, or a
// fraction of a component of k, or such a fraction plus a simple fraction.
std::string phase_fraction(float p) {
    // The lambda reports success when the text has no decimal point, taking a text with a point as
    // a value for which no fraction was found. f is rewritten by each attempt, so its contents
    // count only after a success.
    auto fraction = [](float v, std::string& text) {
        fstring<20> f;
        su::get_fraction_2dig(v, f);
        text = f.trimmed();
        return text.find('.') == std::string::npos;
    };
    std::string f;
    if (fraction(p, f)) {
        if (!f.empty() && f[0] == '+') f[0] = ' ';
        return f;
    }
    static constexpr const char* comp[3] = {"kx", "ky", "kz"};
    // Tried after the simple fraction has failed: p may be a fraction of one component of k. A
    // quotient p/kx of 0.5 is shown as one half followed by ".kx". Components within the tolerance
    // of zero are skipped, as they cannot be divided by.
    for (int c = 1; c <= 3; ++c) {
        if (std::fabs(sv::vk(c)) <= phase_tol) continue;
        if (fraction(p / sv::vk(c), f)) {
            f += std::string(".") + comp[c - 1];
            if (f[0] == '+') f[0] = ' ';
            return f;
        }
    }
    // The last attempt takes off a tabulated fraction first, so p = kx/2 + 1/4 can be recognised
    // once 1/4 is subtracted. The first pair of component and fraction that works is used; an
    // empty result makes the caller leave the fraction out.
    for (int c = 1; c <= 3; ++c) {
        if (std::fabs(sv::vk(c)) <= phase_tol) continue;
        for (int q = 1; q <= n_frac; ++q)
            if (fraction((p - frac(q)) / sv::vk(c), f)) {
                f += std::string(".") + comp[c - 1] + "+" + frs(q).trimmed();
                if (f[0] == '+') f[0] = ' ';
                return f;
            }
    }
    return {};
}

void write_symbolic_tables() {
    const int u = listing_unit;
    const int n = kp::ngk;
    // A single representation of dimension 6 or more skips the tables for all of them, and the
    // list of phase factors at the end too. The characters are still computed, since write_irreps
    // calls that step separately.
    for (int nu = 1; nu <= kp::nreps; ++nu)
        if (kp::idim(nu) >= 6) {
            ktr::write_line(u, "    Writing of Irreps matrices in symbolic form skiped: Dimensions equal or higher than 6");
            return;
        }
    const std::string equals = "    =============================================================================";
    write_lines(u, {"", "", equals, "    Writing of Irreps matrices in symbolic form:  Module:Phase (fractions of 2pi)",
                    "    Numeric values of symbols a,b,c,d, ... are given at the end of the table     ", equals, "   ",
                    "   In this section the translations associated to Seitz symbols are simplified as"});
    ktr::write_fmt(u, "(6x,11(a3,2x))", frs);
    ktr::write_fmt(u, "(6x,11(a3,2x))", trs);
    write_lines(u, {"   ", "   The rotational part of Seitz symbols contains information about the orientation as ",
                    "   defined in Kovalev. The international symbols may be truncated (for format reasons) in",
                    "   the table below. The complete international symbols can be found in the previous list."});
    if (!sv::long_output) {
        ktr::write_line(u, "   Symmetry elements are reduced to the standard form (positive translations < 1) ");
        ktr::write_line(u, "   The matrices of IRreps have been multiplied by the appropriate phase factor");
        ktr::write_line(u, "");
    }
    write_dashes((n + 1) * 25);
    ktr::write_line(u, "  Ireps                 Symmetry operators ->");
    std::string ints = "    v                  ", seitzs = "    v     ", symms = "    v      ";
    for (int g = 1; g <= n; ++g) {
        // The headings have 26 columns per operator, to match the width of the matrix columns
        // below. The international symbol is left-aligned and the Seitz symbol right-aligned.
        ints += ktr::padded(int_symbols[static_cast<std::size_t>(g - 1)], 26);
        seitzs += ktr::adjustr(ktr::padded(seitz_symbols[static_cast<std::size_t>(g - 1)], 26));
        symms += ktr::format("(a,i2,a)", "           Symm(", g, ")       ");
    }
    ktr::write_line(u, ints);
    ktr::write_line(u, seitzs);
    ktr::write_line(u, symms);
    write_dashes((n + 1) * 25);

    for (int nu = 1; nu <= kp::nreps; ++nu) {
        ktr::write_fmt(u, "(/)");
        const int d = kp::idim(nu);
        // The row of one operator is shared by its d elements, with w + 1 columns for each and two
        // blanks after them. For d = 1, 2 and 3 w is 23, 11 and 7, and the total is 26 columns
        // each time. d must be at least 1 for the division; values of 6 or more were turned away
        // above.
        const int w = 23 / d;
        const int m = w / 2 + 1;
        for (int i = 1; i <= d; ++i) {
            std::string row;
            for (int g = 1; g <= n; ++g) {
                for (int j = 1; j <= d; ++j) {
                    const std::string e = symbolic_element(kp::repr(i, j, nu, g), kp::repi(i, j, nu, g), m);
                    // A text too long for its column is kept whole rather than cut, so the columns
                    // after it in that row move to the right.
                    row += e.size() < static_cast<std::size_t>(w + 1) ? ktr::padded(e, static_cast<std::size_t>(w + 1)) : e;
                }
                row += "  ";
            }
            row = ktr::trim(row);
            // Only the first row of a matrix carries the label. Both forms of the label take 13
            // columns (9 + 2 + 2, or 2 + 11), the same as the indent of the further rows.
            if (i > 1)
                ktr::write_line(u, std::string(13, ' ') + row);
            else if (kp::iso_names(nu).blank())
                ktr::write_fmt(u, "(a,i2,a,a)", "   IRrep(", nu, "):", row);
            else
                ktr::write_fmt(u, "(i2,a,a)", nu, ktr::padded(" " + kp::iso_names(nu).str(), 11), row);
        }
    }

    const std::string dashes = " --------------------------------------------------------------";
    write_lines(u, {" ", " ", dashes, " List of constants and phase factors defined in the above table", dashes, " "});
    ktr::write_line(u, " The propagation vector is k=(" + k_text(sv::vk) + ")");
    // The list was filled by standard_operator, so it is complete only after the loop over the
    // operators. The number, the cosine and sine and, when one is found, the fraction are given
    // for each symbol.
    for (const auto& e : phase_symbols) {
        const float p = e.phase;
        const std::string head = "  Phase factor: " + e.symbol.str() + " = exp{2.pi.i.";
        const double a = two_pi * static_cast<double>(p);
        const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
        const std::string f = phase_fraction(p);
        if (!f.empty())
            ktr::write_fmt(u, "(a,f8.5,a,2(f8.5,a),a)", head, p, "} = (", c, ",", s,
                           ")     Exponent(fraction 2pi) = ", f);
        else
            ktr::write_fmt(u, "(a,f8.5,a,2(f8.5,a))", head, p, "} = (", c, ",", s, ")  ");
    }
}

// Determinants of the rotations and characters of the representations.
void determinants_and_characters() {
    for (int g = 1; g <= kp::ngk; ++g) {
        m3d::mat3_i rg;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) rg(i, j) = kp::ir(i, j, g);
        sv::idet(g) = m3d::determ_a_i(rg);
        for (int nu = 1; nu <= kp::nreps; ++nu) {
            // The character is the sum of the diagonal elements, turned from modulus and phase
            // into real and imaginary parts. Two elements of modulus 1 with phases 0 and 0.5 give
            // 1 - 1 = 0. The phases must already be corrected by standard_operator; decomp reads
            // the results from chr and chi.
            double re = 0.0, im = 0.0;
            for (int i = 1; i <= kp::idim(nu); ++i) {
                const double a = two_pi * static_cast<double>(kp::repi(i, i, nu, g));
                re += static_cast<double>(kp::repr(i, i, nu, g)) * std::cos(a);
                im += static_cast<double>(kp::repr(i, i, nu, g)) * std::sin(a);
            }
            kp::chr(nu, g) = static_cast<float>(re);
            kp::chi(nu, g) = static_cast<float>(im);
        }
    }
}

} // namespace

std::string k_text(const krsl_math_3d::vec3_sp& k) {
    return ktr::fixed_field(k(1), 8, 5) + "," + ktr::fixed_field(k(2), 8, 5) + "," + ktr::fixed_field(k(3), 8, 5);
}

void seitz_symb(std::string_view symbol, ktr::text_out seitz, std::optional<std::string_view> element_text,
                ktr::text_out int_symbol) {
    fstring<40> isym;
    symm::symmetry_symbol_xyz(symbol, isym);
    const std::string is = ktr::adjustl(isym.view());
    int_symbol.assign(is);
    // Both forms take three columns: a symbol with a leading minus gives its first three
    // characters, another one a blank and its first two.
    const std::string rot = !is.empty() && is[0] == '-' ? ktr::padded(is, 3) : " " + ktr::padded(is, 2);
    std::string fields[3] = {" 0", " 0", " 0"};
    const std::string sym(symbol);
    std::size_t start = 0;
    // The text is cut at its first two commas. If a comma is missing, the part runs to the end and
    // the following parts are empty, so their fields stay " 0".
    for (int c = 0; c < 3; ++c) {
        std::size_t end = c < 2 ? sym.find(',', start) : std::string::npos;
        if (end == std::string::npos) end = sym.size();
        const std::string part = sym.substr(start, end - start);
        start = std::min(end + 1, sym.size());
        const std::size_t slash = part.find('/');
        // A fraction needs at least one character on either side of the slash; a component without
        // a translation, such as "-x", keeps " 0".
        if (slash == std::string::npos || slash < 1 || slash + 1 >= part.size()) continue;
        // A denominator of two digits (1/24) is none of the simple fractions.
        if (slash + 2 < part.size() && std::isdigit(static_cast<unsigned char>(part[slash + 2]))) continue;
        // The sign stands two places before the slash. In "y+1/2" the slash is at index 3, so the
        // sign is at 1 and fr is "1/2"; in "1/2+x" there is nothing before the digit and plus is
        // assumed. A fraction not found in frs leaves the field at " 0".
        const char sign = slash >= 2 ? part[slash - 2] : '+';
        const std::string fr = part.substr(slash - 1, 3);
        for (int q = 1; q <= n_frac; ++q)
            if (fr == frs(q).view()) fields[c] = std::string(1, sign == '-' ? '-' : ' ') + trs(q).str();
        if (c == 2) break;
    }
    std::string s = "{" + rot + "|" + fields[0] + fields[1] + fields[2] + "}";
    // With an element text the rotational part is replaced and the translations after the bar are
    // kept. The text is cut at "->" and its brackets and first two commas are changed: "a(1,2)->b"
    // is "a_1 2 " before packing.
    if (element_text) {
        s = packed(s);
        std::string e(*element_text);
        if (const std::size_t arrow = e.find("->"); arrow != std::string::npos) e.resize(arrow);
        e = ktr::adjustl(e);
        std::replace(e.begin(), e.end(), '(', '_');
        std::replace(e.begin(), e.end(), ')', ' ');
        for (int k = 0; k < 2; ++k)
            if (const std::size_t comma = e.find(','); comma != std::string::npos) e[comma] = ' ';
        const std::size_t bar = s.find('|');
        s = "{" + packed(e) + s.substr(bar);
    }
    seitz.assign(s);
}

void write_irreps() {
    // The tables kept between calls are reset first, so a second call starts again with the first
    // phase letter and symbols for the present operators. The loop must come before the tables,
    // which read the symbols and phase names, and before the characters, which read the corrected
    // phases.
    const int n = kp::ngk;
    int_symbols.assign(static_cast<std::size_t>(std::max(n, 0)), std::string());
    seitz_symbols.assign(static_cast<std::size_t>(std::max(n, 0)), std::string());
    phase_symbols.clear();
    write_heading();
    for (int g = 1; g <= n; ++g) standard_operator(g);
    write_symbolic_tables();
    determinants_and_characters();
}

} // namespace mod_dravik
