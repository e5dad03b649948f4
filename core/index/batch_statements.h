// The statements of one batch call: each is prepared at its first use and reset and bound afresh at
// every later one, so a batch of a thousand files parses each text once. All are finalized when the
// set goes, before the batch call returns; no statement outlives it.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "core/index/index_db.h"

namespace tavlin::index {

class BatchStatements {
 public:
  // `sql` must outlive the set; `which` below is an index into it.
  BatchStatements(const Connection& db, std::span<const std::string_view> sql)
      : db_(db), sql_(sql), statements_(sql.size()) {}
  BatchStatements(const BatchStatements&) = delete;
  BatchStatements& operator=(const BatchStatements&) = delete;

  // The statement ready to step, with these arguments bound and every other parameter NULL.
  template <class... Args>
  IndexResult<Statement*> bound(std::size_t which, const Args&... args) {
    auto statement = fresh(which);
    if (!statement) return statement;
    if (auto b = (*statement)->bind(args...); !b) return std::unexpected(b.error());
    return statement;
  }

  // Runs the statement to its end; answers the number of rows it changed.
  template <class... Args>
  IndexResult<std::int64_t> execute(std::size_t which, const Args&... args) {
    auto statement = bound(which, args...);
    if (!statement) return std::unexpected(statement.error());
    if (auto r = (*statement)->run(); !r) return std::unexpected(r.error());
    return db_.changes();
  }

 private:
  IndexResult<Statement*> fresh(std::size_t which);

  const Connection& db_;
  std::span<const std::string_view> sql_;
  std::vector<Statement> statements_;
};

}  // namespace tavlin::index
