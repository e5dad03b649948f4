// Addresses of the user's pages on the service's web site, all built from the web base address with
// every trailing "/" removed (a base made only of slashes becomes empty).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin::app {

// base + "/files/"
std::string files_page_link(std::string_view base);
// files_page_link + "?place=" + the place percent-encoded byte by byte
std::string place_link(std::string_view base, std::string_view place);
// base + "/verify/" + the id, or none unless the id is 1 to 64 ASCII letters, digits or "-".
std::optional<std::string> stamp_page_link(std::string_view base, std::string_view record_id);
// The settings place with its credits section.
std::string credits_page_link(std::string_view base);
// The files page for no place, an empty one or exactly "files"; otherwise that place's link.
std::string place_page_link(std::string_view base, const std::optional<std::string>& place);
// The base with every trailing "/" removed.
std::string_view without_trailing_slashes(std::string_view base);

}  // namespace tavlin::app
