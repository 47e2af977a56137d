/*
 * For each end of the web content process, decides whether to reload at once or back off, using a
 * deque of recent end times and a count of delayed tries.
 */
#include "restart_policy.hpp"

#include <algorithm>

namespace ledrona {

restart_policy::decision restart_policy::on_ended() {
    const clock::time_point now = now_();
    // A page that ran a whole window since its last load is healthy again.
    if (delayed_tries_ > 0 && now - last_load_ >= window) delayed_tries_ = 0;
    while (!recent_ends_.empty() && now - recent_ends_.front() >= window) recent_ends_.pop_front();
    recent_ends_.push_back(now);

    if (delayed_tries_ == 0 && static_cast<int>(recent_ends_.size()) < ends_before_backoff) {
        last_load_ = now;
        return {false, std::chrono::milliseconds(0)};
    }
    // Example: tries 0, 1, 2 and 3 give 5, 10, 20 and 40 s, then 60 s from then on; capping the
    // shift at 16 keeps it from overflowing.
    const auto growth = std::chrono::milliseconds(first_delay) * (1LL << std::min(delayed_tries_, 16));
    const auto delay = std::min<std::chrono::milliseconds>(growth, longest_delay);
    const bool starts_episode = delayed_tries_ == 0;
    ++delayed_tries_;
    last_load_ = now + delay;
    return {true, delay, starts_episode};
}

}  // namespace ledrona
