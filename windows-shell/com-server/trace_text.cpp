#include "windows-shell/com-server/trace_text.h"

#include <cstdio>

namespace tavlin::shell {

std::string trace_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string trace_optional(const std::optional<std::string>& text) {
  return text ? "Some(" + trace_quoted(*text) + ")" : "None";
}

}  // namespace tavlin::shell
