// The program's memory of what it told the person about sync: the attention notes kept for the
// windows, the keys of notices already shown and the keys of notes dismissed. Each part has its own
// lock; no operation holds two of them.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "app/state/engine_status.h"
#include "base/guarded.h"

namespace tavlin::app {

struct Notices {
  Guarded<std::vector<Note>> notes{"notice notes"};
  Guarded<std::set<std::string>> shown_keys{"shown notice keys"};
  Guarded<std::set<std::string>> dismissed_keys{"dismissed note keys"};
};

}  // namespace tavlin::app
