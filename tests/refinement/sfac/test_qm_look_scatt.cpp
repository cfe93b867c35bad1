// Tests of the species look-up: X-ray, electron and neutron species of the
// atoms of a phase from the library's tables (checked against the
// International Tables coefficients and the neutron lengths that cctbx
// gives), user-supplied species first, one species for a type shared by two
// phases, magnetic ions, objects, the stops on a type the tables lack and on
// a 31st species, and the interpolation of a tabulated species.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "sfac/QM_Look_Scatt.h"
#include "setup/QM_Running_Output.h"
#include "refinement/structure_factor_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace lsc = look_scatt;
namespace scatt = krsl_scattering_chemical_tables;

// A name as the listing prints a species name: four characters.
std::string ktr_pad(const std::string& s) { return s + std::string(4 - s.size(), ' '); }

class LookScatt : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        scatt::set_chem_info();
        scatt::set_delta_fp_fpp();
        scatt::set_xray_form();
        scatt::set_magnetic_form();
        ASSERT_EQ(krsl_text_records::open_unit(7, path("run.out"), "replace"), 0);
    }
    // Phase f with these atom types and labels, after the phases before it.
    void atoms(int f, std::vector<std::pair<std::string, std::string>> types, int jbt = 0) {
        qp::natom(f) = static_cast<int>(types.size());
        qp::jbt(f) = jbt;
        const int offset = atom_offset(f);
        for (std::size_t i = 0; i < types.size(); ++i) {
            const int g = offset + static_cast<int>(i) + 1;
            qp::ntyp(g) = types[i].first;
            qp::atext(g) = types[i].second;
            qp::n_t(g) = 0;
            qp::ptr(g, 1, 1) = qp::ptr(g, 2, 1) = 0;
        }
    }
    std::vector<std::string> listing() {
        krsl_text_records::close_unit(7);
        return file_lines("run.out");
    }
};

// The X-ray species of PbSO4 and quartz: one record per element, the
// coefficients of the International Tables (as cctbx has them), f(0), Z,
// f' and f'' of the anode; the same species for the second phase's oxygen
// and silicon; the neutron lengths those of cctbx's table.
TEST_F(LookScatt, SpeciesOfThePhasesFromTheTables) {
    const auto phases = cctbx_phases();
    const sf_phase& pbso4 = phases[2];
    const sf_phase& quartz = phases[3];
    struct row {
        const char* name;
        int radiation;
    };
    for (const row& r : {row{"X-rays", 2}, row{"neutrons", 1}}) {
        SCOPED_TRACE(r.name);
        qp::nsave(1) = 0;
        for (int k = 1; k <= qp::N_SPE; ++k) qp::nam(k, 1) = "";
        std::vector<std::pair<std::string, std::string>> t1, t2;
        for (const auto& a : pbso4.atoms) t1.push_back({r.radiation == 1 ? (a.species == "pb" ? "Pb" : a.species == "s" ? "S" : "O") : a.species, a.label});
        for (const auto& a : quartz.atoms) t2.push_back({r.radiation == 1 ? (a.species == "si" ? "Si" : "O") : a.species, a.label});
        atoms(1, t1);
        atoms(2, t2);
        lsc::lookup(1, 1, qp::natom(1), 0, 3, r.radiation);
        lsc::lookup(1, 2, qp::natom(2), 0, 3, r.radiation);
        ASSERT_EQ(qp::nsave(1), 4); // pb, s, o, si
        // Atoms of one type share one species.
        EXPECT_EQ(qp::ptr(3, 1, 1), 3);
        EXPECT_EQ(qp::ptr(5, 1, 1), 3);
        EXPECT_EQ(qp::ptr(7, 1, 1), 3); // the oxygen of the second phase
        EXPECT_EQ(qp::ptr(6, 1, 1), 4);
        for (const sf_phase* p : {&pbso4, &quartz}) {
            for (const auto& sp : p->species) {
                SCOPED_TRACE(sp.name);
                int k = 0;
                for (int j = 1; j <= 4; ++j)
                    if (krsl_string_utilities::l_case(qp::nam(j, 1).trimmed()) == sp.name) k = j;
                ASSERT_GT(k, 0);
                if (r.radiation == 1) {
                    EXPECT_NEAR(qp::dfp(k, 1), sp.length, 2.0e-3f);
                    for (int c = 1; c <= 11; ++c) EXPECT_EQ(qp::ac(c, k, 1), 0.0f);
                    continue;
                }
                float f0 = 0.0f;
                for (int c = 1; c <= 9; ++c) {
                    EXPECT_NEAR(qp::ac(c, k, 1), sp.coef[c - 1], 2.0e-4f) << c;
                    if (c % 2 == 1) f0 += qp::ac(c, k, 1);
                }
                EXPECT_NEAR(qp::ac(10, k, 1), f0, 1.0e-4f);
                // f' and f'' at Cu K-alpha (Sasaki's table in cctbx; a few
                // hundredths apart between the published tables).
                EXPECT_NEAR(qp::dfp(k, 1), sp.fp, 0.1f);
                EXPECT_NEAR(qp::dfpp(k, 1), sp.fpp, 0.1f);
            }
        }
        EXPECT_EQ(qp::ac(11, 1, 1), r.radiation == 1 ? 0.0f : 82.0f);
    }
}

// User-supplied species come first and win over the table (their f', f''
// stay); the first species looked up follows them; electrons list f' and
// f'' as zero.
TEST_F(LookScatt, UserSpeciesAndElectrons) {
    qp::nscat(1) = 3;
    qp::nsave(1) = 0;
    const char* user[3] = {"o", "xx", "yy"};
    for (int k = 1; k <= 3; ++k) {
        qp::nam(k, 1) = user[k - 1];
        qp::dfp(k, 1) = 0.25f;
        qp::dfpp(k, 1) = 0.125f;
    }
    atoms(1, {{"O", "O1"}, {"Fe", "Fe1"}});
    lsc::lookup(1, 1, 2, 3, 3, 4);
    EXPECT_EQ(qp::ptr(1, 1, 1), 1);
    EXPECT_EQ(qp::dfp(1, 1), 0.25f);
    EXPECT_EQ(qp::ptr(2, 1, 1), 4);
    EXPECT_EQ(qp::nam(4, 1), "fe");
    EXPECT_EQ(qp::dfp(4, 1), 0.0f);
    EXPECT_EQ(qp::dfpp(4, 1), 0.0f);
    EXPECT_EQ(qp::ac(11, 4, 1), 26.0f);
    const auto lines = listing();
    bool found = false;
    for (const auto& l : lines)
        if (l.rfind(" FE ", 0) == 0) {
            found = true;
            EXPECT_NE(l.find("26.0000   0.0000   0.0000"), std::string::npos) << l;
        }
    EXPECT_TRUE(found);
}

// A magnetic atom typed M, element, valence in a phase of Jbt 10 takes the
// element's species in slot 1 and the magnetic ion in slot 2 (neutrons);
// objects find the species of their label or get a record of their own.
TEST_F(LookScatt, MagneticIonsAndObjects) {
    qp::nsave(1) = 0;
    atoms(1, {{"MFE3", "Fe1"}}, 10);
    qp::n_t(1) = 1;
    lsc::lookup(1, 1, 1, 0, 0, 1);
    const int k1 = qp::ptr(1, 1, 1), k2 = qp::ptr(1, 2, 1);
    ASSERT_GT(k1, 0);
    ASSERT_GT(k2, 0);
    EXPECT_EQ(qp::nam(k1, 1), "FE");
    EXPECT_NEAR(qp::dfp(k1, 1), scatt::get_fermi_length("Fe"), 1.0e-6f);
    EXPECT_EQ(qp::nam(k2, 1), "MFE3");
    EXPECT_NE(qp::ac(1, k2, 1), 0.0f);
    // Neutrons: an object takes the species of the first two characters of
    // its label (digit made a blank, upper case).
    atoms(2, {{"SPHS", "Cu1"}});
    lsc::lookup(1, 2, 1, 0, 0, 1);
    EXPECT_LT(qp::ptr(2, 1, 1), 0);
    EXPECT_EQ(qp::nam(-qp::ptr(2, 1, 1), 1), "CU");
    EXPECT_EQ(qp::iform_fac(2), 1);
    // X-rays: an object labelled with a digit in its second character finds
    // no species and scatters with f' = 1.
    qp::nsave(1) = 0;
    for (int k = 1; k <= qp::N_SPE; ++k) qp::nam(k, 1) = "";
    atoms(1, {{"SPHS", "C1"}});
    lsc::lookup(1, 1, 1, 0, 3, 2);
    const int k = -qp::ptr(1, 1, 1);
    ASSERT_GT(k, 0);
    EXPECT_TRUE(qp::nam(k, 1).blank());
    EXPECT_EQ(qp::dfp(k, 1), 1.0f);
    EXPECT_EQ(qp::ac(1, k, 1), 0.0f);
}

// Digits in names: a magnetic type whose element has one letter (MV3) gives
// the element "V" for slot 1; a neutron object labelled C1 finds carbon.
// The multipolar object MPOL takes its ion from its label (M and three
// characters, or M, two characters and a blank when the second is a digit)
// with <j0>, and <j2>, <j4> for table rows up to 97, <j6> for rows 59 to 97.
TEST_F(LookScatt, DigitsInNamesAndMultipolarIons) {
    qp::nsave(1) = 0;
    atoms(1, {{"MV3", "V1"}}, 10);
    qp::n_t(1) = 1;
    lsc::lookup(1, 1, 1, 0, 0, 1);
    atoms(2, {{"SPHS", "C1"}});
    lsc::lookup(1, 2, 1, 0, 0, 1);
    ASSERT_GT(qp::ptr(1, 1, 1), 0);
    EXPECT_EQ(qp::nam(qp::ptr(1, 1, 1), 1), "V");
    EXPECT_NEAR(qp::dfp(qp::ptr(1, 1, 1), 1), scatt::get_fermi_length("V"), 1.0e-6f);
    ASSERT_LT(qp::ptr(2, 1, 1), 0);
    EXPECT_EQ(qp::nam(-qp::ptr(2, 1, 1), 1), "C");
    EXPECT_NEAR(qp::dfp(-qp::ptr(2, 1, 1), 1), scatt::get_fermi_length("C"), 1.0e-6f);

    // X-rays: a magnetic atom of a phase of Jbt 10 or of a magnetic space
    // group scatters with its element; elsewhere the type is sought as it is.
    struct xray_row {
        int jbt;
        bool shubnikov;
        int nt;
        const char* species; // "" : the type is not found
    };
    for (const xray_row& r : {xray_row{10, false, 1, "fe"}, xray_row{0, true, 3, "fe"}, xray_row{15, false, 1, "fe"},
                              xray_row{10, false, 0, ""}, xray_row{0, false, 1, ""}}) {
        SCOPED_TRACE("Jbt " + std::to_string(r.jbt) + (r.shubnikov ? ", magnetic group" : "") + ", N_t " +
                     std::to_string(r.nt));
        qp::nsave(1) = 0;
        for (int k = 1; k <= qp::N_SPE; ++k) qp::nam(k, 1) = "";
        atoms(1, {{"MFE3", "Fe1"}}, r.jbt);
        qp::n_t(1) = r.nt;
        qp::gshubnikov(1) = r.shubnikov;
        if (*r.species == 0) {
            EXPECT_EXIT(
                {
                    catch_messages();
                    lsc::lookup(1, 1, 1, 0, 3, 2);
                },
                ::testing::ExitedWithCode(1), "");
        } else {
            lsc::lookup(1, 1, 1, 0, 3, 2);
            ASSERT_GT(qp::ptr(1, 1, 1), 0);
            EXPECT_EQ(qp::nam(qp::ptr(1, 1, 1), 1), r.species);
        }
        qp::gshubnikov(1) = false;
    }

    struct row {
        const char* label;
        const char* ion;
        bool j2, j6;
    };
    for (const row& r : {row{"Ce2a", "MCE2", true, true}, row{"Pr3", "MPR3", true, true},
                         row{"Mn2", "MMN2", true, false}, row{"Pd1", "MPD1", true, false},
                         row{"O1x", "MO1", false, false}}) {
        SCOPED_TRACE(r.label);
        ASSERT_EQ(krsl_text_records::open_unit(7, path("run.out"), "replace"), 0);
        qp::nsave(1) = 0;
        for (int k = 1; k <= qp::N_SPE; ++k) qp::nam(k, 1) = "";
        atoms(1, {{"MPOL", r.label}}, 1);
        lsc::lookup(1, 1, 1, 0, 0, 1);
        const int k = -qp::ptr(1, 2, 1);
        ASSERT_GT(k, 0);
        EXPECT_EQ(qp::nam(k, 1), r.ion);
        const long row_of = scatt::find_magnetic_form(r.ion);
        ASSERT_GT(row_of, 0);
        EXPECT_EQ(row_of >= 59 && row_of <= 97, r.j6);
        for (int j = 1; j <= 7; ++j) {
            EXPECT_EQ(qp::ac(j, k, 1), scatt::magnetic_form(row_of).coef(j));
            EXPECT_EQ(qp::ac(7 + j, k, 1), r.j2 ? scatt::magnetic_j2(row_of).coef(j) : 0.0f);
            EXPECT_EQ(qp::ac(14 + j, k, 1), r.j2 ? scatt::magnetic_j4(row_of).coef(j) : 0.0f);
            EXPECT_EQ(qp::ac(21 + j, k, 1),
                      r.j6 ? scatt::magnetic_j6(row_of - scatt::magnetic_j6_offset).coef(j) : 0.0f);
        }
        const auto lines = listing();
        int found = 0;
        for (const auto& l : lines) {
            if (l == " MPOL   Magnetic Form-factor of an user-supplied object") ++found;
            for (const char* tag : {"<j0>: ", "<j2>: ", "<j4>: ", "<j6>: "})
                if (l.rfind(" " + ktr_pad(r.ion) + " " + tag, 0) == 0) ++found;
        }
        EXPECT_EQ(found, 2 + (r.j2 ? 2 : 0) + (r.j6 ? 1 : 0));
    }
}

// An orbital model (DIPO, QUAD, HXAP) of a nuclear and magnetic phase whose
// radial code is tabulated takes the <j_L> of the ion its label names from
// the library's table, like MPOL: <j0> .. <j4> for a d ion, <j6> too for a
// rare earth; a species of that ion taken before with its <j0> alone (by a
// magnetic atom of type MNI2) gets the higher orders, and a user species of
// that name (a <j0> only) is not taken.  A hydrogen-like radial function
// and a model atom without a density record need no ion.
TEST_F(LookScatt, OrbitalModelsWithTabulatedRadialIntegrals) {
    struct row {
        const char* type;
        const char* label;
        int code;   // radial code; -99: no density record (N_t 0)
        const char* ion; // "": no magnetic species
    };
    const row rows[] = {{"QUAD", "Ni2", 0, "MNI2"}, {"DIPO", "Cu2", 1, "MCU2"}, {"HXAP", "Nd3", 2, "MND3"},
                        {"QUAD", "Ni2", 3, ""},     {"HXAP", "Nd3", -1, ""},    {"QUAD", "Ni2", -99, ""}};
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.type) + " " + std::to_string(r.code));
        ASSERT_EQ(krsl_text_records::open_unit(7, path("run.out"), "replace"), 0);
        qp::nsave(1) = 0;
        for (int k = 1; k <= qp::N_SPE; ++k) qp::nam(k, 1) = "";
        atoms(1, {{"MNI2", "Fe1"}, {r.type, r.label}}, 10);
        qp::n_t(1) = 1;
        qp::n_t(2) = r.code == -99 ? 0 : 4;
        qp::n_mul = 1;
        qp::sp_pointers(2) = 1;
        qp::den_nlm(1) = {};
        qp::den_nlm(1).ival(2) = r.code;
        lsc::lookup(1, 1, 2, 0, 0, 1);
        const auto lines = listing();
        EXPECT_LT(qp::ptr(2, 1, 1), 0); // the associated Fermi length
        if (*r.ion == 0) {
            EXPECT_EQ(qp::ptr(2, 2, 1), 0);
            continue;
        }
        const int k = -qp::ptr(2, 2, 1);
        ASSERT_GT(k, 0);
        EXPECT_EQ(qp::nam(k, 1), r.ion);
        const long rw = scatt::find_magnetic_form(r.ion);
        ASSERT_GT(rw, 0);
        const bool j6 = rw > scatt::magnetic_j6_offset;
        for (int j = 1; j <= 7; ++j) {
            EXPECT_EQ(qp::ac(j, k, 1), scatt::magnetic_form(rw).coef(j));
            EXPECT_EQ(qp::ac(7 + j, k, 1), scatt::magnetic_j2(rw).coef(j));
            EXPECT_EQ(qp::ac(14 + j, k, 1), scatt::magnetic_j4(rw).coef(j));
            EXPECT_EQ(qp::ac(21 + j, k, 1), j6 ? scatt::magnetic_j6(rw - scatt::magnetic_j6_offset).coef(j) : 0.0f);
        }
        // The ion of atom 1 (MNI2, <j0> only) is shared with the d orbital.
        if (std::string(r.ion) == "MNI2") {
            EXPECT_EQ(qp::ptr(1, 2, 1), k);
        } else {
            EXPECT_NE(std::find(lines.begin(), lines.end(),
                                " " + std::string(r.type) + "   Magnetic Form-factor of an user-supplied object"),
                      lines.end());
        }
    }
    // A user species of the ion's name is passed over for the table's.
    ASSERT_EQ(krsl_text_records::open_unit(7, path("run.out"), "replace"), 0);
    qp::nsave(1) = 0;
    for (int k = 1; k <= qp::N_SPE; ++k) qp::nam(k, 1) = "";
    qp::nam(1, 1) = "MNI2";
    atoms(1, {{"QUAD", "Ni2"}}, 10);
    qp::n_t(1) = 4;
    qp::sp_pointers(1) = 1;
    qp::den_nlm(1).ival(2) = 0;
    lsc::lookup(1, 1, 1, 1, 0, 1);
    listing();
    EXPECT_GT(-qp::ptr(1, 2, 1), 1);
    EXPECT_EQ(qp::ac(8, -qp::ptr(1, 2, 1), 1), scatt::magnetic_j2(scatt::find_magnetic_form("MNI2")).coef(1));
    EXPECT_EQ(lsc::model_ion("Ni2"), "MNI2");
    EXPECT_EQ(lsc::model_ion("u4a"), "MU4");
    EXPECT_EQ(lsc::tabulated_orders("MNI2"), 3);
    EXPECT_EQ(lsc::tabulated_orders("MND3"), 4);
    EXPECT_EQ(lsc::tabulated_orders("MQQ3"), 0);
}

// The neutron species of an ion take the scattering length of its element,
// which the charge does not change: a two-letter element read its symbol
// from the first two characters (Fe+3, Fe3+), but a one-letter element
// followed by its charge (O-2, the X-ray tables' spelling of the oxide ion,
// or O2-) read "O-" or "O2" and stopped the run, naming the type.
TEST_F(LookScatt, NeutronSpeciesOfIonsTakeTheLengthOfTheirElement) {
    const auto length = [this](const std::string& type) {
        qp::nsave(1) = 0;
        for (int k = 1; k <= qp::N_SPE; ++k) qp::nam(k, 1) = "";
        atoms(1, {{type, "X1"}});
        lsc::lookup(1, 1, 1, 0, 0, 1);
        EXPECT_EQ(qp::nsave(1), 1) << type;
        EXPECT_EQ(qp::nam(1, 1).trimmed(), type);
        return qp::dfp(1, 1);
    };
    const struct {
        const char* element;
        std::vector<const char*> ions;
    } rows[] = {{"O", {"O-2", "O2-", "O-1", "o-2"}}, {"Fe", {"Fe+3", "Fe3+", "FE+2"}}, {"H", {"H+1", "H1+", "H-1", "H+"}},
                {"N", {"N+5", "N3-"}}};
    for (const auto& r : rows) {
        const float element = length(r.element);
        EXPECT_NE(element, 0.0f) << r.element;
        for (const char* ion : r.ions) EXPECT_EQ(length(ion), element) << ion;
    }
}

// A type the tables do not hold ends the run at set-up with its name; so do
// a 31st species and a user species of kind 2 that is not in the table.
TEST_F(LookScatt, MissingSpeciesStopTheRunWithTheirNames) {
    struct row {
        const char* name;
        std::function<void()> call;
        const char* named, *stop;
    };
    std::vector<row> rows = {
        {"X-ray type",
         [this] {
             atoms(1, {{"O", "O1"}, {"Qz", "Q1"}});
             lsc::lookup(1, 1, 2, 0, 3, 2);
         },
         "NOT FOUND for * Qz", "Some scattering coefficients NOT FOUND"},
        {"neutron type",
         [this] {
             atoms(1, {{"Qz", "Q1"}});
             lsc::lookup(1, 1, 1, 0, 0, 1);
         },
         "Scattering length NOT FOUND for *Qz", "Some scattering length NOT FOUND"},
        {"magnetic ion",
         [this] {
             atoms(1, {{"MQZ3", "Q1"}}, 1);
             lsc::lookup(1, 1, 1, 0, 0, 1);
         },
         "NOT FOUND for * MQZ3", "Some scattering coefficients NOT FOUND"},
        {"user species by name",
         [] {
             qp::nam(1, 1) = "Qq";
             lsc::look_for(1, 1);
         },
         "NOT FOUND for * Qq", "Some scattering coefficients NOT FOUND"},
        {"31st species",
         [this] {
             qp::nscat(1) = 29;
             for (int k = 1; k <= 29; ++k) qp::nam(k, 1) = "u" + std::to_string(k);
             atoms(1, {{"O", "O1"}, {"Fe", "Fe1"}});
             lsc::lookup(1, 1, 2, 29, 3, 2);
         },
         "Maximum number of chemical species: 30", "Too many chemical species"},
    };
    // A digit after one letter with no sign is no charge: Cl, Co, Ho typed
    // with a digit for a letter, or an isotope, is not taken for carbon,
    // hydrogen or natural boron.
    static const struct {
        const char* type;
        const char* named;
    } not_ions[] = {{"C1", "NOT FOUND for *C1"}, {"C0", "NOT FOUND for *C0"}, {"H0", "NOT FOUND for *H0"},
                    {"B11", "NOT FOUND for *B11"}};
    for (const auto& t : not_ions)
        rows.push_back({t.type,
                        [this, type = t.type] {
                            atoms(1, {{type, "X1"}});
                            lsc::lookup(1, 1, 1, 0, 0, 1);
                        },
                        t.named, "Some scattering length NOT FOUND"});
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EXIT(
            {
                catch_messages();
                r.call();
            },
            ::testing::ExitedWithCode(1), "");
        const auto lines = file_lines("messages.txt");
        ASSERT_GE(lines.size(), 2u);
        EXPECT_NE(lines[lines.size() - 2].find(r.named), std::string::npos) << lines[lines.size() - 2];
        EXPECT_NE(lines.back().find(r.stop), std::string::npos) << lines.back();
    }
}

// The coefficients of a user species of kind 2 by its name.
TEST_F(LookScatt, UserSpeciesByName) {
    qp::nam(1, 1) = "CU";
    qp::dfp(1, 1) = -1.5f;
    lsc::look_for(1, 1);
    EXPECT_EQ(qp::nam(1, 1), "cu");
    EXPECT_EQ(qp::ac(11, 1, 1), 29.0f);
    EXPECT_NEAR(qp::ac(10, 1, 1), 29.0f, 0.1f);
    EXPECT_EQ(qp::dfp(1, 1), -1.5f);
}

// The user-supplied species at set-up: X-rays take a kind-2 species from
// the table by name and lower-case the names of kind 0; neutrons with only
// kind-0 species list scattering lengths and clear the coefficients;
// electrons clear f' and f''.
TEST_F(LookScatt, UserSpeciesAtSetUp) {
    struct row {
        const char* name;
        int job;
        const char* heading;
    };
    for (const row& r : {row{"X-rays", 0, " => Scattering factors ==>"},
                         row{"neutrons", 1, " => Scattering lengths (real & imaginary parts) ==>"},
                         row{"electrons", 4, " => Scattering factors ==>"}}) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(krsl_text_records::open_unit(7, path("setup.out"), "replace"), 0);
        qp::jobtyp(1) = r.job;
        qp::nscat(1) = r.job == 1 ? 1 : 2;
        qp::nam(1, 1) = "Fe";
        qp::ity(1, 1) = 0;
        qp::nam(2, 1) = "CU";
        qp::ity(2, 1) = 2;
        for (int k = 1; k <= 2; ++k) {
            qp::dfp(k, 1) = 0.5f;
            qp::dfpp(k, 1) = 0.25f;
            for (int c = 1; c <= 9; ++c) qp::ac(c, k, 1) = 5.0f;
        }
        qm_running_output::scattering_factors(1);
        krsl_text_records::close_unit(7);
        const auto lines = file_lines("setup.out");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], r.heading);
        if (r.job == 1) {
            EXPECT_EQ(qp::nam(1, 1), "Fe");
            EXPECT_EQ(qp::ac(1, 1, 1), 0.0f);
            EXPECT_EQ(qp::dfp(1, 1), 0.5f);
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[1], "    For Fe     0.500000  0.250000");
            continue;
        }
        EXPECT_EQ(qp::nam(1, 1), "fe");
        EXPECT_EQ(qp::nam(2, 1), "cu");
        EXPECT_EQ(qp::ac(11, 2, 1), 29.0f);
        EXPECT_NE(qp::ac(1, 2, 1), 5.0f);
        EXPECT_EQ(qp::ac(1, 1, 1), 5.0f);
        EXPECT_EQ(qp::dfp(2, 1), r.job == 4 ? 0.0f : 0.5f);
        EXPECT_EQ(lines.back().rfind("    Coefficients: ", 0), 0u) << lines.back();
    }
}

// Interpolation of a tabulated species: the points themselves, between
// them, the end values outside, one point everywhere.
TEST_F(LookScatt, InterpolationOfATable) {
    const float xs[4] = {0.0f, 200.0f, 600.0f, 1000.0f};
    const float vs[4] = {8.0f, 6.0f, 3.0f, 2.0f};
    for (int i = 1; i <= 4; ++i) qp::star(i, 2, 1) = xs[i - 1], qp::ac(i, 2, 1) = vs[i - 1];
    qp::npsc(2, 1) = 4;
    struct row {
        float s, v;
    };
    for (const row& r : {row{-5.0f, 8.0f}, row{0.0f, 8.0f}, row{100.0f, 7.0f}, row{200.0f, 6.0f},
                         row{500.0f, 3.75f}, row{1000.0f, 2.0f}, row{1500.0f, 2.0f}}) {
        float v = 1.0f;
        lsc::sfint(1, r.s, 2, v);
        EXPECT_FLOAT_EQ(v, r.v) << r.s;
    }
    qp::npsc(2, 1) = 1;
    for (float s : {-1.0f, 0.0f, 700.0f}) {
        float v = 1.0f;
        lsc::sfint(1, s, 2, v);
        EXPECT_EQ(v, 8.0f);
    }
}

} // namespace
