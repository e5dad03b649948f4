/*
 * Turns backslashes into slashes, then lowers the text: "C:\Temp\" becomes "c:/temp/", with its
 * last slash kept.
 */
#include "windows-shell/explorer-snap/shell_key.h"

#include <algorithm>

#include "windows-shell/explorer-snap/key_lower.h"

namespace tavlin::shell {

std::string shell_key(std::string_view path_text) {
  std::string text(path_text);
  std::replace(text.begin(), text.end(), '\\', '/');
  return key_lower(text);
}

}  // namespace tavlin::shell
