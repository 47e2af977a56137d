#pragma once

#include <vector>

#include "registry.hpp"
#include "system_opener.hpp"

namespace ledrona {

// `opener_open` {url}: http:, https:, mailto: and tel: URLs go to the system
// opener; any other URL is refused without running anything.
void register_opener_service(registry& r);
// For tests: other launchers in place of the desktop's.
void register_opener_service(registry& r, std::vector<launcher> launchers);

}  // namespace ledrona
