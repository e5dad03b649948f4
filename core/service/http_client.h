// The blocking HTTP transport of the service client, over libcurl: default headers and a time-out
// fixed when the client is built, one call at a time per easy handle, idle handles kept for
// connection reuse. It refuses to send anything to a non-loopback http:// address and any header
// holding a control character, so a credential travels only over TLS and never splits a header.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin::service {

using Timeout = std::chrono::milliseconds;
inline constexpr Timeout kDefaultTimeout = std::chrono::seconds(30);
inline constexpr Timeout kLongCallTimeout = std::chrono::seconds(600);
// Far above any real reply that is read whole; streamed bodies are not bounded.
inline constexpr std::size_t kMaxReplyBody = std::size_t{32} << 20;

struct Header {
  std::string name;
  std::string value;
};

// What a client is built from.
struct ClientBuilder {
  Timeout timeout = kDefaultTimeout;
  std::vector<Header> default_headers;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  // Sent as the body when present; must outlive the call.
  std::optional<std::string_view> body;
  // Replaces the client's time-out for this call.
  std::optional<Timeout> timeout;
};

struct HttpReply {
  // 0 when no reply head came.
  std::uint16_t status = 0;
  std::string body;
  // Set when the transfer failed, before or after the reply head.
  std::optional<std::string> failure;
};

// Receives the reply body piece by piece, with the reply's status; false stops the transfer.
using BodySink = std::function<bool(std::uint16_t status, std::string_view piece)>;

class HttpClient {
 public:
  struct Pool;
  HttpClient(ClientBuilder settings, std::unique_ptr<Pool> pool);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  Timeout timeout() const { return settings_.timeout; }
  const std::vector<Header>& default_headers() const { return settings_.default_headers; }

  // Sends the request and collects the whole body; a body over kMaxReplyBody is a failure.
  HttpReply send(const HttpRequest& request) const;
  // Sends the request and hands the body to the sink as it arrives; the reply's body stays empty.
  HttpReply send_streaming(const HttpRequest& request, const BodySink& sink) const;

 private:
  ClientBuilder settings_;
  std::unique_ptr<Pool> pool_;
};

using HttpClientFactory =
    std::function<std::expected<std::shared_ptr<const HttpClient>, std::string>(const ClientBuilder&)>;

// Builds a libcurl client; fails when libcurl cannot start or a default header is not sendable.
std::expected<std::shared_ptr<const HttpClient>, std::string> build_curl_client(const ClientBuilder& builder);

// Why a URL may not be called (https, or http to 127.0.0.1, ::1 or localhost only), or none.
std::optional<std::string> refused_url(std::string_view url);
// Whether a header value may be sent: no control character other than tab, and no DEL.
bool is_sendable_header_value(std::string_view value);

}  // namespace tavlin::service
