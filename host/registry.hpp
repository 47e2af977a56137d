#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.hpp"

namespace ledrona {

using json = nlohmann::json;

enum class arg_type { string, number, boolean, u32, array, object };

struct arg_spec {
    std::string name;
    arg_type type;
};

// Called exactly once per call, on the main thread.
using reply_fn = std::function<void(result<json>)>;
using command_handler = std::function<result<json>(const json& args)>;
using service_handler = std::function<void(const json& args, reply_fn reply)>;

// Maps the names the page calls to host commands (synchronous) and host
// services (asynchronous). Arguments are checked against their specs before a
// handler runs, and a handler that throws is answered with an error, so every
// call gets exactly one reply and nothing the page sends can crash the host.
class registry {
public:
    void add_command(std::string name, std::vector<arg_spec> args, command_handler handler);
    void add_service(std::string name, std::vector<arg_spec> args, service_handler handler);

    void dispatch(std::string_view name, const json& args, reply_fn reply) const;

private:
    struct entry {
        std::vector<arg_spec> args;
        service_handler handler;
    };
    std::map<std::string, entry, std::less<>> entries_;
};

}  // namespace ledrona
