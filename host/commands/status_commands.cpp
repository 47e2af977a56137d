/*
 * Gathers host figures into JSON: version, uptime, disk space, database sizes, memory by process
 * kind, web-process end counts, CUPS queue state and the last print. It then writes them, with the
 * figures the page hands over, in the Prometheus text format. The kiosk_status command keeps the
 * page's figures and the printer name, writes the metrics file when either changes, starts a
 * one-minute timer on its first call, and returns the host figures. The timer rewrites the file
 * from that kept state into the data directory and, when one is set up, a textfile directory, each
 * through a temporary file and a rename.
 */
#include "status_commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "child_process.hpp"
#include "paths.hpp"
#include "text.hpp"

#ifndef LEDRONA_VERSION
// Used when the build defines no version; LEDRONA_BUILD below works the same way.
#define LEDRONA_VERSION "unknown"
#endif
#ifndef LEDRONA_BUILD
#define LEDRONA_BUILD "unknown"
#endif

namespace ledrona {
namespace fs = std::filesystem;

namespace {

// Database files in the data directory, reported even when they are absent (0 bytes).
constexpr const char* database_files[] = {"offline_queue.db", "local_catalogue.db"};
// These reasons always appear in webProcessEnds, at 0 until counted.
constexpr const char* end_reasons[] = {"crash", "memory limit", "terminated"};
// The order in which printer state samples are written.
constexpr const char* printer_states[] = {"idle", "printing", "stopped", "unknown"};
constexpr unsigned metrics_interval_s = 60;

// Trims space, tab, CR and LF from both ends; text that is all white space gives "".
std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

std::int64_t epoch_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A database with its write-ahead log: what it takes on the disk.
std::uintmax_t database_bytes(const fs::path& file) {
    std::uintmax_t total = 0;
    // The database itself and its "-wal" log; a file that cannot be sized adds 0.
    for (const char* suffix : {"", "-wal"}) {
        std::error_code ec;
        const auto size = fs::file_size(file.string() + suffix, ec);
        if (!ec) total += size;
    }
    return total;
}

json disk_figures(const std::optional<fs::path>& dir) {
    struct statvfs vfs {};
    // Null when there is no data directory or statvfs fails. f_bavail counts the blocks open to
    // unprivileged users, in units of f_frsize.
    if (!dir || statvfs(dir->c_str(), &vfs) != 0) return nullptr;
    return {{"freeBytes", static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize},
            {"sizeBytes", static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize}};
}

std::string first_line_of(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The process ids below `root` (WebKit's web and network processes, and
// whatever runs them in a sandbox).
std::vector<int> descendants(int root) {
    std::multimap<int, int> children;
    std::error_code ec;
    // An error while listing /proc goes into ec and ends the loop quietly with what was found so
    // far.
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit entries are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // The parent is the fourth field, after the name in parentheses.
        const std::string stat = first_line_of(entry.path() / "stat");
        // The name in parentheses may itself hold ")" or spaces, so the last ")" is used. Example:
        // "123 (a) b) S 1 …" leaves " S 1 …"; the state letter is skipped and the parent is 1.
        const auto close = stat.rfind(')');
        int parent = 0;
        if (close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %*c %d", &parent) != 1) continue;
        children.emplace(parent, std::stoi(name));
    }
    std::vector<int> found;
    // Walks the parent-to-children map depth-first, collecting every descendant but not root
    // itself.
    std::vector<int> pending{root};
    while (!pending.empty()) {
        const int pid = pending.back();
        pending.pop_back();
        for (auto [it, end] = children.equal_range(pid); it != end; ++it) {
            found.push_back(it->second);
            pending.push_back(it->second);
        }
    }
    return found;
}

// Proportional set size: shared pages split among the processes sharing them.
std::optional<std::uint64_t> pss_bytes(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
        unsigned long long kib = 0;
        // smaps_rollup gives Pss in kB, turned into bytes here; a process without a readable file
        // yields nothing.
        if (std::sscanf(line.c_str(), "Pss: %llu kB", &kib) == 1) return kib * 1024;
    }
    return std::nullopt;
}

std::string process_kind(int pid) {
    const std::string comm = first_line_of("/proc/" + std::to_string(pid) + "/comm");
    // The kernel cuts comm to 15 characters, hence these 15-character prefixes.
    if (comm.starts_with("WebKitWebProces")) return "web";
    if (comm.starts_with("WebKitNetworkPr")) return "network";
    return comm.empty() ? "other" : comm;
}

json memory_figures() {
    std::map<std::string, std::uint64_t> by_kind;
    // The host process itself is counted as "host". Processes whose Pss cannot be read are left
    // out, and processes of the same kind are summed.
    if (auto own = pss_bytes(getpid())) by_kind["host"] += *own;
    for (int pid : descendants(getpid()))
        if (auto bytes = pss_bytes(pid)) by_kind[process_kind(pid)] += *bytes;
    json list = json::array();
    // by_kind is a std::map, so the list comes out sorted by kind.
    for (const auto& [kind, bytes] : by_kind) list.push_back({{"process", kind}, {"bytes", bytes}});
    return list;
}

// CUPS queue names: printable, no space, slash, backslash, quote or hash
// (lpadmin's rule), and never taken for an option.
bool is_queue_name(const std::string& name) {
    // A leading '-' is refused, so lpstat can never take the name for an option; names may be at
    // most 127 bytes.
    if (name.empty() || name.size() > 127 || name.front() == '-') return false;
    for (unsigned char c : name)
        if (c <= 0x20 || c >= 0x7f || c == '/' || c == '\\' || c == '\'' || c == '"' || c == '#') return false;
    return true;
}

// `lpstat -p QUEUE` in the C locale: "printer Q is idle.  enabled since …",
// "printer Q now printing Q-12.  enabled since …" or "printer Q disabled
// since … -" with the reason on the next, indented line.
json printer_figures(const std::string& lpstat, const std::string& printer) {
    // An empty name means no printer is chosen: state "none", which write_host_figures then leaves
    // out altogether.
    json figures = {{"name", printer}, {"state", "none"}, {"reason", nullptr}};
    if (printer.empty()) return figures;
    figures["state"] = "unknown";
    if (!is_queue_name(printer)) {
        figures["reason"] = "not a CUPS queue name";
        return figures;
    }
    // LC_ALL=C keeps lpstat's text in the untranslated form that the matching below expects.
    auto run = run_captured({"/usr/bin/env", "LC_ALL=C", lpstat, "-p", printer});
    if (!run) {
        figures["reason"] = "lpstat: " + run.error();
        return figures;
    }
    const std::string out = utf8_lossy(run->out);
    // Unless the output starts with "printer NAME ", the queue's state is left unknown and the
    // trimmed error output becomes the reason.
    if (!exited_with_zero(run->wait_status) || !out.starts_with("printer " + printer + " ")) {
        figures["reason"] = trim(utf8_lossy(run->err));
        return figures;
    }
    const std::string rest = out.substr(std::string("printer ").size() + printer.size() + 1);
    // Example: "printer Q now printing Q-12.  enabled since …" leaves "now printing Q-12. …",
    // which gives "printing".
    figures["state"] = rest.starts_with("disabled") ? "stopped" : rest.starts_with("now printing") ? "printing" : "idle";
    // The reason is the first line that starts with a tab, taken to its end and trimmed.
    if (const auto tab = out.find("\n\t"); tab != std::string::npos) {
        const auto end = out.find('\n', tab + 2);
        const std::string reason = trim(out.substr(tab + 2, end == std::string::npos ? std::string::npos : end - tab - 2));
        if (!reason.empty()) figures["reason"] = reason;
    }
    return figures;
}

std::string host_name() {
    char name[256] = {};
    // With the buffer zeroed and one byte held back, the name always ends in a NUL, even when it
    // is cut short.
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "unknown";
    return name;
}

// A label value: backslash, double quote and line feed escaped.
std::string label_value(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Example: a"b becomes a\"b, and a line feed becomes the two characters \n.
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

std::string number_text(double value) {
    if (std::isnan(value)) return "NaN";
    char buffer[32];
    // 17 significant digits let any double be read back exactly.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// The text format: each family's HELP and TYPE once, then its samples.
class metrics_writer {
public:
    explicit metrics_writer(std::string kiosk) : kiosk_(label_value(kiosk)) {}

    // The name set here is used by each sample that follows, so samples must come after their
    // family.
    void family(std::string_view name, std::string_view type, std::string_view help) {
        name_ = name;
        out_ << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
    }
    void sample(double value, const std::vector<std::pair<std::string, std::string>>& labels = {}) {
        // Each sample carries the kiosk label first, then its own labels.
        out_ << name_ << "{kiosk=\"" << kiosk_ << '"';
        for (const auto& [label, text] : labels) out_ << ',' << label << "=\"" << label_value(text) << '"';
        out_ << "} " << number_text(value) << '\n';
    }
    std::string text() const { return out_.str(); }

private:
    std::string kiosk_;
    std::string name_;
    std::ostringstream out_;
};

// A figure the page hands over, and the series it becomes.
struct page_figure {
    const char* key;
    const char* metric;
    const char* type;
    const char* help;
    std::pair<const char*, const char*> label;  // {nullptr, nullptr}: none
    bool milliseconds;                          // an epoch time in ms, written in seconds
};

// Entries that share a metric sit next to each other, so write_page_figures writes their HELP and
// TYPE only once.
constexpr page_figure page_figures[] = {
    {"serviceReachable", "ledrona_kiosk_service_reachable", "gauge", "1 when the last probe reached the service.", {}, false},
    {"serviceLastSuccessAt", "ledrona_kiosk_service_last_success_timestamp_seconds", "gauge", "When a request last succeeded.", {}, true},
    {"serviceLastProbeAt", "ledrona_kiosk_service_last_probe_timestamp_seconds", "gauge", "When the service was last probed.", {}, true},
    {"queueWaiting", "ledrona_kiosk_queue_waiting_writes", "gauge", "Queued writes waiting to be replayed.", {}, false},
    {"queueOldestWaitingAt", "ledrona_kiosk_queue_oldest_waiting_timestamp_seconds", "gauge", "When the oldest waiting write was queued.", {}, true},
    {"queueConflicts", "ledrona_kiosk_queue_needs_person_writes", "gauge", "Queued writes that need a person.", {"reason", "conflict"}, false},
    {"queueFailed", "ledrona_kiosk_queue_needs_person_writes", "gauge", "Queued writes that need a person.", {"reason", "failed"}, false},
    {"queueDropped", "ledrona_kiosk_queue_dropped_writes_total", "counter", "Queued writes a person dropped.", {}, false},
    {"queueDelivered", "ledrona_kiosk_queue_delivered_writes_total", "counter", "Queued writes the service took.", {}, false},
    {"catalogueItems", "ledrona_kiosk_catalogue_records", "gauge", "Records the local catalogue holds.", {"kind", "item"}, false},
    {"catalogueUnits", "ledrona_kiosk_catalogue_records", "gauge", "Records the local catalogue holds.", {"kind", "unit"}, false},
    {"catalogueRenters", "ledrona_kiosk_catalogue_records", "gauge", "Records the local catalogue holds.", {"kind", "renter"}, false},
    {"catalogueRefreshedAt", "ledrona_kiosk_catalogue_last_refresh_timestamp_seconds", "gauge", "When the local catalogue last took a record.", {}, true},
    {"reportedAt", "ledrona_kiosk_page_report_timestamp_seconds", "gauge", "When the application last handed its figures to the host.", {}, true},
};

// A boolean counts as 1 or 0.
double number_of(const json& value) { return value.is_boolean() ? (value.get<bool>() ? 1 : 0) : value.get<double>(); }

void write_page_figures(metrics_writer& out, const json& page) {
    std::string last_metric;
    for (const auto& figure : page_figures) {
        const auto found = page.find(figure.key);
        if (found == page.end() || !(found->is_number() || found->is_boolean())) continue;
        // The header is written for the first present entry of a metric, so it still appears when
        // an earlier entry of the same metric is missing.
        if (last_metric != figure.metric) out.family(figure.metric, figure.type, figure.help);
        last_metric = figure.metric;
        // Example: a time of 90000 ms is written as 90 s.
        const double value = number_of(*found) / (figure.milliseconds ? 1000.0 : 1.0);
        if (figure.label.first) out.sample(value, {{figure.label.first, figure.label.second}});
        else out.sample(value);
    }
}

void write_host_figures(metrics_writer& out, const json& host) {
    out.family("ledrona_kiosk_info", "gauge", "Version and build of the kiosk.");
    // An info gauge: the value is always 1, and the data is in the labels.
    out.sample(1, {{"version", host.at("version")}, {"build", host.at("build")}});
    out.family("ledrona_kiosk_uptime_seconds", "gauge", "Time since the kiosk started.");
    out.sample(host.at("uptimeSeconds").get<double>());
    if (const auto& disk = host.at("disk"); disk.is_object()) {
        out.family("ledrona_kiosk_disk_free_bytes", "gauge", "Free space in the data directory's file system.");
        out.sample(disk.at("freeBytes").get<double>());
        out.family("ledrona_kiosk_disk_size_bytes", "gauge", "Size of the data directory's file system.");
        out.sample(disk.at("sizeBytes").get<double>());
    }
    out.family("ledrona_kiosk_database_size_bytes", "gauge", "Size of a database with its write-ahead log.");
    for (const auto& db : host.at("databases")) out.sample(db.at("bytes").get<double>(), {{"database", db.at("name")}});
    out.family("ledrona_kiosk_memory_pss_bytes", "gauge", "Proportional set size of the kiosk's processes.");
    for (const auto& p : host.at("memory")) out.sample(p.at("bytes").get<double>(), {{"process", p.at("process")}});
    out.family("ledrona_kiosk_web_process_ends_total", "counter", "Ends of the web content process since the start.");
    for (const auto& [reason, count] : host.at("webProcessEnds").items()) out.sample(count.get<double>(), {{"reason", reason}});
    out.family("ledrona_kiosk_restarting_page_episodes_total", "counter", "Times the restarting page came up since the start.");
    out.sample(host.at("restartingEpisodes").get<double>());
    // With state "none" the family is left out. Otherwise each state gets a sample that is 1 only
    // for the current one, e.g. "printing" gives idle 0, printing 1, stopped 0, unknown 0.
    if (const auto& printer = host.at("printer"); printer.at("state") != "none") {
        out.family("ledrona_kiosk_printer_state", "gauge", "State of the CUPS queue: 1 for the one it is in.");
        for (const char* state : printer_states)
            out.sample(printer.at("state") == state ? 1 : 0, {{"printer", printer.at("name")}, {"state", state}});
    }
    if (const auto& last = host.at("lastPrint"); last.is_object()) {
        out.family("ledrona_kiosk_last_print_success", "gauge", "1 when the last label print succeeded.");
        out.sample(last.at("ok").get<bool>() ? 1 : 0);
        out.family("ledrona_kiosk_last_print_timestamp_seconds", "gauge", "When the last label print ended.");
        // at is in milliseconds, written in seconds.
        out.sample(last.at("at").get<double>() / 1000.0);
    }
}

// The page's figures, as far as they are known numbers; anything else stays out.
json known_page_figures(const json& page) {
    json kept = json::object();
    for (const auto& figure : page_figures) {
        const auto found = page.find(figure.key);
        // NaN and infinities are dropped, together with anything that is neither a number nor a
        // boolean.
        if (found != page.end() && (found->is_boolean() || (found->is_number() && std::isfinite(found->get<double>()))))
            kept[figure.key] = *found;
    }
    return kept;
}

std::optional<fs::path> textfile_dir(const status_sources& sources) {
    if (auto data = data_dir()) {
        // A setting file in the data directory can name the directory; a relative name turns
        // textfile output off rather than falling back to the default.
        const std::string named = trim(first_line_of(*data / textfile_setting_name));
        if (!named.empty()) return fs::path(named).is_absolute() ? std::optional<fs::path>(named) : std::nullopt;
    }
    if (sources.default_textfile_dir.empty()) return std::nullopt;
    // The default directory is used only when it is writable.
    if (access(sources.default_textfile_dir.c_str(), W_OK) != 0) return std::nullopt;
    return fs::path(sources.default_textfile_dir);
}

}  // namespace

json host_status(const status_sources& sources, const std::string& printer) {
    const auto data = data_dir();
    json databases = json::array();
    for (const char* name : database_files)
        databases.push_back({{"name", name}, {"bytes", data ? database_bytes(*data / name) : 0}});
    json ends = json::object();
    for (const char* reason : end_reasons) ends[reason] = 0;
    json last_print = nullptr;
    if (sources.counters) {
        for (const auto& [reason, count] : sources.counters->web_process_ends) ends[reason] = count;
        if (const auto& last = sources.counters->last_print)
            last_print = {{"ok", last->ok}, {"at", last->at_ms}, {"error", last->ok ? json(nullptr) : json(last->error)}};
    }
    // Measured on the steady clock, so changes to the wall clock do not move it; the value is
    // floored to whole seconds.
    const auto uptime = std::chrono::duration<double>(std::chrono::steady_clock::now() - sources.started).count();
    return {{"version", LEDRONA_VERSION},
            {"build", LEDRONA_BUILD},
            {"uptimeSeconds", std::floor(uptime)},
            {"disk", disk_figures(data)},
            {"databases", std::move(databases)},
            {"memory", memory_figures()},
            {"webProcessEnds", std::move(ends)},
            {"restartingEpisodes", sources.counters ? sources.counters->restarting_episodes : 0},
            {"printer", printer_figures(sources.lpstat, printer)},
            {"lastPrint", std::move(last_print)}};
}

std::string prometheus_text(const json& host, const json& page, const std::string& kiosk) {
    metrics_writer out(kiosk);
    write_host_figures(out, host);
    write_page_figures(out, page);
    return out.text();
}

status write_atomically(const fs::path& dir, std::string_view name, std::string_view text) {
    // Not ending in the file's own suffix: the exporter skips it while it is written.
    std::string temp = (dir / ("." + std::string(name) + ".XXXXXX")).string();
    const int fd = mkstemp(temp.data());
    if (fd < 0) return fail("cannot write in " + dir.string() + ": " + os_error_text(errno));
    // Every failure after creation closes the descriptor and removes the temporary file.
    auto failed = [&](int error) {
        close(fd);
        unlink(temp.c_str());
        return fail("cannot write " + (dir / name).string() + ": " + os_error_text(error));
    };
    for (std::string_view rest = text; !rest.empty();) {
        const ssize_t n = write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(errno);
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // mkstemp creates the file as 0600, so it is opened to readers here. fsync comes before the
    // rename so the renamed file has its contents on disk.
    if (fchmod(fd, 0644) != 0 || fsync(fd) != 0) return failed(errno);
    if (close(fd) != 0) {
        unlink(temp.c_str());
        return fail("cannot write " + (dir / name).string() + ": " + os_error_text(errno));
    }
    // Within one directory, rename replaces the old file in one step, so a reader sees either the
    // old text or the new text, never a partial one.
    if (rename(temp.c_str(), (dir / name).c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        return fail("cannot write " + (dir / name).string() + ": " + os_error_text(error));
    }
    return succeeded();
}

kiosk_status::kiosk_status(status_sources sources) : sources_(std::move(sources)) {}

kiosk_status::~kiosk_status() {
    // Removing the timer keeps on_tick from running with a destroyed object.
    if (timer_ != 0) g_source_remove(timer_);
}

void kiosk_status::register_command(registry& r) {
    r.add_command("kiosk_status", {{"printerName", arg_type::string}, {"page", arg_type::object}}, [this](const json& args) -> result<json> {
        json page = known_page_figures(args.at("page"));
        // Compares the filtered figures and the printer name; the report time alone never counts
        // as a change.
        const bool changed = page != page_ || args.at("printerName") != printer_;
        printer_ = args.at("printerName").get<std::string>();
        page_ = std::move(page);
        reported_at_ = epoch_ms();
        // The file follows the page's figures as they change, and the host's every minute.
        if (changed) write_metrics();
        // The timer is started only once, on the first call.
        if (timer_ == 0) timer_ = g_timeout_add_seconds(metrics_interval_s, on_tick, this);
        return host_status(sources_, printer_);
    });
}

gboolean kiosk_status::on_tick(gpointer data) noexcept {
    // An exception must not cross into GLib's C callback, so it is caught here and logged, and the
    // timer keeps running.
    try {
        static_cast<kiosk_status*>(data)->write_metrics();
    } catch (const std::exception& e) {
        g_warning("could not write the metrics file: %s", e.what());
    }
    return G_SOURCE_CONTINUE;
}

void kiosk_status::write_metrics() {
    json page = page_;
    // The time of the last kiosk_status call, in milliseconds, as page_figures expects.
    page["reportedAt"] = reported_at_;
    const std::string text = prometheus_text(host_status(sources_, printer_), page, host_name());
    // A set, so a textfile directory that is the data directory itself is written only once.
    std::set<fs::path> dirs;
    if (auto data = data_dir()) dirs.insert(*data);
    if (auto textfile = textfile_dir(sources_)) dirs.insert(*textfile);
    for (const auto& dir : dirs)
        if (auto written = write_atomically(dir, metrics_file_name, text); !written)
            g_warning("%s", written.error().c_str());
}

}  // namespace ledrona
