/*
 * Builds the list of desktop launchers and tries each in turn with the target appended. wslview
 * goes first when the kernel release text names Microsoft or WSL. The one-argument form uses that
 * default list.
 */
#include "system_opener.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "child_process.hpp"

namespace ledrona {
namespace {

bool running_under_wsl() {
    std::ifstream in("/proc/sys/kernel/osrelease");
    std::string release((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The release text is lowercased so that "Microsoft" and "WSL" match in any case; a file that
    // cannot be read leaves the text empty, which counts as not WSL.
    std::transform(release.begin(), release.end(), release.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return release.find("microsoft") != std::string::npos || release.find("wsl") != std::string::npos;
}

}  // namespace

std::vector<launcher> default_launchers() {
    std::vector<launcher> launchers;
    if (running_under_wsl()) launchers.push_back({"wslview"});
    launchers.insert(launchers.end(), {{"xdg-open"}, {"gio", "open"}, {"gnome-open"}, {"kde-open"}});
    return launchers;
}

status open_with_system_opener(const std::string& target) {
    return open_with_system_opener(target, default_launchers());
}

status open_with_system_opener(const std::string& target, const std::vector<launcher>& launchers) {
    // Returned as is only for an empty list; otherwise each launcher that cannot be started
    // replaces it with its own error.
    status last = fail("no launcher to open " + target);
    for (const auto& l : launchers) {
        std::vector<std::string> argv = l;
        argv.push_back(target);
        auto run = run_quiet(argv);
        if (!run) {
            last = fail(run.error());
            continue;
        }
        if (exited_with_zero(*run)) return succeeded();
        // A launcher that started but exited non-zero ends the search: later launchers are not
        // tried.
        return fail("Launcher " + l.front() + " failed with " + describe_wait_status(*run));
    }
    return last;
}

}  // namespace ledrona
