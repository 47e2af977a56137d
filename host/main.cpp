#include <string_view>

#include "app.hpp"

#ifndef LEDRONA_TEST_BUILD
#define LEDRONA_TEST_BUILD 0
#endif

int main(int argc, char** argv) {
    // The kiosk takes no arguments; a test build accepts the one with which
    // WebKitWebDriver starts a browser for automation.
    if constexpr (LEDRONA_TEST_BUILD) {
        if (argc == 2 && std::string_view(argv[1]) == "--automation") return ledrona::run({.automation = true});
    }
    return ledrona::run();
}
