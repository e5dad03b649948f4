// The program's command table: every page call that names no framework command comes here as a
// call record. A name in the table is answered exactly once, inline, by a synchronous handler or by
// a task on the runtime (or its blocking pool), after the call's arguments are read in order, the
// framework's first; the first argument that cannot be read rejects the call and nothing else runs.
#pragma once

#include <memory>
#include <string>

#include "app/commands/command_call.h"
#include "platform/loop/app_loop.h"
#include "platform/ui/ipc_call.h"

namespace tavlin::app {

class CommandTable {
 public:
  CommandTable(const platform::AppHandle& app, CommandTableOptions options);

  // True when the name is in the table: the call has been taken and will be answered once. False
  // leaves the call untouched for the framework to refuse with its own not-found error.
  bool invoke_handler(platform::IpcCall& call);

 private:
  std::shared_ptr<TableShared> shared_;
};

// What the UI host calls with each own command: the table, or the framework's not-found error.
void dispatch_call(CommandTable& table, platform::IpcCall call);

}  // namespace tavlin::app
