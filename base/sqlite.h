// Owning SQLite connection and statement with numbered parameters and typed column reads.
// Failures are values carrying SQLite's result code and message.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavlin {

struct SqlError {
  int code = SQLITE_ERROR;
  std::string message;
  std::string text() const;
};

template <class T>
using SqlResult = std::expected<T, SqlError>;

class Statement {
 public:
  Statement() = default;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}

  // Binds the arguments to ?1, ?2, ... in order.
  template <class... Args>
  SqlResult<void> bind(const Args&... args) {
    int index = 0;
    SqlResult<void> result;
    ((result = result ? bind_one(++index, args) : result), ...);
    return result;
  }

  SqlResult<void> bind_one(int index, std::int64_t value);
  SqlResult<void> bind_one(int index, int value) { return bind_one(index, std::int64_t{value}); }
  SqlResult<void> bind_one(int index, unsigned value) { return bind_one(index, std::int64_t{value}); }
  SqlResult<void> bind_one(int index, double value);
  SqlResult<void> bind_one(int index, std::string_view value);
  SqlResult<void> bind_one(int index, const std::string& value) { return bind_one(index, std::string_view(value)); }
  SqlResult<void> bind_one(int index, const char* value) { return bind_one(index, std::string_view(value)); }
  SqlResult<void> bind_one(int index, std::nullopt_t);
  // Binds a blob; an empty one is still a blob, not NULL.
  SqlResult<void> bind_one(int index, std::span<const std::uint8_t> bytes);
  SqlResult<void> bind_one(int index, const std::vector<std::uint8_t>& bytes) {
    return bind_one(index, std::span<const std::uint8_t>(bytes));
  }
  template <class T>
  SqlResult<void> bind_one(int index, const std::optional<T>& value) {
    return value ? bind_one(index, *value) : bind_one(index, std::nullopt);
  }

  // true when a row is ready, false when the statement is done.
  SqlResult<bool> step();
  // Steps until done, ignoring rows.
  SqlResult<void> run();
  SqlResult<void> reset();

  bool is_null(int column) const;
  std::int64_t int64(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  std::optional<std::string> optional_text(int column) const;
  // The column's text without a copy, none when it is NULL; valid until the statement steps again.
  // Read through the column's value: every column call checks the statement and its connection
  // again, which over many rows costs more than the copies. The value is unprotected, which is safe
  // while one thread at a time uses the connection, as every connection here is used.
  std::optional<std::string_view> optional_text_view(int column) const {
    sqlite3_value* value = sqlite3_column_value(stmt_.get(), column);
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (text == nullptr) return std::nullopt;
    return std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
  }
  std::string_view text_view(int column) const { return optional_text_view(column).value_or(""); }
  std::optional<std::int64_t> optional_int64(int column) const;
  std::vector<std::uint8_t> blob(int column) const;

  sqlite3_stmt* get() const { return stmt_.get(); }

 private:
  SqlError error(int code) const;
  struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* db) : db_(db) {}

  // Opens read-write with create, URI names and no per-connection mutex; busy time-out 5000 ms.
  static SqlResult<Connection> open(const std::filesystem::path& file);
  // Opens as open() does, then sets WAL journal mode and synchronous=NORMAL.
  static SqlResult<Connection> open_wal(const std::filesystem::path& file);

  SqlResult<Statement> prepare(std::string_view sql) const;
  // Runs one or more statements without parameters.
  SqlResult<void> exec(std::string_view sql) const;

  // Prepares, binds and runs one statement; returns the number of rows it changed.
  template <class... Args>
  SqlResult<std::int64_t> execute(std::string_view sql, const Args&... args) const {
    auto stmt = prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind(args...); !b) return std::unexpected(b.error());
    if (auto r = stmt->run(); !r) return std::unexpected(r.error());
    return changes();
  }

  // Prepares and binds a query; the caller steps through its rows.
  template <class... Args>
  SqlResult<Statement> query(std::string_view sql, const Args&... args) const {
    auto stmt = prepare(sql);
    if (!stmt) return stmt;
    if (auto b = stmt->bind(args...); !b) return std::unexpected(b.error());
    return stmt;
  }

  // First column of the first row as text, none when there is no row or it is NULL.
  template <class... Args>
  SqlResult<std::optional<std::string>> query_text(std::string_view sql, const Args&... args) const {
    auto stmt = query(sql, args...);
    if (!stmt) return std::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<std::string>{};
    return stmt->optional_text(0);
  }

  // First column of the first row as an integer, none when there is no row or it is NULL.
  template <class... Args>
  SqlResult<std::optional<std::int64_t>> query_int64(std::string_view sql, const Args&... args) const {
    auto stmt = query(sql, args...);
    if (!stmt) return std::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<std::int64_t>{};
    return stmt->optional_int64(0);
  }

  std::int64_t changes() const;
  std::int64_t last_insert_rowid() const;
  sqlite3* get() const { return db_.get(); }
  explicit operator bool() const { return db_ != nullptr; }

 private:
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  std::unique_ptr<sqlite3, Close> db_;
};

// Steps the statement to its end, calling on_row(statement) for each row. on_row returns nothing,
// or an expected whose error ends the loop and is returned; so is the error of a failing step.
template <class OnRow>
auto for_each_row(Statement& stmt, OnRow&& on_row) {
  using Returned = std::invoke_result_t<OnRow&, const Statement&>;
  using Result = std::conditional_t<std::is_void_v<Returned>, SqlResult<void>, Returned>;
  for (;;) {
    auto more = stmt.step();
    if (!more) return Result(std::unexpected(more.error()));
    if (!*more) return Result();
    if constexpr (std::is_void_v<Returned>) {
      on_row(std::as_const(stmt));
    } else {
      if (auto done = on_row(std::as_const(stmt)); !done) return done;
    }
  }
}

// Every row read by read(statement), which returns the row itself or a SqlResult of it.
template <class Read>
auto collect_rows(Statement& stmt, Read&& read) {
  using Returned = std::invoke_result_t<Read&, const Statement&>;
  constexpr bool kChecked = requires(Returned r) { r.error(); };
  using Row = typename std::conditional_t<kChecked, Returned, std::optional<Returned>>::value_type;
  std::vector<Row> rows;
  auto done = for_each_row(stmt, [&](const Statement& row) -> SqlResult<void> {
    if constexpr (kChecked) {
      auto value = read(row);
      if (!value) return std::unexpected(value.error());
      rows.push_back(std::move(*value));
    } else {
      rows.push_back(read(row));
    }
    return {};
  });
  if (!done) return SqlResult<std::vector<Row>>(std::unexpected(done.error()));
  return SqlResult<std::vector<Row>>(std::move(rows));
}

// Prepares and binds the query, then collects its rows as collect_rows does.
template <class Read, class... Args>
auto query_rows(const Connection& db, std::string_view sql, Read&& read, const Args&... args)
    -> decltype(collect_rows(std::declval<Statement&>(), read)) {
  auto stmt = db.query(sql, args...);
  if (!stmt) return std::unexpected(stmt.error());
  return collect_rows(*stmt, read);
}

enum class TransactionKind : std::uint8_t { Deferred, Immediate };

// One transaction on a connection: BEGIN (DEFERRED or IMMEDIATE) when begun, or a savepoint when
// the connection is already inside a transaction, so it nests. Rolled back when dropped without a
// commit, also when a thrown fault unwinds past it, so the connection is never left inside it.
class Transaction {
 public:
  static SqlResult<Transaction> begin(const Connection& db, TransactionKind kind = TransactionKind::Deferred);
  Transaction(Transaction&& other) noexcept : db_(other.db_), nested_(other.nested_) { other.db_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  // COMMIT, or RELEASE of the savepoint. When it fails, everything is rolled back and the error returned.
  SqlResult<void> commit();
  bool nested() const { return nested_; }

 private:
  Transaction(const Connection& db, bool nested) : db_(&db), nested_(nested) {}
  void roll_back();
  const Connection* db_;
  bool nested_;
};

// Runs the body in a Transaction: committed when the body succeeds, rolled back when it fails or
// throws. The body returns an expected whose error can be made from a SqlError.
template <class Body>
auto in_transaction(const Connection& db, Body&& body, TransactionKind kind = TransactionKind::Deferred)
    -> decltype(body()) {
  auto transaction = Transaction::begin(db, kind);
  if (!transaction) return std::unexpected(transaction.error());
  auto result = body();
  if (!result) return result;
  if (auto committed = transaction->commit(); !committed) return std::unexpected(committed.error());
  return result;
}

}  // namespace tavlin
