#include "serial_worker.hpp"

#include <exception>
#include <string>
#include <utility>

#include "panic.hpp"

namespace ledrona {
namespace {

struct delivery {
    reply_fn reply;
    result<json> outcome;
};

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
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, deliver_now, new delivery{std::move(reply), std::move(outcome)},
                          [](gpointer data) { delete static_cast<delivery*>(data); });
    g_source_attach(source, context);
    g_source_unref(source);
}

result<json> outcome_of(const serial_worker::work_fn& work) {
    try {
        return work();
    } catch (const std::exception& e) {
        return fail(std::string("internal error: ") + e.what());
    } catch (...) {
        return fail("internal error");
    }
}

}  // namespace

serial_worker::serial_worker() : thread_([this] { run(); }) {}

serial_worker::~serial_worker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void serial_worker::post(work_fn work, reply_fn reply) {
    job next{std::move(work), std::move(reply), {g_main_context_ref_thread_default(), {}}};
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(next));
    }
    wake_.notify_one();
}

void serial_worker::run() {
    install_thread_signal_stack();
    for (;;) {
        job next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            next = std::move(jobs_.front());
            jobs_.pop_front();
        }
        deliver(next.context.get(), std::exchange(next.reply, nullptr), outcome_of(next.work));
    }
}

}  // namespace ledrona
