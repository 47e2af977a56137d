/*
 * Tests the host status report, its Prometheus text rendering and the kiosk_status command that
 * writes the metrics file. The kiosk_status_test fixture points XDG_DATA_HOME at a scratch
 * directory for each test and restores it afterwards, so files placed under data() are what the
 * host reports on. Before the suite runs, a second CUPS queue is created and disabled with a
 * reason, so the printer cases can observe a stopped queue. The tests call host_status directly,
 * feed hand-built JSON to prometheus_text, and reach kiosk_status through a registry, checking the
 * returned JSON and the files it writes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

#include "child_process.hpp"
#include "commands_test_support.hpp"
#include "status_commands.hpp"

namespace ledrona {
namespace {

using testing::call;
using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;

// Queues of tools/test-support/cups-test-queue.sh: the shared one, and one
// this suite stops.
constexpr const char* running_queue = "LedronaTest";
// This queue is created and disabled in SetUpTestSuite; running_queue is expected to exist already
// and to report idle.
constexpr const char* stopped_queue = "LedronaStatusStopped";

// Each test gets its own data directory.
class kiosk_status_test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Both steps must succeed before any test runs. The disable reason "Out of labels" is what
        // the stopped case expects back as the printer reason.
        ASSERT_TRUE(exited_with_zero(run_quiet({"sh", LEDRONA_CUPS_QUEUE_SCRIPT, stopped_queue}).value()));
        ASSERT_TRUE(exited_with_zero(run_quiet({"cupsdisable", "-r", "Out of labels", stopped_queue}).value()));
    }
    void SetUp() override {
        // Keeps any existing value so TearDown can put it back; otherwise the override would leak
        // into later tests in the same process.
        if (const char* xdg = std::getenv("XDG_DATA_HOME")) saved_ = xdg;
        setenv("XDG_DATA_HOME", (scratch_ / "share").c_str(), 1);
        // Creates the app data directory up front so tests can drop database and setting files
        // straight into it.
        fs::create_directories(data());
    }
    void TearDown() override {
        if (saved_)
            setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    // Files written here are expected to show up in host_status, so this must be the directory the
    // host derives from XDG_DATA_HOME.
    fs::path data() const { return scratch_ / "share" / "com.varbelon.ledrona-kiosk"; }

    testing::scratch_dir scratch_;
    // Stays empty when XDG_DATA_HOME was unset at SetUp, which makes TearDown unset it again.
    std::optional<std::string> saved_;
};

TEST_F(kiosk_status_test, reports_the_cups_queue_as_cups_does) {
    struct case_ {
        std::string printer;
        std::string state;
        json reason;
    };
    // An empty name means no printer is configured: state "none", null reason. An unknown queue
    // passes lpstat's own error text through, while a name starting with '-' is rejected before
    // lpstat is run.
    const std::vector<case_> cases = {
        {"", "none", nullptr},
        {running_queue, "idle", nullptr},
        {stopped_queue, "stopped", "Out of labels"},
        {"NoSuchQueue", "unknown", "/usr/bin/lpstat: Invalid destination name in list \"NoSuchQueue\"."},
        // Never handed to lpstat as an option.
        {"-a", "unknown", "not a CUPS queue name"},
    };
    for (const auto& c : cases) {
        // Default sources carry no counters; only the printer part of the report is compared, and
        // the printer name is streamed to identify a failing case.
        const json printer = host_status(status_sources{}, c.printer).at("printer");
        EXPECT_EQ(printer, (json{{"name", c.printer}, {"state", c.state}, {"reason", c.reason}})) << c.printer;
    }
}

TEST_F(kiosk_status_test, counts_the_data_directory_the_processes_and_what_the_host_saw) {
    // 4096 + 1000 = 5096: the expected size of offline_queue.db includes its -wal file.
    // local_catalogue.db is never created yet is listed with 0 bytes, so absent databases are
    // reported rather than skipped.
    write_file(data() / "offline_queue.db", std::string(4096, 'q'));
    write_file(data() / "offline_queue.db-wal", std::string(1000, 'w'));
    kiosk_counters counters{.web_process_ends = {{"crash", 2}}, .restarting_episodes = 1,
                            .last_print = print_outcome{false, 1'700'000'000'000, "Print failed"}};
    const json host = host_status(status_sources{.counters = &counters}, "");

    EXPECT_EQ(host.at("databases"), (json::array({{{"name", "offline_queue.db"}, {"bytes", 5096}},
                                                  {{"name", "local_catalogue.db"}, {"bytes", 0}}})));
    EXPECT_GT(host.at("disk").at("freeBytes").get<double>(), 0);
    EXPECT_GE(host.at("disk").at("sizeBytes"), host.at("disk").at("freeBytes"));
    EXPECT_EQ(host.at("memory").at(0).at("process"), "host");
    // 1 << 20 is 1048576 bytes, a loose lower bound for the host process's own memory.
    EXPECT_GT(host.at("memory").at(0).at("bytes").get<double>(), 1 << 20);
    // Only "crash" was counted, yet all three reasons are reported, the others at 0.
    EXPECT_EQ(host.at("webProcessEnds"), (json{{"crash", 2}, {"memory limit", 0}, {"terminated", 0}}));
    EXPECT_EQ(host.at("restartingEpisodes"), 1);
    EXPECT_EQ(host.at("lastPrint"), (json{{"ok", false}, {"at", 1'700'000'000'000}, {"error", "Print failed"}}));
    // The version must be three dot-separated numbers, such as 2.8.2.
    EXPECT_TRUE(std::regex_match(host.at("version").get<std::string>(), std::regex(R"(\d+\.\d+\.\d+)")));
}

// Uses hand-built JSON, so no system state is involved. lastPrint is null, and the test expects no
// last_print series at all rather than a placeholder.
TEST(prometheus_text, names_each_family_once_labels_every_series_and_leaves_out_what_it_does_not_know) {
    const json host = {{"version", "2.8.2"},
                       {"build", "abc RelWithDebInfo"},
                       {"uptimeSeconds", 61},
                       {"disk", {{"freeBytes", 1000}, {"sizeBytes", 4000}}},
                       {"databases", {{{"name", "offline_queue.db"}, {"bytes", 5096}}}},
                       {"memory", {{{"process", "host"}, {"bytes", 2048}}, {{"process", "web"}, {"bytes", 4096}}}},
                       {"webProcessEnds", {{"crash", 2}}},
                       {"restartingEpisodes", 1},
                       {"printer", {{"name", "Labels"}, {"state", "stopped"}, {"reason", "jam"}}},
                       {"lastPrint", nullptr}};
    const json page = {{"queueWaiting", 3}, {"queueConflicts", 1}, {"queueFailed", 0},
                       {"queueOldestWaitingAt", 1'700'000'000'500}, {"serviceReachable", false}};
    // The kiosk label value holds quote characters, to check that label values are escaped.
    const std::string text = prometheus_text(host, page, "counter \"1\"");

    // As text, this is kiosk="counter \"1\"": each inner quote is preceded by a backslash.
    const std::string kiosk = "kiosk=\"counter \\\"1\\\"\"";
    // Each expected line must appear whole and end with a newline. Printer state is one-hot: the
    // stopped series is 1 and idle is 0. queueOldestWaitingAt 1'700'000'000'500 is in milliseconds
    // and appears as 1700000000.5 seconds. serviceReachable false becomes 0.
    for (const std::string& line : std::vector<std::string>{
             "ledrona_kiosk_info{" + kiosk + ",version=\"2.8.2\",build=\"abc RelWithDebInfo\"} 1",
             "ledrona_kiosk_disk_free_bytes{" + kiosk + "} 1000",
             "ledrona_kiosk_memory_pss_bytes{" + kiosk + ",process=\"web\"} 4096",
             "ledrona_kiosk_web_process_ends_total{" + kiosk + ",reason=\"crash\"} 2",
             "ledrona_kiosk_printer_state{" + kiosk + ",printer=\"Labels\",state=\"stopped\"} 1",
             "ledrona_kiosk_printer_state{" + kiosk + ",printer=\"Labels\",state=\"idle\"} 0",
             "ledrona_kiosk_queue_waiting_writes{" + kiosk + "} 3",
             "ledrona_kiosk_queue_needs_person_writes{" + kiosk + ",reason=\"conflict\"} 1",
             "ledrona_kiosk_queue_needs_person_writes{" + kiosk + ",reason=\"failed\"} 0",
             "ledrona_kiosk_queue_oldest_waiting_timestamp_seconds{" + kiosk + "} 1700000000.5",
             "ledrona_kiosk_service_reachable{" + kiosk + "} 0",
             "# TYPE ledrona_kiosk_web_process_ends_total counter",
         })
        EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
    // find and rfind land on the same position only if the HELP line appears once, even though
    // this family has two series (conflict and failed).
    EXPECT_EQ(text.find("# HELP ledrona_kiosk_queue_needs_person_writes"),
              text.rfind("# HELP ledrona_kiosk_queue_needs_person_writes"));
    EXPECT_EQ(text.find("last_print"), std::string::npos);
}

// The textfile setting in data() names a second output directory. The file planted there with
// "old" content checks that an existing metrics file is replaced.
TEST_F(kiosk_status_test, writes_the_metrics_file_whole_into_the_data_and_textfile_directories) {
    const fs::path textfile = scratch_ / "node-exporter";
    fs::create_directories(textfile);
    write_file(data() / std::string(textfile_setting_name), textfile.string() + "\n");
    write_file(textfile / std::string(metrics_file_name), "old");
    kiosk_counters counters;
    // status_sources takes the counters by address, so they are declared in this scope for the
    // whole test.
    kiosk_status status(status_sources{.counters = &counters});
    registry r;
    // The command is reached by name through the registry and takes printerName and page
    // arguments.
    status.register_command(r);

    // Figures the host does not know, or that are not numbers, stay out.
    const json page = {{"queueWaiting", 4}, {"queueDropped", 2}, {"surprise", 9}, {"queueFailed", "many"}};
    auto host = call(r, "kiosk_status", {{"printerName", stopped_queue}, {"page", page}});
    ASSERT_TRUE(host) << host.error();
    EXPECT_EQ(host->at("printer").at("state"), "stopped");

    // The same content is expected in the data directory and in the textfile directory.
    for (const fs::path& dir : {data(), textfile}) {
        const std::string text = read_file(dir / std::string(metrics_file_name));
        EXPECT_NE(text.find("ledrona_kiosk_queue_waiting_writes{kiosk="), std::string::npos) << dir;
        EXPECT_NE(text.find("ledrona_kiosk_queue_dropped_writes_total{"), std::string::npos);
        EXPECT_NE(text.find("state=\"stopped\"} 1\n"), std::string::npos);
        EXPECT_EQ(text.find("surprise"), std::string::npos);
        EXPECT_EQ(text.find("reason=\"failed\""), std::string::npos);
        struct stat st {};
        ASSERT_EQ(stat((dir / std::string(metrics_file_name)).c_str(), &st), 0);
        // Only the permission bits are compared: owner read-write, everyone else read-only.
        EXPECT_EQ(st.st_mode & 0777, 0644u);
        // Nothing but the file is left behind.
        for (const auto& entry : fs::directory_iterator(dir)) EXPECT_FALSE(entry.path().filename().string().starts_with("."));
    }
}

// The message is "cannot write in <dir>: " followed by os_error_text for errno 2.
TEST(write_atomically, says_why_it_could_not) {
    auto written = write_atomically("/nonexistent-dir", "x.prom", "text");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "cannot write in /nonexistent-dir: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace ledrona
