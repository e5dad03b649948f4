#include "windows-shell/column-handler/status_property_store.h"

#include <array>
#include <string>

#include "base/utf8.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "windows-shell/column-handler/original_handler.h"
#include "windows-shell/column-handler/status_values.h"
#include "windows-shell/com-server/com_values.h"
#include "windows-shell/com-server/entry_guard.h"
#include "windows-shell/com-server/index_path.h"
#include "windows-shell/com-server/single_owner_cell.h"
#include "windows-shell/com-server/trace_text.h"
#include "windows-shell/explorer-snap/shell_key.h"
#include "windows-shell/explorer-snap/shell_logs.h"
#include "windows-shell/explorer-snap/snapshot_reader.h"

namespace tavlin::shell {
namespace {

using platform::ComObject;
using platform::ComPtr;

constexpr std::array<DWORD, 3> kOwnPids{kStampedPid, kSharedPid, kAlsoInPid};

struct OwnValues {
  std::string stamp;
  std::string shared;
  std::string also_in;
};

OwnValues property_values(const std::string& path) {
  auto index_path = read_index_path();
  if (!index_path) return {};
  auto entry = lookup_snapshot_entry(*index_path, shell_key(path), true, true);
  if (!entry) return {};
  return {stamp_text(entry->status), trim_unicode(entry->sharing), trim_unicode(entry->also_in)};
}

std::u16string_view until_nul(LPCWSTR text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return {reinterpret_cast<const char16_t*>(text), n};
}

class StatusPropertyStore final : public ComObject<IPropertyStore, IInitializeWithFile> {
 public:
  HRESULT STDMETHODCALLTYPE Initialize(LPCWSTR path, DWORD mode) override {
    return guarded("PropInitialize", E_FAIL, [&] {
      if (!path) return E_POINTER;
      auto text = utf8_from_utf16_strict(until_nul(path));
      if (!text) return E_POINTER;
      ComPtr<IPropertyStore> original = open_original_handler(*text, mode);
      shell_trace("property handler Initialize path=" + *text + " original=" + (original ? "true" : "false"));
      *original_.hold() = std::move(original);
      *path_.hold() = std::move(*text);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
    if (!count) return E_POINTER;
    return guarded("PropGetCount", E_FAIL, [&] {
      *count = original_count() + static_cast<DWORD>(kOwnPids.size());
      return S_OK;
    }, [&] { *count = 0; });
  }

  HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) override {
    if (!key) return E_POINTER;
    return guarded("PropGetAt", E_FAIL, [&] {
      DWORD n = original_count();
      if (index < n) {
        auto held = original_.hold();
        return pass_on_failure((*held)->GetAt(index, key));
      }
      if (index - n >= kOwnPids.size()) return E_INVALIDARG;
      *key = PROPERTYKEY{kStatusFormatId, kOwnPids[index - n]};
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
    if (platform::is_null_ref(key) || !value) return E_POINTER;
    return guarded("PropGetValue", E_FAIL, [&] {
      if (key.fmtid == kStatusFormatId) return own_value(key.pid, value);
      auto held = original_.hold();
      if (*held) return pass_on_failure((*held)->GetValue(key, value));
      to_prop_variant("", value);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override {
    if (platform::is_null_ref(key) || platform::is_null_ref(value)) return E_POINTER;
    return guarded("PropSetValue", E_FAIL, [&] {
      if (key.fmtid == kStatusFormatId) return STG_E_ACCESSDENIED;
      auto held = original_.hold();
      return *held ? pass_on_failure((*held)->SetValue(key, value)) : STG_E_ACCESSDENIED;
    });
  }

  HRESULT STDMETHODCALLTYPE Commit() override {
    return guarded("PropCommit", E_FAIL, [&] {
      auto held = original_.hold();
      return *held ? pass_on_failure((*held)->Commit()) : S_OK;
    });
  }

 private:
  DWORD original_count() {
    auto held = original_.hold();
    DWORD count = 0;
    if (!*held || FAILED((*held)->GetCount(&count))) return 0;
    return count;
  }

  HRESULT own_value(DWORD pid, PROPVARIANT* value) {
    std::string path = *path_.hold();
    OwnValues values = property_values(path);
    shell_trace("property handler GetValue pid=" + std::to_string(pid) + " path=" + path + " values=(" +
                trace_quoted(values.stamp) + ", " + trace_quoted(values.shared) + ", " + trace_quoted(values.also_in) + ")");
    const std::string* text = nullptr;
    if (pid == kStampedPid) text = &values.stamp;
    if (pid == kSharedPid) text = &values.shared;
    if (pid == kAlsoInPid) text = &values.also_in;
    to_prop_variant(text ? *text : std::string(), value);
    return S_OK;
  }

  SingleOwnerCell<std::string> path_;
  SingleOwnerCell<ComPtr<IPropertyStore>> original_;
};

}  // namespace

IUnknown* make_status_property_store() { return static_cast<IPropertyStore*>(new StatusPropertyStore); }

}  // namespace tavlin::shell
