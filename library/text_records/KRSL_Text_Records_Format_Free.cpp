// The free form (list-directed input and output).
//
// Input: values separated by blanks, commas (or semicolons) or record ends; a
// "/" ends the list and leaves the remaining variables unchanged; r*c repeats
// the value c r times, r* stands for r null values, and an empty place
// between two commas is a null value, which leaves its variable unchanged.
// Texts are quoted (' or ", a doubled quote stands for one, and a quoted text
// may run on into the next record) or bare (ended by a blank, a comma, a
// semicolon or a slash).  A read continues over as many records as its
// variables need; running out of records is the end of the file.
//
// The separators follow the GNU Fortran runtime:
// - a record end is a blank: when the separator after a value reaches the end
//   of its record without a comma, a comma that opens a following record
//   (after blanks or blank records) belongs to that separator ("3" and ", 5"
//   read as 3 and 5), and so does each further comma that stands alone on
//   its record; a second comma on the record, or one after a separator that
//   already had its comma ("3," and ", 5"), is a null value.  Blank records
//   before the first value count as such a separator.  A semicolon at the
//   start of a record is always a null value;
// - a logical value written as a word of two or more characters ("true",
//   "fals") is ended by one character, a blank, comma, semicolon or tab:
//   "true , 5" is true, a null value, then 5, while "t , 5" and "true,5" are
//   true and 5.  A longer word than 64 characters is a bad value;
// - a quoted text must be followed by a separator ("'ab'cd" is a bad value).
// Unlike that runtime, a "/" always ends the list: also right after such a
// word ("true/") and at the start of a record ("1" and "/5"), where the
// runtime reads on.
//
// Output: one record; a blank before each value, except between two texts;
// integers right-justified in 11 columns (20 for 8-byte integers), reals in
// the G editing of 9 (single) or 17 (double precision) significant digits,
// logicals as T or F, texts as they are.  The record has no length limit.
#include "text_records/KRSL_Text_Records_Format_Edit.h"

namespace krsl_text_records::format_detail {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_separator(char c) { return is_blank(c) || c == ',' || c == ';' || c == '/'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The largest repeat count r of r*c (that of the GNU Fortran runtime).
constexpr long long max_repeat = 200000000;

// A value of the input: its text and how it was written.
struct token {
    std::string text;
    bool quoted = false;
    bool null = false;
    bool trailing = false; // a quoted text followed by more than a separator
};

template <class Src>
class free_reader {
public:
    explicit free_reader(Src& src) : src_(src) {}

    int read(std::span<const in_item> items) {
        int st = src_.next(rec_);
        if (st) return st;
        item_walker<in_item> walk(items);
        long long rep_left = 0;
        while (walk.more()) {
            if (rep_left == 0) {
                bool done = false;
                st = plain_integer(walk, done);
                if (st) return st;
                if (done) {
                    walk.advance();
                    continue;
                }
                st = next_value(rep_left, walk.item().kind);
                if (st) return st;
                if (ended_) return 0;
            }
            --rep_left;
            if (!tok_.null) {
                st = assign(walk);
                if (st) return st;
            }
            // a complex value fills both parts of its variable
            item_kind k = walk.item().kind;
            walk.advance();
            if (k == item_kind::c32 || k == item_kind::c64) walk.advance();
        }
        return 0;
    }

private:
    void skip_blanks_in_record() {
        while (pos_ < rec_.size() && is_blank(rec_[pos_])) ++pos_;
    }
    // Moves to the start of the next value, across records: past blanks,
    // blank records and the commas that belong to an open separator.
    int find_value() {
        for (;;) {
            skip_blanks_in_record();
            if (pos_ >= rec_.size()) {
                int st = src_.next(rec_);
                if (st) return st;
                pos_ = 0;
                if (first_) open_ = true;
                continue;
            }
            if (open_ && rec_[pos_] == ',') {
                ++pos_;
                skip_blanks_in_record();
                open_ = pos_ >= rec_.size();
                continue;
            }
            first_ = false;
            open_ = false;
            return 0;
        }
    }
    // After a value: the blanks and at most one comma that end it, within
    // its record; without a comma up to the record end, the separator stays open.
    void eat_separator() {
        skip_blanks_in_record();
        if (pos_ < rec_.size() && (rec_[pos_] == ',' || rec_[pos_] == ';')) ++pos_;
        else open_ = pos_ >= rec_.size();
    }
    // After a logical value written as a word: the one character that ends
    // it (a "/" ends the list and is left), then the blanks of the record.
    void eat_word_separator() {
        if (pos_ < rec_.size() && rec_[pos_] != '/') ++pos_;
        skip_blanks_in_record();
        open_ = pos_ >= rec_.size();
    }
    static bool is_logical_word(std::string_view t) {
        return t.size() >= 2 && (t[0] == 't' || t[0] == 'T' || t[0] == 'f' || t[0] == 'F');
    }
    // An integer variable whose value is written as digits with an optional
    // sign, ended by a separator or the record end: read in place, with the
    // result of the general route (next_value, assign) but without copying
    // the value's text.  done is false, and nothing is consumed but the
    // separator before the value, when the value is written otherwise.
    int plain_integer(const item_walker<in_item>& walk, bool& done) {
        const in_item& x = walk.item();
        if (x.kind != item_kind::i32 && x.kind != item_kind::i64) return 0;
        int st = find_value();
        if (st) return st;
        std::size_t q = pos_;
        if (q < rec_.size() && (rec_[q] == '+' || rec_[q] == '-')) ++q;
        const std::size_t digits = q;
        while (q < rec_.size() && is_digit(rec_[q])) ++q;
        if (q == digits || (q < rec_.size() && !is_separator(rec_[q]))) return 0;
        long long lo, hi, v;
        int_range(x.kind, lo, hi);
        if (read_list_int(rec_.substr(pos_, q - pos_), lo, hi, v)) return 0;
        set_int(x, walk.elem(), v);
        pos_ = q;
        eat_separator();
        done = true;
        return 0;
    }
    // Reads the next value (or null value) into tok_ with its repeat count;
    // a "(" begins a complex constant only for a complex variable.
    int next_value(long long& rep, item_kind kind) {
        int st = find_value();
        if (st) return st;
        tok_.text.clear();
        tok_.quoted = false;
        tok_.null = false;
        tok_.trailing = false;
        rep = 1;
        char c = rec_[pos_];
        if (c == '/') {
            ended_ = true;
            return 0;
        }
        if (c == ',' || c == ';') {
            ++pos_;
            tok_.null = true;
            return 0;
        }
        // a repeat count r*
        if (is_digit(c)) {
            std::size_t q = pos_;
            long long r = 0;
            while (q < rec_.size() && is_digit(rec_[q])) {
                if (r <= max_repeat) r = r * 10 + (rec_[q] - '0');
                ++q;
            }
            if (q < rec_.size() && rec_[q] == '*') {
                if (r == 0 || r > max_repeat) {
                    set_io_message(std::string(r == 0 ? "Zero" : "Too large a") +
                                   " repeat count in the free-form input \"" + std::string(rec_) + "\"");
                    return iostat_bad_value;
                }
                rep = r;
                pos_ = q + 1;
                if (pos_ >= rec_.size() || is_separator(rec_[pos_])) {
                    tok_.null = true;
                    eat_separator();
                    return 0;
                }
                c = rec_[pos_];
            }
        }
        if (c == '\'' || c == '"') return quoted(c);
        if (c == '(' && (kind == item_kind::c32 || kind == item_kind::c64)) return complex_constant();
        std::size_t q = pos_;
        while (q < rec_.size() && !is_separator(rec_[q])) ++q;
        tok_.text.assign(rec_.substr(pos_, q - pos_));
        pos_ = q;
        if (kind == item_kind::logical && is_logical_word(tok_.text)) eat_word_separator();
        else eat_separator();
        return 0;
    }
    // A complex constant: everything up to the closing parenthesis.  Its
    // parts may stand on the following records (a record end is a blank
    // there); the text ends at the end of the input, or when it grows
    // longer than two numbers can be, and then does not read as a complex.
    int complex_constant() {
        constexpr std::size_t longest = 4096;
        for (;;) {
            std::size_t q = rec_.find(')', pos_);
            std::size_t end = q == std::string_view::npos ? rec_.size() : q + 1;
            tok_.text.append(rec_.substr(pos_, std::min(end - pos_, longest)));
            pos_ = end;
            if (q != std::string_view::npos || tok_.text.size() >= longest) break;
            if (src_.next(rec_) != 0) {
                rec_ = std::string_view();
                pos_ = 0;
                return 0;
            }
            pos_ = 0;
            tok_.text += ' ';
        }
        eat_separator();
        return 0;
    }
    int quoted(char quote) {
        tok_.quoted = true;
        ++pos_;
        for (;;) {
            if (pos_ >= rec_.size()) {
                // the text runs on into the next record; the end of the input ends it
                if (src_.next(rec_) != 0) {
                    rec_ = std::string_view();
                    pos_ = 0;
                    return 0;
                }
                pos_ = 0;
                continue;
            }
            char c = rec_[pos_++];
            if (c == quote) {
                if (pos_ < rec_.size() && rec_[pos_] == quote) {
                    tok_.text += quote;
                    ++pos_;
                    continue;
                }
                break;
            }
            tok_.text += c;
        }
        // a quoted text must be followed by a separator ("'ab'cd" is bad)
        tok_.trailing = pos_ < rec_.size() && !is_separator(rec_[pos_]);
        eat_separator();
        return 0;
    }
    int bad(const in_item& x, std::size_t n) {
        set_io_message("Bad value \"" + tok_.text + "\" for item " + std::to_string(n) + " (" + kind_name(x.kind) +
                       ") of a free-form read");
        return iostat_bad_value;
    }
    int assign(const item_walker<in_item>& walk) {
        const in_item& x = walk.item();
        std::size_t el = walk.elem();
        if (tok_.trailing) return bad(x, walk.number());
        switch (x.kind) {
        case item_kind::i32:
        case item_kind::i64: {
            long long lo, hi, v;
            int_range(x.kind, lo, hi);
            if (tok_.quoted || read_list_int(tok_.text, lo, hi, v)) return bad(x, walk.number());
            set_int(x, el, v);
            return 0;
        }
        case item_kind::f32:
        case item_kind::f64:
            if (tok_.quoted) return bad(x, walk.number());
            if (x.kind == item_kind::f64 ? read_list_real(tok_.text, *double_ptr(x, el, 0))
                                         : read_list_real(tok_.text, *float_ptr(x, el, 0)))
                return bad(x, walk.number());
            return 0;
        case item_kind::c32:
        case item_kind::c64:
            return assign_complex(walk);
        case item_kind::logical: {
            bool v;
            if (tok_.quoted || (is_logical_word(tok_.text) && tok_.text.size() > max_logical_word) ||
                read_list_logical(tok_.text, v))
                return bad(x, walk.number());
            set_logical(x, el, v);
            return 0;
        }
        default:
            set_text(x, el, tok_.text);
            return 0;
        }
    }
    // "(re, im)": both parts, blanks allowed around them.
    int assign_complex(const item_walker<in_item>& walk) {
        const in_item& x = walk.item();
        std::string_view t = tok_.text;
        if (tok_.quoted || t.size() < 2 || t.front() != '(' || t.back() != ')') return bad(x, walk.number());
        t = t.substr(1, t.size() - 2);
        std::size_t comma = t.find_first_of(",;");
        if (comma == std::string_view::npos) return bad(x, walk.number());
        auto strip = [](std::string_view s) {
            while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
            while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
            return s;
        };
        std::string_view re = strip(t.substr(0, comma)), im = strip(t.substr(comma + 1));
        std::size_t el = walk.elem();
        int st;
        if (x.kind == item_kind::c64) {
            double a, b;
            st = read_list_real(re, a) | read_list_real(im, b);
            if (st == 0) {
                *double_ptr(x, el, 0) = a;
                *double_ptr(x, el, 1) = b;
            }
        } else {
            float a, b;
            st = read_list_real(re, a) | read_list_real(im, b);
            if (st == 0) {
                *float_ptr(x, el, 0) = a;
                *float_ptr(x, el, 1) = b;
            }
        }
        return st ? bad(x, walk.number()) : 0;
    }

    // The longest word a logical value may be written as.
    static constexpr std::size_t max_logical_word = 64;

    Src& src_;
    std::string_view rec_;
    std::size_t pos_ = 0;
    token tok_;
    bool ended_ = false;
    bool first_ = true;  // no value (or null value) found yet
    bool open_ = false;  // the last separator reached its record end without a comma
};

// A complex item takes both its parts at once in the free form.
class free_writer {
public:
    void put(const out_item& x, std::size_t el) {
        bool text = is_text(x.kind);
        if (first_) {
            out_ += ' ';
            first_ = false;
        } else if (!(text && prev_text_)) {
            out_ += ' ';
        }
        prev_text_ = text;
        switch (x.kind) {
        case item_kind::i32: edit_int(out_, int_value(x, el), 11, -1, false); break;
        case item_kind::i64: edit_int(out_, int_value(x, el), 20, -1, false); break;
        case item_kind::f32:
        case item_kind::f64: edit_list_real(out_, real_value(x, el, 0), x.kind == item_kind::f64); break;
        case item_kind::c32:
        case item_kind::c64:
            edit_list_complex(out_, real_value(x, el, 0), real_value(x, el, 1), x.kind == item_kind::c64);
            break;
        case item_kind::logical: edit_logical(out_, logical_value(x, el), 1); break;
        default: out_ += text_value(x, el); break;
        }
    }
    std::string& text() { return out_; }

private:
    std::string out_;
    bool first_ = true;
    bool prev_text_ = false;
};

std::string free_record(std::span<const out_item> items) {
    const krsl_platform::ieee_mode_scope ieee;
    free_writer w;
    for (const out_item& x : items) {
        if (!x.ptr) continue;
        for (std::size_t el = 0; el < x.count; ++el) w.put(x, el);
    }
    return std::move(w.text());
}

} // namespace
} // namespace krsl_text_records::format_detail

namespace krsl_text_records {

using namespace format_detail;

int read_free_text(std::span<const std::string_view> recs, std::span<const in_item> items, std::size_t* consumed) {
    record_span_source src{recs};
    free_reader<record_span_source> r(src);
    int st = r.read(items);
    set_record_failure_message(st, -1, {});
    if (consumed) *consumed = src.next_index;
    return st;
}

int read_free_unit(int unit, std::span<const in_item> items) {
    record_unit_source src{unit, {}, 0};
    free_reader<record_unit_source> r(src);
    int st = r.read(items);
    set_record_failure_message(st, unit, {});
    return st;
}

std::string free_format(std::span<const out_item> items) { return free_record(items); }

int write_free_unit(int unit, std::span<const out_item> items) { return write_line(unit, free_record(items)); }

} // namespace krsl_text_records
