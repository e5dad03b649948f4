// URL rules of the service client: the two ways a path joins the base URL, and the percent-encoding
// of one path segment.
#pragma once

#include <string>
#include <string_view>

namespace tavlin::service {

// Generic calls: every trailing "/" of the base is removed before the path is appended.
std::string join_generic(std::string_view base_url, std::string_view path);
// Fixed calls: the base exactly as stored, then the path.
std::string join_fixed(std::string_view base_url, std::string_view path);

// Every byte but ASCII letters, digits and "-._~" as "%XX" (upper-case hex), so the text can stand as
// one path segment; "." and ".." are encoded whole, since a dot segment would be dropped from the path.
std::string percent_encode_segment(std::string_view text);

}  // namespace tavlin::service
