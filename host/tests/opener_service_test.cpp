/*
 * Exercises the opener_open command that register_opener_service installs into a registry. SetUp
 * puts a shell launcher in the scratch directory that appends its first argument as a line to the
 * file "opened", so a test learns exactly which URLs reached the launcher, and in what order, by
 * reading that file. The user-action predicate returns the fixture's user_acted_ flag, so a test
 * can withdraw the user action before it calls. The tests cover accepted schemes, refused schemes
 * with their exact error, the user-action gate and the dropping of mail-link queries.
 */
#include <gtest/gtest.h>

#include "commands_test_support.hpp"
#include "opener_service.hpp"

namespace ledrona {
namespace {

using testing::call;
using testing::read_file;
using testing::write_script;

class opener_service : public ::testing::Test {
protected:
    void SetUp() override {
        // Each call's first argument is appended on its own line, so several calls build up in
        // order; printf '%s\n' writes the URL literally, spaces and percent signs included.
        auto launcher =
            write_script(scratch_ / "launcher", "printf '%s\\n' \"$1\" >>\"" + (scratch_ / "opened").string() + "\"");
        // The lambda reads user_acted_ at each call rather than at registration, so a test that
        // changes the flag after SetUp still changes the outcome.
        register_opener_service(services_, {{launcher.string()}}, [this] { return user_acted_; });
    }
    std::string opened() const { return read_file(scratch_ / "opened"); }

    testing::scratch_dir scratch_;
    registry services_;
    // Starts true so that calls pass the user-action gate; only
    // nothing_opens_without_a_user_action clears it.
    bool user_acted_ = true;
};

TEST_F(opener_service, web_mail_and_phone_links_go_to_the_system_opener) {
    // Both http schemes, an unencoded space, an upper-case scheme, mailto and tel; each must reach
    // the launcher unchanged, one line per URL.
    const std::vector<std::string> urls = {"https://app.ledrona.ch/help", "http://example.org/a b",
                                           "HTTPS://EXAMPLE.ORG/", "mailto:depot@example.org", "tel:+41791234567"};
    std::string expected;
    for (const auto& url : urls) {
        auto result = call(services_, "opener_open", {{"url", url}});
        ASSERT_TRUE(result.ok()) << url << ": " << result.error();
        // A successful open returns JSON null.
        EXPECT_EQ(*result, json(nullptr));
        expected += url + "\n";
    }
    EXPECT_EQ(opened(), expected);
}

TEST_F(opener_service, anything_else_is_refused_without_running_a_launcher) {
    // Near misses are included: a scheme that starts with "http", the app's own ledrona: scheme, a
    // bare path, an option-like "-h" and the empty string, each refused with the same message
    // ending in the input.
    const std::vector<std::string> urls = {"file:///etc/passwd",
                                           "javascript:alert(1)",
                                           "ledrona://localhost/index.html",
                                           "ftp://example.org/",
                                           "/tmp/label.html",
                                           "-h",
                                           "",
                                           "httpx://example.org"};
    for (const auto& url : urls) {
        auto result = call(services_, "opener_open", {{"url", url}});
        ASSERT_FALSE(result.ok()) << url;
        EXPECT_EQ(result.error(), "only http:, https:, mailto: and tel: URLs can be opened: " + url);
    }
    // No input reached the launcher, so the log holds nothing.
    EXPECT_EQ(opened(), "");
}

TEST_F(opener_service, nothing_opens_without_a_user_action) {
    user_acted_ = false;
    auto refused = call(services_, "opener_open", {{"url", "https://example.org/"}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              "opener_open needs a user action: it is accepted only during or just after a click, a touch or a key "
              "press");
    // The refusal comes before the launcher, which never ran.
    EXPECT_EQ(opened(), "");
}

TEST_F(opener_service, a_mail_link_loses_its_query) {
    // Only mailto URLs lose everything from '?' on, whatever the case of the scheme; an https URL
    // keeps its query as given.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"mailto:depot@example.org?attach=/home/kiosk/.ssh/id_rsa", "mailto:depot@example.org"},
        {"MAILTO:depot@example.org?subject=x&attachment=file:///etc/passwd", "MAILTO:depot@example.org"},
        {"https://example.org/?attach=x", "https://example.org/?attach=x"},
    };
    std::string expected;
    for (const auto& [url, passed] : cases) {
        ASSERT_TRUE(call(services_, "opener_open", {{"url", url}}).ok()) << url;
        expected += passed + "\n";
    }
    EXPECT_EQ(opened(), expected);
}

}  // namespace
}  // namespace ledrona
