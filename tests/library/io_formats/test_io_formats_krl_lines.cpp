// The KRL line readers: ATOM and anisotropic lines, the atom and point
// lists, the cell, the space-group text, WAVE, RNGSL, TRANS; and a text file
// held as a list of lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "library/io_formats/io_formats_support.h"
#include "library/test_support.h"

namespace {

namespace iof = krsl_io_formats;
using lines_type = std::vector<std::string>;

// The atom comes back whether or not the line could be read. Success or failure is known only from
// the shared err_form pair, so a caller looks at that pair before the next reader call can change
// it.
iof::atom_type atom_of(std::string line) {
    iof::atom_type a;
    iof::read_atom(line, a);
    return a;
}

// Makes a std::string of the view, so that EXPECT_EQ compares characters with the const char*
// columns of the tables and the blank padding of fixed-length fields does not count.
std::string trimmed(std::string_view s) { return krsl_text_records::trim(s); }

TEST(KrlAtomLine, SpeciesChargesLabelsAndValues) {
    const io_test::scoped_err_form keep;
    // One ATOM line and what must come of it: the label and the scattering symbol as written, the
    // chemical symbol in its own capitalisation, then the values. A value the line leaves out is
    // expected as 0, the occupancy too, which does not default to 1.
    struct row {
        const char* line;
        const char* label;
        const char* sfac;
        const char* chem;
        float x, biso, biso_sd, occ, charge;
    };
    // The sign may stand before or after the digit: O2- and O-2 both give -2, Cl-1 and Cl1- both
    // give -1. The scattering symbol keeps the spelling of the line while the chemical symbol is
    // brought to one form, so CU stays CU but yields Cu. In the Mn1 row the numbers after the
    // coordinates are B 0.5, occupancy 0.5, then 0.0, and last the charge 2.0, which replaces the
    // 3 of Mn3+.
    const row rows[] = {
        {"ATOM Fe1 FE3+ 0.125 0.125 0.125 0.40(2) 1.0", "Fe1", "FE3+", "Fe", 0.125f, 0.40f, 0.02f, 1.0f, 3.0f},
        {"ATOM O1 O2- 0.5 0.5 0.5", "O1", "O2-", "O", 0.5f, 0.0f, 0.0f, 0.0f, -2.0f},
        {"atom O2 O-2 0.1 0.2 0.3 1.5", "O2", "O-2", "O", 0.1f, 1.5f, 0.0f, 0.0f, -2.0f},
        {"ATOM K1 K+1 0.1 0.2 0.3", "K1", "K+1", "K", 0.1f, 0.0f, 0.0f, 0.0f, 1.0f},
        {"ATOM Fe2 Fe+3 0.1 0.2 0.3", "Fe2", "Fe+3", "Fe", 0.1f, 0.0f, 0.0f, 0.0f, 3.0f},
        {"ATOM Cl1 Cl-1 0.1 0.2 0.3", "Cl1", "Cl-1", "Cl", 0.1f, 0.0f, 0.0f, 0.0f, -1.0f},
        {"ATOM Cl2 Cl1- 0.1 0.2 0.3", "Cl2", "Cl1-", "Cl", 0.1f, 0.0f, 0.0f, 0.0f, -1.0f},
        {"ATOM Cu1 CU 0.1 0.2 0.3", "Cu1", "CU", "Cu", 0.1f, 0.0f, 0.0f, 0.0f, 0.0f},
        // An explicit charge wins over the species.
        {"ATOM Mn1 Mn3+ 0.1 0.2 0.3 0.5 0.5 0.0 2.0", "Mn1", "Mn3+", "Mn", 0.1f, 0.5f, 0.0f, 0.5f, 2.0f},
        // Labels keep their 20 characters.
        {"ATOM Oxygen12 O 0.1 0.2 0.3", "Oxygen12", "O", "O", 0.1f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"ATOM ABCDEFGHIJKLMNOPQRST O 0.1 0.2 0.3", "ABCDEFGHIJKLMNOPQRST", "O", "O", 0.1f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        const iof::atom_type a = atom_of(r.line);
        EXPECT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        EXPECT_EQ(trimmed(a.label.view()), r.label);
        EXPECT_EQ(trimmed(a.scatt_symbol.view()), r.sfac);
        EXPECT_EQ(trimmed(a.chem_symbol.view()), r.chem);
        EXPECT_FLOAT_EQ(a.x(1), r.x);
        EXPECT_FLOAT_EQ(a.biso, r.biso);
        // The deviation is counted in the last decimal written, so 0.40(2) means 0.02. It is
        // compared within an absolute tolerance because scaling the digits may leave a rounding
        // error.
        EXPECT_NEAR(a.biso_sigma, r.biso_sd, 1e-6f);
        EXPECT_FLOAT_EQ(a.occ, r.occ);
        EXPECT_FLOAT_EQ(a.charge, r.charge);
        // Reading an ATOM line alone gives an isotropic atom, even when no B is written. Only a
        // following U_ij or BETA line makes it anisotropic.
        EXPECT_EQ(trimmed(a.thermal_kind.view()), "isotr");
        EXPECT_EQ(trimmed(a.u_kind.view()), "none");
    }
}

TEST(KrlAtomLine, MomentInfoAndFailures) {
    const io_test::scoped_err_form keep;
    // One line with every optional part: B and occupancy, the moment with its deviation, and the
    // text after # that becomes the info field. The M of MFE3 is not part of the element, so the
    // chemical symbol is Fe. Along one axis the size of the moment equals the component: 0 0 4.5
    // gives 4.5.
    iof::atom_type a = atom_of("ATOM Fe1 MFE3 0 0 0 0.5 1.0 Moment: 0 0 4.5(1) # octahedral site");
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(trimmed(a.chem_symbol.view()), "Fe");
    EXPECT_FLOAT_EQ(a.moment_xyz(3), 4.5f);
    EXPECT_NEAR(a.moment_xyz_sigma(3), 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ(a.moment, 4.5f);
    EXPECT_EQ(trimmed(a.info.view()), "octahedral site");

    struct bad {
        const char* line;
        const char* message;
    };
    // The message tells how far the line was read. With no usable number after the species it
    // speaks of parameters; with one or two coordinates it speaks of coordinates. A refused number
    // ends the list: 0.1 1e39 0.3 leaves only x, while 1E39 in first place leaves nothing. The
    // largest float is about 3.4e38. The first row differs from the good line above mainly in FE3
    // for MFE3, and a moment needs the latter.
    const bad rows[] = {
        {"ATOM Fe1 FE3 0 0 0 0.5 1.0 Moment: 0 0 4.5", " Error reading the magnetic form factor of ATOM: Fe1"},
        {"ATOM O1 O 0.1 0.2", "Error reading Coordinates of atom:O1"},
        {"ATOM O1 O", "Error reading parameters of atom:O1"},
        {"ATOX O1 O 0.1 0.2 0.3", " Error reading the ATOM keyword"},
        {"ATOM Fe1 MFE3 0 0 0 0.5 1.0 Moment: 0 4.5", "Error reading magnetic moment components of atom:Fe1"},
        // "Moment:" in another case is no moment part; the list ends at it.
        {"ATOM Fe1 MFE3 0 0 moment: 0 0 4.5", "Error reading Coordinates of atom:Fe1"},
        // A plus sign ends the number list.
        {"ATOM O1 O 0.1 +0.2 0.3", "Error reading Coordinates of atom:O1"},
        // A number beyond the range of a real is refused as NaN is (it
        // became an infinite coordinate or occupancy).
        {"ATOM O1 O 0.1 1e39 0.3", "Error reading Coordinates of atom:O1"},
        {"ATOM O1 O 0.1 nan 0.3", "Error reading Coordinates of atom:O1"},
        {"ATOM O1 O 1E39", "Error reading parameters of atom:O1"},
    };
    for (const bad& r : rows) {
        SCOPED_TRACE(r.line);
        // The returned atom is dropped on purpose: after a refused line only the error pair is
        // compared.
        atom_of(r.line);
        EXPECT_TRUE(iof::err_form);
        EXPECT_EQ(iof::err_form_mess.trimmed(), trimmed(r.message));
    }
}

TEST(KrlAtomLine, AnisotropicValues) {
    const io_test::scoped_err_form keep;
    iof::atom_type a = atom_of("ATOM O1 O 0.1 0.2 0.3");
    // The atom has to be read first, because this call adds to it and its label is used in the
    // error message. The last argument is the kind that ends up in u_kind.
    iof::read_uvals("U_ij 0.011(1) 0.022 0.033 0.001 -0.002 0.003", a, "u_ij");
    ASSERT_FALSE(iof::err_form);
    EXPECT_EQ(trimmed(a.thermal_kind.view()), "aniso");
    EXPECT_EQ(trimmed(a.u_kind.view()), "u_ij");
    EXPECT_FLOAT_EQ(a.u(5), -0.002f);
    EXPECT_NEAR(a.u_sigma(1), 0.001f, 1e-7f);
    // Exactly six values are accepted; the three lines give five, seven and none.
    for (const char* l : {"U_ij 0.011 0.022 0.033 0.001 -0.002", "U_ij 1 2 3 4 5 6 7", "U_ij"}) {
        iof::atom_type b = atom_of("ATOM O1 O 0.1 0.2 0.3");
        iof::read_uvals(l, b, "u_ij");
        EXPECT_TRUE(iof::err_form) << l;
        EXPECT_EQ(iof::err_form_mess.trimmed(), "  Error reading the anisotropic thermal parameters of atom:O1");
        // A refused line leaves the atom as it was, still isotropic, rather than marked
        // anisotropic with half its values set.
        EXPECT_EQ(trimmed(b.thermal_kind.view()), "isotr");
    }
}

TEST(KrlAtomList, KeepsGoodAtomsAndNamesTheFirstBadLine) {
    const io_test::scoped_err_form keep;
    // Six ATOM lines, of which four are kept. O1 goes for its missing z and O3 for its short BETA
    // line, so the atoms after each of them move up: Fe1b is second, O2 third and O4 fourth.
    const lines_type lines = {
        "TITLE test",
        "ATOM Fe1a Fe 0.1 0.2 0.3",
        "U_ij 0.01 0.02 0.03 0 0 0",
        "ATOM O1 O 0.1 0.2",            // line 4: no z
        "ATOM Fe1b Fe 0.4 0.5 0.6",
        "!",
        "U_ij 0.01 0.02 0.03 0 0 0",    // not right after its ATOM line
        " ATOM O2 O 0.7 0.8 0.9",       // indented: read like any other
        "BETA 1 2 3 4 5 6",
        "ATOM O3 O 0.1 0.1 0.1",
        "BETA 1 2 3 4 5",               // line 11: five values, the atom is not kept
        "ATOM O4 O 0.2 0.2 0.2",
    };
    iof::atom_list_type list;
    // Room for all six ATOM lines, so that an atom missing from the result was refused and not
    // crowded out.
    krsl_atom_typedef::allocate_atom_list(6, list);
    iof::read_file_atomlist(lines, 1, static_cast<int>(lines.size()), list);
    ASSERT_EQ(list.natoms, 4);
    EXPECT_EQ(trimmed(list.atoms(1).label.view()), "Fe1a");
    EXPECT_EQ(trimmed(list.atoms(1).thermal_kind.view()), "aniso");
    EXPECT_EQ(trimmed(list.atoms(2).label.view()), "Fe1b");
    // The U_ij line behind the "!" line belongs to no atom: it neither changes Fe1b nor counts as
    // an error.
    EXPECT_EQ(trimmed(list.atoms(2).thermal_kind.view()), "isotr");
    EXPECT_EQ(trimmed(list.atoms(3).label.view()), "O2");
    EXPECT_EQ(trimmed(list.atoms(3).u_kind.view()), "beta");
    EXPECT_EQ(trimmed(list.atoms(4).label.view()), "O4");
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(iof::err_form_mess.trimmed(), "Line 4: Error reading Coordinates of atom:O1");

    // All lines good: the pair is clear, whatever came before.
    iof::set_err_form("left from before");
    const lines_type good = {"ATOM A1 O 0 0 0", "ATOM A2 O 0.5 0.5 0.5"};
    iof::read_file_atomlist(good, 1, 2, list);
    EXPECT_FALSE(iof::err_form);
    // The list held four atoms from the call before; a new read starts the count again instead of
    // adding to them.
    EXPECT_EQ(list.natoms, 2);

    // A list without room for every atom says so and keeps what fits.
    iof::atom_list_type small;
    krsl_atom_typedef::allocate_atom_list(1, small);
    iof::read_file_atomlist(good, 1, 2, small);
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(small.natoms, 1);
    EXPECT_NE(iof::err_form_mess.trimmed().find("Line 2"), std::string::npos);
}

TEST(KrlAtomList, PointList) {
    const io_test::scoped_err_form keep;
    // The U_ij line has only five values, which the atom list reader would refuse. The point list
    // takes labels and coordinates alone, so it passes over the line without an error.
    const lines_type lines = {"ATOM Ca1 Ca 0.1 0.2 0.3", "U_ij 1 2 3 4 5", "ATOM O1 O 0.5 0.25 0.125"};
    iof::point_list_type pl;
    int status = 0;
    krsl_geometry_calc::allocate_point_list(2, pl, status);
    // A value other than 0, so that the check below shows the reader resets the tag.
    pl.tags(1) = 7;
    iof::read_file_pointlist(lines, 1, 3, pl);
    EXPECT_FALSE(iof::err_form);
    ASSERT_EQ(pl.num_points, 2);
    EXPECT_EQ(trimmed(pl.labels(2).view()), "O1");
    EXPECT_EQ(pl.tags(1), 0);
    // The first index is the coordinate and the second the point: (2, 2) is the y of O1, (3, 1)
    // the z of Ca1.
    EXPECT_FLOAT_EQ(pl.coords(2, 2), 0.25f);
    EXPECT_FLOAT_EQ(pl.coords(3, 1), 0.3f);

    iof::point_list_type one;
    krsl_geometry_calc::allocate_point_list(1, one, status);
    iof::read_file_pointlist(lines, 1, 3, one);
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(one.num_points, 1);
}

TEST(KrlKeywords, CellIsTheFirstWordOfItsLine) {
    const io_test::scoped_err_form keep;
    // The word cell also stands inside a title and in a comment line with a different cell.
    // Neither may be taken for the CELL line, and the comment behind the six values must not
    // disturb them.
    const lines_type lines = {"TITLE Cell refinement", "! cell 1 1 1 90 90 90", "CELL 5.4321(3) 5.4 7.1(12) 90 90 120.0(1) ! hexagonal"};
    iof::crystal_cell_type cell;
    iof::read_file_cellt(lines, 1, 3, cell);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_FLOAT_EQ(cell.cell_par(1), 5.4321f);
    EXPECT_NEAR(cell.cell_sig(1), 0.0003f, 1e-7f);
    // 7.1(12) has one decimal, so the 12 counts tenths: 1.2, a deviation larger than one unit of
    // the last digit.
    EXPECT_NEAR(cell.cell_sig(3), 1.2f, 1e-6f);
    EXPECT_NEAR(cell.ang_sig(3), 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ(cell.cell_ang(3), 120.0f);
    // Frame code "A" without one given (x along a).
    EXPECT_NEAR(cell.Cr_Orth_cel(2, 1), 0.0f, 1e-6f);
    EXPECT_NEAR(cell.Cr_Orth_cel(1, 1), 5.4321f, 1e-5f);

    // The variant without deviations fills six plain values, the lengths at 1 to 3 and the angles
    // at 4 to 6. The keyword is found in lower case too.
    iof::cell_values c;
    iof::read_file_cellc(lines_type{"TITLE cell", "cell 5.4 5.4 7.1 90 90 120 ! hexagonal"}, 1, 2, c);
    EXPECT_FALSE(iof::err_form);
    EXPECT_FLOAT_EQ(c(3), 7.1f);
    EXPECT_FLOAT_EQ(c(6), 120.0f);
    // Without deviations a parenthesis is no number: the list ends there.
    iof::read_file_cellc(lines, 1, 3, c);
    EXPECT_TRUE(iof::err_form);
    // Five values, no CELL line at all and seven values end in the same message, so it does not
    // tell a missing line from a wrong count.
    for (const lines_type& bad : {lines_type{"CELL 5 5 5 90 90"}, lines_type{"TITLE x"}, lines_type{"CELL 5 5 5 90 90 90 90"}}) {
        iof::read_file_cellt(bad, 1, 1, cell);
        EXPECT_TRUE(iof::err_form);
        EXPECT_EQ(iof::err_form_mess.trimmed(), " Bad Cell Parameters...");
    }
    // A length beyond the range of a real is named with its line.
    iof::read_file_cellt(lines_type{"TITLE x", "CELL 5 1e39 5 90 90 90"}, 1, 2, cell);
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(iof::err_form_mess.trimmed(),
              " Bad Cell Parameters... Line 2: The number 1E39 is beyond the range of a real in GETNUM");

    std::string one = "CELL 4 5 6 90 91 92";
    iof::read_cell(one, c);
    EXPECT_FALSE(iof::err_form);
    EXPECT_FLOAT_EQ(c(5), 91.0f);
    // The single-line reader, unlike the list readers above, has separate messages for a wrong
    // keyword and for too few values. The second failure replaces the first message.
    std::string word = "CEL 4 5 6 90 91 92", few = "cell 4 5 6";
    iof::read_cell(word, c);
    EXPECT_EQ(iof::err_form_mess.trimmed(), " Error reading the CELL keyword");
    iof::read_cell(few, c);
    EXPECT_EQ(iof::err_form_mess.trimmed(), " Error reading the Cell Parameters");
}

TEST(KrlKeywords, SpaceGroupText) {
    const io_test::scoped_err_form keep;
    struct row {
        lines_type lines;
        bool subgroup;
        const char* text;
    };
    // A SPGR line behind a SPACEG line gives the text, and a SPGR line without a symbol does not
    // keep a later SPACEG line from being used. With the subgroup flag set, SUBG is taken although
    // a SPGR line precedes it. The last row has the keyword inside a title, where it does not
    // count.
    const row rows[] = {
        {{"SPACEG P 1", "SPGR F m -3 m"}, false, "F m -3 m"},
        {{"SPGR", "SPACEG I a -3"}, false, "I a -3"},
        {{"SHUB P n m a"}, false, "P n m a"},
        {{"SPGR P 1", "SUBG P -1"}, true, "P -1"},
        {{"TITLE spgr of the sample", "Spgr  R -3 c"}, false, "R -3 c"},
    };
    for (const row& r : rows) {
        krsl_text_records::fstring<20> t;
        iof::read_file_spg(r.lines, 1, static_cast<int>(r.lines.size()), t, r.subgroup);
        EXPECT_FALSE(iof::err_form);
        EXPECT_EQ(t.trimmed(), r.text);
    }
    krsl_text_records::fstring<20> t;
    const lines_type none = {"CELL 1 1 1 90 90 90", "GEN x,y,z"};
    iof::read_file_spg(none, 1, 2, t);
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(iof::err_form_mess.trimmed(), " Problems reading the Space Group symbol/number");
    EXPECT_EQ(t.trimmed(), "");
}

TEST(KrlKeywords, WaveRangeAndTransformation) {
    const io_test::scoped_err_form keep;
    struct wave_row {
        const char* line;
        float l1, l2, ratio;
    };
    // Without a WAVE line the defaults come back. One wavelength serves for both with ratio 0; two
    // without a ratio get 0.5.
    const wave_row waves[] = {
        {"TITLE none", 1.54056f, 1.54056f, 0.0f},
        {"WAVE 0.7093", 0.7093f, 0.7093f, 0.0f},
        {"WAVE 1.5406 1.5444", 1.5406f, 1.5444f, 0.5f},
        {"WAVE 1.5406 1.5444 0.48", 1.5406f, 1.5444f, 0.48f},
    };
    for (const wave_row& w : waves) {
        // The ratio starts at -1, which no row expects, so the 0 of the first two rows must have
        // been written by the reader.
        float l1 = 0, l2 = 0, r = -1;
        iof::read_file_lambda(lines_type{w.line}, 1, 1, l1, l2, r);
        EXPECT_FALSE(iof::err_form);
        EXPECT_FLOAT_EQ(l1, w.l1) << w.line;
        EXPECT_FLOAT_EQ(l2, w.l2) << w.line;
        EXPECT_FLOAT_EQ(r, w.ratio) << w.line;
    }
    struct range_row {
        const char* line;
        float lo, hi;
    };
    // A single number is the upper limit, with 0 below it; only two numbers set both ends.
    const range_row ranges[] = {{"CELL 1 1 1 90 90 90", 0.0f, 1.0f}, {"RNGSL 0.8", 0.0f, 0.8f}, {"RNGSL 0.1 0.6", 0.1f, 0.6f}};
    for (const range_row& g : ranges) {
        float lo = -1, hi = -1;
        iof::read_file_rngsintl(lines_type{g.line}, 1, 1, lo, hi);
        EXPECT_FLOAT_EQ(lo, g.lo) << g.line;
        EXPECT_FLOAT_EQ(hi, g.hi) << g.line;
    }

    krsl_math_3d::mat3_sp m;
    krsl_math_3d::vec3_sp o;
    // Twelve numbers: the matrix row by row, then the origin. Hence the 2 lands at (1,2) and the 4
    // at (2,1). The line starting with # is not read.
    iof::read_file_transf(lines_type{"# TRANS 1 0 0 0 1 0 0 0 1 0 0 0", "TRANS 1 2 3 4 5 6 7 8 9 0.5 0 0.25"}, 1, 2, m, o);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_FLOAT_EQ(m(1, 2), 2.0f);
    EXPECT_FLOAT_EQ(m(2, 1), 4.0f);
    EXPECT_FLOAT_EQ(m(3, 3), 9.0f);
    EXPECT_FLOAT_EQ(o(1), 0.5f);
    EXPECT_FLOAT_EQ(o(3), 0.25f);
    iof::read_file_transf(lines_type{"TRANS a-b,a+b,c;1/2,0,0"}, 1, 1, m, o);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_FLOAT_EQ(o(1), 0.5f);
    // Columns of the matrix are the new basis vectors in the old basis, or
    // its rows: either way a-b puts -1 at (2,1) or (1,2).
    EXPECT_FLOAT_EQ(m(1, 1), 1.0f);
    // a-b,a+b puts -1 on one side of the diagonal and +1 on the other, so the sum is 0 whichever
    // way the matrix is laid out.
    EXPECT_FLOAT_EQ(m(1, 2) + m(2, 1), 0.0f);
    iof::read_file_transf(lines_type{"TRANS"}, 1, 1, m, o);
    EXPECT_EQ(iof::err_form_mess.trimmed(), " Bad matrix/origin setting...");
    iof::read_file_transf(lines_type{"TRANS a,b,c"}, 1, 1, m, o);
    EXPECT_TRUE(iof::err_form);
    // rfind with position 0 tests only how the message begins; the reason given behind the arrow
    // is left open.
    EXPECT_EQ(iof::err_form_mess.trimmed().rfind(" Bad matrix/origin setting in string: a,b,c -> ", 0), 0u);
}

// Adds nothing to the base, which supplies write and path; it gives these tests their suite name.
class KrlFileList : public krsl_test::folder_test {};

TEST_F(KrlFileList, LinesOfAFile) {
    const io_test::scoped_err_form keep;
    iof::file_list_type fl;
    const std::string a = write("a.krl", "TITLE one\nCELL 1 1 1 90 90 90\n  ATOM x\n");
    iof::init_err_form();
    // Blanks behind the file name, as a padded fixed-length string has them, must not become part
    // of the name.
    iof::file_to_filelist(a + "   ", fl);
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    ASSERT_EQ(fl.nlines, 3);
    EXPECT_EQ(fl.line(3).trimmed(), "  ATOM x");
    EXPECT_EQ(fl.line(1).view().size(), 256u);

    const std::string b = write("b.krl", "SPGR P 1\n");
    iof::file_to_filelist(b, fl);
    // The list is used again: the three lines of the first file are replaced, not added to.
    EXPECT_EQ(fl.nlines, 1);
    EXPECT_EQ(fl.line(1).trimmed(), "SPGR P 1");

    // A line of 256 characters is held whole; one of 300 is refused, naming
    // the line and the file.
    const std::string exact = write("c.krl", "TITLE x\n" + std::string(256, 'y') + "\n");
    iof::file_to_filelist(exact, fl);
    EXPECT_FALSE(iof::err_form);
    EXPECT_EQ(fl.nlines, 2);
    const std::string longer = write("d.krl", "TITLE x\n" + std::string(300, 'z') + "\n");
    iof::file_to_filelist(longer, fl);
    EXPECT_TRUE(iof::err_form);
    EXPECT_NE(iof::err_form_mess.trimmed().find("Line 2"), std::string::npos) << iof::err_form_mess.trimmed();
    EXPECT_NE(iof::err_form_mess.trimmed().find("d.krl"), std::string::npos);
    // A refused file leaves no partial list: the first line, though good, is not kept and the
    // array is released.
    EXPECT_EQ(fl.nlines, 0);
    EXPECT_FALSE(fl.line.allocated());

    iof::init_err_form();
    const std::string missing = path("none.krl");
    iof::file_to_filelist(missing, fl);
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(iof::err_form_mess.trimmed(), "The file " + missing + " contains nothing");
    EXPECT_EQ(fl.nlines, 0);
    iof::file_to_filelist(write("e.krl", ""), fl);
    EXPECT_TRUE(iof::err_form);
}

} // namespace
