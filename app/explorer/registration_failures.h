// The lines that say which removal in the registry failed: "<what> HKLM\<key>[ value <name>]: <error>".
// A key or value that was not there (error 2) is no failure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

namespace tavlin::app {

struct FailureLines {
  std::vector<std::string> lines;
  // Adds a line for a failed result, what = "columns: could not remove " and the like.
  void note(const platform::RegResult<void>& result, std::string_view what, platform::Hive hive, std::string_view key,
            std::optional<std::string_view> value = std::nullopt);
};

std::string_view hive_name(platform::Hive hive);

}  // namespace tavlin::app
