// The atom list of a phase described in superspace: the average-structure
// row with Max_Qcoeff, N_type, Spc and the multiplicity in the average
// space group, then by N_type the homogeneous moment, the moment harmonics,
// the displacement harmonics (Max_Qcoeff negative) and the betas, each
// with its codes, as exact text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/test_support.h"
#include "model/QM_Globals.h"
#include "setup/QM_Running_Output.h"
#include "setup/QM_Setup_Lists.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"

namespace {

namespace qp = quelmark_params;
namespace ktr = krsl_text_records;

// Fixture that fills the global atom arrays for three atoms. The globals outlive a test, so the
// atom count and the space group of phase 1 are saved before SetUp changes them, and TearDown puts
// them back before the folder of the base class goes.
class ModulatedAtomList : public krsl_test::folder_test {
protected:
    void SetUp() override {
        folder_test::SetUp();
        saved_natom = qp::natom(1);
        saved_group = qp::spgr(1);
        // The general position of P 21/c has multiplicity 4 and its origin is an inversion centre
        // of multiplicity 2; the Mult column and the occupancies are checked against these two
        // numbers.
        krsl_crystallographic_symmetry::set_spacegroup("P 21/c", qp::spgr(1));
        qp::natom(1) = 3;
    }
    void TearDown() override {
        qp::natom(1) = saved_natom;
        qp::spgr(1) = saved_group;
        // The values and codes of the three atoms go back to zero over the whole NAT_P range,
        // because atom() fills that range and not just the columns the listing prints.
        for (int g = 1; g <= 3; ++g)
            for (int k = 1; k <= qp::NAT_P; ++k) qp::xl(g, k) = qp::a(g, k) = 0.0f;
        folder_test::TearDown();
    }
    static void atom(int g, const char* label, const char* type, int imagr, int n_t) {
        qp::atext(g) = label;
        qp::ntyp(g) = type;
        qp::imagr(g) = imagr;
        qp::n_t(g) = n_t;
        qp::sp_pointers(g) = 0;
        for (int k = 1; k <= qp::NAT_P; ++k) {
            // The number printed tells its own place: xl(2, 25) is 2 + 0.025 = 2.02500, the fifth
            // number of Mcos-Msin-1 of Mn1. A wrong offset in a layout so shows which parameter
            // was taken instead.
            qp::xl(g, k) = 0.001f * static_cast<float>(k) + static_cast<float>(g);
            // Codes are 10k + 1 where k is a multiple of three and 0 elsewhere: k = 21 gives
            // 211.00 and k = 24 gives 241.00. They show that a row of codes starts at the same
            // index as its row of values.
            qp::a(g, k) = static_cast<float>(k % 3 == 0 ? 10 * k + 1 : 0);
        }
    }
    int saved_natom = 0;
    krsl_crystallographic_symmetry::space_group_type saved_group;
};

TEST_F(ModulatedAtomList, EveryLayout) {
    // The size of Max_Qcoeff gives the number of harmonics and the minus sign adds the
    // displacements: -2 prints parameters 21 to 32 as moments and 45 to 56 as displacements. With
    // N_type 1 no betas follow.
    atom(1, "Fe1", "MFE3", -2, 1); // two moment and two displacement harmonics
    // Three harmonics run over parameters 21 to 38; N_type 3 puts the betas, parameters 13 to 18,
    // after them.
    atom(2, "Mn1", "MMN2", 3, 3);  // three moment harmonics and the betas
    atom(3, "O1", "O", 4, 2);      // betas only, whatever Max_Qcoeff holds
    // Only the values are replaced. The codes stay as atom() set them, so z prints 0.00000 above a
    // code of 31.00.
    for (int g = 1; g <= 3; ++g)
        for (int k = 1; k <= 3; ++k) qp::xl(g, k) = 0.0f; // the origin: a site of multiplicity 2
    qp::xl(3, 2) = 0.1f; qp::xl(3, 1) = 0.2f; qp::xl(3, 3) = 0.3f; // the general position of O1
    ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    qm_running_output::superspace_atom_list(1, 0);
    ktr::close_unit(7);
    const std::vector<std::string> expected = {
        "",
        " => Initial parameters ==>",
        " Atom    Ntyp  Max_Qcoeff      x         y         z         B         occ.  N_type  Spc  Mult",
        " Fe1    MFE3       -2      0.00000   0.00000   0.00000   1.00400   1.00500       1    0    2",
        "                 Codes:       0.00      0.00     31.00      0.00      0.00",
        "           MagM0-Moment:   1.00600   1.00700   1.00800",
        "                  Codes:     61.00      0.00      0.00",
        "            Mcos-Msin-1:   1.02100   1.02200   1.02300   1.02400   1.02500   1.02600",
        "                  Codes:    211.00      0.00      0.00    241.00      0.00      0.00",
        "            Mcos-Msin-2:   1.02700   1.02800   1.02900   1.03000   1.03100   1.03200",
        "                  Codes:    271.00      0.00      0.00    301.00      0.00      0.00",
        "            Ucos-Usin-1:   1.04500   1.04600   1.04700   1.04800   1.04900   1.05000",
        "                  Codes:    451.00      0.00      0.00    481.00      0.00      0.00",
        "            Ucos-Usin-2:   1.05100   1.05200   1.05300   1.05400   1.05500   1.05600",
        "                  Codes:    511.00      0.00      0.00    541.00      0.00      0.00",
        " Mn1    MMN2        3      0.00000   0.00000   0.00000   2.00400   2.00500       3    0    2",
        "                 Codes:       0.00      0.00     31.00      0.00      0.00",
        "           MagM0-Moment:   2.00600   2.00700   2.00800",
        "                  Codes:     61.00      0.00      0.00",
        "            Mcos-Msin-1:   2.02100   2.02200   2.02300   2.02400   2.02500   2.02600",
        "                  Codes:    211.00      0.00      0.00    241.00      0.00      0.00",
        "            Mcos-Msin-2:   2.02700   2.02800   2.02900   2.03000   2.03100   2.03200",
        "                  Codes:    271.00      0.00      0.00    301.00      0.00      0.00",
        "            Mcos-Msin-3:   2.03300   2.03400   2.03500   2.03600   2.03700   2.03800",
        "                  Codes:    331.00      0.00      0.00    361.00      0.00      0.00",
        "            Beta_0(i,j):   2.01300   2.01400   2.01500   2.01600   2.01700   2.01800",
        "                  Codes:      0.00      0.00    151.00      0.00      0.00    181.00",
        " O1     O           4      0.20000   0.10000   0.30000   3.00400   3.00500       2    0    4",
        "                 Codes:       0.00      0.00     31.00      0.00      0.00",
        "            Beta_0(i,j):   3.01300   3.01400   3.01500   3.01600   3.01700   3.01800",
        "                  Codes:      0.00      0.00    151.00      0.00      0.00    181.00",
    };
    EXPECT_EQ(krsl_test::lines_of(krsl_test::slurp(path("listing.txt"))), expected);
    // The test sets no multiplicity itself: these come from the listing step, which leaves them in
    // the globals besides printing them.
    EXPECT_EQ(qp::multipl(1), 2);
    EXPECT_EQ(qp::multipl(3), 4);
    // Occupancy relative to the general position: occ / (m / M).
    EXPECT_FLOAT_EQ(qm_running_output::occup(1), 1.005f / 0.5f);
    // O1 is in the general position, so m / M = 4 / 4 and its occupancy comes back unchanged,
    // while the 2 / 4 of Fe1 doubles 1.005 to 2.01.
    EXPECT_FLOAT_EQ(qm_running_output::occup(3), 3.005f);
}

} // namespace
