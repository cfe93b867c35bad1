// The phase-level sections of the set-up listing that come before the
// structure report: the header of a phase and its description in every
// pattern it contributes to (with what the description sets: istr, irit,
// the numerical profile tables, the stop on variable-scale profile matching
// without a list from a file), the magnetic domains and the
// domain-contribution file (one file per run holding every block), and the
// report of the refinement codes of the profile parameters (with the
// clipping of symmetry-mode amplitudes).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "profiles/KRSL_PowderProfiles_Finger.h"
#include "refinement/run_setup_support.h"

using namespace quelmark_test; // has_line, run_setup_test and the aliases qp, qi, qro
namespace ktr = krsl_text_records;

namespace {

// The state under test is global (qp, qi, qro), so every test depends on this fixture putting back
// a known start. Units 7 and 8 are the listing and the summary that the tests read back as lines.
class PhaseSections : public run_setup_test {
protected:
    void SetUp() override {
        run_setup_test::SetUp();
        // Two patterns are active by default. A test that needs a third raises n_patt itself and
        // relies on neutral_phase having prepared that pattern too.
        qp::n_patt = 2;
        for (int k = 1; k <= 3; ++k) neutral_phase(k);
        // Tests close the domain unit through ktr::close_unit and do not touch this flag, so it is
        // cleared by hand before and after each test. A flag left true would make the next test
        // believe that a domain file is already open.
        qro::domain_file_open = false;
    }
    void TearDown() override {
        qro::domain_file_open = false;
        run_setup_test::TearDown();
    }
    // A crystal-structure phase contributing to pattern 1 with its radiation
    // and profile function, no options.
    static void neutral_phase(int k) {
        // Only the settings assigned in this function are reset. Others that the tests change,
        // such as cry_pat, ixunit and irit, are not covered, and the loops over cases must clear
        // those they use themselves.
        qp::phsnm(k) = "Phase " + std::to_string(k);
        qp::imore(k) = qp::jview(k) = qp::jbt(k) = qp::layert(k) = qp::jhelix(k) = qp::nph_magdom(k) = 0;
        qp::istr(k) = qp::ismo(k) = qp::ifurt(k) = qp::n_domains(k) = 0;
        qp::mag_grp(k) = false;
        // The loop runs to NPATT and not to n_patt, so a pattern that a test switches on later
        // starts neutral as well.
        for (int p = 1; p <= qp::NPATT; ++p) {
            // The indices are phase, then pattern: the phase contributes to pattern 1 alone until
            // a test sets another entry.
            qp::jcontr(k, p) = p == 1 ? 1 : 0;
            qp::jtyp(k, p) = 0;
            qp::irf(k, p) = 0;
            qp::npro(k, p) = 0;
            qp::num_scale(k, p) = 0;
            // The vector becomes (0, 0, 1). This is where the line "Preferred orientation vector:
            // 0.0000  0.0000  1.0000" in the expected listings comes from.
            for (int i = 1; i <= 3; ++i) qp::pref(k, i, p) = i == 3 ? 1.0f : 0.0f;
            // Values (par) and codes (apar) are both zeroed over the full range, so a nonzero
            // number in a report can only come from what the test has set.
            for (int j = 1; j <= qp::MPAR; ++j) qp::par(k, j, p) = qp::apar(k, j, p) = 0.0f;
        }
    }
    // Empties the listing and the summary in the middle of a test, so that several cases can share
    // one test without seeing each other's lines. The units must be closed first, since the same
    // numbers are opened again, and "replace" discards the old content. A failing ASSERT leaves
    // only this function, not the calling test.
    void reopen() {
        ktr::close_unit(7);
        ktr::close_unit(8);
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("summary.txt"), "replace"), 0);
    }
    // The listing without the four lines of the phase header.
    std::vector<std::string> after_header() {
        // The four lines are a rule, the phase number, the phase name and a second rule. A shorter
        // listing is returned whole, which keeps begin() + 4 inside the vector and lets a failed
        // comparison show what was written.
        std::vector<std::string> l = listing();
        if (l.size() < 4) return l;
        return {l.begin() + 4, l.end()};
    }
};

// One blank and 80 dashes, 81 characters in all.
const std::string rule = " " + std::string(80, '-');

// Phase 1 contributes to patterns 1 and 3 and skips pattern 2, so the expected text jumps from
// "Pattern#  1" to "Pattern#  3". The two patterns differ in radiation, profile function and
// orientation vector, which shows that each is described from its own settings.
TEST_F(PhaseSections, APhaseInTwoOfThreePatternsWithAnotherRadiationAndProfile) {
    const auto keep = krsl_test::scoped_value(krsl_powderprofiles_finger::init_profval);
    // The flag has to start false. If an earlier test had left it true, the check at the end would
    // pass without the tables being filled here.
    krsl_powderprofiles_finger::init_profval = false;
    qp::n_patt = 3;
    qp::phsnm(1) = "Silicon";
    qp::imore(1) = 1;
    qp::jview(1) = 1;
    qp::jcontr(1, 3) = 1;
    qp::jtyp(1, 1) = 1; // neutrons in an X-ray pattern
    // In pattern 3 the phase uses the same function as the pattern (5 and 5), so no line about a
    // selected function is expected there. In pattern 1 the pattern has 5 and the phase gets 7 on
    // the next line, which produces "The    7th profile function was selected".
    qp::nprof(1) = qp::nprof(3) = qp::npro(1, 3) = 5;
    qp::npro(1, 1) = 7;
    // The indices are phase, component, pattern. Only the vector of pattern 3 changes, to (0.5, 0,
    // 1), while pattern 1 keeps (0, 0, 1).
    qp::pref(1, 1, 3) = 0.5f;
    qro::phase_description(1);
    EXPECT_EQ(listing(), (std::vector<std::string>{
                             rule,
                             " => Phase  No. 1",
                             "      " + ktr::padded("Silicon", 70),
                             rule,
                             " => Schakal File (*.sch) is output for phase: 1",
                             " =>-------> Pattern#  1",
                             " => Different job for phase: 1",
                             "    Neutron diffraction data",
                             " => Crystal Structure Refinement",
                             " => The    7th profile function was selected for phase no.  1",
                             " => Preferred orientation vector:   0.0000  0.0000  1.0000",
                             " =>-------> Pattern#  3",
                             " => Crystal Structure Refinement",
                             " => Preferred orientation vector:   0.5000  0.0000  1.0000",
                         }));
    // The summary is not a copy of the listing: it has no phase header and no orientation vectors,
    // and its structure lines end in "for phase: 1", because without the header the phase must be
    // named on the line.
    EXPECT_EQ(summary(), (std::vector<std::string>{
                             " => Schakal File (*.sch) is output for phase: 1",
                             " =>-------> Pattern#  1",
                             " => Different job for phase: 1",
                             "    Neutron diffraction data",
                             " => Crystal Structure Refinement for phase: 1",
                             " => The    7th profile function was selected for phase no.  1",
                             " =>-------> Pattern#  3",
                             " => Crystal Structure Refinement for phase: 1",
                         }));
    // The numerical profile tables of function 7 are filled on the way.
    EXPECT_TRUE(krsl_powderprofiles_finger::init_profval);
}

// The description of phase 1 in pattern 1 by its model, and what it sets.
struct model_case {
    const char* name;
    // Runs after the phase has been made neutral, so a case states only how it differs from a
    // neutral phase.
    std::function<void()> set;
    std::vector<std::string> listing; // after the header, from the pattern line
    // Holds the checks on variables that the description changes. The default does nothing, so the
    // loop can call it without testing whether a case has one.
    std::function<void()> check = [] {};
};

TEST_F(PhaseSections, DescriptionOfEachKindOfPhase) {
    const std::string pattern = " =>-------> Pattern#  1";
    // Kept apart because it closes the expected text of the cases with profile data. The
    // integrated pattern leaves it out.
    const std::string po = " => Preferred orientation vector:   0.0000  0.0000  1.0000";
    // The value of jtyp differs from the pattern's in the first case, so the job line appears, but
    // 2 has no radiation text of its own, unlike the 1 used in the test above. In the other cases
    // jtyp stays 0 and no job line is expected.
    const std::vector<model_case> cases = {
        {"an unknown radiation: the job line alone", [] { qp::jtyp(1, 1) = 2; },
         {pattern, " => Different job for phase: 1", " => Crystal Structure Refinement", po}},
        {"magnetic, Fourier components of a helix",
         [] {
             // The three settings act independently: jbt gives the magnetic refinement line,
             // jhelix the two lines on Fourier coefficients, and mag_grp the line on time
             // reversal.
             qp::jbt(1) = 1;
             qp::jhelix(1) = 1;
             qp::mag_grp(1) = true;
         },
         {pattern, " => Magnetic Structure Refinement", " => Fourier coefficients: S=1/2 (m1 u+ i m2 v), with u.v=0",
          "    ( -> M3(imag) or Phi(imag) is calculated to satisfy u.v=0 )",
          " => Time reversal operations used to describe magnetic symmetry", po}},
        {"spherical magnetic, multi-helix in real space",
         [] {
             // The sign of jbt matters: 1 gives "Magnetic Structure Refinement", and -1 adds
             // "(Spherical)".
             qp::jbt(1) = -1;
             qp::jhelix(1) = 2;
         },
         {pattern, " => Magnetic Structure Refinement (Spherical)",
          " => Multi Helical structure described in real space",
          "    Parameters/atom: Mr, Mi, Chi, Phi, Theta, Phase (Chi & Phase should not be refined simultaneously)",
          "    Fourier coefficients: Sk=1/2 (Mr u + i Mi v) exp{-2pii Phase}",
          "    The angles Chi,Phi,Theta correspond to the orientation of the orthonormal frame (u,v,w)",
          "    The moment amplitudes Mr and Mi should be equal for a circular enveloppe helix", po}},
        {"modulated, spherical", [] { qp::jbt(1) = -15; },
         {pattern, " => Modulated structure description",
          " => Crystal+Magnetic(Spherical) Structure or Magnetic Form-Factor Refinement", po}},
        {"layered along b", [] { qp::layert(1) = 2; },
         {pattern, " => Crystal Structure Refinement",
          " => Layered structure along b: y-coordinates in Angstroms trasformed to fractional ", po}},
        {"structural and magnetic modes", [] { qp::jbt(1) = -6; },
         {pattern,
          " => Structural & Magnetic model: Refinement in terms of amplitudes of structural/magnetic symmetry modes",
          po}},
        {"fixed-scale profile matching",
         [] {
             qp::jbt(1) = 2;
             // Starts at 1 so that the check can tell a reset made by phase_description from a
             // value that was 0 all along.
             qp::irit = 1;
         },
         {pattern, " => Profile Matching (fixed scale)", " => Input data if irf=2: Integrated Intensities", po},
         [] { EXPECT_EQ(qp::irit, 0); }},
        {"variable-scale profile matching of F^2 read from a file",
         [] {
             qp::jbt(1) = -3;
             // A list from a file is required here: with irf at 0, a phase with abs(jbt) = 3 stops
             // the run, as the test of the illegal combination shows.
             qp::irf(1, 1) = 2;
         },
         {pattern, " => Profile Matching (variable scale)", " => Input data if irf=2: F(H)^2", po}},
        {"partial structure factors read", [] { qp::irf(1, 1) = 3; },
         {pattern, " => Crystal Structure Refinement", " => Reflection list & partial structure factors read from file",
          po}},
        {"an integrated pattern: no profile lines",
         [] {
             // In an integrated pattern the orientation vector and the profile function are not
             // reported, even though npro is set to 7 below.
             qi::cry_pat(1) = true;
             qp::irf(1, 1) = -4;
             // A nonzero start is needed to show that the description itself switches istr off for
             // an integrated pattern.
             qp::istr(1) = 3;
             qp::npro(1, 1) = 7;
         },
         {pattern, " => Integrated intensities or Flipping Ratios as observations for phase: 1",
          "    Partial Structure Factors, Fp=A+iB, read from file", " => Crystal Structure Refinement"},
         [] { EXPECT_EQ(qp::istr(1), 0); }},
        {"a phase outside the pattern", [] { qp::jcontr(1, 1) = 0; }, {}},
    };
    // The order of the steps matters: the files are emptied, the phase is made neutral, and only
    // then does the case apply its own settings. Moving neutral_phase after set() would wipe out
    // what the case is meant to test.
    for (const model_case& c : cases) {
        SCOPED_TRACE(c.name);
        reopen();
        neutral_phase(1);
        // neutral_phase does not touch cry_pat. Without this line the integrated case would leave
        // pattern 1 integrated for the case that follows it.
        qi::cry_pat(1) = false;
        c.set();
        qro::phase_description(1);
        // For the phase outside the pattern the expected text is empty: the header is still
        // written, but no pattern line follows it.
        EXPECT_EQ(after_header(), c.listing);
        c.check();
    }
}

// Two phases are written to the same listing, one with jbt 5 (conical spiral) and one with jbt -4
// (rigid body). Their explanatory texts are long, so the test looks for typical lines instead of
// comparing the whole output.
TEST_F(PhaseSections, ConicalAndRigidBodyPhasesCarryTheirTexts) {
    qp::jbt(1) = 5;
    qp::jbt(2) = -4;
    qro::phase_description(1);
    qro::phase_description(2);
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, " ==> Comments on Magnetic Refinement of phase:  1"));
    EXPECT_TRUE(has_line(l, "  -> P10   of the first atom correspond to Theta"));
    EXPECT_TRUE(has_line(l, " ==>  Rigid Body constraints for phase  2"));
    for (const std::string& s : l) {
        // With a start position of 0, rfind can only match at the beginning of the line, so this
        // is a prefix test. The selected lines must be 5 + 72 = 77 characters long, which includes
        // any trailing blanks.
        if (s.rfind("     TLS", 0) == 0) {
            EXPECT_EQ(s.size(), 77u); // five blanks and 72 characters
        }
    }
    const std::vector<std::string> s = summary();
    EXPECT_TRUE(has_line(s, " => Magnetic model: conical spiral for phase: 1"));
    EXPECT_TRUE(has_line(s, " => Rigid-Body refinement for phase: 2"));
}

TEST_F(PhaseSections, VariableScaleProfileMatchingWithoutAListFromAFileStops) {
    // The value 3 asks for variable-scale matching, and irf 0 means that no list is supplied. The
    // message names both the phase and the required value, irf = 2.
    qp::jbt(1) = 3;
    qp::irf(1, 1) = 0;
    EXPECT_EQ(stop_lines([] { qro::phase_description(1); }),
              (std::vector<std::string>{" =>  Illegal JBT and IRF for phase:       1",
                                        " =>   if ABS(JBT)=3 then IRF must be = 2", " =>  Illegal JBT and IRF"}));
}

// ---- magnetic domains ------------------------------------------------------------------------

// Domain set m of nd domains: domain d has the matrix diag(1, 1, 1) turned
// by d - 1 quarter turns about c, population 1/nd, code 10 d + 1.
void domain_set(int m, int nd, bool chiral, bool translated = false) {
    qp::magdom_type& md = qp::magdom(m);
    // Assigning a fresh record clears everything the set held before, so fields that are not
    // filled below, such as the second population code, keep their defaults.
    md = qp::magdom_type{};
    md.n_domains = nd;
    md.chiral = chiral;
    md.translated = translated;
    for (int d = 1; d <= nd; ++d) {
        // The turns repeat after four domains: domain 5 gets the same matrix as domain 1. Any
        // number of domains can therefore be built with whole-number entries.
        const int q = (d - 1) % 4;
        // These are the cosine and sine of the turn. For d = 2, q = 1 gives c = 0 and s = 1, so
        // the rows are (0, -1, 0), (1, 0, 0) and (0, 0, 1). For d = 3, q = 2 gives c = -1 and s =
        // 0.
        const int c = q == 0 ? 1 : q == 2 ? -1 : 0, s = q == 1 ? 1 : q == 3 ? -1 : 0;
        auto& r = md.domain_matrix(d);
        r(1, 1) = c, r(1, 2) = -s, r(1, 3) = 0;
        r(2, 1) = s, r(2, 2) = c, r(2, 3) = 0;
        r(3, 1) = 0, r(3, 2) = 0, r(3, 3) = 1;
        // With two domains each gets 0.5000, with three each gets 0.3333 in print.
        md.population(1, d) = 1.0f / static_cast<float>(nd);
        // The second population shows up in the chiral report, as in "Populations:       0.3333
        // 0.5000". The reports of sets that are not chiral print the first one alone.
        md.population(2, d) = 0.5f;
        // The code identifies its domain in the output: domain 1 prints 11.0000 and domain 2
        // prints 21.0000.
        md.population_code(1, d) = 10.0f * static_cast<float>(d) + 1.0f;
        // Domain 1 is not shifted, domain 2 is shifted by 0.5, and only the first component is
        // filled. In the domain file it appears as a fourth column beside the first matrix row.
        md.domain_translation(1, d) = 0.5f * static_cast<float>(d - 1);
    }
}

TEST_F(PhaseSections, TwoDomainsInTheListingAndTheDomainFile) {
    domain_set(1, 2, false, true);
    // Links phase 1 to domain set 1. magnetic_domains takes the phase and the pattern and finds
    // the set through this entry.
    qp::nph_magdom(1) = 1;
    qp::jbt(1) = 1;
    // The value 10 requests the domain-contribution file. With 0 the domains are not written to a
    // file.
    qp::jlkh(1) = 10;
    qro::magnetic_domains(1, 1);
    // The listing shows the three matrix columns only. The set is translated, and the file rows
    // carry the shift as a fourth number, so the two outputs need separate expected texts.
    const std::vector<std::string> rows1 = {"                       1   0   0", "                       0   1   0",
                                            "                       0   0   1"};
    const std::vector<std::string> rows2 = {"                       0  -1   0", "                       1   0   0",
                                            "                       0   0   1"};
    std::vector<std::string> expected = {" => Magnetic Domains read for phase: 1",
                                         "      Matrix of Magnetic Domain #: 1 -> Population:       0.5000  Code:     11.0000"};
    expected.insert(expected.end(), rows1.begin(), rows1.end());
    expected.push_back("      Matrix of Magnetic Domain #: 2 -> Population:       0.5000  Code:     21.0000");
    expected.insert(expected.end(), rows2.begin(), rows2.end());
    EXPECT_EQ(listing(), expected);
    EXPECT_EQ(summary(), std::vector<std::string>{" => Magnetic Domains read for phase: 1"});
    // The unit must be closed before the file is read back, so that lines still held in a buffer
    // have reached the disk.
    ktr::close_unit(qro::domain_unit);
    const std::string equals = "  " + std::string(85, '=');
    // The last line has 31 blanks and then a label of ten characters for each domain, here "
    // D: 1" and "      D: 2".
    EXPECT_EQ(file_lines("run_mdom.hkl"),
              (std::vector<std::string>{
                  " => Contributions to the square of Magnetic interaction vector of Magnetic Domains for phase: 1",
                  " => Calculations displayed only for the first cycle",
                  "      Matrix of Magnetic Domain #: 1 -> Population:       0.5000  Code:     11.0000",
                  "                       1   0   0  0.0000", "                       0   1   0  0.0000",
                  "                       0   0   1  0.0000",
                  "      Matrix of Magnetic Domain #: 2 -> Population:       0.5000  Code:     21.0000",
                  "                       0  -1   0  0.5000", "                       1   0   0  0.0000",
                  "                       0   0   1  0.0000", "   ", equals,
                  "  = h      k      l      F2mag                  F2-for each domain                    =", equals,
                  std::string(31, ' ') + "      D: 1      D: 2"}));
}

TEST_F(PhaseSections, ChiralDomainsLabelEveryDomainAndChirality) {
    domain_set(2, 3, true);
    // Phase 1 uses set 2 on purpose: the phase number and the set number differ, so mixing them up
    // would be noticed.
    qp::nph_magdom(1) = 2;
    qp::jlkh(1) = 10;
    qro::magnetic_domains(1, 1);
    const std::vector<std::string> l = listing();
    // Guards the direct access to l[1] and l[2] below: ASSERT leaves the test when the listing is
    // too short, where EXPECT would go on and read past its end.
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[1], "    Chirality domains are included for this phase");
    EXPECT_EQ(l[2],
              "      Matrix of Magnetic Domain #: 1 -> Populations:       0.3333      0.5000  Codes:     11.0000      0.0000");
    ktr::close_unit(qro::domain_unit);
    const std::vector<std::string> f = file_lines("run_mdom.hkl");
    ASSERT_FALSE(f.empty());
    // A chiral set gets two labels for each domain, first all the domains and then all the
    // chiralities, so three domains give six labels.
    EXPECT_EQ(f.back(), std::string(31, ' ') + "      D: 1      D: 2      D: 3     Ch: 1     Ch: 2     Ch: 3");
    EXPECT_TRUE(has_line(f, "  => Chirality domains are included for this phase"));
    EXPECT_TRUE(has_line(f, "  = h      k      l      F2mag      F2-for each domain + F2-for each chirality domain ="));
}

TEST_F(PhaseSections, TwentyFourChiralDomainsKeepEveryLabel) {
    domain_set(1, 24, true);
    qp::nph_magdom(1) = 1;
    qp::jlkh(1) = 10;
    qro::magnetic_domains(1, 1);
    ktr::close_unit(qro::domain_unit);
    const std::vector<std::string> f = file_lines("run_mdom.hkl");
    ASSERT_FALSE(f.empty());
    // 24 domains give 24 "D:" and 24 "Ch:" labels, 48 labels of ten characters after 31 blanks: 31
    // + 480 = 511 characters. A shorter line would mean that labels were cut off.
    EXPECT_EQ(f.back().size(), 31u + 48u * 10u);
    // A two-digit number takes the place of the blank after the colon, so the label stays ten
    // characters wide and the columns stay aligned.
    EXPECT_EQ(f.back().substr(f.back().size() - 10), "     Ch:24");
}

TEST_F(PhaseSections, WithoutTheDomainOptionNoFileIsOpened) {
    domain_set(1, 2, false);
    qp::nph_magdom(1) = 1;
    qp::jlkh(1) = 0;
    qro::magnetic_domains(1, 1);
    // Both the unit and the directory are checked, since a file could have been created and closed
    // again.
    EXPECT_FALSE(ktr::unit_opened(qro::domain_unit));
    EXPECT_FALSE(std::filesystem::exists(path("run_mdom.hkl")));
}

// A domain-contribution file that cannot be created stops the run naming
// it, before any block is written.
TEST_F(PhaseSections, ADomainFileThatCannotBeOpenedStopsTheRun) {
    domain_set(1, 2, false);
    qp::nph_magdom(1) = 1;
    qp::jlkh(1) = 10;
    // The file name is built from filenam and "_mdom.hkl". Opening fails because the directory
    // does not exist, and the last check makes sure that it was not created on the way.
    qi::filenam = "no_such_directory/run";
    EXPECT_EQ(stop_lines([] { qro::magnetic_domains(1, 1); }),
              std::vector<std::string>{
                  " => Error opening the domain-contribution file: no_such_directory/run_mdom.hkl"});
    EXPECT_FALSE(std::filesystem::exists(path("no_such_directory")));
}

// Two magnetic phases, the first in two patterns, all asking for the file:
// one file holds the three blocks in the order they were written.
TEST_F(PhaseSections, TheDomainFileHoldsTheBlocksOfEveryPhaseAndPattern) {
    domain_set(1, 2, false);
    domain_set(2, 3, false);
    qp::nph_magdom(1) = 1;
    qp::nph_magdom(2) = 2;
    // Phase 1 now contributes to patterns 1 and 2, and phase 2 to pattern 1 only, which makes
    // three blocks in all.
    qp::jcontr(1, 2) = qp::jcontr(2, 1) = 1;
    qp::jlkh(1) = qp::jlkh(2) = 10;
    // The blocks are reached through phase_description here, not by calling magnetic_domains
    // directly. Phase 2 must add to the file that phase 1 opened: opening it afresh with
    // replacement would leave only the last block.
    qro::phase_description(1);
    qro::phase_description(2);
    ktr::close_unit(qro::domain_unit);
    std::vector<std::string> heads;
    // Two lines identify a block: its heading names the phase and its label line shows the number
    // of domains. The expected headings begin with a blank, so trim has to leave leading blanks in
    // place.
    for (const std::string& s : file_lines("run_mdom.hkl"))
        if (s.find(" => Contributions") == 0 || s.find("      D:") != std::string::npos) heads.push_back(ktr::trim(s));
    EXPECT_EQ(heads,
              (std::vector<std::string>{
                  " => Contributions to the square of Magnetic interaction vector of Magnetic Domains for phase: 1",
                  ktr::trim(std::string(31, ' ') + "      D: 1      D: 2"),
                  " => Contributions to the square of Magnetic interaction vector of Magnetic Domains for phase: 1",
                  ktr::trim(std::string(31, ' ') + "      D: 1      D: 2"),
                  " => Contributions to the square of Magnetic interaction vector of Magnetic Domains for phase: 2",
                  ktr::trim(std::string(31, ' ') + "      D: 1      D: 2      D: 3"),
              }));
}

// ---- refinement codes of the profile parameters ------------------------------------------------

TEST_F(PhaseSections, CodesOfAConstantWavelengthPhaseWithGeneralisedStrain) {
    qp::istr(1) = 1;
    qp::ismo(1) = 0;
    qp::npro(1, 1) = 5;
    // Each code tells which parameter it belongs to: 10 k + 1 prints 171.000 for parameter 17 and
    // 511.000 for parameter 51. A report line that reads the wrong index therefore shows a wrong
    // number.
    for (int k = 1; k <= 56; ++k) qp::apar(1, k, 1) = 10.0f * static_cast<float>(k) + 1.0f;
    // Parameter 18 is the first generalised strain term. Its value appears as 0.125000E-01
    // directly above its code 181.000000, which shows that rows of values and rows of codes
    // alternate, five terms to a row.
    qp::par(1, 18, 1) = 0.0125f;
    qro::print_codesprof(1, 1);
    EXPECT_EQ(listing(), (std::vector<std::string>{
                             "",
                             " ==> CODEWORDS FOR PROFILE PARAMETERS of PATTERN#  1",
                             "",
                             " => Overall scale factor:   11.000",
                             " => ETA (p-Voigt) OR M (Pearson VII):  171.000",
                             " => Overall temperature factor:   21.000",
                             " => Halfwidth U,V,W:   31.000  41.000  51.000",
                             " => X and Y parameters:  151.000 161.000",
                             " => Direct cell parameters:   61.000  71.000  81.000  91.000 101.000 111.000",
                             " => Preferred orientation parameters:  121.000 131.000",
                             " => Asymmetry parameters     :  141.000 351.000 361.000 371.000",
                             " => Strain parameters        :    0.000   0.000   0.000",
                             " => Size   parameters        :  341.000 511.000",
                             "",
                             "",
                             " => Generalized Strain parameters and codes",
                             "",
                             "",
                             "  0.125000E-01   0.00000       0.00000       0.00000       0.00000    ",
                             "    181.000000    191.000000    201.000000    211.000000    221.000000",
                             "   0.00000       0.00000       0.00000       0.00000       0.00000    ",
                             "    231.000000    241.000000    251.000000    261.000000    271.000000",
                         }));
}

// The first lines of the report by the kind of pattern and model.
struct codes_case {
    const char* name;
    std::function<void()> set;
    std::vector<std::string> lines; // consecutive lines of the report
    // Texts that must not be found in the report. It is empty by default, so a case needs to name
    // them only when a missing line is the point.
    std::vector<std::string> absent = {};
};

TEST_F(PhaseSections, CodesByKindOfPatternAndModel) {
    // Numbers are printed in fixed fields. The case with code 123456 needs ten characters,
    // "123456.000", in a field of eight, so eight asterisks are expected and the next line must
    // come out as usual.
    const std::vector<codes_case> cases = {
        {"eight scale factors of an integrated pattern",
         [] {
             qi::cry_pat(1) = true;
             qp::num_scale(1, 1) = 8;
             // Scale factors are not stored in one run: the sixth is parameter 12, the seventh is
             // parameter 20 and the eighth is parameter 21. Parameter 13, set below, is the first
             // extinction parameter. Eight factors fill the rows 1: 6 and 7:12, so the row 13:18
             // must be absent.
             qp::apar(1, 12, 1) = 61.0f;
             qp::apar(1, 20, 1) = 71.0f;
             qp::apar(1, 21, 1) = 81.0f;
             qp::apar(1, 13, 1) = 91.0f;
         },
         {"", " ==> CODEWORDS FOR Scale and Extinction PARAMETERS for Pattern  1", "",
          " => Scale factors ( 1: 6):    0.000   0.000   0.000   0.000   0.000  61.000", "",
          " => Scale factors ( 7:12):   71.000  81.000   0.000   0.000   0.000   0.000", "",
          " => Extinction parameters:   91.000   0.000   0.000   0.000   0.000   0.000   0.000", ""},
         {" => Scale factors (13:18): "}},
        {"three domains",
         [] {
             qi::cry_pat(1) = true;
             // Three domains give two fractions, read from parameters 2 and 3. The first line is
             // the overall scale factor, parameter 1.
             qp::n_domains(1) = 3;
             qp::apar(1, 2, 1) = 21.0f;
             qp::apar(1, 3, 1) = 31.0f;
         },
         {"", " ==> CODEWORDS FOR Scale, Domain Fractons and Extinction PARAMETERS:", "",
          " => Scale factor :    0.000", "", " => Domain Fractions ( 1: 5):   21.000  31.000", ""}},
        {"fourteen domains",
         [] {
             qi::cry_pat(1) = true;
             // Fourteen domains give thirteen fractions, listed as rows of six, six and one.
             // Fraction n is scale factor n + 1, so the sixth and the thirteenth check the first
             // place after the jump in numbering and the start of the third row.
             qp::n_domains(1) = 14;
             qp::apar(1, 20, 1) = 71.0f;  // scale factor 7: the sixth fraction
             qp::apar(1, 27, 1) = 141.0f; // scale factor 14: the thirteenth
         },
         {" => Domain Fractions ( 1: 6):    0.000   0.000   0.000   0.000   0.000  71.000",
          "                     ( 7:12):    0.000   0.000   0.000   0.000   0.000   0.000",
          "                     (13:18):  141.000", ""}},
        {"thirty domains: no fraction line",
         [] {
             qi::cry_pat(1) = true;
             // With this many domains no fractions are listed, but the scale factor and the
             // extinction parameters still are.
             qp::n_domains(1) = 30;
         },
         {" => Scale factor :    0.000", "",
          " => Extinction parameters:    0.000   0.000   0.000   0.000   0.000   0.000   0.000", ""},
         {"Domain Fractions"}},
        {"time of flight, separate lines of function 7",
         [] {
             qp::ixunit(1) = 1;
             // Function 7 in time of flight writes "Scale Factor" with five decimals, while
             // function 10 below writes "Overall scale factor" in another format, hence the absent
             // line.
             qp::npro(1, 1) = 7;
             qp::apar(1, 1, 1) = 11.0f;
         },
         {"", " => Codeword  - Scale Factor:     11.00000",
          " => Codeword  - T.O.F. Extinction parameter:      0.00000"},
         {" => Codeword -Overall scale factor: "}},
        {"time of flight, the block of function 9 with thermal parameters of function 10",
         [] {
             qp::ixunit(1) = 1;
             qp::npro(1, 1) = 10;
             qp::apar(1, 1, 1) = 11.0f;
             qp::apar(1, 60, 1) = 601.0f;
         },
         {"", " => Codeword -Overall scale factor:   11.0000    ",
          " => Codeword  - T.O.F. Extinction parameter:   0.0000"}},
        {"time of flight, the strain line and the thermal parameters of function 10",
         [] {
             qp::ixunit(1) = 1;
             qp::npro(1, 1) = 10;
             // The strain codes are printed as s2, s1, s0, and parameter 19 is the middle one.
             qp::apar(1, 19, 1) = 191.0f;
             // The first and the last of the four thermal codes are set, parameters 60 and 63, so
             // a shifted or reversed order would show.
             qp::apar(1, 60, 1) = 601.0f;
             qp::apar(1, 63, 1) = 631.0f;
         },
         {"=> Codewords - Model-dependent Strain parameters s2,s1,s0:      0.00000   191.00000     0.00000", "",
          " => Codewords - T.O.F. thermal back-to-back exponentials alpha0t,beta0t,alpha1t,beta1t "
          "(Ikeda-Carpenter moderator pulse):   601.0000    0.0000    0.0000  631.0000"}},
        {"a Laue class without rows",
         [] {
             qp::istr(1) = 1;
             qp::ismo(1) = -1;
         },
         {"", "", " => Generalized S_HKL Strain parameters and codes for Laue Class  -1  "}},
        {"the six terms of mmm",
         [] {
             qp::istr(1) = 1;
             qp::ismo(1) = 3;
             // The terms start at parameter 18, so the sixth, S_022, is 18 + 5 = 23. Its value and
             // its code must both stand in the last column.
             qp::par(1, 23, 1) = 2.5f;
             qp::apar(1, 23, 1) = 231.0f;
         },
         {" => Generalized S_HKL Strain parameters and codes for Laue Class  mmm ",
          "       S_400        S_040        S_004        S_220        S_202        S_022",
          "     0.000000     0.000000     0.000000     0.000000     0.000000     2.500000",
          "     0.000000     0.000000     0.000000     0.000000     0.000000   231.000000"}},
        // The invariants beyond the common terms are listed with their codes:
        // S_211 of -3m1, S_121 of -31m, S_310 of 4/m, S_211 and S_121 of -3.
        {"the four terms of -3m1",
         [] {
             qp::istr(1) = 1;
             qp::ismo(1) = 9;
             // The fourth term, S_211, is parameter 18 + 3 = 21.
             qp::par(1, 21, 1) = 1.25f;
             qp::apar(1, 21, 1) = 211.0f;
         },
         {" => Generalized S_HKL Strain parameters and codes for Laue Class  -3m1",
          "        S_400         S_004         S_112         S_211",
          "      0.000000      0.000000      0.000000      1.250000",
          "      0.000000      0.000000      0.000000    211.000000"}},
        {"the four terms of -31m",
         [] {
             qp::istr(1) = 1;
             qp::ismo(1) = 10;
         },
         {" => Generalized S_HKL Strain parameters and codes for Laue Class  -31m",
          "        S_400         S_004         S_112         S_121"}},
        {"the five terms of 4/m",
         [] {
             qp::istr(1) = 1;
             qp::ismo(1) = 4;
             // The fifth term, S_310, is parameter 18 + 4 = 22. Only its code is set, so the row
             // of values stays at zero.
             qp::apar(1, 22, 1) = 221.0f;
         },
         {" => Generalized S_HKL Strain parameters and codes for Laue Class  4/m ",
          "        S_400         S_004         S_220         S_202         S_310",
          "      0.000000      0.000000      0.000000      0.000000      0.000000",
          "      0.000000      0.000000      0.000000      0.000000    221.000000"}},
        {"the five terms of -3",
         [] {
             qp::istr(1) = 1;
             qp::ismo(1) = 8;
         },
         {" => Generalized S_HKL Strain parameters and codes for Laue Class  -3  ",
          "        S_400         S_004         S_112         S_211         S_121"}},
        {"a size model and the Lorentzian strain of function 7",
         [] {
             qp::istr(1) = 2;
             qp::ismo(1) = 13;
             qp::npro(1, 1) = 7;
             // The Lorentzian strain is parameter 33 and is printed with its code after the size
             // terms. The code stays 0 here.
             qp::par(1, 33, 1) = 0.75f;
         },
         {" => Generalized Size parameters and codes", "", "",
          "   0.00000       0.00000       0.00000       0.00000       0.00000       0.00000    ",
          "      0.000000      0.000000      0.000000      0.000000      0.000000      0.000000",
          " =>  Lorentzian strain coeff.+ code ", "      0.750000      0.000000"}},
        {"a code too wide for its field",
         [] { qp::apar(1, 1, 1) = 123456.0f; },
         {" => Overall scale factor: ********", " => ETA (p-Voigt) OR M (Pearson VII):    0.000"}},
        {"a phase outside the pattern", [] { qp::jcontr(1, 1) = 0; }, {}, {"CODEWORDS"}},
    };
    for (const codes_case& c : cases) {
        SCOPED_TRACE(c.name);
        reopen();
        neutral_phase(1);
        // neutral_phase resets neither cry_pat nor ixunit, so without these two lines an
        // integrated or time-of-flight case would carry over into the next one.
        qi::cry_pat(1) = false;
        qp::ixunit(1) = 0;
        c.set();
        qro::print_codesprof(1, 1);
        const std::vector<std::string> l = listing();
        // An empty expectation means that nothing at all may be written. It needs its own branch,
        // because std::search finds an empty sequence at begin(), whatever the listing contains.
        if (c.lines.empty()) {
            EXPECT_TRUE(l.empty());
        } else {
            // The expected lines must stand next to each other and in order, but may start
            // anywhere, so a case need not repeat the rest of the report.
            const auto at = std::search(l.begin(), l.end(), c.lines.begin(), c.lines.end());
            EXPECT_NE(at, l.end()) << ::testing::PrintToString(l);
        }
        for (const std::string& a : c.absent) EXPECT_FALSE(has_line(l, a));
    }
}

TEST_F(PhaseSections, ModeAmplitudesAreClippedToTheirInterval) {
    qp::jbt(1) = -6;
    qp::ifurt(1) = 5;
    // Three structural modes are followed by two magnetic ones. They occupy parameters 110 to 112
    // and 113 to 114.
    qp::n_modes(1) = 3;
    qp::nm_modes(1) = 2;
    qp::amplitude_constraint(1) = true;
    qp::max_amplitude(1) = 1.5f;
    qp::mamplitude_constraint(1) = false;
    const float amplitudes[] = {1.7f, -1.7f, 0.4f, 3.0f, -3.0f};
    for (int i = 1; i <= 5; ++i) qp::par(1, 109 + i, 1) = amplitudes[i - 1];
    // Although it writes a report, this call also changes par: amplitudes beyond the limit are set
    // to the limit with their sign kept.
    qro::print_codesprof(1, 1);
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, " => Amplitudes of symmetry modes limited to interval: ( -1.5000  1.5000 )"));
    EXPECT_TRUE(has_line(l, " => Amplitudes of magnetic symmetry modes not constrained "));
    // With the limit 1.5, 1.7 becomes 1.5, -1.7 becomes -1.5 and 0.4 is left alone. The magnetic
    // 3.0 and -3.0 stay, since their constraint is off.
    const float clipped[] = {1.5f, -1.5f, 0.4f, 3.0f, -3.0f};
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(qp::par(1, 109 + i, 1), clipped[i - 1]) << i;

    // The magnetic modes with their own limit.
    reopen();
    // The amplitudes are not set again: parameters 113 and 114 still hold 3.0 and -3.0 from the
    // first call, and the limit of 2.0 now brings them to 2.0 and -2.0.
    qp::mamplitude_constraint(1) = true;
    qp::max_mamplitude(1) = 2.0f;
    qro::print_codesprof(1, 1);
    EXPECT_TRUE(has_line(listing(), " => Amplitudes of magnetic symmetry modes limited to interval: ( -2.0000  2.0000 )"));
    EXPECT_EQ(qp::par(1, 113, 1), 2.0f);
    EXPECT_EQ(qp::par(1, 114, 1), -2.0f);
}

} // namespace
