// The pattern records of the control file, read into the data model and
// checked value by value: a single-pattern file with every record, and
// multi-pattern files of one and of three patterns.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "refinement/test_qm_pcr_support.h"

namespace {

using namespace quelmark_test;

class PcrRecords : public pcr_test {};

TEST_F(PcrRecords, SinglePatternFileWithEveryRecord) {
    const std::string file =
        "COMM single pattern, every record of the pattern part\n"
        "! Current global Chi2 (Bragg contrib.) =      123.4\n"
        "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n"
        "   0   7   2  -7   2  -1   0   3   3   0   1   0   0   5   0   0   0   1   1\n"
        "WGHT  0.3 0.01 0.0 0.0 0.0 0.5 refine\n"
        "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n"
        "  -1   1   0   1   1   2   0   3   2   3  10   1   1   4   1   0   1\n"
        "! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 1\n"
        " 1.540560 1.544390  -0.5000   40.000  2.0000  0.9100  0.5000   80.00    0.0200  0.0000\n"
        "VARY ratio backgd\n"
        "FIX x y z\n"
        "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0\n"
        " 10  0.0005  1.00  0.90  0.80  0.70     10.0000   0.020000   120.0000   0.100   0.200\n"
        "!2Theta/TOF/E(Kev)   Background  for Pattern#  1\n"
        "  10.0   100.0  0.00\n"
        "  20.0   110.0  0.02\n"
        "  30.0   120.0  0.00\n"
        "  45.0   130.0  21.0\n"
        "  50.0   140.0   0.0\n"
        "  60.0   150.0   0.0\n"
        "  70.0   160.0   0.0\n"
        "! Excluded regions (LowT  HighT) for Pattern#  1\n"
        "   0.0   5.0\n"
        "  25.0  35.0\n"
        "! Additional scattering factors for Pattern#  1\n"
        "CU1    0.1  0.2  0\n"
        "  0.0  29.0\n"
        "  0.1  27.0\n"
        "  -100  0\n" +
        phase_section;
    ASSERT_TRUE(read(file)) << position();
    EXPECT_EQ(phase_calls, 1);
    EXPECT_EQ(refined_count, 7);

    // Head.
    EXPECT_EQ(qp::title.trimmed(), "COMM single pattern, every record of the pattern part");
    EXPECT_FLOAT_EQ(qp::t_chi2_ini, 123.4f);
    EXPECT_TRUE(qp::s_format);
    EXPECT_FALSE(qi::multi_pattern);
    EXPECT_EQ(qp::n_patt, 1);
    EXPECT_FLOAT_EQ(qp::w_pat(1), 1.0f);
    EXPECT_EQ(qi::filedat(1).trimmed(), "xx");
    EXPECT_EQ(qp::irit, 1);
    for (long p = 1; p <= qp::NPATT; ++p) {
        EXPECT_FLOAT_EQ(qp::rmut(p), 1.0f); // Dum = 3
        EXPECT_EQ(rp::i_ray(p), 0);
    }

    // Job line.
    EXPECT_EQ(qp::jobtyp(1), 0);
    EXPECT_EQ(qp::nprof(1), 7);
    EXPECT_EQ(qp::nphase, 2);
    EXPECT_EQ(qp::nbckgd(1), 7);
    EXPECT_EQ(qp::isbac(1), -1);
    EXPECT_EQ(qp::nexcrg(1), 2);
    EXPECT_EQ(qp::nscat(1), -1);
    EXPECT_EQ(qp::nori(1), 0);
    EXPECT_EQ(qp::idum, 3);
    EXPECT_EQ(qp::iwgt(1), 3);
    EXPECT_EQ(qp::ilor(1), 0);
    EXPECT_EQ(qp::iasg, 1);
    EXPECT_EQ(qp::ireso(1), 0);
    EXPECT_EQ(qp::istep(1), 0);
    EXPECT_EQ(qp::nrell, 5);
    EXPECT_EQ(qp::icryg, 0);
    EXPECT_EQ(qp::ixunit(1), 0);
    EXPECT_EQ(qp::icorr(1), 0);
    EXPECT_TRUE(qp::optimize);
    EXPECT_TRUE(qp::automatic);
    EXPECT_FALSE(qp::disp_ds(1));
    EXPECT_FALSE(qi::cry_pat(1));

    // WGHT line.
    const qp::wght_coeff_type& w = qp::wght(1);
    EXPECT_TRUE(w.refine);
    EXPECT_FLOAT_EQ(w.a, 0.3f);
    EXPECT_FLOAT_EQ(w.b, 0.01f);
    EXPECT_FLOAT_EQ(w.c, 0.0f);
    EXPECT_FLOAT_EQ(w.d, 0.0f);
    EXPECT_FLOAT_EQ(w.e, 0.0f);
    EXPECT_FLOAT_EQ(w.f, 0.5f);

    // Output flags (Ipr = -1: the profile file takes the run code; Ls2 = 0 becomes 4 at the end).
    EXPECT_EQ(qp::iot(1), -1);
    EXPECT_EQ(qi::fileprof(1).trimmed(), "xx");
    EXPECT_EQ(qp::ipl(1), 1);
    EXPECT_EQ(qp::ipc(1), 0);
    EXPECT_EQ(qp::mat, 1);
    EXPECT_EQ(qp::nxt, 1);
    EXPECT_EQ(qp::lst1(1), 2);
    EXPECT_EQ(qp::lst2(1), 4);
    EXPECT_EQ(qp::lst3(1), 3);
    EXPECT_EQ(qp::nlinc, 2);
    EXPECT_EQ(qp::pl_prf(1), 3);
    EXPECT_EQ(qp::instr(1), 10);
    EXPECT_EQ(qp::jcil, 1);
    EXPECT_EQ(qp::jsy, 1);
    EXPECT_EQ(qp::jlkh(1), 4);
    EXPECT_EQ(qp::jfou(1), 1);
    EXPECT_EQ(qp::ishor, 0);
    EXPECT_EQ(qp::ianaly(1), 1);

    // Instrument line: the ratio given negative, muR copied to 2nd-muR, Wdt at least 3.
    EXPECT_FLOAT_EQ(qp::lamda(1, 1), 1.54056f);
    EXPECT_FLOAT_EQ(qp::lamda(2, 1), 1.54439f);
    EXPECT_FLOAT_EQ(qp::ratio(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::ratio(2, 1), 0.5f);
    EXPECT_EQ(qp::iuvw(1), 1);
    EXPECT_FLOAT_EQ(qp::bkpos(1), 40.0f);
    EXPECT_FLOAT_EQ(qp::wdt(1), 3.0f);
    EXPECT_FLOAT_EQ(qp::cthm(1), 0.91f);
    EXPECT_FLOAT_EQ(qp::tmv(1, 1), 0.5f);
    EXPECT_FLOAT_EQ(qp::tmv(2, 1), 0.5f);
    EXPECT_FLOAT_EQ(qp::rlim(1), 80.0f);
    EXPECT_FLOAT_EQ(qp::rkk(1), 0.02f);
    EXPECT_EQ(qp::iabscor(1), 2);
    EXPECT_FALSE(qp::single_wave(1));
    EXPECT_TRUE(rp::vary_comm(1));
    EXPECT_EQ(rp::vary_command(1).trimmed(), "VARY ratio backgd");
    EXPECT_TRUE(rp::fix_comm(1));
    EXPECT_EQ(rp::fix_command(1).trimmed(), "FIX x y z");
    EXPECT_FLOAT_EQ(qp::glb(13, 1), 0.5f); // "ratio" makes the ratio refinable
    EXPECT_FLOAT_EQ(qp::aglb(13, 1), 1.0f);

    // Cycle line.
    EXPECT_EQ(qp::mcycle, 10);
    EXPECT_FLOAT_EQ(qp::eps, 0.01f);
    EXPECT_FLOAT_EQ(qp::relax(1), 1.0f);
    EXPECT_FLOAT_EQ(qp::relax(2), 0.9f);
    EXPECT_FLOAT_EQ(qp::relax(3), 0.8f);
    EXPECT_FLOAT_EQ(qp::relax(4), 0.7f);
    EXPECT_FLOAT_EQ(qp::thmin(1), 10.0f);
    EXPECT_FLOAT_EQ(qp::step(1), 0.02f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 120.0f);
    EXPECT_FLOAT_EQ(qp::alpsd(1), 0.1f);
    EXPECT_FLOAT_EQ(qp::sent0(1), 0.2f);

    // Background points (Nba = -7) with "backgd": the point inside the
    // region 25-35 and the point with its own code keep their codes.
    const float positions[] = {10, 20, 30, 45, 50, 60, 70};
    const float codes[] = {1, 1, 0, 21, 1, 1, 1};
    for (int j = 1; j <= 7; ++j) {
        SCOPED_TRACE(j);
        EXPECT_FLOAT_EQ(qp::pos(j, 1), positions[j - 1]);
        EXPECT_FLOAT_EQ(qp::glb(13 + j, 1), 90.0f + 10.0f * j);
        EXPECT_FLOAT_EQ(qp::aglb(13 + j, 1), codes[j - 1]);
    }
    EXPECT_TRUE(qp::brefint(1));
    EXPECT_FLOAT_EQ(qp::alow(1, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::ahigh(1, 1), 5.0f);
    EXPECT_FLOAT_EQ(qp::alow(2, 1), 25.0f);
    EXPECT_FLOAT_EQ(qp::ahigh(2, 1), 35.0f);

    // An X-ray species of type 0 is stored in lower case and its table follows.
    EXPECT_EQ(qp::nam(1, 1).trimmed(), "cu1");
    EXPECT_FLOAT_EQ(qp::dfp(1, 1), 0.1f);
    EXPECT_FLOAT_EQ(qp::dfpp(1, 1), 0.2f);
    EXPECT_EQ(qp::ity(1, 1), 0);
    EXPECT_EQ(qp::npsc(1, 1), 2);
    EXPECT_FLOAT_EQ(qp::star(1, 1, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::ac(1, 1, 1), 29.0f);
    EXPECT_FLOAT_EQ(qp::star(2, 1, 1), 0.1f);
    EXPECT_FLOAT_EQ(qp::ac(2, 1, 1), 27.0f);

    // After the phase section: the codes (limits and linear restraints are
    // present), and the plot range of pattern 1.
    EXPECT_EQ(code_list_calls, 1);
    EXPECT_EQ(constraint_calls, 1);
    EXPECT_EQ(qp::n_pat_plot, 1);
    EXPECT_FLOAT_EQ(qp::t1_lim(1), 10.0f);
    EXPECT_FLOAT_EQ(qp::t2_lim(1), 120.0f);
}

TEST_F(PcrRecords, OnePatternInTheMultiPatternLayout) {
    write("one.dat", "10 100\n");
    const std::string file = "COMM one pattern in the multi-pattern layout\n"
                             "NPATT 1 1\n"
                             "W_PAT 1.0\n"
                             "!Nph Dum Ias Nre Cry Opt Aut\n"
                             "   1   0   0   0   0   0   0\n"
                             "!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int\n"
                             "   1   5   0   0   0   0   0   0   0   0   0   0   0   0\n"
                             "one.dat\n"
                             "!Mat Pcr NLI Rpa Sym Sho\n"
                             "   0   1   0   0   0   0\n"
                             "!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana\n"
                             "   0   0   1   0   1   0   1  10   0   0   0\n"
                             " 1.5406 1.5444 0.5 40 8 0.8 0 0 0 0\n"
                             "!NCY Eps R_at R_an R_pr R_gl\n"
                             "   3 0.1 1 1 1 1\n"
                             "  10 0.02 100 0 0\n" +
                             phase_section;
    ASSERT_TRUE(read(file)) << position();
    EXPECT_FALSE(qp::s_format);
    EXPECT_TRUE(qi::multi_pattern);
    EXPECT_EQ(qp::n_patt, 1);
    EXPECT_EQ(qp::affpat(1), 1);
    EXPECT_FLOAT_EQ(qp::w_pat(1), 1.0f);
    EXPECT_EQ(qp::nphase, 1);
    EXPECT_EQ(qp::jobtyp(1), 1);
    EXPECT_EQ(qp::nprof(1), 5);
    EXPECT_TRUE(qp::disp_ds(1)); // neutrons
    EXPECT_EQ(qi::filedat(1).trimmed(), "one");
    EXPECT_EQ(qi::extdat(1).trimmed(), ".dat");
    EXPECT_EQ(qp::nxt, 1);
    EXPECT_EQ(qp::ipc(1), 1);
    EXPECT_EQ(qp::lst2(1), 1);
    EXPECT_EQ(qp::instr(1), 10);
    EXPECT_FLOAT_EQ(qp::lamda(1, 1), 1.5406f);
    EXPECT_FLOAT_EQ(qp::lamda(2, 1), 1.5444f);
    EXPECT_FLOAT_EQ(qp::ratio(2, 1), 0.5f);
    EXPECT_EQ(qp::mcycle, 3);
    EXPECT_FLOAT_EQ(qp::thmax(1), 100.0f);
    EXPECT_EQ(refined_count, 7);
    EXPECT_EQ(code_list_calls, 0); // no limits, no linear restraints
}

TEST_F(PcrRecords, ThreePatternsInTheMultiPatternLayout) {
    for (const char* f : {"p1.xy", "p2.int", "p3.dat"}) write(f, "10 100\n");
    // A superspace phase beyond the file's one phase, as a control file read
    // before in the process leaves it, changes no pattern's profile format.
    const krsl_test::scoped_value keep_superspace(qp::sup_spc(2));
    qp::sup_spc(2) = true;
    const std::string file =
        "COMM three patterns\n"
        "NPATT 3  1  0  1\n"
        "W_PAT 1.0 2.0 0.0\n"
        "!Nph Dum Ias Nre Cry Opt Aut\n"
        "   1   0   0   0   0   0   0\n"
        "!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int\n"
        "   0   7   2   0   0   0   3   0   0   0   0   0   0   0\n"
        "  -1   5   0   1   0   0   0   0   0   0   1   0   0   0\n"
        "   1   5   0   0   2   1   0   3   0   1   0   2   1   0\n"
        "WGHT  0.1 0.2 0.3 0.4 0.5 0.6 fixed\n"
        "! data files\n"
        "p1.xy\n"
        "p2\n"
        "! a comment between the names\n"
        "p3.dat\n"
        "!Mat Pcr NLI Rpa Sym Sho\n"
        "stray title line\n"
        "   0   1   0   0   0   0\n"
        "!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana\n"
        "  -1   0   0   0   0   0   1  10   0   0   0\n"
        "   0   0   1   0   1   0   1  10   0   0   0\n"
        "  -2   0   1   0   0   0   1  10   0   0   0\n"
        "prof3.spr\n"
        "! instrument 1\n"
        " 1.54 1.54 0.0 0.0 8.0 0.8 -0.3 0.0 0.0 0.0\n"
        "FIX Zero\n"
        "! instrument 2 (time of flight)\n"
        "  5000.0  10.0  1\n"
        "VARY backgd\n"
        "! instrument 3\n"
        " 1.9 1.9 0 50 8 0 0.5 0 0 0\n"
        "!NCY Eps R_at R_an R_pr R_gl\n"
        "  5 0.001 1 1 1 1\n"
        "! ranges\n"
        " 10 0.02 100 0 0\n"
        " 1000 5 20000 0 0\n"
        " 5 0.05 150 0 0\n"
        "! background points of pattern 1\n"
        " 10 100 0\n"
        " 100 200 0\n"
        "! excluded region of pattern 2\n"
        " 0 1500\n"
        "! scattering factors of pattern 3 (neutrons, coefficients)\n"
        "Fe 0.0 0.0 0\n"
        "XX 0.1 0.2 1\n"
        " 1 2 0 0 0 0 0 0 0\n"
        " 3 4 0 0 0 0 0 0 0\n"
        " 11.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0\n" +
        phase_section;
    ASSERT_TRUE(read(file)) << position();
    EXPECT_EQ(refined_count, 7);
    EXPECT_FALSE(qp::s_format);
    EXPECT_EQ(qp::n_patt, 3);
    const int flags[] = {1, 0, 1};
    const float weights[] = {0.5f, 1.0f, 0.5f};
    for (int p = 1; p <= 3; ++p) {
        EXPECT_EQ(qp::affpat(p), flags[p - 1]);
        EXPECT_FLOAT_EQ(qp::w_pat(p), weights[p - 1]);
    }
    EXPECT_EQ(qp::nphase, 1);

    struct pattern_row {
        int job, npr, nba, isbac, nex, nsc, nor, iwg, ilo, ste, uni, cor, anm;
        bool disp;
        const char* data;
        const char* ext;
        int ipr, ioc, lst2, prf;
        const char* profile;
    };
    const pattern_row rows[] = {
        {0, 7, 2, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, false, "p1", ".xy", -1, 0, 4, 1, "xx"}, // Ls2 0 of the plotted pattern: 4
        // Time of flight: the peak shape 5 becomes 9, the profile format 1 becomes 3.
        {-1, 9, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, false, "p2", ".int", 0, 1, 1, 3, ""},
        {1, 5, 0, 1, 0, 2, 1, 0, 3, 1, 0, 2, 1, true, "p3", ".dat", -2, 1, 0, 1, "prof3.spr"},
    };
    for (int p = 1; p <= 3; ++p) {
        SCOPED_TRACE(p);
        const pattern_row& r = rows[p - 1];
        EXPECT_EQ(qp::jobtyp(p), r.job);
        EXPECT_EQ(qp::nprof(p), r.npr);
        EXPECT_EQ(qp::nbckgd(p), r.nba);
        EXPECT_EQ(qp::isbac(p), r.isbac);
        EXPECT_EQ(qp::nexcrg(p), r.nex);
        EXPECT_EQ(qp::nscat(p), r.nsc);
        EXPECT_EQ(qp::nori(p), r.nor);
        EXPECT_EQ(qp::iwgt(p), r.iwg);
        EXPECT_EQ(qp::ilor(p), r.ilo);
        EXPECT_EQ(qp::istep(p), r.ste);
        EXPECT_EQ(qp::ixunit(p), r.uni);
        EXPECT_EQ(qp::icorr(p), r.cor);
        EXPECT_EQ(qp::anm(p), r.anm);
        EXPECT_EQ(bool(qp::disp_ds(p)), r.disp);
        EXPECT_FALSE(qi::cry_pat(p));
        EXPECT_EQ(qi::filedat(p).trimmed(), r.data);
        EXPECT_EQ(qi::extdat(p).trimmed(), r.ext);
        EXPECT_EQ(qp::iot(p), r.ipr);
        EXPECT_EQ(qp::ipc(p), r.ioc);
        EXPECT_EQ(qp::lst2(p), r.lst2);
        EXPECT_EQ(qp::pl_prf(p), r.prf);
        EXPECT_EQ(qi::fileprof(p).trimmed(), r.profile);
        EXPECT_EQ(qp::instr(p), 10);
    }
    const qp::wght_coeff_type& w = qp::wght(1);
    EXPECT_FALSE(w.refine); // "fixed" keeps the flag
    EXPECT_FLOAT_EQ(w.a, 0.1f);
    EXPECT_FLOAT_EQ(w.f, 0.6f);
    EXPECT_EQ(qp::mat, 0);
    EXPECT_EQ(qp::nxt, 1);

    // Instruments: pattern 1 with muR given negative and a FIX line only.
    EXPECT_TRUE(qp::single_wave(1));
    EXPECT_FLOAT_EQ(qp::tmv(1, 1), 0.3f);
    EXPECT_EQ(qp::iabscor(1), 4);
    EXPECT_EQ(qp::iuvw(1), 0);
    EXPECT_FLOAT_EQ(qp::cthm(1), 0.8f);
    EXPECT_FALSE(rp::vary_comm(1));
    EXPECT_TRUE(rp::fix_comm(1));
    EXPECT_EQ(rp::fix_command(1).trimmed(), "FIX Zero");
    // Pattern 2, time of flight.
    EXPECT_FLOAT_EQ(qp::bkpos(2), 5000.0f);
    EXPECT_FLOAT_EQ(qp::wdt(2), 10.0f);
    EXPECT_EQ(qp::iabscor(2), 1);
    EXPECT_FLOAT_EQ(qp::ratio(1, 2), 1.0f);
    EXPECT_FLOAT_EQ(qp::ratio(2, 2), 1.0f);
    EXPECT_FLOAT_EQ(qp::lamda(1, 2), 1.0f);
    EXPECT_FLOAT_EQ(qp::lamda(2, 2), 1.0f);
    EXPECT_TRUE(rp::vary_comm(2));
    EXPECT_FALSE(rp::fix_comm(2));
    // Pattern 3.
    EXPECT_TRUE(qp::single_wave(3));
    EXPECT_FLOAT_EQ(qp::lamda(1, 3), 1.9f);
    EXPECT_EQ(qp::iabscor(3), 2);
    EXPECT_FLOAT_EQ(qp::bkpos(3), 50.0f);
    EXPECT_FALSE(rp::vary_comm(3));
    EXPECT_FALSE(rp::fix_comm(3));

    // Cycles and ranges.
    EXPECT_EQ(qp::mcycle, 5);
    EXPECT_FLOAT_EQ(qp::eps, 0.001f);
    const float ranges[3][3] = {{10, 0.02f, 100}, {1000, 5, 20000}, {5, 0.05f, 150}};
    for (int p = 1; p <= 3; ++p) {
        EXPECT_FLOAT_EQ(qp::thmin(p), ranges[p - 1][0]);
        EXPECT_FLOAT_EQ(qp::step(p), ranges[p - 1][1]);
        EXPECT_FLOAT_EQ(qp::thmax(p), ranges[p - 1][2]);
    }

    // Background: Bkpos 0 of pattern 1 becomes the middle of its range;
    // pattern 2 has no points, but "backgd" marks its background refined.
    EXPECT_FLOAT_EQ(qp::bkpos(1), 45.0f);
    EXPECT_FLOAT_EQ(qp::pos(1, 1), 10.0f);
    EXPECT_FLOAT_EQ(qp::glb(14, 1), 100.0f);
    EXPECT_FLOAT_EQ(qp::pos(2, 1), 100.0f);
    EXPECT_FLOAT_EQ(qp::glb(15, 1), 200.0f);
    EXPECT_FALSE(qp::brefint(1));
    EXPECT_FLOAT_EQ(qp::alow(1, 2), 0.0f);
    EXPECT_FLOAT_EQ(qp::ahigh(1, 2), 1500.0f);
    EXPECT_TRUE(qp::brefint(2));
    EXPECT_FALSE(qp::brefint(3));

    // Scattering factors of the neutron pattern: a length of type 0, then
    // coefficients after two extra entries.
    EXPECT_EQ(qp::nam(1, 3).trimmed(), "Fe");
    EXPECT_EQ(qp::ity(1, 3), 0);
    EXPECT_EQ(qp::nam(2, 3).trimmed(), "XX");
    EXPECT_EQ(qp::ity(2, 3), 1);
    EXPECT_FLOAT_EQ(qp::posi(1, 3), 1.0f);
    EXPECT_FLOAT_EQ(qp::scat(1, 3), 2.0f);
    EXPECT_FLOAT_EQ(qp::posi(2, 3), 3.0f);
    EXPECT_FLOAT_EQ(qp::scat(2, 3), 4.0f);
    for (int k = 1; k <= 9; ++k) EXPECT_FLOAT_EQ(qp::ac(k, 2, 3), k == 1 ? 11.0f : float(k));
}

} // namespace

// The points of a calculated pattern, which the reader checks at the cycle
// line and the set-up lays: (Thmax - Thmin) / Step + 1.5 truncated, in
// single precision (the expected counts are those of IEEE single-precision
// arithmetic, each operation rounded to 4 bytes): the shipped simulations,
// ends that fall within rounding of a step, a descending range with a
// negative step, and the ranges that give none.
TEST(CalculatedPoints, CountOfTheRangeAndTheRangesThatGiveNone) {
    struct range_case {
        float thmin, step, thmax;
        int points;
    };
    const range_case cases[] = {
        {10.0f, 0.05f, 150.0f, 2801}, // si_sim
        {10.0f, 0.01f, 60.0f, 5001},  // si_ed_sim
        {2.0f, 0.02f, 60.0f, 2901},   // pbso4_sx_sim
        {0.1f, 0.1f, 1.0f, 10},       // 9 steps, 0.9/0.1 rounded
        {0.1f, 0.1f, 0.3f, 3},        // a quotient of 2.0000002
        {10.0f, 0.01f, 10.0f, 1},     // Thmax = Thmin: one point
        {60.0f, -0.01f, 10.0f, 5001}, // a descending range
        {60.0f, 0.01f, 59.995f, -1},  // Thmax before Thmin by half a step (a span of 0.99989)
        {60.0f, 0.01f, 59.99f, -1},   // ... by a step: truncated to no point
        {10.0f, 0.0f, 60.0f, -1},     // a Step of zero
        {10.0f, -0.01f, 60.0f, -1},   // a Step of the wrong sign
        {0.0f, 0.0f, 0.0f, -1},       // a record cut before its range
        {0.0f, 1e-9f, 10.0f, -1},     // ten billion points
        {std::numeric_limits<float>::quiet_NaN(), 0.01f, 60.0f, -1},
    };
    for (const range_case& c : cases)
        EXPECT_EQ(read_pcr_mod::calculated_points(c.thmin, c.step, c.thmax), c.points)
            << c.thmin << " " << c.step << " " << c.thmax;
}
