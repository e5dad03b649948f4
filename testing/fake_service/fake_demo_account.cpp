/*
 * Plays the account side of a browser sign-in with a PKCE challenge. The connect page stores the
 * challenge under a new one-time code and redirects to the loopback port; the exchange takes the
 * code out, hashes the verifier and compares, then hands over the credential. The remaining routes
 * only check that credential in the Authorization header. The handlers share one State by
 * shared_ptr, so it lives as long as any route holds it, even after the FakeDemoAccount is gone.
 */
#include "testing/fake_service/fake_demo_account.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>

#include "base/encoding.h"
#include "base/random.h"
#include "base/sha256.h"
#include "core/service/url.h"

namespace tavlin::testing {

// The mutex guards `codes` alone. The credential and actor id are written before any route is
// registered and only read afterwards, so they need no lock.
struct FakeDemoAccount::State {
  std::string credential;
  std::string actor_id;
  std::mutex mutex;
  // One-time code -> the challenge it was issued for.
  std::map<std::string, std::string> codes;
};

namespace {

std::string random_token() {
  // 24 bytes are a multiple of three, so they encode to exactly 32 base64url characters, which can
  // go into a URL or a header as they are.
  std::array<std::uint8_t, 24> bytes{};
  random_bytes(bytes);
  return base64url_encode(bytes);
}

// The S256 form of a PKCE challenge: base64url of the raw 32-byte digest, not of its hex text.
std::string s256(const std::string& verifier) {
  Sha256 hash;
  hash.update(verifier);
  const auto digest = hash.digest();
  return base64url_encode(digest);
}

// Accepts one to five ASCII digits. The text is pasted into the redirect address after the host,
// so anything else, such as "80/x", could change where the browser goes.
bool is_digits(const std::string& text) {
  if (text.empty() || text.size() > 5) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

FakeReply connect_page(FakeDemoAccount::State& state, const FakeRequest& request) {
  const auto port = request.param("port");
  const auto given_state = request.param("state");
  const auto challenge = request.param("code_challenge");
  // The callback is always the loopback listener: a port is all the page takes from the query.
  if (!port || !is_digits(*port) || !given_state || !challenge || challenge->empty()) {
    return FakeReply::text(400, "This sign-in address is incomplete.");
  }
  const auto code = random_token();
  {
    // Requests may be handled on several threads at once, so the map is locked, but only for the
    // insert.
    std::lock_guard lock(state.mutex);
    state.codes[code] = *challenge;
  }
  // The caller's state is encoded so that a character such as & in it cannot start another query
  // parameter.
  return FakeReply::empty(302).with_header(
      "Location", "http://127.0.0.1:" + *port + "/callback?code=" + code + "&state=" +
                      service::percent_encode_segment(*given_state));
}

FakeReply exchange(FakeDemoAccount::State& state, const FakeRequest& request) {
  const auto body = request.json();
  if (!body.is_object() || !body.contains("code") || !body["code"].is_string() ||
      !body.contains("codeVerifier") || !body["codeVerifier"].is_string()) {
    return FakeReply::json(400, {{"message", "The exchange needs a code and its verifier."}});
  }
  std::string challenge;
  {
    // Finding and erasing share one lock, so of two exchanges racing with the same code only one
    // gets the challenge.
    std::lock_guard lock(state.mutex);
    const auto found = state.codes.find(body["code"].get<std::string>());
    if (found == state.codes.end()) {
      return FakeReply::json(400, {{"message", "This sign-in code is not valid."}});
    }
    challenge = found->second;
    // Erased before the verifier is checked: a wrong verifier spends the code, and the browser
    // must visit the connect page again.
    state.codes.erase(found);
  }
  // Hashed outside the lock on the copied challenge. A mismatch gives the same answer as an
  // unknown code, so the reply does not tell the two apart.
  if (s256(body["codeVerifier"].get<std::string>()) != challenge) {
    return FakeReply::json(400, {{"message", "This sign-in code is not valid."}});
  }
  return FakeReply::json(200, {{"credential", state.credential}, {"installActorId", state.actor_id}});
}

FakeReply me(const FakeDemoAccount::State& state, const FakeRequest& request) {
  if (request.header("authorization") != "Bearer " + state.credential) {
    return FakeReply::json(401, {{"message", "Not signed in."}});
  }
  return FakeReply::json(200, {{"displayName", kDemoDisplayName}});
}

// The demo credential stays usable after a sign-out, so the development service can sign in again.
FakeReply sign_out(const FakeDemoAccount::State& state, const FakeRequest& request) {
  if (request.header("authorization") != "Bearer " + state.credential) {
    return FakeReply::json(401, {{"message", "Not signed in."}});
  }
  return FakeReply::empty(204);
}

// The demo account's own-key and credits routes: no confirmed keys, nothing to sign, some credit.
FakeHandler signed_in_only(std::shared_ptr<FakeDemoAccount::State> state, FakeReply reply) {
  // The reply is built once at registration and captured by value, so each signed-in request gets
  // the same fixed answer.
  return [state, reply](const FakeRequest& request) {
    if (request.header("authorization") != "Bearer " + state->credential) {
      return FakeReply::json(401, {{"message", "Not signed in."}});
    }
    return reply;
  };
}

}  // namespace

FakeDemoAccount::FakeDemoAccount(FakeService& fake) : state_(std::make_shared<State>()) {
  state_->credential = random_token();
  // The first 8 characters of a separate token, so the id reveals nothing of the credential.
  state_->actor_id = "actor-" + random_token().substr(0, 8);
  // The handlers capture this local copy and not `this`, which may be destroyed before the
  // service.
  auto state = state_;
  fake.on("GET", "/app/garrowick/connect", [state](const FakeRequest& r) { return connect_page(*state, r); });
  fake.on("POST", "/api/orvik-files/garrowick/connect/exchange",
          [state](const FakeRequest& r) { return exchange(*state, r); });
  fake.on("GET", "/api/orvik-files/garrowick/me", [state](const FakeRequest& r) { return me(*state, r); });
  fake.on("POST", "/api/orvik-files/garrowick/sign-out", [state](const FakeRequest& r) { return sign_out(*state, r); });
  fake.on("GET", "/api/orvik-files/garrowick/own-key",
          signed_in_only(state, FakeReply::json(200, {{"keys", nlohmann::json::array()}})));
  fake.on("GET", "/api/orvik-files/garrowick/own-key/unsigned",
          signed_in_only(state, FakeReply::json(200, {{"records", nlohmann::json::array()}})));
  fake.on("POST", "/api/orvik-files/garrowick/own-key/sign",
          signed_in_only(state, FakeReply::json(200, {{"accepted", nlohmann::json::array()}})));
  fake.on("GET", "/api/orvik-files/garrowick/account/credits",
          signed_in_only(state, FakeReply::json(200, {{"chargingOn", true},
                                                       {"balance", 1250},
                                                       {"balanceDollars", "$12.50"},
                                                       {"cardOnFile", false}})));
}

std::string FakeDemoAccount::credential() const { return state_->credential; }

}  // namespace tavlin::testing
