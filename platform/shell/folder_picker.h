// The system's pickers. The folder picker: $TAVLIN_FOLDER_PICKER (an absolute path, given zenity's
// arguments), else zenity --file-selection --directory, else kdialog --getexistingdirectory. The
// file picker, several files at once: $TAVLIN_FILE_PICKER, else zenity --file-selection --multiple
// with a line end between the files, else kdialog --getopenfilename --multiple --separate-output.
// They wait for the person. Cancel gives none.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavlin::platform {

// `start`: the folder the picker opens in; none leaves it to the picker.
std::expected<std::optional<std::filesystem::path>, std::string> pick_folder(
    const std::string& title, const std::optional<std::filesystem::path>& start = std::nullopt);
// The chosen files in the picker's order: only lines that are the absolute path of an existing
// regular file count. Cancel, or no such line, gives an empty list.
std::expected<std::vector<std::filesystem::path>, std::string> pick_files(const std::string& title);

}  // namespace tavlin::platform
