// Exact fractions and rational operators from the input: the arithmetic,
// comparisons and conversions of raw 64-bit fractions and reals; the symbol
// reader into a matrix of any order, the dimension of a symbol, the writer
// in its three styles (into texts of any length), the splitting of
// generator lists, and the group constructor on generators of the input
// with a small capacity, whose operators are then written back as symbols.
#include <string>
#include <vector>

#include "rational/KRSL_Rational_Groups.h"
#include "fuzz/fuzz_input.h"

namespace ra = krsl_rational_arithmetic;
namespace rgr = krsl_rational_groups;
namespace ktr = krsl_text_records;

namespace {

void arithmetic(krsl_fuzz::input& in) {
    const ra::rational a{in.raw<std::int64_t>(), in.raw<std::int64_t>()};
    const ra::rational b{in.raw<std::int64_t>(), in.raw<std::int64_t>()};
    const std::int64_t i = in.raw<std::int64_t>();
    volatile bool t = a < b || a <= b || a > b || a >= b || a == b || a != b || a < i || i > b || a != i;
    (void)t;
    const ra::rational r[] = {a + b, a - b, a * b, a / b, -a, a + i, i - b, a * i, a / i, i / b,
                              ra::rational_simplify(a), ra::rational_abs(b), ra::recip(a)};
    for (ra::rational x : r) (void)ra::print_rational(x);
    ra::rational m = a;
    ra::rational_modulo_lat(m);
    (void)ra::rational_modulo(a);
    (void)ra::rational_mod(b);
    (void)ra::rational_modulo_int(a, i);
    (void)ra::rational_mod_int(b, i);
    (void)ra::rational_int(a);
    (void)ra::nint_rational(b);
    (void)ra::assign_int_rational(a);
    (void)ra::assign_intik_rational(b);
    (void)ra::gcd(a.numerator, b.denominator);
    const std::int64_t saved = ra::maximum_denominator;
    ra::maximum_denominator = in.raw<std::int64_t>();
    (void)ra::assign_rational_real_dp(in.raw<double>());
    (void)ra::assign_rational_real_sp(in.raw<float>());
    (void)ra::short_rational(a, in.raw<std::int64_t>());
    ra::maximum_denominator = saved;
}

void symbols(krsl_fuzz::input& in) {
    const long d = static_cast<long>(in.small(12));
    const std::string symbol = in.text(400);
    (void)rgr::get_dimension(symbol);
    ktr::array2<ra::rational> m("m", 1, d, 1, d);
    std::int32_t time_inv = 1;
    rgr::get_mat_from_symb_op(symbol, m, time_inv);
    static const char* const styles[] = {"xyz", "x1x2x3", "abc", "other"};
    std::string out(in.small(120), ' ');
    rgr::get_symb_op_from_mat(m, out, styles[in.small(3)], time_inv);
    const rgr::symm_oper_type op = rgr::operator_from_symbol(symbol);
    if (op.mat.allocated()) (void)rgr::symbol_operator(op, styles[in.small(3)]);
}

void groups(krsl_fuzz::input& in) {
    const std::int32_t saved = rgr::maxnum_op;
    rgr::maxnum_op = 1 + static_cast<std::int32_t>(in.small(200));
    const std::string list = in.rest();
    std::int32_t d = 0, ngen = 0;
    ktr::array1<ktr::fstring<80>> gen("gen");
    rgr::get_operators_from_string(list, d, ngen, gen);
    rgr::spg_type g;
    rgr::group_constructor_string(list, g, in.flag() ? std::optional<std::string_view>("abc") : std::nullopt);
    if (!rgr::err_group)
        for (long k = 1; k <= g.multip; ++k) (void)rgr::symbol_operator(g.op(k), "x1x2x3");
    rgr::maxnum_op = saved;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    krsl_fuzz::input in(data, size);
    ra::err_rational = false;
    switch (in.small(2)) {
    case 0: arithmetic(in); break;
    case 1: symbols(in); break;
    default: groups(in); break;
    }
    return 0;
}
