// The KRL reader of a magnetic structure: the group of a SHUB/SPGR line from
// the database (against spglib's operator sets,
// tests/fixtures/magnetic_groups/spglib_operators.txt), its setting in
// braces, moments, multiplicities and occupancies, phases and refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "library/io_formats/io_formats_support.h"
#include "library/test_support.h"

namespace {

namespace iof = krsl_io_formats;
namespace symm = krsl_crystallographic_symmetry;
using lines_type = std::vector<std::string>;

// Holds what one read gives, filled by reference. Success or failure is not part of it: that stays
// in iof::err_form, shared by all calls, so a test has to look there before it reads again.
struct magnetic_structure {
    iof::crystal_cell_type cell;
    symm::magnetic_space_group_type mgp;
    iof::atom_list_type atoms;
};

// Wraps the reader's output arguments as a return value. The optional argument before phase is
// always left unset; phase without a value leaves the choice of the block to the reader.
magnetic_structure read_shub(const lines_type& lines, std::optional<int> phase = std::nullopt) {
    magnetic_structure s;
    iof::readn_set_xtal_krl_shub(lines, static_cast<int>(lines.size()), s.cell, s.mgp, s.atoms, std::nullopt, phase);
    return s;
}

TEST(KrlMagneticReader, GroupsOfTheFileAgainstSpglib) {
    // A named local, so that its lifetime spans the whole test; an unnamed temporary would end
    // with this statement.
    const io_test::scoped_groups keep;
    std::istringstream in(krsl_test::slurp(KRSL_FIXTURE_DIR "/magnetic_groups/spglib_operators.txt"));
    std::string line;
    int groups = 0;
    while (std::getline(in, line)) {
        // Skips blank lines and notes between records only. The operator lines of a record are
        // taken by the inner loop and never pass this test, so a record must be followed by
        // exactly count operator lines.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream w(line);
        std::string tag, bns;
        int uni = 0, hall = 0, count = 0;
        // Tag and hall are read only to reach the fields behind them. If a field cannot be read,
        // count stays 0 and the expected set stays empty.
        w >> tag >> uni >> bns >> hall >> count;
        std::set<std::string> expected;
        for (int k = 0; k < count; ++k) {
            ASSERT_TRUE(std::getline(in, line));
            // Lines enter the set as they stand, so operator_set has to spell an operator exactly
            // as the fixture does. The order of the operators does not matter.
            expected.insert(line);
        }
        // The group by its number on a SHUB line, and by its BNS number on SPGR.
        for (const std::string& group_line : {"SHUB " + std::to_string(uni), "SPGR   " + std::to_string(uni)}) {
            // Both passes carry the same value of uni and differ only in the keyword and the
            // blanks after it. One cell with right angles serves every group whatever its crystal
            // system, so the test relies on the reader not refusing a cell that does not fit the
            // group.
            const magnetic_structure s =
                read_shub({"TITLE magnetic", "CELL 5 6 7 90 90 90", group_line, "ATOM Fe1 MFE3 0.1 0.2 0.3 0.5 Moment: 1 2 3"});
            SCOPED_TRACE(group_line);
            ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
            EXPECT_EQ(s.mgp.bns_number.trimmed(), bns);
            EXPECT_TRUE(io_test::operator_set(s.mgp) == expected);
            // Has to stop the test here, since atoms(1) is used next.
            ASSERT_EQ(s.atoms.natoms, 1);
            EXPECT_FLOAT_EQ(s.atoms.atoms(1).moment_xyz(3), 3.0f);
            // A positive multiplicity shows that the atom was completed after the group was known;
            // a refused read leaves it at 0.
            EXPECT_GT(s.atoms.atoms(1).mult, 0);
        }
        ++groups;
    }
    // Guards against an unread or shortened fixture: without any record the loop would end with
    // nothing checked.
    EXPECT_EQ(groups, 81);
}

TEST(KrlMagneticReader, SettingInBracesAndSites) {
    const io_test::scoped_groups keep;
    // Pn'ma' (62.448): the general position 8d and the mirror site 4c of
    // P n m a (International Tables A).
    const magnetic_structure s = read_shub({
        "CELL 5.5 7.7 5.4 90 90 90",
        "SHUB Pn'ma'",
        "ATOM Mn1 MMN3 0.1 0.2 0.3 0.5 Moment: 1 0 0",
        "ATOM Mn2 MMN3 0.1 0.25 0.3 0.5 Moment: 0 0 2",
        "U_ij 0.01 0.02 0.03 0 0.001 0",
        "ATOM O1 O 0.1 0.2 0.3 0.5 0.7",
    });
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(s.mgp.bns_number.trimmed(), "62.448");
    ASSERT_EQ(s.atoms.natoms, 3);
    // The lines of Mn1 and Mn2 end their numbers at 0.5, the isotropic value, so the occupancy is
    // the site multiplicity over the general one: 8/8 = 1 for Mn1, and 4/8 = 0.5 for Mn2, whose y
    // = 0.25 lies on the mirror. O1 states 0.7 and keeps it.
    EXPECT_EQ(s.atoms.atoms(1).mult, 8);
    EXPECT_FLOAT_EQ(s.atoms.atoms(1).occ, 1.0f);
    EXPECT_EQ(s.atoms.atoms(2).mult, 4);
    EXPECT_FLOAT_EQ(s.atoms.atoms(2).occ, 0.5f);
    // The line was given as U_ij; the reader stores the tensor as betas and renames its kind.
    EXPECT_EQ(s.atoms.atoms(2).u_kind.trimmed(), "beta");
    EXPECT_FLOAT_EQ(s.atoms.atoms(3).occ, 0.7f);

    // A setting in braces is the database group in that setting.
    symm::magnetic_space_group_type expected;
    iof::set_magnetic_space_group("P2'/c'", "c,a,b;0,0,0", expected);
    ASSERT_FALSE(iof::err_form);
    symm::magnetic_space_group_type standard;
    iof::set_magnetic_space_group("P2'/c'", "", standard);
    const magnetic_structure t = read_shub({"CELL 5 6 7 90 100 90", "SHUB P2'/c' {c,a,b;0,0,0}", "ATOM Fe1 MFE3 0 0 0 Moment: 1 0 0"});
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_TRUE(io_test::operator_set(t.mgp) == io_test::operator_set(expected));
    // Without this check the one above could not tell a setting that was applied from braces that
    // changed nothing.
    EXPECT_FALSE(io_test::operator_set(t.mgp) == io_test::operator_set(standard));
    // The setting changes the operators, while the BNS symbol stays that of the standard group.
    EXPECT_EQ(t.mgp.bns_symbol.trimmed(), standard.bns_symbol.trimmed());

    // Settings of positive determinant are read, two axes reversed or a
    // supercell with its origin shifted among them.
    for (const char* setting : {"-a,b,-c;0,0,0", "2a,b,c;1/4,0,0", "a,-b,-c;0,0,99"}) {
        SCOPED_TRACE(setting);
        // The determinants are (-1)(1)(-1) = 1, 2 and (1)(-1)(-1) = 1. The origin component 99
        // lies exactly on the bound, which is inclusive.
        iof::set_magnetic_space_group("P2'/c'", setting, expected);
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        const magnetic_structure u = read_shub({"CELL 5 6 7 90 100 90", "SHUB P2'/c' {" + std::string(setting) + "}",
                                                "ATOM Fe1 MFE3 0 0 0 Moment: 1 0 0"});
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        EXPECT_TRUE(io_test::operator_set(u.mgp) == io_test::operator_set(expected));
    }
}

// Every change of basis of the database (BNS to OG, type 4) is a setting
// the reader takes: positive determinant, components within the bound.
TEST(KrlMagneticReader, TransformationsOfTheDatabaseAreSettings) {
    const io_test::scoped_groups keep;
    namespace mag = krsl_magnetic_groups;
    // Writes n/d in lowest terms: 6/12 gives "1/2", -3/12 gives "-1/4". Zero comes out as "0",
    // because gcd(0, d) is d and the denominator reduces to 1.
    auto fraction = [](int n, int d) {
        const int g = std::gcd(n, d);
        return d / g == 1 ? std::to_string(n / g) : std::to_string(n / g) + "/" + std::to_string(d / g);
    };
    int type4 = 0;
    for (int g = 1; g <= mag::num_magnetic_groups; ++g) {
        if (mag::magtype(g) != 4) continue;
        ++type4;
        std::string abc;
        for (int i = 1; i <= 3; ++i) {
            std::string term;
            for (int j = 1; j <= 3; ++j) {
                const int c = mag::bnsog_point_op(g)(i, j);
                if (c == 0) continue;
                // Row i becomes the text of axis i. The coefficients 2, -1, 0 give "2a-b": a
                // factor of 1 is not written, and a plus sign appears only after an earlier term.
                term += (c < 0 ? "-" : term.empty() ? "" : "+") + (std::abs(c) == 1 ? "" : std::to_string(std::abs(c))) +
                        std::string(1, "abc"[j - 1]);
            }
            abc += (i > 1 ? "," : "") + term;
        }
        // The semicolon before the first component parts the origin from the axes, as in
        // "a,b,c;0,0,1/2".
        for (int i = 1; i <= 3; ++i)
            abc += (i > 1 ? "," : ";") + fraction(mag::bnsog_origin(g)(i), mag::bnsog_origin_denom(g));
        SCOPED_TRACE(std::to_string(g) + " {" + abc + "}");
        const magnetic_structure s =
            read_shub({"CELL 5 6 7 90 90 90", "SHUB " + std::to_string(g) + " {" + abc + "}", "ATOM Fe1 MFE3 0.1 0.2 0.3"});
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        EXPECT_GT(s.mgp.multiplicity, 0);
    }
    // The magnetic space groups of type 4 number 517, so none was passed over by the filter above.
    EXPECT_EQ(type4, 517);
}

TEST(KrlMagneticReader, PhasesAndRefusals) {
    const io_test::scoped_groups keep;
    const lines_type two = {
        "phase_1", "CELL 5 5 5 90 90 90", "SHUB 1", "ATOM A1 O 0 0 0",
        "PHASE_2", "CELL 6 6 6 90 90 90", "SHUB Pn'ma'", "ATOM A2 O 0.1 0.25 0.3", "ATOM A3 O 0.1 0.2 0.3",
    };
    // The block ends at the PHASE_2 line, whose capitals differ from "phase_1". If it ran on, the
    // atoms A2 and A3 would be counted too.
    const magnetic_structure p1 = read_shub(two, 1);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(p1.mgp.bns_number.trimmed(), "1.1");
    EXPECT_EQ(p1.atoms.natoms, 1);
    const magnetic_structure p2 = read_shub(two, 2);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_FLOAT_EQ(p2.cell.cell_par(1), 6.0f);
    EXPECT_EQ(p2.atoms.natoms, 2);

    struct row {
        lines_type lines;
        int phase;
        const char* start;
    };
    // Without phase lines the whole text is phase 1. Line numbers in the messages count from 1
    // over the lines given. For the settings, {a,b,-c} has determinant (1)(1)(-1) = -1, and
    // {a,b,a} repeats its first row, so its determinant is 0. An empty start marks the group that
    // is not found, where only the refusal itself and the lack of atoms are checked.
    const row rows[] = {
        {two, 3, " Phase 3 asked, the file holds 2 phases"},
        {{"SHUB 1", "ATOM A1 O 0 0 0"}, 1, " Bad Cell Parameters..."},
        {{"CELL 5 5 5 90 90 90", "ATOM A1 O 0 0 0"}, 1, " Problems reading the Space Group symbol/number"},
        {{"CELL 5 5 5 90 90 90", "SHUB Qx'z", "ATOM A1 O 0 0 0"}, 1, ""},
        {{"CELL 5 5 5 90 90 90", "SHUB 1", "ATOM A1 O 0 0"}, 1, "Line 3: Error reading Coordinates"},
        // A setting in braces that is no change of basis: the mirror image,
        // components of no usable setting, a singular matrix.
        {{"CELL 5 6 7 90 100 90", "SHUB P2'/c' {a,b,-c;0,0,0}", "ATOM A1 O 0 0 0"}, 1,
         "Line 2: the setting {a,b,-c;0,0,0} of the magnetic group P2'/c' is no change of basis: its determinant is "
         "negative (-1.0000): a change of handedness"},
        {{"CELL 5 6 7 90 100 90", "SHUB P2'/c' {a,b,c;0,0,1e30}", "ATOM A1 O 0 0 0"}, 1,
         "Line 2: the setting {a,b,c;0,0,1e30} of the magnetic group P2'/c' is no change of basis: an origin "
         "component lies beyond +-99 cells"},
        {{"CELL 5 6 7 90 100 90", "SPGR P2'/c' {1000a,b,c;0,0,0}", "ATOM A1 O 0 0 0"}, 1,
         "Line 2: the setting {1000a,b,c;0,0,0} of the magnetic group P2'/c' is no change of basis: a basis "
         "component lies beyond +-99"},
        {{"CELL 5 6 7 90 100 90", "SHUB P2'/c' {a,b,a;0,0,0}", "ATOM A1 O 0 0 0"}, 1,
         "Line 2: the setting {a,b,a;0,0,0} of the magnetic group P2'/c' is no change of basis: its matrix is "
         "singular"},
    };
    for (const row& r : rows) {
        const magnetic_structure s = read_shub(r.lines, r.phase);
        // Needs at least two lines in every row, also in a new one.
        SCOPED_TRACE(r.lines[1]);
        EXPECT_TRUE(iof::err_form);
        // A search from the end limited to position 0 is a test of the beginning, so the rest of a
        // message may vary. An empty start matches any message. The leading blank of some messages
        // is part of the comparison.
        EXPECT_EQ(iof::err_form_mess.trimmed().rfind(r.start, 0), 0u) << iof::err_form_mess.trimmed();
        // A group that is not found leaves no atoms; no atom is completed.
        for (int k = 1; k <= s.atoms.natoms; ++k) EXPECT_EQ(s.atoms.atoms(k).mult, 0);
        if (std::string(r.start).empty()) { EXPECT_EQ(s.atoms.natoms, 0); }
    }
}

} // namespace
