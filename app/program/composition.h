// The one place that assembles the program: it fills every seam of the start, the registration
// switches, the command table's bodies and the watch loop's context with the parts that do the work.
#pragma once

#include "app/commands/command_seams.h"
#include "app/program/launch_switches.h"
#include "app/program/start_up_seams.h"

namespace tavlin::app {

StartUpSeams start_up_seams();
SwitchSeams registration_switch_seams();
CommandSeams command_seams();

}  // namespace tavlin::app
