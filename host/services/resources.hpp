#pragma once

#include <cstdint>
#include <memory>

#include "registry.hpp"

namespace ledrona {

// A host-side handle that the page refers to by number (a database, an HTTP
// request). Main thread only.
class resource {
public:
    virtual ~resource() = default;
    // Called when the page releases the handle; work still pending on it
    // must end now, even if callbacks keep the object alive a little longer.
    virtual void release() {}
};

using resource_id = std::uint32_t;

// Databases and requests share one numbering, so `resource_close` can release
// either.
resource_id add_resource(std::shared_ptr<resource> handle);

std::shared_ptr<resource> find_resource(resource_id rid);

template <class T>
std::shared_ptr<T> find_resource_as(resource_id rid) {
    return std::dynamic_pointer_cast<T>(find_resource(rid));
}

// Removes the handle and calls its release(); false when `rid` is unknown.
bool release_resource(resource_id rid);

// Releases every handle: a new page cannot know the old page's numbers, so
// whatever the old page held would stay open for the rest of the run.
void release_all_resources();

// `resource_close` {rid}: null, also for a handle already released.
void register_resource_close(registry& r);

}  // namespace ledrona
