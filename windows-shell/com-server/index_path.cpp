#include "windows-shell/com-server/index_path.h"

#include "windows-shell/com-server/class_ids.h"
#include "windows-shell/com-server/shell_registry.h"

namespace tavlin::shell {

std::optional<std::string> read_index_path() {
  return read_registry_text(RootKey::CurrentUser, kProgramKey, "IndexPath");
}

}  // namespace tavlin::shell
