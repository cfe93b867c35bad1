// The inputs of other structure programs written from the refined model:
// the SHELX instruction file over a table of phases (LATT, the operators,
// UNIT = the atoms per cell rounded, labels of 4 characters, each atom's own
// occupancy, U = B / 8 pi^2 and the U order 11 22 33 23 13 12 of SHELX,
// HKLF last), every file read back by cctbx's SHELX reader
// (tools/check_cif_readers.py, skipped where cctbx is absent); golden files
// of the structure-drawing file in both layouts, the Fourier-program
// template, and the charge-flipping and density-analysis inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cif_readers.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "export/QM_Util_Out_Programs.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "refinement/structure_factor_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;
namespace uo = qm_util_out;

constexpr double two_pi2 = 2.0 * 3.14159265358979 * 3.14159265358979;

// One atom of a case: chemical occupancy and the multiplicity of its site,
// B, or the six U in the SHELX order 11 22 33 23 13 12.
struct case_atom {
    const char* label;
    const char* species;
    float x, y, z;
    int site; // multiplicity of the site in the cell
    float occ;
    float b;
    std::vector<float> u; // empty: isotropic
};
struct shelx_case {
    const char* symbol;
    float cell[6];
    int latt;
    std::vector<case_atom> atoms;
    std::vector<std::string> sfac;   // the species entries
    std::vector<int> unit;           // the atoms per cell
    std::vector<std::string> labels; // the labels written
    int symm;                        // SYMM cards
    const char* cctbx_group;         // the group cctbx builds
};

class StructureInputs : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qi::filenam = "abc";
        qi::multipatt = false;
        qi::multi_pattern = false;
        qp::title = "COMM Test phase";
        qp::lamda(1, 1) = 1.5406f;
        qi::cry_pat(1) = false;
        qp::icryg = 0;
        qp::jview(1) = 0;
        qp::itypdata(1, 1) = 0;
    }
    // Phase 1 from the case: group, cell, atoms with stored occupancies
    // (chemical occupancy times site over general multiplicity) and betas.
    void build(const shelx_case& c) {
        sf_phase p;
        p.name = "test";
        p.symbol = c.symbol;
        for (const case_atom& a : c.atoms) {
            bool known = false;
            for (const auto& s : p.species) known = known || s.name == a.species;
            if (!known) p.species.push_back(sf_species{a.species});
        }
        for (const case_atom& a : c.atoms) p.atoms.push_back(sf_atom{a.label, a.species, a.x, a.y, a.z, a.b, 0.0f});
        build_phase(p, false);
        krsl_crystal_metrics::set_crystal_cell({c.cell[0], c.cell[1], c.cell[2]}, {c.cell[3], c.cell[4], c.cell[5]},
                                               qp::cellp(1));
        for (int k = 1; k <= 6; ++k) qp::savec(1, k, 1) = c.cell[k - 1];
        // As the control-file reader keeps them: the reduced set of a group
        // centric at the origin, else with the inversion partners too.
        qp::icet(1) = qp::spgr(1).centred == 2 ? 2 : 1;
        qp::mltg(1) = qp::spgr(1).centred == 0 ? 2 * qp::spgr(1).numops : qp::spgr(1).numops;
        const float m = static_cast<float>(qp::spgr(1).multiplicity);
        const auto& rc = qp::cellp(1).rcell_par;
        for (std::size_t i = 0; i < c.atoms.size(); ++i) {
            const case_atom& a = c.atoms[i];
            const int g = static_cast<int>(i) + 1;
            qp::xl(g, 5) = a.occ * static_cast<float>(a.site) / m;
            if (a.u.empty()) continue;
            // beta_ij = 2 pi^2 a*_i a*_j U_ij; stored 11 22 33 12 13 23.
            const float u[6] = {a.u[0], a.u[1], a.u[2], a.u[5], a.u[4], a.u[3]};
            const int ii[6] = {1, 2, 3, 1, 1, 2}, jj[6] = {1, 2, 3, 2, 3, 3};
            for (int k = 0; k < 6; ++k)
                qp::xl(g, 13 + k) = static_cast<float>(two_pi2 * rc(ii[k]) * rc(jj[k]) * u[k]);
            qp::n_t(g) = 2;
        }
    }
};

std::vector<std::string> words_of(const std::string& l) { return krsl_test::words(l); }

const std::vector<shelx_case>& shelx_cases() {
    static const std::vector<shelx_case> cases = {
        {"P -1", {5.1f, 6.2f, 7.3f, 80.0f, 85.0f, 95.0f}, 1,
         {{"Fe1", "FE", 0.1f, 0.2f, 0.3f, 2, 1.0f, 0.0f, {0.011f, 0.012f, 0.013f, 0.001f, 0.002f, 0.003f}},
          {"O1", "O", 0.0f, 0.0f, 0.0f, 1, 1.0f, 0.7896f, {}},
          {"O2", "O", 0.5f, 0.5f, 0.0f, 1, 1.0f, 1.5791f, {}}},
         {"Fe", "O"}, {2, 2}, {"Fe1", "O1", "O2"}, 0, "P-1"},
        {"P 1", {4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f}, -1,
         {{"C1", "C", 0.1f, 0.2f, 0.3f, 1, 1.0f, 1.0f, {}},
          {"N1", "N", 0.4f, 0.5f, 0.6f, 1, 1.0f, 0.0f, {0.02f, 0.03f, 0.04f, -0.004f, 0.005f, -0.006f}}},
         {"C", "N"}, {1, 1}, {"C1", "N1"}, 0, "P1"},
        // A half-occupied first atom keeps its own occupancy, and so do the others.
        {"C 1 2/c 1", {10.0f, 8.0f, 7.0f, 90.0f, 100.0f, 90.0f}, 7,
         {{"Si1", "SI", 0.1f, 0.2f, 0.3f, 8, 0.5f, 0.5f, {}},
          {"O1", "O", 0.0f, 0.3f, 0.25f, 4, 1.0f, 0.6f, {}},
          {"Oxygen2", "O", 0.2f, 0.1f, 0.4f, 8, 0.75f, 0.7f, {}}},
         {"Si", "O"}, {4, 10}, {"Si1", "O1", "Oxyg"}, 1, "C12/c1"},
        // Labels that share their first 4 characters become unique.
        {"C 1 c 1", {6.0f, 7.0f, 8.0f, 90.0f, 95.0f, 90.0f}, -7,
         {{"Ga1", "GA", 0.1f, 0.2f, 0.3f, 4, 1.0f, 0.5f, {}},
          {"Sulfur1", "S", 0.3f, 0.2f, 0.1f, 4, 1.0f, 0.5f, {}},
          {"Sulfur2", "S", 0.6f, 0.7f, 0.8f, 4, 1.0f, 0.5f, {}}},
         {"Ga", "S"}, {4, 8}, {"Ga1", "Sulf", "Sul1"}, 1, "C1c1"},
        {"F m -3 m", {5.64f, 5.64f, 5.64f, 90.0f, 90.0f, 90.0f}, 4,
         {{"Na", "NA", 0.0f, 0.0f, 0.0f, 4, 1.0f, 1.2f, {}},
          {"Cl", "CL", 0.5f, 0.5f, 0.5f, 4, 1.0f, 0.0f, {0.015f, 0.015f, 0.015f, 0.0f, 0.0f, 0.0f}}},
         {"Na", "Cl"}, {4, 4}, {"Na", "Cl"}, 23, "Fm-3m"},
        // 36 x 0.33333 is 11.9999: the count is 12.
        {"R -3 c", {4.7589f, 4.7589f, 12.991f, 90.0f, 90.0f, 120.0f}, 3,
         {{"Al", "AL+3", 0.0f, 0.0f, 0.35216f, 12, 1.0f, 0.25f, {}},
          {"O", "O-2", 0.30624f, 0.0f, 0.25f, 18, 1.0f, 0.3f, {}}},
         {"Al", "O"}, {12, 18}, {"Al", "O"}, 5, "R-3c:H"},
        {"P 63/m m c", {2.665f, 2.665f, 4.947f, 90.0f, 90.0f, 120.0f}, 1,
         {{"Zn1", "ZN", 1.0f / 3.0f, 2.0f / 3.0f, 0.25f, 2, 1.0f, 0.0f, {0.01f, 0.01f, 0.02f, 0.0f, 0.0f, 0.005f}},
          {"Mg1", "MG", 0.0f, 0.0f, 0.0f, 2, 1.0f, 0.9f, {}}},
         {"Zn", "Mg"}, {2, 2}, {"Zn1", "Mg1"}, 11, "P63/mmc"},
        // A magnetic form factor as the species: SFAC names its element.
        {"P 1", {4.0f, 4.5f, 5.0f, 90.0f, 90.0f, 90.0f}, -1,
         {{"Fe1", "MFE3", 0.0f, 0.0f, 0.0f, 1, 1.0f, 0.4f, {}}, {"Ho1", "JHO3", 0.5f, 0.5f, 0.5f, 1, 1.0f, 0.4f, {}}},
         {"Fe", "Ho"}, {1, 1}, {"Fe1", "Ho1"}, 0, "P1"},
        // The centre of symmetry off the origin: SHELX is given the group as
        // acentric with the inversion partners among its operators.
        {"P n n n:1", {5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f}, -1,
         {{"Cu1", "CU", 0.1f, 0.2f, 0.3f, 8, 1.0f, 0.4f, {}}},
         {"Cu"}, {8}, {"Cu1"}, 7, "Pnnn:1"},
    };
    return cases;
}

// The .ins file of each phase of the table: cards, counts, labels,
// occupancies and U, HKLF last; then cctbx's SHELX reader builds the group,
// the cell and the sites with their chemical occupancies.
TEST_F(StructureInputs, ShelxFileOfATableOfPhases) {
    std::vector<std::string> files;
    std::map<std::string, const shelx_case*> by_file;
    std::map<const shelx_case*, int> general; // the general multiplicity of each group
    int n = 0;
    for (const shelx_case& c : shelx_cases()) {
        SCOPED_TRACE(c.symbol);
        build(c);
        uo::shelxf(1);
        const std::string file = "case" + std::to_string(++n) + ".ins";
        std::filesystem::rename(path("abc.ins"), path(file));
        files.push_back(file);
        by_file[file] = &c;
        general[&c] = qp::spgr(1).multiplicity;
        const std::vector<std::string> l = file_lines(file);
        ASSERT_GE(l.size(), 14u);
        EXPECT_EQ(l[0], "TITL  Test phase");
        EXPECT_EQ(l[1], ktr::format("(a,f8.4,6f10.4)", "CELL ", 1.5406f, c.cell[0], c.cell[1], c.cell[2], c.cell[3],
                                    c.cell[4], c.cell[5]));
        EXPECT_EQ(l[3], ktr::format("(a,i3)", "LATT ", c.latt));
        int symm = 0;
        std::size_t k = 4;
        for (; k < l.size() && l[k].rfind("SYMM ", 0) == 0; ++k) ++symm;
        EXPECT_EQ(symm, c.symm);
        std::string sfac = "SFAC";
        for (const std::string& s : c.sfac) sfac += "  " + s;
        EXPECT_EQ(l[k++], sfac);
        std::string unit = "UNIT ";
        for (int u : c.unit) unit += ktr::format("(i4)", u);
        EXPECT_EQ(l[k++], unit);
        // The fixed cards, then the atoms, then HKLF and END.
        EXPECT_EQ(l[k], "OMIT  ");
        k += 6;
        EXPECT_EQ(l[k - 1], "FVAR  1.0");
        for (std::size_t i = 0; i < c.atoms.size(); ++i) {
            const case_atom& a = c.atoms[i];
            SCOPED_TRACE(a.label);
            ASSERT_LT(k, l.size());
            const std::vector<std::string> w = words_of(l[k++]);
            ASSERT_GE(w.size(), 7u) << l[k - 1];
            EXPECT_EQ(w[0], c.labels[i]);
            int species = 0;
            for (std::size_t s = 0; s < c.sfac.size(); ++s)
                if (uo::element_symbol(a.species) == c.sfac[s]) species = static_cast<int>(s) + 1;
            EXPECT_EQ(std::stoi(w[1]), species);
            EXPECT_NEAR(std::stof(w[2]), a.x, 1e-5f);
            EXPECT_NEAR(std::stof(w[3]), a.y, 1e-5f);
            EXPECT_NEAR(std::stof(w[4]), a.z, 1e-5f);
            const float m = static_cast<float>(qp::spgr(1).multiplicity);
            EXPECT_NEAR(std::stof(w[5]), 10.0f + a.occ * static_cast<float>(a.site) / m, 1e-5f);
            if (a.u.empty()) {
                ASSERT_EQ(w.size(), 7u);
                EXPECT_NEAR(std::stof(w[6]), a.b / (8.0f * 9.8696044f), 1e-5f);
            } else {
                ASSERT_EQ(w.size(), 9u);
                EXPECT_EQ(w[8], "=");
                EXPECT_NEAR(std::stof(w[6]), a.u[0], 2e-5f);
                EXPECT_NEAR(std::stof(w[7]), a.u[1], 2e-5f);
                ASSERT_LT(k, l.size());
                const std::vector<std::string> v = words_of(l[k++]);
                ASSERT_EQ(v.size(), 4u);
                for (int j = 0; j < 4; ++j) EXPECT_NEAR(std::stof(v[static_cast<std::size_t>(j)]), a.u[2 + static_cast<std::size_t>(j)], 2e-5f) << j;
            }
        }
        ASSERT_EQ(l.size(), k + 2);
        EXPECT_EQ(l[k], "HKLF 3");
        EXPECT_EQ(l[k + 1], "END  ");
    }

    const cif_readers::outcome r = cif_readers::check(dir, files, "cctbx");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    // "ok cctbx <file> sites=.. space_group=.. cell=..", then its site lines.
    const shelx_case* c = nullptr;
    std::size_t site = 0;
    int read = 0;
    for (const std::string& line : r.lines) {
        const std::vector<std::string> w = words_of(line);
        if (w.size() >= 6 && w[0] == "ok") {
            c = by_file.at(w[2]);
            site = 0;
            ++read;
            SCOPED_TRACE(c->symbol);
            EXPECT_EQ(w[3], "sites=" + std::to_string(c->atoms.size()));
            EXPECT_EQ(w[4], std::string("space_group=") + c->cctbx_group);
            continue;
        }
        if (w.size() == 7 && w[0] == "site" && c) {
            ASSERT_LT(site, c->atoms.size());
            const case_atom& a = c->atoms[site];
            SCOPED_TRACE(a.label);
            EXPECT_NEAR(std::stof(w[2]), a.x, 1e-4f);
            EXPECT_NEAR(std::stof(w[3]), a.y, 1e-4f);
            EXPECT_NEAR(std::stof(w[4]), a.z, 1e-4f);
            // The chemical occupancy, from five decimals of occupancy x site / M.
            const float m = static_cast<float>(general.at(c));
            EXPECT_NEAR(std::stof(w[5]), a.occ, 1e-4f + 0.6e-5f * m / static_cast<float>(a.site));
            if (a.u.empty()) {
                EXPECT_NEAR(std::stof(w[6]), a.b / 78.9568f, 1e-5f);
            } else {
                // Ueq = 1/3 sum U_ij a*_i a*_j (a_i . a_j) of the U given
                // in the SHELX order 11 22 33 23 13 12.
                const double d2r = 3.14159265358979 / 180.0;
                const double len[3] = {c->cell[0], c->cell[1], c->cell[2]};
                const double ca[3] = {std::cos(c->cell[3] * d2r), std::cos(c->cell[4] * d2r),
                                      std::cos(c->cell[5] * d2r)};
                double g[3][3];
                for (int i = 0; i < 3; ++i) g[i][i] = len[i] * len[i];
                g[0][1] = g[1][0] = len[0] * len[1] * ca[2];
                g[0][2] = g[2][0] = len[0] * len[2] * ca[1];
                g[1][2] = g[2][1] = len[1] * len[2] * ca[0];
                krsl_crystal_metrics::crystal_cell_type cell;
                krsl_crystal_metrics::set_crystal_cell({c->cell[0], c->cell[1], c->cell[2]},
                                                       {c->cell[3], c->cell[4], c->cell[5]}, cell);
                const double rs[3] = {cell.rcell_par(1), cell.rcell_par(2), cell.rcell_par(3)};
                const double uu[3][3] = {{a.u[0], a.u[5], a.u[4]}, {a.u[5], a.u[1], a.u[3]}, {a.u[4], a.u[3], a.u[2]}};
                double ueq = 0.0;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) ueq += uu[i][j] * rs[i] * rs[j] * g[i][j];
                EXPECT_NEAR(std::stof(w[6]), ueq / 3.0, 2e-5) << "Ueq";
            }
            ++site;
        }
    }
    EXPECT_EQ(read, static_cast<int>(files.size())) << r.text();
}

// More species than a card holds: SFAC and UNIT go on in continuation lines,
// with every species of the phase and its count; cctbx reads the file.
TEST_F(StructureInputs, ShelxCardsOfManySpeciesContinue) {
    static const char* elements[] = {"H",  "LI", "BE", "B",  "C",  "N",  "O",  "F",  "NA", "MG",
                                     "AL", "SI", "P",  "S",  "CL", "K",  "CA", "SC", "TI", "V"};
    shelx_case c{"P 1", {10, 10, 10, 90, 90, 90}, -1, {}, {}, {}, {}, 0, "P1"};
    std::vector<std::string> labels;
    for (int i = 0; i < 20; ++i) {
        labels.push_back(std::string("X") + std::to_string(i + 1));
        c.atoms.push_back(case_atom{nullptr, elements[i], 0.05f * static_cast<float>(i), 0.1f, 0.2f, 1, 1.0f, 1.0f, {}});
    }
    for (std::size_t i = 0; i < c.atoms.size(); ++i) c.atoms[i].label = labels[i].c_str();
    build(c);
    uo::shelxf(1);
    const std::vector<std::string> l = file_lines("abc.ins");
    std::string sfac, unit;
    bool in_sfac = false, in_unit = false;
    for (const std::string& x : l) {
        EXPECT_LE(x.size(), 80u) << x;
        if (x.rfind("SFAC", 0) == 0) in_sfac = true;
        if (x.rfind("UNIT", 0) == 0) in_unit = true;
        if (in_sfac) sfac += x + " ";
        if (in_unit) unit += x + " ";
        if (x.find(" =") == std::string::npos) in_sfac = in_unit = false;
    }
    std::vector<std::string> s = words_of(sfac), u = words_of(unit);
    std::erase(s, "=");
    std::erase(u, "=");
    ASSERT_EQ(s.size(), 21u) << sfac;
    ASSERT_EQ(u.size(), 21u) << unit;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(s[static_cast<std::size_t>(i) + 1], uo::element_symbol(elements[i]));
        EXPECT_EQ(u[static_cast<std::size_t>(i) + 1], "1");
    }
    const cif_readers::outcome r = cif_readers::check(dir, {"abc.ins"}, "cctbx");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    ASSERT_EQ(r.tagged("ok").size(), 1u) << r.text();
    EXPECT_EQ(r.tagged("ok")[0][3], "sites=20");
}

// ZERR gives the standard deviations of the refined cell after Z = 1, each
// after a blank in ten columns, to six decimals: a cell not refined (no
// codes) 0, a well determined one its 1e-5 A, and a deviation of 100 or more
// (a cell the data hardly determine) with fewer decimals, apart from the one
// before, where six decimals in ten columns ran the two together
// ("150.250000" after "0.500000") or wrote asterisks; cctbx's SHELX reader
// takes each set as the deviations of its cell.
TEST_F(StructureInputs, ShelxZerrGivesTheDeviationsOfTheRefinedCell) {
    struct zerr_case {
        const char* name;
        std::array<float, 6> sigma; // of a b c alpha beta gamma (all refined when one is not 0)
        const char* zerr;           // the line written
    };
    const zerr_case cases[] = {
        {"not refined", {0, 0, 0, 0, 0, 0}, "ZERR    1  0.000000  0.000000  0.000000  0.000000  0.000000  0.000000"},
        {"well determined",
         {1.2e-5f, 2.5e-5f, 4.4e-5f, 0.0021f, 0.0013f, 0.0102f},
         "ZERR    1  0.000012  0.000025  0.000044  0.002100  0.001300  0.010200"},
        {"hardly determined",
         {0.5f, 150.25f, 12.345678f, 2500.5f, 99.5f, 1234567.0f},
         "ZERR    1  0.500000 150.25000 12.345678 2500.5000 99.500000 1234567.0"},
    };
    const shelx_case& triclinic = shelx_cases()[0];
    std::vector<std::string> files;
    for (const zerr_case& c : cases) {
        SCOPED_TRACE(c.name);
        build(triclinic);
        qp::jobtyp(1) = 0;
        const bool refined = std::any_of(c.sigma.begin(), c.sigma.end(), [](float v) { return v != 0.0f; });
        for (int k = 1; k <= 6; ++k) {
            qp::lpar(1, 5 + k, 1) = refined ? k : 0;
            qp::apar(1, 5 + k, 1) = refined ? 1.0f : 0.0f; // (the multiplier of the split code)
            qp::valx(k) = triclinic.cell[k - 1];
            qp::svalx(k) = c.sigma[static_cast<std::size_t>(k - 1)];
        }
        uo::shelxf(1);
        const std::string file = std::string("zerr_") + std::to_string(files.size() + 1) + ".ins";
        std::filesystem::rename(path("abc.ins"), path(file));
        files.push_back(file);
        const std::vector<std::string> l = file_lines(file);
        ASSERT_GE(l.size(), 3u);
        EXPECT_EQ(l[2], c.zerr);
        EXPECT_LE(l[2].size(), 80u);
    }
    const cif_readers::outcome r = cif_readers::check(dir, files, "cctbx");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const auto ok = r.tagged("ok");
    ASSERT_EQ(ok.size(), files.size()) << r.text();
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto at = std::find_if(ok[i].begin(), ok[i].end(),
                                     [](const std::string& w) { return w.rfind("cell_sigmas=", 0) == 0; });
        ASSERT_NE(at, ok[i].end()) << r.text();
        std::vector<float> read;
        std::string list = at->substr(12);
        for (std::size_t from = 0; from <= list.size();) {
            const std::size_t comma = std::min(list.find(',', from), list.size());
            read.push_back(std::stof(list.substr(from, comma - from)));
            from = comma + 1;
        }
        ASSERT_EQ(read.size(), 6u) << *at;
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_NEAR(read[k], cases[i].sigma[k], 5e-6f * std::max(1.0f, cases[i].sigma[k])) << k;
    }
}

TEST(StructureInputPieces, ElementSymbolsAndLabels) {
    EXPECT_EQ(uo::element_symbol("FE"), "Fe");
    EXPECT_EQ(uo::element_symbol("O"), "O");
    EXPECT_EQ(uo::element_symbol("CU"), "Cu");
    EXPECT_EQ(uo::element_symbol("FE+3"), "Fe");
    EXPECT_EQ(uo::element_symbol("O-2"), "O");
    EXPECT_EQ(uo::element_symbol("MN4+"), "Mn");
    EXPECT_EQ(uo::element_symbol("MFE3"), "Fe");
    EXPECT_EQ(uo::element_symbol("JHO3"), "Ho");
    EXPECT_EQ(uo::shelx_labels({"Fe12", "O3", "Oxygen1", "Oxygen2", "OXYG", "fe12", "Fe12ab"}),
              (std::vector<std::string>{"Fe12", "O3", "Oxyg", "Oxy1", "OXY2", "fe11", "Fe13"}));
}

} // namespace

namespace {

std::vector<std::string> golden(const std::string& name) {
    return krsl_test::lines_of(krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/structure_inputs/" + name));
}

// Corundum, its species named as ions, for the inputs of phase 1.
const shelx_case& corundum() { return shelx_cases()[5]; }

// Phase 1 of one atom, then phase n of the case: the drawing file of phase
// n holds its own atoms.
TEST_F(StructureInputs, DrawingFileGoldenInBothLayouts) {
    const shelx_case body_centred{"I 4/m m m", {3.9f, 3.9f, 12.5f, 90, 90, 90}, 0,
                                  {{"Ba", "BA", 0, 0, 0, 2, 1, 0.5f, {}},
                                   {"Fe12", "FE", 0, 0.5f, 0.25f, 4, 1, 0.5f, {}},
                                   {"O3", "O", 0, 0, 0.35f, 4, 1, 0.5f, {}},
                                   {"Si", "SI", 0, 0.5f, 0, 4, 1, 0.5f, {}}},
                                  {}, {}, {}, 0, ""};
    build(body_centred);
    const std::string name(80, 'n');
    qp::phsnm(1) = "Layer compound " + name;
    qp::jview(1) = 1;
    uo::viewdis(1);
    EXPECT_EQ(file_lines("abc1.sch"), golden("layout1_i4mmm.sch"));
    qp::jview(1) = 2;
    uo::viewdis(1);
    EXPECT_EQ(file_lines("abc1.sch"), golden("layout2_i4mmm.sch"));
    // An F group in layout 1: the centre of symmetry, then the three F translations.
    build(shelx_cases()[4]);
    qp::phsnm(1) = "NaCl";
    qp::jview(1) = 1;
    uo::viewdis(1);
    std::vector<std::string> dupl;
    for (const std::string& l : file_lines("abc1.sch"))
        if (l.rfind("DUPL", 0) == 0) dupl.push_back(l);
    EXPECT_EQ(dupl, (std::vector<std::string>{"DUPL  1-X,1-Y,1-Z", "DUPL X, 1/2+Y, 1/2+Z    ",
                                              "DUPL 1/2+X, Y, 1/2+Z    ", "DUPL 1/2+X, 1/2+Y, Z    "}));
}

// The drawing file of a later phase: its name carries the phase number and
// its atoms follow those of the phases before it; P adds no centring card.
TEST_F(StructureInputs, DrawingFileOfALaterPhase) {
    build(shelx_cases()[1]); // P 1, two atoms, as phase 1
    qp::nphase = 12;
    for (int p = 2; p <= 11; ++p) qp::natom(p) = 0;
    krsl_crystallographic_symmetry::set_spacegroup("P m m m", qp::spgr(12));
    qp::symb(12) = "P m m m";
    qp::mltg(12) = qp::spgr(12).numops;
    qp::icet(12) = 2;
    qp::natom(12) = 1;
    qp::atext(3) = "Cu1";
    qp::xl(3, 1) = 0.5f;
    qp::xl(3, 2) = 0.25f;
    qp::xl(3, 3) = 0.125f;
    for (int k = 1; k <= 6; ++k) qp::savec(12, k, 1) = k <= 3 ? 3.0f + static_cast<float>(k) : 90.0f;
    qp::phsnm(12) = "Cu";
    qp::jview(12) = 1;
    uo::viewdis(12);
    const std::vector<std::string> l = file_lines("abc12.sch");
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[3], "ATOM Cu1       0.50000   0.25000   0.12500");
    std::vector<std::string> dupl;
    for (const std::string& x : l)
        if (x.rfind("DUPL", 0) == 0) dupl.push_back(x);
    EXPECT_EQ(dupl, std::vector<std::string>{"DUPL  1-X,1-Y,1-Z"});
}

TEST_F(StructureInputs, FourierTemplateGolden) {
    build(shelx_cases()[2]); // C 1 2/c 1, the first atom half occupied: the others relative to it
    qp::jfou(1) = 3;
    uo::fourier_template(1);
    EXPECT_EQ(file_lines("abc.inp"), golden("c2c.inp"));
}

// The occupancies relative to the first site: the first atom's, or the
// first two atoms' together when they share the site (0.6 and 0.4 keep
// their values, 0.3 and 0.2 become 0.6 and 0.4).
TEST_F(StructureInputs, FourierTemplateOccupanciesRelativeToAMixedFirstSite) {
    struct row {
        float first, second, third;
        const char* want[3];
    };
    for (const row& r : {row{0.6f, 0.4f, 1.0f, {"0.60000", "0.40000", "1.00000"}},
                         row{0.3f, 0.2f, 1.0f, {"0.60000", "0.40000", "2.00000"}}}) {
        shelx_case c = shelx_cases()[2];
        c.atoms = {{"Si1", "SI", 0.1f, 0.2f, 0.3f, 8, r.first, 0.5f, {}},
                   {"Ge1", "GE", 0.1f, 0.2f, 0.3f, 8, r.second, 0.5f, {}},
                   {"O1", "O", 0.0f, 0.3f, 0.25f, 4, r.third, 0.6f, {}}};
        build(c);
        qp::jfou(1) = 3;
        uo::fourier_template(1);
        std::vector<std::string> occupancies;
        for (const std::string& l : file_lines("abc.inp"))
            if (l.rfind("Atom  ", 0) == 0) occupancies.push_back(krsl_test::words(l).back());
        EXPECT_EQ(occupancies, (std::vector<std::string>{r.want[0], r.want[1], r.want[2]})) << r.first << " " << r.second;
    }
}

// A centric phase given by its operators (Cen 2: the group built holds
// x,y,z and -x,y,-z+1/2 only): the share of a site is counted over the
// operators of the structure with their inversion partners, so that the
// iron on the inversion centre (stored 2/4) and the atom on the general
// position (stored 4/4) both have the chemical occupancy 1.
TEST_F(StructureInputs, FourierTemplateOfACentricPhaseGivenByItsOperators) {
    build(shelx_cases()[0]);
    qp::natom(1) = 2;
    krsl_crystallographic_symmetry::set_spacegroup("P 1 2/c 1", qp::spgr(1),
                                                   std::vector<std::string>{"x,y,z", "-x,y,-z+1/2"}, 2, "FIX");
    ASSERT_FALSE(krsl_crystallographic_symmetry::err_symm);
    qp::symb(1) = "P 1 2/c 1";
    qp::icet(1) = 2;
    qp::mltg(1) = 2;
    qp::xl(1, 5) = 1.0f; // Fe1 at 0.1 0.2 0.3
    qp::xl(2, 5) = 0.5f; // O1 at the origin
    qp::jfou(1) = 3;
    uo::fourier_template(1);
    std::vector<std::string> occupancies;
    for (const std::string& l : file_lines("abc.inp"))
        if (l.rfind("Atom  ", 0) == 0) occupancies.push_back(krsl_test::words(l).back());
    EXPECT_EQ(occupancies, (std::vector<std::string>{"1.00000", "1.00000"}));
}

// The synthesis and column cards and the reflection file by Fou, the kind
// of phase and of data; the pattern suffix of multi-pattern runs.
TEST_F(StructureInputs, FourierTemplateCardsByFou) {
    struct row {
        int fou, jbt, data;
        bool multi;
        const char* synthesis;
        const char* columns; // "" for none
        const char* file;
    };
    const row rows[] = {
        {3, 0, 0, false, "Fourier Fobs ", "Form    h k l   A  B  fo ", "abc.fou"},
        {-4, 0, 0, false, "Fourier Diff ", "Form    h k l fo fc phase", "abc.fou"},
        {5, 0, 0, false, "Fourier Fobs ", "", "abc.fou"},
        {6, 0, 0, false, "Fourier AABB", "Form    h k l  A  B", "abc.fou"},
        {6, 0, 2, false, "Fourier Fobs msf", "Form    h k l fo sfo", "abc.msf"},
        {-6, 0, 2, true, "Fourier Diff ", "Form    h k l fo fc phase", "abc_1.msf"},
        {-4, 2, 0, false, "Fourier Patt FOSQ", "Form    h k l fo fc phase", "abc.fou"},
        {3, -3, 0, true, "Fourier Patt FOSQ", "Form    h k l   A  B  fo ", "abc_1.fou"},
    };
    build(shelx_cases()[0]);
    for (const row& r : rows) {
        SCOPED_TRACE(r.fou);
        qp::jfou(1) = r.fou;
        qp::jbt(1) = r.jbt;
        qp::itypdata(1, 1) = r.data;
        qi::multi_pattern = r.multi;
        uo::fourier_template(1);
        const std::vector<std::string> l = file_lines(r.multi ? "abc_1.inp" : "abc.inp");
        auto after = [&](const std::string& comment) {
            for (std::size_t k = 0; k + 1 < l.size(); ++k)
                if (l[k] == comment) return l[k + 1];
            return std::string("(none)");
        };
        EXPECT_EQ(after("  ! Type of Fourier synthesis "), r.synthesis);
        EXPECT_EQ(after("  ! Name of the Fourier-reflection file"), std::string("File  fou ") + r.file);
        EXPECT_EQ(after("  ! Format of the Fourier-reflection file"), *r.columns ? r.columns : "  ! List distances");
        EXPECT_EQ(after("  ! Peak search "), "Scan   5");
    }
}

TEST_F(StructureInputs, SuperflipAndEdmaGolden) {
    build(corundum());
    qp::jfou(1) = 7;
    uo::superflip_file(1);
    uo::edma_file(1);
    EXPECT_EQ(file_lines("abc.spf"), golden("corundum.spf"));
    EXPECT_EQ(file_lines("abc_edma.input"), golden("corundum_edma.input"));
    EXPECT_FALSE(std::filesystem::exists(path("edma.input")));
}

// Counts are rounded (36 x 0.33333 is 12, not 11), species of one element
// count together, and a phase without atoms gets the placeholder record.
TEST_F(StructureInputs, CompositionOfTheCell) {
    build(corundum());
    EXPECT_EQ(uo::composition_text(uo::cell_content(1, true)), "  Al12  O18");
    shelx_case two_irons{"F d -3 m", {8.4f, 8.4f, 8.4f, 90, 90, 90}, 0,
                         {{"Fe1", "FE+3", 0.125f, 0.125f, 0.125f, 8, 1, 0.5f, {}},
                          {"Fe2", "FE+2", 0.5f, 0.5f, 0.5f, 16, 1, 0.5f, {}},
                          {"O", "O-2", 0.2549f, 0.2549f, 0.2549f, 32, 1, 0.5f, {}}},
                         {}, {}, {}, 0, ""};
    build(two_irons);
    EXPECT_EQ(uo::composition_text(uo::cell_content(1, true)), "  Fe24  O32");
    EXPECT_EQ(uo::cell_content(1, false).size(), 3u);
    qp::natom(1) = 0;
    uo::superflip_file(1);
    const std::vector<std::string> l = file_lines("abc.spf");
    EXPECT_NE(std::find(l.begin(), l.end(), "#composition C62 H46 N14 (cell content !)"), l.end());
}

} // namespace

namespace {

// A file that cannot be created stops the run and names it.
TEST_F(StructureInputs, AnInputThatCannotBeCreatedStopsTheRun) {
    build(corundum());
    qp::jview(1) = 1;
    struct row {
        const char* name;
        void (*write)();
    };
    const row rows[] = {
        {"abc.ins", [] { uo::shelxf(1); }},
        {"abc.inp", [] { uo::fourier_template(1); }},
        {"abc.spf", [] { uo::superflip_file(1); }},
        {"abc_edma.input", [] { uo::edma_file(1); }},
        {"abc1.sch", [] { uo::viewdis(1); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::filesystem::create_directory(path(r.name));
        catch_messages();
        EXPECT_EXIT(r.write(), ::testing::ExitedWithCode(1), "");
        bool named = false;
        for (const std::string& l : messages())
            named = named || l.find(std::string("Error opening file: ") + r.name) != std::string::npos;
        EXPECT_TRUE(named);
    }
}

} // namespace

namespace {

// A group of operators whose centring no lattice letter names (Z): SHELX
// gets LATT 1 and the centring copies as operators; cctbx builds from them
// the group of four operators, whose general position holds the atom.
// The title in ASCII, each other character (a UTF-8 sequence counts as
// one) as "?": before, a title with a Latin-1 byte made cctbx refuse the
// file as text that is not UTF-8; SHELX reads its lines as ASCII.
TEST_F(StructureInputs, ShelxTitleIsWrittenInAscii) {
    struct title_case {
        const char *title, *line;
    };
    static const title_case cases[] = {
        {"COMM Test phase", "TITL  Test phase"},
        {"COMM caf\xe9 at 10 K", "TITL  caf? at 10 K"},
        {"Fe\xe2\x82\x82O\xe2\x82\x83 \xce\xb1", "TITL Fe?O? ?"},
        {"tab\there", "TITL tab\there"},
    };
    std::vector<std::string> files;
    for (const title_case& c : cases) {
        SCOPED_TRACE(c.line);
        build(shelx_cases()[0]);
        qp::title = c.title;
        uo::shelxf(1);
        files.push_back("title" + std::to_string(files.size() + 1) + ".ins");
        std::filesystem::rename(path("abc.ins"), path(files.back()));
        const std::vector<std::string> l = file_lines(files.back());
        ASSERT_FALSE(l.empty());
        EXPECT_EQ(l[0], c.line);
    }
    const cif_readers::outcome r = cif_readers::check(dir, files, "cctbx");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    EXPECT_EQ(r.tagged("ok").size(), files.size()) << r.text();
}

TEST_F(StructureInputs, ShelxFileOfAnUnnamedCentring) {
    build(shelx_cases()[0]);
    qp::natom(1) = 1;
    krsl_crystallographic_symmetry::set_spacegroup("", qp::spgr(1), std::vector<std::string>{"-x,-y,-z", "x+1/2,y,z"},
                                                   2, "GEN");
    ASSERT_FALSE(krsl_crystallographic_symmetry::err_symm);
    ASSERT_EQ(qp::spgr(1).multiplicity, 4);
    ASSERT_EQ(qp::spgr(1).num_lat, 2);
    qp::symb(1) = "";
    qp::icet(1) = qp::spgr(1).centred == 2 ? 2 : 1;
    qp::mltg(1) = qp::spgr(1).numops;
    qp::xl(1, 5) = 1.0f; // four atoms in the cell
    uo::shelxf(1);
    const std::vector<std::string> l = file_lines("abc.ins");
    ASSERT_GE(l.size(), 6u);
    EXPECT_EQ(l[3], "LATT   1");
    EXPECT_EQ(krsl_test::words(l[4]), (std::vector<std::string>{"SYMM", "x+1/2,y,z"}));
    EXPECT_EQ(l[6], "UNIT    4");
    const cif_readers::outcome r = cif_readers::check(dir, {"abc.ins"}, "cctbx");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const auto sites = r.tagged("site");
    ASSERT_EQ(sites.size(), 1u) << r.text();
    EXPECT_NEAR(std::stof(sites[0][5]), 1.0f, 1e-4f) << r.text();
}

} // namespace

namespace {

// A phase given by its operators with Cen = 2: the control file lists the
// operators without their inversion partners, and the stored occupancies
// are weighted by the multiplicity of the whole centric group (flat x
// operators).  UNIT counts the atoms of that group, LATT is centric, and
// the operators listed are those given.
TEST_F(StructureInputs, ShelxFileOfACentricPhaseGivenByItsOperators) {
    build(shelx_cases()[0]);
    qp::natom(1) = 1;
    krsl_crystallographic_symmetry::set_spacegroup("P 1 2/c 1", qp::spgr(1),
                                                   std::vector<std::string>{"x,y,z", "-x,y,-z+1/2"}, 2, "FIX");
    ASSERT_FALSE(krsl_crystallographic_symmetry::err_symm);
    qp::symb(1) = "P 1 2/c 1";
    krsl_crystal_metrics::set_crystal_cell({5.1f, 6.2f, 7.3f}, {90.0f, 95.0f, 90.0f}, qp::cellp(1));
    qp::icet(1) = 2;
    qp::mltg(1) = 2;
    qp::flat(1) = 2.0f;
    qp::xl(1, 5) = 1.0f; // a general position of P 2/c: four atoms in the cell
    uo::shelxf(1);
    const std::vector<std::string> l = file_lines("abc.ins");
    ASSERT_GE(l.size(), 7u);
    EXPECT_EQ(l[3], "LATT   1");
    EXPECT_EQ(krsl_test::words(l[4]), (std::vector<std::string>{"SYMM", "-x,y,-z+1/2"}));
    EXPECT_EQ(l[6], "UNIT    4") << "multiplicity of the group built: " << qp::spgr(1).multiplicity;
    const cif_readers::outcome r = cif_readers::check(dir, {"abc.ins"}, "cctbx");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const auto ok = r.tagged("ok");
    ASSERT_EQ(ok.size(), 1u) << r.text();
    EXPECT_EQ(ok[0][4], "space_group=P12/c1");
    const auto sites = r.tagged("site");
    ASSERT_EQ(sites.size(), 1u) << r.text();
    EXPECT_NEAR(std::stof(sites[0][5]), 1.0f, 1e-4f) << r.text();
}

} // namespace

namespace {

// Labels that SHELX would take for an instruction (or a remark) are renamed,
// and the new names clash neither with the instructions nor with each
// other: cctbx then reads every atom, where it read none of them before.
TEST_F(StructureInputs, ShelxLabelsThatNameInstructionsAreRenamed) {
    EXPECT_EQ(uo::shelx_labels({"CELL", "Part", "END", "REM", "Rem2", "L.S.", "CEL1", "Fe1", "SAME", "Sam"}),
              (std::vector<std::string>{"CEL1", "Par1", "END1", "RE1", "Re2", "L.S1", "CEL2", "Fe1", "SAM1", "Sam"}));
    static const char* labels[] = {"CELL", "PART", "END", "REM", "AFIX", "HKLF", "SFAC", "FVAR"};
    shelx_case c{"P 1", {10, 10, 10, 90, 90, 90}, -1, {}, {}, {}, {}, 0, "P1"};
    for (int i = 0; i < 8; ++i)
        c.atoms.push_back(case_atom{labels[i], "FE", 0.1f * static_cast<float>(i), 0.2f, 0.3f, 1, 1.0f, 1.0f, {}});
    build(c);
    uo::shelxf(1);
    const cif_readers::outcome r = cif_readers::check(dir, {"abc.ins"}, "cctbx");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    ASSERT_EQ(r.tagged("ok").size(), 1u) << r.text();
    EXPECT_EQ(r.tagged("ok")[0][3], "sites=8") << r.text();
}

} // namespace

namespace {

// SHELX reads an atom name as a letter and up to three characters other
// than a blank, "_" (which joins a residue number: Fe_1 is atom Fe of
// residue 1), "!" (a comment) and "=" (a continuation).  Labels of the
// control file that hold such characters, or begin with something else
// than a letter, lose those characters; cctbx then reads every atom under
// the label written, where it refused the file at "$Si" and took Fe_1 for
// Fe before.
TEST_F(StructureInputs, ShelxLabelsHoldOnlyWhatSHELXReadsAsAName) {
    struct label_case {
        const char *label, *written;
    };
    static const label_case cases[] = {
        {"Fe_1", "Fe1"}, {"$Si", "Si"}, {"'O1", "O1"},  {"O!2", "O2"},  {"N=3", "N3"},
        {"_", "X"},      {"1Ca", "Ca"}, {"[S1]", "S1]"}, {"O'3", "O'3"}, {"Mn\xc3\xa9", "Mn"},
    };
    std::vector<std::string> labels, written;
    for (const label_case& c : cases) {
        labels.push_back(c.label);
        written.push_back(c.written);
    }
    EXPECT_EQ(uo::shelx_labels(labels), written);
    shelx_case c{"P 1", {10, 10, 10, 90, 90, 90}, -1, {}, {}, {}, {}, 0, "P1"};
    for (std::size_t i = 0; i < labels.size(); ++i)
        c.atoms.push_back(case_atom{cases[i].label, "FE", 0.05f * static_cast<float>(i), 0.2f, 0.3f, 1, 1.0f, 1.0f, {}});
    build(c);
    uo::shelxf(1);
    const cif_readers::outcome r = cif_readers::check(dir, {"abc.ins"}, "cctbx");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const auto sites = r.tagged("site");
    ASSERT_EQ(sites.size(), labels.size()) << r.text();
    for (std::size_t i = 0; i < sites.size(); ++i) EXPECT_EQ(sites[i][1], krsl_string_utilities::u_case(written[i])) << r.text();
}

// Counts of four digits or more in UNIT: the framework of a zeolite in
// F d -3 m with six Si and two O sites of the general position (192 each)
// holds 1152 Si and 384 O.  In four columns each the counts ran together
// ("UNIT  3841152" for O, Si); each stands apart now.
TEST_F(StructureInputs, ShelxUnitCountsOfFourDigitsStandApart) {
    shelx_case c{"F d -3 m", {24.3f, 24.3f, 24.3f, 90, 90, 90}, 4, {}, {}, {}, {}, 0, "Fd-3m:2"};
    c.atoms.push_back(case_atom{"O1", "O", 0.11f, 0.02f, 0.33f, 192, 1.0f, 1.0f, {}});
    c.atoms.push_back(case_atom{"O2", "O", 0.17f, 0.07f, 0.31f, 192, 1.0f, 1.0f, {}});
    for (int i = 1; i <= 6; ++i)
        c.atoms.push_back(case_atom{"", "SI", 0.03f * static_cast<float>(i), 0.19f, 0.41f, 192, 1.0f, 1.0f, {}});
    std::vector<std::string> names;
    for (int i = 1; i <= 6; ++i) names.push_back("Si" + std::to_string(i));
    for (int i = 0; i < 6; ++i) c.atoms[static_cast<std::size_t>(i) + 2].label = names[static_cast<std::size_t>(i)].c_str();
    build(c);
    uo::shelxf(1);
    const std::vector<std::string> l = file_lines("abc.ins");
    std::vector<std::string> unit;
    for (const std::string& x : l)
        if (x.rfind("UNIT", 0) == 0) unit = words_of(x);
    EXPECT_EQ(unit, (std::vector<std::string>{"UNIT", "384", "1152"}));
}

} // namespace
