/*
 * Drives the provisioning_read and provisioning_consume commands through a registry against files
 * planted in a scratch tree. The fixture registers the commands with a lambda that lists two
 * candidate paths in priority order, "bin" first and then "data". Read returns the raw bytes of
 * the first candidate that exists as a JSON string, or null when none does. Consume deletes every
 * candidate. The tests pin the exact error texts for directories, non-UTF-8 content or paths,
 * special files, oversize files and files owned by another user, and check the real candidate
 * order given by provisioning_candidate_paths.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "commands_test_support.hpp"
#include "provisioning_commands.hpp"

namespace ledrona {
namespace {

using testing::call;
using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;

// The two candidate places are directories of a scratch tree.
class provisioning_commands : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the parent directories are made, so no candidate exists until a test writes one,
        // and write_file can create files without making folders.
        fs::create_directories(beside_exe());
        fs::create_directories(in_data());
        // The order of the returned vector is the priority: the path beside the executable comes
        // before the one in the data directory.
        register_provisioning_commands(commands_, [this] {
            return std::vector<fs::path>{beside_exe() / "provisioning.json", in_data() / "provisioning.json"};
        });
    }
    fs::path beside_exe() const { return scratch_ / "bin"; }
    fs::path in_data() const { return scratch_ / "data"; }

    testing::scratch_dir scratch_;
    registry commands_;
};

TEST_F(provisioning_commands, no_file_reads_null_and_consumes_without_error) {
    auto read = call(commands_, "provisioning_read");
    ASSERT_TRUE(read.ok()) << read.error();
    // When no candidate exists, the read does not fail; it answers with JSON null.
    EXPECT_EQ(*read, json(nullptr));
    auto consumed = call(commands_, "provisioning_consume");
    ASSERT_TRUE(consumed.ok()) << consumed.error();
    // Consuming with nothing to delete also succeeds and answers null.
    EXPECT_EQ(*consumed, json(nullptr));
}

TEST_F(provisioning_commands, the_file_beside_the_executable_wins_and_consume_deletes_both) {
    write_file(beside_exe() / "provisioning.json", "{\"from\":\"exe\"}");
    write_file(in_data() / "provisioning.json", "{\"from\":\"data\"}");
    // With both files present, only the first candidate's content comes back, and as a string
    // rather than parsed JSON.
    EXPECT_EQ(*call(commands_, "provisioning_read"), json("{\"from\":\"exe\"}"));
    // Consume removes both files, not only the one that was read, so the read that follows finds
    // nothing.
    ASSERT_TRUE(call(commands_, "provisioning_consume").ok());
    EXPECT_FALSE(fs::exists(beside_exe() / "provisioning.json"));
    EXPECT_FALSE(fs::exists(in_data() / "provisioning.json"));
    EXPECT_EQ(*call(commands_, "provisioning_read"), json(nullptr));
}

TEST_F(provisioning_commands, a_file_in_the_data_directory_alone_is_read_then_deleted) {
    // The content need not be JSON; it is returned verbatim as a string.
    write_file(in_data() / "provisioning.json", "LDR-CFG:1:abc");
    EXPECT_EQ(*call(commands_, "provisioning_read"), json("LDR-CFG:1:abc"));
    ASSERT_TRUE(call(commands_, "provisioning_consume").ok());
    EXPECT_FALSE(fs::exists(in_data() / "provisioning.json"));
}

TEST_F(provisioning_commands, content_comes_back_unchanged) {
    // Empty content, unusual leading bytes with CRLF and trailing spaces, and an embedded NUL all
    // must come back byte for byte. The NUL string is built with an explicit length of 3 so that
    // it is not cut at the NUL.
    const std::vector<std::string> contents = {"", "\xef\xbb\xbf{\"a\":1}\r\n  ", std::string("a\0b", 3)};
    for (const auto& content : contents) {
        // Each round overwrites the same file, so the read always sees that round's content.
        write_file(beside_exe() / "provisioning.json", content);
        auto read = call(commands_, "provisioning_read");
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(*read, json(content));
    }
}

TEST_F(provisioning_commands, a_file_that_is_not_utf8_fails_the_read) {
    // Invalid bytes in the first candidate fail the whole read, even though the second candidate
    // holds valid JSON: there is no fall-through.
    write_file(beside_exe() / "provisioning.json", "{\"a\":\"\xff\xfe\"}");
    write_file(in_data() / "provisioning.json", "{}");
    auto read = call(commands_, "provisioning_read");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(),
              "read " + (beside_exe() / "provisioning.json").string() + " failed: stream did not contain valid UTF-8");
}

TEST_F(provisioning_commands, a_directory_of_that_name_fails_read_and_consume_without_falling_through) {
    // A directory under the file's name counts as present, so the read fails on it instead of
    // moving on to the data candidate.
    fs::create_directory(beside_exe() / "provisioning.json");
    write_file(in_data() / "provisioning.json", "{}");
    auto read = call(commands_, "provisioning_read");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(),
              "read " + (beside_exe() / "provisioning.json").string() + " failed: Is a directory (os error 21)");

    // Consume still deletes the second candidate after failing on the first (see the check below),
    // and it reports the first candidate's error.
    auto consumed = call(commands_, "provisioning_consume");
    ASSERT_FALSE(consumed.ok());
    EXPECT_EQ(consumed.error(),
              "delete " + (beside_exe() / "provisioning.json").string() + " failed: Is a directory (os error 21)");
    EXPECT_FALSE(fs::exists(in_data() / "provisioning.json")) << "the other candidate is still deleted";
}

TEST_F(provisioning_commands, when_both_deletions_fail_the_second_error_is_returned) {
    // With both candidates failing, consume reports the later failure, so the error names the data
    // path.
    fs::create_directory(beside_exe() / "provisioning.json");
    fs::create_directory(in_data() / "provisioning.json");
    auto consumed = call(commands_, "provisioning_consume");
    ASSERT_FALSE(consumed.ok());
    EXPECT_EQ(consumed.error(),
              "delete " + (in_data() / "provisioning.json").string() + " failed: Is a directory (os error 21)");
}

TEST_F(provisioning_commands, a_path_that_is_not_utf8_is_shown_with_replacement_characters) {
    fs::path odd = scratch_ / "d\xe9j\xe0";
    // create_directories makes provisioning.json itself a directory, under a parent whose name is
    // not valid UTF-8, so the read fails and its message has to show that path.
    fs::create_directories(odd / "provisioning.json");
    registry commands;
    // A separate registry with this single candidate keeps the fixture's two paths out of the way.
    register_provisioning_commands(commands, [&] { return std::vector<fs::path>{odd / "provisioning.json"}; });
    auto read = call(commands, "provisioning_read");
    ASSERT_FALSE(read.ok());
    // Each invalid byte appears as a three-byte replacement character, while the rest of the path
    // is printed unchanged.
    EXPECT_EQ(read.error(), "read " + scratch_.path().string() + "/d\xef\xbf\xbdj\xef\xbf\xbd/provisioning.json" +
                                " failed: Is a directory (os error 21)");
}

TEST_F(provisioning_commands, only_a_regular_file_of_a_sane_size_is_read) {
    const fs::path file = beside_exe() / "provisioning.json";
    const std::string failed = "read " + file.string() + " failed: ";
    // what labels the case in failure output, plant creates the path, and error is the expected
    // text after "failed: ".
    struct plant_case {
        std::string what;
        void (*plant)(const fs::path& file);
        std::string error;
    };
    const std::vector<plant_case> cases = {
        // Neither may block the start.
        {"fifo", [](const fs::path& f) { mkfifo(f.c_str(), 0600); }, "not a regular file"},
        {"endless device", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, "not a regular file"},
        {"too large", [](const fs::path& f) { write_file(f, std::string((1 << 20) + 1, ' ')); },
         "larger than 1 MiB, which no configuration needs"},
    };
    for (const auto& c : cases) {
        // The file from the earlier case is removed first, because mkfifo and create_symlink fail
        // on a path that already exists.
        fs::remove(file);
        c.plant(file);
        auto read = call(commands_, "provisioning_read");
        ASSERT_FALSE(read.ok()) << c.what;
        EXPECT_EQ(read.error(), failed + c.error) << c.what;
    }
    fs::remove(file);
    // Exactly 1 << 20 = 1048576 bytes is accepted, while 1048577 bytes was refused above, so the
    // size limit is inclusive.
    write_file(file, std::string(1 << 20, ' '));
    auto largest = call(commands_, "provisioning_read");
    ASSERT_TRUE(largest.ok()) << largest.error();
    EXPECT_EQ(largest->get<std::string>().size(), 1u << 20);
}

TEST_F(provisioning_commands, a_file_of_another_user_is_refused) {
    // Only root can chown a file to another user, so the test skips for any other user.
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const fs::path file = in_data() / "provisioning.json";
    write_file(file, "{\"apiBaseUrl\":\"https://elsewhere.example\"}");
    // The file is given to another uid and gid. The read refuses it by owner alone, even though
    // the content is valid JSON.
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    auto read = call(commands_, "provisioning_read");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), "read " + file.string() + " failed: it belongs to another user");
}

TEST(provisioning_candidate_paths, beside_the_executable_then_in_the_data_directory) {
    // The data candidate is built from XDG_DATA_HOME plus the app's folder name, so setting the
    // variable makes the expected path exact.
    setenv("XDG_DATA_HOME", "/srv/kiosk-data", 1);
    auto candidates = provisioning_candidate_paths();
    ASSERT_EQ(candidates.size(), 2u);
    // The first candidate lies in the directory of the running binary, as resolved through
    // /proc/self/exe.
    EXPECT_EQ(candidates[0], fs::read_symlink("/proc/self/exe").parent_path() / "provisioning.json");
    EXPECT_EQ(candidates[1], fs::path("/srv/kiosk-data/com.varbelon.ledrona-kiosk/provisioning.json"));
}

}  // namespace
}  // namespace ledrona
