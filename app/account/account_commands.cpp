/*
 * Fills the seam's function slots with lambdas that bind the sign-in dependencies, the credential
 * service name and the platform's URL opener, so a caller passes little more than the state.
 */
#include "app/account/account_commands.h"

#include "app/account/account.h"
#include "app/account/credits.h"
#include "app/account/own_key.h"
#include "app/account/sign_out.h"
#include "core/app_identity.h"
#include "platform/shell/opener.h"

namespace tavlin::app {

AccountSeam account_seam(SignInDeps deps) {
  AccountSeam seam;
  seam.start_sign_in_threads = [deps](SignInHandOver hand_over) { start_sign_in_threads(std::move(hand_over), deps); };
  seam.account_info = [](AppState& state) { return account_label_json(account_status(state)); };
  // Copies the key store opener into the closure, because deps is a parameter and is gone once
  // this function returns.
  seam.sign_out = [open = deps.open_key_store](const platform::AppHandle& app, AppState& state) {
    return sign_out_routine(app, state, open);
  };
  seam.credits_view = [](AppState& state) { return credits_view(state); };
  seam.own_key_view = [](AppState& state) { return own_key_view(state, process_identity().credential_service); };
  seam.own_key_setup = [](AppState& state) {
    return own_key_setup(state, [](const std::string& url) { return platform::open_url(url); },
                         process_identity().credential_service);
  };
  return seam;
}

}  // namespace tavlin::app
