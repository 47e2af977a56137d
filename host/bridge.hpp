#pragma once

#include <string_view>

#include <webkit2/webkit2.h>

#include "glib_ptr.hpp"
#include "registry.hpp"

namespace ledrona {

inline constexpr char bridge_handler_name[] = "ledrona";

// One call from the page: {name, args}.
struct bridge_call {
    std::string name;
    json args;
};

// Reads a call from the JSON text of a message; a message that is not an
// object with a string `name` is refused. `args` is passed on as sent (the
// registry refuses anything but an object).
result<bridge_call> parse_call(std::string_view message);

// Answers the page's window.webkit.messageHandlers.ledrona.postMessage()
// calls through `commands`, exactly once each. `commands` must outlive the
// returned connection. Main thread only.
result<signal_connection> connect_bridge(WebKitUserContentManager* content, const registry& commands);

}  // namespace ledrona
