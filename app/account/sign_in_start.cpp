/*
 * Prepares a browser sign-in and returns the address to open. start_sign_in makes its checks
 * first, then binds a listener, creates the state and verifier, and passes them to the sign-in
 * threads through the seam. The address holds only the challenge derived from the verifier; the
 * verifier itself stays in the hand-over for the later exchange.
 */
#include "app/account/sign_in_start.h"

#include "app/state/reply.h"
#include "base/text.h"
#include "core/index/device_identity.h"
#include "core/service/sign_in_values.h"
#include "core/service/url.h"
#include "platform/system/loopback_listener.h"

namespace tavlin::app {

std::string connect_address(std::string_view web_base_url) {
  return std::string(web_base_url) + "/app/garrowick/connect";
}

std::string sign_in_address(std::string_view connect, std::uint16_t port, std::string_view state,
                            std::string_view challenge, const std::optional<std::string>& device_name) {
  using service::percent_encode_segment;
  std::string address = std::string(connect) + "?port=" + std::to_string(port) + "&state=" +
                        percent_encode_segment(state) + "&code_challenge=" + percent_encode_segment(challenge);
  if (device_name) {
    // A name of blanks only is treated like no name, so "&host=" never appears with an empty
    // value.
    const std::string name = trim_unicode(*device_name);
    if (!name.empty()) address += "&host=" + percent_encode_segment(name);
  }
  return address;
}

Reply start_sign_in(const platform::AppHandle& app, std::string_view web_base_url, const AccountSeam& seam,
                    std::string_view connect_base_url) {
  auto state = app->try_get<AppState>();
  if (!state) return std::unexpected(std::string(kAppStateNotReady));
  // The whole address must be equal; a matching beginning is not enough, so an added "?x=1" is
  // refused.
  if (connect_base_url != connect_address(web_base_url)) return std::unexpected(std::string(kForeignSignInAddress));
  if (!seam.start_sign_in_threads) return std::unexpected(unavailable_text("start_sign_in"));

  auto listener = platform::bind_loopback_listener();
  if (!listener) return std::unexpected(listener.error());
  std::string sign_in_state = service::new_sign_in_state();
  std::string verifier = service::new_code_verifier();
  const std::string challenge = service::code_challenge_for(verifier);
  // Built before the hand-over, which moves state and verifier away and would leave nothing to put
  // into the address.
  std::string address = sign_in_address(connect_base_url, listener->port, sign_in_state, challenge,
                                        index::device_name_from_env());
  seam.start_sign_in_threads(SignInHandOver{std::move(listener->socket), listener->port, app,
                                            std::move(sign_in_state), state->web_base_url, std::move(verifier),
                                            state->data_folder});
  return address;
}

}  // namespace tavlin::app
