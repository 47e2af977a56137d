#pragma once

#include "registry.hpp"

namespace ledrona {

// secret_get, secret_set, secret_delete: "user" keys in the kernel keyring,
// service "io.ledrona.kiosk", account = the `key` argument verbatim.
void register_secret_commands(registry& r);

}  // namespace ledrona
