// Tests of the maximum-entropy export of reflections_mod: the data set and
// preference files of Cu2O as phase 3 of the run cu2o written out as exact
// text, F(000) against cctbx's F(0,0,0) (tools/gen_dys_fixtures.py) for
// X-rays and the positive and negative sums of b for neutrons, the groups
// with two origin choices against cctbx's list, the grid divisions, the
// title, and the reflection count that is that of the lines written.  The
// numeric records are those gfortran writes with the same layouts
// (tools/gen_export_records_gfortran.f90).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "reflections/QM_Reflections_Export.h"
#include "refinement/powder_reflections_support.h"
#include "refinement/reflections/export_records_fixture.h"

namespace {

using namespace quelmark_test;
namespace scatt = krsl_scattering_chemical_tables;
namespace ktr = krsl_text_records;

// The values of tools/gen_dys_fixtures.py.
std::map<std::string, std::vector<double>> cctbx_reference() {
    std::ifstream in(std::filesystem::path(KRSL_FIXTURE_DIR) / "dys" / "cctbx_reference.txt");
    std::map<std::string, std::vector<double>> m;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "f000") {
            std::string name;
            s >> name;
            key += " " + name;
        }
        double v;
        while (s >> v) m[key].push_back(v);
    }
    return m;
}

class QmDys : public powder_test {
protected:
    void SetUp() override {
        powder_test::SetUp();
        scatt::set_xray_form();
        qi::filenam = "cu2o";
        qp::title = "Cu2O cuprite, X-rays";
        qp::nphase = 3;
        qp::jfou(1) = 6;
        qi::cry_pat(1) = false;
        for (int f = 1; f <= 3; ++f) {
            qp::ocf(f) = 1.0f;
            for (int k = 1; k <= 6; ++k) qp::savec(f, k, 1) = k <= 3 ? 4.2696f : 90.0f;
        }
        // One atom in each of phases 1 and 2: phase 3 begins at atom 3.
        qp::natom(1) = qp::natom(2) = 1;
        qp::natom(3) = 2;
        set_group(1, "P 1");
        set_group(2, "P 1");
        set_group(3, "P n -3 m");
        xray_species(1, "cu");
        xray_species(2, "o");
        // Cu on 4b, O on 2a of P n -3 m (general multiplicity 48).
        atom(1, 2, 1.0f);
        atom(2, 2, 1.0f);
        atom(3, 1, 4.0f / 48.0f);
        atom(4, 2, 2.0f / 48.0f);
    }
    void TearDown() override {
        scatt::remove_xray_form();
        powder_test::TearDown();
    }
    // Species k of pattern 1 from the X-ray table (zero f').
    static void xray_species(int k, const std::string& symbol) {
        for (int j = 1; j <= qp::N_FORM; ++j) qp::ac(j, k, 1) = 0.0f;
        for (long r = 1; r <= scatt::xray_form.ubound(); ++r) {
            const auto& x = scatt::xray_form(r);
            if (ktr::trim(x.symbol.view()) != symbol) continue;
            for (int j = 1; j <= 4; ++j) {
                qp::ac(2 * j - 1, k, 1) = x.a(j);
                qp::ac(2 * j, k, 1) = x.b(j);
            }
            qp::ac(9, k, 1) = x.c;
        }
        qp::dfp(k, 1) = 0.0f;
        qp::nam(k, 1) = krsl_string_utilities::u_case(symbol);
    }
    static void atom(int k, int species, float occupancy) {
        qp::ptr(k, 1, 1) = species;
        qp::xl(k, 5) = occupancy;
    }
    // A reflection of phase f at position x of wavelength w.
    static void reflection(int r, int f, int w, int h, float x) {
        qp::irefs(r, 1) = rmod::encode_irefs(f, w, h, 0, 0);
        qp::refs(r, 2, 1) = x;
        qp::refs(r, 4, 1) = 4.0f / static_cast<float>(h);
    }
    std::vector<std::string> lines(const std::string& name) const { return file_lines(name); }
};

TEST_F(QmDys, TwoOriginGroupsAreThoseOfCctbx) {
    const auto ref = cctbx_reference();
    ASSERT_EQ(ref.count("two_origins"), 1u);
    const std::vector<double>& two = ref.at("two_origins");
    EXPECT_EQ(two.size(), 24u);
    for (int n = 1; n <= 230; ++n) {
        const bool listed = std::find(two.begin(), two.end(), static_cast<double>(n)) != two.end();
        EXPECT_EQ(rmod::dys_origin_choice(n), listed ? 2 : 1) << n;
    }
}

TEST_F(QmDys, GridDivisions) {
    const struct {
        float a;
        int n;
    } cases[] = {{3.0f, 120}, {3.1f, 124}, {3.2f, 128}, {5.43f, 128}, {3.14f, 124}, {0.5f, 20}};
    for (const auto& c : cases) EXPECT_EQ(rmod::dys_grid_divisions(c.a), c.n) << c.a;
}

TEST_F(QmDys, XrayF000IsCctbxF000) {
    const auto ref = cctbx_reference();
    float pos = 0, neg = 0;
    std::string content;
    rmod::calc_f000(3, 1, pos, neg, &content);
    EXPECT_NEAR(pos, ref.at("f000 cu2o").at(0), 2.0e-3);
    EXPECT_EQ(neg, 0.0f);
    EXPECT_EQ(content, "  Cu4  O2");
    // Corundum in R -3 c (36 general positions): Al on 12c, O on 18e, with
    // an occupancy factor of the phase of 0.5 halving every occupancy.
    qp::savec(3, 3, 1) = 12.991f;
    set_group(3, "R -3 c");
    qp::ocf(3) = 0.5f;
    xray_species(1, "al");
    atom(3, 1, 0.5f * 12.0f / 36.0f);
    atom(4, 2, 0.5f * 18.0f / 36.0f);
    rmod::calc_f000(3, 1, pos, neg, &content);
    EXPECT_NEAR(pos, ref.at("f000 al2o3").at(0), 5.0e-3);
    EXPECT_EQ(content, "  Al12  O18");
}

// Neutrons: O (b = 0.5803) and two H (b = -0.3739) per cell; the type of the
// preference file is 1 for neutrons (and electrons, Job 4), 0 for X-rays.
TEST_F(QmDys, NeutronSumsAndDataSetType) {
    set_group(3, "P 1");
    qp::ac(1, 1, 1) = qp::ac(3, 1, 1) = qp::ac(5, 1, 1) = qp::ac(7, 1, 1) = qp::ac(9, 1, 1) = 0.0f;
    qp::ac(1, 2, 1) = qp::ac(3, 2, 1) = qp::ac(5, 2, 1) = qp::ac(7, 2, 1) = qp::ac(9, 2, 1) = 0.0f;
    qp::dfp(1, 1) = -0.3739f;
    qp::dfp(2, 1) = 0.5803f;
    atom(3, 1, 2.0f);
    atom(4, 2, 1.0f);
    float pos = 0, neg = 0;
    rmod::calc_f000(3, 1, pos, neg);
    EXPECT_FLOAT_EQ(pos, 0.5803f);
    EXPECT_FLOAT_EQ(neg, -0.7478f);
    const struct {
        int job;
        const char* line12;
        std::string line14;
        std::string type;
    } cases[] = {
        {1, "# Total scattering amplitude in 1e-8 cm (for neutrons)", gfortran_record("dys_f000_neutron"),
         gfortran_record("prf_i2", 1)},
        {-3, "# Total scattering amplitude in 1e-8 cm (for neutrons)", gfortran_record("dys_f000_neutron"),
         gfortran_record("prf_i2", 1)},
        {0, "# Total number of electrons per unit cell (for Xrays)", gfortran_record("dys_f000_xray_one"),
         gfortran_record("prf_i2", 0)},
        {2, "# Total number of electrons per unit cell (for Xrays)", gfortran_record("dys_f000_xray_one"),
         gfortran_record("prf_i2", 0)},
        {4, "# Total number of electrons per unit cell (for Xrays)", gfortran_record("dys_f000_xray_one"),
         gfortran_record("prf_i2", 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        qp::jobtyp(1) = c.job;
        int unit = 0;
        rmod::write_dys_mem(3, 1, unit);
        rmod::close_dys_mem(unit);
        rmod::write_dys_prf(3, 1);
        const auto mem = lines("cu2o_dys_03.mem");
        ASSERT_EQ(mem.size(), 17u);
        EXPECT_EQ(mem[11], c.line12);
        EXPECT_EQ(mem[13], c.line14);
        const auto prf = lines("cu2o_dys_03.prf");
        ASSERT_GE(prf.size(), 15u);
        EXPECT_EQ(prf[14], c.type);
    }
}

// The two files of phase 3 of the run cu2o, X-rays, as exact text.  Of the
// four reflections of the phase one is of the second wavelength, one lies
// on the lower limit of an excluded region and one beyond the last
// abscissa: the header expects one line, and with the two lines the caller
// writes the count becomes 2.
TEST_F(QmDys, Cu2oFilesAsExactText) {
    qp::jobtyp(1) = 0;
    qp::num_refl(1, 1) = qp::num_refl(2, 1) = 1;
    qp::num_refl(3, 1) = 4;
    reflection(1, 1, 1, 1, 20.0f);
    reflection(2, 2, 1, 1, 21.0f);
    reflection(3, 3, 1, 1, 29.6f);
    reflection(4, 3, 2, 1, 29.7f);
    reflection(5, 3, 1, 2, 42.3f);
    reflection(6, 3, 1, 3, 95.0f);
    qp::nexcrg(1) = 1;
    qp::alow(1, 1) = 42.3f;
    qp::ahigh(1, 1) = 50.0f;
    EXPECT_EQ(rmod::dys_expected_reflections(3, 1), 1);
    int unit = 0;
    rmod::write_dys_prf(3, 1);
    rmod::write_dys_mem(3, 1, unit);
    ASSERT_TRUE(ktr::unit_opened(unit));
    ktr::write_fmt(unit, "(3i4,3f14.6)", 1, 1, 0, 12.5f, 0.0f, 0.25f);
    ktr::write_fmt(unit, "(3i4,3f14.6)", 1, 1, 1, -3.25f, 1.5f, 0.125f);
    rmod::close_dys_mem(unit);
    EXPECT_FALSE(ktr::unit_opened(unit));
    const std::vector<std::string> mem = {
        "# Title ( up to 70 character )",
        "Cu2O cuprite, X-rays",
        "#        a         b         c     alpha      beta     gamma",
        gfortran_record("dys_cell"),
        "# P.O. correction (not necessary for NEUTRON)",
        "# When TORAYA & MARUMO type function is used, add P option.",
        "# IPTYP : -1 = No Correction, 0 = Plate Like, 1 = Needle Like",
        "#          POP1           POP2  IPTYP  JPH  JPK  JPL",
        "      0.0000000      0.0000000     -1    0    0    0     P",
        "# SPG  ORG   NX   NY   NZ    <- Only standard settings are admissible",
        gfortran_record("dys_spg"),
        "# Total number of electrons per unit cell (for Xrays)",
        "# F(000)      lambda",
        gfortran_record("dys_f000_xray"),
        "# NREF1",
        gfortran_record("dys_nref1_2"),
        "#  h   k   l      Fo(R)          Fo(I)        sigma(F)",
        gfortran_record("dys_rows", 0),
        gfortran_record("dys_rows", 1),
    };
    EXPECT_EQ(lines("cu2o_dys_03.mem"), mem);
    const std::vector<std::string> prf = {
        "$PREFERENCES",
        " ",
        "# The name of the MEM data set file (*.fos, *.mem, *.fcf, *.BayMEM) or condition file (*.prf).",
        "cu2o_dys_03.mem",
        "cu2o_dys_03.out",
        "cu2o_dys_03.pgrid",
        "cu2o_dys_03.fba",
        "cu2o_dys_03_eps.raw",
        " ",
        "# The type of the MEM data set file.",
        "# 0. (a) X-ray diffraction data or (b) neutron diffraction data of a compound",
        "#    containing no element with a negative bc value.",
        "# 1. Neutron diffraction data of a compound containing at least one element",
        "#    with a negative bc value.",
        gfortran_record("prf_i2", 0),
        " ",
        "# From which densities will you start?",
        "# 0. Uniform densities.",
        "# 1. Restart from densities recorded in the 3D densities file (*.pgrid).",
        gfortran_record("prf_i2", 0),
        " ",
        "# Optimization algorithm.",
        "# 0. 0th order single-pixel approximation (ZSPA).",
        "# 1. The Limited-memory BFGS algorithm (L-BFGS).",
        "# 2. The Cambridge algorithm (Obsolete).",
        gfortran_record("prf_i2", 1),
        " ",
        "# Will you use the G-constraint?.",
        "# (This option is a dummy to keep backward compatibility with PRIMA.)",
        gfortran_record("prf_i2", 1),
        "",
        "# Which initial Lagrangian multiplier will you use (LM_type)?",
        "# 0. The value written in this file.",
        "# 1. The value calculated by Dysnomia.",
        "# 2. The value written in the MEM data set file.",
        gfortran_record("prf_i2", 1),
        " ",
        "# The initial Lagrangian multiplier, lambda (dummy if LM_type = 1 or 2), and",
        "# A parameter x to impose weighting factors on the basis of",
        "# lattice-plane spacing.",
        "0.001 0",
        " ",
        "# The coefficient, t, to adjust the Lagrangian multiplier.",
        gfortran_record("prf_t"),
        " ",
        "# The coefficient, E, to adjust estimated standard uncertainty of",
        "# structure factors. Generally lower than 1 !",
        gfortran_record("prf_i2", 1),
        " ",
        "# Will you save a feedback data file?",
        "# 0. Yes (output only individual F data).",
        "# 1. Yes (output all the F data including those for grouped reflections",
        "#    and estimated for unobserved reflections).",
        "# 2. No.",
        gfortran_record("prf_i2", 2),
        " ",
        "# Will you save a e(GAUSS) distribution data file?",
        "# 0. Yes (raw data file, * eps.raw).",
        "# 1. No.",
        gfortran_record("prf_i2", 1),
        " ",
        "# Maximum number of cycles (may be few thousands!).",
        gfortran_record("prf_cycles"),
        " ",
        "# Save output files (dummy)",
        gfortran_record("prf_i2", 1),
        "",
        "# Fractions of lambda for generalized constraints.",
        "# (8 parameters; l_2, l_4, l_6, l_8, l_10, l_12, l_14, l_16)",
        gfortran_record("prf_fractions"),
        " ",
        "# Which prior densities will you use?",
        "# 0. Uniform densities.",
        "# 1. Densities recorded in the 3D densities file (*_prior.pgrid).",
        gfortran_record("prf_i2", 0),
    };
    EXPECT_EQ(lines("cu2o_dys_03.prf"), prf);
}

// The count of the header follows the lines: none for Fou -6 (and none
// written), nobs for integrated intensities, and a file of the second
// pattern is named by it.
TEST_F(QmDys, ReflectionCountAndNames) {
    qp::num_refl(3, 1) = 2;
    reflection(1, 3, 1, 1, 29.6f);
    reflection(2, 3, 1, 2, 42.3f);
    EXPECT_EQ(rmod::dys_expected_reflections(3, 1), 2);
    qp::jfou(1) = -6;
    EXPECT_EQ(rmod::dys_expected_reflections(3, 1), 0);
    qi::cry_pat(1) = true;
    qp::nobs(3, 1) = 17;
    EXPECT_EQ(rmod::dys_expected_reflections(3, 1), 17);
    qi::cry_pat(1) = false;
    int unit = 0;
    rmod::write_dys_mem(3, 1, unit);
    rmod::close_dys_mem(unit);
    const auto mem = lines("cu2o_dys_03.mem");
    ASSERT_EQ(mem.size(), 17u);
    EXPECT_EQ(mem[15], gfortran_record("dys_nref1_0"));
    EXPECT_EQ(rmod::dys_file_base(1, 1), "cu2o_dys_01");
    EXPECT_EQ(rmod::dys_file_base(3, 1), "cu2o_dys_03");
    EXPECT_NE(rmod::dys_file_base(3, 2), rmod::dys_file_base(3, 1));
    EXPECT_NE(rmod::dys_file_base(1, 2), rmod::dys_file_base(1, 1));
}

TEST_F(QmDys, TitleAfterComm) {
    const struct {
        const char* title;
        const char* written;
    } cases[] = {{"COMM Silicon at 300 K", " Silicon at 300 K"},
                 {"Comm Silicon at 300 K", "Comm Silicon at 300 K"},
                 {"COMM", ""}};
    for (const auto& c : cases) {
        qp::title = c.title;
        int unit = 0;
        rmod::write_dys_mem(3, 1, unit);
        rmod::close_dys_mem(unit);
        const auto mem = lines("cu2o_dys_03.mem");
        ASSERT_GE(mem.size(), 2u);
        EXPECT_EQ(mem[1], c.written) << c.title;
    }
}

} // namespace
