#pragma once

#include <webkit2/webkit2.h>

#include "glib_ptr.hpp"

namespace ledrona {

// Loads the kiosk application again whenever the web content process of
// `view` ends (a crash, the memory limit, a kill), on the route it showed,
// after one line on standard output that says why. When it keeps ending,
// the host's restarting page shows meanwhile and each try waits longer
// (restart_policy). The stores restore themselves from the web view's
// storage; the databases are left as they are. Main thread only.
signal_connection recover_from_web_process_ends(WebKitWebView* view);

}  // namespace ledrona
