// krsl_crystallographic_symmetry: the symbols of symmetry elements (against
// cctbx's description of the operators of the 230 standard settings), the
// generators named by a Hermann-Mauguin symbol, lattice letters of centring
// vectors, Laue-class and point-group numbers, and the Hall symbols derived
// from generators.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "strings/KRSL_String_Utilities.h"
#include "library/test_crystallographic_symmetry_groups.h"

namespace {

namespace symm = krsl_crystallographic_symmetry;
namespace tr = krsl_text_records;
using symm::vec3_sp;

std::string symbol_of(const std::string& op_text) {
    std::string s(80, ' ');
    symm::symmetry_symbol_xyz(op_text, s);
    return tr::trim(s);
}

// The numbers of a vector text "(0,0,1/2)" or "0,0,1/2".
vec3_sp vector_of(std::string text) {
    if (!text.empty() && text.front() == '(') text = text.substr(1, text.size() - 2);
    vec3_sp v{0.0f, 0.0f, 0.0f};
    std::stringstream ss(text);
    std::string part;
    for (long i = 1; i <= 3 && std::getline(ss, part, ','); ++i) krsl_string_utilities::read_fract(part, v(i));
    return v;
}

// ---- symbols of symmetry elements -------------------------------------------------------------

TEST(ElementSymbols, WorkedExamples) {
    const krsl_test::keep_symmetry_state keep;
    const struct {
        const char* op;
        const char* symbol;
    } cases[] = {
        {"x,y,z", "1"},
        {"x+1/2,y+1/2,z", "t (1/2,1/2,0)"},
        {"-x,-y,-z", "-1 0,0,0"},
        {"-x+1/2,-y+1/2,-z+1/2", "-1 1/4,1/4,1/4"},
        {"-x,-y,z", "2 0,0,z"},
        {"-x,-y,z+1/2", "2 (0,0,1/2) 0,0,z"},
        {"-x,y+1/2,-z+1/2", "2 (0,1/2,0) 0,y,1/4"},
        {"z,x,y", "3+ x,x,x"},
        {"y,z,x", "3- x,x,x"},
        {"-y,x,z", "4+ 0,0,z"},
        {"x-y,x,z+1/6", "6+ (0,0,1/6) 0,0,z"},
        {"x,y,-z", "m x,y,0"},
        {"x,-y,z+1/2", "c x,0,z"},
        {"x+1/2,y+1/2,-z+1/2", "n (1/2,1/2,0) x,y,1/4"},
        {"-x+1/4,y+1/4,z+1/4", "d (0,1/4,1/4) 1/8,y,z"},
        // The letter does not depend on the direction of the glide vector,
        // and a d glide of an F cell may glide by 3/4 along two axes.
        {"-x+1/4,y+3/4,z+3/4", "d (0,3/4,3/4) 1/8,y,z"},
        {"x-1/4,y-1/4,-z", "d (-1/4,-1/4,0) x,y,0"},
        {"y+1,x+1/2,z+3/4", "d (3/4,3/4,3/4) x,x-1/4,z"},
        {"x-1/2,-y,z", "a x,0,z"},
        {"x,-y,z-1/2", "c x,0,z"},
        {"x-1/2,y-1/2,-z", "n (-1/2,-1/2,0) x,y,0"},
        {"z,y+1/2,x+1/2", "g (1/4,1/2,1/4) x,y,x+1/4"},
        {"y,-x,-z", "-4+ 0,0,z; 0,0,0"},
        {"-y,x,-z", "-4- 0,0,z; 0,0,0"},
        {"-z,-x,-y", "-3+ x,x,x; 0,0,0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(symbol_of(c.op), c.symbol) << c.op;
        EXPECT_FALSE(symm::err_symm) << c.op;
    }
    // The record form and the rotation form give the same.
    symm::mat3_i r;
    vec3_sp t;
    symm::read_xsym("-y,x-y,z+1/3", 1, r, &t);
    std::string a(80, ' '), b(80, ' ');
    symm::symmetry_symbol_str(r, t, a);
    symm::symmetry_symbol_op(symm::sym_oper_type{r, t}, b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(tr::trim(a), "3+ (0,0,1/3) 0,0,z");
    // A coefficient of 1/2 doubles every coefficient of the coordinate text.
    std::string text(40, ' ');
    symm::get_string_resolv(vec3_sp{0.0f, 0.25f, 0.0f}, vec3_sp{0.5f, 1.0f, 0.0f}, symm::vec3_i{1, 1, 0}, text);
    EXPECT_EQ(tr::trim(text), "x,2x+1/4,0");
}

struct cctbx_op {
    std::string text;
    int type = 0, sense = 0;
    vec3_sp axis, intrinsic, point;
};

// The letter of a glide vector by the definitions of the International
// Tables (Vol. A, section 2.1.2): a, b, c half an axis; n half a face or
// body diagonal; d a quarter of one, modulo lattice translations in the
// plane (the d glides of F and I cells have components 3/4); g any other.
char ita_glide_letter(const vec3_sp& g) {
    auto near = [](float a, float b) { return std::fabs(a - b) < 1.0e-4f; };
    int halves = 0, zeros = 0, quarters = 0, whole = 0;
    for (long i = 1; i <= 3; ++i) {
        if (near(g(i), 0.0f)) ++zeros;
        if (near(std::fabs(g(i)), 0.5f)) ++halves;
        const float q = 4.0f * g(i);
        const float odd = std::fabs(q - 2.0f * std::round(q / 2.0f));  // q modulo 2 into [0, 1]
        if (near(odd, 1.0f)) ++quarters;
        else if (near(q / 4.0f, std::round(q / 4.0f))) ++whole;
    }
    if (zeros == 3) return 'm';
    if (halves == 1 && zeros == 2) return near(g(1), 0.0f) ? (near(g(2), 0.0f) ? 'c' : 'b') : 'a';
    if (halves >= 2 && halves + zeros == 3) return 'n';
    if (quarters >= 2 && quarters + whole == 3) return 'd';
    return 'g';
}

// The affine set W p + t of a location text ("x,-x+1/2,1/4"), and whether a
// point lies in it: the rank of [W | x - t] is that of W.
struct location {
    symm::mat3_i w;
    vec3_sp t;
};

location location_of(const std::string& text) {
    location l;
    symm::read_xsym(text, 1, l.w, &l.t, false);
    return l;
}

int dimension(const location& l) {
    std::vector<std::vector<double>> m(3, std::vector<double>(3));
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) m[i - 1][j - 1] = l.w(i, j);
    return krsl_test::rank_of(m);
}

bool contains(const location& l, const vec3_sp& x) {
    std::vector<std::vector<double>> m(3, std::vector<double>(4));
    for (long i = 1; i <= 3; ++i) {
        for (long j = 1; j <= 3; ++j) m[i - 1][j - 1] = l.w(i, j);
        m[i - 1][3] = x(i) - l.t(i);
    }
    return krsl_test::rank_of(m) == dimension(l);
}

// The directions of the set are fixed by the rotation (R W = W).
bool fixed_by(const location& l, const symm::mat3_i& r) { return krsl_math_3d::matmul(r, l.w) == l.w; }

// Every operator of the 230 groups in their standard settings: the kind of
// element, the sense of the rotation about cctbx's axis direction, the screw
// or glide component with the letter of its kind, and the location of the
// element through cctbx's point of it.
TEST(ElementSymbols, EveryOperatorOfTheStandardSettings) {
    const krsl_test::keep_symmetry_state keep;
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/crystallographic_symmetry/element_symbols_cctbx.txt");
    ASSERT_TRUE(in.good()) << "missing fixture element_symbols_cctbx.txt";
    std::string line;
    int compared = 0;
    while (std::getline(in, line)) {
        if (line.rfind("op ", 0) != 0) continue;
        std::vector<std::string> f;
        std::stringstream ss(line.substr(3));
        std::string x;
        while (std::getline(ss, x, '|')) f.push_back(x);
        ASSERT_EQ(f.size(), 6u) << line;
        cctbx_op e;
        e.text = f[0];
        e.type = std::stoi(f[1]);
        e.sense = std::stoi(f[2]);
        std::istringstream axis(f[3]), w(f[4]), p(f[5]);
        for (long i = 1; i <= 3; ++i) axis >> e.axis(i);
        for (long i = 1; i <= 3; ++i) {
            w >> e.intrinsic(i);
            e.intrinsic(i) /= 24.0f;
            p >> e.point(i);
            e.point(i) /= 24.0f;
        }
        symm::mat3_i rot;
        vec3_sp tr;
        symm::read_xsym(e.text, 1, rot, &tr);

        const std::string sym = symbol_of(e.text);
        const std::vector<std::string> words = krsl_test::words(sym);
        ASSERT_FALSE(words.empty()) << e.text;
        const std::string& kind = words[0];
        const std::string where = e.text + " -> " + sym;
        // The screw, glide or translation vector printed, zero when none.
        vec3_sp printed{0.0f, 0.0f, 0.0f};
        for (const std::string& word : words)
            if (word.front() == '(') printed = vector_of(word);
        const int n = std::abs(e.type);
        if (e.type == 1) {
            const bool none = e.intrinsic == vec3_sp{0.0f, 0.0f, 0.0f};
            EXPECT_EQ(kind, none ? "1" : "t") << where;
        } else if (e.type == -1) {
            EXPECT_EQ(kind, "-1") << where;
            ASSERT_EQ(words.size(), 2u) << where;
            EXPECT_EQ(vector_of(words[1]), e.point) << where;
        } else if (e.type == -2) {
            ASSERT_EQ(kind.size(), 1u) << where;
            EXPECT_EQ(kind[0], ita_glide_letter(e.intrinsic)) << where;
            // The letters a, b, c and m carry their vectors in themselves.
            if (kind == "m" || kind == "a" || kind == "b" || kind == "c") printed = e.intrinsic;
            const location plane = location_of(words.back());
            EXPECT_EQ(dimension(plane), 2) << where;
            EXPECT_TRUE(fixed_by(plane, rot)) << where;
            EXPECT_TRUE(contains(plane, e.point)) << where;
        } else {
            const std::string order = std::to_string(e.type);
            ASSERT_EQ(kind.substr(0, order.size()), order) << where;
            if (n > 2) {
                // The sense about the direction of the printed axis: its
                // text at the free parameter 1 less at 0.
                ASSERT_EQ(kind.size(), order.size() + 1) << where;
                const std::string axis_text = e.type > 0 ? words.back() : words[words.size() - 2].substr(0, words[words.size() - 2].size() - 1);
                symm::mat3_i wm;
                vec3_sp wt;
                symm::read_xsym(axis_text, 1, wm, &wt, false);
                const symm::vec3_i d = krsl_math_3d::matvec(wm, symm::vec3_i{1, 1, 1});
                const float along = static_cast<float>(d(1)) * e.axis(1) + static_cast<float>(d(2)) * e.axis(2) +
                                    static_cast<float>(d(3)) * e.axis(3);
                ASSERT_NE(along, 0.0f) << where;
                const int sense = (kind.back() == '+' ? 1 : -1) * (along > 0.0f ? 1 : -1);
                EXPECT_EQ(sense, e.sense) << where;
            }
            // The axis: a line along cctbx's direction through its point; a
            // rotoinversion's inversion point is cctbx's point itself.
            const std::string axis_text = e.type > 0 ? words.back() : words[words.size() - 2].substr(0, words[words.size() - 2].size() - 1);
            const location line_set = location_of(axis_text);
            EXPECT_EQ(dimension(line_set), 1) << where;
            const symm::vec3_i d = krsl_math_3d::matvec(line_set.w, symm::vec3_i{1, 1, 1});
            const symm::vec3_i c = krsl_math_3d::cross_product_in(d, symm::vec3_i{static_cast<int>(e.axis(1)), static_cast<int>(e.axis(2)),
                                                                                     static_cast<int>(e.axis(3))});
            EXPECT_EQ(c, (symm::vec3_i{0, 0, 0})) << where;
            EXPECT_TRUE(contains(line_set, e.point)) << where;
            if (e.type < 0) {
                EXPECT_EQ(vector_of(words.back()), e.point) << where;
            }
        }
        for (long i = 1; i <= 3; ++i) EXPECT_NEAR(printed(i), e.intrinsic(i), 1.0e-5f) << where << " component " << i;
        ++compared;
    }
    EXPECT_EQ(compared, 4425);
}

// ---- generators named by the symbol -----------------------------------------------------------------

symm::space_group_type group(const std::string& symbol) { return krsl_test::built(symbol); }

struct generators {
    int n = 0;
    std::vector<std::string> texts = std::vector<std::string>(6, std::string(50, ' '));
    std::vector<int> ops = std::vector<int>(6, -1);
};

generators generators_of(const symm::space_group_type& g) {
    generators r;
    symm::get_generators_from_spgsymbol(g, r.texts, r.ops, r.n);
    return r;
}

TEST(SymbolGenerators, PiecesOfTheSymbol) {
    const krsl_test::keep_symmetry_state keep;
    {
        const symm::space_group_type g = group("P 21/c");
        const generators r = generators_of(g);
        ASSERT_EQ(r.n, 2);
        // The first two-fold operator and the first c glide of the list.
        EXPECT_EQ(tr::trim(r.texts[0]), "-x,y+1/2,-z+1/2");
        EXPECT_EQ(r.ops[0], 2);
        EXPECT_EQ(symbol_of(tr::trim(r.texts[1])).substr(0, 2), "c ");
        EXPECT_EQ(r.ops[2], 0);
    }
    {
        const generators r = generators_of(group("P 1"));
        EXPECT_EQ(r.n, 0);
        EXPECT_EQ(r.ops[0], 0);
        EXPECT_EQ(tr::trim(r.texts[0]), "");
    }
    {
        const generators r = generators_of(group("P -1"));
        ASSERT_EQ(r.n, 1);
        EXPECT_EQ(tr::trim(r.texts[0]), "-x,-y,-z");
    }
    const struct {
        const char* symbol;
        std::vector<std::string> kinds;  // the first word of each generator's symbol, as matched
    } cases[] = {
        {"F d -3 m", {"d", "-3", "m"}},
        {"I 41/a m d", {"4", "a", "m", "d"}},
        {"P 3 1 2", {"3", "2"}},
        {"P n n n:1", {"n", "n", "n"}},
        {"P 63/m m c", {"6", "m", "m", "c"}},
    };
    for (const auto& c : cases) {
        const generators r = generators_of(group(c.symbol));
        ASSERT_EQ(r.n, static_cast<int>(c.kinds.size())) << c.symbol;
        for (std::size_t k = 0; k < c.kinds.size(); ++k) {
            EXPECT_GE(r.ops[k], 2) << c.symbol;
            const std::string word = krsl_test::words(symbol_of(tr::trim(r.texts[k])))[0];
            EXPECT_NE(word.find(c.kinds[k]), std::string::npos) << c.symbol << " piece " << k << ": " << word;
        }
    }
}

// The generators of the symbol, with the centring translations, give the
// group back, for the standard settings but those where an element of the
// named kind along another direction comes first in the operator list (the
// pieces are matched by kind alone, whatever their directions).
TEST(SymbolGenerators, GenerateTheGroupOfTheStandardSettings) {
    const krsl_test::keep_symmetry_state keep;
    const std::vector<std::string> other_directions = {"I b c a", "P m -3 m", "P n -3 n", "F m -3 m", "I m -3 m"};
    std::vector<std::string> not_generated;
    for (int n = 1; n <= 230; ++n) {
        const symm::space_group_type g = group(std::to_string(n));
        const generators r = generators_of(g);
        std::vector<std::string> gen;
        for (long l = 2; l <= g.num_lat; ++l) {
            std::string t(50, ' ');
            symm::get_symsymbi(symm::mat3_i{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                               vec3_sp{g.lattice_vectors(1, l), g.lattice_vectors(2, l), g.lattice_vectors(3, l)}, t);
            gen.push_back(tr::trim(t));
        }
        for (int k = 0; k < r.n; ++k) {
            ASSERT_GE(r.ops[static_cast<std::size_t>(k)], 1) << g.hm_symbol.trimmed();
            gen.push_back(tr::trim(r.texts[static_cast<std::size_t>(k)]));
        }
        if (gen.empty()) gen.push_back("x,y,z");
        symm::space_group_type h;
        symm::set_spacegroup("", h, gen, static_cast<int>(gen.size()), "GEN");
        ASSERT_FALSE(symm::err_symm) << g.hm_symbol.trimmed() << ": " << symm::err_symm_mess.trimmed();
        // Always a subgroup with the lattice of the group.
        const auto sub = krsl_test::cosets(h, "generated"), all = krsl_test::cosets(g, "group");
        for (const auto& [rot, t] : sub) {
            const auto it = all.find(rot);
            ASSERT_NE(it, all.end()) << g.hm_symbol.trimmed();
            EXPECT_EQ(it->second, t) << g.hm_symbol.trimmed();
        }
        if (sub != all) not_generated.push_back(g.hm_symbol.trimmed());
    }
    EXPECT_EQ(not_generated, other_directions);
}

TEST(LatticeType, LettersOfCentringVectors) {
    const krsl_test::keep_symmetry_state keep;
    const struct {
        std::vector<vec3_sp> vectors;
        const char* letter;
    } cases[] = {
        {{{0.5f, 0.5f, 0.5f}}, "I"},
        {{{2.0f / 3, 1.0f / 3, 1.0f / 3}, {1.0f / 3, 2.0f / 3, 2.0f / 3}}, "R"},
        {{{2.0f / 3, 1.0f / 3, 1.0f / 3}}, "R"},
        {{{0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.5f}}, "F"},
        {{{0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.5f}, {0.5f, 0.5f, 0.0f}}, "F"},
        {{{0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.5f}, {0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.5f}}, "Z"},
        {{}, "P"},
        {{{0.5f, 0.5f, 0.49f}}, "I"},
        {{{0.25f, 0.25f, 0.25f}}, "Z"},
        {{{0.0f, 0.0f, 0.0f}}, "Z"},
        {{{0.0f, -0.5f, 0.5f}}, "Z"},
        {{{0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.5f}}, "I"},
        {{{0.5f, 0.5f, 0.0f}, {2.0f / 3, 1.0f / 3, 1.0f / 3}}, "R"},
    };
    for (const auto& c : cases) {
        tr::array2<float> v("vectors", 1, 3, 1, 4, 0.0f);
        for (std::size_t k = 0; k < c.vectors.size(); ++k)
            for (long i = 1; i <= 3; ++i) v(i, static_cast<long>(k + 1)) = c.vectors[k](i);
        std::string letter(3, '?');
        symm::get_lattice_type(static_cast<int>(c.vectors.size()), v, letter);
        EXPECT_EQ(letter, std::string(c.letter) + "  ") << c.vectors.size();
    }
}

TEST(ClassNumbers, LaueClassesAndPointGroups) {
    const struct {
        const char* text;
        int laue, pg;
    } cases[] = {
        {"m3", 13, 36},    {"m-3", 13, 36},       {"m3m", 14, 39},  {"m-3m", 14, 39},  {"   mmm", 3, 10},
        {"MMM", 0, 0},     {"-3m", 0, 23},        {"-3m1", 9, 23},  {"-3 R", 6, 0},    {"-3R", 0, 0},
        {"4/mmm xy", 0, 18}, {"", 0, 0},           {"2mm", 0, 9},    {"m2m", 0, 8},     {"mm2", 0, 7},
        {"-4m2", 0, 17},   {"-42m", 0, 16},       {"-1", 1, 2},     {"6/mmm", 12, 34},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(symm::get_laue_num(c.text), c.laue) << "'" << c.text << "'";
        EXPECT_EQ(symm::get_pointgroup_num(c.text), c.pg) << "'" << c.text << "'";
    }
}

// ---- Hall symbols of groups given by generators ---------------------------------------------------

struct derived {
    std::string hall, hm;
    int number = 0;
    bool error = false;
};

derived derive(const std::vector<std::string>& gen) {
    derived d;
    symm::space_group_type g;
    symm::set_spacegroup("", g, gen, static_cast<int>(gen.size()), "GEN");
    d.error = symm::err_symm;
    std::string h(20, ' ');
    symm::get_hallsymb_from_gener(g, h);
    d.hall = h;
    while (!d.hall.empty() && d.hall.back() == ' ') d.hall.pop_back();
    d.hm = g.hm_symbol.trimmed();
    d.number = g.numspg;
    return d;
}

TEST(HallSymbolFromGenerators, WorkedExamples) {
    const krsl_test::keep_symmetry_state keep;
    const struct {
        std::vector<std::string> gen;
        const char* hall;  // as written into the text, with the leading blank
        int number;
    } cases[] = {
        {{"x,y,z"}, " P 1", 1},
        {{"-x,-y,-z"}, "-P 1", 2},
        {{"-x,-y,z", "x,-y,-z"}, " P 2 2", 16},
        {{"x,-y,-z", "-x,-y,z"}, " P 2 2", 16},
        {{"-x+1/2,-y,z+1/2", "x+1/2,-y+1/2,-z"}, " P 2ac 2ab", 19},
        {{"-x,-y,z", "x,-y,-z", "-x+1/2,-y+1/2,-z+1/2"}, " P 2 2 -1n", 48},
        {{"-y,x-y,z+1/3"}, " P 31", 144},
        {{"-y,x-y,z+2/3"}, " P 32", 145},
        {{"x-y,x,z+1/2"}, " P 6c", 173},
        {{"x-y,x,z", "-y,-x,-z", "y,x,-z"}, " P 6 2", 177},
        {{"-y,x-y,z", "-y,-x,-z"}, " P 3 2", 149},
        {{"-y,x,z", "x,-y,-z", "-x,-y,-z"}, "-P 4 2", 123},
        {{"y,-x,-z", "-x,y,z"}, " P -4 -2", 115},
        {{"y,-x,-z", "x,-y,-z"}, " P -4 2", 111},
        {{"-x+1/3,-y,z"}, " P 2", 0},
    };
    for (const auto& c : cases) {
        const derived d = derive(c.gen);
        EXPECT_FALSE(d.error) << c.gen[0];
        EXPECT_EQ(d.hall, c.hall) << c.gen[0];
        EXPECT_EQ(d.number, c.number) << c.gen[0];
    }
    // Rhombohedral axes with their three face-diagonal two-fold axes:
    // identified by their operators.
    for (const char* s : {"R 3 2:R", "R 3 m:R", "R 3 c:R", "R -3 m:R", "R -3 c:R"}) {
        symm::space_group_type g;
        symm::set_spacegroup(s, g);
        std::vector<std::string> ops;
        for (long k = 1; k <= g.multiplicity; ++k) ops.push_back(g.op_symbols(k).trimmed());
        const derived d = derive(ops);
        EXPECT_EQ(d.hm, krsl_string_utilities::u_case(s)) << s;
        EXPECT_EQ(krsl_text_records::trim(krsl_text_records::adjustl(d.hall)), g.hall_symbol.trimmed()) << s;
    }
}

TEST(HallSymbolFromGenerators, RecordOfAnUntabulatedGroupKeepsItsFields) {
    const krsl_test::keep_symmetry_state keep;
    symm::space_group_type g;
    symm::set_spacegroup("", g, std::vector<std::string>{"-x+1/3,-y,z"}, 1, "GEN");
    g.numspg = 7;
    g.hall_symbol = "kept";
    std::string h(16, ' ');
    symm::get_hallsymb_from_gener(g, h);
    EXPECT_EQ(g.hm_symbol.trimmed(), "Unknown");
    EXPECT_EQ(g.setting_type.trimmed(), "Non-standard Setting");
    EXPECT_EQ(g.numspg, 7);
    EXPECT_EQ(g.hall_symbol.trimmed(), "kept");
}

} // namespace
