// krsl_superspacegroups and krsl_ssg_datafile: the database readers on a
// small database written from known groups' generators, a group read by
// number against the same group built from its generators, the keyword
// lines of a superspace phase (every route and message), the records of
// three-dimensional and magnetic groups, and the average space groups
// against the parent space groups of cctbx.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "library/magnetic_groups/magnetic_groups_support.h"
#include "library/test_support.h"
#include "io_formats/KRSL_IO_Formats.h"
#include "rational/KRSL_Rational_Groups.h"
#include "superspace/KRSL_SuperSpaceGroups.h"
#include "superspace/KRSL_ssg_datafile.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"

using namespace krsl_superspacegroups;
namespace ra = krsl_rational_arithmetic;
namespace rgr = krsl_rational_groups;
namespace ktr = krsl_text_records;
namespace sdb = krsl_ssg_datafile;
namespace symm = krsl_crystallographic_symmetry;

namespace {

const std::string fixture_dir = std::string(KRSL_FIXTURE_DIR) + "/superspace";

struct keyword_guard {
    krsl_test::scoped_value<bool, fstring<180>, bool, fstring<256>, bool> keep{err_ssg, err_ssg_mess, rgr::err_group,
                                                                               rgr::err_group_mess, debug};
    ~keyword_guard() { sdb::deallocate_ssg_database(); }
};

// The generators of the fixture groups, by number.
std::vector<std::string> fixture_generators(int num) {
    std::ifstream in(fixture_dir + "/ssg_generators.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> parts;
        std::stringstream ss(line);
        std::string p;
        while (std::getline(ss, p, ';')) parts.push_back(p);
        if (std::stoi(parts[0]) == num) return {parts.begin() + 1, parts.end()};
    }
    ADD_FAILURE() << "no generators of group " << num;
    return {};
}

// The operators as symbols, translations brought into [0, 1).
std::set<std::string> symbol_set(const spg_type& g) {
    std::set<std::string> s;
    for (long k = 1; k <= g.multip; ++k) {
        array2<rational> m = g.op(k).mat;
        rgr::reduced_translation(m);
        s.insert(get_ssymsymb_from_mat(m, "x1x2x3", g.op(k).time_inv));
    }
    return s;
}

superspacegroup_type from_lines(const std::vector<std::string>& lines, const std::string& folder = fixture_dir,
                                kvect_info_type* kinfo = nullptr) {
    superspacegroup_type g;
    readn_set_superspace_group(folder, ctext_array_view(lines), g, nullptr, kinfo);
    return g;
}

// A copy of the fixture database in a folder of the test, its text changed
// by edit (line by line: number from 1, the line in, the new text out).
template <class F>
void fixture_copy(const krsl_test::scoped_folder& dir, F&& edit) {
    for (const char* name : {"ssg_datafile.txt", "class+group_pos.txt"}) {
        std::vector<std::string> lines = krsl_test::lines_of(krsl_test::slurp(fixture_dir + "/" + name));
        std::string out;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            std::string l = lines[k];
            edit(std::string(name), static_cast<int>(k) + 1, l);
            out += l + "\n";
        }
        krsl_test::spit(dir.path(name), out);
    }
}

// A magnetic group of the database by its symbol, in the four-line form of a group block.
symm::magnetic_space_group_type magnetic_group(const std::string& symbol) {
    symm::magnetic_space_group_type m;
    const std::vector<fstring<80>> text{fstring<80>(symbol + "   number:   <--Magnetic Space Group"),
                                        fstring<80>("Transform to standard:  a,b,c;0,0,0    <--"),
                                        fstring<80>("Parent Space Group:       IT_number:   <--"),
                                        fstring<80>("Transform from Parent:  a,b,c;0,0,0    <--")};
    krsl_io_formats::readn_set_magnetic_space_group(ctext_array_view(text), 1, 4, m, "database");
    return m;
}

} // namespace

// ---- the database readers ----------------------------------------------------------------------

TEST(SuperspaceDatabase, SingleGroupReadAndFolderNames) {
    const keyword_guard guard;
    EXPECT_EQ(sdb::database_file_name("", "ssg_datafile.txt"), "ssg_datafile.txt");
    EXPECT_EQ(sdb::database_file_name("/a/b/", "x.txt"), sdb::database_file_name("/a/b", "x.txt"));
    bool ok = false;
    std::string mess;
    sdb::read_single_ssg(fixture_dir, 3, ok, mess);
    ASSERT_TRUE(ok) << mess;
    EXPECT_TRUE(sdb::ssg_database_allocated);
    EXPECT_EQ(sdb::nclasses, 5);
    EXPECT_EQ(sdb::classes(3).ncentering, 2);
    EXPECT_EQ(sdb::classes(3).label, "Cmmm(00g)");
    EXPECT_EQ(sdb::classes(5).nmod, 3);
    EXPECT_EQ(sdb::groups(3).label, "Pmmm(00g)s00");
    EXPECT_EQ(sdb::groups(3).nops, 8);
    EXPECT_EQ(sdb::groups(3).ops.size(1), 5);
    // Other group slots stay empty.
    EXPECT_FALSE(sdb::groups(2).held);
    EXPECT_TRUE(sdb::groups(2).label.blank());
    sdb::deallocate_ssg_database();
    EXPECT_FALSE(sdb::ssg_database_allocated);
    sdb::deallocate_ssg_database();
    // The group of three vectors has 7 x 7 matrices.
    sdb::read_single_ssg(fixture_dir + "/", 8, ok, mess);
    ASSERT_TRUE(ok) << mess;
    EXPECT_EQ(sdb::groups(8).ops.size(1), 7);
}

TEST(SuperspaceDatabase, WholeFileWithConditions) {
    const keyword_guard guard;
    bool ok = false;
    std::string mess;
    sdb::read_ssg(fixture_dir, ok, mess);
    ASSERT_TRUE(ok) << mess;
    EXPECT_EQ(sdb::ngroups, 8);
    EXPECT_EQ(sdb::groups(2).nconditions, 1);
    EXPECT_EQ(sdb::groups(2).condition2(5, 1), 2);
    EXPECT_EQ(sdb::groups(2).condition1(4, 4, 1), 1);
    EXPECT_EQ(sdb::groups(7).ops.size(1), 6);
    // The positions found equal those of the index.
    std::vector<int> index;
    for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(fixture_dir + "/class+group_pos.txt")))
        if (!l.empty() && l[0] >= '0' && l[0] <= '9') index.push_back(std::stoi(l));
    ASSERT_EQ(index.size(), 13u);
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(sdb::pos_class(c), index[static_cast<std::size_t>(c - 1)]);
    for (int g = 1; g <= 8; ++g) EXPECT_EQ(sdb::pos_group(g), index[static_cast<std::size_t>(4 + g)]);
}

// A database already held (here the whole fixture, eight groups) and an
// index of other files listing more groups: the group past the held arrays
// is read against the new index, never outside the arrays.
TEST(SuperspaceDatabase, SingleGroupAfterASmallerHeldDatabase) {
    const keyword_guard guard;
    bool ok = false;
    std::string mess;
    sdb::read_ssg(fixture_dir, ok, mess);
    ASSERT_TRUE(ok) << mess;
    ASSERT_EQ(sdb::groups.size(), 8);
    const krsl_test::scoped_folder dir;
    krsl_test::spit(dir.path("ssg_datafile.txt"), krsl_test::slurp(fixture_dir + "/ssg_datafile.txt"));
    // A ninth position, pointing at the first line of group 8.
    krsl_test::spit(dir.path("class+group_pos.txt"), krsl_test::slurp(fixture_dir + "/class+group_pos.txt") + "158\n");
    sdb::read_single_ssg(dir.path(""), 9, ok, mess);
    EXPECT_FALSE(ok);
    EXPECT_EQ(mess, "Error in ssg_datafile @reading group#:     9    8");
    EXPECT_GE(sdb::pos_group.size(), 9);
    // A group inside the index reads as before.
    sdb::read_single_ssg(dir.path(""), 3, ok, mess);
    ASSERT_TRUE(ok) << mess;
    EXPECT_EQ(sdb::groups(3).label, "Pmmm(00g)s00");
    sdb::deallocate_ssg_database();
}

TEST(SuperspaceDatabase, FailuresNameFileAndLine) {
    const keyword_guard guard;
    bool ok = true;
    std::string mess;
    {
        // The index missing while the database opens.
        const krsl_test::scoped_folder dir;
        krsl_test::spit(dir.path("ssg_datafile.txt"), krsl_test::slurp(fixture_dir + "/ssg_datafile.txt"));
        sdb::read_single_ssg(dir.path(""), 1, ok, mess);
        EXPECT_FALSE(ok);
        EXPECT_EQ(mess, "Error opening the database file: " + sdb::database_file_name(dir.path(""), "class+group_pos.txt"));
        sdb::deallocate_ssg_database();
    }
    struct row {
        std::string file;
        int line;
        std::string text;
        int num;
        std::string mess;
    };
    const std::vector<row> rows = {
        // The index of group 2 points at the first line of group 3.
        {"class+group_pos.txt", 9, "65", 2, "Error in ssg_datafile @reading group#:     2    3"},
        // A count of classes beyond the database.
        {"ssg_datafile.txt", 4, "400", 1, "ssg_datafile.txt, line 4: the number of classes 400 is outside 1 to 322"},
        // A class of four modulation vectors.
        {"ssg_datafile.txt", 5, "1 4 1 2 1 1", 1, "ssg_datafile.txt, line 5: the number of modulation vectors 4 is outside 1 to 3"},
        // Seventeen centring vectors.
        {"ssg_datafile.txt", 8, "17", 1, "ssg_datafile.txt, line 8: the number of centring vectors 17 is outside 1 to 16"},
        // 49 operators.
        {"ssg_datafile.txt", 33, "49", 1, "ssg_datafile.txt, line 33: the number of operators 49 is outside 1 to 48"},
        // A group of a class that is not there.
        {"ssg_datafile.txt", 31, "1 1001 9 2", 1, "ssg_datafile.txt, line 31: the class of the group 9 is outside 1 to 5"},
        // An operator with the denominator 0.
        {"ssg_datafile.txt", 36, "0 -1 0 0 0 0 0 -1 0 0", 1, "ssg_datafile.txt, line 34: operator 1 has the denominator 0"},
    };
    for (const row& r : rows) {
        const krsl_test::scoped_folder dir;
        fixture_copy(dir, [&](const std::string& name, int n, std::string& l) {
            if (name == r.file && n == r.line) l = r.text;
        });
        sdb::read_single_ssg(dir.path(""), r.num, ok, mess);
        EXPECT_FALSE(ok) << r.text;
        const std::string prefix = dir.path("");
        std::string got = mess;
        if (got.rfind(prefix, 0) == 0) got = got.substr(prefix.size() + (prefix.back() == '/' ? 0 : 1));
        EXPECT_EQ(got, r.mess) << r.file << " " << r.line;
        sdb::deallocate_ssg_database();
    }
    // A number outside the groups of the index.
    sdb::read_single_ssg(fixture_dir, 9, ok, mess);
    EXPECT_FALSE(ok);
    EXPECT_EQ(mess, "The superspace group number 9 is outside 1 to 8, the groups of " + fixture_dir + "/class+group_pos.txt");
    sdb::deallocate_ssg_database();
    // The whole-file reader: a class out of sequence.
    const krsl_test::scoped_folder dir;
    fixture_copy(dir, [](const std::string& name, int n, std::string& l) {
        if (name == "ssg_datafile.txt" && n == 10) l = "7 1 2 47 1 1";
    });
    sdb::read_ssg(dir.path(""), ok, mess);
    EXPECT_FALSE(ok);
    EXPECT_EQ(mess, "Error in ssg_datafile @reading Bravais class #:   2");
}

// ---- a group from the database -----------------------------------------------------------------

// Each fixture group read by number equals the group built from its
// generators (with the centrings of its class).
TEST(SuperspaceDatabase, GroupByNumberEqualsGroupOfGenerators) {
    const keyword_guard guard;
    for (int num = 1; num <= 8; ++num) {
        superspacegroup_type g;
        bool ok = false;
        std::string mess;
        set_ssg_reading_database(fixture_dir, num, g, ok, mess, "x1x2x3");
        ASSERT_FALSE(err_ssg) << num << " " << err_ssg_mess.trimmed();
        EXPECT_FALSE(sdb::ssg_database_allocated) << "the arrays of one group are released";
        const std::vector<std::string> gens = fixture_generators(num);
        std::string joined;
        for (const std::string& s : gens) joined += (joined.empty() ? "" : ";") + s;
        spg_type ref;
        rgr::group_constructor_string(joined, ref);
        ASSERT_FALSE(rgr::err_group) << joined;
        EXPECT_EQ(g.multip, ref.multip) << num;
        EXPECT_EQ(symbol_set(g), symbol_set(ref)) << num;
        EXPECT_EQ(g.num_lat, ref.num_lat) << num;
        EXPECT_EQ(g.nk, g.d - 4);
        EXPECT_EQ(g.kv.size(2), g.nk);
        EXPECT_EQ(g.mag_type, 1);
        EXPECT_TRUE(g.standard_setting);
        EXPECT_EQ(g.trn_from_parent, "a,b,c;0,0,0");
        EXPECT_EQ(g.symb_op(1).trimmed(), num <= 6 ? "x1,x2,x3,x4" : (num == 7 ? "x1,x2,x3,x4,x5" : "x1,x2,x3,x4,x5,x6"));
    }
}

TEST(SuperspaceDatabase, FieldsCentringAndCentre) {
    const keyword_guard guard;
    bool ok = false;
    std::string mess;
    superspacegroup_type g;
    set_ssg_reading_database(fixture_dir, 4, g, ok, mess);
    ASSERT_FALSE(err_ssg);
    EXPECT_EQ(g.ssg_symb, "Cmmm(00g)000");
    EXPECT_EQ(g.ssg_bravais, "Cmmm(00g)");
    EXPECT_EQ(g.ssg_nlabel, "65.1.10.1");
    EXPECT_EQ(g.parent_spg, "Cmmm");
    EXPECT_EQ(g.parent_num, 65);
    EXPECT_EQ(g.bravais_num, 3);
    EXPECT_EQ(g.spg_lat, "C");
    EXPECT_EQ(g.num_lat, 1);
    EXPECT_EQ(g.lat_tr(2, 1), ra::make_rational(1, 2));
    EXPECT_EQ(g.centred, 2);
    EXPECT_EQ(g.numops, 4);
    EXPECT_EQ(g.centre, "Centrosymmetric with centre at origin");
    // The listed operators first, then the same ones with the centring.
    for (long k = 1; k <= 8; ++k) {
        const symm_oper_type& a = g.op(k);
        const symm_oper_type& b = g.op(k + 8);
        EXPECT_EQ(b.mat(1, 5), ra::rational_mod_int(a.mat(1, 5) + ra::make_rational(1, 2), 1)) << k;
    }
    EXPECT_EQ(g.symb_op(1).trimmed(), "x,y,z,t");
    // The inversion written through the centring is still at the origin.
    set_ssg_reading_database(fixture_dir, 6, g, ok, mess);
    EXPECT_EQ(g.centred, 2);
    // An inversion with the translation (1/2, -1/2, 0, 0), whose components
    // sum to zero, is not at the origin: its centre is (1/4, -1/4, 0, 0).
    set_ssg_reading_database(fixture_dir, 5, g, ok, mess);
    ASSERT_FALSE(err_ssg);
    EXPECT_EQ(g.centred, 0);
    EXPECT_EQ(g.centre_coord(1), ra::make_rational(1, 4));
    EXPECT_EQ(g.centre_coord(2), ra::make_rational(-1, 4));
    EXPECT_EQ(g.centre, "Centrosymmetric with centre at : (1/4,-1/4,0,0)");
    EXPECT_EQ(g.numops, 1);
    EXPECT_EQ(g.spg_lat, "P");
    // A read that fails: the message, and the arrays released.
    set_ssg_reading_database("/nonexistent/folder", 1, g, ok, mess);
    EXPECT_TRUE(err_ssg);
    EXPECT_FALSE(ok);
    EXPECT_EQ(err_ssg_mess.trimmed(), "Error opening the database file: /nonexistent/folder/ssg_datafile.txt");
    EXPECT_FALSE(sdb::ssg_database_allocated);
    EXPECT_EQ(g.multip, 0);
}

// ---- keyword lines ----------------------------------------------------------------------------------

TEST(SuperspaceKeywords, RoutesAndMessages) {
    const keyword_guard guard;
    struct row {
        std::vector<std::string> lines;
        std::string mess; // blank: success
        std::int32_t multip, nk;
        std::string lattice;
    };
    const std::string bad_keys = " Error in some of the keywords for generating the group ";
    const std::string exceed = " The number of k-vector exceed the d-value provided in DIM instruction";
    const std::vector<row> rows = {
        {{"GENERATORS x1,x2,x3,x4;-x1,-x2,-x3,-x4", "DIMD 1", "KVEC 0 0 0.5"}, "", 2, 1, "P"},
        {{"genr -x1,-x2,x3,x4", "Genr -x1,x2,-x3,-x4", "! a comment", "# another", "", "COLOUR red"}, "", 4, 1, "P"},
        // The string wins over GENR lines.
        {{"GENR -x1,-x2,x3,x4", "GENERATORS -x1,-x2,-x3,-x4"}, "", 2, 1, "P"},
        // The database wins over SPGR, SPGR over SHUBGR.
        {{"SPGR P -1", "SSG_NUM 3"}, "", 8, 1, "P"},
        {{"SHUBGR P2'/m", "SPGR P 2/m"}, "", 4, 0, "P"},
        {{"SSG_NUM 0", "SPGR C 2/m"}, "", 8, 0, "C"},
        {{"SPGR I m m m"}, "", 16, 0, "I"},
        {{"GENERATORS x1+1/2,x2+1/2,x3,x4;-x1,-x2,-x3,-x4"}, "", 4, 1, "C"},
        {{}, bad_keys, 0, 0, ""},
        {{"DIMD 1", "KVEC 0 0 0.3"}, bad_keys, 0, 0, ""},
        {{"KVEC 0 0 0.5", "SPGR P 1"}, exceed, 0, 0, ""},
        {{"DIMD 2", "KVEC 0 0 0.5", "KVEC 0.5 0 0", "KVEC 0 0.5 0"}, exceed, 0, 0, ""},
        {{"DIMD 1", "KVEC 0 0 0.5", "N_KV 1", "KVEC 0 0 0.25", "SPGR P 1"}, "", 1, 0, "P"},
        {{"SSG_NUM two"}, " Error reading the number of the group SSG", 0, 0, ""},
        {{"DIMD one"}, " The d-value (3+d) was not properly read in the instruction 'DIM  d' !", 0, 0, ""},
        {{"N_QC x"}, " The number of Q_coeff was not properly read in the instruction 'DIM  d' !", 0, 0, ""},
        {{"DIMD 1", "KVEC 0 0 x"}, " The k-vector # 1  was not properly read in the instruction 'KVEC  kx ky kz' !", 0, 0, ""},
        // The free form reads nan and inf as numbers; they make no vector.
        {{"DIMD 1", "KVEC 0 0 nan", "GENR -x1,-x2,-x3,-x4"},
         " The k-vector # 1  was not properly read in the instruction 'KVEC  kx ky kz' !", 0, 0, ""},
        {{"DIMD 2", "KVEC 0 0 0.5", "KVEC -inf 0 0", "SPGR P 1"},
         " The k-vector # 2  was not properly read in the instruction 'KVEC  kx ky kz' !", 0, 0, ""},
        {{"GENR -x1,-x2,x3,=x4"}, "", 0, 0, ""},
        {{"SPGR Q 9 z"}, "", 0, 0, ""},
    };
    for (const row& r : rows) {
        std::string block;
        for (const std::string& l : r.lines) block += l + " | ";
        const superspacegroup_type g = from_lines(r.lines);
        if (r.lines.size() == 1 && (r.lines[0].rfind("GENR -x1,-x2,x3,=", 0) == 0 || r.lines[0].rfind("SPGR Q", 0) == 0)) {
            EXPECT_TRUE(err_ssg) << block;
            EXPECT_EQ(err_ssg_mess.trimmed().rfind(" Error in generating SSG: ", 0), 0u) << block << err_ssg_mess.trimmed();
            continue;
        }
        if (r.mess.empty()) {
            EXPECT_FALSE(err_ssg) << block << ": " << err_ssg_mess.trimmed();
            EXPECT_EQ(g.multip, r.multip) << block;
            EXPECT_EQ(g.nk, r.nk) << block;
            EXPECT_EQ(g.spg_lat, r.lattice) << block;
        } else {
            EXPECT_TRUE(err_ssg) << block;
            EXPECT_EQ(err_ssg_mess.trimmed(), ktr::trim(r.mess)) << block;
        }
    }
}

TEST(SuperspaceKeywords, VectorsHarmonicsAndQcoefficients) {
    const keyword_guard guard;
    kvect_info_type k;
    const superspacegroup_type g =
        from_lines({"N_QC 2", "DIMD 1", "KVEC 0.1 0.0 0.3  2 0.6", "Q_COEFF", "1", "2", "GENR -x1,-x2,-x3,-x4",
                    "X1X2X3   47.1.9.1  <-- the symbol", "Y 9 <-- not this one"},
                   fixture_dir, &k);
    ASSERT_FALSE(err_ssg) << err_ssg_mess.trimmed();
    EXPECT_EQ(k.nk, 1);
    EXPECT_EQ(k.nq, 2);
    EXPECT_FLOAT_EQ(k.kv(3, 1), 0.3f);
    EXPECT_FLOAT_EQ(g.kv(1, 1), 0.1f);
    EXPECT_EQ(k.nharm(1), 2);
    EXPECT_FLOAT_EQ(k.sintl_lim(1), 0.6f);
    EXPECT_EQ(k.q_coeff(1, 1), 1);
    EXPECT_EQ(k.q_coeff(1, 2), 2);
    EXPECT_EQ(g.ssg_symb, "X1X2X3");
    EXPECT_EQ(g.ssg_nlabel, "47.1.9.1");
    EXPECT_EQ(g.centre, "Centrosymmetric");
    const std::vector<std::pair<std::vector<std::string>, std::string>> failures = {
        {{"DIMD 1", "N_QC 1", "KVEC 0 0 0.3"},
         " The k-vector # 1  was not properly read in the instruction 'KVEC  kx ky kz   nharm  sintl-max' !"},
        {{"DIMD 1", "N_QC 1", "KVEC 0 NaN 0.3 1 0.5"},
         " The k-vector # 1  was not properly read in the instruction 'KVEC  kx ky kz   nharm  sintl-max' !"},
        {{"DIMD 1", "KVEC 0 0 0.3 1 0.5"},
         " The k-vector # 1  comes before the instructions 'DIM  d' and 'N_QC  n' that it needs !"},
        {{"DIMD 1", "Q_COEFF", "1"},
         " The instruction 'Q_COEFF' comes before the instructions 'DIM  d' and 'N_QC  n' that it needs !"},
        {{"DIMD 1", "N_QC 2", "Q_COEFF", "1"}, " The q_coeff # 2  was not properly read after the instruction 'Q_COEFF' !"},
        {{"DIMD 1", "N_QC 1", "Q_COEFF", "a"}, " The q_coeff # 1  was not properly read after the instruction 'Q_COEFF' !"},
    };
    for (const auto& [lines, mess] : failures) {
        from_lines(lines, fixture_dir, &k);
        EXPECT_TRUE(err_ssg) << lines[1];
        EXPECT_EQ(err_ssg_mess.trimmed(), ktr::trim(mess)) << lines[1];
    }
    // The cell of a CELL line, and a cell refused.
    krsl_crystal_metrics::crystal_cell_type cell;
    superspacegroup_type h;
    const std::vector<std::string> lines{"CELL 4 5 6 90 90 120", "GENR -x1,-x2,-x3,-x4"};
    readn_set_superspace_group(fixture_dir, ctext_array_view(lines), h, &cell);
    EXPECT_FALSE(err_ssg);
    EXPECT_FLOAT_EQ(cell.cell_par(2), 5.0f);
    EXPECT_FLOAT_EQ(cell.cell_ang(3), 120.0f);
}

// A failed generator route names the closure's message and the generators:
// the string as given, or each GENR generator followed by "; ", the whole
// message cut to its 180 characters.
TEST(SuperspaceKeywords, GeneratorFailureMessagesExact) {
    const keyword_guard guard;
    std::vector<std::string> many;
    for (int k = 0; k < 12; ++k) many.push_back("GENR -x1,-x2,x3,=x4");
    struct row {
        std::vector<std::string> lines;
        std::string tail;
    };
    const std::vector<row> rows = {
        {{"GENERATORS  -x1,-x2,x3,=x4;-x1,-x2,-x3,-x4  "}, " from the generators: -x1,-x2,x3,=x4;-x1,-x2,-x3,-x4"},
        {{"GENR -x1,-x2,x3,=x4", "GENR   -x1,-x2,-x3,-x4"}, " from the generators: -x1,-x2,x3,=x4; -x1,-x2,-x3,-x4;"},
        {many, ""},
    };
    for (const row& r : rows) {
        from_lines(r.lines);
        ASSERT_TRUE(err_ssg) << r.lines[0];
        std::string expect = " Error in generating SSG: " + rgr::err_group_mess.trimmed();
        if (r.tail.empty()) {
            expect += " from the generators: ";
            for (int k = 0; k < 12; ++k) expect += "-x1,-x2,x3,=x4; ";
            expect = ktr::trim(expect.substr(0, 180));
        } else {
            expect += r.tail;
        }
        EXPECT_EQ(err_ssg_mess.trimmed(), expect) << r.lines[0];
        EXPECT_GT(rgr::err_group_mess.trimmed().size(), 0u) << r.lines[0];
    }
}

TEST(SuperspaceKeywords, DatabaseMissingNamesTheRoutesWithout) {
    const keyword_guard guard;
    const krsl_test::scoped_folder dir;
    from_lines({"SSG_NUM 12"}, dir.path(""));
    EXPECT_TRUE(err_ssg);
    const std::string m = err_ssg_mess.trimmed();
    EXPECT_EQ(m.rfind(" Error in generating SSG: Error opening the database file: ", 0), 0u) << m;
    EXPECT_NE(m.find("ssg_datafile.txt"), std::string::npos) << m;
}

TEST(SuperspaceKeywords, RealOperatorsOfAnExtendedRecord) {
    const keyword_guard guard;
    essgroup_type e;
    const std::vector<std::string> lines{"GENERATORS -x1,-x2,-x3,-x4+1/2"};
    readn_set_superspace_group(fixture_dir, ctext_array_view(lines), e);
    ASSERT_FALSE(err_ssg);
    ASSERT_EQ(e.real_op.size(3), 2);
    EXPECT_FLOAT_EQ(e.real_op(4, 5, 2), 0.5f);
    EXPECT_FLOAT_EQ(e.real_op(1, 1, 2), -1.0f);
    EXPECT_FLOAT_EQ(e.real_op(5, 5, 1), 1.0f);
}

// ---- three-dimensional groups -------------------------------------------------------------------

TEST(SuperspaceFromThreeDimensional, SpaceGroupAndMagneticGroup) {
    const keyword_guard guard;
    symm::space_group_type f;
    symm::set_spacegroup("F m -3 m", f);
    superspacegroup_type g;
    copy_spg_to_ssg(f, g);
    EXPECT_EQ(g.num_lat, 3);
    EXPECT_EQ(g.multip, 192);
    EXPECT_EQ(g.d, 4);
    EXPECT_EQ(g.nk, 0);
    EXPECT_EQ(g.mag_type, 2);
    EXPECT_FALSE(g.standard_setting);
    EXPECT_EQ(g.spg_lat, "F");
    EXPECT_EQ(g.op(g.multip).mat.size(1), 4);
    symm::space_group_type p;
    symm::set_spacegroup("P 21/c", p);
    copy_spg_to_ssg(p, g);
    EXPECT_EQ(g.num_lat, 0);
    EXPECT_FALSE(g.lat_tr.allocated());
    EXPECT_EQ(g.centre_coord.size(), 3);

    const mag_test::scoped_shipped_database db;
    for (const auto& [symbol, type] : std::vector<std::pair<std::string, int>>{{"P_a2/m", 4}, {"P2'/m", 3}}) {
        const symm::magnetic_space_group_type m = magnetic_group(symbol);
        ASSERT_FALSE(krsl_io_formats::err_form) << krsl_io_formats::err_form_mess.trimmed();
        copy_mspg_to_ssg(m, g);
        // The group's own magnetic type, not that of a grey group.
        EXPECT_EQ(g.mag_type, type) << symbol;
        EXPECT_EQ(g.num_alat, m.anti_translation_count) << symbol;
        int primed = 0;
        for (long k = 1; k <= g.multip; ++k) {
            const bool minus = m.moment_operators(k).phase <= 0.0f;
            EXPECT_EQ(g.op(k).time_inv, minus ? -1 : 1) << symbol << " " << k;
            EXPECT_EQ(g.symb_op(k).trimmed(), m.operator_symbols(k).trimmed() + (minus ? ",-1" : ",1"));
            primed += minus;
        }
        EXPECT_GT(primed, 0) << symbol;
        if (type == 4) {
            ASSERT_TRUE(g.alat_tr.allocated());
            EXPECT_EQ(g.alat_tr(1, 1), ra::make_rational(1, 2));
        }
        // Through the keyword lines too.
        const superspacegroup_type k = from_lines({"SHUBGR " + symbol});
        EXPECT_FALSE(err_ssg) << err_ssg_mess.trimmed();
        EXPECT_EQ(k.mag_type, type);
        EXPECT_EQ(k.multip, m.multiplicity);
    }
}

// The lattice fields of a magnetic group's record: the letter and the
// Shubnikov lattice symbol both begin with the group's lattice type.
TEST(SuperspaceFromThreeDimensional, LatticeFieldsOfAMagneticGroup) {
    const keyword_guard guard;
    const mag_test::scoped_shipped_database db;
    for (const auto& [symbol, letter, shu] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"P_a2/m", "P", "P_"}, {"C2'/m", "C", "C"}, {"P2'/m", "P", "P"}}) {
        const symm::magnetic_space_group_type m = magnetic_group(symbol);
        ASSERT_FALSE(krsl_io_formats::err_form) << krsl_io_formats::err_form_mess.trimmed();
        superspacegroup_type g;
        copy_mspg_to_ssg(m, g);
        EXPECT_EQ(g.spg_lat.trimmed(), letter) << symbol << " lattice type '" << m.lattice_type.trimmed() << "'";
        EXPECT_EQ(g.shu_lat.trimmed(), shu) << symbol;
    }
}

// ---- average groups -------------------------------------------------------------------------------

// The average group of each fixture group is its parent space group (cctbx).
TEST(SuperspaceAverage, ParentGroupsOfTheDatabase) {
    const keyword_guard guard;
    std::ifstream in(fixture_dir + "/parent_groups_cctbx.txt");
    std::map<int, std::set<std::string>> parents;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream ss(line);
        std::string p;
        std::getline(ss, p, ';');
        const int num = std::stoi(p);
        while (std::getline(ss, p, ';')) parents[num].insert(p);
    }
    ASSERT_EQ(parents.size(), 3u);
    for (int num = 1; num <= 8; ++num) {
        superspacegroup_type g;
        bool ok = false;
        std::string mess;
        set_ssg_reading_database(fixture_dir, num, g, ok, mess, "x1x2x3");
        ASSERT_FALSE(err_ssg);
        symm::space_group_type a;
        ASSERT_TRUE(get_average_spg(g, a)) << num << " " << err_ssg_mess.trimmed();
        std::set<std::string> ops;
        for (long k = 1; k <= a.multiplicity; ++k) {
            std::string s;
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) s += std::to_string(a.operators(k).rot(i, j)) + " ";
            for (int i = 1; i <= 3; ++i)
                s += ra::rational_text(ra::assign_rational_real_sp(a.operators(k).tr(i))) + (i < 3 ? " " : "");
            ops.insert(s);
        }
        if (num != 5) {
            EXPECT_EQ(ops, parents.at(g.parent_num)) << num;
        } else {
            // Its inversion centre at (1/4, 1/4, 0): the parent group with the origin shifted.
            std::set<std::string> shifted;
            for (const std::string& o : parents.at(g.parent_num))
                shifted.insert(o.rfind("-1", 0) == 0 ? o.substr(0, o.size() - 5) + "1/2 1/2 0" : o);
            EXPECT_EQ(ops, shifted);
        }
        EXPECT_EQ(a.num_lat, g.num_lat + 1);
        EXPECT_EQ(a.centrosymmetry, "Centrosymmetric");
    }
    // Time inversion dropped, the cut after the ordinary coordinates (also
    // where the fourth component holds another internal coordinate), repeated
    // three-dimensional parts giving the same group.
    superspacegroup_type g;
    g.generators_list = "x,-y,z,t+1/2,-1;-x,-y,z,-t,1;-x,-y,z,t+1/2,1";
    symm::space_group_type a;
    ASSERT_TRUE(get_average_spg(g, a));
    EXPECT_EQ(a.multiplicity, 4);
    EXPECT_EQ(a.centrosymmetry, "Acentric");
    g.generators_list = "x1,x2,x3,x5,x4;-x1,-x2,-x3,-x4,-x5";
    ASSERT_TRUE(get_average_spg(g, a));
    EXPECT_EQ(a.multiplicity, 2);
    EXPECT_EQ(a.centrosymmetry, "Centrosymmetric");
    // Nothing to build from: refused.
    g.generators_list = "";
    EXPECT_FALSE(get_average_spg(g, a));
    EXPECT_TRUE(err_ssg);
    EXPECT_EQ(a.multiplicity, 0);
}
