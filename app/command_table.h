// The program's command table: every page call that names no framework command comes here as a
// call record. A name in the table is answered exactly once, inline, by a synchronous handler or by
// a task on the runtime (or its blocking pool), after the call's arguments are read in order, the
// framework's first; the first argument that cannot be read rejects the call and nothing else runs.
#pragma once

#include <memory>
#include <string>

#include "app/command_seams.h"
#include "platform/app_loop.h"
#include "platform/ipc_call.h"

namespace tavlin::app {

struct CommandTableOptions {
  // The built-in address of the service's web site, the same value AppState holds.
  std::string web_base_url;
  CommandSeams seams;
};

class CommandTable {
 public:
  CommandTable(const platform::AppHandle& app, CommandTableOptions options);

  // True when the name is in the table: the call has been taken and will be answered once. False
  // leaves the call untouched for the framework to refuse with its own not-found error.
  bool invoke_handler(platform::IpcCall& call);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// What the UI host calls with each own command: the table, or the framework's not-found error.
void dispatch_call(CommandTable& table, platform::IpcCall call);

}  // namespace tavlin::app
