// Formatted records: the format-controlled transfer of items to and from
// records, in memory and through logical units.
//
// The format is walked as Fortran does it: repeat counts and groups, and,
// when the items outlast the format, a new record and reversion to the last
// group at the outer level (with its repeat count), or to the start of the
// format when it has no group.  Output ends at the first data descriptor (or
// ":") met with no item left, or at the end of the format; input likewise.
#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "text_records/KRSL_Text_Records_Format_Edit.h"

namespace krsl_text_records::format_detail {

// The words carry their article because the messages put them straight after "is" or inside
// brackets. Both widths of a kind share one phrase, and a kind not listed is called a text, so a
// new item kind needs its own case here.
const char* kind_name(item_kind k) {
    switch (k) {
    case item_kind::i32:
    case item_kind::i64: return "an integer";
    case item_kind::f32:
    case item_kind::f64: return "a real";
    case item_kind::c32:
    case item_kind::c64: return "a complex";
    case item_kind::logical: return "a logical";
    default: return "a text";
    }
}

namespace {

// The default stands for A, which is right only for data descriptors. The message builders are
// reached after is_data() has accepted the descriptor, so a control descriptor such as X never
// gets here.
const char* descriptor_name(op_code c) {
    switch (c) {
    case op_code::I: return "I";
    case op_code::F: return "F";
    case op_code::E: return "E";
    case op_code::EN: return "EN";
    case op_code::ES: return "ES";
    case op_code::D: return "D";
    case op_code::G: return "G";
    case op_code::L: return "L";
    default: return "A";
    }
}

// The walk through the edit descriptors of a parsed format.
class fmt_cursor {
public:
    // The cursor refers to the operations of pf and copies none of them, so pf must outlive the
    // cursor and keep its operations unchanged while the walk lasts.
    explicit fmt_cursor(const parsed_format& pf) : ops_(pf.ops), reversion_(pf.reversion) {}
    // The next descriptor to apply; nullptr at the end of the format, or when
    // too many descriptors went by without a transfer (see overrun()).
    const fmt_op* next() {
        // A step is counted for each call and again for each operation looked at in the loop
        // below. Groups that yield nothing and control descriptors that are repeated at length
        // therefore both run into the limit, and only transferred() sets the count back.
        if (++idle_ > max_idle_steps) return nullptr;
        if (rep_left_ > 0) {
            --rep_left_;
            return cur_;
        }
        for (;;) {
            if (pc_ >= ops_.size()) return nullptr;
            if (++idle_ > max_idle_steps) return nullptr;
            const fmt_op& op = ops_[pc_];
            if (op.code == op_code::group_begin) {
                stack_[depth_].begin = pc_;
                stack_[depth_].left = op.rep;
                ++depth_;
                ++pc_;
                continue;
            }
            // The count drops after each pass: a group with repeat count 3 goes 3, 2, 1 and jumps
            // back twice, then reaches 0 and is left. The jump goes to the operation after
            // group_begin, since going through group_begin again would push a second entry and
            // restart the count.
            if (op.code == op_code::group_end) {
                group& g = stack_[depth_ - 1];
                if (--g.left > 0) {
                    pc_ = g.begin + 1;
                } else {
                    --depth_;
                    ++pc_;
                }
                continue;
            }
            // The position moves on before the descriptor is returned, so the repeats are served
            // from cur_ and not from pc_. For 3I5 this call returns the first I5 and leaves
            // rep_left_ at 2 for the next two calls.
            ++pc_;
            if (op.rep > 1) {
                cur_ = &op;
                rep_left_ = op.rep - 1;
            }
            return &op;
        }
    }
    // Open groups and pending repeats are dropped, and the walk goes on at the operation numbered
    // reversion_. As depth_ becomes 0, that has to be a place outside every group. The idle count
    // is kept on purpose: a reversion is no transfer, so going round by reversion still counts
    // towards the limit.
    void revert() {
        pc_ = reversion_;
        depth_ = 0;
        rep_left_ = 0;
    }
    // An item was transferred.
    void transferred() { idle_ = 0; }
    // The format went round its groups without transferring an item for
    // longer than any real layout needs (a hostile or broken format).
    bool overrun() const { return idle_ > max_idle_steps; }

private:
    struct group {
        std::size_t begin;
        int left;
    };
    const std::vector<fmt_op>& ops_;
    std::size_t reversion_;
    std::size_t pc_ = 0;
    const fmt_op* cur_ = nullptr;
    int rep_left_ = 0;
    long idle_ = 0;
    int depth_ = 0;
    group stack_[40];
};

// Settings that control descriptors change for the data descriptors after them. An engine makes
// one of these per call and does not reset it at a reversion, so a scale factor set in the first
// pass still holds in the second.
struct edit_mode {
    int scale = 0;
    bool plus = false;
    bool blank_zero = false;
};

// The scale descriptor carries its factor in w. Operations without a case are passed over, which
// is how a no_advance met while reading has no effect. Writing uses plus and reading uses
// blank_zero; scale serves both.
void apply_mode(const fmt_op& op, edit_mode& m) {
    switch (op.code) {
    case op_code::scale: m.scale = op.w; break;
    case op_code::sign_plus: m.plus = true; break;
    case op_code::sign_suppress:
    case op_code::sign_default: m.plus = false; break;
    case op_code::blank_null: m.blank_zero = false; break;
    case op_code::blank_zero: m.blank_zero = true; break;
    default: break;
    }
}

std::string overrun_message(std::string_view fmt) {
    return "The format " + std::string(fmt) + " repeats its edit descriptors " + std::to_string(max_idle_steps) +
           " times without transferring an item";
}

// n is the number given by the item walker, not a position in the format.
std::string mismatch_message(const fmt_op& op, item_kind k, std::size_t n, std::string_view fmt) {
    return std::string("Item ") + std::to_string(n) + " is " + kind_name(k) + ", which the edit descriptor " +
           descriptor_name(op.code) + " cannot transfer, in format " + std::string(fmt);
}

// Scratch texts of a write, kept between calls so that writing does not
// allocate once they have grown; a nested write gets its own.
struct write_scratch {
    std::string rec, field;
    bool busy = false;
};
// One pair of texts per thread, so threads never share a record under construction. The busy flag
// guards against a second write on the same thread, for example one started from within emit.
thread_local write_scratch scratch0;

class scratch_lease {
public:
    // Both initializers read busy before the body sets it, so s_ and owner_ agree on who holds the
    // shared texts. Members are initialized in the order of their declaration, which is why own_
    // has to stand before s_ and the body must be the only place that sets the flag.
    scratch_lease() : s_(scratch0.busy ? own_ : scratch0), owner_(!scratch0.busy) {
        if (owner_) scratch0.busy = true;
    }
    // Only the lease that took the shared texts gives them back; a nested lease leaves the flag
    // set for the outer write still using them. Being a destructor, it also covers the early
    // returns of the engine.
    ~scratch_lease() {
        if (owner_) scratch0.busy = false;
    }
    write_scratch& get() { return s_; }
    // A copy would clear busy a second time, and its s_ could refer to the private texts of a
    // lease that is already gone.
    scratch_lease(const scratch_lease&) = delete;
    scratch_lease& operator=(const scratch_lease&) = delete;

private:
    write_scratch own_;
    write_scratch& s_;
    bool owner_;
};

// Edits one value by a data descriptor into field; 0 or an I/O status.
int edit_value(const fmt_op& op, const out_item& x, std::size_t el, int part, const edit_mode& m,
               std::string& field) {
    // The item kind is tested before the value is fetched, so the accessors are called only for a
    // matching kind. The two statuses matter to the caller: a mismatch is reported as a wrong
    // pairing of item and descriptor, the other as a scale factor or descriptor out of range.
    item_kind k = x.kind;
    switch (op.code) {
    case op_code::I:
        if (!is_int(k)) return iostat_format_mismatch;
        edit_int(field, int_value(x, el), op.w, op.m, m.plus);
        return 0;
    case op_code::F:
        if (!is_real(k)) return iostat_format_mismatch;
        edit_fixed(field, real_value(x, el, part), op.w, op.d, m.scale, m.plus);
        return 0;
    case op_code::E:
    case op_code::D:
    case op_code::ES:
    case op_code::EN: {
        if (!is_real(k)) return iostat_format_mismatch;
        // One editing routine serves all the exponent forms and tells them apart by this letter:
        // ES passes as S and EN as N.
        char v = op.code == op_code::E ? 'E' : op.code == op_code::D ? 'D' : op.code == op_code::ES ? 'S' : 'N';
        return edit_exponent(field, real_value(x, el, part), op.w, op.d, op.e, m.scale, v, m.plus) ? 0
                                                                                                   : iostat_bad_format;
    }
    // G takes its form from the item. For a text, G0 is turned into width -1, the value that A
    // without a width carries, so the text is not edited to a field of zero columns.
    case op_code::G:
        if (is_int(k)) edit_int(field, int_value(x, el), op.w, -1, m.plus);
        else if (k == item_kind::logical) edit_logical(field, logical_value(x, el), op.w);
        else if (is_text(k)) edit_text(field, text_value(x, el), op.w == 0 ? -1 : op.w);
        else if (!edit_general(field, real_value(x, el, part), op.w, op.d, op.e, m.scale, m.plus, is_double(k)))
            return iostat_bad_format;
        return 0;
    case op_code::L:
        if (k != item_kind::logical) return iostat_format_mismatch;
        edit_logical(field, logical_value(x, el), op.w);
        return 0;
    default:
        if (!is_text(k)) return iostat_format_mismatch;
        edit_text(field, text_value(x, el), op.w);
        return 0;
    }
}

// Writes the items by the format; every finished record goes to emit(record)
// (the last one as emit_last(record, no_advance)).
template <class Emit>
int write_engine(std::string_view fmt, std::span<const out_item> items, Emit&& emit) {
    const krsl_platform::ieee_mode_scope ieee;
    const parsed_format& pf = get_format(fmt);
    // A format that could not be parsed ends the call before emit is ever called, so no record
    // comes out, unlike the failures further down, which still write the record in progress.
    if (pf.status) {
        set_io_message(pf.message);
        return pf.status;
    }
    scratch_lease lease;
    std::string& rec = lease.get().rec;
    std::string& field = lease.get().field;
    rec.clear();
    std::size_t pos = 0;
    edit_mode mode;
    bool no_advance = false;
    int status = 0;
    fmt_cursor cur(pf);
    item_walker<out_item> walk(items);
    bool moved = true; // an item was transferred since the last reversion

    // Places s at the current position; false past the longest record.
    auto put = [&](std::string_view s) {
        // The first test keeps the subtraction in the second from wrapping round, as both are
        // unsigned and T, TR or X may have moved pos past the limit.
        if (pos > max_record_length || s.size() > max_record_length - pos) {
            status = iostat_record_too_long;
            set_io_message("Record longer than " + std::to_string(max_record_length) +
                           " characters in a write by format " + std::string(fmt));
            return false;
        }
        // Moving the position writes nothing; the gap is filled with blanks only when something is
        // placed after it. A format ending in 5X therefore adds no trailing blanks.
        if (pos > rec.size()) rec.append(pos - rec.size(), ' ');
        // After a move to the left the new text overwrites what is there and extends the record
        // only by the rest. With "abcdef", position 4 and "XYZ", two characters are replaced and
        // the record becomes "abcdXYZ", with pos at 7.
        rec.replace(pos, std::min(s.size(), rec.size() - pos), s);
        pos += s.size();
        return true;
    };
    for (;;) {
        const fmt_op* op = cur.next();
        // A null descriptor has two meanings, and the overrun has to be tested first, otherwise it
        // would be taken for the normal end of the format.
        if (!op && cur.overrun()) {
            status = iostat_bad_format;
            set_io_message(overrun_message(fmt));
            break;
        }
        if (!op) {
            if (!walk.more()) break;
            // Items are left but another pass cannot take them. In (i3,(1x)) with two items, the
            // first pass transfers one, reversion goes to (1x), and the next end of the format
            // finds moved false. Without that test, each pass would put out one more record until
            // the idle limit stopped it.
            if (!pf.has_data || !moved) {
                status = iostat_bad_format;
                set_io_message("No edit descriptor for item " + std::to_string(walk.number()) + " in format " +
                               std::string(fmt));
                break;
            }
            // When emit itself fails the engine returns at once and does not offer the record a
            // second time at the end.
            if ((status = emit(rec, false)) != 0) return status;
            rec.clear();
            pos = 0;
            cur.revert();
            moved = false;
            continue;
        }
        if (is_data(op->code)) {
            // Literals before this point are already in the record: (i3,' x',i3) with one item
            // writes the number and " x", then stops at the second I3.
            if (!walk.more()) break;
            field.clear();
            status = edit_value(*op, walk.item(), walk.elem(), walk.part(), mode, field);
            if (status) {
                set_io_message(status == iostat_format_mismatch
                                   ? mismatch_message(*op, walk.item().kind, walk.number(), fmt)
                                   : "Scale factor or descriptor out of range for item " +
                                         std::to_string(walk.number()) + " in format " + std::string(fmt));
                break;
            }
            if (!put(field)) break;
            // The walk advances only after the field is placed, so the messages above still name
            // the item that failed.
            walk.advance();
            cur.transferred();
            moved = true;
            continue;
        }
        switch (op->code) {
        case op_code::literal:
            // A jump is needed, since break would leave only the switch and the loop would go on
            // with a failed status.
            if (!put(std::string_view(pf.lits).substr(op->lit_off, op->lit_len))) goto done;
            break;
        case op_code::X:
        case op_code::TR: pos += static_cast<std::size_t>(op->w); break;
        // A move left stops at the first column; pos is unsigned and would otherwise wrap to a
        // huge value.
        case op_code::TL: pos = pos > static_cast<std::size_t>(op->w) ? pos - static_cast<std::size_t>(op->w) : 0; break;
        // Columns count from 1 in the format and from 0 here: T5 sets pos to 4.
        case op_code::T: pos = static_cast<std::size_t>(op->w - 1); break;
        case op_code::slash:
            if ((status = emit(rec, false)) != 0) return status;
            rec.clear();
            pos = 0;
            break;
        case op_code::colon:
            if (!walk.more()) goto done;
            break;
        // This only sets a flag. It reaches emit with the last record; records finished by a slash
        // or a reversion are always passed as complete.
        case op_code::no_advance: no_advance = true; break;
        default: apply_mode(*op, mode); break;
        }
    }
done:
    // The record in progress is written even after a failure, so that the
    // output shows where the write stopped.
    int st = emit(rec, no_advance);
    // The first failure wins, and the result of this last emit counts only when all went well
    // before it.
    return status ? status : st;
}

// ---- reading by format -------------------------------------------------------------

std::string read_error_message(const fmt_op& op, const in_item& x, std::size_t n, std::string_view field,
                               std::string_view fmt) {
    return std::string("Bad value \"") + std::string(field) + "\" for item " + std::to_string(n) + " (" +
           kind_name(x.kind) + ") read by the edit descriptor " + descriptor_name(op.code) + " of format " +
           std::string(fmt);
}

// Converts one field by a data descriptor into the current variable.
int read_value(const fmt_op& op, const in_item& x, std::size_t el, int part, const edit_mode& m,
               std::string_view f) {
    // On input F, E, D, ES and EN are one and the same conversion, and G follows the kind of the
    // variable. What none of the three flags claims is treated as text.
    item_kind k = x.kind;
    bool take_int = op.code == op_code::I || (op.code == op_code::G && is_int(k));
    bool take_real = op.code == op_code::F || op.code == op_code::E || op.code == op_code::D ||
                     op.code == op_code::ES || op.code == op_code::EN || (op.code == op_code::G && is_real(k));
    bool take_logical = op.code == op_code::L || (op.code == op_code::G && k == item_kind::logical);
    if (take_int) {
        if (!is_int(k)) return iostat_format_mismatch;
        long long lo, hi, v;
        // The bounds follow the kind of the variable, so a number that fits 64 bits is still
        // checked against the narrower range when the target is 32 bits wide. The variable is set
        // only when the conversion succeeds.
        int_range(k, lo, hi);
        int st = read_int_field(f, m.blank_zero, lo, hi, v);
        if (st == 0) set_int(x, el, v);
        return st;
    }
    if (take_real) {
        if (!is_real(k)) return iostat_format_mismatch;
        int d = op.d < 0 ? 0 : op.d;
        if (is_double(k)) return read_real_field(f, d, m.scale, m.blank_zero, *double_ptr(x, el, part));
        return read_real_field(f, d, m.scale, m.blank_zero, *float_ptr(x, el, part));
    }
    if (take_logical) {
        if (k != item_kind::logical) return iostat_format_mismatch;
        bool v;
        int st = read_logical_field(f, v);
        if (st == 0) set_logical(x, el, v);
        return st;
    }
    if (!is_text(k)) return iostat_format_mismatch;
    set_text(x, el, f);
    return 0;
}

// Mirrors write_engine with src.next() supplying records where the other calls emit. Values go
// straight into the variables, so after a failure the items before the failing one keep what was
// read.
template <class Src>
int read_engine(std::string_view fmt, std::span<const in_item> items, Src& src) {
    const parsed_format& pf = get_format(fmt);
    if (pf.status) {
        set_io_message(pf.message);
        return pf.status;
    }
    std::string_view rec;
    // The first record is fetched before any item is looked at, so a read with an empty item list
    // still uses up one record.
    int st = src.next(rec);
    if (st) return st;
    std::size_t pos = 0;
    edit_mode mode;
    fmt_cursor cur(pf);
    item_walker<in_item> walk(items);
    std::string text_field;
    bool moved = true; // an item was transferred since the last reversion
    for (;;) {
        const fmt_op* op = cur.next();
        if (!op && cur.overrun()) {
            set_io_message(overrun_message(fmt));
            return iostat_bad_format;
        }
        if (!op) {
            if (!walk.more()) break;
            if (!pf.has_data || !moved) {
                set_io_message("No edit descriptor for item " + std::to_string(walk.number()) + " in format " +
                               std::string(fmt));
                return iostat_bad_format;
            }
            if ((st = src.next(rec)) != 0) return st;
            pos = 0;
            cur.revert();
            moved = false;
            continue;
        }
        if (is_data(op->code)) {
            if (!walk.more()) break;
            const in_item& x = walk.item();
            std::size_t w;
            bool text = is_text(x.kind) && (op->code == op_code::A || op->code == op_code::G);
            // The length may be npos, which marks a text that takes its length from the field.
            // With A and no width, w is then npos as well, and the field is the whole rest of the
            // record.
            std::size_t len = text ? text_length(x, walk.elem()) : 0;
            if (op->w > 0) {
                w = static_cast<std::size_t>(op->w);
            } else if (op->code == op_code::A && op->w < 0) {
                w = len; // A without width: the length of the variable
            } else if (op->code == op_code::L && op->w < 0) {
                w = 1;
            } else {
                set_io_message("Zero width in the input format " + std::string(fmt));
                return iostat_bad_format;
            }
            std::string_view f;
            if (w == std::string::npos) {
                // pos may lie beyond the record after a move or a wide field, and substr would
                // throw there, so the field is empty instead. In this branch pos is not advanced
                // by w, as adding npos would wrap.
                f = pos < rec.size() ? rec.substr(pos) : std::string_view();
                pos = std::max(pos, rec.size());
            } else {
                f = pos < rec.size() ? rec.substr(pos, w) : std::string_view();
                pos += w;
            }
            if (!text && op->code != op_code::A && w != std::string::npos) {
                // a comma ends a numeric or logical field early; the next
                // field begins after it
                std::size_t comma = f.find(',');
                // pos has already moved by the full width and is set back. With I5 on "12,34" it
                // goes from 0 to 5, the comma is at 2, so pos becomes 5 - 5 + 2 + 1 = 3 and the
                // field is "12"; the next one begins at "34".
                if (comma != std::string_view::npos) {
                    pos = pos - w + comma + 1;
                    f = f.substr(0, comma);
                }
            }
            if (text) {
                // A field shorter than the record allows is what remains of the
                // record; a text shorter than the field takes its rightmost part.
                if (len == std::string::npos) {
                    if (w != std::string::npos && f.size() < w) {
                        // The padded copy lives in text_field, declared outside the loop, because
                        // f is only a view and is still used by the conversion and the error
                        // message.
                        text_field.assign(f.data(), f.size());
                        text_field.resize(w, ' ');
                        f = text_field;
                    }
                } else if (f.size() > len) {
                    // A5 on "abcde" into a text of length 3 keeps "cde".
                    f = f.substr(f.size() - len);
                }
            }
            st = read_value(*op, x, walk.elem(), walk.part(), mode, f);
            if (st) {
                set_io_message(st == iostat_format_mismatch ? mismatch_message(*op, x.kind, walk.number(), fmt)
                                                            : read_error_message(*op, x, walk.number(), f, fmt));
                return st;
            }
            walk.advance();
            cur.transferred();
            moved = true;
            continue;
        }
        switch (op->code) {
        case op_code::literal:
            set_io_message("Text in the input format " + std::string(fmt));
            return iostat_bad_format;
        case op_code::X:
        case op_code::TR: pos += static_cast<std::size_t>(op->w); break;
        case op_code::TL: pos = pos > static_cast<std::size_t>(op->w) ? pos - static_cast<std::size_t>(op->w) : 0; break;
        case op_code::T: pos = static_cast<std::size_t>(op->w - 1); break;
        case op_code::slash:
            if ((st = src.next(rec)) != 0) return st;
            pos = 0;
            break;
        case op_code::colon:
            // Returning here leaves any slash after the colon unapplied, so no further record is
            // fetched.
            if (!walk.more()) return 0;
            break;
        default: apply_mode(*op, mode); break;
        }
    }
    return 0;
}

} // namespace
} // namespace krsl_text_records::format_detail

namespace krsl_text_records {

using namespace format_detail;

// Records are added after those already in recs. The no-advance mark is ignored, since a record in
// memory has no line end to hold back.
int format_records(std::string_view fmt, std::span<const out_item> items, std::vector<std::string>& recs) {
    return write_engine(fmt, items, [&](const std::string& rec, bool) {
        recs.push_back(rec);
        return 0;
    });
}

void append_integer(std::string& out, long long v, int w, int m) { edit_int(out, v, w, m, false); }

int write_format_unit(int unit, std::string_view fmt, std::span<const out_item> items) {
    return write_engine(fmt, items, [&](const std::string& rec, bool no_advance) {
        return no_advance ? write_no_advance(unit, rec) : write_line(unit, rec);
    });
}

// consumed may be null; otherwise it is set after a failed read too. The -1 stands where
// read_format_unit passes its unit, as these records come from memory.
int read_records(std::span<const std::string_view> recs, std::string_view fmt, std::span<const in_item> items,
                 std::size_t* consumed) {
    record_span_source src{recs};
    int st = read_engine(fmt, items, src);
    set_record_failure_message(st, -1, fmt);
    if (consumed) *consumed = src.next_index;
    return st;
}

namespace {
// A real that is no finite number, as G0 writes it ("NaN", "Inf", "-Inf"),
// with the rule of its kind.
template <class T>
refused_item non_finite_real(T x) {
    // The rule below is chosen by asking whether T is float, so any other type would be given the
    // limits of double without this check.
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
    std::vector<std::string> recs;
    const out_item it = detail::out_of(x);
    format_records("(g0)", std::span<const out_item>(&it, 1), recs);
    return {recs.empty() ? std::string() : recs.front(),
            std::is_same_v<T, float> ? "a real is a finite number, at most 3.4028235E+38 in magnitude"
                                     : "a real is a finite number, at most 1.7976931E+308 in magnitude"};
}

// Element `at` of the reals or complex numbers E from p when it (or a part
// of it) is no finite number; value empty: it is one.
template <class E>
refused_item non_finite_element(const void* p, std::size_t at) {
    const E e = static_cast<const E*>(p)[at];
    if constexpr (std::is_floating_point_v<E>) {
        if (!std::isfinite(e)) return non_finite_real(e);
    } else {
        // The real part is tested first, and only the first part that is not finite is reported.
        for (const auto x : {e.real(), e.imag()})
            if (!std::isfinite(x)) return non_finite_real(x);
    }
    return {};
}
} // namespace

// Gives the first refused value in item order, or an empty value when there is none. The lowest
// integer of each width is refused because the accepted range is symmetric about zero. Logical and
// text items are not examined, and reals and complex numbers only when kinds asks for them.
refused_item refused_value(std::span<const in_item> items, refused_kinds kinds) {
    const bool reals = kinds == refused_kinds::integers_and_reals;
    for (const in_item& it : items) {
        if (it.ptr == nullptr) continue;
        for (std::size_t j = 0; j < it.count; ++j) {
            // The stride counts whole elements, not bytes: three elements with stride 2 are found
            // at 0, 2 and 4.
            const std::size_t at = j * it.stride;
            refused_item r;
            if (it.kind == item_kind::i32) {
                if (const int x = static_cast<const int*>(it.ptr)[at]; x == std::numeric_limits<int>::min())
                    return {std::to_string(x), "an integer lies within -2147483647 and 2147483647"};
            } else if (it.kind == item_kind::i64) {
                if (const long long x = static_cast<const long long*>(it.ptr)[at];
                    x == std::numeric_limits<long long>::min())
                    return {std::to_string(x), "an integer lies within -9223372036854775807 and 9223372036854775807"};
            } else if (reals) {
                if (it.kind == item_kind::f32) r = non_finite_element<float>(it.ptr, at);
                else if (it.kind == item_kind::f64) r = non_finite_element<double>(it.ptr, at);
                else if (it.kind == item_kind::c32) r = non_finite_element<std::complex<float>>(it.ptr, at);
                else if (it.kind == item_kind::c64) r = non_finite_element<std::complex<double>>(it.ptr, at);
            }
            if (!r.value.empty()) return r;
        }
    }
    return {};
}

// Under BZ trailing blanks count as zeros, so "12   " read by (bz,i5) is 12000 and must not lose
// its blanks. The test looks at the bare characters of the format, in either case, without parsing
// it.
bool trims_internal_record(std::string_view fmt) {
    for (std::size_t k = 0; k < fmt.size(); ++k) {
        if (fmt[k] == '/') return false;
        if ((fmt[k] == 'b' || fmt[k] == 'B') && k + 1 < fmt.size() && (fmt[k + 1] == 'z' || fmt[k + 1] == 'Z'))
            return false;
    }
    return true;
}

int read_record(std::string_view record, std::string_view fmt, std::span<const in_item> items) {
    // Trimming can change the outcome for text. "ab   " read by A5 into a length of 3 gives the
    // field "ab" when trimmed, but with its blanks the rightmost three characters would all be
    // blank.
    const std::string_view recs[] = {trims_internal_record(fmt) ? trim_view(record) : record};
    return read_records(recs, fmt, items);
}

int read_format_unit(int unit, std::string_view fmt, std::span<const in_item> items) {
    thread_local record_unit_source src0{0, {}, 0};
    record_unit_source local{unit, {}, 0};
    // a nested read (none is expected) must not share the line buffer
    static thread_local bool busy = false;
    // src0 stays alive between calls on a thread, so its unit has to be set anew each time. Only
    // the call that found busy false clears it again; a nested call works on its own source.
    record_unit_source& src = busy ? local : src0;
    bool owner = !busy;
    busy = true;
    src.unit = unit;
    int st = read_engine(fmt, items, src);
    if (owner) busy = false;
    set_record_failure_message(st, unit, fmt);
    return st;
}

// Decimals are given up one by one until no asterisk shows: 12345.678 with w 8 and d 3 fails at
// three decimals and gives "12345.68" at two. When even none fits, the exponent form follows: 1E10
// with w 10 gets 10 - 6 = 4 decimals, "1.0000E+10".
std::string fixed_field(float v, int w, int d) {
    const auto fixed = [](int width, int decimals) {
        return "(F" + std::to_string(width) + "." + std::to_string(decimals) + ")";
    };
    // Fewer decimals would not make NaN or an infinity any shorter, so such a value is edited
    // once.
    if (!std::isfinite(v)) return format(fixed(w, d), v);
    for (int k = d; k >= 0; --k) {
        const std::string t = format(fixed(w, k), v);
        if (t.find('*') == std::string::npos) return t;
    }
    // (seven columns leave a negative value no decimal: -1.E+07)
    const int decimals = std::max(0, w - (v < 0.0f ? 7 : 6));
    return format("(ES" + std::to_string(w) + "." + std::to_string(decimals) + ")", v);
}

// The result can be wider than w: 12345 with w 4 gives asterisks and comes back as " 12345". With
// set_off, 1234 in four columns fills the field and becomes " 1234", while -123 stays, its sign
// being separation enough.
std::string integer_field(long long v, int w, bool set_off) {
    // The width is at least 1, so the field has a first character for the test below and w of 0
    // does not select the I0 form.
    const std::string fixed = format("(i" + std::to_string(std::max(w, 1)) + ")", v);
    const bool fits = fixed.find('*') == std::string::npos && (!set_off || fixed[0] == ' ' || fixed[0] == '-');
    return fits ? fixed : " " + format("(i0)", v);
}

// The value must be told apart from what stands before it, by a blank or a minus sign. The blank
// put in front is paid for by one column less: 12.3 with w 4 and d 1 fills its field, so it is
// edited again in three columns as "12." and returned as " 12.".
std::string set_off_field(float v, int w, int d) {
    const std::string t = format("(F" + std::to_string(w) + "." + std::to_string(d) + ")", v);
    if (t.find('*') == std::string::npos && (t[0] == ' ' || t[0] == '-')) return t;
    return " " + fixed_field(v, w - 1, d);
}

} // namespace krsl_text_records
