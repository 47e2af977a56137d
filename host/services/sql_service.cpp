#include "sql_service.hpp"

#include <cstdint>
#include <limits>
#include <memory>

#include <sqlite3.h>

#include "paths.hpp"
#include "resources.hpp"
#include "text.hpp"

namespace ledrona {
namespace {

constexpr std::string_view db_prefix = "sqlite:";

struct statement_finalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using statement = std::unique_ptr<sqlite3_stmt, statement_finalizer>;

class database : public resource {
public:
    explicit database(sqlite3* handle) : handle_(handle) {}
    ~database() override { sqlite3_close_v2(handle_); }
    database(const database&) = delete;
    database& operator=(const database&) = delete;

    sqlite3* get() const { return handle_; }
    std::string last_error() const { return sqlite3_errmsg(handle_); }

private:
    sqlite3* handle_;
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

result<json> sql_load(const json& args) {
    auto name = plain_db_name(args.at("db").get<std::string>());
    if (!name) return fail(name.error());
    auto made = ensure_data_dir();
    if (!made) return fail(made.error());

    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2((*made / *name).c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto db = std::make_shared<database>(handle);
    if (rc != SQLITE_OK) return fail("cannot open " + *name + ": " + db->last_error());
    return json(add_resource(std::move(db)));
}

result<std::shared_ptr<database>> find_database(const json& args) {
    auto rid = args.at("rid").get<resource_id>();
    if (auto db = find_resource_as<database>(rid)) return db;
    return fail("no database is open under rid " + std::to_string(rid));
}

result<statement> prepare_one(const database& db, const std::string& query) {
    // SQLite reads up to a NUL, so anything after one would be dropped unseen.
    if (query.find('\0') != std::string::npos) return fail("the query holds a NUL character");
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

status bind_values(const database& db, sqlite3_stmt* s, const json& values) {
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

result<statement> prepare_bound(const database& db, const json& args) {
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

result<json> sql_execute(const json& args) {
    auto db = find_database(args);
    if (!db) return fail(db.error());
    auto s = prepare_bound(**db, args);
    if (!s) return fail(s.error());
    sqlite3* handle = (*db)->get();
    auto changes_before = sqlite3_total_changes64(handle);
    int rc;
    while ((rc = sqlite3_step(s->get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return fail((*db)->last_error());
    // sqlite3_changes64 keeps the count of the last INSERT/UPDATE/DELETE, so
    // a statement that changed nothing reports 0 rather than that count.
    auto rows = sqlite3_total_changes64(handle) == changes_before ? 0 : sqlite3_changes64(handle);
    return json{{"rowsAffected", rows}, {"lastInsertId", sqlite3_last_insert_rowid(handle)}};
}

result<json> sql_select(const json& args) {
    auto db = find_database(args);
    if (!db) return fail(db.error());
    auto s = prepare_bound(**db, args);
    if (!s) return fail(s.error());
    json rows = json::array();
    int rc;
    while ((rc = sqlite3_step(s->get())) == SQLITE_ROW) {
        json row = json::object();
        for (int c = 0; c < sqlite3_column_count(s->get()); ++c)
            row[utf8_lossy(sqlite3_column_name(s->get(), c))] = column_value(s->get(), c);
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) return fail((*db)->last_error());
    return rows;
}

result<json> sql_close(const json& args) {
    auto db = find_database(args);
    if (!db) return fail(db.error());
    release_resource(args.at("rid").get<resource_id>());
    return json(nullptr);
}

}  // namespace

void register_sql_service(registry& r) {
    r.add_command("sql_load", {{"db", arg_type::string}}, sql_load);
    std::vector<arg_spec> statement_args = {
        {"rid", arg_type::u32}, {"query", arg_type::string}, {"values", arg_type::array}};
    r.add_command("sql_execute", statement_args, sql_execute);
    r.add_command("sql_select", statement_args, sql_select);
    r.add_command("sql_close", {{"rid", arg_type::u32}}, sql_close);
    register_resource_close(r);
}

}  // namespace ledrona
