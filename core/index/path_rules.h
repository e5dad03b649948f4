// Which files and folders are not the person's documents, shared by every walker of their
// folders: ignored file names, skipped folder names, and the reason a file below a root is left
// out. Pure functions; nothing here touches the disk.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavlin::index {

enum class SkipReason { IgnoredName, SkippedFolder, Installer };

// Looks only at the final name: system clutter, office lock files, partial downloads and
// temporary files (compared byte for byte). A path without a valid UTF-8 name is ignored too.
bool is_ignored_name(const std::filesystem::path& path);
// The same for a name alone, without building a path: a walk asks it of every file it lists.
bool is_ignored_file_name(std::string_view name);
// Whole folder names, compared after Unicode lower-casing.
bool is_skipped_dir(std::string_view name);
// Why a file found under `root` (the walk's root; none when unknown) is left out, or none when
// it is taken. Only folders below the root count as skipped folders.
std::optional<SkipReason> file_skip_reason(const std::filesystem::path& path,
                                           const std::optional<std::filesystem::path>& root);
// The text without its first n characters (Unicode scalar values); empty when it has no more.
std::string chars_after(std::string_view text, std::size_t n);

}  // namespace tavlin::index
