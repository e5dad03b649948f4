/*
 * Checks a URL or path, then starts the opener program detached with it as the only argument, so
 * success means the program was started, not that anything was shown.
 */
#include "platform/opener.h"

#include "platform/child_process.h"

namespace tavlin::platform {

namespace {

std::expected<void, std::string> open_with_handler(const std::string& target) {
  auto opener = program_from("TAVLIN_OPENER", "xdg-open");
  if (!opener) return std::unexpected(opener.error());
  return spawn_detached(*opener, {target});
}

}  // namespace

std::expected<void, std::string> open_url(std::string_view url) {
  if (url.empty()) return std::unexpected("there is no address to open");
  return open_with_handler(std::string(url));
}

std::expected<void, std::string> open_path(const std::filesystem::path& path) {
  if (!path.is_absolute()) return std::unexpected("not an absolute path: " + path.string());
  std::error_code ec;
  // With the error code this doesn't throw; a path that can't be examined is reported as missing.
  if (!std::filesystem::exists(path, ec)) return std::unexpected("no such file or folder: " + path.string());
  // Normalised as text, without following links: /a/b/../c becomes /a/c.
  return open_with_handler(path.lexically_normal().string());
}

}  // namespace tavlin::platform
