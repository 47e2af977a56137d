#pragma once

#include <chrono>
#include <cstddef>

#include "registry.hpp"

namespace ledrona {

// sql_load, sql_execute, sql_select, sql_close (and resource_close).
//
// `sql_load` {db: "sqlite:NAME"} opens NAME in the data directory (created
// user-only); NAME must be a plain file name: not empty, no "/", not "." or
// "..", and the file absent or a regular file (no link) that is empty or a
// SQLite database. It yields a rid. Each database is opened durable (WAL,
// synchronous=FULL), defensive and with an untrusted schema; no statement may
// attach another file, call fts3_tokenizer or change those settings. A
// statement waits for another handle's write as long as it may run.
//
// One statement per call: text after the first statement (other than
// comments and semicolons), or a NUL anywhere, is refused rather than
// silently skipped.
//
// `values` bind to `$1 … $n` (also `?1 … ?n`; a bare `?` takes the value at
// its own position). Every value must be used and every parameter given a
// value. JSON null, booleans (0/1), integers, reals and strings bind as such;
// an integer beyond the signed 64-bit range binds as a real; objects and
// arrays bind as their JSON text. Values are never spliced into the text.
//
// Each database runs its statements on a thread of its own, one after the
// other in the order they were sent, and answers on the main loop; a synced
// commit never holds up the rest of the host. `sql_close` (or releasing the
// handle, as a new page does) stops the statement under way, refuses those
// still waiting, and closes the file on that thread: the main loop never
// waits for it. `sql_close` answers once the file is closed.
//
// `sql_select` yields row objects keyed by column name: integers and reals
// as numbers, text as strings, null, and blobs as arrays of byte values.
void register_sql_service(registry& r);

// What one statement may take: the statements after it on the same database
// wait for it, and a select's rows are held in memory until they are sent.
// Likewise what the statements waiting on one database may hold, and how many
// databases may be open at once.
struct sql_limits {
    std::chrono::milliseconds statement_time{5000};
    std::size_t max_rows = 100000;
    std::size_t max_bytes = 64 << 20;
    std::size_t max_queued_bytes = 64 << 20;
    std::size_t max_open = 16;
};
// For tests: other limits.
void register_sql_service(registry& r, sql_limits limits);

}  // namespace ledrona
