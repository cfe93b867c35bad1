// krsl_fft: the mixed-radix transforms, after Singleton (1969).
//
// One dimension of length n: n is factored into square factors taken
// symmetrically around a square-free remainder (4 for each factor 16, j for
// each j^2, then 2 for a remaining factor 4, then the square-free factors,
// then the square factors again in reverse order).  Each factor f of the list
// is one decimation-in-frequency pass: the current span kspan splits into f
// sub-spans of m = kspan/f points, element j of sub-span q (j < m) enters the
// radix-f butterfly of its group and output r leaves it multiplied by the
// rotation factor exp(+-2 pi i j r/kspan), the factors advanced by the
// trigonometric recurrence and held on the unit circle.  After the passes the
// value of frequency K = d1 + f1 d2 + f1 f2 d3 + ... stands at the position
// d1 n/f1 + d2 n/(f1 f2) + ...: the square-factor digits are put right by
// pairwise exchanges (the factor list is symmetric there), and the digits of
// the square-free factors by following the cycles of their permutation.
// Work arrays are as large as the largest factor and the square-free product.
#include "fft/KRSL_FFT.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "platform/KRSL_Platform.h"

namespace krsl_fft {

namespace {

constexpr int max_factors = 32;
constexpr float cos72 = 0.309017f;
constexpr float sin72 = 0.95105654f;
constexpr float sin120 = 0.8660254f;
constexpr float pi_sp = 3.14159265f;

// The factor list of n >= 2 and the number of square factors on each side.
struct factor_list {
    int f[max_factors + 1] = {};
    int count = 0;
    int squares = 0;
};

// The trial divisors run in 64 bits: j * j and the next odd divisor of a
// length near 2^31 do not fit an int.
factor_list factorize(int n) {
    factor_list fl;
    std::int64_t k = n;
    while (k % 16 == 0) {
        fl.f[fl.count++] = 4;
        k /= 16;
    }
    for (std::int64_t j = 3; j * j <= k; j += 2)
        while (k % (j * j) == 0) {
            fl.f[fl.count++] = static_cast<int>(j);
            k /= j * j;
        }
    if (k <= 4) {
        fl.squares = fl.count;
        if (k != 1) fl.f[fl.count++] = static_cast<int>(k);
    } else {
        if (k % 4 == 0) {
            fl.f[fl.count++] = 2;
            k /= 4;
        }
        fl.squares = fl.count;
        for (std::int64_t j = 2; j <= k; j = ((j + 1) / 2) * 2 + 1)
            if (k % j == 0) {
                fl.f[fl.count++] = static_cast<int>(j);
                k /= j;
            }
    }
    for (int j = fl.squares - 1; j >= 0; --j) fl.f[fl.count++] = fl.f[j];
    return fl;
}

// The elements of the caller's array: element i (from 0) of the view.
struct strided {
    complex_sp* p;
    long stride;
    complex_sp& operator[](long i) const { return p[i * stride]; }
};

// Work arrays of one call, allocated together; false when the memory is not there.
struct work_arrays {
    std::vector<complex_sp> scratch;
    std::vector<float> cosines, sines;
    std::vector<std::int32_t> perm;
};

bool allocate(work_arrays& w, int maxf, int maxp) {
    try {
        w.scratch.assign(static_cast<std::size_t>(maxf), complex_sp());
        w.cosines.assign(static_cast<std::size_t>(maxf), 0.0f);
        w.sines.assign(static_cast<std::size_t>(maxf), 0.0f);
        w.perm.assign(static_cast<std::size_t>(maxp), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The state of one call of fftradix: the array, its layout and the factors.
struct radix_call {
    strided a;
    long ntotal;     // elements of the array
    long n;          // points of the dimension transformed
    long jc;         // distance of neighbouring points of a line
    long nspan;      // n * jc: the elements of one set of lines
    float sign;      // -1 forward, +1 inverse
    factor_list fl;
    work_arrays& w;
    int odd_built = 0;  // the odd factor whose cosines and sines are in w

    // Applies op(first element index) to every line: op gets the index of the
    // line's element 0; the element t of the line is then at index + t * jc.
    template <class Op>
    void for_lines(Op op) const {
        for (long b = 0; b < ntotal; b += nspan)
            for (long o = 0; o < jc; ++o) op(b + o);
    }

    void transform();
    void permute();
    void odd_tables(int p);
};

inline void rotate(complex_sp& z, float c, float s) {
    const float re = z.real(), im = z.imag();
    z = complex_sp(c * re - s * im, s * re + c * im);
}

// The cosines and sines (with the sign of the direction) of q 2 pi/p, q < p,
// from one sine-and-cosine evaluation and the angle-sum recurrence up to the
// half turn, the rest by symmetry.
void radix_call::odd_tables(int p) {
    if (p == odd_built) return;
    const float angle = sign * 2.0f * pi_sp / static_cast<float>(p);
    const float c1 = std::cos(angle), s1 = std::sin(angle);
    auto c = [&](int q) -> float& { return w.cosines[static_cast<std::size_t>(q)]; };
    auto s = [&](int q) -> float& { return w.sines[static_cast<std::size_t>(q)]; };
    c(0) = 1.0f;
    s(0) = 0.0f;
    for (int q = 1; q <= (p - 1) / 2; ++q) {
        c(q) = c(q - 1) * c1 - s(q - 1) * s1;
        s(q) = s(q - 1) * c1 + c(q - 1) * s1;
        c(p - q) = c(q);
        s(p - q) = -s(q);
    }
    odd_built = p;
}

void radix_call::transform() {
    long kspan = n;
    const float radf = static_cast<float>(jc) * sign * pi_sp;
    const float s3 = sign * sin120;
    const float c5 = cos72, s5 = sign * sin72;
    const float c25 = c5 * c5 - s5 * s5, s25 = 2.0f * c5 * s5;
    for (int stage = 0; stage < fl.count; ++stage) {
        const int f = fl.f[stage];
        const long m = kspan / f;
        const float theta = radf / static_cast<float>(kspan * jc);
        const float sn = std::sin(theta);
        const float cd = 2.0f * sn * sn, sd = std::sin(theta + theta);
        if (f > 5) odd_tables(f);
        const int half = (f - 1) / 2;
        float c1 = 1.0f, s1 = 0.0f;
        for (long j = 0; j < m; ++j) {
            const bool twiddle = j > 0;
            for (long g = j; g < n; g += kspan) {
                for_lines([&](long line) {
                    const long at = line + g * jc, step = m * jc;
                    switch (f) {
                    case 2: {
                        complex_sp& x0 = a[at];
                        complex_sp& x1 = a[at + step];
                        const complex_sp t = x0 - x1;
                        x0 += x1;
                        x1 = t;
                        if (twiddle) rotate(x1, c1, s1);
                        break;
                    }
                    case 4: {
                        complex_sp& x0 = a[at];
                        complex_sp& x1 = a[at + step];
                        complex_sp& x2 = a[at + 2 * step];
                        complex_sp& x3 = a[at + 3 * step];
                        const complex_sp p02 = x0 + x2, m02 = x0 - x2, p13 = x1 + x3, m13 = x1 - x3;
                        const complex_sp im13(-sign * m13.imag(), sign * m13.real());  // sign i (x1 - x3)
                        x0 = p02 + p13;
                        x1 = m02 + im13;
                        x2 = p02 - p13;
                        x3 = m02 - im13;
                        if (twiddle) {
                            const float c2 = c1 * c1 - s1 * s1, s2 = 2.0f * c1 * s1;
                            const float c3 = c2 * c1 - s2 * s1, t3 = c2 * s1 + s2 * c1;
                            rotate(x1, c1, s1);
                            rotate(x2, c2, s2);
                            rotate(x3, c3, t3);
                        }
                        break;
                    }
                    case 3: {
                        complex_sp& x0 = a[at];
                        complex_sp& x1 = a[at + step];
                        complex_sp& x2 = a[at + 2 * step];
                        const complex_sp sum = x1 + x2, dif = x1 - x2;
                        const complex_sp mid = x0 - 0.5f * sum;
                        const complex_sp rot(-s3 * dif.imag(), s3 * dif.real());
                        x0 += sum;
                        x1 = mid + rot;
                        x2 = mid - rot;
                        if (twiddle) {
                            rotate(x1, c1, s1);
                            rotate(x2, c1 * c1 - s1 * s1, 2.0f * c1 * s1);
                        }
                        break;
                    }
                    case 5: {
                        complex_sp* x[5];
                        for (int q = 0; q < 5; ++q) x[q] = &a[at + q * step];
                        const complex_sp a0 = *x[0];
                        const complex_sp p14 = *x[1] + *x[4], m14 = *x[1] - *x[4];
                        const complex_sp p23 = *x[2] + *x[3], m23 = *x[2] - *x[3];
                        const complex_sp re1 = a0 + c5 * p14 + c25 * p23;
                        const complex_sp re2 = a0 + c25 * p14 + c5 * p23;
                        const complex_sp im1 = s5 * m14 + s25 * m23;
                        const complex_sp im2 = s25 * m14 - s5 * m23;
                        *x[0] = a0 + p14 + p23;
                        *x[1] = re1 + complex_sp(-im1.imag(), im1.real());
                        *x[4] = re1 - complex_sp(-im1.imag(), im1.real());
                        *x[2] = re2 + complex_sp(-im2.imag(), im2.real());
                        *x[3] = re2 - complex_sp(-im2.imag(), im2.real());
                        if (twiddle) {
                            float c = c1, s = s1;
                            for (int r = 1; r < 5; ++r) {
                                rotate(*x[r], c, s);
                                const float cn = c * c1 - s * s1;
                                s = s * c1 + c * s1;
                                c = cn;
                            }
                        }
                        break;
                    }
                    default: {
                        // Odd radix f: the sums of the symmetric pairs in
                        // scratch(q), their differences in scratch(f - q).
                        const complex_sp a0 = a[at];
                        complex_sp total = a0;
                        for (int q = 1; q <= half; ++q) {
                            const complex_sp u = a[at + q * step], v = a[at + (f - q) * step];
                            w.scratch[static_cast<std::size_t>(q)] = u + v;
                            w.scratch[static_cast<std::size_t>(f - q)] = u - v;
                            total += u + v;
                        }
                        a[at] = total;
                        for (int r = 1; r <= half; ++r) {
                            float re = a0.real(), im = a0.imag(), rr = 0.0f, ri = 0.0f;
                            long qr = 0;
                            for (int q = 1; q <= half; ++q) {
                                qr += r;
                                if (qr >= f) qr -= f;
                                const float c = w.cosines[static_cast<std::size_t>(qr)];
                                const float s = w.sines[static_cast<std::size_t>(qr)];
                                const complex_sp sum = w.scratch[static_cast<std::size_t>(q)];
                                const complex_sp dif = w.scratch[static_cast<std::size_t>(f - q)];
                                re += c * sum.real();
                                im += c * sum.imag();
                                rr += s * dif.real();
                                ri += s * dif.imag();
                            }
                            // output r = re + i (rr + i ri), output f - r = re - i (...)
                            a[at + r * step] = complex_sp(re - ri, im + rr);
                            a[at + (f - r) * step] = complex_sp(re + ri, im - rr);
                        }
                        if (twiddle) {
                            float c = c1, s = s1;
                            for (int r = 1; r < f; ++r) {
                                rotate(a[at + r * step], c, s);
                                const float cn = c * c1 - s * s1;
                                s = s * c1 + c * s1;
                                c = cn;
                            }
                        }
                        break;
                    }
                    }
                });
            }
            // Next rotation factor, held on the unit circle.
            const float cn = c1 - (cd * c1 + sd * s1);
            const float sn1 = s1 + (sd * c1 - cd * s1);
            const float norm = 2.0f - (cn * cn + sn1 * sn1);
            c1 = cn * norm;
            s1 = sn1 * norm;
        }
        kspan = m;
    }
}

void radix_call::permute() {
    const int nf = fl.count, k = fl.squares, l = nf - 2 * k;
    // Place values of the output positions: W(i) = f(i+1) ... f(nf).
    long W[max_factors + 1];
    W[nf - 1] = 1;
    for (int i = nf - 2; i >= 0; --i) W[i] = W[i + 1] * fl.f[i + 1];

    // 1. The square-factor digits: digit i and digit nf-1-i (i < k) change
    // places, an involution done by exchanging each pair once.  The digits
    // run as an odometer over the positions in order, with the partner kept
    // beside them.
    if (k > 0) {
        int d[max_factors + 1] = {};
        long partner = 0;
        for (long pos = 0; pos < n; ++pos) {
            if (partner > pos) {
                const long from = pos * jc, to = partner * jc;
                for_lines([&](long line) { std::swap(a[line + from], a[line + to]); });
            }
            for (int i = nf - 1; i >= 0; --i) {
                const int mirror = (i < k) ? nf - 1 - i : (i >= nf - k ? nf - 1 - i : i);
                if (++d[i] < fl.f[i]) {
                    partner += W[mirror];
                    break;
                }
                partner -= static_cast<long>(fl.f[i] - 1) * W[mirror];
                d[i] = 0;
            }
        }
    }

    // 2. The square-free digits (factors k .. k+l-1): within each block of
    // S P positions (S the product of the square factors on one side), the
    // chunk of S positions at middle value u (digits in reversed order) goes
    // to the middle value with its digits in order.
    if (l < 2) return;
    long S = 1, P = 1;
    for (int i = 0; i < k; ++i) S *= fl.f[i];
    for (int i = k; i < k + l; ++i) P *= fl.f[i];
    // perm(u) for u = 0 .. P-2 (P-1 is fixed, as is 0).
    for (long u = 0; u <= P - 2; ++u) {
        long rest = u, target = 0, place = 1;
        // The least significant middle digit of u belongs to the last middle factor.
        long placev[max_factors + 1];
        for (int i = k; i < k + l; ++i) {
            placev[i] = place;
            place *= fl.f[i];
        }
        for (int i = k + l - 1; i >= k; --i) {
            const long digit = rest % fl.f[i];
            rest /= fl.f[i];
            target += digit * placev[i];
        }
        w.perm[static_cast<std::size_t>(u)] = static_cast<std::int32_t>(target);
    }
    const long maxf = static_cast<long>(w.scratch.size());
    for (long u0 = 1; u0 <= P - 2; ++u0) {
        std::int32_t& mark = w.perm[static_cast<std::size_t>(u0)];
        if (mark < 0 || mark == u0) continue;
        // The cycle of u0, moved for every block of S P positions, every
        // line and every run of at most maxf positions of the chunk.
        for (long high = 0; high < n; high += S * P) {
            for (long lo = 0; lo < S; lo += maxf) {
                const long len = std::min(maxf, S - lo);
                for_lines([&](long line) {
                    auto elem = [&](long u, long t) -> complex_sp& {
                        return a[line + (high + u * S + lo + t) * jc];
                    };
                    for (long t = 0; t < len; ++t) w.scratch[static_cast<std::size_t>(t)] = elem(u0, t);
                    long next = w.perm[static_cast<std::size_t>(u0)];
                    if (next < 0) next = -next - 1;
                    while (next != u0) {
                        for (long t = 0; t < len; ++t) std::swap(w.scratch[static_cast<std::size_t>(t)], elem(next, t));
                        long nn = w.perm[static_cast<std::size_t>(next)];
                        next = nn < 0 ? -nn - 1 : nn;
                    }
                    for (long t = 0; t < len; ++t) elem(u0, t) = w.scratch[static_cast<std::size_t>(t)];
                });
            }
        }
        // Mark the cycle done.
        long v = u0;
        do {
            std::int32_t& e = w.perm[static_cast<std::size_t>(v)];
            const long nxt = e;
            e = static_cast<std::int32_t>(-nxt - 1);
            v = nxt;
        } while (v != u0);
    }
}

// Stops the program on a work array that cannot be allocated (no status given).
[[noreturn]] void no_memory_stop(long count) {
    krsl_platform::fatal_stop(" => fftradix: no memory for the work arrays of a factor of " + std::to_string(count));
}

} // namespace

void fftradix(vec_view<complex_sp> array, int ntotal, int n, int nspan, bool inverse, int* status) {
    if (n < 2) return;
    // An array without elements (another extent of 0) has nothing to transform.
    if (ntotal == 0) {
        if (status) *status = status_ok;
        return;
    }
    if (nspan < n || nspan % n != 0 || ntotal < 0 || ntotal % nspan != 0 || array.size() < ntotal) {
        if (status) *status = status_refused;
        return;
    }
    if (status) *status = status_ok;
    const factor_list fl = factorize(n);
    int maxf = 0;
    long P = 1;
    for (int i = 0; i < fl.count; ++i) maxf = std::max(maxf, fl.f[i]);
    for (int i = fl.squares; i < fl.count - fl.squares; ++i) P *= fl.f[i];
    const long maxp = std::max<long>(fl.count + 1, P - 1);
    work_arrays w;
    if (!allocate(w, maxf, static_cast<int>(maxp))) {
        if (!status) no_memory_stop(maxp);
        *status = status_no_memory;
        return;
    }
    radix_call call{strided{array.raw(), array.stride()}, ntotal, n, nspan / n, nspan, inverse ? 1.0f : -1.0f,
                    fl, w};
    call.transform();
    call.permute();
}

void fftn(vec_view<complex_sp> array, cvec_view<int> dims, std::optional<cvec_view<int>> dim_list, bool inverse,
          int* status) {
    const long r = dims.size();
    if (status) *status = status_ok;
    auto refuse = [&] {
        if (status) *status = status_refused;
    };
    std::int64_t ntotal = 1;
    for (long d = 1; d <= r; ++d) {
        if (dims(d) < 0) return refuse();
        ntotal *= dims(d);
        if (ntotal > std::numeric_limits<std::int32_t>::max()) return refuse();
    }
    if (array.size() < ntotal) return refuse();
    std::vector<int> list;
    if (dim_list) {
        const long given = std::min(dim_list->size(), r);
        for (long i = 1; i <= given; ++i) {
            const int d = (*dim_list)(i);
            if (d < 1 || d > r) return refuse();
            list.push_back(d);
        }
    } else {
        for (int d = 1; d <= r; ++d) list.push_back(d);
    }
    if (ntotal > 0) {
        float nfac = 1.0f;
        std::int64_t N = 1;
        for (int d : list) N *= dims(d);
        nfac = static_cast<float>(N);
        const float scale = std::sqrt(1.0f / nfac);
        for (long i = 1; i <= ntotal; ++i) {
            complex_sp& z = array.u(i);
            z = complex_sp(z.real() * scale, z.imag() * scale);
        }
    }
    for (int d : list) {
        std::int64_t nspan = 1;
        for (int e = 1; e <= d; ++e) nspan *= dims(e);
        int st = status_ok;
        fftradix(array, static_cast<int>(ntotal), dims(d), static_cast<int>(nspan), inverse, status ? &st : nullptr);
        if (st != status_ok) {
            *status = st;
            return;
        }
    }
}

namespace {

// A wrapper: the array copied in column-major order into the result, which
// is transformed in place.
template <int R>
nd_array<complex_sp, R> transform_copy(nd_view<const complex_sp, R> array, std::optional<cvec_view<int>> dim_list,
                                       bool inverse) {
    nd_array<complex_sp, R> result("fft result", array.extents());
    std::int32_t dims[R];
    bool fits = true;
    for (int d = 1; d <= R; ++d) {
        fits = fits && array.size(d) <= std::numeric_limits<std::int32_t>::max();
        dims[d - 1] = static_cast<std::int32_t>(std::min<long>(array.size(d), std::numeric_limits<std::int32_t>::max()));
    }
    // Column-major copy: an odometer over the indices.
    const long total = result.size();
    long idx[R];
    for (int d = 0; d < R; ++d) idx[d] = 0;
    const complex_sp* base = array.raw();
    complex_sp* out = result.data();
    for (long k = 0; k < total; ++k) {
        long off = 0;
        for (int d = 0; d < R; ++d) off += idx[d] * array.stride(d + 1);
        out[k] = base[off];
        for (int d = 0; d < R; ++d) {
            if (++idx[d] < array.size(d + 1)) break;
            idx[d] = 0;
        }
    }
    if (!fits) {
        statusf = status_refused;
        return result;
    }
    fftn(vec_view<complex_sp>(result.data(), total, 1, result.name()), cvec_view<int>(dims, R), dim_list, inverse,
         &statusf);
    return result;
}

} // namespace

nd_array<complex_sp, 1> fft1d(nd_view<const complex_sp, 1> array, std::optional<cvec_view<int>> dim_list, bool inverse) {
    return transform_copy<1>(array, dim_list, inverse);
}
nd_array<complex_sp, 2> fft2d(nd_view<const complex_sp, 2> array, std::optional<cvec_view<int>> dim_list, bool inverse) {
    return transform_copy<2>(array, dim_list, inverse);
}
nd_array<complex_sp, 3> fft3d(nd_view<const complex_sp, 3> array, std::optional<cvec_view<int>> dim_list, bool inverse) {
    return transform_copy<3>(array, dim_list, inverse);
}
nd_array<complex_sp, 4> fft4d(nd_view<const complex_sp, 4> array, std::optional<cvec_view<int>> dim_list, bool inverse) {
    return transform_copy<4>(array, dim_list, inverse);
}
nd_array<complex_sp, 5> fft5d(nd_view<const complex_sp, 5> array, std::optional<cvec_view<int>> dim_list, bool inverse) {
    return transform_copy<5>(array, dim_list, inverse);
}
nd_array<complex_sp, 6> fft6d(nd_view<const complex_sp, 6> array, std::optional<cvec_view<int>> dim_list, bool inverse) {
    return transform_copy<6>(array, dim_list, inverse);
}
nd_array<complex_sp, 7> fft7d(nd_view<const complex_sp, 7> array, std::optional<cvec_view<int>> dim_list, bool inverse) {
    return transform_copy<7>(array, dim_list, inverse);
}

} // namespace krsl_fft
