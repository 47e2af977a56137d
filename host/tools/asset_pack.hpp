#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

// The asset generator's work, apart from its command line.
namespace ledrona {

struct source_file {
    std::string path;  // request path, e.g. "/assets/index-1a2b.js"
    std::string bytes;
};

// Every regular file under `root`, with request paths relative to it.
result<std::vector<source_file>> read_tree(const std::filesystem::path& root);

result<std::string> read_file(const std::filesystem::path& file);

result<std::string> brotli_compress(std::string_view bytes);

// The CSP hash-source of a script: 'sha256-<base64 digest>'.
std::string csp_hash_source(std::string_view script);

// The text of each <script> element without a src attribute, as the HTML
// parser hands it to the script engine (line breaks normalised to "\n").
std::vector<std::string> inline_scripts(std::string_view html);

// C++ source defining `const asset_table& <function>()` with `files`
// compressed, the hashes and the injected scripts.
result<std::string> table_source(std::string_view function, std::vector<source_file> files,
                                 std::span<const std::string> script_hashes,
                                 std::span<const std::string> injected_scripts);

}  // namespace ledrona
