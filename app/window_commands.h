// The bodies of the windows' view and preference commands: the popover card and its gear menu, the
// status window's view, the set-up window's finish, and the preferences. Each runs on the command
// runtime's blocking pool; account reads, which may ask the service, come before any index lock.
#pragma once

#include <functional>
#include <string>

#include "app/app_state.h"
#include "app/command_seams.h"
#include "app/engine.h"
#include "app/page_json.h"
#include "app/window_prefs.h"
#include "base/clock.h"

namespace tavlin::app {

struct WindowCommandDeps {
  std::function<DayClock()> day_clock = local_day_clock;
  SwitchEffects switches;
};

CardView popover_card(AppState& state, Engine& engine, const WindowCommandDeps& deps);
std::vector<MenuItem> gear_menu(AppState& state, Engine& engine);

// The bodies the command table's seam takes, over the deps given.
void fill_window_commands(UiSeam& seam, const WindowCommandDeps& deps);

}  // namespace tavlin::app
