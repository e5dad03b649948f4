/*
 * Builds the requests of an account sign-in and decodes their replies into values or a
 * ServiceError. Each call fills a FixedCall, sends it through fixed_call and passes a failure on
 * unchanged. The exchange and the name lookup then hand the body to a decoder of their own, which
 * needs no client. A body that cannot be decoded becomes a transport error, not a refusal,
 * although the service answered with success.
 */
#include "core/service/sign_in_calls.h"

#include "base/text.h"
#include "core/service/json_fields.h"
#include "platform/system/bounded_json.h"

namespace tavlin::service {
namespace {

constexpr std::string_view kExchangePath = "/api/orvik-files/garrowick/connect/exchange";
constexpr std::string_view kMePath = "/api/orvik-files/garrowick/me";
constexpr std::string_view kSignOutPath = "/api/orvik-files/garrowick/sign-out";

// Both decoders start here, so members are looked up only in a real object; a valid JSON array or
// number ends as an error too.
std::expected<nlohmann::json, ServiceError> parse_object(const std::string& text) {
  auto parsed = platform::parse_json_bounded(text);
  if (parsed.is_discarded()) return std::unexpected(undecodable_reply("the body is not JSON"));
  if (!parsed.is_object()) return std::unexpected(undecodable_reply("the reply is not an object"));
  return parsed;
}

// A key that would break the Authorization header it is sent in, or that is empty, cannot be used.
bool usable_credential(std::string_view credential) {
  if (credential.empty()) return false;
  for (const char c : credential) {
    // char may be signed: without the cast a UTF-8 byte such as 0xC3 would be negative, count as
    // below 0x20 and be refused.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace

std::string code_exchange_body(const CodeExchange& exchange) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  // ordered_json keeps insertion order, so the order of these statements is the order on the wire.
  body["code"] = exchange.code;
  body["codeVerifier"] = exchange.code_verifier;
  if (exchange.device_id) body["deviceId"] = *exchange.device_id;
  if (exchange.device_name) body["deviceName"] = *exchange.device_name;
  return compact_json(body);
}

std::expected<ExchangeResponse, ServiceError> exchange_sign_in_code(const ServiceClient& client,
                                                                    const CodeExchange& exchange) {
  FixedCall call;
  call.method = "POST";
  call.path = std::string(kExchangePath);
  // No credential is set on this call, since its reply is what brings one.
  call.json_body = code_exchange_body(exchange);
  auto text = fixed_call(client, call);
  if (!text) return std::unexpected(text.error());
  return decode_exchange_reply(*text);
}

std::expected<ExchangeResponse, ServiceError> decode_exchange_reply(const std::string& text) {
  auto reply = parse_object(text);
  if (!reply) return std::unexpected(reply.error());
  auto credential = required_text(*reply, "credential");
  if (!credential) return std::unexpected(undecodable_reply(credential.error()));
  // Tested before the actor is read, so a reply with both members wrong reports the credential.
  if (!usable_credential(*credential)) return std::unexpected(undecodable_reply("the credential is not usable"));
  auto actor = required_text(*reply, "installActorId");
  if (!actor) return std::unexpected(undecodable_reply(actor.error()));
  return ExchangeResponse{std::move(*credential), std::move(*actor)};
}

std::expected<std::optional<std::string>, ServiceError> fetch_display_name(const ServiceClient& client,
                                                                           std::string_view credential) {
  FixedCall call;
  call.method = "GET";
  call.path = std::string(kMePath);
  call.credential = credential;
  auto text = fixed_call(client, call);
  if (!text) return std::unexpected(text.error());
  return decode_display_name(*text);
}

std::expected<std::optional<std::string>, ServiceError> decode_display_name(const std::string& text) {
  auto reply = parse_object(text);
  if (!reply) return std::unexpected(reply.error());
  auto name = optional_text(*reply, "displayName");
  if (!name) return std::unexpected(undecodable_reply(name.error()));
  // name is an optional inside an expected: `!*name` tests the inner layer before `**name` reads
  // it. Trimming only decides blankness, so " Ann " is returned with its spaces.
  if (!*name || trim_unicode(**name).empty()) return std::optional<std::string>();
  return std::move(*name);
}

std::expected<void, ServiceError> sign_out_remote(const ServiceClient& client, std::string_view credential) {
  FixedCall call;
  call.method = "POST";
  call.path = std::string(kSignOutPath);
  call.credential = credential;
  // The status alone decides, so a success whose body breaks off still counts as signed out.
  call.read_success_body = false;
  auto result = fixed_call(client, call);
  if (!result) return std::unexpected(result.error());
  return {};
}

}  // namespace tavlin::service
