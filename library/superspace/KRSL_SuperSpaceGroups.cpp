// krsl_superspacegroups: the records, their allocation and the operator
// symbols.
#include "superspace/KRSL_SuperSpaceGroups.h"

#include <algorithm>
#include <string>
#include <vector>

#include "strings/KRSL_String_Utilities.h"

namespace krsl_superspacegroups {

namespace ktr = krsl_text_records;
namespace ra = krsl_rational_arithmetic;
namespace rgr = krsl_rational_groups;

void set_err_ssg(std::string_view message) {
    err_ssg = true;
    err_ssg_mess = message;
}

void set_debug_ssg(bool flag) { debug = flag; }

// ---- allocation ------------------------------------------------------------------------------

void allocate_ssg_symmops(std::int32_t nk, std::int32_t n, array1<ssym_oper_type>& op) {
    op.deallocate();
    op.allocate(1, std::max(n, 0));
    // Three ordinary coordinates, nk internal ones and the translation column: nk = 2 gives 6 x 6
    // matrices.
    const long order = std::max(nk + 4, 0);
    for (long i = 1; i <= n; ++i) {
        op(i).mat.allocate(1, order, 1, order, ra::make_rational(0, 1));
        op(i).time_inv = 1;
        op(i).dt = 0;
    }
}

void allocate_kvect_info(std::int32_t nk, std::int32_t nq, kvect_info_type& kinfo) {
    // Starts from a fresh record so that nothing of an earlier allocation survives.
    kinfo = kvect_info_type{};
    kinfo.nk = nk;
    kinfo.nq = nq;
    // The arrays use the clamped sizes, while the nk and nq stored above keep a negative argument
    // as given.
    const long k = std::max(nk, 0), q = std::max(nq, 0);
    kinfo.kv.allocate(1, 3, 1, k, 0.0f);
    kinfo.sintl_lim.allocate(1, k, 0.5f);
    kinfo.nharm.allocate(1, k, 1);
    kinfo.q_coeff.allocate(1, k, 1, q, 1);
}

void allocate_satom_list(std::int32_t n, satom_list_type& list) {
    list.natoms = n;
    list.atom.deallocate();
    list.atom.allocate(1, std::max(n, 0));
}

void reset_ssg(superspacegroup_type& g) {
    // Assigning through the base reference would reset the base part alone and leave real_op with
    // its old contents, so the dynamic type is asked first.
    if (auto* e = dynamic_cast<essgroup_type*>(&g))
        *e = essgroup_type{};
    else
        g = superspacegroup_type{};
}

// ---- operator symbols ------------------------------------------------------------------------

namespace {

// Entry k - 1 of each table is the letter of coordinate k. The ten entries are what limits the
// matrix order to 11 in get_mat_from_ssymsymb.
constexpr const char* xyz_letters[10] = {"x", "y", "z", "t", "u", "v", "w", "p", "q", "r"};
constexpr const char* x1_letters[10] = {"x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9", "x10"};
constexpr const char* abc_letters[10] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};

std::string without_blanks(std::string_view s) {
    std::string r;
    for (char c : s)
        if (c != ' ' && c != '\t') r += c;
    return r;
}

// A signed decimal integer and nothing else ("+3", "-12", "7").
bool read_integer(std::string_view s, std::int64_t& v) {
    std::size_t k = 0;
    bool neg = false;
    // The sign is compared and stepped over in one go. A sign with nothing behind it then fails on
    // the next line.
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) neg = s[k++] == '-';
    if (k >= s.size()) return false;
    std::int64_t x = 0;
    for (; k < s.size(); ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
        x = x * 10 + (s[k] - '0');
        // Tested after each digit, so x stays far below the 64-bit limit however long the text is;
        // 2147483648 is refused. On failure v is left as it was.
        if (x > 2147483647) return false;
    }
    v = neg ? -x : x;
    return true;
}

// "p/q" or "p" as a rational (q not zero).
bool read_fraction(std::string_view s, rational& r) {
    const std::size_t slash = s.find('/');
    std::int64_t p = 0, q = 1;
    if (slash == std::string_view::npos) {
        if (!read_integer(s, p)) return false;
    } else if (!read_integer(s.substr(0, slash), p) || !read_integer(s.substr(slash + 1), q) || q == 0) {
        return false;
    }
    r = ra::rational_simplify(ra::make_rational(p, q));
    return true;
}

// Empty parts are kept and there is at least one part, so the number of commas is the size less
// one: "x,,z" gives three parts.
std::vector<std::string> split_commas(std::string_view s) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (c == ',') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

} // namespace

// Reduces the letter styles to one comma list of n - 1 components and a time inversion, then reads
// each component term by term into its row. Errors after the order check can leave mat partly
// filled, so the caller has to look at err_ssg before using it.
void get_mat_from_ssymsymb(std::string_view symb_in, mat_view<rational> mat, std::int32_t* invt) {
    err_ssg = false;
    err_ssg_mess.clear();
    const long n = mat.rows();
    const std::string symb(ktr::trim(symb_in));
    const char* const* letters = xyz_letters;
    // The x1x2x3 letters once an "x" is followed by a digit.
    for (std::size_t k = 0; k + 1 < symb.size(); ++k)
        if (symb[k] == 'x' && symb[k + 1] >= '0' && symb[k + 1] <= '9') letters = x1_letters;
    // A "b" occurs in neither of the other two letter tables, so it is enough to recognise the abc
    // style.
    const bool transformation = symb.find('b') != std::string::npos;
    if (transformation) letters = abc_letters;
    // Terms that do not occur in the symbol are not written later, so their elements must be zero
    // from the start.
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= mat.cols(); ++j) mat(i, j) = ra::make_rational(0, 1);
    if (n < 2 || n > 11 || mat.cols() != n) {
        set_err_ssg("Error in the symbol of the operator: the matrix is not of an order from 2 to 11");
        return;
    }
    std::string text;
    if (transformation) {
        const std::size_t semi = symb.find(';');
        if (semi == std::string::npos) return;
        // The added ",0" makes one part more than the n - 1 origin values wanted, and the loop
        // below does not read it. For n = 5, "0,0,1/2,0" becomes five parts and passes the test.
        const std::vector<std::string> origin = split_commas(without_blanks(symb.substr(semi + 1) + ",0"));
        if (static_cast<long>(origin.size()) - 1 != n - 1) {
            set_err_ssg("Error in the origin coordinates");
            return;
        }
        for (long i = 1; i <= n - 1; ++i) {
            rational r;
            if (!read_fraction(origin[static_cast<std::size_t>(i - 1)], r)) {
                set_err_ssg("Error in the origin coordinates: " + origin[static_cast<std::size_t>(i - 1)]);
                return;
            }
            // The origin shift fills the last column, the place that a constant such as 1/2 takes
            // in the other styles.
            mat(i, n) = r;
        }
        // The abc style carries no time inversion, so a 1 is appended and the rest of the routine
        // can treat both kinds alike.
        text = without_blanks(symb.substr(0, semi) + ",1");
    } else {
        text = without_blanks(symb);
    }
    // Refusing the point rules out decimals: coefficients and translations have to be integers or
    // fractions to stay exact.
    for (const char c : {'=', ';', '.'}) {
        if (text.find(c) != std::string::npos) {
            set_err_ssg(std::string("Error in the symbol of the operator: symbol '") + c + "' is forbidden!");
            return;
        }
    }
    std::vector<std::string> parts = split_commas(text);
    const long commas = static_cast<long>(parts.size()) - 1;
    // One comma fewer means that the time inversion was left out, and it is taken as 1. For n = 5,
    // "x,y,z,t" has three commas and "x,y,z,t,-1" has four.
    if (commas == n - 2) {
        parts.emplace_back("1");
    } else if (commas != n - 1) {
        set_err_ssg("Error in the symbol of the operator");
        return;
    }
    std::string coords;
    for (long i = 0; i < n - 1; ++i) coords += parts[static_cast<std::size_t>(i)] + ",";
    // A letter missing from all components would leave a zero column and a singular matrix; here
    // the message can still name the letter.
    for (long k = 1; k <= n - 1; ++k) {
        if (coords.find(letters[k - 1]) == std::string::npos) {
            set_err_ssg(std::string("Error in the symbol of the operator: Missing ( ") + letters[k - 1] + " )");
            return;
        }
    }
    std::int64_t tinv = 1;
    const bool tinv_read = read_integer(parts.back(), tinv);
    if (!tinv_read || (tinv != 1 && tinv != -1)) {
        set_err_ssg("Error in the symbol of the operator: the time inversion is not 1 or -1 in " + symb);
        return;
    }
    // With the zeros set above, this completes the last row (0 ... 0 1) of the augmented matrix.
    mat(n, n) = ra::make_rational(1, 1);
    if (invt) *invt = static_cast<std::int32_t>(tinv);
    for (long i = 1; i <= n - 1; ++i) {
        const std::string& comp = parts[static_cast<std::size_t>(i - 1)];
        // Terms start at every sign.
        std::vector<std::string> terms;
        std::string cur;
        for (char c : comp) {
            // A sign at the very start has no term before it and stays with the first one:
            // "-x+1/2" splits into "-x" and "+1/2".
            if ((c == '+' || c == '-') && !cur.empty()) {
                terms.push_back(cur);
                cur.clear();
            }
            cur += c;
        }
        if (!cur.empty()) terms.push_back(cur);
        for (std::string term : terms) {
            // The longest letter that occurs (x10 before x1).
            long found = 0;
            std::size_t at = std::string::npos, len = 0;
            for (long k = n - 1; k >= 1 && found == 0; --k) {
                const std::size_t p = term.find(letters[k - 1]);
                if (p != std::string::npos) {
                    found = k;
                    at = p;
                    len = std::char_traits<char>::length(letters[k - 1]);
                }
            }
            std::string coeff;
            if (found > 0) {
                // A letter without a number before it stands for 1: "-x" becomes "-1" and "x/2"
                // becomes "1/2". Otherwise cutting the letter out is enough: "2x/3" becomes "2/3".
                if (at == 0 || term[at - 1] == '+' || term[at - 1] == '-')
                    coeff = term.substr(0, at) + "1" + term.substr(at + len);
                else
                    coeff = term.substr(0, at) + term.substr(at + len);
            } else {
                coeff = term;
            }
            rational r;
            if (!read_fraction(coeff, r)) {
                set_err_ssg("Error in the symbol of the operator: the term '" + term + "' of " + symb +
                            " is no multiple of a letter or fraction");
                return;
            }
            mat(i, found > 0 ? found : n) = r;
        }
    }
    rgr::reduced_translation(mat);
    // The last row being (0 ... 0 1), this is also the determinant of the block without the
    // translations. A failed test sets the error but leaves mat and invt filled.
    const rational det = rgr::rdet(mat);
    if (det.denominator != 1)
        set_err_ssg("The determinant of the matrix is not integer! -> " + ra::rational_text(det));
    if (det.numerator == 0) set_err_ssg("The matrix of the operator is singular! -> det=" + ra::rational_text(det));
}

// Builds each component with a sign before every term and drops a leading plus at the end. The
// bottom row is not looked at.
std::string get_ssymsymb_from_mat(cmat_view<rational> mat, std::string_view typ, std::optional<std::int32_t> invt) {
    const long n = mat.rows();
    const std::string style = ktr::trim(typ);
    const char* const* letters = xyz_letters;
    if (style == "x1x2x3") letters = x1_letters;
    const bool transformation = style == "abc";
    if (transformation) letters = abc_letters;
    std::string symb, translation;
    for (long i = 1; i <= n - 1; ++i) {
        std::string comp;
        // The bound of 10 keeps the index inside the letter tables for larger matrices.
        for (long j = 1; j <= n - 1 && j <= 10; ++j) {
            const rational v = mat(i, j);
            if (v.numerator == 0) continue;
            const std::string letter = letters[j - 1];
            if (v == ra::make_rational(1, 1)) {
                comp += "+" + letter;
            } else if (v == ra::make_rational(-1, 1)) {
                comp += "-" + letter;
            } else {
                const std::string t = ra::rational_text(v);
                const std::size_t slash = t.find('/');
                std::string term;
                // The letter goes before the slash, as get_mat_from_ssymsymb expects: 1/2 gives
                // "x/2" and -2/3 gives "-2x/3".
                if (slash != std::string::npos) {
                    const std::string num = t.substr(0, slash);
                    if (num == "1")
                        term = letter + t.substr(slash);
                    else if (num == "-1")
                        term = "-" + letter + t.substr(slash);
                    else
                        term = num + letter + t.substr(slash);
                } else {
                    term = t + letter;
                }
                if (v > ra::make_rational(0, 1)) term = "+" + term;
                comp += term;
            }
        }
        const rational t = mat(i, n);
        if (t.numerator != 0) {
            const std::string tt = ra::rational_text(t);
            if (transformation)
                translation += "," + tt;
            else
                comp += (tt[0] == '-' ? "" : "+") + tt;
        } else if (transformation) {
            // Zeros are written out too, because the reader asks for one origin value per
            // coordinate.
            translation += ",0";
        }
        if (!comp.empty() && comp[0] == '+') comp.erase(0, 1);
        if (i > 1) symb += ",";
        symb += comp;
    }
    if (transformation) {
        // Each origin value was added with a comma before it, so the first character is cut off.
        // An invt given with the abc style is not written.
        symb += ";" + (translation.empty() ? std::string() : translation.substr(1));
    } else if (invt) {
        symb += "," + ktr::trim(ktr::adjustl(ktr::format("(i2)", static_cast<int>(*invt))));
    }
    return symb;
}

void print_matrix_ssgop(const ssym_oper_type& op, std::optional<int> lun_opt) {
    const int lun = lun_opt.value_or(6);
    // The repeat count of the record format takes as many digits as the
    // order needs (an operator of ten coordinates, d = 6, has order 10).
    const long r = op.mat.size(1);
    if (r <= 0) return;
    // For order 5 this is "(5a8,a,i2)". Rows without the label supply five items and end there.
    const std::string fmt = "(" + std::to_string(r) + "a8,a,i2)";
    for (long i = 1; i <= r; ++i) {
        std::vector<std::string> items;
        // The added blank keeps neighbouring fractions of up to seven characters apart in their
        // fields of eight.
        for (long j = 1; j <= r; ++j) items.push_back(ra::rational_text(op.mat(i, j)) + " ");
        std::vector<ktr::out_item> out;
        for (const std::string& s : items) out.push_back(ktr::detail::out_of(s));
        const std::string label = "  time_inv=";
        const int tinv = op.time_inv;
        // Integer division picks the middle row: row 3 of 5, or row 4 of 6.
        if (i == r / 2 + 1) {
            out.push_back(ktr::detail::out_of(label));
            out.push_back(ktr::detail::out_of(tinv));
        }
        ktr::write_format_unit(lun, fmt, out);
    }
}

} // namespace krsl_superspacegroups
