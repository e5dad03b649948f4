/*
 * Turns paths into comparable text and answers folder questions by string comparison on that text.
 * A key is built in a fixed chain: path text, then forward slashes, then lower case. The folder
 * tests and the rename mapping share folder_prefix, whose closing slash keeps c:/data from
 * matching c:/database. Of these functions, real_path alone asks the disk.
 */
#include "core/index/path_keys.h"

#include <algorithm>

#include "base/text.h"

namespace tavlin::index {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUncExtended = "\\\\?\\UNC\\";
constexpr std::string_view kExtended = "\\\\?\\";

std::string slashes_forward(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

}  // namespace

std::string path_text(const fs::path& path) { return utf8_lossy(path.native()); }

std::string path_key(const fs::path& path) { return lower_full(slashes_forward(path_text(path))); }

std::string folder_prefix(std::string_view key) {
  std::string prefix(key);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  prefix.push_back('/');
  return prefix;
}

bool is_under_root(std::string_view root_key, std::string_view key) {
  return key == root_key || is_strictly_under_root(root_key, key);
}

bool is_strictly_under_root(std::string_view root_key, std::string_view key) {
  // The inequality matters for a root written with a slash: c:/data/ starts with its own prefix
  // c:/data/.
  return key != root_key && key.starts_with(folder_prefix(root_key));
}

fs::path strip_extended_prefix(const fs::path& path) {
  std::string text = path_text(path);
  // The longer prefix has to be tested first, because it also starts with the shorter one.
  if (text.starts_with(kUncExtended)) return fs::path("\\\\" + text.substr(kUncExtended.size()));
  if (text.starts_with(kExtended)) return fs::path(text.substr(kExtended.size()));
  return path;
}

std::optional<fs::path> real_path(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return strip_extended_prefix(canonical);
}

RenameMap rename_map(const fs::path& old_path, const fs::path& new_path) {
  RenameMap map{path_key(old_path), path_key(new_path), {}, {}};
  map.old_prefix = folder_prefix(map.old_key);
  map.new_prefix = folder_prefix(map.new_key);
  return map;
}

std::optional<std::string> map_renamed_key(const RenameMap& map, std::string_view key) {
  if (key == map.old_key) return map.new_key;
  // The tail after the old prefix is kept: c:/data/tavlin/a/b.txt under c:/data/tavlin/ gives
  // a/b.txt.
  if (key.starts_with(map.old_prefix)) return map.new_prefix + std::string(key.substr(map.old_prefix.size()));
  return std::nullopt;
}

}  // namespace tavlin::index
