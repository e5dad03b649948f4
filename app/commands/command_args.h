// Readers of the page's arguments of one call (one JSON object, members in lower camel case) and the
// texts of the table's own refusals. Each reader names the command and the key in its error.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavlin::app {

template <class T>
using ArgResult = std::expected<T, std::string>;

// A JSON string; absent, null or any other type is refused.
ArgResult<std::string> read_text(std::string_view command, const nlohmann::json& args, std::string_view key);
// A JSON string, or none when the member is absent or null.
ArgResult<std::optional<std::string>> read_optional_text(std::string_view command, const nlohmann::json& args,
                                                         std::string_view key);
// Any JSON number, integer or fraction.
ArgResult<double> read_number(std::string_view command, const nlohmann::json& args, std::string_view key);
// JSON true or false only.
ArgResult<bool> read_boolean(std::string_view command, const nlohmann::json& args, std::string_view key);

// "<command>: <what> is not ready yet", for a framework value asked for before it is registered.
std::string not_ready_text(std::string_view command, std::string_view what);

}  // namespace tavlin::app
