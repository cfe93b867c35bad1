// The reals among items read that are no finite number (the words NaN and
// Inf, or a number beyond the range of its kind, which reads as an
// infinity), which the control-file reader refuses whatever the field: found
// by refused_value when it is asked for the reals too, wherever they stand
// (a float, a double, a part of a complex number, an element of an array
// read with a stride), named as G0 writes them, with the range of their
// kind; the integers alone, as before, when it is not.
#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <string>

#include "text_records/KRSL_Text_Records.h"

namespace {

namespace ktr = krsl_text_records;

TEST(TextRecordsRefusedReals, ARealThatIsNoFiniteNumberWhereverItStands) {
    // A float, a double, a complex of floats, then three of five floats
    // (stride 2); each field 10 wide.
    const std::string_view fmt = "(f10.0,f10.0,2f10.0,3f10.0)";
    const auto record = [](std::initializer_list<std::string> fields) {
        std::string r;
        for (const std::string& f : fields) r += std::string(10 - f.size(), ' ') + f;
        return r;
    };
    const std::string in_float = ": a real is a finite number, at most 3.4028235E+38 in magnitude";
    const std::string in_double = ": a real is a finite number, at most 1.7976931E+308 in magnitude";
    struct row {
        const char* what;
        std::string record;
        std::string refused; // value and rule; empty: none
    };
    const row rows[] = {
        {"finite throughout", record({"3.4e38", "1e308", "-3.4e38", "0", "1", "2", "3"}), ""},
        {"nan", record({"nan", "1", "1", "1", "1", "1", "1"}), "NaN" + in_float},
        {"a float overflowing", record({"-1e39", "1", "1", "1", "1", "1", "1"}), "-Inf" + in_float},
        // 1e39 is a double; 1e309 is none.
        {"a double", record({"1", "1e39", "1", "1", "1", "1", "1"}), ""},
        {"a double overflowing", record({"1", "1e309", "1", "1", "1", "1", "1"}), "Inf" + in_double},
        {"the imaginary part", record({"1", "1", "1", "inf", "1", "1", "1"}), "Inf" + in_float},
        {"in an array", record({"1", "1", "1", "1", "1", "1", "-infinity"}), "-Inf" + in_float},
        {"the first in order", record({"1", "-inf", "nan", "1", "1", "1", "1"}), "-Inf" + in_double},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        float f = 0.0f;
        double d = 0.0;
        std::complex<float> z;
        std::array<float, 5> a{};
        const ktr::in_item items[] = {ktr::detail::in_of(f), ktr::detail::in_of(d), ktr::detail::in_of(z),
                                      ktr::in_item{ktr::item_kind::f32, a.data(), 3, 0, 2}};
        ASSERT_EQ(ktr::read_record(r.record, fmt, items), 0) << ktr::last_io_message();
        const ktr::refused_item got = ktr::refused_value(items, ktr::refused_kinds::integers_and_reals);
        EXPECT_EQ(got.value.empty() ? std::string() : got.value + ": " + got.rule, r.refused);
        // Asked for the integers alone, the reals are none of its concern.
        EXPECT_TRUE(ktr::refused_value(items).value.empty());
    }
}

// With the reals, the first refused item in the order of the items is
// named, a real before the least int as the least int before a real.
TEST(TextRecordsRefusedReals, TheFirstOfARealAndTheLeastInt) {
    int i = 0;
    float f = 0.0f;
    const ktr::in_item real_first[] = {ktr::detail::in_of(f), ktr::detail::in_of(i)};
    ASSERT_EQ(ktr::read_record(" nan-2147483648", "(f4.0,i11)", real_first), 0) << ktr::last_io_message();
    EXPECT_EQ(ktr::refused_value(real_first, ktr::refused_kinds::integers_and_reals).value, "NaN");
    EXPECT_EQ(ktr::refused_value(real_first).value, "-2147483648");
    const ktr::in_item int_first[] = {ktr::detail::in_of(i), ktr::detail::in_of(f)};
    EXPECT_EQ(ktr::refused_value(int_first, ktr::refused_kinds::integers_and_reals).value, "-2147483648");
}

} // namespace
