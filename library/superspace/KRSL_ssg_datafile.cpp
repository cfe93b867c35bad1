// krsl_ssg_datafile: the readers of the superspace-group database.
#include "superspace/KRSL_ssg_datafile.h"

#include <memory>
#include <string>
#include <vector>

#include "text_records/KRSL_Text_Records_Free_Records.h"

namespace krsl_ssg_datafile {

namespace ktr = krsl_text_records;

// The flag guards the whole body: while a database is held, the call leaves its extents alone even
// if larger counts are asked for. A caller that needs other extents has to call
// deallocate_ssg_database first, as both readers below do.
void allocate_ssg_database(std::int32_t nclass, std::int32_t ngroup) {
    if (ssg_database_allocated) return;
    classes.deallocate();
    groups.deallocate();
    pos_class.deallocate();
    pos_group.deallocate();
    // A negative count is taken as 0, giving the empty range 1 to 0.
    classes.allocate(1, std::max(nclass, 0));
    groups.allocate(1, std::max(ngroup, 0));
    pos_class.allocate(1, std::max(nclass, 0), 0);
    pos_group.allocate(1, std::max(ngroup, 0), 0);
    ssg_database_allocated = true;
}

void deallocate_ssg_database() {
    if (!ssg_database_allocated) return;
    classes.deallocate();
    groups.deallocate();
    pos_class.deallocate();
    pos_group.deallocate();
    // The counts go back to 0 together with the arrays, so that no loop up to nclasses or ngroups
    // indexes freed storage.
    nclasses = 0;
    ngroups = 0;
    ssg_database_allocated = false;
}

std::string database_file_name(std::string_view folder, std::string_view file) {
    const std::string f = ktr::trim(folder);
    if (f.empty()) return std::string(file);
    // back() needs a non-empty string, so the empty test has to stay ahead of this one.
    if (f.back() == '/') return f + std::string(file);
    return f + "/" + std::string(file);
}

namespace {

// An open text file read by free-form records, closed at the end of the scope.
class database_reader {
public:
    // A failed open is not reported here: open_ stays false and reader_ stays null. Since the
    // reading methods dereference reader_ without a test, callers must check open() first.
    explicit database_reader(std::string name) : name_(std::move(name)) {
        unit_ = ktr::find_free_unit();
        if (unit_ > 0 && ktr::open_unit(unit_, name_, "old", "rewind", "formatted", "read") == 0) {
            open_ = true;
            reader_ = std::make_unique<ktr::free_record_reader>(unit_);
        }
    }
    // Only a unit this object opened is closed, and the body runs before the members are
    // destroyed, so reader_ still exists at that moment.
    ~database_reader() {
        if (open_) ktr::close_unit(unit_);
    }
    // A copy would close the same unit a second time. Declaring these also keeps the compiler from
    // generating moves.
    database_reader(const database_reader&) = delete;
    database_reader& operator=(const database_reader&) = delete;

    bool open() const { return open_; }
    const std::string& name() const { return name_; }
    // Back to the first line.
    void rewind() {
        ktr::rewind_unit(unit_);
        // The reader is built anew instead of reused, so nothing the old one kept about its place
        // in the file outlives the jump.
        reader_ = std::make_unique<ktr::free_record_reader>(unit_);
    }
    bool raw(std::string& line) { return reader_->read_raw_line(line) == 0; }
    bool skip(long n) {
        std::string line;
        for (long k = 0; k < n; ++k)
            if (!raw(line)) return false;
        return true;
    }
    // The integers of the next line (all of them).
    bool line_ints(std::vector<int>& v) {
        std::string line;
        if (!raw(line)) return false;
        return split_ints(line, v);
    }
    template <class... T>
    bool items(T&... xs) {
        // Callers size each vector before passing it here, from counts that were already
        // range-checked.
        return reader_->read_items(xs...) == 0;
    }
    // The line where the last record (or line) read began.
    int record_line() const { return reader_->record_line(); }

    // Splits at blanks, commas, tabs and carriage returns: "3,-12  +4" gives 3, -12, 4. A blank
    // line succeeds with v empty, so callers test the size themselves. On a bad token the result
    // is false and v keeps the integers before it: "1 2x" leaves 1.
    static bool split_ints(std::string_view line, std::vector<int>& v) {
        v.clear();
        std::string tok;
        const auto flush = [&]() -> bool {
            // Adjacent separators arrive here with no token between them; they count as one gap,
            // not as a missing value.
            if (tok.empty()) return true;
            std::size_t k = 0;
            bool neg = false;
            if (tok[0] == '+' || tok[0] == '-') {
                neg = tok[0] == '-';
                k = 1;
            }
            // A sign with no digit after it is refused.
            if (k >= tok.size()) return false;
            long long x = 0;
            for (; k < tok.size(); ++k) {
                if (tok[k] < '0' || tok[k] > '9') return false;
                x = x * 10 + (tok[k] - '0');
                // Testing after each digit keeps x within long long however long the token is. The
                // limit applies to the magnitude, before the sign, so -2147483647 is the lowest
                // value accepted.
                if (x > 2147483647LL) return false;
            }
            v.push_back(static_cast<int>(neg ? -x : x));
            tok.clear();
            return true;
        };
        for (char c : line) {
            if (c == ' ' || c == ',' || c == '\t' || c == '\r') {
                if (!flush()) return false;
            } else {
                tok += c;
            }
        }
        // The last token has no separator behind it and would be lost without this final flush.
        return flush();
    }

private:
    std::string name_;
    int unit_ = -1;
    bool open_ = false;
    std::unique_ptr<ktr::free_record_reader> reader_;
};

std::string at_line(const database_reader& r, int line) {
    return r.name() + ", line " + std::to_string(line) + ": ";
}

// The result is always false, so a bool function can record the error and leave in one statement;
// the void readers call it and then return.
bool fail(bool& ok, std::string& mess, const std::string& text) {
    ok = false;
    mess = text;
    return false;
}

// Both bounds are inclusive, and ok and mess are left untouched on success. With four modulation
// vectors the message ends "the number of modulation vectors 4 is outside 1 to 3".
bool within(bool& ok, std::string& mess, const database_reader& r, int line, std::string_view what, long value,
            long lo, long hi) {
    if (value >= lo && value <= hi) return true;
    return fail(ok, mess, at_line(r, line) + std::string(what) + " " + std::to_string(value) + " is outside " +
                              std::to_string(lo) + " to " + std::to_string(hi));
}

// One class record (its first line already parsed into first).
bool read_class_body(database_reader& r, const std::vector<int>& first, int line, ssg_class_type& c, bool& ok,
                     std::string& mess) {
    // The line holds five fixed integers, then one vector count per star. first[0] is not used
    // here; read_ssg compares it with its running class number before the call.
    if (first.size() < 5)
        return fail(ok, mess, at_line(r, line) + "a class record needs its number, d, class and space-group numbers and stars");
    c.nmod = first[1];
    c.number = first[2];
    c.spacegroup = first[3];
    c.nstars = first[4];
    // These two checks must precede everything below: nmod sets the sizes of the reads and arrays,
    // and nstars bounds the writes into the fixed array nmodstar.
    if (!within(ok, mess, r, line, "the number of modulation vectors", c.nmod, 1, max_nmod)) return false;
    if (!within(ok, mess, r, line, "the number of stars", c.nstars, 0, max_stars)) return false;
    // With 2 stars the line needs at least 7 integers; further ones are ignored.
    if (static_cast<long>(first.size()) < 5 + c.nstars)
        return fail(ok, mess, at_line(r, line) + "the class record lists fewer vectors per star than its stars");
    for (int s = 0; s < c.nstars; ++s) c.nmodstar[s] = first[static_cast<std::size_t>(5 + s)];
    if (!r.items(c.nlabel, c.label)) return fail(ok, mess, at_line(r, r.record_line()) + "the labels of a class do not read");
    const long d = c.nmod;
    std::vector<int> q(static_cast<std::size_t>(9 * d));
    if (!r.items(q)) return fail(ok, mess, at_line(r, r.record_line()) + "the modulation vectors of a class do not read");
    c.qvec.allocate(1, 3, 1, 3, 1, d, 0);
    // The list runs with the first index fastest, nine integers per vector: qvec(2, 3, 1) comes
    // from q[1 + 6 + 0], that is q[7].
    for (long k = 1; k <= d; ++k)
        for (long j = 1; j <= 3; ++j)
            for (long i = 1; i <= 3; ++i) c.qvec(i, j, k) = q[static_cast<std::size_t>((i - 1) + 3 * (j - 1) + 9 * (k - 1))];
    int n = 0;
    if (!r.items(n)) return fail(ok, mess, at_line(r, r.record_line()) + "the number of centring vectors does not read");
    if (!within(ok, mess, r, r.record_line(), "the number of centring vectors", n, 1, max_centerings)) return false;
    c.ncentering = n;
    std::vector<int> cv(static_cast<std::size_t>(n * (d + 4)));
    if (!r.items(cv)) return fail(ok, mess, at_line(r, r.record_line()) + "the centring vectors do not read");
    c.centering.allocate(1, d + 4, 1, n, 0);
    for (long l = 1; l <= n; ++l) {
        // Each vector takes d+4 consecutive integers, the denominator last. For d = 1 that is
        // five, so the denominator of vector 2 is cv[9].
        for (long i = 1; i <= d + 4; ++i) c.centering(i, l) = cv[static_cast<std::size_t>((i - 1) + (d + 4) * (l - 1))];
        if (c.centering(d + 4, l) == 0)
            return fail(ok, mess, at_line(r, r.record_line()) + "centring vector " + std::to_string(l) + " has the denominator 0");
    }
    return true;
}

// The group record after its first line: labels, operators and (with
// conditions) the reflection conditions.
bool read_group_body(database_reader& r, std::int32_t d, bool conditions, ssg_group_type& g, bool& ok,
                     std::string& mess) {
    // d must be the nmod of the group's own class, because the file does not repeat it in this
    // record and every size below follows from it. Both callers check iclass before looking it up.
    if (!r.items(g.nlabel, g.label)) return fail(ok, mess, at_line(r, r.record_line()) + "the labels of a group do not read");
    int m = 0;
    if (!r.items(m)) return fail(ok, mess, at_line(r, r.record_line()) + "the number of operators does not read");
    if (!within(ok, mess, r, r.record_line(), "the number of operators", m, 1, max_ops)) return false;
    g.nops = m;
    const long dd = d + 4;
    std::vector<int> ops(static_cast<std::size_t>(m * dd * dd));
    if (!r.items(ops)) return fail(ok, mess, at_line(r, r.record_line()) + "the operators of a group do not read");
    g.ops.allocate(1, dd, 1, dd, 1, m, 0);
    for (long k = 1; k <= m; ++k) {
        for (long j = 1; j <= dd; ++j)
            for (long i = 1; i <= dd; ++i)
                g.ops(i, j, k) = ops[static_cast<std::size_t>((i - 1) + dd * (j - 1) + dd * dd * (k - 1))];
        // The denominator is the last integer of each operator: for d = 1 an operator has 25
        // integers and this is the one at offset 24.
        if (g.ops(dd, dd, k) == 0)
            return fail(ok, mess, at_line(r, r.record_line()) + "operator " + std::to_string(k) + " has the denominator 0");
    }
    // Leaving here keeps the reader in front of the reflection conditions, so a caller passing
    // false cannot go straight on to the next group.
    if (!conditions) {
        // held is set only once every check has passed; a group that fails part way keeps the
        // false it came in with.
        g.held = true;
        return true;
    }
    int nc = 0;
    if (!r.items(nc)) return fail(ok, mess, at_line(r, r.record_line()) + "the number of reflection conditions does not read");
    // Unlike operators and centring vectors, conditions may number 0; both condition arrays then
    // stay unallocated.
    if (!within(ok, mess, r, r.record_line(), "the number of reflection conditions", nc, 0, max_conditions)) return false;
    g.nconditions = nc;
    const long d3 = d + 3;
    if (nc > 0) {
        // The file alternates a (d+3) x (d+3) matrix and a vector of d+4 integers for each
        // condition, 16 + 5 = 21 integers for d = 1.
        std::vector<int> cond(static_cast<std::size_t>(nc * (d3 * d3 + dd)));
        if (!r.items(cond)) return fail(ok, mess, at_line(r, r.record_line()) + "the reflection conditions do not read");
        g.condition1.allocate(1, d3, 1, d3, 1, nc, 0);
        g.condition2.allocate(1, dd, 1, nc, 0);
        // One running position follows that alternation, so the loops must keep their order. For d
        // = 1, condition2(1, 2) is cond[37]: 21 for the first condition and 16 for the second
        // matrix.
        std::size_t p = 0;
        for (long k = 1; k <= nc; ++k) {
            for (long j = 1; j <= d3; ++j)
                for (long i = 1; i <= d3; ++i) g.condition1(i, j, k) = cond[p++];
            for (long i = 1; i <= dd; ++i) g.condition2(i, k) = cond[p++];
        }
    }
    g.held = true;
    return true;
}

// The classes: the count, then every class record.
bool read_classes(database_reader& r, bool& ok, std::string& mess, std::int32_t& count) {
    // Reads as far as the count and leaves the reader at the first class record; the callers loop
    // over the records themselves.
    if (!r.skip(3)) return fail(ok, mess, r.name() + ": the file ends within its three header lines");
    int n = 0;
    if (!r.items(n)) return fail(ok, mess, at_line(r, r.record_line()) + "the number of classes does not read");
    if (!within(ok, mess, r, r.record_line(), "the number of classes", n, 1, max_classes)) return false;
    count = n;
    return true;
}

} // namespace

// Takes the line positions from the index, sizes the arrays by them if needed, reads the class
// table from the data file, then jumps to the one group. ngroups is not advanced, so the held flag
// of groups(num) is what shows that the group was loaded.
void read_single_ssg(std::string_view folder, std::int32_t num, bool& ok, std::string& mess) {
    ok = true;
    mess.clear();
    const std::string data_name = database_file_name(folder, "ssg_datafile.txt");
    const std::string index_name = database_file_name(folder, "class+group_pos.txt");
    database_reader data(data_name);
    if (!data.open()) {
        fail(ok, mess, "Error opening the database file: " + data_name);
        return;
    }
    std::vector<int> class_pos, group_pos;
    {
        // The inner scope closes the index file before the data file is read.
        database_reader index(index_name);
        if (!index.open()) {
            fail(ok, mess, "Error opening the database file: " + index_name);
            return;
        }
        std::string line;
        if (!index.skip(1)) {
            fail(ok, mess, index_name + ": the file is empty");
            return;
        }
        // The class positions run up to the second heading, the group
        // positions to the end.
        std::vector<int>* into = &class_pos;
        int ln = 1;
        while (index.raw(line)) {
            ++ln;
            std::vector<int> v;
            // A heading is known by not splitting into integers. The first such line switches from
            // classes to groups; another one after that is an error.
            if (!database_reader::split_ints(line, v)) {
                if (into == &group_pos) {
                    fail(ok, mess, index_name + ", line " + std::to_string(ln) + ": a line position does not read");
                    return;
                }
                into = &group_pos;
                continue;
            }
            into->insert(into->end(), v.begin(), v.end());
            // Checked after each line, so an overlong index is stopped early instead of being
            // collected whole.
            if (class_pos.size() > static_cast<std::size_t>(max_classes) ||
                group_pos.size() > static_cast<std::size_t>(max_groups)) {
                fail(ok, mess, index_name + ", line " + std::to_string(ln) + ": more positions than the " +
                                   std::to_string(max_classes) + " classes and " + std::to_string(max_groups) +
                                   " groups of the database");
                return;
            }
        }
    }
    // Nothing in the module state has changed up to here, so a wrong number leaves a held database
    // as it was.
    if (num < 1 || num > static_cast<std::int32_t>(group_pos.size())) {
        fail(ok, mess, "The superspace group number " + std::to_string(num) + " is outside 1 to " +
                           std::to_string(group_pos.size()) + ", the groups of " + index_name);
        return;
    }
    // A database held from other files may be smaller than this index: it
    // is replaced, so that no position or group of this index falls outside
    // the arrays.
    if (ssg_database_allocated && (static_cast<long>(class_pos.size()) > classes.size() ||
                                   static_cast<long>(group_pos.size()) > groups.size() ||
                                   static_cast<long>(group_pos.size()) > pos_group.size()))
        deallocate_ssg_database();
    // A held database that is large enough is kept, together with the other groups already in it.
    if (!ssg_database_allocated)
        allocate_ssg_database(static_cast<std::int32_t>(class_pos.size()), static_cast<std::int32_t>(group_pos.size()));
    for (std::size_t k = 0; k < class_pos.size() && static_cast<long>(k) < pos_class.size(); ++k)
        pos_class(static_cast<long>(k) + 1) = class_pos[k];
    for (std::size_t k = 0; k < group_pos.size() && static_cast<long>(k) < pos_group.size(); ++k)
        pos_group(static_cast<long>(k) + 1) = group_pos[k];
    std::int32_t nc = 0;
    if (!read_classes(data, ok, mess, nc)) return;
    // The loop below writes classes(c) for each c up to nc, so nc must fit the array.
    if (nc > classes.size()) {
        fail(ok, mess, at_line(data, data.record_line()) + "the file lists " + std::to_string(nc) +
                           " classes, its index " + std::to_string(classes.size()));
        return;
    }
    nclasses = nc;
    // The class table is read before the group because the group's operator size depends on the
    // nmod of its class.
    for (std::int32_t c = 1; c <= nc; ++c) {
        std::vector<int> first;
        if (!data.line_ints(first)) {
            fail(ok, mess, at_line(data, data.record_line()) + "the first line of class " + std::to_string(c) +
                               " does not read");
            return;
        }
        if (!read_class_body(data, first, data.record_line(), classes(c), ok, mess)) return;
    }
    const int target = pos_group(num);
    data.rewind();
    if (target < 1 || !data.skip(target - 1)) {
        fail(ok, mess, index_name + ": the position " + std::to_string(target) + " of group " + std::to_string(num) +
                           " lies beyond the end of " + data_name);
        return;
    }
    std::vector<int> first;
    if (!data.line_ints(first) || first.size() < 4) {
        fail(ok, mess, ktr::format("(a,2i5)", "Error in ssg_datafile @reading group#: ", static_cast<int>(num),
                                   first.empty() ? 0 : first[0]));
        return;
    }
    // The record must carry the number asked for; this catches an index that does not match the
    // data file.
    if (first[0] != num) {
        fail(ok, mess, ktr::format("(a,2i5)", "Error in ssg_datafile @reading group#: ", static_cast<int>(num), first[0]));
        return;
    }
    ssg_group_type& g = groups(num);
    // An earlier read may have filled this slot, conditions included. Clearing it drops those and
    // sets held to false until the new record is complete.
    g = ssg_group_type{};
    g.number = first[1];
    g.iclass = first[2];
    g.spacegroup = first[3];
    if (!within(ok, mess, data, data.record_line(), "the class of the group", g.iclass, 1, nclasses)) return;
    if (!read_group_body(data, classes(g.iclass).nmod, false, g, ok, mess)) return;
}

// Classes are gathered in local vectors, and the held database is replaced only after the class
// table and the group count have been read. A failure before that leaves the old database intact;
// a later one leaves the new database with the groups read so far.
void read_ssg(std::string_view folder, bool& ok, std::string& mess) {
    ok = true;
    mess.clear();
    const std::string data_name = database_file_name(folder, "ssg_datafile.txt");
    database_reader data(data_name);
    if (!data.open()) {
        fail(ok, mess, "Error opening the database file: " + data_name);
        return;
    }
    std::int32_t nc = 0;
    if (!read_classes(data, ok, mess, nc)) return;
    std::vector<ssg_class_type> cls(static_cast<std::size_t>(nc));
    std::vector<int> cpos(static_cast<std::size_t>(nc));
    for (std::int32_t c = 1; c <= nc; ++c) {
        std::vector<int> first;
        if (!data.line_ints(first) || first.empty() || first[0] != c) {
            fail(ok, mess, ktr::format("(a,i3)", "Error in ssg_datafile @reading Bravais class #: ", static_cast<int>(c)));
            return;
        }
        // The line number has to be taken before the body is read, since record_line() moves on
        // with every record.
        cpos[static_cast<std::size_t>(c - 1)] = data.record_line();
        if (!read_class_body(data, first, data.record_line(), cls[static_cast<std::size_t>(c - 1)], ok, mess)) return;
    }
    int ng = 0;
    if (!data.items(ng)) {
        fail(ok, mess, at_line(data, data.record_line()) + "the number of groups does not read");
        return;
    }
    if (!within(ok, mess, data, data.record_line(), "the number of groups", ng, 1, max_groups)) return;
    // Without this, allocate_ssg_database would return at once on a held database and the old
    // extents would remain.
    deallocate_ssg_database();
    allocate_ssg_database(nc, ng);
    nclasses = nc;
    for (std::int32_t c = 1; c <= nc; ++c) {
        classes(c) = std::move(cls[static_cast<std::size_t>(c - 1)]);
        pos_class(c) = cpos[static_cast<std::size_t>(c - 1)];
    }
    for (std::int32_t gi = 1; gi <= ng; ++gi) {
        std::vector<int> first;
        if (!data.line_ints(first) || first.size() < 4 || first[0] != gi) {
            fail(ok, mess, ktr::format("(a,i5)", "Error in ssg_datafile @reading group#: ", static_cast<int>(gi)));
            return;
        }
        pos_group(gi) = data.record_line();
        // The slot is fresh from the allocation above, so it needs no clearing as in
        // read_single_ssg.
        ssg_group_type& g = groups(gi);
        g.number = first[1];
        g.iclass = first[2];
        g.spacegroup = first[3];
        if (!within(ok, mess, data, data.record_line(), "the class of the group", g.iclass, 1, nclasses)) return;
        if (!read_group_body(data, classes(g.iclass).nmod, true, g, ok, mess)) return;
        // Advanced only after a complete record: if group 101 fails, ngroups stays at 100.
        ngroups = gi;
    }
    ngroups = ng;
    ssg_database_allocated = true;
}

} // namespace krsl_ssg_datafile
