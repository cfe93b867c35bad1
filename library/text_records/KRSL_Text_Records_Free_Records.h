// Free-form (list-directed) records of a text file read from a unit, one
// record per read: a record starts on a new line, its values may run over
// several lines, and what follows its last value on its last line is passed
// over.  The reader holds the lines of the records ahead, never the whole
// file, and knows the line where the last record began, for the messages
// that name a place in the file.  The databases of the suite are read so.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_records/KRSL_Text_Records_Format.h"

namespace krsl_text_records {

class free_record_reader {
public:
    // longest_record: the most lines one record may run over.
    explicit free_record_reader(int unit, std::size_t longest_record = 16384)
        : unit_(unit), longest_record_(longest_record) {}

    // One free-form read of the items from the start of the next record:
    // 0, iostat_end when the file ends first, or a positive error.
    int read(std::span<const in_item> items);
    template <class... T>
    int read_items(T&... xs) {
        const in_item items[] = {detail::in_of(xs)...};
        return read(items);
    }
    // The next line as it stands (the record after it starts on the line
    // that follows): 0, or iostat_end at the end of the file.
    int read_raw_line(std::string& line);
    // The line where the last record began.
    int record_line() const { return record_line_; }
    // The last failure was a line longer than max_line_length, or a record
    // running over more than longest_record lines.
    bool too_long() const { return too_long_; }
    bool too_many_lines() const { return too_many_lines_; }
    std::size_t longest_record() const { return longest_record_; }

private:
    void fill(std::size_t ahead);

    static constexpr std::size_t batch = 512;
    int unit_;
    std::size_t longest_record_;
    std::vector<std::string> lines_;
    std::vector<std::string_view> views_;
    std::size_t head_ = 0;
    int next_line_ = 1;
    int record_line_ = 1;
    bool at_end_ = false;
    int stop_status_ = 0;  // the status of the line that could not be read
    int stop_line_ = 0;    // its number
    bool too_long_ = false;
    bool too_many_lines_ = false;
};

// Puts the longest line that read_line takes back at the end of a scope.
class line_limit_scope {
public:
    explicit line_limit_scope(std::size_t n);
    ~line_limit_scope();
    line_limit_scope(const line_limit_scope&) = delete;
    line_limit_scope& operator=(const line_limit_scope&) = delete;

private:
    std::size_t saved_;
};

} // namespace krsl_text_records
