// The attention notes the person dismissed, taken out of a status, so the tray, the notices and the
// windows agree on what still needs a look. Not-synced notes always stay: the file stays unsent.
#pragma once

#include "app/state/engine_status.h"
#include "app/state/notices.h"

namespace tavlin::app {

// A needs-attention status loses its dismissed notes and becomes up to date (count 0) when none is
// left; any other status is returned as it is.
EngineStatus filter_attention(EngineStatus status, Notices& notices);

}  // namespace tavlin::app
