// Editing the patterns and phases of the global data model: the registry
// against the declarations of the model, copies undone by deletions bit for
// bit, the slices a deletion moves, the run-time arrays re-sized with their
// byte count, the refusals, a failed enlargement that leaves the model as
// it was, and the shipped SiC + Zn control file edited and restored.
#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_Globals_Edit.h"
#include "io/QM_InOut.h"
#include "refinement/test_qm_pcr_support.h"

namespace {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
using quelmark_test::run_folder_test;

const qp::edited_member* find_member(const std::string& name) {
    for (const auto& m : qp::edited_members())
        if (name == m.name) return &m;
    return nullptr;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- the registry against the declarations -----------------------------------------------

// Every array of the model's headers declared with an extent NPATT, NPHT or
// NATS (those each thread holds included) is registered, with those dimensions; every array declared without
// bounds (sized at run time) is registered or named here as having no
// pattern, phase or atom index; every row of the allocation table sized by
// the number of patterns is registered as counted.
TEST(EditRegistry, EveryMemberWithAPatternPhaseOrAtomIndex) {
    const std::string root = std::string(KRSL_QUELMARK_DIR) + "/refinement/";
    // Every header of the model, and the run's file state.
    std::vector<std::string> headers = {"io/QM_InOut.h"};
    for (const auto& f : std::filesystem::directory_iterator(root + "model")) {
        const std::string name = f.path().filename().string();
        if (name.rfind("QM_Globals", 0) == 0 && f.path().extension() == ".h") headers.push_back("model/" + name);
    }
    ASSERT_GE(headers.size(), 12u);
    // Run-time arrays with no pattern, phase or atom index: the parameter and
    // overlap work arrays.
    const std::set<std::string> without = {"nampar", "ili",  "numpar", "jpout", "iana",   "jplim", "shf",
                                           "vlim1",  "vlim2", "vl_ch", "deriv", "vx",     "dvx",   "valx",
                                           "svalx",  "rjac", "tann",   "tann2", "hss",    "dersto", "soluc"};
    // A declaration with its extents: in the header (inline), or, for an
    // array the header declares extern, in the header's _Variables.cpp.
    const std::regex decl(
        R"((?:^|\n)[ \t]*(?:inline\s+)?(?:constinit|thread_local)\s+(?:krsl_text_records::)?array([1-4])<[^;]*?>\s+(\w+)\s*\{([^}]*)\})");
    std::set<std::string> declared;
    int checked = 0;
    for (const std::string& h : headers) {
        std::string text = slurp(root + h);
        ASSERT_FALSE(text.empty()) << h;
        const std::string defs = root + h.substr(0, h.size() - 2) + "_Variables.cpp";
        if (std::filesystem::exists(defs)) text += "\n" + slurp(defs);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), decl); it != std::sregex_iterator(); ++it) {
            const std::string name = (*it)[2];
            declared.insert(name);
            std::vector<std::string> args;
            std::stringstream in((*it)[3].str());
            for (std::string a; std::getline(in, a, ',');) {
                a.erase(0, a.find_first_not_of(" \t\n"));
                a.erase(a.find_last_not_of(" \t\n") + 1);
                args.push_back(a);
            }
            const qp::edited_member* m = find_member(name);
            if (args.size() == 1) { // sized at run time
                EXPECT_TRUE(m != nullptr || without.count(name)) << name << " (" << h << ") is neither registered nor listed";
                EXPECT_FALSE(m != nullptr && without.count(name)) << name;
                continue;
            }
            int pd = 0, hd = 0, ad = 0;
            for (std::size_t k = 2; k < args.size(); k += 2) {
                const int d = static_cast<int>(k / 2);
                if (args[k] == "NPATT") pd = d;
                if (args[k] == "NPHT") hd = d;
                if (args[k] == "NATS") ad = d;
            }
            if (pd == 0 && hd == 0 && ad == 0) {
                EXPECT_EQ(m, nullptr) << name << " has no edited index but is registered";
                continue;
            }
            ASSERT_NE(m, nullptr) << name << " (" << h << ") has a pattern, phase or atom extent but is not registered";
            ++checked;
            EXPECT_EQ(m->pattern_dim, pd) << name;
            EXPECT_EQ(m->phase_dim, hd) << name;
            EXPECT_EQ(m->atom_dim, ad) << name;
            EXPECT_EQ(m->sizing, qp::edit_sizing::fixed) << name;
            EXPECT_STREQ(m->module, h == "io/QM_InOut.h" ? "quelmark_inout" : "quelmark_params") << name;
        }
    }
    EXPECT_GT(checked, 400); // the model's fixed-size members
    // No registered member that the headers do not declare, and none twice
    // (an edit would move its slices twice).
    std::set<std::string> registered;
    for (const auto& m : qp::edited_members()) {
        EXPECT_TRUE(declared.count(m.name)) << m.name;
        EXPECT_TRUE(registered.insert(m.name).second) << m.name << " is registered twice";
    }
    // The rows of the allocation table sized by n_patt, T(), in the
    // dimension where T() stands.
    const std::string alloc = slurp(root + "model/QM_Globals_Alloc.cpp");
    const std::regex row(R"(row<(\w+)>\("[^"]*", "[^"]*", \[\] \{ return alloc(?:_on_use)?\(\w+, ([^;]*)\); \}\))");
    int rows = 0;
    for (auto it = std::sregex_iterator(alloc.begin(), alloc.end(), row); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1], args = (*it)[2];
        const std::size_t t = args.find("T()");
        if (t == std::string::npos) continue;
        ++rows;
        const int dim = 1 + static_cast<int>(std::count(args.begin(), args.begin() + static_cast<long>(t), ','));
        const qp::edited_member* m = find_member(name);
        ASSERT_NE(m, nullptr) << name << " is sized by the patterns but not registered";
        EXPECT_EQ(m->sizing, qp::edit_sizing::counted) << name;
        // An array1 is allocated with its bounds (1, T()): its one dimension.
        EXPECT_EQ(m->pattern_dim, m->rank == 1 ? 1 : dim) << name;
    }
    EXPECT_EQ(rows, 34);
}

// ---- snapshots of the registered members ----------------------------------------------------

struct image {
    bool allocated = false;
    long ext[4] = {0, 0, 0, 0};
    std::vector<unsigned char> bytes;
};
using snapshot = std::map<std::string, image>;

snapshot take() {
    snapshot s;
    for (const auto& m : qp::edited_members()) {
        image im;
        im.allocated = m.allocated();
        for (int d = 1; d <= m.rank; ++d) im.ext[d - 1] = m.extent(d);
        const auto b = m.bytes();
        im.bytes.assign(b.begin(), b.end());
        s[m.name] = std::move(im);
    }
    return s;
}

// Fills every registered member that has bytes with a pattern of its own
// (each element differs from its neighbours in every dimension).
void fill_all(unsigned seed) {
    for (const auto& m : qp::edited_members()) {
        if (!m.bytewise || !m.allocated()) continue;
        const auto b = m.bytes();
        auto* p = const_cast<unsigned char*>(b.data());
        unsigned h = seed;
        for (const char* c = m.name; *c; ++c) h = h * 31u + static_cast<unsigned char>(*c);
        for (std::size_t i = 0; i < b.size(); ++i) p[i] = static_cast<unsigned char>((h + i * 2654435761u) >> 13);
    }
}

// Whether the elements of member m inside the box (for each dimension a
// range lo..hi of 1-based positions, 0..0 meaning all) are equal in a and b.
bool same_in_box(const image& a, const image& b, int rank, const long lo[4], const long hi[4]) {
    long n = 1;
    for (int d = 0; d < rank; ++d) n *= a.ext[d];
    if (n == 0 || a.bytes.empty()) return a.bytes == b.bytes;
    const std::size_t es = a.bytes.size() / static_cast<std::size_t>(n);
    long first[4], last[4];
    for (int d = 0; d < rank; ++d) {
        first[d] = lo[d] > 0 ? lo[d] - 1 : 0;
        last[d] = hi[d] > 0 ? std::min(hi[d], a.ext[d]) - 1 : a.ext[d] - 1;
        if (last[d] < first[d]) return true;
    }
    long idx[4] = {0, 0, 0, 0};
    for (int d = 0; d < rank; ++d) idx[d] = first[d];
    while (true) {
        std::size_t off = 0, stride = 1;
        for (int d = 0; d < rank; ++d) {
            off += static_cast<std::size_t>(idx[d]) * stride;
            stride *= static_cast<std::size_t>(a.ext[d]);
        }
        if (std::memcmp(a.bytes.data() + off * es, b.bytes.data() + off * es, es) != 0) return false;
        int d = 0;
        while (d < rank && ++idx[d] > last[d]) {
            idx[d] = first[d];
            ++d;
        }
        if (d == rank) return true;
    }
}

// Every registered member of `after` equals `before`: storage and extents
// everywhere, elements in the pattern slots 1..patterns, the phase slots
// 1..phases and the atom entries 1..atoms (0: the whole index).
::testing::AssertionResult restored(const snapshot& before, const snapshot& after, long patterns, long phases,
                                    long atoms) {
    for (const auto& m : qp::edited_members()) {
        const image& a = before.at(m.name);
        const image& b = after.at(m.name);
        if (a.allocated != b.allocated) return ::testing::AssertionFailure() << m.name << ": storage differs";
        for (int d = 0; d < m.rank; ++d)
            if (a.ext[d] != b.ext[d])
                return ::testing::AssertionFailure() << m.name << ": extent " << d + 1 << " is " << b.ext[d] << ", was "
                                                     << a.ext[d];
        if (a.bytes.size() != b.bytes.size()) return ::testing::AssertionFailure() << m.name << ": size differs";
        long lo[4] = {0, 0, 0, 0}, hi[4] = {0, 0, 0, 0};
        auto box = [&](int d, long n) {
            if (d > 0 && n > 0) {
                lo[d - 1] = 1;
                hi[d - 1] = n;
            }
        };
        box(m.pattern_dim, patterns);
        box(m.phase_dim, phases);
        box(m.atom_dim, atoms);
        if (!same_in_box(a, b, m.rank, lo, hi)) return ::testing::AssertionFailure() << m.name << ": elements differ";
    }
    return ::testing::AssertionSuccess();
}

// The group records are compared by what tells them apart.
struct groups {
    std::vector<std::string> symbols, magnetic, superspace;
    std::vector<int> numops;
};
groups take_groups() {
    groups g;
    for (int q = 1; q <= qp::NPHT; ++q) {
        g.symbols.push_back(qp::spgr(q).hm_symbol.trimmed());
        g.numops.push_back(qp::spgr(q).numops);
        g.magnetic.push_back(qp::mspg(q).bns_symbol.trimmed());
        g.superspace.push_back(qp::ssg(q).spg_symb);
    }
    return g;
}

class Edit : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        catch_messages();
        qp::max_edit_bytes = qp::MAX_ARRAY_BYTES;
    }
    void TearDown() override {
        qp::max_edit_bytes = qp::MAX_ARRAY_BYTES;
        qp::deallocate_all();
        run_folder_test::TearDown();
    }
    // A model of `patterns` patterns and the run-time arrays of small
    // dimensions, every member filled.
    void model(int patterns, unsigned seed = 1) {
        qp::maxpoint = 3;
        qp::maxreflx = 4;
        qp::maxparam = 5;
        qp::maxoverl = 6;
        qp::n_patt = patterns;
        qp::deallocate_all();
        qp::allocate_arrays();
        fill_all(seed);
    }
    // Phases with these atom counts.
    void phases(std::initializer_list<int> counts) {
        qp::nphase = 0;
        for (int c : counts) qp::natom(++qp::nphase) = c;
    }
    static long atoms(int n) {
        long s = 0;
        for (int q = 1; q <= n; ++q) s += qp::natom(q);
        return s;
    }
};

TEST_F(Edit, CopyThenDeletePatternRestoresEveryMember) {
    struct run { int patterns; std::vector<int> positions; };
    const std::vector<run> runs = {{1, {1}}, {2, {1, 2}}, {5, {1, 2, 3, 4, 5}}, {79, {1, 2, 40, 78, 79}}};
    for (const run& r : runs)
        for (int ipat : r.positions) {
            SCOPED_TRACE("n_patt " + std::to_string(r.patterns) + ", pattern " + std::to_string(ipat));
            model(r.patterns, static_cast<unsigned>(r.patterns * 100 + ipat));
            const snapshot before = take();
            const std::int64_t memo = qp::memo;
            ASSERT_TRUE(qp::copy_pattern(ipat));
            EXPECT_EQ(qp::n_patt, r.patterns); // the caller's to raise
            const snapshot copied = take();
            // The copy: slot n_patt + 1 of every member equals slot ipat.
            for (const auto& m : qp::edited_members()) {
                if (m.pattern_dim == 0 || !m.bytewise || !m.allocated()) continue;
                const image& c = copied.at(m.name);
                image shifted = c;
                const long ext = c.ext[m.pattern_dim - 1];
                // A reader-sized table of fewer slots (read for other data) is left alone.
                if (m.sizing == qp::edit_sizing::reader && ext < r.patterns + 1) continue;
                ASSERT_GE(ext, r.patterns + 1) << m.name;
                long lo[4] = {0, 0, 0, 0}, hi[4] = {0, 0, 0, 0};
                lo[m.pattern_dim - 1] = hi[m.pattern_dim - 1] = ipat;
                // Compare slot ipat of the copy with slot n + 1 through a
                // snapshot whose slot ipat is taken from slot n + 1.
                long n1 = 1, inner = 1;
                for (int d = 0; d < m.rank; ++d) n1 *= c.ext[d];
                for (int d = 0; d < m.pattern_dim - 1; ++d) inner *= c.ext[d];
                const std::size_t es = c.bytes.size() / static_cast<std::size_t>(n1);
                const long outer = n1 / (inner * ext);
                for (long o = 0; o < outer; ++o)
                    std::memcpy(shifted.bytes.data() + ((o * ext + ipat - 1) * inner) * es,
                                c.bytes.data() + ((o * ext + r.patterns) * inner) * es, static_cast<std::size_t>(inner) * es);
                EXPECT_TRUE(same_in_box(c, shifted, m.rank, lo, hi)) << m.name << ": slot " << r.patterns + 1
                                                                     << " is not a copy of slot " << ipat;
            }
            EXPECT_GT(qp::memo, memo);
            qp::n_patt = r.patterns + 1;
            ASSERT_TRUE(qp::delete_pattern(r.patterns + 1));
            qp::n_patt = r.patterns;
            EXPECT_TRUE(restored(before, take(), r.patterns, 0, 0));
            EXPECT_EQ(qp::memo, memo);
        }
}

TEST_F(Edit, CopyRefusedAtEightyPatternsChangesNothing) {
    model(80);
    const snapshot before = take();
    const std::int64_t memo = qp::memo;
    EXPECT_FALSE(qp::copy_pattern(1));
    EXPECT_FALSE(qp::increase_arrays_pattern());
    EXPECT_TRUE(restored(before, take(), 0, 0, 0));
    EXPECT_EQ(qp::memo, memo);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              " => Error copying the Pattern. You already have the maximum number of patterns allowed!",
                              " => Error increasing the number of Patterns. You have the maximum possible!"}));
}

// Deleting pattern 3 of 5: slots 1, 2 unchanged, 4 and 5 in 3 and 4, slot 5
// of the fixed-size members still the old pattern 5; the run-time arrays
// have four columns (var at least two), every row of each.
TEST_F(Edit, DeletionMovesTheLaterPatternsDown) {
    model(5);
    // Values that show a short copy: a 180-character text, an 8-byte kr.
    const std::string text(180, 'x');
    for (int j = 1; j <= 5; ++j) {
        qp::extrasxinfo(4, j) = text.substr(0, 179) + static_cast<char>('0' + j);
        qp::kr(3, j) = (std::int64_t(j) << 40) + 7;
        qp::tmv(1, j) = 10.0f * j;
        qp::tmv(2, j) = 10.0f * j + 1;
        qp::lamda(1, j) = 1.5f + j;
        qp::lamda(2, j) = 1.6f + j;
        qp::pos(378, j) = 100.0f + j;
        qp::par(16, 1800, j) = 1000.0f + j;
        qp::lpar(3, 7, j) = 70 + j;
        qp::nam(30, j) = "Z" + std::to_string(j) + "ab";
        qi::fileres(j) = std::string(511, 'r') + static_cast<char>('0' + j);
        qp::jobtyp(j) = j;
        qi::cry_pat(j) = j == 4;
        qp::mhv(3, 4, j) = {static_cast<float>(j), -1.0f};
        qp::wght(j).b = 0.1f * j;
        qp::tf1(16, j) = 5.0f * j; // the profile terms of each phase
        qp::etm2(1, j) = -2.0f * j;
    }
    ASSERT_TRUE(qp::delete_pattern(3));
    const int expect[5] = {1, 2, 4, 5, 5};
    for (int j = 1; j <= 5; ++j) {
        const int o = expect[j - 1];
        EXPECT_EQ(qp::tmv(1, j), 10.0f * o) << j;
        EXPECT_EQ(qp::tmv(2, j), 10.0f * o + 1) << j;
        EXPECT_EQ(qp::lamda(1, j), 1.5f + o) << j;
        EXPECT_EQ(qp::lamda(2, j), 1.6f + o) << j;
        EXPECT_EQ(qp::pos(378, j), 100.0f + o) << j;
        EXPECT_EQ(qp::par(16, 1800, j), 1000.0f + o) << j;
        EXPECT_EQ(qp::lpar(3, 7, j), 70 + o) << j;
        EXPECT_EQ(qp::nam(30, j).view(), "Z" + std::to_string(o) + "ab") << j;
        EXPECT_EQ(qi::fileres(j).view(), std::string(511, 'r') + static_cast<char>('0' + o)) << j;
        EXPECT_EQ(qp::jobtyp(j), o) << j;
        EXPECT_EQ(qp::tf1(16, j), 5.0f * o) << j;
        EXPECT_EQ(qp::etm2(1, j), -2.0f * o) << j;
        EXPECT_EQ(bool(qi::cry_pat(j)), o == 4) << j; // moved though the deletion's list left it
        if (j <= 4) {
            EXPECT_EQ(qp::extrasxinfo(4, j).view(), text.substr(0, 179) + static_cast<char>('0' + o)) << j;
            EXPECT_EQ(qp::kr(3, j), (std::int64_t(o) << 40) + 7) << j;
            EXPECT_EQ(qp::mhv(3, 4, j), std::complex<float>(static_cast<float>(o), -1.0f)) << j;
            EXPECT_EQ(qp::wght(j).b, 0.1f * o) << j;
        }
    }
    for (const char* name : {"spec_ref", "extrasxinfo", "refs", "txv", "y", "var", "kr", "iww", "mhv", "wght", "lp_mult"}) {
        const qp::edited_member* m = find_member(name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->extent(m->pattern_dim), 4) << name;
    }
    EXPECT_EQ(qp::refs.size(1), 4);
    EXPECT_EQ(qp::refs.size(2), 6);
}

// Two patterns down to one: every run-time array keeps the other pattern;
// var keeps its two columns.
TEST_F(Edit, TwoPatternsDownToOne) {
    for (int ipat : {1, 2}) {
        SCOPED_TRACE(ipat);
        model(2);
        for (int j = 1; j <= 2; ++j)
            for (int i = 1; i <= 3; ++i) {
                qp::y(i, j) = 10.0f * j + i;
                qp::var(i, j) = 20.0f * j + i;
                qp::yc(i, j) = 30.0f * j + i;
            }
        ASSERT_TRUE(qp::delete_pattern(ipat));
        const int kept = 3 - ipat;
        EXPECT_EQ(qp::y.size(2), 1);
        EXPECT_EQ(qp::yc.size(2), 1);
        EXPECT_EQ(qp::var.size(2), 2);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(qp::y(i, 1), 10.0f * kept + i);
            EXPECT_EQ(qp::yc(i, 1), 30.0f * kept + i);
            EXPECT_EQ(qp::var(i, 1), 20.0f * kept + i);
        }
    }
}

// The byte count follows the bytes of the arrays re-sized.
TEST_F(Edit, MemoryCountFollowsTheBytes) {
    model(5);
    const std::int64_t memo = qp::memo;
    ASSERT_TRUE(qp::delete_pattern(2));
    // One column of each reflection array (R = 4): 5 integer or logical
    // arrays, the 180-character texts, 17 real arrays, refs (6 reals), mhv
    // (3 complex), aux_arr (4 reals); of each point array (N = 3): 5 of 4
    // bytes and kr of 8, var (5 columns to 4); and one weighting record.
    const std::int64_t column = 4 * (5 * 4 + 180 + 17 * 4 + 24 + 24 + 16) + 3 * (5 * 4 + 8) + 3 * 4 + 28;
    EXPECT_EQ(memo - qp::memo, column);
    qp::n_patt = 4;
    ASSERT_TRUE(qp::increase_arrays_pattern());
    EXPECT_EQ(qp::memo, memo);
}

// The run-time arrays by themselves: one column more holding start values,
// the others kept; one fewer without the column removed.
TEST_F(Edit, RunTimeArraysGrowAndShrink) {
    model(3);
    qp::n_patt = 3;
    for (int j = 1; j <= 3; ++j) qp::ff(2, j) = static_cast<float>(j);
    const float fixed = qp::thmin(3);
    ASSERT_TRUE(qp::increase_arrays_pattern());
    EXPECT_EQ(qp::ff.size(2), 4);
    EXPECT_EQ(qp::ff(2, 3), 3.0f);
    EXPECT_EQ(qp::ff(2, 4), 0.0f);
    qp::n_patt = 4;
    ASSERT_TRUE(qp::decrease_arrays_pattern(1));
    EXPECT_EQ(qp::ff.size(2), 3);
    EXPECT_EQ(qp::ff(2, 1), 2.0f);
    EXPECT_EQ(qp::ff(2, 2), 3.0f);
    EXPECT_EQ(qp::thmin(3), fixed); // no fixed-size member moves
}

// An enlargement that cannot be had leaves every member as it was.
TEST_F(Edit, FailedEnlargementLeavesTheModel) {
    model(4);
    const snapshot before = take();
    const std::int64_t memo = qp::memo;
    qp::max_edit_bytes = 4 * 5 * 180 - 1; // the texts of five patterns do not fit
    EXPECT_FALSE(qp::copy_pattern(2));
    EXPECT_FALSE(qp::increase_arrays_pattern());
    qp::max_edit_bytes = 4 * 3 * 180 - 1; // nor those of three
    EXPECT_FALSE(qp::delete_pattern(2));
    EXPECT_TRUE(restored(before, take(), 0, 0, 0));
    EXPECT_EQ(qp::memo, memo);
    const std::string failed = " => Error Allocating the incremented Pattern Arrays";
    EXPECT_EQ(messages(), (std::vector<std::string>{failed, failed, failed}));
}

TEST_F(Edit, Refusals) {
    struct refusal { const char* what; int patterns; std::vector<int> atoms; std::function<bool()> call; std::string message; };
    const std::vector<refusal> table = {
        {"copy of pattern 0", 3, {1}, [] { return qp::copy_pattern(0); },
         " => Error copying the Pattern. Pattern 0 is not one of the 3 patterns of the run!"},
        {"copy of pattern 4 of 3", 3, {1}, [] { return qp::copy_pattern(4); },
         " => Error copying the Pattern. Pattern 4 is not one of the 3 patterns of the run!"},
        {"deletion of the only pattern", 1, {1}, [] { return qp::delete_pattern(1); },
         " => Error decreasing the number of Patterns. You have 0 Patterns to delete!"},
        {"deletion of pattern 5 of 3", 3, {1}, [] { return qp::delete_pattern(5); },
         " => Error deleting the Pattern. Pattern 5 is not one of the 3 patterns of the run!"},
        {"copy with 16 phases", 2, std::vector<int>(16, 1), [] { return qp::copy_phase(1); },
         " => Error copying the Phase. You already have the maximum number of phases allowed!"},
        {"copy beyond 830 atoms", 2, {215, 200, 201}, [] { return qp::copy_phase(1); },
         " => Error copying the Phase. The maximum number of atoms allowed was superada!"},
        {"copy of phase 3 of 2", 2, {1, 1}, [] { return qp::copy_phase(3); },
         " => Error copying the Phase. Phase 3 is not one of the 2 phases of the run!"},
        {"deletion without phases", 2, {}, [] { return qp::delete_phase(1); },
         " => Error deleting Phase. None phase is defined at the moment!"},
        {"deletion of phase 0", 2, {1, 1}, [] { return qp::delete_phase(0); },
         " => Error deleting Phase. Phase 0 is not one of the 2 phases of the run!"},
    };
    for (const refusal& r : table) {
        SCOPED_TRACE(r.what);
        catch_messages();
        model(r.patterns);
        qp::nphase = 0;
        for (int c : r.atoms) qp::natom(++qp::nphase) = c;
        const snapshot before = take();
        const int n_patt = qp::n_patt, nphase = qp::nphase;
        EXPECT_FALSE(r.call());
        EXPECT_TRUE(restored(before, take(), 0, 0, 0));
        EXPECT_EQ(qp::n_patt, n_patt);
        EXPECT_EQ(qp::nphase, nphase);
        EXPECT_EQ(messages(), std::vector<std::string>{r.message});
    }
}

// A total of exactly 830 atoms is accepted.
TEST_F(Edit, CopyFillingTheLastAtomSlot) {
    model(1);
    phases({215, 200, 200});
    ASSERT_TRUE(qp::copy_phase(1));
    EXPECT_EQ(qp::natom(4), 215);
    EXPECT_EQ(qp::xl(616, 2), qp::xl(1, 2));
    EXPECT_EQ(qp::xl(830, 2), qp::xl(215, 2));
}

// natom (2, 3, 4): phase 2 copied to slot 4 and deleted again restores
// phases 1-3 and atoms 1-9; the copy's atoms follow every atom and its
// restraints name its own atoms.
TEST_F(Edit, CopyThenDeletePhaseRestores) {
    model(2);
    phases({2, 3, 4});
    for (int k = 1; k <= 3; ++k) {
        qp::p_dis(1, k, 2) = 2 + k; // atoms 3, 4, 5 of the list: the three of phase 2
        qp::p_dis(2, k, 2) = 3;
        qp::p_ang(3, k, 2) = 5;
    }
    qp::p_dis(1, 4, 2) = 0; // a label that named no atom
    qp::spgr(2).hm_symbol = "P 21/c";
    qp::spgr(2).numops = 4;
    const snapshot before = take();
    const groups g = take_groups();
    ASSERT_TRUE(qp::copy_phase(2));
    EXPECT_EQ(qp::nphase, 3);
    EXPECT_EQ(qp::natom(4), 3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(qp::xl(9 + i, 1), qp::xl(2 + i, 1)) << i;
        EXPECT_EQ(qp::atext(9 + i).view(), qp::atext(2 + i).view()) << i;
        EXPECT_EQ(qp::lp(9 + i, 80), qp::lp(2 + i, 80)) << i;
    }
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(qp::p_dis(1, k, 4), 9 + k) << k;
        EXPECT_EQ(qp::p_dis(2, k, 4), 10) << k;
        EXPECT_EQ(qp::p_ang(3, k, 4), 12) << k;
        EXPECT_EQ(qp::p_dis(1, k, 2), 2 + k) << k; // the source keeps its own
    }
    EXPECT_EQ(qp::p_dis(1, 4, 4), 0);
    EXPECT_EQ(qp::jbt(4), qp::jbt(2));
    EXPECT_EQ(qp::par(4, 1800, 80), qp::par(2, 1800, 80));
    EXPECT_EQ(qp::page_text(7680, 4).view(), qp::page_text(7680, 2).view());
    EXPECT_EQ(bool(qp::gshubnikov(4)), bool(qp::gshubnikov(2))); // copied though the copy's list left it
    // The group is a copy of its own.
    EXPECT_EQ(qp::spgr(4).hm_symbol.trimmed(), "P 21/c");
    qp::spgr(4).hm_symbol = "P 1";
    EXPECT_EQ(qp::spgr(2).hm_symbol.trimmed(), "P 21/c");
    qp::nphase = 4;
    ASSERT_TRUE(qp::delete_phase(4));
    qp::nphase = 3;
    EXPECT_TRUE(restored(before, take(), 0, 3, 9));
    const groups h = take_groups();
    for (int q = 0; q < 3; ++q) {
        EXPECT_EQ(h.symbols[q], g.symbols[q]);
        EXPECT_EQ(h.numops[q], g.numops[q]);
        EXPECT_EQ(h.magnetic[q], g.magnetic[q]);
    }
}

// natom (2, 3, 4), phase 2 deleted: phase slot 2 holds the old phase 3 (its
// Jbt and its magnetic group), every per-atom column has entries 3 to 827
// from 6 to 830 and keeps 828 to 830, and the restraints of the old phase 3
// name its atoms at their new places.
TEST_F(Edit, DeletingAPhaseClosesOverItsAtoms) {
    model(1);
    phases({2, 3, 4});
    for (int q = 1; q <= 3; ++q) {
        qp::jbt(q) = q;
        qp::mspg(q).bns_symbol = "Sym" + std::to_string(q);
        qp::gshubnikov(q) = q == 3;
    }
    qp::p_dis(1, 1, 3) = 6; // the first atom of phase 3
    qp::p_ang(3, 2, 3) = 9; // its last
    qp::size_moment_tables(2); // the moments reported of each phase
    for (int q = 1; q <= 3; ++q) {
        qp::mom_ph(3, 2, q) = 1.5f * q;
        qp::smom_spher(1, 1, q) = 0.25f * q;
        qp::tf6(q, 1) = q + 0.5f;
        qp::cc4(q, 80) = 2.0f * q;
    }
    const snapshot before = take();
    ASSERT_TRUE(qp::delete_phase(2));
    EXPECT_EQ(qp::nphase, 3);
    EXPECT_EQ(qp::jbt(1), 1);
    EXPECT_EQ(qp::jbt(2), 3);
    EXPECT_EQ(qp::jbt(3), 3); // the last slot keeps what it held
    EXPECT_EQ(qp::natom(2), 4);
    EXPECT_EQ(qp::mspg(2).bns_symbol.trimmed(), "Sym3");
    EXPECT_TRUE(bool(qp::gshubnikov(2)));
    EXPECT_EQ(qp::p_dis(1, 1, 2), 3);
    EXPECT_EQ(qp::p_ang(3, 2, 2), 6);
    EXPECT_EQ(qp::mom_ph(3, 2, 2), 4.5f); // the reported moments follow their phase
    EXPECT_EQ(qp::smom_spher(1, 1, 2), 0.75f);
    EXPECT_EQ(qp::mom_ph(3, 2, 1), 1.5f);
    EXPECT_EQ(qp::tf6(2, 1), 3.5f); // the profile terms follow their phase
    EXPECT_EQ(qp::cc4(2, 80), 6.0f);
    EXPECT_EQ(qp::tf6(1, 1), 1.5f);
    const snapshot after = take();
    for (const char* name : {"xl", "atext", "ptr", "sp_pointers", "isap"}) {
        const qp::edited_member* m = find_member(name);
        ASSERT_NE(m, nullptr);
        const image& a = before.at(name);
        const image& b = after.at(name);
        long n = 1, inner = 1;
        for (int d = 0; d < m->rank; ++d) n *= a.ext[d];
        for (int d = 0; d < m->atom_dim - 1; ++d) inner *= a.ext[d];
        const std::size_t es = a.bytes.size() / static_cast<std::size_t>(n);
        const long ext = a.ext[m->atom_dim - 1], outer = n / (inner * ext);
        auto at = [&](const image& im, long o, long atom) { return im.bytes.data() + ((o * ext + atom - 1) * inner) * es; };
        const std::size_t run = static_cast<std::size_t>(inner) * es;
        for (long o = 0; o < outer; ++o) {
            for (long atom = 1; atom <= 2; ++atom) EXPECT_EQ(std::memcmp(at(b, o, atom), at(a, o, atom), run), 0) << name;
            for (long atom = 3; atom <= 827; ++atom)
                ASSERT_EQ(std::memcmp(at(b, o, atom), at(a, o, atom + 3), run), 0) << name << " atom " << atom;
            for (long atom = 828; atom <= 830; ++atom) EXPECT_EQ(std::memcmp(at(b, o, atom), at(a, o, atom), run), 0) << name;
        }
    }
}

// The shipped 3C-SiC + Zn control file: its pattern and each of its phases
// copied and deleted again; every registered member is as read.
class EditShippedFile : public quelmark_test::phase_test {
protected:
    void TearDown() override {
        qp::deallocate_all();
        phase_test::TearDown();
    }
};

TEST_F(EditShippedFile, SicZnCopiedAndDeletedAsRead) {
    ASSERT_TRUE(read(krsl_test::slurp(std::string(KRSL_QUELMARK_DIR) + "/examples/sic_zn.pcr"))) << position();
    ASSERT_EQ(qp::n_patt, 1);
    ASSERT_EQ(qp::nphase, 2);
    qp::deallocate_all();
    qp::allocate_arrays();
    for (int i = 1; i <= 5; ++i) qp::yc(i, 1) = 0.5f * i;
    const snapshot before = take();
    const groups g = take_groups();
    const long atoms = qp::natom(1) + qp::natom(2);
    ASSERT_TRUE(qp::copy_pattern(1));
    qp::n_patt = 2;
    ASSERT_TRUE(qp::delete_pattern(2));
    qp::n_patt = 1;
    EXPECT_TRUE(restored(before, take(), 1, 0, 0));
    for (int p = 1; p <= 2; ++p) {
        SCOPED_TRACE(p);
        ASSERT_TRUE(qp::copy_phase(p));
        EXPECT_EQ(qp::spgr(3).numspg, qp::spgr(p).numspg);
        qp::nphase = 3;
        ASSERT_TRUE(qp::delete_phase(3));
        qp::nphase = 2;
        EXPECT_TRUE(restored(before, take(), 1, 2, atoms)); // pattern slot 2 keeps the copy
    }
    // Zn copied behind SiC and the original deleted: the phases change
    // places, SiC first, and the atoms follow.
    ASSERT_TRUE(qp::copy_phase(1));
    qp::nphase = 3;
    ASSERT_TRUE(qp::delete_phase(1));
    qp::nphase = 2;
    EXPECT_EQ(qp::spgr(1).numspg, 216); // SiC first now
    EXPECT_EQ(qp::spgr(2).numspg, 194); // then Zn
    EXPECT_EQ(qp::atext(3).trimmed(), "Zn");
    const groups h = take_groups();
    EXPECT_EQ(h.symbols[0], g.symbols[1]);
    EXPECT_EQ(h.symbols[1], g.symbols[0]);
}

} // namespace
