// krsl_platform: the console of the process, whether a person can answer
// it (the rest of the module's services are in KRSL_Platform.h).
#pragma once

namespace krsl_platform {

// True when standard input is a terminal (a person may answer a prompt);
// false for a file, a pipe or a closed input, where a program that waits
// for a key would wait for ever or take the next line of a script.
bool input_is_terminal();

} // namespace krsl_platform
