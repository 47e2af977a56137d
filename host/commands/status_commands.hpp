#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <glib.h>

#include "kiosk_counters.hpp"
#include "registry.hpp"

namespace ledrona {

inline constexpr std::string_view metrics_file_name = "ledrona_kiosk.prom";
// In the data directory: one line naming the node exporter's textfile
// directory, where the metrics file goes too (packaging/session/README.md).
inline constexpr std::string_view textfile_setting_name = "textfile-directory";

// Where the host's own status figures come from.
struct status_sources {
    const kiosk_counters* counters = nullptr;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::string lpstat = "/usr/bin/lpstat";
    // The textfile directory when the data directory names none; used only
    // when it exists and the kiosk may write there. Empty: none.
    std::string default_textfile_dir;
};

// The host's figures as one JSON record: version and build, time since
// start, free disk space and database sizes in the data directory, memory of
// the kiosk's processes, web-process ends and restarting-page episodes, the
// CUPS queue's state (`printer`: its name, or empty for none) and the last
// print's outcome.
json host_status(const status_sources& sources, const std::string& printer);

// The Prometheus text of one host record and the figures the page handed
// over (unknown or non-numeric page figures are left out), every series
// labelled with `kiosk`.
std::string prometheus_text(const json& host, const json& page, const std::string& kiosk);

// Writes `dir`/`name` whole or not at all: a temporary file in the same
// directory, synced, readable by all (the exporter runs as another user),
// then renamed over the old one.
status write_atomically(const std::filesystem::path& dir, std::string_view name, std::string_view text);

// The command `kiosk_status` {printerName, page}: keeps the page's figures
// and answers the host's record; and the metrics file, written from both into
// the data directory and the textfile directory whenever the page's figures
// change and every 60 s. Main thread only.
class kiosk_status {
public:
    explicit kiosk_status(status_sources sources);
    ~kiosk_status();
    kiosk_status(const kiosk_status&) = delete;
    kiosk_status& operator=(const kiosk_status&) = delete;

    void register_command(registry& r);
    // Writes the metrics file now; the failures are logged.
    void write_metrics();

private:
    static gboolean on_tick(gpointer data) noexcept;

    status_sources sources_;
    json page_ = json::object();
    std::string printer_;
    std::int64_t reported_at_ = 0;  // ms since the epoch
    guint timer_ = 0;
};

}  // namespace ledrona
