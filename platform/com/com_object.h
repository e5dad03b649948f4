// The frame of every COM object of the extensions: one interface table per interface, an atomic
// reference count, QueryInterface over the listed interfaces, and the object freed by the Release
// that takes the count to zero. A new object starts with one reference, the creator's.
#pragma once

#include <atomic>

#include "platform/com/interface_ids.h"

namespace tavlin::platform {

// Whether a reference argument arrived as a null pointer from a C caller.
template <class T>
bool is_null_ref(const T& ref) {
  const void* volatile address = &ref;
  return address == nullptr;
}

template <class First, class... Rest>
class ComObject : public First, public Rest... {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (is_null_ref(riid)) return E_POINTER;
    if (riid == IID_IUnknown) *ppv = static_cast<IUnknown*>(static_cast<First*>(this));
    else find<First, Rest...>(riid, ppv);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  template <class I, class... More>
  void find(REFIID riid, void** ppv) {
    if (riid == iid_of<I>()) {
      *ppv = static_cast<I*>(this);
      return;
    }
    if constexpr (sizeof...(More) > 0) find<More...>(riid, ppv);
  }

  std::atomic<ULONG> count_{1};
};

// Answers the object's first interface for riid and drops the creation reference, so a failed query
// frees the object.
template <class Object>
HRESULT hand_over(Object* object, REFIID riid, void** ppv) {
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

}  // namespace tavlin::platform
