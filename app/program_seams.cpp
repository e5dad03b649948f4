#include "app/program_seams.h"

#include "app/device_folders.h"
#include "app/program_windows.h"
#include "app/watched_folders.h"

namespace tavlin::app {

StartUpSeams program_seams() {
  StartUpSeams seams;
  seams.show_setup_window = [](const platform::AppHandle& app, std::string_view page) {
    return show_setup_window(app, page);
  };
  seams.show_popover_window = [](const platform::AppHandle& app, std::string_view page) {
    return show_popover(app, page, std::nullopt);
  };
  seams.start_device_folders = start_device_folders;
  return seams;
}

SwitchSeams switch_seams() { return {}; }

CommandSeams command_seams() {
  CommandSeams seams;
  seams.folders = watched_folder_commands();
  return seams;
}

}  // namespace tavlin::app
