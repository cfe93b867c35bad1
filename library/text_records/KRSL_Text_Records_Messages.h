// Messages of the library's failures.
//
// The error pairs.  A library module reports a failure through its error
// pair, a flag and a fixed-length message of message_length characters
// (err_string / err_string_mess, err_math3d / err_math3d_mess, ...); nothing
// is thrown.  Beside the pair the module has two routines:
//   init_err_<tag>()          flag false, message blank: a public operation
//                             that can fail calls it when it starts;
//   set_err_<tag>(message)    flag true, message assigned (cut or padded to
//                             its length): the one way the module records a
//                             failure, also inside the module.
// Both are one call of clear_error_pair and set_error_pair below.
// The caller tests the flag after the call.  A routine that fails because a
// routine of another module failed passes the failure up: it tests the
// callee's pair, copies the callee's message into its own pair (with a few
// words of its own in front when they help) and returns:
//
//     krsl_math_3d::resolv_sist_3x3(w, t, ts, x, ix);
//     if (krsl_math_3d::err_math3d) {
//         set_err_symm(krsl_math_3d::err_math3d_mess);
//         return;
//     }
//
// The setter takes the callee's message as it is (an fstring converts to a
// std::string_view), so no other helper is needed.
//
// Messages keep their numbers.  A message that names a file can be longer
// than its length; what gives way is then the file name, shortened from the
// left ("..." and the end of the path, the part that tells files apart),
// never a number nor the words that say what went wrong.  Messages that name
// a file are made by with_file_name; a reader that reports a place in a file
// (the control file, a data file, a database) keeps an input_position_type
// and makes its messages with position_message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text_records/KRSL_Text_Records_Fixed.h"

namespace krsl_text_records {

// Length and type of the message of an error pair.
inline constexpr std::size_t message_length = 150;
using message_text = fstring<message_length>;

// The bodies of every module's init_err_<tag> and set_err_<tag>.  Most
// messages are message_text; the few modules whose messages have another
// length (the rational units: 132 and 256 characters) use the same bodies.
template <std::size_t N>
inline void clear_error_pair(bool& flag, fstring<N>& mess) {
    flag = false;
    mess.clear();
}
template <std::size_t N>
inline void set_error_pair(bool& flag, fstring<N>& mess, std::string_view message) {
    mess = message;
    flag = true;
}

// ---- counts in messages -------------------------------------------------------------------

// A count and its noun, the singular for a count of 1: counted(1, "pattern",
// "patterns") is "1 pattern", counted(3, ...) "3 patterns".
std::string counted(long long n, std::string_view one, std::string_view many);

// ---- messages that name a file ----------------------------------------------------------

// before + name + after in at most length characters.  When the whole is
// longer, the name (trailing blanks ignored) is shortened from the left to
// "..." and its last characters; before and after are kept whole (only when
// they leave no room for "..." is the text cut at its end).
std::string with_file_name(std::string_view before, std::string_view name, std::string_view after,
                           std::size_t length = message_length);

// A place in an input file: its name and the line number (from 1; 0 when no
// line is known).
struct input_position_type {
    std::string file;
    int line = 0;
};

// "file, line N: message" (without a line, "file: message") in at most
// length characters: the line number and the message kept, the file name
// shortened from the left when the whole would be longer.
std::string position_message(const input_position_type& pos, std::string_view message,
                             std::size_t length = message_length);

} // namespace krsl_text_records
