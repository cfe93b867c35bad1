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
#pragma once

#include <cstddef>
#include <string_view>

#include "KRSL_Text_Records_Fixed.h"

namespace krsl_text_records {

// Length and type of the message of an error pair.
inline constexpr std::size_t message_length = 150;
using message_text = fstring<message_length>;

// The bodies of every module's init_err_<tag> and set_err_<tag>.
inline void clear_error_pair(bool& flag, message_text& mess) {
    flag = false;
    mess.clear();
}
inline void set_error_pair(bool& flag, message_text& mess, std::string_view message) {
    mess = message;
    flag = true;
}

} // namespace krsl_text_records
