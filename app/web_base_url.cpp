#include "app/web_base_url.h"

#include <algorithm>
#include <cstdlib>

#include "core/service/http_client.h"

namespace tavlin::app {
namespace {

std::string_view without_trailing_slashes(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return url;
}

}  // namespace

std::expected<std::string, std::string> choose_web_base_url(std::optional<std::string_view> override_value) {
  if (!override_value) return std::string(kBuiltInWebBaseUrl);
  const std::string url(without_trailing_slashes(*override_value));
  if (auto refusal = service::refused_url(url)) {
    return std::unexpected(std::string(kWebBaseUrlVariable) + " cannot be used: " + *refusal);
  }
  return url;
}

std::expected<std::string, std::string> web_base_url_from_environment() {
  const std::string name(kWebBaseUrlVariable);
  const char* value = std::getenv(name.c_str());
  return choose_web_base_url(value ? std::optional<std::string_view>(value) : std::nullopt);
}

bool is_built_in_web_base_url(std::string_view url) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(without_trailing_slashes(url), kBuiltInWebBaseUrl,
                            [&](char a, char b) { return lower(a) == lower(b); });
}

}  // namespace tavlin::app
