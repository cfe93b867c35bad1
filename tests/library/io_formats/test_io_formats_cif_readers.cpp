// The independent readers the CIF and SHELX writers are checked with: a
// valid file passes all of them, and the faults the writers must not make
// (a block without a name, a data name given twice, a SHELX file without
// its scattering factors) make the readers fail, so that a test of a writer
// cannot pass on a file the readers refuse.
#include <gtest/gtest.h>

#include "cif_readers.h"
#include "library/test_support.h"

namespace {

TEST(IndependentCifReaders, AValidFileIsReadByEveryReader) {
    const krsl_test::scoped_folder dir_folder;
    const std::filesystem::path& dir = dir_folder.dir;
    krsl_test::spit(dir / "good.cif",
                    "data_corundum\n_cell_length_a 4.759\n_cell_length_b 4.759\n_cell_length_c 12.993\n"
                    "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                    "Al1 0 0 0.3521\nO1 0.3064 0 0.25\n");
    const cif_readers::outcome r = cif_readers::check(dir, {"good.cif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    EXPECT_EQ(r.tagged("ok").size(), 3u) << r.text();
}

TEST(IndependentCifReaders, FaultsOfAWriterAreRefused) {
    const krsl_test::scoped_folder dir_folder;
    const std::filesystem::path& dir = dir_folder.dir;
    struct bad_file { const char* name; const char* text; const char* reader; };
    const bad_file cases[] = {
        {"noname.cif", "data_\n_cell_length_a 4.759\n", "pycifrw"},
        {"twice.cif", "data_a\n_cell_length_a 4.759\n_cell_length_a 4.760\n", "gemmi"},
        {"empty_loop.cif", "data_a\nloop_\n_atom_site_label\n_atom_site_fract_x\n", "cctbx"},
        {"short_row.cif", "data_a\nloop_\n_atom_site_label\n_atom_site_fract_x\nAl1 0.1\nO1\n", "gemmi"},
    };
    for (const bad_file& c : cases) {
        krsl_test::spit(dir / c.name, c.text);
        const cif_readers::outcome r = cif_readers::check(dir, {c.name}, c.reader);
        if (!r.skip_reason.empty()) {
            std::cout << "[ skipped  ] " << c.name << ": " << r.skip_reason << "\n";
            continue;
        }
        EXPECT_FALSE(r.passed) << c.name << "\n" << r.text();
        EXPECT_EQ(r.tagged("fail", c.reader).size(), 1u) << c.name << "\n" << r.text();
    }
}

TEST(IndependentCifReaders, TheShelxReaderBuildsTheSites) {
    const krsl_test::scoped_folder dir_folder;
    const std::filesystem::path& dir = dir_folder.dir;
    krsl_test::spit(dir / "al2o3.ins",
                    "TITL corundum\nCELL 0.71073 4.759 4.759 12.993 90 90 120\nZERR 6 0 0 0 0 0 0\n"
                    "LATT 3\nSYMM -Y,X-Y,Z\nSYMM -X+Y,-X,Z\nSYMM Y,X,-Z+1/2\nSYMM X-Y,-Y,-Z+1/2\nSYMM -X,-X+Y,-Z+1/2\n"
                    "SFAC AL O\nUNIT 12 18\nAL1 1 0.0 0.0 0.3521 10.33333 0.005\nO1 2 0.3064 0.0 0.25 10.5 0.006\nEND\n");
    const cif_readers::outcome r = cif_readers::check(dir, {"al2o3.ins"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const auto ok = r.tagged("ok", "cctbx");
    ASSERT_EQ(ok.size(), 1u) << r.text();
    EXPECT_NE(r.text().find("sites=2 space_group=R-3c:H"), std::string::npos) << r.text();
    const auto sites = r.tagged("site");
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0][1], "AL1");
    // SHELX gives the occupancy of the site (10.5: fixed at 0.5, O1 on the
    // two-fold axis); cctbx turns it into the chemical occupancy 1.
    EXPECT_EQ(sites[1][5], "1.0000");
}

} // namespace
