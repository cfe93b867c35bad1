// quelmark_codes::modify_codes: automatic numbering of the refined
// parameters and compaction of their numbers into 1 .. maxs, on split codes.
#include <cmath>

#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "codes/QM_Codes.h"
#include "codes/QM_Codes_Walk.h"

namespace quelmark_codes {

namespace ktr = krsl_text_records;
using namespace quelmark_params;

void modify_codes(int maxcode) {
    // Census: which numbers of 1 .. maxcode some holder carries.
    ktr::array1<int> carried("carried", 1, maxcode);
    walk_numbering([&](const holder_type& h) {
        if (h.number >= 1 && h.number <= maxcode) ++carried(h.number);
        return true;
    });
    ktr::array1<int> free_numbers("free_numbers", 1, maxcode);
    int nfree = 0, used = 0;
    for (int k = 1; k <= maxcode; ++k) {
        if (carried(k) == 0)
            free_numbers(++nfree) = k;
        else
            ++used;
    }

    // New parameters: a multiplier without a number takes the lowest free
    // number, then the numbers after maxcode.
    int next_free = 1, top = maxcode, nnew = 0;
    const bool numbered = walk_numbering([&](const holder_type& h) {
        const float m = std::fabs(h.code);
        if (h.number != 0 || m <= 0.001f) return true;
        if (m > 1.001f) h.code = h.code < 0.0f ? -(m - 1.0f) : m - 1.0f;
        int number = 0;
        if (next_free <= nfree) {
            number = free_numbers(next_free++);
        } else if (top < maxparam) {
            number = ++top;
        } else {
            // No number is left within the capacity: refused like a code
            // whose number passes it.
            refuse_code(merge_code(maxparam + 1, h.code, true));
            return false;
        }
        ++nnew;
        h.number = number;
        valx(number) = h.value;
        if (number <= maxcode) ++carried(number);
        return true;
    });
    if (!numbered) return;

    if (next_free > nfree) {
        maxs = top;
        return;
    }
    // Compaction: the highest carried numbers move down into the free
    // numbers left over, in increasing order.
    maxs = used + nnew;
    ktr::array1<int> moved_to("moved_to", 1, maxcode);
    bool any_moved = false;
    for (int n = maxcode; n > maxs && next_free <= nfree; --n)
        if (carried(n) != 0) {
            moved_to(n) = free_numbers(next_free++);
            any_moved = true;
        }
    if (!any_moved) return;
    walk_numbering([&](const holder_type& h) {
        if (h.number < 1 || h.number > maxcode || moved_to(h.number) == 0) return true;
        h.number = moved_to(h.number);
        if (h.code > 0.0f) valx(h.number) = h.value;
        return true;
    });
}

} // namespace quelmark_codes
