// The device tree report: the files of the Tavlin folder (path, size, time, fingerprint when known)
// and its empty folders, as the user's other devices show them; the walk that lists them, the JSON
// of the report, the path rules for what may be sent, and the gate that paces the posts.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/service/device_folder_report.h"

namespace tavlin::service {

struct TreeEntry {
  std::optional<std::uint64_t> size_bytes;
  std::string path;
  std::optional<std::string> modified_at;
  std::optional<std::string> sha256;
  bool operator==(const TreeEntry&) const = default;
};

struct TavlinTree {
  std::vector<TreeEntry> entries;  // sorted by path, at most 3000
  std::vector<std::string> empty_folders;  // sorted, at most 500
  std::uint64_t omitted = 0;
  std::uint64_t skipped = 0;
};

inline constexpr std::size_t kMaxTreeEntries = 3000;
inline constexpr std::size_t kMaxEmptyFolders = 500;
inline constexpr std::size_t kMaxTreeWalkEntries = 200000;

// The file's SHA-256 text when the caller knows it: (full path, size, modification Unix seconds).
using TreeLookup =
    std::function<std::optional<std::string>(const std::filesystem::path& file, std::uint64_t size, std::int64_t modified)>;

struct ReportRoot {
  DeviceFolderKind kind = DeviceFolderKind::Watched;
  std::filesystem::path path;
};

struct TreeReportGate {
  std::optional<std::string> last_credential;
  std::optional<ReportClock::time_point> last_sent_at;
  std::optional<std::string> refused_credential;
  bool changed = false;
  bool refused = false;
  std::uint32_t failures = 0;
  std::optional<ReportClock::time_point> retry_at;
};

// Fails only when the root cannot be listed.
std::expected<TavlinTree, std::error_code> walk_tavlin_tree(const std::filesystem::path& root, const TreeLookup& lookup);
// The tree of the first root of kind sync; none inside when the list holds no Tavlin folder.
std::expected<std::optional<TavlinTree>, std::error_code> tree_of_sync_folder(const std::vector<ReportRoot>& roots,
                                                                              const TreeLookup& lookup);

nlohmann::json tree_entry_json(const TreeEntry& entry);
nlohmann::json build_tree_report(std::string_view reported_at, const TavlinTree& tree);

// The path below the root with "/" between its parts, when it is fit to send.
std::optional<std::string> tree_relative_path(const std::filesystem::path& root, const std::filesystem::path& full);
// The text, or none when it is empty, absolute, drive-prefixed, holds control characters, has more
// than 12 parts or an empty, "." or ".." part, or is longer than 300 characters.
std::optional<std::string> check_tree_path(std::string_view text);

bool should_send_tree_report(const TreeReportGate& gate, ReportClock::time_point now,
                             std::optional<std::string_view> credential);
void record_tree_report_outcome(TreeReportGate& gate, ReportClock::time_point now, std::string_view credential,
                                const ReportOutcome& outcome);
// The watcher saw a change in the Tavlin folder: worth a new report, also after a refusal.
void note_tree_change(TreeReportGate& gate);

}  // namespace tavlin::service
