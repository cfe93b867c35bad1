// Arrays with the index ranges of their declaration, and views into them.
//
// Every access through operator() is checked against the bounds; a violation
// ends the program with a message that names the array and the index, never
// undefined behaviour.  A hot loop that has checked its range once may use the
// unchecked accessor `u`.  Two- and three-dimensional arrays are stored column
// by column (the first index varies fastest), like the matrices of the
// crystallographic literature and the raw records that dump them.
//
// Names.  An allocatable array carries the name given at its construction.  A
// fixed array is nameless ("fixed_array1", "fixed_array2" in a message) unless
// it is declared as a named_fixed_array1/2, whose name is a template argument:
// a record field is declared with its own name, e.g.
//     named_fixed_array1<int, 1, 6, "asym_unit"> asym_unit;
// so the name costs no byte, copying a record copies only the elements, and
// the name, being part of the type, stays with the field it was declared on.
// A named fixed array is a fixed array of the same bounds (it binds to every
// parameter that takes one); a violation through such a parameter names the
// generic type, one through the field itself or a view made from it names the
// field.
//
// Constants.  The constructors and accessors of fixed arrays and texts are
// constexpr, so a table of them declared `inline constexpr` is built by the
// compiler: no start-up code, and the compiler refuses a table that would need
// any.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "platform/KRSL_Platform.h"

namespace krsl_text_records {

[[noreturn]] void array_bound_violation(const char* name, int dim, long index, long lo, long hi);
// Index `index` of dimension `dim` within lo..hi, else the bound violation.
constexpr void check_bound(const char* name, int dim, long index, long lo, long hi) {
    if (index < lo || index > hi) array_bound_violation(name, dim, index, lo, hi);
}
[[noreturn]] void array_not_allocated(const char* name);

// ---- allocatable arrays (heap) -------------------------------------------------
//
// Storage on demand.  An array declared with its bounds (a module variable
// such as `inline array1<float> x{"x", 1, NPATT};`) only records its name,
// bounds and start value: the constructor is constexpr, so the variable is
// constant-initialised (no start-up code in any file that includes its
// header), and the elements are made, set to the start value, at the first
// checked access (operator(), data(), span(), fill(), column()).  A process
// that never touches an array never pays for it.  An array declared with
// its bounds while the program runs (a local array) and allocate() make the
// elements at once (the run-time arrays, whose allocation failure is
// reported where they are sized).  The making is serialised by one lock, so
// threads may touch a module array first; the unchecked accessor u() does
// not make the storage of a module array: a hot loop checks its range once
// through a checked access before it goes unchecked.

// A trivially copyable type whose default value (T{}) is all zero bytes, and
// whose every value of zero bytes is that default, may say so by a
// specialisation beside it (template <> inline constexpr bool
// zero_bytes_default<T> = true;): its arrays are then made in memory that the
// system hands out zero without being written, as those of numbers are.
template <class T>
inline constexpr bool zero_bytes_default = false;

namespace detail {

// The lock under which the storage of an array is made at its first access.
void lock_array_making();
void unlock_array_making();

// Start values kept in the array record itself (made later) for small,
// trivially copyable elements; an array of larger elements declared with a
// start value other than the default is made at once.
template <class T>
inline constexpr bool kept_start_value = std::is_trivially_copyable_v<T> && sizeof(T) <= 16;

// Element types whose zero (T{}) is all zero bytes: their arrays are made in
// memory that the system hands out zero, and are not written when made, so
// that the pages of a large array are only touched where the run uses them.
// A complex number of floats or doubles is its two parts, each zero as all
// zero bytes (the magnetic structure-factor vectors of every reflection of
// every pattern are such an array, which a run without a magnetic phase
// never reads).
// A type of the program's own declared with zero_bytes_default (below) is one too.
template <class T>
inline constexpr bool zero_pages = std::is_integral_v<T> || std::is_enum_v<T> || std::is_same_v<T, float> ||
                                   std::is_same_v<T, double> || std::is_same_v<T, std::complex<float>> ||
                                   std::is_same_v<T, std::complex<double>> ||
                                   (zero_bytes_default<T> && std::is_trivially_copyable_v<T> &&
                                    std::is_trivially_destructible_v<T>);

// Whether x is the zero of its type, sign bit included (-0.0 is not; for a
// complex number, in either part; for a type declared with
// zero_bytes_default, every byte of it).
template <class T>
bool all_zero_bytes(const T& x) {
    if constexpr (std::is_same_v<T, float>) return std::bit_cast<std::uint32_t>(x) == 0;
    else if constexpr (std::is_same_v<T, double>) return std::bit_cast<std::uint64_t>(x) == 0;
    else if constexpr (std::is_same_v<T, std::complex<float>> || std::is_same_v<T, std::complex<double>>)
        return all_zero_bytes(x.real()) && all_zero_bytes(x.imag());
    else if constexpr (zero_bytes_default<T>) {
        const auto bytes = std::bit_cast<std::array<unsigned char, sizeof(T)>>(x);
        return std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0; });
    } else return x == T{};
}

// The storage of the elements: zeroed memory, and making an element
// without a value leaves its bytes as they are (zero for zero_pages types,
// since the storage only ever grows into fresh memory: see make_zero).
// Storage of 64 KiB or more is fresh pages of the system, touched only
// where the elements are written (an array sized by the dimension file of
// which a run uses the first entries costs those entries' pages); smaller
// storage comes from calloc, which clears memory it reuses.  Under
// AddressSanitizer all storage comes from calloc, whose blocks the sanitizer
// surrounds with poisoned bytes, so that an unchecked access just past the
// elements is reported whatever their size (fresh pages have no such bytes:
// the rest of the last page, or the next mapping, would take it unseen).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitizer_storage = true;
#else
inline constexpr bool sanitizer_storage = false;
#endif
template <class T>
struct element_allocator {
    using value_type = T;
    // The least storage that comes in fresh pages (none under the sanitizer).
    static constexpr std::size_t page_storage =
        sanitizer_storage ? static_cast<std::size_t>(-1) : std::size_t{64} * 1024;
    constexpr element_allocator() noexcept = default;
    template <class U>
    constexpr element_allocator(const element_allocator<U>&) noexcept {} // NOLINT: rebinding
    T* allocate(std::size_t n) { return take(n, true); }
    // The same n as allocate took: the same path back.
    void deallocate(T* p, std::size_t n) noexcept { give_back(p, n); }
    // Storage of n elements by the path of its size: fresh pages from
    // page_storage on, else the heap, cleared by calloc where `cleared`
    // (std::bad_alloc where it cannot be had); give_back with the same n.
    static T* take(std::size_t n, bool cleared) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = bytes_of(n);
        void* p = bytes >= page_storage ? krsl_platform::zero_pages(bytes)
                  : cleared             ? std::calloc(bytes, 1)
                                        : std::malloc(bytes);
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    static void give_back(T* p, std::size_t n) noexcept {
        if (p == nullptr) return;
        const std::size_t bytes = bytes_of(n);
        if (bytes >= page_storage) krsl_platform::release_zero_pages(p, bytes);
        else std::free(p);
    }
    static constexpr std::size_t bytes_of(std::size_t n) { return (n == 0 ? 1 : n) * sizeof(T); }
    template <class U>
    void construct(U* p) {
        if constexpr (!zero_pages<U>) ::new (static_cast<void*>(p)) U();
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    template <class U>
    constexpr bool operator==(const element_allocator<U>&) const noexcept { return true; }
};

template <class T>
class array_storage {
public:
    constexpr const char* name() const { return name_; }
    constexpr bool allocated() const { return alloc_; }
    // Whether the elements exist yet (an allocated array declared as a
    // module variable has none before its first checked access).
    bool elements_made() const { return made_.load(std::memory_order_acquire); }
    // Every element zero, false or blank (T{}): an array whose elements are
    // not made yet takes T{} as its start value instead, so that clearing an
    // array that a run never uses touches no memory.
    void clear_elements() { fill_or_start(T{}, start_type{}); }
    // Every element x: at once where the elements are made, else as their
    // start value (a type whose start value the array keeps).
    void fill_on_use(const T& x)
        requires kept_start_value<T>
    {
        fill_or_start(x, x);
    }

private:
    void fill_or_start(const T& x, const auto& start) {
        if (made_.load(std::memory_order_acquire)) {
            std::fill(v_.begin(), v_.end(), x);
            return;
        }
        lock_array_making();
        if (made_.load(std::memory_order_relaxed)) std::fill(v_.begin(), v_.end(), x);
        else start_ = start;
        unlock_array_making();
    }

protected:
    using start_type = std::conditional_t<kept_start_value<T>, T, char>;
    constexpr explicit array_storage(const char* name) : name_(name) {}
    array_storage(const array_storage& o)
        : name_(o.name_), v_(o.v_), count_(o.count_), start_(o.start_), made_(o.made_.load(std::memory_order_acquire)),
          alloc_(o.alloc_) {}
    array_storage(array_storage&& o) noexcept
        : name_(o.name_), v_(std::move(o.v_)), count_(o.count_), start_(o.start_),
          made_(o.made_.load(std::memory_order_acquire)), alloc_(o.alloc_) {}
    array_storage& operator=(const array_storage& o) {
        if (this == &o) return *this;
        name_ = o.name_;
        v_ = o.v_;
        count_ = o.count_;
        start_ = o.start_;
        made_.store(o.made_.load(std::memory_order_acquire), std::memory_order_release);
        alloc_ = o.alloc_;
        return *this;
    }
    array_storage& operator=(array_storage&& o) noexcept {
        if (this == &o) return *this;
        name_ = o.name_;
        v_ = std::move(o.v_);
        count_ = o.count_;
        start_ = o.start_;
        made_.store(o.made_.load(std::memory_order_acquire), std::memory_order_release);
        alloc_ = o.alloc_;
        return *this;
    }

    // Records the element count and start value (constructors only).  A
    // constant-initialised array (a module variable) gets its elements at
    // the first checked access; one made while the program runs (a local
    // array, an array assigned anew) gets them at once, so that its
    // unchecked accessor u() may be used from its declaration on.
    constexpr void defer(std::size_t n) {
        count_ = n;
        alloc_ = true;
        if (!std::is_constant_evaluated()) make_now(n, T{});
    }
    constexpr void defer(std::size_t n, const T& init) {
        count_ = n;
        alloc_ = true;
        if constexpr (kept_start_value<T>) start_ = init;
        if (!std::is_constant_evaluated()) make_now(n, init);
    }
    constexpr void make_now(std::size_t n, const T& init) {
        assign_elements(n, init);
        count_ = n;
        made_.store(true, std::memory_order_release);
        alloc_ = true;
    }
    // Allocated with n elements of the start value init, made at the first
    // checked access (or whole-array operation) rather than now: for an
    // array that only some runs use, a run that never reads it touches none
    // of its memory.  Unchecked accessors need a checked access first.
    void defer_elements(std::size_t n) { defer_elements_from(n, start_type{}); }
    void defer_elements(std::size_t n, const T& init)
        requires kept_start_value<T>
    {
        defer_elements_from(n, init);
    }
    void defer_elements_from(std::size_t n, const start_type& init) {
        v_.clear();
        v_.shrink_to_fit();
        count_ = n;
        start_ = init;
        made_.store(false, std::memory_order_release);
        alloc_ = true;
    }
    constexpr void release() {
        v_.clear();
        v_.shrink_to_fit();
        count_ = 0;
        made_.store(false, std::memory_order_release);
        alloc_ = false;
    }
    // The elements exist after this (or the program ends: not allocated).
    constexpr void ready() const {
        if (!made_.load(std::memory_order_acquire)) make();
    }
    // The same for the whole-array operations (fill, data, span), which on
    // an array not allocated see no elements.
    constexpr void ready_if_allocated() const {
        if (!made_.load(std::memory_order_acquire) && alloc_) make();
    }
    void make() const {
        if (!alloc_) array_not_allocated(name_);
        lock_array_making();
        if (!made_.load(std::memory_order_relaxed)) {
            if constexpr (kept_start_value<T>) assign_elements(count_, start_);
            else assign_elements(count_, T{});
            made_.store(true, std::memory_order_release);
        }
        unlock_array_making();
    }

    // n elements of the value x: for a zero of a zero_pages type in fresh
    // zeroed memory, not written.
    constexpr void assign_elements(std::size_t n, const T& x) const {
        if constexpr (zero_pages<T>) {
            if (all_zero_bytes(x)) {
                make_zero(n);
                return;
            }
        }
        v_.assign(n, x);
    }
    // n zero elements in fresh zeroed memory, not written (zero_pages types).
    void make_zero(std::size_t n) const {
        std::vector<T, element_allocator<T>> fresh;
        fresh.resize(n);
        v_.swap(fresh);
    }

    const char* name_;
    mutable std::vector<T, element_allocator<T>> v_;
    std::size_t count_ = 0;
    start_type start_{};
    // Read without the lock by every checked access, set under it once the
    // elements exist: a thread that sees it set sees the elements too.
    mutable std::atomic<bool> made_{false};
    bool alloc_ = false;
};

} // namespace detail

template <class T>
class array1 : public detail::array_storage<T> {
    using base = detail::array_storage<T>;
    using base::v_;

public:
    constexpr explicit array1(const char* name = "array1") : base(name) {}
    constexpr array1(const char* name, long lo, long hi) : base(name) { bounds(lo, hi); this->defer(count()); }
    constexpr array1(const char* name, long lo, long hi, const T& init) : base(name) {
        bounds(lo, hi);
        if constexpr (detail::kept_start_value<T>) this->defer(count(), init);
        else this->make_now(count(), init);
    }

    constexpr void allocate(long lo, long hi, const T& init = T{}) {
        bounds(lo, hi);
        this->make_now(count(), init);
    }
    constexpr void deallocate() { this->release(); lo_ = 1; hi_ = 0; }

    constexpr T& operator()(long i) { check(i); return v_[static_cast<std::size_t>(i - lo_)]; }
    constexpr const T& operator()(long i) const { check(i); return v_[static_cast<std::size_t>(i - lo_)]; }
    constexpr T& u(long i) { return v_[static_cast<std::size_t>(i - lo_)]; }
    constexpr const T& u(long i) const { return v_[static_cast<std::size_t>(i - lo_)]; }
    // Where the elements are, without making them (nullptr, or no storage
    // of this array's, where they are not made yet): to tell one array's
    // storage from another's, as u reads an element, without the ordering
    // of the making that data and span wait on.
    constexpr const T* u_data() const { return v_.data(); }

    constexpr long lbound() const { return lo_; }
    constexpr long ubound() const { return hi_; }
    constexpr long size() const { return hi_ - lo_ + 1; }
    constexpr bool in_range(long i) const { return i >= lo_ && i <= hi_; }
    constexpr void fill(const T& x) { this->ready_if_allocated(); std::fill(v_.begin(), v_.end(), x); }
    constexpr T* data() { this->ready_if_allocated(); return v_.data(); }
    constexpr const T* data() const { this->ready_if_allocated(); return v_.data(); }
    constexpr std::span<T> span() { this->ready_if_allocated(); return std::span<T>(v_.data(), v_.size()); }
    constexpr std::span<const T> span() const { this->ready_if_allocated(); return std::span<const T>(v_.data(), v_.size()); }

private:
    constexpr void bounds(long lo, long hi) {
        lo_ = lo;
        hi_ = hi < lo - 1 ? lo - 1 : hi;
    }
    constexpr std::size_t count() const { return static_cast<std::size_t>(hi_ - lo_ + 1); }
    constexpr void check(long i) const {
        this->ready();
        check_bound(this->name_, 1, i, lo_, hi_);
    }
    long lo_ = 1, hi_ = 0;
};

template <class T>
class array2 : public detail::array_storage<T> {
    using base = detail::array_storage<T>;
    using base::v_;

public:
    constexpr explicit array2(const char* name = "array2") : base(name) {}
    constexpr array2(const char* name, long lo1, long hi1, long lo2, long hi2) : base(name) {
        bounds(lo1, hi1, lo2, hi2);
        this->defer(count());
    }
    constexpr array2(const char* name, long lo1, long hi1, long lo2, long hi2, const T& init) : base(name) {
        bounds(lo1, hi1, lo2, hi2);
        if constexpr (detail::kept_start_value<T>) this->defer(count(), init);
        else this->make_now(count(), init);
    }

    constexpr void allocate(long lo1, long hi1, long lo2, long hi2, const T& init = T{}) {
        bounds(lo1, hi1, lo2, hi2);
        this->make_now(count(), init);
    }
    // allocate, with the elements made at their first use (start value T{},
    // or init for a type whose start value the array keeps).
    void allocate_on_use(long lo1, long hi1, long lo2, long hi2) {
        bounds(lo1, hi1, lo2, hi2);
        this->defer_elements(count());
    }
    void allocate_on_use(long lo1, long hi1, long lo2, long hi2, const T& init)
        requires detail::kept_start_value<T>
    {
        bounds(lo1, hi1, lo2, hi2);
        this->defer_elements(count(), init);
    }
    constexpr void deallocate() { this->release(); lo1_ = lo2_ = 1; hi1_ = hi2_ = 0; n1_ = 0; }

    constexpr T& operator()(long i, long j) { check(i, j); return v_[off(i, j)]; }
    constexpr const T& operator()(long i, long j) const { check(i, j); return v_[off(i, j)]; }
    constexpr T& u(long i, long j) { return v_[off(i, j)]; }
    constexpr const T& u(long i, long j) const { return v_[off(i, j)]; }

    constexpr long lbound(int dim) const { return dim == 1 ? lo1_ : lo2_; }
    constexpr long ubound(int dim) const { return dim == 1 ? hi1_ : hi2_; }
    constexpr long size(int dim) const { return dim == 1 ? hi1_ - lo1_ + 1 : hi2_ - lo2_ + 1; }
    constexpr long size() const { return static_cast<long>(this->count_); }
    constexpr void fill(const T& x) { this->ready_if_allocated(); std::fill(v_.begin(), v_.end(), x); }
    constexpr T* data() { this->ready_if_allocated(); return v_.data(); }
    constexpr const T* data() const { this->ready_if_allocated(); return v_.data(); }
    // Column j as a contiguous span (first index from lbound(1)).
    constexpr std::span<T> column(long j) {
        this->ready();
        check_bound(this->name_, 2, j, lo2_, hi2_);
        return std::span<T>(v_.data() + off(lo1_, j), static_cast<std::size_t>(n1_));
    }
    // The first m elements of column j as a contiguous span, both ends
    // checked once (m < 1: none, the array not touched).
    constexpr std::span<T> column(long j, long m) {
        if (m < 1) return {};
        check(lo1_ + m - 1, j);
        return std::span<T>(v_.data() + off(lo1_, j), static_cast<std::size_t>(m));
    }
    // Rows first .. last of column j as a contiguous span, for a loop that
    // reads them unchecked once the whole range is known to lie in the
    // array; empty (nothing stopped) where any of them lies outside it or
    // first > last, so that the caller goes through the checked operator().
    constexpr std::span<T> rows_within(long j, long first, long last) {
        if (first > last || j < lo2_ || j > hi2_ || first < lo1_ || last > hi1_) return {};
        this->ready();
        return std::span<T>(v_.data() + off(first, j), static_cast<std::size_t>(last - first + 1));
    }

private:
    constexpr void bounds(long lo1, long hi1, long lo2, long hi2) {
        lo1_ = lo1; hi1_ = hi1 < lo1 - 1 ? lo1 - 1 : hi1;
        lo2_ = lo2; hi2_ = hi2 < lo2 - 1 ? lo2 - 1 : hi2;
        n1_ = hi1_ - lo1_ + 1;
    }
    constexpr std::size_t count() const { return static_cast<std::size_t>(n1_ * (hi2_ - lo2_ + 1)); }
    constexpr std::size_t off(long i, long j) const { return static_cast<std::size_t>((i - lo1_) + n1_ * (j - lo2_)); }
    constexpr void check(long i, long j) const {
        this->ready();
        check_bound(this->name_, 1, i, lo1_, hi1_);
        check_bound(this->name_, 2, j, lo2_, hi2_);
    }
    long lo1_ = 1, hi1_ = 0, lo2_ = 1, hi2_ = 0, n1_ = 0;
};

template <class T>
class array3 : public detail::array_storage<T> {
    using base = detail::array_storage<T>;
    using base::v_;

public:
    constexpr explicit array3(const char* name = "array3") : base(name) {}
    constexpr array3(const char* name, long lo1, long hi1, long lo2, long hi2, long lo3, long hi3) : base(name) {
        bounds(lo1, hi1, lo2, hi2, lo3, hi3);
        this->defer(count());
    }
    constexpr array3(const char* name, long lo1, long hi1, long lo2, long hi2, long lo3, long hi3, const T& init)
        : base(name) {
        bounds(lo1, hi1, lo2, hi2, lo3, hi3);
        if constexpr (detail::kept_start_value<T>) this->defer(count(), init);
        else this->make_now(count(), init);
    }

    constexpr void allocate(long lo1, long hi1, long lo2, long hi2, long lo3, long hi3, const T& init = T{}) {
        bounds(lo1, hi1, lo2, hi2, lo3, hi3);
        this->make_now(count(), init);
    }
    constexpr void deallocate() {
        this->release();
        for (int d = 0; d < 3; ++d) { lo_[d] = 1; hi_[d] = 0; }
        n1_ = n12_ = 0;
    }

    constexpr T& operator()(long i, long j, long k) { check(i, j, k); return v_[off(i, j, k)]; }
    constexpr const T& operator()(long i, long j, long k) const { check(i, j, k); return v_[off(i, j, k)]; }
    constexpr T& u(long i, long j, long k) { return v_[off(i, j, k)]; }
    constexpr const T& u(long i, long j, long k) const { return v_[off(i, j, k)]; }

    constexpr long lbound(int dim) const { return lo_[dim - 1]; }
    constexpr long ubound(int dim) const { return hi_[dim - 1]; }
    constexpr long size(int dim) const { return hi_[dim - 1] - lo_[dim - 1] + 1; }
    constexpr long size() const { return static_cast<long>(this->count_); }
    constexpr void fill(const T& x) { this->ready_if_allocated(); std::fill(v_.begin(), v_.end(), x); }
    constexpr T* data() { this->ready_if_allocated(); return v_.data(); }
    constexpr const T* data() const { this->ready_if_allocated(); return v_.data(); }

private:
    constexpr void bounds(long lo1, long hi1, long lo2, long hi2, long lo3, long hi3) {
        lo_[0] = lo1; hi_[0] = hi1 < lo1 - 1 ? lo1 - 1 : hi1;
        lo_[1] = lo2; hi_[1] = hi2 < lo2 - 1 ? lo2 - 1 : hi2;
        lo_[2] = lo3; hi_[2] = hi3 < lo3 - 1 ? lo3 - 1 : hi3;
        n1_ = hi_[0] - lo_[0] + 1;
        n12_ = n1_ * (hi_[1] - lo_[1] + 1);
    }
    constexpr std::size_t count() const { return static_cast<std::size_t>(n12_ * (hi_[2] - lo_[2] + 1)); }
    constexpr std::size_t off(long i, long j, long k) const {
        return static_cast<std::size_t>((i - lo_[0]) + n1_ * (j - lo_[1]) + n12_ * (k - lo_[2]));
    }
    // Each index tested on its own (g++ kept a loop over an array of the
    // indices as a loop, through the stack).
    constexpr void check(long i, long j, long k) const {
        this->ready();
        check_bound(this->name_, 1, i, lo_[0], hi_[0]);
        check_bound(this->name_, 2, j, lo_[1], hi_[1]);
        check_bound(this->name_, 3, k, lo_[2], hi_[2]);
    }
    long lo_[3] = {1, 1, 1}, hi_[3] = {0, 0, 0}, n1_ = 0, n12_ = 0;
};

// Four dimensions (tables of integer indices per reflection, phase and pattern;
// basis functions per component, function, representation and operator).
template <class T>
class array4 : public detail::array_storage<T> {
    using base = detail::array_storage<T>;
    using base::v_;

public:
    constexpr explicit array4(const char* name = "array4") : base(name) {}
    constexpr array4(const char* name, long lo1, long hi1, long lo2, long hi2, long lo3, long hi3, long lo4, long hi4)
        : base(name) {
        bounds(lo1, hi1, lo2, hi2, lo3, hi3, lo4, hi4);
        this->defer(count_of());
    }
    constexpr array4(const char* name, long lo1, long hi1, long lo2, long hi2, long lo3, long hi3, long lo4, long hi4,
                     const T& init)
        : base(name) {
        bounds(lo1, hi1, lo2, hi2, lo3, hi3, lo4, hi4);
        if constexpr (detail::kept_start_value<T>) this->defer(count_of(), init);
        else this->make_now(count_of(), init);
    }

    constexpr void allocate(long lo1, long hi1, long lo2, long hi2, long lo3, long hi3, long lo4, long hi4,
                            const T& init = T{}) {
        bounds(lo1, hi1, lo2, hi2, lo3, hi3, lo4, hi4);
        this->make_now(count_of(), init);
    }
    constexpr void deallocate() {
        this->release();
        for (int d = 0; d < 4; ++d) { lo_[d] = 1; hi_[d] = 0; stride_[d] = 0; }
    }

    constexpr T& operator()(long i, long j, long k, long l) { check(i, j, k, l); return v_[off(i, j, k, l)]; }
    constexpr const T& operator()(long i, long j, long k, long l) const { check(i, j, k, l); return v_[off(i, j, k, l)]; }
    constexpr T& u(long i, long j, long k, long l) { return v_[off(i, j, k, l)]; }
    constexpr const T& u(long i, long j, long k, long l) const { return v_[off(i, j, k, l)]; }

    constexpr long lbound(int dim) const { return lo_[dim - 1]; }
    constexpr long ubound(int dim) const { return hi_[dim - 1]; }
    constexpr long size(int dim) const { return hi_[dim - 1] - lo_[dim - 1] + 1; }
    constexpr long size() const { return static_cast<long>(this->count_); }
    constexpr void fill(const T& x) { this->ready_if_allocated(); std::fill(v_.begin(), v_.end(), x); }
    constexpr T* data() { this->ready_if_allocated(); return v_.data(); }
    constexpr const T* data() const { this->ready_if_allocated(); return v_.data(); }

private:
    constexpr void bounds(long lo1, long hi1, long lo2, long hi2, long lo3, long hi3, long lo4, long hi4) {
        const long lo[4] = {lo1, lo2, lo3, lo4}, hi[4] = {hi1, hi2, hi3, hi4};
        long n = 1;
        for (int d = 0; d < 4; ++d) {
            lo_[d] = lo[d];
            hi_[d] = hi[d] < lo[d] - 1 ? lo[d] - 1 : hi[d];
            stride_[d] = n;
            n *= hi_[d] - lo_[d] + 1;
        }
        total_ = n;
    }
    constexpr std::size_t count_of() const { return static_cast<std::size_t>(total_); }
    constexpr std::size_t off(long i, long j, long k, long l) const {
        return static_cast<std::size_t>((i - lo_[0]) * stride_[0] + (j - lo_[1]) * stride_[1] +
                                        (k - lo_[2]) * stride_[2] + (l - lo_[3]) * stride_[3]);
    }
    // Each index tested on its own, as in array3.
    constexpr void check(long i, long j, long k, long l) const {
        this->ready();
        check_bound(this->name_, 1, i, lo_[0], hi_[0]);
        check_bound(this->name_, 2, j, lo_[1], hi_[1]);
        check_bound(this->name_, 3, k, lo_[2], hi_[2]);
        check_bound(this->name_, 4, l, lo_[3], hi_[3]);
    }
    long lo_[4] = {1, 1, 1, 1}, hi_[4] = {0, 0, 0, 0}, stride_[4] = {0, 0, 0, 0}, total_ = 0;
};

// ---- fixed-size arrays (inside records, on the stack) ----------------------------

// One dimension, indices Lo..Hi.
template <class T, long Lo, long Hi>
class fixed_array1 {
    static_assert(Hi >= Lo - 1, "empty or positive extent");

public:
    static constexpr long lo = Lo, hi = Hi, extent = Hi - Lo + 1;
    constexpr fixed_array1() : v_{} {}
    constexpr fixed_array1(std::initializer_list<T> il) : v_{} { init(il, "fixed_array1 initializer"); }
    constexpr T& operator()(long i) {
        check(i, "fixed_array1");
        return v_[i - Lo];
    }
    constexpr const T& operator()(long i) const {
        check(i, "fixed_array1");
        return v_[i - Lo];
    }
    constexpr T& u(long i) { return v_[i - Lo]; }
    constexpr const T& u(long i) const { return v_[i - Lo]; }
    static constexpr long lbound() { return Lo; }
    static constexpr long ubound() { return Hi; }
    static constexpr long size() { return extent; }
    constexpr void fill(const T& x) { for (auto& e : v_) e = x; }
    constexpr T* data() { return v_; }
    constexpr const T* data() const { return v_; }
    constexpr T* begin() { return v_; }
    constexpr T* end() { return v_ + extent; }
    constexpr const T* begin() const { return v_; }
    constexpr const T* end() const { return v_ + extent; }
    constexpr std::span<T> span() { return std::span<T>(v_, static_cast<std::size_t>(extent)); }
    constexpr std::span<const T> span() const { return std::span<const T>(v_, static_cast<std::size_t>(extent)); }
    constexpr bool operator==(const fixed_array1& o) const {
        for (long k = 0; k < extent; ++k) if (!(v_[k] == o.v_[k])) return false;
        return true;
    }

protected:
    static constexpr void check(long i, const char* name) {
        check_bound(name, 1, i, Lo, Hi);
    }
    constexpr void init(std::initializer_list<T> il, const char* name) {
        long k = 0;
        for (const T& x : il) {
            if (k >= extent) array_bound_violation(name, 1, Lo + k, Lo, Hi);
            v_[k++] = x;
        }
    }

private:
    T v_[extent > 0 ? extent : 1];
};

// Two dimensions, indices 1..R by 1..C, stored column by column.
template <class T, long R, long C>
class fixed_array2 {
public:
    static constexpr long rows = R, cols = C;
    constexpr fixed_array2() : v_{} {}
    // Row by row initialiser: {{a11, a12, ...}, {a21, ...}} reads like the written matrix.
    constexpr fixed_array2(std::initializer_list<std::initializer_list<T>> il) : v_{} { init(il, "fixed_array2"); }
    constexpr T& operator()(long i, long j) { check(i, j, "fixed_array2"); return v_[(i - 1) + R * (j - 1)]; }
    constexpr const T& operator()(long i, long j) const { check(i, j, "fixed_array2"); return v_[(i - 1) + R * (j - 1)]; }
    constexpr T& u(long i, long j) { return v_[(i - 1) + R * (j - 1)]; }
    constexpr const T& u(long i, long j) const { return v_[(i - 1) + R * (j - 1)]; }
    static constexpr long size(int dim) { return dim == 1 ? R : C; }
    constexpr void fill(const T& x) { for (auto& e : v_) e = x; }
    constexpr T* data() { return v_; }
    constexpr const T* data() const { return v_; }
    constexpr bool operator==(const fixed_array2& o) const {
        for (long k = 0; k < R * C; ++k) if (!(v_[k] == o.v_[k])) return false;
        return true;
    }

protected:
    static constexpr void check(long i, long j, const char* name) {
        check_bound(name, 1, i, 1, R);
        check_bound(name, 2, j, 1, C);
    }
    constexpr void init(std::initializer_list<std::initializer_list<T>> il, const char* name) {
        long i = 0;
        for (const auto& row : il) {
            ++i;
            long j = 0;
            for (const T& x : row) {
                ++j;
                check(i, j, name);
                u(i, j) = x;
            }
        }
    }

private:
    T v_[R * C];
};

// ---- named fixed arrays (record fields) -----------------------------------------

// The name of a named fixed array, a string literal as a template argument.
template <std::size_t N>
struct array_name {
    char text[N];
    constexpr array_name(const char (&s)[N]) { // NOLINT: made from the literal
        for (std::size_t k = 0; k < N; ++k) text[k] = s[k];
    }
};

// A fixed array whose violations name it.  No byte more than the fixed array,
// trivially copied like it; it takes the values of a nameless array of its
// shape (through the converting constructor) and keeps its name.
template <class T, long Lo, long Hi, array_name Name>
class named_fixed_array1 : public fixed_array1<T, Lo, Hi> {
    using base = fixed_array1<T, Lo, Hi>;

public:
    constexpr named_fixed_array1() = default;
    constexpr named_fixed_array1(std::initializer_list<T> il) { this->init(il, Name.text); }
    constexpr named_fixed_array1(const base& a) : base(a) {} // NOLINT: the values of any array of the shape
    static constexpr const char* name() { return Name.text; }
    constexpr T& operator()(long i) { base::check(i, Name.text); return this->u(i); }
    constexpr const T& operator()(long i) const { base::check(i, Name.text); return this->u(i); }
};

template <class T, long R, long C, array_name Name>
class named_fixed_array2 : public fixed_array2<T, R, C> {
    using base = fixed_array2<T, R, C>;

public:
    constexpr named_fixed_array2() = default;
    constexpr named_fixed_array2(std::initializer_list<std::initializer_list<T>> il) { this->init(il, Name.text); }
    constexpr named_fixed_array2(const base& a) : base(a) {} // NOLINT: the values of any array of the shape
    static constexpr const char* name() { return Name.text; }
    constexpr T& operator()(long i, long j) { base::check(i, j, Name.text); return this->u(i, j); }
    constexpr const T& operator()(long i, long j) const { base::check(i, j, Name.text); return this->u(i, j); }
};

// ---- views ---------------------------------------------------------------------
//
// Operations on vectors and matrices of any size take the views vec_view<T>
// and mat_view<T>.  A view is a pointer with an extent, a stride and a name;
// its elements count from 1 (whatever the bounds of the array it looks into)
// and every access through operator() is checked, so no input can make an
// operation read or write past the caller's array.  Views are made implicitly
// from the arrays above, std::vector, std::span and braced lists; a row, a
// column or a block of a matrix is a view too (mat_view::row, col, block).  A
// view to const elements is made from a view to mutable ones.
//
// A view made from an allocatable or a named fixed array takes the array's
// name, and a view cut from a view keeps it; a violation then names the
// array (with the view's own bounds, from 1).  A view made otherwise is
// "vector argument" or "matrix argument" unless it is given a name: by the
// constructor from a pointer, or by named().  The name is only read when a
// check fails.

inline constexpr const char* vector_view_name = "vector argument";
inline constexpr const char* matrix_view_name = "matrix argument";

// A one-dimensional view: elements 1..size(), element i at p[(i-1)*stride].
template <class T>
class vec_view {
public:
    using value_type = std::remove_const_t<T>;

    constexpr vec_view() = default;
    constexpr vec_view(T* p, long n, long stride = 1, const char* name = vector_view_name)
        : p_(p), n_(n < 0 ? 0 : n), s_(stride), name_(name) {}

    template <long Lo, long Hi>
    constexpr vec_view(fixed_array1<value_type, Lo, Hi>& a) : p_(a.data()), n_(Hi - Lo + 1) {} // NOLINT
    template <long Lo, long Hi>
        requires std::is_const_v<T>
    constexpr vec_view(const fixed_array1<value_type, Lo, Hi>& a) : p_(a.data()), n_(Hi - Lo + 1) {} // NOLINT
    template <long Lo, long Hi, array_name Name>
    constexpr vec_view(named_fixed_array1<value_type, Lo, Hi, Name>& a) // NOLINT
        : p_(a.data()), n_(Hi - Lo + 1), name_(a.name()) {}
    template <long Lo, long Hi, array_name Name>
        requires std::is_const_v<T>
    constexpr vec_view(const named_fixed_array1<value_type, Lo, Hi, Name>& a) // NOLINT
        : p_(a.data()), n_(Hi - Lo + 1), name_(a.name()) {}
    constexpr vec_view(array1<value_type>& a) // NOLINT
        : p_(a.data()), n_(a.allocated() ? a.size() : 0), name_(a.name()) {}
    constexpr vec_view(const array1<value_type>& a) // NOLINT
        requires std::is_const_v<T>
        : p_(a.data()), n_(a.allocated() ? a.size() : 0), name_(a.name()) {}
    constexpr vec_view(std::vector<value_type>& v) : p_(v.data()), n_(static_cast<long>(v.size())) {} // NOLINT
    constexpr vec_view(const std::vector<value_type>& v) // NOLINT
        requires std::is_const_v<T>
        : p_(v.data()), n_(static_cast<long>(v.size())) {}
    constexpr vec_view(std::span<T> s) : p_(s.data()), n_(static_cast<long>(s.size())) {} // NOLINT
    // A braced list lives until the end of the call that it is passed to.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
    constexpr vec_view(std::initializer_list<value_type> il) // NOLINT
        requires std::is_const_v<T>
        : p_(il.begin()), n_(static_cast<long>(il.size())) {}
#pragma GCC diagnostic pop
    // A view to const from a view to mutable elements.
    template <class U>
        requires(std::is_const_v<T> && std::is_same_v<U, value_type>)
    constexpr vec_view(const vec_view<U>& o) : p_(o.raw()), n_(o.size()), s_(o.stride()), name_(o.name()) {} // NOLINT

    constexpr T& operator()(long i) const {
        check_bound(name_, 1, i, 1, n_);
        return p_[(i - 1) * s_];
    }
    // Unchecked access for loops whose range has been checked once.
    constexpr T& u(long i) const { return p_[(i - 1) * s_]; }
    constexpr long size() const { return n_; }
    constexpr long stride() const { return s_; }
    constexpr T* raw() const { return p_; }
    constexpr bool empty() const { return n_ == 0; }
    constexpr const char* name() const { return name_; }
    // The same view under another name.
    constexpr vec_view named(const char* name) const { return vec_view(p_, n_, s_, name); }
    // Elements lo..hi as a view of their own (checked; an empty range is allowed).
    constexpr vec_view sub(long lo, long hi) const {
        if (hi < lo) return vec_view(p_, 0, s_, name_);
        if (lo < 1) array_bound_violation(name_, 1, lo, 1, n_);
        if (hi > n_) array_bound_violation(name_, 1, hi, 1, n_);
        return vec_view(p_ + (lo - 1) * s_, hi - lo + 1, s_, name_);
    }
    // The first n elements (checked).
    constexpr vec_view head(long n) const { return sub(1, n); }

private:
    T* p_ = nullptr;
    long n_ = 0;
    long s_ = 1;
    const char* name_ = vector_view_name;
};

template <class T>
using cvec_view = vec_view<const T>;

// A two-dimensional view: element (i, j), row i in 1..rows(), column j in
// 1..cols(), at p[(i-1)*rstride + (j-1)*cstride].  The library's matrices
// are stored column by column (rstride 1, cstride the number of rows).
template <class T>
class mat_view {
public:
    using value_type = std::remove_const_t<T>;

    constexpr mat_view() = default;
    constexpr mat_view(T* p, long rows, long cols, long rstride, long cstride, const char* name = matrix_view_name)
        : p_(p), r_(rows < 0 ? 0 : rows), c_(cols < 0 ? 0 : cols), rs_(rstride), cs_(cstride), name_(name) {}

    template <long R, long C>
    constexpr mat_view(fixed_array2<value_type, R, C>& a) : p_(a.data()), r_(R), c_(C), rs_(1), cs_(R) {} // NOLINT
    template <long R, long C>
        requires std::is_const_v<T>
    constexpr mat_view(const fixed_array2<value_type, R, C>& a) // NOLINT
        : p_(a.data()), r_(R), c_(C), rs_(1), cs_(R) {}
    template <long R, long C, array_name Name>
    constexpr mat_view(named_fixed_array2<value_type, R, C, Name>& a) // NOLINT
        : p_(a.data()), r_(R), c_(C), rs_(1), cs_(R), name_(a.name()) {}
    template <long R, long C, array_name Name>
        requires std::is_const_v<T>
    constexpr mat_view(const named_fixed_array2<value_type, R, C, Name>& a) // NOLINT
        : p_(a.data()), r_(R), c_(C), rs_(1), cs_(R), name_(a.name()) {}
    constexpr mat_view(array2<value_type>& a) // NOLINT
        : p_(a.data()), r_(a.allocated() ? a.size(1) : 0), c_(a.allocated() ? a.size(2) : 0), rs_(1),
          cs_(a.allocated() ? a.size(1) : 0), name_(a.name()) {}
    constexpr mat_view(const array2<value_type>& a) // NOLINT
        requires std::is_const_v<T>
        : p_(a.data()), r_(a.allocated() ? a.size(1) : 0), c_(a.allocated() ? a.size(2) : 0), rs_(1),
          cs_(a.allocated() ? a.size(1) : 0), name_(a.name()) {}
    template <class U>
        requires(std::is_const_v<T> && std::is_same_v<U, value_type>)
    constexpr mat_view(const mat_view<U>& o) // NOLINT
        : p_(o.raw()), r_(o.rows()), c_(o.cols()), rs_(o.rstride()), cs_(o.cstride()), name_(o.name()) {}

    constexpr T& operator()(long i, long j) const {
        check_bound(name_, 1, i, 1, r_);
        check_bound(name_, 2, j, 1, c_);
        return p_[(i - 1) * rs_ + (j - 1) * cs_];
    }
    constexpr T& u(long i, long j) const { return p_[(i - 1) * rs_ + (j - 1) * cs_]; }
    constexpr long rows() const { return r_; }
    constexpr long cols() const { return c_; }
    constexpr long size(int dim) const { return dim == 1 ? r_ : c_; }
    constexpr long rstride() const { return rs_; }
    constexpr long cstride() const { return cs_; }
    constexpr T* raw() const { return p_; }
    constexpr const char* name() const { return name_; }
    // The same view under another name.
    constexpr mat_view named(const char* name) const { return mat_view(p_, r_, c_, rs_, cs_, name); }
    // Row i and column j as vectors (checked).
    constexpr vec_view<T> row(long i) const {
        check_bound(name_, 1, i, 1, r_);
        return vec_view<T>(p_ + (i - 1) * rs_, c_, cs_, name_);
    }
    constexpr vec_view<T> col(long j) const {
        check_bound(name_, 2, j, 1, c_);
        return vec_view<T>(p_ + (j - 1) * cs_, r_, rs_, name_);
    }
    // Rows r1..r2 of columns c1..c2 (checked; empty ranges allowed).
    constexpr mat_view block(long r1, long r2, long c1, long c2) const {
        long nr = r2 < r1 ? 0 : r2 - r1 + 1, nc = c2 < c1 ? 0 : c2 - c1 + 1;
        if (nr > 0 && (r1 < 1 || r2 > r_)) array_bound_violation(name_, 1, r1 < 1 ? r1 : r2, 1, r_);
        if (nc > 0 && (c1 < 1 || c2 > c_)) array_bound_violation(name_, 2, c1 < 1 ? c1 : c2, 1, c_);
        return mat_view(p_ + (nr > 0 ? (r1 - 1) * rs_ : 0) + (nc > 0 ? (c1 - 1) * cs_ : 0), nr, nc, rs_, cs_, name_);
    }
    constexpr mat_view transposed() const { return mat_view(p_, c_, r_, cs_, rs_, name_); }

private:
    T* p_ = nullptr;
    long r_ = 0, c_ = 0, rs_ = 1, cs_ = 0;
    const char* name_ = matrix_view_name;
};

template <class T>
using cmat_view = mat_view<const T>;

// ---- views and arrays of any rank -----------------------------------------------

inline constexpr const char* grid_view_name = "grid argument";

// A view of rank R: element (i1, ..., iR), index d from 1 to size(d), at
// p[(i1-1)*stride(1) + ... + (iR-1)*stride(R)], strides in elements (any
// sign).  Made from a pointer with extents and strides, or from a whole
// allocatable array of the same rank (array1 to array4, nd_array; indices
// then count from 1 whatever the array's bounds); section() cuts a range with
// a step out of one dimension.  The grids of the transforms and of the grid
// files are such views, so that any section of a caller's array is accepted.
template <class T, int R>
class nd_view {
    static_assert(R >= 1, "a view has at least one dimension");

public:
    using value_type = std::remove_const_t<T>;
    using extents_type = std::array<long, static_cast<std::size_t>(R)>;

    constexpr nd_view() { n_.fill(0); s_.fill(0); }
    constexpr nd_view(T* p, const extents_type& extents, const extents_type& strides, const char* name = grid_view_name)
        : p_(p), n_(extents), s_(strides), name_(name) {
        for (long& n : n_)
            if (n < 0) n = 0;
    }
    // Contiguous column-major storage of the extents.
    constexpr nd_view(T* p, const extents_type& extents, const char* name = grid_view_name)
        : nd_view(p, extents, column_major(extents), name) {}

    nd_view(array1<value_type>& a) requires(R == 1) : nd_view(a.data(), {a.allocated() ? a.size() : 0}, a.name()) {} // NOLINT
    nd_view(const array1<value_type>& a) requires(R == 1 && std::is_const_v<T>) // NOLINT
        : nd_view(a.data(), {a.allocated() ? a.size() : 0}, a.name()) {}
    nd_view(array2<value_type>& a) requires(R == 2) : nd_view(a.data(), extents_of(a), a.name()) {} // NOLINT
    nd_view(const array2<value_type>& a) requires(R == 2 && std::is_const_v<T>) // NOLINT
        : nd_view(a.data(), extents_of(a), a.name()) {}
    nd_view(array3<value_type>& a) requires(R == 3) : nd_view(a.data(), extents_of(a), a.name()) {} // NOLINT
    nd_view(const array3<value_type>& a) requires(R == 3 && std::is_const_v<T>) // NOLINT
        : nd_view(a.data(), extents_of(a), a.name()) {}
    nd_view(array4<value_type>& a) requires(R == 4) : nd_view(a.data(), extents_of(a), a.name()) {} // NOLINT
    nd_view(const array4<value_type>& a) requires(R == 4 && std::is_const_v<T>) // NOLINT
        : nd_view(a.data(), extents_of(a), a.name()) {}
    // A view to const from a view to mutable elements.
    template <class U>
        requires(std::is_const_v<T> && std::is_same_v<U, value_type>)
    constexpr nd_view(const nd_view<U, R>& o) // NOLINT
        : p_(o.raw()), n_(o.extents()), s_(o.strides()), name_(o.name()) {}

    template <class... I>
        requires(sizeof...(I) == static_cast<std::size_t>(R))
    constexpr T& operator()(I... idx) const {
        const long i[] = {static_cast<long>(idx)...};
        long off = 0;
        for (int d = 0; d < R; ++d) {
            check_bound(name_, d + 1, i[d], 1, n_[d]);
            off += (i[d] - 1) * s_[d];
        }
        return p_[off];
    }
    template <class... I>
        requires(sizeof...(I) == static_cast<std::size_t>(R))
    constexpr T& u(I... idx) const {
        const long i[] = {static_cast<long>(idx)...};
        long off = 0;
        for (int d = 0; d < R; ++d) off += (i[d] - 1) * s_[d];
        return p_[off];
    }
    constexpr long size(int dim) const { return n_[static_cast<std::size_t>(dim - 1)]; }
    constexpr long stride(int dim) const { return s_[static_cast<std::size_t>(dim - 1)]; }
    // The number of elements.
    constexpr long size() const {
        long n = 1;
        for (long e : n_) n *= e;
        return n;
    }
    constexpr const extents_type& extents() const { return n_; }
    constexpr const extents_type& strides() const { return s_; }
    constexpr T* raw() const { return p_; }
    constexpr const char* name() const { return name_; }
    // Indices lo, lo + step, ... up to hi of dimension dim (step > 0; checked,
    // an empty range allowed), the other dimensions whole.
    constexpr nd_view section(int dim, long lo, long hi, long step = 1) const {
        if (dim < 1 || dim > R || step < 1) array_bound_violation(name_, dim, step, 1, R);
        const std::size_t d = static_cast<std::size_t>(dim - 1);
        nd_view v = *this;
        if (hi < lo) {
            v.n_[d] = 0;
            return v;
        }
        if (lo < 1) array_bound_violation(name_, dim, lo, 1, n_[d]);
        if (hi > n_[d]) array_bound_violation(name_, dim, hi, 1, n_[d]);
        v.p_ = p_ + (lo - 1) * s_[d];
        v.n_[d] = (hi - lo) / step + 1;
        v.s_[d] = s_[d] * step;
        return v;
    }

    // The strides of contiguous column-major storage.
    static constexpr extents_type column_major(const extents_type& extents) {
        extents_type s{};
        long n = 1;
        for (std::size_t d = 0; d < extents.size(); ++d) {
            s[d] = n;
            n *= extents[d] < 0 ? 0 : extents[d];
        }
        return s;
    }

private:
    template <class A>
    static extents_type extents_of(const A& a) {
        extents_type e{};
        for (int d = 1; d <= R; ++d) e[static_cast<std::size_t>(d - 1)] = a.allocated() ? a.size(d) : 0;
        return e;
    }
    T* p_ = nullptr;
    extents_type n_;
    extents_type s_;
    const char* name_ = grid_view_name;
};

// An allocatable array of rank R with indices from 1 in every dimension,
// stored column by column (the first index fastest); the arrays of the ranks
// that have no class of their own above (the results of transforms of up to
// seven dimensions).  Checked access through operator(), or through a view.
template <class T, int R>
class nd_array {
public:
    using extents_type = typename nd_view<T, R>::extents_type;

    explicit nd_array(const char* name = "nd_array") : name_(name) { n_.fill(0); }
    nd_array(const char* name, const extents_type& extents, const T& init = T{}) : name_(name) {
        allocate(extents, init);
    }
    void allocate(const extents_type& extents, const T& init = T{}) {
        long n = 1;
        for (std::size_t d = 0; d < n_.size(); ++d) {
            n_[d] = extents[d] < 0 ? 0 : extents[d];
            n *= n_[d];
        }
        v_.assign(static_cast<std::size_t>(n), init);
        alloc_ = true;
    }
    void deallocate() { v_.clear(); v_.shrink_to_fit(); n_.fill(0); alloc_ = false; }
    bool allocated() const { return alloc_; }

    nd_view<T, R> view() { check_allocated(); return nd_view<T, R>(v_.data(), n_, name_); }
    nd_view<const T, R> view() const { check_allocated(); return nd_view<const T, R>(v_.data(), n_, name_); }
    operator nd_view<T, R>() { return view(); }              // NOLINT
    operator nd_view<const T, R>() const { return view(); }  // NOLINT

    template <class... I>
        requires(sizeof...(I) == static_cast<std::size_t>(R))
    T& operator()(I... idx) { return view()(idx...); }
    template <class... I>
        requires(sizeof...(I) == static_cast<std::size_t>(R))
    const T& operator()(I... idx) const { return view()(idx...); }

    long size(int dim) const { return n_[static_cast<std::size_t>(dim - 1)]; }
    long size() const { return static_cast<long>(v_.size()); }
    const extents_type& extents() const { return n_; }
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }
    const char* name() const { return name_; }

private:
    void check_allocated() const {
        if (!alloc_) array_not_allocated(name_);
    }
    const char* name_;
    std::vector<T> v_;
    extents_type n_;
    bool alloc_ = false;
};

// Storage of elements that are written before they are read, not cleared
// when it is made or grows: its pages are touched only where they are
// written (by whichever thread writes them first); storage of 64 KiB or more
// comes at once from the system, in fresh pages, smaller storage from the
// heap (always the heap under AddressSanitizer).  resize(n) keeps the first
// elements held so far and the memory for a later resize within it;
// std::bad_alloc where the memory cannot be had (more bytes than a size
// holds included), the buffer then as it was.  at(k) is checked (k from 0,
// reported from 1); operator[] and data() are not.  Neither copied nor
// moved: a move member by member would leave the source its size and
// capacity without storage.
template <class T>
class uncleared_buffer {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);

public:
    explicit uncleared_buffer(const char* name = "buffer") : name_(name) {}
    uncleared_buffer(const uncleared_buffer&) = delete;
    uncleared_buffer& operator=(const uncleared_buffer&) = delete;
    ~uncleared_buffer() { storage::give_back(data_, capacity_); }
    void resize(std::size_t n) {
        if (n > capacity_) {
            T* const more = storage::take(n, false);
            if (size_ > 0) std::copy_n(data_, size_, more);
            storage::give_back(data_, capacity_);
            data_ = more;
            capacity_ = n;
        }
        size_ = n;
    }
    std::size_t size() const { return size_; }
    T& at(std::size_t k) {
        if (k >= size_) array_bound_violation(name_, 1, static_cast<long>(k) + 1, 1, static_cast<long>(size_));
        return data_[k];
    }
    T& operator[](std::size_t k) { return data_[k]; }
    const T& operator[](std::size_t k) const { return data_[k]; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }

private:
    // The arrays' storage (fresh pages where they take them, else the heap),
    // not cleared.
    static_assert(alignof(T) <= alignof(std::max_align_t));
    using storage = detail::element_allocator<T>;
    const char* name_;
    T* data_ = nullptr; // capacity_ elements
    std::size_t size_ = 0, capacity_ = 0;
};

} // namespace krsl_text_records
