// The device-folders loop: every two seconds it brings the list of device folders (the Tavlin folder
// and the watched folders) up to date, keeps a census of each on reader threads of their own, starts
// the request passes, and sends the two reports when they are due. One iteration is a function of the
// loop's state and an injected clock.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/folders/device_folder_progress.h"
#include "app/requests/device_folders_loop.h"
#include "app/state/app_state.h"
#include "platform/loop/app_loop.h"

namespace tavlin::app {

// The Tavlin folder first (once set-up is done), then the watched folders in list order.
std::vector<DeviceFolder> list_device_folders(AppState& state);

// One census of one folder; its result goes to the progress table.
void read_device_folder(DeviceFolderTables& tables, const std::string& key, const std::filesystem::path& path,
                        bool show_progress, const MonotonicNow& now);
// Starts a census unless one of the folder runs; a thread that cannot start leaves nothing claimed.
void spawn_folder_reader(DeviceFolderTables& tables, const ThreadStarter& start, const std::string& key,
                         const std::filesystem::path& path, bool show_progress, const MonotonicNow& now);

// The loop's own watcher, with the watch loop's skipped folders left unwatched.
std::expected<FolderWatch, std::string> device_folders_watcher();

// Steps 1 to 12 of one iteration; the caller sleeps.
void device_folders_iteration(DeviceFoldersLoop& loop, DeviceFoldersWorld& world);

// Starts the "device-folders" thread with the request passes; a failure to start is dropped.
void start_device_folders(const platform::AppHandle& app, const std::shared_ptr<AppState>& state,
                          RequestPasses passes);

}  // namespace tavlin::app
