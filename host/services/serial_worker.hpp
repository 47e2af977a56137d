#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <glib.h>

#include "registry.hpp"

namespace ledrona {

// A thread of its own that runs jobs one after the other, in the order they
// were posted, so that slow work (a synced commit) never holds up the main
// loop. Each job's reply is called on the main context of the thread that
// posted it.
class serial_worker {
public:
    // Runs on the worker thread; it and whatever it holds are destroyed there.
    using work_fn = std::function<result<json>()>;

    serial_worker();
    // Runs every job already posted, then ends the thread.
    ~serial_worker();
    serial_worker(const serial_worker&) = delete;
    serial_worker& operator=(const serial_worker&) = delete;

    // Main thread only. `reply` is called, and destroyed, on the caller's
    // thread-default main context, never on the worker thread.
    void post(work_fn work, reply_fn reply);

private:
    struct context_unref {
        void operator()(GMainContext* context) const { g_main_context_unref(context); }
    };
    struct job {
        work_fn work;
        reply_fn reply;
        std::unique_ptr<GMainContext, context_unref> context;
    };

    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<job> jobs_;
    bool stopping_ = false;
    std::thread thread_;  // last: it starts once the rest is built
};

}  // namespace ledrona
