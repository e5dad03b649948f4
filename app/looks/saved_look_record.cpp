/*
 * Turns a saved look into its JSON record and back. Writing puts the text together by hand in a
 * fixed key order. Reading goes through the bounded parser with a callback that notices repeated
 * keys, and then checks presence and type of the fields before a Saved is filled, so a bad record
 * comes back as an error text.
 */
#include "app/looks/saved_look_record.h"

#include <limits>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/system/bounded_json.h"

namespace tavlin::app {

namespace {

using Json = nlohmann::json;

// The library does the quoting, so backslashes and quotes in a path are escaped. Its dump throws
// on text that is not valid UTF-8, so a folder must be valid UTF-8 before it gets here.
std::string json_string(std::string_view text) { return Json(std::string(text)).dump(); }

// The key must be present, since at() throws otherwise. 4294967295 is accepted; 4294967296, -1,
// 1.5 and "16" are refused instead of being cut or converted.
std::expected<std::uint32_t, std::string> word_of(const Json& object, const char* key) {
  const auto& value = object.at(key);
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(std::string(key) + " is not a 32-bit unsigned number");
  return value.get<std::uint32_t>();
}

std::expected<Saved, std::string> saved_from_object(const Json& object) {
  if (!object.is_object()) return std::unexpected(std::string("the record is not an object"));
  for (const char* key : {"folder", "had_desktop_ini", "desktop_ini_attributes", "folder_attributes"})
    if (!object.contains(key)) return std::unexpected(std::string("missing ") + key);
  if (!object["folder"].is_string()) return std::unexpected(std::string("folder is not a string"));
  if (!object["had_desktop_ini"].is_boolean()) return std::unexpected(std::string("had_desktop_ini is not a boolean"));
  Saved saved;
  saved.folder = object["folder"].get<std::string>();
  saved.had_desktop_ini = object["had_desktop_ini"].get<bool>();
  auto ini = word_of(object, "desktop_ini_attributes");
  if (!ini) return std::unexpected(ini.error());
  auto folder = word_of(object, "folder_attributes");
  if (!folder) return std::unexpected(folder.error());
  saved.desktop_ini_attributes = *ini;
  saved.folder_attributes = *folder;
  // Optional: a record without this key is read as a full look, columns_only false. Keys not named
  // here are ignored.
  if (object.contains("columns_only")) {
    if (!object["columns_only"].is_boolean()) return std::unexpected(std::string("columns_only is not a boolean"));
    saved.columns_only = object["columns_only"].get<bool>();
  }
  return saved;
}

}  // namespace

std::string saved_to_json(const Saved& saved) {
  const auto flag = [](bool value) { return value ? "true" : "false"; };
  return "{\n  \"folder\": " + json_string(saved.folder) + ",\n  \"had_desktop_ini\": " + flag(saved.had_desktop_ini) +
         ",\n  \"desktop_ini_attributes\": " + std::to_string(saved.desktop_ini_attributes) +
         ",\n  \"folder_attributes\": " + std::to_string(saved.folder_attributes) +
         ",\n  \"columns_only\": " + flag(saved.columns_only) + "\n}";
}

std::expected<Saved, std::string> saved_from_json(std::string_view bytes) {
  // The parser itself accepts a repeated key, so the callback keeps one set of names for each
  // object still open. {"a": {"b": 1}, "b": 2} passes because the two b's fall into different
  // sets; {"b": 1, "b": 2} is refused.
  std::vector<std::set<std::string>> keys;  // per open object
  bool repeated = false;
  const Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) keys.emplace_back();
    else if (event == Json::parse_event_t::object_end) keys.pop_back();
    else if (event == Json::parse_event_t::key && !keys.empty() && !keys.back().insert(parsed.get<std::string>()).second)
      repeated = true;
    // True keeps the value in the result; the callback only watches, and the refusal comes after
    // parsing.
    return true;
  };
  const Json object = platform::parse_json_bounded(bytes, watch);
  if (object.is_discarded()) return std::unexpected(std::string("not JSON"));
  if (repeated) return std::unexpected(std::string("a key is given twice"));
  return saved_from_object(object);
}

}  // namespace tavlin::app
