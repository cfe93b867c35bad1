// krsl_fft: the split-radix transform and the FFT convolution of profiles.
//
// The transform is the split-radix decimation-in-frequency program of
// Sorensen, Heideman and Burrus (IEEE Trans. ASSP-34 (1986) 152, program
// "FFT"): L-shaped butterflies over the stages of span n, n/2, ..., 4, a last
// stage of two-point butterflies, then the bit-reversal exchange loop, on the
// real and imaginary parts in separate arrays indexed from 1.  The inverse
// conjugates before and after and divides by n.
#include "fft/KRSL_FFT.h"

#include <cmath>
#include <limits>
#include <vector>

#include "text_records/KRSL_Text_Records_Fixed.h"

namespace krsl_fft {

namespace {

constexpr long max_split_length = 1L << 20;

bool inverse_mode(std::string_view mode) { return krsl_text_records::trim_view(mode) == "INV"; }

// The published program on x(1..n), y(1..n) (index 0 unused), n = 2^m.
void split_radix(std::vector<float>& xv, std::vector<float>& yv, long n) {
    float* x = xv.data();
    float* y = yv.data();
    long n2 = 2 * n;
    while (n2 > 4) {
        n2 /= 2;
        const long n4 = n2 / 4;
        const float e = 6.28318530717958647692f / static_cast<float>(n2);
        float a = 0.0f;
        for (long j = 1; j <= n4; ++j) {
            const float a3 = 3.0f * a;
            const float cc1 = std::cos(a), ss1 = std::sin(a);
            const float cc3 = std::cos(a3), ss3 = std::sin(a3);
            a = static_cast<float>(j) * e;
            long is = j, id = 2 * n2;
            do {
                for (long i0 = is; i0 <= n - 1; i0 += id) {
                    const long i1 = i0 + n4, i2 = i1 + n4, i3 = i2 + n4;
                    float r1 = x[i0] - x[i2];
                    x[i0] = x[i0] + x[i2];
                    float r2 = x[i1] - x[i3];
                    x[i1] = x[i1] + x[i3];
                    const float s1 = y[i0] - y[i2];
                    y[i0] = y[i0] + y[i2];
                    float s2 = y[i1] - y[i3];
                    y[i1] = y[i1] + y[i3];
                    const float s3 = r1 - s2;
                    r1 = r1 + s2;
                    s2 = r2 - s1;
                    r2 = r2 + s1;
                    x[i2] = r1 * cc1 - s2 * ss1;
                    y[i2] = -s2 * cc1 - r1 * ss1;
                    x[i3] = s3 * cc3 + r2 * ss3;
                    y[i3] = r2 * cc3 - s3 * ss3;
                }
                is = 2 * id - n2 + j;
                id = 4 * id;
            } while (is < n);
        }
    }
    // The last stage: two-point butterflies.
    long is = 1, id = 4;
    do {
        for (long i0 = is; i0 <= n; i0 += id) {
            const long i1 = i0 + 1;
            float r1 = x[i0];
            x[i0] = r1 + x[i1];
            x[i1] = r1 - x[i1];
            r1 = y[i0];
            y[i0] = r1 + y[i1];
            y[i1] = r1 - y[i1];
        }
        is = 2 * id - 1;
        id = 4 * id;
    } while (is < n);
    // The bit-reversal counter.
    long j = 1;
    for (long i = 1; i <= n - 1; ++i) {
        if (i < j) {
            std::swap(x[j], x[i]);
            std::swap(y[j], y[i]);
        }
        long k = n / 2;
        while (k < j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
}

// The transform of the view in place, its length already checked.
void split_transform(vec_view<complex_sp> a, bool inv) {
    const long n = a.size();
    std::vector<float> x(static_cast<std::size_t>(n + 1)), y(static_cast<std::size_t>(n + 1));
    for (long i = 1; i <= n; ++i) {
        x[static_cast<std::size_t>(i)] = a.u(i).real();
        y[static_cast<std::size_t>(i)] = inv ? -a.u(i).imag() : a.u(i).imag();
    }
    split_radix(x, y, n);
    if (inv) {
        const float fn = static_cast<float>(n);
        for (long i = 1; i <= n; ++i) {
            x[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(i)] / fn;
            y[static_cast<std::size_t>(i)] = -y[static_cast<std::size_t>(i)] / fn;
        }
    }
    for (long i = 1; i <= n; ++i) a.u(i) = complex_sp(x[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)]);
}

// A refused convolution: count values of NaN.
array1<float> refused_profile(long count, int* status) {
    if (status) *status = status_refused;
    return array1<float>("convolution", 1, std::max(count, 0L), std::numeric_limits<float>::quiet_NaN());
}

// The circular convolution of f and g sampled on the grid x(1..M) (M a
// power of two), with the half-step correction and the normalisation to unit
// area: Re a(1..M).
array1<float> convolve_on_grid(profile_function f, cvec_view<float> pf, profile_function g, cvec_view<float> pg,
                               const array1<float>& x, float step) {
    const long M = x.size();
    const long h = M / 2;
    array1<complex_sp> kernel("kernel", 1, M), signal("signal", 1, M);
    for (long j = 1; j <= M; ++j) {
        kernel(j <= h ? h + j : j - h) = complex_sp(f(x(j), pf), 0.0f);
        signal(j) = complex_sp(g(x(j), pg), 0.0f);
    }
    split_transform(kernel, false);
    split_transform(signal, false);
    for (long j = 1; j <= M; ++j) {
        const complex_sp p = kernel(j), q = signal(j);
        signal(j) = complex_sp(p.real() * q.real() - p.imag() * q.imag(), p.real() * q.imag() + p.imag() * q.real());
    }
    split_transform(signal, true);
    array1<float> r("convolution", 1, M);
    r(1) = signal(1).real();
    for (long i = 2; i <= M; ++i) r(i) = (signal(i - 1).real() + signal(i).real()) / 2.0f;
    float sum = 0.0f;
    for (long i = 1; i <= M; ++i) sum += r(i);
    const float area = step * sum;
    if (area != 0.0f)
        for (long i = 1; i <= M; ++i) r(i) = r(i) / area;
    return r;
}

} // namespace

bool split_radix_length(long n) {
    return n >= 2 && n <= max_split_length && (n & (n - 1)) == 0;
}

void sfft(vec_view<complex_sp> array, std::string_view mode, int* status) {
    if (!split_radix_length(array.size())) {
        if (status) *status = status_refused;
        return;
    }
    if (status) *status = status_ok;
    split_transform(array, inverse_mode(mode));
}

array1<complex_sp> f_fft(cvec_view<complex_sp> array, std::string_view mode, int* status) {
    array1<complex_sp> r("f_fft", 1, array.size());
    for (long i = 1; i <= array.size(); ++i) r(i) = array(i);
    sfft(r, mode, status);
    return r;
}

array1<float> convol(profile_function f, cvec_view<float> pf, profile_function g, cvec_view<float> pg,
                     const sampling_range_type& range, int* status) {
    const long n = range.count;
    if (!split_radix_length(n)) return refused_profile(n, status);
    if (status) *status = status_ok;
    const float step = (range.x_last - range.x_first) / static_cast<float>(n - 1);
    array1<float> x("abscissas", 1, n);
    for (long j = 1; j <= n; ++j) x(j) = range.x_first + static_cast<float>(j - 1) * step;
    return convolve_on_grid(f, pf, g, pg, x, step);
}

array1<float> convol_peaks(profile_function f, cvec_view<float> pf, profile_function g, cvec_view<float> pg,
                           float w, int n, int* status) {
    if (n < 2 || pf.empty()) return refused_profile(n, status);
    if (status) *status = status_ok;
    long c = 2;
    while (c < n && c < max_split_length) c *= 2;
    const float H = pf(1) * w;
    const float step = 2.0f * H / static_cast<float>(c - 1);
    array1<float> x("abscissas", 1, c);
    for (long j = 1; j <= c; ++j) x(j) = -H + static_cast<float>(j - 1) * step;
    array1<float> a = convolve_on_grid(f, pf, g, pg, x, step);
    if (n == c) return a;

    // Linear interpolation onto n points from -H to +H; the search for the
    // enclosing grid points moves forward only (the grid runs backwards when
    // H is negative).
    array1<float> r("convol_peaks", 1, n);
    const float du = 2.0f * H / static_cast<float>(n - 1);
    const float dir = step < 0.0f ? -1.0f : 1.0f;
    long j = 1;
    for (long i = 1; i <= n - 1; ++i) {
        const float u = -H + static_cast<float>(i - 1) * du;
        while (j < c - 1 && dir * x(j + 1) < dir * u) ++j;
        const float span = x(j + 1) - x(j);
        r(i) = span == 0.0f ? a(j) : a(j) + (a(j + 1) - a(j)) * ((u - x(j)) / span);
    }
    r(n) = a(c);
    return r;
}

} // namespace krsl_fft
