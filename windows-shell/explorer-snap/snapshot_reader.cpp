#include "windows-shell/explorer-snap/snapshot_reader.h"

#include <atomic>
#include <string>

#include "windows-shell/explorer-snap/snapshot_files.h"

namespace tavlin::shell {
namespace {

namespace fs = std::filesystem;

// One cell per module (the modules link this hidden). `snapshot` is null when the file the cell
// names was rejected: it is remembered by identity so a bad file is read once, not on every item.
struct CachedSnapshot {
  std::string index_path;
  fs::path folder;
  ReaderInstant confirmed;
  int slot = 0;
  FileIdentity identity;
  std::shared_ptr<const Snapshot> snapshot;
};

std::atomic<std::shared_ptr<const CachedSnapshot>> cache_cell;
std::atomic<const ReaderTime*> reader_time{nullptr};

ReaderInstant now() {
  const ReaderTime* time = reader_time.load();
  return time ? time->now() : ReaderClock::now();
}

bool over_budget(ReaderInstant start) { return now() - start > kCallBudget; }

// The index path text is compared first: building path components on every painted item is slow.
bool same_folder(const CachedSnapshot& cached, std::string_view index_path, const fs::path& folder) {
  return cached.index_path == index_path || cached.folder == folder;
}

void store(std::string_view index_path, const fs::path& folder, int slot, FileIdentity identity,
           std::shared_ptr<const Snapshot> snapshot) {
  cache_cell.store(std::make_shared<const CachedSnapshot>(
      CachedSnapshot{std::string(index_path), folder, now(), slot, identity, std::move(snapshot)}));
}

}  // namespace

void set_reader_time(const ReaderTime* time) { reader_time.store(time); }

std::optional<int> read_snapshot_slot(const fs::path& folder) {
  auto byte = read_first_byte(folder / kSlotFileName);
  if (!byte) return std::nullopt;
  return *byte == '1' ? 1 : 0;
}

std::shared_ptr<const Snapshot> load_snapshot(std::string_view index_path, ReaderInstant call_start, bool allow_load) {
  auto cached = cache_cell.load();
  // Most calls find the cell fresh and theirs by its text; only the others build the folder's path.
  if (cached && cached->index_path == index_path && now() - cached->confirmed < kSnapshotFreshFor)
    return cached->snapshot;
  fs::path folder = path_from_utf8(index_path).parent_path();
  if (folder.empty()) return nullptr;
  bool ours = cached && same_folder(*cached, index_path, folder);
  if (ours && now() - cached->confirmed < kSnapshotFreshFor) return cached->snapshot;
  if (!allow_load || over_budget(call_start)) return nullptr;

  int slot = read_snapshot_slot(folder).value_or(0);
  fs::path file = folder / snapshot_file_name(slot);
  if (ours && cached->slot == slot && file_identity(file) == cached->identity) {
    store(index_path, folder, slot, cached->identity, cached->snapshot);
    return cached->snapshot;
  }
  if (over_budget(call_start)) return nullptr;
  auto content = read_file_content(file, kMaxSnapshotBytes);
  if (!content) return nullptr;
  auto parsed = parse_snapshot(std::move(content->bytes));
  std::shared_ptr<const Snapshot> snapshot;
  if (parsed) snapshot = std::make_shared<const Snapshot>(std::move(*parsed));
  store(index_path, folder, slot, content->identity, snapshot);
  if (over_budget(call_start)) return nullptr;
  return snapshot;
}

std::optional<EntryFields> lookup_snapshot_entry(std::string_view index_path, std::string_view key,
                                                 bool require_enabled, bool allow_load) {
  ReaderInstant start = now();
  auto snapshot = load_snapshot(index_path, start, allow_load);
  if (!snapshot || over_budget(start)) return std::nullopt;
  if (require_enabled && !snapshot->shell_enabled()) return std::nullopt;
  auto found = snapshot->find(key);
  if (!found) return std::nullopt;
  return snapshot->entry_fields(*found);
}

bool snapshot_covers_folder(std::string_view index_path, std::string_view folder_key) {
  ReaderInstant start = now();
  auto snapshot = load_snapshot(index_path, start, true);
  if (!snapshot || over_budget(start) || folder_key.empty() || !snapshot->shell_enabled()) return false;
  return snapshot->covers(folder_key);
}

}  // namespace tavlin::shell
