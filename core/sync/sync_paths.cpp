#include "core/sync/sync_paths.h"

#include <system_error>
#include <vector>

#include "base/text.h"

namespace tavlin::sync {

namespace {

struct Component {
  std::string text;
  bool plain_name = false;  // not a root, a separator or ".."
};

// The path's components with every "." and the empty piece of a trailing separator dropped.
std::vector<Component> components(const std::filesystem::path& path) {
  std::vector<Component> out;
  for (const auto& element : path) {
    const std::string text = element.string();
    if (text.empty() || text == ".") continue;
    const bool is_root = !element.has_filename() || element == path.root_name() || element == path.root_directory();
    out.push_back({text, !is_root && text != ".."});
  }
  return out;
}

}  // namespace

std::optional<std::string> sync_relative_path(const std::filesystem::path& root, const std::filesystem::path& path) {
  const auto root_parts = components(root);
  const auto path_parts = components(path);
  if (path_parts.size() <= root_parts.size()) return std::nullopt;
  for (std::size_t i = 0; i < root_parts.size(); ++i) {
    if (root_parts[i].text != path_parts[i].text && lower_full(root_parts[i].text) != lower_full(path_parts[i].text))
      return std::nullopt;
  }

  std::string rel;
  std::filesystem::path walked = root;
  for (std::size_t i = root_parts.size(); i < path_parts.size(); ++i) {
    const auto& part = path_parts[i];
    if (!part.plain_name || !is_valid_utf8(part.text)) return std::nullopt;
    walked /= part.text;
    // A link below the folder may lead anywhere; what does not exist yet cannot be one.
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(walked, ec);
    if (!ec && std::filesystem::is_symlink(status)) return std::nullopt;
    if (!rel.empty()) rel += '/';
    rel += part.text;
  }
  return rel;
}

}  // namespace tavlin::sync
