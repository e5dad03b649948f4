// The system's lines in a folder's desktop.ini: the Orvik Folder icon under [.ShellClassInfo] and
// the folder type of the Details columns under [ViewState], and the file's encoding. Reading and
// writing are the callers'. Every text made here has "\r\n" line ends, a final one included.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/encoding.h"

namespace tavlin::app {

inline constexpr std::string_view kIconMarker = "; Orvik Files: this folder is a Orvik Folder";
inline constexpr std::string_view kColumnsMarker = "; Orvik Files: columns";
inline constexpr std::string_view kFolderTypeLine = "FolderType=OrvikFiles";

// Some line with "=" whose key is FolderType.
bool has_folder_type(std::string_view text);
// The columns lines under the first [ViewState], or the text byte for byte when it names a folder type.
std::string add_columns_lines(std::string_view text);
// Without the columns marker and the line after it, and without a [ViewState] left empty.
std::string remove_columns_lines(std::string_view text);
// The icon marker and icon line at the head of [.ShellClassInfo], older icon settings there dropped.
std::string add_icon_lines(std::string_view text, std::string_view icon_path);

// desktop.ini text: written as UTF-16LE after FF FE; read as that, as UTF-8 after EF BB BF, or as
// plain UTF-8, what does not decode becoming U+FFFD.
Bytes encode_utf16_with_bom(std::string_view text);
std::string decode_ini_text(std::span<const std::uint8_t> bytes);

}  // namespace tavlin::app
