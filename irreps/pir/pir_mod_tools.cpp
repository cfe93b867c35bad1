// pir_data_module: the tools over the database (see pir_mod.h): the writer
// of the whole database, the multiplication-table test and the complex form
// of a record, the explorer, and the commands of dravik that run them.
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "pir/pir_mod.h"
#include "platform/KRSL_Platform.h"
#include "reflections/KRSL_Propagation_Vectors.h"
#include "strings/KRSL_String_Utilities.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"

namespace pir_data_module {

namespace ktr = krsl_text_records;
namespace plat = krsl_platform;
namespace su = krsl_string_utilities;
namespace symm = krsl_crystallographic_symmetry;

namespace {

// Unit numbers handed to the record routines: output of the tools goes to unit 6, and answers to
// prompts are read from unit 5.
constexpr int console = 6;
constexpr int keyboard = 5;

// A file written beside its final name, in a file created new there, and
// put in its place when complete (the file a link names, the link kept): a
// failure leaves any file of that name as it was.
class beside_file {
public:
    // Members are initialised in the order of their declaration, so name_ must stay declared
    // before target_. The parameter has been moved from by then, which is why final_path takes
    // name_.
    explicit beside_file(std::string name) : name_(std::move(name)), target_(plat::final_path(name_)) {}
    // A negative unit means that none was free. temp_ comes from the open and is what commit later
    // renames or removes.
    bool open() {
        unit_ = ktr::find_free_unit(20);
        return unit_ >= 0 && ktr::open_new_beside(unit_, target_, ".part", temp_) == 0;
    }
    int unit() const { return unit_; }
    // Closes and replaces; false (the part removed) when the file could not
    // be written whole or put in place.
    bool commit() {
        // The close comes first because buffered output may fail only there; the && then keeps a
        // file that did not close properly from replacing the target.
        if (ktr::close_unit(unit_) == 0 && plat::replace_file(temp_, target_) == 0) return true;
        if (!temp_.empty()) plat::remove_file(temp_);
        return false;
    }
    const std::string& name() const { return name_; }

private:
    std::string name_, target_, temp_;
    int unit_ = -1;
};

// " 0", " 1", " -1", or a blank and the F10.5 text without its blanks
// (" 0.50000", " -0.86603").
std::string matrix_value(double x) {
    // Entries within 1e-4 of 0, 1 or -1 are written as bare integers, so 0.00004 becomes " 0". The
    // leading blank of each value is needed: it separates the values, and the writer cuts its
    // lines there.
    if (std::fabs(x) < 1e-4) return " 0";
    if (std::fabs(x - 1.0) < 1e-4) return " 1";
    if (std::fabs(x + 1.0) < 1e-4) return " -1";
    return " " + ktr::trim(su::pack_string(ktr::format("(f10.5)", x)));
}

} // namespace

// ---- the writer ---------------------------------------------------------------------------------

void pir_data_write(std::optional<std::string_view> prefix) {
    // The prefix is joined to the name as plain text, with no separator added: "out/" gives
    // out/PIR_data2.txt, but "out" gives outPIR_data2.txt.
    beside_file out((prefix ? ktr::trim(*prefix) : std::string()) + "PIR_data2.txt");
    if (!out.open()) plat::fatal_stop(" => The file " + out.name() + " cannot be written");
    const int u = out.unit();
    for (const auto& h : header_lines) ktr::write_line(u, h);
    for (int p = 1; p <= nrecords; ++p) {
        const std::string texts = " \"" + spacegroupsymbol(p).str() + "\" \"" + irsymbol(p).str() + "\"";
        ktr::write_fmt(u, "(i5,i4,a,5i3)", p, spacegroupnumber(p), texts, irdimension(p), irtype(p), kcount(p),
                       pmkcount(p), operatorcount(p));
        std::vector<int> kv;
        // Each arm of the k vector takes 16 consecutive integers. At 24 to a line, two arms make
        // 32 integers, on lines of 24 and 8.
        for (long b = 0; b < 16L * pmkcount(p); ++b) kv.push_back(kvector(kvectorpointer(p) + b));
        ktr::write_fmt(u, "(24i3)", kv);
        const int d = irdimension(p);
        for (int j = 1; j <= operatorcount(p); ++j) {
            std::vector<int> op;
            for (int b = 0; b < 16; ++b) op.push_back(operatormatrix(operatormatrixpointer(j, p) + b));
            ktr::write_fmt(u, "(20i4)", op);
            // The line of four translation integers exists only when kspecial is 0, so the number
            // of lines per operator differs between records and a reader of the file must apply
            // the same condition.
            if (kspecial(p) == 0)
                ktr::write_fmt(u, "(4i3)", irtranslation(1, j, p), irtranslation(2, j, p), irtranslation(3, j, p),
                               irtranslation(4, j, p));
            std::string lineout;
            const long q = irmatrixpointer(j, p);
            // The stored matrix holds indices into a table of constants, not the values
            // themselves; d * d consecutive entries are looked up and joined into one long text
            // before it is cut.
            for (long e = 0; e < static_cast<long>(d) * d; ++e) lineout += matrix_value(constant_value(irmatrix(q + e)));
            // Lines of at most 80 characters, each cut before a blank.
            while (lineout.size() > 80) {
                // The search starts at index 80, so a blank just after the 80th character allows a
                // full line. Each piece begins with its blank: 64 entries of the form " 0" make
                // 128 characters, cut into 80 and 48. The values are far shorter than a line, so
                // the cut is never at 0 and the loop always advances.
                const std::size_t cut = lineout.rfind(' ', 80);
                ktr::write_line(u, lineout.substr(0, cut));
                lineout.erase(0, cut);
            }
            if (!lineout.empty()) ktr::write_line(u, lineout);
        }
    }
    if (!out.commit()) plat::fatal_stop(" => The file " + out.name() + " cannot be written");
}

// ---- the multiplication-table test --------------------------------------------------------------

namespace {

// Columns: the primitive translations of each lattice, over a denominator.
constexpr int primitive_translations[7][3][3] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},         // P
    {{2, 0, 0}, {0, 1, -1}, {0, 1, 1}},        // A
    {{1, 0, -1}, {0, 2, 0}, {1, 0, 1}},        // B
    {{1, -1, 0}, {1, 1, 0}, {0, 0, 2}},        // C
    {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}},         // F
    {{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}},      // I
    {{2, 1, 1}, {-1, 1, 1}, {-1, -2, 1}}};     // R
// The order follows the index returned by lattice_index, the same as in the table above. In the
// test below the innermost triple is one translation: the first for R is (2, 1, 1) / 3.
constexpr int primitive_denominator[7] = {1, 2, 2, 2, 2, 2, 3};
// The same three values go into each matrix request of the test, so the two sides of a comparison
// belong to the same k vector.
constexpr kvector_parameters test_parameters{0.11, 0.12, 0.13};

} // namespace

// Checks that D(a) D(b) equals D(ab) for every ordered pair from the record's operators and three
// primitive translations. With 8 operators that is 11 elements and 121 products. The first failure
// ends the test; message is assigned only then.
void pir_data_test_multiplication_table(int irnumber, bool& ok, text_out message) {
    ok = true;
    const int nop = operatorcount(irnumber);
    std::vector<operator_matrix> ops(static_cast<std::size_t>(nop + 3));
    for (int n = 1; n <= nop; ++n) pir_data_unpack_operatormatrix(irnumber, n, ops[static_cast<std::size_t>(n - 1)]);
    // The first character of the space group symbol is the centring letter, which selects the
    // translations to add.
    const int lat = lattice_index(spacegroupsymbol(irnumber).view()[0]);
    if (lat < 0) {
        message.assign("Error in pir_data_get_test_multiplication_table:centering type not found");
        ok = false;
        return;
    }
    for (int c = 0; c < 3; ++c) {
        std::array<int, 16> v{};
        const int den = primitive_denominator[lat];
        for (int i = 0; i < 4; ++i) v[static_cast<std::size_t>(5 * i)] = den;
        for (int i = 0; i < 3; ++i) v[static_cast<std::size_t>(4 * i + 3)] = primitive_translations[lat][c][i];
        // Numerators and denominator can share a factor here: for A with c = 0 each nonzero entry
        // is 2.
        pir_data_factor(16, v);
        operator_matrix& m = ops[static_cast<std::size_t>(nop + c)];
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) m(i, j) = v[static_cast<std::size_t>(4 * (i - 1) + j - 1)];
    }
    const int n = nop + 3;
    const int d = irdimension(irnumber);
    std::vector<array2<double>> irmat;
    std::string mess(132, ' ');
    for (int i = 0; i < n; ++i) {
        irmat.emplace_back("irmat", 1, max_dimension, 1, max_dimension);
        // The matrices of the single elements are made once, before the pair loop, which then
        // needs one new request per product.
        pir_data_get_irmatrix(irnumber, test_parameters, ops[static_cast<std::size_t>(i)], irmat.back(), max_dimension, ok,
                              mess);
        if (!ok) {
            message.assign(mess);
            return;
        }
    }
    array2<double> irmat2("irmat2", 1, max_dimension, 1, max_dimension);
    array2<double> irmat3("irmat3", 1, max_dimension, 1, max_dimension);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            operator_matrix prod;
            pir_data_opmlt(ops[static_cast<std::size_t>(i)], ops[static_cast<std::size_t>(j)], prod);
            // The matrix of the product operator is requested from the operator itself,
            // independently of the two factors; this is what gives the comparison its meaning.
            pir_data_get_irmatrix(irnumber, test_parameters, prod, irmat2, max_dimension, ok, mess);
            if (!ok) {
                message.assign(mess);
                return;
            }
            // Arrays have the maximum size, but only the leading d by d block is multiplied and
            // compared.
            pir_data_dmatmlt(irmat[static_cast<std::size_t>(i)], irmat[static_cast<std::size_t>(j)], irmat3, d, d, d);
            for (int r = 1; r <= d; ++r)
                for (int c = 1; c <= d; ++c)
                    if (std::fabs(irmat3(r, c) - irmat2(r, c)) > 1e-6) {
                        message.assign(" Error in pir_data_test_multiplication_table: IR matrices do not have the same "
                                       "multiplication table as the operators");
                        ok = false;
                        return;
                    }
        }
}

// ---- the complex form ---------------------------------------------------------------------------

void pir_data_get_transform2complex(int irnumber, krsl_text_records::mat_view<std::complex<double>> t,
                                    krsl_text_records::mat_view<std::complex<double>> tinv, int n) {
    using cd = std::complex<double>;
    const int d = irdimension(irnumber);
    const int np = pmkcount(irnumber);
    const int nk = kcount(irnumber);
    const int type = irtype(irnumber);
    // Size of the block belonging to one arm; d must be a multiple of np. With d = 8 and np = 2, f
    // is 4, and below q is 1 and h is 2.
    const int f = d / np;
    // n is the extent of t, tinv and this work matrix, and must be at least d, since indices run
    // up to d.
    array2<cd> m("transform2complex_work", 1, n, 1, n, cd{0.0, 0.0});
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) t(i, j) = 0.0;
    // The start: the unit matrix, or in every arm block quarter blocks 2 and 4 exchanged.
    if (np == nk || type == 1) {
        for (int i = 1; i <= d; ++i) t(i, i) = 1.0;
    } else {
        const int q = f / 4;
        static constexpr int permute[4] = {0, 3, 2, 1};   // IPERMUTE: ones at (1,1), (2,4), (3,3), (4,2)
        // Rows take their one from the permuted quarter. With f = 4 the second arm has rows 5, 6,
        // 7, 8 with ones in columns 5, 8, 7, 6.
        for (int a = 0; a < np; ++a)
            for (int qb = 0; qb < 4; ++qb)
                for (int i = 1; i <= q; ++i) t(a * f + qb * q + i, a * f + permute[qb] * q + i) = 1.0;
    }
    const double s = 1.0 / std::sqrt(2.0);
    // For type 1 with np equal to nk, t stays the unit matrix. Otherwise components x and y, half
    // an arm block apart, become (x - iy)/sqrt(2) in the first half and (x + iy)/sqrt(2) in the
    // second. The factor s keeps the rows at unit length.
    if (!(type == 1 && np == nk)) {
        const int h = f / 2;
        for (int a = 0; a < np; ++a)
            for (int i = 1; i <= h; ++i) {
                const int o = a * f;
                m(o + i, o + i) = s;
                m(o + i, o + h + i) = cd{0.0, -s};
                m(o + h + i, o + i) = s;
                m(o + h + i, o + h + i) = cd{0.0, s};
            }
        // The step multiplies from the left, so it acts after the exchange already in t. The
        // result overwrites an operand, so pir_data_zmatmlt has to accept that.
        pir_data_zmatmlt(m, t, t, d, d, d);
    }
    // Gathers the (x - iy) halves of the arms in the first d/2 rows and their conjugates in the
    // rest. With np = 2 and f = 4, new rows 1 to 8 are old rows 1, 2, 5, 6, 3, 4, 7, 8. The work
    // matrix still holds the previous step, hence the clearing.
    if (type != 1) {
        // New half blocks 1..np: the first halves of the arm blocks; np+1..2np: the second halves.
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) m(i, j) = 0.0;
        const int h = f / 2;
        for (int a = 0; a < np; ++a)
            for (int i = 1; i <= h; ++i) {
                m(a * h + i, a * f + i) = 1.0;
                m((np + a) * h + i, a * f + h + i) = 1.0;
            }
        pir_data_zmatmlt(m, t, t, d, d, d);
    }
    // Each factor of t is unitary, so the conjugate transpose is the inverse. Only the d by d part
    // of tinv is assigned; entries beyond it keep what the caller had there.
    for (int i = 1; i <= d; ++i)
        for (int j = 1; j <= d; ++j) tinv(j, i) = std::conj(t(i, j));
}

// ---- the explorer -------------------------------------------------------------------------------

namespace {

// Prompts end without a line break, so the console is flushed before waiting for input. False
// means the end of the input or a failed read.
bool read_answer(std::string& line) {
    ktr::flush_unit(console);
    line.clear();
    return ktr::read_line(keyboard, line) == 0;
}

void prompt(std::string_view text) { ktr::write_no_advance(console, text); }

// One space group of the dialogue: its lines of smb_file.smb into block
// when the group's block is made; false ends the dialogue (what the group
// had of its block is dropped).
bool explore_group(std::vector<std::string>& block) {
    block.clear();
    // Values for the free parameters in the listing of representations; the k vectors printed
    // there are samples at this point, unrelated to the vector the user enters next.
    const kvector_parameters listing{0.2387133f, 0.412971f, 0.331121f};
    std::string answer;
    prompt(" => Enter the space Group (HM-symbol or number): ");
    if (!read_answer(answer)) return false;
    // Cut before the test for an empty answer, so only the first 20 characters count.
    if (answer.size() > 20) answer.resize(20);
    if (ktr::len_trim(answer) == 0) return false;
    // Kept apart because answer is reused for the propagation vector, while the selection and the
    // final block still need the group.
    const std::string group_answer = ktr::trim(answer);
    fstring<10> pir_symbol;
    const int number = space_group_number(answer, pir_symbol);
    if (number == 0) return false;
    symm::space_group_type group;
    symm::set_spacegroup(ktr::trim(answer), group);
    if (symm::err_symm) return false;
    const int first = spg_point(1, number), last = spg_point(2, number);
    ktr::write_line(console, "  SPACE GROUP SYMBOL: " + pir_symbol.trimmed());
    block.push_back("  SPACE GROUP SYMBOL: " + pir_symbol.trimmed());
    for (int r = first; r <= last; ++r) {
        const std::array<double, 3> k = kvector_form(r, 1).at(listing);
        ktr::write_fmt(console, "(a,i5,a,i2,a,3f8.4)", " Irrep#", r - first + 1, ": " + irsymbol(r).str() + " Dimension: ",
                       irdimension(r), " k-vector: ", k[0], k[1], k[2]);
    }
    prompt(" => Enter the propagation vector: ");
    if (!read_answer(answer)) return false;
    float k1 = 0, k2 = 0, k3 = 0;
    // Text that cannot be read as three numbers ends the dialogue, as do infinities and NaN.
    if (ktr::read_free(answer, k1, k2, k3) != 0 || !std::isfinite(k1) || !std::isfinite(k2) || !std::isfinite(k3))
        return false;
    prompt(" => Extended Little Group (ELG) or Full Irreps (FI): ");
    std::string choice;
    // The end of the input is not a failure at this prompt: it leaves the choice empty, which
    // means full irreps, like anything whose first three characters are not ELG or elg.
    if (!read_answer(choice)) choice.clear();
    choice = ktr::trim(choice).substr(0, std::min<std::size_t>(3, ktr::trim(choice).size()));
    const bool extended = choice == "ELG" || choice == "elg";
    if (last < first) return false;
    vec3_sp ktar;
    ktar(1) = k1;
    ktar(2) = k2;
    ktar(3) = k3;
    // records and params run in parallel: params[s] holds the free parameters with which
    // records[s] is evaluated.
    const selection_type sel = select_records(group_answer, ktar);
    if (sel.records.empty()) return false;
    // The star and the matrices of every selected representation.
    const int r1 = sel.records.front();
    ktr::write_line(console, " => Star of +/-K : ");
    for (int e = 1; e <= pmkcount(r1); ++e) {
        const std::array<double, 3> k = kvector_form(r1, e).at(sel.params.front());
        ktr::write_fmt(console, "(a,i2,a,3f8.4)", "    k", e, ": ", k[0], k[1], k[2]);
    }
    array2<double> p("explorer_p", 1, max_dimension, 1, max_dimension);
    array2<double> dm("explorer_d", 1, max_dimension, 1, max_dimension);
    for (std::size_t s = 0; s < sel.records.size(); ++s) {
        const int r = sel.records[s];
        const int d = irdimension(r);
        ktr::write_line(console, " =>  Irrep(" + irsymbol(r).str() + ")");
        for (int j = 1; j <= operatorcount(r); ++j) {
            operator_matrix op;
            pir_data_unpack_operatormatrix(r, j, op);
            krsl_math_3d::mat3_i rot;
            vec3_sp tr;
            for (int i = 1; i <= 3; ++i) {
                // Operators are integer matrices over the common denominator op(4,4). Rotation
                // entries must be multiples of it for the integer division to be exact; the
                // translation is divided as real. With denominator 2, a rotation entry -2 gives -1
                // and a translation entry 1 gives 0.5.
                for (int c = 1; c <= 3; ++c) rot(i, c) = op(i, c) / op(4, 4);
                tr(i) = static_cast<float>(op(i, 4)) / static_cast<float>(op(4, 4));
            }
            std::string sym(40, ' ');
            symm::get_symsymbi(rot, tr, sym);
            pir_data_unpack_irmatrix_pointoperator(r, j, p, max_dimension);
            bool ok = false;
            std::string mess(256, ' ');
            pir_data_get_irmatrix(r, sel.params[s], op, dm, d, ok, mess);
            if (!ok) {
                ktr::write_line(console, " => Error :" + ktr::trim(mess));
                return false;
            }
            ktr::write_fmt(console, "(i3,a)", j, "  " + ktr::trim(sym));
            std::vector<double> pv, dv;
            // The two matrices are flattened in different orders: P column by column, D row by
            // row. For d = 2 the lists are P11 P21 P12 P22 and D11 D12 D21 D22.
            for (int c = 1; c <= d; ++c)
                for (int i = 1; i <= d; ++i) pv.push_back(p(i, c));
            for (int i = 1; i <= d; ++i)
                for (int c = 1; c <= d; ++c) dv.push_back(dm(i, c));
            ktr::write_fmt(console, "(a,2304f10.5)", "        P(R)-matrix:", pv);
            ktr::write_fmt(console, "(a,2304f10.5)", "  D(g={R|v})-matrix:", dv);
        }
    }
    std::vector<std::string> lines;
    std::string mess;
    // Lines join the block only on success. A failure without a message ends the dialogue
    // silently.
    if (!pir_database_lines(group_answer, ktar, extended, lines, mess)) {
        if (!mess.empty()) ktr::write_line(console, " => Error :" + mess);
        return false;
    }
    // The comment line names the group as the user typed it.
    block.insert(block.end(), lines.begin(), lines.end());
    return true;
}

} // namespace

void explore_pir_database() {
    if (!pir_data_read(database_folder())) {
        bool present = false;
        // Called again just to learn whether the folder setting is present, so that the message
        // can name the missing variable.
        database_folder(&present);
        plat::fatal_stop(" => The database of physically irreducible representations: " + err_pir_mess.trimmed() +
                         (present ? "" : " (QUELMARK is not set)"));
    }
    const std::string name = "smb_file.smb";
    // Asked before any exploring, so a refusal costs no work. Only y, Y or yes in any case agrees;
    // the end of the input counts as no.
    if (plat::file_exists(name)) {
        prompt(" => The file smb_file.smb exists; replace it (Y/N)? ");
        std::string yes;
        if (!read_answer(yes) || (ktr::trim(yes) != "y" && ktr::trim(yes) != "Y" && su::u_case(ktr::trim(yes)) != "YES")) {
            ktr::write_line(console, " => smb_file.smb is kept as it was; nothing explored");
            return;
        }
    }
    // The file is made with the first block: a dialogue that ends before
    // one (an empty input, the end of the input at a prompt, a group the
    // database does not know) writes nothing, and an existing file stays.
    beside_file out(name);
    bool opened = false;
    std::vector<std::string> block;
    while (explore_group(block)) {
        // Opened once, at the first completed block; later blocks are appended to the same unit,
        // and the final name is touched only by the commit after the loop.
        if (!opened && !out.open()) plat::fatal_stop(" => The file smb_file.smb cannot be written");
        opened = true;
        for (const auto& l : block) ktr::write_line(out.unit(), l);
    }
    if (!opened) {
        ktr::write_line(console, " => No block made: smb_file.smb is not written");
        return;
    }
    if (!out.commit()) plat::fatal_stop(" => The file smb_file.smb cannot be written");
}

// ---- the commands -------------------------------------------------------------------------------

int run_tool(std::string_view command, const std::vector<std::string>& args) {
    // The result serves as a status: 0 for success, 1 for an unknown command, a bad record range
    // or a failed test. Exploring returns 0 even when no file was made.
    if (command == "--pir-explore") {
        explore_pir_database();
        return 0;
    }
    if (command == "--pir-write") {
        load_database(database_folder());
        const std::string prefix = args.empty() ? std::string() : args.front();
        pir_data_write(prefix);
        ktr::write_line(console, " => The database is written to " + prefix + "PIR_data2.txt");
        return 0;
    }
    if (command == "--pir-test") {
        load_database(database_folder());
        int first = 1, last = nrecords;
        // An unreadable number becomes 0, which the range check below refuses. No argument tests
        // all records, "5" only record 5, and "5 9" records 5 to 9.
        if (!args.empty() && ktr::read_free(args[0], first) != 0) first = 0;
        if (args.size() > 1 && ktr::read_free(args[1], last) != 0) last = 0;
        if (args.size() == 1) last = first;
        if (first < 1 || last > nrecords || last < first) {
            ktr::write_line(console, ktr::format("(a,i0)", " => Records are numbered 1 to ", nrecords));
            return 1;
        }
        int failed = 0;
        for (int r = first; r <= last; ++r) {
            bool ok = false;
            std::string mess(132, ' ');
            // A failing record is counted and reported, and the loop goes on, so one run shows the
            // failures of the whole range.
            pir_data_test_multiplication_table(r, ok, mess);
            if (!ok) {
                ++failed;
                ktr::write_line(console, ktr::format("(a,i0,a)", " => Record ", r, " (" + irsymbol(r).trimmed() + " of " +
                                                                        spacegroupsymbol(r).trimmed() + "): ") +
                                             ktr::trim(mess));
            }
        }
        ktr::write_fmt(console, "(a,i0,a,i0,a)", " => Multiplication-table test of ", last - first + 1, " records: ", failed,
                       " failed");
        return failed == 0 ? 0 : 1;
    }
    ktr::write_line(console, " => Unknown command " + std::string(command) +
                                 "; the tools are --pir-explore, --pir-write [prefix], --pir-test [first [last]]");
    return 1;
}

} // namespace pir_data_module
