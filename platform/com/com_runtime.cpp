#include "platform/com/com_runtime.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/com/com_object.h"
#include "platform/com/guid_text.h"
#include "platform/registry/registry.h"

namespace {

class ErrorObject final : public tavlin::platform::ComObject<IErrorInfo> {
 public:
  explicit ErrorObject(std::u16string description) : description_(std::move(description)) {}

  HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) override {
    if (!guid) return E_POINTER;
    *guid = GUID{};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) override { return give(u"", source); }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) override { return give(description_, description); }
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* help_file) override { return give(u"", help_file); }
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* help_context) override {
    if (!help_context) return E_POINTER;
    *help_context = 0;
    return S_OK;
  }

 private:
  static HRESULT give(std::u16string_view text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  std::u16string description_;
};

// The thread's error object; the reference it holds is released when replaced or when the thread ends.
struct ThreadError {
  IErrorInfo* info = nullptr;
  ~ThreadError() {
    if (info) info->Release();
  }
};
thread_local ThreadError thread_error;

std::string server_path(REFCLSID clsid) {
  auto& registry = tavlin::platform::registry();
  auto key = "CLSID\\" + tavlin::platform::clsid_text(clsid) + "\\InprocServer32";
  auto value = registry.get_value(tavlin::platform::Hive::ClassesRoot, key, "");
  if (!value) return {};
  if (auto text = value->text()) return *text;
  return {};
}

}  // namespace

void* CoTaskMemAlloc(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

void CoTaskMemFree(void* block) { std::free(block); }

BSTR SysAllocStringLen(const WCHAR* text, UINT length) {
  auto* block = static_cast<unsigned char*>(std::malloc(4 + (static_cast<std::size_t>(length) + 1) * sizeof(WCHAR)));
  if (!block) return nullptr;
  std::uint32_t bytes = length * sizeof(WCHAR);
  std::memcpy(block, &bytes, 4);
  auto* out = reinterpret_cast<WCHAR*>(block + 4);
  if (text) std::memcpy(out, text, bytes);
  else std::memset(out, 0, bytes);
  out[length] = 0;
  return out;
}

void SysFreeString(BSTR text) {
  if (text) std::free(reinterpret_cast<unsigned char*>(text) - 4);
}

UINT SysStringLen(BSTR text) {
  if (!text) return 0;
  std::uint32_t bytes = 0;
  std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - 4, 4);
  return bytes / sizeof(WCHAR);
}

HRESULT SetErrorInfo(DWORD, IErrorInfo* info) {
  if (info) info->AddRef();
  if (thread_error.info) thread_error.info->Release();
  thread_error.info = info;
  return S_OK;
}

HRESULT GetErrorInfo(DWORD, IErrorInfo** info) {
  if (!info) return E_POINTER;
  *info = thread_error.info;
  thread_error.info = nullptr;
  return *info ? S_OK : S_FALSE;
}

BOOL RoOriginateErrorW(HRESULT error, UINT length, LPCWSTR message) {
  if (SUCCEEDED(error)) return 0;
  std::u16string text;
  if (message) text = length ? std::u16string(message, length) : std::u16string(message);
  auto* info = new ErrorObject(std::move(text));
  SetErrorInfo(0, info);
  info->Release();
  return 1;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD, void*, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  std::string path = server_path(clsid);
  if (path.empty()) return REGDB_E_CLASSNOTREG;
  // Never closed: objects and class factories may outlive any count of ours, as under the shell.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return E_FAIL;
  auto get = reinterpret_cast<DllGetClassObjectFn>(dlsym(module, "DllGetClassObject"));
  if (!get) return E_FAIL;
  return get(clsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, riid, ppv);
  factory->Release();
  return hr;
}
