// read_records: a format string and records from the input, read into items
// of every kind (texts of several lengths among them); then read_record, the
// read from one text, on the first record.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_items.h"

using namespace krsl_text_records;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    krsl_fuzz::input in(data, size);
    krsl_fuzz::read_variables v;
    const std::vector<in_item> items = v.choose(in, 8);
    const std::string fmt = in.text(512);
    const std::vector<std::string> store = krsl_fuzz::records(in);
    const std::vector<std::string_view> recs(store.begin(), store.end());
    std::size_t consumed = 0;
    const int st = read_records(recs, fmt, items, &consumed);
    if (st == 0 && consumed > recs.size()) std::abort();
    if (!v.lengths_kept()) std::abort();
    if (!recs.empty()) (void)read_record(recs.front(), fmt, items);
    if (!v.lengths_kept()) std::abort();
    return 0;
}
