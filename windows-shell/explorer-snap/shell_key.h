// The key form of a path as the extensions compute it from what Explorer hands them: every "\" made
// "/", then full Unicode lower case, the same key the program's index and snapshot use.
#pragma once

#include <string>
#include <string_view>

namespace tavlin::shell {

std::string shell_key(std::string_view path_text);

}  // namespace tavlin::shell
