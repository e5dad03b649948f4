// The right-click entry: a root command "Tavlin" with five verbs beneath it, shown only for one
// selected file that the snapshot knows.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/com/com_abi.h"

namespace tavlin::shell {

enum class ExplorerVerb : std::uint8_t { Root, OpenOnTheWeb, Share, Send, StampDetails, CopyLink };

std::string_view verb_name(ExplorerVerb verb);
std::string_view verb_title(ExplorerVerb verb);
EXPCMDFLAGS verb_flags(ExplorerVerb verb);

IUnknown* make_verb_command(ExplorerVerb verb);

}  // namespace tavlin::shell
