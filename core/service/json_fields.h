// Strict reading of reply records: each reader says what was wrong when a member is missing or of
// the wrong type, so a reply is taken whole or not at all.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavlin::service {

using FieldResult = std::expected<void, std::string>;

// A required text member.
std::expected<std::string, std::string> required_text(const nlohmann::json& object, std::string_view key);
// A text member that may be absent or null.
std::expected<std::optional<std::string>, std::string> optional_text(const nlohmann::json& object,
                                                                     std::string_view key);
std::expected<bool, std::string> required_bool(const nlohmann::json& object, std::string_view key);
// A boolean member, `fallback` when absent.
std::expected<bool, std::string> defaulted_bool(const nlohmann::json& object, std::string_view key, bool fallback);
// A whole number from 0 to 4294967295.
std::expected<std::uint32_t, std::string> required_u32(const nlohmann::json& object, std::string_view key);

}  // namespace tavlin::service
