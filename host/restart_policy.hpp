#pragma once

#include <chrono>
#include <deque>
#include <functional>

namespace ledrona {

// How the host answers a web content process that ended. Once in a while:
// load the application again at once. Again and again (three ends within two
// minutes): show the host's own restarting page and load the application
// after a delay that doubles with every further end, until the page has run
// for two minutes since its last load. The clock is injected for the tests.
// Main thread only.
class restart_policy {
public:
    using clock = std::chrono::steady_clock;
    using now_function = std::function<clock::time_point()>;

    static constexpr int ends_before_backoff = 3;
    static constexpr std::chrono::seconds window{120};
    static constexpr std::chrono::seconds first_delay{5};
    static constexpr std::chrono::seconds longest_delay{60};

    struct decision {
        bool show_restarting_page;
        std::chrono::milliseconds delay;  // until the application is loaded again
        bool starts_episode = false;      // the restarting page comes up after a healthy spell
    };

    explicit restart_policy(now_function now = clock::now) : now_(std::move(now)) {}

    // The web content process has just ended.
    decision on_ended();

private:
    now_function now_;
    std::deque<clock::time_point> recent_ends_;  // within the window
    int delayed_tries_ = 0;                      // since the ends piled up
    clock::time_point last_load_{};
};

}  // namespace ledrona
