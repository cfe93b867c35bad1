// krsl_superspacegroups: main and satellite reflections, their absences and
// character.  Main reflections (no modulation vector) against cctbx for a
// table of space groups; satellites of (3+1)-dimensional groups; magnetic
// extinctions of primed and anti-translation groups against the action of
// the little group on a moment, worked by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "library/test_support.h"
#include "rational/KRSL_Rational_Groups.h"
#include "superspace/KRSL_SuperSpaceGroups.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"

using namespace krsl_superspacegroups;
namespace rgr = krsl_rational_groups;
namespace symm = krsl_crystallographic_symmetry;
namespace cm = krsl_crystal_metrics;

namespace {

struct ssr_guard {
    krsl_test::scoped_value<bool, fstring<180>, bool, bool, fstring<256>> keep{err_ssg, err_ssg_mess, debug, rgr::err_group,
                                                                               rgr::err_group_mess};
};

cm::crystal_cell_type ssr_cell(float a, float b, float c, float al, float be, float ga) {
    cm::crystal_cell_type cell;
    cm::set_crystal_cell({a, b, c}, {al, be, ga}, cell);
    return cell;
}

// A group as the keyword reader builds it: the constructor of the rational
// groups (reduced set, centring, magnetic type) on the generator text.
superspacegroup_type ssr_group(const std::vector<std::string>& gens) {
    std::string joined;
    for (const std::string& g : gens) joined += (joined.empty() ? "" : ";") + g;
    superspacegroup_type g;
    rgr::group_constructor_string(joined, g);
    EXPECT_FALSE(rgr::err_group) << joined << ": " << rgr::err_group_mess.trimmed();
    g.nk = g.d - 4;
    return g;
}

std::vector<int> ssr_vec(const array1<std::int32_t>& h) {
    std::vector<int> v;
    for (long i = 1; i <= h.size(); ++i) v.push_back(h(i));
    return v;
}

std::vector<int> ssr_info(std::vector<int> h, const superspacegroup_type& g, bool mag = true) {
    h_info_type info;
    get_h_info(h, g, mag, info);
    return {info(1), info(2), info(3), info(4)};
}

struct ssr_cctbx_group {
    std::string symbol;
    float cell[6] = {};
    float s = 0;
    std::vector<std::pair<int, std::set<std::vector<int>>>> orbits;
    std::set<std::vector<int>> absent;
};

std::vector<ssr_cctbx_group> ssr_read_cctbx() {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/superspace_reflections/main_lists_cctbx.txt");
    EXPECT_TRUE(in.good());
    std::vector<ssr_cctbx_group> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        if (line.rfind("phase ", 0) == 0) {
            ssr_cctbx_group g;
            const auto bar1 = line.find('|'), bar2 = line.find('|', bar1 + 1), bar3 = line.find('|', bar2 + 1);
            g.symbol = line.substr(6, bar1 - 7);
            std::istringstream c(line.substr(bar1 + 1, bar2 - bar1 - 1));
            for (float& x : g.cell) c >> x;
            g.s = std::stof(line.substr(bar2 + 1, bar3 - bar2 - 1));
            out.push_back(g);
        } else if (line.rfind("absent", 0) == 0) {
            std::string w;
            is >> w;
            int h, k, l;
            while (is >> h >> k >> l) out.back().absent.insert({h, k, l});
        } else {
            int m;
            float s;
            std::string colon;
            is >> m >> s >> colon;
            std::set<std::vector<int>> members;
            int h, k, l;
            while (is >> h >> k >> l) members.insert({h, k, l});
            out.back().orbits.emplace_back(m, members);
        }
    }
    return out;
}

} // namespace

// ---- main reflections against cctbx ------------------------------------------------------------

TEST(SuperspaceReflectionsMain, ListsMultiplicitiesAndAbsencesEqualCctbx) {
    const ssr_guard guard;
    const std::vector<ssr_cctbx_group> groups = ssr_read_cctbx();
    ASSERT_EQ(groups.size(), 10u);
    for (const ssr_cctbx_group& ref : groups) {
        symm::space_group_type spg;
        symm::set_spacegroup(ref.symbol, spg);
        ASSERT_FALSE(symm::err_symm) << ref.symbol;
        superspacegroup_type g;
        copy_spg_to_ssg(spg, g);
        const cm::crystal_cell_type cell =
            ssr_cell(ref.cell[0], ref.cell[1], ref.cell[2], ref.cell[3], ref.cell[4], ref.cell[5]);
        std::int32_t n = 0;
        array1<sreflect_type> list("list");
        gen_sreflections(cell, ref.s, n, list, true, nullptr, false, &g, true);
        ASSERT_FALSE(err_ssg) << err_ssg_mess.trimmed();
        EXPECT_EQ(n, static_cast<std::int32_t>(ref.orbits.size())) << ref.symbol;
        std::set<std::size_t> used;
        float last_s = 0.0f;
        for (long i = 1; i <= n; ++i) {
            const std::vector<int> h = ssr_vec(list(i).h);
            EXPECT_EQ(h.size(), 3u);
            EXPECT_EQ(list(i).pos, 0);
            EXPECT_EQ(list(i).character, 0) << ref.symbol;
            EXPECT_GE(list(i).s, last_s) << ref.symbol << " sorted by s";
            last_s = list(i).s;
            // The representative has h >= 0.
            EXPECT_GE(h[0], 0) << ref.symbol;
            bool found = false;
            for (std::size_t o = 0; o < ref.orbits.size(); ++o) {
                if (ref.orbits[o].second.count(h) == 0) continue;
                found = true;
                EXPECT_TRUE(used.insert(o).second) << ref.symbol << " orbit listed twice";
                EXPECT_EQ(list(i).mult, ref.orbits[o].first) << ref.symbol << " " << h[0] << h[1] << h[2];
            }
            EXPECT_TRUE(found) << ref.symbol << " " << h[0] << " " << h[1] << " " << h[2];
        }
        // Absences of the box, with and without the magnetic question.
        for (int h = -4; h <= 4; ++h)
            for (int k = -4; k <= 4; ++k)
                for (int l = -4; l <= 4; ++l) {
                    if (h == 0 && k == 0 && l == 0) continue;
                    const std::vector<int> info = ssr_info({h, k, l}, g);
                    const bool dropped = info[0] == 1 || (info[1] == 1 && info[2] == 1);
                    EXPECT_EQ(dropped, ref.absent.count({h, k, l}) == 1) << ref.symbol << " " << h << k << l;
                    EXPECT_EQ(info[3], 0);
                }
        // The single-crystal list holds every equivalent: the sum of the multiplicities.
        sreflect_list_type sx;
        gen_sxtal_sreflections(cell, ref.s, sx, true, nullptr, true, &g);
        long total = 0;
        for (const auto& o : ref.orbits) total += o.first;
        EXPECT_EQ(sx.nref, total) << ref.symbol;
    }
}

TEST(SuperspaceReflectionsMain, RangesCapacityAndEmptyLists) {
    const ssr_guard guard;
    const cm::crystal_cell_type cubic = ssr_cell(5, 5, 5, 90, 90, 90);
    std::int32_t n = -7;
    array1<sreflect_type> list("list");
    // hmax = NINT(2.05) = 2: the box of 125 less the origin, those within 0.105.
    gen_sreflections(cubic, 0.105f, n, list, false);
    EXPECT_EQ(n, 6); // the six (1, 0, 0) at s = 0.1
    for (long i = 1; i <= n; ++i) {
        EXPECT_EQ(list(i).mult, 1);
        EXPECT_EQ(list(i).h.size(), 3);
    }
    gen_sreflections(cubic, -0.1f, n, list, false);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(list.size(), 0);
    sreflect_list_type sx;
    gen_sxtal_sreflections(cubic, -0.1f, sx, false);
    EXPECT_EQ(sx.nref, 0);
    // A capacity beyond the 32-bit range is refused with a message, not cut.
    const cm::crystal_cell_type huge = ssr_cell(900, 900, 900, 90, 90, 90);
    kvect_info_type k;
    allocate_kvect_info(1, 3, k);
    gen_sreflections(huge, 1.0f, n, list, true, &k);
    EXPECT_TRUE(err_ssg);
    EXPECT_NE(err_ssg_mess.trimmed().find("more than the limit 2147483647"), std::string::npos) << err_ssg_mess.trimmed();
    EXPECT_EQ(n, 0);
    gen_sxtal_sreflections(huge, 1.0f, sx, true, &k);
    EXPECT_TRUE(err_ssg);
    EXPECT_EQ(sx.nref, 0);
    // A (3+1) list whose satellites reach far beyond the main limit keeps
    // every candidate: the capacity bounds main reflections and satellites.
    allocate_kvect_info(1, 1, k);
    k.kv(3, 1) = 0.31f;
    k.sintl_lim(1) = 5.0f;
    gen_sreflections(cubic, 0.3f, n, list, false, &k);
    EXPECT_FALSE(err_ssg);
    int mains = 0, sats = 0;
    for (long i = 1; i <= n; ++i) (list(i).h(4) == 0 ? mains : sats) += 1;
    EXPECT_EQ(sats, 2 * (mains + 1)); // both signs of every main reflection and of the origin
    // nq = 0 with a modulation vector: nothing.
    allocate_kvect_info(1, 0, k);
    gen_sreflections(cubic, 0.3f, n, list, false, &k);
    EXPECT_EQ(n, 0);
}

// ---- satellites of a (3+1) group ---------------------------------------------------------------

TEST(SuperspaceReflectionsSatellites, OrderLimitsAndFriedelMerging) {
    const ssr_guard guard;
    const cm::crystal_cell_type cell = ssr_cell(4.1f, 5.3f, 6.7f, 90, 90, 90);
    const superspacegroup_type g = ssr_group({"-x1,-x2,-x3,-x4"});
    ASSERT_EQ(g.multip, 2);
    kvect_info_type k;
    allocate_kvect_info(1, 1, k);
    k.kv(1, 1) = 0.13f;
    k.kv(3, 1) = 0.27f;
    k.sintl_lim(1) = 0.25f;
    // Generation order: main reflections by h, k, l, then the satellites by
    // main reflection with the sign -1 before +1.
    std::int32_t n = 0;
    array1<sreflect_type> list("list");
    gen_sreflections(cell, 0.2f, n, list, true, &k, false, &g);
    ASSERT_GT(n, 0);
    long first_sat = 0, minus_origin = 0, plus_origin = 0;
    for (long i = 1; i <= n; ++i) {
        const std::vector<int> h = ssr_vec(list(i).h);
        ASSERT_EQ(h.size(), 4u);
        if (h[3] != 0 && first_sat == 0) first_sat = i;
        if (first_sat != 0) { EXPECT_NE(h[3], 0) << "main reflections come first"; }
        if (h[3] == 0) {
            EXPECT_LE(list(i).s, 0.2f);
            EXPECT_EQ(list(i).pos, 0);
        } else {
            EXPECT_LE(list(i).s, 0.25f);
            EXPECT_EQ(list(i).pos, 1);
        }
        if (h == std::vector<int>{0, 0, 0, -1}) minus_origin = i;
        if (h == std::vector<int>{0, 0, 0, 1}) plus_origin = i;
        EXPECT_EQ(list(i).mult, 2);
        // Type 1, no invariant operator but the identity (or -1 for none): magnetic and nuclear.
        EXPECT_EQ(list(i).character, 2);
    }
    ASSERT_GT(minus_origin, 0);
    EXPECT_EQ(plus_origin, minus_origin + 1);
    // A satellite between the main limit and the satellite limit stays; a
    // main reflection there does not.
    bool beyond = false;
    for (long i = 1; i <= n; ++i) beyond = beyond || (list(i).h(4) != 0 && list(i).s > 0.2f);
    EXPECT_TRUE(beyond);

    // Powder: sorted, h and -h merged, representative with more positive indices, h >= 0.
    std::int32_t np = 0;
    array1<sreflect_type> merged("merged");
    gen_sreflections(cell, 0.2f, np, merged, true, &k, false, &g, true);
    EXPECT_EQ(2 * np, n);
    for (long i = 1; i <= np; ++i) {
        if (i > 1) { EXPECT_GE(merged(i).s, merged(i - 1).s); }
        EXPECT_GE(merged(i).h(1), 0);
        const std::vector<int> h = ssr_vec(merged(i).h);
        EXPECT_NE(h, (std::vector<int>{0, 0, 0, -1}));
    }
    bool origin_sat = false;
    for (long i = 1; i <= np; ++i) origin_sat = origin_sat || ssr_vec(merged(i).h) == std::vector<int>{0, 0, 0, 1};
    EXPECT_TRUE(origin_sat);
    // Order alone: the same entries as generated, by ascending s.
    std::int32_t no = 0;
    array1<sreflect_type> ordered("ordered");
    gen_sreflections(cell, 0.2f, no, ordered, true, &k, true, &g);
    EXPECT_EQ(no, n);
    // Single-crystal list: every entry separate, in generation order.
    sreflect_list_type sx;
    gen_sxtal_sreflections(cell, 0.2f, sx, true, &k, false, &g);
    ASSERT_EQ(sx.nref, n);
    for (long i = 1; i <= n; ++i) EXPECT_EQ(ssr_vec(sx.ref(i).h), ssr_vec(list(i).h));
    // mag_only drops what has no magnetic part: a grey (3+1) group keeps nothing.
    const superspacegroup_type grey = ssr_group({"-x1,-x2,-x3,-x4", "x1,x2,x3,x4,-1"});
    ASSERT_EQ(grey.mag_type, 2);
    gen_sreflections(cell, 0.2f, np, merged, true, &k, false, &grey, true, true);
    EXPECT_EQ(np, 0);
    gen_sreflections(cell, 0.2f, np, merged, true, &k, false, &grey, true, false);
    EXPECT_EQ(2 * np, n);
}

TEST(SuperspaceReflectionsSatellites, EquivalenceAndMultiplicity) {
    const ssr_guard guard;
    const superspacegroup_type g = ssr_group({"-x1,-x2,x3,x4", "x1,-x2,-x3,x4+1/2"});
    ASSERT_EQ(g.multip, 4);
    superspacegroup_type r = g;
    r.numops = 4;
    EXPECT_EQ(h_mult(std::vector<int>{1, 2, 3, 1}, r, true), 8);
    EXPECT_EQ(h_mult(std::vector<int>{1, 2, 3, 1}, r, false), 4);
    EXPECT_EQ(h_mult(std::vector<int>{0, 0, 3, 1}, r, true), 4);
    EXPECT_TRUE(h_equiv(std::vector<int>{1, 2, 3, 1}, std::vector<int>{-1, -2, 3, 1}, r));
    EXPECT_FALSE(h_equiv(std::vector<int>{1, 2, 3, 1}, std::vector<int>{-1, -2, -3, -1}, r));
    EXPECT_TRUE(h_equiv(std::vector<int>{1, 2, 3, 1}, std::vector<int>{-1, -2, -3, -1}, r, true));
    EXPECT_TRUE(h_equal(std::vector<int>{}, std::vector<int>{1}));
}

// ---- absences and character ---------------------------------------------------------------------

TEST(SuperspaceReflectionsCharacter, LatticeAndNuclearAbsences) {
    const ssr_guard guard;
    const superspacegroup_type body = ssr_group({"x1+1/2,x2+1/2,x3+1/2,x4"});
    ASSERT_EQ(body.num_lat, 1);
    for (int m = -2; m <= 2; ++m) {
        EXPECT_EQ(ssr_info({1, 0, 0, m}, body), (std::vector<int>{1, 1, 1, 0}));
        EXPECT_EQ(ssr_info({1, 1, 0, m}, body), (std::vector<int>{0, 0, 0, 2}));
    }
    // A third in the first centring translation: only the half-integral part of 2 h.t counts.
    array2<rational> t("t", 1, 4, 1, 1, krsl_rational_arithmetic::make_rational(0, 1));
    t(1, 1) = krsl_rational_arithmetic::make_rational(1, 3);
    EXPECT_TRUE(h_lat_absent(std::vector<int>{1, 0, 0, 0}, t, 1));
    EXPECT_TRUE(h_lat_absent(std::vector<int>{2, 0, 0, 0}, t, 1));
    EXPECT_FALSE(h_lat_absent(std::vector<int>{3, 0, 0, 0}, t, 1));
    EXPECT_FALSE(h_lat_absent(std::vector<int>{1, 0, 0, 0}, t, 0));
    // A screw along x4 with a non-magnetic query: kept, character 0.
    const superspacegroup_type screw = ssr_group({"-x1,-x2,x3,x4+1/2"});
    EXPECT_EQ(ssr_info({0, 0, 1, 1}, screw, false), (std::vector<int>{0, 1, 0, 0}));
    EXPECT_EQ(ssr_info({0, 0, 1, 2}, screw, false), (std::vector<int>{0, 0, 0, 2}));
    // An index vector of the wrong length is refused.
    EXPECT_EQ(ssr_info({0, 0, 1}, screw), (std::vector<int>{1, 1, 1, 0}));
    EXPECT_TRUE(err_ssg);
}

// Type 3: the primed four-fold 4z' (-y, x, z, t)'.  Its little group {1, 4z',
// 2z, 4z^3'} leaves (0, 0, l, m) invariant; it acts on a moment by
// time_inv det(R) R: 4z' turns M = (0, 0, Mz), the only moment 2z keeps,
// into (0, 0, -Mz), so no moment survives and those reflections are
// magnetically extinct, while the trace of the whole 4 x 4 block (4 + 2 + 0
// + 2 = 8) would call them magnetic.  A general reflection keeps all three
// components.
TEST(SuperspaceReflectionsCharacter, PrimedGroupFromTheMomentsAction) {
    const ssr_guard guard;
    const superspacegroup_type g = ssr_group({"-x2,x1,x3,x4,-1"});
    ASSERT_EQ(g.multip, 4);
    ASSERT_EQ(g.mag_type, 3);
    EXPECT_EQ(ssr_info({0, 0, 0, 1}, g), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(ssr_info({0, 0, 2, 0}, g), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_TRUE(mh_absent_ssg(std::vector<int>{0, 0, 1, -1}, g));
    EXPECT_EQ(ssr_info({1, 0, 0, 1}, g), (std::vector<int>{0, 0, 0, 2}));
    // With the unprimed four-fold the moment along z survives.
    const superspacegroup_type u = ssr_group({"-x2,x1,x3,x4"});
    EXPECT_EQ(ssr_info({0, 0, 0, 1}, u), (std::vector<int>{0, 0, 0, 2}));
    // 222 leaves no axial vector invariant: (0, 0, 0, m) of P222 (no translations).
    const superspacegroup_type d2 = ssr_group({"-x1,-x2,x3,x4", "x1,-x2,-x3,x4"});
    EXPECT_TRUE(mh_absent_ssg(std::vector<int>{0, 0, 0, 1}, d2));
    // With a screw along x4 on 2x the phase -1 keeps Mx: allowed.
    const superspacegroup_type d2s = ssr_group({"-x1,-x2,x3,x4", "x1,-x2,-x3,x4+1/2"});
    EXPECT_FALSE(mh_absent_ssg(std::vector<int>{0, 0, 0, 1}, d2s));
    EXPECT_EQ(ssr_info({0, 0, 0, 1}, d2s), (std::vector<int>{0, 1, 0, 1}));
    // An empty group of type 1.
    superspacegroup_type empty;
    empty.mag_type = 1;
    EXPECT_TRUE(mh_absent_ssg(std::vector<int>{1, 0, 0, 0}, empty));
    empty.mag_type = 0;
    EXPECT_FALSE(mh_absent_ssg(std::vector<int>{1, 0, 0, 0}, empty));
}

// Type 4: the anti-translation (0, 0, 0, 1/2)' with 222.  For (0, 0, 0, m) the
// little group is the whole group: 222 keeps no moment, so even and odd m
// are magnetically extinct (the anti-translation alone would let odd m
// through).  (1, 0, 0, m) is left invariant by 1, 2x and the anti-translation
// and its product: Mx survives when exp(i pi m) time_inv = +1, that is for odd
// m (nuclear-extinct there: pure magnetic), and nothing for even m.
TEST(SuperspaceReflectionsCharacter, AntiTranslationGroupFromTheMomentsAction) {
    const ssr_guard guard;
    const superspacegroup_type g = ssr_group({"x1,x2,x3,x4+1/2,-1", "-x1,-x2,x3,x4", "x1,-x2,-x3,x4"});
    ASSERT_EQ(g.mag_type, 4);
    ASSERT_EQ(g.multip, 8);
    EXPECT_EQ(ssr_info({0, 0, 0, 1}, g), (std::vector<int>{0, 1, 1, 0}));
    EXPECT_EQ(ssr_info({0, 0, 0, 2}, g), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(ssr_info({1, 0, 0, 1}, g), (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(ssr_info({1, 0, 0, 2}, g), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(ssr_info({1, 2, 3, 1}, g), (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(ssr_info({1, 2, 3, 2}, g), (std::vector<int>{0, 0, 0, 0}));
    // The anti-translation alone: odd m magnetic, even m not.
    const superspacegroup_type a = ssr_group({"x1,x2,x3,x4+1/2,-1"});
    EXPECT_EQ(ssr_info({0, 0, 1, 1}, a), (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(ssr_info({0, 0, 1, 2}, a), (std::vector<int>{0, 0, 0, 0}));
    // A grey group: nothing magnetic, and a nuclear absence is an absence.
    const superspacegroup_type grey = ssr_group({"-x1,-x2,x3,x4+1/2", "x1,x2,x3,x4,-1"});
    EXPECT_EQ(ssr_info({0, 0, 1, 1}, grey), (std::vector<int>{0, 1, 1, 0}));
    EXPECT_EQ(ssr_info({0, 0, 1, 2}, grey), (std::vector<int>{0, 0, 0, 0}));
}

// A capacity whose 64-bit product would wrap (a 5 A cell with sin(theta)/lambda
// 3e5 gives (2 x 3000001 + 1)^3, beyond 2^64) and a non-finite limit are
// refused with a message, never turned into a silently empty or cut list.
TEST(SuperspaceReflectionsMain, CapacityThatWouldWrapIsRefused) {
    const ssr_guard guard;
    const cm::crystal_cell_type cubic = ssr_cell(5, 5, 5, 90, 90, 90);
    for (const float s : {3.0e5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(s);
        std::int32_t n = -7;
        array1<sreflect_type> list("list");
        gen_sreflections(cubic, s, n, list, true);
        EXPECT_TRUE(err_ssg);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(list.size(), 0);
        sreflect_list_type sx;
        gen_sxtal_sreflections(cubic, s, sx, true);
        EXPECT_TRUE(err_ssg);
        EXPECT_EQ(sx.nref, 0);
    }
}
