#include "core/service/service_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "base/unique_fd.h"
#include "core/service/url.h"
#include "platform/system/bounded_json.h"

namespace tavlin::service {
namespace {

constexpr std::size_t kDownloadPiece = 8192;
constexpr std::string_view kFolderReportPath = "/api/orvik-files/phone/device/folders";
constexpr std::string_view kTreeReportPath = "/api/orvik-files/phone/device/tavlin-tree";

constexpr std::string_view kNotJson = "the reply could not be decoded: the body is not JSON";

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

std::string system_text(int error) { return std::strerror(error); }

// Builds the request of a call carrying the bearer credential, or refuses a credential that could
// break out of its header.
std::expected<HttpRequest, ServiceError> bearer_request(std::string method, std::string url,
                                                        std::optional<std::string_view> credential) {
  HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  if (credential) {
    if (!is_sendable_header_value(*credential))
      return std::unexpected(
          ServiceError::transport("the credential holds a control character; the request was not sent"));
    request.headers.push_back({"Authorization", "Bearer " + std::string(*credential)});
  }
  return request;
}

std::expected<HttpReply, ServiceError> send_generic(const ServiceClient& client, HttpRequest request) {
  HttpReply reply = client.http->send(request);
  if (reply.failure) return std::unexpected(ServiceError::transport(*reply.failure));
  reply.body = utf8_lossy(reply.body);
  return reply;
}

std::expected<Json, ServiceError> parse_reply(const HttpReply& reply, bool empty_is_null) {
  if (!is_success(reply.status)) return std::unexpected(service_error_message(reply.status, reply.body));
  if (empty_is_null && trim_unicode(reply.body).empty()) return Json(nullptr);
  Json parsed = platform::parse_json_bounded(reply.body);
  // The parser's own words mean nothing to the person who would read them.
  if (parsed.is_discarded()) return std::unexpected(ServiceError::refused(reply.status, std::string(kNotJson)));
  return parsed;
}

std::expected<Json, ServiceError> json_call(const ServiceClient& client, std::string_view credential,
                                            std::string method, std::string_view path,
                                            std::optional<std::string_view> body, std::vector<Header> headers,
                                            std::optional<Timeout> timeout, bool empty_is_null) {
  auto request = bearer_request(std::move(method), join_generic(client.base_url, path), credential);
  if (!request) return std::unexpected(request.error());
  request->headers.insert(request->headers.end(), headers.begin(), headers.end());
  request->body = body;
  request->timeout = timeout;
  auto reply = send_generic(client, std::move(*request));
  if (!reply) return std::unexpected(reply.error());
  return parse_reply(*reply, empty_is_null);
}

const Header kJsonContent{"Content-Type", "application/json"};

// Writes one piece, calling the hook before every write, again for the rest of a partial write.
std::optional<ServiceError> write_piece(int fd, std::string_view piece, const DownloadHook& hook) {
  while (!piece.empty()) {
    if (hook) hook(piece.size());
    ssize_t wrote;
    do {
      wrote = ::write(fd, piece.data(), piece.size());
    } while (wrote < 0 && errno == EINTR);
    if (wrote < 0) return ServiceError::transport("could not write the downloaded file: " + system_text(errno));
    piece.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return std::nullopt;
}

}  // namespace

ClientBuilder default_headers() {
  return ClientBuilder{kDefaultTimeout, {{std::string(kClientHeaderName), std::string(kClientHeaderValue)}}};
}

ServiceClient build_http_client(std::string base_url, std::optional<Timeout> timeout,
                                const HttpClientFactory& factory) {
  ClientBuilder builder = default_headers();
  if (timeout) builder.timeout = *timeout;
  auto built = factory(builder);
  if (!built) built = factory(ClientBuilder{kDefaultTimeout, {}});
  if (!built || !*built) {
    std::fprintf(stderr, "fatal: the HTTP client could not be built: %s\n",
                 built ? "no client" : built.error().c_str());
    std::abort();
  }
  return ServiceClient{std::move(base_url), std::move(*built)};
}

std::expected<Json, ServiceError> post_json(const ServiceClient& client, std::string_view credential,
                                            std::string_view path, const Json& body) {
  const std::string text = compact_json(body);
  return json_call(client, credential, "POST", path, text, {kJsonContent}, kLongCallTimeout, true);
}

std::expected<StatusReply, ServiceError> post_json_status(const ServiceClient& client, std::string_view credential,
                                                          std::string_view path, const Json& body) {
  auto request = bearer_request("POST", join_generic(client.base_url, path), credential);
  if (!request) return std::unexpected(request.error());
  const std::string text = compact_json(body);
  request->headers.push_back(kJsonContent);
  request->body = text;
  auto reply = send_generic(client, std::move(*request));
  if (!reply) return std::unexpected(reply.error());
  Json value = platform::parse_json_bounded(reply->body);
  if (value.is_discarded()) value = nullptr;
  return StatusReply{reply->status, std::move(value)};
}

std::expected<Json, ServiceError> get_json(const ServiceClient& client, std::string_view credential,
                                           std::string_view path) {
  return json_call(client, credential, "GET", path, std::nullopt, {{"Accept", "application/json"}}, std::nullopt,
                   false);
}

std::expected<Json, ServiceError> put_bytes(const ServiceClient& client, std::string_view credential,
                                            std::string_view path, std::string_view bytes) {
  return json_call(client, credential, "PUT", path, bytes, {{"Content-Type", "application/octet-stream"}},
                   kLongCallTimeout, true);
}

std::expected<std::uint64_t, ServiceError> download_to_file(const ServiceClient& client, std::string_view credential,
                                                            std::string_view path,
                                                            const std::filesystem::path& target,
                                                            const DownloadHook& hook) {
  auto request = bearer_request("GET", join_generic(client.base_url, path), credential);
  if (!request) return std::unexpected(request.error());

  UniqueFd file;
  std::string refused_body;
  std::optional<ServiceError> local_failure;
  std::uint64_t written = 0;
  auto open_target = [&]() {
    auto opened = UniqueFd::open(target, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!opened) {
      local_failure = ServiceError::refused(0, system_text(opened.error().value()));
      return false;
    }
    file = std::move(*opened);
    return true;
  };
  const BodySink sink = [&](std::uint16_t status, std::string_view data) {
    if (!is_success(status)) {
      refused_body.append(data.substr(0, kMaxReplyBody - std::min(kMaxReplyBody, refused_body.size())));
      return true;
    }
    if (!file.valid() && !open_target()) return false;
    while (!data.empty()) {
      const std::string_view piece = data.substr(0, kDownloadPiece);
      if (auto failure = write_piece(file.get(), piece, hook)) {
        local_failure = std::move(failure);
        return false;
      }
      written += piece.size();
      data.remove_prefix(piece.size());
    }
    return true;
  };

  const HttpReply reply = client.http->send_streaming(*request, sink);
  if (reply.status == 0) return std::unexpected(ServiceError::transport(reply.failure.value_or("no reply")));
  if (!is_success(reply.status)) {
    const std::string text = reply.failure ? std::string() : utf8_lossy(refused_body);
    return std::unexpected(service_error_message(reply.status, text));
  }
  if (local_failure) return std::unexpected(std::move(*local_failure));
  if (reply.failure) return std::unexpected(ServiceError::transport(*reply.failure));
  if (!file.valid() && !open_target()) return std::unexpected(std::move(*local_failure));
  return written;
}

std::expected<StatusReply, ServiceError> post_folder_report(const ServiceClient& client, std::string_view credential,
                                                            const Json& report) {
  return post_json_status(client, credential, kFolderReportPath, report);
}

std::expected<StatusReply, ServiceError> post_tree_report(const ServiceClient& client, std::string_view credential,
                                                          const Json& report) {
  return post_json_status(client, credential, kTreeReportPath, report);
}

std::expected<std::string, ServiceError> fixed_call(const ServiceClient& client, const FixedCall& call) {
  auto request = bearer_request(call.method, join_fixed(client.base_url, call.path), call.credential);
  if (!request) return std::unexpected(request.error());
  if (call.json_body) {
    request->headers.push_back(kJsonContent);
    request->body = *call.json_body;
  }
  const HttpReply reply = client.http->send(*request);
  if (reply.status == 0) return std::unexpected(ServiceError::transport(reply.failure.value_or("no reply")));
  if (!is_success(reply.status))
    return std::unexpected(
        ServiceError::refused(reply.status, reply.failure ? std::string() : shown_message(utf8_lossy(reply.body))));
  if (!call.read_success_body) return std::string();
  if (reply.failure) return std::unexpected(ServiceError::transport(*reply.failure));
  return utf8_lossy(reply.body);
}

ServiceError undecodable_reply(std::string_view why) {
  return ServiceError::transport("the reply could not be decoded: " + std::string(why));
}

std::string compact_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string compact_json(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tavlin::service
