#include <gtest/gtest.h>

#include <vector>

#include "restart_policy.hpp"

namespace ledrona {
namespace {
using namespace std::chrono_literals;
using clock = restart_policy::clock;

// A policy on a clock that moves only when the test says so.
class web_process_restarts : public ::testing::Test {
protected:
    clock::time_point now_ = clock::time_point() + 1000h;
    restart_policy policy_{[this] { return now_; }};
    int episodes_ = 0;  // restarting-page episodes begun

    // The end after `after` more time: seconds until the next load, negative
    // for an immediate reload without the restarting page.
    long long end_after(clock::duration after) {
        now_ += after;
        const auto d = policy_.on_ended();
        EXPECT_EQ(d.show_restarting_page, d.delay > 0ms);
        if (d.starts_episode) ++episodes_;
        EXPECT_TRUE(d.show_restarting_page || !d.starts_episode);
        return d.show_restarting_page ? std::chrono::duration_cast<std::chrono::seconds>(d.delay).count() : -1;
    }
};

TEST_F(web_process_restarts, an_occasional_end_reloads_at_once) {
    EXPECT_EQ(end_after(0s), -1);
    EXPECT_EQ(end_after(30s), -1);
    // The first of the three is out of the window by the third.
    EXPECT_EQ(end_after(91s), -1);
    EXPECT_EQ(end_after(119s), -1);
}

TEST_F(web_process_restarts, ends_that_pile_up_show_the_restarting_page_with_growing_delays) {
    EXPECT_EQ(end_after(0s), -1);
    EXPECT_EQ(end_after(2s), -1);
    // Each later end comes a second after the load before it.
    std::vector<long long> delays;
    long long delay = end_after(2s);
    for (int i = 0; i < 6; ++i) {
        delays.push_back(delay);
        delay = end_after(std::chrono::seconds(delay + 1));
    }
    EXPECT_EQ(delays, (std::vector<long long>{5, 10, 20, 40, 60, 60}));
    EXPECT_EQ(episodes_, 1);
}

TEST_F(web_process_restarts, a_page_that_runs_two_minutes_after_its_load_is_healthy_again) {
    end_after(0s);
    end_after(1s);
    ASSERT_EQ(end_after(1s), 5);
    ASSERT_EQ(end_after(6s), 10);  // one second after the delayed load
    // Loaded 10 s after that end; it then runs just short of two minutes.
    EXPECT_EQ(end_after(10s + 119s), 20);
    // Loaded 20 s later; this time it runs two whole minutes.
    EXPECT_EQ(end_after(20s + 120s), -1);
    EXPECT_EQ(end_after(1s), -1);
    EXPECT_EQ(episodes_, 1);
    EXPECT_EQ(end_after(1s), 5);
    EXPECT_EQ(episodes_, 2);
}

}  // namespace
}  // namespace ledrona
