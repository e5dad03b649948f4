#include "windows-shell/com-server/com_values.h"

#include <cstring>
#include <string>

#include "base/utf8.h"
#include "platform/com/com_runtime.h"

namespace tavlin::shell {

LPWSTR task_text(std::string_view text) {
  std::u16string units = utf16_from_utf8(text);
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((units.size() + 1) * sizeof(WCHAR)));
  if (!out) return nullptr;
  std::memcpy(out, units.c_str(), (units.size() + 1) * sizeof(WCHAR));
  return out;
}

BSTR make_bstr(std::string_view text) {
  std::u16string units = utf16_from_utf8(text);
  return SysAllocStringLen(reinterpret_cast<const WCHAR*>(units.data()), static_cast<UINT>(units.size()));
}

bool set_bstr_variant(VARIANT* out, std::string_view text) {
  std::memset(out, 0, sizeof *out);
  out->bstrVal = make_bstr(text);
  if (!out->bstrVal) return false;
  out->vt = VT_BSTR;
  return true;
}

void to_prop_variant(std::string_view text, PROPVARIANT* out) {
  std::memset(out, 0, sizeof *out);
  if (text.empty()) return;
  PROPVARIANT bstr{};
  bstr.bstrVal = make_bstr(text);
  if (!bstr.bstrVal) return;
  bstr.vt = VT_BSTR;
  PROPVARIANT wide{};
  if (SUCCEEDED(PropVariantChangeType(&wide, bstr, 0, VT_LPWSTR))) {
    PropVariantClear(&bstr);
    *out = wide;
    return;
  }
  *out = bstr;
}

HRESULT pass_on_failure(HRESULT hr) {
  if (SUCCEEDED(hr)) return hr;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    SetErrorInfo(0, info);
    info->Release();
  }
  return hr;
}

}  // namespace tavlin::shell
