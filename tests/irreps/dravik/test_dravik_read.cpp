// The input reader of dravik on hand-made input files: every keyword, the
// block of representations given in the file, the sites of ATOM and SUBL
// lines, and every fault of the input with its message and exit status.
// The whole program runs (with the representations computed by the core,
// or read from the file), the stages of the sites stood in for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "irreps/dravik/dravik_support.h"

namespace {

using dravik_test::outcome;

class Reader : public dravik_test::dravik_folder_test {};

// ---- helpers of the reader ----------------------------------------------------------------------

TEST(ReaderHelpers, FractionHintLooksAtTheNumbersReadAlone) {
    const std::string hint = ": the numbers are written as decimals (0.5 for 1/2, 0.3333 for 1/3), not as fractions";
    struct row {
        const char* text;
        std::size_t values;
        bool hinted;
    };
    const row rows[] = {
        {"0 0 1/2 Z", 3, true},        {"0,0,1/2", 3, true},          {"1/2", 1, true},
        {"0.5 0 0 X ! k = 1/2 0 0", 3, false}, {"0.1 0.2 0.3 ! z 3/10", 3, false}, {"1 ! phase 1/2", 1, false},
        {"0.5 0 0 1/2", 3, false},     {"1 0 0 1/2", 4, true},        {"0 0 0.5", 3, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(mod_dravik::fraction_hint(r.text, r.values), r.hinted ? hint : std::string()) << r.text;
}

TEST(ReaderHelpers, SnapsComponentsOfKToSimpleFractionsWithinAThousandth) {
    struct row {
        float in, out;
    };
    const row rows[] = {{0.49995f, 0.5f},       {-0.3333f, -1.0f / 3}, {0.34f, 0.34f},   {0.12501f, 0.125f},
                        {0.6665f, 2.0f / 3},    {0.0f, 0.0f},          {0.7f, 0.7f},     {-0.8749f, -0.875f},
                        {0.5012f, 0.5012f}};
    for (const auto& r : rows) EXPECT_FLOAT_EQ(mod_dravik::snap_fraction(r.in), r.out) << r.in;
}

TEST(ReaderHelpers, ZoneLabelIsTheTwoCharactersEndingTheLine) {
    EXPECT_EQ(mod_dravik::zone_label("kvec 0.49995 0 0.33335 X"), " X");
    EXPECT_EQ(mod_dravik::zone_label("KVEC 0.5 0 0"), " 0");
    EXPECT_EQ(mod_dravik::zone_label("KVEC 0.5 0 0 GM   "), "GM");
    // A remark after the label is not read.
    EXPECT_EQ(mod_dravik::zone_label("KVEC 0 0 0 GM ! the zone centre"), "GM");
    EXPECT_EQ(mod_dravik::zone_label("KVEC 0.5 0 0 X! the point X"), " X");
}

TEST(ReaderHelpers, KeywordIsTheUpperCasedFirstWordOfAtMost25Characters) {
    EXPECT_EQ(mod_dravik::line_keyword("  atom Fe Fe 0 0 0"), "ATOM");
    EXPECT_EQ(mod_dravik::line_keyword("!ATOM Fe"), "!ATOM");
    EXPECT_EQ(mod_dravik::line_keyword("short_output"), "SHORT_OUTPUT");
    EXPECT_EQ(mod_dravik::line_keyword("abcdefghijklmnopqrstuvwxyz0123 1"), "ABCDEFGHIJKLMNOPQRSTUVWXY");
}

// ---- the keywords ------------------------------------------------------------------------------------

const std::string p222 = "TITLE P222 test\nSPGR P 2 2 2\nKVEC 0 0 0 GM\n";

// A run that is expected to end normally, with the lines expected in the listing.
struct keyword_case {
    const char* name;
    std::string input;
    std::vector<std::string> listing;       // lines (or parts of lines) present
    std::vector<std::string> not_listing;   // parts absent
};

TEST_F(Reader, KeywordsOfTheInputFile) {
    const keyword_case cases[] = {
        {"title, symbol, standard generators, k and label",
         p222,
         {" => Title: P222 test", " => Symbol of the space group: P 2 2 2",
          " => The given space group P 2 2 2 is standard, IT generators will be used ",
          " => List of space group generators: -x,-y,z; -x,y,-z",
          " => Propagation vector:   0.0000  0.0000  0.0000", " => BZ-point labelled as GM",
          " => The representations of Gk will be calculated ", " => Number of irreducible representations of G_k:    4",
          " => Alternative evaluation of the propagation vector group. "},
         {}},
        {"k snapped to fractions, label of one character",
         "SPGR P 2 2 2\nkvec 0.49995 0 0.33335 X\n",
         {" => Propagation vector:   0.5000  0.0000  0.3333", " => BZ-point labelled as  X"},
         {}},
        {"k without label takes its last two characters",
         "SPGR P 2 2 2\nKVEC 0.5 0 0\n",
         {" => BZ-point labelled as  0"},
         {}},
        {"generators after two blanks are complete",
         "GEN  -x,-y,z; -x,y,-z\nKVEC 0 0 0 GM\n",
         {" => List of space group generators: -x,-y,z; -x,y,-z", " => Number of elements of G_k:    4"},
         {}},
        {"generators after a single blank lose their first character",
         "GEN -x+1/2,-y,z+1/2\nKVEC 0 0 0 GM\n",
         {" => List of space group generators: x+1/2,-y,z+1/2"},
         {}},
        {"short output: no matrices in the numeric listing",
         "SHORT_OUTPUT\n" + p222,
         {" => Short output selected. ",
          "   Symmetry elements are reduced to the standard form (positive translations < 1) "},
         {"    Matrix of IRrep(", " => Symmetry elements of G_k and irreps:"}},
        {"with the block, the lattice of the symbol at once, and a warning when it is not its first letter",
         "SPGR -P 2 2\nKVEC 0 0 0 GM\nLITTLE_GROUP 8 1 1\nSYMM_K( 1): x,y,z\nIR(A): 1\nSYMM_K( 2): -x,-y,z\nIR(A): 1\n"
         "SYMM_K( 3): -x,y,-z\nIR(A): 1\nSYMM_K( 4): x,-y,-z\nIR(A): 1\nSYMM_K( 5): -x,-y,-z\nIR(A): 1\n"
         "SYMM_K( 6): x,y,-z\nIR(A): 1\nSYMM_K( 7): x,-y,z\nIR(A): 1\nSYMM_K( 8): -x,y,z\nIR(A): 1\n",
         {" => Symbol of the     Lattice: P",
          " => WARNING! Lattice different from the first letter of the Space Group symbol "},
         {" => The representations of Gk will be calculated "}},
        {"comments, blank lines and unknown words are passed over",
         "! a comment\n#SPGR P 4\n\nNOKEY 1 2 3\n!ATOM Fe Fe 0 0 0\n" + p222,
         {" => Symbol of the space group: P 2 2 2"},
         {"P 4", " DATA ABOUT ATOMS "}},
    };
    for (const auto& c : cases) {
        const outcome o = run_program(c.input);
        EXPECT_EQ(o.status, 0) << c.name;
        EXPECT_TRUE(o.console_has(" => Calculation of basis functions omitted ... no ATOM keywords given! ")) << c.name;
        EXPECT_TRUE(o.console_has(" => Normal End ... Results in file: job.dvk")) << c.name;
        for (const auto& l : c.listing) EXPECT_TRUE(o.listing_has(l)) << c.name << ": " << l;
        for (const auto& l : c.not_listing) EXPECT_FALSE(o.listing_has(l)) << c.name << ": " << l;
    }
}

TEST_F(Reader, DraviSelectsAxialOrPolarVectorsAndWarnsWhenAbsent) {
    struct row {
        const char* dravi;
        const char* kind;
        bool warning;
    };
    const row rows[] = {{"DRAVI AXI\n", " => Calculation for axial vectors", false},
                        {"DRAVI\n", " => Calculation for polar vectors", false},
                        {"DRAVI axi\n", " => Calculation for polar vectors", false},
                        {"", " => Calculation for polar vectors", true}};
    for (const auto& r : rows) {
        const outcome o = run_program(p222 + r.dravi + "ATOM Fe Fe 0.1 0.2 0.3\n");
        EXPECT_EQ(o.status, 0) << r.dravi;
        EXPECT_TRUE(o.listing_has(r.kind)) << r.dravi;
        EXPECT_EQ(o.listing_has(" => Warning no DRAVI keyword given ... default calculation for polar vectors"),
                  r.warning)
            << r.dravi;
    }
}

// The options of DRAVI are read as typed: a word that selects nothing (an
// option in small letters, a word of its own) used to leave the run with
// polar vectors without a word; it is named, with the line, on the console
// and in the listing, and the run goes on as before.
TEST_F(Reader, DraviWordThatSelectsNothingIsWarnedAbout) {
    // The line of DRAVI, the kind of vectors of the run, the warning ("" for none).
    const std::string capitals = "its options are written in capitals, AXI for axial vectors";
    const std::string other = "its options are AXI for axial vectors (magnetic moments) and CEL for positions in the cell";
    const std::string polar = "; without AXI the run computes polar vectors (displacements)";
    const std::string at = " => Warning! job.krl, line 4: the word ";
    const std::string rows[][3] = {
        {"DRAVI AXI", " => Calculation for axial vectors", ""},
        {"DRAVI AXI CEL ! moments in the cell", " => Calculation for axial vectors", ""},
        {"DRAVI AXIAL", " => Calculation for axial vectors", ""},
        {"DRAVI", " => Calculation for polar vectors", ""},
        {"dravi axi", " => Calculation for polar vectors", at + "\"axi\" of the DRAVI line is not read: " + capitals},
        {"DRAVI Axi", " => Calculation for polar vectors", at + "\"Axi\" of the DRAVI line is not read: " + capitals},
        {"DRAVI MAGNETIC", " => Calculation for polar vectors", at + "\"MAGNETIC\" of the DRAVI line is not read: " + other + polar},
        {"DRAVI AXI cel", " => Calculation for axial vectors", at + "\"cel\" of the DRAVI line is not read: " + capitals},
        // A remark is not read: the AXI in it asks for nothing.
        {"DRAVI ! AXI left out: displacements", " => Calculation for polar vectors", ""},
    };
    for (const auto& r : rows) {
        const outcome o = run_program(p222 + r[0] + "\nATOM Fe Fe 0.1 0.2 0.3\n");
        EXPECT_EQ(o.status, 0) << r[0];
        EXPECT_TRUE(o.listing_has(r[1])) << r[0];
        if (r[2].empty()) {
            EXPECT_FALSE(o.console_has("Warning!")) << r[0];
            continue;
        }
        EXPECT_TRUE(o.console_has(r[2])) << r[0] << "\n" << (o.console.empty() ? "" : o.console.front());
        EXPECT_TRUE(o.listing_has(r[2])) << r[0];
        // The closing words only where the line gives no AXI.
        EXPECT_EQ(o.console_has(polar), std::string(r[1]).find("polar") != std::string::npos) << r[0];
    }
}

// The flag of DRAVI CEL applies to the ATOM lines after it, also when the
// site waits for the group of k (given with the representations, or a KVEC
// line further down).
TEST_F(Reader, CelKeepsPositionsInTheCellAndTheDefaultKeepsThemAsGiven) {
    const std::string block = "LITTLE_GROUP 1 1 1\nSYMM_K( 1): x,y,z\nIR(A): 1\n";
    const std::string atom = "ATOM Fe Fe 1.25 -0.5 0.3\n";
    const std::string kept = "genatoms site 1 code Fe keep 1  1.2500 -0.5000  0.3000";
    const std::string cel = "genatoms site 1 code Fe keep 0  0.2500  0.5000  0.3000";
    struct row {
        const char* name;
        std::string input;
        std::string genatoms;
    };
    const row rows[] = {
        {"default", p222 + "atom Fe Fe 1.25 -0.5 0.3\n", kept},
        {"CEL before the line", p222 + "DRAVI CEL\n" + atom, cel},
        {"CEL after the line", p222 + atom + "DRAVI CEL\n", kept},
        {"CEL after a line waiting for the KVEC line", "SPGR P 2 2 2\n" + atom + "DRAVI CEL\nKVEC 0 0 0 GM\n", kept},
        {"CEL after a line waiting for the given representations", "SPGR P 1\nKVEC 0 0 0 GM\n" + atom + "DRAVI CEL\n" + block, kept},
        {"CEL before a line waiting for the given representations", "SPGR P 1\nKVEC 0 0 0 GM\nDRAVI CEL\n" + atom + block, cel},
        {"CEL in a remark", p222 + "DRAVI AXI ! no CEL: positions as given\n" + atom, kept},
    };
    for (const auto& r : rows) {
        const outcome o = run_program(r.input);
        EXPECT_EQ(o.status, 0) << r.name;
        EXPECT_TRUE(o.console_has(r.genatoms)) << r.name;
    }
}

// The sites are numbered in the list of atoms with as many digits as they need.
TEST_F(Reader, SiteNumbersFrom100OnAreWrittenWhole) {
    std::string input = "SPGR P 1\nKVEC 0 0 0 GM\n";
    for (int s = 1; s <= 100; ++s) input += "ATOM A" + std::to_string(s) + " A 0.1 0.2 0.3\n";
    const outcome o = run_program(input);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.listing_has("                 X       Y       Z           for site: 99"));
    EXPECT_TRUE(o.listing_has("                 X       Y       Z           for site: 100"));
    EXPECT_FALSE(o.listing_has("for site: **"));
}

// A stop writes its message once to the listing: the line of the listing
// that says what is missing, and the message that names the file.
TEST_F(Reader, StopMessageStandsOnceInTheListing) {
    const outcome o = run_program("TITLE nothing\n");
    EXPECT_EQ(o.status, 1);
    int n = 0, named = 0;
    for (const auto& l : o.listing) {
        n += l == " => No information on space group is given, please provide SPGR/GEN before KVEC !";
        named += l == " => job.krl: No information on space group is given, please provide SPGR/GEN before KVEC !";
    }
    EXPECT_EQ(n, 1);
    EXPECT_EQ(named, 1);
}

// An ATOM position whose orbit falls into two sub-orbits of the group of k
// (P4 at k = (1/2,0,0): G_k = {1, 2z}) becomes two sites, whether the
// representations are computed or read from the file; when they are read,
// the group of k is only known after the last line, and the ATOM line
// before it waits for it.
TEST_F(Reader, AtomSiteIsSplitIntoTheSubOrbitsOfTheGroupOfK) {
    const std::string block =
        "LITTLE_GROUP 2 2 1 1\n"
        "SYMM_K( 1): x,y,z\n"
        "IR(G1): 1\n"
        "IR(G2): 1\n"
        "SYMM_K( 2): -x,-y,z\n"
        "IR(G1): 1\n"
        "IR(G2): -1\n";
    const std::string computed = "SPGR P 4\nKVEC 0.5 0 0 X\nDRAVI AXI\nATOM Fe Fe 0.1 0.2 0.3\n";
    const std::string read = "ATOM Fe Fe 0.1 0.2 0.3\nSPGR P 4\nKVEC 0.5 0 0 X\nDRAVI AXI\n" + block;
    for (const std::string& input : {computed, read}) {
        const outcome o = run_program(input);
        EXPECT_EQ(o.status, 0) << input;
        EXPECT_TRUE(o.console_has("genatoms site 1 code Fe1 keep 1")) << input;
        EXPECT_TRUE(o.console_has("genatoms site 2 code Fe2 keep 1")) << input;
        EXPECT_FALSE(o.console_has("genatoms site 3")) << input;
        EXPECT_TRUE(o.listing_has("   -> The atom site: Fe    is split in  2 orbits")) << input;
        EXPECT_TRUE(o.listing_has("   -> The total number of sites has been increased consequently")) << input;
        EXPECT_TRUE(o.listing_has(" => No. of sites:    2")) << input;
        // The sites are analysed in order.
        std::vector<std::string> stages;
        for (const auto& l : o.console)
            if (l.rfind("trans", 0) == 0 || l.rfind("decomp", 0) == 0 || l.rfind("projection", 0) == 0)
                stages.push_back(l);
        EXPECT_EQ(stages, (std::vector<std::string>{"trans site 1", "decomp", "projection_operators site 1",
                                                    "trans site 2", "decomp", "projection_operators site 2"}));
    }
    const outcome r = run_program(read);
    EXPECT_TRUE(r.listing_has(" => Symbol of the     Lattice: P"));
    EXPECT_TRUE(r.listing_has(" => The representations of Gk are read from the input file "));
    EXPECT_TRUE(r.listing_has("    LIST  OF  READ  LITTLE GROUP  OPERATORS AND IRREPS"));
    EXPECT_TRUE(r.listing_has(
        "    The number of symmetry operators used for decomposition formula and projection operators is:  2"));
}

TEST_F(Reader, SublatticeAtomsAreLabelledAndListed) {
    std::string input = p222 + "DRAVI AXI\nSUBL Fe 12\n";
    for (int j = 1; j <= 12; ++j) input += "POS  0." + std::to_string(j % 10) + " 0.25 0.5\n";
    const outcome o = run_program(input);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.console_has("determ_symmops site 1 atoms 12"));
    EXPECT_TRUE(o.listing_has("                 X       Y       Z           for site:  1"));
    EXPECT_TRUE(o.listing_has(" -> Fe_1    :   0.1000  0.2500  0.5000  : (given)"));
    EXPECT_TRUE(o.listing_has(" -> Fe_9    :   0.9000  0.2500  0.5000  : (given)"));
    EXPECT_TRUE(o.listing_has(" -> Fe_10   :   0.0000  0.2500  0.5000  : (given)"));
    EXPECT_TRUE(o.listing_has(" -> Fe_12   :   0.2000  0.2500  0.5000  : (given)"));
}

TEST_F(Reader, ExplanatoryTextOnlyWithTheLongListing) {
    const outcome full = run_program(p222 + "ATOM Fe Fe 0.1 0.2 0.3\n");
    EXPECT_TRUE(full.listing_has("General information relating the calculated basis functions with the displacement vectors"));
    const outcome brief = run_program("SHORT_OUTPUT\n" + p222 + "ATOM Fe Fe 0.1 0.2 0.3\n");
    EXPECT_FALSE(brief.listing_has("General information relating"));
    EXPECT_TRUE(brief.console_has("projection_operators site 1"));
}

// The program is also called as a function: a run starts from the defaults,
// whatever keywords and representation names an earlier run read.
TEST_F(Reader, ARunStartsFromTheDefaultsOfAnEarlierRunInTheProcess) {
    const outcome brief = run_program("SHORT_OUTPUT\n" + p222 + "ATOM Fe Fe 0.1 0.2 0.3\n");
    EXPECT_FALSE(brief.listing_has("General information relating"));
    karep_proc::iso_names(1) = "GM1";
    const outcome full = run_program(p222 + "ATOM Fe Fe 0.1 0.2 0.3\n");
    EXPECT_EQ(full.status, 0);
    EXPECT_TRUE(full.listing_has("General information relating the calculated basis functions with the displacement vectors"));
    for (const auto& l : full.listing) EXPECT_EQ(l.find("GM1"), std::string::npos) << l;
}

// ---- faults of the input ------------------------------------------------------------------------------

struct fault_case {
    const char* name;
    std::string input;
    std::string console;   // a console line (or part of one) of the stop
    std::string listing;   // a listing line (or part), "" for none
};

std::string block_head(const std::string& head) { return "SPGR P 4\nKVEC 0.5 0 0 X\n" + head; }

TEST_F(Reader, EveryFaultEndsTheRunWithAMessageAndStatusOne) {
    std::string many_sites = "SPGR P 1\nKVEC 0 0 0 GM\n";
    for (int s = 1; s <= 251; ++s) many_sites += "ATOM A" + std::to_string(s) + " A 0.1 0.2 0.3\n";
    std::string subl_beyond = "SPGR P 1\nKVEC 0 0 0 GM\n";
    for (int s = 1; s <= 250; ++s) subl_beyond += "ATOM A" + std::to_string(s) + " A 0.1 0.2 0.3\n";
    subl_beyond += "SUBL B 1\nPOS  0.5 0.5 0.5\n";
    // P 4 at k = (1/2,0,0): a general position makes two sites, 0,0,z one;
    // the split of the last ATOM line runs past the 250th site.
    std::string split_beyond = "SPGR P 4\nKVEC 0.5 0 0 X\nATOM B B 0 0 0.3\n";
    for (int s = 1; s <= 125; ++s) split_beyond += "ATOM A" + std::to_string(s) + " A 0.1 0.2 0.3\n";
    const fault_case cases[] = {
        // The messages of the input as a whole name its file.
        {"no space group", "TITLE nothing\n",
         " => job.krl: No information on space group is given, please provide SPGR/GEN before KVEC !",
         " => No information on space group is given, please provide SPGR/GEN before KVEC !"},
        // The control file of quelmark given for the input: before, only
        // the missing space group was said.
        {"a file of another program", "COMM Al2O3\n! Files => DAT-file: al2o3.xy\n   1   5   1\n20.0 0.02 120.0\n",
         " => job.krl: no line of the file starts with a keyword of an input of dravik (TITLE, SPGR, GEN, KVEC, DRAVI, "
         "ATOM, SUBL, ...): is it the input file meant? The lines of an input are described in docs/dravik-input.md",
         " => job.krl: no line of the file starts with a keyword of an input of dravik"},
        {"empty input", "",
         " => job.krl: the input file is empty: it needs a SPGR (or GEN) line with the space group and a KVEC line "
         "with the propagation vector",
         " => No information on space group is given, please provide SPGR/GEN before KVEC !"},
        {"input of blank lines", "\n   \n\n",
         " => job.krl: the input file is empty: it needs a SPGR (or GEN) line with the space group and a KVEC line",
         " => job.krl: the input file is empty"},
        {"k before the group", "KVEC 0 0 0 GM\nSPGR P 2 2 2\n",
         "job.krl, line 1: the KVEC line comes before any SPGR or GEN line",
         " => No information on space group is given, please provide SPGR/GEN before KVEC !"},
        {"no k", "SPGR P 2 2 2\n", " => job.krl: Calculation of IRreps omitted ... no KVEC keyword given! ",
         " => job.krl: Calculation of IRreps omitted ... no KVEC keyword given! "},
        {"no k for the representations given in the file",
         "SPGR P 1\nLITTLE_GROUP 1 1 1\nSYMM_K( 1): x,y,z\nIR(A): 1\n",
         " => job.krl: Calculation of IRreps omitted ... no KVEC keyword given! ",
         " => job.krl: Calculation of IRreps omitted ... no KVEC keyword given! "},
        {"k unreadable", "SPGR P 2 2 2\nKVEC 0.5 zero 0 X\n", "job.krl, line 2: the three components of k cannot be read", ""},
        // Lists longer than what is kept used to be cut silently: the cut
        // list read as other generators (or another symbol).
        {"generators beyond the list", "GEN  x,y,z; -x+1/2,-y+1/2,z+1/2;   -x+1/2,y+1/2,-z+1/2;   -x,-y,-z;   x+1/2,y+1/2,"
                                       "z+1/2;   x+1/2,y+1/2,-z+1/2;   -x+1/2,-y+1/2,-z+1/2\nKVEC 0 0 0\n",
         "job.krl, line 1: the GEN line gives 128 characters of generators, more than the 120 read: write them with fewer "
         "blanks", ""},
        {"symbol beyond its length", "SPGR P 1 2/m 1 unique axis b\nKVEC 0 0 0\n",
         "job.krl, line 1: the SPGR line gives a symbol of 23 characters, more than the 20 of a space-group symbol", ""},
        {"k incomplete", "SPGR P 2 2 2\nKVEC 0.5\n", "job.krl, line 2: the three components of k cannot be read", ""},
        // A null value of free form (after a "/", between two commas) used
        // to leave its component 0: "KVEC / 0 0 X" was analysed at k = 0.
        {"k with a slash", "SPGR P 2 2 2\nKVEC / 0 0 X\n", "job.krl, line 2: the three components of k cannot be read", ""},
        {"k with a null value", "SPGR P 2 2 2\nKVEC 0.5,,0 X\n", "job.krl, line 2: the three components of k cannot be read", ""},
        {"k of a database request with a slash", "SPGR P 4/m m m\nKVEC 0.5 / 0 X\nFULL_GROUP_IR\n",
         "job.krl, line 2: the three components of k cannot be read", ""},
        {"second k", p222 + "KVEC 0.5 0 0 X\n", "job.krl, line 4: a second KVEC line", ""},
        {"k not finite", "SPGR P 2 2 2\nKVEC nan 0 0 X\n", "job.krl, line 2: the propagation vector is no finite vector", ""},
        {"k beyond the cells", "SPGR P 2 2 2\nKVEC 0 0 1e38 X\n",
         "job.krl, line 2: the component 0.999999968E+38 of the propagation vector lies beyond +-99. (components in units "
         "of the reciprocal lattice are expected)", ""},
        {"atom not finite", p222 + "ATOM Fe Fe 0.1 1e40 0.3\n", "job.krl, line 4: the ATOM position is no finite vector", ""},
        {"sublattice position not finite", p222 + "SUBL Fe 1\nPOS  nan 0 0\n",
         "job.krl, line 5: the position of atom 1 of the SUBL site is no finite vector", ""},
        // A position far from the cell (1e10, where a single no longer holds
        // the place in the cell) was taken: the site seemed not closed under
        // the operators, and one of some hundred cells filled the listing
        // with asterisks; the bound is that of the ATOM coordinates.
        {"sublattice position beyond the cells", p222 + "SUBL Fe 2\nPOS  0 0 0.1\nPOS  0 1e10 -0.1\n",
         "job.krl, line 6: the coordinate 0.100000000E+11 of atom 2 of the SUBL site lies beyond +-99. cells: "
         "fractional coordinates are expected", ""},
        {"sublattice position some hundred cells away", p222 + "SUBL Fe 1\nPOS  -500 0 0\n",
         "job.krl, line 5: the coordinate -500.000000 of atom 1 of the SUBL site lies beyond +-99. cells", ""},
        {"block value not finite", block_head("LITTLE_GROUP 1 1 1\nSYMM_K( 1): x,y,z\nIR(A): nan\n"),
         "job.krl, line 5: a matrix line holds a value that is no finite number", ""},
        {"atom without coordinates", p222 + "ATOM Fe Fe 0.1 0.2\n",
         "job.krl, line 4: an ATOM line needs a code, a second word and three coordinates", ""},
        {"atom without code", p222 + "ATOM\n", "job.krl, line 4: an ATOM line needs a code", ""},
        {"sublattice count unreadable", p222 + "SUBL Fe many\n", "job.krl, line 4: a SUBL line needs a code and the number of its atoms", ""},
        {"sublattice of no atom", p222 + "SUBL Fe 0\n", "job.krl, line 4: a SUBL site of 0 atoms; a site holds 1 to 48", ""},
        {"sublattice beyond 48 atoms", p222 + "SUBL Fe 49\n", "job.krl, line 4: a SUBL site of 49 atoms; a site holds 1 to 48", ""},
        {"sublattice position unreadable", p222 + "SUBL Fe 2\nPOS  0.1 0.2 0.3\nPOS  0.1 x 0.3\n",
         "job.krl, line 6: the position of atom 2 of 2 of the SUBL site cannot be read",
         "  ERROR! -> exception occurred when reading sublattice positions "},
        {"sublattice position with a slash", p222 + "SUBL Fe 1\nPOS  0.1 / 0.3\n",
         "job.krl, line 5: the position of atom 1 of 1 of the SUBL site cannot be read",
         "  ERROR! -> exception occurred when reading sublattice positions "},
        {"sublattice count null", p222 + "SUBL Fe ,\n", "job.krl, line 4: a SUBL line needs a code and the number of its atoms", ""},
        {"sublattice positions missing", p222 + "SUBL Fe 3\nPOS  0.1 0.2 0.3\n",
         "job.krl, line 5: the position of atom 2 of 3 of the SUBL site cannot be read", ""},
        {"more than 9 sub-orbits", "SPGR P 4/m m m\nKVEC 0.1 0.23 0.37 GP\nATOM Fe Fe 0.11 0.23 0.37\n",
         "job.krl, line 3: the orbit of the ATOM position splits into 16 sub-orbits under the group of k; the limit is 9", ""},
        {"no room for the sub-orbit digit", "SPGR P 4\nKVEC 0.5 0 0 X\nATOM Fe123 Fe 0.1 0.2 0.3\n",
         "job.krl, line 3: the code Fe123 of an ATOM site that splits into sub-orbits has 5 characters", ""},
        {"more than 250 sites from ATOM lines", many_sites,
         " => Calculation of basis functions omitted ... too many atoms given! ", " => Too many sites! Diminish the input number of atoms!"},
        {"more than 250 sites with a SUBL line", subl_beyond,
         " => Calculation of basis functions omitted ... too many atoms given! ",
         " => job.krl, line 253: the site beyond the limit of 250 sites"},
        {"more than 250 sites in the split of an ATOM line", split_beyond,
         " => Calculation of basis functions omitted ... too many atoms given! ",
         " => job.krl, line 128: the site beyond the limit of 250 sites"},
        {"space group unknown with the block", "SPGR Q 9 9\nKVEC 0.5 0 0 X\nLITTLE_GROUP 1 1 1\nSYMM_K( 1): x,y,z\nIR(A): 1\n", "job.krl, line 1: the space group Q 9 9 cannot be built", ""},
        {"block counts unreadable", block_head("LITTLE_GROUP two 2 1 1\n"),
         "job.krl, line 3: the numbers of operators and representations of the block cannot be read", ""},
        {"block of 49 operators", block_head("LITTLE_GROUP 49 1 1\n"), "job.krl, line 3: the block has 49 operators; the limit is 48", ""},
        {"block of 49 representations", block_head("LITTLE_GROUP 1 49 1\n"),
         "job.krl, line 3: the block has 49 representations; the limit is 48", ""},
        {"block counts with a null value", block_head("LITTLE_GROUP 1,,1 1\n"),
         "job.krl, line 3: the numbers of operators and representations of the block cannot be read", ""},
        {"block dimension after a slash", block_head("LITTLE_GROUP 1 2 1 /\n"),
         "job.krl, line 3: the block's line needs the dimensions of its 2 representations", ""},
        {"block value after a slash", block_head("LITTLE_GROUP 1 1 1\nSYMM_K( 1): x,y,z\nIR(A): /\n"),
         "job.krl, line 5: a matrix line needs 1 values", ""},
        {"block dimensions missing", block_head("LITTLE_GROUP 1 2 1\n"),
         "job.krl, line 3: the block's line needs the dimensions of its 2 representations", ""},
        {"block dimension beyond 48", block_head("LITTLE_GROUP 1 1 -49\n"),
         "job.krl, line 3: representation 1 has the dimension -49; dimensions are 1 to 48", ""},
        {"block ends before an operator", block_head("LITTLE_GROUP 2 1 1\nSYMM_K( 1): x,y,z\nIR(A): 1\n"),
         "job.krl, line 5: the representation block ends before the line of operator 2", ""},
        {"block dimension zero", block_head("LITTLE_GROUP 1 1 0\n"),
         "job.krl, line 3: representation 1 has the dimension 0; dimensions are 1 to 48", ""},
        {"block line without label", block_head("LITTLE_GROUP 1 1 1\nx,y,z\n"),
         "job.krl, line 4: a line of the representation block has no label ending in \":\"", ""},
        {"block operator unreadable", block_head("LITTLE_GROUP 1 1 1\nSYMM_K( 1): x,y\n"),
         "job.krl, line 4: the operator cannot be read", ""},
        {"block matrix unreadable", block_head("LITTLE_GROUP 1 1 2\nSYMM_K( 1): x,y,z\nIR(A): 1 0 0\n"),
         " => Error reading IR(A): 1 0 0", ""},
        {"block phases missing", block_head("LITTLE_GROUP 1 1 -1\nSYMM_K( 1): x,y,z\nIR(A): 1\n"),
         "job.krl, line 5: the representation block ends before the phases of representation 1 for operator 1", ""},
        {"block without space-group symbol", "GEN  -x,-y,z\nKVEC 0 0 0 GM\nLITTLE_GROUP 1 1 1\nSYMM_K( 1): x,y,z\nIR(A): 1\n",
         "job.krl, line 3: the representations given in the file need the space-group symbol of a SPGR line", ""},
    };
    for (const auto& c : cases) {
        const outcome o = run_program(c.input);
        EXPECT_EQ(o.status, 1) << c.name;
        EXPECT_TRUE(o.console_has(c.console)) << c.name << ": " << c.console << "\n"
                                              << (o.console.empty() ? "" : o.console.back());
        if (!c.listing.empty()) {
            EXPECT_TRUE(o.listing_has(c.listing)) << c.name << ": " << c.listing;
        }
    }
}

// The atoms of a site kept where the operators put them (no CEL) are
// checked as the operators of the group of k make them, by the stages of
// the program itself: an atom beyond +-99.9999 filled the fields of the
// listing and the block file with asterisks or ran into its neighbour.
TEST_F(Reader, AtomsBeyondTheFieldsOfTheListingStopAtTheirLine) {
    struct row {
        const char* name;
        const char* input;
        const char* console;
    };
    const row rows[] = {
        // A hexagonal operator (-y,x-y,z) doubles a coordinate.
        {"ATOM image beyond the fields of the listing", "SPGR P 6\nKVEC 0 0 0 GM\nATOM Fe Fe 98.9 -98.9 0.1\n",
         "job.krl, line 3: the image (98.9000,197.8000,0.1000) of the ATOM position under the operators of the group "
         "has a coordinate beyond +-99.9999, which the listing writes: give the position nearer the origin, or write "
         "DRAVI ... CEL to bring its orbit into the cell"},
        // The translations of the operators of the group of k that build a
        // sub-orbit from its first atom add up: in P 4/n m m y+1/2 takes the
        // first atom (0.63, 99.5, 0.31) of a sub-orbit to 100, whose fields
        // ran into each other.
        {"ATOM image of a sub-orbit beyond the fields of the listing",
         "SPGR P 4/n m m\nKVEC 0.3333 0.3333 0 K\nATOM Fe Fe 0.13 99.0 0.31\n",
         "job.krl, line 3: the image (100.0000,0.3700,0.3100) of the ATOM position under the operators of the "
         "group has a coordinate beyond +-99.9999"},
    };
    for (const auto& r : rows) {
        const outcome o = run_program(r.input, {});
        EXPECT_EQ(o.status, 1) << r.name;
        EXPECT_TRUE(o.console_has(r.console)) << r.name << "\n" << (o.console.empty() ? "" : o.console.back());
    }
    // With CEL the orbit is brought into the cell and the run goes on.
    const outcome cel = run_program("SPGR P 4/n m m\nKVEC 0.3333 0.3333 0 K\nDRAVI CEL\nATOM Fe Fe 0.13 99.0 0.31\n", {});
    EXPECT_EQ(cel.status, 0);
    EXPECT_FALSE(cel.listing_has("**"));
}

// Generators that make no space group used to stop the run inside the
// analysis with " => Generators of the Space group: ... not determined!",
// naming neither the file nor the line; the GEN line is refused as it is
// read, with what is wrong, and the run ends with status 1.
TEST_F(Reader, GeneratorsThatMakeNoGroupStopAtTheirLine) {
    const std::string rest = "KVEC 0 0 0 GM\nDRAVI AXI\nATOM Fe Fe 0.1 0.2 0.3\n";
    const std::string at = " => job.krl, line 2: the generators ";
    const std::string rows[][2] = {
        {"GEN  q,r,s", at + "q,r,s make no space group: the generator q,r,s cannot be read: "},
        {"GEN  -x,-y,z; x,y", at + "-x,-y,z; x,y make no space group: the generator x,y cannot be read: "},
        {"GEN  -x,-y,z;;x,-y,-z",
         at + "-x,-y,z;;x,-y,-z make no space group: generator 2 of the list is empty (a \";\" with no operator after it)"},
        {"GEN  2x,y,z", at + "2x,y,z make no space group: The matrix corresponding to a generator has a determinant"},
        // A four-fold and a three-fold axis about c: no finite group.
        {"GEN  -y,x,z;-y,x-y,z", at + "-y,x,z;-y,x-y,z make no space group: Dimension of Table exceeded"},
        {"GEN   ! no generators", " => job.krl, line 2: the GEN line gives no generators (they begin in column 6"},
        // A translation of thousands of millions of cells has no fraction
        // left in single precision: the group was that of -x,-y,-z, listed
        // with its centre at (0,0,**).
        {"GEN  -x,-y,-z+3000000000.5",
         at + "-x,-y,-z+3000000000.5 make no space group: the generator -x,-y,-z+3000000000.5 has a translation "
              "component beyond +-99 cells: the translations of generators are fractions of a cell (x+1/2,y,z)"},
        // A generator is read in 30 characters: one written with blanks,
        // cut inside its last term, was read as -x+y+2/3,-x+1/3,-z+1.
        {"GEN  -x + y + 2/3, -x + 1/3, -z + 1/3",
         at + "-x + y + 2/3, -x + 1/3, -z + 1/3 make no space group: the generator -x + y + 2/3, -x + 1/3, -z + "
              "1/3 is longer than the 30 characters a generator is read in"},
        {"GEN  -x,-y,z; -x,y,-z 99999999999999",
         at + "-x,-y,z; -x,y,-z 99999999999999 make no space group: the generator -x,y,-z 99999999999999 has a "
              "translation component beyond +-99 cells"},
    };
    for (const auto& r : rows) {
        const outcome o = run_program("TITLE t\n" + r[0] + "\n" + rest);
        EXPECT_EQ(o.status, 1) << r[0];
        EXPECT_TRUE(o.console_has(r[1])) << r[0] << "\n" << (o.console.empty() ? "" : o.console.back());
        EXPECT_FALSE(o.console_has("not determined!")) << r[0];
    }
    // An SPGR line without a symbol was refused with the library's words
    // for an empty symbol (" IBRAVL is Equal Zero"); it says what is missing.
    for (const char* spgr : {"SPGR", "SPGR     ! the group"}) {
        const outcome o = run_program("TITLE t\n" + std::string(spgr) + "\n" + rest);
        EXPECT_EQ(o.status, 1) << spgr;
        EXPECT_TRUE(o.console_has(" => job.krl, line 2: the SPGR line gives no space-group symbol (it is written from "
                                  "column 6: SPGR P 4/m m m)"))
            << spgr << "\n" << (o.console.empty() ? "" : o.console.back());
    }
    // Generators of a group are read as before, whole cells in their
    // translations too.
    const outcome o = run_program("TITLE t\nGEN  -x,-y,z; -x,y,-z\n" + rest);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.listing_has(" => List of space group generators: -x,-y,z; -x,y,-z"));
    const outcome cells = run_program("TITLE t\nGEN  -x+1,-y-99,z+1/2; -x,y+99,-z\n" + rest);
    EXPECT_EQ(cells.status, 0) << (cells.console.empty() ? "" : cells.console.back());
    EXPECT_TRUE(cells.listing_has(" => List of space group generators: -x+1,-y-99,z+1/2; -x,y+99,-z"));
}

// A SUBL site that fails its analysis (an atom that no operator makes from
// the first, an image that is no atom of the site) ends the run with the
// error of the site; the error used to name the site alone, and names the
// file and the SUBL line now (here the second SUBL line, line 7).
TEST_F(Reader, FailedSublatticeNamesItsLine) {
    const std::string head = "TITLE t\nSPGR P 4/m m m\nKVEC 0.5 0.5 0 M\nDRAVI AXI\nSUBL Ok 1\nPOS  0 0 0\n";
    const std::string rows[][2] = {
        {"SUBL Fe 2\nPOS  0 0 0\nPOS  0.5 0.5 0\n",
         " => job.krl, line 7: Site 2: some atoms of the sublattice are not produced by the operators from its first atom"},
        {"SUBL Fe 2\nPOS  0.1 0.2 0.3\nPOS  0.1 0.2 0.3\n",
         " => job.krl, line 7: Site 2: some atoms of the sublattice are not produced by the operators from its first atom"},
        {"SUBL Fe 1\nPOS  0.1 0.2 0.3\n",
         " => job.krl, line 7: Site 2 (SUBL Fe) is not closed under the operators: give every atom of its orbit in the "
         "SUBL lines, or an ATOM line instead"},
    };
    for (const auto& r : rows) {
        const outcome o = run_program(head + r[0], [] {});
        EXPECT_EQ(o.status, 1) << r[0];
        EXPECT_TRUE(o.console_has(r[1])) << r[0] << "\n" << (o.console.size() > 1 ? o.console[o.console.size() - 2] : "");
        EXPECT_TRUE(o.console_has(" => The program has finished with errors!")) << r[0];
    }
}

// Numbers typed as fractions (1/2), which the free-form reader takes as the
// end of the line, used to be refused as numbers missing; the refusal says
// how they are written. A line of numbers that cannot be read for another
// reason keeps its message alone.
TEST_F(Reader, FractionsTypedForNumbersAreNamedInTheRefusal) {
    const std::string hint = ": the numbers are written as decimals (0.5 for 1/2, 0.3333 for 1/3), not as fractions";
    const std::string k_bad = "job.krl, line 2: the three components of k cannot be read";
    const std::string atom_bad = "job.krl, line 3: an ATOM line needs a code, a second word and three coordinates";
    const std::string subl_bad = "job.krl, line 4: the position of atom 1 of 1 of the SUBL site cannot be read";
    const std::string rows[][3] = {
        // input, the message, whether the hint follows it ("y")
        {"SPGR P 4/m m m\nKVEC 1/2 0 0 X\n", k_bad, "y"},
        {"SPGR P 4/m m m\nKVEC 0 0 1/2 Z\n", k_bad, "y"},
        {"SPGR P 4/m m m\nKVEC 0.5 zero 0 X\n", k_bad, ""},
        {"SPGR P 4/m m m\nKVEC 0 0 0 GM\nATOM Fe Fe 1/3 2/3 0\n", atom_bad, "y"},
        {"SPGR P 4/m m m\nKVEC 0 0 0 GM\nATOM Fe Fe 0.5 0.5\n", atom_bad, ""},
        {"SPGR P 4/m m m\nKVEC 0 0 0 GM\nSUBL Fe 1\nPOS  0 0 1/2\n", subl_bad, "y"},
        {"SPGR P 4/m m m\nKVEC 0 0 0 GM\nSUBL Fe 1\nPOS  0 0\n", subl_bad, ""},
        // The database request reads the KVEC line before the run.
        {"SPGR P 4/m m m\nKVEC 1/2 0 0 X\nFULL_GROUP_IR\n", k_bad, "y"},
        // A phase of 1/2 would be read as 1, a full turn: G2 as G1.
        {"SPGR P 4\nKVEC 0.5 0 0 X\nLITTLE_GROUP 2 2 1 -1\nSYMM_K( 1): x,y,z\nIR(G1): 1\nIR(G2): 1\nIR(G2): 0\n"
         "SYMM_K( 2): -x,-y,z\nIR(G1): 1\nIR(G2): 1\nIR(G2): 1/2\n",
         "job.krl, line 11: a matrix line needs 1 values", "y"},
    };
    for (const auto& r : rows) {
        const outcome o = run_program(r[0]);
        EXPECT_EQ(o.status, 1) << r[0];
        EXPECT_TRUE(o.console_has(r[1] + (r[2].empty() ? "" : hint))) << r[0] << "\n"
                                                                      << (o.console.empty() ? "" : o.console.back());
        EXPECT_EQ(o.console_has(hint), !r[2].empty()) << r[0];
    }
}

// A Hall symbol after the word HALL, as the space-group line of a control
// file of quelmark gives it, was refused as a Hermann-Mauguin symbol that
// is none ("... nor read as a Hall symbol: IBRAVL is Equal Zero"); the
// word is passed over and the symbol after it builds the group, the same
// as the bare Hall symbol and the Hermann-Mauguin symbol do.
TEST_F(Reader, AHallSymbolAfterTheWordHallBuildsTheGroup) {
    const std::string rest = "KVEC 0.5 0 0 X\nDRAVI AXI\nATOM Mn Mn 0.25 0.1 0.3\n";
    const outcome reference = run_program("SPGR P 1 21/c 1\n" + rest);
    ASSERT_EQ(reference.status, 0);
    for (const std::string spgr : {"SPGR HALL -P 2ybc\n", "SPGR hall -P 2ybc\n", "SPGR -P 2ybc\n"}) {
        const outcome o = run_program(spgr + rest);
        EXPECT_EQ(o.status, 0) << spgr << (o.console.empty() ? "" : o.console.back());
        EXPECT_TRUE(o.listing_has("Hall Symbol: -P 2ybc")) << spgr;
        EXPECT_EQ(o.block.size(), reference.block.size()) << spgr;
    }
}

// A symbol in neither column of the table of settings is read as a Hall
// symbol: a Hermann-Mauguin symbol typed wrong (P -1 2 2) built a group of
// another system, and the run ended normally without a word.  It still
// builds that group, and the console and the listing name the line with the
// Laue class and the order of the group; the symbols of the table, as
// Hermann-Mauguin or as Hall symbols, say nothing.
TEST_F(Reader, SymbolOutsideTheTableOfSettingsIsNamed) {
    const std::string rest = "KVEC 0 0 0 GM\n";
    const std::string warned = "job.krl, line 1: the symbol P -1 2 2 is no Hermann-Mauguin or Hall symbol of the "
                               "table of space-group settings: it is read as a Hall symbol, which gives a group of "
                               "Laue class 2/m and 4 operators";
    const outcome o = run_program("SPGR P -1 2 2\n" + rest);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.console_has(warned)) << (o.console.empty() ? "" : o.console.front());
    EXPECT_TRUE(o.listing_has(warned));
    for (const std::string spgr : {"SPGR P 2 2 2\n", "SPGR P 1 21/c 1\n", "SPGR -P 2ybc\n", "SPGR HALL -P 2ybc\n",
                                   "SPGR F m -3 m\n"}) {
        const outcome t = run_program(spgr + rest);
        EXPECT_EQ(t.status, 0) << spgr;
        EXPECT_FALSE(t.console_has("is no Hermann-Mauguin or Hall symbol")) << spgr;
    }
}

// A "+" in a number of an ATOM line (+0.25, 2.5E+01, as a spreadsheet or
// another program writes them) is no number to the reader of the line, and
// the refusal said only that the line needs three coordinates, which it
// holds; it now says how the number is written.  The KVEC and POS lines,
// read in free form, take the "+" as they did, and a "+" in a remark after
// the numbers adds nothing.
TEST_F(Reader, APlusSignInTheNumbersOfAnAtomLineIsNamedInTheRefusal) {
    const std::string hint = ": a number of an ATOM line is written without a \"+\" (0.25 for +0.25, 2.5E01 for 2.5E+01)";
    const std::string atom_bad = "job.krl, line 3: an ATOM line needs a code, a second word and three coordinates";
    const std::string head = "SPGR P 2 2 2\nKVEC 0 0 0 GM\n";
    const std::string rows[][2] = {
        // input, whether the hint follows the message ("y")
        {head + "ATOM Fe Fe +0.12 0.25 0.33\n", "y"},
        {head + "ATOM Fe Fe 1.2E-01 2.5E+00 0.33\n", "y"},
        {head + "ATOM Fe Fe 0.12 0.25 ! z = +0.33\n", ""},
    };
    for (const auto& r : rows) {
        const outcome o = run_program(r[0]);
        EXPECT_EQ(o.status, 1) << r[0];
        EXPECT_TRUE(o.console_has(atom_bad + (r[1].empty() ? "" : hint))) << r[0] << "\n"
                                                                          << (o.console.empty() ? "" : o.console.back());
        EXPECT_EQ(o.console_has(hint), !r[1].empty()) << r[0];
    }
    for (const std::string& good : {"SPGR P 2 2 2\nKVEC +0.5 0 0.0E+00 X\nATOM Fe Fe 0.12 0.25 0.33\n",
                                    "SPGR P 2 2 2\nKVEC 0 0 0 GM\nSUBL Fe 1\nPOS  +0.0 0.0 5.0E-01\n"}) {
        const outcome o = run_program(good);
        EXPECT_EQ(o.status, 0) << good << "\n" << (o.console.empty() ? "" : o.console.back());
    }
}

// A number after the three components of k (a fourth component, or a
// component typed twice) was passed over: "KVEC 0.5 0 0 0.25 X" ran at
// k = (0.5, 0, 0) and ended normally; it is refused at its line, by the
// reader of the run and by that of a database request alike. The label,
// the last word, is no number to refuse, whatever it is.
TEST_F(Reader, NumberAfterTheThreeComponentsOfKIsRefused) {
    const std::string after = " after the three components of k: k has three components, and the label of its point "
                              "(the last two characters of the line) follows them";
    const std::string rows[][2] = {
        // input, the number named ("" for a run that goes on)
        {"SPGR P 4/m m m\nKVEC 0.5 0 0 0.25 X\n", "0.25"},
        {"SPGR P 4/m m m\nKVEC 0.5,0,0,1 X\n", "1"},
        {"SPGR P 4/m m m\nKVEC 0.5 0 0 0.25\n", "0.25"},
        {"SPGR P 4/m m m\nKVEC 0.5 0 0 1e-3 X ! a remark 7\n", "1e-3"},
        {"SPGR P 4/m m m\nKVEC 0.5 0 0 0.25 X\nFULL_GROUP_IR\n", "0.25"},
        {"SPGR P 4/m m m\nKVEC 0.5 0 0 X\n", ""},
        {"SPGR P 4/m m m\nKVEC 0.5 0 0 X ! 0.25 in the remark\n", ""},
        {"SPGR P 4/m m m\nKVEC 0.5 0 0\n", ""},
        {"SPGR P 4/m m m\nKVEC 0.5 0 0 K1\n", ""},
    };
    for (const auto& r : rows) {
        const outcome o = run_program(r[0], [] {});
        if (r[1].empty()) {
            EXPECT_EQ(o.status, 0) << r[0] << "\n" << (o.console.empty() ? "" : o.console.back());
            EXPECT_FALSE(o.console_has(after)) << r[0];
            continue;
        }
        EXPECT_EQ(o.status, 1) << r[0];
        EXPECT_TRUE(o.console_has(" => job.krl, line 2: the KVEC line gives the number " + r[1] + after))
            << r[0] << "\n" << (o.console.empty() ? "" : o.console.back());
    }
}

// Generators whose group the representations cannot be computed for (here
// a translation of a/2 in the closure, which k = (1/2, 0, 0) does not fit)
// stopped in the computation with its own lines alone, naming neither the
// file nor a line; the stop now names the KVEC line, on the console and in
// the listing.
TEST_F(Reader, StopInTheRepresentationsNamesTheKvecLine) {
    const outcome o = run_program("TITLE t\nGEN  -x+1/4,-y,z; -x,y,-z\nKVEC 0.5 0 0 X\nATOM Fe Fe 0.1 0.2 0.3\n");
    EXPECT_EQ(o.status, 1);
    const std::string where = " => job.krl, line 3: the representations of the group of k cannot be computed for this "
                              "k and the space group of the SPGR or GEN line";
    EXPECT_TRUE(o.console_has(where)) << (o.console.empty() ? "" : o.console.back());
    EXPECT_TRUE(o.console_has(" => The irreducible representations of the little group cannot be formed"));
    EXPECT_TRUE(o.listing_has(where));
}

// A SUBL line that counts more atoms than POS lines follow it took the next
// keyword line as a position (KVEC 0.5 0 0 X as an atom at 0.5 0 0) and
// read it again as what it is; the keyword line is refused as a position.
TEST_F(Reader, KeywordLineTakenForAPositionIsRefused) {
    const std::string rows[][2] = {
        {"SPGR P 2 2 2\nDRAVI AXI\nSUBL Fe 2\nPOS  0.1 0.2 0.3\nKVEC 0.5 0 0 X\n",
         " => job.krl, line 5: the KVEC line stands where the SUBL line of line 3 needs the position of atom 2 of 2: "
         "give as many POS lines as the SUBL line counts"},
        {"SPGR P -1\nKVEC 0 0 0 GM\nSUBL Fe 2\nPOS  0.1 0.2 0.3\nATOM O  O 0.9 0.8 0.7\n",
         " => job.krl, line 5: the ATOM line stands where the SUBL line of line 3 needs the position of atom 2 of 2"},
        {"SPGR P -1\nKVEC 0 0 0 GM\nSUBL Fe 1\nsubl Co 1\nPOS  0.1 0.2 0.3\n",
         " => job.krl, line 4: the SUBL line stands where the SUBL line of line 3 needs the position of atom 1 of 1"},
    };
    for (const auto& r : rows) {
        const outcome o = run_program(r[0], [] {});
        EXPECT_EQ(o.status, 1) << r[0];
        EXPECT_TRUE(o.console_has(r[1])) << r[0] << "\n" << (o.console.empty() ? "" : o.console.back());
    }
    // POS lines of any first word are positions.
    const outcome o = run_program("SPGR P -1\nKVEC 0 0 0 GM\nSUBL Fe 2\nPOS  0.1 0.2 0.3\nxyz  0.9 0.8 0.7\n", [] {});
    EXPECT_EQ(o.status, 0);
}

// A line of no keyword is passed over; a misspelt keyword (ATOMS for ATOM)
// used to be passed over without a word, and the run ended "normally"
// without the site. Its line is warned about, naming the keyword it is
// near; the lines of text that are no keyword at all, the lines of a
// block and the positions of a SUBL site stay silent.
TEST_F(Reader, MisspeltKeywordIsWarnedAbout) {
    const std::string at = " => Warning! job.krl, line ";
    const std::string rows[][2] = {
        {"ATOMS Fe Fe 0.1 0.2 0.3", "the keyword ATOMS is none of the input's: the line is passed over (ATOM is a keyword)"},
        {"KVEK 0 0 0 GM", "the keyword KVEK is none of the input's: the line is passed over (KVEC is a keyword)"},
        {"DRAVII AXI", "the keyword DRAVII is none of the input's: the line is passed over (DRAVI is a keyword)"},
        {"short", "the keyword SHORT is none of the input's: the line is passed over (SHORT_OUTPUT is a keyword)"},
        {"GENERATORS -x,-y,z", "the keyword GENERATORS is none of the input's: the line is passed over (GEN is a keyword)"},
    };
    for (const auto& r : rows) {
        const outcome o = run_program(p222 + r[0] + "\nATOM Fe Fe 0.1 0.2 0.3\n");
        EXPECT_EQ(o.status, 0) << r[0];
        EXPECT_TRUE(o.console_has(at + "4: " + r[1])) << r[0] << "\n" << (o.console.empty() ? "" : o.console.front());
        EXPECT_TRUE(o.listing_has(at + "4: " + r[1])) << r[0];
    }
    // Text, a block and positions: no warning.
    const std::string quiet = "TITLE t\nSPGR P 4\nKVEC 0.5 0 0 X\nDRAVI AXI\nHello, a note\n Irrep#    1: GM1\n"
                              "****\nLITTLE_GROUP 2 2 1 1\nSYMM_K( 1): x,y,z\nIR(G1): 1\nIR(G2): 1\n"
                              "SYMM_K( 2): -x,-y,z\nIR(G1): 1\nIR(G2): -1\nSUBL Fe 2\nPOS  0.1 0.2 0.3\nPOS  -0.1 -0.2 0.3\n";
    const outcome o = run_program(quiet);
    EXPECT_EQ(o.status, 0);
    EXPECT_FALSE(o.console_has("Warning!")) << (o.console.empty() ? "" : o.console.front());
}

// A line of text is passed over without a word when its first word is a
// word of text two edits away from a short keyword (From for ATOM, Spin for
// SPGR, Open for GEN, Full named as SUBL); a misspelt keyword is warned
// about, naming the keyword it is near: one edit or two neighbours swapped
// on a short keyword, two edits on a long one, a keyword it begins with or
// that begins with it.
TEST_F(Reader, WordsOfTextAreNoMisspeltKeywords) {
    const std::string at = " => Warning! job.krl, line 4: the keyword ";
    const std::string rows[][2] = {
        // the line, the keyword named ("" for no warning)
        {"From ICSD 12345", ""},
        {"Spin structure of iron", ""},
        {"Open question", ""},
        {"Data of 2025", ""},
        {"Kept as given", ""},
        {"Full analysis", "FULL_GROUP_IR"},
        {"SGPR P 2 2 2", "SPGR"},
        {"ATMO Fe Fe 0.1 0.2 0.3", "ATOM"},
        {"TITEL t", "TITLE"},
        {"KVEK 0 0 0 GM", "KVEC"},
        {"SHORT_OUPUT", "SHORT_OUTPUT"},
        {"LITLE_GROUP 2 2 1 1", "LITTLE_GROUP"},
    };
    for (const auto& r : rows) {
        const outcome o = run_program(p222 + r[0] + "\nATOM Fe Fe 0.1 0.2 0.3\n");
        EXPECT_EQ(o.status, 0) << r[0];
        if (r[1].empty()) {
            EXPECT_FALSE(o.console_has("Warning!")) << r[0] << "\n" << (o.console.empty() ? "" : o.console.front());
            EXPECT_FALSE(o.listing_has("Warning!")) << r[0];
        } else {
            EXPECT_TRUE(o.console_has(at)) << r[0];
            EXPECT_TRUE(o.console_has(": the line is passed over (" + r[1] + " is a keyword)")) << r[0];
        }
    }
}

// The labels of the lines of a block and of the positions of a SUBL site
// are free: "Gen1:" and "Sub1:" of a block, "Sub1" or "Atm1" in the four
// columns before a position, are no misspelt keywords, and the run reads
// them without a warning (its listing as before).
TEST_F(Reader, LabelsOfBlockAndPositionLinesAreNoMisspeltKeywords) {
    const std::string site = "SUBL Fe 4\n";
    const std::string rows[] = {
        "TITLE t\nSPGR P 4\nKVEC 0.5 0 0 X\nLITTLE_GROUP 2 2 1 1\nGen1: x,y,z\nSub1: 1\nSub2: 1\nGen2: -x,-y,z\n"
        "Atom1: 1\nTitle2: -1\nATOM Fe Fe 0.1 0.2 0.3\n",
        "TITLE t\nSPGR P 4\nKVEC 0.5 0 0 X\nLITTLE_GROUP 2 2 1 -1\nKvec1: x,y,z\nDrav: 1\nSpin: 1\nSpin: 0\n"
        "Kvec2: -x,-y,z\nDrav: 1\nSpin: 1\nSpin: 0.5\nATOM Fe Fe 0.1 0.2 0.3\n",
        p222 + site + "Sub1 0.1 0.2 0.3\nSub2 -0.1 -0.2 0.3\nSub3 -0.1 0.2 -0.3\nSub4 0.1 -0.2 -0.3\n",
        p222 + site + "Atm1 0.1 0.2 0.3\nSPIN -0.1 -0.2 0.3\nGENS -0.1 0.2 -0.3\nTIT  0.1 -0.2 -0.3\n",
    };
    for (const auto& input : rows) {
        const outcome o = run_program(input);
        EXPECT_EQ(o.status, 0) << input;
        EXPECT_FALSE(o.console_has("Warning!")) << input << "\n" << (o.console.empty() ? "" : o.console.front());
        EXPECT_FALSE(o.listing_has("Warning!")) << input;
    }
    // The same word on a line of its own is still warned about.
    const outcome o = run_program(p222 + "Sub1 0.1 0.2 0.3\nATOM Fe Fe 0.1 0.2 0.3\n");
    EXPECT_TRUE(o.console_has(" => Warning! job.krl, line 4: the keyword SUB1 is none of the input's"));
}

// A remark after the numbers of a KVEC, POS or matrix line is not read, and
// a fraction in it (" ! z = 1/2") refuses nothing: the run is that of the
// line without its remark.
TEST_F(Reader, FractionInARemarkAfterTheNumbersRefusesNothing) {
    const std::string site = "SUBL Fe 4\nPOS  0.1 0.2 0.3%\nPOS  -0.1 -0.2 0.3\nPOS  -0.1 0.2 -0.3\nPOS  0.1 -0.2 -0.3\n";
    const std::string block = "LITTLE_GROUP 2 2 1 -1\nSYMM_K( 1): x,y,z\nIR(G1): 1\nIR(G2): 1\nIR(G2): 0\n"
                              "SYMM_K( 2): -x,-y,z\nIR(G1): 1\nIR(G2): 1\nIR(G2): 0.5%\nATOM Fe Fe 0.1 0.2 0.3\n";
    const std::string rows[] = {
        "TITLE t\nSPGR P 2 2 2\nKVEC 0 0 0 GM\n" + site,
        "TITLE t\nSPGR P 4\nKVEC 0.5 0 0 X\n" + block,
        "TITLE t\nSPGR P 4/m m m\nKVEC 0.5 0 0%\nATOM Fe Fe 0 0 0\n",
    };
    for (const std::string& input : rows) {
        auto with = [&](const std::string& remark) {
            std::string text = input;
            text.replace(text.find('%'), 1, remark);
            return text;
        };
        const outcome plain = run_program(with(""));
        const outcome remarked = run_program(with(" ! 1/2"));
        EXPECT_EQ(plain.status, 0) << input;
        EXPECT_EQ(remarked.status, 0) << input << "\n" << (remarked.console.empty() ? "" : remarked.console.back());
        // (the label of k is the end of the KVEC line before its remark:
        // the remark changes nothing, the label included)
        EXPECT_EQ(remarked.block, plain.block) << input;
    }
}

// A code longer than 5 characters was cut without a word, so that the sites
// Fe1234 and Fe1235 named their atoms alike (Fe123_1); the cut is warned
// about, naming the line, and the run goes on as before.
TEST_F(Reader, CodeLongerThanFiveCharactersIsWarnedAbout) {
    const outcome o = run_program(p222 + "ATOM Fe1234 Fe 0.1 0.2 0.3\nSUBL Fe1235 1\nPOS  0.1 0.2 0.3\nATOM Fe12 Fe 0.3 0.2 0.1\n");
    EXPECT_EQ(o.status, 0);
    for (const auto& [line, code] : {std::pair{4, "Fe1234"}, std::pair{5, "Fe1235"}})
        EXPECT_TRUE(o.console_has(" => Warning! job.krl, line " + std::to_string(line) + ": the code " + code +
                                  " of the site has more than 5 characters: its atoms are named after Fe123"))
            << code;
    EXPECT_FALSE(o.console_has("the code Fe12 "));
}

// A run with more sites than the tables hold stops; its console used to say
// only "too many atoms given", and the line of the first site beyond the
// limit stood in the listing alone. The console names it too, once.
TEST_F(Reader, SiteBeyondTheTablesIsNamedOnTheConsole) {
    std::string input = "SPGR P 1\nKVEC 0 0 0 GM\n";
    for (int s = 1; s <= 252; ++s) input += "ATOM A" + std::to_string(s) + " A 0.1 0.2 0.3\n";
    const outcome o = run_program(input);
    EXPECT_EQ(o.status, 1);
    const std::string at = " => job.krl, line 253: the site beyond the limit of 250 sites";
    int on_console = 0;
    for (const auto& l : o.console) on_console += l == at;
    EXPECT_EQ(on_console, 1);
    EXPECT_TRUE(o.console_has(" => Calculation of basis functions omitted ... too many atoms given! "));
    EXPECT_TRUE(o.listing_has(at));
}

// ---- the file code and the input file ---------------------------------------------------------------

TEST_F(Reader, FileCodeCutsTheExtensionOfTheFileNameOnly) {
    struct row {
        const char* given;
        const char* code;
        const char* filinp;
    };
    const std::string long_folder = "a_folder_whose_name_is_long_enough.to_pass_forty_characters/and_more";
    const row rows[] = {{"abc.txt", "abc", "abc.txt"},
                        {"../run1/abc.krl", "../run1/abc", "../run1/abc.krl"},
                        {"sub.dir/abc", "sub.dir/abc", "sub.dir/abc.smb"},
                        {"sub.dir/abc.smb", "sub.dir/abc", "sub.dir/abc.smb"},
                        {"abc ! the comment", "abc", "abc.smb"},
                        {"  abc  ", "abc", "abc.smb"}};
    for (const auto& r : rows) {
        const auto names = mod_dravik::input_names(r.given);
        EXPECT_EQ(names.code, r.code) << r.given;
        EXPECT_EQ(names.filinp, r.filinp) << r.given;
    }
    const auto long_names = mod_dravik::input_names(long_folder + "/job.krl");
    EXPECT_EQ(long_names.code, long_folder + "/job");
    EXPECT_EQ(long_names.filinp, long_folder + "/job.krl");
}

TEST_F(Reader, CodeReadsKrlBeforeSmb) {
    write("abc.krl", p222);
    write("abc.smb", "SPGR P 4\nKVEC 0 0 0 GM\n");
    write("def.smb", "SPGR P 4\nKVEC 0 0 0 GM\n");
    const outcome krl = run([] { return mod_dravik::dravik("abc"); }, "abc");
    EXPECT_EQ(krl.status, 0);
    EXPECT_TRUE(krl.listing_has(" => Symbol of the space group: P 2 2 2"));
    const outcome smb = run([] { return mod_dravik::dravik("def"); }, "def");
    EXPECT_EQ(smb.status, 0);
    EXPECT_TRUE(smb.listing_has(" => Symbol of the space group: P 4"));
}

// A run reads one input file: the arguments after the first are said not to
// be used, after the banner (they were dropped without a word); without them
// nothing is said.
TEST_F(Reader, ArgumentsAfterTheFirstAreSaidNotToBeUsed) {
    write("abc.krl", p222);
    const std::string said = " => Warning: the arguments after the first are not used (a run reads one input file): "
                             "abc2.krl more";
    const outcome o = run([] { return mod_dravik::dravik("abc", " abc2.krl more"); }, "abc");
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.console_has(said));
    const outcome alone = run([] { return mod_dravik::dravik("abc", ""); }, "abc");
    EXPECT_EQ(alone.status, 0);
    for (const std::string& l : alone.console) EXPECT_EQ(l.find("are not used"), std::string::npos) << l;
}

// A path longer than the forty characters of the old code field is kept
// whole: the listing lands beside the input file under its name.
TEST_F(Reader, LongPathIsKeptWhole) {
    const std::string folder = "a_folder_whose_name_is_long_enough.to_pass_forty_characters";
    std::filesystem::create_directories(dir / folder);
    write(folder + "/job.krl", p222);
    const outcome o = run([&] { return mod_dravik::dravik(folder + "/job.krl"); }, folder + "/job");
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.listing_has(" => Title: P222 test"));
    EXPECT_EQ(o.block.front(), "   " + std::string(32, '-'));
}

TEST_F(Reader, MissingInputFileStopsWithoutOutputFiles) {
    const outcome o = run([] { return mod_dravik::dravik("none"); }, "none");
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.console_has("  => Error opening the input file of code: none"));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.dvk"));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.qm"));
}

// A request for the database of physically irreducible representations
// when the installation has no database: the run stops before anything is
// written, with the message naming the file and QUELMARK, and the input file
// is left as it was. A keyword line with its numbers is no request.
TEST_F(Reader, DatabaseRequestStopsAndLeavesTheInputAlone) {
    std::filesystem::create_directories(dir / "inst");
    const krsl_test::scoped_environment q("QUELMARK", (dir / "inst").string());
    for (const char* key : {"FULL_GROUP_IR", "EXTENDED_LITTLE_GROUP", "full_group_ir   "}) {
        const std::string input = p222 + key + "\nATOM Fe Fe 0 0 0\n";
        const outcome o = run_program(input);
        EXPECT_EQ(o.status, 1) << key;
        EXPECT_TRUE(o.console_has(" => The database of physically irreducible representations: the database cannot be "
                                  "opened: " + (dir / "inst").string() + "/Databases/PIR_data.txt"))
            << key;
        EXPECT_EQ(krsl_test::slurp(dir / "job.krl"), input) << key;
        EXPECT_FALSE(std::filesystem::exists(dir / "job.dvk")) << key;
    }
    // A block of the whole group gives each of its rotations: P 1 has one.
    const std::string p1 = "SPGR P 1\nKVEC 0 0 0 GM\n";
    const outcome given = run_program(p1 + "FULL_GROUP_IR 1 1 1\nSYMM_K( 1): x,y,z\nIR(A): 1\n");
    EXPECT_EQ(given.status, 0);
    EXPECT_TRUE(given.listing_has(" => The full representations of the space group are read from the input file "));
    EXPECT_TRUE(given.listing_has(" => Number of full physically irreducible representations of G:    1"));
    EXPECT_TRUE(given.listing_has(
        "    Normally they have been read from the Physically Irreducible Representations database: PIR_data.txt"));
    const outcome extended = run_program(p1 + "EXTENDED_LITTLE_GROUP 1 1 1\nSYMM_K( 1): x,y,z\nIR(A): 1\n");
    EXPECT_EQ(extended.status, 0);
    EXPECT_TRUE(extended.listing_has(
        " => The representations of the extended little group, G_(k,-k) are read from the input file "));
    EXPECT_TRUE(extended.listing_has(" => Number of elements of G_(k,-k):    1"));
    EXPECT_TRUE(extended.listing_has(" => Number of physically irreducible representations of G_(k,-k):    1"));
    EXPECT_TRUE(extended.listing_has(
        "    Normally they have been read from the Physically Irreducible Representations database: PIR_data.txt"));
}

// ---- the explanatory text of a site --------------------------------------------------------------------

TEST_F(Reader, ExplanationEndsWithTheRelationOfMomentsAndFourierCoefficients) {
    struct row {
        float k1, k2, k3;
        bool bz;
        int ipol;
        std::vector<std::string> lines;
    };
    const row rows[] = {
        {0, 0, 0, true, 0,
         {"       In the present case k = ( 0.00000, 0.00000, 0.00000) is equivalent to -k and all Sk(j) should be real",
          "       The magnetic moments are equal to the Fourier coefficients Sk(j):  m(L,j) = Sk(j) for all L  ",
          "                                 m(L,j) = Sum{k}{ Sk(j) exp[-2pi.i.k.R(L)] }"}},
        {0.5f, 0, 0.5f, true, 1,
         {"       Up to a sign, the magnetic moments are identified to the Fourier coefficients Sk(j):  "
          "m(L,j) = Sk(j)(-1)^{1 L1 + 0 L2 + 1 L3 }",
          "                                 d(L,j) = Sum{k}{ Sk(j) exp[-2pi.i.k.R(L)] }",
          "       The displacement vectors should be calculated from the Fourier coefficients using the general formula: "}},
        {-0.5f, 0, 0.5f, true, 0,
         {"       Up to a sign, the magnetic moments are identified to the Fourier coefficients Sk(j):  "
          "m(L,j) = Sk(j)(-1)^{1 L1 + 0 L2 + 1 L3 }"}},
        {0.25f, 0, 0, false, 0,
         {"       We consider only the propagation vector pair (k,-k) with k = ( 0.25000, 0.00000, 0.00000)",
          "       The index 'j' labels the sublatices (j=1,2,...na) of the current site: Fe_1 Fe_2 "}},
        // A component of -10 or less (KVEC reads up to -99) was written as
        // asterisks by F8.5; it keeps its eight columns with fewer decimals.
        {-12.5f, 0, 0.5f, true, 0,
         {"       In the present case k = (-12.5000, 0.00000, 0.50000) is equivalent to -k and all Sk(j) should be real"}},
        {-60.5f, 30.25f, 0, false, 0,
         {"       We consider only the propagation vector pair (k,-k) with k = (-60.5000,30.25000, 0.00000)"}},
    };
    for (const auto& r : rows) {
        const outcome o = run(
            [&] {
                namespace sv = symmetry_var;
                krsl_text_records::open_unit(mod_dravik::listing_unit, "job.dvk", "replace");
                sv::vk = krsl_math_3d::vec3_sp{r.k1, r.k2, r.k3};
                sv::bz = r.bz;
                sv::ipol = r.ipol;
                sv::mult(1) = 2;
                sv::atom(1, 1) = "Fe_1";
                sv::atom(2, 1) = "Fe_2";
                mod_dravik::write_site_explanation(1);
                return 0;
            },
            "job", nullptr);
        ASSERT_EQ(o.status, 0);
        for (const auto& l : r.lines) EXPECT_TRUE(o.listing_has(l)) << l;
    }
}

} // namespace
