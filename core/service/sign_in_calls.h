// The calls that tie this computer to the user's account: the code exchange ending a browser
// sign-in (the one call without a credential), the signed-in user's display name, and sign-out.
// All join the base URL as stored; a refusal carries the whole reply body as received.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/service/service_client.h"

namespace tavlin::service {

struct CodeExchange {
  std::string code;
  std::string code_verifier;
  std::optional<std::string> device_id;
  std::optional<std::string> device_name;
};

struct ExchangeResponse {
  std::string credential;
  std::string install_actor_id;
};

// The exchange body in its wire order, absent members left out.
std::string code_exchange_body(const CodeExchange& exchange);

std::expected<ExchangeResponse, ServiceError> exchange_sign_in_code(const ServiceClient& client,
                                                                    const CodeExchange& exchange);
// The name exactly as sent, or none when it is absent, null or blank.
std::expected<std::optional<std::string>, ServiceError> fetch_display_name(const ServiceClient& client,
                                                                           std::string_view credential);
// The replies of the two, as the calls read a success's body.
std::expected<ExchangeResponse, ServiceError> decode_exchange_reply(const std::string& text);
std::expected<std::optional<std::string>, ServiceError> decode_display_name(const std::string& text);

// Asks the service to forget the credential.
std::expected<void, ServiceError> sign_out_remote(const ServiceClient& client, std::string_view credential);

}  // namespace tavlin::service
