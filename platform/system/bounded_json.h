// Parsing JSON that comes from outside the program. nlohmann parses any depth without trouble, but
// copying or walking the tree it built recurses once a level, so a deep enough value from a page, a
// peer or a file overflows a thread's stack. Every parser of outside input goes through here, which
// refuses deep values before any tree exists.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavlin::platform {

// Far deeper than anything the program writes or reads, far shallower than a stack can bear.
inline constexpr std::size_t kJsonDepthLimit = 128;

// Whether no array or object in the text opens more than max_depth levels deep. Brackets inside
// strings do not count; the text need not be valid JSON.
bool json_depth_within(std::string_view text, std::size_t max_depth = kJsonDepthLimit);

// The parsed value; a discarded one (is_discarded()) when the text is not JSON or nests too deep.
nlohmann::json parse_json_bounded(std::string_view text, std::size_t max_depth = kJsonDepthLimit);
// The same with nlohmann's parser callback, which sees every event of the parse.
nlohmann::json parse_json_bounded(std::string_view text, const nlohmann::json::parser_callback_t& callback,
                                  std::size_t max_depth = kJsonDepthLimit);

}  // namespace tavlin::platform
