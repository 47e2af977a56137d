/*
 * Exercises secret_get, secret_set and secret_delete against the kernel keyring through keyutils.
 * The fixture registers the commands and hands out pid-tagged account names through account(),
 * recording each in used_ so that TearDown deletes it afterwards. set_in_child forks a process
 * with its own registry, optionally in a new session keyring, and the parent then reads the secret
 * to show it is visible outside the writing process or session.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

#include <keyutils.h>

#include "commands_test_support.hpp"
#include "secret_commands.hpp"

namespace ledrona {
namespace {

using testing::call;

// Runs against the real kernel keyring. Accounts carry the test's pid so that
// a real kiosk's entries on the same machine are never touched.
class secret_commands : public ::testing::Test {
protected:
    void SetUp() override { register_secret_commands(commands_); }
    void TearDown() override {
        // The delete result is ignored. Keys that were never set or are already removed delete
        // without error, as the first test shows.
        for (const auto& key : used_) (void)call(commands_, "secret_delete", {{"key", key}});
    }

    std::string account(const std::string& name) {
        // The pid prefix keeps concurrent test runs apart, and the name is appended unchanged, so
        // differences of case survive into the key.
        used_.push_back("ledrona-test-" + std::to_string(getpid()) + "-" + name);
        return used_.back();
    }
    result<json> get(const std::string& key) { return call(commands_, "secret_get", {{"key", key}}); }
    result<json> set(const std::string& key, const std::string& value) {
        return call(commands_, "secret_set", {{"key", key}, {"value", value}});
    }
    result<json> remove(const std::string& key) { return call(commands_, "secret_delete", {{"key", key}}); }

    // Sets the secret from a child process, optionally in a session keyring of
    // its own (as a process of another login session would be).
    void set_in_child(const std::string& key, const std::string& value, bool own_session) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A null name joins a new anonymous session keyring. Exit code 2 tells this failure
            // apart from a failed set, which exits with 1.
            if (own_session && keyctl_join_session_keyring(nullptr) < 0) _exit(2);
            registry child;
            register_secret_commands(child);
            // _exit ends the forked child without running the test binary's exit handlers. The
            // exit status carries the result of the set to the parent.
            _exit(call(child, "secret_set", {{"key", key}, {"value", value}}).ok() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // This passes only when the child exited normally with status 0, that is, the keyring join
        // (if asked for) and the set both succeeded.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }

    registry commands_;
    std::vector<std::string> used_;
};

TEST_F(secret_commands, a_key_never_set_reads_null_and_deletes_without_error) {
    auto key = account("never-set");
    auto value = get(key);
    ASSERT_TRUE(value.ok()) << value.error();
    // A key that was never set reads as null, not as an error.
    EXPECT_EQ(*value, json(nullptr));
    auto removed = remove(key);
    ASSERT_TRUE(removed.ok()) << removed.error();
    EXPECT_EQ(*removed, json(nullptr));
}

TEST_F(secret_commands, set_replace_and_delete) {
    auto key = account("api_token");
    ASSERT_TRUE(set(key, "first").ok());
    EXPECT_EQ(*get(key), json("first"));
    // A second set replaces the first, and a multi-byte UTF-8 value round-trips intact.
    ASSERT_TRUE(set(key, "second \xc3\xa9").ok());
    EXPECT_EQ(*get(key), json("second \xc3\xa9"));
    ASSERT_TRUE(remove(key).ok());
    EXPECT_EQ(*get(key), json(nullptr));
}

TEST_F(secret_commands, an_empty_secret_is_refused_and_the_earlier_one_kept) {
    auto key = account("api_token");
    ASSERT_TRUE(set(key, "kept").ok());
    // An empty value is rejected, and the value stored before it stays in place.
    auto refused = set(key, "");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Invalid secret: a secret cannot be empty");
    EXPECT_EQ(*get(key), json("kept"));
}

TEST_F(secret_commands, keys_differing_only_in_case_are_separate_entries) {
    auto lower = account("api_token");
    // The two names differ only in case. Deleting the upper-case one leaves the lower-case one in
    // place.
    auto upper = account("API_TOKEN");
    ASSERT_TRUE(set(lower, "lower").ok());
    ASSERT_TRUE(set(upper, "upper").ok());
    EXPECT_EQ(*get(lower), json("lower"));
    EXPECT_EQ(*get(upper), json("upper"));
    ASSERT_TRUE(remove(upper).ok());
    EXPECT_EQ(*get(lower), json("lower"));
}

TEST_F(secret_commands, a_key_holding_nul_is_refused_so_it_cannot_alias_a_shorter_one) {
    auto key = account("api_token");
    ASSERT_TRUE(set(key, "real").ok());
    // If the key were cut at its NUL, it would name the same entry as key. It is refused outright,
    // and the stored value is untouched.
    auto refused = set(key + std::string(1, '\0') + "x", "other");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Invalid key: a key cannot contain a NUL character");
    EXPECT_EQ(*get(key), json("real"));
}

TEST_F(secret_commands, a_secret_set_by_another_process_is_found) {
    auto key = account("api_token");
    set_in_child(key, "from the child", false);
    EXPECT_EQ(*get(key), json("from the child"));
}

TEST_F(secret_commands, a_secret_set_in_another_session_is_found_through_the_persistent_keyring) {
    // -1 asks for the calling user's persistent keyring. The test skips only when the kernel
    // reports EOPNOTSUPP; any other failure still lets it run.
    if (keyctl_get_persistent(-1, KEY_SPEC_SESSION_KEYRING) < 0 && errno == EOPNOTSUPP)
        GTEST_SKIP() << "this kernel has no persistent keyring";
    auto key = account("api_token");
    // The child writes from a session keyring of its own, so the parent can find the secret only
    // through a keyring that both sessions reach.
    set_in_child(key, "from another session", true);
    EXPECT_EQ(*get(key), json("from another session"));
    ASSERT_TRUE(remove(key).ok());
    EXPECT_EQ(*get(key), json(nullptr));
}

}  // namespace
}  // namespace ledrona
