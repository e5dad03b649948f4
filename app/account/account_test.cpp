/*
 * Tests the name cache by counting the GET requests that reach the fake service while the
 * fixture's clock is moved by hand, so no test has to wait.
 */
#include "app/account/account.h"

#include <gtest/gtest.h>

#include "app/testing/account_harness_test.h"

namespace tavlin::app {
namespace {

using test::AccountFixture;
using testing::FakeReply;

const std::string kMePath = "/api/orvik-files/garrowick/me";

struct AccountCacheTest : AccountFixture {
  std::size_t calls() { return fake.requests_to("GET", kMePath).size(); }
  void sign_in_as_demo() { *state->install_credential.lock() = demo.credential(); }
};

TEST_F(AccountCacheTest, SignedOutAsksNothing) {
  EXPECT_EQ(account_label_json(account_status(*state)), (nlohmann::json{{"signedIn", false}, {"displayName", nullptr}}));
  EXPECT_EQ(calls(), 0u);
}

TEST_F(AccountCacheTest, ANameIsTrustedForADay) {
  sign_in_as_demo();
  EXPECT_EQ(account_label_json(account_status(*state)), (nlohmann::json{{"signedIn", true}, {"displayName", "Demo"}}));
  clock_now += std::chrono::hours(23);
  account_status(*state);
  EXPECT_EQ(calls(), 1u);
  // 23 + 2 = 25 hours since the read, past the trusted 24, so a second request goes out.
  clock_now += std::chrono::hours(2);
  account_status(*state);
  EXPECT_EQ(calls(), 2u);
}

TEST_F(AccountCacheTest, NoNameIsAlsoTrusted) {
  sign_in_as_demo();
  // A successful reply without a name still stamps the read time, so the next call is answered
  // from memory.
  fake.script("GET", kMePath, FakeReply::json(200, {{"displayName", nullptr}}));
  EXPECT_EQ(account_label_json(account_status(*state)), (nlohmann::json{{"signedIn", true}, {"displayName", nullptr}}));
  account_status(*state);
  EXPECT_EQ(calls(), 1u);
}

TEST_F(AccountCacheTest, AFailureRestsAnHourAndKeepsTheOldName) {
  sign_in_as_demo();
  account_status(*state);
  clock_now += std::chrono::hours(25);
  // The name is due again and this read fails; the failure branch doesn't touch display_name, so
  // "Demo" stays.
  fake.script("GET", kMePath, FakeReply::text(503, "busy"));
  EXPECT_EQ(account_status(*state).display_name, "Demo");
  EXPECT_EQ(calls(), 2u);
  clock_now += std::chrono::minutes(59);
  account_status(*state);
  EXPECT_EQ(calls(), 2u);
  // 59 + 2 = 61 minutes after the failure the rest is over, and the name is still older than a
  // day.
  clock_now += std::chrono::minutes(2);
  account_status(*state);
  EXPECT_EQ(calls(), 3u);
}

TEST_F(AccountCacheTest, ClearingFetchesAtOnce) {
  sign_in_as_demo();
  account_status(*state);
  clear_account_cache(*state);
  account_status(*state);
  EXPECT_EQ(calls(), 2u);
}

}  // namespace
}  // namespace tavlin::app
