// krsl_magnetic_groups: the error pair, the accessors of the database in
// place, the look-up of a group by name, and what the two readers share:
// the checks of the values they read and the builder that puts a complete
// database in place.
#include "magnetic_groups/KRSL_Magnetic_Groups.h"

#include <utility>

#include "magnetic_groups/KRSL_Magnetic_Groups_Build.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "symmetry/KRSL_Symmetry_Tables.h"

namespace krsl_magnetic_groups {

namespace ktr = krsl_text_records;
namespace symm = krsl_crystallographic_symmetry;
namespace symtab = krsl_symmetry_tables;

// Clears the error pair. Nothing else in this module resets it, so a caller that tests err_magg
// after an operation clears it beforehand.
void init_err_magg() {
    err_magg = false;
    err_magg_mess.clear();
}

// Sets flag and message together; a later call replaces the earlier message, so just the last
// error is kept.
void set_err_magg(std::string_view message) {
    err_magg = true;
    err_magg_mess = message;
}

// A system runs from its own first group up to, but not including, the first group of the next.
// For s = 7 this asks first_group_of_system for entry 8, which must therefore lie beyond the last
// group. A number in none of the seven ranges gives 0.
int magnetic_crystal_system(int g) {
    for (long s = 1; s <= 7; ++s)
        if (g >= first_group_of_system(s) && g < first_group_of_system(s + 1)) return static_cast<int>(s);
    return 0;
}

// Assigning an empty value drops the groups and all their entries at once. References handed out
// earlier by the accessors must not be used afterwards.
void deallocate_database() {
    if (!database_loaded) return;
    magnetic_database = magnetic_database_type{};
    database_loaded = false;
}

// ---- accessors ------------------------------------------------------------------------------

namespace {

// An index of a group's entries beyond the group's own count is a fault of
// the caller, reported as for an array.
long checked(const char* name, int index, int count, long first) {
    // Entries of all groups share one array, and first is the number of entries stored ahead of
    // this group's. With first = 120, index 1 is element 121. The group's own count is the bound
    // tested, because an index past it would still land inside the array, on another group's
    // entry.
    if (index < 1 || index > count) ktr::array_bound_violation(name, 1, index, 1, count);
    return first + index;
}

bool is_og(msg_setting s) { return s == msg_setting::og; }

// The block whose counts the database shares between the settings: the OG
// one of a group of type 4.
const msg_setting_block_type& shared_block(int g) {
    // Callers that ask for a count without naming a setting all come through this choice: OG for
    // magtype 4, BNS for the other types.
    const msg_group_type& gr = group_entry(g);
    return gr.magtype == 4 ? gr.og : gr.bns;
}

} // namespace

// The reference points into the database in place, so it holds only until that database is
// released or replaced. A database must be loaded before this or any accessor built on it is
// called.
const msg_group_type& group_entry(int g) { return magnetic_database.groups(g); }

const msg_setting_block_type& setting_block(msg_setting s, int g) {
    const msg_group_type& gr = group_entry(g);
    return is_og(s) ? gr.og : gr.bns;
}

// j counts from 1 within the one group and setting. The block supplies both the limit and the
// offset that turn j into an element of the common operator array.
const msg_operator_type& group_operator(msg_setting s, int j, int g) {
    const msg_setting_block_type& b = setting_block(s, g);
    return magnetic_database.operators(checked(is_og(s) ? "ops_og" : "ops_bns", j, b.operator_count, b.first_operator));
}

const msg_lattice_vector_type& group_lattice_vector(msg_setting s, int j, int g) {
    const msg_setting_block_type& b = setting_block(s, g);
    return magnetic_database.lattice_vectors(
        checked(is_og(s) ? "lattice_og_vectors" : "lattice_bns_vectors", j, b.lattice_vector_count, b.first_lattice_vector));
}

const msg_wyckoff_site_type& group_wyckoff_site(msg_setting s, int w, int g) {
    const msg_setting_block_type& b = setting_block(s, g);
    return magnetic_database.sites(checked(is_og(s) ? "wyckoff_og_sites" : "wyckoff_bns_sites", w, b.site_count, b.first_site));
}

// Two steps are needed: the group's block leads to site w, and the site carries its own count and
// offset into the common array of positions. Both w and k are checked, each against its own count.
const msg_wyckoff_position_type& group_wyckoff_position(msg_setting s, int k, int w, int g) {
    const msg_wyckoff_site_type& site = group_wyckoff_site(s, w, g);
    return magnetic_database.positions(
        checked(is_og(s) ? "wyckoff_og_positions" : "wyckoff_bns_positions", k, site.pos_count, site.first_position));
}

// The same point_op number means a different rotation in each of the two tables, so the group
// decides which one is read.
const msg_point_op_type& group_operator_rotation(msg_setting s, int j, int g) {
    const int p = group_operator(s, j, g).point_op;
    return uses_hexagonal_table(g) ? magnetic_database.hex_point_ops(p) : magnetic_database.point_ops(p);
}

int ops_count(int g) { return shared_block(g).operator_count; }
int wyckoff_site_count(int g) { return shared_block(g).site_count; }

// The setting is chosen by the same rule as in shared_block, so w runs from 1 to
// wyckoff_site_count(g).
int wyckoff_pos_count(int w, int g) {
    return group_wyckoff_site(group_entry(g).magtype == 4 ? msg_setting::og : msg_setting::bns, w, g).pos_count;
}
int wyckoff_mult(int w, int g) {
    return group_wyckoff_site(group_entry(g).magtype == 4 ? msg_setting::og : msg_setting::bns, w, g).mult;
}
const fstring<1>& wyckoff_label(int w, int g) {
    return group_wyckoff_site(group_entry(g).magtype == 4 ? msg_setting::og : msg_setting::bns, w, g).label;
}

// ---- the group of a name ----------------------------------------------------------------------

int find_magnetic_group(std::string_view name) {
    if (!database_loaded) return 0;
    const std::string text = ktr::trim(name);
    if (text.empty()) return 0;
    // A sequential number: digits only (BNS and OG labels hold points).
    if (text.find_first_not_of("0123456789") == std::string::npos) {
        int n = 0;
        // The length is tested before the conversion, so a long run of digits is turned away
        // without being read: "12345" gives 0 at once, while "0012" is read as 12.
        if (text.size() > 4 || ktr::read_free(text, n) != 0) return 0;
        return n >= 1 && n <= num_magnetic_groups ? n : 0;
    }
    // The groups are scanned in ascending order and the first match wins, so a label shared by
    // several groups gives the lowest number. Within a group any of the five labels will do.
    for (int g = 1; g <= num_magnetic_groups; ++g) {
        const msg_group_type& gr = group_entry(g);
        if (gr.nlabel_bns == text || gr.spacegroup_label_bns == text || gr.nlabel_og == text ||
            gr.spacegroup_label_og == text || gr.spacegroup_label_unified == text)
            return g;
    }
    return 0;
}

// ---- comparison of two databases ----------------------------------------------------------------

namespace {

// table_number is filled in by map_point_operators, so both databases should have been through
// that step before they are compared.
bool same_point_op(const msg_point_op_type& a, const msg_point_op_type& b) {
    return a.label == b.label && a.xyz == b.xyz && a.matrix == b.matrix && a.table_number == b.table_number;
}
// Numerators and denominator are compared as stored, not as fractions: a translation of 1/2 and
// one of 2/4 count as different.
bool same_operator(const msg_operator_type& a, const msg_operator_type& b) {
    return a.point_op == b.point_op && a.trans == b.trans && a.trans_denom == b.trans_denom && a.timeinv == b.timeinv;
}
bool same_vector(const msg_lattice_vector_type& a, const msg_lattice_vector_type& b) {
    return a.vector == b.vector && a.denom == b.denom;
}
bool same_position(const msg_wyckoff_position_type& a, const msg_wyckoff_position_type& b) {
    return a.fract == b.fract && a.fract_denom == b.fract_denom && a.xyz == b.xyz && a.mag == b.mag;
}

// Entries are matched by their place within the block, each side using its own offsets. The
// offsets themselves are not compared, so two databases that laid out their arrays differently can
// still be equal.
bool same_setting(const magnetic_database_type& da, const msg_setting_block_type& a, const magnetic_database_type& db,
                  const msg_setting_block_type& b) {
    // Equal counts come first because the loops below take their limits from a and index b with
    // them.
    if (a.operator_count != b.operator_count || a.lattice_vector_count != b.lattice_vector_count ||
        a.site_count != b.site_count)
        return false;
    for (long j = 1; j <= a.operator_count; ++j)
        if (!same_operator(da.operators(a.first_operator + j), db.operators(b.first_operator + j))) return false;
    for (long j = 1; j <= a.lattice_vector_count; ++j)
        if (!same_vector(da.lattice_vectors(a.first_lattice_vector + j), db.lattice_vectors(b.first_lattice_vector + j)))
            return false;
    for (long w = 1; w <= a.site_count; ++w) {
        const msg_wyckoff_site_type& sa = da.sites(a.first_site + w);
        const msg_wyckoff_site_type& sb = db.sites(b.first_site + w);
        // The position counts must agree before the inner loop, which uses the count of sa for
        // both sites.
        if (sa.pos_count != sb.pos_count || sa.mult != sb.mult || !(sa.label == sb.label)) return false;
        for (long k = 1; k <= sa.pos_count; ++k)
            if (!same_position(da.positions(sa.first_position + k), db.positions(sb.first_position + k))) return false;
    }
    return true;
}

} // namespace

// Stops at the first difference. With with_unified false the unified labels are ignored, so
// databases that differ in nothing else compare as equal.
bool same_database(const magnetic_database_type& a, const magnetic_database_type& b, bool with_unified) {
    for (long i = 1; i <= num_point_ops; ++i)
        if (!same_point_op(a.point_ops(i), b.point_ops(i))) return false;
    for (long i = 1; i <= num_hex_point_ops; ++i)
        if (!same_point_op(a.hex_point_ops(i), b.hex_point_ops(i))) return false;
    // The loop below runs over the bounds of a and reads b with the same indices, so unequal sizes
    // end the comparison here.
    if (a.groups.size() != b.groups.size()) return false;
    for (long g = a.groups.lbound(); g <= a.groups.ubound(); ++g) {
        const msg_group_type& x = a.groups(g);
        const msg_group_type& y = b.groups(g);
        if (!(x.nlabelparts_bns == y.nlabelparts_bns) || !(x.nlabel_bns == y.nlabel_bns) ||
            !(x.spacegroup_label_bns == y.spacegroup_label_bns) || !(x.nlabelparts_og == y.nlabelparts_og) ||
            !(x.nlabel_og == y.nlabel_og) || !(x.spacegroup_label_og == y.spacegroup_label_og) ||
            x.magtype != y.magtype)
            return false;
        if (with_unified && !(x.spacegroup_label_unified == y.spacegroup_label_unified)) return false;
        // The BNS-OG transformation is compared for type 4 alone; for other types a difference in
        // these fields is passed over.
        if (x.magtype == 4 && (!(x.bnsog_point_op == y.bnsog_point_op) || !(x.bnsog_origin == y.bnsog_origin) ||
                               x.bnsog_origin_denom != y.bnsog_origin_denom))
            return false;
        if (!same_setting(a, x.bns, b, y.bns) || !same_setting(a, x.og, b, y.og)) return false;
    }
    return true;
}

// ---- what the readers share ---------------------------------------------------------------------

namespace detail {

std::string_view setting_name(msg_setting s) { return is_og(s) ? "OG" : "BNS"; }

// The i4 field right-justifies the group number in four columns, so group 7 is preceded by three
// extra blanks.
std::string for_group(std::string_view text, int g) { return ktr::format("(a,a,i4)", text, " for MSG = ", g); }

// As with the other checks here, an empty string means the value is good. Both ends are allowed:
// with limit 27, counts 0 and 27 pass, while 28 gives a message ending in "= 28 outside 0..27".
std::string check_count(std::string_view what, int count, int limit) {
    if (count >= 0 && count <= limit) return {};
    return ktr::format("(a,a,i0,a,i0)", what, " = ", count, " outside 0..", limit);
}

std::string check_bnsog_origin(const msg_group_type& gr) {
    if (gr.bnsog_origin_denom >= 1) return {};
    return ktr::format("(a,i0)", "Denominator of the BNS-OG origin ", gr.bnsog_origin_denom);
}

// Only the group records have a size known in advance. Operators, lattice vectors, sites and
// positions gather in growing vectors until install.
database_builder::database_builder() { db.groups.allocate(1, num_magnetic_groups); }

namespace {

// The writable counterpart of setting_block: it works on the record being built, not on the
// database in place.
msg_setting_block_type& block_of(msg_group_type& gr, msg_setting s) { return is_og(s) ? gr.og : gr.bns; }

// The upper limit for point_op depends on the group's table, so g must be the number of the group
// being read. When several values are bad, the message names the first in this order: point
// operator, denominator, time inversion.
std::string entry_error_operator(msg_setting s, int j, int g, const msg_operator_type& op) {
    const int last = uses_hexagonal_table(g) ? num_hex_point_ops : num_point_ops;
    const bool bad_point_op = op.point_op < 1 || op.point_op > last;
    const bool bad_timeinv = op.timeinv != 1 && op.timeinv != -1;
    if (!bad_point_op && op.trans_denom >= 1 && !bad_timeinv) return {};
    const std::string of = ktr::format("(a,i0)", " of " + std::string(setting_name(s)) + " operator ", j);
    if (bad_point_op)
        return ktr::format("(a,i0,a,a,i0,a)", "Point operator ", op.point_op, of, " outside 1..", last,
                           uses_hexagonal_table(g) ? " (hexagonal table)" : "");
    if (op.trans_denom < 1) return ktr::format("(a,i0,a)", "Translation denominator ", op.trans_denom, of);
    return ktr::format("(a,i0,a,a)", "Time inversion ", op.timeinv, of, " is not 1 or -1");
}

std::string entry_error_lattice_vector(msg_setting s, int j, const msg_lattice_vector_type& v) {
    if (v.denom >= 1) return {};
    return ktr::format("(a,i0,a,i0)", "Denominator ", v.denom, " of " + std::string(setting_name(s)) + " lattice vector ", j);
}

// The range is tested here first so that the descriptive text is put together only for a bad
// count.
std::string entry_error_site(msg_setting s, int w, const msg_wyckoff_site_type& site) {
    if (site.pos_count >= 0 && site.pos_count <= max_site_positions) return {};
    return check_count(ktr::format("(a,i0)", "Position count of " + std::string(setting_name(s)) + " Wyckoff site ", w),
                       site.pos_count, max_site_positions);
}

std::string entry_error_position(msg_setting s, int k, int w, const msg_wyckoff_position_type& p) {
    if (p.fract_denom >= 1) return {};
    return ktr::format("(a,i0,a,i0,a,i0)", "Denominator ", p.fract_denom, " of position ", k,
                       " of " + std::string(setting_name(s)) + " Wyckoff site ", w);
}

} // namespace

// Notes the present lengths of the vectors as the offsets of this block and sets its counts to
// zero. It must come before the block's first entry, and all entries of the block must be added
// before another setting is opened, since a block is one unbroken run. With 120 operators stored,
// first_operator is 120 and the next one added becomes element 121.
void database_builder::open_setting(msg_group_type& gr, msg_setting s) {
    msg_setting_block_type& b = block_of(gr, s);
    b = msg_setting_block_type{};
    b.first_operator = static_cast<long>(operators_.size());
    b.first_lattice_vector = static_cast<long>(lattice_vectors_.size());
    b.first_site = static_cast<long>(sites_.size());
}

// The operator is appended, so the order of calls fixes its index; j serves only the message. A
// rejected operator leaves both the vector and the count as they were.
std::string database_builder::add_operator(msg_group_type& gr, msg_setting s, int j, int g, const msg_operator_type& op) {
    std::string bad = entry_error_operator(s, j, g, op);
    if (!bad.empty()) return bad;
    operators_.push_back(op);
    ++block_of(gr, s).operator_count;
    return bad;
}

std::string database_builder::add_lattice_vector(msg_group_type& gr, msg_setting s, int j, const msg_lattice_vector_type& v) {
    std::string bad = entry_error_lattice_vector(s, j, v);
    if (!bad.empty()) return bad;
    lattice_vectors_.push_back(v);
    ++block_of(gr, s).lattice_vector_count;
    return bad;
}

// The site is taken by value because its first_position is set here, from the number of positions
// stored so far. Its positions must therefore follow before the next site is added, and exactly
// pos_count of them, since add_position does not count.
std::string database_builder::add_site(msg_group_type& gr, msg_setting s, int w, msg_wyckoff_site_type site) {
    std::string bad = entry_error_site(s, w, site);
    if (!bad.empty()) return bad;
    site.first_position = static_cast<long>(positions_.size());
    sites_.push_back(site);
    ++block_of(gr, s).site_count;
    return bad;
}

// Changes neither site nor block: the position belongs to whichever site's range it falls in, and
// k and w are used only in the message.
std::string database_builder::add_position(msg_setting s, int k, int w, const msg_wyckoff_position_type& p) {
    std::string bad = entry_error_position(s, k, w, p);
    if (!bad.empty()) return bad;
    positions_.push_back(p);
    return bad;
}

namespace {

// The rotation of a point-operation text of the symmetry tables ("x-y,x,z").
mat3_i table_rotation(std::string_view text) {
    mat3_i r;
    symm::read_xsym(text, 1, r, nullptr, false);
    return r;
}

// The table numbers of the point operators ops from the point-operation
// table of the symmetry module with the same number of entries; "" or the
// message naming the first operator whose rotation the table lacks.
template <class Ops, class Table>
std::string map_table(Ops& ops, const Table& table, std::string_view kind, std::string_view table_kind) {
    // The table's length also limits the loop over ops, so both must hold the same number of
    // entries.
    const long n = Table::extent;
    for (long i = 1; i <= n; ++i) {
        msg_point_op_type& p = ops(i);
        // Zero marks "not found yet": it keeps the search below going and afterwards shows whether
        // it failed.
        p.table_number = 0;
        for (long k = 1; k <= n && p.table_number == 0; ++k)
            if (table_rotation(table(k).view()) == p.matrix) p.table_number = static_cast<int>(k);
        if (p.table_number == 0)
            return ktr::format("(a,i2,a)", "The rotation of " + std::string(kind) + " point operator i = ", static_cast<int>(i),
                               " is none of the " + std::string(table_kind) + " point operations");
    }
    return {};
}

// Element k of the vector becomes element k + 1 of the array. This shift is what makes an offset
// taken from a vector's length plus an index from 1 reach the right entry. An empty vector gives
// an array with bounds 1 to 0.
template <class Vector>
void move_into(std::vector<Vector>& from, array1<Vector>& to) {
    to.allocate(1, static_cast<long>(from.size()));
    for (std::size_t k = 0; k < from.size(); ++k) to(static_cast<long>(k) + 1) = std::move(from[k]);
    from.clear();
    from.shrink_to_fit();
}

} // namespace

// Works on the builder's own database, so it must run before install moves that away. The
// hexagonal table is tried only when the first mapping succeeded, so the first failure is the one
// returned.
std::string database_builder::map_point_operators() {
    // read_xsym reports through the symmetry module's pair; it is put back.
    const bool err = symm::err_symm;
    // This has to be a copy: a reference would follow whatever read_xsym writes and there would be
    // nothing left to restore.
    const ktr::message_text mess = symm::err_symm_mess;
    std::string failure = map_table(db.point_ops, symtab::litvin_point_op, "nonhexagonal", "cubic");
    if (failure.empty()) failure = map_table(db.hex_point_ops, symtab::litvin_point_op_hex, "hexagonal", "hexagonal");
    // Reached after a failed mapping as well, so the failure is reported through the returned text
    // alone.
    symm::err_symm = err;
    symm::err_symm_mess = mess;
    return failure;
}

// The vectors are moved into db before db itself is moved, and the flag is raised last, when the
// database is complete. Any database already in place is replaced, which ends the life of
// references into it. The builder is emptied by this and cannot be used for a second database.
void database_builder::install() {
    move_into(operators_, db.operators);
    move_into(lattice_vectors_, db.lattice_vectors);
    move_into(sites_, db.sites);
    move_into(positions_, db.positions);
    magnetic_database = std::move(db);
    database_loaded = true;
}

} // namespace detail

} // namespace krsl_magnetic_groups
