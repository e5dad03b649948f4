// The account's command bodies as the command table calls them.
#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include "app/account/sign_in.h"
#include "app/state/app_state.h"
#include "app/state/reply.h"
#include "platform/loop/app_loop.h"

namespace tavlin::app {

// The account, sign-in and keys.
struct AccountSeam {
  // Starts the listener thread and the sign-in worker; they finish the sign-in with an event.
  std::function<void(SignInHandOver)> start_sign_in_threads;
  // The AccountLabel record {signedIn, displayName}; may ask the service, so it runs on the pool.
  std::function<nlohmann::json(AppState&)> account_info;
  std::function<Reply(AppState&)> credits_view;
  std::function<Reply(AppState&)> own_key_setup;
  std::function<Reply(AppState&)> own_key_view;
  // Signs out (the routine emits "signed-out") and gives the words to show.
  std::function<Reply(const platform::AppHandle&, AppState&)> sign_out;
};

}  // namespace tavlin::app
