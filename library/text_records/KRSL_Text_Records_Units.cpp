// Logical units: the table of connections, buffered text and raw records on
// POSIX file descriptors, positioning (rewind, backspace), inquiries and the
// little-endian raw-record values.
//
// Every unit keeps one buffer that serves either reading or writing.  Its
// state is one of
//   idle     nothing buffered; the unit is positioned at `base`,
//   reading  buf[0, len) holds the bytes of the file from offset `base`, and
//            the next byte to read is buf[cur],
//   writing  buf[0, len) holds bytes not yet written that go to offset `base`.
// Files are read and written with pread/pwrite at explicit offsets, so that
// the position of the descriptor never matters; the console descriptors are
// read and written in order with read/write.
#include "text_records/KRSL_Text_Records_Units.h"
#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records_Arrays.h"
#include "text_records/KRSL_Text_Records_Fixed.h"
#include "text_records/KRSL_Text_Records_Written.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace krsl_text_records {

namespace {

// Large enough that a million short records cost a few hundred system calls.
constexpr std::size_t buffer_size = std::size_t{1} << 18;
// A read fills the first quarter of the buffer at most: the pages of a
// buffer are made as they are first touched, and a read of a file of a
// megabyte or more touches sixteen of them this way rather than all 64,
// for a few more system calls.
constexpr std::size_t read_size = buffer_size / 4;
constexpr std::size_t scan_chunk = 4096;

enum class io_mode : unsigned char { idle, reading, writing };

// The byte buffer of a unit: not cleared, so that its pages are touched
// only as far as the records read or written reach (a short control file
// touches one of its 64).
using unit_buffer = uncleared_buffer<char>;
enum class console_kind : unsigned char { none, input, output, error };

struct unit_type {
    int fd = -1;
    std::string name;              // as given, trailing blanks removed; blank for scratch
    console_kind console = console_kind::none;
    bool formatted = true;
    bool stream = false;
    bool can_read = true;
    bool can_write = true;
    bool scratch = false;
    bool can_pread = true;         // descriptor opened for reading too (backspace, line-end check)
    bool line_buffered = false;    // console output: flush every record
    bool regular = true;           // a regular file (not a pipe or a device)
    dev_t dev = 0;
    ino_t ino = 0;

    io_mode mode = io_mode::idle;
    unit_buffer buf;
    std::size_t len = 0;
    std::size_t cur = 0;
    std::int64_t base = 0;
    std::int64_t file_size = 0;    // as far as this unit knows (it alone writes the file)
    bool cut_pending = false;      // the file ends where the output of this writing ends (see begin_write)
    bool written = false;          // the unit has written to its file since it was opened (begin_write)
    bool at_end = false;           // the last read met the end of the file
    // The byte that ends a line of the file: '\n', or '\r' for a file whose
    // lines end in a carriage return alone (written on a Macintosh before
    // Mac OS X), decided when the first record of the file is read.
    char line_end = '\n';
    bool open_record = false;      // a non-advancing write left the record open
    // The cut of an earlier file's text at a "replace" opening, made on a
    // thread of its own (see open_unit), and the error number it met.
    std::thread cutter;
    bool cut_open = false; // a cut was started that no use of the unit has waited for yet
    bool cut_failed = false; // the cut could not be made: every use fails
    int cut_error = 0;
    ~unit_type() {
        if (cutter.joinable()) cutter.join();
    }

    // Read and written at explicit offsets; the console, pipes and devices
    // are read and written in order only.
    bool seekable() const { return console == console_kind::none && regular; }
    std::int64_t position() const {
        return mode == io_mode::reading ? base + static_cast<std::int64_t>(cur)
               : mode == io_mode::writing ? base + static_cast<std::int64_t>(len)
                                          : base;
    }
};

// The table of units.  It is created on first use and never destroyed, so a
// unit may be used (and is flushed) however late in the end of the process;
// the `final_flush` object below writes what is still buffered.
struct unit_table {
    std::vector<std::unique_ptr<unit_type>> units;
    bool console_made = false;
    unit_table() : units(static_cast<std::size_t>(max_unit) + 1) {}
};

unit_table& table() {
    static unit_table* t = new unit_table();
    return *t;
}

std::unique_ptr<unit_type> make_console(int fd, console_kind kind, const char* name) {
    auto u = std::make_unique<unit_type>();
    u->fd = fd;
    u->name = name;
    u->console = kind;
    u->can_read = kind == console_kind::input;
    u->can_write = kind != console_kind::input;
    u->can_pread = false;
    // Console output is written record by record: messages show when they are
    // written (also in a log followed while the program runs, or through a
    // pipe), stay in order with standard error, and survive a crash.
    u->line_buffered = kind != console_kind::input;
    return u;
}

void make_console_units() {
    unit_table& t = table();
    if (t.console_made) return;
    t.console_made = true;
    t.units[0] = make_console(2, console_kind::error, "/dev/stderr");
    t.units[5] = make_console(0, console_kind::input, "/dev/stdin");
    t.units[6] = make_console(1, console_kind::output, "/dev/stdout");
}

bool is_console_unit(int unit) { return unit == 0 || unit == 5 || unit == 6; }

// The unit's record, or null when nothing is connected.
unit_type* find_unit(int unit) {
    if (unit < 0 || unit > max_unit) return nullptr;
    make_console_units();
    return table().units[static_cast<std::size_t>(unit)].get();
}

// Status for an operation on `unit`: iostat_bad_unit for a number out of
// range, iostat_not_connected for a free unit, 0 with *u set otherwise.
int lookup(int unit, unit_type*& u) {
    if (unit < 0 || unit > max_unit) return iostat_bad_unit;
    u = find_unit(unit);
    return u ? iostat_ok : iostat_not_connected;
}

// A text without its leading and trailing blanks.
std::string_view trim_blanks(std::string_view s) {
    const std::size_t b = s.find_first_not_of(' ');
    return b == std::string_view::npos ? std::string_view() : trim_view(s.substr(b));
}
// Case-insensitive match of a specifier (surrounding blanks ignored).
bool spec_is(std::string_view given, std::string_view word) {
    given = trim_blanks(given);
    if (given.size() != word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        char c = given[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[k]) return false;
    }
    return true;
}

// ---- raw descriptor I/O -----------------------------------------------------------

// The first write to a file that the system refused (a full disk, say),
// kept for the end of the program.
write_failure_type first_failure;

// The names of the files opened for writing, in the order of their first
// opening (no name twice).
std::vector<std::string> opened_for_writing;

// Every write refused since the program began (clear_write_failure keeps it).
long refused_writes = 0;

void note_write_failure(const unit_type& u) {
    if (u.console != console_kind::none) return;
    ++refused_writes;
    if (first_failure.failed) return;
    first_failure.failed = true;
    first_failure.file = u.name;
}

// The unit's file once the cut of its opening is made: every use of the
// descriptor waits for it.  A cut that failed fails the operation that
// waited, as a failed write, and every one after it.
int await_cut(unit_type& u) {
    if (u.cut_failed) return iostat_write_failed;
    if (!u.cut_open) return iostat_ok;
    u.cut_open = false;
    if (u.cutter.joinable()) u.cutter.join();
    if (u.cut_error == 0) return iostat_ok;
    // Tried once more here.  A file that still cannot be cut keeps its
    // earlier text whole: every later use of the unit fails as this one
    // (as an opening that cannot cut the file fails), rather than write
    // the unit's text over a part of the earlier one.
    if (::ftruncate(u.fd, 0) == 0) return iostat_ok;
    u.cut_failed = true;
    note_write_failure(u);
    return iostat_write_failed;
}

int write_all(unit_type& u, const char* p, std::size_t n, std::int64_t at) {
    if (const int cut = await_cut(u); cut != iostat_ok) return cut;
    while (n > 0) {
        ssize_t w = u.seekable() ? ::pwrite(u.fd, p, n, static_cast<off_t>(at)) : ::write(u.fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            note_write_failure(u);
            return iostat_write_failed;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
        at += w;
    }
    if (u.seekable()) u.file_size = std::max(u.file_size, at);
    return iostat_ok;
}

// Reads up to n bytes at offset `at`; the count, or -1 on failure.
ssize_t read_some(unit_type& u, char* p, std::size_t n, std::int64_t at) {
    if (await_cut(u) != iostat_ok) return -1;
    for (;;) {
        ssize_t r = u.seekable() ? ::pread(u.fd, p, n, static_cast<off_t>(at)) : ::read(u.fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        return r;
    }
}

// Reads exactly n bytes at `at`: 0, iostat_end when the file ends first, or
// iostat_read_failed.
int read_exact(unit_type& u, char* p, std::size_t n, std::int64_t at) {
    while (n > 0) {
        ssize_t r = read_some(u, p, n, at);
        if (r < 0) return iostat_read_failed;
        if (r == 0) return iostat_end;
        p += r;
        n -= static_cast<std::size_t>(r);
        at += r;
    }
    return iostat_ok;
}

void ensure_buffer(unit_type& u) {
    if (u.buf.size() < buffer_size) u.buf.resize(buffer_size);
}

// The cut of the file that a sequential write asked for (begin_write), at
// `end`: the end of what it has written so far.
[[gnu::noinline, gnu::cold]] int make_pending_cut(unit_type& u, std::int64_t end) {
    u.cut_pending = false;
    if (const int cut = await_cut(u); cut != iostat_ok) return cut;
    if (end < u.file_size) {
        if (::ftruncate(u.fd, static_cast<off_t>(end)) != 0) return iostat_write_failed;
        u.file_size = end;
    }
    return iostat_ok;
}

// Writes the pending output, then makes the pending cut (after a failed
// write, where that write began); the unit stays in writing mode at the
// same position.
int flush_pending(unit_type& u) {
    // (a flush shows the file as the unit has written it: without its
    // earlier text, also where nothing is pending)
    if (const int cut = await_cut(u); cut != iostat_ok) return cut;
    if (u.mode != io_mode::writing) return iostat_ok;
    int st = iostat_ok;
    std::int64_t end = u.base;
    if (u.len > 0) {
        st = write_all(u, u.buf.data(), u.len, u.base);
        u.base += static_cast<std::int64_t>(u.len);
        u.len = 0;
        if (st == iostat_ok) end = u.base;
    }
    if (u.cut_pending) {
        const int cut = make_pending_cut(u, end);
        if (st == iostat_ok) st = cut;
    }
    return st;
}

// Back to idle at the current position, writing what is pending.  A record
// left open by a non-advancing write is ended first when end_record is set.
int settle(unit_type& u, bool end_record) {
    int st = iostat_ok;
    if (u.mode == io_mode::writing) {
        if (end_record && u.open_record && u.formatted) {
            if (u.len == u.buf.size()) st = flush_pending(u);
            u.buf[u.len++] = '\n';
            u.open_record = false;
        }
        int s2 = flush_pending(u);
        if (st == iostat_ok) st = s2;
    }
    u.base = u.position();
    u.mode = io_mode::idle;
    u.len = u.cur = 0;
    return st;
}

// The console output: flushed before the console is read and before the error
// stream is written, so that prompts and messages come out in order.
void flush_console_output() {
    unit_type* out = find_unit(6);
    if (out && out->mode == io_mode::writing) flush_pending(*out);
}

// Enter writing mode.  On a file a sequential write ends it: the file is cut
// at the current position.  A file that the unit itself has written since
// it was opened, written anew (a snapshot rewritten from its start at every
// sweep of a search), is cut instead at the end of what the new write puts
// there, once that is written (at the next flush of the unit, or when it
// leaves writing): it keeps its blocks rather than giving them back and
// taking new ones, which costs the system more than the write.  A file
// first written by the unit is cut at once, so that a run ended before its
// first flush leaves no text of an earlier run.  An unterminated last line
// is ended first.
int begin_write(unit_type& u) {
    if (u.mode == io_mode::writing) return iostat_ok;
    if (!u.can_write) return iostat_wrong_action;
    int st = settle(u, false);
    if (st != iostat_ok) return st;
    ensure_buffer(u);
    std::int64_t pos = u.base;
    if (u.seekable()) {
        if (pos < u.file_size && u.written) {
            u.cut_pending = true;
        } else if (pos < u.file_size) {
            if (const int cut = await_cut(u); cut != iostat_ok) return cut;
            if (::ftruncate(u.fd, static_cast<off_t>(pos)) != 0) return iostat_write_failed;
            u.file_size = pos;
        }
        u.written = true;
        u.mode = io_mode::writing;
        if (u.formatted && !u.stream && pos > 0 && u.can_pread) {
            char last = '\n';
            if (read_exact(u, &last, 1, pos - 1) == iostat_ok && last != '\n') u.buf[u.len++] = '\n';
        }
    } else {
        u.mode = io_mode::writing;
    }
    u.at_end = false;
    return iostat_ok;
}

int begin_read(unit_type& u) {
    if (u.mode == io_mode::reading) return iostat_ok;
    if (!u.can_read) return iostat_wrong_action;
    int st = settle(u, true);
    if (st != iostat_ok) return st;
    ensure_buffer(u);
    u.mode = io_mode::reading;
    return iostat_ok;
}

// Refill the read buffer after its end; the number of new bytes (0 at the
// end of the file) or -1.
ssize_t refill(unit_type& u) {
    u.base += static_cast<std::int64_t>(u.len);
    u.len = u.cur = 0;
    ssize_t r = read_some(u, u.buf.data(), std::min(u.buf.size(), read_size), u.base);
    if (r > 0) u.len = static_cast<std::size_t>(r);
    return r;
}

int append_bytes(unit_type& u, const char* p, std::size_t n) {
    if (n == 0) return iostat_ok;  // p may be null then
    if (n >= u.buf.size()) {
        int st = flush_pending(u);
        if (st != iostat_ok) return st;
        st = write_all(u, p, n, u.base);
        u.base += static_cast<std::int64_t>(n);
        return st;
    }
    if (u.len + n > u.buf.size()) {
        int st = flush_pending(u);
        if (st != iostat_ok) return st;
    }
    std::memcpy(u.buf.data() + u.len, p, n);
    u.len += n;
    return iostat_ok;
}

// After a record is complete: the console error stream is unbuffered and
// the console on a terminal is flushed line by line.
int after_record(unit_type& u) {
    if (u.line_buffered) return flush_pending(u);
    return iostat_ok;
}

// The records that the calling thread's record_capture keeps (nullptr: none).
thread_local std::vector<captured_record>* capturing = nullptr;

int text_write(int unit, std::string_view text, bool advance) {
    if (unit == capture_unit && capturing != nullptr) {
        capturing->push_back({std::string(text), advance});
        return iostat_ok;
    }
    unit_type* u = nullptr;
    int st = lookup(unit, u);
    if (st != iostat_ok) return st;
    if (!u->formatted || u->stream) return iostat_wrong_form;
    if (!u->can_write) return iostat_wrong_action;
    if (u->console == console_kind::error) flush_console_output();
    st = begin_write(*u);
    if (st != iostat_ok) return st;
    st = append_bytes(*u, text.data(), text.size());
    if (st != iostat_ok) return st;
    if (advance) {
        const char lf = '\n';
        st = append_bytes(*u, &lf, 1);
        u->open_record = false;
        if (st == iostat_ok) st = after_record(*u);
    } else {
        u->open_record = true;
        if (u->console != console_kind::none) st = flush_pending(*u);  // a prompt shows at once
    }
    return st;
}

// Search backwards for '\n' in [from, to) of the file: its offset, or -1.
std::int64_t find_line_end_before(unit_type& u, std::int64_t from, std::int64_t to, int& st) {
    char chunk[scan_chunk];
    st = iostat_ok;
    while (to > from) {
        std::int64_t start = std::max(from, to - static_cast<std::int64_t>(scan_chunk));
        std::size_t n = static_cast<std::size_t>(to - start);
        if (read_exact(u, chunk, n, start) != iostat_ok) {
            st = iostat_read_failed;
            return -1;
        }
        for (std::size_t k = n; k > 0; --k)
            if (chunk[k - 1] == u.line_end) return start + static_cast<std::int64_t>(k - 1);
        to = start;
    }
    return -1;
}

int backspace_text(unit_type& u) {
    // Fast path: the previous record is still in the read buffer.
    if (u.mode == io_mode::reading && u.cur > 0) {
        std::size_t end = u.cur;
        if (u.buf[end - 1] == u.line_end) --end;
        for (std::size_t k = end; k > 0; --k)
            if (u.buf[k - 1] == u.line_end) {
                u.cur = k;
                return iostat_ok;
            }
        if (u.base == 0) {
            u.cur = 0;
            return iostat_ok;
        }
    }
    int st = settle(u, true);
    if (st != iostat_ok) return st;
    std::int64_t pos = u.base;
    if (pos == 0) return iostat_ok;
    if (!u.can_pread) return iostat_read_failed;
    char last = 0;
    if (read_exact(u, &last, 1, pos - 1) != iostat_ok) return iostat_read_failed;
    std::int64_t end = last == u.line_end ? pos - 1 : pos;
    std::int64_t lf = find_line_end_before(u, 0, end, st);
    if (st != iostat_ok) return st;
    u.base = lf + 1;
    return iostat_ok;
}

std::uint32_t load_u32(const unsigned char* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}
void store_u32(unsigned char* b, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[k] = static_cast<unsigned char>(v >> (8 * k));
}

int backspace_raw(unit_type& u) {
    int st = settle(u, false);
    if (st != iostat_ok) return st;
    std::int64_t pos = u.base;
    if (pos == 0) return iostat_ok;
    if (!u.can_pread) return iostat_read_failed;
    if (pos < 8) return iostat_bad_record;
    unsigned char m[4];
    if (read_exact(u, reinterpret_cast<char*>(m), 4, pos - 4) != iostat_ok) return iostat_read_failed;
    std::int32_t n = std::bit_cast<std::int32_t>(load_u32(m));
    if (n < 0 || static_cast<std::int64_t>(n) + 8 > pos) return iostat_bad_record;
    unsigned char m0[4];
    std::int64_t start = pos - 8 - n;
    if (read_exact(u, reinterpret_cast<char*>(m0), 4, start) != iostat_ok) return iostat_read_failed;
    if (load_u32(m0) != load_u32(m)) return iostat_bad_record;
    u.base = start;
    return iostat_ok;
}

// Copies n bytes of the unit's stream at its position into p, through the
// read buffer; iostat_end when fewer remain (those that remain are copied).
int stream_read(unit_type& u, char* p, std::size_t n) {
    while (n > 0) {
        if (u.cur == u.len) {
            ssize_t r = refill(u);
            if (r < 0) return iostat_read_failed;
            if (r == 0) return iostat_end;
        }
        std::size_t k = std::min(n, u.len - u.cur);
        std::memcpy(p, u.buf.data() + u.cur, k);
        u.cur += k;
        p += k;
        n -= k;
    }
    return iostat_ok;
}

int close_connection(int unit, bool remove_file) {
    unit_table& t = table();
    std::unique_ptr<unit_type>& slot = t.units[static_cast<std::size_t>(unit)];
    if (!slot) return iostat_ok;
    unit_type& u = *slot;
    int st = settle(u, true);
    if (u.console != console_kind::none) return st;
    if (const int cut = await_cut(u); cut != iostat_ok && st == iostat_ok) st = cut;
    if (::close(u.fd) != 0 && st == iostat_ok) {
        st = iostat_write_failed;
        note_write_failure(u);
    }
    if (remove_file && !u.scratch && !u.name.empty()) {
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(u.name), ec);
    }
    slot.reset();
    return st;
}

// Identity of an existing file, for the "already connected" test (which
// concerns regular files only: a device such as /dev/null may serve many units).
bool file_identity(std::string_view name, dev_t& dev, ino_t& ino) {
    std::string n(name);
#ifdef STATX_INO
    // The device and inode alone.  On systems whose files keep fine-grained
    // change times only once their times have been asked for (Linux from
    // 6.13 on ext4, xfs, btrfs and tmpfs), a stat, which asks for them, made
    // the next small write to the file about twice as long (measured on
    // ext4), and a search writes its viewer snapshot after such a look at
    // every sweep.  Where statx fails for another reason than a missing
    // file (a filter of the system calls may refuse it) or does not give
    // the inode, stat answers.
    struct statx sx {};
    if (::statx(AT_FDCWD, n.c_str(), 0, STATX_INO, &sx) == 0) {
        if ((sx.stx_mask & STATX_INO) != 0) {
            dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
            ino = static_cast<ino_t>(sx.stx_ino);
            return true;
        }
    } else if (errno == ENOENT || errno == ENOTDIR) {
        return false;
    }
#endif
    struct stat sb {};
    if (::stat(n.c_str(), &sb) != 0) return false;
    dev = sb.st_dev;
    ino = sb.st_ino;
    return true;
}

int unit_of_identity(dev_t dev, ino_t ino) {
    unit_table& t = table();
    for (std::size_t k = 0; k < t.units.size(); ++k) {
        const unit_type* u = t.units[k].get();
        if (u && u->seekable() && u->dev == dev && u->ino == ino) return static_cast<int>(k);
    }
    return -1;
}

int open_scratch(unit_type& u) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = "/tmp";
    std::string templ = (dir / "krsl_scratch_XXXXXX").string();
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return iostat_open_failed;
    // Unlinked at once: the file lives as long as the descriptor, also when
    // the process is killed.
    ::unlink(name.data());
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    u.fd = fd;
    u.scratch = true;
    return iostat_ok;
}

} // namespace

// ---- messages -----------------------------------------------------------------------

write_failure_type first_write_failure() { return first_failure; }
void clear_write_failure() { first_failure = write_failure_type{}; }
long refused_write_count() { return refused_writes; }

std::string iostat_message(int iostat) {
    switch (iostat) {
    case iostat_ok: return "no error";
    case iostat_end: return "end of file";
    case iostat_eor: return "end of record";
    case iostat_not_connected: return "no file is connected to the unit";
    case iostat_open_failed: return "the file cannot be opened";
    case iostat_exists: return "the file already exists";
    case iostat_missing: return "the file does not exist";
    case iostat_bad_specifier: return "invalid specifier in an open, close or positioning of a unit";
    case iostat_bad_unit: return "invalid unit number";
    case iostat_write_failed: return "write error";
    case iostat_read_failed: return "read error";
    case iostat_wrong_form: return "the operation does not match the form or access of the unit";
    case iostat_bad_value: return "bad value in a field";
    case iostat_bad_format: return "malformed format";
    case iostat_format_mismatch: return "edit descriptor does not match the type of the item";
    case iostat_record_too_long: return "record too long";
    case iostat_bad_record: return "broken or short raw record";
    case iostat_already_open: return "the file is already connected to another unit";
    case iostat_wrong_action: return "the operation is not allowed by the action of the unit";
    case iostat_not_regular: return "the file is not a regular file (a device or a socket) and cannot be read";
    case iostat_is_folder: return "the name is that of a folder: a file of that name cannot be written in its place";
    default: return iostat < 0 ? "end condition" : "input/output error";
    }
}

// ---- connection ---------------------------------------------------------------------

namespace {
// The threads of the cuts under way, joined (their errors are reported at
// the next use of each unit).
void join_cutters() {
    for (const std::unique_ptr<unit_type>& u : table().units)
        if (u && u->cutter.joinable()) u->cutter.join();
}

// The cut of the earlier text of a file opened to be replaced.  A regular
// file that holds a text is cut on a thread of its own while the run goes
// on: on a file system that gives the freed blocks back to the disk at
// once (ext4 mounted with online discard) the cut waits for the disk,
// 0.3 to 0.6 ms a file, as long as the program's own work between its
// start and its first job.  The unit takes the file as empty from then on,
// and every use of its descriptor waits for the cut first (await_cut), so
// that no write reaches the file before it and no read sees the earlier
// text.  Where no thread can be made the cut is made at once.
void start_cut(unit_type& u, const struct stat& sb) {
    if (!S_ISREG(sb.st_mode) || sb.st_size == 0) {
        // (a device or a pipe is not cut, as an opening that cuts leaves it)
        return;
    }
    u.file_size = 0;
    u.cut_open = true;
    const int fd = u.fd;
    int* const error = &u.cut_error;
    auto cut = [fd, error, delay = detail::replace_cut_delay_ms] {
        if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        int r;
        do r = ::ftruncate(fd, 0);
        while (r != 0 && errno == EINTR);
        *error = r == 0 ? 0 : (errno != 0 ? errno : EIO);
    };
    // (a process forked while a cut is under way, as a test's death test
    // is, would hold a thread object without its thread: the cuts are
    // waited for before any fork)
    static const bool joined_at_fork = ::pthread_atfork(join_cutters, nullptr, nullptr) == 0;
    if (!joined_at_fork) {
        cut();
        return;
    }
    try {
        u.cutter = std::thread(cut);
    } catch (...) {
        cut();
    }
}
} // namespace

int open_unit(int unit, std::string_view file, std::string_view status, std::string_view position,
              std::string_view form, std::string_view action, std::string_view access) {
    if (unit < 0 || unit > max_unit || is_console_unit(unit)) return iostat_bad_unit;
    make_console_units();

    enum { st_old, st_new, st_replace, st_unknown, st_scratch } stat_kind;
    if (spec_is(status, "old")) stat_kind = st_old;
    else if (spec_is(status, "new")) stat_kind = st_new;
    else if (spec_is(status, "replace")) stat_kind = st_replace;
    else if (spec_is(status, "unknown")) stat_kind = st_unknown;
    else if (spec_is(status, "scratch")) stat_kind = st_scratch;
    else return iostat_bad_specifier;

    bool append;
    if (spec_is(position, "append")) append = true;
    else if (spec_is(position, "rewind") || spec_is(position, "asis")) append = false;
    else return iostat_bad_specifier;

    bool formatted;
    if (spec_is(form, "formatted")) formatted = true;
    else if (spec_is(form, "unformatted")) formatted = false;
    else return iostat_bad_specifier;

    bool can_read, can_write;
    if (spec_is(action, "read")) can_read = true, can_write = false;
    else if (spec_is(action, "write")) can_read = false, can_write = true;
    else if (spec_is(action, "readwrite")) can_read = can_write = true;
    else return iostat_bad_specifier;

    bool stream;
    if (spec_is(access, "sequential")) stream = false;
    else if (spec_is(access, "stream")) stream = true;
    else return iostat_bad_specifier;
    if (stream && formatted) return iostat_bad_specifier;

    std::string_view name = trim_view(file);
    if (stat_kind == st_scratch && len_trim(name) != 0) return iostat_bad_specifier;
    if (stat_kind != st_scratch && len_trim(name) == 0) return iostat_open_failed;

    // A unit that is connected is closed first (after the checks above, so
    // that a faulty call leaves the connection as it was).
    close_connection(unit, false);

    auto u = std::make_unique<unit_type>();
    u->formatted = formatted;
    u->stream = stream;
    u->can_read = can_read;
    u->can_write = can_write;

    if (stat_kind == st_scratch) {
        int st = open_scratch(*u);
        if (st != iostat_ok) return st;
    } else {
        u->name = std::string(name);
        dev_t dev = 0;
        ino_t ino = 0;
        bool exists = file_identity(name, dev, ino);
        if (exists && unit_of_identity(dev, ino) >= 0) return iostat_already_open;
        if (stat_kind == st_old && !exists) return iostat_missing;
        if (stat_kind == st_new && exists) return iostat_exists;
        if (stat_kind == st_unknown && !exists && !can_write) return iostat_missing;

        int flags = O_CLOEXEC;
        if (stat_kind == st_new) flags |= O_CREAT | O_EXCL;
        else if (stat_kind == st_replace) flags |= O_CREAT; // (cut below)
        else if (stat_kind == st_unknown) flags |= O_CREAT;
        int fd = -1;
        if (can_write) {
            // Read access too where allowed: backspace and the line-end test need it.
            fd = ::open(u->name.c_str(), flags | O_RDWR, 0666);
            if (fd < 0 && !can_read && (errno == EACCES || errno == EPERM)) {
                fd = ::open(u->name.c_str(), flags | O_WRONLY, 0666);
                u->can_pread = false;
            }
        } else {
            fd = ::open(u->name.c_str(), flags | O_RDONLY, 0666);
        }
        if (fd < 0) {
            if (errno == EEXIST) return iostat_exists;
            if (errno == EISDIR && !can_read) return iostat_is_folder;
            if (errno == ENOENT && stat_kind == st_old) return iostat_missing;
            return iostat_open_failed;
        }
        u->fd = fd;
    }

    struct stat sb {};
    if (::fstat(u->fd, &sb) != 0 || S_ISDIR(sb.st_mode)) {
        ::close(u->fd);
        return iostat_open_failed;
    }
    // An existing file opened to be read is a regular file or a pipe.
    const bool read_existing = can_read && (stat_kind == st_old || stat_kind == st_unknown);
    if (read_existing && !S_ISREG(sb.st_mode) && !S_ISFIFO(sb.st_mode)) {
        ::close(u->fd);
        return iostat_not_regular;
    }
    u->dev = sb.st_dev;
    u->ino = sb.st_ino;
    u->regular = S_ISREG(sb.st_mode);
    if (!u->regular) u->can_pread = false;
    u->file_size = static_cast<std::int64_t>(sb.st_size);
    if (stat_kind == st_replace) start_cut(*u, sb);
    u->base = append ? u->file_size : 0;
    if (can_write && stat_kind != st_scratch) {
        const std::string given(name);
        if (std::find(opened_for_writing.begin(), opened_for_writing.end(), given) == opened_for_writing.end())
            opened_for_writing.push_back(given);
    }
    table().units[static_cast<std::size_t>(unit)] = std::move(u);
    return iostat_ok;
}

std::vector<std::string> files_opened_for_writing() { return opened_for_writing; }

int open_new_beside(int unit, std::string_view target, std::string_view suffix, std::string& name) {
    constexpr int max_names = 100;
    const std::string start = std::string(trim_view(target)) + std::string(suffix);
    int st = iostat_exists;
    for (int k = 0; k < max_names && (st == iostat_exists || st == iostat_already_open); ++k) {
        name = k == 0 ? start : start + std::to_string(k);
        st = open_unit(unit, name, "new", "rewind", "formatted", "write");
    }
    return st;
}

int close_unit(int unit, std::string_view status) {
    if (unit < 0 || unit > max_unit) return iostat_bad_unit;
    bool remove;
    if (spec_is(status, "keep")) remove = false;
    else if (spec_is(status, "delete")) remove = true;
    else return iostat_bad_specifier;
    make_console_units();
    return close_connection(unit, remove);
}

int rewind_unit(int unit) {
    unit_type* u = nullptr;
    int st = lookup(unit, u);
    if (st != iostat_ok) return st;
    if (!u->seekable()) return iostat_bad_unit;
    st = settle(*u, true);
    u->base = 0;
    u->at_end = false;
    return st;
}

int backspace_unit(int unit) {
    unit_type* u = nullptr;
    int st = lookup(unit, u);
    if (st != iostat_ok) return st;
    if (!u->seekable()) return iostat_bad_unit;
    if (u->stream) return iostat_wrong_form;
    if (u->at_end) {
        // After the end of the file: back to just before it, so that the
        // last record is one more backspace away.
        u->at_end = false;
        return iostat_ok;
    }
    return u->formatted ? backspace_text(*u) : backspace_raw(*u);
}

int flush_unit(int unit) {
    unit_type* u = nullptr;
    int st = lookup(unit, u);
    if (st != iostat_ok) return st;
    return flush_pending(*u);
}

void close_all_units() {
    unit_table& t = table();
    for (std::size_t k = 0; k < t.units.size(); ++k) {
        unit_type* u = t.units[k].get();
        if (!u) continue;
        if (u->console == console_kind::none) close_connection(static_cast<int>(k), false);
    }
    for (int k : {6, 0})
        if (unit_type* u = t.units[static_cast<std::size_t>(k)].get()) settle(*u, true);
}

void flush_all_units() {
    for (const auto& slot : table().units)
        if (slot) flush_pending(*slot);
}

// ---- inquiries ------------------------------------------------------------------------

bool unit_opened(int unit) { return find_unit(unit) != nullptr; }

std::string unit_name(int unit) {
    const unit_type* u = find_unit(unit);
    return u ? u->name : std::string();
}

int unit_of_file(std::string_view file) {
    std::string_view name = trim_view(file);
    if (len_trim(name) == 0) return -1;
    make_console_units();
    dev_t dev = 0;
    ino_t ino = 0;
    if (!file_identity(name, dev, ino)) return -1;
    return unit_of_identity(dev, ino);
}

bool file_exists(std::string_view file) {
    std::string_view name = trim_view(file);
    if (len_trim(name) == 0) return false;
    struct stat sb {};
    return ::stat(std::string(name).c_str(), &sb) == 0;
}

int find_free_unit(int from, int to) {
    from = std::max(from, 0);
    to = std::min(to, max_unit);
    for (int k = from; k <= to; ++k)
        if (!unit_opened(k)) return k;
    return -1;
}

// ---- text records ------------------------------------------------------------------

namespace {

// Appends n bytes to a line that may hold at most limit bytes (the caller
// checked the room); its storage grows by doubling but never past the
// limit, so that the longest line costs no more than the limit.
void append_within(std::string& line, const char* p, std::size_t n, std::size_t limit) {
    const std::size_t need = line.size() + n;
    if (need > line.capacity()) {
        std::size_t cap = std::min(std::max(need, 2 * line.capacity()), limit);
        // a new string of that exact capacity (growing a string in place
        // may double it past the limit)
        std::string grown;
        grown.reserve(cap);
        grown.assign(line);
        line.swap(grown);
    }
    line.append(p, n);
}

// Passes over the rest of the current line (through its line end) without
// holding it; iostat_read_failed when the system refuses a read.
int skip_rest_of_line(unit_type& u) {
    for (;;) {
        if (u.cur == u.len) {
            ssize_t r = refill(u);
            if (r < 0) return iostat_read_failed;
            if (r == 0) return iostat_ok;
        }
        const char* q = u.buf.data() + u.cur;
        const void* nl = std::memchr(q, u.line_end, u.len - u.cur);
        if (nl) {
            u.cur += static_cast<std::size_t>(static_cast<const char*>(nl) - q) + 1;
            return iostat_ok;
        }
        u.cur = u.len;
    }
}

// At the start of a file's first record: the line end of the file.  A file
// whose first bytes read (a buffer, 64 KiB) hold a carriage return before
// their last byte and no line feed ends its lines in carriage returns
// alone; any other file ends them in line feeds (a carriage return before
// a line feed, a Windows line end, is dropped with it).
int decide_line_end(unit_type& u) {
    u.line_end = '\n';
    if (u.cur == u.len && refill(u) < 0) return iostat_read_failed;
    const char* p = u.buf.data() + u.cur;
    const std::size_t n = u.len - u.cur;
    if (n > 1 && std::memchr(p, '\n', n) == nullptr && std::memchr(p, '\r', n - 1) != nullptr) u.line_end = '\r';
    return iostat_ok;
}

// The byte-order mark that a UTF-8 text may begin with (written by editors
// on Windows): no character of the text.
constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";

} // namespace

int read_line(int unit, std::string& line) {
    line.clear();
    unit_type* u = nullptr;
    int st = lookup(unit, u);
    if (st != iostat_ok) return st;
    if (!u->formatted || u->stream) return iostat_wrong_form;
    if (!u->can_read) return iostat_wrong_action;
    if (u->console == console_kind::input) flush_console_output();
    st = begin_read(*u);
    if (st != iostat_ok) return st;
    const bool first_record = u->seekable() && u->position() == 0;
    if (first_record && (st = decide_line_end(*u)) != iostat_ok) return st;
    const std::size_t limit = max_line_length;
    bool got = false;
    for (;;) {
        if (u->cur == u->len) {
            ssize_t r = refill(*u);
            if (r < 0) return iostat_read_failed;
            if (r == 0) {
                if (!got) {
                    u->at_end = true;
                    return iostat_end;
                }
                break;  // a last line without line end
            }
        }
        const char* p = u->buf.data() + u->cur;
        const std::size_t avail = u->len - u->cur;
        const void* hit = std::memchr(p, u->line_end, avail);
        const std::size_t n = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - p) : avail;
        if (n > limit - line.size()) {
            // A record no text file of the system has (a broken or hostile
            // file): its rest is passed over unread, the next read takes
            // the next line.
            line.clear();
            u->cur += hit ? n + 1 : n;
            if (!hit && (st = skip_rest_of_line(*u)) != iostat_ok) return st;
            return iostat_record_too_long;
        }
        append_within(line, p, n, limit);
        got = true;
        if (hit) {
            u->cur += n + 1;
            break;
        }
        u->cur += n;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first_record && line.starts_with(utf8_byte_order_mark)) line.erase(0, utf8_byte_order_mark.size());
    return iostat_ok;
}

namespace {
// The unit of a positional text read: a regular formatted file open for
// reading, not writing.
int positional_unit(int unit, unit_type*& u) {
    int st = lookup(unit, u);
    if (st != iostat_ok) return st;
    if (!u->formatted || u->stream) return iostat_wrong_form;
    if (!u->can_read) return iostat_wrong_action;
    if (!u->seekable() || !u->can_pread || u->line_end != '\n') return iostat_bad_unit;
    if (u->mode == io_mode::writing) return iostat_wrong_action;
    return iostat_ok;
}
} // namespace

int text_extent(int unit, std::int64_t& position, std::int64_t& size) {
    unit_type* u = nullptr;
    const int st = positional_unit(unit, u);
    if (st != iostat_ok) return st;
    if (await_cut(*u) != iostat_ok) return iostat_read_failed;
    struct stat sb {};
    if (::fstat(u->fd, &sb) != 0) return iostat_read_failed;
    u->file_size = std::max(u->file_size, static_cast<std::int64_t>(sb.st_size));
    position = u->position();
    size = static_cast<std::int64_t>(sb.st_size);
    return iostat_ok;
}

int read_at(int unit, std::int64_t offset, std::span<char> bytes, std::size_t& got) {
    got = 0;
    unit_type* u = nullptr;
    const int st = positional_unit(unit, u);
    if (st != iostat_ok) return st;
    if (offset < 0) return iostat_read_failed;
    while (got < bytes.size()) {
        const ssize_t r = read_some(*u, bytes.data() + got, bytes.size() - got, offset + static_cast<std::int64_t>(got));
        if (r < 0) return iostat_read_failed;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return iostat_ok;
}

int move_to_offset(int unit, std::int64_t offset) {
    unit_type* u = nullptr;
    int st = positional_unit(unit, u);
    if (st != iostat_ok) return st;
    if (offset < 0) return iostat_read_failed;
    u->at_end = false;
    // Within the bytes buffered, the buffer stays.
    if (u->mode == io_mode::reading && offset >= u->base && offset <= u->base + static_cast<std::int64_t>(u->len)) {
        u->cur = static_cast<std::size_t>(offset - u->base);
        return iostat_ok;
    }
    st = settle(*u, true);
    u->base = offset;
    return st;
}

int write_line(int unit, std::string_view record) { return text_write(unit, record, true); }

record_capture::record_capture(std::vector<captured_record>& records) : outer_(capturing) { capturing = &records; }

record_capture::~record_capture() { capturing = outer_; }

int write_captured(int unit, const std::vector<captured_record>& records) {
    for (const captured_record& r : records)
        if (const int st = text_write(unit, r.text, r.advance); st != iostat_ok) return st;
    return iostat_ok;
}

int write_no_advance(int unit, std::string_view text) { return text_write(unit, text, false); }

// ---- raw records -------------------------------------------------------------------

int write_raw_record(int unit, std::span<const std::byte> payload) {
    unit_type* u = nullptr;
    int st = lookup(unit, u);
    if (st != iostat_ok) return st;
    if (u->formatted || u->stream) return iostat_wrong_form;
    if (!u->can_write) return iostat_wrong_action;
    if (payload.size() > static_cast<std::size_t>(INT32_MAX)) return iostat_record_too_long;
    st = begin_write(*u);
    if (st != iostat_ok) return st;
    unsigned char marker[4];
    store_u32(marker, static_cast<std::uint32_t>(payload.size()));
    st = append_bytes(*u, reinterpret_cast<const char*>(marker), 4);
    if (st == iostat_ok) st = append_bytes(*u, reinterpret_cast<const char*>(payload.data()), payload.size());
    if (st == iostat_ok) st = append_bytes(*u, reinterpret_cast<const char*>(marker), 4);
    return st;
}

int read_raw_record(int unit, std::string& payload) {
    payload.clear();
    unit_type* u = nullptr;
    int st = lookup(unit, u);
    if (st != iostat_ok) return st;
    if (u->formatted || u->stream) return iostat_wrong_form;
    if (!u->can_read) return iostat_wrong_action;
    st = begin_read(*u);
    if (st != iostat_ok) return st;
    std::int64_t start = u->position();
    unsigned char m[4];
    st = stream_read(*u, reinterpret_cast<char*>(m), 4);
    if (st == iostat_end) {
        if (u->position() == start) {
            u->at_end = true;
            return iostat_end;
        }
        return iostat_bad_record;
    }
    if (st != iostat_ok) return st;
    std::int32_t n = std::bit_cast<std::int32_t>(load_u32(m));
    // A negative length marks a record split in parts (records of 2 GiB and
    // more), which this layer does not write; a length beyond the end of the
    // file is a broken record, not an allocation to attempt.
    if (n < 0) return iostat_bad_record;
    std::int64_t need = start + 8 + static_cast<std::int64_t>(n);
    if (u->seekable() && need > u->file_size) {
        // The file may have grown since it was opened: ask before refusing.
        struct stat sb {};
        if (await_cut(*u) == iostat_ok && ::fstat(u->fd, &sb) == 0)
            u->file_size = std::max(u->file_size, static_cast<std::int64_t>(sb.st_size));
        if (need > u->file_size) return iostat_bad_record;
    }
    payload.resize(static_cast<std::size_t>(n));
    st = stream_read(*u, payload.data(), payload.size());
    if (st == iostat_ok) {
        unsigned char m2[4];
        st = stream_read(*u, reinterpret_cast<char*>(m2), 4);
        if (st == iostat_ok && load_u32(m2) != load_u32(m)) st = iostat_bad_record;
    }
    if (st == iostat_end) st = iostat_bad_record;
    return st;
}

int write_stream(int unit, std::span<const std::byte> bytes) {
    unit_type* u = nullptr;
    int st = lookup(unit, u);
    if (st != iostat_ok) return st;
    if (!u->stream) return iostat_wrong_form;
    if (!u->can_write) return iostat_wrong_action;
    st = begin_write(*u);
    if (st != iostat_ok) return st;
    return append_bytes(*u, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

int read_stream(int unit, std::span<std::byte> bytes) {
    unit_type* u = nullptr;
    int st = lookup(unit, u);
    if (st != iostat_ok) return st;
    if (!u->stream) return iostat_wrong_form;
    if (!u->can_read) return iostat_wrong_action;
    st = begin_read(*u);
    if (st != iostat_ok) return st;
    st = stream_read(*u, reinterpret_cast<char*>(bytes.data()), bytes.size());
    if (st == iostat_end) u->at_end = true;
    return st;
}

// ---- raw record values ---------------------------------------------------------------
// The bytes are formed from the values by shifts, so the order is little-endian
// whatever the byte order of the host.

void raw_record_writer::put_i32(std::int32_t v) {
    unsigned char b[4];
    store_u32(b, std::bit_cast<std::uint32_t>(v));
    buf_.append(reinterpret_cast<const char*>(b), 4);
}
void raw_record_writer::put_logical(bool v) { put_i32(v ? -1 : 0); }
void raw_record_writer::put_f32(float v) { put_i32(std::bit_cast<std::int32_t>(v)); }
void raw_record_writer::put_f64(double v) {
    std::uint64_t x = std::bit_cast<std::uint64_t>(v);
    put_i32(std::bit_cast<std::int32_t>(static_cast<std::uint32_t>(x)));
    put_i32(std::bit_cast<std::int32_t>(static_cast<std::uint32_t>(x >> 32)));
}
void raw_record_writer::put_text(std::string_view s, std::size_t len) {
    std::size_t m = std::min(len, s.size());
    buf_.append(s.substr(0, m));
    buf_.append(len - m, ' ');
}
std::span<const std::byte> raw_record_writer::bytes() const {
    return std::span<const std::byte>(reinterpret_cast<const std::byte*>(buf_.data()), buf_.size());
}

std::int32_t raw_record_reader::get_i32() {
    if (failed_ || remaining() < 4) {
        failed_ = true;
        return 0;
    }
    std::uint32_t v = load_u32(reinterpret_cast<const unsigned char*>(p_.data() + pos_));
    pos_ += 4;
    return std::bit_cast<std::int32_t>(v);
}
bool raw_record_reader::get_logical() { return (get_i32() & 1) != 0; }
float raw_record_reader::get_f32() { return std::bit_cast<float>(get_i32()); }
double raw_record_reader::get_f64() {
    if (failed_ || remaining() < 8) {
        failed_ = true;
        return 0.0;
    }
    std::uint64_t lo = std::bit_cast<std::uint32_t>(get_i32());
    std::uint64_t hi = std::bit_cast<std::uint32_t>(get_i32());
    return std::bit_cast<double>(lo | hi << 32);
}
std::string raw_record_reader::get_text(std::size_t len) {
    if (failed_ || remaining() < len) {
        failed_ = true;
        return std::string(len, ' ');
    }
    std::string s(p_.substr(pos_, len));
    pos_ += len;
    return s;
}

namespace {
// Writes whatever is still buffered when the process ends normally, also
// when the program never registered close_all_units.
struct final_flush {
    ~final_flush() { close_all_units(); }
} final_flush_at_exit;

// The console line that the end of the program writes for the first write
// that the system refused (none: empty).
std::string write_failure_line() {
    const write_failure_type w = first_write_failure();
    if (!w.failed) return std::string();
    return " => Error writing the file " + w.file +
           ": the system refused the write (a full disk?); the file is incomplete";
}

void flush_unit_of_file(std::string_view name) {
    if (const int unit = unit_of_file(name); unit >= 0) flush_unit(unit);
}

void console_line(std::string_view text) { write_line(6, text); }

// The platform layer below ends the program and copies and replaces files;
// it flushes and closes the units through the services handed to it here, as
// the program is initialised (its table is constant-initialised, so the order
// of initialisation does not matter).
bool give_unit_services() {
    krsl_platform::set_unit_services({
        .flush_all = flush_all_units,
        .close_all = close_all_units,
        .flush_file = flush_unit_of_file,
        .write_failure_line = write_failure_line,
        .clear_write_failure = clear_write_failure,
        .refused_write_count = refused_write_count,
        .console_line = console_line,
    });
    return true;
}
} // namespace

// Every program linked with the library names this object
// (library/CMakeLists.txt), so that this file, and with it the hand-over, is
// in every program: also in one that calls no unit operation itself but ends
// through krsl_platform::fatal_stop, whose message is a record of the console.
extern "C" {
extern const bool krsl_unit_services_given;
const bool krsl_unit_services_given = give_unit_services();
}

} // namespace krsl_text_records
