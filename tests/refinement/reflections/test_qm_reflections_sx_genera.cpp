// Tests of the reflection list of a single-crystal simulation
// (reflections_mod::sx_genera): the list equals the unique set of cctbx in
// the same limits (fixtures of tools/gen_sx_genera_fixture.py), sorted by
// 2theta, with its reversed copy at the top of the arrays; the orientation
// factor of the UB matrix; the limit of half the capacity; the satellites of
// a propagation vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reflections/KRSL_Reflections_Utilities.h"
#include "reflections/QM_Reflections_Integ.h"
#include "refinement/powder_reflections_support.h"

namespace {

using namespace quelmark_test;

struct sxg_case {
    std::string group;
    float cell[6];
    float lambda, thmin, thmax, dlim;
    std::vector<std::array<int, 3>> hkl;
    std::vector<double> d;
};

sxg_case sxg_read(const std::string& name) {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/sx_genera/" + name + ".txt");
    std::string head;
    std::getline(in, head);
    std::vector<std::string> parts;
    std::stringstream hs(head);
    for (std::string p; std::getline(hs, p, '|');) parts.push_back(p);
    sxg_case c;
    c.group = parts[0].substr(0, parts[0].find_last_not_of(' ') + 1);
    std::stringstream(parts[1]) >> c.cell[0] >> c.cell[1] >> c.cell[2] >> c.cell[3] >> c.cell[4] >> c.cell[5];
    std::stringstream(parts[2]) >> c.lambda;
    std::stringstream(parts[3]) >> c.thmin >> c.thmax >> c.dlim;
    int h, k, l;
    double d;
    while (in >> h >> k >> l >> d) {
        c.hkl.push_back({h, k, l});
        c.d.push_back(d);
    }
    return c;
}

class QmSxGenera : public powder_test {
protected:
    void setup_case(const sxg_case& c) {
        set_cell(1, c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
        set_group(1, c.group);
        qp::r_lambda(1, 1) = c.lambda;
        qp::thmin(1) = c.thmin;
        qp::thmax(1) = c.thmax;
        qp::dlim(1, 1) = c.dlim;
    }
    // Phase 1 in an orthogonal cell a, b, c of the group, at a wavelength of
    // 1 A between thmin and thmax, with the one propagation vector k.
    void propagation_case(float a, float b, float c, const std::string& group, float thmin, float thmax,
                          std::array<float, 3> k) {
        set_cell(1, a, b, c, 90, 90, 90);
        set_group(1, group);
        qp::r_lambda(1, 1) = 1.0f;
        qp::thmin(1) = thmin;
        qp::thmax(1) = thmax;
        qp::nvk(1) = 1;
        for (int i = 1; i <= 3; ++i) qp::pvk(1, 1, i) = k[static_cast<std::size_t>(i - 1)];
    }
};

TEST_F(QmSxGenera, TheListIsTheUniqueSetOfCctbx) {
    for (const char* name : {"fm3m", "p21c", "p63mmc"}) {
        SCOPED_TRACE(name);
        const sxg_case c = sxg_read(name);
        ASSERT_FALSE(c.hkl.empty());
        setup_case(c);
        rmod::sx_genera(qp::maxreflx, 1);
        ASSERT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
        const int n = qp::num_refl(1, 1);
        ASSERT_EQ(n, static_cast<int>(c.hkl.size()));
        std::vector<int> used(c.hkl.size(), 0);
        for (int i = 1; i <= n; ++i) {
            const auto r = rmod::decode_irefs(qp::irefs(i, 1));
            krsl_math_3d::vec3_sp h;
            h(1) = float(r.h), h(2) = float(r.k), h(3) = float(r.l);
            int found = -1;
            for (std::size_t k = 0; k < c.hkl.size() && found < 0; ++k) {
                krsl_math_3d::vec3_sp g;
                g(1) = float(c.hkl[k][0]), g(2) = float(c.hkl[k][1]), g(3) = float(c.hkl[k][2]);
                if (krsl_reflections_utilities::hkl_equivr(h, g, qp::spgr(1), true)) found = int(k);
            }
            ASSERT_GE(found, 0) << r.h << " " << r.k << " " << r.l;
            ++used[std::size_t(found)];
            EXPECT_NEAR(0.5 / qp::refs(i, 4, 1), c.d[std::size_t(found)], 1e-4);
            const double tth = 2 * std::asin(c.lambda / (2 * c.d[std::size_t(found)])) * 180 / M_PI;
            EXPECT_NEAR(qp::refs(i, 2, 1), tth, 2e-3);
            if (i > 1) { EXPECT_GE(qp::refs(i, 2, 1), qp::refs(i - 1, 2, 1)); }
            EXPECT_EQ(qp::gam(i, 1), 1.0f);
            // The reversed copy.
            const int top = qp::maxreflx - (i - 1);
            EXPECT_EQ(qp::irefs(top, 1), qp::irefs(i, 1));
            EXPECT_EQ(qp::refs(top, 2, 1), qp::refs(i, 2, 1));
            EXPECT_EQ(qp::sigm(top, 1), 0.1f);
            EXPECT_EQ(qp::icod(top, 1), 1);
        }
        for (int u : used) EXPECT_EQ(u, 1);
        EXPECT_EQ(qp::nobs(1, 1), n);
        EXPECT_EQ(qp::sumif2(1, 1), 1.0f);
    }
}

TEST_F(QmSxGenera, OrientationFactorAndHalfCapacity) {
    const sxg_case c = sxg_read("fm3m");
    setup_case(c);
    const float ub[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    rmod::sx_genera(qp::maxreflx, 1, ub);
    ASSERT_FALSE(rmod::err_refmod);
    for (int i = 1; i <= qp::num_refl(1, 1); ++i) {
        const auto r = rmod::decode_irefs(qp::irefs(i, 1));
        const double want = 1.0 - double(r.l * r.l) / (r.h * r.h + r.k * r.k + r.l * r.l);
        EXPECT_NEAR(qp::gam(i, 1), want, 1e-6);
    }
    // A capacity of 20: at most 20/2 - 1 = 9 reflections.
    rmod::sx_genera(20, 1);
    EXPECT_EQ(qp::num_refl(1, 1), 9);
}

// A propagation vector: the satellite of the origin k (code 0 0 0, ihkl 1)
// and satellites h + k, each independent one once.
TEST_F(QmSxGenera, SatellitesOfAPropagationVector) {
    propagation_case(4.0f, 4.0f, 4.0f, "P m -3 m", 5.0f, 40.0f, {0.0f, 0.0f, 0.5f});
    rmod::sx_genera(qp::maxreflx, 1);
    ASSERT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
    int origin = 0, satellites = 0, main = 0;
    for (int i = 1; i <= qp::num_refl(1, 1); ++i) {
        const auto r = rmod::decode_irefs(qp::irefs(i, 1));
        if (qp::ihkl(i, 1) == 1 && r.h == 0 && r.k == 0 && r.l == 0) {
            ++origin;
            EXPECT_EQ(qp::mlt(i, 1), 2);
            EXPECT_NEAR(qp::refs(i, 4, 1), 0.5f / 8.0f, 1e-6); // |(0 0 1/2)| / 2 with a = 4
        } else if (qp::ihkl(i, 1) == 1) {
            ++satellites;
        } else {
            ++main;
        }
    }
    EXPECT_EQ(origin, 1);
    EXPECT_GT(satellites, 0);
    EXPECT_GT(main, 0);
}

// A record beyond the reflection code (-128..127) of a phase with a
// propagation vector leaves out the reflections of the range it gives, its
// own and its satellite, each once (its satellite of the opposite sign, a
// reflection the list holds, not): a = b = 4 A and c = 400 A in P m m m,
// k = (0 0 1/2), sinTheta/Lambda up to sin(10 deg) (l up to 138.9 on 0 0 l,
// 96.4 on 1 0 l): 0 0 128 to 0 0 138 and 0 0 128.5 to 0 0 138.5, where the
// records 0 0 128 to 0 0 138 alone (11) were counted.
TEST_F(QmSxGenera, ReflectionsBeyondTheCodeOfAPropagationVector) {
    propagation_case(4.0f, 4.0f, 400.0f, "P m m m", 0.1f, 20.0f, {0.0f, 0.0f, 0.5f});
    qp::dlim(1, 1) = 0.0f;
    rmod::sx_genera(qp::maxreflx, 1);
    ASSERT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
    // the list holds 0 0 127.5 and nothing beyond the code
    bool half = false;
    for (int i = 1; i <= qp::num_refl(1, 1); ++i) {
        const auto r = rmod::decode_irefs(qp::irefs(i, 1));
        EXPECT_LE(std::abs(r.l), 127);
        half = half || (r.h == 0 && r.k == 0 && std::abs(r.l) == 127 && qp::ihkl(i, 1) == 1);
    }
    EXPECT_TRUE(half);
    const std::vector<std::string> m = messages();
    const std::string want = "22 reflections of phase 1 in the range of pattern 1 have an index beyond -128..127 "
                             "(the largest 138)";
    EXPECT_TRUE(std::any_of(m.begin(), m.end(), [&](const std::string& l) { return l.find(want) != std::string::npos; }))
        << want;
}

// A superspace phase takes the entries of its superspace group, which the
// generator gives from the origin up to the limit of the main reflections,
// with satellites up to their own limit: only those inside the range and
// beyond the reflection code are left out. P -1 (3+1) in a = 3, b = 2,
// c = 400 A, k = (0 0 1/2), first-order satellites to sinTheta/Lambda 0.5,
// between sin(10 deg) and sin(12 deg) at 1 A: the range holds
// 0 0 +-l (139 to 166), 28 each, and their satellites 0 0 +-(l + 1/2)
// (139.5 to 165.5), 27 each: 164 beyond the code, the largest 166, where the
// 231 entries beyond it from 0 0 128 up, below and above the range, were
// counted (0 0 128 0 below it, 0 0 166 1 above it).
TEST_F(QmSxGenera, SuperspaceEntriesBeyondTheCodeAreCountedInTheRange) {
    set_cell(1, 3.0f, 2.0f, 400.0f, 90, 90, 90);
    qp::r_lambda(1, 1) = 1.0f;
    qp::thmin(1) = 20.0f;
    qp::thmax(1) = 24.0f;
    one_vector_superspace(1, {0.0f, 0.0f, 0.5f}, 0.5f);
    rmod::sx_genera(qp::maxreflx, 1);
    ASSERT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
    // the list: 1 0 l and its satellites inside the range, none beyond the code
    ASSERT_GT(qp::num_refl(1, 1), 0);
    for (int i = 1; i <= qp::num_refl(1, 1); ++i) {
        const auto r = rmod::decode_irefs(qp::irefs(i, 1));
        EXPECT_EQ(std::abs(r.h), 1);
        EXPECT_LE(std::abs(r.l), 99);
    }
    const std::vector<std::string> m = messages();
    const std::string want = "164 reflections of phase 1 in the range of pattern 1 have an index beyond -128..127 "
                             "(the largest 166)";
    EXPECT_TRUE(std::any_of(m.begin(), m.end(), [&](const std::string& l) { return l.find(want) != std::string::npos; }))
        << want;
}

// The satellites of the origin (code 0 0 0) come with the first record the
// code holds: P m m m in a = b = 4 A, c = 400 A with k = (0 0 1/2) between
// sin(10 deg) and sin(12 deg) at 1 A, whose first records, 0 0 139 to
// 0 0 166, are beyond the code, before 1 0 97 and on; the origin was added
// with the first record alone, and left out with it.
TEST_F(QmSxGenera, SatelliteOfTheOriginAfterRecordsBeyondTheCode) {
    propagation_case(4.0f, 4.0f, 400.0f, "P m m m", 20.0f, 24.0f, {0.0f, 0.0f, 0.5f});
    rmod::sx_genera(qp::maxreflx, 1);
    ASSERT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
    int origin = 0;
    for (int i = 1; i <= qp::num_refl(1, 1); ++i) {
        const auto r = rmod::decode_irefs(qp::irefs(i, 1));
        if (r.h == 0 && r.k == 0 && r.l == 0) {
            ++origin;
            EXPECT_EQ(qp::ihkl(i, 1), 1);
        }
    }
    EXPECT_EQ(origin, 1);
    const std::vector<std::string> m = messages();
    EXPECT_TRUE(std::any_of(m.begin(), m.end(), [](const std::string& l) {
        return l.find("have an index beyond -128..127 (the largest 166)") != std::string::npos;
    }));
}

} // namespace
