#include "platform/system/bounded_json.h"

namespace tavlin::platform {

bool json_depth_within(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

nlohmann::json parse_json_bounded(std::string_view text, std::size_t max_depth) {
  return parse_json_bounded(text, nullptr, max_depth);
}

nlohmann::json parse_json_bounded(std::string_view text, const nlohmann::json::parser_callback_t& callback,
                                  std::size_t max_depth) {
  if (!json_depth_within(text, max_depth)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text, callback, /*allow_exceptions=*/false);
}

}  // namespace tavlin::platform
