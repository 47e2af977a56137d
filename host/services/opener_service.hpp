#pragma once

#include <functional>
#include <vector>

#include "registry.hpp"
#include "system_opener.hpp"

namespace ledrona {

// Whether the user is acting in the window or has just acted (a click, a
// touch, a key press).
using user_action_check = std::function<bool()>;

// `opener_open` {url}: http:, https:, mailto: and tel: URLs go to the system
// opener, and only while `user_acted` holds, as a link the user follows;
// any other URL, or a call without a user action, is refused without running
// anything. A mailto: URL loses its query, where a mail client may find a
// local file to attach.
void register_opener_service(registry& r, user_action_check user_acted);
// For tests: other launchers in place of the desktop's.
void register_opener_service(registry& r, std::vector<launcher> launchers, user_action_check user_acted);

}  // namespace ledrona
