/*
 * Checks how the bridge reads a page message into a call: its name and args, when it counts as a
 * user action, how the user-action state lasts for one dispatch, and the errors for malformed or
 * oversized messages.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "bridge.hpp"

namespace ledrona {
namespace {

TEST(bridge, reads_name_and_args_of_a_call) {
    auto call = parse_call(R"({"name":"print_label_html","args":{"html":"<p>"}})");
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->name, "print_label_html");
    EXPECT_EQ(call->args, json({{"html", "<p>"}}));

    // Missing args reach the registry as null, which refuses them by name.
    auto bare = parse_call(R"({"name":"window_state"})");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->args.is_null());
}

TEST(bridge, a_call_comes_with_a_user_action_only_when_it_says_so_with_true) {
    // Only the JSON literal true marks a user action; false, a string, a number or a missing field
    // all leave it off.
    const std::vector<std::pair<std::string, bool>> cases = {
        {R"({"name":"opener_open","args":{},"userAction":true})", true},
        {R"({"name":"opener_open","args":{},"userAction":false})", false},
        {R"({"name":"opener_open","args":{},"userAction":"yes"})", false},
        {R"({"name":"opener_open","args":{},"userAction":1})", false},
        {R"({"name":"opener_open","args":{}})", false},
    };
    for (const auto& [message, user_action] : cases) {
        auto call = parse_call(message);
        ASSERT_TRUE(call) << call.error();
        EXPECT_EQ(call->user_action, user_action) << message;
    }
}

TEST(bridge, the_user_action_state_holds_for_one_dispatch_only) {
    // dispatch_with sets the state for its callback and afterwards restores the state that came
    // before. A nested dispatch without a user action hides the action only inside itself, and a
    // handler that throws still leaves the state as it was.
    user_action_state actions;
    std::vector<bool> seen;
    actions.dispatch_with(true, [&] {
        seen.push_back(actions.active());
        actions.dispatch_with(false, [&] { seen.push_back(actions.active()); });
        seen.push_back(actions.active());
    });
    seen.push_back(actions.active());
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
    EXPECT_THROW(actions.dispatch_with(true, [] { throw std::runtime_error("handler failed"); }), std::runtime_error);
    EXPECT_FALSE(actions.active()) << "restored when the dispatch throws";
}

TEST(bridge, refuses_malformed_messages) {
    // An empty string, non-JSON text and an array share one error, and a missing or non-string
    // name has its own. The last message holds max_message_bytes of padding plus its JSON wrapper,
    // so it is just over the limit.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "malformed bridge message: expected an object {name, args}"},
        {"not json", "malformed bridge message: expected an object {name, args}"},
        {R"(["window_state", {}])", "malformed bridge message: expected an object {name, args}"},
        {R"({"args":{}})", "malformed bridge message: `name` must be a string"},
        {R"({"name":7,"args":{}})", "malformed bridge message: `name` must be a string"},
        {R"({"name":"sql_select","args":{"query":")" + std::string(max_message_bytes, 'x') + R"("}})",
         "the message is larger than 64 MiB: send less at once"},
    };
    for (const auto& [message, error] : cases) {
        auto call = parse_call(message);
        ASSERT_FALSE(call) << message.substr(0, 80);
        EXPECT_EQ(call.error(), error) << message.substr(0, 80);
    }
}

}  // namespace
}  // namespace ledrona
