/*
 * Makes the random values of a sign-in from raw UUID bytes and hashes the verifier into its
 * challenge.
 */
#include "core/service/sign_in_values.h"

#include <stdexcept>

#include "base/encoding.h"
#include "base/random.h"
#include "base/sha256.h"

namespace tavlin::service {

namespace {

// Goes through the text form to get the 16 raw bytes; a text that does not parse throws, so no
// caller gets a partial value.
Uuid new_uuid_bytes() {
  auto uuid = parse_uuid(uuid_v4());
  if (!uuid) throw std::runtime_error("a new UUID could not be read back");
  return *uuid;
}

}  // namespace

std::string new_sign_in_state() { return base64url_encode(new_uuid_bytes()); }

std::string new_code_verifier() {
  Uuid first = new_uuid_bytes();
  Uuid second = new_uuid_bytes();
  Bytes both(first.begin(), first.end());
  both.insert(both.end(), second.begin(), second.end());
  return base64url_encode(both);
}

// Hashes the verifier's 43 characters, not the 32 bytes they decode to.
std::string code_challenge_for(std::string_view verifier) { return base64url_encode(sha256(as_bytes(verifier))); }

}  // namespace tavlin::service
