/*
 * Checks the generated fixture table against the fixture files, which are read at run time from
 * FIXTURES_DIR. It covers path lookup and its fallbacks, byte-exact decompression, content types,
 * the content security policy built from the script hashes, and the injected scripts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "assets.hpp"

namespace ledrona {

// Generated at build time from fixtures/site and fixtures/injected.js by the
// asset generator.
const asset_table& fixture_assets();

namespace {
namespace fs = std::filesystem;

const fs::path fixtures = FIXTURES_DIR;

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lookup tries the exact path, then the path plus .html, then its index.html with or without a
// trailing slash. Anything else gets /index.html, so routes such as /cockpit/42, and even a stale
// hashed asset, still get the page.
TEST(asset_lookup, falls_back_to_html_then_index_then_the_host_page) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/index.html", "/index.html"},
        {"/assets/index-3f2a.js", "/assets/index-3f2a.js"},
        {"/about", "/about.html"},
        {"/docs", "/docs/index.html"},
        {"/docs/", "/docs/index.html"},
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/setup", "/index.html"},
        {"/cockpit/42", "/index.html"},
        {"/assets/gone-0000.js", "/index.html"},
    };
    for (const auto& [request, served] : cases) {
        const asset* found = find_asset(fixture_assets(), request);
        ASSERT_NE(found, nullptr) << request;
        EXPECT_EQ(found->path, served) << request;
    }
}

TEST(asset_lookup, serves_the_bytes_of_every_file_unchanged) {
    // Each regular file under site must be found under its own path, written with forward slashes,
    // and must decompress to exactly its bytes on disk.
    for (const auto& entry : fs::recursive_directory_iterator(fixtures / "site")) {
        if (!entry.is_regular_file()) continue;
        const std::string path = "/" + entry.path().lexically_relative(fixtures / "site").generic_string();
        const asset* found = find_asset(fixture_assets(), path);
        ASSERT_NE(found, nullptr) << path;
        EXPECT_EQ(found->path, path);
        auto bytes = decompress(*found);
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_EQ(*bytes, read_text(entry.path())) << path;
    }
    // A route with no file of its own serves the bytes of the site's index.html.
    auto setup = decompress(*find_asset(fixture_assets(), "/setup"));
    ASSERT_TRUE(setup);
    EXPECT_EQ(*setup, read_text(fixtures / "site" / "index.html"));
}

TEST(asset_lookup, refuses_a_corrupt_asset) {
    // The declared size of 40 plays no part here: the bytes are not brotli, and the error names
    // the asset by its path.
    const asset corrupt{"/broken.js", "not brotli at all", 40};
    auto bytes = decompress(corrupt);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error(), "the compiled-in asset /broken.js is corrupt");
}

TEST(asset_content_type, follows_the_extension) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/index.html", "text/html"},
        {"/assets/index-3f2a.js", "text/javascript"},
        {"/assets/style-9c1d.css", "text/css"},
        {"/logo.png", "image/png"},
        {"/assets/icon.svg", "image/svg+xml"},
        {"/assets/catalog.json", "application/json"},
        {"/assets/inter.woff2", "font/woff2"},
        {"/assets/blob.bin", "application/octet-stream"},
    };
    // An unknown extension such as .bin falls back to application/octet-stream.
    for (const auto& [path, type] : cases) EXPECT_EQ(content_type(path), type) << path;
}

TEST(content_security_policy, appends_the_script_hashes_to_script_src) {
    // Pins the length of the base policy, so any edit to it must update this number. The hashes go
    // inside script-src after 'unsafe-inline', and with no hashes the base policy comes back
    // unchanged.
    EXPECT_EQ(base_content_security_policy.size(), 166u);
    EXPECT_EQ(content_security_policy(fixture_assets().script_hashes),
              "default-src 'self'; script-src 'self' 'unsafe-inline' "
              "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng=' "
              "'sha256-ueHwmJwWb82qyedUa5rnWBgNPdShNDw/imDEchee5dU='; "
              "style-src 'self' 'unsafe-inline'; img-src 'self' data: asset: https:; font-src 'self' data:; "
              "connect-src 'self'");
    EXPECT_EQ(content_security_policy({}), base_content_security_policy);
}

TEST(compiled_scripts, hold_the_injected_script_as_written) {
    ASSERT_EQ(fixture_assets().injected_scripts.size(), 1u);
    EXPECT_EQ(fixture_assets().injected_scripts[0], read_text(fixtures / "injected.js"));
}

}  // namespace
}  // namespace ledrona
