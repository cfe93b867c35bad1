// Tests of the multiphase and multidomain intensity file reader
// reflections_mod::read_multi_integ_hkl: a file of two phases and domains
// (groups closed by a line with F^2 >= 0, domains 37 and -1 taken as 0,
// sigma 0 stored as 2, a blank line ending the data), the index tables sized
// per file, a modulated phase whose lines are the entries of its satellite
// list, and every error naming the file and the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "reflections/QM_Reflections_Integ.h"
#include "refinement/powder_reflections_support.h"
#include "refinement/superspace_phase_support.h"

namespace {

using namespace quelmark_test;

class QmIntegMulti : public powder_test {
protected:
    void SetUp() override {
        powder_test::SetUp();
        qp::deallocate_all();
        qp::maxpoint = 100;
        qp::maxreflx = 60;
        qp::allocate_arrays();
        qp::hkl_obs.deallocate();
        qp::phas_obs.deallocate();
        set_cell(1, 4.0f, 4.0f, 4.0f, 90, 90, 90);
        set_group(1, "P m -3 m");
        set_cell(2, 5.0f, 5.0f, 5.0f, 90, 90, 90);
        set_group(2, "P m -3 m");
        qp::nphase = 2;
        for (int f = 1; f <= 2; ++f) {
            qp::jtyp(f, 1) = 1;
            qp::rmub(f, 1) = 1.0f;
        }
        qp::iwgt(1) = 1;
        qi::cry_pat(1) = true;
        qi::filedat(1) = "data";
        qi::extdat(1) = ".int";
        qi::file_error = false;
    }
    void TearDown() override {
        qp::hkl_obs.deallocate();
        qp::phas_obs.deallocate();
        powder_test::TearDown();
    }
    void use(const std::string& name) const {
        std::filesystem::copy_file(std::filesystem::path(KRSL_FIXTURE_DIR) / "integ_files" / "multi" / name,
                                   dir / "data.int", std::filesystem::copy_options::overwrite_existing);
    }
    std::string read(const std::string& name) const {
        use(name);
        rmod::read_multi_integ_hkl(1);
        return rmod::err_refmod ? rmod::err_refmod_mess.trimmed() : std::string();
    }
};

TEST_F(QmIntegMulti, TwoPhasesWithGroupsAndDomains) {
    ASSERT_EQ(read("two_phases.int"), "");
    EXPECT_EQ(qp::npts(1), 5);
    EXPECT_EQ(qp::nobs(1, 1), 2);
    EXPECT_EQ(qp::nobs(2, 1), 3);
    EXPECT_EQ(qp::r_lambda(1, 1), 0.84f);
    EXPECT_EQ(qp::phas_obs(3, 1), 2);
    EXPECT_EQ(qp::hkl_obs(2, 2, 1), 1);
    EXPECT_EQ(rmod::decode_irefs(qp::irefs(4, 1)).phase, 2);
    EXPECT_EQ(qp::icod(3, 1), 0); // domain 37
    EXPECT_EQ(qp::icod(4, 1), 0); // domain -1
    EXPECT_EQ(qp::sigm(4, 1), 2.0f);
    EXPECT_EQ(qp::icod(5, 1), 2);
    // Every line carries the file's wavelength (the wavelength of a
    // time-of-flight phase in the calculation).
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(qp::refs(i, 5, 1), 0.84f) << "line " << i;
    EXPECT_EQ(qp::extrasxinfo(1, 1).trimmed(), "(   1   0   0 1  1)");
    EXPECT_EQ(qp::extrasxinfo(2, 1).trimmed(), "(   1   1   0 1  1)(   1   1   0 2  0)(   1   0   1 2  0)");
    EXPECT_EQ(qp::extrasxinfo(3, 1).trimmed(), "(   2   0   0 2  2)");
    EXPECT_EQ(qp::nobserv(1, 1), 1);
    EXPECT_EQ(qp::nobserv(2, 1), 1);
    EXPECT_FLOAT_EQ(qp::meanvar(1, 1), 25.0f);
    EXPECT_FLOAT_EQ(qp::sumif2w(1, 1), 400.0f / 25.0f); // unit weights: divided by the mean variance
    EXPECT_FLOAT_EQ(qp::sumif(2, 1), std::sqrt(30.0f));
    krsl_text_records::close_unit(7);
    const std::string out = krsl_test::slurp(path("listing.txt"));
    EXPECT_NE(out.find(" => Header of the Integrated Intensity file:\n -> Title: Two phases, two domains\n"
                       " -> Dimension of reciprocal space:   3\n -> Format of data: (3i4,2f10.2,2i4)\n"
                       " -> Wavelength (Angstr.):   0.8400\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("    Mean Variance for unit Weighting:        25.0"), std::string::npos);
}

// A phase without counted lines keeps finite sums and says so.
TEST_F(QmIntegMulti, APhaseWithoutObservationsKeepsFiniteSums) {
    ASSERT_EQ(read("five.int"), "");
    EXPECT_EQ(qp::nobserv(2, 1), 0);
    EXPECT_EQ(qp::meanvar(2, 1), 0.0f);
    EXPECT_TRUE(std::isfinite(qp::sumif2w(2, 1)));
    krsl_text_records::close_unit(7);
    EXPECT_NE(krsl_test::slurp(path("listing.txt")).find(" -> No observed reflection: the mean variance and the sums are 0"),
              std::string::npos);
}

// The tables follow each file: a longer file after a shorter one grows them.
TEST_F(QmIntegMulti, IndexTablesAreSizedPerFile) {
    ASSERT_EQ(read("five.int"), "");
    EXPECT_EQ(qp::hkl_obs.ubound(2), 9);
    ASSERT_EQ(read("two_phases.int"), "");
    EXPECT_EQ(qp::hkl_obs.ubound(2), 12);
    EXPECT_EQ(qp::phas_obs.ubound(1), 12);
    EXPECT_EQ(qp::phas_obs(5, 1), 2);
}

TEST_F(QmIntegMulti, RefusedFilesNameTheFileAndTheLine) {
    struct row {
        const char* file;
        const char* message;
    };
    for (const row r : {
             row{"no_dim.int", "data.int, line 2: Error reading (2nd line!) the dimension item in the integrated intensity file"},
             row{"bad_format.int", "data.int, line 3: the data format (3i4,2f10.2,2q4) cannot be used"},
             row{"no_lambda.int", "data.int, line 4: Error reading (4th line!) the Wavelength item in the integrated intensity file"},
             row{"bad_phase.int", "data.int, line 5: the phase 3 of the line is not a phase of the run (1 .. 2)"},
             row{"bad_line.int", "data.int, line 6: the data line cannot be decoded with the format (3i4,2f10.2,2i4) (1 reflections read before it)"},
             row{"big_index.int", "data.int, line 5: index 1 of the line is 130, outside -128 .. 127"},
             row{"zero.int", "data.int, line 5:  Zero reflections!!"},
         }) {
        const std::string m = read(r.file);
        EXPECT_EQ(m.rfind(r.message, 0), 0u) << r.file << ": " << m;
    }
    // Phase 2 with one domain: the code 2 of its last line has no fraction
    // (codes 37 and -1, taken as 0, and any code of a phase without domains
    // pass).
    qp::n_domains(2) = 1;
    EXPECT_EQ(read("two_phases.int"), "data.int, line 10: the domain code 2 of the line is above the 1 domains of phase 2");
    qp::n_domains(2) = 0;
    qp::n_domains(1) = 1;
    EXPECT_EQ(read("two_phases.int"), "");
    qp::n_domains(1) = 0;
    qp::deallocate_all();
    qp::maxreflx = 4;
    qp::allocate_arrays();
    set_cell(1, 4.0f, 4.0f, 4.0f, 90, 90, 90);
    EXPECT_EQ(read("five.int"), "data.int, line 9: more reflections than the pattern holds (MaxREFLX = 4)");
}

// A modulated phase (P-1(00g), q = (0, 0, 0.3), the first-order set) as
// phase 1 of a file of dimension 4: each of its lines an entry of its
// satellite list in file order, its sin(theta)/lambda that of h + m q, its
// satellites apart in the sums; the cubic phase 2 keeps ihkl 0.
class QmIntegMultiModulated : public QmIntegMulti {
protected:
    void SetUp() override {
        QmIntegMulti::SetUp();
        superspace_phase("-x1,-x2,-x3,-x4", {{0.0f, 0.0f, 0.3f}}, {{1}}, {});
        qp::nphase = 2;
    }
    // The later tests of the program take phase 1 as an ordinary phase.
    void TearDown() override {
        qp::sup_spc(1) = false;
        qp::jbt(1) = qp::nvk(1) = 0;
        QmIntegMulti::TearDown();
    }
};

TEST_F(QmIntegMultiModulated, LinesAreEntriesOfTheSatelliteList) {
    ASSERT_EQ(read("ssg_two_phases.int"), "");
    EXPECT_EQ(qp::npts(1), 5);
    EXPECT_EQ(qp::nobs(1, 1), 4);
    EXPECT_EQ(qp::nobs(2, 1), 1);
    const auto& list = qp::supref(1, 1);
    ASSERT_EQ(list.nref, 4);
    const int lines[4] = {1, 2, 4, 5};
    const int h[4][4] = {{0, 0, 1, 0}, {0, 0, 1, 1}, {0, 0, -1, 1}, {1, 1, 0, -1}};
    for (int e = 1; e <= 4; ++e) {
        EXPECT_EQ(qp::ihkl(lines[e - 1], 1), e) << e;
        for (int a = 1; a <= 4; ++a) EXPECT_EQ(list.ref(e).h(a), h[e - 1][a - 1]) << e << " " << a;
        EXPECT_EQ(list.ref(e).pos, e == 1 ? 0 : 1) << e;
        EXPECT_EQ(qp::icod(lines[e - 1], 1), 1) << e;
    }
    EXPECT_EQ(qp::ihkl(3, 1), 0);
    EXPECT_FLOAT_EQ(qp::refs(2, 4, 1), 1.3f / 12.0f);
    EXPECT_FLOAT_EQ(qp::refs(4, 4, 1), 0.7f / 12.0f);
    // The satellite measured with the cubic reflection shares its observation.
    EXPECT_EQ(qp::extrasxinfo(2, 1).trimmed(), "(   0   0   1 1  1)(   1   0   0 2  1)");
    EXPECT_FLOAT_EQ(qp::sumif_f(1, 1), std::sqrt(50.0f));
    EXPECT_FLOAT_EQ(qp::sumif_s(1, 1), std::sqrt(6.0f) + 2.0f);
}

TEST_F(QmIntegMultiModulated, MalformedModulatedLinesNameTheFileAndTheLine) {
    struct row {
        const char* file;
        const char* message;
    };
    for (const row r : {
             row{"ssg_dim3.int", "data.int, line 6: the line is of the superspace phase 1 with 1 modulation vectors: its "
                                 "reflections need 3 + 1 indices, the file gives 3"},
             row{"ssg_extra_index.int",
                 "data.int, line 6: index 5 of the line is 1: the superspace phase 1 has 1 modulation vectors"},
             row{"ssg_no_set.int",
                 "data.int, line 6:  The satellite reflection:    0   0   1   2 cannot be treated with the provided Q_coeff !"},
         }) {
        EXPECT_EQ(read(r.file), r.message) << r.file;
    }
}

} // namespace

namespace {

// The wavelength, an F^2 or a sigma that is not finite (NaN, Inf, or beyond
// the range of a real) is refused with the file and the line.
TEST_F(QmIntegMulti, NumbersThatAreNotFiniteAreRefusedWithTheirLine) {
    const std::string head = "not finite\nThe DIM 3\n(3i4,2f10.2,2i4)\n";
    const std::string good = "   1   0   0    100.00      5.00   1   1\n";
    struct row {
        std::string text, message;
    };
    const row rows[] = {
        {head + "Lambda nan angstrom\n" + good, "data.int, line 4: the wavelength Lambda NaN is not a finite number"},
        {head + "Lambda 1e39 angstrom\n" + good,
         "data.int, line 4: the wavelength Lambda Inf is not a finite number"},
        {head + "Lambda 0 angstrom\n" + good, "data.int, line 4: the wavelength Lambda = 0.00000 is not above 0"},
        {head + "Lambda 0.84\n" + good + "   1   1   0    1.0e39      5.00   1   1\n",
         "data.int, line 6: the intensity Inf is not a finite number"},
        {head + "Lambda 0.84\n" + "   1   1   0    100.00       nan   1   1\n",
         "data.int, line 5: the sigma NaN is not a finite number"},
    };
    for (const row& r : rows) {
        krsl_test::spit(dir / "data.int", r.text);
        rmod::read_multi_integ_hkl(1);
        EXPECT_TRUE(rmod::err_refmod) << r.text;
        EXPECT_EQ(rmod::err_refmod_mess.trimmed(), r.message) << r.text;
    }
}

} // namespace

namespace {

// An F^2 or a sigma whose square leaves single precision (a "1e38" typed
// into a field) is refused at its line, as in the single-phase reader: it
// used to be stored and the refinement stopped on a divergence that named
// no file.
TEST_F(QmIntegMulti, ObservationsWhoseSquaresOverflowAreRefusedWithTheirLine) {
    const std::string head = "big\nThe DIM 3\n(3i4,2f10.2,2i4)\nLambda 0.84\n";
    const std::string good = "   1   0   0    100.00      5.00   1   1\n";
    struct row {
        std::string text, message;
    };
    const row rows[] = {
        {head + good + "   1   1   0    1.0e38      5.00   1   1\n",
         "data.int, line 6: the intensity 0.100000E+39 lies beyond 1.0E+15 in magnitude"},
        {head + "   1   1   0    100.00    1.0e38   1   1\n", "data.int, line 5: the sigma 0.100000E+39 lies above 1.0E+15"},
    };
    for (const row& r : rows) {
        krsl_test::spit(dir / "data.int", r.text);
        rmod::read_multi_integ_hkl(1);
        EXPECT_TRUE(rmod::err_refmod) << r.text;
        const std::string m = rmod::err_refmod_mess.trimmed();
        EXPECT_EQ(m.rfind(r.message, 0), 0u) << r.text << m;
    }
}

} // namespace

namespace {

// A group of reflections (negative F^2) that no line closes before the end
// of the data is no observation: the listing names the line that opened
// it.  Closed groups, and a file ending with a closed group, say nothing
// (the listing of a run holds the words of every file read before).
TEST_F(QmIntegMulti, AGroupLeftOpenByTheLastLineIsNamed) {
    const std::string head = "groups\nDIM 3\n(3i4,2f10.2,2i4)\nLambda 0.84\n";
    const std::string closed = "   1   0   0     -1.00      1.00   1   1\n   1   1   0    100.00      5.00   1   1\n";
    const std::string open = "   2   0   0     -1.00      1.00   1   1\n   2   1   0     -1.00      1.00   1   1\n";
    const std::string word = "WARNING: the negative F^2 of this line opens a group of reflections measured as one "
                             "observation that no later line closes";
    // (one listing for the three files: the word must stand once in it)
    for (const std::string& text : {head + open + closed, head + closed, head + closed + open}) {
        krsl_test::spit(dir / "data.int", text);
        rmod::read_multi_integ_hkl(1);
        ASSERT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
    }
    krsl_text_records::close_unit(7);
    const std::string out = krsl_test::slurp(path("listing.txt"));
    const std::size_t at = out.find(word);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find(word, at + 1), std::string::npos) << out;
    EXPECT_NE(out.find(" => data.int, line 7: " + word), std::string::npos) << out;
}

// A blank line ends the reflections of the file: the lines of data after
// it, lost without a word before, are now counted at its line.
TEST_F(QmIntegMulti, LinesOfDataAfterABlankLineAreNamed) {
    const std::string text = "blank\nDIM 3\n(3i4,2f10.2,2i4)\nLambda 0.84\n"
                             "   1   0   0    100.00      5.00   1   1\n\n"
                             "   1   1   0    100.00      5.00   1   1\n   1   1   1     50.00      5.00   1   2\n";
    krsl_test::spit(dir / "data.int", text);
    catch_messages();
    rmod::read_multi_integ_hkl(1);
    ASSERT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
    EXPECT_EQ(qp::npts(1), 1);
    const std::string said = " => data.int, line 6: WARNING: the reflections end at this line (a blank line), and the "
                             "2 lines of data after it are not read";
    const auto msgs = messages();
    EXPECT_TRUE(std::find(msgs.begin(), msgs.end(), said) != msgs.end());
    krsl_text_records::close_unit(7);
    EXPECT_NE(krsl_test::slurp(path("listing.txt")).find(said), std::string::npos);
}

} // namespace

namespace {

// The lines of a multiphase file carry no factor of the Becker-Coppens
// extinction variable, so such a model of a phase of the pattern corrects
// none of its reflections: said at the wavelength line, on the console and
// in the listing, for each phase whose model acts (Ext1 or Ext2 not 0 or
// refined); the Shelx-like models and a phase of the other pattern are not.
TEST_F(QmIntegMulti, BeckerCoppensModelOfAPhaseIsSaidToCorrectNothing) {
    const std::string text = "factors\nDIM 3\n(3i4,2f10.2,2i4)\nLambda 0.84\n"
                             "   1   0   0    100.00      5.00   1   1\n   1   1   0     50.00      5.00   2   1\n";
    const auto said = [](int model, int phase) {
        return " => data.int, line 4: WARNING: the lines of a multiphase file carry no factor of the Becker-Coppens "
               "extinction variable: the extinction model " +
               std::to_string(model) + " of phase " + std::to_string(phase) +
               " leaves every reflection without extinction";
    };
    const struct {
        const char* what;
        int model[2];
        float ext1[2];
        int contributes[2];
        std::vector<std::string> warnings;
    } rows[] = {
        {"Gaussian and Lorentzian", {2, 3}, {0.5f, 0.2f}, {1, 1}, {said(2, 1), said(3, 2)}},
        {"Shelx-like beside Lorentzian", {1, 3}, {0.5f, 0.2f}, {1, 1}, {said(3, 2)}},
        {"a model that does not act", {2, 4}, {0.0f, 0.2f}, {1, 1}, {}},
        {"phase 2 not of the pattern", {2, 3}, {0.5f, 0.2f}, {1, 0}, {said(2, 1)}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        for (int f = 1; f <= 2; ++f) {
            qp::iextinc(f) = r.model[f - 1];
            for (int k = 13; k <= 18; ++k) {
                qp::par(f, k, 1) = qp::apar(f, k, 1) = 0.0f;
                qp::lpar(f, k, 1) = 0;
            }
            qp::par(f, 13, 1) = r.ext1[f - 1];
            qp::jcontr(f, 1) = r.contributes[f - 1];
        }
        catch_messages();
        krsl_test::spit(dir / "data.int", text);
        rmod::read_multi_integ_hkl(1);
        ASSERT_FALSE(rmod::err_refmod) << rmod::err_refmod_mess.trimmed();
        std::vector<std::string> warnings;
        for (const std::string& l : messages())
            if (l.find("Becker-Coppens") != std::string::npos) warnings.push_back(l);
        EXPECT_EQ(warnings, r.warnings);
    }
}

} // namespace
