/*
 * Carries the index's state to Explorer and to the tray tooltip, and skips the work when nothing
 * they show has changed. Both refresh functions compare a remembered value in AppState with the
 * current one: the snapshot compares a set of inputs, the tooltip just the index revision. Each
 * holds the lock of its remembered value for the whole call and takes the index lock inside it,
 * for the reading part alone. Publishing and setting the text happen after the index lock is
 * released.
 */
#include "app/stamping/snapshot_steps.h"

#include <malloc.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "core/index/folder_tables.h"
#include "core/index/index_db.h"
#include "core/index/path_keys.h"
#include "core/index/prefs.h"
#include "core/index/snapshot_rows.h"
#include "platform/system/bounded_json.h"

namespace tavlin::app {

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A status without a row in the list counts as 0.
std::int64_t count_of(const std::vector<index::StatusCount>& counts, std::string_view status) {
  for (const auto& count : counts)
    if (count.status == status) return count.files;
  return 0;
}

}  // namespace

std::optional<std::unordered_set<std::string>> parse_view_links(std::string_view bytes) {
  const auto parsed = platform::parse_json_bounded(bytes);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  std::unordered_set<std::string> keys;
  for (const auto& [key, value] : parsed.items())
    if (value.is_string() && !trim_unicode(value.get<std::string>()).empty()) keys.insert(key);
  return keys;
}

bool explorer_switch(const std::optional<std::string>& stored) { return !stored || *stored != "0"; }

std::vector<index::LinkPair> link_pairs(const fs::path& folder) {
  std::vector<index::LinkPair> pairs;
  std::error_code ec;
  // A folder that fails part-way gives the pairs found until then.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto real = index::real_path(it->path());
    // Entries that cannot be resolved, such as dangling links, are skipped, and so are those whose
    // real path has the same key as the path listed.
    if (!real || index::path_key(*real) == index::path_key(it->path())) continue;
    pairs.push_back({it->path(), *real});
  }
  return pairs;
}

namespace {

// Identifies a file's state by inode, size and modification time in nanoseconds: 2 s and 5 ns
// become 2000000005. A missing file gives no stamp, so its appearing or vanishing also counts as a
// change.
std::optional<FileStamp> stamp_of(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(info.st_ino), static_cast<std::int64_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// The index's part of the inputs, read under its lock after the requests were taken in.
bool read_index_inputs(const Connection& db, const AppState& state, SnapshotInputs& inputs) {
  auto revision = index_revision(db, state);
  if (!revision) return false;
  inputs.index = *revision;
  auto stored = index::pref_get(db, "explorer_shell");
  // A preference that cannot be read counts as not stored, which leaves the switch on; an
  // unreadable revision is what makes the inputs unknown.
  inputs.explorer_on = explorer_switch(stored ? *stored : std::nullopt);
  return true;
}

}  // namespace

// Lock order is published_snapshot, then index. Code that takes them the other way round could
// deadlock with this.
void refresh_explorer_snapshot(AppState& state, const SnapshotSetup& setup) {
  // Held to the end, so the inputs remembered are those of the snapshot that was written last.
  auto published = state.published_snapshot.lock();
  SnapshotInputs inputs;
  // Stamped before the file is read further down: if it changes in between, the next call sees a
  // different stamp and builds again.
  inputs.view_links = stamp_of(index::view_links_path(state.data_folder));
  if (setup.left_pane) inputs.pairs = link_pairs(setup.left_pane->shown_folder);
  index::SnapshotRows rows;
  {
    auto db = state.index.lock();
    if (auto taken = index::take_in_folder_list(*db); !taken)
      setup.err("sync_loop: could not apply a Orvik Folder request: " + taken.error().text());
    // The folder requests above are taken in even when there is no writer.
    if (!setup.write) return;
    // Read after the requests, so rows they wrote belong to the revision that is remembered.
    const bool known = read_index_inputs(*db, state, inputs);
    if (known && *published == inputs) return;
    auto read = index::snapshot_entries(*db);
    if (!read) {
      // The remembered inputs stay those of the earlier snapshot, so the next call still sees the
      // difference and tries again.
      setup.err("sync_loop: could not read the index for Explorer: " + read.error().text());
      return;
    }
    rows = std::move(*read);
    *published = std::nullopt;
    // With an unknown revision nothing is remembered, and the next call builds without comparing.
    if (known) *published = inputs;
  }
  const auto links = parse_view_links(read_all(index::view_links_path(state.data_folder)));
  // A file that is missing or not one JSON object marks nothing, but the snapshot is still
  // published.
  if (links) index::mark_linked_entries(rows.entries, *links);
  auto written = index::publish_snapshot_rows(index::index_path(state.data_folder), std::move(rows.entries),
                                              std::move(rows.folder_keys), inputs.pairs, inputs.explorer_on,
                                              setup.write);
  if (written) {
    // The build's rows are freed in pieces the allocator keeps; an idle program would hold them for good.
    malloc_trim(0);
    return;
  }
  *published = std::nullopt;  // built again at the next step
  setup.err("sync_loop: could not publish the Explorer snapshot: " + written.error());
}

std::string tooltip_text(const std::vector<index::StatusCount>& counts) {
  const auto proven = count_of(counts, "proven");
  const auto pending = count_of(counts, "pending");
  const auto listed = count_of(counts, "listed");
  // Other statuses do not count here: seven "not_queued" files alone give the plain name.
  if (proven + pending + listed == 0) return "Tavlin";
  std::ostringstream text;
  text << "Tavlin -- " << proven << " stamped, " << pending << " pending, " << listed << " listed";
  return text.str();
}

void update_tray_tooltip(const TooltipSetter& set_tooltip, AppState& state) {
  if (!set_tooltip) return;
  auto counted = state.tooltip_counted.lock();
  std::vector<index::StatusCount> counts;
  {
    auto db = state.index.lock();
    // The counts only move with a row written to the index, here or by another connection.
    const auto now = index_revision(*db, state);
    // Both early returns on a failed read leave the remembered revision alone, so the next call
    // counts again.
    if (!now) return;
    if (*counted == *now) return;
    auto read = index::status_counts(*db);
    if (!read) return;
    counts = std::move(*read);
    *counted = *now;
  }
  // The index lock is free by now, but tooltip_counted is still held, so two callers cannot set
  // their texts in the wrong order.
  set_tooltip(tooltip_text(counts));
}

}  // namespace tavlin::app
