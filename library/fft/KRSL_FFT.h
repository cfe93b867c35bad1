// krsl_fft: fast Fourier transforms of single-precision complex data and the
// FFT convolution of profiles.
//
// Three families of transforms, each with its own sign and scale (x the
// input, y the result, indices from 0, N the number of points transformed):
//
//   hfft (three dimensions, each a power of two from 8 to 2^20; radix 4 on
//   tables kept between calls):
//     direction  1 (or >= 2):  y(k) = sum_j x(j) exp(+2 pi i j.k/N), not scaled
//     direction -1 (or <= -2): y(k) = (1/N) sum_j x(j) exp(-2 pi i j.k/N)
//     direction  0: the tables are built, the grid is left as it is.
//
//   fftn, fftradix, fft1d ... fft7d (any length, one to seven dimensions;
//   Singleton's mixed-radix method), unitary:
//     forward:  y(k) = (1/sqrt(N)) sum_j x(j) exp(-2 pi i j.k/N)
//     inverse:  y(k) = (1/sqrt(N)) sum_j x(j) exp(+2 pi i j.k/N)
//
//   sfft, f_fft (one dimension of 2^m points, 1 <= m <= 20; the split-radix
//   program of Sorensen, Heideman and Burrus):
//     forward (no mode, or any mode but "INV"): y(k) = sum_j x(j) exp(-2 pi i jk/n)
//     mode "INV":                               y(k) = (1/n) sum_j x(j) exp(+2 pi i jk/n)
//
// Failures are integer status codes, never messages: 0 success,
// status_refused (1) for a size, a direction, a dimension list or a length the
// routine does not take (the data are then left as they were), and
// status_no_memory (2) for a work array that cannot be allocated.  The
// routines are not re-entrant (hfft keeps its tables, the wrappers statusf):
// they are called from one thread at a time.
//
// References: R. C. Singleton, "An algorithm for computing the mixed radix
// fast Fourier transform", IEEE Trans. Audio Electroacoust. AU-17 (1969) 93;
// H. V. Sorensen, M. T. Heideman and C. S. Burrus, "On computing the
// split-radix FFT", IEEE Trans. Acoust. Speech Signal Process. ASSP-34 (1986) 152.
#pragma once

#include <complex>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text_records/KRSL_Text_Records_Arrays.h"

namespace krsl_fft {

using krsl_text_records::array1;
using krsl_text_records::cvec_view;
using krsl_text_records::nd_array;
using krsl_text_records::nd_view;
using krsl_text_records::vec_view;

using complex_sp = std::complex<float>;

inline constexpr int status_ok = 0;
inline constexpr int status_refused = 1;
inline constexpr int status_no_memory = 2;

// ---- the three-dimensional power-of-two transform -----------------------------------

// The tables of hfft: the quarter-wave sine table s(1..L), s(k) = sin(k pi/(2L))
// (s(L) unused), and the bit-reversal table b(1..L), b(i+1) = i with its E low
// bits reversed, L = 2^E.  Built by the directions -1, 0 and 1 (E = max(mmax - 2,
// 2) for the largest exponent mmax of the grid), kept until the next such call,
// and used unchanged by the directions of magnitude 2 or more.
inline constinit array1<float> hfft_sine_table{"hfft_sine_table"};
inline constinit array1<std::int32_t> hfft_bit_reversal{"hfft_bit_reversal"};
inline int hfft_table_exponent = 0;  // E of the kept tables, 0 before any is built

// The transform in place of a grid whose three extents are powers of two from
// 8 to 2^20 (any strides), with the direction codes above.  status 0, or 1
// (grid and tables unchanged) for an extent not taken, or for a direction of
// magnitude 2 or more without kept tables for an exponent of at least mmax - 2.
void hfft(nd_view<complex_sp, 3> grid, int direction, int& status);

// ---- the mixed-radix transforms --------------------------------------------------------

// The status of the last transform made through fft1d ... fft7d.
inline int statusf = 0;

// The transform in place of ntotal = L1 ... Lr elements (a column-major
// array of the dimensions dims = (L1 ... Lr)) along the dimensions of
// dim_list (numbers 1 ... r, its first min(size, r) entries; all dimensions in
// order when absent), every element scaled by 1/sqrt(N) first, N the product
// of the lengths named.  status: 0; 1 when an entry of the list is outside
// 1 ... r, a length is negative, ntotal exceeds 2^31 - 1 or the array holds
// fewer than ntotal elements (nothing is changed); 2 when a work array cannot
// be allocated (the dimensions after it are not transformed).  Without a
// status a refusal leaves the array as it is and a failed allocation stops the
// program.
void fftn(vec_view<complex_sp> array, cvec_view<int> dims, std::optional<cvec_view<int>> dim_list = std::nullopt,
          bool inverse = false, int* status = nullptr);

// One dimension of the transform (unscaled): ntotal elements, the dimension of
// n points whose elements lie nspan/n apart, nspan = L1 ... Ld.  A length
// below 2 does nothing and writes no status; ntotal = 0 (an empty array)
// does nothing with status 0.  status as for fftn (1 when the counts do not
// describe the array: nspan not a multiple of n, ntotal not a multiple of
// nspan, or more elements than the array has).
void fftradix(vec_view<complex_sp> array, int ntotal, int n, int nspan, bool inverse, int* status = nullptr);

// The transforms of arrays of rank 1 to 7 (any strides) into a new array of
// the same extents (indices from 1); the dimension list and the inverse flag
// as for fftn; statusf receives the status.
nd_array<complex_sp, 1> fft1d(nd_view<const complex_sp, 1> array,
                              std::optional<cvec_view<int>> dim_list = std::nullopt, bool inverse = false);
nd_array<complex_sp, 2> fft2d(nd_view<const complex_sp, 2> array,
                              std::optional<cvec_view<int>> dim_list = std::nullopt, bool inverse = false);
nd_array<complex_sp, 3> fft3d(nd_view<const complex_sp, 3> array,
                              std::optional<cvec_view<int>> dim_list = std::nullopt, bool inverse = false);
nd_array<complex_sp, 4> fft4d(nd_view<const complex_sp, 4> array,
                              std::optional<cvec_view<int>> dim_list = std::nullopt, bool inverse = false);
nd_array<complex_sp, 5> fft5d(nd_view<const complex_sp, 5> array,
                              std::optional<cvec_view<int>> dim_list = std::nullopt, bool inverse = false);
nd_array<complex_sp, 6> fft6d(nd_view<const complex_sp, 6> array,
                              std::optional<cvec_view<int>> dim_list = std::nullopt, bool inverse = false);
nd_array<complex_sp, 7> fft7d(nd_view<const complex_sp, 7> array,
                              std::optional<cvec_view<int>> dim_list = std::nullopt, bool inverse = false);

// ---- the split-radix transform and the convolution of profiles --------------------------

// The length test of the split-radix transform: n = 2^m with 1 <= m <= 20.
bool split_radix_length(long n);

// The transform in place (any stride).  A length that is not 2^m (1 <= m <= 20)
// is refused: the array is left as it is and status, when given, is 1;
// otherwise status is 0.  The mode is "INV" (trailing blanks ignored, upper
// case only) for the inverse, anything else for the forward transform.
void sfft(vec_view<complex_sp> array, std::string_view mode = "", int* status = nullptr);

// The transform of a copy, the argument unchanged: the same values as sfft on
// a copy, a refused length included (the copy is then returned as it was,
// with status 1 when a status is given).
array1<complex_sp> f_fft(cvec_view<complex_sp> array, std::string_view mode = "", int* status = nullptr);

// A profile function of the convolutions: f(x, parameters).
using profile_function = float (*)(float x, cvec_view<float> parameters);

// The sampling range of convol: count points x_j = x_first + (j - 1) step,
// step = (x_last - x_first)/(count - 1).
struct sampling_range_type {
    std::int32_t count = 0;
    float x_first = 0.0f;
    float x_last = 0.0f;
};

// The circular convolution of f (sampled with its centre at lag zero) with g
// on the points of the range, with the half-step correction, normalised to
// unit area (step times the sum); an area of zero leaves the values as they
// are.  A count that is not 2^m (1 <= m <= 20) is refused: count values of NaN
// and status 1.
array1<float> convol(profile_function f, cvec_view<float> pf, profile_function g, cvec_view<float> pg,
                     const sampling_range_type& range, int* status = nullptr);

// The same on the smallest power of two c >= n (2 to 2^20) of points from -H to
// +H, H = pf(1) w, resampled by linear interpolation onto n points from -H to
// +H when n is not c.  n below 2 is refused (n values of NaN, none for n < 1,
// status 1).
array1<float> convol_peaks(profile_function f, cvec_view<float> pf, profile_function g, cvec_view<float> pg,
                           float w, int n, int* status = nullptr);

} // namespace krsl_fft
