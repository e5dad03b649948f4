/*
 * Drives the sign-in calls through an HTTP client against a fake service, checking both what is
 * sent and what is made of the replies. A test scripts a reply for a method and path, makes the
 * call and, where headers or body matter, reads the recorded requests back. Each fixture test gets
 * its own fake and client, so no recorded request carries over from another test.
 */
#include "core/service/sign_in_calls.h"

#include <gtest/gtest.h>

#include "testing/fake_service/fake_service.h"

namespace tavlin::service {
namespace {

using testing::FakeReply;
using testing::FakeService;

// These are separate copies of the paths: a change on one side alone makes the calls miss their
// scripted replies.
constexpr std::string_view kExchange = "/api/orvik-files/garrowick/connect/exchange";
constexpr std::string_view kMe = "/api/orvik-files/garrowick/me";
constexpr std::string_view kSignOut = "/api/orvik-files/garrowick/sign-out";

class SignInCallsTest : public ::testing::Test {
 protected:
  // Must stay above client: members are initialized in declaration order, and client's initializer
  // asks fake for its URL.
  FakeService fake;
  ServiceClient client = build_http_client(fake.base_url());
};

TEST(CodeExchangeBody, KeepsItsOrderAndLeavesOutWhatIsAbsent) {
  EXPECT_EQ(code_exchange_body({"c0de", "v3rifier", std::nullopt, "DESK"}),
            R"({"code":"c0de","codeVerifier":"v3rifier","deviceName":"DESK"})");
  EXPECT_EQ(code_exchange_body({"c", "v", "id-1", std::nullopt}), R"({"code":"c","codeVerifier":"v","deviceId":"id-1"})");
  EXPECT_EQ(code_exchange_body({"c", "v", "id-1", "DESK"}),
            R"({"code":"c","codeVerifier":"v","deviceId":"id-1","deviceName":"DESK"})");
}

TEST_F(SignInCallsTest, ExchangeCarriesNoCredentialAndReturnsTheNewOne) {
  // The extra member shows that keys the decoder does not know are ignored.
  fake.script("POST", std::string(kExchange),
              FakeReply::json(200, {{"credential", "new-cred"}, {"installActorId", "actor-9"}, {"extra", 1}}));
  const auto reply = exchange_sign_in_code(client, {"c0de", "v3rifier", std::nullopt, "DESK"});
  ASSERT_TRUE(reply) << reply.error().text();
  EXPECT_EQ(reply->credential, "new-cred");
  EXPECT_EQ(reply->install_actor_id, "actor-9");

  const auto seen = fake.requests_to("POST", std::string(kExchange));
  // ASSERT rather than EXPECT, since the lines below index the first element.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].has_header("authorization"));
  EXPECT_EQ(seen[0].header("x-orvik-files-client"), "desktop");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[0].body, R"({"code":"c0de","codeVerifier":"v3rifier","deviceName":"DESK"})");
}

// A row with an empty text checks only that the error is of the transport kind, not its wording.
// The 400 row keeps the body's own blanks, hence two spaces after the status. The last rows cover
// the credentials that cannot go into a header: empty, with a line break, and with the byte 0x7F.
TEST_F(SignInCallsTest, ExchangeFailures) {
  const std::string kUnusable = "network error: the reply could not be decoded: the credential is not usable";
  const struct {
    FakeReply reply;
    std::string text;
  } cases[] = {
      {FakeReply::json(200, {{"credential", "c"}}), "network error: the reply could not be decoded: "
                                                    "missing member \"installActorId\""},
      {FakeReply::json(200, {{"credential", 5}, {"installActorId", "a"}}), ""},
      {FakeReply::text(200, "not json"), ""},
      {FakeReply::text(400, " invalid_grant \n"), "server refused: 400  invalid_grant \n"},
      {FakeReply::json(200, {{"credential", ""}, {"installActorId", "a"}}), kUnusable},
      {FakeReply::json(200, {{"credential", "key\r\nX-Evil: 1"}, {"installActorId", "a"}}), kUnusable},
      {FakeReply::json(200, {{"credential", "key\x7f"}, {"installActorId", "a"}}), kUnusable},
  };
  for (const auto& c : cases) {
    fake.script("POST", std::string(kExchange), c.reply);
    const auto reply = exchange_sign_in_code(client, {"c", "v", std::nullopt, std::nullopt});
    ASSERT_FALSE(reply) << c.reply.body;
    if (c.text.empty()) {
      EXPECT_TRUE(reply.error().is_transport());
    } else {
      EXPECT_EQ(reply.error().text(), c.text);
    }
  }
}

// Blank, null and absent all end as no name, while a value of another type is an error.
TEST_F(SignInCallsTest, DisplayNameIsSentAsIsOrNone) {
  const struct {
    nlohmann::json reply;
    std::optional<std::string> name;
  } cases[] = {
      {{{"displayName", " Ann "}}, " Ann "},
      {{{"displayName", "   "}}, std::nullopt},
      {{{"displayName", nullptr}}, std::nullopt},
      {nlohmann::json::object(), std::nullopt},
  };
  for (const auto& c : cases) {
    fake.script("GET", std::string(kMe), FakeReply::json(200, c.reply));
    const auto name = fetch_display_name(client, "cred");
    ASSERT_TRUE(name) << name.error().text();
    // `*name` is the inner optional, so a missing name compares equal to nullopt instead of being
    // dereferenced.
    EXPECT_EQ(*name, c.name) << c.reply.dump();
  }
  // Each row sent the same credential, so looking at the first recorded request is enough.
  EXPECT_EQ(fake.requests_to("GET", std::string(kMe))[0].header("authorization"), "Bearer cred");

  // A number must not pass for a missing name, or a malformed reply would look like a user without
  // one.
  fake.script("GET", std::string(kMe), FakeReply::json(200, {{"displayName", 7}}));
  const auto wrong = fetch_display_name(client, "cred");
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().is_transport());
}

TEST_F(SignInCallsTest, SignOutSucceedsOnAnyTwoHundredAndCarriesRefusals) {
  fake.script("POST", std::string(kSignOut), FakeReply::empty(204));
  ASSERT_TRUE(sign_out_remote(client, "old-cred"));
  const auto seen = fake.requests_to("POST", std::string(kSignOut));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("authorization"), "Bearer old-cred");
  EXPECT_TRUE(seen[0].body.empty());

  // The body breaks off early, but sign-out does not read a success's body, so the 200 is enough.
  fake.script("POST", std::string(kSignOut), FakeReply::text(200, "fine, but cut").cut_after(2));
  EXPECT_TRUE(sign_out_remote(client, "old-cred"));

  // A 401 comes back as a refusal instead of counting as signed out; what it means is left to the
  // caller.
  fake.script("POST", std::string(kSignOut), FakeReply::text(401, "expired"));
  const auto refused = sign_out_remote(client, "old-cred");
  ASSERT_FALSE(refused);
  // status() can be null, so the test stops here before the pointer is used.
  ASSERT_NE(refused.error().status(), nullptr);
  EXPECT_EQ(refused.error().status()->status, 401);
  EXPECT_EQ(refused.error().status()->message, "expired");
}

// The 200 ms limit lies far below the 5 s delay, which leaves room for a slow machine. The delayed
// reply is itself valid and would decode to no name, so only the timeout can make this call fail.
TEST_F(SignInCallsTest, CallsTimeOutAsTransportFailures) {
  const ServiceClient quick = build_http_client(fake.base_url(), std::chrono::milliseconds(200));
  fake.script("GET", std::string(kMe), FakeReply::json(200, nlohmann::json::object()).with_delay(std::chrono::seconds(5)));
  const auto name = fetch_display_name(quick, "cred");
  ASSERT_FALSE(name);
  EXPECT_TRUE(name.error().is_transport());
}

}  // namespace
}  // namespace tavlin::service
