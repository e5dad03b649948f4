// The device-folders loop's two report steps: the folder report from the progress table, and the
// Tavlin-tree report with the fingerprints the index already holds.
#pragma once

#include <vector>

#include "app/folders/device_folder_progress.h"
#include "app/requests/device_folders_loop.h"
#include "app/state/app_state.h"
#include "core/service/device_folder_report.h"
#include "core/service/device_tree_report.h"

namespace tavlin::app {

// The two report steps.
void folder_report_step(DeviceFoldersLoop& loop, DeviceFoldersWorld& world, const std::vector<DeviceFolder>& folders);
void tree_report_step(DeviceFoldersLoop& loop, DeviceFoldersWorld& world, const std::vector<DeviceFolder>& folders);

// The report entries in list order, "paused" for the Tavlin folder's finished census while paused.
std::vector<service::DeviceFolder> build_report_entries(DeviceFolderTables& tables,
                                                        const std::vector<DeviceFolder>& folders, bool paused);
// The index's fingerprint of the file when its row has the same size and time.
service::TreeLookup tree_fingerprint_lookup(AppState& state);

}  // namespace tavlin::app
