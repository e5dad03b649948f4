// One registry hive's SQLite file: its tables, its opening (WAL and a 5 s busy time-out, so several
// processes share the file) and its write transaction.
#pragma once

#include <filesystem>

#include "base/sqlite.h"

namespace tavlin::platform {

// Opens (creating when missing) the file and makes sure its tables exist.
SqlResult<Connection> open_hive_file(const std::filesystem::path& file);

// BEGIN IMMEDIATE on construction (writers queue on the busy time-out instead of dead-locking on a
// lock upgrade); rolled back unless committed.
class HiveTransaction {
 public:
  static SqlResult<HiveTransaction> begin(const Connection& file);
  HiveTransaction(HiveTransaction&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
  HiveTransaction& operator=(HiveTransaction&&) = delete;
  ~HiveTransaction();
  SqlResult<void> commit();

 private:
  explicit HiveTransaction(const Connection& file) : file_(&file) {}
  const Connection* file_;
};

}  // namespace tavlin::platform
