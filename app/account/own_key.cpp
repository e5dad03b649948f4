/*
 * Manages a signing key kept in the credential store: creating it, showing its state as a card,
 * and signing the records the service lists as unsigned. Setup stores a key and opens a page for
 * the person to confirm it; own_key_status later finds out whether the service lists that key's
 * id. The loop step passes the time gate, then sign_unsigned_records lists, signs and uploads page
 * by page, and the accepted number is added to a counter in the index preferences, which the card
 * shows. The key is loaded from the store when needed and is not kept between runs.
 */
#include "app/account/own_key.h"

#include <algorithm>
#include <charconv>

#include "core/app_identity.h"
#include "core/index/prefs.h"
#include "core/service/own_key.h"
#include "core/service/own_key_remote.h"
#include "platform/shell/opener.h"

namespace tavlin::app {

namespace {

using service::OwnKeyPair;
using service::OwnKeyResult;

constexpr auto kViewTimeout = std::chrono::seconds(8);
constexpr std::string_view kTotalPref = "own_key_signed_total";
constexpr std::string_view kSignInFirst = "Sign in to this computer first.";
constexpr std::size_t kPageSize = 500;
constexpr std::size_t kChunkSize = 200;
// Bounds one run at 20 pages of 500, so 10,000 records. A full page is uploaded as chunks of 200,
// 200 and 100.
constexpr int kMaxPages = 20;

// Three outcomes: an error when the store can't be read or the document doesn't parse, an empty
// optional when no key is stored, or the pair. Callers must test both layers before using it.
OwnKeyResult<std::optional<OwnKeyPair>> load_own_key_pair(const std::string& service) {
  auto document = service::load_own_key(service);
  if (!document) return std::unexpected(document.error());
  if (!*document) return std::optional<OwnKeyPair>();
  auto pair = OwnKeyPair::from_pkcs8(**document);
  if (!pair) return std::unexpected(pair.error());
  return std::optional<OwnKeyPair>(std::move(*pair));
}

std::string key_id_of(const OwnKeyPair& pair) { return service::own_key_id(service::public_key_record(pair)); }

std::optional<std::string> credential_of(AppState& state) { return *state.install_credential.lock(); }

constexpr std::string_view kOwnTitle = "Sign your stamps as you";

OwnKeyCard view(std::string_view state, std::string_view title, std::string line, const char* button) {
  return {std::string(state), std::string(title), std::move(line),
          button ? std::optional<std::string>(button) : std::nullopt};
}

// One page's signatures, made with the key read once for the page.
std::vector<service::OwnerSig> sign_page(const std::vector<service::UnsignedRecord>& records,
                                         const OwnKeyPair& pair) {
  std::vector<service::OwnerSig> sigs;
  // The cap holds even if the service lists more than a page.
  for (std::size_t i = 0; i < records.size() && i < kPageSize; ++i) {
    auto text = service::owner_sig_message(records[i].record_hash);
    // A record whose hash gives no message, or whose signing fails, is left out. The result can be
    // shorter than the page, so each signature carries its record id and is not matched by
    // position.
    if (!text) continue;
    auto sig = pair.sign(*text);
    if (sig) sigs.push_back({records[i].record_id, service::encode_signature(*sig)});
  }
  return sigs;
}

struct Sent {
  std::uint64_t accepted = 0;  // ids of the chunk they were sent in
  bool failed = false;
};

Sent send_chunks(const service::OwnKeyRemote& remote, const std::string& key_id,
                 const std::vector<service::OwnerSig>& sigs) {
  Sent sent;
  std::uint64_t& accepted = sent.accepted;
  for (std::size_t start = 0; start < sigs.size(); start += kChunkSize) {
    const std::vector<service::OwnerSig> chunk(sigs.begin() + static_cast<std::ptrdiff_t>(start),
                                               sigs.begin() + static_cast<std::ptrdiff_t>(std::min(sigs.size(), start + kChunkSize)));
    auto taken = remote.upload_owner_sigs(key_id, chunk);
    if (!taken) {
      // Stops at the first failed chunk but keeps what earlier ones achieved: if the second of
      // three fails, the result has the first chunk's count and failed set.
      sent.failed = true;
      return sent;
    }
    for (const auto& id : *taken) {
      // The service's answer is checked against what was sent, so an id that is not in this chunk
      // adds nothing to the count.
      if (std::ranges::any_of(chunk, [&](const auto& s) { return s.record_id == id; })) ++accepted;
    }
  }
  return sent;
}

}  // namespace

OwnKeyStatus own_key_status(const service::ServiceClient& client, const std::string& credential,
                            const std::string& service) {
  auto pair = load_own_key_pair(service);
  // A key that can't be read is treated like a missing one, and the service is not asked in either
  // case.
  if (!pair || !*pair) return OwnKeyStatus::NoKey;
  const std::string id = key_id_of(**pair);
  auto keys = service::OwnKeyRemote(client, credential).list_own_keys();
  if (!keys) {
    // A network error alone counts as offline; any other failure to list the keys is shown as not
    // available.
    return keys.error().kind == service::OwnKeySyncErrorKind::Network ? OwnKeyStatus::Offline
                                                                       : OwnKeyStatus::Unavailable;
  }
  return std::ranges::find(*keys, id) != keys->end() ? OwnKeyStatus::Certified : OwnKeyStatus::NotCertified;
}

OwnKeyCard own_key_card(OwnKeyStatus status, std::uint64_t signed_total) {
  switch (status) {
    case OwnKeyStatus::NoKey:
      return view("noKey", kOwnTitle,
                  "Your stamps carry Tavlin's time stamp. Add your own signature too: confirm once with Face ID, "
                  "Touch ID or Windows Hello.",
                  "Set up");
    case OwnKeyStatus::NotCertified:
      return view("notCertified", "Finish in your browser",
                  "Confirm this computer's key with your passkey in the page that opened. Until then your stamps "
                  "carry Tavlin's signature alone.",
                  "Open the page again");
    case OwnKeyStatus::Certified: {
      std::string line = "Your stamps from this computer carry your own signature as well as Tavlin's time stamp.";
      if (signed_total > 0) line += " " + std::to_string(signed_total) + " signed so far.";
      return view("ready", "Signed with your key", std::move(line), nullptr);
    }
    case OwnKeyStatus::Unavailable:
      return view("unavailable", "Not available yet",
                  "Your own signature isn't switched on for this sign-in. Your stamps are unaffected.", nullptr);
    case OwnKeyStatus::Offline:
      // Leaves the switch for the return below it, so the function ends with a card on every path.
      break;
  }
  return view("offline", "Waiting for a connection",
              "Your own signature is added the next time this computer is online.", nullptr);
}

PageJson own_key_view_for(bool signed_in, OwnKeyStatus status, std::uint64_t signed_total) {
  if (!signed_in) return page_json(view("signedOut", kOwnTitle, std::string(kSignInFirst), nullptr));
  return page_json(own_key_card(status, signed_total));
}

std::uint64_t parse_signed_total(const std::optional<std::string>& text) {
  if (!text) return 0;
  std::string_view digits = *text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be a number: "12x", "-5", an empty text and a value too large for 64 bits
  // all count as 0.
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return 0;
  return value;
}

std::uint64_t read_signed_total(AppState& state) {
  auto index = state.index.lock();
  auto text = index::pref_get(*index, kTotalPref);
  return text ? parse_signed_total(*text) : 0;
}

Reply own_key_view(AppState& state, const std::string& service) {
  const auto credential = credential_of(state);
  if (!credential) return own_key_view_for(false, OwnKeyStatus::NoKey, 0);
  auto pair = load_own_key_pair(service);
  // Looks for the key before building a client, so a computer without one gets its card with no
  // wait for the network.
  if (!pair || !*pair) return own_key_view_for(true, OwnKeyStatus::NoKey, 0);
  const auto client = service::build_http_client(state.web_base_url, kViewTimeout);
  const auto status = own_key_status(client, *credential, service);
  return own_key_view_for(true, status, read_signed_total(state));
}

// Gives null once the page is open, or the error text to show. Running it again with a key already
// stored makes no new key and just opens the page again.
Reply own_key_setup(AppState& state, const UrlOpener& open, const std::string& service) {
  if (!credential_of(state)) return std::unexpected(std::string(kSignInFirst));
  auto pair = load_own_key_pair(service);
  if (!pair) return std::unexpected(pair.error().text());
  if (!*pair) {
    if (auto stored = service::store_own_key(service, service::new_own_key_document()); !stored) {
      return std::unexpected(stored.error().text());
    }
    // Reads the key back, so the address below is built from what the store really holds. If the
    // store still has none after a successful write, that is reported as a damaged key.
    pair = load_own_key_pair(service);
    if (!pair) return std::unexpected(pair.error().text());
    if (!*pair) return std::unexpected(service::OwnKeyError{service::OwnKeyErrorKind::Damaged, {}}.text());
  }
  const auto address = service::own_key_page_url(state.web_base_url, service::public_key_record(**pair));
  if (auto opened = open(address); !opened) return std::unexpected(opened.error());
  return nullptr;
}

std::vector<service::OwnerSig> sign_record_page(const std::vector<service::UnsignedRecord>& records,
                                                const std::string& service) {
  auto pair = load_own_key_pair(service);
  if (!pair || !*pair) return {};
  return sign_page(records, **pair);
}

std::uint64_t sign_unsigned_records(const service::ServiceClient& client, const std::string& credential,
                                    const std::string& service) {
  // Nothing is listed or signed until the service knows this key as confirmed.
  if (own_key_status(client, credential, service) != OwnKeyStatus::Certified) return 0;
  const service::OwnKeyRemote remote(client, credential);
  std::uint64_t count = 0;
  for (int page = 0; page < kMaxPages; ++page) {
    // Each round asks for the list afresh and has no page number to pass, so moving on depends on
    // accepted records dropping off the list.
    auto records = remote.list_unsigned_records();
    if (!records || records->empty()) break;
    // Loaded again for each page, so a key removed during a long run ends it at the next page.
    auto pair = load_own_key_pair(service);
    if (!pair || !*pair) break;
    const auto sigs = sign_page(*records, **pair);
    const Sent sent = send_chunks(remote, key_id_of(**pair), sigs);
    count += sent.accepted;
    // A page under 500 was the last one. A full page with nothing accepted would probably come
    // back the same, so it ends the run too; 500 listed and 480 accepted goes on to another round.
    if (sent.failed || records->size() < kPageSize || sent.accepted == 0) break;
  }
  return count;
}

void own_key_signing_step(AppState& state, const service::ServiceClient& client, SigningGate& gate,
                          std::chrono::steady_clock::time_point now, const std::string& service) {
  {
    auto last = gate.lock();
    // A run at 0 seconds blocks one at 59 and lets one at 60 through. The time is stamped before
    // the work, so a run that finds no credential or fails also uses up its minute, and the gate's
    // lock is released before any request.
    if (*last && now - **last < std::chrono::seconds(60)) return;
    *last = now;
  }
  const auto credential = credential_of(state);
  if (!credential) return;
  auto key = service::load_own_key(service);
  if (!key || !*key) return;
  const std::uint64_t accepted = sign_unsigned_records(client, *credential, service);
  if (accepted == 0) return;
  // Must come before the lock below, because read_signed_total locks the index itself.
  const std::uint64_t total = read_signed_total(state) + accepted;
  auto index = state.index.lock();
  (void)index::pref_set(*index, kTotalPref, std::to_string(total));
}

std::function<void()> own_key_loop_step(std::shared_ptr<AppState> state) {
  // Static, so all steps made by this function share one gate and the once-a-minute limit holds
  // across them.
  static SigningGate gate("own key signing gate");
  auto client = std::make_shared<service::ServiceClient>(service::build_http_client(state->web_base_url));
  // The closure shares ownership of the state and the client, so both live as long as the loop
  // keeps the step, and one client serves every run.
  return [state, client] {
    own_key_signing_step(*state, *client, gate, std::chrono::steady_clock::now(), process_identity().credential_service);
  };
}

}  // namespace tavlin::app
