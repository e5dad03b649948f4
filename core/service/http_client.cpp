#include "core/service/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>

#include "base/guarded.h"
#include "base/text.h"

namespace tavlin::service {
namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

// Idle handles kept beyond this are dropped; a handful covers the threads that share a client.
constexpr std::size_t kMaxIdleHandles = 4;

bool is_token(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

std::optional<std::string> unsendable_header(const std::vector<Header>& headers) {
  for (const auto& header : headers) {
    if (!is_token(header.name)) return "a request header has an invalid name; nothing was sent";
    if (!is_sendable_header_value(header.value))
      return "the " + header.name + " header holds a control character; nothing was sent";
  }
  return std::nullopt;
}

bool has_header(const std::vector<Header>& headers, std::string_view name) {
  const auto wanted = lower_ascii(name);
  return std::any_of(headers.begin(), headers.end(),
                     [&](const Header& h) { return lower_ascii(h.name) == wanted; });
}

std::once_flag global_once;
CURLcode global_result = CURLE_OK;

bool start_curl() {
  std::call_once(global_once, [] { global_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return global_result == CURLE_OK;
}

struct Transfer {
  const BodySink* sink = nullptr;
  CURL* handle = nullptr;
};

std::uint16_t response_code(CURL* handle) {
  long code = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
  if (code < 0 || code > std::numeric_limits<std::uint16_t>::max()) return 0;
  return static_cast<std::uint16_t>(code);
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (!(*transfer->sink)(response_code(transfer->handle), std::string_view(data, length))) return 0;
  return length;
}

}  // namespace

struct HttpClient::Pool {
  Guarded<std::vector<Easy>> idle{"http client handles"};

  Easy take() {
    {
      auto held = idle.lock();
      if (!held->empty()) {
        Easy handle = std::move(held->back());
        held->pop_back();
        return handle;
      }
    }
    return Easy(curl_easy_init());
  }

  void give_back(Easy handle) {
    auto held = idle.lock();
    if (held->size() < kMaxIdleHandles) held->push_back(std::move(handle));
  }
};

bool is_sendable_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; });
}

std::optional<std::string> refused_url(std::string_view url) {
  if (!start_curl()) return std::string("the HTTP library could not start");
  UrlHandle parsed(curl_url());
  if (!parsed) return std::string("the service address could not be read");
  const std::string text(url);
  if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
    return std::string("the service address is not a valid URL");
  CurlText scheme;
  CurlText host;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK)
    return std::string("the service address has no scheme or host");
  const std::string scheme_text = lower_ascii(scheme.text);
  if (scheme_text == "https") return std::nullopt;
  const std::string host_text = lower_ascii(host.text);
  if (scheme_text == "http" &&
      (host_text == "127.0.0.1" || host_text == "[::1]" || host_text == "::1" || host_text == "localhost"))
    return std::nullopt;
  return "the service address must use https (plain http only to 127.0.0.1, ::1 or localhost); "
         "nothing was sent to " +
         host_text;
}

HttpClient::HttpClient(ClientBuilder settings, std::unique_ptr<Pool> pool)
    : settings_(std::move(settings)), pool_(std::move(pool)) {}

HttpClient::~HttpClient() = default;

HttpReply HttpClient::send(const HttpRequest& request) const {
  std::string body;
  bool too_long = false;
  const BodySink collect = [&body, &too_long](std::uint16_t, std::string_view piece) {
    too_long = piece.size() > kMaxReplyBody - body.size();
    if (too_long) return false;
    body.append(piece);
    return true;
  };
  HttpReply reply = send_streaming(request, collect);
  if (too_long) {
    reply.failure = "the reply is larger than " + std::to_string(kMaxReplyBody >> 20) + " MiB";
    body.clear();
  }
  reply.body = std::move(body);
  return reply;
}

HttpReply HttpClient::send_streaming(const HttpRequest& request, const BodySink& sink) const {
  HttpReply reply;
  if (auto refusal = refused_url(request.url)) {
    reply.failure = std::move(*refusal);
    return reply;
  }
  std::vector<Header> headers = settings_.default_headers;
  headers.insert(headers.end(), request.headers.begin(), request.headers.end());
  if (auto refusal = unsendable_header(headers)) {
    reply.failure = std::move(*refusal);
    return reply;
  }

  Easy handle = pool_->take();
  if (!handle) {
    reply.failure = "the HTTP library could not make a request";
    return reply;
  }
  CURL* easy = handle.get();
  curl_easy_reset(easy);

  HeaderList list;
  auto add_header = [&list](const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return false;
    (void)list.release();
    list.reset(grown);
    return true;
  };
  bool headers_ok = true;
  for (const auto& header : headers) headers_ok = headers_ok && add_header(header.name + ": " + header.value);
  // Without these, libcurl would add a form content type to bodies and a 100-continue round trip.
  const bool sends_body = request.body.has_value() || request.method == "POST";
  if (sends_body && !has_header(headers, "content-type")) headers_ok = headers_ok && add_header("Content-Type:");
  headers_ok = headers_ok && add_header("Expect:");
  if (!headers_ok) {
    reply.failure = "the HTTP library could not hold the request headers";
    return reply;
  }

  std::array<char, CURL_ERROR_SIZE> error_text{};
  Transfer transfer{&sink, easy};
  const Timeout timeout = request.timeout.value_or(settings_.timeout);

  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // A proxy from the environment must never see a plain-http loopback call and its credential.
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "127.0.0.1,::1,localhost");
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text.data());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);

  if (request.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (sends_body) {
      const std::string_view body = request.body.value_or(std::string_view());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data() != nullptr ? body.data() : "");
    }
  }

  const CURLcode result = curl_easy_perform(easy);
  reply.status = response_code(easy);
  if (result != CURLE_OK) {
    reply.failure = error_text[0] != '\0' ? std::string(error_text.data()) : std::string(curl_easy_strerror(result));
  }
  // The options point into this call's memory; nothing of them may outlive it.
  curl_easy_reset(easy);
  pool_->give_back(std::move(handle));
  return reply;
}

std::expected<std::shared_ptr<const HttpClient>, std::string> build_curl_client(const ClientBuilder& builder) {
  if (!start_curl()) return std::unexpected("the HTTP library could not start");
  if (auto refusal = unsendable_header(builder.default_headers)) return std::unexpected(*refusal);
  if (builder.timeout <= Timeout::zero()) return std::unexpected("the time-out must be positive");
  auto pool = std::make_unique<HttpClient::Pool>();
  Easy first(curl_easy_init());
  if (!first) return std::unexpected("the HTTP library could not make a request handle");
  pool->give_back(std::move(first));
  return std::make_shared<const HttpClient>(builder, std::move(pool));
}

}  // namespace tavlin::service
