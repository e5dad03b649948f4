// What a command body answers with, and the refusal of a command whose body is empty.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavlin::app {

// A JSON reply, or the error text the page shows.
using Reply = std::expected<nlohmann::json, std::string>;

// "<command> is not available in this version", for a command whose body was left empty.
std::string unavailable_text(std::string_view command);

}  // namespace tavlin::app
