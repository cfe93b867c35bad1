// Checked arrays: declared index ranges, column-major storage, and a fatal
// stop naming the array for any access outside its bounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "KRSL_Text_Records_Arrays.h"
#include "KRSL_Text_Records_Units.h"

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
    default: break;
    }
    std::exit(0);
}
} // namespace

TEST(ArraysDeath, AccessOutsideTheBoundsStopsNamingTheArray) {
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("krsl_arrays_" + std::to_string(::getpid()) + ".txt")).string();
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
    std::remove(file.c_str());
    // Too many initial values for a fixed array.
    EXPECT_EXIT((fixed_array1<int, 1, 2> {1, 2, 3}), ::testing::ExitedWithCode(2), "fixed_array1 initializer");
}
