/*
 * Checks that base64_decode accepts only the canonical padded standard alphabet and refuses
 * everything else with exact messages.
 */
#include <gtest/gtest.h>

#include "base64.hpp"

namespace ledrona {
namespace {

TEST(base64, decodes_canonical_text) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYmFy", "foobar"},
        {"AP8A/w==", std::string("\x00\xff\x00\xff", 4)},
        {"+/+/", "\xfb\xff\xbf"},
    };
    for (const auto& [text, bytes] : cases) {
        auto decoded = base64_decode(text);
        ASSERT_TRUE(decoded.ok()) << text << ": " << decoded.error();
        EXPECT_EQ(*decoded, bytes) << text;
    }
}

// A tail of two or three unpadded symbols is a padding error, and one extra symbol is a length
// error. A misplaced '=' or any byte outside the alphabet is named by its value and its zero-based
// offset, as with the '=' at offset 2 of Zg=. So newlines, spaces, URL-safe symbols and a data:
// prefix all fail, and a last symbol with nonzero unused bits, such as h before ==, is refused.
TEST(base64, refuses_all_but_the_canonical_form) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Zm9", "Invalid padding."},
        {"Zg", "Invalid padding."},
        {"Zm9vY", "Invalid input length."},
        {"Zg=", "Invalid symbol 61, offset 2."},
        {"Zg=a", "Invalid symbol 61, offset 2."},
        {"Z===", "Invalid symbol 61, offset 1."},
        {"Zm9v\n", "Invalid symbol 10, offset 4."},
        {"Zm 9v", "Invalid symbol 32, offset 2."},
        {"Zm9v-_==", "Invalid symbol 45, offset 4."},
        {"data:image/jpeg;base64,AAAA", "Invalid symbol 58, offset 4."},
        {"Zh==", "Invalid last symbol 104, offset 1."},
        {"Zm9=", "Invalid last symbol 57, offset 2."},
    };
    for (const auto& [text, error] : cases) {
        auto decoded = base64_decode(text);
        ASSERT_FALSE(decoded.ok()) << text;
        EXPECT_EQ(decoded.error(), error) << text;
    }
}

}  // namespace
}  // namespace ledrona
