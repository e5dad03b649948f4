/*
 * Joins paths to a base URL and encodes single path segments, working on bytes and never failing.
 */
#include "core/service/url.h"

namespace tavlin::service {

// No slash is added, so the path must bring its own; a base made only of slashes leaves just the
// path.
std::string join_generic(std::string_view base_url, std::string_view path) {
  while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
  std::string url(base_url);
  url += path;
  return url;
}

std::string join_fixed(std::string_view base_url, std::string_view path) {
  std::string url(base_url);
  url += path;
  return url;
}

std::string percent_encode_segment(std::string_view text) {
  // The URL layer removes a dot segment from a path, so "." and ".." would send the call elsewhere.
  if (text == ".") return "%2E";
  if (text == "..") return "%2E%2E";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Unsigned, because `byte >> 4` indexes kHex: a negative char would give a negative index. The
    // byte 0xC3 yields 'C' and '3'.
    const auto byte = static_cast<unsigned char>(ch);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                       byte == '~';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace tavlin::service
