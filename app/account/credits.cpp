/*
 * Turns the service's credits record into a small card for the preferences window. credits_view
 * fetches the record with the stored credential and hands it to build_credits_view, which checks
 * the fields it needs and picks one display by a fixed order of cases. The helpers above it read
 * single fields strictly, so a field of the wrong type counts as missing instead of throwing.
 */
#include "app/account/credits.h"

#include <array>
#include <charconv>
#include <limits>
#include <optional>

#include "app/ui/page_json.h"

namespace tavlin::app {

namespace {

using nlohmann::json;

constexpr auto kCreditsTimeout = std::chrono::seconds(8);
constexpr std::string_view kCreditsPath = "/api/orvik-files/garrowick/account/credits";

std::optional<std::int64_t> balance_of(const json& record) {
  const auto found = record.find("balance");
  if (found == record.end()) return std::nullopt;
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    // A JSON number without a minus sign is held as unsigned, so one above the signed maximum is
    // turned away here; the cast below would make it negative.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (found->is_number_integer()) return found->get<std::int64_t>();
  return std::nullopt;
}

// Strict on type: a missing key, the number 1 or the text "true" all count as false.
bool is_true(const json& record, const char* key) {
  const auto found = record.find(key);
  return found != record.end() && found->is_boolean() && found->get<bool>();
}

std::optional<std::string> non_empty_text(const json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end() || !found->is_string() || found->get<std::string>().empty()) return std::nullopt;
  return found->get<std::string>();
}

// Owed credits: minus the balance, in unsigned arithmetic so the most negative balance fits.
std::uint64_t magnitude(std::int64_t n) {
  return n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
}

std::optional<int> small_number(std::string_view text) {
  // from_chars refuses a leading plus, so it is taken off first. The whole text must then be used
  // up: "05" gives 5, "5T" gives none.
  if (text.starts_with('+')) text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

json view(std::string_view state, std::string_view label, const std::string& amount, std::string small,
          std::string note) {
  return page_json(CreditsCard{std::string(state), std::string(label), amount, std::move(small), std::move(note)});
}

}  // namespace

std::string credit_count_text(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in when the digits still to be written are a multiple of three: 1250 has three
    // left at i = 1 and becomes 1,250. The i > 0 test keeps 100 from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped + (n == 1 ? " credit" : " credits");
}

std::string billed_on_text(const json& bill_date) {
  if (!bill_date.is_string()) return {};
  const std::string& text = bill_date.get_ref<const std::string&>();
  if (text.size() < 10) return {};
  // Cutting to ten characters keeps a time of day out of the day field: "2026-12-01T10:00:00Z" is
  // read as "2026-12-01".
  const std::string_view date = std::string_view(text).substr(0, 10);
  const auto first = date.find('-');
  if (first == std::string_view::npos) return {};
  const auto second = date.find('-', first + 1);
  if (second == std::string_view::npos) return {};
  const auto month = small_number(date.substr(first + 1, second - first - 1));
  const auto day_end = date.find('-', second + 1);
  const auto day = small_number(date.substr(second + 1, day_end == std::string_view::npos ? day_end : day_end - second - 1));
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (!month || !day || *month < 1 || *month > 12) return {};
  return "Billed on " + std::string(kMonths[static_cast<std::size_t>(*month - 1)]) + " " + std::to_string(*day);
}

json build_credits_view(const json& record) {
  if (!record.is_object() || !is_true(record, "chargingOn")) return nullptr;
  const auto balance = balance_of(record);
  const auto dollars = non_empty_text(record, "balanceDollars");
  if (!balance || !dollars) return nullptr;
  const std::uint64_t owed = *balance < 0 ? magnitude(*balance) : 0;
  // With nothing owed this is the balance's own text; at -250 it is owedDollars, which may be
  // missing. Each case that shows it checks it first and hides the block if it is empty.
  const std::optional<std::string> amount = owed == 0 ? dollars : non_empty_text(record, "owedDollars");
  const bool card = is_true(record, "cardOnFile");
  const auto bill_state = record.find("billState");
  const bool paused = bill_state != record.end() && bill_state->is_string() && *bill_state == "paused";
  const std::string count = credit_count_text(magnitude(*balance));
  // The order of the cases matters. A paused bill wins at whatever balance, even 5000, and the
  // cases without a card come before the one for a negative balance.
  if (paused) {
    if (!amount) return nullptr;
    return view("paused", "Paused: payment failed", *amount, "owed", "Update your card on the web.");
  }
  if (*balance < 1 && !card) {
    if (!amount) return nullptr;
    return view("add_card", "Out of credit", *amount, count, "Add a card on the web to keep going.");
  }
  // Without a card, 100 is low and 101 falls through to "ok". A negative balance that gets past
  // this line has a card on file, since the case above took the others.
  if (*balance < 101 && !card) return view("low", "Low credit", *dollars, count, "");
  if (*balance < 0) {
    if (!amount) return nullptr;
    const auto bill = record.find("billDate");
    std::string note = is_true(record, "rollsOver") ? "Rolls into next bill"
                                                    : (bill == record.end() ? std::string() : billed_on_text(*bill));
    return view("used", "Used this month", *amount, credit_count_text(owed), std::move(note));
  }
  return view("ok", "Credit", *dollars, count, "");
}

Reply credits_view(AppState& state) {
  // Copies the credential out, so its lock is not held during the request, which may take up to
  // the eight-second timeout.
  const std::optional<std::string> credential = *state.install_credential.lock();
  if (!credential) return nullptr;
  const auto client = service::build_http_client(state.web_base_url, kCreditsTimeout);
  auto record = service::get_json(client, *credential, kCreditsPath);
  if (!record) return nullptr;
  return build_credits_view(*record);
}

}  // namespace tavlin::app
