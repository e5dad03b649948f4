// A loopback fake of the service for tests: a real HTTP server on 127.0.0.1 with a port the system
// picks, running on its own thread from construction to destruction.
//
//   FakeService fake;
//   fake.script("POST", "/api/orvik-files/proofs/batch", FakeReply::json(200, {{"total", 1}, {"queued", 1}}));
//   fake.script_sequence("GET", "/x", {FakeReply::text(503, "busy"), FakeReply::json(200, {})});
//   fake.script("GET", "/slow", FakeReply::json(200, {}).with_delay(std::chrono::seconds(2)));
//   fake.script("GET", "/cut", FakeReply::text(200, "0123456789").cut_after(4));
//   auto client = service::build_http_client(fake.base_url());
//   ... call ...
//   auto seen = fake.requests();             // every request, in arrival order
//   auto batch = fake.requests_to("POST", "/api/orvik-files/proofs/batch");
//
// Matching: a scripted route whose path holds no "?" matches that path with any query; one with a
// "?" matches that exact path and query. A sequence serves its replies in turn and repeats the
// last. Scripted routes win over handlers; among handlers (`on`) the latest registered wins. A
// handler's pattern is matched against the raw path segment by segment: "*" stands for one
// non-empty segment and a final "**" for the rest, as in "/files/*/parts/**". Anything else answers 404 with a body naming the route.
// Stateful route families (the sync routes, for one) live in their own files and install
// themselves with `on`, keeping their state in what their handlers capture.
// All of it is safe to use from the test thread while requests arrive on server threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavlin::testing {

struct FakeRequest {
  std::string method;
  // Raw, as sent (not percent-decoded), without the query.
  std::string path;
  // Raw text after "?", empty when none.
  std::string query;
  // Names in lower case.
  std::multimap<std::string, std::string> headers;
  // Query parameters, percent-decoded.
  std::multimap<std::string, std::string> params;
  // The handler sees the whole body. In the log an octet-stream body (file bytes) is kept only as
  // its size and SHA-256, so that a large upload is not held twice; other bodies are kept whole.
  std::string body;
  std::size_t body_size = 0;
  std::string body_sha256;

  bool has_header(std::string_view name) const;
  // The first value of the header, empty when absent.
  std::string header(std::string_view name) const;
  std::optional<std::string> param(std::string_view name) const;
  // The body parsed as JSON; discarded when it is not JSON.
  nlohmann::json json() const;
};

struct FakeReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string content_type = "application/json";
  std::string body;
  // Wait this long before answering (cut short when the fake stops).
  std::chrono::milliseconds delay{0};
  // Send the head with the full length, then only this many body bytes, then drop the connection.
  std::optional<std::size_t> cut_at;

  static FakeReply json(int status, const nlohmann::json& value);
  static FakeReply text(int status, std::string body, std::string content_type = "text/plain");
  static FakeReply empty(int status);
  // A body of `size` bytes repeating a short pattern, for bodies larger than a caller expects.
  static FakeReply sized(int status, std::size_t size, std::string content_type = "application/octet-stream");

  FakeReply& with_header(std::string name, std::string value);
  FakeReply& with_delay(std::chrono::milliseconds wait);
  FakeReply& cut_after(std::size_t bytes);
};

using FakeHandler = std::function<FakeReply(const FakeRequest&)>;

// The path split at every "/" (a leading "/" gives an empty first segment).
std::vector<std::string_view> path_segments(std::string_view path);
// "*" stands for one non-empty segment, a final "**" for whatever follows (possibly nothing).
bool path_pattern_matches(std::string_view pattern, std::string_view path);

class FakeService {
 public:
  // Port 0 lets the system pick one.
  explicit FakeService(int port = 0);
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>"
  std::string base_url() const;

  // Replaces what the route answers.
  void script(std::string method, std::string path, FakeReply reply);
  void script_sequence(std::string method, std::string path, std::vector<FakeReply> replies);
  // Takes the scripted replies of the route away, so its handler (or the 404) answers again.
  void unscript(std::string_view method, std::string_view path);
  // A handler for every path the pattern matches.
  void on(std::string method, std::string path_pattern, FakeHandler handler);

  std::vector<FakeRequest> requests() const;
  std::vector<FakeRequest> requests_to(std::string_view method, std::string_view path) const;
  void clear_requests();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tavlin::testing
