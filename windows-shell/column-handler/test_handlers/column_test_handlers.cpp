// Two property handlers that stand for ones the program replaced, for the column handler's tests: the
// first is handed files by path and serves (kTestFormat, 10) = "file:" + the path; the second only
// takes streams and serves (kTestFormat, 11) = the file's first bytes. Both accept SetValue of their
// property and count Commit calls in the value (kTestFormat, 12).
#include <cstring>
#include <string>

#include "base/utf8.h"
#include "platform/com/com_object.h"
#include "platform/com/com_runtime.h"

namespace {

using tavlin::platform::ComObject;

constexpr GUID kTestFormat{0x0DDBA11A, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
constexpr GUID kByPathClass{0x0DDBA11A, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};
constexpr GUID kByStreamClass{0x0DDBA11A, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 2}};

void put_text(PROPVARIANT* value, const std::u16string& text) {
  std::memset(value, 0, sizeof *value);
  value->vt = VT_LPWSTR;
  value->pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
  std::memcpy(value->pwszVal, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
}

class TestStore : public IPropertyStore {
 public:
  HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) override {
    if (index != 0) return E_INVALIDARG;
    *key = PROPERTYKEY{kTestFormat, pid_};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
    if (key.fmtid == kTestFormat && key.pid == pid_) put_text(value, text_);
    else if (key.fmtid == kTestFormat && key.pid == 12) put_text(value, std::u16string(commits_, u'c'));
    else std::memset(value, 0, sizeof *value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override {
    if (!(key.fmtid == kTestFormat) || key.pid != pid_ || value.vt != VT_LPWSTR) {
      std::u16string message = u"test handler refuses the value";
      RoOriginateErrorW(E_INVALIDARG, 0, message.c_str());
      return E_INVALIDARG;
    }
    text_ = value.pwszVal;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Commit() override {
    ++commits_;
    return S_OK;
  }

 protected:
  DWORD pid_ = 0;
  std::u16string text_;
  std::size_t commits_ = 0;
};

}  // namespace

template <>
inline const IID& tavlin::platform::iid_of<TestStore>() {
  return IID_IPropertyStore;
}

namespace {

class ByPath final : public ComObject<TestStore, IInitializeWithFile> {
 public:
  ByPath() { pid_ = 10; }
  HRESULT STDMETHODCALLTYPE Initialize(LPCWSTR path, DWORD) override {
    text_ = u"file:" + std::u16string(path);
    return S_OK;
  }
};

class ByStream final : public ComObject<TestStore, IInitializeWithStream> {
 public:
  ByStream() { pid_ = 11; }
  HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, DWORD) override {
    char bytes[16] = {};
    ULONG read = 0;
    if (FAILED(stream->Read(bytes, sizeof bytes - 1, &read))) return E_FAIL;
    text_ = tavlin::utf16_from_utf8(std::string(bytes, read));
    return S_OK;
  }
};

class Factory final : public ComObject<IClassFactory> {
 public:
  explicit Factory(bool by_path) : by_path_(by_path) {}
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
    if (by_path_) return tavlin::platform::hand_over(new ByPath, riid, ppv);
    return tavlin::platform::hand_over(new ByStream, riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  bool by_path_;
};

}  // namespace


extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  *ppv = nullptr;
  if (!(clsid == kByPathClass) && !(clsid == kByStreamClass)) return CLASS_E_CLASSNOTAVAILABLE;
  return tavlin::platform::hand_over(new Factory(clsid == kByPathClass), riid, ppv);
}
