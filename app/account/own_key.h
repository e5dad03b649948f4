// This computer's own signing key: set up once (kept in the credential store, confirmed by the person
// in the browser), shown in the preferences window, and used by the watch loop, at most once a
// minute, to sign every stamp record the service lists as lacking this computer's signature.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "app/state/reply.h"
#include "app/ui/page_json.h"
#include "base/guarded.h"
#include "core/service/own_key_remote.h"
#include "core/service/service_client.h"

namespace tavlin::app {

enum class OwnKeyStatus { NoKey, NotCertified, Certified, Unavailable, Offline };

// The key's state, by the account's confirmed keys; `service` is the credential service name.
OwnKeyStatus own_key_status(const service::ServiceClient& client, const std::string& credential,
                            const std::string& service);
// The card of a key's state; only a ready key's line tells how many stamps it signed.
OwnKeyCard own_key_card(OwnKeyStatus status, std::uint64_t signed_total);
// The card's JSON; `signed_in` false gives the signed-out card.
PageJson own_key_view_for(bool signed_in, OwnKeyStatus status, std::uint64_t signed_total);
// The counter of accepted signatures; missing or unreadable counts 0.
std::uint64_t read_signed_total(AppState& state);
// "+" allowed, overflow 0.
std::uint64_t parse_signed_total(const std::optional<std::string>& text);

// `service` is the credential service name the key is kept under.
Reply own_key_view(AppState& state, const std::string& service);
using UrlOpener = std::function<std::expected<void, std::string>(const std::string& url)>;
Reply own_key_setup(AppState& state, const UrlOpener& open, const std::string& service);

// One page's signatures (at most 500), with the key read once from the store; records with a bad hash
// are skipped. Empty when there is no usable key.
std::vector<service::OwnerSig> sign_record_page(const std::vector<service::UnsignedRecord>& records,
                                                const std::string& service);
// Signs the listed records page by page; the number the service accepted.
std::uint64_t sign_unsigned_records(const service::ServiceClient& client, const std::string& credential,
                                    const std::string& service);

// The time of the signing step's last run.
using SigningGate = Guarded<std::optional<std::chrono::steady_clock::time_point>>;
// Runs at most once a minute by `gate`; adds what was accepted to the counter.
void own_key_signing_step(AppState& state, const service::ServiceClient& client, SigningGate& gate,
                          std::chrono::steady_clock::time_point now, const std::string& service);
// The watch loop's step with the program's gate, clock and credential service.
std::function<void()> own_key_loop_step(std::shared_ptr<AppState> state);

}  // namespace tavlin::app
