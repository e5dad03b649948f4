/*
 * Holds the process's single set of folder tables and turns a folder's state and counts into its
 * status line.
 */
#include "app/folders/device_folder_progress.h"

#include <algorithm>
#include <string>

namespace tavlin::app {

// Built on the first call; C++ makes that initialisation thread-safe.
DeviceFolderTables& device_folder_tables() {
  static DeviceFolderTables tables;
  return tables;
}

std::string folder_status_line(ProgressState state, std::uint64_t read, std::uint64_t total) {
  const char* noun = total == 1 ? "file" : "files";
  switch (state) {
    case ProgressState::Watched:
    case ProgressState::Paused:
      return std::to_string(total) + " " + noun + ", watched";
    case ProgressState::Error:
      return "Tavlin can't read this folder right now.";
    case ProgressState::Indexing:
      break;
  }
  // The count read is capped at the total, so 12 read of 10 shows as "Reading 10 of 10 files".
  return "Reading " + std::to_string(std::min(read, total)) + " of " + std::to_string(total) + " " + noun;
}

std::string folder_status_line(DeviceFolderTables& tables, const std::string& folder_key) {
  // The lock is held until the return, because found points into the map.
  auto progress = tables.progress.lock();
  auto found = progress->find(folder_key);
  if (found == progress->end()) return folder_status_line(ProgressState::Indexing, 0, 0);
  return folder_status_line(found->second.state, found->second.read, found->second.total);
}

}  // namespace tavlin::app
