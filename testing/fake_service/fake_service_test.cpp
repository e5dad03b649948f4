/*
 * Checks the fake HTTP service by sending it real requests over the loopback address. Each test
 * owns a FakeService, scripts replies or handlers on it, calls it through a blocking client and
 * compares the replies with what was scripted. Some tests also read back the requests the fake
 * recorded. The last one checks that tearing the fake down does not wait for a delayed reply.
 */
#include "testing/fake_service/fake_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>

#include "testing/wait_until.h"

namespace tavlin::testing {
namespace {

// The 5 second read timeout turns a reply that never comes into a failed result instead of a hung
// test.
httplib::Client client_for(const FakeService& fake) {
  httplib::Client client("127.0.0.1", fake.port());
  client.set_read_timeout(5, 0);
  return client;
}

TEST(FakeService, AnswersScriptedRoutesAndRecordsRequests) {
  FakeService fake;
  fake.script("POST", "/api/x", FakeReply::json(201, {{"ok", true}}).with_header("X-Extra", "1"));
  auto client = client_for(fake);

  httplib::Headers headers{{"Authorization", "Bearer c"}};
  auto res = client.Post("/api/x?a=1&b=%20", headers, R"({"n":1})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 201);
  EXPECT_EQ(res->body, R"({"ok":true})");
  EXPECT_EQ(res->get_header_value("X-Extra"), "1");

  const auto seen = fake.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/api/x");
  // The recorded query stays as it was sent, while param decodes it: %20 is read back as one
  // space.
  EXPECT_EQ(seen[0].query, "a=1&b=%20");
  EXPECT_EQ(seen[0].param("b"), " ");
  // The client sent "Authorization", so this lookup must ignore case.
  EXPECT_EQ(seen[0].header("authorization"), "Bearer c");
  // httplib adds REMOTE_ADDR to a server request by itself; the record must hold what the client
  // sent.
  EXPECT_FALSE(seen[0].has_header("REMOTE_ADDR"));
  EXPECT_EQ(seen[0].json()["n"], 1);
}

TEST(FakeService, UnscriptedRoutesAnswer404NamingTheRoute) {
  FakeService fake;
  auto client = client_for(fake);
  auto res = client.Get("/nowhere");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  EXPECT_NE(res->body.find("GET /nowhere"), std::string::npos);
}

TEST(FakeService, MatchesQueriesOnlyWhenTheRouteNamesOne) {
  FakeService fake;
  fake.script("GET", "/feed", FakeReply::text(200, "any"));
  fake.script("GET", "/feed?cursor=5", FakeReply::text(200, "five"));
  auto client = client_for(fake);
  // No script names cursor=1, so the route without a query answers. For cursor=5 the exact query
  // wins, although it was scripted later.
  EXPECT_EQ(client.Get("/feed?cursor=1")->body, "any");
  EXPECT_EQ(client.Get("/feed?cursor=5")->body, "five");
  EXPECT_EQ(client.Get("/feed")->body, "any");
  EXPECT_EQ(fake.requests_to("GET", "/feed").size(), 3u);
  EXPECT_EQ(fake.requests_to("GET", "/feed?cursor=5").size(), 1u);
}

TEST(FakeService, SequencesServeInTurnAndRepeatTheLast) {
  FakeService fake;
  fake.script_sequence("GET", "/s", {FakeReply::text(503, "one"), FakeReply::text(200, "two")});
  auto client = client_for(fake);
  EXPECT_EQ(client.Get("/s")->status, 503);
  EXPECT_EQ(client.Get("/s")->body, "two");
  EXPECT_EQ(client.Get("/s")->body, "two");
}

TEST(FakeService, HandlersServePatternsAndScriptsWinOverThem) {
  FakeService fake;
  // Atomic because the handler runs on a server thread while the test thread waits in the client.
  std::atomic<int> calls = 0;
  fake.on("PUT", "/files/*", [&calls](const FakeRequest& request) {
    ++calls;
    return FakeReply::json(200, {{"got", request.body}});
  });
  fake.script("PUT", "/files/fixed", FakeReply::text(409, "taken"));
  auto client = client_for(fake);
  auto res = client.Put("/files/abc", "bytes", "application/octet-stream");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, R"({"got":"bytes"})");
  EXPECT_EQ(client.Put("/files/fixed", "x", "text/plain")->status, 409);
  // A single * covers one path segment, so a/b finds no route and the handler count stays at 1.
  EXPECT_EQ(client.Put("/files/a/b", "x", "text/plain")->status, 404);
  EXPECT_EQ(calls.load(), 1);
  fake.on("GET", "/tree/**", [](const FakeRequest& request) { return FakeReply::text(200, request.path); });
  EXPECT_EQ(client.Get("/tree/a/b/c")->body, "/tree/a/b/c");
  // The double star also matches no further segment at all, but it does not match inside a
  // segment, hence the 404 for /treetop.
  EXPECT_EQ(client.Get("/tree")->body, "/tree");
  EXPECT_EQ(client.Get("/treetop")->status, 404);
}

TEST(FakeService, CutRepliesDropTheConnectionMidBody) {
  FakeService fake;
  fake.script("GET", "/cut", FakeReply::sized(200, 100000).cut_after(10));
  auto client = client_for(fake);
  auto res = client.Get("/cut");
  EXPECT_FALSE(res);
}

TEST(FakeService, StopsPromptlyWhileAReplyIsDelayed) {
  const auto started = std::chrono::steady_clock::now();
  std::thread caller;
  {
    FakeService fake;
    fake.script("GET", "/slow", FakeReply::text(200, "late").with_delay(std::chrono::seconds(30)));
    caller = std::thread([port = fake.port()] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(10, 0);
      (void)client.Get("/slow");
    });
    // Without this wait the fake could be destroyed before the request arrived, and no delayed
    // reply would be pending.
    wait_until([&] { return !fake.requests().empty(); }, "the delayed request to arrive");
  }
  // The join comes after the inner scope, so the fake is destroyed while the caller is still
  // waiting for its reply.
  caller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace tavlin::testing
