// krsl_rational_groups: operator symbols (reading, writing, lists of
// generators).  The one reader and writer of operator symbols of the
// library: the constructors read their generators with it, the settings
// code writes its transformations with it.
#include <algorithm>
#include <charconv>
#include <vector>

#include "rational/KRSL_Rational_Groups.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records_Format.h"

namespace krsl_rational_groups {

namespace ra = krsl_rational_arithmetic;
namespace ktr = krsl_text_records;

namespace {

enum class style_kind { xyz, x1x2x3, abc };

// The letter of coordinate j (1..10) of a style, without blanks.
std::string_view letter(style_kind s, long j) {
    switch (s) {
    case style_kind::x1x2x3: return ktr::trim_view(x1x2x3(j).view());
    case style_kind::abc: return abc(j).view();
    default: return xyz(j).view();
    }
}

std::string without_blanks(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (char c : s)
        if (c != ' ') r += c;
    return r;
}

// The positions (from 1) of the separator in the text, outside double quotes.
std::vector<int> separators(std::string_view text, std::string_view sep) {
    // A text cannot hold more one-character separators than characters, so this size is enough;
    // the list is cut to the number found afterwards.
    std::vector<int> pos(text.size() + 1);
    int n = 0;
    krsl_string_utilities::get_separator_pos(text, sep, pos, n);
    pos.resize(static_cast<std::size_t>(n));
    return pos;
}

// An integer and nothing else: an optional sign and digits, of at most 32
// bits (blanks around it allowed).
bool read_integer(std::string_view s, std::int32_t& v) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is removed first; the
    // next test refuses a second one.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return false;
    if (s.front() == '-' && (s.size() == 1 || s[1] < '0' || s[1] > '9')) return false;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up and the value must fit: "12a" and a number beyond 32 bits
    // both fail. v may have been changed on failure, as "12a" leaves 12 in it.
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// The number rule of the symbols: an integer, or a quotient of two
// integers with a non-zero denominator, built as it stands (not reduced).
bool read_number(std::string_view s, rational& r) {
    const std::size_t slash = s.find('/');
    std::int32_t n = 0, d = 1;
    if (slash == std::string_view::npos) {
        if (!read_integer(s, n)) return false;
    } else {
        // Both sides must be integers, so "/2", "1/" and "1/2/3" are refused. "-3/6" is kept as
        // numerator -3 and denominator 6.
        if (!read_integer(s.substr(0, slash), n) || !read_integer(s.substr(slash + 1), d) || d == 0) return false;
    }
    // r is written only on success; a refused text leaves the matrix element it refers to as it
    // was.
    r = ra::make_rational_int(n, d);
    return true;
}

// The column (1..ncoord) whose letter the term holds, taken in column
// order, and where; 0 when none.  In the x1x2x3 style x1 followed by a
// digit is another letter (x10).
long term_letter(std::string_view term, style_kind s, long ncoord, std::size_t& at) {
    for (long j = 1; j <= ncoord; ++j) {
        const std::string_view l = letter(s, j);
        // The search goes on after a refused match. For "x10", column 1 finds "x1" but sees the
        // digit 0 after it, and column 10 then matches at position 0. When no column matches, at
        // is left unchanged.
        for (std::size_t p = term.find(l); p != std::string_view::npos; p = term.find(l, p + 1)) {
            const std::size_t after = p + l.size();
            if (s == style_kind::x1x2x3 && after < term.size() && term[after] >= '0' && term[after] <= '9') continue;
            at = p;
            return j;
        }
    }
    return 0;
}

// The terms of a component: every "+" or "-" begins one; a sign that ends
// the component is dropped.
std::vector<std::string_view> terms_of(std::string_view comp) {
    // The pieces are views into comp, so its text must outlive them.
    std::vector<std::string_view> t;
    std::size_t start = 0;
    // Starting at 1 keeps a leading sign with the first term: "-x+1/2" gives "-x" and "+1/2". In
    // "x+" the final plus is dropped, while a component that is just a sign is kept and later
    // fails as a number.
    for (std::size_t k = 1; k <= comp.size(); ++k) {
        if (k == comp.size() || comp[k] == '+' || comp[k] == '-') {
            std::string_view piece = comp.substr(start, k - start);
            if (!(k == comp.size() && piece.size() == 1 && (piece[0] == '+' || piece[0] == '-') && !t.empty()))
                t.push_back(piece);
            start = k;
        }
    }
    return t;
}

std::string quoted(std::string_view symb) { return "'" + ktr::trim(symb) + "'"; }

void symbol_error(std::string_view what, std::string_view symb) {
    set_err_group("Error in the symbol of the operator " + quoted(symb) + ": " + std::string(what));
}

// Prints a singular matrix to standard output: each element's text and a
// blank, right-aligned in 8 columns.
void print_singular(cmat_view<rational> m) {
    ktr::write_free(6, std::string("The matrix of the operator is singular!"));
    const long d = m.rows();
    // The repeat count is put into the format at run time: a matrix of order 4 gets "(4a8)", one
    // record to a row.
    const std::string forma = ktr::format("(a,i0,a)", "(", d, "a8)");
    for (long i = 1; i <= d; ++i) {
        std::vector<std::string> row;
        for (long j = 1; j <= d; ++j) row.push_back(ra::rational_text(m(i, j)) + " ");
        ktr::write_fmt(6, forma, row);
    }
}

} // namespace

// ---- reading ------------------------------------------------------------------------------

std::int32_t get_dimension(std::string_view symb) {
    // Gives the order of the matrix, one more than the number of coordinates. If the last item is
    // an integer it is taken as the time inversion: "x,y,z" has 2 commas and gives 4, and
    // "x,y,z,-1" has 3 and gives 4 as well.
    const std::vector<int> pos = separators(symb, ",");
    const int commas = static_cast<int>(pos.size());
    // Positions count from 1, so the last one used as an offset from 0 points just after the
    // comma.
    const std::string_view last = commas == 0 ? symb : symb.substr(static_cast<std::size_t>(pos.back()));
    std::int32_t v = 0;
    return read_integer(last, v) ? commas + 1 : commas + 2;
}

// Fills a matrix supplied by the caller, whose order fixes the number of coordinates expected.
// Earlier errors are cleared on entry, so err_group afterwards tells of this symbol alone. After
// an error the matrix may be partly filled and must not be used.
void get_mat_from_symb_op(std::string_view symb, mat_view<rational> mat, std::int32_t* time_inv) {
    err_group = false;
    err_group_mess.clear();
    const long d = mat.rows();
    if (d < 2 || d > max_order || mat.cols() != d) {
        symbol_error("the operator matrix must be square, of order 2 to 11", symb);
        return;
    }
    style_kind style = style_kind::xyz;
    // The style is read from the letters: "x2" selects numbered coordinates, a "b" selects a
    // setting transformation, and anything else is read as xyz. The test for "b" comes last and so
    // has precedence.
    if (symb.find("x2") != std::string_view::npos) style = style_kind::x1x2x3;
    if (symb.find('b') != std::string_view::npos) style = style_kind::abc;
    for (long j = 1; j <= d; ++j)
        for (long i = 1; i <= d; ++i) mat(i, j) = rational{0, 1};

    std::string work;
    if (style == style_kind::abc) {
        const std::size_t semi = symb.find(';');
        if (semi == std::string_view::npos) {
            symbol_error("a setting transformation needs its origin after \";\"", symb);
            return;
        }
        // The added ",0" puts a comma after each real coordinate, so the search in the loop finds
        // one every time. For order 4, "0,0,1/4" becomes "0,0,1/4,0" with the 3 commas required.
        const std::string origin = without_blanks(symb.substr(semi + 1)) + ",0";
        // A setting transformation has no time inversion of its own; the ",1" lets the common code
        // below read it like any other symbol.
        work = without_blanks(symb.substr(0, semi)) + ",1";
        if (std::count(origin.begin(), origin.end(), ',') != d - 1) {
            set_err_group("Error in the origin coordinates");
            return;
        }
        std::size_t start = 0;
        for (long k = 1; k < d; ++k) {
            const std::size_t comma = origin.find(',', start);
            if (!read_number(std::string_view(origin).substr(start, comma - start), mat(k, d))) {
                symbol_error("an origin coordinate is no integer or quotient of integers", symb);
                return;
            }
            start = comma + 1;
        }
    } else {
        work = without_blanks(symb);
    }

    // Runs after the origin has been split off, so the semicolon of a setting transformation is no
    // longer in the text. Decimal points are refused because numbers must be exact quotients.
    for (const char* c : {"=", ";", "."}) {
        if (work.find(c) != std::string::npos) {
            set_err_group(std::string("Error in the symbol of the operator: symbol '") + c + "' is forbidden!");
            return;
        }
    }

    const long ncoord = d - 1;
    long commas = static_cast<long>(std::count(work.begin(), work.end(), ','));
    const auto missing_letter = [&](std::string_view text) {
        // A coordinate that appears nowhere would leave a column of zeros and thus a singular
        // matrix; finding it here lets the message name the letter.
        for (long j = 1; j <= ncoord; ++j) {
            if (text.find(letter(style, j)) == std::string_view::npos) {
                set_err_group("Error in the symbol of the operator: Missing ( " + std::string(letter(style, j)) + " )");
                return true;
            }
        }
        return false;
    };
    // As many commas as coordinates means that the time inversion is written, and it is left out
    // of the letter search. One comma fewer means that it is absent and 1 is added: "x,y,z"
    // becomes "x,y,z,1".
    if (commas == ncoord) {
        if (missing_letter(std::string_view(work).substr(0, work.rfind(',') + 1))) return;
    } else if (commas == ncoord - 1) {
        if (missing_letter(work)) return;
        work += ",1";
        commas = ncoord;
    } else {
        set_err_group(ktr::format("(a,a,2i3,a)", "Error in the dimension of the symbol operator: ", work,
                                  static_cast<std::int32_t>(commas), static_cast<std::int32_t>(ncoord),
                                  " for n_commas and dimension"));
        return;
    }

    std::int32_t tinv = 0;
    const std::size_t last_comma = work.rfind(',');
    if (!read_integer(std::string_view(work).substr(last_comma + 1), tinv) || (tinv != 1 && tinv != -1)) {
        symbol_error("the time inversion must be 1 or -1", symb);
        return;
    }
    if (time_inv) *time_inv = tinv;
    // With the zeros set earlier this completes the last row as 0 ... 0 1, which the component
    // loop does not touch.
    mat(d, d) = rational{1, 1};

    std::size_t start = 0;
    for (long i = 1; i <= ncoord; ++i) {
        // A comma is found for each component, because the count was brought to ncoord above and
        // the last comma stands before the time inversion.
        const std::size_t comma = work.find(',', start);
        const std::string_view comp = std::string_view(work).substr(start, comma - start);
        start = comma + 1;
        if (comp.empty()) {
            symbol_error("a component is empty", symb);
            return;
        }
        for (std::string_view term : terms_of(comp)) {
            std::size_t at = 0;
            // A term without a letter is a translation and goes to column d.
            const long j = term_letter(term, style, ncoord, at);
            std::string number(term);
            if (j > 0) {
                const std::size_t len = letter(style, j).size();
                const bool leading = at == 0 || (at == 1 && (term[0] == '+' || term[0] == '-'));
                // The letter is replaced to leave a plain number: "x/2" becomes "1/2", "-x"
                // becomes "-1", and "3x/2" becomes "3/2". The 1 is needed only where no digits
                // precede the letter.
                number.replace(at, len, leading ? "1" : "");
            }
            if (!read_number(number, mat(i, j > 0 ? j : d))) {
                symbol_error(j > 0 ? "a coefficient is no integer or quotient of integers"
                                   : "a translation is no integer or quotient of integers",
                             symb);
                return;
            }
        }
    }

    reduced_translation(mat);
    // As the last row is 0 ... 0 1, this equals the determinant of the rotation block, and the
    // translation has no part in it.
    const rational det = rdet(mat);
    if (det.numerator == 0) {
        set_err_group("Error in Get_Mat_From_Symb_Op. The matrix of the operator is singular! -> det=" +
                      ra::rational_text(det));
        // The singular matrix stays in mat, so the caller learns of the failure from err_group and
        // not from the contents.
        print_singular(mat);
    }
}

// Takes the order from the symbol itself, so the caller needs no matrix of the right size. An
// operator is returned even when reading fails, so err_group has to be tested before it is used,
// as the subgroup search does.
symm_oper_type operator_from_symbol(std::string_view symb) {
    symm_oper_type op;
    const std::int32_t d = get_dimension(symb);
    if (d < 2 || d > max_order) {
        err_group = false;
        symbol_error("the operator matrix must be square, of order 2 to 11", symb);
        return op;
    }
    // The reader takes its dimension from the matrix, so this must come before the call.
    op.mat.allocate(1, d, 1, d);
    get_mat_from_symb_op(symb, op.mat, &op.time_inv);
    op.dt = rotation_determinant_sign(op.mat);
    return op;
}

// ---- writing ------------------------------------------------------------------------------

void get_symb_op_from_mat(cmat_view<rational> mat, text_out symb, std::string_view style_text,
                          std::optional<std::int32_t> time_inv) {
    const std::string_view st = ktr::trim_view(style_text);
    // Any other style text, blank included, falls back to xyz.
    const style_kind style = st == "x1x2x3" ? style_kind::x1x2x3 : (st == "abc" ? style_kind::abc : style_kind::xyz);
    const long d = mat.rows();
    // There are letters for ten coordinates, so larger matrices are refused before any letter is
    // asked for.
    if (d - 1 > 10 || d < 2) {
        symb.assign("");
        set_err_group("Error in Get_Symb_Op_From_Mat: only a matrix of one to ten coordinates has a symbol");
        return;
    }
    std::string symbol, translation;
    for (long i = 1; i < d; ++i) {
        std::string comp;
        for (long j = 1; j < d; ++j) {
            const rational e = mat(i, j);
            const std::string_view l = letter(style, j);
            // Coefficients of 1 and -1 are written as a sign and the letter, zero is omitted, and
            // the branch below writes the rest.
            if (e == rational{1, 1}) {
                comp += "+" + std::string(l);
            } else if (e == rational{-1, 1}) {
                comp += "-" + std::string(l);
            } else if (e.numerator != 0) {
                const std::string t = ra::rational_text(e);
                const std::size_t slash = t.find('/');
                std::string term;
                // The letter goes before the slash: 3/2 becomes "+3x/2", -1/2 becomes "-x/2", and
                // an integer 2 becomes "+2x". The reader above turns these forms back into the
                // same numbers.
                if (slash != std::string::npos) {
                    const std::string num = t.substr(0, slash), den = t.substr(slash + 1);
                    if (num == "1")
                        term = std::string(l) + "/" + den;
                    else if (num == "-1")
                        term = "-" + std::string(l) + "/" + den;
                    else
                        term = num + std::string(l) + "/" + den;
                } else {
                    term = t + std::string(l);
                }
                // A negative text already brings its sign; a positive one needs the plus to
                // separate it from the term before it.
                if (e > 0) term = "+" + term;
                comp += term;
            }
        }
        const rational e = mat(i, d);
        // The abc style collects the origin in a separate list, where zeros must be written to
        // keep the places. The other styles add a non-zero translation to the component, as in
        // "-x+1/2".
        if (style == style_kind::abc) {
            translation += "," + (e.numerator == 0 ? std::string("0") : ra::rational_text(e));
        } else if (e.numerator != 0) {
            const std::string t = ra::rational_text(e);
            comp += (t[0] == '-' ? "" : "+") + t;
        }
        if (!comp.empty() && comp[0] == '+') comp.erase(0, 1);
        if (comp.empty()) comp = "0"; // a zero row (of a singular matrix) is written 0
        if (i > 1) symbol += ",";
        symbol += comp;
    }
    // The collected origin begins with a comma, which is cut off here. In the abc style a given
    // time inversion is not written.
    if (style == style_kind::abc)
        symbol += ";" + translation.substr(1);
    else if (time_inv)
        symbol += "," + ktr::format("(i0)", *time_inv);
    if (symbol.size() > symb.room())
        set_err_group("Error in Get_Symb_Op_From_Mat: the symbol " + symbol + " does not fit its " +
                      ktr::format("(i0)", static_cast<std::int64_t>(symb.room())) + " characters");
    symb.assign(symbol);
}

// The time inversion is passed each time, so in the xyz and x1x2x3 styles the symbol ends with it,
// as in "x,y,z,1". This gives one fixed form for an operator within a style.
fstring<80> symbol_operator(const symm_oper_type& op, std::string_view style) {
    fstring<80> s;
    get_symb_op_from_mat(op.mat, s, style, op.time_inv);
    return s;
}

// ---- lists of generators --------------------------------------------------------------------

namespace detail {

// Cuts the list at its semicolons. The order d is taken from the first generator alone, so the
// others are expected to have the same dimension.
void split_generators(std::string_view gen_list, std::int32_t& d, std::vector<std::string>& gens) {
    const std::vector<int> semis = separators(gen_list, ";");
    d = get_dimension(semis.empty() ? gen_list : gen_list.substr(0, static_cast<std::size_t>(semis[0] - 1)));
    gens.clear();
    if (semis.empty()) {
        gens.emplace_back(gen_list);
    } else {
        std::size_t start = 0;
        for (int p : semis) {
            // The separator positions count from 1, so p - 1 is the offset of the semicolon and p
            // that of the next generator. In "x;y" the position is 2: the first piece has length 1
            // and the second starts at offset 2.
            gens.emplace_back(gen_list.substr(start, static_cast<std::size_t>(p - 1) - start));
            start = static_cast<std::size_t>(p);
        }
        const std::string_view rest = gen_list.substr(start);
        // A semicolon at the end adds no empty generator.
        if (ktr::len_trim(rest) > 0) gens.emplace_back(rest);
    }
    for (std::string& g : gens) g = ktr::trim(g);
    // A time inversion on one generator: the others get theirs (",1").
    const auto commas = [](const std::string& g) { return static_cast<long>(separators(g, ",").size()); };
    // With order 4 a generator that carries its time inversion has 3 commas. So "-x,y,z;x,-y,z,-1"
    // gives "-x,y,z,1" and "x,-y,z,-1"; if no generator has one, all are left as written.
    const bool any = std::any_of(gens.begin(), gens.end(), [&](const std::string& g) { return commas(g) >= d - 1; });
    if (any)
        for (std::string& g : gens)
            if (!g.empty() && commas(g) < d - 1) g += ",1";
}

void refuse_long_generator(std::string_view gen, std::size_t n) {
    set_err_group("Error in the generators: the symbol " + quoted(gen) + " is longer than its " +
                  ktr::format("(i0)", static_cast<std::int64_t>(n)) + " characters");
}

} // namespace detail

} // namespace krsl_rational_groups
