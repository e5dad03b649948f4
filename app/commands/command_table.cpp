/*
 * Matches a page's call to its table entry and runs the handler where the entry says. The call
 * moves into a shared record that both closures hold, so it outlives this function when the work
 * runs elsewhere. A closing program or a throwing handler still ends in a rejection.
 */
#include "app/commands/command_table.h"

namespace tavlin::app {

CommandTable::CommandTable(const platform::AppHandle& app, CommandTableOptions options)
    : shared_(std::make_shared<TableShared>(TableShared{app, std::move(options)})) {}

bool CommandTable::invoke_handler(platform::IpcCall& call) {
  const auto entry = find_command(call.command);
  if (!entry) return false;
  const CommandHandler handler = handler_for(entry->id);
  // Moved only after the look-up, since an unknown name must leave the call whole for
  // dispatch_call to refuse.
  auto taken = std::make_shared<CommandCall>(shared_, *entry, std::move(call));
  // A body that throws is answered with the failure; a poisoned lock stays fatal (run_task).
  auto on_failure = [taken](const std::string& what) { taken->reject(taken->abnormal_end_text(what)); };
  auto body = [taken, handler] { handler(*taken); };
  auto loop = shared_->app.lock();
  if (!loop) {
    taken->reject(taken->name() + ": the program is closing");
    return true;
  }
  switch (entry->runs) {
    case RunKind::Inline:
    case RunKind::Call:
      platform::run_task(body, on_failure);
      break;
    case RunKind::Task:
      loop->runtime().spawn(body, on_failure);
      break;
    case RunKind::TaskPool:
      loop->runtime().spawn_blocking(body, on_failure);
      break;
  }
  return true;
}

void dispatch_call(CommandTable& table, platform::IpcCall call) {
  if (!table.invoke_handler(call)) call.answer.reject(platform::command_not_found_text(call.command));
}

}  // namespace tavlin::app
