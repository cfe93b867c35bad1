// The run-time arrays of the global data model: their extents from the
// dimension values and the number of patterns, the memory count from run to
// run, the re-size for simulated annealing, the allocation failure report,
// the packing of the reflections that contribute to a profile point, and
// the names that an index outside a fixed array of a record or a module
// table gives.
#include <gtest/gtest.h>

#include <cstdlib>

#include "model/QM_Globals.h"
#include "io/QM_Init.h"
#include "pcr/QM_Pcr.h"
#include "data/QM_Read_Intens.h"
#include "refinement/test_refinement_support.h"

namespace qp = quelmark_params;
using quelmark_test::run_folder_test;

namespace {

class Allocation : public run_folder_test {
protected:
    void size(int points, int reflections, int params, int overlaps, int patterns) {
        qp::maxpoint = points;
        qp::maxreflx = reflections;
        qp::maxparam = params;
        qp::maxoverl = overlaps;
        qp::n_patt = patterns;
    }
    // The bytes of the allocation table for the current sizes, from the
    // element sizes of its rows.
    static std::int64_t table_bytes() {
        const std::int64_t p = qp::maxparam, o = qp::maxoverl, r = qp::maxreflx, n = qp::maxpoint, t = qp::n_patt;
        const std::int64_t per_parameter = 50 * (p + 1) + 12 * 4 * p + 2 * 4 * (p + 1) + 4 * p * p + 4 * p * 10;
        const std::int64_t per_overlap = 3 * 4 * o + 4 * o * p;
        // 5 integer or logical arrays, the 180-character texts, 17 real arrays (lp_mult among them), refs and mhv.
        const std::int64_t per_reflection = r * t * (5 * 4 + 180 + 17 * 4 + 24 + 24 + 4 * 4) + r * 80;
        const std::int64_t per_point = n * t * (5 * 4 + 8) + 4 * n * std::max<std::int64_t>(t, 2);
        return per_parameter + per_overlap + per_reflection + per_point + 28 * t;
    }
};

TEST_F(Allocation, ExtentsOfAOnePatternRun) {
    size(1000, 200, 30, 40, 1);
    qp::deallocate_all();
    const std::int64_t before = qp::memo;
    qp::allocate_arrays();
    EXPECT_TRUE(qp::arrays_allocated);
    EXPECT_EQ(qp::nampar.lbound(), 0);
    EXPECT_EQ(qp::nampar.ubound(), 30);
    EXPECT_EQ(qp::valx.lbound(), 0);
    EXPECT_EQ(qp::ili.size(), 30);
    EXPECT_EQ(qp::rjac.size(1), 30);
    EXPECT_EQ(qp::rjac.size(2), 30);
    EXPECT_EQ(qp::dersto.size(1), 40);
    EXPECT_EQ(qp::dersto.size(2), 30);
    EXPECT_EQ(qp::soluc.size(2), 10);
    EXPECT_EQ(qp::irefs.size(1), 200);
    EXPECT_EQ(qp::irefs.size(2), 1);
    EXPECT_EQ(qp::code_ph.size(2), 80); // always the fixed maximum of patterns
    EXPECT_EQ(qp::aux_arr.size(1), 4);
    EXPECT_EQ(qp::aux_arr.size(2), 200);
    EXPECT_EQ(qp::refs.size(2), 6);
    EXPECT_EQ(qp::mhv.size(1), 3);
    EXPECT_EQ(qp::y.size(2), 1);
    EXPECT_EQ(qp::var.size(2), 2); // two columns even for one pattern
    EXPECT_EQ(qp::kr.size(1), 1000);
    EXPECT_EQ(qp::wght.size(), 1);
    const qp::wght_coeff_type& w = qp::wght(1);
    EXPECT_FALSE(w.refine);
    EXPECT_EQ(w.a, 0.2f);
    EXPECT_EQ(w.b, 0.0f);
    EXPECT_EQ(w.e, 0.0f);
    EXPECT_EQ(w.f, 0.33333334f);
    for (long j = 1; j <= 200; ++j)
        for (long i = 1; i <= 4; ++i) ASSERT_EQ(qp::aux_arr(i, j, 1), 0.0f);
    EXPECT_EQ(qp::memo - before, table_bytes());
}

TEST_F(Allocation, PatternsSizeEveryPerPatternArray) {
    size(500, 100, 10, 10, 3);
    qp::allocate_arrays();
    for (long cols : {qp::spec_ref.size(2), qp::irefs.size(2), qp::extrasxinfo.size(2), qp::ff.size(2),
                      qp::fobs.size(2), qp::txv.size(2), qp::y.size(2), qp::var.size(2), qp::yc.size(2),
                      qp::bk.size(2), qp::kr.size(2), qp::iww.size(2), qp::refs.size(3), qp::mhv.size(3), qp::aux_arr.size(3)})
        EXPECT_EQ(cols, 3);
    EXPECT_EQ(qp::wght.size(), 3);
    EXPECT_EQ(qp::code_ph.size(2), 80);
}

TEST_F(Allocation, NoParametersLeavesTheElementZero) {
    size(10, 10, 0, 5, 1);
    qp::allocate_arrays();
    EXPECT_EQ(qp::nampar.size(), 1);
    EXPECT_EQ(qp::valx.size(), 1);
    EXPECT_EQ(qp::svalx.size(), 1);
    EXPECT_EQ(qp::ili.size(), 0);
    EXPECT_EQ(qp::rjac.size(), 0);
    EXPECT_EQ(qp::dersto.size(), 0);
    EXPECT_EQ(qp::soluc.size(1), 0);
    EXPECT_EQ(qp::soluc.size(2), 10);
    // A negative size is an empty extent, not a failure.
    size(-3, -1, -2, -7, 1);
    qp::allocate_arrays();
    EXPECT_EQ(qp::nampar.size(), 1);
    EXPECT_EQ(qp::y.size(), 0);
    EXPECT_EQ(qp::var.size(2), 2);
    EXPECT_EQ(qp::code_ph.size(), 0);
}

TEST_F(Allocation, MemoryCountFallsAndRisesFromRunToRun) {
    catch_messages();
    qp::deallocate_all();
    const std::int64_t empty = qp::memo;
    qp::deallocate_all(); // nothing allocated: nothing changes, nothing said
    EXPECT_EQ(qp::memo, empty);
    EXPECT_FALSE(qp::arrays_allocated);
    size(2000, 300, 20, 30, 2);
    qp::allocate_arrays();
    const std::int64_t first = qp::memo;
    qp::allocate_arrays(); // a second run with the same sizes
    EXPECT_EQ(qp::memo, first);
    qp::deallocate_all();
    EXPECT_EQ(qp::memo, empty);
    EXPECT_FALSE(qp::y.allocated());
    EXPECT_FALSE(qp::wght.allocated());
    EXPECT_TRUE(messages().empty());
}

TEST_F(Allocation, ReaderSizedArraysSurviveTheReset) {
    size(10, 10, 1, 1, 1);
    qp::allocate_arrays();
    qp::hkl_sp.allocate(1, 4, 1, 200, 1, 1, 1, 1);
    qp::wave.allocate(1, 5, 1, 1);
    qp::deallocate_all();
    EXPECT_TRUE(qp::hkl_sp.allocated());
    EXPECT_TRUE(qp::wave.allocated());
}

TEST_F(Allocation, AnnealingKeepsAColumnForEveryPattern) {
    size(100, 10, 1, 1, 3);
    qp::allocate_arrays();
    const std::int64_t before = qp::memo;
    qp::reallocate_y();
    EXPECT_EQ(qp::y.size(1), 100);
    EXPECT_EQ(qp::y.size(2), 3); // three patterns: three columns, none written past
    EXPECT_EQ(qp::memo, before);
    qp::y(100, 3) = 1.0f;
    EXPECT_EQ(qp::yc.size(2), 3);

    size(100, 10, 1, 1, 1);
    qp::allocate_arrays();
    const std::int64_t one = qp::memo;
    qp::reallocate_y();
    EXPECT_EQ(qp::y.size(2), 2); // the annealing's work column
    EXPECT_EQ(qp::memo, one + 4 * 100);
}

TEST_F(Allocation, FailedAllocationReportsTheArrayAndTheMemoryAndStops) {
    struct row {
        int params;
        const char* name;
        std::int64_t memory;
    };
    // RJAC of 70000 x 70000 reals is refused; the rows before it count
    // 106 P + 58 bytes.  NAMPAR of two thousand million names is refused first.
    const row rows[] = {
        {70000, "RJAC", qp::MEMO_FIXED + 106 * 70000 + 58},
        {2000000000, "NAMPAR", qp::MEMO_FIXED},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EXIT(
            {
                catch_messages();
                qp::deallocate_all();
                qp::memo = qp::MEMO_FIXED;
                size(10, 10, r.params, 10, 1);
                if (!qp::allocate_arrays()) quelmark_init::write_err(qp::alloc_failed_name, qp::memo);
            },
            ::testing::ExitedWithCode(1), "");
        char count[16];
        std::snprintf(count, sizeof count, "%10lld", static_cast<long long>(r.memory));
        EXPECT_EQ(file_lines("messages.txt"),
                  (std::vector<std::string>{" => Error allocating " + std::string(r.name),
                                            " =>     Already allocated memory: " + std::string(count) + " bytes",
                                            " =>     Deallocation of memory and stop proceeds"}));
        // The allocation itself stops nothing: it names the array in its
        // error pair and leaves the count of the arrays before it.
        qp::deallocate_all();
        qp::memo = qp::MEMO_FIXED;
        qp::alloc_failed = false;
        size(10, 10, r.params, 10, 1);
        EXPECT_FALSE(qp::allocate_arrays());
        EXPECT_TRUE(qp::alloc_failed);
        EXPECT_EQ(qp::alloc_failed_name, r.name);
        EXPECT_EQ(qp::memo, r.memory);
        qp::deallocate_all();
    }
}

TEST_F(Allocation, MemoryCountOfMoreThanTenDigitsIsWrittenWhole) {
    struct row {
        std::int64_t memory;
        const char* line;
    };
    const row rows[] = {
        {103583508, " =>     Already allocated memory:  103583508 bytes"},
        {9999999999, " =>     Already allocated memory: 9999999999 bytes"},
        {12345678901, " =>     Already allocated memory: 12345678901 bytes"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EXIT(
            {
                catch_messages();
                quelmark_init::write_err("RJAC", r.memory);
            },
            ::testing::ExitedWithCode(1), "");
        const std::vector<std::string> lines = file_lines("messages.txt");
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], " => Error allocating RJAC");
        EXPECT_EQ(lines[1], r.line);
    }
}

TEST_F(Allocation, EveryReflectionNumberSurvivesThePackingOfAPoint) {
    for (int r : {1, 7, 25000}) {
        qp::maxreflx = r;
        for (int first = 1; first <= r; first += (r > 10 ? r / 7 : 1)) {
            for (int last : {first, r}) {
                int f = -1, l = -1;
                ASSERT_TRUE(qp::unpack_kr(qp::pack_kr(first, last), f, l)) << first << " " << last;
                EXPECT_EQ(f, first);
                EXPECT_EQ(l, last);
            }
        }
        // The largest reflection number as first and last of a range.
        int f = 0, l = 0;
        EXPECT_TRUE(qp::unpack_kr(qp::pack_kr(r, r), f, l));
        EXPECT_EQ(f, r);
        EXPECT_EQ(l, r);
    }
    qp::maxreflx = 25000;
    int f = -1, l = -1;
    EXPECT_FALSE(qp::unpack_kr(0, f, l));
    EXPECT_EQ(f, 0);
    EXPECT_EQ(l, 0);
    EXPECT_FALSE(qp::unpack_kr(qp::pack_kr(0, 9), f, l));
    EXPECT_FALSE(qp::unpack_kr(qp::pack_kr(9, 0), f, l));
}

void violate_field(int what) {
    qp::vector_mode_type mode;
    switch (what) {
    case 0: qp::sa_ylmp(1).terms(1, qp::N_SASH_TERMS + 1) = 1; break;
    case 1: (void)qp::den_nlm(2).ival(7); break;
    case 2: (void)qp::den_nlm(2).rval(0); break;
    case 3: qp::den_nlm(2).coef(10) = 1.0f; break;
    case 4: (void)qp::cont_cell.natoms(31); break;
    case 5: qp::cont_cell.symbol(0) = "Fe"; break;
    case 6: (void)mode.vec(4); break;
    case 7: (void)read_pcr_mod::words(11); break;
    case 8: (void)qm_read_intens::pointi(41); break;
    case 9: qm_read_intens::pointf(0) = 1; break;
    case 10: (void)qm_read_intens::bcoef(5); break;
    default: break;
    }
    std::exit(0);
}

TEST(ModelFieldsDeath, AnIndexOutsideAFixedArrayNamesTheField) {
    struct row {
        int what;
        const char* message;
    };
    const row rows[] = {
        {0, "index 13 of dimension 2 of array 'terms' is outside its bounds 1:12"},
        {1, "index 7 of dimension 1 of array 'ival' is outside its bounds 1:6"},
        {2, "index 0 of dimension 1 of array 'rval' is outside its bounds 1:4"},
        {3, "index 10 of dimension 1 of array 'coef' is outside its bounds 1:9"},
        {4, "index 31 of dimension 1 of array 'natoms' is outside its bounds 1:30"},
        {5, "index 0 of dimension 1 of array 'symbol' is outside its bounds 1:30"},
        {6, "index 4 of dimension 1 of array 'vec' is outside its bounds 1:3"},
        {7, "index 11 of dimension 1 of array 'words' is outside its bounds 1:10"},
        {8, "index 41 of dimension 1 of array 'pointi' is outside its bounds 1:40"},
        {9, "index 0 of dimension 1 of array 'pointf' is outside its bounds 1:40"},
        {10, "index 5 of dimension 1 of array 'bcoef' is outside its bounds 1:4"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        krsl_text_records::close_all_units(); // nothing may wait in a unit the child inherits
        EXPECT_EXIT(violate_field(r.what), ::testing::ExitedWithCode(2), r.message);
    }
}

} // namespace
