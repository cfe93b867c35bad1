// The lock under which module arrays make their elements at first access
// (threads may touch the same array first at once).  Kept apart from the
// fatal ends, which the fuzz harnesses replace with their own.
#include <mutex>

#include "text_records/KRSL_Text_Records_Arrays.h"

namespace krsl_text_records {

namespace {
std::mutex& array_making() {
    static std::mutex m;
    return m;
}
} // namespace

void detail::lock_array_making() { array_making().lock(); }
void detail::unlock_array_making() { array_making().unlock(); }

} // namespace krsl_text_records
