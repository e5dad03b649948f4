// "Add to Tavlin": a file or a whole folder the person points at is copied into the Tavlin folder
// under a free name, where the sync worker uploads it; the original stays where it was. One verb
// thread runs `run_add_verb` for each path, from the command-line switches and from the popover's
// file picker. Adds never overwrite: two adds of report.pdf at once give report.pdf and report 2.pdf.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/folders/watched_folders.h"
#include "platform/loop/app_loop.h"

namespace tavlin::app {

struct AddedItem {
  std::filesystem::path target;
  std::size_t files = 0;
};

// The body of one verb thread: before set-up is done only the set-up window opens at its second
// step; otherwise the item is added, the loops are asked to look again and a notice tells how it
// went. Needs the shared state registered on the loop; the sync control is called when there is one.
void run_add_verb(const std::string& path, const platform::AppHandle& app);

// The item copied into the Tavlin folder: the target and the number of files copied, or the message
// for the person.
std::expected<AddedItem, std::string> add_to_tavlin(const std::filesystem::path& item,
                                                    const std::filesystem::path& tavlin_folder,
                                                    const ProtectedPlaces& places);

// The folder joined with the name when nothing is there (links not followed); else "stem N.ext" for
// N = 2, 3, ..., split at the last dot unless it is the first character.
std::filesystem::path free_target_name(const std::filesystem::path& folder, std::string_view name);

// A Windows path text in its extended-length form ("\\?\C:\...", "\\?\UNC\server\..."); texts
// already in that form, and relative ones, unchanged. Linux reaches long paths through folder
// descriptors instead, so nothing here needs it on this platform.
std::string to_extended_path(const std::filesystem::path& path);

// "1 file", else "N files".
std::string file_count_text(std::size_t files);

}  // namespace tavlin::app
