/*
 * Checks the directory helpers from paths.hpp, each test under a fresh mkdtemp root in /tmp.
 * ensure_private_dir must create a user-only directory together with missing parents, reuse an
 * existing 0700 one, and refuse a loosened mode, another user's directory, a symbolic link or a
 * file, leaving the entry as it was. ensure_data_dir also refuses another user's directory, but
 * tightens a loose mode back to 0700 and accepts a link. data_dir and temp_dir are derived from
 * XDG_DATA_HOME, HOME and TMPDIR.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <sys/stat.h>

#include "paths.hpp"

namespace ledrona {
namespace {
namespace fs = std::filesystem;

class scratch_dir : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed /tmp pattern rather than temp_dir(), so the test root does not depend on TMPDIR.
        char pattern[] = "/tmp/ledrona-paths-XXXXXX";
        root_ = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(scratch_dir, private_dir_is_created_user_only_and_refused_when_it_exists_with_another_mode) {
    // Parent "a" does not exist yet, so it has to be created as well.
    auto made = ensure_private_dir(root_ / "a" / "ledrona-labels");
    ASSERT_TRUE(made.ok()) << made.error();
    struct stat st {};
    ASSERT_EQ(stat(made->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(ensure_private_dir(*made).ok()) << "an existing user-only directory is used";

    // Anyone may have planted files in it while it was open to them.
    for (mode_t loose : {0777, 0755, 0710}) {
        chmod(made->c_str(), loose);
        auto refused = ensure_private_dir(*made);
        ASSERT_FALSE(refused.ok()) << loose;
        char octal[8];
        // "%04o" writes the mode as four octal digits, e.g. 0710 gives "0710", as in the message
        // "has mode 0710, not 0700".
        std::snprintf(octal, sizeof octal, "%04o", loose);
        EXPECT_EQ(refused.error(), made->string() + " has mode " + octal +
                                       ", not 0700: remove it so that it is made again user-only");
        ASSERT_EQ(stat(made->c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, loose) << "left as it was";
    }
}

TEST_F(scratch_dir, private_dir_and_data_dir_refuse_a_directory_of_another_user) {
    // Handing a directory to uid and gid 65534 needs root, so the test is skipped for any other
    // user.
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a directory to another user";
    const fs::path foreign = root_ / "foreign";
    fs::create_directory(foreign);
    chmod(foreign.c_str(), 0700);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    auto refused = ensure_private_dir(foreign);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), foreign.string() + " belongs to another user; refusing to use it");

    // data_dir() becomes root_/data/app_identifier; the variable is unset at the end because the
    // process environment outlives the test.
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    const fs::path data = root_ / "data" / app_identifier;
    fs::create_directories(data);
    // Owned by another user but otherwise left as create_directories made it; the ownership alone
    // must cause the refusal.
    ASSERT_EQ(chown(data.c_str(), 65534, 65534), 0);
    auto data_refused = ensure_data_dir();
    ASSERT_FALSE(data_refused.ok());
    EXPECT_EQ(data_refused.error(), data.string() + " belongs to another user; refusing to use it");
    unsetenv("XDG_DATA_HOME");
}

TEST_F(scratch_dir, private_dir_refuses_a_symbolic_link_and_a_file) {
    fs::create_directory(root_ / "elsewhere");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "link");
    auto linked = ensure_private_dir(root_ / "link");
    ASSERT_FALSE(linked.ok());
    // Only the mention of a symbolic link is required from the message; the directory it points to
    // is not accepted.
    EXPECT_NE(linked.error().find("symbolic link"), std::string::npos);

    std::FILE* f = std::fopen((root_ / "file").c_str(), "w");
    std::fclose(f);
    EXPECT_FALSE(ensure_private_dir(root_ / "file").ok());
}

TEST_F(scratch_dir, data_dir_is_created_user_only_and_may_be_a_link_the_user_made) {
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    auto made = ensure_data_dir();
    ASSERT_TRUE(made.ok()) << made.error();
    struct stat st {};
    ASSERT_EQ(stat(made->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // As an administrator's mkdir leaves it, before placing a provisioning file.
    chmod(made->c_str(), 0755);
    // Unlike ensure_private_dir, the data directory's loose mode is tightened back to 0700 instead
    // of being refused.
    ASSERT_TRUE(ensure_data_dir().ok());
    ASSERT_EQ(stat(made->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::create_directory(root_ / "moved");
    setenv("XDG_DATA_HOME", (root_ / "linked").c_str(), 1);
    fs::create_directory(root_ / "linked");
    // app_identifier under the new XDG_DATA_HOME is now a link to another directory, which
    // ensure_data_dir accepts.
    fs::create_directory_symlink(root_ / "moved", root_ / "linked" / app_identifier);
    auto linked = ensure_data_dir();
    EXPECT_TRUE(linked.ok()) << linked.error();
    unsetenv("XDG_DATA_HOME");
}

TEST(paths, data_dir_follows_xdg_data_home_then_home) {
    setenv("XDG_DATA_HOME", "/x/data", 1);
    EXPECT_EQ(data_dir(), fs::path("/x/data/com.varbelon.ledrona-kiosk"));
    unsetenv("XDG_DATA_HOME");
    // With XDG_DATA_HOME unset, data_dir falls back to HOME/.local/share.
    setenv("HOME", "/home/kiosk", 1);
    EXPECT_EQ(data_dir(), fs::path("/home/kiosk/.local/share/com.varbelon.ledrona-kiosk"));
    // A relative path is no valid XDG value: it would move with the working directory.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(data_dir(), fs::path("/home/kiosk/.local/share/com.varbelon.ledrona-kiosk"));
    // An empty TMPDIR counts as unset, so temp_dir gives /tmp; HOME and TMPDIR stay changed after
    // this test.
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(temp_dir(), fs::path("/tmp"));
}

}  // namespace
}  // namespace ledrona
