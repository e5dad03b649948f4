/*
 * Turns the command line into requests, add paths and view places, and a request with its entity
 * id into a web address. Each reader makes its own pass over all the arguments and keeps no state,
 * so one command line can feed all of them. What is not recognised or has no usable value is left
 * out without an error.
 */
#include "app/program/verb_args.h"

#include <optional>

#include "app/web/web_links.h"
#include "core/service/url.h"

namespace tavlin::app {
namespace {

std::optional<Verb> pair_switch_verb(std::string_view arg) {
  if (arg == "--open" || arg == "--double-click") return Verb::Open;
  if (arg == "--send") return Verb::Send;
  for (const std::string_view details :
       {"--keep", "--make", "--sell", "--story", "--place", "--take-back", "--give-to-ai"}) {
    if (arg == details) return Verb::Details;
  }
  return std::nullopt;
}

std::optional<Verb> verb_word(std::string_view word) {
  if (word == "open") return Verb::Open;
  if (word == "share") return Verb::Share;
  if (word == "send") return Verb::Send;
  if (word == "details") return Verb::Details;
  if (word == "copy") return Verb::Copy;
  return std::nullopt;
}

std::string_view without_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

}  // namespace

bool is_usable_value(std::string_view value) {
  return !value.empty() && (value.size() < 2 || !value.starts_with("--"));
}

std::vector<VerbRequest> verb_requests(std::span<const std::string> args) {
  std::vector<VerbRequest> requests;
  // Adding to the index, not subtracting from the size, keeps an empty list from wrapping round.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    const auto verb = pair_switch_verb(args[i]);
    if (verb && is_usable_value(args[i + 1])) requests.push_back({*verb, args[i + 1]});
  }
  // A second pass, so that triples follow the pairs even when they stand earlier on the command
  // line.
  for (std::size_t i = 0; i + 2 < args.size(); ++i) {
    if (args[i] != "--web") continue;
    const auto verb = verb_word(args[i + 1]);
    if (verb && is_usable_value(args[i + 2])) requests.push_back({*verb, args[i + 2]});
  }
  return requests;
}

std::vector<std::string> collect_verb_paths(std::span<const std::string> args) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if ((args[i] == "--add-to-tavlin" || args[i] == "--copy-to-tavlin") && is_usable_value(args[i + 1])) {
      // The value is checked before its quotes go, so a value of two quotes passes and yields an
      // empty path.
      paths.emplace_back(without_quotes(args[i + 1]));
    }
  }
  return paths;
}

std::vector<std::string> view_places(std::span<const std::string> args) {
  std::vector<std::string> places;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--view" && is_usable_value(args[i + 1])) places.push_back(args[i + 1]);
  }
  return places;
}

std::string verb_address(std::string_view web_base_url, Verb verb, const std::optional<std::string>& entity_id) {
  std::string address = files_page_link(web_base_url);
  if (!entity_id || entity_id->empty()) return address;
  address += "?doc=" + service::percent_encode_segment(*entity_id);
  // The words cross over: Share asks for "readonly", while Send asks for "share".
  if (verb == Verb::Share) address += "&act=readonly";
  if (verb == Verb::Send) address += "&act=share";
  return address;
}

}  // namespace tavlin::app
