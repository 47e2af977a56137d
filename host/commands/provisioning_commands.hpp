#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "registry.hpp"

namespace ledrona {

// "provisioning.json" beside the executable, then in the data directory;
// a place that cannot be determined is left out.
std::vector<std::filesystem::path> provisioning_candidate_paths();

using candidate_paths_fn = std::function<std::vector<std::filesystem::path>()>;

// provisioning_read, provisioning_consume.
void register_provisioning_commands(registry& r);
// For tests: candidates from `candidates`, asked afresh on every call.
void register_provisioning_commands(registry& r, candidate_paths_fn candidates);

}  // namespace ledrona
