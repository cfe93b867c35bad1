// check_format and format_records: a format string and a list of items of
// every kind, both from the input.  The record written must stay within the
// bound of a formatted write, and a format that check_format refuses must
// not write items.
#include <complex>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "fuzz/fuzz_input.h"

using namespace krsl_text_records;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    krsl_fuzz::input in(data, size);
    const unsigned nitems = in.small(6);
    // Storage that the items point into (a deque keeps addresses stable).
    std::deque<int> ints;
    std::deque<long long> longs;
    std::deque<float> floats;
    std::deque<double> doubles;
    std::deque<std::complex<float>> cfloats;
    std::deque<std::complex<double>> cdoubles;
    std::deque<bool> bools;
    std::deque<std::string> texts;
    std::deque<fstring<8>> ftexts;
    std::deque<std::vector<double>> dvecs;
    std::vector<out_item> items;
    for (unsigned k = 0; k < nitems; ++k) {
        switch (in.small(9)) {
        case 0: items.push_back(detail::out_of(ints.emplace_back(in.raw<int>()))); break;
        case 1: items.push_back(detail::out_of(longs.emplace_back(in.raw<long long>()))); break;
        case 2: items.push_back(detail::out_of(floats.emplace_back(in.raw<float>()))); break;
        case 3: items.push_back(detail::out_of(doubles.emplace_back(in.raw<double>()))); break;
        case 4: {
            float re = in.raw<float>(), im = in.raw<float>();
            items.push_back(detail::out_of(cfloats.emplace_back(re, im)));
            break;
        }
        case 5: {
            double re = in.raw<double>(), im = in.raw<double>();
            items.push_back(detail::out_of(cdoubles.emplace_back(re, im)));
            break;
        }
        case 6: {
            bools.push_back(in.flag());
            items.push_back(detail::out_of(bools.back()));
            break;
        }
        case 7: items.push_back(detail::out_of(texts.emplace_back(in.text(64)))); break;
        case 8: {
            fstring<8> f;
            f = in.text(16);
            items.push_back(detail::out_of(ftexts.emplace_back(f)));
            break;
        }
        default: {
            std::vector<double> v(in.small(5));
            for (auto& x : v) x = in.raw<double>();
            items.push_back(detail::out_of(dvecs.emplace_back(std::move(v))));
            break;
        }
        }
    }
    const std::string fmt = in.rest();
    std::string msg;
    const int chk = check_format(fmt, &msg);
    if (chk != 0 && chk != iostat_bad_format) std::abort();
    std::vector<std::string> recs;
    const int st = format_records(fmt, items, recs);
    if (st < iostat_eor || st > iostat_wrong_action) std::abort();
    if (chk != 0 && st == 0 && !items.empty()) std::abort(); // a bad format wrote items
    for (const auto& r : recs)
        if (r.size() > (std::size_t(1) << 26)) std::abort();
    // the free form of the same items
    (void)free_format(items);
    return 0;
}
