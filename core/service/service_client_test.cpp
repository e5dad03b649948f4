/*
 * Runs the service client over HTTP against a fake service and checks both ends: what the call
 * returns and what the service received. A fixture test usually scripts a reply for a method and
 * path, calls through a client pointed at the fake, then reads the result and the recorded
 * requests. For failures the point is the kind: Transport when no usable reply came, Status when
 * the service refused, a body could not be understood or the target file could not be opened. The
 * last two tests do without the fixture and check how the client is built, including the fallback
 * after a failed build.
 */
#include "core/service/service_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/sha256.h"
#include "testing/fake_service/fake_service.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "testing/unserved_port.h"

namespace tavlin::service {
namespace {

using testing::FakeReply;
using testing::FakeService;
using namespace std::chrono_literals;

constexpr std::string_view kCredential = "cred-123";

// The credential is stored as a view, so its text must outlive the call; the tests pass constants
// and literals. Without a body, json_body stays unset, and read_success_body keeps its default of
// true.
FixedCall fixed_request(std::string method, std::string path, std::optional<std::string_view> credential,
                std::optional<std::string> body = std::nullopt) {
  FixedCall call;
  call.method = std::move(method);
  call.path = std::move(path);
  call.credential = credential;
  call.json_body = std::move(body);
  return call;
}

class ServiceClientTest : public ::testing::Test {
 protected:
  FakeService fake;
  // Must stay declared after fake, because members are initialised in order and this one asks fake
  // for its address. GoogleTest builds a new fixture for each test, so neither scripts nor
  // recorded requests carry over.
  ServiceClient client = build_http_client(fake.base_url());
};

TEST_F(ServiceClientTest, SendsTheClientHeaderBearerAndCompactSortedJson) {
  fake.script("POST", "/api/x", FakeReply::json(200, {{"ok", true}}));
  // The keys are given out of order at both levels on purpose: nlohmann::json keeps object keys
  // sorted, so the exact text compared below starts with alpha and has a before b inside it.
  const auto result = post_json(client, kCredential, "/api/x", Json{{"zeta", 1}, {"alpha", {{"b", 2}, {"a", 1}}}});
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(*result, Json({{"ok", true}}));

  const auto seen = fake.requests_to("POST", "/api/x");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("x-orvik-files-client"), "desktop");
  EXPECT_EQ(seen[0].header("authorization"), "Bearer cred-123");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[0].body, R"({"alpha":{"a":1,"b":2},"zeta":1})");
}

TEST_F(ServiceClientTest, GenericCallsDropTrailingSlashesFixedCallsKeepThem) {
  client.base_url = fake.base_url() + "///";
  fake.script("GET", "/api/x", FakeReply::json(200, Json::object()));
  // The fixed call joins the base as stored to the path, so the three added slashes and the path's
  // own one make four. The generic call strips all three and asks for plain /api/x.
  fake.script("POST", "////api/orvik-files/proofs/status", FakeReply::json(200, Json::object()));
  ASSERT_TRUE(get_json(client, kCredential, "/api/x"));
  ASSERT_TRUE(fixed_call(client, fixed_request("POST", "/api/orvik-files/proofs/status", kCredential, "{}")));
  const auto seen = fake.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/api/x");
  EXPECT_EQ(seen[1].path, "////api/orvik-files/proofs/status");
}

TEST_F(ServiceClientTest, EmptySuccessIsNullForPostButAParseFailureForGet) {
  fake.script("POST", "/api/x", FakeReply::empty(204));
  fake.script("GET", "/api/x", FakeReply::empty(204));
  const auto posted = post_json(client, kCredential, "/api/x", Json::object());
  ASSERT_TRUE(posted) << posted.error().text();
  EXPECT_TRUE(posted->is_null());

  const auto got = get_json(client, kCredential, "/api/x");
  ASSERT_FALSE(got);
  ASSERT_NE(got.error().status(), nullptr);
  // The real status is kept although it is a success code, so the caller can tell an undecodable
  // reply from a lost connection, which has no status at all.
  EXPECT_EQ(got.error().status()->status, 204);
  EXPECT_FALSE(got.error().status()->message.empty());
  EXPECT_EQ(fake.requests_to("GET", "/api/x")[0].header("accept"), "application/json");
}

TEST_F(ServiceClientTest, SuccessBodyThatIsNotJsonIsAStatusError) {
  // 100,000 nested arrays are well-formed JSON, yet far too deep to accept. They must end in the
  // same ordinary error as the HTML page instead of exhausting the stack.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  for (const std::string& body : {std::string("<html>hello</html>"), deep}) {
    fake.script("GET", "/api/x", FakeReply::text(200, body, "text/html"));
    const auto got = get_json(client, kCredential, "/api/x");
    ASSERT_FALSE(got);
    ASSERT_NE(got.error().status(), nullptr);
    EXPECT_EQ(got.error().status()->status, 200);
    EXPECT_EQ(got.error().status()->message, "the reply could not be decoded: the body is not JSON");
  }
}

TEST_F(ServiceClientTest, RepliesAreBoundedAndServiceMessagesCut) {
  constexpr std::size_t kPage = 8u << 20;
  // Two-byte characters, so that a cut on a byte count would split one.
  std::string page;
  page.reserve(kPage);
  while (page.size() < kPage) page += "\xc3\xa9";
  fake.script("POST", "/api/page", FakeReply::text(502, page, "text/html"));
  fake.script("GET", "/files/page", FakeReply::text(502, page, "text/html"));
  // One byte over 32 MiB, 33,554,433 in all. get_json has to give up on a body of this size with a
  // transport error, while the download below takes the same size whole.
  fake.script("GET", "/api/huge", FakeReply::sized(200, (32u << 20) + 1));
  fake.script("GET", "/files/huge", FakeReply::sized(200, (32u << 20) + 1));

  testing::TempDir dir;
  const auto posted = post_json(client, kCredential, "/api/page", Json::object());
  // The empty braces give an empty std::function, which throws when called, so the download has to
  // check for a hook before using it.
  const auto downloaded = download_to_file(client, kCredential, "/files/page", dir / "page", {});
  for (const auto* error : {&posted.error(), &downloaded.error()}) {
    ASSERT_NE(error->status(), nullptr);
    EXPECT_EQ(error->status()->status, 502);
    // 600 bytes are 300 characters of two bytes each, which is kMaxShownMessage. The comparison
    // sits inside EXPECT_TRUE so that a failure prints the size and not megabytes of text.
    EXPECT_TRUE(error->status()->message == page.substr(0, 600)) << error->status()->message.size();
  }
  const auto huge = get_json(client, kCredential, "/api/huge");
  ASSERT_FALSE(huge);
  EXPECT_TRUE(huge.error().is_transport());
  // A download into a file is not bounded.
  const auto written = download_to_file(client, kCredential, "/files/huge", dir / "huge", {});
  ASSERT_TRUE(written) << written.error().text();
  EXPECT_EQ(*written, (32u << 20) + 1);
}

TEST_F(ServiceClientTest, PostJsonStatusReturnsEveryStatusAndNullForNonJson) {
  fake.script("POST", "/api/html", FakeReply::text(500, "<html><body>Oops</body></html>", "text/html"));
  fake.script("POST", "/api/json", FakeReply::json(409, {{"error", "taken"}}));
  // Unlike post_json, a 500 is a value here and not an error; only a failure to get a reply would
  // leave the result without one.
  const auto html = post_json_status(client, kCredential, "/api/html", Json::object());
  ASSERT_TRUE(html) << html.error().text();
  EXPECT_EQ(html->status, 500);
  EXPECT_TRUE(html->value.is_null());
  const auto json = post_json_status(client, kCredential, "/api/json", Json::object());
  ASSERT_TRUE(json);
  EXPECT_EQ(json->status, 409);
  EXPECT_EQ(json->value, Json({{"error", "taken"}}));
}

TEST_F(ServiceClientTest, RefusedRepliesCarryTheServiceMessage) {
  // The three ways a message is chosen: a message with visible text is kept with its outer spaces,
  // a blank one gives way to the whole JSON body, and a body that is not JSON is trimmed, so "
  // busy\n" becomes "busy".
  const struct {
    FakeReply reply;
    std::string_view message;
  } cases[] = {
      {FakeReply::json(403, {{"message", " Not yours "}}), " Not yours "},
      {FakeReply::json(400, {{"message", "   "}}), R"({"message":"   "})"},
      {FakeReply::text(503, "  busy\n"), "busy"},
  };
  for (const auto& c : cases) {
    fake.script("POST", "/api/x", c.reply);
    const auto result = post_json(client, kCredential, "/api/x", Json::object());
    ASSERT_FALSE(result);
    ASSERT_NE(result.error().status(), nullptr);
    EXPECT_EQ(result.error().status()->status, c.reply.status);
    EXPECT_EQ(result.error().status()->message, c.message);
  }
}

TEST_F(ServiceClientTest, PutBytesSendsOctetStream) {
  fake.script("PUT", "/parts/1", FakeReply::json(200, {{"stored", 3}}));
  // The length is given because the bytes include a NUL; built from the bare literal, the view
  // would stop after "a". The size and hash below show that all 3 bytes arrived.
  const auto result = put_bytes(client, kCredential, "/parts/1", std::string_view("a\0b", 3));
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ((*result)["stored"], 3);
  const auto seen = fake.requests_to("PUT", "/parts/1");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("content-type"), "application/octet-stream");
  EXPECT_EQ(seen[0].body_size, 3u);
  EXPECT_EQ(seen[0].body_sha256, sha256_hex(std::string_view("a\0b", 3)));
}

TEST_F(ServiceClientTest, DownloadStreamsInPiecesOfAtMost8192Bytes) {
  testing::TempDir dir;
  const auto target = dir / "file.bin";
  // The old file is longer than the 20,000-byte reply, so without truncation 30,000 old bytes
  // would remain at the end and the content comparison would fail.
  testing::write_file(target, std::string(50000, 'x'));  // replaced, not appended to
  const FakeReply reply = FakeReply::sized(200, 20000);
  fake.script("GET", "/files/1", reply);

  // Collects the size of each piece the hook reports. With at most 8,192 bytes a piece, 20,000
  // bytes need at least three, since two carry only 16,384.
  std::vector<std::size_t> pieces;
  const auto written = download_to_file(client, kCredential, "/files/1", target,
                                        [&pieces](std::size_t bytes) { pieces.push_back(bytes); });
  ASSERT_TRUE(written) << written.error().text();
  EXPECT_EQ(*written, 20000u);
  EXPECT_EQ(testing::read_file(target), reply.body);
  std::size_t total = 0;
  for (const auto piece : pieces) {
    EXPECT_LE(piece, 8192u);
    total += piece;
  }
  EXPECT_EQ(total, 20000u);
  EXPECT_EQ(fake.requests_to("GET", "/files/1")[0].header("authorization"), "Bearer cred-123");
}

TEST_F(ServiceClientTest, DownloadOfAnEmptyBodyCreatesAnEmptyFile) {
  testing::TempDir dir;
  fake.script("GET", "/files/empty", FakeReply::empty(200));
  const auto written = download_to_file(client, kCredential, "/files/empty", dir / "e", {});
  ASSERT_TRUE(written) << written.error().text();
  EXPECT_EQ(*written, 0u);
  // No piece arrives for an empty body, so the file has to be created on the good status and not
  // on the first write.
  EXPECT_TRUE(std::filesystem::exists(dir / "e"));
}

TEST_F(ServiceClientTest, RefusedDownloadLeavesNoFile) {
  testing::TempDir dir;
  fake.script("GET", "/files/1", FakeReply::json(404, {{"message", "no such file"}}));
  const auto written = download_to_file(client, kCredential, "/files/1", dir / "file.bin", {});
  ASSERT_FALSE(written);
  ASSERT_NE(written.error().status(), nullptr);
  EXPECT_EQ(written.error().status()->status, 404);
  EXPECT_EQ(written.error().status()->message, "no such file");
  // The status has to be checked before the target is opened, otherwise the 404 would leave an
  // empty file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "file.bin"));
}

TEST_F(ServiceClientTest, DownloadIntoAMissingFolderIsStatusZero) {
  testing::TempDir dir;
  fake.script("GET", "/files/1", FakeReply::text(200, "content"));
  const auto written = download_to_file(client, kCredential, "/files/1", dir / "missing" / "file.bin", {});
  ASSERT_FALSE(written);
  ASSERT_NE(written.error().status(), nullptr);
  // The service answered well and the local open failed, because the download does not create the
  // missing folder. Status 0 keeps this apart from both a refusal and a network failure.
  EXPECT_EQ(written.error().status()->status, 0);
  EXPECT_FALSE(written.error().status()->message.empty());
}

TEST_F(ServiceClientTest, CutConnectionsAreTransportFailures) {
  testing::TempDir dir;
  // The good status line has already arrived when the connection breaks, but an incomplete body
  // counts as Transport, not as a reply that failed to parse. What the broken download leaves in
  // its file is not checked.
  fake.script("GET", "/api/x", FakeReply::text(200, R"({"a":"long enough body"})").cut_after(5));
  fake.script("GET", "/files/1", FakeReply::sized(200, 30000).cut_after(10000));
  const auto got = get_json(client, kCredential, "/api/x");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().is_transport()) << got.error().text();
  const auto written = download_to_file(client, kCredential, "/files/1", dir / "f", {});
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().is_transport()) << written.error().text();
}

TEST_F(ServiceClientTest, SlowRepliesTimeOut) {
  const ServiceClient quick = build_http_client(fake.base_url(), 200ms);
  fake.script("GET", "/api/slow", FakeReply::json(200, Json::object()).with_delay(5s));
  const auto started = std::chrono::steady_clock::now();
  const auto got = get_json(quick, kCredential, "/api/slow");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().is_transport());
  // rfind with position 0 matches only at the very start, so this tests the prefix and leaves the
  // rest of the description free.
  EXPECT_EQ(got.error().text().rfind("network error: ", 0), 0u);
  // 3 s leaves a slow machine plenty of room over the 200 ms time-out, yet stays below the 5 s
  // delay, so a client that waited for the reply would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST_F(ServiceClientTest, NoConnectionIsATransportFailure) {
  const testing::UnservedPort unserved;
  client.base_url = unserved.base_url();
  const auto got = get_json(client, kCredential, "/api/x");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().is_transport());
}

TEST_F(ServiceClientTest, CredentialsWithControlCharactersAreNeverSent) {
  fake.script("GET", "/api/x", FakeReply::json(200, Json::object()));
  // A carriage return and line feed would end the Authorization header and begin another one. The
  // last entry needs its length spelled out, or the view would stop at the NUL and hold a harmless
  // "a".
  const std::string_view bad_credentials[] = {"abc\r\nX-Evil: 1", "a\nb", "a\x01", "a\x7f", std::string_view("a\0b", 3)};
  for (const std::string_view bad : bad_credentials) {
    const auto got = get_json(client, bad, "/api/x");
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().is_transport());
    const auto fixed = fixed_call(client, fixed_request("GET", "/api/x", bad));
    ASSERT_FALSE(fixed);
    EXPECT_TRUE(fixed.error().is_transport());
  }
  EXPECT_TRUE(fake.requests().empty());
  // Tab is the one control character tried here that is accepted, and it must reach the service
  // unchanged.
  ASSERT_TRUE(get_json(client, "tab\tinside", "/api/x"));
  EXPECT_EQ(fake.requests()[0].header("authorization"), "Bearer tab\tinside");
}

TEST_F(ServiceClientTest, PlainHttpGoesOnlyToLoopbackHosts) {
  fake.script("GET", "/api/x", FakeReply::json(200, Json::object()));
  // Both name this very server, but neither is one of the loopback names http is allowed for.
  for (const std::string& base : {"http://[::ffff:127.0.0.1]:" + std::to_string(fake.port()),
                                 "http://127.0.0.2:" + std::to_string(fake.port()), std::string("http://example.com"),
                                 std::string("ftp://127.0.0.1/"), std::string("not a url")}) {
    client.base_url = base;
    const auto got = get_json(client, kCredential, "/api/x");
    ASSERT_FALSE(got) << base;
    EXPECT_TRUE(got.error().is_transport()) << base;
    // The other call kinds must obey the same address rule, so each base is tried with a generic
    // GET, a generic POST and a fixed call.
    EXPECT_FALSE(post_json(client, kCredential, "/api/x", Json::object()));
    EXPECT_FALSE(fixed_call(client, fixed_request("POST", "/api/x", kCredential)));
  }
  EXPECT_TRUE(fake.requests().empty());
  // Same server and port under an allowed name: the call now succeeds, which shows that the
  // address rule stopped the earlier ones and not an unreachable fake.
  client.base_url = "http://localhost:" + std::to_string(fake.port());
  EXPECT_TRUE(get_json(client, kCredential, "/api/x"));
}

TEST_F(ServiceClientTest, LoopbackCallsNeverGoThroughAProxy) {
  fake.script("GET", "/api/x", FakeReply::json(200, Json::object()));
  // Nothing serves the proxy: a call sent through it would fail.
  const testing::UnservedPort proxy;
  // The lambda is called at once so that both environment overrides end with the request. Both
  // spellings are set, so the outcome does not depend on which one the transport reads.
  const auto got = [&] {
    const testing::ScopedEnv lower("http_proxy", proxy.base_url());
    const testing::ScopedEnv upper("HTTP_PROXY", proxy.base_url());
    return get_json(client, kCredential, "/api/x");
  }();
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(fake.requests().size(), 1u);
}

TEST(BuildHttpClient, FallsBackToAPlainClientWithoutTheClientHeader) {
  FakeService fake;
  fake.script("GET", "/api/x", FakeReply::json(200, Json::object()));
  std::vector<ClientBuilder> asked;
  const HttpClientFactory failing_once = [&asked](const ClientBuilder& builder) {
    // Recorded before the size is tested, so the first build sees 1 and fails, and the second sees
    // 2 and gets a real client.
    asked.push_back(builder);
    // The full expected type is spelled out because a lambda without a declared return type needs
    // the same type from both returns.
    if (asked.size() == 1) return std::expected<std::shared_ptr<const HttpClient>, std::string>(
                                   std::unexpected("no TLS backend"));
    return build_curl_client(builder);
  };
  const ServiceClient client = build_http_client(fake.base_url(), 8s, failing_once);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].timeout, 8s);
  ASSERT_EQ(asked[0].default_headers.size(), 1u);
  // The fallback does not inherit the requested 8 s; it goes back to the default time-out.
  EXPECT_EQ(asked[1].timeout, kDefaultTimeout);
  EXPECT_TRUE(asked[1].default_headers.empty());

  ASSERT_TRUE(get_json(client, kCredential, "/api/x"));
  EXPECT_FALSE(fake.requests()[0].has_header("x-orvik-files-client"));
}

TEST(BuildHttpClient, DefaultsToThirtySecondsAndTheClientHeader) {
  const ClientBuilder builder = default_headers();
  EXPECT_EQ(builder.timeout, 30s);
  ASSERT_EQ(builder.default_headers.size(), 1u);
  EXPECT_EQ(builder.default_headers[0].name, "x-orvik-files-client");
  EXPECT_EQ(builder.default_headers[0].value, "desktop");
  // Nothing is sent here, so the host need not exist; only the time-out stored in the built client
  // is read.
  EXPECT_EQ(build_http_client("https://s.example").http->timeout(), 30s);
  EXPECT_EQ(build_http_client("https://s.example", 5s).http->timeout(), 5s);
}

}  // namespace
}  // namespace tavlin::service
