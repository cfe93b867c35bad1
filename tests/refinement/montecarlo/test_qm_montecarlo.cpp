// Tests of the store of best configurations and of the random search
// (qm_montecarlo): the draw, store and restore of a phase's values with
// ties of multipliers 1 and -1, the insert and shift of the ranked store,
// the report lines of a slot, the seed that repeats a search, and the
// phase blocks of the configurations read
// back by the control-file reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "montecarlo/QM_Montecarlo.h"
#include "montecarlo/QM_Montecarlo_Walk.h"
#include "codes/QM_Codes.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "refinement/test_qm_pcr_support.h"
#include "refinement/test_refinement_support.h"

namespace {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace mc = qm_montecarlo;

std::string slurp_file(const std::string& f) {
    std::ifstream in(f);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A model of one phase of two atoms: parameter 1 on x of atom 1 (multiplier
// 1) and on x of atom 2 (multiplier -1), parameter 2 on y of atom 1 and on
// the phase value 1 (multiplier 0.5), parameter 3 on z of atom 2 but not
// listed in the limits (refined, not searched); a magnetic-domain record
// with parameter 4 on the first population.
class Store : public quelmark_test::run_folder_test {
protected:
    void SetUp() override {
        quelmark_test::run_folder_test::SetUp();
        qp::deallocate_all();
        qp::n_patt = 1;
        qp::maxpoint = 40;
        qp::maxparam = 10;
        qp::maxoverl = 4;
        qp::maxreflx = 20;
        qp::allocate_arrays();
        qp::nphase = 1;
        qp::natom(1) = 2;
        for (int i = 1; i <= 2; ++i)
            for (int k = 1; k <= qp::NAT_P; ++k) {
                qp::xl(i, k) = 0.01f * static_cast<float>(k + 100 * i);
                qp::lp(i, k) = 0;
                qp::a(i, k) = 0.0f;
            }
        for (int j = 1; j <= qp::MPAR; ++j) {
            qp::par(1, j, 1) = 0.0f;
            qp::lpar(1, j, 1) = 0;
            qp::apar(1, j, 1) = 0.0f;
        }
        tie(1, 1, 1, 1.0f);
        tie(2, 1, 1, -1.0f);
        tie(1, 2, 2, 1.0f);
        qp::par(1, 1, 1) = 3.0f;
        qp::lpar(1, 1, 1) = 2;
        qp::apar(1, 1, 1) = 0.5f;
        tie(2, 3, 3, 1.0f);
        qp::nph_magdom(1) = 1;
        auto& md = qp::magdom(1);
        md.n_domains = 2;
        md.population(1, 1) = 0.7f;
        md.population_number(1, 1) = 4;
        md.population_code(1, 1) = 1.0f;
        qp::maxs = 4;
        qp::nrell = 3;
        const int listed[] = {1, 2, 4};
        for (int p = 1; p <= qp::maxparam; ++p) qp::numpar(p) = 0;
        for (int i = 1; i <= 3; ++i) {
            qp::ili(i) = listed[i - 1];
            qp::numpar(listed[i - 1]) = 1;
        }
        qp::vlim1(1) = 0.2f;
        qp::vlim2(1) = 0.4f;
        qp::vlim1(2) = -1.0f;
        qp::vlim2(2) = 1.0f;
        qp::vlim1(4) = 0.0f;
        qp::vlim2(4) = 1.0f;
        qp::nsolu = 3;
        mc::start_store();
    }
    static void tie(int atom, int k, int p, float m) {
        qp::lp(atom, k) = p;
        qp::a(atom, k) = m;
    }
};

TEST_F(Store, DrawMovesTiedValuesByTheirMultipliersAndLeavesUnlistedOnes) {
    const float x2 = qp::xl(2, 1), z2 = qp::xl(2, 3), pop = qp::magdom(1).population(1, 1);
    const float y1 = qp::xl(1, 2), ph1 = qp::par(1, 1, 1);
    krsl_platform::random_seed_put(std::vector<std::int32_t>{7, 0});
    mc::setconfg(1, 1, 0, 2);
    const float x1 = qp::xl(1, 1);
    EXPECT_GE(x1, 0.2f);
    EXPECT_LT(x1, 0.4f);
    EXPECT_FLOAT_EQ(qp::xl(2, 1), x2 - qp::shf(1));
    EXPECT_GE(qp::xl(1, 2), -1.0f);
    EXPECT_LT(qp::xl(1, 2), 1.0f);
    EXPECT_FLOAT_EQ(qp::par(1, 1, 1), ph1 + 0.5f * (qp::xl(1, 2) - y1));
    EXPECT_EQ(qp::xl(2, 3), z2);                         // refined, not listed
    EXPECT_EQ(qp::magdom(1).population(1, 1), pop);       // never drawn
}

TEST_F(Store, StoreKeepsFirstUsesAndRestoreBringsBackEveryTie) {
    mc::saveconfg(1, 1, 1, 1, 0, 2, 5.0f, 0);
    const float x1 = qp::xl(1, 1), x2 = qp::xl(2, 1), y1 = qp::xl(1, 2), ph1 = qp::par(1, 1, 1);
    EXPECT_EQ(qp::soluc(1, 1), x1);
    EXPECT_EQ(qp::soluc(2, 1), y1);
    EXPECT_EQ(qp::soluc(4, 1), 0.7f);
    EXPECT_EQ(mc::store_phase, 1);
    krsl_platform::random_seed_put(std::vector<std::int32_t>{9, 0});
    mc::setconfg(1, 1, 0, 2);
    qp::magdom(1).population(1, 1) = 0.1f;
    mc::bestconfg(1, 1, 0, 2);
    EXPECT_FLOAT_EQ(qp::xl(1, 1), x1);
    EXPECT_FLOAT_EQ(qp::xl(2, 1), x2);
    EXPECT_FLOAT_EQ(qp::xl(1, 2), y1);
    EXPECT_FLOAT_EQ(qp::par(1, 1, 1), ph1);
    EXPECT_FLOAT_EQ(qp::magdom(1).population(1, 1), 0.7f);
}

TEST_F(Store, SlotOutsideTheStoreStopsTheRun) {
    EXPECT_EXIT(mc::saveconfg(1, 4, 1, 1, 0, 2, 1.0f, 0), ::testing::ExitedWithCode(1), "");
    qp::nsolu = 11;
    EXPECT_EXIT(mc::saveconfg(1, 1, 1, 1, 0, 2, 1.0f, 0), ::testing::ExitedWithCode(1), "");
}

TEST_F(Store, RestoreWithoutAStoredConfigurationKeepsTheModel) {
    for (int p = 1; p <= 4; ++p) qp::soluc(p, 1) = 0.99f; // left by an earlier search
    const float x1 = qp::xl(1, 1), x2 = qp::xl(2, 1);
    mc::bestconfg(1, 1, 0, 2);
    EXPECT_EQ(qp::xl(1, 1), x1);
    EXPECT_EQ(qp::xl(2, 1), x2);
    EXPECT_EQ(qp::magdom(1).population(1, 1), 0.7f);
}

TEST_F(Store, InsertShiftsTheSlotsBelowAndDropsTheLast) {
    EXPECT_EQ(qp::r_f2(3), mc::unfilled_cost);
    auto store = [](int pos, float x, float cost) {
        qp::xl(1, 1) = x;
        mc::saveconfg(1, pos, 1, 1, 0, 2, cost, 0);
    };
    store(1, 0.31f, 9.0f);
    store(1, 0.32f, 8.0f);
    store(2, 0.33f, 8.5f);
    EXPECT_EQ(qp::r_f2(1), 8.0f);
    EXPECT_EQ(qp::r_f2(2), 8.5f);
    EXPECT_EQ(qp::r_f2(3), 9.0f);
    EXPECT_EQ(qp::soluc(1, 1), 0.32f);
    EXPECT_EQ(qp::soluc(1, 2), 0.33f);
    EXPECT_EQ(qp::soluc(1, 3), 0.31f);
    store(1, 0.34f, 1.0f); // the configuration of slot 3 is lost
    EXPECT_EQ(qp::r_f2(3), 8.5f);
    EXPECT_EQ(qp::soluc(1, 3), 0.33f);
    store(3, 0.35f, 2.0f); // the last slot: nothing moves
    EXPECT_EQ(qp::r_f2(2), 8.0f);
    EXPECT_EQ(qp::soluc(1, 2), 0.32f);
    EXPECT_EQ(qp::soluc(1, 3), 0.35f);
}

TEST_F(Store, ReportLinesOfASlotEndWithAnEmptyPairAtMultiplesOfEight) {
    mc::saveconfg(1, 1, 1, 1, 0, 2, 5.0f, 0);
    std::vector<std::string> l = mc::parameter_lines(1, "(2x,8i9)", "(2x,8f9.4)");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], "          1        2        4");
    EXPECT_EQ(l[1], krsl_text_records::format("(2x,3f9.4)", qp::xl(1, 1), qp::xl(1, 2), 0.7f));
    qp::nrell = 8;
    for (int i = 4; i <= 8; ++i) qp::ili(i) = 1;
    l = mc::parameter_lines(1, "(8i9)", "(8f9.4)");
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[2], "");
    EXPECT_EQ(l[3], "");
}

TEST_F(Store, TheRunSeedRepeatsTheDrawsAndAnotherSeedChangesThem) {
    auto draws = [] {
        mc::seed_search();
        std::vector<float> v;
        for (int j = 0; j < 5; ++j) {
            mc::setconfg(1, 1, 0, 2);
            v.push_back(qp::xl(1, 1));
            v.push_back(qp::xl(1, 2));
        }
        return v;
    };
    ::unsetenv("QUELMARK_SEED");
    const std::vector<float> a = draws();
    const std::vector<float> b = draws();
    EXPECT_EQ(a, b);
    ::setenv("QUELMARK_SEED", "12345", 1);
    const std::vector<float> c = draws();
    const std::vector<float> d = draws();
    ::unsetenv("QUELMARK_SEED");
    EXPECT_EQ(c, d);
    EXPECT_NE(a, c);
}

// A search of phase 2 after phase 1: the store holds phase 2's
// configurations, and its shifts of the rows carry whatever phase 1 left in
// them; the blocks give phase 2 the stored values and phase 1 the values of
// its own search, which the model holds.
TEST_F(Store, BlocksGiveTheStoredValuesToTheSearchedPhaseOnly) {
    qp::nphase = 2;
    qp::natom(2) = 1;
    for (int k = 1; k <= qp::NAT_P; ++k) {
        qp::xl(3, k) = 0.5f;
        qp::lp(3, k) = 0;
        qp::a(3, k) = 0.0f;
    }
    for (int j = 1; j <= qp::MPAR; ++j) qp::lpar(2, j, 1) = 0;
    tie(3, 1, 5, 1.0f);
    qp::numpar(5) = 1;
    qp::maxs = 5;
    qp::nsolu = 2;
    const float x1 = qp::xl(1, 1);
    for (int k = 1; k <= 2; ++k) qp::soluc(1, k) = 0.99f; // left by phase 1
    mc::start_store();
    qp::xl(3, 1) = 0.25f;
    mc::saveconfg(1, 1, 1, 2, 2, 1, 3.0f, 0);
    qp::xl(3, 1) = 0.75f;
    mc::saveconfg(1, 2, 2, 2, 2, 1, 4.0f, 0);
    qi::filenam = "two";
    mc::write_configs(1);
    EXPECT_EQ(qp::xl(1, 1), x1);
    EXPECT_EQ(qp::xl(3, 1), 0.25f); // configuration 1, the last written
    const std::string so2 = slurp_file("two.so2");
    EXPECT_NE(so2.find(krsl_text_records::format("(f9.5)", 0.75f)), std::string::npos);
    EXPECT_EQ(so2.find(krsl_text_records::format("(f9.5)", 0.99f)), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("two.so3"));
}

// A configuration file that cannot be opened: named on the console, the run
// marked to end with a failure status.
TEST_F(Store, ConfigurationFileThatCannotBeOpenedMarksTheRunFailed) {
    qi::output_failed = false;
    mc::saveconfg(1, 1, 1, 1, 0, 2, 5.0f, 0);
    qi::filenam = "no_such_folder/xx";
    mc::write_configs(1);
    EXPECT_TRUE(qi::output_failed);
    EXPECT_FALSE(std::filesystem::exists("no_such_folder"));
    qi::output_failed = false;
}

// Fewer configurations found than kept: the slots never filled give no
// file (their columns hold what an earlier search left).
TEST_F(Store, SlotsNeverFilledGiveNoFile) {
    for (int k = 1; k <= 3; ++k) qp::soluc(1, k) = 0.99f;
    mc::saveconfg(1, 1, 1, 1, 0, 2, 5.0f, 0);
    qi::filenam = "few";
    mc::write_configs(1);
    EXPECT_TRUE(std::filesystem::exists("few.so1"));
    EXPECT_FALSE(std::filesystem::exists("few.so2"));
    EXPECT_FALSE(std::filesystem::exists("few.so3"));
}

// The phase blocks of the configurations, spliced into the control file in
// place of its phase, read back by the control-file reader: every field of
// the block gives the phase it was written from, and the atoms carry the
// values of their configuration.
class ConfigFiles : public quelmark_test::phase_test {};

TEST_F(ConfigFiles, EveryBlockReadsBackAsThePhaseItWasWrittenFrom) {
    const std::string pcr = slurp_file(std::string(KRSL_QUELMARK_DIR) + "/examples/mc_p212121.pcr");
    ASSERT_FALSE(pcr.empty());
    ASSERT_TRUE(read(pcr)) << position();
    // The codes as the run's set-up leaves them: numbers and multipliers apart.
    for (int i = 1; i <= qp::natom(1); ++i)
        for (int k = 1; k <= qp::NAT_P; ++k) {
            const auto s = quelmark_codes::split_code(qp::a(i, k));
            qp::lp(i, k) = s.number;
            qp::a(i, k) = s.multiplier;
        }
    qp::maxs = 3;
    qp::nsolu = 2;
    const float conf[2][3] = {{0.36f, 0.08f, 0.15f}, {0.64f, 0.58f, 0.35f}};
    for (int k = 1; k <= 2; ++k) {
        for (int p = 1; p <= 3; ++p) qp::soluc(p, k) = conf[k - 1][p - 1];
        qp::r_f2(k) = 1.5f * static_cast<float>(k);
    }
    mc::store_phase = 1;
    const std::string name = qp::phsnm(1).trimmed(), symbol = qp::symb(1).trimmed();
    const int jbt = qp::jbt(1), natom = qp::natom(1);
    std::vector<std::string> labels, types;
    std::vector<std::vector<float>> fixed_values;
    for (int i = 1; i <= natom; ++i) {
        labels.push_back(qp::atext(i).trimmed());
        types.push_back(qp::ntyp(i).trimmed());
        fixed_values.push_back({qp::xl(i, 1), qp::xl(i, 2), qp::xl(i, 3), qp::xl(i, 4), qp::xl(i, 5)});
    }
    qi::filenam = "xx";
    mc::write_configs(1);
    // The model keeps configuration 1 and its codes apart.
    EXPECT_FLOAT_EQ(qp::xl(2, 1), 0.36f);
    EXPECT_EQ(qp::lp(2, 1), 1);
    EXPECT_EQ(qp::a(2, 1), 1.0f);
    const std::size_t head = pcr.find("!-------------------------------------------------------------------------------\n!  Data");
    const std::size_t tail = pcr.find("!-------> Profile Parameters");
    ASSERT_NE(head, std::string::npos);
    ASSERT_NE(tail, std::string::npos);
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        const std::string block = slurp_file(mc::config_file_name(k));
        ASSERT_NE(block.find(krsl_text_records::format("(a,f8.2)", "  ==> Current R_Bragg: ", 1.5f * k)),
                  std::string::npos);
        ASSERT_TRUE(read(pcr.substr(0, head) + block + pcr.substr(tail))) << position();
        EXPECT_EQ(qp::phsnm(1).trimmed(), name);
        EXPECT_EQ(qp::symb(1).trimmed(), symbol);
        EXPECT_EQ(qp::jbt(1), jbt);
        EXPECT_EQ(qp::irf(1, 1), 4); // the reflections still read from the file
        ASSERT_EQ(qp::natom(1), natom);
        for (int i = 1; i <= natom; ++i) {
            SCOPED_TRACE(labels[static_cast<std::size_t>(i - 1)]);
            EXPECT_EQ(qp::atext(i).trimmed(), labels[static_cast<std::size_t>(i - 1)]);
            EXPECT_EQ(qp::ntyp(i).trimmed(), types[static_cast<std::size_t>(i - 1)]);
            for (int m = 1; m <= 5; ++m) {
                const float want = i == 2 && m <= 3 ? conf[k - 1][m - 1] : fixed_values[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(m - 1)];
                EXPECT_NEAR(qp::xl(i, m), want, 5e-6f) << m;
            }
        }
        // The codes of the searched atom as a control file gives them.
        EXPECT_EQ(qp::a(2, 1), 11.0f);
        EXPECT_EQ(qp::a(2, 2), 21.0f);
        EXPECT_EQ(qp::a(2, 3), 31.0f);
        EXPECT_EQ(qp::a(1, 1), 0.0f);
    }
}

// A magnetic phase with its operators and magnetic matrices given (Isy 1):
// the symmetry records, the magnetic atom lines and the searched moment
// component read back as written.
TEST_F(ConfigFiles, MagneticBlockWithItsOperatorsReadsBack) {
    const std::string pcr = slurp_file(std::string(KRSL_QUELMARK_DIR) + "/examples/fe_afm.pcr");
    ASSERT_FALSE(pcr.empty());
    ASSERT_TRUE(read(pcr)) << position();
    ASSERT_EQ(qp::jbt(1), 1);
    ASSERT_EQ(qp::isym(1), 1);
    for (int k = 1; k <= qp::NAT_P; ++k) {
        const auto c = quelmark_codes::split_code(qp::a(1, k));
        qp::lp(1, k) = c.number;
        qp::a(1, k) = c.multiplier;
    }
    ASSERT_EQ(qp::lp(1, 6), 2); // Rx
    qp::maxs = 2;
    for (int p = 1; p <= qp::maxparam; ++p) qp::numpar(p) = 0;
    qp::numpar(2) = 1;
    qp::nsolu = 1;
    qp::soluc(2, 1) = 2.25f;
    qp::r_f2(1) = 7.0f;
    mc::store_phase = 1;
    std::vector<float> values;
    for (int k = 1; k <= 15; ++k) values.push_back(k == 6 ? 2.25f : qp::xl(1, k));
    const int mltg = qp::mltg(1), nmagr = qp::nmagr(1), ivec = qp::ivec(1, 1), mvec = qp::mvec(1, 1, 1);
    const int imagr = qp::imagr(1), ikv = qp::ikv(1), nvk = qp::nvk(1);
    qi::filenam = "xx";
    mc::write_configs(1);
    const std::size_t head = pcr.find("!-------------------------------------------------------------------------------\n!  Data");
    const std::size_t tail = pcr.find("!-------> Profile Parameters");
    ASSERT_NE(head, std::string::npos);
    ASSERT_NE(tail, std::string::npos);
    ASSERT_TRUE(read(pcr.substr(0, head) + slurp_file(mc::config_file_name(1)) + pcr.substr(tail))) << position();
    EXPECT_EQ(qp::jbt(1), 1);
    EXPECT_EQ(qp::isym(1), 1);
    EXPECT_EQ(qp::mltg(1), mltg);
    EXPECT_EQ(qp::nmagr(1), nmagr);
    EXPECT_EQ(qp::ivec(1, 1), ivec);
    EXPECT_EQ(qp::mvec(1, 1, 1), mvec);
    EXPECT_EQ(qp::nvk(1), nvk);
    EXPECT_EQ(qp::imagr(1), imagr);
    EXPECT_EQ(qp::ikv(1), ikv);
    for (int k = 1; k <= 15; ++k) EXPECT_NEAR(qp::xl(1, k), values[static_cast<std::size_t>(k - 1)], 5e-5f) << k;
    EXPECT_EQ(qp::a(1, 6), 21.0f);
}

// Phases of other kinds, written with the values the model holds (no
// searched phase): the rigid group, the profile-matching phase (its
// reflections from a file, Irf 2) and the modulated phase in superspace (its
// atoms with the homogeneous moment and the Fourier coefficients of each
// harmonic), each block read back as the phase it was written from, value by
// value and code by code.
TEST_F(ConfigFiles, BlocksOfOtherKindsReadBackAsTheirPhases) {
    struct row {
        const char* file;
        int jbt, irf;
        bool codes_kept; // the codes of the atom values are written (not 0.00)
    };
    const row rows[] = {{"planar_tls.pcr", 4, 0, false}, {"al2o3_pm.pcr", 2, 2, true},
                      {"fe_modulated.pcr", 7, 0, true}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.file);
        std::string pcr = slurp_file(std::string(KRSL_QUELMARK_DIR) + "/examples/" + r.file);
        ASSERT_FALSE(pcr.empty());
        // The profile-matching example gives its group by symbol (Isy 0).
        if (r.jbt == 2) { ASSERT_NE(pcr.find("R -3 c                <--Space group symbol"), std::string::npos); }
        ASSERT_TRUE(read(pcr)) << position();
        ASSERT_EQ(qp::jbt(1), r.jbt);
        const int natom = qp::natom(1), isym = qp::isym(1), mltg = qp::mltg(1), nvk = qp::nvk(1);
        const bool superspace = static_cast<bool>(qp::sup_spc(1));
        const int vectors = qp::kinfo(1).nk;
        std::vector<int> harmonics;
        for (int i = 1; i <= natom; ++i) harmonics.push_back(qp::imagr(i));
        const std::string symbol = qp::symb(1).trimmed();
        std::vector<std::vector<float>> values, codes;
        for (int i = 1; i <= natom; ++i) {
            values.emplace_back();
            codes.emplace_back();
            for (int k = 1; k <= qp::NAT_P; ++k) {
                values.back().push_back(qp::xl(i, k));
                codes.back().push_back(qp::a(i, k));
                const auto c = quelmark_codes::split_code(qp::a(i, k));
                qp::lp(i, k) = c.number;
                qp::a(i, k) = c.multiplier;
            }
        }
        qp::nsolu = 1;
        qp::r_f2(1) = 3.25f;
        mc::store_phase = 0;
        qi::filenam = "xx";
        mc::write_configs(1);
        const std::size_t head = pcr.find("!-------------------------------------------------------------------------------\n!  Data");
        const std::size_t tail = pcr.find("!-------> Profile Parameters");
        ASSERT_NE(head, std::string::npos);
        ASSERT_NE(tail, std::string::npos);
        const std::string block = slurp_file(mc::config_file_name(1));
        ASSERT_TRUE(read(pcr.substr(0, head) + block + pcr.substr(tail))) << position() << "\n" << block;
        EXPECT_EQ(qp::jbt(1), r.jbt);
        EXPECT_EQ(qp::irf(1, 1), r.irf);
        EXPECT_EQ(qp::isym(1), isym);
        EXPECT_EQ(qp::mltg(1), mltg);
        EXPECT_EQ(qp::nvk(1), nvk);
        EXPECT_EQ(qp::symb(1).trimmed(), symbol);
        EXPECT_EQ(static_cast<bool>(qp::sup_spc(1)), superspace);
        EXPECT_EQ(qp::kinfo(1).nk, vectors);
        ASSERT_EQ(qp::natom(1), natom);
        for (int i = 1; i <= natom; ++i) EXPECT_EQ(qp::imagr(i), harmonics[static_cast<std::size_t>(i - 1)]) << i;
        for (int i = 1; i <= natom; ++i)
            for (int k = 1; k <= qp::NAT_P; ++k) {
                const float v = values[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(k - 1)];
                EXPECT_NEAR(qp::xl(i, k), v, 5e-4f * std::max(1.0f, std::fabs(v))) << "atom " << i << " value " << k;
                if (r.codes_kept) {
                    EXPECT_EQ(qp::a(i, k), codes[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(k - 1)])
                        << "atom " << i << " code " << k;
                }
            }
    }
}

} // namespace
