#pragma once

// Shared by the command and service tests: calling through a registry the way
// the bridge does, and scratch files.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <glib.h>
#include <sys/stat.h>

#include "registry.hpp"

namespace ledrona::testing {

namespace fs = std::filesystem;

// Runs the default main loop until `done` holds; false when it still does not
// after 30 s, so that a lost reply fails a test instead of hanging it.
template <class Done>
bool run_until(Done&& done) {
    bool gave_up = false;
    guint guard = g_timeout_add_seconds(
        30,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &gave_up);
    while (!done() && !gave_up) g_main_context_iteration(nullptr, TRUE);
    if (!gave_up) g_source_remove(guard);
    return done();
}

// The answer to a call, once it has come.
using answer = std::shared_ptr<std::optional<result<json>>>;

// Dispatches like the bridge, without waiting for the answer.
inline answer start(const registry& r, std::string_view name, const json& args = json::object()) {
    auto a = std::make_shared<std::optional<result<json>>>();
    r.dispatch(name, args, [a](result<json> reply) { a->emplace(std::move(reply)); });
    return a;
}

inline result<json> wait_for(const answer& a) {
    if (!run_until([&] { return a->has_value(); })) return fail("no reply within 30 s");
    return std::move(**a);
}

// Dispatches like the bridge and runs the main loop until the answer comes,
// so asynchronous services are called exactly as the page calls them.
inline result<json> call(const registry& r, std::string_view name, const json& args = json::object()) {
    return wait_for(start(r, name, args));
}

// A fresh directory under /tmp, removed with everything in it.
class scratch_dir {
public:
    scratch_dir() {
        std::string pattern = (fs::temp_directory_path() / "ledrona-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~scratch_dir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(std::string_view name) const { return path_ / name; }

private:
    fs::path path_;
};

inline void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A small shell script standing in for a program.
inline fs::path write_script(const fs::path& path, std::string_view body) {
    write_file(path, "#!/bin/sh\n" + std::string(body) + "\n");
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    return path;
}

}  // namespace ledrona::testing
