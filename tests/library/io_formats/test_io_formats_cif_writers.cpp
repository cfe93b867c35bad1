// The CIF template writer: the corundum structure in every kind of template
// against its golden file, the structure of seven groups as cctbx builds it
// from the files (cell, operators, sites, occupancies, U), the read-back by
// the library's CIF reader, and the faults a CIF must not have (items before
// a data block, an empty loop, a name given twice, a short row, occupancies
// scaled by the first site's, Ueq as a trace in an oblique cell).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "cif_readers.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "symmetry/KRSL_Symmetry_Tables.h"
#include "library/io_formats/cif_writers_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

namespace iof = krsl_io_formats;
namespace cm = krsl_crystal_metrics;
namespace tr = krsl_text_records;
using cifw_test::read_structure;

std::vector<std::string> words_of(const std::string& s) { return krsl_test::words(s); }

// The line that begins with the text, or "".
std::string line_with(const std::vector<std::string>& lines, const std::string& begin) {
    for (const std::string& l : lines)
        if (l.rfind(begin, 0) == 0) return l;
    return "";
}

// The rows of the atom-site loop: the lines after its names up to the
// first blank line.
std::vector<std::vector<std::string>> atom_rows(const std::vector<std::string>& lines) {
    std::vector<std::vector<std::string>> rows;
    bool in = false;
    for (const std::string& l : lines) {
        if (l.find("_atom_site_adp_type") != std::string::npos) {
            in = true;
            continue;
        }
        if (!in) continue;
        if (tr::trim(l).empty()) break;
        rows.push_back(words_of(l));
    }
    return rows;
}

// One CIF value of a text: bare when no reader takes the word for anything
// else, quoted otherwise, "?" when blank.  The magnetic CIF writer shares
// it: before, it wrote "." bare (read as inapplicable) and a text holding
// both quote characters between double quotes that a blank after one of
// them ended.
TEST(CifValue, QuotedWhereAReaderWouldTakeTheWordForSomethingElse) {
    struct value_case {
        const char *text, *written;
    };
    static const value_case cases[] = {
        {"", "?"},                {"   ", "?"},           {" Fe1 ", "Fe1"},         {"O'1", "O'1"},
        {"Al#1", "Al#1"},         {"_O1", "'_O1'"},       {"#O1", "'#O1'"},         {"$O1", "'$O1'"},
        {"'O1", "''O1'"},         {"\"O1", "'\"O1'"},     {"[O1]", "'[O1]'"},       {"]O1", "']O1'"},
        {";O1", "';O1'"},         {"DATA_x", "'DATA_x'"}, {"loop_", "'loop_'"},     {"Save_1", "'Save_1'"},
        {"global_", "'global_'"}, {"stop_", "'stop_'"},   {"?", "'?'"},             {".", "'.'"},
        {"P 21/c", "'P 21/c'"},   {"it's a b", "'it's a b'"}, {"a' b", "\"a' b\""},     {"a\"b' c", "\"a\"b' c\""},
        {"a'\tb", "\"a'\tb\""},     {"O1' ", "O1'"},        {"a\" b'", "'a\" b''"},
        // Both quotes followed by a blank, and texts of more lines: a text
        // field (a line of it that begins with ";" after a blank).
        {"x' y\" z", "\n;x' y\" z\n;"}, {"a\nb", "\n;a\nb\n;"},     {"a\r\n;b\r\n", "\n;a\n ;b\n;"},
        {"\n\n one line \n", "'one line'"}, {"\n \n", "?"},         {"a\rb  ", "\n;a\nb\n;"},
    };
    for (const value_case& c : cases) EXPECT_EQ(iof::cif_value(c.text), c.written) << "[" << c.text << "]";
}

// The values that need a text field, as the value of an item and as labels
// in a loop with a value after them on the closing line, are read by
// gemmi, PyCifRW and cctbx (which reads the structure's two sites) and by
// the library's reader, which gives the labels back.  Before, a text
// holding both quotes followed by a blank went between double quotes that
// its own double quote ended (the file did not read), and a line end was
// written "?".
TEST(CifValue, TextsThatNoQuoteHoldsAreTextFieldsThatEveryReaderReads) {
    const krsl_test::scoped_folder folder;
    const std::string both = "O1' a\" b", lines = "first line\nsecond; line\n;third";
    std::string cif = cifw_test::cell_text("P 1", "5", "5", "5", "90", "90", "90") +
                      "_chemical_name_common " + iof::cif_value(lines) + "\n" +
                      "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                      "_atom_site_fract_z\n";
    cif += iof::cif_value(both) + " Fe 0.1 0.2 0.3\n" + iof::cif_value("Fe2") + " Fe 0.5 0.5 0.5\n";
    krsl_test::spit(folder.dir / "fields.cif", cif);
    const io_test::structure_records s = read_structure(cif);
    ASSERT_EQ(s.atoms.natoms, 2);
    EXPECT_EQ(s.atoms.atoms(1).label.trimmed(), both);
    EXPECT_NEAR(s.atoms.atoms(1).x(3), 0.3f, 1e-6f);
    EXPECT_EQ(s.atoms.atoms(2).label.trimmed(), "Fe2");
    const cif_readers::outcome r = cif_readers::check(folder.dir, {"fields.cif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const auto sites = r.tagged("structure");
    ASSERT_EQ(sites.size(), 1u) << r.text();
    EXPECT_EQ(sites[0][2], "sites=2") << r.text();
}

// A value that is not finite is written "?" (unknown), which every reader
// takes as such: before, NaN with a deviation gave NaN(10) and minus
// infinity INF; finite values keep their text.
TEST(CifNumberField, ValuesThatAreNotFiniteAreUnknown) {
    constexpr float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct number_case {
        float value, sigma;
        const char* text;
    };
    static const number_case cases[] = {
        {nan, 0.0f, "?"},          {nan, 0.01f, "?"},       {inf, 0.0f, "?"},         {inf, 0.01f, "?"},
        {-inf, 0.0f, "?"},         {-inf, 0.01f, "?"},      {1.5f, 0.01f, " 1.500(10)"}, {1.5f, 0.0f, " 1.50000"},
        {-0.25f, 0.002f, "-0.250(2)"}, {1.5f, nan, " 1.50000"},
    };
    for (const number_case& c : cases) EXPECT_EQ(iof::cif_number_field(c.value, c.sigma), c.text) << c.value << " " << c.sigma;
}

// The fixed fields of CIF items keep their layout where they hold the
// value; where they would be asterisks (read as a text, the value lost)
// the exponent form of the same width, a value every reader takes for the
// number; "?" for a value that is not finite.
TEST(CifFixedFields, OverflowTakesTheExponentFormAndNonFiniteValuesAreUnknown) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct real_case {
        float value;
        int width, decimals;
        const char* text;
    };
    static const real_case reals[] = {
        {2.6055f, 12, 4, "      2.6055"},   {9999999.0f, 12, 4, "9999999.0000"}, {1.5e7f, 12, 4, "  1.5000E+07"},
        {-1.0e7f, 12, 4, " -1.0000E+07"},   {3.0e38f, 12, 4, "  3.0000E+38"}, {2.5e9f, 14, 4, "    2.5000E+09"},
        {1.0e10f, 10, 5, " 1.000E+10"},      {nan, 12, 4, "           ?"},
        {std::numeric_limits<float>::infinity(), 14, 4, "             ?"},
    };
    for (const real_case& c : reals) {
        SCOPED_TRACE(c.text);
        const std::string t = iof::cif_real_field(c.value, c.width, c.decimals);
        EXPECT_EQ(t, c.text);
        EXPECT_EQ(t.size(), static_cast<std::size_t>(c.width));
        if (std::isfinite(c.value)) EXPECT_NEAR(std::stod(t), c.value, 1e-4 * std::fabs(c.value));
    }
    struct integer_case {
        int value, width;
        const char* text;
    };
    for (const integer_case& c : {integer_case{1234, 6, "  1234"}, integer_case{999999, 6, "999999"},
                                  integer_case{1000000, 6, " 1000000"}, integer_case{-100000, 6, " -100000"}})
        EXPECT_EQ(iof::cif_integer_field(c.value, c.width), c.text) << c.value;
}

// Texts a CIF 1.1 file cannot hold: a character of UTF-8 outside
// printable ASCII is written in the markup of the CIF conventions where it
// has one (accents, Greek letters, superscript and subscript runs, signs),
// any other character and each byte that begins no UTF-8 character as "?"
// in a value; in a block code each is "_".  A tab stays in a value and
// ends nothing, but is no character of a block code.  Every reader then
// reads a file of each as a block of that code with the value as written:
// before, iotbx refused the whole file as binary and gemmi and PyCifRW a
// byte that is not UTF-8, and a tab split the block code into a code and a
// stray value.
TEST(CifAscii, CharactersOutsideAsciiAreReplacedAndEveryReaderReadsTheFile) {
    struct text_case {
        const char *text, *value, *code;
    };
    static const text_case cases[] = {
        {"Al2O3", "Al2O3", "Al2O3"},
        {"Fe\xe2\x82\x82O\xe2\x82\x83", "Fe~2~O~3~", "Fe_O_"},          // subscript digits (UTF-8)
        {"Fe\xc2\xb3\xe2\x81\xba", "Fe^3+^", "Fe__"},                   // a superscript run
        {"H\xe2\x82\x82O\xc2\xb2", "H~2~O^2^", "H_O_"},                 // a subscript run, then a superscript one
        {"\xc3\xa9t\xc3\xa9 phase", "'\\'et\\'e phase'", "_t__phase"}, // e acute in UTF-8
        {"M\xc3\xbcller", "M\\\"uller", "M_ller"},                      // u umlaut
        {"\xc4\x8c\xc5\x82\xc3\xb8\xc3\x9f", "\\<C\\/l\\/o\\&s", "____"}, // hacek, Polish l, o slash, eszett
        {"\xce\xb1-Al2O3", "\\a-Al2O3", "_-Al2O3"},                     // alpha
        {"\xce\x98\xcf\x89", "\\Q\\w", "__"},                            // capital theta, omega
        {"1.5\xc2\xb1" "0.1\xc3\x85", "1.5+-0.1\\%A", "1.5_0.1_"},     // plus-minus, A ring
        {"caf\xe9", "caf?", "caf_"},                                     // e acute in Latin-1
        {"\xf0\x9f\x98\x80x", "?x", "_x"},                               // a four-byte sequence
        {"\x82\x82", "??", "__"},                                        // continuation bytes alone
        {"\xe2\x82", "??", "_"},                                         // a sequence cut short
        {"a\tb", "'a\tb'", "a_b"},
        {"bell\x07", "bell?", "bell_"},
        {"del\x7f", "del?", "del_"},
        {"\xe2\x80\x98O1", "''O1'", "_O1"},                              // a curly quote, straight
        {"\xe4\xb8\xad", "'?'", "_"},                                    // a character without markup
        // Bytes that a UTF-8 reader refuses are no letters: an overlong
        // e acute (E0 83 A9, C1 A9), an overlong four-byte one, a surrogate
        // and a code point beyond U+10FFFF are each byte "?".
        {"x\xe0\x83\xa9", "x???", "x_"},
        {"x\xc1\xa9", "x??", "x_"},
        {"x\xf0\x80\x83\xa9", "x????", "x_"},
        {"x\xed\xa0\x80", "x???", "x_"},
        {"x\xf4\x90\x80\x80", "x????", "x_"},
        {"x\xef\xbf\xbf", "x?", "x_"},                               // U+FFFF, well formed: one character
        // Both dashes are the dash "--": the conventions' "---" is a single bond.
        {"a\xe2\x80\x93" "b\xe2\x80\x94" "c", "a--b--c", "a_b_c"},
        {"", "?", ""},
    };
    const krsl_test::scoped_folder folder;
    const std::filesystem::path& dir = folder.dir;
    std::vector<std::string> files;
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(iof::cif_value(c.text), c.value);
        EXPECT_EQ(iof::cif_block_code(c.text), c.code);
        if (*c.code == 0) continue;
        files.push_back("text_" + std::to_string(files.size() + 1) + ".cif");
        krsl_test::spit(dir / files.back(), "data_" + iof::cif_block_code(c.text) + "\n_chemical_name_common " +
                                                 iof::cif_value(c.text) + "\n");
    }
    const cif_readers::outcome r = cif_readers::check(dir, files);
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    EXPECT_EQ(r.tagged("ok", "gemmi").size(), files.size()) << r.text();
    std::size_t k = 0;
    for (const text_case& c : cases) {
        if (*c.code == 0) continue;
        const std::vector<std::string> w = r.tagged("ok", "gemmi")[k++];
        ASSERT_GE(w.size(), 5u);
        EXPECT_EQ(w[4], std::string(c.code) + ":1") << r.text();
    }
}

// The block code of the structure is one word of printable ASCII: a tab,
// a blank and a character outside ASCII each become "_" (cif_block_code);
// the code went into the file with its UTF-8 bytes, which CIF 1.1 does
// not hold, and the file did not read.
TEST(CifTemplateWriter, ABlockCodeOutsideAsciiIsOneWordOfAscii) {
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    const io_test::structure_records s = read_structure(cifw_test::corundum_cif());
    const std::string name = "alpha.cif";
    iof::write_cif_template((dir.dir / name).string(), 2, " \xce\xb1-Al2O3\tlow form", s.cell, s.spg, s.atoms);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    const std::vector<std::string> lines = io_test::file_lines((dir.dir / name).string());
    EXPECT_FALSE(line_with(lines, "data__-Al2O3_low_form").empty());
    for (const std::string& l : lines)
        for (const char c : l) EXPECT_TRUE(c == '\t' || (c >= 32 && c < 127)) << l;
    const cif_readers::outcome r = cif_readers::check(dir.dir, {name});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    ASSERT_EQ(r.tagged("ok", "gemmi").size(), 1u) << r.text();
}

// The H-M symbol of a group of two origins in its second origin carries
// ":2", since a reader that builds the structure from the symbol alone
// takes a plain symbol for the first origin: gemmi placed Si of F d -3 m
// (origin at -3m, Si on 8a at 1/8,1/8,1/8) on 16 sites of the cell.  The
// first origin, the rhombohedral groups on hexagonal axes and the groups of
// one origin keep their symbols; a symbol the table does not know stays.
TEST(CifTemplateWriter, SecondOriginCarriesItsSuffix) {
    struct hm_case {
        const char *hm, *hall, *written;
    };
    for (const hm_case& c : {hm_case{"F d -3 m", "-F 4vw 2vw 3", "F d -3 m:2"},
                             hm_case{"P 4/n m m", "-P 4a 2a", "P 4/n m m:2"},
                             hm_case{"F d -3 m:1", "F 4d 2 3 -1d", "F d -3 m:1"},
                             hm_case{"R -3 c", "-R 3 2\"c", "R -3 c"}, hm_case{"P n m a", "-P 2ac 2n", "P n m a"},
                             hm_case{" F m -3 m ", "-F 4 2 3", "F m -3 m"}, hm_case{"X 1", "", "X 1"},
                             hm_case{"", "-F 4vw 2vw 3", ""}, hm_case{"P n c b", "-P 2b 2bc", "P n c b:2"},
                             hm_case{"P n c b:1", "P 2 2 -1bc", "P n c b:1"}, hm_case{"F d 3 m", "-F 4vw 2vw 3", "F d -3 m:2"},
                             hm_case{"P m 3", "-P 2 2 3", "P m -3"}, hm_case{"unknown", "-P 2 2 3", "unknown"},
                             hm_case{"P 21/c", "-P 2ybc", "P 21/c"}})
        EXPECT_EQ(iof::cif_hm_symbol(c.hm, c.hall), c.written) << c.hm;
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    const io_test::structure_records s = read_structure(
        cifw_test::cell_text("F d -3 m", "5.4310", "5.4310", "5.4310", "90", "90", "90") + cifw_test::atom_head +
        "Si1 Si 0.125 0.125 0.125 0.0057 1.0\n");
    ASSERT_EQ(s.spg.multiplicity, 192);
    iof::write_cif_template((dir.dir / "si.cif").string(), 2, "si", s.cell, s.spg, s.atoms);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    const std::vector<std::string> lines = io_test::file_lines((dir.dir / "si.cif").string());
    EXPECT_FALSE(line_with(lines, "_symmetry_space_group_name_H-M       'F d -3 m:2'").empty());
    // The library's reader takes the symbol back in the same origin.
    const io_test::structure_records back = read_structure(krsl_test::slurp(dir.dir / "si.cif"));
    ASSERT_EQ(back.atoms.natoms, 1);
    EXPECT_EQ(back.atoms.atoms(1).mult, s.atoms.atoms(1).mult);
    const cif_readers::outcome r = cif_readers::check(dir.dir, {"si.cif"}, "gemmi,cctbx");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const auto built = r.tagged("gemmistructure");
    ASSERT_EQ(built.size(), 1u) << r.text();
    EXPECT_EQ(built[0][2], "space_group=Fd-3m:2") << r.text();
    EXPECT_EQ(built[0][3], "cell_sites=8") << r.text();
    const auto cctbx = r.tagged("structure");
    ASSERT_EQ(cctbx.size(), 1u) << r.text();
    EXPECT_EQ(cctbx[0][3], "space_group=Fd-3m:2") << r.text();
}

// Every setting of the tables is named by a symbol that gemmi, which builds
// the structure from the H-M symbol alone, reads in that setting: the
// suffix of the symbol written (":1", ":2", ":R", or none) is the one of
// the symbol gemmi gives the operators of the row's Hall symbol
// (tests/fixtures/io_formats/cif_hm_gemmi.txt, tools/gen_cif_hm_gemmi.py),
// ":H" being gemmi's reading of a plain rhombohedral symbol.  The second
// origins of the permuted settings of 50, 59 and 68 (P n c b, A b a a ...)
// were written plain, which gemmi takes for their first origin, and a cubic
// group named by its older symbol (P m 3, F d 3 m) kept it, of which gemmi
// builds no group.
TEST(CifTemplateWriter, EverySettingIsNamedInTheOriginAndAxesGemmiReads) {
    namespace st = krsl_symmetry_tables;
    if (!st::spgr_info.allocated()) st::set_spgr_info();
    std::istringstream in(krsl_test::slurp(KRSL_FIXTURE_DIR "/io_formats/cif_hm_gemmi.txt"));
    auto suffix = [](const std::string& s) {
        const std::size_t c = s.find(':');
        return c == std::string::npos ? std::string() : s.substr(c + 1);
    };
    auto packed = [](const std::string& s) {
        std::string p;
        for (const char c : s)
            if (c != ' ') p += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return p;
    };
    std::string line;
    int rows = 0, compared = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        long row = 0;
        std::string code, gemmi, bar;
        ASSERT_TRUE(words >> row >> code >> gemmi >> bar) << line;
        std::string hall;
        std::getline(words >> std::ws, hall);
        ++rows;
        ASSERT_TRUE(row >= 1 && row <= st::num_spgr_info) << line;
        const st::spgr_info_type& r = st::spgr_info(row);
        ASSERT_EQ(tr::trim(r.hall_symbol.view()), hall) << line;
        if (gemmi == "none") continue;
        const std::string written = iof::cif_hm_symbol(r.hm_symbol.view(), r.hall_symbol.view());
        const std::string want = suffix(gemmi) == "H" ? std::string() : suffix(gemmi);
        EXPECT_EQ(suffix(written), want) << "row " << row << " (" << code << "): " << written << ", gemmi " << gemmi;
        // A cubic group is named as gemmi names it, the older symbols
        // without the bar of the 3 (P m 3, F d 3 m:2) included.
        if (r.number >= 195) EXPECT_EQ(packed(written), packed(gemmi)) << "row " << row << ": " << written;
        ++compared;
    }
    EXPECT_EQ(rows, st::num_spgr_info);
    EXPECT_GT(compared, 590);
}

TEST(CifTemplateWriter, CorundumInEveryKindAgainstItsGoldenFileAndTheReaders) {
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    const io_test::structure_records s = read_structure(cifw_test::corundum_cif());
    const int kinds[] = {0, 1, 2, 3, -1};
    std::vector<std::string> files;
    for (int kind : kinds) {
        const std::string name = "corundum_kind" + std::to_string(kind) + ".cif";
        iof::write_cif_template((dir.dir / name).string(), kind, "corundum", s.cell, s.spg, s.atoms);
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        cifw_test::expect_golden(dir.dir / name, name);
        files.push_back(name);
        const std::vector<std::string> lines = io_test::file_lines((dir.dir / name).string());
        // The items of the forms stand in the block data_global, which comes
        // before every item; the structure has its own block.
        int first_data = -1, first_item = -1;
        for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
            const std::string t = tr::adjustl(lines[i]);
            if (first_data < 0 && t.rfind("data_", 0) == 0) first_data = i;
            if (first_item < 0 && (t.rfind("_", 0) == 0 || t.rfind("loop_", 0) == 0)) first_item = i;
        }
        EXPECT_LT(first_data, first_item) << name;
        EXPECT_EQ(line_with(lines, "data_global").empty(), kind >= 2) << name;
        EXPECT_FALSE(line_with(lines, "data_corundum").empty()) << name;
        // The "?" of a core item in column 38, of a chemical or powder item in 35.
        if (kind < 2) {
            EXPECT_EQ(line_with(lines, "_journal_coeditor_code").find('?'), 37u);
            EXPECT_EQ(line_with(lines, "_chemical_formula_sum").find('?'), 34u);
            EXPECT_EQ(line_with(lines, "_refine_ls_abs_structure_Rogers").find('?'), 37u);
        }
        if (kind == 1) {
            EXPECT_EQ(line_with(lines, "_pd_proc_2theta_range_min").find('?'), 34u);
            EXPECT_EQ(line_with(lines, "_pd_prep_cool_rate").find('?'), 34u);
        }
        EXPECT_EQ(!line_with(lines, "_pd_spec_size_axial").empty(), kind == 1) << name;
        EXPECT_EQ(!line_with(lines, "_pd_proc_2theta_range_min").empty(), kind == 1) << name;
        EXPECT_EQ(!line_with(lines, "_diffrn_reflns_theta_full").empty(), kind == 0) << name;
        EXPECT_EQ(!line_with(lines, "_exptl_crystal_F_000").empty(), kind == 0) << name;
        EXPECT_EQ(!line_with(lines, "# 10. MOLECULAR GEOMETRY").empty(), kind < 2) << name;
        EXPECT_EQ(!line_with(lines, "# 6. CRYSTAL DATA").empty(), kind == 0 || kind == 2) << name;
        EXPECT_EQ(!line_with(lines, "# 6. POWDER SPECIMEN AND CRYSTAL DATA").empty(), kind == 1) << name;
        // The cell values start in column 38, the volume ends in column 45.
        EXPECT_EQ(line_with(lines, "_cell_length_c"), "_cell_length_c                       12.9910(10)");
        EXPECT_EQ(line_with(lines, "_cell_volume").size(), 45u);
        // Every row of the atom-site loop has its eight values, each atom its
        // own occupancy: 1 for both sites of corundum.
        const auto rows = atom_rows(lines);
        ASSERT_EQ(rows.size(), 2u) << name;
        for (const auto& r : rows) {
            ASSERT_EQ(r.size(), 8u) << name;
            EXPECT_EQ(std::stod(r[6]), 1.0) << name;
            EXPECT_EQ(r[7], "Uani");
        }
    }
    const cif_readers::outcome r = cif_readers::check(dir.dir, files);
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    // cctbx builds R -3 c with its cell and the two sites from each file.
    const auto built = r.tagged("structure", "corundum");
    ASSERT_EQ(built.size(), files.size()) << r.text();
    for (const auto& b : built) {
        EXPECT_EQ(b[2], "sites=2");
        EXPECT_EQ(b[3], "space_group=R-3c:H");
        EXPECT_EQ(b[4], "order=36");
        EXPECT_EQ(b[5], "cell=4.7589,4.7589,12.9910,90.0000,90.0000,120.0000");
    }
    // gemmi finds the global block first in the forms.
    for (const auto& g : r.tagged("ok", "gemmi")) {
        const bool form = g[2].find("kind2") == std::string::npos && g[2].find("kind3") == std::string::npos;
        EXPECT_EQ(g[3], form ? "blocks=2" : "blocks=1") << g[2];
    }
}

// The structure cctbx builds of each file against the structure written:
// cell, group, sites, chemical occupancies and U (Ueq of the anisotropic
// atoms, computed by cctbx from the U_ij written).
TEST(CifTemplateWriter, SevenGroupsAsCctbxBuildsThem) {
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    std::vector<std::string> files;
    std::vector<io_test::structure_records> written;
    const auto structures = cifw_test::test_structures();
    for (const cifw_test::test_structure& t : structures) {
        written.push_back(read_structure(t.cif));
        const io_test::structure_records& s = written.back();
        const std::string name = t.name + ".cif";
        iof::write_cif_template((dir.dir / name).string(), 2, t.name, s.cell, s.spg, s.atoms);
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        files.push_back(name);
        // The library's reader takes the file back as it was written.
        const io_test::structure_records back = read_structure(krsl_test::slurp(dir.dir / name));
        ASSERT_EQ(back.atoms.natoms, s.atoms.natoms) << name;
        EXPECT_EQ(back.spg.multiplicity, s.spg.multiplicity) << name;
        for (int i = 1; i <= s.atoms.natoms; ++i) {
            const iof::atom_type& a = s.atoms.atoms(i);
            const iof::atom_type& b = back.atoms.atoms(i);
            for (int k = 1; k <= 3; ++k) EXPECT_NEAR(b.x(k), a.x(k), 1e-5) << name;
            EXPECT_NEAR(b.occ, a.occ, 1e-5) << name;
            EXPECT_EQ(b.mult, a.mult) << name;
            EXPECT_EQ(b.thermal_kind.trimmed(), a.thermal_kind.trimmed()) << name;
            if (a.thermal_kind.trimmed() == "aniso") {
                for (int k = 1; k <= 6; ++k) EXPECT_NEAR(b.u(k), a.u(k), 2e-3 * std::fabs(a.u(1)) + 1e-7) << name << k;
            } else {
                EXPECT_NEAR(b.biso, a.biso, 1e-3 * a.biso + 1e-5) << name;
            }
        }
    }
    const cif_readers::outcome r = cif_readers::check(dir.dir, files);
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    for (std::size_t n = 0; n < structures.size(); ++n) {
        const cifw_test::test_structure& t = structures[n];
        const io_test::structure_records& s = written[n];
        SCOPED_TRACE(t.name);
        const auto b = r.tagged("structure", t.name);
        ASSERT_EQ(b.size(), 1u) << r.text();
        EXPECT_EQ(b[0][2], "sites=" + std::to_string(s.atoms.natoms));
        EXPECT_EQ(b[0][3], "space_group=" + t.cctbx_group);
        EXPECT_EQ(b[0][4], "order=" + std::to_string(s.spg.multiplicity));
        EXPECT_EQ(b[0][5], cifw_test::cctbx_cell(s.cell));
        const auto sites = r.tagged("cifsite", t.name);
        ASSERT_EQ(sites.size(), static_cast<std::size_t>(s.atoms.natoms));
        for (int i = 1; i <= s.atoms.natoms; ++i) {
            const iof::atom_type& a = s.atoms.atoms(i);
            const auto& w = sites[i - 1];
            EXPECT_EQ(w[2], a.label.trimmed());
            for (int k = 1; k <= 3; ++k) EXPECT_NEAR(std::stod(w[2 + k]), a.x(k), 1e-5);
            EXPECT_NEAR(std::stod(w[6]), a.occ * s.spg.multiplicity / a.mult, 1e-4);
            double u = a.biso / 78.95683520871486;
            if (a.thermal_kind.trimmed() == "aniso") {
                cm::adp6 beta;
                for (int k = 1; k <= 6; ++k) beta(k) = a.u(k);
                u = cm::u_equiv(s.cell, cm::convert_betas_u(beta, s.cell));
            }
            EXPECT_NEAR(std::stod(w[7]), u, 2e-5) << a.label.trimmed();
        }
    }
}

// The faults of a first site that scales every occupancy, of Ueq as the
// trace over three in an oblique cell, of B_ij taking the U of another atom,
// of a missing displacement value and of an atom list without atoms.
TEST(CifTemplateWriter, OwnOccupanciesUeqBijMissingValuesAndNoAtoms) {
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    io_test::structure_records s = read_structure(cifw_test::test_structures()[0].cif);  // P-1
    ASSERT_EQ(s.atoms.natoms, 3);
    // A half-occupied first site: the others keep their own occupancies.
    s.atoms.atoms(1).occ *= 0.5f;
    // O1 as B_ij of a known tensor; Na1 with a displacement type of no kind.
    iof::atom_type& o = s.atoms.atoms(2);
    o.thermal_kind = "aniso";
    o.u_kind = "b_ij";
    const float bij[6] = {0.8f, 0.9f, 1.0f, 0.1f, -0.05f, 0.2f};
    for (int k = 1; k <= 6; ++k) {
        o.u(k) = bij[k - 1];
        o.u_sigma(k) = 0.01f;
    }
    s.atoms.atoms(3).thermal_kind = "other";
    const std::string name = "faults.cif";
    iof::write_cif_template((dir.dir / name).string(), 2, "faults", s.cell, s.spg, s.atoms);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    const std::vector<std::string> lines = io_test::file_lines((dir.dir / name).string());
    const auto rows = atom_rows(lines);
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& r : rows) EXPECT_EQ(r.size(), 8u);
    EXPECT_EQ(std::stod(rows[0][6]), 0.5);
    EXPECT_EQ(std::stod(rows[1][6]), 1.0);
    EXPECT_EQ(std::stod(rows[2][6]), 0.5);  // Na1 on the centre, half occupied
    EXPECT_EQ(rows[2][5], "?");
    EXPECT_EQ(rows[2][7], ".");
    // Ueq of Si1 (u_ij of an oblique cell) is not the trace over three.
    cm::adp6 usi;
    for (int k = 1; k <= 6; ++k) usi(k) = s.atoms.atoms(1).u(k);
    usi = cm::convert_betas_u(usi, s.cell);
    const float ueq = cm::u_equiv(s.cell, usi), trace = (usi(1) + usi(2) + usi(3)) / 3.0f;
    ASSERT_GT(std::fabs(ueq - trace), 2e-4f);
    EXPECT_NEAR(std::stod(rows[0][5].substr(0, rows[0][5].find('('))), ueq, 1.5e-4);
    // The B_ij of O1 divided by 8 pi^2 in its anisotropic row.
    std::string orow;  // the last row of O1: that of the anisotropic loop
    for (const std::string& l : lines)
        if (l.rfind(" O1 ", 0) == 0) orow = l;
    const auto ow = words_of(orow);
    ASSERT_EQ(ow.size(), 8u) << orow;
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(std::stod(ow[1 + k].substr(0, ow[1 + k].find('('))), bij[k] / 78.95683520871486, 2e-5) << k;
    // Each name once, whatever the file holds.
    int type_names = 0;
    for (const std::string& l : lines)
        if (tr::trim(tr::adjustl(l)) == "_atom_site_type_symbol") ++type_names;
    EXPECT_EQ(type_names, 1);

    // No atoms: no atom-site loop at all.
    io_test::structure_records empty = read_structure(cifw_test::test_structures()[4].cif);
    empty.atoms.natoms = 0;
    iof::write_cif_template((dir.dir / "empty.cif").string(), 0, "", empty.cell, empty.spg, empty.atoms);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    const std::vector<std::string> el = io_test::file_lines((dir.dir / "empty.cif").string());
    EXPECT_TRUE(line_with(el, "    _atom_site_label").empty());
    EXPECT_FALSE(line_with(el, "data_?").empty());  // a blank block code

    const cif_readers::outcome r = cif_readers::check(dir.dir, {name, "empty.cif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const auto sites = r.tagged("cifsite", "faults");
    ASSERT_EQ(sites.size(), 3u) << r.text();
    EXPECT_EQ(sites[0][6], "0.5000");
    EXPECT_EQ(sites[1][6], "1.0000");
    // cctbx's Ueq of the anisotropic atoms is the one written.
    EXPECT_NEAR(std::stod(sites[0][7]), ueq, 1e-5);
    cm::adp6 b6;
    for (int k = 1; k <= 6; ++k) b6(k) = bij[k - 1];
    EXPECT_NEAR(std::stod(sites[1][7]), cm::u_equiv(s.cell, cm::convert_b_u(b6)), 2e-5);
}

// Labels whose texts differ but whose CIF values would be the same (the
// characters without markup each "?") get a suffix, so readers, which key
// the sites of every loop by label, keep them apart; a label as given
// stays where no other takes it, and one given twice stays as given.
TEST(CifLabels, LabelsThatWouldBeWrittenAlikeAreMadeDistinct) {
    const std::string zhong = "\xe4\xb8\xad" "1", wen = "\xe6\x96\x87" "1", yu = "\xe8\xaa\x9e" "1";
    struct labels_case {
        std::vector<std::string> given, written;
    };
    const labels_case cases[] = {
        {{"O1", "O2", "Fe1"}, {"O1", "O2", "Fe1"}},
        {{zhong, wen, yu}, {"?1", "?1_2", "?1_3"}},
        {{"O1", "O1"}, {"O1", "O1"}},
        {{zhong, "?1"}, {"?1_2", "?1"}},
        {{zhong, wen, "?1_2"}, {"?1", "?1_3", "?1_2"}},
        {{"_a\xe4\xb8\xad", "_a\xe6\x96\x87"}, {"'_a?'", "'_a?_2'"}},
    };
    for (const labels_case& c : cases) EXPECT_EQ(iof::cif_labels(c.given), c.written) << c.written[0];

    // In the template: both loops of corundum name the two sites alike, and
    // cctbx reads two sites (before, both were "?1", and the anisotropic
    // rows of one label went to one site).
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    io_test::structure_records s = read_structure(cifw_test::corundum_cif());
    s.atoms.atoms(1).label = zhong;
    s.atoms.atoms(2).label = wen;
    iof::write_cif_template((dir.dir / "labels.cif").string(), 2, "labels", s.cell, s.spg, s.atoms);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    const std::vector<std::string> lines = io_test::file_lines((dir.dir / "labels.cif").string());
    const auto rows = atom_rows(lines);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "?1");
    EXPECT_EQ(rows[1][0], "?1_2");
    int aniso = 0;
    for (const std::string& l : lines) {
        const auto w = words_of(l);
        if (w.size() == 8 && (w[0] == "?1" || w[0] == "?1_2") && w[7] != "Uani") ++aniso;
    }
    EXPECT_EQ(aniso, 2);
    const cif_readers::outcome r = cif_readers::check(dir.dir, {"labels.cif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const auto sites = r.tagged("cifsite", "labels");
    ASSERT_EQ(sites.size(), 2u) << r.text();
    EXPECT_EQ(sites[0][2], "?1");
    EXPECT_EQ(sites[1][2], "?1_2");
}

// The values of the atom rows stand as their standard-deviation texts give
// them: a blank before a value that is not negative, so the digits of a
// column line up whatever the sign; the anisotropic rows the same.
TEST(CifTemplateWriter, AtomRowValuesKeepTheBlankOfTheirSign) {
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    io_test::structure_records s = read_structure(cifw_test::corundum_cif());
    iof::atom_type& o = s.atoms.atoms(2);
    o.x(1) = -o.x(1);
    o.u_kind = "u_ij";
    const float uij[6] = {0.00317f, 0.00353f, 0.00322f, 0.00176f, -0.00020f, 0.00040f};
    const float sij[6] = {0.00008f, 0.00010f, 0.00008f, 0.00005f, 0.00003f, 0.00006f};
    for (int k = 1; k <= 6; ++k) {
        o.u(k) = uij[k - 1];
        o.u_sigma(k) = sij[k - 1];
    }
    const std::string name = (dir.dir / "signs.cif").string();
    iof::write_cif_template(name, 3, "signs", s.cell, s.spg, s.atoms);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    const std::vector<std::string> lines = io_test::file_lines(name);
    EXPECT_EQ(line_with(lines, " Al1 "), " Al1                   Al  0.00000  0.00000  0.35216(2)  0.00294(4)  1.00000 Uani");
    EXPECT_EQ(line_with(lines, " O1 "), " O1                    O -0.30624(8)  0.00000  0.25000  0.00327(7)  1.00000 Uani");
    std::vector<std::string> aniso;
    for (const std::string& l : lines)
        if (l.rfind(" Al1 ", 0) == 0 || l.rfind(" O1 ", 0) == 0) aniso.push_back(l);
    ASSERT_EQ(aniso.size(), 4u);
    EXPECT_EQ(aniso[2], " Al1  0.00299(5)  0.00299(5)  0.00282(6)  0.00149(3)  0.00000  0.00000  Al");
    EXPECT_EQ(aniso[3], " O1  0.00317(8)  0.00353(10)  0.00322(8)  0.00176(5) -0.00020(3)  0.00040(6)  O");
}

// What cannot be written is refused before the file is touched, and the
// failures of the file are reported naming it; the units of other files
// stay as they were.
TEST(CifTemplateWriter, RefusalsFailedOpenAndUnits) {
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    const io_test::structure_records good = read_structure(cifw_test::corundum_cif());
    struct refusal_case {
        const char* what;
        int atom_mult;
        int group_mult;
        const char* u_kind;
        bool nan;
    };
    const refusal_case cases[] = {{"site multiplicity 0", 0, 36, "beta", false},
                                  {"group without operators", 12, 0, "beta", false},
                                  {"anisotropic values of no kind", 12, 36, "none", false},
                                  {"a coordinate that is no number", 12, 36, "beta", true}};
    for (const refusal_case& c : cases) {
        io_test::structure_records s = read_structure(cifw_test::corundum_cif());
        s.atoms.atoms(1).mult = c.atom_mult;
        s.spg.multiplicity = c.group_mult;
        s.atoms.atoms(1).u_kind = c.u_kind;
        if (c.nan) s.atoms.atoms(1).x(3) = std::nanf("");
        const std::filesystem::path p = dir.dir / "refused.cif";
        iof::write_cif_template(p.string(), 2, "x", s.cell, s.spg, s.atoms);
        EXPECT_TRUE(iof::err_form) << c.what;
        EXPECT_NE(iof::err_form_mess.trimmed().find("refused.cif"), std::string::npos) << iof::err_form_mess.trimmed();
        EXPECT_FALSE(std::filesystem::exists(p)) << c.what;
    }
    // A folder that does not exist: the failed open names the file.
    const std::string bad = (dir.dir / "no_such_folder" / "x.cif").string();
    iof::write_cif_template(bad, 2, "x", good.cell, good.spg, good.atoms);
    ASSERT_TRUE(iof::err_form);
    EXPECT_NE(iof::err_form_mess.trimmed().find("x.cif"), std::string::npos);
    // Another file on unit 61 keeps its unit; a file of the name already
    // open is rewritten and closed.
    const std::string other = (dir.dir / "other.txt").string();
    ASSERT_EQ(tr::open_unit(61, other, "replace", "rewind", "formatted", "write"), 0);
    const std::string again = (dir.dir / "again.cif").string();
    ASSERT_EQ(tr::open_unit(62, again, "replace", "rewind", "formatted", "write"), 0);
    ASSERT_EQ(tr::write_line(62, "old text"), 0);
    iof::write_cif_template(again, 3, "again", good.cell, good.spg, good.atoms);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(tr::unit_name(61), other);
    EXPECT_EQ(tr::unit_of_file(again), -1);
    EXPECT_EQ(tr::write_line(61, "still open"), 0);
    tr::close_unit(61);
    EXPECT_EQ(krsl_test::slurp(other), "still open\n");
    const std::vector<std::string> al = io_test::file_lines(again);
    ASSERT_FALSE(al.empty());
    EXPECT_EQ(al[0], std::string(66, '#'));
    EXPECT_TRUE(line_with(al, "old text").empty());
}

} // namespace
