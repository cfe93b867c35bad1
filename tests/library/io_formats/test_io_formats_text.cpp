// Magnetic space groups from text lines (readn_set_magnetic_space_group):
// the group block of a control file in its operator form and in its
// four-line database form, the SHUBNIKOV line of a KRL file, and the
// refusals of what cannot be read.  The group Pn'ma' (BNS 62.448) written
// out by hand (Pnma of the International Tables, origin at -1, with the
// time inversion on 2x and 2z) is compared with the database's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/io_formats/io_formats_support.h"

namespace {

namespace iof = krsl_io_formats;
namespace symm = krsl_crystallographic_symmetry;
using io_test::scoped_groups;
using lines_type = std::vector<std::string>;

// The verdict of a reading is left in iof::err_form and iof::err_form_mess, not in the returned
// group, so a test has to look at them before its next call. A new call clears an earlier error,
// which lets one test mix refusals and successes. Lines count from 1, so with the default first
// the line numbers in the messages are positions in the vector passed.
symm::magnetic_space_group_type read(const lines_type& lines, std::string_view mode,
                                     std::optional<std::string_view> style = std::nullopt, int first = 1) {
    symm::magnetic_space_group_type g;
    iof::readn_set_magnetic_space_group(lines, first, static_cast<int>(lines.size()), g, mode, style);
    return g;
}

// Gives the reference group that the text forms are compared with. The check is an EXPECT because
// gtest's ASSERT macros return without a value and so cannot stand in a function that returns a
// group; after a failure here the test goes on with whatever g holds.
symm::magnetic_space_group_type from_database(std::string_view symbol) {
    symm::magnetic_space_group_type g;
    iof::set_magnetic_space_group(symbol, "", g);
    EXPECT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    return g;
}

// The block of a control file with the operators as given.
lines_type pcr_block(const lines_type& operators, std::string_view counts = "   4  2  0  0",
                     std::string_view to_standard = "a,b,c;0,0,0", std::string_view from_parent = "a,b,c;0,0,0") {
    lines_type b = {"Pn'ma'       number: 62.448      <--Magnetic Space Group (BNS symbol and number)",
                    "Transform to standard: " + std::string(to_standard) + "   <--Basis transformation to the standard",
                    "Parent Space Group: Pnma  IT_number:   62  <--Parent space group",
                    "Transform from Parent: " + std::string(from_parent) + "   <--Basis transformation from the parent",
                    "   N_Clat  N_Anticlat",
                    std::string(counts) + "      ! Nsym, centring, Ncent, Nanti",
                    "! Symmetry operators"};
    b.insert(b.end(), operators.begin(), operators.end());
    return b;
}

// The number after the third comma is the time inversion. The order matters as well as the
// content: later checks address entry 2 (-x+1/2,-y,z+1/2 with -1) and its inverted copy, entry 6,
// by position.
const lines_type plain_ops = {"SYMM x,y,z,+1", "SYMM -x+1/2,-y,z+1/2,-1", "SYMM -x,y+1/2,-z,+1",
                              "SYMM x+1/2,-y+1/2,-z+1/2,-1"};

// One group is written in three operator spellings and in the four-line form, and each reading
// must give the operators that the database gives.
TEST(IoFormatsMagneticText, OperatorFormsAndDatabaseFormGiveOneGroup) {
    const scoped_groups keep;
    const symm::magnetic_space_group_type db = from_database("Pn'ma'");
    // Operators are compared as a set, so their order in the database does not matter; the order
    // of the block is checked separately through entries 2 and 6.
    const std::set<std::string> expected = io_test::operator_set(db);
    // The moment part is the rotation times its determinant times the time inversion. For
    // -x+1/2,-y,z+1/2 with -1, the signs (-,-,+) turn into (+,+,-), hence u,v,-w or mx,my,-mz. The
    // third form also has a comment line among the operators, a trailing comment, and a fifth SYMM
    // line beyond the four announced, none of which may change the result.
    const struct {
        const char* what;
        lines_type ops;
        // The letters expected in the moment symbols when no style is asked for: true for
        // mx,my,mz, false for u,v,w.
        bool mcif;
    } forms[] = {
        {"keyword and x,y,z,+1", plain_ops, false},
        {"u,v,w and time inversion",
         {"SYMM x,y,z u,v,w +1", "SYMM -x+1/2,-y,z+1/2 u,v,-w -1", "SYMM -x,y+1/2,-z -u,v,-w +1",
          "SYMM x+1/2,-y+1/2,-z+1/2 -u,v,w -1"},
         false},
        {"mx,my,mz",
         {"SYMM x,y,z mx,my,mz", "! a comment between operators", "SYMM -x+1/2,-y,z+1/2 mx,my,-mz",
          "SYMM -x,y+1/2,-z -mx,my,-mz ! 2y", "SYMM x+1/2,-y+1/2,-z+1/2 -mx,my,mz", "SYMM x,y,z mx,my,mz"},
         true},
    };
    for (const auto& f : forms) {
        const symm::magnetic_space_group_type g = read(pcr_block(f.ops), "PCR");
        // Stops the test at the first form that is refused, since the checks below would then only
        // describe a group that was not filled.
        ASSERT_FALSE(iof::err_form) << f.what << ": " << iof::err_form_mess.trimmed();
        // Four operators read, doubled by centring code 2, with no centring or anti-centring
        // vectors to multiply them further.
        EXPECT_EQ(g.multiplicity, 8) << f.what;
        EXPECT_EQ(g.magnetic_type, db.magnetic_type) << f.what;
        EXPECT_EQ(g.reduced_count, 4);
        EXPECT_EQ(g.centring_code, 2);
        // The count includes the null translation: 0 vectors in the count line give 1 here, and 1
        // vector gives 2 in the next test.
        EXPECT_EQ(g.centring_count, 1);
        EXPECT_TRUE(io_test::operator_set(g) == expected) << f.what;
        EXPECT_TRUE(io_test::moments_follow_phases(g)) << f.what;
        EXPECT_EQ(g.bns_symbol.trimmed(), "Pn'ma'");
        EXPECT_EQ(g.bns_number.trimmed(), "62.448");
        // The block has no such symbol, and the reader leaves it blank rather than looking it up.
        EXPECT_EQ(g.unified_symbol.trimmed(), "");
        EXPECT_EQ(g.parent_symbol.trimmed(), "Pnma");
        EXPECT_EQ(g.parent_number, 62);
        EXPECT_EQ(g.from_parent.trimmed(), "a,b,c;0,0,0");
        EXPECT_TRUE(g.is_standard_setting);
        // Without a style the symbols keep the letters of the input; plain x,y,z,+1 operators,
        // which have no letters for the moment, get u,v,w.
        EXPECT_EQ(g.moment_form_symbols, f.mcif) << f.what;
        EXPECT_EQ(g.operator_symbols(2).trimmed(), "-x+1/2,-y,z+1/2");
        EXPECT_EQ(g.moment_operator_symbols(2).trimmed(), f.mcif ? "mx,my,-mz" : "u,v,-w") << f.what;
        // The inverted copies: rotation and translation negated, the moment
        // part unchanged (moments are axial).
        EXPECT_EQ(g.operator_symbols(6).trimmed(), "x+1/2,y,-z+1/2");
        // Entry 6 is entry 2 combined with the inversion. Negating -x+1/2,-y,z+1/2 gives
        // x-1/2,y,-z-1/2, and bringing the translations back into the cell gives x+1/2,y,-z+1/2,
        // while the moment symbol stays that of entry 2.
        EXPECT_EQ(g.moment_operator_symbols(6).trimmed(), f.mcif ? "mx,my,-mz" : "u,v,-w");
        // The inversion of centring code 2 carries no time inversion, so the copy keeps the -1 of
        // entry 2.
        EXPECT_FLOAT_EQ(g.moment_operators(6).phase, -1.0f);
    }
    // The control-file reader's style keeps u,v,w symbols.
    const symm::magnetic_space_group_type uvw = read(pcr_block(forms[2].ops), "PCR", "uvw");
    EXPECT_FALSE(uvw.moment_form_symbols);
    EXPECT_EQ(uvw.moment_operator_symbols(2).trimmed(), "u,v,-w");

    // The four-line form names the group of the database, whatever mode the
    // caller gives.
    const lines_type four = {"Pn'ma'   number: 62.448   <--Magnetic Space Group",
                             "Transform to standard:   a,b,c;0,0,0    <--Basis transformation",
                             "Parent Space Group: Pnma  IT_number:   62  <--Nonmagnetic Parent Group",
                             "Transform from Parent:  a,b,c;0,0,0    <--Basis transformation from the parent"};
    // Neither the case of the mode nor blanks before it count. In PCR mode these four lines, which
    // have no operators, lead to the database as well.
    for (const char* mode : {"PCR", "database", "  DataBase"}) {
        const symm::magnetic_space_group_type g = read(four, mode);
        ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
        // Compared with the number of the reference group, which shows that the entry was looked
        // up by the name in the text.
        EXPECT_EQ(g.shubnikov_number, db.shubnikov_number) << mode;
        EXPECT_TRUE(io_test::operator_set(g) == expected);
        EXPECT_EQ(g.parent_symbol.trimmed(), "Pnma");
        EXPECT_EQ(g.parent_number, 62);
        EXPECT_EQ(g.from_parent.trimmed(), "a,b,c;0,0,0");
        // The setting, read with its leading blanks, is the identity.
        EXPECT_TRUE(g.is_standard_setting) << mode;
    }
    // The superspace reader's lines: symbol only; without a parent symbol
    // the parent is the database's, with the transformation given.
    const lines_type ssg = {"Pn'ma'   number:   <--Magnetic Space Group", "Transform to standard:  a,b,c;0,0,0    <--",
                            "Parent Space Group:       IT_number:   <--", "Transform from Parent:  a,b,c;0,0,0    <--"};
    // The blank after "number:" must not stop the lookup by symbol, and the blank parent fields
    // are filled with Pnma and 62.
    const symm::magnetic_space_group_type s = read(ssg, "database");
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(s.shubnikov_number, db.shubnikov_number);
    EXPECT_EQ(s.parent_symbol.trimmed(), "Pnma");
    EXPECT_EQ(s.parent_number, 62);
    EXPECT_EQ(s.from_parent.trimmed(), "a,b,c;0,0,0");
}

// The count line decides how the operators read are multiplied: by the inversion, by centring
// vectors and by anti-centring vectors. The tests follow the entries by index, so the order in
// which copies are appended is checked too.
TEST(IoFormatsMagneticText, CountLinesAndTheCompletion) {
    const scoped_groups keep;
    // 4 2 1 0: inverted copies 5-8, centred copies 9-16 of entries 1-8.
    lines_type b = pcr_block(plain_ops, "   4  2  1  0");
    // Position 6 is just after the count line and before the operator heading, where the vectors
    // are expected. Their heading may start with "!", so it is recognised although it looks like a
    // comment.
    b.insert(b.begin() + 6, {"! Centring vectors", "  0.5  0.5  0.0"});
    symm::magnetic_space_group_type g = read(b, "pcr");
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(g.centring_count, 2);
    // 4 operators x 2 for the inversion x 2 for the null and the (1/2,1/2,0) translations.
    EXPECT_EQ(g.multiplicity, 16);
    for (long k = 1; k <= 8; ++k) {
        for (long i = 1; i <= 3; ++i) {
            // The vector shifts x and y only, hence the test on i < 3.
            const float t = g.operators(k).tr(i) + (i < 3 ? 0.5f : 0.0f);
            // Translations are kept below 1. For entry 2 the x part is 0.5 + 0.5 = 1.0, which must
            // be stored in entry 10 as 0.
            EXPECT_FLOAT_EQ(g.operators(k + 8).tr(i), t >= 1.0f ? t - 1.0f : t) << k;
            for (long j = 1; j <= 3; ++j) {
                EXPECT_EQ(g.operators(k + 8).rot(i, j), g.operators(k).rot(i, j));
                // Only entries 1 to 4 have their inverted copy four places further on; for k from
                // 5 to 8, entry k + 4 is already a centred one.
                if (k <= 4) { EXPECT_EQ(g.operators(k + 4).rot(i, j), -g.operators(k).rot(i, j)); }
                if (k <= 4) {
                    // The rotation above changes sign under inversion but the moment part does
                    // not, because a moment is an axial vector.
                    EXPECT_EQ(g.moment_operators(k + 4).rotation(i, j), g.moment_operators(k).rotation(i, j));
                }
            }
        }
        // An ordinary centring translation carries no time inversion, so the centred copy has the
        // same phase.
        EXPECT_EQ(g.moment_operators(k + 8).phase, g.moment_operators(k).phase);
    }
    EXPECT_EQ(g.operator_symbols(9).trimmed(), "x+1/2,y+1/2,z");

    // 4 1 0 1: a black-white lattice; entries 5-8 with negated moment parts.
    b = pcr_block(plain_ops, "   4  1  0  1");
    // The vector takes the same place in the block as a centring vector, but under its own
    // heading, and each copy it makes is combined with time inversion.
    b.insert(b.begin() + 6, {"! Anti-Centring vectors", "  0.0  0.0  0.5"});
    g = read(b, "pcr");
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    EXPECT_EQ(g.magnetic_type, 4);
    EXPECT_EQ(g.anti_translation_count, 1);
    // Centring code 1 adds no inversion, so the 8 comes from 4 operators and their 4 copies
    // shifted by the anti-translation.
    EXPECT_EQ(g.multiplicity, 8);
    for (long k = 1; k <= 4; ++k) {
        // Phase and moment matrix have to change sign together; one without the other would
        // describe two different operators.
        EXPECT_EQ(g.moment_operators(k + 4).phase, -g.moment_operators(k).phase);
        EXPECT_EQ(g.moment_operators(k + 4).rotation(1, 1), -g.moment_operators(k).rotation(1, 1));
    }
    // Entry 5 is the identity moved by the anti-translation (0,0,1/2).
    EXPECT_FLOAT_EQ(g.operators(5).tr(3), 0.5f);

    // The type from the operators: none with time inversion, or time
    // inversion alone.
    g = read(pcr_block({"SYMM x,y,z,+1", "SYMM -x,-y,z,+1"}, "   2  1  0  0"), "pcr");
    EXPECT_EQ(g.magnetic_type, 1);
    // The second operator is the identity with time inversion and no translation, which makes the
    // group type 2 (grey).
    g = read(pcr_block({"SYMM x,y,z,+1", "SYMM x,y,z,-1"}, "   2  1  0  0"), "pcr");
    EXPECT_EQ(g.magnetic_type, 2);

    // c_e = 0: acentric, no inverted copies; the surplus line is ignored.
    lines_type more = plain_ops;
    // The extra line is the inversion itself. If it were read as a fifth operator, the
    // multiplicity checked below could not be 4.
    more.push_back("SYMM -x,-y,-z,+1");
    g = read(pcr_block(more, "   4  0  0  0"), "pcr");
    ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
    // Code 0 in the text is stored as 1, so both spellings of acentric end in the same value.
    EXPECT_EQ(g.centring_code, 1);
    EXPECT_EQ(g.multiplicity, 4);

    // A setting other than the identity stays non-standard.
    g = read(pcr_block(plain_ops, "   4  2  0  0", "b,a,-c;0,0,0"), "pcr");
    EXPECT_FALSE(g.is_standard_setting);
    EXPECT_EQ(g.to_standard.trimmed(), "b,a,-c;0,0,0");
}

// Each case spoils one thing in a block that otherwise reads well, so the message can be tied to
// that one defect.
TEST(IoFormatsMagneticText, RefusalsNameTheLine) {
    const scoped_groups keep;
    lines_type no_head = pcr_block(plain_ops);
    // Symbol and number are still there, but the words "Magnetic Space Group", by which the line
    // is recognised, are gone.
    no_head[0] = "Pn'ma'  number: 62.448";
    lines_type no_count = pcr_block(plain_ops);
    // Removes the N_Clat heading and leaves the counts themselves. The counts are found through
    // that heading, so they are reported as not provided.
    no_count.erase(no_count.begin() + 4);
    // Announces one centring vector and supplies neither heading nor vector; the next block does
    // the same for an anti-centring vector.
    lines_type centring = pcr_block(plain_ops, "   4  2  1  0");
    lines_type anti = pcr_block(plain_ops, "   4  2  0  1");
    lines_type short_vector = pcr_block(plain_ops, "   4  2  1  0");
    short_vector.insert(short_vector.begin() + 6, {"Centring vectors", "  0.5  0.5"});
    const lines_type fewer = {plain_ops[0], plain_ops[1], plain_ops[2]};
    // The expected texts are written in full and cut when compared, so they can be kept readable
    // here.
    const struct {
        const char* what;
        lines_type lines;
        std::string message;
    } cases[] = {
        {"no symbol line", no_head, " The Magnetic Space Group symbol is not provided in the PCR file!"},
        {"no count line", no_count, " The number of symmetry operators is not provided in the PCR file!"},
        {"zero operators", pcr_block(plain_ops, "   0  1  0  0"),
         " The number of symmetry operators is not provided in the PCR file!"},
        {"unreadable count line", pcr_block(plain_ops, "   4  x  0  0"),
         " Unreadable count line (operators, centring code, centring and anti-centring vectors) (line 6 of the "
         "group block): 4  x  0  0      ! Nsym, centring, Ncent, Nanti"},
        {"centring code 3", pcr_block(plain_ops, "   4  3  0  0"),
         " Centring code 3 above 2 (1 acentric, 2 inversion at the origin) (line 6 of the group block)"},
        {"centring heading", centring, " 'Centring vectors' line is not provided in the PCR file!"},
        {"anti-centring heading", anti, " 'Anti-Centring vectors' line is not provided in the PCR file!"},
        {"short vector", short_vector,
         " Unreadable vector (three numbers expected) (line 8 of the group block): 0.5  0.5"},
        {"fewer operators", pcr_block(fewer), " The group block gives 3 of the 4 symmetry operators announced (line 6 "
                                              "of the group block)"},
        {"five words", pcr_block({"SYMM x,y,z u,v,w +1 extra"}),
         " Error in Shubnikov operator: SYMM x,y,z u,v,w +1 extra"},
        {"three words, plain", pcr_block({"SYMM x,y,z +1"}),
         " Operator without time inversion: a moment part in u,v,w or mx,my,mz letters or a time inversion is "
         "needed (line 8 of the group block): SYMM x,y,z +1"},
        {"time inversion", pcr_block({"SYMM x,y,z,+a"}), " Error reading the time inversion in line: SYMM x,y,z,+a"},
    };
    for (const auto& c : cases) {
        const symm::magnetic_space_group_type g = read(c.lines, "pcr");
        EXPECT_TRUE(iof::err_form) << c.what;
        // Messages are compared up to 150 characters; the one for the unreadable count line, which
        // quotes the whole line, is longer than that. trimmed() leaves the leading blank, so the
        // expected texts start with one.
        EXPECT_EQ(iof::err_form_mess.trimmed(), c.message.substr(0, 150)) << c.what;
    }
    // A text the symmetry reader refuses.
    read(pcr_block({"SYMM x,y,q,+1"}), "pcr");
    EXPECT_TRUE(iof::err_form);
    // rfind with position 0 can match only at the start, so this is a prefix test: what follows
    // the quoted operator is left open.
    EXPECT_EQ(iof::err_form_mess.trimmed().rfind(" Unreadable operator (line 8 of the group block): SYMM x,y,q,+1", 0), 0u)
        << iof::err_form_mess.trimmed();
    read(pcr_block({"SYMM x,y,z u,q,w +1"}), "pcr");
    EXPECT_TRUE(iof::err_form);
    EXPECT_EQ(iof::err_form_mess.trimmed().rfind(" Unreadable moment part (line 8", 0), 0u) << iof::err_form_mess.trimmed();
    // Database form.
    read({"Pn'ma'", "a,b,c;0,0,0"}, "database");
    EXPECT_EQ(iof::err_form_mess.trimmed(), " The Magnetic Space Group symbol is not provided in the PCR/KRL file!");
    read({"Pn'ma'  Magnetic Space Group", "a,b,c;0,0,0"}, "database");
    EXPECT_EQ(iof::err_form_mess.trimmed(), " The transformation to standard is needed even if it is: a,b,c;0,0,0");
    read({"Pxx'  Magnetic Space Group", "Transform to standard: a,b,c;0,0,0"}, "database");
    EXPECT_EQ(iof::err_form_mess.trimmed(), " => The BNS symbol: Pxx' is illegal!");
    // Another mode: nothing read, no error.
    const symm::magnetic_space_group_type none = read(pcr_block(plain_ops), "cif");
    EXPECT_FALSE(iof::err_form);
    EXPECT_EQ(none.multiplicity, 0);
}

// The four-line form: the setting runs to its "<--" comment; a line
// without one gives the first word after the label, so that a note
// written after the transformation is not read as part of it.
// The changes of basis of the group block reach the magnetic CIF as typed:
// one that reads as a regular matrix and an origin shift of finite numbers
// is kept as it is (blank: none given), any other stops the reading at its
// line with what is wrong.
TEST(IoFormatsMagneticText, ControlFileTransformationsThatAreNoChangeOfBasisAreRefusedAtTheirLine) {
    const scoped_groups keep;
    struct row {
        const char* to_standard;
        const char* from_parent;
        const char* refusal; // empty: read
    };
    // A group read from its block, and what it should be.
    auto check = [](const symm::magnetic_space_group_type& g, const row& r) {
        if (std::string(r.refusal).empty()) {
            ASSERT_FALSE(iof::err_form) << iof::err_form_mess.trimmed();
            // For the row with a blank transformation this expects a blank string, not the "<--"
            // comment that follows it in the line.
            EXPECT_EQ(g.from_parent.trimmed(), r.from_parent);
            EXPECT_EQ(g.multiplicity, 8);
            return;
        }
        EXPECT_TRUE(iof::err_form);
        // Looks for the expected text anywhere in the message. Rows that end in "block): " fix the
        // line and the quoted transformation but leave the reason open.
        EXPECT_NE(std::string(iof::err_form_mess.trimmed()).find(r.refusal), std::string::npos)
            << iof::err_form_mess.trimmed();
    };
    // The accepted rows lie inside the limits: -a,b,-c has determinant +1, a-b,a+b,c has 2, and
    // 12c and an origin of -2.5 stay within 99. The refused ones include b,a,2c, whose swapped
    // axes give -2, and 2a,2b,0c, whose zero row gives 0.
    const row rows[] = {
        {"a,b,c;0,0,0", "a,b,2c;0,0,0", ""},
        {"-a,b,-c;0,0,1/4", "a-b,a+b,c;1/2,0,0", ""},
        {"a,b,c;0,0,0", "", ""},
        {"a,b,c;0,0,0", "a,b,2c;Inf,0,1e30",
         " Transform from Parent: a,b,2c;Inf,0,1e30 is no change of basis (line 4 of the group block): an origin "
         "component is no finite number"},
        {"a,b,c;0,0,0", "a,b,nan*c;0,0,0",
         " Transform from Parent: a,b,nan*c;0,0,0 is no change of basis (line 4 of the group block): "},
        {"a,b,c;0,0,0", "a,b,a;0,0,0",
         " Transform from Parent: a,b,a;0,0,0 is no change of basis (line 4 of the group block): its matrix is "
         "singular (determinant 0)"},
        {"a,b,c;0,0,0", "a,b;0,0,0", " Transform from Parent: a,b;0,0,0 is no change of basis (line 4 of the group block): "},
        {"a,b,c;0,0,0", "a,b,c;x,0,0", " Transform from Parent: a,b,c;x,0,0 is no change of basis (line 4 of the group block): "},
        {"a,b,c;0,0", "a,b,c;0,0,0", " Transform to standard: a,b,c;0,0 is no change of basis (line 2 of the group block): "},
        {"2a,2b,0c;0,0,0", "a,b,c;0,0,0",
         " Transform to standard: 2a,2b,0c;0,0,0 is no change of basis (line 2 of the group block): its matrix is "
         "singular (determinant 0)"},
        // A change of handedness, and finite values that give no setting:
        // they were accepted, and 1e30 came out of the operators as
        // translations of no digit.
        {"a,b,-c;0,0,0", "a,b,c;0,0,0",
         " Transform to standard: a,b,-c;0,0,0 is no change of basis (line 2 of the group block): its determinant is "
         "negative (-1.0000): a change of handedness"},
        {"a,b,c;0,0,0", "b,a,2c;0,0,0",
         " Transform from Parent: b,a,2c;0,0,0 is no change of basis (line 4 of the group block): its determinant is "
         "negative (-2.0000)"},
        {"a,b,c;0,0,1e30", "a,b,c;0,0,0",
         " Transform to standard: a,b,c;0,0,1e30 is no change of basis (line 2 of the group block): an origin component "
         "lies beyond +-99 cells"},
        {"a,b,c;0,0,0", "1000a,b,c;0,0,0",
         " Transform from Parent: 1000a,b,c;0,0,0 is no change of basis (line 4 of the group block): a basis component "
         "lies beyond +-99"},
        {"a,b,c;-2.5,0,0", "a,b,12c;0,0,0", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.to_standard) + " / " + r.from_parent);
        const symm::magnetic_space_group_type g = read(pcr_block(plain_ops, "   4  2  0  0", r.to_standard, r.from_parent), "pcr");
        check(g, r);
        // The setting is compared here and not in check, and only after a successful reading,
        // where it must be kept as typed.
        if (!iof::err_form) EXPECT_EQ(g.to_standard.trimmed(), r.to_standard);
    }
    // The four-line form (the group from the database): the same refusals,
    // the transformation from the parent also where it is kept as typed.
    const row database_rows[] = {
        {"a,b,c;0,0,0", "a,b,2c;0,0,0", ""},
        {"a,b,c;0,0,0", "a,b,2c;Inf,0,1e30",
         " Transform from Parent: a,b,2c;Inf,0,1e30 is no change of basis (line 4 of the group block): an origin "
         "component is no finite number"},
        {"a,b,c;0,0,0", "a,b,2b;0,0,0",
         " Transform from Parent: a,b,2b;0,0,0 is no change of basis (line 4 of the group block): its matrix is "
         "singular (determinant 0)"},
        {"a,b,c;nan,0,0", "a,b,c;0,0,0",
         " Transform to standard: a,b,c;nan,0,0 is no change of basis (line 2 of the group block): "},
        {"-a,-b,-c;0,0,0", "a,b,c;0,0,0",
         " Transform to standard: -a,-b,-c;0,0,0 is no change of basis (line 2 of the group block): its determinant is "
         "negative (-1.0000)"},
        {"a,b,c;0,0,0", "a,b,c;1e30,0,0",
         " Transform from Parent: a,b,c;1e30,0,0 is no change of basis (line 4 of the group block): an origin "
         "component lies beyond +-99 cells"},
    };
    for (const auto& r : database_rows) {
        SCOPED_TRACE(std::string("database form: ") + r.to_standard + " / " + r.from_parent);
        const symm::magnetic_space_group_type g =
            read({"Pn'ma'   number: 62.448   <--Magnetic Space Group",
                  "Transform to standard: " + std::string(r.to_standard) + "   <--Basis transformation",
                  "Parent Space Group: Pnma  IT_number:   62  <--Nonmagnetic Parent",
                  "Transform from Parent: " + std::string(r.from_parent) + "   <--"},
                 "database");
        check(g, r);
    }
}

TEST(IoFormatsMagneticText, DatabaseFormSettingWithAndWithoutItsArrow) {
    const scoped_groups keep;
    const symm::magnetic_space_group_type db = from_database("Pn'ma'");
    // Label matching ignores case, and a note after the transformation is left out with or without
    // an arrow. The last row uses c,a,b, a cyclic permutation with determinant +1, so it is a
    // valid setting but not the standard one.
    const struct {
        const char* second;
        bool standard;
    } cases[] = {
        {"Transform to standard:  a,b,c;0,0,0    <--Basis transformation", true},
        {"Transform to standard: a,b,c;0,0,0", true},
        {"Transform to standard: a,b,c;0,0,0   the identity", true},
        {"transform TO standard: c,a,b;0,0,0   axes permuted", false},
    };
    for (const auto& c : cases) {
        const symm::magnetic_space_group_type g = read({"Pn'ma'   number: 62.448   <--Magnetic Space Group", c.second,
                                                        "Parent Space Group: Pnma  IT_number:   62  <--Nonmagnetic Parent",
                                                        "Transform from Parent:  a,b,c;0,0,0    <--"},
                                                       "database");
        ASSERT_FALSE(iof::err_form) << c.second << ": " << iof::err_form_mess.trimmed();
        // A change of axes does not change which group it is: the number and the 8 operators stay,
        // and only the standard flag differs.
        EXPECT_EQ(g.shubnikov_number, db.shubnikov_number) << c.second;
        EXPECT_EQ(g.is_standard_setting, c.standard) << c.second;
        EXPECT_EQ(g.multiplicity, 8) << c.second;
    }
}

TEST(IoFormatsMagneticText, ShubnikovLineOfAKrlFile) {
    const scoped_groups keep;
    const symm::magnetic_space_group_type db = from_database("Pn'ma'");
    // The keyword may stand on any of the given lines and in any case, a "!" starts a comment, and
    // without "setting:" the group is in its standard setting. The last row shortens the keyword
    // and is expected to fail, so its other two values are not used.
    const struct {
        lines_type lines;
        bool standard;
        int multiplicity;
    } cases[] = {
        {{"Title  a KRL file", "Shubnikov Pn'ma'"}, true, 8},
        {{"Title", "SHUBNIKOV  Pn'ma'   ! the magnetic group"}, true, 8},
        {{"SHUBNIKOV Pn'ma' setting: a,b,c;0,0,0"}, true, 8},
        {{"SHUBNIKOV Pn'ma' Setting:  c,a,b;0,0,0"}, false, 8},
        {{"SHUBNIKOV Pn'ma' setting: c,a,b;0,0,0 ! axes permuted"}, false, 8},
        {{"Shub " + std::to_string(db.shubnikov_number)}, true, 8},
    };
    int k = 0;
    for (const auto& c : cases) {
        ++k;
        symm::magnetic_space_group_type g = read(c.lines, "KRL");
        // The failing row is picked by its position, counted from 1; a row inserted before it
        // would need this number changed.
        if (k == 6) {
            // "Shub" is not the keyword.
            EXPECT_TRUE(iof::err_form);
            EXPECT_EQ(iof::err_form_mess.trimmed(), " Error reading the keyword SHUBNIKOV: the keyword is not found!");
            continue;
        }
        ASSERT_FALSE(iof::err_form) << k << iof::err_form_mess.trimmed();
        EXPECT_EQ(g.shubnikov_number, db.shubnikov_number) << k;
        EXPECT_EQ(g.is_standard_setting, c.standard) << k;
        EXPECT_EQ(g.multiplicity, c.multiplicity) << k;
    }
    // A setting that is no change of basis, or one of negative determinant
    // or absurd values, is refused at its line as in a control-file block
    // (a,b,-c was applied, giving the operators of the mirror image).
    const std::pair<const char*, const char*> refused[] = {
        {"a,b,-c;0,0,0", " setting: a,b,-c;0,0,0 is no change of basis (line 2 of the group block): its determinant is "
                         "negative (-1.0000)"},
        {"a,b,c;0,0,1e30", " setting: a,b,c;0,0,1e30 is no change of basis (line 2 of the group block): an origin "
                           "component lies beyond +-99 cells"},
        {"a,b,a;0,0,0", " setting: a,b,a;0,0,0 is no change of basis (line 2 of the group block): its matrix is singular"},
    };
    // The expected texts are compared as prefixes, so the last one may be followed by the value of
    // the determinant.
    for (const auto& [setting, message] : refused) {
        SCOPED_TRACE(setting);
        read({"Title", std::string("SHUBNIKOV Pn'ma' setting: ") + setting}, "krl");
        EXPECT_TRUE(iof::err_form);
        EXPECT_EQ(std::string(iof::err_form_mess.trimmed()).rfind(message, 0), 0u) << iof::err_form_mess.trimmed();
    }
    // The magnetic-CIF symbols on asking.
    const symm::magnetic_space_group_type m = read({"SHUBNIKOV Pn'ma'"}, "krl", "mx,my,mz");
    EXPECT_TRUE(m.moment_form_symbols);
    // Entry 1 is the identity, so its moment symbol shows the requested letters with no signs.
    EXPECT_EQ(m.moment_operator_symbols(1).trimmed(), "mx,my,mz");
}

} // namespace
