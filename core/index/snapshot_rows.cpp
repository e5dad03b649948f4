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

// Text keys packed into one buffer and found by open addressing over 8-byte slots. The snapshot
// looks up 100,000 keys in tables too large for the caches, so callers hash ahead and prefetch the
// slot of a key a few rows before they need it.
class TextSlots {
 public:
  // `bytes_each` is a guess at a key's length, so that the keys are packed without regrowing.
  TextSlots(std::size_t expected, std::size_t bytes_each) {
    std::size_t capacity = 64;
    while (capacity < expected * 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
    arena_.reserve(expected * bytes_each);
    starts_.reserve(expected + 1);
    starts_.push_back(0);
  }

  void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }

  // The key's number (0, 1, 2 ... in the order keys were first added), and whether it was new.
  std::pair<std::size_t, bool> find_or_add(std::string_view key, std::uint64_t hash) {
    if ((count() + 1) * 2 > slots_.size()) grow();
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[at];
      if (slot.number == 0) {
        arena_.append(key);
        starts_.push_back(arena_.size());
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

  std::size_t count() const { return starts_.size() - 1; }

 private:
  struct Slot {
    std::uint32_t tag = 0;     // high half of the hash, to pass over most other keys unread
    std::uint32_t number = 0;  // key number + 1; 0 marks an empty slot
  };

  std::string_view key_of(std::size_t number) const {
    return std::string_view(arena_).substr(starts_[number], starts_[number + 1] - starts_[number]);
  }

  void grow() {
    std::vector<Slot> bigger(slots_.size() * 2);
    for (std::size_t n = 0; n < count(); ++n) {
      const std::uint64_t hash = hash_text(key_of(n));
      std::size_t at = hash & (bigger.size() - 1);
      while (bigger[at].number != 0) at = (at + 1) & (bigger.size() - 1);
      bigger[at] = {static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(n + 1)};
    }
    slots_ = std::move(bigger);
  }

  std::string arena_;
  std::vector<std::size_t> starts_;
  std::vector<Slot> slots_;
};

// Texts kept back to back in one buffer, each with its hash.
class TextColumn {
 public:
  void reserve(std::size_t count, std::size_t bytes_each) {
    buffer_.reserve(count * bytes_each);
    ends_.reserve(count);
    hashes_.reserve(count);
  }
  void add(std::string_view text) {
    buffer_.append(text);
    ends_.push_back(buffer_.size());
    hashes_.push_back(hash_text(text));
  }
  std::string_view at(std::size_t i) const {
    const std::size_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(buffer_).substr(start, ends_[i] - start);
  }
  std::uint64_t hash(std::size_t i) const { return hashes_[i]; }
  std::size_t size() const { return ends_.size(); }

 private:
  std::string buffer_;
  std::vector<std::size_t> ends_;
  std::vector<std::uint64_t> hashes_;
};

constexpr std::size_t kPrefetchAhead = 16;

struct Proof {
  std::optional<std::string> record_id;
  std::optional<std::string> proven_on;
};

struct ProofRow {
  std::optional<std::string> record_id;
  std::optional<std::string> proven_on;
};

// The column's text without a copy; valid until the statement steps again.
std::string_view column_view(const Statement& stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), column));
  if (text == nullptr) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), column))};
}

IndexResult<SnapshotRows> read_snapshot_rows(const Connection& db) {
  // One pass over the versions and one over the files, joined here. The same rows as three
  // correlated subqueries per file (for each fingerprint the first own version in row order with a
  // record id, likewise with a proven-on text; the number of versions of the file), without their
  // several B-tree seeks per file.
  auto version_count = db.query_int64("SELECT COUNT(*) FROM versions");
  if (!version_count) return std::unexpected(version_count.error());
  const auto expected = static_cast<std::size_t>(std::max<std::int64_t>(0, version_count->value_or(0)));

  TextColumn version_files;  // of every version row
  version_files.reserve(expected, 36);
  TextColumn proof_fingerprints;  // of the own versions with a record id or proven-on text
  proof_fingerprints.reserve(expected, 64);
  std::vector<ProofRow> proof_rows;
  proof_rows.reserve(expected);
  {
    auto stmt = db.query(
        "SELECT file_id, sha256, record_id, proven_on, IFNULL(registered_by_other, 0) FROM versions ORDER BY rowid");
    if (!stmt) return std::unexpected(stmt.error());
    auto rows_read = for_each_row(*stmt, [&](const Statement& row) {
      version_files.add(column_view(row, 0));
      if ((row.is_null(2) && row.is_null(3)) || row.int64(4) != 0) return;
      proof_fingerprints.add(column_view(row, 1));
      proof_rows.push_back({row.optional_text(2), row.optional_text(3)});
    });
    if (!rows_read) return std::unexpected(rows_read.error());
  }

  TextSlots file_ids(version_files.size(), 36);
  std::vector<std::int64_t> version_counts;
  version_counts.reserve(version_files.size());
  for (std::size_t i = 0; i < version_files.size(); ++i) {
    if (i + kPrefetchAhead < version_files.size()) file_ids.prefetch(version_files.hash(i + kPrefetchAhead));
    auto [number, added] = file_ids.find_or_add(version_files.at(i), version_files.hash(i));
    if (added)
      version_counts.push_back(1);
    else
      ++version_counts[number];
  }
  TextSlots fingerprints(proof_rows.size(), 64);
  std::vector<Proof> proofs;
  proofs.reserve(proof_rows.size());
  for (std::size_t i = 0; i < proof_rows.size(); ++i) {
    if (i + kPrefetchAhead < proof_rows.size()) fingerprints.prefetch(proof_fingerprints.hash(i + kPrefetchAhead));
    auto [number, added] = fingerprints.find_or_add(proof_fingerprints.at(i), proof_fingerprints.hash(i));
    if (added) proofs.emplace_back();
    Proof& proof = proofs[number];
    if (!proof.record_id) proof.record_id = std::move(proof_rows[i].record_id);
    if (!proof.proven_on) proof.proven_on = std::move(proof_rows[i].proven_on);
  }

  SnapshotRows rows;
  TextColumn entry_files;
  std::vector<std::uint64_t> entry_fingerprint_hashes;
  {
    auto stmt = db.query("SELECT path, status, IFNULL(also_in, ''), sha256, device_local_file_id FROM files");
    if (!stmt) return std::unexpected(stmt.error());
    rows.entries.reserve(file_ids.count());
    entry_files.reserve(file_ids.count(), 36);
    entry_fingerprint_hashes.reserve(file_ids.count());
    auto rows_read = for_each_row(*stmt, [&](const Statement& row) {
      rows.entries.push_back({row.text(0), row.text(1), row.text(2), row.text(3), {}, {}, {}, {}});
      entry_files.add(column_view(row, 4));
      entry_fingerprint_hashes.push_back(hash_text(rows.entries.back().sha256));
    });
    if (!rows_read) return std::unexpected(rows_read.error());
  }
  for (std::size_t i = 0; i < rows.entries.size(); ++i) {
    if (i + kPrefetchAhead < rows.entries.size()) {
      fingerprints.prefetch(entry_fingerprint_hashes[i + kPrefetchAhead]);
      file_ids.prefetch(entry_files.hash(i + kPrefetchAhead));
    }
    SnapshotEntry& entry = rows.entries[i];
    if (auto number = fingerprints.find(entry.sha256, entry_fingerprint_hashes[i])) {
      entry.record_id = proofs[*number].record_id.value_or("");
      entry.proven_on = proofs[*number].proven_on.value_or("");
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
