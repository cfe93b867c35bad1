// The split-radix transform sfft / f_fft and the convolutions convol and
// convol_peaks: conventions against numpy and a direct transform, refused
// lengths (with and without a status), the convolution of a delta and of two
// Gaussians, unit area and the resampling of convol_peaks.
#include <gtest/gtest.h>

#include <cmath>

#include "fft/KRSL_FFT.h"
#include "library/fft/fft_support.h"

namespace kfft = krsl_fft;
namespace ktr = krsl_text_records;
using fft_test::cd;
using fft_test::cf;

namespace {

constexpr double pi = 3.14159265358979323846;

// Profiles of the convolutions: p(1) is the standard deviation, p(2) (when
// given) the centre.
float gaussian(float x, ktr::cvec_view<float> p) {
    const float s = p(1), c = p.size() > 1 ? p(2) : 0.0f;
    return std::exp(-0.5f * (x - c) * (x - c) / (s * s)) / (s * std::sqrt(2.0f * static_cast<float>(pi)));
}
float triangle(float x, ktr::cvec_view<float> p) { return std::max(0.0f, p(1) - std::fabs(x)); }
float zero(float, ktr::cvec_view<float>) { return 0.0f; }
// A one at the abscissa p(1) (within a tenth of the step p(2)), zero elsewhere.
float spike(float x, ktr::cvec_view<float> p) { return std::fabs(x - p(1)) < 0.1f * p(2) ? 1.0f : 0.0f; }

double area(const ktr::array1<float>& r, double step) {
    double s = 0;
    for (long i = 1; i <= r.size(); ++i) s += r(i);
    return s * step;
}

} // namespace

TEST(SplitRadix, BothModesMatchNumpyAndADirectTransform) {
    for (const char* name : {"n2", "n8", "n1024"}) {
        const fft_test::dft_case& c = fft_test::fixture(name);
        const std::vector<cf> x = fft_test::sequence(c.size());
        std::vector<cf> a = x;
        int st = -1;
        kfft::sfft(a, "", &st);
        ASSERT_EQ(st, 0);
        EXPECT_LT(fft_test::relative_error(a, fft_test::reference(c, -1, 1.0)), 2e-6) << name;
        a = x;
        kfft::sfft(a, "INV  ", &st);
        ASSERT_EQ(st, 0);
        EXPECT_LT(fft_test::relative_error(a, fft_test::reference(c, 1, 1.0 / c.size())), 2e-6) << name;
    }
    for (long n : {4L, 16L, 32L, 128L}) {
        const std::vector<cf> x = fft_test::sequence(n);
        std::vector<cf> a = x;
        kfft::sfft(a);
        EXPECT_LT(fft_test::relative_error(a, fft_test::direct_dft(fft_test::widened(x), {n}, {1}, -1)), 2e-6) << n;
    }
}

TEST(SplitRadix, RefusedLengthsLeaveTheArrayUnchanged) {
    for (long n : {0L, 1L, 3L, 12L, 100L}) {
        const std::vector<cf> x = fft_test::sequence(n);
        std::vector<cf> a = x;
        int st = 0;
        kfft::sfft(a, "", &st);
        EXPECT_EQ(st, 1) << n;
        EXPECT_EQ(a, x) << n;
        // Without a status the length is refused all the same.
        kfft::sfft(a, "INV");
        EXPECT_EQ(a, x) << n;
        // f_fft returns the copy as it was, with status 1 when asked.
        st = 0;
        const ktr::array1<cf> y = kfft::f_fft(x, "", &st);
        EXPECT_EQ(st, 1);
        ASSERT_EQ(y.size(), n);
        for (long i = 1; i <= n; ++i) EXPECT_EQ(y(i), x[static_cast<std::size_t>(i - 1)]);
    }
    // 2^21 points: a view whose elements alias one value, refused unread.
    cf one(2.0f, 3.0f);
    int st = 0;
    kfft::sfft(ktr::vec_view<cf>(&one, 1L << 21, 0), "", &st);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(one, cf(2.0f, 3.0f));
    EXPECT_FALSE(kfft::split_radix_length(1L << 21));
    EXPECT_TRUE(kfft::split_radix_length(1L << 20));
    EXPECT_TRUE(kfft::split_radix_length(2));
}

TEST(SplitRadix, DeltaModesAndTheLongestLength) {
    for (long n : {2L, 4L, 8L, 1L << 20}) {
        std::vector<cf> a(static_cast<std::size_t>(n));
        a[0] = 1.0f;
        std::vector<cf> b = a;
        int st = -1;
        kfft::sfft(b, "", &st);
        ASSERT_EQ(st, 0);
        for (long k = 0; k < n; ++k) ASSERT_EQ(b[static_cast<std::size_t>(k)], cf(1.0f, 0.0f)) << n << " " << k;
        b = a;
        kfft::sfft(b, "INV", &st);
        for (long k = 0; k < n; ++k) ASSERT_EQ(b[static_cast<std::size_t>(k)], cf(1.0f / n, 0.0f)) << n << " " << k;
        // "inv" in lower case is the forward transform.
        b = a;
        kfft::sfft(b, "inv", &st);
        for (long k = 0; k < n; ++k) ASSERT_EQ(b[static_cast<std::size_t>(k)], cf(1.0f, 0.0f)) << n << " " << k;
    }
    // 2^20 points: Parseval and the round trip.
    const std::vector<cf> x = fft_test::sequence(1L << 20);
    std::vector<cf> a = x;
    kfft::sfft(a);
    EXPECT_NEAR(fft_test::energy(a) / (fft_test::energy(x) * static_cast<double>(1L << 20)), 1.0, 1e-5);
    kfft::sfft(a, "INV");
    EXPECT_LT(fft_test::relative_error(a, fft_test::widened(x)), 2e-6);
}

TEST(SplitRadix, FunctionFormLeavesItsArgument) {
    const std::vector<cf> x = fft_test::sequence(256);
    const std::vector<cf> keep = x;
    // A strided view: every second element of 512.
    std::vector<cf> wide(512);
    for (std::size_t k = 0; k < 256; ++k) wide[2 * k] = x[k];
    const ktr::cvec_view<cf> strided(wide.data(), 256, 2);
    const ktr::array1<cf> y = kfft::f_fft(strided, "INV");
    std::vector<cf> a = x;
    kfft::sfft(a, "INV");
    ASSERT_EQ(y.size(), 256);
    for (long i = 1; i <= 256; ++i) EXPECT_EQ(y(i), a[static_cast<std::size_t>(i - 1)]);
    for (std::size_t k = 0; k < 256; ++k) EXPECT_EQ(wide[2 * k], keep[k]);
}

TEST(Convolution, DeltaSignalGivesTheHalfStepAveragesOfTheKernel) {
    // g is 1 at x_(h+1) and 0 elsewhere: the result is f(x_1), then
    // (f(x_(i-1)) + f(x_i))/2, divided by their area.
    const kfft::sampling_range_type range{64, -3.0f, 4.0f};
    const float step = (range.x_last - range.x_first) / 63.0f;
    const float xh1 = range.x_first + 32.0f * step;
    const std::vector<float> pf{2.5f}, pg{xh1, step};
    int st = -1;
    const ktr::array1<float> r = kfft::convol(triangle, pf, spike, pg, range, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(r.size(), 64);
    std::vector<double> expect(64);
    double sum = 0;
    for (long i = 1; i <= 64; ++i) {
        const float xi = range.x_first + static_cast<float>(i - 1) * step;
        const float xp = range.x_first + static_cast<float>(i - 2) * step;
        expect[static_cast<std::size_t>(i - 1)] =
            i == 1 ? triangle(xi, pf) : 0.5 * (triangle(xp, pf) + triangle(xi, pf));
        sum += expect[static_cast<std::size_t>(i - 1)];
    }
    for (long i = 1; i <= 64; ++i)
        EXPECT_NEAR(r(i), expect[static_cast<std::size_t>(i - 1)] / (sum * step), 2e-5) << i;
    EXPECT_NEAR(area(r, step), 1.0, 1e-5);
}

TEST(Convolution, RefusedCountsAndAZeroArea) {
    for (int count : {0, 1, 3, 100, 1 << 21}) {
        int st = 0;
        const kfft::sampling_range_type range{count, 0.0f, 1.0f};
        const ktr::array1<float> r = kfft::convol(gaussian, std::vector<float>{1.0f}, gaussian,
                                                  std::vector<float>{1.0f}, range, &st);
        EXPECT_EQ(st, 1) << count;
        ASSERT_EQ(r.size(), std::max(count, 0)) << count;
        for (long i = 1; i <= r.size(); ++i) ASSERT_TRUE(std::isnan(r(i))) << count;
    }
    int st = 0;
    EXPECT_EQ(kfft::convol_peaks(gaussian, std::vector<float>{1.0f}, gaussian, std::vector<float>{1.0f}, 5.0f, 1, &st)
                  .size(),
              1);
    EXPECT_EQ(st, 1);
    // A function that is zero everywhere has no area: the values stay zero.
    const ktr::array1<float> r = kfft::convol(zero, std::vector<float>{1.0f}, gaussian, std::vector<float>{0.3f},
                                              kfft::sampling_range_type{32, -2.0f, 2.0f}, &st);
    EXPECT_EQ(st, 0);
    for (long i = 1; i <= 32; ++i) EXPECT_EQ(r(i), 0.0f);
}

TEST(Convolution, TwoGaussiansGiveTheGaussianOfTheSummedVariances) {
    // Widths 1 and 0.5, sampled over +-10 on 512 points (n a power of two)
    // and resampled onto 300: the Gaussian of width sqrt(1.25), unit area.
    const float s1 = 1.0f, s2 = 0.5f, w = 10.0f;
    const double s = std::sqrt(1.25);
    for (int n : {512, 300}) {
        int st = -1;
        const ktr::array1<float> r =
            kfft::convol_peaks(gaussian, std::vector<float>{s1}, gaussian, std::vector<float>{s2}, w, n, &st);
        ASSERT_EQ(st, 0);
        ASSERT_EQ(r.size(), n);
        const double step = 2.0 * w / (n - 1);
        double worst = 0;
        for (long i = 1; i <= n; ++i) {
            const double x = -w + (i - 1) * step;
            const double g = std::exp(-0.5 * x * x / (s * s)) / (s * std::sqrt(2.0 * pi));
            worst = std::max(worst, std::fabs(r(i) - g));
        }
        EXPECT_LT(worst, 1e-3 / (s * std::sqrt(2.0 * pi))) << n;
        EXPECT_NEAR(area(r, step), 1.0, 2e-3) << n;
    }
    // convol on a range symmetric about 0: the kernel's centre 0 lies half a
    // step before x_(h+1), which sits at lag zero, and the half-step average
    // puts the result back on the points.
    const kfft::sampling_range_type range{256, -8.0f, 8.0f};
    const float step = 16.0f / 255.0f;
    int st = -1;
    const ktr::array1<float> r =
        kfft::convol(gaussian, std::vector<float>{s1}, gaussian, std::vector<float>{s2}, range, &st);
    ASSERT_EQ(st, 0);
    EXPECT_NEAR(area(r, step), 1.0, 1e-5);
    for (long i = 1; i <= 256; ++i) {
        const double x = range.x_first + (i - 1) * step;
        EXPECT_NEAR(r(i), std::exp(-0.5 * x * x / (s * s)) / (s * std::sqrt(2.0 * pi)), 5e-4) << i;
    }
}

TEST(Convolution, PeaksWorkOnAPowerOfTwoAndResample) {
    // n = 64: 64 points, the same values as convol on the range -H .. H.
    const std::vector<float> pf{0.8f}, pg{0.6f, 0.3f};
    const float w = 6.0f, H = 0.8f * 6.0f;
    int st = -1;
    const ktr::array1<float> p64 = kfft::convol_peaks(gaussian, pf, gaussian, pg, w, 64, &st);
    const ktr::array1<float> c64 =
        kfft::convol(gaussian, pf, gaussian, pg, kfft::sampling_range_type{64, -H, H}, &st);
    ASSERT_EQ(p64.size(), 64);
    for (long i = 1; i <= 64; ++i) EXPECT_EQ(p64(i), c64(i)) << i;
    // n = 100: the convolution on 128 points, resampled onto 100 by linear
    // interpolation; the last output is the last grid value.
    const ktr::array1<float> p100 = kfft::convol_peaks(gaussian, pf, gaussian, pg, w, 100, &st);
    const ktr::array1<float> c128 =
        kfft::convol(gaussian, pf, gaussian, pg, kfft::sampling_range_type{128, -H, H}, &st);
    ASSERT_EQ(p100.size(), 100);
    EXPECT_EQ(p100(100), c128(128));
    EXPECT_EQ(p100(1), c128(1));
    const double grid = 2.0 * H / 127.0, out = 2.0 * H / 99.0;
    for (long i = 2; i <= 99; ++i) {
        const double t = (i - 1) * out / grid;
        const long j = static_cast<long>(std::floor(t)) + 1;
        const double f = t - (j - 1);
        EXPECT_NEAR(p100(i), (1 - f) * c128(j) + f * c128(j + 1), 2e-6) << i;
    }
}
