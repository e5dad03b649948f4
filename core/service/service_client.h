// The client every service call goes through: building it with the client header and a time-out,
// the generic JSON, byte and file calls (trailing "/" of the base removed before the path), the fixed
// calls (base as stored, then the path), and the two report posts. No call retries; a failed call
// is reported once as a ServiceError and the caller decides what to do. Nothing here logs.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/service/http_client.h"
#include "core/service/service_error.h"

namespace tavlin::service {

using Json = nlohmann::json;

inline constexpr std::string_view kClientHeaderName = "x-orvik-files-client";
inline constexpr std::string_view kClientHeaderValue = "desktop";

struct ServiceClient {
  std::string base_url;
  std::shared_ptr<const HttpClient> http;
};

// The 30-second time-out and the single default header x-orvik-files-client: desktop.
ClientBuilder default_headers();

// Never fails: when the configured client cannot be built, a plain one (30 s, no client header) is
// used; when even that fails the program stops. The factory is the transport's seam.
ServiceClient build_http_client(std::string base_url, std::optional<Timeout> timeout = std::nullopt,
                                const HttpClientFactory& factory = build_curl_client);

struct StatusReply {
  std::uint16_t status = 0;
  Json value;
};

// Called with the size of each piece just before it is written.
using DownloadHook = std::function<void(std::size_t bytes)>;

// POST with a 600-second time-out; an empty success body is JSON null.
std::expected<Json, ServiceError> post_json(const ServiceClient& client, std::string_view credential,
                                            std::string_view path, const Json& body);
// POST with the client's time-out; every status comes back, a body that is not JSON as null.
std::expected<StatusReply, ServiceError> post_json_status(const ServiceClient& client, std::string_view credential,
                                                          std::string_view path, const Json& body);
// GET accepting application/json; an empty success body is a parse failure.
std::expected<Json, ServiceError> get_json(const ServiceClient& client, std::string_view credential,
                                           std::string_view path);
// PUT of raw bytes with a 600-second time-out.
std::expected<Json, ServiceError> put_bytes(const ServiceClient& client, std::string_view credential,
                                            std::string_view path, std::string_view bytes);
// GET streamed into the file in pieces of at most 8,192 bytes; a refused reply leaves the file
// untouched. Returns the bytes written.
std::expected<std::uint64_t, ServiceError> download_to_file(const ServiceClient& client, std::string_view credential,
                                                            std::string_view path,
                                                            const std::filesystem::path& target,
                                                            const DownloadHook& hook);

std::expected<StatusReply, ServiceError> post_folder_report(const ServiceClient& client, std::string_view credential,
                                                            const Json& report);
std::expected<StatusReply, ServiceError> post_tree_report(const ServiceClient& client, std::string_view credential,
                                                          const Json& report);

// One call of the fixed kind. A refusal carries the body exactly as received (empty when it could
// not be read); a success gives the body text for the caller to decode.
struct FixedCall {
  std::string method = "POST";
  std::string path;
  // None sends no Authorization header at all.
  std::optional<std::string_view> credential;
  // Compact JSON text sent as application/json.
  std::optional<std::string> json_body;
  // When false, a success is not read further (its body may even fail to arrive).
  bool read_success_body = true;
};
std::expected<std::string, ServiceError> fixed_call(const ServiceClient& client, const FixedCall& call);

// The Transport error of a success reply that is not the expected record.
ServiceError undecodable_reply(std::string_view why);

// Compact JSON text; invalid UTF-8 in texts is replaced rather than failing the call.
std::string compact_json(const nlohmann::json& value);
std::string compact_json(const nlohmann::ordered_json& value);

}  // namespace tavlin::service
