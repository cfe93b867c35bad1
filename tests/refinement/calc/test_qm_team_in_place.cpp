// for_each_index_in_place: every item once whatever the count and the
// number of threads, and each member given the same items at every call
// (the block of consecutive items of its place in the team, or with
// `interleaved` the items spaced by the team's size from its place), so
// that the data of an item stays with the thread that works on it.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "calc/QM_Iterate_Calc_CW.h"
#include "refinement/calc/team_always.h"

namespace {

namespace lsq = qm_iterate_calc_cw;

TEST(TeamInPlace, EveryItemOnceAndTheSameItemsOnTheSameThreadAtEveryCall) {
    const qm_test_team::team_always team;
    const int keep = lsq::requested_threads;
    for (const bool interleaved : {false, true})
        for (const int threads : {1, 3, 8}) {
            lsq::requested_threads = threads;
            for (const int count : {1, 15, 16, 17, 38, 345, 1001}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, count " + std::to_string(count) +
                             (interleaved ? ", interleaved" : ", blocks"));
                std::vector<std::thread::id> first(static_cast<std::size_t>(count));
                int moved = 0;
                for (int call = 0; call < 20; ++call) {
                    std::vector<std::atomic<int>> seen(static_cast<std::size_t>(count));
                    std::vector<std::thread::id> by(static_cast<std::size_t>(count));
                    lsq::for_each_index_in_place(
                        count,
                        [&](int j) {
                            ASSERT_TRUE(j >= 0 && j < count) << j;
                            seen[static_cast<std::size_t>(j)].fetch_add(1);
                            by[static_cast<std::size_t>(j)] = std::this_thread::get_id();
                        },
                        interleaved);
                    for (int j = 0; j < count; ++j) {
                        ASSERT_EQ(seen[static_cast<std::size_t>(j)].load(), 1) << "item " << j;
                        if (call == 0) first[static_cast<std::size_t>(j)] = by[static_cast<std::size_t>(j)];
                        else moved += first[static_cast<std::size_t>(j)] != by[static_cast<std::size_t>(j)];
                    }
                }
                EXPECT_EQ(moved, 0);
                // A thread's items: one run of consecutive items, or spaced by
                // the size of the team.
                std::map<std::thread::id, std::vector<int>> items;
                for (int j = 0; j < count; ++j) items[first[static_cast<std::size_t>(j)]].push_back(j);
                const int step = interleaved && count >= 16 ? threads : 1;
                for (const auto& [id, v] : items)
                    for (std::size_t k = 1; k < v.size(); ++k) EXPECT_EQ(v[k] - v[k - 1], step);
                if (count >= 16) {
                    EXPECT_EQ(items.size(), static_cast<std::size_t>(threads));
                }
            }
        }
    lsq::requested_threads = keep;
}

} // namespace
