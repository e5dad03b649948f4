// The bodies of the windows' view and preference commands: the popover card and its gear menu, the
// status window's view, the set-up window's finish, and the preferences. Each runs on the command
// runtime's blocking pool; account reads, which may ask the service, come before any index lock.
#pragma once

#include <functional>
#include <string>

#include "app/state/app_state.h"
#include "app/state/engine.h"
#include "app/state/reply.h"
#include "app/ui/page_json.h"
#include "app/windows/window_prefs.h"
#include "base/clock.h"
#include "platform/loop/app_loop.h"

namespace tavlin::app {

// The windows, tray and UI subsystem: its views and preferences.
struct UiSeam {
  std::function<Reply(AppState&, Engine&)> popover_view;
  std::function<Reply(AppState&, Engine&)> gear_menu;
  std::function<Reply(AppState&, Engine&)> status_view;
  std::function<Reply(AppState&)> setup_state;
  std::function<Reply(const platform::AppHandle&, AppState&, const std::string& folder, bool start_with_windows,
                      bool explorer_marks)>
      setup_finish;
  std::function<Reply(AppState&)> prefs_get;
  std::function<Reply(const platform::AppHandle&, AppState&, const std::string& key, const std::string& value)>
      prefs_set;
  std::function<Reply(AppState&, const std::string& folder)> prefs_change_folder;
  std::function<Reply(const platform::AppHandle&, AppState&)> account_sign_out;
};

struct WindowCommandDeps {
  std::function<DayClock()> day_clock = local_day_clock;
  SwitchEffects switches;
};

CardView popover_card(AppState& state, Engine& engine, const WindowCommandDeps& deps);
std::vector<MenuItem> gear_menu(AppState& state, Engine& engine);
// Chooses the folder, marks set-up done and sets the two switches; a failed step leaves the earlier
// ones done and sends no event. Answers the number of stamped files moved into the folder.
Reply setup_finish(const platform::AppHandle& app, AppState& state, const SwitchEffects& effects,
                   const std::string& folder, bool start_with_windows, bool explorer_marks);
// The folder as given, once it is the Tavlin folder.
Reply prefs_change_folder(AppState& state, const std::string& folder);

}  // namespace tavlin::app
