// quelmark_inout: the pause and the end messages of a session (the rest of
// the module's console conventions are in QM_InOut.h).
#pragma once

#include <string_view>

namespace quelmark_inout {

// The pause at the end of a session: when standard input is a terminal, the
// prompt on the console (a line of its own when on_its_line, else the answer
// on the same line) and one line read; when it is not (a script, a pipe, a
// batch queue) nothing is written or read, so that a run started by a
// script never waits for a key it cannot get.
void wait_for_enter(std::string_view prompt, bool on_its_line);

// The line of mess_cons, and the same line in the listing of the run when it
// is open (and is not where the messages go): the messages that end a run,
// which stop_cond with a non-zero flag writes this way.
void mess_cons_and_listing(std::string_view text);

// The line of mess_cons, and the same line on the screen when the messages
// go to a log file (sequential mode, a third word on the command line): a
// failure the user must see, which a log on a full disk may not hold.  In
// sequential mode the screen lines are held until write_held_lines, so
// that they follow the line the mode writes for the run (a run that stops
// shows them with its last messages).
void mess_cons_and_screen(std::string_view text);
void write_held_lines();

} // namespace quelmark_inout
