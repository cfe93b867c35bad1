// Arrays with the index ranges of their declaration.
//
// Every access through operator() is checked against the bounds; a violation
// ends the program with a message that names the array and the index, never
// undefined behaviour.  A hot loop that has checked its range once may use the
// unchecked accessor `u`.  Two- and three-dimensional arrays are stored column
// by column (the first index varies fastest), like the matrices of the
// crystallographic literature and the raw records that dump them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

namespace krsl_text_records {

// Reached from the check functions of the classes below when an index lies outside its bounds; dim
// counts from 1. Because it is declared noreturn, a check needs no error result: the accessor goes
// on to index the storage only when every test has passed.
[[noreturn]] void array_bound_violation(const char* name, int dim, long index, long lo, long hi);
[[noreturn]] void array_not_allocated(const char* name);

// ---- allocatable arrays (heap) -------------------------------------------------

template <class T>
class array1 {
public:
    // Only the pointer to the name is kept, so the text must live as long as the array; a string
    // literal does. The array starts unallocated, and checked access stops the program until
    // allocate has run.
    explicit array1(const char* name = "array1") : name_(name) {}
    array1(const char* name, long lo, long hi, const T& init = T{}) : name_(name) { allocate(lo, hi, init); }

    // Sets the bounds and gives every element the value init, so calling it on an array already in
    // use discards the old contents. Pointers and spans taken earlier may no longer be valid
    // afterwards.
    void allocate(long lo, long hi, const T& init = T{}) {
        lo_ = lo;
        // An upper bound far below the lower one is raised to lo - 1, which makes the extent
        // exactly zero. With lo = 1 and hi = -5, hi_ becomes 0 and the size 0 - 1 + 1 = 0;
        // unclamped, the negative extent would turn into a huge unsigned size.
        hi_ = hi < lo - 1 ? lo - 1 : hi;
        v_.assign(static_cast<std::size_t>(hi_ - lo_ + 1), init);
        alloc_ = true;
    }
    // Clearing alone would keep the capacity, so shrink_to_fit asks for the memory back. The
    // bounds return to the empty range 1..0, so size() gives 0 and in_range() is false for every
    // index.
    void deallocate() { v_.clear(); v_.shrink_to_fit(); alloc_ = false; lo_ = 1; hi_ = 0; }
    // Tells an unallocated array from one allocated with zero elements; size() is 0 for both.
    bool allocated() const { return alloc_; }

    T& operator()(long i) { check(i); return v_[static_cast<std::size_t>(i - lo_)]; }
    const T& operator()(long i) const { check(i); return v_[static_cast<std::size_t>(i - lo_)]; }
    // No test of bounds or allocation: the caller must already know that lbound() <= i <=
    // ubound().
    T& u(long i) { return v_[static_cast<std::size_t>(i - lo_)]; }
    const T& u(long i) const { return v_[static_cast<std::size_t>(i - lo_)]; }

    long lbound() const { return lo_; }
    long ubound() const { return hi_; }
    long size() const { return hi_ - lo_ + 1; }
    bool in_range(long i) const { return i >= lo_ && i <= hi_; }
    void fill(const T& x) { std::fill(v_.begin(), v_.end(), x); }
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }
    // The span counts from 0, so its element 0 is the one at lbound(). It does not own the storage
    // and must not be used after allocate or deallocate.
    std::span<T> span() { return std::span<T>(v_.data(), v_.size()); }
    std::span<const T> span() const { return std::span<const T>(v_.data(), v_.size()); }
    const char* name() const { return name_; }

private:
    void check(long i) const {
        // Tested before the bounds, since an unallocated array has the range 1..0 and would
        // otherwise be reported as an index error.
        if (!alloc_) array_not_allocated(name_);
        if (i < lo_ || i > hi_) array_bound_violation(name_, 1, i, lo_, hi_);
    }
    const char* name_;
    // Element access returns a T&, which std::vector<bool> cannot supply, so flags need another
    // element type.
    std::vector<T> v_;
    long lo_ = 1, hi_ = 0;
    bool alloc_ = false;
};

// Two-dimensional version with free lower bounds in both dimensions. The elements share one
// contiguous vector, and n1_, the length of a column, is the step from one column to the next.
template <class T>
class array2 {
public:
    explicit array2(const char* name = "array2") : name_(name) {}
    array2(const char* name, long lo1, long hi1, long lo2, long hi2, const T& init = T{}) : name_(name) {
        allocate(lo1, hi1, lo2, hi2, init);
    }

    void allocate(long lo1, long hi1, long lo2, long hi2, const T& init = T{}) {
        // Each dimension is clamped on its own, so one empty dimension makes the whole array empty
        // while the other keeps its bounds.
        lo1_ = lo1; hi1_ = hi1 < lo1 - 1 ? lo1 - 1 : hi1;
        lo2_ = lo2; hi2_ = hi2 < lo2 - 1 ? lo2 - 1 : hi2;
        // The column length must be set before the storage is sized, and off() relies on it for
        // every later access.
        n1_ = hi1_ - lo1_ + 1;
        v_.assign(static_cast<std::size_t>(n1_ * (hi2_ - lo2_ + 1)), init);
        alloc_ = true;
    }
    void deallocate() { v_.clear(); v_.shrink_to_fit(); alloc_ = false; lo1_ = lo2_ = 1; hi1_ = hi2_ = 0; n1_ = 0; }
    bool allocated() const { return alloc_; }

    T& operator()(long i, long j) { check(i, j); return v_[off(i, j)]; }
    const T& operator()(long i, long j) const { check(i, j); return v_[off(i, j)]; }
    T& u(long i, long j) { return v_[off(i, j)]; }
    const T& u(long i, long j) const { return v_[off(i, j)]; }

    // Any dim other than 1 is answered for the second dimension; the argument is not checked.
    long lbound(int dim) const { return dim == 1 ? lo1_ : lo2_; }
    long ubound(int dim) const { return dim == 1 ? hi1_ : hi2_; }
    long size(int dim) const { return dim == 1 ? hi1_ - lo1_ + 1 : hi2_ - lo2_ + 1; }
    long size() const { return static_cast<long>(v_.size()); }
    void fill(const T& x) { std::fill(v_.begin(), v_.end(), x); }
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }
    // Column j as a contiguous span (first index from lbound(1)).
    std::span<T> column(long j) {
        // Only j needs a test here, because the span covers the whole first dimension. It points
        // into the array's own storage and ends its useful life with the next allocate or
        // deallocate.
        if (!alloc_) array_not_allocated(name_);
        if (j < lo2_ || j > hi2_) array_bound_violation(name_, 2, j, lo2_, hi2_);
        return std::span<T>(v_.data() + off(lo1_, j), static_cast<std::size_t>(n1_));
    }
    const char* name() const { return name_; }

private:
    // Zero-based position, with the first index running fastest. For bounds 0..2 by 1..3, n1_ is 3
    // and element (1, 2) lies at (1 - 0) + 3 * (2 - 1) = 4.
    std::size_t off(long i, long j) const { return static_cast<std::size_t>((i - lo1_) + n1_ * (j - lo2_)); }
    void check(long i, long j) const {
        if (!alloc_) array_not_allocated(name_);
        if (i < lo1_ || i > hi1_) array_bound_violation(name_, 1, i, lo1_, hi1_);
        if (j < lo2_ || j > hi2_) array_bound_violation(name_, 2, j, lo2_, hi2_);
    }
    const char* name_;
    std::vector<T> v_;
    long lo1_ = 1, hi1_ = 0, lo2_ = 1, hi2_ = 0, n1_ = 0;
    bool alloc_ = false;
};

// Three-dimensional version. The bounds sit in small arrays indexed by dimension minus one, and
// two precomputed steps, n1_ for a column and n12_ for a plane, turn three indices into one
// position.
template <class T>
class array3 {
public:
    explicit array3(const char* name = "array3") : name_(name) {}
    array3(const char* name, long lo1, long hi1, long lo2, long hi2, long lo3, long hi3, const T& init = T{})
        : name_(name) {
        allocate(lo1, hi1, lo2, hi2, lo3, hi3, init);
    }

    void allocate(long lo1, long hi1, long lo2, long hi2, long lo3, long hi3, const T& init = T{}) {
        lo_[0] = lo1; hi_[0] = hi1 < lo1 - 1 ? lo1 - 1 : hi1;
        lo_[1] = lo2; hi_[1] = hi2 < lo2 - 1 ? lo2 - 1 : hi2;
        lo_[2] = lo3; hi_[2] = hi3 < lo3 - 1 ? lo3 - 1 : hi3;
        n1_ = hi_[0] - lo_[0] + 1;
        // The number of elements in one plane, built from the clamped bounds so that an empty
        // dimension gives a total of zero and not a negative one.
        n12_ = n1_ * (hi_[1] - lo_[1] + 1);
        v_.assign(static_cast<std::size_t>(n12_ * (hi_[2] - lo_[2] + 1)), init);
        alloc_ = true;
    }
    void deallocate() {
        v_.clear(); v_.shrink_to_fit(); alloc_ = false;
        for (int d = 0; d < 3; ++d) { lo_[d] = 1; hi_[d] = 0; }
        n1_ = n12_ = 0;
    }
    bool allocated() const { return alloc_; }

    T& operator()(long i, long j, long k) { check(i, j, k); return v_[off(i, j, k)]; }
    const T& operator()(long i, long j, long k) const { check(i, j, k); return v_[off(i, j, k)]; }
    T& u(long i, long j, long k) { return v_[off(i, j, k)]; }
    const T& u(long i, long j, long k) const { return v_[off(i, j, k)]; }

    // dim must be 1, 2 or 3; it is used directly as a subscript without a test.
    long lbound(int dim) const { return lo_[dim - 1]; }
    long ubound(int dim) const { return hi_[dim - 1]; }
    long size(int dim) const { return hi_[dim - 1] - lo_[dim - 1] + 1; }
    long size() const { return static_cast<long>(v_.size()); }
    void fill(const T& x) { std::fill(v_.begin(), v_.end(), x); }
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }
    const char* name() const { return name_; }

private:
    std::size_t off(long i, long j, long k) const {
        // With extents 2, 3 and 4, all starting at 1, n1_ is 2 and n12_ is 6, so element (2, 3, 4)
        // lies at 1 + 2 * 2 + 6 * 3 = 23, the last of the 24.
        return static_cast<std::size_t>((i - lo_[0]) + n1_ * (j - lo_[1]) + n12_ * (k - lo_[2]));
    }
    void check(long i, long j, long k) const {
        if (!alloc_) array_not_allocated(name_);
        long idx[3] = {i, j, k};
        // Dimensions are tested in order, so when several indices are wrong the message names the
        // first of them.
        for (int d = 0; d < 3; ++d)
            if (idx[d] < lo_[d] || idx[d] > hi_[d]) array_bound_violation(name_, d + 1, idx[d], lo_[d], hi_[d]);
    }
    const char* name_;
    std::vector<T> v_;
    long lo_[3] = {1, 1, 1}, hi_[3] = {0, 0, 0}, n1_ = 0, n12_ = 0;
    bool alloc_ = false;
};

// Four dimensions (tables of integer indices per reflection, phase and pattern;
// basis functions per component, function, representation and operator).
template <class T>
class array4 {
public:
    // As in the smaller arrays, the name is kept as a pointer for the messages and nothing is
    // allocated yet.
    explicit array4(const char* name = "array4") : name_(name) {}
    array4(const char* name, long lo1, long hi1, long lo2, long hi2, long lo3, long hi3, long lo4, long hi4,
           const T& init = T{})
        : name_(name) {
        allocate(lo1, hi1, lo2, hi2, lo3, hi3, lo4, hi4, init);
    }

    void allocate(long lo1, long hi1, long lo2, long hi2, long lo3, long hi3, long lo4, long hi4,
                  const T& init = T{}) {
        const long lo[4] = {lo1, lo2, lo3, lo4}, hi[4] = {hi1, hi2, hi3, hi4};
        long n = 1;
        for (int d = 0; d < 4; ++d) {
            lo_[d] = lo[d];
            hi_[d] = hi[d] < lo[d] - 1 ? lo[d] - 1 : hi[d];
            // The step of a dimension is the product of the extents before it, so it must be
            // stored before n is multiplied by the current extent. Extents 2, 3, 4 and 5 give
            // steps 1, 2, 6 and 24, and n ends at 120, the size of the storage.
            stride_[d] = n;
            n *= hi_[d] - lo_[d] + 1;
        }
        v_.assign(static_cast<std::size_t>(n), init);
        alloc_ = true;
    }
    void deallocate() {
        v_.clear(); v_.shrink_to_fit(); alloc_ = false;
        for (int d = 0; d < 4; ++d) { lo_[d] = 1; hi_[d] = 0; stride_[d] = 0; }
    }
    bool allocated() const { return alloc_; }

    T& operator()(long i, long j, long k, long l) { check(i, j, k, l); return v_[off(i, j, k, l)]; }
    const T& operator()(long i, long j, long k, long l) const { check(i, j, k, l); return v_[off(i, j, k, l)]; }
    T& u(long i, long j, long k, long l) { return v_[off(i, j, k, l)]; }
    const T& u(long i, long j, long k, long l) const { return v_[off(i, j, k, l)]; }

    long lbound(int dim) const { return lo_[dim - 1]; }
    long ubound(int dim) const { return hi_[dim - 1]; }
    long size(int dim) const { return hi_[dim - 1] - lo_[dim - 1] + 1; }
    long size() const { return static_cast<long>(v_.size()); }
    void fill(const T& x) { std::fill(v_.begin(), v_.end(), x); }
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }
    const char* name() const { return name_; }

private:
    std::size_t off(long i, long j, long k, long l) const {
        // Each index is first shifted to start at zero, then weighted by its step; the step of the
        // first dimension is 1 once allocated.
        return static_cast<std::size_t>((i - lo_[0]) * stride_[0] + (j - lo_[1]) * stride_[1] +
                                        (k - lo_[2]) * stride_[2] + (l - lo_[3]) * stride_[3]);
    }
    void check(long i, long j, long k, long l) const {
        if (!alloc_) array_not_allocated(name_);
        const long idx[4] = {i, j, k, l};
        for (int d = 0; d < 4; ++d)
            if (idx[d] < lo_[d] || idx[d] > hi_[d]) array_bound_violation(name_, d + 1, idx[d], lo_[d], hi_[d]);
    }
    const char* name_;
    std::vector<T> v_;
    long lo_[4] = {1, 1, 1, 1}, hi_[4] = {0, 0, 0, 0}, stride_[4] = {0, 0, 0, 0};
    bool alloc_ = false;
};

// ---- fixed-size arrays (inside records, on the stack) ----------------------------

// One dimension, indices Lo..Hi.
template <class T, long Lo, long Hi>
class fixed_array1 {
    // Hi = Lo - 1 is allowed and means no elements; anything lower is refused when the program is
    // compiled.
    static_assert(Hi >= Lo - 1, "empty or positive extent");

public:
    static constexpr long lo = Lo, hi = Hi, extent = Hi - Lo + 1;
    // The braces value-initialise the storage, so numbers start at zero without a call to fill.
    fixed_array1() : v_{} {}
    fixed_array1(std::initializer_list<T> il) : v_{} {
        std::size_t k = 0;
        for (const T& x : il) {
            // A list longer than the extent stops the program before the write. For indices 0..2
            // and four values, the fourth has k = 3 and is reported as index 3 against 0..2. A
            // shorter list leaves the remaining elements value-initialised.
            if (k >= static_cast<std::size_t>(extent)) array_bound_violation("fixed_array1 initializer", 1, Lo + static_cast<long>(k), Lo, Hi);
            v_[k++] = x;
        }
    }
    T& operator()(long i) {
        // The bounds are template parameters, so there is no allocation state to test. No name is
        // stored either, and the message carries the class name only.
        if (i < Lo || i > Hi) array_bound_violation("fixed_array1", 1, i, Lo, Hi);
        return v_[static_cast<std::size_t>(i - Lo)];
    }
    const T& operator()(long i) const {
        if (i < Lo || i > Hi) array_bound_violation("fixed_array1", 1, i, Lo, Hi);
        return v_[static_cast<std::size_t>(i - Lo)];
    }
    T& u(long i) { return v_[static_cast<std::size_t>(i - Lo)]; }
    const T& u(long i) const { return v_[static_cast<std::size_t>(i - Lo)]; }
    static constexpr long lbound() { return Lo; }
    static constexpr long ubound() { return Hi; }
    static constexpr long size() { return extent; }
    void fill(const T& x) { for (auto& e : v_) e = x; }
    T* data() { return v_; }
    const T* data() const { return v_; }
    T* begin() { return v_; }
    // Built from extent and not from the storage length, so a range loop over an empty array
    // visits nothing although one spare element exists.
    T* end() { return v_ + extent; }
    const T* begin() const { return v_; }
    const T* end() const { return v_ + extent; }
    std::span<T> span() { return std::span<T>(v_, static_cast<std::size_t>(extent)); }
    std::span<const T> span() const { return std::span<const T>(v_, static_cast<std::size_t>(extent)); }
    // Only the extent is compared, and T needs no more than operator==. With floating-point
    // elements a NaN makes an array differ even from itself.
    bool operator==(const fixed_array1& o) const {
        for (long k = 0; k < extent; ++k) if (!(v_[k] == o.v_[k])) return false;
        return true;
    }

private:
    // C++ has no arrays of length zero, so an empty range still holds one unused element.
    T v_[extent > 0 ? extent : 1];
};

// Two dimensions, indices 1..R by 1..C, stored column by column.
template <class T, long R, long C>
class fixed_array2 {
public:
    static constexpr long rows = R, cols = C;
    fixed_array2() : v_{} {}
    // Row by row initialiser: {{a11, a12, ...}, {a21, ...}} reads like the written matrix.
    fixed_array2(std::initializer_list<std::initializer_list<T>> il) : v_{} {
        // i and j are raised before each store because the indices start at 1. The store goes
        // through the checked accessor, so a surplus row or column ends the program, and places
        // left out keep their initial value. {{1, 2}, {3, 4}} is held in memory as 1, 3, 2, 4.
        long i = 0;
        for (const auto& row : il) {
            ++i;
            long j = 0;
            for (const T& x : row) {
                ++j;
                (*this)(i, j) = x;
            }
        }
    }
    T& operator()(long i, long j) { check(i, j); return v_[(i - 1) + R * (j - 1)]; }
    const T& operator()(long i, long j) const { check(i, j); return v_[(i - 1) + R * (j - 1)]; }
    T& u(long i, long j) { return v_[(i - 1) + R * (j - 1)]; }
    const T& u(long i, long j) const { return v_[(i - 1) + R * (j - 1)]; }
    static constexpr long size(int dim) { return dim == 1 ? R : C; }
    void fill(const T& x) { for (auto& e : v_) e = x; }
    // The elements come column by column, so code that expects row order sees the transposed
    // matrix.
    T* data() { return v_; }
    const T* data() const { return v_; }
    bool operator==(const fixed_array2& o) const {
        for (long k = 0; k < R * C; ++k) if (!(v_[k] == o.v_[k])) return false;
        return true;
    }

private:
    // Static, since the limits R and C belong to the type and no object state is needed.
    static void check(long i, long j) {
        if (i < 1 || i > R) array_bound_violation("fixed_array2", 1, i, 1, R);
        if (j < 1 || j > C) array_bound_violation("fixed_array2", 2, j, 1, C);
    }
    T v_[R * C];
};

} // namespace krsl_text_records
