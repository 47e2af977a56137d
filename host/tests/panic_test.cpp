/*
 * Drives the panic hook end to end by spawning the panic_child program with a named fault and a
 * private TMPDIR, then checking the crash record it leaves in TMPDIR/ledrona-kiosk/panic.log and
 * repeats on stderr. parse_record accepts exactly one record in the hook's text form, so any stray
 * or missing byte fails a test. The cases cover failed checks, uncaught exceptions, fatal signals
 * including an abort inside the allocator and a stack overflow on a second thread, appending
 * across runs, an unusable temp directory, and symbolic links, FIFOs, foreign files and loose
 * directories put where the log should be.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include "paths.hpp"

namespace ledrona {
namespace {
namespace fs = std::filesystem;

// What one run left behind: its captured output, its raw wait status for the WIFSIGNALED and
// WTERMSIG macros, and the wall-clock seconds taken just before and after, which bound the
// record's epoch.
struct child_run {
    std::string out;
    std::string err;
    int wait_status = 0;
    std::int64_t started = 0;
    std::int64_t ended = 0;
};

// Runs panic_child with TMPDIR set, without leaving core files behind.
child_run run_child(const std::string& fault, const fs::path& tmpdir) {
    std::string program = PANIC_CHILD;
    // The argument vector must end with a null pointer; g_spawn_sync takes non-const strings,
    // hence the cast.
    std::vector<char*> argv{program.data(), const_cast<char*>(fault.c_str()), nullptr};
    // A copy of the current environment with only TMPDIR replaced; it is freed with g_strfreev
    // once the child has ended.
    gchar** env = g_environ_setenv(g_get_environ(), "TMPDIR", tmpdir.c_str(), TRUE);
    gchar* out = nullptr;
    gchar* err = nullptr;
    child_run run;
    run.started = std::time(nullptr);
    const bool spawned = g_spawn_sync(
        nullptr, argv.data(), env, G_SPAWN_DEFAULT,
        [](gpointer) {
            // Runs in the child between fork and exec: a core size limit of zero keeps the
            // crashing children from writing core files.
            const rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);
            // A child that hangs ends with SIGALRM instead of holding the test.
            alarm(20);
        },
        nullptr, &out, &err, &run.wait_status, nullptr);
    // Whole seconds, so a record written during the run has an epoch from started to ended
    // inclusive.
    run.ended = std::time(nullptr);
    g_strfreev(env);
    EXPECT_TRUE(spawned);
    // Null output pointers become empty strings before the GLib buffers are freed.
    run.out = out ? out : "";
    run.err = err ? err : "";
    g_free(out);
    g_free(err);
    return run;
}

// The four fields of one parsed record; epoch is the number of seconds shown in the header.
struct record {
    std::int64_t epoch;
    std::string location;
    std::string payload;
    std::string backtrace;
};

// Reads exactly one crash record, byte for byte.
std::optional<record> parse_record(const std::string& text) {
    // A record is a blank line, the header, one location line, one payload line, "backtrace:" and
    // at least one non-empty frame line, ending in exactly one newline; regex_match must cover the
    // whole text, so two records together do not match. For example "\n=== Ledrona kiosk panic @
    // epoch=1 ===\nlocation: a.cpp:1:2\npayload: first\nbacktrace:\nframe\n" gives epoch 1,
    // location a.cpp:1:2, payload first and backtrace frame.
    static const std::regex form(
        "^\n=== Ledrona kiosk panic @ epoch=([0-9]+) ===\nlocation: ([^\n]*)\npayload: ([^\n]*)\nbacktrace:\n"
        "([^\n]+(?:\n[^\n]+)*)\n$");
    std::smatch m;
    if (!std::regex_match(text, m, form)) return std::nullopt;
    return record{std::stoll(m[1]), m[2], m[3], m[4]};
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// lstat reports a link itself rather than its target, and only the permission bits are kept; the
// result of lstat is not checked, so a missing path reads as mode 0 from the zeroed stat.
int mode_of(const fs::path& p) {
    struct stat st {};
    lstat(p.c_str(), &st);
    return st.st_mode & 0777;
}

class panic_hook : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable buffer; root_
        // later serves as each child's TMPDIR.
        std::string pattern = (temp_dir() / "ledrona-panic-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(root_); }
    // Where the hook writes when TMPDIR is root_.
    fs::path log() const { return root_ / "ledrona-kiosk" / "panic.log"; }
    fs::path root_;
};

TEST_F(panic_hook, records_a_failed_check_at_its_file_line_and_column) {
    const child_run run = run_child("check", root_);
    // A failed check aborts the process.
    ASSERT_TRUE(WIFSIGNALED(run.wait_status));
    EXPECT_EQ(WTERMSIG(run.wait_status), SIGABRT);

    // Before failing its check, panic_child prints the file, line and column of that check on
    // three lines.
    std::istringstream position(run.out);
    std::string file, line, column;
    std::getline(position, file);
    std::getline(position, line);
    std::getline(position, column);

    const std::string logged = read_text(log());
    const auto r = parse_record(logged);
    ASSERT_TRUE(r) << logged;
    EXPECT_EQ(r->location, file + ":" + line + ":" + column);
    EXPECT_EQ(r->payload, "stock count below zero");
    // The epoch must fall within the seconds taken around the spawn.
    EXPECT_GE(r->epoch, run.started);
    EXPECT_LE(r->epoch, run.ended);
    EXPECT_NE(r->backtrace.find("panic_child"), std::string::npos) << r->backtrace;
    // stderr carries the same record followed by one more newline.
    EXPECT_EQ(run.err, logged + "\n");
    // The hook creates the directory user-only and the log readable and writable by its owner
    // only.
    EXPECT_EQ(mode_of(log().parent_path()), 0700);
    EXPECT_EQ(mode_of(log()), 0600);
}

TEST_F(panic_hook, records_uncaught_exceptions_and_fatal_signals_then_runs_the_previous_handler) {
    struct fault_case {
        std::string fault;
        std::string payload;
        int signal;
        std::string previous_report;  // what the previous handler prints after the record
    };
    // An uncaught exception ends in SIGABRT and the runtime's terminate message follows the
    // record; a thrown int is recorded with a fixed placeholder payload. Signal cases end with the
    // original signal, and their empty previous_report only requires that the record come first.
    const std::vector<fault_case> cases = {
        {"exception", "database vanished", SIGABRT,
         "terminate called after throwing an instance of 'std::runtime_error'"},
        {"non_string", "<non-string panic payload>", SIGABRT, "terminate called after throwing an instance of 'int'"},
        {"segfault", "fatal signal SIGSEGV", SIGSEGV, ""},
        {"thread_stack_overflow", "fatal signal SIGSEGV", SIGSEGV, ""},
    };
    for (const auto& c : cases) {
        // Removing the directory makes each case's log hold exactly one record.
        fs::remove_all(log().parent_path());
        const child_run run = run_child(c.fault, root_);
        ASSERT_TRUE(WIFSIGNALED(run.wait_status)) << c.fault;
        EXPECT_EQ(WTERMSIG(run.wait_status), c.signal) << c.fault;

        const std::string logged = read_text(log());
        const auto r = parse_record(logged);
        ASSERT_TRUE(r) << c.fault << ": " << logged;
        // Faults with no source position are located as <unknown>:0:0.
        EXPECT_EQ(r->location, "<unknown>:0:0");
        EXPECT_EQ(r->payload, c.payload);
        ASSERT_TRUE(run.err.starts_with(logged + "\n")) << run.err;
        // Whatever the previous handler writes must follow the record and its newline.
        EXPECT_EQ(run.err.substr(logged.size() + 1).starts_with(c.previous_report), true) << run.err;
    }
}

TEST_F(panic_hook, records_a_fault_inside_the_allocator_without_waiting_on_it) {
    const child_run run = run_child("heap_corruption", root_);
    ASSERT_TRUE(WIFSIGNALED(run.wait_status));
    // An end other than SIGABRT, such as the SIGALRM set in run_child, means the hook waited on
    // the allocator instead of writing its record.
    ASSERT_EQ(WTERMSIG(run.wait_status), SIGABRT) << "the hook hung: " << run.err;

    const std::string logged = read_text(log());
    const auto r = parse_record(logged);
    ASSERT_TRUE(r) << logged;
    // The allocator's abort is reported as a fatal signal, with the child's frames in the
    // backtrace.
    EXPECT_EQ(r->payload, "fatal signal SIGABRT");
    EXPECT_NE(r->backtrace.find("panic_child"), std::string::npos) << r->backtrace;
    // glibc names the damage first; the record follows.
    EXPECT_EQ(run.err, "malloc(): corrupted top size\n" + logged + "\n");
}

TEST_F(panic_hook, appends_a_record_per_fault_and_keeps_the_earlier_ones) {
    // A second failed check appends its record after the first, which stays byte for byte.
    run_child("check", root_);
    const std::string first = read_text(log());
    ASSERT_TRUE(parse_record(first));

    run_child("check", root_);
    const std::string second_run = read_text(log());
    ASSERT_TRUE(second_run.starts_with(first));
    EXPECT_TRUE(parse_record(second_run.substr(first.size())));

    // two_records writes two records directly and exits normally; they follow the earlier ones in
    // order, with the epochs and texts given to crash_record.
    const child_run twice = run_child("two_records", root_);
    ASSERT_TRUE(WIFEXITED(twice.wait_status));
    EXPECT_EQ(read_text(log()), second_run +
                                    "\n=== Ledrona kiosk panic @ epoch=1 ===\nlocation: a.cpp:1:2\npayload: first\n"
                                    "backtrace:\nframe\n"
                                    "\n=== Ledrona kiosk panic @ epoch=2 ===\nlocation: b.cpp:3:4\npayload: second\n"
                                    "backtrace:\nframe\n");
}

TEST_F(panic_hook, still_reports_on_stderr_when_the_temp_dir_is_unusable) {
    const fs::path not_a_dir = root_ / "file";
    std::ofstream(not_a_dir) << "x";
    // A regular file and /proc both fail as a temp directory; the record must still reach stderr,
    // and no ledrona-kiosk entry may appear under either.
    for (const fs::path& tmpdir : {not_a_dir, fs::path("/proc")}) {
        const child_run run = run_child("check", tmpdir);
        ASSERT_TRUE(WIFSIGNALED(run.wait_status)) << tmpdir;
        ASSERT_TRUE(run.err.ends_with("\n")) << run.err;
        // Dropping the trailing newline leaves a single record for parse_record.
        const auto r = parse_record(run.err.substr(0, run.err.size() - 1));
        ASSERT_TRUE(r) << tmpdir << ": " << run.err;
        EXPECT_EQ(r->payload, "stock count below zero");
        EXPECT_FALSE(fs::exists(tmpdir / "ledrona-kiosk"));
    }
}

TEST_F(panic_hook, writes_through_no_symbolic_link_planted_in_its_place) {
    const fs::path planted = root_ / "planted";
    struct plant_case {
        std::string what;
        void (*plant)(const fs::path& root, const fs::path& planted);
        fs::path target;  // must stay as it was
    };
    // In the first case ledrona-kiosk itself is a link to another directory; in the second a real
    // 0700 directory holds panic.log as a link to a file, so only the link is out of place. Each
    // target must keep its content while the record still reaches stderr.
    const std::vector<plant_case> cases = {
        {"directory link",
         [](const fs::path& root, const fs::path& p) {
             fs::create_directory(p);
             fs::create_directory_symlink(p, root / "ledrona-kiosk");
         },
         planted / "panic.log"},
        {"log file link",
         [](const fs::path& root, const fs::path& p) {
             std::ofstream(p) << "kept";
             fs::create_directory(root / "ledrona-kiosk");
             // owner_all is 0700, so the directory's mode gives the hook no reason to refuse it;
             // only the link does.
             fs::permissions(root / "ledrona-kiosk", fs::perms::owner_all);
             fs::create_symlink(p, root / "ledrona-kiosk" / "panic.log");
         },
         planted},
    };
    for (const auto& c : cases) {
        fs::remove_all(root_ / "ledrona-kiosk");
        fs::remove_all(planted);
        c.plant(root_, planted);
        // The target's content before the run, or empty if it does not exist.
        const std::string before = fs::exists(c.target) ? read_text(c.target) : "";

        const child_run run = run_child("check", root_);
        ASSERT_TRUE(WIFSIGNALED(run.wait_status)) << c.what;
        EXPECT_TRUE(parse_record(run.err.substr(0, run.err.size() - 1))) << c.what << ": " << run.err;
        EXPECT_EQ(fs::exists(c.target) ? read_text(c.target) : "", before) << c.what;
    }
}

TEST_F(panic_hook, writes_into_no_fifo_foreign_file_or_loose_directory_planted_in_its_place) {
    const fs::path dir = root_ / "ledrona-kiosk";
    struct plant_case {
        std::string what;
        mode_t dir_mode;
        void (*plant)(const fs::path& log);
    };
    const std::vector<plant_case> cases = {
        // Opening a FIFO no one reads would hang the hook.
        {"fifo", 0700, [](const fs::path& log) { mkfifo(log.c_str(), 0600); }},
        {"loose directory", 0777, [](const fs::path& log) { std::ofstream(log) << "kept"; }},
        {"another user's file", 0700,
         [](const fs::path& log) {
             std::ofstream(log) << "kept";
             chmod(log.c_str(), 0666);
             // Giving the file away needs root; otherwise it stays the test user's, the appended
             // note shows why, and its content is not compared below.
             if (chown(log.c_str(), 65534, 65534) != 0) std::ofstream(log) << " (not given away: not root)";
         }},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir);
        fs::create_directory(dir);
        // Only the loose case opens the directory to all with 0777; at 0700 the planted log is the
        // only thing out of place.
        chmod(dir.c_str(), c.dir_mode);
        c.plant(log());
        const bool fifo = fs::is_fifo(log());
        // A FIFO is not read back: opening it with no writer would block the test.
        const std::string before = fifo ? "" : read_text(log());

        const child_run run = run_child("check", root_);
        ASSERT_TRUE(WIFSIGNALED(run.wait_status)) << c.what;
        // Any other signal, SIGALRM in particular, means the hook waited on the planted entry.
        ASSERT_EQ(WTERMSIG(run.wait_status), SIGABRT) << c.what << ": the hook hung";
        EXPECT_TRUE(parse_record(run.err.substr(0, run.err.size() - 1))) << c.what << ": " << run.err;
        if (fifo) {
            EXPECT_TRUE(fs::is_fifo(log())) << c.what;
        } else if (c.what != "another user's file" || geteuid() == 0) {
            EXPECT_EQ(read_text(log()), before) << c.what;
        }
    }
}

}  // namespace
}  // namespace ledrona
