#pragma once

#include <functional>
#include <memory>
#include <string>

#include "registry.hpp"

namespace ledrona {

// A thread of its own that runs jobs one after the other, in the order they
// were posted, so that slow work (a synced commit) never holds up the main
// loop. Each job's reply is called on the main context of the thread that
// posted it. Nothing ever waits for the thread: once stopped, it ends on its
// own after the job it is running.
class serial_worker {
public:
    // Runs on the worker thread; a job refused by stop() is destroyed on the
    // main thread instead.
    using work_fn = std::function<result<json>()>;

    serial_worker();
    // Stops as stop() does, unless stopped already.
    ~serial_worker();
    serial_worker(const serial_worker&) = delete;
    serial_worker& operator=(const serial_worker&) = delete;

    // Main thread only. `reply` is called, and destroyed, on the caller's
    // thread-default main context, never on the worker thread. After stop(),
    // it is answered with the refusal.
    void post(work_fn work, reply_fn reply);

    // Main thread only; returns at once. Every job not started yet is
    // answered with `refusal`; `last` (when given) runs on the thread right
    // after the job under way, and `reply` gets its outcome; then the thread
    // ends.
    void stop(std::string refusal, work_fn last = nullptr, reply_fn reply = nullptr);

private:
    struct queue;
    std::shared_ptr<queue> queue_;  // shared with the thread, which outlives this object
};

}  // namespace ledrona
