// Helpers of the tests of the observed-profile reader: a data model sized
// for a few patterns, data files taken from the fixtures or written by the
// test, the listing and the message lines caught in files, and the reader
// run in a child process where it is to stop the run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "data/QM_Read_Intens.h"
#include "refinement/test_refinement_support.h"

namespace quelmark_test {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qr = qm_read_intens;

// True when some line holds the text.
inline bool has_line_in(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

class read_intens_test : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        size_model(2, 2001);
        catch_messages();
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
    }

    // The run-time arrays for `patterns` patterns of maxpoint rows, and the
    // pattern items the reader reads set to their start values.
    static void size_model(int patterns, int maxpoint) {
        qp::deallocate_all();
        qp::n_patt = patterns;
        qp::maxpoint = maxpoint;
        qp::maxreflx = qp::maxparam = qp::maxoverl = 4;
        qp::allocate_arrays();
        for (int n = 1; n <= qp::NPATT; ++n) {
            qp::instr(n) = qp::ixunit(n) = qp::istep(n) = qp::jobtyp(n) = qp::iwgt(n) = 0;
            qp::low_range(n) = qp::high_range(n) = 0.0f;
            qp::tsamp(n) = qp::thmin(n) = qp::step(n) = qp::thmax(n) = qp::yo_max(n) = 0.0f;
            qp::numor(n) = qp::npts(n) = 0;
            qi::filedat(n) = "";
            qi::extdat(n) = "";
        }
        qp::jcil = 0;
        qi::file_error = false;
        qi::multi_pattern = false;
        qr::start_run();
    }

    // Copies a fixture file into the folder; returns its name.
    std::string fixture(const std::string& name) const {
        std::filesystem::copy_file(std::filesystem::path(KRSL_FIXTURE_DIR) / "read_intens" / name, dir / name,
                                   std::filesystem::copy_options::overwrite_existing);
        return name;
    }
    // Pattern n reads the file of that name (in the folder) in layout `code`.
    static void data(int n, const std::string& name, int code, int unit = 0) {
        const std::size_t dot = name.rfind('.');
        qi::filedat(n) = dot == std::string::npos ? name : name.substr(0, dot);
        qi::extdat(n) = dot == std::string::npos ? std::string() : name.substr(dot);
        qp::instr(n) = code;
        qp::ixunit(n) = unit;
    }
    static void read(int n) {
        int k = n;
        qr::readint(k);
    }
    // The lines of the listing so far (the unit is closed).
    std::vector<std::string> listing() {
        krsl_text_records::close_unit(7);
        return file_lines("listing.txt");
    }

    // Runs the reader of pattern n in a child process that must stop the
    // run with exit status 1; returns the message lines it wrote.
    std::vector<std::string> stop_messages(int n) {
        krsl_text_records::flush_unit(message_unit);
        krsl_text_records::flush_unit(7);
        const std::string file = path("stop.txt");
        EXPECT_EXIT(
            {
                krsl_text_records::open_unit(78, file, "replace");
                qi::logfil = 78;
                read(n);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "");
        return lines_of(krsl_test::slurp(file));
    }

    // Pattern 1 reads the file of that name, written with the content, in
    // layout `code` and must stop the run: its message lines hold every one
    // of the texts, and the last of them is the last line (the stop).
    void expect_refused(const std::string& name, const std::string& content, int code,
                        const std::vector<std::string>& texts) {
        write(name, content);
        data(1, name, code);
        const std::vector<std::string> m = stop_messages(1);
        for (const std::string& t : texts)
            EXPECT_TRUE(has_line_in(m, t)) << name << ": " << t << "\n" << testing::PrintToString(m);
        ASSERT_FALSE(m.empty()) << name;
        ASSERT_FALSE(texts.empty()) << name;
        EXPECT_EQ(m.back(), texts.back()) << name;
    }
    // The stop text of the layouts of the institute, synchrotron and two-axis files.
    static constexpr const char* stop_intensity = " =>  Error on Intensity file, check your instr parameter!";

    // Points lo..hi of a column of the pattern.
    template <class A>
    static auto column(A& a, int n, int lo, int hi) {
        std::vector<std::remove_reference_t<decltype(a(1, 1))>> v;
        for (int i = lo; i <= hi; ++i) v.push_back(a(i, n));
        return v;
    }
};

// True when some line holds the text.
inline bool has_line(const std::vector<std::string>& lines, const std::string& text) { return has_line_in(lines, text); }

} // namespace quelmark_test
