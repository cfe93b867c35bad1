// The fatal ends of the text-record layer for the fuzz harnesses: a short
// message, then abort(), so that the fuzzer sees a crash and keeps the input
// (the library's own versions end with _Exit, which a fuzzer takes for a
// normal end of the process).
#include <cstdio>
#include <cstdlib>

#include "text_records/KRSL_Text_Records.h"

namespace krsl_text_records {

namespace {
[[noreturn]] void die(const char* what, const char* name) {
    std::fputs(what, stderr);
    std::fputs(name, stderr);
    std::fputc('\n', stderr);
    std::abort();
}
} // namespace

void array_bound_violation(const char* name, int, long, long, long) { die("fuzz: bound violation in ", name); }
void array_not_allocated(const char* name) { die("fuzz: unallocated array ", name); }
void text_position_violation(const char* what, long, long) { die("fuzz: text position outside ", what); }

} // namespace krsl_text_records
