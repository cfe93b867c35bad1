// The magnetic CIF of a phase with a magnetic space group: phases in three
// groups of the database (a primed twofold screw with a primed centre, an
// anti-translation group, a centred group with primed operators), their
// atoms on general positions with general moments, written and read back by
// the independent readers (gemmi, PyCifRW, cctbx) and by spglib, whose
// magnetic group of the sites expanded by the written operators is the BNS
// number the file names; the records by hand (the cell of a refined
// parameter, the operators and centrings with their time reversal, U iso
// from B and the overall B, U equivalent of betas, occupancies in the
// magnetic group rounded to 1, the type symbols, the moments of the atom
// parameters or of the moment tables); the faults mended: a named data
// block, no loop without rows for a phase without atoms or moments, "?" for
// a value the run has not (a description code outside 0 to 5, a moment
// beyond the moment tables), a negative s.u. written as the value alone, the
// names of phases 10 to 16, a file that cannot be created named in the
// stop.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "io_formats/KRSL_IO_Formats.h"
#include "cif/QM_CIF_Mcif.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_Util.h"
#include "cif_readers.h"
#include "refinement/structure_factor_support.h"
#include "refinement/mcif_spglib_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;
namespace q2c = quelmark_to_cif;

struct mcif_atom {
    std::string label, type;
    int n_t;
    float x, y, z, b, occ;
    float m[3];
};

class McifTemplate : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qi::filenam = "abc";
        quelmark_util::dat_tim = "    Date: 28/12/2026  Time: 10:11:12.131";
        for (int k = 0; k <= qp::maxparam; ++k) qp::valx(k) = qp::svalx(k) = 0.0f;
    }
    // Phase p in the magnetic group of the BNS symbol, in the cell; atoms
    // after those of the phases before p.
    void phase(int p, const std::string& bns, std::vector<float> cell, int laue, const std::vector<mcif_atom>& atoms) {
        {
            const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
            krsl_io_formats::set_magnetic_space_group(bns, "", qp::mspg(p));
        }
        ASSERT_FALSE(krsl_io_formats::err_form) << krsl_io_formats::err_form_mess.trimmed();
        krsl_crystal_metrics::set_crystal_cell({cell[0], cell[1], cell[2]}, {cell[3], cell[4], cell[5]}, qp::cellp(p));
        for (int i = 1; i <= 6; ++i) {
            qp::savec(p, i, 1) = cell[static_cast<std::size_t>(i - 1)];
            qp::par(p, 5 + i, 1) = cell[static_cast<std::size_t>(i - 1)];
            qp::lpar(p, 5 + i, 1) = 0;
        }
        qp::par(p, 2, 1) = 0.0f;
        qp::lpar(p, 2, 1) = 0;
        qp::numspg(p) = laue;
        qp::jbt(p) = 10;
        qp::gshubnikov(p) = true;
        qp::ianis(p) = 0;
        qp::ocf(p) = 1.0f;
        qp::f_pat(p) = 1;
        qp::natom(p) = static_cast<int>(atoms.size());
        if (qp::nphase < p) qp::nphase = p;
        const int off = atom_offset(p);
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            const int g = off + static_cast<int>(i) + 1;
            for (int s = 1; s <= qp::NAT_P; ++s) {
                qp::xl(g, s) = 0.0f;
                qp::lp(g, s) = 0;
            }
            const mcif_atom& a = atoms[i];
            qp::atext(g) = a.label;
            qp::ntyp(g) = a.type;
            qp::n_t(g) = a.n_t;
            qp::xl(g, 1) = a.x;
            qp::xl(g, 2) = a.y;
            qp::xl(g, 3) = a.z;
            qp::xl(g, 4) = a.b;
            qp::xl(g, 5) = a.occ;
            for (int c = 0; c < 3; ++c) qp::xl(g, 6 + c) = a.m[c];
            qp::multipl(g) = qp::mspg(p).multiplicity;
        }
    }
    std::vector<std::string> written(const std::string& name) { return file_lines(name); }
    static bool has(const std::vector<std::string>& v, const std::string& l) {
        for (const std::string& s : v)
            if (s == l) return true;
        return false;
    }
};

// Groups of the three kinds, general positions and moments: spglib finds the
// group the file names from what the file holds, and the three CIF readers
// read it.
TEST_F(McifTemplate, SpglibFindsTheWrittenGroupAndTheReadersReadTheFile) {
    struct group_case {
        std::string symbol, bns;
        std::vector<float> cell;
        int laue;
    };
    const std::vector<group_case> cases = {
        {"P2_1'/c'", "14.79", {5.1f, 6.2f, 7.3f, 90.0f, 103.0f, 90.0f}, 2},
        {"P_a2_1/c", "14.80", {5.1f, 6.2f, 7.3f, 90.0f, 103.0f, 90.0f}, 2},
        {"C2'/c'", "15.89", {8.1f, 6.2f, 7.3f, 90.0f, 101.0f, 90.0f}, 2},
        {"Pn'm'a", "62.446", {5.4f, 7.6f, 5.5f, 90.0f, 90.0f, 90.0f}, 3},
    };
    std::vector<std::string> files;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].bns);
        phase(1, cases[k].symbol, cases[k].cell, cases[k].laue,
              {{"Fe1", "MFE3", 1, 0.137f, 0.271f, 0.413f, 0.4f, 1.0f, {1.1f, 0.7f, -0.4f}},
               {"O1", "O", 0, 0.311f, 0.093f, 0.187f, 0.6f, 1.0f, {0, 0, 0}}});
        const std::string file = "g" + std::to_string(k) + ".mcif";
        q2c::write_mcif_template(file, 1, 1);
        files.push_back(file);
        const std::vector<std::string> v = written(file);
        EXPECT_TRUE(has(v, "_space_group_magn.number_BNS " + cases[k].bns));
    }
    const mcif_spglib::outcome s = mcif_spglib::check(dir, files);
    ASSERT_TRUE(s.passed) << s.text();
    for (const auto& f : s.files) EXPECT_EQ(f.bns, f.written_bns) << f.file;
    const cif_readers::outcome r = cif_readers::check(dir, files);
    ASSERT_TRUE(r.passed) << r.text();
    if (!s.skip_reason.empty()) GTEST_SKIP() << s.skip_reason;
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
}

// The records by hand for P2_1'/c': cell with a refined a, the operators,
// the atoms with U iso of B plus the overall B, U equivalent, occupancy, the
// type symbols, the moments of the atom parameters.
TEST_F(McifTemplate, RecordsByHand) {
    phase(1, "P2_1'/c'", {5.1f, 6.2f, 7.3f, 90.0f, 103.0f, 90.0f}, 2,
          {{"Fe1", "MFE3", 1, 0.137f, -0.271f, 0.413f, 0.4f, 1.0f, {1.1f, 0.7f, -0.4f}},
           {"O1", "O", 2, 0.311f, 0.093f, 0.187f, 0.6f, 1.0004f, {0, 0, 0}}});
    qp::lpar(1, 6, 1) = 3;
    qp::apar(1, 6, 1) = 1.0f; // (the multiplier of its split code)
    qp::valx(3) = 5.1234f;
    qp::svalx(3) = 0.0004f;
    qp::par(1, 2, 1) = 0.2f;
    qp::lp(1, 4) = 4;
    qp::svalx(4) = 0.03f;
    qp::lp(1, 6) = 5;
    qp::svalx(5) = 0.02f;
    qp::ianis(1) = 1;
    // O1: U11 = 0.01, U22 = 0.02, U33 = 0.03, U13 = 0.012 as betas,
    // beta_ij = 2 pi^2 a*_i a*_j U_ij (the cross terms once).
    const auto& c = qp::cellp(1);
    const float uij[3][3] = {{0.01f, 0.0f, 0.012f}, {0.0f, 0.02f, 0.0f}, {0.012f, 0.0f, 0.03f}};
    const int slot[3][3] = {{13, 16, 17}, {16, 14, 18}, {17, 18, 15}};
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j)
            qp::xl(2, slot[i][j]) = 19.739208f * c.rcell_par(i + 1) * c.rcell_par(j + 1) * uij[i][j];
    // U equivalent (Fischer and Tillmanns, Acta Cryst. C44 (1988) 775):
    // (1/3) sum_ij U_ij a*_i a*_j (a_i . a_j), not the trace over 3.
    double ueq = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            ueq += uij[i][j] * c.rcell_par(i + 1) * c.rcell_par(j + 1) * c.GD(i + 1, j + 1);
    ueq /= 3.0;
    ASSERT_GT(std::fabs(ueq - 0.02), 1.5e-4); // the trace over 3 is 0.02
    q2c::write_mcif_template("abc1.mcif", 1, 1);
    const std::vector<std::string> v = written("abc1.mcif");
    ASSERT_GT(v.size(), 60u);
    EXPECT_EQ(v[11], " data_global");
    EXPECT_EQ(v[14], "data_abc1");
    EXPECT_EQ(v[15], "_audit_creation_date  28/12/2026  ");
    EXPECT_TRUE(has(v, "_cell_length_a     5.1234(4)"));
    EXPECT_TRUE(has(v, "_cell_angle_beta   103.000"));
    EXPECT_TRUE(has(v, "_space_group_magn.name_BNS   P2_1'/c'"));
    EXPECT_TRUE(has(v, "_parent_space_group.name_H-M  \"P2_1/c\""));
    EXPECT_TRUE(has(v, "_parent_space_group.IT_number   14"));
    // 2_1 and c primed, the centre not.
    EXPECT_TRUE(has(v, "   1  x,y,z,+1"));
    EXPECT_TRUE(has(v, "   2  -x,y+1/2,-z+1/2,-1"));
    EXPECT_TRUE(has(v, "   3  -x,-y,-z,+1"));
    // No centring part: one empty record before the atom loop.
    std::size_t at = 0;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] == "    _atom_site_label") at = i;
    ASSERT_GT(at, 3u);
    EXPECT_EQ(v[at - 1], "loop_");
    EXPECT_EQ(v[at - 2], "");
    EXPECT_EQ(v[at - 3], "   4  x,-y+1/2,z+1/2,-1");
    // (0.2 + 0.4) / (8 pi^2) = 0.007599; s.u. 0.03 / (8 pi^2) = 0.00038.
    EXPECT_EQ(v[at + 8], " Fe1 Fe  0.13700 -0.27100  0.41300  0.0076(4)  1.00000 Uiso");
    // 1.0004 rounds to 1.
    // O1 carries the overall B 0.2 of the phase, as the calculation applies
    // it, U_ov = 0.2 / (8 pi^2) times G*_ij / (a*_i a*_j): on the diagonal
    // and, for U13, times cos beta* = -cos beta (before, its U_ij and Ueq
    // lacked it, while the Uiso of Fe1 had it).
    const double uov = 0.2 / 78.95683520871486, cbs = -std::cos(103.0 * 3.14159265358979 / 180.0);
    EXPECT_EQ(v[at + 9], " O1 O  0.31100  0.09300  0.18700 " + q2c::cif_number(static_cast<float>(ueq + uov), 0.0f) +
                             "  1.00000 Uani");
    std::string aniso = " O1";
    for (const double u : {0.01 + uov, 0.02 + uov, 0.03 + uov, 0.0, 0.012 + uov * cbs, 0.0})
        aniso += " " + q2c::cif_number(static_cast<float>(u), 0.0f);
    EXPECT_TRUE(has(v, aniso + "  O     ")) << aniso;
    EXPECT_TRUE(has(v, " Fe1  1.10(2)  0.70000 -0.40000"));
    EXPECT_EQ(v.back(), "");
    // A deviation of beta13 alone: Ueq's is that of its U13 through the
    // linear form, (2/3) a c cos(beta) s(beta13) / (2 pi^2) (Fischer &
    // Tillmanns); before, the mean of the deviations of U11 U22 U33, 0, and
    // Ueq was written without one.
    qp::lp(2, 17) = 6;
    qp::a(2, 17) = 1.0f; // the multiplier of the split code
    qp::svalx(6) = 0.1f * qp::xl(2, 17);
    const double sueq = std::fabs(2.0 / 3.0 * 5.1 * 7.3 * std::cos(103.0 * 3.14159265358979 / 180.0) * 0.1 *
                                  static_cast<double>(qp::xl(2, 17)) / 19.739208802178716);
    ASSERT_GT(sueq, 1.0e-5);
    q2c::write_mcif_template("abc1.mcif", 1, 1);
    const std::vector<std::string> w = written("abc1.mcif");
    EXPECT_TRUE(has(w, " O1 O  0.31100  0.09300  0.18700 " +
                           q2c::cif_number(static_cast<float>(ueq + uov), static_cast<float>(sueq)) + "  1.00000 Uani"))
        << q2c::cif_number(static_cast<float>(ueq + uov), static_cast<float>(sueq));
    qp::lp(2, 17) = 0;
    qp::a(2, 17) = 0.0f;
}

// The anisotropic loop names a site by the species of its site row (the
// aniso type symbol is a child of the atom type): an anisotropic magnetic
// atom (N_t 3) of form factor MFE3 as Fe, an ion O-2 as O2-.
TEST_F(McifTemplate, AnisotropicLoopNamesTheSpeciesOfTheSiteRow) {
    phase(1, "P2_1'/c'", {5.1f, 6.2f, 7.3f, 90.0f, 103.0f, 90.0f}, 2,
          {{"Fe1", "MFE3", 3, 0.137f, -0.271f, 0.413f, 0.4f, 1.0f, {1.1f, 0.7f, -0.4f}},
           {"O1", "O-2", 2, 0.311f, 0.093f, 0.187f, 0.6f, 1.0f, {0, 0, 0}}});
    qp::ianis(1) = 1;
    for (int a = 1; a <= 2; ++a)
        for (int k = 13; k <= 15; ++k) qp::xl(a, k) = 0.002f;
    q2c::write_mcif_template("abc1.mcif", 1, 1);
    std::map<std::string, std::vector<std::string>> last_words;
    int rows = 0;
    for (const std::string& l : written("abc1.mcif")) {
        const std::vector<std::string> w = krsl_test::words(l);
        // The anisotropic rows: the label, six U and the species (a site row
        // ends with its kind Uiso or Uani).
        if (w.size() == 8 && (w[0] == "Fe1" || w[0] == "O1") && w[7] != "Uani" && w[7] != "Uiso") {
            ++rows;
            last_words[w[0]].push_back(w.back());
        }
    }
    ASSERT_EQ(rows, 2) << "one anisotropic row a site";
    EXPECT_EQ(last_words["Fe1"], std::vector<std::string>{"Fe"});
    EXPECT_EQ(last_words["O1"], std::vector<std::string>{"O2-"});
}

// A group in a changed setting holds "-> det: ..." after its
// transformations: the (P,p) items carry the transformation alone.
TEST_F(McifTemplate, TransformationsOfAChangedSettingAreWrittenAsPpAbc) {
    phase(1, "P2_1'/c'", {7.3f, 6.2f, 5.1f, 90.0f, 103.0f, 90.0f}, 2,
          {{"Fe1", "MFE3", 1, 0.137f, 0.271f, 0.413f, 0.4f, 1.0f, {1.1f, 0.7f, -0.4f}}});
    krsl_crystallographic_symmetry::magnetic_space_group_type changed;
    krsl_crystallographic_symmetry::setting_change_maggroup("c,b,-a;0,0,0", qp::mspg(1), changed);
    ASSERT_FALSE(krsl_crystallographic_symmetry::err_symm) << krsl_crystallographic_symmetry::err_symm_mess.trimmed();
    ASSERT_NE(changed.to_standard.trimmed().find("-> det"), std::string::npos);
    changed.from_parent = "a,b,c;0,0,0 -> det:   1.0000";
    qp::mspg(1) = changed;
    q2c::write_mcif_template("setting.mcif", 1, 1);
    const std::vector<std::string> v = written("setting.mcif");
    const std::string to_standard = krsl_crystallographic_symmetry::pp_abc_text(changed.to_standard.view());
    EXPECT_EQ(to_standard.find("->"), std::string::npos) << to_standard;
    EXPECT_TRUE(has(v, "_magnetic_space_group.transform_BNS_Pp_abc  '" + to_standard + "'"));
    EXPECT_TRUE(has(v, "_parent_space_group.child_transform_Pp_abc  'a,b,c;0,0,0'"));
    for (const std::string& l : v) EXPECT_EQ(l.find("-> det"), std::string::npos) << l;
    const cif_readers::outcome r = cif_readers::check(dir, {"setting.mcif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
}

// The faults mended: no loop without rows (a phase without atoms, a phase
// without magnetic atoms), "?" for a U of a description code outside 0 to
// 5 and for a moment beyond the moment tables of a phase not of kind 10, a
// negative s.u. written as the value alone; the readers read every file.
TEST_F(McifTemplate, NoEmptyLoopAndUnknownValues) {
    phase(1, "P2_1'/c'", {5.1f, 6.2f, 7.3f, 90.0f, 103.0f, 90.0f}, 2, {});
    q2c::write_mcif_template("empty.mcif", 1, 1);
    phase(1, "P2_1'/c'", {5.1f, 6.2f, 7.3f, 90.0f, 103.0f, 90.0f}, 2,
          {{"O1", "O", 0, 0.311f, 0.093f, 0.187f, 0.6f, 1.0f, {0, 0, 0}}});
    qp::ianis(1) = 1; // asked for, but no atom is anisotropic
    q2c::write_mcif_template("nomag.mcif", 1, 1);
    phase(1, "P2_1'/c'", {5.1f, 6.2f, 7.3f, 90.0f, 103.0f, 90.0f}, 2,
          {{"Fe1", "MFE3", 1, 0.137f, 0.271f, 0.413f, 0.4f, 1.0f, {1.1f, 0.7f, -0.4f}},
           {"Fe2", "MFE3", 1, 0.337f, 0.171f, 0.113f, 0.4f, 1.0f, {1.1f, 0.7f, -0.4f}},
           {"O1", "O", 7, 0.311f, 0.093f, 0.187f, 0.6f, 1.0f, {0, 0, 0}}});
    qp::jbt(1) = 1;
    for (auto* t : {&qp::mom_ph, &qp::smom_ph, &qp::mom_spher, &qp::smom_spher}) t->deallocate();
    qp::size_moment_tables(1); // room for one magnetic atom in the tables
    for (int c = 1; c <= 3; ++c) {
        qp::mom_ph(c, 1, 1) = 0.5f * static_cast<float>(c);
        qp::smom_ph(c, 1, 1) = 0.0f;
        qp::mom_spher(c, 1, 1) = 1.0f;
        qp::smom_spher(c, 1, 1) = 0.0f;
    }
    ASSERT_EQ(qp::mom_ph.ubound(2), 1);
    {
        qp::lp(3, 1) = 7;
        qp::svalx(7) = -0.01f;
        q2c::write_mcif_template("unknown.mcif", 1, 1);
        const std::vector<std::string> v = written("unknown.mcif");
        EXPECT_TRUE(has(v, " O1 O  0.31100  0.09300  0.18700 ?  1.00000 ."));
        EXPECT_TRUE(has(v, " Fe1  0.50000  1.00000  1.50000"));
        EXPECT_TRUE(has(v, " Fe2 ? ? ?"));
    }
    const std::vector<std::string> e = written("empty.mcif"), n = written("nomag.mcif");
    for (const auto* f : {&e, &n}) {
        for (std::size_t i = 0; i + 1 < f->size(); ++i)
            if ((*f)[i] == "loop_") { EXPECT_NE((*f)[i + 1].find("_"), std::string::npos); }
        EXPECT_FALSE(has(*f, "    _atom_site_moment.label"));
        EXPECT_FALSE(has(*f, "    _atom_site_aniso_label "));
    }
    EXPECT_FALSE(has(e, "    _atom_site_label"));
    EXPECT_TRUE(has(n, "    _atom_site_label"));
    const cif_readers::outcome r = cif_readers::check(dir, {"empty.mcif", "nomag.mcif", "unknown.mcif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
}

// Phases 10 to 16 have names of their own; the atoms of a phase come after
// those of the phases before it.
TEST_F(McifTemplate, PhaseNumbersFromTenAndAtomOffsets) {
    EXPECT_EQ(q2c::phase_number_text(7), "7");
    EXPECT_EQ(q2c::phase_number_text(12), "12");
    EXPECT_EQ(q2c::cif_block_name("run/ab 12.mcif"), "ab_12");
    phase(1, "P2_1'/c'", {5.1f, 6.2f, 7.3f, 90.0f, 103.0f, 90.0f}, 2,
          {{"Co1", "MCO2", 1, 0.1f, 0.2f, 0.3f, 0.4f, 1.0f, {1.0f, 0.0f, 0.0f}}});
    phase(12, "P2_1'/c'", {5.1f, 6.2f, 7.3f, 90.0f, 103.0f, 90.0f}, 2,
          {{"Mn1", "MMN3", 1, 0.4f, 0.2f, 0.3f, 0.4f, 1.0f, {0.0f, 2.0f, 0.0f}}});
    for (int p = 2; p <= 11; ++p) qp::natom(p) = 0;
    q2c::write_mcif_template("abc12.mcif", 12, 1);
    const std::vector<std::string> v = written("abc12.mcif");
    EXPECT_TRUE(has(v, "data_abc12"));
    EXPECT_TRUE(has(v, " Mn1 Mn  0.40000  0.20000  0.30000  0.00507  1.00000 Uiso"));
    EXPECT_TRUE(has(v, " Mn1  0.00000  2.00000  0.00000"));
    EXPECT_FALSE(has(v, " Co1  1.00000  0.00000  0.00000"));
}

// A file that cannot be created stops the run, naming the file.
TEST_F(McifTemplate, FileThatCannotBeCreatedStopsNamingIt) {
    phase(1, "P2_1'/c'", {5.1f, 6.2f, 7.3f, 90.0f, 103.0f, 90.0f}, 2, {});
    catch_messages();
    EXPECT_EXIT(q2c::write_mcif_template("no_such_folder/abc1.mcif", 1, 1), ::testing::ExitedWithCode(1), "");
    const std::vector<std::string> m = messages();
    ASSERT_FALSE(m.empty());
    EXPECT_NE(m.back().find("The magnetic CIF file no_such_folder/abc1.mcif cannot be written"), std::string::npos) << m.back();
}

} // namespace
