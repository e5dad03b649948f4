// The three request passes as the device-folders loop starts them: each builds its service side and
// host afresh, keeps its pass state across runs, and writes its one line to standard output.
#pragma once

#include <memory>

#include "app/requests/device_folders.h"
#include "app/requests/folder_requests.h"
#include "app/state/app_state.h"
#include "platform/loop/app_loop.h"

namespace tavlin::app {

RequestPasses request_passes(const std::shared_ptr<AppState>& state, FolderRequestUi ui);

}  // namespace tavlin::app
