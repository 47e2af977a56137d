#pragma once

#include <string>
#include <vector>

#include "result.hpp"

namespace ledrona {

// A launcher's program and leading arguments; the target is appended.
using launcher = std::vector<std::string>;

// wslview under the Windows Subsystem for Linux, then xdg-open, gio open,
// gnome-open and kde-open.
std::vector<launcher> default_launchers();

// Hands `target` (a URL or a file path) to the desktop's default application.
// Launchers are tried in order; one that cannot be started is skipped, and
// the first that starts decides: status 0 succeeds, anything else fails with
// "Launcher <program> failed with <status>". When none starts, the error of
// the last attempt is returned. Blocks until the launcher ends.
status open_with_system_opener(const std::string& target);
status open_with_system_opener(const std::string& target, const std::vector<launcher>& launchers);

}  // namespace ledrona
