// The script the UI host puts first in every page's <head>: it defines the page global object
// `__HOST__` (invoke, listen, openUrl) over the window's IPC address and event stream, and hands
// links clicked in the page to the opener.
#pragma once
#include <string>
#include <string_view>

namespace tavlin::platform {

std::string_view host_script();

// The page with the script inserted as the first element of its <head>, or at the very start when
// the page has none.
std::string inject_host_script(std::string_view page, std::string_view script);

}  // namespace tavlin::platform
