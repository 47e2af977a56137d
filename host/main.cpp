#include <string_view>

#include "app.hpp"

int main(int argc, char** argv) {
    // The kiosk takes no arguments; a test build accepts "--automation", with
    // which WebKitWebDriver is told to start it (e2e/window/harness.mjs).
    if constexpr (LEDRONA_TEST_BUILD) {
        if (argc == 2 && std::string_view(argv[1]) == "--automation") return ledrona::run({.automation = true});
    }
    return ledrona::run();
}
