// One registry hive's SQLite file: an owning connection (WAL, 5 s busy time-out, so several
// processes share the file), prepared statements with numbered parameters, and write transactions.
// Kept inside platform/ so that the platform layer needs nothing from the libraries above it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin::platform {

struct HiveDbError {
  int code = SQLITE_ERROR;
  std::string message;
};

template <class T>
using HiveDbResult = std::expected<T, HiveDbError>;

class HiveStatement {
 public:
  explicit HiveStatement(sqlite3_stmt* stmt) : stmt_(stmt) {}

  HiveDbResult<void> bind(int index, std::int64_t value);
  HiveDbResult<void> bind(int index, std::string_view text);
  HiveDbResult<void> bind_blob(int index, std::span<const std::uint8_t> bytes);
  // true when a row is ready, false when the statement is done.
  HiveDbResult<bool> step();
  HiveDbResult<void> run();

  std::int64_t int64(int column) const;
  std::string text(int column) const;
  std::vector<std::uint8_t> blob(int column) const;

 private:
  HiveDbError error(int code) const;
  struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

class HiveFile {
 public:
  // Opens (creating when missing) the file and makes sure its tables exist.
  static HiveDbResult<HiveFile> open(const std::filesystem::path& file);

  HiveDbResult<HiveStatement> prepare(std::string_view sql);
  HiveDbResult<void> exec(const char* sql);

 private:
  explicit HiveFile(sqlite3* db) : db_(db) {}
  HiveDbError error(int code) const;
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  std::unique_ptr<sqlite3, Close> db_;
};

// BEGIN IMMEDIATE on construction (writers queue on the busy time-out instead of dead-locking on a
// lock upgrade); rolled back unless committed.
class HiveTransaction {
 public:
  static HiveDbResult<HiveTransaction> begin(HiveFile& file);
  HiveTransaction(HiveTransaction&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
  HiveTransaction& operator=(HiveTransaction&&) = delete;
  ~HiveTransaction();
  HiveDbResult<void> commit();

 private:
  explicit HiveTransaction(HiveFile& file) : file_(&file) {}
  HiveFile* file_;
};

}  // namespace tavlin::platform
