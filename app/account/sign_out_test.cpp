/*
 * Runs sign-outs against a fake service and against an address where no service is expected to
 * answer, then checks the words shown, the events and what is left in the store. The tests use the
 * fixture's store through opener(), except where a failing store is wanted. A key that was not
 * confirmed has to turn up as the pending key, and a later retry or the removal has to clear it.
 */
#include "app/account/sign_out.h"

#include <gtest/gtest.h>

#include <regex>

#include "app/testing/account_harness_test.h"
#include "core/service/sign_in_calls.h"

namespace tavlin::app {
namespace {

using test::AccountFixture;
using testing::FakeReply;

const std::string kSignOutPath = "/api/orvik-files/garrowick/sign-out";

struct SignOutTest : AccountFixture {
  KeyStoreOpener opener() {
    return [this] { return store; };
  }
  // Fills memory, the store and the cached account name first, so that a sign-out which forgets
  // one of them is caught by the checks that follow.
  Reply sign_out_with(const std::string& key) {
    *state->install_credential.lock() = key;
    store->save_key(key);
    state->account_name.lock()->display_name = "Old";
    return sign_out_routine(app, *state, opener());
  }
};

TEST_F(SignOutTest, ServiceAnswersDecideWhetherTheKeyWaits) {
  const struct {
    std::string name;
    FakeReply reply;
    std::string_view words;
    bool pending;
  } cases[] = {
      {"turned off", FakeReply::empty(204), kSignedOutTurnedOff, false},
      {"401", FakeReply::json(401, {{"message", "no"}}), kSignedOutTurnedOff, false},
      {"500", FakeReply::text(500, "down"), kSignedOutLater, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what an earlier case may have left, so the pending check below speaks for this case
    // alone whatever the order of the table.
    store->remove_pending_key();
    fake.script("POST", kSignOutPath, c.reply);
    const auto words = sign_out_with("key-" + c.name);
    ASSERT_TRUE(words);
    EXPECT_EQ(*words, std::string(c.words));
    EXPECT_FALSE(state->signed_in());
    EXPECT_FALSE(store->load_key());
    EXPECT_FALSE(state->account_name.lock()->display_name);
    EXPECT_EQ(store->load_pending_key().has_value(), c.pending);
    EXPECT_EQ(events->events().back().event, "signed-out");
  }
  // The request is authorised with the key being turned off, even though memory was already
  // cleared: the last case is named 500, so its key is "key-500".
  EXPECT_EQ(fake.requests_to("POST", kSignOutPath).back().header("authorization"), "Bearer key-500");
}

TEST_F(SignOutTest, OfflineKeepsTheLaterKeyUntilTheLoopTurnsItOff) {
  // Nothing is expected to listen on port 1, so the connection fails. This state shares the
  // fixture's store, which lets the step further down, built from the normal state, pick up what
  // it left behind.
  const auto offline = std::make_shared<AppState>(AppStateInit{"http://127.0.0.1:1", dir.path(), {}, {}, {}, {}});
  for (const std::string key : {"first", "second"}) {
    *offline->install_credential.lock() = key;
    EXPECT_EQ(*sign_out_routine(app, *offline, opener()), std::string(kSignedOutLater));
  }
  // There is a single pending entry: the second sign-out replaces "first" with "second", and the
  // first key is not tried again.
  EXPECT_EQ(store->load_pending_key(), "second");
  const auto down = service::build_http_client("http://127.0.0.1:1");
  EXPECT_FALSE(retry_pending_turn_off(down, *store));
  EXPECT_EQ(store->load_pending_key(), "second");
  // Back online (the fake refuses the unknown key with 401, which counts as turned off).
  auto step = pending_turn_off_step(state, opener());
  step();
  EXPECT_FALSE(store->load_pending_key());
  // Exactly one request reached the fake, for the one pending key; the offline tries went
  // elsewhere.
  EXPECT_EQ(fake.requests_to("POST", kSignOutPath).size(), 1u);
  // The address is still unreachable, yet the result is true: with no pending key the function
  // returns before it makes a call.
  EXPECT_TRUE(retry_pending_turn_off(down, *store));
}

// Having no key counts as turned off: the usual words and the event come back, but the service is
// not asked.
TEST_F(SignOutTest, WithoutAKeyNothingIsCalled) {
  EXPECT_EQ(*sign_out_routine(app, *state, opener()), std::string(kSignedOutTurnedOff));
  EXPECT_TRUE(fake.requests_to("POST", kSignOutPath).empty());
  EXPECT_EQ(events->events().back().event, "signed-out");
}

// Needs both failures: the 500 makes the key worth keeping, and the store then cannot keep it.
// With a working store the words would promise a later try.
TEST_F(SignOutTest, AKeyThatCannotWaitPromisesNothing) {
  fake.script("POST", kSignOutPath, FakeReply::text(500, "down"));
  *state->install_credential.lock() = "k";
  EXPECT_EQ(*sign_out_routine(app, *state, [] { return std::make_shared<test::FailingKeyStore>(); }),
            std::string(kSignedOutKeyLost));
}

// The transport's words hold how long the failed connect took ("after 0 ms"), which differs
// from one call to the next: the number is left out of the comparison, the words around it stay.
std::vector<std::string> without_connect_times(std::vector<std::string> lines) {
  static const std::regex connect_time(R"(after \d+ ms)");
  for (auto& line : lines) line = std::regex_replace(line, connect_time, "after N ms");
  return lines;
}

TEST_F(SignOutTest, RemovalTriesBothKeysAndRemovesThem) {
  store->save_key("k1");
  store->keep_pending_key("k2");
  // Fetches the transport's own error text with a call of its own, so the expected lines do not
  // depend on how the platform words a refused connection. Both sides pass through
  // without_connect_times, since each call took its own time.
  const std::string unreachable =
      service::sign_out_remote(service::build_http_client("http://127.0.0.1:1"), "x").error().text();
  EXPECT_EQ(without_connect_times(turn_off_all_keys("http://127.0.0.1:1", *store)),
            without_connect_times({"account: couldn't reach Tavlin to turn the key off (" + unreachable + "); removed here",
                                   "account: couldn't reach Tavlin to turn the pending key off (" + unreachable +
                                       "); removed here"}));
  EXPECT_FALSE(store->load_key());
  EXPECT_FALSE(store->load_pending_key());
  // With both entries gone there is no key to try, so even a reachable service yields no lines.
  EXPECT_TRUE(turn_off_all_keys(fake.base_url(), *store).empty());
}

}  // namespace
}  // namespace tavlin::app
