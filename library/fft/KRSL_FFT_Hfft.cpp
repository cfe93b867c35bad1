// krsl_fft: the three-dimensional power-of-two transform hfft.
//
// Radix 4 in place with natural-order input and bit-reversed output (one
// radix-2 pass first when the exponent of a line is odd): the group p of a
// pass splits as z^g - w^4 = prod_t (z^(g/4) - w i^t), so the four quarters
// of the group become A + i^t w B + (i^t w)^2 C + (i^t w)^3 D, t = 0, 2, 1, 3,
// and the twiddle factor of group p is w = exp(+i pi b(p+1)/(2L)) with b the
// bit reversal of p.  The negative direction conjugates before and after the
// positive one, with the 1/N scaling on the way in.  One sweep then puts
// every element at its frequency in the three dimensions at once.
#include "fft/KRSL_FFT.h"

#include <cmath>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/KRSL_Platform.h"

namespace krsl_fft {

namespace {

constexpr int min_exponent = 3;
constexpr int max_exponent = 20;
constexpr float inv_sqrt2_divisor = 1.4142135f;

// The exponent t of an extent 2^t, 3 <= t <= 20, or 0.
int power_of_two_exponent(long n) {
    for (int t = min_exponent; t <= max_exponent; ++t)
        if (n == (1L << t)) return t;
    return 0;
}

// The sine and bit-reversal tables for L = 2^e (e >= 2).
void build_tables(int e) {
    const long L = 1L << e;
    hfft_sine_table.allocate(1, L, 0.0f);
    hfft_bit_reversal.allocate(1, L, 0);
    array1<float>& s = hfft_sine_table;
    s(L / 2) = 0.70710677f;
    float theta = 0.7853982f;
    long K = L / 2;
    for (int h = 1; h <= e - 1; ++h) {
        theta *= 0.5f;
        K /= 2;
        const float st = std::sin(theta), ct = std::cos(theta);
        s(K) = st;
        s(L - K) = ct;
        for (long q = 2 * K; q <= L - 4 * K; q += 2 * K) s(q + K) = ct * s(q) + st * s(L - q);
    }
    array1<std::int32_t>& b = hfft_bit_reversal;
    b(1) = 0;
    b(2) = static_cast<std::int32_t>(L / 2);
    for (long h = 2; h <= L / 2; h *= 2)
        for (long j = 1; j <= h; ++j) b(h + j) = b(j) + static_cast<std::int32_t>(L / (2 * h));
    hfft_table_exponent = e;
}

// cos and sin of K pi/(2L), 0 <= K < 3L, from the quarter-wave table.
void table_rotation(long K, long L, float& c, float& s) {
    const array1<float>& t = hfft_sine_table;
    if (K == 0) {
        c = 1.0f, s = 0.0f;
    } else if (K < L) {
        c = t(L - K), s = t(K);
    } else if (K == L) {
        c = 0.0f, s = 1.0f;
    } else if (K < 2 * L) {
        c = -t(K - L), s = t(2 * L - K);
    } else if (K == 2 * L) {
        c = -1.0f, s = 0.0f;
    } else {
        c = -t(3 * L - K), s = -t(K - 2 * L);
    }
}

// The radix-4 butterfly on the weighted values A, B', C', D' (re, im pairs).
inline void butterfly4(float* a, float* b, float* c, float* d, float br, float bi, float cr, float ci, float dr,
                       float di) {
    const float ar = a[0], ai = a[1];
    const float t0r = ar + cr, t0i = ai + ci;
    const float t1r = ar - cr, t1i = ai - ci;
    const float t2r = br + dr, t2i = bi + di;
    const float t3r = br - dr, t3i = bi - di;
    a[0] = t0r + t2r, a[1] = t0i + t2i;
    b[0] = t0r - t2r, b[1] = t0i - t2i;
    c[0] = t1r - t3i, c[1] = t1i + t3r;
    d[0] = t1r + t3i, d[1] = t1i - t3r;
}

// The passes of one dimension of n = 2^m points whose neighbours lie `stride`
// complex elements apart, over the whole work array of `total` elements.  A
// group of g points of a line at offset o of a block is the contiguous run of
// g * stride elements from the group's start: its quarters are runs of
// g/4 * stride elements.
void transform_dimension(float* w, long total, int m, long stride, long L) {
    const long n = 1L << m;
    const long block = n * stride;  // elements of one set of lines
    if (m % 2 == 1) {
        const long half = (n / 2) * stride;
        for (long base = 0; base < total; base += block)
            for (long k = 0; k < half; ++k) {
                float* a = w + 2 * (base + k);
                float* b = a + 2 * half;
                const float ar = a[0], ai = a[1];
                a[0] = ar + b[0], a[1] = ai + b[1];
                b[0] = ar - b[0], b[1] = ai - b[1];
            }
    }
    for (long g = (m % 2 == 1) ? n / 2 : n; g >= 4; g /= 4) {
        const long groups = n / g;
        const long quarter = (g / 4) * stride;
        for (long p = 0; p < groups; ++p) {
            float c1 = 1.0f, s1 = 0.0f, c2 = 1.0f, s2 = 0.0f, c3 = 1.0f, s3 = 0.0f;
            if (p >= 2) {
                const long K = hfft_bit_reversal(p + 1);
                table_rotation(K, L, c1, s1);
                table_rotation(2 * K, L, c2, s2);
                table_rotation(3 * K, L, c3, s3);
            }
            for (long base = 0; base < total; base += block) {
                float* start = w + 2 * (base + p * g * stride);
                for (long k = 0; k < quarter; ++k) {
                    float* a = start + 2 * k;
                    float* b = a + 2 * quarter;
                    float* c = b + 2 * quarter;
                    float* d = c + 2 * quarter;
                    if (p == 0) {
                        butterfly4(a, b, c, d, b[0], b[1], c[0], c[1], d[0], d[1]);
                    } else if (p == 1) {
                        // w = exp(i pi/4), w^2 = i, w^3 = exp(3 i pi/4)
                        butterfly4(a, b, c, d, (b[0] - b[1]) / inv_sqrt2_divisor, (b[0] + b[1]) / inv_sqrt2_divisor,
                                   -c[1], c[0], (-d[0] - d[1]) / inv_sqrt2_divisor,
                                   (d[0] - d[1]) / inv_sqrt2_divisor);
                    } else {
                        butterfly4(a, b, c, d, c1 * b[0] - s1 * b[1], s1 * b[0] + c1 * b[1], c2 * c[0] - s2 * c[1],
                                   s2 * c[0] + c2 * c[1], c3 * d[0] - s3 * d[1], s3 * d[0] + c3 * d[1]);
                    }
                }
            }
        }
    }
}

// The reversal of the md low bits of every j < 2^md, from the table of E bits.
std::vector<long> bit_reversals(int md, int e) {
    const long n = 1L << md;
    const long L = 1L << e;
    std::vector<long> r(static_cast<std::size_t>(n));
    for (long j = 0; j < n; ++j) {
        if (md <= e) {
            r[static_cast<std::size_t>(j)] = hfft_bit_reversal(j + 1) >> (e - md);
        } else {
            const long g = 1L << (md - e);
            const long u = j % L, v = j / L;
            r[static_cast<std::size_t>(j)] = g * hfft_bit_reversal(u + 1) + hfft_bit_reversal(v * L / g + 1);
        }
    }
    return r;
}

} // namespace

void hfft(nd_view<complex_sp, 3> grid, int direction, int& status) {
    int m[3] = {0, 0, 0};
    long n[3];
    for (int d = 0; d < 3; ++d) {
        n[d] = grid.size(d + 1);
        m[d] = power_of_two_exponent(n[d]);
        if (m[d] == 0) {
            status = status_refused;
            return;
        }
    }
    const int mmax = std::max(m[0], std::max(m[1], m[2]));
    const int e_needed = std::max(mmax - 2, 2);
    if (direction >= -1 && direction <= 1) {
        build_tables(e_needed);
        if (direction == 0) {
            status = status_ok;
            return;
        }
    } else if (hfft_table_exponent == 0 || hfft_table_exponent < mmax - 2) {
        status = status_refused;
        return;
    }
    status = status_ok;
    const int e = hfft_table_exponent;
    const long L = 1L << e;
    const long total = n[0] * n[1] * n[2];

    // The work array: a grid of more reals than a vector can count
    // (length_error) stops the program like one the memory cannot hold.
    std::vector<float> work;
    bool allocated = true;
    try {
        work.resize(static_cast<std::size_t>(2 * total));
    } catch (const std::bad_alloc&) {
        allocated = false;
    } catch (const std::length_error&) {
        allocated = false;
    }
    if (!allocated)
        krsl_platform::fatal_stop(" => hfft: no memory for the work array of " + std::to_string(total) +
                                  " complex values");
    float* w = work.data();
    long k = 0;
    for (long i3 = 1; i3 <= n[2]; ++i3)
        for (long i2 = 1; i2 <= n[1]; ++i2)
            for (long i1 = 1; i1 <= n[0]; ++i1, ++k) {
                const complex_sp v = grid.u(i1, i2, i3);
                w[2 * k] = v.real();
                w[2 * k + 1] = v.imag();
            }

    if (direction < 0) {
        const float fn = static_cast<float>(total);
        for (long j = 0; j < total; ++j) {
            w[2 * j] = w[2 * j] / fn;
            w[2 * j + 1] = -w[2 * j + 1] / fn;
        }
    }

    transform_dimension(w, total, m[0], 1, L);
    transform_dimension(w, total, m[1], n[0], L);
    transform_dimension(w, total, m[2], n[0] * n[1], L);

    // One sweep over the three dimensions: each pair exchanged once.
    const std::vector<long> r1 = bit_reversals(m[0], e), r2 = bit_reversals(m[1], e), r3 = bit_reversals(m[2], e);
    k = 0;
    for (long j3 = 0; j3 < n[2]; ++j3)
        for (long j2 = 0; j2 < n[1]; ++j2)
            for (long j1 = 0; j1 < n[0]; ++j1, ++k) {
                const long partner = r1[static_cast<std::size_t>(j1)] +
                                     n[0] * (r2[static_cast<std::size_t>(j2)] + n[1] * r3[static_cast<std::size_t>(j3)]);
                if (partner > k) {
                    std::swap(w[2 * k], w[2 * partner]);
                    std::swap(w[2 * k + 1], w[2 * partner + 1]);
                }
            }

    if (direction < 0)
        for (long j = 0; j < total; ++j) w[2 * j + 1] = -w[2 * j + 1];

    k = 0;
    for (long i3 = 1; i3 <= n[2]; ++i3)
        for (long i2 = 1; i2 <= n[1]; ++i2)
            for (long i1 = 1; i1 <= n[0]; ++i1, ++k) grid.u(i1, i2, i3) = complex_sp(w[2 * k], w[2 * k + 1]);
}

} // namespace krsl_fft
