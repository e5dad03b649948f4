// What the watch loop asks of the Explorer integration: the Orvik Folder look of a folder, the icon
// file, and the left-pane entry. The integration implements it; until then the loop is given none.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "app/folder_look_paths.h"

namespace tavlin::app {

// The navigation-pane entry: its own folder (the Sidebar folder) and the folder it shows.
struct LeftPaneEntry {
  std::filesystem::path sidebar_folder;
  std::filesystem::path shown_folder;
};

class FolderLooks {
 public:
  virtual ~FolderLooks() = default;
  virtual std::expected<void, std::string> show_orvik_folder_icon(const FolderLookPaths& paths,
                                                                  const std::filesystem::path& folder) = 0;
  // Prints its own failures.
  virtual void put_back_folder_look(const FolderLookPaths& paths, const std::filesystem::path& folder) = 0;
  virtual std::expected<void, std::string> ensure_orvik_folder_icon(const FolderLookPaths& paths) = 0;
  // Whether the entry changed.
  virtual std::expected<bool, std::string> point_left_pane_entry(LeftPaneEntry& entry,
                                                                 const std::filesystem::path& tavlin_folder) = 0;
};

}  // namespace tavlin::app
