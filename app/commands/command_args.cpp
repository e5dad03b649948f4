/*
 * Turns one member of a call's JSON arguments into a typed value, or into the text the call is
 * rejected with. Every reader finds its key through one lookup helper, then checks the JSON type
 * before it converts, so a member of the wrong type becomes an error value and not a JSON library
 * exception. The values are copied out and do not depend on the arguments afterwards.
 */
#include "app/commands/command_args.h"

namespace tavlin::app {

namespace {

using nlohmann::json;

// The pointer leads into args, so it is good only while args lives unchanged. Arguments that are
// not an object count as having no members, which makes a required key "missing" rather than of
// the wrong type. A member holding null is still found.
const json* member(const json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto found = args.find(key);
  return found == args.end() ? nullptr : &*found;
}

std::string missing(std::string_view command, std::string_view key) {
  return std::string(command) + ": missing argument " + std::string(key);
}

// For example, popover_resize sent a height of "320" in quotes gets "popover_resize: argument
// height must be a number, not string".
std::string wrong_type(std::string_view command, std::string_view key, std::string_view kind, const json& value) {
  return std::string(command) + ": argument " + std::string(key) + " must be " + std::string(kind) + ", not " +
         value.type_name();
}

}  // namespace

ArgResult<std::string> read_text(std::string_view command, const json& args, std::string_view key) {
  const json* value = member(args, key);
  if (value == nullptr) return std::unexpected(missing(command, key));
  if (!value->is_string()) return std::unexpected(wrong_type(command, key, "text", *value));
  return value->get<std::string>();
}

ArgResult<std::optional<std::string>> read_optional_text(std::string_view command, const json& args,
                                                         std::string_view key) {
  const json* value = member(args, key);
  // No value is a success here, distinct from the error that a number or an object gives.
  if (value == nullptr || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return std::unexpected(wrong_type(command, key, "text or null", *value));
  return std::optional<std::string>(value->get<std::string>());
}

ArgResult<double> read_number(std::string_view command, const json& args, std::string_view key) {
  const json* value = member(args, key);
  if (value == nullptr) return std::unexpected(missing(command, key));
  if (!value->is_number()) return std::unexpected(wrong_type(command, key, "a number", *value));
  return value->get<double>();
}

ArgResult<bool> read_boolean(std::string_view command, const json& args, std::string_view key) {
  const json* value = member(args, key);
  if (value == nullptr) return std::unexpected(missing(command, key));
  if (!value->is_boolean()) return std::unexpected(wrong_type(command, key, "a boolean", *value));
  return value->get<bool>();
}

std::string not_ready_text(std::string_view command, std::string_view what) {
  return std::string(command) + ": " + std::string(what) + " is not ready yet";
}

}  // namespace tavlin::app
