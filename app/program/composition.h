// The program's own filling of the seams between its parts: what this build has of each step the
// set-up step, the registration switches and the command table call. Each part adds itself here as
// it lands; what is left empty is skipped or answered as not available.
#pragma once

#include "app/commands/command_seams.h"
#include "app/program/launch_switches.h"
#include "app/program/start_up_seams.h"

namespace tavlin::app {

StartUpSeams program_seams();
SwitchSeams switch_seams();
CommandSeams command_seams();

}  // namespace tavlin::app
