// The three-dimensional power-of-two transform hfft: its two conventions
// against numpy and a direct transform, the refused sizes and directions,
// the tables kept between calls, strided grids.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fft/KRSL_FFT.h"
#include "library/test_support.h"
#include "library/fft/fft_support.h"

namespace kfft = krsl_fft;
namespace ktr = krsl_text_records;
using fft_test::cd;
using fft_test::cf;

namespace {

// A contiguous grid of the extents holding the values.
ktr::array3<cf> grid_of(long n1, long n2, long n3, const std::vector<cf>& v) {
    ktr::array3<cf> g("grid", 1, n1, 1, n2, 1, n3);
    std::copy(v.begin(), v.end(), g.data());
    return g;
}

std::vector<cf> values_of(const ktr::array3<cf>& g) { return std::vector<cf>(g.data(), g.data() + g.size()); }

// The fixture transformed by hfft in a direction; the relative error.
double error_against_fixture(const std::string& name, int direction) {
    const fft_test::dft_case& c = fft_test::fixture(name);
    ktr::array3<cf> g = grid_of(c.extents[0], c.extents[1], c.extents[2], fft_test::sequence(c.size()));
    int st = -1;
    kfft::hfft(g, direction, st);
    EXPECT_EQ(st, 0);
    const std::vector<cd> ref = direction > 0 ? fft_test::reference(c, +1, 1.0)
                                              : fft_test::reference(c, -1, 1.0 / static_cast<double>(c.size()));
    return fft_test::relative_error(values_of(g), ref);
}

} // namespace

TEST(Hfft, BothDirectionsMatchNumpyOnAMixedGrid) {
    // 8 x 64 x 16: exponents 3, 6, 4, one radix-2 pass on the odd ones, one
    // set of tables (E = 4, L = 16) for all three dimensions.
    EXPECT_LT(error_against_fixture("g8x64x16", 1), 2e-6);
    EXPECT_EQ(kfft::hfft_table_exponent, 4);
    EXPECT_EQ(kfft::hfft_sine_table.size(), 16);
    EXPECT_LT(error_against_fixture("g8x64x16", -1), 2e-6);
}

TEST(Hfft, SmallestGridMatchesADirectTransform) {
    // 8 x 8 x 8: E = 2 and L = 4, although 8/4 is 2.
    const std::vector<long> ext = {8, 8, 8};
    const std::vector<cf> x = fft_test::sequence(512);
    for (int direction : {1, -1}) {
        ktr::array3<cf> g = grid_of(8, 8, 8, x);
        int st = -1;
        kfft::hfft(g, direction, st);
        ASSERT_EQ(st, 0);
        EXPECT_EQ(kfft::hfft_table_exponent, 2);
        std::vector<cd> ref = fft_test::direct_dft(fft_test::widened(x), ext, {1, 2, 3}, direction > 0 ? 1 : -1);
        if (direction < 0)
            for (cd& z : ref) z /= 512.0;
        EXPECT_LT(fft_test::relative_error(values_of(g), ref), 2e-6) << direction;
    }
}

TEST(Hfft, BitReversalsBeyondTheTableMatchADirectTransform) {
    // Lines longer than the table (L = nmax/4) reverse one or two bits more
    // than it holds: 16 x 8 x 8 (E = 2, 4 bits), 8 x 64 x 32 (E = 4, 6 and 5
    // bits), 128 x 8 x 8 (E = 5, 7 bits, odd).  Parseval and the round trip
    // hold as well.
    for (const auto& ext : std::vector<std::vector<long>>{{16, 8, 8}, {8, 64, 32}, {128, 8, 8}}) {
        const long n = ext[0] * ext[1] * ext[2];
        const std::vector<cf> x = fft_test::sequence(n);
        ktr::array3<cf> g = grid_of(ext[0], ext[1], ext[2], x);
        int st = -1;
        kfft::hfft(g, 1, st);
        ASSERT_EQ(st, 0);
        EXPECT_LT(fft_test::relative_error(values_of(g), fft_test::direct_dft(fft_test::widened(x), ext, {1, 2, 3}, 1)),
                  2e-6)
            << ext[0] << " " << ext[1] << " " << ext[2];
        EXPECT_NEAR(fft_test::energy(values_of(g)) / (static_cast<double>(n) * fft_test::energy(x)), 1.0, 2e-6);
        kfft::hfft(g, -1, st);
        ASSERT_EQ(st, 0);
        EXPECT_LT(fft_test::relative_error(values_of(g), fft_test::widened(x)), 1e-6);
    }
}

TEST(Hfft, DeltaAndSingleFrequency) {
    for (int direction : {1, -1}) {
        ktr::array3<cf> g("grid", 1, 8, 1, 16, 1, 32);
        g(1, 1, 1) = 1.0f;
        int st = -1;
        kfft::hfft(g, direction, st);
        ASSERT_EQ(st, 0);
        const float expect = direction > 0 ? 1.0f : 1.0f / 4096.0f;
        for (long k = 0; k < g.size(); ++k) {
            EXPECT_FLOAT_EQ(g.data()[k].real(), expect) << k;
            EXPECT_EQ(g.data()[k].imag(), 0.0f) << k;
        }
    }
    // x(j1, j2, j3) = exp(-2 pi i j1/N1): N at (1, 0, 0) with direction 1,
    // 1 at (N1 - 1, 0, 0) with direction -1.
    const long n1 = 16, n2 = 8, n3 = 32, n = n1 * n2 * n3;
    for (int direction : {1, -1}) {
        ktr::array3<cf> g("grid", 1, n1, 1, n2, 1, n3);
        for (long i3 = 1; i3 <= n3; ++i3)
            for (long i2 = 1; i2 <= n2; ++i2)
                for (long i1 = 1; i1 <= n1; ++i1)
                    g(i1, i2, i3) = std::polar(1.0f, -2.0f * 3.14159265f * static_cast<float>(i1 - 1) / n1);
        int st = -1;
        kfft::hfft(g, direction, st);
        ASSERT_EQ(st, 0);
        const long peak = direction > 0 ? 2 : n1;
        const float height = direction > 0 ? static_cast<float>(n) : 1.0f;
        for (long i3 = 1; i3 <= n3; ++i3)
            for (long i2 = 1; i2 <= n2; ++i2)
                for (long i1 = 1; i1 <= n1; ++i1) {
                    const bool at = i1 == peak && i2 == 1 && i3 == 1;
                    EXPECT_NEAR(std::abs(g(i1, i2, i3) - cf(at ? height : 0.0f, 0.0f)), 0.0, 2e-6 * height)
                        << direction << " " << i1 << " " << i2 << " " << i3;
                }
    }
}

TEST(Hfft, RoundTripsInBothOrders) {
    const std::vector<cf> x = fft_test::sequence(16 * 32 * 8);
    for (int first : {1, -1}) {
        ktr::array3<cf> g = grid_of(16, 32, 8, x);
        int st = -1;
        kfft::hfft(g, first, st);
        kfft::hfft(g, -first, st);
        ASSERT_EQ(st, 0);
        EXPECT_LT(fft_test::relative_error(values_of(g), fft_test::widened(x)), 1e-6) << first;
    }
}

TEST(Hfft, RefusedExtentsLeaveTheGridAndTablesAlone) {
    // Build tables first: a refused call must not change them.
    ktr::array3<cf> small("grid", 1, 8, 1, 8, 1, 8);
    int st = -1;
    kfft::hfft(small, 0, st);
    ASSERT_EQ(st, 0);
    const ktr::array1<float> sines = kfft::hfft_sine_table;
    for (long bad : {4L, 12L, 1L << 21, 0L, 1L}) {
        for (int pos = 0; pos < 3; ++pos) {
            std::array<long, 3> ext = {8, 16, 8};
            ext[static_cast<std::size_t>(pos)] = bad;
            // A view whose elements all alias one value: nothing may be read
            // or written before the extents are checked.
            cf one(1.5f, -2.5f);
            kfft::hfft(ktr::nd_view<cf, 3>(&one, ext, {0, 0, 0}), 1, st);
            EXPECT_EQ(st, 1) << bad << " at " << pos;
            EXPECT_EQ(one, cf(1.5f, -2.5f));
        }
    }
    EXPECT_EQ(kfft::hfft_table_exponent, 2);
    ASSERT_EQ(kfft::hfft_sine_table.size(), sines.size());
    for (long k = 1; k <= sines.size(); ++k) EXPECT_EQ(kfft::hfft_sine_table(k), sines(k));
}

TEST(Hfft, KeptTablesServeDirectionsOfMagnitudeTwo) {
    // Direction 0 builds tables for the grid and leaves it untouched.
    const fft_test::dft_case& c = fft_test::fixture("g8x64x16");
    const std::vector<cf> x = fft_test::sequence(c.size());
    ktr::array3<cf> g = grid_of(8, 64, 16, x);
    int st = -1;
    kfft::hfft(g, 0, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(values_of(g), x);
    EXPECT_EQ(kfft::hfft_table_exponent, 4);
    // Direction 2 and -2 use them on the same grid ...
    kfft::hfft(g, 2, st);
    ASSERT_EQ(st, 0);
    EXPECT_LT(fft_test::relative_error(values_of(g), fft_test::reference(c, +1, 1.0)), 2e-6);
    g = grid_of(8, 64, 16, x);
    kfft::hfft(g, -7, st);
    ASSERT_EQ(st, 0);
    EXPECT_LT(fft_test::relative_error(values_of(g), fft_test::reference(c, -1, 1.0 / c.size())), 2e-6);
    // ... and on a smaller one, unchanged (E stays 4).
    const std::vector<cf> y = fft_test::sequence(512);
    ktr::array3<cf> h = grid_of(8, 8, 8, y);
    kfft::hfft(h, 3, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(kfft::hfft_table_exponent, 4);
    EXPECT_LT(fft_test::relative_error(values_of(h), fft_test::direct_dft(fft_test::widened(y), {8, 8, 8}, {1, 2, 3}, 1)),
              2e-6);
    // Tables for E = 4 cannot serve a grid of 256 points (mmax - 2 = 6): refused.
    ktr::array3<cf> big = grid_of(8, 256, 8, fft_test::sequence(8 * 256 * 8));
    const std::vector<cf> before = values_of(big);
    kfft::hfft(big, 2, st);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(values_of(big), before);
}

TEST(Hfft, DirectionTwoBeforeAnyTableIsRefused) {
    // In a fresh process no table has been built yet.
    const krsl_test::scoped_fresh_process fresh;
    EXPECT_EXIT(
        {
            ktr::array3<cf> g = grid_of(8, 8, 8, fft_test::sequence(512));
            const std::vector<cf> before = values_of(g);
            int st = -1;
            kfft::hfft(g, 2, st);
            const bool refused = st == 1 && values_of(g) == before && kfft::hfft_table_exponent == 0;
            kfft::hfft(g, -2, st);
            std::exit(refused && st == 1 && values_of(g) == before ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Hfft, StridedSectionIsTransformedInPlace) {
    // Every second element of the first axis and the planes 3..18 of a
    // 16 x 64 x 20 array: an 8 x 64 x 16 grid with strides (2, 16, 1024).
    ktr::array3<cf> big("big", 1, 16, 1, 64, 1, 20);
    const std::vector<cf> noise = fft_test::sequence(big.size());
    std::copy(noise.begin(), noise.end(), big.data());
    const fft_test::dft_case& c = fft_test::fixture("g8x64x16");
    const std::vector<cf> x = fft_test::sequence(c.size());
    ktr::nd_view<cf, 3> section = ktr::nd_view<cf, 3>(big).section(1, 1, 15, 2).section(3, 3, 18);
    ASSERT_EQ(section.size(1), 8);
    ASSERT_EQ(section.size(3), 16);
    long k = 0;
    for (long i3 = 1; i3 <= 16; ++i3)
        for (long i2 = 1; i2 <= 64; ++i2)
            for (long i1 = 1; i1 <= 8; ++i1) section(i1, i2, i3) = x[static_cast<std::size_t>(k++)];
    int st = -1;
    kfft::hfft(section, -1, st);
    ASSERT_EQ(st, 0);
    std::vector<cf> got;
    for (long i3 = 1; i3 <= 16; ++i3)
        for (long i2 = 1; i2 <= 64; ++i2)
            for (long i1 = 1; i1 <= 8; ++i1) got.push_back(section(i1, i2, i3));
    EXPECT_LT(fft_test::relative_error(got, fft_test::reference(c, -1, 1.0 / c.size())), 2e-6);
    // The elements outside the section are untouched.
    for (long i3 = 1; i3 <= 20; ++i3)
        for (long i2 = 1; i2 <= 64; ++i2)
            for (long i1 = 1; i1 <= 16; ++i1) {
                if (i1 % 2 == 1 && i3 >= 3 && i3 <= 18) continue;
                const long flat = (i1 - 1) + 16 * ((i2 - 1) + 64 * (i3 - 1));
                ASSERT_EQ(big(i1, i2, i3), noise[static_cast<std::size_t>(flat)]) << i1 << " " << i2 << " " << i3;
            }
}

TEST(Hfft, AGridTooLargeForMemoryStopsTheProgram) {
    // 2^20 x 2^20 x 2^20 accepted extents (a view whose elements all alias
    // one value): the work array of 2^61 reals cannot be had.  The program
    // stops as for any failed allocation (status 1, a message), and no
    // exception leaves the library.
    EXPECT_EXIT(
        {
            cf one(1.0f, 0.0f);
            int st = -1;
            kfft::hfft(ktr::nd_view<cf, 3>(&one, {1L << 20, 1L << 20, 1L << 20}, {0, 0, 0}), 1, st);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}
