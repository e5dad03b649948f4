#include "core/index/batch_statements.h"

namespace tavlin::index {

IndexResult<Statement*> BatchStatements::fresh(std::size_t which) {
  Statement& statement = statements_.at(which);
  if (!statement.get()) {
    auto prepared = db_.prepare(sql_[which]);
    if (!prepared) return std::unexpected(prepared.error());
    statement = std::move(*prepared);
    return &statement;
  }
  // A failed last run is no failure of this one: its error was answered then.
  (void)sqlite3_reset(statement.get());
  sqlite3_clear_bindings(statement.get());
  return &statement;
}

}  // namespace tavlin::index
