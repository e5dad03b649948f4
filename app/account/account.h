// Whether this computer is signed in and under which name, answered from memory: a name read from the
// service is trusted for a day, and after a failed read the service is left alone for an hour.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"

namespace tavlin::app {

struct AccountStatus {
  bool signed_in = false;
  std::optional<std::string> display_name;
};

// May block for one service call when the cache is due.
AccountStatus account_status(AppState& state);
// Reads the name now; nothing changes while signed out.
void refresh_account(AppState& state);
// No name, no read, no failure.
void clear_account_cache(AppState& state);
// {signedIn, displayName}.
nlohmann::json account_label_json(const AccountStatus& status);

}  // namespace tavlin::app
