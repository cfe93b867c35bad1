// krsl_magnetic_groups: the reader of the text database magnetic_data.txt.
//
// The file is read in free form (list-directed), one record per read: a
// record starts on a new line, its values may run over several lines, and
// what follows its last value on its last line is passed over.  The head
// holds the 48 non-hexagonal and the 24 hexagonal point operators
//     n "label" "x,y,z-text" m11 m21 m31 m12 m22 m32 m13 m23 m33
// (n the running number, the matrix first index fastest); then come the
// 1651 groups, each a block of records:
//     G1  BNS label parts (2), BNS number label, unified symbol, BNS symbol,
//         OG label parts (3), OG number label, OG symbol
//     G2  magnetic type
//     G3  (type 4) BNS-OG matrix (9), origin numerators (3), denominator
//     G4  operator count c          G5  c x (point operator, 3 numerators,
//                                           denominator, time inversion)
//     G6  lattice-vector count v    G7  v x (3 numerators, denominator)
//     G8  Wyckoff site count s
//     G9  per site: position count p, multiplicity, letter
//     G10 per position: 3 numerators, denominator, xyz matrix (9), moment
//         matrix (9)
//     G11-G17 (type 4) the same records G4-G10 for the OG setting.
// Records G5 and G7 take one line also when their count is 0.  A value
// that a slash or a null value leaves out of a record is 0 (an integer) or
// blank (a text), never what an earlier record held: a denominator or a
// time inversion left out is refused.
//
// Every count is checked where it is read against the bounds of the
// database (96 operators, 6 lattice vectors, 27 sites, 96 positions of a
// site), and every point-operator number against its table (1..24 for the
// trigonal and hexagonal groups, 1..48 for the others); a malformed value or
// the end of the file in any record, a count out of its bounds, a
// point-operator number outside its table, a denominator below 1 and a time
// inversion other than +1 and -1 end the read with a message naming the
// file, the line where the record begins, and the group.  The lines are
// read as the records need them: the reader holds the lines of one record,
// never the whole file.
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "magnetic_groups/KRSL_Magnetic_Groups.h"
#include "magnetic_groups/KRSL_Magnetic_Groups_Build.h"
#include "platform/KRSL_Platform.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_magnetic_groups {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
using detail::database_builder;
using detail::for_group;
using detail::setting_name;

namespace {

// The longest line of the file taken (the longest of the shipped file has
// 147 characters); a longer one ends the read.
constexpr std::size_t longest_line = 4096;
// The most lines one record may run over.
constexpr std::size_t longest_record = 16384;
// The longest path built from QUELMARK.
constexpr std::size_t path_length = 512;

// The lines of the file from the start of the next record on, read from the
// unit as the records need them.
class record_reader {
public:
    explicit record_reader(int unit) : unit_(unit) {}

    // One free-form read of the items from the start of the next record:
    // 0, iostat_end when the file ends first, or a positive error.
    int read(std::span<const ktr::in_item> items) {
        std::size_t ahead = 16;
        for (;;) {
            fill(ahead);
            std::size_t consumed = 0;
            const int rs = ktr::read_free_text(std::span<const std::string_view>(views_).subspan(head_), items, &consumed);
            // The record needs the line that could not be read.
            if (rs == ktr::iostat_end && stop_status_ != 0) {
                too_long_ = stop_status_ == ktr::iostat_record_too_long;
                record_line_ = stop_line_;
                return stop_status_;
            }
            // A record that needs more lines than the window holds: read on,
            // up to a bound far above any record of the database (its longest,
            // 576 integers, one to a line).
            if (rs == ktr::iostat_end && !at_end_) {
                if (ahead < longest_record) {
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
    template <class... T>
    int read_items(T&... xs) {
        const ktr::in_item items[] = {ktr::detail::in_of(xs)...};
        return read(items);
    }
    // The line where the last record began.
    int record_line() const { return record_line_; }
    bool too_long() const { return too_long_; }
    bool too_many_lines() const { return too_many_lines_; }

private:
    // At least `ahead` lines after the head, or all that the file has left
    // before its end or a line that cannot be read (too long).  The lines
    // are read in batches, the records already read dropped first, so that
    // the views are made again once per batch.  A line that cannot be read
    // ends the lines; it is reported only when a record needs it, so that
    // what follows the last group is never an error.
    void fill(std::size_t ahead) {
        if (at_end_ || stop_status_ != 0 || lines_.size() - head_ >= ahead) return;
        lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
        const std::size_t wanted = ahead + batch;
        while (lines_.size() < wanted) {
            std::string line;
            const int st = ktr::read_line(unit_, line);
            if (st == ktr::iostat_end) {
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

    static constexpr std::size_t batch = 512;
    int unit_;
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

// Puts the longest line that read_line takes back at the end of the read.
class line_limit_scope {
public:
    explicit line_limit_scope(std::size_t n) : saved_(ktr::max_line_length) { ktr::max_line_length = n; }
    ~line_limit_scope() { ktr::max_line_length = saved_; }
    line_limit_scope(const line_limit_scope&) = delete;
    line_limit_scope& operator=(const line_limit_scope&) = delete;

private:
    std::size_t saved_;
};

class text_database_reader {
public:
    text_database_reader(int unit, std::string path) : in_(unit), path_(std::move(path)) {}

    // Reads the whole file into the builder; false with err_magg set when a
    // record fails.
    bool read_all() { return read_point_operators() && read_groups(); }
    database_builder& builder() { return b_; }

private:
    // The failure of the record that began at line: "file, line N: what".
    bool fail_at(int line, std::string_view what) {
        std::string text(what);
        if (in_.too_long())
            text = ktr::format("(a,i0,a)", "the line is longer than ", static_cast<int>(longest_line), " characters");
        else if (in_.too_many_lines())
            text += ktr::format("(a,i0,a)", ": the record runs over more than ", static_cast<int>(longest_record), " lines");
        set_err_magg(ktr::position_message({path_, line}, text, err_magg_mess.size()));
        return false;
    }
    // The last read failed.
    bool fail_read(std::string_view what) { return fail_at(in_.record_line(), what); }
    // A value of the record just read is out of its bounds.
    bool fail_value(std::string_view what) { return fail_at(in_.record_line(), what); }

    bool read_point_operators() {
        for (int table = 0; table < 2; ++table) {
            const bool hex = table == 1;
            const int n = hex ? num_hex_point_ops : num_point_ops;
            const std::string kind = hex ? "hexagonal" : "nonhexagonal";
            for (int i = 1; i <= n; ++i) {
                msg_point_op_type& p = hex ? b_.db.hex_point_ops(i) : b_.db.point_ops(i);
                int number = 0;
                if (in_.read_items(number, p.label, p.xyz, p.matrix) != 0)
                    return fail_read(ktr::format("(a,i2)", "Error reading " + kind + " point operators for i = ", i));
                if (number != i) return fail_value("Error in numbering of " + kind + " point operators");
            }
        }
        const std::string failure = b_.map_point_operators();
        return failure.empty() || fail_at(0, failure);
    }

    bool read_groups() {
        for (int g = 1; g <= num_magnetic_groups; ++g) {
            msg_group_type& gr = b_.db.groups(g);
            if (in_.read_items(gr.nlabelparts_bns, gr.nlabel_bns, gr.spacegroup_label_unified, gr.spacegroup_label_bns,
                               gr.nlabelparts_og, gr.nlabel_og, gr.spacegroup_label_og) != 0)
                return fail_read(for_group("Error reading labels", g));
            if (in_.read_items(gr.magtype) != 0) return fail_read(for_group("Error reading magtype", g));
            if (gr.magtype == 4) {
                gr.bnsog_origin_denom = 0;
                if (in_.read_items(gr.bnsog_point_op, gr.bnsog_origin, gr.bnsog_origin_denom) != 0)
                    return fail_read(
                        for_group("Error reading bnsog_point_op, bnsog_origin and bnsog_origin_denom", g));
                const std::string bad = detail::check_bnsog_origin(gr);
                if (!bad.empty()) return fail_value(for_group(bad, g));
            }
            if (!read_setting(gr, msg_setting::bns, g)) return false;
            if (gr.magtype == 4 && !read_setting(gr, msg_setting::og, g)) return false;
        }
        return true;
    }

    // A count record: false (err_magg set) when it does not read or is out of 0..limit.
    bool read_count(int& count, std::string_view what, int limit, int g) {
        count = 0;
        if (in_.read_items(count) != 0) return fail_read(for_group("Error reading the " + std::string(what), g));
        const std::string bad = detail::check_count(what, count, limit);
        return bad.empty() || fail_value(for_group(bad, g));
    }
    // n integers in one record (one line when n is 0).  A slash or a null
    // value leaves a variable as it was: the n start at 0, so that nothing
    // of an earlier record takes the place of a value the list leaves out.
    int read_integers(int n) {
        std::fill_n(values_.begin(), n, 0);
        const ktr::in_item item = ktr::detail::in_elems(values_.data(), static_cast<std::size_t>(n));
        return in_.read(std::span<const ktr::in_item>(&item, 1));
    }

    bool read_setting(msg_group_type& gr, msg_setting s, int g) {
        const std::string name(setting_name(s));
        b_.open_setting(gr, s);
        int count = 0;
        if (!read_count(count, name + " operator count", max_group_ops, g)) return false;
        if (read_integers(6 * count) != 0) return fail_read(for_group("Error reading the " + name + " operators", g));
        for (int j = 1; j <= count; ++j) {
            const int* v = values_.data() + 6 * (j - 1);
            msg_operator_type op;
            op.point_op = v[0];
            op.trans = {v[1], v[2], v[3]};
            op.trans_denom = v[4];
            op.timeinv = v[5];
            const std::string bad = b_.add_operator(gr, s, j, g, op);
            if (!bad.empty()) return fail_value(for_group(bad, g));
        }
        if (!read_count(count, name + " lattice-vector count", max_lattice_vectors, g)) return false;
        if (read_integers(4 * count) != 0)
            return fail_read(for_group("Error reading the " + name + " lattice vectors", g));
        for (int j = 1; j <= count; ++j) {
            const int* v = values_.data() + 4 * (j - 1);
            msg_lattice_vector_type lv;
            lv.vector = {v[0], v[1], v[2]};
            lv.denom = v[3];
            const std::string bad = b_.add_lattice_vector(gr, s, j, lv);
            if (!bad.empty()) return fail_value(for_group(bad, g));
        }
        int sites = 0;
        if (!read_count(sites, name + " Wyckoff site count", max_wyckoff_sites, g)) return false;
        for (int w = 1; w <= sites; ++w) {
            msg_wyckoff_site_type site;
            if (in_.read_items(site.pos_count, site.mult, site.label) != 0)
                return fail_read(for_group(ktr::format("(a,i0)", "Error reading " + name + " Wyckoff site ", w), g));
            const std::string bad = b_.add_site(gr, s, w, site);
            if (!bad.empty()) return fail_value(for_group(bad, g));
            for (int k = 1; k <= site.pos_count; ++k) {
                msg_wyckoff_position_type p;
                p.fract_denom = 0;
                if (in_.read_items(p.fract, p.fract_denom, p.xyz, p.mag) != 0)
                    return fail_read(for_group(
                        ktr::format("(a,i0,a,i0)", "Error reading position ", k, " of " + name + " Wyckoff site ", w), g));
                const std::string bad_p = b_.add_position(s, k, w, p);
                if (!bad_p.empty()) return fail_value(for_group(bad_p, g));
            }
        }
        return true;
    }

    record_reader in_;
    std::string path_;
    database_builder b_;
    std::array<int, 6 * max_group_ops> values_{};
};

} // namespace

void read_magnetic_data() {
    init_err_magg();
    if (database_loaded) return;
    const std::string value = ktr::padded(krsl_platform::environment_value("QUELMARK"), path_length);
    const std::string folder = ktr::trim(value);
    if (folder.empty()) {
        set_err_magg(" => The QUELMARK environment variable is not defined! \n"
                     "    This is needed for localizing the data base: magnetic_data.txt\n"
                     "    that should be within the $QUELMARK/Databases directory");
        return;
    }
    std::string path = folder + (folder.back() == '/' ? "" : "/") + "Databases/magnetic_data.txt";
    if (path.size() > path_length) path.resize(path_length);
    path = ktr::trim(path);
    const int lun = su::get_logunit();
    if (lun < 0 || ktr::open_unit(lun, path, "old", "rewind", "formatted", "read") != 0) {
        set_err_magg(ktr::with_file_name("     Error opening the data base: ", path, "", err_magg_mess.size()));
        return;
    }
    {
        const line_limit_scope limit(longest_line);
        text_database_reader reader(lun, path);
        if (reader.read_all()) reader.builder().install();
    }
    ktr::close_unit(lun);
}

} // namespace krsl_magnetic_groups
