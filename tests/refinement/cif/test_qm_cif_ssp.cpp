// The superspace magnetic CIFs: of a phase described by a superspace group
// (write_mcif_ssp_template) and in P1 from propagation vectors
// (write_mcif_ssp_tkp1).  The operators and centrings written for the
// groups of the superspace-group database fixture regenerate the group of
// the entry's generators (tests/fixtures/superspace/ssg_generators.txt),
// and those of a group with anti-translations its whole group; the records
// by hand; the faults mended: one named block, no loop without rows (no
// vector, no magnetic atom, no q-coefficient set), one value per name in
// every row (a negative s.u., a displacement kind outside 0 to 5), the
// R-factor apart from its name, long rows not cut, the spherical loops as
// comments (their names are those of the loops along the cell axes), the
// parent group number 1 of P1, the identity of P1 for any modulation
// dimension, one Fourier wave vector per modulation vector, the halving of
// paired vectors rounded up, the names of phases 10 to 16; every file read
// by gemmi (with its duplicate-name check), PyCifRW and cctbx.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cif/QM_CIF.h"
#include "cif/QM_CIF_Mcif.h"
#include "cif/QM_CIF_Ssp.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "model/QM_Globals.h"
#include "rational/KRSL_Rational_Arithmetic.h"
#include "rational/KRSL_Rational_Groups.h"
#include "io/QM_InOut.h"
#include "io/QM_Util.h"
#include "superspace/KRSL_SuperSpaceGroups.h"
#include "superspace/KRSL_ssg_datafile.h"
#include "cif_readers.h"
#include "refinement/structure_factor_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;
namespace q2c = quelmark_to_cif;
namespace rgr = krsl_rational_groups;
namespace ra = krsl_rational_arithmetic;
namespace ssgr = krsl_superspacegroups;

const std::string ssg_fixtures = std::string(KRSL_FIXTURE_DIR) + "/superspace";

struct ssp_atom {
    std::string label, type;
    int n_t;
    float x, y, z, b;
    float m[3];      // average moment (6 to 8)
    float four[6];   // cosine and sine amplitudes of the first set (21 to 26)
};

class SspMcif : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qi::filenam = "abc";
        quelmark_util::dat_tim = "    Date: 28/12/2026  Time: 10:11:12.131";
        for (int k = 0; k <= qp::maxparam; ++k) qp::valx(k) = qp::svalx(k) = 0.0f;
        // (no phase name left by another test: a blank one names the block)
        for (int p = 1; p <= qp::NPHT; ++p) qp::phsnm(p) = "";
    }
    void TearDown() override {
        krsl_ssg_datafile::deallocate_ssg_database();
        structure_factor_test::TearDown();
    }
    // Phase 1 in the cell, with the atoms, the modulation vectors k (none
    // refined) and nq sets of q-coefficients (set j: j times the first
    // vector); the group ssg(1) is left to the test.
    void phase(std::vector<float> cell, int laue, int jbt, const std::vector<ssp_atom>& atoms,
               const std::vector<std::array<float, 3>>& k, int nq) {
        krsl_crystal_metrics::set_crystal_cell({cell[0], cell[1], cell[2]}, {cell[3], cell[4], cell[5]}, qp::cellp(1));
        // The Cartesian-to-crystallographic matrix of the phase, as the set-up makes it.
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) qp::cmat(i, j, 1) = qp::cellp(1).Orth_Cr_cel(i, j);
        for (int i = 1; i <= 6; ++i) {
            qp::savec(1, i, 1) = cell[static_cast<std::size_t>(i - 1)];
            qp::lpar(1, 5 + i, 1) = 0;
        }
        qp::numspg(1) = laue;
        qp::jbt(1) = jbt;
        // no overall B left by another test of this process
        qp::par(1, 2, 1) = 0.0f;
        qp::lpar(1, 2, 1) = 0;
        qp::sup_spc(1) = true;
        qp::gshubnikov(1) = false;
        qp::ianis(1) = 0;
        qp::ocf(1) = 1.0f;
        qp::f_pat(1) = 1;
        qp::iot(1) = 0;
        qi::cry_pat(1) = false;
        qp::nuc_only(1) = qp::mag_only(1) = false;
        qp::chi2(1) = 1.2345f;
        qp::r_braggs(1, 1) = 4.5f;
        qp::r_mags(1, 1) = 6.25f;
        qp::mspg(1).multiplicity = 2;
        qp::mspg(1).parent_number = 2;
        qp::natom(1) = static_cast<int>(atoms.size());
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            const int g = static_cast<int>(i) + 1;
            for (int s = 1; s <= qp::NAT_P; ++s) {
                qp::xl(g, s) = 0.0f;
                qp::lp(g, s) = 0;
            }
            const ssp_atom& a = atoms[i];
            qp::atext(g) = a.label;
            qp::ntyp(g) = a.type;
            qp::n_t(g) = a.n_t;
            qp::xl(g, 1) = a.x;
            qp::xl(g, 2) = a.y;
            qp::xl(g, 3) = a.z;
            qp::xl(g, 4) = a.b;
            qp::xl(g, 5) = 1.0f;
            for (int c = 0; c < 3; ++c) qp::xl(g, 6 + c) = a.m[c];
            for (int c = 0; c < 6; ++c) qp::xl(g, 21 + c) = a.four[c];
            qp::multipl(g) = 2;
        }
        qp::nvk(1) = static_cast<int>(k.size());
        qp::genk(1) = "N";
        for (std::size_t v = 0; v < k.size(); ++v)
            for (int c = 1; c <= 3; ++c) {
                qp::pvk(1, static_cast<int>(v) + 1, c) = k[v][static_cast<std::size_t>(c - 1)];
                qp::lvk(1, static_cast<int>(v) + 1, c) = 0;
            }
        auto& ki = qp::kinfo(1);
        ki.nk = static_cast<int>(k.size());
        ki.nq = nq;
        ki.q_coeff.deallocate();
        if (nq > 0 && !k.empty()) {
            ki.q_coeff.allocate(1, ki.nk, 1, nq, 0);
            for (int j = 1; j <= nq; ++j) ki.q_coeff(1, j) = j;
        }
    }
    void database_group(int num) {
        bool ok = false;
        std::string mess;
        qp::ssg(1) = qp::superspacegroup_type{};
        ssgr::set_ssg_reading_database(ssg_fixtures, num, qp::ssg(1), ok, mess);
        ASSERT_TRUE(ok) << num << " " << mess;
    }
    std::vector<std::string> written(const std::string& name) { return file_lines(name); }
    static bool has(const std::vector<std::string>& v, const std::string& l) {
        for (const std::string& s : v)
            if (s == l) return true;
        return false;
    }
    // The rows of the loop whose last data name is `name`, up to the first
    // record that is empty or blank.
    static std::vector<std::string> loop_rows(const std::vector<std::string>& v, const std::string& name) {
        std::vector<std::string> rows;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (v[i] != name) continue;
            for (std::size_t j = i + 1; j < v.size() && !ktr::trim(v[j]).empty(); ++j) rows.push_back(v[j]);
            break;
        }
        return rows;
    }
    // No loop_ without rows, and every row of a loop with one value per data name.
    static std::string stripped(const std::string& l) { return ktr::trim(ktr::adjustl(l)); }
    static void check_loops(const std::vector<std::string>& v, const std::string& file) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (stripped(v[i]) != "loop_") continue;
            std::size_t j = i + 1, names = 0;
            while (j < v.size() && stripped(v[j]).rfind("_", 0) == 0) ++names, ++j;
            std::size_t rows = 0;
            for (; j < v.size() && !stripped(v[j]).empty() && v[j][0] != '#' && stripped(v[j]) != "loop_"; ++j, ++rows) {
                std::istringstream s(v[j]);
                std::size_t values = 0;
                for (std::string w; s >> w;) ++values;
                EXPECT_EQ(values, names) << file << ": " << v[j];
            }
            EXPECT_GT(rows, 0u) << file << ": the loop at record " << i + 1;
        }
    }
};

// The operator of a written symbol, with its time inversion.
struct written_op {
    ktr::array2<ra::rational> mat{"mat"};
    int time_inv = 1;
};
written_op op_of(const std::string& symbol, int d) {
    written_op o;
    o.mat.allocate(1, d, 1, d);
    std::int32_t t = 1;
    rgr::get_mat_from_symb_op(symbol, o.mat, &t);
    EXPECT_FALSE(rgr::err_group) << symbol;
    o.time_inv = t;
    return o;
}
std::string key_of(ktr::array2<ra::rational> m, int t) {
    rgr::reduced_translation(m);
    return ssgr::get_ssymsymb_from_mat(m, "x1x2x3", t);
}
// The symbol after the id of a row "   1  x1,x2,...".
std::string row_symbol(const std::string& row) {
    std::istringstream s(row);
    std::string id, symbol;
    s >> id >> symbol;
    return symbol;
}
// The products of every operation row with every centring row.
std::set<std::string> products(const std::vector<std::string>& ops, const std::vector<std::string>& cen, int d) {
    std::set<std::string> out;
    const std::vector<std::string> centrings = cen.empty() ? std::vector<std::string>{ops.front()} : cen;
    for (const std::string& a : ops)
        for (const std::string& c : centrings) {
            const written_op x = op_of(row_symbol(a), d), y = op_of(row_symbol(c), d);
            out.insert(key_of(ra::rational_matmul_matmat(x.mat, y.mat), x.time_inv * y.time_inv));
        }
    return out;
}
std::set<std::string> group_keys(const rgr::spg_type& g) {
    std::set<std::string> s;
    for (long k = 1; k <= g.multip; ++k) s.insert(key_of(g.op(k).mat, g.op(k).time_inv));
    return s;
}
std::string generators_of(int num) {
    std::ifstream in(ssg_fixtures + "/ssg_generators.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t semi = line.find(';');
        if (std::stoi(line.substr(0, semi)) == num) return line.substr(semi + 1);
    }
    ADD_FAILURE() << "no generators of group " << num;
    return "";
}

const ssp_atom fe{"Fe1", "MFE3", 1, 0.1f, 0.2f, 0.3f, 0.4f, {0.5f, 0.0f, 0.0f}, {1.5f, 0.0f, 0.2f, 0.0f, 1.0f, 0.0f}};
const ssp_atom ox{"O1", "O", 0, 0.25f, 0.0f, 0.5f, 0.6f, {0, 0, 0}, {0, 0, 0, 0, 0, 0}};

} // namespace

// Every group of the database fixture: the operation rows times the
// centring rows are the group of the entry's generators, each product once;
// no centring loop for a group without centrings.
TEST_F(SspMcif, OperatorsAndCentringsOfTheDatabaseGroups) {
    std::vector<std::string> files;
    for (int num = 1; num <= 8; ++num) {
        SCOPED_TRACE(num);
        database_group(num);
        const int d = qp::ssg(1).d - 1;
        std::vector<std::array<float, 3>> k;
        for (int i = 1; i <= qp::ssg(1).nk; ++i) k.push_back({0.0f, 0.0f, 0.1f * static_cast<float>(i) + 0.013f});
        phase({5.1f, 6.2f, 7.3f, 90.0f, 90.0f, 90.0f}, 3, 7, {fe, ox}, k, 1);
        const std::string file = "g" + std::to_string(num) + ".mcif";
        q2c::write_mcif_ssp_template(file, 1, 1);
        files.push_back(file);
        const std::vector<std::string> v = written(file);
        const std::vector<std::string> ops = loop_rows(v, "    _space_group_symop_magn_ssg_operation.algebraic");
        const std::vector<std::string> cen = loop_rows(v, "    _space_group_symop_magn_ssg_centering.algebraic");
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(row_symbol(ops[0]), d == 4 ? "x1,x2,x3,x4,1" : (d == 5 ? "x1,x2,x3,x4,x5,1" : "x1,x2,x3,x4,x5,x6,1"));
        rgr::spg_type ref;
        rgr::group_constructor_string(generators_of(num), ref);
        ASSERT_FALSE(rgr::err_group);
        const std::set<std::string> made = products(ops, cen, d + 1);
        EXPECT_EQ(made, group_keys(ref));
        EXPECT_EQ(ops.size() * std::max<std::size_t>(cen.size(), 1), static_cast<std::size_t>(ref.multip));
        EXPECT_EQ(cen.empty(), qp::ssg(1).num_lat == 0);
        EXPECT_TRUE(has(v, "_space_group_magn.ssg_number \"" + qp::ssg(1).ssg_nlabel.trimmed() + "\""));
        EXPECT_TRUE(has(v, "_cell_modulation_dimension " + ktr::format("(i4)", qp::ssg(1).nk)));
        check_loops(v, file);
    }
    // A group with an anti-translation in superspace (x4 + 1/2 with time
    // reversal): the operators before it, and every operator of identity
    // rotation as a centring.
    qp::ssg(1) = qp::superspacegroup_type{};
    rgr::group_constructor_string("x1,x2,x3,x4+1/2,-1;-x1,-x2,x3,x4", qp::ssg(1));
    ASSERT_FALSE(rgr::err_group);
    qp::ssg(1).nk = 1;
    phase({5.1f, 6.2f, 7.3f, 90.0f, 90.0f, 90.0f}, 3, 7, {fe}, {{0.0f, 0.0f, 0.31f}}, 1);
    q2c::write_mcif_ssp_template("anti.mcif", 1, 1);
    files.push_back("anti.mcif");
    const std::vector<std::string> v = written("anti.mcif");
    const std::vector<std::string> ops = loop_rows(v, "    _space_group_symop_magn_ssg_operation.algebraic");
    const std::vector<std::string> cen = loop_rows(v, "    _space_group_symop_magn_ssg_centering.algebraic");
    EXPECT_EQ(cen.size(), 2u);
    EXPECT_EQ(products(ops, cen, 5), group_keys(qp::ssg(1)));
    check_loops(v, "anti.mcif");
    // A centred, centrosymmetric group with anti-translations (16
    // operators held sorted by time inversion, the anti-translations at 9
    // and 10): the operation rows are one per coset of the four centrings,
    // none a centring-translated copy of another.
    qp::ssg(1) = qp::superspacegroup_type{};
    rgr::group_constructor_string("x1+1/2,x2+1/2,x3,x4;x1,x2,x3,x4+1/2,-1;-x1,-x2,-x3,-x4;-x1,-x2,x3,x4", qp::ssg(1));
    ASSERT_FALSE(rgr::err_group);
    ASSERT_EQ(qp::ssg(1).multip, 16);
    qp::ssg(1).nk = 1;
    q2c::write_mcif_ssp_template("anti_c.mcif", 1, 1);
    files.push_back("anti_c.mcif");
    const std::vector<std::string> w = written("anti_c.mcif");
    const std::vector<std::string> ops_c = loop_rows(w, "    _space_group_symop_magn_ssg_operation.algebraic");
    const std::vector<std::string> cen_c = loop_rows(w, "    _space_group_symop_magn_ssg_centering.algebraic");
    EXPECT_EQ(cen_c.size(), 4u);
    EXPECT_EQ(ops_c.size(), 4u);
    EXPECT_EQ(products(ops_c, cen_c, 5), group_keys(qp::ssg(1)));
    check_loops(w, "anti_c.mcif");
    const cif_readers::outcome r = cif_readers::check(dir, files);
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
}

// The records by hand: one named block, the non-standard items as comments,
// the R-factors apart from their names (100 and more too), the group, the
// hexagonal cell (b the token of a, the angles without s.u.), the wave
// vector, atoms (U of B, a negative s.u. as the value alone, "?" and "."
// for a kind outside 0 to 5), the average moments and Fourier terms.
TEST_F(SspMcif, RecordsByHand) {
    database_group(1);
    ssp_atom o7 = ox;
    o7.n_t = 7;
    ssp_atom wide = ox;
    wide.label = "O2";
    phase({5.1f, 5.1f, 7.3f, 90.0f, 90.0f, 120.0f}, 12, 7, {fe, o7, wide}, {{0.0f, 0.0f, 0.313f}}, 2);
    qp::lpar(1, 6, 1) = 3;
    qp::apar(1, 6, 1) = 1.0f; // (the multiplier of its split code)
    qp::valx(3) = 5.1234f;
    qp::svalx(3) = 0.0004f;
    qp::apar(1, 9, 1) = 1.0f;
    qp::lpar(1, 9, 1) = 4; // alpha refined: still written without s.u.
    qp::valx(4) = 90.01f;
    qp::svalx(4) = 0.02f;
    qp::lp(1, 21) = 5;
    qp::svalx(5) = 0.03f;
    qp::lp(1, 1) = 6;
    qp::svalx(6) = -0.01f; // a negative deviation: the value alone
    qp::r_braggs(1, 1) = 100.0f;
    qp::r_mags(1, 1) = 1234.5f;
    q2c::write_mcif_ssp_template("abc_ssg1.mcif", 1, 1);
    const std::vector<std::string> v = written("abc_ssg1.mcif");
    ASSERT_GT(v.size(), 80u);
    EXPECT_EQ(v[1], "###      Quelmark-generated mCIF output file   (version: September 2019)   ###");
    EXPECT_EQ(v[11], " data_global");
    int blocks = 0;
    for (const std::string& l : v) blocks += l.rfind("data_", 0) == 0 ? 1 : 0;
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(v[14], "data_phase_1");
    EXPECT_EQ(v[15], "_audit_creation_date  28/12/2026  ");
    EXPECT_TRUE(has(v, "# '_pd_proc_ls_prof_chi2'     'Chi-square for all considered points in LSQ'                    no"));
    EXPECT_TRUE(has(v, "_pd_proc_ls_prof_chi2  1.2345"));
    EXPECT_TRUE(has(v, "_pd_proc_R-Bragg 100.0000"));
    EXPECT_TRUE(has(v, "_pd_proc_Magn_R-factor 1234.5000"));
    EXPECT_TRUE(has(v, "_space_group_magn.ssg_number \"2.1.1.1\""));
    EXPECT_TRUE(has(v, "_space_group_magn.ssg_name \"P-1(abg)0\""));
    EXPECT_TRUE(has(v, "_parent_space_group.IT_number    2"));
    EXPECT_TRUE(has(v, "_cell_length_a     5.1234(4)"));
    EXPECT_TRUE(has(v, "_cell_length_b     5.1234(4)"));
    EXPECT_TRUE(has(v, "_cell_angle_alpha  90.0000"));
    EXPECT_TRUE(has(v, "_cell_angle_gamma  120.000"));
    EXPECT_TRUE(has(v, "  1   0.00000   0.00000   0.31300"));
    // U = 0.4 / 8 pi^2 = 0.00507.
    EXPECT_TRUE(has(v, " Fe1 Fe  0.10000  0.20000  0.30000  0.00507  1.00000 Uiso"));
    EXPECT_TRUE(has(v, " O1 O  0.25000  0.00000  0.50000 ?  1.00000 ."));
    EXPECT_TRUE(has(v, " Fe1  0.50000  0.00000  0.00000"));
    EXPECT_EQ(loop_rows(v, "    _atom_site_Fourier_wave_vector.q1_coeff"),
              (std::vector<std::string>{"  1   1", "  2   2"}));
    const std::vector<std::string> terms = loop_rows(v, "    _atom_site_moment_Fourier.wave_vector_seq_id");
    ASSERT_EQ(terms.size(), 6u); // one magnetic atom, two sets, three axes
    EXPECT_EQ(terms[0], "   1   Fe1    x  1");
    EXPECT_EQ(terms[5], "   6   Fe1    z  2");
    const std::vector<std::string> amps = loop_rows(v, "    _atom_site_moment_Fourier_param.sin");
    ASSERT_EQ(amps.size(), 6u);
    EXPECT_EQ(amps[0], "   1  1.50(3)  0.00000");
    EXPECT_EQ(amps[2], "   3  0.20000  0.00000");
    check_loops(v, "abc_ssg1.mcif");

    const cif_readers::outcome r = cif_readers::check(dir, {"abc_ssg1.mcif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
}

// The type symbol of a site names its chemical species as in the other
// CIFs of the run, and the anisotropic loop names it as its site row does:
// an anisotropic magnetic atom (N_t 3) of form factor MFE3 as Fe, an ion
// O-2 as O2- (which cctbx would read as O1-).
TEST_F(SspMcif, SitesAndAnisotropicLoopNameTheChemicalSpecies) {
    database_group(1);
    ssp_atom fe3 = fe;
    fe3.n_t = 3;
    ssp_atom oxide = ox;
    oxide.type = "O-2";
    oxide.n_t = 2;
    phase({5.1f, 5.1f, 7.3f, 90.0f, 90.0f, 120.0f}, 12, 7, {fe3, oxide}, {{0.0f, 0.0f, 0.313f}}, 1);
    qp::ianis(1) = 1;
    for (int a = 1; a <= 2; ++a)
        for (int k = 13; k <= 15; ++k) qp::xl(a, k) = 0.002f;
    q2c::write_mcif_ssp_template("abc_ssg1.mcif", 1, 1);
    const std::vector<std::string> v = written("abc_ssg1.mcif");
    const std::vector<std::string> sites = loop_rows(v, "    _atom_site_adp_type");
    const std::vector<std::string> aniso = loop_rows(v, "    _atom_site_aniso_type_symbol");
    ASSERT_EQ(sites.size(), 2u);
    ASSERT_EQ(aniso.size(), 2u);
    const char* species[] = {"Fe", "O2-"};
    for (std::size_t k = 0; k < 2; ++k) {
        const std::vector<std::string> s = krsl_test::words(sites[k]), w = krsl_test::words(aniso[k]);
        ASSERT_GE(s.size(), 2u) << sites[k];
        ASSERT_EQ(w.size(), 8u) << aniso[k];
        EXPECT_EQ(s[1], species[k]) << sites[k];
        EXPECT_EQ(w[7], species[k]) << aniso[k];
    }
    const cif_readers::outcome r = cif_readers::check(dir, {"abc_ssg1.mcif"});
    ASSERT_TRUE(r.passed) << r.text();
}

// The U of the sites carry the overall B of the phase, which the powder
// calculation applies to every atom (exp(-B_ov s^2) on each structure
// factor): before, the superspace magnetic CIF wrote the atoms' B alone,
// 0.4 / 8 pi^2 where the pattern was fitted with 0.4 + 0.79. Iso and
// anisotropic sites, the overall B fixed and refined (its deviation then in
// each U), and a single-crystal pattern, whose intensities take no overall
// B, as in the other CIFs of the run; the sites of the superspace mCIF from
// the propagation vector as well.
TEST_F(SspMcif, DisplacementsCarryTheOverallB) {
    database_group(1);
    ssp_atom oxide = ox;
    oxide.n_t = 2;
    const double e = 78.95683520871486;  // 8 pi^2
    const double u11 = 0.002 * 5.1 * 5.1 / (2.0 * 3.14159265358979 * 3.14159265358979);
    const double u22 = 0.002 * 6.2 * 6.2 / (2.0 * 3.14159265358979 * 3.14159265358979);
    const double u33 = 0.002 * 7.3 * 7.3 / (2.0 * 3.14159265358979 * 3.14159265358979);
    struct row {
        float bov;
        int code;       // the overall B's parameter (0: fixed)
        float sigma;    // its deviation
        bool single;    // a single-crystal pattern
        double fe_u, o_u, o_u11;
        const char* fe_field;  // the Fe1 U as written
    };
    const row rows[] = {
        {0.0f, 0, 0.0f, false, 0.4 / e, (u11 + u22 + u33) / 3.0, u11, "0.00507"},
        {0.79f, 0, 0.0f, false, 1.19 / e, (u11 + u22 + u33) / 3.0 + 0.79 / e, u11 + 0.79 / e, "0.01507"},
        {0.79f, 7, 0.08f, false, 1.19 / e, (u11 + u22 + u33) / 3.0 + 0.79 / e, u11 + 0.79 / e, "0.0151(11)"},
        {0.79f, 0, 0.0f, true, 0.4 / e, (u11 + u22 + u33) / 3.0, u11, "0.00507"},
    };
    auto number = [](const std::string& w) { return std::stod(w.substr(0, w.find('('))); };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.bov) + ", code " + std::to_string(r.code) + (r.single ? ", single" : ""));
        phase({5.1f, 6.2f, 7.3f, 90.0f, 90.0f, 90.0f}, 3, 7, {fe, oxide}, {{0.0f, 0.0f, 0.313f}}, 1);
        qp::ianis(1) = 1;
        for (int k = 13; k <= 15; ++k) qp::xl(2, k) = 0.002f;
        qp::par(1, 2, 1) = r.bov;
        qp::lpar(1, 2, 1) = r.code;
        qp::valx(7) = r.bov;
        qp::svalx(7) = r.sigma;
        qi::cry_pat(1) = r.single;
        q2c::write_mcif_ssp_template("bov.mcif", 1, 1);
        const std::vector<std::string> v = written("bov.mcif");
        const std::vector<std::string> sites = loop_rows(v, "    _atom_site_adp_type");
        const std::vector<std::string> aniso = loop_rows(v, "    _atom_site_aniso_type_symbol");
        ASSERT_EQ(sites.size(), 2u);
        ASSERT_EQ(aniso.size(), 1u);
        const std::vector<std::string> f = krsl_test::words(sites[0]), o = krsl_test::words(sites[1]),
                                       a = krsl_test::words(aniso[0]);
        ASSERT_EQ(f.size(), 8u);
        ASSERT_EQ(o.size(), 8u);
        ASSERT_EQ(a.size(), 8u);
        EXPECT_EQ(f[5], r.fe_field);
        const double to = r.code != 0 ? 5e-5 : 5e-6;  // (four decimals beside a deviation)
        EXPECT_NEAR(number(f[5]), r.fe_u, to);
        EXPECT_NEAR(number(o[5]), r.o_u, to);
        EXPECT_NEAR(number(a[1]), r.o_u11, to);
        // the deviation of a refined overall B in the anisotropic U11 too
        EXPECT_EQ(a[1].find('(') != std::string::npos, r.code != 0) << aniso[0];
        check_loops(v, "bov.mcif");
        // the superspace mCIF of the same atoms given by their propagation vector
        qp::sup_spc(1) = false;
        q2c::write_mcif_ssp_tkp1("bov_k.mcif", 1, 1);
        const std::vector<std::string> tk = loop_rows(written("bov_k.mcif"), "    _atom_site_adp_type");
        ASSERT_EQ(tk.size(), 2u);
        const std::vector<std::string> tf = krsl_test::words(tk[0]), to_ = krsl_test::words(tk[1]);
        ASSERT_EQ(tf.size(), 8u);
        ASSERT_EQ(to_.size(), 8u);
        EXPECT_EQ(tf[5], r.fe_field);
        EXPECT_NEAR(number(to_[5]), r.o_u, to);
    }
    qi::cry_pat(1) = false;
    qp::par(1, 2, 1) = 0.0f;
    qp::lpar(1, 2, 1) = 0;
}

// The U of an anisotropic site is its equivalent isotropic U, a third of
// the trace of U in Cartesian axes, with the deviations of the betas
// carried through that linear form: on monoclinic axes (5.1, 6.2, 7.3 A,
// beta 104.5) with beta11 beta22 beta33 beta13 = 0.002 0.003 0.004 0.0008
// and a deviation 1e-4 of beta13 alone, cctbx gives Ueq 0.0061736 and the
// change -3.148e-5 of Ueq per 1e-4 of beta13 (adptbx.u_star_as_u_iso of
// adptbx.beta_as_u_star), so "0.00617(4)" (the number text of those two). Before, both superspace files
// wrote the mean of U11 U22 U33, 0.006145, and as its deviation the mean of
// theirs, 0: "0.00614", where the other CIF files of the run give Ueq.
TEST_F(SspMcif, AnisotropicSiteCarriesItsEquivalentU) {
    database_group(1);
    ssp_atom oxide = ox;
    oxide.n_t = 2;
    phase({5.1f, 6.2f, 7.3f, 90.0f, 104.5f, 90.0f}, 2, 7, {fe, oxide}, {{0.0f, 0.0f, 0.313f}}, 1);
    qp::ianis(1) = 1;
    const float betas[6] = {0.002f, 0.003f, 0.004f, 0.0f, 0.0008f, 0.0f};
    for (int k = 13; k <= 18; ++k) qp::xl(2, k) = betas[k - 13];
    qp::lp(2, 17) = 7;
    qp::a(2, 17) = 1.0f; // the multiplier of the split code
    qp::valx(7) = 0.0008f;
    qp::svalx(7) = 1.0e-4f;
    const double cctbx_ueq = 0.006173590299089283, cctbx_dueq = 3.148267877862114e-05;
    q2c::write_mcif_ssp_template("ueq.mcif", 1, 1);
    qp::sup_spc(1) = false;
    q2c::write_mcif_ssp_tkp1("ueq_k.mcif", 1, 1);
    for (const char* file : {"ueq.mcif", "ueq_k.mcif"}) {
        SCOPED_TRACE(file);
        const std::vector<std::string> sites = loop_rows(written(file), "    _atom_site_adp_type");
        ASSERT_EQ(sites.size(), 2u);
        const std::vector<std::string> o = krsl_test::words(sites[1]);
        ASSERT_EQ(o.size(), 8u);
        EXPECT_EQ(o[5], "0.00617(4)");
        EXPECT_EQ(o[5], krsl_test::words(q2c::cif_number(static_cast<float>(cctbx_ueq), static_cast<float>(cctbx_dueq)))[0]);
        EXPECT_EQ(o[7], "Uani");
    }
    qp::lp(2, 17) = 0;
    qp::a(2, 17) = 0.0f;
}

// The deviation of Ueq counts each refined parameter once, through the sum
// of the weights of the betas it drives: the diagonal of a cubic site (a =
// 5 A, beta 0.002) tied to one parameter of deviation 1e-4 moves Ueq = U11
// = beta a^2 / (2 pi^2) = 0.0025330 by a^2 / (2 pi^2) = 1.2665e-4 of it,
// "0.00253(13)", where the deviations of the three betas taken as
// independent gave a third of it three times in quadrature, 7.31e-5,
// "0.00253(8)", the s.u. understated by the root of 3.  Three parameters of
// their own keep that quadrature; the multiplier of a tied beta weighs it
// (beta33 = 0.5 p with the others 1.0 p: (2.5 / 3) 1.2665e-4).
TEST_F(SspMcif, TiedBetasMoveTheEquivalentUTogether) {
    struct row {
        const char* name;
        int numbers[3];
        float multipliers[3];
        double share; // of a^2 / (2 pi^2) times the deviation of a parameter
    };
    const row rows[] = {
        {"tied", {7, 7, 7}, {1.0f, 1.0f, 1.0f}, 1.0},
        {"independent", {7, 8, 9}, {1.0f, 1.0f, 1.0f}, std::sqrt(3.0) / 3.0},
        {"tied, beta33 half", {7, 7, 7}, {1.0f, 1.0f, 0.5f}, 2.5 / 3.0},
    };
    database_group(1);
    ssp_atom oxide = ox;
    oxide.n_t = 2;
    phase({5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f}, 14, 7, {fe, oxide}, {{0.0f, 0.0f, 0.313f}}, 1);
    qp::ianis(1) = 1;
    for (int k = 13; k <= 18; ++k) qp::xl(2, k) = k <= 15 ? 0.002f : 0.0f;
    for (int n = 7; n <= 9; ++n) {
        qp::valx(n) = 0.002f;
        qp::svalx(n) = 1.0e-4f;
    }
    const double ueq = 0.002 * 25.0 / 19.739208802178716, slope = 25.0 / 19.739208802178716;
    EXPECT_EQ(krsl_test::words(q2c::cif_number(static_cast<float>(ueq), static_cast<float>(slope * 1.0e-4)))[0],
              "0.00253(13)");
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string token =
            krsl_test::words(q2c::cif_number(static_cast<float>(ueq), static_cast<float>(r.share * slope * 1.0e-4)))[0];
        for (int k = 0; k < 3; ++k) {
            qp::lp(2, 13 + k) = r.numbers[k];
            qp::a(2, 13 + k) = r.multipliers[k];
        }
        qp::sup_spc(1) = true;
        q2c::write_mcif_ssp_template("tied.mcif", 1, 1);
        qp::sup_spc(1) = false;
        q2c::write_mcif_ssp_tkp1("tied_k.mcif", 1, 1);
        for (const char* file : {"tied.mcif", "tied_k.mcif"}) {
            SCOPED_TRACE(file);
            const std::vector<std::string> sites = loop_rows(written(file), "    _atom_site_adp_type");
            ASSERT_EQ(sites.size(), 2u);
            const std::vector<std::string> o = krsl_test::words(sites[1]);
            ASSERT_EQ(o.size(), 8u);
            EXPECT_EQ(o[5], token);
        }
        // the submission and simple CIF files take the same Ueq
        const q2c::adp_value_type e = q2c::atom_adp(2, 1, 1);
        EXPECT_EQ(krsl_test::words(q2c::cif_number(e.u, e.sigma))[0], token);
    }
    for (int k = 13; k <= 15; ++k) qp::lp(2, k) = 0, qp::a(2, k) = 0.0f;
}

// No loop without rows: no wave vector, no magnetic atom, no q-coefficient
// set; moments in spherical components (Jbt -7) as comments, then along the
// cell axes as data; the names of phases from 10 on.
TEST_F(SspMcif, NoEmptyLoopAndSphericalMoments) {
    database_group(1);
    phase({5.1f, 6.2f, 7.3f, 90.0f, 90.0f, 90.0f}, 3, 7, {ox}, {}, 0);
    q2c::write_mcif_ssp_template("bare.mcif", 1, 1);
    const std::vector<std::string> b = written("bare.mcif");
    check_loops(b, "bare.mcif");
    EXPECT_FALSE(has(b, "_cell_wave_vector_seq_id"));
    EXPECT_FALSE(has(b, "    _atom_site_moment.label"));
    EXPECT_FALSE(has(b, "    _atom_site_Fourier_wave_vector.seq_id"));
    EXPECT_TRUE(has(b, "_cell_modulation_dimension    0"));

    ssp_atom s = fe;
    s.m[0] = 2.0f, s.m[1] = 0.0f, s.m[2] = 90.0f;  // 2 along a
    for (float& x : s.four) x = 0.0f;
    s.four[0] = 1.0f, s.four[2] = 0.0f;             // cos 1 along c (theta 0)
    s.four[3] = 0.5f, s.four[4] = 90.0f, s.four[5] = 90.0f; // sin 0.5 along b
    phase({5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f}, 3, -7, {s}, {{0.0f, 0.0f, 0.3f}}, 1);
    q2c::write_mcif_ssp_template("spher.mcif", 1, 1);
    const std::vector<std::string> v = written("spher.mcif");
    check_loops(v, "spher.mcif");
    EXPECT_TRUE(has(v, "#    _atom_site_moment.spherical_modulus"));
    EXPECT_TRUE(has(v, "#    _atom_site_moment_Fourier.axis"));
    EXPECT_TRUE(has(v, "#   1   Fe1    mod  1"));
    EXPECT_TRUE(has(v, "    _atom_site_moment.crystalaxis_x"));
    EXPECT_TRUE(has(v, " Fe1  2.00000  0.00000  0.00000"));
    const std::vector<std::string> amps = loop_rows(v, "    _atom_site_moment_Fourier_param.sin");
    ASSERT_EQ(amps.size(), 3u);
    EXPECT_EQ(amps[0], "   1  0.00000  0.00000");
    EXPECT_EQ(amps[1], "   2  0.00000  0.50000");
    EXPECT_EQ(amps[2], "   3  1.00000  0.00000");

    // A record longer than 132 characters is written whole.
    qp::ssg(1).pg = std::string(70, 'm') + " " + std::string(70, 'n');
    q2c::write_mcif_ssp_template("long.mcif", 1, 1);
    EXPECT_TRUE(has(written("long.mcif"),
                    "_space_group_magn.point_group_name \"" + std::string(70, 'm') + std::string(70, 'n') + "\""));

    EXPECT_EQ(q2c::superspace_mcif_name(1), "abc_ssg1.mcif");
    EXPECT_EQ(q2c::superspace_mcif_name(12), "abc_ssg12.mcif");
    const cif_readers::outcome r = cif_readers::check(dir, {"bare.mcif", "spher.mcif", "long.mcif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
}

// P1 from propagation vectors: the cases of commensurate and incommensurate
// vectors.
TEST_F(SspMcif, P1FromPropagationVectors) {
    struct tk_case {
        std::string file;
        std::vector<std::array<float, 3>> k;
        bool paired;
        int dimension; // 0: no file
        std::string identity, number;
        std::vector<std::string> waves; // rows of the Fourier wave-vector loop
        int moment_rows;                // per magnetic atom
    };
    const std::vector<tk_case> cases = {
        {"one.mcif", {{0.0f, 0.0f, 0.3f}}, false, 1, "   1   x1,x2,x3,x4", "  1.1.1.1 ", {"  1   1"}, 1},
        {"comm.mcif", {{0.5f, 0.0f, 0.0f}}, false, 0, "", "", {}, 0},
        {"zero.mcif", {{0.0f, 0.0f, 0.0f}}, false, 0, "", "", {}, 0},
        {"two.mcif", {{0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.3f}}, false, 1, "   1   x1,x2,x3,x4", "  1.1.1.1 ", {"  2   1"}, 2},
        {"four.mcif", {{0.1f, 0, 0}, {0, 0.2f, 0}, {0, 0, 0.3f}, {0.1f, 0.1f, 0.1f}}, false, 4,
         "   1   x1,x2,x3,x4,x5,x6,x7", "", {"  1   1   0   0   0", "  2   0   1   0   0", "  3   0   0   1   0", "  4   0   0   0   1"}, 4},
        {"fourc.mcif", {{0.1f, 0, 0}, {0.5f, 0, 0}, {0, 0, 0.3f}, {0, 0, 1.0f}}, false, 2, "   1   x1,x2,x3,x4,x5",
         "  1.2.1.1 ", {"  1   1   0", "  3   0   1"}, 4},
        // Paired vectors k, -k: half of an odd count rounded up (2 of 3).
        {"paired.mcif", {{0.0f, 0.0f, 0.3f}, {0.0f, 0.2f, 0.0f}, {0.0f, 0.0f, -0.3f}}, true, 2, "   1   x1,x2,x3,x4,x5",
         "  1.2.1.1 ", {"  1   1   0", "  2   0   1"}, 2},
    };
    std::vector<std::string> files;
    for (const tk_case& c : cases) {
        SCOPED_TRACE(c.file);
        phase({5.1f, 6.2f, 7.3f, 90.0f, 90.0f, 90.0f}, 3, 1, {fe, ox}, c.k, 0);
        qp::sup_spc(1) = false;
        if (c.paired) qp::genk(1) = "Y";
        q2c::write_mcif_ssp_tkp1(c.file, 1, 1);
        if (c.dimension == 0) {
            EXPECT_FALSE(std::filesystem::exists(dir / c.file));
            continue;
        }
        files.push_back(c.file);
        const std::vector<std::string> v = written(c.file);
        check_loops(v, c.file);
        int blocks = 0;
        for (const std::string& l : v) blocks += l.rfind("data_", 0) == 0 ? 1 : 0;
        EXPECT_EQ(blocks, 1);
        EXPECT_TRUE(has(v, "_parent_space_group.IT_number          1"));
        EXPECT_TRUE(has(v, "_cell_modulation_dimension " + ktr::format("(i4)", c.dimension)));
        EXPECT_EQ(loop_rows(v, "    _space_group_symop_magn_ssg_operation.algebraic"), std::vector<std::string>{c.identity});
        EXPECT_EQ(loop_rows(v, "    _space_group_symop_magn_ssg_centering.algebraic"), std::vector<std::string>{c.identity});
        if (!c.number.empty()) EXPECT_TRUE(has(v, "_space_group_magn.ssg_number       \"" + c.number + "\""));
        else EXPECT_EQ(v[0].find("_space_group_magn.ssg_number"), std::string::npos);
        EXPECT_EQ(loop_rows(v, "    _atom_site_Fourier_wave_vector.q" + std::to_string(c.dimension) + "_coeff"), c.waves);
        const std::vector<std::string> m = loop_rows(v, "    _atom_site_moment.crystalaxis_z");
        EXPECT_EQ(static_cast<int>(m.size()), c.moment_rows);
        // Three Fourier terms per modulation vector, numbered as in the wave-vector loop.
        const std::vector<std::string> t = loop_rows(v, "    _atom_site_moment_Fourier.wave_vector_seq_id");
        EXPECT_EQ(t.size(), 3u * c.waves.size());
        if (!t.empty()) { EXPECT_EQ(t[0].substr(t[0].size() - 3), c.waves[0].substr(0, 3)); }
        EXPECT_TRUE(has(v, " Fe1 Fe  0.10000  0.20000  0.30000  0.00507  1.00000 Uiso"));
    }
    // The commensurate moment and the zero row of the modulation vector.
    const std::vector<std::string> two = written("two.mcif");
    EXPECT_EQ(loop_rows(two, "    _atom_site_moment.crystalaxis_z"),
              (std::vector<std::string>{" Fe1  0.50000  0.00000  0.00000", " Fe1   0.0    0.0    0.0"}));
    // Spherical components: those loops as comments, then along the cell axes.
    ssp_atom s = fe;
    s.m[0] = 2.0f, s.m[1] = 0.0f, s.m[2] = 90.0f;
    phase({5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f}, 3, -1, {s}, {{0.0f, 0.0f, 0.3f}}, 0);
    qp::sup_spc(1) = false;
    q2c::write_mcif_ssp_tkp1("sph.mcif", 1, 1);
    files.push_back("sph.mcif");
    const std::vector<std::string> v = written("sph.mcif");
    check_loops(v, "sph.mcif");
    EXPECT_TRUE(has(v, "#    _atom_site_moment.spherical_modulus"));
    EXPECT_TRUE(has(v, " Fe1  2.00000  0.00000  0.00000"));
    EXPECT_EQ(loop_rows(v, "    _atom_site_moment_Fourier_param.sin").size(), 3u);
    const cif_readers::outcome r = cif_readers::check(dir, files);
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
}
