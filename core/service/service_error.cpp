/*
 * Turns a service call's outcome into words in two steps. service_error_message builds the Status
 * error from a refused reply, choosing and cutting its message; remote_error_for then sorts a
 * ServiceError into the kinds the user sees, whose text() either gives a fixed sentence or passes
 * on the message carried along.
 */
#include "core/service/service_error.h"

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "platform/system/bounded_json.h"

namespace tavlin::service {
namespace {

// Merges several lambdas into one visitor, so std::visit picks by the alternative's type and a
// kind without a lambda does not compile.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

constexpr std::string_view kServiceTroubleFallback = "Tavlin had a problem. It will try again.";

// White space as the service's texts use it: Unicode white space, so a body of only non-breaking
// spaces counts as empty too.
bool is_blank(std::string_view text) { return trim_unicode(text).empty(); }

}  // namespace

std::string ServiceError::text() const {
  return std::visit(Overload{
                        [](const Transport& t) { return "network error: " + t.description; },
                        [](const Status& s) {
                          return "server refused: " + std::to_string(s.status) + " " + s.message;
                        },
                    },
                    kind);
}

ServiceError service_error_message(std::uint16_t status, std::string_view body) {
  const auto parsed = platform::parse_json_bounded(body);
  if (parsed.is_object()) {
    const auto found = parsed.find("message");
    if (found != parsed.end() && found->is_string()) {
      const auto& message = found->get_ref<const std::string&>();
      if (!is_blank(message)) return ServiceError::refused(status, shown_message(message));
    }
  }
  return ServiceError::refused(status, shown_message(trim_unicode(body)));
}

std::string shown_message(std::string_view text) {
  // size() counts bytes, and a text never has more code points than bytes, so this shortcut is
  // sound. 200 two-byte characters are 400 bytes and go on to the exact count, though they are
  // under the limit.
  if (text.size() <= kMaxShownMessage) return std::string(text);
  return cut_code_points(text, kMaxShownMessage);
}

std::string RemoteError::text() const {
  return std::visit(Overload{
                        [](const Unreachable&) { return std::string("The computer could not reach Tavlin."); },
                        [](const SignInEnded&) { return std::string("The sign-in ended."); },
                        [](const Declined& d) { return d.message; },
                        [](const TooDeep&) {
                          return std::string("Folders more than 20 levels deep aren't synced.");
                        },
                        [](const TooBig&) { return std::string("That file is too big for Tavlin."); },
                        [](const ServiceTrouble& t) { return t.message; },
                    },
                    kind);
}

RemoteError remote_error_for(const ServiceError& error) {
  const auto* refused = error.status();
  if (refused == nullptr) return {RemoteError::Unreachable{}};
  if (refused->status == 401) return {RemoteError::SignInEnded{}};
  if (refused->status == 413) return {RemoteError::TooBig{}};
  // Must follow the 401 and 413 checks, which it would otherwise swallow. Status 0 and success
  // codes with an undecodable body also land here, so their message is shown as it is.
  if (refused->status < 500) return {RemoteError::Declined{refused->message}};
  if (refused->message.empty()) return {RemoteError::ServiceTrouble{std::string(kServiceTroubleFallback)}};
  return {RemoteError::ServiceTrouble{refused->message}};
}

}  // namespace tavlin::service
