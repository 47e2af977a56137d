// Writes the compiled-in asset table:
//   ledrona-asset-gen --output FILE --function NAME
//                     [--dir DIR]... [--file PATH=FILE]... [--inject SCRIPT]...
// --dir adds every file under DIR, --file adds FILE as the request path PATH,
// --inject adds a script the host injects into every document. The hashes
// cover the inline scripts of "/index.html" and the injected scripts.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "asset_pack.hpp"

namespace {

// Filled from the command line; dirs, files and injected keep the order their flags were given and
// may repeat.
struct options {
    std::string output;
    std::string function;
    std::vector<std::string> dirs;
    std::vector<std::string> files;
    std::vector<std::string> injected;
};

ledrona::result<options> parse(int argc, char** argv) {
    options o;
    // Flags are read in flag-value pairs. A trailing flag with no value ends the loop unread and
    // is caught by the argc parity check below.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--output")
            o.output = value;
        else if (flag == "--function")
            o.function = value;
        else if (flag == "--dir")
            o.dirs.push_back(value);
        else if (flag == "--file")
            o.files.push_back(value);
        else if (flag == "--inject")
            o.injected.push_back(value);
        else
            return ledrona::fail("unknown option " + flag);
    }
    // argc counts the program name, so a complete command has odd argc: "gen --output a --function
    // f" gives 5. Output and function are both required.
    if (argc % 2 == 0 || o.output.empty() || o.function.empty())
        return ledrona::fail("usage: ledrona-asset-gen --output FILE --function NAME [--dir DIR]... "
                             "[--file PATH=FILE]... [--inject SCRIPT]...");
    return o;
}

// Files from --dir come first, then --file mappings. Hashes come from the inline scripts of every
// entry whose path is "/index.html", followed by one hash per injected script, in flag order.
ledrona::result<std::string> generate(const options& o) {
    std::vector<ledrona::source_file> files;
    for (const auto& dir : o.dirs) {
        auto tree = ledrona::read_tree(dir);
        if (!tree) return ledrona::fail(tree.error());
        files.insert(files.end(), tree->begin(), tree->end());
    }
    for (const auto& mapping : o.files) {
        // The split is at the first '=', so PATH cannot contain '=' but FILE can: "/a=b=c" maps
        // path "/a" to file "b=c".
        const auto equals = mapping.find('=');
        if (equals == std::string::npos) return ledrona::fail("--file expects PATH=FILE, not " + mapping);
        auto bytes = ledrona::read_file(mapping.substr(equals + 1));
        if (!bytes) return ledrona::fail(bytes.error());
        files.push_back({mapping.substr(0, equals), std::move(*bytes)});
    }

    std::vector<std::string> hashes;
    for (const auto& file : files)
        if (file.path == "/index.html")
            for (const auto& script : ledrona::inline_scripts(file.bytes)) hashes.push_back(ledrona::csp_hash_source(script));
    std::vector<std::string> injected;
    for (const auto& path : o.injected) {
        auto script = ledrona::read_file(path);
        if (!script) return ledrona::fail(script.error());
        hashes.push_back(ledrona::csp_hash_source(*script));
        injected.push_back(std::move(*script));
    }
    // The generated source is returned as text and is written only if every input was read.
    return ledrona::table_source(o.function, std::move(files), hashes, injected);
}

// Returns false if the file cannot be opened or the write fails; an existing file is truncated.
bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out << text);
}

}  // namespace

// Exits with 2 for usage errors, 1 for read or write failures and 0 on success. The output file is
// opened only after generation succeeds, so a failed read leaves an existing output untouched.
int main(int argc, char** argv) {
    auto o = parse(argc, argv);
    if (!o) {
        std::fprintf(stderr, "ledrona-asset-gen: %s\n", o.error().c_str());
        return 2;
    }
    auto source = generate(*o);
    if (!source) {
        std::fprintf(stderr, "ledrona-asset-gen: %s\n", source.error().c_str());
        return 1;
    }
    if (!write_file(o->output, *source)) {
        std::fprintf(stderr, "ledrona-asset-gen: cannot write %s\n", o->output.c_str());
        return 1;
    }
    return 0;
}
