// The navigation-pane entry's record in the running program: its class id, the old Sidebar folder of
// earlier versions and the folder it should show. The program state holds it; the Explorer side
// registers and points it, and the watched folders keep its old folder out of their reach.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/guarded.h"
#include "platform/registry/registry.h"

namespace tavlin::app {

struct SidebarEntry {
  std::string clsid;
  std::filesystem::path old_folder;  // <LOCALAPPDATA>/Orvik Files/Sidebar
  Guarded<std::optional<std::filesystem::path>> target{"sidebar target"};
  // The hive as it was when the entry was last found needing nothing for its target.
  Guarded<std::optional<platform::HiveRevision>> settled_at{"sidebar settled"};
};
using SidebarPtr = std::shared_ptr<SidebarEntry>;

}  // namespace tavlin::app
