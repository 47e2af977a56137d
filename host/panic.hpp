#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace ledrona {

// Puts the crash hook in front of the handlers already installed for
// uncaught exceptions (std::terminate) and for the fatal signals SIGSEGV,
// SIGBUS, SIGFPE, SIGILL and SIGABRT. Each fault is recorded once, then the
// previous handler runs. Call once, on the main thread, before other threads
// start.
void install_panic_hook();

// Lets the crash hook record a stack overflow on the calling thread. The
// hook does this for the main thread; each thread the host starts calls it
// first.
void install_thread_signal_stack();

// A fault of the host itself: records it, then ends the process with abort().
// Callable from any thread.
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

// An internal invariant; a failed check is a fault recorded at the caller.
inline void check(bool condition, std::string_view message,
                  std::source_location where = std::source_location::current()) {
    if (!condition) panic(message, where);
}

// The text of one crash record; `location` is file:line:column.
std::string crash_record(std::int64_t epoch_seconds, std::string_view location, std::string_view payload,
                         std::string_view backtrace);

// Appends `record` to "panic.log" in the user-only directory "ledrona-kiosk"
// under temp_dir() (as it was when the hook was installed), then writes it
// and one more line feed to standard error. The log is skipped when the
// directory is not the user's own with mode 0700, or the log is not a regular
// file of the user; failures to reach it are ignored; this never fails. A
// fatal signal's record is written the same way with system calls alone.
void write_crash_record(std::string_view record) noexcept;

}  // namespace ledrona
