/*
 * Registers two commands over the candidate paths for provisioning.json, which are asked for
 * afresh on each call. Reading returns the text of the first candidate that exists. Deleting
 * removes every candidate that exists. Reading stops at the first existing file even when reading
 * it then fails, so a later candidate never stands in for it. Both commands yield JSON null when
 * no candidate exists.
 */
#include "provisioning_commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <optional>

#include "paths.hpp"
#include "text.hpp"

namespace ledrona {
namespace fs = std::filesystem;

namespace {

constexpr const char* provisioning_file = "provisioning.json";

// stat follows links. A path that is missing, or whose directory cannot be searched, counts as
// absent.
bool metadata_readable(const fs::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// A payload is a few hundred bytes.
constexpr off_t max_provisioning_size = 1 << 20;

// Whole file as bytes, or why it is not read. Opened without blocking, so
// that a FIFO cannot hold the start; only a regular file of the user (or of
// root, who may prepare the place beside the executable) of a sane size is
// read.
result<std::string> read_bytes(const fs::path& path) {
    // A symbolic link is followed, so the type, owner and size checks below apply to the file it
    // points to, as seen through fstat.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(os_error_text(errno));
    auto refused = [fd](std::string reason) {
        close(fd);
        return fail(std::move(reason));
    };
    struct stat st {};
    if (fstat(fd, &st) != 0) return refused(os_error_text(errno));
    // A directory gives the same error text as reading it would.
    if (S_ISDIR(st.st_mode)) return refused(os_error_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return refused("not a regular file");
    if (st.st_uid != geteuid() && st.st_uid != 0) return refused("it belongs to another user");
    // The size reported here can differ from what is actually read, so the loop below checks
    // again.
    if (st.st_size > max_provisioning_size) return refused("larger than 1 MiB, which no configuration needs");

    std::string bytes;
    // Reads in 16 KiB chunks until end of file, retrying reads that a signal interrupted.
    char buffer[16384];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
            // It may grow after the check.
            if (bytes.size() > static_cast<std::size_t>(max_provisioning_size))
                return refused("larger than 1 MiB, which no configuration needs");
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return refused(os_error_text(errno));
        }
    }
    close(fd);
    return bytes;
}

result<json> provisioning_read(const std::vector<fs::path>& candidates) {
    for (const auto& path : candidates) {
        if (!metadata_readable(path)) continue;
        // Each failure message names the path it concerns.
        auto failed = [&](const std::string& reason) {
            return fail("read " + utf8_lossy(path.native()) + " failed: " + reason);
        };
        auto bytes = read_bytes(path);
        if (!bytes) return failed(bytes.error());
        if (!is_utf8(*bytes)) return failed("stream did not contain valid UTF-8");
        // The bytes are returned as a JSON string, not parsed.
        return json(std::move(*bytes));
    }
    return json(nullptr);
}

// Goes on after a failed deletion so the other candidates are still removed; only the last error
// is reported.
result<json> provisioning_consume(const std::vector<fs::path>& candidates) {
    std::optional<std::string> last_error;
    for (const auto& path : candidates) {
        if (metadata_readable(path) && unlink(path.c_str()) != 0)
            last_error = "delete " + utf8_lossy(path.native()) + " failed: " + os_error_text(errno);
    }
    if (last_error) return fail(*last_error);
    return json(nullptr);
}

}  // namespace

// The order decides which file provisioning_read returns when both exist: the one beside the
// executable comes first.
std::vector<fs::path> provisioning_candidate_paths() {
    std::vector<fs::path> candidates;
    if (auto dir = executable_dir()) candidates.push_back(*dir / provisioning_file);
    if (auto dir = data_dir()) candidates.push_back(*dir / provisioning_file);
    return candidates;
}

void register_provisioning_commands(registry& r) { register_provisioning_commands(r, provisioning_candidate_paths); }

void register_provisioning_commands(registry& r, candidate_paths_fn candidates) {
    r.add_command("provisioning_read", {}, [candidates](const json&) { return provisioning_read(candidates()); });
    r.add_command("provisioning_consume", {}, [candidates](const json&) { return provisioning_consume(candidates()); });
}

}  // namespace ledrona
