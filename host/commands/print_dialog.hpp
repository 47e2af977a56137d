#pragma once

#include <string>

#include "result.hpp"

namespace ledrona {

// Shows the print dialog of WebKitGTK, with the printers CUPS offers, for an
// HTML page, in front of the kiosk window: the way to print a label page that
// no desktop application could open. Returns once the page is on its way into
// a web view of its own (without scripts); the dialog follows when it has
// loaded. Main thread only.
status print_page_in_dialog(const std::string& html);

}  // namespace ledrona
