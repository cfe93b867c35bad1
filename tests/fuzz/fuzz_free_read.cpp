// read_free_text: list-directed input from records of the input, into a
// mixed list of variables chosen by the input.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_items.h"

using namespace krsl_text_records;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    krsl_fuzz::input in(data, size);
    krsl_fuzz::read_variables v;
    const std::vector<in_item> items = v.choose(in, 10);
    const std::vector<std::string> store = krsl_fuzz::records(in);
    const std::vector<std::string_view> recs(store.begin(), store.end());
    std::size_t consumed = 0;
    const int st = read_free_text(recs, items, &consumed);
    if (st == 0 && consumed > recs.size()) std::abort();
    if (!v.lengths_kept()) std::abort();
    return 0;
}
