// Starting the program on Windows: ShellExecuteW with the parameter text; the result is not read.
#include <windows.h>
#include <shellapi.h>

#include "base/utf8.h"
#include "windows-shell/context-menu/verb_start.h"

namespace tavlin::shell {

void start_verb(const VerbStart& start) {
  std::u16string file = utf16_from_utf8(start.program);
  std::u16string parameters = utf16_from_utf8(start.parameters);
  ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(file.c_str()), reinterpret_cast<LPCWSTR>(parameters.c_str()),
                nullptr, SW_SHOWNORMAL);
}

}  // namespace tavlin::shell
