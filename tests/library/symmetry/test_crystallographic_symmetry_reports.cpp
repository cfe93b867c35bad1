// krsl_crystallographic_symmetry: the space-group report (a centred, a
// hexagonal and a cubic group as exact texts), the magnetic-group report,
// the Wyckoff section and the reset of a magnetic-group record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "library/test_crystallographic_symmetry_groups.h"
#include "library/test_support.h"

namespace {

namespace symm = krsl_crystallographic_symmetry;
namespace ktr = krsl_text_records;
using symm::vec3_sp;

// Text is split at the newlines and whatever follows the last one is dropped: "a" with two
// newlines gives "a" and an empty string, while "b" without a newline gives nothing. The checks on
// the last line of a report rely on that empty element.
std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> v;
    std::size_t p = 0, q;
    while ((q = s.find('\n', p)) != std::string::npos) {
        v.push_back(s.substr(p, q - p));
        p = q + 1;
    }
    return v;
}

class Reports : public krsl_test::folder_test {
protected:
    // The text a report writes on a unit of its own.
    template <class Write>
    std::string written(Write write) {
        // One file and one unit serve the reports of a test; "replace" discards the previous text,
        // and the unit is closed before the file is read back so that buffered lines are in it.
        const std::string file = path("report.txt");
        // EXPECT is used because gtest's ASSERT macros return without a value, which a function
        // returning a string cannot do.
        EXPECT_EQ(ktr::open_unit(41, file, "replace"), 0);
        write(41);
        ktr::close_unit(41);
        return krsl_test::slurp(file);
    }
    static std::string fixture(const std::string& name) {
        return krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/crystallographic_symmetry/" + name);
    }
};

TEST_F(Reports, SpaceGroupsAsTheyAreRead) {
    const krsl_test::keep_symmetry_state keep;
    struct row {
        const char* symbol;
        const char* file;
        bool full;
    };
    // The full form of the centred and the hexagonal group (every operator,
    // its element, the special positions), the short one of the cubic group.
    const row rows[] = {{"C 2/c", "report_centred.txt", true},
                        {"P 63/m m c", "report_hexagonal.txt", true},
                        {"I a -3", "report_cubic.txt", false}};
    for (const row& r : rows) {
        const symm::space_group_type g = krsl_test::built(r.symbol);
        const std::string text = written([&](int u) {
            if (r.full) symm::write_spacegroup(g, u, true);
            else symm::write_spacegroup(g, u);
        });
        EXPECT_EQ(text, fixture(r.file)) << r.symbol;
    }
}

TEST_F(Reports, SpaceGroupLinesByCase) {
    const krsl_test::keep_symmetry_state keep;
    symm::space_group_type g = krsl_test::built("P 1 21/c 1");

    // The full form is chosen by the argument's presence, whatever its value.
    const std::string full_false = written([&](int u) { symm::write_spacegroup(g, u, false); });
    EXPECT_EQ(full_false, written([&](int u) { symm::write_spacegroup(g, u, true); }));
    EXPECT_NE(full_false.find(" => List of all Symmetry Operators and Symmetry Symbols"), std::string::npos);

    // A short form of a conventional lattice has no centring section; an
    // even reduced count ends with an empty line.
    std::vector<std::string> l = lines_of(written([&](int u) { symm::write_spacegroup(g, u); }));
    for (const std::string& x : l) EXPECT_EQ(x.find("Centring vectors"), std::string::npos);
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[l.size() - 3], " => List of S.O. without inversion and lattice centring translations");
    // Operators stand two to a line in columns of 50. The reduced set of P 1 21/c 1 has 2 of its 4
    // operators, so this line is full and an empty one follows.
    EXPECT_EQ(l[l.size() - 2], " => SYMM(  1): x,y,z                               => SYMM(  2): -x,y+1/2,-z+1/2");
    EXPECT_EQ(l.back(), "");

    // Blank or one-character optional symbols: no line.
    g.ghall_symbol = "X";
    g.setting_choice = "";
    l = lines_of(written([&](int u) { symm::write_spacegroup(g, u); }));
    for (const std::string& x : l) {
        EXPECT_EQ(x.find("Generalized Hall Symbol"), std::string::npos);
        EXPECT_EQ(x.find("Table Setting Choice"), std::string::npos);
    }
    g.ghall_symbol = "-P 2ybc";
    l = lines_of(written([&](int u) { symm::write_spacegroup(g, u); }));
    EXPECT_EQ(l[8], " => Generalized Hall Symbol: -P 2ybc");

    // A Z lattice: its centring section in every form; counts 0, 2 and 3.
    struct zrow {
        int vectors;
        std::vector<std::string> section;
    };
    // With none or an even number of vectors the section ends in a line of 100 blanks, the width
    // of two fields; an odd last vector is padded to 100 instead.
    const std::string blank100(100, ' ');
    const zrow zrows[] = {
        {0, {" => Non-conventional Centring vectors:  0", blank100}},
        {2, {" => Non-conventional Centring vectors:  2",
             ktr::padded(" => Latt( 1): (0,0,1/3)", 50) + ktr::padded(" => Latt( 2): (0,0,2/3)", 50), blank100}},
        {3, {" => Non-conventional Centring vectors:  3",
             ktr::padded(" => Latt( 1): (0,0,1/4)", 50) + ktr::padded(" => Latt( 2): (0,0,1/2)", 50),
             ktr::padded(" => Latt( 3): (0,0,3/4)", 100)}},
    };
    for (const zrow& z : zrows) {
        symm::space_group_type h = g;
        h.lattice_letter = "Z";
        h.num_lat = z.vectors + 1;
        h.lattice_vectors.allocate(1, 3, 1, h.num_lat, 0.0f);
        // Column 1 stays the zero translation from the allocation, which is why num_lat is one
        // more than vectors. For two vectors the z components are 1/3 and 2/3, for three 1/4, 2/4
        // and 3/4.
        for (long k = 2; k <= h.num_lat; ++k) h.lattice_vectors(3, k) = static_cast<float>(k - 1) / static_cast<float>(z.vectors + 1);
        l = lines_of(written([&](int u) { symm::write_spacegroup(h, u); }));
        std::size_t at = 0;
        while (at < l.size() && l[at].rfind(" => Non-conventional", 0) != 0) ++at;
        // When the heading is missing, at equals l.size() and the test stops here instead of
        // reading past the end in the loop below.
        ASSERT_LT(at + z.section.size(), l.size()) << z.vectors;
        for (std::size_t k = 0; k < z.section.size(); ++k) EXPECT_EQ(l[at + k], z.section[k]) << z.vectors << " line " << k;
    }

    // The centre of a group centred off the origin; five operators in three lines.
    symm::space_group_type c = g;
    c.centred = 0;
    c.centre_coord = vec3_sp{0.25f, 0.0f, 0.25f};
    // The count goes beyond the four operators of the group, so op_symbols is given five slots
    // before the loop fills them; the operator matrices stay those of P 1 21/c 1.
    c.numops = 5;
    c.multiplicity = 5;
    c.op_symbols.allocate(1, 5);
    for (long k = 1; k <= 5; ++k) c.op_symbols(k) = "x,y,z+" + std::to_string(k) + "/6";
    l = lines_of(written([&](int u) { symm::write_spacegroup(c, u); }));
    bool centre = false;
    for (const std::string& x : l) centre = centre || x == " =>               Centre at: (1/4,0,1/4)";
    EXPECT_TRUE(centre);
    // Five operators make two full lines and a half-filled third, so no empty line follows and the
    // fifth operator ends the report.
    EXPECT_EQ(l.back(), " => SYMM(  5): x,y,z+5/6");
    EXPECT_EQ(l[l.size() - 2].substr(50), " => SYMM(  4): x,y,z+4/6");
}

TEST_F(Reports, WyckoffSections) {
    const krsl_test::keep_symmetry_state keep;
    symm::wyckoff_type w;
    // No orbit: nothing at all.
    EXPECT_EQ(written([&](int u) { symm::write_wyckoff(w, "P 1", u); }), "");
    w.num_orbit = 2;
    // multp is the multiplicity printed, num_pos the number of position texts stored. They differ
    // for orbit 2 (2 and 1), which shows that the Multp column is taken from multp.
    w.orbit(1).multp = 4;
    w.orbit(1).num_pos = 4;
    for (long k = 1; k <= 4; ++k) w.orbit(1).pos_texts(k) = "x,y," + std::to_string(k) + "/8";
    w.orbit(2).multp = 2;
    w.orbit(2).num_pos = 1;
    w.orbit(2).pos_texts(1) = "0,0,0";
    const std::string blank40(40, ' ');
    auto line = [&](const std::string& head, const std::vector<std::string>& pos) {
        std::string s = ktr::padded(head, 29);
        for (std::size_t k = 0; k < 3; ++k) {
            const std::string field = ktr::padded(k < pos.size() ? pos[k] : std::string(), 40);
            // Fields are 40 wide but start every 20 columns after the 29 of the head, so a later
            // field overwrites the tail of the one before. Three fields are written even when
            // there are fewer positions, and a line has 29 + 40 + 40 = 109 characters.
            s = s.substr(0, 29 + 20 * k) + field;
        }
        return s;
    };
    const std::vector<std::string> unsorted = lines_of(written([&](int u) { symm::write_wyckoff(w, "P 2/m  ", u); }));
    // The list runs from the last orbit to the first, and the letter follows the index: orbit 2
    // comes first as b, orbit 1 last as a. A fourth position goes onto a line with a blank head,
    // and the title drops the trailing blanks of the symbol.
    const std::vector<std::string> expected = {
        "",
        " => Special Wyckoff Positions for P 2/m",
        " ",
        "    Multp     Site        Representative Coordinates (centring translations excluded)",
        line("      2       b", {"0,0,0"}),
        " ",
        line("      4       a", {"x,y,1/8", "x,y,2/8", "x,y,3/8"}),
        line("", {"x,y,4/8"}),
        " ",
    };
    EXPECT_EQ(unsorted, expected);
    // Sorted by the number of positions: the orbit of four is listed first, as b.
    const std::vector<std::string> sorted = lines_of(written([&](int u) { symm::write_wyckoff(w, "P 2/m", u, true); }));
    ASSERT_EQ(sorted.size(), expected.size());
    // In order of num_pos the orbit of one position takes letter a and the orbit of four takes b;
    // the listing still starts from the last. The continuation line of the first orbit moves the
    // second from index 6 to 7.
    EXPECT_EQ(sorted[4], line("      4       b", {"x,y,1/8", "x,y,2/8", "x,y,3/8"}));
    EXPECT_EQ(sorted[7], line("      2       a", {"0,0,0"}));
}

// ---- magnetic groups ---------------------------------------------------------------------------------

// C2'/c': the two-fold axes and the glide planes combined with time inversion.
symm::magnetic_space_group_type c2c_primed() {
    const symm::space_group_type g = krsl_test::built("C 2/c");
    std::set<krsl_test::rot9> primed;
    for (long k = 1; k <= g.multiplicity; ++k) {
        const int type = symm::axes_rotation(g.operators(k).rot);
        // The primes hang on the rotation alone, so the copies of an operator under the C centring
        // are primed alike. The set ends with two rotations, -x,y,-z and x,-y,z, though four of
        // the eight operators carry them.
        if (type == 2 || type == -2) primed.insert(krsl_test::rows_of(g.operators(k).rot));
    }
    symm::magnetic_space_group_type m = krsl_test::magnetic_of(g, primed);
    m.bns_number = "15.89";
    m.og_number = "15.5.108";
    m.bns_symbol = "C2'/c'";
    m.og_symbol = "C2'/c'";
    m.point_group_symbol = "2'/m'";
    m.magnetic_type = 3;
    m.parent_symbol = "C 2/c";
    m.laue_symbol = "2/m";
    m.to_parent = "a,b,c;0,0,0";
    m.from_parent = "a,b,c;0,0,0";
    m.lattice_type = "C";
    m.lattice_type_symbol = "mC";
    m.centrosymmetry = "Centrosymmetric, -1@the origin";
    m.centring_code = 2;
    m.generator_count = 2;
    // The reduced set is the 8 operators divided by the 2 lattice translations.
    m.reduced_count = 4;
    return m;
}

TEST_F(Reports, MagneticGroup) {
    const krsl_test::keep_symmetry_state keep;
    symm::magnetic_space_group_type m = c2c_primed();
    EXPECT_EQ(written([&](int u) { symm::write_magnetic_space_group(m, u, true); }), fixture("report_magnetic.txt"));

    // full false, or absent: the reduced set under its own heading.
    for (const bool given : {false, true}) {
        // Here the value of the argument counts: false and absent give the same reduced list,
        // unlike write_spacegroup, where false also selects the full form.
        const std::vector<std::string> l = lines_of(written([&](int u) {
            if (given) symm::write_magnetic_space_group(m, u, false);
            else symm::write_magnetic_space_group(m, u);
        }));
        ASSERT_GE(l.size(), 6u);
        EXPECT_EQ(l[l.size() - 6], " => Reduced set (no centring) of Symmetry Operators and Symmetry Symbols");
        // The trailing -1 is the time inversion: x,-y,z has determinant -1, so the primed operator
        // turns moments by (-1)(-1) = 1 times the same matrix, hence mx,-my,mz.
        EXPECT_EQ(l.back().substr(0, 59), ktr::padded(" => SYMM(  4): x,-y,z+1/2 mx,-my,mz -1", 59));
        EXPECT_EQ(l.back().substr(59), "Symbol: c' x,0,z");
    }

    // A primitive group whose reduced set is all of it, grey, with an
    // anti-translation; centred off the origin.
    symm::magnetic_space_group_type p = krsl_test::magnetic_of(krsl_test::built("P -1"), {});
    p.magnetic_type = 2;
    // With reduced_count equal to the multiplicity there is nothing to leave out, and the report
    // uses the heading for all operators even though full is absent.
    p.reduced_count = p.multiplicity;
    p.centring_code = 0;
    p.centre = vec3_sp{0.25f, 0.25f, 0.25f};
    p.anti_translation_count = 2;
    p.anti_translations.allocate(1, 3, 1, 2, 0.0f);
    p.anti_translations(1, 1) = 0.5f;
    p.anti_translations(3, 2) = 0.5f;
    const std::vector<std::string> l = lines_of(written([&](int u) { symm::write_magnetic_space_group(p, u); }));
    auto index_of = [&](const std::string& s) {
        for (std::size_t k = 0; k < l.size(); ++k)
            if (l[k] == s) return static_cast<long>(k);
        return -1L;
    };
    EXPECT_GE(index_of(" =>    Number of centring vectors:   0"), 0);
    EXPECT_GE(index_of(" =>                     Centre at: (1/4,1/4,1/4)"), 0);
    const long para = index_of(" =>  This is a Paramagnetic Space Group: the number of cosets should be doubled with TimeReversal = +1");
    ASSERT_GT(para, 0);
    EXPECT_EQ(l[static_cast<std::size_t>(para - 1)], "");
    EXPECT_EQ(l[static_cast<std::size_t>(para - 2)].rfind(" =>        Generators (exc. -1&L):", 0), 0u);
    const long anti = index_of(" => Anti-Centring vectors:  2");
    ASSERT_GT(anti, para);
    EXPECT_EQ(l[static_cast<std::size_t>(anti + 1)], ktr::padded(" => aLatt( 1): (1/2,0,0)", 50) + ktr::padded(" => aLatt( 2): (0,0,1/2)", 50));
    EXPECT_EQ(l[static_cast<std::size_t>(anti + 2)], std::string(100, ' '));
    EXPECT_GE(index_of(" => List of all Symmetry Operators and Symmetry Symbols"), 0);
    // The arrow in the pattern matters: a search for "Centring vectors:" alone would also hit the
    // "Anti-Centring vectors:" line.
    for (const std::string& x : l) EXPECT_EQ(x.find(" => Centring vectors:"), std::string::npos);

    // A record of no lattice translation at all writes the count 0 too.
    p.centring_count = 0;
    const std::string none = written([&](int u) { symm::write_magnetic_space_group(p, u); });
    EXPECT_NE(none.find(" =>    Number of centring vectors:   0\n"), std::string::npos);
}

TEST(MagneticRecord, ResetKeepsListsAndCounts) {
    const krsl_test::keep_symmetry_state keep;
    symm::magnetic_space_group_type m = c2c_primed();
    // The fields get values other than their defaults, or the checks after the reset would pass on
    // untouched ones; that is why moment_form_symbols, true by default, is set to false.
    m.shubnikov_number = 7;
    m.is_standard_setting = true;
    m.moment_form_symbols = false;
    m.has_magnetic_cell = true;
    m.has_moment_constraints = true;
    m.to_standard = "a,b,c;0,0,0";
    m.kvector_count = 1;
    symm::init_magnetic_space_group_type(m);
    EXPECT_EQ(m.shubnikov_number, 0);
    EXPECT_EQ(m.magnetic_type, 0);
    EXPECT_EQ(m.parent_number, 0);
    EXPECT_EQ(m.multiplicity, 0);
    EXPECT_EQ(m.kvector_count, 0);
    for (std::string_view t : {m.bns_number.view(), m.og_number.view(), m.bns_symbol.view(), m.og_symbol.view(),
                               m.unified_symbol.view(), m.parent_symbol.view(), m.laue_symbol.view(), m.to_parent.view(),
                               m.from_parent.view(), m.to_standard.view(), m.from_standard.view()})
        EXPECT_EQ(ktr::len_trim(t), 0);
    EXPECT_FALSE(m.is_standard_setting);
    EXPECT_FALSE(m.has_magnetic_cell);
    EXPECT_FALSE(m.has_moment_constraints);
    EXPECT_TRUE(m.moment_form_symbols);
    // What the reset leaves: the lists, their counts and the point group.
    EXPECT_EQ(m.point_group_symbol.trimmed(), "2'/m'");
    EXPECT_EQ(m.reduced_count, 4);
    EXPECT_EQ(m.centring_count, 2);
    ASSERT_TRUE(m.operators.allocated());
    // The multiplicity is 0 after the reset while the list still has its 8 operators, so a reader
    // has to go by the multiplicity and not by the size of the array.
    EXPECT_EQ(m.operators.size(), 8);
    EXPECT_EQ(m.operator_symbols(2).trimmed(), "-x,y,-z+1/2");
    EXPECT_EQ(m.moment_operators(2).phase, -1.0f);

    // A fresh record holds the defaults.
    const symm::magnetic_space_group_type fresh;
    EXPECT_TRUE(fresh.moment_form_symbols);
    EXPECT_FALSE(fresh.is_standard_setting);
    EXPECT_EQ(fresh.multiplicity, 0);
    EXPECT_FALSE(fresh.operators.allocated());
}

} // namespace
