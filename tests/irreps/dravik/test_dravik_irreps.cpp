// The listing of the group of k: operators in standard form, Seitz symbols,
// the numeric and symbolic tables with their phase symbols, determinants
// and characters; on hand-made representations, and on the representations
// that the core computes for three real cases (exact text, and characters
// against an independent generator of representations).
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <complex>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "math/KRSL_Math_General.h"
#include "irreps/dravik/dravik_support.h"
#include "irreps/irreps_spgrep_fixture.h"

namespace {

namespace kp = karep_proc;
namespace sv = symmetry_var;
namespace ktr = krsl_text_records;
using dravik_test::outcome;

// ---- Seitz symbols --------------------------------------------------------------------------------

TEST(SeitzSymbol, FromTheJonesFaithfulSymbolAndTheKovalevText) {
    // The symbols of the library clear and set its error pair.
    const krsl_test::scoped_value keep(krsl_crystallographic_symmetry::err_symm,
                                       krsl_crystallographic_symmetry::err_symm_mess);
    struct row {
        const char* symbol;
        const char* plain;     // the rotation part from the symbol of the element
        const char* oriented;  // with the Kovalev text of the rotation
        const char* international;
    };
    const row rows[] = {
        {"x,y,z", "{ 1 | 0 0 0}", "{1|000}", "1"},
        {"-x,-y+1/2,z", "{ 2 | 0 p 0}", "{2_00z|0p0}", "2 0,1/4,z"},
        {"-x,-y,-z", "{-1 | 0 0 0}", "{-1|000}", "-1 0,0,0"},
        {"-y,x,z+1/4", "{ 4+| 0 0 s}", "{4+_00z|00s}", "4+ (0,0,1/4) 0,0,z"},
        {"x+3/4,y+1/3,-z+5/6", "{ g | t q v}", "{m_xy0|tqv}", "g (3/4,1/3,0) x,y,5/12"},
        {"x,y,z-1/2", "{ t | 0 0-p}", "{1|00-p}", "t (0,0,-1/2)"},
        {"x+1/5,y,z", "{ t | 0 0 0}", "{1|000}", "t (1/5,0,0)"},
        {"x+1/24,y,z", "{ t | 0 0 0}", "{1|000}", "t (1/24,0,0)"},
    };
    for (const auto& r : rows) {
        ktr::fstring<15> plain, oriented;
        ktr::fstring<40> international;
        mod_dravik::seitz_symb(r.symbol, plain);
        EXPECT_EQ(plain.trimmed(), r.plain) << r.symbol;
        krsl_math_3d::mat3_i rot;
        krsl_math_3d::vec3_sp tr;
        krsl_crystallographic_symmetry::read_xsym(r.symbol, 1, rot, &tr);
        ktr::fstring<80> kov;
        krsl_crystallographic_symmetry::get_symkov(rot, kov);
        mod_dravik::seitz_symb(r.symbol, oriented, kov.view(), international);
        EXPECT_EQ(oriented.trimmed(), r.oriented) << r.symbol << " " << kov.trimmed();
        EXPECT_EQ(international.trimmed(), r.international) << r.symbol;
    }
}

// ---- the listing on hand-made representations ----------------------------------------------------------

class Listing : public dravik_test::dravik_folder_test {
protected:
    // Runs write_irreps in a child on the representations that fill sets up;
    // the child dumps the values the listing leaves on the console:
    //   "t g t1 t2 t3 ph", "e nu g i j phase", "c nu g re im", "d g det".
    outcome listing(const std::function<void()>& fill) const {
        return run(
            [&] {
                ktr::open_unit(mod_dravik::listing_unit, "job.dvk", "replace");
                krsl_math_general::set_epsg_sp(0.002f);
                // (the defaults a run starts from: an earlier run of the
                // process may have read SHORT_OUTPUT or the names of the
                // representations)
                mod_dravik::start_from_defaults();
                fill();
                mod_dravik::write_irreps();
                for (int g = 1; g <= kp::ngk; ++g) {
                    ktr::write_fmt(6, "(a,i0,4f9.5)", "t ", g, kp::t(1, g), kp::t(2, g), kp::t(3, g), kp::ph(g));
                    ktr::write_fmt(6, "(a,i0,i3)", "d ", g, sv::idet(g));
                    for (int nu = 1; nu <= kp::nreps; ++nu) {
                        ktr::write_fmt(6, "(a,2i3,2f9.5)", "c ", nu, g, kp::chr(nu, g), kp::chi(nu, g));
                        for (int i = 1; i <= kp::idim(nu); ++i)
                            for (int j = 1; j <= kp::idim(nu); ++j)
                                ktr::write_fmt(6, "(a,4i3,f9.5)", "e ", nu, g, i, j, kp::repi(i, j, nu, g));
                    }
                }
                return 0;
            },
            "job", nullptr);
    }
};

// n operators of rotations rots (texts) and translations, one representation of dimension 1
// with modulus 1 and the given phases.
void one_dimensional(const std::vector<std::string>& ops, const std::vector<std::vector<float>>& phases,
                     krsl_math_3d::vec3_sp k) {
    sv::vk = k;
    kp::ngk = static_cast<int>(ops.size());
    kp::nreps = static_cast<int>(phases.size());
    for (int g = 1; g <= kp::ngk; ++g) {
        krsl_math_3d::mat3_i rot;
        krsl_math_3d::vec3_sp tr;
        krsl_crystallographic_symmetry::read_xsym(ops[static_cast<std::size_t>(g - 1)], 1, rot, &tr);
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) kp::ir(i, j, g) = rot(i, j);
            kp::t(i, g) = tr(i);
        }
        kp::names(g) = "SYMM_K(" + ktr::format("(i2)", g) + ")";
        for (int nu = 1; nu <= kp::nreps; ++nu) {
            kp::idim(nu) = 1;
            kp::repr(1, 1, nu, g) = 1.0f;
            kp::repi(1, 1, nu, g) = phases[static_cast<std::size_t>(nu - 1)][static_cast<std::size_t>(g - 1)];
        }
    }
}

// A translation (-1/2, 0, 1) becomes (1/2, 0, 0): the lattice translation
// taken off is (1, 0, -1), its phase k.T = kx - kz is added to the phases of
// the matrices, and the characters follow the corrected phases.
TEST_F(Listing, TranslationsInTheCellAndPhasesCorrected) {
    const outcome o = listing([] {
        one_dimensional({"x,y,z", "-x-1/2,-y,z+1"}, {{0.0f, 0.0f}}, {0.5f, 0.0f, 0.25f});
    });
    ASSERT_EQ(o.status, 0);
    EXPECT_TRUE(o.console_has("t 2  0.50000  0.00000  0.00000  0.25000"));
    EXPECT_TRUE(o.console_has("e   1  2  1  1  0.25000"));
    EXPECT_TRUE(o.console_has("c   1  2  0.00000  1.00000"));
    EXPECT_TRUE(o.console_has("d 2  1"));
    EXPECT_TRUE(o.listing_has(" -> SYMM_K( 2):  -x+1/2,-y,z" + std::string(14, ' ') + ":   2 ( 0, 0, z) ->  h4  Int. symbol:"));
    EXPECT_TRUE(o.listing_has("    Phase factor for correcting input data:  0.2500"));
    EXPECT_TRUE(o.listing_has(std::string(22, ' ') + "i "));
}

// The phase k.T of a lattice translation taken off reaches some hundred
// for a k of some tens of cells: -101.5 was written as asterisks by F8.4;
// it keeps its eight columns with fewer decimals, and a phase that F8.4
// holds is written as before.
TEST_F(Listing, PhaseFactorsOfAHundredOrMoreKeepTheirValues) {
    struct row {
        const char* op;
        const char* line;
    };
    const row rows[] = {{"x+1,y+1,z+1", "    Phase factor for correcting input data:-101.500"},
                        {"x-1,y-1,z-1", "    Phase factor for correcting input data:101.5000"},
                        {"x+1,y,z", "    Phase factor for correcting input data: -0.7500"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.op);
        const outcome o = listing([&r] {
            one_dimensional({"x,y,z", r.op}, {{0.0f, 0.0f}}, {0.75f, 2.0f, 98.75f});
        });
        ASSERT_EQ(o.status, 0);
        int found = 0;
        for (const auto& l : o.listing) found += l == r.line ? 1 : 0;
        EXPECT_EQ(found, 1) << r.line;
        EXPECT_FALSE(o.listing_has("data:*"));
    }
}

// The list of phase symbols begins with k: a component of -10 or less was
// written as asterisks by F8.5; it keeps its eight columns with fewer
// decimals, and the others are written as before.
TEST_F(Listing, PropagationVectorOfTheListOfPhasesKeepsItsComponents) {
    const outcome o = listing([] { one_dimensional({"x,y,z"}, {{0.0f}}, {-60.5f, 30.25f, 0.5f}); });
    ASSERT_EQ(o.status, 0);
    EXPECT_TRUE(o.listing_has(" The propagation vector is k=(-60.5000,30.25000, 0.50000)"));
    EXPECT_FALSE(o.listing_has("k=(*"));
}

// Complex phases get symbols in the order met: 1/3 is a, 5/6 (half a turn
// from it) -a, a quarter and three quarters i and -i; real phases are 1 and
// -1 and get none.
TEST_F(Listing, PhaseSymbolsAndTheirList) {
    const outcome o = listing([] {
        one_dimensional({"x,y,z", "x,y,z", "x,y,z", "x,y,z"},
                        {{1.0f / 3, 5.0f / 6, 0.25f, 0.75f}, {0.0f, 0.5f, 0.0f, 0.5f}}, {0.0f, 0.0f, 0.0f});
    });
    ASSERT_EQ(o.status, 0);
    const std::string b24(24, ' ');
    auto field = [](const std::string& s) { return std::string(12 - s.size(), ' ') + s + std::string(12, ' ') + "  "; };
    EXPECT_TRUE(o.listing_has("   IRrep( 1):" + field("a") + field("-a") + field("i") + ktr::trim(field("-i"))));
    EXPECT_TRUE(o.listing_has("   IRrep( 2):" + field("1") + field("-1") + field("1") + ktr::trim(field("-1"))));
    const std::vector<std::string> numeric = {"-0.5000+0.8660i", " 0.5000-0.8660i", " i", "-i"};
    for (const auto& n : numeric) EXPECT_TRUE(o.listing_has(std::string(20, ' ') + " " + n + " ")) << n;
    EXPECT_TRUE(o.listing_has("  Phase factor:  a = exp{2.pi.i. 0.33333} = (-0.50000, 0.86603)     Exponent(fraction 2pi) =  1/3"));
    EXPECT_TRUE(o.listing_has("  Phase factor: -a = exp{2.pi.i. 0.83333} = ( 0.50000,-0.86603)     Exponent(fraction 2pi) =  5/6"));
    EXPECT_TRUE(o.listing_has("  Phase factor:  i = exp{2.pi.i. 0.25000} = ( 0.00000, 1.00000)     Exponent(fraction 2pi) =  1/4"));
    EXPECT_TRUE(o.listing_has("  Phase factor: -i = exp{2.pi.i. 0.75000} = "));
    int entries = 0;
    for (const auto& l : o.listing) entries += l.rfind("  Phase factor: ", 0) == 0;
    EXPECT_EQ(entries, 4);
}

// A phase that is no simple fraction is named through the components of k
// (p / kx, or (p - f) / kx with a simple fraction f); with k = 0 it has no
// fraction text.
TEST_F(Listing, PhaseFractionsThroughTheComponentsOfK) {
    const outcome with_k = listing([] {
        one_dimensional({"x,y,z", "x,y,z"}, {{0.01f, 0.51f}}, {0.02f, 0.0f, 0.0f});
    });
    ASSERT_EQ(with_k.status, 0);
    EXPECT_TRUE(with_k.listing_has("  Phase factor:  a = exp{2.pi.i. 0.01000} = ( 0.99803, 0.06279)     Exponent(fraction 2pi) =  1/2.kx"));
    EXPECT_TRUE(with_k.listing_has("  Phase factor: -a = exp{2.pi.i. 0.51000} = (-0.99803,-0.06279)     Exponent(fraction 2pi) =  1/2.kx+1/2"));
    const outcome no_k = listing([] { one_dimensional({"x,y,z"}, {{0.01f}}, {0.0f, 0.0f, 0.0f}); });
    ASSERT_EQ(no_k.status, 0);
    EXPECT_TRUE(no_k.listing_has("  Phase factor:  a = exp{2.pi.i. 0.01000} = ( 0.99803, 0.06279)  "));
    EXPECT_FALSE(no_k.listing_has("Exponent(fraction 2pi)"));
}

// Beside an integer real part, an imaginary part that is no integer is
// written with its decimals: 0.7071 i is not i.
TEST_F(Listing, NonIntegerImaginaryPartsAreWrittenOut) {
    const outcome o = listing([] {
        one_dimensional({"x,y,z"}, {{0.0f}}, {0.0f, 0.0f, 0.0f});
        kp::idim(1) = 2;
        const float modulus[2][2] = {{0.70711f, 0.70711f}, {1.0f, 1.0f}};
        const float phase[2][2] = {{0.25f, 0.75f}, {0.25f, 0.75f}};
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) {
                kp::repr(i, j, 1, 1) = modulus[i - 1][j - 1];
                kp::repi(i, j, 1, 1) = phase[i - 1][j - 1];
            }
    });
    ASSERT_EQ(o.status, 0);
    EXPECT_TRUE(o.listing_has(std::string(20, ' ') + "  0.7071i  -0.7071i "));
    EXPECT_TRUE(o.listing_has(std::string(20, ' ') + "  i  -i "));
}

// A representation of dimension 6 leaves out the symbolic tables, not the
// determinants and characters.
TEST_F(Listing, DimensionSixSkipsTheSymbolicTables) {
    const outcome o = listing([] {
        one_dimensional({"-x,-y,-z"}, {{0.0f}}, {0.0f, 0.0f, 0.0f});
        kp::idim(1) = 6;
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 6; ++j) {
                kp::repr(i, j, 1, 1) = i == j ? 1.0f : 0.0f;
                kp::repi(i, j, 1, 1) = i == j ? 0.5f : 0.0f;
            }
    });
    ASSERT_EQ(o.status, 0);
    EXPECT_TRUE(o.listing_has("    Writing of Irreps matrices in symbolic form skiped: Dimensions equal or higher than 6"));
    EXPECT_FALSE(o.listing_has("   IRrep( 1):"));
    EXPECT_FALSE(o.listing_has(" List of constants and phase factors defined in the above table"));
    EXPECT_TRUE(o.console_has("c   1  1 -6.00000  0.00000"));
    EXPECT_TRUE(o.console_has("d 1 -1"));
    EXPECT_TRUE(o.listing_has(std::string(20, ' ') + " -1   0   0   0   0   0 "));
}

// ---- three real cases, with the representations computed by the core ------------------------------------

struct real_case {
    const char* fixture;
    const char* input;
};
const real_case real_cases[] = {
    {"group_k_p222.txt", "TITLE P222 test\nSPGR P 2 2 2\nKVEC 0 0 0 GM\n"},
    {"group_k_i41amd.txt", "TITLE i41amd\nSPGR I 41/a m d\nKVEC 0.5 0.5 0 X\n"},
    {"group_k_p63mmc.txt", "TITLE p63mmc\nSPGR P 63/m m c\nKVEC 0.33333 0.33333 0 K\n"},
};

// The section of the listing written for the group of k: from its heading
// to the list of phase factors.
std::vector<std::string> group_k_section(const std::vector<std::string>& listing) {
    std::vector<std::string> s;
    bool on = false;
    for (const auto& l : listing) {
        if (l == " ---------------------------------------------------------- ") on = true;
        if (l == " => Alternative evaluation of the propagation vector group. ") break;
        if (on) s.push_back(l);
    }
    while (!s.empty() && s.back().empty()) s.pop_back();
    return s;
}

class RealCases : public dravik_test::dravik_folder_test {};

TEST_F(RealCases, ListingOfTheGroupOfKAsExactText) {
    for (const auto& c : real_cases) {
        const outcome o = run_program(c.input);
        ASSERT_EQ(o.status, 0) << c.fixture;
        const auto expected =
            dravik_test::lines_of(krsl_test::slurp(std::filesystem::path(KRSL_FIXTURE_DIR) / "dravik" / c.fixture));
        const auto got = group_k_section(o.listing);
        ASSERT_EQ(got.size(), expected.size()) << c.fixture;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << c.fixture << " line " << i + 1;
    }
}

// The characters left for the site analysis against those of an independent
// generator (tests/fixtures/dravik/characters_spgrep.txt): the operators are
// matched by rotation, their translations differ by a lattice translation T
// (k.T is 0 or 1/2 in these cases, so the factor exp(-2 pi i k.T) that it
// carries is the same whatever the sign convention of the phase), and every
// representation has one of the independent ones with the same characters.
struct independent_case {
    std::string symbol;
    std::vector<std::vector<int>> rot;
    std::vector<std::vector<double>> tr;
    std::vector<std::vector<std::complex<double>>> chars;
};

std::vector<independent_case> read_independent() {
    std::ifstream in(std::filesystem::path(KRSL_FIXTURE_DIR) / "dravik" / "characters_spgrep.txt");
    std::vector<independent_case> cases;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string tag;
        w >> tag;
        if (tag == "case") {
            cases.emplace_back();
            const auto bar = line.find('|');
            cases.back().symbol = ktr::trim(line.substr(5, bar - 5));
        } else if (tag == "op") {
            std::vector<int> r(9);
            std::vector<double> t(3);
            for (auto& v : r) w >> v;
            for (auto& v : t) w >> v;
            cases.back().rot.push_back(r);
            cases.back().tr.push_back(t);
        } else if (tag == "irrep") {
            std::vector<std::complex<double>> c;
            double re = 0, im = 0;
            while (w >> re >> im) c.emplace_back(re, im);
            cases.back().chars.push_back(c);
        }
    }
    return cases;
}

TEST_F(RealCases, CharactersAgreeWithAnIndependentGenerator) {
    const auto independent = read_independent();
    ASSERT_EQ(independent.size(), 3u);
    for (std::size_t ci = 0; ci < 3; ++ci) {
        const auto& ref = independent[ci];
        // The child dumps "o g r11..r33 t1 t2 t3" and "c nu g re im".
        const outcome o = run([&] {
            const int st = mod_dravik::dravik("job");
            for (int g = 1; g <= kp::ngk; ++g) {
                std::string l = "o " + std::to_string(g);
                for (int i = 1; i <= 3; ++i)
                    for (int j = 1; j <= 3; ++j) l += " " + std::to_string(kp::ir(i, j, g));
                l += ktr::format("(3f10.6)", kp::t(1, g), kp::t(2, g), kp::t(3, g));
                ktr::write_line(6, l);
                for (int nu = 1; nu <= kp::nreps; ++nu)
                    ktr::write_fmt(6, "(a,2i3,2f10.6)", "c ", nu, g, kp::chr(nu, g), kp::chi(nu, g));
            }
            return st;
        }, "job", [&] {
            dravik_test::fake_site_stages();
            krsl_test::spit("job.krl", real_cases[ci].input);
        });
        ASSERT_EQ(o.status, 0) << ref.symbol;
        std::vector<std::vector<int>> rot;
        std::vector<std::vector<double>> tr;
        std::vector<std::vector<std::complex<double>>> chars;
        for (const auto& l : o.console) {
            std::istringstream w(l);
            std::string tag;
            w >> tag;
            if (tag == "o") {
                int g = 0;
                w >> g;
                std::vector<int> r(9);
                std::vector<double> t(3);
                for (auto& v : r) w >> v;
                for (auto& v : t) w >> v;
                rot.push_back(r);
                tr.push_back(t);
            } else if (tag == "c") {
                int nu = 0, g = 0;
                double re = 0, im = 0;
                w >> nu >> g >> re >> im;
                if (static_cast<std::size_t>(nu) > chars.size()) chars.resize(static_cast<std::size_t>(nu));
                chars[static_cast<std::size_t>(nu - 1)].emplace_back(re, im);
            }
        }
        ASSERT_EQ(rot.size(), ref.rot.size()) << ref.symbol;
        ASSERT_EQ(chars.size(), ref.chars.size()) << ref.symbol;
        // The operator of the reference for each of ours, with its phase factor.
        const double k[3] = {ci == 0 ? 0.0 : (ci == 1 ? 0.5 : 1.0 / 3), ci == 0 ? 0.0 : (ci == 1 ? 0.5 : 1.0 / 3), 0.0};
        std::vector<std::size_t> match(rot.size());
        std::vector<std::complex<double>> factor(rot.size());
        for (std::size_t g = 0; g < rot.size(); ++g) {
            std::size_t m = 0;
            while (m < ref.rot.size() && ref.rot[m] != rot[g]) ++m;
            ASSERT_LT(m, ref.rot.size()) << ref.symbol << " operator " << g + 1;
            match[g] = m;
            double kt = 0.0, off_lattice = 0.0, off_centred = 0.0;
            for (std::size_t i = 0; i < 3; ++i) {
                const double d = tr[g][i] - ref.tr[m][i];
                kt += k[i] * d;
                off_lattice += std::fabs(d - std::round(d));
                off_centred += std::fabs(d - 0.5 - std::round(d - 0.5));
            }
            // The two translations differ by a lattice translation (of the
            // body-centred lattice in the second case).
            EXPECT_TRUE(off_lattice < 1e-4 || (ci == 1 && off_centred < 1e-4)) << ref.symbol << " operator " << g + 1;
            factor[g] = std::polar(1.0, -2.0 * M_PI * kt);
        }
        std::vector<bool> used(ref.chars.size(), false);
        for (std::size_t nu = 0; nu < chars.size(); ++nu) {
            bool found = false;
            for (std::size_t r = 0; r < ref.chars.size() && !found; ++r) {
                if (used[r]) continue;
                bool same = true;
                for (std::size_t g = 0; g < rot.size() && same; ++g)
                    same = std::abs(chars[nu][g] - factor[g] * ref.chars[r][match[g]]) < 1e-4;
                if (same) used[r] = found = true;
            }
            EXPECT_TRUE(found) << ref.symbol << " representation " << nu + 1;
        }
    }
}


// The same for the standard setting of every group at k = 0 and at its
// special points, against the independent values of the core's fixture
// (tests/fixtures/irreps/little_group_irreps_spgrep.txt): after the listing
// has brought the translations into the cell and corrected the phases, the
// characters it leaves are those of the fixture at the reduced translations.
// The child reports every representation without a match, and the number of
// blocks it checked.
TEST_F(RealCases, CharactersInStandardFormAgreeForEveryGroupOfTheCoreFixture) {
    namespace fx = irreps_spgrep_fixture;
    const std::string path = std::string(KRSL_FIXTURE_DIR) + "/irreps/little_group_irreps_spgrep.txt";
    const outcome o = run(
        [&] {
            const fx::fixture_type f = fx::read(path);
            if (!f.error.empty()) {
                ktr::write_line(6, "fixture " + f.error);
                return 3;
            }
            ktr::open_unit(mod_dravik::listing_unit, "/dev/null", "old", "rewind", "formatted", "write");
            krsl_math_general::set_epsg_sp(0.002f);
            sv::long_output = false;
            int blocks = 0;
            for (const fx::block_type& b : f.blocks) {
                sv::vk = krsl_math_3d::vec3_sp{static_cast<float>(b.k[0]), static_cast<float>(b.k[1]),
                                               static_cast<float>(b.k[2])};
                kp::karep(mod_dravik::listing_unit, sv::vk, 0, "SP", std::to_string(b.group), 0, false);
                mod_dravik::write_irreps();
                const std::string where = "group " + std::to_string(b.group) + " line " + std::to_string(b.line);
                if (kp::nreps != static_cast<int>(b.irreps.size())) ktr::write_line(6, "mismatch count " + where);
                std::vector<bool> used(b.irreps.size(), false);
                for (int n = 1; n <= kp::nreps; ++n) {
                    bool matched = false;
                    for (std::size_t m = 0; m < b.irreps.size() && !matched; ++m) {
                        if (used[m]) continue;
                        bool same = true;
                        for (int g = 1; g <= kp::ngk && same; ++g) {
                            std::array<int, 9> rot{};
                            std::array<int, 3> t24{};
                            for (int i = 1; i <= 3; ++i) {
                                for (int j = 1; j <= 3; ++j) rot[static_cast<std::size_t>(3 * (i - 1) + j - 1)] = kp::ir(i, j, g);
                                t24[static_cast<std::size_t>(i - 1)] = static_cast<int>(std::lround(24.0f * kp::t(i, g)));
                            }
                            std::complex<double> expected;
                            same = fx::character_at(b, m, rot, t24, expected) &&
                                   std::abs(std::complex<double>(kp::chr(n, g), kp::chi(n, g)) - expected) < 1e-3;
                        }
                        if (same) used[m] = matched = true;
                    }
                    if (!matched) ktr::write_line(6, "mismatch " + where + " irrep " + std::to_string(n));
                }
                ++blocks;
            }
            ktr::write_line(6, "blocks " + std::to_string(blocks));
            return 0;
        },
        "job", nullptr);
    ASSERT_EQ(o.status, 0) << (o.console.empty() ? "" : o.console.back());
    int mismatches = 0;
    for (const auto& l : o.console)
        if (l.rfind("mismatch", 0) == 0 && ++mismatches <= 20) ADD_FAILURE() << l;
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(o.console_has("blocks 938"));
}

} // namespace
