/*
 * Turns keys off at the service and removes them from this computer. sign_out_routine runs
 * sign_out_here, which empties memory first and then hands the key to turn_off_key. A key that
 * could not be confirmed moves to the pending entry of the key store, where retry_pending_turn_off
 * finds it on a later call. Sign-out, retry and removal all ask through turn_off_failure, where no
 * value means the key is off.
 */
#include "app/account/sign_out.h"


#include "app/account/account.h"
#include "app/state/output_lines.h"
#include "core/app_identity.h"
#include "core/service/credentials.h"
#include "core/service/sign_in_calls.h"

namespace tavlin::app {

namespace {

constexpr auto kSignOutTimeout = std::chrono::seconds(10);
// turn_off_all_keys may make two calls in a row, so two that each run to this limit take 10
// seconds together, as long as the one call of a sign-out.
constexpr auto kRemovalTimeout = std::chrono::seconds(5);

// A 401 means the service no longer takes the key: as good as turned off.
std::optional<std::string> turn_off_failure(const service::ServiceClient& client, std::string_view key) {
  auto done = service::sign_out_remote(client, key);
  if (done) return std::nullopt;
  // status() is null when the error carries no HTTP status, so it is tested before it is read. Any
  // other status, such as 500, counts as a failure.
  if (const auto* refused = done.error().status(); refused && refused->status == 401) return std::nullopt;
  return done.error().text();
}

}  // namespace

TurnOffOutcome turn_off_key(const service::ServiceClient& client, const std::optional<std::string>& key,
                            KeyStore& store) {
  TurnOffOutcome outcome = TurnOffOutcome::TurnedOff;
  if (key) {
    if (auto failure = turn_off_failure(client, *key)) {
      print_err("sign_out: the server didn't confirm (" + *failure + "); will turn the key off later");
      // The pending copy is written before the key entry is removed below, so a stop between the
      // two steps still leaves a copy in the store.
      outcome = store.keep_pending_key(*key) ? TurnOffOutcome::KeptForLater : TurnOffOutcome::NotKept;
    }
  }
  store.remove_key();
  return outcome;
}

bool retry_pending_turn_off(const service::ServiceClient& client, KeyStore& store) {
  const auto pending = store.load_pending_key();
  if (!pending) return true;
  // A failed try leaves the pending entry alone for the next call; it is removed only once the
  // service has confirmed.
  if (turn_off_failure(client, *pending)) return false;
  store.remove_pending_key();
  return true;
}

std::vector<std::string> turn_off_all_keys(const std::string& base_url, KeyStore& store) {
  const auto client = service::build_http_client(base_url, kRemovalTimeout);
  std::vector<std::string> lines;
  // Adds one line per key, with the word naming which of the two it was. A missing key adds none,
  // so an empty result means there was nothing to turn off.
  const auto try_one = [&](std::string_view word, const std::optional<std::string>& key) {
    if (!key) return;
    if (auto failure = turn_off_failure(client, *key)) {
      lines.push_back("account: couldn't reach Tavlin to turn the " + std::string(word) + " off (" + *failure +
                      "); removed here");
    } else {
      lines.push_back("account: turned this computer's " + std::string(word) + " off on the server");
    }
  };
  try_one("key", store.load_key());
  try_one("pending key", store.load_pending_key());
  // Both entries go whatever the service answered, but only after both were loaded and tried.
  store.remove_key();
  store.remove_pending_key();
  return lines;
}

void remove_own_key() { (void)service::delete_own_stamp_key(process_identity().credential_service); }

TurnOffOutcome sign_out_here(AppState& state, const KeyStoreOpener& open_store) {
  // Takes the key and clears it under one lock, which is released at the end of this statement and
  // so is not held during the network call. A second sign-out running at the same time finds no
  // key and makes no call.
  std::optional<std::string> key = std::exchange(*state.install_credential.lock(), std::nullopt);
  clear_account_cache(state);
  remove_own_key();
  const auto client = service::build_http_client(state.web_base_url, kSignOutTimeout);
  return turn_off_key(client, key, *open_store());
}

Reply sign_out_routine(const platform::AppHandle& app, AppState& state, const KeyStoreOpener& open_store) {
  const TurnOffOutcome outcome = sign_out_here(state, open_store);
  // Sent after memory and store have been dealt with, and for each outcome; only the words
  // returned differ.
  app->emit("signed-out", nullptr);
  switch (outcome) {
    case TurnOffOutcome::KeptForLater:
      return std::string(kSignedOutLater);
    case TurnOffOutcome::NotKept:
      return std::string(kSignedOutKeyLost);
    case TurnOffOutcome::TurnedOff:
      break;
  }
  return std::string(kSignedOutTurnedOff);
}

std::function<void()> pending_turn_off_step(std::shared_ptr<AppState> state, KeyStoreOpener open_store) {
  auto client = std::make_shared<service::ServiceClient>(service::build_http_client(state->web_base_url));
  // Copies of the step share one client, while the store is opened anew on each run. The state is
  // read only for its address and is not kept alive by the step.
  return [client, open_store = std::move(open_store)] { (void)retry_pending_turn_off(*client, *open_store()); };
}

}  // namespace tavlin::app
