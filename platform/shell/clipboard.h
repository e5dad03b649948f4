// Puts text on the system clipboard: $TAVLIN_CLIPBOARD (an absolute path), else wl-copy under Wayland,
// else xclip -selection clipboard; the text goes on standard input and the tool is waited for. Its
// exit status is not examined.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tavlin::platform {

std::expected<void, std::string> copy_text(std::string_view text);

}  // namespace tavlin::platform
