// What this computer tells the service about a file or folder, made fit to show on another device:
// the UTC time text, cleaned names and labels, the folder path a file is listed under, and the
// conversions of file times into Unix seconds. None of these fails.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "core/index/folder_tables.h"

namespace tavlin::service {

inline constexpr std::size_t kNameLimit = 255;
inline constexpr std::size_t kLabelLimit = 120;

// A watched folder as the display rules need it.
struct WatchedRoot {
  std::filesystem::path path;
  std::string label;
};

// YYYY-MM-DDTHH:MM:SSZ in UTC; times before 1970 fall on the days before it.
std::string time_text(std::int64_t unix_seconds);

// Slashes and control characters become spaces, a leading drive prefix goes, white space runs
// become one space, then the first `limit` characters, trimmed. Possibly empty.
std::string clean_text(std::string_view text, std::size_t limit);
// The pieces between " / " cleaned with the label limit, empty ones dropped, rejoined.
std::string clean_label_path(std::string_view text);
// Like clean_text with the label limit, but control characters other than white space stay and the
// drive prefix is only taken at the very start; never empty ("Folder").
std::string clean_folder_label(std::string_view text);
// The label made from the folder's last part; "Folder" for a path without one, such as D:\.
std::string folder_label_for_path(const std::filesystem::path& folder);

// The folder a file is listed under: the label of the deepest root holding it, then the folders
// between; for a file outside every root, its folder's own name.
std::string folder_display_path(const std::filesystem::path& file, std::span<const WatchedRoot> roots);
std::string folder_display_path(const std::filesystem::path& file, std::span<const index::WatchedFolder> roots);

// Whole seconds since 1970 of a file time query's result; nothing when it failed or lies before 1970.
std::optional<std::int64_t> time_result_to_unix(
    const std::expected<std::chrono::system_clock::time_point, std::error_code>& result);
// A Windows file time (100 ns units since 1601) in Unix seconds, 0 before 1970.
std::int64_t filetime_to_unix(std::uint64_t filetime);
// The file's creation time, when the file still has the given size and modification second.
std::optional<std::int64_t> created_if_unchanged(const std::filesystem::path& file, std::uint64_t size,
                                                 std::int64_t modified_unix);

}  // namespace tavlin::service
