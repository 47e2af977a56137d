#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ledrona {

// How the last label print through `lp` ended.
struct print_outcome {
    bool ok;
    std::int64_t at_ms;  // since the epoch
    std::string error;   // empty when ok
};

// What the host counts since its start, for the status page and the metrics
// file. Main thread only.
struct kiosk_counters {
    // Ends of the web content process by reason: "crash", "memory limit", "terminated".
    std::map<std::string, int> web_process_ends;
    // Times the restarting page came up after a healthy spell.
    int restarting_episodes = 0;
    std::optional<print_outcome> last_print;
};

}  // namespace ledrona
