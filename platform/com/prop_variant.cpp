// Property values of the runtime: clearing and the one conversion the extensions make.
#include <cstring>

#include "platform/com/com_runtime.h"

HRESULT PropVariantClear(PROPVARIANT* value) {
  if (!value) return E_POINTER;
  if (value->vt == VT_BSTR) SysFreeString(value->bstrVal);
  if (value->vt == VT_LPWSTR) CoTaskMemFree(value->pwszVal);
  std::memset(value, 0, sizeof *value);
  return S_OK;
}

HRESULT VariantClear(VARIANT* value) { return PropVariantClear(value); }

HRESULT PropVariantChangeType(PROPVARIANT* destination, REFPROPVARIANT source, DWORD, VARTYPE vt) {
  if (!destination) return E_POINTER;
  PROPVARIANT out{};
  auto copy_text = [&](const WCHAR* text, UINT length) {
    out.pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc((length + 1) * sizeof(WCHAR)));
    if (!out.pwszVal) return false;
    if (length) std::memcpy(out.pwszVal, text, length * sizeof(WCHAR));
    out.pwszVal[length] = 0;
    out.vt = VT_LPWSTR;
    return true;
  };
  if (vt == VT_LPWSTR && source.vt == VT_BSTR) {
    if (!copy_text(source.bstrVal, SysStringLen(source.bstrVal))) return E_OUTOFMEMORY;
  } else if (vt == VT_BSTR && source.vt == VT_BSTR) {
    out.vt = VT_BSTR;
    out.bstrVal = SysAllocStringLen(source.bstrVal, SysStringLen(source.bstrVal));
    if (!out.bstrVal) return E_OUTOFMEMORY;
  } else if (vt != VT_EMPTY || source.vt != VT_EMPTY) {
    return DISP_E_TYPEMISMATCH;
  }
  if (destination != &source) PropVariantClear(destination);
  *destination = out;
  return S_OK;
}
