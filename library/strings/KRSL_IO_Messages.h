// krsl_io_messages: message lines to the console or to a unit in the
// library's house style (lines that begin with " => "), a wait for Enter, and
// error reports that may stop the program.
#pragma once

#include <optional>
#include <string_view>

namespace krsl_io_messages {

// " => " and the message at its full length, to the unit (6: the console).
void info_message(std::string_view mess, int iunit = 6);
// To the console: two blanks for a blank message; the trimmed message when its
// first or second character is "="; otherwise " =>" and the trimmed message.
void print_message(std::string_view mess);
// A blank line, the message (if any) without a line end, then waits for Enter.
void wait_message(std::optional<std::string_view> mess = std::nullopt);
// The trimmed text as one line to the console.
void write_scroll_text(std::string_view text);
// " => Error in Subroutine: " routine (when given) and " => Message Error: "
// mess to the unit.  With fatal true: " => Fatal error: the program stops
// here.", then a prompt on the console, a wait for Enter (the end of the
// input counts as Enter), and the end of the process with status 1.
void error_message(std::string_view mess, int iunit = 6, std::optional<std::string_view> routine = std::nullopt,
                   bool fatal = false);

} // namespace krsl_io_messages
