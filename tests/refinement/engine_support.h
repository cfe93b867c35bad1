// Helpers of the tests of the least-squares engine: a data model of one
// constant-step pattern of a given number of points with one phase and its
// reflections, the listing and the messages caught in files, and the
// engine's module state put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "reflections/QM_Reflections.h"
#include "refinement/test_refinement_support.h"

namespace quelmark_test {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;

// Lines of a listing: one equal to `line`, one containing `text`; all of
// them bracketed, one a line, for a failure message.
inline bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
inline bool has_text(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}
inline std::string dump(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += "[" + l + "]\n";
    return all;
}

// The blocks of a fixture of report sections (a file under the fixture
// folder written by one of the tools/gen_*_gfortran.f90 programs): each block
// starts with a line "@<name>"; name -> its lines.
inline std::map<std::string, std::vector<std::string>> fixture_blocks(const std::string& file) {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/" + file);
    std::map<std::string, std::vector<std::string>> blocks;
    std::string line, name;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '@') {
            name = line.substr(1);
            blocks[name];
        } else if (!name.empty()) {
            blocks[name].push_back(line);
        }
    }
    return blocks;
}

class engine_test : public run_folder_test {
protected:
    // One pattern of `points` points from thmin in steps of `step`, at most
    // `params` refined parameters and `overlap` reflections per point.
    void make_pattern(int points, float thmin, float step, int params = 8, int overlap = 50) {
        qp::deallocate_all();
        qp::n_patt = 1;
        qp::maxpoint = points + 1;
        qp::maxparam = params;
        qp::maxoverl = overlap;
        qp::maxreflx = 400;
        qp::allocate_arrays();
        qp::nphase = 1;
        qp::icryg = qp::icry = 0;
        qp::s_format = true;
        qp::maxs = 0;
        for (int f = 1; f <= qp::NPHT; ++f) {
            qp::num_refl(f, 1) = qp::npro(f, 1) = qp::irf(f, 1) = qp::jcontr(f, 1) = 0;
            qp::nvk(f) = qp::jbt(f) = qp::natom(f) = 0;
            qp::sup_spc(f) = false;
            // (no propagation vector left by another test)
            for (int k = 1; k <= qp::N_EQ; ++k)
                for (int c = 1; c <= 3; ++c) qp::pvk(f, k, c) = 0.0f;
            for (int k = 1; k <= qp::MPAR; ++k) {
                qp::par(f, k, 1) = 0.0f;
                qp::lpar(f, k, 1) = 0;
            }
        }
        qp::jcontr(1, 1) = 1;
        qp::affpat(1) = 1;
        qi::cry_pat(1) = qi::cry_mphas(1) = false;
        qp::w_pat(1) = 1.0f;
        qp::jobtyp(1) = qp::ixunit(1) = qp::nexcrg(1) = qp::lst2(1) = qp::lst3(1) = qp::iglmore(1) = 0;
        qp::nbckgd(1) = 0;
        qp::isbac(1) = 1;
        qp::brefint(1) = qp::bref(1) = qp::brea(1) = false;
        qp::nbk_pr(1) = 0;
        qp::iconstep(1) = 1;
        qp::thmin(1) = thmin;
        qp::step(1) = step;
        qp::npts(1) = points;
        qp::thmax(1) = thmin + step * static_cast<float>(points - 1);
        for (int k = 1; k <= points; ++k) {
            qp::txv(k, 1) = thmin + step * static_cast<float>(k - 1);
            qp::y(k, 1) = qp::yc(k, 1) = qp::bk(k, 1) = 0.0f;
            qp::var(k, 1) = 1.0f;
        }
        qp::wdt(1) = 4.0f;
        qp::rlim(1) = 180.0f;
        qp::yo_max(1) = 1.0e6f;
        qp::bkpos(1) = 1.0f;
        qp::lamda(1, 1) = 1.5406f;
        for (int k = 1; k <= qp::NGL; ++k) {
            qp::glb(k, 1) = 0.0f;
            qp::lglb(k, 1) = 0;
            qp::aglb(k, 1) = 0.0f;
        }
        qp::zero_i(1) = qp::dtt1(1) = qp::dtt2(1) = qp::dtt_1overd(1) = 0.0f;
        for (int m = 0; m <= params; ++m) qp::nampar(m) = "Par_" + std::to_string(m);
    }

    // Appends a reflection of phase 1 at position x with full width h.
    static void add_reflection(float x, float h) {
        const int j = ++qp::num_refl(1, 1);
        qp::irefs(j, 1) = reflections_mod::encode_irefs(1, 1, j % 100, 0, 0);
        qp::refs(j, 1, 1) = h;
        qp::refs(j, 2, 1) = x;
        qp::refs(j, 4, 1) = 1.0f;
        qp::halfl(j, 1) = h;
    }

    // Appends the reflections h k l of phase 1 (profile matching), the
    // j-th of the list with factor 10 + j in column 3 and F^2 1000 j.
    template <std::size_t N>
    static void add_hkl_reflections(const int (&hkl)[N][3]) {
        for (const auto& r : hkl) {
            const int j = ++qp::num_refl(1, 1);
            qp::irefs(j, 1) = reflections_mod::encode_irefs(1, 1, r[0], r[1], r[2]);
            qp::refs(j, 3, 1) = 10.0f + static_cast<float>(j);
            qp::ff(j, 1) = 1000.0f * static_cast<float>(j);
        }
    }

public:
    // The first and last reflection stored for point k (0 0 when none,
    // -1 -1 for an excluded point).
    static std::pair<int, int> range_of(int k) {
        if (qp::kr(k, 1) == qp::kr_excluded()) return {-1, -1};
        int first = 0, last = 0;
        qp::unpack_kr(qp::kr(k, 1), first, last);
        return {first, last};
    }

protected:

    void SetUp() override {
        run_folder_test::SetUp();
        catch_messages();
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
    }
    void TearDown() override {
        krsl_text_records::close_all_units();
        qp::deallocate_all();
        qi::logfil = 0;
        run_folder_test::TearDown();
    }
    // The listing written so far (the unit is flushed, not closed).
    std::vector<std::string> listing() {
        krsl_text_records::flush_unit(7);
        return file_lines("listing.txt");
    }

private:
    krsl_test::scoped_value<qm_iterate_calc_cw::cycle_stages_type, int, int, int, float, int, int, int, float, float,
                            bool, int, int, int>
        keep_engine_{qm_iterate_calc_cw::cycle_stages, qp::mcycle, qp::iasg, qp::irit, qp::eps, qp::idum,
                     qp::mat, qp::nlinc, qp::t_chi2, qp::t_chi2_ini, qp::slcons, qp::icycle_c, qp::icry,
                     qp::maxs};
};

// The start of a run that a test stops from inside the thread team (in the
// child of a death test): its log opened as unit 34 and named the log of
// the run, and a line in the listing that the stop must keep.
inline void open_log_before_the_stop(const std::string& log) {
    krsl_text_records::open_unit(34, log, "replace");
    quelmark_inout::logfil = 34;
    krsl_text_records::write_line(7, " the listing before the stop");
}

// A run stopped from inside the thread team: its log holds the stop's
// message once, as its last line, and the listing kept what was written
// before the stop.
inline void expect_stop_once_and_last(const std::vector<std::string>& log, const std::vector<std::string>& listing,
                                      const std::string& stop, const std::string& before) {
    EXPECT_EQ(std::count(log.begin(), log.end(), stop), 1) << ::testing::PrintToString(log);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), stop) << ::testing::PrintToString(log);
    EXPECT_NE(std::find(listing.begin(), listing.end(), before), listing.end());
}

} // namespace quelmark_test
