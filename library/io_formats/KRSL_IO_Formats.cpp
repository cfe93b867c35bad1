// krsl_io_formats: the module error state and the default magnetic group.
#include "io_formats/KRSL_IO_Formats.h"

namespace krsl_io_formats {

void init_err_form() { krsl_text_records::clear_error_pair(err_form, err_form_mess); }

void set_err_form(std::string_view message) { krsl_text_records::set_error_pair(err_form, err_form_mess, message); }

void reset_magnetic_group(magnetic_space_group_type& mgp) {
    mgp = magnetic_space_group_type{};
    mgp.has_magnetic_cell = true;
    mgp.moment_form_symbols = false;
}

} // namespace krsl_io_formats
