#include "app/requests/request_calls.h"

namespace tavlin::app {

ServiceOutcome outcome_of_status(int status) {
  if ((status >= 200 && status <= 299) || status == 400 || status == 402 || (status >= 405 && status <= 499)) {
    return {ServiceOutcome::Done{}};
  }
  if (status == 404) return {ServiceOutcome::NotOffered{}};
  if (status == 401 || status == 403) return {ServiceOutcome::SignedOut{}};
  return ServiceOutcome::failed("status " + std::to_string(status));
}

ServiceOutcome outcome_of_error(const service::ServiceError& error) {
  const auto* refused = error.status();
  // Status 0 is a local failure after a good reply, not a word from the service.
  if (refused == nullptr || refused->status == 0) return ServiceOutcome::failed(error.text());
  if (refused->status == 404) return {ServiceOutcome::NotOffered{}};
  if (refused->status == 401 || refused->status == 403) return {ServiceOutcome::SignedOut{}};
  return ServiceOutcome::failed("status " + std::to_string(refused->status));
}

bool is_request_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string json_text_or_empty(const nlohmann::json& item, std::string_view key) {
  if (!item.is_object()) return {};
  auto found = item.find(key);
  if (found == item.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

const nlohmann::json& listed_requests(const nlohmann::json& reply) {
  static const nlohmann::json kNone = nlohmann::json::array();
  if (!reply.is_object()) return kNone;
  auto found = reply.find("requests");
  if (found == reply.end() || !found->is_array()) return kNone;
  return *found;
}

std::expected<nlohmann::json, ServiceOutcome> RequestRoute::get(std::string_view path) const {
  const auto key = credential ? credential() : std::nullopt;
  if (!key) return std::unexpected(ServiceOutcome{ServiceOutcome::SignedOut{}});
  auto reply = service::get_json(client, *key, path);
  if (!reply) return std::unexpected(outcome_of_error(reply.error()));
  return std::move(*reply);
}

ServiceOutcome RequestRoute::post(std::string_view path, const nlohmann::json& body) const {
  const auto key = credential ? credential() : std::nullopt;
  if (!key) return {ServiceOutcome::SignedOut{}};
  auto reply = service::post_json_status(client, *key, path, body);
  if (!reply) return outcome_of_error(reply.error());
  return outcome_of_status(reply->status);
}

}  // namespace tavlin::app
