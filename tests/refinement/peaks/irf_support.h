// Helpers of the tests of the instrumental resolution files: a data model of
// three patterns and two phases, resolution files from the fixtures or
// written by the test, the listing and the message lines caught in files,
// and the reader run in a child process where it is to stop the run.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "peaks/QM_Irf.h"
#include "refinement/test_refinement_support.h"

namespace quelmark_test {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ir = instrumental_resolution;

class irf_test : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        qp::deallocate_all();
        qp::n_patt = 3;
        qp::maxpoint = qp::maxparam = qp::maxoverl = 4;
        qp::maxreflx = 10;
        qp::allocate_arrays();
        qp::nphase = 2;
        for (int n = 1; n <= qp::NPATT; ++n) {
            qp::ireso(n) = qp::ixunit(n) = qp::jobtyp(n) = qp::nprof(n) = qp::ilor(n) = 0;
            qp::cthm(n) = qp::rkk(n) = qp::alpsd(n) = 0.0f;
            qi::fileres(n) = "";
            ir::npoins(n) = 0;
        }
        // The instrumental values of the patterns in use start at 0.
        for (auto* a : {&qp::zero_i, &qp::dtt1_i, &qp::dtt2_i, &qp::dtt_1overd_i, &qp::zerot_i, &qp::dtt1t_i,
                        &qp::dtt2t_i, &qp::toftet_i, &qp::alfa0_i, &qp::alfa1_i, &qp::beta0_i, &qp::beta1_i,
                        &qp::alfaq_i, &qp::betaq_i, &qp::alfa0t_i, &qp::alfa1t_i, &qp::beta0t_i, &qp::beta1t_i,
                        &qp::sig0_i, &qp::sig1_i, &qp::sig2_i, &qp::sigq_i, &qp::gamma0_i, &qp::gamma1_i,
                        &qp::gamma2_i, &qp::xcross_i, &qp::wcross_i})
            for (int n = 1; n <= 3; ++n) (*a)(n) = 0.0f;
        for (int f = 1; f <= 2; ++f)
            for (int j : {15, 16, 17}) qp::par(f, j, 1) = -1.0f;
        ir::keep_open = false;
        krsl_text_records::close_unit(ir::irf_unit);
        qi::file_error = false;
        qi::file_error_mess = "";
        qi::print_pcr = false;
        catch_messages();
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
    }
    void TearDown() override {
        krsl_text_records::close_all_units();
        ir::keep_open = false;
        qp::deallocate_all();
        qi::logfil = 0;
        qi::file_error = false;
        run_folder_test::TearDown();
    }

    // Copies a fixture file into the folder; returns its name.
    std::string fixture(const std::string& name) const {
        std::filesystem::copy_file(std::filesystem::path(KRSL_FIXTURE_DIR) / "irf" / name, dir / name,
                                   std::filesystem::copy_options::overwrite_existing);
        return name;
    }
    // Writes a file of the folder; returns its name.
    std::string file(const std::string& name, const std::string& text) const {
        krsl_test::spit(path(name), text);
        return name;
    }
    // Pattern n reads the file with Res and unit.
    static void pattern(int n, const std::string& name, int res, int unit = 0) {
        qi::fileres(n) = name;
        qp::ireso(n) = res;
        qp::ixunit(n) = unit;
    }
    static void read(int n) { ir::read_irf(n); }
    // The lines of the listing so far (the unit is closed).
    std::vector<std::string> listing() {
        krsl_text_records::close_unit(7);
        return file_lines("listing.txt");
    }
    // Runs the action in a child process that must stop the run with exit
    // status 1; returns the message lines and, after them, the listing lines
    // it wrote.
    std::vector<std::string> stop_lines(const std::function<void()>& action) {
        krsl_text_records::flush_unit(message_unit);
        krsl_text_records::flush_unit(7);
        const std::string file = path("stop.txt"), lst = path("stop_listing.txt");
        EXPECT_EXIT(
            {
                krsl_text_records::open_unit(78, file, "replace");
                krsl_text_records::open_unit(7, lst, "replace");
                qi::logfil = 78;
                action();
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "");
        std::vector<std::string> v = lines_of(krsl_test::slurp(file));
        for (const std::string& l : lines_of(krsl_test::slurp(lst))) v.push_back(l);
        return v;
    }
};

// True when some line holds the text.
inline bool has_text(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

} // namespace quelmark_test
