// The navigation-pane entry's registry keys (HKCU only): a class whose instance is the system's
// File System folder pointed at a target folder, pinned to the navigation pane and hidden from the
// desktop.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/registry/registry.h"

namespace tavlin::app {

platform::RegResult<void> register_nav_entry(std::string_view clsid, const std::filesystem::path& target,
                                             const std::filesystem::path& icon_file);
bool nav_entry_registered(std::string_view clsid);
bool nav_entry_current(std::string_view clsid, const std::filesystem::path& target);
// Keys or values that are not there are passed over; any other error is answered at once.
platform::RegResult<void> remove_nav_entry(std::string_view clsid);
// Whether the key (below the root) is pinned and its TargetFolderPath names the folder, ignoring
// ASCII case.
bool entry_shows_folder(platform::Hive root, std::string_view key, const std::filesystem::path& folder);

}  // namespace tavlin::app
