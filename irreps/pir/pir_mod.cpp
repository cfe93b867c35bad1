// pir_data_module: the table of values, the space-group symbols, the reader
// of PIR_data.txt and the loading of the database (see pir_mod.h).
//
// The file: three header lines, then one record per representation, each a
// sequence of free-form (list-directed) reads that start on a new line:
//     r  group  "symbol"  "label"  d  type  kcount  pmkcount  nop
//     16 * pmkcount k-vector bytes
//     per operator: 16 operator bytes; the translation (4 integers) when
//     the first k-vector entry has free parameters; d * d matrix values
// Every value is checked where it is read (bytes in -128..127, counts within
// the limits of the database, denominators, matrix values in the table), and
// a failure names the file and the line where the record part began.
#include "pir/pir_mod.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/KRSL_Platform.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"

namespace pir_data_module {

namespace ktr = krsl_text_records;
namespace plat = krsl_platform;
namespace su = krsl_string_utilities;

// Loads the database of irreps into the arrays of the module and translates between matrix values
// and their one-byte indices. load_database is the guarded entry: it calls pir_data_read until one
// read has succeeded and stops the program on failure. pir_data_read empties the arrays, opens the
// file and lets a database_reader collect and check the records in its own vectors. The records
// are installed after the whole file has passed, so a failed read leaves the arrays empty rather
// than half filled.
void init_err_pir() { ktr::clear_error_pair(err_pir, err_pir_mess); }

// ---- the table of values --------------------------------------------------------------------------

namespace {

// Single-precision constants, held as doubles (so sqrt(3)/2 is
// 0.8660253882408142, not the double nearest to it).
constexpr std::array<float, 25> constants_sp{0.0f,         1.0f,         -1.0f,       0.5f,        -0.5f,
                                             0.25f,        -0.25f,       0.8660254f,  -0.8660254f, 0.70710677f,
                                             -0.70710677f, 0.4330127f,   -0.4330127f, 0.6830127f,  -0.6830127f,
                                             0.18301271f,  -0.18301271f, 0.9659258f,  -0.9659258f, 0.25881904f,
                                             -0.25881904f, 0.61237246f,  -0.61237246f, 0.35355338f, -0.35355338f};

// The position in the table is the space-group number less one, so the order of the entries must
// not change. An underscore introduces the subscript of a screw axis.
constexpr std::array<std::string_view, 230> spg_group_table{
    "P1",        "P-1",       "P2",        "P2_1",      "C2",        "Pm",        "Pc",        "Cm",
    "Cc",        "P2/m",      "P2_1/m",    "C2/m",      "P2/c",      "P2_1/c",    "C2/c",      "P222",
    "P222_1",    "P2_12_12",  "P2_12_12_1", "C222_1",   "C222",      "F222",      "I222",      "I2_12_12_1",
    "Pmm2",      "Pmc2_1",    "Pcc2",      "Pma2",      "Pca2_1",    "Pnc2",      "Pmn2_1",    "Pba2",
    "Pna2_1",    "Pnn2",      "Cmm2",      "Cmc2_1",    "Ccc2",      "Amm2",      "Abm2",      "Ama2",
    "Aba2",      "Fmm2",      "Fdd2",      "Imm2",      "Iba2",      "Ima2",      "Pmmm",      "Pnnn",
    "Pccm",      "Pban",      "Pmma",      "Pnna",      "Pmna",      "Pcca",      "Pbam",      "Pccn",
    "Pbcm",      "Pnnm",      "Pmmn",      "Pbcn",      "Pbca",      "Pnma",      "Cmcm",      "Cmca",
    "Cmmm",      "Cccm",      "Cmma",      "Ccca",      "Fmmm",      "Fddd",      "Immm",      "Ibam",
    "Ibca",      "Imma",      "P4",        "P4_1",      "P4_2",      "P4_3",      "I4",        "I4_1",
    "P-4",       "I-4",       "P4/m",      "P4_2/m",    "P4/n",      "P4_2/n",    "I4/m",      "I4_1/a",
    "P422",      "P42_12",    "P4_122",    "P4_12_12",  "P4_222",    "P4_22_12",  "P4_322",    "P4_32_12",
    "I422",      "I4_122",    "P4mm",      "P4bm",      "P4_2cm",    "P4_2nm",    "P4cc",      "P4nc",
    "P4_2mc",    "P4_2bc",    "I4mm",      "I4cm",      "I4_1md",    "I4_1cd",    "P-42m",     "P-42c",
    "P-42_1m",   "P-42_1c",   "P-4m2",     "P-4c2",     "P-4b2",     "P-4n2",     "I-4m2",     "I-4c2",
    "I-42m",     "I-42d",     "P4/mmm",    "P4/mcc",    "P4/nbm",    "P4/nnc",    "P4/mbm",    "P4/mnc",
    "P4/nmm",    "P4/ncc",    "P4_2/mmc",  "P4_2/mcm",  "P4_2/nbc",  "P4_2/nnm",  "P4_2/mbc",  "P4_2/mnm",
    "P4_2/nmc",  "P4_2/ncm",  "I4/mmm",    "I4/mcm",    "I4_1/amd",  "I4_1/acd",  "P3",        "P3_1",
    "P3_2",      "R3",        "P-3",       "R-3",       "P312",      "P321",      "P3_112",    "P3_121",
    "P3_212",    "P3_221",    "R32",       "P3m1",      "P31m",      "P3c1",      "P31c",      "R3m",
    "R3c",       "P-31m",     "P-31c",     "P-3m1",     "P-3c1",     "R-3m",      "R-3c",      "P6",
    "P6_1",      "P6_5",      "P6_2",      "P6_4",      "P6_3",      "P-6",       "P6/m",      "P6_3/m",
    "P622",      "P6_122",    "P6_522",    "P6_222",    "P6_422",    "P6_322",    "P6mm",      "P6cc",
    "P6_3cm",    "P6_3mc",    "P-6m2",     "P-6c2",     "P-62m",     "P-62c",     "P6/mmm",    "P6/mcc",
    "P6_3/mcm",  "P6_3/mmc",  "P23",       "F23",       "I23",       "P2_13",     "I2_13",     "Pm-3",
    "Pn-3",      "Fm-3",      "Fd-3",      "Im-3",      "Pa-3",      "Ia-3",      "P432",      "P4_232",
    "F432",      "F4_132",    "I432",      "P4_332",    "P4_132",    "I4_132",    "P-43m",     "F-43m",
    "I-43m",     "P-43n",     "F-43c",     "I-43d",     "Pm-3m",     "Pn-3n",     "Pm-3n",     "Pn-3m",
    "Fm-3m",     "Fm-3c",     "Fd-3m",     "Fd-3c",     "Im-3m",     "Ia-3d"};

} // namespace

// The index counts from 1 and is what irmatrix stores, so the order of the constants is part of
// the data format: 1 is 0.0, 2 is 1.0, 4 is 0.5 and 5 is -0.5.
double constant_value(int index) {
    if (index < 1 || index > 25) ktr::array_bound_violation("constants", 1, index, 1, 25);
    return static_cast<double>(constants_sp[static_cast<std::size_t>(index - 1)]);
}

// Finds the table entry within 0.0001 of x, or returns 0. The closest entries, 0.25 and
// 0.25881904, lie much further apart than that, so at most one can match: 0.86603 gives 8, while
// 0.8665 gives 0.
int constant_index(double x) {
    for (int j = 1; j <= 25; ++j)
        if (std::fabs(x - constant_value(j)) < 0.0001) return j;
    return 0;
}

// Mode 1 turns an index into its value; other modes turn a value into its index. A value that is
// not in the table stops the program here, whereas the reader calls constant_index itself so that
// it can report the record.
void pir_data_constant(int mode, std::int8_t& index, double& x) {
    if (mode == 1) {
        x = constant_value(index);
        return;
    }
    const int j = constant_index(x);
    if (j == 0) plat::fatal_stop("Error in pir_data_constant: value of x not found.");
    index = static_cast<std::int8_t>(j);
}

// Symbol of a space group by its number, counted from 1: spg_group(2) is P-1. The view refers to
// static storage, so it stays valid for the whole run.
std::string_view spg_group(int number) {
    if (number < 1 || number > 230) ktr::array_bound_violation("spg_group", 1, number, 1, 230);
    return spg_group_table[static_cast<std::size_t>(number - 1)];
}

// ---- the reader ---------------------------------------------------------------------------------

namespace {

// The longest line taken (the lines of the shipped file have at most 89
// characters), and the most lines one read may run over (a matrix of 48 x 48
// values of 10 characters, 80 to a line, needs 288).
constexpr std::size_t longest_line = 4096;
constexpr std::size_t longest_read = 4096;

// One record as read.
struct record_type {
    int number = 0;
    std::string symbol, label;
    int dim = 0, type = 0, nk = 0, nentries = 0, nop = 0;
    // True while the first k-vector entry has no free parameters. translations then stays empty,
    // and install must not index it.
    bool special = true;
    std::vector<std::int8_t> kv;
    std::vector<std::int8_t> ops;
    std::vector<std::array<int, 4>> translations;
    std::vector<std::int8_t> matrices;
    // Line where the head of the record began; it is kept for messages about duplicates and order.
    int line = 0;
};

// Reads the file into records_, indexed by the number each record carries, and copies them to the
// arrays of the module in a separate step. install depends on a successful read_all, because
// check_order fills the group ranges that it copies.
class database_reader {
public:
    database_reader(int unit, std::string path) : in_(unit, longest_read), path_(std::move(path)) {}

    bool read_all() {
        for (int i = 0; i < 3; ++i) {
            std::string line;
            if (in_.read_raw_line(line) != 0) return fail_at(i + 1, "the file ends within its three header lines");
            header_[static_cast<std::size_t>(i)] = ktr::trim(line);
        }
        for (;;) {
            int r = 0;
            record_type rec;
            const int st = in_.read_items(r, number_, symbol_, label_, rec.dim, rec.type, rec.nk, rec.nentries, rec.nop);
            // The file gives no record count, so its end is accepted at this point, between
            // records. Inside a record the same status is a failure, since read_record takes a
            // non-zero result as an error.
            if (st == ktr::iostat_end) break;
            if (st != 0) return fail_read("the head of a record cannot be read");
            // Taken before the k-vectors and operators are read, because later reads move the line
            // of the reader on.
            rec.line = in_.record_line();
            if (!read_record(r, rec)) return false;
        }
        return check_order();
    }

    // Puts the records read into the module's arrays.
    void install() {
        const long n = static_cast<long>(records_.size());
        long nkv = 0, nops = 0, nmat = 0;
        // A first pass adds up the lengths, so that each pool is allocated once at its final size.
        for (const auto& rec : records_) {
            nkv += static_cast<long>(rec.kv.size());
            nops += static_cast<long>(rec.ops.size());
            nmat += static_cast<long>(rec.matrices.size());
        }
        nrecords = static_cast<int>(n);
        spacegroupnumber.allocate(1, n);
        spacegroupsymbol.allocate(1, n);
        irsymbol.allocate(1, n);
        irdimension.allocate(1, n);
        irtype.allocate(1, n);
        kcount.allocate(1, n);
        pmkcount.allocate(1, n);
        operatorcount.allocate(1, n);
        kvectorpointer.allocate(1, n);
        kspecial.allocate(1, n, 1);
        kvector.allocate(1, nkv);
        operatormatrix.allocate(1, nops);
        irmatrix.allocate(1, nmat);
        // The pointer tables have room for max_operators entries per record, of which the loop
        // below sets the first rec.nop. Read them no further than operatorcount.
        operatormatrixpointer.allocate(1, max_operators, 1, n);
        irmatrixpointer.allocate(1, max_operators, 1, n);
        irtranslation.allocate(1, 4, 1, max_operators, 1, n);
        // pk, po and pm are the last places filled in the three pools, so a pointer is always the
        // count plus 1. If the first record has one k-vector entry, it fills places 1 to 16 and
        // the second record starts at 17.
        long pk = 0, po = 0, pm = 0;
        for (long r = 1; r <= n; ++r) {
            const record_type& rec = records_[static_cast<std::size_t>(r - 1)];
            spacegroupnumber(r) = rec.number;
            spacegroupsymbol(r) = rec.symbol;
            irsymbol(r) = rec.label;
            irdimension(r) = rec.dim;
            irtype(r) = rec.type;
            kcount(r) = rec.nk;
            pmkcount(r) = rec.nentries;
            operatorcount(r) = rec.nop;
            kspecial(r) = rec.special ? 1 : 0;
            kvectorpointer(r) = pk + 1;
            for (const std::int8_t b : rec.kv) kvector(++pk) = b;
            // Matrices have no fixed stride: each operator takes dim * dim bytes, for example 9
            // for dimension 3, so irmatrixpointer is needed to find them.
            const long d2 = static_cast<long>(rec.dim) * rec.dim;
            for (int op = 1; op <= rec.nop; ++op) {
                operatormatrixpointer(op, r) = po + 1;
                for (int b = 0; b < 16; ++b) operatormatrix(++po) = rec.ops[static_cast<std::size_t>((op - 1) * 16 + b)];
                // Special k-vectors have no translation lines in the file, so irtranslation is not
                // written for them.
                if (!rec.special)
                    for (int c = 1; c <= 4; ++c)
                        irtranslation(c, op, r) = rec.translations[static_cast<std::size_t>(op - 1)][static_cast<std::size_t>(c - 1)];
                irmatrixpointer(op, r) = pm + 1;
                for (long e = 0; e < d2; ++e) irmatrix(++pm) = rec.matrices[static_cast<std::size_t>((op - 1) * d2 + e)];
            }
        }
        for (int g = 1; g <= 230; ++g) {
            spg_point(1, g) = first_[static_cast<std::size_t>(g)];
            spg_point(2, g) = last_[static_cast<std::size_t>(g)];
        }
        header_lines = header_;
    }

private:
    // Records the error with file and line and returns false, so that callers can return its
    // result directly. The state of the reader is looked at first: an overlong line replaces the
    // text given, since it is the real cause, and an overlong read is added to it.
    bool fail_at(int line, std::string_view what) {
        std::string text(what);
        if (in_.too_long())
            text = ktr::format("(a,i0,a)", "a line is longer than ", static_cast<int>(longest_line), " characters");
        else if (in_.too_many_lines())
            text += ktr::format("(a,i0,a)", " (a read runs over more than ", static_cast<int>(longest_read), " lines)");
        ktr::set_error_pair(err_pir, err_pir_mess, ktr::position_message({path_, line}, text, err_pir_mess.size()));
        return false;
    }
    bool fail_read(std::string_view what) { return fail_at(in_.record_line(), what); }
    bool fail_value(std::string_view what) { return fail_at(in_.record_line(), what); }

    static std::string of_record(int r, std::string_view what) {
        return ktr::format("(a,i0,a)", "record ", r, ": ") + std::string(what);
    }

    // Values that become signed bytes.
    bool bytes(const std::vector<int>& v, std::vector<std::int8_t>& out, int r, std::string_view what) {
        for (const int x : v) {
            // The range has to be tested before the cast; 200, for example, would otherwise be
            // stored as -56.
            if (x < -128 || x > 127)
                return fail_value(of_record(r, ktr::format("(a,a,i0,a)", std::string(what), " holds ", x,
                                                           ", outside -128..127")));
            // Values are appended, so repeated calls for the operators of a record build one list
            // in which operator n starts at (n - 1) * 16.
            out.push_back(static_cast<std::int8_t>(x));
        }
        return true;
    }

    // Tests a count against limits that are both included, and reports the value and the limits if
    // it lies outside.
    bool count_in(int r, std::string_view what, int value, int lo, int hi) {
        if (value >= lo && value <= hi) return true;
        return fail_at(in_.record_line(), of_record(r, ktr::format("(a,a,i0,a,i0,a,i0)", std::string(what), " is ", value,
                                                                   "; the database takes ", lo, " to ", hi)));
    }

    // Checks and reads the rest of a record whose head is already in rec and in the members
    // number_, symbol_ and label_. The order of the reads follows the file, so a step left out
    // would make the next one take the wrong values.
    bool read_record(int r, record_type& rec) {
        // r becomes the size of seen_ and records_ further down, so it must be bounded before it
        // is used.
        if (r < 1 || r > max_records)
            return fail_value(ktr::format("(a,i0,a,i0)", "the record index ", r, " is outside 1..", max_records));
        // seen_ holds the line of the head for each record met and 0 for the others, which lets
        // the message point to the earlier one.
        if (static_cast<std::size_t>(r) <= seen_.size() && seen_[static_cast<std::size_t>(r - 1)] != 0)
            return fail_value(ktr::format("(a,i0,a,i0)", "the record index ", r, " was met before, at line ",
                                          seen_[static_cast<std::size_t>(r - 1)]));
        // These counts set the sizes of the vectors and the number of values read below, so they
        // are checked before either happens.
        if (!count_in(r, "the space-group number", number_, 1, 230) ||
            !count_in(r, "the dimension", rec.dim, 1, max_dimension) ||
            !count_in(r, "the type", rec.type, 1, 3) || !count_in(r, "the size of the star", rec.nk, 1, 48) ||
            !count_in(r, "the number of k-vector entries", rec.nentries, 1, max_kentries) ||
            !count_in(r, "the number of operators", rec.nop, 1, max_operators))
            return false;
        rec.number = number_;
        rec.symbol = symbol_.str();
        rec.label = label_.str();
        // The totals run over the whole file, not just this record. A record of dimension 2 with 4
        // operators adds 2 * 2 * 4 = 16 matrix bytes and 64 operator bytes.
        kv_total_ += 16L * rec.nentries;
        op_total_ += 16L * rec.nop;
        mat_total_ += static_cast<long>(rec.dim) * rec.dim * rec.nop;
        if (kv_total_ > max_kvector_bytes || op_total_ > max_operator_bytes || mat_total_ > max_matrix_bytes)
            return fail_value(of_record(r, ktr::format("(a,i0,a,i0,a,i0,a)", "the database outgrows its pools of ",
                                                       static_cast<int>(max_kvector_bytes), " k-vector, ",
                                                       static_cast<int>(max_operator_bytes), " operator and ",
                                                       static_cast<int>(max_matrix_bytes), " matrix bytes")));
        // k-vectors
        std::vector<int> kv(static_cast<std::size_t>(16 * rec.nentries));
        if (in_.read_items(kv) != 0) return fail_read(of_record(r, "the k-vectors cannot be read"));
        if (!bytes(kv, rec.kv, r, "a k-vector")) return false;
        for (int e = 0; e < rec.nentries; ++e) {
            // An entry is four groups of three numerators and a denominator, the constant part
            // first and then three parameters. The constant part always needs a denominator; a
            // parameter needs one when a numerator is not 0, so a group of four zeros is accepted
            // as unused.
            const int* q = kv.data() + 16 * e;
            if (q[3] == 0) return fail_value(of_record(r, "the denominator of a k-vector is 0"));
            for (int grp = 1; grp <= 3; ++grp)
                if ((q[4 * grp] != 0 || q[4 * grp + 1] != 0 || q[4 * grp + 2] != 0) && q[4 * grp + 3] == 0)
                    return fail_value(of_record(r, "the denominator of a parameter of a k-vector is 0"));
        }
        // Only the first entry is examined, at places 4 to 6, 8 to 10 and 12 to 14. The result
        // decides whether a translation is read after each operator, so it must be settled before
        // the loop over the operators.
        rec.special = true;
        for (int grp = 1; grp <= 3; ++grp)
            for (int i = 0; i < 3; ++i)
                if (kv[static_cast<std::size_t>(4 * grp + i)] != 0) rec.special = false;
        // operators
        const std::size_t d2 = static_cast<std::size_t>(rec.dim) * static_cast<std::size_t>(rec.dim);
        std::vector<int> op(16);
        std::array<int, 4> tr{};
        std::vector<double> values(d2);
        for (int n = 1; n <= rec.nop; ++n) {
            if (in_.read_items(op) != 0)
                return fail_read(of_record(r, ktr::format("(a,i0,a)", "operator ", n, " cannot be read")));
            if (!bytes(op, rec.ops, r, "an operator")) return false;
            // The last of the 16 numbers is the common denominator of the operator, so 0 and
            // negative values are refused.
            if (op[15] < 1)
                return fail_value(of_record(r, ktr::format("(a,i0,a)", "the denominator of operator ", n, " is not positive")));
            if (!rec.special) {
                if (in_.read_items(tr) != 0)
                    return fail_read(of_record(r, ktr::format("(a,i0,a)", "the translation of operator ", n, " cannot be read")));
                if (tr[3] < 1)
                    return fail_value(of_record(r, ktr::format("(a,i0,a)", "the denominator of the translation of operator ",
                                                               n, " is not positive")));
                rec.translations.push_back(tr);
            }
            if (in_.read_items(values) != 0)
                return fail_read(of_record(r, ktr::format("(a,i0,a,i0,a)", "the matrix of operator ", n, " (", static_cast<int>(d2),
                                                          " values) cannot be read")));
            for (const double x : values) {
                // Infinities and NaN are treated as values missing from the table. What is stored
                // is the index: 0.5 in the file becomes the byte 4.
                const int j = std::isfinite(x) ? constant_index(x) : 0;
                if (j == 0)
                    return fail_value(of_record(r, ktr::format("(a,i0,a)", "the matrix of operator ", n,
                                                               ": Error in pir_data_constant: value of x not found.")));
                rec.matrices.push_back(static_cast<std::int8_t>(j));
            }
        }
        // Records may come in any order: both vectors grow to the largest index met, and the gaps
        // stay 0 in seen_ until check_order looks for them.
        if (seen_.size() < static_cast<std::size_t>(r)) seen_.resize(static_cast<std::size_t>(r), 0);
        seen_[static_cast<std::size_t>(r - 1)] = rec.line;
        if (records_.size() < static_cast<std::size_t>(r)) records_.resize(static_cast<std::size_t>(r));
        // rec is moved from, so its vectors must not be used after this line; read_all makes a new
        // one for each record.
        records_[static_cast<std::size_t>(r - 1)] = std::move(rec);
        return true;
    }

    // Every index from 1 to the last present, the groups in number order;
    // the ranges of the groups.
    bool check_order() {
        // There are 231 places so that a group number can be used directly as the index, and place
        // 0 stays unused. First 1 with last 0 marks a group that has no records yet.
        first_.assign(231, 1);
        last_.assign(231, 0);
        int previous = 0;
        for (std::size_t i = 0; i < records_.size(); ++i) {
            const int r = static_cast<int>(i) + 1;
            if (seen_[i] == 0)
                return fail_at(0, ktr::format("(a,i0,a,i0)", "record ", r, " is missing; the last record is ",
                                              static_cast<int>(records_.size())));
            const int g = records_[i].number;
            // Group numbers may repeat but not fall, so the records of a group are contiguous and
            // a first and last index describe them fully.
            if (g < previous)
                return fail_at(seen_[i], of_record(r, ktr::format("(a,i0,a,i0)", "space group ", g,
                                                                  " comes after space group ", previous)));
            if (g != previous) first_[static_cast<std::size_t>(g)] = r;
            last_[static_cast<std::size_t>(g)] = r;
            previous = g;
        }
        // Groups without records: an empty range just after the last record before them.
        int next = 1;
        // If group 1 has records 1 to 3, group 2 none and group 3 records 4 and 5, group 2 gets
        // first = 4 and last = 3. A loop from first to last then runs zero times, and the ranges
        // still follow one another.
        for (int g = 1; g <= 230; ++g) {
            if (last_[static_cast<std::size_t>(g)] >= first_[static_cast<std::size_t>(g)] &&
                last_[static_cast<std::size_t>(g)] > 0) {
                next = last_[static_cast<std::size_t>(g)] + 1;
            } else {
                first_[static_cast<std::size_t>(g)] = next;
                last_[static_cast<std::size_t>(g)] = next - 1;
            }
        }
        return true;
    }

    ktr::free_record_reader in_;
    std::string path_;
    std::array<std::string, 3> header_;
    std::vector<record_type> records_;
    std::vector<int> seen_;
    std::vector<int> first_, last_;
    long kv_total_ = 0, op_total_ = 0, mat_total_ = 0;
    int number_ = 0;
    fstring<10> symbol_;
    fstring<8> label_;
};

// Returns the module to its empty state. The group ranges become 1 to 0, so loops over them do
// nothing while no data are loaded. data_read is not touched here.
void clear_database() {
    nrecords = 0;
    for (auto* a : {&spacegroupnumber, &irdimension, &irtype, &kcount, &pmkcount, &operatorcount, &kspecial})
        a->deallocate();
    spacegroupsymbol.deallocate();
    irsymbol.deallocate();
    kvectorpointer.deallocate();
    kvector.deallocate();
    operatormatrix.deallocate();
    irmatrix.deallocate();
    operatormatrixpointer.deallocate();
    irmatrixpointer.deallocate();
    irtranslation.deallocate();
    for (int g = 1; g <= 230; ++g) {
        spg_point(1, g) = 1;
        spg_point(2, g) = 0;
    }
    for (auto& h : header_lines) h.clear();
}

} // namespace

bool pir_data_read(std::optional<std::string_view> folder) {
    init_err_pir();
    clear_database();
    // No separator is added, so a folder has to end with one: "data/" gives data/PIR_data.txt,
    // while "data" gives dataPIR_data.txt. Without a folder the file is looked for in the current
    // directory.
    const std::string path = (folder ? ktr::trim(*folder) : std::string()) + "PIR_data.txt";
    // Set before the file is opened, so it names the path tried even when the read fails.
    database_file = path;
    const int lun = su::get_logunit();
    // A negative unit ends the test at once, so open_unit is not called with it.
    if (lun < 0 || ktr::open_unit(lun, path, "old", "rewind", "formatted", "read") != 0) {
        ktr::set_error_pair(err_pir, err_pir_mess,
                            ktr::with_file_name("the database cannot be opened: ", path, "", err_pir_mess.size()));
        return false;
    }
    bool ok = false;
    {
        // The limit on the line length applies within this block. The reader is declared after it
        // and is therefore destroyed first, and both are gone before the unit is closed.
        const ktr::line_limit_scope limit(longest_line);
        database_reader reader(lun, path);
        ok = reader.read_all();
        // Nothing reaches the arrays of the module unless the complete file was read and its order
        // checked.
        if (ok) reader.install();
    }
    ktr::close_unit(lun);
    return ok;
}

// Builds the folder with a closing slash, as pir_data_read needs it: /opt/x and /opt/x/ both give
// /opt/x/Databases/. A variable that is set but blank counts as not present, and the result is
// then /Databases/.
std::string database_folder(bool* present) {
    bool set = false;
    std::string value = ktr::trim(plat::environment_value("QUELMARK", &set));
    if (present) *present = set && !value.empty();
    if (!value.empty() && value.back() == '/') return value + "Databases/";
    return value + "/Databases/";
}

// Loads the database once per run; later calls return at once, even if they name another folder.
// It returns only when the data are there, so callers need no error check.
void load_database(std::string_view folder, bool folder_from_quelmark) {
    if (data_read) return;
    if (pir_data_read(folder)) {
        data_read = true;
        return;
    }
    // The note is added only when the folder came from the environment variable. database_folder
    // is called again just for its flag, which tells a wrong setting from a missing one.
    std::string note;
    if (folder_from_quelmark) {
        bool present = false;
        database_folder(&present);
        note = present ? " (QUELMARK = " + ktr::trim(plat::environment_value("QUELMARK")) +
                             ": the database is looked for in its Databases folder)"
                       : " (QUELMARK is not set: it names the installation folder, whose Databases folder holds "
                         "PIR_data.txt)";
    }
    plat::fatal_stop(" => The database of physically irreducible representations: " + err_pir_mess.trimmed() + note);
}

} // namespace pir_data_module
