/*
 * Tests open_with_system_opener, which tries an ordered list of launchers on one target. The
 * fixture's launcher() writes a script that appends its name and arguments to a shared log and
 * exits with a chosen code, so each test reads the log to see which launchers ran and with which
 * arguments. The cases cover launchers that cannot start being skipped, the first launcher that
 * starts deciding the outcome whether it succeeds or fails, and the last start error being
 * returned when none start. A final test checks the order of default_launchers.
 */
#include <gtest/gtest.h>

#include "commands_test_support.hpp"
#include "system_opener.hpp"

namespace ledrona {
namespace {

using testing::read_file;
using testing::write_file;
using testing::write_script;
namespace fs = std::filesystem;

class system_opener : public ::testing::Test {
protected:
    // A launcher that appends "<name>: <its arguments>" to the log.
    std::string launcher(const std::string& name, int exit_code) {
        // The log path is quoted in the script so a scratch path containing spaces still works;
        // the script path is returned as a string, ready to use as a launcher.
        return write_script(scratch_ / name,
                            "echo \"" + name + ": $*\" >>\"" + log().string() + "\"\nexit " + std::to_string(exit_code))
            .string();
    }
    fs::path log() const { return scratch_ / "log"; }

    testing::scratch_dir scratch_;
};

// "missing" cannot start and is skipped. gio gets its extra "open" before the URL, and "later"
// never runs, so the log holds one line. The URL, with its ? and &, reaches the script as a single
// unchanged argument.
TEST_F(system_opener, unstartable_launchers_are_skipped_and_the_first_that_starts_decides) {
    auto opened = open_with_system_opener(
        "https://app.ledrona.ch/x?a=1&b=2",
        {{(scratch_ / "missing").string()}, {launcher("gio", 0), "open"}, {launcher("later", 0)}});
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(read_file(log()), "gio: open https://app.ledrona.ch/x?a=1&b=2\n");
}

// Exit status 3 still counts as started, so "second" never runs and the error names the first
// launcher's path and its status.
TEST_F(system_opener, a_launcher_that_starts_and_fails_ends_the_search) {
    auto first = launcher("first", 3);
    auto opened = open_with_system_opener("/tmp/label.html", {{first}, {launcher("second", 0)}});
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), "Launcher " + first + " failed with exit status: 3");
    EXPECT_EQ(read_file(log()), "first: /tmp/label.html\n");
}

// Only the last attempt's error is kept: EACCES (13) when the non-executable file comes last,
// ENOENT (2) when the missing path comes last.
TEST_F(system_opener, when_none_starts_the_last_attempts_error_is_returned) {
    write_file(scratch_ / "not-executable", "#!/bin/sh\n");
    auto opened =
        open_with_system_opener("x", {{(scratch_ / "missing").string()}, {(scratch_ / "not-executable").string()}});
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), "Permission denied (os error 13)");

    opened =
        open_with_system_opener("x", {{(scratch_ / "not-executable").string()}, {(scratch_ / "missing").string()}});
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), "No such file or directory (os error 2)");
}

// The four desktop launchers must form the tail of the list in this order. At most one extra entry
// may precede them, and it must be wslview.
TEST(default_launchers, the_desktop_launchers_in_order) {
    auto launchers = default_launchers();
    const std::vector<launcher> desktop = {{"xdg-open"}, {"gio", "open"}, {"gnome-open"}, {"kde-open"}};
    ASSERT_GE(launchers.size(), desktop.size());
    EXPECT_TRUE(std::equal(desktop.begin(), desktop.end(), launchers.end() - desktop.size()));
    // wslview, when present, comes first.
    EXPECT_LE(launchers.size(), desktop.size() + 1);
    if (launchers.size() > desktop.size()) {
        EXPECT_EQ(launchers.front(), launcher{"wslview"});
    }
}

}  // namespace
}  // namespace ledrona
