/*
 * Checks registry dispatch: argument checks against declared types, unknown command names,
 * handlers that throw, and that the reply callback fires exactly once per dispatch. The call
 * helper counts the replies and keeps the last result, so each test can assert both the count and
 * the outcome.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "registry.hpp"

namespace ledrona {
namespace {

struct answer {
    int replies = 0;
    std::optional<result<json>> last;
};

// The tests read the answer right after dispatch returns, so these commands are expected to reply
// before dispatch returns.
answer call(const registry& r, std::string_view name, const json& args) {
    answer a;
    r.dispatch(name, args, [&a](result<json> res) {
        ++a.replies;
        a.last.emplace(std::move(res));
    });
    return a;
}

registry sample_registry() {
    registry r;
    // Three arguments are declared with their types. The handler echoes copies, so the test sees
    // the value after it has passed the u32 check.
    r.add_command("print_label_silent",
                  {{"labelPngBase64", arg_type::string},
                   {"widthMm", arg_type::number},
                   {"copies", arg_type::u32}},
                  [](const json& a) -> result<json> { return json(a["copies"].get<std::uint32_t>()); });
    // The handler throws, to check that dispatch turns the exception into a single error reply.
    r.add_command("boom", {}, [](const json&) -> result<json> { throw std::runtime_error("kaput"); });
    return r;
}

TEST(registry, runs_a_command_with_valid_args) {
    // copies at 4294967295, the largest u32, passes. 29.5 counts as a number, and an empty string
    // is still a string.
    auto a = call(sample_registry(), "print_label_silent", {{"labelPngBase64", ""}, {"widthMm", 29.5}, {"copies", 4294967295u}});
    ASSERT_EQ(a.replies, 1);
    ASSERT_TRUE(a.last->ok());
    EXPECT_EQ(a.last->value(), json(4294967295u));
}

TEST(registry, refuses_bad_args_naming_argument_command_and_reason) {
    struct bad_case {
        json args;
        std::string error;
    };
    // The cases are a missing key named in the message, a string where a number is declared, and
    // three u32 refusals: -1, 4294967296 (one past the maximum) and 2.5. Last comes an array where
    // an object is expected, reported without an argument name.
    const std::vector<bad_case> cases = {
        {{{"widthMm", 1}, {"copies", 1}},
         "invalid args `labelPngBase64` for command `print_label_silent`: missing required key"},
        {{{"labelPngBase64", ""}, {"widthMm", "29"}, {"copies", 1}},
         "invalid args `widthMm` for command `print_label_silent`: expected a number"},
        {{{"labelPngBase64", ""}, {"widthMm", 1}, {"copies", -1}},
         "invalid args `copies` for command `print_label_silent`: expected an integer from 0 to 4294967295"},
        {{{"labelPngBase64", ""}, {"widthMm", 1}, {"copies", 4294967296ull}},
         "invalid args `copies` for command `print_label_silent`: expected an integer from 0 to 4294967295"},
        {{{"labelPngBase64", ""}, {"widthMm", 1}, {"copies", 2.5}},
         "invalid args `copies` for command `print_label_silent`: expected an integer from 0 to 4294967295"},
        {json::array(), "invalid args for command `print_label_silent`: expected an object"},
    };
    for (const auto& c : cases) {
        auto a = call(sample_registry(), "print_label_silent", c.args);
        // A refused call still gets exactly one reply.
        ASSERT_EQ(a.replies, 1) << c.args.dump();
        ASSERT_FALSE(a.last->ok()) << c.args.dump();
        EXPECT_EQ(a.last->error(), c.error);
    }
}

TEST(registry, refuses_unknown_names_and_answers_a_throwing_handler_once) {
    auto unknown = call(sample_registry(), "rm_rf", json::object());
    ASSERT_EQ(unknown.replies, 1);
    EXPECT_EQ(unknown.last->error(), "unknown command `rm_rf`");

    auto boom = call(sample_registry(), "boom", json::object());
    ASSERT_EQ(boom.replies, 1);
    // The exception's message is wrapped with the command's name.
    EXPECT_EQ(boom.last->error(), "internal error in `boom`: kaput");
}

}  // namespace
}  // namespace ledrona
