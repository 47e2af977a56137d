/*
 * Connects the page's script messages to the command registry. connect_bridge registers the
 * handler name and connects on_message with a bridge_data. Each message becomes JSON text, is
 * parsed by parse_call and is dispatched through the registry inside
 * user_action_state::dispatch_with. The reply is held in a shared pending_reply captured by the
 * completion callback, so the page is answered either by that callback or, if every copy of the
 * callback is dropped first, by the destructor.
 */
#include "bridge.hpp"

#include <exception>
#include <memory>
#include <utility>

namespace ledrona {
namespace {

// The page's promise for one call. Answered once; a service that drops its
// reply without answering is answered with an error instead of leaving the
// page waiting. Main thread only.
class pending_reply {
public:
    // Takes its own references to the reply and to the JavaScript context, so a service can answer
    // after the signal handler has returned; the context is needed to build the answer's value.
    pending_reply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
    pending_reply(const pending_reply&) = delete;
    pending_reply& operator=(const pending_reply&) = delete;

    ~pending_reply() {
        // name_ is set before dispatch, so the error names the command whose callback was dropped
        // unanswered.
        if (!answered_) answer(fail("`" + name_ + "` ended without a reply"));
        webkit_script_message_reply_unref(reply_);
    }

    void set_name(std::string name) { name_ = std::move(name); }

    void answer(const result<json>& outcome) {
        // exchange marks the reply answered and returns the old flag, so a second answer, or the
        // destructor after an answer, does nothing.
        if (std::exchange(answered_, true)) return;
        if (!outcome) {
            webkit_script_message_reply_return_error_message(reply_, outcome.error().c_str());
            return;
        }
        // Invalid UTF-8 from a handler is replaced rather than thrown.
        const std::string text = outcome->dump(-1, ' ', false, json::error_handler_t::replace);
        // The JSON text is parsed back into a value inside the page's own context.
        g_object_ptr<JSCValue> value(jsc_value_new_from_json(context_.get(), text.c_str()));
        webkit_script_message_reply_return_value(reply_, value.get());
    }

private:
    WebKitScriptMessageReply* reply_;
    g_object_ptr<JSCContext> context_;
    std::string name_;
    bool answered_ = false;
};

struct bridge_data {
    const registry& commands;
    user_action_state& actions;
};

// The message as JSON text; empty for what JSON cannot express (undefined,
// functions, cycles).
std::string message_text(JSCValue* value) {
    // Conversion can leave a pending JavaScript exception on the context; it is cleared so that it
    // does not linger there.
    g_chars text(jsc_value_to_json(value, 0));
    jsc_context_clear_exception(jsc_value_get_context(value));
    return text ? std::string(text.get()) : std::string();
}

void answer_call(const bridge_data& bridge, JSCValue* value, WebKitScriptMessageReply* reply) {
    // shared_ptr because the completion lambda copies it: the reply lives until the last copy is
    // gone, whether the registry answers at once or later.
    auto pending = std::make_shared<pending_reply>(reply, jsc_value_get_context(value));
    try {
        auto call = parse_call(message_text(value));
        // An unparseable message is answered with the parse error and runs no command; empty text,
        // from a value JSON cannot express, fails here.
        if (!call) return pending->answer(fail(call.error()));
        pending->set_name(call->name);
        // The user-action flag is set only while this dispatch runs synchronously; code a service
        // runs later sees the restored value.
        bridge.actions.dispatch_with(call->user_action, [&] {
            bridge.commands.dispatch(call->name, call->args,
                                     [pending](result<json> outcome) { pending->answer(outcome); });
        });
    } catch (const std::exception& e) {
        pending->answer(fail(std::string("internal error in the bridge: ") + e.what()));
    }
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) noexcept {
    try {
        answer_call(*static_cast<const bridge_data*>(data), value, reply);
    } catch (...) {
        webkit_script_message_reply_return_error_message(reply, "internal error in the bridge");
    }
    return TRUE;
}

}  // namespace

result<bridge_call> parse_call(std::string_view message) {
    // The size is checked before parsing, so a message over 64 MiB (67108864 bytes) is never
    // parsed.
    if (message.size() > max_message_bytes) return fail("the message is larger than 64 MiB: send less at once");
    // With exceptions disabled, malformed JSON yields a discarded value instead of throwing.
    json parsed = json::parse(message, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return fail("malformed bridge message: expected an object {name, args}");
    auto name = parsed.find("name");
    if (name == parsed.end() || !name->is_string())
        return fail("malformed bridge message: `name` must be a string");
    auto args = parsed.find("args");
    auto user_action = parsed.find("userAction");
    // A missing `args` becomes JSON null. `userAction` counts only as the boolean true; a string
    // "true" does not.
    return bridge_call{name->get<std::string>(), args == parsed.end() ? json() : std::move(*args),
                       user_action != parsed.end() && *user_action == true};
}

result<signal_connection> connect_bridge(WebKitUserContentManager* content, const registry& commands,
                                         user_action_state& actions) {
    // Registration fails when the name is already taken in this content manager, so a second
    // connect on the same manager is refused.
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge_handler_name, nullptr))
        return fail(std::string("the script message handler \"") + bridge_handler_name + "\" is already registered");
    // The detail "ledrona" in the signal name matches bridge_handler_name, so only this handler's
    // messages reach on_message; the connection owns the bridge_data.
    return signal_connection(content, "script-message-with-reply-received::ledrona", G_CALLBACK(on_message),
                             std::make_unique<bridge_data>(bridge_data{commands, actions}));
}

}  // namespace ledrona
