// Platform services: the process (arguments, environment, exit), clocks,
// the seedable uniform random generator, floating-point modes and files.
// Nothing here runs a shell: files are copied and removed by system calls.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace krsl_platform {

// Called first in main: keeps the arguments and sets flush-to-zero and
// denormals-are-zero.  Registers the closing of all units at exit.
void program_start(int argc, char** argv);

// Command-line arguments: number of arguments after the program name, and
// argument i (0 the program name, 1..count the arguments; blank outside).
int argument_count();
std::string argument(int i);

// Value of one environment variable; present is false when it is not set.
std::string environment_value(std::string_view name, bool* present = nullptr);

// End of the process with a status, after flushing and closing every unit.
[[noreturn]] void exit_program(int status);
// A fatal stop: writes the message to the console (standard output) and ends
// with a non-zero status (1 unless given).
[[noreturn]] void fatal_stop(std::string_view message, int status = 1);

// Date and time of day (local time).
struct date_time_type {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};
date_time_type current_date_time();

// Monotonic tick counter and its rate (ticks per second).
std::int64_t tick_count();
std::int64_t tick_rate();
// Processor time used by the process, in seconds.
double cpu_time();

// The uniform random generator (xoshiro256** of Blackman and Vigna, 2018).
// One value is a 4-byte real in [0, 1).  The seed is random_seed_size()
// 4-byte integers.
float random_uniform();
double random_uniform_dp();
int random_seed_size();
void random_seed_get(std::span<std::int32_t> seed);
void random_seed_put(std::span<const std::int32_t> seed);
// Seed from the clock (different runs give different sequences).
void random_seed_clock();
// Seed from one integer (reproducible sequences; tests use it).
void random_seed_fixed(std::int32_t value);

// Flush-to-zero and denormals-are-zero on (x86-64 MXCSR); also run by program_start.
void set_ftz_daz();
bool ftz_daz_enabled();

// Files and folders.
bool file_exists(std::string_view path);     // a regular file (or anything but a folder)
bool folder_exists(std::string_view path);
// Copy a file (overwriting the target); 0 on success, non-zero otherwise.
int copy_file(std::string_view from, std::string_view to);
// Remove a file; 0 on success (also when it did not exist), non-zero otherwise.
int remove_file(std::string_view path);
// Create a folder (and its parents); 0 on success.
int make_folder(std::string_view path);

} // namespace krsl_platform
