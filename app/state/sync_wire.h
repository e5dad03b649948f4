// The settings the sync wiring reads from the preferences (the Tavlin folder, whether set-up is
// done, the note about old Orvik Folders) and the retirement of Orvik Folders that lie outside the
// Tavlin folder. Every read falls back to its default; the caller holds the index lock.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sqlite.h"

namespace tavlin::app {

inline constexpr std::string_view kOldFoldersPending = "pending";
inline constexpr std::string_view kOldFoldersNotified = "notified";
inline constexpr std::string_view kOldFoldersDismissed = "dismissed";

// The `sync_folder` preference, unchanged, when it holds anything but white space; else the default.
std::filesystem::path read_sync_folder(const Connection& index);
// "Tavlin" in the person's home folder; the bare name when no home is known.
std::filesystem::path default_sync_folder();
// Only the exact text "1" is done; a missing or unreadable value is not.
bool setup_done(const Connection& index);
// A switch preference is on unless its stored text is exactly "0"; absent or unreadable counts as on.
bool switch_on(const Connection& index, std::string_view key);
// The state of the note about old Orvik Folders; none when unset or unreadable.
std::optional<std::string> old_folders_note(const Connection& index);
void dismiss_old_folders_note(const Connection& index);
// The Orvik Folders that stay. Once set-up is done, those outside the Tavlin folder leave the index
// and the note about them becomes pending when it had no value.
std::vector<std::filesystem::path> retire_old_orvik_folders(const Connection& index);
// Whether an error's text tells of a lost connection rather than a refusal.
bool is_network_error(std::string_view error_text);

}  // namespace tavlin::app
