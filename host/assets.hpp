#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "result.hpp"

namespace ledrona {

// One file of the kiosk application, stored Brotli-compressed.
struct asset {
    std::string_view path;  // absolute request path, e.g. "/assets/index-1a2b.js"
    std::string_view brotli;
    std::size_t size;  // decompressed
};

// The files compiled into the executable, written by the asset generator.
struct asset_table {
    std::span<const asset> assets;  // sorted by path
    // CSP hash-sources ('sha256-…') of the host page's inline scripts and of
    // the injected scripts.
    std::span<const std::string_view> script_hashes;
    // Scripts the host injects into every document.
    std::span<const std::string_view> injected_scripts;
};

// The kiosk application's table (generated source).
const asset_table& compiled_assets();

// The policy every HTML document is served with, before the hashes. The page
// reaches the service through the host's HTTP service only, so it connects
// nowhere itself: a fetch of its own could carry the token to any address.
inline constexpr std::string_view base_content_security_policy =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: asset: https:; font-src 'self' data:; connect-src 'self'";

// The base policy with `hashes` appended to script-src.
std::string content_security_policy(std::span<const std::string_view> hashes);

// The asset for a request path: the path itself, then path + ".html", then
// path + "/index.html", else "/index.html" (client-side routes such as
// "/setup" load the application). Null only when the table has no index.
const asset* find_asset(const asset_table& table, std::string_view request_path);

// MIME type by the path's extension.
std::string_view content_type(std::string_view path);

bool is_html(std::string_view path);

result<std::string> decompress(const asset& entry);

}  // namespace ledrona
