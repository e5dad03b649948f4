// Lenient reads of service replies: a member that is missing or of another type reads as none, so
// each caller states its own default or refusal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavlin::sync {

// The member of an object, or null when the value is no object or lacks it.
const nlohmann::json* json_member(const nlohmann::json& value, std::string_view key);
// The value at a JSON pointer such as "/file/entityId", or null.
const nlohmann::json* json_pointer(const nlohmann::json& value, std::string_view pointer);
std::optional<std::string> json_text(const nlohmann::json& value, std::string_view key);
std::optional<bool> json_bool(const nlohmann::json& value, std::string_view key);
// A non-negative integer member.
std::optional<std::uint64_t> json_u64(const nlohmann::json& value, std::string_view key);
// A non-negative integer member's low 32 bits.
std::optional<std::uint32_t> json_u32(const nlohmann::json& value, std::string_view key);
std::optional<std::uint64_t> non_negative(const nlohmann::json& value);
std::optional<std::uint32_t> low_u32(const nlohmann::json& value);

}  // namespace tavlin::sync
