#include <gtest/gtest.h>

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

TEST(bridge, refuses_malformed_messages) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "malformed bridge message: expected an object {name, args}"},
        {"not json", "malformed bridge message: expected an object {name, args}"},
        {R"(["window_state", {}])", "malformed bridge message: expected an object {name, args}"},
        {R"({"args":{}})", "malformed bridge message: `name` must be a string"},
        {R"({"name":7,"args":{}})", "malformed bridge message: `name` must be a string"},
    };
    for (const auto& [message, error] : cases) {
        auto call = parse_call(message);
        ASSERT_FALSE(call) << message;
        EXPECT_EQ(call.error(), error) << message;
    }
}

}  // namespace
}  // namespace ledrona
