/*
 * Checks how console text is made safe and bounded before it reaches the log, and how the console
 * log throttles a flood. console_line_text escapes control characters, replaces bad UTF-8 and cuts
 * long lines with a note. console_log hands tagged lines to a sink and reads time from an injected
 * clock. A test_clock lets the test move time by hand, so the rate limit can be checked without
 * waiting.
 */
#include <gtest/gtest.h>

#include <vector>

#include "console_log.hpp"

namespace ledrona {
namespace {

using namespace std::string_literals;

TEST(console_line_text, no_control_character_reaches_the_log_unescaped) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[API] plain text, accents é and ✓", "[API] plain text, accents é and ✓"},
        {"line\nFAKE: CONSOLE WARN [API] forged", "line\\nFAKE: CONSOLE WARN [API] forged"},
        {"over\rwritten", "over\\rwritten"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"nul\0after"s, "nul\\x00after"},
        {"tab\tdel\x7f", "tab\\tdel\\x7f"},
        {"c1 \xc2\x9b" "31m \xc2\x85", "c1 \\u009b31m \\u0085"},
        {"broken \xff utf-8", "broken \xef\xbf\xbd utf-8"},
    };
    // Each pair is the raw console text and the exact text expected in the log; streaming the
    // expected text names the failing case.
    for (const auto& [text, logged] : cases) EXPECT_EQ(console_line_text(text), logged) << logged;
}

TEST(console_line_text, a_long_line_is_cut_and_says_so) {
    // The limit is inclusive: 16 bytes with a limit of 16 come through whole, with no cut note.
    EXPECT_EQ(console_line_text(std::string(16, 'x'), 16), std::string(16, 'x'));
    EXPECT_EQ(console_line_text(std::string(10 * 1024 * 1024, 'x'), 16),
              std::string(16, 'x') + " [cut: the line is longer than 16 bytes]");
    // An escape or a character is never split.
    EXPECT_EQ(console_line_text(std::string(15, 'x') + "\n", 16),
              std::string(15, 'x') + " [cut: the line is longer than 16 bytes]");
    // The accented character takes two bytes in UTF-8, so 15 + 2 = 17 passes the limit and the
    // character is left out whole.
    EXPECT_EQ(console_line_text(std::string(15, 'x') + "é", 16),
              std::string(15, 'x') + " [cut: the line is longer than 16 bytes]");
    // With the default limit, 1 MiB of newlines escapes to 2 MiB; each escape is two bytes and the
    // limit is even, so the cut lands exactly at max_console_line_bytes, followed by the note.
    EXPECT_EQ(console_line_text(std::string(1 << 20, '\n')).size(),
              max_console_line_bytes + std::string(" [cut: the line is longer than 65536 bytes]").size());
}

// A clock the test moves by hand.
struct test_clock {
    std::chrono::steady_clock::time_point now{};
    // The lambda captures this, so the test_clock must outlive every console_log given this
    // reader.
    console_log::clock reader() {
        return [this] { return now; };
    }
};

TEST(console_log, writes_tagged_lines_and_cuts_a_flood_down_to_a_steady_rate) {
    test_clock clock;
    std::string output;
    // The sink appends whatever the log emits to output, so the test sees exactly the bytes that
    // would be written.
    console_log log([&](std::string_view lines) { output += lines; }, clock.reader());

    log.write("WARN", "[config] ignoring unreadable entry");
    // An unrecognised level is written under the LOG tag rather than refused.
    log.write("<script>", "[API] unknown level");
    EXPECT_EQ(output, "CONSOLE WARN [config] ignoring unreadable entry\nCONSOLE LOG [API] unknown level\n");

    // 100 000 lines of 1 KiB in one second: the burst and one second's
    // rate get through, and the count of the others.
    output.clear();
    const std::string kib(1024 - 13, 'x');
    for (int i = 0; i < 100000; ++i) {
        clock.now += std::chrono::microseconds(10);
        log.write("LOG", kib);
    }
    EXPECT_LE(output.size(), console_log::burst_bytes + console_log::bytes_per_second);
    // The lower bound allows for one last line that did not fit into the burst.
    EXPECT_GE(output.size(), console_log::burst_bytes - 1024);

    // Once the flood is over, the next line comes with what was left out.
    clock.now += std::chrono::seconds(10);
    log.write("ERROR", "[ErrorBoundary] after the flood");
    EXPECT_TRUE(output.ends_with(" console lines left out: more than 262144 bytes a second\n"
                                 "CONSOLE ERROR [ErrorBoundary] after the flood\n"));
    std::size_t written = 0;
    std::size_t left_out = 0;
    const std::string notice = "CONSOLE WARN ";
    // Walks the output line by line: a WARN line starts with the count of lines left out, which
    // stoul reads up to the first space; each LOG line counts as one written.
    for (std::size_t at = 0, end = 0; at < output.size(); at = end + 1) {
        end = output.find('\n', at);
        if (output.compare(at, notice.size(), notice) == 0) left_out += std::stoul(output.substr(at + notice.size()));
        else if (output.compare(at, 12, "CONSOLE LOG ") == 0) ++written;
    }
    // Every line of the flood is either written or counted in a notice, so none is lost without a
    // trace.
    EXPECT_EQ(written + left_out, 100000u);
}

}  // namespace
}  // namespace ledrona
