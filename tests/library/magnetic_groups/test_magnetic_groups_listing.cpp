// The listing of one group and the two dumps: exact texts of a group of each
// type (tests/fixtures/magnetic_groups/listing_*.txt and dump_*.txt, written
// by tools/gen_magnetic_listing_fixtures.py from the layout), on a unit and
// on the console, the OG Wyckoff positions of a group of type 4, the
// hexagonal labels of trigonal and hexagonal groups whatever the symmetry
// module's flag, settings given by a change of basis and origin, and the
// refusal of a group number outside the database or of no database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/magnetic_groups/magnetic_groups_support.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"

namespace {

namespace mag = krsl_magnetic_groups;
namespace ktr = krsl_text_records;
namespace symm = krsl_crystallographic_symmetry;

std::string fixture(const std::string& name) { return krsl_test::slurp(std::string(KRSL_FIXTURE_DIR "/magnetic_groups/") + name); }

// What f writes on the console; a record left open is ended.
template <class F>
std::string console_of(F&& f) {
    ktr::flush_unit(6);
    ::testing::internal::CaptureStdout();
    f();
    ktr::write_line(6, "");
    ktr::flush_unit(6);
    return ::testing::internal::GetCapturedStdout();
}

class MagneticListing : public krsl_test::folder_test {
protected:
    // What f writes on unit 21, connected to a file of the folder.
    template <class F>
    std::string unit_of(F&& f) {
        const std::string p = path("listing.txt");
        EXPECT_EQ(ktr::open_unit(21, p, "replace", "rewind", "formatted", "write"), 0);
        f(21);
        ktr::close_unit(21);
        return krsl_test::slurp(p);
    }
    const mag_test::scoped_shipped_database db;
    const krsl_test::scoped_value<bool> keep_hexa{symm::hexa};
};

const int fixture_groups[] = {1339, 1507, 873, 23, 1342};

TEST_F(MagneticListing, GroupOfEachTypeOnAUnitAndOnTheConsole) {
    for (const int g : fixture_groups) {
        const std::string n = std::to_string(g);
        EXPECT_EQ(unit_of([&](int u) { mag::write_magnetic_data(g, u); }), fixture("listing_unit_" + n + ".txt")) << g;
        EXPECT_FALSE(mag::err_magg);
        EXPECT_EQ(console_of([&] { mag::write_magnetic_data(g); }), fixture("listing_console_" + n + ".txt") + "\n") << g;
    }
    // The OG Wyckoff positions of a group of type 4 in place of the BNS ones.
    EXPECT_EQ(unit_of([](int u) { mag::write_magnetic_data(23, u, std::nullopt, std::nullopt, true, "OG"); }),
              fixture("listing_og_23.txt"));
    // A setting for a group of types 1 to 3 changes nothing; one of trn and
    // orig alone is the standard setting.
    EXPECT_EQ(unit_of([](int u) { mag::write_magnetic_data(873, u, std::nullopt, std::nullopt, true, "OG"); }),
              fixture("listing_unit_873.txt"));
    const mag::mat3_sp unit_trn{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_EQ(unit_of([&](int u) { mag::write_magnetic_data(873, u, unit_trn); }), fixture("listing_unit_873.txt"));
    EXPECT_EQ(unit_of([&](int u) { mag::write_magnetic_data(873, u, std::nullopt, mag::vec3_sp{0.5f, 0, 0}); }),
              fixture("listing_unit_873.txt"));
}

TEST_F(MagneticListing, DumpsOfAGroupOfEachType) {
    for (const int g : fixture_groups)
        EXPECT_EQ(unit_of([&](int u) { mag::write_magnetic_data_ascii(g, u); }), fixture("dump_" + std::to_string(g) + ".txt"))
            << g;
    // The record dump: the same items, texts in fields of 34, 30 and 35
    // characters, the BNS and OG texts with their full number labels.
    for (const int g : {23, 1339}) {
        const std::string p = path("dump.bin");
        ASSERT_EQ(ktr::open_unit(22, p, "replace", "rewind", "unformatted", "write"), 0);
        mag::write_magnetic_data_binary(g, 22);
        ktr::close_unit(22);
        ASSERT_EQ(ktr::open_unit(22, p, "old", "rewind", "unformatted", "read"), 0);
        std::vector<std::string> records;
        std::string r;
        while (ktr::read_raw_record(22, r) == 0) records.push_back(r);
        ktr::close_unit(22);
        const std::vector<std::string> text = krsl_test::lines_of(fixture("dump_" + std::to_string(g) + ".txt"));
        auto int_of = [](const std::string& rec) {
            ktr::raw_record_reader rd(rec);
            return rd.get_i32();
        };
        ASSERT_GE(records.size(), 8u);
        EXPECT_EQ(int_of(records[0]), g);
        EXPECT_EQ(int_of(records[1]), mag::magtype(g));
        EXPECT_EQ(records[2], ktr::padded("BNS:" + mag::nlabel_bns(g).str() + " " + mag::spacegroup_label_bns(g).trimmed(), 34));
        EXPECT_EQ(records[3], ktr::padded(" OG:" + mag::nlabel_og(g).str() + " " + mag::spacegroup_label_og(g).trimmed(), 34));
        EXPECT_EQ(records[4], ktr::padded("UNI:" + mag::spacegroup_label_unified(g).trimmed(), 34));
        // From there on the records follow the text dump's lines 3 (or 4) on:
        // counts as integers, texts padded.
        std::size_t rec = 5, line = 2;
        if (mag::magtype(g) == 4) {
            EXPECT_EQ(records[rec++], text[line++]);
        }
        for (; line < text.size(); ++line, ++rec) {
            ASSERT_LT(rec, records.size());
            const std::string& t = text[line];
            if (t[0] == '#') {
                EXPECT_EQ(int_of(records[rec]), std::stoi(t.substr(t.find(':') + 1))) << t;
            } else if (t.rfind("Wyckoff site #", 0) == 0) {
                ktr::raw_record_reader rd(records[rec]);
                const int pos = rd.get_i32(), mult = rd.get_i32();
                EXPECT_EQ(ktr::format("(i4,i4,a)", pos, mult, rd.get_text(1)), t.substr(t.find(':') + 2)) << t;
            } else {
                EXPECT_EQ(ktr::trim(records[rec]), t);
                EXPECT_TRUE(records[rec].size() == 30 || records[rec].size() == 35) << t;
            }
        }
        EXPECT_EQ(rec, records.size());
    }
}

// A group without operators and a site without positions: the counts and
// the site record, nothing under them.
TEST_F(MagneticListing, EmptyOperatorListAndSite) {
    std::vector<std::string> lines = mag_test::shipped_lines();
    const std::size_t b = mag_test::block_start(1);
    // Labels, type, operator count and list, vector count and list, site
    // count, site, position.
    ASSERT_EQ(lines[b + 2], "1");
    ASSERT_EQ(lines[b + 7], "1 1 \"a\"");
    lines[b + 2] = "0";
    lines[b + 3] = "";
    lines[b + 7] = "0 1 \"a\"";
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(b + 8));
    mag_test::write_database(dir / "quelmark", lines);
    ASSERT_TRUE(mag_test::read_from(dir / "quelmark")) << mag::err_magg_mess.trimmed();
    EXPECT_EQ(unit_of([](int u) { mag::write_magnetic_data_ascii(1, u); }),
              "Group Number:    1 BNS:1.1 P1  OG:1.1.1 P1UNI:P1\n"
              "Group Type:    1\n"
              "# Operators:   0\n"
              "# Lattice vectors:   3\n"
              "( 1,0,0)\n"
              "(0, 1,0)\n"
              "(0,0, 1)\n"
              "# Wyckoff sites:   1\n"
              "Wyckoff site #  1:    0   1a\n");
    const std::string listing = unit_of([](int u) { mag::write_magnetic_data(1, u); });
    EXPECT_NE(listing.find("   Number of operators:   0\n  \n  Number of lattice translations:   3\n"), std::string::npos)
        << listing;
    EXPECT_TRUE(listing.ends_with("   Wyckoff site #  1:    0   1a\n")) << listing;
}

// The Seitz labels follow the group, not the symmetry module's flag, and
// the flag is as it was after the listing.
TEST_F(MagneticListing, HexagonalLabelsForTrigonalAndHexagonalGroups) {
    for (const bool flag : {false, true}) {
        for (const int g : {1339, 1507}) {
            symm::hexa = flag;
            EXPECT_EQ(unit_of([&](int u) { mag::write_magnetic_data(g, u); }), fixture("listing_unit_" + std::to_string(g) + ".txt"))
                << g << " " << flag;
            EXPECT_EQ(symm::hexa, flag);
            EXPECT_EQ(unit_of([&](int u) { mag::write_magnetic_data_ascii(g, u); }), fixture("dump_" + std::to_string(g) + ".txt"));
            EXPECT_EQ(symm::hexa, flag);
        }
    }
    // The 6-fold rotation of group 1339 is labelled from the hexagonal table.
    EXPECT_NE(fixture("listing_unit_1339.txt").find("(6z|0,0,0)"), std::string::npos);
}

TEST_F(MagneticListing, NoListingWithoutADatabaseOrOfAGroupOutsideIt) {
    for (const int g : {0, -1, 1652}) {
        EXPECT_EQ(unit_of([&](int u) { mag::write_magnetic_data(g, u); }), "");
        EXPECT_TRUE(mag::err_magg);
        EXPECT_EQ(mag::err_magg_mess.trimmed(), ktr::format("(a,i0,a)", "No magnetic group number ", g,
                                                            " in the database (1 to 1651): no listing"));
        EXPECT_EQ(unit_of([&](int u) { mag::write_magnetic_data_ascii(g, u); }), "");
        EXPECT_TRUE(mag::err_magg);
    }
    const mag_test::scoped_database none;
    EXPECT_EQ(unit_of([](int u) { mag::write_magnetic_data(1, u); }), "");
    EXPECT_EQ(mag::err_magg_mess.trimmed(), "No magnetic database is loaded: no listing of a magnetic group");
    EXPECT_EQ(unit_of([](int u) { mag::write_magnetic_data_ascii(1, u); }), "");
    EXPECT_EQ(mag::err_magg_mess.trimmed(), "No magnetic database is loaded: no dump of a magnetic group");
    const std::string p = path("dump.bin");
    ASSERT_EQ(ktr::open_unit(22, p, "replace", "rewind", "unformatted", "write"), 0);
    mag::write_magnetic_data_binary(1, 22);
    ktr::close_unit(22);
    EXPECT_TRUE(mag::err_magg);
    EXPECT_EQ(krsl_test::slurp(p), "");
}

// The lines of the listing from the first that begins with `from`.
std::vector<std::string> lines_from(const std::string& text, const std::string& from) {
    const std::vector<std::string> all = krsl_test::lines_of(text);
    std::vector<std::string> v;
    bool on = false;
    for (const std::string& l : all) {
        on = on || l.rfind(from, 0) == 0;
        if (on) v.push_back(l);
    }
    return v;
}

TEST_F(MagneticListing, WyckoffPositionsInANonStandardSetting) {
    const mag::mat3_sp unit_trn{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const mag::vec3_sp zero{0, 0, 0};
    // The identity: the BNS positions as in the standard setting, after the
    // title of the setting; no operators, no translations.
    const std::string same = unit_of([&](int u) { mag::write_magnetic_data(873, u, unit_trn, zero); });
    EXPECT_NE(same.find("   Common BNS/OG Description in non-standard setting \n"), std::string::npos);
    EXPECT_NE(same.find("   The operators are transformed from the standard setting to: (a,b,c; 0,0,0)\n"), std::string::npos);
    EXPECT_EQ(same.find("Number of operators"), std::string::npos);
    EXPECT_EQ(lines_from(same, "  Number of Wyckoff positions:"),
              lines_from(fixture("listing_unit_873.txt"), "  Number of Wyckoff positions:"));
    // Group 23 with "OG": the OG positions as stored, right-justified.
    const std::string og = unit_of([&](int u) { mag::write_magnetic_data(23, u, unit_trn, zero, true, "OG"); });
    EXPECT_NE(og.find("   Opechowski-Guccione Description in a non-standard setting \n"), std::string::npos);
    EXPECT_EQ(og.find("Belov-Neronova-Smirnova"), std::string::npos);
    EXPECT_EQ(lines_from(og, "  Number of OG Wyckoff positions:"),
              lines_from(fixture("listing_og_23.txt"), "  Number of OG Wyckoff positions:"));
    // An origin shift of P-1 (group 4) by (1/4,0,0): t' = t - (I - W) o,
    // reduced into the cell.
    const std::string shifted = unit_of([&](int u) { mag::write_magnetic_data(4, u, unit_trn, mag::vec3_sp{0.25f, 0, 0}); });
    EXPECT_NE(shifted.find("to: (a,b,c; 1/4,0,0)\n"), std::string::npos);
    EXPECT_NE(shifted.find("   #  2: (-x+1/2,-y,-z;u,v,w)\n"), std::string::npos) << shifted;
    EXPECT_NE(shifted.find("   #  1: (1/4,1/2,1/2;u,v,w)\n"), std::string::npos) << shifted;
    EXPECT_NE(shifted.find("   #  1: (3/4,0,0;u,v,w)\n"), std::string::npos) << shifted;  // site a at the origin
    // The reverse direction: t' = t + (I - W) o; the text shows the negated origin.
    const std::string back = unit_of([&](int u) { mag::write_magnetic_data(4, u, unit_trn, mag::vec3_sp{0.25f, 0, 0}, false); });
    EXPECT_NE(back.find("to: (a,b,c; -1/4,0,0)\n"), std::string::npos);
    EXPECT_NE(back.find("   #  1: (3/4,1/2,1/2;u,v,w)\n"), std::string::npos) << back;
    EXPECT_NE(back.find("   #  1: (1/4,0,0;u,v,w)\n"), std::string::npos) << back;
    // A doubled a axis: x' = x/2; the inverse rounds (0.5 to 1) in the text of
    // the reverse direction.
    const mag::mat3_sp doubled{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const std::string twice = unit_of([&](int u) { mag::write_magnetic_data(4, u, doubled, zero); });
    EXPECT_NE(twice.find("to: (2a,b,c; 0,0,0)\n"), std::string::npos);
    EXPECT_NE(twice.find("   #  1: (1/4,1/2,1/2;u,v,w)\n"), std::string::npos) << twice;
    const std::string twice_back = unit_of([&](int u) { mag::write_magnetic_data(4, u, doubled, mag::vec3_sp{0.5f, 0, 0}, false); });
    EXPECT_NE(twice_back.find("to: (a,b,c; -1/2,0,0)\n"), std::string::npos) << twice_back;
    // A singular matrix: one line on the console, nothing on the unit.
    const mag::mat3_sp singular{{1, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    std::string on_unit;
    const std::string console = console_of([&] { on_unit = unit_of([&](int u) { mag::write_magnetic_data(4, u, singular, zero); }); });
    EXPECT_EQ(on_unit, "");
    EXPECT_EQ(console, " => Inversion Matrix Failed in: write_magnetic_data!\n\n");
    // A setting text other than "BNS" and "OG" lists no Wyckoff positions.
    const std::string lower = unit_of([&](int u) { mag::write_magnetic_data(23, u, std::nullopt, std::nullopt, true, "og"); });
    EXPECT_EQ(lower.find("Wyckoff"), std::string::npos);
    EXPECT_NE(lower.find("   Number of OG operators:   4\n"), std::string::npos);
    const std::string lower_ns = unit_of([&](int u) { mag::write_magnetic_data(23, u, unit_trn, zero, true, "og"); });
    EXPECT_EQ(lower_ns.find("Description"), std::string::npos);
}

TEST_F(MagneticListing, MagneticCifFormOfTheWyckoffPositions) {
    const krsl_test::scoped_value<bool> keep(mag::mcif);
    mag::mcif = true;
    const std::string text = unit_of([](int u) { mag::write_magnetic_data(23, u); });
    EXPECT_NE(text.find("   #  2: -x,y,-z -mx,my,-mz +1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   #  3: x,y,z+1/2 -mx,-my,-mz -1\n"), std::string::npos) << text;
    // The dumps keep the parenthesised form.
    EXPECT_EQ(unit_of([](int u) { mag::write_magnetic_data_ascii(23, u); }), fixture("dump_23.txt"));
}

} // namespace
