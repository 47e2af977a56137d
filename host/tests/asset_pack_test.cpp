/*
 * Checks the asset-pack helpers: finding a page's inline scripts, turning a script into a CSP hash
 * source, brotli round trips through decompress, and refusing a table that has a duplicate path.
 */
#include <gtest/gtest.h>

#include <random>

#include "asset_pack.hpp"
#include "assets.hpp"

namespace ledrona {
namespace {

TEST(asset_pack, finds_the_inline_scripts_of_a_page) {
    struct page_case {
        std::string html;
        std::vector<std::string> scripts;
    };
    // Tag names match in any case and may have a space before the closing '>'. A quoted '>' inside
    // an attribute does not end the tag, and data-src does not count as src. A script with src
    // yields nothing even when it has a body. CRLF becomes LF, and an empty script still yields
    // one empty string.
    const std::vector<page_case> cases = {
        {"<head><script>alert(1)</script></head>", {"alert(1)"}},
        {"<SCRIPT type=\"text/javascript\">a()</Script >", {"a()"}},
        {"<script type=module src=/assets/x.js></script><script>b()</script>", {"b()"}},
        {"<script data-src=\"x\" data-note='a > b'>c()</script>", {"c()"}},
        {"<script src='/a.js'>ignored()</script>", {}},
        {"<scripts>no</scripts><noscript>no</noscript>", {}},
        {"<script>\r\nline();\r\n</script>", {"\nline();\n"}},
        {"<script></script>", {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(inline_scripts(c.html), c.scripts) << c.html;
}

TEST(asset_pack, hashes_a_script_as_a_csp_hash_source) {
    // The worked example of the content-security-policy standard.
    EXPECT_EQ(csp_hash_source("alert('Hello, world.');"), "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='");
    EXPECT_EQ(csp_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(asset_pack, compressed_bytes_decompress_to_the_original) {
    std::mt19937 random(7);
    std::string noise(100000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    // The inputs are empty text, short text, and 100000 seeded random bytes that brotli cannot
    // shrink; the asset is given the original size alongside the packed bytes.
    for (const std::string& original : {std::string(), std::string("<!doctype html>"), noise}) {
        auto packed = brotli_compress(original);
        ASSERT_TRUE(packed);
        auto unpacked = decompress(asset{"/x", *packed, original.size()});
        ASSERT_TRUE(unpacked) << unpacked.error();
        EXPECT_EQ(*unpacked, original);
    }
}

TEST(asset_pack, refuses_two_files_with_one_path) {
    auto source = table_source("t", {{"/logo.png", "a"}, {"/logo.png", "b"}}, {}, {});
    ASSERT_FALSE(source);
    EXPECT_EQ(source.error(), "two assets have the path /logo.png");
}

}  // namespace
}  // namespace ledrona
