// The shell's change notices (SHChangeNotify on Windows): each notice is appended to the record file
// "shell-notices.log" under the platform root, where tests and tools read it. Several processes may
// append at once. The record is capped like the sync log: past 1 MiB it is moved aside to
// "shell-notices.log.1", so a long-lived program keeps at most the latest two MiB.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tavlin::platform {

inline constexpr std::uint64_t kShellNoticesCap = 1'048'576;

struct ShellNotice {
  std::string event;  // "update-item", "assoc-changed" or "update-dir"
  std::filesystem::path path;
  bool operator==(const ShellNotice&) const = default;
};

// Tells the shell that the item at the path changed (SHCNE_UPDATEITEM with a path, flushed).
std::expected<void, std::string> notify_item_updated(const std::filesystem::path& path);
// Tells the shell that associations and registered classes changed (SHCNE_ASSOCCHANGED, no path).
std::expected<void, std::string> notify_assoc_changed();
// Tells the shell to read the folder again (SHCNE_UPDATEDIR).
std::expected<void, std::string> notify_dir_updated(const std::filesystem::path& folder);
// Records an event of any kind; the Explorer integration's own events go through here too.
std::expected<void, std::string> record_shell_notice(const ShellNotice& notice);
// Every notice still kept (the moved-aside ones first), in order.
std::expected<std::vector<ShellNotice>, std::string> read_shell_notices();

}  // namespace tavlin::platform
