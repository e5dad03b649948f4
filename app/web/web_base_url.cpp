/*
 * Chooses the web site's base address and compares addresses. The environment reader only fetches
 * the variable and leaves the choice and its checks to choose_web_base_url.
 */
#include "app/web/web_base_url.h"

#include <cstdlib>

#include "app/web/web_links.h"
#include "base/text.h"
#include "core/service/http_client.h"

namespace tavlin::app {

std::expected<std::string, std::string> choose_web_base_url(std::optional<std::string_view> override_value) {
  if (!override_value) return std::string(kBuiltInWebBaseUrl);
  const std::string url(without_trailing_slashes(*override_value));
  // The check runs on the stripped text, which is exactly what is returned on success.
  if (auto refusal = service::refused_url(url)) {
    return std::unexpected(std::string(kWebBaseUrlVariable) + " cannot be used: " + *refusal);
  }
  return url;
}

std::expected<std::string, std::string> web_base_url_from_environment() {
  const std::string name(kWebBaseUrlVariable);
  const char* value = std::getenv(name.c_str());
  // Only an unset variable selects the built-in address; one set to empty text still counts as an
  // override.
  return choose_web_base_url(value ? std::optional<std::string_view>(value) : std::nullopt);
}

bool same_web_base_url(std::string_view a, std::string_view b) {
  return equals_ignoring_ascii_case(without_trailing_slashes(a), without_trailing_slashes(b));
}

bool is_built_in_web_base_url(std::string_view url) { return same_web_base_url(url, kBuiltInWebBaseUrl); }

}  // namespace tavlin::app
