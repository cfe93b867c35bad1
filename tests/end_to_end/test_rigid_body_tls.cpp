// The rigid-body example run as a user runs it: quelmark planar_tls
// planar_tls.xy in a folder of its own with the shipped control file and
// pattern (a planar molecule of six carbon and two oxygen atoms in
// P 21 21 21, one TLS group about the ring centre; 1.6 A neutrons, simulated
// by tools/gen_planar_molecule_tls_pattern.py from its own sum over the
// operators and atoms with the TLS Debye-Waller factors).  The control file
// starts the group 3 degrees and 0.005 off in each angle and origin
// coordinate and refines them with the scale and the background: each
// refined value of the last cycle lies within three standard deviations of
// the generating one, from which the start lies more than three away.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "cif_readers.h"
#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"
#include "rigid_body/QM_Rigid_Body.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

class RigidBodyTlsExample : public krsl_test::folder_test {};

// A value written "v(  s)" with s in units of the last decimal of v.
bool value_sigma(const std::string& text, float& v, float& s) {
    const auto open = text.find('('), close = text.find(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    const std::string value = text.substr(0, open);
    const auto dot = value.find('.');
    int digits = 0;
    if (dot != std::string::npos)
        for (std::size_t k = dot + 1; k < value.size() && value[k] >= '0' && value[k] <= '9'; ++k) ++digits;
    int sig = 0;
    if (krsl_text_records::read_free(value, v) != 0 ||
        krsl_text_records::read_free(text.substr(open + 1, close - open - 1), sig) != 0)
        return false;
    s = static_cast<float>(sig) * std::pow(10.0f, -static_cast<float>(digits));
    return true;
}

TEST_F(RigidBodyTlsExample, GroupRefinesBackToTheMoleculesPositionAndOrientation) {
    for (const char* f : {"planar_tls.pcr", "planar_tls.xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"planar_tls", "planar_tls.xy"});
    ASSERT_EQ(o.status, 0);
    const std::vector<std::string> sum = krsl_test::lines_of(krsl_test::slurp(dir / "planar_tls.sum"));
    struct refined {
        const char* name;
        float value, sigma, truth, start;
    };
    std::vector<refined> r;
    for (std::size_t i = 0; i + 1 < sum.size(); ++i) {
        const std::string& line = sum[i];
        if (line.rfind(" C1 ", 0) != 0) continue;
        if (line.find('(') != std::string::npos) {
            // The atom line; the next one holds THETA and PHI with their deviations.
            const std::string& next = sum[i + 1];
            const auto split = next.find(')');
            ASSERT_NE(split, std::string::npos) << next;
            float v = 0, s = 0;
            ASSERT_TRUE(value_sigma(next.substr(0, split + 1), v, s)) << next;
            r.push_back({"theta", v, s, 50.0f, 47.0f});
            ASSERT_TRUE(value_sigma(next.substr(split + 1), v, s)) << next;
            r.push_back({"phi", v, s, 30.0f, 33.0f});
        } else {
            // The internal line; the next one holds X0, Y0, Z0 and CHI, each with its deviation.
            float x[8];
            ASSERT_EQ(krsl_text_records::read_free(sum[i + 1], x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]), 0)
                << sum[i + 1];
            r.push_back({"X0", x[0], x[1], 0.23f, 0.235f});
            r.push_back({"Y0", x[2], x[3], 0.31f, 0.305f});
            r.push_back({"Z0", x[4], x[5], 0.42f, 0.425f});
            r.push_back({"chi", x[6], x[7], 20.0f, 17.0f});
        }
    }
    ASSERT_EQ(r.size(), 6u);
    for (const refined& p : r) {
        SCOPED_TRACE(p.name);
        ASSERT_GT(p.sigma, 0.0f);
        EXPECT_LE(std::fabs(p.value - p.truth), 3.0f * p.sigma) << p.value << " +- " << p.sigma << ", generated " << p.truth;
        EXPECT_GT(std::fabs(p.start - p.truth), 3.0f * p.sigma) << "the start is not distinguished from the truth";
    }
}

// The exports of the structure (Rpa -1: the CIF; Fou 2: the SHELX file)
// of the atoms of the TLS group.  Their displacements are those that the
// structure factor derives from T, L and S; before, both files gave each
// atom Uiso 0, a rigid molecule.  The variant of the example gives L
// off-diagonal elements and a screw tensor S (its trace is made zero by
// the program: S22 = -(S11 + S33)), whose terms A S + S^T A^T vanish at
// the libration centre: every atom lies off it.

// The TLS values of the variant, as the control file names them.
const std::map<std::string, float> variant_tls = {
    {"L12", 0.000300f}, {"L13", -0.000200f}, {"L23", 0.000150f}, {"S11", 0.000500f}, {"S33", -0.000200f},
    {"S12", 0.000300f}, {"S13", -0.000400f}, {"S23", 0.000200f}, {"S21", -0.000100f}, {"S31", 0.000600f},
    {"S32", 0.000300f}};

// A free anisotropic atom (N_t 2) beside the group, with its betas
// (11 22 33 12 13 23), for the variant that adds it.
const float free_betas[6] = {0.005f, 0.004f, 0.006f, 0.0005f, -0.0003f, 0.0002f};
const char* const free_atom_lines = "OW     O     0.60000  0.10000  0.80000  0.00000  1.00000   2.00000   0.000   0.000    0\n"
                                    "             0.00     0.00     0.00     0.00     0.00\n"
                                    "  0.00500  0.00400  0.00600  0.00050 -0.00030  0.00020\n"
                                    "     0.00     0.00     0.00     0.00     0.00     0.00\n";

// The changes that put the example on monoclinic axes (P 21, beta 103
// degrees), where the U_ij of the files on the reciprocal-lengths basis
// differ from the Cartesian U of the TLS tensors: the origin of the group
// along the polar axis b is fixed (its code given to the parameters after
// it), since nothing in the intensities fixes it.
const std::vector<std::pair<std::string, std::string>> monoclinic_axes = {
    {"P 21 21 21               <--Space group symbol", "P 21                     <--Space group symbol"},
    {"   7.800000   9.600000   6.900000  90.000000  90.000000  90.000000",
     "   7.800000   9.600000   6.900000  90.000000 103.000000  90.000000"},
    {"    51.00    61.00    71.00    81.00", "    51.00     0.00    61.00    71.00"},
    {"    8    !Number of refined parameters", "    7    !Number of refined parameters"}};

// The example in the test folder with the exports on, with the TLS values
// of the variant, the free atom and the monoclinic axes when asked.
void prepare(const std::filesystem::path& dir, bool variant, bool free_atom = false, bool monoclinic = false) {
    for (const char* f : {"planar_tls.pcr", "planar_tls.xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const std::filesystem::path pcr = dir / "planar_tls.pcr";
    end_to_end::set_output_flags(pcr, {{"Rpa", "-1"}, {"Fou", "2"}});
    if (monoclinic) {
        std::string text = krsl_test::slurp(pcr);
        for (const auto& [from, to] : monoclinic_axes) {
            const auto at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        }
        krsl_test::spit(pcr, text);
    }
    std::string out;
    bool atoms = false;
    for (const std::string& line : krsl_test::lines_of(krsl_test::slurp(pcr))) {
        const std::vector<std::string> w = krsl_test::words(line);
        const auto v = variant && w.size() == 3 ? variant_tls.find(w[0]) : variant_tls.end();
        if (free_atom && atoms && line.rfind("!------->", 0) == 0) out += free_atom_lines;
        if (free_atom && !atoms && w.size() > 6 && w[0] == "8" && w[6] == "4") {
            // Nat of the phase: one atom more.
            out += "   9" + line.substr(4) + "\n";
            atoms = true;
            continue;
        }
        out += v == variant_tls.end() ? line : krsl_text_records::format("(a,f20.6,a)", w[0], v->second, "      0.000000");
        out += "\n";
    }
    krsl_test::spit(pcr, out);
}

// A CIF number without its standard uncertainty.
float cif_number(const std::string& t) {
    float v = 0.0f;
    EXPECT_EQ(krsl_text_records::read_free(t.substr(0, t.find('(')), v), 0) << t;
    return v;
}

// Half the last decimal of a number's text: its rounding.
float rounding(const std::string& t) {
    const std::string v = t.substr(0, t.find('('));
    const auto dot = v.find('.');
    const int d = dot == std::string::npos ? 0 : static_cast<int>(v.size() - dot - 1);
    return 0.5f * std::pow(10.0f, -static_cast<float>(d));
}

// The rows of the loop of the CIF whose first data name is `first`, by
// their first value.
std::map<std::string, std::vector<std::string>> cif_loop(const std::vector<std::string>& cif, const std::string& first) {
    std::map<std::string, std::vector<std::string>> rows;
    for (std::size_t i = 0; i < cif.size(); ++i) {
        if (krsl_test::words(cif[i]) != std::vector<std::string>{first}) continue;
        std::size_t k = i + 1;
        while (k < cif.size() && !cif[k].empty() && krsl_test::words(cif[k]).size() == 1 &&
               krsl_test::words(cif[k])[0][0] == '_')
            ++k;
        for (; k < cif.size() && !krsl_test::words(cif[k]).empty() && krsl_test::words(cif[k])[0][0] != '_' &&
               krsl_test::words(cif[k])[0] != "loop_" && cif[k][0] != '#';
             ++k) {
            const std::vector<std::string> w = krsl_test::words(cif[k]);
            rows[w[0]] = w;
        }
        break;
    }
    return rows;
}

// The group origin X0, Y0, Z0 of the last cycle (the summary).
std::array<float, 3> group_origin(const std::filesystem::path& dir) {
    const std::vector<std::string> sum = krsl_test::lines_of(krsl_test::slurp(dir / "planar_tls.sum"));
    std::array<float, 3> o{};
    for (std::size_t i = 0; i + 1 < sum.size(); ++i)
        if (sum[i].rfind(" C1 ", 0) == 0 && sum[i].find('(') == std::string::npos) {
            float x[8];
            EXPECT_EQ(krsl_text_records::read_free(sum[i + 1], x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]), 0);
            o = {x[0], x[2], x[4]};
        }
    return o;
}

TEST_F(RigidBodyTlsExample, ExportedDisplacementsOfTheGroupAtomsAreThoseOfItsTlsTensors) {
    prepare(dir, true);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"planar_tls", "planar_tls.xy"});
    ASSERT_EQ(o.status, 0) << (o.console.empty() ? std::string() : o.console.back());
    // T, L and S as the control file gives them (S22 = -(S11 + S33)).
    std::map<std::string, float> v = variant_tls;
    const std::map<std::string, float> t_values = {{"T11", 0.02f}, {"T22", 0.024f}, {"T33", 0.017f}, {"T12", 0.002f},
                                                   {"T13", 0.0f},  {"T23", 0.001f}, {"L11", 0.001523f},
                                                   {"L22", 0.000914f}, {"L33", 0.002437f}};
    v.insert(t_values.begin(), t_values.end());
    v["S22"] = -(v["S11"] + v["S33"]);
    float t[6], l[6], s[9];
    const char* tn[6] = {"T11", "T22", "T33", "T12", "T13", "T23"};
    const char* ln[6] = {"L11", "L22", "L33", "L12", "L13", "L23"};
    const char* sn[9] = {"S11", "S22", "S33", "S12", "S13", "S23", "S21", "S31", "S32"};
    for (int k = 0; k < 6; ++k) t[k] = v[tn[k]], l[k] = v[ln[k]];
    for (int k = 0; k < 9; ++k) s[k] = v[sn[k]];
    const std::array<float, 3> origin = group_origin(dir);
    const float cell[3] = {7.8f, 9.6f, 6.9f};

    const std::vector<std::string> cif = krsl_test::lines_of(krsl_test::slurp(dir / "planar_tls.cif"));
    const auto sites = cif_loop(cif, "_atom_site_label");
    const auto aniso = cif_loop(cif, "_atom_site_aniso_label");
    // The SHELX atoms: label, SFAC, x y z, occupancy, U11 U22 "=", then
    // U33 U23 U13 U12 on the next line.
    const std::vector<std::string> ins = krsl_test::lines_of(krsl_test::slurp(dir / "planar_tls.ins"));
    std::map<std::string, std::array<std::string, 6>> shelx; // 11 22 33 12 13 23
    for (std::size_t i = 0; i + 1 < ins.size(); ++i) {
        const std::vector<std::string> w = krsl_test::words(ins[i]), n = krsl_test::words(ins[i + 1]);
        if (w.size() == 9 && w[8] == "=" && n.size() == 4) shelx[w[0]] = {w[6], w[7], n[0], n[3], n[2], n[1]};
    }
    ASSERT_EQ(sites.size(), 8u);
    for (const auto& [label, row] : sites) {
        SCOPED_TRACE(label);
        ASSERT_EQ(row.size(), 8u);
        EXPECT_EQ(row[6], "Uani");
        // The TLS position vector: the Cartesian position from the group
        // origin (the axes of the orthorhombic cell), and the tensor the
        // structure factor takes; on these axes the U_ij of the CIF are the
        // Cartesian ones.
        krsl_math_3d::vec3_sp r;
        for (int c = 0; c < 3; ++c)
            r(c + 1) = cell[c] * (cif_number(row[static_cast<std::size_t>(c + 1)]) - origin[static_cast<std::size_t>(c)]);
        ASSERT_GT(std::sqrt(r(1) * r(1) + r(2) * r(2) + r(3) * r(3)), 0.5f) << "an atom at the libration centre";
        const krsl_math_3d::mat3_sp u = qm_rigid_body::tls_u(t, l, s, r);
        const float expected[6] = {u(1, 1), u(2, 2), u(3, 3), u(1, 2), u(1, 3), u(2, 3)};
        // Each value within its rounding, and that of r from the rounded
        // coordinates (5e-6 of a cell edge: some 1e-6 A^2 in U).
        const float r_rounding = 2.0e-6f;
        EXPECT_NEAR(cif_number(row[4]), (u(1, 1) + u(2, 2) + u(3, 3)) / 3.0f, rounding(row[4]) + r_rounding) << "Ueq";
        const auto a = aniso.find(label);
        ASSERT_NE(a, aniso.end()) << "no anisotropic row";
        ASSERT_EQ(a->second.size(), 8u);
        const auto sh = shelx.find(label);
        ASSERT_NE(sh, shelx.end()) << "no anisotropic SHELX atom";
        for (std::size_t k = 0; k < 6; ++k) {
            const std::string& c = a->second[k + 1];
            const std::string& x = sh->second[k];
            EXPECT_NEAR(cif_number(c), expected[k], rounding(c) + r_rounding) << "CIF U " << k + 1 << ": " << c;
            EXPECT_NEAR(cif_number(x), expected[k], rounding(x) + r_rounding) << "SHELX U " << k + 1 << ": " << x;
        }
    }
}

// The standard uncertainty of a CIF number "v(s)" (0 without one) and the
// unit of its last digit.
float cif_sigma(const std::string& t, float& unit) {
    unit = 2.0f * rounding(t);
    const auto open = t.find('(');
    if (open == std::string::npos) return 0.0f;
    int digits = 0;
    EXPECT_EQ(krsl_text_records::read_free(t.substr(open + 1, t.find(')') - open - 1), digits), 0) << t;
    return static_cast<float>(digits) * unit;
}

// With one TLS element refined, the U_ij of the group's atoms carry its
// uncertainty through the covariance of the refinement, with the change of
// each U_ij per unit of the element (on the orthorhombic axes the Cartesian
// one, r = (X, Y, Z)): T11 moves U11 by 1 and Ueq by 1/3; S11 moves S22 =
// -(S11 + S33) with it, so that U12 = ... + (S22 - S11) Z changes by -2 Z,
// U13 = ... + (S11 - S33) Y by Y and U23 = ... + (S33 - S22) X by X, and
// the diagonal and Ueq not at all (before, the files took S11 without S22:
// U12 with half its uncertainty, U23 with none).
TEST_F(RigidBodyTlsExample, UncertaintiesOfTheExportedUAreThoseOfTheRefinedTlsParameters) {
    struct refined_element {
        const char* name;
        const char* from; // its line in the control file
        const char* to;   // the line with the code 91
        // dU11 dU22 dU33 dU12 dU13 dU23 and dUeq per unit of the element at r.
        std::array<float, 7> (*coefficients)(const krsl_math_3d::vec3_sp& r);
    };
    const refined_element cases[] = {
        {"T11", "T11                 0.020000      0.000000", "T11                 0.020000     91.000000",
         [](const krsl_math_3d::vec3_sp&) { return std::array<float, 7>{1, 0, 0, 0, 0, 0, 1.0f / 3.0f}; }},
        // (the variant writes its values in f20.6)
        {"S11", "S11            0.000500      0.000000", "S11            0.000500     91.000000",
         [](const krsl_math_3d::vec3_sp& r) { return std::array<float, 7>{0, 0, 0, -2.0f * r(3), r(2), r(1), 0}; }},
    };
    const float cell[3] = {7.8f, 9.6f, 6.9f};
    for (const refined_element& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path d = dir / c.name;
        std::filesystem::create_directories(d);
        prepare(d, true);
        const std::filesystem::path pcr = d / "planar_tls.pcr";
        std::string text = krsl_test::slurp(pcr);
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"    8    !Number of refined parameters", "    9    !Number of refined parameters"}, {c.from, c.to}}) {
            const auto at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        }
        krsl_test::spit(pcr, text);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"planar_tls", "planar_tls.xy"});
        ASSERT_EQ(o.status, 0) << (o.console.empty() ? std::string() : o.console.back());
        float sigma = 0.0f;
        for (const std::string& line : krsl_test::lines_of(krsl_test::slurp(d / "planar_tls.sum"))) {
            const std::vector<std::string> w = krsl_test::words(line);
            if (w.size() == 3 && w[0] == c.name) sigma = cif_number(w[2]);
        }
        ASSERT_GT(sigma, 0.0f) << c.name << " not refined";
        const std::array<float, 3> origin = group_origin(d);
        const std::vector<std::string> cif = krsl_test::lines_of(krsl_test::slurp(d / "planar_tls.cif"));
        const auto sites = cif_loop(cif, "_atom_site_label");
        const auto aniso = cif_loop(cif, "_atom_site_aniso_label");
        ASSERT_EQ(aniso.size(), 8u);
        for (const auto& [label, row] : aniso) {
            SCOPED_TRACE(label);
            ASSERT_EQ(row.size(), 8u);
            const auto site = sites.find(label);
            ASSERT_NE(site, sites.end());
            krsl_math_3d::vec3_sp r;
            for (int k = 0; k < 3; ++k)
                r(k + 1) = cell[k] * (cif_number(site->second[static_cast<std::size_t>(k + 1)]) -
                                      origin[static_cast<std::size_t>(k)]);
            const std::array<float, 7> e = c.coefficients(r);
            for (std::size_t k = 0; k < 7; ++k) {
                const std::string& v = k < 6 ? row[k + 1] : site->second[4];
                const float expected = std::fabs(e[k]) * sigma;
                if (expected == 0.0f) {
                    EXPECT_EQ(v.find('('), std::string::npos) << "U " << k + 1 << ": " << v;
                    continue;
                }
                // The deviation as written: its digits rounded up, so within
                // one unit of its last digit above the value.
                float unit = 0.0f;
                const float s = cif_sigma(v, unit);
                EXPECT_GE(s, expected - 0.5f * unit) << "U " << k + 1 << ": " << v << ", expected " << expected;
                EXPECT_LE(s, expected + unit) << "U " << k + 1 << ": " << v << ", expected " << expected;
            }
        }
    }
}

// A free anisotropic atom of a rigid-body phase keeps its U_ij in the
// SHELX file (before, the file wrote every atom of such a phase isotropic,
// this one with U 0, while the CIF and the structure factor took its
// betas): on the orthorhombic axes U_ij = beta_ij a_i a_j / 2 pi^2.
TEST_F(RigidBodyTlsExample, FreeAnisotropicAtomOfTheRigidPhaseKeepsItsUijInTheShelxFile) {
    prepare(dir, false, true);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"planar_tls", "planar_tls.xy"});
    ASSERT_EQ(o.status, 0) << (o.console.empty() ? std::string() : o.console.back());
    const std::vector<std::string> ins = krsl_test::lines_of(krsl_test::slurp(dir / "planar_tls.ins"));
    std::vector<std::string> u; // 11 22 33 12 13 23
    for (std::size_t i = 0; i + 1 < ins.size(); ++i) {
        const std::vector<std::string> w = krsl_test::words(ins[i]), n = krsl_test::words(ins[i + 1]);
        if (w.empty() || w[0] != "OW") continue;
        ASSERT_TRUE(w.size() == 9 && w[8] == "=" && n.size() == 4) << ins[i] << "\n" << ins[i + 1];
        u = {w[6], w[7], n[0], n[3], n[2], n[1]};
    }
    ASSERT_EQ(u.size(), 6u) << "no atom OW";
    const float a[3] = {7.8f, 9.6f, 6.9f};
    const int i1[6] = {0, 1, 2, 0, 0, 1}, i2[6] = {0, 1, 2, 1, 2, 2};
    const float two_pi2 = 19.7392088f;
    for (std::size_t k = 0; k < 6; ++k) {
        const float expected = free_betas[k] * a[i1[k]] * a[i2[k]] / two_pi2;
        EXPECT_NEAR(cif_number(u[k]), expected, rounding(u[k]) + 1.0e-6f) << "U " << k + 1 << ": " << u[k];
    }
}

// The structure factors that cctbx computes with its neutron scattering
// lengths (fm) from the exported CIF and SHELX files equal the program's
// own (the listing's StrFactor^2 of the last reflection list, in units of
// 10^-12 cm squared), for reflections out to the largest angles, where
// the displacements weigh most: with the atoms rigid, F^2 of 0 8 5 was
// 3.4 times the program's.
TEST_F(RigidBodyTlsExample, StructureFactorsOfTheExportedFilesAreTheProgramsOwn) {
    struct run {
        const char* name;
        bool variant, free_atom, monoclinic;
        float bov = 0.0f;
    };
    // The reflections compared: on the orthorhombic axes and, on the
    // monoclinic ones, with h 0 l and -h k l among them, on which U13 (the
    // element that the Cartesian U and the U_ij of the files do not share
    // there) weighs: with the Cartesian U written as U_ij, F^2 of -7 0 6 was
    // 0.78 of the program's.
    const std::vector<std::string> orthorhombic_hkl = {"1,1,0", "0,1,1", "3,0,7", "4,4,6", "0,8,5", "3,10,0", "8,3,2"};
    const std::vector<std::string> monoclinic_hkl = {"-7,0,6", "2,0,7", "8,2,1", "-8,4,3", "0,8,5", "3,10,0", "-5,2,7"};
    for (const run& c : {run{"shipped", false, false, false}, run{"with_S", true, false, false},
                         run{"with_S_and_a_free_atom", true, true, false},
                         run{"monoclinic_with_S_and_a_free_atom", true, true, true},
                         run{"monoclinic_with_S_a_free_atom_and_an_overall_B", true, true, true, 0.3f}}) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path d = dir / c.name;
        std::filesystem::create_directories(d);
        prepare(d, c.variant, c.free_atom, c.monoclinic);
        if (HasFatalFailure()) return;
        if (c.bov != 0.0f) {
            // The overall B of the phase, fixed: the calculation multiplies
            // every intensity by exp(-2 B_ov s^2).
            const std::filesystem::path pcr = d / "planar_tls.pcr";
            std::string text = krsl_test::slurp(pcr);
            const std::string from = "  0.1000       0.00000   0.00000";
            const auto at = text.find(from);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, from.size(), krsl_text_records::format("(a,f10.5)", "  0.1000       0.00000", c.bov));
            krsl_test::spit(pcr, text);
        }
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"planar_tls", "planar_tls.xy"});
        ASSERT_EQ(o.status, 0);
        // The last reflection list of the listing: h k l -> F^2.
        std::map<std::string, float> f2;
        bool table = false;
        for (const std::string& line : krsl_test::lines_of(krsl_test::slurp(d / "planar_tls.out"))) {
            const std::vector<std::string> w = krsl_test::words(line);
            if (line.find("StrFactor^2") != std::string::npos) {
                // A page of a list: a later list gives a reflection anew.
                table = true;
                continue;
            }
            if (!table || w.empty()) continue;
            if (w.size() < 13) {
                table = false;
                continue;
            }
            f2[w[2] + "," + w[3] + "," + w[4]] = cif_number(w[12]);
        }
        // With the overall B the refined structure makes 3 10 0 too weak
        // (F^2 0.11) for the four decimals of the listing: -6 6 2 instead.
        const std::vector<std::string> overall_b_hkl = {"-7,0,6", "2,0,7", "8,2,1", "-8,4,3", "0,8,5", "-6,6,2", "-5,2,7"};
        const std::vector<std::string>& hkl =
            c.bov != 0.0f ? overall_b_hkl : c.monoclinic ? monoclinic_hkl : orthorhombic_hkl;
        std::string list;
        for (const std::string& h : hkl) {
            ASSERT_NE(f2.find(h), f2.end()) << h << " not in the listing";
            list += (list.empty() ? "" : "/") + h;
        }
        const cif_readers::outcome read =
            cif_readers::check(d, {"--neutron-fcalc", list, "planar_tls.cif", "planar_tls.ins"}, "cctbx");
        ASSERT_TRUE(read.passed) << read.text();
        if (!read.skip_reason.empty()) GTEST_SKIP() << read.skip_reason;
        int compared = 0;
        for (const auto& w : read.tagged("fcalc")) {
            ASSERT_EQ(w.size(), 6u);
            // The CIF describes the structure whose intensities the program
            // calculates, its overall B in every U (before, the U_ij of the
            // TLS atoms and of the free anisotropic atom lacked it: F^2 of
            // -8 4 3 was 1.21 of the program's); the SHELX file goes with
            // the moduli of its reflection file, of the structure factor
            // without it.  s^2 = 1 / (4 d^2) on the fixed cell.
            float h[3];
            for (int k = 0; k < 3; ++k) h[k] = cif_number(w[static_cast<std::size_t>(k + 2)]);
            const float a = 7.8f, b = 9.6f, cc = 6.9f;
            const float beta = (c.monoclinic ? 103.0f : 90.0f) * 3.14159265f / 180.0f;
            const float sb = std::sin(beta), cb = std::cos(beta);
            const float inv_d2 = (h[0] * h[0] / (a * a) + h[1] * h[1] * sb * sb / (b * b) + h[2] * h[2] / (cc * cc) -
                                  2.0f * h[0] * h[2] * cb / (a * cc)) /
                                 (sb * sb);
            const bool cif = w[1] != "planar_tls.ins"; // (a block of the CIF, or the SHELX file)
            const float program = f2[w[2] + "," + w[3] + "," + w[4]] *
                                  (cif ? std::exp(-2.0f * c.bov * inv_d2 / 4.0f) : 1.0f);
            // cctbx in fm^2 (its scattering lengths of C and O are the
            // program's), the program's F^2 to four decimals; the files give
            // coordinates and U to five decimals, which moves F^2 by up to some
            // 3e-4 of itself here: 1e-3 of it is allowed.
            EXPECT_NEAR(cif_number(w[5]) / 100.0f, program, 0.5e-4f + 1.0e-3f * program)
                << w[1] << " " << w[2] << " " << w[3] << " " << w[4];
            ++compared;
        }
        EXPECT_EQ(compared, 2 * static_cast<int>(hkl.size())) << read.text();
    }
}

} // namespace
