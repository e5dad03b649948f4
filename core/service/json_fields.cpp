/*
 * Each reader looks its member up through one shared helper and checks the JSON type before
 * converting, so a mismatch comes back as a text naming the member instead of an nlohmann
 * exception. The readers differ in what absence and null mean: an error, an empty optional or a
 * fallback.
 */
#include "core/service/json_fields.h"

#include <limits>

namespace tavlin::service {
namespace {

// The pointer refers into the object and is valid only while that object lives unchanged. On a
// value that is not an object, find gives end, so such a reply reads as a missing member.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::string missing(std::string_view key) { return "missing member \"" + std::string(key) + "\""; }
std::string wrong(std::string_view key, std::string_view wanted) {
  return "member \"" + std::string(key) + "\" is not " + std::string(wanted);
}

}  // namespace

std::expected<std::string, std::string> required_text(const nlohmann::json& object, std::string_view key) {
  const auto* value = member(object, key);
  if (value == nullptr) return std::unexpected(missing(key));
  if (!value->is_string()) return std::unexpected(wrong(key, "a text"));
  return value->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> optional_text(const nlohmann::json& object,
                                                                     std::string_view key) {
  const auto* value = member(object, key);
  // Absent and null both give an empty optional, while an empty text is kept as a present value.
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return std::unexpected(wrong(key, "a text or null"));
  return value->get<std::string>();
}

std::expected<bool, std::string> required_bool(const nlohmann::json& object, std::string_view key) {
  const auto* value = member(object, key);
  if (value == nullptr) return std::unexpected(missing(key));
  if (!value->is_boolean()) return std::unexpected(wrong(key, "a boolean"));
  return value->get<bool>();
}

std::expected<bool, std::string> defaulted_bool(const nlohmann::json& object, std::string_view key, bool fallback) {
  const auto* value = member(object, key);
  // Only absence selects the fallback; a null member is an error here, unlike in optional_text.
  if (value == nullptr) return fallback;
  if (!value->is_boolean()) return std::unexpected(wrong(key, "a boolean"));
  return value->get<bool>();
}

std::expected<std::uint32_t, std::string> required_u32(const nlohmann::json& object, std::string_view key) {
  const auto* value = member(object, key);
  if (value == nullptr) return std::unexpected(missing(key));
  // A parsed -1 or 5.0 is not stored as unsigned and is refused. The range is compared in 64 bits
  // because narrowing first would turn 4294967296 into 0.
  if (!value->is_number_unsigned() || value->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(wrong(key, "a whole number from 0 to 4294967295"));
  return static_cast<std::uint32_t>(value->get<std::uint64_t>());
}

}  // namespace tavlin::service
