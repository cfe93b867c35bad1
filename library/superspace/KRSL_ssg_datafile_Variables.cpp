// Definitions of the dynamic arrays declared in KRSL_ssg_datafile.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "superspace/KRSL_ssg_datafile.h"

namespace krsl_ssg_datafile {

constinit array1<ssg_class_type> classes{"classes"};
constinit array1<ssg_group_type> groups{"groups"};
constinit array1<std::int32_t> pos_class{"pos_class"};
constinit array1<std::int32_t> pos_group{"pos_group"};

} // namespace krsl_ssg_datafile
