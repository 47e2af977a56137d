#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "paths.hpp"

namespace ledrona {
namespace {
namespace fs = std::filesystem;

class scratch_dir : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ledrona-paths-XXXXXX";
        root_ = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(scratch_dir, private_dir_is_created_user_only_and_tightened_when_it_exists) {
    auto made = ensure_private_dir(root_ / "a" / "ledrona-labels");
    ASSERT_TRUE(made.ok()) << made.error();
    struct stat st {};
    ASSERT_EQ(stat(made->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    chmod(made->c_str(), 0777);
    ASSERT_TRUE(ensure_private_dir(*made).ok());
    ASSERT_EQ(stat(made->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(scratch_dir, private_dir_refuses_a_symbolic_link_and_a_file) {
    fs::create_directory(root_ / "elsewhere");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "link");
    auto linked = ensure_private_dir(root_ / "link");
    ASSERT_FALSE(linked.ok());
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

    fs::create_directory(root_ / "moved");
    setenv("XDG_DATA_HOME", (root_ / "linked").c_str(), 1);
    fs::create_directory(root_ / "linked");
    fs::create_directory_symlink(root_ / "moved", root_ / "linked" / app_identifier);
    auto linked = ensure_data_dir();
    EXPECT_TRUE(linked.ok()) << linked.error();
    unsetenv("XDG_DATA_HOME");
}

TEST(paths, data_dir_follows_xdg_data_home_then_home) {
    setenv("XDG_DATA_HOME", "/x/data", 1);
    EXPECT_EQ(data_dir(), fs::path("/x/data/com.varbelon.ledrona-kiosk"));
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/kiosk", 1);
    EXPECT_EQ(data_dir(), fs::path("/home/kiosk/.local/share/com.varbelon.ledrona-kiosk"));
    // A relative path is no valid XDG value: it would move with the working directory.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(data_dir(), fs::path("/home/kiosk/.local/share/com.varbelon.ledrona-kiosk"));
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(temp_dir(), fs::path("/tmp"));
}

}  // namespace
}  // namespace ledrona
