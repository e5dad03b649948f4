// The property handler the program replaced for a file's extension (saved under OriginalHandlers in
// HKLM), opened for the file so that every property but the own ones is passed on to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/com_abi.h"
#include "platform/com/com_ptr.h"

namespace tavlin::shell {

// The lower-cased extension of the file name; none for no dot, a leading dot only, or "..".
std::optional<std::string> handler_extension(std::string_view path);
// A saved class id: white space, surrounding braces and hyphens removed, then exactly 32 hex digits.
std::optional<GUID> parse_saved_clsid(std::string_view text);
// The replaced handler's property store initialised with the file, or none on any failure.
platform::ComPtr<IPropertyStore> open_original_handler(std::string_view path, DWORD mode);

}  // namespace tavlin::shell
