#pragma once

#include <string_view>

#include <webkit2/webkit2.h>

#include "assets.hpp"

namespace ledrona {

inline constexpr char page_scheme[] = "ledrona";
inline constexpr char page_origin[] = "ledrona://localhost";
// The application's own entry route: "/" forwards to the cockpit or the setup
// screen, whereas "/index.html" is no route and would show "not found".
inline constexpr char start_page[] = "ledrona://localhost/";
// The host's own page while the application cannot run, without the application.
inline constexpr char restarting_page[] = "ledrona://localhost/restarting.html";

// A document of the kiosk's own origin.
bool is_own_page(std::string_view uri);

// Serves `table` under the "ledrona" scheme of `context`, registered secure
// and CORS-enabled so that ES module scripts load. Every request is finished.
// Main thread only.
void register_asset_scheme(WebKitWebContext* context, const asset_table& table);

}  // namespace ledrona
