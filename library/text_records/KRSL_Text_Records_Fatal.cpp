// Fatal ends of the text-record layer: checked accesses that fail.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "text_records/KRSL_Text_Records_Arrays.h"
#include "text_records/KRSL_Text_Records_Fixed.h"
#include "text_records/KRSL_Text_Records_Format.h"
#include "text_records/KRSL_Text_Records_Units.h"

namespace krsl_text_records {

namespace {
[[noreturn]] void die(const std::string& msg) {
    // Output already written must survive: flush every unit before leaving.
    close_all_units();
    std::fputs(msg.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::_Exit(2);
}
} // namespace

void array_bound_violation(const char* name, int dim, long index, long lo, long hi) {
    die(format("(a,i0,a,i0,3a,i0,a,i0)", " => Fatal error: index ", index, " of dimension ", dim, " of array '", name,
               "' is outside its bounds ", lo, ":", hi));
}

void array_not_allocated(const char* name) {
    die(std::string(" => Fatal error: array '") + name + "' is used before it is allocated");
}

void text_position_violation(const char* what, long pos, long len) {
    die(format("(a,i0,3a,i0)", " => Fatal error: position ", pos, " of ", what, " is outside 1:", len));
}

} // namespace krsl_text_records
