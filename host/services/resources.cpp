/*
 * Keeps one process-wide table from the numbers the page holds to host handles, gives each added
 * handle the next number, and releases handles one at a time or all together. resource_close
 * exposes single release to the page.
 */
#include "resources.hpp"

#include <map>
#include <utility>

namespace ledrona {
namespace {

struct resource_table {
    // Numbering starts at 1 and each add takes the next number, so a number just released is not
    // handed out again at once.
    resource_id next = 1;
    std::map<resource_id, std::shared_ptr<resource>> handles;
};

resource_table& table() {
    // Built on first use, from the main thread only.
    static resource_table t;
    return t;
}

}  // namespace

resource_id add_resource(std::shared_ptr<resource> handle) {
    auto& t = table();
    resource_id rid = t.next++;
    t.handles.emplace(rid, std::move(handle));
    return rid;
}

std::shared_ptr<resource> find_resource(resource_id rid) {
    auto& handles = table().handles;
    auto found = handles.find(rid);
    return found == handles.end() ? nullptr : found->second;
}

bool release_resource(resource_id rid) {
    auto& handles = table().handles;
    auto found = handles.find(rid);
    if (found == handles.end()) return false;
    // The handle is moved out and erased before release() runs, so release() cannot find itself in
    // the table, and the local pointer keeps the object alive through the call even when the table
    // held the last reference.
    auto handle = std::move(found->second);
    handles.erase(found);
    handle->release();
    return true;
}

void release_all_resources() {
    // The table is emptied before any release() runs, so a release() that adds or looks up
    // resources sees only the new, empty table.
    auto handles = std::exchange(table().handles, {});
    for (auto& [rid, handle] : handles) handle->release();
}

void register_resource_close(registry& r) {
    r.add_command("resource_close", {{"rid", arg_type::u32}}, [](const json& args) -> result<json> {
        // The bool is ignored, so an unknown or already released rid is still answered with null.
        release_resource(args.at("rid").get<resource_id>());
        return json(nullptr);
    });
}

}  // namespace ledrona
