// karep_proc: error pair and the working buffers of the induction.
#include "karmod.h"

#include "KRSL_Text_Records.h"

namespace karep_proc {

// Keeps the error pair of the module and the flat storage behind stage_buffer. allocate has to
// come before element access, because off reports an empty buffer as not allocated; clear zeroes
// the values and keeps the size.
void init_err_karep() { krsl_text_records::clear_error_pair(err_karep, err_karep_mess); }
void set_err_karep(std::string_view message) {
    krsl_text_records::set_error_pair(err_karep, err_karep_mess, message);
}

// ---- stage_buffer -------------------------------------------------------------------------

namespace {
constexpr long sb_ext[5] = {max_work_dim, max_work_dim, max_work_reps, max_ops, 2};
}

void stage_buffer::allocate() {
    v_.assign(static_cast<std::size_t>(sb_ext[0] * sb_ext[1] * sb_ext[2] * sb_ext[3] * sb_ext[4]), 0.0f);
}
void stage_buffer::deallocate() {
    v_.clear();
    v_.shrink_to_fit();
}
void stage_buffer::clear() { std::fill(v_.begin(), v_.end(), 0.0f); }

std::size_t stage_buffer::off(long i, long j, long n, long op, long s) const {
    if (v_.empty()) krsl_text_records::array_not_allocated(name_);
    const long idx[5] = {i, j, n, op, s};
    // The first index runs fastest: raising i by 1 moves one place, raising j by 1 moves
    // max_work_dim places. Indices start at 1, so (1, 1, 1, 1, 1) is offset 0.
    std::size_t o = 0, stride = 1;
    for (int d = 0; d < 5; ++d) {
        if (idx[d] < 1 || idx[d] > sb_ext[d]) krsl_text_records::array_bound_violation(name_, d + 1, idx[d], 1, sb_ext[d]);
        o += static_cast<std::size_t>(idx[d] - 1) * stride;
        stride *= static_cast<std::size_t>(sb_ext[d]);
    }
    return o;
}

} // namespace karep_proc
