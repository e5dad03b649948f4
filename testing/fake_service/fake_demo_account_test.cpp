/*
 * Drives the demo account over real HTTP: a plain httplib client plays the browser at the connect
 * page, and the program's own service calls do the exchange and the name lookup. This checks both
 * sides of the sign-in against each other, above all that a code works once and only with its
 * verifier.
 */
#include "testing/fake_service/fake_demo_account.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include "base/encoding.h"
#include "base/sha256.h"
#include "core/service/service_client.h"
#include "core/service/sign_in_calls.h"

namespace tavlin::testing {
namespace {

// Computes the challenge here from the hash and encoding helpers, as the signing-in program would,
// since the account's own function is private to its file.
std::string challenge_of(const std::string& verifier) {
  Sha256 hash;
  hash.update(verifier);
  return base64url_encode(hash.digest());
}

// The code the connect page puts into its redirect to the loopback callback.
std::string code_from_connect(const FakeService& fake, const std::string& state, const std::string& challenge) {
  // httplib does not follow redirects unless told to, so the 302 itself comes back and nothing has
  // to listen on port 4711.
  httplib::Client browser("127.0.0.1", fake.port());
  auto reply = browser.Get("/app/garrowick/connect?port=4711&state=" + state + "&code_challenge=" + challenge +
                           "&host=PC");
  EXPECT_TRUE(reply);
  if (!reply) return {};
  EXPECT_EQ(reply->status, 302);
  const auto location = reply->get_header_value("Location");
  const std::string start = "http://127.0.0.1:4711/callback?code=";
  // Searching backwards from position 0 can match only there, which makes this a prefix test.
  EXPECT_EQ(location.rfind(start, 0), 0u) << location;
  const auto amp = location.find("&state=");
  // 7 is the length of "&state=". The comparison is with the raw state, so callers pass one that
  // needs no percent-encoding, such as "s1".
  EXPECT_EQ(location.substr(amp + 7), state);
  return location.substr(start.size(), amp - start.size());
}

TEST(FakeDemoAccount, SignsInOnceWithTheVerifierOfItsChallenge) {
  FakeService fake;
  FakeDemoAccount demo(fake);
  const auto client = service::build_http_client(fake.base_url());
  const std::string verifier = "a-verifier-of-some-length-0123456789";

  const auto wrong_code = code_from_connect(fake, "s1", challenge_of(verifier));
  EXPECT_FALSE(service::exchange_sign_in_code(client, {wrong_code, "another verifier", {}, {}}));
  // The code is spent even by a failed try.
  EXPECT_FALSE(service::exchange_sign_in_code(client, {wrong_code, verifier, {}, {}}));

  const auto code = code_from_connect(fake, "s2", challenge_of(verifier));
  const auto exchanged = service::exchange_sign_in_code(client, {code, verifier, {}, {}});
  ASSERT_TRUE(exchanged);
  EXPECT_EQ(exchanged->credential, demo.credential());
  // The right verifier no longer helps once the code has been exchanged.
  EXPECT_FALSE(service::exchange_sign_in_code(client, {code, verifier, {}, {}}));

  const auto name = service::fetch_display_name(client, exchanged->credential);
  ASSERT_TRUE(name);
  // Two layers: the call succeeded, as asserted above, and the account has a name, where a missing
  // one reads as "" and fails.
  EXPECT_EQ(name->value_or(""), "Demo");
  EXPECT_FALSE(service::fetch_display_name(client, "not-the-credential"));
}

TEST(FakeDemoAccount, ConnectPageRefusesAnIncompleteAddress) {
  FakeService fake;
  FakeDemoAccount demo(fake);
  httplib::Client browser("127.0.0.1", fake.port());
  // In turn: no port, a port that is not a number, no state, no challenge. Each leaves the other
  // parts valid, so only the one check can cause the 400.
  for (const std::string query : {"state=s&code_challenge=c", "port=http://x&state=s&code_challenge=c",
                                  "port=80&code_challenge=c", "port=80&state=s"}) {
    auto reply = browser.Get("/app/garrowick/connect?" + query);
    ASSERT_TRUE(reply) << query;
    EXPECT_EQ(reply->status, 400) << query;
  }
}

}  // namespace
}  // namespace tavlin::testing
