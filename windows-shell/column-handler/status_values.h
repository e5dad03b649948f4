// The texts of the Details columns and properties: the stamp text from the status word, the file
// type text from the name, and what each property id shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/com_abi.h"

namespace tavlin::shell {

// The format id of every own property and column.
inline constexpr GUID kStatusFormatId{0xD18F6A42, 0x3C75, 0x4E09, {0xB2, 0xD1, 0x6A, 0x90, 0xE4, 0xF1, 0x5C, 0x88}};
inline constexpr DWORD kStampedPid = 2;
inline constexpr DWORD kSharedPid = 3;
inline constexpr DWORD kTypePid = 4;
inline constexpr DWORD kAlsoInPid = 5;

// "Stamping…" for pending, "Stamped" for proven or listed, else empty (byte-exact words).
std::string stamp_text(std::string_view status);
// The type shown for the file's extension; none without an extension.
std::optional<std::string> file_type_text(std::string_view file);
// What the column provider shows for the property id; none for nothing to show.
std::optional<std::string> column_value(DWORD pid, std::string_view status, std::string_view file,
                                        std::string_view also_in, std::string_view sharing);

}  // namespace tavlin::shell
