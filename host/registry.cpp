/*
 * Dispatches page calls by name to registered handlers. Commands are stored as services whose
 * handler replies with the command's result at once, so dispatch has a single path. It looks up
 * the name, checks the arguments against the entry's specs, then runs the handler with a wrapper
 * that forwards only the first reply. Unknown names, bad arguments and exceptions thrown by a
 * handler all become failure replies. Registering a name again replaces the earlier entry.
 */
#include "registry.hpp"

#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace ledrona {
namespace {

// u32 accepts integers stored signed or unsigned; example: -1 and 4294967296 are refused, 0 and
// 4294967295 pass, and 1.0 fails as a float.
std::optional<std::string> type_mismatch(const json& value, arg_type type) {
    switch (type) {
    case arg_type::string:
        if (!value.is_string()) return "expected a string";
        break;
    case arg_type::number:
        if (!value.is_number()) return "expected a number";
        break;
    case arg_type::boolean:
        if (!value.is_boolean()) return "expected a boolean";
        break;
    case arg_type::u32:
        if (!value.is_number_integer() ||
            (value.is_number_unsigned() ? value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()
                                        : value.get<std::int64_t>() < 0 ||
                                              value.get<std::int64_t>() > std::numeric_limits<std::uint32_t>::max()))
            return "expected an integer from 0 to 4294967295";
        break;
    case arg_type::array:
        if (!value.is_array()) return "expected an array";
        break;
    case arg_type::object:
        if (!value.is_object()) return "expected an object";
        break;
    }
    return std::nullopt;
}

// Specs are checked in order and the first failing one is reported; keys that no spec names are
// allowed and reach the handler.
std::optional<std::string> check_args(std::string_view name, const std::vector<arg_spec>& specs, const json& args) {
    if (!args.is_object()) return "invalid args for command `" + std::string(name) + "`: expected an object";
    for (const auto& spec : specs) {
        auto found = args.find(spec.name);
        std::optional<std::string> reason;
        if (found == args.end())
            reason = "missing required key";
        else
            reason = type_mismatch(*found, spec.type);
        if (reason)
            return "invalid args `" + spec.name + "` for command `" + std::string(name) + "`: " + *reason;
    }
    return std::nullopt;
}

}  // namespace

void registry::add_command(std::string name, std::vector<arg_spec> args, command_handler handler) {
    // The command's result goes to reply synchronously, inside dispatch's try block.
    add_service(std::move(name), std::move(args),
                [handler = std::move(handler)](const json& a, reply_fn reply) { reply(handler(a)); });
}

void registry::add_service(std::string name, std::vector<arg_spec> args, service_handler handler) {
    entries_.insert_or_assign(std::move(name), entry{std::move(args), std::move(handler)});
}

void registry::dispatch(std::string_view name, const json& args, reply_fn reply) const {
    auto found = entries_.find(name);
    if (found == entries_.end()) {
        reply(fail("unknown command `" + std::string(name) + "`"));
        return;
    }
    if (auto refusal = check_args(name, found->second.args, args)) {
        reply(fail(*refusal));
        return;
    }
    // A handler may have replied before throwing; answer only once.
    auto answered = std::make_shared<bool>(false);
    reply_fn once = [reply, answered](result<json> r) {
        if (std::exchange(*answered, true)) return;
        reply(std::move(r));
    };
    try {
        found->second.handler(args, once);
    } catch (const std::exception& e) {
        once(fail(std::string("internal error in `") + std::string(name) + "`: " + e.what()));
    } catch (...) {
        once(fail(std::string("internal error in `") + std::string(name) + "`"));
    }
}

}  // namespace ledrona
