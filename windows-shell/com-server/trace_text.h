// How trace lines write texts: in double quotes with backslash, quote and control characters escaped,
// and an optional text as None or Some("...").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavlin::shell {

std::string trace_quoted(std::string_view text);
std::string trace_optional(const std::optional<std::string>& text);

}  // namespace tavlin::shell
