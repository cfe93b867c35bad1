// krsl_crystallographic_symmetry: the error pair, operator arithmetic, the
// lattice-translation tests and the texts of operators.
#include <cmath>
#include <string>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_crystallographic_symmetry {

using krsl_math_general::modulo_lat;
using krsl_math_general::zbelongv;
using krsl_string_utilities::get_fraction_2dig;
using krsl_string_utilities::pack_string;
using krsl_text_records::adjustl;
using krsl_text_records::len_trim;
using krsl_text_records::text_equal;
using krsl_text_records::trim;

// ---- error pair ---------------------------------------------------------------------------

void init_err_symm() { krsl_text_records::clear_error_pair(err_symm, err_symm_mess); }

void set_err_symm(std::string_view message) { krsl_text_records::set_error_pair(err_symm, err_symm_mess, message); }

// ---- operator arithmetic ----------------------------------------------------------------

sym_oper_type sym_prod(const sym_oper_type& a, const sym_oper_type& b, bool reduce) {
    sym_oper_type c;
    c.rot = krsl_math_3d::matmul(a.rot, b.rot);
    const vec3_sp rt = krsl_math_3d::matvec(a.rot, b.tr);
    for (long i = 1; i <= 3; ++i) c.tr(i) = rt(i) + a.tr(i);
    if (reduce) c.tr = modulo_lat(c.tr);
    return c;
}

// Rotations must match exactly, being integers, while translations may differ by up to 0.0002 per
// component. Nothing is reduced here: translations 0 and 1 count as different, so callers that
// want equality modulo the lattice must reduce both operators first.
bool equal_symop(const sym_oper_type& a, const sym_oper_type& b) {
    for (long i = 1; i <= 3; ++i)
        if (std::fabs(a.tr(i) - b.tr(i)) > 0.0002f) return false;
    return a.rot == b.rot;
}

// Linear search through the first n entries, counted from 1; n = 0 makes any operator new. The
// comparison is that of equal_symop, so the listed translations and that of op must be reduced in
// the same way.
bool is_new_op(const sym_oper_type& op, int n, cvec_view<sym_oper_type> list) {
    for (long i = 1; i <= n; ++i)
        if (equal_symop(op, list(i))) return false;
    return true;
}

// The image is not brought back into the cell, so the result may have components below 0 or above
// 1.
vec3_sp applyso(const sym_oper_type& op, const vec3_sp& x) {
    vec3_sp y = krsl_math_3d::matvec(op.rot, x);
    for (long i = 1; i <= 3; ++i) y(i) = y(i) + op.tr(i);
    return y;
}

// ---- lattice centring ---------------------------------------------------------------------

void allocate_lattice_centring(lattice_centring_type& lat, int n, bool four_rows) {
    if (lat.vectors.allocated()) lat.vectors.deallocate();
    // Assigning a fresh object resets the remaining members before the new size is set; the table
    // allocated on the next line has to come after it.
    lat = lattice_centring_type{};
    lat.vectors.allocate(1, four_rows ? 4 : 3, 1, n > 0 ? n : 0, 0.0f);
    lat.num_vectors = n;
    lat.flag = 0;
}

namespace {

// c - v is integral, c being column col of a table of centring vectors.
template <class Table>
bool differs_by_lattice(const Table& table, long col, const vec3_sp& v) {
    const vec3_sp d{table(1, col) - v(1), table(2, col) - v(2), table(3, col) - v(3)};
    return zbelongv(d);
}

} // namespace

bool lattice_trans(const vec3_sp& v, std::string_view letter) {
    using namespace krsl_symmetry_tables;
    // Integral vectors are settled here, which is why the searches below begin at column 2 of
    // their tables.
    if (zbelongv(v)) return true;
    if (text_equal(letter, "A") || text_equal(letter, "a")) return differs_by_lattice(ltr_a, 2, v);
    if (text_equal(letter, "B") || text_equal(letter, "b")) return differs_by_lattice(ltr_b, 2, v);
    if (text_equal(letter, "C") || text_equal(letter, "c")) return differs_by_lattice(ltr_c, 2, v);
    if (text_equal(letter, "I") || text_equal(letter, "i")) return differs_by_lattice(ltr_i, 2, v);
    if (text_equal(letter, "R") || text_equal(letter, "r"))
        return differs_by_lattice(ltr_r, 2, v) || differs_by_lattice(ltr_r, 3, v);
    if (text_equal(letter, "F") || text_equal(letter, "f"))
        return differs_by_lattice(ltr_f, 2, v) || differs_by_lattice(ltr_f, 3, v) || differs_by_lattice(ltr_f, 4, v);
    // Z stands for the lattice currently held in the shared nlat and ltr, so the answer depends on
    // what was last stored there. The count is capped so that no column beyond max_lattice_points
    // is read.
    if (text_equal(letter, "Z")) {
        const long n = nlat < max_lattice_points ? nlat : max_lattice_points;
        for (long i = 2; i <= n; ++i)
            if (differs_by_lattice(ltr, i, v)) return true;
    }
    return false;
}

// found_at is the column of the first match, but an integral v returns true with found_at 0.
// Callers must therefore test the returned value, and not found_at, to learn whether v belongs to
// the lattice.
bool is_lattice_vec(const vec3_sp& v, cmat_view<float> list, int count, int& found_at) {
    found_at = 0;
    if (zbelongv(v)) return true;
    for (long i = 1; i <= count; ++i)
        if (differs_by_lattice(list, i, v)) {
            found_at = static_cast<int>(i);
            return true;
        }
    return false;
}

// ---- reading an operator text ---------------------------------------------------------------

void read_xsym(std::string_view text, int start, mat3_i& rot, vec3_sp* tr, bool check) {
    init_err_symm();
    rot.fill(0);
    if (tr) tr->fill(0.0f);
    const int n = len_trim(text);
    int p = start < 1 ? 1 : start;
    // Positions count from 1 as in the messages and tables of the library; this is the one place
    // where they become 0-based.
    auto at = [&](int k) { return text[static_cast<std::size_t>(k - 1)]; };
    auto is_letter = [](char x) { return x == 'x' || x == 'X' || x == 'y' || x == 'Y' || x == 'z' || x == 'Z'; };
    auto column = [](char x) { return x == 'x' || x == 'X' ? 1 : (x == 'y' || x == 'Y' ? 2 : 3); };
    auto malformed = [&] { set_err_symm(" Invalid number in operator string: " + std::string(text)); };
    auto malformed_term = [&] { set_err_symm(" Invalid term in operator string: " + std::string(text)); };

    for (long i = 1; i <= 3; ++i) {
        // State of one part, renewed for each row: s and c are the sign and coefficient of the
        // coming letter, v the number or numerator, k its decimals, q the denominator, csign the
        // sign of the constant.
        int s = 1, c = 1, k = 0, q = 0, csign = 1, digits = 0;
        float v = 0.0f;
        bool slash = false, point = false, seen = false, qdigit = false;
        // 0: no constant in this part yet, 1: a constant is being read,
        // 2: a constant was read and a sign or a letter followed it.
        int constant = 0;
        char previous = ' ';  // the last non-blank character of the part
        // Terms are joined by signs: a letter after a letter with no sign
        // between ("xy") and a sign that no letter or number follows ("x+",
        // "x+-y", a part "-") are no operator.
        bool letter_term = false, sign_pending = false;
        // A part ends at a separator or at the end of the text; a missing part
        // then starts past the end and is blank.
        while (p <= n) {
            const char x = at(p);
            // p moves on before the character is judged, so at(p) below is the next character, and
            // a separator is already consumed when the loop breaks.
            ++p;
            // Blanks do not update previous, so "1 2x" is refused just like "12x".
            if (x == ' ') continue;
            if (x == ',' || x == '*') break;
            seen = true;
            if (is_letter(x)) {
                if (letter_term) return malformed_term();
                letter_term = true;
                sign_pending = false;
                rot(i, column(x)) = s * c;
                // Sign and coefficient belong to one letter only; without the reset, the minus and
                // the 2 of "-2x" would pass on to later terms.
                s = 1;
                c = 1;
                // A constant ends at the first letter or sign after it, so a second one in the
                // same part, as in "1/2+x+1/3", is refused.
                if (constant == 1) constant = 2;
            } else if (x == '+' || x == '-') {
                if (sign_pending) return malformed_term();
                sign_pending = true;
                letter_term = false;
                s = x == '+' ? 1 : -1;
                if (constant == 1) constant = 2;
            } else if (x == '/') {
                // A slash needs a numerator, and one constant one slash.
                if (slash || constant != 1 || digits == 0) return malformed();
                slash = true;
            } else if (x == '.') {
                sign_pending = false;
                if (point || slash || constant == 2) return malformed();
                point = true;
                // A point may open a constant, so ".5" is read; a point with no digit at all is
                // caught at the end of the part.
                constant = 1;
            } else if (x >= '0' && x <= '9') {
                sign_pending = false;
                const int d = x - '0';
                // Looking one character ahead decides whether the digit is a coefficient or part
                // of a constant: in "2x+1" the 2 goes to c and the 1 to v.
                if (p <= n && is_letter(at(p))) {
                    // A coefficient is one digit touching its letter: "12x"
                    // and "1/2x" are not numbers times a letter.
                    if ((previous >= '0' && previous <= '9') || previous == '.' || previous == '/') return malformed();
                    c = d;
                } else {
                    // One constant per part.
                    if (constant == 2) return malformed();
                    constant = 1;
                    ++digits;
                    if (slash) {
                        // A denominator of more than six digits is no fraction of a cell.
                        if (q > 99999) return malformed();
                        q = 10 * q + d;
                        qdigit = true;
                    } else if (point) {
                        ++k;
                        // Each decimal is weighted by its place: "0.25" adds 2/10 and then 5/100.
                        v = v + static_cast<float>(d) / std::pow(10.0f, static_cast<float>(k));
                    } else {
                        v = 10.0f * v + static_cast<float>(d);
                    }
                    // The sign is stored with the constant because s will be overwritten by the
                    // next sign: in "-1/2+x" csign stays -1 while s becomes 1.
                    csign = s;
                }
            } else {
                set_err_symm(std::string(" Invalid character... ") + x + " in operator string");
                return;
            }
            previous = x;
        }
        // Catches a part that ends in a sign, since the check in the loop only sees a sign
        // followed by another sign.
        if (sign_pending) return malformed_term();
        // A slash must have a denominator other than zero, a point a digit.
        if ((slash && (!qdigit || q == 0)) || (point && digits == 0)) return malformed();
        // A part without a constant leaves v at 0 and so yields a zero translation.
        float value = v;
        if (slash && qdigit) value = v / static_cast<float>(q);
        if (tr) (*tr)(i) = value * static_cast<float>(csign);
        // A text with fewer than three parts, such as "x,y", ends up here for the missing row.
        // Text after the separator that closes the third part is not read.
        if (!seen) {
            set_err_symm(" Blank operator field");
            return;
        }
    }
    // With check set, a singular rotation such as "x,x,z", whose first two rows are equal, raises
    // the error, but rot and tr keep the values read.
    if (check && krsl_math_3d::determ_a_i(rot) == 0) set_err_symm(" The above operator is wrong: " + std::string(text));
}

bool is_xyz(std::string_view text) {
    const std::string_view t = krsl_text_records::trim_view(text);
    return t == "x" || t == "X" || t == "y" || t == "Y" || t == "z" || t == "Z";
}

bool is_digit(std::string_view text) { return krsl_text_records::index("0123456789", text) > 0; }

// ---- writing operator texts ---------------------------------------------------------------------

namespace {

// The text of a real value as get_fraction_2dig writes it into a field of 30.
std::string fraction(float value) {
    // The string must already have its full width, as get_fraction_2dig fills a field and does not
    // grow it. A leading plus is kept here, and callers drop it where the number comes first.
    std::string t(30, ' ');
    get_fraction_2dig(value, t);
    return trim(adjustl(t));
}

constexpr char coordinate_letter[3] = {'x', 'y', 'z'};

// One component of an integer rotation and its translation: "-x+y+2/3".
std::string component_i(const mat3_i& rot, const vec3_sp& tr, long i) {
    std::string c;
    for (long j = 1; j <= 3; ++j) {
        const int k = rot(i, j);
        const char letter = coordinate_letter[j - 1];
        if (k == 1) {
            c += '+';
            c += letter;
        } else if (k == -1) {
            c += '-';
            c += letter;
        } else if (k != 0) {
            // The width of three puts blanks before a small coefficient: 2 gives " 2x", then "+
            // 2x", and pack_string closes it to "+2x".
            std::string term = krsl_text_records::format("(i3,a)", k, std::string(1, letter));
            if (k > 0) term = "+" + term;
            c += trim(pack_string(term));
        }
    }
    // Translations within 0.0002 of zero are left out, so a zero row without translation yields an
    // empty component, not "0".
    if (std::fabs(tr(i)) > 0.0002f) c += fraction(tr(i));
    c = trim(adjustl(c));
    // The plus that joins terms is wanted only between them, so the leading one goes after the
    // whole component is built.
    if (!c.empty() && c[0] == '+') c.erase(0, 1);
    c = trim(pack_string(c));
    if (c.size() > 30) c.resize(30);
    return c;
}

} // namespace

void get_symsymbi(const mat3_i& rot, const vec3_sp& tr, text_out text) {
    text.assign(component_i(rot, tr, 1) + "," + component_i(rot, tr, 2) + "," + component_i(rot, tr, 3));
}

// Writes real coefficients as fractions, with the letter placed before the slash. For a row (1/2,
// -1/2, 0) the fraction texts 1/2 and -1/2 become "x/2" and "-y/2", joined to "x/2-y/2". Unlike
// component_i, a row without any term still gets its translation written, even when that is zero.
void get_symsymbr(const mat3_sp& rot, const vec3_sp& tr, text_out text) {
    std::string out;
    for (long i = 1; i <= 3; ++i) {
        bool term_written = false;
        float magnitude = 0.0f;
        for (long j = 1; j <= 3; ++j) {
            const float a = rot(i, j);
            // The sum is taken before zero entries are skipped; it tells further down whether the
            // whole row is practically zero.
            magnitude += std::fabs(a);
            if (a == 0.0f) continue;
            std::string num = fraction(a);
            if (std::fabs(std::fabs(a) - 1.0f) <= 0.0002f) {
                // A unit coefficient keeps only its sign ("-x", "+y"), none first.
                const char sign = a < 0.0f ? '-' : '+';
                num = term_written || sign == '-' ? std::string(1, sign) : std::string();
            } else if (!term_written && !num.empty() && num[0] == '+') {
                num.erase(0, 1);
            }
            const char letter = coordinate_letter[j - 1];
            const std::size_t slash = num.find('/');
            std::string term;
            if (slash != std::string::npos) {
                // Numerator 1 gives way to the letter (x/2), another takes it
                // before the slash (2x/3).
                std::string numerator = num.substr(0, slash);
                std::string sign;
                if (!numerator.empty() && (numerator[0] == '+' || numerator[0] == '-')) {
                    sign = numerator.substr(0, 1);
                    numerator.erase(0, 1);
                }
                if (numerator == "1") term = sign + letter + num.substr(slash);
                else term = sign + numerator + letter + num.substr(slash);
            } else {
                term = num + letter;
            }
            out += term;
            term_written = true;
        }
        const float t = tr(i);
        if (!(std::fabs(t) <= 0.0002f && term_written)) {
            std::string num = fraction(t);
            // 0.0006 is the tolerance 0.0002 for each of the three entries. Below it the number is
            // treated as standing first, so its plus is dropped.
            if (magnitude <= 0.0006f && !num.empty() && num[0] == '+') num.erase(0, 1);
            out += num;
        }
        if (i < 3) out += ", ";
    }
    // The text is built with a blank after each comma: a field too short for
    // it loses its end before the blanks go.
    text.assign(pack_string(krsl_text_records::padded(out, text.room())));
}

// For x' = R·x + t the inverse is x = R⁻¹·x' - R⁻¹·t. Both results are zeroed first and stay zero
// when the matrix cannot be inverted, with the error pair set.
void inverse_symm(const mat3_i& rot, const vec3_sp& tr, mat3_i& rot_inv, vec3_sp& tr_inv) {
    init_err_symm();
    rot_inv.fill(0);
    tr_inv.fill(0.0f);
    mat3_sp a, b;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) a(i, j) = static_cast<float>(rot(i, j));
    int code = 0;
    krsl_math_3d::matrix_inverse(a, b, code);
    if (code != 0) {
        set_err_symm("Inversion Matrix Failed");
        return;
    }
    // The inverse comes from float arithmetic, so it is rounded and not truncated: -0.99999 must
    // become -1, where a plain cast would give 0.
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) rot_inv(i, j) = static_cast<int>(std::lround(b(i, j)));
    const vec3_sp bt = krsl_math_3d::matvec(b, tr);
    for (long i = 1; i <= 3; ++i) tr_inv(i) = -bt(i);
}

// ---- operator search ----------------------------------------------------------------------------

void searchop(const mat3_i& rot, int first, int last, int& index) {
    using krsl_symmetry_tables::mod6;
    // An empty range returns right after this with the error cleared and index untouched, so the
    // caller's earlier value survives.
    init_err_symm();
    if (first > last) return;
    // Rows outside the table match nothing.
    const int lo = first < 1 ? 1 : first;
    const int hi = last > 36 ? 36 : last;
    for (int j = lo; j <= hi; ++j)
        if (rot == mod6(j)) {
            // A direct match gives the positive row number. Both passes run over the whole range,
            // so a direct match anywhere wins over a negated one in an earlier row.
            index = j;
            return;
        }
    for (int j = lo; j <= hi; ++j) {
        bool minus = true;
        for (long r = 1; r <= 3 && minus; ++r)
            for (long c = 1; c <= 3; ++c)
                if (rot(r, c) != -mod6(j)(r, c)) {
                    // The break leaves only the column loop; the flag in the condition of the row
                    // loop ends the rest.
                    minus = false;
                    break;
                }
        if (minus) {
            // A negative index means that rot is the tabulated matrix times -1: the negative of
            // row 5 returns -5.
            index = -j;
            return;
        }
    }
    index = 0;
    std::string m = " Try to re-write your S.O. using a rotational part";
    if (first == 1 && last == 24) m += " identical to a S.O. of the space group P m -3 m";
    else if (first == 25 && last == 36) m += " identical to a S.O. of the space group P 6/m m m";
    else m += " identical to a S.O. of the space group P m -3 m or P 6/m m m";
    set_err_symm(m);
}

// ---- magnetic parts and symmetry codes ------------------------------------------------------------

void read_msymm(std::string_view text, mat3_i& m, int& phase, bool check) {
    init_err_symm();
    m.fill(0);
    // The text is read left-adjusted and in lower case: the comma positions
    // are those of that form.
    const std::string t = krsl_string_utilities::l_case(adjustl(text));
    const std::string whole = trim(text);
    const std::size_t last_comma = t.rfind(',');
    if (last_comma == std::string::npos) {
        set_err_symm(" Blank operator field " + whole);
        return;
    }
    {
        int value = 0;
        // The phase is whatever follows the last comma; a text that does not read as an integer
        // gives 0 without an error.
        phase = krsl_text_records::read_free(std::string_view(t).substr(last_comma + 1), value) == 0 ? value : 0;
    }
    // A leading "msym" or "dsym" is skipped together with the one character after it, so the
    // fields begin at position 6.
    int p = (t.rfind("msym", 0) == 0 || t.rfind("dsym", 0) == 0) ? 6 : 1;
    // The 0-based index of the last comma equals the 1-based position of the character before it.
    // In "u,v,-w,0" the comma has index 6, so the region is "u,v,-w" and the phase stays out of
    // the third field.
    const int end = static_cast<int>(last_comma);  // the region is 1..end
    bool last_letter = false;
    for (long i = 1; i <= 3; ++i) {
        int s = 1;
        bool seen = false, ended = false, letter = false;
        // Terms are joined by signs, as in an operator text: "uv", "u-" and
        // "+-u" are no magnetic part.
        bool letter_term = false, sign_pending = false;
        auto malformed = [&] { set_err_symm(" Invalid term in Sym. Op.: " + whole); };
        while (p <= end) {
            const char x = t[static_cast<std::size_t>(p - 1)];
            ++p;
            if (x == ',' || x == '*') {
                ended = true;
                break;
            }
            if (x == ' ') continue;
            seen = true;
            if (x == '-' || x == '+') {
                if (sign_pending) return malformed();
                sign_pending = true;
                letter_term = false;
                s = x == '-' ? -1 : 1;
            } else if (x == 'u' || x == 'v' || x == 'w') {
                if (letter_term) return malformed();
                letter_term = true;
                sign_pending = false;
                // Entries are only 1 or -1: digits are refused as invalid characters, so no
                // coefficients can occur here.
                m(i, x == 'u' ? 1 : (x == 'v' ? 2 : 3)) = s;
                s = 1;
                letter = true;
            } else {
                set_err_symm(std::string(" Invalid character... ") + x + " in Sym. Op.");
                return;
            }
        }
        if (sign_pending) return malformed();
        // A field without any character, ended by a comma or missing after
        // the end of the region, is blank.
        if (!seen && (ended || p > end)) {
            set_err_symm(" Blank operator field " + whole);
            return;
        }
        last_letter = letter;
    }
    if (check && krsl_math_3d::determ_a_i(m) == 0) {
        set_err_symm(" The above operator is wrong " + whole);
        return;
    }
    if (!last_letter) set_err_symm(" The above operator is wrong " + whole);
}

// Splits a code into an operator number and three digits of cell translation, each offset by 5.
// "_3.654" gives number 3 and t = (1, 0, -1). An empty code means operator 1 without translation,
// and a piece that cannot be read leaves its default in place.
void read_symtrans_code(std::string_view code, int& number, vec3_sp& t) {
    number = 1;
    t.fill(0.0f);
    if (len_trim(code) == 0) return;
    const std::string car = krsl_text_records::padded(adjustl(code), 20);
    const int i = krsl_text_records::index(car, "_");
    int j = krsl_text_records::index(car, ".");
    const bool has_point = j > 0;
    // Without a point, j is set just past the text so that the number runs to its end.
    if (!has_point) j = len_trim(car) + 1;
    int value = 0;
    if (krsl_text_records::read_free(krsl_text_records::substr(car, i + 1, j - 1), value) == 0) number = value;
    if (has_point) {
        int k = 0;
        if (krsl_text_records::read_free(krsl_text_records::substr(car, j + 1, 20), k) == 0)
            t = vec3_sp{static_cast<float>(k / 100 - 5), static_cast<float>((k % 100) / 10 - 5),
                        static_cast<float>(k % 10 - 5)};
    }
}

void get_trasfm_symbol(const mat3_i& m, const vec3_sp& t, text_out symbol, bool other_form) {
    std::string xyz(40, ' ');
    // The zero translation keeps the matrix part free of constants; the shift is written
    // separately below.
    get_symsymbi(m, vec3_sp{0.0f, 0.0f, 0.0f}, xyz);
    for (char& x : xyz) {
        if (x == 'x') x = 'a';
        else if (x == 'y') x = 'b';
        else if (x == 'z') x = 'c';
    }
    std::string transl;
    for (long i = 1; i <= 3; ++i) transl += fraction(t(i)) + (i < 3 ? "," : ";");
    // Pluses become blanks here, and pack_string then removes them, so "+1/4,+1/4,+1/4;" ends as
    // "1/4,1/4,1/4;".
    for (char& x : transl)
        if (x == '+') x = ' ';
    transl = trim(pack_string(krsl_text_records::padded(transl, 40)));
    xyz = trim(xyz);
    if (other_form) {
        // The list was closed with ";" for the form that puts the translation first. With the
        // matrix first the separator is written between the two, so the trailing one has to go.
        transl.pop_back();  // the ";"
        symbol.assign("(" + xyz + "; " + transl + ")");
    } else {
        symbol.assign("(" + transl + " " + xyz + ")");
    }
}

void get_transl_symbol(const vec3_sp& t, text_out symbol) {
    std::string transl;
    for (long i = 1; i <= 3; ++i) transl += fraction(t(i)) + (i < 3 ? "," : "");
    for (char& x : transl)
        if (x == '+') x = ' ';
    // The list is trimmed at its end but not packed, so a blank left by a replaced plus stays in
    // the symbol.
    symbol.assign("(" + trim(krsl_text_records::padded(transl, 40)) + ")");
}

} // namespace krsl_crystallographic_symmetry
