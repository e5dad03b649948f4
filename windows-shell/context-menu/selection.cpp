/*
 * Reads Explorer's selection through COM calls that may each fail, and turns a failure into an
 * empty or Unknown answer instead of passing an error on. Item pointers are released by ComPtr,
 * while the display name is freed by hand.
 */
#include "windows-shell/context-menu/selection.h"

#include <algorithm>

#include "base/utf8.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"

namespace tavlin::shell {

using platform::ComPtr;

std::string_view kind_name(ItemKind kind) {
  switch (kind) {
    case ItemKind::File: return "File";
    case ItemKind::Folder: return "Folder";
    case ItemKind::Unknown: return "Unknown";
  }
  return "Unknown";
}

std::optional<std::string> selected_item_path(IShellItemArray* items) {
  DWORD count = 0;
  if (!items || FAILED(items->GetCount(&count)) || count != 1) return std::nullopt;
  ComPtr<IShellItem> item;
  if (FAILED(items->GetItemAt(0, item.put_typed())) || !item) return std::nullopt;
  LPWSTR name = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) || !name) return std::nullopt;
  std::string path = utf8_from_utf16(reinterpret_cast<const char16_t*>(name));
  CoTaskMemFree(name);
  return path;
}

SelectionShape selection_shape(IShellItemArray* items) {
  SelectionShape shape;
  // A failed count also gives zero, whatever the call left in shape.count.
  if (!items || FAILED(items->GetCount(&shape.count)) || shape.count == 0) return {0, ItemKind::Unknown};
  shape.kind = ItemKind::File;
  // Only the kind is capped: 200 selected files still report a count of 200.
  for (DWORD i = 0; i < std::min<DWORD>(shape.count, 64); ++i) {
    ComPtr<IShellItem> item;
    SFGAOF attributes = 0;
    if (FAILED(items->GetItemAt(i, item.put_typed())) || !item ||
        FAILED(item->GetAttributes(SFGAO_FOLDER, &attributes))) {
      // Goes on looking because a later folder outranks Unknown, whereas a later readable file
      // does not restore File.
      shape.kind = ItemKind::Unknown;
      continue;
    }
    if (attributes & SFGAO_FOLDER) {
      shape.kind = ItemKind::Folder;
      break;
    }
  }
  return shape;
}

}  // namespace tavlin::shell
