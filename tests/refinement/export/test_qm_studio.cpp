// The viewer file of a phase: the texts read from the control file (view
// and background keywords, colour names with their blank padding, the BOX
// and MULTCELL slices of the cell text, chemical symbols), the choice of
// file and writing mode (file names, "magph" followed by the phase number),
// the moment part of operators, and whole files of small phases in every
// writing mode (nuclear, own magnetic file, magnetic block appended to an
// earlier phase's file, the joint file of a mode phase with its shifts),
// each card re-read by a small parser of the card vocabulary.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "export/QM_Util_Out_Studio.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "refinement/mode_support.h"
#include "refinement/structure_factor_support.h"
#include "refinement/export/card_words.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;
namespace uo = qm_util_out;

// The cards of a viewer file re-read: each begins with a known keyword and
// carries the numbers its layout gives.
std::string studio_card_fault(const std::string& card) {
    const std::vector<std::string> w = card_words(card);
    if (w.empty()) return {};
    const std::string& k = w[0];
    if (k[0] == '!') return {};
    auto numbers = [&](std::size_t from, std::size_t n) { return card_numbers(w, from, n); };
    static const std::set<std::string> plain = {"{", "}", "SPACEG", "BOX", "VIEW", "SVIEW", "ROTAX", "ROTXYZ",
                                                "BKG", "BOND", "CONN", "POLY", "LATTICE", "SYMM", "MSYM", "GENR"};
    if (k == "CELL") return numbers(1, 6) ? "" : "CELL needs six numbers";
    if (k == "K") return w.size() == 4 && numbers(1, 3) ? "" : "K needs three numbers";
    if (k == "ATOM") return numbers(3, 3) ? "" : "ATOM needs label, symbol, x, y, z";
    if (k == "MATOM")
        return numbers(3, 3) && w.size() >= 9 && w[6] == "SCALE" && w[8] == "GROUP" ? "" : "MATOM layout";
    if (k == "SKP") return numbers(1, 9) ? "" : "SKP needs two indices and seven numbers";
    if (plain.count(k)) return w.size() >= (k == "{" || k == "}" ? 1u : 2u) ? "" : k + " without its text";
    return "unknown keyword " + k;
}

class Studio : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qi::filenam = "abc";
        uo::studio_mode_shifts = true;
        for (int p = 1; p <= qp::NPHT; ++p) {
            qp::phsnm(p) = "";
            qp::cel_info(p) = "";
            qp::nlines_text(p) = 0;
            qp::nvk(p) = 0;
            qp::genk(p) = " ";
            qp::icet(p) = 1;
            qp::jhelix(p) = 0;
            qp::n_vector_modes(p) = 0;
            for (int s = 0; s <= qp::N_EQ; ++s) qp::inv_temp(p, s) = 1;
        }
    }
    // Phase p in the group of the symbol, cell a, b, c and right angles.
    static void phase(int p, const char* symbol, const char* name, float a, float b, float c) {
        krsl_crystallographic_symmetry::set_spacegroup(symbol, qp::spgr(p));
        krsl_crystal_metrics::set_crystal_cell({a, b, c}, {90, 90, 90}, qp::cellp(p));
        qp::symb(p) = symbol;
        qp::phsnm(p) = name;
        const float cell[6] = {a, b, c, 90, 90, 90};
        for (int k = 1; k <= 6; ++k) qp::savec(p, k, 1) = cell[k - 1];
        qp::icet(p) = qp::spgr(p).centred == 2 ? 2 : 1;
    }
    static void atom(int g, const char* label, const char* type, std::array<float, 3> x, const char* info = "",
                     int nt = 0) {
        for (int s = 1; s <= qp::NAT_P; ++s) qp::xl(g, s) = 0.0f;
        for (int c = 1; c <= 3; ++c) qp::xl(g, c) = x[static_cast<std::size_t>(c - 1)];
        qp::atext(g) = label;
        qp::ntyp(g) = type;
        qp::atm_info(g) = info;
        qp::n_t(g) = nt;
        qp::ikv(g) = 0;
        qp::imagr(g) = 1;
    }
    // Phase 1, one atom, whose file receives the magnetic block of phase 2.
    static void nuclear_magph2() {
        phase(1, "P m m m", "nuclear magph2", 4, 5, 6);
        qp::natom(1) = 1;
        atom(1, "Ti1", "TI", {0.5f, 0.5f, 0.5f});
    }
    // The file written by the writer for phase p in mode m (its own file).
    std::vector<std::string> written(int p, int before, int mode) {
        const std::string name = uo::studio_file_name(p);
        EXPECT_EQ(ktr::open_unit(130 + p, name, "replace"), 0);
        uo::quelmark_studio(p, before, 130 + p, mode);
        ktr::close_unit(130 + p);
        return file_lines(name);
    }
    static void check_cards(const std::vector<std::string>& lines) {
        for (const std::string& l : lines) EXPECT_EQ(studio_card_fault(l), "") << l;
    }
    static std::string all(const std::vector<std::string>& lines) {
        std::string s;
        for (const std::string& l : lines) s += l + "\n";
        return s;
    }
};

// ---- texts of the control file ----------------------------------------------------------------

struct name_case {
    const char* name;
    const char* view;       // the view card, "" when none
    const char* background; // the background card, "" when none
};

// The view and background keywords of a phase name, with their case rules.
TEST_F(Studio, ViewAndBackgroundCardsOfThePhaseName) {
    const name_case cases[] = {
        {"Fe3O4", "", ""},
        {"Fe3O4 BKG DARKGREEN", "", "BKG  0.00 0.39 0.00 1.00"},
        {"Fe3O4 bkg green", "", "BKG  0.00 1.00 0.00 1.00"},
        {"Fe3O4 BKG 0.5 0.5 0.5", "", "BKG  0.5 0.5 0.5"},
        {"Fe3O4 BKG RED 0.5", "", "BKG  RED 0.5"},
        {"Fe3O4 VIEW 0 0 1 bkg red", "VIEW 0 0 1 bkg red", ""},
        {"Fe3O4 rotax 1 0 0 SVIEW 0 1 0 BKG white", "SVIEW 0 1 0", "BKG  white"},
        {"Fe3O4 VIEW 0 0 1 ROTXYZ 10 20 30 BKG SEAGREEN", "ROTXYZ 10 20 30", "BKG  0.18 0.54 0.34 1.00"},
    };
    phase(1, "P m m m", "", 4, 5, 6);
    for (const name_case& c : cases) {
        qp::phsnm(1) = c.name;
        const std::vector<std::string> f = written(1, 0, 0);
        ASSERT_GE(f.size(), 5u) << c.name;
        // Header, title, SPACEG, CELL, BOX, then the view and background cards.
        std::vector<std::string> rest(f.begin() + 5, f.end());
        std::vector<std::string> want;
        if (*c.view) want.push_back(c.view);
        if (*c.background) want.push_back(c.background);
        EXPECT_EQ(rest, want) << c.name << "\n" << all(f);
        check_cards(f);
    }
}

// A view keyword near column 132 of the name: its text runs on past that
// column (the name holds 164 characters), with the background after it.
TEST_F(Studio, ViewTextRunsOnPastColumn132OfTheName) {
    phase(1, "P m m m", "", 4, 5, 6);
    const std::string lead = "Fe3O4" + std::string(114, ' ');
    struct long_case {
        std::string name;
        std::vector<std::string> cards;
    };
    const long_case cases[] = {
        {lead + "VIEW 0 0 1 ROTATE 45", {"VIEW 0 0 1 ROTATE 45"}},
        {lead + "VIEW 0 0 1 BKG DARKGREEN", {"VIEW 0 0 1", "BKG  0.00 0.39 0.00 1.00"}},
    };
    for (const long_case& c : cases) {
        ASSERT_EQ(ktr::index(c.name, "VIEW"), 120);
        qp::phsnm(1) = c.name;
        const std::vector<std::string> f = written(1, 0, 0);
        ASSERT_GE(f.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(f.begin() + 5, f.end()), c.cards) << all(f);
        check_cards(f);
    }
}

struct cell_case {
    const char* info;
    const char* cell_tail; // what follows the six cell values, trailing blanks removed
    const char* box;
};

TEST_F(Studio, BoxAndMultcellSlicesOfTheCellText) {
    const cell_case cases[] = {
        {"# BOX 0 1 0 1 0 1 MULTCELL 2 2 2", "", "BOX 0 1 0 1 0 1"},
        {"", "   DISPLAY MULTIPLE", "BOX   -0.15  1.15   -0.15  1.15    -0.15  1.15"},
        {"# DISPLAY MULTCELL 2 2 1", "   DISPLAY", "BOX   -0.15  1.15   -0.15  1.15    -0.15  1.15"},
        {"# UNITCELL box -0.1 1.1 -0.1 1.1 0 1", "   UNITCELL", "box -0.1 1.1 -0.1 1.1 0 1"},
        {"#SHOW", "  SHOW", "BOX   -0.15  1.15   -0.15  1.15    -0.15  1.15"},
    };
    phase(1, "P m m m", "cells", 4, 5, 6);
    const std::string values = "CELL     4.000000    5.000000    6.000000  90.0000  90.0000  90.0000";
    for (const cell_case& c : cases) {
        qp::cel_info(1) = c.info;
        const std::vector<std::string> f = written(1, 0, 0);
        ASSERT_GE(f.size(), 5u);
        EXPECT_EQ(f[3], values + c.cell_tail) << c.info;
        EXPECT_EQ(f[4], c.box) << c.info;
    }
}

// Colour names are searched with their blanks to 9 characters, the
// compound names first; SKYBLUE is left out of the search of 19 names.
TEST_F(Studio, ColourNamesWithTheirBlankPadding) {
    struct colour_case {
        const char* text;
        int last, index;
    };
    const colour_case cases[] = {
        {"COLOR DARKGREEN", 20, 11}, {"COLOR SEAGREEN ", 20, 12}, {"COLOR GREEN", 20, 5},
        {"COLOR DEEPPINK", 20, 16},  {"COLOR PINK 1", 20, 0},     {"COLOR RED 0.5", 20, 0},
        {"COLOR RED,", 20, 0},       {"COLOR RED", 20, 4},        {"COLOR RED      X", 20, 4},
        {"COLOR SKYBLUE", 20, 20},   {"COLOR SKYBLUE", 19, 6},    {"COLOR red", 20, 0},
    };
    for (const colour_case& c : cases) EXPECT_EQ(uo::find_colour(c.text, c.last).index, c.index) << c.text;
    EXPECT_EQ(uo::colour_numbers(11), " 0.00 0.39 0.00 1.00");
    EXPECT_EQ(uo::atom_viewer_text("# COLOR RED BOND O1 0 2.2"), " COLOR  1.00 0.00 0.00 1.00");
    EXPECT_EQ(ktr::trim(uo::atom_viewer_text("#BOND Fe O 0 2")), "");
    EXPECT_EQ(ktr::trim(uo::atom_viewer_text("# radius 0.5 CONN Fe O 0 2 POLY Fe")), " radius 0.5");
    EXPECT_EQ(ktr::trim(uo::atom_viewer_text("# radius 0.5 POLY Fe")), " radius 0.5");
    EXPECT_EQ(ktr::trim(uo::atom_viewer_text("# radius 0.5 POLY Fe", false)), " radius 0.5 POLY Fe");
    EXPECT_EQ(ktr::trim(uo::atom_viewer_text("plain text")), "plain text");
    int colour = 0;
    EXPECT_EQ(uo::atom_viewer_text("# color darkgreen here", true, 19, &colour), " color  0.00 0.39 0.00 1.00");
    EXPECT_EQ(colour, 11);
}

TEST_F(Studio, ChemicalSymbolsAndFileNames) {
    struct symbol_case {
        const char* type;
        bool magnetic;
        const char* symbol;
    };
    const symbol_case cases[] = {{"O2-", false, "O   "}, {"FE3+", false, "Fe  "}, {"MFE3", true, "Fe  "},
                                 {"MMN2", true, "Mn  "},  {"TI", false, "Ti  "},  {"o", false, "O   "}};
    for (const symbol_case& c : cases) EXPECT_EQ(uo::chemical_symbol(c.type, c.magnetic), c.symbol) << c.type;
    EXPECT_EQ(uo::studio_file_name(1), "abc1.qst");
    EXPECT_EQ(uo::studio_file_name(10), "abc10.qst");
    EXPECT_EQ(uo::studio_file_name(12), "abc12.qst");
}

// A magnetic phase goes to the file of the first earlier phase whose name
// holds "magph" and its number (one digit and a blank, or two digits).
TEST_F(Studio, MagphChoosesTheFileOfAnEarlierPhase) {
    qp::nphase = 13;
    for (int p = 1; p <= 13; ++p) qp::jbt(p) = 0;
    qp::phsnm(1) = "nuclear magph31";
    qp::phsnm(2) = "nuclear MAGPH3 upper case";
    qp::phsnm(3) = "nuclear magph3";
    qp::phsnm(4) = "nuclear magph12";
    qp::jbt(5) = 1;
    qp::jbt(12) = -1;
    qp::jbt(13) = 5;
    qp::jbt(1) = 1;
    EXPECT_EQ(uo::studio_target(1, true).mode, -1);
    qp::jbt(3) = 0;
    qp::phsnm(1) = "nuclear magph5 and magph13";
    qp::phsnm(3) = "nuclear magph5";
    qp::jbt(1) = 0;
    const uo::studio_target_type t5 = uo::studio_target(5, true);
    EXPECT_EQ(t5.mode, 1);
    EXPECT_EQ(t5.unit, 131);
    EXPECT_FALSE(t5.open_file);
    const uo::studio_target_type t12 = uo::studio_target(12, false);
    EXPECT_EQ(t12.mode, 4);
    EXPECT_EQ(uo::studio_target(13, true).mode, 1);
    // magph12 is not magph1 followed by a blank.
    qp::phsnm(1) = "nuclear magph12";
    qp::jbt(2) = 1;
    qp::phsnm(2) = "";
    EXPECT_EQ(uo::studio_target(2, true).mode, -1);
    // Mode phases: the joint file in the final calculation, a nuclear one in the cycles.
    qp::jbt(6) = -6;
    qp::jbt(7) = 10;
    EXPECT_EQ(uo::studio_target(6, true).mode, -10);
    EXPECT_EQ(uo::studio_target(6, false).mode, 0);
    EXPECT_EQ(uo::studio_target(7, false).mode, -10);
}

TEST_F(Studio, MomentPartOfOperators) {
    struct mag_case {
        krsl_math_3d::mat3_i rot;
        int ti;
        const char* symbol;
    };
    // Element (i, j): the coefficient of coordinate j in image coordinate i.
    auto matrix = [](std::array<int, 9> e) {
        krsl_math_3d::mat3_i m{};
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) m(i, j) = e[static_cast<std::size_t>(3 * (i - 1) + j - 1)];
        return m;
    };
    const krsl_math_3d::mat3_i two_y = matrix({-1, 0, 0, 0, 1, 0, 0, 0, -1});
    const krsl_math_3d::mat3_i inversion = matrix({-1, 0, 0, 0, -1, 0, 0, 0, -1});
    const krsl_math_3d::mat3_i four_z = matrix({0, 1, 0, -1, 0, 0, 0, 0, 1}); // x' = y, y' = -x
    const mag_case cases[] = {{two_y, 1, "-u,v,-w"},     {two_y, -1, "u,-v,w"},  {inversion, 1, "u,v,w"},
                              {inversion, -1, "-u,-v,-w"}, {four_z, 1, "v,-u,w"}};
    for (const mag_case& c : cases) {
        std::string s(20, ' ');
        uo::mag_sym(c.rot, c.ti, s);
        EXPECT_EQ(ktr::trim(s), c.symbol);
    }
}

// ---- whole files --------------------------------------------------------------------------------

TEST_F(Studio, NuclearFileModeZero) {
    phase(1, "P m m m", "TiO VIEW 0 0 1", 4, 5, 6);
    qp::cel_info(1) = "# BOX 0 1 0 1 0 1";
    qp::natom(1) = 2;
    atom(1, "Ti1", "TI", {0.5f, 0.5f, 0.5f}, "# COLOR RED");
    atom(2, "O1", "O2-", {0.5f, 0.5f, 0.0f}, "# BOND Ti O 0 2.2 POLY Ti");
    const std::vector<std::string> f = written(1, 0, 0);
    const std::vector<std::string> want = {
        "!   FILE for Quelmark Studio: generated automatically by Quelmark",
        "!Title: TiO VIEW 0 0 1",
        "SPACEG P m m m",
        "CELL     4.000000    5.000000    6.000000  90.0000  90.0000  90.0000",
        "BOX 0 1 0 1 0 1",
        "VIEW 0 0 1",
        "ATOM Ti1     Ti       0.50000   0.50000   0.50000   COLOR  1.00 0.00 0.00 1.00",
        "ATOM O1      O        0.50000   0.50000   0.00000",
        "BOND Ti O 0 2.2 POLY Ti",
        "POLY Ti",
    };
    EXPECT_EQ(f, want) << all(f);
    check_cards(f);
}

// The file of a phase written again after one of the model's texts or
// values changed (the annealing rewrites it after every sweep), in the
// nuclear and the own magnetic mode: each card follows the model as it now
// stands, as the file of another phase and atom given the same model has
// it (before the change too, after a file of the other mode), and the
// changed file is not the one before.
TEST_F(Studio, FileWrittenAgainFollowsEveryChangeOfTheModel) {
    struct change_case {
        const char* what;
        void (*change)(int phase, int atom);
    };
    const change_case cases[] = {
        {"a coordinate", [](int, int a) { qp::xl(a, 2) = 0.25f; }},
        {"the atom's label", [](int, int a) { qp::atext(a) = "Ti7"; }},
        {"the atom's type", [](int, int a) { qp::ntyp(a) = "O2-"; }},
        {"the atom's text", [](int, int a) { qp::atm_info(a) = "# COLOR BLUE BOND Ti O 0 2.2"; }},
        {"the atom's text left blank", [](int, int a) { qp::atm_info(a) = ""; }},
        {"a cell length", [](int p, int) { qp::savec(p, 2, 1) = 5.5f; }},
        {"a cell angle", [](int p, int) { qp::savec(p, 6, 1) = 120.0f; }},
        {"the group's symbol", [](int p, int) { qp::symb(p) = "I m m m"; }},
        {"the centring", [](int p, int) { qp::icet(p) = 2; }},
        {"the phase's name", [](int p, int) { qp::phsnm(p) = "TiO VIEW 0 0 1 BKG RED"; }},
        {"the cell's text", [](int p, int) { qp::cel_info(p) = "# BOX 0 1 0 1 0 1"; }},
    };
    // Phase p with one atom, a: the state before the change.
    auto model = [](int p, int a, int jbt) {
        phase(p, "P m m m", "TiO", 4, 5, 6);
        qp::jbt(p) = jbt;
        qp::icet(p) = 1;
        qp::cel_info(p) = "";
        qp::natom(p) = 1;
        atom(a, "Ti1", "TI", {0.5f, 0.5f, 0.5f}, "# COLOR RED CONN Ti O 0 2.5");
    };
    for (const int mode : {0, -1}) {
        for (const change_case& c : cases) {
            const int jbt = mode == 0 ? 0 : 1;
            model(1, 1, jbt);
            model(2, 2, jbt);
            if (mode == -1) (void)written(1, 0, 0); // (the nuclear file of the same model first)
            const std::vector<std::string> before = written(1, 0, mode);
            EXPECT_EQ(before, written(2, 1, mode)) << "mode " << mode << ", before " << c.what;
            c.change(1, 1);
            const std::vector<std::string> again = written(1, 0, mode);
            c.change(2, 2);
            const std::vector<std::string> fresh = written(2, 1, mode);
            EXPECT_EQ(again, fresh) << "mode " << mode << ", " << c.what << ":\n" << all(again);
            if (!(mode == 0 && std::string(c.what) == "the centring")) {
                EXPECT_NE(again, before) << "mode " << mode << ", " << c.what;
            }
            // (and written once more unchanged, the same file)
            EXPECT_EQ(written(1, 0, mode), again) << "mode " << mode << ", " << c.what;
        }
    }
}

// The own file of a magnetic phase given by components, with two
// components on one site and an envelope that lasts for the later atoms.
TEST_F(Studio, OwnMagneticFileModeMinusOne) {
    phase(1, "P -1", "FeMag", 5, 5, 5);
    qp::jbt(1) = 1;
    qp::icet(1) = 1; // the centre not at the origin: SPACEG P 1
    qp::nvk(1) = 2;
    for (int c = 1; c <= 3; ++c) {
        qp::pvk(1, 1, c) = c == 1 ? 0.5f : 0.0f;
        qp::pvk(1, 2, c) = c == 3 ? 0.25f : 0.0f;
    }
    qp::nlines_text(1) = 2;
    qp::page_text(1, 1) = "  SYMM  x, y+1/2, z";
    qp::page_text(2, 1) = "MSYM u, v, w, 0.0";
    qp::natom(1) = 3;
    atom(1, "Fe1", "MFE3", {0.0f, 0.0f, 0.0f}, "# ENVELOP 0.9 0.1 0.1", 1);
    qp::xl(1, 6) = 2.0f;
    qp::xl(1, 12) = 0.25f;
    atom(2, "Fe1b", "MFE3", {0.0f, 0.0f, 0.0f}, "# COLOR BLUE", 1);
    qp::ikv(2) = -2;
    qp::xl(2, 8) = 1.5f;
    qp::xl(2, 10) = -0.5f;
    atom(3, "Fe2", "MFE3", {0.5f, 0.0f, 0.0f}, "", 1);
    qp::xl(3, 7) = -1.0f;
    const std::vector<std::string> f = written(1, 0, -1);
    const std::vector<std::string> want = {
        "!   FILE for Quelmark Studio: generated automatically by Quelmark",
        "!Title: FeMag",
        "SPACEG P 1",
        "CELL     5.000000    5.000000    5.000000  90.0000  90.0000  90.0000   DISPLAY MULTIPLE",
        "BOX   -0.15  1.15   -0.15  1.15    -0.15  1.15",
        " ",
        "{",
        "LATTICE P",
        "K     0.50000   0.00000   0.00000",
        "K     0.00000   0.00000   0.25000",
        "SYMM x,y+1/2,z",
        "MSYM u,v,w,0.0",
        "MATOM Fe1     Fe       0.00000   0.00000   0.00000  SCALE 1.0 GROUP ENVELOP 0.9 0.1 0.1",
        "SKP           1  1   2.00000   0.00000   0.00000     0.00000   0.00000   0.00000    0.25000",
        "SKP           2  1   0.00000   0.00000   1.50000     0.00000  -0.50000   0.00000    0.00000   COLOR  0.00 0.00 "
        "1.00 1.00",
        "MATOM Fe2     Fe       0.50000   0.00000   0.00000  SCALE 1.0 GROUP ENVELOP 0.9 0.1 0.1",
        "SKP           1  1   0.00000  -1.00000   0.00000     0.00000   0.00000   0.00000    0.00000",
        "}",
    };
    EXPECT_EQ(f, want) << all(f);
    check_cards(f);
    // genk "Y" halves the count; a negative count writes no K card.
    qp::genk(1) = "Y";
    qp::nvk(1) = 4;
    int k_cards = 0;
    for (const std::string& l : written(1, 0, -1)) k_cards += l.rfind("K  ", 0) == 0;
    EXPECT_EQ(k_cards, 2);
    qp::nvk(1) = -2;
    qp::genk(1) = " ";
    k_cards = 0;
    for (const std::string& l : written(1, 0, -1)) k_cards += l.rfind("K  ", 0) == 0;
    EXPECT_EQ(k_cards, 0);
}

// The magnetic block of phase 2 appended to the file of phase 1, whose
// name holds "magph2"; the centric copies of the text lines.
TEST_F(Studio, MagneticBlockAppendedToAnEarlierFile) {
    qp::nphase = 2;
    nuclear_magph2();
    phase(2, "P m m m", "magnetic", 4, 5, 6);
    qp::jbt(2) = 1;
    qp::icet(2) = 2;
    qp::nlines_text(2) = 2;
    qp::page_text(1, 2) = "SYMM -x+1/2, y, -z";
    qp::page_text(2, 2) = "MSYM -u, v, -w, 0.0";
    qp::natom(2) = 1;
    atom(2, "Mn1", "MMN2", {0.5f, 0.5f, 0.5f}, "# COLOR GREEN POLY Mn", 1);
    qp::xl(2, 8) = 3.0f;
    ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    uo::final_viewer_file(1, 0);
    uo::final_viewer_file(2, 1);
    for (int unit = 131; unit <= 132; ++unit)
        if (ktr::unit_opened(unit)) ktr::close_unit(unit);
    EXPECT_FALSE(std::filesystem::exists(path("abc2.qst")));
    const std::vector<std::string> f = file_lines("abc1.qst");
    const std::vector<std::string> tail = {
        "ATOM Ti1     Ti       0.50000   0.50000   0.50000",
        " ",
        "{",
        "LATTICE P",
        "K     0.00000   0.00000   0.00000",
        "SYMM -x+1/2,y,-z",
        "MSYM -u,v,-w,0.0",
        "SYMM x-1/2,-y,z", // rotation and translation negated
        "MSYM -u,v,-w,0.0",
        "MATOM Mn1     Mn       0.50000   0.50000   0.50000  SCALE 1.0 GROUP",
        "SKP           1  1   0.00000   0.00000   3.00000     0.00000   0.00000   0.00000    0.00000   COLOR  0.00 1.00 "
        "0.00 1.00",
        "}",
    };
    ASSERT_GE(f.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(f.end() - static_cast<long>(tail.size()), f.end()), tail) << all(f);
    check_cards(f);
    // Without the earlier file open the phase gets a file of its own.
    uo::final_viewer_file(2, 1);
    ktr::close_unit(132);
    const std::vector<std::string> own = file_lines("abc2.qst");
    ASSERT_GE(own.size(), 3u);
    EXPECT_EQ(own[2], "SPACEG P m m m");
}

// A viewer file that cannot be created stops the run (the files already
// written are closed by the stop, so nothing is lost).
TEST_F(Studio, AViewerFileThatCannotBeCreatedStopsTheRun) {
    qp::nphase = 1;
    nuclear_magph2();
    qp::jbt(1) = 0;
    std::filesystem::create_directory(path("abc1.qst"));
    catch_messages();
    EXPECT_EXIT(uo::final_viewer_file(1, 0), ::testing::ExitedWithCode(1), "");
    const std::string said = krsl_test::slurp(path("messages.txt"));
    EXPECT_NE(said.find(" => The viewer file abc1.qst cannot be written"), std::string::npos) << said;
}

// The joint file of a phase described by symmetry modes: the atoms shifted
// by their modes, the moments of the mode description, the operators of
// the space group with the moment parts of mag_sym.
TEST_F(Studio, JointFileOfAModePhase) {
    phase(1, "P m m m", "TiMn modes", 4, 5, 6);
    qp::jbt(1) = -6;
    qp::natom(1) = 2;
    atom(1, "Ti1", "TI", {0.5f, 0.5f, 0.5f});
    atom(2, "Mn1", "MMN2", {0.0f, 0.0f, 0.0f}, "", 1);
    set_mode_tables(1, {{1, "Ti1", "GM4-", {0.0f, 0.0f, 0.01f}, 1.0f}, {1, "Ti1", "GM4-", {0.02f, 0.0f, 0.0f}, 0.5f}},
                    1);
    set_amplitude(1, 0, 1, 2.0f);
    qp::size_moment_tables(1);
    qp::mom_ph(3, 1, 1) = 4.0f;
    // (a nuclear file of the phase first: its atom cards take the types'
    // own symbols, where the joint file takes a magnetic atom's from the
    // letters after its first)
    EXPECT_EQ(written(1, 0, 0)[6], "ATOM Mn1     Mm       0.00000   0.00000   0.00000");
    const std::vector<std::string> f = written(1, 0, -10);
    check_cards(f);
    ASSERT_GE(f.size(), 8u);
    EXPECT_EQ(f[1], "!Title: TiMn modes");
    EXPECT_EQ(f[2], "SPACEG P m m m");
    EXPECT_EQ(f[5], "ATOM Ti1     Ti       0.52000   0.50000   0.52000") << all(f);
    EXPECT_EQ(f[6], "ATOM Mn1     Mn       0.00000   0.00000   0.00000");
    const std::vector<std::string> block(f.begin() + 7, f.end());
    ASSERT_GE(block.size(), 6u);
    EXPECT_EQ(block[0], " ");
    EXPECT_EQ(block[1], "!");
    EXPECT_EQ(block[2], " ");
    EXPECT_EQ(block[3], "{");
    EXPECT_EQ(block[4], "LATTICE P");
    std::vector<std::string> pairs;
    for (const std::string& l : block)
        if (l.rfind("SYMM", 0) == 0 || l.rfind("MSYM", 0) == 0) pairs.push_back(l);
    ASSERT_EQ(pairs.size(), 16u) << all(f); // eight operators of P m m m
    EXPECT_EQ(pairs[0], "SYMM x,y,z");
    EXPECT_EQ(pairs[1], "MSYM u,v,w,0.0");
    // The inversion keeps axial vectors.
    for (std::size_t k = 0; k < pairs.size(); k += 2)
        if (pairs[k] == "SYMM -x,-y,-z") { EXPECT_EQ(pairs[k + 1], "MSYM u,v,w,0.0"); }
    EXPECT_EQ(block[block.size() - 3], "MATOM Mn1     Mn       0.00000   0.00000   0.00000  SCALE 1.0 GROUP");
    EXPECT_EQ(block[block.size() - 2],
              "SKP           1  1   0.00000   0.00000   4.00000     0.00000   0.00000   0.00000    0.00000");
    EXPECT_EQ(block.back(), "}");
    // In the final calculation the positions are the restored ones already.
    qp::natom(1) = 2;
    ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    uo::final_viewer_file(1, 0);
    ktr::close_unit(131);
    EXPECT_EQ(file_lines("abc1.qst")[5], "ATOM Ti1     Ti       0.50000   0.50000   0.50000");
    EXPECT_TRUE(uo::studio_mode_shifts);
}

// The moment descriptions converted to components along the axes of a
// cubic cell (a = 4: the conversion is the identity): spherical components
// (modulus, azimuth, polar angle), helices by three angles, and the
// conical spiral with and without the ferromagnetic component card.
TEST_F(Studio, MomentDescriptions) {
    struct moment_case {
        const char* what;
        int jbt, jhelix, irf;
        float v[7]; // xl 6 .. 12
        std::vector<std::string> cards; // the cards after the MATOM card
    };
    const moment_case cases[] = {
        {"spherical, polar angle 90", -1, 0, 1, {2, 0, 90, 0, 0, 0, 0.5f},
         {"SKP           1  1   2.00000   0.00000   0.00000     0.00000   0.00000   0.00000    0.50000"}},
        {"spherical, azimuth 90", -1, 0, 1, {2, 90, 90, 1, 0, 0, 0},
         {"SKP           1  1   0.00000   2.00000   0.00000     0.00000   0.00000   1.00000    0.00000"}},
        {"helix by angles", 1, 2, 1, {2, 3, 90, 0, 0, 0, 0},
         {"SKP           1  1   0.00000   2.00000   0.00000    -3.00000   0.00000   0.00000    0.00000"}},
        {"conical spiral", 5, 0, 1, {2, 30, 0.1f, 0, 0, 0, 0.2f},
         {"SKP           1  1   1.00000   0.00000   0.00000     0.00000   1.00000   0.00000    0.55000"}},
        {"conical spiral with its ferromagnetic part", 5, 0, 0, {2, 30, 0.1f, 0, 0, 0, 0.2f},
         {"SKP           1  1   0.00000   0.00000   1.73205     0.00000   0.00000   0.00000    0.00000",
          "SKP           2  1   1.00000   0.00000   0.00000     0.00000   1.00000   0.00000    0.55000"}},
    };
    for (const moment_case& c : cases) {
        SCOPED_TRACE(c.what);
        phase(1, "P 1", "moments", 4, 4, 4);
        qp::jbt(1) = c.jbt;
        qp::jhelix(1) = c.jhelix;
        qp::irf(1, 1) = c.irf;
        qp::nvk(1) = 1;
        for (int k = 1; k <= 3; ++k) qp::pvk(1, 1, k) = k == 1 ? 0.5f : 0.0f;
        qp::natom(1) = 1;
        atom(1, "Fe1", "MFE3", {0.5f, 0.0f, 0.0f}, "", 1);
        for (int k = 0; k < 7; ++k) qp::xl(1, 6 + k) = c.v[k];
        // Cone axis along c: phi = theta = 0 (xl 9 and 10 of the first atom).
        if (c.jbt == 5) qp::xl(1, 9) = qp::xl(1, 10) = 0.0f;
        const std::vector<std::string> f = written(1, 0, -1);
        check_cards(f);
        std::size_t m = 0;
        while (m < f.size() && f[m].rfind("MATOM", 0) != 0) ++m;
        ASSERT_LT(m, f.size()) << all(f);
        EXPECT_EQ(std::vector<std::string>(f.begin() + static_cast<long>(m) + 1, f.end() - 1), c.cards) << all(f);
        if (c.jbt == 5) {
            int k_cards = 0;
            for (const std::string& l : f) k_cards += l.rfind("K  ", 0) == 0;
            EXPECT_EQ(k_cards, c.irf == 0 ? 2 : 1);
        }
    }
}

// After a cycle (Ls2 5) every phase is written: the magnetic block of
// phase 2 appended to the file of phase 1, a mode phase as a nuclear one
// (no shifts), every unit closed after the last phase.
TEST_F(Studio, CycleFilesOfEveryPhase) {
    qp::nphase = 3;
    nuclear_magph2();
    phase(2, "P 1", "magnetic", 4, 5, 6);
    qp::jbt(2) = 1;
    qp::natom(2) = 1;
    atom(2, "Mn1", "MMN2", {0.0f, 0.0f, 0.0f}, "", 1);
    phase(3, "P 1", "modes", 4, 5, 6);
    qp::jbt(3) = -6;
    qp::natom(3) = 1;
    atom(3, "O1", "O", {0.1f, 0.2f, 0.3f});
    set_mode_tables(3, {{1, "O1", "GM1", {0.1f, 0.0f, 0.0f}, 1.0f}}, 1);
    set_amplitude(3, 0, 1, 1.0f);
    int calls = 0;
    uo::cycle_viewer_files([&](int p, int before, int unit, int mode) {
        ++calls;
        uo::quelmark_studio(p, before, unit, mode);
    });
    EXPECT_EQ(calls, 3);
    for (int unit = 131; unit <= 133; ++unit) EXPECT_FALSE(ktr::unit_opened(unit)) << unit;
    EXPECT_FALSE(std::filesystem::exists(path("abc2.qst")));
    const std::vector<std::string> f1 = file_lines("abc1.qst");
    check_cards(f1);
    EXPECT_EQ(f1.back(), "}");
    EXPECT_NE(std::find(f1.begin(), f1.end(), "MATOM Mn1     Mn       0.00000   0.00000   0.00000  SCALE 1.0 GROUP"),
              f1.end())
        << all(f1);
    const std::vector<std::string> f3 = file_lines("abc3.qst");
    check_cards(f3);
    ASSERT_EQ(f3.size(), 6u) << all(f3);
    EXPECT_EQ(f3[5], "ATOM O1      O        0.10000   0.20000   0.30000");
}

// The joint header of a phase given by generators; a phase of basis
// functions with more functions than coefficients leaves them out and says
// so in the listing.
TEST_F(Studio, GeneratorsAndBasisFunctions) {
    phase(1, "I m m m", "generators", 4, 4, 4);
    qp::jbt(1) = 10;
    qp::isym(1) = -1;
    qp::icet(1) = 2;
    qp::nlines_text(1) = 2;
    qp::page_text(1, 1) = " GENR -x, y, -z";
    qp::page_text(2, 1) = "MSYM -u,v,-w,0.0";
    qp::natom(1) = 0;
    std::vector<std::string> f = written(1, 0, -10);
    ASSERT_GE(f.size(), 5u);
    EXPECT_EQ(f[2], "GENR -x,y,-z");
    EXPECT_EQ(f[3], "GENR -x,-y,-z");
    EXPECT_EQ(f[4], "GENR x+1/2,y+1/2,z+1/2");
    check_cards(f);

    phase(1, "P 1", "basis", 4, 4, 4);
    qp::jbt(1) = 1;
    qp::isym(1) = -2;
    qp::mltg(1) = 1;
    qp::n_bas(1) = 10;
    qp::nmagr(1) = 1;
    qp::natom(1) = 1;
    atom(1, "Fe1", "MFE3", {0.1f, 0.2f, 0.3f}, "", 1);
    for (int j = 1; j <= qp::NBASIS; ++j) {
        qp::icompl(j, 1) = 0;
        for (int c = 1; c <= 3; ++c) qp::basr(c, j, 1, 1) = qp::basi(c, j, 1, 1) = 0.0f;
    }
    qp::basr(1, 1, 1, 1) = 1.0f; // C1 along a
    qp::basi(2, 2, 1, 1) = 1.0f; // C2 i along b, the coefficient imaginary: -C2 along b, real
    qp::icompl(2, 1) = 1;
    qp::basr(3, 10, 1, 1) = 1.0f; // no coefficient: left out
    qp::xl(1, 6) = 2.0f;
    qp::xl(1, 7) = 3.0f;
    ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    f = written(1, 0, -1);
    ktr::close_unit(7);
    check_cards(f);
    ASSERT_GE(f.size(), 3u);
    EXPECT_EQ(f[f.size() - 3], "MATOM Fe1_1            Fe      0.10000  0.20000  0.30000  SCALE 1.0 GROUP") << all(f);
    EXPECT_EQ(f[f.size() - 2],
              "SKP           1  1   2.00000  -3.00000   0.00000     0.00000   0.00000   0.00000    0.00000");
    const std::vector<std::string> out = file_lines("listing.txt");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], " => Viewer file of phase 1: the basis functions 10 to 10 have no coefficient in the atom "
                      "records and are left out");
}

} // namespace
