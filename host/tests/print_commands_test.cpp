/*
 * Tests the print commands that register_print_commands puts into a registry: list_printers over
 * lpstat, print_label_silent, which decodes a base64 PNG into the spool directory and passes it to
 * lp, and print_label_html, which writes label.html and opens it through launchers or else a print
 * dialog. Each fixture test points TMPDIR at its own scratch directory, so the spool is
 * scratch/ledrona-labels and what is left in it can be checked per test. The first group talks to
 * real CUPS through the LedronaTest queue; the rest replace lp, lpstat and the launchers through
 * print_programs with shell scripts that record their arguments or fail on purpose, and media_name
 * is tested directly.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <thread>

#include "child_process.hpp"
#include "commands_test_support.hpp"
#include "print_commands.hpp"

namespace ledrona {
namespace {

using testing::call;
using testing::read_file;
using testing::write_file;
using testing::write_script;
namespace fs = std::filesystem;

// The queue that tools/test-support/cups-test-queue.sh sets up.
constexpr const char* test_queue = "LedronaTest";

// A 1 x 1 PNG.
constexpr const char* tiny_png_base64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// The argument object print_label_silent expects; width and height are in millimetres and
// printerName reaches lp as it is.
json label_args(const std::string& png_base64, const std::string& printer, double width, double height,
                std::uint32_t copies) {
    return {{"labelPngBase64", png_base64},
            {"widthMm", width},
            {"heightMm", height},
            {"printerName", printer},
            {"copies", copies}};
}

// Each test gets its own TMPDIR, hence its own spool directory.
class print_commands : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous TMPDIR is kept and restored in TearDown, since setenv changes it for the
        // whole process and every later test.
        if (const char* tmp = std::getenv("TMPDIR")) saved_tmpdir_ = tmp;
        setenv("TMPDIR", scratch_.path().c_str(), 1);
    }
    void TearDown() override {
        if (saved_tmpdir_)
            setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    fs::path spool() const { return scratch_ / "ledrona-labels"; }

    // Only .png files count, so label.html does not disturb checks on the image; a spool that does
    // not exist gives an empty list.
    std::vector<fs::path> spooled_images() const {
        std::vector<fs::path> images;
        if (fs::exists(spool()))
            for (const auto& entry : fs::directory_iterator(spool()))
                if (entry.path().extension() == ".png") images.push_back(entry.path());
        return images;
    }

    // A fresh registry each time; fields of print_programs that are not given keep their defaults,
    // which for with({}) are the real CUPS tools.
    registry with(print_programs programs) {
        registry r;
        register_print_commands(r, std::move(programs));
        return r;
    }

    // A stand-in program that records its arguments, one per line.
    fs::path recorder(const std::string& name, int exit_code = 0) {
        // Each argument of each run is appended as its own line to scratch/<name>.args, so runs
        // accumulate; the script then exits with exit_code.
        return write_script(scratch_ / "bin" / name, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >>\"" +
                                                         (scratch_ / (name + ".args")).string() + "\"\nexit " +
                                                         std::to_string(exit_code));
    }
    std::string recorded(const std::string& name) const { return read_file(scratch_ / (name + ".args")); }

    testing::scratch_dir scratch_;
    std::optional<std::string> saved_tmpdir_;
};

// --- Real CUPS ---------------------------------------------------------------

std::set<std::string> queue_jobs(const char* which) {
    // Jobs of the test queue in the given state; if lpstat cannot run, the set is empty. Only
    // lines starting with "LedronaTest-" followed by digits and white space count, and only the
    // digits are kept.
    auto run = run_captured({"lpstat", "-W", which, "-o", test_queue});
    std::set<std::string> ids;
    if (!run) return ids;
    std::regex job(std::string("^") + test_queue + "-([0-9]+)\\s");
    std::smatch m;
    std::istringstream lines(run->out);
    for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, m, job)) ids.insert(m[1]);
    return ids;
}

// The job's attributes as ipptool shows them, once CUPS has finished it.
std::string finished_job_attributes(const std::string& id) {
    // Polls up to 300 times at 100 ms, about 30 seconds; if the job never shows as completed,
    // ipptool is asked anyway and the assertions report what it saw.
    for (int i = 0; i < 300 && !queue_jobs("completed").contains(id); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto run = run_captured({"ipptool", "-t", "-d", "job_id=" + id,
                             std::string("ipp://localhost/printers/") + test_queue, LEDRONA_CUPS_JOB_TEST});
    // On failure the error text replaces the output, so it appears in the failing assertion's
    // message.
    return run ? run->out : run.error();
}

TEST_F(print_commands, lists_the_cups_queues) {
    auto printers = call(with({}), "list_printers");
    ASSERT_TRUE(printers.ok()) << printers.error();
    ASSERT_TRUE(printers->is_array());
    EXPECT_NE(std::find(printers->begin(), printers->end(), json(test_queue)), printers->end()) << printers->dump();
}

TEST_F(print_commands, a_label_reaches_the_queue_in_portrait_media_with_its_copies) {
    // Jobs already known are remembered so that exactly one new job can be picked out afterwards.
    auto before = queue_jobs("all");
    auto printed = call(with({}), "print_label_silent",
                        label_args(std::string("data:image/png;base64,") + tiny_png_base64, test_queue, 90, 29, 2));
    ASSERT_TRUE(printed.ok()) << printed.error();
    EXPECT_EQ(*printed, json(nullptr));
    EXPECT_TRUE(spooled_images().empty()) << "the image file is deleted once lp has run";

    std::vector<std::string> added;
    for (const auto& id : queue_jobs("all"))
        if (!before.contains(id)) added.push_back(id);
    ASSERT_EQ(added.size(), 1u);
    std::string attributes = finished_job_attributes(added[0]);
    EXPECT_NE(attributes.find("job-state (enum) = completed"), std::string::npos) << attributes;
    // The media keyword as lp was asked for it.
    EXPECT_NE(attributes.find("media (keyword) = 29x90mm"), std::string::npos) << attributes;
    EXPECT_NE(attributes.find("copies (integer) = 2"), std::string::npos) << attributes;
    // The document name is the spooled file name, label_ followed by digits.
    EXPECT_TRUE(std::regex_search(attributes, std::regex("document-name-supplied .* = label_[0-9]+\\.png")))
        << attributes;
}

TEST_F(print_commands, an_unknown_queue_fails_with_lps_message_and_status) {
    auto printed = call(with({}), "print_label_silent", label_args(tiny_png_base64, "NoSuchLedronaQueue", 62, 29, 1));
    // The error reads "Print failed (exit status: N): ", then lp's standard error, then a space
    // and its standard output.
    ASSERT_FALSE(printed.ok());
    // lp's own wording on standard error, then its empty standard output.
    EXPECT_TRUE(std::regex_match(
        printed.error(),
        std::regex("Print failed \\(exit status: 1\\): .*lp: .*The printer or class does not exist\\.\n ")))
        << printed.error();
    // The image is removed even when lp fails.
    EXPECT_TRUE(spooled_images().empty());
}

// --- Stand-in programs ------------------------------------------------------

TEST_F(print_commands, the_lp_command_line_is_exact_and_takes_the_printer_name_as_one_argument) {
    auto lp = recorder("lp");
    // The printer name holds a space and a semicolon; it must reach lp whole, as the single
    // argument after -d.
    auto printed =
        call(with({.lp = lp}), "print_label_silent", label_args(tiny_png_base64, "Label Printer; rm -rf /", 90, 29, 2));
    ASSERT_TRUE(printed.ok()) << printed.error();
    std::smatch m;
    std::string args = recorded("lp");
    // Order expected: -d printer, -n copies, media, fit-to-page, four zero page margins, then "--"
    // and the image path, so nothing after "--" can be taken for an option.
    ASSERT_TRUE(std::regex_match(args, m,
                                 std::regex("-d\nLabel Printer; rm -rf /\n-n\n2\n-o\nmedia=29x90mm\n-o\nfit-to-page\n"
                                            "-o\npage-top=0\n-o\npage-bottom=0\n-o\npage-left=0\n-o\npage-right=0\n"
                                            "--\n(.*)/label_([0-9]+)\\.png\n")))
        << args;
    // The image sits directly in the spool directory.
    EXPECT_EQ(fs::path(m[1].str()), spool());
}

TEST_F(print_commands, the_label_image_is_saved_user_only_in_a_user_only_spool) {
    // This lp keeps a copy of what it was given, and its mode.
    auto lp =
        write_script(scratch_ / "bin" / "lp", "for a; do f=$a; done; cp \"$f\" \"" + (scratch_ / "copy.png").string() +
                                                  "\"; stat -c %a \"$f\" \"$(dirname \"$f\")\" >\"" +
                                                  (scratch_ / "modes").string() + "\"");
    // The script copies its last argument, the image, and records the modes of that file and its
    // directory.
    ASSERT_TRUE(call(with({.lp = lp}), "print_label_silent", label_args(tiny_png_base64, "P", 62, 29, 1)).ok());
    gsize size = 0;
    guchar* png = g_base64_decode(tiny_png_base64, &size);
    // The saved file holds exactly the decoded bytes.
    EXPECT_EQ(read_file(scratch_ / "copy.png"), std::string(reinterpret_cast<char*>(png), size));
    g_free(png);
    // stat prints the file's mode, then the directory's: 600 for the image and 700 for the spool.
    EXPECT_EQ(read_file(scratch_ / "modes"), "600\n700\n");
}

TEST_F(print_commands, lp_ending_by_a_signal_is_reported_with_the_signal) {
    // Writes to both streams, then kills its own shell with SIGKILL.
    auto lp = write_script(scratch_ / "bin" / "lp", "echo out; echo err >&2; kill -9 $$");
    auto printed = call(with({.lp = lp}), "print_label_silent", label_args(tiny_png_base64, "P", 62, 29, 1));
    ASSERT_FALSE(printed.ok());
    // A signal is reported as its number and name in place of an exit status, followed by standard
    // error, a space and standard output.
    EXPECT_EQ(printed.error(), "Print failed (signal: 9 (SIGKILL)): err\n out\n");
    EXPECT_TRUE(spooled_images().empty());
}

TEST_F(print_commands, lp_that_cannot_start_leaves_the_image_and_says_why) {
    auto printed = call(with({.lp = (scratch_ / "missing-lp").string()}), "print_label_silent",
                        label_args(tiny_png_base64, "P", 62, 29, 1));
    ASSERT_FALSE(printed.ok());
    // A start failure is reported with the OS error text and its number; the image stays in the
    // spool because lp never took it.
    EXPECT_EQ(printed.error(), "lp failed: No such file or directory (os error 2)");
    EXPECT_EQ(spooled_images().size(), 1u);
}

TEST_F(print_commands, bad_base64_fails_before_anything_is_written) {
    // Only the data:image/png;base64, prefix is removed: the JPEG data URL fails at offset 4 of
    // its own prefix, while the PNG one fails at offset 4 of the payload, on the line break.
    // "iVBORw0KGgo" has 11 characters and no padding, and "Zh==" is refused for its last symbol.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"data:image/jpeg;base64,/9j/4AAQ", "Base64 decode error: Invalid symbol 58, offset 4."},
        {"iVBORw0KGgo", "Base64 decode error: Invalid padding."},
        {"data:image/png;base64,iVBO\nRw==", "Base64 decode error: Invalid symbol 10, offset 4."},
        {"Zh==", "Base64 decode error: Invalid last symbol 104, offset 1."},
    };
    auto lp = recorder("lp");
    for (const auto& [text, error] : cases) {
        auto printed = call(with({.lp = lp}), "print_label_silent", label_args(text, "P", 62, 29, 1));
        ASSERT_FALSE(printed.ok()) << text;
        EXPECT_EQ(printed.error(), error);
    }
    // Every case fails before lp runs and before the spool is created.
    EXPECT_FALSE(fs::exists(scratch_ / "lp.args"));
    EXPECT_FALSE(fs::exists(spool()));
}

TEST_F(print_commands, a_planted_spool_is_refused) {
    fs::create_directory(scratch_ / "elsewhere");
    // The spool path is a link to another directory; both commands must refuse it and write
    // nothing into that directory.
    fs::create_directory_symlink(scratch_ / "elsewhere", spool());
    auto lp = recorder("lp");
    auto printed = call(with({.lp = lp}), "print_label_silent", label_args(tiny_png_base64, "P", 62, 29, 1));
    ASSERT_FALSE(printed.ok());
    EXPECT_NE(printed.error().find("symbolic link"), std::string::npos) << printed.error();
    // print_label_html goes through the same spool, so it is refused too.
    auto page = call(with({.lp = lp}), "print_label_html", {{"html", "x"}});
    ASSERT_FALSE(page.ok());
    EXPECT_TRUE(fs::is_empty(scratch_ / "elsewhere"));
}

TEST_F(print_commands, missing_lpstat_is_reported) {
    auto printers = call(with({.lpstat = "/nonexistent/lpstat"}), "list_printers");
    ASSERT_FALSE(printers.ok());
    // lpstat that cannot start gives its own message, followed by the OS error text and number.
    EXPECT_EQ(printers.error(), "lpstat introuvable ou échoué : No such file or directory (os error 2)");
}

TEST_F(print_commands, lpstat_failing_gives_its_error_output_untrimmed) {
    auto lpstat = write_script(scratch_ / "bin" / "lpstat",
                               "echo 'ignored'; printf ' lpstat: No destinations added.\\n' >&2; exit 1");
    auto printers = call(with({.lpstat = lpstat}), "list_printers");
    ASSERT_FALSE(printers.ok());
    // On a non-zero exit only standard error is reported, with its leading space and trailing
    // newline kept; standard output is left out.
    EXPECT_EQ(printers.error(), "lpstat erreur :  lpstat: No destinations added.\n");
}

TEST_F(print_commands, lpstat_lines_give_their_first_words_in_order) {
    struct output_case {
        std::string out;
        json names;
    };
    // Each line gives its first word, in order and with duplicates kept: empty and blank lines are
    // skipped, leading spaces and a trailing CR are dropped, and a last line without newline still
    // counts. Tab, em space, vertical tab and U+0085 all end a word, and an invalid byte becomes
    // the replacement character.
    const std::vector<output_case> cases = {
        {"", json::array()},
        {"Zebra accepting requests since Mon\nBrother_QL accepting requests since Tue\n", {"Zebra", "Brother_QL"}},
        {"\n   \n  Indented accepting\r\nDup x\nDup y\nlast-no-newline", {"Indented", "Dup", "Dup", "last-no-newline"}},
        {"Tab\tseparated\n\xe2\x80\x83"
         "Em\xe2\x80\x83space\n",
         {"Tab", "Em"}},
        {"bad\xffname accepting\n", {"bad\xef\xbf\xbdname"}},
        // Unicode white space that GLib does not count as space.
        {"Vertical\vtab\n\xc2\x85"
         "Next\xc2\x85line\n",
         {"Vertical", "Next"}},
    };
    for (const auto& c : cases) {
        write_file(scratch_ / "lpstat.out", c.out);
        // cat passes the file's bytes unchanged, so list_printers sees exactly c.out.
        auto lpstat = write_script(scratch_ / "bin" / "lpstat", "cat '" + (scratch_ / "lpstat.out").string() + "'");
        auto printers = call(with({.lpstat = lpstat}), "list_printers");
        ASSERT_TRUE(printers.ok()) << printers.error();
        EXPECT_EQ(*printers, c.names) << c.out;
    }
}

TEST_F(print_commands, the_printable_page_is_written_exactly_and_opened) {
    // Empty HTML still gives the whole page around nothing.
    for (const std::string html : {"<img src=\"data:image/png;base64,AAAA\">", ""}) {
        auto launcher = recorder("launcher");
        // The recorder appends, so its log is removed for each case.
        fs::remove(scratch_ / "launcher.args");
        // The first launcher does not exist; the command goes on to the second, which records its
        // arguments.
        auto page = call(with({.launchers = {{"/nonexistent/xdg-open"}, {launcher.string()}}}), "print_label_html",
                         {{"html", html}});
        ASSERT_TRUE(page.ok()) << page.error();
        // The command returns the page's path.
        EXPECT_EQ(*page, json((spool() / "label.html").string()));
        // The HTML is wrapped in a fixed document whose script prints at once and closes the
        // window after printing.
        EXPECT_EQ(read_file(spool() / "label.html"),
                  "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Ledrona Label</title></head>\n<body>" +
                      html +
                      "</body>\n<script>window.addEventListener('afterprint',function(){window.close()});"
                      "window.print();</script>\n</html>");
        // The page's path was the launcher's only argument.
        EXPECT_EQ(recorded("launcher"), (spool() / "label.html").string() + "\n");
    }
}

TEST_F(print_commands, the_page_is_not_written_through_a_planted_link) {
    fs::create_directories(spool());
    fs::permissions(spool(), fs::perms::owner_all);
    write_file(scratch_ / "victim", "untouched");
    fs::create_symlink(scratch_ / "victim", spool() / "label.html");
    auto page = call(with({.launchers = {{recorder("launcher").string()}}}), "print_label_html", {{"html", "x"}});
    ASSERT_FALSE(page.ok());
    // label.html is a link to a file outside the spool; the open fails with OS error 40 and the
    // target keeps its content.
    EXPECT_EQ(page.error(), "Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(read_file(scratch_ / "victim"), "untouched");
}

TEST_F(print_commands, the_page_is_not_written_into_a_planted_file_or_a_loose_spool) {
    auto launcher = recorder("launcher");
    auto print_page = [&] { return call(with({.launchers = {{launcher.string()}}}), "print_label_html", {{"html", "x"}}); };
    fs::create_directories(spool());
    fs::permissions(spool(), fs::perms::owner_all);

    // A FIFO no one reads would block the window for ever.
    ASSERT_EQ(mkfifo((spool() / "label.html").c_str(), 0600), 0);
    auto fifo = print_page();
    ASSERT_FALSE(fifo.ok());
    // A FIFO in the page's place is refused by its type, before anything is written.
    EXPECT_EQ(fifo.error(), (spool() / "label.html").string() + " is not a regular file");
    fs::remove(spool() / "label.html");

    // Handing the file to another user needs root, so this case runs only then.
    if (geteuid() == 0) {
        write_file(spool() / "label.html", "another user's");
        fs::permissions(spool() / "label.html", fs::perms::all);
        ASSERT_EQ(chown((spool() / "label.html").c_str(), 65534, 65534), 0);
        auto foreign = print_page();
        ASSERT_FALSE(foreign.ok());
        EXPECT_EQ(foreign.error(), (spool() / "label.html").string() + " belongs to another user");
        EXPECT_EQ(read_file(spool() / "label.html"), "another user's");
        fs::remove(spool() / "label.html");
    }

    // A 0777 spool is refused before label.html is written and before any launcher runs.
    fs::permissions(spool(), fs::perms::all);
    auto loose = print_page();
    ASSERT_FALSE(loose.ok());
    EXPECT_EQ(loose.error(), spool().string() + " has mode 0777, not 0700: remove it so that it is made again user-only");
    EXPECT_FALSE(fs::exists(spool() / "label.html"));
    EXPECT_EQ(recorded("launcher"), "") << "nothing was opened";
}

TEST_F(print_commands, a_failing_launcher_fails_the_page) {
    auto launcher = recorder("launcher", 4);
    auto page = call(with({.launchers = {{launcher.string()}}}), "print_label_html", {{"html", "x"}});
    ASSERT_FALSE(page.ok());
    // The launcher's exit status becomes the error when no print_dialog is given.
    EXPECT_EQ(page.error(), "Launcher " + launcher.string() + " failed with exit status: 4");
}

TEST_F(print_commands, a_page_no_launcher_opened_goes_to_the_print_dialog) {
    // The only launcher exits 4, so the page goes to print_dialog, which receives the page's
    // content rather than its path.
    auto launcher = recorder("launcher", 4);
    std::vector<std::string> shown;
    auto dialog = [&shown](const std::string& page) {
        shown.push_back(page);
        return succeeded();
    };
    auto page = call(with({.launchers = {{launcher.string()}}, .print_dialog = dialog}), "print_label_html", {{"html", "<p>A</p>"}});
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(*page, json((spool() / "label.html").string()));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], read_file(spool() / "label.html"));

    auto refused = [](const std::string&) -> status { return fail("no window to show the print dialog in"); };
    auto nowhere = call(with({.launchers = {{launcher.string()}}, .print_dialog = refused}), "print_label_html", {{"html", "x"}});
    ASSERT_FALSE(nowhere.ok());
    // When the dialog fails too, the launcher's error and the dialog's are joined with "; ".
    EXPECT_EQ(nowhere.error(), "Launcher " + launcher.string() + " failed with exit status: 4; no window to show the print dialog in");

    // An opened page needs no dialog.
    shown.clear();
    // A launcher that exits 0 ends the chain, so the dialog is never called.
    auto opened = call(with({.launchers = {{recorder("opener").string()}}, .print_dialog = dialog}), "print_label_html", {{"html", "x"}});
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_TRUE(shown.empty());
}

// media_name truncates each side toward zero, puts the smaller first, turns negatives and NaN into
// 0 and caps at 4294967295, the largest 32-bit unsigned value: 62.9 x 100 gives 62x100mm, 1e20 x
// 29 gives 29x4294967295mm, and 0.99 x 4294967040 gives 0x4294967040mm.
TEST(media_name, smaller_side_first_truncated_and_saturated) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::tuple<float, float, std::string>> cases = {
        {90, 29, "29x90mm"},
        {29, 90, "29x90mm"},
        {62.9f, 100, "62x100mm"},
        {62, 62, "62x62mm"},
        {-5, 29, "0x29mm"},
        {nan, 29, "0x29mm"},
        {1e20f, 29, "29x4294967295mm"},
        {inf, -inf, "0x4294967295mm"},
        {0.99f, 4294967040.0f, "0x4294967040mm"},
    };
    for (const auto& [w, h, name] : cases) EXPECT_EQ(media_name(w, h), name) << w << " x " << h;
}

TEST_F(print_commands, sizes_beyond_single_precision_saturate) {
    auto lp = recorder("lp");
    // A width of 1e300 is beyond single precision and is capped at 4294967295, while 62.9
    // truncates to 62 and comes first.
    ASSERT_TRUE(call(with({.lp = lp}), "print_label_silent", label_args(tiny_png_base64, "P", 1e300, 62.9, 1)).ok());
    EXPECT_NE(recorded("lp").find("media=62x4294967295mm\n"), std::string::npos) << recorded("lp");
}

}  // namespace
}  // namespace ledrona
