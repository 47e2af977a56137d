#pragma once

#include <string>
#include <vector>

#include "result.hpp"

namespace ledrona {

// Children run without a shell: argv[0] is the program (searched in PATH when
// it holds no "/"), the rest are passed as they are. Failing to start gives
// the OS error text, e.g. "No such file or directory (os error 2)".

struct captured_run {
    int wait_status;
    std::string out;
    std::string err;
};

// Waits for the child, collecting its standard output and error.
result<captured_run> run_captured(const std::vector<std::string>& argv);

// Waits for the child, its output discarded; yields its wait status.
result<int> run_quiet(const std::vector<std::string>& argv);

bool exited_with_zero(int wait_status);

// "exit status: 1", or "signal: 9 (SIGKILL)" for a child killed by a signal.
std::string describe_wait_status(int wait_status);

}  // namespace ledrona
