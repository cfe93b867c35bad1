// Element table: rows, lookups and their key rules, symbols from atom labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "library/test_support.h"

namespace scatt = krsl_scattering_chemical_tables;

namespace {

// Checks a shared element table of 108 rows and the lookups that read it, comparing stored values
// with literals, with a fixture file and with rules that hold across rows. This array gives the
// row order the tests rely on: entry i - 1 is the symbol of row i. Rows 1 to 105 run by atomic
// number, and BS, ZE and D follow as rows 106 to 108. Tests reach rows by number or through row(),
// which fills the table first. Since the table is global, a test that releases or alters it has to
// leave it filled for later readers.
const char* const symbols[108] = {
    "H",  "HE", "LI", "BE", "B",  "C",  "N",  "O",  "F",  "NE", "NA", "MG", "AL", "SI", "P",  "S",  "CL", "AR",
    "K",  "CA", "SC", "TI", "V",  "CR", "MN", "FE", "CO", "NI", "CU", "ZN", "GA", "GE", "AS", "SE", "BR", "KR",
    "RB", "SR", "Y",  "ZR", "NB", "MO", "TC", "RU", "RH", "PD", "AG", "CD", "IN", "SN", "SB", "TE", "I",  "XE",
    "CS", "BA", "LA", "CE", "PR", "ND", "PM", "SM", "EU", "GD", "TB", "DY", "HO", "ER", "TM", "YB", "LU", "HF",
    "TA", "W",  "RE", "OS", "IR", "PT", "AU", "HG", "TL", "PB", "BI", "PO", "AT", "RN", "FR", "RA", "AC", "TH",
    "PA", "U",  "NP", "PU", "AM", "CM", "BK", "CF", "ES", "FM", "MD", "NO", "LR", "KU", "HA", "BS", "ZE", "D"};

// Matches case exactly against the upper-case list, so "FE" gives 26 while "Fe" gives 0. Zero lies
// below the table's lower bound of 1 and means that no row was found.
long row_of(const std::string& sym) {
    for (long i = 1; i <= 108; ++i)
        if (sym == symbols[i - 1]) return i;
    return 0;
}

// Refills the table at each call, so a value spoilt by an earlier test cannot leak in. The refill
// keeps the same storage, so a reference from an earlier call stays usable until the table is
// released. The symbol must be in the list, because an unknown one would ask for row 0.
const scatt::chem_data_type& row(const std::string& sym) {
    scatt::set_chem_info();
    return scatt::chem_info(row_of(sym));
}

// Symbols from first to last, both included, in row order.
std::vector<std::string> range(const std::string& first, const std::string& last) {
    // Both ends must be listed symbols, since an unknown first would start at index -1. BK to HA
    // covers rows 97 to 105 and yields nine symbols. An end that lies before the start yields an
    // empty vector.
    std::vector<std::string> v;
    for (long i = row_of(first); i <= row_of(last); ++i) v.push_back(symbols[i - 1]);
    return v;
}

} // namespace

// Follows the table through release, filling by a lookup, refill and a second release. Each step
// depends on the state left by the one before, so the order matters.
TEST(ElementTable, LifecycleFillsOnDemandAndRefillsInPlace) {
    // Declared first, so its destructor runs after the releases and refills below, also when an
    // ASSERT leaves the test early.
    const krsl_test::scoped_table keep(scatt::chem_info, scatt::set_chem_info, scatt::remove_chem_info);
    scatt::remove_chem_info();
    scatt::remove_chem_info(); // nothing allocated: nothing happens
    EXPECT_FALSE(scatt::chem_info.allocated());
    EXPECT_FLOAT_EQ(scatt::get_atomic_mass("fe"), 55.847f); // a lookup fills the table
    // An ASSERT, because the steps below write to row 26 directly and need allocated storage.
    ASSERT_TRUE(scatt::chem_info.allocated());
    EXPECT_EQ(scatt::chem_info.lbound(), 1);
    EXPECT_EQ(scatt::chem_info.ubound(), 108);

    // The address and the spoilt weight test different things. An equal address shows that nothing
    // was reallocated, and the return of iron's weight from -1 to 55.847 shows that an already
    // allocated table is still rewritten rather than skipped.
    const scatt::chem_data_type* storage = scatt::chem_info.data();
    scatt::chem_info(26).atomic_weight = -1.0f;
    scatt::set_chem_info(); // refills the same rows
    EXPECT_EQ(scatt::chem_info.data(), storage);
    EXPECT_FLOAT_EQ(scatt::chem_info(26).atomic_weight, 55.847f);

    scatt::remove_chem_info();
    EXPECT_FALSE(scatt::chem_info.allocated());
    // Uses another lookup than the first fill did, so filling on demand is shown for the radius
    // lookup as well as for the mass lookup.
    EXPECT_FLOAT_EQ(scatt::get_covalent_radius("O1"), 0.73f); // filled again after a release
    EXPECT_TRUE(scatt::chem_info.allocated());
}

TEST(ElementTable, SymbolsNamesAndNumbersInRowOrder) {
    scatt::set_chem_info();
    for (long i = 1; i <= 108; ++i) {
        const scatt::chem_data_type& e = scatt::chem_info(i);
        // Table symbols are two characters wide, so the one-letter "H" has to be compared as "H"
        // plus a blank.
        EXPECT_EQ(e.symbol.str(), krsl_text_records::padded(symbols[i - 1], 2)) << i;
        // The last three rows repeat numbers already used: BS has 5, ZE and D have 1. Row number
        // and atomic number therefore agree only up to row 105, and code that indexes by atomic
        // number depends on that.
        if (i <= 105) {
            EXPECT_EQ(e.atomic_number, i) << symbols[i - 1];
        }
        // Rows 104 and 105, KU and HA, carry a symbol and a number but a blank name. The extra
        // rows from 106 on are named again.
        if (i <= 103 || i >= 106) {
            EXPECT_FALSE(e.element_name.blank()) << symbols[i - 1];
        } else {
            EXPECT_TRUE(e.element_name.blank()) << symbols[i - 1];
        }
    }
    // Pins spellings that have variants, such as "Aluminum", "Cesium" and "Sulfur", since the loop
    // above only tests whether a name is blank.
    EXPECT_EQ(row("FE").element_name, "Iron");
    EXPECT_EQ(row("AL").element_name, "Aluminum");
    EXPECT_EQ(row("CS").element_name, "Cesium");
    EXPECT_EQ(row("S").element_name, "Sulfur");
    EXPECT_EQ(row("PR").element_name, "Praseodymium");
}

// One expected row. Members are filled by position from the braces below, so reordering them would
// silently shift the float values into the wrong checks.
struct full_row {
    const char* symbol;
    const char* name;
    int z;
    float weight, covalent, second, volume;
    // Pairs of oxidation state and ionic radius in slot order. A radius of 0 beside a non-zero
    // state is legal, as for H at +1, and means that the state is listed without a radius.
    std::vector<std::pair<int, float>> states;
    float coherent, incoherent, absorption;
};

TEST(ElementTable, RowsGivenInFull) {
    // Mixes ordinary elements with the edge rows: NE has no states, KU and HA have no name and
    // hardly any data, and BS, ZE and D stand outside the run of atomic numbers.
    const full_row rows[] = {
        {"H", "Hydrogen", 1, 1.00797f, 0.32f, 1.33f, 14.1f, {{-1, 2.08f}, {1, 0.0f}}, -0.3739f, 80.26f, 0.3326f},
        {"C", "Carbon", 6, 12.011f, 0.77f, 1.7f, 5.3f, {{2, 0.0f}, {-4, 2.6f}, {4, 0.15f}}, 0.6646f, 0.001f, 0.0035f},
        {"O", "Oxygen", 8, 15.9994f, 0.73f, 1.5f, 14.0f, {{-2, 1.4f}, {6, 0.09f}}, 0.5803f, 0.0f, 0.00019f},
        {"NE", "Neon", 10, 20.179f, 0.71f, 1.5f, 16.8f, {}, 0.4566f, 0.008f, 0.0039f},
        {"FE", "Iron", 26, 55.847f, 1.17f, 2.44f, 7.1f, {{2, 0.76f}, {3, 0.64f}}, 0.945f, 0.4f, 2.56f},
        {"NI", "Nickel", 28, 58.7f, 1.16f, 2.6f, 6.6f, {{2, 0.74f}, {3, 0.63f}}, 1.03f, 5.2f, 4.49f},
        {"GD", "Gadolinium", 64, 157.25f, 1.61f, 2.89f, 19.9f, {{3, 1.02f}}, 0.65f, 0.0f, 49700.0f},
        {"U", "Uranium", 92, 238.029f, 1.42f, 2.68f, 12.5f, {{3, 1.11f}, {4, 0.97f}, {5, 0.0f}, {6, 0.0f}}, 0.8417f,
         0.005f, 7.57f},
        {"KU", "", 104, 261.0f, 0.0f, 0.0f, 0.0f, {{4, 0.0f}}, 0.0f, 0.0f, 0.0f},
        {"HA", "", 105, 262.0f, 0.0f, 0.0f, 0.0f, {}, 0.0f, 0.0f, 0.0f},
        {"BS", "Boron-11", 5, 10.81f, 0.82f, 1.93f, 4.6f, {{3, 0.2f}}, 0.665f, 1.7f, 767.0f},
        {"ZE", "Zero-scatter", 1, 0.0f, 0.82f, 1.93f, 4.6f, {}, 0.0f, 0.0f, 0.0f},
        {"D", "Deuterium", 1, 2.00797f, 0.32f, 1.33f, 14.1f, {{-1, 2.08f}, {1, 0.0f}}, 0.6671f, 0.0f, 0.0f},
    };
    for (const full_row& r : rows) {
        SCOPED_TRACE(r.symbol);
        const scatt::chem_data_type& e = row(r.symbol);
        EXPECT_EQ(e.element_name, r.name);
        EXPECT_EQ(e.atomic_number, r.z);
        // Exact float comparison is intended here and below. The table should hold the float
        // nearest to the decimal shown, so there is no rounding to allow for.
        EXPECT_EQ(e.atomic_weight, r.weight);
        EXPECT_EQ(e.covalent_radius, r.covalent);
        EXPECT_EQ(e.second_radius, r.second);
        EXPECT_EQ(e.atomic_volume, r.volume);
        // Slots count from 1 and the vector from 0. Slots past the end of the short list must be
        // zero: FE lists two states, so slots 3, 4 and 5 expect state 0 and radius 0.
        for (long k = 1; k <= 5; ++k) {
            std::size_t s = static_cast<std::size_t>(k - 1);
            EXPECT_EQ(e.oxidation_states(k), s < r.states.size() ? r.states[s].first : 0) << k;
            EXPECT_EQ(e.ionic_radii(k), s < r.states.size() ? r.states[s].second : 0.0f) << k;
        }
        EXPECT_EQ(e.coherent_length, r.coherent);
        EXPECT_EQ(e.incoherent_xs, r.incoherent);
        EXPECT_EQ(e.absorption_xs, r.absorption);
    }
    // Boron-11 is boron but for its coherent length; D is H but for weight and neutron data.
    const scatt::chem_data_type& b = row("B");
    EXPECT_EQ(b.element_name, "Boron");
    EXPECT_EQ(b.atomic_weight, 10.81f);
    EXPECT_EQ(b.covalent_radius, 0.82f);
    EXPECT_EQ(b.incoherent_xs, 1.7f);
    EXPECT_EQ(b.absorption_xs, 767.0f);
    // Compares whole arrays, unused slots included. The calls to row("BS") refill the table while
    // b is held, which works because the rows stay where they are.
    EXPECT_EQ(b.oxidation_states, row("BS").oxidation_states);
    EXPECT_EQ(b.ionic_radii, row("BS").ionic_radii);
    EXPECT_NE(b.coherent_length, row("BS").coherent_length);
}

TEST(ElementTable, ValuesFixedForRadioactiveAndHeavyRows) {
    // Whole-number weights for these rows. They are small enough to be exact as floats, so
    // equality can be used.
    const std::map<std::string, float> mass_numbers = {
        {"TC", 97},  {"PM", 145}, {"PO", 209}, {"AT", 210}, {"RN", 222}, {"FR", 223}, {"AC", 227},
        {"PU", 244}, {"AM", 243}, {"CM", 247}, {"BK", 247}, {"CF", 251}, {"ES", 254}, {"FM", 257},
        {"MD", 258}, {"NO", 255}, {"LR", 260}, {"KU", 261}, {"HA", 262}};
    for (const auto& [s, m] : mass_numbers) EXPECT_EQ(row(s).atomic_weight, m) << s;
    EXPECT_EQ(row("TI").atomic_weight, 47.867f);

    // Values stand in the order coherent length, incoherent and absorption cross section, the
    // order of the checks in the loop below.
    struct neutron { const char* s; float b, inc, abs; };
    const neutron given[] = {{"TC", 0.68f, 0.5f, 20.0f},   {"PM", 1.26f, 1.3f, 168.4f}, {"RA", 1.0f, 0.0f, 12.8f},
                             {"PA", 0.91f, 0.1f, 200.6f},  {"NP", 1.055f, 0.5f, 175.9f}, {"PU", 1.41f, 0.0f, 558.0f},
                             {"AM", 0.83f, 0.3f, 75.3f},   {"CM", 0.95f, 0.0f, 16.2f}};
    for (const neutron& n : given) {
        EXPECT_EQ(row(n.s).coherent_length, n.b) << n.s;
        EXPECT_EQ(row(n.s).incoherent_xs, n.inc) << n.s;
        EXPECT_EQ(row(n.s).absorption_xs, n.abs) << n.s;
    }

    // Zero stands for "no value" in these columns. Each list names the elements without one, and
    // the tail from BK to HA is common to the three lists, so it is appended by range.
    std::vector<std::string> no_neutron = {"PO", "AT", "RN", "FR", "AC"};
    for (const std::string& s : range("BK", "HA")) no_neutron.push_back(s);
    std::vector<std::string> no_covalent = {"YB", "AT", "RN", "FR", "RA", "AC", "PA", "NP", "PU", "AM", "CM"};
    for (const std::string& s : range("BK", "HA")) no_covalent.push_back(s);
    std::vector<std::string> no_volume = {"TC", "PM", "AT", "RN", "FR", "AC", "PU", "CM"};
    for (const std::string& s : range("BK", "HA")) no_volume.push_back(s);
    // Stops at 105 because the extra rows follow other rules: ZE, for one, has zero neutron data
    // by design and is in none of the lists.
    for (long i = 1; i <= 105; ++i) {
        const std::string s = symbols[i - 1];
        const scatt::chem_data_type& e = row(s);
        bool zn = std::find(no_neutron.begin(), no_neutron.end(), s) != no_neutron.end();
        // Tested in one direction only. A zero can also be a real value, as the incoherent cross
        // section of O or GD is, so unlisted elements with zeros are not reported.
        if (zn) {
            EXPECT_EQ(e.coherent_length, 0.0f) << s;
            EXPECT_EQ(e.incoherent_xs, 0.0f) << s;
            EXPECT_EQ(e.absorption_xs, 0.0f) << s;
        }
        bool zc = std::find(no_covalent.begin(), no_covalent.end(), s) != no_covalent.end();
        // Comparing two truth values tests both directions: a listed element must have no radius,
        // and an unlisted one must have a radius. The volume and the second radius are tested the
        // same way.
        EXPECT_EQ(e.covalent_radius == 0.0f, zc) << s;
        bool zv = std::find(no_volume.begin(), no_volume.end(), s) != no_volume.end();
        EXPECT_EQ(e.atomic_volume == 0.0f, zv) << s;
        // The second radius ends later than the covalent one. BK and CF, rows 97 and 98, still
        // have it, while rows 99 to 105 have neither.
        bool z2 = i >= row_of("ES");
        EXPECT_EQ(e.second_radius == 0.0f, z2) << s;
        // The two radii can be ordered only where both exist. For H this compares 1.33 with 0.32.
        if (!zc && !z2) {
            EXPECT_GT(e.second_radius, e.covalent_radius) << s;
        }
    }
}

TEST(ElementTable, OxidationStatesFillFromFirstSlotWithDistinctValues) {
    scatt::set_chem_info();
    for (long i = 1; i <= 108; ++i) {
        const scatt::chem_data_type& e = scatt::chem_info(i);
        SCOPED_TRACE(symbols[i - 1]);
        // Turns true at the first zero state and stays true for the row. A state or a radius after
        // a gap then fails, so code may stop reading at the first zero.
        bool empty = false;
        for (long k = 1; k <= 5; ++k) {
            int st = e.oxidation_states(k);
            if (st == 0) empty = true;
            if (empty) {
                EXPECT_EQ(st, 0) << "slot " << k;
                EXPECT_EQ(e.ionic_radii(k), 0.0f) << "slot " << k;
            }
            // Compares each state with the slots before it, so a search by state can match one
            // slot at most. Zeros are left out because unused slots repeat them.
            for (long m = 1; m < k; ++m) {
                if (st != 0) {
                    EXPECT_NE(e.oxidation_states(m), st);
                }
            }
            EXPECT_GE(e.ionic_radii(k), 0.0f);
            EXPECT_LT(e.ionic_radii(k), 3.0f);
        }
    }
}

// Weights, neutron lengths and cross sections of every element against the
// reference packages (Sears 1992 neutron table, IUPAC atomic weights).
TEST(ElementTable, AgreesWithReferenceTablesForEveryElement) {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/scattering_tables/elements_reference.txt");
    ASSERT_TRUE(in) << "elements_reference.txt";
    // Rows whose values the table fixes itself (older standard values).
    const std::vector<std::string> own_weight = {"H", "B", "C", "O", "NE", "FE", "NI", "GD", "U", "TI", "TC", "PM",
                                                 "PO", "AT", "RN", "FR", "AC", "PU", "AM", "CM", "BK", "CF", "ES",
                                                 "FM", "MD", "NO", "LR"};
    // Kept apart from the weight list because the two differ. TI has its own weight but takes part
    // in the neutron comparison, while RA, PA and NP are the reverse.
    const std::vector<std::string> own_neutron = {"H", "B", "C", "O", "NE", "FE", "NI", "GD", "U", "TC", "PM", "RA",
                                                  "PA", "NP", "PU", "AM", "CM"};
    auto has = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    scatt::set_chem_info();
    std::string line;
    int n = 0, checked_b = 0;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with # carry no data and must not reach the row count.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        int z;
        // The value columns are read as text because "-" marks a missing entry, on which std::stod
        // would throw. Absorption comes before the incoherent cross section in the file.
        std::string s, m1, m2, b, ab, inc;
        is >> z >> s >> m1 >> m2 >> b >> ab >> inc;
        ++n;
        // The atomic number serves directly as the row number. The symbol check that follows stops
        // the test if file and table ever fall out of step.
        const scatt::chem_data_type& e = scatt::chem_info(z);
        SCOPED_TRACE(s);
        ASSERT_EQ(e.symbol.trimmed(), s);
        if (!has(own_weight, s)) {
            // Tolerances are relative. For a weight of 100 the first source allows 0.0002 and the
            // second, looser one 0.06.
            EXPECT_NEAR(e.atomic_weight, std::stod(m1), 2e-6 * std::stod(m1));
            if (m2 != "-") {
                EXPECT_NEAR(e.atomic_weight, std::stod(m2), 6e-4 * std::stod(m2));
            }
        } else if (z <= 92 && s != "TC" && s != "PM" && s != "PO" && s != "AT" && s != "RN" && s != "FR" &&
                   s != "AC") {
            // The table's own weights still agree with the current standard to 1.2e-4.
            EXPECT_NEAR(e.atomic_weight, std::stod(m1), 1.2e-4 * std::stod(m1));
        }
        if (!has(own_neutron, s) && b != "-") {
            // Division by ten brings the file's length to the table's unit, so 9.45 would be
            // compared as 0.945. Lengths can be negative, hence fabs, and the constant term keeps
            // the tolerance above zero for a length of 0.
            EXPECT_NEAR(e.coherent_length, std::stod(b) / 10.0, 1e-6 + 1e-6 * std::fabs(std::stod(b)));
            EXPECT_NEAR(e.absorption_xs, std::stod(ab), 1e-6 * std::stod(ab) + 1e-9);
            EXPECT_NEAR(e.incoherent_xs, std::stod(inc), 1e-6 * std::stod(inc) + 1e-9);
            ++checked_b;
        }
    }
    EXPECT_EQ(n, 103);
    // Guards against comparisons that were silently skipped. With one line for each of the first
    // 103 elements, the 17 names in own_neutron leave 86, and 12 without neutron data leave 74.
    EXPECT_EQ(checked_b, 74);
}

TEST(ElementLookups, KeyRules) {
    struct cov_case { const char* name; float r; };
    // Digits, signs, underscores and blanks after a single letter are dropped, but a leading blank
    // is not. An unknown key gives the default 1.4, whereas Yb has a row without a radius and
    // gives 0. "OS1" must find osmium and not stop at oxygen.
    const cov_case cov[] = {{"O1", 0.73f},  {"Yb", 0.0f},   {"Xx", 1.4f},  {"FE12", 1.17f}, {"o", 0.73f},
                            {"O-", 0.73f},  {"O_", 0.73f},  {"o ", 0.73f}, {"", 1.4f},      {" O", 1.4f},
                            {"Os", row("OS").covalent_radius}, {"OS1", row("OS").covalent_radius}};
    for (const cov_case& c : cov) EXPECT_EQ(scatt::get_covalent_radius(c.name), c.r) << '"' << c.name << '"';

    struct mass_case { const char* s; float m; };
    // The mass lookup takes the first two characters as they stand, apart from case. "FE3+"
    // therefore finds iron, but "O1" finds nothing and gives 0. ZE also gives 0 from its real row,
    // so the result alone does not tell the two cases apart.
    const mass_case mass[] = {{"fe", 55.847f}, {"Ni", 58.7f}, {"O1", 0.0f}, {"D", 2.00797f},
                              {"o", 15.9994f}, {"FE3+", 55.847f}, {"Ze", 0.0f}, {"Q", 0.0f}};
    for (const mass_case& c : mass) EXPECT_EQ(scatt::get_atomic_mass(c.s), c.m) << c.s;
    EXPECT_EQ(scatt::get_atomic_vol("Fe"), 7.1f);
    EXPECT_EQ(scatt::get_atomic_vol("O1"), 0.0f); // plain key: no symbol

    struct ion_case { const char* s; int v; float r; };
    // The charge is passed as a number next to the label. A result of 0 covers three cases:
    // unknown element, state not listed, as Fe at 4, and state listed without a radius, as U at 6.
    const ion_case ions[] = {{"Fe", 3, 0.64f}, {"Fe", 4, 0.0f},  {"O2-", -2, 1.4f}, {"Mn", 7, 0.46f},
                             {"Fe", 0, 0.0f},  {"Xx", 2, 0.0f},  {"fe2+", 2, 0.76f}, {"U", 6, 0.0f}};
    for (const ion_case& c : ions) EXPECT_EQ(scatt::get_ionic_radius(c.s, c.v), c.r) << c.s << ' ' << c.v;

    // Neutron lookups drop a digit or a sign after one letter, and reach the extra rows D, Ze and
    // Bs by symbol. An unknown symbol gives 0.
    EXPECT_EQ(scatt::get_fermi_length("H1"), -0.3739f);
    EXPECT_EQ(scatt::get_fermi_length("D1"), 0.6671f);
    EXPECT_EQ(scatt::get_fermi_length("Ze"), 0.0f);
    EXPECT_EQ(scatt::get_fermi_length("Bs"), 0.665f);
    EXPECT_EQ(scatt::get_inc_xs("H+"), 80.26f);
    EXPECT_EQ(scatt::get_abs_xs("Gd3"), 49700.0f);
    EXPECT_EQ(scatt::get_abs_xs("Qq"), 0.0f);

    // The overloads with an output argument must agree with those that return a value. Successive
    // expected values differ, so a call that left r untouched would fail.
    float r = -1.0f;
    scatt::get_covalent_radius("Xx", r);
    EXPECT_EQ(r, 1.4f);
    scatt::get_ionic_radius("Fe", 2, r);
    EXPECT_EQ(r, 0.76f);
    scatt::get_atomic_mass("C", r);
    EXPECT_EQ(r, 12.011f);
}

TEST(ElementLookups, ChemicalSymbolOfLabels) {
    struct label_case { const char* label; const char* symbol; int z; };
    // A failed label gives "**" and 0. Two letters are read together, so "OW1" fails instead of
    // falling back to oxygen and "CA1" is calcium. Leading blanks are skipped here, unlike in the
    // radius lookup, and "O_1" is refused although "O_" works there.
    const label_case cases[] = {
        {"Fe3+", "Fe", 26}, {"O1", "O ", 8},   {"  cu2", "Cu", 29}, {"D2", "D ", 1},   {"Bs", "Bs", 5},
        {"Ze1", "Ze", 1},   {"OW1", "**", 0},  {"O_1", "**", 0},    {"C(1)", "**", 0}, {"CA1", "Ca", 20},
        {"OS1", "Os", 76},  {"O.5", "O ", 8},  {"N-", "N ", 7},     {"h", "H ", 1},    {"", "**", 0},
        {"Q1", "**", 0},    {"C'", "**", 0},   {"Cx", "**", 0},
    };
    for (const label_case& c : cases) {
        // Starting values that no case expects, so both outputs must be written on failure as well
        // as on success.
        std::string s(2, '?');
        int z = -5;
        scatt::get_chemsymb(c.label, s, z);
        EXPECT_EQ(s, c.symbol) << '"' << c.label << '"';
        EXPECT_EQ(z, c.z) << '"' << c.label << '"';
    }
    // The symbol takes the caller's length; the atomic number is optional.
    std::string one(1, '?'), four(4, '?'), none;
    // A short target cuts the symbol or the stars, a longer one is padded with blanks, and an
    // empty string grows to hold the two characters.
    scatt::get_chemsymb("O1", one);
    EXPECT_EQ(one, "O");
    scatt::get_chemsymb("Xx1", one);
    EXPECT_EQ(one, "*");
    scatt::get_chemsymb("fe", four);
    EXPECT_EQ(four, "Fe  ");
    scatt::get_chemsymb("Mn4+", none);
    EXPECT_EQ(none, "Mn");
    krsl_text_records::fstring<2> f2;
    int z = 0;
    scatt::get_chemsymb("ni2+", f2, z);
    EXPECT_EQ(f2.str(), "Ni");
    EXPECT_EQ(z, 28);
}

TEST(ElementLookups, ChemicalSymbolNormalisedInPlace) {
    // Callers normalise a symbol in place: the label and the symbol output are
    // the same text.
    struct in_place_case { const char* text; const char* symbol; int z; };
    // Label and output share storage, so the label must be read completely before the output is
    // written. Clearing the output first would turn "fe" into an unknown symbol.
    const in_place_case cases[] = {{"fe", "Fe", 26}, {"O2", "O ", 8}, {" k", "K ", 19}, {"xx", "**", 0}};
    for (const in_place_case& c : cases) {
        std::string s = c.text;
        int z = -1;
        scatt::get_chemsymb(s, s, z);
        EXPECT_EQ(s, c.symbol) << '"' << c.text << '"';
        EXPECT_EQ(z, c.z) << '"' << c.text << '"';
        // Repeats the case with a fixed-width text and without the atomic number, which takes the
        // same object through another form of the call.
        krsl_text_records::fstring<2> f(c.text);
        scatt::get_chemsymb(f, f);
        EXPECT_EQ(f.str(), c.symbol) << '"' << c.text << '"';
    }
}
