// Free-form records read from a unit (see the header).
#include "text_records/KRSL_Text_Records_Free_Records.h"

#include "text_records/KRSL_Text_Records_Units.h"

namespace krsl_text_records {

int free_record_reader::read(std::span<const in_item> items) {
    std::size_t ahead = 16;
    for (;;) {
        fill(ahead);
        std::size_t consumed = 0;
        const int rs = read_free_text(std::span<const std::string_view>(views_).subspan(head_), items, &consumed);
        // The record needs the line that could not be read.
        if (rs == iostat_end && stop_status_ != 0) {
            too_long_ = stop_status_ == iostat_record_too_long;
            record_line_ = stop_line_;
            return stop_status_;
        }
        // A record that needs more lines than the window holds: read on, up
        // to the bound of the caller.
        if (rs == iostat_end && !at_end_) {
            if (ahead < longest_record_) {
                ahead *= 2;
                continue;
            }
            too_many_lines_ = true;
        }
        record_line_ = next_line_;
        if (rs == 0) {
            head_ += consumed;
            next_line_ += static_cast<int>(consumed);
        }
        return rs;
    }
}

int free_record_reader::read_raw_line(std::string& line) {
    fill(1);
    record_line_ = next_line_;
    if (head_ >= lines_.size()) {
        if (stop_status_ == 0) return iostat_end;
        too_long_ = stop_status_ == iostat_record_too_long;
        record_line_ = stop_line_;
        return stop_status_;
    }
    line = lines_[head_];
    ++head_;
    ++next_line_;
    return 0;
}

// At least `ahead` lines after the head, or all that the file has left
// before its end or a line that cannot be read (too long). The lines are
// read in batches, the records already read dropped first, so that the
// views are made again once per batch. A line that cannot be read ends the
// lines; it is reported only when a record needs it, so that what follows
// the last record is never an error.
void free_record_reader::fill(std::size_t ahead) {
    if (at_end_ || stop_status_ != 0 || lines_.size() - head_ >= ahead) return;
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
    const std::size_t wanted = ahead + batch;
    while (lines_.size() < wanted) {
        std::string line;
        const int st = read_line(unit_, line);
        if (st == iostat_end) {
            at_end_ = true;
            break;
        }
        if (st != 0) {
            stop_status_ = st;
            stop_line_ = next_line_ + static_cast<int>(lines_.size());
            break;
        }
        lines_.push_back(std::move(line));
    }
    views_.assign(lines_.begin(), lines_.end());
}

line_limit_scope::line_limit_scope(std::size_t n) : saved_(max_line_length) { max_line_length = n; }
line_limit_scope::~line_limit_scope() { max_line_length = saved_; }

} // namespace krsl_text_records
