// krsl_magnetic_groups: the stream copy magnetic_data.bin of the database.
//
// The file is a stream of fixed-width machine values in the order of the
// records of the text file: integers of 4 bytes (two's complement,
// little-endian), texts of their field length, blank-padded, 3x3 matrices as
// nine integers with the first index fastest; no header, no record markers.
//   head: per point operator (48, then 24): running number, label (8),
//         xyz text (10), matrix (36 bytes)
//   per group: BNS label parts (2), BNS number label (12), BNS symbol (14),
//         OG label parts (3), OG number label (12), OG symbol (14); magnetic
//         type; (type 4) BNS-OG matrix, origin (3), denominator; then per
//         setting (BNS, and OG for type 4): operator count and per operator
//         point operator, 3 numerators, denominator, time inversion; vector
//         count and per vector 3 numerators, denominator; site count and per
//         site position count, multiplicity, letter (1 byte) followed by its
//         positions (3 numerators, denominator, xyz matrix, moment matrix).
// The unified symbols are not in the file.  The reader checks every count
// and number as the text reader does and reports a missing or short file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "magnetic_groups/KRSL_Magnetic_Groups.h"
#include "magnetic_groups/KRSL_Magnetic_Groups_Build.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_magnetic_groups {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
using detail::for_group;
using detail::setting_name;

namespace {

constexpr std::string_view stream_file = "magnetic_data.bin";

// The elements of a fixed vector or matrix, the first index fastest.
template <long Lo, long Hi>
std::span<const int> elements(const fixed_array1<int, Lo, Hi>& a) {
    return a.span();
}
template <long R, long C>
std::span<const int> elements(const krsl_text_records::fixed_array2<int, R, C>& a) {
    return std::span<const int>(a.data(), static_cast<std::size_t>(R * C));
}
template <long Lo, long Hi>
std::span<int> elements(fixed_array1<int, Lo, Hi>& a) {
    return a.span();
}
template <long R, long C>
std::span<int> elements(krsl_text_records::fixed_array2<int, R, C>& a) {
    return std::span<int>(a.data(), static_cast<std::size_t>(R * C));
}

template <class Array>
void put_ints(ktr::raw_record_writer& w, const Array& a) {
    for (const int v : elements(a)) w.put_i32(v);
}

void put_setting(ktr::raw_record_writer& w, msg_setting s, int g) {
    const msg_setting_block_type& b = setting_block(s, g);
    w.put_i32(b.operator_count);
    for (int j = 1; j <= b.operator_count; ++j) {
        const msg_operator_type& op = group_operator(s, j, g);
        w.put_i32(op.point_op);
        put_ints(w, op.trans);
        w.put_i32(op.trans_denom);
        w.put_i32(op.timeinv);
    }
    w.put_i32(b.lattice_vector_count);
    for (int j = 1; j <= b.lattice_vector_count; ++j) {
        const msg_lattice_vector_type& v = group_lattice_vector(s, j, g);
        put_ints(w, v.vector);
        w.put_i32(v.denom);
    }
    w.put_i32(b.site_count);
    for (int k = 1; k <= b.site_count; ++k) {
        const msg_wyckoff_site_type& site = group_wyckoff_site(s, k, g);
        w.put_i32(site.pos_count);
        w.put_i32(site.mult);
        w.put_text(site.label.view(), 1);
        for (int p = 1; p <= site.pos_count; ++p) {
            const msg_wyckoff_position_type& pos = group_wyckoff_position(s, p, k, g);
            put_ints(w, pos.fract);
            w.put_i32(pos.fract_denom);
            put_ints(w, pos.xyz);
            put_ints(w, pos.mag);
        }
    }
}

void put_point_op(ktr::raw_record_writer& w, int i, const msg_point_op_type& p) {
    w.put_i32(i);
    w.put_text(p.label.view(), p.label.size());
    w.put_text(p.xyz.view(), p.xyz.size());
    put_ints(w, p.matrix);
}

// The reader of the stream: blocks of known size read whole, their values
// taken in order.
class stream_reader {
public:
    explicit stream_reader(int unit) : unit_(unit) {}

    // Reads the next n bytes; false when the file ends first.
    bool next(std::size_t n) {
        offset_ += block_.size();
        block_.assign(n, '\0');
        pos_ = 0;
        if (n == 0) return true;
        const int st = ktr::read_stream(unit_, std::as_writable_bytes(std::span<char>(block_.data(), n)));
        if (st != 0) ended_ = true;
        return st == 0;
    }
    int i32() {
        const std::uint32_t v = static_cast<std::uint32_t>(byte(0)) | static_cast<std::uint32_t>(byte(1)) << 8 |
                                static_cast<std::uint32_t>(byte(2)) << 16 | static_cast<std::uint32_t>(byte(3)) << 24;
        pos_ += 4;
        return static_cast<int>(v);
    }
    template <class Array>
    void ints(Array& a) {
        for (int& v : elements(a)) v = i32();
    }
    template <std::size_t N>
    void text(fstring<N>& t) {
        t = std::string_view(block_).substr(pos_, N);
        pos_ += N;
    }
    // The byte offset of the block being read.
    std::size_t offset() const { return offset_; }
    bool ended() const { return ended_; }

private:
    unsigned char byte(std::size_t k) const { return static_cast<unsigned char>(block_[pos_ + k]); }
    int unit_;
    std::string block_;
    std::size_t pos_ = 0;
    std::size_t offset_ = 0;
    bool ended_ = false;
};

class stream_database_reader {
public:
    explicit stream_database_reader(int unit) : in_(unit) {}

    bool read_all() {
        for (int table = 0; table < 2; ++table) {
            const bool hex = table == 1;
            const int n = hex ? num_hex_point_ops : num_point_ops;
            for (int i = 1; i <= n; ++i) {
                if (!in_.next(58)) return fail("the file ends within the point operators");
                msg_point_op_type& p = hex ? b_.db.hex_point_ops(i) : b_.db.point_ops(i);
                in_.i32();  // the running number
                in_.text(p.label);
                in_.text(p.xyz);
                in_.ints(p.matrix);
            }
        }
        const std::string failure = b_.map_point_operators();
        if (!failure.empty()) return fail(failure);
        for (int g = 1; g <= num_magnetic_groups; ++g) {
            msg_group_type& gr = b_.db.groups(g);
            if (!in_.next(76)) return fail(for_group("The file ends within the labels", g));
            in_.ints(gr.nlabelparts_bns);
            in_.text(gr.nlabel_bns);
            in_.text(gr.spacegroup_label_bns);
            in_.ints(gr.nlabelparts_og);
            in_.text(gr.nlabel_og);
            in_.text(gr.spacegroup_label_og);
            gr.magtype = in_.i32();
            if (gr.magtype == 4) {
                if (!in_.next(52)) return fail(for_group("The file ends within the BNS-OG transformation", g));
                in_.ints(gr.bnsog_point_op);
                in_.ints(gr.bnsog_origin);
                gr.bnsog_origin_denom = in_.i32();
                const std::string bad = detail::check_bnsog_origin(gr);
                if (!bad.empty()) return fail(for_group(bad, g));
            }
            if (!read_setting(gr, msg_setting::bns, g)) return false;
            if (gr.magtype == 4 && !read_setting(gr, msg_setting::og, g)) return false;
        }
        return true;
    }
    detail::database_builder& builder() { return b_; }

private:
    bool fail(std::string_view what) {
        set_err_magg(ktr::with_file_name("", stream_file, ktr::format("(a,i0,a)", ", byte ", static_cast<long>(in_.offset()), ": ") + std::string(what),
                                         err_magg_mess.size()));
        return false;
    }
    // A count of 4 bytes in 0..limit; false with the message otherwise.
    bool count(int& n, const std::string& what, int limit, int g) {
        if (!in_.next(4)) return fail(for_group("The file ends before the " + what, g));
        n = in_.i32();
        const std::string bad = detail::check_count(what, n, limit);
        return bad.empty() || fail(for_group(bad, g));
    }

    bool read_setting(msg_group_type& gr, msg_setting s, int g) {
        const std::string name(setting_name(s));
        b_.open_setting(gr, s);
        int n = 0;
        if (!count(n, name + " operator count", max_group_ops, g)) return false;
        if (!in_.next(24 * static_cast<std::size_t>(n))) return fail(for_group("The file ends within the " + name + " operators", g));
        for (int j = 1; j <= n; ++j) {
            msg_operator_type op;
            op.point_op = in_.i32();
            in_.ints(op.trans);
            op.trans_denom = in_.i32();
            op.timeinv = in_.i32();
            const std::string bad = b_.add_operator(gr, s, j, g, op);
            if (!bad.empty()) return fail(for_group(bad, g));
        }
        if (!count(n, name + " lattice-vector count", max_lattice_vectors, g)) return false;
        if (!in_.next(16 * static_cast<std::size_t>(n)))
            return fail(for_group("The file ends within the " + name + " lattice vectors", g));
        for (int j = 1; j <= n; ++j) {
            msg_lattice_vector_type v;
            in_.ints(v.vector);
            v.denom = in_.i32();
            const std::string bad = b_.add_lattice_vector(gr, s, j, v);
            if (!bad.empty()) return fail(for_group(bad, g));
        }
        int sites = 0;
        if (!count(sites, name + " Wyckoff site count", max_wyckoff_sites, g)) return false;
        for (int w = 1; w <= sites; ++w) {
            if (!in_.next(9)) return fail(for_group(ktr::format("(a,i0)", "The file ends within " + name + " Wyckoff site ", w), g));
            msg_wyckoff_site_type site;
            site.pos_count = in_.i32();
            site.mult = in_.i32();
            in_.text(site.label);
            const std::string bad = b_.add_site(gr, s, w, site);
            if (!bad.empty()) return fail(for_group(bad, g));
            if (!in_.next(88 * static_cast<std::size_t>(site.pos_count)))
                return fail(for_group(ktr::format("(a,i0)", "The file ends within the positions of " + name + " Wyckoff site ", w), g));
            for (int k = 1; k <= site.pos_count; ++k) {
                msg_wyckoff_position_type p;
                in_.ints(p.fract);
                p.fract_denom = in_.i32();
                in_.ints(p.xyz);
                in_.ints(p.mag);
                const std::string bad_p = b_.add_position(s, k, w, p);
                if (!bad_p.empty()) return fail(for_group(bad_p, g));
            }
        }
        return true;
    }

    stream_reader in_;
    detail::database_builder b_;
};

} // namespace

void write_magnetic_binary() {
    init_err_magg();
    if (!database_loaded) {
        set_err_magg("No magnetic database is loaded: " + std::string(stream_file) + " is not written");
        return;
    }
    ktr::raw_record_writer w;
    for (int i = 1; i <= num_point_ops; ++i) put_point_op(w, i, magnetic_database.point_ops(i));
    for (int i = 1; i <= num_hex_point_ops; ++i) put_point_op(w, i, magnetic_database.hex_point_ops(i));
    for (int g = 1; g <= num_magnetic_groups; ++g) {
        const msg_group_type& gr = group_entry(g);
        put_ints(w, gr.nlabelparts_bns);
        w.put_text(gr.nlabel_bns.view(), gr.nlabel_bns.size());
        w.put_text(gr.spacegroup_label_bns.view(), gr.spacegroup_label_bns.size());
        put_ints(w, gr.nlabelparts_og);
        w.put_text(gr.nlabel_og.view(), gr.nlabel_og.size());
        w.put_text(gr.spacegroup_label_og.view(), gr.spacegroup_label_og.size());
        w.put_i32(gr.magtype);
        if (gr.magtype == 4) {
            put_ints(w, gr.bnsog_point_op);
            put_ints(w, gr.bnsog_origin);
            w.put_i32(gr.bnsog_origin_denom);
        }
        put_setting(w, msg_setting::bns, g);
        if (gr.magtype == 4) put_setting(w, msg_setting::og, g);
    }
    const int lun = su::get_logunit();
    if (lun < 0 || ktr::open_unit(lun, stream_file, "replace", "rewind", "unformatted", "write", "stream") != 0) {
        set_err_magg("Error opening " + std::string(stream_file) + " for writing");
        return;
    }
    const int st = ktr::write_stream(lun, w.bytes());
    const int cl = ktr::close_unit(lun);
    if (st != 0 || cl != 0) set_err_magg("Error writing " + std::string(stream_file) + ": " + ktr::iostat_message(st != 0 ? st : cl));
}

void read_magnetic_binary() {
    init_err_magg();
    const int lun = su::get_logunit();
    if (lun < 0 || ktr::open_unit(lun, stream_file, "old", "rewind", "unformatted", "read", "stream") != 0) {
        set_err_magg("Error opening the stream file: " + std::string(stream_file));
        return;
    }
    stream_database_reader reader(lun);
    const bool complete = reader.read_all();
    ktr::close_unit(lun);
    if (!complete) return;
    // The unified symbols of the database in place before.
    for (int g = 1; g <= num_magnetic_groups; ++g)
        reader.builder().db.groups(g).spacegroup_label_unified =
            database_loaded ? group_entry(g).spacegroup_label_unified : fstring<27>();
    reader.builder().install();
}

} // namespace krsl_magnetic_groups
