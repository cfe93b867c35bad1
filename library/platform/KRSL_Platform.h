// Platform services: the process (arguments, environment, exit), clocks,
// the seedable uniform random generator, floating-point modes, files and
// storage on cache lines.  Nothing here runs a shell: files are copied and
// removed by system calls.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__x86_64__) || defined(__SSE2__)
#include <xmmintrin.h>
#define KRSL_PLATFORM_HAVE_MXCSR 1
#endif

namespace krsl_platform {

// Called first in main: keeps the arguments and sets flush-to-zero and
// denormals-are-zero.  Registers the closing of all units at exit.
void program_start(int argc, char** argv);

// The services of the logical units that the end of the program and the
// copying or replacing of a file need.  The unit layer above this one
// (krsl_text_records, KRSL_Text_Records_Units.cpp) hands them down as the
// program is initialised, before main; a member left empty does nothing
// (no units, nothing to flush, no refused write).
struct unit_services_type {
    void (*flush_all)() = nullptr;                             // every connected unit
    void (*close_all)() = nullptr;                             // every unit, the console flushed
    void (*flush_file)(std::string_view name) = nullptr;       // the unit connected to that file, if any
    std::string (*write_failure_line)() = nullptr;             // empty when no write was refused
    void (*clear_write_failure)() = nullptr;                   // forget the line's refused write
    long (*refused_write_count)() = nullptr;                   // refused writes of the process
    void (*console_line)(std::string_view text) = nullptr;     // one record on the console (unit 6)
};
void set_unit_services(const unit_services_type& services);

// Command-line arguments: number of arguments after the program name, and
// argument i (0 the program name, 1..count the arguments; blank outside).
int argument_count();
std::string argument(int i);

// Value of one environment variable; present is false when it is not set.
// Trailing blanks of the name are ignored.
std::string environment_value(std::string_view name, bool* present = nullptr);

// The processors this process may run on (its affinity mask; at least 1).
int processors_available();

// The number of this process: read from the system once, and again in a
// child made by fork (a handler of the fork), so that a caller that asks
// at every job whether it still runs in the process that made its threads
// makes no system call to learn it.
long process_id();

// The numbers of the processors this process may run on, in ascending
// order (empty where the system does not say).
std::vector<int> allowed_processors();

// Binds the calling thread to processor `cpu`; false where the system
// refuses (the thread then runs where it ran).
bool bind_thread(int cpu);

// Binds the calling thread to processor `cpu` as bind_thread does, and
// makes a child process that it forks start with the processors the thread
// had before (a child is not bound to one processor by its parent's
// choice).
bool bind_thread_keeping_children_free(int cpu);

// Lets the calling thread run on every processor of the process again
// where a thread was bound by bind_thread_keeping_children_free (a thread
// started by a bound thread is bound like it).
void free_thread();

// Whether the address space left to the process holds the stacks of
// `threads` more threads of the default size: that much address space is
// reserved, without memory, and given back at once.  Under a limit of the
// address space (ulimit -v) that cannot hold them, threads started until
// the system refuses one would leave their stacks, once they end, in the
// thread library's cache of stacks (the GNU C library keeps up to 40 MiB of
// them for later threads): address space that the process then lacks.
bool room_for_threads(int threads);

// A thread that works for another one (a member of a team of threads
// computing for the main thread) must not end the process itself: another
// member may be writing to a unit that the end closes, or reading memory
// that the end frees.  Such a thread sets a stop trap; exit_program and
// fatal_stop on it hand the status and the message (blank for exit_program)
// to the trap, which never returns.  The trap belongs to the calling thread
// (nullptr: none, the stop ends the process).
using stop_trap_fn = void (*)(std::string_view message, int status);
inline thread_local stop_trap_fn stop_trap = nullptr;

// Work a program leaves for the end of the process before its units are
// closed (records it keeps to write later, as a file a viewer reads while
// the run goes on): exit_program runs it once, first, on every end, a stop
// on an error too, so that the file is left whole with what the run made
// last.  nullptr: none.
using before_exit_fn = void (*)();
inline before_exit_fn before_exit = nullptr;

// End of the process with a status, after flushing and closing every unit.
// A status 0 becomes 1, with a console line naming the file, when a write to
// some file was refused during the run (krsl_text_records::first_write_failure;
// a refused write already reported and forgotten by report_and_forget_write_failure
// still makes it 1, without the line again).
// From then on release_zero_pages keeps the pages (process_ending).
[[noreturn]] void exit_program(int status);
// Set by exit_program as the process ends: the system then takes back every
// page of the process at once, and memory of zero_pages is not given back
// array by array (each such release, with other threads of the process
// alive, makes the system flush the address translations of every processor
// the process runs on; an end of some sixty large arrays took milliseconds).
inline std::atomic<bool> process_ending{false};
// Before a program says that it ended normally: flushes every unit and, when
// a write to a file has been refused since the program began, writes to the
// console (once in the program) " => Error writing the file F: the system
// refused the write (a full disk?); the file is incomplete" and returns true.
// The end of the program is then no success (exit_program makes a status 0
// a 1 without writing the line again).
bool report_write_failure();
// For a program that runs several problems in one process (an answer at the
// console starts the next): reports the refused write of the problem that
// ended as report_write_failure does, then forgets it, so that the next
// problem reports the first write refused to it and not this one again.
// Returns whether a write was refused.
bool report_and_forget_write_failure();
// A write to a file has been refused since the program began, reported and
// forgotten or not: the end of the program is no success.
bool write_refused_in_process();
// A fatal stop: writes the message to the console (standard output) and ends
// with a non-zero status (1 unless given).
[[noreturn]] void fatal_stop(std::string_view message, int status = 1);

// Date and time of day (local time), with the difference of local time from
// UTC in minutes.
struct date_time_type {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int utc_offset_minutes = 0;
};
date_time_type current_date_time();

// Monotonic tick counter and its rate (ticks per second): milliseconds since
// the start of the process, so that even a 32-bit copy lasts 24 days.  The
// counter never jumps with the clock of the day (nor at midnight).
std::int64_t tick_count();
std::int64_t tick_rate();
// Processor time used by the process, in seconds.
double cpu_time();

// The uniform random generator (xoshiro256** of Blackman and Vigna, 2018).
// One value is a 4-byte real in [0, 1) (24 random bits) or an 8-byte real in
// [0, 1) (53 bits).  The seed is random_seed_size() = 8 4-byte integers.
// random_seed_get gives the seed of the current state: putting it back later
// continues with the same values.  Putting any seed, all zeros included,
// gives a working generator; seeds that differ in one bit give unrelated
// sequences.  A shorter seed is completed with zeros, and words beyond the
// eighth are ignored (a span of fewer words than random_seed_size() fills
// only its words on get).  Before any seeding the generator holds the state
// of random_seed_fixed(0).
float random_uniform();
double random_uniform_dp();
int random_seed_size();
void random_seed_get(std::span<std::int32_t> seed);
void random_seed_put(std::span<const std::int32_t> seed);
// The next 64 random bits of the generator.
std::uint64_t random_bits();
// The raw state of the generator (four 64-bit words, not all zero; an all-zero
// state is replaced by the state of random_seed_fixed(0)), to reproduce the
// published test sequences of the algorithm.
void random_state_set(std::span<const std::uint64_t, 4> state);
// Seed from the clock (different runs give different sequences).
void random_seed_clock();
// Seed from one integer (reproducible sequences; tests use it): the same as
// putting the seed {value, 0, 0, 0, 0, 0, 0, 0}.
void random_seed_fixed(std::int32_t value);

// Memory of `bytes` bytes in fresh pages of the system, every byte zero
// (nullptr where it cannot be had): a page is made when it is first
// touched, so that a large zero array of which a run uses a part costs the
// pages of that part only, and nothing clears it.  Given back with
// release_zero_pages and the same size (which does nothing once the process
// ends: see process_ending).
void* zero_pages(std::size_t bytes);
void release_zero_pages(void* p, std::size_t bytes) noexcept;

// Flush-to-zero and denormals-are-zero on (x86-64 MXCSR); also run by program_start.
void set_ftz_daz();
bool ftz_daz_enabled();

// IEEE arithmetic with gradual underflow (flush-to-zero and
// denormals-are-zero off) for the life of the object; the mode found at its
// making comes back at its end.  The text layer writes values in this mode,
// so that the text of a subnormal value (one read from a file) is the same in
// the programs' mode as in any other.
class ieee_mode_scope {
public:
#ifdef KRSL_PLATFORM_HAVE_MXCSR
    ieee_mode_scope() : saved_(_mm_getcsr()) {
        if (saved_ & ftz_daz_bits) _mm_setcsr(saved_ & ~ftz_daz_bits);
    }
    ~ieee_mode_scope() {
        if (saved_ & ftz_daz_bits) _mm_setcsr(saved_);
    }
#else
    ieee_mode_scope() = default;
#endif
    ieee_mode_scope(const ieee_mode_scope&) = delete;
    ieee_mode_scope& operator=(const ieee_mode_scope&) = delete;

private:
#ifdef KRSL_PLATFORM_HAVE_MXCSR
    static constexpr unsigned ftz_daz_bits = 0x8040u; // MXCSR bit 15 flush-to-zero, bit 6 denormals-are-zero
    unsigned saved_;
#endif
};

// Files and folders.  Trailing blanks of the names are ignored (fixed-length
// texts may be passed as they are); a blank name exists nowhere.
bool file_exists(std::string_view path);     // a regular file (or anything but a folder)
bool folder_exists(std::string_view path);
// The name of a file in a folder: the folder, one '/', the file, however many
// '/' end the folder as typed (the shell's completion ends a folder with one);
// the file alone for an empty folder (the working one).
std::string path_in_folder(std::string_view folder, std::string_view file);
// Both names exist and are the same file (the same device and file number:
// a link, a hard link or another spelling of the path counts).
bool same_file(std::string_view a, std::string_view b);
// The identity of a file or folder: its device and file number, which the
// system looks up once, so that one name is compared with many without
// looking it up again.  Two names are the same file (same_file) when both
// have an identity and the two are equal.  A name that exists nowhere, or
// that is neither a file nor a folder (a device, a pipe), has none: false.
struct file_identity {
    std::uint64_t device = 0, number = 0;
    bool operator==(const file_identity&) const = default;
};
bool identity_of(std::string_view path, file_identity& id);
// The names of the entries of a folder ("." and ".." left out), in the
// order the system lists them: 0 on success, otherwise the system's error
// number (ENOENT where no such folder exists, ENOTDIR where the name or a
// folder of its path is not a folder, EACCES where the folder cannot be
// listed ...), the names then empty.
int folder_entries(std::string_view path, std::vector<std::string>& names);
// The files of the folder of path whose names differ from its own name in
// the case of their letters alone (a name typed in other capitals: the
// names of a Linux folder are case-sensitive), sorted; none when the folder
// cannot be listed.
std::vector<std::string> files_named_but_for_case(std::string_view path);
// Copy a file (overwriting the target); 0 on success, non-zero otherwise.
// A source connected to a unit is flushed first.
int copy_file(std::string_view from, std::string_view to);
// Remove a file; 0 on success (also when it did not exist), non-zero otherwise
// (a folder is not removed).
int remove_file(std::string_view path);
// Create a folder (and its parents); 0 on success, also when it exists.
int make_folder(std::string_view path);
// The file that a name stands for: the name of the file a symbolic link
// (or a chain of them) ends in, else the name itself.
std::string final_path(std::string_view path);
// Replaces the file `to` by the file `from` in one step (a rename within
// one folder): `from` is first flushed to the disk and takes the permission
// bits of an existing `to`, and the folder is flushed after the rename, so
// that `to` is at every moment either the old file or the whole new one.
// A source connected to a unit is flushed first.  0 on success, otherwise
// the system's error number (`from` is then left where it is, `to` as it was).
int replace_file(std::string_view from, std::string_view to);
// The system's text for an error number (strerror), for messages.
std::string error_text(int error_number);

// Storage that begins on a cache line (64 bytes): the parts of an array
// that the threads of a team write, each its own, then share no line where
// each part is a whole number of lines (two threads that write one line at
// once pass it from one processor to the other at every write).
inline constexpr std::size_t cache_line_bytes = 64;
// Where p lies in its cache line (0 .. cache_line_bytes - 1 bytes).
inline std::size_t cache_line_offset(const void* p) {
    return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(p) % cache_line_bytes);
}
// Asks for every cache line of the n bytes from p, to be read, without
// waiting for them (a prefetch retires at once and never faults).
inline void prefetch_lines(const void* p, std::size_t n) {
    const char* const c = static_cast<const char*>(p);
    for (std::size_t b = 0; b < n; b += cache_line_bytes) __builtin_prefetch(c + b);
    if (n > 0) __builtin_prefetch(c + n - 1);
}
// n elements of `element` bytes rounded up to whole cache lines (in elements;
// element a divisor of cache_line_bytes).
constexpr std::size_t whole_cache_lines(std::size_t n, std::size_t element) {
    const std::size_t per_line = cache_line_bytes / element;
    return (n + per_line - 1) / per_line * per_line;
}
template <class T>
struct cache_line_allocator {
    using value_type = T;
    static constexpr std::size_t alignment = alignof(T) > cache_line_bytes ? alignof(T) : cache_line_bytes;
    cache_line_allocator() = default;
    template <class U>
    cache_line_allocator(const cache_line_allocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{alignment})); }
    void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t{alignment}); }
    template <class U>
    bool operator==(const cache_line_allocator<U>&) const {
        return true;
    }
};
template <class T>
using cache_line_vector = std::vector<T, cache_line_allocator<T>>;

} // namespace krsl_platform
