// Path keys (the identity of a path in the index: backslashes made slashes, then full Unicode
// lower-casing, on every platform), extended-length prefixes, canonical paths, and how a rename
// maps stored keys.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/index/index_db.h"

namespace tavlin::index {

// The path as UTF-8 text; invalid sequences become U+FFFD.
std::string path_text(const std::filesystem::path& path);
std::string path_key(const std::filesystem::path& path);
// The key with every trailing "/" removed and one "/" appended.
std::string folder_prefix(std::string_view key);
// Whether the key is the root's key or lies below it; a trailing "/" on the root does not count.
bool is_under_root(std::string_view root_key, std::string_view key);
// Below the root but not the root itself. Both take any "/"-separated text, so that a caller whose
// disk tells case apart can pass the path texts themselves.
bool is_strictly_under_root(std::string_view root_key, std::string_view key);

// \\?\UNC\server\share becomes \\server\share, \\?\C:\a becomes C:\a; anything else is unchanged.
std::filesystem::path strip_extended_prefix(const std::filesystem::path& path);
// The canonical form of an existing file or folder (links followed), or none.
std::optional<std::filesystem::path> real_path(const std::filesystem::path& path);

struct RenameMap {
  std::string old_key;
  std::string new_key;
  std::string old_prefix;
  std::string new_prefix;
};

RenameMap rename_map(const std::filesystem::path& old_path, const std::filesystem::path& new_path);
// The stored key moved by the rename, or none when it lies outside the renamed folder.
std::optional<std::string> map_renamed_key(const RenameMap& map, std::string_view key);

}  // namespace tavlin::index
