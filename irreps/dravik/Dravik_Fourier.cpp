// Symbolic expressions of the Fourier coefficients of the atoms of a site:
// Sk(j) = sum_n C(n) BsV(n, j), each coefficient C(n) named by a letter,
// the non-integer numbers by named real constants; a real constant common to
// all terms is factored out, and a complex factor r + i r' common to the real
// and imaginary parts is shown as exp{2.pi.i.phi}. All texts grow with their
// terms (no fixed lengths, no limit on the number of terms).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dravik/Dravik.h"
#include "math/KRSL_Math_General.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "karep/karmod.h"

namespace mod_dravik {

namespace ktr = krsl_text_records;
namespace mg = krsl_math_general;
namespace su = krsl_string_utilities;
namespace sv = symmetry_var;

namespace {

constexpr double two_pi = 6.283185307179586;

std::string packed(std::string_view s) { return ktr::trim(su::pack_string(s)); }

// Characters first..last (1-based, inclusive) of s; empty for an empty or
// invalid range.
std::string chars(const std::string& s, long first, long last) {
    // A range that does not fit the text gives an empty string instead of an exception from
    // substr. fourier_expression relies on this: it steps back up to 7 characters from a position
    // it has found, which may lead before the first character.
    if (first < 1 || last < first || last > static_cast<long>(s.size())) return {};
    return s.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
}

// Position (1-based) of the first occurrence of what, 0 when none.
long index_of(const std::string& s, std::string_view what) {
    // find counts from 0 and reports npos, while the callers do their arithmetic on 1-based
    // positions and test for 0, so the shift is made here once.
    const std::size_t p = s.find(what);
    return p == std::string::npos ? 0 : static_cast<long>(p) + 1;
}

// The terms of a component cut at its signs (a term runs from its sign to
// the next one; the beginning of a component without a leading sign starts
// the first term).
std::vector<std::string> terms_of(const std::string& component) {
    // The positions from plus_minus_sep are 1-based in the trimmed text, so the same trim is
    // applied before cutting. "2u-v" has its one sign at 3 and gives "2u" and "-v". A component
    // without a sign gives an empty list, and common_fact then examines that component as a whole.
    int n = 0;
    std::vector<int> pos;
    plus_minus_sep(component, n, pos);
    std::vector<std::string> terms;
    if (n == 0) return terms;
    const std::string t = ktr::trim(component);
    if (pos[0] > 1) terms.push_back(t.substr(0, static_cast<std::size_t>(pos[0] - 1)));
    for (int i = 0; i < n; ++i) {
        const std::size_t from = static_cast<std::size_t>(pos[static_cast<std::size_t>(i)] - 1);
        const std::size_t to = i + 1 < n ? static_cast<std::size_t>(pos[static_cast<std::size_t>(i + 1)] - 1) : t.size();
        terms.push_back(t.substr(from, to - from));
    }
    return terms;
}

// Changes the sign of each comma-separated part: a leading "-" is removed,
// a "-" is put before a part that does not begin with "0".
std::string sign_changed(const std::string& s) {
    // The parts are split at the commas, changed one by one and joined again in the same order, so
    // the result can be compared directly with another vector text. "u,-v,0" becomes "-u,v,0"; the
    // zero keeps its form because "-0" would not match the "0" that components writes.
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = s.find(',', from);
        parts.push_back(s.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    std::string r;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string p = packed(parts[i]);
        if (!p.empty() && p[0] == '-') p.erase(0, 1);
        else if (p.empty() || p[0] != '0') p = "-" + p;
        r += (i ? "," : "") + p;
    }
    return r;
}

// The value of the real constant called name, 0 when none is.
float constant_value(const basis_set_type& b, const std::string& name) {
    // The position of a value in real_constants fixes its name, numer(k + 1) for index k. The
    // search stops after 50 entries or at the end of the constants, whichever comes first. An
    // empty name, as chars returns for an invalid range, normally matches nothing and yields 0.
    for (std::size_t k = 0; k < b.real_constants.size() && k < 50; ++k)
        if (numer(static_cast<long>(k) + 1).view() == name) return b.real_constants[k];
    return 0.0f;
}

// The three components of Sk(j) from the real or the imaginary parts;
// false when no component received a term.
bool components(const basis_set_type& b, int j, bool imaginary, std::array<std::string, 3>& symb) {
    // The texts are built by appending one signed term per basis function, so the order of the
    // terms is the order of n. The previous contents of symb are dropped first, which lets
    // fourier_expression reuse one array for the real and then the imaginary parts.
    symb = {};
    for (int n = 1; n <= b.count(); ++n) {
        float v[3];
        for (int c = 1; c <= 3; ++c) {
            const auto z = b.at(n, j, c);
            v[c - 1] = imaginary ? z.imag() : z.real();
        }
        const std::string letter = coef(n).str();
        // When the three values are integers no named constant is needed. With the letter u,
        // (1,-2,0) appends "+u", "-2u" and nothing: a factor of 1 is left out and a zero adds no
        // term.
        if (mg::zbelongv({v[0], v[1], v[2]})) {
            for (int c = 0; c < 3; ++c) {
                const long iv = std::lround(v[c]);
                if (iv == 0) continue;
                symb[static_cast<std::size_t>(c)] += (iv < 0 ? "-" : "+") +
                                                     (std::labs(iv) == 1 ? std::string() : std::to_string(std::labs(iv))) +
                                                     letter;
            }
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            // In a vector with some non-integer value the components are treated singly, and one
            // of magnitude 0.001 or less counts as zero. An integer among them is still written as
            // a plain number.
            if (std::abs(v[c]) <= 0.001f) continue;
            std::string term = v[c] > 0.0f ? "+" : "-";
            if (mg::zbelongn(v[c])) {
                const long iv = std::labs(std::lround(v[c]));
                if (iv != 1) term += std::to_string(iv);
            } else {
                // The sign is already in term, so only the magnitude is looked up, and the first
                // constant within 0.001 gives the name. The dot put after the name marks it as a
                // factor: common_fact and phase_fact find the constants by that dot.
                for (std::size_t k = 0; k < b.real_constants.size(); ++k)
                    if (std::abs(std::abs(v[c]) - b.real_constants[k]) < 0.001f) {
                        term += numer(static_cast<long>(k) + 1).str() + ".";
                        break;
                    }
            }
            symb[static_cast<std::size_t>(c)] += term + letter;
        }
    }
    bool any = false;
    for (auto& s : symb) {
        // A leading plus is blanked, not erased, so "+u-2v" becomes " u-2v". This also means that
        // a first positive term carries no sign, which is why terms_of has to handle text before
        // the first sign.
        if (!s.empty() && s[0] == '+') s[0] = ' ';
        any = any || !ktr::trim(s).empty();
    }
    // The zeros are filled in only if some component has a term. Otherwise the texts stay empty
    // and the caller decides: it writes (0,0,0) for the real part and leaves the imaginary part
    // out.
    if (any)
        for (auto& s : symb)
            if (ktr::trim(s).empty()) s = "0";
    return any;
}

} // namespace

void rep_char(std::string_view text, std::string_view sub, int& n, std::vector<int>* pos) {
    if (pos) pos->clear();
    n = 0;
    const std::string s = ktr::trim(text), t = ktr::trim(sub);
    if (t.empty() || t.size() > s.size()) return;
    // The start moves on by one character after a match, so overlapping occurrences are counted
    // too. The positions are 1-based in the trimmed text, and pos may be null when just the number
    // is wanted.
    for (std::size_t i = 0; i + t.size() <= s.size(); ++i)
        if (s.compare(i, t.size(), t) == 0) {
            ++n;
            if (pos) pos->push_back(static_cast<int>(i) + 1);
        }
}

void plus_minus_sep(std::string_view text, int& n, std::vector<int>& pos) {
    pos.clear();
    n = 0;
    const std::string s = ktr::trim(text);
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == '+' || s[i] == '-') {
            ++n;
            pos.push_back(static_cast<int>(i) + 1);
        }
}

void common_fact(std::array<std::string, 3>& fac, std::string& fact) {
    // The full vector is put together first, so each early return below leaves a usable result and
    // the components unchanged.
    fact = "(" + ktr::trim(fac[0]) + "," + ktr::trim(fac[1]) + "," + ktr::trim(fac[2]) + ")";
    const long p = index_of(fact, ".");
    // The two characters before the first dot are taken as the name of the candidate constant. No
    // dot (position 0) means that there is no named constant to factor out.
    if (p < 3) return;
    const std::string ch = chars(fact, p - 2, p - 1);
    for (const auto& component : fac) {
        const std::vector<std::string> terms = terms_of(component);
        // A component without a sign is one single term, or "0". The zero does not prevent the
        // factoring, since it has no term that would need the constant.
        if (terms.empty()) {
            const std::string c = packed(component);
            if (c.find(ch) == std::string::npos && c != "0") return;
            continue;
        }
        for (const auto& term : terms)
            if (term.find(ch) == std::string::npos) return;
    }
    // Reached when the constant occurs in each term. With ch = "r0" the components "r0.u", "-r0.v"
    // and "0" become "u", "-v" and "0", and fact becomes "r0.(u,-v,0)". The erased length is one
    // more than the name, to take its dot along.
    for (auto& component : fac) {
        std::string c = ktr::trim(component);
        int n = 0;
        std::vector<int> pos;
        rep_char(c, ch, n, &pos);
        // From the last occurrence to the first, so earlier positions hold.
        for (int i = n - 1; i >= 0; --i)
            c.erase(static_cast<std::size_t>(pos[static_cast<std::size_t>(i)] - 1), ch.size() + 1);
        component = packed(c);
    }
    fact = ch + ".(" + ktr::trim(fac[0]) + "," + ktr::trim(fac[1]) + "," + ktr::trim(fac[2]) + ")";
}

void phase_fact(const std::string& fa, const std::string& fb, std::string& fc) {
    // The joined text is the result when no common vector is found, so the returns below need no
    // further work. A merge needs a dot in both halves; one dot or none ends the attempt.
    fc = ktr::trim(fa) + ktr::trim(fb);
    const long L = static_cast<long>(fc.size());
    const std::size_t first_dot = fc.find('.'), last_dot = fc.rfind('.');
    if (first_dot == std::string::npos || first_dot == last_dot) return;
    const long i1 = static_cast<long>(first_dot) + 1, i2 = static_cast<long>(last_dot) + 1;
    // The first "i" is taken as the imaginary unit, so the heading and the real part must not
    // contain that letter. In "Sk(1):r0.(u,v,0)+ir1.(u,v,0)" the dots are at 9 and 21, i at 18 and
    // the length is 28, hence s1 is 11 to 15 and s2 is 23 to 27, both "u,v,0".
    const long k = index_of(fc, "i");
    if (k == 0 || k - 3 < i1 + 2 || L - 1 < i2 + 2) return;
    const std::string s1 = chars(fc, i1 + 2, k - 3), s2 = chars(fc, i2 + 2, L - 1);
    std::string work = fc;
    // Different vectors can still be merged if they differ by the sign. The character before i,
    // the plus, then becomes a minus: r0.(u,v,0)+ir1.(-u,-v,0) is (r0-i.r1).(u,v,0).
    if (s1 != s2) {
        if (s1 != sign_changed(s2)) return;
        work[static_cast<std::size_t>(k - 2)] = '-';
    }
    auto blank = [&](long from, long to) {
        for (long i = from; i <= to; ++i) work[static_cast<std::size_t>(i - 1)] = ' ';
    };
    // Both vectors and the two dots are blanked, but the last bracket at L is kept. It closes the
    // bracket opened after the colon below, so the example ends as "Sk(1): (r0+i.r1).(u,v,0)".
    blank(i1 + 1, k - 2);
    blank(i2 + 1, L - 1);
    blank(i1, i1);
    blank(i2, i2);
    work = packed(work);
    if (const std::size_t colon = work.find(':'); colon != std::string::npos) work.insert(colon + 1, " (");
    if (const std::size_t i = work.find('i'); i != std::string::npos) work.insert(i + 1, ".");
    fc = work + ".(" + s1 + ")";
}

std::string fourier_expression(const basis_set_type& b, int j) {
    std::array<std::string, 3> symb;
    std::string cfourier;
    std::string symbas;
    const std::string head = ktr::format("(a,i2,a)", "       Sk(", j, "): ");
    // A zero real part is still written as (0,0,0), while a zero imaginary part leaves symbasi
    // empty and phase_fact then has nothing to merge.
    if (!components(b, j, false, symb)) {
        symbas = head + "(0,0,0)";
    } else {
        common_fact(symb, cfourier);
        symbas = head + ktr::trim(cfourier);
    }
    std::string symbasi;
    if (components(b, j, true, symb)) {
        common_fact(symb, cfourier);
        symbasi = "  + i  " + ktr::trim(cfourier);
    }
    phase_fact(packed(symbas), packed(symbasi), cfourier);

    // These two insertions apply where phase_fact returned the plain joined text; after a merge
    // the blank and the dot are already there.
    if (const std::size_t colon = cfourier.find(':');
        colon != std::string::npos && (colon + 1 >= cfourier.size() || cfourier[colon + 1] != ' '))
        cfourier.insert(colon + 1, " ");
    if (const std::size_t i = cfourier.find('i');
        i != std::string::npos && (i + 1 >= cfourier.size() || cfourier[i + 1] != '.'))
        cfourier.insert(i + 1, ".");
    // ").(" is left by a merge in phase_fact. The fixed offsets before it assume names of two
    // characters: in "(r0+i.r1).(", r1 stands at p-2, the sign at p-5 and r0 at p-7.
    if (const long p = index_of(cfourier, ").("); p > 0) {
        const std::string ch2 = chars(cfourier, p - 2, p - 1), ch1 = chars(cfourier, p - 7, p - 6);
        const std::string vector = chars(cfourier, p + 2, static_cast<long>(cfourier.size()));
        float y = constant_value(b, ch2);
        const float x = constant_value(b, ch1);
        if (chars(cfourier, p - 5, p - 5) == "-") y = -y;
        // atan2 divided by two_pi gives the phase in turns, between -0.5 and 0.5. With r0 = 0.5
        // and r1 = 0.866 it is about 0.1667; a minus before i negates y and so the phase. The sign
        // goes into the text of the exponent and the number is written as a magnitude.
        const float phi = static_cast<float>(std::atan2(y, x) / two_pi);
        cfourier = ktr::trim(cfourier) + " = " + vector + (phi < 0.0f ? " . exp{-2.pi.i." : " . exp{ 2.pi.i.") +
                   ktr::format("(f10.7)", std::abs(phi)) + "}";
    }
    return ktr::trim(cfourier);
}

bool write_fourier_coefficients(int isite, int nu, const basis_set_type& b) {
    const int u = listing_unit;
    ktr::write_line(u, "");
    ktr::write_line(u, " ----- The Fourier coefficients are LINEAR COMBINATIONS of Basis Functions:"
                       " coefficients u,v,w,p,q ....(may be complex!)");
    ktr::write_line(u, "       ");
    ktr::write_line(u, "       The general expressions of the Fourier coefficients Sk(j) of the atoms non-related ");
    ktr::write_line(u, "       by lattice translations are the following:");
    const int nbas = b.count();
    const int nreal = static_cast<int>(b.real_constants.size());
    const int names = static_cast<int>(coef.size()), constants = static_cast<int>(numer.size());
    // The check comes before any expression is built, because components takes coef(n) and
    // numer(k) by index. On false the headings are already in the listing, followed by the
    // message, which also goes to the console.
    if (nbas > names || nreal > constants) {
        const std::string message = ktr::format(
            "(a,i0,a,i0,a,i0,a,i0,a,i0,a,i0,a)", " => The symbolic Fourier coefficients of Representation IRrep(", nu,
            ") for Site ", isite, " are not written: ", nbas, " basis functions and ", nreal,
            " real constants, more than the names for ", names, " coefficients and ", constants,
            " constants; the numeric basis functions above hold the result");
        ktr::write_line(u, "");
        ktr::write_line(u, message);
        ktr::write_line(console, message);
        return false;
    }
    const int m = sv::mult(isite);
    for (int j = 1; j <= m; ++j) {
        ktr::write_line(u, "");
        ktr::write_line(u, "       SYMM " + ktr::format("(a60)", sv::symms(j, isite)) + "   Atom: " +
                               ktr::format("(a8,3f8.4)", sv::atom(j, isite), sv::x(1, j, isite), sv::x(2, j, isite),
                                           sv::x(3, j, isite)));
        ktr::write_line(u, "       " + fourier_expression(b, j));
    }
    if (nreal >= 1) {
        ktr::write_line(u, "");
        ktr::write_line(u, "");
        ktr::write_line(u, "        Values of real constants r0,r1,...");
        std::string line(10, ' ');
        for (int k = 1; k <= nreal; ++k) {
            line += "    " + numer(k).str() + " = " +
                    ktr::format("(f10.6)", b.real_constants[static_cast<std::size_t>(k - 1)]);
            // Ten constants go on a record, and the last record may be shorter: 12 constants give
            // records of 10 and 2. Only the first record has the ten leading blanks, as clear
            // leaves the next one empty.
            if (k % 10 == 0 || k == nreal) {
                ktr::write_line(u, line);
                line.clear();
            }
        }
        if (sv::long_output) {
            ktr::write_line(u, "");
            ktr::write_line(u, "        To simplify the expressions of the Fourier vector coefficients Sk(j),"
                               " check combinations of values by pairs ");
            ktr::write_line(u, "        Usually these real constants are related to k-vector,"
                               " they can constitute real and/or imaginary parts of exp{+/-2.pi.i.K.T },");
            ktr::write_line(u, "        being T the translation associated to a symmetry operator");
            ktr::write_line(u, "        In many simple cases r0=cos(2.pi.k.t) and r1=sin(2.pi.k.t), etc ...");
            ktr::write_line(u, "        Look for common factors and conjugation operations to further simplify the "
                               "expressions ");
        }
    }
    return true;
}

} // namespace mod_dravik
