#pragma once

#include <functional>
#include <string>
#include <vector>

#include "registry.hpp"
#include "system_opener.hpp"

namespace ledrona {

// The programs the printing commands run.
struct print_programs {
    std::string lpstat = "/usr/bin/lpstat";
    std::string lp = "/usr/bin/lp";
    std::vector<launcher> launchers = default_launchers();
    // Shows a print dialog for the label page when no launcher opened it;
    // empty: none, and the launcher's failure stands.
    std::function<status(const std::string& page)> print_dialog = nullptr;
    // Told how each print_label_silent ended; empty: nobody is.
    std::function<void(const status& printed)> printed = nullptr;
};

// list_printers, print_label_silent, print_label_html; a label page no
// launcher opened goes through WebKitGTK's print dialog.
void register_print_commands(registry& r, std::function<void(const status& printed)> printed = nullptr);
// For tests: other programs in place of the CUPS ones and the desktop launchers.
void register_print_commands(registry& r, print_programs programs);

// "<smaller>x<larger>mm", each size truncated toward zero and saturated to
// 0..4294967295 (not-a-number gives 0).
std::string media_name(float width_mm, float height_mm);

}  // namespace ledrona
