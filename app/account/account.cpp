/*
 * Answers who is signed in from a name cached in AppState and calls the service once that answer
 * has aged out. account_status decides under the cache lock, lets it go, has refresh_account make
 * the call and store the result, then locks again to read the name. A failed read leaves the old
 * name in place and stamps the failure time.
 */
#include "app/account/account.h"


#include "app/state/output_lines.h"
#include "core/service/sign_in_calls.h"

namespace tavlin::app {

namespace {

constexpr auto kTrustRead = std::chrono::seconds(86'400);
constexpr auto kRestAfterFailure = std::chrono::seconds(3'600);

bool refresh_due(const AccountNameCache& cache, std::chrono::steady_clock::time_point now) {
  // Checked before the name's age, so a name 25 hours old still waits while the last failure is 59
  // minutes old.
  if (cache.failed && now - cache.failed_at < kRestAfterFailure) return false;
  if (cache.fetched_at && now - *cache.fetched_at < kTrustRead) return false;
  return true;
}

}  // namespace

AccountStatus account_status(AppState& state) {
  if (!state.signed_in()) return {};
  bool due = false;
  {
    // This scope must end before refresh_account, which takes the same lock itself.
    auto cache = state.account_name.lock();
    due = refresh_due(*cache, state.now());
  }
  if (due) refresh_account(state);
  return {true, state.account_name.lock()->display_name};
}

void refresh_account(AppState& state) {
  std::optional<std::string> credential = *state.install_credential.lock();
  if (!credential) return;
  const auto client = service::build_http_client(state.web_base_url);
  auto name = service::fetch_display_name(client, *credential);
  auto cache = state.account_name.lock();
  if (name) {
    cache->display_name = std::move(*name);
    cache->fetched_at = state.now();
    cache->failed = false;
    return;
  }
  print_err("account: could not read the signed-in name: " + name.error().text());
  cache->failed = true;
  cache->failed_at = state.now();
}

void clear_account_cache(AppState& state) { *state.account_name.lock() = AccountNameCache{}; }

nlohmann::json account_label_json(const AccountStatus& status) {
  nlohmann::json label = {{"signedIn", status.signed_in}, {"displayName", nullptr}};
  if (status.display_name) label["displayName"] = *status.display_name;
  return label;
}

}  // namespace tavlin::app
