#include "sql_service.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "paths.hpp"
#include "resources.hpp"
#include "serial_worker.hpp"
#include "text.hpp"

namespace ledrona {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view db_prefix = "sqlite:";

struct statement_finalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using statement = std::unique_ptr<sqlite3_stmt, statement_finalizer>;

struct connection_closer {
    void operator()(sqlite3* handle) const { sqlite3_close_v2(handle); }
};

// One open SQLite handle. After it is opened, it is used on its database's
// thread only, but for stop(), which the main thread may call at any time.
class connection {
public:
    connection(sqlite3* handle, sql_limits limits) : handle_(handle), limits_(limits) {}
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;

    sqlite3* get() const { return handle_.get(); }
    const sql_limits& limits() const { return limits_; }

    // Starts the time one statement may run; the progress handler stops it
    // once that has passed, or once the database is being closed.
    void start_clock() { deadline_ = std::chrono::steady_clock::now() + limits_.statement_time; }
    bool must_stop() const { return closing_ || std::chrono::steady_clock::now() > deadline_; }

    // Any thread, while the handle is open: ends the statement under way.
    // The flag covers a statement that starts just after the interrupt, which
    // SQLite would otherwise let run.
    void stop() {
        closing_ = true;
        sqlite3_interrupt(get());
    }

    std::string last_error() const {
        if (sqlite3_errcode(get()) != SQLITE_INTERRUPT) return sqlite3_errmsg(get());
        if (closing_) return "the statement was stopped: the database was closed";
        return "the statement was stopped: it ran longer than " + std::to_string(limits_.statement_time.count()) +
               " ms";
    }

private:
    std::unique_ptr<sqlite3, connection_closer> handle_;
    sql_limits limits_;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    std::atomic<bool> closing_{false};
};

// One open database: its connection and the thread its statements run on,
// one after the other in the order the page sent them. Main thread only.
class database : public resource, public std::enable_shared_from_this<database> {
public:
    database(std::shared_ptr<connection> handle, sql_limits limits)
        : connection_(std::move(handle)), limits_(limits) {
        ++open_count;
    }
    ~database() override { close(nullptr); }

    // Databases the page holds open: each takes up to three file descriptors
    // (the file, its log and the log's index).
    static std::size_t open() { return open_count; }

    // Refused when the statements waiting would hold more than the limit.
    status post(std::function<result<json>(connection&)> run, std::size_t bytes, reply_fn reply) {
        if (!connection_) return fail(closed_text);
        if (queued_bytes_ + bytes > limits_.max_queued_bytes)
            return fail("the statements waiting on this database hold more than " +
                        std::to_string(limits_.max_queued_bytes) + " bytes: wait for their answers");
        queued_bytes_ += bytes;
        worker_.post([run = std::move(run), target = connection_] { return run(*target); },
                     [self = shared_from_this(), bytes, reply = std::move(reply)](result<json> outcome) {
                         self->queued_bytes_ -= bytes;
                         reply(std::move(outcome));
                     });
        return succeeded();
    }

    // Stops the statement under way, refuses those still waiting, and closes
    // the file on the database's thread; `reply` (when given) hears once it
    // is closed. The main loop never waits for any of it.
    void close(reply_fn reply) {
        if (!connection_) {
            if (reply) reply(json(nullptr));
            return;
        }
        --open_count;
        connection_->stop();
        worker_.stop(
            closed_text,
            [last = std::move(connection_)]() mutable {
                last.reset();
                return result<json>(json(nullptr));
            },
            std::move(reply));
    }

    void release() override { close(nullptr); }

private:
    static constexpr const char* closed_text = "the database was closed before this statement ran";
    static inline std::size_t open_count = 0;

    std::shared_ptr<connection> connection_;  // null once closed
    sql_limits limits_;
    std::size_t queued_bytes_ = 0;
    serial_worker worker_;
};

result<std::string> plain_db_name(const std::string& db) {
    auto refused = [&] {
        return fail("invalid database `" + db +
                    "`: expected \"sqlite:NAME\" with NAME a plain file name (no \"/\", not \".\" or \"..\")");
    };
    if (!db.starts_with(db_prefix)) return refused();
    std::string name = db.substr(db_prefix.size());
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return refused();
    return name;
}

// The settings no statement of the page may change.
bool is_locked_pragma(const char* name) {
    constexpr std::array<std::string_view, 3> locked = {"journal_mode", "synchronous", "trusted_schema"};
    return name && std::find(locked.begin(), locked.end(), name) != locked.end();
}

// Every statement of the page passes here when it is prepared. Refused: any
// other database file (ATTACH, which VACUUM INTO also goes through), the
// fts3_tokenizer function (it reads and takes native pointers, bound values
// included), and changing the settings the database was opened with.
int authorize(void*, int action, const char* first, const char* second, const char*, const char*) {
    switch (action) {
    case SQLITE_ATTACH:
        return SQLITE_DENY;
    case SQLITE_FUNCTION:
        return second && sqlite3_stricmp(second, "fts3_tokenizer") == 0 ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_PRAGMA:
        return second && is_locked_pragma(first) ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

int stop_when_due(void* db) { return static_cast<const connection*>(db)->must_stop() ? 1 : 0; }

// A committed row must survive a power cut (the offline queue holds writes
// the server has not seen yet): a write-ahead log with synchronous=FULL syncs
// the log at every commit. (A rollback journal with FULL could still lose the
// last commit, whose journal deletion is not synced; it would need EXTRA.)
// Defensive mode and an untrusted schema keep the page from rewriting the
// schema or making it call functions; both go with WAL.
status configure(connection& db) {
    sqlite3* handle = db.get();
    int ignored = 0;
    if (sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, &ignored) != SQLITE_OK ||
        sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, &ignored) != SQLITE_OK ||
        sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &ignored) != SQLITE_OK)
        return fail(db.last_error());
    // Another handle on the same file (the page may open it twice) is
    // waited for rather than failing with "database is locked".
    sqlite3_busy_timeout(handle, static_cast<int>(db.limits().statement_time.count()));
    if (sqlite3_exec(handle, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr, nullptr) !=
        SQLITE_OK)
        return fail(db.last_error());
    sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_set_authorizer(handle, authorize, nullptr);
    sqlite3_progress_handler(handle, 1000, stop_when_due, &db);
    return succeeded();
}

// Absent, or a regular file: a link (to a file outside the data directory),
// a FIFO or a device is not opened.
status absent_or_regular(const fs::path& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return succeeded();
        return fail(path.filename().string() + ": " + os_error_text(errno));
    }
    if (!S_ISREG(st.st_mode)) return fail(path.filename().string() + " is not a regular file");
    return succeeded();
}

// An empty file, or one that starts as every SQLite database does: any other
// file in the data directory (the provisioning file) is not made into one.
status empty_or_database(const fs::path& path) {
    constexpr std::string_view header("SQLite format 3\0", 16);
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? succeeded() : fail(path.filename().string() + ": " + os_error_text(errno));
    std::array<char, header.size()> start{};
    ssize_t got = ::read(fd, start.data(), start.size());
    ::close(fd);
    if (got == 0 || std::string_view(start.data(), static_cast<std::size_t>(std::max<ssize_t>(got, 0))) == header)
        return succeeded();
    return fail(path.filename().string() + " is not a SQLite database");
}

// The file and the files SQLite keeps beside it.
status openable(const fs::path& file) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        if (auto checked = absent_or_regular(file.string() + suffix); !checked) return checked;
    return empty_or_database(file);
}

result<json> sql_load(const sql_limits& limits, const json& args) {
    auto name = plain_db_name(args.at("db").get<std::string>());
    if (!name) return fail(name.error());
    if (database::open() >= limits.max_open)
        return fail("cannot open " + *name + ": " + std::to_string(limits.max_open) +
                    " databases are open already; close one first");
    auto made = ensure_data_dir();
    if (!made) return fail(made.error());
    // SQLite's no-follow refuses a link anywhere in the path: the directory's
    // own path (which may hold links the user made) is resolved first, so
    // that it refuses only a link in the file's place, as openable() does.
    std::error_code ec;
    const fs::path file = fs::canonical(*made, ec) / *name;
    if (ec) return fail("cannot open " + *name + ": " + ec.message());
    if (auto checked = openable(file); !checked) return fail("cannot open " + *name + ": " + checked.error());

    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    auto opened = std::make_shared<connection>(handle, limits);
    if (rc != SQLITE_OK) return fail("cannot open " + *name + ": " + opened->last_error());
    if (auto configured = configure(*opened); !configured)
        return fail("cannot open " + *name + ": " + configured.error());
    return json(add_resource(std::make_shared<database>(std::move(opened), limits)));
}

result<std::shared_ptr<database>> find_database(const json& args) {
    auto rid = args.at("rid").get<resource_id>();
    if (auto db = find_resource_as<database>(rid)) return db;
    return fail("no database is open under rid " + std::to_string(rid));
}

result<statement> prepare_one(connection& db, const std::string& query) {
    // SQLite reads up to a NUL, so anything after one would be dropped unseen.
    if (query.find('\0') != std::string::npos) return fail("the query holds a NUL character");
    db.start_clock();
    const char* end = query.data() + query.size();
    const char* tail = nullptr;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), query.data(), static_cast<int>(query.size()), &raw, &tail) != SQLITE_OK)
        return fail(db.last_error());
    statement first(raw);
    if (!first) return fail("the query holds no statement");

    sqlite3_stmt* extra = nullptr;
    int rc = sqlite3_prepare_v2(db.get(), tail, static_cast<int>(end - tail), &extra, nullptr);
    statement second(extra);
    if (rc != SQLITE_OK || second) return fail("only one statement per call is accepted");
    return first;
}

// 0-based index into `values` for the parameter named `name` ($N or ?N).
std::optional<std::size_t> parameter_position(const char* name) {
    std::string_view digits(name + 1);
    if ((name[0] != '$' && name[0] != '?') || digits.empty() || digits.size() > 6 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::size_t n = std::stoul(std::string(digits));
    if (n == 0) return std::nullopt;
    return n - 1;
}

int bind_value(sqlite3_stmt* s, int index, const json& value) {
    switch (value.type()) {
    case json::value_t::null:
        return sqlite3_bind_null(s, index);
    case json::value_t::boolean:
        return sqlite3_bind_int(s, index, value.get<bool>() ? 1 : 0);
    case json::value_t::number_integer:
        return sqlite3_bind_int64(s, index, value.get<std::int64_t>());
    case json::value_t::number_unsigned:
        if (value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return sqlite3_bind_int64(s, index, value.get<std::int64_t>());
        return sqlite3_bind_double(s, index, value.get<double>());
    case json::value_t::number_float:
        return sqlite3_bind_double(s, index, value.get<double>());
    case json::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        return sqlite3_bind_text64(s, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    default: {
        std::string text = value.dump();
        return sqlite3_bind_text64(s, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

status bind_values(const connection& db, sqlite3_stmt* s, const json& values) {
    std::vector<bool> used(values.size(), false);
    for (int i = 1; i <= sqlite3_bind_parameter_count(s); ++i) {
        const char* name = sqlite3_bind_parameter_name(s, i);
        std::optional<std::size_t> position =
            name ? parameter_position(name) : std::optional<std::size_t>(static_cast<std::size_t>(i - 1));
        std::string label = name ? name : "?" + std::to_string(i);
        if (!position) return fail("unsupported parameter " + label + ": use $1 … $n");
        if (*position >= values.size()) return fail("no value for parameter " + label);
        if (bind_value(s, i, values[*position]) != SQLITE_OK) return fail(db.last_error());
        used[*position] = true;
    }
    for (std::size_t i = 0; i < used.size(); ++i)
        if (!used[i]) return fail("value " + std::to_string(i + 1) + " is bound to no parameter");
    return succeeded();
}

result<statement> prepare_bound(connection& db, const json& args) {
    auto s = prepare_one(db, args.at("query").get<std::string>());
    if (!s) return fail(s.error());
    if (auto bound = bind_values(db, s->get(), args.at("values")); !bound) return fail(bound.error());
    return s;
}

json column_value(sqlite3_stmt* s, int column) {
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(s, column);
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, column);
    case SQLITE_TEXT: {
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
        return utf8_lossy(std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(s, column))));
    }
    case SQLITE_BLOB: {
        auto bytes = static_cast<const unsigned char*>(sqlite3_column_blob(s, column));
        return json(std::vector<unsigned char>(bytes, bytes + sqlite3_column_bytes(s, column)));
    }
    default:
        return nullptr;
    }
}

result<json> sql_execute(connection& db, const json& args) {
    auto s = prepare_bound(db, args);
    if (!s) return fail(s.error());
    sqlite3* handle = db.get();
    auto changes_before = sqlite3_total_changes64(handle);
    int rc;
    while ((rc = sqlite3_step(s->get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return fail(db.last_error());
    // sqlite3_changes64 keeps the count of the last INSERT/UPDATE/DELETE, so
    // a statement that changed nothing reports 0 rather than that count.
    auto rows = sqlite3_total_changes64(handle) == changes_before ? 0 : sqlite3_changes64(handle);
    return json{{"rowsAffected", rows}, {"lastInsertId", sqlite3_last_insert_rowid(handle)}};
}

// What a value takes in the reply, roughly: its bytes, or 8 for a number.
std::size_t value_size(sqlite3_stmt* s, int column) {
    int type = sqlite3_column_type(s, column);
    if (type == SQLITE_TEXT || type == SQLITE_BLOB) return static_cast<std::size_t>(sqlite3_column_bytes(s, column));
    return 8;
}

result<json> sql_select(connection& db, const json& args) {
    auto s = prepare_bound(db, args);
    if (!s) return fail(s.error());
    const sql_limits& limits = db.limits();
    json rows = json::array();
    std::size_t bytes = 0;
    int rc;
    while ((rc = sqlite3_step(s->get())) == SQLITE_ROW) {
        if (rows.size() == limits.max_rows)
            return fail("the result holds more than " + std::to_string(limits.max_rows) + " rows: select fewer");
        json row = json::object();
        for (int c = 0; c < sqlite3_column_count(s->get()); ++c) {
            bytes += value_size(s->get(), c);
            if (bytes > limits.max_bytes)
                return fail("the result holds more than " + std::to_string(limits.max_bytes) +
                            " bytes: select fewer");
            row[utf8_lossy(sqlite3_column_name(s->get(), c))] = column_value(s->get(), c);
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) return fail(db.last_error());
    return rows;
}

// What a statement takes while it waits: its text and values.
std::size_t statement_bytes(const json& args) {
    std::size_t bytes = args.at("query").get_ref<const std::string&>().size();
    for (const auto& value : args.at("values"))
        bytes += value.is_string() ? value.get_ref<const std::string&>().size()
                                   : (value.is_structured() ? value.dump().size() : sizeof(double));
    return bytes;
}

// A statement runs on its database's thread, so that a synced commit never
// stalls the main loop (and the HTTP service's work on it).
service_handler on_database_thread(result<json> (*run)(connection&, const json&)) {
    return [run](const json& args, reply_fn reply) {
        auto db = find_database(args);
        if (!db) return reply(fail(db.error()));
        auto work = [run, args](connection& target) { return run(target, args); };
        if (auto posted = (*db)->post(std::move(work), statement_bytes(args), reply); !posted)
            reply(fail(posted.error()));
    };
}

// Answers once the file is closed; statements still waiting are refused.
void sql_close(const json& args, reply_fn reply) {
    auto db = find_database(args);
    if (!db) return reply(fail(db.error()));
    (*db)->close(std::move(reply));
    release_resource(args.at("rid").get<resource_id>());
}

}  // namespace

void register_sql_service(registry& r) { register_sql_service(r, sql_limits{}); }

void register_sql_service(registry& r, sql_limits limits) {
    r.add_command("sql_load", {{"db", arg_type::string}}, [limits](const json& args) { return sql_load(limits, args); });
    std::vector<arg_spec> statement_args = {
        {"rid", arg_type::u32}, {"query", arg_type::string}, {"values", arg_type::array}};
    r.add_service("sql_execute", statement_args, on_database_thread(sql_execute));
    r.add_service("sql_select", statement_args, on_database_thread(sql_select));
    r.add_service("sql_close", {{"rid", arg_type::u32}}, sql_close);
    register_resource_close(r);
}

}  // namespace ledrona
