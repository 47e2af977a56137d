#include "panic.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <string.h>
#include <unistd.h>

#include "paths.hpp"

namespace ledrona {
namespace {

constexpr std::string_view non_string_payload = "<non-string panic payload>";
// Uncaught exceptions and signals carry no source position; the backtrace
// shows where they happened.
constexpr std::string_view unknown_location = "<unknown>:0:0";

constexpr std::array fatal_signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
std::array<struct sigaction, fatal_signals.size()> previous_actions{};
std::terminate_handler previous_terminate = nullptr;

// Set once this thread has recorded its fault, so that the abort() that
// follows is not recorded a second time by the SIGABRT handler.
thread_local bool fault_recorded = false;

std::int64_t seconds_since_epoch() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec < 0 ? 0 : now.tv_sec;
}

std::string capture_backtrace() {
    std::array<void*, 128> frames{};
    const int count = backtrace(frames.data(), static_cast<int>(frames.size()));
    char** symbols = backtrace_symbols(frames.data(), count);
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += '\n';
        text += symbols ? symbols[i] : "??";
    }
    std::free(symbols);
    return text;
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The crash log's directory and file, worked out once at install: a fault
// may come when nothing can be allocated any more.
struct crash_log_paths {
    std::array<char, 4096> dir{};
    std::array<char, 4096> file{};
    bool ready = false;
};
crash_log_paths log_paths;

void prepare_crash_log_paths() noexcept {
    if (log_paths.ready) return;
    try {
        const std::filesystem::path dir = temp_dir() / "ledrona-kiosk";
        const std::string d = dir.string(), f = (dir / "panic.log").string();
        if (f.size() >= log_paths.file.size()) return;
        d.copy(log_paths.dir.data(), d.size());
        f.copy(log_paths.file.data(), f.size());
        log_paths.ready = true;
    } catch (...) {
        // No log file then; standard error still gets the record.
    }
}

// Opens the crash log for appending, or -1. Only system calls, so it can run
// in a signal handler. A predictable path in a shared directory: the
// directory must be the user's own and user-only, the log a regular file of
// the user, never a link; opened without blocking, so a planted FIFO cannot
// hold the process.
int open_crash_log() noexcept {
    if (!log_paths.ready) return -1;
    if (mkdir(log_paths.dir.data(), 0700) != 0 && errno != EEXIST) return -1;
    struct stat st {};
    if (lstat(log_paths.dir.data(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 0777) != 0700)
        return -1;
    const int fd =
        open(log_paths.file.data(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

// Decimal digits of `value` (not negative) at the end of `buffer`.
std::string_view decimal(std::int64_t value, std::array<char, 24>& buffer) {
    std::size_t start = buffer.size();
    do {
        buffer[--start] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && start > 0);
    return std::string_view(buffer.data() + start, buffer.size() - start);
}

// The record of a fatal signal, written with system calls alone: the fault
// may lie in the allocator, whose lock may be held.
void record_signal(int signal) noexcept {
    fault_recorded = true;
    static std::array<void*, 128> frames;
    const int count = backtrace(frames.data(), static_cast<int>(frames.size()));
    static std::array<char, 24> epoch_digits;
    const std::string_view epoch = decimal(seconds_since_epoch(), epoch_digits);
    const char* name = sigabbrev_np(signal);

    auto write_record = [&](int fd) {
        write_all(fd, "\n=== Ledrona kiosk panic @ epoch=");
        write_all(fd, epoch);
        write_all(fd, " ===\nlocation: ");
        write_all(fd, unknown_location);
        write_all(fd, "\npayload: fatal signal SIG");
        write_all(fd, name ? name : "?");
        write_all(fd, "\nbacktrace:\n");
        // One line per frame, each ending with a line feed.
        backtrace_symbols_fd(frames.data(), count, fd);
    };
    if (const int log = open_crash_log(); log >= 0) {
        write_record(log);
        close(log);
    }
    write_record(STDERR_FILENO);
    write_all(STDERR_FILENO, "\n");
}

void record_fault(std::string_view location, std::string_view payload) noexcept {
    fault_recorded = true;
    try {
        write_crash_record(crash_record(seconds_since_epoch(), location, payload, capture_backtrace()));
    } catch (...) {
        // Out of memory while formatting: nothing more can be said.
    }
}

std::string current_exception_text() {
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            return e.what();
        } catch (const std::string& text) {
            return text;
        } catch (const char* text) {
            return text;
        } catch (...) {
        }
    }
    return std::string(non_string_payload);
}

void on_terminate() {
    std::string payload;
    try {
        payload = current_exception_text();
    } catch (...) {
        payload = non_string_payload;
    }
    record_fault(unknown_location, payload);
    if (previous_terminate) previous_terminate();
    std::abort();
}

std::size_t signal_index(int signal) {
    for (std::size_t i = 0; i < fatal_signals.size(); ++i)
        if (fatal_signals[i] == signal) return i;
    return 0;
}

void chain_to_previous(int signal, siginfo_t* info, void* context) {
    const struct sigaction& previous = previous_actions[signal_index(signal)];
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    // Default disposition: the signal is delivered again once this handler
    // returns, and ends the process the usual way (core dump included).
    ::signal(signal, SIG_DFL);
    raise(signal);
}

void on_fatal_signal(int signal, siginfo_t* info, void* context) {
    if (!fault_recorded) record_signal(signal);
    chain_to_previous(signal, info, context);
}

// The memory a thread's handler runs on once its own stack has overflowed;
// disabled again before it is freed at the thread's end.
class signal_stack {
public:
    signal_stack() {
        stack_t alternate{};
        alternate.ss_sp = memory_.get();
        alternate.ss_size = size;
        sigaltstack(&alternate, nullptr);
    }
    ~signal_stack() {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
    signal_stack(const signal_stack&) = delete;
    signal_stack& operator=(const signal_stack&) = delete;

private:
    static constexpr std::size_t size = 64 * 1024;
    std::unique_ptr<char[]> memory_ = std::make_unique<char[]>(size);
};

}  // namespace

std::string crash_record(std::int64_t epoch_seconds, std::string_view location, std::string_view payload,
                         std::string_view backtrace) {
    std::string record = "\n=== Ledrona kiosk panic @ epoch=";
    record += std::to_string(epoch_seconds);
    record += " ===\nlocation: ";
    record += location;
    record += "\npayload: ";
    record += payload;
    record += "\nbacktrace:\n";
    record += backtrace;
    record += '\n';
    return record;
}

void write_crash_record(std::string_view record) noexcept {
    prepare_crash_log_paths();
    if (const int log = open_crash_log(); log >= 0) {
        write_all(log, record);
        close(log);
    }
    write_all(STDERR_FILENO, record);
    write_all(STDERR_FILENO, "\n");
}

void panic(std::string_view message, std::source_location where) {
    std::string location;
    try {
        location = std::string(where.file_name()) + ':' + std::to_string(where.line()) + ':' +
                   std::to_string(where.column());
    } catch (...) {
        location = unknown_location;
    }
    record_fault(location, message);
    std::abort();
}

void install_thread_signal_stack() {
    thread_local signal_stack stack;
}

void install_panic_hook() {
    // backtrace() loads its unwinder on first use; do that now, not in a
    // signal handler.
    capture_backtrace();
    prepare_crash_log_paths();
    install_thread_signal_stack();
    previous_terminate = std::set_terminate(on_terminate);
    struct sigaction action{};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) sigaction(fatal_signals[i], &action, &previous_actions[i]);
}

}  // namespace ledrona
