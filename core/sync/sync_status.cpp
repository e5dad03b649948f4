/*
 * Keeps the current sync status behind a lock and renders its state as JSON for
 * `sync-status.json`. Writers replace the whole record or just the transfer, and readers take
 * copies. A transfer update also copies the state out under the lock and then writes the file
 * after releasing it, so slow disk work never holds up a reader. The JSON is built in memory first
 * and reaches the disk in one replacement.
 */
#include "core/sync/sync_status.h"

#include <utility>

#include "base/atomic_replace.h"

namespace tavlin::sync {

namespace {

using nlohmann::json;

// Joins several lambdas into one callable, so `std::visit` picks the one that matches the held
// type. A new alternative in a variant visited this way does not compile until it gets a lambda of
// its own.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

json reason_json(const PauseReason& reason) {
  return std::visit(Overloaded{
                        [](const MassDelete& m) {
                          return json{{"kind", "mass_delete"},
                                      {"direction", direction_word(m.direction)},
                                      {"count", m.count},
                                      {"files", m.files}};
                        },
                        [](const ByPerson&) { return json{{"kind", "by_person"}}; },
                        [](const Metered&) { return json{{"kind", "metered"}}; },
                    },
                    reason);
}

// The "web_copy" key is present even without a copy, as null, so a reader finds the same three
// keys in each item.
json failure_json(const FailureItem& item) {
  json out = json::object();
  out["path"] = item.path;
  out["reason"] = item.reason;
  out["web_copy"] = item.web_copy ? json(*item.web_copy) : json(nullptr);
  return out;
}

}  // namespace

std::string_view direction_word(DeleteDirection direction) {
  return direction == DeleteDirection::LocalToWeb ? "local_to_web" : "web_to_local";
}

json state_json(const SyncState& state) {
  return std::visit(Overloaded{
                        [](const UpToDate&) { return json{{"state", "up_to_date"}}; },
                        [](const Syncing& s) { return json{{"state", "syncing"}, {"count", s.count}}; },
                        [](const Paused& p) { return json{{"state", "paused"}, {"reason", reason_json(p.reason)}}; },
                        [](const Offline&) { return json{{"state", "offline"}}; },
                        [](const SignedOut&) { return json{{"state", "signed_out"}}; },
                        [](const NeedsAttention& n) {
                          // Started as an array because a default `json` is null: an empty list
                          // must be written as [].
                          json files = json::array();
                          for (const auto& item : n.files) files.push_back(failure_json(item));
                          return json{{"state", "needs_attention"}, {"files", std::move(files)}};
                        },
                        [](const Stopped& s) { return json{{"state", "stopped"}, {"reason", s.reason}}; },
                    },
                    state);
}

void status_replace(StatusBoard& board, SyncStatus status) noexcept {
  auto held = board.status_.lock();
  // After the swap the old record sits in the parameter, which is destroyed after `held`. Its
  // strings and vectors are therefore freed when the lock is already released.
  std::swap(*held, status);
}

SyncStatus status_snapshot(StatusBoard& board) noexcept { return board.status_.copy(); }

void status_set_transfer(StatusBoard& board, const Transfer& transfer,
                         const std::optional<std::filesystem::path>& status_folder) noexcept {
  // Setting the transfer and copying the state happen under one lock, so the file pairs this
  // transfer with the state that held at that moment.
  SyncState state = board.status_.with([&](SyncStatus& status) {
    status.transfer = transfer;
    return status.state;
  });
  // Written again at every change; one that fails is replaced by the next.
  if (status_folder) (void)write_sync_status(*status_folder, state, transfer);
}

std::expected<void, std::error_code> write_sync_status(const std::filesystem::path& status_folder,
                                                       const SyncState& state,
                                                       const std::optional<Transfer>& transfer) {
  std::error_code ec;
  std::filesystem::create_directories(status_folder, ec);
  if (ec) return std::unexpected(ec);

  std::string text;
  // An exception that got out of here would end the process when the caller is
  // `status_set_transfer`, which is noexcept, so it becomes an error code.
  try {
    json body = state_json(state);
    // Unlike "web_copy", the "current" key is left out altogether when nothing is in flight.
    if (transfer) body["current"] = json{{"name", transfer->name}, {"sent", transfer->sent}, {"total", transfer->total}};
    // A file name that is not valid UTF-8 must not stop the write; its bad bytes become U+FFFD.
    text = body.dump(2, ' ', false, json::error_handler_t::replace);
  } catch (const std::exception&) {
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  }

  return atomic_replace(status_folder / "sync-status.json", text);
}

}  // namespace tavlin::sync
