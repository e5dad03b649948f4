// The error of every service call, the message rule for refused replies, and the failure kinds of
// the sync web API with the texts the user sees.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tavlin::service {

struct ServiceError {
  // No usable reply: connection, TLS, time-out, an unreadable body, or an undecodable success body.
  struct Transport {
    std::string description;
  };
  // The service answered outside 200 to 299, or a success body could not be understood.
  // Status 0 marks a local failure after a good reply.
  struct Status {
    std::uint16_t status = 0;
    std::string message;
  };

  std::variant<Transport, Status> kind;

  static ServiceError transport(std::string description) { return {Transport{std::move(description)}}; }
  static ServiceError refused(std::uint16_t status, std::string message) {
    return {Status{status, std::move(message)}};
  }

  bool is_transport() const { return std::holds_alternative<Transport>(kind); }
  // The refusal, or null for a transport failure.
  const Status* status() const { return std::get_if<Status>(&kind); }
  // "network error: ..." or "server refused: <status> <message>".
  std::string text() const;
};

// The refusal of a generic call: the body's non-blank "message" text as received, else the body
// trimmed of white space; either cut to kMaxShownMessage code points.
ServiceError service_error_message(std::uint16_t status, std::string_view body);

// A service's words shown to the person are cut here, so an error page does not become the message.
inline constexpr std::size_t kMaxShownMessage = 300;
std::string shown_message(std::string_view text);

struct RemoteError {
  struct Unreachable {};
  struct SignInEnded {};
  struct Declined {
    std::string message;
  };
  struct TooDeep {};
  struct TooBig {};
  struct ServiceTrouble {
    std::string message;
  };

  std::variant<Unreachable, SignInEnded, Declined, TooDeep, TooBig, ServiceTrouble> kind;

  // The user-facing reason of a failed sync step.
  std::string text() const;
};

// How a failed sync web API call reads to the user. A call attempted without a stored credential is
// SignInEnded too; the caller knows that case, not the error.
RemoteError remote_error_for(const ServiceError& error);

}  // namespace tavlin::service
