// The file of the module that holds an address (an export of the module itself), whatever its
// length; none when the address lies in no loaded module.
#pragma once

#include <optional>
#include <string>

namespace tavlin::shell {

std::optional<std::string> own_module_path(const void* address);

}  // namespace tavlin::shell
