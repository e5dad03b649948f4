#include "app/windows/status_lists.h"

#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "app/folders/orvik_folder_walks.h"
#include "app/state/sync_failures.h"
#include "app/state/sync_wire.h"
#include "app/ui/attention_filter.h"
#include "app/ui/central_time.h"
#include "app/ui/sync_status.h"
#include "core/index/folder_tables.h"
#include "core/index/path_keys.h"
#include "core/index/proof_results.h"
#include "core/index/send_queue.h"

namespace tavlin::app {

namespace {

constexpr std::int64_t kAllUnsent = 1'000'000;

// What one lock hold reads.
struct IndexReads {
  std::filesystem::path tavlin_folder;
  std::vector<index::WatchedFolder> watched;
  std::vector<std::filesystem::path> orvik_folders;
  std::vector<index::QueuedVersion> held;
  std::vector<index::QueuedVersion> queued;
  index::StampedSince stamped;
};

template <class T>
T or_empty(index::IndexResult<T> result) {
  return result ? std::move(*result) : T{};
}

IndexReads read_index(AppState& state, const DayClock& day, std::int64_t midnight) {
  auto index = state.index.lock();
  IndexReads reads;
  reads.tavlin_folder = read_sync_folder(*index);
  reads.watched = or_empty(index::list_watched_folders(*index));
  reads.orvik_folders = or_empty(index::list_orvik_folders(*index));
  reads.held = or_empty(index::held_versions(*index, day));
  reads.queued = or_empty(index::unsubmitted_versions(*index, kAllUnsent));
  reads.stamped = or_empty(index::stamped_since(*index, midnight, static_cast<std::int64_t>(kStatusListRows)));
  return reads;
}

// Read before the index lock is taken: a slow disk must not stall the other index users.
std::vector<SyncFailure> stored_failures(const std::filesystem::path& data_folder) {
  std::ifstream in(data_folder / kFailuresFileName, std::ios::binary);
  if (!in) return {};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  auto failures = parse_sync_failures(bytes.str());
  return failures ? std::move(*failures) : std::vector<SyncFailure>{};
}

// The failures whose file still waits to be sent, each path once, in stored order.
std::vector<SyncFailure> current_failures(std::vector<SyncFailure> stored, const std::vector<std::string>& unsent_keys) {
  std::unordered_set<std::string> stored_keys;
  for (const auto& failure : stored) stored_keys.insert(index::path_key(failure.path));
  std::unordered_set<std::string> still_unsent;
  for (const auto& key : unsent_keys)
    if (stored_keys.contains(key)) still_unsent.insert(key);
  std::unordered_set<std::string> listed;
  std::erase_if(stored, [&](const SyncFailure& failure) {
    const std::string key = index::path_key(failure.path);
    return !still_unsent.contains(key) || !listed.insert(key).second;
  });
  return stored;
}

std::uint64_t size_on_disk(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

std::string name_of(const std::filesystem::path& path) {
  const auto name = path.filename();
  return name.empty() ? path.string() : name.string();
}

// Rows are made for the first entries only; the rest are counted.
struct RowList {
  std::vector<StatusRow> rows;
  std::uint64_t count = 0;
  bool wants_row() { return ++count <= kStatusListRows; }
};

void add_failed(RowList& failed, const std::vector<SyncFailure>& failures, const EngineStatus& status,
                std::span<const service::WatchedRoot> roots) {
  for (const auto& failure : failures)
    if (failed.wants_row()) failed.rows.push_back(make_file_row(roots, failure.path, size_on_disk(failure.path), failure.reason));
  const auto* attention = std::get_if<status::Attention>(&status);
  if (!attention) return;
  for (const auto& note : attention->notes) {
    const auto* not_synced = std::get_if<note::NotSynced>(&note);
    if (!not_synced || !failed.wants_row()) continue;
    const std::string name = name_of(not_synced->item);
    failed.rows.push_back({name, "", "", file_kind(name), not_synced->reason});
  }
}

// `queued_keys` holds the path key of each queued version, in order.
RowList waiting_rows(const IndexReads& reads, const std::vector<std::string>& queued_keys,
                     const std::unordered_set<std::string>& failed_keys, std::span<const service::WatchedRoot> roots) {
  RowList waiting;
  std::unordered_set<std::string> held_ids;
  for (const auto& version : reads.held) {
    held_ids.insert(version.version_id);
    if (failed_keys.contains(index::path_key(version.path))) continue;
    if (waiting.wants_row())
      waiting.rows.push_back(make_file_row(roots, version.path, static_cast<std::uint64_t>(version.size), "Stamps tonight"));
  }
  for (std::size_t i = 0; i < reads.queued.size(); ++i) {
    const auto& version = reads.queued[i];
    if (held_ids.contains(version.version_id) || failed_keys.contains(queued_keys[i])) continue;
    if (waiting.wants_row())
      waiting.rows.push_back(make_file_row(roots, version.path, static_cast<std::uint64_t>(version.size), "Sending soon"));
  }
  return waiting;
}

}  // namespace

std::int64_t local_midnight(std::int64_t unix_seconds) {
  const std::time_t now = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  if (!localtime_r(&now, &local)) return unix_seconds - unix_seconds % 86400;
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

std::vector<service::WatchedRoot> display_roots(const std::filesystem::path& tavlin_folder,
                                                const std::vector<index::WatchedFolder>& watched,
                                                const std::vector<std::filesystem::path>& orvik_folders) {
  std::vector<service::WatchedRoot> roots;
  roots.push_back({tavlin_folder, service::folder_label_for_path(tavlin_folder)});
  for (const auto& folder : watched) roots.push_back({folder.path, folder.label});
  for (const auto& stored : orvik_folders) {
    const auto on_disk = folder_on_disk(stored).value_or(stored);
    roots.push_back({on_disk, service::folder_label_for_path(on_disk)});
  }
  return roots;
}

StatusRow make_file_row(std::span<const service::WatchedRoot> roots, const std::filesystem::path& path,
                        std::uint64_t size, std::string why) {
  std::string name = name_of(path);
  std::string icon = file_kind(name);
  return {std::move(name), service::clean_label_path(service::folder_display_path(path, roots)), human_size(size),
          std::move(icon), std::move(why)};
}

StatusLists status_lists(AppState& state, const EngineStatus& status, const DayClock& day) {
  const std::int64_t midnight = local_midnight(day.now_unix);
  auto stored = stored_failures(state.data_folder);
  const IndexReads reads = read_index(state, day, midnight);
  std::vector<std::string> queued_keys;
  queued_keys.reserve(reads.queued.size());
  for (const auto& version : reads.queued) queued_keys.push_back(index::path_key(version.path));
  const auto failures = current_failures(std::move(stored), queued_keys);
  const auto roots = display_roots(reads.tavlin_folder, reads.watched, reads.orvik_folders);

  std::unordered_set<std::string> failed_keys;
  for (const auto& failure : failures) failed_keys.insert(index::path_key(failure.path));
  RowList failed;
  add_failed(failed, failures, status, roots);
  RowList waiting = waiting_rows(reads, queued_keys, failed_keys, roots);

  StatusLists lists;
  for (const auto& item : reads.stamped.items)
    lists.stamped.push_back(make_file_row(roots, item.display_path, static_cast<std::uint64_t>(item.size),
                                          short_stamp_time(item.status_checked_unix, day.now_unix)));
  lists.stamped_count = reads.stamped.count < 0 ? 0 : static_cast<std::uint64_t>(reads.stamped.count);
  lists.failed = std::move(failed.rows);
  lists.failed_count = failed.count;
  lists.waiting = std::move(waiting.rows);
  lists.waiting_count = waiting.count;
  return lists;
}

StatusWindowView status_window_view(AppState& state, Engine& engine, const DayClock& day) {
  EngineStatus status = filter_attention(engine.status(), state.notices);
  StatusLists lists = status_lists(state, status, day);
  return build_status_window_view({std::move(lists), std::move(status)});
}

}  // namespace tavlin::app
