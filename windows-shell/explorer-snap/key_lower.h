// Full Unicode lower-casing of path keys from a committed table made from ICU (key_case_table.inc),
// so the extensions lower keys exactly as the program does, in builds without ICU too.
#pragma once

#include <string>
#include <string_view>

namespace tavlin::shell {

// Invalid UTF-8 becomes U+FFFD; a capital sigma at the end of a word becomes the final sigma.
std::string key_lower(std::string_view text);

}  // namespace tavlin::shell
