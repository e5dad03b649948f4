/*
 * Judges paths from their text alone. file_skip_reason combines the checks in a fixed order: the
 * final name, then the folders below the root, then the installer endings, and the first match is
 * the answer. The order matters, because later steps rely on the name test having shown that a
 * name exists. Ignored names are compared byte for byte, while folder names and installer endings
 * ignore letter case.
 */
#include "core/index/path_rules.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/text.h"
#include "core/index/file_records.h"

namespace tavlin::index {

namespace {

constexpr std::array<std::string_view, 6> kIgnoredEndings = {".lock", ".crdownload", ".part",
                                                             ".download", ".tmp", ".temp"};

constexpr std::array<std::string_view, 12> kSkippedFolders = {
    ".git",         "cache",        "caches",  ".cache",      "appdata",
    "windows",      "node_modules", "$recycle.bin", "__pycache__", "program files",
    "program files (x86)", "system volume information"};

std::optional<std::string> final_name(const std::filesystem::path& path) {
  auto name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

}  // namespace

bool is_ignored_name(const std::filesystem::path& path) {
  auto name = final_name(path);
  return !name || is_ignored_file_name(*name);
}

bool is_ignored_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return true;
  if (name == "desktop.ini" || name == ".DS_Store" || name == "Thumbs.db") return true;
  // A one-byte name such as "a" is kept at once, since the prefixes and endings below are all
  // longer.
  if (name.size() < 2) return false;
  if (name.starts_with("~$") || name.starts_with(".~lock.")) return true;
  return std::ranges::any_of(kIgnoredEndings, [&](std::string_view ending) { return name.ends_with(ending); });
}

bool is_skipped_dir(std::string_view name) {
  const std::string lower = lower_full(name);
  return std::ranges::find(kSkippedFolders, lower) != kSkippedFolders.end();
}

std::optional<SkipReason> file_skip_reason(const std::filesystem::path& path,
                                           const std::optional<std::filesystem::path>& root) {
  if (is_ignored_name(path)) return SkipReason::IgnoredName;
  // The dereference needs the check above: is_ignored_name answers true when final_name finds
  // nothing.
  const std::string name = lower_full(*final_name(path));

  const auto parent = path_components(path.has_parent_path() ? path.parent_path() : path);
  std::vector<std::string> relative;
  std::optional<std::string> root_name;
  if (root) {
    // The root's own parts are dropped by count: the file was found under it.
    const auto root_parts = path_components(*root);
    // With root "root" and file "root/Projects/.git/config", the parent has three parts and one is
    // dropped, which leaves "Projects" and ".git". A parent no longer than the root leaves the
    // list empty.
    if (parent.size() > root_parts.size())
      relative.assign(parent.begin() + static_cast<std::ptrdiff_t>(root_parts.size()), parent.end());
    if (!root_parts.empty()) root_name = root_parts.back();
  }

  if (std::ranges::any_of(relative, [](const std::string& part) { return is_skipped_dir(part); }))
    return SkipReason::SkippedFolder;
  if (name.ends_with(".msi")) return SkipReason::Installer;
  if (name.ends_with(".exe")) {
    auto is_downloads = [](const std::string& part) { return equals_ignoring_ascii_case(part, "downloads"); };
    // A file directly in the root has no relative parts, so the root's own last name is asked too.
    // Folders above the root don't count; without a root, the whole parent is searched.
    const bool in_downloads = root ? (std::ranges::any_of(relative, is_downloads) || (root_name && is_downloads(*root_name)))
                                   : std::ranges::any_of(parent, is_downloads);
    if (in_downloads) return SkipReason::Installer;
  }
  return std::nullopt;
}

std::string chars_after(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  // Each decode moves pos past one character, so n counts characters and not bytes. The loop also
  // stops at the end of the text, which makes a large n give an empty result.
  for (std::size_t skipped = 0; skipped < n && pos < text.size(); ++skipped) (void)decode_utf8(text, pos);
  std::string rest;
  rest.reserve(text.size() - pos);
  rest.append(text.substr(pos));
  return rest;
}

}  // namespace tavlin::index
