// An Orvik Folder's look in File Explorer: the system's icon and Details columns, written into its
// desktop.ini after its old look is saved; the folders beneath it get the columns only, walked on
// the folder-look worker. Also what the watch loop asks of the Explorer integration.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/looks/folder_look_paths.h"

namespace tavlin::app {

struct ColumnsSummary {
  std::vector<std::string> failures;  // "<folder>: <error>"
  std::size_t written = 0;            // desktop.ini written now
  std::size_t already = 0;            // a folder type and a saved look: ours from earlier
  std::size_t kept = 0;               // a folder type of its own, no saved look: left alone
};

// Applied, AlreadyThere, or Skipped when the path is no folder.
std::expected<LookOutcome, std::string> apply_orvik_folder_look(const FolderLookPaths& paths,
                                                                const std::filesystem::path& folder);
// The columns for every plain folder of the tree (the root only with include_root); keep_going is
// asked after every 25 folders and stops the walk when it answers false.
ColumnsSummary apply_columns_under(const FolderLookPaths& paths, const std::filesystem::path& root, bool include_root,
                                   const std::function<bool()>& keep_going);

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

using LeftPanePointer =
    std::function<std::expected<bool, std::string>(LeftPaneEntry& entry, const std::filesystem::path& tavlin_folder)>;

// The looks of this file and of saved_looks; the left-pane entry through the given pointer (none:
// the entry never changes).
class OrvikFolderLooks : public FolderLooks {
 public:
  explicit OrvikFolderLooks(LeftPanePointer point_left_pane = {}) : point_left_pane_(std::move(point_left_pane)) {}
  std::expected<void, std::string> show_orvik_folder_icon(const FolderLookPaths& paths,
                                                          const std::filesystem::path& folder) override;
  void put_back_folder_look(const FolderLookPaths& paths, const std::filesystem::path& folder) override;
  std::expected<void, std::string> ensure_orvik_folder_icon(const FolderLookPaths& paths) override;
  std::expected<bool, std::string> point_left_pane_entry(LeftPaneEntry& entry,
                                                         const std::filesystem::path& tavlin_folder) override;

 private:
  LeftPanePointer point_left_pane_;
};

}  // namespace tavlin::app
