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

// Where a version's (or a fingerprint's) record id and proven-on text lie in the proof texts.
struct Proof {
  std::uint32_t record_id = kNoText;
  std::uint32_t proven_on = kNoText;
};

// The column's text without a copy; valid until the statement steps again.
std::string_view column_view(const Statement& stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), column));
  if (text == nullptr) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), column))};
}

// The column's text added to `texts`, or kNoText when it is NULL.
std::uint32_t add_unless_null(const Statement& stmt, int column, TextList& texts) {
  if (stmt.is_null(column)) return kNoText;
  texts.add(column_view(stmt, column));
  return static_cast<std::uint32_t>(texts.size() - 1);
}

// Of every version row its file; of the own versions with a record id or proven-on text, their
// fingerprints and where those texts lie.
struct VersionRows {
  TextColumn files;
  TextColumn proof_fingerprints;
  std::vector<Proof> proofs;  // beside proof_fingerprints
  TextList proof_texts;
};

IndexResult<void> read_versions(const Connection& db, VersionRows& versions) {
  // The largest rowid bounds the number of rows without the scan a count takes; room reserved and
  // never filled is never touched. Past the cap the buffers grow as they go.
  constexpr std::int64_t kReserveCap = 1 << 24;
  auto last_rowid = db.query_int64("SELECT MAX(rowid) FROM versions");
  if (!last_rowid) return std::unexpected(last_rowid.error());
  const auto expected = static_cast<std::size_t>(std::clamp<std::int64_t>(last_rowid->value_or(0), 0, kReserveCap));
  versions.files.reserve(expected, 36);
  versions.proof_fingerprints.reserve(expected, 64);
  versions.proofs.reserve(expected);
  versions.proof_texts.reserve(expected * 2, 16);
  auto stmt = db.query(
      "SELECT file_id, sha256, record_id, proven_on, registered_by_other FROM versions ORDER BY rowid");
  if (!stmt) return std::unexpected(stmt.error());
  auto rows_read = for_each_row(*stmt, [&](const Statement& row) {
    versions.files.add(column_view(row, 0));
    if ((row.is_null(2) && row.is_null(3)) || row.int64(4) != 0) return;  // NULL reads as 0
    versions.proof_fingerprints.add(column_view(row, 1));
    versions.proofs.push_back(
        {add_unless_null(row, 2, versions.proof_texts), add_unless_null(row, 3, versions.proof_texts)});
  });
  if (!rows_read) return std::unexpected(rows_read.error());
  return {};
}

// The number of versions of each distinct file id.
std::vector<std::int64_t> count_versions(TextSlots& file_ids, const TextColumn& files) {
  std::vector<std::int64_t> counts;
  counts.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i + kPrefetchAhead < files.size()) file_ids.prefetch(files.hash(i + kPrefetchAhead));
    auto [number, added] = file_ids.find_or_add(i);
    if (added)
      counts.push_back(1);
    else
      ++counts[number];
  }
  return counts;
}

// For each distinct fingerprint, the first record id and the first proven-on text in row order.
std::vector<Proof> first_proofs(TextSlots& fingerprints, const VersionRows& versions) {
  const TextColumn& column = versions.proof_fingerprints;
  std::vector<Proof> proofs;
  proofs.reserve(column.size());
  for (std::size_t i = 0; i < column.size(); ++i) {
    if (i + kPrefetchAhead < column.size()) fingerprints.prefetch(column.hash(i + kPrefetchAhead));
    auto [number, added] = fingerprints.find_or_add(i);
    if (added) proofs.emplace_back();
    Proof& proof = proofs[number];
    if (proof.record_id == kNoText) proof.record_id = versions.proofs[i].record_id;
    if (proof.proven_on == kNoText) proof.proven_on = versions.proofs[i].proven_on;
  }
  return proofs;
}

// Every file row as an entry with its first four texts, and beside them its file id and the hash of
// its fingerprint.
IndexResult<void> read_files(const Connection& db, std::size_t expected, std::vector<SnapshotEntry>& entries,
                             TextColumn& files, std::vector<std::uint64_t>& fingerprint_hashes) {
  auto stmt = db.query("SELECT path, status, also_in, sha256, device_local_file_id FROM files");
  if (!stmt) return std::unexpected(stmt.error());
  entries.reserve(expected);
  files.reserve(expected, 36);
  fingerprint_hashes.reserve(expected);
  auto rows_read = for_each_row(*stmt, [&](const Statement& row) {
    SnapshotEntry& entry = entries.emplace_back();
    entry.key = column_view(row, 0);
    entry.status = column_view(row, 1);
    entry.also_in = column_view(row, 2);  // empty when NULL
    entry.sha256 = column_view(row, 3);
    files.add(column_view(row, 4));
    fingerprint_hashes.push_back(hash_text(entry.sha256));
  });
  if (!rows_read) return std::unexpected(rows_read.error());
  return {};
}

IndexResult<SnapshotRows> read_snapshot_rows(const Connection& db) {
  // One pass over the versions and one over the files, joined here. The same rows as three
  // correlated subqueries per file (for each fingerprint the first own version in row order with a
  // record id, likewise with a proven-on text; the number of versions of the file), without their
  // several B-tree seeks per file.
  VersionRows versions;
  if (auto read = read_versions(db, versions); !read) return std::unexpected(read.error());
  TextSlots file_ids(versions.files);
  const std::vector<std::int64_t> version_counts = count_versions(file_ids, versions.files);
  TextSlots fingerprints(versions.proof_fingerprints);
  const std::vector<Proof> proofs = first_proofs(fingerprints, versions);

  SnapshotRows rows;
  TextColumn entry_files;
  std::vector<std::uint64_t> entry_fingerprint_hashes;
  if (auto read = read_files(db, file_ids.count(), rows.entries, entry_files, entry_fingerprint_hashes); !read)
    return std::unexpected(read.error());
  auto proof_text = [&](std::uint32_t at) { return at == kNoText ? std::string_view() : versions.proof_texts.at(at); };
  for (std::size_t i = 0; i < rows.entries.size(); ++i) {
    if (i + kPrefetchAhead < rows.entries.size()) {
      fingerprints.prefetch(entry_fingerprint_hashes[i + kPrefetchAhead]);
      file_ids.prefetch(entry_files.hash(i + kPrefetchAhead));
    }
    SnapshotEntry& entry = rows.entries[i];
    if (auto number = fingerprints.find(entry.sha256, entry_fingerprint_hashes[i])) {
      entry.record_id = proof_text(proofs[*number].record_id);
      entry.proven_on = proof_text(proofs[*number].proven_on);
    }
    if (auto number = file_ids.find(entry_files.at(i), entry_files.hash(i)))
      entry.versions = std::to_string(version_counts[*number]);
  }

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
