// Fresh values for a browser sign-in: the state that ties the reply to the request, and the code
// verifier with its S256 challenge. All base64url without padding.
#pragma once

#include <string>
#include <string_view>

namespace tavlin::service {

// The 16 bytes of a new random UUID: 22 characters.
std::string new_sign_in_state();
// The 32 bytes of two new random UUIDs: 43 characters.
std::string new_code_verifier();
// SHA-256 of the verifier's bytes: 43 characters.
std::string code_challenge_for(std::string_view verifier);

}  // namespace tavlin::service
