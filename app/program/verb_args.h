// The verb switches that File Explorer and the shell extensions start the program with: requests for a
// file's web address, and items to add to the Tavlin folder. Matching is exact and case-sensitive on
// whole arguments; a switch's value is never consumed, so it is examined as a switch in its own right.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin::app {

enum class Verb { Open, Share, Send, Details, Copy };

struct VerbRequest {
  Verb verb;
  // Exactly as it stood on the command line.
  std::string path;

  bool operator==(const VerbRequest&) const = default;
};

// Not empty and, from two characters on, not beginning with "--" (a lone "-" is usable).
bool is_usable_value(std::string_view value);
// The pair switches first, then the "--web <verb> <path>" triples, each group in argument order.
std::vector<VerbRequest> verb_requests(std::span<const std::string> args);
// The paths after "--add-to-tavlin" and "--copy-to-tavlin", leading and trailing double quotes removed.
std::vector<std::string> collect_verb_paths(std::span<const std::string> args);

// The places after "--view", unchanged, with the same value rule.
std::vector<std::string> view_places(std::span<const std::string> args);
// The files page of the web base, with the file's entity id when it has one: "&act=readonly" for share,
// "&act=share" for send.
std::string verb_address(std::string_view web_base_url, Verb verb, const std::optional<std::string>& entity_id);

}  // namespace tavlin::app
