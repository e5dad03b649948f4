/*
 * Answers Explorer's overlay questions for both badges with one class, told apart by a flag. A
 * membership question converts the path to UTF-8, reads the index path, looks the file's key up in
 * the snapshot and compares the status text; the icon question starts from the module's own path
 * instead. The handler keeps no result between calls, only its flag.
 */
#include "windows-shell/overlay-handler/status_overlay.h"

#include <cstring>

#include "base/utf8.h"
#include "platform/com/com_object.h"
#include "windows-shell/com-server/entry_guard.h"
#include "windows-shell/com-server/index_path.h"
#include "windows-shell/com-server/module_path.h"
#include "windows-shell/explorer-snap/shell_key.h"
#include "windows-shell/explorer-snap/snapshot_reader.h"

// Defined with the module's exports; its address serves only to find the file this code was loaded
// from.
extern "C" void kzt_overlay_handler_marker();

namespace tavlin::shell {
namespace {

using platform::ComObject;
using platform::hand_over;
using platform::is_null_ref;

// The text must be non-null and end in a zero unit. The view excludes that zero and points into
// the caller's memory, so it must not outlive the call.
std::u16string_view until_nul(LPCWSTR text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return {reinterpret_cast<const char16_t*>(text), n};
}

class StatusOverlay final : public ComObject<IShellIconOverlayIdentifier> {
 public:
  explicit StatusOverlay(bool stamping) : stamping_(stamping) {}

  HRESULT STDMETHODCALLTYPE IsMemberOf(LPCWSTR path, DWORD) override {
    return guarded("IsMemberOf", S_FALSE, [&] {
      if (!path) return S_FALSE;
      // An unpaired surrogate yields an empty path here; a replacement character could turn the
      // path into another file's name.
      std::string text = utf8_from_utf16_strict(until_nul(path)).value_or("");
      return overlay_applies(text, stamping_) ? S_OK : S_FALSE;
    });
  }

  HRESULT STDMETHODCALLTYPE GetOverlayInfo(LPWSTR icon_file, int icon_file_size, int* index, DWORD* flags) override {
    if (!icon_file || !index || !flags) return E_POINTER;
    return guarded("GetOverlayInfo", E_FAIL, [&] {
      auto module = own_module_path(reinterpret_cast<const void*>(&kzt_overlay_handler_marker));
      if (!module) return E_FAIL;
      std::u16string units = utf16_from_utf8(overlay_icon_path(*module, stamping_));
      // Sizes are in UTF-16 units with the ending zero: a path of 40 units needs 41. A negative
      // size is ruled out first, since the cast would make it huge.
      if (icon_file_size < 0 || static_cast<std::size_t>(icon_file_size) < units.size() + 1) return E_FAIL;
      std::memcpy(icon_file, units.c_str(), (units.size() + 1) * sizeof(WCHAR));
      *index = 0;
      *flags = ISIOI_ICONFILE;
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE GetPriority(int* priority) override {
    if (!priority) return E_POINTER;
    *priority = kOverlayPriority;
    return S_OK;
  }

 private:
  bool stamping_;
};

}  // namespace

bool overlay_applies(std::string_view path_text, bool stamping) {
  auto index_path = read_index_path();
  if (!index_path) return false;
  auto entry = lookup_snapshot_entry(*index_path, shell_key(path_text), true, true);
  if (!entry) return false;
  // The two classes accept disjoint statuses, compared with case, so a file gets at most one
  // badge.
  if (stamping) return entry->status == "pending";
  return entry->status == "proven" || entry->status == "listed";
}

std::string overlay_icon_path(std::string_view module_path, bool stamping) {
  // For "C:\app\x.dll" the last separator is at 6, so the first 7 characters, "C:\app\", are kept.
  std::size_t cut = module_path.find_last_of("\\/");
  std::string path(cut == std::string_view::npos ? module_path : module_path.substr(0, cut + 1));
  return path + (stamping ? "overlay-stamping.ico" : "overlay-proven.ico");
}

// The caller gets the pointer to release; nothing here holds on to the object.
IUnknown* make_status_overlay(bool stamping) {
  return static_cast<IShellIconOverlayIdentifier*>(new StatusOverlay(stamping));
}

}  // namespace tavlin::shell
