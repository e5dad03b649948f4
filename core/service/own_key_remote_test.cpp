/*
 * Runs OwnKeyRemote against a scripted local HTTP service and checks both directions: what is read
 * out of replies and what is put into requests. Each test scripts the replies for the paths it
 * uses, makes the calls and then, in some tests, inspects the recorded requests. Failures are
 * covered as refused statuses, unusable bodies, a cut transfer and a port nobody serves.
 */
#include "core/service/own_key_remote.h"

#include <gtest/gtest.h>

#include "testing/fake_service/fake_service.h"
#include "testing/unserved_port.h"

namespace tavlin::service {
namespace {

using nlohmann::json;
using tavlin::testing::FakeReply;
using tavlin::testing::FakeService;

class OwnKeyRemoteTest : public ::testing::Test {
 protected:
  // The extra slashes on the base address check that joining it with a path still reaches the
  // scripted path. Each call builds a new client, so nothing carries over between calls through
  // it.
  OwnKeyRemote remote() const { return OwnKeyRemote(build_http_client(fake.base_url() + "//"), "cred-1"); }
  FakeService fake;
};

TEST_F(OwnKeyRemoteTest, RepliesAreReadLeniently) {
  fake.script("GET", std::string(kOwnKeyPath),
              FakeReply::json(200, {{"keys", json::array({{{"keyId", 5}}, {{"keyId", "abc"}}, "x", {{"other", 1}}})}}));
  fake.script("GET", std::string(kOwnKeyUnsignedPath),
              FakeReply::json(200, {{"records", json::array({{{"recordId", "r1"}, {"recordHash", "h1"}},
                                                             {{"recordId", "r2"}},
                                                             {{"recordId", "r3"}, {"recordHash", 3}},
                                                             {{"recordId", "r4"}, {"recordHash", "h4"}}})}}));
  auto keys = remote().list_own_keys();
  ASSERT_TRUE(keys);
  EXPECT_EQ(*keys, std::vector<std::string>{"abc"});
  // r2 has no hash and r3 has a number for one, so only r1 and r4 remain, in reply order. One bad
  // entry does not spoil the rest.
  auto records = remote().list_unsigned_records();
  ASSERT_TRUE(records);
  EXPECT_EQ(*records, (std::vector<UnsignedRecord>{{"r1", "h1"}, {"r4", "h4"}}));

  auto seen = fake.requests_to("GET", std::string(kOwnKeyPath));
  // Exactly one request also shows that the call was not repeated.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("authorization"), "Bearer cred-1");
}

TEST_F(OwnKeyRemoteTest, RepliesWithoutTheListGiveEmptyLists) {
  // The list can be missing in different ways: an object without members, a reply that is not an
  // object at all, and members that are not arrays. All three readers must treat each as empty,
  // not as a failure.
  for (const json& reply : {json::object(), json::array(), json{{"keys", "no"}, {"records", 1}, {"accepted", {}}}}) {
    fake.script("GET", std::string(kOwnKeyPath), FakeReply::json(200, reply));
    fake.script("GET", std::string(kOwnKeyUnsignedPath), FakeReply::json(200, reply));
    fake.script("POST", std::string(kOwnKeySignPath), FakeReply::json(200, reply));
    // value() throws on an error result, so a reply wrongly taken as a failure fails the test here
    // too.
    EXPECT_EQ(remote().list_own_keys().value(), std::vector<std::string>{}) << reply;
    EXPECT_EQ(remote().list_unsigned_records().value(), std::vector<UnsignedRecord>{}) << reply;
    EXPECT_EQ(remote().upload_owner_sigs("k", {{"r", "s"}}).value(), std::vector<std::string>{}) << reply;
  }
}

TEST_F(OwnKeyRemoteTest, UploadSendsKeyIdThenSignaturesInOrder) {
  // The ids come back in another order than they were sent, with a number between them. The result
  // must follow the reply's order and drop the 7.
  fake.script("POST", std::string(kOwnKeySignPath), FakeReply::json(200, {{"accepted", json::array({"r2", 7, "r1"})}}));
  auto accepted = remote().upload_owner_sigs("kid", {{"r1", "s1"}, {"r2", "s2"}});
  ASSERT_TRUE(accepted);
  EXPECT_EQ(*accepted, (std::vector<std::string>{"r2", "r1"}));
  auto seen = fake.requests_to("POST", std::string(kOwnKeySignPath));
  ASSERT_EQ(seen.size(), 1u);
  // Comparing the whole body as text pins the member names, their order, the order of signatures
  // and the absence of spaces.
  EXPECT_EQ(seen[0].body, R"({"keyId":"kid","sigs":[{"recordId":"r1","sig":"s1"},{"recordId":"r2","sig":"s2"}]})");
}

// Each case runs through both a GET and a POST, showing that the two share one mapping. The last
// one has a good status with an unreadable body and must still count as Failed, keeping its 200.
TEST_F(OwnKeyRemoteTest, FailuresKeepTheirKindAndStatus) {
  struct Case {
    FakeReply reply;
    OwnKeySyncErrorKind kind;
    std::uint16_t status;
  } cases[] = {
      {FakeReply::text(401, "no"), OwnKeySyncErrorKind::NotAllowed, 401},
      {FakeReply::text(403, "no"), OwnKeySyncErrorKind::NotAllowed, 403},
      {FakeReply::text(404, ""), OwnKeySyncErrorKind::NotAvailable, 404},
      {FakeReply::text(405, ""), OwnKeySyncErrorKind::NotAvailable, 405},
      {FakeReply::text(501, ""), OwnKeySyncErrorKind::NotAvailable, 501},
      {FakeReply::text(500, "boom"), OwnKeySyncErrorKind::Failed, 500},
      {FakeReply::text(200, "not json"), OwnKeySyncErrorKind::Failed, 200},
  };
  for (const auto& c : cases) {
    fake.script("GET", std::string(kOwnKeyPath), c.reply);
    fake.script("POST", std::string(kOwnKeySignPath), c.reply);
    auto keys = remote().list_own_keys();
    // Asserted before error() is touched, because reading the error of a result that holds a value
    // is undefined.
    ASSERT_FALSE(keys) << c.status;
    EXPECT_EQ(keys.error().kind, c.kind) << c.status;
    EXPECT_EQ(keys.error().status, c.status);
    auto sent = remote().upload_owner_sigs("k", {{"r", "s"}});
    ASSERT_FALSE(sent) << c.status;
    EXPECT_EQ(sent.error().kind, c.kind) << c.status;
  }
  // The body stops after 1 of its 2 bytes. Although the reply is scripted as a 200, an incomplete
  // transfer must be reported as Network and not by that status.
  fake.script("GET", std::string(kOwnKeyUnsignedPath), FakeReply::text(200, "{}").cut_after(1));
  auto cut = remote().list_unsigned_records();
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().kind, OwnKeySyncErrorKind::Network);
}

TEST(OwnKeyRemoteNoServer, NoReplyIsNetwork) {
  const testing::UnservedPort unserved;
  // The short time-out bounds the wait should the connection hang instead of being refused.
  OwnKeyRemote remote(build_http_client(unserved.base_url(), std::chrono::seconds(2)), "c");
  auto keys = remote.list_own_keys();
  ASSERT_FALSE(keys);
  EXPECT_EQ(keys.error().kind, OwnKeySyncErrorKind::Network);
}

}  // namespace
}  // namespace tavlin::service
