/*
 * Tests the SQL service against real SQLite files under a scratch XDG_DATA_HOME. The fixture
 * registers the service, opens offline_queue.db through sql_load to get a rid, and creates an
 * items table. Helpers wrap sql_execute and sql_select with positional values, and start_statement
 * sends without waiting, so that several statements can be queued on one rid. Subclasses register
 * again with smaller or larger sql_limits to reach the time, row, byte and queue limits. The tests
 * cover binding, the one-statement rule, file name and file type checks, the cap on open handles,
 * ordering and cancellation on close or release_all_resources, and settings and functions the page
 * may not use.
 */
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

#include "commands_test_support.hpp"
#include "resources.hpp"
#include "sql_service.hpp"

namespace ledrona {
namespace {

using testing::answer;
using testing::call;
using testing::run_until;
using testing::start;
using testing::wait_for;
using testing::write_file;
namespace fs = std::filesystem;

// A real database file in a scratch data directory.
class sql_service : public ::testing::Test {
protected:
    void SetUp() override {
        // XDG_DATA_HOME must be set before sql_load so that the database lands in the scratch
        // directory that data_dir() points into.
        setenv("XDG_DATA_HOME", scratch_.path().c_str(), 1);
        register_sql_service(services_);
        // A "sqlite:" prefix followed by a bare file name is the only form accepted, as the file
        // name test below shows.
        auto rid = call(services_, "sql_load", {{"db", "sqlite:offline_queue.db"}});
        ASSERT_TRUE(rid.ok()) << rid.error();
        // Every later call addresses the database through this u32 rid, and TearDown releases it.
        rid_ = rid->get<std::uint32_t>();
        ASSERT_TRUE(execute("CREATE TABLE IF NOT EXISTS items (id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, "
                            "price REAL, note TEXT)")
                        .ok());
    }
    // Closing a rid that is already closed or unknown succeeds (see the 999999 check), so TearDown
    // does not fail after tests that closed or replaced the handle.
    void TearDown() override { (void)call(services_, "resource_close", {{"rid", rid_}}); }

    result<json> execute(const std::string& query, json values = json::array()) {
        return call(services_, "sql_execute", {{"rid", rid_}, {"query", query}, {"values", std::move(values)}});
    }
    result<json> select(const std::string& query, json values = json::array()) {
        return call(services_, "sql_select", {{"rid", rid_}, {"query", query}, {"values", std::move(values)}});
    }
    // Sends a statement without waiting for its answer.
    answer start_statement(std::string_view command, const std::string& query, json values = json::array()) {
        // The returned answer is filled in later and read with wait_for, which lets a test queue
        // many statements before any completes.
        return start(services_, command, {{"rid", rid_}, {"query", query}, {"values", std::move(values)}});
    }
    fs::path data_dir() const { return scratch_ / "com.varbelon.ledrona-kiosk"; }

    testing::scratch_dir scratch_;
    registry services_;
    std::uint32_t rid_ = 0;
};

TEST_F(sql_service, the_database_is_a_file_in_a_user_only_data_directory) {
    EXPECT_TRUE(fs::is_regular_file(data_dir() / "offline_queue.db"));
    struct stat st {};
    ASSERT_EQ(stat(data_dir().c_str(), &st), 0);
    // The data directory allows only its owner, with mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(sql_service, inserts_report_rows_and_ids_and_select_returns_typed_rows) {
    auto first =
        execute("INSERT INTO items (name, qty, price, note) VALUES ($1, $2, $3, $4)", {"Drill", 3, 19.5, nullptr});
    ASSERT_TRUE(first.ok()) << first.error();
    // An execute reports rowsAffected and lastInsertId. The first row of the new table gets id 1.
    EXPECT_EQ(*first, (json{{"rowsAffected", 1}, {"lastInsertId", 1}}));
    // true binds as the integer 1, so Saw's qty starts at 1.
    auto second = execute("INSERT INTO items (name, qty) VALUES ($1, $2)", {"Saw", true});
    EXPECT_EQ(*second, (json{{"rowsAffected", 1}, {"lastInsertId", 2}}));

    auto updated = execute("UPDATE items SET qty = qty + $1", {1});
    // The update touches both rows: Drill goes from 3 to 4 and Saw from 1 to 2.
    EXPECT_EQ((*updated)["rowsAffected"], 2);
    auto created = execute("CREATE TABLE IF NOT EXISTS other (x)");
    // A DDL statement reports 0 rather than carrying over the 2 from the UPDATE before it.
    EXPECT_EQ((*created)["rowsAffected"], 0) << "a statement that changes no row reports none";

    // Blobs come back as arrays of byte values, REAL stays fractional, and NULL comes back as
    // null.
    auto rows = select("SELECT id, name, qty, price, note, x'00ff' AS bytes FROM items ORDER BY id");
    ASSERT_TRUE(rows.ok()) << rows.error();
    EXPECT_EQ(*rows, json::parse(R"([
        {"id": 1, "name": "Drill", "qty": 4, "price": 19.5, "note": null, "bytes": [0, 255]},
        {"id": 2, "name": "Saw", "qty": 2, "price": null, "note": null, "bytes": [0, 255]}
    ])"));
}

TEST_F(sql_service, releasing_every_handle_closes_the_database_for_the_old_page) {
    // Releasing every handle, as happens when the page is replaced, makes the old rid fail.
    release_all_resources();
    auto orphaned = select("SELECT 1");
    ASSERT_FALSE(orphaned.ok());
    auto reopened = call(services_, "sql_load", {{"db", "sqlite:offline_queue.db"}});
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    // The reopened handle gets a different rid, so the released number does not reach the new
    // connection.
    EXPECT_NE(reopened->get<std::uint32_t>(), rid_);
    rid_ = reopened->get<std::uint32_t>();
    // The items table is still there: its data lives in the file, not in the closed connection.
    EXPECT_TRUE(select("SELECT count(*) AS n FROM items").ok());
}

TEST_F(sql_service, values_bind_by_their_number_whatever_the_order_they_appear_in) {
    struct bind_case {
        std::string query;
        json values;
        json row;
    };
    // $n binds values[n-1], whatever order the numbers appear in, and a number used twice reuses
    // its value. ?N works the same way, and bare ? takes values in order. Booleans become 1 and 0.
    // 9007199254740993, which is 2^53 + 1, comes back exact, so integers are not passed through a
    // double. 18446744073709551615 exceeds int64 and is bound as real. Objects and arrays bind as
    // compact JSON text, and UTF-8 text round-trips.
    const std::vector<bind_case> cases = {
        {"SELECT $2 AS b, $1 AS a", {"one", "two"}, {{"b", "two"}, {"a", "one"}}},
        {"SELECT $1 AS a, $1 AS again", {7}, {{"a", 7}, {"again", 7}}},
        {"SELECT ?2 AS b, ?1 AS a", {1, 2}, {{"b", 2}, {"a", 1}}},
        {"SELECT ? AS a, ? AS b", {1, 2}, {{"a", 1}, {"b", 2}}},
        {"SELECT $1 AS t, $2 AS f, $3 AS n", {true, false, nullptr}, {{"t", 1}, {"f", 0}, {"n", nullptr}}},
        {"SELECT $1 AS big, $2 AS neg, $3 AS real",
         {9007199254740993LL, -42, 0.25},
         {{"big", 9007199254740993LL}, {"neg", -42}, {"real", 0.25}}},
        {"SELECT typeof($1) AS t", {18446744073709551615ULL}, {{"t", "real"}}},
        {"SELECT $1 AS o, $2 AS a", {{{"k", "v"}}, {1, 2}}, {{"o", "{\"k\":\"v\"}"}, {"a", "[1,2]"}}},
        {"SELECT $1 AS s", {"caf\xc3\xa9 \xe2\x9c\x93"}, {{"s", "caf\xc3\xa9 \xe2\x9c\x93"}}},
    };
    for (const auto& c : cases) {
        auto rows = select(c.query, c.values);
        ASSERT_TRUE(rows.ok()) << c.query << ": " << rows.error();
        EXPECT_EQ(*rows, json::array({c.row})) << c.query;
    }
}

TEST_F(sql_service, injection_attempts_stay_data) {
    const std::string hostile = "x'); DROP TABLE items; --";
    // The text is bound as a value, so it is stored literally and the table survives.
    ASSERT_TRUE(execute("INSERT INTO items (name) VALUES ($1)", {hostile}).ok());
    auto rows = select("SELECT name FROM items WHERE name = $1", {hostile});
    ASSERT_TRUE(rows.ok()) << rows.error();
    EXPECT_EQ(*rows, json::array({{{"name", hostile}}}));
}

TEST_F(sql_service, a_second_statement_is_refused_not_skipped) {
    // Two statements in one string are refused before either runs, so even the INSERT leaves no
    // row (count stays 0).
    auto refused = execute("INSERT INTO items (name) VALUES ('a'); DROP TABLE items");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "only one statement per call is accepted");
    EXPECT_TRUE(select("SELECT count(*) AS n FROM items").ok()) << "the table is still there";
    EXPECT_EQ((*select("SELECT count(*) AS n FROM items"))[0]["n"], 0) << "and nothing ran";

    // SQLite stops reading at a NUL; what follows it is refused, not ignored.
    using namespace std::string_literals;
    // The s suffix keeps the NUL inside the std::string, so the refusal is checked on the whole
    // text, not just the part before it.
    auto hidden = execute("INSERT INTO items (name) VALUES ('a');\0DROP TABLE items"s);
    ASSERT_FALSE(hidden.ok());
    EXPECT_EQ(hidden.error(), "the query holds a NUL character");
    EXPECT_EQ((*select("SELECT count(*) AS n FROM items"))[0]["n"], 0);

    // A trailing comment and an empty statement after the first one do not count as a second
    // statement.
    EXPECT_TRUE(execute("INSERT INTO items (name) VALUES ('a'); -- trailing comment\n;").ok());
}

TEST_F(sql_service, parameters_and_values_must_match) {
    // The cases are too few values; too many values; $2 alone with two values, which leaves value
    // 1 unbound; named and $0 parameters; SQLite's own error text passed through; and a
    // whitespace-only query.
    const std::vector<std::tuple<std::string, json, std::string>> cases = {
        {"SELECT $1, $2", {1}, "no value for parameter $2"},
        {"SELECT $1", {1, 2}, "value 2 is bound to no parameter"},
        {"SELECT $2", {1, 2}, "value 1 is bound to no parameter"},
        {"SELECT :name", {1}, "unsupported parameter :name: use $1 … $n"},
        {"SELECT $0", {1}, "unsupported parameter $0: use $1 … $n"},
        {"SELECT * FROM missing_table", json::array(), "no such table: missing_table"},
        {"  ", json::array(), "the query holds no statement"},
    };
    for (const auto& [query, values, error] : cases) {
        auto refused = select(query, values);
        ASSERT_FALSE(refused.ok()) << query;
        EXPECT_EQ(refused.error(), error) << query;
    }
}

TEST_F(sql_service, only_plain_file_names_in_the_data_directory_are_opened) {
    // The refused names are an empty name, . and .., names that climb out or hold a separator, an
    // absolute path, a name without the "sqlite:" prefix, and a name built with an explicit length
    // so that its NUL is kept.
    const std::vector<std::string> refused_names = {
        "sqlite:",       "sqlite:..",          "sqlite:.",         "sqlite:../escape.db",
        "sqlite:a/b.db", "sqlite:/tmp/abs.db", "offline_queue.db", std::string("sqlite:x\0y.db", 14)};
    for (const auto& db : refused_names) {
        auto refused = call(services_, "sql_load", {{"db", db}});
        ASSERT_FALSE(refused.ok()) << db;
        EXPECT_TRUE(refused.error().starts_with("invalid database `")) << refused.error();
    }
    // The ../escape.db attempt must not create a file next to the data directory.
    EXPECT_FALSE(fs::exists(scratch_ / "escape.db"));
}

TEST_F(sql_service, rows_survive_closing_and_reopening) {
    ASSERT_TRUE(execute("INSERT INTO items (name) VALUES ($1)", {"kept"}).ok());
    // After sql_close, any use of the rid reports that no database is open under it.
    auto closed = call(services_, "sql_close", {{"rid", rid_}});
    ASSERT_TRUE(closed.ok()) << closed.error();
    auto gone = execute("SELECT 1");
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error(), "no database is open under rid " + std::to_string(rid_));

    // Reopening by name yields a new rid, and the committed row reads back.
    rid_ = call(services_, "sql_load", {{"db", "sqlite:offline_queue.db"}})->get<std::uint32_t>();
    EXPECT_EQ(*select("SELECT name FROM items"), json::parse(R"([{"name": "kept"}])"));
    EXPECT_TRUE(call(services_, "resource_close", {{"rid", 999999}}).ok()) << "releasing an unknown handle is harmless";
}

TEST_F(sql_service, statements_sent_at_once_run_in_order_and_closing_refuses_those_not_started) {
    // Forty inserts set qty to 1 through 40, one UPDATE doubles them all, then a sum: 2 × (40 × 41
    // / 2) = 2 × 820 = 1640. That total is only reached if the select ran after all 41 writes on
    // the same rid.
    constexpr int count = 40;
    std::vector<answer> inserts;
    for (int i = 1; i <= count; ++i)
        inserts.push_back(start_statement("sql_execute", "INSERT INTO items (name, qty) VALUES ($1, $2)",
                                          {"item " + std::to_string(i), i}));
    answer doubled = start_statement("sql_execute", "UPDATE items SET qty = qty * 2");
    answer seen = start_statement("sql_select", "SELECT sum(qty) AS total FROM items");
    EXPECT_EQ(*wait_for(seen), json::parse(R"([{"total": 1640}])")) << "the select saw every write sent before it";
    // The i-th insert getting id i shows that the inserts ran in the order they were sent.
    for (int i = 1; i <= count; ++i) EXPECT_EQ((*wait_for(inserts[i - 1]))["lastInsertId"], i);
    // The UPDATE touches all 40 rows.
    EXPECT_EQ((*wait_for(doubled))["rowsAffected"], count);

    // Closing: what ran is kept, what waited is refused, what was under way
    // is stopped (and so undone).
    std::vector<answer> late_inserts;
    for (int i = 1; i <= count; ++i)
        late_inserts.push_back(start_statement("sql_execute", "INSERT INTO items (name) VALUES ('late')"));
    // The close happens while the late inserts are still queued, so their answers fall into three
    // groups.
    ASSERT_TRUE(call(services_, "sql_close", {{"rid", rid_}}).ok());
    // A statement sent after the close carries a rid that no longer names an open database.
    answer after_close = start_statement("sql_select", "SELECT 1");
    int kept = 0;
    int refused = 0;
    for (auto& late : late_inserts) {
        auto outcome = wait_for(late);
        if (outcome.ok()) {
            // Once one late insert is refused, none sent after it may have run, so the kept
            // inserts all come before the refused ones.
            EXPECT_EQ(refused, 0) << "a statement ran after one sent before it was refused";
            ++kept;
        } else if (outcome.error() == "the database was closed before this statement ran") {
            ++refused;
        } else {
            EXPECT_EQ(outcome.error(), "the statement was stopped: the database was closed");
        }
    }
    EXPECT_EQ(wait_for(after_close).error(), "no database is open under rid " + std::to_string(rid_));

    rid_ = call(services_, "sql_load", {{"db", "sqlite:offline_queue.db"}})->get<std::uint32_t>();
    // The number of 'late' rows equals the number of successful answers, so a stopped insert left
    // no row.
    EXPECT_EQ(*select("SELECT count(*) AS n FROM items WHERE name = 'late'"), (json::array({{{"n", kept}}})));
}

TEST_F(sql_service, only_an_absent_file_or_a_database_is_opened_and_no_link) {
    const fs::path outside = scratch_ / "outside.db";
    // An empty file outside the data directory serves as the target of the links planted below.
    write_file(outside, "");
    write_file(data_dir() / "notes.txt", "{\"version\": 1}");
    // An empty file is accepted like a new database, as the open at the end shows.
    write_file(data_dir() / "empty.db", "");
    fs::create_symlink(outside, data_dir() / "link.db");
    fs::create_symlink(scratch_ / "nowhere.db", data_dir() / "dangling.db");
    // This link carries the name of logged.db's WAL companion, so opening logged.db is refused and
    // the error names the -wal file, although logged.db itself does not exist.
    fs::create_symlink(outside, data_dir() / "logged.db-wal");
    ASSERT_EQ(mkfifo((data_dir() / "fifo.db").c_str(), 0600), 0);

    const std::vector<std::pair<std::string, std::string>> refused = {
        {"link.db", "cannot open link.db: link.db is not a regular file"},
        {"dangling.db", "cannot open dangling.db: dangling.db is not a regular file"},
        {"logged.db", "cannot open logged.db: logged.db-wal is not a regular file"},
        {"fifo.db", "cannot open fifo.db: fifo.db is not a regular file"},
        {"notes.txt", "cannot open notes.txt: notes.txt is not a SQLite database"},
    };
    for (const auto& [name, error] : refused) {
        auto opened = call(services_, "sql_load", {{"db", "sqlite:" + name}});
        ASSERT_FALSE(opened.ok()) << name;
        EXPECT_EQ(opened.error(), error);
    }
    // The outside file stays empty, the dangling link's target is never created, and notes.txt is
    // unchanged: each refusal comes before anything is written.
    EXPECT_EQ(fs::file_size(outside), 0u);
    EXPECT_FALSE(fs::exists(scratch_ / "nowhere.db"));
    EXPECT_EQ(testing::read_file(data_dir() / "notes.txt"), "{\"version\": 1}");

    auto empty = call(services_, "sql_load", {{"db", "sqlite:empty.db"}});
    ASSERT_TRUE(empty.ok()) << empty.error();
    // The rid JSON returned by sql_load is passed back as-is.
    EXPECT_TRUE(call(services_, "sql_close", {{"rid", *empty}}).ok());
}

TEST_F(sql_service, at_most_sixteen_databases_are_open_at_once) {
    // The fixture's handle counts as the first of the 16.
    std::vector<json> opened = {rid_};
    for (int i = 1; i < 16; ++i) {
        auto rid = call(services_, "sql_load", {{"db", "sqlite:many-" + std::to_string(i) + ".db"}});
        ASSERT_TRUE(rid.ok()) << rid.error();
        opened.push_back(*rid);
    }
    // The 17th open is refused, and its file is not created.
    auto refused = call(services_, "sql_load", {{"db", "sqlite:one-too-many.db"}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "cannot open one-too-many.db: 16 databases are open already; close one first");
    EXPECT_FALSE(fs::exists(data_dir() / "one-too-many.db"));

    // Closing one handle frees a slot for the next open.
    ASSERT_TRUE(call(services_, "sql_close", {{"rid", opened.back()}}).ok());
    auto after_close = call(services_, "sql_load", {{"db", "sqlite:one-too-many.db"}});
    ASSERT_TRUE(after_close.ok()) << after_close.error();
    opened.back() = *after_close;
    // Handles 1 to 15 are closed here, while the fixture's rid at index 0 is left for TearDown.
    for (std::size_t i = 1; i < opened.size(); ++i) (void)call(services_, "sql_close", {{"rid", opened[i]}});
}

TEST_F(sql_service, two_handles_on_one_file_take_turns_to_write) {
    // A second handle on the same file. The 100 writes alternate between the two rids, and each
    // must succeed, with none failing because the other handle holds the write lock.
    auto second = call(services_, "sql_load", {{"db", "sqlite:offline_queue.db"}});
    ASSERT_TRUE(second.ok()) << second.error();
    std::vector<answer> writes;
    for (int i = 0; i < 100; ++i)
        writes.push_back(start(services_, "sql_execute",
                               {{"rid", i % 2 ? *second : json(rid_)},
                                {"query", "INSERT INTO items (name) VALUES ($1)"},
                                {"values", {"write " + std::to_string(i)}}}));
    for (auto& write : writes) {
        auto written = wait_for(write);
        EXPECT_TRUE(written.ok()) << written.error();
    }
    EXPECT_EQ(*select("SELECT count(*) AS n FROM items"), json::parse(R"([{"n": 100}])"));
    EXPECT_TRUE(call(services_, "sql_close", {{"rid", *second}}).ok());
}

TEST_F(sql_service, a_fresh_database_keeps_committed_rows_across_a_power_cut) {
    // Write-ahead log synced on every commit; the schema is not trusted.
    EXPECT_EQ(*select("PRAGMA journal_mode"), json::parse(R"([{"journal_mode": "wal"}])"));
    EXPECT_EQ(*select("PRAGMA synchronous"), json::parse(R"([{"synchronous": 2}])"));
    EXPECT_EQ(*select("PRAGMA trusted_schema"), json::parse(R"([{"trusted_schema": 0}])"));
}

TEST_F(sql_service, the_page_cannot_loosen_the_settings_it_was_opened_with) {
    // Each attempt to change these settings is refused with "not authorized", including the
    // schema-qualified form, and the values read back unchanged afterwards.
    for (const std::string query : {"PRAGMA synchronous = OFF", "PRAGMA main.synchronous = 1",
                                    "PRAGMA journal_mode = DELETE", "PRAGMA journal_mode = OFF",
                                    "PRAGMA trusted_schema = ON"}) {
        auto refused = execute(query);
        ASSERT_FALSE(refused.ok()) << query;
        EXPECT_EQ(refused.error(), "not authorized") << query;
    }
    EXPECT_EQ(*select("PRAGMA journal_mode"), json::parse(R"([{"journal_mode": "wal"}])"));
    EXPECT_EQ(*select("PRAGMA synchronous"), json::parse(R"([{"synchronous": 2}])"));

    // Defensive mode: the schema cannot be rewritten by hand.
    ASSERT_TRUE(execute("PRAGMA writable_schema = ON").ok());
    auto rewrite = execute("UPDATE sqlite_master SET sql = 'CREATE TABLE items (x)' WHERE name = 'items'");
    ASSERT_FALSE(rewrite.ok());
    EXPECT_EQ(rewrite.error(), "table sqlite_master may not be modified");
}

TEST_F(sql_service, the_fts3_tokenizer_function_neither_reveals_nor_takes_an_address) {
    // 8 bytes standing in for a pointer the page made up.
    const json made_up = std::string("AAAAAAAA");
    // Both the one-argument form and the two-argument form are refused by the function's name,
    // whether the arguments are literals or bound values.
    const std::vector<std::pair<std::string, json>> cases = {
        {"SELECT fts3_tokenizer('simple') AS p", json::array()},
        {"SELECT fts3_tokenizer($1) AS p", json::array({"simple"})},
        {"SELECT fts3_tokenizer('planted', x'4141414141414141') AS p", json::array()},
        {"SELECT fts3_tokenizer('planted', $1) AS p", json::array({made_up})},
    };
    for (const auto& [query, values] : cases) {
        auto refused = select(query, values);
        ASSERT_FALSE(refused.ok()) << query << " returned " << refused->dump();
        EXPECT_EQ(refused.error(), "not authorized to use function: fts3_tokenizer") << query;
    }
    // Only the built-in tokenizers remain.
    auto planted = execute("CREATE VIRTUAL TABLE docs USING fts3(body, tokenize=planted)");
    ASSERT_FALSE(planted.ok());
    EXPECT_EQ(planted.error(), "unknown tokenizer: planted");
    EXPECT_TRUE(execute("CREATE VIRTUAL TABLE docs USING fts3(body, tokenize=simple)").ok());
}

TEST_F(sql_service, no_statement_writes_a_file_outside_the_data_directory) {
    const fs::path outside = scratch_ / "outside.db";
    // ATTACH is refused as it is prepared; VACUUM INTO attaches its target
    // when it runs, and is refused then.
    const std::vector<std::tuple<std::string, json, std::string>> cases = {
        {"ATTACH $1 AS other", json::array({outside.string()}), "not authorized"},
        {"ATTACH $1 AS other", json::array({"file:" + outside.string() + "?mode=rwc"}), "not authorized"},
        {"ATTACH 'attached.db' AS other", json::array(), "not authorized"},
        {"VACUUM INTO $1", json::array({outside.string()}), "authorization denied"},
        {"VACUUM main INTO $1", json::array({"file:" + outside.string() + "?mode=rwc"}), "authorization denied"},
    };
    for (const auto& [query, values, error] : cases) {
        auto refused = execute(query, values);
        ASSERT_FALSE(refused.ok()) << query;
        EXPECT_EQ(refused.error(), error) << query;
        // After each refusal, the outside target must not exist.
        EXPECT_FALSE(fs::exists(outside)) << query;
    }
    EXPECT_FALSE(fs::exists(data_dir() / "attached.db"));
    // The relative name must not create a file in the data directory or in the current directory.
    EXPECT_FALSE(fs::exists("attached.db"));
}

// Small limits, so that the test reaches them quickly.
class limited_sql_service : public sql_service {
protected:
    void SetUp() override {
        // The limits are 200 ms per statement, 1000 rows and 1 MiB per result, and 1 MiB of bytes
        // queued per database.
        sql_limits limits{.statement_time = std::chrono::milliseconds(200),
                          .max_rows = 1000,
                          .max_bytes = 1 << 20,
                          .max_queued_bytes = 1 << 20};
        setenv("XDG_DATA_HOME", scratch_.path().c_str(), 1);
        register_sql_service(services_, limits);
        // A separate fresh file is used here, without the fixture's items table.
        rid_ = call(services_, "sql_load", {{"db", "sqlite:limits.db"}})->get<std::uint32_t>();
    }
};

TEST_F(limited_sql_service, a_statement_that_runs_too_long_or_returns_too_much_is_stopped_with_a_clear_error) {
    const std::string endless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) ";
    // The recursive CTE never ends and count(*) never yields a row, so only the time limit stops
    // it, through both execute and select.
    auto counted = execute(endless + "SELECT count(*) FROM c");
    ASSERT_FALSE(counted.ok());
    EXPECT_EQ(counted.error(), "the statement was stopped: it ran longer than 200 ms");
    auto selected_count = select(endless + "SELECT count(*) AS n FROM c");
    ASSERT_FALSE(selected_count.ok());
    EXPECT_EQ(selected_count.error(), "the statement was stopped: it ran longer than 200 ms");

    // Here rows stream out, so the row limit is reached before the time limit.
    auto rows = select(endless + "SELECT x FROM c");
    ASSERT_FALSE(rows.ok());
    EXPECT_EQ(rows.error(), "the result holds more than 1000 rows: select fewer");
    // 20 blobs of 100000 bytes make 2000000 bytes, more than 1048576, so this select fails on
    // bytes rather than on rows.
    auto bytes = select(endless + "SELECT randomblob(100000) AS b FROM c LIMIT 20");
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error(), "the result holds more than 1048576 bytes: select fewer");

    // Right at the limits, and afterwards, the database answers as usual.
    auto most_rows = select(endless + "SELECT x FROM c LIMIT 1000");
    ASSERT_TRUE(most_rows.ok()) << most_rows.error();
    EXPECT_EQ(most_rows->size(), 1000u);
    // The handle still answers after the stopped statements.
    EXPECT_EQ(*select("SELECT 1 AS one"), json::parse(R"([{"one": 1}])"));
}

TEST_F(limited_sql_service, the_main_loop_keeps_running_while_a_statement_runs) {
    answer counted = start_statement(
        "sql_select", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c");
    bool ticked = false;
    // The 10 ms timer runs on the default GLib main context and sets the flag once, then removes
    // itself.
    g_timeout_add(
        10,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &ticked);
    // The main loop runs until either event happens. The timer can fire first only if the
    // statement does not hold up the loop while it runs.
    ASSERT_TRUE(run_until([&] { return ticked || counted->has_value(); }));
    EXPECT_TRUE(ticked);
    EXPECT_FALSE(counted->has_value()) << "the 200 ms statement answered before a 10 ms timer of the main loop fired";
    EXPECT_EQ(wait_for(counted).error(), "the statement was stopped: it ran longer than 200 ms");
}

TEST_F(limited_sql_service, statements_waiting_on_a_database_hold_a_bounded_number_of_bytes) {
    const std::string endless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";
    // Each value is 209715 bytes, so the five total 1048575, one byte under the limit. For the
    // fifth to be refused, more than the bound values alone must count toward the queued bytes.
    const std::string fifth_of_the_limit((1 << 20) / 5, 'x');
    // This statement occupies the database for 200 ms, so the five that follow wait behind it.
    answer running = start_statement("sql_select", endless);
    std::vector<answer> waiting;
    for (int i = 0; i < 5; ++i)
        waiting.push_back(start_statement("sql_select", "SELECT length($1) AS n", {fifth_of_the_limit}));
    // The first four are answered once the running statement stops.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(*wait_for(waiting[i]), json::array({{{"n", fifth_of_the_limit.size()}}}));
    auto refused = wait_for(waiting[4]);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              "the statements waiting on this database hold more than 1048576 bytes: wait for their answers");
    // Once answered, they no longer count.
    EXPECT_TRUE(select("SELECT length($1) AS n", {fifth_of_the_limit}).ok());
    // The running statement ends at the 200 ms limit.
    EXPECT_FALSE(wait_for(running).ok());
}

// Statements that would run for a minute: only closing the database ends them.
class patient_sql_service : public sql_service {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", scratch_.path().c_str(), 1);
        // With a 60 s limit, only closing the database stops these statements within the test's
        // time.
        register_sql_service(services_, sql_limits{.statement_time = std::chrono::seconds(60)});
        rid_ = call(services_, "sql_load", {{"db", "sqlite:patient.db"}})->get<std::uint32_t>();
    }
};

TEST_F(patient_sql_service, closing_or_a_new_page_stops_what_runs_and_refuses_what_waits_at_once) {
    const std::string endless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";
    // The two ways are sql_close on the rid and release_all_resources, as when a new page loads.
    const std::vector<std::pair<std::string, std::function<void()>>> ways = {
        {"sql_close", [&] { EXPECT_TRUE(call(services_, "sql_close", {{"rid", rid_}}).ok()); }},
        {"a new page", [&] { release_all_resources(); }},
    };
    for (const auto& [way, close] : ways) {
        std::vector<answer> selects;
        // Four endless selects go to one rid: at most one runs and the rest wait.
        for (int i = 0; i < 4; ++i) selects.push_back(start_statement("sql_select", endless));
        close();
        // The first may not have started yet; none runs its minute.
        auto first = wait_for(selects[0]);
        ASSERT_FALSE(first.ok()) << way;
        EXPECT_TRUE(first.error() == "the statement was stopped: the database was closed" ||
                    first.error() == "the database was closed before this statement ran")
            << way << ": " << first.error();
        // The later three never started, so each is refused rather than stopped.
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(wait_for(selects[i]).error(), "the database was closed before this statement ran") << way;

        // Reopening after each way must give a working handle, and the second way then runs
        // against that handle.
        auto reopened = call(services_, "sql_load", {{"db", "sqlite:patient.db"}});
        ASSERT_TRUE(reopened.ok()) << reopened.error();
        rid_ = reopened->get<std::uint32_t>();
        EXPECT_EQ(*select("SELECT 1 AS one"), json::parse(R"([{"one": 1}])")) << way;
    }
}

}  // namespace
}  // namespace ledrona
