#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "glib_ptr.hpp"
#include "result.hpp"

namespace ledrona {

inline constexpr char console_handler_name[] = "ledronaConsole";

// A console line's text as it may reach the log: no control character (a
// forged line break, a terminal sequence, a NUL) passes unescaped, and it
// holds at most max_bytes, a cut one saying so.
inline constexpr std::size_t max_console_line_bytes = 64 * 1024;
std::string console_line_text(std::string_view text, std::size_t max_bytes = max_console_line_bytes);

// The page's console lines, "CONSOLE LEVEL text", written through `out` (the
// kiosk's standard output, which a kiosk session's journal keeps). A flood is
// cut down to a steady rate: past a burst, lines are left out, and the next
// line let through is preceded by a count of those. Main thread only.
class console_log {
public:
    using sink = std::function<void(std::string_view line)>;
    using clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::size_t bytes_per_second = 256 * 1024;
    static constexpr std::size_t burst_bytes = 1024 * 1024;

    explicit console_log(sink out, clock now = std::chrono::steady_clock::now);

    // `level` is LOG, INFO, WARN, ERROR or DEBUG; anything else counts as LOG.
    void write(std::string_view level, std::string_view text);

private:
    bool admit(std::size_t bytes);

    sink out_;
    clock now_;
    double allowance_ = burst_bytes;
    std::chrono::steady_clock::time_point last_;
    std::size_t left_out_ = 0;
};

// The sink of the running kiosk: one line at a time, flushed, so that a
// journal reading a pipe gets each as it comes.
void write_to_standard_output(std::string_view line);

// Writes the messages {level, text} that the host's injected console script
// posts to window.webkit.messageHandlers.ledronaConsole. `log` must outlive
// the returned connection. Main thread only.
result<signal_connection> connect_console_log(WebKitUserContentManager* content, console_log& log);

}  // namespace ledrona
