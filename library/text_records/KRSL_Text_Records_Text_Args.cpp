// Text arguments: the elements of the arrays of texts.
#include "text_records/KRSL_Text_Records_Text_Args.h"

namespace krsl_text_records {

void text_array_view::check(long k) const {
    if (k < 1 || k > n_) array_bound_violation("text array argument", 1, k, 1, n_);
}

// The bound check and addressing are left to the read-only view; the result points into the
// caller's storage, so it outlives the temporary.
std::string_view text_array_view::get(long k) const { return ctext_array_view(*this).get(k); }

text_out text_array_view::element(long k) const {
    check(k);
    // Elements lie stride_ bytes apart, the size of the whole fstring, while the text_out covers
    // only its len_ characters.
    if (fixed_) return text_out(static_cast<char*>(p_) + static_cast<std::size_t>(k - 1) * stride_, static_cast<std::size_t>(len_));
    // len_ is -1 here, so the string's current size becomes the length; size 0 lets put store the
    // whole text.
    return text_out(static_cast<std::string*>(p_)[k - 1]);
}

std::string_view ctext_array_view::get(long k) const {
    if (k < 1 || k > n_) array_bound_violation("text array argument", 1, k, 1, n_);
    if (fixed_) return {static_cast<const char*>(p_) + static_cast<std::size_t>(k - 1) * stride_, static_cast<std::size_t>(len_)};
    return static_cast<const std::string*>(p_)[k - 1];
}

} // namespace krsl_text_records
