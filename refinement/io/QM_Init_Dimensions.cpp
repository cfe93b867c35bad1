// quelmark_init: the dimension file "quelmark.dim".
//
// The dimension file gives the four run-time sizes on its first four lines,
// in this order: MaxPOINT, MaxREFLX, MaxPARAM, MaxOVERL.  On each line the
// value is read in free form (the first item counts) from the text after the
// first "=" (or from the start of the line when it has none) up to the first
// "!" (or to the end of the line when it has none); what follows the "!" is
// a comment, an "=" in it included.  Only the first 80 characters of a line
// count.  The file is looked for in the working folder,
// then in the installation folder named by the environment variable
// QUELMARK.  A value that cannot be read (a null value of free form, such
// as a lone ",", included), a missing line and a value above its limit each
// give two warnings and the standard value, and so does a negative value.
#include "io/QM_Init.h"

#include "platform/KRSL_Platform.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_Util.h"

namespace quelmark_init {

using namespace quelmark_params;

namespace ktr = krsl_text_records;

namespace {

constexpr int dim_unit = 99;

struct dimension_entry {
    int* value;
    int standard;
    int limit;
    std::string_view name;
    std::string_view read_warning; // the spacing after the name is part of the text
};

void set_standard_dimensions() {
    maxpoint = STD_MAXPOINT;
    maxreflx = STD_MAXREFLX;
    maxparam = STD_MAXPARAM;
    maxoverl = STD_MAXOVERL;
}

std::string standard_warning(const dimension_entry& e) {
    return ktr::format("(3a,i0,a)", "                  Standard value ", e.name, " = ", e.standard, " adopted");
}

// The text holding the value of a dimension line: after the first "=" of
// the part before the comment (an "=" inside the comment does not count),
// up to the "!".
std::string value_text(std::string_view line) {
    int bang = ktr::index(line, "!");
    if (bang == 0) bang = static_cast<int>(line.size()) + 1;
    const std::string_view before_comment = ktr::substr(line, 1, bang - 1);
    const int eq = ktr::index(before_comment, "=");
    return std::string(ktr::substr(before_comment, eq + 1, static_cast<int>(before_comment.size())));
}

} // namespace

void read_dimensions() {
    using quelmark_inout::mess_cons;
    // Installation folder, with the separator of the operating system.
    quelmark_dir = krsl_platform::environment_value("QUELMARK");
    if (!quelmark_dir.blank()) {
        std::string sep;
        if (def_system == "WIN") sep = "\\";
        else if (def_system == "LIN" || def_system == "SOL" || def_system == "MAC") sep = "/";
        const std::string dir = quelmark_dir.trimmed();
        if (!sep.empty() && dir.back() != sep[0]) quelmark_dir = dir + sep;
    }

    std::string filedim = "quelmark.dim";
    if (!krsl_platform::file_exists(filedim)) {
        filedim = quelmark_dir.trimmed() + "quelmark.dim";
        if (!krsl_platform::file_exists(filedim)) {
            set_standard_dimensions();
            return;
        }
    }
    if (ktr::open_unit(dim_unit, filedim, "old", "rewind", "formatted", "read") != 0) {
        mess_cons("=>       WARNING: error opening file quelmark.dim");
        mess_cons("                  Standard dimensions are adopted");
        ktr::close_unit(dim_unit);
        set_standard_dimensions();
        return;
    }

    const dimension_entry entries[] = {
        {&maxpoint, STD_MAXPOINT, LIMIT_MAXPOINT, "MaxPOINT", "=>       WARNING: error reading MaxPOINT in file quelmark.dim"},
        {&maxreflx, STD_MAXREFLX, LIMIT_MAXREFLX, "MaxREFLX", "=>       WARNING: error reading MaxREFLX  in file quelmark.dim"},
        {&maxparam, STD_MAXPARAM, LIMIT_MAXPARAM, "MaxPARAM", "=>       WARNING: error reading MaxPARAM  in file quelmark.dim"},
        {&maxoverl, STD_MAXOVERL, LIMIT_MAXOVERL, "MaxOVERL", "=>       WARNING: error reading MaxOVERL  in file quelmark.dim"},
    };
    std::string line;
    bool at_end = false;
    int line_number = 0;
    for (const dimension_entry& e : entries) {
        ++line_number;
        // A file that ends before its fourth line: the missing lines count as unreadable.
        if (!at_end && ktr::read_line(dim_unit, line) != 0) at_end = true;
        int value = 0;
        const bool read = !at_end && quelmark_util::read_integers(value_text(std::string_view(line).substr(0, 80)), value) == 0;
        if (!read) {
            mess_cons(e.read_warning);
            mess_cons(standard_warning(e));
            *e.value = e.standard;
        } else if (value > e.limit || value < 0) {
            // A negative size is no size: the sizes derived from it (MaxPOINT
            // less one, MaxPOINT less MaxREFLX) ran past the range of an int.
            const ktr::input_position_type where{filedim, line_number};
            const std::string what = value < 0 ? ktr::format("(2a,i0,a)", e.name, " = ", value, " is negative")
                                               : ktr::format("(2a,i0,a,i0)", e.name, " = ", value,
                                                             " is above its limit ", e.limit);
            mess_cons("=>       WARNING: " + ktr::position_message(where, what));
            mess_cons(standard_warning(e));
            *e.value = e.standard;
        } else {
            *e.value = value;
        }
    }
    ktr::close_unit(dim_unit);
}

} // namespace quelmark_init
