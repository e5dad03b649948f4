/*
 * Builds the JSON report of this device's folders, decides when it may be sent, and counts the
 * files in a folder. should_send_folder_report reads the gate; classify_report_reply turns a reply
 * into an outcome, and record_folder_report_outcome writes that outcome back to the gate. The gate
 * keeps signatures of the folder list, so recording must be given the same folders that were sent.
 * Counting is separate: a walk collects paths, then a second pass reads modification times.
 */
#include "core/service/device_folder_report.h"

#include <algorithm>

#include "base/folder_walk.h"
#include "base/random.h"
#include "core/index/path_rules.h"
#include "core/index/prefs.h"
#include "core/service/display_texts.h"
#include "core/service/service_client.h"

namespace tavlin::service {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const char* kind_word(DeviceFolderKind kind) { return kind == DeviceFolderKind::Sync ? "sync" : "watched"; }
const char* kind_name(DeviceFolderKind kind) { return kind == DeviceFolderKind::Sync ? "Sync" : "Watched"; }

const char* state_word(DeviceFolderState state) {
  switch (state) {
    case DeviceFolderState::Indexing: return "indexing";
    case DeviceFolderState::Watched: return "watched";
    case DeviceFolderState::Paused: return "paused";
    case DeviceFolderState::Error: return "error";
  }
  return "indexing";
}

const char* state_name(DeviceFolderState state) {
  switch (state) {
    case DeviceFolderState::Indexing: return "Indexing";
    case DeviceFolderState::Watched: return "Watched";
    case DeviceFolderState::Paused: return "Paused";
    case DeviceFolderState::Error: return "Error";
  }
  return "Indexing";
}

std::uint64_t skipped_sum(const std::vector<DeviceFolder>& folders) {
  std::uint64_t sum = 0;
  for (const auto& f : folders) sum += f.skipped;
  return sum;
}

// Takes the number of failures before the current one: 0 waits 30 seconds, 4 waits 600, and 5 or
// more wait 900.
std::chrono::seconds backoff_for(std::uint32_t failures) {
  constexpr std::int64_t kSteps[] = {30, 60, 120, 300, 600};
  return std::chrono::seconds(failures < std::size(kSteps) ? kSteps[failures] : 900);
}

// Whole Unix seconds of a file's modification time; none when unreadable or before 1970.
std::optional<std::int64_t> modified_unix(const fs::path& file) {
  std::error_code ec;
  auto time = fs::last_write_time(file, ec);
  if (ec) return time_result_to_unix(std::unexpected(ec));
  return time_result_to_unix(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(time)));
}

// One step of the count's walk: links dropped, skipped folders counted and not entered.
WalkStep next_counted_entry(FolderWalker& walker, std::uint64_t& skipped) {
  while (true) {
    WalkStep step = walker.next();
    auto* entry = std::get_if<WalkEntry>(&step);
    // The root comes back unchecked, so a chosen folder is walked even when its own name is on the
    // skip list.
    if (!entry || entry->depth == 0) return step;
    if (entry->is_link()) continue;
    if (entry->is_folder() && index::is_skipped_dir(entry->path.filename().string())) {
      // Must come before the walker's next step, or it would descend and the files would be
      // counted a second time.
      walker.skip_entering();
      skipped += count_files_under(entry->path);
      continue;
    }
    return step;
  }
}

}  // namespace

json device_folder_json(const DeviceFolder& folder) {
  return {
      {"folderKey", folder.folder_key},
      {"label", folder.label},
      {"lastChangeAt", folder.last_change_at ? json(*folder.last_change_at) : json(nullptr)},
      {"read", folder.read},
      {"total", folder.total},
      {"kind", kind_word(folder.kind)},
      {"state", state_word(folder.state)},
  };
}

json build_device_folder_report(std::string_view reported_at, const std::vector<DeviceFolder>& folders,
                                std::uint64_t waiting_count, std::uint64_t unreadable_count) {
  json list = json::array();
  // Folders past the limit drop out of the list, while skippedCount still sums over all of them.
  for (std::size_t i = 0; i < folders.size() && i < kMaxReportedFolders; ++i) list.push_back(device_folder_json(folders[i]));
  return {
      {"reportedAt", std::string(reported_at)},
      {"folders", std::move(list)},
      {"skippedCount", skipped_sum(folders)},
      {"waitingCount", waiting_count},
      {"unreadableCount", unreadable_count},
  };
}

// Order matters, and so does the state: a folder going from Indexing to Watched makes a new set,
// while a change in read or total does not. One folder might give k1|Docs|Watched|Paused.
std::string folder_set_signature(const std::vector<DeviceFolder>& folders) {
  std::string out;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (i) out += ';';
    const auto& f = folders[i];
    out += f.folder_key + "|" + f.label + "|" + kind_name(f.kind) + "|" + state_name(f.state);
  }
  return out;
}

std::string folder_content_signature(const std::vector<DeviceFolder>& folders) {
  json list = json::array();
  for (const auto& f : folders) list.push_back(device_folder_json(f));
  // The folder JSON has no skipped count, so the sum is added to make a change in it visible.
  return compact_json(list) + "|" + std::to_string(skipped_sum(folders));
}

bool should_send_folder_report(const FolderReportGate& gate, ReportClock::time_point now,
                               const std::vector<DeviceFolder>& folders, std::optional<std::string_view> credential) {
  if (!credential) return false;
  if (gate.refused_credential && *gate.refused_credential == *credential) return false;
  std::string set = folder_set_signature(folders);
  // A refused set stays blocked until its signature changes; progress in the counts alone does not
  // lift the block.
  if (gate.refused_set && *gate.refused_set == set) return false;
  // The wait holds even for a new credential or a changed set, since it is tested before them.
  if (gate.retry_at && now < *gate.retry_at) return false;
  if (!gate.last_sent_at) return true;
  // Whole seconds, cut down: 1.9 seconds counts as 1. A changed set therefore goes out from 2
  // seconds on, changed contents from 60, and an unchanged report from 900.
  auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - *gate.last_sent_at).count();
  if (!gate.last_credential || *gate.last_credential != *credential) return true;
  if (!gate.last_set || *gate.last_set != set) return elapsed > 1;
  if (gate.last_content && *gate.last_content == folder_content_signature(folders)) return elapsed > 899;
  return elapsed > 59;
}

void record_folder_report_outcome(FolderReportGate& gate, ReportClock::time_point now,
                                  const std::vector<DeviceFolder>& folders, std::string_view credential,
                                  const ReportOutcome& outcome) {
  std::visit(
      [&](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, ReportOutcome::Accepted>) {
          gate.last_set = folder_set_signature(folders);
          gate.last_content = folder_content_signature(folders);
          gate.last_credential = std::string(credential);
          gate.last_sent_at = now;
          gate.refused_set.reset();
          gate.refused_credential.reset();
          gate.retry_at.reset();
          gate.failures = 0;
        } else if constexpr (std::is_same_v<Kind, ReportOutcome::Refused>) {
          // The last accepted report, any retry time and the failure count stay as they were.
          gate.refused_set = folder_set_signature(folders);
        } else if constexpr (std::is_same_v<Kind, ReportOutcome::SignedOut>) {
          gate.refused_credential = std::string(credential);
        } else {
          // The wait is worked out before the count goes up, so the first failure waits 30 seconds
          // and the second 60.
          gate.retry_at = now + backoff_for(gate.failures);
          ++gate.failures;
        }
      },
      outcome.kind);
}

ReportOutcome classify_report_reply(std::uint16_t status, const json& body) {
  if (status >= 200 && status <= 299) return {ReportOutcome::Accepted{}};
  if (status == 400) {
    std::string text = "unknown";
    if (body.is_object())
      if (auto it = body.find("error"); it != body.end() && it->is_string()) text = it->get<std::string>();
    return {ReportOutcome::Refused{std::move(text)}};
  }
  if (status == 401 || status == 403) return {ReportOutcome::SignedOut{}};
  return {ReportOutcome::TryLater{}};
}

std::string new_folder_key() {
  std::string key = "k";
  for (char c : uuid_v4())
    if (c != '-') key += c;
  return key;
}

// A stored key that is missing, empty or unreadable is replaced by a new one, which is returned
// even if it cannot be stored.
std::string sync_folder_key(const Connection& index) {
  auto stored = index::pref_get(index, kSyncFolderKeyPref);
  if (stored && *stored && !(*stored)->empty()) return **stored;
  std::string key = new_folder_key();
  (void)index::pref_set(index, kSyncFolderKeyPref, key);
  return key;
}

// Applies no skip rules, so it suits folders that are skipped as a whole; the root itself,
// subfolders and links are not counted.
std::uint64_t count_files_under(const fs::path& folder) {
  FolderWalker walker(folder);
  std::uint64_t count = 0;
  while (true) {
    WalkStep step = next_entry_without_reparse(walker);
    if (std::holds_alternative<WalkEnd>(step)) return count;
    auto* entry = std::get_if<WalkEntry>(&step);
    if (entry && entry->depth > 0 && !entry->is_folder() && !entry->is_link()) ++count;
  }
}

std::expected<FolderCount, std::error_code> count_folder_files(const fs::path& folder, const CountProgress& progress) {
  std::error_code ec;
  // Opening the folder up front reports a missing or unreadable one as an error before any
  // counting starts.
  fs::directory_iterator probe(folder, ec);
  if (ec) return std::unexpected(ec);

  FolderCount count;
  std::vector<fs::path> collected;
  FolderWalker walker(folder);
  while (true) {
    WalkStep step = next_counted_entry(walker, count.skipped);
    if (std::holds_alternative<WalkEnd>(step)) break;
    auto* entry = std::get_if<WalkEntry>(&step);
    if (!entry || entry->depth == 0 || entry->is_folder() || entry->is_link()) continue;
    if (index::file_skip_reason(entry->path, folder)) {
      ++count.skipped;
      continue;
    }
    collected.push_back(entry->path);
    // The total is still growing during the walk, so read is given as 0.
    if (progress && collected.size() % 500 == 0) progress(0, collected.size());
  }

  // Details are read once per file, after the walk.
  const std::uint64_t total = collected.size();
  for (std::uint64_t i = 0; i < total; ++i) {
    if (auto seconds = modified_unix(collected[i])) {
      // has_change lets the first readable time in whatever the starting value; files without a
      // time still count in total.
      if (!count.has_change || *seconds > count.last_change_unix) count.last_change_unix = *seconds;
      count.has_change = true;
    }
    if (progress && (i + 1) % 200 == 0) progress(i + 1, total);
  }
  // Closes with the exact figures: 450 files report at 200, 400 and 450, and an empty folder
  // reports 0 of 0.
  if (progress) progress(total, total);
  count.total = total;
  return count;
}

}  // namespace tavlin::service
