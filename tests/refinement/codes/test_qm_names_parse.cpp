// Reading parameter names back: the stems chosen by the longest match, atom
// labels that begin one another, further parameters and special reflections,
// names that match nothing, and the round trip of every name the builders
// write for the values of a run with patterns of every kind.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "codes/QM_Names.h"
#include "refinement/codes_support.h"

namespace {

namespace qp = quelmark_params;
namespace qn = quelmark_names_mod;
namespace ktr = krsl_text_records;

using indices = std::vector<int>;

class NameParsing : public quelmark_test::codes_test {
protected:
    void SetUp() override {
        codes_test::SetUp();
        patterns(3);
        // Phase 1: two atoms; phase 2: O1, O11, C1; phase 3 none.
        phase(2);
        phase(3);
        phase(0);
        const char* labels[] = {"Fe1", "Fe2", "O1", "O11", "C1"};
        for (int i = 0; i < 5; ++i) qp::atext(i + 1) = labels[i];
        for (int i = 1; i <= 5; ++i) qp::n_t(i) = 2;
        qp::ifurt(2) = 3;
        qp::namef(2, 1) = "A1";
        qp::namef(2, 2) = "A10";
        qp::namef(2, 3) = "A3";
        qp::lastused(1) = 109;
        qp::lastused(2) = 112;
        qp::nvk(1) = 2;
    }
    static indices parse(const std::string& name, int& ier, const int* phase = nullptr) {
        ktr::fixed_array1<int, 1, 6> ind;
        qn::get_indices_from_name(name, ind, ier, phase);
        indices v;
        for (int k = 1; k <= 6; ++k) v.push_back(ind(k));
        return v;
    }
};

TEST_F(NameParsing, NamesOfTheTablesAndOfThePhase) {
    struct row {
        const char* name;
        int ier;
        indices ind;
    };
    const indices none{0, 0, 0, 0, 0, 0};
    const row rows[] = {
        {"Scale_ph1_pat1", 0, {3, 1, 0, 0, 1, 1}},
        {"Scale4_ph2_pat1", 0, {3, 4, 0, 0, 2, 1}},
        {"Strain12_ph1_pat1", 0, {3, 29, 0, 0, 1, 1}},
        {"Beta0t_ph1_pat1", 0, {3, 61, 0, 0, 1, 1}}, // not Beta0
        {"Zero_pat3", 0, {1, 1, 0, 0, 0, 3}},
        {"Dtt1t_pat1", 0, {1, 5, 0, 0, 0, 1}},
        {"Lambda_rat_pat2", 0, {1, 13, 0, 0, 0, 2}},
        {"Bck_10_pat1", 0, {1, 24, 0, 0, 0, 1}},
        {"Occ_O1_ph2", 0, {2, 5, 3, 0, 2, 0}},
        {"Occ_O11_ph2", 0, {2, 5, 4, 0, 2, 0}},
        {"FF12_O1_ph2", 0, {2, 30, 3, 0, 2, 0}},
        {"X_RGB_C1_ph2", 0, {2, 12, 5, 0, 2, 0}}, // not X_
        {"X_C1_ph2", 0, {2, 1, 5, 0, 2, 0}},
        {"Kz_2_ph1", 0, {4, 3, 0, 2, 1, 0}},
        {"A3_ph2_pat1", 0, {3, 112, 0, 0, 2, 1}},
        {"A10_ph2_pat1", 0, {3, 111, 0, 0, 2, 1}},
        {"A1_ph2_pat1", 0, {3, 110, 0, 0, 2, 1}},
        // nothing of the run has these names
        {"Laue_DEff_1_pat1", 1, none},
        {"GLB_unknown_pat1", 1, none},
        {"scale_ph1_pat1", 1, none}, // case-sensitive
        {"Occ_N1_ph2", 1, none},     // no such atom
        {"Occ_O1_ph3", 1, none},     // a phase without atoms
        {"Occ_O1_ph4", 1, none},     // past the phases of the run
        {"Scale_ph1_pat4", 1, none}, // past the patterns of the run
        {"Kx_3_ph1", 1, none},       // past the vectors of the phase
        {"DHG2_REF2_ph1_pat1", 1, none}, // phase 1 has no special reflections
        // a number that does not read
        {"Zero_patX", qn::name_bad_number, {1, 0, 0, 0, 0, 0}},
        {"Occ_O1_ph", qn::name_bad_number, {2, 0, 0, 0, 0, 0}},
    };
    for (const row& r : rows) {
        int ier = -1;
        EXPECT_EQ(parse(r.name, ier), r.ind) << r.name;
        EXPECT_EQ(ier, r.ier) << r.name;
    }
}

TEST_F(NameParsing, NameWithoutSuffixesIsAValueOfTheGivenPhaseInPatternOne) {
    int ier = -1;
    const int three = 3;
    EXPECT_EQ(parse("Bover", ier, &three), (indices{3, 2, 0, 0, 3, 1}));
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(parse("  Bover", ier), (indices{3, 2, 0, 0, 1, 1}));
    EXPECT_EQ(ier, 0);
}

TEST_F(NameParsing, SpecialReflectionsFollowTheLastUsedSlot) {
    qp::nref_sp(1, 1) = 2;
    struct row {
        const char* name;
        int slot;
    };
    const row rows[] = {
        {"DHG2_REF2_ph1_pat1", 109 + 6}, {"SHFT_REF2_ph1_pat1", 109 + 8}, {"DYG2_REF2_ph1_pat1", 109 + 10},
        // as the builders write them
        {"DHG2_ref1_ph1_pat1", 109 + 1}, {"DHLo_ref1_ph1_pat1", 109 + 2}, {"DYG2_ref2_ph1_pat1", 109 + 10},
    };
    for (const row& r : rows) {
        int ier = -1;
        EXPECT_EQ(parse(r.name, ier), (indices{3, r.slot, 0, 0, 1, 1})) << r.name;
        EXPECT_EQ(ier, 0) << r.name;
    }
}

// Every name the builders write for a value of the run parses back to that
// value: a 2theta pattern, a time-of-flight pattern with the 1/d zero shift,
// an integrated pattern, split peak shapes, shifts, special reflections and
// further parameters, anisotropic atoms.
TEST_F(NameParsing, EveryBuiltNameReadsBackToItsValue) {
    qp::ixunit(2) = 1;
    qp::nprof(2) = 9;
    quelmark_inout::cry_pat(3) = true;
    qp::npro(1, 1) = 11;
    qp::nref_sp(2, 2) = 3;
    qp::nbckgd(1) = 6;
    std::vector<std::string> failures;
    // Two values that the builders name alike (BetaQ for values 39 and 40 of
    // a time-of-flight pattern) share a name: it stands for the first.
    std::map<std::string, indices> first_value;
    ktr::fstring<50> built;
    const auto check = [&](const indices& value) {
        const std::string name = ktr::trim(built.view());
        if (name.empty()) return;
        const indices& expected = first_value.emplace(name, value).first->second;
        int ier = -1;
        const indices got = parse(name, ier);
        if (ier != 0 || got != expected) failures.push_back(name);
    };
    for (int ipat = 1; ipat <= qp::n_patt; ++ipat)
        for (int i = 1; i <= 40; ++i) {
            qn::get_namepar_glb(i, ipat, built);
            check({1, i, 0, 0, 0, ipat});
        }
    for (int iph = 1; iph <= qp::nphase; ++iph) {
        for (int ipat = 1; ipat <= qp::n_patt; ++ipat) {
            const int last = qp::lastused(iph) + 5 * qp::nref_sp(iph, ipat);
            for (int j = 1; j <= std::max(last, 109); ++j) {
                qn::get_namepar_par(iph, j, ipat, built);
                check({3, j, 0, 0, iph, ipat});
            }
        }
        for (int kv = 1; kv <= qp::nvk(iph); ++kv)
            for (int c = 1; c <= 3; ++c) {
                qn::get_namepar_propg(iph, kv, c, built);
                check({4, c, 0, kv, iph, 0});
            }
    }
    for (int iat = 1; iat <= 5; ++iat) {
        const int iph = iat <= 2 ? 1 : 2;
        for (int j = 1; j <= 30; ++j) {
            qn::get_namepar_xl(iat, j, iph, built);
            check({2, j, iat, 0, iph, 0});
        }
    }
    // Every value of an atom (all 80) in phases of every kind whose atom
    // names differ: nuclear, magnetic, nuclear and magnetic, rigid body,
    // superspace, basis functions, real-space helix.
    struct phase_kind {
        const char* what;
        int jbt, isym, jhelix;
    };
    const phase_kind kinds[] = {{"nuclear", 0, 0, 0},     {"magnetic", 1, 0, 0},   {"nuclear and magnetic", 10, 0, 0},
                                {"rigid body", 4, 0, 0},  {"superspace", 7, 0, 0}, {"basis functions", 1, -2, 0},
                                {"helix", 1, 0, 2}};
    for (const phase_kind& k : kinds) {
        qp::jbt(1) = k.jbt;
        qp::isym(1) = k.isym;
        qp::jhelix(1) = k.jhelix;
        first_value.clear();
        for (int iat = 1; iat <= 2; ++iat)
            for (int j = 1; j <= qp::NAT_P; ++j) {
                qn::get_namepar_xl(iat, j, 1, built);
                const std::size_t before = failures.size();
                check({2, j, iat, 0, 1, 0});
                if (failures.size() != before) failures.back() += std::string("(") + k.what + ")";
            }
    }
    EXPECT_TRUE(failures.empty()) << [&] {
        std::string all;
        for (const auto& f : failures) all += f + " ";
        return all;
    }();
}

} // namespace
