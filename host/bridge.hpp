#pragma once

#include <string_view>
#include <utility>

#include <webkit2/webkit2.h>

#include "glib_ptr.hpp"
#include "registry.hpp"

namespace ledrona {

inline constexpr char bridge_handler_name[] = "ledrona";

// One call from the page: {name, args, userAction}. `userAction` is set by
// the page side of the bridge that the host injects, from the page's user
// activation (a click, a touch or a key press in the last few seconds); no
// script of the page can set it.
struct bridge_call {
    std::string name;
    json args;
    bool user_action = false;
};

// What one message may carry; the page side refuses more before posting.
inline constexpr std::size_t max_message_bytes = 64 << 20;

// Reads a call from the JSON text of a message; a message that is not an
// object with a string `name`, or larger than max_message_bytes, is refused. `args` is passed on as sent (the
// registry refuses anything but an object); `userAction` counts only when it
// is true.
result<bridge_call> parse_call(std::string_view message);

// Whether the call being dispatched comes with a user action: a bridge call
// made during the page's user activation, or a link the user followed. Set
// for the time of one dispatch only. Main thread only.
class user_action_state {
public:
    bool active() const { return active_; }

    // Runs `dispatch` with the state set to `active`.
    template <class Dispatch>
    void dispatch_with(bool active, Dispatch&& dispatch) {
        restore saved{active_, std::exchange(active_, active)};
        dispatch();
    }

private:
    struct restore {
        bool& state;
        bool previous;
        ~restore() { state = previous; }
    };
    bool active_ = false;
};

// Answers the page's window.webkit.messageHandlers.ledrona.postMessage()
// calls through `commands`, exactly once each, with `actions` telling whether
// each comes with a user action. `commands` and `actions` must outlive the
// returned connection. Main thread only.
result<signal_connection> connect_bridge(WebKitUserContentManager* content, const registry& commands,
                                         user_action_state& actions);

}  // namespace ledrona
