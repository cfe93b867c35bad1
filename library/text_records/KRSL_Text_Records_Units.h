// Logical units: files connected to unit numbers, read and written record by
// record.  Units 5 and 6 are the console (standard input and output), unit 0
// is standard error.  Every operation returns an I/O status: 0 success,
// iostat_end at the end of a file, a positive code for an error (see
// iostat_message).
//
// Files are buffered (a quarter of a megabyte per unit, a read filling 64 KB
// of it at a time); console output is written at the end of every record
// and of every non-advancing write, and is flushed before the console is
// read.  Rewind and backspace need a regular file: on the console, a pipe
// or a device they are iostat_bad_unit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>
#include <string_view>

namespace krsl_text_records {

inline constexpr int iostat_ok = 0;
inline constexpr int iostat_end = -1;  // end of file
inline constexpr int iostat_eor = -2;  // end of record (reading past a record)

// Positive error codes.
inline constexpr int iostat_not_connected = 1;   // no file connected to the unit
inline constexpr int iostat_open_failed = 2;     // the file cannot be opened
inline constexpr int iostat_exists = 3;          // status "new" and the file exists
inline constexpr int iostat_missing = 4;         // status "old" and the file does not exist
inline constexpr int iostat_bad_specifier = 5;   // unknown status, position, form or action
inline constexpr int iostat_bad_unit = 6;        // unit number out of range or reserved
inline constexpr int iostat_write_failed = 7;    // the system refused a write
inline constexpr int iostat_read_failed = 8;     // the system refused a read
inline constexpr int iostat_wrong_form = 9;      // formatted operation on a raw unit or the reverse
inline constexpr int iostat_bad_value = 10;      // a field does not read as the expected type
inline constexpr int iostat_bad_format = 11;     // the format string is malformed
inline constexpr int iostat_format_mismatch = 12; // item of a type the edit descriptor cannot take
inline constexpr int iostat_record_too_long = 13; // internal record shorter than the output
inline constexpr int iostat_bad_record = 14;     // raw record framing broken or shorter than asked
inline constexpr int iostat_already_open = 15;   // the file is connected to another unit
inline constexpr int iostat_wrong_action = 16;   // reading a unit opened for writing only, or the reverse
inline constexpr int iostat_not_regular = 17;    // an existing file to be read is a device or a socket
inline constexpr int iostat_is_folder = 18;      // a file to be written only is a folder

// A short description of a status, for messages.
std::string iostat_message(int iostat);

// The first write to a file (not the console) that the system refused since
// the program began: a full disk or a failing device leaves a file
// incomplete whoever wrote it, so the end of the program reads this once
// (krsl_platform::exit_program) instead of trusting every caller.
struct write_failure_type {
    bool failed = false;
    std::string file;
};
write_failure_type first_write_failure();
// Forgets the first refused write, so that the next one is reported in its
// turn (a program that runs several problems in one process reports each
// problem's own); refused_write_count still counts it.
void clear_write_failure();
// The writes to files (not the console) that the system refused since the
// program began; never cleared.  A writer that must know whether its own
// file was refused compares the count before and after it.
long refused_write_count();

inline constexpr int max_unit = 9999;
// The longest line read_line takes (by default that of the GNU Fortran
// runtime's default record length); a longer one is passed over unread as
// iostat_record_too_long, and reading it holds no more than this many
// characters.  A program that reads short records lowers it before it reads.
inline std::size_t max_line_length = std::size_t(1) << 30;

// open: status "old", "new", "replace", "unknown" or "scratch"; position
// "rewind", "append" or "asis" (same as rewind for a new connection); form
// "formatted" (text records) or "unformatted" (raw records); action "read",
// "write" or "readwrite"; access "sequential" (records) or "stream" (bytes
// without record framing, unformatted only).  Case and surrounding blanks of
// the specifiers are ignored, and so are trailing blanks of the file name (a
// fixed-length text may be passed as it is).  Opening a unit that is connected
// closes it first; a file already connected to another unit is
// iostat_already_open.  A scratch file takes no name (iostat_bad_specifier
// otherwise), has none while open and is gone when closed.  Status "unknown"
// with action "read" does not create a missing file (iostat_missing).
// A file that exists and is opened to be read (status "old" or "unknown",
// action "read" or "readwrite") must be a regular file or a pipe: a device
// (/dev/zero, /dev/urandom, a terminal) or a socket is iostat_not_regular,
// for a reader would take its endless bytes for records.  Written only, a
// device serves (/dev/null as an output), and a folder is iostat_is_folder
// (an output whose name a folder holds: said so, not as a file that cannot
// be opened).
// Units 0, 5 and 6 are the console and cannot be opened on a file
// (iostat_bad_unit); closing them only flushes them.
//
// Sequential files behave as Fortran sequential files: writing after reading,
// rewinding or backspacing ends the file after the record written (the
// records that followed are cut off).  Reading the end of the file leaves the
// unit positioned after the last record, so a write there appends; a last
// line without its line end is ended before anything is appended to it.
int open_unit(int unit, std::string_view file, std::string_view status = "unknown",
              std::string_view position = "rewind", std::string_view form = "formatted",
              std::string_view action = "readwrite", std::string_view access = "sequential");
// Status "replace" of a regular file that holds a text cuts that text on a
// thread of its own while the program goes on (a cut can wait for the disk
// for half a millisecond); every use of the unit waits for the cut first,
// so that the unit finds the file empty, as a cut at the opening leaves it.
namespace detail {
// A pause before each such cut, for the tests (milliseconds; 0 in a run).
inline int replace_cut_delay_ms = 0;
} // namespace detail
// Opens the unit for writing on a file created new beside `target` (in its
// folder): the name target + suffix, or target + suffix + "1", "2", ... up
// to "99" while a file of that name is there (a file of the user, a
// symbolic link, even one to nothing, or a file left by a run that was
// killed), so that no file but the one created here is written; `name`
// receives the name of the file created (on a failure, the last one tried).  For a new version of a file,
// written beside it and put in its place (krsl_platform::replace_file).
int open_new_beside(int unit, std::string_view target, std::string_view suffix, std::string& name);
// close: status "keep" or "delete".  Closing an unconnected unit is no error.
int close_unit(int unit, std::string_view status = "keep");
int rewind_unit(int unit);
// Back to the start of the previous record (text or raw; after reads or
// writes).  At the start of the file it does nothing; after the end of the
// file was read, the first backspace goes back before the end and a second
// one to the last record.
int backspace_unit(int unit);
// Write any buffered output of the unit to its file.
int flush_unit(int unit);
// Close every connected unit (keeping files, deleting scratch files) and flush
// the console, ending a pending non-advancing record; called at exit.
// Buffered output is also written when the process ends normally without it.
void close_all_units();
// Write the buffered output of every connected unit to its file (a record
// left open by a non-advancing write stays open): afterwards
// first_write_failure knows of every write the program has made.
void flush_all_units();

// Inquiries.
bool unit_opened(int unit);
std::string unit_name(int unit);              // file name, blank for an unconnected unit
int unit_of_file(std::string_view file);      // unit connected to that file, or -1
bool file_exists(std::string_view file);      // a file (or folder) of that name exists
// The lowest unit from `from` to `to` with no file connected, or -1.
int find_free_unit(int from = 7, int to = 499);

// Text records.  read_line gives the next record without its line end; a
// carriage return just before the line end (a file written on Windows) or
// at the end of a last line without line end is dropped too.  A file whose
// lines end in a carriage return alone (an old Macintosh file: a carriage
// return before the last of the first 64 KiB and no line feed in them) is
// read by those line ends; in any other file a carriage return inside a
// line is a character of it.  A UTF-8 byte-order mark at the start of the
// file is no part of its first record.  At the end of
// the file it returns iostat_end and leaves line empty.  A last line without
// line end is a record.  line keeps its capacity: reading into the same string
// allocates only when a record is longer than any before.
int read_line(int unit, std::string& line);
// The records of a text file read by parts at explicit offsets, beside the
// unit (several threads reading parts of one file at once): text_extent
// gives the unit's position (the offset of the next byte read_line takes)
// and the size of the file now, for a regular formatted file open for
// reading whose unit is not writing (iostat_bad_unit for the console, a pipe
// or a device, or a file whose lines end in a carriage return alone, whose
// records only read_line splits; iostat_wrong_action while output is
// pending); read_at reads
// up to bytes.size() bytes at an offset into bytes without moving the unit
// (got: the bytes read, fewer only at the end of the file), and may run on
// several threads at once while no thread uses the unit otherwise;
// move_to_offset puts the unit at an offset of its file, the start of a
// record (0 or just after a line end), where reading the records before it
// with read_line would have left it.
int text_extent(int unit, std::int64_t& position, std::int64_t& size);
int read_at(int unit, std::int64_t offset, std::span<char> bytes, std::size_t& got);
int move_to_offset(int unit, std::int64_t offset);
// One record; the line end is added.
int write_line(int unit, std::string_view record);
// Text without a line end (a prompt); the next write_line continues the record.
// A rewind, backspace or close ends a record left open this way.
int write_no_advance(int unit, std::string_view text);

// Text records made now and written later: while a record_capture lives,
// the text records that its thread writes to capture_unit (write_line,
// write_no_advance, and the formatted writes that go through them) are kept
// in `records` rather than written, each with whether it ends its line;
// write_captured then writes them to a unit as those writes would have
// (the same bytes).  For a writer whose text must be that of one moment and
// whose file may be written a little later (a file that another program
// reads, rewritten while a search goes on).  capture_unit is no unit a file
// can be connected to.
inline constexpr int capture_unit = max_unit + 1;
struct captured_record {
    std::string text;
    bool advance = true;
};
class record_capture {
public:
    explicit record_capture(std::vector<captured_record>& records);
    ~record_capture();
    record_capture(const record_capture&) = delete;
    record_capture& operator=(const record_capture&) = delete;

private:
    std::vector<captured_record>* outer_;
};
// Writes the records to the unit in their order: the status of the first
// write that fails (the later ones not tried), or iostat_ok.
int write_captured(int unit, const std::vector<captured_record>& records);

// Raw records of an unformatted sequential file: each record is framed by its
// length in bytes as a little-endian 4-byte integer before and after the payload.
int write_raw_record(int unit, std::span<const std::byte> payload);
// Reads the next record whole into payload (resized to the record length).
// A record whose two length words differ, or that is longer than what the
// file holds, is iostat_bad_record.
int read_raw_record(int unit, std::string& payload);

// Stream access (open with access "stream"): bytes without any framing.
int write_stream(int unit, std::span<const std::byte> bytes);
// Reads exactly bytes.size() bytes; fewer left in the file is iostat_end
// (what could be read is in bytes).
int read_stream(int unit, std::span<std::byte> bytes);

// Builder of a raw record payload from fixed-width little-endian machine values.
class raw_record_writer {
public:
    void put_i32(std::int32_t v);
    void put_logical(bool v);           // 4 bytes, true -1, false 0
    void put_f32(float v);
    void put_f64(double v);
    void put_text(std::string_view s, std::size_t len); // blank padded or cut to len bytes
    std::span<const std::byte> bytes() const;
    std::size_t size() const { return buf_.size(); }
    void clear() { buf_.clear(); }
private:
    std::string buf_;
};

// Reader of the values of a raw record payload; a read beyond its end sets
// failed() and gives 0, false or blanks.  A logical is true when the lowest
// bit of its 4 bytes is set (so both -1 and 1 read as true).
class raw_record_reader {
public:
    explicit raw_record_reader(std::string_view payload) : p_(payload) {}
    std::int32_t get_i32();
    bool get_logical();
    float get_f32();
    double get_f64();
    std::string get_text(std::size_t len);
    bool failed() const { return failed_; }
    std::size_t remaining() const { return p_.size() - pos_; }
private:
    std::string_view p_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

} // namespace krsl_text_records
