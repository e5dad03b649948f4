/*
 * Looks up members of parsed replies and answers null or none, rather than throwing, where the
 * shape is not the expected one. The readers by key go through json_member, then check the type
 * before taking the value. Returned pointers lead into the caller's document, so they must not
 * outlive it.
 */
#include "core/sync/json_reads.h"

namespace tavlin::sync {

using Json = nlohmann::json;

const Json* json_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

// The first character is skipped unread, so a pointer has to start with "/"; the empty pointer
// gives the value itself. Segments are looked up as object keys, so an array on the way gives
// null.
const Json* json_pointer(const Json& value, std::string_view pointer) {
  const Json* at = &value;
  std::size_t start = 1;
  while (start <= pointer.size()) {
    const auto slash = pointer.find('/', start);
    const auto key = pointer.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    at = json_member(*at, key);
    if (at == nullptr || slash == std::string_view::npos) return at;
    start = slash + 1;
  }
  return at;
}

std::optional<std::string> json_text(const Json& value, std::string_view key) {
  const Json* member = json_member(value, key);
  if (member == nullptr || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

std::optional<bool> json_bool(const Json& value, std::string_view key) {
  const Json* member = json_member(value, key);
  if (member == nullptr || !member->is_boolean()) return std::nullopt;
  return member->get<bool>();
}

// The parser stores non-negative integers as unsigned, while values built from a C++ int are
// signed; both pass. 5.0 is a float and gives none.
std::optional<std::uint64_t> non_negative(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

// 4294967297 reads as 1, while -1 gives none instead of wrapping.
std::optional<std::uint32_t> low_u32(const Json& value) {
  auto number = non_negative(value);
  if (!number) return std::nullopt;
  return static_cast<std::uint32_t>(*number & 0xFFFFFFFFu);
}

std::optional<std::uint64_t> json_u64(const Json& value, std::string_view key) {
  const Json* member = json_member(value, key);
  return member == nullptr ? std::nullopt : non_negative(*member);
}

std::optional<std::uint32_t> json_u32(const Json& value, std::string_view key) {
  const Json* member = json_member(value, key);
  return member == nullptr ? std::nullopt : low_u32(*member);
}

}  // namespace tavlin::sync
