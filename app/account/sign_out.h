// Signing out: the key leaves memory and the credential store, the own signing key goes, and the
// service is asked to turn the key off. A key the service could not confirm is kept aside and turned
// off later by the watch loop; removing the program makes a last attempt for both keys.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/account/key_store.h"
#include "app/state/app_state.h"
#include "app/state/reply.h"
#include "core/service/service_client.h"
#include "platform/loop/app_loop.h"

namespace tavlin::app {

inline constexpr std::string_view kSignedOutTurnedOff =
    "Signed out. This computer's Tavlin key was turned off and removed. Your Orvik Folders and the stamps "
    "already made stay; nothing new is stamped until you sign in again.";
inline constexpr std::string_view kSignedOutLater =
    "Signed out on this computer. Tavlin couldn't be reached, so its key will be turned off there as soon as "
    "it can be. Stamps already made stay.";
inline constexpr std::string_view kSignedOutKeyLost =
    "Signed out on this computer. Tavlin couldn't be reached, and its key could not be kept to turn it off "
    "later. Stamps already made stay.";

enum class TurnOffOutcome { TurnedOff, KeptForLater, NotKept };

// Asks the service to turn the key off (2xx and 401 confirm); unconfirmed, keeps it as the pending
// key. The key entry goes either way.
TurnOffOutcome turn_off_key(const service::ServiceClient& client, const std::optional<std::string>& key,
                            KeyStore& store);
// True when no pending key is left. Silent.
bool retry_pending_turn_off(const service::ServiceClient& client, KeyStore& store);
// Both keys, each tried once, then both entries removed; one line per key that existed.
std::vector<std::string> turn_off_all_keys(const std::string& base_url, KeyStore& store);
// Deletes the own signing key; failures are dropped.
void remove_own_key();

using KeyStoreOpener = std::function<std::shared_ptr<KeyStore>()>;

// The body of sign_out and account_sign_out: the words to show. Emits "signed-out".
Reply sign_out_routine(const platform::AppHandle& app, AppState& state, const KeyStoreOpener& open_store);
// Steps 1 to 4 of the routine, for callers that tell the windows themselves.
TurnOffOutcome sign_out_here(AppState& state, const KeyStoreOpener& open_store);

// The watch loop's service step: retries the pending turn-off with one client of its own.
std::function<void()> pending_turn_off_step(std::shared_ptr<AppState> state, KeyStoreOpener open_store);

}  // namespace tavlin::app
