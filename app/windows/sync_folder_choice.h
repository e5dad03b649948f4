// Choosing the Tavlin folder: the checks that keep the choice away from drives and from the program's
// own folders, then the folder is made, stored, recorded as an Orvik Folder, and the stamped files of
// the other Orvik Folders move into it.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/app_state.h"

namespace tavlin::app {

inline constexpr std::string_view kWholeDrive = "Choose a folder, not a whole drive.";
inline constexpr std::string_view kIsAFile = "That is a file. Choose a folder.";
inline constexpr std::string_view kOwnFolder = "That folder belongs to the Tavlin app. Pick a folder of your own.";
inline constexpr std::string_view kWatchedPlace = "That folder is watched, or is in or holds a watched folder. Choose another folder.";
inline constexpr std::string_view kNotWritable = "Tavlin can't write in that folder. Choose another folder.";

// The program's own folders: the extra one when given, the identifier's folder and "Orvik Files"
// in the application-data folders, and the platform layer's root (registry hives, window profile).
std::vector<std::filesystem::path> own_folders(const std::optional<std::filesystem::path>& extra);

// The number of stamped files moved into the folder, or the text to show. Besides the drive, file and
// own-folder checks, a watched folder (or one inside or holding one) is refused, since watched files
// never leave this computer, and so is a folder where a file cannot be made and removed.
std::expected<std::size_t, std::string> set_sync_folder(AppState& state, const std::filesystem::path& data_folder,
                                                        const std::filesystem::path& path);

}  // namespace tavlin::app
