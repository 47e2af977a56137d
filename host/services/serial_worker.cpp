/*
 * Runs posted jobs one at a time on a single detached thread, in posting order, and hands each
 * outcome back as an idle source on the main context that was current when the job was posted. The
 * object and the thread share the queue, which keeps the queue alive after the object is gone.
 * stop() records the refusal, answers the waiting jobs with it, queues an optional last job and
 * sets stopping. The thread then runs whatever is left and returns.
 */
#include "serial_worker.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <glib.h>

#include "panic.hpp"

namespace ledrona {
namespace {

struct context_unref {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
using context_ptr = std::unique_ptr<GMainContext, context_unref>;

struct job {
    serial_worker::work_fn work;
    reply_fn reply;
    context_ptr context;
};

struct delivery {
    reply_fn reply;
    result<json> outcome;
};

// The source fires once, because it returns G_SOURCE_REMOVE. The delivery is then deleted by the
// destroy notify set in deliver(), which also runs if the source is destroyed before firing.
gboolean deliver_now(gpointer data) {
    auto& d = *static_cast<delivery*>(data);
    // Nothing may unwind through GLib.
    try {
        d.reply(std::move(d.outcome));
    } catch (const std::exception& e) {
        g_warning("a reply could not be given: %s", e.what());
    } catch (...) {
        g_warning("a reply could not be given");
    }
    return G_SOURCE_REMOVE;
}

// A source of its own rather than g_main_context_invoke, which would call
// the reply right here on the worker thread whenever the main thread does
// not hold the context at that moment.
void deliver(GMainContext* context, reply_fn reply, result<json> outcome) {
    // A job posted without a reply, such as a last job given no reply, has its outcome dropped.
    if (!reply) return;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, deliver_now, new delivery{std::move(reply), std::move(outcome)},
                          [](gpointer data) { delete static_cast<delivery*>(data); });
    g_source_attach(source, context);
    g_source_unref(source);
}

// An exception thrown by the work becomes a failed outcome, so the thread's loop never unwinds.
result<json> outcome_of(const serial_worker::work_fn& work) {
    try {
        return work();
    } catch (const std::exception& e) {
        return fail(std::string("internal error: ") + e.what());
    } catch (...) {
        return fail("internal error");
    }
}

job make_job(serial_worker::work_fn work, reply_fn reply) {
    // The reference is taken on the posting thread, so the reply later runs on that thread's
    // default context. context_unref drops it when the job is destroyed.
    return job{std::move(work), std::move(reply), context_ptr(g_main_context_ref_thread_default())};
}

}  // namespace

struct serial_worker::queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<job> jobs;
    bool stopping = false;
    std::optional<std::string> refusal;  // set by stop(); main thread only

    void run() {
        install_thread_signal_stack();
        for (;;) {
            job next;
            {
                std::unique_lock lock(mutex);
                // The thread returns only when stopping is set and the queue is empty, so jobs
                // queued before stopping, a last job included, still run first.
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (jobs.empty()) return;
                next = std::move(jobs.front());
                jobs.pop_front();
            }
            // The outcome is computed before deliver() is called. The reply is moved out, so the
            // job destroyed at the end of this loop pass leaves only its work to be destroyed here
            // on the worker thread.
            deliver(next.context.get(), std::exchange(next.reply, nullptr), outcome_of(next.work));
        }
    }
};

serial_worker::serial_worker() : queue_(std::make_shared<queue>()) {
    std::thread([q = queue_] { q->run(); }).detach();
}

serial_worker::~serial_worker() {
    // A set refusal shows that stop() has already run.
    if (!queue_->refusal) stop("the worker has stopped");
}

void serial_worker::post(work_fn work, reply_fn reply) {
    job next = make_job(std::move(work), std::move(reply));
    if (queue_->refusal) return deliver(next.context.get(), std::move(next.reply), fail(*queue_->refusal));
    {
        std::lock_guard lock(queue_->mutex);
        queue_->jobs.push_back(std::move(next));
    }
    queue_->wake.notify_one();
}

void serial_worker::stop(std::string refusal, work_fn last, reply_fn reply) {
    queue_->refusal = std::move(refusal);
    std::deque<job> refused;
    {
        std::lock_guard lock(queue_->mutex);
        refused.swap(queue_->jobs);
    }
    // Refused jobs go before `last` is queued: what they hold is let go here,
    // not after `last` has run.
    for (job& each : refused) deliver(each.context.get(), std::move(each.reply), fail(*queue_->refusal));
    refused.clear();
    {
        std::lock_guard lock(queue_->mutex);
        // The last job and the stopping flag are set under one lock, so the thread can never see
        // stopping with an empty queue before the last job is in it.
        if (last) queue_->jobs.push_back(make_job(std::move(last), std::move(reply)));
        queue_->stopping = true;
    }
    queue_->wake.notify_one();
}

}  // namespace ledrona
