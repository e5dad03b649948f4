// The module's own file on Windows: the module that holds the address, then its file name, asked
// again with a larger buffer rather than cut at 260 units.
#include <windows.h>

#include <string>

#include "base/utf8.h"
#include "windows-shell/com-server/module_path.h"

namespace tavlin::shell {

std::optional<std::string> own_module_path(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module) ||
      !module) {
    return std::nullopt;
  }
  std::wstring buffer(260, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return utf8_from_utf16(std::u16string(buffer.begin(), buffer.end()));
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace tavlin::shell
