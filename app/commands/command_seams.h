// Where the command table meets the subsystems that own a command's body: one seam per neighbour,
// each a record of bodies kept beside the neighbour that fills it. A body left empty is not built
// yet, and its command answers "<command> is not available in this version". Tests fill the seams
// with doubles; the program fills each as its subsystem lands.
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
