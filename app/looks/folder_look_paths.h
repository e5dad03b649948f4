// Where the folder looks live: the saved looks in the data folder's "folder-icons" and the icon
// file every Orvik Folder's desktop.ini names, beside that folder; the built-in icon's bytes; and
// the plain reads and replacing writes of those files and of the desktop.ini files themselves.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/encoding.h"

namespace tavlin::app {

struct FolderLookPaths {
  std::filesystem::path icons_dir;  // <data>/folder-icons
  std::filesystem::path icon_file;  // <data>/orvik-folder.ico
};
FolderLookPaths folder_look_paths(const std::filesystem::path& data_folder);

enum class LookOutcome { Applied, AlreadyThere, PutBack, Skipped };

// The program's own folder icon (an ICO of six PNG images, 5,503 bytes).
std::span<const std::uint8_t> builtin_folder_icon();
// Writes the icon file unless it already holds exactly the built-in bytes.
std::expected<void, std::string> ensure_folder_icon_file(const FolderLookPaths& paths);

// Something stands at the path; a link is not followed.
bool exists_here(const std::filesystem::path& path);
// The whole file, the error text otherwise.
std::expected<Bytes, std::string> read_look_file(const std::filesystem::path& file);
// Writes a hidden temporary file beside it and renames it over the file, which keeps its mode. Not
// flushed: a look is cosmetic and its backup is written before the file it saves is changed.
std::expected<void, std::string> write_look_file(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

}  // namespace tavlin::app
