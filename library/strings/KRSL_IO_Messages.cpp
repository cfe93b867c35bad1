// krsl_io_messages: console and unit messages.
#include "strings/KRSL_IO_Messages.h"

#include <string>

#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records.h"

namespace krsl_io_messages {

using krsl_text_records::len_trim;
using krsl_text_records::trim;
using krsl_text_records::write_line;

namespace {
constexpr int console_out = 6;
constexpr int console_in = 5;

// Reads one line of the console; the end of the input is as good as Enter.
void wait_for_enter() {
    krsl_text_records::flush_unit(console_out);
    std::string answer;
    krsl_text_records::read_line(console_in, answer);
}
} // namespace

void info_message(std::string_view mess, int iunit) { write_line(iunit, " => " + std::string(mess)); }

void print_message(std::string_view mess) {
    if (len_trim(mess) == 0)
        write_line(console_out, "  ");
    else if (mess[0] == '=' || (mess.size() > 1 && mess[1] == '='))
        write_line(console_out, trim(mess));
    else
        write_line(console_out, " =>" + trim(mess));
}

void wait_message(std::optional<std::string_view> mess) {
    write_line(console_out, " ");
    if (mess) krsl_text_records::write_no_advance(console_out, *mess);
    wait_for_enter();
}

void write_scroll_text(std::string_view text) { write_line(console_out, trim(text)); }

void error_message(std::string_view mess, int iunit, std::optional<std::string_view> routine, bool fatal) {
    if (routine) write_line(iunit, " => Error in Subroutine: " + trim(*routine));
    write_line(iunit, " => Message Error: " + trim(mess));
    if (!fatal) return;
    write_line(iunit, " => Fatal error: the program stops here.");
    write_line(console_out, "");
    write_line(console_out, " => Press <enter> to finish ");
    wait_for_enter();
    // A fatal error is a failure: the process ends with a non-zero status.
    krsl_platform::exit_program(1);
}

} // namespace krsl_io_messages
