// Sorting and searching of krsl_math_general.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "math/KRSL_Math_General.h"

using namespace krsl_math_general;
using krsl_text_records::fstring;

namespace {
// Fills the result with -7 first, so an entry that sort_r fails to write shows up in the
// comparison. The result holds 1-based positions in key order: keys {3, 1, 2} give {2, 3, 1}.
std::vector<int> sorted_by(const std::vector<float>& keys, int n) {
    std::vector<int> p(static_cast<std::size_t>(n), -7);
    sort_r(keys, n, p);
    return p;
}
// Checks that the first n entries of p hold each of 1..n once and that the keys read through p
// never fall. A failed ASSERT leaves only this helper, so the calling test goes on with its next
// statement.
template <class K>
void expect_ascending_permutation(const std::vector<K>& keys, const std::vector<int>& p, int n) {
    std::vector<int> seen(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i) {
        // The range is tested before the entry is used as an index: seen has n + 1 counters, of
        // which number 0 stays unused.
        ASSERT_GE(p[static_cast<std::size_t>(i)], 1);
        ASSERT_LE(p[static_cast<std::size_t>(i)], n);
        ++seen[static_cast<std::size_t>(p[static_cast<std::size_t>(i)])];
    }
    for (int k = 1; k <= n; ++k) ASSERT_EQ(seen[static_cast<std::size_t>(k)], 1) << k;
    // Equal neighbours pass, so this says nothing about the order of ties.
    for (int i = 1; i < n; ++i)
        ASSERT_LE(keys[static_cast<std::size_t>(p[static_cast<std::size_t>(i - 1)] - 1)],
                  keys[static_cast<std::size_t>(p[static_cast<std::size_t>(i)] - 1)]);
}
} // namespace

TEST(IndexSort, SmallWorkedCases) {
    EXPECT_EQ(sorted_by({3.0f, 1.0f, 2.0f}, 3), (std::vector<int>{2, 3, 1}));
    std::vector<int> p{0, 0, 42};
    sort_r(std::vector<float>{3.0f, 1.0f, 2.0f}, 2, p);
    EXPECT_EQ(p, (std::vector<int>{2, 1, 42})); // the entry beyond n is untouched
    std::vector<int> q{5, 5};
    // With n = 0 there is nothing to order, and both entries must keep their 5.
    sort_i(std::vector<int>{2, 1}, 0, q);
    EXPECT_EQ(q, (std::vector<int>{5, 5}));
    EXPECT_FALSE(err_mathgen);
}

TEST(IndexSort, RandomKeysOfManySizesComeOutAscending) {
    std::mt19937 gen(12345);
    std::uniform_int_distribution<int> small(-20, 20); // many ties
    std::uniform_real_distribution<float> real(-1.0e3f, 1.0e3f);
    // The sizes 6 to 9 lie on both sides of the seven entries that insertion alone still handles.
    for (int n : {1, 2, 6, 7, 8, 9, 15, 100, 1001, 20000}) {
        std::vector<float> kr(static_cast<std::size_t>(n));
        std::vector<int> ki(static_cast<std::size_t>(n));
        for (auto& k : kr) k = real(gen);
        for (auto& k : ki) k = small(gen);
        std::vector<int> pr(static_cast<std::size_t>(n)), pi(static_cast<std::size_t>(n));
        sort_r(kr, n, pr);
        EXPECT_FALSE(err_mathgen);
        expect_ascending_permutation(kr, pr, n);
        sort_i(ki, n, pi);
        EXPECT_FALSE(err_mathgen);
        expect_ascending_permutation(ki, pi, n);
    }
    // Already ordered and reversed inputs.
    std::vector<float> up(5000), down(5000);
    std::iota(up.begin(), up.end(), 0.0f);
    // Filling through reverse iterators puts 0 in the last element and 4999 in the first.
    std::iota(down.rbegin(), down.rend(), 0.0f);
    std::vector<int> p(5000);
    sort_r(up, 5000, p);
    expect_ascending_permutation(up, p, 5000);
    sort_r(down, 5000, p);
    expect_ascending_permutation(down, p, 5000);
}

TEST(IndexSort, EqualKeysGiveAReproduciblePermutation) {
    // Twelve entries are more than insertion alone handles, so the order of the ties is not fixed
    // here: two runs must agree and give a permutation, no more.
    const std::vector<float> keys(12, 3.5f);
    const std::vector<int> a = sorted_by(keys, 12), b = sorted_by(keys, 12);
    EXPECT_EQ(a, b);
    expect_ascending_permutation(keys, a, 12);
    // Seven entries are sorted by insertion alone, which never moves equal keys.
    EXPECT_EQ(sorted_by(std::vector<float>(7, 1.0f), 7), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    // The ones stand at 3, 4, 6, 7 and the twos at 1, 2, 5, and each group keeps its rising
    // positions.
    EXPECT_EQ(sorted_by({2, 2, 1, 1, 2, 1, 1}, 7), (std::vector<int>{3, 4, 6, 7, 1, 2, 5}));
}

TEST(IndexSort, KeysThatDoNotOrderStillGiveAPermutation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> real(0.0f, 1.0f);
    for (int n : {5, 9, 50, 300}) {
        std::vector<float> keys(static_cast<std::size_t>(n));
        // The first draw makes about three keys in ten a NaN; a second number is drawn only for
        // the others. Each comparison with a NaN is false, so no order of the keys can be
        // required, only that p sorts to 1..n.
        for (auto& k : keys) k = real(gen) < 0.3f ? nan : real(gen);
        std::vector<int> p(static_cast<std::size_t>(n));
        sort_r(keys, n, p);
        std::vector<int> s = p;
        std::sort(s.begin(), s.end());
        std::vector<int> id(static_cast<std::size_t>(n));
        std::iota(id.begin(), id.end(), 1);
        EXPECT_EQ(s, id) << n;
    }
}

TEST(IndexSort, KeysCanBeAStridedView) {
    // The view selects the second row {0, 9, 8, 7}; position 4 holds its next smallest value, 7,
    // hence {1, 4, 3, 2}.
    krsl_text_records::fixed_array2<float, 2, 4> m{{4, 3, 2, 1}, {0, 9, 8, 7}};
    std::vector<int> p(4);
    sort_r(mat_view<float>(m).row(2), 4, p);
    EXPECT_EQ(p, (std::vector<int>{1, 4, 3, 2}));
}

TEST(StringSort, FixedLengthTextsInByteOrder) {
    std::vector<fstring<7>> v{"beta", "Alpha", "alpha", "  gamma"};
    sort_strings(vec_view<fstring<7>>(v));
    EXPECT_EQ(v[0], "  gamma");
    EXPECT_EQ(v[1], "Alpha");
    EXPECT_EQ(v[2], "alpha");
    EXPECT_EQ(v[3], "beta");
    std::vector<fstring<4>> one{"zz"}, none;
    sort_strings(vec_view<fstring<4>>(one));
    sort_strings(vec_view<fstring<4>>(none));
    EXPECT_EQ(one[0], "zz");

    // Many texts, with repeats and bytes above 127, against std::sort.
    std::mt19937 gen(99);
    std::uniform_int_distribution<int> ch(0, 5);
    const char alphabet[] = {' ', 'A', 'a', 'b', 'Z', static_cast<char>(0xE9)};
    std::vector<std::string> s(500);
    // Three characters out of six give 216 different texts, so 500 of them must contain repeats.
    for (auto& t : s) {
        t.resize(3);
        for (auto& c : t) c = alphabet[ch(gen)];
    }
    std::vector<std::string> expected = s;
    // Comparing as unsigned char makes 0xE9 count as 233, after the letters, even where plain char
    // is signed and would make it negative.
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
    });
    sort_strings(vec_view<std::string>(s));
    EXPECT_EQ(s, expected);
}

TEST(StringSort, PartitionMarkerSplitsTheArray) {
    std::vector<fstring<2>> v{"c", "a", "d", "b", "c"};
    int m = 0;
    partition(vec_view<fstring<2>>(v), m);
    // The marker is the 1-based start of the right part. With five texts, 2..5 means that neither
    // part is empty, and the loops below rely on this range for their indices.
    ASSERT_GE(m, 2);
    ASSERT_LE(m, 5);
    for (int i = 0; i < m - 1; ++i)
        for (int j = m - 1; j < 5; ++j) EXPECT_FALSE(v[static_cast<std::size_t>(j)] < v[static_cast<std::size_t>(i)].view());
}

TEST(CountingSort, StableAndChainable) {
    const std::vector<int> keys{5, 3, 5, 3, 4};
    std::vector<int> q(5, 0);
    // The third argument is the order to start from, and ties keep it. The threes are at 2 and 4,
    // the four at 5 and the fives at 1 and 3; the next call starts with 3 ahead of 1, so its fives
    // end as 3, 1.
    in_sort(keys, 5, {1, 2, 3, 4, 5}, q);
    EXPECT_EQ(q, (std::vector<int>{2, 4, 5, 1, 3}));
    in_sort(keys, 5, {3, 1, 2, 4, 5}, q);
    EXPECT_EQ(q, (std::vector<int>{2, 4, 5, 3, 1}));
    std::vector<int> untouched{9, 9};
    in_sort(keys, 0, {1, 2}, untouched);
    EXPECT_EQ(untouched, (std::vector<int>{9, 9}));

    // Two keys: least significant first, then the most significant one.
    const std::vector<int> major{2, 1, 2, 1, 1, 2}, minor{3, 3, 1, 2, 1, 2};
    // The pass over minor gives p1 = {3, 5, 4, 6, 1, 2}. The pass over major then takes its ones
    // in that order (5, 4, 2) and its twos likewise (3, 6, 1). Were the second pass not stable,
    // the order by minor would be lost.
    std::vector<int> p1(6), p2(6);
    in_sort(minor, 6, {1, 2, 3, 4, 5, 6}, p1);
    in_sort(major, 6, p1, p2);
    EXPECT_EQ(p2, (std::vector<int>{5, 4, 2, 3, 6, 1}));
}

TEST(CountingSort, AWideSpanOfKeysGivesTheSameOrder) {
    // The span from the smallest to the largest key does not fit a table.
    const std::vector<int> keys{2000000000, -2000000000, 7, 7, -2000000000, 0};
    // The largest key minus the smallest is 4000000000, which a 32-bit int cannot hold either.
    std::vector<int> q(6);
    in_sort(keys, 6, {1, 2, 3, 4, 5, 6}, q);
    EXPECT_EQ(q, (std::vector<int>{2, 5, 6, 3, 4, 1}));
}

TEST(Bisection, WorkedCasesAtTheEndsAndOnTies) {
    const std::vector<float> x{1.0f, 2.0f, 3.0f, 4.0f};
    // Inside the table, j satisfies x(j) < v <= x(j+1), so 3.0 gives 2 and not 3. A value at or
    // below the first element gives 1, and one at or above the last gives n.
    struct {
        float v;
        int j;
    } cases[] = {{0.5f, 1}, {1.0f, 1}, {2.0f, 1}, {2.5f, 2}, {3.0f, 2}, {3.999f, 3}, {4.0f, 4}, {5.0f, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(locate_r(x, 4, c.v), c.j) << c.v;
        EXPECT_EQ(locate_rb(x, c.v), c.j) << c.v;
        EXPECT_EQ(locate_r(x, c.v), c.j) << c.v;
    }
    // A value equal to several elements lands just before the first of them, and 3.0 lands on the
    // last of the twos.
    const std::vector<float> ties{1, 2, 2, 2, 5};
    EXPECT_EQ(locate_r(ties, 5, 2.0f), 1);
    EXPECT_EQ(locate_r(ties, 5, 3.0f), 4);
    const std::vector<int> xi{1, 2, 2, 2, 5};
    EXPECT_EQ(locate_i(xi, 5, 2), 1);
    EXPECT_EQ(locate_ib(xi, 3), 4);
    EXPECT_EQ(locate_i(xi, 3, 9), 3); // only the first n elements
    EXPECT_EQ(locate_ib(xi, -4), 1);
    EXPECT_EQ(locate_r({7.0f}, 1, 100.0f), 1);
    EXPECT_EQ(locate_r({7.0f}, 1, -100.0f), 1);
    // Descending order: only the first two tests decide.
    const std::vector<float> down{5, 4, 3, 2};
    EXPECT_EQ(locate_r(down, 4, 3.5f), 1); // x <= element 1
    EXPECT_EQ(locate_r(down, 4, 6.0f), 4); // any larger x
    // A value that does not order still gives a position in 1..n.
    EXPECT_EQ(locate_r(x, 4, std::numeric_limits<float>::quiet_NaN()), 1);
}

TEST(Bisection, BracketsEveryValueOfARandomTable) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> step(0.01f, 1.0f);
    std::vector<float> x(300);
    float v = 0.0f;
    // The elements are running sums of steps of at least 0.01, so the table rises strictly, as the
    // bracket test below needs.
    for (auto& e : x) e = v += step(gen);
    std::uniform_real_distribution<float> probe(x.front(), x.back());
    for (int k = 0; k < 2000; ++k) {
        const float p = probe(gen);
        const int j = locate_r(x, 300, p);
        ASSERT_GE(j, 1);
        ASSERT_LE(j, 300);
        // The two ends are left out: at x.front() the strict lower bound fails, and at x.back() j
        // is 300, so x[j] would lie past the end.
        if (p > x.front() && p < x.back()) {
            ASSERT_LT(x[static_cast<std::size_t>(j - 1)], p);
            ASSERT_LE(p, x[static_cast<std::size_t>(j)]);
        }
    }
}
