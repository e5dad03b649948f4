#include "windows-shell/com-server/class_factory.h"

#include "platform/com/com_object.h"
#include "windows-shell/com-server/entry_guard.h"

namespace tavlin::shell {
namespace {

using platform::ComObject;
using platform::hand_over;
using platform::is_null_ref;

class ClassFactory final : public ComObject<IClassFactory> {
 public:
  explicit ClassFactory(const ServedClass& served) : served_(served) {}

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    if (is_null_ref(riid) || !ppv) return E_POINTER;
    *ppv = nullptr;
    return guarded(
        "CreateInstance", E_FAIL,
        [&] {
          IUnknown* object = served_.make(served_.kind);
          return hand_over(object, riid, ppv);
        },
        [&] { *ppv = nullptr; });
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  ServedClass served_;
};

}  // namespace

HRESULT get_class_object(std::span<const ServedClass> classes, REFCLSID clsid, REFIID riid, void** ppv) {
  if (is_null_ref(clsid) || is_null_ref(riid) || !ppv) return E_POINTER;
  *ppv = nullptr;
  for (const auto& served : classes) {
    if (*served.clsid == clsid) return hand_over(new ClassFactory(served), riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace tavlin::shell
