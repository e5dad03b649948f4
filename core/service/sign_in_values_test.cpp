/*
 * Checks the length, alphabet and freshness of the sign-in values, and the challenge against a
 * fixed pair.
 */
#include "core/service/sign_in_values.h"

#include <gtest/gtest.h>

#include "base/encoding.h"

namespace tavlin::service {
namespace {

bool is_base64url(const std::string& text) {
  return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos;
}

TEST(SignInValuesTest, StateAndVerifierAreFreshBase64Url) {
  std::string state = new_sign_in_state();
  std::string verifier = new_code_verifier();
  // Each character carries 6 bits, so 16 bytes (128 bits) need 22 characters and 32 bytes (256
  // bits) need 43.
  EXPECT_EQ(state.size(), 22u);
  EXPECT_EQ(verifier.size(), 43u);
  EXPECT_TRUE(is_base64url(state));
  EXPECT_TRUE(is_base64url(verifier));
  EXPECT_NE(state, new_sign_in_state());
  EXPECT_NE(verifier, new_code_verifier());
  // Both are made of version-4 UUIDs: the version nibble shows in the decoded bytes.
  auto bytes = base64url_decode(verifier);
  ASSERT_TRUE(bytes);
  // A UUID keeps its version in the high half of byte 6; the second UUID starts at byte 16, hence
  // 22.
  EXPECT_EQ((*bytes)[6] >> 4, 4);
  EXPECT_EQ((*bytes)[22] >> 4, 4);
}

TEST(SignInValuesTest, ChallengeIsS256OfTheVerifier) {
  // Hashing the decoded bytes instead of the characters would miss this value.
  EXPECT_EQ(code_challenge_for("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  EXPECT_EQ(code_challenge_for(new_code_verifier()).size(), 43u);
}

}  // namespace
}  // namespace tavlin::service
