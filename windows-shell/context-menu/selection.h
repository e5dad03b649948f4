// What Explorer's selection holds: the path of a single selected item, and the count and kind of the
// selection for the menu's state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/com_abi.h"

namespace tavlin::shell {

enum class ItemKind { File, Folder, Unknown };
std::string_view kind_name(ItemKind kind);

// The file-system path of the only item; none for no array, another count, or any failed call.
std::optional<std::string> selected_item_path(IShellItemArray* items);

struct SelectionShape {
  DWORD count = 0;
  ItemKind kind = ItemKind::Unknown;
};
// The count, and the kind from the first 64 items: Folder as soon as one is a folder, Unknown when
// one cannot be read, else File.
SelectionShape selection_shape(IShellItemArray* items);

}  // namespace tavlin::shell
