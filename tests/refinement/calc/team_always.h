// A guard for tests of the thread team's own jobs: while it lives, the
// jobs of for_each_member_in_place (and for_each_index_in_place) stay on
// the team however long the caller waits for its members (from a fresh
// record: a stretch alone that an earlier test left is ended).  Such tests run
// jobs far too short for the team to pay, which its caller would otherwise
// try on itself alone (and keep there when that is faster).
#pragma once

#include "calc/QM_Iterate_Calc_CW.h"

namespace qm_test_team {

struct team_always {
    qm_iterate_calc_cw::detail::crowding_settings kept = qm_iterate_calc_cw::detail::crowding;
    team_always() {
        qm_iterate_calc_cw::detail::reset_crowding_of_this_thread();
        qm_iterate_calc_cw::detail::crowding.waited_share = 1.0e30;
    }
    ~team_always() { qm_iterate_calc_cw::detail::crowding = kept; }
    team_always(const team_always&) = delete;
    team_always& operator=(const team_always&) = delete;
};

// A guard that puts back the requested thread count when it goes, however
// the test leaves (a skip or a failed assertion returns early).
struct threads_kept {
    int kept = qm_iterate_calc_cw::requested_threads;
    threads_kept() = default;
    ~threads_kept() { qm_iterate_calc_cw::requested_threads = kept; }
    threads_kept(const threads_kept&) = delete;
    threads_kept& operator=(const threads_kept&) = delete;
};

} // namespace qm_test_team
