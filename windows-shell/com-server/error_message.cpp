#include "windows-shell/com-server/error_message.h"

#include <string>

#include "base/utf8.h"
#include "platform/com/com_runtime.h"

namespace tavlin::shell {

HRESULT fail_with_message(HRESULT error, std::string_view message) {
  std::u16string text = utf16_from_utf8(message);
  RoOriginateErrorW(error, static_cast<UINT>(text.size()), text.c_str());
  return error;
}

}  // namespace tavlin::shell
