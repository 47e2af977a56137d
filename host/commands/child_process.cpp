/*
 * Runs external programs through posix_spawnp, either capturing their standard output and error or
 * discarding them, and reports the raw wait status. run_captured makes two close-on-exec pipes,
 * spawns the child with the write ends as its output and error, closes its own write ends, drains
 * both pipes to end of file and only then waits. run_quiet sends both streams to /dev/null. Both
 * block the calling thread until the child exits. exited_with_zero and describe_wait_status
 * interpret the status either one returns.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "text.hpp"

// Passed to posix_spawnp so children inherit the host's environment unchanged.
extern char** environ;

namespace ledrona {
namespace {

// Closes its descriptor on destruction, so each early return in run_captured closes the pipe ends
// opened so far.
class fd_guard {
public:
    explicit fd_guard(int fd = -1) : fd_(fd) {}
    fd_guard(const fd_guard&) = delete;
    fd_guard& operator=(const fd_guard&) = delete;
    ~fd_guard() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) close(fd_);
        // Setting -1 keeps a second reset, or the destructor after a reset, from closing the
        // descriptor again.
        fd_ = -1;
    }

private:
    int fd_;
};

result<std::array<int, 2>> make_pipe() {
    std::array<int, 2> fds{};
    // Close-on-exec, so only the dup2'd copy reaches the child.
    if (pipe2(fds.data(), O_CLOEXEC) != 0) return fail(os_error_text(errno));
    return fds;
}

// The child gets /dev/null as standard input, and `out`/`err` (or /dev/null
// when -1) as standard output and error.
result<pid_t> spawn(const std::vector<std::string>& argv, int out, int err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // dup2 gives the copy on descriptor 1 no close-on-exec flag, so the child keeps it while the
    // original pipe descriptors close at exec.
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (err >= 0)
        posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // A GUI main loop may block signals; the child starts with none blocked.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // The mask set above takes effect only with this flag.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    // argv must outlive the spawn call, since args points into its strings; args[0] is the program
    // name, which posix_spawnp looks up in PATH.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number rather than setting errno, hence `rc`.
    if (rc != 0) return fail(os_error_text(rc));
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    // A wait interrupted by a signal is retried.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Reads both pipes until each reaches end of file, so neither can fill up
// and stall the child.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    std::array<pollfd, 2> fds{{{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&out, &err};
    int open_count = 2;
    char buffer[8192];
    // A timeout of -1 blocks until a pipe has data or is hung up.
    while (open_count > 0) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // Finished entries are set to -1, which poll ignores; a hangup sets revents, so the
            // read returns 0 and closes the entry.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

}  // namespace

result<captured_run> run_captured(const std::vector<std::string>& argv) {
    auto out_pipe = make_pipe();
    if (!out_pipe) return fail(out_pipe.error());
    fd_guard out_read((*out_pipe)[0]), out_write((*out_pipe)[1]);
    auto err_pipe = make_pipe();
    if (!err_pipe) return fail(err_pipe.error());
    fd_guard err_read((*err_pipe)[0]), err_write((*err_pipe)[1]);

    auto pid = spawn(argv, out_write.get(), err_write.get());
    if (!pid) return fail(pid.error());
    // The parent's write ends must close now; while the parent still holds a writer, the pipes
    // never reach end of file and drain would block forever.
    out_write.reset();
    err_write.reset();

    captured_run run{0, {}, {}};
    // Draining before waiting matters: a child blocked on a full pipe would never exit, so waiting
    // first could hang both processes.
    drain(out_read.get(), err_read.get(), run.out, run.err);
    run.wait_status = wait_for(*pid);
    return run;
}

result<int> run_quiet(const std::vector<std::string>& argv) {
    auto pid = spawn(argv, -1, -1);
    if (!pid) return fail(pid.error());
    return wait_for(*pid);
}

// Death by a signal, or a nonzero exit code, gives false.
bool exited_with_zero(int wait_status) { return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0; }

std::string describe_wait_status(int wait_status) {
    if (WIFSIGNALED(wait_status)) {
        int sig = WTERMSIG(wait_status);
        // sigabbrev_np gives the name without its "SIG" prefix, or null for an unknown number;
        // signal 9 becomes "signal: 9 (SIGKILL)".
        const char* name = sigabbrev_np(sig);
        std::string text = "signal: " + std::to_string(sig);
        if (name) text += std::string(" (SIG") + name + ")";
        if (WCOREDUMP(wait_status)) text += " (core dumped)";
        return text;
    }
    // Any other status is read as a normal exit, e.g. a child that called exit(3) gives "exit
    // status: 3".
    return "exit status: " + std::to_string(WEXITSTATUS(wait_status));
}

}  // namespace ledrona
