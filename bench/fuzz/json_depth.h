// Checks that the depth bound held: no value that the bounded parser let through nests deeper.
#pragma once

#include <cstddef>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/system/bounded_json.h"

inline std::size_t json_depth(const nlohmann::json& value, std::size_t depth = 0) {
  if (depth > tavlin::platform::kJsonDepthLimit) std::abort();
  if (!value.is_structured()) return depth;
  std::size_t deepest = depth + 1;
  for (const auto& child : value) {
    const std::size_t below = json_depth(child, depth + 1);
    if (below > deepest) deepest = below;
  }
  return deepest;
}

inline void check_depth_bound(const nlohmann::json& value) {
  if (!value.is_discarded() && json_depth(value) > tavlin::platform::kJsonDepthLimit) std::abort();
}
