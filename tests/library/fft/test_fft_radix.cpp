// The mixed-radix transforms: fftn, fftradix and the wrappers fft1d ...
// fft7d against numpy and a direct transform, their unitary scaling, the
// dimension list and its refusals, strided arrays and statusf.
#include <gtest/gtest.h>

#include "fft/KRSL_FFT.h"
#include "library/fft/fft_support.h"

namespace kfft = krsl_fft;
namespace ktr = krsl_text_records;
using fft_test::cd;
using fft_test::cf;

namespace {

template <int R>
std::vector<cf> values(const ktr::nd_array<cf, R>& a) {
    return std::vector<cf>(a.data(), a.data() + a.size());
}

ktr::nd_array<cf, 1> line_of(const std::vector<cf>& v) {
    ktr::nd_array<cf, 1> a("line", {static_cast<long>(v.size())});
    std::copy(v.begin(), v.end(), a.data());
    return a;
}

// The accuracy of one transform whose longest line has n points: the
// rotation factors and the cosines of an odd factor come from
// single-precision recurrences of up to n/4 (or p/2) steps, so the error
// grows with the length (about 1.2e-5 at n = 1024, 1.6e-5 at the prime 1009).
double tolerance(long n) { return 4e-6 + 3e-8 * static_cast<double>(n); }

} // namespace

TEST(MixedRadix, OneDimensionMatchesNumpyInBothDirections) {
    // Powers of two (radix 4 with a factor 4 or 2 in the middle), mixed
    // lengths (3 2 2 5 2 3), odd squares (3 5 5 3) and primes (one general
    // odd pass each).
    for (const char* name : {"n2", "n8", "n17", "n97", "n225", "n360", "n1009", "n1024"}) {
        const fft_test::dft_case& c = fft_test::fixture(name);
        const std::vector<cf> x = fft_test::sequence(c.size());
        const double scale = 1.0 / std::sqrt(static_cast<double>(c.size()));
        for (bool inverse : {false, true}) {
            kfft::statusf = -1;
            const ktr::nd_array<cf, 1> y = kfft::fft1d(line_of(x), std::nullopt, inverse);
            EXPECT_EQ(kfft::statusf, 0);
            EXPECT_LT(fft_test::relative_error(values(y), fft_test::reference(c, inverse ? 1 : -1, scale)),
                      tolerance(c.size()))
                << name << (inverse ? " inverse" : " forward");
            // Parseval: the unitary transform keeps the sum of squares.
            EXPECT_NEAR(fft_test::energy(values(y)) / fft_test::energy(x), 1.0, tolerance(c.size())) << name;
        }
    }
}

TEST(MixedRadix, FactorListsOfManyShapesMatchADirectTransform) {
    // 12: 2 3 2; 49: 7 7 (a general odd factor twice, its table reused);
    // 143: 11 13 (rebuilt); 2310: 2 3 5 7 11 (five square-free digits, one
    // permutation of cycles); 6300: 3 5 2 7 2 5 3 (squares around a
    // square-free middle); 64: 4 4 4; 4: 4; 3 and 5: one pass.
    for (long n : {3L, 4L, 5L, 12L, 49L, 64L, 143L, 2310L, 6300L}) {
        const std::vector<cf> x = fft_test::sequence(n);
        for (bool inverse : {false, true}) {
            std::vector<cf> a = x;
            int st = -1;
            kfft::fftn(a, std::vector<int>{static_cast<int>(n)}, std::nullopt, inverse, &st);
            ASSERT_EQ(st, 0);
            std::vector<cd> ref = fft_test::direct_dft(fft_test::widened(x), {n}, {1}, inverse ? 1 : -1);
            for (cd& z : ref) z /= std::sqrt(static_cast<double>(n));
            EXPECT_LT(fft_test::relative_error(a, ref), tolerance(n)) << n << (inverse ? " inverse" : " forward");
        }
    }
}

TEST(MixedRadix, DeltaRoundTripAndFourthPower) {
    for (long n : {1L, 2L, 30L, 97L, 256L}) {
        std::vector<cf> a(static_cast<std::size_t>(n));
        a[0] = 1.0f;
        for (bool inverse : {false, true}) {
            std::vector<cf> b = a;
            kfft::fftn(b, std::vector<int>{static_cast<int>(n)}, std::nullopt, inverse);
            const float expect = 1.0f / std::sqrt(static_cast<float>(n));
            for (long k = 0; k < n; ++k) {
                EXPECT_NEAR(b[static_cast<std::size_t>(k)].real(), expect, 1e-6f) << n << " " << k;
                EXPECT_NEAR(b[static_cast<std::size_t>(k)].imag(), 0.0f, 1e-6f) << n << " " << k;
            }
        }
    }
    // Forward then inverse, and four forward transforms, give the input back.
    for (long n : {360L, 1009L, 1024L}) {
        const std::vector<cf> x = fft_test::sequence(n);
        const std::vector<int> dims{static_cast<int>(n)};
        std::vector<cf> a = x;
        kfft::fftn(a, dims, std::nullopt, false);
        kfft::fftn(a, dims, std::nullopt, true);
        EXPECT_LT(fft_test::relative_error(a, fft_test::widened(x)), 2 * tolerance(n)) << n;
        a = x;
        for (int k = 0; k < 4; ++k) kfft::fftn(a, dims);
        EXPECT_LT(fft_test::relative_error(a, fft_test::widened(x)), 4 * tolerance(n)) << n;
    }
}

TEST(MixedRadix, MultiDimensionalArraysAndDimensionLists) {
    // fft3d of 8 x 64 x 16 and of 7 x 1 x 5 (the middle length 1 skipped, N = 35).
    for (const char* name : {"g8x64x16", "g7x1x5"}) {
        const fft_test::dft_case& c = fft_test::fixture(name);
        ktr::nd_array<cf, 3> a("grid", {c.extents[0], c.extents[1], c.extents[2]});
        const std::vector<cf> x = fft_test::sequence(c.size());
        std::copy(x.begin(), x.end(), a.data());
        for (bool inverse : {false, true}) {
            const ktr::nd_array<cf, 3> y = kfft::fft3d(a, std::nullopt, inverse);
            EXPECT_EQ(kfft::statusf, 0);
            EXPECT_LT(fft_test::relative_error(values(y), fft_test::reference(c, inverse ? 1 : -1,
                                                                                1.0 / std::sqrt(double(c.size())))),
                      tolerance(64))
                << name;
        }
    }
    // A two-dimensional array with the list (2): along the second dimension
    // only, scaled by 1/sqrt(L2).
    {
        const fft_test::dft_case& c = fft_test::fixture("g6x10_dim2");
        ktr::nd_array<cf, 2> a("matrix", {6, 10});
        const std::vector<cf> x = fft_test::sequence(c.size());
        std::copy(x.begin(), x.end(), a.data());
        const ktr::nd_array<cf, 2> y = kfft::fft2d(a, std::vector<int>{2});
        EXPECT_EQ(kfft::statusf, 0);
        EXPECT_LT(fft_test::relative_error(values(y), fft_test::reference(c, -1, 1.0 / std::sqrt(10.0))), 2e-6);
    }
    // The list (3, 1) of a 12 x 9 x 4 array: the third and the first, N = 48.
    {
        const fft_test::dft_case& c = fft_test::fixture("g12x9x4_dims31");
        std::vector<cf> a = fft_test::sequence(c.size());
        int st = -1;
        kfft::fftn(a, std::vector<int>{12, 9, 4}, std::vector<int>{3, 1}, true, &st);
        ASSERT_EQ(st, 0);
        EXPECT_LT(fft_test::relative_error(a, fft_test::reference(c, 1, 1.0 / std::sqrt(48.0))), 2e-6);
    }
    // A list longer than the rank: its first r entries.
    {
        const fft_test::dft_case& c = fft_test::fixture("g6x10_dim2");
        std::vector<cf> a = fft_test::sequence(c.size());
        int st = -1;
        kfft::fftn(a, std::vector<int>{6, 10}, std::vector<int>{2, 2, 7}, false, &st);
        ASSERT_EQ(st, 0);
        std::vector<cd> ref = fft_test::direct_dft(fft_test::widened(fft_test::sequence(c.size())), {6, 10}, {2, 2}, -1);
        for (cd& z : ref) z /= 10.0;
        EXPECT_LT(fft_test::relative_error(a, ref), 2e-6);
    }
}

TEST(MixedRadix, HigherRanksMatchADirectTransform) {
    const std::vector<long> ext = {2, 3, 1, 2, 5, 1, 3};
    long n = 1;
    for (long e : ext) n *= e;
    const std::vector<cf> x = fft_test::sequence(n);
    ktr::nd_array<cf, 7> a("rank 7", {2, 3, 1, 2, 5, 1, 3});
    std::copy(x.begin(), x.end(), a.data());
    const ktr::nd_array<cf, 7> y = kfft::fft7d(a, std::nullopt, true);
    EXPECT_EQ(kfft::statusf, 0);
    std::vector<cd> ref = fft_test::direct_dft(fft_test::widened(x), ext, {1, 2, 3, 4, 5, 6, 7}, 1);
    for (cd& z : ref) z /= std::sqrt(static_cast<double>(n));
    EXPECT_LT(fft_test::relative_error(values(y), ref), 2e-6);
    // The ranks between: the first dimensions of the same data.
    ktr::nd_array<cf, 4> a4("rank 4", {2, 3, 5, 4});
    ktr::nd_array<cf, 5> a5("rank 5", {2, 3, 5, 2, 2});
    ktr::nd_array<cf, 6> a6("rank 6", {2, 3, 5, 2, 1, 2});
    const std::vector<cf> z = fft_test::sequence(120);
    std::copy(z.begin(), z.end(), a4.data());
    std::copy(z.begin(), z.end(), a5.data());
    std::copy(z.begin(), z.end(), a6.data());
    std::vector<cd> r4 = fft_test::direct_dft(fft_test::widened(z), {2, 3, 5, 4}, {1, 2, 3, 4}, -1);
    for (cd& w : r4) w /= std::sqrt(120.0);
    EXPECT_LT(fft_test::relative_error(values(kfft::fft4d(a4)), r4), 2e-6);
    std::vector<cd> r5 = fft_test::direct_dft(fft_test::widened(z), {2, 3, 5, 2, 2}, {4, 5}, -1);
    for (cd& w : r5) w /= 2.0;
    EXPECT_LT(fft_test::relative_error(values(kfft::fft5d(a5, std::vector<int>{4, 5})), r5), 2e-6);
    std::vector<cd> r6 = fft_test::direct_dft(fft_test::widened(z), {2, 3, 5, 2, 1, 2}, {1, 2, 3, 4, 5, 6}, -1);
    for (cd& w : r6) w /= std::sqrt(120.0);
    EXPECT_LT(fft_test::relative_error(values(kfft::fft6d(a6)), r6), 2e-6);
}

TEST(MixedRadix, StridedArraysGiveTheSameTransform) {
    // Every third row and the columns 2..11 of a 30 x 12 matrix as a 10 x 10 array.
    ktr::nd_array<cf, 2> big("big", {30, 12});
    const std::vector<cf> noise = fft_test::sequence(big.size());
    std::copy(noise.begin(), noise.end(), big.data());
    const ktr::nd_view<const cf, 2> section = big.view().section(1, 1, 28, 3).section(2, 2, 11);
    ASSERT_EQ(section.size(1), 10);
    ASSERT_EQ(section.size(2), 10);
    ktr::nd_array<cf, 2> copy("copy", {10, 10});
    for (long j = 1; j <= 10; ++j)
        for (long i = 1; i <= 10; ++i) copy(i, j) = section(i, j);
    const ktr::nd_array<cf, 2> a = kfft::fft2d(section), b = kfft::fft2d(copy);
    EXPECT_EQ(values(a), values(b));
    EXPECT_EQ(values(big), noise);
}

TEST(MixedRadix, RefusedDimensionListsAndCounts) {
    // An entry outside 1 .. r is refused with a nonzero status before
    // anything is scaled or transformed: the array is left as it was.
    const std::vector<cf> x = fft_test::sequence(60);
    for (const std::vector<int>& list :
         std::vector<std::vector<int>>{{0}, {3}, {-1}, {1, 3}, {2, 0}, {1, 2, 3}}) {
        std::vector<cf> a = x;
        int st = 0;
        kfft::fftn(a, std::vector<int>{6, 10}, list, false, &st);
        if (list.size() == 3) {
            // only the first r = 2 entries count: (1, 2) is a valid list
            EXPECT_EQ(st, 0);
            continue;
        }
        EXPECT_NE(st, 0) << list[0];
        EXPECT_EQ(a, x) << list[0];
        // Without a status the array is left alone too.
        a = x;
        kfft::fftn(a, std::vector<int>{6, 10}, list);
        EXPECT_EQ(a, x);
    }
    // The wrappers report through statusf and return the copy untransformed.
    ktr::nd_array<cf, 2> m("matrix", {6, 10});
    std::copy(x.begin(), x.end(), m.data());
    const ktr::nd_array<cf, 2> y = kfft::fft2d(m, std::vector<int>{3});
    EXPECT_NE(kfft::statusf, 0);
    EXPECT_EQ(values(y), x);
    kfft::fft2d(m);
    EXPECT_EQ(kfft::statusf, 0);
    // Dimensions that describe more elements than the array holds, or a
    // negative length, are refused before anything is touched.
    std::vector<cf> a = x;
    int st = 0;
    kfft::fftn(a, std::vector<int>{6, 11}, std::nullopt, false, &st);
    EXPECT_EQ(st, kfft::status_refused);
    kfft::fftn(a, std::vector<int>{-6, -10}, std::nullopt, false, &st);
    EXPECT_EQ(st, kfft::status_refused);
    EXPECT_EQ(a, x);
    // fftradix checks its counts: nspan must be a multiple of n, ntotal of nspan.
    kfft::fftradix(a, 60, 7, 60, false, &st);
    EXPECT_EQ(st, kfft::status_refused);
    kfft::fftradix(a, 61, 6, 6, false, &st);
    EXPECT_EQ(st, kfft::status_refused);
    EXPECT_EQ(a, x);
    // A length below 2 does nothing and writes no status.
    st = 77;
    kfft::fftradix(a, 60, 1, 6, false, &st);
    EXPECT_EQ(st, 77);
    EXPECT_EQ(a, x);
}

TEST(MixedRadix, ArraysWithAnEmptyDimensionAreNotRefused) {
    // An extent of 0 leaves nothing to transform: a success (status 0),
    // whichever dimension it is, through fftn, fftradix and the wrappers.
    std::vector<cf> none;
    for (const std::vector<int>& dims : std::vector<std::vector<int>>{{0}, {0, 5}, {5, 0}, {3, 0, 4}}) {
        int st = -1;
        kfft::fftn(none, dims, std::nullopt, false, &st);
        EXPECT_EQ(st, 0) << dims.size() << " " << dims[0];
    }
    int st = -1;
    kfft::fftradix(none, 0, 5, 0, true, &st);
    EXPECT_EQ(st, 0);
    kfft::statusf = -1;
    EXPECT_EQ(kfft::fft2d(ktr::nd_array<cf, 2>("matrix", {0, 5})).size(), 0);
    EXPECT_EQ(kfft::statusf, 0);
    kfft::statusf = -1;
    kfft::fft3d(ktr::nd_array<cf, 3>("grid", {4, 0, 5}), std::vector<int>{3, 1});
    EXPECT_EQ(kfft::statusf, 0);
    // A list entry outside 1 .. r is refused all the same.
    kfft::fftn(none, std::vector<int>{0, 5}, std::vector<int>{3}, false, &st);
    EXPECT_EQ(st, kfft::status_refused);
}
