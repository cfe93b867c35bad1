// Checked arrays: declared index ranges, column-major storage, and a fatal
// stop naming the array for any access outside its bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records_Arrays.h"
#include "text_records/KRSL_Text_Records_Fixed.h"
#include "text_records/KRSL_Text_Records_Units.h"
#include "library/test_support.h"

using namespace krsl_text_records;

TEST(Arrays, OneDimensionWithItsOwnBounds) {
    array1<int> a("a", -2, 3, 7);
    EXPECT_EQ(a.lbound(), -2);
    EXPECT_EQ(a.ubound(), 3);
    EXPECT_EQ(a.size(), 6);
    for (long i = -2; i <= 3; ++i) EXPECT_EQ(a(i), 7);
    for (long i = -2; i <= 3; ++i) a(i) = static_cast<int>(10 * i);
    EXPECT_EQ(a.data()[0], -20);  // element -2 comes first
    EXPECT_EQ(a.data()[5], 30);
    EXPECT_TRUE(a.in_range(-2));
    EXPECT_FALSE(a.in_range(4));
    a.allocate(0, -5);  // an empty range
    EXPECT_EQ(a.size(), 0);
    EXPECT_TRUE(a.allocated());
    a.deallocate();
    EXPECT_FALSE(a.allocated());
    EXPECT_EQ(a.size(), 0);

    fixed_array1<double, 0, 3> f {1.0, 2.0};
    EXPECT_EQ(f.size(), 4);
    EXPECT_EQ(f(0), 1.0);
    EXPECT_EQ(f(1), 2.0);
    EXPECT_EQ(f(3), 0.0);  // the rest is zero
}

TEST(Arrays, ColumnMajorStorage) {
    // a(i, j) for i = 0..2, j = -1..1: the first index varies fastest.
    array2<int> a("a", 0, 2, -1, 1);
    EXPECT_EQ(a.size(), 9);
    EXPECT_EQ(a.size(1), 3);
    EXPECT_EQ(a.size(2), 3);
    EXPECT_EQ(a.lbound(2), -1);
    for (long j = -1; j <= 1; ++j)
        for (long i = 0; i <= 2; ++i) a(i, j) = static_cast<int>(10 * i + j);
    const int expect[] = {-1, 9, 19, 0, 10, 20, 1, 11, 21};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(a.data()[k], expect[k]) << k;
    auto col = a.column(1);
    ASSERT_EQ(col.size(), 3u);
    EXPECT_EQ(col[2], 21);
    // The first elements of a column: from the first index on, none for a
    // count below 1.
    auto head = a.column(0, 2);
    ASSERT_EQ(head.size(), 2u);
    EXPECT_EQ(head[0], 0);
    EXPECT_EQ(head[1], 10);
    EXPECT_TRUE(a.column(5, 0).empty());
    // Rows of a column within the array: their elements in order; a range
    // that leaves the array (either end, or the column) or is empty gives
    // no span and stops nothing.
    struct rows_case {
        long j, first, last;
        std::vector<int> want;
    };
    const rows_case rows[] = {{0, 1, 2, {10, 20}}, {-1, 0, 2, {-1, 9, 19}}, {1, 2, 2, {21}},
                              {0, 2, 3, {}},       {0, -1, 1, {}},          {2, 0, 1, {}},
                              {-2, 0, 1, {}},      {0, 2, 1, {}}};
    for (const rows_case& c : rows) {
        const std::span<int> got = a.rows_within(c.j, c.first, c.last);
        EXPECT_EQ(std::vector<int>(got.begin(), got.end()), c.want) << c.j << " " << c.first << ".." << c.last;
    }
    // An array not allocated, or no longer, has no rows (and stops nothing).
    array2<int> never("never");
    EXPECT_TRUE(never.rows_within(1, 1, 1).empty());
    array2<int> gone("gone", 1, 4, 1, 2);
    gone.deallocate();
    EXPECT_TRUE(gone.rows_within(1, 1, 1).empty());

    array3<int> b("b", 1, 2, 0, 1, 5, 6);
    int n = 0;
    for (long k = 5; k <= 6; ++k)
        for (long j = 0; j <= 1; ++j)
            for (long i = 1; i <= 2; ++i) b(i, j, k) = n++;
    for (int m = 0; m < 8; ++m) EXPECT_EQ(b.data()[m], m);
    b.deallocate();
    EXPECT_EQ(b.size(), 0);
    EXPECT_EQ(b.size(1), 0);  // the bounds go with the storage

    // Four dimensions with a lower bound of 0 in the second: element (i, j, k, l)
    // lies at (i-1) + 2 j + 4 (k-1) + 8 (l-3).
    array4<int> q("q", 1, 2, 0, 1, 1, 2, 3, 4);
    EXPECT_EQ(q.size(), 16);
    EXPECT_EQ(q.size(4), 2);
    EXPECT_EQ(q.lbound(4), 3);
    n = 0;
    for (long l = 3; l <= 4; ++l)
        for (long k = 1; k <= 2; ++k)
            for (long j = 0; j <= 1; ++j)
                for (long i = 1; i <= 2; ++i) q(i, j, k, l) = n++;
    for (int m = 0; m < 16; ++m) EXPECT_EQ(q.data()[m], m);
    array4<int> empty("empty", 1, 4, 1, 0, 1, 3, 1, 2);  // an empty extent empties the array
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.size(2), 0);

    // Written row by row, stored column by column.
    fixed_array2<int, 2, 3> m {{11, 12, 13}, {21, 22, 23}};
    const int mexpect[] = {11, 21, 12, 22, 13, 23};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(m.data()[k], mexpect[k]) << k;
    EXPECT_EQ(m(2, 3), 23);
    EXPECT_EQ(m.size(1), 2);
    EXPECT_EQ(m.size(2), 3);
}

namespace {
// A unit written before the violation must keep its record.
void violate_after_writing(const std::string& file, int what) {
    open_unit(7, file, "replace");
    write_line(7, "before the stop");
    array1<float> hkl("hkl_index", -2, 3);
    array2<int> grid("grid", 0, 4, 1, 3);
    array3<int> cube("cube", 1, 2, 1, 2, 1, 2);
    array4<int> table("table", 1, 4, 1, 2, 1, 3, 1, 2);
    array1<int> never("never_allocated");
    fixed_array1<int, 1, 3> small;
    fixed_array2<int, 3, 3> mat;
    switch (what) {
    case 0: hkl(4) = 1.0f; break;
    case 1: grid(2, 0) = 1; break;
    case 2: cube(1, 1, 3) = 1; break;
    case 3: never(1) = 1; break;
    case 4: small(0) = 1; break;
    case 5: mat(1, 4) = 1; break;
    case 6: (void)grid.column(4); break;
    case 7: table(4, 2, 3, 0) = 1; break;
    case 8: (void)grid.column(2, 6); break;
    default: break;
    }
    std::exit(0);
}
} // namespace

TEST(ArraysDeath, AccessOutsideTheBoundsStopsNamingTheArray) {
    const krsl_test::scoped_folder folder;
    const std::string file = folder.path("stop.txt");
    struct row {
        int what;
        const char* message;
    };
    const row rows[] = {
        {0, "index 4 of dimension 1 of array 'hkl_index' is outside its bounds -2:3"},
        {1, "index 0 of dimension 2 of array 'grid' is outside its bounds 1:3"},
        {2, "index 3 of dimension 3 of array 'cube'"},
        {3, "array 'never_allocated' is used before it is allocated"},
        {4, "index 0 of dimension 1 of array 'fixed_array1' is outside its bounds 1:3"},
        {5, "index 4 of dimension 2 of array 'fixed_array2'"},
        {6, "index 4 of dimension 2 of array 'grid'"},
        {7, "index 0 of dimension 4 of array 'table' is outside its bounds 1:2"},
        {8, "index 5 of dimension 1 of array 'grid' is outside its bounds 0:4"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        std::remove(file.c_str());
        EXPECT_EXIT(violate_after_writing(file, r.what), ::testing::ExitedWithCode(2), r.message);
        std::FILE* f = std::fopen(file.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buf[64] = {};
        std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        EXPECT_EQ(std::string(buf, n), "before the stop\n");
    }
    // Too many initial values for a fixed array.
    EXPECT_EXIT((fixed_array1<int, 1, 2> {1, 2, 3}), ::testing::ExitedWithCode(2), "fixed_array1 initializer");
}

// ---- compile-time construction ------------------------------------------------------

// Fixed arrays are built by the compiler, and an allocatable array's name is
// set without start-up code (constinit refuses a dynamic initialisation).
constexpr fixed_array1<int, -1, 2> built_at_compile_time{4, 5};
static_assert(built_at_compile_time(-1) == 4 && built_at_compile_time(0) == 5 && built_at_compile_time(2) == 0);
constexpr fixed_array2<int, 2, 3> matrix_at_compile_time{{11, 12, 13}, {21, 22, 23}};
static_assert(matrix_at_compile_time(2, 3) == 23 && matrix_at_compile_time.data()[1] == 21);
constexpr named_fixed_array1<int, 1, 3, "triple"> named_at_compile_time{7, 8, 9};
static_assert(named_at_compile_time(3) == 9 && named_at_compile_time.name()[0] == 't');
constinit array1<double> not_yet_allocated("not_yet_allocated");

// A name costs no byte and leaves a record trivially copied.
struct record_type {
    int n = 0;
    named_fixed_array1<int, 1, 6, "asym_unit"> asym_unit;
    named_fixed_array2<float, 3, 3, "rot"> rot;
};
static_assert(sizeof(named_fixed_array1<int, 1, 6, "asym_unit">) == sizeof(fixed_array1<int, 1, 6>));
static_assert(sizeof(named_fixed_array2<float, 3, 3, "rot">) == sizeof(fixed_array2<float, 3, 3>));
static_assert(std::is_trivially_copyable_v<record_type>);

TEST(Arrays, ConstantInitialisationAndNamedFixedArrays) {
    EXPECT_FALSE(not_yet_allocated.allocated());
    EXPECT_STREQ(not_yet_allocated.name(), "not_yet_allocated");
    record_type a, b;
    b.asym_unit = {1, 2, 3, 4, 5, 6};
    b.rot(2, 1) = 0.5f;
    a = b; // the values, not the names (these belong to the type)
    EXPECT_EQ(a.asym_unit(6), 6);
    EXPECT_EQ(a.rot(2, 1), 0.5f);
    EXPECT_TRUE(a.asym_unit == b.asym_unit);
    // A named field takes the values of a nameless array of its shape and binds
    // to a parameter that takes one.
    a.asym_unit = fixed_array1<int, 1, 6>{6, 5, 4, 3, 2, 1};
    const fixed_array1<int, 1, 6>& plain = a.asym_unit;
    EXPECT_EQ(plain(1), 6);
    EXPECT_STREQ(a.asym_unit.name(), "asym_unit");
}

// Elements on demand: a module array declared with its bounds is
// constant-initialised (constinit refuses it otherwise) and has no elements
// before its first checked access, which makes them with the start value;
// an array declared with its bounds while the program runs has them from its
// declaration, so that u() may be used at once (an eigenvalue routine's work
// array, read through u() only, had none and crashed).
namespace {
constinit array1<float> module_vector{"module_vector", 1, 1000, 2.5f};
constinit array2<int> module_matrix{"module_matrix", 0, 9, 1, 5};
constinit array3<double> module_cube{"module_cube", 1, 2, 1, 3, 1, 4};
} // namespace

TEST(Arrays, ElementsOfModuleArraysAtFirstAccessOfLocalArraysAtOnce) {
    EXPECT_TRUE(module_vector.allocated());
    EXPECT_FALSE(module_vector.elements_made());
    EXPECT_EQ(module_vector.size(), 1000);
    // Where the elements are, asked before they are made: no storage (an
    // empty std::vector's data() is null), and none made by asking; once
    // made, the storage data() gives.
    EXPECT_EQ(module_vector.u_data(), nullptr);
    EXPECT_FALSE(module_vector.elements_made());
    EXPECT_EQ(module_vector(1000), 2.5f);
    EXPECT_TRUE(module_vector.elements_made());
    EXPECT_EQ(module_vector.u_data(), static_cast<const float*>(module_vector.data()));
    EXPECT_EQ(module_vector.u(1), 2.5f);
    EXPECT_FALSE(module_matrix.elements_made());
    EXPECT_EQ(module_matrix.data()[49], 0); // data() makes them too
    EXPECT_TRUE(module_matrix.elements_made());
    EXPECT_FALSE(module_cube.elements_made());
    module_cube.fill(1.0);
    EXPECT_TRUE(module_cube.elements_made());
    EXPECT_EQ(module_cube.u(2, 3, 4), 1.0);

    const long n = static_cast<long>(module_vector.size()); // bounds known only at run time
    array1<double> work("work", 1, n);
    array1<int> counted("counted", 0, n, 7);
    array2<float> grid("grid", 1, 3, 1, n);
    array3<short> cube("cube", 1, 2, 1, 2, 1, n);
    EXPECT_TRUE(work.elements_made() && counted.elements_made() && grid.elements_made() && cube.elements_made());
    work.u(n) = 3.0;
    EXPECT_EQ(work(n), 3.0);
    EXPECT_EQ(counted.u(n), 7);
    EXPECT_EQ(grid.u(3, n), 0.0f);
    EXPECT_EQ(cube.u(2, 2, n), 0);
    array1<double> reassigned;
    reassigned = array1<double>("reassigned", 1, n);
    EXPECT_TRUE(reassigned.elements_made());
    EXPECT_EQ(reassigned.u(n), 0.0);
}

// An array allocated to be made at its first use (one only some runs read)
// has its extents at once and no elements until a checked access, a whole
// array operation or a clearing that finds them made; its elements are then
// blank (or the start value given), also after a clearing or filling before
// they were made, and a new allocation forgets the old ones.
TEST(Arrays, AllocatedOnUseMadeAtFirstAccessWithBlankElements) {
    array2<fstring<12>> info("info");
    info.allocate_on_use(1, 500, 1, 3);
    EXPECT_TRUE(info.allocated());
    EXPECT_FALSE(info.elements_made());
    EXPECT_EQ(info.size(), 1500);
    EXPECT_EQ(info.ubound(1), 500);
    info.clear_elements();
    EXPECT_FALSE(info.elements_made());
    EXPECT_TRUE(info(500, 3).blank());
    EXPECT_TRUE(info.elements_made());
    info(7, 2) = "line rest";
    EXPECT_EQ(info.u(7, 2).trimmed(), "line rest");
    info.allocate_on_use(1, 4, 1, 2);
    EXPECT_FALSE(info.elements_made());
    EXPECT_EQ(info.size(), 8);
    EXPECT_TRUE(info.data()[7].blank()); // data() makes them too
    EXPECT_TRUE(info(4, 2).blank());
    info.deallocate();
    EXPECT_FALSE(info.allocated());
    EXPECT_EXIT((void)info(1, 1), ::testing::ExitedWithCode(2), "info");

    // A start value other than T{}, set again before and after the
    // elements are made.
    array2<std::int8_t> codes("codes");
    codes.allocate_on_use(1, 3000, 1, 80, 1);
    codes.fill_on_use(2);
    EXPECT_FALSE(codes.elements_made());
    EXPECT_EQ(codes(3000, 80), 2);
    EXPECT_EQ(codes.u(1, 1), 2);
    codes(5, 5) = 7;
    codes.fill_on_use(1);
    EXPECT_EQ(codes(5, 5), 1);
    codes.clear_elements();
    EXPECT_EQ(codes(5, 5), 0);
    codes.allocate_on_use(1, 2, 1, 2, 3);
    EXPECT_FALSE(codes.elements_made());
    EXPECT_EQ(codes(2, 2), 3);
}

// ---- names in the messages of views and record fields ------------------------------------

namespace {
void violate_named(int what) {
    array1<float> w("w", -1, 1);
    array2<int> grid("grid", 0, 3, 1, 2);
    std::vector<double> plain(4);
    float scratch[3] = {};
    record_type rec, other;
    vec_view<float> v(w);
    mat_view<int> m(grid);
    switch (what) {
    case 0: v(4) = 1.0f; break;                                        // through a view of w
    case 1: (void)cvec_view<float>(v)(0); break;                       // a view to const keeps the name
    case 2: v.sub(2, 3)(3) = 1.0f; break;                              // and so does a part of it
    case 3: (void)m(5, 1); break;                                      // a view of grid
    case 4: m.col(2)(5) = 1; break;                                    // a column of it
    case 5: (void)m.transposed().block(1, 2, 1, 5); break;             // a block of its transpose
    case 6: (void)vec_view<float>(scratch, 3, 1, "scratch")(-1); break; // named from a pointer
    case 7: (void)vec_view<double>(plain).named("coords")(5); break;   // named afterwards
    case 8: (void)vec_view<double>(plain)(5); break;                   // nameless
    case 9: rec.asym_unit(7) = 1; break;                               // a record field
    case 10: rec = other; (void)rec.rot(1, 4); break;                  // after assignment
    case 11: (void)cvec_view<int>(rec.asym_unit)(0); break;            // a view of the field
    case 12: (void)mat_view<float>(rec.rot).row(4); break;             // a row of the field
    case 13: (void)named_fixed_array1<int, 1, 2, "pair">{1, 2, 3}; break; // too many values
    default: break;
    }
    std::exit(0);
}
} // namespace

TEST(ArraysDeath, ViolationThroughAViewOrIntoANamedFieldNamesTheArray) {
    struct row {
        int what;
        const char* message;
    };
    const row rows[] = {
        {0, "index 4 of dimension 1 of array 'w' is outside its bounds 1:3"},
        {1, "index 0 of dimension 1 of array 'w' is outside its bounds 1:3"},
        {2, "index 3 of dimension 1 of array 'w' is outside its bounds 1:2"},
        {3, "index 5 of dimension 1 of array 'grid' is outside its bounds 1:4"},
        {4, "index 5 of dimension 1 of array 'grid' is outside its bounds 1:4"},
        {5, "index 5 of dimension 2 of array 'grid' is outside its bounds 1:4"},
        {6, "index -1 of dimension 1 of array 'scratch' is outside its bounds 1:3"},
        {7, "index 5 of dimension 1 of array 'coords' is outside its bounds 1:4"},
        {8, "index 5 of dimension 1 of array 'vector argument' is outside its bounds 1:4"},
        {9, "index 7 of dimension 1 of array 'asym_unit' is outside its bounds 1:6"},
        {10, "index 4 of dimension 2 of array 'rot' is outside its bounds 1:3"},
        {11, "index 0 of dimension 1 of array 'asym_unit' is outside its bounds 1:6"},
        {12, "index 4 of dimension 1 of array 'rot' is outside its bounds 1:3"},
        {13, "index 3 of dimension 1 of array 'pair' is outside its bounds 1:2"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        // The child of a death test flushes the units it inherits: nothing may wait in them.
        close_all_units();
        EXPECT_EXIT(violate_named(r.what), ::testing::ExitedWithCode(2), r.message);
    }
}

// Arrays of numbers whose start value is zero are made in zeroed memory and
// not written: the start value must hold however the memory was used before
// (an array allocated anew over one that was written, a module array made
// after its clearing), and a start value that is not all zero bytes (-0.0,
// a non-zero number) is still written.
namespace {
constinit array2<double> module_zero{"module_zero", 1, 300, 1, 300};
constinit array1<float> module_negative_zero{"module_negative_zero", 1, 100000, -0.0f};
} // namespace

TEST(Arrays, NumbersStartAtTheirValueWhateverTheMemoryHeldBefore) {
    constexpr long n = 1L << 20; // large enough to come from fresh pages and to be reused
    for (int round = 0; round < 3; ++round) {
        array1<float> a("a", 1, n);
        for (long i = 1; i <= n; ++i) ASSERT_EQ(a(i), 0.0f) << "round " << round << " element " << i;
        a.fill(7.0f);
        a.allocate(1, n); // anew over written elements
        for (long i = 1; i <= n; i += 4097) ASSERT_EQ(a(i), 0.0f);
        a.fill(3.0f);
        a.deallocate();
        a.allocate(0, n, -0.0f);
        for (long i = 0; i <= n; i += 4097) ASSERT_TRUE(std::signbit(a(i)) && a(i) == 0.0f);
        array2<int> b("b", 1, 1024, 1, 1024, 5);
        EXPECT_EQ(b(1024, 1024), 5);
        b.fill(-1);
    }
    module_zero.fill(2.0);
    module_zero.clear_elements();
    EXPECT_EQ(module_zero(300, 300), 0.0);
    EXPECT_FALSE(module_negative_zero.elements_made());
    EXPECT_TRUE(std::signbit(module_negative_zero(100000)));
}

// Storage below 64 KiB comes from the heap (memory written before is
// reused), from 64 KiB on from fresh pages of the system: on both sides of
// the boundary an array allocated anew, over storage that held written
// elements, starts at zero everywhere, and an array of dimension size of
// which only the first entries are written keeps its others zero.
TEST(Arrays, NumbersStartAtZeroOnBothSidesOfThePageStorageBoundary) {
    for (const long n : {1L, 1000L, 16383L, 16384L, 16385L, 25000L, 130000L}) {
        SCOPED_TRACE("elements " + std::to_string(n));
        for (int round = 0; round < 3; ++round) {
            std::vector<array1<float>> many;
            for (int k = 0; k < 4; ++k) {
                many.emplace_back("many", 1, n);
                for (long i = 1; i <= n; ++i) ASSERT_EQ(many.back()(i), 0.0f) << "round " << round << " element " << i;
                many.back().fill(static_cast<float>(k + 1));
            }
            array2<double> part("part", 1, n, 1, 2);
            for (long i = 1; i <= std::min(n, 400L); ++i) part(i, 1) = 1.0;
            for (long i = 1; i <= n; ++i) ASSERT_EQ(part(i, 2), 0.0);
            EXPECT_EQ(part(n, 1), n <= 400 ? 1.0 : 0.0);
            many.clear(); // their storage given back, to be reused by the next round
        }
    }
}

// The pages of a large array of numbers, complex ones included, are not
// written when it is made: a run that never reads it (the magnetic
// structure-factor vectors of a run without a magnetic phase) touches none
// of them.  The pages of its storage that the system holds (mincore) stay
// none until an element is written, and the elements read zero.
namespace {
template <class T>
long resident_pages(const array3<T>& a) {
    const long page = ::sysconf(_SC_PAGESIZE);
    const auto first = reinterpret_cast<std::uintptr_t>(a.data()) / static_cast<std::uintptr_t>(page) *
                       static_cast<std::uintptr_t>(page);
    const auto end = reinterpret_cast<std::uintptr_t>(a.data() + a.size());
    const std::size_t length = end - first;
    std::vector<unsigned char> in((length + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page));
    if (::mincore(reinterpret_cast<void*>(first), length, in.data()) != 0) return -1;
    return static_cast<long>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }));
}
template <class T>
void check_untouched_when_made(const char* type) {
    SCOPED_TRACE(type);
    array3<T> a("large", 1, 3, 1, 25000, 1, 2); // 150,000 elements: 0.6 to 2.4 MB
    EXPECT_EQ(resident_pages(a), 0);
    EXPECT_EQ(a(3, 25000, 2), T{});
    a(2, 12000, 1) = T{1};
    EXPECT_GE(resident_pages(a), 1);
    EXPECT_EQ(a(2, 12000, 1), T{1});
    EXPECT_EQ(a(2, 12001, 1), T{});
}
// A record of four bytes whose default is zero bytes: declared so (flag4),
// and the same record undeclared (plain4).
struct flag4 {
    std::int32_t v = 0;
    constexpr flag4() = default;
    constexpr explicit flag4(int x) : v(x) {}
    bool operator==(const flag4&) const = default;
};
struct plain4 {
    std::int32_t v = 0;
    constexpr plain4() = default;
    constexpr explicit plain4(int x) : v(x) {}
    bool operator==(const plain4&) const = default;
};
} // namespace
template <>
inline constexpr bool krsl_text_records::zero_bytes_default<flag4> = true;

TEST(Arrays, LargeArraysOfNumbersAreMadeWithoutWritingTheirPages) {
    if (krsl_text_records::detail::sanitizer_storage) GTEST_SKIP() << "the sanitizer's storage comes from the heap";
    check_untouched_when_made<int>("int");
    check_untouched_when_made<float>("float");
    check_untouched_when_made<double>("double");
    check_untouched_when_made<std::complex<float>>("complex float");
    check_untouched_when_made<std::complex<double>>("complex double");
    // A record declared to be zero bytes by default, and the same record
    // undeclared, which is written when made.
    check_untouched_when_made<flag4>("record declared zero bytes");
    array3<plain4> plain("plain", 1, 3, 1, 25000, 1, 2);
    EXPECT_EQ(plain(1, 1, 1), plain4{});
    EXPECT_GT(resident_pages(plain), 100);
    array1<flag4> flags("flags", 1, 100000, flag4{3});
    EXPECT_EQ(flags(77777), flag4{3});
    // A start value other than zero is written into every element.
    array1<std::complex<float>> ones("ones", 1, 100000, std::complex<float>(1.0f, -2.0f));
    EXPECT_EQ(ones(77777), std::complex<float>(1.0f, -2.0f));
    array1<std::complex<float>> negative("negative zero", 1, 100000, std::complex<float>(0.0f, -0.0f));
    EXPECT_TRUE(std::signbit(negative(50000).imag()));
}

// As the process ends (exit_program), the storage of a large array that a
// static destructor gives back stays the process's until the system takes
// all of it at once: a handler that runs after the destructor still reads
// the element written.  While the process runs, storage given back is the
// system's again (the case of the test above).
namespace {
const float* ended_storage = nullptr;
void end_with_a_large_array() {
    std::atexit([] { std::_Exit(ended_storage != nullptr && ended_storage[69999] == 42.0f ? 0 : 5); });
    static array1<float> large("large", 1, 100000); // made after the handler: destroyed before it runs
    large(70000) = 42.0f;
    ended_storage = large.data();
    krsl_platform::exit_program(0);
}
} // namespace

TEST(Arrays, StorageOfPagesIsLeftToTheSystemAtTheEnd) {
    if (krsl_text_records::detail::sanitizer_storage) GTEST_SKIP() << "the sanitizer's storage comes from the heap";
    EXPECT_EXIT(end_with_a_large_array(), ::testing::ExitedWithCode(0), "");
}

// Under AddressSanitizer a read just past the elements of an array, through
// the pointer to its storage, is reported on both sides of the 64 KiB
// boundary: storage of fresh pages of the system would let it pass where the
// elements end inside a page or the next page is mapped.
TEST(Arrays, ReadPastTheElementsIsReportedUnderAddressSanitizer) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only AddressSanitizer sees a read past the elements";
#else
    for (const long n : {1000L, 16384L, 16385L, 25000L, 130000L}) {
        SCOPED_TRACE("elements " + std::to_string(n));
        EXPECT_DEATH(
            {
                array1<float> a("past", 1, n);
                a(n) = 1.0f;
                const volatile float* p = a.data();
                const volatile float past = p[n];
                (void)past;
            },
            "heap-buffer-overflow");
    }
#endif
}
