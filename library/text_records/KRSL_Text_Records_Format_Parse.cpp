// Parsing of format strings into edit descriptors, with a per-thread cache
// keyed by the text of the format: a format is parsed once, however often it
// is used and wherever its text comes from.
#include <cstring>
#include <memory>
#include <unordered_map>

#include "text_records/KRSL_Text_Records_Format_Edit.h"

namespace krsl_text_records::format_detail {

namespace {

// The largest width, decimal count, position, column count or scale factor
// of a format, and the largest repeat count (that of the GNU Fortran
// runtime); a write still stops at the longest record (see
// max_record_length) and reads stop with their items.
constexpr long long max_number = 1000000;
constexpr long long max_repeat = std::numeric_limits<std::int32_t>::max();
constexpr int max_depth = 32;       // nesting of parenthesised groups

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Recursive-descent parser used for one run: list and item call each other for nested groups, and
// the result is one flat sequence of operations in pf_.ops, with groups marked by begin and end
// entries. Errors travel through pf_.status, not exceptions. For example (I5,2(F8.2)) gives I,
// group_begin, F, group_end; the outer parentheses add no entry.
class parser {
public:
    parser(std::string_view s, parsed_format& pf) : s_(s), pf_(pf) {}

    void run() {
        skip();
        if (!at('(')) return fail("the format does not begin with \"(\"");
        ++p_;
        if (!list(0)) return;
        skip();
        if (p_ != s_.size()) return fail("text after the closing parenthesis");
    }

private:
    void skip() {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
    }
    // Letters in the format are folded to upper case before comparing, so c must be given in upper
    // case. Leading blanks are consumed even when the answer is false.
    bool at(char c) {
        skip();
        return p_ < s_.size() && upper(s_[p_]) == c;
    }
    char peek() {
        skip();
        return p_ < s_.size() ? upper(s_[p_]) : '\0';
    }
    void fail(const std::string& what) {
        // The first failure wins. Callers often fail again on the -1 that number returns after an
        // overflow, and this test keeps the more exact earlier message.
        if (pf_.status) return;
        pf_.status = iostat_bad_format;
        pf_.message = "Bad format " + std::string(s_) + ": " + what + " at position " + std::to_string(p_ + 1);
    }
    // An unsigned integer (blanks may stand between its digits) up to limit;
    // -1 when absent.
    int number(long long limit = max_number) {
        skip();
        if (p_ >= s_.size() || !is_digit(s_[p_])) return -1;
        long long v = 0;
        // A blank does not end a number: I5 2X is read as I52 followed by X with a count of one,
        // so a comma is needed to keep them apart. A tab does end it.
        while (p_ < s_.size() && (is_digit(s_[p_]) || s_[p_] == ' ')) {
            if (s_[p_] != ' ') {
                v = v * 10 + (s_[p_] - '0');
                // Testing after each digit keeps v far below the range of long long however many
                // digits follow, and makes the final cast to int lossless.
                if (v > limit) {
                    fail("number too large");
                    return -1;
                }
            }
            ++p_;
        }
        return static_cast<int>(v);
    }
    // The reference points into the vector and lasts only until the next operation is added, so
    // callers fill in the fields at once.
    fmt_op& add(op_code c) {
        pf_.ops.push_back(fmt_op{});
        pf_.ops.back().code = c;
        return pf_.ops.back();
    }
    // Stands on the opening quote q and stores the text without its quotes. A doubled q becomes
    // one character, so 'it''s' is stored as it's with length 4; the other kind of quote is
    // ordinary text.
    void literal(char q) {
        ++p_; // opening quote
        std::size_t off = pf_.lits.size();
        for (;;) {
            if (p_ >= s_.size()) return fail("unterminated text");
            char c = s_[p_++];
            if (c == q) {
                if (p_ < s_.size() && s_[p_] == q) {
                    pf_.lits += q;
                    ++p_;
                    continue;
                }
                break;
            }
            pf_.lits += c;
        }
        fmt_op& op = add(op_code::literal);
        // An offset and length are kept instead of a pointer, because pf_.lits may move in memory
        // as later texts are appended.
        op.lit_off = static_cast<std::uint32_t>(off);
        op.lit_len = static_cast<std::uint32_t>(pf_.lits.size() - off);
    }
    // w[.d[Ee]] of a real descriptor; d required.
    bool real_parts(fmt_op& op, bool exponent_allowed) {
        op.w = number();
        if (op.w < 0) {
            fail("field width expected");
            return false;
        }
        if (!at('.')) {
            fail("\".\" and decimals expected");
            return false;
        }
        ++p_;
        op.d = number();
        if (op.d < 0) {
            fail("decimals expected");
            return false;
        }
        // After E12.4 a following E always belongs to this descriptor: E12.4E3 gives w 12, d 4 and
        // e 3, while E12.4E12.4 without a comma takes 12 as the exponent width and then fails at
        // the point. With exponent_allowed false the E starts a new item, so F8.2E12.4 is two
        // descriptors.
        if (exponent_allowed && at('E')) {
            ++p_;
            op.e = number();
            if (op.e <= 0) {
                fail("exponent digits expected");
                return false;
            }
        }
        return true;
    }
    // The items of a parenthesised list up to its ")" (consumed).
    bool list(int depth) {
        for (;;) {
            char c = peek();
            if (c == '\0') {
                fail("missing \")\"");
                return false;
            }
            if (c == ')') {
                ++p_;
                return true;
            }
            // Commas are skipped wherever they stand between items and are not required, which
            // lets 1PF10.3 parse as a scale factor and then F10.3.
            if (c == ',') {
                ++p_;
                continue;
            }
            if (!item(depth)) return false;
        }
    }
    bool item(int depth) {
        std::size_t start = p_;
        bool neg = false, sign = false;
        char c = peek();
        if (c == '+' || c == '-') {
            sign = true;
            neg = c == '-';
            ++p_;
        }
        // The number is read before its meaning is known: it may be a scale factor, a count for X,
        // a Hollerith length or a repeat count. Hence the larger limit here and the tighter test
        // below once the letter is seen; 2000000I5 passes and 2000000X does not.
        int n = number(max_repeat);
        if (sign && n < 0) {
            fail("number expected after the sign");
            return false;
        }
        c = peek();
        if (n > max_number && (c == 'P' || c == 'X' || c == 'H')) {
            fail("number too large");
            return false;
        }
        if (c == 'P') {
            if (n < 0) {
                fail("scale factor without its count");
                return false;
            }
            ++p_;
            add(op_code::scale).w = neg ? -n : n;
            return true;
        }
        // Only a scale factor may carry a sign. Going back to start makes the reported position
        // that of the sign.
        if (sign) {
            p_ = start;
            fail("sign before an edit descriptor");
            return false;
        }
        // 0P has already returned above and 0X is let through as a move of zero columns.
        if (n == 0 && c != 'X') {
            fail("repeat count of zero");
            return false;
        }
        int rep = n < 0 ? 1 : n;
        if (c == 'X') {
            ++p_;
            add(op_code::X).w = n < 0 ? 1 : n;
            return true;
        }
        if (c == 'H') {
            if (n <= 0) {
                fail("Hollerith text without its length");
                return false;
            }
            ++p_;
            // p_ never exceeds the size, so the unsigned subtraction cannot wrap. The text starts
            // directly after the H and is taken as it stands, blanks, quotes and parentheses
            // included: 3Ha,b stores a,b.
            if (s_.size() - p_ < static_cast<std::size_t>(n)) {
                fail("Hollerith text too short");
                return false;
            }
            std::size_t off = pf_.lits.size();
            pf_.lits.append(s_.substr(p_, static_cast<std::size_t>(n)));
            p_ += static_cast<std::size_t>(n);
            fmt_op& op = add(op_code::literal);
            op.lit_off = static_cast<std::uint32_t>(off);
            op.lit_len = static_cast<std::uint32_t>(n);
            return true;
        }
        if (c == '(') {
            // Bounds the recursion between list and item. The outer parentheses count as a level,
            // so up to 31 groups may be nested inside them.
            if (depth + 1 >= max_depth) {
                fail("groups nested too deeply");
                return false;
            }
            ++p_;
            std::size_t begin = pf_.ops.size();
            // Each group directly inside the outer parentheses overwrites this, so the last one
            // remains: in (I5,2(F8.2),(A)) the index is 4, the begin of (A). Deeper groups leave
            // it alone.
            if (depth == 0) pf_.reversion = begin;
            add(op_code::group_begin).rep = rep;
            if (!list(depth + 1)) return false;
            add(op_code::group_end).rep = rep;
            return true;
        }
        if (c == '/') {
            ++p_;
            add(op_code::slash).rep = rep;
            return true;
        }
        if (c == '\'' || c == '"') {
            if (n >= 0) {
                fail("repeat count before a text");
                return false;
            }
            skip();
            literal(s_[p_]);
            // literal returns nothing, so its failure is seen only through the status.
            return pf_.status == 0;
        }
        // With a repeat count these letters fall through to the switch below and are refused
        // there, so 2T5 is reported as an unknown edit descriptor.
        if (n < 0) {
            // descriptors that take no repeat count
            switch (c) {
            case ':': ++p_; add(op_code::colon); return true;
            case '$':
            case '\\': ++p_; add(op_code::no_advance); return true;
            case 'T': {
                ++p_;
                op_code code = op_code::T;
                if (at('L')) { code = op_code::TL; ++p_; }
                else if (at('R')) { code = op_code::TR; ++p_; }
                int k = number();
                // Columns for T count from one, so T0 is refused, while TL0 and TR0 are accepted
                // as moves by nothing.
                if (k < 0 || (code == op_code::T && k == 0)) {
                    fail("column count expected");
                    return false;
                }
                add(code).w = k;
                return true;
            }
            case 'S': {
                ++p_;
                if (at('P')) { ++p_; add(op_code::sign_plus); }
                else if (at('S')) { ++p_; add(op_code::sign_suppress); }
                else add(op_code::sign_default);
                return true;
            }
            case 'B': {
                ++p_;
                if (at('N')) { ++p_; add(op_code::blank_null); return true; }
                if (at('Z')) { ++p_; add(op_code::blank_zero); return true; }
                fail("unknown edit descriptor");
                return false;
            }
            default: break;
            }
        }
        // data edit descriptors
        fmt_op op;
        op.rep = rep;
        switch (c) {
        case 'I':
            ++p_;
            op.code = op_code::I;
            op.w = number();
            if (op.w < 0) { fail("field width expected"); return false; }
            if (at('.')) {
                ++p_;
                op.m = number();
                if (op.m < 0) { fail("minimum digits expected"); return false; }
            }
            break;
        case 'F':
            ++p_;
            op.code = op_code::F;
            if (!real_parts(op, false)) return false;
            break;
        case 'D':
            ++p_;
            op.code = op_code::D;
            if (!real_parts(op, false)) return false;
            if (op.w == 0) { fail("zero width"); return false; }
            break;
        case 'E':
            ++p_;
            op.code = op_code::E;
            if (at('S')) { ++p_; op.code = op_code::ES; }
            else if (at('N')) { ++p_; op.code = op_code::EN; }
            if (!real_parts(op, true)) return false;
            if (op.w == 0) { fail("zero width"); return false; }
            break;
        case 'G':
            ++p_;
            op.code = op_code::G;
            op.w = number();
            if (op.w < 0) { fail("field width expected"); return false; }
            if (at('.')) {
                ++p_;
                op.d = number();
                if (op.d < 0) { fail("decimals expected"); return false; }
                if (at('E')) {
                    ++p_;
                    op.e = number();
                    if (op.e <= 0) { fail("exponent digits expected"); return false; }
                }
            }
            break;
        case 'L':
            ++p_;
            op.code = op_code::L;
            // A missing width is no error here: w then holds -1, as it does for A.
            op.w = number();
            break;
        case 'A':
            ++p_;
            op.code = op_code::A;
            op.w = number();
            if (op.w == 0) { fail("zero width"); return false; }
            break;
        default:
            // At the end of the text s_[p_] must not be read; the conditional evaluates it only
            // when a character is there.
            fail(c == '\0' ? "missing \")\"" : std::string("unknown edit descriptor \"") + s_[p_] + "\"");
            return false;
        }
        // Set by data descriptors alone; a format of texts, positions and slashes leaves it unset.
        pf_.has_data = true;
        pf_.ops.push_back(op);
        return true;
    }

    std::string_view s_;
    parsed_format& pf_;
    std::size_t p_ = 0;
};

// With is_transparent on both the hash and the equality, find accepts a string_view directly and a
// cache hit builds no std::string.
struct text_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct text_eq {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

// Formats built at run time from counts are few; the bound only keeps a
// program that builds endless distinct formats from growing without limit.
constexpr std::size_t max_cached = 20000;

// The map owns the parsed formats; last is a borrowed pointer into it for the key in last_key, so
// a program repeating one format skips hashing. The two must change together.
struct format_cache {
    std::unordered_map<std::string, std::unique_ptr<parsed_format>, text_hash, text_eq> map;
    std::string last_key;
    const parsed_format* last = nullptr;
};

thread_local format_cache cache;
thread_local std::string io_message;

} // namespace

const parsed_format& get_format(std::string_view fmt) {
    format_cache& c = cache;
    if (c.last && c.last_key.size() == fmt.size() && std::memcmp(c.last_key.data(), fmt.data(), fmt.size()) == 0)
        return *c.last;
    auto it = c.map.find(fmt);
    if (it == c.map.end()) {
        if (c.map.size() >= max_cached) {
            // Clearing destroys every parsed format of this thread, including those behind
            // references returned earlier, so a reference must not be held across later calls.
            // last has to be reset with it or the shortcut above would follow a dangling pointer.
            c.map.clear();
            c.last = nullptr;
        }
        auto pf = std::make_unique<parsed_format>();
        parser(fmt, *pf).run();
        // A bad format is cached too, with its status and message, so repeating it gives the same
        // error without parsing. Its partial operations are dropped so that none can be carried
        // out.
        if (pf->status) {
            pf->ops.clear();
            pf->has_data = false;
        }
        it = c.map.emplace(std::string(fmt), std::move(pf)).first;
    }
    c.last_key.assign(fmt.data(), fmt.size());
    c.last = it->second.get();
    return *c.last;
}

void set_io_message(std::string msg) { io_message = std::move(msg); }

// For the statuses tested first, the message already stored is left as it is. A negative unit
// means there is no unit to name: end of data on unit 5 with (I5) gives "End of the file in a read
// by format (I5) from unit 5", and with a negative unit "End of the input in a read by format
// (I5)".
void set_record_failure_message(int st, int unit, std::string_view fmt) {
    if (st == 0 || st == iostat_bad_value || st == iostat_bad_format || st == iostat_format_mismatch) return;
    const std::string what = fmt.empty() ? std::string("a free-form read") : "a read by format " + std::string(fmt);
    const std::string from = unit < 0 ? std::string() : " from unit " + std::to_string(unit);
    if (st == iostat_end)
        set_io_message((unit < 0 ? "End of the input in " : "End of the file in ") + what + from);
    else if (st == iostat_record_too_long && unit >= 0)
        set_io_message("A line longer than " + std::to_string(max_line_length) + " characters in " + what + from);
    else
        set_io_message("Failure of " + what + from + ": " + iostat_message(st));
}

} // namespace krsl_text_records::format_detail

namespace krsl_text_records {

// Goes through the same cache, so a later use of the format on this thread needs no second parse.
// msg may be null; otherwise it is overwritten on success as well.
int check_format(std::string_view fmt, std::string* msg) {
    const format_detail::parsed_format& pf = format_detail::get_format(fmt);
    if (msg) *msg = pf.message;
    return pf.status;
}

// The reference is to the calling thread's own string and shows whatever message is set there
// next; copy it to keep the text.
const std::string& last_io_message() { return format_detail::io_message; }

} // namespace krsl_text_records
