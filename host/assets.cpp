/*
 * Finds, classifies and unpacks the Brotli-compressed files compiled into the executable.
 * find_asset maps a request path to an asset by binary search over the table's path-sorted
 * entries, trying fallback forms in order. content_type and is_html judge a path by its extension.
 * decompress inflates an entry into a buffer of its recorded size. content_security_policy splices
 * the script hashes into the base policy.
 */
#include "assets.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <brotli/decode.h>

#include "panic.hpp"

namespace ledrona {
namespace {

// lower_bound needs the table sorted by path; it returns the first entry not less than `path`, so
// an exact comparison is still needed to tell a hit from the insertion point.
const asset* lookup(const asset_table& table, std::string_view path) {
    auto found = std::lower_bound(table.assets.begin(), table.assets.end(), path,
                                  [](const asset& entry, std::string_view p) { return entry.path < p; });
    return found != table.assets.end() && found->path == path ? &*found : nullptr;
}

}  // namespace

std::string content_security_policy(std::span<const std::string_view> hashes) {
    std::string policy(base_content_security_policy);
    constexpr std::string_view directive = "script-src";
    // Finds the ';' that closes script-src, so the hashes land just after 'unsafe-inline'. If the
    // directive were missing, or were the last one with no ';' after it, find yields npos and
    // check fails.
    const std::size_t end = policy.find(';', policy.find(directive));
    check(end != std::string::npos, "the base policy has a script-src directive");
    std::string sources;
    for (std::string_view hash : hashes) {
        sources += ' ';
        sources += hash;
    }
    return policy.insert(end, sources);
}

const asset* find_asset(const asset_table& table, std::string_view request_path) {
    const std::string path(request_path);
    std::string directory = path;
    while (!directory.empty() && directory.back() == '/') directory.pop_back();
    // For "/setup" the tries are "/setup", "/setup.html", then "/setup/index.html".
    for (const std::string& candidate : {path, path + ".html", directory + "/index.html"})
        if (const asset* found = lookup(table, candidate)) return found;
    return lookup(table, "/index.html");
}

std::string_view content_type(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> types{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".css", "text/css"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".json", "application/json"},
        {".woff2", "font/woff2"},
    }};
    // The first matching suffix wins; a path with no listed extension falls through to the generic
    // binary type.
    for (const auto& [extension, type] : types)
        if (path.ends_with(extension)) return type;
    return "application/octet-stream";
}

bool is_html(std::string_view path) { return content_type(path) == "text/html"; }

result<std::string> decompress(const asset& entry) {
    // The buffer is sized to the recorded length. `decoded` goes in as the capacity and comes back
    // as the count written, so both output that does not fit and output that falls short are
    // rejected.
    std::string bytes(entry.size, '\0');
    std::size_t decoded = bytes.size();
    const auto status = BrotliDecoderDecompress(entry.brotli.size(), reinterpret_cast<const uint8_t*>(entry.brotli.data()),
                                                &decoded, reinterpret_cast<uint8_t*>(bytes.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size)
        return fail("the compiled-in asset " + std::string(entry.path) + " is corrupt");
    return bytes;
}

}  // namespace ledrona
