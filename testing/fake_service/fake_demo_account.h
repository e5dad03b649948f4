// One demo account on the fake service, enough for a browser sign-in end to end: the connect page
// sends the browser back to the loopback callback with a one-time code, the exchange takes that code
// once with the verifier whose S256 is the challenge, and the credential it answers opens `/me` and
// is accepted by sign-out, the own-key routes (no confirmed keys, nothing to sign) and credits
// (1,250 of them); any other key is refused with 401.
//
//   FakeService fake;
//   FakeDemoAccount demo(fake);           // name "Demo", a credential drawn now
//   ... browser opens fake.base_url() + "/app/garrowick/connect?port=…&state=…&code_challenge=…"
#pragma once

#include <memory>
#include <string>

#include "testing/fake_service/fake_service.h"

namespace tavlin::testing {

inline constexpr const char* kDemoDisplayName = "Demo";

class FakeDemoAccount {
 public:
  explicit FakeDemoAccount(FakeService& fake);

  // The credential the exchange hands out; drawn at construction.
  std::string credential() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tavlin::testing
