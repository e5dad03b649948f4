// Failures the extensions originate on Windows: an error object from CreateErrorInfo carrying the
// message, made the thread's error object with SetErrorInfo.
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "base/utf8.h"
#include "windows-shell/com-server/error_message.h"

namespace tavlin::shell {

HRESULT fail_with_message(HRESULT error, std::string_view message) {
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create))) return error;
  std::u16string units = utf16_from_utf8(message);
  std::wstring text(units.begin(), units.end());
  create->SetDescription(text.data());
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
    SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
  return error;
}

}  // namespace tavlin::shell
