// Opens a URL or a path with the desktop's default handler: xdg-open (or $TAVLIN_OPENER, an absolute
// path) started by argument vector. A handler that cannot start, or that fails within its first
// second (as xdg-open does with no browser to hand the address to), is an error; one still running
// then is left to run.
#pragma once

#include <cstdio>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavlin::platform {

// With no display a person opens the address by hand: from this call on, every address is also
// written to `out` as "open: <url>", and a handler that cannot start is no failure.
void echo_opened_addresses(std::FILE* out);

std::expected<void, std::string> open_url(std::string_view url);
// The path must exist; it is opened as an absolute path. A relative path is refused.
std::expected<void, std::string> open_path(const std::filesystem::path& path);

}  // namespace tavlin::platform
