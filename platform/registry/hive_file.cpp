#include "platform/registry/hive_file.h"

namespace tavlin::platform {

namespace {

// Keys form a tree of rows; the hive's root key is row 1. `seq` moves when the key's values or its
// direct subkeys change, `tree_seq` when anything at or below it changes; both take the hive's
// change counter, which the change notification polls. Values keep their creation order by id.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys (
  id INTEGER PRIMARY KEY,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  seq INTEGER NOT NULL DEFAULT 0,
  tree_seq INTEGER NOT NULL DEFAULT 0,
  UNIQUE (parent, fold));
CREATE TABLE IF NOT EXISTS vals (
  id INTEGER PRIMARY KEY,
  key INTEGER NOT NULL,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE (key, fold));
CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS hooks (
  kind TEXT NOT NULL,
  path TEXT NOT NULL,
  name TEXT,
  access INTEGER NOT NULL DEFAULT 0,
  code INTEGER NOT NULL DEFAULT 0);
INSERT OR IGNORE INTO keys (id, parent, name, fold) VALUES (1, 0, '', '');
INSERT OR IGNORE INTO meta (name, value) VALUES ('counter', 0);
)sql";

}  // namespace

SqlResult<Connection> open_hive_file(const std::filesystem::path& file) {
  // The busy time-out is set before WAL: switching a fresh file takes a lock another process may hold.
  auto hive = Connection::open_wal(file);
  if (!hive) return hive;
  auto tx = Transaction::begin(*hive, TransactionKind::Immediate);
  if (!tx) return std::unexpected(tx.error());
  if (auto done = hive->exec(kSchema); !done) return std::unexpected(done.error());
  if (auto done = tx->commit(); !done) return std::unexpected(done.error());
  return hive;
}

}  // namespace tavlin::platform
