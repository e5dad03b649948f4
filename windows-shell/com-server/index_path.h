// IndexPath from HKEY_CURRENT_USER\Software\Velquist\OrvikFilesGarrowick, read afresh on every call
// (it can change while Explorer runs). Missing, of another type or unreadable: none.
#pragma once

#include <optional>
#include <string>

namespace tavlin::shell {

std::optional<std::string> read_index_path();

}  // namespace tavlin::shell
