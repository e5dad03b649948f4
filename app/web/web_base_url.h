// The address of the service's web site: a build constant, which the environment value
// TAVLIN_WEB_BASE_URL (read once at start) replaces for the development service and the tests.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tavlin::app {

// The service's address is not known yet: a placeholder in the reserved ".example" domain.
inline constexpr std::string_view kBuiltInWebBaseUrl = "https://tavlin.example";
inline constexpr std::string_view kWebBaseUrlVariable = "TAVLIN_WEB_BASE_URL";

// The address in force: the built-in one, or the override when one is given. An override must be
// https, or http to a loopback host; anything else is refused with a text naming the variable.
std::expected<std::string, std::string> choose_web_base_url(std::optional<std::string_view> override_value);
// The same over the process environment.
std::expected<std::string, std::string> web_base_url_from_environment();
// Whether two addresses name one site: trailing "/" removed and ASCII case ignored. The stored key
// was issued for the built-in host only.
bool same_web_base_url(std::string_view a, std::string_view b);
bool is_built_in_web_base_url(std::string_view url);

}  // namespace tavlin::app
