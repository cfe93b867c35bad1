// X-ray form-factor table, anomalous-dispersion table and anode wavelengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "library/test_support.h"

namespace scatt = krsl_scattering_chemical_tables;

namespace {

// Compares the X-ray form-factor table, the anomalous-dispersion table and the anode wavelengths
// with keys and numbers written out here or read from a fixture. The first two tables are filled
// by a set call and dropped by a remove call, so each test that reads them calls the matching set
// function first; the wavelengths are constant and need no set-up. Rows count from 1, and the nth
// word of a key list belongs to row n. Small helpers split a key into element and charge, from
// which the expected atomic numbers and electron counts follow. The last test makes bad accesses
// in child processes.
const char* const xray_keys =
    "h h-1 he li li+1 be be+2 b c cv n o o-1 f f-1 ne na na+1 mg mg+2 al al+3 si siv si+4 p s cl cl-1 ar "
    "k k+1 ca ca+2 sc sc+3 ti ti+2 ti+3 ti+4 v v+2 v+3 v+5 cr cr+2 cr+3 mn mn+2 mn+3 mn+4 fe fe+2 fe+3 co "
    "co+2 co+3 ni ni+2 ni+3 cu cu+1 cu+2 zn zn+2 ga ga+3 ge ge+4 as se br br-1 kr rb rb+1 sr sr+2 y y+3 zr "
    "zr+4 nb nb+3 nb+5 mo mo+3 mo+5 mo+6 tc ru ru+3 ru+4 rh rh+3 rh+4 pd pd+2 pd+4 ag ag+1 ag+2 cd cd+2 in "
    "in+3 sn sn+2 sn+4 sb sb+3 sb+5 te i i-1 xe cs cs+1 ba ba+2 la la+3 ce ce+3 ce+4 pr pr+3 pr+4 nd nd+3 pm "
    "pm+3 sm sm+3 eu eu+2 eu+3 gd gd+3 tb tb+3 dy dy+3 ho ho+3 er er+3 tm tm+3 yb yb+2 yb+3 lu lu+3 hf hf+4 "
    "ta ta+5 w w+6 re os os+4 ir ir+3 ir+4 pt pt+2 pt+4 au au+1 au+3 hg hg+1 hg+2 tl tl+1 tl+3 pb pb+2 pb+4 "
    "bi bi+3 bi+5 po at rn fr ra ra+2 ac ac+3 th th+4 pa u u+3 u+4 u+6 np np+3 np+4 np+6 pu pu+3 pu+4 pu+6 "
    "am cm bk cf o-2 ze d";

// The place of a symbol is its atomic number as far as bk at 97. Place 98 holds ze, not cf, so a
// lookup of atomic numbers through this list has to treat cf, ze and d separately.
const char* const anomalous_symbols =
    "h he li be b c n o f ne na mg al si p s cl ar k ca sc ti v cr mn fe co ni cu zn ga ge as se br kr rb sr "
    "y zr nb mo tc ru rh pd ag cd in sn sb te i xe cs ba la ce pr nd pm sm eu gd tb dy ho er tm yb lu hf ta w "
    "re os ir pt au hg tl pb bi po at rn fr ra ac th pa u np pu am cm bk ze";

using krsl_test::words;

// Charge of an X-ray key ("fe+3" 3, "o-2" -2, "cv" 0).
int charge_of(const std::string& key) {
    // Just one character after the sign is read, so a signed key must carry a single digit there.
    // Keys without a sign, "siv" among them, count as neutral.
    std::size_t p = key.find_first_of("+-");
    if (p == std::string::npos) return 0;
    int q = key[p + 1] - '0';
    return key[p] == '+' ? q : -q;
}

// The two valence keys carry no sign, so cutting at the sign would leave "cv" and "siv" whole and
// neither is in the element list. For other unsigned keys find_first_of gives npos and substr
// returns the whole key.
std::string element_of(const std::string& key) {
    if (key == "cv") return "c";
    if (key == "siv") return "si";
    return key.substr(0, key.find_first_of("+-"));
}

// At s = 0 each exponential is 1, so the b values drop out and the amplitudes and the constant
// simply add up.
float fx0(const scatt::xray_ff_coeff_type& r) { return r.a(1) + r.a(2) + r.a(3) + r.a(4) + r.c; }

// Linear search that returns the first matching row, or 0 when there is none, which cannot be
// mistaken for a row because the table starts at 1. The name is padded to the four characters of
// the stored symbol, so "fe" does not match "fe+3". Case is not folded here.
long xray_row(std::string_view name) {
    for (long i = 1; i <= scatt::xray_form.ubound(); ++i)
        if (scatt::xray_form(i).symbol.view() == krsl_text_records::padded(name, 4)) return i;
    return 0;
}

} // namespace

TEST(XrayFormTable, LifecycleKeepsStorageAndRewritesRows) {
    const krsl_test::scoped_table keep(scatt::xray_form, scatt::set_xray_form, scatt::remove_xray_form);
    scatt::remove_xray_form();
    EXPECT_FALSE(scatt::xray_form.allocated());
    scatt::remove_xray_form(); // absent: nothing happens
    scatt::set_xray_form();
    ASSERT_TRUE(scatt::xray_form.allocated());
    EXPECT_EQ(scatt::xray_form.lbound(), 1);
    EXPECT_EQ(scatt::xray_form.ubound(), 214);
    // The address is kept to show that a second set call on an allocated table refills the same
    // storage instead of allocating anew. Row 54 is spoiled in between, so the checks after that
    // call prove that the contents were really written again.
    const scatt::xray_ff_coeff_type* storage = scatt::xray_form.data();
    scatt::xray_form(54).a(1) = 0.0f;
    scatt::xray_form(54).symbol = "xx";
    scatt::set_xray_form();
    EXPECT_EQ(scatt::xray_form.data(), storage);
    EXPECT_EQ(scatt::xray_form(54).symbol, "fe+3");
    // Exact equality is sound here because both sides come from the same single-precision literal,
    // with no arithmetic in between.
    EXPECT_EQ(scatt::xray_form(54).a(1), 11.1764f);
    scatt::remove_xray_form();
    EXPECT_FALSE(scatt::xray_form.allocated());
    scatt::set_xray_form();
    EXPECT_TRUE(scatt::xray_form.allocated());
}

TEST(XrayFormTable, KeysInOrderDistinctLowerCaseWithAtomicNumbers) {
    scatt::set_xray_form();
    const std::vector<std::string> keys = words(xray_keys);
    // A wrong count must end the test at this point, because the loop below indexes keys up to
    // element 213.
    ASSERT_EQ(keys.size(), 214u);
    const std::vector<std::string> el = words(anomalous_symbols); // h .. bk in order of Z
    std::set<std::string> seen;
    for (long i = 1; i <= 214; ++i) {
        const scatt::xray_ff_coeff_type& r = scatt::xray_form(i);
        const std::string& k = keys[static_cast<std::size_t>(i - 1)];
        SCOPED_TRACE(k);
        EXPECT_EQ(r.symbol.str(), krsl_text_records::padded(k, 4));
        // The second member of the insert result is false when the symbol was already in the set,
        // so a duplicate key fails here.
        EXPECT_TRUE(seen.insert(r.symbol.str()).second);
        for (char c : r.symbol.view()) EXPECT_FALSE(c >= 'A' && c <= 'Z');
        // Both ze and d are stored with atomic number 1. The list would give 98 for ze, and d is
        // not in it at all.
        int z = 1; // ze and d
        if (k != "ze" && k != "d") {
            const std::string e = element_of(k);
            // The zero-based place plus one is the atomic number: "fe+3" reduces to "fe" at place
            // 25, which gives 26. An element that is not in the list makes find return the end and
            // gives 99, so a misspelt key shows up as a mismatch.
            z = k == "cf" ? 98 : static_cast<int>(std::find(el.begin(), el.end(), e) - el.begin()) + 1;
        }
        EXPECT_EQ(r.z, z);
    }
}

// fx(0) = a1 + a2 + a3 + a4 + c is the electron count of every scatterer:
// a transcription error in any amplitude or the constant shows here.
TEST(XrayFormTable, EveryRowAtZeroGivesItsElectronCount) {
    scatt::set_xray_form();
    for (long i = 1; i <= 214; ++i) {
        const scatt::xray_ff_coeff_type& r = scatt::xray_form(i);
        std::string k = r.symbol.trimmed();
        // A positive charge removes electrons and a negative one adds them: "fe+3" has 26 - 3 = 23
        // and "o-2" has 8 + 2 = 10. The row ze has atomic number 1 but scatters nothing, so its
        // count is set to 0.
        int electrons = k == "ze" ? 0 : r.z - charge_of(k);
        // The published fits of thallium and lead miss their count by 0.058
        // and 0.051 electrons.
        double tol = k == "tl" || k == "pb" ? 0.06 : 0.05;
        EXPECT_NEAR(fx0(r), electrons, tol) << k;
    }
    // These four rows are held to their own sums, far more tightly than the 0.05 above, which
    // would let a slip in the second decimal pass. For fe+3 the sum is 11.1764 + 7.3863 + 3.3948 +
    // 0.0724 + 0.9707 = 23.0006. The margins leave room for rounding in single-precision addition.
    EXPECT_NEAR(fx0(scatt::xray_form(1)), 0.999953f, 2e-6);
    EXPECT_NEAR(fx0(scatt::xray_form(54)), 23.0006f, 2e-5);
    EXPECT_NEAR(fx0(scatt::xray_form(36)), 18.0002f, 2e-5);
    EXPECT_NEAR(fx0(scatt::xray_form(211)), 97.961f, 1e-4);
}

TEST(XrayFormTable, TellingRowsExact) {
    // The arrays here count from 0 and the table's fields from 1, hence the k - 1 in the
    // comparisons. These rows also check the b values, which the electron count cannot see.
    struct xrow { long n; const char* key; int z; float a[4], b[4], c; };
    const xrow rows[] = {
        {1, "h", 1, {0.493002f, 0.322912f, 0.140191f, 0.04081f}, {10.5109f, 26.1257f, 3.14236f, 57.7997f}, 0.003038f},
        {9, "c", 6, {2.31f, 1.02f, 1.5886f, 0.865f}, {20.8439f, 10.2075f, 0.5687f, 51.6512f}, 0.2156f},
        {12, "o", 8, {3.0485f, 2.2868f, 1.5463f, 0.867f}, {13.2771f, 5.7011f, 0.3239f, 32.9089f}, 0.2508f},
        {13, "o-1", 8, {4.1916f, 1.63969f, 1.52673f, -20.307f}, {12.8573f, 4.17236f, 47.0179f, -0.01404f}, 21.9412f},
        {36, "sc+3", 21, {13.4008f, 8.0273f, 1.65943f, 1.57936f}, {0.29854f, 7.9629f, -0.28604f, 16.0662f}, -6.6667f},
        {52, "fe", 26, {11.7695f, 7.3573f, 3.5222f, 2.3045f}, {4.7611f, 0.3072f, 15.3535f, 76.8805f}, 1.0369f},
        {54, "fe+3", 26, {11.1764f, 7.3863f, 3.3948f, 0.0724f}, {4.6147f, 0.3005f, 11.6729f, 38.5566f}, 0.9707f},
        {89, "mo+6", 42, {17.8871f, 11.175f, 6.57891f, 0.0f}, {1.03649f, 8.48061f, 0.058881f, 0.0f}, 0.344941f},
        {211, "cf", 98, {36.9185f, 25.1995f, 18.3317f, 4.24391f}, {0.437533f, 3.00775f, 12.4044f, 83.7881f}, 13.2674f},
        {212, "o-2", 8, {4.758f, 3.637f, 0.0f, 0.0f}, {7.831f, 30.05f, 0.0f, 0.0f}, 1.594f},
        {213, "ze", 1, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f},
        {214, "d", 1, {0.493002f, 0.322912f, 0.140191f, 0.04081f}, {10.5109f, 26.1257f, 3.14236f, 57.7997f}, 0.003038f},
    };
    // Filling the table again makes the test independent of whatever an earlier test left in it.
    scatt::set_xray_form();
    for (const xrow& x : rows) {
        const scatt::xray_ff_coeff_type& r = scatt::xray_form(x.n);
        SCOPED_TRACE(x.key);
        EXPECT_EQ(r.symbol, x.key);
        EXPECT_EQ(r.z, x.z);
        for (long k = 1; k <= 4; ++k) {
            EXPECT_EQ(r.a(k), x.a[k - 1]) << "a" << k;
            EXPECT_EQ(r.b(k), x.b[k - 1]) << "b" << k;
        }
        EXPECT_EQ(r.c, x.c);
    }
}

TEST(XrayFormTable, SignsAndShortRowsAsTabulated) {
    scatt::set_xray_form();
    // The key must be in the table: for an unknown one xray_row gives 0, which lies below the
    // first row.
    auto r = [](const char* k) -> const scatt::xray_ff_coeff_type& { return scatt::xray_form(xray_row(k)); };
    EXPECT_LT(r("ca+2").b(1), 0.0f);
    for (const char* k : {"k+1", "sc+3", "ti+3", "ti+4"}) EXPECT_LT(r(k).b(3), 0.0f) << k;
    for (const char* k : {"o-1", "sr+2", "y+3", "zr+4", "rh+3", "rh+4", "sn+4"}) EXPECT_LT(r(k).b(4), 0.0f) << k;
    // A negative fourth amplitude does not imply a negative fourth exponent: v+5 and pd+4 are in
    // this list but not in the one above.
    for (const char* k : {"o-1", "v+5", "sr+2", "y+3", "zr+4", "rh+3", "rh+4", "pd+4"})
        EXPECT_LT(r(k).a(4), 0.0f) << k;
    // These six fits have three terms. The fourth amplitude and exponent are stored as zeros, and
    // the check on a(3) shows that the row does not end even earlier.
    for (const char* k : {"mo+6", "pd+2", "ag+2", "cd+2", "in+3", "sb+5"}) {
        EXPECT_EQ(r(k).a(4), 0.0f) << k;
        EXPECT_EQ(r(k).b(4), 0.0f) << k;
        EXPECT_NE(r(k).a(3), 0.0f) << k;
    }
    // No other row has a vanishing term.
    int zero_terms = 0;
    // The comparison adds 1 for each zero amplitude. The loop stops at 211 because o-2 and ze, in
    // rows 212 and 213, have zero amplitudes of their own and would raise the count. The result
    // has to match the six keys listed above.
    for (long i = 1; i <= 211; ++i)
        for (long k = 1; k <= 4; ++k) zero_terms += scatt::xray_form(i).a(k) == 0.0f;
    EXPECT_EQ(zero_terms, 6);
    // A negative exponent makes its term grow with s; the stored value is used as it is.
    const scatt::xray_ff_coeff_type& sc = r("sc+3");
    // With b(3) = -0.28604 the exponent is +0.0715, so the factor is about 1.074 and the term
    // rises from 1.659 to about 1.782. The comparison relies on a(3) being positive.
    float s2 = 0.25f;
    EXPECT_GT(sc.a(3) * std::exp(-sc.b(3) * s2), sc.a(3));
    // The row for d is separate from the one for h but must carry the same coefficients, so a
    // change to one has to be made in the other.
    EXPECT_EQ(scatt::xray_form(214).a, scatt::xray_form(1).a);
    EXPECT_EQ(scatt::xray_form(214).b, scatt::xray_form(1).b);
    EXPECT_EQ(scatt::xray_form(214).c, scatt::xray_form(1).c);
}

TEST(XrayFormTable, ConsumerKeying) {
    scatt::set_xray_form();
    struct key_case { const char* name; long row; };
    // The consumer folds the name to lower case and compares all four characters.
    const key_case cases[] = {{"fe+3", 54}, {"o-1", 13}, {"h", 1}, {"Fe3+", 0}, {"fe3", 0}, {"cl-1", 29}};
    // The keys put the sign before the digit. "Fe3+" therefore finds nothing even after folding to
    // "fe3+", and "fe3" fails for want of a sign; both give row 0.
    for (const key_case& c : cases) EXPECT_EQ(xray_row(c.name), c.row) << c.name;
    EXPECT_EQ(scatt::xray_form(1).symbol.str(), "h   ");
}

// ---- anomalous dispersion ----------------------------------------------------------------------

TEST(AnomalousTable, LifecycleAndLayout) {
    const krsl_test::scoped_table keep(scatt::anomalous_scfac, scatt::set_delta_fp_fpp, scatt::remove_delta_fp_fpp);
    scatt::remove_delta_fp_fpp();
    scatt::remove_delta_fp_fpp();
    EXPECT_FALSE(scatt::anomalous_scfac.allocated());
    scatt::set_delta_fp_fpp();
    ASSERT_TRUE(scatt::anomalous_scfac.allocated());
    EXPECT_EQ(scatt::anomalous_scfac.lbound(), 1);
    EXPECT_EQ(scatt::anomalous_scfac.ubound(), 98);
    const scatt::anom_dispersion_type* storage = scatt::anomalous_scfac.data();
    // The records are copied by value because the remove call below drops the storage they are
    // read from. The copy is also taken before the 99 is written, so it holds the values that the
    // rebuilt table must show again.
    std::vector<scatt::anom_dispersion_type> first(storage, storage + 98);
    scatt::anomalous_scfac(23).fp(1) = 99.0f;
    scatt::set_delta_fp_fpp();
    EXPECT_EQ(scatt::anomalous_scfac.data(), storage);
    scatt::remove_delta_fp_fpp();
    scatt::set_delta_fp_fpp();
    const std::vector<std::string> syms = words(anomalous_symbols);
    ASSERT_EQ(syms.size(), 98u);
    for (long n = 1; n <= 98; ++n) {
        const scatt::anom_dispersion_type& a = scatt::anomalous_scfac(n);
        EXPECT_EQ(a.symbol.str(), krsl_text_records::padded(syms[static_cast<std::size_t>(n - 1)], 2));
        EXPECT_EQ(a.fp, first[static_cast<std::size_t>(n - 1)].fp) << n;
        EXPECT_EQ(a.fpp, first[static_cast<std::size_t>(n - 1)].fpp) << n;
        // Only f'' is required not to be negative; f' takes both signs, as in the records below.
        for (long k = 1; k <= 5; ++k) EXPECT_GE(a.fpp(k), 0.0f) << n;
    }
}

TEST(AnomalousTable, TellingRecordsExact) {
    // Five values of f' come first, then the five of f'' for the same columns. Record 98 is ze,
    // with zeros throughout, so it adds no dispersion.
    struct arow { long n; float fp[5], fpp[5]; };
    const arow rows[] = {
        {1, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {2, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {3, {0.002f, 0.002f, 0.001f, 0, 0}, {0.001f, 0.001f, 0, 0, 0}},
        {6, {0.035f, 0.026f, 0.017f, 0.002f, 0}, {0.021f, 0.015f, 0.009f, 0.002f, 0.001f}},
        {8, {0.090f, 0.069f, 0.047f, 0.008f, 0.003f}, {0.073f, 0.052f, 0.032f, 0.006f, 0.004f}},
        {23, {-3.841f, -0.896f, 0.035f, 0.267f, 0.194f}, {0.459f, 3.070f, 2.110f, 0.530f, 0.338f}},
        {26, {-1.339f, -2.095f, -1.179f, 0.301f, 0.244f}, {0.764f, 0.566f, 3.204f, 0.845f, 0.545f}},
        {29, {-0.795f, -1.129f, -2.019f, 0.263f, 0.265f}, {1.196f, 0.888f, 0.589f, 1.266f, 0.826f}},
        {42, {-0.063f, -0.012f, -0.191f, -1.825f, -1.416f}, {5.353f, 4.043f, 2.735f, 0.688f, 3.103f}},
        {47, {-0.924f, -0.259f, -0.060f, -1.085f, -1.834f}, {8.235f, 6.271f, 4.282f, 1.101f, 0.717f}},
        {64, {-5.779f, -7.565f, -9.242f, -0.564f, -0.774f}, {5.773f, 4.427f, 11.946f, 3.904f, 2.595f}},
        {92, {-10.930f, -7.126f, -5.359f, -10.673f, -6.735f}, {23.121f, 18.879f, 13.409f, 9.654f, 10.637f}},
        {97, {-14.827f, -10.539f, -6.498f, -7.990f, -7.485f}, {26.801f, 21.942f, 16.317f, 4.908f, 7.931f}},
        {98, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    };
    scatt::set_delta_fp_fpp();
    for (const arow& r : rows) {
        const scatt::anom_dispersion_type& a = scatt::anomalous_scfac(r.n);
        for (long k = 1; k <= 5; ++k) {
            EXPECT_EQ(a.fp(k), r.fp[k - 1]) << r.n << " f' " << k;
            EXPECT_EQ(a.fpp(k), r.fpp[k - 1]) << r.n << " f'' " << k;
        }
    }
    EXPECT_EQ(scatt::anomalous_scfac(98).symbol, "ze");
}

// Every other element against the reference calculation it was taken from,
// rounded to three decimals.
TEST(AnomalousTable, AgreesWithReferenceValues) {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/scattering_tables/anomalous_reference.txt");
    ASSERT_TRUE(in);
    // These elements are compared exactly in TellingRecordsExact, so their reference lines are
    // read and counted but not compared here.
    const std::set<long> given = {3, 6, 8, 23, 26, 29, 42, 47, 64, 92, 97};
    scatt::set_delta_fp_fpp();
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        long z;
        std::string src;
        double v[10];
        is >> z >> src;
        // The ten numbers are five f' values followed by five f'' values, so column k of f'' is
        // v[k + 4]: v[5] for k = 1 and v[9] for k = 5.
        for (double& x : v) is >> x;
        // The stream keeps its failed state, so one check after all reads catches a short or
        // malformed line before its numbers are used.
        ASSERT_TRUE(is) << line;
        ++n;
        if (given.count(z)) continue;
        const scatt::anom_dispersion_type& a = scatt::anomalous_scfac(z);
        for (long k = 1; k <= 5; ++k) {
            // Rounding to three decimals moves a value by at most 0.0005; the extra 1e-6 covers
            // the error of storing it as a float.
            EXPECT_NEAR(a.fp(k), v[k - 1], 0.0005 + 1e-6) << z << " f' " << k;
            EXPECT_NEAR(a.fpp(k), v[k + 4], 0.0005 + 1e-6) << z << " f'' " << k;
        }
    }
    // The count is taken before the skip, so it covers every data line and shows that the fixture
    // was read to its end.
    EXPECT_EQ(n, 95);
}

TEST(AnodeWavelengths, ConstantTable) {
    struct w { const char* s; float a1, a2, b; };
    const w rows[] = {{"CR", 2.28988f, 2.29428f, 2.0848f},  {"FE", 1.93631f, 1.94043f, 1.7565f},
                      {"CU", 1.54059f, 1.54431f, 1.3922f},  {"MO", 0.70932f, 0.7136f, 0.63225f},
                      {"AG", 0.55942f, 0.5638f, 0.49708f},  {"CO", 1.78919f, 1.79321f, 1.62083f},
                      {"NI", 1.65805f, 1.66199f, 1.50017f}};
    EXPECT_EQ(scatt::xray_wavelengths.lbound(), 1);
    EXPECT_EQ(scatt::xray_wavelengths.ubound(), 7);
    // The order of the rows is part of the check, since each is compared by its number and not
    // looked up by symbol.
    for (long n = 1; n <= 7; ++n) {
        const scatt::anode_wavelength_type& a = scatt::xray_wavelengths(n);
        EXPECT_EQ(a.symbol, rows[n - 1].s);
        EXPECT_EQ(a.kalpha1, rows[n - 1].a1);
        EXPECT_EQ(a.kalpha2, rows[n - 1].a2);
        EXPECT_EQ(a.kbeta, rows[n - 1].b);
    }
}

// The wavelength table is a constant of the compiler (no start-up code).
static_assert(scatt::xray_wavelengths(3).symbol == "CU" && scatt::xray_wavelengths(3).kalpha1 == 1.54059f);
// A wrong value in this row stops the build, before any test can run.
static_assert(scatt::xray_wavelengths(7).symbol == "NI" && scatt::xray_wavelengths(7).kbeta == 1.50017f);

namespace {
// An index outside a fixed-array field of the module's records, or outside
// the wavelength table.
void violate_scattering_field(int what) {
    scatt::xray_ff_coeff_type x;
    scatt::anom_dispersion_type d;
    scatt::chem_data_type c;
    scatt::mag_ff_coeff_type m;
    // Each case goes one step past a bound, and case 2 does so at the lower end with index 0. The
    // numbers must agree with the what column of the death test.
    switch (what) {
    case 0: x.b(5) = 0.0f; break;
    case 1: (void)d.fpp(6); break;
    case 2: c.oxidation_states(0) = 1; break;
    case 3: (void)c.ionic_radii(6); break;
    case 4: (void)m.coef(8); break;
    case 5: (void)scatt::xray_wavelengths(8); break;
    default: break;
    }
    // Reached only if the access did not end the process. Status 0 then differs from the expected
    // 2, so the test fails instead of passing unnoticed.
    std::exit(0);
}
} // namespace

TEST(ScatteringTablesDeath, AccessOutsideAFieldNamesIt) {
    struct row {
        int what;
        const char* message;
    };
    const row rows[] = {
        {0, "index 5 of dimension 1 of array 'b' is outside its bounds 1:4"},
        {1, "index 6 of dimension 1 of array 'fpp' is outside its bounds 1:5"},
        {2, "index 0 of dimension 1 of array 'oxidation_states' is outside its bounds 1:5"},
        {3, "index 6 of dimension 1 of array 'ionic_radii' is outside its bounds 1:5"},
        {4, "index 8 of dimension 1 of array 'coef' is outside its bounds 1:7"},
        {5, "index 8 of dimension 1 of array 'xray_wavelengths' is outside its bounds 1:7"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        krsl_text_records::close_all_units(); // nothing waiting in a unit that the child would flush again
        // The access runs in a child process, so the exit does not end the test program. Both the
        // status and the text on standard error must fit, the message being used as a regular
        // expression.
        EXPECT_EXIT(violate_scattering_field(r.what), ::testing::ExitedWithCode(2), r.message);
    }
}
