// The SHELX instruction-file writer: the corundum file for every code
// against its golden file, the structure cctbx's SHELX reader builds of the
// files of seven groups, LATT after the SHELX manual for every lattice
// type, the fields that must stay apart, SFAC and UNIT from the atoms,
// labels of four characters that stay unique, and the refused groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cif_readers.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "library/io_formats/cif_writers_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

namespace iof = krsl_io_formats;
namespace cm = krsl_crystal_metrics;
namespace symm = krsl_crystallographic_symmetry;
using cifw_test::read_structure;

std::vector<std::string> shx_words(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& l : lines)
        if (l.rfind(key, 0) == 0) return krsl_test::words(l);
    return {};
}

TEST(ShelxTemplateWriter, CorundumForEveryCodeAgainstItsGoldenFileAndCctbx) {
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    const io_test::structure_records s = read_structure(cifw_test::corundum_cif());
    std::vector<std::string> files;
    for (int code : {0, 1, 2, 5}) {
        const std::string name = "corundum_code" + std::to_string(code) + ".ins";
        iof::write_shx_template((dir.dir / name).string(), code, "corundum Al2O3", 0.71073f, 6, s.cell, s.spg, s.atoms);
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        cifw_test::expect_golden(dir.dir / name, name);
        files.push_back(name);
        const std::vector<std::string> lines = io_test::file_lines((dir.dir / name).string());
        EXPECT_EQ(shx_words(lines, "LATT"), (std::vector<std::string>{"LATT", "3"}));
        EXPECT_EQ(shx_words(lines, "SFAC"), (std::vector<std::string>{"SFAC", "Al", "O"}));
        EXPECT_EQ(shx_words(lines, "UNIT"), (std::vector<std::string>{"UNIT", "12", "18"}));
        EXPECT_EQ(shx_words(lines, "CELL").size(), 8u);
        EXPECT_EQ(shx_words(lines, "ZERR").size(), 8u);
        EXPECT_EQ(!shx_words(lines, "PATT").empty(), code == 0);
        EXPECT_EQ(!shx_words(lines, "TREF").empty(), code == 1);
        EXPECT_EQ(!shx_words(lines, "L.S.").empty(), code == 2);
        EXPECT_EQ(lines.back(), "END ");
    }
    // The library's own reader takes the code-2 file back.
    const std::vector<std::string> lines = io_test::file_lines((dir.dir / "corundum_code2.ins").string());
    io_test::structure_records back;
    iof::init_err_form();
    iof::readn_set_xtal_shx(lines, static_cast<int>(lines.size()), back.cell, back.spg, back.atoms);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(back.spg.multiplicity, 36);
    ASSERT_EQ(back.atoms.natoms, 2);
    EXPECT_NEAR(back.atoms.atoms(2).occ, s.atoms.atoms(2).occ, 1e-5);

    const cif_readers::outcome r = cif_readers::check(dir.dir, {"corundum_code2.ins"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    EXPECT_NE(r.text().find("sites=2 space_group=R-3c:H cell=4.7589,4.7589,12.9910,90.0000,90.0000,120.0000"),
              std::string::npos)
        << r.text();
    const auto sites = r.tagged("site");
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0][1], "AL1");  // cctbx gives the labels in upper case
    EXPECT_EQ(sites[1][1], "O1");
    EXPECT_EQ(sites[0][5], "1.0000");
    EXPECT_EQ(sites[1][5], "1.0000");
}

TEST(ShelxTemplateWriter, SevenGroupsAsCctbxBuildsThem) {
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    const auto structures = cifw_test::test_structures();
    std::vector<io_test::structure_records> written;
    std::vector<std::string> files;
    for (const cifw_test::test_structure& t : structures) {
        written.push_back(read_structure(t.cif));
        const io_test::structure_records& s = written.back();
        const std::string name = t.name + ".ins";
        iof::write_shx_template((dir.dir / name).string(), 2, t.name, 1.5406f, 2, s.cell, s.spg, s.atoms);
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        const std::vector<std::string> lines = io_test::file_lines((dir.dir / name).string());
        EXPECT_EQ(shx_words(lines, "LATT"), (std::vector<std::string>{"LATT", std::to_string(t.latt)})) << t.name;
        files.push_back(name);
    }
    const cif_readers::outcome r = cif_readers::check(dir.dir, files);
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    // The ok line of each file, then its site lines, in the order of the files.
    std::vector<std::vector<std::string>> ok, all_sites;
    for (const std::string& l : r.lines) {
        const std::vector<std::string> w = krsl_test::words(l);
        if (w.size() >= 2 && w[0] == "ok" && w[1] == "cctbx") ok.push_back(w);
        if (!w.empty() && w[0] == "site") all_sites.push_back(w);
    }
    ASSERT_EQ(ok.size(), structures.size()) << r.text();
    std::size_t next = 0;
    for (std::size_t n = 0; n < structures.size(); ++n) {
        const cifw_test::test_structure& t = structures[n];
        const io_test::structure_records& s = written[n];
        SCOPED_TRACE(t.name);
        EXPECT_EQ(ok[n][2], t.name + ".ins");
        EXPECT_EQ(ok[n][3], "sites=" + std::to_string(s.atoms.natoms));
        EXPECT_EQ(ok[n][4], "space_group=" + t.cctbx_group);
        EXPECT_EQ(ok[n][5], cifw_test::cctbx_cell(s.cell));
        ASSERT_GE(all_sites.size(), next + static_cast<std::size_t>(s.atoms.natoms));
        for (int i = 1; i <= s.atoms.natoms; ++i) {
            const iof::atom_type& a = s.atoms.atoms(i);
            const auto& w = all_sites[next++];
            for (int k = 1; k <= 3; ++k) EXPECT_NEAR(std::stod(w[1 + k]), a.x(k), 1e-5);
            // cctbx turns the SHELX site occupation factor into the chemical occupancy.
            EXPECT_NEAR(std::stod(w[5]), a.occ * s.spg.multiplicity / a.mult, 1e-4);
            double u = a.biso / 78.95683520871486;
            if (a.thermal_kind.trimmed() == "aniso") {
                cm::adp6 beta;
                for (int k = 1; k <= 6; ++k) beta(k) = a.u(k);
                u = cm::u_equiv(s.cell, cm::convert_betas_u(beta, s.cell));
            }
            EXPECT_NEAR(std::stod(w[6]), u, 1e-5);
        }
    }
}

// LATT: the lattice type of the centring, positive with the inversion
// centre at the origin, negative without one; P-1 and P1 have no SYMM line.
TEST(ShelxTemplateWriter, LattCodesAfterTheShelxManual) {
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    struct latt_case {
        const char* group;
        int latt;
        int symm_lines;
    };
    const latt_case cases[] = {{"P -1", 1, 0},      {"P 1", -1, 0},      {"C 1 c 1", -7, 1}, {"C 1 2/c 1", 7, 1},
                               {"F m -3 m", 4, 23}, {"F d d 2", -4, 3},   {"I 4/m m m", 2, 7}, {"I -4 3 m", -2, 23},
                               {"R -3 c", 3, 5},    {"R 3", -3, 2},       {"A m m 2", -5, 3}, {"P 63/m m c", 1, 11},
                               {"B 1 1 2/b", 6, 1}};
    const io_test::structure_records base = read_structure(cifw_test::corundum_cif());
    for (const latt_case& c : cases) {
        symm::space_group_type g;
        symm::set_spacegroup(c.group, g);
        ASSERT_FALSE(symm::err_symm) << c.group << ": " << symm::err_symm_mess.trimmed();
        const std::string name = (dir.dir / "latt.ins").string();
        iof::write_shx_template(name, 5, "", 0.7f, 1, base.cell, g, iof::atom_list_type{});
        ASSERT_FALSE(iof::err_form) << c.group << ": " << iof::err_form_mess.trimmed();
        const std::vector<std::string> lines = io_test::file_lines(name);
        EXPECT_EQ(lines[0], "TITL ") << c.group;  // a title of blanks: the keyword with its blank
        EXPECT_EQ(shx_words(lines, "LATT"), (std::vector<std::string>{"LATT", std::to_string(c.latt)})) << c.group;
        int symm_lines = 0;
        for (const std::string& l : lines)
            if (l.rfind("SYMM ", 0) == 0) {
                ++symm_lines;
                EXPECT_EQ(l.size(), 55u);
            }
        EXPECT_EQ(symm_lines, c.symm_lines) << c.group;
        // Code 5: no request and no atoms.
        EXPECT_TRUE(shx_words(lines, "PATT").empty() && shx_words(lines, "TREF").empty() &&
                    shx_words(lines, "L.S.").empty());
    }
}

// More atoms of one base than the numbered four-character labels hold
// (C1 .. C1200): every label still has at most four letters and digits,
// begins with a letter and is unique.
TEST(ShelxTemplateWriter, LabelsOfManyAtomsOfOneBase) {
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    std::string cif = cifw_test::cell_text("P 1", "30.0", "30.0", "30.0", "90", "90", "90") + cifw_test::atom_head;
    const int n = 1200;
    for (int i = 1; i <= n; ++i)
        cif += "C" + std::to_string(i) + " C " + std::to_string((i % 30) / 30.0) + " " +
               std::to_string(((i / 30) % 40) / 40.0) + " 0.5 0.01 1.0\n";
    const io_test::structure_records s = read_structure(cif);
    ASSERT_EQ(s.atoms.natoms, n);
    const std::string name = (dir.dir / "many.ins").string();
    iof::write_shx_template(name, 2, "many", 0.7f, 1, s.cell, s.spg, s.atoms);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    const std::vector<std::string> lines = io_test::file_lines(name);
    std::vector<std::string> labels;
    bool in = false;
    for (const std::string& l : lines) {
        if (l == "HKLF 4") break;
        if (in) labels.push_back(krsl_test::words(l)[0]);
        if (l == "FMAP 2") in = true;
    }
    ASSERT_EQ(labels.size(), static_cast<std::size_t>(n));
    std::set<std::string> seen;
    for (const std::string& l : labels) {
        EXPECT_LE(l.size(), 4u) << l;
        EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(l[0]))) << l;
        EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) << l;
        std::string u = l;
        for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(seen.insert(u).second) << l;
    }
    EXPECT_EQ(labels[0], "C1");
    EXPECT_EQ(labels[998], "C999");
}

// Fields that merged ("90.000120.000"), SFAC and UNIT from the species
// and the cell contents, species numbers, U, labels cut to four characters
// and made unique, and the refused groups.
TEST(ShelxTemplateWriter, FieldsSpeciesLabelsAndRefusals) {
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    io_test::structure_records s = read_structure(cifw_test::test_structures()[3].cif);  // C 1 2/c 1
    ASSERT_EQ(s.atoms.natoms, 3);
    s.atoms.atoms(1).label = "Mg_long1";
    s.atoms.atoms(2).label = "Mg_long2";  // the same four characters
    s.atoms.atoms(3).label = "CELL";      // an instruction word
    s.atoms.atoms(3).biso = 0.0f;         // no U: 0.05
    s.cell.cell_ang(2) = 120.5f;
    const std::string name = (dir.dir / "fields.ins").string();
    iof::write_shx_template(name, 2, "  fields  ", 1.5406f, 4, s.cell, s.spg, s.atoms);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    const std::vector<std::string> lines = io_test::file_lines(name);
    EXPECT_EQ(lines[0], "TITL   fields");  // leading blanks kept
    const auto cell = shx_words(lines, "CELL");
    ASSERT_EQ(cell.size(), 8u);
    EXPECT_EQ(cell[5], "90.000");
    EXPECT_EQ(cell[6], "120.500");
    EXPECT_EQ(shx_words(lines, "SFAC"), (std::vector<std::string>{"SFAC", "Mg", "Si", "O"}));
    // 4 Mg on 4e, 8 Si, 8 O at occupancy 0.9.
    EXPECT_EQ(shx_words(lines, "UNIT"), (std::vector<std::string>{"UNIT", "4", "8", "7.200"}));
    const auto a1 = shx_words(lines, "Mglo"), a2 = shx_words(lines, "Mgl1"), a3 = shx_words(lines, "CEL1");
    ASSERT_EQ(a1.size(), 7u);
    ASSERT_EQ(a2.size(), 7u);
    ASSERT_EQ(a3.size(), 7u);
    EXPECT_EQ(a1[1], "1");
    EXPECT_EQ(a2[1], "2");
    EXPECT_EQ(a3[1], "3");
    EXPECT_EQ(a3[5], "10.9000000");
    EXPECT_EQ(a3[6], "0.05000");
    EXPECT_EQ(a1[5], "10.5000000");  // 4e in a group of 8: the SHELX site occupation factor

    const cif_readers::outcome r = cif_readers::check(dir.dir, {"fields.ins"});
    EXPECT_TRUE(r.passed) << r.text();
    if (r.skip_reason.empty()) {
        const auto sites = r.tagged("site");
        ASSERT_EQ(sites.size(), 3u) << r.text();
        EXPECT_EQ(sites[2][5], "0.9000");
    } else {
        std::cout << "[ skipped  ] the SHELX reader: " << r.skip_reason << "\n";
    }

    // A centre off the origin, and a centring no LATT describes: the error
    // pair names the file; the file holds TITL, CELL, ZERR and the error line.
    for (const char* g : {"P 4/n:1", "F d -3 m:1"}) {
        symm::space_group_type grp;
        symm::set_spacegroup(g, grp);
        ASSERT_FALSE(symm::err_symm) << g;
        ASSERT_EQ(grp.centred, 0) << g;
        const std::string bad = (dir.dir / "origin.ins").string();
        iof::write_shx_template(bad, 2, "x", 1.0f, 1, s.cell, grp, s.atoms);
        ASSERT_TRUE(iof::err_form) << g;
        EXPECT_NE(iof::err_form_mess.trimmed().find("origin.ins"), std::string::npos);
        EXPECT_NE(iof::err_form_mess.trimmed().find("off the origin"), std::string::npos);
        const std::vector<std::string> bl = io_test::file_lines(bad);
        ASSERT_EQ(bl.size(), 4u);
        EXPECT_EQ(bl[3], " ERROR: Origin not at -1 ");
        EXPECT_EQ(krsl_text_records::unit_of_file(bad), -1);
    }
    // Coordinates and occupancies that are no numbers, or that SHELX would
    // read as coded values (5.3 as a fixed -4.7, 10 + 6 as 6 fv(2)): the
    // least-squares file is refused naming the atom, before it is touched;
    // the other requests write no atoms and go through.
    const float nan = std::nanf(""), inf = INFINITY;
    struct bad_value {
        int atom, field;  // field 1-3 a coordinate, 4 the occupancy
        float v;
        const char* what;
    };
    for (const bad_value& b : {bad_value{1, 1, nan, "a coordinate"}, bad_value{2, 3, -inf, "a coordinate"},
                               bad_value{3, 2, 5.3f, "a coordinate"}, bad_value{2, 4, nan, "an occupancy"},
                               bad_value{3, 4, 6.0f, "an occupancy"}}) {
        io_test::structure_records t = s;
        iof::atom_type& a = t.atoms.atoms(b.atom);
        (b.field == 4 ? a.occ : a.x(b.field)) = b.v;
        const std::string file = (dir.dir / "values.ins").string();
        std::filesystem::remove(file);
        iof::write_shx_template(file, 2, "x", 1.0f, 1, t.cell, t.spg, t.atoms);
        ASSERT_TRUE(iof::err_form) << b.atom << " " << b.field;
        const std::string m = iof::err_form_mess.trimmed();
        EXPECT_NE(m.find("values.ins"), std::string::npos) << m;
        EXPECT_NE(m.find(krsl_text_records::format("(a,i0,a)", " (", b.atom, ") has ") + b.what), std::string::npos)
            << m;
        EXPECT_FALSE(std::filesystem::exists(file)) << m;
        iof::write_shx_template(file, 1, "x", 1.0f, 1, t.cell, t.spg, t.atoms);
        EXPECT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    }
    // A failed open names the file.
    iof::write_shx_template((dir.dir / "none" / "y.ins").string(), 2, "x", 1.0f, 1, s.cell, s.spg, s.atoms);
    ASSERT_TRUE(iof::err_form);
    EXPECT_NE(iof::err_form_mess.trimmed().find("y.ins"), std::string::npos);
}

} // namespace

namespace {

// SHELX takes a line that begins with REM for a remark, whatever follows:
// labels that would begin so are renamed like instruction words, and cctbx
// reads every atom.
// The title in ASCII, each other character as "?" (a UTF-8 sequence counts
// as one): before, a Latin-1 byte made cctbx refuse the whole file.
TEST(ShelxTemplateWriter, TitleIsWrittenInAscii) {
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    const io_test::structure_records s = read_structure(cifw_test::test_structures()[0].cif);
    struct title_case {
        const char *title, *line;
    };
    static const title_case cases[] = {
        {"corundum Al2O3", "TITL corundum Al2O3"},
        {"caf\xe9", "TITL caf?"},
        {"\xce\xb1-Al\xe2\x82\x82O\xe2\x82\x83", "TITL ?-Al?O?"},
    };
    std::vector<std::string> files;
    for (const title_case& c : cases) {
        SCOPED_TRACE(c.line);
        files.push_back("title" + std::to_string(files.size() + 1) + ".ins");
        iof::write_shx_template((dir.dir / files.back()).string(), 2, c.title, 0.71073f, 6, s.cell, s.spg, s.atoms);
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        const std::vector<std::string> lines = io_test::file_lines((dir.dir / files.back()).string());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.line);
    }
    const cif_readers::outcome r = cif_readers::check(dir.dir, files);
    EXPECT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    EXPECT_EQ(r.tagged("ok").size(), files.size()) << r.text();
}

TEST(ShelxTemplateWriter, LabelsThatWouldReadAsRemarksAreRenamed) {
    const io_test::scoped_err_form keep;
    const krsl_test::scoped_folder dir;
    io_test::structure_records s = read_structure(cifw_test::test_structures()[3].cif);  // C 1 2/c 1
    ASSERT_EQ(s.atoms.natoms, 3);
    s.atoms.atoms(1).label = "REM";
    s.atoms.atoms(2).label = "Remark";
    s.atoms.atoms(3).label = "END";
    const std::string name = (dir.dir / "remarks.ins").string();
    iof::write_shx_template(name, 2, "remarks", 1.5406f, 4, s.cell, s.spg, s.atoms);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    const std::vector<std::string> lines = io_test::file_lines(name);
    for (const char* label : {"RE10", "Re11", "END1"}) EXPECT_EQ(shx_words(lines, label).size(), 7u) << label;
    const cif_readers::outcome r = cif_readers::check(dir.dir, {"remarks.ins"});
    EXPECT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    EXPECT_EQ(r.tagged("site").size(), 3u) << r.text();
}

} // namespace

// The reflection records of a SHELX reflection file, (3i4,2f8.2): a value
// that f8.2 cannot hold keeps its eight columns with fewer decimals or an
// exponent, and gfortran, reading the records with SHELX's format, takes
// each for the value written (read_by_gfortran.txt, made once by
// tools/gen_shelx_records_gfortran.f90 from records.hkl).  Before, every
// value from 100000 on (and from -10000 down) was eight asterisks, which a
// reader refuses or takes for nothing.  An index that i4 cannot hold gives
// no record.
TEST(ShelxReflectionRecord, ValuesBeyondF82KeepTheirColumnsAndReadBackByFortran) {
    struct record_case {
        int h, k, l;
        float value, sigma;
    };
    static const record_case cases[] = {
        {1, 2, 3, 1234.56f, 12.34f},      {-999, 9999, 0, 99999.99f, 0.01f}, {0, 0, 1, 99999.996f, 1.0f},
        {10, -10, 5, 100000.0f, 316.2f},  {3, 1, -2, 123456.7f, 100000.0f}, {2, 2, 2, 999999.9f, 1234.5f},
        {4, 0, 0, 1000000.0f, 99999.99f}, {5, 5, 5, 9999999.0f, 1.5f},      {6, 0, 0, 1.5e7f, 3.0e6f},
        {7, 1, 1, 3.0e38f, 1.0e10f},      {8, 0, 0, -9999.99f, 0.5f},       {9, 0, 0, -10000.0f, 0.5f},
        {1, 1, 1, -123456.0f, 1.0f},      {2, 0, 0, -1.0e7f, 2.0f},         {1, 0, 0, 0.0f, 0.0f},
    };
    const std::string dir = KRSL_FIXTURE_DIR "/io_formats/shelx_records/";
    const std::vector<std::string> records = io_test::file_lines(dir + "records.hkl");
    const std::vector<std::string> read = io_test::file_lines(dir + "read_by_gfortran.txt");
    ASSERT_EQ(records.size(), std::size(cases));
    ASSERT_EQ(read.size(), std::size(cases));
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const record_case& c = cases[n];
        SCOPED_TRACE(records[n]);
        const std::optional<std::string> r = iof::shelx_reflection_record(c.h, c.k, c.l, c.value, c.sigma);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, records[n]);
        EXPECT_EQ(r->size(), 28u);
        EXPECT_EQ(r->find('*'), std::string::npos);
        const std::vector<std::string> w = krsl_test::words(read[n]);
        ASSERT_EQ(w.size(), 5u);
        EXPECT_EQ(std::stoi(w[0]), c.h);
        EXPECT_EQ(std::stoi(w[1]), c.k);
        EXPECT_EQ(std::stoi(w[2]), c.l);
        // What the columns keep: the value to half a unit of the last digit
        // written in its field (columns 13-20 and 21-28).
        const auto half_unit = [](const std::string& field) {
            const std::size_t e = field.find('E'), point = field.find('.');
            if (e != std::string::npos)
                return 0.5 * std::pow(10.0, std::stoi(field.substr(e + 1)) - static_cast<int>(e - point - 1));
            return 0.5 * std::pow(10.0, -static_cast<int>(field.size() - point - 1));
        };
        EXPECT_NEAR(std::stod(w[3]), c.value, half_unit(r->substr(12, 8)) + 1e-7 * std::fabs(c.value));
        EXPECT_NEAR(std::stod(w[4]), c.sigma, half_unit(r->substr(20, 8)) + 1e-7 * std::fabs(c.sigma));
    }
    // Nor do the indices 0 0 0, with which SHELX ends the data of the file.
    for (const auto& idx : {std::array<int, 3>{-1000, 0, 0}, {0, 10000, 0}, {0, 0, -1000}, {0, 0, 0}})
        EXPECT_FALSE(iof::shelx_reflection_record(idx[0], idx[1], idx[2], 1.0f, 1.0f).has_value()) << idx[0];
    EXPECT_EQ(iof::shelx_reflection_record(1000, 9999, -999, 1.0f, 1.0f).value_or(""), "10009999-999    1.00    1.00");
    // A value or sigma that is no finite number gives no record either:
    // f8.2 wrote "     NaN" or "Infinity", which SHELX reads as no number.
    const float nan = std::nanf(""), inf = INFINITY;
    for (const auto& vs : {std::array<float, 2>{nan, 1.0f}, {1.0f, nan}, {inf, 1.0f}, {-inf, 1.0f}, {1.0f, inf}})
        EXPECT_FALSE(iof::shelx_reflection_record(1, 2, 3, vs[0], vs[1]).has_value()) << vs[0] << " " << vs[1];
}
