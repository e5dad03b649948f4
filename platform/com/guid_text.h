// The text form of a class id: "{" + 8, 4, 4, 4 and 12 upper-case hexadecimal digits + "}", 38
// characters, the form in which registrations write and compare class ids.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/com_abi.h"

namespace tavlin::platform {

std::string clsid_text(const GUID& id);
// The id of 32 hexadecimal digits (either case) in the text form's order; none for anything else.
std::optional<GUID> guid_from_hex(std::string_view digits);
// The id of a text in that form, in either letter case; none for anything else.
std::optional<GUID> parse_clsid(std::string_view text);

}  // namespace tavlin::platform
