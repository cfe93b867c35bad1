// krsl_reflections_utilities: the reflection conditions of a space group and
// the reports of the asymmetric unit and of a reflection list.
#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "reflections/KRSL_Reflections_Utilities.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_reflections_utilities {

using krsl_text_records::write_fmt;
using krsl_text_records::write_line;

// ---- reflection conditions ----------------------------------------------------------------

void init_ref_cond() {
    // The position in this list is the row number that the reports pass to condition(): 1 to 6 for
    // centrings, 7 to 39 for glide planes, 40 to 58 for screw axes. Inserting or moving a text
    // shifts the rows after it, so the row literals in glide_report and screw_report, and the
    // order of tests in integral_report, would have to change with it.
    static constexpr const char* texts[58] = {
        "(h k l)    h+k=2n : xy0 centred face (C)",
        "(h k l)    k+l=2n : 0yz centred face (A)",
        "(h k l)    h+l=2n : x0z centred face (B)",
        "(h k l)  h+k+l=2n : body centred (I)",
        "(h k l)  h,k,l same parity: all-face centred (F)",
        "(h k l) -h+k+l=3n : rhombohedrally centred (R)",
        "(  0  k  l)     k=2n : (100) glide plane with b/2 translation (b)",
        "(  0  k  l)     l=2n : (100) glide plane with c/2 translation (c)",
        "(  0  k  l)   k+l=2n : (100) glide plane with b/2 + c/2 translations (n)",
        "(  0  k  l)   k+l=4n : (100) glide plane with b/4 +- c/4 translations (d)",
        "(  h  0  l)     h=2n : (010) glide plane with a/2 translation (a)",
        "(  h  0  l)     l=2n : (010) glide plane with c/2 translation (c)",
        "(  h  0  l)   l+h=2n : (010) glide plane with c/2 + a/2 translations (n)",
        "(  h  0  l)   l+h=4n : (010) glide plane with c/4 +- a/4 translations (d)",
        "(  h  k  0)     h=2n : (001) glide plane with a/2 translation (a)",
        "(  h  k  0)     k=2n : (001) glide plane with b/2 translation (b)",
        "(  h  k  0)   h+k=2n : (001) glide plane with a/2 + b/2 translations (n)",
        "(  h  k  0)   h+k=4n : (001) glide plane with a/4 +- b/4 translations (d)",
        "(  h  -h   0 l) l=2n : (11-20) glide plane with c/2 translation (c)",
        "(  0   k  -k l) l=2n : (-2110) glide plane with c/2 translation (c)",
        "( -h   0   h l) l=2n : (1-210) glide plane with c/2 translation (c)",
        "(  h   h -2h l) l=2n : (1-100) glide plane with c/2 translation (c)",
        "(-2h   h   h l) l=2n : (01-10) glide plane with c/2 translation (c)",
        "(  h -2h   h l) l=2n : (-1010) glide plane with c/2 translation (c)",
        "(  h  h  l)     l=2n : (1-10) glide plane with c/2 translation (c,n)",
        "(  h  k  k)     h=2n : (01-1) glide plane with a/2 translation (a,n)",
        "(  h  k  h)     k=2n : (-101) glide plane with b/2 translation (b,n)",
        "(  h  h  l)     l=2n : (1-10) glide plane with c/2 translation (c,n)",
        "(  h  h  l)  2h+l=4n : (1-10) glide plane with a/4 +- b/4 +- c/4 translation (d)",
        "(  h -h  l)     l=2n : (110)  glide plane with c/2 translation (c,n)",
        "(  h -h  l)  2h+l=4n : (110)  glide plane with a/4 +- b/4 +- c/4 translation (d)",
        "(  h  k  k)     h=2n : (01-1) glide plane with a/2 translation (a,n)",
        "(  h  k  k)  2k+h=4n : (01-1) glide plane with +-a/4 + b/4 +- c/4 translation(d)",
        "(  h  k -k)     h=2n : (011)  glide plane with a/2 translation (a,n)",
        "(  h  k -k)  2k+h=4n : (011)  glide plane with +-a/4 + b/4 +- c/4 translation(d)",
        "(  h  k  h)     k=2n : (-101) glide plane with b/2 translation (b,n)",
        "(  h  k  h)  2h+k=4n : (-101) glide plane with +-a/4 +- b/4 + c/4 translation(d)",
        "( -h  k  h)     k=2n : (101)  glide plane with b/2 translation (b,n)",
        "( -h  k  h)  2h+k=4n : (101)  glide plane with +-a/4 +- b/4 + c/4 translation(d)",
        "(h 0 0)      h=2n : screw axis // [100] with  a/2 translation (21)",
        "(h 0 0)      h=2n : screw axis // [100] with 2a/4 translation (42)",
        "(h 0 0)      h=4n : screw axis // [100] with  a/4 translation (41)",
        "(h 0 0)      h=4n : screw axis // [100] with 3a/4 translation (43)",
        "(0 k 0)      k=2n : screw axis // [010] with  b/2 translation (21)",
        "(0 k 0)      k=2n : screw axis // [010] with 2b/4 translation (42)",
        "(0 k 0)      k=4n : screw axis // [010] with  b/4 translation (41)",
        "(0 k 0)      k=4n : screw axis // [010] with 3b/4 translation (43)",
        "(0 0 l)      l=2n : screw axis // [00l] with  c/2 translation (21)",
        "(0 0 l)      l=2n : screw axis // [00l] with 2c/4 translation (42)",
        "(0 0 l)      l=4n : screw axis // [00l] with  c/4 translation (41)",
        "(0 0 l)      l=4n : screw axis // [00l] with 3c/4 translation (43)",
        "(0 0 0 l)    l=2n : screw axis // [00l] axis with 3c/6 translation (63)",
        "(0 0 0 l)    l=3n : screw axis // [00l] axis with  c/3 translation (31)",
        "(0 0 0 l)    l=3n : screw axis // [00l] axis with 2c/3 translation (32)",
        "(0 0 0 l)    l=3n : screw axis // [00l] axis with 2c/6 translation (62)",
        "(0 0 0 l)    l=3n : screw axis // [00l] axis with 4c/6 translation (64)",
        "(0 0 0 l)    l=6n : screw axis // [00l] axis with  c/6 translation (61)",
        "(0 0 0 l)    l=6n : screw axis // [00l] axis with 5c/6 translation (65)",
    };
    // The table counts from 1 and the C++ array from 0, hence the i - 1. The bound 58 repeats the
    // array size and must follow it.
    for (long i = 1; i <= 58; ++i) hkl_ref_conditions(i) = texts[i - 1];
}

namespace {

// Where the records of a report go: a unit, a list of lines in memory, or
// nowhere (the tests still run).
struct report_sink {
    // The two destinations are independent: put() writes to each one that is set, so a record can
    // go to both. The vector is borrowed, and must outlive the sink.
    std::optional<int> unit;
    std::vector<std::string>* lines = nullptr;

    void put(const std::string& rec) const {
        if (unit) write_line(*unit, rec);
        if (lines) lines->push_back(rec);
    }
    void free(std::string_view text) const { put(krsl_text_records::free_text(text)); }
    // The row is printed in a field two wide, so row 7 gives five blanks and "# 7: " before its
    // text. The text is read from hkl_ref_conditions at the time of the call, so the table has to
    // be filled before a report finds a condition.
    void condition(int row) const {
        put(krsl_text_records::format("(5x,a,i2,a,a)", "#", row, ": ", hkl_ref_conditions(row)));
    }
};

// Bound of the free indices in the searches below: each runs from -6 to 6. That makes 2197 triples
// for a general condition, 169 pairs for a zone and 13 values for an axis. A condition is
// therefore judged on this finite sample, which still holds non-multiples of 6 (1 to 5 and their
// negatives) for the l=6n rows.
constexpr int box = 6;

// The remainder of a negative number is negative or zero in C++ (-3 % 2 is -1), so these helpers
// compare with 0. A comparison with 1 would miss the negative indices of the box.
bool odd(int n) { return n % 2 != 0; }
bool not4n(int n) { return n % 4 != 0; }
bool not3n(int n) { return n % 3 != 0; }

// Every triple of the set is systematically absent; a set with no member
// would make a condition of nothing, so none is taken as failing.
bool all_absent(const space_group_type& g, const std::function<bool(std::function<bool(const vec3_i&)>)>& each) {
    // Set by the first call of the test. Without it an empty walk would return true and the
    // condition would be reported with no evidence.
    bool any = false;
    const bool all = each([&](const vec3_i& h) {
        any = true;
        return hkl_absenti(h, g);
    });
    return any && all;
}

// The triples of the whole box for which violates(h) holds, fed to test
// until it answers false.
bool box_set(const std::function<bool(const vec3_i&)>& test, const std::function<bool(int, int, int)>& violates) {
    // violates is asked first, so the absence test runs only on triples that break the condition.
    // For h+k=2n, (1,0,0) is tested and (1,1,0) is skipped. The origin satisfies each of the
    // conditions used here and is never tested.
    for (int h = -box; h <= box; ++h)
        for (int k = -box; k <= box; ++k)
            for (int l = -box; l <= box; ++l)
                if (violates(h, k, l) && !test(vec3_i{h, k, l})) return false;
    return true;
}

// The zone triples zone(a, b) with violates(a, b), a and b in the box.
bool zone_set(const std::function<bool(const vec3_i&)>& test, const std::function<vec3_i(int, int)>& zone,
              const std::function<bool(int, int)>& violates) {
    // Only a and b are limited to the box; the triple built from them may reach further. With the
    // zone (-2a, a, b), a = 6 gives h = -12.
    for (int a = -box; a <= box; ++a)
        for (int b = -box; b <= box; ++b)
            if (violates(a, b) && !test(zone(a, b))) return false;
    return true;
}

// The axial triples axis(i) with violates(i).
bool axis_set(const std::function<bool(const vec3_i&)>& test, int axis, const std::function<bool(int)>& violates) {
    // axis is 1, 2 or 3, the 1-based component of the vector that receives i; the other two stay
    // 0. With axis 3 and the odd test, the triples are (0,0,±1), (0,0,±3) and (0,0,±5).
    for (int i = -box; i <= box; ++i) {
        if (!violates(i)) continue;
        vec3_i h{0, 0, 0};
        h(axis) = i;
        if (!test(h)) return false;
    }
    return true;
}

// Compares only the leading characters, so blanks or text after the name do not matter. The
// comparison is case-sensitive: the name must be spelled as the group stores it, with its capital.
bool system_is(const space_group_type& g, std::string_view name) {
    return g.crystal_system.view().substr(0, name.size()) == name;
}

bool hexagonal_family(const space_group_type& g) { return g.lattice_symbol.view().substr(0, 1) == "h"; }

// The three-character prefix accepts both "6/m" and "6/mmm". screw_report uses it to keep the
// sixfold rows away from other groups whose lattice symbol starts with h.
bool laue_6m(const space_group_type& g) { return g.laue.view().substr(0, 3) == "6/m"; }

// Writes four records in all, a blank one on each side of the title and its underline. They count
// toward the lines that search_extinctions_file returns.
void header(const report_sink& out, std::string_view title, std::string_view underline) {
    out.free(" ");
    out.free(title);
    out.free(underline);
    out.free(" ");
}

const std::string dashes58(58, '-');
const std::string dashes51(51, '-');

void integral_report(const space_group_type& g, const report_sink& out) {
    header(out, " >>> Integral reflections conditions for centred lattices:", dashes58);
    using V = std::function<bool(int, int, int)>;
    // Each entry is the negation of the condition in the same row of the table, with tests[row -
    // 1] belonging to row. A false return means that the triple obeys the condition and proves
    // nothing.
    const V tests[6] = {
        [](int h, int k, int) { return odd(h + k); },
        [](int, int k, int l) { return odd(k + l); },
        [](int h, int, int l) { return odd(h + l); },
        [](int h, int k, int l) { return odd(h + k + l); },
        [](int h, int k, int l) { return !(odd(h) == odd(k) && odd(k) == odd(l)); },
        [](int h, int k, int l) { return not3n(-h + k + l); },
    };
    bool none = true;
    for (int row = 1; row <= 6; ++row) {
        // Rows are judged independently, so several can be reported. If row 5 holds, rows 1, 2 and
        // 3 hold as well, because an odd h+k, k+l or h+l already means mixed parity. Row 4 does
        // not follow: (1,1,1) has an odd sum but equal parities.
        const bool holds = all_absent(g, [&](auto test) { return box_set(test, tests[row - 1]); });
        if (holds) {
            out.condition(row);
            none = false;
        }
    }
    if (none) out.free("     =====>>> no general reflection condition");
}

void glide_report(const space_group_type& g, const report_sink& out) {
    header(out, " >>> Zonal reflections conditions for glide planes:", dashes51);
    // These flags decide which rows of the table below are tried at all. The letters stand for the
    // crystal systems included: m monoclinic, t tetragonal, o orthorhombic, c cubic.
    const bool mtoc = system_is(g, "Monoclinic") || system_is(g, "Tetragonal") || system_is(g, "Orthorhombic") ||
                      system_is(g, "Cubic");
    const bool oc = system_is(g, "Orthorhombic") || system_is(g, "Cubic");
    const bool tc = system_is(g, "Tetragonal") || system_is(g, "Cubic");
    const bool c = system_is(g, "Cubic");
    const bool hx = hexagonal_family(g);
    using Z = std::function<vec3_i(int, int)>;
    using W = std::function<bool(int, int)>;
    // A zone turns two free indices into a triple, and its name spells the components, with m for
    // minus: zam2ab is (a, -2a, b). The predicates below see the same a and b, not the finished
    // triple.
    const Z z0ab = [](int a, int b) { return vec3_i{0, a, b}; };
    const Z za0b = [](int a, int b) { return vec3_i{a, 0, b}; };
    const Z zab0 = [](int a, int b) { return vec3_i{a, b, 0}; };
    const Z zamab = [](int a, int b) { return vec3_i{a, -a, b}; };
    const Z zma0b = [](int a, int b) { return vec3_i{-a, 0, b}; };
    const Z zaab = [](int a, int b) { return vec3_i{a, a, b}; };
    const Z zm2aab = [](int a, int b) { return vec3_i{-2 * a, a, b}; };
    const Z zam2ab = [](int a, int b) { return vec3_i{a, -2 * a, b}; };
    const Z zabb = [](int a, int b) { return vec3_i{a, b, b}; };
    const Z zaba = [](int a, int b) { return vec3_i{a, b, a}; };
    const Z zabmb = [](int a, int b) { return vec3_i{a, b, -b}; };
    const Z zmaba = [](int a, int b) { return vec3_i{-a, b, a}; };
    const W a_odd = [](int a, int) { return odd(a); };
    const W b_odd = [](int, int b) { return odd(b); };
    const W ab_odd = [](int a, int b) { return odd(a + b); };
    const W ab_4n = [](int a, int b) { return not4n(a + b); };
    // For zones where a is the repeated index. In row 29 the pair a = 1, b = 1 gives (1,1,1),
    // where 2h+l = 3 is not a multiple of 4, so the reflection has to be absent. The pair a = 1, b
    // = 2 gives 4 and is not tested.
    const W a2b_4n = [](int a, int b) { return not4n(2 * a + b); };
    // The counterpart for zones such as (a, b, b), where the second index is the repeated one and
    // takes the factor 2. Exchanging it with a2b_4n would test a different condition from the one
    // printed.
    const W ab2_4n = [](int a, int b) { return not4n(a + 2 * b); };
    struct row_type {
        int row;
        bool run;
        Z zone;
        W violates;
    };
    // Each entry joins a row number, the system flag, the zone and the violation test. Different
    // rows may share a zone and a test: 25 and 28 do, so a tetragonal or cubic group that reports
    // 28 also reports 25. Likewise a group that reports row 10 reports row 9, since an odd k+l is
    // never a multiple of 4. Rows 25 to 27 are tried for every group.
    const row_type rows[] = {
        {7, mtoc, z0ab, a_odd},    {8, mtoc, z0ab, b_odd},    {9, mtoc, z0ab, ab_odd},   {10, oc, z0ab, ab_4n},
        {11, mtoc, za0b, a_odd},   {12, mtoc, za0b, b_odd},   {13, mtoc, za0b, ab_odd},  {14, oc, za0b, ab_4n},
        {15, mtoc, zab0, a_odd},   {16, mtoc, zab0, b_odd},   {17, mtoc, zab0, ab_odd},  {18, oc, zab0, ab_4n},
        {19, hx, zamab, b_odd},    {20, hx, z0ab, b_odd},     {21, hx, zma0b, b_odd},    {22, hx, zaab, b_odd},
        {23, hx, zm2aab, b_odd},   {24, hx, zam2ab, b_odd},   {25, true, zaab, b_odd},   {26, true, zabb, a_odd},
        {27, true, zaba, b_odd},   {28, tc, zaab, b_odd},     {29, tc, zaab, a2b_4n},    {30, tc, zamab, b_odd},
        {31, tc, zamab, a2b_4n},   {32, c, zabb, a_odd},      {33, c, zabb, ab2_4n},     {34, c, zabmb, a_odd},
        {35, c, zabmb, ab2_4n},    {36, c, zaba, b_odd},      {37, c, zaba, a2b_4n},     {38, c, zmaba, b_odd},
        {39, c, zmaba, a2b_4n},
    };
    bool none = true;
    for (const row_type& r : rows) {
        // A row skipped for its crystal system leaves none untouched, so a group with no
        // applicable row still gets the closing message.
        if (!r.run) continue;
        if (all_absent(g, [&](auto test) { return zone_set(test, r.zone, r.violates); })) {
            out.condition(r.row);
            none = false;
        }
    }
    if (none) out.free("     =====>>> no zonal reflection condition");
}

void screw_report(const space_group_type& g, const report_sink& out) {
    header(out, " >>> Serial reflections conditions for screw axes:", dashes51);
    const bool mono = system_is(g, "Monoclinic"), ortho = system_is(g, "Orthorhombic");
    const bool tetra = system_is(g, "Tetragonal"), cubic = system_is(g, "Cubic");
    const std::function<bool(int)> i_odd = [](int i) { return odd(i); };
    const std::function<bool(int)> i_4n = [](int i) { return not4n(i); };
    const std::function<bool(int)> i_3n = [](int i) { return not3n(i); };
    const std::function<bool(int)> i_6n = [](int i) { return i % 6 != 0; };
    // Binds an axis and a violation test into the set walker that all_absent expects. It prints
    // nothing; put() below reports the row and clears none.
    auto holds = [&](int axis, const std::function<bool(int)>& v) {
        return all_absent(g, [&](auto test) { return axis_set(test, axis, v); });
    };
    bool none = true;
    auto put = [&](int row) {
        out.condition(row);
        none = false;
    };
    // Axes along a and b: rows 40-43 and 44-47.
    for (int axis = 1; axis <= 2; ++axis) {
        // Start of the block of four rows for this axis. Within a block, offset 0 is the 21 axis,
        // 1 is 42, 2 is 41 and 3 is 43.
        const int base = axis == 1 ? 40 : 44;
        if ((mono || ortho || tetra || cubic) && holds(axis, i_odd)) put(base);
        if (cubic) {
            // The 42 axis gives the same condition as 21 (h=2n or k=2n), so in a cubic group the
            // two rows appear together.
            if (holds(axis, i_odd)) put(base + 1);
            // Axes 41 and 43 give the same absences and cannot be told apart by them, so both rows
            // are reported. Every odd index also fails the 4n test, so rows base and base + 1 are
            // always reported with them.
            if (holds(axis, i_4n)) {
                put(base + 2);
                put(base + 3);
            }
        }
    }
    // Tetragonal groups are left out here because along c their l=2n condition is reported as row
    // 49, the fourfold axis. A cubic group can report both 48 and 49.
    if ((mono || ortho || cubic) && holds(3, i_odd)) put(48);
    if (tetra || cubic) {
        if (holds(3, i_odd)) put(49);
        if (holds(3, i_4n)) {
            put(50);
            put(51);
        }
    }
    // The conditions nest: if all l other than multiples of 6 are absent, the odd l and the l that
    // are not multiples of 3 are absent too. A 61 axis in a 6/m group therefore reports all of
    // rows 52 to 58, while a 63 axis reports row 52 alone.
    if (hexagonal_family(g)) {
        if (holds(3, i_odd)) put(52);
        if (holds(3, i_3n)) {
            put(53);
            put(54);
            // The l=3n condition belongs to 31 and 32 and equally to 62 and 64. The sixfold pair
            // is added only when the Laue class has a sixfold axis.
            if (laue_6m(g)) {
                put(55);
                put(56);
            }
        }
        if (laue_6m(g) && holds(3, i_6n)) {
            put(57);
            put(58);
        }
    }
    if (none) out.free("     =====>>> no serial reflection condition");
}

// The flag is set here and not in init_ref_cond, so a direct call of init_ref_cond does not
// prevent one more filling, which writes the same texts again.
void fill_table_once() {
    if (hkl_ref_cond_ini) return;
    init_ref_cond();
    hkl_ref_cond_ini = true;
}

} // namespace

// Does not call fill_table_once, and neither do the two functions that follow: the row texts are
// whatever hkl_ref_conditions holds, so init_ref_cond or a search_extinctions function should have
// run before. With no unit the tests run and nothing is written.
void integral_conditions(const space_group_type& group, std::optional<int> unit) {
    integral_report(group, report_sink{unit, nullptr});
}

void glide_planes_conditions(const space_group_type& group, std::optional<int> unit) {
    glide_report(group, report_sink{unit, nullptr});
}

void screw_axis_conditions(const space_group_type& group, std::optional<int> unit) {
    screw_report(group, report_sink{unit, nullptr});
}

// Fills the condition table on first use, then writes the three reports in order to the unit.
void search_extinctions_iunit(const space_group_type& group, int unit) {
    fill_table_once();
    const report_sink out{unit, nullptr};
    integral_report(group, out);
    glide_report(group, out);
    screw_report(group, out);
}

// Blanks every slot of lines first, so nothing from an earlier call remains behind the last
// record. On return, count is the number of slots filled, not the number of conditions: headings,
// blank records and closing messages are included. Each report gives four heading records and at
// least one more, so a large enough buffer receives at least 15.
void search_extinctions_file(const space_group_type& group, int& count, text_array_view lines) {
    count = 0;
    for (long i = 1; i <= lines.size(); ++i) lines.put(i, "");
    fill_table_once();
    // The reports are collected in memory: no file is written.
    std::vector<std::string> recs;
    const report_sink out{std::nullopt, &recs};
    integral_report(group, out);
    glide_report(group, out);
    screw_report(group, out);
    for (const std::string& r : recs) {
        // Records beyond the capacity are dropped without an error. A count equal to lines.size()
        // can therefore mean either an exact fit or a cut report.
        if (count >= lines.size()) break;
        ++count;
        lines.put(count, krsl_text_records::trim(r));
    }
}

// ---- reports ------------------------------------------------------------------------------

namespace {

// These texts are only printed by write_asu; no test reads them. If the limits of the asymmetric
// unit change elsewhere, they have to be edited by hand.
constexpr const char* d_tric = "hkl: l >=0    hk0: h >=0    0k0: k >=0";
constexpr const char* d_mono_b = "hkl: k >=0, l >=0   hk0: h >=0";
constexpr const char* d_mono_c = "hkl: k >=0, l >=0   h0l: h >=0";
constexpr const char* d_mono_a = "hkl: h >=0, l >=0   0kl: l >=0";
constexpr const char* d_ortho = "hkl: h >=0, k >=0, l >=0";
constexpr const char* d_4m = "hkl: h >=0, l >=0 with k >=0 if h =0 and k >0 if h >0";
constexpr const char* d_4mmm = "hkl: h >=0, k >=0, l >=0 and h >=k";
constexpr const char* d_m3 = "hkl: h+k>0, l>0    hk0: h>0, k>=0";
constexpr const char* d_m31m = "hkl: h >=0, h >=k >0   and  h0l: h >=0, l >=0";
constexpr const char* d_m3m1 = "hkl: h >=0  h >=k  and   hhl: h >=0, l >=0 ";
constexpr const char* d_rhomb = "hkl: the first of its orbit in descending order (rhombohedral axes)";
constexpr const char* d_6m = "hkl: h > 0, k > 0, l >=0   and  0kl: k >=0, l >=0 ";
constexpr const char* d_6mmm = "hkl: h >=0, k >=0, l >=0 with h >=k";
constexpr const char* d_cm3 = "hkl: h > l, k > l, l >=0  and   hkk: k >=0, h >=k";
constexpr const char* d_cm3m = "hkl: h >=0, k >=0, l >=0 with h >=k  and k >=l";
constexpr const char* d_none = "hkl: none (no reciprocal asymmetric unit for this group)";

// Chooses by space group number when it lies in 1 to 231, otherwise by Laue symbol. A null return
// means that neither matched, which write_asu turns into an error; d_none is a real text and is
// printed as a normal result.
const char* asu_description(const space_group_type& g) {
    const int n = g.numspg;
    if (n >= 1 && n <= 231) {
        // The upper bounds are tested in rising order, so each line relies on the ones before it
        // having returned. Number 62, for example, passes the tests for 2 and 15 and stops at 74.
        if (n <= 2) return d_tric;
        if (n <= 15) {
            const char ax = monoclinic_axis(g);
            // Any answer other than 'a' or 'c' is treated as unique axis b.
            return ax == 'a' ? d_mono_a : ax == 'c' ? d_mono_c : d_mono_b;
        }
        if (n <= 74) return d_ortho;
        if (n <= 88) return d_4m;
        if (n <= 142) return d_4mmm;
        if (n <= 167) {
            // Must come before the test for 148, because rhombohedral groups such as 146 and 148
            // would otherwise receive the text for hexagonal axes.
            if (rhombohedral_axes(g)) return d_rhomb;
            if (n <= 148) return d_m3;
            // The trigonal groups of Laue class -31m, whose numbers are not contiguous. The rest
            // of 149 to 167 belong to -3m1.
            if (n == 149 || n == 151 || n == 153 || n == 157 || n == 159 || n == 162 || n == 163) return d_m31m;
            return d_m3m1;
        }
        if (n <= 176) return d_6m;
        if (n <= 194) return d_6mmm;
        if (n <= 206) return d_cm3;
        if (n <= 230) return d_cm3m;
        // Reached only by number 231, since the test above has returned for everything up to 230.
        return d_none;
    }
    const std::string laue = g.laue.trimmed();
    struct pair_type {
        const char* laue;
        const char* text;
    };
    // A symbol alone does not tell the setting, so "2/m" is taken with unique axis b and "-3m" as
    // -3m1. The whole trimmed symbol must match, so the order of the entries does not matter.
    static constexpr pair_type by_laue[] = {{"-1", d_tric},  {"2/m", d_mono_b},  {"mmm", d_ortho}, {"4/m", d_4m},
                                            {"4/mmm", d_4mmm}, {"-3", d_m3},     {"-3m", d_m3m1},  {"-31m", d_m31m},
                                            {"6/m", d_6m},   {"6/mmm", d_6mmm}, {"m-3", d_cm3},   {"m-3m", d_cm3m}};
    for (const pair_type& p : by_laue)
        if (laue == p.laue) return p.text;
    return nullptr;
}

} // namespace

void write_asu(const space_group_type& group, std::optional<int> unit) {
    const char* d = asu_description(group);
    // The description is looked up before anything is written, so a failing group sets the error
    // and leaves no partial report.
    if (!d) {
        set_err_refl(" SpaceGroup Laue Wrong");
        return;
    }
    std::string line(120, ' ');
    line[1] = '[';
    // Five characters, indices 2 to 6, give way to the Laue text. The closing bracket at index 7
    // follows it directly only while that text is five characters wide, as "6/mmm" is.
    line.replace(2, 5, group.laue.view());
    line[7] = ']';
    const std::string text(d);
    // At most 110 characters go in from index 10, and just as many are removed, so the line stays
    // 120 long.
    line.replace(10, std::min<std::size_t>(text.size(), 110), text.substr(0, 110));
    const int lun = unit.value_or(6);
    write_line(lun, " => Reciprocal Asymmetric Unit ");
    write_line(lun, "   " + line);
}

void write_reflist_info(const reflection_list_type& list, std::optional<int> unit,
                        std::optional<std::string_view> mode) {
    const int lun = unit.value_or(6);
    if (mode) {
        // Only the first three characters count, so "NUCLEAR" selects the neutron title. They must
        // be all upper or all lower case: "Nuc", an empty mode or any other text gives the X-ray
        // title.
        const std::string m(mode->substr(0, std::min<std::size_t>(mode->size(), 3)));
        write_line(lun, "");
        write_line(lun, "");
        if (m == "NUC" || m == "nuc") {
            write_line(lun, "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(NEUTRONS)");
            write_line(lun, "    ===================================================");
        } else {
            write_line(lun, "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)");
            write_line(lun, "    =================================================");
        }
    } else {
        write_line(lun, "    LIST OF REFLECTIONS AND STRUCTURE FACTORS");
        write_line(lun, "    =================================================");
    }
    write_line(lun, "");
    write_line(lun, "   H   K   L   Mult  SinTh/Lda    |Fobs|      SFobs        |Fc|       Delta");
    write_line(lun, "");
    // An unallocated list counts as zero records, and refs is then never indexed.
    const long nrec = list.refs.allocated() ? list.refs.size() : 0;
    // The smaller of the two counts bounds the listing, so a ref_count larger than the array
    // cannot read past its end.
    for (long i = 1; i <= std::min<long>(list.ref_count, nrec); ++i) {
        const reflection_type& r = list.refs(i);
        // The five real fields are sin(theta)/lambda, observed value, its sigma, calculated value
        // and the difference observed minus calculated. The order and widths (4, 4, 4, 5, then 12
        // each) match the heading above, so change the two together.
        write_fmt(lun, "(3i4,i5,5f12.5)", r.hkl(1), r.hkl(2), r.hkl(3), r.mult, r.stl, r.f_obs, r.sigma_f_obs,
                  r.f_calc, r.f_obs - r.f_calc);
    }
    write_line(lun, " ");
    write_line(lun, " ");
    // Prints ref_count as stored, which can differ from the number of rows listed when the array
    // is shorter.
    write_fmt(lun, "(a,i6)", " => Number of Reflections: ", list.ref_count);
    // The extremes over every record held; with none they are the extremes
    // of an empty set, which no field can show.
    int mx[3], mn[3];
    for (int c = 0; c < 3; ++c) {
        mx[c] = -std::numeric_limits<int>::max();
        mn[c] = std::numeric_limits<int>::max();
    }
    // Runs over all nrec records, not just the first ref_count, so the extremes can include
    // reflections that the listing above left out.
    for (long i = 1; i <= nrec; ++i)
        for (int c = 0; c < 3; ++c) {
            mx[c] = std::max(mx[c], list.refs(i).hkl(c + 1));
            mn[c] = std::min(mn[c], list.refs(i).hkl(c + 1));
        }
    write_fmt(lun, "(a,i4,3x,a,i4,3x,a,i4)", " => H_max: ", mx[0], " K_max: ", mx[1], " L_max: ", mx[2]);
    write_fmt(lun, "(a,i4,3x,a,i4,3x,a,i4)", " => H_min: ", mn[0], " K_min: ", mn[1], " L_min: ", mn[2]);
    write_line(lun, " ");
}

} // namespace krsl_reflections_utilities
