// The optional record groups of the control-file writer: their exact text
// against the file that gfortran wrote with the records' Fortran formats
// (tests/fixtures/qm_pcr_write/options.txt, made by
// tools/gen_pcr_write_gfortran.f90): the integrated-intensity block with
// domains or scale factors, the shift, size and strain models, the TLS
// parameters, the special reflections, the closing records of a phase and
// the records after the last phase.  Then the rules that the text does not
// show: the data model left as it was, the limits of the cell in cell
// units, the groups that the file cannot hold refused before anything is
// written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "pcr/QM_Pcr_Write.h"
#include "pcr/QM_Pcr_Write_Blocks.h"
#include "refinement/pcr_write_support.h"
#include "refinement/test_qm_pcr_support.h"
#include "driver/Quelmark_Sub.h"

namespace {

using namespace quelmark_test;

std::string options_fixture() {
    return krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/qm_pcr_write/options.txt");
}

class PcrWriteOptions : public phase_test {
protected:
    void SetUp() override {
        phase_test::SetUp();
        rp::pcr_stages = rp::built_pcr_stages();
        rp::pcr_write_stages = rp::built_pcr_write_stages();
        quelmark_sub::install_stages(); // the members the program installs
        ASSERT_TRUE(read_single(single_file(), single_section())) << position();
        qp::code_splitted = false;
        clear_phase(1);
        clear_phase(2);
    }
    void TearDown() override {
        qp::sup_spc.fill(false);
        qi::cry_pat(1) = false;
        qp::icryg = 0;
        qp::weight_sim = false;
        qp::nrell = 0;
        qp::nlinc = 0;
        rp::pcr_write_stages = rp::pcr_write_stages_type{};
        phase_test::TearDown();
    }
    static void clear_phase(int i) {
        for (int k = 1; k <= 200; ++k) {
            qp::par(i, k, 1) = 0.0f;
            qp::apar(i, k, 1) = 0.0f;
            qp::lpar(i, k, 1) = 0;
        }
        for (auto* v : {&qp::jsol, &qp::ishif, &qp::istr, &qp::isi, &qp::ismo, &qp::ifurt, &qp::jbt, &qp::nvk,
                        &qp::chiral, &qp::ndic, &qp::nangc, &qp::nmagc, &qp::n_domains})
            (*v)(i) = 0;
        qp::npro(i, 1) = 5;
        qp::nref_sp(i, 1) = 0;
        qp::lastused(i) = 109;
        qp::genk(i) = "N";
        qp::sup_spc(i) = false;
    }
    // The extinction, cell and x-Lambda/2 of the integrated blocks.
    static void integrated_rest() {
        qp::par(1, 13, 1) = 0.01f;
        qp::par(1, 19, 1) = 0.5f;
        qp::apar(1, 13, 1) = 41.0f;
        qp::iextinc(1) = 2;
        for (int k = 1; k <= 6; ++k) qp::savec(1, k, 1) = k <= 3 ? 4.5f : 90.0f;
        qp::cel_info(1) = "#Cubic";
        qp::par(1, 35, 1) = 0.25f;
    }
};

TEST_F(PcrWriteOptions, RecordsOfGfortranForEveryOptionalGroup) {
    rp::pcr_text out;
    // ---- integrated-intensity blocks: 6 domains, 20 domains, 7 scale factors.
    qi::cry_pat(1) = true;
    integrated_rest();
    qp::n_domains(1) = 6;
    qp::par(1, 1, 1) = 1.5f;
    const int slots[] = {2, 3, 4, 5, 12};
    const float fractions[] = {0.1f, 0.2f, 0.1f, 0.2f, 0.1f};
    for (int m = 0; m < 5; ++m) qp::par(1, slots[m], 1) = fractions[m];
    qp::par(1, 20, 1) = 0.9f; // the stored sixth fraction is never written
    qp::apar(1, 1, 1) = 11.0f;
    qp::apar(1, 3, 1) = 21.0f;
    qp::apar(1, 12, 1) = 31.0f;
    rp::write_integrated_block(out, 1, 1);
    const int domain_slots[] = {2, 3, 4, 5, 12, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38};
    for (int m = 1; m <= 23; ++m) qp::par(1, domain_slots[m - 1], 1) = m <= 19 ? m / 64.0f : 0.75f;
    for (int k : {3, 12}) qp::apar(1, k, 1) = 0.0f;
    qp::apar(1, 38, 1) = 51.0f;
    qp::n_domains(1) = 20;
    rp::write_integrated_block(out, 1, 1);
    qp::n_domains(1) = 0;
    qp::num_scale(1, 1) = 7;
    qp::apar(1, 1, 1) = 0.0f;
    qp::apar(1, 38, 1) = 0.0f;
    const int scale_slots[] = {1, 2, 3, 4, 5, 12, 20, 21, 22, 23, 24, 25};
    for (int k = 0; k < 12; ++k) qp::par(1, scale_slots[k], 1) = static_cast<float>(k + 1);
    rp::write_integrated_block(out, 1, 1);
    qi::cry_pat(1) = false;
    clear_phase(1);
    // ---- peak shifts: ModS -1, -3, 104 (fifth quartic term), 113.
    qp::jsol(1) = 1;
    qp::par(1, 38, 1) = 0.1f;
    qp::par(1, 39, 1) = 0.2f;
    qp::par(1, 40, 1) = 0.3f;
    qp::apar(1, 38, 1) = 61.0f;
    qp::ishif(1) = -1;
    qp::psh(1, 1) = 0.0f;
    qp::psh(2, 1) = 0.0f;
    qp::psh(3, 1) = 1.0f;
    rp::write_peak_shifts(out, 1, 1);
    qp::ishif(1) = -3;
    const int conditions[3][5] = {{1, 0, 0, 2, 0}, {0, 1, 0, 2, 1}, {0, 0, 1, 2, 0}};
    for (int c = 1; c <= 3; ++c) {
        for (int k = 1; k <= 5; ++k) qp::shft(k, c, 1) = conditions[c - 1][k - 1];
        qp::par(1, 63 + c, 1) = 0.01f * c;
    }
    qp::apar(1, 64, 1) = 71.0f;
    rp::write_peak_shifts(out, 1, 1);
    qp::ishif(1) = 104;
    qp::apar(1, 64, 1) = 0.0f;
    qp::par(1, 64, 1) = 0.5f;
    qp::par(1, 65, 1) = 0.6f;
    for (int k = 1; k <= 5; ++k) qp::par(1, 69 + k, 1) = static_cast<float>(k);
    qp::apar(1, 74, 1) = 81.0f;
    rp::write_peak_shifts(out, 1, 1);
    qp::ishif(1) = 113;
    qp::apar(1, 74, 1) = 0.0f;
    qp::par(1, 64, 1) = 0.7f;
    qp::par(1, 70, 1) = 0.8f;
    qp::par(1, 71, 1) = 0.9f;
    rp::write_peak_shifts(out, 1, 1);
    clear_phase(1);
    // ---- size and strain models.
    qp::isi(1) = -3;
    const int cod[3][3] = {{1, 1, 0}, {0, 0, 1}, {1, 0, 1}};
    const float siz[3][5] = {{0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {2, 0, 0, 1, 0}};
    for (int c = 1; c <= 3; ++c) {
        for (int k = 1; k <= 3; ++k) qp::cod_hkl(k, c, 1) = cod[c - 1][k - 1];
        for (int k = 1; k <= 5; ++k) qp::sizt(k, c, 1) = siz[c - 1][k - 1];
        qp::par(1, 50 + c, 1) = 0.4f + 0.1f * c;
    }
    qp::apar(1, 51, 1) = 81.0f;
    rp::write_size_strain(out, 1, 1);
    clear_phase(1);
    qp::isi(1) = 15;
    for (int k = 1; k <= 9; ++k) qp::par(1, 50 + k, 1) = 0.125f * k;
    rp::write_size_strain(out, 1, 1);
    clear_phase(1);
    auto general = [] {
        for (int k = 1; k <= 12; ++k) qp::par(1, 20 + k, 1) = 0.5f * k;
        qp::apar(1, 21, 1) = 91.0f;
    };
    auto quadratic = [] {
        for (int k = 1; k <= 6; ++k) qp::par(1, 50 + k, 1) = 0.25f * k;
    };
    qp::istr(1) = 1;
    qp::npro(1, 1) = 7;
    general();
    rp::write_size_strain(out, 1, 1);
    clear_phase(1);
    qp::istr(1) = -1;
    qp::ismo(1) = 5;
    quadratic();
    for (int k = 1; k <= 4; ++k) qp::par(1, 17 + k, 1) = static_cast<float>(k);
    rp::write_size_strain(out, 1, 1);
    clear_phase(1);
    qp::istr(1) = 4;
    qp::ismo(1) = 13;
    for (int k = 1; k <= 5; ++k) qp::par(1, 17 + k, 1) = static_cast<float>(k);
    rp::write_size_strain(out, 1, 1);
    clear_phase(1);
    qp::ismo(1) = 9;
    qp::npro(1, 1) = 7;
    for (int k = 1; k <= 5; ++k) qp::par(1, 20 + k, 1) = static_cast<float>(k);
    qp::par(1, 33, 1) = 0.4f;
    qp::apar(1, 33, 1) = 101.0f;
    rp::write_size_strain(out, 1, 1);
    clear_phase(1);
    qp::istr(1) = 1;
    qp::ismo(1) = 4;
    for (int k = 1; k <= 5; ++k) qp::par(1, 17 + k, 1) = static_cast<float>(k);
    qp::apar(1, 22, 1) = 111.0f;
    rp::write_size_strain(out, 1, 1);
    clear_phase(1);
    qp::istr(1) = 3;
    quadratic();
    general();
    rp::write_size_strain(out, 1, 1);
    clear_phase(1);
    qp::istr(1) = 2;
    qp::isi(1) = 30;
    quadratic();
    rp::write_size_strain(out, 1, 1);
    clear_phase(1);
    qp::isi(1) = -1;
    qp::ismo(1) = 7;
    qp::psz(1, 1) = 0.0f;
    qp::psz(2, 1) = 0.0f;
    qp::psz(3, 1) = 1.0f;
    qp::pst(1, 1) = 1.0f;
    qp::pst(2, 1) = 1.0f;
    qp::pst(3, 1) = 0.0f;
    rp::write_size_strain(out, 1, 1);
    clear_phase(1);
    // ---- TLS parameters of a rigid-body phase.
    qp::jbt(1) = 4;
    qp::ifurt(1) = 3;
    const char* names[] = {"T11", "T22", "L33"};
    for (int f = 1; f <= 3; ++f) {
        qp::namef(1, f) = names[f - 1];
        qp::par(1, 109 + f, 1) = 0.01f * f;
    }
    qp::apar(1, 110, 1) = 121.0f;
    rp::write_tls(out, 1, 1);
    clear_phase(1);
    // ---- special reflections: 2 of phase 1, 3 of the superspace phase 2.
    qp::nphase = 2;
    qp::jcontr(2, 1) = 1;
    qp::nref_sp(1, 1) = 2;
    qp::nref_sp(2, 1) = 3;
    qp::sup_spc(2) = true;
    qp::kinfo(2).nk = 2;
    qp::hkl_sp.allocate(1, 6, 1, 10, 1, 2, 1, 1, 0);
    for (int r = 1; r <= 2; ++r) {
        qp::hkl_sp(1, r, 1, 1) = 1;
        qp::hkl_sp(3, r, 1, 1) = r;
        const int s = 109 + 5 * (r - 1);
        qp::par(1, s + 1, 1) = 0.001f * r;
        for (int k = 2; k <= 5; ++k) qp::par(1, s + k, 1) = 0.01f * (k - 1) * r;
        qp::apar(1, s + 5, 1) = static_cast<float>(110 + 5 * r);
    }
    qp::apar(1, 110, 1) = 131.0f;
    for (int r = 1; r <= 3; ++r) {
        qp::hkl_sp(1, r, 2, 1) = 2;
        qp::hkl_sp(4, r, 2, 1) = r;
        qp::hkl_sp(5, r, 2, 1) = -1;
        const int s = 119 + 5 * (r - 1); // after the two reflections of phase 1
        qp::par(2, s + 1, 1) = 0.002f * r;
        for (int k = 2; k <= 5; ++k) qp::par(2, s + k, 1) = 0.01f * (k - 1) * r;
        qp::apar(2, s + 5, 1) = static_cast<float>(120 + 5 * r);
    }
    rp::write_special_reflections(out, 1, 1);
    rp::write_special_reflections(out, 2, 1);
    qp::nref_sp(1, 1) = qp::nref_sp(2, 1) = 0;
    // ---- the closing records of phase 1 and of the superspace phase 2.
    qp::nvk(1) = 2;
    const float k1[] = {0.5f, 0.0f, 0.0f}, k2[] = {0.0f, 0.5f, 0.25f};
    for (int c = 1; c <= 3; ++c) {
        qp::pvk(1, 1, c) = k1[c - 1];
        qp::pvk(1, 2, c) = k2[c - 1];
        qp::avk(1, 1, c) = qp::avk(1, 2, c) = 0.0f;
        qp::lvk(1, 1, c) = qp::lvk(1, 2, c) = 0;
    }
    qp::avk(1, 1, 1) = 141.0f;
    qp::chiral(1) = -1;
    qp::par(1, qp::SLOT_CHIRAL, 1) = 0.7f;
    qp::apar(1, qp::SLOT_CHIRAL, 1) = 151.0f;
    qp::ndic(1) = 1;
    qp::catod(1, 1, 1) = "Fe1";
    qp::catod(2, 1, 1) = "O1";
    qp::isymc(1, 1) = 2;
    qp::transl(1, 1, 1) = 0.0f;
    qp::transl(2, 1, 1) = 0.0f;
    qp::transl(3, 1, 1) = 1.0f;
    qp::dio(1, 1) = 2.05f;
    qp::sdio(1, 1) = 0.01f;
    qp::nangc(1) = 1;
    qp::catoa(1, 1, 1) = "O1";
    qp::catoa(2, 1, 1) = "Fe1";
    qp::catoa(3, 1, 1) = "O2";
    qp::isymca(1, 1, 1) = 1;
    qp::isymca(2, 1, 1) = 3;
    for (int t = 1; t <= 6; ++t) qp::transla(t, 1, 1) = t == 5 ? 1.0f : 0.0f;
    qp::angl(1, 1) = 109.47f;
    qp::scang(1, 1) = 0.5f;
    qp::nmagc(1) = 2;
    qp::cmatom(1, 1) = "Fe1";
    qp::smo(1, 1) = 4.5f;
    qp::ssmo(1, 1) = 0.1f;
    qp::cond_momc(1, 1) = "TOTAL";
    qp::cmatom(2, 1) = "Fe2";
    qp::smo(2, 1) = 4.0f;
    qp::ssmo(2, 1) = 0.2f;
    qp::cond_momc(2, 1) = "total"; // not a capital T: blank
    rp::write_phase_closing(out, 1);
    qp::nvk(2) = 1;
    qp::kinfo(2).nk = 1;
    qp::kinfo(2).nq = 4;
    qp::kinfo(2).nharm(1) = 2;
    qp::kinfo(2).sintlim(1) = 0.6f;
    for (int c = 1; c <= 3; ++c) {
        qp::pvk(2, 1, c) = c == 3 ? 0.3f : 0.0f;
        qp::avk(2, 1, c) = c == 3 ? 161.0f : 0.0f;
        qp::lvk(2, 1, c) = 0;
    }
    qp::isi(2) = 8;
    for (int k = 52; k <= 54; ++k) qp::par(2, k, 1) = 0.01f * (k - 51);
    qp::apar(2, 52, 1) = 171.0f;
    rp::write_phase_closing(out, 2);
    // ---- limits (Cry 0), then annealing (Cry 3) with linear restraints.
    qp::nphase = 1;
    qp::icryg = 0;
    qp::nrell = 2;
    qp::ili(1) = 3;
    qp::ili(2) = 5;
    qp::nampar(3) = "Scale_ph1";
    qp::nampar(5) = "";
    qp::vlim1(3) = 0.5f;
    qp::vlim2(3) = 2.0f;
    qp::vlim1(5) = -1.0f;
    qp::vlim2(5) = 1.0f;
    qp::nlinc = 0;
    rp::write_closing(out);
    qp::icryg = 3;
    qp::nrell = 1;
    qp::dvx(1) = 0.0002f;
    qp::vx(1) = 1.0f; // the step was given negative
    qp::jpout(1) = 1;
    qp::t_ini = 2.0f;
    qp::anneal = 0.95f;
    qp::acceptc = 0.1f;
    qp::weight_sim = true;
    qp::num_temps = 90;
    qp::num_therm = 3;
    qp::initconfig = 1;
    qp::seed_sa.fill(12345);
    qp::nconfg = 2;
    qp::nsolu = 1;
    qp::nselr = qp::nscalef = qp::nalgor = 0;
    qp::iswap = qp::mcompl = 0;
    qp::nlinc = 2;
    qp::name_linc(1) = "Sum_occ";
    qp::num_coef(1) = 2;
    qp::val_lin(1) = 1000012.0f; // the current value of parameter 12
    qp::sval_lin(1) = 0.01f;
    qp::cond_linc(1) = "TOTAL";
    qp::val_linc(1) = 0.95f;
    qp::lin_coef(1, 1) = qp::lin_coef(2, 1) = 1.0f;
    qp::lin_para(1, 1) = 12;
    qp::lin_para(2, 1) = 13;
    qp::valx(12) = 0.55f;
    qp::name_linc(2) = "Dist";
    qp::num_coef(2) = 1;
    qp::val_lin(2) = 2.0f;
    qp::sval_lin(2) = 0.02f;
    qp::cond_linc(2) = "xyz";
    qp::val_linc(2) = 2.01f;
    qp::lin_coef(1, 2) = 0.5f;
    qp::lin_para(1, 2) = 7;
    const model_snapshot before = take_snapshot();
    rp::write_closing(out);
    EXPECT_TRUE(out.refused.empty()) << out.refused;
    EXPECT_EQ(out.joined(), options_fixture());
    // The forms of the file are made in the text only: the model keeps the
    // positive step, the positive Accept and the condition words.
    EXPECT_FLOAT_EQ(qp::dvx(1), 0.0002f);
    EXPECT_FLOAT_EQ(qp::acceptc, 0.1f);
    EXPECT_EQ(qp::cond_linc(2).trimmed(), "xyz");
    EXPECT_EQ(qp::cond_momc(2, 1).trimmed(), "total");
    EXPECT_TRUE(snapshot_differences(before, take_snapshot(), true).empty());
}

std::vector<std::string> records_of(const rp::pcr_text& out) { return lines_of(out.joined()); }

bool has_record(const std::vector<std::string>& v, const std::string& r) {
    return std::find(v.begin(), v.end(), r) != v.end();
}

// The limits of cell parameters are written in cell units, as the control
// file gave them (the run works with limits of the internal metric), and
// restore_cell_limits puts them back; gamma of a group with hexagonal axes
// too (the run holds it at 120 degrees), not its limits of the metric.
TEST_F(PcrWriteOptions, CellLimitsAreWrittenInCellUnits) {
    qp::affpat(1) = 1;
    qp::limit_cell(1) = true;
    qp::spgr(1).hexa = true;
    qp::lpar(1, 6, 1) = 3;  // a
    qp::lpar(1, 11, 1) = 4; // gamma
    rp::cell_limits(1, 1) = 4.4f;
    rp::cell_limits(2, 1) = 4.6f;
    rp::cell_limits(11, 1) = 119.0f;
    rp::cell_limits(12, 1) = 121.0f;
    qp::nrell = 2;
    qp::ili(1) = 3;
    qp::ili(2) = 4;
    qp::nampar(3) = "";
    qp::nampar(4) = "";
    qp::vlim1(3) = 0.04f; // limits of 1/a^2
    qp::vlim2(3) = 0.06f;
    qp::vlim1(4) = 0.01f;
    qp::vlim2(4) = 0.02f;
    rp::pcr_text out;
    rp::write_closing(out);
    EXPECT_EQ(records_of(out), (std::vector<std::string>{"! Limits for selected parameters:",
                                                         "   3      4.4000      4.6000      0.0000   0",
                                                         "   4    119.0000    121.0000      0.0000   0"}));
    EXPECT_FLOAT_EQ(qp::vlim1(3), 0.04f); // the model keeps the limits of the run
    rp::restore_cell_limits();
    EXPECT_FLOAT_EQ(qp::vlim1(3), 4.4f);
    EXPECT_FLOAT_EQ(qp::vlim2(3), 4.6f);
    EXPECT_FLOAT_EQ(qp::vlim1(4), 119.0f);
    EXPECT_FLOAT_EQ(qp::vlim2(4), 121.0f);
    qp::limit_cell(1) = false;
    qp::spgr(1).hexa = false;
}

// Cry -3 writes the limits with their steps (|Cry| >= 3) but no annealing
// block; Nre 0 still writes the comment of the limits.
TEST_F(PcrWriteOptions, LimitsOfCryMinusThreeAndOfNoLimit) {
    qp::icryg = -3;
    qp::nrell = 1;
    qp::ili(1) = 2;
    qp::nampar(2) = "Bov";
    qp::vlim1(2) = 0.0f;
    qp::vlim2(2) = 1.0f;
    qp::dvx(1) = 0.05f;
    qp::vx(1) = 0.0f;
    qp::jpout(1) = 0;
    rp::pcr_text out;
    rp::write_closing(out);
    EXPECT_EQ(records_of(out),
              (std::vector<std::string>{"! Limits for selected parameters (+ steps & BoundCond for Simulated Annealing):",
                                        "   2      0.0000      1.0000      0.0500   0  Bov" + std::string(47, ' ')}));
    qp::icryg = 0;
    qp::nrell = 0;
    rp::pcr_text none;
    rp::write_closing(none);
    EXPECT_EQ(records_of(none), std::vector<std::string>{"! Limits for selected parameters:"});
}

TEST_F(PcrWriteOptions, LayoutsOfTheCountsAndWhatTheFileCannotHold) {
    // Generated -k: the first half of the stored vectors, numbered from 1.
    qp::nvk(1) = 4;
    qp::genk(1) = "Y";
    {
        rp::pcr_text out;
        rp::write_phase_closing(out, 1);
        const std::vector<std::string> r = records_of(out);
        ASSERT_EQ(r.size(), 5u);
        EXPECT_NE(r[3].find("Propagation Vector  2"), std::string::npos) << r[3];
    }
    clear_phase(1);
    // The fourth-order terms of -3m1 and -31m beyond the common three: the
    // form of their own two-fold axes, labelled after the common ones.
    qp::jsol(1) = 1;
    for (const auto& [mods, header] : std::vector<std::pair<int, std::string>>{
             {109, "!   D4_400      D4_004      D4_112      D4_211"}, {110, "!   D4_400      D4_004      D4_112      D4_121"},
             {108, "!   D4_400      D4_004      D4_112      D4_211      D4_121"}}) {
        qp::ishif(1) = mods;
        rp::pcr_text out;
        rp::write_peak_shifts(out, 1, 1);
        const std::vector<std::string> r = records_of(out);
        EXPECT_TRUE(has_record(r, header)) << mods;
    }
    clear_phase(1);
    // Harmonic broadening with nq = 13: twelve coefficients on one line
    // (the count is not limited to one digit), their codes six a line.
    qp::sup_spc(1) = true;
    qp::nvk(1) = 1;
    qp::kinfo(1).nk = 1;
    qp::kinfo(1).nq = 13;
    qp::isi(1) = 8;
    for (int k = 52; k <= 63; ++k) qp::par(1, k, 1) = 0.001f * (k - 51);
    {
        rp::pcr_text out;
        rp::write_phase_closing(out, 1);
        const std::vector<std::string> r = records_of(out);
        ASSERT_EQ(r.size(), 7u);
        EXPECT_EQ(r[4].substr(0, 24), "   0.0010000   0.0020000");
        EXPECT_EQ(r[4].substr(12 * 11), "   0.0120000  #<--- Harmonic broadening for Pattern #  1");
        std::string six;
        for (int k = 0; k < 6; ++k) six += "    0.000000";
        EXPECT_EQ(r[5], six);
        EXPECT_EQ(r[6], six);
    }
    qp::kinfo(1).nk = qp::kinfo(1).nq = 0;
    clear_phase(1);
    // 40 scale factors: the groups stop after Sc36.
    qi::cry_pat(1) = true;
    qp::num_scale(1, 1) = 40;
    {
        rp::pcr_text out;
        rp::write_integrated_block(out, 1, 1);
        const std::vector<std::string> r = records_of(out);
        EXPECT_TRUE(has_record(r, "!   Sc31       Sc32        Sc33        Sc34        Sc35        Sc36  "));
        EXPECT_EQ(std::count_if(r.begin(), r.end(), [](const std::string& x) { return x.rfind("!   Sc", 0) == 0; }), 6);
    }
    qp::num_scale(1, 1) = 0;
    // Six domains and more in a pattern that holds no integrated
    // intensities (a single-crystal run): only the first line, as the
    // reader takes it.
    qi::cry_pat(1) = false;
    qp::icryg = 4;
    qp::n_domains(1) = 8;
    {
        rp::pcr_text out;
        rp::write_integrated_block(out, 1, 1);
        const std::vector<std::string> r = records_of(out);
        EXPECT_EQ(std::count_if(r.begin(), r.end(), [](const std::string& x) { return x.find("       Dom") != std::string::npos; }), 1);
    }
    // More domains than the file holds, a superspace phase with four
    // modulation vectors, special reflections beyond the slots: refused
    // with what and why, before anything is written.
    qp::n_domains(1) = 25;
    {
        rp::pcr_text out;
        rp::write_integrated_block(out, 1, 1);
        EXPECT_EQ(out.refused, "phase 1 has 25 domains; the control file holds 1 to 24");
    }
    qp::icryg = 0;
    qp::n_domains(1) = 0;
    qp::sup_spc(1) = true;
    qp::kinfo(1).nk = 4;
    qp::nref_sp(1, 1) = 1;
    {
        rp::pcr_text out;
        rp::write_special_reflections(out, 1, 1);
        EXPECT_EQ(out.refused, "the special reflections of the superspace phase 1 with 4 modulation vectors have no "
                               "layout in the control file (1 to 3 vectors)");
        EXPECT_TRUE(out.joined().empty());
    }
    qp::sup_spc(1) = false;
    qp::kinfo(1).nk = 0;
    qp::hkl_sp.allocate(1, 4, 1, 400, 1, 1, 1, 1, 0);
    qp::nref_sp(1, 1) = 400;
    {
        rp::pcr_text out;
        rp::write_special_reflections(out, 1, 1);
        EXPECT_EQ(out.refused, "the special reflections of phase 1 in pattern 1 need slots beyond 1800 (from 110)");
    }
    qp::nref_sp(1, 1) = 0;
}

// The integrated block of a phase shows the phase's cell in that pattern,
// not that of a powder pattern beside it (pattern 2 here, the first profile
// pattern of the phase, whose cell the block showed before).
TEST_F(PcrWriteOptions, IntegratedBlockShowsTheCellOfItsOwnPattern) {
    integrated_rest();
    qp::n_patt = 2;
    qi::cry_pat(1) = true;
    qi::cry_pat(2) = false;
    qp::jcontr(1, 1) = qp::jcontr(1, 2) = 1;
    for (int k = 1; k <= 6; ++k) qp::savec(1, k, 2) = k <= 3 ? 4.25f : 90.0f;
    rp::pcr_text out;
    rp::write_integrated_block(out, 1, 1);
    const std::vector<std::string> r = records_of(out);
    const auto head = std::find_if(r.begin(), r.end(), [](const std::string& l) { return l.find("Cell Info") != std::string::npos; });
    ASSERT_NE(head, r.end());
    ASSERT_NE(head + 1, r.end());
    EXPECT_EQ(head[1].substr(0, 33), "   4.500000   4.500000   4.500000") << head[1];
    qp::jcontr(1, 2) = 0;
    for (int k = 1; k <= 6; ++k) qp::savec(1, k, 2) = 0.0f;
    qp::n_patt = 1;
}

} // namespace

namespace {

// What the reader would refuse is not written: more than 36 scale factors,
// a fourth modulation vector of a superspace phase (which holds the
// harmonics and limits of three).  The vectors it holds keep their own.
TEST_F(PcrWriteOptions, CountsBeyondWhatTheReaderTakesAreRefused) {
    qi::cry_pat(1) = true;
    for (const auto& [count, refused] : std::vector<std::pair<int, bool>>{{36, false}, {37, true}, {40, true}}) {
        qp::num_scale(1, 1) = count;
        rp::pcr_text out;
        rp::write_integrated_block(out, 1, 1);
        EXPECT_EQ(!out.refused.empty(), refused) << count << ": " << out.refused;
        if (refused) { EXPECT_NE(out.refused.find("at most 36 scale factors"), std::string::npos) << out.refused; }
    }
    qp::num_scale(1, 1) = 0;
    qi::cry_pat(1) = false;
    qp::sup_spc(1) = true;
    for (int v = 1; v <= 3; ++v) {
        qp::kinfo(1).nharm(v) = v + 1;
        qp::kinfo(1).sintlim(v) = 0.1f * static_cast<float>(v);
    }
    for (const int nk : {3, 4}) {
        qp::nvk(1) = nk;
        qp::kinfo(1).nk = nk;
        rp::pcr_text out;
        rp::write_phase_closing(out, 1);
        const std::vector<std::string> r = records_of(out);
        ASSERT_EQ(r.size(), static_cast<std::size_t>(1 + 2 * nk));
        for (int q = 1; q <= 3; ++q)
            EXPECT_EQ(r[static_cast<std::size_t>(2 * q - 1)].substr(36, 17),
                      krsl_text_records::format("(4x,i3,f10.4)", q + 1, 0.1f * static_cast<float>(q)))
                << q;
        EXPECT_EQ(out.refused.empty(), nk == 3) << out.refused;
        if (nk == 4) { EXPECT_EQ(r[7].substr(36, 17), "      0    0.0000") << r[7]; }
    }
    qp::kinfo(1).nk = 0;
    qp::kinfo(1).nharm.fill(0);
    qp::kinfo(1).sintlim.fill(0.0f);
}

} // namespace
