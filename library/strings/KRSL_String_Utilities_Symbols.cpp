// krsl_string_utilities: fractions, coordinate expressions, symbols of
// symmetry operators (x-y,x,z+1/3) and setting transformations
// (a-b,a+b,c;0,0,1/4).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "strings/KRSL_String_Utilities.h"

namespace krsl_string_utilities {

using krsl_math_general::negligibler;
using krsl_math_general::zbelongn;
using krsl_text_records::format;
using krsl_text_records::index;
using krsl_text_records::len_trim;
using krsl_text_records::read_free;
using krsl_text_records::substr;
using krsl_text_records::trim;

namespace {

// Limits and field layouts of the two fraction writers.
struct fraction_layout {
    // Bounds of the search in fraction_text: numerators 1 to max_num are tried with denominators 2
    // to max_den, so whole numbers have to be dealt with before the search.
    int max_num, max_den;
    const char* positive_integer;  // format of "+" and n
    const char* other_integer;     // format of n
    const char* positive_decimal;  // format of "+" and the value
    const char* negative_decimal;  // format of the value
};
// The two positive formats start with a1 for an explicit plus. The other two leave the minus to
// the number itself, so fraction_text passes them the signed value.
constexpr fraction_layout one_digit{9, 9, "(a1,i2)", "(i3)", "(a1,f7.3)", "(f8.4)"};
constexpr fraction_layout two_digits{24, 24, "(a1,i3)", "(i4)", "(a1,f9.4)", "(f10.4)"};

// Tries three forms in turn: integer, small fraction, decimal. Positive results carry a leading
// plus, which vector_text takes off again.
std::string fraction_text(float v, const fraction_layout& lay) {
    std::string t;
    if (zbelongn(v)) {
        const int n = static_cast<int>(std::lround(v));
        // Zero takes the second format and so comes out without a sign. The callers that compare a
        // field with "0" depend on this.
        t = v > 0.0f ? format(lay.positive_integer, "+", n) : format(lay.other_integer, n);
        return trim(pack_string(t));
    }
    // The search runs on the magnitude and the sign goes back as text. Numerators rise in the
    // outer loop, so 0.5 is met as 1/2 before 2/4 or 3/6, and 1.5 as 3/2.
    const float a = std::fabs(v);
    const char* sign = v > 0.0f ? "+" : "-";
    // A NaN is no fraction (the negligibility test would take it for the
    // first one tried); it is written as a decimal.
    if (!std::isnan(v))
        for (int i = 1; i <= lay.max_num; ++i)
            for (int j = 2; j <= lay.max_den; ++j)
                if (negligibler(static_cast<float>(i) / static_cast<float>(j) - a)) {
                    // The digit counts of i and j choose the format, since i1 has no room for a
                    // two-digit number: 5/12 needs i1 with i2, 11/8 the reverse.
                    const char* f = i > 9 ? (j > 9 ? "(a1,i2,a1,i2)" : "(a1,i2,a1,i1)")
                                          : (j > 9 ? "(a1,i1,a1,i2)" : "(a1,i1,a1,i1)");
                    return trim(pack_string(format(f, sign, i, "/", j)));
                }
    // Reached when no candidate fits. A NaN fails v > 0 and is written with the format for
    // negative values.
    t = v > 0.0f ? format(lay.positive_decimal, "+", v) : format(lay.negative_decimal, v);
    return trim(pack_string(t));
}

// "(f1,f2,f3)" with the first plus sign of every field removed.
std::string vector_text(cvec_view<float> v, const fraction_layout& lay) {
    std::string t = "(";
    for (int k = 1; k <= 3; ++k) {
        std::string f = fraction_text(v(k), lay);
        const std::size_t plus = f.find('+');
        if (plus != std::string::npos) f.erase(plus, 1);
        t += f;
        t += k < 3 ? "," : ")";
    }
    return trim(pack_string(t));
}

// Raises the module error with the offending text. It stores no value, so callers set their own
// result as well.
void illegal(std::string_view part) {
    set_err_string(" The provided symbol is illegal: " + trim(part));
}

// A number read in free form; false when the text does not hold one.
bool free_real(std::string_view text, float& x) {
    x = 0.0f;
    // Blank text is refused here, before the free-form read, so an empty numerator or denominator
    // as in "/3" counts as an error.
    if (len_trim(text) == 0) return false;
    float r = 0.0f;
    if (read_free(text, r) != 0) return false;
    x = r;
    return true;
}

std::string without_blanks(std::string_view s) { return trim(pack_string(s)); }

} // namespace

// The writers differ in their layout alone. 5/12 is beyond the one-digit candidates and goes on to
// the decimal format there, while the two-digit search reaches it.
void get_fraction_1dig(float v, text_out text) { text.assign(fraction_text(v, one_digit)); }
void get_fraction_2dig(float v, text_out text) { text.assign(fraction_text(v, two_digits)); }
void frac_trans_1dig(cvec_view<float> v, text_out text) { text.assign(vector_text(v, one_digit)); }
void frac_trans_2dig(cvec_view<float> v, text_out text) { text.assign(vector_text(v, two_digits)); }
std::string frac_trans_1dig(cvec_view<float> v) { return vector_text(v, one_digit); }
std::string frac_trans_2dig(cvec_view<float> v) { return vector_text(v, two_digits); }

// Reads the coefficient left over once get_num_string has taken the letter out of a term. An error
// sets value to 0; the error state is not cleared here, so callers clear it first.
void read_fract(std::string_view text, float& value) {
    const int lt = len_trim(text);
    if (lt == 0) {
        value = 1.0f;
        return;
    }
    if (lt == 1 && text[0] != ' ' && (text[0] == '+' || text[0] == '-')) {
        // A lone sign is what remains of a term such as "-y", whose coefficient is -1.
        value = text[0] == '+' ? 1.0f : -1.0f;
        return;
    }
    // The position counts from 1, with 0 for no slash. In "1/3" it is 2, so the numerator is the
    // first i - 1 characters and the denominator starts at offset i.
    const int i = index(text, "/");
    if (i == 0) {
        if (!free_real(text, value)) {
            value = 0.0f;
            illegal(text);
        }
        return;
    }
    float num = 0.0f, den = 0.0f;
    const std::string_view num_part = text.substr(0, static_cast<std::size_t>(i - 1));
    const std::string_view den_part = text.substr(static_cast<std::size_t>(i));
    if (!free_real(num_part, num)) {
        value = 0.0f;
        illegal(num_part);
        return;
    }
    if (!free_real(den_part, den)) {
        value = 0.0f;
        illegal(den_part);
        return;
    }
    if (den == 0.0f) {
        // A zero denominator gives no number.
        value = 0.0f;
        illegal(text);
        return;
    }
    value = num / den;
}

// Puts the coefficients of the three letters of one expression into v and passes over constants:
// "x-y+1/2" gives (1, -1, 0). On an early return v keeps what was read so far, and the error state
// is left for the caller to clear beforehand.
void get_num_string(std::string_view expr, vec_view<float> v, const letters_type& letters) {
    // Signs outside double quotes, in the order of the expression.
    std::vector<int> plus(expr.size() + 1), minus(expr.size() + 1);
    int np = 0, nm = 0;
    get_separator_pos(expr, "+", vec_view<int>(plus.data(), static_cast<long>(plus.size())), np);
    get_separator_pos(expr, "-", vec_view<int>(minus.data(), static_cast<long>(minus.size())), nm);
    std::vector<int> signs(plus.begin(), plus.begin() + np);
    signs.insert(signs.end(), minus.begin(), minus.begin() + nm);
    // Plus and minus positions were collected separately, but terms run from one sign to the next.
    // For "x-y+z" the lists {4} and {2} must become {2, 4}.
    std::sort(signs.begin(), signs.end());

    for (int k = 1; k <= 3; ++k) v(k) = 0.0f;
    std::vector<std::string> terms;
    const int lx = static_cast<int>(expr.size());
    // A term before the first sign exists unless the expression opens with a sign. An empty
    // expression yields one empty term, which counts as a constant and leaves v zero.
    if (signs.empty() || signs.front() != 1) terms.push_back(std::string(substr(expr, 1, signs.empty() ? lx : signs.front() - 1)));
    for (std::size_t k = 0; k < signs.size(); ++k) {
        const int from = signs[k];
        const int to = k + 1 < signs.size() ? signs[k + 1] - 1 : lx;
        // A plus is dropped but a minus stays with its term, so that read_fract sees the sign:
        // "x-y" gives "x" and "-y".
        const int first = expr[static_cast<std::size_t>(from - 1)] == '+' ? from + 1 : from;
        terms.push_back(std::string(substr(expr, first, to)));
    }
    // A coordinate expression holds at most three terms: one per letter with
    // at most one constant; more are no expression of this kind.
    if (terms.size() > 3) {
        illegal(expr);
        return;
    }
    krsl_text_records::fixed_array1<bool, 1, 3> found;
    for (std::string& term : terms) {
        term = without_blanks(term);
        int l = 0;
        int p = 0;
        for (int k = 1; k <= 3 && l == 0; ++k) {
            const int q = index(term, letters(k).view());
            if (q > 0) {
                l = k;
                p = q;
            }
        }
        if (l == 0) continue;  // a constant
        // A letter may occur in one term only; "x+x" is refused rather than summed.
        if (found(l)) {
            illegal(expr);
            return;
        }
        found(l) = true;
        const std::size_t ip = static_cast<std::size_t>(p - 1);
        const bool slash_next = ip + 1 < term.size() && term[ip + 1] == '/';
        // The letter turns into 1 where a numerator would otherwise be missing: "x" becomes "1",
        // "x/3" becomes "1/3" and "-x/3" becomes "-1/3". Elsewhere a blank will do: "2x/3" leaves
        // "2/3" and "-x" leaves "-", which read_fract takes as -1.
        const bool one = (p == 1 && (term.size() == 1 || slash_next)) || (p > 1 && term[ip - 1] == '-' && slash_next);
        term[ip] = one ? '1' : ' ';
        float x = 0.0f;
        read_fract(without_blanks(term), x);
        v(l) = x;
    }
}

void get_mat_from_symb(std::string_view symb, mat_view<float> mat, const letters_type& letters) {
    // Cleared once for all three rows, so that get_transf can test the error state after the call.
    init_err_string();
    const int i = index(symb, ",");
    const int j = index(symb, ",", true);
    krsl_text_records::fixed_array1<std::string, 1, 3> expr;
    // Without a comma the text goes to the third row, and with a single comma the second
    // expression is empty. Rows with an empty expression become zero.
    if (i == 0) {
        expr(3) = without_blanks(symb);
    } else {
        expr(1) = without_blanks(symb.substr(0, static_cast<std::size_t>(i - 1)));
        expr(2) = i == j ? std::string() : without_blanks(substr(symb, i + 1, j - 1));
        expr(3) = without_blanks(symb.substr(static_cast<std::size_t>(j)));
    }
    for (int k = 1; k <= 3; ++k) get_num_string(expr(k), mat.row(k), letters);
}

// Works on the text of vector_text rather than on the numbers, so coefficients close to a small
// fraction are written as one: the row (2/3, -1, 0) gives "2x/3-y".
void get_symb_from_mat(cmat_view<float> mat, text_out symb, const letters_type& letters) {
    std::string all;
    for (int k = 1; k <= 3; ++k) {
        const std::string row = vector_text(mat.row(k), two_digits);
        // "(c1,c2,c3)" taken apart at the commas.
        const std::string inner = row.substr(1, row.size() - 2);
        std::string expr;
        std::size_t from = 0;
        for (int col = 1; col <= 3; ++col) {
            const std::size_t comma = inner.find(',', from);
            const std::string c = inner.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            from = comma == std::string::npos ? inner.size() : comma + 1;
            if (c == "0") continue;
            const std::string letter = letters(col).trimmed();
            std::string term;
            const std::size_t slash = c.find('/');
            // The letter goes between numerator and denominator, and a numerator of 1 is left out:
            // 2/3 gives "2x/3", 1/2 gives "x/2". get_num_string reads this same form.
            if (slash != std::string::npos) {
                const std::string num = c.substr(0, slash);
                const std::string den = c.substr(slash + 1);
                if (num == "1")
                    term = letter + "/" + den;
                else if (num == "-1")
                    term = "-" + letter + "/" + den;
                else
                    term = num + letter + "/" + den;
            } else if (c == "1") {
                term = letter;
            } else if (c == "-1") {
                term = "-" + letter;
            } else {
                // An integer, or a decimal that is no small fraction (0.1230x).
                term = c + letter;
            }
            // vector_text has removed the plus signs, so one is put back between terms; a negative
            // term brings its own minus.
            if (!expr.empty() && term[0] != '-') expr += "+";
            expr += term;
        }
        if (k > 1) all += ",";
        all += expr;
    }
    symb.assign(all);
}

void get_transf(std::string_view text, mat_view<float> mat, vec_view<float> orig) {
    const transf_code_type code{"a", "b", "c", ";"};
    get_transf(text, mat, orig, code);
}

void get_transf(std::string_view text, mat_view<float> mat, vec_view<float> orig, const transf_code_type& code) {
    init_err_string();
    std::string work(text);
    // Blanks the first parenthesis of each kind, so "(a,b,c;0,0,0)" reads like the bare form.
    for (const char c : {'(', ')'}) {
        const std::size_t k = work.find(c);
        if (k != std::string::npos) work[k] = ' ';
    }
    // The text is put in lower case but the code is not, so letters passed in code must be lower
    // case to be found.
    work = krsl_text_records::adjustl(l_case(work));
    const std::string sep(code(4).view());
    const int i = index(work, sep);
    if (i == 0) {
        // On this return mat and orig still hold what the caller had in them.
        set_err_string(" No appropriate separator (" + sep + ") is present in the input string:" + trim(text));
        return;
    }
    const std::string before = work.substr(0, static_cast<std::size_t>(i - 1));
    const std::string after = work.substr(static_cast<std::size_t>(i - 1) + sep.size());
    // The side of the separator that holds the first letter is the matrix, so "a-b,a+b,c;0,0,1/4"
    // and "0,0,1/4;a-b,a+b,c" mean the same.
    const bool matrix_first = index(before, code(1).view()) > 0;
    const std::string& matrix_part = matrix_first ? before : after;
    const std::string& origin_part = matrix_first ? after : before;

    const letters_type letters{code(1), code(2), code(3)};
    get_mat_from_symb(matrix_part, mat, letters);
    if (err_string) {
        set_err_string(" Bad matrix setting...: " + err_string_mess.trimmed());
        return;
    }
    const int c1 = index(origin_part, ",");
    // The second search starts behind the first comma and its result is relative, hence the added
    // c1. In "0,0,1/4" c1 is 2, the rest "0,1/4" gives 2, and c2 is 4.
    const int c2 = c1 == 0 ? 0 : c1 + index(std::string_view(origin_part).substr(static_cast<std::size_t>(c1)), ",");
    const int ncommas = static_cast<int>(std::count(origin_part.begin(), origin_part.end(), ','));
    if (ncommas != 2) {
        set_err_string(" Bad origin setting...: " + trim(origin_part));
        return;
    }
    // The parts are views into origin_part, that is into before or after, which must stay
    // unchanged until the loop below is done.
    const krsl_text_records::fixed_array1<std::string_view, 1, 3> parts{
        substr(origin_part, 1, c1 - 1), substr(origin_part, c1 + 1, c2 - 1),
        substr(origin_part, c2 + 1, static_cast<int>(origin_part.size()))};
    bool failed = false;
    std::string last_message;
    for (int k = 1; k <= 3; ++k) {
        // Cleared for each part so that err_string speaks of part k alone; failed and last_message
        // carry the result across the turns. All three values are stored, a bad one as 0.
        init_err_string();
        float x = 0.0f;
        read_fract(parts(k), x);
        orig(k) = x;
        if (err_string) {
            failed = true;
            last_message = err_string_mess.trimmed();
        }
    }
    // A good last part would hide an earlier failure and a bad one would leave its bare message,
    // so the state is rebuilt from failed. With several bad parts the last message is reported.
    init_err_string();
    if (failed) set_err_string(" Bad origing setting...: " + last_message + " :: " + trim(origin_part));
}

} // namespace krsl_string_utilities
