/*
 * Builds the labelled folder list from the index, and gives the stamping steps their credential
 * and their offline flag around service calls.
 */
#include "app/stamping/stamping_context.h"

#include "app/folders/orvik_folder_walks.h"
#include "app/state/sync_wire.h"
#include "core/service/display_texts.h"

namespace tavlin::app {

std::vector<index::WatchedFolder> labelled_folders(const Connection& index) {
  std::vector<index::WatchedFolder> folders;
  const std::filesystem::path tavlin = read_sync_folder(index);
  // Added without a condition, so the list has this entry even when both reads below fail.
  folders.push_back({"", tavlin, service::folder_label_for_path(tavlin), 0});
  if (auto watched = index::list_watched_folders(index)) folders.insert(folders.end(), watched->begin(), watched->end());
  if (auto orvik = index::list_orvik_folders(index)) {
    for (const auto& stored : *orvik) {
      // The index keeps keys in lower case; the label shows the folder's name as it is on disk.
      const std::filesystem::path path = folder_on_disk(stored).value_or(stored);
      folders.push_back({"", path, service::folder_label_for_path(path), 0});
    }
  }
  return folders;
}

// Callers get their own copy, so a request can run without holding the credential's guard.
std::optional<std::string> copy_credential(AppState& state) { return state.install_credential.copy(); }

void note_failed_call(AppState& state, std::string_view error_text) {
  // Stores both ways: a call that failed with an answer from the service clears the flag.
  state.offline.store(is_network_error(error_text));
}

}  // namespace tavlin::app
