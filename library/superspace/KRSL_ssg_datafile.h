// krsl_ssg_datafile: the database of (3+d)-dimensional superspace groups
// (d = 1, 2, 3) read from ssg_datafile.txt and its line index
// class+group_pos.txt (tables of Stokes, Campbell & van Smaalen, Acta Cryst.
// A67 (2011) 45): its Bravais classes with their centring vectors, and its
// groups with the operators of one representative per coset of the centrings.
//
// Every record is held by its own counts: a class by its d and its numbers
// of stars and centring vectors, a group by its d, operators and reflection
// conditions.  Every count is checked where it is read, against the limits
// below, with a message that names the file and the line.  One database per
// process (module state); one thread.
#pragma once

// The dynamic arrays are declared here and defined, with their extents,
// in KRSL_ssg_datafile_Variables.cpp.

#include <cstdint>
#include <string>
#include <string_view>

#include "text_records/KRSL_Text_Records.h"

namespace krsl_ssg_datafile {

using krsl_text_records::array1;
using krsl_text_records::array2;
using krsl_text_records::array3;
using krsl_text_records::fstring;

inline constexpr std::int32_t max_classes = 322;
inline constexpr std::int32_t max_groups = 16697;
inline constexpr std::int32_t max_nmod = 3;
inline constexpr std::int32_t max_stars = 3;
inline constexpr std::int32_t max_centerings = 16;
inline constexpr std::int32_t max_ops = 48;
inline constexpr std::int32_t max_conditions = 50;

// One Bravais class.
struct ssg_class_type {
    std::int32_t nmod = 0;       // d
    std::int32_t number = 0;     // as listed
    std::int32_t spacegroup = 0;
    std::int32_t nstars = 0;
    std::int32_t nmodstar[max_stars] = {0, 0, 0};
    fstring<5> nlabel;
    fstring<50> label;
    array3<std::int32_t> qvec{"qvec"};           // 3 x 3 x d, as listed
    std::int32_t ncentering = 0;                 // the zero vector included
    array2<std::int32_t> centering{"centering"}; // (d+4) x ncentering: d+3 numerators, the denominator
};

// One superspace group.
struct ssg_group_type {
    bool held = false;           // the record was read
    std::int32_t number = 0;
    std::int32_t iclass = 0;     // index of its class
    std::int32_t spacegroup = 0; // parent space group
    fstring<13> nlabel;
    fstring<60> label;
    std::int32_t nops = 0;
    array3<std::int32_t> ops{"ops"};                // (d+4) x (d+4) x nops; element (D, D) the denominator
    std::int32_t nconditions = 0;
    array3<std::int32_t> condition1{"condition1"};  // (d+3) x (d+3) x nconditions
    array2<std::int32_t> condition2{"condition2"};  // (d+4) x nconditions
};

inline std::int32_t nclasses = 0;
inline std::int32_t ngroups = 0;
inline bool ssg_database_allocated = false;
extern constinit array1<ssg_class_type> classes;
extern constinit array1<ssg_group_type> groups;
extern constinit array1<std::int32_t> pos_class;
extern constinit array1<std::int32_t> pos_group;

// The class and group slots (by default the largest counts of the database),
// all empty, and the flag set; nothing when the flag is already set.
void allocate_ssg_database(std::int32_t nclass = max_classes, std::int32_t ngroup = max_groups);
// Frees every array and clears the flag (nothing when it is clear).
void deallocate_ssg_database();
// The name of a database file in folder (blank: the working folder; a "/"
// added when the folder does not end in one).
std::string database_file_name(std::string_view folder, std::string_view file);
// The class table and group num, reached through the index.  ok false and
// mess on failure (the arrays then hold what was read).
void read_single_ssg(std::string_view folder, std::int32_t num, bool& ok, std::string& mess);
// The whole file: classes and groups with their reflection conditions; the
// line positions of the records are recorded as they are read.
void read_ssg(std::string_view folder, bool& ok, std::string& mess);

} // namespace krsl_ssg_datafile
