// The example program krsl_info, run on small input files in the test's
// folder: the space-group lookup by symbol, the refusal of missing or unsound
// values, of words after the values, of unknown species and keywords (naming
// the file and the line), and a line far longer than any record, refused
// without holding it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "library/test_support.h"

namespace {

struct run_result {
    int status = -1;      // exit status; -1 when the program did not exit by itself
    std::string out;      // what it wrote to standard output
    long max_rss_kb = 0;  // its peak resident memory
};

class KrslInfo : public krsl_test::folder_test {
protected:
    // Runs the program on a file of the folder with the given content.
    run_result run(const std::string& content) { return run_file(write("input.inf", content)); }

    // Runs the program on the file.  The child starts with the memory of this
    // process at the fork: its peak is compared only for runs made alike.
    run_result run_file(const std::string& input) {
        const std::string out = path("out.txt");
        run_result r;
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(127);
            const char* argv[] = {KRSL_INFO_PROGRAM, input.c_str(), nullptr};
            ::execv(KRSL_INFO_PROGRAM, const_cast<char* const*>(argv));
            ::_exit(127);
        }
        EXPECT_GT(pid, 0);
        if (pid <= 0) return r;
        int wstatus = 0;
        struct rusage usage {};
        EXPECT_EQ(::wait4(pid, &wstatus, 0, &usage), pid);
        if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
        r.max_rss_kb = usage.ru_maxrss;
        r.out = krsl_test::slurp(out);
        return r;
    }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

TEST_F(KrslInfo, ShippedExampleIsListed) {
    const run_result r = run(krsl_test::slurp(KRSL_EXAMPLES_DIR "/fe3o4.inf"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "  Reference tables for: Magnetite Fe3O4, inverse spinel\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "      227  F D -3 M      -F 4vw 2vw 3")) << r.out;
    EXPECT_TRUE(contains(r.out, "  Fe1       Fe3+    26   55.847")) << r.out;
}

// A symbol matches the table's whatever its blanks and case.
TEST_F(KrslInfo, SpaceGroupSymbolsMatchWithoutBlanksAndCase) {
    struct symbol_case {
        const char* symbol;
        const char* row;  // number and H-M symbol of the table row listed
    };
    const symbol_case cases[] = {
        {"P21/c", "       14  P 21/C "},   {"P 21/c", "       14  P 21/C "}, {"p 21 / C", "       14  P 21/C "},
        {"Pnma", "       62  P N M A "},  {"Fd-3m", "      227  F D -3 M "}, {"Fd-3m:1", "      227  F D -3 M:1 "},
        {"Im-3m", "      229  I M -3 M "}, {"P1", "        1  P 1 "},
    };
    for (const symbol_case& c : cases) {
        const run_result r = run(std::string("TITLE t\nSPGR ") + c.symbol + "\n");
        EXPECT_EQ(r.status, 0) << c.symbol << "\n" << r.out;
        EXPECT_TRUE(contains(r.out, c.row)) << c.symbol << "\n" << r.out;
        EXPECT_FALSE(contains(r.out, "no setting of the table matches")) << c.symbol << "\n" << r.out;
    }
    // A symbol outside the table that the library builds (a Hall symbol)
    // is no fault: no row is listed.
    const run_result hall = run("TITLE t\nSPGR -P 2ac 2n\n");
    EXPECT_EQ(hall.status, 0) << hall.out;
    EXPECT_TRUE(contains(hall.out, "   (no setting of the table matches)")) << hall.out;
    // One that names no group stops at its line: before, "SPGR Inf" said
    // that no setting matches and ended with status 0.
    struct unread_case {
        const char* symbol;
        const char* why;
    };
    const unread_case unread[] = {
        {"P 21/q", "The Hermann-Mauguin symbol \"P 21/q\" was not recognised (nor read as a Hall symbol)"},
        {"Inf", "The Hermann-Mauguin symbol \"Inf\" was not recognised"},
        {"NaN", "The Hermann-Mauguin symbol \"NaN\" was not recognised"},
        {"999", "Number of Space Group out of limits"},
    };
    for (const unread_case& c : unread) {
        const run_result r = run(std::string("TITLE t\n! note\nSPGR ") + c.symbol + "\n");
        EXPECT_EQ(r.status, 1) << c.symbol << "\n" << r.out;
        EXPECT_TRUE(contains(r.out, " => " + path("input.inf") + ", line 3: the space group " + c.symbol +
                                        " cannot be read: " + c.why))
            << c.symbol << "\n" << r.out;
        EXPECT_TRUE(contains(r.out, " => Bad space-group line in the input file\n")) << c.symbol << "\n" << r.out;
    }
}

// Bad values, words after the values, unknown species and unknown keywords
// stop the program with a message that names the file and the line.
TEST_F(KrslInfo, BadLinesStopNamingTheFileAndTheLine) {
    struct bad_case {
        const char* line;
        const char* message;
        const char* stop;
    };
    const bad_case cases[] = {
        {"LAMBDA 0", "the wavelength must be positive and finite (angstrom)", "Bad wavelength line"},
        {"LAMBDA -1.5406", "the wavelength must be positive and finite (angstrom)", "Bad wavelength line"},
        {"LAMBDA 1e39", "the wavelength must be positive and finite (angstrom)", "Bad wavelength line"},
        {"LAMBDA", "LAMBDA needs the wavelength in angstrom", "Bad wavelength line"},
        {"ATOM", "an atom line needs a label, a species and x, y, z", "Bad atom line"},
        {"ATOM Fe1 Fe3+ 0.125 0.125", "an atom line needs a label, a species and x, y, z", "Bad atom line"},
        {"ATOM Fe1 Fe3+ 0.125 0.125 1e39", "the coordinates must be finite", "Bad atom line"},
        {"SPGR", "SPGR needs a space-group number or symbol", "Bad space-group line"},
        {"GENR", "GENR needs the symbols of the generators of a group", "Bad generator line"},
        {"ATOMIC Fe1 Fe3+ 0 0 0", "unknown keyword ATOMIC", "Bad keyword"},
        {"LAMBDAX 1.5", "unknown keyword LAMBDAX", "Bad keyword"},
        {"SPGRP 14", "unknown keyword SPGRP", "Bad keyword"},
        {"LAMBDA 1.5 junk", "words after the wavelength: junk", "Bad wavelength line"},
        {"LAMBDA 1.5406 ! Cu", "words after the wavelength: ! Cu", "Bad wavelength line"},
        {"ATOM Fe1 Fe3+ 0 0 0 junk", "words after x, y, z: junk", "Bad atom line"},
        {"ATOM Fe1 Fe3+ 0 0 0 0.5 1", "words after x, y, z: 0.5 1", "Bad atom line"},
        {"SPGR 14 2", "words after the space-group number: 2", "Bad space-group line"},
        {"ATOM X1 Zz 0 0 0", "unknown species Zz: no chemical element", "Bad atom line"},
        {"CELL 4 5 6 90 90", "CELL needs six positive values: a b c alpha beta gamma", "Bad cell line"},
        {"CELL 4 5 6 90 90 90 1", "words after the six cell parameters: 1", "Bad cell line"},
        {"KVEC 0 0", "KVEC needs the three components of the modulation vector", "Bad modulation-vector line"},
        {"SINTL 0", "SINTL needs sin(theta)/lambda in (0, 2]", "Bad limit line"},
        {"ATOM Q1 Q3+ 0.1 0.2 0.3", "unknown species Q3+: no chemical element", "Bad atom line"},
    };
    for (const bad_case& c : cases) {
        // Line 3, after a comment line.
        const run_result r = run(std::string("TITLE t\n! note\n") + c.line + "\nSPGR 14\n");
        EXPECT_EQ(r.status, 1) << c.line << "\n" << r.out;
        EXPECT_TRUE(contains(r.out, " => " + path("input.inf") + ", line 3: " + c.message + "\n"))
            << c.line << "\n" << r.out;
        EXPECT_TRUE(contains(r.out, std::string(" => ") + c.stop + " in the input file\n")) << c.line << "\n" << r.out;
        EXPECT_FALSE(contains(r.out, "Reference tables for")) << c.line;
    }
    // Keywords in any case, values that are sound.
    const run_result r = run("title t\nLambda 0.7107   \natom Zr1 Zr 0 0 0  \nSPGR P 21 21 21\natom o1 o2- 0 0 0\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "  Wavelength:  0.71070 angstrom (anomalous terms at MO K-alpha1)")) << r.out;
    EXPECT_TRUE(contains(r.out, "  Zr1       Zr      40")) << r.out;
    EXPECT_TRUE(contains(r.out, "  o1        o2-      8")) << r.out;
    EXPECT_TRUE(contains(r.out, "       19  P 21 21 21 ")) << r.out;
}

// A line of megabytes is refused as too long, naming it, and the program does
// not hold it: its peak memory is that of a run on a short file.
TEST_F(KrslInfo, LongLineIsRefusedWithoutHoldingIt) {
    const run_result short_run = run("TITLE t\nSPGR 14\n");
    ASSERT_EQ(short_run.status, 0) << short_run.out;
    // Written in pieces, so that this process holds no copy of the line when
    // it starts the program.
    const std::size_t long_line = std::size_t(8) << 20;
    const std::string input = path("input.inf");
    {
        std::FILE* f = std::fopen(input.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("TITLE t\n! note\nTITLE ", f);
        const std::string piece(65536, 'x');
        for (std::size_t n = 0; n < long_line; n += piece.size()) std::fwrite(piece.data(), 1, piece.size(), f);
        std::fputs("\nSPGR 14\n", f);
        ASSERT_EQ(std::fclose(f), 0);
    }
    const run_result r = run_file(input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, " => " + path("input.inf") + ", line 3: the line is longer than 256 characters\n"
                     " => Line too long in the input file\n");
    EXPECT_LT(r.max_rss_kb, short_run.max_rss_kb + static_cast<long>(long_line / 1024 / 4));
    // The longest line taken: 256 characters.
    const run_result fits = run("TITLE " + std::string(250, 'y') + "\n");
    EXPECT_EQ(fits.status, 0) << fits.out;
    EXPECT_TRUE(contains(fits.out, "  Reference tables for: " + std::string(250, 'y') + "\n"));
    const run_result over = run("TITLE " + std::string(251, 'y') + "\n");
    EXPECT_EQ(over.status, 1) << over.out;
    EXPECT_TRUE(contains(over.out, ", line 1: the line is longer than 256 characters\n")) << over.out;
}

// A magnetic space group by its BNS number, sequential number or symbol:
// the listing of the database (the exact text that
// tests/fixtures/magnetic_groups/listing_unit_873.txt holds); the database
// from $QUELMARK/Databases.
TEST_F(KrslInfo, MagneticGroupListing) {
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    const std::string listing = krsl_test::slurp(KRSL_FIXTURE_DIR "/magnetic_groups/listing_unit_873.txt");
    ASSERT_NE(listing, "<missing>");
    for (const char* name : {"105.213", "P4_2'm'c", "873"}) {
        const run_result r = run(std::string("TITLE t\nSPGR 105\nSHUBGR ") + name + "\n");
        EXPECT_EQ(r.status, 0) << name << "\n" << r.out;
        EXPECT_TRUE(contains(r.out, std::string("  Magnetic space group: ") + name + "\n" + listing)) << name << "\n" << r.out;
        EXPECT_TRUE(contains(r.out, "      105  P 42 M C ")) << r.out;
    }
    // A group the database does not hold names none: before, the listing
    // said so and the program ended with status 0.
    const run_result none = run("TITLE t\n! note\nSHUBGR P4_2'm'q\n");
    EXPECT_EQ(none.status, 1) << none.out;
    EXPECT_TRUE(contains(none.out, "  Magnetic space group: P4_2'm'q\n   (no magnetic group of the database matches)\n"
                                   " => " + path("input.inf") + ", line 3: the magnetic space group P4_2'm'q is not in "
                                   "the database (its BNS number, its number 1 to 1651, or a symbol as the database "
                                   "writes it)\n => Bad magnetic-group line in the input file\n"))
        << none.out;
    const run_result beyond = run("TITLE t\nSHUBGR 1652\n");
    EXPECT_EQ(beyond.status, 1) << beyond.out;
    // A missing value and words after it stop at the line; so does a
    // database that cannot be read.
    const run_result bare = run("TITLE t\n! note\nSHUBGR\n");
    EXPECT_EQ(bare.status, 1);
    EXPECT_TRUE(contains(bare.out, ", line 3: SHUBGR needs a magnetic space group: its BNS number or symbol\n")) << bare.out;
    EXPECT_TRUE(contains(bare.out, " => Bad magnetic-group line in the input file\n")) << bare.out;
    const run_result more = run("TITLE t\n! note\nSHUBGR 15.89 C2'/c'\n");
    EXPECT_EQ(more.status, 1);
    EXPECT_TRUE(contains(more.out, ", line 3: words after the magnetic space group: C2'/c'\n")) << more.out;
    q.set(path("nowhere"));
    const run_result unread = run("TITLE t\nSHUBGR 15.89\n");
    EXPECT_EQ(unread.status, 1);
    EXPECT_TRUE(contains(unread.out, " =>      Error opening the data base: " + path("nowhere") + "/Databases/magnetic_data.txt\n"))
        << unread.out;
    EXPECT_TRUE(contains(unread.out, " => The magnetic space-group database cannot be read\n")) << unread.out;
}

// A group given by its generators: its report with the point group, Laue
// class and lattice letter; generators that make no group stop at their line.
TEST_F(KrslInfo, GroupOfGenerators) {
    struct group_case {
        const char* gens;
        const char* pg;
        const char* laue;
        const char* letter;
    };
    const group_case cases[] = {
        {"-x,y,-z;-x,-y,-z;x+1/2,y+1/2,z", "2/m", "2/m", "C"},
        {"-y,x,z;-x,-y,-z;x+1/2,y+1/2,z+1/2", "4/m", "4/m", "I"},
        {"-y,x-y,z;-y,-x,z;x+2/3,y+1/3,z+1/3", "3m", "-3m", "R"},
        {"-y,x,-z;z,x,y;y,x,z;x,y+1/2,z+1/2;x+1/2,y,z+1/2", "-43m", "m-3m", "F"},
        {"-x,-y,z;x,y,z+1/2,-1", "2", "2/m", "P"},
    };
    for (const group_case& c : cases) {
        const run_result r = run(std::string("TITLE t\nGENR ") + c.gens + "\n");
        EXPECT_EQ(r.status, 0) << c.gens << "\n" << r.out;
        EXPECT_TRUE(contains(r.out, std::string("  Group of the generators: ") + c.gens + "\n")) << r.out;
        EXPECT_TRUE(contains(r.out, "    General Space Group\n")) << r.out;
        EXPECT_TRUE(contains(r.out, std::string("  Crystallographic Point group: ") + c.pg + "\n")) << r.out;
        EXPECT_TRUE(contains(r.out, std::string("                    Laue class: ") + c.laue + "\n")) << r.out;
        EXPECT_TRUE(contains(r.out, std::string("  Lattice type: ") + c.letter + "\n")) << r.out;
        EXPECT_TRUE(contains(r.out, "  Complete list of symmetry operators:\n    1  ->  x,y,z")) << r.out;
        // Only generators: no space-group table.
        EXPECT_FALSE(contains(r.out, "  Space group: ")) << r.out;
    }
    // A later GENR line replaces the group, its lattice letter included.
    const run_result twice = run("TITLE t\nGENR x+1/2,y+1/2,z\nGENR -x,-y,-z\n");
    EXPECT_EQ(twice.status, 0) << twice.out;
    EXPECT_TRUE(contains(twice.out, "  Crystallographic Point group: -1\n")) << twice.out;
    EXPECT_TRUE(contains(twice.out, "  Lattice type: P\n")) << twice.out;
    EXPECT_FALSE(contains(twice.out, "  Lattice type: C\n")) << twice.out;
    // A superspace group given by its generators: also its superspace listing.
    const run_result ss = run("TITLE t\nGENR x1+1/2,x2+1/2,x3,x4+1/2;-x1,-x2,-x3,-x4\n");
    EXPECT_EQ(ss.status, 0) << ss.out;
    for (const char* line : {"        Information on SuperSpace Group: \n", " => Number of q-vectors (d):   1\n",
                             " =>          Centrosymmetry: Centrosymmetric\n", " =>         Bravais Lattice:   C\n",
                             " =>    General multiplicity:   4\n", " =>        Centring vectors:   1\n",
                             "  Operator #   4  "})
        EXPECT_TRUE(contains(ss.out, line)) << line << "\n" << ss.out;
    const run_result bad = run("TITLE t\n! note\nGENR x,y\n");
    EXPECT_EQ(bad.status, 1) << bad.out;
    EXPECT_TRUE(contains(bad.out, "input.inf, line 3: the generators x,y give no group: ")) << bad.out;
    EXPECT_TRUE(contains(bad.out, " => Bad generator line in the input file\n")) << bad.out;
    EXPECT_FALSE(contains(bad.out, "Reference tables for")) << bad.out;
    // A group that is no crystallographic group (a fivefold-like trace).
    const run_result odd = run("TITLE t\nGENR 2x,y,z\n");
    EXPECT_EQ(odd.status, 1) << odd.out;
    EXPECT_TRUE(contains(odd.out, " => Bad generator line in the input file\n")) << odd.out;
}

// A group given in a non-standard setting: its ITA (and, for a magnetic
// group, BNS) number and symbol with the transformation to the standard
// setting.
TEST_F(KrslInfo, StandardSettingOfGenerators) {
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    // P 1 1 2/m (unique axis c).
    const run_result mono = run("TITLE t\nGENR -x,-y,z;-x,-y,-z\n");
    EXPECT_EQ(mono.status, 0) << mono.out;
    EXPECT_TRUE(contains(mono.out, "  Standard space group: 10  P 1 2/m 1\n"
                                   "  Transformation to the standard setting: b,c,a;0,0,0\n"))
        << mono.out;
    EXPECT_FALSE(contains(mono.out, "  Magnetic space group")) << mono.out;
    // I 41/a in a sheared basis with its origin moved (a case of the
    // identification fixture, numbered by cctbx).
    const run_result tet = run("TITLE t\nGENR x-y,2x-y+2z+5/6,z+3/4;-x-2z+1/6,-y+1/2,z+1/2;-x+y-2z+2/3,-2x+y-2z+2/3,"
                               "z+1/4;-x,-y,-z+1/6;x,y,z+1/2\n");
    EXPECT_EQ(tet.status, 0) << tet.out;
    EXPECT_TRUE(contains(tet.out, "  Standard space group: 88  I 41/a\n")) << tet.out;
    // A magnetic group: P2'/m' with the twofold axis along c.
    const run_result magnetic = run("TITLE t\nGENR -x,-y,z,-1;-x,-y,-z\n");
    EXPECT_EQ(magnetic.status, 0) << magnetic.out;
    EXPECT_TRUE(contains(magnetic.out, "  Standard space group: 10  P 1 2/m 1\n")) << magnetic.out;
    EXPECT_TRUE(contains(magnetic.out, "  Magnetic space group (BNS): 10.46  P2'/m'\n"
                                       "  Transformation to the standard BNS setting: b,c,a;0,0,0\n"))
        << magnetic.out;
}

// A (3+1) group of generators with its cell and modulation vector: its main
// and satellite reflections, merged by the group.  The anti-translation
// (0, 0, 0, 1/2)' with 2z and 2x (which reverses k = (0, 0, g)): (0, 0, 0, 1)
// keeps Mz under its little group {1, 2z} x {1, anti-translation} and is
// nuclear-extinct (pure magnetic, multiplicity 2); (0, 0, 1, 0) keeps no
// moment (the anti-translation with phase +1 reverses it): nuclear only.
TEST_F(KrslInfo, SatelliteReflectionsOfASuperspaceGroup) {
    const run_result r = run("TITLE t\nGENR x1,x2,x3,x4+1/2,-1;-x1,-x2,x3,x4;x1,-x2,-x3,-x4\nCELL 4.1 5.2 6.3 90 90 90\n"
                             "KVEC 0 0 0.31\nSINTL 0.16\n");
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* line :
         {"  Main and satellite reflections, k = (   0.00000   0.00000   0.31000 ), sin(theta)/lambda <=   0.1600\n",
          "     h   k   l   m   Mult  sinT/Lambda  Character\n",
          "     0   0   0   1      2      0.02460          1\n", "     0   0   1  -1      2      0.05476          1\n",
          "     0   0   1   0      2      0.07937          0\n", "     1   1   0   1      8      0.15724          1\n",
          "  Number of reflections: 17\n"})
        EXPECT_TRUE(contains(r.out, line)) << line << "\n" << r.out;
    // Without a modulation vector no list is made.
    const run_result plain = run("TITLE t\nGENR x1,x2,x3,x4+1/2,-1\nCELL 4 5 6 90 90 90\n");
    EXPECT_EQ(plain.status, 0) << plain.out;
    EXPECT_FALSE(contains(plain.out, "Main and satellite reflections")) << plain.out;
}
