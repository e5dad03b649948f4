// Where the command table meets the subsystems that own a command's body: one record of bodies per
// neighbour, declared beside that neighbour. The composition fills every body; tests fill the ones
// they drive with doubles, and a command whose body is empty answers "<command> is not available
// in this version".
#pragma once

#include "app/account/account_commands.h"
#include "app/folders/watched_folders.h"
#include "app/state/reply.h"
#include "app/state/sync_failures.h"
#include "app/windows/window_commands.h"

namespace tavlin::app {

struct CommandSeams {
  SyncLoopSeam sync_loop;
  AccountSeam account;
  FoldersSeam folders;
  UiSeam ui;
};

}  // namespace tavlin::app
