#pragma once

namespace ledrona {

struct run_options {
    // Test builds only: WebKitWebDriver drives the window.
    bool automation = false;
};

// The whole start-up: crash hook, host services and commands, application
// context, then the window "main" until it is closed. Returns the process's
// exit status. Main thread only.
int run(const run_options& options = {});

}  // namespace ledrona
