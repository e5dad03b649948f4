#include "core/index/snapshot_rows.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/index/folder_tables.h"
#include "core/index/path_keys.h"

namespace tavlin::index {
namespace {

std::uint64_t hash_text(std::string_view text) { return std::hash<std::string_view>{}(text); }

// Texts kept back to back in one buffer.
class TextList {
 public:
  void reserve(std::size_t count, std::size_t bytes_each) {
    buffer_.reserve(count * bytes_each);
    ends_.reserve(count);
  }
  void add(std::string_view text) {
    buffer_.append(text);
    ends_.push_back(buffer_.size());
  }
  std::string_view at(std::size_t i) const {
    const std::size_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(buffer_).substr(start, ends_[i] - start);
  }
  std::size_t size() const { return ends_.size(); }
  void clear() {
    buffer_.clear();
    ends_.clear();
  }

 private:
  std::string buffer_;
  std::vector<std::size_t> ends_;
};

// A text list with each text's hash.
class TextColumn {
 public:
  void reserve(std::size_t count, std::size_t bytes_each) {
    texts_.reserve(count, bytes_each);
    hashes_.reserve(count);
  }
  void add(std::string_view text) {
    texts_.add(text);
    hashes_.push_back(hash_text(text));
  }
  std::string_view at(std::size_t i) const { return texts_.at(i); }
  std::uint64_t hash(std::size_t i) const { return hashes_[i]; }
  std::size_t size() const { return texts_.size(); }
  void clear() {
    texts_.clear();
    hashes_.clear();
  }

 private:
  TextList texts_;
  std::vector<std::uint64_t> hashes_;
};

// The distinct texts of a column, found by open addressing over 8-byte slots; each is read from the
// column where it first occurs, so no text is copied. The snapshot looks up 100,000 keys in tables
// too large for the caches, so callers prefetch the slot of a key a few rows before they need it.
class TextSlots {
 public:
  explicit TextSlots(const TextColumn& column) : column_(column) {
    std::size_t capacity = 64;
    while (capacity < column.size() * 2) capacity *= 2;  // at most one text per row: never full
    slots_.assign(capacity, Slot{});
    first_rows_.reserve(column.size());
  }

  void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }

  // The number of the column's text at `row` (0, 1, 2 ... in the order texts first occur), and
  // whether it occurs there first.
  std::pair<std::size_t, bool> find_or_add(std::size_t row) {
    const std::uint64_t hash = column_.hash(row);
    const std::string_view key = column_.at(row);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[at];
      if (slot.number == 0) {
        first_rows_.push_back(static_cast<std::uint32_t>(row));
        slot = {tag, static_cast<std::uint32_t>(count())};
        return {count() - 1, true};
      }
      if (slot.tag == tag && key_of(slot.number - 1) == key) return {slot.number - 1, false};
    }
  }

  std::optional<std::size_t> find(std::string_view key, std::uint64_t hash) const {
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[at];
      if (slot.number == 0) return std::nullopt;
      if (slot.tag == tag && key_of(slot.number - 1) == key) return slot.number - 1;
    }
  }

  std::size_t count() const { return first_rows_.size(); }

 private:
  struct Slot {
    std::uint32_t tag = 0;     // high half of the hash, to pass over most other keys unread
    std::uint32_t number = 0;  // key number + 1; 0 marks an empty slot
  };

  std::string_view key_of(std::size_t number) const { return column_.at(first_rows_[number]); }

  const TextColumn& column_;
  std::vector<std::uint32_t> first_rows_;
  std::vector<Slot> slots_;
};

constexpr std::size_t kPrefetchAhead = 16;
constexpr std::uint32_t kNoText = UINT32_MAX;


// The number of rows a table is likely to hold: its largest rowid bounds them without the scan a
// count takes. Room reserved and never filled is never touched; past the cap the buffers grow.
IndexResult<std::size_t> expected_rows(const Connection& db, std::string_view largest_rowid_query) {
  constexpr std::int64_t kReserveCap = 1 << 24;
  auto last_rowid = db.query_int64(largest_rowid_query);
  if (!last_rowid) return std::unexpected(last_rowid.error());
  return static_cast<std::size_t>(std::clamp<std::int64_t>(last_rowid->value_or(0), 0, kReserveCap));
}

// Every file row as an entry with its first four texts, and beside them its file id and its
// fingerprint, kept close together for the look-ups.
struct FileRows {
  std::vector<SnapshotEntry> entries;
  TextColumn ids;
  TextColumn fingerprints;
};

IndexResult<void> read_files(const Connection& db, FileRows& files) {
  auto expected = expected_rows(db, "SELECT MAX(rowid) FROM files");
  if (!expected) return std::unexpected(expected.error());
  files.entries.reserve(*expected);
  files.ids.reserve(*expected, 36);
  files.fingerprints.reserve(*expected, 64);
  auto stmt = db.query("SELECT path, status, also_in, sha256, device_local_file_id FROM files");
  if (!stmt) return std::unexpected(stmt.error());
  auto rows_read = for_each_row(*stmt, [&](const Statement& row) {
    SnapshotEntry& entry = files.entries.emplace_back();
    entry.key = row.text_view(0);
    entry.status = row.text_view(1);
    entry.also_in = row.text_view(2);  // empty when NULL
    entry.sha256 = row.text_view(3);
    files.ids.add(row.text_view(4));
    files.fingerprints.add(entry.sha256);
  });
  if (!rows_read) return std::unexpected(rows_read.error());
  return {};
}

// Where a fingerprint's first record id and first proven-on text lie in the kept texts.
struct Proof {
  std::uint32_t record_id = kNoText;
  std::uint32_t proven_on = kNoText;
};

// A version row read ahead of its look-ups, so their slots can be fetched while later rows are read.
struct PendingVersion {
  std::uint64_t file_hash = 0;
  std::uint64_t fingerprint_hash = 0;
  bool gives_proof = false;          // an own version with a record id or a proven-on text
  std::uint32_t record_id = kNoText;  // in the pending texts; kNoText when NULL
  std::uint32_t proven_on = kNoText;
};

// Joins the versions to the entries: each file's number of versions, and for each fingerprint the
// first record id and the first proven-on text of its own versions in row order. The entries are
// written once, in order, at the end: written as the versions come they would be reached at random.
class VersionJoin {
 public:
  explicit VersionJoin(FileRows& files)
      : files_(files),
        by_id_(files.ids),
        by_fingerprint_(files.fingerprints),
        id_of_row_(files.entries.size()),
        fingerprint_of_row_(files.entries.size()) {
    for (std::size_t row = 0; row < files.entries.size(); ++row) {
      if (row + kPrefetchAhead < files.entries.size()) {
        by_id_.prefetch(files.ids.hash(row + kPrefetchAhead));
        by_fingerprint_.prefetch(files.fingerprints.hash(row + kPrefetchAhead));
      }
      id_of_row_[row] = static_cast<std::uint32_t>(by_id_.find_or_add(row).first);
      auto [number, added] = by_fingerprint_.find_or_add(row);
      if (added) proofs_.emplace_back();
      fingerprint_of_row_[row] = static_cast<std::uint32_t>(number);
    }
    counts_.assign(by_id_.count(), 0);
  }

  void add(const Statement& row) {
    PendingVersion& version = pending_.emplace_back();
    const std::string_view file_id = row.text_view(0);
    pending_ids_.add(file_id);
    version.file_hash = hash_text(file_id);
    by_id_.prefetch(version.file_hash);
    const auto record_id = row.optional_text_view(2);
    const auto proven_on = row.optional_text_view(3);
    version.gives_proof = (record_id || proven_on) && row.int64(4) == 0;  // NULL reads as 0
    if (version.gives_proof) {
      const std::string_view fingerprint = row.text_view(1);
      pending_fingerprints_.add(fingerprint);
      version.fingerprint_hash = hash_text(fingerprint);
      by_fingerprint_.prefetch(version.fingerprint_hash);
      version.record_id = add_text(pending_texts_, record_id);
      version.proven_on = add_text(pending_texts_, proven_on);
    }
    if (pending_.size() == kBatch) join_pending();
  }

  // The counts and proofs written into the entries, after the last row was added.
  void finish() {
    join_pending();
    auto kept = [&](std::uint32_t at) { return kept_texts_.at(at); };
    for (std::size_t row = 0; row < files_.entries.size(); ++row) {
      SnapshotEntry& entry = files_.entries[row];
      if (const auto count = counts_[id_of_row_[row]]; count != 0) entry.versions = std::to_string(count);
      const Proof& proof = proofs_[fingerprint_of_row_[row]];
      if (proof.record_id != kNoText) entry.record_id = kept(proof.record_id);
      if (proof.proven_on != kNoText) entry.proven_on = kept(proof.proven_on);
    }
  }

 private:
  static constexpr std::size_t kBatch = 64;

  static std::uint32_t add_text(TextList& texts, std::optional<std::string_view> text) {
    if (!text) return kNoText;
    texts.add(*text);
    return static_cast<std::uint32_t>(texts.size() - 1);
  }

  void join_pending() {
    std::size_t proof = 0;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      const PendingVersion& version = pending_[i];
      if (auto number = by_id_.find(pending_ids_.at(i), version.file_hash)) ++counts_[*number];
      if (!version.gives_proof) continue;
      if (auto number = by_fingerprint_.find(pending_fingerprints_.at(proof++), version.fingerprint_hash)) {
        Proof& first = proofs_[*number];
        if (first.record_id == kNoText) first.record_id = keep(version.record_id);
        if (first.proven_on == kNoText) first.proven_on = keep(version.proven_on);
      }
    }
    pending_.clear();
    pending_ids_.clear();
    pending_fingerprints_.clear();
    pending_texts_.clear();
  }

  // The pending text moved to the kept texts; kNoText stays kNoText.
  std::uint32_t keep(std::uint32_t pending) {
    if (pending == kNoText) return kNoText;
    return add_text(kept_texts_, pending_texts_.at(pending));
  }

  FileRows& files_;
  TextSlots by_id_;
  TextSlots by_fingerprint_;
  std::vector<Proof> proofs_;  // one per distinct fingerprint
  std::vector<std::int64_t> counts_;  // one per distinct file id
  std::vector<std::uint32_t> id_of_row_;
  std::vector<std::uint32_t> fingerprint_of_row_;
  std::vector<PendingVersion> pending_;
  TextList pending_ids_;
  TextList pending_fingerprints_;
  TextList pending_texts_;
  TextList kept_texts_;
};

IndexResult<void> join_versions(const Connection& db, FileRows& files) {
  VersionJoin join(files);
  auto stmt = db.query(
      "SELECT file_id, sha256, record_id, proven_on, registered_by_other FROM versions ORDER BY rowid");
  if (!stmt) return std::unexpected(stmt.error());
  auto rows_read = for_each_row(*stmt, [&](const Statement& row) { join.add(row); });
  if (!rows_read) return std::unexpected(rows_read.error());
  join.finish();
  return {};
}

IndexResult<SnapshotRows> read_snapshot_rows(const Connection& db) {
  // One pass over the files and one over the versions, joined here. The same rows as three
  // correlated subqueries per file (for each fingerprint the first own version in row order with a
  // record id, likewise with a proven-on text; the number of versions of the file), without their
  // several B-tree seeks per file, and without keeping the version rows.
  FileRows files;
  if (auto read = read_files(db, files); !read) return std::unexpected(read.error());
  if (auto joined = join_versions(db, files); !joined) return std::unexpected(joined.error());

  SnapshotRows rows;
  rows.entries = std::move(files.entries);
  auto folders = list_orvik_folders(db);
  if (!folders) return std::unexpected(folders.error());
  rows.folder_keys.reserve(folders->size());
  for (const auto& folder : *folders) rows.folder_keys.push_back(path_key(folder));
  return rows;
}

}  // namespace

IndexResult<SnapshotRows> snapshot_entries(const Connection& db) {
  // The passes stand for one statement, so they must see one state of the index: a write committed
  // by another connection between them would give a file without its versions. Inside a caller's
  // transaction this is a savepoint of it.
  auto transaction = Transaction::begin(db);
  if (!transaction) return std::unexpected(transaction.error());
  auto rows = read_snapshot_rows(db);
  if (auto end = transaction->commit(); !end && rows) return std::unexpected(end.error());
  return rows;
}

IndexResult<std::vector<std::pair<LiveFile, std::string>>> live_files_after(const Connection& db,
                                                                             std::string_view after,
                                                                             std::int64_t limit) {
  auto stmt = db.query(
      "SELECT device_local_file_id, COALESCE(display_path, path), sha256, size, modified_unix, path FROM files"
      " WHERE gone_unix IS NULL AND path > ?1 ORDER BY path LIMIT ?2",
      after, limit);
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<std::pair<LiveFile, std::string>> files;
  auto rows_read = for_each_row(*stmt, [&](const Statement& row) {
    LiveFile file{row.text(0), std::filesystem::path(row.text(1)), row.text(2), row.int64(3), row.int64(4)};
    files.emplace_back(std::move(file), row.text(5));
  });
  if (!rows_read) return std::unexpected(rows_read.error());
  return files;
}

}  // namespace tavlin::index
