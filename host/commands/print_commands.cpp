/*
 * Registers three printing commands: one lists CUPS queues through lpstat, one prints a base64 PNG
 * label silently through lp, and one prints an HTML label page by opening it with a desktop
 * launcher or, failing that, the kiosk's own print dialog. Both print paths first write their file
 * into the per-user spool directory through write_private_file, so no program reads a file another
 * user could have placed. Each handler captures its own copy of print_programs, so the programs,
 * launchers and callbacks are fixed at registration. Only the silent print reports its outcome to
 * the printed callback.
 */
#include "print_commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>

#include <glib.h>

#include "base64.hpp"
#include "child_process.hpp"
#include "print_dialog.hpp"
#include "paths.hpp"
#include "text.hpp"

namespace ledrona {
namespace fs = std::filesystem;

namespace {

// Stripped only on an exact match, so the page may send either a PNG data URL or bare base64.
constexpr std::string_view png_data_url_prefix = "data:image/png;base64,";

// Negative, zero and NaN give 0. 4294967296 is 2^32, the first value that no longer fits a
// uint32_t, so from there on the maximum is returned. Anything else is truncated toward zero, e.g.
// 62.9 gives 62.
std::uint32_t saturating_whole_mm(float mm) {
    if (std::isnan(mm) || mm <= 0) return 0;
    if (mm >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(mm);
}

// JSON numbers are doubles; one beyond the float range becomes infinity
// rather than an undefined conversion.
float as_float(const json& value) {
    // Example: 1e39 is beyond the float maximum of about 3.4e38, so it becomes +infinity, which
    // saturating_whole_mm then turns into 4294967295.
    double d = value.get<double>();
    if (std::fabs(d) > std::numeric_limits<float>::max())
        return std::copysign(std::numeric_limits<float>::infinity(), d);
    return static_cast<float>(d);
}

// The spool directory sits under the shared temporary directory, so it is
// made user-only and refused when planted by someone else.
result<fs::path> spool_dir() { return ensure_private_dir(temp_dir() / "ledrona-labels"); }

// Created or truncated user-only, never through a symbolic link, and only
// when it is a regular file of the user: opened without blocking and without
// truncating, so a planted FIFO or another user's file is refused untouched.
status write_private_file(const fs::path& path, std::string_view bytes) {
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps a FIFO from waiting
    // for a reader. Without O_TRUNC, nothing is cut before the checks below have passed.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    // A FIFO without a reader, a socket or a device without a driver.
    if (fd < 0 && errno == ENXIO) return fail(path.string() + " is not a regular file");
    if (fd < 0) return fail(os_error_text(errno));
    // Every failure after a successful open goes through this, so the descriptor is always closed.
    auto failed = [fd](std::string reason) {
        close(fd);
        return fail(std::move(reason));
    };
    struct stat st {};
    if (fstat(fd, &st) != 0) return failed(os_error_text(errno));
    if (!S_ISREG(st.st_mode)) return failed(path.string() + " is not a regular file");
    if (st.st_uid != geteuid()) return failed(path.string() + " belongs to another user");
    // Truncation comes only after the type and owner checks. It also keeps a shorter label from
    // leaving the tail of a longer earlier one in the file.
    if (ftruncate(fd, 0) != 0) return failed(os_error_text(errno));
    // write may take fewer bytes than offered, so the loop resumes from what is left and retries
    // calls interrupted by a signal.
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(os_error_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // A write error can surface only at close, so its failure is reported too.
    if (close(fd) != 0) return fail(os_error_text(errno));
    return succeeded();
}

std::uint64_t epoch_milliseconds() {
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    // A clock set before the epoch gives a negative count, which is clamped to 0.
    return ms.count() > 0 ? static_cast<std::uint64_t>(ms.count()) : 0;
}

// Unicode White_Space: GLib's test leaves out the line tabulation and NEL.
bool is_white_space(gunichar c) { return g_unichar_isspace(c) || c == 0x0b || c == 0x85; }

// The text before the first white space, after skipping leading white space.
std::string first_word(const std::string& line) {
    // Steps one UTF-8 code point at a time, e.g. "  Office accepting requests since …" gives
    // "Office", and a blank line gives "".
    const char* p = line.c_str();
    const char* end = p + line.size();
    while (p < end && is_white_space(g_utf8_get_char(p))) p = g_utf8_next_char(p);
    const char* start = p;
    while (p < end && !is_white_space(g_utf8_get_char(p))) p = g_utf8_next_char(p);
    return std::string(start, p);
}

result<json> list_printers(const print_programs& programs) {
    // Each line of `lpstat -a` starts with the name of a queue that accepts jobs.
    auto run = run_captured({programs.lpstat, "-a"});
    if (!run) return fail("lpstat introuvable ou échoué : " + run.error());
    if (!exited_with_zero(run->wait_status)) return fail("lpstat erreur : " + utf8_lossy(run->err));

    json names = json::array();
    std::string out = utf8_lossy(run->out);
    // Splits on LF and drops a trailing CR. A last line without a newline is still taken, because
    // end then becomes the string's size. Lines with no word are skipped.
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        if (line.ends_with('\r')) line.pop_back();
        if (auto word = first_word(line); !word.empty()) names.push_back(std::move(word));
        start = end + 1;
    }
    return names;
}

result<json> print_label_silent(const print_programs& programs, const json& args) {
    std::string_view encoded = args.at("labelPngBase64").get_ref<const std::string&>();
    if (encoded.starts_with(png_data_url_prefix)) encoded.remove_prefix(png_data_url_prefix.size());
    auto png = base64_decode(encoded);
    if (!png) return fail("Base64 decode error: " + png.error());

    auto dir = spool_dir();
    if (!dir) return fail(dir.error());
    // The file is named after the current millisecond.
    fs::path image = *dir / ("label_" + std::to_string(epoch_milliseconds()) + ".png");
    if (auto saved = write_private_file(image, *png); !saved) return fail("Failed to save PNG: " + saved.error());

    // Example: widthMm 90 and heightMm 29.5 give "29x90mm".
    std::string media = media_name(as_float(args.at("widthMm")), as_float(args.at("heightMm")));
    if (!is_utf8(image.native())) return fail("Invalid path");
    // "--" ends option parsing, so the path is never read as an option. The four zero page margins
    // and fit-to-page make the image fill the media.
    std::vector<std::string> argv = {
        programs.lp,
        "-d", args.at("printerName").get<std::string>(),
        "-n", std::to_string(args.at("copies").get<std::uint32_t>()),
        "-o", "media=" + media,
        "-o", "fit-to-page",
        "-o", "page-top=0",
        "-o", "page-bottom=0",
        "-o", "page-left=0",
        "-o", "page-right=0",
        "--", image.native(),
    };
    auto run = run_captured(argv);
    if (!run) return fail("lp failed: " + run.error());
    // The image is removed once lp has returned, whether or not it succeeded.
    unlink(image.c_str());
    // The message carries the wait status and both of lp's output streams, since lp may report on
    // either.
    if (!exited_with_zero(run->wait_status))
        return fail("Print failed (" + describe_wait_status(run->wait_status) + "): " + utf8_lossy(run->err) + " " +
                    utf8_lossy(run->out));
    // Success yields JSON null.
    return json(nullptr);
}

result<json> print_label_html(const print_programs& programs, const json& args) {
    auto dir = spool_dir();
    if (!dir) return fail(dir.error());
    // The name is fixed, so each call overwrites the previous page.
    fs::path page = *dir / "label.html";
    // The wrapper's script prints on load and closes the window once printing is done.
    std::string text =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Ledrona Label</title></head>\n<body>" +
        args.at("html").get<std::string>() +
        "</body>\n<script>window.addEventListener('afterprint',function(){window.close()});"
        "window.print();</script>\n</html>";
    if (auto written = write_private_file(page, text); !written) return fail(written.error());
    // A kiosk session has no browser to open the page with: the kiosk window
    // then offers the print dialog itself.
    if (auto opened = open_with_system_opener(page.native(), programs.launchers); !opened) {
        // Without a dialog callback, the launcher's error is the command's error.
        if (!programs.print_dialog) return fail(opened.error());
        // When both ways fail, the two errors are joined with "; ".
        if (auto shown = programs.print_dialog(text); !shown) return fail(opened.error() + "; " + shown.error());
    }
    // On success the page's path is returned as text.
    return json(utf8_lossy(page.native()));
}

}  // namespace

std::string media_name(float width_mm, float height_mm) {
    // Sizes are ordered smaller first whichever way they were given, e.g. (90.7, 29.2) gives
    // "29x90mm".
    std::uint32_t width = saturating_whole_mm(width_mm), height = saturating_whole_mm(height_mm);
    return std::to_string(std::min(width, height)) + "x" + std::to_string(std::max(width, height)) + "mm";
}

void register_print_commands(registry& r, std::function<void(const status& printed)> printed) {
    // Takes the default lpstat, lp and launchers, and adds WebKitGTK's dialog as the fallback.
    register_print_commands(r, print_programs{.print_dialog = print_page_in_dialog, .printed = std::move(printed)});
}

void register_print_commands(registry& r, print_programs programs) {
    r.add_command("list_printers", {}, [programs](const json&) { return list_printers(programs); });
    r.add_command("print_label_silent",
                  {{"labelPngBase64", arg_type::string},
                   {"widthMm", arg_type::number},
                   {"heightMm", arg_type::number},
                   {"printerName", arg_type::string},
                   {"copies", arg_type::u32}},
                  [programs](const json& args) {
                      // The callback gets success or the failure text, and the command's own
                      // result is passed on unchanged.
                      auto printed = print_label_silent(programs, args);
                      if (programs.printed) programs.printed(printed ? succeeded() : status(fail(printed.error())));
                      return printed;
                  });
    r.add_command("print_label_html", {{"html", arg_type::string}},
                  [programs](const json& args) { return print_label_html(programs, args); });
}

}  // namespace ledrona
