/*
 * Resolves the host's directories from the environment: a temp directory, a per-user data
 * directory under the XDG data home or the home directory, and the directory of the running
 * executable. The two ensure functions create a directory and then check it with stat.
 * ensure_data_dir follows links and repairs a wrong mode, while ensure_private_dir uses lstat and
 * refuses a link, a foreign owner or any mode other than 0700. Failures come back as result
 * failures carrying the OS error text, not as exceptions.
 */
#include "paths.hpp"

#include "text.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ledrona {
namespace fs = std::filesystem;

namespace {

// An empty value counts as unset, so callers fall back the same way in both cases.
const char* non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// HOME wins over the password database; nullopt only when neither gives a non-empty path.
std::optional<fs::path> home_dir() {
    if (const char* home = non_empty_env("HOME")) return fs::path(home);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
    return std::nullopt;
}

}  // namespace

fs::path temp_dir() {
    const char* tmp = non_empty_env("TMPDIR");
    return tmp ? fs::path(tmp) : fs::path("/tmp");
}

std::optional<fs::path> data_dir() {
    // Relative values are invalid by the XDG base directory rules.
    if (const char* xdg = non_empty_env("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / app_identifier;
    if (auto home = home_dir()) return *home / ".local" / "share" / app_identifier;
    return std::nullopt;
}

result<fs::path> ensure_data_dir() {
    auto dir = data_dir();
    if (!dir) return fail("no data directory: neither XDG_DATA_HOME nor a home directory is known");
    std::error_code ec;
    // Only the parents go through create_directories; the last component is made by mkdir with
    // 0700 so its mode is set at creation, and EEXIST falls through to the checks below.
    fs::create_directories(dir->parent_path(), ec);
    if (ec) return fail(os_error_text(ec.value()));
    if (mkdir(dir->c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error_text(errno));

    struct stat st {};
    // stat follows a symbolic link, so these checks apply to its target.
    if (stat(dir->c_str(), &st) != 0) return fail(os_error_text(errno));
    if (!S_ISDIR(st.st_mode)) return fail(dir->string() + " is not a directory");
    if (st.st_uid != geteuid()) return fail(dir->string() + " belongs to another user; refusing to use it");
    // An administrator's mkdir leaves it 0755; the web view's storage below,
    // the API token included, would then be readable by every local user.
    if ((st.st_mode & 0777) != 0700 && chmod(dir->c_str(), 0700) != 0) return fail(os_error_text(errno));
    return *dir;
}

std::optional<fs::path> executable_dir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return std::nullopt;
    return exe.parent_path();
}

result<fs::path> ensure_private_dir(const fs::path& dir) {
    if (dir.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(dir.parent_path(), ec);
        if (ec) return fail(os_error_text(ec.value()));
    }
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error_text(errno));

    struct stat st {};
    // lstat does not follow a link, so a link at `dir` is caught here instead of its target being
    // checked.
    if (lstat(dir.c_str(), &st) != 0) return fail(os_error_text(errno));
    if (S_ISLNK(st.st_mode)) return fail(dir.string() + " is a symbolic link; refusing to use it");
    if (!S_ISDIR(st.st_mode)) return fail(dir.string() + " is not a directory");
    if (st.st_uid != geteuid()) return fail(dir.string() + " belongs to another user; refusing to use it");
    // Whoever could enter it may have planted files in it; tightening it now
    // would not remove them.
    if (const mode_t mode = st.st_mode & 0777; mode != 0700) {
        char octal[8];
        // Example: a mode of 0755 prints as "0755"; eight bytes hold the four digits and the
        // terminator.
        std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
        return fail(dir.string() + " has mode " + octal + ", not 0700: remove it so that it is made again user-only");
    }
    return dir;
}

}  // namespace ledrona
