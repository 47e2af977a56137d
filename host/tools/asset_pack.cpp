#include "asset_pack.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include <brotli/encode.h>
#include <glib.h>

#include "glib_ptr.hpp"

namespace ledrona {
namespace fs = std::filesystem;
namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Position of `needle` (lower case) in `text` from `from`, ignoring case.
std::size_t find_ignoring_case(std::string_view text, std::string_view needle, std::size_t from) {
    auto found = std::search(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())), text.end(),
                             needle.begin(), needle.end(), [](char a, char b) { return lower(a) == b; });
    return found == text.end() ? std::string_view::npos : static_cast<std::size_t>(found - text.begin());
}

struct start_tag {
    std::size_t end = std::string_view::npos;  // just past '>'
    bool has_src = false;
};

// Reads the attributes of a start tag whose name ends at `pos`.
start_tag read_start_tag(std::string_view html, std::size_t pos) {
    start_tag tag;
    while (pos < html.size()) {
        while (pos < html.size() && (is_space(html[pos]) || html[pos] == '/')) ++pos;
        if (pos >= html.size()) break;
        if (html[pos] == '>') {
            tag.end = pos + 1;
            break;
        }
        std::string name;
        while (pos < html.size() && !is_space(html[pos]) && html[pos] != '=' && html[pos] != '>' && html[pos] != '/')
            name += lower(html[pos++]);
        if (name == "src") tag.has_src = true;
        while (pos < html.size() && is_space(html[pos])) ++pos;
        if (pos >= html.size() || html[pos] != '=') continue;
        ++pos;
        while (pos < html.size() && is_space(html[pos])) ++pos;
        if (pos < html.size() && (html[pos] == '"' || html[pos] == '\'')) {
            const std::size_t close = html.find(html[pos], pos + 1);
            pos = close == std::string_view::npos ? html.size() : close + 1;
        } else {
            while (pos < html.size() && !is_space(html[pos]) && html[pos] != '>') ++pos;
        }
    }
    return tag;
}

std::string normalise_line_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

// A C++ string literal holding `bytes`; octal escapes never run into the
// next character, unlike hex ones.
std::string byte_literal(std::string_view bytes) {
    std::string out = "\"";
    std::size_t column = 0;
    for (unsigned char byte : bytes) {
        if (column == 32) {
            out += "\"\n    \"";
            column = 0;
        }
        out += '\\';
        out += static_cast<char>('0' + ((byte >> 6) & 7));
        out += static_cast<char>('0' + ((byte >> 3) & 7));
        out += static_cast<char>('0' + (byte & 7));
        ++column;
    }
    return out + "\"";
}

std::string list_source(std::string_view name, std::span<const std::string> items) {
    std::string out = "constexpr std::string_view " + std::string(name) + "[] = {\n";
    for (const std::string& item : items)
        out += "    {" + byte_literal(item) + ", " + std::to_string(item.size()) + "},\n";
    // An empty array is not allowed; a span over an empty literal array would be.
    if (items.empty()) out += "    {},\n";
    return out + "};\n";
}

}  // namespace

result<std::string> read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot read " + file.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

result<std::vector<source_file>> read_tree(const fs::path& root) {
    std::error_code ec;
    std::vector<source_file> files;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        auto bytes = read_file(it->path());
        if (!bytes) return fail(bytes.error());
        std::string path = "/";
        path += it->path().lexically_relative(root).generic_string();
        files.push_back({std::move(path), std::move(*bytes)});
    }
    if (ec) return fail("cannot list " + root.string() + ": " + ec.message());
    return files;
}

result<std::string> brotli_compress(std::string_view bytes) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        return fail("Brotli compression failed");
    out.resize(size);
    return out;
}

std::string csp_hash_source(std::string_view script) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(script.data()), static_cast<gssize>(script.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    g_chars encoded(g_base64_encode(digest, length));
    return "'sha256-" + std::string(encoded.get()) + "'";
}

std::vector<std::string> inline_scripts(std::string_view html) {
    std::vector<std::string> scripts;
    std::size_t pos = 0;
    while ((pos = find_ignoring_case(html, "<script", pos)) != std::string_view::npos) {
        pos += 7;
        if (pos < html.size() && !is_space(html[pos]) && html[pos] != '>' && html[pos] != '/') continue;
        const start_tag tag = read_start_tag(html, pos);
        if (tag.end == std::string_view::npos) break;
        const std::size_t close = find_ignoring_case(html, "</script", tag.end);
        if (close == std::string_view::npos) break;
        if (!tag.has_src) scripts.push_back(normalise_line_breaks(html.substr(tag.end, close - tag.end)));
        pos = close;
    }
    return scripts;
}

result<std::string> table_source(std::string_view function, std::vector<source_file> files,
                                 std::span<const std::string> script_hashes,
                                 std::span<const std::string> injected_scripts) {
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    auto duplicate = std::adjacent_find(files.begin(), files.end(),
                                        [](const auto& a, const auto& b) { return a.path == b.path; });
    if (duplicate != files.end()) return fail("two assets have the path " + duplicate->path);

    std::string data;
    std::string entries;
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto packed = brotli_compress(files[i].bytes);
        if (!packed) return fail(packed.error());
        const std::string name = "data_" + std::to_string(i);
        data += "constexpr char " + name + "[] =\n    " + byte_literal(*packed) + ";\n";
        entries += "    {" + byte_literal(files[i].path) + ", {" + name + ", " + std::to_string(packed->size()) +
                   "}, " + std::to_string(files[i].bytes.size()) + "},\n";
    }
    std::string out = "// Generated by ledrona-asset-gen; do not edit.\n#include \"assets.hpp\"\n\n"
                      "namespace ledrona {\nnamespace {\n\n";
    out += data;
    out += "\nconstexpr asset assets[] = {\n" + entries + (files.empty() ? "    {},\n" : "") + "};\n\n";
    out += list_source("script_hashes", script_hashes);
    out += list_source("injected_scripts", injected_scripts);
    out += "\n}  // namespace\n\nconst asset_table& " + std::string(function) + "() {\n";
    const auto span_of = [](std::string_view name, std::size_t count) {
        return "std::span(" + std::string(name) + ", " + std::to_string(count) + ")";
    };
    out += "    static const asset_table table{" + span_of("assets", files.size()) + ", " +
           span_of("script_hashes", script_hashes.size()) + ", " +
           span_of("injected_scripts", injected_scripts.size()) + "};\n";
    out += "    return table;\n}\n\n}  // namespace ledrona\n";
    return out;
}

}  // namespace ledrona
