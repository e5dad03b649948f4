// The two badges: the stamped class (`stamping` false) marks files the service has proven or listed,
// the stamping class (`stamping` true) files still waiting to be stamped. Both answer from the
// snapshot and name an icon file beside the module.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/com_abi.h"

namespace tavlin::shell {

inline constexpr int kOverlayPriority = 50;

// Whether the file at the path gets the class's badge.
bool overlay_applies(std::string_view path_text, bool stamping);
// The icon beside the module whose path is given: its folder (up to the last "\" or "/") + the file.
std::string overlay_icon_path(std::string_view module_path, bool stamping);

IUnknown* make_status_overlay(bool stamping);

}  // namespace tavlin::shell
