// The reflection code and the sort of the reflection record.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "model/QM_Globals.h"
#include "reflections/QM_Reflections.h"

namespace qp = quelmark_params;
namespace rmod = reflections_mod;

namespace {

struct code_case {
    int phase, wavelength, h, k, l;
};

TEST(ReflectionCode, DecodesWhatItEncodes) {
    const code_case cases[] = {
        {12, 2, -3, 0, 5},  {1, 1, 0, 0, 0},       {8, 1, 127, -128, 1}, {9, 1, -128, -128, -128},
        {16, 2, 127, 127, 127}, {5, 0, 10, -20, 30}, {3, 7, -1, 2, -3},    {13, 1, 0, 0, 0},
    };
    for (const code_case& c : cases) {
        const int code = rmod::encode_irefs(c.phase, c.wavelength, c.h, c.k, c.l);
        EXPECT_EQ(code > 0, c.phase <= 8) << c.phase;
        const rmod::reflection_code_type r = rmod::decode_irefs(code);
        EXPECT_EQ(r.phase, c.phase);
        EXPECT_EQ(r.wavelength, c.wavelength);
        EXPECT_EQ(r.h, c.h);
        EXPECT_EQ(r.k, c.k);
        EXPECT_EQ(r.l, c.l);
    }
}

// Every phase 1 to 16 with both wavelengths and indices at both ends of
// their range: the code decodes to what was encoded, positive for phases 1
// to 8 and negative for 9 to 16, and no two of them are equal.
TEST(ReflectionCode, EveryPhaseAndWavelengthRoundTrips) {
    std::vector<int> codes;
    for (int f = 1; f <= 16; ++f)
        for (int w = 1; w <= 2; ++w)
            for (const auto& h : {std::array<int, 3>{-128, 0, 127}, std::array<int, 3>{127, -128, -1},
                                  std::array<int, 3>{0, 0, 0}}) {
                const int code = rmod::encode_irefs(f, w, h[0], h[1], h[2]);
                EXPECT_EQ(code > 0, f <= 8) << f;
                const auto r = rmod::decode_irefs(code);
                EXPECT_EQ(r.phase, f);
                EXPECT_EQ(r.wavelength, w);
                EXPECT_EQ((std::array<int, 3>{r.h, r.k, r.l}), h) << f << " " << w;
                codes.push_back(code);
            }
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end());
}

// The layout of the bits, which files and other programs keep: phase 1,
// lambda1, 000 is (8 + 1) 2^24 + 128 (2^16 + 2^8 + 1); phase 9 is its negative.
TEST(ReflectionCode, LayoutOfTheBits) {
    EXPECT_EQ(rmod::encode_irefs(1, 1, 0, 0, 0), 9 * 16777216 + 128 * 65793);
    EXPECT_EQ(rmod::encode_irefs(9, 1, 0, 0, 0), -(9 * 16777216 + 128 * 65793));
    EXPECT_EQ(rmod::encode_irefs(2, 2, 1, -1, 2) - rmod::encode_irefs(2, 2, 1, -1, 1), 1);
    EXPECT_EQ(rmod::encode_irefs(2, 2, 1, 0, 0) - rmod::encode_irefs(2, 2, 1, -1, 0), 256);
    EXPECT_EQ(rmod::encode_irefs(2, 2, 1, 0, 0) - rmod::encode_irefs(2, 2, 0, 0, 0), 65536);
    EXPECT_EQ(rmod::encode_irefs(2, 2, 0, 0, 0) - rmod::encode_irefs(2, 1, 0, 0, 0), 16777216);
}

TEST(ReflectionCode, IndexRange) {
    EXPECT_TRUE(rmod::indices_fit_code(-128, 127, 0));
    EXPECT_FALSE(rmod::indices_fit_code(128, 0, 0));
    EXPECT_FALSE(rmod::indices_fit_code(0, -129, 0));
    EXPECT_FALSE(rmod::indices_fit_code(0, 0, 200));
}

TEST(ReflectionCodeDeathTest, OutsideTheCodeIsAProgrammingFault) {
    EXPECT_EXIT(rmod::encode_irefs(1, 1, 128, 0, 0), ::testing::ExitedWithCode(2), "");
    EXPECT_EXIT(rmod::encode_irefs(17, 1, 0, 0, 0), ::testing::ExitedWithCode(2), "");
    EXPECT_EXIT(rmod::encode_irefs(1, 8, 0, 0, 0), ::testing::ExitedWithCode(2), "");
}

// A data model of two patterns and 40 reflections; every field of
// reflection j holds a value derived from its tag t, so that where a
// reflection went can be read from any field.
class SortRecord : public ::testing::Test {
protected:
    void SetUp() override {
        qp::deallocate_all();
        qp::n_patt = 2;
        qp::maxpoint = qp::maxparam = qp::maxoverl = 4;
        qp::maxreflx = 40;
        qp::allocate_arrays();
        for (int f = 1; f <= qp::NPHT; ++f)
            for (int p = 1; p <= qp::NPATT; ++p) qp::num_refl(f, p) = 0;
        qp::nphase = 1;
    }
    void TearDown() override { qp::deallocate_all(); }

    static void put(int j, int p, int tag, float position, int phase = 1) {
        qp::irefs(j, p) = rmod::encode_irefs(phase, 1, tag % 100, 0, 0);
        for (int c = 1; c <= 6; ++c) qp::refs(j, c, p) = c == 2 ? position : 10.0f * c + tag;
        qp::mlt(j, p) = tag + 1;
        qp::ihkl(j, p) = tag + 2;
        qp::icod(j, p) = tag + 3;
        qp::spec_ref(j, p) = tag % 2 == 1;
        float* fields[] = {&qp::gam(j, p),  &qp::halfl(j, p), &qp::halfg(j, p), &qp::cci(j, p),
                           &qp::ggi(j, p),  &qp::alfi(j, p),  &qp::beti(j, p),  &qp::sl_i(j, p),
                           &qp::dl_i(j, p), &qp::ff(j, p),    &qp::corr(j, p),  &qp::asfa(j, p),
                           &qp::bsfa(j, p)};
        for (int f = 0; f < 13; ++f) *fields[f] = 1000.0f * (f + 1) + tag;
        qp::fobs(j, p) = -1.0f - tag; // not part of the record: stays where it is
    }
    // The tag of reflection j, checked against every field.
    static int tag_at(int j, int p) {
        const int tag = qp::mlt(j, p) - 1;
        EXPECT_EQ(rmod::decode_irefs(qp::irefs(j, p)).h, tag % 100) << j;
        for (int c = 1; c <= 6; ++c) {
            if (c != 2) {
                EXPECT_EQ(qp::refs(j, c, p), 10.0f * c + tag) << j << " column " << c;
            }
        }
        EXPECT_EQ(qp::ihkl(j, p), tag + 2) << j;
        EXPECT_EQ(qp::icod(j, p), tag + 3) << j;
        EXPECT_EQ(bool(qp::spec_ref(j, p)), tag % 2 == 1) << j;
        const float fields[] = {qp::gam(j, p),  qp::halfl(j, p), qp::halfg(j, p), qp::cci(j, p), qp::ggi(j, p),
                                qp::alfi(j, p), qp::beti(j, p),  qp::sl_i(j, p),  qp::dl_i(j, p), qp::ff(j, p),
                                qp::corr(j, p), qp::asfa(j, p),  qp::bsfa(j, p)};
        for (int f = 0; f < 13; ++f) EXPECT_EQ(fields[f], 1000.0f * (f + 1) + tag) << j << " field " << f;
        return tag;
    }
    static std::vector<int> tags(int p, int from, int to) {
        std::vector<int> v;
        for (int j = from; j <= to; ++j) v.push_back(tag_at(j, p));
        return v;
    }
};

TEST_F(SortRecord, EmptyAndSingleBlocksAreLeftAlone) {
    qp::num_refl(1, 1) = 0;
    put(1, 1, 7, 30.0f);
    rmod::sort_rhkl(1, qp::maxreflx, 1);
    EXPECT_EQ(tag_at(1, 1), 7);
    qp::num_refl(1, 1) = 1;
    rmod::sort_rhkl(1, qp::maxreflx, 1);
    EXPECT_EQ(tag_at(1, 1), 7);
}

TEST_F(SortRecord, DescendingListComesBackAscendingWithEveryField) {
    const int c = 9;
    for (int j = 1; j <= c; ++j) put(j, 1, j, 100.0f - 10.0f * j);
    qp::num_refl(1, 1) = c;
    qp::npro(1, 1) = 7;
    rmod::sort_rhkl(1, qp::maxreflx, 1);
    for (int j = 1; j <= c; ++j) {
        EXPECT_EQ(tag_at(j, 1), c + 1 - j);
        EXPECT_EQ(qp::refs(j, 2, 1), 100.0f - 10.0f * (c + 1 - j));
        EXPECT_EQ(qp::fobs(j, 1), -1.0f - j); // fobs is not part of the record
    }
}

TEST_F(SortRecord, EqualPositionsKeepTheirOrder) {
    const float pos[] = {20.0f, 10.0f, 20.0f, 10.0f, 20.0f, 15.0f};
    for (int j = 1; j <= 6; ++j) put(j, 1, j, pos[j - 1]);
    qp::num_refl(1, 1) = 6;
    rmod::sort_rhkl(1, qp::maxreflx, 1);
    EXPECT_EQ(tags(1, 1, 6), (std::vector<int>{2, 4, 6, 1, 3, 5}));
}

// Whatever the profile function and the resolution file, a special
// reflection keeps its flag beside its parameter index, and the instrumental
// widths stay with their reflections: the engine reads both for every shape.
TEST_F(SortRecord, EveryFieldMovesForEveryProfileAndResolution) {
    struct setting {
        int npro, ireso, unit;
    };
    const setting settings[] = {{5, 0, 0}, {5, 1, 0}, {7, 4, 0}, {9, 0, 1}, {9, 5, 1}, {9, 6, 1}, {7, 2, 2}};
    for (const setting& s : settings) {
        for (int j = 1; j <= 5; ++j) put(j, 1, j, float(50 - j));
        qp::num_refl(1, 1) = 5;
        qp::npro(1, 1) = s.npro;
        qp::ireso(1) = s.ireso;
        qp::ixunit(1) = s.unit;
        rmod::sort_rhkl(1, qp::maxreflx, 1);
        EXPECT_EQ(tags(1, 1, 5), (std::vector<int>{5, 4, 3, 2, 1})) << s.npro << " " << s.ireso << " " << s.unit;
    }
    qp::ireso(1) = 0;
    qp::ixunit(1) = 0;
}

TEST_F(SortRecord, SortingOneBlockLeavesTheOthers) {
    qp::nphase = 3;
    int j = 0;
    for (int f = 1; f <= 3; ++f) {
        for (int i = 1; i <= 4; ++i) {
            ++j;
            put(j, 1, 10 * f + i, float(100 - j), f);
        }
        qp::num_refl(f, 1) = 4;
    }
    rmod::sort_rhkl(1, qp::maxreflx, 2);
    EXPECT_EQ(tags(1, 1, 4), (std::vector<int>{11, 12, 13, 14}));
    EXPECT_EQ(tags(1, 5, 8), (std::vector<int>{24, 23, 22, 21}));
    EXPECT_EQ(tags(1, 9, 12), (std::vector<int>{31, 32, 33, 34}));
    // The other pattern is not touched.
    put(1, 2, 1, 5.0f);
    put(2, 2, 2, 1.0f);
    rmod::sort_rhkl(1, qp::maxreflx, 1);
    EXPECT_EQ(tags(2, 1, 2), (std::vector<int>{1, 2}));
}

// Two sorted blocks merged over all phases: every reflection still decodes
// to its own phase, also phases above 8 (negative codes).
TEST_F(SortRecord, AllPhasesMergesTheBlocks) {
    qp::nphase = 12;
    for (int f = 1; f <= 12; ++f) qp::num_refl(f, 1) = 0;
    const float p1[] = {10.0f, 30.0f, 50.0f}, p12[] = {20.0f, 40.0f, 60.0f, 70.0f};
    for (int i = 0; i < 3; ++i) put(i + 1, 1, i, p1[i], 1);
    for (int i = 0; i < 4; ++i) put(i + 4, 1, 10 + i, p12[i], 12);
    qp::num_refl(1, 1) = 3;
    qp::num_refl(12, 1) = 4;
    rmod::sort_rhkl(1, qp::maxreflx, rmod::all_phases);
    EXPECT_EQ(tags(1, 1, 7), (std::vector<int>{0, 10, 1, 11, 2, 12, 13}));
    const int phases[] = {1, 12, 1, 12, 1, 12, 12};
    for (int j = 1; j <= 7; ++j) {
        EXPECT_EQ(rmod::decode_irefs(qp::irefs(j, 1)).phase, phases[j - 1]) << j;
        if (j > 1) {
            EXPECT_LE(qp::refs(j - 1, 2, 1), qp::refs(j, 2, 1));
        }
    }
}

// phasen holds the value a reflection file gives a reflection (its phase,
// the coefficient of the shift model 2), which nothing fills again: the sort
// over all phases (a run of several phases, at every assignment of the
// reflections to the points) left it in place, and a reflection took
// another's coefficient.  It moves with its reflection, in a block and over
// all phases.
TEST_F(SortRecord, TheValueOfAReflectionFileMovesWithItsReflection) {
    qp::nphase = 2;
    const float p1[] = {30.0f, 10.0f, 50.0f}, p2[] = {40.0f, 20.0f};
    for (int i = 0; i < 3; ++i) put(i + 1, 1, i, p1[i], 1);
    for (int i = 0; i < 2; ++i) put(i + 4, 1, 10 + i, p2[i], 2);
    for (int j = 1; j <= 5; ++j) qp::phasen(j, 1) = 0.5f + static_cast<float>(qp::mlt(j, 1));
    qp::num_refl(1, 1) = 3;
    qp::num_refl(2, 1) = 2;
    const struct {
        int phase;
        std::vector<int> tags; // in the order after the sort
    } sorts[] = {{1, {1, 0, 2, 10, 11}}, {2, {1, 0, 2, 11, 10}}, {rmod::all_phases, {1, 11, 0, 10, 2}}};
    for (const auto& s : sorts) {
        SCOPED_TRACE(s.phase);
        rmod::sort_rhkl(1, qp::maxreflx, s.phase);
        EXPECT_EQ(tags(1, 1, 5), s.tags);
        for (int j = 1; j <= 5; ++j) EXPECT_EQ(qp::phasen(j, 1), 0.5f + static_cast<float>(qp::mlt(j, 1))) << j;
    }
}

// The pass limit: no pass for n <= 0; one pass of (1,2), (3,4) and then
// (2,3) for n = 1.
TEST_F(SortRecord, PassLimit) {
    for (int j = 1; j <= 4; ++j) put(j, 1, j, float(5 - j));
    qp::num_refl(1, 1) = 4;
    rmod::sort_rhkl(1, 0, 1);
    EXPECT_EQ(tags(1, 1, 4), (std::vector<int>{1, 2, 3, 4}));
    rmod::sort_rhkl(1, -3, 1);
    EXPECT_EQ(tags(1, 1, 4), (std::vector<int>{1, 2, 3, 4}));
    rmod::sort_rhkl(1, 1, 1);
    EXPECT_EQ(tags(1, 1, 4), (std::vector<int>{2, 4, 1, 3}));
}

// A position that is not a number is never exchanged: the reflections on
// each side of it are sorted only among themselves.
TEST_F(SortRecord, NanPositionIsABarrier) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float pos[] = {3.0f, 1.0f, nan, 9.0f, 2.0f};
    for (int j = 1; j <= 5; ++j) put(j, 1, j, pos[j - 1]);
    qp::num_refl(1, 1) = 5;
    rmod::sort_rhkl(1, qp::maxreflx, 1);
    EXPECT_EQ(tags(1, 1, 5), (std::vector<int>{2, 1, 3, 5, 4}));
    EXPECT_TRUE(std::isnan(qp::refs(3, 2, 1)));
}

// Long lists with many equal positions: the full pass count and the
// shortest one that still completes the ordering give the same record.
TEST_F(SortRecord, FullOrderingDoesNotDependOnThePassLimit) {
    std::mt19937 gen(21);
    std::uniform_int_distribution<int> pos(0, 12);
    const int c = 40;
    std::vector<float> positions(c);
    for (int round = 0; round < 5; ++round) {
        for (int j = 1; j <= c; ++j) positions[j - 1] = 0.5f * pos(gen);
        for (int j = 1; j <= c; ++j) put(j, 1, j, positions[j - 1]);
        qp::num_refl(1, 1) = c;
        rmod::sort_rhkl(1, qp::maxreflx, 1);
        const std::vector<int> fast = tags(1, 1, c);
        for (int j = 1; j <= c; ++j) put(j, 1, j, positions[j - 1]);
        rmod::sort_rhkl(1, c / 2 + 1, 1); // enough passes for c reflections
        EXPECT_EQ(tags(1, 1, c), fast);
        for (int j = 2; j <= c; ++j) {
            EXPECT_LE(qp::refs(j - 1, 2, 1), qp::refs(j, 2, 1));
            if (qp::refs(j - 1, 2, 1) == qp::refs(j, 2, 1)) {
                EXPECT_LT(fast[j - 2], fast[j - 1]);
            }
        }
    }
}

} // namespace
