/*
 * Turns the page's console messages into log lines. The script-message callback takes the string
 * fields level and text and hands them to console_log::write. write fixes the level, escapes and
 * caps the text through console_line_text, and prepends any count of dropped lines. It then asks
 * the token bucket in admit to let the whole line through before it reaches the sink.
 * connect_console_log connects the callback before registering the handler name; a failed
 * registration drops the connection again.
 */
#include "console_log.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <memory>

#include "text.hpp"

namespace ledrona {
namespace {

std::string_view known_level(std::string_view level) {
    constexpr std::array<std::string_view, 5> levels = {"LOG", "INFO", "WARN", "ERROR", "DEBUG"};
    // Any other level is written as LOG, so the word after CONSOLE is always one of these five.
    return std::find(levels.begin(), levels.end(), level) != levels.end() ? level : "LOG";
}

std::string hex_escape(const char* prefix, unsigned value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%s%02x", prefix, value);
    return text.data();
}

// The character of valid UTF-8 `text` at `at`, escaped when it is a C0 or C1
// control character or DEL; `length` is set to its length in `text`.
std::string character_at(std::string_view text, std::size_t at, std::size_t& length) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7f) {
        length = 1;
        if (c == '\n') return "\\n";
        if (c == '\r') return "\\r";
        if (c == '\t') return "\\t";
        return hex_escape("\\x", c);
    }
    // g_utf8_skip gives the byte length of a sequence from its lead byte; the text is valid UTF-8,
    // so those bytes are present.
    length = static_cast<std::size_t>(g_utf8_skip[c]);
    // U+0080 … U+009F: CSI, OSC and the like for some terminals.
    if (c == 0xc2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) <= 0x9f)
        return hex_escape("\\u00", static_cast<unsigned char>(text[at + 1]));
    return std::string(text.substr(at, length));
}

struct console_data {
    console_log& log;
};

std::string string_of(JSCValue* value) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // An empty result may come with no data pointer, so an empty string is used instead.
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

void on_console_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) noexcept {
    try {
        JSCValue* value = webkit_javascript_result_get_js_value(message);
        // Messages that are not an object with string level and text are dropped without a word.
        if (!jsc_value_is_object(value)) return;
        g_object_ptr<JSCValue> level(jsc_value_object_get_property(value, "level"));
        g_object_ptr<JSCValue> text(jsc_value_object_get_property(value, "text"));
        if (!jsc_value_is_string(level.get()) || !jsc_value_is_string(text.get())) return;
        static_cast<console_data*>(data)->log.write(string_of(level.get()), string_of(text.get()));
    } catch (const std::exception& e) {
        // No exception may leave this callback, since GLib calls it from C.
        g_warning("a console line was lost: %s", e.what());
    }
}

}  // namespace

std::string console_line_text(std::string_view text, std::size_t max_bytes) {
    // Only what may still be written is looked at: a 10 MB line costs no
    // more than a short one.
    const std::string valid = utf8_lossy(text.substr(0, max_bytes + 1));
    std::string line;
    // The limit is checked on escaped output: a single byte 0x07 becomes four bytes. With
    // max_bytes 4, "ab" plus 0x07 gives "ab", and then 2 + 4 > 4 cuts the line.
    for (std::size_t at = 0, length = 0; at < valid.size(); at += length) {
        std::string character = character_at(valid, at, length);
        if (line.size() + character.size() > max_bytes)
            return line + " [cut: the line is longer than " + std::to_string(max_bytes) + " bytes]";
        line += character;
    }
    return line;
}

// The bucket starts full at the burst, with its clock at construction.
console_log::console_log(sink out, clock now) : out_(std::move(out)), now_(std::move(now)), last_(now_()) {}

void console_log::write(std::string_view level, std::string_view text) {
    std::string line = "CONSOLE " + std::string(known_level(level)) + " " + console_line_text(text) + "\n";
    // The notice is part of the line that admit measures; if it is refused too, the count keeps
    // growing and the notice waits for a later line.
    if (left_out_ > 0)
        line.insert(0, "CONSOLE WARN " + std::to_string(left_out_) + " console lines left out: more than " +
                           std::to_string(bytes_per_second) + " bytes a second\n");
    if (!admit(line.size())) {
        ++left_out_;
        return;
    }
    // The count is reset only once a line carrying it has been written.
    left_out_ = 0;
    out_(line);
}

// A token bucket: the allowance grows with time up to the burst, and each
// line written spends its bytes.
bool console_log::admit(std::size_t bytes) {
    const auto now = now_();
    const std::chrono::duration<double> elapsed = now - last_;
    last_ = now;
    // From an empty bucket, 2 s later 512 KiB may be written; the allowance never exceeds 1 MiB,
    // however long the pause.
    allowance_ = std::min<double>(burst_bytes, allowance_ + elapsed.count() * bytes_per_second);
    if (static_cast<double>(bytes) > allowance_) return false;
    allowance_ -= static_cast<double>(bytes);
    return true;
}

void write_to_standard_output(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Flushing each line keeps lines from waiting in the stdio buffer when standard output is a
    // pipe.
    std::fflush(stdout);
}

result<signal_connection> connect_console_log(WebKitUserContentManager* content, console_log& log) {
    // The signal detail must match console_handler_name. When registration fails below, returning
    // the error destroys this connection, which disconnects the handler and frees its data.
    signal_connection connection(content, "script-message-received::ledronaConsole", G_CALLBACK(on_console_message),
                                 std::make_unique<console_data>(console_data{log}));
    if (!webkit_user_content_manager_register_script_message_handler(content, console_handler_name))
        return fail(std::string("the script message handler \"") + console_handler_name + "\" is already registered");
    return connection;
}

}  // namespace ledrona
