// The system's folder picker: $TAVLIN_FOLDER_PICKER (an absolute path, given zenity's arguments),
// else zenity --file-selection --directory, else kdialog --getexistingdirectory. It waits for the
// person. Cancel gives none.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tavlin::platform {

std::expected<std::optional<std::filesystem::path>, std::string> pick_folder(const std::string& title);

}  // namespace tavlin::platform
