#include "app/windows/stamped_move.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "app/folders/orvik_folder_walks.h"
#include "app/state/output_lines.h"
#include "core/index/file_records.h"
#include "core/index/folder_tables.h"
#include "core/index/path_keys.h"
#include "core/index/path_moves.h"

namespace tavlin::app {

namespace fs = std::filesystem;

namespace {

struct OrvikRoot {
  fs::path folder;  // as on disk, canonical
  std::string prefix;  // its key with one trailing "/"
  std::size_t depth = 0;  // components
};

fs::path canonical_or_same(const fs::path& path) {
  if (auto real = index::real_path(path)) return index::strip_extended_prefix(*real);
  return path;
}

bool is_plain_file(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool something_at(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::size_t component_count(const fs::path& path) { return static_cast<std::size_t>(std::distance(path.begin(), path.end())); }

std::vector<OrvikRoot> other_orvik_roots(const Connection& index, const std::string& new_key) {
  std::vector<OrvikRoot> roots;
  auto stored = index::list_orvik_folders(index);
  if (!stored) return roots;
  for (const auto& folder : *stored) {
    if (index::path_key(folder) == new_key) continue;
    const auto real = real_folder_text(folder);
    const fs::path on_disk = real ? fs::path(*real) : folder;
    roots.push_back({on_disk, index::folder_prefix(index::path_key(on_disk)), component_count(on_disk)});
  }
  return roots;
}

// The deepest Orvik Folder that holds the key; among equals the later one.
const OrvikRoot* holding_root(const std::vector<OrvikRoot>& roots, const std::string& key) {
  const OrvikRoot* best = nullptr;
  for (const auto& root : roots) {
    if (!key.starts_with(root.prefix)) continue;
    if (!best || root.folder.native().size() >= best->folder.native().size()) best = &root;
  }
  return best;
}

// Keys of the watched folders; none when they cannot be read, since their files must never move.
std::optional<std::vector<std::string>> watched_prefixes(const Connection& index) {
  auto watched = index::list_watched_folders(index);
  if (!watched) return std::nullopt;
  std::vector<std::string> prefixes;
  for (const auto& folder : *watched) prefixes.push_back(index::folder_prefix(index::path_key(canonical_or_same(folder.path))));
  return prefixes;
}

fs::path relative_target(const OrvikRoot& root, const fs::path& file) {
  fs::path relative = root.folder.filename();
  std::size_t skip = root.depth;
  for (const auto& part : file) {
    if (skip > 0) {
      --skip;
      continue;
    }
    relative /= part;
  }
  return relative;
}

fs::path free_target(const fs::path& first, const std::unordered_set<std::string>& planned) {
  fs::path target = first;
  const std::string stem = first.stem().string();
  const std::string extension = first.extension().string();
  for (int retry = 1; something_at(target) || planned.contains(index::path_key(target)); ++retry) {
    const std::string tag = retry == 1 ? "(moved)" : "(moved " + std::to_string(retry) + ")";
    target = first.parent_path() / (stem + " " + tag + extension);
  }
  return target;
}

// The canonical form of plain files (no link themselves): their folder's canonical form, found once
// per folder, joined with the name.
class CanonicalFolders {
 public:
  fs::path canonical_file(const fs::path& file) {
    const fs::path parent = file.parent_path();
    auto found = folders_.find(parent.native());
    if (found == folders_.end()) found = folders_.emplace(parent.native(), canonical_or_same(parent)).first;
    return found->second / file.filename();
  }

 private:
  std::unordered_map<std::string, fs::path> folders_;
};

// Parents this run made already, so each folder is made once.
using MadeFolders = std::unordered_set<std::string>;

std::optional<std::string> move_one(const PlannedMove& move, MadeFolders& made) {
  if (!is_plain_file(move.source)) return std::string(kMoveGone);
  const fs::path parent = move.target.parent_path();
  if (!made.contains(parent.native())) {
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) return error.message();
    made.insert(parent.native());
  }
  // No replace: a file at the target, also one that appeared since the plan, stays untouched.
  if (::renameat2(AT_FDCWD, move.source.c_str(), AT_FDCWD, move.target.c_str(), RENAME_NOREPLACE) != 0) {
    const int code = errno;
    if (code == EEXIST) return std::string(kMoveTaken);
    return std::system_category().message(code);
  }
  return std::nullopt;
}

void report_unrecorded(const fs::path& target, const std::string& error) {
  print_err("upgrade: moved " + target.string() + " but could not update the index: " + error);
}

// The records of a batch of moves, written together once its files have moved: one commit and one
// statement per file would cost more than the moves themselves. The index is locked only while the
// batch records, and a batch closes after a bounded count or time, so that a crash leaves few moved
// files unrecorded.
class RecordBatch {
 public:
  explicit RecordBatch(const Connection& index) : index_(index) {}
  ~RecordBatch() { commit(); }
  RecordBatch(const RecordBatch&) = delete;
  RecordBatch& operator=(const RecordBatch&) = delete;

  void record(const PlannedMove& move) {
    const auto now = std::chrono::steady_clock::now();
    if (renames_.empty()) opened_ = now;
    renames_.push_back({index::path_key(move.source), index::path_text(move.source), index::path_key(move.target),
                        folder_displays_.of(move.target)});
    targets_.push_back(&move.target);
    if (renames_.size() >= kMovesPerCommit || now - opened_ >= kBatchTime) commit();
  }
  void commit() {
    if (renames_.empty()) return;
    const auto outcomes = index::rename_file_records(index_, renames_);
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      if (!outcomes[i]) report_unrecorded(*targets_[i], outcomes[i].error().text());
    }
    renames_.clear();
    targets_.clear();
  }

 private:
  static constexpr std::size_t kMovesPerCommit = 1024;
  static constexpr auto kBatchTime = std::chrono::milliseconds(50);
  const Connection& index_;
  index::FolderDisplays folder_displays_;  // moved plain files, by their new folder
  std::vector<index::FileRename> renames_;
  std::vector<const fs::path*> targets_;  // into the plan, which outlives the batch
  std::chrono::steady_clock::time_point opened_;
};

}  // namespace

std::vector<PlannedMove> plan_stamped_moves(const Connection& index, const fs::path& new_folder) {
  std::vector<PlannedMove> plan;
  const auto watched = watched_prefixes(index);
  auto files = index::list_files(index);
  if (!watched || !files) return plan;
  const fs::path destination = canonical_or_same(new_folder);
  const std::string destination_prefix = index::folder_prefix(index::path_key(destination));
  const auto roots = other_orvik_roots(index, index::path_key(new_folder));
  std::unordered_set<std::string> planned;
  CanonicalFolders folders;
  for (const auto& row : *files) {
    if (row.status != "proven" || !is_plain_file(row.display_path)) continue;
    const fs::path source = folders.canonical_file(row.display_path);
    const std::string key = index::path_key(source);
    if (key.starts_with(destination_prefix)) continue;
    const OrvikRoot* root = holding_root(roots, key);
    if (!root) continue;
    bool in_watched = false;
    for (const auto& prefix : *watched) in_watched = in_watched || key.starts_with(prefix);
    if (in_watched) continue;
    const fs::path target = free_target(new_folder / relative_target(*root, source), planned);
    planned.insert(index::path_key(target));
    plan.push_back({source, target});
  }
  return plan;
}

MoveOutcome move_planned_files(const Connection& index, const std::vector<PlannedMove>& plan) {
  MoveOutcome outcome;
  MadeFolders made;
  RecordBatch records(index);
  for (const auto& move : plan) {
    if (auto failed = move_one(move, made)) {
      outcome.failures.push_back({move.source, std::move(*failed)});
      continue;
    }
    ++outcome.moved;
    records.record(move);
  }
  return outcome;
}

MoveOutcome move_stamped_files(const Connection& index, const fs::path& new_folder) {
  return move_planned_files(index, plan_stamped_moves(index, new_folder));
}

}  // namespace tavlin::app
