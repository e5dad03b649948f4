#include "app/program_seams.h"

#include "app/account_seam.h"
#include "app/program_windows.h"
#include "app/sync_control.h"
#include "app/sync_wire.h"

namespace tavlin::app {

StartUpSeams program_seams() {
  StartUpSeams seams;
  seams.sync_folder_path = [](const Connection& index) { return read_sync_folder(index); };
  seams.start_sync_worker = [](const platform::AppHandle&, const AppPtr& state) -> EnginePtr {
    return start_sync_worker(state);
  };
  seams.show_setup_window = [](const platform::AppHandle& app, std::string_view page) {
    return show_setup_window(app, page);
  };
  seams.show_popover_window = [](const platform::AppHandle& app, std::string_view page) {
    return show_popover(app, page, std::nullopt);
  };
  return seams;
}

SwitchSeams switch_seams() { return {}; }

CommandSeams command_seams() {
  CommandSeams seams;
  seams.account = account_seam(program_sign_in_deps());
  seams.ui.account_sign_out = seams.account.sign_out;
  return seams;
}

}  // namespace tavlin::app
