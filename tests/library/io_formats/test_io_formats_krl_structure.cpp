// The KRL crystal-structure reader and the KRL writers of an atom list:
// phase blocks, groups from symbols, generators and operator lists, site
// multiplicities and betas against cctbx, the writers' layout, and the
// round trip write -> read of whole structures.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "library/io_formats/io_formats_support.h"
#include "library/test_support.h"
#include "strings/KRSL_String_Utilities.h"

namespace {

namespace iof = krsl_io_formats;
namespace symm = krsl_crystallographic_symmetry;
namespace cm = krsl_crystal_metrics;
using lines_type = std::vector<std::string>;

// Returns a string of its own, so the result does not depend on the life of the view it was made
// from.
std::string trimmed(std::string_view s) { return krsl_text_records::trim(s); }

// The three results of one read. The error flag is kept apart in iof::err_form and has to be
// checked before the next call.
struct structure {
    iof::crystal_cell_type cell;
    iof::space_group_type spg;
    iof::atom_list_type atoms;
};

// Turns the reader's output arguments into a return value. After a refusal the structure is still
// returned, holding whatever the reader left in it, so only iof::err_form tells whether the
// contents count.
structure read_krl(const lines_type& lines, std::optional<int> phase = std::nullopt) {
    structure s;
    iof::readn_set_xtal_krl(lines, static_cast<int>(lines.size()), s.cell, s.spg, s.atoms, std::nullopt, phase);
    return s;
}

// Drops empty lines and lines starting with '#'. A file that cannot be opened gives an empty
// vector and no error, so a caller has to check that it found something, or its loop passes
// without testing anything.
std::vector<std::string> fixture_lines(const std::string& name) {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/io_formats/" + name);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);)
        if (!l.empty() && l[0] != '#') out.push_back(l);
    return out;
}

TEST(KrlReader, PhaseBlocksEndBeforeTheNextPhase) {
    const io_test::scoped_err_form keep;
    // The two phase lines differ in capitals and in the blank before the number, and each carries
    // a name behind it. The TITLE line stands before the first block and must not count as a
    // phase.
    const lines_type file = {
        "TITLE two phases",
        "Phase_1 corundum",
        "CELL 4.758 4.758 12.994 90 90 120",
        "SPGR R -3 c",
        "ATOM Al Al 0 0 0.35",
        "PHASE_ 2 periclase",
        "CELL 4.21 4.21 4.21 90 90 90",
        "SPGR F m -3 m",
        "ATOM Mg Mg 0 0 0",
        "ATOM O O 0.5 0.5 0.5",
    };
    const structure p1 = read_krl(file, 1);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_FLOAT_EQ(p1.cell.cell_par(3), 12.994f);
    EXPECT_EQ(p1.spg.numspg, 167);
    // A block that ran into the next phase would hold three atoms instead of one.
    ASSERT_EQ(p1.atoms.natoms, 1);
    const structure p2 = read_krl(file, 2);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(p2.spg.numspg, 225);
    EXPECT_EQ(p2.atoms.natoms, 2);
    // The atom line states no occupancy, so the reader fills in the site multiplicity over the
    // order of the group.
    EXPECT_FLOAT_EQ(p2.atoms.atoms(1).occ, 4.0f / 192.0f);  // 4a in F m -3 m

    struct refused {
        lines_type lines;
        int phase;
        const char* message;
    };
    // Phases count from 1, so 0 is refused like a number beyond the last. A file without phase
    // lines holds one phase, and the message then uses the singular.
    const refused rows[] = {
        {file, 3, " Phase 3 asked, the file holds 2 phases"},
        {file, 0, " Phase 0 asked, the file holds 2 phases"},
        {lines_type{"CELL 1 1 1 90 90 90", "SPGR P 1"}, 2, " Phase 2 asked, the file holds 1 phase"},
    };
    for (const refused& r : rows) {
        const structure s = read_krl(r.lines, r.phase);
        EXPECT_TRUE(iof::err_form);
        // Whole messages are compared here, leading blank included, unlike the tables that check
        // only how a message begins.
        EXPECT_EQ(iof::err_form_mess.trimmed(), r.message);
        EXPECT_EQ(s.atoms.natoms, 0);
    }
    // Without phase lines the whole file is phase 1.
    const structure whole = read_krl(lines_type{"CELL 5 5 5 90 90 90", "SPGR P m -3 m", "ATOM Cs Cs 0 0 0"});
    // The last read of the loop above left the flag set, and nothing here resets it, so this also
    // shows that a good read clears an earlier error.
    EXPECT_FALSE(iof::err_form);
    EXPECT_EQ(whole.atoms.natoms, 1);
}

TEST(KrlReader, GroupsFromSymbolsGeneratorsAndOperatorLists) {
    const io_test::scoped_err_form keep;
    iof::space_group_type p21c;
    symm::set_spacegroup("P 21/c", p21c);
    iof::space_group_type p2;
    symm::set_spacegroup("P 1 2 1", p2);
    // Expected points to a group declared above and does not own it, so p21c and p2 have to
    // outlive the table.
    struct row {
        lines_type group_lines;
        const iof::space_group_type* expected;
    };
    // GEN lines need only generate the group: the screw axis and the inversion give the four
    // operators of P 21/c. SYMM lines list the operators themselves, here both of P 1 2 1. In the
    // rows with two sources these describe different groups, so the result tells which one was
    // used; the winning source is once behind the other, so it is not simply the first that
    // counts.
    const row rows[] = {
        {{"GEN -x,y+1/2,-z+1/2", "GEN -x,-y,-z"}, &p21c},
        {{"generator -x,y+1/2,-z+1/2", "Gen -x,-y,-z"}, &p21c},
        {{"SYMM x,y,z", "SYMM -x,y,-z"}, &p2},
        // GEN lines win over SYMM lines.
        {{"SYMM x,y,z", "SYMM -x,y,-z", "GEN -x,y+1/2,-z+1/2", "GEN -x,-y,-z"}, &p21c},
        // A group text wins over GEN lines.
        {{"GEN -x,y,-z", "SPGR P 21/c"}, &p21c},
    };
    for (const row& r : rows) {
        lines_type lines = {"CELL 5 6 7 90 100 90"};
        lines.insert(lines.end(), r.group_lines.begin(), r.group_lines.end());
        lines.push_back("ATOM C1 C 0.1 0.2 0.3");
        const structure s = read_krl(lines);
        SCOPED_TRACE(r.group_lines.front());
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        EXPECT_TRUE(symm::spgr_equal(s.spg, *r.expected));
        ASSERT_EQ(s.atoms.natoms, 1);
        // The position 0.1 0.2 0.3 lies on no symmetry element of these groups, so its
        // multiplicity is the full order, 4 for P 21/c and 2 for P 1 2 1, and the occupancy left
        // out becomes 1.
        EXPECT_EQ(s.atoms.atoms(1).mult, r.expected->multiplicity);
        EXPECT_FLOAT_EQ(s.atoms.atoms(1).occ, 1.0f);
    }
    // A group built from generators with no atom: no error is left behind.
    read_krl(lines_type{"CELL 5 6 7 90 100 90", "GEN -x,-y,-z"});
    // The missing atom is no error in itself: a cell and a group are enough for a good read.
    EXPECT_FALSE(iof::err_form);
}

TEST(KrlReader, RefusesWhatCannotBeBuilt) {
    const io_test::scoped_err_form keep;
    lines_type many = {"CELL 5 5 5 90 90 90"};
    for (int k = 0; k < 193; ++k) many.push_back("GEN x,y,z");
    many.push_back("ATOM C1 C 0 0 0");
    struct row {
        lines_type lines;
        const char* start;
    };
    // Covers a missing cell, a missing group, a symbol and an operator that cannot be used, too
    // many generators, and an atom line with two coordinates. In the last row the atom after the
    // bad line is well formed, yet it must not be completed either.
    const row rows[] = {
        {{"SPGR P 21/c", "ATOM C1 C 0 0 0"}, " Bad Cell Parameters..."},
        {{"CELL 5 5 5 90 90 90", "ATOM C1 C 0 0 0"}, " Problems reading the Space Group symbol/number"},
        {{"CELL 5 5 5 90 90 90", "SPGR Q 7 z", "ATOM C1 C 0 0 0"}, " The space group cannot be built"},
        {{"CELL 5 5 5 90 90 90", "GEN x,y", "ATOM C1 C 0 0 0"}, " The space group cannot be built"},
        {many, "Line 194: more GEN lines than the limit 192"},
        {{"CELL 5 5 5 90 90 90", "SPGR P 1", "ATOM C1 C 0 0", "ATOM C2 C 0 0 0"}, "Line 3: Error reading Coordinates"},
    };
    for (const row& r : rows) {
        const structure s = read_krl(r.lines);
        SCOPED_TRACE(r.start);
        EXPECT_TRUE(iof::err_form);
        // Matches only at position 0, so this compares the beginning of the message and prints the
        // whole of it on failure.
        EXPECT_EQ(iof::err_form_mess.trimmed().rfind(r.start, 0), 0u) << iof::err_form_mess.trimmed();
        // No atom is completed: no multiplicity, no occupancy.
        for (int k = 1; k <= s.atoms.natoms; ++k) EXPECT_EQ(s.atoms.atoms(k).mult, 0);
    }
}

TEST(KrlReader, MultiplicitiesAndOccupanciesAgainstCctbx) {
    const io_test::scoped_err_form keep;
    int rows = 0;
    for (const std::string& l : fixture_lines("krl_cctbx.txt")) {
        // The fixture also holds lines of other kinds, such as those the test of the betas reads.
        if (l.rfind("SITE", 0) != 0) continue;
        // The symbol contains blanks and is therefore quoted; the numbers are read from behind the
        // closing quote.
        const std::size_t q1 = l.find('"'), q2 = l.find('"', q1 + 1);
        const std::string symbol = l.substr(q1 + 1, q2 - q1 - 1);
        std::istringstream in(l.substr(q2 + 1));
        // Coordinates stay text and go into the ATOM line exactly as the fixture gives them, with
        // no rounding on the way.
        std::string x, y, z;
        int mult = 0, order = 0;
        in >> x >> y >> z >> mult >> order;
        // Picks hexagonal axes for symbols such as "P 63/m m c" or "R -3 c" and a cubic cell for
        // the rest. A new fixture row for a trigonal or hexagonal group without "63", such as "P 3
        // 2 1", would get the cubic cell.
        const bool hex = symbol.find("63") != std::string::npos || symbol[0] == 'R';
        const structure s = read_krl({hex ? "CELL 4.7 4.7 12.9 90 90 120" : "CELL 6 6 6 90 90 90", "SPGR " + symbol,
                                      "ATOM X1 O " + x + " " + y + " " + z});
        SCOPED_TRACE(l);
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        EXPECT_EQ(s.spg.multiplicity, order);
        ASSERT_EQ(s.atoms.natoms, 1);
        EXPECT_EQ(s.atoms.atoms(1).mult, mult);
        // For instance, a site of multiplicity 4 in a group of order 192 gets 4/192, about 0.0208.
        EXPECT_FLOAT_EQ(s.atoms.atoms(1).occ, static_cast<float>(mult) / static_cast<float>(order));
        ++rows;
    }
    // Catches a fixture that is missing or has lost its SITE lines, for which the loop would check
    // nothing.
    EXPECT_GE(rows, 10);
}

TEST(KrlReader, BetasAndTheirDeviationsAgainstCctbx) {
    const io_test::scoped_err_form keep;
    const std::vector<std::string> f = fixture_lines("krl_cctbx.txt");
    // Needed before f[0] is used below.
    ASSERT_FALSE(f.empty());
    // The first line kept from the fixture serves as the cell line, so the conversion uses the
    // cell that the expected betas belong to. It has to stay first in the file.
    lines_type lines = {f[0], "SPGR P -1"};
    std::vector<std::vector<double>> expected;
    int k = 0;
    for (const std::string& l : f) {
        if (l.rfind("ADP", 0) != 0) continue;
        // Steps over "ADP " to the kind, six values, a separator and the six expected betas.
        std::istringstream in(l.substr(4));
        std::string kind, arrow;
        double v[6], b[6];
        in >> kind;
        for (double& x : v) in >> x;
        in >> arrow;
        for (double& x : b) in >> x;
        // Deviations of one tenth of each value (signs dropped).
        std::string values;
        for (double x : v) {
            char buf[64];
            // The number in brackets counts units of the last decimal, here 1e-6. A tenth of the
            // value is |x| * 0.1 / 1e-6 = |x| * 1e5 units: 0.0123 is written as 0.012300(1230), a
            // deviation of 0.00123.
            std::snprintf(buf, sizeof buf, " %.6f(%d)", x, static_cast<int>(std::lround(std::fabs(x) * 1e5)));
            values += buf;
        }
        lines.push_back("ATOM A" + std::to_string(++k) + " O 0.1 0.2 0.3 0.5 1.0");
        // Has to follow its ATOM line directly, since the tensor line names no atom.
        lines.push_back((kind == "u_ij" ? "U_ij" : "B_ij") + values);
        expected.emplace_back(b, b + 6);
    }
    // Two more atoms without fixture values: Bt gives betas, which must come through unconverted,
    // and Is has only an isotropic value.
    lines.push_back("ATOM Bt O 0.1 0.2 0.3");
    lines.push_back("BETA 0.001 0.002 0.003 0.0001 0.0002 0.0003");
    lines.push_back("ATOM Is O 0.1 0.2 0.3 0.7");
    const structure s = read_krl(lines);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    // The indices k + 1 and k + 2 used below rely on this count.
    ASSERT_EQ(s.atoms.natoms, k + 2);
    for (int a = 1; a <= k; ++a) {
        const iof::atom_type& at = s.atoms.atoms(a);
        EXPECT_EQ(trimmed(at.u_kind.view()), "beta");
        for (int j = 1; j <= 6; ++j) {
            const double b = expected[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(j - 1)];
            // The tolerance is relative, with a small fixed part so that an expected beta of zero
            // does not demand exact equality.
            EXPECT_NEAR(at.u(j), b, 2e-5 * std::fabs(b) + 1e-9) << a << " " << j;
            // Each component is converted by a factor of its own, so a tenth of the value stays a
            // tenth of the beta. The sign is dropped, and the wider tolerance leaves room for the
            // rounding of the deviation to whole units.
            EXPECT_NEAR(at.u_sigma(j), 0.1 * std::fabs(b), 1e-4 * std::fabs(b) + 1e-9) << a << " " << j;
        }
    }
    const iof::atom_type& bt = s.atoms.atoms(k + 1);
    EXPECT_EQ(trimmed(bt.u_kind.view()), "beta");
    EXPECT_FLOAT_EQ(bt.u(3), 0.003f);
    const iof::atom_type& is = s.atoms.atoms(k + 2);
    // Without a tensor line the atom stays isotropic: the kind of its tensor is "none", and 0.7 is
    // kept as biso.
    EXPECT_EQ(trimmed(is.u_kind.view()), "none");
    EXPECT_EQ(trimmed(is.thermal_kind.view()), "isotr");
    EXPECT_FLOAT_EQ(is.biso, 0.7f);
}

// ---- writers ----------------------------------------------------------------------------------

class KrlWriter : public krsl_test::folder_test {
protected:
    // The records the writer gives, by a call on an open unit.
    template <class F>
    lines_type written(F&& write_on) {
        // Every call replaces the same out.krl, so a later call overwrites the file of an earlier
        // one. The returned lines are a copy and stay valid.
        const std::string p = path("out.krl");
        krsl_text_records::open_unit(41, p, "replace", "rewind", "formatted", "write");
        write_on(41);
        // The unit has to be closed before the file is read, or text still held in a buffer could
        // be missing from the result.
        krsl_text_records::close_unit(41);
        return krsl_test::lines_of(krsl_test::slurp(p));
    }
    // Builds an isotropic atom with full occupancy and no deviations given; a test then sets the
    // fields it is about.
    static iof::atom_type atom(std::string_view label, std::string_view chem, float x, float y, float z) {
        iof::atom_type a;
        // Must come first, since it sets up the whole atom and would undo values assigned before
        // it.
        krsl_atom_typedef::init_atom_type(a);
        a.label = label;
        a.chem_symbol = chem;
        a.scatt_symbol = chem;
        a.x(1) = x;
        a.x(2) = y;
        a.x(3) = z;
        a.occ = 1.0f;
        return a;
    }
    static iof::atom_list_type list_of(const std::vector<iof::atom_type>& atoms) {
        iof::atom_list_type l;
        // Sizes the list before the copies below. Its elements count from 1, the vector's from 0,
        // hence the shift by one.
        krsl_atom_typedef::allocate_atom_list(static_cast<int>(atoms.size()), l);
        for (std::size_t k = 0; k < atoms.size(); ++k) l.atoms(static_cast<long>(k) + 1) = atoms[k];
        return l;
    }
    structure read_file(const std::string& p) {
        iof::file_list_type fl;
        // Clears an error left by an earlier call, so that the check below speaks of this file
        // only.
        iof::init_err_form();
        iof::file_to_filelist(p, fl);
        // EXPECT rather than ASSERT, because an ASSERT leaves with a plain return and cannot stand
        // in a function that returns a value.
        EXPECT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        structure s;
        iof::readn_set_xtal_krl(fl.line, fl.nlines, s.cell, s.spg, s.atoms);
        return s;
    }
};

TEST_F(KrlWriter, AtomLinesAndTheirColumns) {
    iof::atom_list_type l = list_of({atom("O1", "O", 0.1f, 0.2f, 0.3f), atom("Fe12", "Fe", 0.5f, 0.5f, 0.5f)});
    lines_type out = written([&](int u) { iof::write_atoms_krl_atm(l, u); });
    // One heading and one line for each of the two atoms.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].find("Atom  Type"), 7u);  // column 8
    const std::string& fe = out[2];
    EXPECT_EQ(fe.substr(0, 8), "Atom    ");
    // The label starts at index 8 and is as wide as the longest one, four characters here. Two
    // blanks follow, so the type starts at 8 + 4 + 2 = 14.
    EXPECT_EQ(fe.substr(8, 4), "Fe12");
    EXPECT_EQ(fe.substr(12, 2), "  ");
    EXPECT_EQ(fe.substr(14, 2), "Fe");
    EXPECT_NE(fe.find("# None"), std::string::npos);

    iof::atom_list_type l13 = list_of({atom("ABCDEFGHIJKLM", "O", 0, 0, 0)});
    out = written([&](int u) { iof::write_atoms_krl_atm(l13, u); });
    EXPECT_EQ(out[0].find("Atom  Type"), 16u);  // column L + 4 = 17
    // A label of 13 characters is written whole and pushes the columns behind it to the right,
    // instead of being cut.
    EXPECT_EQ(out[1].substr(8, 13), "ABCDEFGHIJKLM");

    // Never allocated, so this covers a list in its initial state: a single note takes the place
    // of heading and atom lines.
    iof::atom_list_type empty;
    out = written([&](int u) { iof::write_atoms_krl_atm(empty, u); });
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "!  No atoms ...");
}

TEST_F(KrlWriter, AnisotropicLinesByKind) {
    iof::crystal_cell_type cell;
    cm::set_crystal_cell({5, 6, 7}, {90, 95, 90}, cell);
    struct row {
        const char* kind;
        const char* first;
        const char* comment;
    };
    // The kind decides the keyword of the data line. The extra line with the converted values
    // starts with "!", so it is a comment: U_ij for an atom held as betas, and betas for the other
    // two kinds.
    const row rows[] = {{"beta", "Beta  ", "!U_ij  "}, {"u_ij", "U_ij  ", "!Beta  "}, {"b_ij", "B_ij  ", "!Beta  "}};
    for (const row& r : rows) {
        iof::atom_type a = atom("C1", "C", 0, 0, 0);
        a.thermal_kind = "aniso";
        a.u_kind = r.kind;
        for (int j = 1; j <= 6; ++j) a.u(j) = 0.001f * static_cast<float>(j);
        iof::atom_list_type l = list_of({a});
        // Without a cell nothing can be converted, so there are three lines: heading, atom and
        // tensor. Passing the cell adds the converted tensor as a fourth.
        const lines_type bare = written([&](int u) { iof::write_atoms_krl_atm(l, u); });
        const lines_type with_cell = written([&](int u) { iof::write_atoms_krl_atm(l, u, &cell); });
        SCOPED_TRACE(r.kind);
        ASSERT_EQ(bare.size(), 3u);
        EXPECT_EQ(bare[2].rfind(r.first, 0), 0u);
        ASSERT_EQ(with_cell.size(), 4u);
        EXPECT_EQ(with_cell[3].rfind(r.comment, 0), 0u);
        // Values start in column 8 on "Beta" and comment lines, 7 on the others.
        const std::size_t col = std::string(r.first) == "Beta  " ? 7u : 6u;
        // A value at exactly this column with a blank before it fixes the start of the field; a
        // shift in either direction fails one of the two checks.
        EXPECT_NE(bare[2][col], ' ');
        EXPECT_EQ(bare[2][col - 1], ' ');
    }
    iof::atom_type iso = atom("C1", "C", 0, 0, 0);
    iso.u_kind = "u_ij";  // not "aniso": the atom line only
    iof::atom_list_type l = list_of({iso});
    // The cell is passed here as well, so the missing tensor lines are due to the thermal kind and
    // not to a missing cell.
    EXPECT_EQ(written([&](int u) { iof::write_atoms_krl_atm(l, u, &cell); }).size(), 2u);
}

TEST_F(KrlWriter, WholeFileAndInformationLines) {
    iof::crystal_cell_type cell;
    const krsl_math_3d::vec3_sp sl{0.0001f, 0.0001f, 0.0002f}, sa{0, 0, 0};
    cm::set_crystal_cell({5.4321f, 5.4321f, 7.1234f}, {90, 90, 120}, cell, std::nullopt, &sl, &sa);
    iof::space_group_type spg;
    symm::set_spacegroup("P 63/m m c", spg);
    iof::atom_list_type l = list_of({atom("Ni", "Ni", 0, 0, 0)});
    // The information text ends with the line that begins "end_info_lines". That line is still
    // written, and "never" behind it must not appear.
    const lines_type info = {"first", "second", "end_info_lines here", "never"};
    const lines_type out = written([&](int u) {
        iof::write_krl_atom_list_type(u, cell, spg, l, "nickel arsenide", krsl_text_records::ctext_array_view(info));
    });
    // Protects the fixed indices below and the step back of four lines from the end.
    ASSERT_GE(out.size(), 10u);
    EXPECT_EQ(out[0], "TITLE nickel arsenide");
    EXPECT_EQ(out[1], "!  Automatically generated KRL file (Write_KRL)");
    // The deviation 0.0001 is 10 units of the fifth decimal, giving 5.43210(10). These 11
    // characters replace the first 11 of 16 blanks, which makes the expected field 16 wide and
    // left-aligned.
    EXPECT_EQ(out[3].substr(0, 5 + 16), "Cell " + std::string(16, ' ').replace(0, 11, "5.43210(10)"));
    EXPECT_EQ(out[4], "!     Space Group # 194");
    EXPECT_EQ(trimmed(out[5]), "Spgr  P 63/m m c");
    const lines_type tail(out.end() - 4, out.end());
    EXPECT_EQ(tail, (lines_type{"!", "first", "second", "end_info_lines here"}));
}

TEST_F(KrlWriter, RoundTripTable) {
    const io_test::scoped_err_form keep;
    iof::crystal_cell_type cell;
    const krsl_math_3d::vec3_sp sl{0.0002f, 0.0003f, 0.0004f}, sa{0.01f, 0.02f, 0.03f};
    // Six different parameters with six different deviations, so that exchanged axes or angles
    // show up. The same triclinic cell goes with orthorhombic and monoclinic groups, so the test
    // relies on neither writer nor reader matching the cell to the group.
    cm::set_crystal_cell({5.1234f, 7.0456f, 9.8765f}, {78.31f, 95.62f, 103.23f}, cell, std::string_view("A"), &sl, &sa);

    // Groups: by symbol, by a tabulated setting, and from generators in a
    // setting no symbol names (P 21/c with its origin moved).
    iof::space_group_type by_symbol, by_setting, by_generators;
    symm::set_spacegroup("P n m a", by_symbol);
    symm::set_spacegroup("P b n m", by_setting);
    // These are the generators of P 21/c with the origin moved by 3/8 along each axis. The
    // inversion gains 2 * 3/8 = 3/4 in every component; the z part of the screw axis becomes 1/2 +
    // 3/4 = 5/4, which is 1/4 modulo a lattice translation, and its y part keeps 1/2.
    const lines_type gens = {"-x+3/4,y+1/2,-z+1/4", "-x+3/4,-y+3/4,-z+3/4"};
    symm::set_spacegroup(" ", by_generators, krsl_text_records::ctext_array_view(gens), 2, std::string_view("gen"));
    // A multiplicity of 0 would mean that the generators were not accepted, and the third round of
    // the loop below would then test nothing.
    ASSERT_GT(by_generators.multiplicity, 0);

    std::vector<iof::atom_type> atoms;
    // The isotropic case, with a deviation on one coordinate only, so that values with and without
    // brackets stand side by side in one line.
    iof::atom_type a = atom("A", "O", 0.12345f, 0.25f, 0.5f);
    a.x_sigma(1) = 0.00007f;
    a.biso = 0.53f;
    a.biso_sigma = 0.02f;
    a.occ = 0.5f;
    a.occ_sigma = 0.01f;
    atoms.push_back(a);
    // An anisotropic atom: values v times scale, deviations step, 2 step, ...
    const auto aniso = [](iof::atom_type at, std::string_view kind, const float (&v)[6], float scale, float step) {
        // The atom comes in by value, so the changes stay with the copy that is returned.
        at.thermal_kind = "aniso";
        at.u_kind = kind;
        for (int j = 1; j <= 6; ++j) {
            at.u(j) = scale * v[j - 1];
            // The deviations differ from component to component, so a permutation of the six would
            // be noticed.
            at.u_sigma(j) = step * static_cast<float>(j);
        }
        return at;
    };
    const float uv[6] = {0.0123f, 0.0234f, 0.0345f, 0.0011f, -0.0022f, 0.0033f};
    const float bv[6] = {0.0041f, 0.0032f, 0.0023f, 0.00051f, -0.00042f, 0.00033f};
    // This atom and the next differ in label and kind of tensor but share position and species;
    // both must come back as separate atoms.
    atoms.push_back(aniso(atom("Fe1a", "Fe", 0.3125f, 0.1875f, 0.0625f), "u_ij", uv, 1.0f, 0.0001f));
    // B is 8 pi^2 (about 79) times U, so the factor 100 gives B values of a realistic size.
    atoms.push_back(aniso(atom("Fe1b", "Fe", 0.3125f, 0.1875f, 0.0625f), "b_ij", uv, 100.0f, 0.01f));
    // The label of 20 characters widens the label column for every atom of the list.
    atoms.push_back(aniso(atom("ABCDEFGHIJKLMNOPQRST", "Mn", 0.4f, 0.3f, 0.2f), "beta", bv, 1.0f, 0.00001f));
    const iof::atom_list_type list = list_of(atoms);

    for (const iof::space_group_type* g : {&by_symbol, &by_setting, &by_generators}) {
        SCOPED_TRACE(g->hm_symbol.trimmed());
        const std::string p = path("rt.krl");
        krsl_text_records::open_unit(42, p, "replace", "rewind", "formatted", "write");
        iof::write_krl_atom_list_type(42, cell, *g, list, "round trip");
        // Closing comes before the file is read, both as text and by the reader.
        krsl_text_records::close_unit(42);
        // A group its symbol gives back is written by its symbol, any other
        // by its operators.
        const std::string text = krsl_test::slurp(p);
        const bool by_gen = g == &by_generators;
        // The newline in front ties the keyword to the start of a line, so the note "!     Space
        // Group" or a keyword within a line does not count. Exactly one of the two forms must be
        // present in each file.
        EXPECT_EQ(text.find("\nSpgr  ") != std::string::npos, !by_gen);
        EXPECT_EQ(text.find("\nGen  ") != std::string::npos, by_gen);
        const structure s = read_file(p);
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed() << "\n" << text;
        for (int k = 1; k <= 3; ++k) {
            EXPECT_NEAR(s.cell.cell_par(k), cell.cell_par(k), 1e-4f);
            EXPECT_NEAR(s.cell.cell_ang(k), cell.cell_ang(k), 1e-3f);
            // The deviations pass through the number in brackets, so this also checks that it is
            // scaled by the last decimal in the same way on writing and on reading.
            EXPECT_NEAR(s.cell.cell_sig(k), cell.cell_sig(k), 1e-6f);
            EXPECT_NEAR(s.cell.ang_sig(k), cell.ang_sig(k), 1e-6f);
        }
        // Compares the groups themselves rather than their symbols, as the group built from
        // generators has no symbol that names its setting.
        EXPECT_TRUE(symm::spgr_equal(s.spg, *g));
        ASSERT_EQ(s.atoms.natoms, list.natoms);
        for (int k = 1; k <= list.natoms; ++k) {
            const iof::atom_type& w = list.atoms(k);
            const iof::atom_type& r = s.atoms.atoms(k);
            SCOPED_TRACE(w.label.trimmed());
            EXPECT_EQ(r.label.trimmed(), w.label.trimmed());
            EXPECT_EQ(r.chem_symbol.trimmed(), w.chem_symbol.trimmed());
            for (int j = 1; j <= 3; ++j) {
                EXPECT_NEAR(r.x(j), w.x(j), 1e-5f);
                EXPECT_NEAR(r.x_sigma(j), w.x_sigma(j), 1e-7f);
            }
            EXPECT_NEAR(r.occ, w.occ, 1e-5f);
            EXPECT_NEAR(r.occ_sigma, w.occ_sigma, 1e-6f);
            EXPECT_NEAR(r.biso, w.biso, 1e-5f);
            EXPECT_NEAR(r.biso_sigma, w.biso_sigma, 1e-6f);
            EXPECT_EQ(r.thermal_kind.trimmed(), w.thermal_kind.trimmed());
            // The isotropic atom is finished here; what follows concerns tensors only.
            if (w.thermal_kind.trimmed() != "aniso") continue;
            // The reader returns betas whichever kind was written, so the expected values are
            // converted to betas too. Values and deviations go through the same conversion, as it
            // is linear in each component. For the kind "beta" neither branch applies and both
            // stay as they are.
            cm::adp6 wu, ws;
            for (int j = 1; j <= 6; ++j) {
                wu(j) = w.u(j);
                ws(j) = w.u_sigma(j);
            }
            if (w.u_kind.trimmed() == "u_ij") {
                wu = cm::convert_u_betas(wu, cell);
                ws = cm::convert_u_betas(ws, cell);
            } else if (w.u_kind.trimmed() == "b_ij") {
                wu = cm::convert_b_betas(wu, cell);
                ws = cm::convert_b_betas(ws, cell);
            }
            EXPECT_EQ(r.u_kind.trimmed(), "beta");
            for (int j = 1; j <= 6; ++j) {
                // The relative part covers rounding in the text; the fixed part keeps the check
                // usable for components near zero.
                EXPECT_NEAR(r.u(j), wu(j), 1e-4f * std::fabs(wu(j)) + 2e-8f) << j;
                EXPECT_NEAR(r.u_sigma(j), ws(j), 1e-3f * std::fabs(ws(j)) + 2e-8f) << j;
            }
        }
    }
}

// The corundum structure of the example control file: cell, R -3 c and the
// Al and O sites read from examples/al2o3.pcr, written as KRL and read back.
TEST_F(KrlWriter, CorundumOfTheExample) {
    const io_test::scoped_err_form keep;
    const lines_type pcr = krsl_test::lines_of(krsl_test::slurp(std::string(KRSL_QUELMARK_DIR) + "/examples/al2o3.pcr"));
    std::string symbol;
    std::vector<float> cellv;
    struct site {
        std::string label, species;
        std::vector<float> v;
    };
    std::vector<site> sites;
    for (std::size_t i = 0; i < pcr.size(); ++i) {
        const std::string& l = pcr[i];
        // Takes the text in front of the marker as the symbol.
        if (const std::size_t p = l.find("<--Space group symbol"); p != std::string::npos) symbol = trimmed(l.substr(0, p));
        // The numbers stand on the line after the heading, so the index is checked first in case
        // the heading is the last line.
        if (l.find("#Cell Info") != std::string::npos && i + 1 < pcr.size()) {
            std::istringstream in(pcr[i + 1]);
            // The size is tested before the extraction, so that reading stops after six numbers
            // and anything behind them on the line is left alone.
            for (float x; cellv.size() < 6 && in >> x;) cellv.push_back(x);
        }
        // The blank belongs to the prefix: "Al " matches the atom line, but a line starting with
        // "Al2O3" does not.
        if (l.rfind("Al ", 0) == 0 || l.rfind("O ", 0) == 0) {
            std::istringstream in(l);
            site s;
            in >> s.label >> s.species;
            // The five numbers are used below as x, y, z, the isotropic value and the occupancy,
            // in that order.
            for (float x; s.v.size() < 5 && in >> x;) s.v.push_back(x);
            sites.push_back(s);
        }
    }
    // These three checks stop the test if the file was not found or its layout was not recognised,
    // before the values are indexed.
    ASSERT_EQ(symbol, "R -3 c");
    ASSERT_EQ(cellv.size(), 6u);
    ASSERT_EQ(sites.size(), 2u);

    iof::crystal_cell_type cell;
    cm::set_crystal_cell({cellv[0], cellv[1], cellv[2]}, {cellv[3], cellv[4], cellv[5]}, cell);
    iof::space_group_type spg;
    symm::set_spacegroup(symbol, spg);
    std::vector<iof::atom_type> atoms;
    for (const site& s : sites) {
        // The file writes the species of aluminium as "AL", while the atom needs the chemical
        // symbol "Al". With only two kinds of site accepted above, the other one is oxygen.
        iof::atom_type a = atom(s.label, s.species == "AL" ? "Al" : "O", s.v[0], s.v[1], s.v[2]);
        a.biso = s.v[3];
        a.occ = s.v[4];
        atoms.push_back(a);
    }
    const iof::atom_list_type list = list_of(atoms);
    const std::string p = path("al2o3.krl");
    krsl_text_records::open_unit(43, p, "replace", "rewind", "formatted", "write");
    iof::write_krl_atom_list_type(43, cell, spg, list, "Al2O3 corundum");
    krsl_text_records::close_unit(43);
    const structure s = read_file(p);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    for (int k = 1; k <= 3; ++k) {
        EXPECT_NEAR(s.cell.cell_par(k), cellv[static_cast<std::size_t>(k - 1)], 1e-4f);
        // The angles follow the three lengths, so angle k is element k + 2 counted from 0.
        EXPECT_NEAR(s.cell.cell_ang(k), cellv[static_cast<std::size_t>(k + 2)], 1e-4f);
    }
    EXPECT_EQ(s.spg.numspg, 167);
    EXPECT_EQ(s.spg.hm_symbol.trimmed(), "R -3 c");
    EXPECT_TRUE(symm::spgr_equal(s.spg, spg));
    ASSERT_EQ(s.atoms.natoms, 2);
    const int mult[2] = {12, 18};  // 12c and 18e of R -3 c (hexagonal axes)
    for (int k = 1; k <= 2; ++k) {
        const site& w = sites[static_cast<std::size_t>(k - 1)];
        const iof::atom_type& r = s.atoms.atoms(k);
        EXPECT_EQ(r.label.trimmed(), w.label);
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(r.x(j), w.v[static_cast<std::size_t>(j - 1)], 1e-5f);
        EXPECT_NEAR(r.biso, w.v[3], 1e-5f);
        EXPECT_NEAR(r.occ, w.v[4], 1e-5f);
        // The multiplicity is not part of what is written; the reader finds it from the
        // coordinates and the group.
        EXPECT_EQ(r.mult, mult[k - 1]);
        // The group has 36 general positions, so the occupancies should be 12/36 = 0.3333 for Al
        // and 18/36 = 0.5 for O. This ties the values of the example to the multiplicities found
        // by the reader.
        EXPECT_NEAR(r.occ, static_cast<float>(r.mult) / static_cast<float>(s.spg.multiplicity), 1e-4f);
    }
}

} // namespace

// Values whose text with its deviation fills or overflows a column (a
// negative coordinate known to 1e-6, a small one to 1e-8, betas known to
// 1e-8): each is written whole and apart from its neighbours, and reads
// back as written.
TEST_F(KrlWriter, ValuesWiderThanTheirColumnsReadBack) {
    const io_test::scoped_err_form keep;
    iof::crystal_cell_type cell;
    const krsl_math_3d::vec3_sp sl{0.0002f, 0.0003f, 0.0004f}, sa{0.01f, 0.02f, 0.03f};
    cm::set_crystal_cell({5.1234f, 7.0456f, 9.8765f}, {91.23f, 95.62f, 103.23f}, cell, std::string_view("A"), &sl, &sa);
    iof::space_group_type spg;
    symm::set_spacegroup("P -1", spg);
    iof::atom_type a = atom("Fe1", "Fe", -0.1234567f, -0.1234567f, -0.0001234f);
    // A deviation of 0.0000012 needs seven decimals, as in -0.1234567(12), which takes 14
    // characters. Two such values stand next to each other, so a missing blank would run them
    // together.
    a.x_sigma(1) = 0.0000012f;
    a.x_sigma(2) = 0.0000012f;
    // The smallest deviation asks for an eighth decimal although the value itself is small:
    // -0.00012340(1).
    a.x_sigma(3) = 0.00000001f;
    a.thermal_kind = "aniso";
    a.u_kind = "beta";
    const float beta[6] = {0.0012345f, 0.0023456f, 0.0034567f, -0.0001234f, -0.0002345f, -0.0003456f};
    for (int j = 1; j <= 6; ++j) {
        a.u(j) = beta[j - 1];
        // Two units of the eighth decimal, so each of the six betas needs eight decimals and its
        // brackets, and three of them a minus sign as well.
        a.u_sigma(j) = 0.00000002f;
    }
    const iof::atom_list_type list = list_of({a});
    // The returned lines are not needed. The call leaves out.krl behind, and that file is read
    // again below, so no other call of written may come in between.
    written([&](int lun) { iof::write_krl_atom_list_type(lun, cell, spg, list); });
    const std::string p = path("out.krl");
    const std::string text = krsl_test::slurp(p);
    const structure s = read_file(p);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed() << "\n" << text;
    // The text is printed on failure, since a value that ran into its neighbour is easiest to
    // recognise there.
    EXPECT_NEAR(s.cell.cell_par(1), 5.1234f, 1e-4f) << text;
    ASSERT_EQ(s.atoms.natoms, 1) << text;
    const iof::atom_type& r = s.atoms.atoms(1);
    for (int j = 1; j <= 3; ++j) {
        // The tolerance is far below the deviation of 0.0000012, so a coordinate shortened to fit
        // its column would fail.
        EXPECT_NEAR(r.x(j), a.x(j), 1e-7f) << text;
        EXPECT_NEAR(r.x_sigma(j), a.x_sigma(j), 1e-8f) << text;
    }
    for (int j = 1; j <= 6; ++j) {
        EXPECT_NEAR(r.u(j), beta[j - 1], 1e-7f) << text;
        // Half a unit of the eighth decimal would already exceed this tolerance, so the deviation
        // has to come back as the very digit written.
        EXPECT_NEAR(r.u_sigma(j), 0.00000002f, 1e-9f) << text;
    }
}
