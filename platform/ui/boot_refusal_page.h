// The page a used or expired window address answers with (status 403): a person who opened an old
// address learns why nothing opened and how to bring the window back.
#pragma once

#include <string_view>

namespace tavlin::platform {

// A whole HTML document, needing nothing else from the host: without the window's cookie, the
// style sheets and the font are not served to it.
std::string_view boot_refusal_page();

}  // namespace tavlin::platform
