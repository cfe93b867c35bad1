// pir_data_module: the representations of the database written as the
// block of an input file of dravik, the list of the representations of a
// space group, the symbols of the groups (see pir_mod.h).
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "math/KRSL_Math_General.h"
#include "pir/pir_mod.h"
#include "platform/KRSL_Platform.h"
#include "reflections/KRSL_Propagation_Vectors.h"
#include "strings/KRSL_String_Utilities.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"

namespace pir_data_module {

namespace ktr = krsl_text_records;
namespace mg = krsl_math_general;
namespace su = krsl_string_utilities;
namespace symm = krsl_crystallographic_symmetry;
namespace pvec = krsl_propagation_vectors;

// ---- symbols ---------------------------------------------------------------------------------

void convert_spg_symbol_qm_to_pir(std::string_view symbol, text_out pir_symbol) {
    // Trailing blanks go first; a blank inside the text that follows another blank only yields an
    // empty word, which adds nothing to the joined symbol.
    const std::string text(symbol.substr(0, static_cast<std::size_t>(ktr::len_trim(symbol))));
    // The words between blanks.  A word is kept whole: cut to six characters,
    // as the published procedure does, a symbol written without blanks could
    // name another group (P42/mnm would become P4_2/m).
    std::vector<std::string> parts;
    std::string word;
    for (const char c : text) {
        if (c == ' ') {
            parts.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    parts.push_back(word);
    std::string out;
    for (std::string& p : parts) {
        // Two neighbouring digits from 1 to 6 are read as a screw axis and parted by an
        // underscore: the words P, 42/m, n, m become P, 4_2/m, n, m and join to P4_2/mnm. The
        // break limits this to one underscore per word, so P6122 written without blanks becomes
        // P6_122 and not P6_1_22.
        for (std::size_t j = 0; j + 1 < p.size(); ++j)
            if (p[j] >= '1' && p[j] <= '6' && p[j + 1] >= '1' && p[j + 1] <= '6') {
                p.insert(j + 1, "_");
                break;
            }
        out += ktr::trim(p);
    }
    out = su::pack_string(out);
    if (out.size() > 10) out.resize(10);
    pir_symbol.assign(out);
}

// Accepts either a number or a symbol. Text that read_free cannot turn into a nonzero integer is
// converted to the spelling of the database and looked up. A result of 0 means that no group was
// found, and pir_symbol is then blank.
int space_group_number(std::string_view symbol, text_out pir_symbol) {
    pir_symbol.assign("");
    if (ktr::len_trim(symbol) == 0) return 0;
    int number = 0;
    if (ktr::read_free(symbol, number) != 0) number = 0;
    if (number != 0) {
        if (number < 1 || number > 230) return 0;
        pir_symbol.assign(spg_group(number));
        return number;
    }
    fstring<10> converted;
    convert_spg_symbol_qm_to_pir(symbol, converted);
    // The comparison is exact, so a symbol counts as known only when its converted spelling equals
    // an entry of spg_group.
    for (int n = 1; n <= 230; ++n)
        if (converted.trimmed() == spg_group(n)) {
            pir_symbol.assign(spg_group(n));
            return n;
        }
    return 0;
}

// ---- the selection ---------------------------------------------------------------------------------

namespace {

// Whether the arms of the record's star include -k: k equivalent to -k
// (a first entry without parameters, 2k in the reciprocal lattice), or the
// entries are one per pair of arms k, -k.
bool record_has_minus_k(int r) {
    // Fewer entries than arms means that each entry stands for a pair k, -k, so -k is in the star
    // without looking at the vector itself.
    if (pmkcount(r) != kcount(r)) return true;
    // With free parameters a general k is not equivalent to -k, so the test on the constant part
    // below would prove nothing here.
    if (kspecial(r) == 0) return false;
    const kvector_form_type f = kvector_form(r, 1);
    vec3_sp k;
    for (int i = 1; i <= 3; ++i) k(i) = static_cast<float>(f.constant[static_cast<std::size_t>(i - 1)]);
    return pvec::k_equiv_minus_k(k, spacegroupsymbol(r).view().substr(0, 1));
}

} // namespace

// Finds the records whose star and first k-vector entry fit the given k. The lists records and
// params grow together, so params[m] holds the free parameters of records[m]; callers index both
// with the same m. A number of 0 reports an unknown group, while a valid number with empty lists
// means that no record fits k.
selection_type select_records(std::string_view spg_symbol, const vec3_sp& k) {
    selection_type sel;
    fstring<10> pir_symbol;
    sel.number = space_group_number(spg_symbol, pir_symbol);
    if (sel.number == 0) return sel;
    symm::space_group_type group;
    symm::set_spacegroup(ktr::trim(spg_symbol), group);
    // The group setup reports failure through the flag err_symm and not through a return value, so
    // it has to be read before group is used. Clearing the number lets callers treat this like an
    // unknown symbol.
    if (symm::err_symm) {
        sel.number = 0;
        return sel;
    }
    pvec::group_k_type gk;
    pvec::k_star(k, group, gk);
    sel.nk = gk.star_count;
    sel.k_equiv_minus_k = gk.k_equals_minus_k;
    sel.k_to_minus_k = gk.k_to_minus_k;
    // -k belongs to the star in two ways: it is equivalent to k, or an operator of the group takes
    // k to it. Either way the record must also contain -k.
    const bool minus_in_star = gk.k_equals_minus_k || gk.k_to_minus_k;
    const std::array<double, 3> kd{k(1), k(2), k(3)};
    for (int r = spg_point(1, sel.number); r <= spg_point(2, sel.number); ++r) {
        // These two comparisons drop records with another star before any equations are solved.
        // They also part a special point from a line or plane through it, whose form may contain
        // the same k but whose star has a different size.
        if (kcount(r) != sel.nk || record_has_minus_k(r) != minus_in_star) continue;
        kvector_parameters p{};
        // Only the first entry is tried, so k must be the arm that the database lists first, with
        // the same components; another arm of the same star is not matched here.
        if (!solve_kvector_form(kvector_form(r, 1), kd, p)) continue;
        sel.records.push_back(r);
        sel.params.push_back(p);
    }
    return sel;
}

// ---- the block -----------------------------------------------------------------------------------

namespace {

// The symbol of an operator as the library writes it (x+1/2,-y,z).
std::string operator_symbol(const operator_matrix& m) {
    // All elements of the operator share the denominator m(4,4). With 2 there, a stored -2 is the
    // rotation element -1 and a stored 1 in column 4 is the translation 1/2. The integer division
    // for the rotation relies on its elements being multiples of the denominator.
    krsl_math_3d::mat3_i rot;
    vec3_sp tr;
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) rot(i, j) = m(i, j) / m(4, 4);
        tr(i) = static_cast<float>(m(i, 4)) * (1.0f / static_cast<float>(m(4, 4)));
    }
    std::string text(40, ' ');
    symm::get_symsymbi(rot, tr, text);
    return ktr::trim(text);
}

// A matrix line of the block: the head, two blanks, the e x e leading block
// row by row, as integers when every element is one.
std::string matrix_line(const std::string& head, const array2<float>& m, int e) {
    const krsl_text_records::cmat_view<float> block = krsl_text_records::cmat_view<float>(m).block(1, e, 1, e);
    if (mg::zbelongm(block)) {
        std::vector<int> v;
        // Rounding matters: the elements come from cosines and products, and a plain cast would
        // turn 0.9999999 into 0. Integers take 3 characters and reals 10, so a 6 x 6 block needs
        // 108 or 360 characters after the head.
        for (int i = 1; i <= e; ++i)
            for (int j = 1; j <= e; ++j) v.push_back(static_cast<int>(std::lround(m(i, j))));
        return ktr::format("(a,2304i3)", head + "  ", v);
    }
    std::vector<float> v;
    for (int i = 1; i <= e; ++i)
        for (int j = 1; j <= e; ++j) v.push_back(m(i, j));
    return ktr::format("(a,2304f10.5)", head + "  ", v);
}

} // namespace

// On every return of false lines is empty. mess stays empty when the symbol is blank or unknown or
// no record fits k, and gives the reason in the other cases, so a caller can tell "nothing found"
// from "found but unusable".
bool pir_database_lines(std::string_view spg_symbol, const vec3_sp& k, bool extended, std::vector<std::string>& lines,
                        std::string& mess) {
    lines.clear();
    mess.clear();
    if (ktr::len_trim(spg_symbol) == 0) return false;
    const selection_type sel = select_records(spg_symbol, k);
    if (sel.number == 0 || sel.records.empty()) return false;
    const int n = static_cast<int>(sel.records.size());
    if (n > max_selected) {
        mess = ktr::format("(a,i0,a,i0)", "the database holds ", n, " representations for this k; the block takes at most ",
                           max_selected);
        return false;
    }
    // Each operator is written once and followed by the matrices of all representations, so the
    // records must agree on the operators. The test compares the counts; the order is taken to be
    // the same, because symbols keeps the text from the last record.
    const int nop = operatorcount(sel.records.front());
    for (const int r : sel.records)
        if (operatorcount(r) != nop) {
            mess = "the records of the space group do not have the same operators";
            return false;
        }
    // The divisor of the extended little group: the arms of one entry.
    const bool minus_pairs = !sel.k_equiv_minus_k && sel.k_to_minus_k;
    // For a star of 6 arms in which -k is reached but not equivalent, the divisor is 3, and a
    // representation of dimension 6 gives a block of 2. Without such pairs it is 6 and the block
    // is 1. The lower limit of 1 also keeps the remainder below defined.
    int divisor = minus_pairs ? sel.nk / 2 : sel.nk;
    if (divisor < 2) divisor = 1;
    std::vector<int> dims;
    for (const int r : sel.records) {
        const int d = irdimension(r);
        if (extended && d % divisor != 0) {
            mess = ktr::format("(a,i0,a,i0,a)", "a representation of dimension ", d, " does not divide over the ", divisor,
                               " entries of the star");
            return false;
        }
        dims.push_back(extended ? d / divisor : d);
    }
    lines.push_back("! Put the number of operators, irreps and dimensions of each irrep   " + ktr::trim(spg_symbol));
    lines.push_back(ktr::format("(a,2i4,48i3)", extended ? "EXTENDED_LITTLE_GROUP " : "FULL_GROUP_IR ", nop, n, dims));

    // The matrices of every selected representation for every operator.
    std::vector<std::vector<array2<float>>> full(static_cast<std::size_t>(n));
    std::vector<std::string> symbols(static_cast<std::size_t>(nop));
    // One work matrix of the largest size serves all representations; just its leading d x d part
    // is cleared, filled and copied in each round.
    array2<double> work("pir_database_matrix", 1, max_dimension, 1, max_dimension);
    for (int m = 0; m < n; ++m) {
        const int r = sel.records[static_cast<std::size_t>(m)];
        const int d = irdimension(r);
        for (int g = 1; g <= nop; ++g) {
            operator_matrix op;
            pir_data_unpack_operatormatrix(r, g, op);
            symbols[static_cast<std::size_t>(g - 1)] = operator_symbol(op);
            bool ok = false;
            std::string why(132, ' ');
            pir_data_get_irmatrix(r, sel.params[static_cast<std::size_t>(m)], op, work, d, ok, why);
            if (!ok) {
                lines.clear();
                mess = ktr::trim(why);
                return false;
            }
            array2<float> f("full_irreps", 1, d, 1, d);
            for (int i = 1; i <= d; ++i)
                for (int j = 1; j <= d; ++j) f(i, j) = static_cast<float>(work(i, j));
            full[static_cast<std::size_t>(m)].push_back(std::move(f));
        }
    }
    // The block runs over operators first and representations second, the reverse of the loops
    // above, which is why all matrices are kept in full before the first one is written.
    for (int g = 1; g <= nop; ++g) {
        lines.push_back("SG_SYMM: " + symbols[static_cast<std::size_t>(g - 1)]);
        for (int m = 0; m < n; ++m) {
            const int r = sel.records[static_cast<std::size_t>(m)];
            const std::string head =
                ktr::trim(su::pack_string(ktr::format("(a,i2,a,a8,a)", "IRREPR#", m + 1, " (", irsymbol(r), "):")));
            const std::string line = matrix_line(head, full[static_cast<std::size_t>(m)][static_cast<std::size_t>(g - 1)],
                                                 dims[static_cast<std::size_t>(m)]);
            // The length is known only after formatting, since it depends on the integer or real
            // form. Lines already collected are dropped so that no partial block is returned.
            if (line.size() > max_block_line) {
                lines.clear();
                mess = ktr::format("(a,a,a,i0,a,i0,a)", "the matrices of ", irsymbol(r).trimmed(), " (dimension ",
                                   dims[static_cast<std::size_t>(m)], ") do not fit the ", static_cast<int>(max_block_line),
                                   " characters of a line of the input file");
                return false;
            }
            lines.push_back(line);
        }
    }
    return true;
}

// The presence of option selects the extended little group; its text is not looked at. The
// database is loaded before the selection reads its arrays, and nothing is written to unit unless
// the whole block was built.
void pir_database(int unit, std::string_view database_dir, std::string_view spg_symbol, const vec3_sp& k, bool& ok,
                  text_out mess, std::optional<std::string_view> option) {
    load_database(database_dir);
    std::vector<std::string> lines;
    std::string why;
    ok = pir_database_lines(spg_symbol, k, option.has_value(), lines, why);
    mess.assign(why);
    if (!ok) return;
    for (const auto& l : lines) ktr::write_line(unit, l);
}

// ---- the list of the representations of a space group ---------------------------------------------

void get_irreps_pir_database(std::string_view spg_symbol, int unit) {
    if (!data_read) load_database(database_folder());
    fstring<10> pir_symbol;
    const int number = space_group_number(spg_symbol, pir_symbol);
    // An unknown group ends the listing before the heading, so unit receives no output.
    if (number == 0) return;
    const std::string stars = " " + std::string(107, '*') + " ";
    ktr::write_line(unit, "");
    ktr::write_line(unit, stars);
    ktr::write_fmt(unit, "(a,a,a,i4)",
                   " Labels of Full Physically Irreducible Representations and Kvectors for Space Group: ",
                   pir_symbol.trimmed(), "     Number:", number);
    ktr::write_line(unit, stars);
    ktr::write_line(unit, "");
    int n = 0;
    for (int r = spg_point(1, number); r <= spg_point(2, number); ++r) {
        // The printed number counts from 1 within the group and is not the record index r.
        ++n;
        const std::array<std::string, 3> t = kvector_texts(kvector_form(r, 1));
        ktr::write_fmt(unit, "(a,i5,a,a8,a,i2,a)", " Irrep#", n, ": ", irsymbol(r), " Dimension: ", irdimension(r),
                       " k-vector:  [" + t[0] + "," + t[1] + "," + t[2] + "]");
    }
    ktr::write_line(unit, "");
    ktr::write_line(unit, " => Warning ! to get the proper result for a vector inside the Brillouin Zone");
    ktr::write_line(unit, "    The provided values for a,b,g components of the k-vector should not be simple fractions");
    ktr::write_line(unit, "");
}

} // namespace pir_data_module
